// Console text: the tool set makes its messages in the ANSI code page (Shift_JIS on a Japanese
// machine); a terminal reads the codeset of the process locale, which on Linux is UTF-8. Where a
// message goes to standard output or standard error and the locale's codeset (as
// setlocale(LC_CTYPE, "") would give it, read here without changing the process locale) is another
// than the ANSI code page's, the text is converted with iconv at that boundary. Under the C locale,
// or with the same codeset, the bytes pass as they are; other streams (report, log, trace and result
// files) always keep their bytes. A byte that has no form in the locale's codeset becomes "?", so the
// rest of the message still reaches the terminal.
#pragma once

#include <stdio.h>

#include <string>
#include <string_view>

namespace qvezr {

// `text` as the process writes it to `stream`.
std::string ConsoleText(FILE* stream, std::string_view text);

} // namespace qvezr
