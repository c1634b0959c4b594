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

} // namespace
