// The record date and the start time of a control point: the calendar check, the copy of a base date
// through the levels and to the other pages, the refused default record date with the server's
// message, and the default start time asked of the dictionary once, answered or refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "adminpoint_session_test_support.h"
#include "ana_answer_rules.h"
#include "callframe.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "objects/adminpoint.h"
#include "objects/closeobject.h"
#include "objects/docpage.h"
#include "objects/timepoint.h"
#include "objects_test_support.h"
#include "timepoint_test_support.h"

namespace {

using lumo::testing::AnswerRule;
using lumo::testing::Raised;
using lumo::testing::RaisedBy;

// Both numbers go into the answer rules below; kOpCloseTime is also the key by which the fixture
// counts how many requests reached the peer.
constexpr std::uint16_t kOpDefaultRecordDate = 3241;
constexpr std::uint16_t kOpCloseTime = 3275;

// The parts start at -1, so a getter that returns without writing them shows as "-1/-1/-1" and
// cannot be mistaken for "0/0/0", the text of a point that has no date.
std::string Date(CControlPoint& point) {
    int y = -1, m = -1, d = -1;
    point.GetRecordDateInfo(&y, &m, &d);
    return std::to_string(y) + "/" + std::to_string(m) + "/" + std::to_string(d);
}

// Declared ahead because the fixture below calls it, while the definition stands further down
// beside the tests of the default start time.
std::string StartTimeText(CControlPoint& point);

class ControlPointPeriodsDatesTest : public lumo::testing::PointSessionTest {
protected:
    // A day point on a peer answering `rules` gives `shown` as its default start time on two calls,
    // with one request; what it stored.
    DICCloseTimeInfo AskDefaultStartTimeTwice(const std::string& rules, const char* shown) {
        DICCloseTimeInfo stored{};
        CZovEdizSession* session = Session(rules);
        // The helper returns a value, and gtest's ASSERT macros need a void function. A null
        // session is therefore reported with EXPECT and the helper leaves by hand with the zeroed
        // record.
        EXPECT_NE(session, nullptr);
        if (session == nullptr)
            return stored;
        CQDELTimePointObjectNew point(session);
        point.SetData(21, LUMCString("Day"), 0, 6, 6);
        for (int call = 0; call < 2; ++call)
            EXPECT_EQ(StartTimeText(point), shown) << call;
        // Counted after both calls: a point that did not keep the first outcome would show 2 here.
        // The refused case runs through the same check, so a refusal has to be remembered as well.
        EXPECT_EQ(Asked(kOpCloseTime), 1u);
        point.GetDefaultCloseTime(&stored);
        return stored;
    }
};

TEST_F(ControlPointPeriodsDatesTest, RecordDateMustBeACalendarDate) {
    CQDELTimePointObjectNew point;
    point.SetData(1, LUMCString("Day"), 0, 6, 6);
    point.SetIsRecordDate(1);
    // Gives the point a valid date to start from, so that a refusal always has something other
    // than 0/0/0 to preserve.
    point.SetRecordDateInfo(2001, 1, 1);
    // The years 1800 to 2100 are accepted, tested on both edges. February 29 separates the century
    // rule: 2000 is divisible by 400 and has the day, 1900 and 2100 are not and lack it.
    struct Case {
        int year, month, day;
        bool accepted;
    } const cases[] = {
        {2000, 2, 29, true},  {2100, 12, 31, true}, {1800, 1, 1, true},    {2004, 4, 30, true},
        {1900, 2, 29, false}, {2100, 2, 29, false}, {1799, 12, 31, false}, {2101, 1, 1, false},
        {2008, 0, 1, false},  {2008, 13, 1, false}, {2008, 1, 0, false},   {2008, 4, 31, false},
    };
    for (const Case& c : cases) {
        // Read again in each round because accepted cases move the date. The first refusal,
        // 1900/2/29, must leave 2004/4/30, the last date accepted before it.
        const std::string before = Date(point);
        const Raised r = RaisedBy([&] { point.SetRecordDateInfo(c.year, c.month, c.day); });
        const std::string date = std::to_string(c.year) + "/" + std::to_string(c.month) + "/" + std::to_string(c.day);
        // RaisedBy reports -1 when nothing was thrown; 38 is the parameter error.
        EXPECT_EQ(r.code, c.accepted ? -1 : 38) << date;
        EXPECT_EQ(Date(point), c.accepted ? date : before) << date;
    }
}

// Master-type levels: the copy to the other pages carries their record date.
TEST_F(ControlPointPeriodsDatesTest, BaseDateReachesEveryLevelAndTheOtherPage) {
    CZovEdizDoc doc;
    // The loop below fetches pages 0 and 1, so the second page has to be added before the page
    // array is read.
    doc.AddDocument();
    LUMCArray<void*, void*> pages;
    doc.GetDocumentPageArray(&pages);
    CQDELAdminPointObjectNew* levels[2][3] = {};
    for (int p = 0; p < 2; ++p) {
        for (int i = 0; i < 3; ++i) {
            auto* level = new CQDELAdminPointObjectNew(nullptr, &doc);
            // The first arguments 10, 11 and 12 repeat on both pages, which makes levels[0][1] and
            // levels[1][1] the same control point on two pages. The type 3 makes them master
            // points.
            level->SetData(10 + i, LUMCString("L"), 0, 3, 3);
            level->SetIsRecordDate(1);
            level->SetDocument(&doc);
            static_cast<CZovEdizDocPageNew*>(pages.GetAt(p))
                ->GetLayoutObject()
                ->GetRowList()
                ->GetAdminPointArray()
                ->Add(level);
            levels[p][i] = level;
        }
        // The chain is linked in both directions, child and parent, because the date set on the
        // middle level has to travel down as well as up.
        for (int i = 0; i < 2; ++i) {
            levels[p][i]->SetChildViewPoint(levels[p][i + 1]);
            levels[p][i + 1]->SetParentViewPoint(levels[p][i]);
        }
    }
    // The middle level is the one with both a parent and a child, so a single call shows the date
    // reaching levels 0 and 2 besides its own.
    const Raised set = RaisedBy([&] { levels[0][1]->SetBaseDate(2012, 3, 4); });
    ASSERT_EQ(set.code, -1) << set.message;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Date(*levels[0][i]), "2012/3/4") << i;
    EXPECT_EQ(Date(*levels[1][1]), "2012/3/4") << "the same control point on the other page";

