// The error logs. Four logs are switched by variables (QD_LOG_WORNING, QD_LOG_QUERY,
// QD_LOG_PERFORMANCE, QD_LOG_DUMP, each on when set; QD_LOG_INVALID switches all off), read once
// per process at the first record; only the dump log has a writer.
//
// The dump log is "LumcD_.log" in QD_LOG_DIRECTORY, emptied by the first record of the process and
// appended to by later ones, created owner-only. Without QD_LOG_DIRECTORY, or when the file cannot
// be opened, the dump log stays off for the rest of the process. Each record is
// [section header when the component changed] ["[ source : line=N ]  "] text, written under a
// process-wide lock and closed after every record.
#pragma once

#include <cstdint>
#include <span>

#include "slot_format.h"

namespace lumc {

inline constexpr int32_t kComponentEngineBase = 7;
inline constexpr size_t kErrorLogRecordMax = 4096;  // characters of one formatted text
inline constexpr size_t kErrorLogPathSize = 512;     // the file path with its NUL

void ErrorLogDump(int32_t component, const char* source, int32_t line, const char* format,
                  std::span<const intptr_t> slots);

// Convenience for the library's own records (component 7), up to five slots.
template <typename... Args>
void DumpLog(const char* source, int32_t line, const char* format, Args... args) {
    const intptr_t slots[] = {0, ToSlot(args)...};
    ErrorLogDump(kComponentEngineBase, source, line, format, std::span<const intptr_t>(slots + 1, sizeof...(Args)));
}

// Forgets the switches and the file state, so a test can set up the logs anew.
void ResetErrorLogForTest();

}  // namespace lumc
