#include "rule_regexp.h"

#include <gtest/gtest.h>
#include <regex.h>

#include <random>
#include <string>
#include <vector>

#include "code_page.h"
#include "registry.h"
#include "scoped_machine_root.h"

namespace {

using namespace qv::rule;
namespace platform = qv::platform;

// Shift_JIS characters: "a" and "i" of hiragana (lead 0x82), and katakana "a" whose trail byte is
// the letter "A".
const std::string kHiraA = "\x82\xa0";
const std::string kHiraI = "\x82\xa2";
const std::string kHiraU = "\x82\xa4";
const std::string kTrailA = "\x83\x41";

struct Program {
    explicit Program(const std::string& pattern) : prog(reg_compile(pattern.c_str())) {}
    ~Program() { reg_free(prog); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    regexp* prog;
};

class RegexpTest : public qv::testing::MachineRootTest {
protected:
    void CodePage(const char* acp) {
        ASSERT_EQ(platform::RegSetValue(platform::RegHive::LocalMachine, platform::kCodePageKey,
                                        platform::kCodePageValue, platform::RegValue::Sz(acp)),
                  0);
    }
};

struct MatchCase {
    std::string pattern;
    std::string text;
    int expected;
};

void ExpectMatches(const std::vector<MatchCase>& cases) {
    for (const MatchCase& c : cases) {
        Program p(c.pattern);
        ASSERT_NE(p.prog, nullptr) << c.pattern;
        EXPECT_EQ(reg_search(p.prog, c.text.c_str()), c.expected)
            << "pattern \"" << c.pattern << "\" text \"" << c.text << "\"";
    }
}

TEST_F(RegexpTest, MatchesUnderShiftJis) {
    CodePage("932");
    ExpectMatches({
        // a multiplier after a run applies to its last character only
        {"abc*", "ab", 1},
        {"abc*", "xxabyy", 1},
        {"abc*", "abccc", 1},
        {"abc*", "acb", 0},
        {"xabc*d", "xabd", 1},
        {"xabc*d", "xabcccd", 1},
        {"xabc*d", "xacd", 0},
        // ... and to the whole double-byte character
        {"x" + kHiraA + "*y", "xy", 1},
        {"x" + kHiraA + "*y", "x" + kHiraA + kHiraA + "y", 1},
        {"x" + kHiraA + "*y", "x\x82y", 0},
        {"x" + kHiraA + "*y", "x" + kHiraA + "\xa0y", 0},
        {"x" + kHiraA + "+", "x" + kHiraA, 1},
        {"x" + kHiraA + "+", "x\x82", 0},
        // line start after LF or CR LF only
        {"^x", "x", 1},
        {"^x", "a\nx", 1},
        {"^x", "a\r\nx", 1},
        {"^x", "ax", 0},
        {"^x", "a\nbx", 0},
        {"^x", "ab\n\r\nx", 1},
        {"^x", "a\x82\nx", 0}, // a lead byte takes the LF as its trail byte: no line start
        {"^x", "a\x82\x82\nx", 1},
        {"^x", "ab\x82\x82\x82\nx", 0},
        {"^x", "\nx", 0},   // the first character is stepped over as a character, LF or not
        {"^x", "\n\nx", 1},
        {"^x|y", "ay", 1},    // two alternatives: the second may match anywhere
        {"(^x)", "a\nx", 1},
        // line end before CR, LF or the end
        {"x$", "x", 1},
        {"x$", "ax\r", 1},
        {"x$", "x\nb", 1},
        {"x$", "xa", 0},
        // "$" alone: the end of a non-empty text is never a start
        {"$", "", 1},
        {"$", "\r", 1},
        {"$", "\nabc", 1},
        {"$", "a", 0},
        {"$", "a\r", 0},
        // "." is one byte, CR and LF included
        {"a.b", "axb", 1},
        {"a.b", "a\rb", 1},
        {"a.b", "a" + kTrailA + "b", 0},
        {"a..b", "a" + kTrailA + "b", 1},
        // classes of double-byte characters match whole characters only
        {"[" + kHiraA + kHiraI + "]", kHiraA, 1},
        {"[" + kHiraA + kHiraI + "]", "z" + kHiraI, 1},
        {"[" + kHiraA + kHiraI + "]", kHiraU, 0},
        {"[" + kHiraA + kHiraI + "]", "\xa0", 0},
        {"[" + kHiraA + kHiraI + "]", "x\x82", 0},
        {"[^" + kHiraA + "]", kHiraA, 0},
        {"[^" + kHiraA + "]", kHiraI, 1},
        {"[b-d]", "c", 1},
        {"[b-d]", "xd", 1},
        {"[b-d]", "a", 0},
        {"[b-d]", "e", 0},
        // a leading literal is tried at every byte, trail bytes too; other starts step whole characters
        {"A", kTrailA, 1},
        {"[A]", kTrailA, 0},
        {"A$", kTrailA, 1},
        // members that look special
        {"[]a]", "]", 1},
        {"[-a]", "-", 1},
        {"[a-]", "-", 1},
        {"[^]a]", "]", 0},
        {"[\\]", "\\", 1},
        {"a]{2}", "a]{2}", 1},
        {"a\\.b", "a.b", 1},
        {"a\\.b", "axb", 0},
        // alternatives, groups and their multipliers
        {"ab|cd", "xcd", 1},
        {"ab|cd", "acbd", 0},
        {"(ab)+c", "ababc", 1},
        {"(ab)+c", "ac", 0},
        {"x(ab)*y", "xy", 1},
        {"x(ab)*y", "xababy", 1},
        {"x(ab)?y", "xababy", 0},
        {"a|", "zzz", 1},
        {"", "zzz", 1},
        {"a[0-9]*b", "a123b", 1},
        {"a[0-9]*b", "a12c3b", 0},
        // the byte after a lead byte is never special; a lead byte before the NUL stands alone
        {"\x83*", "\x83*", 1},
        {"\x83*", "\x83\x83", 0},
        {"x\x83", "x\x83", 1},
        {"[\x83]", "\x83", 1},
    });
}

TEST_F(RegexpTest, SingleByteCodePageStepsEveryByte) {
    CodePage("1252");
    ExpectMatches({
        {"[" + kHiraA + kHiraI + "]", "\x82", 1},
        {"[" + kHiraA + kHiraI + "]", "\xa2", 1},
        {"[A]", kTrailA, 1},
        {"a.b",
         "a\xe9"
         "b",
         1},
        {"x" + kHiraA + "*y", "x\x82y", 1},
    });
}

TEST_F(RegexpTest, CompileFailures) {
    const char* bad[] = {
        "*a", "+a",  "?a", "a**",  "a*+",  "a+?", "(a", "a)",    "((a)", "(a))",  "[b-a]",   "[ab",
        "[",  "a\\", "\\", "(*a)", "a|*b", "^*",  "$+", "(a*)*", "()*",  "(a|)+", "(a|b?)*",
    };
    for (const char* pattern : bad) {
        Program p(pattern);
        EXPECT_EQ(p.prog, nullptr) << pattern;
    }
    EXPECT_EQ(reg_compile(nullptr), nullptr);
    const char* good[] = {"^?", "$?", "()", "(a|)?", "[]]", "[a-a]", "a{", "}"};
    for (const char* pattern : good) {
        Program p(pattern);
        EXPECT_NE(p.prog, nullptr) << pattern;
    }
}

TEST_F(RegexpTest, AtMostNineGroups) {
    Program nine("(a)(b)(c)(d)(e)(f)(g)(h)(i)");
    ASSERT_NE(nine.prog, nullptr);
    EXPECT_EQ(reg_search(nine.prog, "xabcdefghi"), 1);
    Program nested("(((((((((a)))))))))");
    EXPECT_NE(nested.prog, nullptr);
    Program ten("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)");
    EXPECT_EQ(ten.prog, nullptr);
}

TEST_F(RegexpTest, ProgramSizeLimit) {
    Program largest(std::string(32755, 'a'));
    ASSERT_NE(largest.prog, nullptr);
    EXPECT_EQ(largest.prog->size, 32766u);
    EXPECT_EQ(reg_search(largest.prog, std::string(32756, 'a').c_str()), 1);
    Program too_large(std::string(32756, 'a'));
    EXPECT_EQ(too_large.prog, nullptr);
}

TEST_F(RegexpTest, ProgramBytes) {
    // mark; branch -> end; literal "ab" -> end; end
    Program lit("ab");
    ASSERT_NE(lit.prog, nullptr);
    const unsigned char lit_bytes[] = {0x9C, 6, 0, 9, 8, 0, 6, 'a', 'b', 0, 0, 0, 0};
    EXPECT_EQ(std::string(reinterpret_cast<char*>(lit.prog->program.get()), lit.prog->size),
              std::string(reinterpret_cast<const char*>(lit_bytes), sizeof lit_bytes));
    EXPECT_EQ(lit.prog->regstart, 'a');
    EXPECT_EQ(lit.prog->regmust, nullptr);

    // "*" on a group: a branch holding the group and a loop back to that branch (its offset
    // counted backwards), then a branch holding an empty node
    Program loop("(a)*");
    ASSERT_NE(loop.prog, nullptr);
    // clang-format off
    const unsigned char loop_bytes[] = {
        0x9C,
        6,  0, 29,        // 1: branch, next the end at 30
        6,  0, 20,        // 4: branch, next the other alternative at 24
        21, 0, 3,         // 7: group 1 starts
        6,  0, 8,         // 10: the group's only alternative
        8,  0, 5, 'a', 0, // 13: literal "a"
        31, 0, 3,         // 18: group 1 ends
        7,  0, 17,        // 21: loop back to 4
        6,  0, 3,         // 24: branch
        9,  0, 3,         // 27: empty
        0,  0, 0,         // 30: end
    };
    // clang-format on
    EXPECT_EQ(std::string(reinterpret_cast<char*>(loop.prog->program.get()), loop.prog->size),
              std::string(reinterpret_cast<const char*>(loop_bytes), sizeof loop_bytes));
    EXPECT_EQ(loop.prog->regstart, 0);

    // simple atoms under "*" and "+" become repeat nodes holding the atom
    Program star("a*b");
    ASSERT_NE(star.prog, nullptr);
    const unsigned char star_bytes[] = {0x9C, 6, 0, 16, 10, 0, 8, 8, 0, 0, 'a', 0, 8, 0, 5, 'b', 0, 0, 0, 0};
    EXPECT_EQ(std::string(reinterpret_cast<char*>(star.prog->program.get()), star.prog->size),
              std::string(reinterpret_cast<const char*>(star_bytes), sizeof star_bytes));
    ASSERT_NE(star.prog->regmust, nullptr);
    EXPECT_STREQ(star.prog->regmust, "b");
}

TEST_F(RegexpTest, LeadingByteAndRequiredLiteral) {
    Program star("a*bcd|x");
    ASSERT_NE(star.prog, nullptr);
    EXPECT_EQ(star.prog->regmust, nullptr); // two top-level alternatives
    Program must("a*bc.de");
    ASSERT_NE(must.prog, nullptr);
    ASSERT_NE(must.prog->regmust, nullptr);
    EXPECT_STREQ(must.prog->regmust, "de"); // the later of two equally long literals
    EXPECT_EQ(must.prog->regstart, 0);
    EXPECT_EQ(reg_search(must.prog, "bcxde"), 1);
    EXPECT_EQ(reg_search(must.prog, "bcxdf"), 0);
}

TEST_F(RegexpTest, GroupRegistersReportTheLastPass) {
    Program p("(a|b)*c");
    ASSERT_NE(p.prog, nullptr);
    const char* text = "xabc";
    ASSERT_EQ(reg_search(p.prog, text), 1);
    EXPECT_EQ(std::string(p.prog->startp[0], p.prog->endp[0]), "abc");
    EXPECT_EQ(std::string(p.prog->startp[1], p.prog->endp[1]), "b");
}

TEST_F(RegexpTest, DeepBacktrackingFindsTheMatch) {
    // A group under "*" leaves choice points per pass: far more of them than any call stack holds.
    std::string text;
    for (int i = 0; i < (1 << 19); ++i)
        text += "ab";
    Program p("(a|b)*c");
    ASSERT_NE(p.prog, nullptr);
    EXPECT_EQ(reg_search(p.prog, text.c_str()), 0);
    text += "c";
    ASSERT_EQ(reg_search(p.prog, text.c_str()), 1);
    EXPECT_EQ(p.prog->startp[0], text.c_str());
    EXPECT_EQ(p.prog->endp[0], text.c_str() + text.size());
    EXPECT_EQ(std::string(p.prog->startp[1], p.prog->endp[1]), "b");
    // ... also when the match needs backtracking through every pass
    Program back("x(a|ab)*bc");
    ASSERT_NE(back.prog, nullptr);
    std::string longer = "x" + std::string(200000, 'a') + "bc";
    EXPECT_EQ(reg_search(back.prog, longer.c_str()), 1);
    EXPECT_EQ(reg_search(back.prog, ("x" + std::string(200000, 'a') + "b").c_str()), 0);
    // A group loop tried from every start (no literal to look for first): each start must not
    // walk the rest of the text again.
    Program loop("(a|ab)*[cd]");
    ASSERT_NE(loop.prog, nullptr);
    std::string many = std::string(1 << 19, 'a') + "ab";
    EXPECT_EQ(reg_search(loop.prog, many.c_str()), 0);
    many += "d";
    ASSERT_EQ(reg_search(loop.prog, many.c_str()), 1);
    EXPECT_EQ(loop.prog->startp[0], many.c_str());
    EXPECT_EQ(loop.prog->endp[0], many.c_str() + many.size());
    // Simple repeats count in a loop and match at any length.
    Program simple("[ab]*c");
    ASSERT_NE(simple.prog, nullptr);
    EXPECT_EQ(reg_search(simple.prog, text.c_str()), 1);
}

// What a repeat remembers between tries (where the rest already failed) must not change a
// result: the cases where a later try at a line start or at a leading byte succeeds after earlier
// tries failed over the same positions.
TEST_F(RegexpTest, RememberedFailuresKeepResults) {
    ExpectMatches({
        {"^.*,.*,", "a,b,", 1},
        {"^.*,.*,", "a,b", 0},
        {"^.*,.*,", "a\nb,c\n,", 1},
        {"^.*,.*,", "a\nb\nc,", 0},
        {"^x*,y", "zz\n,y", 1},
        {"^x*,y", "x,z\nx,y", 1},
        {"^x*,y", "x,z\nzx,y", 0},
        {"a.*b.*c", "a_b_a_b_c", 1},
        {"a.*b.*c", "a_b_a_b_", 0},
        {"a.*bc", "aXbYa_bc", 1},
        {"a[^c]*c", "ab\nac", 1},
        {"ab*c", "abbbabbd abc", 1},
        {"ab+c", "abbbabbd ab", 0},
        {"(a.*)*z", "aaaz", 1},
        {"a(.*b|.*c)d", "a__b a__cd", 1},
        {"a(b.*)?c", "ab_xa_d", 0},
        {"a(b.*)?c", "ab_xab_c", 1},
    });
    // Many lines without the second comma: each line start is tried over the same tail.
    std::string lines;
    for (int i = 0; i < 20000; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    Program p("^.*,.*,");
    ASSERT_NE(p.prog, nullptr);
    EXPECT_EQ(reg_search(p.prog, (lines + ",").c_str()), 0);
    std::string two = lines + ",,";
    ASSERT_EQ(reg_search(p.prog, two.c_str()), 1);
    EXPECT_EQ(p.prog->endp[0], two.c_str() + two.size());
    EXPECT_EQ(reg_search(p.prog, ("," + lines + ",").c_str()), 1);
}

TEST_F(RegexpTest, BadArgumentsGiveNoMatch) {
    Program p("a");
    ASSERT_NE(p.prog, nullptr);
    EXPECT_EQ(reg_search(nullptr, "a"), 0);
    EXPECT_EQ(reg_search(p.prog, nullptr), 0);
    p.prog->program[0] = 0;
    EXPECT_EQ(reg_search(p.prog, "a"), 0);
    reg_free(nullptr);
}

TEST(DelTopDotAst, DropsLeadingPairsFollowedByMore) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {".*", ".*"}, {".*.*", ".*"}, {".*.*.*", ".*"}, {".*a", "a"},   {".*.*a", "a"},
        {".", "."},   {"", ""},       {"a.*", "a.*"},   {". *", ". *"},
    };
    for (const auto& c : cases) {
        const char* got = esv_reg_deltopdotast(c.in);
        EXPECT_STREQ(got, c.out) << c.in;
        EXPECT_GE(got, c.in);
    }
    EXPECT_EQ(esv_reg_deltopdotast(nullptr), nullptr);
}

// Patterns of the subset that both this matcher and POSIX extended expressions read alike.
class PatternGenerator {
public:
    explicit PatternGenerator(uint32_t seed) : rng_(seed) {}
    std::string Pattern(int depth = 0) {
        std::string out = Alternative(depth);
        if (Pick(4) == 0)
            out += "|" + Alternative(depth);
        return out;
    }
    std::string Text() {
        std::string out;
        int len = Pick(9);
        for (int i = 0; i < len; ++i)
            out += static_cast<char>('a' + Pick(4));
        return out;
    }

private:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    std::string Alternative(int depth) {
        std::string out;
        int pieces = 1 + Pick(3);
        for (int i = 0; i < pieces; ++i) {
            out += Atom(depth);
            static const char* multipliers[] = {"", "", "*", "+", "?"};
            out += multipliers[Pick(5)];
        }
        return out;
    }
    std::string Atom(int depth) {
        static const char* atoms[] = {"a", "b", "c", "ab", ".", "[ab]", "[^a]", "[b-c]", "[]a]"};
        if (depth < 2 && Pick(5) == 0)
            return "(" + Pattern(depth + 1) + ")";
        return atoms[Pick(sizeof atoms / sizeof atoms[0])];
    }
    std::mt19937 rng_;
};

TEST_F(RegexpTest, AgreesWithPosixExtendedExpressions) {
    PatternGenerator gen(20261215);
    int compared = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string pattern = gen.Pattern();
        Program ours(pattern);
        regex_t posix;
        if (regcomp(&posix, pattern.c_str(), REG_EXTENDED | REG_NOSUB) != 0) {
            EXPECT_EQ(ours.prog, nullptr) << pattern;
            continue;
        }
        if (ours.prog != nullptr) {
            for (int t = 0; t < 4; ++t) {
                std::string text = gen.Text();
                int expected = regexec(&posix, text.c_str(), 0, nullptr, 0) == 0 ? 1 : 0;
                EXPECT_EQ(reg_search(ours.prog, text.c_str()), expected)
                    << "pattern \"" << pattern << "\" text \"" << text << "\"";
                ++compared;
            }
        }
        regfree(&posix);
    }
    EXPECT_GT(compared, 6000);
}

} // namespace