    // This point had no SetIsRecordDate(1). The base date is refused with 19 and leaves no trace:
    // the date still reads 0/0/0 and the record date flag stays off.
    CQDELTimePointObjectNew without;
    without.SetData(1, LUMCString("Day"), 0, 6, 6);
    EXPECT_EQ(RaisedBy([&] { without.SetBaseDate(2012, 3, 4); }).code, 19);
    EXPECT_EQ(Date(without), "0/0/0");
    EXPECT_FALSE(without.GetIsRecordDateInfo());
}

TEST_F(ControlPointPeriodsDatesTest, RefusedDefaultRecordDateCarriesTheServerMessage) {
    AnswerRule rule("defaultdaterefused", kOpDefaultRecordDate);
    rule.Answer(312).ServerError(8, "LUM00008E", "no record date");
    CZovEdizSession* session = Session(rule.str());
    ASSERT_NE(session, nullptr);
    CQDELTimePointObjectNew point(session);
    point.SetData(21, LUMCString("Day"), 0, 6, 6);
    point.SetIsRecordDate(1);
    // With no date set, GetRecordDateInfo falls back to asking the server for the default. Both
    // getters must therefore surface the same refusal, with the same code and text.
    for (const bool fallback : {true, false}) {
        const Raised r = RaisedBy([&] {
            int y = 0, m = 0, d = 0;
            if (fallback)
                point.GetRecordDateInfo(&y, &m, &d);
            else
                point.GetDefaultRecordDateInfo(&y, &m, &d);
        });
        EXPECT_EQ(r.code, 37) << fallback;
        // The message joins the server's message code and its text with a line feed, and onServer
        // marks the error as the server's own.
        EXPECT_EQ(r.message, "LUM00008E\nno record date") << fallback;
        EXPECT_TRUE(r.onServer) << fallback;
    }
}

