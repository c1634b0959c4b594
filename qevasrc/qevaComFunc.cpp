// Checks and environment shared by the engines.
#include "qevasrc/qevaComFunc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qevasrc/qevaCharLength.h"
#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaLogOut.h"
#include "qevasrc/qevaReturnCode.h"
#include "platform/code_page.h"

namespace {

// Goes into the File[%s(%d)] part of the trace lines next to __LINE__, so changing this text, or
// moving code up or down, changes the traces that get written.
constexpr const char* kModule = "..\\qevasrc\\com\\qevaComFunc";
// A file path needs the leading slash plus at least one more character, while the folder minimum
// below lets "/" alone pass.
constexpr int32_t kMinFilePath = 2;
constexpr int32_t kMinFolderPath = 1;
// Serves two checks: the -18 to 18 range of argument kinds 2 to 6 in qevaCheckNumericArgument, and
// the places after the point in qevaCheckDecimalDigits.
constexpr int kMaxDecimalPlaces = 18;
constexpr int64_t kMegabyte = 1048576;
constexpr const char* kErrorStringVariable = "QEVA_ERROR_STRING";
constexpr const char* kLineFeedVariable = "LineFeedCode";
constexpr const char* kPathLastStep = "text()";
constexpr uint32_t kCodePageEucJpWindows = 51932; // the other name Windows gives EUC-JP

// Lets the checks run with a NULL context; qevaAddErrTrace then receives NULL as its trace.
QevaBuf* Trace(QevaMsgContext* ctx) { return ctx != nullptr ? ctx->errTrace : nullptr; }

// Only the given length and the first byte are examined. Whether the path exists, and what follows
// the slash, is left to qevaCheckReadFile and qevaCheckWriteFile.
int CheckFull(int32_t length, const char* path, int32_t minimum) {
    if (path == nullptr || length < 1 || length < minimum) {
        return -1;
    }
    return path[0] == '/' ? 0 : -1;
}

// Either output may be NULL. Callers pass errno straight after the failing call, before another
// library call can overwrite it.
void SetCall(int32_t* call, int32_t* err, int32_t which, int value) {
    if (call != nullptr) *call = which;
    if (err != nullptr) *err = value;
}

// Applied only to characters one byte long. Blank, '-', '.', '/' and control characters are among
// those refused.
bool IsAllowedSingleByte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '!' || c == '@' ||
           c == '_' || c == '`';
}

}  // namespace

extern "C" {

int qevaCheckFullPath(int32_t length, const char* path) { return CheckFull(length, path, kMinFilePath); }

int qevaCheckFullPathFolder(int32_t length, const char* path) { return CheckFull(length, path, kMinFolderPath); }

// Returns -1 when the paths are the same and 0 otherwise, so a nonzero result means a clash. The
// comparison is byte for byte: "/a/b" and "/a//b" count as different, and a NULL on either side
// counts as different.
int qevaIsSamePath(const char* a, const char* b) {
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0 ? -1 : 0;
}

// Checks in two stages: stat finds out what the path is, then a trial open proves that this
// process may read it. `call` and `err` are filled only with QEVA_ERR_SYSCALL; for a NULL path or
// something other than a regular file they keep their old contents.
int qevaCheckReadFile(const char* path, int32_t* call, int32_t* err) {
    if (path == nullptr) {
        return -1;
    }
    struct stat status;
    if (stat(path, &status) != 0) {
        SetCall(call, err, QEVA_SYS_STATI64, errno);
        return QEVA_ERR_SYSCALL;
    }
    if (!S_ISREG(status.st_mode)) {
        return QEVA_ERR_ARGUMENT;
    }
    // Should the path become a FIFO after the stat, O_NONBLOCK keeps this open from waiting for a
    // writer.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        SetCall(call, err, QEVA_SYS_OPEN, errno);
        return QEVA_ERR_SYSCALL;
    }
    close(fd);
    return 0;
}

