/*
 * Runs short texts through the byte automata that find keywords, tags and CSV marks, and compares
 * the outputs they report. Keyword tests go through a fixture that owns the options and the
 * automaton: construction fills the options and initializes the automaton, then keywords are
 * added, the automaton is completed, and only then is text run. The tag and CSV automata are each
 * built by one call and run from their root. The last test compares the packed class tables with
 * the per-state next tables, which they must match step for step.
 */
#include "selsrc/selSigma.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "qevasrc/qevaTestContext.h"
#include "selsrc/selSkipChar.h"

namespace {

using qeva::testing::TestContext;

// A keyword automaton over options of one code, input type and skip text.
struct KeywordFixture {
    // The code and input type must be in place first, because selEnterSkip reads both: "\S" gives
    // other bytes for each code, and "\n" is refused for CSV. Both option setters run before the
    // automaton is initialized from the options. A null skip leaves no skip text, and the null
    // separator text selects the default table.
    KeywordFixture(int kind, int code, int type, const char* skip = nullptr, int ankMix = 0, int knjMix = 0) {
        options.charCode = code;
        options.inFileType = type;
        options.ankMix = ankMix;
        options.knjMix = knjMix;
        selEnterSkip(skip, 0, &options, &t.ctx);
        selSetSeparateCharacter(type, &options.separate, nullptr, 0, &t.ctx);
        // EXPECT rather than ASSERT, since ASSERT expands to a return with an expression, which a
        // constructor may not contain.
        EXPECT_EQ(selKwdInitializePmm(&a, kind, &options, &t.ctx), 0);
    }
    // selEnterSkip allocates skipText with malloc and leaves it to the holder of the options; free
    // accepts the null left when there is no skip text.
    ~KeywordFixture() { std::free(options.skipText); }
    void Add(const std::string& keyword, int number) {
        SelOutput o;
        o.kind = SEL_OUT_KEYWORD;
        o.number = number;
        EXPECT_EQ(selKwdMakeGoTo(&a, keyword, o, &options, &t.ctx), 0);
    }
    void Complete() { EXPECT_EQ(selKwdCompletePmm(&a, &options, &t.ctx), 0); }
    // Keyword numbers reached over the text, in order.
    std::vector<int> Hits(const std::string& text) const {
        std::vector<int> hits;
        // Starts at a.start, whereas the tag and CSV tests start at root. For a word automaton the
        // start counts as a word boundary, so " abc " is found in "abc " with no blank before it.
        for (const SelReached& r : selSigmaRun(&a, a.start, text)) {
            if (r.kind == SEL_OUT_KEYWORD) hits.push_back(r.number);
        }
        return hits;
    }