TEST_F(ControlPointPeriodsDatesTest, StartTimeIsCheckedAndReadBack) {
    CQDELTimePointObjectNew point;
    point.SetData(21, LUMCString("Day"), 0, 6, 6);
    // The last argument is reserved: 7 goes in and the getter below gives back 0.
    point.ChangeStartTime(true, 1, 23, 59, 59, 7);
    bool specified = false;
    int day = -1, hour = -1, minute = -1, second = -1, reserved = -1;
    point.GetSpecifiedStartTime(&specified, &day, &hour, &minute, &second, &reserved);
    EXPECT_TRUE(specified);
    EXPECT_EQ(std::to_string(day) + " " + std::to_string(hour) + ":" + std::to_string(minute) + ":" +
                  std::to_string(second) + " " + std::to_string(reserved),
              "1 23:59:59 0");
    DICCloseTimeInfo stored{};
    point.GetCloseTime(&stored);
    EXPECT_EQ(stored.values[1], 0) << "day 1 is stored as day kind 0";
    // Without a session the values go on the first start record.
    std::vector<std::string> records;
    // A call writes two start records (kind 1) and one end record (kind 2). The change, 3084,
    // carries its values on the first start record; the read, 3083, carries them on its end
    // record.
    for (const auto& r : Records({lumo::kCpChangeStartTime, lumo::kCpGetSpecifiedStartTime}))
        records.push_back(std::to_string(r.function) + " " + std::to_string(r.kind) + ":" + r.text);
    EXPECT_EQ(records, (std::vector<std::string>{"3084 1:StartTime 1-23:59:59", "3084 1:", "3084 2:", "3083 1:",
                                                 "3083 1:", "3083 2:StartTime 1-23:59:59"}));

    // One value lies just outside its range in each case: hours end at 23, minutes and seconds at
    // 59, and the day is 0 or 1.
    struct Case {
        const char* name;
        int day, hour, minute, second;
    } const cases[] = {{"hour 24", 0, 24, 0, 0},
                       {"minute 60", 0, 0, 60, 0},
                       {"second 60", 0, 0, 0, 60},
                       {"day 2", 2, 0, 0, 0},
                       {"hour -1", 0, -1, 0, 0}};
    // The cases pass false for the specified flag, so the ranges are enforced even when the start
    // time is being switched off.
    for (const Case& c : cases)
        EXPECT_EQ(RaisedBy([&] { point.ChangeStartTime(false, c.day, c.hour, c.minute, c.second, 0); }).code, 38)
            << c.name;
    // Had a refused call stored anything, the flag would now read false and the hour would no
    // longer be 23. The check must come before any write to the point.
    point.GetSpecifiedStartTime(&specified, &day, &hour, &minute, &second, &reserved);
    EXPECT_TRUE(specified);
    EXPECT_EQ(hour, 23);

    // The opposite of the earlier conversion: day 0 is stored as day kind 1, as day 1 was stored
    // as day kind 0.
    point.ChangeStartTime(false, 0, 6, 0, 0, 0);
    point.GetCloseTime(&stored);
    EXPECT_EQ(stored.values[1], 1);

    // A master point, type 3, has no start time to change and answers with the type error 19,
    // although the values themselves are in range.
    CQDELAdminPointObjectNew master;
    master.SetData(3, LUMCString("Shop"), 0, 3, 3);
    EXPECT_EQ(RaisedBy([&] { master.ChangeStartTime(true, 0, 1, 1, 1, 0); }).code, 19);
}

// The outputs start at -1 so that one left unwritten shows in the text. The order is day,
// hour:minute:second, reserved.
std::string StartTimeText(CControlPoint& point) {
    int day = -1, hour = -1, minute = -1, second = -1, reserved = -1;
    point.GetDefaultStartTime(&day, &hour, &minute, &second, &reserved);
    return std::to_string(day) + " " + std::to_string(hour) + ":" + std::to_string(minute) + ":" +
           std::to_string(second) + " " + std::to_string(reserved);
}