// Proves writability by really opening the file. There is no O_TRUNC, so an existing file keeps
// its contents, and a file that was missing is created for the test and removed again.
int qevaCheckWriteFile(const char* path, int32_t* call, int32_t* err) {
    if (path == nullptr) {
        return -1;
    }
    struct stat status;
    bool existed = true;
    if (stat(path, &status) != 0) {
        // A missing file is acceptable here, since the open below can create it; any other stat
        // failure, such as a directory that may not be searched, ends the check.
        if (errno != ENOENT) {
            SetCall(call, err, QEVA_SYS_STATI64, errno);
            return QEVA_ERR_SYSCALL;
        }
        existed = false;
    } else if (!S_ISREG(status.st_mode)) {
        return QEVA_ERR_ARGUMENT;
    }
    // O_NONBLOCK: should the path turn into a FIFO meanwhile, the open fails instead of blocking.
    int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        SetCall(call, err, QEVA_SYS_OPEN, errno);
        return QEVA_ERR_SYSCALL;
    }
    close(fd);
    // Only a file that stat did not find is removed; dropping the `existed` test would delete the
    // caller's existing file.
    if (!existed && std::remove(path) != 0) {
        SetCall(call, err, QEVA_SYS_REMOVE, errno);
        return QEVA_ERR_SYSCALL;
    }
    return 0;
}

// Adds bounds to ttlGetCharLength: a character of 2 to 4 bytes must fit in `left` and hold no NUL
// after its first byte. A 3-byte character with 2 bytes left gives QEVA_ERR_ARGUMENT. Other
// results pass through unchanged, so callers must treat anything below 1 as an error.
int qevaGetCharLength(int32_t code, const char* p, int32_t left) {
    int length = ttlGetCharLength(code, p);
    if (length < 2 || length > 4) {
        return length;
    }
    if (length > left) {
        return QEVA_ERR_ARGUMENT;
    }
    for (int i = 1; i < length; ++i) {
        if (p[i] == '\0') {
            return QEVA_ERR_ARGUMENT;
        }
    }
    return length;
}

// Returns 0 with the byte offset when found, or 1 with `*position` set to `length` when not, which
// also covers empty text. On a character error `*position` is left untouched.
int qevaFindChar(int32_t code, char ch, int32_t length, const char* text, int32_t* position) {
    int32_t i = 0;
    while (i < length) {
        int n = qevaGetCharLength(code, text + i, length - i);
        if (n < 1) {
            return QEVA_ERR_ARGUMENT;
        }
        // The n == 1 test keeps a trailing byte of a multibyte character from matching. In
        // Shift_JIS, for example, a second byte can be 0x5C, the same value as a backslash.
        if (n == 1 && text[i] == ch) {
            *position = i;
            return 0;
        }
        i += n;
    }
    *position = length;
    return 1;
}

// Accepts digits, one sign in first position and at most one point. Blanks are refused, and empty
// text passes, so callers needing a digit must check further, as qevaCheckNumericArgument does
// through qevaGetDigit.
int qevaCheckNumericType(const char* text, int32_t length) {
    if (length == 1 && (text[0] == '.' || text[0] == '+' || text[0] == '-')) {
        return -1;
    }
    bool point = false;
    for (int32_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') continue;
        if ((c == '+' || c == '-') && i == 0) continue;
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        return -1;
    }
    return 0;
}

// Classifies by counting points alone: 1 for none, 2 for one. "5." is therefore a decimal just
// like "5.0"; the other characters are expected to have been checked by qevaCheckNumericType.
int qevaGetNumericType(const char* text, int32_t length, QevaMsgContext* ctx) {
    int points = 0;
    for (int32_t i = 0; i < length; ++i) {
        points += text[i] == '.';
    }
    if (points >= 2) {
        qevaAddErrTrace(Trace(ctx), "[ERR][%d], There are two or more decimal points. File[%s(%d)]\n", QEVA_ERR_QUERY,
                        kModule, __LINE__);
        return QEVA_ERR_QUERY;
    }
    return points == 1 ? 2 : 1;
}

