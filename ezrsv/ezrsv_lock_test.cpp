/*
 * Checks the slot lock against real files in a temporary folder. One side works through OpenLock
 * and SearchLock, the other through Holder objects on the same path. Separate opens within one
 * process can play separate servers here, because open-file-description locks conflict between
 * opens. The cases cover growth of the file, slot order, a full table, the wait for the mutex
 * byte, refused file types and the mode of a new file.
 */
#include "ezrsv_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "scoped_machine_root.h"
#include "server_harness.h"

namespace {

using namespace qv::ezrsv;
using qv::testing::ReadFile;
using qv::testing::TempDir;
using Holder = qv::ezrsv::testing::ByteLock;

TEST(LockFile, EmptyFileGrowsTo33ZeroBytesAndSlotsGoLowestFirst) {
    TempDir dir;
    std::string path = dir.Path("retrieval.loc");
    LockFile* first = OpenLock(path.c_str(), kSlotCount);
    ASSERT_NE(first, nullptr);
    // The search makes the file whole before it tries a slot: with 32 slots it writes bytes 0 to
    // 32, so 33 bytes are expected after one call.
    EXPECT_EQ(SearchLock(first), 1);
    EXPECT_EQ(ReadFile(path), std::string(33, '\0'));
    LockFile* second = OpenLock(path.c_str(), kSlotCount);
    EXPECT_EQ(SearchLock(second), 2);
    Holder check(path);
    EXPECT_TRUE(check.SeesHeld(1));
    EXPECT_TRUE(check.SeesHeld(2));
    EXPECT_FALSE(check.SeesHeld(0)); // the mutex is let go after the search
    EXPECT_FALSE(check.SeesHeld(3));
    CloseLock(first); // frees slot 1 for the next server
    LockFile* third = OpenLock(path.c_str(), kSlotCount);
    EXPECT_EQ(SearchLock(third), 1);
    CloseLock(second);
    CloseLock(third);
    EXPECT_EQ(ReadFile(path), std::string(33, '\0'));
}

TEST(LockFile, EverySlotHeldGivesZeroAndLeavesTheFileAlone) {
    TempDir dir;
    std::string path = dir.Path("retrieval.loc");
    {
        // Grows the file to full length, then closes it, which gives slot 1 back so that the loop
        // below can take it.
        LockFile* make = OpenLock(path.c_str(), kSlotCount);
        ASSERT_EQ(SearchLock(make), 1);
        CloseLock(make);
    }
    std::vector<std::unique_ptr<Holder>> holders;
    for (int j = 1; j <= kSlotCount; ++j) {
        holders.push_back(std::make_unique<Holder>(path));
        ASSERT_TRUE(holders.back()->Take(j));
    }
    LockFile* lock = OpenLock(path.c_str(), kSlotCount);
    EXPECT_EQ(SearchLock(lock), 0);
    // A held byte must read as 1, busy, and not as the error value -1.
    EXPECT_EQ(TestLock(lock, 5, 1), 1);
    CloseLock(lock);
    EXPECT_EQ(ReadFile(path), std::string(33, '\0'));
}

TEST(LockFile, SearchWaitsForTheMutexByte) {
    TempDir dir;
    std::string path = dir.Path("retrieval.loc");
    LockFile* lock = OpenLock(path.c_str(), kSlotCount);
    ASSERT_NE(lock, nullptr);
    Holder mutex(path);
    ASSERT_TRUE(mutex.Take(0));
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        mutex.Release(0);
    });
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(SearchLock(lock), 1);
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    release.join();
    // The bound lies below the 500 ms sleep because the thread starts before the clock is read, so
    // part of that sleep may be over already.
    EXPECT_GE(waited.count(), 450);
    // One retry at most 200 ms after the release, and slack for a loaded machine.
    EXPECT_LT(waited.count(), 1500);
    CloseLock(lock);
}

TEST(LockFile, RefusesAnythingButARegularFile) {
    TempDir dir;
    std::string scratch = dir.Path("scratch");
    {
        FILE* f = fopen(scratch.c_str(), "w");
        fputs("keep", f);
        fclose(f);
    }
    std::string link = dir.Path("link.loc");
    ASSERT_EQ(symlink(scratch.c_str(), link.c_str()), 0);
    std::string folder = dir.Path("folder.loc");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // A link to nothing matters because an open with O_CREAT that followed it would create the
    // target.
    std::string dangling = dir.Path("dangling.loc");
    ASSERT_EQ(symlink(dir.Path("nowhere").c_str(), dangling.c_str()), 0);
    for (const std::string& path : {link, folder, dangling}) {
        EXPECT_EQ(OpenLock(path.c_str(), kSlotCount), nullptr) << path;
    }
    EXPECT_EQ(ReadFile(scratch), "keep");
    struct stat st {};
    EXPECT_NE(stat(dir.Path("nowhere").c_str(), &st), 0); // nothing created through the link
}

TEST(LockFile, NewFileIsCloseOnExecWithMode0660) {
    TempDir dir;
    std::string path = dir.Path("retrieval.loc");
    // The process umask would take bits off the 0660 given to open, so it is cleared for the call
    // and put back before an assertion can leave the test.
    mode_t old = umask(0);
    LockFile* lock = OpenLock(path.c_str(), kSlotCount);
    umask(old);
    ASSERT_NE(lock, nullptr);
    EXPECT_NE(fcntl(lock->fd, F_GETFD) & FD_CLOEXEC, 0);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u);
    CloseLock(lock);
}

} // namespace
