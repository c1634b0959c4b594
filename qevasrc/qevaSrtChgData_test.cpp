/*
 * Runs tables of texts through the val and rlen conversions and compares the return code, the new
 * text and what is reported about the decimal point. The first table goes through SrtChgData and
 * so covers the choice by mode as well, while the other two call SrtValChg and SrtRlenChg
 * directly. Each case has its own TestContext, so a message or trace left by one case cannot
 * satisfy the check of the next. The returned text belongs to the test, which frees it at the end
 * of each case.
 */
#include "qevasrc/qevaSrtChgData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qevasrc/qevaTestContext.h"

namespace {

using qeva::testing::TestContext;

TEST(TtlSrtChgData, ValAndRlen) {
    struct Case {
        int32_t mode;
        int32_t code;
        std::string text;
        // Used by mode 1 only; the val rows leave it at 0.
        int32_t count;
        int rc;
        std::string result;
    };
    // The long rows sit on both sides of the digit limit: after its leading zeros,
    // "0001234567890123456789" has 19 digits and fails with -68, while "000123456789012345678" has
    // 18 and passes.
    const Case cases[] = {
        {2, 0, "-1,234.5x", 0, 0, "-1234.5"},
        {2, 0, "+.5", 0, 0, "0.5"},
        {2, 0, "abc", 0, 0, "0"},
        {2, 0, "a-0.0", 0, 0, "0.0"},
        {2, 0, "0,001,000", 0, 0, "1000"},
        {2, 0, "1.5,5", 0, 0, "1.5"},
        {2, 0, "1.2345678901234567891", 0, 0, "1.234567890123456789"},
        {2, 0, "\xE3\x81\x82-12", 0, 0, "-12"},
        {2, 0,
         "12\xE3\x81\x82"
         "3",
         0, 0, "12"},
        {2, 1,
         "\x82\x4F"
         "5",
         0, 0, "5"},
        {2, 0, "1234567890123456789", 0, -68, ""},
        {2, 0, "0001234567890123456789", 0, -68, ""},
        {2, 0, "000123456789012345678", 0, 0, "123456789012345678"},
        {2, 0, "", 0, -1, ""},
        {3, 0, "1", 0, -1, ""},
        {1, 0, "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86", 2, 0, "\xE3\x81\x82\xE3\x81\x84"},
        {1, 1, "\x82\xA0\x82\xA2\x82\xA4", 2, 0, "\x82\xA0\x82\xA2"},
        {1, 2, "\xA4\xA2\xA4\xA4\xA4\xA6", 2, 0, "\xA4\xA2\xA4\xA4"},
        {1, 0, "ab", 5, 0, "ab"},
    };
    for (const Case& c : cases) {
        TestContext t;
        char* out = nullptr;
        int32_t outLength = -1;
        int32_t point = -1;
        int rc = SrtChgData(c.text.data(), static_cast<int32_t>(c.text.size()), c.mode, c.count, &out, &outLength,
                            &point, c.code, &t.ctx);
        EXPECT_EQ(rc, c.rc) << c.text;
        if (rc == 0) {
            EXPECT_EQ(std::string(out, static_cast<size_t>(outLength)), c.result) << c.text;
            if (c.mode == 2) {
                // Checks whether a point is reported, not its exact offset.
                EXPECT_EQ(point != 0, c.result.find('.') != std::string::npos) << c.text;
            }
        }
        if (rc == -1) {
            // Both the empty text and the unknown mode 3 end in -1, and both must leave the same
            // message id.
            EXPECT_EQ(t.id(), 3005) << c.text;
        }
        // out stays null when the conversion failed, and free accepts null.
        std::free(out);
    }
}

// The first number of a text, by the scanning rules of val.
TEST(TtlSrtChgData, ValRules) {
    struct Case {
        std::string text;
        int rc;
        std::string result;
    };
    // Neighbouring rows differ in one rule: "1,234.5" skips the comma before the point, "1.234,5"
    // ends at the one after it.
    const Case cases[] = {
        {"abc", 0, "0"},
        {"-0", 0, "0"},
        {"1,234.5", 0, "1234.5"},
        {"1.234,5", 0, "1.234"},
        {"$-12", 0, "-12"},
        {"- 12", 0, "12"},
        {".5", 0, "0.5"},
        {"-.5", 0, "-0.5"},
        {"+7", 0, "7"},
        {"0001234", 0, "1234"},
        {"12.", 0, "12"},
        {"1..5", 0, "1.5"},
        {"1.x5", 0, "1"},
        {".-5", 0, "-5"},
        {"+-5", 0, "-5"},
        {"1234567890123456789", -68, ""},
        {"0.12345678901234567890", 0, "0.123456789012345678"},
        {"\xE3\x81\x82.5", 0, "0.5"}, // a multi-byte character keeps a pending point
    };
    for (const Case& c : cases) {
        TestContext t("", "analyze");
        char* out = nullptr;
        int32_t outLength = 0;
        // Starts at a value that is neither 0 nor 1, so a conversion that did not set it would
        // fail the check below.
        int32_t fraction = -1;
        int rc = SrtValChg(c.text.data(), static_cast<int32_t>(c.text.size()), &out, &outLength, &fraction, 0, &t.ctx);
        EXPECT_EQ(rc, c.rc) << c.text;
        if (rc == 0) {
            EXPECT_EQ(std::string(out, static_cast<size_t>(outLength)), c.result) << c.text;
            EXPECT_EQ(fraction, c.result.find('.') != std::string::npos ? 1 : 0) << c.text;
        } else {
            // Overflow is the only failure in this table; a row failing for another reason would
            // need its own trace check.
            EXPECT_NE(t.trace().find("The overflow was generated"), std::string::npos);
        }
        std::free(out);
    }
}

// rlen counts characters of the character code; n < 1 keeps the whole text, and a character cut
// by the end of the text is not completed.
TEST(TtlSrtChgData, RlenCutsCharacters) {
    struct Case {
        int32_t code;
        std::string text;
        int32_t n;
        std::string result;
    };
    // n counts characters, not bytes: in the first row n = 2 keeps four bytes, one for "a" and
    // three for the next character. In the last row the third character is incomplete, and its two
    // bytes are kept as they are.
    const Case cases[] = {
        {0,
         "a\xE3\x81\x82"
         "b",
         2, "a\xE3\x81\x82"},
        {1,
         "\x82\xA0"
         "a\x82\xA2",
         2,
         "\x82\xA0"
         "a"},
        {2,
         "\x8F\xA1\xA1"
         "a",
         1, "\x8F\xA1\xA1"},
        {0, "abc", 0, "abc"},
        {0, "ab\xE3\x81", 3, "ab\xE3\x81"},
    };
    for (const Case& c : cases) {
        TestContext t("", "analyze");
        char* out = nullptr;
        int32_t outLength = 0;
        // ASSERT ends the test on a failure, because the lines below read through out, which would
        // still be null.
        ASSERT_EQ(SrtRlenChg(c.text.data(), static_cast<int32_t>(c.text.size()), c.n, &out, &outLength, c.code, &t.ctx),
                  0);
        EXPECT_EQ(std::string(out, static_cast<size_t>(outLength)), c.result) << c.text;
        // The comparison above takes its length from outLength and so would not notice a missing
        // terminator.
        EXPECT_EQ(out[outLength], '\0');
        std::free(out);
    }
}

} // namespace
