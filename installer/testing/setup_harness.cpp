/*
 * Runs programs as child processes under time limits and builds the scratch host they work on.
 * ScratchHost creates the folders, fills the medium and registers the host; its Options describe a
 * run for RunSetup, which uses pipes, or for PtyRun, which uses a pseudo-terminal. Both fork into
 * Exec and collect output through ReadSome. Holder starts a helper, waits for its ready line and
 * releases it by closing its input.
 */
#include "setup_harness.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "registry.h"
#include "unprivileged_child.h"

namespace qv::setup::testing {
namespace {

namespace fs = std::filesystem;
namespace platform = qv::platform;
using Clock = std::chrono::steady_clock;

// Used both to fill the medium and to build the installed paths in Plugin, whose index must
// therefore be 0 or 1.
const char* const kPluginNames[] = {
    "com.talvern.bfqx.bfvexl.audittrail.retrieval_1.0.0",
    "com.talvern.bfqx.bfvexl.audittrail.retrieval.doc_1.0.0",
};

// In the forked child: the run's folder, environment and user, then the program. Never returns.
[[noreturn]] void Exec(const RunOptions& options) {
    // _exit skips the exit handlers and stdio buffers the child inherited from the test process.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
        _exit(127);
    if (!options.tmpdir.empty())
        setenv("TMPDIR", options.tmpdir.c_str(), 1);
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups.
    if (options.unprivileged &&
        (setgroups(0, nullptr) != 0 || setgid(qv::testing::kNobodyGid) != 0 || setuid(qv::testing::kNobodyUid) != 0)) {
        _exit(126);
    }
    // The name the program sees is independent of the file executed, so one binary can run under
    // several names.
    char* argv[] = {const_cast<char*>(options.argv0.c_str()), nullptr};
    execv(options.program.c_str(), argv);
    _exit(127);
}

// A program ended by a signal has no exit code and counts as -1.
int ExitCode(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Never negative, because poll would take a negative timeout as waiting forever. Fractions are cut
// off, so 0.9 ms left already counts as 0.
int RemainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Appends what `fd` has within the time left; false at its end or when time is up.
bool ReadSome(int fd, std::string* out, Clock::time_point deadline) {
    struct pollfd p {
        fd, POLLIN, 0
    };
    // Zero means time is up and a negative value an error; both end the reading. A closed pipe
    // also wakes poll, and read then returns 0.
    if (poll(&p, 1, RemainingMs(deadline)) <= 0)
        return false;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    out->append(buffer, static_cast<size_t>(n));
    return true;
}

} // namespace

std::string SetupProgram() {
    return std::string(QV_BUILD_DIR) + "/bin/setup";
}
std::string HolderProgram() {
    return std::string(QV_BUILD_DIR) + "/test-bin/setup_holder";
}

RunResult RunSetup(const RunOptions& options) {
    int input[2], output[2];
    // dup2 copies lose the close-on-exec flag, so the program keeps just its standard streams. If
    // it inherited the write end of its own input, it would never see that input end.
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        // The child leads a new session and process group, whose id equals its pid; the kill at
        // the deadline relies on this.
        setsid();
        dup2(input[0], 0);
        dup2(output[1], 1);
        dup2(output[1], 2);
        Exec(options);
    }
    close(input[0]);
    // While the parent held this end open, reading the output would never reach its end.
    close(output[1]);
    RunResult result;
    // The input is small: a pipe holds it whole, and the program may stop reading early.
    signal(SIGPIPE, SIG_IGN);
    // A program that has stopped reading makes this fail with EPIPE, which is no failure of the
    // run.
    if (write(input[1], options.input.data(), options.input.size()) < 0) {
    }
    close(input[1]);
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kRunLimitMs);
    // Ends when the last holder of the output closes it, background children included, or at the
    // deadline.
    while (ReadSome(output[0], &result.output, deadline)) {
    }
    // The negative pid addresses the whole group, so children still holding the output are killed
    // too.
    if (RemainingMs(deadline) == 0)
        kill(-pid, SIGKILL);
    close(output[0]);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid)
        result.exit_code = ExitCode(status);
    return result;
}

PtyRun::PtyRun(const RunOptions& options) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The terminal side cannot be opened until access is granted and the lock is released. After a
    // failure pid_ stays -1, so the destructor neither kills nor waits.
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        return;
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    pid_ = fork();
    if (pid_ == 0) {
        // Only a session leader without a controlling terminal can acquire one, so this precedes
        // the ioctl.
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
        dup2(slave_, 0);
        dup2(slave_, 1);
        dup2(slave_, 2);
        Exec(options);
    }
}

PtyRun::~PtyRun() {
    // A child already reaped must not be signalled, since its pid may belong to another process by
    // now.
    if (pid_ > 0 && !exited_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0)
        close(master_);
    if (slave_ >= 0)
        close(slave_);
}

bool PtyRun::ReadUntil(const std::string& text) {
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kRunLimitMs);
    // Searches everything read so far, so text that appeared before the call also counts.
    while (output_.find(text) == std::string::npos) {
        if (!ReadSome(master_, &output_, deadline))
            return false;
    }
    return true;
}

bool PtyRun::Exited() {
    // waitpid can report the end just once, so exited_ and status_ keep it for later calls and for
    // Wait.
    if (!exited_ && waitpid(pid_, &status_, WNOHANG) == pid_)
        exited_ = true;
    return exited_;
}

