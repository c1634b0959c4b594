// The time point: its defaults, the initialisation that builds one closing-date object per route and
// turns fiscal dates into calendar dates, the rules by which one period follows the other, the
// fallbacks of the six-argument getters, the most recent point of a dimension chain, and copies,
// assignment and clearing with the owned closing-date objects.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "objects/closeobject.h"
#include "objects/timepoint.h"
#include "objects_test_support.h"
#include "peer_session_test_support.h"
#include "timepoint_test_support.h"

namespace {

using lumo::testing::AnswerRule;
using lumo::testing::Field;
using lumo::testing::Le16;
using lumo::testing::Month;
using Point = lumo::testing::TimeProbe<CQDELTimePointObjectNew>;

// The scripted answers below are keyed by this operation number, and BlocksOf uses it to collect
// the closing-date requests a test has sent.
constexpr std::uint16_t kCloseDateOp = 3210;
// The update time read from a point on which SetUpdateTime has not run, both after construction
// and after DeleteContents.
constexpr std::int32_t kNeverUpdated = 834048000;

// Two 16-bit values and 20 zero bytes make 24 bytes. The tests place them at offset 420 of a
// 444-byte answer, so the settings end exactly where the answer does.
std::string SettingsBytes(std::uint16_t startMonth, std::uint16_t startDay) {
    return Le16(startMonth) + Le16(startDay) + std::string(20, '\0');
}
// Packs year and month into one number and ignores the day: April 2008 gives 200804. With a
// cleared year only the month is left, so year 0 and month 4 give 4.
int YearMonth(const DICDateInfo& date) {
    return date.year * 100 + date.month;
}
// "YYYYMM-YYYYMM" of a period.
std::string Span(const DICDateInfo& from, const DICDateInfo& to) {
    return std::to_string(YearMonth(from)) + "-" + std::to_string(YearMonth(to));
}
// Prints form, unit, year, month and day in that order, so Month(2008, 1, 1) reads "1/4/2008/1/0".
// The leading form shows whether a date is still fiscal (1) or already calendar (0).
std::string Describe(const DICDateInfo& date) {
    return std::to_string(date.form) + "/" + std::to_string(date.unit) + "/" + std::to_string(date.year) + "/" +
           std::to_string(date.month) + "/" + std::to_string(date.day);
}

// Tests that need scripted server answers run on this fixture. The period, chain and copy tests
// further down are plain TESTs because they ask the server nothing.
class TimePointTest : public lumo::testing::PeerSessionTest {};

TEST_F(TimePointTest, NewPointHasUnsetPeriodsAndNoClosingDates) {
    CZovEdizSession session;
    Point p(&session);
    EXPECT_EQ(p.GetSession(), &session);
    EXPECT_EQ(p.IsKindOf(LUMCString("CQDELTimePointObjectNew")), 1);
    DICDateInfo from{}, to{}, relFrom{}, relTo{};
    p.GetDateAgg(&from, &to);
    EXPECT_EQ(Describe(from), "0/0/0/1/0");
    EXPECT_EQ(Describe(to), "0/0/0/1/0");
    p.GetDateCond(&from, &to);
    EXPECT_EQ(Describe(from) + " " + Describe(to), "0/0/0/1/0 0/0/0/1/0");
    p.GetSoutaiDateAgg(&relFrom, &relTo);
    EXPECT_EQ(Describe(relFrom) + " " + Describe(relTo), "2/4/0/0/0 2/4/0/0/0");
    p.GetSoutaiDateCond(&relFrom, &relTo);
    EXPECT_EQ(Describe(relFrom) + " " + Describe(relTo), "2/4/0/0/0 2/4/0/0/0");
    EXPECT_EQ(p.GetUseIndex(), -1);
    EXPECT_EQ(p.GetIsUseCase(), 1);
    EXPECT_EQ(p.GetAllFlagAgg(), 0);
    EXPECT_EQ(p.GetAllFlagCond(), 0);
    EXPECT_FALSE(p.GetIsStartTimeSpecified());
    DICCloseTimeInfo closeTime{};
    p.GetDefaultCloseTime(&closeTime);
    EXPECT_EQ(closeTime.values[0], -1);
    // The struct is reused on purpose: its first value is -1 from the call above, so reading 0
    // there shows that GetCloseTime overwrote it.
    p.GetCloseTime(&closeTime);
    for (std::int32_t value : closeTime.values)
        EXPECT_EQ(value, 0);
    // Both outputs start at 9, so one left unwritten would show up in the combined number; two
    // untouched outputs would give 99 instead of 0.
    int first = 9, second = 9;
    p.GetCalendertype(&first, &second);
    EXPECT_EQ(first * 10 + second, 0);
    EXPECT_EQ(p.CloseCount(), 0);
    EXPECT_EQ(p.UpdateTime(), kNeverUpdated);
    EXPECT_EQ(p.AggPeriodSet() + p.CondPeriodSet() + p.LoadedVersion(), 0);
    // A null list makes the call check the point's own closing-date array, which is empty here and
    // gives 2. An empty list passed in by the caller gives 1 instead.
    EXPECT_EQ(p.CheckDispColArray(nullptr), 2) << "the slot checks the closing-date array";
    CControlPoint::PtrList list;
    EXPECT_EQ(p.CheckDispColArray(&list), 1);
}

// Two routes whose tables close in April and in January; the absolute dates are entered in fiscal
// terms and come back as calendar months of the first route's settings.
TEST_F(TimePointTest, InitializeMakesOneClosingDateObjectPerRouteAndConvertsTheDates) {
    // The rules match on the first half of the route key at offset 324, so each route gets its own
    // settings whichever request comes first.
    AnswerRule april("april", kCloseDateOp);
    april.Match(324, Field("sales", 40)).Answer(444).Bytes(420, SettingsBytes(4, 1)).Repeat("last");
    AnswerRule january("january", kCloseDateOp);
    january.Match(324, Field("stock", 40)).Answer(444).Bytes(420, SettingsBytes(1, 1)).Repeat("last");
    CZovEdizSession* session = Session(april.str() + january.str());
    ASSERT_NE(session, nullptr);
    // The point starts without a session; Initialize has to store the one it is given and pass it
    // on to the objects it builds.
    Point p(nullptr);
    // The id travels in the request: it is the four-byte value 9 in the block compared at the end
    // of this test.
    p.SetViewPointId(9);
    p.AddRoute("sales.orders", "rel1");
    p.AddRoute("stock.moves", "rel2");
    p.SetDateAgg(Month(2008, 1, 1), Month(2008, 12, 1)); // fiscal periods 1 and 12 of 2008
    p.SetDateCond(Month(2007, 5), Month(2007, 6));        // calendar months stay

    ASSERT_EQ(p.Initialize(session, nullptr), 1);
    EXPECT_EQ(p.GetSession(), session);
    ASSERT_EQ(p.CloseCount(), 2);
    EXPECT_EQ(p.CloseKeys(), "sales.orders,stock.moves");
    EXPECT_TRUE(p.AllLinkedHere());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(p.Close(i)->GetSession(), session);
        int use = -1;
        p.Close(i)->GetUse(&use);
        EXPECT_EQ(use, 0) << "the routes are not in use yet";
    }
    // The second object holds its own January start, while the dates below follow April.
    // Conversion therefore uses the settings of the object at the use index, 0, and not those of
    // the last one fetched.
    DICCloseDateInfo settings{};
    p.Close(1)->GetCloseDate(&settings);
    EXPECT_EQ(settings.startMonth, 1);
    EXPECT_EQ(p.GetUseIndex(), 0);
    EXPECT_EQ(p.GetAllFlagAgg(), 1);
    EXPECT_EQ(p.GetAllFlagCond(), 1);
    DICDateInfo from{}, to{};
    p.GetDateAgg(&from, &to);
    // The period number counts from the start month: period 1 is April 2008, and period 12 lies
    // eleven months later, in March of the next calendar year. The form drops from 1 to 0, which
    // marks the date as converted.
    EXPECT_EQ(Describe(from), "0/4/2008/4/0") << "period 1 of fiscal 2008 opens in April";
    EXPECT_EQ(Describe(to), "0/4/2009/3/0");
    p.GetDateCond(&from, &to);
    EXPECT_EQ(Describe(from) + " " + Describe(to), "0/4/2007/5/0 0/4/2007/6/0");
    const auto requests = BlocksOf(kCloseDateOp);
    ASSERT_FALSE(requests.empty());
    // The 164 bytes are 40 + 40 for the two halves of the key split at the dot, 4 for the id and
    // 80 for the route. The id needs the explicit length 4, since a plain literal would stop at
    // its first zero byte.
    EXPECT_EQ(requests[0].substr(324, 164), Field("sales", 40) + Field("orders", 40) + std::string("\x09\0\0\0", 4) +
                                                Field("rel1", 80));
}

