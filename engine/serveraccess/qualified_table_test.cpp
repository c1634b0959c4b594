// The qualified-table split in the ANSI code page of the stand-in machine.
#include <gtest/gtest.h>

#include <string>

#include "code_page.h"
#include "qualified_table.h"
#include "registry.h"
#include "scoped_machine_root.h"

namespace {

class QualifiedTableTest : public qv::testing::MachineRootTest {
protected:
    // Has to run before the split, which asks GetACP for the code page on each call.
    void SetCodePage(const char* acp) {
        ASSERT_EQ(qv::platform::RegSetValue(qv::platform::RegHive::LocalMachine, qv::platform::kCodePageKey,
                                            qv::platform::kCodePageValue, qv::platform::RegValue::Sz(acp)),
                  0);
    }
};

struct Split {
    const char* label;
    const char* text;
    std::string schema, table;
};

void Check(const Split& c) {
    // Copied before the call so that a change to the caller's text would show. A std::string
    // cannot be built from null, hence the empty replacement.
    const std::string before = c.text == nullptr ? "" : c.text;
    const lumi::QualifiedTable got = lumi::SplitQualifiedTable(c.text);
    EXPECT_EQ(got.schema, c.schema) << c.label;
    EXPECT_EQ(got.table, c.table) << c.label;
    if (c.text != nullptr) {
        EXPECT_EQ(std::string(c.text), before) << c.label << ": the caller's text is unchanged";
    }
}

// A lead byte followed by the byte of a full stop, then "A.B".
const char kLeadThenStop[] = "\x81\x2E\x41\x2E\x42";

TEST_F(QualifiedTableTest, InTheDefaultCodePage932) {
    // The double-byte cases hold only here, where 0x81 and 0x83 are lead bytes.
    ASSERT_EQ(qv::platform::GetACP(), 932u);
    const Split cases[] = {
        {"schema and table", "ABC.T1", "ABC", "T1"},
        {"no full stop: all schema", "ABC", "ABC", ""},
        {"empty", "", "", ""},
        {"null", nullptr, "", ""},
        {"the first full stop splits", "A.B.C", "A", "B.C"},
        {"leading full stop", ".T", "", "T"},
        {"trailing full stop", "S.", "S", ""},
        {"the second byte of a double-byte character is no full stop", kLeadThenStop, "\x81\x2E\x41", "B"},
        {"a lead byte at the end", "AB\x81", "AB\x81", ""},
        {"a Japanese schema", "\x83\x65\x83\x58\x83\x67.T", "\x83\x65\x83\x58\x83\x67", "T"},
    };
    for (const Split& c : cases)
        Check(c);
}

TEST_F(QualifiedTableTest, InCodePage65001EveryByteIsACharacter) {
    SetCodePage("65001");
    // A failed ASSERT in SetCodePage leaves only that helper, so the page is checked again before
    // the cases rely on it.
    ASSERT_EQ(qv::platform::GetACP(), 65001u);
    // 0x81 is a character of its own here, so the 0x2E after it splits. Code page 932 takes the
    // two together and splits at the later full stop, giving "B" as the table.
    Check({"the same bytes split at the first full stop", kLeadThenStop, "\x81", "A.B"});
    Check({"schema and table", "ABC.T1", "ABC", "T1"});
}

} // namespace
