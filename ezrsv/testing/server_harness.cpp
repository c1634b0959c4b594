/*
 * Sets up a machine for the retrieval server, starts the server and observes it from outside.
 * RetrievalMachine registers the paths and must exist before a server that relies on them is
 * started; StartDirect then spawns the server on a socketpair, while Listener spawns a listener
 * process that reports its port through a pipe. What happens afterwards is found by polling with
 * WaitFor: child exits through waitpid, the listener's servers through its log. ByteLock probes
 * and takes single bytes of the lock file.
 */
#include "server_harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

#include "al_path.h"
#include "event_log.h"
#include "qvshrsv.h"
#include "registry.h"
#include "sc_file.h"

extern char** environ;

namespace qv::ezrsv::testing {
namespace {

// The returned pointers point into `storage`, which must outlive them and stay unchanged. They are
// taken only after the last string is added, since growth of the vector would move the strings.
std::vector<char*> EnvironmentWith(std::vector<std::string>* storage, const std::string& extra) {
    for (char** e = environ; *e != nullptr; ++e)
        storage->emplace_back(*e);
    if (!extra.empty())
        storage->push_back(extra);
    std::vector<char*> envp;
    for (auto& s : *storage)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    return envp;
}

} // namespace

ByteLock::ByteLock(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660)) {}

ByteLock::~ByteLock() {
    if (fd_ >= 0)
        close(fd_);
}

namespace {

struct flock OneByte(short type, off_t byte) {
    // The zeroed structure also clears l_pid, which open-file-description lock calls require to be
    // 0.
    struct flock f {};
    f.l_type = type;
    f.l_whence = SEEK_SET;
    f.l_start = byte;
    f.l_len = 1;
    return f;
}

} // namespace

bool ByteLock::Set(int take, off_t byte) {
    struct flock f = OneByte(take ? F_WRLCK : F_UNLCK, byte);
    // F_OFD_SETLK does not wait: a conflicting lock gives false at once.
    return fcntl(fd_, F_OFD_SETLK, &f) == 0;
}

bool ByteLock::SeesHeld(off_t byte) const {
    struct flock f = OneByte(F_WRLCK, byte);
    // Asks whether a write lock could be placed, which conflicts with shared and exclusive locks
    // alike. The kernel sets l_type to F_UNLCK when nothing stands in the way; locks taken through
    // this same open do not count.
    return fcntl(fd_, F_OFD_GETLK, &f) == 0 && f.l_type != F_UNLCK;
}

bool SlotHeld(const std::string& lock_path, off_t byte) {
    struct stat st {};
    // Checked first because opening a ByteLock would create the missing file.
    if (stat(lock_path.c_str(), &st) != 0)
        return false;
    return ByteLock(lock_path).SeesHeld(byte);
}

