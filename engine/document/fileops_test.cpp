/*
 * Runs a document's DeleteFileA and RenameFile on real files and compares the code carried by the
 * exception, with 0 standing for success. A sleep hook counts the waits instead of waiting, and a
 * fault hook makes renames or unlinks fail with a chosen errno. The hooks are plain function
 * pointers without a context argument, so their state lives in globals that the fixture resets
 * before a test, and it removes the hooks afterwards. A lock held by a child process and a move
 * between two file systems are tried without injected faults.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <string>

#include "document/document.h"
#include "fileops.h"
#include "scoped_machine_root.h"
#include "session/exception.h"

namespace {

namespace fileops = lum_document::fileops;

int g_sleeps = 0;
int g_faultError = 0;
fileops::Operation g_faultOperation = fileops::Operation::kRename;

void CountSleep(int) {
    ++g_sleeps;
}
// A result of 0 lets the real system call go ahead, so only the chosen operation fails.
int InjectFault(fileops::Operation operation, const char*) {
    return operation == g_faultOperation ? g_faultError : 0;
}

class DocFileOpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_sleeps = 0;
        g_faultError = 0;
        fileops::SetSleepHookForTesting(&CountSleep);
    }
    void TearDown() override {
        fileops::SetSleepHookForTesting(nullptr);
        fileops::SetFaultHookForTesting(nullptr);
    }
    // The fault lasts until the hook is removed, so it also meets the retries of a delete.
    void Fault(fileops::Operation operation, int error) {
        g_faultOperation = operation;
        g_faultError = error;
        fileops::SetFaultHookForTesting(&InjectFault);
    }
    // The temporary stream is closed at the end of its statement, so the bytes are in the file
    // before the path is returned.
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = dir_.Path(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Exceptions of other types pass through and fail the test.
    int CodeOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const CZovEdizException& e) {
            return e.GetReturnCode();
        }
        return 0;
    }

    qv::testing::TempDir dir_;
    CZovEdizDoc doc_;
};

bool PathExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

TEST_F(DocFileOpsTest, DeletingAMissingFileGives33AfterTheRetries) {
    const std::string missing = dir_.Path("missing.qde");
    EXPECT_EQ(CodeOf([&] { doc_.DeleteFileA(missing.c_str()); }), 33);
    // One attempt, ten waits each followed by an attempt, then a last attempt without a wait: 12
    // attempts but 10 sleeps.
    EXPECT_EQ(g_sleeps, 10);
    EXPECT_EQ(CodeOf([&] { doc_.RenameFile(missing.c_str(), dir_.Path("to.qde").c_str()); }), 33);
}

TEST_F(DocFileOpsTest, AFileLockedByAnotherProcessGives36) {
    const std::string path = Write("locked.qde", "old");
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        struct flock lock {};
        // A read lock is enough, since the probe in LockedByOther asks whether a write lock would
        // conflict.
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        const char ok = (fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0) ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        char c;
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    char ok = 0;
    // Blocks until the child reports its lock; otherwise the delete could run before the lock
    // exists. The child then holds it until it reads a byte from the release pipe.
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');
    EXPECT_EQ(CodeOf([&] { doc_.DeleteFileA(path.c_str()); }), 36);
    EXPECT_EQ(CodeOf([&] { doc_.RenameFile(path.c_str(), dir_.Path("to.qde").c_str()); }), 36);
    EXPECT_TRUE(PathExists(path));
    (void)!::write(release[1], "x", 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        ::close(fd);
    // The lock ended with the child, which has been waited for, so the same delete now succeeds.
    EXPECT_EQ(CodeOf([&] { doc_.DeleteFileA(path.c_str()); }), 0);
    EXPECT_FALSE(PathExists(path));
}

TEST_F(DocFileOpsTest, FailuresMapByCause) {
    // Renames with EACCES or EIO are left out because they lead to a copy, not to an error code:
    // for a delete they give 34 and 31.
    struct Case {
        fileops::Operation operation;
        int error;
        int code;
    } const cases[] = {
        {fileops::Operation::kDelete, ENOSPC, 35}, {fileops::Operation::kDelete, EACCES, 34},
        {fileops::Operation::kDelete, EIO, 31},    {fileops::Operation::kRename, ENOSPC, 35},
        {fileops::Operation::kRename, EBUSY, 36},  {fileops::Operation::kRename, ENOTDIR, 33},
    };
    for (const Case& c : cases) {
        const std::string from = Write("from.qde", "new");
        Fault(c.operation, c.error);
        const int code = c.operation == fileops::Operation::kDelete
                             ? CodeOf([&] { doc_.DeleteFileA(from.c_str()); })
                             : CodeOf([&] { doc_.RenameFile(from.c_str(), dir_.Path("to.qde").c_str()); });
        EXPECT_EQ(code, c.code) << c.error;
        EXPECT_TRUE(PathExists(from)) << c.error;
        fileops::SetFaultHookForTesting(nullptr);
    }
}

TEST_F(DocFileOpsTest, ARenameTheSystemRefusesCopiesOverTheTarget) {
    // EXDEV (another file system) and EACCES are both the copy way.
    for (int error : {EXDEV, EACCES}) {
        const std::string from = Write("from.qde", "new bytes");
        const std::string to = Write("to.qde", "old");
        g_faultError = error;
        // Only the first rename fails: the copy's own rename beside the target must go through.
        static int remaining;
        // The first rename takes remaining from 1 to 0 and fails; the second finds 0 and goes
        // through. Deletes stop at the operation test and use up nothing. The variable is static
        // because only a lambda without captures converts to the hook's pointer type.
        remaining = 1;
        fileops::SetFaultHookForTesting([](fileops::Operation operation, const char*) {
            return operation == fileops::Operation::kRename && remaining-- > 0 ? g_faultError : 0;
        });
        EXPECT_EQ(CodeOf([&] { doc_.RenameFile(from.c_str(), to.c_str()); }), 0) << error;
        EXPECT_EQ(qv::testing::ReadFile(to), "new bytes");
        EXPECT_FALSE(PathExists(from));
        fileops::SetFaultHookForTesting(nullptr);
    }
}

TEST_F(DocFileOpsTest, ARenameAcrossFileSystemsCopies) {
    struct stat here {
    }, shm{};
    // On a single file system the rename would simply succeed and the copy would not be exercised.
    if (::stat(dir_.path().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "the test folder and /dev/shm lie on one file system";
    std::string from = "/dev/shm/QDEtestXXXXXX";
    const int fd = ::mkstemp(from.data());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "moved", 5), 5);
    ::close(fd);
    const std::string to = Write("to.qde", "old");
    EXPECT_EQ(CodeOf([&] { doc_.RenameFile(from.c_str(), to.c_str()); }), 0);
    EXPECT_EQ(qv::testing::ReadFile(to), "moved");
    // The source lies outside the test folder, and RenameFile removes it once the copy is in
    // place.
    EXPECT_FALSE(PathExists(from));
}

} // namespace
