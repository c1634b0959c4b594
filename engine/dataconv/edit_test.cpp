// Editing values into pictures through the converter.
#include <gtest/gtest.h>

#include <string>

#include "luwce_test_support.h"

using namespace luwce_test;

namespace {

// Builds a text descriptor: eight header bytes, with the length low byte first in bytes 6 and 7,
// then the characters. Byte 4 stays 0, so EditValue compiles the text instead of taking it as a
// ready block.
Bytes Picture(const std::string& text, uint8_t type = PUWC_T_EDITED) {
    Bytes d = {type, 0, 0, 0, 0, 0, static_cast<uint8_t>(text.size() & 0xFF), static_cast<uint8_t>(text.size() >> 8)};
    d.insert(d.end(), text.begin(), text.end());
    return d;
}

// No edit prints this byte, so its first appearance marks the end of the output.
constexpr uint8_t kGuard = 0xEE;
// Longer than the 80 characters an edit can write, which leaves guard bytes behind even the
// longest output.
constexpr size_t kBuffer = 100;

// An overrun right behind the output shows up as a longer text; guardIntact shows a stray write
// further on. Tests therefore compare the text or its size as well as the flag.
struct Edited {
    Outcome outcome;
    std::string text; // the bytes before the first guard byte
    bool guardIntact;
};

Edited Edit(const Bytes& sdesc, const Bytes& svalue, const Bytes& pdesc, const PUWCOPT& opt = kCallers) {
    Bytes out(kBuffer, kGuard);
    const Outcome o = Conv(sdesc, svalue, pdesc, out, opt);
    size_t n = 0;
    while (n < out.size() && out[n] != kGuard) ++n;
    bool intact = true;
    for (size_t i = n; i < out.size(); ++i) intact = intact && out[i] == kGuard;
    return {o, std::string(out.begin(), out.begin() + static_cast<long>(n)), intact};
}

struct EditCase {
    std::string picture;
    Bytes sdesc, svalue;
    std::string expected;
};

// Checks result, text and guard but not the detail, so an edit that only warns passes here;
// details are checked in FailuresAndWarnings.
void CheckEdits(const std::vector<EditCase>& cases, const PUWCOPT& opt = kCallers) {
    for (const EditCase& c : cases) {
        const Edited e = Edit(c.sdesc, c.svalue, Picture(c.picture), opt);
        EXPECT_EQ(e.outcome.result, 0) << c.picture << " -> " << c.expected;
        EXPECT_EQ(e.text, c.expected) << c.picture;
        EXPECT_TRUE(e.guardIntact) << c.picture;
    }
}

// Each picture is tried with a positive, a negative and a zero value, because zero takes its own
// path. ZZZZZZZ turns all blank for zero, and a picture without a sign, such as ZZZZZZ9, prints
// -12345 just like 12345.
TEST(Edit, TwelvePicturesForBinaryValues) {
    struct Row {
        const char* picture;
        const char* plus;
        const char* minus;
        const char* zero;
    };
    const Row rows[] = {
        {"----------9", "      12345", "     -12345", "          0"},
        {"ZZZZZZ9", "  12345", "  12345", "      0"},
        {"ZZZZZZZ", "  12345", "  12345", "       "},
        {"******9", "**12345", "**12345", "******0"},
        {"+++++++9", "  +12345", "   12345", "       0"},
        {"S9999999", "+0012345", "-0012345", " 0000000"},
        {"9999999S", "0012345+", "0012345-", "0000000+"},
        {"-9999999", " 0012345", "-0012345", " 0000000"},
        {"(9999999)", " 0012345 ", "(0012345)", " 0000000 "},
        {"99/99/99", "01/23/45", "01/23/45", "00/00/00"},
        {"99B999", "12 345", "12 345", "00 000"},
        {"-9V.99999ES99", " 1.23450E+04", "-1.23450E+04", " 0.00000E+00"},
    };
    for (const Row& r : rows) {
        CheckEdits({{r.picture, Bin(4), I32(12345), r.plus},
                    {r.picture, Bin(4), I32(-12345), r.minus},
                    {r.picture, Bin(4), I32(0), r.zero}});
    }
}

// Covers floating symbols that meet insertion characters, scaling by 'V', and cutting against
// rounding. Under 99V.99E99 the binary 12345 is cut to "12.34E03", while the floating 12345.0 is
// rounded to "12.35E03".
TEST(Edit, FurtherCases) {
    CheckEdits({
        {"++,+++,++9", Bin(4), I32(1234567), "+1,234,567"},
        {"--,---,--9", Bin(4), I32(-1234567), "-1,234,567"},
        {"++,+++,++9", Bin(4), I32(120), "      +120"},
        {"++,+++,++9", Bin(4), I32(234567), "  +234,567"},
        {"+,+9", Bin(4), I32(5), "  +5"},
        {"+,+++9", Bin(4), I32(1234), "+,1234"},
        {"+*****9", Bin(4), I32(7), "+*****7"},
        {"+*****9", Bin(4), I32(-7), " *****7"},
        {"ZZ,ZZ9", Bin(4), I32(1234), " 1,234"},
        {"ZZ,ZZ9", Bin(4), I32(234), "   234"},
        {"99999", Bin(4), I32(12345), "12345"},
        {"99999", Bin(4), I32(-12345), "12345"},
        {"9V.99E99", Bin(4), I32(5), "5.00E00"},
        {"99V.99E99", Bin(4), I32(12345), "12.34E03"},
        {"99V.99E99", Flt(8), F64(12345.0), "12.35E03"},
        {"-9V.99ES99", Bin(4), I32(1234), " 1.23E+03"},
        {"ZZZZ9V.99", Flt(8), F64(12345.678), "12345.68"},
        {"-----9V.99", Flt(8), F64(-0.000123), "    -0.00"},
        {"-9V.99999ES99", Flt(8), F64(0.5), " 5.00000E-01"},
        {"ZZZ9.99", Bin(4), I32(12346), " 123.46"},
        {"ZZZ9V.99", Packed(5, 2), PackedValue("12345", 0xC), " 123.45"},
        {"-ZZZ9V.9", Packed(5, 2), PackedValue("12345", 0xD), "- 123.5"},
        {"9EZZ", Bin(4), I32(1234), "1E 3"},
        {"ZZZZ9V99", Bin(4), I32(1234), " 123400"},
        {"ZZZZ9V99", Bin(4), I32(0), "    000"},
        {"ZZV.Z9", Bin(4), I32(5), " 5.00"},
        {"9B", Bin(4), I32(7), "7 "},
        {"9.", Bin(4), I32(7), "7."},
        {"ZZ,ZZ9B-", Bin(4), I32(-7), "     7 -"},
        {"ZZZ9V.99", Zoned(5, 2), ZonedValue("12345", 5), " 123.45"},
        {"-9V.99ES99", Zoned(5, 2), ZonedValue("12345", 5), "-1.23E+02"},
        {"-9V.99ES99", Packed(5, 2), PackedValue("99995", 0xC), " 1.00E+03"},
        {"-9V.99ES99", Packed(5, 2), PackedValue("00000", 0xC), " 0.00E+00"},
        {std::string(3, '\x5C') + "9", Bin(2), I16(12), std::string(" \x5C") + "12"},
        {std::string(3, '\x5C') + "9", Bin(2), I16(0), std::string("  \x5C") + "0"},
    });
}

// Result 16 is a refusal; result 0 with detail 12 is a completed edit that lost digits. Among the
// refusals, detail 16 is overflow, 24 an unsupported picture or source, and 0 a wrong composition.
TEST(Edit, FailuresAndWarnings) {
    struct Case {
        std::string picture;
        Bytes sdesc, svalue;
        PUWCOPT opt;
        uint16_t result;
        int32_t detail;
    };
    // Uses the option that reports digits left over instead of rounding them: 0.25 loses its 5
    // under 9V.9 but fits 9V.99 exactly, so only the first is warned about.
    const PUWCOPT noteDropped = {PUWC_OPT_MINUS_ZERO_EXP, 'E', 5};
    const Case cases[] = {
        {"99999", Bin(4), I32(123456), kCallers, 16, 16},
        {"ZZZZ9V.99", Flt(8), F64(99999.995), kCallers, 16, 16},
        {"999", Flt(8), F64(1234.0), kCallers, 16, 16},
        {"9V.9E9", Flt(8), F64(1e15), kCallers, 16, 16},
        {"9V.9E99", Flt(8), F64(1e15), kCallers, 0, 0},
        {"999V.99", Packed(7, 2), PackedValue("1234567", 0xC), kCallers, 16, 16},
        {"99V.9", Packed(5, 2), PackedValue("09999", 0xC), kCallers, 16, 16},
        {"9V.9", Packed(5, 4), PackedValue("00004", 0xC), kCallers, 0, 12},
        {"9V.9", Flt(8), F64(0.25), noteDropped, 0, 12},
        {"9V.99", Flt(8), F64(0.25), noteDropped, 0, 0},
        {"9(5)", Bin(4), I32(1), kCallers, 16, 24},
        {"ZZ**", Bin(4), I32(1), kCallers, 16, 0},
        {"-----9", Ext(PUWC_T_EXTF_SINGLE), Str("+1.00000E+00"), kCallers, 16, 24},
    };
    for (const Case& c : cases) {
        const Edited e = Edit(c.sdesc, c.svalue, Picture(c.picture), c.opt);
        EXPECT_EQ(e.outcome.result, c.result) << c.picture;
        EXPECT_EQ(e.outcome.detail, c.detail) << c.picture;
        EXPECT_TRUE(e.guardIntact) << c.picture;
    }
    // A negative packed zero is edited as a value: its sign prints, with the warning.
    const Edited e = Edit(Packed(5, 2), PackedValue("00000", 0xD), Picture("-----9V.99"));
    EXPECT_EQ(e.outcome.result, 0);
    EXPECT_EQ(e.outcome.detail, 12);
    EXPECT_EQ(e.text, "    -0.00");
    // '9' is an edited target for binary and floating sources only.
    EXPECT_EQ(Edit(Bin(2), I16(-1), Picture("-----9", PUWC_T_EDITED2)).text, "    -1");
    EXPECT_EQ(Edit(Packed(3, 0), PackedValue("001", 0xC), Picture("-----9", PUWC_T_EDITED2)).outcome.detail, 24);
}

// Includes the lowest 16-bit and 32-bit integers, whose magnitudes do not fit their own signed
// types, and mantissas of 15 digits, where 3.141592653589793 ends in ...979 because the last 3 is
// rounded off.
TEST(Edit, CallersPicturesForEachSourceType) {
    CheckEdits({
        {"-----9", Bin(2), I16(-1234), " -1234"},
        {"-----9", Bin(2), I16(-32768), "-32768"},
        {"----------9", Bin(4), I32(-2147483647 - 1), "-2147483648"},
        {"-9V.99999ES99", Flt(4), F32(-1234.5f), "-1.23450E+03"},
        {"-9V.99999999999999ES999", Flt(8), F64(3.141592653589793), " 3.14159265358979E+000"},
        {"-9V.99999999999999ES999", Flt(8), F64(-1e-5), "-1.00000000000000E-005"},
        {"-9V.99999999999999ES999", Flt(8), F64(0.0), " 0.00000000000000E+000"},
        {"-----9V.99", Packed(7, 2), PackedValue("1234567", 0xD), "-12345.67"},
        {"-----9V.99", Zoned(7, 2), ZonedValue("0000005", 4), "     0.05"},
        {"---9", Packed(3, 0), PackedValue("123", 0xC), " 123"},
    });
}

// Had the first edit stored its compiled form in the descriptor, the second call would take a
// different path and the final comparison would fail.
TEST(Edit, DescriptorIsUnchangedAndCompiledAgainEachCall) {
    const Bytes desc = Picture("ZZ,ZZ9");
    const Bytes copy = desc;
    EXPECT_EQ(Edit(Bin(4), I32(1234), desc).text, " 1,234");
    EXPECT_EQ(Edit(Bin(4), I32(1234), desc).text, " 1,234");
    EXPECT_EQ(desc, copy);
}

TEST(Edit, CompiledBlockWithCodesOutsideTheTable) {
    // Output length 6 of which the last two positions hold code 51 and code 0: blanks, nothing beyond.
    Bytes block = {PUWC_T_EDITED, 6, 4, 0x80, 0x01, 0, 0, 0, 20, 20, 20, 20, 51, 0};
    // The four codes 20 use up all four mantissa digits, so the two blanks can only come from the
    // unknown codes.
    const Edited e = Edit(Bin(4), I32(1234), block);
    EXPECT_EQ(e.outcome.result, 0);
    EXPECT_EQ(e.text, "1234  ");
    EXPECT_TRUE(e.guardIntact);
    // A block marked with the zero flag is edited in zero mode.
    Bytes zero = {PUWC_T_EDITED, 3, 3, 0x80, 0x41, 0, 0, 0, 22, 22, 20};
    // The value 7 must not appear: zero mode clears the mantissa, the two codes 22 print blanks
    // and the final 20 prints a 0.
    zero[4] |= 0x02;
    EXPECT_EQ(Edit(Bin(4), I32(7), zero).text, "  0");
}

// Compiled blocks with any header and codes edit without writing past the output length (at most 80).
TEST(Edit, AnyCompiledBlockStaysWithinItsLength) {
    // The fixed seed makes every run produce the same blocks, so the round number printed on
    // failure is enough to reproduce one.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the lowest bits of such a generator repeat after very short
        // periods. The unsigned arithmetic wraps by definition.
        return static_cast<uint8_t>(seed >> 16);
    };
    // Six pairs, matching the round % 6 below; a pair added here needs that divisor changed too.
    // They cover the four source families and include two zeros, which enter zero mode.
    const Bytes sources[][2] = {{Bin(4), I32(-98765)}, {Bin(2), I16(0)}, {Flt(8), F64(-0.00123)}, {Flt(4), F32(0.0f)},
                                {Packed(7, 2), PackedValue("1234567", 0xD)}, {Zoned(5, 5), ZonedValue("00001", 4)}};
    for (int round = 0; round < 20000; ++round) {
        // Ninety codes follow the header, more than the 80 an edit reads, so a stated length of up
        // to 255 never leads past the block.
        Bytes block(8 + 90);
        for (auto& b : block) b = next();
        block[0] = PUWC_T_EDITED;
        block[4] |= PUWC_PIC_COMPILED;
        if (round % 2 == 0) block[1] %= 24; // many short outputs too
        // The stated length is cut to 80, as EditValue does; a block stating 200 must give exactly
        // 80 characters.
        const size_t length = block[1] < 80 ? block[1] : 80;
        const Bytes* src = sources[round % 6];
        const Edited e = Edit(src[0], src[1], block);
        ASSERT_TRUE(e.guardIntact) << round;
        // Random headers often lead to an overflow, which is a valid outcome; only the guard is
        // checked then.
        if (e.outcome.result == 0) {
            ASSERT_EQ(e.text.size(), length) << round;
        }
    }
}

