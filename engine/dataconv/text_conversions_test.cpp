// Character copies, numeric text and external floating-point text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "luwce_test_support.h"

using namespace luwce_test;

namespace {

// The string only gives the length of the described type; the value travels separately in the row.
// A row therefore has to repeat the same literal in Fixed and Str, or length and bytes no longer
// agree.
Bytes Fixed(const std::string& s) { return Text(PUWC_T_CHAR, static_cast<int>(s.size())); }
// The number includes the two-byte length in front of the text, so Var(5) has room for three
// characters: "abcde" copied into it is expected back as VarStr("abc").
Bytes Var(int capacity) { return Text(PUWC_T_VARCHAR, capacity); }
// Appends the bytes expected behind a converted value. The tail used here is 0xAA, the fill that
// must still stand where nothing was written.
Bytes With(Bytes b, const std::string& tail) {
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

TEST(CharacterCopy, FixedAndVariableWithPaddingAndCounts) {
    const Bytes keep(1, 0xAA);
    // A row gives its label, source type, source value, target type, options, the two expected
    // codes and the expected target bytes. Shortening text is no error: "abc" into Var(4) becomes
    // "ab" with both codes 0, and the two 0xAA bytes behind it must survive.
    CheckConversions({
        {"fixed 5 into fixed 8", Fixed("abcde"), Str("abcde"), Text(PUWC_T_CHAR, 8), kCallers, 0, 0, Str("abcde   ")},
        {"fixed 5 into variable 5", Fixed("abcde"), Str("abcde"), Var(5), kCallers, 0, 0, VarStr("abc")},
        {"variable 3 into fixed 5", Var(10), VarStr("abc"), Text(PUWC_T_CHAR, 5), kCallers, 0, 0, Str("abc  ")},
        {"variable 3 into variable 4 keeps bytes past the count", Var(10), VarStr("abc"), Var(4), kCallers, 0, 0,
         With(VarStr("ab"), "\xAA\xAA")},
        {"national fixed into variable", Text(PUWC_T_NCHAR, 4), Str("\x82\xA0\x82\xA2"), Text(PUWC_T_VARNCHAR, 6),
         kCallers, 0, 0, VarStr("\x82\xA0\x82\xA2")},
        // A count beyond the capacity would read past the value: only the capacity is read.
        {"over-large count reads only its capacity", Var(5), VarStr("xyz", 60000), Text(PUWC_T_CHAR, 6), kCallers, 0,
         0, Str("xyz   ")},
    });
}

TEST(NumericText, IntoBinaryAndFloating) {
    // A refused conversion must leave the target as it was, so the failing two-byte rows expect
    // the fill back.
    const Bytes keep2(2, 0xAA);
    auto fx = [](const char* s) { return Fixed(s); };
    // Codes 16 and 16 mark a number the target can't hold, such as 99999 against a two-byte
    // maximum of 32767; 16 and 20 mark text that isn't accepted, such as an inner blank, a second
    // point, a trailing sign or a lower-case e. Two leading minus signs cancel out, and digits
    // behind an E with no digit before it stand as the number itself: 'E5' is 5 and '.E2' is 2.0.
    CheckConversions({
        {"' -123 '", fx(" -123 "), Str(" -123 "), Bin(2), kCallers, 0, 0, I16(-123)},
        {"12.5 rounded", fx("12.5"), Str("12.5"), Bin(2), kCallers, 0, 0, I16(13)},
        {"12.5 truncated", fx("12.5"), Str("12.5"), Bin(2), kTruncate, 0, 0, I16(12)},
        {"99999 into 2 bytes", fx("99999"), Str("99999"), Bin(2), kCallers, 16, 16, keep2},
        {"99999 into double", fx("99999"), Str("99999"), Flt(8), kCallers, 0, 0, F64(99999.0)},
        {"'1 2'", fx("1 2"), Str("1 2"), Bin(2), kCallers, 16, 20, keep2},
        {"'1..2'", fx("1..2"), Str("1..2"), Bin(2), kCallers, 16, 20, keep2},
        {"'abc'", fx("abc"), Str("abc"), Bin(2), kCallers, 16, 20, keep2},
        {"'1.5e2'", fx("1.5e2"), Str("1.5e2"), Bin(2), kCallers, 16, 20, keep2},
        {"'1-'", fx("1-"), Str("1-"), Bin(2), kCallers, 16, 20, keep2},
        {"'--5'", fx("--5"), Str("--5"), Bin(2), kCallers, 0, 0, I16(5)},
        {"'-.5'", fx("-.5"), Str("-.5"), Flt(8), kCallers, 0, 0, F64(-0.5)},
        {"'.5'", fx(".5"), Str(".5"), Flt(8), kCallers, 0, 0, F64(0.5)},
        {"'  .5'", fx("  .5"), Str("  .5"), Flt(8), kCallers, 0, 0, F64(0.5)},
        {"'.E2'", fx(".E2"), Str(".E2"), Flt(8), kCallers, 0, 0, F64(2.0)},
        {"'E5'", fx("E5"), Str("E5"), Bin(4), kCallers, 0, 0, I32(5)},
        {"'1.5E'", fx("1.5E"), Str("1.5E"), Flt(8), kCallers, 0, 0, F64(1.5)},
        {"blank text is zero", fx("   "), Str("   "), Bin(4), kTruncate, 0, 0, I32(0)},
        {"'1.25E-2'", fx("1.25E-2"), Str("1.25E-2"), Flt(8), kCallers, 0, 0, F64(1.25 / 10 / 10)},
        {"'1E-400'", fx("1E-400"), Str("1E-400"), Flt(8), kCallers, 16, 16, Bytes(8, 0xAA)},
        {"'1E300'", fx("1E300"), Str("1E300"), Flt(8), kCallers, 0, 0, F64([] {
             // The expected value is built by 300 multiplications because rounding builds up on
             // the way, so the product can differ in its last bits from the literal 1E300.
             double v = 1.0;
             for (int i = 0; i < 300; ++i) v *= 10.0;
             return v;
         }())},
        {"'1.0E307'", fx("1.0E307"), Str("1.0E307"), Flt(8), kCallers, 16, 16, Bytes(8, 0xAA)},
        {"'1E100' into single overflows", fx("1E100"), Str("1E100"), Flt(4), kCallers, 16, 16, Bytes(4, 0xAA)},
        {"50 bytes is too long", Fixed(std::string(50, '1')), Str(std::string(50, '1')), Flt(8), kCallers, 16, 20,
         Bytes(8, 0xAA)},
        {"variable source", Var(8), VarStr("-42"), Bin(4), kCallers, 0, 0, I32(-42)},
    });
}

// Blanks beside a sign, a point or the exponent letter are accepted here, as in '- 5', '1 .5' and
// '125E - 2'. A bare '1.5E', which a floating target reads as 1.5, is refused.
TEST(NumericText, IntoPackedAndZoned) {
    auto fx = [](const char* s) { return Fixed(s); };
    // Seven digits with two after the point leave five integer positions: '0012345' fits as
    // 1234500 because leading zeros don't count, while '123456' needs six and is refused.
    const Bytes p72 = Packed(7, 2);
    // Seven digits and a sign at half a byte each make four bytes.
    const Bytes keep(4, 0xAA);
    // Result 0 with second code 12 is expected when a nonzero number has no digit left within the
    // two decimals before rounding. So 0.006 warns although it rounds up to 0.01, and 12.345
    // doesn't although it loses its 5. Rounding can also overflow: 99999.995 becomes 100000.00,
    // one integer digit too many. The last zoned byte carries the sign in its upper half, so -7.25
    // ends in U, 0x55: 5 for minus, 5 for the digit.
    CheckConversions({
        {"' -12.345 '", fx(" -12.345 "), Str(" -12.345 "), p72, kCallers, 0, 0, PackedValue("0001235", 0xD)},
        {"' -12.345 ' truncated", fx(" -12.345 "), Str(" -12.345 "), p72, kTruncate, 0, 0,
         PackedValue("0001234", 0xD)},
        {"'0.001'", fx("0.001"), Str("0.001"), p72, kCallers, 0, 12, PackedValue("0000000", 0xC)},
        {"'-0.001' is plus zero", fx("-0.001"), Str("-0.001"), p72, kCallers, 0, 12, PackedValue("0000000", 0xC)},
        {"'0.006'", fx("0.006"), Str("0.006"), p72, kCallers, 0, 12, PackedValue("0000001", 0xC)},
        {"'-0.006'", fx("-0.006"), Str("-0.006"), p72, kCallers, 0, 12, PackedValue("0000001", 0xD)},
        {"'123456'", fx("123456"), Str("123456"), p72, kCallers, 16, 16, keep},
        {"'0012345'", fx("0012345"), Str("0012345"), p72, kCallers, 0, 0, PackedValue("1234500", 0xC)},
        {"'1.5E'", fx("1.5E"), Str("1.5E"), p72, kCallers, 16, 20, keep},
        {"'- 5'", fx("- 5"), Str("- 5"), p72, kCallers, 0, 0, PackedValue("0000500", 0xD)},
        {"'1 .5'", fx("1 .5"), Str("1 .5"), p72, kCallers, 0, 0, PackedValue("0000150", 0xC)},
        {"'1. 5'", fx("1. 5"), Str("1. 5"), p72, kCallers, 0, 0, PackedValue("0000150", 0xC)},
        {"'0.0E9'", fx("0.0E9"), Str("0.0E9"), p72, kCallers, 16, 16, keep},
        {"'0E5'", fx("0E5"), Str("0E5"), p72, kCallers, 0, 0, PackedValue("0000000", 0xC)},
        {"'1.5E+2'", fx("1.5E+2"), Str("1.5E+2"), p72, kCallers, 0, 0, PackedValue("0015000", 0xC)},
        {"'1.5E4' fills the integer positions", fx("1.5E4"), Str("1.5E4"), p72, kCallers, 0, 0,
         PackedValue("1500000", 0xC)},
        {"'1.5E5' overflows", fx("1.5E5"), Str("1.5E5"), p72, kCallers, 16, 16, keep},
        {"'125E - 2'", fx("125E - 2"), Str("125E - 2"), p72, kCallers, 0, 0, PackedValue("0000125", 0xC)},
        {"'.'", fx("."), Str("."), p72, kCallers, 0, 0, PackedValue("0000000", 0xC)},
        {"empty text", Var(4), VarStr(""), p72, kCallers, 16, 20, keep},
        {"'1.2.3'", fx("1.2.3"), Str("1.2.3"), p72, kCallers, 16, 20, keep},
        {"'9999.995' carries out", fx("99999.995"), Str("99999.995"), p72, kCallers, 16, 16, keep},
        {"'-7.25' into zoned", fx("-7.25"), Str("-7.25"), Zoned(4, 2), kCallers, 0, 0, Str("072U")},
        {"51 bytes is too long", Fixed(std::string(51, '1')), Str(std::string(51, '1')), p72, kCallers, 16, 20, keep},
    });
}

TEST(ExternalFloat, NumbersIntoText) {
    // The single form is 12 bytes: sign, digit, point, five digits, letter, sign and two exponent
    // digits. The double form is 23, with fifteen fraction digits and three for the exponent.
    const Bytes c5 = Ext(PUWC_T_EXTF_SINGLE), c6 = Ext(PUWC_T_EXTF_DOUBLE);
    // Rounding may carry into the exponent: 9999999 is 9.999999E+06, which rounds to 10.00000 and
    // is written as +1.00000E+07. An exponent of 100 in either direction doesn't fit two digits,
    // and those rows expect a zeroed target, whereas infinity leaves the 0xAA bytes in place.
    CheckConversions({
        {"12345", Bin(4), I32(12345), c5, kCallers, 0, 0, Str("+1.23450E+04")},
        {"1234567 rounded", Bin(4), I32(1234567), c5, kCallers, 0, 0, Str("+1.23457E+06")},
        {"1234567 truncated", Bin(4), I32(1234567), c5, kTruncate, 0, 0, Str("+1.23456E+06")},
        {"9999999 carries", Bin(4), I32(9999999), c5, kCallers, 0, 0, Str("+1.00000E+07")},
        {"0", Bin(2), I16(0), c5, kCallers, 0, 0, Str("+0.00000E+00")},
        {"-2147483648", Bin(4), I32(std::numeric_limits<int32_t>::min()), c5, kCallers, 0, 0, Str("-2.14748E+09")},
        {"-2147483648 into double text", Bin(4), I32(std::numeric_limits<int32_t>::min()), c6, kCallers, 0, 0,
         Str("-2.147483648000000E+009")},
        {"1e100 into single text", Flt(8), F64(1e100), c5, kCallers, 16, 16, Bytes(12, 0)},
        {"1e-100 into single text", Flt(8), F64(1e-100), c5, kCallers, 16, 16, Bytes(12, 0)},
        {"0.5 float", Flt(4), F32(0.5f), c5, kCallers, 0, 0, Str("+5.00000E-01")},
        {"-1234.5 double", Flt(8), F64(-1234.5), c5, kCallers, 0, 0, Str("-1.23450E+03")},
        {"packed 0.0125", Packed(5, 4), PackedValue("00125", 0xC), c5, kCallers, 0, 0, Str("+1.25000E-02")},
        {"packed negative zero", Packed(3, 0), PackedValue("000", 0xD), c5, kCallers, 0, 0, Str("-0.00000E+00")},
        {"zoned -9.9999995", Zoned(8, 7), ZonedValue("99999995", 5), c5, kCallers, 0, 0, Str("-1.00000E+01")},
        {"letter taken from the options", Bin(2), I16(-5), c5, {PUWC_OPT_ROUND, 'D', 5}, 0, 0, Str("-5.00000D+00")},
        {"infinity", Flt(8), F64(INFINITY), c6, kCallers, 16, 20, Bytes(23, 0xAA)},
    });
    // Normalising 1e100 by repeated division leaves its own last digit; the exponent is what must hold.
    Bytes out(23, 0);
    ASSERT_EQ(Conv(Flt(8), F64(1e100), c6, out).result, 0);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 3), "+1.");
    // Offset 18 follows the sign, digit, point and fifteen fraction digits.
    EXPECT_EQ(std::string(out.begin() + 18, out.end()), "E+100");
}

