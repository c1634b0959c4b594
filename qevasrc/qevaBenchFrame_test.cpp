// The benchmarks' command line and work folder: the usage on --help, refusals before any work, and
// a folder below $TMPDIR that goes with the program however it ends.
#include "qevasrc/qevaBenchFrame.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "scoped_machine_root.h"

namespace {

using qv::testing::TempDir;

constexpr const char* kUsage = "[MB]\n  the text\n";

std::vector<std::string> Parse(std::vector<std::string> args, size_t most = 1) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return qvbench::Operands(static_cast<int>(args.size()), argv.data(), most, kUsage, qvbench::PositiveNumber);
}

TEST(QevaBenchFrame, Operands) {
    EXPECT_EQ(Parse({"bench"}), std::vector<std::string>{});
    EXPECT_EQ(Parse({"bench", "12"}), std::vector<std::string>{"12"});
    EXPECT_EXIT(Parse({"bench", "--help"}), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(Parse({"bench", "-h", "x"}), ::testing::ExitedWithCode(0), "");
    // Refused before any work: an option, a number that is none or is 0, an operand too many.
    for (std::vector<std::string> refused : std::vector<std::vector<std::string>>{
             {"bench", "--bogus"}, {"bench", "0"}, {"bench", "1x"}, {"bench", ""}, {"bench", "1", "2"}}) {
        EXPECT_EXIT(Parse(refused), ::testing::ExitedWithCode(2), "usage: bench \\[MB\\]") << refused.back();
    }
}

// Forks a benchmark-like child that makes its work folder below `tmp`, fills it, starts a child of
// its own that writes there, and then meets `signal` (0: ends normally). Its wait status.
int RunChild(const std::string& tmp, int signal, pid_t* grandchild) {
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        setenv("TMPDIR", tmp.c_str(), 1);
        const std::string dir = qvbench::MakeWorkFolder("frame_test");
        mkdir((dir + "/sub").c_str(), 0700);
        std::ofstream(dir + "/sub/file") << "x";
        std::ofstream(dir + "/file") << "x";
        pid_t writer = fork();
        if (writer == 0) {
            for (;;)
                pause();
        }
        qvbench::TrackChild(writer, true);
        ssize_t ignored = write(ready[1], &writer, sizeof writer);
        (void)ignored;
        if (signal != 0)
            raise(signal);
        kill(writer, SIGKILL);
        waitpid(writer, nullptr, 0);
        qvbench::TrackChild(writer, false);
        std::exit(0);
    }
    close(ready[1]);
    *grandchild = -1;
    ssize_t n = read(ready[0], grandchild, sizeof *grandchild);
    close(ready[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return n == sizeof *grandchild ? status : -1;
}

TEST(QevaBenchFrame, WorkFolderGoesWithTheProgram) {
    for (int signal : {0, SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        TempDir tmp;
        pid_t grandchild = -1;
        const int status = RunChild(tmp.path(), signal, &grandchild);
        if (signal == 0) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        }
        EXPECT_EQ(rmdir(tmp.path().c_str()), 0) << "the work folder is left below TMPDIR";
        mkdir(tmp.path().c_str(), 0700);
        // The tracked child went first (the child of a dead parent is reaped by init).
        ASSERT_GT(grandchild, 0);
        EXPECT_NE(kill(grandchild, 0) == 0 && signal != 0, true);
    }
}

} // namespace
