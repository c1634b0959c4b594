// Texts of display columns shown in headings and foot notes (internal to LUM_O_9000).
#pragma once

#include "lumcstring.h"

namespace lumo {

// A text longer than `maximum` bytes is cut to its first maximum-6 bytes (none when that is not
// positive), one byte more when the cut would split a two-byte character of the ANSI code page, and
// " ..." is appended; a shorter one is returned as it is.
LUMCString CutDisplayText(const LUMCString& text, int maximum);

} // namespace lumo
