// Test harness of the retrieval server: a stand-in machine with the tool set's folders, the
// server started directly on one end of a socketpair or through the shared-server listener, and
// the places a test looks at afterwards (lock file, work directory, event log, trace files).
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

#include "aprclient.h"
#include "scoped_machine_root.h"

namespace qv::ezrsv::testing {

inline constexpr int kNoExit = -1000; // WaitExit: still running when the time was up

// An open of the lock file of its own: its byte locks conflict with a server's as another
// process's would (open-file-description locks), so one test process can play many helpers.
class ByteLock {
public:
    explicit ByteLock(const std::string& path);
    ~ByteLock();
    ByteLock(const ByteLock&) = delete;
    ByteLock& operator=(const ByteLock&) = delete;
    bool Take(off_t byte) { return Set(1, byte); }
    bool Release(off_t byte) { return Set(0, byte); }
    // true when some other open holds the byte.
    bool SeesHeld(off_t byte) const;

private:
    bool Set(int take, off_t byte);
    int fd_;
};

// Whether a byte of the lock file is held by anyone.
bool SlotHeld(const std::string& lock_path, off_t byte);

// Writes `content` to the file at `path` byte for byte; a file that cannot be made fails the case.
void WriteFile(const std::string& path, const std::string& content);

// Whether anything, a dangling link too, stands at `path`.
bool Exists(const std::string& path);

// The resolved form of `path` (realpath), "" when it does not resolve.
std::string ResolvedPath(const std::string& path);

// Polls until the condition holds or the time is up; its last value.
bool WaitFor(const std::function<bool()>& condition, int timeout_ms);

// Copies the real search command and the query engine library of the build tree into `folder`
// (<bin>/morvSelect.dll), as an installation has them; false when a copy fails.
bool InstallSearchCommand(const std::string& folder);

class RetrievalMachine {
public:
    // Registers the host product's install path below the root and makes the retrieval folder.
    explicit RetrievalMachine(const qv::testing::ScopedMachineRoot& root);

    std::string Var() const { return install_ + "/qvezr/var"; }
    std::string Retrieval() const { return Var() + "/retrieval"; }
    std::string LockPath() const { return Retrieval() + "/retrieval.loc"; }
    std::string WorkDir(pid_t pid) const { return Retrieval() + "/" + std::to_string(pid); }
    std::string LogDir() const { return Var() + "/log"; }
    std::string EventLog() const;
    // The bytes of every trace file of the program name (all ring files).
    std::string TraceBytes(const std::string& program) const;

    struct Started {
        pid_t pid = -1;
        std::unique_ptr<AprClient> client;
    };
    // The server program under the given argv[0], with the connection on descriptor 3 (without
    // handing it over when hand_over is false: no QVSHRSV_FD in the environment).
    Started StartDirect(const std::string& argv0, bool hand_over = true) const;
    // The exit code of a child (negative signal number when killed), kNoExit on time-out.
    static int WaitExit(pid_t pid, int timeout_ms);

    static std::string ServerPath();

private:
    std::string install_;
};

// The shared-server listener on 127.0.0.1 with an ephemeral port; stopped when it goes.
class Listener {
public:
    // Starts the programs it is asked for from the build's bin folder.
    explicit Listener(const std::string& log_path);
    // Starts them from bin_dir instead (a folder of stand-ins under the programs' names).
    Listener(const std::string& log_path, const std::string& bin_dir);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    uint16_t port() const { return port_; }
    // A client connected to the listener.
    std::unique_ptr<AprClient> Connect() const;
    // The pid of the n-th started server (1-based) from the log, -1 on time-out.
    pid_t StartedPid(int n, int timeout_ms) const;
    // The exit status logged for the pid, kNoExit on time-out.
    int ExitStatus(pid_t pid, int timeout_ms) const;

private:
    std::string log_path_;
    pid_t pid_ = -1;
    uint16_t port_ = 0;
};

} // namespace qv::ezrsv::testing