    TestContext t;
    // Zeroed, because selEnterSkip begins by freeing skipText.
    SelOptions options{};
    SelSigma a;
};

TEST(SelSigma, NoMatchStartsInsideAMultiByteCharacter) {
    struct Case {
        int code;
        std::vector<std::string> keywords;
        std::string text;
        std::vector<int> hits;
    };
    // Several texts hold the bytes of a short keyword inside a character, which must not count. In
    // 83 5C 5C the first 5C is a trail byte, so keyword 2 is reported there and keyword 1 only for
    // the last byte. Literals such as "\x41" "A" are split because a hex escape takes in every hex
    // digit that follows it.
    const Case cases[] = {
        {1, {"x\x82\x41", "A"}, "x\x82\x41", {1}},   // Shift-JIS trail byte 'A'
        {1, {"\x5C", "\x83\x5C"}, "\x83\x5C\x5C", {2, 1}},
        {1, {"A"}, "\x82\x41" "A", {1}},
        {0, {"\x81\x82", "\xE3\x81\x82"}, "\xE3\x81\x82", {2}},  // UTF-8 tail bytes
        {0, {"a"}, "\xE3\x81\x82" "a", {1}},
    };
    for (const Case& c : cases) {
        KeywordFixture f(SEL_SIGMA_PLAIN, c.code, SEL_INPUT_XML);
        // Keywords are numbered from 1, so the expected hits are one-based positions in the case's
        // keyword list.
        for (size_t i = 0; i < c.keywords.size(); ++i) f.Add(c.keywords[i], static_cast<int>(i + 1));
        f.Complete();
        EXPECT_EQ(f.Hits(c.text), c.hits) << c.text;
    }
}

TEST(SelSigma, CaseFolding) {
    struct Case {
        int code;
        int ank;
        int knj;
        std::string keyword;
        std::string text;
        bool hit;
    };
    // ankMix folds ASCII letters and knjMix full-width ones. In Shift-JIS the two cases differ
    // only in the second byte (82 81 and 82 60), but in UTF-8 in two bytes (EF BD 81 and EF BC
    // A1), so folding there has to cover the whole character.
    const Case cases[] = {
        {0, 1, 0, "abc", "abc", true},         {0, 1, 0, "abc", "ABC", true},    {0, 1, 0, "ABC", "aBc", true},
        {0, 0, 0, "abc", "ABC", false},        {0, 0, 0, "abc", "abc", true},
        {1, 0, 1, "\x82\x81", "\x82\x60", true},  // Shift-JIS full-width a / A
        {1, 0, 1, "\x82\x60", "\x82\x81", true},  {1, 0, 0, "\x82\x81", "\x82\x60", false},
        {2, 0, 1, "\xA3\xE1", "\xA3\xC1", true},
        {0, 0, 1, "\xEF\xBD\x81", "\xEF\xBC\xA1", true},  {0, 0, 1, "\xEF\xBC\xA1", "\xEF\xBD\x81", true},
    };
    for (const Case& c : cases) {
        KeywordFixture f(SEL_SIGMA_PLAIN, c.code, SEL_INPUT_XML, nullptr, c.ank, c.knj);
        f.Add(c.keyword, 1);
        f.Complete();
        EXPECT_EQ(f.Hits(c.text).size(), c.hit ? 1U : 0U) << c.keyword << " in " << c.text;
    }
}

TEST(SelSigma, SkipCharactersAndSingleReports) {
    // The option text is \n,\s, two escapes that give LF and blank with line feed mode 0. The
    // input type has to be XML, as "\n" is refused for CSV.
    KeywordFixture f(SEL_SIGMA_PLAIN, 0, SEL_INPUT_XML, "\\n,\\s");
    f.Add("abc", 1);
    f.Complete();
    EXPECT_EQ(f.Hits("ab\nc"), std::vector<int>{1});
    EXPECT_EQ(f.Hits("a b\n\nc"), std::vector<int>{1});
    EXPECT_EQ(f.Hits("abc \n  x abc"), (std::vector<int>{1, 1}));  // once per match
    const SelState& root = f.a.states[f.a.root];
    // loopMarks keeps 32 bits per word: LF is 10, so its mark is bit 10 of word 0.
    EXPECT_EQ(root.loopMarks['\n' >> 5] & (1U << ('\n' & 31)), 0U);  // no loop on the root
    EXPECT_TRUE(f.Hits("\n").empty());

    KeywordFixture m(SEL_SIGMA_PLAIN, 0, SEL_INPUT_XML, "\\S");  // a three-byte skip character
    m.Add("ab", 1);
    m.Complete();
    // Skip characters after the "b" must not report the match again. The literal is split before
    // "b" because that is a hex digit and would join the escape \x80.
    EXPECT_EQ(m.Hits("a\xE3\x80\x80" "b\xE3\x80\x80\xE3\x80\x80x"), std::vector<int>{1});

    KeywordFixture w(SEL_SIGMA_WORD, 0, SEL_INPUT_XML);
    // The blanks in the keyword ask for a boundary on both sides: " abcd " fails at the "d", and
    // three blanks after "abc" still give one hit.
    w.Add(" abc ", 1);
    w.Complete();
    EXPECT_EQ(w.Hits(" abc   x"), std::vector<int>{1});
    EXPECT_EQ(w.Hits("abc "), std::vector<int>{1});  // the start counts as a word boundary
    EXPECT_TRUE(w.Hits(" abcd ").empty());
}

TEST(SelSigma, TagNamesAreToldApartByTheFollowingByte) {
    TestContext t;
    SelTagDict dict;
    // Both names enter the dictionary before the automaton is built from it; the numbers returned
    // here are the ones the tag outputs carry.
    int32_t a = selSetTagList(&dict, "a");
    int32_t ab = selSetTagList(&dict, "ab");
    SelSigma tag;
    ASSERT_EQ(selMakeTagSigma(&tag, 0, &dict, &t.ctx), 0);
    auto tags = [&](const std::string& text) {
        std::vector<std::pair<int, int>> found;
        for (const SelReached& r : selSigmaRun(&tag, tag.root, text)) {
            if (r.kind == SEL_OUT_TAG) found.emplace_back(r.number, r.token);
        }
        return found;
    };
    // A name is reported on the byte that ends it, so "<ab>" gives ab but not its prefix a. The
    // token tells which byte that was: 1 for ">", 2 for a blank, 3 for "/".
    EXPECT_EQ(tags("<ab>"), (std::vector<std::pair<int, int>>{{ab, 1}}));
    EXPECT_EQ(tags("<a>"), (std::vector<std::pair<int, int>>{{a, 1}}));
    EXPECT_EQ(tags("<a x='1'/>"), (std::vector<std::pair<int, int>>{{a, 2}}));
    EXPECT_EQ(tags("<ab/>"), (std::vector<std::pair<int, int>>{{ab, 3}}));
    EXPECT_TRUE(tags("<abc>").empty());
    // Syntax tokens are not inherited: "</" reports token 1 only, not "<" (14) again.
    std::vector<int> tokens;
    for (const SelReached& r : selSigmaRun(&tag, tag.root, "</")) {
        if (r.kind == SEL_OUT_SYNTAX) tokens.push_back(r.token);
    }
    EXPECT_EQ(tokens, (std::vector<int>{14, 1}));
}

TEST(SelSigma, CsvAutomaton) {
    TestContext t;
    SelSigma csv;
    ASSERT_EQ(selMakeCSVAutomaton(&csv, 0, &t.ctx), 0);
    auto kinds = [&](const std::string& text) {
        std::vector<int> k;
        for (const SelReached& r : selSigmaRun(&csv, csv.root, text)) k.push_back(r.kind);
        return k;
    };
    // Kind 2 comes from a comma, 3 from a line end, and 4 from a NUL or from a quote inside an
    // unquoted field. Plain data bytes report nothing.
    EXPECT_EQ(kinds("a,b\r\nc\n"), (std::vector<int>{2, 3, 3}));  // CR LF is one line end
    EXPECT_EQ(kinds("\"a\"\"b\",x"), (std::vector<int>{1, 2}));
    EXPECT_EQ(kinds("a\"b"), (std::vector<int>{4}));
    // The length is given because a string built from the bare literal would end at the NUL.
    EXPECT_EQ(kinds(std::string("a\0b", 3)), (std::vector<int>{4}));
    EXPECT_EQ(kinds("\xE3\x80\x2C,"), (std::vector<int>{2}));  // a comma byte inside a character is data
}

TEST(SelSigma, ManyKeywordsBuildCleanly) {
    KeywordFixture f(SEL_SIGMA_PLAIN, 0, SEL_INPUT_CSV, "\\s", 1, 1);
    for (int i = 0; i < 1000; ++i) f.Add("kw" + std::to_string(i * 7919) + "\"\"x", i + 1);
    f.Complete();
    // For i = 1 the keyword is kw7919""x with number 2. The text is in upper case and matches only
    // because ankMix is 1.
    EXPECT_EQ(f.Hits("KW7919\"\"X"), std::vector<int>{2});
    EXPECT_GT(selSigmaBytes(&f.a), 1000 * 1096);
}

// The class table steps exactly as the states do, with the marks of the state reached, for
// automata whose bytes split differently: case folding and a skip character, a word automaton,
// Shift-JIS lead bytes, many keywords.
TEST(SelSigma, ClassTableStepsAsTheStates) {
    // Held by pointer so that a growing vector leaves the fixtures where they are; a member-wise
    // copy would share skipText and free it twice.
    std::vector<std::unique_ptr<KeywordFixture>> fixtures;
    fixtures.push_back(std::make_unique<KeywordFixture>(SEL_SIGMA_PLAIN, 0, SEL_INPUT_CSV, "\\s", 1, 1));
    fixtures.back()->Add("Abc", 1);
    fixtures.back()->Add("b\"\"c", 2);
    fixtures.push_back(std::make_unique<KeywordFixture>(SEL_SIGMA_WORD, 0, SEL_INPUT_CSV));
    fixtures.back()->Add(" ab ", 1);
    fixtures.push_back(std::make_unique<KeywordFixture>(SEL_SIGMA_PLAIN, 1, SEL_INPUT_CSV));
    fixtures.back()->Add("x\x82\x41", 1);
    fixtures.push_back(std::make_unique<KeywordFixture>(SEL_SIGMA_PLAIN, 0, SEL_INPUT_CSV));
    for (int i = 0; i < 800; ++i) fixtures.back()->Add("kw" + std::to_string(1000 + i * 6), i + 1);
    for (auto& f : fixtures) {
        f->Complete();
        SelSigma& a = f->a;
        selMakeStayRuns(&a, &a.stay, nullptr);
        selMakeStepInfo(&a);
        selMakeClassTable(&a);
        ASSERT_GT(a.classCount, 0U);
        EXPECT_LT(a.classCount, 64U);
        // The sizes are asserted before the loops index the tables, since a short table would be
        // read out of bounds.
        ASSERT_EQ(a.classNext.size(), a.states.size() * a.classCount);
        // Together the two checks pin 1 << classShift to the smallest power of two that holds all
        // classes: 20 classes need 32 slots, as 16 is too few and 64 is not below 40.
        ASSERT_GE(1U << a.classShift, a.classCount);
        ASSERT_LT(1U << a.classShift, 2 * a.classCount);
        for (uint32_t st = 0; st < a.states.size(); ++st) {
            for (int b = 0; b < 256; ++b) {
                // One word packs the target state in the bits of kSelClassState and the marks of
                // that state in the remaining bits, so each part is compared on its own.
                const uint32_t word = a.classNext[st * a.classCount + a.classOf[static_cast<size_t>(b)]];
                const uint32_t to = a.states[st].next[b];
                ASSERT_EQ(word & kSelClassState, to) << "state " << st << " byte " << b;
                ASSERT_EQ(word & ~kSelClassState, selClassMarks(&a, to)) << "state " << st << " byte " << b;
                // The shifted table holds the same step with the state as its row's offset.
                ASSERT_FALSE(a.classStep.empty());
                // Since the stored state is already shifted, it can be added to a class directly
                // to find the next entry, with no multiplication. With a shift of 5, state 3 is
                // stored as 96, where its row begins.
                const uint32_t shifted =
                    a.classStep[(static_cast<size_t>(st) << a.classShift) + a.classOf[static_cast<size_t>(b)]];
                ASSERT_EQ(shifted & kSelClassState, to << a.classShift) << "state " << st << " byte " << b;
                ASSERT_EQ(shifted & ~kSelClassState, word & ~kSelClassState) << "state " << st << " byte " << b;
            }
        }
    }
}

}  // namespace
