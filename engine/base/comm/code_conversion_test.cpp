/*
 * Checks CVTCSZ through its C interface. A table of cases runs through one parameterised test that
 * compares the result, the reported length, the bytes and a guard byte behind the capacity; two
 * further tests convert the full double-byte range there and back and pass null pointers.
 */
#include <gtest/gtest.h>

#include <string>

#include "lumcsysc.h"

namespace {

struct ConversionCase {
    const char* name;
    std::string input;
    int32_t source;
    int32_t target;
    int32_t capacity;
    int32_t rcode;
    std::string output;
};

class CodeConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(CodeConversionTest, Converts) {
    const ConversionCase& c = GetParam();
    // Four extra 0x55 bytes follow the capacity, so a write just past it changes a byte the last
    // check looks at, and the buffer is not empty for capacity 0.
    std::string out(static_cast<size_t>(c.capacity) + 4, '\x55');
    int32_t length = c.capacity;
    int32_t rcode = -1;
    const int32_t result = CVTCSZ(nullptr, &rcode, out.data(), &length, c.target, c.input.data(),
                                  static_cast<int32_t>(c.input.size()), c.source, 0);
    EXPECT_EQ(result, c.rcode);
    EXPECT_EQ(rcode, c.rcode);
    ASSERT_EQ(length, static_cast<int32_t>(c.output.size()));
    EXPECT_EQ(out.substr(0, static_cast<size_t>(length)), c.output);
    EXPECT_EQ(out[static_cast<size_t>(c.capacity)], '\x55') << "nothing written past the capacity";
}

// Columns are name, input bytes, source, target, capacity, expected rcode and expected output. 31
// and 8 select Shift_JIS, 101 and 16 EUC-JP; rcode 2 means the output ran out and 4 that no
// conversion exists for the two codes.
const ConversionCase kCases[] = {
    {"EucHiraganaA", "\xA4\xA2", 101, 31, 16, 0, "\x82\xA0"},
    {"EucHalfWidthKana", "\x8E\xB1", 101, 31, 16, 0, "\xB1"},
    {"EucAsciiUnchanged", "ab C~\x01", 101, 31, 16, 0, "ab C~\x01"},
    {"SjisHiraganaA", "\x82\xA0", 31, 101, 16, 0, "\xA4\xA2"},
    {"SjisHalfWidthKana", "\xB1", 31, 101, 16, 0, "\x8E\xB1"},
    {"SjisFinalLoneLeadCopied", "a\x82", 31, 101, 16, 0, "a\x82"},
    {"SjisLeadWithBadTrailCopied", "\x82\x20", 31, 101, 16, 0, "\x82\x20"},
    {"SjisInvalidBytesCopied", "\x80\xF0\xFF", 31, 101, 16, 0, "\x80\xF0\xFF"},
    // Row 0x30 (odd) and a trail above 0x7F, and the last rows behind 0xE0.
    {"SjisKanjiBothHalves", "\x88\x9F\xEA\xA4", 31, 101, 16, 0, "\xB0\xA1\xF4\xA6"},
    {"EucKanjiBothHalves", "\xB0\xA1\xF4\xA6", 101, 31, 16, 0, "\x88\x9F\xEA\xA4"},
    {"SjisTrailBelow7F", "\x88\x40\x88\x80", 31, 101, 16, 0, "\xAF\xA1\xAF\xE0"},
    {"EucKanaPrefixWithoutKanaCopied", "\x8E\x41", 101, 31, 16, 0, "\x8E\x41"},
    {"EucLeadAtEndCopied", "\xA4", 101, 31, 16, 0, "\xA4"},
    {"AlternateCodes", "\x82\xA0", 8, 16, 16, 0, "\xA4\xA2"},
    {"CapacityOneForDoubleByte", "\x82\xA0", 31, 101, 1, 2, ""},
    {"CapacityOneForKanaWritesPrefix", "\xB1", 31, 101, 1, 2, "\x8E"},
    {"CapacityRunsOutMidText", "ab\x82\xA0", 31, 101, 3, 2, "ab"},
    {"EucCapacityZero", "a", 101, 31, 0, 2, ""},
    {"SameCodeIsNoCopy", "abc", 31, 31, 16, 4, ""},
    {"KnownCodeWithoutConversion", "abc", 31, 5, 16, 4, ""},
    {"InvalidCode", "abc", 0, 101, 16, 4, ""},
    {"InvalidCodeAbove16", "abc", 31, 17, 16, 4, ""},
};

INSTANTIATE_TEST_SUITE_P(Vectors, CodeConversionTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every double-byte character of JIS X 0208 rows 0x21..0x7E survives the round trip.
TEST(CodeConversion, RoundTripsEveryJisCell) {
    std::string euc;
    // 94 rows of 94 cells make 8836 characters, or 17672 bytes.
    for (int row = 0xA1; row <= 0xFE; ++row) {
        for (int cell = 0xA1; cell <= 0xFE; ++cell) {
            euc += static_cast<char>(row);
            euc += static_cast<char>(cell);
        }
    }
    // A double-byte character takes two bytes in both codes, so the same size is enough and the
    // length must come back unchanged.
    std::string sjis(euc.size(), '\0');
    int32_t length = static_cast<int32_t>(sjis.size());
    int32_t rcode = -1;
    ASSERT_EQ(CVTCSZ(nullptr, &rcode, sjis.data(), &length, 31, euc.data(), static_cast<int32_t>(euc.size()), 101, 0),
              0);
    ASSERT_EQ(length, static_cast<int32_t>(euc.size()));
    std::string back(euc.size(), '\0');
    int32_t backLength = static_cast<int32_t>(back.size());
    ASSERT_EQ(CVTCSZ(nullptr, &rcode, back.data(), &backLength, 101, sjis.data(), length, 31, 0), 0);
    EXPECT_EQ(back, euc);
}

TEST(CodeConversion, NullPointersAreRefused) {
    int32_t rcode = -1;
    int32_t length = 4;
    // An output length of 4 needs a buffer, so the first call is refused; the second fails on the
    // missing length. The rcode is still delivered.
    EXPECT_EQ(CVTCSZ(nullptr, &rcode, nullptr, &length, 31, "a", 1, 101, 0), 16);
    EXPECT_EQ(CVTCSZ(nullptr, &rcode, nullptr, nullptr, 31, "a", 1, 101, 0), 16);
}

}  // namespace