TEST_F(TimePointTest, RefusedClosingDateSettingsLeaveNoObject) {
    // The first route is answered and the second refused. The object already built for the first
    // must go too, so a failed initialisation leaves an empty list and not a partial one.
    AnswerRule close("close", kCloseDateOp);
    close.Answer(444).Bytes(420, SettingsBytes(4, 1)).Then();
    close.Answer(312).ServerError(8, "LUM00008E", "no table");
    CZovEdizSession* session = Session(close.str());
    ASSERT_NE(session, nullptr);
    Point p(session);
    p.AddRoute("sales.orders", "rel1");
    p.AddRoute("stock.moves", "rel2");
    EXPECT_EQ(p.Initialize(session, nullptr), 0);
    EXPECT_EQ(p.CloseCount(), 0);
    EXPECT_STREQ(session->GetServerMessage(), "LUM00008E\nno table");

    // A missing session matters only when there is a route to ask about: one route fails here,
    // while the point without routes below succeeds with the same null session.
    Point unbound(nullptr);
    unbound.AddRoute("sales.orders", "rel1");
    EXPECT_EQ(unbound.Initialize(nullptr, nullptr), 0) << "nothing to ask through";
    EXPECT_EQ(unbound.CloseCount(), 0);
    Point noRoutes(nullptr);
    EXPECT_EQ(noRoutes.Initialize(nullptr, nullptr), 1);
}


