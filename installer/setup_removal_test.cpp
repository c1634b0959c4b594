/*
 * Checks how removal copies are made and that failures leave nothing behind, with TMPDIR pointed
 * at an empty folder of the test. Since the copies land only there, looking into that one folder
 * shows whatever was left.
 */
#include "setup_removal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "scoped_machine_root.h"

namespace qv::setup {
namespace {

namespace fs = std::filesystem;

class RemovalCopyTest : public ::testing::Test {
protected:
    // The environment belongs to the whole process, so the old TMPDIR is kept here and put back by
    // the destructor. An empty previous_ stands for a variable that was not set.
    RemovalCopyTest() : tmp_(temp_.Path("tmp")) {
        fs::create_directories(tmp_);
        std::ofstream(temp_.Path("unsetup"), std::ios::binary) << "#!/bin/sh\n";
        if (const char* old = std::getenv("TMPDIR"))
            previous_ = old;
        setenv("TMPDIR", tmp_.c_str(), 1);
    }
    ~RemovalCopyTest() override {
        if (previous_.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", previous_.c_str(), 1);
    }
    qv::testing::TempDir temp_;
    std::string tmp_;
    std::string previous_;
};

TEST_F(RemovalCopyTest, CopyLiesInAPrivateFolderOfItsOwn) {
    mode_t old_mask = umask(077); // even a strict mask leaves the copy runnable
    std::string first = MakeRemovalCopy(temp_.Path("unsetup"));
    std::string second = MakeRemovalCopy(temp_.Path("unsetup"));
    // The mask is restored before the first ASSERT, because a failing ASSERT leaves the test at
    // once.
    umask(old_mask);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    // Two copies of one program must not share a folder, since removing one would disturb the
    // other.
    EXPECT_NE(fs::path(first).parent_path(), fs::path(second).parent_path());
    for (const std::string& copy : {first, second}) {
        fs::path folder = fs::path(copy).parent_path();
        EXPECT_EQ(folder.parent_path(), tmp_);
        EXPECT_EQ(folder.filename().string().rfind(kRemovalFolderPrefix, 0), 0u);
        EXPECT_EQ(fs::path(copy).filename(), "_unsetup");
        struct stat st {};
        ASSERT_EQ(lstat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        ASSERT_EQ(lstat(copy.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(qv::testing::ReadFile(copy), "#!/bin/sh\n");
    }
}

TEST_F(RemovalCopyTest, NothingStaysWhenTheProgramCannotBeCopiedOrStarted) {
    EXPECT_EQ(MakeRemovalCopy(temp_.Path("missing")), "");
    // By the time the source fails to open, the folder already exists, so this proves that it was
    // removed again.
    EXPECT_TRUE(fs::is_empty(tmp_));
    std::string copy = MakeRemovalCopy(temp_.Path("unsetup"));
    ASSERT_FALSE(copy.empty());
    // Without any execute bit the start fails even for root.
    fs::permissions(copy, fs::perms(0600)); // not runnable: the start fails
    int code = 0;
    EXPECT_EQ(RunRemovalCopy(copy, &code), -1);
    EXPECT_TRUE(fs::is_empty(tmp_));
}

} // namespace
} // namespace qv::setup
