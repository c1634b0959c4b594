/*
 * Feeds small message tables as text through ParseMessageFile and checks the formatted bytes, the
 * choice of language and the file name used for loading. The language setting is a registry value
 * under the fixture's machine root, and the language test changes it between calls, so its steps
 * depend on their order.
 */
#include "message_file.h"

#include <gtest/gtest.h>

#include "registry.h"
#include "testing/scoped_machine_root.h"
#include "thread_locale.h"

namespace qv::platform {
namespace {

class MessageFileTest : public testing::MachineRootTest {};

TEST_F(MessageFileTest, FormatsInsertsAndEscapes) {
    // The doubled backslashes reach the parser as the file's own two-character escapes; the single
    // \n ends each table line.
    MessageFile file = ParseMessageFile("# comment\n"
                                        "1033\t0x00000001\t%1 and %2, %10%n%%%.%0never\\r\\n\n"
                                        "1033\t0x00000002\tfirst line\\r\\nsecond line\\r\\n\n"
                                        "bad line\n");
    std::vector<std::string> inserts = {"a%2", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
    std::string out;
    ASSERT_EQ(FormatMessageFromFile(file, 1, 1033, inserts, &out), 0);
    EXPECT_EQ(out, "a%2 and b, j\r\n%."); // insert text is not scanned again
    ASSERT_EQ(FormatMessageFromFile(file, 2, 1033, {}, &out), 0);
    EXPECT_EQ(out, "first line second line");
    // With no inserts, %1, %2 and %10 vanish while the text around them stays.
    ASSERT_EQ(FormatMessageFromFile(file, 1, 1033, {}, &out), 0);
    EXPECT_EQ(out, " and , \r\n%.");
}

TEST_F(MessageFileTest, LanguageChoice) {
    MessageFile file =
        ParseMessageFile("1041\t0x00000001\t\xE6\x83\x85\xE5\xA0\xB1 %1\\r\\n\n" // jouhou, UTF-8 in the file
                         "1031\t0x00000001\tdeutsch\\r\\n\n"
                         "1033\t0x00000002\tenglish\\r\\n\n");
    std::string out;
    // A named language gets no fallback: 1036 has no table, while 1033 has one that holds only id
    // 2.
    EXPECT_EQ(FormatMessageFromFile(file, 1, 1036, {}, &out), kErrorResourceLanguageNotFound);
    EXPECT_EQ(FormatMessageFromFile(file, 1, 1033, {}, &out), kErrorMessageNotFound);
    // Neutral: the thread language first (handed out in code page 932 by default) ...
    RegSetValue(RegHive::LocalMachine, kLanguageKey, kLanguageValue, RegValue::Sz("0411"));
    // The insert's second byte is 0x5C, the backslash code; it must come through untouched, as
    // inserts are already in code page 932.
    ASSERT_EQ(FormatMessageFromFile(file, 1, kLanguageNeutral, {"\x95\x5C"}, &out), 0);
    EXPECT_EQ(out, "\x8F\xEE\x95\xF1 \x95\x5C");
    // ... then 1033, which lacks the id.
    RegSetValue(RegHive::LocalMachine, kLanguageKey, kLanguageValue, RegValue::Sz("0409"));
    EXPECT_EQ(FormatMessageFromFile(file, 1, kLanguageNeutral, {}, &out), kErrorMessageNotFound);
    // Any table when neither is there.
    MessageFile german = ParseMessageFile("1031\t0x00000001\tdeutsch\\r\\n\n");
    ASSERT_EQ(FormatMessageFromFile(german, 1, kLanguageNeutral, {}, &out), 0);
    EXPECT_EQ(out, "deutsch");
}

TEST_F(MessageFileTest, LoadsADllNameAsItsDataFile) {
    root_.WriteFile("msgs.msg", "1033\t0x00000005\tfive\\r\\n\n");
    EXPECT_TRUE(LoadMessageFile(root_.Path("msgs.DLL")).has_value());
    EXPECT_FALSE(LoadMessageFile(root_.Path("other.dll")).has_value());
}

} // namespace
} // namespace qv::platform
