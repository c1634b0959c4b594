// Entry checks, the table of type pairs, the numeric conversions and concurrent use of the converter.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <thread>

#include "luwce_test_support.h"

using namespace luwce_test;

namespace {

// Two refusals are covered in order. With no detail word Convert has nowhere to put a reason, so
// the result 16 is all the caller gets, from the locked and the stateless entry alike. With a
// detail word but no work area, the reason is stored as well. In both cases the 0xAA fill must
// survive.
TEST(ConverterEntry, NullDetailWordReturns16AndWritesNothing) {
    int32_t detail = 77;
    Bytes src = I32(5), tgt(4, 0xAA), sd = Bin(4), td = Bin(4);
    uint8_t work[PUWC_WORK_SIZE] = {};
    PUWCCVPB block = {nullptr, &kCallers, sd.data(), src.data(), td.data(), tgt.data(), nullptr, work};
    EXPECT_EQ(puwccv00(&block), 16);
    EXPECT_EQ(puwccv00_M(&block), 16);
    EXPECT_EQ(Hex(tgt), "AA AA AA AA");
    block.detail = &detail;
    // The null work area is caught before either descriptor is read, so the valid descriptors and
    // values here play no part in the outcome.
    block.work = nullptr;
    EXPECT_EQ(puwccv00(&block), 16);
    EXPECT_EQ(detail, PUWC_D_UNSUPPORTED);
    EXPECT_EQ(Hex(tgt), "AA AA AA AA");
}

// Each row breaks one limit of NumericLengthOk, SourceOk, TargetOk or FamilyOf while its other
// side stays valid, so a 24 points at that one check. The last row is the counterpart: it sits
// exactly on the limit and must get through to its routine.
TEST(ConverterEntry, DescriptorLimitsAreRefusedBeforeAnyByteIsWritten) {
    struct Case {
        const char* name;
        Bytes sdesc, svalue, tdesc;
        uint16_t result;
        int32_t detail;
    };
    const Bytes p5 = PackedValue("12345", 0xC);
    // Some rows depend on derived values. Scale byte 0x7F less 0x80 wraps to 255 as an unsigned
    // byte, far above 7 digits. Scale byte 0x86 means 6, one more than the 5 digits. Two packed
    // bytes hold 2 * 2 - 1 = 3 positions, too few for 7 digits. A variable text needs its 2 count
    // bytes plus one character, so capacity 2 is refused. In the last row 0xA6 means scale 38,
    // which leaves no integer position for 12345: overflow, 16, and not 24.
    const Case cases[] = {
        {"binary source of 8 bytes", Bin(8), Bytes(8, 0), Bin(4), 16, 24},
        {"binary target of 8 bytes", Bin(4), I32(1), Bin(8), 16, 24},
        {"floating source of 2 bytes", Flt(2), Bytes(2, 0), Bin(4), 16, 24},
        {"floating target of 2 bytes", Bin(4), I32(1), Flt(2), 16, 24},
        {"decimal target of 0 digits", Bin(4), I32(1), {PUWC_T_PACKED, 1, 0, 0x80}, 16, 24},
        {"decimal target of 39 digits", Bin(4), I32(1), {PUWC_T_PACKED, 20, 39, 0x80}, 16, 24},
        {"decimal target scale byte 0x7F", Bin(4), I32(1), {PUWC_T_PACKED, 4, 7, 0x7F}, 16, 24},
        {"zoned target scale above digits", Bin(4), I32(1), {PUWC_T_ZONED, 5, 5, 0x86}, 16, 24},
        {"packed target too short for its digits", Bin(4), I32(1), {PUWC_T_PACKED, 2, 7, 0x80}, 16, 24},
        {"decimal source of 21 bytes", {PUWC_T_PACKED, 21, 38, 0x80}, Bytes(21, 0), Bin(4), 16, 24},
        {"decimal source of 39 digits", {PUWC_T_PACKED, 20, 39, 0x80}, Bytes(20, 0), Bin(4), 16, 24},
        {"external text of 11 bytes", {PUWC_T_EXTF_SINGLE, 11, 0, 0}, Str("+1.00000E+0"), Bin(4), 16, 24},
        {"external target of 22 bytes", Bin(4), I32(1), {PUWC_T_EXTF_DOUBLE, 22, 0, 0}, 16, 24},
        {"variable character capacity 2", Text(PUWC_T_VARCHAR, 2), VarStr(""), Text(PUWC_T_CHAR, 4), 16, 24},
        {"fixed national of 1 byte", Text(PUWC_T_NCHAR, 1), Str("a"), Text(PUWC_T_NCHAR, 4), 16, 24},
        {"character of 32768 bytes", Text(PUWC_T_CHAR, 4), Str("abcd"), Text(PUWC_T_CHAR, 32768), 16, 24},
        {"unknown type code", {0x42, 4, 0, 0}, I32(1), Bin(4), 16, 24},
        {"edited source", {PUWC_T_EDITED, 0, 0, 0}, I32(1), Bin(4), 16, 24},
        {"38 digits scale 38 accepted", Packed(5, 0), p5, {PUWC_T_PACKED, 20, 38, 0xA6}, 16, 16},
    };
    for (const Case& c : cases) {
        // A fresh fill for each row keeps one row's writes from hiding another's. Forty bytes
        // would not hold the 32768-byte target, which is fine only because that row is refused
        // before the target is touched.
        Bytes out(40, 0xAA);
        const Outcome o = Conv(c.sdesc, c.svalue, c.tdesc, out);
        EXPECT_EQ(o.result, c.result) << c.name;
        EXPECT_EQ(o.detail, c.detail) << c.name;
        // The untouched target is promised for refused descriptors only. The accepted row ends in
        // an overflow inside its routine, and a decimal target is cleared there.
        if (c.detail == 24) {
            EXPECT_EQ(out, Bytes(40, 0xAA)) << c.name;
        }
    }
    // 38 digits of scale 38 take a fraction value.
    Bytes out(20, 0);
    // The source is 0.125. Twenty packed bytes have 39 positions for 38 digits, so the first
    // nibble is a zero pad and the fraction starts in the second: 0 1, then 2 5, which gives the
    // bytes 0x01 and 0x25 checked below.
    const Outcome o = Conv(Packed(3, 3), PackedValue("125", 0xC), {PUWC_T_PACKED, 20, 38, 0xA6}, out);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(out[0], 0x01);
    EXPECT_EQ(out[1], 0x25);
}

TEST(ConverterEntry, DoNothingEntriesReturnZero) {
    EXPECT_EQ(puwcst00(), 0);
    EXPECT_EQ(puwcen00(), 0);
    // The second call in a row, with no puwcst00 between, must give 0 as well.
    EXPECT_EQ(puwcen00(), 0);
}

// Source and target both start one byte into their buffers, so a direct int32_t or double access
// there would be misaligned. The converter has to copy bytes in, build the result in the aligned
// scratch and copy it back out.
TEST(ConverterEntry, UnalignedBinarySourceConvertsAsAligned) {
    Bytes buffer(9, 0);
    const Bytes v = I32(-123456);
    std::copy(v.begin(), v.end(), buffer.begin() + 1);
    const Bytes sd = Bin(4), td = Flt(8);
    int32_t detail = -1;
    uint8_t work[PUWC_WORK_SIZE] = {};
    // One byte of offset plus eight of value use the buffer up exactly, so a write past the double
    // would leave the allocation.
    Bytes target(9, 0);
    PUWCCVPB block = {&detail, &kCallers, sd.data(), buffer.data() + 1, td.data(), target.data() + 1, nullptr, work};
    // This copies the block's pointers, not what they point to. The comparison at the end would
    // therefore catch a converter that swapped the value pointers for its aligned temporaries.
    const PUWCCVPB before = block;
    ASSERT_EQ(puwccv00(&block), 0);
    double d;
    std::memcpy(&d, target.data() + 1, sizeof d);
    // Exact equality is right here because a double holds any 32-bit integer without rounding.
    EXPECT_EQ(d, -123456.0);
    EXPECT_EQ(std::memcmp(&before, &block, sizeof block), 0); // the block is left as it was
}

// Every pair of the table; a dash must give 24 and leave the target untouched.
TEST(ConverterEntry, EveryUnsupportedPairGives24BeforeWriting) {
    // Two row letters stand for the edited types: '1' for PUWC_T_EDITED and '9' for
    // PUWC_T_EDITED2. They are kept apart because packed and zoned sources reach only the first,
    // while binary and floating sources reach both.
    struct Kind {
        char row; // B binary, F floating, P packed, Z zoned, X further decimal, T external, C character, N national
        Bytes desc, value;
    };
    // The 17 kinds give 289 ordered pairs. The descriptors are within the limits, so apart from
    // edited sources, which SourceOk turns away, a 24 comes from Pick and not from a length or
    // digit check. A new kind needs a descriptor that is just as valid, or its dashes would pass
    // for the wrong reason.
    const Kind kinds[] = {
        {'B', Bin(2), I16(1)},
        {'B', Bin(4), I32(1)},
        {'F', Flt(4), F32(1)},
        {'F', Flt(8), F64(1)},
        {'P', Packed(5, 0), PackedValue("00001", 0xC)},
        {'Z', Zoned(5, 0), ZonedValue("00001", 4)},
        {'X', {PUWC_T_DEC_C8, 3, 5, 0x80}, Bytes(5, 0)},
        {'X', {PUWC_T_DEC_C9, 3, 5, 0x80}, Bytes(5, 0)},
        {'X', {PUWC_T_DEC_E3, 3, 5, 0x80}, Bytes(5, 0)},
        {'T', Ext(PUWC_T_EXTF_SINGLE), Str("+1.00000E+00")},
        {'T', Ext(PUWC_T_EXTF_DOUBLE), Str("+1.000000000000000E+000")},
        {'C', Text(PUWC_T_CHAR, 1), Str("1")},
        {'C', Text(PUWC_T_VARCHAR, 3), VarStr("1")},
        {'N', Text(PUWC_T_NCHAR, 2), Str("12")},
        {'N', Text(PUWC_T_VARNCHAR, 4), VarStr("12")},
        {'1', {PUWC_T_EDITED, 0, 0, 0, 0, 0, 3, 0, '-', '-', '9'}, Str("1")},
        {'9', {PUWC_T_EDITED2, 0, 0, 0, 0, 0, 3, 0, '-', '-', '9'}, Str("1")},
    };
    // Supported targets by source row.
    auto supported = [](char s, char t) {
        // This restates Pick's table by hand, so a change to the supported pairs has to be made in
        // both places. The further decimals appear in no branch: they pass the descriptor checks,
        // yet have no routine as source or as target.
        const std::string numbers = "BFPZ";
        switch (s) {
        case 'B':
        case 'F': return numbers.find(t) != std::string::npos || t == 'T' || t == '1' || t == '9';
        case 'P':
        case 'Z': return numbers.find(t) != std::string::npos || t == 'T' || t == '1';
        case 'T': return numbers.find(t) != std::string::npos || t == 'T';
        case 'C': return numbers.find(t) != std::string::npos || t == 'C';
        case 'N': return t == 'N';
        default: return false;
        }
    };
    for (const Kind& s : kinds) {
        for (const Kind& t : kinds) {
            Bytes out(40, 0xAA);
            const Outcome o = Conv(s.desc, s.value, t.desc, out);
            const std::string pair = Hex({s.desc[0], s.desc[1]}) + " -> " + Hex({t.desc[0], t.desc[1]});
            if (supported(s.row, t.row)) {
                // Only the reason 24 is excluded. A supported pair may still fail on its value,
                // and the values are judged by the conversion tests instead.
                EXPECT_NE(o.detail, 24) << pair;
            } else {
                EXPECT_EQ(o.result, 16) << pair;
                EXPECT_EQ(o.detail, 24) << pair;
                EXPECT_EQ(out, Bytes(40, 0xAA)) << pair;
            }
        }
    }
}

TEST(NumericConversion, BinaryAndFloating) {
    // A failing row here expects the target's old bytes. Convert copies them into scratch first
    // and copies scratch back whatever the outcome, so a routine that fails without writing leaves
    // the caller's value as it was. Failing decimal sources behave differently and clear a binary
    // target.
    const Bytes untouched2(2, 0xAA), untouched4(4, 0xAA);
    // A row holds name, source descriptor, source value, target descriptor, options, result,
    // detail and expected target bytes. Rounding moves halves away from zero and comes before the
    // range test: 32767.5 becomes 32768 and is refused, while -32768.4 moved by a half is
    // -32768.9, still above -32769, and truncates to -32768. 16777217 is 2^24 + 1, which a single
    // cannot hold, so it becomes 16777216. Too large for a single fails with 16, but too small
    // gives zero without any warning.
    CheckConversions({
        {"-1 widened", Bin(2), I16(-1), Bin(4), kCallers, 0, 0, I32(-1)},
        {"40000 into 2 bytes", Bin(4), I32(40000), Bin(2), kCallers, 16, 16, untouched2},
        {"-32768 into 2 bytes", Bin(4), I32(-32768), Bin(2), kCallers, 0, 0, I16(-32768)},
        {"4-byte int into single rounds", Bin(4), I32(16777217), Flt(4), kCallers, 0, 0, F32(16777216.0f)},
        {"single -2147483648.0 into 4 bytes", Flt(4), F32(-2147483648.0f), Bin(4), kCallers, 0, 0,
         I32(std::numeric_limits<int32_t>::min())},
        {"3.5e38 into single", Flt(8), F64(3.5e38), Flt(4), kCallers, 16, 16, untouched4},
        {"1e-50 into single", Flt(8), F64(1e-50), Flt(4), kCallers, 0, 0, F32(0.0f)},
        {"2.5 rounds to 3", Flt(8), F64(2.5), Bin(4), kCallers, 0, 0, I32(3)},
        {"-2.5 rounds to -3", Flt(8), F64(-2.5), Bin(4), kCallers, 0, 0, I32(-3)},
        {"2.5 truncates to 2", Flt(8), F64(2.5), Bin(4), kTruncate, 0, 0, I32(2)},
        {"32767.5 overflows", Flt(8), F64(32767.5), Bin(2), kCallers, 16, 16, untouched2},
        {"-32768.4 fits", Flt(8), F64(-32768.4), Bin(2), kCallers, 0, 0, I16(-32768)},
        {"-32768.5 overflows", Flt(8), F64(-32768.5), Bin(2), kCallers, 16, 16, untouched2},
        {"infinity is invalid", Flt(8), F64(INFINITY), Bin(4), kCallers, 16, 20, untouched4},
        {"NaN is invalid", Flt(4), F32(NAN), Packed(7, 2), kCallers, 16, 20, untouched4},
    });
}

// An overflowing decimal target is cleared to zero bytes, sign nibble included, so it is neither
// the old value nor a valid packed zero. A zero result takes the plus sign even from -0.004. The
// two ways to lose all digits differ in detail: 0.004 reports 0, but 1e-9 reports 12.
TEST(NumericConversion, BinaryAndFloatingIntoDecimals) {
    // Packed(7, 2) is 4 bytes with 5 integer and 2 fraction digits, so 12345 is stored as 12 34 50
    // 0C, and 99999.995 rounds to 100000.00, which needs a sixth integer digit. A zoned sign is
    // the zone of the last byte, 4 for plus and 5 for minus: 2.75 rounds to 2.8 and ends in 0x48,
    // the letter H. Packed(10, 0) takes 6 bytes and so 11 positions, hence the leading zero in the
    // expected digits.
    CheckConversions({
        {"-2147483648 into packed (10,0)", Bin(4), I32(std::numeric_limits<int32_t>::min()), Packed(10, 0),
         kCallers, 0, 0, PackedValue("02147483648", 0xD)},
        {"-2147483648 into packed (7,2)", Bin(4), I32(std::numeric_limits<int32_t>::min()), Packed(7, 2),
         kCallers, 16, 16, Bytes(4, 0)},
        {"12345 into packed (7,2)", Bin(4), I32(12345), Packed(7, 2), kCallers, 0, 0, {0x12, 0x34, 0x50, 0x0C}},
        {"12345 into zoned (7,2)", Bin(4), I32(12345), Zoned(7, 2), kCallers, 0, 0,
         {0x31, 0x32, 0x33, 0x34, 0x35, 0x30, 0x40}},
        {"0 into zoned is plus", Bin(2), I16(0), Zoned(3, 0), kCallers, 0, 0, Str("00@")},
        {"123.456 rounded", Flt(8), F64(123.456), Packed(7, 2), kCallers, 0, 0, PackedValue("0012346", 0xC)},
        {"123.456 truncated", Flt(8), F64(123.456), Packed(7, 2), kTruncate, 0, 0, PackedValue("0012345", 0xC)},
        {"-123.455 rounded", Flt(8), F64(-123.455), Packed(7, 2), kCallers, 0, 0, PackedValue("0012346", 0xD)},
        {"0.006 rounds up", Flt(8), F64(0.006), Packed(7, 2), kCallers, 0, 0, PackedValue("0000001", 0xC)},
        {"0.004 is zero without warning", Flt(8), F64(0.004), Packed(7, 2), kCallers, 0, 0,
         PackedValue("0000000", 0xC)},
        {"-0.004 is plus zero", Flt(8), F64(-0.004), Packed(7, 2), kCallers, 0, 0, PackedValue("0000000", 0xC)},
        {"1e-9 loses its digits", Flt(8), F64(1e-9), Packed(7, 2), kCallers, 0, 12, PackedValue("0000000", 0xC)},
        {"0.0 into packed", Flt(8), F64(0.0), Packed(7, 2), kCallers, 0, 0, PackedValue("0000000", 0xC)},
        {"0.0 into zoned", Flt(8), F64(0.0), Zoned(7, 2), kCallers, 0, 0, Str("000000@")},
        {"99999.995 overflows", Flt(8), F64(99999.995), Packed(7, 2), kCallers, 16, 16, Bytes(4, 0)},
        {"1.5 into no integer positions", Flt(8), F64(1.5), Packed(3, 3), kCallers, 16, 16, Bytes(2, 0)},
        {"-0.5 into (3,0) rounds to -1", Flt(8), F64(-0.5), Packed(3, 0), kCallers, 0, 0, PackedValue("001", 0xD)},
        {"single 2.75 into zoned (3,1)", Flt(4), F32(2.75f), Zoned(3, 1), kCallers, 0, 0, Str("02H")},
    });
}

// The unusual signs depend on the target and must not be unified. Packed sign 5 counts as plus
// into binary but becomes minus into packed and zoned. Zone 3 is plus into binary, minus into
// packed, and is kept as zone 3 into zoned. Signs B and D are both negative into binary, and F
// turns into C in a packed target.
TEST(NumericConversion, FromDecimals) {
    const Bytes p1234567 = PackedValue("1234567", 0xC);
    // Detail 12 tells that a non-zero source left no non-zero digit before rounding: 0.05 with one
    // fraction digit gives 0.0, and the warning stays even when rounding then makes it 0.1.
    // Overflow is judged before and after rounding. 12345.60 needs five integer digits where (6,2)
    // has four. 99999.99 fits (6,1) when truncated to 99999.9, but when rounded the carry runs out
    // of the first digit.
    CheckConversions({
        {"packed 12345.67 rounded", Packed(7, 2), p1234567, Bin(4), kCallers, 0, 0, I32(12346)},
        {"packed 12345.67 truncated", Packed(7, 2), p1234567, Bin(4), kTruncate, 0, 0, I32(12345)},
        {"packed -123.55 rounded", Packed(5, 2), PackedValue("12355", 0xD), Bin(4), kCallers, 0, 0, I32(-124)},
        {"packed -123.55 sign B", Packed(5, 2), PackedValue("12355", 0xB), Bin(2), kCallers, 0, 0, I16(-124)},
        {"packed 40000 into 2 bytes clears", Packed(5, 0), PackedValue("40000", 0xC), Bin(2), kCallers, 16, 16,
         Bytes(2, 0)},
        {"packed -32768 into 2 bytes", Packed(5, 0), PackedValue("32768", 0xD), Bin(2), kCallers, 0, 0,
         I16(-32768)},
        {"packed 32767.5 rounds over", Packed(6, 1), PackedValue("327675", 0xC), Bin(2), kCallers, 16, 16,
         Bytes(2, 0)},
        {"packed sign F into binary", Packed(5, 0), PackedValue("12345", 0xF), Bin(4), kCallers, 0, 0, I32(12345)},
        {"packed sign F into packed", Packed(5, 0), PackedValue("12345", 0xF), Packed(5, 0), kCallers, 0, 0,
         PackedValue("12345", 0xC)},
        {"packed sign 5 into binary", Packed(5, 0), PackedValue("12345", 0x5), Bin(4), kCallers, 0, 0, I32(12345)},
        {"packed sign 5 into packed", Packed(5, 0), PackedValue("12345", 0x5), Packed(5, 0), kCallers, 0, 0,
         PackedValue("12345", 0xD)},
        {"packed sign 5 into zoned", Packed(5, 0), PackedValue("12345", 0x5), Zoned(5, 0), kCallers, 0, 0,
         Str("1234U")},
        {"zoned zone 3 into binary", Zoned(5, 0), ZonedValue("12345", 3), Bin(4), kCallers, 0, 0, I32(12345)},
        {"zoned zone 3 into packed", Zoned(5, 0), ZonedValue("12345", 3), Packed(5, 0), kCallers, 0, 0,
         PackedValue("12345", 0xD)},
        {"zoned zone 3 into zoned", Zoned(5, 0), ZonedValue("12345", 3), Zoned(5, 0), kCallers, 0, 0,
         Str("12345")},
        {"zoned -1.5 into double", Zoned(2, 1), ZonedValue("15", 5), Flt(8), kCallers, 0, 0, F64(-1.5)},
        {"packed 123.45 into single", Packed(5, 2), PackedValue("12345", 0xC), Flt(4), kCallers, 0, 0,
         F32(static_cast<float>(123.45))},
        {"packed 0.05 into (5,1) rounded", Packed(7, 2), PackedValue("0000005", 0xC), Packed(5, 1), kCallers, 0, 12,
         PackedValue("00001", 0xC)},
        {"packed 0.05 into (5,1) truncated", Packed(7, 2), PackedValue("0000005", 0xC), Packed(5, 1), kTruncate, 0,
         12, PackedValue("00000", 0xC)},
        {"packed -0.01 into (5,0)", Packed(7, 2), PackedValue("0000001", 0xD), Packed(5, 0), kCallers, 0, 12,
         PackedValue("00000", 0xC)},
        {"zoned -0.01 into zoned (5,0)", Zoned(3, 2), ZonedValue("001", 5), Zoned(5, 0), kCallers, 0, 12,
         Str("0000@")},
        {"packed 99999.99 into (6,1) truncated", Packed(7, 2), PackedValue("9999999", 0xC), Packed(6, 1), kTruncate,
         0, 0, PackedValue("0999999", 0xC)},
        {"packed 99999.99 into (6,1) rounded", Packed(7, 2), PackedValue("9999999", 0xC), Packed(6, 1), kCallers, 16,
         16, Bytes(4, 0)},
        {"packed 12345.60 into (6,2)", Packed(7, 2), PackedValue("1234560", 0xC), Packed(6, 2), kCallers, 16, 16,
         Bytes(4, 0)},
        {"packed 12345.67 into (9,4)", Packed(7, 2), p1234567, Packed(9, 4), kCallers, 0, 0,
         PackedValue("123456700", 0xC)},
        {"packed -12.5 into zoned (4,2)", Packed(3, 1), PackedValue("125", 0xD), Zoned(4, 2), kCallers, 0, 0,
         Str("125P")},
    });
}

// A decimal into floating is its digits times their powers of ten summed in double precision, then
// divided by 10 per scale position. The expected values were worked out apart from the code with
// those steps in IEEE double arithmetic; the first and the scale-39 one are one step from the nearest
// double of the exact decimal (-1234567.89 and -1e-39), which is what the steps give.
TEST(NumericConversion, DecimalsIntoFloatingFollowTheDigitSum) {
    // A packed value of 38 digits takes 20 bytes, which have 39 positions. The 39 nines also fill
    // the position that is normally a pad, and it is read like the others.
    const std::string nines38(38, '9'), nines39(39, '9');
    // Nibbles are not validated. The character ':' has the low bits 10, so "01:" with scale 1 is
    // (10 + 10) / 10 = 2.0, and '?' has 15, so "?00" is 1500. Scale 39 passes because it is
    // compared with the 39 positions, not with the declared digits. Minus zero keeps its sign
    // here, unlike in decimal targets. 39 nines are near 1e39, above the largest single, and give
    // infinity with result 0, whereas a double that is too large for a single fails with 16.
    CheckConversions({
        {"packed -1234567.89", Packed(9, 2), PackedValue("123456789", 0xD), Flt(8), kCallers, 0, 0,
         F64(-0x1.2d687e3d70a3ep+20)},
        {"packed 0.1", Packed(1, 1), PackedValue("1", 0xC), Flt(8), kCallers, 0, 0, F64(0.1)},
        {"zoned 0.3", Zoned(2, 1), ZonedValue("03", 4), Flt(8), kCallers, 0, 0, F64(0.3)},
        {"packed 9007199254740993", Packed(16, 0), PackedValue("9007199254740993", 0xC), Flt(8), kCallers, 0, 0,
         F64(9007199254740992.0)},
        {"38 nines of scale 0", Packed(38, 0), PackedValue(nines38, 0xC), Flt(8), kCallers, 0, 0,
         F64(99999999999999999999999999999999999999.0)},
        {"38 nines of scale 38", Packed(38, 38), PackedValue(nines38, 0xC), Flt(8), kCallers, 0, 0,
         F64(0.99999999999999999999999999999999999999)},
        {"1 of scale 39", Packed(38, 39), PackedValue(std::string(38, '0') + "1", 0xD), Flt(8), kCallers, 0, 0,
         F64(-0x1.5c72fb1552d86p-130)},
        {"zero", Packed(7, 2), PackedValue("0000000", 0xC), Flt(8), kCallers, 0, 0, F64(0.0)},
        {"minus zero keeps its sign", Packed(7, 2), PackedValue("0000000", 0xD), Flt(8), kCallers, 0, 0, F64(-0.0)},
        {"nibble A counts ten", Packed(3, 1), PackedValue("01:", 0xC), Flt(8), kCallers, 0, 0, F64(2.0)},
        {"leading nibble F carries", Packed(3, 0), PackedValue("?00", 0xC), Flt(8), kCallers, 0, 0, F64(1500.0)},
        {"packed -1234567.89 into single", Packed(9, 2), PackedValue("123456789", 0xD), Flt(4), kCallers, 0, 0,
         F32(static_cast<float>(-0x1.2d687e3d70a3ep+20))},
        {"39 nines into single is infinite", Packed(38, 0), PackedValue(nines39, 0xC), Flt(4), kCallers, 0, 0,
         F32(INFINITY)},
    });
    // These two checks never call the converter. They guard the hexadecimal constants above:
    // replacing those with the plain decimal literals would change the expected values by one
    // step.
    EXPECT_NE(-0x1.2d687e3d70a3ep+20, -1234567.89) << "the fixture shows a value the nearest double would miss";
    EXPECT_NE(-0x1.5c72fb1552d86p-130, -1e-39);
}

// The same conversions from several threads give the sequential results, through either reentrant form.
TEST(ConverterThreads, StatelessAndSerialisedFormsGiveSequentialResults) {
    constexpr int kThreads = 4, kRounds = 2000;
    // Each pass chains three calls: double to packed, packed to external text, and packed back to
    // double. Failures go through the ok pointer, and the loop ends at the first one, so the
    // threads themselves make no test assertions.
    auto work = [](Entry entry, int seed, bool* ok) {
        for (int i = 0; i < kRounds && *ok; ++i) {
            // With seeds 0 to 3 and i up to 1999 the values run from 0.00 to 49.99. They have two
            // decimals at most, so Packed(7, 2) holds them without overflow or real loss and the
            // way back can be compared with v. Neighbouring seeds overlap: 10.00 to 19.99 is
            // converted by both thread 0 and thread 1.
            const double v = (seed * 1000 + i) / 100.0;
            Bytes packed(4, 0), text(12, 0), back(8, 0);
            const Bytes sd = Flt(8), pd = Packed(7, 2), ed = Ext(PUWC_T_EXTF_SINGLE);
            Outcome o = Conv(sd, F64(v), pd, packed, kCallers, entry);
            *ok = *ok && o.result == 0;
            o = Conv(pd, packed, ed, text, kCallers, entry);
            *ok = *ok && o.result == 0;
            // The source is the packed result, not the text, so the text is tested for its result
            // code only. The comparison allows a small difference because the double is rebuilt
            // from digits and a division.
            o = Conv(pd, packed, sd, back, kCallers, entry);
            double d;
            std::memcpy(&d, back.data(), sizeof d);
            *ok = *ok && o.result == 0 && std::fabs(d - v) < 1e-9;
        }
    };
    // The threads of one form are joined before the next form starts, so the two forms are not run
    // against each other.
    for (Entry entry : {static_cast<Entry>(puwccv00_M), static_cast<Entry>(puwccv00cs)}) {
        // A plain array is enough: each thread writes only its own element, and the main thread
        // reads them after the joins.
        bool ok[kThreads] = {true, true, true, true};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, entry, t, &ok[t]);
        for (auto& th : threads) th.join();
        for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(ok[t]) << t;
    }
}

} // namespace

