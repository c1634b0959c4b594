/*
 * Checks both length functions by table: the plain rule from single lead bytes, and the variant
 * with a limit from short byte strings cut at different sizes.
 */
#include "qevasrc/qevaCharLength.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(QevaCharLength, CharLengthByLeadByte) {
    struct Case {
        int code;
        unsigned char byte;
        int length;
    };
    // The bytes stand on both sides of the class edges, such as 0xAB and 0xAC in UTF-8. Codes 3
    // and 9 take the one-byte default.
    const Case cases[] = {
        {0, 0x41, 1}, {0, 0xAB, 1}, {0, 0xAC, 2}, {0, 0xC2, 2}, {0, 0xDF, 2}, {0, 0xE0, 3}, {0, 0xEF, 3},
        {0, 0xF0, 4}, {0, 0xF7, 4}, {0, 0xF8, 1}, {1, 0x7F, 1}, {1, 0x80, 2}, {1, 0x9F, 2}, {1, 0xA0, 1},
        {1, 0xDF, 1}, {1, 0xE0, 2}, {1, 0xFF, 2}, {2, 0x8E, 2}, {2, 0x8F, 3}, {2, 0xA0, 1}, {2, 0xA1, 2},
        {2, 0xFE, 2}, {2, 0xFF, 1}, {3, 0xA1, 1}, {9, 0xE3, 1},
    };
    for (const Case& c : cases) {
        char byte = static_cast<char>(c.byte);
        EXPECT_EQ(ttlGetCharLength(c.code, &byte), c.length) << c.code << " " << int(c.byte);
    }
}

// With a limit: a character whole before it, and in UTF-8 with its trail bytes; 0 otherwise.
TEST(QevaCharLength, CharLengthWithinALimit) {
    struct Case {
        int code;
        const char* bytes;
        int size; // the limit, from the first byte
        int length;
    };
    // The same bytes appear whole and cut short: E3 82 BD gives 3 at size 3 and 0 at size 2. 81 5C
    // passes in Shift-JIS because trail bytes are tested only in UTF-8.
    const Case cases[] = {
        {0, "A", 1, 1},
        {0, "\xC3\xA9", 2, 2},
        {0, "\xC3\xA9", 1, 0},
        {0, "\xC3|", 2, 0},
        {0, "\xE3\x82\xBD", 3, 3},
        {0, "\xE3\x82\xBD", 2, 0},
        {0, "\xE3\x82)", 3, 0},
        {0, "\xF0\x9F\x98\x80", 4, 4},
        {0, "\xF0\x9F\x98\x80", 3, 0},
        {0, "\xAC\x80", 2, 2},
        {0, "\x80", 1, 0},
        {0, "\xF8", 1, 0},
        {0, "\xFF", 1, 0},
        {0, "A", 0, 0},
        {1, "\x81\x5C", 2, 2},
        {1, "\x81\x5C", 1, 0},
        {2, "\x8F\xA1\xA1", 3, 3},
        {2, "\x8F\xA1\xA1", 2, 0},
        {9, "\xE3", 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ttlGetCharLengthWithin(c.code, c.bytes, c.bytes + c.size), c.length)
            << c.code << " " << ::testing::PrintToString(std::string(c.bytes)) << " " << c.size;
    }
    // A null pointer gives 0 before any byte is read.
    EXPECT_EQ(ttlGetCharLengthWithin(0, nullptr, nullptr), 0);
}

} // namespace
