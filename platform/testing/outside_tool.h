// Test support: runs an outside reader (python3 with a module, gsf, ssconvert, soffice) on a file a
// test wrote, from an argument vector (no shell), and hands back its exit status and output. A test
// whose reader is missing skips, naming the Debian package that brings it.
#pragma once

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qv::testing {

struct ToolResult {
    int status = -1;  // the exit status; -1 when the tool could not run or did not exit
    std::string out;  // standard output and standard error together
};

inline ToolResult RunTool(const std::vector<std::string>& argv) {
    ToolResult result;
    int pipefd[2];
    if (argv.empty() || ::pipe(pipefd) != 0) return result;
    pid_t child = ::fork();
    if (child < 0) {
        ::close(pipefd[0]);
        ::close(pipefd[1]);
        return result;
    }
    if (child == 0) {
        ::dup2(pipefd[1], 1);
        ::dup2(pipefd[1], 2);
        ::close(pipefd[0]);
        ::close(pipefd[1]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipefd[1]);
    char block[4096];
    for (ssize_t n; (n = ::read(pipefd[0], block, sizeof block)) != 0;) {
        if (n < 0) break;
        result.out.append(block, static_cast<size_t>(n));
    }
    ::close(pipefd[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) == child && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

// True when `program` is found on PATH.
inline bool HaveProgram(const std::string& program) {
    return RunTool({"sh", "-c", "command -v \"$0\" >/dev/null", program}).status == 0;
}

// The system's python, where the Debian packages of the readers (python3-olefile, python3-xlrd)
// install their modules; a python of the user's own on PATH would not see them.
inline constexpr const char* kPython = "/usr/bin/python3";

// True when the system's python can import `module`.
inline bool HavePythonModule(const std::string& module) {
    return RunTool({kPython, "-c", "import " + module}).status == 0;
}

} // namespace qv::testing
