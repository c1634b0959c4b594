/*
 * Runs short search expressions through selEnterKeywords and checks the return code, the message
 * number, the trace text and the SelQueryLogic left in the query. A fixture carries options, a
 * query set and a fresh query, so that parses do not see each other's results. One table covers
 * which expressions are accepted or refused; the tests after it look inside the built logic, at
 * its conditions, formulas, filter paths and term items. The last test repeats parsing and release
 * many times and then parses very deep grouping.
 */
#include "selsrc/selKeyword.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qevasrc/qevaTestContext.h"
#include "selsrc/selSkipChar.h"

namespace {

using qeva::testing::TestContext;

// Options for a character code and input type, with the default separators, and a query set in
// which queries 1 and 2 are registered.
struct ParseFixture {
    // Slots count from 0 but references from 1, so slots 0 and 1 make %1 and %2 resolve while %3
    // is refused until a test fills slot 2. The separators depend on the input type, which is why
    // the type goes to selSetSeparateCharacter as well as into the options.
    explicit ParseFixture(int type = SEL_INPUT_XML, int code = 0) {
        options.charCode = code;
        options.inFileType = type;
        selSetSeparateCharacter(type, &options.separate, nullptr, 1, &t.ctx);
        set.slots[0] = new SelQuery;
        set.slots[1] = new SelQuery;
    }
    // The slots hold raw pointers made with new, here and in a test that adds a third, so the set
    // is handed to selResetQuerySet when the fixture ends.
    ~ParseFixture() { selResetQuerySet(&set); }
    // The text goes in as a C string, so a zero byte inside `text` would end the expression there.
    int Parse(const std::string& text) { return selEnterKeywords(&query, text.c_str(), &options, &set, &t.ctx); }

    TestContext t;
    SelOptions options{};
    SelQuerySet set;
    SelQuery query;
};

// Wraps one condition in `depth` filters: a depth of 2 gives /e{/e{/a = 'x'}}. The table uses 8,
// the deepest nesting accepted, and 9, the first one refused.
std::string Nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "/e{";
    text += "/a = 'x'";
    for (int i = 0; i < depth; ++i) text += "}";
    return text;
}