namespace {

// Random descriptors and values, each value buffer exactly as long as its descriptor says: the sanitizer build
// shows that no conversion reads or writes outside them.
TEST(ConverterRobustness, RandomDescriptorsStayInsideTheirValues) {
    // The fixed seed makes each run draw the same sequence, so a reported round number can be
    // reproduced. Adding, removing or reordering a call of next() changes all later rounds.
    uint32_t seed = 2024;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after very short periods, the lowest simply
        // alternating, which would show in the small remainders taken below. Dropping eight bits
        // avoids that. The product wraps modulo 2^32, which is well defined for unsigned values.
        return seed >> 8;
    };
    const uint8_t types[] = {PUWC_T_BINARY,    PUWC_T_FLOAT,       PUWC_T_PACKED,      PUWC_T_ZONED, PUWC_T_DEC_C8,
                             PUWC_T_EXTF_SINGLE, PUWC_T_EXTF_DOUBLE, PUWC_T_CHAR,        PUWC_T_VARCHAR,
                             PUWC_T_NCHAR,     PUWC_T_VARNCHAR,    PUWC_T_EDITED,      PUWC_T_EDITED2};
    // The descriptor starts as pure noise, then the fields that matter for its type are narrowed.
    // Otherwise nearly all of them would be refused at once and the routines would hardly run. The
    // ranges still reach past the limits, so refusals are exercised too.
    auto randomDesc = [&](Bytes* desc, bool target) {
        desc->assign(8 + PUWC_PICTURE_MAX, 0);
        for (auto& b : *desc) b = static_cast<uint8_t>(next());
        (*desc)[0] = types[next() % sizeof types];
        const uint8_t t = (*desc)[0];
        if (t == PUWC_T_BINARY || t == PUWC_T_FLOAT) (*desc)[1] = static_cast<uint8_t>(next() % 10);
        // The length is drawn without regard to which of the two types was chosen, so about half
        // of these descriptors mismatch and must be refused.
        if (t == PUWC_T_EXTF_SINGLE || t == PUWC_T_EXTF_DOUBLE) (*desc)[1] = next() % 2 ? 12 : 23;
        if (t == PUWC_T_PACKED || t == PUWC_T_ZONED) {
            (*desc)[1] = static_cast<uint8_t>(next() % 40);
            (*desc)[2] = static_cast<uint8_t>(next() % 40);
            (*desc)[3] = static_cast<uint8_t>(0x80 + next() % 40);
        }
        if (t == PUWC_T_CHAR || t == PUWC_T_VARCHAR || t == PUWC_T_NCHAR || t == PUWC_T_VARNCHAR) {
            (*desc)[2] = static_cast<uint8_t>(next() % 80);
            (*desc)[3] = 0;
        }
        if (t == PUWC_T_EDITED || t == PUWC_T_EDITED2) {
            (*desc)[6] = static_cast<uint8_t>(next() % 12);
            (*desc)[7] = 0;
            // The hexadecimal escape is a backslash and ends at the S, which is no hexadecimal
            // digit. Putting B, E or 9 right after it would be read as part of the escape. The
            // string has 15 characters, the divisor used in the next line.
            const char* alphabet = "9Z*\x5CS+-,./BVE()";
            for (int i = 0; i < 12; ++i) (*desc)[8 + i] = static_cast<uint8_t>(alphabet[next() % 15]);
        }
        (void)target;
    };
    // The size follows the same length fields that ReadDesc uses. An edited descriptor has no such
    // field there, so its value gets the largest picture size.
    auto sizeOf = [](const Bytes& d) -> size_t {
        switch (d[0]) {
        case PUWC_T_CHAR:
        case PUWC_T_VARCHAR:
        case PUWC_T_NCHAR:
        case PUWC_T_VARNCHAR: return static_cast<size_t>(d[2] | (d[3] << 8));
        case PUWC_T_EDITED:
        case PUWC_T_EDITED2: return PUWC_PICTURE_MAX;
        default: return d[1];
        }
    };
    for (int round = 0; round < 40000; ++round) {
        Bytes sd, td;
        randomDesc(&sd, false);
        randomDesc(&td, true);
        // Exactly sized heap buffers (at least one byte so the pointers are valid).
        std::vector<uint8_t> sv(std::max<size_t>(sizeOf(sd), 1)), tv(std::max<size_t>(sizeOf(td), 1));
        // Arbitrary bytes also give infinities, NaNs, nibbles above 9 and odd signs, so the
        // failure paths run as well as the normal ones.
        for (auto& b : sv) b = static_cast<uint8_t>(next());
        if (sd[0] == PUWC_T_VARCHAR || sd[0] == PUWC_T_VARNCHAR) {
            // Such a count has to be clamped by SourceText: with capacity 10 and count 300 only 8
            // bytes may be read, and reading more would leave the heap buffer. The size test is
            // needed because a capacity of 0 or 1 gives a one-byte buffer.
            if (sv.size() >= 2) sv[1] = static_cast<uint8_t>(next() % 2); // counts up to 511, past many capacities
        }
        // The letter follows sign, digit, point and fraction: 3 + 5 = 8 in the short form and 3 +
        // 15 = 18 in the long one. A random byte would be an E only once in 256 draws, so few
        // texts would have the right shape.
        if (sd[0] == PUWC_T_EXTF_SINGLE && sv.size() == 12) sv[8] = 'E';
        if (sd[0] == PUWC_T_EXTF_DOUBLE && sv.size() == 23) sv[18] = 'E';
        // The result is only checked to be one of the two allowed codes. What the test is after is
        // an access outside sd, sv, td or tv, which the sanitizer reports during this call.
        const Outcome o = Conv(sd, sv, td, tv);
        ASSERT_TRUE(o.result == 0 || o.result == 16) << round;
    }
}

} // namespace