bool WaitFor(const std::function<bool()>& condition, int timeout_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (condition())
            return true;
        // One more look after the deadline, so a condition that came true during the last sleep
        // still counts.
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void WriteFile(const std::string& path, const std::string& content) {
    FILE* f = fopen(path.c_str(), "wb");
    // A failed assertion leaves only this function; the caller goes on running.
    ASSERT_NE(f, nullptr) << path;
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
}

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

std::string ResolvedPath(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    std::string resolved = real != nullptr ? real : "";
    free(real);
    return resolved;
}

bool InstallSearchCommand(const std::string& folder) {
    SCmkdir(folder.c_str());
    for (const char* file : {"bin/morvSelect", "lib/libq7mzQeva.so"}) {
        std::string from = std::string(QV_BUILD_DIR) + "/" + file;
        // The substring keeps its slash: "lib/libq7mzQeva.so" becomes folder + "/libq7mzQeva.so".
        std::string to = folder + from.substr(from.rfind('/'));
        unlink(to.c_str());
        if (SCfilecopy(from.c_str(), to.c_str()) < 0 || chmod(to.c_str(), 0755) != 0)
            return false;
    }
    return true;
}

RetrievalMachine::RetrievalMachine(const qv::testing::ScopedMachineRoot& root) : install_(root.Path("install")) {
    namespace p = qv::platform;
    p::RegSetValue(p::RegHive::LocalMachine, AL_HOST_KEY, "XQ FullPathName", p::RegValue::Sz(install_));
    p::RegSetValue(p::RegHive::LocalMachine, AL_HOST_KEY, "Common PathName", p::RegValue::Sz(root.Path("common")));
    p::RegSetValue(p::RegHive::LocalMachine, AL_HOST_KEY, "XQ InstallType", p::RegValue::Dword(0x8000));
    SCmkdir(Retrieval().c_str());
    SCmkdir(LogDir().c_str());
}

std::string RetrievalMachine::EventLog() const {
    return qv::testing::ReadFile(qv::platform::EventLogPath("qvezr"));
}

std::string RetrievalMachine::TraceBytes(const std::string& program) const {
    std::string all;
    DIR* d = opendir(LogDir().c_str());
    if (d == nullptr)
        return all;
    while (struct dirent* e = readdir(d)) {
        // This is a prefix match, so files of a longer program name with the same beginning are
        // included too. They are joined in readdir order, which is not sorted.
        if (strncmp(e->d_name, program.c_str(), program.size()) == 0) {
            all += qv::testing::ReadFile(LogDir() + "/" + e->d_name);
        }
    }
    closedir(d);
    return all;
}

std::string RetrievalMachine::ServerPath() {
    return std::string(QV_BUILD_DIR) + "/bin/qvezrretrieval";
}

RetrievalMachine::Started RetrievalMachine::StartDirect(const std::string& argv0, bool hand_over) const {
    Started s;
    int pair[2];
    // Close-on-exec keeps both original descriptors out of the server; only the copy made by dup2
    // survives there. An inherited client end would keep the server from seeing the connection
    // close.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return s;
    std::vector<std::string> storage;
    std::vector<char*> envp = EnvironmentWith(&storage, hand_over ? std::string(QVSHRSV_FD_VARIABLE) + "=3" : "");
    std::string arg0 = argv0;
    std::vector<char*> argv = {arg0.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], QVSHRSV_CHILD_FD);
    std::string path = ServerPath();
    if (posix_spawn(&s.pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        s.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy closed, the client gets end of file once the server's end is gone.
    close(pair[1]);
    s.client = std::make_unique<AprClient>(pair[0]);
    return s;
}

int RetrievalMachine::WaitExit(pid_t pid, int timeout_ms) {
    int code = kNoExit;
    WaitFor(
        [&] {
            int status = 0;
            // WNOHANG returns 0 while the child runs. Success reaps it, so a second WaitExit for
            // the same pid runs into the time-out and gives kNoExit.
            if (waitpid(pid, &status, WNOHANG) != pid)
                return false;
            // Exit code 3 gives 3, death by SIGKILL gives -9.
            code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            return true;
        },
        timeout_ms);
    return code;
}

Listener::Listener(const std::string& log_path) : Listener(log_path, std::string(QV_BUILD_DIR) + "/bin") {}

Listener::Listener(const std::string& log_path, const std::string& bin_dir) : log_path_(log_path) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return;
    std::string program = std::string(QV_BUILD_DIR) + "/test-bin/qvshrsvd";
    // Port 0 lets the system choose a free port, which the program prints as its first output
    // line.
    std::vector<std::string> args = {program, "--bin", bin_dir, "--port", "0", "--log", log_path};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // Must be closed before reading, or the loop below would never see end of file when the child
    // dies without printing a line.
    close(out[1]);
    std::string line;
    char c = 0;
    // Blocks until the line is complete, so the port is known when the constructor returns.
    while (pid_ > 0 && read(out[0], &c, 1) == 1 && c != '\n')
        line.push_back(c);
    close(out[0]);
    if (!line.empty())
        port_ = static_cast<uint16_t>(std::stoi(line));
}

Listener::~Listener() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        // Waits without a time limit, so the listener is gone and reaped when the destructor ends.
        waitpid(pid_, &status, 0);
    }
}

std::unique_ptr<AprClient> Listener::Connect() const {
    return std::make_unique<AprClient>(AprClient::ConnectLoopback(port_));
}

pid_t Listener::StartedPid(int n, int timeout_ms) const {
    pid_t found = -1;
    WaitFor(
        [&] {
            // Each poll reads the whole log again and counts from zero, as lines are added
            // meanwhile.
            std::istringstream log(qv::testing::ReadFile(log_path_));
            std::string word;
            int seen = 0;
            for (std::string line; std::getline(log, line);) {
                std::istringstream words(line);
                long pid = 0;
                // `seen` grows only on start lines: with "start 50", "exit 50 0", "start 61", n =
                // 2 gives 61.
                if (words >> word >> pid && word == "start" && ++seen == n) {
                    found = static_cast<pid_t>(pid);
                    return true;
                }
            }
            return false;
        },
        timeout_ms);
    return found;
}

int Listener::ExitStatus(pid_t pid, int timeout_ms) const {
    int code = kNoExit;
    WaitFor(
        [&] {
            std::istringstream log(qv::testing::ReadFile(log_path_));
            for (std::string line; std::getline(log, line);) {
                std::istringstream words(line);
                std::string word;
                long p = 0;
                int status = 0;
                // Needs all three fields, so "exit 50 0" matches pid 50 while a start line or an
                // exit line still lacking its status is passed over.
                if (words >> word >> p >> status && word == "exit" && p == pid) {
                    code = status;
                    return true;
                }
            }
            return false;
        },
        timeout_ms);
    return code;
}

} // namespace qv::ezrsv::testing