// A point read from a document keeps the closing-date objects of its record and its dates; each
// object fetches its settings, and the first that cannot stops the initialisation.
TEST_F(TimePointTest, InitializeAfterALoadFetchesTheSettingsOfTheObjectsRead) {
    AnswerRule close("close", kCloseDateOp);
    close.Answer(444).Bytes(420, SettingsBytes(10, 1)).Then();
    close.Answer(312).ServerError(8, "LUM00008E", "no table");
    CZovEdizSession* session = Session(close.str());
    ASSERT_NE(session, nullptr);
    Point p(nullptr);
    // A loaded version other than a new point's 0 makes Initialize work on the objects already in
    // the list. The single route against three objects shows that none are built from the routes.
    p.SetLoadedVersion(13);
    p.AddRoute("sales.orders", "rel1");
    p.AddCloseObject("sales.orders");
    p.AddCloseObject("stock.moves");
    p.AddCloseObject("other.t");
    p.SetDateAgg(Month(2008, 1, 1), Month(2008, 2, 1));

    EXPECT_EQ(p.Initialize(session, nullptr), 0) << "the second object's settings are refused";
    EXPECT_EQ(p.CloseKeys(), "sales.orders,stock.moves,other.t") << "the list is kept";
    // One request succeeds and the second is refused, which ends the loop. The third object still
    // has the session, so sessions are handed out before the settings are fetched.
    EXPECT_EQ(BlocksOf(kCloseDateOp).size(), 2u) << "the third object is not asked for";
    DICCloseDateInfo settings{};
    p.Close(0)->GetCloseDate(&settings);
    EXPECT_EQ(settings.startMonth, 10);
    EXPECT_EQ(p.Close(2)->GetSession(), session);
    DICDateInfo from{}, to{};
    p.GetDateAgg(&from, &to);
    // The form is still 1: dates of a loaded point stay as they were stored, even though the first
    // object's settings did arrive.
    EXPECT_EQ(Describe(from), "1/4/2008/1/0") << "not converted again";
    EXPECT_EQ(p.GetUseIndex(), -1);
    EXPECT_EQ(p.GetAllFlagAgg() + p.GetAllFlagCond(), 0);
}

