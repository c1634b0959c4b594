/*
 * Checks process start, argument passing, inheritance and exit codes with the test program as its
 * own child. StartChild runs the same executable with a marker and a mode word; a constructor sees
 * the marker before any test begins, acts out the mode and leaves with a telling exit code.
 * RunToEnd adds the wait and the close for tests that need only that code.
 */
#include "ar_process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ar_handle_impl.h"
#include "ar_pipe.h"
#include "ar_test_support.h"
#include "ar_waitevent.h"
#include "scoped_machine_root.h"

namespace {

constexpr const char* kChildMode = "--qv-child";

// The test program doubles as the child: started with kChildMode it runs one of the small
// behaviours below before any test starts, and exits. glibc passes argc and argv to constructors.
__attribute__((constructor)) void RunAsChild(int argc, char** argv) {
    // An ordinary test run lacks the marker and goes on to main. This must stay the first check,
    // or the tests themselves would not start.
    if (argc < 3 || strcmp(argv[1], kChildMode) != 0)
        return;
    std::string mode = argv[2];
    if (mode == "args" && argc >= 4) {
        // Every argument after the output file, each followed by a zero byte.
        int out = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0600);
        for (int i = 4; i < argc; ++i) {
            // The length includes the terminating zero, so an empty argument leaves one byte in
            // the file. A failed open shows here too, since writing to descriptor -1 fails.
            if (write(out, argv[i], strlen(argv[i]) + 1) < 0)
                _exit(2);
        }
        close(out);
        _exit(0);
    }
    if (mode == "stderr" && argc >= 4) {
        if (write(2, argv[3], strlen(argv[3])) < 0)
            _exit(2);
        _exit(0);
    }
    // F_GETFD succeeds for an open descriptor only: 10 means the number reached the child, 11 that
    // it was closed.
    if (mode == "fdopen" && argc >= 4)
        _exit(fcntl(atoi(argv[3]), F_GETFD) >= 0 ? 10 : 11);
    if (mode == "exit" && argc >= 4)
        _exit(atoi(argv[3]));
    if (mode == "sleep") {
        sleep(30);
        _exit(0);
    }
    // An unknown mode, or one with too few words, ends here instead of running the whole test
    // suite inside the child.
    _exit(99);
}

