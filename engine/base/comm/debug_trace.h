// The levelled debug trace (PUMCJDBG) and its hexadecimal dump (PUMCJDMP).
//
// Off unless PUMCJDBG names a file; without it no other trace variable is read. The settings are
// read once per process at the first PUMCJDBG call: PUMCJLVL (first character 0..9, default 0),
// PUMCJUNQ exactly "YES" (file name gets "_<pid:7>_<YYYYmmddHHMMSS>.log"), PUMCJOPT exactly
// "TIME" (":<seconds>:" before each line). PUMCJDBG_THREAD is looked up for every line and adds
// "[<thread id>] ". The first line of the process empties the file (created owner-only); later
// lines append; the file is closed after every line. A line is written under a process-wide lock.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "slot_format.h"

namespace lumc {

inline constexpr size_t kDebugLineMax = 1024;     // characters of one formatted line
inline constexpr size_t kDebugFileNameSize = 300;  // the file name with its NUL

// Formats and writes one line (the C++ form of PUMCJDBG).
void DebugTrace(int32_t level, const char* format, std::span<const intptr_t> slots);

// Convenience for the library's own lines: up to five slots.
template <typename... Args>
void DebugLine(int32_t level, const char* format, Args... args) {
    const intptr_t slots[] = {0, ToSlot(args)...};
    DebugTrace(level, format, std::span<const intptr_t>(slots + 1, sizeof...(Args)));
}

// Forgets the settings and the "opened once" state, so a test can set up the trace anew.
void ResetDebugTraceForTest();

}  // namespace lumc
