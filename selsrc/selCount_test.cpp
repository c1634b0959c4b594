/*
 * Builds the skip and separator automata from option strings and compares the counts they give
 * with expected ones. CountFixture sets up options, pool and both automata, and its Skip and
 * Separated run a text through one of them. The last test builds its own pools, to count against a
 * low limit and to make a build fail.
 */
#include "selsrc/selCount.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "qevasrc/qevaTestContext.h"
#include "selsrc/selReserv.h"
#include "selsrc/selSkipChar.h"

namespace {

using qeva::testing::TestContext;

// Options, a pool and the two automata of one run.
class CountFixture {
public:
    // The order matters: the option texts are entered before the automata are built from them, and
    // the pool must exist before its states are taken. EXPECT is used because the ASSERT macros
    // return, which a constructor does not allow.
    CountFixture(int code, int type, const char* skip, const char* separators) {
        options_.charCode = code;
        options_.inFileType = type;
        EXPECT_EQ(selEnterSkip(skip, 1, &options_, &t_.ctx), 0);
        EXPECT_EQ(selSetSeparateCharacter(type, &options_.separate, separators, 1, &t_.ctx), 0);
        EXPECT_EQ(selMemReservInit(&pool_, 100, 0, &t_.ctx), 0);
        EXPECT_EQ(selCreateCount(&skip_, &options_, SEL_COUNT_SKIP, pool_, &t_.ctx), 0);
        EXPECT_EQ(selCreateCount(&separator_, &options_, SEL_COUNT_SEPARATOR, pool_, &t_.ctx), 0);
    }
    ~CountFixture() {
        // The skip text belongs to the fixture and is released here; the automata point into the
        // pool, so they end with it.
        std::free(options_.skipText);
        selMemReservFree(&pool_);
    }
    uint32_t Skip(const std::string& s) const { return Count(skip_, s); }
    uint32_t Separated(const std::string& s) const { return Count(separator_, s); }

private:
    static uint32_t Count(const SelCountAutomaton& a, const std::string& s) {
        // The limit is far above the length of the texts used here, so it does not cut a count
        // short.
        return selCountCharacters(&a, s.data(), static_cast<int32_t>(s.size()), 1000000);
    }
    TestContext t_;
    SelOptions options_{};
    QevaMemReserv* pool_ = nullptr;
    SelCountAutomaton skip_{};
    SelCountAutomaton separator_{};
};

TEST(SelCount, SkipCharactersCountZero) {
    struct Case {
        int code;
        int type;
        const char* skip;
        std::string text;
        uint32_t count;
    };
    const Case cases[] = {
        {0, SEL_INPUT_XML, "\\n,\\s", "a b\r\nc", 3},
        {0, SEL_INPUT_XML, "\\S", "a\xE3\x80\x80" "b\xE3\x80\x81", 3},  // E3 80 81 is no skip character
        {0, SEL_INPUT_CSV, "", "\xE3\x81\x82\xC3\xA9x", 3},
        {0, SEL_INPUT_CSV, "", "\xF0\x9F\x98\x80", 1},                 // four-byte character
        {1, SEL_INPUT_CSV, "", "\x82\xA0\x82\xA2" "a", 3},
        {1, SEL_INPUT_CSV, "\\S", "\x81\x40\x82\xA0", 1},
        {2, SEL_INPUT_CSV, "", "\xA4\xA2\x8F\xA1\xA1\x8E\xB1", 3},
        {0, SEL_INPUT_CSV, "", "a\"\"b", 3},                          // a doubled quote counts 1
        {0, SEL_INPUT_CSV, "", "\"\"\"\"", 2},
        {8, SEL_INPUT_CSV, "", "\x81\x30\x81\x30\x81\x40", 2},
    };
    // The separators are null because only the skip automaton is asked. In the last case 81 30 81
    // 30 is one four-byte character and 81 40 a two-byte one, giving 2.
    for (const Case& c : cases) {
        CountFixture f(c.code, c.type, c.skip, nullptr);
        EXPECT_EQ(f.Skip(c.text), c.count) << c.code << " " << c.text;
    }
}

TEST(SelCount, SeparatorEndsTheCount) {
    // Null separators leave the built-in choice for the input type: here '_' ends the count while
    // '#' counts as a character.
    CountFixture f(0, SEL_INPUT_CSV, "", nullptr);
    EXPECT_EQ(f.Separated("abc"), 3U);
    EXPECT_EQ(f.Separated("ab_c"), SEL_COUNT_PAUSE);
    EXPECT_EQ(f.Separated("ab#c"), 4U);
    CountFixture own(0, SEL_INPUT_XML, "", "\\,");
    EXPECT_EQ(own.Separated("a-b"), 3U);
    EXPECT_EQ(own.Separated("a,b"), SEL_COUNT_PAUSE);
}

TEST(SelCount, CountStopsBeyondTheLimit) {
    std::string text(100, 'x');
    TestContext t;
    SelOptions options{};
    options.inFileType = SEL_INPUT_CSV;
    QevaMemReserv* pool = nullptr;
    ASSERT_EQ(selMemReservInit(&pool, 100, 0, &t.ctx), 0);
    SelCountAutomaton skip{};
    ASSERT_EQ(selCreateCount(&skip, &options, SEL_COUNT_SKIP, pool, &t.ctx), 0);
    // The count stops at the first value above the limit: with limit 5 that is 6, and the other 94
    // bytes add nothing.
    EXPECT_EQ(selCountCharacters(&skip, text.data(), 100, 5), 6U);
    // A pool too small for the roots gives 03000.
    QevaMemReserv* tiny = nullptr;
    ASSERT_EQ(selMemReservInit(&tiny, 1, 1, &t.ctx), 0);
    EXPECT_EQ(selCreateCount(&skip, &options, SEL_COUNT_SKIP, tiny, &t.ctx), -3);
    EXPECT_EQ(t.id(), 3000);
    selMemReservFree(&tiny);
    selMemReservFree(&pool);
}

}  // namespace
