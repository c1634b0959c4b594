// Comparison, arithmetic and move through puwccp00, and the picture blocks of puwcipb0.
#include <gtest/gtest.h>

#include <cstdlib>

#include "luwce_test_support.h"

using namespace luwce_test;

namespace {

// One compute call with its own zeroed state and work areas.
struct Compute {
    // The block points into this same object (work, state and, after Run, the operand vectors), so
    // a copied Compute would carry pointers to the original's members. Use it in place.
    alignas(8) uint8_t work[PUWC_CP_WORK_SIZE] = {};
    PUWCCPST state = {};
    PUWCCPPB block = {};
    // Run moves its arguments in here so that the pointers stored in block stay valid after Run
    // returns. A test can then call puwccp00 again on the same block, as EnquiryThenCompute and
    // the serialised call do.
    Bytes d1, v1, d2, v2;
    Bytes rdesc;
    // Has room for the longest value the tables compare, a 38-digit packed number of 20 bytes. It
    // is not cleared between two Run calls on one object.
    Bytes result = Bytes(40, 0);
    uint16_t rc = 0;

    // Sets up everything except operands and result. The rounding digit goes through signed char
    // so that -1 reaches the call as a negative value. Of the digits tried, 0 cuts 2.00 / 3 to
    // 0.66666 and 5 rounds it to 0.66667.
    Compute(int op, int sub, int rounding = 5) {
        state.size = PUWC_CP_STATE_SIZE;
        block.work = work;
        block.state = &state;
        block.operation = static_cast<uint8_t>(op);
        block.sub_operation = static_cast<uint8_t>(sub);
        block.rounding = static_cast<signed char>(rounding);
    }
    // Binds the operands and makes one call. Neither state nor work is reset here, so a second Run
    // on the same object sees the flags left by the first;
    // ReusedStateAreaFollowsTheDescriptorsPassed depends on that.
    Compute& Run(Bytes desc1, Bytes val1, Bytes desc2, Bytes val2, Bytes resultDesc = {}) {
        d1 = std::move(desc1), v1 = std::move(val1), d2 = std::move(desc2), v2 = std::move(val2);
        rdesc = std::move(resultDesc);
        block.operand1_desc = d1.data();
        block.operand1_value = v1.data();
        // An empty vector stands for an absent argument and becomes a null pointer. A move has no
        // second operand, and a comparison needs no result descriptor.
        block.operand2_desc = d2.empty() ? nullptr : d2.data();
        block.operand2_value = v2.empty() ? nullptr : v2.data();
        // Four zero bytes are not empty, so they are passed as a real descriptor that the call can
        // fill in. Leaving the argument out passes null instead.
        block.result_desc = rdesc.empty() ? nullptr : rdesc.data();
        block.result_value = result.data();
        rc = puwccp00(&block);
        return *this;
    }
    // n must not exceed the 40 bytes of result, since the end iterator is not checked.
    Bytes Result(size_t n) const { return Bytes(result.begin(), result.begin() + static_cast<long>(n)); }
};

// Sub-operation 8 answers three ways: 1 for equal, 2 when the first operand is lower, 3 when it is
// higher. The relational ones answer 5 for true and 4 for false, so 1.0 > 2.0 gives 4 and 1.0 <>
// 2.0 gives 5.
TEST(Compare, ResultBytes) {
    struct Case {
        const char* name;
        int sub;
        Bytes d1, v1, d2, v2;
        uint8_t expected;
    };
    // The padding rows show that a shorter text is extended with blanks before comparing: 'ab' is
    // higher than 'ab' 0x01 because the blank 0x20 is above 0x01. National text is extended with
    // the two-byte unit 0x81 0x40, so a trailing 0x20 0x40 ranks below the padding and the answer
    // is 2. For packed zeros the sign counts, and -0 is lower than +0.
    const Case cases[] = {
        {"1.0 ? 2.0", 8, Flt(8), F64(1.0), Flt(8), F64(2.0), 2},
        {"1.0 > 2.0", 1, Flt(8), F64(1.0), Flt(8), F64(2.0), 4},
        {"1.0 < 2.0", 4, Flt(8), F64(1.0), Flt(8), F64(2.0), 5},
        {"1.0 <> 2.0", 5, Flt(8), F64(1.0), Flt(8), F64(2.0), 5},
        {"3.0 = 3.0", 2, Flt(8), F64(3.0), Flt(8), F64(3.0), 5},
        {"3.0 <= 3.0", 6, Flt(8), F64(3.0), Flt(8), F64(3.0), 5},
        {"3.0 >= 3.0", 3, Flt(8), F64(3.0), Flt(8), F64(3.0), 5},
        {"2-byte 5 ? 4-byte -7", 8, Bin(2), I16(5), Bin(4), I32(-7), 3},
        {"float 3.0 ? binary 3", 8, Flt(4), F32(3.0f), Bin(4), I32(3), 1},
        {"packed 123.45 ? 123.450", 8, Packed(5, 2), PackedValue("12345", 0xC), Packed(6, 3),
         PackedValue("123450", 0xC), 1},
        {"packed -0 ? +0", 8, Packed(3, 0), PackedValue("000", 0xD), Packed(3, 0), PackedValue("000", 0xC), 2},
        {"packed -5 ? -7", 8, Packed(3, 0), PackedValue("005", 0xD), Packed(3, 0), PackedValue("007", 0xD), 3},
        {"binary 12 ? packed 12.5", 8, Bin(2), I16(12), Packed(3, 1), PackedValue("125", 0xC), 2},
        {"zoned 1.5 ? double 1.5", 8, Zoned(2, 1), ZonedValue("15", 4), Flt(8), F64(1.5), 1},
        {"'ab' ? 'ab  '", 8, Text(PUWC_T_CHAR, 2), Str("ab"), Text(PUWC_T_CHAR, 4), Str("ab  "), 1},
        {"'ab' ? 'ab' 0x01", 8, Text(PUWC_T_CHAR, 2), Str("ab"), Text(PUWC_T_CHAR, 3), Str("ab\x01"), 3},
        {"fixed 'b' ? variable 'a'", 8, Text(PUWC_T_CHAR, 1), Str("b"), Text(PUWC_T_VARCHAR, 5), VarStr("a"), 3},
        {"national padded with full-width spaces", 8, Text(PUWC_T_NCHAR, 2), Str("\x82\xA0"), Text(PUWC_T_VARNCHAR, 8),
         VarStr("\x82\xA0\x81\x40"), 1},
        {"national pad below a unit", 8, Text(PUWC_T_NCHAR, 4), Str("\x82\xA0\x20\x40"), Text(PUWC_T_NCHAR, 2),
         Str("\x82\xA0"), 2},
    };
    // A new Compute per row keeps state from one case out of the next. A false relation is still a
    // successful call: rc and cls are 0, and the answer is found just in the first result byte.
    for (const Case& c : cases) {
        Compute cp(PUWC_OP_COMPARE, c.sub);
        cp.Run(c.d1, c.v1, c.d2, c.v2);
        EXPECT_EQ(cp.rc, 0) << c.name;
        EXPECT_EQ(cp.state.cls, 0) << c.name;
        EXPECT_EQ(cp.result[0], c.expected) << c.name;
    }
}

// The session library's comparison: two numeric texts read as doubles, three-way.
TEST(Compare, SessionLibraryCall) {
    Compute cp(PUWC_OP_COMPARE, 8);
    // Both texts parse to exactly 12.5, so the different spellings compare equal.
    cp.Run(Flt(8), F64(std::strtod("12.50", nullptr)), Flt(8), F64(std::strtod("1.25e1", nullptr)));
    EXPECT_EQ(cp.rc, 0);
    EXPECT_EQ(cp.result[0], 1);
    // Runs on the state area left by the first comparison, and the old answer 1 in result[0] has
    // to be replaced by 2.
    cp.Run(Flt(8), F64(std::strtod("-3", nullptr)), Flt(8), F64(std::strtod("2", nullptr)));
    EXPECT_EQ(cp.result[0], 2);
}

// One row of an arithmetic table. sub is 0 for multiply, 1 for divide, 4 for add and 5 for
// subtract. Rows that expect a failure leave expected empty, because no result bytes are compared
// for them.
struct ArithCase {
    const char* name;
    int sub, rounding;
    Bytes d1, v1, d2, v2, rdesc;
    int16_t cls, detail;
    Bytes expected;
};

// Runs each row on its own Compute. A nonzero class must come with return code 16. On success the
// length of expected decides how many result bytes are compared, so bytes after it go unnoticed.
void CheckArithmetic(const std::vector<ArithCase>& cases) {
    for (const ArithCase& c : cases) {
        Compute cp(PUWC_OP_ARITH, c.sub, c.rounding);
        cp.Run(c.d1, c.v1, c.d2, c.v2, c.rdesc);
        EXPECT_EQ(cp.rc, c.cls == 0 ? 0 : 16) << c.name;
        EXPECT_EQ(cp.state.cls, c.cls) << c.name;
        EXPECT_EQ(cp.state.detail, c.detail) << c.name;
        if (c.cls == 0) {
            EXPECT_EQ(Hex(cp.Result(c.expected.size())), Hex(c.expected)) << c.name;
        }
    }
}

TEST(Arithmetic, BinaryAndFloating) {
    // Two kinds of overflow are told apart. 300 x 300 = 90000 fits the 4-byte natural type but not
    // the 2-byte result, which is class 12 detail 16; 100000 x 30000 = 3000000000 is already above
    // 2147483647 and gives class 8 detail 8. The result type decides what happens to a fraction: 7
    // / 2 is 3 in binary but 3.5 in double or packed (3,1), and the rounding digit 5 does not turn
    // -7 / 2 into -4.
    CheckArithmetic({
        {"300 x 7 into 2 bytes", 0, 5, Bin(2), I16(300), Bin(2), I16(7), Bin(2), 0, 0, I16(2100)},
        {"300 x 300 into 2 bytes", 0, 5, Bin(2), I16(300), Bin(2), I16(300), Bin(2), 12, 16, {}},
        {"100000 x 30000", 0, 5, Bin(4), I32(100000), Bin(4), I32(30000), Bin(4), 8, 8, {}},
        {"7 / 0", 1, 5, Bin(4), I32(7), Bin(4), I32(0), Bin(4), 8, 9, {}},
        {"1.5 / 0.0", 1, 5, Flt(8), F64(1.5), Flt(8), F64(0.0), Flt(8), 8, 15, {}},
        {"7 / 2 into binary", 1, 5, Bin(4), I32(7), Bin(4), I32(2), Bin(4), 0, 0, I32(3)},
        {"-7 / 2 truncates", 1, 5, Bin(4), I32(-7), Bin(4), I32(2), Bin(4), 0, 0, I32(-3)},
        {"7 / 2 into double", 1, 5, Bin(4), I32(7), Bin(4), I32(2), Flt(8), 0, 0, F64(3.5)},
        {"7 / 2 into packed (3,1)", 1, 5, Bin(4), I32(7), Bin(4), I32(2), Packed(3, 1), 0, 0, PackedValue("035", 0xC)},
        {"2.5 + binary 1 into single", 4, 5, Flt(4), F32(2.5f), Bin(2), I16(1), Flt(4), 0, 0, F32(3.5f)},
        {"single overflow", 0, 5, Flt(4), F32(3e38f), Flt(4), F32(10.0f), Flt(4), 8, 8, {}},
        {"2147483647 + 1", 4, 5, Bin(4), I32(2147483647), Bin(2), I16(1), Bin(4), 8, 8, {}},
        {"5 - 8", 5, 5, Bin(2), I16(5), Bin(2), I16(8), Bin(4), 0, 0, I32(-3)},
    });
    // An all-zero result descriptor takes the natural type.
    Compute cp(PUWC_OP_ARITH, 0);
    // The same product fails above when the result is declared as 2 bytes; here it is stored in 4.
    cp.Run(Bin(2), I16(300), Bin(2), I16(300), Bytes(4, 0));
    EXPECT_EQ(cp.rc, 0);
    // The chosen type is written back into the caller's descriptor bytes, so a descriptor that was
    // zero before the call is no longer zero after it.
    EXPECT_EQ(Hex(cp.rdesc), "23 04 0A 80");
    EXPECT_EQ(Hex(cp.Result(4)), Hex(I32(90000)));
}

TEST(Arithmetic, PackedAndZoned) {
    // The digits carry no decimal point. The scale in the descriptor places it, so "100" under
    // Packed(3, 2) is 1.00.
    const Bytes one00 = PackedValue("100", 0xC), two00 = PackedValue("200", 0xC), three = PackedValue("3", 0xC);
    // A 4-byte binary operand counts as 10 digits, so -1.25 x 4 has 3 + 10 = 13 digits and scale
    // 2, stored as 0000000000500 with sign D. Quotients here are developed to five decimals: 1 / 7
    // into (38,37) is 0.14285 followed by zeros. A zero sum or difference gets the positive sign
    // C. For zoned results the sign sits in the upper half of the last byte, so 3.0 ends in 0x40
    // and -3.0 in 0x50. A natural scale of 20 + 19 = 39 is refused with class 99.
    CheckArithmetic({
        {"1.00 / 3", 1, 5, Packed(3, 2), one00, Packed(1, 0), three, Bytes(4, 0), 0, 0, PackedValue("033333", 0xC)},
        {"2.00 / 3 truncated", 1, 0, Packed(3, 2), two00, Packed(1, 0), three, Packed(6, 5), 0, 0,
         PackedValue("066666", 0xC)},
        {"2.00 / 3 rounded", 1, 5, Packed(3, 2), two00, Packed(1, 0), three, Packed(6, 5), 0, 0,
         PackedValue("066667", 0xC)},
        {"1 / 7 into (38,37)", 1, 0, Packed(1, 0), PackedValue("1", 0xC), Packed(1, 0), PackedValue("7", 0xC),
         Packed(38, 37), 0, 0, PackedValue("01428500000000000000000000000000000000", 0xC)},
        {"1 / 0", 1, 5, Packed(1, 0), PackedValue("1", 0xC), Packed(1, 0), PackedValue("0", 0xC), Bytes(4, 0), 8, 9,
         {}},
        {"999 + 1 into 3 digits", 4, 5, Packed(3, 0), PackedValue("999", 0xC), Packed(1, 0), PackedValue("1", 0xC),
         Packed(3, 0), 12, 16, {}},
        {"999 + 1 into 5 digits", 4, 5, Packed(3, 0), PackedValue("999", 0xC), Packed(1, 0), PackedValue("1", 0xC),
         Packed(5, 0), 0, 0, PackedValue("01000", 0xC)},
        {"-3 + 3", 4, 5, Packed(1, 0), PackedValue("3", 0xD), Packed(1, 0), PackedValue("3", 0xC), Bytes(4, 0), 0, 0,
         PackedValue("00", 0xC)},
        {"3 - 3", 5, 5, Packed(1, 0), PackedValue("3", 0xC), Packed(1, 0), PackedValue("3", 0xC), Packed(3, 0), 0, 0,
         PackedValue("000", 0xC)},
        {"12.5 - 20", 5, 5, Packed(3, 1), PackedValue("125", 0xC), Bin(2), I16(20), Packed(5, 1), 0, 0,
         PackedValue("00075", 0xD)},
        {"-1.25 x 4", 0, 5, Packed(3, 2), PackedValue("125", 0xD), Bin(4), I32(4), Bytes(4, 0), 0, 0,
         PackedValue("0000000000500", 0xD)},
        {"zoned 1.5 x 2", 0, 5, Zoned(2, 1), ZonedValue("15", 4), Zoned(1, 0), ZonedValue("2", 4), Zoned(5, 1), 0, 0,
         {'0', '0', '0', '3', 0x40}},
        {"zoned -1.5 x 2", 0, 5, Zoned(2, 1), ZonedValue("15", 5), Zoned(1, 0), ZonedValue("2", 4), Zoned(5, 1), 0, 0,
         {'0', '0', '0', '3', 0x50}},
        {"packed 2.5 x double 2", 0, 5, Packed(2, 1), PackedValue("25", 0xC), Flt(8), F64(2.0), Flt(8), 0, 0,
         F64(5.0)},
        {"38-digit product overflows", 0, 5, Packed(38, 0), PackedValue(std::string(38, '9'), 0xC), Packed(2, 0),
         PackedValue("10", 0xC), Bytes(4, 0), 8, 8, {}},
        {"scale above 38", 0, 5, Packed(38, 20), PackedValue(std::string(38, '1'), 0xC), Packed(38, 19),
         PackedValue(std::string(38, '1'), 0xC), Bytes(4, 0), 99, 0, {}},
    });
}

TEST(Arithmetic, Enquiries) {
    struct Case {
        int sub;
        Bytes d1, d2;
        // The four descriptor bytes in hex. For packed they are type, length in bytes, digits, and
        // the scale with 0x80 added.
        const char* natural;
    };
    // For (5,2) and (3,1) the product has 5 + 3 = 8 digits and scale 2 + 1 = 3, which takes 8 / 2
    // + 1 = 5 bytes: 41 05 08 83. A sum keeps 3 places before the point and 2 after it, plus one
    // for the carry: 6 digits, scale 2. With a floating operand the natural type is floating.
    // External text operands are accepted here, although computing with one fails with detail 80
    // in ComputeValidation.
    const Case cases[] = {
        {0, Packed(5, 2), Packed(3, 1), "41 05 08 83"},
        {1, Packed(5, 2), Packed(3, 1), "41 05 09 85"},
        {4, Packed(5, 2), Packed(3, 1), "41 04 06 82"},
        {5, Packed(5, 2), Packed(3, 1), "41 04 06 82"},
        {1, Bin(2), Bin(4), "23 04 0A 80"},
        {4, Bin(4), Flt(4), "53 04 00 00"},
        {4, Flt(4), Flt(8), "53 08 00 00"},
        {4, Flt(4), Packed(3, 1), "53 04 00 00"},
        {0, Ext(PUWC_T_EXTF_SINGLE), Bin(2), "53 04 00 00"},
        {0, Ext(PUWC_T_EXTF_DOUBLE), Bin(2), "53 08 00 00"},
    };
    for (const Case& c : cases) {
        Compute cp(PUWC_OP_ARITH, c.sub);
        cp.state.flags = PUWC_CPF_ENQUIRE;
        // The operand values are just zero bytes, as the answer has to come from the descriptors.
        // No result descriptor is passed, so result_desc goes in as null.
        cp.Run(c.d1, Bytes(20, 0), c.d2, Bytes(20, 0));
        ASSERT_EQ(cp.rc, 0) << c.natural;
        // Run set this pointer to null, so a non-null value shows that the call itself supplied
        // the descriptor. The check must stop the test, because the next lines read through the
        // pointer.
        ASSERT_NE(cp.block.result_desc, nullptr);
        const uint8_t* nat = static_cast<const uint8_t*>(cp.block.result_desc);
        EXPECT_EQ(Hex(Bytes(nat, nat + 4)), c.natural);
        EXPECT_NE(cp.state.flags & PUWC_CPF_PREPARED, 0u);
    }
}

// The caller's contract: enquire the natural type, then compute into a buffer of it on the same state area.
TEST(Arithmetic, EnquiryThenCompute) {
    Compute cp(PUWC_OP_ARITH, 4);
    // The flag is set once and not touched again by the test. The second call has to compute all
    // the same, so one enquiry must use the request up.
    cp.state.flags = PUWC_CPF_ENQUIRE;
    cp.Run(Packed(5, 2), PackedValue("12345", 0xC), Packed(3, 1), PackedValue("250", 0xC));
    ASSERT_EQ(cp.rc, 0);
    ASSERT_NE(cp.block.result_desc, nullptr);
    // Calls the function directly instead of through Run, which would set result_desc back to null
    // and lose the type just enquired.
    cp.rc = puwccp00(&cp.block);
    ASSERT_EQ(cp.rc, 0);
    EXPECT_EQ(Hex(cp.Result(4)), Hex(PackedValue("014845", 0xC))); // 123.45 + 25.0 = 148.45
    // The descriptor obtained by the enquiry must still be in place and unchanged after the
    // computation.
    const uint8_t* nat = static_cast<const uint8_t*>(cp.block.result_desc);
    EXPECT_EQ(Hex(Bytes(nat, nat + 4)), "41 04 06 82");
}

TEST(Move, IntoOtherTypes) {
    struct Case {
        const char* name;
        Bytes d1, v1, rdesc;
        int16_t cls, detail;
        Bytes expected;
    };
    // Fractions are cut toward zero, so -2.75 becomes -2 and -123.99 becomes -123. A value too
    // large for a binary or floating target gives class 8 detail 8, and one too long for a decimal
    // target class 12 detail 16. The 2-byte binary target refuses -32768, although 16 bits could
    // hold it.
    const Case cases[] = {
        {"-2.75 into 4 bytes", Flt(8), F64(-2.75), Bin(4), 0, 0, I32(-2)},
        {"3e10 into 4 bytes", Flt(8), F64(3e10), Bin(4), 8, 8, {}},
        {"70000 into 2 bytes", Bin(4), I32(70000), Bin(2), 8, 8, {}},
        {"-32768 into 2 bytes", Bin(4), I32(-32768), Bin(2), 8, 8, {}},
        {"1e39 into single", Flt(8), F64(1e39), Flt(4), 8, 8, {}},
        {"2-byte into double", Bin(2), I16(-9), Flt(8), 0, 0, F64(-9.0)},
        {"'abc' into fixed 5", Text(PUWC_T_CHAR, 3), Str("abc"), Text(PUWC_T_CHAR, 5), 0, 0, Str("abc  ")},
        {"packed into binary", Packed(5, 2), PackedValue("12399", 0xD), Bin(4), 0, 0, I32(-123)},
        {"packed into zoned overflow", Packed(5, 0), PackedValue("12345", 0xC), Zoned(3, 0), 12, 16, {}},
        {"character into binary", Text(PUWC_T_CHAR, 2), Str("12"), Bin(4), 16, 71, {}},
        {"into an edited item", Bin(4), I32(1), {PUWC_T_EDITED, 0, 0, 0, 0, 0, 1, 0, '9'}, 16, 80, {}},
    };
    for (const Case& c : cases) {
        Compute cp(PUWC_OP_MOVE, 0);
        // A move takes one operand, so the second descriptor and value are passed as null.
        cp.Run(c.d1, c.v1, {}, {}, c.rdesc);
        EXPECT_EQ(cp.rc, c.cls == 0 ? 0 : 16) << c.name;
        EXPECT_EQ(cp.state.cls, c.cls) << c.name;
        EXPECT_EQ(cp.state.detail, c.detail) << c.name;
        if (c.cls == 0) {
            EXPECT_EQ(Hex(cp.Result(c.expected.size())), Hex(c.expected)) << c.name;
        }
    }
}

// Most rows spoil one argument of an otherwise acceptable call, and the detail code tells which
// check refused it. Details 1 to 8 concern the block itself, 60 and 70 an operand or result type
// that cannot be computed with, 71 a pair of types that do not go together, and 80 a descriptor
// that is not supported.
TEST(ComputeValidation, EveryFailureOfTheTable) {
    struct Case {
        const char* name;
        uint32_t size;
        bool work;
        int rounding, op, sub;
        Bytes d1, d2, rdesc;
        int16_t cls, detail;
    };
    const Bytes b4 = Bin(4), ch = Text(PUWC_T_CHAR, 4);
    const Case cases[] = {
        {"size word", 127, true, 5, 5, 8, b4, b4, {}, 16, 1},
        {"no work area", 128, false, 5, 5, 8, b4, b4, {}, 16, 3},
        {"rounding 10", 128, true, 10, 5, 8, b4, b4, {}, 16, 4},
        {"rounding -1", 128, true, -1, 5, 8, b4, b4, {}, 16, 4},
        {"operation 3", 128, true, 5, 3, 0, b4, b4, {}, 16, 5},
        {"arithmetic sub 2", 128, true, 5, 2, 2, b4, b4, b4, 16, 6},
        {"comparison sub 7", 128, true, 5, 5, 7, b4, b4, {}, 16, 7},
        {"move sub 1", 128, true, 5, 16, 1, b4, {}, b4, 16, 8},
        {"character operand", 128, true, 5, 2, 4, ch, b4, b4, 16, 60},
        {"character result", 128, true, 5, 2, 4, b4, b4, ch, 16, 70},
        {"unrelated comparison", 128, true, 5, 5, 8, {PUWC_T_CHAR, 0, 4, 0}, {PUWC_T_NCHAR, 0, 4, 0}, {}, 16, 71},
        {"binary of 8 bytes", 128, true, 5, 5, 8, Bin(8), b4, {}, 16, 80},
        {"further decimal", 128, true, 5, 5, 8, {PUWC_T_DEC_C8, 3, 5, 0x80}, b4, {}, 16, 80},
        {"external text in a computation", 128, true, 5, 2, 4, Ext(PUWC_T_EXTF_SINGLE), b4, b4, 16, 80},
        {"decimal of 39 digits", 128, true, 5, 5, 8, {PUWC_T_PACKED, 20, 39, 0x80}, b4, {}, 16, 80},
        {"decimal scale byte 0x7F", 128, true, 5, 5, 8, {PUWC_T_PACKED, 3, 5, 0x7F}, b4, {}, 16, 80},
        {"character with number in arithmetic", 128, true, 5, 2, 0, b4, ch, b4, 16, 60},
    };
    for (const Case& c : cases) {
        Compute cp(c.op, c.sub, c.rounding);
        // Replaces the size word that the constructor filled in. This has to happen before Run,
        // which makes the call.
        cp.state.size = c.size;
        // Run does not set block.work, so the null survives until the call.
        if (!c.work) cp.block.work = nullptr;
        // Twenty zero bytes back each operand, as many as the longest length byte in the table. A
        // missing second operand stays empty and is therefore passed as null.
        cp.Run(c.d1, Bytes(20, 0), c.d2, c.d2.empty() ? Bytes() : Bytes(20, 0), c.rdesc);
        EXPECT_EQ(cp.rc, 16) << c.name;
        EXPECT_EQ(cp.state.cls, c.cls) << c.name;
        EXPECT_EQ(cp.state.detail, c.detail) << c.name;
    }
    // Without a state area there is nowhere to put class and detail, so the return code is the
    // whole report. Both entry points must cope with the null pointer.
    PUWCCPPB noState = {};
    EXPECT_EQ(puwccp00(&noState), 16);
    EXPECT_EQ(puwccp00cs(&noState), 16);
}

// A state area prepared for doubles and then used for 2-byte binaries reads the binaries by their own types.
TEST(ComputeState, ReusedStateAreaFollowsTheDescriptorsPassed) {
    Compute cp(PUWC_OP_ARITH, 4);
    cp.Run(Flt(8), F64(1.5), Flt(8), F64(2.25), Flt(8));
    ASSERT_EQ(cp.rc, 0);
    EXPECT_EQ(Hex(cp.Result(8)), Hex(F64(3.75)));
    // Confirms that the area really is marked as prepared before it is used again; otherwise the
    // next call would not exercise the reuse.
    EXPECT_NE(cp.state.flags & PUWC_CPF_PREPARED, 0u);
    // The operand vectors now hold 2 bytes each. Reading them by the earlier 8-byte types would
    // run past their ends and could not give 42.
    cp.Run(Bin(2), I16(40), Bin(2), I16(2), Bin(2));
    ASSERT_EQ(cp.rc, 0);
    EXPECT_EQ(Hex(cp.Result(2)), Hex(I16(42)));
    // The serialised form gives the same.
    cp.rc = puwccp00cs(&cp.block);
    EXPECT_EQ(cp.rc, 0);
    EXPECT_EQ(Hex(cp.Result(2)), Hex(I16(42)));
}

// Builds the picture block for a descriptor. The buffer has 8 bytes more than the block, and all
// of it starts as 0xAA, so both a write past the end and a block byte left unset show up in the
// comparison.
Bytes Block(const Bytes& desc) {
    Bytes block(PUWC_PICB_SIZE + 8, 0xAA);
    PUWCIPBA arg = {desc.data(), block.data()};
    EXPECT_EQ(puwcipb0(&arg), 0);
    return block;
}

// The second header byte is the number of codes that follow, which is also the edited length; the
// third and fourth are digits and scale. Binary of 2 bytes has 06 and six codes, and packed (5,5)
// has 07 for five digits, a point and a sign. A character descriptor and a floating one of 2 bytes
// get a count of 0 and no codes.
TEST(PictureBlock, FixedAndDecimalBlocks) {
    struct Case {
        const char* name;
        Bytes desc;
        const char* header;
        std::vector<int> codes;
    };
    // Takes the vector by value and returns it with n more copies of code, so calls can be nested.
    // For binary 4 that makes 1 + 8 + 1 + 1 = 11 codes, the 0B in its header.
    auto repeat = [](std::vector<int> v, int code, int n) {
        v.insert(v.end(), static_cast<size_t>(n), code);
        return v;
    };
    const Case cases[] = {
        {"binary 2", Bin(2), "31 06 05 80 01 00 00 00", {44, 45, 45, 45, 46, 20}},
        {"binary 4", Bin(4), "31 0B 0A 80 01 00 00 00", repeat(repeat(repeat({44}, 45, 8), 46, 1), 20, 1)},
        {"binary 8", Bin(8), "31 0B 0A 80 01 00 00 00", repeat(repeat(repeat({44}, 45, 8), 46, 1), 20, 1)},
        {"single", Flt(4), "31 0D 07 86 01 02 00 00", repeat(repeat({32, 20, 85}, 20, 6), 100, 1)},
        {"0xC5", Ext(PUWC_T_EXTF_SINGLE), "31 0D 07 86 01 02 00 00", repeat(repeat({32, 20, 85}, 20, 6), 100, 1)},
        {"double", Flt(8), "31 17 10 8F 01 03 00 00", repeat(repeat({32, 20, 85}, 20, 15), 100, 1)},
        {"0xC6", Ext(PUWC_T_EXTF_DOUBLE), "31 17 10 8F 01 03 00 00", repeat(repeat({32, 20, 85}, 20, 15), 100, 1)},
        {"floating of 2", Flt(2), "31 00 00 00 01 00 00 00", {}},
        {"packed (5,5)", Packed(5, 5), "31 07 05 85 01 00 00 00", {85, 20, 20, 20, 20, 20, 65}},
        {"packed (5,0)", Packed(5, 0), "31 07 05 80 01 00 00 00", {20, 20, 20, 20, 20, 85, 65}},
        {"0xE3 (4,1)", {PUWC_T_DEC_E3, 3, 4, 0x81}, "31 06 04 81 01 00 00 00", {20, 20, 20, 85, 20, 65}},
        {"zoned (5,2)", Zoned(5, 2), "31 06 05 82 01 00 00 00", {20, 20, 20, 85, 20, 51}},
        {"zoned (3,0)", Zoned(3, 0), "31 04 03 80 01 00 00 00", {20, 20, 20, 85, 51}},
        {"0xC9 (4,1)", {PUWC_T_DEC_C9, 3, 4, 0x81}, "31 07 04 81 01 00 00 00", {65, 20, 20, 20, 85, 20}},
        {"0xC8 (4,1)", {PUWC_T_DEC_C8, 3, 4, 0x81}, "31 06 04 81 01 00 00 00", {51, 20, 20, 85, 20}},
        {"character", Text(PUWC_T_CHAR, 9), "31 00 09 00 01 00 00 00", {}},
    };
    for (const Case& c : cases) {
        std::vector<int> codes = c.codes;
        // The floating rows list their codes up to 100; the exponent part is added here, one 65
        // and then two 20s for single or three for double. Single thus reaches 10 + 3 = 13 codes,
        // matching 0D. The row for a floating item of 2 bytes has no codes and must stay that way.
        if (c.desc[0] == PUWC_T_FLOAT || c.desc[0] == PUWC_T_EXTF_SINGLE || c.desc[0] == PUWC_T_EXTF_DOUBLE) {
            if (!codes.empty()) codes = repeat(repeat(codes, 65, 1), 20, c.desc[1] == 4 || c.desc[0] == 0xC5 ? 2 : 3);
        }
        const Bytes b = Block(c.desc);
        EXPECT_EQ(Hex(Bytes(b.begin(), b.begin() + 8)), c.header) << c.name;
        // The header was checked just above, so it is copied from the block itself and the full
        // comparison adds the codes, the zero fill and the guard bytes.
        Bytes expected(b.begin(), b.begin() + 8);
        for (int code : codes) expected.push_back(static_cast<uint8_t>(code));
        expected.resize(PUWC_PICB_SIZE, 0);
        expected.resize(PUWC_PICB_SIZE + 8, 0xAA); // nothing beyond the 48 bytes
        EXPECT_EQ(Hex(b), Hex(expected)) << c.name;
    }
    // The largest decimal fills the block completely: 38 digits, point and sign are 40 codes, and
    // with the 8 header bytes that makes 48. The last code lands on the final byte and the guard
    // after it must be untouched.
    const Bytes big = Block(Packed(38, 0));
    EXPECT_EQ(big[1], 40);
    EXPECT_EQ(big[PUWC_PICB_SIZE - 1], 65);
    EXPECT_EQ(big[PUWC_PICB_SIZE], 0xAA);
}

// Uses the generated blocks as target descriptors of a real conversion, so the codes are tested by
// the text they produce. Packed (7,2) shows its sign at the end, as in 12345.67-, while the
// floating blocks put it first and leave a blank there for zero.
TEST(PictureBlock, BlocksEditThroughTheConverter) {
    struct Case {
        Bytes desc, value;
        std::string expected;
    };
    const Case cases[] = {
        {Bin(2), I16(-1234), " -1234"},
        {Flt(4), F32(-1234.5f), "-1.234500E+03"},
        {Flt(8), F64(3.141592653589793), "+3.141592653589794E+000"},
        {Flt(8), F64(0.0), " 0.000000000000000E+000"},
        {Packed(7, 2), PackedValue("1234567", 0xD), "12345.67-"},
        {Packed(5, 0), PackedValue("12345", 0xC), "12345.+"},
        {Zoned(5, 2), ZonedValue("12345", 4), "123.4 "},
    };
    for (const Case& c : cases) {
        const Bytes block = Block(c.desc);
        // The filler 0xEE reveals a conversion that writes more than the block's own length: the
        // byte right after the expected text must keep it.
        Bytes out(64, 0xEE);
        const Outcome o = Conv(c.desc, c.value, block, out);
        EXPECT_EQ(o.result, 0) << c.expected;
        EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(c.expected.size())), c.expected);
        EXPECT_EQ(out[c.expected.size()], 0xEE) << c.expected;
    }
}

} // namespace

