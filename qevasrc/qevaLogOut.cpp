// Operation log: set-up, size check and rotation, line writers.
//
// The file is opened with open(2) and mode 0644 rather than by changing the process's file
// creation mask around the open: the mask is process-wide and would race with other threads,
// while distinct handles are allowed to run on distinct threads.
#include "qevasrc/qevaLogOut.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr const char* kRotationSuffix = "_old";
constexpr mode_t kLogFileMode = 0644;
// 2^32 milliseconds, about 49.7 days: the span after which qevaGetTickCount starts again at 0.
constexpr uint64_t kTickWrap = 4294967296ULL;

// The pointers are nulled because a null path is how qevaOpelogOpen recognises a log that is not
// open; it also makes a second release harmless.
void ReleasePaths(QevaLogFile* log) {
    std::free(log->path);
    std::free(log->oldPath);
    log->path = nullptr;
    log->oldPath = nullptr;
}

FILE* OpenForAppend(const char* path) {
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kLogFileMode);
    if (fd < 0) {
        return nullptr;
    }
    FILE* stream = fdopen(fd, "a");
    if (stream == nullptr) {
        // fdopen takes over the descriptor only when it succeeds; otherwise it must be closed here
        // or it would leak.
        close(fd);
    }
    return stream;
}

// Time stamp and blank at the start of a line.
int WriteLineStart(FILE* stream) {
    char stamp[QEVA_LOG_TIME_SIZE];
    qevaOpelogTime(stamp);
    return std::fprintf(stream, "%s ", stamp) < 0 ? -4 : 0;
}

}  // namespace