// Reads a leading integer and ignores what follows it. `consumed` counts from the start of `text`,
// blanks and sign included: "  -12x" gives value -12 and consumed 5. No length is taken, so the
// text must have a terminator or another non-digit after its digits. The outputs are written only
// on success.
int qevaGetDigit(const char* text, int32_t* value, int32_t* consumed, QevaMsgContext* ctx) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
    // Requires a digit directly after the optional sign, because strtoll would report text without
    // digits as a plain 0.
    if (*digits < '0' || *digits > '9') {
        qevaAddErrTrace(Trace(ctx), "[ERR][%d],Not found digit character,File[%s(%d)]\n", QEVA_ERR_NUMERIC, kModule,
                        __LINE__);
        return QEVA_ERR_NUMERIC;
    }
    // strtoll sets errno only on failure, so an old ERANGE left here would make a good number look
    // like an overflow.
    errno = 0;
    char* end = nullptr;
    long long parsed = std::strtoll(text, &end, 10);
    // long is 64-bit here: the 32-bit range is checked explicitly.
    if (errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX) {
        qevaAddErrTrace(Trace(ctx), "[ERR][%d],Overflow or underflow,File[%s(%d)]\n", QEVA_ERR_NUMERIC, kModule,
                        __LINE__);
        return QEVA_ERR_NUMERIC;
    }
    *value = static_cast<int32_t>(parsed);
    *consumed = static_cast<int32_t>(end - text);
    return 0;
}

// Narrows the text step by step: permitted characters, no decimal point, a 32-bit integer, then
// the range for `kind`. Since blanks fail the first step, " 5" is refused here although
// qevaGetDigit alone would take it.
int qevaCheckNumericArgument(const char* text, int32_t length, int32_t kind, int32_t* consumed, int32_t* value,
                             QevaMsgContext* ctx) {
    if (qevaCheckNumericType(text, length) != 0) {
        qevaAddErrTrace(Trace(ctx), "[ERR][%d],qevaCheckNumericType Error,File[%s(%d)]\n", QEVA_ERR_NUMERIC, kModule,
                        __LINE__);
        return QEVA_ERR_NUMERIC;
    }
    int type = qevaGetNumericType(text, length, ctx);
    if (type < 0) {
        qevaAddErrTrace(Trace(ctx), "[ERR][%d],qevaGetNumericType Error,File[%s(%d)]\n", QEVA_ERR_NUMERIC, kModule,
                        __LINE__);
        return QEVA_ERR_NUMERIC;
    }
    if (type == 2) {
        qevaAddErrTrace(Trace(ctx), "[ERR][%d],Appointment of a decimal is not possible,File[%s(%d)]\n",
                        QEVA_ERR_NUMERIC, kModule, __LINE__);
        return QEVA_ERR_NUMERIC;
    }
    int rc = qevaGetDigit(text, value, consumed, ctx);
    if (rc != 0) {
        qevaAddErrTrace(Trace(ctx), "[ERR][%d],qevaGetDigit Error,File[%s(%d)]\n", rc, kModule, __LINE__);
        return rc;
    }
    // Kind 1 needs at least 1, kinds 2 to 6 need -18 to 18, and other kinds accept the whole
    // 32-bit range. `*value` and `*consumed` are already written at this point, so they hold the
    // number even when the range check fails.
    bool inRange = true;
    if (kind == 1) {
        inRange = *value >= 1;
    } else if (kind >= 2 && kind <= 6) {
        inRange = *value >= -kMaxDecimalPlaces && *value <= kMaxDecimalPlaces;
    }
    if (!inRange) {
        qevaAddErrTrace(Trace(ctx), "[ERR][%d],Specification of an argument is outside the range,File[%s(%d)]\n",
                        QEVA_ERR_NUMERIC, kModule, __LINE__);
        return QEVA_ERR_NUMERIC;
    }
    return 0;
}