// Each step acts and then reads the aggregation period for command building.
TEST(TimePointPeriodTest, AggregationPeriodFollowsTheConditionPeriodUntilFixed) {
    Point p;
    // With the flag left at 0 the returned years would be cleared, and the spans below could not
    // tell one period from another.
    p.SetAllFlagCond(1);
    p.SetDateCond(Month(2001, 1), Month(2001, 3));
    DICDateInfo from{}, to{}, relFrom{}, relTo{};
    EXPECT_EQ(p.GetTimeInfoAgg(&from, &to, &relFrom, &relTo, nullptr, 1), 1);
    EXPECT_EQ(Span(from, to), "200101-200103");
    EXPECT_EQ(p.GetAllFlagAgg(), 1) << "the all-flag follows too";
    // Following leaves the set mark at 0. That is what lets the next call pick up a changed
    // condition period, as the step after this one does.
    EXPECT_EQ(p.AggPeriodSet(), 0) << "still following";
    EXPECT_EQ(Describe(relFrom), "2/4/0/0/0");

    p.SetDateCond(Month(2002, 4), Month(2002, 9));
    p.GetTimeInfoAgg(&from, &to, &relFrom, &relTo, nullptr, 1);
    EXPECT_EQ(Span(from, to), "200204-200209");

    // Following had copied the dates into the aggregation period, so its "own" dates are now
    // 200204-200209. The new condition dates must not appear once follow is 0.
    p.SetDateCond(Month(2003, 1), Month(2003, 2));
    p.GetTimeInfoAgg(&from, &to, &relFrom, &relTo, nullptr, 0);
    EXPECT_EQ(Span(from, to), "200204-200209") << "follow 0: its own dates";
    EXPECT_EQ(p.AggPeriodSet(), 1) << "and fixed";
    // The set mark outranks the follow argument: the condition period now starts in 200301, yet
    // the fixed 200204 is returned.
    p.GetTimeInfoAgg(&from, &to, &relFrom, &relTo, nullptr, 1);
    EXPECT_EQ(YearMonth(from), 200204) << "a fixed period follows no more";

    // The condition period follows the aggregation period the same way.
    Point q;
    q.SetAllFlagAgg(2);
    q.SetDateAgg(Month(2010, 7), Month(2010, 8));
    q.GetTimeInfoCond(&from, &to, &relFrom, &relTo, nullptr, 1);
    EXPECT_EQ(Span(from, to), "201007-201008");
    EXPECT_EQ(q.GetAllFlagCond(), 2);
    EXPECT_EQ(q.CondPeriodSet(), 0);
    Point r;
    // Neither period has been set, so there is no source to copy from. The condition period keeps
    // its own unset dates and is marked as set.
    r.GetTimeInfoCond(&from, &to, &relFrom, &relTo, nullptr, 1);
    EXPECT_EQ(r.CondPeriodSet(), 1) << "nothing to follow: fixed";
    Point s;
    s.SetDateAgg(Month(2010, 7), Month(2010, 8));
    // Follow value 2 neither copies the aggregation dates nor sets the mark. The result 1 is year
    // 0 times 100 plus the default month 1.
    s.GetTimeInfoCond(&from, &to, &relFrom, &relTo, nullptr, 2);
    EXPECT_EQ(s.CondPeriodSet(), 0) << "another follow value changes nothing";
    EXPECT_EQ(YearMonth(from), 1) << "the unset dates, the years cleared for the whole range";
}

TEST(TimePointPeriodTest, WholeRangeClearsOnlyTheReturnedYears) {
    Point p;
    p.SetDateAgg(Month(2001, 4), Month(2001, 6));
    p.SetDateCond(Month(2002, 4), Month(2002, 6));
    DICDateInfo from{}, to{}, relFrom{}, relTo{};
    // Both all-flags are still 0, which stands for the whole range. Both periods are also set, so
    // follow 1 copies nothing and each getter returns its own months with the years zeroed.
    p.GetTimeInfoAgg(&from, &to, &relFrom, &relTo, nullptr, 1);
    EXPECT_EQ(Span(from, to), "4-6") << "years 0, months kept";
    p.GetTimeInfoCond(&from, &to, &relFrom, &relTo, nullptr, 1);
    EXPECT_EQ(Span(from, to), "4-6");
    p.GetDateAgg(&from, &to);
    EXPECT_EQ(Span(from, to), "200104-200106") << "the stored years stay";
    // A flag other than 0 ends the clearing, and the same call returns the stored year again. This
    // works only because the earlier calls changed their output copies and not the point.
    p.SetAllFlagAgg(1);
    p.GetTimeInfoAgg(&from, &to, &relFrom, &relTo, nullptr, 1);
    EXPECT_EQ(YearMonth(from), 200104);
}

