// The expression language of calculated items: each check and its error, the order of the checks,
// the stored form of valid expressions, the ANSI code page's lead bytes, and very long expressions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_page.h"
#include "datadetail_internal.h"
#include "datadetail_probe.h"
#include "registry.h"
#include "scoped_machine_root.h"

namespace {

using lumo::ExpressionForm;

class ExpressionTest : public qv::testing::MachineRootTest {
protected:
    // The checker with the item's own number check over `aliases`.
    int Check(const std::string& expression, ExpressionForm* form = nullptr,
              std::vector<std::string> aliases = {"DATA1", "DATA2", "DATA3"}) {
        return lumo::CheckExpressionText(
            expression, aliases, [this](const LUMCString& run) { return probe_.CheckValue(run.bytes().c_str()); },
            form);
    }
    void SetCodePage(const char* acp) {
        ASSERT_EQ(qv::platform::RegSetValue(qv::platform::RegHive::LocalMachine, qv::platform::kCodePageKey,
                                            qv::platform::kCodePageValue, qv::platform::RegValue::Sz(acp)),
                  0);
    }

    CQDELDataDetailObjectNew item_;
    DataDetailProbe probe_{item_};
};

TEST_F(ExpressionTest, EachCheckGivesItsError) {
    struct Case {
        const char* expression;
        int result;
    };
    const Case cases[] = {
        // Valid: a unary minus at the start and after "(", division by a constant zero.
        {"-DATA1", 0},
        {"(-2)*DATA2", 0},
        {"DATA1/0", 0},
        {"((DATA1+2.5)*DATA3)-10", 0},
        // Numbers.
        {"1.2.3+DATA1", 1},
        {"DATA1.5", 1},
        {"1.+DATA1", 1},
        {".5+DATA1", 1},
        {"DATA1*(.5)", 1},
        // Parentheses.
        {"((DATA1)", 2},
        {"(DATA1", 2},
        {")DATA1(", 1},
        {"DATA1)+(2", 1},
        // First and last character, pairs.
        {"*DATA1", 1},
        {"DATA1+", 1},
        {"2*-DATA1", 3},
        {"DATA1+*2", 3},
        {"2(3)+DATA1", 1},
        {"DATA1DATA2", 1},
        {"(DATA1)(DATA2)", 1},
        {"(DATA1)2", 1},
        {"DTA1", 1},
        {"data1", 1},
        {"DATA1 +DATA2", 1},
        {" DATA1", 1},
        {"DATA1 ", 1},
        {"DATA1?", 1},
        // References.
        {"DATA0", 4},
        {"DATA007", 4},
        {"DATA9", 4},
        {"DATA4+DATA1", 4},
        {"DATATA1", 4},
        {"DA5+DATA1", 4},
        {"DATA1*DA12", 4},
        // No reference, nothing.
        {"12", 5},
        {"(1+2)*3", 5},
        {"", 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Check(c.expression), c.result) << c.expression;
}

TEST_F(ExpressionTest, TheFirstFailingCheckGivesTheError) {
    struct Case {
        const char* expression;
        int result;
        const char* why;
    };
    const Case cases[] = {
        {"1.2.3+(DATA1", 1, "numbers before parentheses"},
        {"+(DATA1", 2, "parentheses before the first character"},
        {")+DATA1", 1, "a closing one first, before the pairs"},
        {"DATA9+*DATA1", 3, "pairs before references"},
        {"DATA9+", 1, "the last character before references"},
        {"DATA9+DATA1.5", 4, "references from the left"},
        {"DATA1.5+DATA9", 1, "a point after a reference's digits"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Check(c.expression), c.result) << c.expression << ": " << c.why;
}

TEST_F(ExpressionTest, AValidExpressionBecomesItsFormatAndReferences) {
    struct Case {
        const char* expression;
        const char* format;
        std::vector<unsigned int> references;
    };
    const std::vector<std::string> aliases = {"DATA1", "DATA2", "DATA12"};
    const Case cases[] = {
        {"DATA1+DATA1", "?+?", {1, 1}},
        {"(DATA12-3)/DATA2", "(?-3)/?", {12, 2}},
        {"-DATA2", "-?", {2}},
        {"10*(DATA1)", "10*(?)", {1}},
    };
    for (const Case& c : cases) {
        ExpressionForm form;
        ASSERT_EQ(Check(c.expression, &form, aliases), 0) << c.expression;
        EXPECT_EQ(form.format, c.format) << c.expression;
        EXPECT_EQ(form.references, c.references) << c.expression;
    }
    // An error leaves the caller's form as it was.
    ExpressionForm kept{"old", {7}};
    EXPECT_EQ(Check("DATA1+DATA3", &kept, aliases), 4);
    EXPECT_EQ(kept.format, "old");
    EXPECT_EQ(kept.references, std::vector<unsigned int>{7});
    // Only what the aliases name is an item: the item itself is never among them.
    EXPECT_EQ(Check("DATA1", nullptr, {}), 4);
    EXPECT_EQ(Check("DATA4294967296", nullptr, {"DATA4294967296"}), 4);
}

TEST_F(ExpressionTest, LeadBytesOfTheCodePageAreRefused) {
    // "(" , a Shift_JIS character, then a reference: unbalanced, but the lead byte is seen first.
    const std::string leadInside = "(\x82\xA0"
                                   "DATA1";
    const std::string leadLast = "DATA1+2\x82";
    ASSERT_EQ(qv::platform::GetACP(), 932u);
    EXPECT_EQ(Check(leadInside), 1);
    EXPECT_EQ(Check("DATA1+\x82\xA0"), 1);
    EXPECT_EQ(Check(leadLast), 1) << "the last byte is left to the pair checks";
    SetCodePage("65001");
    EXPECT_EQ(Check(leadInside), 2) << "no lead bytes in this code page";
}

TEST_F(ExpressionTest, LongAndDeepExpressionsAreCheckedWithoutRecursion) {
    constexpr std::size_t kDepth = 100000;
    const std::string deep = std::string(kDepth, '(') + "DATA1" + std::string(kDepth, ')');
    ExpressionForm form;
    ASSERT_EQ(Check(deep, &form), 0);
    EXPECT_EQ(form.format, std::string(kDepth, '(') + "?" + std::string(kDepth, ')'));
    EXPECT_EQ(Check(deep + ")"), 1);
    EXPECT_EQ(Check("(" + deep), 2);

    std::string many = "DATA2";
    for (std::size_t i = 0; i < kDepth; ++i)
        many += "+DATA3";
    ASSERT_EQ(Check(many, &form), 0);
    EXPECT_EQ(form.references.size(), kDepth + 1);
    EXPECT_EQ(form.references.front(), 2u);
    EXPECT_EQ(form.references.back(), 3u);
}

} // namespace
