// Record dates of the data-item interface: the checked date with its leap years, the scripting API's
// base date stored as given, the chosen date and the dictionary's default (read from a session on the
// analysis-server peer, refused with and without a message); and the comparison with a previous
// period: its ranges, the kinds of item that may have one, the stored forms, the output format it
// gives, and its trace records.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dataitem_dictionary_test_support.h"

namespace lumo::testing {
namespace {

// The first four pick out the trace records of one interface call each, while kBaseDateOp is
// passed to Asked to count requests for a date.
constexpr unsigned kSetBaseDate = 4010;
constexpr unsigned kGetDefaultRecordDate = 4018;
constexpr unsigned kGetCompPrevInfo = 4045;
constexpr unsigned kSetCompPrevInfo = 4046;
constexpr uint16_t kBaseDateOp = 3239;
// What the tests expect as the code from RaisedBy when the call throws nothing.
constexpr int kAccepted = -1;

using Numbers = std::vector<int>;
using KindTexts = std::vector<std::pair<unsigned, std::string>>;

// The comparison of a new item, as stored: off, one period back.
const Numbers kUntouched = {0, 0, 1, 0, 0};

// Passes 0 as the last argument where GetRecordDateInfo passes 1; the tests expect zeros from it
// for an item with no stored date. The -1 start values tell an output that was never written from
// a zero.
Numbers StoredDate(DataItemObject& item) {
    int y = -1, m = -1, d = -1;
    item.GetRecordDate(&y, &m, &d, 0);
    return {y, m, d};
}

// The comparison as the interface gives it: on (0 or 1), unit, count, method, unit kind.
Numbers Comparison(CDataItem& item) {
    bool on = false;
    // -9 occurs in no expected result, so an output left unwritten fails the comparison.
    int unit = -9, count = -9, method = -9, kind = -9;
    item.GetCompPrevInfo(&on, &unit, &count, &method, &kind);
    return {on ? 1 : 0, unit, count, method, kind};
}
// As the item stores it: on, unit, count, method, kind.
Numbers Stored(DataItemObject& item) {
    // Reads past the interface, so neither the shift by one nor the ones given for a switched-off
    // comparison hide what the item holds.
    int unit = -9, count = -9, method = -9, kind = -9;
    item.GetPrevAggInfo(&unit, &count, &method, &kind);
    return {item.GetIsCompPrev(), unit, count, method, kind};
}
// In the order type, precision, scale, into; SetCompPrevInfo sets all four together.
Numbers Format(CDataItem& item) {
    int type = -9, precision = -9, scale = -9, into = -9;
    item.GetDataFormat(&type, &precision, &scale, &into);
    return {type, precision, scale, into};
}

class DataItemDatesTest : public DataItemDictionaryTest {};

// 1900 and 2100 divide by 100 but not by 400, so they have no 29 February, while 2000 has one. The
// years 1799 and 2101 lie just outside the accepted range. Months 0 and 13 are refused before
// LastDayOfMonth is called with them.
TEST_F(DataItemDatesTest, ARecordDateMustBeADayOfTheCalendarFrom1800To2100) {
    const struct {
        int year, month, day;
        bool accepted;
    } cases[] = {
        {2000, 2, 29, true},  {2004, 2, 29, true},  {1900, 2, 29, false}, {2100, 2, 29, false},
        {2001, 2, 29, false}, {2001, 2, 28, true},  {1799, 1, 1, false},  {2101, 1, 1, false},
        {1800, 1, 1, true},   {2100, 12, 31, true}, {2001, 4, 31, false}, {2001, 4, 30, true},
        {2001, 13, 1, false}, {2001, 0, 1, false},  {2001, 1, 0, false},  {2001, 12, 32, false},
    };
    // Each row gets a new item, so a date accepted in one row cannot show up as the stored date of
    // the next.
    for (const auto& c : cases) {
        auto item = Item(kDecimalColumn); // need not be a record-date item
        const int code = RaisedBy([&] { item->SetRecordDateInfo(c.year, c.month, c.day); }).code;
        EXPECT_EQ(code, c.accepted ? kAccepted : 38) << c.year << "/" << c.month << "/" << c.day;
        // The refusal is thrown before SetRecordDate, so a refused date leaves the zeros of a new
        // item.
        EXPECT_EQ(StoredDate(*item), c.accepted ? (Numbers{c.year, c.month, c.day}) : (Numbers{0, 0, 0}))
            << c.year << "/" << c.month << "/" << c.day;
    }
}

TEST_F(DataItemDatesTest, TheBaseDateIsStoredAsGivenOnARecordDateItemOnly) {
    auto dated = Item(kDecimalColumn);
    dated->SetIsRecordDate(1);
    dated->SetBaseDate(2001, 13, 40);
    EXPECT_EQ(StoredDate(*dated), (Numbers{2001, 13, 40}));
    // Kind 1 is an enter record and kind 2 an exit record. Enter shows up twice here, unlike
    // EnterOnce in the comparison calls, and the exit text is empty. The records are read before
    // the refused call below adds its own.
    EXPECT_EQ(RecordTexts(kSetBaseDate), (KindTexts{{1, "yymmdd:[2001/13/40]"}, {1, "yymmdd:[2001/13/40]"}, {2, ""}}));

    auto plain = Item(kDecimalColumn);
    EXPECT_EQ(RaisedBy([&] { plain->SetBaseDate(2001, 1, 1); }).code, 19);
    EXPECT_EQ(StoredDate(*plain), (Numbers{0, 0, 0}));
}

// GetIsRecordDateInfo compares the flag with 1 instead of testing for nonzero, so 2 and -1 read as
// false.
TEST_F(DataItemDatesTest, OnlyAFlagOfExactlyOneMakesARecordDateItem) {
    const struct {
        int flag;
        bool dated;
    } cases[] = {{0, false}, {1, true}, {2, false}, {-1, false}};
    for (const auto& c : cases) {
        auto item = Item(kDecimalColumn);
        item->SetIsRecordDate(c.flag);
        EXPECT_EQ(item->GetIsRecordDateInfo(), c.dated) << c.flag;
    }
}

// The chosen date, else the dictionary's default; an item without record dates answers zeros and
// asks nothing, whatever it holds.
TEST_F(DataItemDatesTest, TheRecordDateIsTheChosenOneOrTheDictionarysDefault) {
    CZovEdizSession* session = Session();
    ASSERT_NE(session, nullptr);
    auto plain = DictionaryItem("LEVEL", session);
    // Stores a date without setting the flag, so the zeros below come from the flag and not from
    // an empty item.
    plain->SetRecordDate(2023, 12, 1);
    int y = -1, m = -1, d = -1;
    plain->GetRecordDateInfo(&y, &m, &d);
    EXPECT_EQ((Numbers{y, m, d}), (Numbers{0, 0, 0}));
    // Set back to -1, because the zeros of the previous call would otherwise satisfy the next
    // check even if nothing were written.
    y = m = d = -1;
    plain->GetDefaultRecordDateInfo(&y, &m, &d);
    EXPECT_EQ((Numbers{y, m, d}), (Numbers{0, 0, 0}));
    // Both getters return before they reach the dictionary, so no request may have been made.
    EXPECT_EQ(Asked(kBaseDateOp), 0u);
    // The early return also skips the frame's Exit, which leaves the enter records without one of
    // kind 2.
    EXPECT_EQ(RecordTexts(kGetDefaultRecordDate), (KindTexts{{1, ""}, {1, ""}})) << "zeros are no answer";

    auto level = DictionaryItem("LEVEL", session);
    level->SetIsRecordDate(1);
    // No date has been chosen yet, so the answer is the dictionary's default.
    level->GetRecordDateInfo(&y, &m, &d);
    EXPECT_EQ((Numbers{y, m, d}), (Numbers{2024, 3, 31}));
    level->SetRecordDateInfo(2023, 12, 1);
    level->GetRecordDateInfo(&y, &m, &d);
    EXPECT_EQ((Numbers{y, m, d}), (Numbers{2023, 12, 1}));
    // The default is still 2024/3/31 after 2023/12/1 was chosen: this getter does not look at the
    // chosen date.
    level->GetDefaultRecordDateInfo(&y, &m, &d);
    EXPECT_EQ((Numbers{y, m, d}), (Numbers{2024, 3, 31}));
    const auto defaults = RecordTexts(kGetDefaultRecordDate);
    // Calling back() on an empty vector is undefined, so the test stops here if there are no
    // records. Only the last one is compared, since the plain item's call left its records before
    // it.
    ASSERT_FALSE(defaults.empty());
    EXPECT_EQ(defaults.back(), (std::pair<unsigned, std::string>{2, "[yymmdd:2024/3/31]"}));
}

// Code 37 carries the message of this call: the buffer is emptied first, so an item refused without
// a message after one refused with a message has none.
TEST_F(DataItemDatesTest, AnUnreadableRecordDateIsRefusedWithTheServersMessageOfThisCall) {
    CZovEdizSession* session = Session();
    ASSERT_NE(session, nullptr);
    auto gone = DictionaryItem("GONE", session);
    auto mute = DictionaryItem("MUTE", session);
    gone->SetIsRecordDate(1);
    mute->SetIsRecordDate(1);
    int y = 0, m = 0, d = 0;
    // The order of the rows matters: both items share one session, and each MUTE call follows a
    // GONE call that left a message. Without the clearing at the start of each getter, the MUTE
    // rows would find that old text.
    const struct {
        const char* what;
        std::function<void()> call;
        bool message;
    } cases[] = {
        {"GetRecordDateInfo, GONE", [&] { gone->GetRecordDateInfo(&y, &m, &d); }, true},
        {"GetRecordDateInfo, MUTE", [&] { mute->GetRecordDateInfo(&y, &m, &d); }, false},
        {"GetDefaultRecordDateInfo, GONE", [&] { gone->GetDefaultRecordDateInfo(&y, &m, &d); }, true},
        {"GetDefaultRecordDateInfo, MUTE", [&] { mute->GetDefaultRecordDateInfo(&y, &m, &d); }, false},
    };
    for (const auto& c : cases) {
        const Raised raised = RaisedBy(c.call);
        EXPECT_EQ(raised.code, 37) << c.what;
        EXPECT_EQ(raised.onServer, c.message) << c.what;
        // Checked both ways: the text must be there for GONE and must be absent for MUTE.
        EXPECT_EQ(raised.message.find("no record date for GONE") != std::string::npos, c.message)
            << c.what << ": " << raised.message;
    }
}

// The given numbers are unit, count, method and kind; stored and read put the switch in front. In
// the first row unit 4 is stored as 3, method 2 as 1 and kind 2 as 1, and reading adds the one
// back. In the last row method 3 is no ratio, so kind 2 is stored as 0 and reads as 1.
TEST_F(DataItemDatesTest, AComparisonIsStoredCountedFromZeroAndSetsItsFormat) {
    const struct {
        const char* what;
        int rank; // 1 ranked
        Numbers given;
        Numbers stored, read, format;
    } cases[] = {
        {"a ratio in percent", 0, {4, 12, 2, 2}, {1, 3, 12, 1, 1}, {1, 4, 12, 2, 2}, {2, 5, 2, 0}},
        {"a ratio in percent, ranked", 1, {4, 12, 2, 2}, {1, 3, 12, 1, 1}, {1, 4, 12, 2, 2}, {2, 5, 2, 0}},
        {"a rate as a plain ratio", 0, {5, 999, 4, 1}, {1, 4, 999, 3, 0}, {1, 5, 999, 4, 1}, {2, 7, 0, 0}},
        {"the previous value, a year back", 0, {1, 1, 1, 1}, {1, 0, 1, 0, 0}, {1, 1, 1, 1, 1}, {2, 17, 2, 0}},
        {"the difference keeps no unit kind", 0, {3, 2, 3, 2}, {1, 2, 2, 2, 0}, {1, 3, 2, 3, 1}, {2, 17, 2, 0}},
    };
    for (const auto& c : cases) {
        auto item = Item(kDecimalColumn);
        // Ranking is one of the inputs of the default format and must be set before the
        // comparison, which computes the format at once. The ranked ratio is expected to get the
        // same format as the unranked one.
        item->SetRankInfo(c.rank, 0, 0, 0);
        item->SetCompPrevInfo(true, c.given[0], c.given[1], c.given[2], c.given[3]);
        EXPECT_EQ(Stored(*item), c.stored) << c.what;
        EXPECT_EQ(Comparison(*item), c.read) << c.what;
        EXPECT_EQ(Format(*item), c.format) << c.what;
    }
}

// The value and the difference take no unit kind, yet the format refuses a kind other than 1 or 2:
// the comparison is stored before that refusal.
TEST_F(DataItemDatesTest, AUnitKindOutsideOneAndTwoIsRefusedAfterTheValueIsStored) {
    auto item = Item(kDecimalColumn);
    const Numbers format = Format(*item);
    // Method 1 skips the range check of the kind, so 7 gets as far as the computing of the format.
    // The exception leaves before SetDataFormat, which is why the earlier format remains.
    EXPECT_EQ(RaisedBy([&] { item->SetCompPrevInfo(true, 4, 12, 1, 7); }).code, 38);
    EXPECT_EQ(Stored(*item), (Numbers{1, 3, 12, 0, 0}));
    EXPECT_EQ(Comparison(*item), (Numbers{1, 4, 12, 1, 1}));
    EXPECT_EQ(Format(*item), format);
}

// Counts 0 and 1000, units 0 and 6 and methods 0 and 5 each lie one step outside their range. The
// last three rows fail on the kind alone, which is checked there because methods 2 and 4 are
// ratios.
TEST_F(DataItemDatesTest, ComparisonValuesOutsideTheirRangesChangeNothing) {
    const struct {
        int unit, count, method, kind;
    } cases[] = {
        {4, 0, 1, 1},  {4, 1000, 1, 1}, {0, 12, 1, 1}, {6, 12, 1, 1},  {4, 12, 0, 1},
        {4, 12, 5, 1}, {4, 12, 2, 0},   {4, 12, 2, 3}, {4, 12, 4, -1},
    };
    for (const auto& c : cases) {
        auto item = Item(kDecimalColumn);
        EXPECT_EQ(RaisedBy([&] { item->SetCompPrevInfo(true, c.unit, c.count, c.method, c.kind); }).code, 38)
            << c.unit << " " << c.count << " " << c.method << " " << c.kind;
        // The range check comes before SetIsCompPrev and SetPrevAggInfo, so even the switch stays
        // off.
        EXPECT_EQ(Stored(*item), kUntouched) << c.unit << " " << c.count << " " << c.method;
    }
}

TEST_F(DataItemDatesTest, SwitchingTheComparisonOffKeepsItsValues) {
    auto item = Item(kDecimalColumn);
    item->SetCompPrevInfo(true, 2, 6, 4, 2);
    // Switching off returns before the ranges are checked, so the zeros are accepted, and they are
    // not stored either.
    item->SetCompPrevInfo(false, 0, 0, 0, 0);
    EXPECT_EQ(Stored(*item), (Numbers{0, 1, 6, 3, 1}));
    EXPECT_EQ(Comparison(*item), (Numbers{0, 1, 1, 1, 1}));
    // Only the switch is set, past the interface: the kept 1, 6, 3, 1 read as 2, 6, 4, 2 again.
    item->SetIsCompPrev(1);
    EXPECT_EQ(Comparison(*item), (Numbers{1, 2, 6, 4, 2}));
}

// Units 0 to 4 and methods 0 to 3 are in range, and anything else reads as 1. A kind reads as 2
// only when it is exactly 1. The count is passed on unchecked, so the 0 of the last row stays 0.
TEST_F(DataItemDatesTest, StoredValuesOutsideTheirRangesReadAsOne) {
    const struct {
        Numbers stored, read;
    } cases[] = {
        {{5, 3, 4, 2}, {1, 1, 3, 1, 1}},
        {{-1, 7, -1, 1}, {1, 1, 7, 1, 2}},
        {{0, 0, 3, 0}, {1, 1, 0, 4, 1}},
    };
    for (const auto& c : cases) {
        auto item = Item(kDecimalColumn);
        // Any nonzero switch counts as on, and the interface gives it as 1.
        item->SetIsCompPrev(2);
        item->SetPrevAggInfo(c.stored[0], c.stored[1], c.stored[2], c.stored[3]);
        EXPECT_EQ(Comparison(*item), c.read) << c.stored[0] << " " << c.stored[2] << " " << c.stored[3];
    }
}

// A character item compares what it counts (FREQ, COUNT, MISS); a calculated item nothing. Both
// refusals come before the switch is looked at.
TEST_F(DataItemDatesTest, ComparisonsAreForCountsOfTextsAndForColumnsOnly) {
    constexpr uint16_t kFormMiss = 0x107;
    const struct {
        const char* what;
        Column column;
        uint16_t form;
        int code;
    } cases[] = {
        {"the largest text", kCharColumn, kFormMax, 19},
        {"a text's plain form", kCharColumn, kFormNop, 19},
        {"counted texts", kCharColumn, kFormCount, kAccepted},
        {"missing texts", kCharColumn, kFormMiss, kAccepted},
        {"the largest number", kIntegerColumn, kFormMax, kAccepted},
    };
    for (const auto& c : cases) {
        for (bool on : {true, false}) {
            auto item = Item(c.column);
            // Writes the form straight into the item's detail, so each row fixes what GetAggMethod
            // derives the method from.
            DataDetailProbe(*item).SetNumber("form", c.form);
            // Unit, count, method and kind are all in range, so a code 19 can only come from the
            // kind of item or its form.
            EXPECT_EQ(RaisedBy([&] { item->SetCompPrevInfo(on, 1, 1, 2, 1); }).code, c.code) << c.what << on;
            EXPECT_EQ(item->GetIsCompPrev(), c.code == kAccepted && on ? 1 : 0) << c.what << on;
        }
    }
    auto calculated = CalculatedItem();
    // Even switching off is refused for a calculated item.
    EXPECT_EQ(RaisedBy([&] { calculated->SetCompPrevInfo(false, 1, 1, 1, 1); }).code, 19);
    EXPECT_EQ(Stored(*calculated), kUntouched);
}

TEST_F(DataItemDatesTest, TheComparisonTracesOneEnterAndAnErrorBeforeEachRefusal) {
    auto item = Item(kDecimalColumn);
    item->SetCompPrevInfo(true, 4, 12, 2, 2);
    EXPECT_EQ(RaisedBy([&] { item->SetCompPrevInfo(true, 4, 0, 2, 2); }).code, 38);
    item->SetCompPrevInfo(false, 0, 0, 0, 0);
    // Called only for the trace records checked at the end; its result is dropped.
    Comparison(*item);
    auto text = Item(kCharColumn);
    DataDetailProbe(*text).SetNumber("form", kFormMax);
    EXPECT_EQ(RaisedBy([&] { text->SetCompPrevInfo(true, 1, 1, 1, 1); }).code, 19);

    std::vector<TraceRecord> records = Records({kSetCompPrevInfo});
    KindTexts texts;
    // Only kind and text are compared, in the order of the calls and across both items.
    for (const TraceRecord& r : records)
        texts.emplace_back(r.kind, r.text);
    // Enter texts show the interface's numbers and exit texts the stored ones, so 1,4,12,2,2
    // leaves as 1,3,12,1,1. Kind 4 is the error record that takes the place of an exit. The
    // switching off has an enter record alone, because it returns before Exit.
    EXPECT_EQ(texts, (KindTexts{{1, "1,4,12,2,2"},
                                {2, "1,3,12,1,1"},
                                {1, "1,4,0,2,2"},
                                {4, "ERROR"},
                                {1, "0,0,0,0,0"},
                                {1, "1,1,1,1,1"},
                                {4, "ERROR"}}));
    EXPECT_EQ(RecordTexts(kGetCompPrevInfo), (KindTexts{{1, "START"}, {2, "0,1,1,1,1"}}));
}

} // namespace
} // namespace lumo::testing
