// Placing control points on a document's page over the analysis-server peer: the route choice
// record between the start and the end call, the callback and array forms of the add, the moves,
// the removals and the route list of an all-value control point. The peer answers the route lists
// (3209) per view point and table, the closing dates (3210) and the placement checks (3212).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "document/controlpointlist.h"
#include "document/document.h"
#include "document/selectiteminfo.h"
#include "objects/docpage.h"
#include "objects/timepoint.h"
#include "placement_test_support.h"
#include "serveraccess/getinfo.h"
#include "session/apitrace.h"
#include "testing/raised_by.h"

namespace {

using namespace lum_document::testing;
using lumd::testing::Raised;
using lumd::testing::RaisedBy;
using lumvw::testing::AnswerRule;
using lumvw::testing::Field;
using lumvw::testing::Le32;

constexpr std::uint16_t kCloseDateOp = 3210;
// The view point id that most tests place; the route rules are written for it.
constexpr std::uint32_t kPoint = 40;

// Three texts (route, heading, comment) when the point keeps a route to the table, none when it is
// null or keeps no route. Tests therefore use a size of 3 or 0 to tell whether a route exists.
Texts Route(CQDELAdminPointObjectNew* point, const std::string& table) {
    LUMCString key(table), route, heading, comment;
    if (point == nullptr || point->GetRoute(key, &route, &heading, &comment) == 0)
        return {};
    return MakeTexts({route.bytes(), heading.bytes(), comment.bytes()});
}

// Open must run first in each test: Offered and Layout use the document and page that it sets.
class PagePlacementTest : public PlacementTest {
protected:
    // A document on the peer whose page reads S.T1 and S.T2 and holds a condition on S.T3.
    CZovEdizDocPageNew* Open(const std::string& rules) {
        // The test's own rules stand in front of the common ones that every test needs.
        session_ = Session(rules + NoParents() + EvaluationRule("T1", {{{kPoint}, {41}}}) +
                           EvaluationRule("T2", {{{kPoint}, {41}}}) + EvaluationRule("T3", {{{kPoint}, {41}}}));
        if (session_ == nullptr)
            return nullptr;
        doc_ = std::make_unique<CZovEdizDoc>();
        doc_->SetSession(session_);
        page_ = doc_->GetActiveDocument();
        CQDEPLayoutNew& layout = *page_->GetLayoutObject();
        // S.T1 and S.T2 come from data items and S.T3 only from a condition. The difference
        // matters: the record pairs the point with all three, while the callback form leaves S.T3
        // without a route.
        AddData(layout, "1", "S.T1");
        AddData(layout, "2", "S.T2");
        AddItemCondition(layout, MakeItem("3", "S.T3", "S.T3"));
        return page_;
    }
    // A control point the document offers.
    CQDELAdminPointObjectNew* Offered(const Spec& spec) {
        // StartAddControlPoint refuses with 53 a point that is not in the document's list, so
        // tests of the start call register theirs here.
        CQDELAdminPointObjectNew* point = Make(spec, &destroyed_);
        doc_->GetControlPointList()->AddtoListObject(point, nullptr);
        return point;
    }
    CQDEPLayoutNew& Layout() { return *page_->GetLayoutObject(); }

