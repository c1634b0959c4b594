// Text conversions of the relay between Java strings (UTF-16) and the console machine's ANSI code
// page (the platform layer's setting, converted through iconv).
//
// To the server: the user name, the directory of a directory list and the search folder are sent
// in the code page; a string with a character the code page lacks (or a lone surrogate) is refused.
// The result is sized from the conversion itself, whatever the code page's bytes per character.
//
// From the server: definition texts and directory names are arbitrary bytes (a Linux file name need
// not be valid in any code page). They are decoded leniently: every byte that does not begin a
// valid character becomes U+FFFD, and the Java string is made from UTF-16, never from the bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::relay {

std::optional<std::string> Utf16ToAnsi(std::u16string_view text);
std::u16string AnsiToUtf16(std::string_view bytes);

} // namespace qv::relay
