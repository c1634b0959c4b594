#include "session/apitrace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "lumcsysc.h"

namespace {

constexpr size_t kTextSize = 256; // a text is cut to kTextSize - 1 characters
// Two pointers in hexadecimal, two TABs, the text and its NUL.
constexpr size_t kLineSize = 2 * 2 * sizeof(uintptr_t) + 2 + kTextSize;
// The file record: seven numbers around the line.
constexpr size_t kFileRecordSize = kLineSize + 7 * 21 + 8;
constexpr char kFileHeader[] = "INDEX\tTHREAD\tTIME\tTYPE\tFUNCTION\tSESSION\tOBJECT\tMESSAGE\tINDEX\n";
constexpr mode_t kFileMode = 0600; // the file holds user names, server names and command texts

enum Switch : int { kUnread, kOff, kOn };

struct TypeName {
    std::string_view name;
    unsigned type;
};
constexpr TypeName kMemoryLevels[] = {
    {"ERROR", KEST_TRACE_ERROR},
    {"START_FUNCTION", KEST_TRACE_START_FUNCTION},
    {"END_FUNCTION", KEST_TRACE_END_FUNCTION},
    {"TRACE", KEST_TRACE_TRACE},
    {"START_FUNCTION2", KEST_TRACE_START_FUNCTION2},
    {"END_FUNCTION2", KEST_TRACE_END_FUNCTION2},
};
constexpr TypeName kFileLevels[] = {
    {"INTERNAL_ERROR", KEST_TRACE_INTERNAL_ERROR},
    {"ERROR", KEST_TRACE_ERROR},
    {"START_FUNCTION", KEST_TRACE_START_FUNCTION},
    {"START_FUNCTION2", KEST_TRACE_START_FUNCTION2},
    {"END_FUNCTION", KEST_TRACE_END_FUNCTION},
    {"END_FUNCTION2", KEST_TRACE_END_FUNCTION2},
    {"TRACE", KEST_TRACE_TRACE},
};
constexpr unsigned kDefaultMemoryLevel = KEST_TRACE_TRACE;
constexpr unsigned kDefaultFileLevel = UINT_MAX; // every type

// The trace state of the process. The switches are read without the lock; the levels and the file
// name are written before their switch is published and never change afterwards (but for tests,
// which make the trace read its settings again while no other thread traces).
struct TraceState {
    std::mutex lock; // the settings and each file record (index and append)
    std::atomic<int> memory{kUnread};
    unsigned memoryLevel = kDefaultMemoryLevel;
    std::atomic<int> file{kUnread};
    unsigned fileLevel = kDefaultFileLevel;
    std::string fileName;
    uint32_t index = 0;
};

TraceState& State() {
    static TraceState* state = new TraceState(); // never destroyed: static destructors may still trace
    return *state;
}

unsigned LevelOf(const char* value, std::span<const TypeName> names, unsigned fallback) {
    if (value != nullptr) {
        for (const TypeName& name : names) {
            if (name.name == value) {
                return name.type;
            }
        }
    }
    return fallback;
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Creates (or empties) the trace file with its header line, owner-only.
bool CreateTraceFile(const std::string& name) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
    if (fd < 0) {
        return false;
    }
    (void)::fchmod(fd, kFileMode); // an existing file keeps no wider mode
    const bool written = WriteAll(fd, kFileHeader, sizeof kFileHeader - 1);
    return ::close(fd) == 0 && written;
}

// Reads the settings on the first record of the process; the switches are tested again under the
// lock, so one thread reads them and the others wait for it.
void ReadSettings(TraceState& state) {
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.memory.load(std::memory_order_relaxed) == kUnread) {
        const char* memdump = std::getenv("QD_KESTAPITRACE_MEMDUMP");
        const bool on = memdump == nullptr || std::strcmp(memdump, "NO") != 0;
        if (on) {
            state.memoryLevel = LevelOf(std::getenv("QD_KESTAPITRACE_MEMTYPE"), kMemoryLevels, kDefaultMemoryLevel);
        }
        state.memory.store(on ? kOn : kOff, std::memory_order_release);
    }
    if (state.file.load(std::memory_order_relaxed) == kUnread) {
        const char* dump = std::getenv("QD_KESTAPITRACE_DUMP");
        const char* name = std::getenv("QD_KESTAPITRACE_FILE");
        bool on = false;
        if (dump != nullptr && std::strcmp(dump, "YES") == 0 && name != nullptr && name[0] != '\0' &&
            CreateTraceFile(name)) {
            state.fileName = name;
            state.fileLevel = LevelOf(std::getenv("QD_KESTAPITRACE_TYPE"), kFileLevels, kDefaultFileLevel);
            on = true;
        }
        state.file.store(on ? kOn : kOff, std::memory_order_release);
    }
}

// "<session>\t<object>\t<text>" with every '%' made '?'.
void BuildLine(const void* session, const void* object, const char* format, va_list args, char (&line)[kLineSize]) {
    char text[kTextSize] = {};
    if (format != nullptr) {
        std::vsnprintf(text, sizeof text, format, args);
    }
    std::snprintf(line, sizeof line, KEST_TRACE_PTR "\t" KEST_TRACE_PTR "\t%s", KestTracePointer(session),
                  KestTracePointer(object), text);
    std::replace(line, line + std::strlen(line), '%', '?');
}

void WriteFileRecord(TraceState& state, unsigned kind, unsigned functionId, const char* line) {
    const long thread = static_cast<long>(::gettid());
    const long seconds = static_cast<long>(std::time(nullptr));
    std::lock_guard<std::mutex> guard(state.lock);
    ++state.index; // unsigned: after 4294967295 comes 0
    const int fd = ::open(state.fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kFileMode);
    if (fd < 0) {
        return; // the record is lost; tracing never fails its caller
    }
    char record[kFileRecordSize];
    const int length = std::snprintf(record, sizeof record, "%ld\t%ld\t%ld\t%ld\t%ld\t%s\t%ld\n",
                                     static_cast<long>(state.index), thread, seconds, static_cast<long>(kind),
                                     static_cast<long>(functionId), line, static_cast<long>(state.index));
    if (length > 0) {
        (void)WriteAll(fd, record, std::min(static_cast<size_t>(length), sizeof record - 1));
    }
    (void)::close(fd);
}

} // namespace

void KestApiTrace(const void* session, const void* object, unsigned type, unsigned functionId, const char* /*label*/,
                  const char* format, ...) {
    TraceState& state = State();
    if (state.memory.load(std::memory_order_acquire) == kUnread ||
        state.file.load(std::memory_order_acquire) == kUnread) {
        ReadSettings(state);
    }
    const bool toMemory = state.memory.load(std::memory_order_acquire) == kOn && type <= state.memoryLevel;
    const bool toFile = state.file.load(std::memory_order_acquire) == kOn && type <= state.fileLevel;
    if (!toMemory && !toFile) {
        return;
    }
    char line[kLineSize];
    va_list args;
    va_start(args, format);
    BuildLine(session, object, format, args, line);
    va_end(args);
    const unsigned kind = KestTraceKind(type);
    if (toMemory) {
        LUMCL_PutMemTrace(kind, functionId, "%s", line);
    }
    if (toFile) {
        WriteFileRecord(state, kind, functionId, line);
    }
}

void KestApiTraceRereadSettingsForTesting() {
    TraceState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.memory.store(kUnread, std::memory_order_release);
    state.memoryLevel = kDefaultMemoryLevel;
    state.file.store(kUnread, std::memory_order_release);
    state.fileLevel = kDefaultFileLevel;
    state.fileName.clear();
    state.index = 0;
}
