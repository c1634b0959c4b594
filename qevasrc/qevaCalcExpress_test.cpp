/*
 * Runs the formula evaluator over small slot arrays and compares return codes, result types and
 * exact decimal text. The first two tests compile a formula string and the last two pass
 * hand-written token arrays, so these also fix the postfix form the evaluator reads. Each run
 * takes its operands from the slots, works on a stack owned by the test and leaves its answer in a
 * result item. Evaluation may also write a converted number back into a slot, so later runs over
 * the same slots depend on earlier ones.
 */
#include "qevasrc/qevaCalcExpress.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qevasrc/qevaCalcTestSupport.h"
#include "qevasrc/qevaReturnCode.h"

namespace {

using namespace qeva::testing;

// One row of the table below. A row that expects a failing rc has a null result, which is not
// compared.
struct EvalCase {
    int kind;
    const char* expr;
    std::vector<QevaItemData> slots;
    int rc;
    const char* result;
};

TEST(QevaCalcExpress, EvaluatesTypedValues) {
    const int64_t k9e18 = 9000000000000000000;
    const int A = QEVA_EXPR_AGGREGATION;
    const int O = QEVA_EXPR_OUTPUT_DEF;
    std::vector<EvalCase> cases;
    // The sum 1.8 * 10^19 exceeds the int64 maximum of about 9.22 * 10^18, so it widens to lfix
    // instead of failing.
    cases.push_back({A, "sum($a)+sum($b)", {Int(k9e18), Int(k9e18)}, 0, "lfix:18000000000000000000"});
    cases.push_back({A, "sum($a)-sum($b)", {Int(k9e18), Int(-k9e18)}, 0, "lfix:18000000000000000000"});
    // A fix result must stay below 10^19, and this sum lands exactly on it, so it moves to lfix.
    cases.push_back({A, "sum($a)+sum($b)", {Fix("9999999999999999999"), Int(1)}, 0, "lfix:10000000000000000000"});
    cases.push_back({A, "sum($a)+sum($b)", {Int(2), Fix("0.5")}, 0, "fix:2.5"});
    // In a sum or difference an empty operand counts as zero, giving 0 - 5 = -5, but two empties
    // stay empty. In a product or quotient one empty operand makes the result empty.
    cases.push_back({A, "sum($a)-sum($b)", {Empty(), Int(5)}, 0, "int:-5"});
    cases.push_back({A, "sum($a)-sum($b)", {Int(5), Empty()}, 0, "int:5"});
    cases.push_back({A, "sum($a)+sum($b)", {Empty(), Empty()}, 0, "empty"});
    cases.push_back({A, "sum($a)*sum($b)", {Empty(), Int(5)}, 0, "empty"});
    cases.push_back({A, "sum($a)/sum($b)", {Int(5), Empty()}, 0, "empty"});
    cases.push_back({A, "sum($a;$b)", {Empty(), Int(5)}, 0, "int:5"});
    cases.push_back({A, "sum($a)+sum($b)", {Text(""), Int(5)}, 0, "etext"});
    cases.push_back({A, "sum($a)*sum($b)", {Int(5), Text("")}, 0, "etext"});
    cases.push_back({A, "sum($a;$b)", {Text(""), Text("")}, 0, "etext"});
    cases.push_back({A, "sum($a;$b)", {Text(""), Text("4")}, 0, "int:4"});
    cases.push_back({A, "1/3", {}, 0, "fix:0.333333333333333333"});
    cases.push_back({A, "2/(1-1)", {}, -69, nullptr});
    // The product is near 10^21. Unlike a sum, a product too large for fix is an overflow and does
    // not widen to lfix.
    cases.push_back({A, "sum($a)*sum($b)", {Fix("99999999999999999999"), Int(10)}, -68, nullptr});
    cases.push_back({A, "sum($a)*sum($b)", {Int(3), Fix("1.5")}, 0, "fix:4.5"});
    // 2^62 * 2 is 2^63, one more than int64 holds, so the product is redone as fix.
    cases.push_back({A, "sum($a)*sum($b)", {Int(1LL << 62), Int(2)}, 0, "fix:9223372036854775808"});
    // Averages combine as sum and count: 10/2 with 5/3 gives 15/5, not the mean of the two means.
    cases.push_back({A, "avg($a;$b)", {AvgInt(10, 2), AvgInt(5, 3)}, 0, "avg:15/5"});
    cases.push_back({A, "avg($a;$b)", {AvgInt(10, 2), Fix("0.5", QEVA_IT_AVG_FIX, 1)}, 0, "avg:10.5/3"});
    cases.push_back({A, "avg($a)+1", {AvgInt(10, 0)}, -68, nullptr});
    cases.push_back({O, "{avg($a;$b;$c)}", {Text("1"), Text(""), Text("2.5")}, 0, "avg:3.5/2"});
    // Text compares by numeric value; by characters "9.5" would beat "10".
    cases.push_back({A, "max($a;$b)", {Text("10"), Text("9.5")}, 0, "fix:10"});
    cases.push_back({A, "min($a;$b)", {Text("10"), Text("9.5")}, 0, "fix:9.5"});
    cases.push_back({A, "max($a;$b)", {Int(-3), Int(-3)}, 0, "int:-3"});
    // The second argument is the number of fraction digits kept, cutting toward zero. A negative
    // one clears integer digits, so -1 turns 127 into 120.
    cases.push_back({A, "sum($a,1)", {Fix("2.76")}, 0, "fix:2.7"});
    cases.push_back({A, "sum($a,1)", {Fix("-2.76")}, 0, "fix:-2.7"});
    cases.push_back({A, "sum($a,-1)", {Int(127)}, 0, "int:120"});
    cases.push_back({A, "sum($a,1)", {Empty()}, 0, "empty"});
    cases.push_back({A, "val($a)", {Text("x-1,234.5y")}, 0, "fix:-1234.5"});
    cases.push_back({A, "val($a)*2", {Text("1234567890123456789")}, -68, nullptr});
    cases.push_back({A, "rlen($a,2)", {Text("abc")}, 0, "text:ab"});
    cases.push_back({A, "rlen($a,2)", {Empty()}, 0, "text:"});
    cases.push_back({A, "sum($a)", {Int(7)}, 0, "ref:int:7"});
    for (EvalCase& c : cases) {
        Formulas f(c.kind, c.expr);
        ASSERT_NE(f.set, nullptr) << c.expr;
        // Moving empties the row's slots, so a row can run only once.
        Slots slots(std::move(c.slots));
        TestContext t;
        QevaItemDataList stack{};
        QevaItemData result{};
        int rc = qevaExecuteRPN(f.set->items[0].tokens, slots.v.data(), &stack, 0, &t.ctx, &result);
        EXPECT_EQ(rc, c.rc) << c.expr << "\n" << t.trace();
        if (c.rc == 0) {
            EXPECT_EQ(Describe(result, slots.v), c.result) << c.expr;
        }
        // The stack must be drained after a failed evaluation too.
        EXPECT_EQ(stack.count, 0);
        qevaClearItemData(&result);
        qevaFreeItemDataList(&stack);
    }
}

TEST(QevaCalcExpress, TextSlotIsConvertedOnce) {
    Formulas f(QEVA_EXPR_AGGREGATION, "sum($a)+sum($a)", true);
    Slots slots({Text("21")});
    TestContext t;
    QevaItemDataList stack{};
    QevaItemData result{};
    ASSERT_EQ(qevaExecuteRPN(f.set->items[0].tokens, slots.v.data(), &stack, 0, &t.ctx, &result), 0);
    EXPECT_EQ(Describe(result, slots.v), "int:42");
    EXPECT_EQ(slots.v[0].cachedType, QEVA_IT_INT);
    // A second use reads the cache, not the text.
    std::memcpy(slots.v[0].text, "99", 2);
    // Rereading the text here would give 99 + 99 = 198.
    ASSERT_EQ(qevaExecuteRPN(f.set->items[0].tokens, slots.v.data(), &stack, 0, &t.ctx, &result), 0);
    EXPECT_EQ(Describe(result, slots.v), "int:42");
    qevaClearItemData(&result);
    qevaFreeItemDataList(&stack);
}

} // namespace

