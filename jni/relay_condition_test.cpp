/*
 * Checks the two parsers of search condition text with tables of inputs and results: ParseTag for
 * the tag, ParseConditionInt for the value.
 */
#include "relay_condition.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using qv::relay::ParseConditionInt;
using qv::relay::ParseTag;

// The class bits decide: 0x5001 has bits 14 and 12 and passes, while 0x1234 has bit 12 without bit
// 14 or 15 and is refused.
TEST(ParseTag, HexadecimalTagsOfAValidClass) {
    struct Case {
        const char* text;
        int tag; // -1: refused
    } cases[] = {
        {"8223", 0x8223}, {"0x8223", 0x8223}, {"0X8223", 0x8223}, {"6216", 0x6216}, {"0x620c", 0x620c},
        {"8223x", -1},    {"x8223", -1},      {"", -1},           {"0x", -1},       {"12345", -1},
        {" 8223", -1},    {"82 23", -1},      {"1234", -1}, // no valid class
        {"c000", -1},                                       // text bit and number bit together
        {"4000", -1},                                       // number bit without a size
        {"5001", 0x5001},                                   // a 2-byte number
    };
    for (const Case& c : cases) {
        std::optional<uint16_t> tag = ParseTag(c.text);
        if (c.tag < 0) {
            EXPECT_FALSE(tag.has_value()) << c.text;
        } else {
            // Stops here on a refusal, as reading an empty optional is undefined.
            ASSERT_TRUE(tag.has_value()) << c.text;
            EXPECT_EQ(*tag, c.tag) << c.text;
        }
    }
}

// Where long has 64 bits, 2147483648 parses exactly and is then clamped; the row of nines
// overflows strtol itself, whose LONG_MAX is clamped the same way.
TEST(ParseConditionInt, LikeStrtolClampedToInt32) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"3", 3},
        {" \t 3", 3},
        {"-2", -2},
        {"+7", 7},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"-2147483649", INT32_MIN},
        {"99999999999999999999999", INT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseConditionInt(c.text), c.value) << c.text;
}

} // namespace