// Many rows come in pairs that sit on both sides of a limit: 1024C is accepted as a distance and
// 1025C refused, and 5C is accepted while 5c is not. Keep both halves when a rule changes, since
// one alone does not show where the limit lies.
TEST(SelKeyword, AcceptedAndRefusedExpressions) {
    struct Case {
        std::string text;
        bool accepted;
        // With nullptr the row still demands -84 and message 5110; just the wording of the trace
        // is left unchecked.
        const char* trace;  // quoted rule of a refusal, or nullptr
        int type = SEL_INPUT_XML;
    };
    // Backslashes are doubled for C++, so 'x\\|y' reaches the parser with a single one. Some
    // refusals depend on the form and not the value: [1,1000] is out of range, while
    // [1,0000000999] is a syntax error although it means 999. A single trailing space also changes
    // the rule reported after AND. The last row ends in E3 81, the first two bytes of a three-byte
    // UTF-8 character, so the text stops in the middle of it.
    const std::vector<Case> cases = {
        {"/a = 'x'  AND  /b = 'y'", true, nullptr},
        {"/a = 'x' and /b = 'y'", false, "The number of logical operators is not correct"},
        {"/a = '(x|y)z'", true, nullptr},
        {"/a = '(x|y)'", true, nullptr},
        {"/a = '(x)|(y)'", true, nullptr},
        {"/a = 'x\\|y'", true, nullptr},
        {"/a = '[a-z]'", true, nullptr},
        {"/a = '[!-']x'", true, nullptr},
        {"/a = '[a-']x'", false, "Character range specification is inaccurate"},
        {"%1", true, nullptr},
        {"%1 AND ~(%2)", true, nullptr},
        {"~%1", false, "is unsuitable"},
        {"~(%1 AND %2)", false, "is unsuitable"},
        {"%3", false, "An illegal formula number is specified"},
        {"%", false, "Syntax error generating"},
        {Nested(8), true, nullptr},
        {Nested(9), false, "The number of nests of Filter is over the maximum number"},
        {"/a = 'x,5C,y'", true, nullptr},
        {"/a = 'x,5,y'", false, nullptr},
        {"/a = 'x,5c,y'", false, nullptr},
        {"/a = 'x,C,y'", false, nullptr},
        {"/a = 'x,1025C,y'", false, nullptr},
        {"/a = 'x,1024C,y'", true, nullptr},
        {"/a = 'x&'", false, nullptr},
        {"/a = '&x'", false, nullptr},
        {"/a = 'x&&y'", false, nullptr},
        {"/a = 'a\\<b'", false, nullptr},
        {"/a = '\\<a\\>,2W,\\<b\\>'", true, nullptr},
        {"/a = 'a,2W,b'", false, nullptr},
        {"/a = '\\<a\\>,2C,b'", false, nullptr},
        {"/a = '\\<disk\\>\\<full\\>'", true, nullptr},
        {"/a = '\\<disk\\>\\<full'", false, "An error is in phrase specification"},
        {"/a = '\\<\\>'", false, nullptr},
        {"/a > 1.5", true, nullptr},
        {"/a > '1.5'", true, nullptr},
        {"/a > 1.2.3", false, "There are two or more decimal points"},
        {"/a > -", false, "Only the mark is specified to be a keyword"},
        {"/a > 1-2", false, "There is no mark in a head"},
        {"/a = x", false, nullptr},
        {"/a == 5", false, "A numerical value cannot be specified at the time of full coincidence reference"},
        {"/a == 'a.b'", false, "The meta-character was discovered"},
        {"/a == 'a\\.b'", true, nullptr},
        {"/a = 'a.b'", true, nullptr},
        {"/a = 'a.*b.+c'", true, nullptr},
        {"/a = 'a.*.+b'", false, nullptr},
        {"/a == ''", true, nullptr},
        {"/a = 'x\\03'", false, "The meta-character specification error"},
        {"/a = 'x\\41'", true, nullptr},
        {"/a = 'x' /b = 'y'", false, "The number of logical operators is not correct"},
        {"/a = 1 AND", false, nullptr},
        {"/a = 1 AND ", false, "There is no XMLPath after a logical operator"},
        {"AND /a = 'x'", false, nullptr},
        {" AND /a = 'x'", false, "An excessive logical operator exists or is described by the head"},
        {"/a{/b = 'x'", false, "The number of parentheses is wrong. ParentCnt[0], CParentCnt[1]"},
        {"/a = 'x'}", false, "The number of parentheses is wrong. ParentCnt[0], CParentCnt[0]"},
        {"/a{}", false, "A reference formula is not in Filter specification"},
        {"{/a = 'x'}", false, "The path of Filter is not specified"},
        {"/a{%1}", false, "The formula number is cannot be described in the filter"},
        {"(/a = 'x'", false, "The number of parentheses is wrong"},
        {"/a = 'x')", false, "Parenthesis correspondence error"},
        {"/a = 'x' (", false, "There is no logical operator required before '('"},
        {"(/a = 'x' AND )", false, "An unnecessary logical operator exists before ')'"},
        {"/r{/name = 'a' AND /size >= 100}", true, nullptr},
        {"/a/b == 'x' AND (/a/c > 10 OR /a/d <= -2.5)", true, nullptr},
        {"//", false, "There is no comparison operator"},
        {"// = 'x'", true, nullptr},
        {"/// = 'x'", false, "Three characters of beginning are a slash"},
        {"a = 'x'", false, "The character of beginning is not a slash"},
        {"/a/ = 'x'", false, "The last character is a slash"},
        {"/a/ == 'x'", false, "The last character is a slash"},
        {"/a// = 'x'", true, nullptr},
        {"/a// == 'x'", false, "The last character is a slash"},
        {"/a/* = 'x'", true, nullptr},
        {"/a/* == 'x'", false, "Finally an asterisk exists"},
        {"/a/* = 1", false, nullptr},
        {"/a//* = 'x'", false, nullptr},
        {"/a/*// = 'x'", false, nullptr},
        {"/a/b/text() == 'x'", true, nullptr},
        {"/text() = 'x'", false, nullptr},
        {"/text()/a = 'x'", false, nullptr},
        {"/a-b = 'x'", false, nullptr},
        {"/a[1] = 'x'", false, "A mistake is in the character sequence following XmlPath. str[[]"},
        {"/a = 'x' AND /b", false, "There is no comparison operator"},
        {"/a = 'x\"", false, "Quotation mark specification error"},
        {"/a = x'y'", false, "Quotation mark specification error"},
        {"/a = '^x$'", true, nullptr},
        {"/a = 'x$y'", false, nullptr},
        {"/a = 'a-b'", false, nullptr},
        {"/a = '[1,10]'", true, nullptr},
        {"/a = '[10,1]'", false, nullptr},
        {"/a = '[1,1000]'", false, "1000 is a value besides the range"},
        {"/a = '[1,999999999]'", false, "999999999 is a value besides the range"},
        {"/a = '[1,0000000999]'", false, "Syntax error"},
        // Far more digits than a 64-bit value holds: refused, without overflow while reading them.
        {"$status = '[07,30" + std::string(123, '4') + "]' AND $tus = '[36,40]'", false, "Syntax error", SEL_INPUT_CSV},
        {"/a = '[z-a]'", false, "Character range specification is inaccurate"},
        {"/a = '~(x)'", true, nullptr},
        {"/a = 'y&~()'", false, nullptr},
        {"/a = 'x\\'", false, nullptr},
        {"$Result != 'F'", true, nullptr, SEL_INPUT_CSV},
        {"$_ = 'error&(disk|memory)'", true, nullptr, SEL_INPUT_CSV},
        {"$_ > 'x'", false, "The CSV retrieval type is improper", SEL_INPUT_CSV},
        {"$_ = 5", false, nullptr, SEL_INPUT_CSV},
        {"Result = 'x'", false, "There is no dollar in the start of the CSV label", SEL_INPUT_CSV},
        {"/r{/a = 'x'}", false, "The filter cannot be used by the CSV retrieval", SEL_INPUT_CSV},
        {"/a = 'x'\xE3\x81", false, "The inaccurate character was discovered"},
    };
    for (const Case& c : cases) {
        // A new fixture for each row keeps the trace and message of one refusal from satisfying
        // the checks of the next.
        ParseFixture f(c.type);
        int rc = f.Parse(c.text);
        if (c.accepted) {
            EXPECT_EQ(rc, 0) << c.text << "\n" << f.t.trace();
            // Formula numbers start at 1, so a root above 0 shows that the parse produced a
            // formula to evaluate and did not merely return 0.
            EXPECT_GT(f.query.logic.root, 0) << c.text;
            continue;
        }
        EXPECT_EQ(rc, -84) << c.text;
        EXPECT_EQ(f.t.id(), 5110) << c.text;
        // A refusal may come late, after earlier conditions were already read, as in /a = 'x' AND
        // /b; the formulas must be gone even then.
        EXPECT_TRUE(f.query.logic.formulas.empty()) << c.text;
        if (c.trace != nullptr) {
            // The expected wording is looked up as a substring, so a row may quote just a part of
            // the rule and the trace may hold other lines around it.
            EXPECT_NE(f.t.trace().find(c.trace), std::string::npos) << c.text << "\n" << f.t.trace();
        }
    }
}

