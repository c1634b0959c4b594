// The values of a result record, on records placed straight into the reader's buffers: numbers edited
// by picture (with and without thousands separators) and converted, texts trimmed of the blanks of
// their character set, nulls, the digits, comparisons and the refusal of a column the table lacks.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "session_test_support.h"
#include "tblserver_test_access.h"

namespace lumd::testing {
namespace {

using Col = CQDETBLServerTestAccess::Column;

// Little-endian two's complement bytes, as the record stores integers: Le(-5, 2) is FB FF. The
// shift works on an unsigned copy so that negative values are well defined.
std::string Le(int64_t v, size_t bytes) {
    std::string s(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i)
        s[i] = static_cast<char>((static_cast<uint64_t>(v) >> (8 * i)) & 0xFF);
    return s;
}
// Copies the machine's own representation, which is also how the reader copies floating values out
// of the record.
std::string F8(double v) {
    return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}
std::string F4(float v) {
    return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}
// Packed digits (two a byte, sign nibble C or D last) and zoned digits (the last zone 4 or 5).
const std::string kPackedMinus1234567_89("\x12\x34\x56\x78\x9D", 5); // p 9 s 2
// The explicit size is needed because the literal starts with a NUL, which would otherwise end the
// string at once. The nibbles read 0001234 and then the sign C, plus.
const std::string kPacked1234("\x00\x01\x23\x4C", 4);                 // p 7 s 0
const std::string kPacked123("\x00\x00\x12\x3C", 4);
// The digits are the low nibbles, 0125; the zone 5 of the last byte makes the number negative, and
// scale 1 gives -12.5.
const std::string kZonedMinus12_5("\x30\x31\x32\x55", 4); // p 4 s 1

class TblValuesTest : public SessionTest {
protected:
    CQDETBLServer reader_;
    // Makes the outcomes distinguishable: a null value yields "<null>", while a refused column
    // returns length 0 and so yields an empty string. The length bounds the copy because character
    // columns are not terminated.
    std::string Text(int column, int separators, int mode = 32) {
        const char* text = "unchanged";
        const int length = reader_.GetDataAsChar(column, separators, &text, mode);
        return text == nullptr ? "<null>" : std::string(text, static_cast<size_t>(length));
    }
};

TEST_F(TblValuesTest, NumbersAreEditedByTheirPictures) {
    // Each column is type, length, precision, scale and value bytes. The cases cover the extremes
    // of the integer pictures, a three-digit number that must get no comma, a packed value with no
    // integral digits, and exponents that separators must leave alone.
    struct {
        Col column;
        int separators;
        const char* text;
    } cases[] = {
        {{21, 2, 0, 0, Le(-5, 2)}, 0, "-5"},
        {{21, 2, 0, 0, Le(32767, 2)}, 1, "32,767"},
        {{22, 4, 0, 0, Le(1234, 4)}, 1, "1,234"},
        {{22, 4, 0, 0, Le(123, 4)}, 1, "123"},
        {{22, 4, 0, 0, Le(-2147483647 - 1, 4)}, 1, "-2,147,483,648"},
        {{40, 5, 9, 2, kPackedMinus1234567_89}, 1, "-1,234,567.89"},
        {{40, 5, 9, 2, kPackedMinus1234567_89}, 0, "-1234567.89"},
        {{40, 4, 7, 0, kPacked1234}, 1, "1,234"},
        {{40, 4, 7, 0, kPacked123}, 1, "123"},
        {{31, 4, 4, 1, kZonedMinus12_5}, 1, "-12.5"},
        {{40, 2, 2, 2, std::string("\x00\x5C", 2)}, 0, "0.05"},
        {{52, 8, 0, 0, F8(2.5)}, 1, "2.50000000000000E+000"},
        {{51, 4, 0, 0, F4(-1250.0f)}, 1, "-1.25000E+03"},
    };
    for (const auto& c : cases) {
        // Place builds a new table each time, so no case sees the column or null flag of the one
        // before.
        CQDETBLServerTestAccess::Place(reader_, {c.column});
        EXPECT_EQ(Text(0, c.separators), c.text) << c.column.type << " " << c.separators;
    }
    CQDETBLServerTestAccess::Place(reader_, {cases[5].column});
    const char* text = nullptr;
    // The returned length counts sign, commas and point: "-1,234,567.89" is 13 characters, without
    // the leading blanks of the edited field.
    EXPECT_EQ(reader_.GetDataAsChar(0, 1, &text, 32), 13);
}

TEST_F(TblValuesTest, TextsAreServedInPlaceWithoutTheirTrailingBlanks) {
    auto session = NewSession();
    // UTF-8 stepping needs both character set 505 and query type 2. The same five bytes therefore
    // give 2 when both hold, and 5 when either one differs. Mode 32 trims and mode 16 keeps
    // blanks.
    struct {
        Col column;
        int32_t rawCharSet;
        int queryType;
        int mode;
        int length;
    } cases[] = {
        {{81, 4, 0, 0, "AB  "}, 0, 0, 32, 2},
        {{81, 4, 0, 0, "AB  "}, 0, 0, 16, 4},
        {{91, 4, 0, 0, "AB\x81\x40"}, 0, 0, 32, 2},
        {{91, 4, 0, 0, "\x81\x40\x41 "}, 0, 0, 32, 3},        // a leading full-width blank stays
        {{81, 4, 0, 0, "\x83\x40  "}, 0, 0, 32, 2},           // 0x40 as a trail byte is no blank
        {{81, 5, 0, 0, "AB\xE3\x80\x80"}, 505, 2, 32, 2},     // UTF-8: U+3000 is a blank
        {{81, 5, 0, 0, "AB\xE3\x80\x80"}, 505, 0, 32, 5},     // other query types step Shift_JIS
        {{81, 5, 0, 0, "AB\xE3\x80\x80"}, 501, 2, 32, 5},
        {{81, 6, 0, 0, std::string("AB\0CD ", 6)}, 0, 0, 32, 2}, // a NUL ends the text
        {{81, 3, 0, 0, "   "}, 0, 0, 32, 0},
        {{82, 6, 0, 0, Le(0, 2) + "AB"}, 0, 0, 32, 0},
        {{82, 6, 0, 0, Le(3, 2) + "AB C"}, 0, 0, 16, 3},
        {{92, 6, 0, 0, Le(100, 2) + "ABCD"}, 0, 0, 16, 4},    // a count beyond the column is cut
        {{92, 6, 0, 0, Le(-3, 2) + "ABCD"}, 0, 0, 16, 0},
        {{81, 3, 0, 0, "AB\x82"}, 0, 0, 16, 3},               // a lead byte cut by the column's end
        {{81, 3, 0, 0, "AB\xE3"}, 505, 2, 16, 3},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(session->SetRawDataCharSet(c.rawCharSet));
        reader_.SetSession(session.get());
        ASSERT_TRUE(reader_.SetQueryType(c.queryType));
        CQDETBLServerTestAccess::Place(reader_, {c.column});
        const char* text = nullptr;
        EXPECT_EQ(reader_.GetDataAsChar(0, 0, &text, c.mode), c.length) << c.column.value << " " << c.mode;
        // The varying types start with a two-byte count, which the served text must skip.
        const int skip = c.column.type == 82 || c.column.type == 92 ? 2 : 0;
        // Comparing addresses, not contents, proves that no copy was made. The only column's slot
        // directly follows the record's header.
        EXPECT_EQ(text, reinterpret_cast<const char*>(CQDETBLServerTestAccess::table(reader_)->record) +
                            YSSRV_DATAAREA_HEAD_SIZE + skip)
            << "in place";
    }
    // The session is local to this test while the reader belongs to the fixture and outlives it,
    // so the pointer is withdrawn before the session is destroyed.
    reader_.SetSession(nullptr);
}

TEST_F(TblValuesTest, LongsAndDoublesAndTheColumnDescription) {
    // The values are packed one after another, so the two-byte first column puts those after it on
    // offsets that need not suit their types.
    CQDETBLServerTestAccess::Place(reader_, {
                                                {21, 2, 5, 0, Le(-5, 2)},
                                                {22, 4, 10, 0, Le(70000, 4)},
                                                {52, 8, 0, 0, F8(2.9)},
                                                {52, 8, 0, 0, F8(-2.9)},
                                                {51, 4, 0, 0, F4(-7.75f)},
                                                {40, 5, 9, 2, kPackedMinus1234567_89},
                                                {31, 4, 4, 1, kZonedMinus12_5},
                                                {81, 2, 0, 0, "AB"},
                                                {52, 8, 0, 0, F8(1e300)},
                                            });
    // The value 99 marks an output that must stay untouched. Column 7 is text and refuses both
    // conversions; column 8 is too large for a long but is a valid double.
    struct {
        int column;
        int longOk;
        long asLong;
        int doubleOk;
        double asDouble;
    } cases[] = {
        {0, 1, -5, 1, -5},
        {1, 1, 70000, 1, 70000},
        {2, 1, 2, 1, 2.9},
        {3, 1, -2, 1, -2.9},
        {4, 1, -7, 1, -7.75},
        {5, 1, -1234568, 1, -123456789.0 / 10 / 10}, // the converter: digit sum, one division per scale position
        {6, 1, -13, 1, -12.5},
        {7, 0, 99, 0, 99},
        {8, 0, 99, 1, 1e300},
    };
    for (const auto& c : cases) {
        // Both outputs are reset for each column, otherwise a refused conversion could pass on a
        // value left by the previous one.
        long l = 99;
        double d = 99;
        EXPECT_EQ(reader_.GetDataAsLong(c.column, &l), c.longOk) << c.column;
        EXPECT_EQ(l, c.asLong) << c.column;
        EXPECT_EQ(reader_.GetDataAsDouble(c.column, &d), c.doubleOk) << c.column;
        EXPECT_EQ(d, c.asDouble) << c.column; // exact
    }
    EXPECT_EQ(reader_.GetDataType(5), 40);
    EXPECT_EQ(reader_.GetTotalDegit(5), 9);
    EXPECT_EQ(reader_.GetDecimalDegit(5), 2);
    EXPECT_EQ(reader_.GetDataLength(5), 5);
}

TEST_F(TblValuesTest, NullsAndColumnsTheTableLacks) {
    // The last initializer is the null indicator: column 0 is null although its bytes hold 7, and
    // column 1 takes the default of 0.
    CQDETBLServerTestAccess::Place(reader_, {{22, 4, 10, 0, Le(7, 4), -1}, {22, 4, 10, 0, Le(8, 4)}});
    EXPECT_EQ(Text(0, 1), "<null>");
    long l = 99;
    double d = 99;
    EXPECT_EQ(reader_.GetDataAsLong(0, &l), 0);
    EXPECT_EQ(reader_.GetDataAsDouble(0, &d), 0);
    EXPECT_EQ(l, 99);
    EXPECT_EQ(reader_.IsNull(0), -1);
    EXPECT_EQ(reader_.IsNull(1), 0);
    // A nonzero argument is stored as -1, whatever its size, so IsNull gives -1 and not 5.
    reader_.SetNull(1, 5);
    EXPECT_EQ(reader_.IsNull(1), -1);
    reader_.SetNull(1, 0);
    EXPECT_EQ(reader_.IsNull(1), 0);
    // With two columns, 2 is the first index past the end; -1 and 1000 try below the range and far
    // beyond it.
    for (int column : {-1, 2, 1000}) {
        EXPECT_EQ(Text(column, 1), "") << column;
        // Text already showed the length to be 0; this checks that the caller's pointer itself is
        // not replaced.
        const char* text = "unchanged";
        reader_.GetDataAsChar(column, 0, &text, 32);
        EXPECT_STREQ(text, "unchanged");
        EXPECT_EQ(reader_.GetDataAsLong(column, &l), 0);
        EXPECT_EQ(reader_.GetDataAsDouble(column, &d), 0);
        EXPECT_EQ(reader_.GetDataType(column), 0);
        EXPECT_EQ(reader_.IsNull(column), 0);
        EXPECT_EQ(reader_.GetTotalDegit(column), 0);
        EXPECT_EQ(reader_.GetDecimalDegit(column), 0);
        EXPECT_EQ(reader_.GetDataLength(column), 0);
        reader_.SetNull(column, 1);
    }
    EXPECT_EQ(reader_.IsNull(1), 0) << "SetNull outside the columns touched nothing";
    // A reader on which nothing was placed or opened must refuse column 0 just as an index out of
    // range is refused.
    CQDETBLServer closed;
    EXPECT_EQ(closed.GetDataType(0), 0);
    EXPECT_EQ(closed.GetDataAsLong(0, &l), 0);
}

TEST_F(TblValuesTest, ComparesNumericTexts) {
    // Results are 1 for equal, 2 for less and 3 for greater. "10" against "9.5" would come out the
    // other way if compared as text, and "1e2" equals "100" only as a number.
    struct {
        const char* first;
        const char* second;
        int result;
    } cases[] = {
        {"10", "9.5", 3}, {"1e2", "100", 1}, {"-3", "2", 2}, {"  7", "7.0", 1}, {"abc", "0", 1}, {"12x", "12", 1},
    };
    for (const auto& c : cases) {
        // The preset -7 is no possible relation, so a comparison that failed to write its result
        // would show.
        int result = -7;
        EXPECT_EQ(reader_.CompareDataValue(LUMCString(c.first), LUMCString(c.second), &result), 0);
        EXPECT_EQ(result, c.result) << c.first << " " << c.second;
    }
    int result = -7;
    EXPECT_EQ(reader_.CompareDataValue(LUMCString(""), LUMCString("1"), &result), 0);
    EXPECT_EQ(reader_.CompareDataValue(LUMCString("1"), LUMCString(""), &result), 0);
    EXPECT_EQ(result, -7) << "an empty text leaves the result word";
    // The CString overload converts both texts and must agree with the first case above.
    EXPECT_EQ(reader_.CompareDataValue(CString("10"), CString("9.5"), &result), 0);
    EXPECT_EQ(result, 3);
}

} // namespace
} // namespace lumd::testing
