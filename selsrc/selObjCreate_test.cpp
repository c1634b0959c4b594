/*
 * Checks keyword compilation from the expression text down to the automata. The fixture parses one
 * expression, copies its first non-path condition and splits it into parts, so that the tests can
 * look at each stage: converted bytes, strings per part, descriptors between parts, outputs as
 * entered, and hits of a completed automaton. Tests that run an automaton initialise it, enter the
 * strings, complete it and only then feed it text; those that inspect entered outputs stop before
 * completion.
 */
#include "selsrc/selObjCreate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "qevasrc/qevaTestContext.h"
#include "selsrc/selKeyword.h"
#include "selsrc/selSkipChar.h"

namespace {

using qeva::testing::TestContext;

// Parses one expression and hands out its first keyword or near condition.
struct ObjFixture {
    // The file type and separator table are set before parsing because both the parser and the
    // conversion read them. c.options points at this object's own member, so a copied fixture
    // would still refer to the original's options.
    explicit ObjFixture(const std::string& expression, int type = SEL_INPUT_XML, int lineFeed = 1) {
        options.inFileType = type;
        selSetSeparateCharacter(type, &options.separate, nullptr, lineFeed, &t.ctx);
        c.options = &options;
        c.lineFeedMode = lineFeed;
        // EXPECT is used because gtest's ASSERT macros return from the function, which a
        // constructor does not permit; after a failure the remaining steps still run.
        EXPECT_EQ(selEnterKeywords(&query, expression.c_str(), &options, &set, &t.ctx), 0) << t.trace();
        // An expression such as /a = 'ab' also yields a path record, which has no keyword items,
        // so it is passed over. The condition is a copy: a test may change its operator without
        // touching the query.
        for (const SelCondition& cond : query.logic.conditions) {
            if (cond.kind != SEL_REC_PATH) {
                condition = cond;
                break;
            }
        }
        EXPECT_EQ(selChgFormRst(condition, &parts, &t.ctx, c), 0);
    }
    std::vector<std::string> Strings(size_t part = 0) const {
        return selPartStrings(parts.parts[part], condition.opCode, c);
    }