TEST(SelKeyword, EmptyOrMissingText) {
    // Calls selEnterKeywords directly because Parse takes a std::string, which cannot carry a null
    // pointer. Both forms of missing text give message 5100, not the 5110 of a refused expression.
    for (const char* text : {"", static_cast<const char*>(nullptr)}) {
        ParseFixture f;
        EXPECT_EQ(selEnterKeywords(&f.query, text, &f.options, &f.set, &f.t.ctx), -84);
        EXPECT_EQ(f.t.id(), 5100);
        EXPECT_EQ(f.t.ctx.current->args[0].word1, 2);
        EXPECT_NE(f.t.trace().find("The reference formula is not set up"), std::string::npos);
    }
}

// Reduces a formula to the order of its item kinds, so a test can compare the whole shape at once
// and check the item values it cares about separately.
std::vector<uint8_t> Kinds(const SelFormula& f) {
    std::vector<uint8_t> kinds;
    for (const SelFormulaItem& item : f.items) kinds.push_back(item.kind);
    return kinds;
}

// Both comparisons name the path /a, so it is stored once as condition 1, and the terms x and y
// become conditions 2 and 3. Each comparison gives a formula of kind A, numbered 1 and 2, and the
// Z formula numbered 3 joins them with AND and is the root.
TEST(SelKeyword, SharedPathTermsAndFormulas) {
    ParseFixture f;
    ASSERT_EQ(f.Parse("/a = 'x' AND /a = 'y'"), 0);
    const SelQueryLogic& l = f.query.logic;
    ASSERT_EQ(l.conditions.size(), 3U);
    EXPECT_EQ(l.conditions[0].kind, SEL_REC_PATH);
    EXPECT_EQ(l.conditions[0].number, 1);
    EXPECT_EQ(l.conditions[0].steps, std::vector<std::string>{"a"});
    EXPECT_EQ(l.conditions[1].number, 2);
    EXPECT_EQ(l.conditions[2].number, 3);
    // The second term points back to path 1 instead of to a second copy of the path.
    EXPECT_EQ(l.conditions[2].term.pathNumber, 1);
    ASSERT_EQ(l.formulas.size(), 3U);
    EXPECT_EQ(l.formulaKinds, (std::vector<uint8_t>{SEL_FORMULA_A, SEL_FORMULA_A, SEL_FORMULA_Z}));
    EXPECT_EQ(l.root, 3);
    EXPECT_EQ(Kinds(l.formulas[2]), (std::vector<uint8_t>{SEL_ITEM_FORMULA, SEL_ITEM_AND, SEL_ITEM_FORMULA,
                                                          SEL_ITEM_END, SEL_ITEM_TERMINATOR}));
    // Item values are formula numbers counted from 1, while the vector is indexed from 0: value 1
    // means formulas[0].
    EXPECT_EQ(l.formulas[2].items[0].value, 1);
    EXPECT_EQ(l.formulas[2].items[2].value, 2);
    EXPECT_EQ(l.memory, 21 + 4096);
}

