// Test support: runs a checking tool the project did not write (a browser engine, xmllint, iconv,
// python3 with a reader module, gsf, ssconvert, soffice) on a file a test wrote, from an argument
// vector (no shell), and hands back its exit status and both outputs. A test whose tool is missing
// skips, naming the Debian package that brings it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace qv::testing {

struct ToolResult {
    int status = -1;  // the exit status; -1 when the tool could not run or did not exit normally
    std::string out;  // what it wrote to its standard output
    std::string err;  // and to its standard error
};

// Runs argv[0] (looked up along PATH) with the file `input` as its standard input (/dev/null when
// empty), and with HOME set to `home` when one is given, so that a tool's settings and profile stay
// in the test's folder. Both outputs are drained together, so a tool filling one pipe cannot stall
// the other.
inline ToolResult RunTool(const std::vector<std::string>& argv, const std::string& input = {},
                          const std::string& home = {}) {
    ToolResult result;
    std::vector<std::string> environment;
    if (!home.empty())
        environment.push_back("HOME=" + home);
    // Test programs pin LC_CTYPE to C for the tool set's console text (default_root_guard.cpp); an
    // outside reader runs in the locale of whoever runs the suite, as it would for a user.
    for (char** e = environ; *e != nullptr; ++e)
        if ((home.empty() || std::strncmp(*e, "HOME=", 5) != 0) && std::strcmp(*e, "LC_CTYPE=C") != 0)
            environment.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    int outPipe[2], errPipe[2];
    if (argv.empty() || ::pipe2(outPipe, O_CLOEXEC) != 0)
        return result;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    for (int open = 2; spawned == 0 && open > 0;) {
        if (::poll(fds, 2, -1) < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char block[4096];
            const ssize_t n = ::read(fds[i].fd, block, sizeof block);
            if (n > 0) {
                sinks[i]->append(block, static_cast<size_t>(n));
            } else {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    int status = 0;
    if (spawned == 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    return result;
}

// True when `program` is an executable file in one of PATH's folders.
inline bool HaveProgram(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

// The system's python, where the Debian packages of the readers (python3-olefile, python3-xlrd)
// install their modules; a python of the user's own on PATH would not see them.
inline constexpr const char* kPython = "/usr/bin/python3";

// True when the system's python can import `module`.
inline bool HavePythonModule(const std::string& module) {
    return RunTool({kPython, "-c", "import " + module}).status == 0;
}

// The -env:UserInstallation argument of a LibreOffice run whose profile is `folder`/profile. A profile
// admits one instance at a time, so each run has one of its own; but LibreOffice's first start in a new
// profile costs more than a conversion, so the profile is made once per build tree (below QV_BUILD_DIR,
// by a conversion of a one-cell file) and each run starts from a copy of it. It is made in a folder of
// its own and renamed into place, so that of several test processes making it at once the first one
// wins and no run copies half a profile. Where it cannot be made, the run makes its own as before.
inline std::string SofficeProfileArgument(const std::string& folder) {
    namespace fs = std::filesystem;
    static const std::string made = [] {
#ifdef QV_BUILD_DIR
        const std::string root = std::string(QV_BUILD_DIR) + "/test-soffice";
        const std::string profile = root + "/profile";
        std::error_code ec;
        if (fs::is_directory(profile + "/user", ec))
            return profile;
        fs::create_directories(root, ec);
        std::string making = root + "/making.XXXXXX";
        if (::mkdtemp(making.data()) == nullptr)
            return std::string();
        std::ofstream(making + "/one.csv") << "1\n";
        RunTool({"soffice", "-env:UserInstallation=file://" + making + "/profile", "--headless", "--convert-to", "csv",
                 "--outdir", making + "/out", making + "/one.csv"});
        if (fs::is_regular_file(making + "/out/one.csv", ec))
            std::rename((making + "/profile").c_str(), profile.c_str());  // fails where another process won
        fs::remove_all(making, ec);
        return fs::is_directory(profile + "/user", ec) ? profile : std::string();
#else
        return std::string();
#endif
    }();
    const std::string own = folder + "/profile";
    std::error_code ec;
    if (!made.empty() && !fs::exists(own, ec)) {
        fs::create_directories(folder, ec);
        fs::copy(made, own, fs::copy_options::recursive, ec);
        if (ec)
            fs::remove_all(own, ec);
    }
    return "-env:UserInstallation=file://" + own;
}

} // namespace qv::testing
