/*
 * Table-driven checks of the expression parser and of its conversion to reverse-Polish words. The
 * parser table compares the return code, a compact picture of the parse list and, where a row
 * gives one, a piece of the error trace. The conversion tests first parse, number the value slots
 * and convert through Build, then compare token words, error words and size estimates in the set
 * that Built owns. Further tests cover array growth, null arguments, constant zero divisors,
 * surplus arguments and nesting depth.
 */
#include "qevasrc/qevaParJCond.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qevasrc/qevaReturnCode.h"
#include "qevasrc/qevaTestContext.h"

namespace {

using qeva::testing::TestContext;

constexpr int kAgg = QEVA_EXPR_AGGREGATION;
constexpr int kOut = QEVA_EXPR_OUTPUT_DEF;
constexpr int kCsv = QEVA_INPUT_CSV;
constexpr int kXml = QEVA_INPUT_XML;

// A compact picture of the parse list: tokens in written order, "=" and the label, "c" when the
// composite flag is set; formulas separated by " | ".
std::string Describe(const QevaParseInfo& info) {
    std::string out;
    // Only completed formulas are drawn, so after a failure the picture stops before the failing
    // item: "sum($a),," returns -4 but still shows sum($a).
    for (int32_t f = 0; f < info.formulaCount; ++f) {
        const QevaParseFormula& formula = info.formulas[f];
        if (f > 0)
            out += " | ";
        for (int32_t t = 0; t < formula.tokenCount; ++t) {
            const QevaParseToken& tok = formula.tokens[t];
            if (t > 0)
                out += " ";
            switch (tok.kind) {
            case QEVA_TK_OPEN:
                out += "(";
                break;
            case QEVA_TK_CLOSE:
                out += ")";
                break;
            case QEVA_TK_TIMES:
                out += "*";
                break;
            case QEVA_TK_DIVIDE:
                out += "/";
                break;
            case QEVA_TK_PLUS:
                out += "+";
                break;
            case QEVA_TK_MINUS:
                out += "-";
                break;
            case QEVA_TK_INTEGER:
                // The prefix "i" tells an integer from a decimal, and a leading minus belongs to
                // the constant: "-5*sum($a)" starts with i-5, not with a separate minus token.
                out += "i" + std::to_string(qevaWordsToInt64(tok.integer));
                break;
            case QEVA_TK_DECIMAL: {
                char buf[QEVA_FIX_STRING_SIZE];
                qevaDblToString(tok.decimal, buf);
                out += std::string("d") + buf;
                break;
            }
            case QEVA_TK_ITEM:
                // The item text keeps its "$", while the label made from the expression drops it,
                // hence "$a =a".
                out += tok.args[0].text;
                break;
            default: {
                static const char* names[] = {"sum", "val", "rlen", "count", "max", "min", "avg"};
                // Function kinds run downwards from -7, so the difference is the index: count is
                // -10 and gives -7 + 10 = 3. The array must follow the enum order, and only kinds
                // -7 to -13 may reach this branch.
                out += names[QEVA_TK_SUM - tok.kind];
                out += "(";
                for (int32_t a = 0; a < tok.argCount; ++a) {
                    if (a > 0)
                        out += ";";
                    // count() without an item still carries one argument whose text is NULL; it is
                    // drawn as nothing between the parentheses.
                    out += tok.args[a].text != nullptr ? tok.args[a].text : "";
                }
                // The flag decides, because the value itself may be negative, as in avg($a,-18).
                if (tok.digitsFlag != 0)
                    out += "," + std::to_string(tok.digitsValue);
                out += ")";
            }
            }
        }
        out += " =" + std::string(formula.label);
        if (formula.composite != 0)
            out += " c";
    }
    return out;
}

struct ParseCase {
    int kind;
    int type;
    const char* text;
    int rc;
    const char* picture; // the completed formulas
    // Searched for as a substring, so a row pins only the telling part of the trace.
    const char* trace;   // a trace text expected on failure, or nullptr
};

TEST(QevaParJCond, ParsesAndRefuses) {
    // Several rows sit in pairs on either side of a limit. Eighteen nines pass as an integer while
    // the next number is -68; avg takes -18 digits but refuses 19; a long fraction ending in zeros
    // shrinks to 1.5 while one ending in 1 is -4. Blanks matter as well: "sum($a $b )" yields two
    // arguments, but without the blank before the parenthesis it is -4.
    const ParseCase cases[] = {
        {kAgg, kCsv, "sum($a)/count()", 0, "sum($a) / count() =sum(a)/count() c", nullptr},
        {kAgg, kCsv, "sum($a) total, avg($b;$c,2) mean", 0, "sum($a) =total c | avg($b;$c,2) =mean c", nullptr},
        {kAgg, kCsv, "-5*$a", -4, "", nullptr},
        {kAgg, kCsv, "-5*sum($a)", 0, "i-5 * sum($a) =-5*sum(a) c", nullptr},
        {kOut, kCsv, "{$a, val($b)}", 0, "$a =a c | val($b) =val(b)", nullptr},
        {kOut, kCsv, "{sum($a)}", 0, "sum($a) =sum(a)", nullptr},
        {kOut, kCsv, "  { (val($a)) }  ", 0, "( val($a) ) =(val(a))", nullptr},
        {kAgg, kCsv, "{$a, val($b)}", -4, "", "There is an error in sentence structure"},
        {kOut, kCsv, "$a", -4, "", nullptr},
        {kOut, kCsv, "{count()}", -4, "", "You cannot use count function for OutDef"},
        {kAgg, kCsv, "count($a) # total\n, sum($b)", 0, "count($a) =count(a) c | sum($b) =sum(b) c", nullptr},
        {kAgg, kCsv, "sum ( $a )", 0, "sum($a) =sum(a) c", nullptr},
        {kAgg, kCsv, "sum( $price ;$tax ) /2", 0, "sum($price;$tax) / i2 =sum(price;tax)/2 c", nullptr},
        {kAgg, kCsv, "su m($a)", -4, "", nullptr},
        {kAgg, kCsv, "val($a)", 0, "val($a) =val(a)", nullptr},
        {kAgg, kCsv, "rlen($a)", -4, "", "Rlen function cannot abbreviate letter several appointments"},
        {kAgg, kCsv, "rlen($a,0)", -60, "", nullptr},
        {kAgg, kCsv, "rlen($a,3)", 0, "rlen($a,3) =rlen(a,3) c", nullptr},
        {kAgg, kCsv, "rlen($a,3)+1", -4, "", nullptr},
        {kAgg, kCsv, "rlen($a;$b,3)", -4, "", "plural cannot appoint item"},
        {kAgg, kCsv, "avg($a,19)", -60, "", nullptr},
        {kAgg, kCsv, "avg($a,2.5)", -60, "", nullptr},
        {kAgg, kCsv, "avg($a,-18)", 0, "avg($a,-18) =avg(a,-18) c", nullptr},
        {kAgg, kCsv, "count($a,2)", -4, "", "Count function cannot"},
        {kAgg, kCsv, "1.5000000000000000000", 0, "d1.5 =1.5000000000000000000 c", nullptr},
        {kAgg, kCsv, "1.0000000000000000001", -4, "", nullptr},
        {kAgg, kCsv, "999999999999999999", 0, "i999999999999999999 =999999999999999999 c", nullptr},
        {kAgg, kCsv, "1000000000000000000", -68, "", "failed in conversion to integer"},
        {kAgg, kCsv, "1000000000000000000.5", -68, "", nullptr},
        {kAgg, kCsv, "123456789012345678901", -68, "", nullptr},
        {kAgg, kCsv, "((sum($a))", -4, "", "Correspondence of the parenthesis has not taken"},
        {kAgg, kCsv, "sum($a))", -4, "", "Correspondence of the parenthesis has not taken"},
        {kAgg, kXml, "sum(/r/p/text()) total", 0, "sum(/r/p/text()) =total c", nullptr},
        {kAgg, kXml, "sum(/r/p/text())", -4, "", "cannot abbreviate the label"},
        {kAgg, kXml, "/r/p/text() x", 0, "/r/p/text() =x c", nullptr},
        {kAgg, kXml, "sum(/r/text/p) x", -4, "", nullptr},
        {kAgg, kXml, "sum($a) x", -4, "", "does not match the classification"},
        {kAgg, kCsv, "sum(/r/p/text()) x", -4, "", "does not match the classification"},
        {kAgg, kCsv, "", -4, "", nullptr},
        {kAgg, kCsv, "sum($a),,", -4, "sum($a) =sum(a) c", nullptr},
        {kAgg, kCsv, "sum($a $b )", 0, "sum($a;$b) =sum(ab) c", nullptr},
        {kAgg, kCsv, "sum($a $b)", -4, "", nullptr},
        {kAgg, kCsv, "5 label", 0, "i5 =label c", nullptr},
        {kAgg, kCsv, "$a label", 0, "$a =label c", nullptr},
        {kAgg, kCsv, "sum($a)total", 0, "sum($a) =total c", nullptr},
        {kAgg, kCsv, "sum($a)x y", -4, "", nullptr},
        {kAgg, kCsv, "sum($a) to.tal", -4, "", "Prohibition charactor is included in the label"},
        {kAgg, kCsv, "sum($a.b)", -4, "", "Prohibition charactor is included in the item name"},
        {kAgg, kCsv, "-(5)", -4, "", "it was not numerical value"},
        {kAgg, kCsv, "$", -4, "", "not recognized as the item name"},
        {kAgg, kCsv, "sum(a)", -4, "", "The \"$\" is necessary"},
        {kAgg, kCsv, "1+2*3 x, (1+2)*3", 0, "i1 + i2 * i3 =x c | ( i1 + i2 ) * i3 =(1+2)*3 c", nullptr},
        {kAgg, kCsv, "sum($\xE3\x81\x82)", 0, "sum($\xE3\x81\x82) =sum(\xE3\x81\x82) c", nullptr},
        {kAgg, kCsv, "sum($a\xE3", -4, "", "cannot recognize with the designated character code"},
    };
    for (const ParseCase& c : cases) {
        // A fresh context per row keeps the trace of one row from satisfying the search of the
        // next.
        TestContext t;
        QevaParseInfo info{};
        int rc = qevaParShiftState(c.kind, c.type, 0, &info, c.text, &t.ctx);
        EXPECT_EQ(rc, c.rc) << c.text;
        EXPECT_EQ(Describe(info), c.picture) << c.text;
        if (c.trace != nullptr) {
            EXPECT_NE(t.trace().find(c.trace), std::string::npos) << c.text << "\n" << t.trace();
        }
        // Holds for each failing row, including those that name no trace text of their own.
        if (rc != 0) {
            EXPECT_NE(t.trace().find("[ERR]"), std::string::npos) << c.text;
        }
        // Freed after failures too, since a refused text can leave completed formulas in the list.
        // The NULL check that follows pins the state the header promises.
        qevaFreeParseInfo(&info);
        EXPECT_EQ(info.formulas, nullptr);
    }
}

TEST(QevaParJCond, ManyFormulasAndTokensGrow) {
    std::string text;
    for (int i = 0; i < 20; ++i) {
        if (i > 0)
            text += ", ";
        // Ten arguments and 19 tokens per formula, and 20 formulas, each exceed the growth step of
        // 8, so all three arrays have to be enlarged with their earlier contents kept.
        text += "sum($a;$b;$c;$d;$e;$f;$g;$h;$i;$j)+1+2+3+4+5+6+7+8+9";
    }
    TestContext t;
    QevaParseInfo info{};
    ASSERT_EQ(qevaParShiftState(kAgg, kCsv, 0, &info, text.c_str(), &t.ctx), 0);
    EXPECT_EQ(info.formulaCount, 20);
    // Capacity rises in steps of 8, so 20 formulas need 8, 16, then 24.
    EXPECT_EQ(info.formulaCapacity, 24);
    // One sum call plus nine pairs of operator and integer: 1 + 9 * 2 = 19.
    EXPECT_EQ(info.formulas[19].tokenCount, 19);
    EXPECT_EQ(info.formulas[19].tokens[0].argCount, 10);
    qevaFreeParseInfo(&info);
}

TEST(QevaParJCond, NullArgumentsAreInternalErrors) {
    TestContext t;
    QevaParseInfo info{};
    EXPECT_EQ(qevaParShiftState(kAgg, kCsv, 0, nullptr, "1", &t.ctx), -1);
    EXPECT_EQ(t.id(), 3005);
    // The missing text has a trace message of its own, so the trace is checked here besides the
    // code.
    EXPECT_EQ(qevaParShiftState(kAgg, kCsv, 0, &info, nullptr, &t.ctx), -1);
    EXPECT_NE(t.trace().find("There is no formula which becomes the object of syntax analysis"), std::string::npos);
    qevaFreeParseInfo(&info);
}

// ---- formula set --------------------------------------------------------------------------------

// Parses, gives every argument a slot (10, 11, ... in order of appearance) and converts.
struct Built {
    int rc = 0;
    // Starts at -1, which no 0-based item index can equal, so a test can tell "no item named" from
    // "first item".
    int32_t failing = -1;
    QevaRpnFormulaSet* set = nullptr;
    // The set is freed here also when an assertion leaves the test early. A copy would free the
    // same set twice, so Built is passed by pointer.
    ~Built() { qevaFreeRpnFormula(&set); }
};

// Returns void because ASSERT_EQ leaves the function with a plain return when the parse fails;
// results travel through out.
void Build(int kind, const char* text, Built* out) {
    TestContext t;
    QevaParseInfo info{};
    ASSERT_EQ(qevaParShiftState(kind, kCsv, 0, &info, text, &t.ctx), 0) << text << t.trace();
    // Slots from 10 upwards stand apart from the small constants in the expected words. The count
    // runs on across formulas and includes the empty argument of count(): in "sum($a)/count()" $a
    // gets 10 and count() gets 11.
    int32_t slot = 10;
    for (int32_t f = 0; f < info.formulaCount; ++f)
        for (int32_t k = 0; k < info.formulas[f].tokenCount; ++k)
            for (int32_t a = 0; a < info.formulas[f].tokens[k].argCount; ++a)
                info.formulas[f].tokens[k].args[a].slot = slot++;
    out->rc = qevaReversePolishFormula(kind, &out->set, &info, &out->failing, &t.ctx);
    // The list goes before the set is examined, so the set must own its labels and words and not
    // point into the list.
    qevaFreeParseInfo(&info);
}

std::vector<int32_t> Tokens(const QevaRpnItem& item) {
    // tokenCount includes the closing -99, so the end word is compared as well.
    return std::vector<int32_t>(item.tokens, item.tokens + item.tokenCount);
}
std::vector<int32_t> ErrorWords(const QevaRpnItem& item) {
    std::vector<int32_t> w;
    // Error words carry no count; the -99 is the only end mark, and it is put back below for the
    // comparison.
    for (int32_t i = 0; item.errorWords[i] != QEVA_TK_END; ++i)
        w.push_back(item.errorWords[i]);
    w.push_back(QEVA_TK_END);
    return w;
}

TEST(QevaParJCond, ConvertsToReversePolish) {
    struct Case {
        int kind;
        const char* text;
        std::vector<int32_t> tokens;
        std::vector<int32_t> errorWords;
        // The expected sums use 60 for an item or integer, 1 for an operator, parenthesis or ";",
        // 7 around a call's arguments and 19 for a digits argument. "(1+2)*3" is 3 * 60 + 2 + 2 =
        // 184.
        int32_t estimate;
    };
    // Arguments are combined pairwise: sum of 10, 11 and 12 becomes 10 11 -25 12 -25, and the
    // digits follow as -5 1 -14. Error words keep the written order and the written function, so a
    // lone output sum($x) evaluates as val (-8) but is reported as sum (-7). Inside a larger
    // formula the -8 disappears. "8-4-2" groups from the left.
    const Case cases[] = {
        {kAgg,
         "sum($a;$b;$c,1)",
         {10, 11, -25, 12, -25, -5, 1, -14, -99},
         {-7, -1, 10, -20, 11, -20, 12, -21, -5, 1, -2, -99},
         6 + 180 + 2 + 19 + 1},
        {kAgg, "val($x)", {10, -8, -99}, {-8, -1, 10, -2, -99}, 67},
        {kAgg, "val($x)+0", {10, -3, 0, 0, -18, -99}, {-8, -1, 10, -2, -18, -3, 0, 0, -99}, 67 + 1 + 60},
        {kOut, "{sum($x)}", {10, -8, -99}, {-7, -1, 10, -2, -99}, 67},
        {kOut, "{sum($x)*2}", {10, -3, 0, 2, -16, -99}, {-7, -1, 10, -2, -16, -3, 0, 2, -99}, 128},
        {kAgg, "sum($x)", {10, -99}, {-7, -1, 10, -2, -99}, 67},
        {kAgg,
         "1+2*3",
         {-3, 0, 1, -3, 0, 2, -3, 0, 3, -16, -18, -99},
         {-3, 0, 1, -18, -3, 0, 2, -16, -3, 0, 3, -99},
         182},
        {kAgg,
         "(1+2)*3",
         {-3, 0, 1, -3, 0, 2, -18, -3, 0, 3, -16, -99},
         {-1, -3, 0, 1, -18, -3, 0, 2, -2, -16, -3, 0, 3, -99},
         184},
        {kAgg, "rlen($s,4)", {10, -5, 4, -15, -99}, {-9, -1, 10, -21, -5, 4, -2, -99}, 86},
        {kAgg, "sum($a)/count()", {10, 11, -17, -99}, {-7, -1, 10, -2, -17, -10, -1, 11, -2, -99}, 135},
        {kAgg,
         "8-4-2",
         {-3, 0, 8, -3, 0, 4, -19, -3, 0, 2, -19, -99},
         {-3, 0, 8, -19, -3, 0, 4, -19, -3, 0, 2, -99},
         182},
    };
    for (const Case& c : cases) {
        Built b;
        Build(c.kind, c.text, &b);
        ASSERT_EQ(b.rc, 0) << c.text;
        ASSERT_EQ(b.set->itemCount, 1);
        EXPECT_EQ(Tokens(b.set->items[0]), c.tokens) << c.text;
        EXPECT_EQ(ErrorWords(b.set->items[0]), c.errorWords) << c.text;
        EXPECT_EQ(b.set->items[0].errorEstimate, c.estimate) << c.text;
        // With a single item the set's maximum must equal that item's estimate.
        EXPECT_EQ(b.set->errorEstimate, c.estimate) << c.text;
    }
    Built b;
    Build(kAgg, "1.25 x", &b);
    ASSERT_EQ(b.rc, 0);
    EXPECT_STREQ(b.set->items[0].label->text, "x");
    EXPECT_EQ(b.set->items[0].tokens[0], -4);
    // The kind word -4 and the closing -99 leave four words for the decimal value.
    EXPECT_EQ(b.set->items[0].tokenCount, 6);
}

TEST(QevaParJCond, RefusesDivisionByConstantZero) {
    struct Case {
        const char* text;
        int rc;
        int32_t failing;
    };
    // The zero test goes by value, so 0.000 and 00 are refused, and parentheses around a lone zero
    // do not hide it. (0+0) is a computed divisor and passes. With two bad items the first one is
    // named, here index 1.
    const Case cases[] = {
        {"sum($a)/0", -4, 0},
        {"sum($a)/0.000", -4, 0},
        {"sum($a)/(0)", -4, 0},
        {"sum($a)/(0+0)", 0, -1},
        {"sum($a)/1, sum($b)/0, sum($c)/0", -4, 1},
        {"0/sum($a)", 0, -1},
        {"sum($a)/00", -4, 0},
    };
    for (const Case& c : cases) {
        Built b;
        Build(kAgg, c.text, &b);
        EXPECT_EQ(b.rc, c.rc) << c.text;
        EXPECT_EQ(b.failing, c.failing) << c.text;
        EXPECT_EQ(b.set == nullptr, c.rc != 0) << c.text;
    }
}

TEST(QevaParJCond, RefusesSecondArgumentOfSingleArgumentFunctions) {
    // The blank before the closing parenthesis lets two items through the parser, so the refusal
    // has to come from the conversion, as -1 and with the item index filled in.
    for (const char* text : {"count($a $b )", "val($a $b )"}) {
        Built b;
        Build(kAgg, text, &b);
        EXPECT_EQ(b.rc, -1) << text;
        EXPECT_EQ(b.set, nullptr);
        EXPECT_EQ(b.failing, 0);
    }
}

TEST(QevaParJCond, DeepNestingIsBoundedAndFreeIsSafe) {
    // Five levels above the limit: the parser accepts the text and the conversion refuses it,
    // leaving no set behind. Fifty levels convert normally.
    std::string deep(QEVA_RPN_MAX_NESTING + 5, '(');
    deep += "1";
    deep += std::string(QEVA_RPN_MAX_NESTING + 5, ')');
    deep += " x";
    Built b;
    Build(kAgg, deep.c_str(), &b);
    EXPECT_EQ(b.rc, -1);
    EXPECT_EQ(b.set, nullptr);
    Built ok;
    std::string fine = std::string(50, '(') + "1" + std::string(50, ')') + " x";
    Build(kAgg, fine.c_str(), &ok);
    EXPECT_EQ(ok.rc, 0);

    QevaRpnFormulaSet* none = nullptr;
    // Both a NULL set and a NULL pointer to the set must be accepted.
    qevaFreeRpnFormula(&none);
    qevaFreeRpnFormula(nullptr);
}

} // namespace