namespace {

// Each slot caches its own number, also when "*" swaps its operands into the common order.
TEST(QevaCalcExpress, CachesFollowTheirSlots) {
    Slots slots({Text("3"), Text("1.5")});
    TestContext t;
    QevaItemDataList stack{};
    QevaItemData result{};
    // Small numbers are slot indexes, operators follow their operands, and QEVA_TK_END closes the
    // list.
    const int32_t times[] = {0, 1, QEVA_TK_TIMES, QEVA_TK_END};
    // Adds slot 0 to itself: 3 + 3 = 6. Had the product stored 1.5 in the wrong slot, this would
    // give 3.
    const int32_t twice[] = {0, 0, QEVA_TK_PLUS, QEVA_TK_END};
    ASSERT_EQ(qevaExecuteRPN(times, slots.v.data(), &stack, 0, &t.ctx, &result), 0);
    EXPECT_EQ(Describe(result, slots.v), "fix:4.5");
    ASSERT_EQ(qevaExecuteRPN(twice, slots.v.data(), &stack, 0, &t.ctx, &result), 0);
    EXPECT_EQ(Describe(result, slots.v), "int:6");
    qevaClearItemData(&result);
    qevaFreeItemDataList(&stack);
}

// The formatted text cached by the output does not replace an average slot's pair in arithmetic.
TEST(QevaCalcExpress, FormattedCacheKeepsTheAveragePair) {
    Slots slots({AvgInt(10, 4), AvgInt(5, 1)});
    // Sets by hand the state a formatted slot is in: 10/4 shown as 2.5, with the sum and count
    // still present.
    slots.v[0].cachedType = QEVA_IT_TEXT;
    slots.v[0].outText = strdup("2.5");
    slots.v[0].outTextLength = 3;
    TestContext t;
    QevaItemDataList stack{};
    QevaItemData result{};
    const int32_t combine[] = {0, 1, QEVA_TK_COMBINE_AVG, QEVA_TK_END};
    ASSERT_EQ(qevaExecuteRPN(combine, slots.v.data(), &stack, 0, &t.ctx, &result), 0);
    EXPECT_EQ(Describe(result, slots.v), "avg:15/5");
    qevaClearItemData(&result);
    qevaFreeItemDataList(&stack);
}

} // namespace
