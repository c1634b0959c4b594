#include "qevasrc/qevaResultFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "q7mzQevaResult.h"
#include "qevasrc/qevaTestContext.h"
#include "scoped_machine_root.h"

namespace {

using qeva::testing::TestContext;
using qv::testing::ReadFile;
using qv::testing::TempDir;

// The id of a process that has ended and been waited for.
pid_t EndedProcessId() {
    pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    int status = 0;
    waitpid(pid, &status, 0);
    return pid;
}

bool TempThere(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// A killed run leaves its temporary; the next run that writes the same result removes it, and
// leaves every other file of the folder alone.
TEST(QevaResultFile, TemporaryOfAGoneRunIsRemovedByTheNextWriter) {
    TempDir dir;
    TestContext t;
    const std::string result = dir.Path("hits.csv");
    const pid_t gone = EndedProcessId();
    const std::string stale = qevaResultTempPath(result, gone);
    const std::string live = qevaResultTempPath(result, 1);                     // a process that is there
    const std::string other = qevaResultTempPath(dir.Path("hits.csv.1"), gone); // another result's
    const std::string lookalike = result + ".12x.tmp";
    const std::string linkToStale = qevaResultTempPath(dir.Path("linked.csv"), gone);
    for (const std::string& p : {stale, live, other, lookalike})
        std::ofstream(p, std::ios::binary) << "half";
    ASSERT_EQ(symlink(other.c_str(), linkToStale.c_str()), 0);

    for (int32_t mode : {1, 0}) { // a replaced result and an appended one
        std::ofstream(stale, std::ios::binary) << "half";
        int fd = -1;
        QevaResultPlace place;
        ASSERT_EQ(qevaOpenWholeResult(&fd, result.c_str(), mode, &place, &t.ctx), 0);
        EXPECT_FALSE(TempThere(stale)) << mode;
        ASSERT_EQ(write(fd, "x\n", 2), 2);
        int32_t step = 0;
        ASSERT_EQ(qevaCommitWholeResult(fd, result, &place, &step), 0);
    }
    EXPECT_EQ(ReadFile(result), "x\nx\n");
    EXPECT_TRUE(TempThere(live));
    EXPECT_TRUE(TempThere(other));
    EXPECT_TRUE(TempThere(lookalike));

    // A symbolic link named like a stale temporary is not followed nor removed.
    int fd = -1;
    QevaResultPlace place;
    ASSERT_EQ(qevaOpenWholeResult(&fd, dir.Path("linked.csv").c_str(), 1, &place, &t.ctx), 0);
    int32_t step = 0;
    ASSERT_EQ(qevaCommitWholeResult(fd, dir.Path("linked.csv"), &place, &step), 0);
    EXPECT_TRUE(TempThere(linkToStale));
    EXPECT_EQ(ReadFile(other), "half");
}

// The files held across their replacement are all closed by Finish, whether they were let go on
// the set's threads or in Release itself, and the set serves again after it. A path with nothing
// to hold gives -1 and leaves errno as it was; releasing -1 is nothing.
TEST(QevaResultFile, ReplacedFilesAreAllClosedByFinish) {
    for (int threads : {0, 1, 3}) {
        TempDir dir;
        QevaReplacedFiles replaced(threads);
        for (int round = 0; round < 2; ++round) {
            std::vector<int> held;
            for (int i = 0; i < 40; ++i) {
                const std::string path = dir.Path("r" + std::to_string(i));
                std::ofstream(path, std::ios::binary) << std::string(5000, 'o');
                const std::string temp = qevaResultTempPath(path, getpid());
                std::ofstream(temp, std::ios::binary) << "new";
                held.push_back(QevaReplacedFiles::Hold(path));
                ASSERT_GE(held.back(), 0);
                ASSERT_EQ(rename(temp.c_str(), path.c_str()), 0);
                replaced.Release(held.back());
            }
            errno = EXDEV;
            EXPECT_EQ(QevaReplacedFiles::Hold(dir.Path("absent")), -1);
            EXPECT_EQ(errno, EXDEV);
            replaced.Release(-1);
            replaced.Finish();
            EXPECT_EQ(errno, EXDEV);
            for (int fd : held) {
                EXPECT_EQ(fcntl(fd, F_GETFD), -1) << threads << " " << fd;
            }
            EXPECT_EQ(ReadFile(dir.Path("r7")), "new");
        }
    }
}

} // namespace