// Counts places only up to the last nonzero digit, so trailing zeros cost nothing: "1.500" counts
// as 1 place. A 1 in the 19th place is refused. Characters other than digits and points are not
// checked here.
int qevaCheckDecimalDigits(int32_t length, const char* text, QevaMsgContext* ctx) {
    int32_t point = -1;
    int32_t lastNonZero = 0;  // places behind the point of the last digit 1..9
    for (int32_t i = 0; i < length; ++i) {
        if (text[i] == '.') {
            if (point >= 0) {
                qevaAddErrTrace(Trace(ctx), "[ERR][%d], There are two or more decimal points. File[%s(%d)]\n",
                                QEVA_ERR_ARGUMENT, kModule, __LINE__);
                return QEVA_ERR_ARGUMENT;
            }
            point = i;
        } else if (point >= 0 && text[i] >= '1' && text[i] <= '9') {
            lastNonZero = i - point;
        }
    }
    if (lastNonZero > kMaxDecimalPlaces) {
        qevaAddErrTrace(Trace(ctx),
                        "[ERR][%d], The number of the decimal region figures is beyond a limit. File[%s(%d)]\n",
                        QEVA_ERR_ARGUMENT, kModule, __LINE__);
        return QEVA_ERR_ARGUMENT;
    }
    return 0;
}

int qevaCheckPathExpression(int32_t length, const char* text, int32_t code) {
    if (text == nullptr || length < 2 || text[0] != '/') {
        return -1;
    }
    int32_t steps = 0;  // steps before the current one
    int32_t stepStart = 1;
    int32_t i = 1;
    while (true) {
        bool atEnd = i >= length;
        int n = atEnd ? 0 : ttlGetCharLength(code, text + i);
        // A slash separates steps only as a one-byte character, so the scan moves by whole
        // characters and does not look inside multibyte ones.
        if (atEnd || (n == 1 && text[i] == '/')) {
            int32_t stepLength = i - stepStart;
            const char* step = text + stepStart;
            if (atEnd) {
                // The length is compared first, so memcmp reads exactly the six bytes of the step.
                bool last = stepLength == 6 && std::memcmp(step, kPathLastStep, 6) == 0;
                return last && steps >= 1 ? 1 : -1;
            }
            if (stepLength == 0 || (stepLength == 1 && step[0] == '*')) {
                return -1;
            }
            ++steps;
            stepStart = i + 1;
            i += 1;
            continue;
        }
        i += n;
    }
}

// Single-byte characters must be in the permitted set, while multibyte characters pass once
// qevaGetCharLength finds them whole. Empty text passes; NULL text or a negative length is
// reported as an internal error.
int qevaCheckProhibitionCharacter(int32_t code, int32_t length, const char* text, QevaMsgContext* ctx) {
    if (length < 0 || text == nullptr) {
        qevaInternalErrMsg(ctx, kModule, __LINE__);
        qevaAddErrTrace(Trace(ctx), "[ERR][%d],The processing has been abnormally terminated,File[%s(%d)]\n", -1,
                        kModule, __LINE__);
        return -1;
    }
    for (int32_t i = 0; i < length;) {
        int n = qevaGetCharLength(code, text + i, length - i);
        if (n < 1) {
            qevaAddErrTrace(Trace(ctx),
                            "[ERR][%d],The code which cannot recognize with the designated character code was "
                            "detected in the %d byte,File[%s(%d)]\n",
                            n, i, kModule, __LINE__);
            return n;
        }
        if (n == 1 && !IsAllowedSingleByte(static_cast<unsigned char>(text[i]))) {
            qevaAddErrTrace(Trace(ctx),
                            "[ERR][%d],Prohibition charactor is included in the character string,[%s(%d)]\n",
                            QEVA_ERR_ARGUMENT, kModule, __LINE__);
            return QEVA_ERR_ARGUMENT;
        }
        i += n;
    }
    return 0;
}

int qevaGetLocalCharCode(void) {
    // File names are bytes in the machine's ANSI code page.
    switch (qv::platform::GetACP()) {
    case qv::platform::kCodePageShiftJis:
        return QEVA_CODE_SJIS;
    case qv::platform::kCodePageEucJp:
    // Both numbers must lead to the same engine code, or a machine reporting 51932 would fall
    // through to plain byte handling.
    case kCodePageEucJpWindows:
        return QEVA_CODE_EUC;
    case qv::platform::kCodePageUtf8:
        return QEVA_CODE_UTF8;
    default:
        return QEVA_CODE_BYTES;
    }
}

