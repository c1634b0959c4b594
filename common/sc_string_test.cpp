/*
 * Checks the string functions with characters whose second byte looks like a backslash or a
 * letter. The fixture's CodePage writes the machine's code page to the registry, and the functions
 * ask for it on each call, so every test that depends on it sets it first. The same bytes run
 * under 932 and 1252 to show that the character walk, not the byte values, decides the result.
 */
#include "sc_string.h"

#include <gtest/gtest.h>

#include <string>

#include "code_page.h"
#include "registry.h"
#include "scoped_machine_root.h"

namespace {

namespace platform = qv::platform;

// "hyou" (95 5C) and "so" (83 5C): Shift_JIS characters whose trail byte is a backslash; 83 41 has
// the letter "A" as trail byte.
const std::string kHyou = "\x95\x5C";
const std::string kSo = "\x83\x5C";
const std::string kTrailA = "\x83\x41";

class StringTest : public qv::testing::MachineRootTest {
protected:
    // A failed ASSERT leaves only this helper; the calling test goes on.
    void CodePage(const char* acp) {
        ASSERT_EQ(platform::RegSetValue(platform::RegHive::LocalMachine, platform::kCodePageKey,
                                        platform::kCodePageValue, platform::RegValue::Sz(acp)),
                  0);
    }
};

TEST_F(StringTest, WalksShiftJisCharactersWholeUnderCodePage932) {
    CodePage("932");
    struct Case {
        std::string in;
        std::string lower;
        int changed;
    };
    // `changed` counts letters and not bytes looked at: the first row has A, B and C, while the
    // 0x41 inside the last character stays out. In the last row "A" is already lowered when the
    // walk stops with -1.
    const Case cases[] = {
        {"AB" + kHyou + "C" + kTrailA, "ab" + kHyou + "c" + kTrailA, 3},
        {kSo + "\\X", kSo + "\\x", 1},
        {"", "", 0},
        {"Ab\x83", "ab\x83", -1}, // a lead byte before the end stops the walk
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        EXPECT_EQ(SCstrTolower(s.data()), c.changed) << c.in;
        EXPECT_EQ(s, c.lower);
    }
    std::string upper = "a" + kTrailA + "b";
    EXPECT_EQ(SCstrToupper(upper.data()), 2);
    EXPECT_EQ(upper, "A" + kTrailA + "B");
    EXPECT_EQ(SCstrTolower(nullptr), -1);

    std::string path = "C:" + kHyou + kSo + "\\x";
    // Bytes 3 and 5 are also 0x5C but are trail bytes; the real backslash follows "C:" and two
    // characters, at 2 + 2 + 2 = 6.
    EXPECT_EQ(SCstrStrchr(path.c_str(), '\\'), path.c_str() + 6);
    EXPECT_EQ(SCstrStrrchr(path.c_str(), '\\'), path.c_str() + 6);
    EXPECT_EQ(SCstrStrchr(kHyou.c_str(), '\\'), nullptr);
    EXPECT_EQ(SCstrStrrchr(kSo.c_str(), '\\'), nullptr);
    EXPECT_EQ(SCstrStrchr(path.c_str(), 0), path.c_str() + path.size());
    EXPECT_EQ(SCstrStrchr("", 'a'), nullptr);
    EXPECT_EQ(SCstrStrchr("\x83\x01\\", '\\'), nullptr); // bad trail byte first

    std::string replaced = kHyou + "\\";
    EXPECT_EQ(SCstrReplace(replaced.data(), '\\', '/'), 1);
    EXPECT_EQ(replaced, kHyou + "/");

    std::string trimmed = "ab" + kHyou;
    EXPECT_EQ(SCstrTrim(trimmed.data(), 3), 0);
    EXPECT_STREQ(trimmed.c_str(), "ab");
    // Room for three bytes and the terminator: "a" plus one two-byte character just fits, while
    // "ab" plus one would be split and loses it.
    char out[4];
    EXPECT_STREQ(ALStrTrimCopy(out, ("a" + kHyou + "b").c_str(), sizeof out), ("a" + kHyou).c_str());
    EXPECT_STREQ(ALStrTrimCopy(out, ("ab" + kHyou).c_str(), sizeof out), "ab");
    EXPECT_STREQ(ALStrTrimCopy(out, nullptr, sizeof out), "");
}

TEST_F(StringTest, SameBytesAreSingleCharactersUnderCodePage1252) {
    CodePage("1252");
    std::string s = "AB" + kHyou + "C" + kTrailA;
    EXPECT_EQ(SCstrTolower(s.data()), 4); // the trail "A" is a letter of its own here
    EXPECT_EQ(s, "ab" + kHyou + "c\x83\x61");
    // With one byte per character, the second byte is found as an ordinary backslash.
    EXPECT_EQ(SCstrStrchr(kHyou.c_str(), '\\'), kHyou.c_str() + 1);
    std::string trimmed = "ab" + kHyou;
    SCstrTrim(trimmed.data(), 3);
    // The cut at three bytes may now fall between 0x95 and 0x5C, where under 932 it fell back to
    // "ab".
    EXPECT_STREQ(trimmed.c_str(), "ab\x95");
}

TEST_F(StringTest, Comparisons) {
    CodePage("932");
    struct Case {
        const char* a;
        const char* b;
        size_t n;
        int result;
    };
    // The two "abcd" rows differ only in the limit: at 2 the texts still agree, at 3 "C" is
    // compared with "x" as "X" and is smaller.
    const Case cases[] = {
        {"abc", "ABC", 0, 0},
        {"ab", "abc", 0, -1},
        {"abc", "ab", 0, 1},
        {"abcd", "ABxx", 2, 0},
        {"abcd", "ABxx", 3, -1},
        {"", "", 0, 0},
        {"", "a", 0, -1},
        {"a", "", 0, 1},
        {"a\xE9", "A\x41", 0, -1},       // signed bytes: 0xE9 is negative
        {"\x95\x5C", "a", 0, 1},         // the two-byte character is the longer one
        {"\x83\x41", "\x83\x61", 0, -1}, // trail bytes are compared as they are
        {"[", "a", 0, 1},                // "a" is upper-cased to 0x41, below "[" (0x5B)
    };
    for (const Case& c : cases) {
        int got = c.n == 0 ? SCstrStricmp(c.a, c.b) : SCstrStrnicmp(c.a, c.b, c.n);
        EXPECT_EQ(got, c.result) << c.a << " / " << c.b << " / " << c.n;
    }
}

// Needs no fixture, because SCstrisdigit looks at plain bytes and never asks for the code page.
TEST(StringDigits, Table) {
    // Only one leading "-" is passed over, so "--1" fails at the second, and "1-2" fails because
    // the sign is not in front.
    const std::pair<const char*, int> cases[] = {
        {"-12", 2}, {"-", 0}, {"", 1}, {nullptr, 1}, {"1a", 0}, {"007", 2}, {"1-2", 0}, {"--1", 0},
    };
    for (const auto& [text, result] : cases)
        EXPECT_EQ(SCstrisdigit(text), result) << (text ? text : "NULL");
}

} // namespace