// Every picture of one to three picture characters compiles or is refused without fault, and every accepted one
// writes exactly its output length.
TEST(Edit, EveryShortPictureEditsWithinItsLength) {
    // Fifteen characters give 15 + 225 + 3375 = 3615 pictures, each edited five times.
    const std::string alphabet = std::string("9Z*") + '\x5C' + "S+-,./BVE()";
    std::vector<std::string> pictures;
    for (char a : alphabet) {
        pictures.push_back(std::string(1, a));
        for (char b : alphabet) {
            pictures.push_back(std::string{a, b});
            for (char c : alphabet) pictures.push_back(std::string{a, b, c});
        }
    }
    int accepted = 0;
    for (const std::string& p : pictures) {
        size_t outputLength = 0;
        // 'V' only marks the decimal point and takes no output position, so "9V9" writes two
        // characters.
        for (char ch : p) outputLength += ch != 'V';
        for (int32_t v : {0, 1, -1, 12345}) {
            const Edited e = Edit(Bin(4), I32(v), Picture(p));
            ASSERT_TRUE(e.guardIntact) << p;
            if (e.outcome.result == 0) {
                EXPECT_EQ(e.text.size(), outputLength) << p << " " << v;
                // Counted for the value 0 only, so a picture adds at most one.
                accepted += v == 0;
            } else {
                // These pictures may be refused for their composition (0) or for overflow (16),
                // but never as unsupported (24).
                EXPECT_TRUE(e.outcome.detail == 0 || e.outcome.detail == 16) << p;
            }
        }
        // Runs the floating path with a negative fraction; the outcome may be either, so only the
        // guard is checked.
        const Edited f = Edit(Flt(8), F64(-12.5), Picture(p));
        ASSERT_TRUE(f.guardIntact) << p;
    }
    // Without this floor the test would still pass if the compiler refused every picture.
    EXPECT_GT(accepted, 100);
}

} // namespace