extern "C" {

// Size check (rotation) and time stamp of a new line: 0, the check's code or -4.
static int CheckAndStartLine(QevaLogFile* log) {
    int rc = qevaOpelogCheck(log);
    if (rc != 0) {
        return rc;
    }
    // The stream is read after the check, since a rotation replaces it.
    return WriteLineStart(log->stream);
}

int qevaOpelogOpen(QevaLogFile* log, const char* path, int32_t limitMb, int32_t reserved) {
    if (log == nullptr) {
        return -1;
    }
    // The path must be null on entry, so the state has to be initialised before the first open.
    if (log->path != nullptr || path == nullptr) {
        log->on = 0;
        ReleasePaths(log);
        return -1;
    }
    // An empty path or a negative limit turns logging off and counts as success; the writers then
    // return 0 without writing. A limit of 0 keeps the log on but without rotation.
    if (path[0] == '\0' || limitMb < 0) {
        log->on = 0;
        return 0;
    }
    // The limit is kept in a 32-bit word as the state's layout fixes it; larger limits saturate.
    int64_t limit = static_cast<int64_t>(limitMb) << 20;
    // 2047 MB gives 2146435072 and fits; 2048 MB would be 2147483648 and becomes 2147483647.
    log->limit = limit > INT32_MAX ? INT32_MAX : static_cast<int32_t>(limit);
    log->on = 1;
    size_t length = std::strlen(path);
    log->path = static_cast<char*>(std::malloc(length + 1));
    log->oldPath = static_cast<char*>(std::malloc(length + std::strlen(kRotationSuffix) + 1));
    if (log->path == nullptr || log->oldPath == nullptr) {
        log->on = 0;
        ReleasePaths(log);
        return -2;
    }
    std::memcpy(log->path, path, length + 1);
    std::memcpy(log->oldPath, path, length);
    std::strcpy(log->oldPath + length, kRotationSuffix);
    log->reserved = reserved;
    log->stream = nullptr;
    // Opens the file now, so a bad path is reported here and not at the first line; a file already
    // over the limit is rotated at once.
    int rc = qevaOpelogCheck(log);
    if (rc != 0) {
        log->on = 0;
        if (log->stream != nullptr) {
            std::fclose(log->stream);
            log->stream = nullptr;
        }
        ReleasePaths(log);
        return rc;
    }
    return 0;
}

// Makes sure a stream is open and rotates when needed. Returns -5 when the file cannot be opened
// and -1 when the size query or a rotation step fails. After a failed rotation the stream is null,
// so the next call reopens the file and tries again.
int qevaOpelogCheck(QevaLogFile* log) {
    if (log->stream == nullptr) {
        log->stream = OpenForAppend(log->path);
        if (log->stream == nullptr) {
            return -5;
        }
    }
    if (log->limit == 0) {
        return 0;
    }
    struct stat status;
    if (fstat(fileno(log->stream), &status) != 0) {
        return -1;
    }
    // The size is tested before a line is written, so a line may carry the file past the limit and
    // the next one rotates it. With 1 MB, 1048576 bytes stay and 1048577 rotate.
    if (status.st_size <= log->limit) {
        return 0;
    }
    int closed = std::fclose(log->stream);
    // Cleared before the result is tested, because the stream is unusable after fclose even when
    // that fails.
    log->stream = nullptr;
    if (closed != 0) {
        return -1;
    }
    // One old file is kept; the previous one is removed before the current log takes its name.
    if (access(log->oldPath, F_OK) == 0 && std::remove(log->oldPath) != 0) {
        return -1;
    }
    if (std::rename(log->path, log->oldPath) != 0) {
        return -1;
    }
    log->stream = OpenForAppend(log->path);
    return log->stream == nullptr ? -5 : 0;
}

// Adds no line end, so the format must bring its own.
int qevaOpelogOut(QevaLogFile* log, const char* format, ...) {
    if (log == nullptr || log->on == 0) {
        return 0;
    }
    int rc = CheckAndStartLine(log);
    if (rc != 0) {
        return rc;
    }
    va_list ap;
    va_start(ap, format);
    int written = std::vfprintf(log->stream, format, ap);
    va_end(ap);
    // Flushing each line also lets the size check, which asks the file system, see it.
    if (written < 0 || std::fflush(log->stream) != 0) {
        return -4;
    }
    return 0;
}

// Begins a line that the caller writes in pieces to the returned stream and ends with
// qevaRlsOpelogOutPost. With logging off the stream variable is left untouched, so the caller
// should preset it to null, which the second half ignores.
int qevaRlsOpelogOutPre(QevaLogFile* log, FILE** stream) {
    if (log == nullptr || log->on == 0) {
        return 0;
    }
    int rc = CheckAndStartLine(log);
    if (rc != 0) {
        return rc;
    }
    if (stream != nullptr) {
        *stream = log->stream;
    }
    return 0;
}

int qevaRlsOpelogOutPost(QevaLogFile* log, FILE* stream) {
    if (log == nullptr || log->on == 0 || stream == nullptr || stream != log->stream) {
        return 0;
    }
    if (std::fputc('\n', stream) == EOF || std::fflush(stream) != 0) {
        return -4;
    }
    return 0;
}

int qevaOpelogClose(QevaLogFile* log) {
    if (log == nullptr) {
        return 0;
    }
    if (log->stream != nullptr) {
        std::fclose(log->stream);
        log->stream = nullptr;
    }
    ReleasePaths(log);
    return 0;
}

void qevaOpelogTime(char* text) {
    std::time_t now = std::time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local) == nullptr) {
        // A zeroed time still formats to full width, as "1900/01/00 00:00:00".
        std::memset(&local, 0, sizeof local);
    }
    // Formatted with room to spare, then cut to the stamp's fixed size.
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::memcpy(text, stamp, QEVA_LOG_TIME_SIZE - 1);
    text[QEVA_LOG_TIME_SIZE - 1] = '\0';
}

uint64_t qevaGetTickCount(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000U + static_cast<uint64_t>(now.tv_nsec) / 1000000U;
    return ms & 0xFFFFFFFFULL;
}

double qevaGetElapsedTime(uint64_t endTicks, uint64_t startTicks) {
    // Allows for one wrap: from 4294967290 to 4 is 4 + 4294967296 - 4294967290 = 10 ms, or 0.01
    // seconds. Spans of 2^32 ms or more come out too short.
    uint64_t difference = endTicks >= startTicks ? endTicks - startTicks : endTicks + kTickWrap - startTicks;
    return static_cast<double>(difference) * 0.001;
}

}  // extern "C"