namespace {

// Random operands and results, each value exactly as long as its descriptor says (sanitizer build).
TEST(ComputeRobustness, RandomOperandsStayInsideTheirValues) {
    // The fixed seed makes each run draw the same sequence, so the round number printed by a
    // failure is enough to reproduce it. The low 8 bits are dropped because the low bits of such a
    // generator repeat after short periods.
    uint32_t seed = 77;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const uint8_t types[] = {PUWC_T_BINARY, PUWC_T_FLOAT, PUWC_T_PACKED, PUWC_T_ZONED, PUWC_T_CHAR, PUWC_T_VARCHAR,
                             PUWC_T_NCHAR, PUWC_T_EXTF_SINGLE};
    // Makes descriptors whose lengths are acceptable: binary of 2 or 4 bytes, floating of 4 or 8,
    // decimals of 1 to 38 digits with a scale from 0 up to the digit count, and text of 4 to 23
    // bytes.
    auto randomDesc = [&] {
        Bytes d(4);
        d[0] = types[next() % sizeof types];
        switch (d[0]) {
        case PUWC_T_BINARY: d[1] = next() % 2 ? 2 : 4; break;
        case PUWC_T_FLOAT: d[1] = next() % 2 ? 4 : 8; break;
        case PUWC_T_PACKED:
        case PUWC_T_ZONED: {
            const int digits = 1 + static_cast<int>(next() % 38);
            d = d[0] == PUWC_T_PACKED ? Packed(digits, static_cast<int>(next() % (digits + 1)))
                                      : Zoned(digits, static_cast<int>(next() % (digits + 1)));
            break;
        }
        case PUWC_T_EXTF_SINGLE: d[1] = 12; break;
        default: d[2] = static_cast<uint8_t>(4 + next() % 20); break;
        }
        return d;
    };
    // Allocates exactly the length given by the descriptor, found in byte 2 for text and in byte 1
    // otherwise. The filling is bytes '0' to '9', so a packed value can have a plain digit where
    // its sign belongs, and the call has to bear that.
    auto valueFor = [&](const Bytes& d) {
        const bool text = d[0] == PUWC_T_CHAR || d[0] == PUWC_T_VARCHAR || d[0] == PUWC_T_NCHAR;
        Bytes v(text ? d[2] : d[1]);
        for (auto& b : v) b = static_cast<uint8_t>('0' + next() % 10);
        // Text has at least 4 bytes, so the second byte exists.
        if (d[0] == PUWC_T_VARCHAR) v[1] = 0;
        // Floating operands get ordinary finite numbers instead of the digit bytes, with the
        // vector replaced by one of the same length.
        if (d[0] == PUWC_T_FLOAT) v = d[1] == 4 ? F32(static_cast<float>(next() % 1000) / 7) : F64(next() / 3.0);
        return v;
    };
    // Pairs of operation and sub-operation that pass validation, so the rounds get as far as the
    // operands. The 7 in the draw below must follow the number of rows here.
    const int ops[][2] = {{2, 0}, {2, 1}, {2, 4}, {2, 5}, {5, 8}, {5, 3}, {16, 0}};
    for (int round = 0; round < 6000; ++round) {
        const int* op = ops[next() % 7];
        // Rounding is drawn from 0 to 9; 10 and -1 are refused by validation.
        Compute cp(op[0], op[1], static_cast<int>(next() % 10));
        const Bytes d1 = randomDesc(), d2 = randomDesc(), dr = randomDesc();
        const Bytes v1 = valueFor(d1), v2 = valueFor(d2);
        // Sized exactly to the result type, or to one byte for a comparison, so that a write one
        // byte too far leaves the allocation and is caught by the sanitizer.
        Bytes result(op[0] == PUWC_OP_COMPARE ? 1 : (dr[0] == PUWC_T_CHAR || dr[0] == PUWC_T_VARCHAR ||
                                                     dr[0] == PUWC_T_NCHAR ? dr[2] : dr[1]));
        // Fills the block by hand because Run would direct the result to the 40-byte member, where
        // a small overrun would stay hidden.
        cp.d1 = d1, cp.v1 = v1, cp.d2 = d2, cp.v2 = v2, cp.rdesc = dr;
        cp.block.operand1_desc = cp.d1.data();
        cp.block.operand1_value = cp.v1.data();
        cp.block.operand2_desc = cp.d2.data();
        cp.block.operand2_value = cp.v2.data();
        cp.block.result_desc = cp.rdesc.data();
        cp.block.result_value = result.data();
        const uint16_t rc = puwccp00(&cp.block);
        // Random types often do not go together, so a refusal is as good as a result here. What
        // counts is that the call returns one of its two codes without touching foreign memory.
        ASSERT_TRUE(rc == 0 || rc == 16) << round;
    }
}

} // namespace