TEST(SelKeyword, RootsOfSingleConditionAndReference) {
    ParseFixture f;
    // Unequal is built as path AND NOT term, so the path must still be found for the condition to
    // hold. With a single comparison its own formula, number 1, serves as the root.
    ASSERT_EQ(f.Parse("/a != 'x'"), 0);
    EXPECT_EQ(f.query.logic.root, 1);
    EXPECT_EQ(Kinds(f.query.logic.formulas[0]),
              (std::vector<uint8_t>{SEL_ITEM_CONDITION, SEL_ITEM_AND, SEL_ITEM_NOT, SEL_ITEM_CONDITION, SEL_ITEM_END,
                                    SEL_ITEM_TERMINATOR}));
    ParseFixture g;
    // Registers query 3, which the fixture leaves out, so that the reference below can be
    // resolved.
    g.set.slots[2] = new SelQuery;
    ASSERT_EQ(g.Parse("%3"), 0);
    ASSERT_EQ(g.query.logic.formulas.size(), 1U);
    EXPECT_EQ(g.query.logic.formulaKinds[0], SEL_FORMULA_Z);
    EXPECT_EQ(g.query.logic.formulas[0].items[0].kind, SEL_ITEM_FORMULA);
    // A reference to another query is stored as its negated number, -3 for %3, which sets it apart
    // from the positive numbers of this query's own formulas.
    EXPECT_EQ(g.query.logic.formulas[0].items[0].value, -3);
}

TEST(SelKeyword, FilterPathsAndScopes) {
    ParseFixture f;
    ASSERT_EQ(f.Parse("/a{/b = 'x'}"), 0);
    const SelQueryLogic& l = f.query.logic;
    // The path inside the filter is stored complete, with the filter's steps in front: /a and /b
    // give a, b. The nested value of 1 records that it was met inside one filter.
    EXPECT_EQ(l.conditions[0].steps, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(l.conditions[0].nested, 1);
    ASSERT_EQ(l.filterPaths.size(), 1U);
    EXPECT_EQ(l.filterPaths[0].steps, std::vector<std::string>{"a"});
    EXPECT_EQ(l.filterPaths[0].number, 2);  // the filter's Z formula
    EXPECT_EQ(l.formulaKinds[1], SEL_FORMULA_Z);
    // The filter is the whole expression here, so its Z formula is the root as well and no further
    // formula joins anything.
    EXPECT_EQ(l.root, 2);

    ParseFixture g;
    // Both halves lead to the same steps a, b, but one stands at the top level and the other
    // inside a filter. Sharing one path record across the two scopes would make this count 1.
    ASSERT_EQ(g.Parse("/a/b = 'x' AND /a{/b = 'y'}"), 0);
    int paths = 0;
    for (const SelCondition& c : g.query.logic.conditions) paths += c.kind == SEL_REC_PATH;
    EXPECT_EQ(paths, 2);  // top level and filter do not share
}

TEST(SelKeyword, LogicalSumFoldsPureOrLists) {
    ParseFixture f;
    ASSERT_EQ(f.Parse("/a = 'x|y|(z)'"), 0);
    const SelQueryLogic& l = f.query.logic;
    // One path and three terms make four conditions. The three terms carry the same number 2, so a
    // hit on x, y or z counts as the same condition and the formula needs a single operand for the
    // whole list.
    ASSERT_EQ(l.conditions.size(), 4U);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(l.conditions[i].number, 2) << i;
        EXPECT_EQ(l.conditions[i].term.items[0].number, 2) << i;
    }
    EXPECT_EQ(Kinds(l.formulas[0]), (std::vector<uint8_t>{SEL_ITEM_CONDITION, SEL_ITEM_AND, SEL_ITEM_CONDITION,
                                                          SEL_ITEM_END, SEL_ITEM_TERMINATOR}));
    EXPECT_EQ(l.formulas[0].items[2].value, 2);

    ParseFixture g;
    // The second alternative holds a wildcard, so the list is no longer made of plain strings and
    // is not folded: each term stays an operand of its own next to the path.
    ASSERT_EQ(g.Parse("/a = 'x|y.z'"), 0);
    int operands = 0;
    for (const SelFormulaItem& item : g.query.logic.formulas[0].items) operands += item.kind == SEL_ITEM_CONDITION;
    EXPECT_EQ(operands, 3);  // the path and the two terms
}

