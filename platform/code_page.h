// The ANSI code page stand-in (GetACP, IsDBCSLeadByte) and the character walk of the tool set.
// The code page comes from the registry stand-in value
//   [HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Nls\CodePage]  "ACP"=sz:932
// (decimal, as Windows keeps it); without it 932. Texts are bytes in that code page. Only code page
// 932 (Microsoft's Shift_JIS) has double-byte characters here: lead bytes 0x81-0x9F and 0xE0-0xFC,
// trail bytes 0x40-0x7E and 0x80-0xFC. Every other code page is walked byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::platform {

inline constexpr uint32_t kCodePageShiftJis = 932;
inline constexpr uint32_t kCodePageUtf8 = 65001;
inline constexpr uint32_t kCodePageEucJp = 20932;
inline constexpr uint32_t kDefaultAnsiCodePage = kCodePageShiftJis;
inline constexpr const char* kCodePageKey = "SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage";
inline constexpr const char* kCodePageValue = "ACP";

uint32_t GetACP();
bool IsDBCSLeadByteEx(uint32_t code_page, unsigned char byte);
inline bool IsDBCSLeadByte(unsigned char byte) {
    return IsDBCSLeadByteEx(GetACP(), byte);
}

// Length of the character at `p` in the code page, looking only at p[0..limit-1]: 0 at a NUL,
// 1 or 2, or -1 for an invalid sequence (a lead byte before the end or NUL, or a bad trail byte).
// For UTF-8 (65001) 1 to 4 for a well-formed sequence (no overlong form, surrogate or value above
// U+10FFFF), else -1.
int CharLength(uint32_t code_page, const char* p, size_t limit);

// The character a code page writes for one it cannot hold: "?" (0x3F) in Shift_JIS and the
// single-byte pages, U+FFFD (EF BF BD) in UTF-8.
std::string_view ReplacementCharacter(uint32_t code_page);

// `text` made of whole characters of the code page, for a line of a text file: every byte that is
// not part of one (a lead byte whose next byte is no trail byte, a stray byte of a sequence; see
// CharLength) becomes the replacement character, so that a reader stepping by characters never takes
// the byte after it, and with `blank_breaks` every tab, CR and LF becomes a blank, so that a value
// never starts a field or a line of its own. A NUL stays a byte of its own.
std::string WholeCharacters(uint32_t code_page, std::string_view text, bool blank_breaks);

// The longest beginning of `text` of at most `max_bytes` bytes that does not split a character
// (an invalid byte counts as one character).
size_t CharBoundaryPrefix(uint32_t code_page, std::string_view text, size_t max_bytes);

// Bytes of the character at `p` as the ANSI next-character step counts them, looking only at
// p[0..limit-1]: 0 at a NUL or the limit; 2 for a lead byte of the code page followed by any byte
// but a NUL (the pair is one character even when the second byte is no valid trail byte, unlike
// CharLength); 1 otherwise.
size_t NextCharA(uint32_t code_page, const char* p, size_t limit);

// Index of the first byte of `text` that is in `set`, stepping over each double-byte character (a
// lead byte of the code page and the byte after it) whole, so a trail byte is never taken for one of
// `set`; npos when there is none.
size_t FindFirstOfOutsideDoubleByte(uint32_t code_page, std::string_view text, std::string_view set);

// The glibc iconv name of a code page ("CP932", "EUC-JP-MS", "UTF-8", else "CP<n>").
std::string IconvNameOfCodePage(uint32_t code_page);

// `text` converted between two iconv encodings; nullopt when a character cannot be converted.
std::optional<std::string> ConvertText(std::string_view text, const char* from, const char* to);

// `text` of the code page converted to the iconv encoding `to`, every character that does not convert
// (and every byte that is no whole character, see CharLength) written as `replacement`, which is in
// `to`'s bytes; the rest of the text still converts. Never fails: an unknown encoding makes every
// character the replacement.
std::string ConvertTextReplacing(std::string_view text, uint32_t code_page, const char* to,
                                 std::string_view replacement);

} // namespace qv::platform
