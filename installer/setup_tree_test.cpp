/*
 * Checks the tree copy and both removals on real folders in a temporary directory. The fixture
 * builds a source tree holding files, an empty folder and two links, and the tests call the
 * functions on it and read the disk back. Files and folders outside the trees act as witnesses:
 * they must stay untouched if links are neither followed nor written through.
 */
#include "setup_tree.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "scoped_machine_root.h"
#include "setup_harness.h"

namespace qv::setup {
namespace {

namespace fs = std::filesystem;
using qv::testing::ReadFile;
using qv::testing::TempDir;
using testing::WriteFile;

// Each test gets a fresh source tree. The target lies below folders that do not exist yet, so a
// copy must also create its parents.
class TreeTest : public ::testing::Test {
protected:
    TreeTest() : source_(temp_.Path("src")), target_(temp_.Path("deep/new/target")) {
        WriteFile(source_ + "/bin/tool", "tool");
        fs::permissions(source_ + "/bin/tool", fs::perms(0755));
        WriteFile(source_ + "/etc/conf.ini", "conf");
        fs::create_directories(source_ + "/var/empty");
        // The link text is relative to bin, so it leads to the tool beside it, in the source and
        // in a copy alike.
        fs::create_symlink("tool", source_ + "/bin/link");
        fs::create_symlink(temp_.Path("outside"), source_ + "/away"); // dangling, never followed
    }
    // Declared before the two paths because their initializers call it, and members are
    // initialized in declaration order.
    TempDir temp_;
    std::string source_;
    std::string target_;
};

TEST_F(TreeTest, CopiesEverySubfolderAndKeepsLinksAsLinks) {
    ASSERT_EQ(CopyTree(source_, target_), 0);
    EXPECT_EQ(ReadFile(target_ + "/bin/tool"), "tool");
    // The mask leaves out the file type and special bits, so only the nine owner, group and other
    // bits are compared.
    EXPECT_EQ(fs::status(target_ + "/bin/tool").permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(ReadFile(target_ + "/etc/conf.ini"), "conf");
    EXPECT_TRUE(fs::is_directory(target_ + "/var/empty"));
    // read_symlink gives the stored text, so this shows the link was neither resolved nor
    // rewritten.
    EXPECT_EQ(fs::read_symlink(target_ + "/bin/link"), "tool");
    EXPECT_EQ(fs::read_symlink(target_ + "/away"), temp_.Path("outside"));
    EXPECT_FALSE(fs::exists(temp_.Path("outside")));
}

TEST_F(TreeTest, OverwritesFilesAndReplacesLinksWithoutWritingThroughThem) {
    // Longer than the new content, so a copy that failed to truncate the file would leave a tail
    // behind.
    WriteFile(target_ + "/etc/conf.ini", "old conf and more");
    WriteFile(temp_.Path("precious"), "precious");
    fs::create_directories(target_ + "/bin");
    // The source has a regular file here; copying through this link would overwrite the file it
    // points to.
    fs::create_symlink(temp_.Path("precious"), target_ + "/bin/tool");
    WriteFile(target_ + "/bin/link", "a file where the source has a link");
    // Copying merges into the target and does not delete entries the source lacks.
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
             // Seen without following, /etc is a link and not a folder, so the copy must refuse it
             // instead of filling the folder behind it.
             fs::create_directories(t);
             fs::create_directories(temp_.Path("elsewhere"));
             fs::create_directory_symlink(temp_.Path("elsewhere"), t + "/etc");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's target with its parents; the folder "elsewhere" lies outside
        // and survives for the check after the loop.
        fs::remove_all(temp_.Path("deep"));
        c.prepare(target_);
        // Only the result is compared: entries copied before the refusal stay, and which ones
        // depends on the directory order.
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
    // symlink_status also notices a leftover dangling link, which exists(path) would report as
    // absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(source_)));
    EXPECT_EQ(ReadFile(temp_.Path("outside/keep")), "keep");

    EXPECT_EQ(RemoveTree(source_), 0); // already gone
    fs::create_directory_symlink(temp_.Path("outside"), temp_.Path("link"));
    EXPECT_EQ(RemoveTree(temp_.Path("link")), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp_.Path("link"))));
    EXPECT_EQ(ReadFile(temp_.Path("outside/keep")), "keep");
    EXPECT_EQ(RemoveTree(temp_.Path("outside/keep")), -1); // a file is not a folder
}

TEST_F(TreeTest, RemovalKeepsTheNamedFilesAndTheFoldersToThem) {
    WriteFile(source_ + "/var/etc/items.csv", "items");
    WriteFile(source_ + "/var/etc/other.cfg", "other");
    WriteFile(temp_.Path("outside/keep"), "keep");
    // Makes "var/linked/keep" a path that exists only through a link, so naming it as kept must
    // save neither the link nor an entry in the copy.
    fs::create_directory_symlink(temp_.Path("outside"), source_ + "/var/linked");
    struct Case {
        std::vector<std::string> kept;
        std::vector<std::string> left; // every entry below the folder afterwards
    } cases[] = {
        {{"var/etc/items.csv"}, {"var", "var/etc", "var/etc/items.csv"}},
        // A kept name that is a folder or a link, or that is missing, keeps nothing.
        {{"var/empty", "var/linked/keep", "bin/missing"}, {}},
        {{"var/etc/items.csv", "etc/conf.ini"}, {"etc", "etc/conf.ini", "var", "var/etc", "var/etc/items.csv"}},
    };
    for (const Case& c : cases) {
        // Removal destroys its tree, so each case works on its own copy and the source serves them
        // all.
        TempDir copy;
        std::string tree = copy.Path("tree");
        ASSERT_EQ(CopyTree(source_, tree), 0);
        ASSERT_EQ(RemoveTreeKeeping(tree, c.kept), 0);
        std::vector<std::string> left;
        // With nothing kept, the top folder itself is gone and iterating over it would throw.
        if (fs::exists(tree)) {
            for (const auto& e : fs::recursive_directory_iterator(tree))
                left.push_back(fs::relative(e.path(), tree).string());
        }
        // Directory order is unspecified; the expected lists are written in sorted order.
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.left) << c.kept[0];
        if (c.left.empty()) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
        }
        EXPECT_EQ(ReadFile(temp_.Path("outside/keep")), "keep");
    }
    EXPECT_EQ(ReadFile(source_ + "/var/etc/items.csv"), "items");
    EXPECT_EQ(RemoveTreeKeeping(temp_.Path("no such folder"), {"a"}), 0);
    EXPECT_EQ(RemoveTreeKeeping(temp_.Path("outside/keep"), {"a"}), -1); // a file is not a folder
}

} // namespace
} // namespace qv::setup