TEST(TimePointPeriodTest, SixArgumentGettersFallBackToTheOtherPeriod) {
    // The other period's dates are taken only if the fallback argument is 1, the own years and own
    // flag are 0, and the other period has years. The getters differ in the flag they then report:
    // the aggregation getter keeps its own 0, while the condition getter returns the aggregation
    // flag, 2 in its first row.
    struct Case {
        const char* name;
        bool aggregation; // GetDateAgg, else GetDateCond
        int fallback;
        std::uint16_t ownYear, otherYear;
        int ownFlag, otherFlag;
        int year, allFlag;
    } const cases[] = {
        {"agg falls back", true, 1, 0, 2005, 0, 2, 2005, 0},
        {"agg no fallback asked", true, 0, 0, 2005, 0, 2, 0, 0},
        {"agg has a flag", true, 1, 0, 2005, 1, 2, 0, 1},
        {"agg other empty", true, 1, 0, 0, 0, 2, 0, 0},
        {"agg own years", true, 1, 2004, 2005, 0, 2, 2004, 0},
        {"cond falls back: the aggregation flag", false, 1, 0, 2005, 0, 2, 2005, 2},
        {"cond no fallback asked", false, 0, 0, 2005, 0, 2, 0, 0},
        {"cond has a flag", false, 1, 0, 2005, 1, 2, 0, 1},
    };
    for (const Case& c : cases) {
        Point p;
        // Both periods use month 3, so the year alone tells which one was returned: 2005 is the
        // other period, 2004 the own one, and 0 means no fallback took place.
        const DICDateInfo own = Month(c.ownYear, 3), other = Month(c.otherYear, 3);
        const DICDateInfo relative = Month(1, 1, 2);
        if (c.aggregation) {
            p.SetDateAgg(own, own);
            p.SetDateCond(other, other);
            p.SetAllFlagAgg(c.ownFlag);
            p.SetAllFlagCond(c.otherFlag);
            p.SetSoutaiDateAgg(relative, relative);
        } else {
            p.SetDateCond(own, own);
            p.SetDateAgg(other, other);
            p.SetAllFlagCond(c.ownFlag);
            p.SetAllFlagAgg(c.otherFlag);
            p.SetSoutaiDateCond(relative, relative);
        }
        DICDateInfo from{}, to{}, relFrom{}, relTo{};
        // No row expects -1, so a getter that leaves the flag unwritten fails in each case.
        int allFlag = -1;
        if (c.aggregation)
            p.GetDateAgg(&from, &to, &relFrom, &relTo, &allFlag, c.fallback);
        else
            p.GetDateCond(&from, &to, &relFrom, &relTo, &allFlag, c.fallback);
        EXPECT_EQ(from.year, c.year) << c.name;
        EXPECT_EQ(to.year, c.year) << c.name;
        EXPECT_EQ(allFlag, c.allFlag) << c.name;
        // Relative dates are set on the own period alone. Had they fallen back as well, the other
        // period's default "2/4/0/0/0" would appear here.
        EXPECT_EQ(Describe(relFrom), "2/4/1/1/0") << c.name << ": always the period's own relative dates";
    }
}

