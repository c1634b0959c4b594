/*
 * Turns message numbers with their arguments into text, prints them, and tests files before they
 * are used. Both message functions pass their variable arguments to BuildMsg, which has the
 * engine's library build the text and falls back to a plain error message. The file checks send a
 * failed system call to qevaCmdSysCallErrMsg, which picks the message from the error and the call.
 * The checks report by themselves, so a caller just passes the failure on.
 */
#include "morvsel_msg.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace qv::morvsel {
namespace {

// Indexed by the value of FileKind, so the order must be that of the enum.
constexpr const char* kFileKindNames[] = {"log file", "environment file", "query definition file",
                                          "input definition file", "output definition file"};
// Indexed by the value of SysCall in the same way. These are names for the messages and can differ
// from the function called: a failed stat is shown as stati64.
constexpr const char* kSysCallNames[] = {"open",  "stati64", "read",    "write",     "close", "fopen", "_setmode",
                                         "lseek", "remove",  "opendir", "readdir_r", "fgets", "fclose"};
constexpr size_t kNumberDigits = 5;

// Requires exactly five digits, so atoi gets nothing it could misread: 05514 becomes 5514.
bool IsNumberText(const char* number) {
    if (number == nullptr || strlen(number) != kNumberDigits)
        return false;
    for (size_t i = 0; i < kNumberDigits; ++i) {
        if (number[i] < '0' || number[i] > '9')
            return false;
    }
    return true;
}

bool IsOneOf(SysCall call, std::initializer_list<SysCall> calls) {
    for (SysCall c : calls) {
        if (c == call)
            return true;
    }
    return false;
}

void PutText(FILE* stream, const char* text) {
    fputs(text, stream);
    fputc('\n', stream);
    fflush(stream);
}

} // namespace

// The kind must be one of the enumerators; the index is not checked.
const char* FileKindName(FileKind kind) {
    return kFileKindNames[static_cast<int>(kind)];
}

const char* SysCallName(SysCall call) {
    return kSysCallNames[static_cast<int>(call)];
}

namespace {

// The message text into `text` (QEVA_MSG_BUILD_SIZE bytes), written to the log when given.
void BuildMsg(char* text, QevaLogFile* log, const char* number, int argc, va_list ap) {
    QevaMsgArg args[QEVA_MSG_ARG_COUNT] = {};
    int32_t length = 0;
    const QevaMsgBody* body = IsNumberText(number) ? QevaLibLo_GetMsgBody(atoi(number)) : nullptr;
    // Stays -1 when the number is malformed or has no body, so that the fallback below runs.
    int rc = -1;
    if (body != nullptr)
        rc = QevaLibLo_BuildMessage(body, argc, ap, args, &length, text, log);
    // The fallback is given no arguments, so it reads nothing of the list.
    if (rc != 0)
        QevaLibLo_BuildErrorMessage(number != nullptr ? number : "", 0, ap, args, &length, text, log);
}

} // namespace

// The compiler cannot check the arguments against the message body, so argc and the types must
// match it. An int64_t number has to be cast to int first, as the readers of the definition files
// do.
void qevaCmdPutMsg(FILE* stream, QevaLogFile* log, const char* number, int argc, ...) {
    char text[QEVA_MSG_BUILD_SIZE] = {};
    va_list ap;
    va_start(ap, argc);
    BuildMsg(text, log, number, argc, ap);
    va_end(ap);
    PutText(stream, text);
}

// Prints and logs nothing. InstallInterruptHandlers uses it to have the text ready before a signal
// comes, as the handler itself may not build one.
std::string qevaCmdMsgText(const char* number, int argc, ...) {
    char text[QEVA_MSG_BUILD_SIZE] = {};
    va_list ap;
    va_start(ap, argc);
    BuildMsg(text, nullptr, number, argc, ap);
    va_end(ap);
    return text;
}

void InternalError(QevaLogFile* log, int line) {
    qevaCmdPutMsg(stderr, log, "03005", 3, "morvSelect", line, kEngineName);
}