// The dictionary's closing time is kept in the point: a second call reads it back without asking.
// Day kind 1 is the same day (0); the refusal below shows the other kind.
TEST_F(ControlPointPeriodsDatesTest, DefaultStartTimeIsAskedOnceAndKept) {
    lumvw::testing::PacketImage answer;
    answer.longs = 5;
    // One segment of five longs. The second is the day kind and the last three are the time, so
    // {12, 1, 6, 30, 15} must read as day 0 at 6:30:15.
    answer.longSegments = {{{12, 1, 6, 30, 15}}};
    AnswerRule rule("closetime", kOpCloseTime);
    // A second answer is chained behind the first. A repeated request would find an answer too,
    // and the helper's request count is what reveals it.
    lumvw::testing::PacketAnswer(rule, answer).Then();
    lumvw::testing::PacketAnswer(rule, answer);
    const DICCloseTimeInfo stored = AskDefaultStartTimeTwice(rule.str(), "0 6:30:15 0");
    EXPECT_EQ(stored.values[0], 12) << "the record is stored as answered";
    std::vector<std::string> records;
    // The second call writes the same three records as the first although it sends no request, so
    // the trace alone does not tell a kept value from a fetched one.
    for (const auto& r : Records({lumo::kCpGetDefaultStartTime}))
        records.push_back(std::to_string(r.kind) + ":" + r.text);
    EXPECT_EQ(records,
              (std::vector<std::string>{"1:", "1:", "2:StartTime 0-6:30:15", "1:", "1:", "2:StartTime 0-6:30:15"}));
}

TEST_F(ControlPointPeriodsDatesTest, DefaultStartTimeIsAskedOnceEvenWhenRefused) {
    AnswerRule rule("closetimerefused", kOpCloseTime);
    rule.Answer(312).ServerError(8, "LUM00009E", "no closing time");
    // After a refusal the getter does not raise; it gives day 1 at 0:0:0. That agrees with a
    // zeroed record, since day kind 0 reads as day 1.
    AskDefaultStartTimeTwice(rule.str(), "1 0:0:0 0");
}

} // namespace

