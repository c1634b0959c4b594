#include "lumcutf8.h"

#include <gtest/gtest.h>

#include <cstddef>

TEST(LumcUtf8, LeadByteIsEveryByteButContinuation) {
    struct Case {
        unsigned char byte;
        bool lead;
    } const cases[] = {{0x00, true}, {0x41, true}, {0x7F, true}, {0x80, false}, {0xBF, false},
                       {0xC2, true}, {0xE3, true}, {0xF4, true}, {0xFF, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(lumc_isutf8lead(c.byte), c.lead) << static_cast<int>(c.byte);
    }
}

TEST(LumcUtf8, NextSkipsTheContinuationBytes) {
    struct Case {
        const char* text;
        std::ptrdiff_t step;
    } const cases[] = {
        {"A", 1},
        {"\xE3\x80\x80Z", 3},      // an ideographic space
        {"\xF0\x9F\x98\x80!", 4},  // a four-byte character
        {"\xC3\xA9", 2},
        {"\x80\x80\x41", 2},       // a stray continuation byte is stepped over with the one before it
        {"\xE3\x80", 2},           // cut short: the NUL behind it is a lead byte
        {"\xE3" "A", 1},           // a lead without continuation is one byte
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lumc_CharNextUTF8(c.text) - c.text, c.step) << c.text;
    }
    EXPECT_EQ(lumc_CharNextUTF8(nullptr), nullptr);
}
