// The routes of a time point with their closing-date objects: setting a route (fetching the settings
// once, reusing an empty object, the trace of a refused fetch), deleting and removing routes with the
// use index, the hand-outs and checks with their internal errors, the kinds of settings in use, the
// settings that apply, the time display columns from the dictionary, and the copy of a period state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adminpoint_session_test_support.h"
#include "lumcmfc_convert.h"
#include "mfc_types.h"
#include "objects/closeobject.h"
#include "objects/displaytime.h"
#include "objects/timepoint.h"
#include "timepoint_test_support.h"

namespace {

using lumo::testing::AnswerRule;
using lumo::testing::Le32;
using lumvw::testing::Field;
using lumvw::testing::Le16;

// The operation numbers serve twice: the answer rules match requests by them, and `Asked` counts
// the requests that were sent, which shows whether held settings were used.
constexpr std::uint16_t kOpCloseDate = 3210;
constexpr std::uint16_t kOpTimeColumns = 1314;
// The view point id every `RoutePoint` starts with. The rules for time columns match on it, and
// the next id, 302, is the one refused.
constexpr std::uint32_t kViewPoint = 301;

// Closing-date settings: fiscal start month, start day, effective start month and one field that the
// comparison of settings does not look at.
DICCloseDateInfo Settings(std::uint16_t month, std::uint16_t day, std::uint16_t effective, std::uint16_t other = 0) {
    DICCloseDateInfo s{};
    s.startMonth = month;
    s.startDay = day;
    s.effectiveStartMonth = effective;
    // `SameClosingSettings` does not compare this field, so objects that differ only here must
    // count as the same.
    s.dayShift = other;
    return s;
}
// Lays the settings out as the server sends them: four 16-bit values, 10 zero bytes, the effective
// start month and 4 zero bytes, 24 bytes in all.
std::string SettingsBytes(const DICCloseDateInfo& s) {
    return Le16(s.startMonth) + Le16(s.startDay) + Le16(s.yearShift) + Le16(s.dayShift) + std::string(10, '\0') +
           Le16(s.effectiveStartMonth) + std::string(4, '\0');
}
// The table of route `route` has the closing-date settings `s`; a route "refused" is refused.
std::string CloseDateRule(const std::string& route, const DICCloseDateInfo& s) {
    // The request carries the route in 80 bytes at offset 408. The settings start at 420 and are
    // 24 bytes long, which gives the answer length of 444.
    AnswerRule rule("close_" + route, kOpCloseDate);
    rule.Match(408, Field(route, 80)).Answer(444).Bytes(420, SettingsBytes(s));
    return rule.str();
}
std::string RefusedCloseDateRule(const std::string& route) {
    // Answers with a server error instead of settings, so the fetch in `SetRoute` fails and the
    // error text reaches the trace.
    AnswerRule rule("close_" + route, kOpCloseDate);
    rule.Match(408, Field(route, 80)).Answer(312).ServerError(8, "LUM00008E", "no such table");
    return rule.str();
}

// A closing-date object that answers no closing-date class test.
class NotACloseObject : public CQDELCloseObjectNew {
public:
    // Still derived from the closing-date class, so the casts on list entries stay valid, but the
    // class chain names only the base. `IsKindOf` then answers 0 and `CheckCloseObject` gives 4.
    NotACloseObject() { m_strClassName = "CZovedizObject::"; }
};

// A time point whose closing-date objects can be placed directly, without a route being set or a
// server asked, so that the tests choose settings, use marks and order themselves.
class RoutePoint : public lumo::testing::TimeProbe<CQDELTimePointObjectNew> {
public:
    explicit RoutePoint(CZovEdizSession* session = nullptr) : TimeProbe(session) {
        SetData(kViewPoint, LUMCString("Period"), 0, 6, 6);
    }
    // A closing-date object for `key` with the settings `s`.
    CQDELCloseObjectNew* Add(const char* key, const DICCloseDateInfo& s, int use = 1) {
        // The point keeps the object; the returned pointer is only for looking at it or changing
        // it, and ends with the object when its route is deleted.
        CQDELCloseObjectNew* object = AddCloseObject(key, use);
        object->SetCloseDate(s);
        return object;
    }
    // Puts the object into the list as it is, without a key, settings or a link to this point. The
    // list takes it over.
    void AddForeign(CQDELCloseObjectNew* object) { m_arrCloseObject.Add(object); }
    // One digit per object in list order: "0101" means that the second and fourth are in use.
    std::string Uses() const {
        std::string out;
        for (int i = 0; i < CloseCount(); ++i) {
            int use = 0;
            Close(i)->GetUse(&use);
            out += std::to_string(use);
        }
        return out;
    }
    int DisplayCount() const { return m_arrDispray.GetSize(); }
};

// The text starts as "x", so finding it empty proves that the session wrote it. Internal errors
// are recorded with a code and no text.
int InternalError(CZovEdizSession& session) {
    int code = 0;
    LUMCString text("x");
    session.GetInternalErrorInfo(&code, &text);
    EXPECT_EQ(text.bytes(), "");
    return code;
}

class TimePointRoutesTest : public lumo::testing::PointSessionTest {
protected:
    // The kinds and texts of the route records (no function id) that `point` wrote.
    std::vector<std::string> RouteTraces(const CQDELTimePointObjectNew& point) const {
        // `SetRoute` writes its records under function id 0. Filtering by object keeps out the
        // records of other points that share the trace.
        std::vector<std::string> out;
        for (const auto& r : Records({0}))
            if (r.object == lumo::testing::TracePointer(&point))
                out.push_back(std::to_string(r.kind) + " " + r.text);
        return out;
    }
};

// Takes `SetRoute` through its four ways: a new key into an empty object, a new key appended, a
// known key with the same route, and a known key with another route. Only the third needs no
// fetch.
TEST_F(TimePointRoutesTest, SetRouteFetchesTheSettingsOnceAndKeepsOneObjectPerKey) {
    CZovEdizSession* session =
        Session(CloseDateRule("ra", Settings(4, 1, 4)) + CloseDateRule("rb", Settings(7, 21, 8)) +
                CloseDateRule("rc", Settings(10, 1, 10)));
    ASSERT_NE(session, nullptr);
    RoutePoint point(session);
    point.Add("", Settings(1, 1, 1), 0); // a cleared object waits for the next new key
    LUMCString keyA("s.a"), keyB("s.b"), ra("ra"), rb("rb"), rc("rc"), head("HA"), comment("CA");

    ASSERT_EQ(point.SetRoute(keyA, ra, head, comment), 1);
    EXPECT_EQ(point.CloseKeys(), "s.a") << "the empty object was reused";
    EXPECT_EQ(point.Uses(), "1");
    EXPECT_TRUE(point.AllLinkedHere());
    DICCloseDateInfo s{};
    point.Close(0)->GetCloseDate(&s);
    // Start month 4 and start day 1 give 4 * 100 + 1 = 401.
    EXPECT_EQ(s.startMonth * 100 + s.startDay, 401);
    LUMCString text;
    point.Close(0)->GetRouteHead(&text);
    EXPECT_EQ(text.bytes(), "HA");
    EXPECT_EQ(point.RouteKeys(), "s.a") << "the route table has the route too";

    ASSERT_EQ(point.SetRoute(keyB, rb, head, comment), 1);
    EXPECT_EQ(point.CloseKeys(), "s.a,s.b") << "no empty object: appended";
    EXPECT_TRUE(point.AllLinkedHere());
    EXPECT_EQ(Asked(kOpCloseDate), 2u);

    // Out of use first, so that the next call must put the object back in use even though it
    // fetches nothing.
    point.Close(0)->SetUse(0);
    ASSERT_EQ(point.SetRoute(keyA, ra, head, comment), 1);
    EXPECT_EQ(Asked(kOpCloseDate), 2u) << "same key, same route: the held settings";
    EXPECT_EQ(point.Uses(), "11");
    ASSERT_EQ(point.SetRoute(keyA, rc, head, comment), 1);
    EXPECT_EQ(Asked(kOpCloseDate), 3u) << "another route is fetched";
    point.Close(0)->GetCloseDate(&s);
    EXPECT_EQ(s.startMonth, 10);
    EXPECT_EQ(point.CloseKeys(), "s.a,s.b");
    EXPECT_EQ(point.RouteKeys(), "s.a,s.b");

    // Four calls give four ENTER records. The two new keys fetch as step 2 and the changed route
    // as step 1; the third call fetches nothing, so two ENTER records stand next to each other.
    // That makes seven.
    const std::vector<std::string> traces = RouteTraces(point);
    const std::string enter = "1 CQDELTimePointObjectNew::SetRoute() ENTER";
    EXPECT_EQ(traces, (std::vector<std::string>{
                          enter, "3 GetCloseDate()-2 returned TRUE in CQDELTimePointObjectNew::SetRoute()", enter,
                          "3 GetCloseDate()-2 returned TRUE in CQDELTimePointObjectNew::SetRoute()", enter, enter,
                          "3 GetCloseDate()-1 returned TRUE in CQDELTimePointObjectNew::SetRoute()"}));
}

// The base changes the route table before the fetch, so after a refusal the two disagree: the
// table has "s.b" and the new route of "s.a", while the closing-date object still holds "ra".
TEST_F(TimePointRoutesTest, ARefusedFetchLeavesTheObjectsButNotTheRouteTable) {
    CZovEdizSession* session = Session(RefusedCloseDateRule("bad") + CloseDateRule("ra", Settings(4, 1, 4)));
    ASSERT_NE(session, nullptr);
    RoutePoint point(session);
    LUMCString keyA("s.a"), keyB("s.b"), ra("ra"), bad("bad"), text;
    ASSERT_EQ(point.SetRoute(keyA, ra, text, text), 1);

    EXPECT_EQ(point.SetRoute(keyB, bad, text, text), 0) << "new key";
    EXPECT_EQ(point.SetRoute(keyA, bad, text, text), 0) << "known key, other route";
    EXPECT_EQ(point.CloseKeys(), "s.a");
    LUMCString route;
    point.Close(0)->GetRelname(&route);
    EXPECT_EQ(route.bytes(), "ra");
    EXPECT_EQ(point.RouteKeys(), "s.a,s.b");
    point.GetRoute(keyA, &route, nullptr, nullptr);
    EXPECT_EQ(route.bytes(), "bad") << "the base changed the route table first";

    // The first call writes two records (0 and 1). Each refused call writes three: ENTER, the
    // failed step and the server's message, at 2 to 4 and 5 to 7.
    const std::vector<std::string> traces = RouteTraces(point);
    ASSERT_EQ(traces.size(), 8u);
    EXPECT_EQ(traces[3], "3 GetCloseDate()-2 returned FALSE in CQDELTimePointObjectNew::SetRoute()");
    // Only the kind is checked here. The server's message contains a line end, so its text is
    // looked for in the trace file as a whole.
    EXPECT_EQ(traces[4].substr(0, 2), "3 ");
    EXPECT_NE(qv::testing::ReadFile(dir_.Path("api.tsv")).find("Server Error Message = LUM00008E\nno such table"),
              std::string::npos)
        << "the server's message, line end and all";
    EXPECT_EQ(traces[6], "3 GetCloseDate()-1 returned FALSE in CQDELTimePointObjectNew::SetRoute()");

    // Without a session the fetch fails like a refusal, and no object may be made before the fetch
    // has succeeded.
    RoutePoint alone;
    EXPECT_EQ(alone.SetRoute(keyA, ra, text, text), 0) << "no session to fetch through";
    EXPECT_EQ(alone.CloseCount(), 0);
}

// Deleting shifts later objects down, so the use index must be corrected to stay on the same
// object, or move to one with equal settings if its own object is gone.
TEST_F(TimePointRoutesTest, DeletingARouteDeletesItsObjectAndMovesTheUseIndex) {
    const DICCloseDateInfo april = Settings(4, 1, 4), july = Settings(7, 1, 7);
    struct Case {
        const char* what;
        const char* key;
        int useIndex;
        std::string keys;
        int wantIndex;
    };
    // Objects a (april), b (july), c (july, not in use), d (april, other unrelated field).
    const Case cases[] = {
        {"before the use index", "a", 2, "b,c,d", 1},
        {"after the use index", "d", 1, "a,b,c", 1},
        {"at it: the next of the same settings, not in use", "b", 1, "a,c,d", 1},
        {"at it: same settings ignore the other fields", "a", 0, "b,c,d", 2},
        {"unknown key", "x", 3, "a,b,c,d", 3},
    };
    for (const Case& c : cases) {
        RoutePoint point;
        point.Add("a", april);
        point.Add("b", july);
        point.Add("c", july, 0);
        point.Add("d", Settings(4, 1, 4, 1));
        point.SetUseIndex(c.useIndex);
        LUMCString key(c.key);
        // An unknown key also answers 1; having nothing to delete is no failure.
        EXPECT_EQ(point.DeleteRoute(key), 1) << c.what;
        EXPECT_EQ(point.CloseKeys(), c.keys) << c.what;
        EXPECT_EQ(point.GetUseIndex(), c.wantIndex) << c.what;
    }
    RoutePoint point;
    // The route table is filled separately from the object list, so that the base's part of the
    // deletion can be seen too.
    point.AddRoute("a", "a-rel");
    point.Add("a", april);
    point.Add("b", july);
    point.SetUseIndex(0);
    LUMCString key("a");
    point.DeleteRoute(key);
    EXPECT_EQ(point.GetUseIndex(), -1) << "no other object with the settings";
    EXPECT_EQ(point.RouteKeys(), "") << "the base deleted the route";
}

// Removing differs from deleting: the object keeps its place and settings, so no index shifts, and
// only an object in use may take over the use index.
TEST_F(TimePointRoutesTest, RemovingARouteKeepsItsObjectOutOfUse) {
    const DICCloseDateInfo april = Settings(4, 1, 4), july = Settings(7, 1, 7);
    RoutePoint point;
    point.Add("a", april);
    point.Add("b", july);
    point.Add("c", april, 0);
    point.Add("d", july);
    point.SetUseIndex(0);
    LUMCString a("a"), b("b"), d("d"), x("x");

    // The object goes out of use before the search, so it cannot find itself. "c" has the same
    // settings but is out of use as well, which leaves -1.
    point.RemoveRoute(a);
    EXPECT_EQ(point.CloseKeys(), "a,b,c,d");
    EXPECT_EQ(point.Uses(), "0101");
    EXPECT_EQ(point.GetUseIndex(), -1) << "the object of the same settings is not in use";
    int status = 0;
    DICCloseDateInfo s{};
    // With the use index at -1 the list is walked from the start: "a" is out of use, so "b" with
    // start month 7 answers.
    EXPECT_EQ(point.GetCloseDate(&status, &s), 1);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(s.startMonth, 7) << "the first object in use";

    point.SetUseIndex(1);
    point.RemoveRoute(b);
    EXPECT_EQ(point.GetUseIndex(), 3) << "the next in use with the same settings";
    // No object has this key, so the use marks stay as the removal of "b" left them.
    point.RemoveRoute(x);
    EXPECT_EQ(point.Uses(), "0001");
    point.RemoveRoute(d);
    EXPECT_EQ(point.GetUseIndex(), -1);
    // A recognisable value: when no object is in use the output must stay untouched, so month 9 is
    // still there afterwards.
    s = Settings(9, 9, 9);
    EXPECT_EQ(point.GetCloseDate(&status, &s), 0) << "none in use";
    EXPECT_EQ(s.startMonth, 9);

    point.SetUseIndex(7);
    EXPECT_EQ(point.GetCloseDate(&status, &s), 0) << "an index outside the list";
    // Index 2 is "c", which is out of use. A fixed index is taken without looking at the use mark,
    // so its start month 4 comes back.
    point.SetUseIndex(2);
    EXPECT_EQ(point.GetCloseDate(&status, &s), 1) << "the use index needs no use mark";
    EXPECT_EQ(s.startMonth, 4);
}

// "a" and "c" differ only in a field that is not compared and form one kind, "b" is the second,
// and "d" counts only once it is in use: 2, then 3.
TEST_F(TimePointRoutesTest, KindsCountTheDistinctSettingsInUse) {
    RoutePoint point;
    int status = 0;
    EXPECT_EQ(point.GetKindCloseInfo(&status), 0);
    EXPECT_EQ(status, 1) << "no object is no failure";
    point.Add("a", Settings(4, 1, 4));
    point.Add("b", Settings(7, 1, 7));
    point.Add("c", Settings(4, 1, 4, 1));
    point.Add("d", Settings(10, 1, 10), 0);
    EXPECT_EQ(point.GetKindCloseInfo(&status), 2);
    point.Close(3)->SetUse(1);
    EXPECT_EQ(point.GetKindCloseInfo(&status), 3);
    for (int i = 0; i < point.CloseCount(); ++i)
        point.Close(i)->SetUse(0);
    // Cleared first, so that the 1 below must have been written by this call.
    status = 0;
    EXPECT_EQ(point.GetKindCloseInfo(&status), 0);
    EXPECT_EQ(status, 1);
}

TEST_F(TimePointRoutesTest, HandOutsCheckTheirArraysAndObjects) {
    CZovEdizSession session;
    RoutePoint point(&session);
    CQDELCloseObjectNew* a = point.Add("a", Settings(4, 1, 4));
    CQDELCloseObjectNew* b = point.Add("b", Settings(7, 1, 7), 0);

    int status = 0;
    CControlPoint::PtrList all;
    // A leftover entry: the hand-out must empty the caller's array before filling it, or three
    // entries would come back instead of two.
    all.Add(nullptr);
    point.GetCloseObject(&status, &all);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(all.size(), 2u);
    // The very same pointers are handed out, not copies, so the objects still belong to the point.
    EXPECT_EQ(all[0], a);
    EXPECT_EQ(all[1], b);
    CPtrArray mfc;
    point.GetCloseObject(&status, &mfc);
    ASSERT_EQ(mfc.GetSize(), 2);
    EXPECT_EQ(mfc.GetAt(1), b);
    point.GetCanUseCloseObject(&status, &mfc);
    ASSERT_EQ(mfc.GetSize(), 1);
    EXPECT_EQ(mfc.GetAt(0), a);

    EXPECT_EQ(point.CheckCloseObject(nullptr), 2);
    EXPECT_EQ(point.CheckCloseObjectArray(nullptr), 2);
    EXPECT_EQ(point.CheckCloseObjectArray(&all), 1);
    // The cast picks the overload; a bare `nullptr` would fit both array types.
    point.GetCloseObject(&status, static_cast<CControlPoint::PtrList*>(nullptr));
    EXPECT_EQ(status, 2);
    EXPECT_EQ(InternalError(session), 0x40000000);
    // Resets the recorded error so that a later check cannot pass on this code.
    session.SetInternalErrorInfo(0, LUMCString());
    point.GetCanUseCloseObject(&status, static_cast<CControlPoint::PtrList*>(nullptr));
    EXPECT_EQ(status, 2) << "refused as GetCloseObject refuses it";

    // An object of another class in the list.
    auto* foreign = new NotACloseObject;
    EXPECT_EQ(point.CheckCloseObject(foreign), 4);
    // The foreign object becomes index 2, behind "a" (in use) and "b" (out of use). The cases
    // below rely on that place.
    point.AddForeign(foreign);
    struct Case {
        const char* what;
        // The value -2 only selects the call to `GetCanUseCloseObject`; the other rows go through
        // `GetCloseDate` with the index given.
        int useIndex;
        int code;
    } const cases[] = {
        {"usable objects", -2, 0x40003000},
        {"looking for the first in use", -1, 0x40001000},
        {"the object at the use index", 2, 0x40001001},
    };
    for (const Case& c : cases) {
        session.SetInternalErrorInfo(0, LUMCString());
        status = 0;
        point.SetUseIndex(c.useIndex);
        if (c.useIndex == -2) {
            CControlPoint::PtrList usable;
            point.GetCanUseCloseObject(&status, &usable);
        } else {
            // The walk stops at the first object in use. With "a" still in use it would end at
            // index 0 and never reach the foreign object at 2.
            a->SetUse(0);
            DICCloseDateInfo s{};
            EXPECT_EQ(point.GetCloseDate(&status, &s), 0) << c.what;
            a->SetUse(1);
        }
        EXPECT_EQ(status, 4) << c.what;
        EXPECT_EQ(InternalError(session), c.code) << c.what;
    }
    // The count of kinds is built on the objects in use, so it passes on the failed status and
    // answers 0 rather than a partial count.
    EXPECT_EQ(point.GetKindCloseInfo(&status), 0);
    EXPECT_EQ(status, 4);

    // With no session there is nowhere to record the error; the status alone must still report it.
    RoutePoint unbound;
    unbound.GetCloseObject(&status, static_cast<CControlPoint::PtrList*>(nullptr));
    EXPECT_EQ(status, 2) << "no session to record in";
}

// The dictionary is asked only with `create` set and while the point holds no columns; afterwards
// the held columns are handed out again.
TEST_F(TimePointRoutesTest, TimeDisplayColumnsAreMadeFromTheDictionaryOnce) {
    // One column record is a 4-byte id, a 52-byte name and 4 more bytes, 60 in all. Two of them
    // behind offset 328 make an answer of 448 bytes, with the count 2 at 324.
    const auto record = [](std::uint32_t kind, const std::string& name) {
        return Le32(kind) + Field(name, 52) + Le32(0);
    };
    AnswerRule columns("timecolumns", kOpTimeColumns);
    columns.Match(324, Le32(kViewPoint))
        .Answer(328 + 2 * 60)
        .U32(324, 2)
        .Bytes(328, record(5, "WEEK") + record(6, "SHIFT"));
    AnswerRule refused("timecolumnsrefused", kOpTimeColumns);
    refused.Match(324, Le32(kViewPoint + 1)).Answer(312).ServerError(8, "LUM00008E", "no columns");
    CZovEdizSession* session = Session(columns.str() + refused.str());
    ASSERT_NE(session, nullptr);

    RoutePoint point(session);
    CControlPoint::PtrList list;
    // Even a call that makes nothing must empty the caller's list.
    list.Add(nullptr);
    EXPECT_EQ(point.GetDispray(&list, 0), 0);
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(Asked(kOpTimeColumns), 0u) << "nothing made without create";

    ASSERT_EQ(point.GetDispray(&list, 1), 2);
    ASSERT_EQ(list.size(), 2u);
    const char* names[] = {"WEEK", "SHIFT"};
    for (int i = 0; i < 2; ++i) {
        auto* column = static_cast<CQDELDisprayColObjectNew*>(list[i]);
        EXPECT_EQ(column->IsKindOf(LUMCString("CQDELDisplayTimeObjectNew")), 1) << i;
        EXPECT_EQ(column->GetId(), static_cast<std::uint32_t>(5 + i));
        EXPECT_EQ(column->GetHead().bytes(), names[i]);
        // The type does not come from the answer; `GetDispray` gives each column it makes type 2
        // and this point as its owner.
        EXPECT_EQ(column->GetType(), 2);
        EXPECT_EQ(column->GetAdmitOb(), &point);
    }
    EXPECT_EQ(point.GetDispray(&list, 1), 2);
    EXPECT_EQ(Asked(kOpTimeColumns), 1u) << "the columns are held";
    EXPECT_EQ(point.GetDispray(static_cast<CControlPoint::PtrList*>(nullptr), 1), 0);

    // A refusal leaves no column behind, so a later call would ask the dictionary again.
    RoutePoint other(session);
    other.SetViewPointId(kViewPoint + 1);
    EXPECT_EQ(other.GetDispray(&list, 1), 0) << "the dictionary refuses";
    EXPECT_EQ(other.DisplayCount(), 0);
}

// The source has one object and the target three, so one copy shows both rules: index 0 takes over
// everything from "src", while "t2" and "t3" keep their keys and go out of use.
TEST_F(TimePointRoutesTest, CopyPeriodFromTakesThePeriodsAndTheObjectsByIndex) {
    CZovEdizSession session;
    RoutePoint source(&session);
    source.SetDateAgg(lumo::testing::Month(2001, 4), lumo::testing::Month(2002, 3));
    source.SetAllFlagAgg(1);
    source.SetSoutaiDateCond(DICDateInfo{2, 7, 0, 0, 5, {0, 0, 0}}, DICDateInfo{2, 7, 0, 0, 6, {0, 0, 0}});
    source.SetAllFlagCond(2);
    source.SetUseIndex(0);
    source.SetCalendertype(3, 4);
    source.SetIsUseCase(0);
    source.SetIsStartTimeSpecified(true);
    source.SetUpdateTime();
    CQDELCloseObjectNew* from = source.Add("src", Settings(4, 1, 4));
    from->SetOldDate(lumo::testing::Month(1999, 1));
    from->SetLastDate(lumo::testing::Month(2009, 12));

    RoutePoint target(&session);
    // Old values that differ from the source's, so that a field left out of the copy would show.
    target.SetDateAgg(lumo::testing::Month(1990, 1), lumo::testing::Month(1990, 2));
    target.Add("t1", Settings(7, 1, 7));
    target.Add("t2", Settings(7, 1, 7));
    target.Add("t3", Settings(7, 1, 7));
    // The use index is copied as a plain number and becomes 0. It still fits, because the objects
    // are copied to the same indexes.
    target.SetUseIndex(2);
    int status = 0;
    target.CopyPeriodFrom(&status, source);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(target.CloseKeys(), "src,t2,t3");
    EXPECT_EQ(target.Uses(), "100");
    EXPECT_TRUE(target.AllLinkedHere());
    DICCloseDateInfo s{};
    target.Close(0)->GetCloseDate(&s);
    EXPECT_EQ(s.startMonth, 4);
    DICDateInfo date{};
    target.Close(0)->GetOldDate(&status, &date, 0);
    EXPECT_EQ(date.year, 1999);
    target.Close(0)->GetLastDate(&status, &date, 0);
    EXPECT_EQ(date.year, 2009);
    DICDateInfo from1{}, to1{}, relFrom{}, relTo{};
    int allFlag = 0;
    target.GetDateAgg(&from1, &to1, &relFrom, &relTo, &allFlag, 0);
    EXPECT_EQ(from1.year, 2001);
    EXPECT_EQ(to1.year, 2002);
    EXPECT_EQ(allFlag, 1);
    target.GetDateCond(&from1, &to1, &relFrom, &relTo, &allFlag, 0);
    // The relative days 5 and 6 give 5 * 10 + 6 = 56.
    EXPECT_EQ(relFrom.day * 10 + relTo.day, 56);
    EXPECT_EQ(allFlag, 2);
    EXPECT_EQ(target.GetUseIndex(), 0);
    int first = 0, second = 0;
    target.GetCalendertype(&first, &second);
    EXPECT_EQ(first * 10 + second, 34);
    EXPECT_EQ(target.GetIsUseCase(), 0);
    EXPECT_TRUE(target.GetIsStartTimeSpecified());
    EXPECT_EQ(target.UpdateTime(), source.UpdateTime());

    // Onto a point with no object the source's objects are made; a foreign object in the source stops
    // the copy with its internal error.
    RoutePoint empty(&session);
    empty.CopyPeriodFrom(&status, source);
    EXPECT_EQ(empty.CloseKeys(), "src");
    EXPECT_TRUE(empty.AllLinkedHere());
    // The foreign object stands at source index 1. Index 0 is copied again, then the check fails
    // before a new object is made, so `empty` still has one.
    source.AddForeign(new NotACloseObject);
    session.SetInternalErrorInfo(0, LUMCString());
    empty.CopyPeriodFrom(&status, source);
    EXPECT_EQ(status, 4);
    EXPECT_EQ(InternalError(session), 0x40002000);
    EXPECT_EQ(empty.CloseCount(), 1);

    RoutePoint foreignTarget(&session);
    foreignTarget.AddForeign(new NotACloseObject);
    RoutePoint small(&session);
    small.Add("only", Settings(4, 1, 4));
    // The source's object passes its check; the foreign object at target index 0 then fails the
    // second one, which has its own code.
    foreignTarget.CopyPeriodFrom(&status, small);
    EXPECT_EQ(status, 4);
    EXPECT_EQ(InternalError(session), 0x40002001);
    foreignTarget.Add("next", Settings(4, 1, 4));
    foreignTarget.AddForeign(new NotACloseObject);
    // A source without objects skips the copy loop and makes the target's whole list surplus, so
    // the third check meets the foreign object at index 0.
    RoutePoint none(&session);
    foreignTarget.CopyPeriodFrom(&status, none);
    EXPECT_EQ(status, 4);
    EXPECT_EQ(InternalError(session), 0x40002002);
}

} // namespace
