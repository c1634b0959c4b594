// Alarm rules: defaults, copies and the record "ALARMOBJ" as exact bytes, read back and refused.
#include <gtest/gtest.h>

#include <string>

#include "mfc_types.h"
#include "objects/alarmobject.h"
#include "objects_test_support.h"

namespace {

using lumo::testing::LoadRecord;
using lumo::testing::RaisedBy;
using lumo::testing::SavedRecord;

// The seven values of a rule, for comparing.
struct Values {
    // The defaulted comparison covers every member, so a field added here is compared in all tests
    // without further work.
    std::string first;
    int firstKind;
    std::string second;
    int secondKind;
    int text, background, image;
    bool operator==(const Values&) const = default;
};

// The kinds start at -1, which no expected value in these tests uses for a kind, so a getter that
// left one unset would show up as a mismatch.
Values Of(CQDEOAlarmObjectNew& rule) {
    LUMCString first, second;
    int firstKind = -1, secondKind = -1;
    rule.GetAlarmCondition(first, &firstKind, second, &secondKind);
    return {first.bytes(),       firstKind,         second.bytes(),      secondKind,
            rule.GetTextColor(), rule.GetBkColor(), rule.GetImageIndex()};
}

// The unique id is not one of the values, so tests that need one set it themselves.
void Set(CQDEOAlarmObjectNew& rule, const Values& v) {
    rule.SetAlarmCondition(LUMCString(v.first.c_str()), v.firstKind, LUMCString(v.second.c_str()), v.secondKind);
    rule.SetTextColor(v.text);
    rule.SetBkColor(v.background);
    rule.SetImageIndex(v.image);
}

class AlarmTest : public lumo::testing::TracedTest {
protected:
    std::string path_ = dir_.Path("alarm.rec");
};

TEST_F(AlarmTest, NewRuleHasTheDefaults) {
    CQDEOAlarmObjectNew rule;
    // 255 and 65535 are the decimal forms of the default colours 0xFF and 0xFFFF.
    EXPECT_EQ(Of(rule), (Values{"0", 1, "0", 0, 255, 65535, 0}));
    EXPECT_EQ(rule.GetClassNameA().bytes(), "CZovedizObject::CQDEOAlarmObjectNew::");
    EXPECT_EQ(rule.GetUID(), 0u);
    CString first("x"), second("y");
    int firstKind = -1, secondKind = -1;
    rule.GetAlarmCondition(first, &firstKind, second, &secondKind);
    EXPECT_EQ(std::string(first) + std::string(second), "00") << "the MFC form";
    rule.SetAlarmCondition(CString(">= 100"), 3, CString("< 0"), 4);
    // Setting the conditions through the MFC form must leave the colours and the image index at
    // their defaults.
    EXPECT_EQ(Of(rule), (Values{">= 100", 3, "< 0", 4, 255, 65535, 0}));
}

// A text stands between two zero bytes and may hold line breaks itself, as the second case shows;
// a number is a decimal line. The first literal is split before each text "0" because "\0"
// followed by a digit would be read as one longer octal escape.
TEST_F(AlarmTest, RecordBytesAndReadBack) {
    struct Case {
        Values values;
        std::string bytes;
    } const cases[] = {
        {{"0", 1, "0", 0, 255, 65535, 0},
         RECORD_BYTES("0\n\0ALARMOBJ\0\n13\n\0"
                      "0\0\n1\n\0"
                      "0\0\n0\n255\n65535\n0\n")},
        {{"> 1 000\r\nor less\n", -2, "", 2147483647, -1, 16777215, 12},
         RECORD_BYTES("0\n\0ALARMOBJ\0\n13\n\0> 1 000\r\nor less\n\0\n-2\n\0\0\n2147483647\n-1\n16777215\n12\n")},
    };
    for (const Case& c : cases) {
        CQDEOAlarmObjectNew rule;
        Set(rule, c.values);
        EXPECT_EQ(SavedRecord(rule, path_), c.bytes) << c.values.first;
        CQDEOAlarmObjectNew back;
        // The id differs from the 0 in the record, so the last check can only pass if the line was
        // really read.
        back.SetUID(9);
        LoadRecord(back, path_, c.bytes);
        EXPECT_EQ(Of(back), c.values);
        EXPECT_EQ(back.GetUID(), 0u) << "the unique-id line is read back";
    }
}

// Every version up to 17 carries all lines; 18 and another tag fail after the tag and version lines,
// so the fields keep what they held.
TEST_F(AlarmTest, VersionsAndTagsRead) {
    // The first two cases give the lowest and the highest version that is read, 0 and 17, and both
    // must yield these same values.
    const Values read{"a", 5, "b", 6, 7, 8, 9};
    const Values untouched{"0", 1, "0", 0, 255, 65535, 0};
    struct Case {
        std::string bytes;
        int code;
        Values values;
    } const cases[] = {
        {RECORD_BYTES("4\n\0ALARMOBJ\0\n0\n\0a\0\n5\n\0b\0\n6\n7\n8\n9\n"), -1, read},
        {RECORD_BYTES("4\n\0ALARMOBJ\0\n17\n\0a\0\n5\n\0b\0\n6\n7\n8\n9\n"), -1, read},
        {RECORD_BYTES("4\n\0ALARMOBJ\0\n18\n\0a\0\n5\n\0b\0\n6\n7\n8\n9\n"), 76, untouched},
        {RECORD_BYTES("4\n\0ANDOROBJ\0\n13\n\0a\0\n5\n\0b\0\n6\n7\n8\n9\n"), 76, untouched},
        {RECORD_BYTES("4\n\0ALARMOBJ\0\n13\n\0a\0\n5\n\0b\0\n"), 76, {"a", 5, "b", 0, 255, 65535, 0}},
    };
    for (const Case& c : cases) {
        CQDEOAlarmObjectNew rule;
        // A code of -1 stands for a load that raised nothing.
        EXPECT_EQ(RaisedBy([&] { LoadRecord(rule, path_, c.bytes); }).code, c.code) << c.bytes;
        // The last case ends after the second text, so "a", 5 and "b" are set while the second
        // kind and everything after it keep their defaults.
        EXPECT_EQ(Of(rule), c.values) << c.bytes;
        // The id line comes before the tag, so the id is 4 even where the record is refused.
        EXPECT_EQ(rule.GetUID(), 4u);
    }
}

TEST_F(AlarmTest, AssignmentKeepsTheTargetCopyTakesAll) {
    CQDEOAlarmObjectNew source;
    source.SetUID(17);
    const Values values{"x", 2, "y", 3, 4, 5, 6};
    Set(source, values);

    CQDEOAlarmObjectNew target;
    target.SetUID(3);
    target = source;
    EXPECT_EQ(Of(target), values);
    // Assignment leaves the target's identity alone, while the copy constructor below takes over
    // id 17 as well.
    EXPECT_EQ(target.GetUID(), 3u);

    CQDEOAlarmObjectNew copy(source);
    EXPECT_EQ(Of(copy), values);
    EXPECT_EQ(copy.GetUID(), 17u);
    EXPECT_EQ(copy.GetClassNameA().bytes(), source.GetClassNameA().bytes());
}

} // namespace