TEST(SelKeyword, ItemsOfTerms) {
    ParseFixture f;
    ASSERT_EQ(f.Parse("/a == ''"), 0);
    ASSERT_EQ(f.query.logic.conditions[1].term.items.size(), 1U);
    EXPECT_EQ(f.query.logic.conditions[1].term.items[0].kind, SEL_REC_STRING);
    EXPECT_EQ(f.query.logic.conditions[1].term.items[0].text, "");
    EXPECT_EQ(f.query.logic.conditions[0].matchFlags[0], 0xFF);

    ParseFixture g;
    // The pattern splits into six items in reading order: a string, a group of alternatives, a
    // number range, a wildcard, a character range and a closing string. The anchors ^ and $ stay
    // in the text of their strings, and so does the backslash before the escaped dot.
    ASSERT_EQ(g.Parse("/a = '^a\\.b(c|d)[1,20].?[x-y]$'"), 0);
    const SelTerm& t = g.query.logic.conditions[1].term;
    ASSERT_EQ(t.items.size(), 6U);
    EXPECT_EQ(t.items[0].text, "^a\\.b");
    EXPECT_EQ(t.items[1].alternatives, (std::vector<std::string>{"c", "d"}));
    EXPECT_EQ(t.items[2].low, 1);
    EXPECT_EQ(t.items[2].high, 20);
    EXPECT_EQ(t.items[3].kind, SEL_REC_WILDCARD);
    // The wildcard .? is stored as a repeat range, from 0 to 1 characters.
    EXPECT_EQ(t.items[3].low, 0);
    EXPECT_EQ(t.items[3].high, 1);
    EXPECT_EQ(t.items[4].lowChar, "x");
    EXPECT_EQ(t.items[5].text, "$");

    ParseFixture h;
    // A proximity keyword becomes one condition holding two terms and the distance between them,
    // not two conditions joined by a formula.
    ASSERT_EQ(h.Parse("/a = 'down,10C,up'"), 0);
    const SelCondition& near = h.query.logic.conditions[1];
    EXPECT_EQ(near.kind, SEL_REC_NEAR_CHARS);
    EXPECT_EQ(near.distance, 10);
    EXPECT_EQ(near.first.items[0].text, "down");
    EXPECT_EQ(near.second.items[0].text, "up");
}

TEST(SelKeyword, ThousandParsesAndDeepGroups) {
    const char* samples[] = {"/a = 'x' AND (/b = 'y' OR /c > 3)", "/r{/a = '\\<a\\>,2W,\\<b\\>' OR /b = 'q|r'}",
                             "/a == 'a\\.b' AND /b = x", "/a = '(x|y)z&~(w)'", "/a/* != '[1,9]|.+k'"};
    for (int i = 0; i < 1000; ++i) {
        ParseFixture f;
        // The result is ignored on purpose of the mix: the third sample is refused for its
        // unquoted x, so release is also exercised after a failed parse, whose logic is already
        // empty.
        f.Parse(samples[i % 5]);
        selFreeQueryLogic(&f.query.logic);
        // The second call meets a logic that has just been released, so selFreeQueryLogic must
        // accept being repeated.
        selFreeQueryLogic(&f.query.logic);
    }
    // 30000 groups on each side of an 8-byte condition give 60008 bytes, within the 65535 allowed.
    // A parser that called itself once per parenthesis would need 30000 nested calls here, so this
    // guards the use of counters for groups.
    std::string deep(30000, '(');
    deep += "/a = 'x'";
    deep += std::string(30000, ')');
    ParseFixture f;
    EXPECT_EQ(f.Parse(deep), 0);
}

}  // namespace
