/*
 * Checks FormatSlots against a table of formats, slots and expected texts, each row run as its own
 * parameterized test with a limit of 1024 characters. A separate test covers what happens when the
 * output exceeds the limit.
 */
#include "slot_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

struct FormatCase {
    const char* format;
    std::vector<intptr_t> slots;
    const char* expected;
};

const char* const kText = "text";

class SlotFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(SlotFormatTest, Formats) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(lumc::FormatSlots(c.format, c.slots, 1024), c.expected) << c.format;
}

// Values are chosen to show the narrowing: 70000 under %hd is 70000 - 65536 = 4464, and 200 under
// %hhd is 200 - 256 = -56. Pointers in the slots refer to kText, which outlives the table's use.
const FormatCase kFormatCases[] = {
    {"plain\n", {}, "plain\n"},
    {"%d|%i|%u", {-5, 7, 4294967295u}, "-5|7|4294967295"},
    {"%u", {-1}, "4294967295"},  // a 32-bit value without a length
    {"%ld|%lu", {-5, static_cast<intptr_t>(uint32_t{4000000000u})}, "-5|4000000000"},
    {"%s=%ld.", {reinterpret_cast<intptr_t>(kText), 42}, "text=42."},
    {"%x %X %#x %08lx", {255, 255, 255, 0xabc}, "ff FF 0xff 00000abc"},
    {"%lx", {static_cast<intptr_t>(0x123456789abcLL)}, "123456789abc"},
    {"%hd|%hu|%hhd", {70000, -1, 200}, "4464|65535|-56"},
    {"[%5d][%-5d][%05d][%+d][% d]", {42, 42, -42, 3, 3}, "[   42][42   ][-0042][+3][ 3]"},
    {"[%.3d][%.0d]", {7, 0}, "[007][]"},
    {"[%8s][%-6s][%.2s]", {reinterpret_cast<intptr_t>(kText), reinterpret_cast<intptr_t>(kText),
                           reinterpret_cast<intptr_t>(kText)}, "[    text][text  ][te]"},
    {"%c%c", {'o', 'k'}, "ok"},
    {"%s", {0}, "(null)"},
    {"%o %#o", {8, 8}, "10 010"},
    {"%*d|%.*s", {4, 9, 2, reinterpret_cast<intptr_t>(kText)}, "   9|te"},
    {"100%% %f %q", {1}, "100% %f %q"},  // no floating point; unknown conversions copied as written
    {"%d %d %d", {1}, "1 0 0"},            // missing slots read as 0
    {"%d", {INT_MIN}, "-2147483648"},
    {"tail %", {}, "tail %"},
};

// Tests are named by row index, as gtest names cannot hold the formats' punctuation. A row
// inserted in the middle renames those after it.
INSTANTIATE_TEST_SUITE_P(Conversions, SlotFormatTest, ::testing::ValuesIn(kFormatCases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// The first check cuts inside a value (2002 characters down to 1024), the second inside the
// padding, before the digit is reached.
TEST(SlotFormat, OutputIsBounded) {
    const std::string wide = std::string(2000, 'w');
    const intptr_t slots[] = {reinterpret_cast<intptr_t>(wide.c_str())};
    EXPECT_EQ(lumc::FormatSlots("a%sb", slots, 1024).size(), 1024u);
    EXPECT_EQ(lumc::FormatSlots("%2000d", slots, 10), std::string(10, ' '));
}

}  // namespace