// The error comes as a value, so calls made while reporting cannot change it. The branches are
// tried in order, and a pair that none of them lists ends at 03004: ENOENT from fopen gives 05126,
// but ENOENT from remove gives 03004.
void qevaCmdSysCallErrMsg(QevaLogFile* log, FileKind kind, const char* path, SysCall call, int error) {
    const char* kind_name = FileKindName(kind);
    const char* call_name = SysCallName(call);
    if ((error == ENOENT || error == ENOTDIR) &&
        IsOneOf(call, {SysCall::kOpen, SysCall::kStati64, SysCall::kFopen, SysCall::kOpendir})) {
        if (error == ENOTDIR && call == SysCall::kOpendir)
            qevaCmdPutMsg(stderr, log, "05124", 3, path, kind_name, kEngineName);
        else
            qevaCmdPutMsg(stderr, log, "05126", 5, path, kind_name, call_name, error, kEngineName);
    } else if (error == EIO) {
        qevaCmdPutMsg(stderr, log, "03001", 4, call_name, path, kind_name, kEngineName);
    } else if (error == EACCES || error == EROFS) {
        qevaCmdPutMsg(stderr, log, "05122", 5, path, kind_name, call_name, error, kEngineName);
    } else if (error == EISDIR && IsOneOf(call, {SysCall::kOpen, SysCall::kRead, SysCall::kFopen, SysCall::kFgets})) {
        // Shares its number with the directory test in the two file checks, so the user sees the
        // same message whichever step notices it.
        qevaCmdPutMsg(stderr, log, "05123", 3, path, kind_name, kEngineName);
    } else if (error == ENOSPC && IsOneOf(call, {SysCall::kOpen, SysCall::kWrite, SysCall::kClose, SysCall::kFclose})) {
        // The command writes no temporary files: every file it writes is an output file.
        qevaCmdPutMsg(stderr, log, "03002", 2, path, kEngineName);
    } else {
        qevaCmdPutMsg(stderr, log, "03004", 4, call_name, path, error, kEngineName);
    }
}

int qevaCmdCheckReadFile(QevaLogFile* log, const char* path, FileKind kind) {
    struct stat st {};
    if (stat(path, &st) != 0) {
        qevaCmdSysCallErrMsg(log, kind, path, SysCall::kStati64, errno);
        return -1;
    }
    // stat follows symbolic links, so a link to a directory or to a device such as /dev/null is
    // refused too.
    if (S_ISDIR(st.st_mode) || S_ISCHR(st.st_mode)) {
        qevaCmdPutMsg(stderr, log, "05123", 3, path, FileKindName(kind), kEngineName);
        return -1;
    }
    // Opened just to learn whether reading is allowed; the caller opens the file again for its own
    // use.
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        qevaCmdSysCallErrMsg(log, kind, path, SysCall::kOpen, errno);
        return -1;
    }
    close(fd);
    return 0;
}

int qevaCmdCheckWriteFile(QevaLogFile* log, const char* path, FileKind kind) {
    struct stat st {};
    bool exists = stat(path, &st) == 0;
    // A missing file is no error here, as the open below can create it.
    if (!exists && errno != ENOENT) {
        qevaCmdSysCallErrMsg(log, kind, path, SysCall::kStati64, errno);
        return -1;
    }
    if (exists && (S_ISDIR(st.st_mode) || S_ISCHR(st.st_mode))) {
        qevaCmdPutMsg(stderr, log, "05123", 3, path, FileKindName(kind), kEngineName);
        return -1;
    }
    // There is no O_TRUNC, so an existing file keeps its content during the test.
    int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        qevaCmdSysCallErrMsg(log, kind, path, SysCall::kOpen, errno);
        return -1;
    }
    close(fd);
    // Removes the file that the test itself created, so a path that was free is free again.
    if (!exists && remove(path) != 0) {
        qevaCmdSysCallErrMsg(log, kind, path, SysCall::kRemove, errno);
        return -1;
    }
    return 0;
}

// Returns 1 when the path is usable or none is given and 0 after printing a message, unlike the
// checks above with their 0 and -1.
int qevaCmdCheckLogFile(const char* path) {
    if (path == nullptr || path[0] == '\0')
        return 1;
    const char* kind = FileKindName(FileKind::kLog);
    // The path must be absolute and more than the root alone.
    if (path[0] != '/' || strlen(path) <= 1) {
        qevaCmdPutMsg(stderr, nullptr, "05121", 3, path, kind, kEngineName);
        return 0;
    }
    if (strlen(path) > kLogPathMax) {
        qevaCmdPutMsg(stderr, nullptr, "05125", 3, path, kind, kEngineName);
        return 0;
    }
    if (qevaCmdCheckWriteFile(nullptr, path, FileKind::kLog) != 0)
        return 0;
    // The sibling name must be writable as well: for /tmp/a.log that is /tmp/a.log_old.
    std::string old = std::string(path) + "_old";
    if (qevaCmdCheckWriteFile(nullptr, old.c_str(), FileKind::kLog) != 0)
        return 0;
    return 1;
}

} // namespace qv::morvsel
