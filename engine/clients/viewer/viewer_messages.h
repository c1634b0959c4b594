// The bridge's message boxes: caption and texts of the string table (English, and Japanese in
// Shift_JIS under the language 0411) and the message routine that shows them.
#pragma once

#include <cstdint>
#include <string>

namespace lumxintr {

// Message codes of the routine.
inline constexpr int kMsgNotInstalled = 1;   // text 53, stop
inline constexpr int kMsgRegistryBroken = 2; // text 55, stop (not used)
inline constexpr int kMsgCannotLoad = 3;     // text 56, stop
inline constexpr int kMsgNoEntry = 4;        // text 57, stop
inline constexpr int kMsgNoMemory = 5;       // text 54, stop
inline constexpr int kMsgNoTableHeads = 6;   // text 59 with the version, exclamation
// Any other code: text 58, stop.

// The text of string-table id 52 to 59 in the thread's language; empty for any other id.
std::string StringText(int id);

// "V%d.%dL%d" of a viewer version (major * 10 + minor) and level.
std::string VersionText(int version, int level);

// Shows the box of `code` (version and level fill text 59 of code 6).
void ShowMessage(int code, int version, int level);

} // namespace lumxintr
