// The command line and the work folder of the query engine's benchmarks (header only).
//
// Operands: `--help` (or `-h`) prints the usage on standard output and exits 0; any other argument
// that begins with "-", an operand too many, or an operand its check refuses prints a message and
// the usage on standard error and exits 2, before any work is done.
//
// Work folder: made below $TMPDIR (/tmp when unset or empty) and removed with everything in it when
// the program ends, also when SIGINT or SIGTERM ends it. The signal handler first kills the child
// processes the benchmark has told it about (they write into the folder), then removes the folder
// with plain system calls (open, getdents64, unlinkat: nothing that allocates), and ends the
// program by the same signal. A child forked from the benchmark that meets the signal just ends.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qvbench {

// A check of operand `index` (from 0); true when it is acceptable.
using OperandCheck = bool (*)(size_t index, const std::string& operand);

// A whole number above 0 (a size in MB, a row count).
inline bool PositiveNumber(size_t, const std::string& operand) {
    if (operand.empty() || operand.size() > 18)
        return false;
    for (char c : operand) {
        if (c < '0' || c > '9')
            return false;
    }
    return std::atoll(operand.c_str()) > 0;
}

// The operands of the command line, at most `most`, each passing `check` (none: any text). `usage`
// is the synopsis and its explanation, lines ending in "\n".
inline std::vector<std::string> Operands(int argc, char** argv, size_t most, const char* usage, OperandCheck check) {
    std::vector<std::string> operands;
    const char* program = argc > 0 ? argv[0] : "benchmark";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::printf("usage: %s %s", program, usage);
            std::exit(0);
        }
        const char* problem = nullptr;
        if (!a.empty() && a[0] == '-')
            problem = "unknown option";
        else if (operands.size() >= most)
            problem = "one operand too many";
        else if (check != nullptr && !check(operands.size(), a))
            problem = "not a valid operand";
        if (problem != nullptr) {
            std::fprintf(stderr, "%s: %s: %s\nusage: %s %s", program, a.c_str(), problem, program, usage);
            std::exit(2);
        }
        operands.push_back(a);
    }
    return operands;
}

namespace detail {

constexpr int kTrackedChildren = 16;
constexpr int kRemoveDepth = 16;
constexpr size_t kFolderPathMax = 4096;

struct Frame {
    char folder[kFolderPathMax] = {}; // "" while there is none to remove
    pid_t owner = 0;                  // the benchmark's own process
    std::atomic<pid_t> children[kTrackedChildren] = {};
};

inline Frame& State() {
    static Frame frame;
    return frame;
}

// Removes what the folder `dirfd` holds (closing `dirfd`), depth-first, with system calls only.
inline void RemoveContents(int dirfd, int depth) {
    alignas(8) char entries[8192];
    for (;;) {
        long n = syscall(SYS_getdents64, dirfd, entries, sizeof entries);
        if (n <= 0)
            break;
        bool removed = false;
        for (long at = 0; at < n;) {
            const auto* e = reinterpret_cast<const struct dirent64*>(entries + at);
            at += e->d_reclen;
            const char* name = e->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            if (unlinkat(dirfd, name, 0) == 0) {
                removed = true;
                continue;
            }
            int sub = depth < kRemoveDepth ? openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
            if (sub >= 0) {
                RemoveContents(sub, depth + 1);
                removed = unlinkat(dirfd, name, AT_REMOVEDIR) == 0 || removed;
            }
        }
        // Entries removed while listing: list again from the start until nothing is left.
        if (removed)
            lseek(dirfd, 0, SEEK_SET);
    }
    close(dirfd);
}

inline void RemoveFolder() {
    Frame& f = State();
    if (f.folder[0] == '\0')
        return;
    int fd = open(f.folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        RemoveContents(fd, 0);
    rmdir(f.folder);
    f.folder[0] = '\0';
}

inline void OnSignal(int number) {
    Frame& f = State();
    if (getpid() == f.owner) {
        for (std::atomic<pid_t>& child : f.children) {
            const pid_t pid = child.exchange(0);
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
        RemoveFolder();
    }
    signal(number, SIG_DFL);
    raise(number);
}

inline void RemoveAtExit() {
    if (getpid() == State().owner)
        RemoveFolder();
}

} // namespace detail

// Makes the work folder "<$TMPDIR>/<stem>.XXXXXX" and sees to its removal (above). Exits 2 with a
// message when it cannot be made. Called once.
inline std::string MakeWorkFolder(const char* stem) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/" + stem + ".XXXXXX";
    if (pattern.size() >= detail::kFolderPathMax || mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "cannot make a work folder %s: %s\n", pattern.c_str(), std::strerror(errno));
        std::exit(2);
    }
    detail::Frame& f = detail::State();
    std::memcpy(f.folder, pattern.c_str(), pattern.size() + 1);
    f.owner = getpid();
    std::atexit(detail::RemoveAtExit);
    struct sigaction action {};
    action.sa_handler = detail::OnSignal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return pattern;
}

// A child process now runs that writes into the work folder, or has ended (`running` false).
inline void TrackChild(pid_t pid, bool running) {
    for (std::atomic<pid_t>& child : detail::State().children) {
        pid_t expected = running ? 0 : pid;
        if (child.compare_exchange_strong(expected, running ? pid : 0))
            return;
    }
}

// Writes back what the file system holds of `folder` (data generated, files removed) before a
// pass is timed: the writeback, and the freeing and discarding of removed files' blocks, would
// otherwise run in kernel threads that take the cores of the pass.
inline void SettleFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    syncfs(fd);
    close(fd);
}

} // namespace qvbench
