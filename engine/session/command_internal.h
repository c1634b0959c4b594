// What the connection's commands and the session's command runner share beyond their headers: the
// check of the work-table names that the drop before a command is composed from, and the interval
// at which an asynchronous command is polled (with the seam through which tests shorten it).
#pragma once

#include <chrono>
#include <string_view>

namespace lumd {

// How often ExecuteCommandEx asks whether its asynchronous command has ended, and how late it may
// therefore notice a cancel request.
inline constexpr std::chrono::milliseconds kCommandPollInterval{100};

// The interval in force: kCommandPollInterval unless a test set another.
std::chrono::milliseconds CommandPollInterval();
// Tests only: polls every `interval` from now on; a zero interval restores kCommandPollInterval.
void SetCommandPollIntervalForTest(std::chrono::milliseconds interval);

// Whether `name` may stand as a schema or table name in the composed "DROP TABLE schema.table":
// not empty, no blank, quote, ';', ',', '.', '(', ')' or control byte, no "--" or "/*", and every
// double-byte character of the ANSI code page whole (so Japanese names pass, and no broken lead
// byte can swallow the full stop that follows it).
bool IsDropTableName(std::string_view name);

} // namespace lumd
