/*
 * Checks the decimal kernel mostly by way of text: F and L parse an operand, the kernel call
 * changes it in place, and S and SL print the result for an exact comparison. The case tables pin
 * down truncation toward zero, the edges where -68 starts, and what the first operand holds after
 * a refusal. Raw and FromRaw go round the text conversions, so the random test can compare the
 * words themselves with native 128-bit integers.
 */
#include "qevasrc/qevaCalcFunc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>

#include "qevasrc/qevaReturnCode.h"

namespace {

// The __extension__ mark keeps GCC and Clang from warning about this non-standard type in pedantic
// builds.
__extension__ typedef __int128 i128;
__extension__ typedef unsigned __int128 u128;

// A struct around the array, because a bare array can be neither returned from a function nor
// assigned. The words start at zero.
struct FixWords {
    QevaFix w{};
};
// The same wrapper for the five-word form; the range test relies on it when it copies an operand
// by assignment.
struct LFix {
    QevaLongFix w{};
};

// A parse failure is recorded with the text but does not stop the test. Up to 20 integer digits
// are accepted, so F can also build operands beyond the arithmetic range, such as 10^19 with R =
// 10^37.
FixWords F(const std::string& text) {
    FixWords f;
    EXPECT_EQ(qevaStringToDbl(text.data(), static_cast<int32_t>(text.size()), f.w), 0) << text;
    return f;
}
LFix L(const std::string& text) {
    LFix f;
    EXPECT_EQ(qevaStringToLDbl(text.data(), static_cast<int32_t>(text.size()), f.w), 0) << text;
    return f;
}
// Compares the returned length with the place of the NUL, so every value printed through S also
// checks the length result. The return builds a std::string before the local buffer goes away.
std::string S(const uint32_t* fix) {
    char buf[QEVA_FIX_STRING_SIZE];
    int n = qevaDblToString(fix, buf);
    EXPECT_EQ(n, static_cast<int>(std::string(buf).size()));
    return buf;
}
std::string SL(const uint32_t* lfix) {
    char buf[QEVA_LFIX_STRING_SIZE];
    qevaLDblToString(lfix, buf);
    return buf;
}
// Gathers the words in an unsigned type, where shifting bits through the top is well defined, and
// reads the sign only in the last cast: four words of 0xFFFFFFFF become -1.
i128 Raw(const uint32_t* w) {
    u128 u = 0;
    for (int i = 0; i < 4; ++i)
        u = (u << 32) | w[i];
    return static_cast<i128>(u);
}
// The inverse of Raw: the lowest 32 bits go to w[3] first and the loop walks up to w[0], so -1
// fills all four words with 0xFFFFFFFF.
FixWords FromRaw(i128 v) {
    FixWords f;
    auto u = static_cast<u128>(v);
    for (int i = 3; i >= 0; --i, u >>= 32)
        f.w[i] = static_cast<uint32_t>(u);
    return f;
}

// R = 10^37 - 1, the largest value the QevaFix arithmetic range admits. One more unit of 10^-18
// gives R = 10^37 and -68.
constexpr const char* kFixMax19 = "9999999999999999999.999999999999999999";

TEST(QevaCalcFunc, WordsAreMostSignificantFirst) {
    FixWords one = F("1"); // 10^18 = 0x0DE0B6B3A7640000
    EXPECT_EQ(one.w[0], 0u);
    EXPECT_EQ(one.w[1], 0u);
    EXPECT_EQ(one.w[2], 0x0DE0B6B3u);
    EXPECT_EQ(one.w[3], 0xA7640000u);
    // The smallest negative step is R = -1, which has every bit set in two's complement.
    FixWords minusTiny = F("-0.000000000000000001");
    for (uint32_t w : minusTiny.w)
        EXPECT_EQ(w, 0xFFFFFFFFu);
    uint32_t words[2];
    qevaInt64ToWords(-2, words);
    EXPECT_EQ(words[0], 0xFFFFFFFFu);
    EXPECT_EQ(words[1], 0xFFFFFFFEu);
    EXPECT_EQ(qevaWordsToInt64(words), -2);
}

// Runs each pair of operands through both fixed forms. A sum just past the QevaFix limit still
// fits the longer form, so fixRc can be -68 while the long call must return 0.
TEST(QevaCalcFunc, AddAndSubFixedForms) {
    struct Case {
        const char* a;
        const char* b;
        bool subtract;
        int fixRc;
        const char* fixResult; // when fixRc is 0
        const char* longResult;
    };
    // The first two rows go one unit past R = 10^37 - 1 in either direction. The rows with mixed
    // signs check the borrow through the words and that -0.5 + 0.5 prints "0" without a sign.
    const Case cases[] = {
        {kFixMax19, "0.000000000000000001", false, -68, nullptr, "10000000000000000000"},
        {"-9999999999999999999.999999999999999999", "0.000000000000000001", true, -68, nullptr,
         "-10000000000000000000"},
        {"1.5", "2.25", false, 0, "3.75", "3.75"},
        {"1.5", "2.25", true, 0, "-0.75", "-0.75"},
        {"-0.5", "0.5", false, 0, "0", "0"},
    };
    for (const Case& c : cases) {
        FixWords a = F(c.a);
        FixWords b = F(c.b);
        int rc = c.subtract ? qevaSubDblDbl(a.w, b.w) : qevaAddDblDbl(a.w, b.w);
        EXPECT_EQ(rc, c.fixRc) << c.a << " " << c.b;
        // After -68 the words hold the raw sum, which this table does not describe, so they are
        // compared only on success.
        if (c.fixRc == 0) {
            EXPECT_EQ(S(a.w), c.fixResult);
        }
        LFix la = L(c.a);
        LFix lb = L(c.b);
        rc = c.subtract ? qevaSubLDblLDbl(la.w, lb.w) : qevaAddLDblLDbl(la.w, lb.w);
        EXPECT_EQ(rc, 0) << c.a << " " << c.b;
        EXPECT_EQ(SL(la.w), c.longResult);
    }
}

TEST(QevaCalcFunc, LongFixRangeAndWrap) {
    // 10^45 - 1 is the largest 160-bit arithmetic value; one more is -68 but keeps the raw sum.
    LFix big = L("999999999999999999999999999");
    // The 27 nines give R = 10^45 - 10^18 and this fraction adds 10^18 - 1, so the sum lands
    // exactly on the limit 10^45 - 1.
    LFix frac = L("0.999999999999999999");
    EXPECT_EQ(qevaAddLDblLDbl(big.w, frac.w), 0);
    EXPECT_EQ(SL(big.w), "999999999999999999999999999.999999999999999999");
    LFix tiny = L("0.000000000000000001");
    EXPECT_EQ(qevaAddLDblLDbl(big.w, tiny.w), -68);
    // 10^45 is outside the arithmetic range but well inside 160 bits, so the raw sum still prints
    // exactly, as 10^27.
    EXPECT_EQ(SL(big.w), "1000000000000000000000000000");
    // A sum beyond 160 bits wraps and is -68.
    LFix top = L("99999999999999999999999999999"); // 29 digits: above the range already
    EXPECT_EQ(qevaCheckLDbl(top.w), -68);
    LFix copy = top;
    EXPECT_EQ(qevaAddLDblLDbl(top.w, copy.w), -68);
    EXPECT_EQ(qevaCheckLDbl(top.w), -68);
    // The most negative 160-bit value fails every check.
    LFix minLong;
    // With the other words zero this is -2^159, whose magnitude has no positive counterpart in 160
    // bits. A check that simply negated the value would get the same negative number back.
    minLong.w[0] = 0x80000000u;
    EXPECT_EQ(qevaCheckLDbl(minLong.w), -68);
    EXPECT_EQ(qevaCheckLDblOut(minLong.w), -68);
}

// The `after` column holds the first operand after the call, also for refused rows: multiplication
// must leave it as it was, while add and subtract leave the wrapped result.
TEST(QevaCalcFunc, IntegerOperations) {
    struct Case {
        char op;
        int64_t a;
        int64_t b;
        int rc;
        int64_t after;
    };
    const int64_t kMax = INT64_MAX;
    // -2^62 x -2 would be 2^63, one above INT64_MAX, and is refused. (2^62 - 1) x -2 = -(2^63 - 2)
    // is the nearest even product inside the limit.
    const Case cases[] = {
        {'*', -(int64_t{1} << 62), -2, -68, -(int64_t{1} << 62)},
        {'*', (int64_t{1} << 62) - 1, -2, 0, -9223372036854775806},
        {'*', -(int64_t{1} << 62), 2, -68, -(int64_t{1} << 62)}, // -2^63 is never produced
        {'*', 3, -4, 0, -12},
        {'+', kMax, 1, -68, INT64_MIN}, // the wrapped sum stays
        {'+', -5, 3, 0, -2},
        {'-', INT64_MIN, 1, -68, kMax},
        {'-', 5, 7, 0, -2},
    };
    for (const Case& c : cases) {
        int64_t a = c.a;
        int rc = c.op == '*'   ? qevaMulInt64Int64(&a, c.b)
                 : c.op == '+' ? qevaAddInt64Int64(&a, c.b)
                               : qevaSubInt64Int64(&a, c.b);
        EXPECT_EQ(rc, c.rc) << c.a << c.op << c.b;
        EXPECT_EQ(a, c.after) << c.a << c.op << c.b;
    }
}

TEST(QevaCalcFunc, MultiplyAndDivide) {
    struct Case {
        char op; // '*' Fix x Fix, 'm' Fix x int, '/' Fix / Fix, 'd' Fix / int
        const char* a;
        const char* b;
        int rc;
        const char* result; // a after the call (unchanged on -68)
    };
    // Worked rows: -0.5 x 3 units is -1.5 units and becomes -1, where rounding down would give -2.
    // 4 x 10^18 x 2.4 = 9.6 x 10^18 stays below 10^19, but 2.5 reaches it. The last '/' row has a
    // quotient R near 10^56, wider than 128 bits, so the range has to be judged before the result
    // is narrowed.
    const Case cases[] = {
        {'*', "1.5", "1.5", 0, "2.25"},
        {'*', "0.333333333333333333", "3", 0, "0.999999999999999999"},
        {'*', "-0.5", "0.000000000000000003", 0, "-0.000000000000000001"},
        // Products far beyond 192 bits must not wrap back into the range.
        {'*', kFixMax19, kFixMax19, -68, kFixMax19},
        {'*', "99999999999999999999", "99999999999999999999", -68, "99999999999999999999"},
        {'*', "-99999999999999999999", "99999999999999999999.5", -68, "-99999999999999999999"},
        {'*', "4000000000000000000", "2.4", 0, "9600000000000000000"},
        {'*', "4000000000000000000", "2.5", -68, "4000000000000000000"}, // 10^19 is just beyond
        {'/', "2", "3", 0, "0.666666666666666666"},
        {'/', "-2", "3", 0, "-0.666666666666666666"},
        {'/', "1000000000000000000", "0.1", -68, "1000000000000000000"},
        {'/', "1", "0", -68, "1"},
        {'/', "99999999999999999999", "-0.000000000000000001", -68, "99999999999999999999"},
        {'m', "1.25", "-4", 0, "-5"},
        {'m', kFixMax19, "2", -68, kFixMax19},
        {'d', "0.000000000000000005", "-3", 0, "-0.000000000000000001"},
        {'d', "7", "2", 0, "3.5"},
        {'d', "7", "0", -68, "7"},
    };
    for (const Case& c : cases) {
        FixWords a = F(c.a);
        int rc;
        if (c.op == '*' || c.op == '/') {
            FixWords b = F(c.b);
            rc = c.op == '*' ? qevaMulDblDbl(a.w, b.w) : qevaDivDblDbl(a.w, b.w);
        } else {
            // The integer operand comes from the same text column, so rows 'm' and 'd' need whole
            // numbers there: std::stoll stops at a point and would read "2.5" as 2.
            int64_t n = std::stoll(c.b);
            rc = c.op == 'm' ? qevaMulDblInt64(a.w, n) : qevaDivDblInt64(a.w, n);
        }
        EXPECT_EQ(rc, c.rc) << c.a << c.op << c.b;
        // Compared for refused rows too, which is why their result column repeats the first
        // operand.
        EXPECT_EQ(S(a.w), c.result) << c.a << c.op << c.b;
    }
}

TEST(QevaCalcFunc, DigitReduction) {
    struct Case {
        const char* value;
        int digits;
        const char* result;
    };
    // A positive count keeps that many decimals, 0 keeps the integer part and -2 clears two
    // integer digits, so 1234.56... becomes 1200. Counts past 18 either way are legal: 19 changes
    // nothing and -19 leaves 0.
    const Case fix[] = {
        {"1234.567891234567891234", 2, "1234.56"},
        {"1234.567891234567891234", -2, "1200"},
        {"1234.567891234567891234", -18, "0"},
        {"-2.5", 0, "-2"},
        {"1234.567891234567891234", 19, "1234.567891234567891234"},
        {"-1234.5", -19, "0"},
        {"-0.99", 1, "-0.9"},
    };
    for (const Case& c : fix) {
        FixWords a = F(c.value);
        EXPECT_EQ(qevaFixDbl(a.w, c.digits), 0);
        EXPECT_EQ(S(a.w), c.result) << c.value << " " << c.digits;
    }
    struct IntCase {
        int64_t value;
        int digits;
        int64_t result;
    };
    // Counts of 0 or more leave an integer as it is. At -18 the lowest 64-bit value keeps just its
    // leading digit, and at -19 the result is 0, because 10^19 is larger than any 64-bit
    // magnitude.
    const IntCase ints[] = {
        {123456789, -2, 123456700}, {123456789, 3, 123456789}, {-129, -1, -120}, {INT64_MIN, -18, -9000000000000000000},
        {INT64_MAX, -19, 0},
    };
    for (const IntCase& c : ints) {
        int64_t a = c.value;
        EXPECT_EQ(qevaFixInt64(&a, c.digits), 0);
        EXPECT_EQ(a, c.result) << c.value << " " << c.digits;
    }
}

// One table serves all the parsers; `form` picks the function and the printer. Null results belong
// to the rows that must fail and are never compared.
TEST(QevaCalcFunc, TextToNumber) {
    struct Case {
        char form; // 'i' integer, 'f' QevaFix, 'l' QevaLongFix, '2' QevaFix reduced to 2 digits, 'n' to -2
        const char* text;
        int rc;
        const char* result;
    };
    // Leading zeros do not count toward the digit limits, so 22 integer digits that reduce to 99
    // pass. The integer form refuses 10^18 although 64 bits could hold it, because its non-zero
    // digit stands in the 19th place. Empty text is 0 in the fixed form.
    const Case cases[] = {
        {'f', "0.0000000000000000019", 0, "0.000000000000000001"},
        {'f', "99999999999999999999", 0, "99999999999999999999"},
        {'f', "100000000000000000000", -68, nullptr},
        {'f', "-100000000000000000000", -68, nullptr},
        {'f', "000000000000000000000099", 0, "99"},
        {'f', "+.5", 0, "0.5"},
        {'f', "-7.", 0, "-7"},
        {'f', "", 0, "0"},
        {'f', "-0.0", 0, "0"},
        {'f', "1e5", -4, nullptr},
        {'i', "000000000000000000001", 0, "1"},
        {'i', "1000000000000000000", -68, nullptr},
        {'i', "-999999999999999999", 0, "-999999999999999999"},
        {'i', "+0000000000000000000000", 0, "0"},
        {'i', "12x", -4, nullptr},
        {'l', "99999999999999999999999999999.5", 0, "99999999999999999999999999999.5"},
        {'l', "-99999999999999999999.999999999999999999", 0, "-99999999999999999999.999999999999999999"},
        {'l', "123456789012345678901.000000000000000001", 0, "123456789012345678901.000000000000000001"},
        {'l', "100000000000000000000000000000", -68, nullptr},
        {'2', "-12.3456", 0, "-12.34"},
        {'n', "12345.678", 0, "12300"},
    };
    for (const Case& c : cases) {
        auto len = static_cast<int32_t>(std::string(c.text).size());
        std::string got;
        int rc;
        if (c.form == 'i') {
            // Starts at 0 because the value is printed even after a failed parse; the text is then
            // ignored.
            int64_t v = 0;
            rc = qevaStringToInt64(c.text, len, &v);
            char buf[QEVA_INT64_STRING_SIZE];
            qevaInt64ToString(v, buf);
            got = buf;
        } else if (c.form == 'l') {
            LFix v;
            rc = qevaStringToLDbl(c.text, len, v.w);
            got = SL(v.w);
        } else {
            FixWords v;
            rc = c.form == 'f' ? qevaStringToDbl(c.text, len, v.w)
                               : qevaStringToDblFix(c.text, len, v.w, c.form == '2' ? 2 : -2);
            got = S(v.w);
        }
        EXPECT_EQ(rc, c.rc) << c.text;
        if (c.rc == 0) {
            EXPECT_EQ(got, c.result) << c.text;
        }
    }
}

// Covers parsing and printing as a round trip, then the extremes that text input does not reach.
TEST(QevaCalcFunc, NumberToText) {
    char buf[QEVA_FIX_STRING_SIZE];
    const char* texts[] = {"1.5",
                           "100",
                           "0.05",
                           "-0.000000000000000001",
                           "999999999999999999.999999999999999999",
                           "123456789.000000000000000001",
                           "0",
                           // Fractions ending after each run of dropped zeros.
                           "0.1",
                           "0.00000001",
                           "0.000000010000001",
                           "-7.00000000000000001",
                           // Integer parts at each digit count the 64-bit path writes, and past it.
                           "9999999999999999999.5",
                           "10000000000000000000",
                           "18446744073709551615.999999999999999999",
                           "18446744073709551616",
                           "-18446744073709551616.000000000000000001"};
    for (const char* t : texts) {
        // The round trip holds only for texts already in the printed form: "1.50" would come back
        // as "1.5" and "+1" as "1".
        EXPECT_EQ(S(F(t).w), t);
    }
    const std::pair<int64_t, const char*> integers[] = {
        {0, "0"}, {9, "9"}, {10, "10"}, {-99, "-99"}, {999999999999999999, "999999999999999999"},
        {1000000000000000000, "1000000000000000000"}, {INT64_MAX, "9223372036854775807"}};
    for (const auto& [value, text] : integers) {
        char digits[QEVA_INT64_STRING_SIZE];
        EXPECT_EQ(qevaInt64ToString(value, digits), static_cast<int>(std::strlen(text)));
        EXPECT_STREQ(digits, text);
    }
    // Shifts in the unsigned type, since 2^127 does not fit the signed one; the cast then gives
    // -2^127. Its text is a sign, 21 digits, a point and 18 decimals, 41 characters, which with
    // the NUL fills the 42-byte buffer exactly.
    FixWords minFix = FromRaw(static_cast<i128>(static_cast<u128>(1) << 127));
    EXPECT_EQ(qevaDblToString(minFix.w, buf), 41);
    EXPECT_STREQ(buf, "-170141183460469231731.687303715884105728");
    EXPECT_EQ(qevaCheckDbl(minFix.w), -68);
    EXPECT_EQ(qevaCheckDblOut(minFix.w), -68);
    char ibuf[QEVA_INT64_STRING_SIZE];
    // A sign and 19 digits, so the 21-byte buffer is full once the NUL is added.
    EXPECT_EQ(qevaInt64ToString(INT64_MIN, ibuf), 20);
    EXPECT_STREQ(ibuf, "-9223372036854775808");
    LFix widened;
    // Widening a negative value must fill the new top word with sign bits; a zero word there would
    // turn -2.5 into a huge positive number.
    EXPECT_EQ(qevaDblToLDbl(F("-2.5").w, widened.w), 0);
    EXPECT_EQ(SL(widened.w), "-2.5");
}

TEST(QevaCalcFunc, RangeChecksAndNarrowing) {
    EXPECT_EQ(qevaCheckInt64Out(999999999999999999), 0);
    EXPECT_EQ(qevaCheckInt64Out(-999999999999999999), 0);
    EXPECT_EQ(qevaCheckInt64Out(1000000000000000000), -68);
    EXPECT_EQ(qevaCheckInt64Out(INT64_MIN), -68);
    // The output limit is tighter than the arithmetic one: 10^18 has R = 10^36 and may be
    // calculated with, but not put out.
    EXPECT_EQ(qevaCheckDblOut(F("999999999999999999.999999999999999999").w), 0);
    EXPECT_EQ(qevaCheckDblOut(F("-1000000000000000000").w), -68);
    EXPECT_EQ(qevaCheckDbl(F(kFixMax19).w), 0);
    EXPECT_EQ(qevaCheckDbl(F("10000000000000000000").w), -68);
    EXPECT_EQ(qevaCheckLDblOut(L("-999999999999999999.999999999999999999").w), 0);
    // The longer form has the same output limit as QevaFix, despite its wider arithmetic range.
    EXPECT_EQ(qevaCheckLDblOut(L("1000000000000000000").w), -68);

    FixWords out;
    // Narrowing asks only whether the value fits 128 bits. -2^127 passes here even though
    // qevaCheckDbl refuses it, so a caller that needs the arithmetic range has to check it
    // separately.
    EXPECT_EQ(qevaLDblToDbl(L("-170141183460469231731.687303715884105728").w, out.w), 0);
    EXPECT_EQ(qevaLDblToDbl(L("170141183460469231731.687303715884105728").w, out.w), -68); // 2^127
    EXPECT_EQ(qevaLDblToDbl(L("-12.5").w, out.w), 0);
    EXPECT_EQ(S(out.w), "-12.5");
}

TEST(QevaCalcFunc, Averages) {
    FixWords out;
    EXPECT_EQ(qevaAvgIntToFix(10, 3, out.w), 0);
    EXPECT_EQ(S(out.w), "3.333333333333333333");
    EXPECT_EQ(qevaAvgIntToFix(-2, 3, out.w), 0);
    EXPECT_EQ(S(out.w), "-0.666666666666666666");
    EXPECT_EQ(qevaAvgIntToFix(10, 0, out.w), -68);
    EXPECT_EQ(qevaAvgFixToFix(F("7.5").w, 2, out.w), 0);
    EXPECT_EQ(S(out.w), "3.75");
    EXPECT_EQ(qevaAvgFixToFix(F("7.5").w, 0, out.w), -68);
    // The sum is beyond the QevaFix range, yet its third, 9999999999999999999, is inside. The
    // range must therefore be tested on the quotient and not on the sum.
    EXPECT_EQ(qevaAvgLongFixToFix(L("29999999999999999997").w, 3, out.w), 0);
    EXPECT_EQ(S(out.w), "9999999999999999999");
    EXPECT_EQ(qevaAvgLongFixToFix(L("30000000000000000000").w, 0, out.w), -68);
    EXPECT_EQ(qevaAvgLongFixToFix(L("30000000000000000000").w, 2, out.w), -68); // 1.5 x 10^19 > range
}

// Random operands within range against native 128-bit references.
TEST(QevaCalcFunc, RandomCrossCheck) {
    // A fixed seed makes the generator give the same operands on every run, so a failure can be
    // repeated.
    std::mt19937_64 rng(12345);
    // 10^19 needs the unsigned literal because it is above INT64_MAX. The product 10^37 fits the
    // signed 128-bit type, which reaches about 1.7 x 10^38.
    const i128 kMax = static_cast<i128>(10000000000000000000ULL) * 1000000000000000000LL - 1; // 10^37 - 1
    // Joins two draws into 128 bits, reduces them below `bound` and takes the sign from another
    // draw. Results run from -(bound - 1) to bound - 1, and 0 is possible.
    auto pick = [&](i128 bound) {
        u128 u = (static_cast<u128>(rng()) << 64) | rng();
        i128 v = static_cast<i128>(u % static_cast<u128>(bound));
        return (rng() & 1) != 0 ? -v : v;
    };
    const i128 kSmall = static_cast<i128>(10000000000000000000ULL); // 10^19: products fit 128 bits
    for (int i = 0; i < 2000; ++i) {
        // The bound is exclusive, so kMax + 1 lets the limit itself occur.
        i128 a = pick(kMax + 1);
        i128 b = pick(kMax + 1);
        FixWords x = FromRaw(a);
        // At most 2 x 10^37 in magnitude, so neither the native sum nor the four words can wrap.
        // That is why the words must equal the sum even when the call returns -68.
        i128 sum = a + b;
        EXPECT_EQ(qevaAddDblDbl(x.w, FromRaw(b).w), (sum > kMax || sum < -kMax) ? -68 : 0);
        EXPECT_EQ(Raw(x.w), sum);
        // The addition replaced x, so the operand is built again before the subtraction.
        x = FromRaw(a);
        EXPECT_EQ(qevaSubDblDbl(x.w, FromRaw(b).w), (a - b > kMax || a - b < -kMax) ? -68 : 0);
        EXPECT_EQ(Raw(x.w), a - b);

        i128 p = pick(kSmall);
        i128 q = pick(kSmall);
        x = FromRaw(p);
        ASSERT_EQ(qevaMulDblDbl(x.w, FromRaw(q).w), 0);
        // Native integer division also truncates toward zero, so it is an exact reference for
        // negative products too.
        EXPECT_EQ(Raw(x.w), p * q / 1000000000000000000LL);
        if (q != 0) {
            // Below 10^37 because |p| < 10^19, so scaling before the division cannot overflow the
            // native type.
            i128 scaled = p * 1000000000000000000LL;
            i128 expect = scaled / q;
            x = FromRaw(p);
            EXPECT_EQ(qevaDivDblDbl(x.w, FromRaw(q).w), (expect > kMax || expect < -kMax) ? -68 : 0);
            if (expect <= kMax && expect >= -kMax) {
                EXPECT_EQ(Raw(x.w), expect);
            }
        }
    }
}

} // namespace