TEST(TimePointChainTest, MostRecentPointOfTheParentChain) {
    Point grandparent, parent, child;
    EXPECT_EQ(child.IsMostRecentInDim(), 1) << "no parent";
    child.SetParentViewPoint(&parent);
    parent.SetParentViewPoint(&grandparent);
    EXPECT_EQ(child.IsMostRecentInDim(), 1) << "equal times keep the child";
    grandparent.SetUpdateTime();
    // The direct parent is no newer than the child, so the 0 comes from the grandparent: the walk
    // goes up the whole chain and does not stop at the first link.
    EXPECT_EQ(child.IsMostRecentInDim(), 0);
    EXPECT_EQ(parent.IsMostRecentInDim(), 0);
    // The times may be equal or the child's may be later if the clock has moved on. Only a
    // strictly newer ancestor counts, so the result is 1 either way.
    child.SetUpdateTime();
    EXPECT_EQ(child.IsMostRecentInDim(), 1) << "updated in the same second as the grandparent";

    // Links read from a damaged document may loop, or name a control point of another class.
    Point a, b;
    a.SetParentViewPoint(&b);
    b.SetParentViewPoint(&a);
    // Only one point of the loop is updated, so the two answers must differ: the walk has to reach
    // the other point and still end when the links lead back.
    b.SetUpdateTime();
    EXPECT_EQ(a.IsMostRecentInDim(), 0);
    EXPECT_EQ(b.IsMostRecentInDim(), 1);
    CQDELAdminPointObjectNew plain;
    Point c;
    c.SetParentViewPoint(&plain);
    // The updated b sits behind the plain point. It would make c outdated if the walk went on past
    // a point without an update time.
    plain.SetParentViewPoint(&b);
    EXPECT_EQ(c.IsMostRecentInDim(), 1) << "the walk ends at a point without an update time";
}

TEST(TimePointCopyTest, AssignmentAndCopiesMakeClosingDateObjectsOfTheirOwn) {
    // Two sessions are used so that the checks can tell whether an assigned closing-date object
    // kept the target's session or took the source's.
    CZovEdizSession session, other;
    Point source(&session);
    for (const char* key : {"a.t", "b.t", "c.t"})
        source.AddCloseObject(key);
    source.SetDateAgg(Month(2001, 4), Month(2001, 9));
    source.SetAllFlagAgg(2);
    source.SetUseIndex(2);
    source.SetIsUseCase(0);
    source.SetUpdateTime();
    Point target(&other);
    // Five entries against the source's three: assignment has to replace the list, not overwrite
    // its start and leave "y.t" and "z.t" behind.
    for (const char* key : {"v.t", "w.t", "x.t", "y.t", "z.t"})
        target.AddCloseObject(key);

    // Assignment goes through the base reference, yet the time fields checked below must arrive
    // too, so the operator has to act on the real type of the object.
    static_cast<CQDELAdminPointObjectNew&>(target) = source;
    EXPECT_EQ(target.CloseKeys(), "a.t,b.t,c.t");
    EXPECT_TRUE(target.AllLinkedHere());
    // Each point owns its objects and deletes them, so a copy needs new ones; a shared pointer
    // would be deleted twice. The new objects must also link to the target and not to the source.
    EXPECT_NE(target.Close(0), source.Close(0));
    EXPECT_EQ(target.Close(0)->GetSession(), &session) << "the closing-date object's assignment takes its session";
    EXPECT_EQ(target.AggPeriodSet(), 1);
    EXPECT_EQ(target.GetAllFlagAgg(), 2);
    EXPECT_EQ(target.GetUseIndex(), 2);
    EXPECT_EQ(target.GetIsUseCase(), 0);
    EXPECT_EQ(target.UpdateTime(), source.UpdateTime());
    DICDateInfo from{}, to{};
    target.GetDateAgg(&from, &to);
    EXPECT_EQ(Span(from, to), "200104-200109");

    {
        auto copy = std::make_unique<Point>(source);
        EXPECT_EQ(copy->CloseKeys(), "a.t,b.t,c.t");
        EXPECT_TRUE(copy->AllLinkedHere());
        EXPECT_NE(copy->Close(2), source.Close(2));
        Point assigned;
        assigned.AddCloseObject("q.t");
        // The casts on both sides select the time point's own assignment operator, where the
        // earlier case went through the control point's.
        static_cast<CQDELTimePointObjectNew&>(assigned) = static_cast<CQDELTimePointObjectNew&>(*copy);
        EXPECT_EQ(assigned.CloseKeys(), "a.t,b.t,c.t");
        EXPECT_TRUE(assigned.AllLinkedHere());
    } // the copies delete their own objects; the source's stay whole
    EXPECT_EQ(source.CloseKeys(), "a.t,b.t,c.t");
    EXPECT_TRUE(source.AllLinkedHere());

    CQDELAdminPointObjectNew plain;
    // A source without time fields still empties the closing-date list, but leaves fields such as
    // the all-flag at the target's values.
    static_cast<CQDELAdminPointObjectNew&>(target) = plain;
    EXPECT_EQ(target.CloseCount(), 0) << "cleared, and a control point brings no time fields";
    EXPECT_EQ(target.GetAllFlagAgg(), 2);
}