    CZovEdizSession* session_ = nullptr;
    std::unique_ptr<CZovEdizDoc> doc_;
    CZovEdizDocPageNew* page_ = nullptr;
};

struct Undecided {
    // GetUndecidedRoute answers 0 or 1, so -1 can only mean that it was not called.
    int result = -1;
    CControlPoint* point = nullptr;
    Texts routes, second, third, comments, fifth, headings;
};

// Exceptions pass through, so a test can wrap this call in RaisedBy.
Undecided Next(CSelectItemInfo& info) {
    Undecided u;
    u.result = info.GetUndecidedRoute(&u.point, &u.routes, &u.second, &u.third, &u.comments, &u.fifth, &u.headings);
    return u;
}

TEST_F(PagePlacementTest, TheRecordDecidesWhatItCanAndHandsOutTheRestUntilTheAddPlacesThePoint) {
    // One way of deciding per table: S.T1 has no rule because the point keeps a route to it, T2
    // has a single candidate, and T3 has two that shrink to K3b once K3b is sent as the pick.
    ASSERT_NE(Open(RouteRule(kPoint, "T3", {{"K3b", "", "b"}}, "K3b") +
                   RouteRule(kPoint, "T2", {{"K2", "only", "h2"}}) +
                   RouteRule(kPoint, "T3", {{"K3a", "", "a"}, {"K3b", "two", "b"}})),
              nullptr);
    // The item's parent table S.T1 is already among the page's tables, so the record must not list
    // it twice.
    AddItemCondition(Layout(), MakeItem("4", "S.T1b", "S.T1"));
    CQDELAdminPointObjectNew* cp = Offered({kPoint, "P", 0, {{"S.T1", "kept"}}});

    CSelectItemInfo* raw = nullptr;
    // Axis 1 is the rows, 2 the columns and 3 the conditions. The call leaves the new record in
    // raw, which the test drives until the end call.
    page_->StartAddControlPoint(cp, 1, 0, &raw, 0);
    ASSERT_NE(raw, nullptr);
    Texts tables, routes, headings, comments;
    LUMCArray<void*, void*> points;
    LUMCArray<unsigned int, unsigned int> decided;
    raw->GetRouteInfo(&tables, &points, &decided, &routes, &headings, &comments);
    EXPECT_EQ(Bytes(tables), (std::vector<std::string>{"S.T1", "S.T2", "S.T3"})) << "the T1 condition adds none";
    EXPECT_EQ(points.GetSize(), 3);
    EXPECT_EQ(points.GetAt(2), cp);

    // One call settles S.T1 from the kept route and S.T2 from its only candidate, then stops at
    // S.T3 with K3a and K3b.
    Undecided first = Next(*raw);
    ASSERT_EQ(first.result, 1);
    EXPECT_EQ(first.point, cp);
    EXPECT_EQ(Bytes(first.routes), (std::vector<std::string>{"K3a", "K3b"}));
    EXPECT_EQ(Bytes(first.headings), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Bytes(first.comments), (std::vector<std::string>{"", "two"}));
    raw->GetRouteInfo(&tables, &points, &decided, &routes, &headings, &comments);
    // The third pair is still 0 with an empty route: handing it out stores nothing in the lists.
    EXPECT_EQ(Ids(decided), (std::vector<unsigned int>{1, 1, 0}));
    EXPECT_EQ(Bytes(routes), (std::vector<std::string>{"kept", "K2", ""}));
    EXPECT_EQ(Bytes(headings), (std::vector<std::string>{"", "h2", ""}));

    // The refused pick leaves the candidates in place, so the correct one can follow without
    // asking again.
    EXPECT_EQ(RaisedBy([&] { raw->SetRoute("k3b"); }).code, 38) << "case counts";
    raw->SetRoute(LUMCString("K3b"));
    std::vector<std::string> r1, r2, r3, r4, r5, r6;
    // The stored K3b goes out with the repeated question, the peer answers with that route alone,
    // and the pair is decided; false says that no pair is left. This call also covers the form
    // with standard vectors.
    EXPECT_FALSE(raw->GetUndecidedRoute(&first.point, &r1, &r2, &r3, &r4, &r5, &r6)) << "narrowed to one";
    raw->GetRouteInfo(&tables, &points, &decided, &routes, &headings, &comments);
    EXPECT_EQ(Ids(decided), (std::vector<unsigned int>{1, 1, 1}));
    EXPECT_EQ(Bytes(routes), (std::vector<std::string>{"kept", "K2", "K3b"}));

    // The end call destroys the record, so raw must not be used after this line.
    CControlPoint* placed = page_->EndAddControlPoint(raw);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(page_->GetControlPointNumber(1), 1);
    auto* onRows = PointAt(*Layout().GetRowList(), 0);
    EXPECT_EQ(placed, onRows);
    // The rule lists route, comment, heading and the helper returns route, heading, comment, hence
    // h2 before only.
    EXPECT_EQ(Bytes(Route(onRows, "S.T2")), (std::vector<std::string>{"K2", "h2", "only"}));
    EXPECT_EQ(Route(onRows, "S.T3").GetAt(0).bytes(), "K3b");
    EXPECT_EQ(Route(onRows, "S.T1").GetAt(0).bytes(), "kept");
}

TEST_F(PagePlacementTest, AnEndPlacesOnlyWhenEveryPairIsDecidedAndAlwaysDestroysTheRecord) {
    // S.T1 offers A and B until A is sent as the pick; the other two tables have one candidate
    // each.
    ASSERT_NE(Open(RouteRule(kPoint, "T1", {{"A"}}, "A") + RouteRule(kPoint, "T1", {{"A"}, {"B"}}) +
                   RouteRule(kPoint, "T2", {{"K2"}}) + RouteRule(kPoint, "T3", {{"K3"}})),
              nullptr);
    CQDELAdminPointObjectNew* cp = Offered({kPoint, "P"});
    CSelectItemInfo* raw = nullptr;
    page_->StartAddControlPoint(cp, 1, 0, &raw, 0);
    ASSERT_NE(raw, nullptr);
    // The walk stops at the first pair, S.T1, and the test makes no pick, so the record goes into
    // the end call undecided.
    EXPECT_EQ(Next(*raw).result, 1);
    // An undecided record is answered with null and no exception, whereas a null record raises 38.
    EXPECT_EQ(page_->EndAddControlPoint(raw), nullptr);
    EXPECT_EQ(page_->GetControlPointNumber(28), 0);
    EXPECT_EQ(RaisedBy([&] { page_->EndAddControlPoint(nullptr); }).code, 38);
    EXPECT_EQ(RaisedBy([&] { page_->EndMoveControlPoint(nullptr, false); }).code, 38);

    // Placed on the columns, the point keeps a route for every table: the move's record is decided.
    ASSERT_NE(page_->AddControlPoint(
                  cp, 2, 0,
                  [](LUMCString, Texts&, Texts&, Texts&, Texts&, Texts&, Texts&, void*, int* ok, LUMCString* chosen) {
                      *ok = 1;
                      *chosen = "A";
                  },
                  nullptr),
              nullptr);
    CControlPoint* onColumns = page_->GetControlPoint2(2, 0);
    // The earlier end call destroyed the first record, so raw can take the new one without a leak.
    page_->StartMoveControlPoint(onColumns, 0, 1, 0, &raw);
    ASSERT_NE(raw, nullptr);
    // No pick is needed now: a table with a kept route is decided from it, and a table without one
    // needs a rule with a single candidate, such as K3 for T3.
    EXPECT_EQ(Next(*raw).result, 0);
    CControlPoint* moved = page_->EndMoveControlPoint(raw, false);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(page_->GetControlPoint2(1, 0), moved);
    // A move to the rows takes the point off the columns, which are empty again.
    EXPECT_EQ(page_->GetControlPointNumber(2), 0);
}

TEST_F(PagePlacementTest, ATimePointWhoseRouteHasNoClosingDateCannotBeUsed) {
    AnswerRule close("no close", kCloseDateOp);
    // The peer answers every question for a closing date with a server error, whose text must
    // reach the client.
    close.Answer(400).ServerError(8, "LUM0008E", "no closing date");
    ASSERT_NE(Open(close.str() + RouteRule(kPoint, "T1", {{"K1"}})), nullptr);
    // The time type is what triggers the closing date check; a plain point would simply take K1,
    // the only candidate for S.T1.
    auto* cp = new Point<CQDELTimePointObjectNew>();
    cp->SetData(kPoint, LUMCString("Month"), 0, 6, 0);
    doc_->GetControlPointList()->AddtoListObject(cp, nullptr);
    CSelectItemInfo* raw = nullptr;
    page_->StartAddControlPoint(cp, 1, 0, &raw, 0);
    // No end call follows to destroy the record, so the test owns it.
    std::unique_ptr<CSelectItemInfo> info(raw);
    // K1 is decided inside this call without a pick, so the failure surfaces from
    // GetUndecidedRoute itself, as 68 rather than the 59 of a failed route list.
    const Raised raised = RaisedBy([&] { Next(*info); });
    EXPECT_EQ(raised.code, 68);
    EXPECT_NE(raised.message.find("no closing date"), std::string::npos) << raised.message;
    EXPECT_TRUE(raised.onServer);
    Texts tables, routes, headings, comments;
    LUMCArray<void*, void*> points;
    LUMCArray<unsigned int, unsigned int> decided;
    info->GetRouteInfo(&tables, &points, &decided, &routes, &headings, &comments);
    // The failed pair keeps flag 0 and an empty route, so it stays open.
    EXPECT_EQ(decided.GetAt(0), 0u);
    EXPECT_EQ(routes.GetAt(0).bytes(), "");
}

// Travels through the callback's void pointer: proceed goes in, and the offered routes collect
// over all calls.
struct Choice {
    int proceed = 1;
    std::vector<std::string> offered; // the routes of every call, joined
};

// Always picks the last route offered, so it needs a non-empty list. With proceed 0 it still sets
// a route, but the ok value cancels the add.
void Choose(LUMCString, Texts& routes, Texts&, Texts&, Texts&, Texts&, Texts&, void* user, int* ok,
            LUMCString* chosen) {
    auto* choice = static_cast<Choice*>(user);
    for (const LUMCString& r : routes)
        choice->offered.push_back(r.bytes());
    *ok = choice->proceed;
    *chosen = routes.GetAt(routes.GetSize() - 1);
}

TEST_F(PagePlacementTest, TheCallbackFormPairsEachChosenRouteWithItsOwnTable) {
    // S.T1 is covered by the kept route, so the only question is T2 with X and Y; the first rule
    // shrinks it to Y after the pick.
    ASSERT_NE(Open(RouteRule(kPoint, "T2", {{"Y", "", "hy"}}, "Y") +
                   RouteRule(kPoint, "T2", {{"X", "", ""}, {"Y", "", "hy"}}) + RouteRule(kPoint, "T3", {{"Z"}})),
              nullptr);
    CQDELAdminPointObjectNew* cp = Offered({kPoint, "P", 0, {{"S.T1", "own"}}});

    Choice cancel{0, {}};
    // A cancel raises 69 and leaves the rows empty, so the second add below starts from the same
    // state.
    EXPECT_EQ(RaisedBy([&] { page_->AddControlPoint(cp, 1, 0, Choose, &cancel); }).code, 69);
    EXPECT_EQ(cancel.offered, (std::vector<std::string>{"X", "Y"}));
    EXPECT_EQ(page_->GetControlPointNumber(1), 0);

    Choice pick;
    CControlPoint* placed = page_->AddControlPoint(cp, 1, 0, Choose, &pick);
    ASSERT_NE(placed, nullptr);
    auto* onRows = PointAt(*Layout().GetRowList(), 0);
    // The route kept for S.T1 and the one picked for S.T2 come from different sources; mixing up
    // the tables would swap own and Y.
    EXPECT_EQ(Route(onRows, "S.T1").GetAt(0).bytes(), "own");
    EXPECT_EQ(Route(onRows, "S.T2").GetAt(0).bytes(), "Y");
    EXPECT_EQ(Route(onRows, "S.T3").GetSize(), 0) << "the condition's table is no parent table";
}

TEST_F(PagePlacementTest, APickThatDoesNotNarrowTheRoutesEndsTheCallbackForm) {
    // There is no rule for the pick, so the peer offers X and Y again even after Y was sent. The
    // add must then give up with 52 instead of asking forever.
    ASSERT_NE(Open(RouteRule(kPoint, "T2", {{"X", "", ""}, {"Y", "", "hy"}})), nullptr);
    CQDELAdminPointObjectNew* cp = Offered({kPoint, "P", 0, {{"S.T1", "own"}}});
    Choice pick;
    EXPECT_EQ(RaisedBy([&] { page_->AddControlPoint(cp, 1, 0, Choose, &pick); }).code, 52);
    EXPECT_EQ(pick.offered, (std::vector<std::string>{"X", "Y", "X", "Y"}))
        << "asked once more with the pick, then ended";
    EXPECT_EQ(page_->GetControlPointNumber(1), 0);
}

TEST_F(PagePlacementTest, ArrayAddsClampAppendAndRefuse) {
    ASSERT_NE(Open(""), nullptr);
    // The arrays are parallel, one entry per table the page needs, so the adds here ask for no
    // choice.
    Texts tables = MakeTexts({"S.T1", "S.T2", "S.T3"}), routes = MakeTexts({"r", "r", "r"});
    Texts heads = MakeTexts({"", "", ""}), comments = heads;
    const auto add = [&](std::uint32_t id, int axis, int order) {
        // The point is deleted when the lambda returns, yet the results are used afterwards: the
        // array form places an object of its own.
        std::unique_ptr<CQDELAdminPointObjectNew> cp(Make({id, "P" + std::to_string(id)}, &destroyed_));
        return page_->AddControlPoint(cp.get(), axis, order, tables, routes, heads, comments, 0);
    };
    CControlPoint* first = add(kPoint, 1, 0);
    ASSERT_NE(first, nullptr);
    CControlPoint* second = add(41, 1, 7);
    // With one point on the rows, position 7 becomes index 1.
    EXPECT_EQ(page_->GetControlPoint2(1, 1), second) << "past the end appends";
    EXPECT_EQ(page_->GetControlPoint2(1, 0), first);
    // Puts 41 on the columns while 40 stays on the rows; the expected codes of the cases below
    // depend on this arrangement.
    ASSERT_NE(page_->MoveControlPoint(second, 0, 2, 0, false), nullptr);
    const int placed = page_->GetControlPointNumber(28);

    // The cases run in turn on the same page, so a refused call that changed anything would
    // disturb those after it and the final count.
    struct Case {
        const char* what;
        int code;
        std::function<void()> call;
    } const cases[] = {
        {"negative position", 38, [&] { add(42, 1, -1); }},
        {"axis 4", 38, [&] { add(42, 4, 0); }},
        {"axis 0", 38, [&] { add(42, 0, 0); }},
        {"no control point", 53, [&] { page_->AddControlPoint(nullptr, 1, 0, tables, routes, heads, comments, 0); }},
        // The layout answers 12 for a grouping already on the rows, 11 for one already on the columns;
        // each is 58 on its own axis and 61 on the other.
        {"the same point on the columns (12)", 61, [&] { add(kPoint, 2, 0); }},
        {"a point of the columns on the columns again (11)", 58, [&] { add(41, 2, 0); }},
        {"a point of the columns on the rows (11)", 61, [&] { add(41, 1, 0); }},
        {"a point of the rows on the rows again (12)", 58, [&] { add(kPoint, 1, 0); }},
        {"move of no point", 53, [&] { page_->MoveControlPoint(nullptr, 0, 1, 0, false); }},
        {"move kind 2", 38, [&] { page_->MoveControlPoint(first, 2, 1, 0, false); }},
        {"remove no point", 17, [&] { page_->RemoveControlPoint(nullptr); }},
        {"start with master 1 of a plain point", 38,
         [&] {
             // This case and the next differ only in the master number: master 1 gives 38 and
             // master 0 gives 53, so the master is checked before the point is looked up in the
             // document.
             CSelectItemInfo* info = nullptr;
             page_->StartAddControlPoint(first, 1, 0, &info, 1);
         }},
        {"start of a point the document does not offer", 53,
         [&] {
             CSelectItemInfo* info = nullptr;
             page_->StartAddControlPoint(first, 1, 0, &info, 0);
         }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RaisedBy(c.call).code, c.code) << c.what;
    EXPECT_EQ(page_->GetControlPointNumber(28), placed) << "nothing changed";
}

TEST_F(PagePlacementTest, MovesClampWithinAnAxisAndMayTargetOnePastTheLastOfAnother) {
    ASSERT_NE(Open(""), nullptr);
    Texts tables = MakeTexts({"S.T1", "S.T2", "S.T3"}), routes = MakeTexts({"r", "r", "r"});
    Texts heads = MakeTexts({"", "", ""}), comments = heads;
    std::vector<CControlPoint*> placed;
    // Both points go to position 9 and are appended, so the rows hold 40 at index 0 and 41 at
    // index 1.
    for (std::uint32_t id : {40u, 41u}) {
        std::unique_ptr<CQDELAdminPointObjectNew> cp(Make({id, "P" + std::to_string(id)}, &destroyed_));
        placed.push_back(page_->AddControlPoint(cp.get(), 1, 9, tables, routes, heads, comments, 0));
    }
    std::unique_ptr<CQDELAdminPointObjectNew> cond(Make({42, "C"}, &destroyed_));
    // The conditions are empty, and position 5 still leads to a single appended entry.
    CControlPoint* condition = page_->AddControlPoint(cond.get(), 3, 5, tables, routes, heads, comments, 0);
    ASSERT_NE(condition, nullptr);
    EXPECT_EQ(page_->GetControlPointNumber(3), 1) << "appended whatever the position";

    // Within its own axis the point is already counted, so the highest target is index 1 of two:
    // position 9 becomes 1 and the order turns to 41, 40.
    EXPECT_EQ(page_->MoveControlPoint(placed[0], 0, 1, 9, false), placed[0]);
    EXPECT_EQ(page_->GetControlPoint2(1, 1), placed[0]) << "clamped to the last index";
    EXPECT_EQ(page_->MoveControlPoint(condition, 0, 3, 0, false), condition) << "conditions stay";
    EXPECT_EQ(page_->GetControlPointNumber(3), 1);
    // On another axis the point comes as an addition, so the slot after the last is allowed: on
    // the empty columns, position 9 becomes 0.
    CControlPoint* moved = page_->MoveControlPoint(placed[1], 0, 2, 9, false);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(page_->GetControlPoint2(2, 0), moved);
    EXPECT_EQ(page_->GetControlPointNumber(1), 1);
}

TEST_F(PagePlacementTest, FullAxesRefuseTheAdd) {
    ASSERT_NE(Open(""), nullptr);
    Texts tables = MakeTexts({"S.T1", "S.T2", "S.T3"}), routes = MakeTexts({"r", "r", "r"});
    Texts heads = MakeTexts({"", "", ""}), comments = heads;
    // Three columns fill that axis, and the add of a fourth is refused with 54.
    for (std::uint32_t id : {50u, 51u, 52u})
        Put(Layout(), 2, {id, "C" + std::to_string(id)});
    CQDELAdminPointObjectNew* row = Put(Layout(), 1, {53, "R"});
    std::unique_ptr<CQDELAdminPointObjectNew> cp(Make({kPoint, "P"}, &destroyed_));
    EXPECT_EQ(RaisedBy([&] { page_->AddControlPoint(cp.get(), 2, 0, tables, routes, heads, comments, 0); }).code, 54);
    // One row is there already and the loop pastes 508 more, which makes 509; the next add is
    // refused with 56. Pasting straight into the list allows the same point again, which the
    // page's own add would refuse.
    for (int i = 1; i < 509; ++i)
        Layout().GetRowList()->Paste(0, ColumnsOf(row)[0], row);
    EXPECT_EQ(RaisedBy([&] { page_->AddControlPoint(cp.get(), 1, 0, tables, routes, heads, comments, 0); }).code, 56);
}

TEST_F(PagePlacementTest, RemovalsRelinkTheChainAndTakeOneMasterOrTheWholePoint) {
    ASSERT_NE(Open(""), nullptr);
    CQDELAdminPointObjectNew* a = Put(Layout(), 1, {60, "A"});
    CQDELAdminPointObjectNew* b = Put(Layout(), 1, {61, "B"});
    CQDELAdminPointObjectNew* c = Put(Layout(), 1, {62, "C"});
    // Links the three as parent and child, which the removal of b has to mend on both sides: a
    // must lead to c and c back to a.
    Chain({a, b, c});
    page_->RemoveControlPoint(b);
    EXPECT_EQ(a->GetChildViewPoint(), c);
    EXPECT_EQ(c->GetParentViewPoint(), a);
    EXPECT_EQ(page_->GetControlPointNumber(1), 2);

    // Two masters: display type 2 is master 0, display type 1 master 1.
    CQDELAdminPointObjectNew* two = Make({63, "M", 3, {}, {{1, 2}, {2, 1}}}, &destroyed_);
    // Each master is a column of its own, so the one point stands twice on the columns, with
    // master 0 at position 0 and master 1 at position 1.
    Layout().GetColumnList()->Paste(0, ColumnsOf(two)[0], two);
    Layout().GetColumnList()->Paste(1, ColumnsOf(two)[1], two);
    page_->RemoveControlPointMaster(two, 1);
    ASSERT_EQ(page_->GetControlPointNumber(2), 1) << "master 0 stays";
    EXPECT_EQ(page_->GetControlPoint2(2, 0), two);
    // The point has only masters 0 and 1, so 2 is refused with the same code as removing no point.
    EXPECT_EQ(RaisedBy([&] { page_->RemoveControlPointMaster(two, 2); }).code, 17);

    CQDELAdminPointObjectNew* lone = Make({64, "L", 3, {}, {{1, 2}, {2, 1}}}, &destroyed_);
    // Only master 1 is placed. The rows then hold a, c and this point, and removing its one placed
    // master takes the whole point away, back to two.
    Layout().GetRowList()->Paste(0, ColumnsOf(lone)[1], lone);
    page_->RemoveControlPointMaster(lone, 1);
    EXPECT_EQ(page_->GetControlPointNumber(1), 2) << "master 0 stood nowhere: the point went";
}

TEST_F(PagePlacementTest, AnAllValuePointRoutedToAnotherTableLosesTheLayoutsRouteInformation) {
    ASSERT_NE(Open(""), nullptr);
    Texts tables = MakeTexts({"S.T1", "S.T2", "S.T3"}), routes = MakeTexts({"r1", "r2", "r3"});
    Texts heads = MakeTexts({"", "", ""}), comments = heads;
    std::unique_ptr<CQDELAdminPointObjectNew> cp(Make({kPoint, "P"}, &destroyed_));
    ASSERT_NE(page_->AddControlPoint(cp.get(), 1, 0, tables, routes, heads, comments, 0), nullptr);
    CQDELAdminPointObjectNew* onRows = PointAt(*Layout().GetRowList(), 0);
    // The page reads S.T1 to S.T3 only; a route to S.T9 is planted by hand on the placed point so
    // that its loss can be seen.
    LUMCString unread("S.T9"), route("r9"), none;
    onRows->SetRoute(unread, route, none, none);
    ASSERT_EQ(Route(onRows, "S.T9").GetSize(), 3);

    // This point keeps a route, but to S.T8, a different table from the S.T9 asked about below.
    std::unique_ptr<CQDELAdminPointObjectNew> all(
        Make({CQDEIGetInfo::kDataAllValueViewId, "All", 0, {{"S.T8", "x"}}}, &destroyed_));
    Texts a, b, c, d, e, f;
    // The call does two things: it raises 52, and it drops the planted route from the point on the
    // rows. The exception does not undo that change.
    EXPECT_EQ(RaisedBy([&] {
                  page_->CheckRouteList(all.get(), LUMCString("S.T9"), LUMCString(), &a, &b, &c, &d, &e, &f);
              }).code,
              52);
    EXPECT_EQ(Route(onRows, "S.T9").GetSize(), 0) << "the route to the unread table is gone";
    EXPECT_EQ(Route(onRows, "S.T2").GetSize(), 3) << "a table the page reads keeps its routes";
    // A null point ends in the same code 52.
    EXPECT_EQ(RaisedBy([&] {
                  page_->CheckRouteList(nullptr, LUMCString("S.T2"), LUMCString(), &a, &b, &c, &d, &e, &f);
              }).code,
              52);
}

// The record traces its calls on itself under its own function ids: the frame records, the route it
// was handed and the answer.
class PagePlacementTraceTest : public PagePlacementTest {
protected:
    // The trace directory is a member and thus exists before this body runs, so its path can go
    // into the environment.
    PagePlacementTraceTest() {
        ::setenv("QD_KESTAPITRACE_DUMP", "YES", 1);
        ::setenv("QD_KESTAPITRACE_FILE", trace_.Path("api.tsv").c_str(), 1);
        ::unsetenv("QD_KESTAPITRACE_TYPE");
        // Without the reread, settings taken before the variables changed could stay in force.
        KestApiTraceRereadSettingsForTesting();
    }
    // The trace records of function `id`, in order, as "<kind> <object> <text>".
    std::vector<std::string> RecordsOf(unsigned id) const {
        std::vector<std::string> out;
        // The file is read anew on each call, so the result covers what has been traced up to
        // then.
        std::istringstream in(qv::testing::ReadFile(trace_.Path("api.tsv")));
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> fields;
            std::stringstream split(line);
            for (std::string field; std::getline(split, field, '\t');)
                fields.push_back(field);
            // The line that starts with INDEX is the heading. Field 3 is the kind, 4 the function
            // id and 6 the object; only a line of nine fields has its text in field 7, and a
            // shorter one is reported with an empty text.
            if (fields.size() >= 8 && fields[0] != "INDEX" && fields[4] == std::to_string(id))
                out.push_back(fields[3] + " " + fields[6] + " " + (fields.size() == 9 ? fields[7] : ""));
        }
        return out;
    }

    qv::testing::TempDir trace_;
};

TEST_F(PagePlacementTraceTest, TheRecordTracesItsCallsUnderItsOwnIds) {
    // T3 needs no rule for the pick, because SetRoute only stores K3b and the test asks nothing
    // after it.
    ASSERT_NE(Open(RouteRule(kPoint, "T2", {{"K2", "", "h2"}}) +
                   RouteRule(kPoint, "T3", {{"K3a", "", "a"}, {"K3b", "", "b"}})),
              nullptr);
    CQDELAdminPointObjectNew* cp = Offered({kPoint, "P", 0, {{"S.T1", "kept"}}});
    CSelectItemInfo* raw = nullptr;
    page_->StartAddControlPoint(cp, 1, 0, &raw, 0);
    ASSERT_NE(raw, nullptr);
    // The record is not passed to an end call, so it is freed here.
    std::unique_ptr<CSelectItemInfo> owned(raw);
    ASSERT_EQ(Next(*raw).result, 1);
    raw->SetRoute(LUMCString("K3b"));

    char object[32];
    // The expected address is written with the trace's own format and pointer helper, so that it
    // matches the file's spelling of the object.
    std::snprintf(object, sizeof object, KEST_TRACE_PTR, KestTracePointer(raw));
    const std::string self(object);
    // Each call leaves two records of kind 1, the second with the text given to Enter, and one of
    // kind 2 with the text given to Exit. Here the Enter text is empty and the answer reads return
    // TRUE.
    EXPECT_EQ(RecordsOf(9010),
              (std::vector<std::string>{"1 " + self + " ", "1 " + self + " ", "2 " + self + " return TRUE"}));
    EXPECT_EQ(RecordsOf(9011),
              (std::vector<std::string>{"1 " + self + " ", "1 " + self + " select_route:K3b", "2 " + self + " "}));
}

} // namespace