TEST(ExternalFloat, TextIntoOtherTypes) {
    const Bytes c5 = Ext(PUWC_T_EXTF_SINGLE), c6 = Ext(PUWC_T_EXTF_DOUBLE);
    const Bytes v = Str("+1.23456E+02");
    // The added flag silences the second code 12 that an exponent written as -00 otherwise brings;
    // the value is -1 both ways.
    const PUWCOPT minusZeroQuiet = {PUWC_OPT_ROUND | PUWC_OPT_MINUS_ZERO_EXP, 'E', 5};
    // Range is judged after rounding: 99.9999 becomes 100.00 and fits packed (5,2), but 999.999
    // becomes 1000.00 and fails. The same carry counts between the text forms, where 9.999995E+099
    // would round up to an exponent of 100. The double row divides its sixteen digits, as one
    // exact integer, by 1e15, so the expected value is rounded just once.
    CheckConversions({
        {"into binary", c5, v, Bin(4), kCallers, 0, 0, I32(123)},
        {"into packed (7,2)", c5, v, Packed(7, 2), kCallers, 0, 0, PackedValue("0012346", 0xC)},
        {"into zoned (7,2)", c5, v, Zoned(7, 2), kCallers, 0, 0, Str("001234F")},
        {"into double", c5, Str("-2.50000E-01"), Flt(8), kCallers, 0, 0, F64(-0.25)},
        {"wrong letter", c5, Str("+1.23456D+02"), Bin(4), kCallers, 16, 20, Bytes(4, 0xAA)},
        {"lower-case letter", c5, Str("+1.23456e+02"), Bin(4), kCallers, 16, 20, Bytes(4, 0xAA)},
        {"-1 with minus zero exponent warns", c5, Str("-1.00000E-00"), Bin(4), kCallers, 0, 12, I32(-1)},
        {"-1 with flag 0x2000", c5, Str("-1.00000E-00"), Bin(4), minusZeroQuiet, 0, 0, I32(-1)},
        {"too large for 2 bytes", c5, Str("+3.27680E+04"), Bin(2), kTruncate, 16, 16, Bytes(2, 0xAA)},
        {"-32768 into 2 bytes", c5, Str("-3.27680E+04"), Bin(2), kTruncate, 0, 0, I16(-32768)},
        {"into packed overflow", c5, Str("+1.00000E+05"), Packed(7, 2), kCallers, 16, 16, Bytes(4, 0xAA)},
        {"into packed loses scale", c5, Str("+1.50000E-03"), Packed(7, 2), kCallers, 0, 12,
         PackedValue("0000000", 0xC)},
        {"into packed rounds through the top", c5, Str("+9.99999E+01"), Packed(5, 2), kCallers, 0, 0,
         PackedValue("10000", 0xC)},
        {"into packed rounding carry overflows", c5, Str("+9.99999E+02"), Packed(5, 2), kCallers, 16, 16,
         Bytes(3, 0xAA)},
        {"double text into double", c6, Str("+3.141592653589793E+000"), Flt(8), kCallers, 0, 0,
         F64(3141592653589793.0 / 1e15)},
        {"same type copies", c5, v, c5, kCallers, 0, 0, v},
        {"0xC5 into 0xC6", c5, Str("-1.23456E-07"), c6, kCallers, 0, 0, Str("-1.234560000000000E-007")},
        {"0xC6 into 0xC5 rounded", c6, Str("+1.234567890123456E+002"), c5, kCallers, 0, 0, Str("+1.23457E+02")},
        {"0xC6 into 0xC5 carry into exponent", c6, Str("-9.999995000000000E-001"), c5, kCallers, 0, 0,
         Str("-1.00000E+00")},
        {"0xC6 into 0xC5 overflow", c6, Str("+9.999995000000000E+099"), c5, kCallers, 16, 16, Bytes(12, 0xAA)},
        {"0xC6 into 0xC5 exponent 100", c6, Str("+1.000000000000000E+100"), c5, kTruncate, 16, 16, Bytes(12, 0xAA)},
    });
    // Exactly 12 bytes are written into a larger buffer.
    Bytes out(16, 0xAA);
    ASSERT_EQ(Conv(c6, Str("+1.234567890123456E+002"), c5, out).result, 0);
    EXPECT_EQ(Hex(out), Hex(With(Str("+1.23457E+02"), "\xAA\xAA\xAA\xAA")));
}

} // namespace