// An entry without an object is passed over by the session's spreading and stays an empty entry in
// copies, at its place, so that the copy's readers report it (2) as the source's do.
TEST(TimePointCopyTest, EmptyClosingDateEntriesSurviveSessionsAndCopies) {
    CZovEdizSession session, other;
    Point source;
    source.AddCloseObject("a.t");
    // The empty entry sits between two objects, so a copy that skipped it would have two entries
    // and "c.t" would move to index 1.
    source.AddEmptyCloseSlot();
    source.AddCloseObject("c.t");
    source.SetSession(&session);
    EXPECT_EQ(source.Close(0)->GetSession(), &session);
    EXPECT_EQ(source.Close(2)->GetSession(), &session);
    // Entries are checked by index because CloseKeys and AllLinkedHere call through each entry and
    // so need a list without empty ones. The ASSERT leaves only this lambda, but it does so before
    // an index beyond a short list is read.
    const auto expectLikeSource = [&](Point& copy, const char* what) {
        ASSERT_EQ(copy.CloseCount(), 3) << what;
        EXPECT_EQ(copy.Close(1), nullptr) << what;
        EXPECT_EQ(copy.CheckCloseObject(copy.Close(1)), 2) << what;
        EXPECT_NE(copy.Close(0), source.Close(0)) << what;
        EXPECT_NE(copy.Close(2), source.Close(2)) << what;
        EXPECT_TRUE(copy.Close(0) != nullptr && copy.Close(2) != nullptr) << what;
        int status = 0;
        CControlPoint::PtrList usable;
        copy.GetCanUseCloseObject(&status, &usable);
        EXPECT_EQ(status, 2) << what;
    };
    {
        Point copy(source);
        expectLikeSource(copy, "copy constructor");
        // Changing the copy's session must reach the copy's objects only; the last check of the
        // test confirms that the source's first object still has its old session.
        copy.SetSession(&other);
        EXPECT_EQ(copy.Close(2)->GetSession(), &other);
    }
    {
        Point assigned(&other);
        assigned.AddCloseObject("q.t");
        static_cast<CQDELAdminPointObjectNew&>(assigned) = source;
        expectLikeSource(assigned, "assignment");
    }
    EXPECT_EQ(source.Close(0)->GetSession(), &session) << "the source's objects stay whole";
}

TEST(TimePointCopyTest, ClearingDropsClosingDatesAndSetMarksAndKeepsThePeriods) {
    CZovEdizSession session;
    Point p;
    p.AddCloseObject("a.t");
    p.AddCloseObject("b.t");
    p.SetSession(&session);
    EXPECT_EQ(p.Close(0)->GetSession(), &session);
    EXPECT_EQ(p.Close(1)->GetSession(), &session);
    p.SetDateAgg(Month(2001, 4), Month(2001, 9));
    p.SetDateCond(Month(2002, 4), Month(2002, 9));
    p.SetAllFlagCond(2);
    p.SetUseIndex(1);
    p.SetUpdateTime();
    p.DeleteContents();
    EXPECT_EQ(p.CloseCount(), 0);
    // The setters above had marked both periods as set. With the marks back at 0 a period can
    // follow the other again, although its stored dates are still there.
    EXPECT_EQ(p.AggPeriodSet() + p.CondPeriodSet(), 0);
    EXPECT_EQ(p.UpdateTime(), kNeverUpdated);
    DICDateInfo from{}, to{};
    p.GetDateCond(&from, &to);
    EXPECT_EQ(YearMonth(from), 200204);
    EXPECT_EQ(p.GetAllFlagCond(), 2);
    // The use index outlives the list it points into: it is still 1 while the list is empty, so
    // check the count before using it as an index.
    EXPECT_EQ(p.GetUseIndex(), 1);
    EXPECT_EQ(p.GetSession(), &session);
}

} // namespace
