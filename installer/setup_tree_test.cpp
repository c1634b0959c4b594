#include "setup_tree.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "scoped_machine_root.h"
#include "setup_harness.h"

namespace qv::setup {
namespace {

namespace fs = std::filesystem;
using qv::testing::ReadFile;
using qv::testing::TempDir;
using testing::WriteFile;

class TreeTest : public ::testing::Test {
protected:
    TreeTest() : source_(temp_.Path("src")), target_(temp_.Path("deep/new/target")) {
        WriteFile(source_ + "/bin/tool", "tool");
        fs::permissions(source_ + "/bin/tool", fs::perms(0755));
        WriteFile(source_ + "/etc/conf.ini", "conf");
        fs::create_directories(source_ + "/var/empty");
        fs::create_symlink("tool", source_ + "/bin/link");
        fs::create_symlink(temp_.Path("outside"), source_ + "/away"); // dangling, never followed
    }
    TempDir temp_;
    std::string source_;
    std::string target_;
};

TEST_F(TreeTest, CopiesEverySubfolderAndKeepsLinksAsLinks) {
    ASSERT_EQ(CopyTree(source_, target_), 0);
    EXPECT_EQ(ReadFile(target_ + "/bin/tool"), "tool");
    EXPECT_EQ(fs::status(target_ + "/bin/tool").permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(ReadFile(target_ + "/etc/conf.ini"), "conf");
    EXPECT_TRUE(fs::is_directory(target_ + "/var/empty"));
    EXPECT_EQ(fs::read_symlink(target_ + "/bin/link"), "tool");
    EXPECT_EQ(fs::read_symlink(target_ + "/away"), temp_.Path("outside"));
    EXPECT_FALSE(fs::exists(temp_.Path("outside")));
}

TEST_F(TreeTest, OverwritesFilesAndReplacesLinksWithoutWritingThroughThem) {
    WriteFile(target_ + "/etc/conf.ini", "old conf and more");
    WriteFile(temp_.Path("precious"), "precious");
    fs::create_directories(target_ + "/bin");
    fs::create_symlink(temp_.Path("precious"), target_ + "/bin/tool");
    WriteFile(target_ + "/bin/link", "a file where the source has a link");
    WriteFile(target_ + "/kept", "not in the source");
    ASSERT_EQ(CopyTree(source_, target_), 0);
    EXPECT_EQ(ReadFile(target_ + "/etc/conf.ini"), "conf");
    EXPECT_FALSE(fs::is_symlink(target_ + "/bin/tool"));
    EXPECT_EQ(ReadFile(target_ + "/bin/tool"), "tool");
    EXPECT_EQ(ReadFile(temp_.Path("precious")), "precious");
    EXPECT_EQ(fs::read_symlink(target_ + "/bin/link"), "tool");
    EXPECT_EQ(ReadFile(target_ + "/kept"), "not in the source");
}

TEST_F(TreeTest, RefusesWhatIsNotOfTheSourcesKind) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> prepare; // given the target
    };
    const Case cases[] = {
        {"target is a file", [](const std::string& t) { WriteFile(t, "file"); }},
        {"folder where the source has a file", [](const std::string& t) { fs::create_directories(t + "/bin/tool"); }},
        {"file where the source has a folder", [](const std::string& t) { WriteFile(t + "/var", "file"); }},
        {"link to a folder where the source has a folder",
         [this](const std::string& t) {
             fs::create_directories(t);
             fs::create_directories(temp_.Path("elsewhere"));
             fs::create_directory_symlink(temp_.Path("elsewhere"), t + "/etc");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(temp_.Path("deep"));
        c.prepare(target_);
        EXPECT_EQ(CopyTree(source_, target_), -1);
    }
    EXPECT_TRUE(fs::is_empty(temp_.Path("elsewhere")));
    EXPECT_EQ(CopyTree(temp_.Path("no such source"), temp_.Path("other")), -1);
    EXPECT_EQ(CopyTree(source_ + "/etc/conf.ini", temp_.Path("other")), -1);
}

TEST_F(TreeTest, RemovesTheWholeTreeWithoutFollowingLinks) {
    WriteFile(temp_.Path("outside/keep"), "keep");
    fs::create_directory_symlink(temp_.Path("outside"), source_ + "/var/link-to-outside");
    ASSERT_EQ(RemoveTree(source_), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(source_)));
    EXPECT_EQ(ReadFile(temp_.Path("outside/keep")), "keep");

    EXPECT_EQ(RemoveTree(source_), 0); // already gone
    fs::create_directory_symlink(temp_.Path("outside"), temp_.Path("link"));
    EXPECT_EQ(RemoveTree(temp_.Path("link")), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp_.Path("link"))));
    EXPECT_EQ(ReadFile(temp_.Path("outside/keep")), "keep");
    EXPECT_EQ(RemoveTree(temp_.Path("outside/keep")), -1); // a file is not a folder
}

} // namespace
} // namespace qv::setup
