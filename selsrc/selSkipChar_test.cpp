/*
 * Runs lists of option texts through selEnterSkip and selSetSeparateCharacter and compares the
 * return code, the resulting bytes and the message left in the context. Each listed case gets its
 * own context and zeroed output, so nothing carries over from the case before. The default
 * separator tables are checked for both input types. The last two tests cover the helpers the
 * parsers build on, for character length, splitting and trimming, and the tag hash.
 */
#include "selsrc/selSkipChar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "qevasrc/qevaTestContext.h"
#include "selsrc/selComFunc.h"

namespace {

using qeva::testing::TestContext;

TEST(SelSkipChar, AcceptedAndRefusedTexts) {
    // The texts are C++ literals, so "\\n" is the two-byte option text of a backslash and an "n",
    // while `skip` holds the real bytes expected. `lineFeed` 1 is CRLF mode, in which that escape
    // gives CR LF.
    struct Case {
        const char* text;
        int code;
        int type;
        int lineFeed;
        int rc;
        std::string skip;
    };
    // Refusals come from different rules: "\\E3\\80" is one byte short of its character, "\\G1"
    // has no hex digit, "\\s," ends in a comma, and "ab" has the size of an escape but no
    // backslash. "\\3C" shows that the input type matters: "<" is refused for XML and accepted for
    // CSV.
    const Case cases[] = {
        {"\\n,\\s", 0, SEL_INPUT_XML, 1, 0, "\r\n "},
        {"\\n", 0, SEL_INPUT_XML, 0, 0, "\n"},
        {" \\t , \\T ", 0, SEL_INPUT_CSV, 1, 0, "\t\t"},
        {"\\S", 0, SEL_INPUT_CSV, 1, 0, "\xE3\x80\x80"},
        {"\\S", 1, SEL_INPUT_CSV, 1, 0, "\x81\x40"},
        {"\\S", 2, SEL_INPUT_CSV, 1, 0, "\xA1\xA1"},
        {"\\E3\\80\\80", 0, SEL_INPUT_CSV, 1, 0, "\xE3\x80\x80"},
        {"\\E3 \\80 \\80,\\41", 0, SEL_INPUT_CSV, 1, 0, "\xE3\x80\x80" "A"},  // blanks between byte codes
        {"\\E3\\80", 0, SEL_INPUT_CSV, 1, -80, ""},
        {"a", 0, SEL_INPUT_CSV, 1, -80, ""},
        {"ab", 0, SEL_INPUT_CSV, 1, -80, ""},
        {"\\x", 0, SEL_INPUT_CSV, 1, -80, ""},
        {"\\N", 0, SEL_INPUT_CSV, 1, -80, ""},
        {"\\22", 0, SEL_INPUT_CSV, 1, -80, ""},
        {"\\3C", 0, SEL_INPUT_XML, 1, -80, ""},
        {"\\3C", 0, SEL_INPUT_CSV, 1, 0, "<"},
        {"\\s,", 0, SEL_INPUT_CSV, 1, -80, ""},
        {"\\G1\\80\\80", 0, SEL_INPUT_CSV, 1, -80, ""},
        {"", 0, SEL_INPUT_CSV, 1, 0, ""},
    };
    for (const Case& c : cases) {
        TestContext t;
        // The braces matter: selEnterSkip frees the old skipText first, so an unset pointer would
        // reach free.
        SelOptions options{};
        options.charCode = c.code;
        options.inFileType = c.type;
        int expected = c.rc;
        const std::string& expectedSkip = c.skip;
        EXPECT_EQ(selEnterSkip(c.text, c.lineFeed, &options, &t.ctx), expected) << c.text;
        // Built from pointer and length, so a wrong skipLength fails too. After a refusal the
        // pointer must be null and the length 0, which gives the empty string expected.
        EXPECT_EQ(std::string(options.skipText != nullptr ? options.skipText : "", options.skipLength), expectedSkip)
            << c.text;
        if (expected != 0) {
            // The context gives the id as a number, 5100 for the text "05100". The first message
            // argument is the position of the refused parameter: 4 for SkipChar, 5 for
            // SeparateChar.
            EXPECT_EQ(t.id(), 5100) << c.text;
            EXPECT_EQ(t.ctx.current->args[0].word1, 4);
        }
        std::free(options.skipText);
    }
}

TEST(SelSkipChar, TooLongTexts) {
    // One byte over the limit of 4096. As a separator list, a run of "s" would be accepted at a
    // shorter length, so the second call can fail on length alone. For SkipChar, id 5102 in place
    // of 5100 shows that the length is tested before the content.
    std::string longText(4097, 's');
    TestContext t;
    SelOptions options{};
    EXPECT_EQ(selEnterSkip(longText.c_str(), 1, &options, &t.ctx), -80);
    EXPECT_EQ(t.id(), 5102);
    // A second context, so that the id read below cannot be left over from the first call.
    TestContext u;
    SelSeparateData data{};
    EXPECT_EQ(selSetSeparateCharacter(SEL_INPUT_CSV, &data, longText.c_str(), 1, &u.ctx), -81);
    EXPECT_EQ(u.id(), 5102);
    EXPECT_EQ(u.ctx.current->args[0].word1, 5);
}

TEST(SelSeparateChar, AcceptedAndRefusedTexts) {
    struct Case {
        const char* text;
        int type;
        int rc;
        const char* separators;  // exactly these bytes are marked
    };
    // "a, b" and "ab" mark the same bytes, since neighbours need no comma. "a\\t" is refused
    // because an escape must begin an item, "\\1F" because byte codes begin at 20, and "   "
    // because it lists nothing.
    const Case cases[] = {
        {"a, b", SEL_INPUT_CSV, 0, "ab"},
        {"ab", SEL_INPUT_CSV, 0, "ab"},
        {"\\,", SEL_INPUT_XML, 0, ","},
        {"\\t,\\s,\\\\", SEL_INPUT_CSV, 0, "\t \\"},
        {"\\\"", SEL_INPUT_XML, 0, "\""},
        {"\\2F", SEL_INPUT_CSV, 0, "/"},
        {",a", SEL_INPUT_CSV, -81, ""},
        {"a,,b", SEL_INPUT_CSV, -81, ""},
        {"a,", SEL_INPUT_CSV, -81, ""},
        {",", SEL_INPUT_XML, -81, ""},
        {"   ", SEL_INPUT_CSV, -81, ""},
        {"\\,", SEL_INPUT_CSV, -81, ""},
        {"\"", SEL_INPUT_CSV, -81, ""},
        {"<", SEL_INPUT_XML, -81, ""},
        {"\\7F", SEL_INPUT_CSV, -81, ""},
        {"\\1F", SEL_INPUT_CSV, -81, ""},
        {"a\\t", SEL_INPUT_CSV, -81, ""},
        {"\\n", SEL_INPUT_CSV, -81, ""},
        {"\xE3\x80\x80", SEL_INPUT_CSV, -81, ""},
    };
    for (const Case& c : cases) {
        TestContext t;
        SelSeparateData data{};
        EXPECT_EQ(selSetSeparateCharacter(c.type, &data, c.text, 0, &t.ctx), c.rc) << c.text;
        std::string marked;
        // Gathers the marks from the whole table, so a byte marked by mistake fails the case as
        // well. For refused texts this proves that the table was cleared.
        for (int b = 0; b < 256; ++b) {
            if (data.table[b]) marked += static_cast<char>(b);
        }
        std::string expected = c.separators;
        // The loop above gathers bytes in ascending order, so the expected ones must be in that
        // order too.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(marked, expected) << c.text;
        if (c.rc != 0) {
            EXPECT_EQ(t.id(), 5100);
            EXPECT_EQ(t.ctx.current->args[0].word1, 5);
        }
    }
    // "\n" in XML: LF, and CR in CRLF mode.
    TestContext t;
    SelSeparateData data{};
    ASSERT_EQ(selSetSeparateCharacter(SEL_INPUT_XML, &data, "\\n", 1, &t.ctx), 0);
    EXPECT_EQ(data.table['\n'], 1);
    EXPECT_EQ(data.table['\r'], 1);
}

TEST(SelSeparateChar, DefaultTable) {
    TestContext t;
    SelSeparateData csv{};
    ASSERT_EQ(selSetSeparateCharacter(SEL_INPUT_CSV, &csv, nullptr, 1, &t.ctx), 0);
    for (unsigned char c : std::string("\t _-!$%&'()*+./:;=?@[\\^`{|}~<>]")) {
        EXPECT_EQ(csv.table[c], 1) << c;
    }
    // CR stays unmarked for CSV even though the call asks for CRLF mode; only XML reacts to that
    // mode.
    for (unsigned char c : std::string("#\",\n\raZ0")) {
        EXPECT_EQ(csv.table[c], 0) << c;
    }
    EXPECT_EQ(selDefaultSeparator(&csv), '\t');
    SelSeparateData xml{};
    // An empty text selects the defaults just as the null pointer does above.
    ASSERT_EQ(selSetSeparateCharacter(SEL_INPUT_XML, &xml, "", 1, &t.ctx), 0);
    for (unsigned char c : std::string("\n\r\",")) {
        EXPECT_EQ(xml.table[c], 1) << c;
    }
    for (unsigned char c : std::string("<>]#")) {
        EXPECT_EQ(xml.table[c], 0) << c;
    }
    // The same call in LF mode: CR is a separator for XML only when lines end in CR LF.
    SelSeparateData xmlLf{};
    ASSERT_EQ(selSetSeparateCharacter(SEL_INPUT_XML, &xmlLf, "", 0, &t.ctx), 0);
    EXPECT_EQ(xmlLf.table['\r'], 0);
}

TEST(SelComFunc, ClassifierCodesAndCheckedLength) {
    struct Case {
        int code;
        const char* text;
        int remaining;
        int length;   // by the lead (and next) byte
        int checked;  // with the remaining bytes
    };
    // The two lengths part ways when bytes are missing: E3 80 is a three-byte character by its
    // lead byte, but with two bytes remaining the check gives -1. A NUL inside the character gives
    // -1 as well, even when enough bytes remain. For code 8 the second byte decides: 81 40 has
    // length 2, 81 30 has length 4.
    const Case cases[] = {
        {0, "\xE3\x80\x80", 3, 3, 3}, {0, "\xE3\x80", 2, 3, -1},      {0, "\xAC\x80", 2, 2, 2},
        {1, "\x81\x40", 2, 2, 2},     {1, "\xA5", 1, 1, 1},           {2, "\x8F\xA1\xA1", 3, 3, 3},
        {3, "\xA1\xA1", 2, 2, 2},     {6, "\xFA\x40", 2, 1, 1},       {7, "\x81\x40", 2, 2, 2},
        {8, "\x81\x30\x81\x30", 4, 4, 4}, {8, "\x81\x40", 2, 2, 2},   {8, "\x81\x30", 2, 4, -1},
        {0, "\xE3\x00\x80", 3, 3, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(selGetCharLength(c.code, c.text), c.length) << c.code << " " << c.text;
        EXPECT_EQ(selGetCheckedCharLength(c.code, c.text, c.remaining), c.checked) << c.code;
    }
    // With only the lead byte to go by, 0x81 in code 8 counts as four bytes, although 81 40 above
    // has length 2.
    EXPECT_EQ(selGetByteCharLength(8, 0x81), 4);
    EXPECT_EQ(selGetByteCharLength(0, 0xE3), 3);
}

TEST(SelComFunc, DivideTrimAndHash) {
    char out[64];
    int32_t position = 0;
    int32_t index = 0;
    // The Shift-JIS character 0x81 0x2C holds a comma byte that is no delimiter.
    EXPECT_EQ(selDivideChar(1, "\x81,a;b", 0, ",;", &position, &index, out), 1);
    EXPECT_EQ(std::string(out), "\x81,a");
    EXPECT_EQ(position, 3);
    EXPECT_EQ(index, 1);
    // The search resumes one past the delimiter. The last piece returns 0 with position -1, which
    // is how a caller's loop knows to stop.
    EXPECT_EQ(selDivideChar(1, "\x81,a;b", 4, ",;", &position, &index, out), 0);
    EXPECT_EQ(std::string(out), "b");
    EXPECT_EQ(position, -1);
    EXPECT_EQ(selDivideChar(1, "", 0, ",", &position, &index, out), -1);
    // An array rather than a pointer to a literal, because trimming writes to the text.
    char text[] = "  a b  ";
    EXPECT_EQ(selTrimSpace(text, nullptr), 0);
    EXPECT_STREQ(text, "a b");
    char blank[] = "   ";
    selTrimSpace(blank, nullptr);
    EXPECT_STREQ(blank, "");
    EXPECT_EQ(selTagHash("a", 1), 97);
    // Bytes must count as unsigned: four times 255 is 1020, and 1020 modulo 1001 is 19. Taken as
    // signed char, each would be -1.
    EXPECT_EQ(selTagHash("\xFF\xFF\xFF\xFF", 4), (255 * 4) % 1001);
}

}  // namespace
