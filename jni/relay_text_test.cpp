/*
 * Checks both conversions against tables of code page, input and expected result, setting the page
 * anew for each case. Page 932 is Shift_JIS and 65001 is UTF-8, so characters of one, two and
 * three bytes are covered.
 */
#include "relay_text.h"

#include <gtest/gtest.h>

#include "code_page.h"
#include "registry.h"
#include "scoped_machine_root.h"

namespace {

namespace platform = qv::platform;

// ASSERT_EQ leaves only this helper: when the setting fails, the test is marked failed but the
// caller's case still runs.
void SetCodePage(const char* page) {
    ASSERT_EQ(platform::RegSetValue(platform::RegHive::LocalMachine, platform::kCodePageKey, platform::kCodePageValue,
                                    platform::RegValue::Sz(page)),
              0);
}

TEST(RelayText, ToTheCodePageSizedByTheConversion) {
    qv::testing::ScopedMachineRoot root;
    struct Case {
        const char* page;
        std::u16string text;
        std::optional<std::string> bytes;
    } cases[] = {
        {"932", u"admin", "admin"},
        {"932", u"\u65e5\u672c", std::string("\x93\xfa\x96\x7b")}, // two characters of two bytes
        {"932", u"caf\u00e9", std::nullopt},                       // not in the code page
        {"65001", u"caf\u00e9", std::string("caf\xc3\xa9")},
        {"65001", std::u16string(1000, u'\u65e5'), std::nullopt},     // filled below: 3 bytes each
        {"65001", std::u16string(1, char16_t(0xD800)), std::nullopt}, // a lone surrogate
        {"932", u"", std::string()},
    };
    std::string three_thousand;
    for (int i = 0; i < 1000; ++i)
        three_thousand += "\xe6\x97\xa5";
    // Index 4 is the row of 1000 characters; its 3000 bytes exceed one conversion chunk. A row
    // inserted before it would shift the index.
    cases[4].bytes = three_thousand;
    for (const Case& c : cases) {
        SetCodePage(c.page);
        // Comparing optionals tells an empty result from a refusal: empty text must give an empty
        // string, not nullopt.
        EXPECT_EQ(qv::relay::Utf16ToAnsi(c.text), c.bytes) << c.page;
    }
}

TEST(RelayText, FromTheCodePageLeniently) {
    qv::testing::ScopedMachineRoot root;
    struct Case {
        const char* page;
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"932", "abc", u"abc"},
        {"932", "\x93\xfa\x96\x7b", u"\u65e5\u672c"},
        {"932", "caf\xc3\xa9", u"caf\uff83\uff69"}, // half-width katakana in Shift_JIS
        {"932",
         "bad\xff"
         "name",
         u"bad\ufffdname"},               // 0xFF begins no character
        {"932", "end\x93", u"end\ufffd"}, // a lead byte cut off at the end
        {"65001", "caf\xc3\xa9", u"caf\u00e9"},
        {"65001", "bad\xff\xfe!", u"bad\ufffd\ufffd!"},
        {"65001", "\xe6\x97", u"\ufffd\ufffd"},
    };
    for (const Case& c : cases) {
        // The bytes C3 A9 appear under both pages, giving two characters in 932 and one in 65001,
        // so a conversion with a fixed page would fail.
        SetCodePage(c.page);
        EXPECT_EQ(qv::relay::AnsiToUtf16(c.bytes), c.text) << c.page << " " << c.bytes;
    }
}

} // namespace