namespace {

class ControlPointPeriodsFiscalTest : public lumo::testing::PointSessionTest {};

// A closing-date object that answers no closing-date class test.
class ForeignClose : public CQDELCloseObjectNew {
public:
    // The class test goes by this stored name, not by the C++ type, so the object is rejected
    // although it derives from CQDELCloseObjectNew.
    ForeignClose() { m_strClassName = "CZovedizObject::"; }
};

// A month point whose read of the closing date in use can be made to fail with `closeStatus`.
class FiscalProbe : public lumo::testing::TimeProbe<CQDELTimePointObjectNew> {
public:
    FiscalProbe() { SetData(5, LUMCString("Month"), 0, 6, 6); }
    // Puts the object straight into the member array, past AddCloseObject, which is how an object
    // of the wrong class gets into the list.
    void AddForeign() { m_arrCloseObject.Add(new ForeignClose); }
    // The real read runs first and fills the settings; then the status alone is replaced. A
    // closeStatus of 1, the success value, leaves the real status in place.
    int GetCloseDate(int* status, DICCloseDateInfo* settings) override {
        const int read = CQDELTimePointObjectNew::GetCloseDate(status, settings);
        if (closeStatus != 1)
            *status = closeStatus;
        return read;
    }
    int closeStatus = 1;
};

TEST_F(ControlPointPeriodsFiscalTest, FailedReadsAreInternalErrors) {
    struct Case {
        const char* name;
        bool foreign;
        int closeStatus;
    } const cases[] = {{"a closing-date object of another class", true, 1}, {"the closing date in use", false, 4}};
    // DumpLines still holds the lines of earlier rounds, so the expected number of "Err End" lines
    // grows: 1 after the first case, 2 after the second.
    std::size_t errEnds = 0;
    for (const Case& c : cases) {
        FiscalProbe point;
        point.AddCloseObject("k");
        if (c.foreign)
            point.AddForeign();
        point.closeStatus = c.closeStatus;
        // The outputs start with values the call would not produce, so the month reading 0
        // afterwards proves that it was reset before the failure was raised.
        std::vector<unsigned> months{9}, days{9}, flags{9};
        int month = -1, day = -1, flag = -1;
        const Raised r =
            RaisedBy([&] { point.GetFiscalYearStartDateInfo(&months, &days, &flags, &month, &day, &flag); });
        EXPECT_EQ(r.code, 128) << c.name;
        // Searching backwards from position 0 makes this a starts-with test. Both cases carry
        // status 4 in the text, whichever read failed.
        EXPECT_EQ(r.message.rfind("Internal Error (4:", 0), 0u) << c.name << ": " << r.message;
        EXPECT_EQ(month, 0) << c.name;
        const std::vector<std::string> lines = DumpLines();
        std::size_t ends = 0;
        for (const std::string& line : lines)
            ends += line == "LUM_O - CControlPoint::GetFiscalYearStartDateInfo Err End";
        EXPECT_EQ(ends, ++errEnds) << c.name;
    }
}

TEST_F(ControlPointPeriodsFiscalTest, FiscalStartIsChosenAmongTheUsableClosingDates) {
    lumo::testing::TimeProbe<CQDELTimePointObjectNew> point;
    point.SetData(5, LUMCString("Month"), 0, 6, 6);
    // April 1 occurs at index 0 and again at index 2, so that the setter has two matches to choose
    // between.
    const std::uint16_t starts[][2] = {{4, 1}, {10, 1}, {4, 1}};
    for (int i = 0; i < 3; ++i) {
        CQDELCloseObjectNew* object = point.AddCloseObject(("k" + std::to_string(i)).c_str());
        LUMCString key, relation, heading, comment;
        DICCloseDateInfo settings{};
        // The settings are read, changed in three fields and written back whole, because
        // SetCloseInfo takes the complete set and the key, relation and headings must survive.
        object->GetCloseInfo(&key, &relation, &settings, &heading, &comment);
        settings.startMonth = starts[i][0];
        settings.startDay = starts[i][1];
        settings.effectiveStartMonth = 1;
        object->SetCloseInfo(key, relation, settings, heading, comment);
    }
    std::vector<unsigned> months, days, flags;
    int month = -1, day = -1, flag = -1;
    point.GetFiscalYearStartDateInfo(&months, &days, &flags, &month, &day, &flag);
    ASSERT_EQ(months.size(), 3u);
    EXPECT_EQ(std::to_string(months[1]) + "/" + std::to_string(days[1]) + "/" + std::to_string(flags[1]), "10/1/1");

    point.SetFiscalYearStartDateInfo(4, 1, 1);
    EXPECT_EQ(point.GetUseIndex(), 2) << "the last match stays selected";
    // No closing date starts on May 1, and the next call has the right date but a third value of
    // 0. All three values have to match, otherwise the call is refused with 38.
    EXPECT_EQ(RaisedBy([&] { point.SetFiscalYearStartDateInfo(5, 1, 1); }).code, 38);
    EXPECT_EQ(RaisedBy([&] { point.SetFiscalYearStartDateInfo(4, 1, 0); }).code, 38);
    EXPECT_EQ(point.GetUseIndex(), 2) << "a refusal keeps the selection";

    CQDELAdminPointObjectNew master;
    master.SetData(3, LUMCString("Shop"), 0, 3, 3);
    // The vectors still hold three entries from the calls above, so finding them empty shows that
    // the getter clears its outputs even for a type without a fiscal year.
    master.SetFiscalYearStartDateInfo(4, 1, 1); // another type: nothing happens
    master.GetFiscalYearStartDateInfo(&months, &days, &flags, &month, &day, &flag);
    EXPECT_TRUE(months.empty());
    EXPECT_EQ(month, 0);
}

} // namespace