// Only the exact value "0" gives 0. An unset or empty variable, or a longer value such as "00",
// gives 1.
int qevaGetLineFeedCode(void) {
    const char* value = std::getenv(kLineFeedVariable);
    if (value == nullptr || std::strlen(value) != 1) {
        return 1;
    }
    return value[0] == '0' ? 0 : 1;
}

// The zeroed memory matters: qevaGetEnvValues frees errorString before its first use, which is
// harmless only while that pointer is NULL.
int qevaAllocEnv(QevaEnv** env) {
    *env = static_cast<QevaEnv*>(std::calloc(1, sizeof(QevaEnv)));
    return *env == nullptr ? QEVA_ERR_MEMORY : 0;
}

// Can be called repeatedly: the old copy is dropped first, so an unset variable or a failed
// allocation leaves NULL and size 0 instead of a stale value.
int qevaGetEnvValues(QevaEnv* env) {
    std::free(env->errorString);
    env->errorString = nullptr;
    env->totalSize = 0;
    const char* value = std::getenv(kErrorStringVariable);
    if (value == nullptr) {
        return 0;
    }
    size_t needed = std::strlen(value) + 1;
    // The buffer is at least QEVA_ENV_BUFFER bytes and grows for longer values. totalSize records
    // this allocated size, not the length of the text.
    size_t size = needed <= QEVA_ENV_BUFFER ? size_t{QEVA_ENV_BUFFER} : needed;
    env->errorString = static_cast<char*>(std::malloc(size));
    if (env->errorString == nullptr) {
        return QEVA_ERR_MEMORY;
    }
    std::memcpy(env->errorString, value, needed);
    env->totalSize = size;
    return 0;
}

// Clearing the caller's pointer makes a second call do nothing.
int qevaFreeEnv(QevaEnv** env) {
    if (env != nullptr && *env != nullptr) {
        std::free((*env)->errorString);
        std::free(*env);
        *env = nullptr;
    }
    return 0;
}

int qevaAllocMemUsage(QevaMemUsage** record) {
    *record = static_cast<QevaMemUsage*>(std::calloc(1, sizeof(QevaMemUsage)));
    return *record == nullptr ? QEVA_ERR_MEMORY : 0;
}

// Writes the "not measured" marker, so that a figure from an earlier call is not taken for the
// current one.
void qevaResetMemUsage(QevaMemUsage* record) {
    if (record != nullptr) *record = QEVA_MEM_NOT_MEASURED;
}

void qevaFreeMemUsage(QevaMemUsage** record) {
    if (record != nullptr) {
        std::free(*record);
        *record = nullptr;
    }
}

// A negative `engineBytes` means the measurement failed: the record gets the error marker and -1
// is returned. Otherwise the record holds the exact byte total, addition included. A NULL record
// is allowed, and the log line is still requested.
int qevaSetMemUsage(QevaMemUsage* record, QevaLogFile* log, int64_t engineBytes, uint64_t addition,
                    const char* apiName) {
    const char* name = apiName != nullptr ? apiName : "";
    if (engineBytes < 0) {
        if (record != nullptr) *record = QEVA_MEM_MONITOR_ERROR;
        qevaOpelogOut(log, "[ERR]Memory usage monitoring error. API name = %s.\n", name);
        return -1;
    }
    int64_t bytes = engineBytes + static_cast<int64_t>(addition);
    if (record != nullptr) *record = bytes;
    // Rounds up to whole megabytes for the log only: 4096 bytes show as 1 and 1048577 bytes as 2.
    qevaOpelogOut(log, "[INF]Memory usage for \"%s\": %" PRId64 "[MB]\n", name, (bytes + kMegabyte - 1) / kMegabyte);
    return 0;
}

}  // extern "C"
