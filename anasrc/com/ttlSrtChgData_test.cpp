/*
 * Runs a table of texts through SrtChgData, each with a fresh message context, and compares the
 * return code and, on success, the resulting bytes. The rows cover both modes, the three character
 * codes, the digit limits and the rejected arguments. A return of -1 must also leave message 3005
 * in the context.
 */
#include "anasrc/com/ttlSrtChgData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qevasrc/com/qevaTestContext.h"

namespace {

using qeva::testing::TestContext;

TEST(TtlSrtChgData, ValAndRlen) {
    struct Case {
        int32_t mode;
        int32_t code;
        std::string text;
        int32_t count;
        int rc;
        std::string result;
    };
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
        // Starts as null so that the free at the end of the loop is harmless for rows that fail.
        char* out = nullptr;
        int32_t outLength = -1;
        // Starts at -1 so that a call that left it unset would fail the rows whose result has no
        // ".".
        int32_t point = -1;
        int rc = SrtChgData(c.text.data(), static_cast<int32_t>(c.text.size()), c.mode, c.count, &out, &outLength,
                            &point, c.code, &t.ctx);
        EXPECT_EQ(rc, c.rc) << c.text;
        if (rc == 0) {
            EXPECT_EQ(std::string(out, static_cast<size_t>(outLength)), c.result) << c.text;
            if (c.mode == 2) {
                // Checks only whether a "." is reported, not its offset.
                EXPECT_EQ(point != 0, c.result.find('.') != std::string::npos) << c.text;
            }
        }
        if (rc == -1) {
            EXPECT_EQ(t.id(), 3005) << c.text;
        }
        std::free(out);
    }
}

} // namespace
