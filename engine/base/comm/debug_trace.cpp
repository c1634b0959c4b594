/*
 * Writes levelled trace lines and hexadecimal dumps to a file chosen by the environment.
 * DebugTrace, which PUMCJDBG calls with its five slots, reads the settings on its first call,
 * drops lines above the level, and formats and writes the rest. PUMCJDMP shares the same state and
 * lock but does not read the settings, so it stays silent until a DebugTrace call has done so. The
 * file is opened anew for each line.
 */
#include "debug_trace.h"

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#include "lumcsysc.h"
#include "owner_file.h"
#include "slot_format.h"
#include "utilities.h"

namespace lumc {
namespace {

struct TraceState {
    bool setUp = false;
    bool on = false;
    bool timePrefix = false;
    bool openedOnce = false;
    int32_t level = 0;
    std::string fileName;
};

std::mutex& TraceLock() {
    // A local static is built on first use, so tracing can be called even from constructors of
    // other static objects.
    static std::mutex lock;
    return lock;
}

TraceState& State() {
    static TraceState state;
    return state;
}

std::string UniqueSuffix() {
    char stamp[32];
    const time_t now = time(nullptr);
    tm local{};
    if (localtime_r(&now, &local) == nullptr || strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local) == 0) {
        std::snprintf(stamp, sizeof stamp, "%07ld", static_cast<long>(now));
    }
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, "_%07d_%s.log", static_cast<int>(getpid()), stamp);
    return suffix;
}

// REQUIRES: the trace lock is held.
void SetUp(TraceState& s) {
    // Set before the name is looked up, so a process whose first trace call finds no PUMCJDBG
    // stays untraced even if the variable appears later.
    s.setUp = true;
    const char* file = EnvironmentValue("PUMCJDBG");
    if (file == nullptr) {
        return;
    }
    // Only the first character counts: "3x" gives level 3, and a value that does not start with a
    // digit leaves level 0.
    if (const char* level = EnvironmentValue("PUMCJLVL"); level != nullptr && level[0] >= '0' && level[0] <= '9') {
        s.level = level[0] - '0';
    }
    s.fileName = file;
    if (const char* unique = EnvironmentValue("PUMCJUNQ"); unique != nullptr && std::string_view(unique) == "YES") {
        s.fileName += UniqueSuffix();
    }
    if (const char* option = EnvironmentValue("PUMCJOPT"); option != nullptr && std::string_view(option) == "TIME") {
        s.timePrefix = true;
    }
    // A name that does not fit the trace's name area is refused rather than cut.
    s.on = !s.fileName.empty() && s.fileName.size() < kDebugFileNameSize;
}

// REQUIRES: the trace lock is held and the line's level was checked.
void WriteLine(TraceState& s, std::string_view text) {
    OwnerFile file(s.fileName.c_str(), s.openedOnce ? OpenMode::kAppend : OpenMode::kTruncate);
    if (!file.ok()) {
        return;
    }
    // Reached only after a successful open, so if the first open fails, the next line that opens
    // the file still empties it.
    s.openedOnce = true;
    if (s.timePrefix) {
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, ":%ld:", static_cast<long>(time(nullptr)));
        if (!file.Write(prefix)) {
            // A failed write of the time prefix ends tracing, whereas a failed open above loses
            // just the one line.
            s.on = false;
            return;
        }
    }
    if (EnvironmentValue("PUMCJDBG_THREAD") != nullptr) {
        char thread[32];
        std::snprintf(thread, sizeof thread, "[%d] ", static_cast<int>(gettid()));
        file.Write(thread);
    }
    file.Write(text);
}

bool Wanted(const TraceState& s, int32_t level) { return s.on && level <= s.level; }

// The character column of the dump: printable bytes as themselves, others as '_'.
char DumpChar(uint8_t b) { return (b >= 32 && b <= 125) ? static_cast<char>(b) : '_'; }

}  // namespace

void DebugTrace(int32_t level, const char* format, std::span<const intptr_t> slots) {
    std::lock_guard<std::mutex> guard(TraceLock());
    TraceState& s = State();
    if (!s.setUp) {
        SetUp(s);
    }
    if (!Wanted(s, level)) {
        return;
    }
    WriteLine(s, FormatSlots(format, slots, kDebugLineMax));
}

void ResetDebugTraceForTest() {
    std::lock_guard<std::mutex> guard(TraceLock());
    State() = TraceState{};
}

}  // namespace lumc

extern "C" void PUMCJDBG(int32_t level, const char* format, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4,
                         intptr_t a5) {
    const intptr_t slots[] = {a1, a2, a3, a4, a5};
    lumc::DebugTrace(level, format, slots);
}

extern "C" void PUMCJDMP(int32_t level, const char* title, const void* address, int32_t size) {
    using namespace lumc;
    // Held for the whole dump, so no other thread's line lands between its rows. Rows go straight
    // to WriteLine because DebugTrace would lock this non-recursive mutex again.
    std::lock_guard<std::mutex> guard(TraceLock());
    TraceState& s = State();
    if (!s.setUp || !Wanted(s, level)) {
        return;
    }
    {
        const intptr_t slots[] = {reinterpret_cast<intptr_t>(title == nullptr ? "" : title), size};
        WriteLine(s, FormatSlots("---------------------\n%s\n----( size = %ld )----\n", slots, kDebugLineMax));
    }
    constexpr int32_t kBytesPerLine = 16;
    constexpr int32_t kBytesPerGroup = 4;
    const auto* bytes = static_cast<const uint8_t*>(address);
    // A null address or a size of zero or less leaves just the header.
    for (int32_t offset = 0; bytes != nullptr && offset < size; offset += kBytesPerLine) {
        char cell[16];
        std::snprintf(cell, sizeof cell, "%04d | ", static_cast<int>(offset));
        std::string text = cell;
        std::string chars;
        // Runs over all 16 columns even on a short last row, padding missing bytes so that the
        // character column lines up. With size 20 the row at offset 16 has four bytes and twelve
        // padded places.
        for (int32_t i = 0; i < kBytesPerLine; ++i) {
            if (offset + i < size) {
                std::snprintf(cell, sizeof cell, "%02x", bytes[offset + i]);
                text += cell;
                chars += DumpChar(bytes[offset + i]);
            } else {
                text += "  ";
                chars += ' ';
            }
            if (i % kBytesPerGroup == kBytesPerGroup - 1) {
                text += ' ';
            }
        }
        text.append(" * ").append(chars).append(" * ");
        const intptr_t slots[] = {reinterpret_cast<intptr_t>(bytes + offset), reinterpret_cast<intptr_t>(text.c_str())};
        WriteLine(s, FormatSlots("0x%08lx %s\n", slots, kDebugLineMax));
    }
}
