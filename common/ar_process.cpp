/*
 * Starts child processes from a command line or an argument vector and collects their exit codes.
 * A vector is quoted into one line, and that line is split again by AR_CreateProcess, so both
 * entry points share one path to posix_spawn. A started child must be collected once: by
 * AR_WaitProcess, which keeps the code in the handle, or by a detached thread when no handle is
 * wanted, when making the handle fails, or when the handle is released before the code is known.
 */
#include "ar_process.h"

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ar_handle_impl.h"
#include "ar_lasterror.h"
#include "code_page.h"

// The child is given this process's environment unchanged.
extern char** environ;

namespace qv::ezr {

namespace {

// A line break is not a blank: it stays inside the argument as an ordinary character.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Length of the character at p: 2 for a lead byte of the ANSI code page followed by a trail byte.
size_t CharAt(std::string_view text, size_t i, uint32_t code_page) {
    // A trail byte can have the value 0x5C, which alone would be a backslash, so callers step over
    // both bytes together. A lead byte at the very end counts as one, which keeps the index inside
    // the text.
    if (i + 1 < text.size() && qv::platform::IsDBCSLeadByteEx(code_page, static_cast<unsigned char>(text[i]))) {
        return 2;
    }
    return 1;
}

// The C run-time's split of a command line. The program name ends at the first blank outside
// quotes and takes no backslash escapes; the other arguments follow the 2n / 2n+1 backslash rules.
std::vector<std::string> SplitCommandLine(std::string_view line) {
    const uint32_t code_page = qv::platform::GetACP();
    std::vector<std::string> arguments;
    size_t i = 0;
    std::string program;
    bool quoted = false;
    while (i < line.size() && (quoted || !IsBlank(line[i]))) {
        // Quotes are dropped wherever they stand in the program name and only switch whether a
        // blank ends it.
        if (line[i] == '"') {
            quoted = !quoted;
            ++i;
            continue;
        }
        size_t n = CharAt(line, i, code_page);
        program.append(line.substr(i, n));
        i += n;
    }
    arguments.push_back(program);
    for (;;) {
        // Blanks at the end of the line add no argument. An empty argument arises only from a pair
        // of quotes.
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        if (i >= line.size())
            break;
        std::string argument;
        quoted = false;
        while (i < line.size() && (quoted || !IsBlank(line[i]))) {
            if (line[i] == '\\') {
                size_t slashes = 0;
                while (i < line.size() && line[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                // Three backslashes and a quote give one backslash and a literal quote. Two give
                // one backslash and leave the quote unread, so the next round takes it as a
                // delimiter.
                if (i < line.size() && line[i] == '"') {
                    argument.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        argument += '"';
                        ++i;
                    }
                } else {
                    argument.append(slashes, '\\');
                }
                continue;
            }
            if (line[i] == '"') {
                // A doubled quote inside a quoted part is one literal quote and the part goes on:
                // "a""b" gives a"b.
                if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    argument += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            size_t n = CharAt(line, i, code_page);
            argument.append(line.substr(i, n));
            i += n;
        }
        arguments.push_back(argument);
    }
    return arguments;
}

// The exact inverse of SplitCommandLine for every argument after the program.
std::string QuoteArgument(std::string_view argument, uint32_t code_page) {
    // The quotes are added even when there is no blank, so that an empty argument becomes "" and
    // is not lost.
    std::string quoted = "\"";
    size_t slashes = 0;
    for (size_t i = 0; i < argument.size();) {
        size_t n = CharAt(argument, i, code_page);
        if (n == 2) {
            quoted.append(argument.substr(i, 2));
            slashes = 0;
        } else if (argument[i] == '\\') {
            quoted += '\\';
            ++slashes;
        } else if (argument[i] == '"') {
            // The run of backslashes has been written once already; adding slashes + 1 makes 2n +
            // 1 before the quote. One backslash and a quote become three and a quote, which the
            // split reads as one backslash and a literal quote.
            quoted.append(slashes + 1, '\\');
            quoted += '"';
            slashes = 0;
        } else {
            quoted += argument[i];
            slashes = 0;
        }
        i += n;
    }
    quoted.append(slashes, '\\');
    quoted += '"';
    return quoted;
}

int SpawnFailure(int error) {
    AR_SetLastError(AR_LIBTYPE_WIN32, "CreateProcess", error, "AR_CreateProcess", 100);
    return -1;
}

int32_t ExitCodeOf(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A child ended by SIGTERM, signal 15, gives 143.
    if (WIFSIGNALED(status))
        return AR_SIGNAL_EXIT_BASE + WTERMSIG(status);
    return -1;
}

// A child nobody waits for any more is collected in the background, as Windows needs no wait.
void ReapLater(pid_t pid) {
    std::thread([pid] {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

} // namespace

void ReleaseProcessResources(ARHANDLE* handle) {
    // Once the code is known the pid has been collected and may belong to a new process, so it
    // must not be waited for again. Setting pid to 0 below makes a second release harmless.
    if (handle->state == kStateProcess && !handle->exit_known && handle->pid > 0)
        ReapLater(handle->pid);
    handle->pid = 0;
}

} // namespace qv::ezr

using namespace qv::ezr;

extern "C" {

int AR_CreateProcess(const char* program, const char* command_line, const char* folder, ARHANDLE** process) {
    std::vector<std::string> arguments = SplitCommandLine(command_line != nullptr ? command_line : "");
    // A NULL or empty command line still splits into one empty program name. That is accepted only
    // when program names the file to run.
    if (arguments.empty() || (arguments[0].empty() && program == nullptr))
        return SpawnFailure(EINVAL);
    // These pointers lead into the strings of arguments, which must stay unchanged until the spawn
    // has returned.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The folder is changed in the child only; this process keeps its own.
    if (folder != nullptr)
        posix_spawn_file_actions_addchdir_np(&actions, folder);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so errno is not read here. With program given,
    // the first word of the line is still passed as argv[0].
    int error = program != nullptr ? posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ)
                                   : posix_spawnp(&pid, arguments[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return SpawnFailure(error);
    if (process == nullptr) {
        ReapLater(pid);
        return pid;
    }
    // The child has not been waited for yet, so its pid cannot have been reused even if it has
    // already ended.
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    ARHANDLE* handle = pidfd >= 0 ? TakeHandle() : nullptr;
    if (handle == nullptr) {
        // Saved first, because close() and starting the thread can overwrite errno.
        int saved = errno;
        if (pidfd >= 0)
            close(pidfd);
        ReapLater(pid);
        *process = nullptr;
        return SpawnFailure(saved);
    }
    handle->fd = pidfd; // pidfd_open makes it close-on-exec
    handle->pid = pid;
    handle->state = kStateProcess;
    *process = handle;
    return pid;
}

int AR_CreateProcess2(char* const* arguments, const char* folder, ARHANDLE** process) {
    if (arguments == nullptr || arguments[0] == nullptr)
        return SpawnFailure(EINVAL);
    const uint32_t code_page = qv::platform::GetACP();
    std::string line;
    // The words prog, a b and an empty one become "prog" "a b" "".
    for (size_t i = 0; arguments[i] != nullptr; ++i) {
        if (i > 0)
            line += ' ';
        line += QuoteArgument(arguments[i], code_page);
    }
    return AR_CreateProcess(nullptr, line.c_str(), folder, process);
}

int AR_WaitProcess(ARHANDLE* process, int32_t* code) {
    const char* function = "AR_WaitProcess";
    if (process == nullptr || process->state != kStateProcess) {
        AR_SetLastError(AR_LIBTYPE_SELF, "GetExitCodeProcess", AR_ERR_INVALID, function, 100);
        return -1;
    }
    // The kernel hands out an exit status once. Later calls answer from the handle and never reach
    // waitpid again.
    if (!process->exit_known) {
        int status = 0;
        pid_t done;
        do {
            done = waitpid(process->pid, &status, 0);
        } while (done < 0 && errno == EINTR);
        if (done < 0) {
            AR_SetLastError(AR_LIBTYPE_WIN32, "WaitForSingleObject", errno, function, 300);
            return -1;
        }
        process->exit_code = ExitCodeOf(status);
        process->exit_known = true;
    }
    if (code != nullptr)
        *code = process->exit_code;
    return 0;
}

// Runs the exit handlers and flushes the standard streams, and does not return.
void AR_ExitProcess(int code) {
    exit(code);
}

} // extern "C"