void PtyRun::Type(const std::string& keys) {
    if (write(master_, keys.data(), keys.size()) < 0) {
    }
}

int PtyRun::Wait() {
    if (!exited_ && waitpid(pid_, &status_, 0) == pid_)
        exited_ = true;
    // What it printed before its end is still in the terminal.
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(100);
    // The test keeps slave_ open, so the terminal signals no end when the program exits; the short
    // deadline ends this loop.
    while (ReadSome(master_, &output_, deadline)) {
    }
    return exited_ ? ExitCode(status_) : -1;
}

Holder::Holder(const std::vector<std::string>& args) {
    int input[2], output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
        return;
    pid_ = fork();
    if (pid_ == 0) {
        // Standard error is not redirected, so the helper's messages appear in the test's own.
        dup2(input[0], 0);
        dup2(output[1], 1);
        std::vector<char*> argv{const_cast<char*>("setup_holder")};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        std::string program = HolderProgram();
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(input[0]);
    // Lets a helper that exits without holding end the read below at once, not after the full time
    // limit.
    close(output[1]);
    input_ = input[1];
    std::string said;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kRunLimitMs);
    // The line may arrive in pieces, so the search runs over all the text gathered.
    while (said.find("ready\n") == std::string::npos && ReadSome(output[0], &said, deadline)) {
    }
    close(output[0]);
    ready_ = said.find("ready\n") != std::string::npos;
}

Holder::~Holder() {
    // Must come before waitpid: the helper runs until its input ends, so waiting first would block
    // forever.
    if (input_ >= 0)
        close(input_);
    if (pid_ > 0)
        waitpid(pid_, nullptr, 0);
}

ScratchHost::ScratchHost(const std::string& host_name, const std::string& medium_name)
    : host_(scratch_.Path(host_name)), medium_(scratch_.Path(medium_name)), tmp_(scratch_.Path("tmp")) {
    fs::create_directories(host_ + "/vzqconsole");
    fs::create_directories(tmp_);
    // The tool set: the removal program is the installer itself, as in a real installation.
    std::string tool_set = medium_ + "/qvezr";
    fs::create_directories(tool_set + "/bin");
    fs::copy_file(SetupProgram(), tool_set + "/bin/unsetup");
    WriteFile(tool_set + "/bin/qvezrmsg.msg", "1033\t0x80000C8A\tmessage %1\\r\\n\n");
    fs::create_symlink("qvezrmsg.msg", tool_set + "/bin/qvezrmsg.link");
    fs::create_directories(tool_set + "/var/retrieval");
    fs::create_directories(tool_set + "/etc/empty");
    WriteFile(tool_set + "/etc/qvezrconf.ini", "[General]\r\n");
    for (const char* plugin : kPluginNames)
        WriteFile(medium_ + "/" + plugin + "/plugin.xml", plugin);
    Register(0x8010, 14, 0, 0);
}

void ScratchHost::Register(int64_t install_type, int64_t major, int64_t minor, int64_t level) const {
    const char* key = "SOFTWARE\\Talvern\\QvFennel\\CurrentVersion";
    // Starts from an empty key, so a value left out of this call does not survive from an earlier
    // one.
    platform::RegDeleteKey(platform::RegHive::LocalMachine, key);
    platform::RegCreateKey(platform::RegHive::LocalMachine, key);
    platform::RegSetValue(platform::RegHive::LocalMachine, key, "XQ FullPathName", platform::RegValue::Sz(host_));
    const std::pair<const char*, int64_t> numbers[] = {{"XQ InstallType", install_type},
                                                       {"XQ MajorVersion", major},
                                                       {"XQ MinorVersion", minor},
                                                       {"XQ MajorLevel", level}};
    for (const auto& [name, value] : numbers) {
        // Zero is a real value and is written: Register(-1, 14, 0, 0) leaves out only "XQ
        // InstallType".
        if (value >= 0) {
            platform::RegSetValue(platform::RegHive::LocalMachine, key, name,
                                  platform::RegValue::Dword(static_cast<uint32_t>(value)));
        }
    }
}

std::string ScratchHost::Plugin(int i) const {
    return host_ + "/vzqconsole/plugins/" + kPluginNames[i];
}

RunOptions ScratchHost::Options(const std::string& name, const std::string& input) const {
    RunOptions options;
    options.argv0 = name;
    options.cwd = medium_;
    options.input = input;
    options.tmpdir = tmp_;
    return options;
}

bool ScratchHost::Install() const {
    return RunSetup(Options("setup", "y\n")).exit_code == 0;
}

bool WaitUntil(const std::function<bool()>& condition) {
    constexpr int kPollMs = 10;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kRunLimitMs);
    // The condition is tried before the clock, so it gets one more chance after the last sleep
    // even if the deadline passed meanwhile.
    while (!condition()) {
        if (RemainingMs(deadline) == 0)
            return false;
        usleep(kPollMs * 1000);
    }
    return true;
}

void WriteFile(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete on return. Binary mode keeps "\r\n" as given.
    std::ofstream(path, std::ios::binary) << content;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // An unreadable folder yields no names, and the order is whatever the file system delivers.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    return names;
}

} // namespace qv::setup::testing
