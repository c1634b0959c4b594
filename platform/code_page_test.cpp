#include "code_page.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using qv::platform::FindFirstOfOutsideDoubleByte;
using qv::platform::kCodePageShiftJis;
using qv::platform::kCodePageUtf8;
constexpr size_t kNone = std::string_view::npos;

// A trail byte equal to one of the set (0x5C "\" after 0x95 in 表, "," can follow a lead byte in a
// broken text) is part of its character in Shift_JIS and an ordinary byte elsewhere.
TEST(CodePageWalk, FirstOfASetOutsideDoubleByteCharacters) {
    struct Case {
        uint32_t codePage;
        std::string_view text;
        std::string_view set;
        size_t found;
    };
    const Case cases[] = {
        {kCodePageShiftJis, "", ",", kNone},          {kCodePageShiftJis, "ab,c", ",", 2},
        {kCodePageShiftJis, "ab", ",.", kNone},       {kCodePageShiftJis, "S.T", ",.", 1},
        {kCodePageShiftJis, "\x95\\dir\\x", "\\", 5}, {kCodePageUtf8, "\x95\\dir\\x", "\\", 1},
        {kCodePageShiftJis, "\x81,", ",", kNone},     {kCodePageShiftJis, "a\x81", ",", kNone},
        {kCodePageShiftJis, "\x82\xA0:x", ":", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindFirstOfOutsideDoubleByte(c.codePage, c.text, c.set), c.found)
            << c.codePage << " [" << c.text << "] in [" << c.set << "]";
}

// Whole characters for a line of a text file: a lead byte keeps its next byte only when that is a
// trail byte, a UTF-8 sequence only when it is well-formed; the rest becomes the replacement, and with
// blank_breaks a tab, CR or LF a blank. Converting replaces what does not convert, keeping the rest.
TEST(CodePageWalk, WholeCharactersAndReplacingConversion) {
    struct Case {
        uint32_t codePage;
        std::string_view text;
        bool blankBreaks;
        std::string_view whole;
    };
    const Case cases[] = {
        {kCodePageShiftJis, "\x83\x4A\x81<", false, "\x83\x4A?<"},
        {kCodePageShiftJis, "a\x81", false, "a?"},
        {kCodePageShiftJis, "\x81\t\r\n", true, "?   "},
        {kCodePageShiftJis, "\x81\t", false, "?\t"},
        {kCodePageShiftJis, std::string_view("n\0m", 3), false, std::string_view("n\0m", 3)},
        {kCodePageUtf8, "\xE3\x82\xAB\xE3\x82", false, "\xE3\x82\xAB\xEF\xBF\xBD\xEF\xBF\xBD"},
        {kCodePageUtf8, "\xC0\xAF\xF4\x90\x80\x80", false,
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {kCodePageUtf8, "\xF0\x9F\x98\x80\n", true, "\xF0\x9F\x98\x80 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qv::platform::WholeCharacters(c.codePage, c.text, c.blankBreaks), c.whole) << c.text;
    EXPECT_EQ(qv::platform::ConvertTextReplacing("\x83\x4A\x81<\x87\x40", kCodePageShiftJis, "UTF-8", "#"),
              "\xE3\x82\xAB#<\xE2\x91\xA0");
    EXPECT_EQ(qv::platform::ConvertTextReplacing("ok", kCodePageShiftJis, "NO-SUCH-CODE", "#"), "##");
}

} // namespace
