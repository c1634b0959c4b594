// Record dates of a control point (its own, the dictionary's default and the fallback between them),
// the most recently set record date along a dimension, and the time range of a time control point:
// the data/group pairs of its usable closing-date objects and their oldest and latest dates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adminpoint_session_test_support.h"
#include "adminpoint_test_support.h"
#include "callframe.h"
#include "objects/closeobject.h"
#include "objects/timepoint.h"
#include "timepoint_test_support.h"

namespace {

using lumo::testing::AnswerRule;
using lumo::testing::Le32;
using lumo::testing::PointProbe;
using lumo::testing::RaisedBy;
using lumvw::testing::Field;
using lumvw::testing::Le16;

// These two numbers serve twice: the rules below answer requests of that kind, and Asked counts
// how many of that kind were sent.
constexpr std::uint16_t kOpDefaultRecordDate = 3241;
constexpr std::uint16_t kOpAvailableTime = 3211;
constexpr std::uint32_t kViewPoint = 21;

// Builds 16 bytes: five 16-bit words (0, unit, year, month, day) and six zero bytes. The tests use
// unit 7 for a daily date and unit 4 for a monthly one.
std::string DateBytes(std::uint16_t unit, std::uint16_t year, std::uint16_t month, std::uint16_t day) {
    return Le16(0) + Le16(unit) + Le16(year) + Le16(month) + Le16(day) + std::string(6, '\0');
}
// The dictionary's default record date of view point `view`.
std::string DefaultDateRule(std::uint32_t view, std::uint16_t year, std::uint16_t month, std::uint16_t day) {
    AnswerRule rule("defaultdate" + std::to_string(view), kOpDefaultRecordDate);
    // The match on the view id lets several of these rules stand in one session, each answering
    // for its own point. Only the five words of the date go in: all 16 bytes from 444 would run to
    // 460, past the 456 given to Answer.
    rule.Match(324, Le32(view))
        .Answer(456)
        .FText(324, 40, "S")
        .FText(364, 40, "T")
        .FText(404, 40, "R")
        .Bytes(444, DateBytes(7, year, month, day).substr(0, 10));
    return rule.str();
}
// The code and the text come back joined by a line break, as "LUM00008E\nno record date".
std::string RefusedDefaultDateRule(std::uint32_t view) {
    AnswerRule rule("defaultdaterefused" + std::to_string(view), kOpDefaultRecordDate);
    rule.Match(324, Le32(view)).Answer(312).ServerError(8, "LUM00008E", "no record date");
    return rule.str();
}
// The oldest and latest dates of route `route`.
std::string AvailableRule(const std::string& route, const std::string& oldest, const std::string& latest) {
    AnswerRule rule("available_" + route, kOpAvailableTime);
    // Both dates travel in one answer of 32 bytes, the oldest at 324 and the latest at 340, so one
    // request can serve GetOldestTime and GetLatestTime.
    rule.Match(408, Field(route, 80)).Answer(444).Bytes(324, oldest + latest);
    return rule.str();
}
std::string RefusedAvailableRule(const std::string& route) {
    AnswerRule rule("available_" + route, kOpAvailableTime);
    rule.Match(408, Field(route, 80)).Answer(312).ServerError(8, "LUM00009E", "no data yet");
    return rule.str();
}

// Uses EXPECT, not ASSERT, so a wrong date shows all of its wrong parts; `what` tells apart the
// many calls within one test.
void ExpectDate(int year, int month, int day, int wantYear, int wantMonth, int wantDay, const char* what) {
    EXPECT_EQ(year, wantYear) << what;
    EXPECT_EQ(month, wantMonth) << what;
    EXPECT_EQ(day, wantDay) << what;
}

class RecordDateTest : public lumo::testing::PointSessionTest {};

// Walks one point through no date, the dictionary's default, a stored date without a year and a
// full stored date, counting requests on the way to show when the dictionary is asked.
TEST_F(RecordDateTest, TheOwnDateFallsBackOnTheDefaultFetchedOnce) {
    CZovEdizSession* session = Session(DefaultDateRule(kViewPoint, 2023, 9, 15));
    ASSERT_NE(session, nullptr);
    PointProbe point(session);
    point.SetViewPointId(kViewPoint);
    int y = -1, m = -1, d = -1;

    // With a last argument of 0 the call still returns 1 and overwrites the -1 values with zeros,
    // without a request.
    EXPECT_EQ(point.GetRecordDate(&y, &m, &d, 0), 1);
    ExpectDate(y, m, d, 0, 0, 0, "none set, no default asked");
    EXPECT_EQ(Asked(kOpDefaultRecordDate), 0u);
    EXPECT_EQ(point.GetRecordDate(&y, &m, &d, 1), 1);
    ExpectDate(y, m, d, 2023, 9, 15, "the default");
    EXPECT_EQ(point.GetDefaultRecordDate(&y, &m, &d), 1);
    EXPECT_EQ(Asked(kOpDefaultRecordDate), 1u) << "cached";

    // The year alone decides whether a date is set: month 5 and day 1 are stored, but with the
    // fallback on, the cached default wins.
    point.SetRecordDate(0, 5, 1);
    EXPECT_EQ(point.GetRecordDate(&y, &m, &d, 1), 1);
    ExpectDate(y, m, d, 2023, 9, 15, "a year of 0 is no date");
    EXPECT_EQ(point.GetRecordDate(&y, &m, &d, 0), 1);
    ExpectDate(y, m, d, 0, 5, 1, "as stored");

    // Taken before the call so that the stamp can be compared with it; both may fall on the same
    // tick, hence GE below.
    const std::int32_t before = LUMCTime::GetTickCount().GetTime();
    // 70000 does not fit in 16 bits and comes back as 4464, while -1 comes back as -1, so the
    // parts are kept as signed 16-bit numbers. As 4464 is not 0, the date counts as set and no
    // default is asked for.
    point.SetRecordDate(70000, -1, 3);
    EXPECT_GE(point.RecordDateSet().GetTime(), before);
    EXPECT_EQ(point.GetRecordDate(&y, &m, &d, 1), 1);
    ExpectDate(y, m, d, 70000 - 65536, -1, 3, "the low 16 bits");
    EXPECT_EQ(Asked(kOpDefaultRecordDate), 1u);

    // The flag is separate from the date: storing dates above has not raised it.
    EXPECT_EQ(point.GetIsRecordDate(), 0);
    point.SetIsRecordDate(1);
    EXPECT_EQ(point.GetIsRecordDate(), 1);
}

// A default is kept only when it has a year. View 1 is refused (result 0) and view 2 answers with
// year 0 (result 1), so each of the two calls per view sends a request: 2 views times 2 calls
// gives 4.
TEST_F(RecordDateTest, AFailedOrEmptyDefaultIsAskedForAgain) {
    CZovEdizSession* session = Session(RefusedDefaultDateRule(1) + DefaultDateRule(2, 0, 4, 1));
    ASSERT_NE(session, nullptr);
    struct Case {
        std::uint32_t view;
        int result;
        int month;
    } const cases[] = {{1, 0, 0}, {2, 1, 4}};
    for (const Case& c : cases) {
        PointProbe point(session);
        point.SetViewPointId(c.view);
        for (int call = 0; call < 2; ++call) {
            // Starting from -1 shows that the zeros were written by the call, also when it fails.
            int y = -1, m = -1, d = -1;
            EXPECT_EQ(point.GetRecordDate(&y, &m, &d, 1), c.result) << c.view;
            ExpectDate(y, m, d, 0, c.month, c.month == 0 ? 0 : 1, "refused or without a year");
        }
        EXPECT_EQ(point.DefaultRecordDate().year, 0) << c.view;
    }
    EXPECT_EQ(Asked(kOpDefaultRecordDate), 4u);
    // The refusal of view 1 can still be read after the two answered requests of view 2, which do
    // not clear it.
    EXPECT_STREQ(session->GetServerMessage(), "LUM00008E\nno record date");

    PointProbe unbound;
    int y = -1, m = -1, d = -1;
    EXPECT_EQ(unbound.GetDefaultRecordDate(&y, &m, &d), 0) << "no session to ask through";
    ExpectDate(y, m, d, 0, 0, 0, "unbound");
}

// Each point is asked in turn whether a later time stands anywhere along its chain, above or
// below. Equal times do not beat each other, so two points set in the same second both answer 1.
TEST_F(RecordDateTest, TheMostRecentlySetPointWinsAlongParentsAndChildren) {
    struct Case {
        const char* what;
        std::vector<std::int32_t> setAt; // top to bottom of the chain
        // The expected answer of each point, in the order of setAt.
        std::vector<int> want;
    };
    const Case cases[] = {
        {"alone", {900000000}, {1}},
        {"the same second", {900000000, 900000000}, {1, 1}},
        {"the parent later", {900000001, 900000000}, {1, 0}},
        {"the child later", {900000000, 900000001}, {0, 1}},
        {"the bottom latest", {900000002, 900000000, 900000003}, {0, 0, 1}},
        {"never set loses", {834048000, 900000000, 834048000}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        // The points link to each other by address, so they are held through pointers and stay in
        // place when the vector grows.
        std::vector<std::unique_ptr<PointProbe>> chain;
        for (std::int32_t at : c.setAt) {
            chain.push_back(std::make_unique<PointProbe>());
            // The time is written straight into the point, so the cases do not depend on the
            // clock.
            chain.back()->RecordDateSet() = LUMCTime(at);
        }
        // Both directions are linked, since a point must find a later time in a parent as well as
        // in a child. A chain of one gets no link.
        for (std::size_t i = 1; i < chain.size(); ++i) {
            chain[i]->SetParentViewPoint(chain[i - 1].get());
            chain[i - 1]->SetChildViewPoint(chain[i].get());
        }
        for (std::size_t i = 0; i < chain.size(); ++i)
            EXPECT_EQ(chain[i]->IsMostRecentInRecordDate(), c.want[i]) << c.what << " " << i;
    }

    // Links of a damaged document that loop end the walk.
    PointProbe a, b;
    a.RecordDateSet() = LUMCTime(900000000);
    b.RecordDateSet() = LUMCTime(900000005);
    // a and b are each other's parent and a is its own child, so a walk without an end condition
    // would never return. b is five seconds later and still wins.
    a.SetParentViewPoint(&b);
    b.SetParentViewPoint(&a);
    a.SetChildViewPoint(&a);
    EXPECT_EQ(a.IsMostRecentInRecordDate(), 0);
    EXPECT_EQ(b.IsMostRecentInRecordDate(), 1);
}

// ---- Time range ---------------------------------------------------------------------------------

class RangePoint : public lumo::testing::TimeProbe<CQDELTimePointObjectNew> {
public:
    // The fourth argument is the type: 6 here, where the point refused in
    // OnlyTimeControlPointsAnswer has 1.
    explicit RangePoint(CZovEdizSession* session) : TimeProbe(session) {
        SetData(kViewPoint, LUMCString("Period"), 0, 6, 6);
    }
    // A closing-date object of route "s.<name>" / "<name>-rel" with heading H<name> and comment C<name>.
    CQDELCloseObjectNew* Object(const std::string& name, int use = 1) {
        // The key "s.<name>" is what RemoveRoute takes later, while the "<name>-rel" route is what
        // the request rules match. With `use` 0 the object is in the list but not usable.
        CQDELCloseObjectNew* object = AddCloseObject(("s." + name).c_str(), use);
        LUMCString key("s." + name), route(name + "-rel"), head("H" + name), comment("C" + name);
        object->SetCloseInfo(key, route, DICCloseDateInfo{}, head, comment);
        return object;
    }
    // Puts the object straight into the list, past AddCloseObject, so that one of the wrong class
    // can get there.
    void AddForeign(CQDELCloseObjectNew* object) { m_arrCloseObject.Add(object); }
    // Reads the lists the point keeps for itself, apart from the copies handed to the caller.
    std::vector<std::string> Listed() const { return lumo::testing::Texts(m_arrAvailableTimeData); }
    std::vector<std::string> ListedGroups() const { return lumo::testing::Texts(m_arrAvailableTimeGroup); }
};

// A closing-date object that answers no closing-date class test.
class Foreign : public CQDELCloseObjectNew {
public:
    // The class test goes by this name, so changing it is enough to fail the test, while the C++
    // type still fits the list.
    Foreign() { m_strClassName = "CZovedizObject::"; }
};

class TimeRangeTest : public lumo::testing::PointSessionTest {};

// Two refusals: 19 for a point of another type, even with a valid-looking index, and 24 for an
// index with no entry in the point's list.
TEST_F(TimeRangeTest, OnlyTimeControlPointsAnswer) {
    CZovEdizSession session;
    PointProbe point(&session);
    point.SetData(kViewPoint, LUMCString("Shop"), 0, 1, 1);
    std::vector<std::string> data, groups;
    int y = 0, m = 0, d = 0;
    EXPECT_EQ(RaisedBy([&] { point.GetAvailableTimeInfo(&data, &groups); }).code, 19);
    EXPECT_EQ(RaisedBy([&] { point.GetOldestTime(0, &y, &m, &d); }).code, 19);
    EXPECT_EQ(RaisedBy([&] { point.GetLatestTime(0, &y, &m, &d); }).code, 19);

    RangePoint time(&session);
    // The object is usable, but only GetAvailableTimeInfo fills the list that the index is checked
    // against, so index 0 is still out of range.
    time.Object("a");
    const auto raised = RaisedBy([&] { time.GetOldestTime(0, &y, &m, &d); });
    EXPECT_EQ(raised.code, 24) << "before any GetAvailableTimeInfo";
    EXPECT_EQ(raised.message, "");
    EXPECT_FALSE(raised.onServer);
    EXPECT_EQ(RaisedBy([&] { time.GetLatestTime(-1, &y, &m, &d); }).code, 24);
}

TEST_F(TimeRangeTest, AvailableTimeListsThePairsOfTheUsableObjects) {
    CZovEdizSession session;
    RangePoint point(&session);
    point.Object("a");
    point.Object("b", 0);
    point.Object("c");
    // Stale entries of different lengths show that both outputs are replaced, not appended to.
    std::vector<std::string> data{"stale"}, groups{"stale", "stale"};
    point.GetAvailableTimeInfo(&data, &groups);
    EXPECT_EQ(data, (std::vector<std::string>{"Ha", "Hc"}));
    EXPECT_EQ(groups, (std::vector<std::string>{"Ca", "Cc"}));
    EXPECT_EQ(point.Listed(), data);
    EXPECT_EQ(point.ListedGroups(), groups);
    std::vector<std::string> records;
    for (const auto& r : Records({lumo::kCpGetAvailableTimeInfo}))
        records.push_back(std::to_string(r.kind) + ":" + r.text);
    // The comparison covers the order too: the start records, one record for each pair, then the
    // end record.
    EXPECT_EQ(records, (std::vector<std::string>{"1:", "1:", "3:data=Ha, group=Ca", "3:data=Hc, group=Cc", "2:"}));

    // With no object in use the call adds only its two start records, so the 5 from the first call
    // become 7.
    for (int i = 0; i < point.CloseCount(); ++i)
        point.Close(i)->SetUse(0);
    point.GetAvailableTimeInfo(&data, &groups);
    EXPECT_TRUE(data.empty());
    EXPECT_TRUE(point.Listed().empty());
    EXPECT_EQ(Records({lumo::kCpGetAvailableTimeInfo}).size(), 7u) << "no end record without a pair";

    // An object of another class among the closing-date objects.
    point.Close(0)->SetUse(1);
    point.AddForeign(new Foreign);
    // The first object is usable again, yet its pair is not left in the list when the foreign
    // object stops the call.
    const auto raised = RaisedBy([&] { point.GetAvailableTimeInfo(&data, &groups); });
    EXPECT_EQ(raised.code, 128);
    EXPECT_EQ(raised.message, "Internal Error (4:1073754112) - ");
    EXPECT_TRUE(point.Listed().empty()) << "the lists were emptied first";
}

TEST_F(TimeRangeTest, OldestAndLatestDatesOfTheListedRoutes) {
    // No rule is needed for "b": it is not in use, so it gets no index and no request.
    CZovEdizSession* session = Session(AvailableRule("a-rel", DateBytes(7, 2001, 4, 5), DateBytes(7, 2009, 12, 31)) +
                                       AvailableRule("c-rel", DateBytes(4, 2002, 1, 9), DateBytes(4, 2010, 3, 9)) +
                                       RefusedAvailableRule("d-rel"));
    ASSERT_NE(session, nullptr);
    RangePoint point(session);
    point.Object("a");
    point.Object("b", 0);
    point.Object("c");
    point.Object("d");
    std::vector<std::string> data, groups;
    point.GetAvailableTimeInfo(&data, &groups);
    // Leaving out "b" gives the indexes a=0, c=1 and d=2, on which the calls below rely.
    ASSERT_EQ(data.size(), 3u);

    int y = 0, m = 0, d = 0;
    point.GetOldestTime(0, &y, &m, &d);
    ExpectDate(y, m, d, 2001, 4, 5, "daily oldest");
    point.GetLatestTime(0, &y, &m, &d);
    ExpectDate(y, m, d, 2009, 12, 31, "daily latest");
    EXPECT_EQ(Asked(kOpAvailableTime), 1u) << "both dates come with one request";
    // The answer for "c" carries day 9, but its unit is monthly, so only year and month are
    // written and the planted 77 stays, in the end record too.
    d = 77;
    point.GetLatestTime(1, &y, &m, &d);
    ExpectDate(y, m, d, 2010, 3, 77, "a monthly date leaves the day");
    const auto ends = Records({lumo::kCpGetLatestTime});
    ASSERT_FALSE(ends.empty());
    EXPECT_EQ(ends.back().text, "year=2010, month=3, day=77");
    EXPECT_EQ(ends.front().text, "index=0");

    const auto refused = RaisedBy([&] { point.GetOldestTime(2, &y, &m, &d); });
    EXPECT_EQ(refused.code, 113);
    EXPECT_EQ(refused.message, "LUM00009E\nno data yet");
    EXPECT_TRUE(refused.onServer);
    // Three pairs are listed, so index 3 is refused before a request is sent.
    EXPECT_EQ(RaisedBy([&] { point.GetOldestTime(3, &y, &m, &d); }).code, 24);

    // A route left since the list was made: the index lies beyond the usable objects.
    LUMCString key("s.d");
    // The list made earlier still has three entries, but only a and c remain usable, so index 2
    // passes the list and fails on the objects.
    point.RemoveRoute(key);
    EXPECT_EQ(RaisedBy([&] { point.GetOldestTime(2, &y, &m, &d); }).code, 24);
    // One request each for a, c and the refused d; the calls refused with 24 sent none.
    EXPECT_EQ(Asked(kOpAvailableTime), 3u);

    // Listing the pairs needs no session, asking for dates does. The code is 113 as for a server
    // refusal; the empty message and onServer tell the two apart.
    RangePoint unbound(nullptr);
    unbound.Object("a");
    unbound.GetAvailableTimeInfo(&data, &groups);
    const auto none = RaisedBy([&] { unbound.GetOldestTime(0, &y, &m, &d); });
    EXPECT_EQ(none.code, 113) << "no session to ask through";
    EXPECT_EQ(none.message, "");
    EXPECT_FALSE(none.onServer);
}

} // namespace