std::string SelfPath() {
    char path[4096];
    // readlink adds no terminating zero, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// Starts the child in a mode through AR_CreateProcess2 and returns its pid.
int StartChild(std::vector<std::string> words, ARHANDLE** process) {
    std::string self = SelfPath();
    std::vector<std::string> all = {self, kChildMode};
    all.insert(all.end(), words.begin(), words.end());
    // The pointers are taken after the vector is complete, as a later insert could move the
    // strings.
    std::vector<char*> argv;
    for (std::string& word : all)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return AR_CreateProcess2(argv.data(), nullptr, process);
}

int32_t RunToEnd(std::vector<std::string> words) {
    ARHANDLE* process = nullptr;
    // No child was started, so there is no handle to wait for or close.
    if (StartChild(std::move(words), &process) <= 0)
        return -1;
    int32_t code = -1;
    EXPECT_EQ(AR_WaitProcess(process, &code), 0);
    AR_CloseHandle(process);
    return code;
}

class ArProcess : public qv::testing::MachineRootTest {};

TEST_F(ArProcess, ChildReceivesExactlyTheArguments) {
    qv::testing::TempDir temp;
    std::string out = temp.Path("args.bin");
    // These are the hard cases of the quoting: a backslash before the closing quote, embedded
    // quotes, inner blanks, an empty word, and 0x95 0x5C, one Shift-JIS character whose second
    // byte has the value of a backslash.
    const std::vector<std::string> arguments = {
        "c:\\dir\\", "say \"hi\"", "two  blanks", "\x95\x5C", "\x95\x5C\"q", "a\\\\\"b", "", "\\\\",
    };
    std::vector<std::string> words = {"args", out};
    words.insert(words.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(RunToEnd(words), 0);
    std::string expected;
    for (const std::string& argument : arguments)
        expected += argument + std::string(1, '\0');
    EXPECT_EQ(qv::testing::ReadFile(out), expected);
}

TEST_F(ArProcess, StandardErrorThroughAPipe) {
    ARHANDLE* read_end = nullptr;
    ARHANDLE* write_end = nullptr;
    ASSERT_EQ(AR_CreateOneWayPipe(&read_end, &write_end), 0);
    // Keeps a copy of the real standard error, because the next call puts the pipe in its place
    // for the child to inherit.
    int saved = dup(2);
    ASSERT_EQ(AR_SetStdHandle(-12, write_end), 0);
    ARHANDLE* process = nullptr;
    int pid = StartChild({"stderr", "from the child"}, &process);
    dup2(saved, 2); // the test's own standard error again; the pipe's last writer is the child
    close(saved);
    ASSERT_GT(pid, 0);
    std::string received;
    char buffer[256];
    // The loop ends only when no writer is left. That is why descriptor 2 was put back first:
    // while it still led to the pipe, this process would keep its own read waiting.
    for (;;) {
        if (AR_ReadPipe(read_end, buffer, sizeof buffer) != 0) {
            EXPECT_EQ(*arerr_errcode_func(), 109); // the child has ended and closed the pipe
            break;
        }
        // The child can also end while a read is pending; then the collection fails, not the start
        // of the read.
        int got = AR_GetPipe(read_end, 1);
        if (got <= 0)
            break;
        received.append(buffer, static_cast<size_t>(got));
    }
    EXPECT_EQ(received, "from the child");
    int32_t code = -1;
    EXPECT_EQ(AR_WaitProcess(process, &code), 0);
    EXPECT_EQ(code, 0);
    AR_CloseHandle(process);
    AR_CloseHandle(read_end);
}

TEST_F(ArProcess, WaitingOnTheProcessHandle) {
    ARHANDLE* process = nullptr;
    int pid = StartChild({"sleep"}, &process);
    ASSERT_GT(pid, 0);
    AR_FDSET set;
    // The child sleeps for 30 seconds, so 50 ms pass without an event and the wait returns 0. This
    // shows that the 1 after the kill comes from the child's end.
    EXPECT_EQ(AR_WaitEvent(0, nullptr, nullptr, 0, nullptr, nullptr, 1, &process, &set, 50), 0);
    kill(pid, SIGTERM);
    EXPECT_EQ(AR_WaitEvent(0, nullptr, nullptr, 0, nullptr, nullptr, 1, &process, &set, 30000), 1);
    EXPECT_TRUE(AR_ISSET_E(process, 1, &process, &set));
    int32_t code = 0;
    EXPECT_EQ(AR_WaitProcess(process, &code), 0);
    // SIGTERM is 15, so the code is 143.
    EXPECT_EQ(code, 128 + SIGTERM);
    AR_CloseHandle(process);

    ASSERT_GT(StartChild({"exit", "7"}, &process), 0);
    EXPECT_EQ(AR_WaitEvent(0, nullptr, nullptr, 0, nullptr, nullptr, 1, &process, &set, 30000), 1);
    // Ended already: the code comes at once, and again on a second call.
    EXPECT_EQ(AR_WaitProcess(process, &code), 0);
    EXPECT_EQ(code, 7);
    EXPECT_EQ(AR_WaitProcess(process, &code), 0);
    EXPECT_EQ(code, 7);
    AR_CloseHandle(process);

    EXPECT_EQ(AR_WaitProcess(nullptr, &code), -1);
    EXPECT_EQ(qv::ezr::testing::LastError(), "6,GetExitCodeProcess,22,AR_WaitProcess,100");
}

TEST_F(ArProcess, OnlyMarkedHandlesReachTheChild) {
    ARHANDLE* read_end = nullptr;
    ARHANDLE* write_end = nullptr;
    ASSERT_EQ(AR_CreateOneWayPipe(&read_end, &write_end), 0);
    // An inherited descriptor keeps its number, so the child can test it from the decimal text
    // alone.
    std::string fd = std::to_string(write_end->fd);
    EXPECT_EQ(RunToEnd({"fdopen", fd}), 11);
    // The same descriptor and the same child mode now give 10, so the mark is the only difference
    // between the two runs.
    ASSERT_EQ(AR_SetHandleInherit(write_end, 1), 0);
    EXPECT_EQ(RunToEnd({"fdopen", fd}), 10);
    AR_CloseHandle(read_end);
    AR_CloseHandle(write_end);
}

TEST_F(ArProcess, StartFailures) {
    // The first word contains a slash, so PATH is not searched and the missing file itself makes
    // the start fail.
    EXPECT_EQ(AR_CreateProcess(nullptr, "/nonexistent/program arg", nullptr, nullptr), -1);
    EXPECT_EQ(*arerr_libtype_func(), 4U);
    EXPECT_STREQ(arerr_libname_func(), "CreateProcess");
    // A NULL vector is refused before any word is quoted.
    EXPECT_EQ(AR_CreateProcess2(nullptr, nullptr, nullptr), -1);
}

} // namespace