    TestContext t;
    // The braces zero this C record, so charCode is UTF-8 and skipText is NULL until something
    // sets them.
    SelOptions options{};
    SelObjContext c;
    SelQuerySet set;
    SelQuery query;
    SelCondition condition;
    SelPartList parts;
};

TEST(SelObjCreate, NumericConstants) {
    struct Case {
        const char* text;
        int sign;
        const char* integer;
        const char* fraction;
    };
    // A zero value loses its minus sign, so "-0.00" gets class 2 while "-1.50" gets 3. Only
    // trailing zeros leave the fraction: "030" becomes "03", its leading zero being significant.
    const Case cases[] = {{"-0.00", 2, "0", ""}, {"-1.50", 3, "1", "5"},     {"007", 2, "7", ""},
                          {".5", 2, "0", "5"},   {"+12.030", 2, "12", "03"}, {"-0", 2, "0", ""}};
    for (const Case& c : cases) {
        SelNumConstant n = selCreateNumOutput(c.text);
        EXPECT_EQ(n.signClass, c.sign) << c.text;
        EXPECT_EQ(n.integer, c.integer) << c.text;
        EXPECT_EQ(n.fraction, c.fraction) << c.text;
    }
}

TEST(SelObjCreate, KeywordBytes) {
    struct Case {
        const char* keyword;
        int type;
        int lineFeed;
        std::string bytes;
    };
    // A backslash with two hex digits names a byte, so \41 is "A" and \22 is a quote, which CSV
    // doubles just like an escaped one. The "^ab$" literal is split after \x05 because a and b are
    // hex digits and would otherwise join the escape.
    const Case cases[] = {
        {"a\\nb", SEL_INPUT_XML, 1, "a\r\nb"},
        {"a\\nb", SEL_INPUT_XML, 0, "a\nb"},
        {"\\t\\s\\S", SEL_INPUT_XML, 1, "\t \xE3\x80\x80"},
        {"\\41\\.x", SEL_INPUT_XML, 1, "A.x"},
        {"^ab$", SEL_INPUT_XML, 1,
         "\x05"
         "ab\x06"},
        {"a\\\"b", SEL_INPUT_CSV, 1, "a\"\"b"},
        {"a\\22b", SEL_INPUT_CSV, 1, "a\"\"b"},
        {"a\\\"b", SEL_INPUT_XML, 1, "a\"b"},
    };
    for (const Case& k : cases) {
        SelOptions options{};
        options.inFileType = k.type;
        TestContext t;
        selSetSeparateCharacter(k.type, &options.separate, nullptr, 1, &t.ctx);
        SelObjContext c{&options, k.lineFeed};
        EXPECT_EQ(selChgEntCode(k.keyword, false, c), k.bytes) << k.keyword;
    }
    SelOptions options{};
    TestContext t;
    selSetSeparateCharacter(SEL_INPUT_XML, &options.separate, nullptr, 1, &t.ctx);
    SelObjContext c{&options, 1};
    EXPECT_EQ(selChgEntCode("\\<ab\\>", true, c), "\tab\t"); // the first separator byte
}

TEST(SelObjCreate, RangesMultiplyAndExactMatchIsFramed) {
    ObjFixture numeric("/a = 'x[1,3]'");
    // Vectors compare element by element, so the order of the strings is checked along with their
    // content.
    EXPECT_EQ(numeric.Strings(), (std::vector<std::string>{"x1", "x2", "x3"}));
    ObjFixture both("/a = '[a-b][1,3]'");
    EXPECT_EQ(both.Strings(), (std::vector<std::string>{"a1", "a2", "a3", "b1", "b2", "b3"}));
    ObjFixture alternatives("/a = '(x|y)z'");
    EXPECT_EQ(alternatives.Strings(), (std::vector<std::string>{"xz", "yz"}));
    ObjFixture exact("/a == 'ab'");
    EXPECT_EQ(exact.Strings(), std::vector<std::string>{"\x05"
                                                        "ab\x06"});
    // The range runs over bytes 0x21 to 0x23. Its middle one is the quote, so in CSV that variant
    // alone is two bytes long.
    ObjFixture quote("$x = '[!-#]'", SEL_INPUT_CSV);
    EXPECT_EQ(quote.Strings(), (std::vector<std::string>{"!", "\"\"", "#"}));
}

TEST(SelObjCreate, PartsAndDescriptors) {
    struct Case {
        const char* expression;
        size_t parts;
        std::vector<std::vector<int>> intervals; // mode, word flag, minimum, maximum, bound kind
    };
    // A maximum of -1 means no upper bound and comes with bound kind 1; bounded gaps have kind 2.
    // In 'a.+' nothing follows the wildcard, so there is one part yet still a final descriptor.
    const Case cases[] = {
        {"/a = 'ab'", 1, {}},
        {"/a = 'a.*b'", 2, {{0, 0, 0, -1, 1}}},
        {"/a = 'a..b'", 2, {{0, 0, 2, 2, 2}}},
        {"/a = 'a.+'", 1, {{0, 0, 1, -1, 1}}},
        {"/a = 'x,5C,y'", 2, {{0, 0, 0, 5, 2}}},
        {"/a = '\\<a\\>,3W,\\<b\\>'", 2, {{1, 1, 0, 3, 2}}},
        {"/a = '[0,999][0,999]'", 2, {{0, 0, 0, 0, 2}}}, // 1000 x 1000 variants: split, no gap
        {"/a = '[0,99][0,99]'", 1, {}},                  // 10000 variants stay one part
    };
    for (const Case& k : cases) {
        ObjFixture f(k.expression);
        EXPECT_EQ(f.parts.parts.size(), k.parts) << k.expression;
        // The loop below indexes both lists by the same i, so a difference in size has to end the
        // test here.
        ASSERT_EQ(f.parts.intervals.size(), k.intervals.size()) << k.expression;
        for (size_t i = 0; i < k.intervals.size(); ++i) {
            const SelInterval& d = f.parts.intervals[i];
            EXPECT_EQ((std::vector<int>{d.mode, d.wordFlag, d.minimum, d.maximum, d.boundKind}), k.intervals[i])
                << k.expression;
        }
    }
}

TEST(SelObjCreate, StringsReachTheAutomaton) {
    ObjFixture f("/a = 'ab[1,3]'");
    SelSigma plain;
    SelSigma word;
    ASSERT_EQ(selKwdInitializePmm(&plain, SEL_SIGMA_PLAIN, &f.options, &f.t.ctx), 0);
    ASSERT_EQ(selKwdInitializePmm(&word, SEL_SIGMA_WORD, &f.options, &f.t.ctx), 0);
    ASSERT_EQ(selCreateStr(f.condition, f.parts, &plain, &word, f.c, &f.t.ctx), 0);
    // Only the plain automaton is completed, as only it is run; the word one is there because
    // selCreateStr takes both.
    ASSERT_EQ(selKwdCompletePmm(&plain, &f.options, &f.t.ctx), 0);
    auto hits = [&](const std::string& text) {
        int n = 0;
        for (const SelReached& r : selSigmaRun(&plain, plain.start, text))
            n += r.kind == SEL_OUT_KEYWORD;
        return n;
    };
    // "xab2y" contains "ab2", one of the three entered strings, while "ab4" lies outside the range
    // 1 to 3.
    EXPECT_EQ(hits("xab2y"), 1);
    EXPECT_EQ(hits("ab4"), 0);

    ObjFixture e("/a == 'ab'");
    SelSigma exact;
    ASSERT_EQ(selKwdInitializePmm(&exact, SEL_SIGMA_PLAIN, &e.options, &e.t.ctx), 0);
    ASSERT_EQ(selCreateStr(e.condition, e.parts, &exact, &word, e.c, &e.t.ctx), 0);
    ASSERT_EQ(selKwdCompletePmm(&exact, &e.options, &e.t.ctx), 0);
    // The run begins at root and supplies the 0x05 itself, unlike the substring search above,
    // which begins at start. For "xab" an x follows the 0x05, and for "abx" an x stands where the
    // end is needed, so neither matches the framed string.
    auto exactHits = [&](const std::string& value) {
        int n = 0;
        // A value runs from the start state (after 0x05) and ends where its end byte is entered ('<' in XML).
        for (const SelReached& r : selSigmaRun(&exact, exact.root, "\x05" + value + "<"))
            n += r.kind == SEL_OUT_KEYWORD;
        return n;
    };
    EXPECT_EQ(exactHits("ab"), 1);
    EXPECT_EQ(exactHits("xab"), 0);
    EXPECT_EQ(exactHits("abx"), 0);
}

// Keyword outputs of one condition as entered: one line per distinct (level, part, string length)
// with the descriptor copy the run judges gaps by.
struct EnteredOutput {
    int level, part, partCount, hasInterval, mode, partLength, baseLength;
    // Compares all seven fields; both the search for duplicates in Entered and the comparison of
    // whole lists rely on it.
    bool operator==(const EnteredOutput&) const = default;
};

// Reads the outputs straight after entry, without completing the automata. Plain outputs come
// before word ones, and the expected lists depend on that order.
std::vector<EnteredOutput> Entered(ObjFixture& f, int32_t* levels) {
    SelSigma plain;
    SelSigma word;
    EXPECT_EQ(selKwdInitializePmm(&plain, SEL_SIGMA_PLAIN, &f.options, &f.t.ctx), 0);
    EXPECT_EQ(selKwdInitializePmm(&word, SEL_SIGMA_WORD, &f.options, &f.t.ctx), 0);
    EXPECT_EQ(selCreateStr(f.condition, f.parts, &plain, &word, f.c, &f.t.ctx, levels), 0) << f.t.trace();
    std::vector<EnteredOutput> out;
    for (const SelSigma* a : {&plain, &word}) {
        for (const SelOutput& o : a->outputs) {
            if (o.kind != SEL_OUT_KEYWORD)
                continue;
            EnteredOutput e{o.level,
                            o.part,
                            o.partCount,
                            o.hasInterval,
                            o.interval.mode,
                            o.interval.partLength,
                            o.interval.baseLength};
            // A linear search keeps the order of first entry, which a sorted set would lose. For
            // c[1,10] the nine strings of length 2 and the single one of length 3 shrink to two
            // lines.
            if (std::find(out.begin(), out.end(), e) == out.end())
                out.push_back(e);
        }
    }
    return out;
}

TEST(SelObjCreate, LaterPartsCarryTheirLengthsModeAndLevel) {
    struct Case {
        const char* expression;
        int levels;
        std::vector<EnteredOutput> outputs; // level, part, count, has descriptor, mode, part length, base length
    };
    // A one-part keyword has part and count 0, and first parts have no descriptor, hence their
    // zeros. In the last case level 0 holds TAB "ab" and level 1 holds TAB "ac" TAB; the second
    // part, "d" TAB, has length 2 in both.
    const Case cases[] = {
        {"/a = 'ab'", 1, {{0, 0, 0, 0, 0, 0, 0}}},
        // part 2 is "c1".."c10": lengths 2 and 3, the longer one above the shortest by 1
        {"/a = 'ab.*c[1,10]'", 1, {{0, 1, 2, 0, 0, 0, 0}, {0, 2, 2, 1, 0, 2, 0}, {0, 2, 2, 1, 0, 3, 1}}},
        // plain part lengths count characters, not bytes
        {"/a = 'x.*\xE3\x81\x82\xE3\x81\x84'", 1, {{0, 1, 2, 0, 0, 0, 0}, {0, 2, 2, 1, 0, 2, 0}}},
        // word parts count bytes; every first-part string ends with the separator: mode 2
        {"/a = '\\<ab\\>,3W,\\<cd\\>'", 1, {{0, 1, 2, 0, 0, 0, 0}, {0, 2, 2, 1, 2, 4, 0}}},
        // only "ac" TAB ends with the separator: two variant lists, mode 2 only behind that string
        {"/a = '\\<a(b|c\\09).*d\\>'",
         2,
         {{0, 1, 2, 0, 0, 0, 0}, {0, 2, 2, 1, 1, 2, 0}, {1, 1, 2, 0, 0, 0, 0}, {1, 2, 2, 1, 2, 2, 0}}},
    };
    for (const Case& k : cases) {
        ObjFixture f(k.expression);
        // Starts at 0, which no case expects, so the number compared must come from selCreateStr.
        int32_t levels = 0;
        std::vector<EnteredOutput> got = Entered(f, &levels);
        EXPECT_EQ(levels, k.levels) << k.expression;
        EXPECT_EQ(got, k.outputs) << k.expression;
    }
}

TEST(SelObjCreate, PartLengthsWeighLikeTheCharacterCounter) {
    struct Case {
        int kind;
        int type;
        const char* skip;
        std::string text;
        int length;
    };
    // The word case adds 3 bytes for the kana, 1 for the tab and 1 for x, giving 5; as plain text
    // the same kana would count 1.
    const Case cases[] = {
        {SEL_SIGMA_PLAIN, SEL_INPUT_XML, nullptr, "\xE3\x81\x82\xE3\x81\x84x", 3}, // characters
        {SEL_SIGMA_WORD, SEL_INPUT_XML, nullptr, "\xE3\x81\x82\tx", 5},            // bytes
        {SEL_SIGMA_PLAIN, SEL_INPUT_XML, "\\s", "a b", 2},                         // skip counts 0
        {SEL_SIGMA_PLAIN, SEL_INPUT_CSV, nullptr, "a\"\"b", 3},                    // doubled quote counts 1
    };
    for (const Case& k : cases) {
        TestContext t;
        SelOptions options{};
        options.inFileType = k.type;
        if (k.skip != nullptr) {
            ASSERT_EQ(selEnterSkip(k.skip, 1, &options, &t.ctx), 0) << t.trace();
        }
        SelSigma a;
        // The length depends on the automaton's kind, so it is set directly and no initialisation
        // or entry of strings is needed.
        a.kind = k.kind;
        EXPECT_EQ(selPartLength(&a, &options, k.text), k.length) << k.text;
        // The options own the skip text; for cases without one the pointer is NULL, which free
        // accepts.
        std::free(options.skipText);
    }
}

TEST(SelObjCreate, ExactMultiPartKeywordIsFramedOnce) {
    // The parser keeps "==" texts plain, so the operator is set on a split keyword by hand.
    ObjFixture f("/a = '[0,999][0,999]'");
    // Set after the fixture has split the keyword, so the parts stay as they are and only the
    // framing of their strings changes.
    f.condition.opCode = SEL_OP_EQ;
    SelSigma plain;
    SelSigma word;
    ASSERT_EQ(selKwdInitializePmm(&plain, SEL_SIGMA_PLAIN, &f.options, &f.t.ctx), 0);
    ASSERT_EQ(selKwdInitializePmm(&word, SEL_SIGMA_WORD, &f.options, &f.t.ctx), 0);
    ASSERT_EQ(selCreateStr(f.condition, f.parts, &plain, &word, f.c, &f.t.ctx), 0);
    ASSERT_EQ(selKwdCompletePmm(&plain, &f.options, &f.t.ctx), 0);
    // Collects the offsets at which keyword strings end, counting the leading 0x05 as offset 0.
    // Several strings ending at one place give a single entry.
    auto parts = [&](const std::string& value) {
        std::set<int> found;
        for (const SelReached& r : selSigmaRun(&plain, plain.root, "\x05" + value + "<")) {
            if (r.kind == SEL_OUT_KEYWORD)
                found.insert(r.offset);
        }
        return found;
    };
    ASSERT_EQ(f.parts.parts.size(), 2U);
    // The first part matches "1", "12" and "123" behind the 0x05, ending at 1, 2 and 3. The last
    // part matches "4", "34" and "234" before the end byte, all at offset 5.
    EXPECT_EQ(parts("1234"), (std::set<int>{1, 2, 3, 5})); // first part after the start, last before the end
    // The x keeps the first part from matching, yet the last part is still reported, at the end
    // byte's offset 6: the automaton reports parts independently of one another.
    EXPECT_EQ(parts("x1234"), std::set<int>{6});
}

} // namespace
