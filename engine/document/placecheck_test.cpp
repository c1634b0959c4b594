// The placement checks of a layout against the analysis-server peer, whose evaluation answers are
// scripted per data table: the grouping scans, the hierarchy codes of the row and column check, the
// condition and time-span checks and the hierarchy check of one table.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/layout.h"
#include "mfc_types.h"
#include "placement_test_support.h"

namespace {

using namespace lum_document::testing;
using PointerList = std::vector<void*>;

// The tests give this id to a placed point or a parent link only where they want a clash or a
// relation with the candidate. All other points use other ids, such as 10, 20 or 30.
constexpr std::uint32_t kCandidate = 50;
constexpr std::uint32_t kCandidateColumn = 7;

// Adds to the shared placement fixture a bundle for the four result arrays and shorthands for
// filling an axis, so that a test only states its points, the scripted answers and the expected
// code.
class PlaceCheckTest : public PlacementTest {
protected:
    // The four arrays run in parallel: index i describes the same view point in each of them, and
    // the candidate takes the last index. With R on the rows and C on the columns the order is R,
    // C, candidate.
    struct Outputs {
        CQDEPLayoutNew::PointerArray viewPoints, parents, children;
        CQDEPLayoutNew::StringArray paths;
    };
    // The eight-argument check of the candidate (view point 50, display id 7) with routes "c1" and
    // "c2" to S.P1 and S.P2.
    int Check(CQDEPLayoutNew& layout, Outputs& out, const std::vector<std::string>& tables = {"S.P1", "S.P2"}) {
        auto routes = MakeTexts({"c1", "c2"});
        auto ids = MakeTexts(tables);
        // Routes and table ids are paired by index, so both arrays must have the same length. For
        // the single table S.P1 this cuts the routes down to "c1".
        routes.SetSize(static_cast<int>(ids.size()));
        return layout.CheckItem(kCandidate, kCandidateColumn, routes, ids, &out.viewPoints, &out.parents, &out.children,
                                &out.paths);
    }
    static PointerList Of(const CQDEPLayoutNew::PointerArray& a) { return PointerList(a.begin(), a.end()); }

    // Axis number 1 puts the point on the rows and 2 on the columns. The returned pointer lets a
    // test change the point afterwards or compare it with the results.
    CQDELAdminPointObjectNew* Row(CQDEPLayoutNew& layout, const Spec& spec) { return Put(layout, 1, spec); }
    CQDELAdminPointObjectNew* Column(CQDEPLayoutNew& layout, const Spec& spec) { return Put(layout, 2, spec); }
};

// The candidate is passed as an id with routes and has no point object, so the result arrays hold
// this marker wherever they refer to it.
void* const M = CQDEPLayoutNew::kMarker;

TEST_F(PlaceCheckTest, WithoutDataItemsEveryCheckPlacesAfterTheScansAndAsksNothing) {
    CQDEPLayoutNew layout; // not bound: nothing needs the server
    auto* r = Row(layout, {10, "R", 0, {{"S.P1", "r"}}});
    auto* missing = Row(layout, {11, "X", 0, {{"S.P1", "x"}}});
    // A point whose existence flag is 0 stays on its axis but is left out of the view points
    // handed back, which is why X is absent from the expected list.
    missing->SetExistFlag(0);
    auto* c = Column(layout, {20, "C", 0, {{"S.P1", "c"}}});
    Outputs out;
    // The stale entry shows that the check replaces what the caller's array held. If it appended,
    // the list would start with a null and have four entries.
    out.viewPoints.Add(nullptr);
    EXPECT_EQ(Check(layout, out), 0);
    EXPECT_EQ(Of(out.viewPoints), (PointerList{r, c, M}));
    EXPECT_EQ(Of(out.parents), (PointerList{nullptr, nullptr, nullptr}));
    EXPECT_EQ(Of(out.children), (PointerList{nullptr, nullptr, nullptr}));
    // Parents, children and paths come from the server's answers. With nothing asked they are
    // still filled to the length of the view-point list, with nulls and empty texts.
    EXPECT_EQ(Bytes(out.paths), (std::vector<std::string>{"", "", ""}));

    auto routes = MakeTexts({"c1"});
    auto tables = MakeTexts({"S.P1"});
    // The four-argument form checks against the conditions and hands back no lists.
    EXPECT_EQ(layout.CheckItem(kCandidate, kCandidateColumn, routes, tables), 0);
    EXPECT_EQ(layout.CheckItemForTimeSpanList(kCandidate, kCandidateColumn, routes, tables), 0);
}

// Scans come before any request: a data table without an answer rule would fail the check.
TEST_F(PlaceCheckTest, TheSameGroupingOnAnAxisAnswersBeforeAnyRequest) {
    struct Case {
        const char* name;
        bool onRows;
        std::uint32_t columnId;
        std::string route;
        int expected;
    };
    // The code tells the axis and whether the matching entry is the candidate's own: 1 and 3 for
    // the rows, 2 and 4 for the columns. Display id 7 is the candidate's own entry, 8 a different
    // one.
    const Case cases[] = {
        {"this entry on the rows", true, kCandidateColumn, "c1", 1},
        {"another entry on the rows", true, 8, "c1", 3},
        {"this entry on the columns", false, kCandidateColumn, "c2", 2},
        {"another entry on the columns", false, 8, "c2", 4},
    };
    CZovEdizSession* session = Session();
    ASSERT_NE(session, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQDEPLayoutNew layout;
        layout.SetSession(session);
        AddData(layout, "D1", "S.P1");
        // The placed point gets the candidate's own route to that table, "c1" for S.P1 or "c2" for
        // S.P2, since id and route must both agree. The column cases match over S.P2 although the
        // only data item uses S.P1.
        const std::string table = c.route == "c1" ? "S.P1" : "S.P2";
        Spec spec{kCandidate, "K", 0, {{table, c.route}}, {{c.columnId, 2}}};
        c.onRows ? Row(layout, spec) : Column(layout, spec);
        Outputs out;
        EXPECT_EQ(Check(layout, out), c.expected);
    }
    // The session is shared by all four cases, so this count covers the whole loop.
    EXPECT_EQ(RequestCount(), 0u);
}

TEST_F(PlaceCheckTest, EachDataTableIsAskedWithTheCandidateAloneAndAnEmptyRouteWhereItHasNone) {
    CZovEdizSession* session = Session(EvaluationRule("P1", {{{kCandidate}}}) + EvaluationRule("P2", {{{kCandidate}}}));
    ASSERT_NE(session, nullptr);
    CQDEPLayoutNew layout;
    layout.SetSession(session);
    AddData(layout, "D1", "S.P1");
    AddData(layout, "D2", "S.P2");
    // D3 repeats the table of D1. Three data items therefore lead to two requests, one for each
    // distinct table, in the order in which the tables first appear.
    AddData(layout, "D3", "S.P1");
    Outputs out;
    EXPECT_EQ(Check(layout, out, {"S.P1"}), 0);
    // The layout names the table S.P1, while the request carries it as P1. The candidate is passed
    // with a route to S.P1 only, so P2 gets its id with an empty route instead of being skipped.
    EXPECT_EQ(Requests(), (std::vector<Request>{{"P1", {{kCandidate, "c1"}}}, {"P2", {{kCandidate, ""}}}}));
    EXPECT_EQ(Of(out.viewPoints), (PointerList{M}));
}

TEST_F(PlaceCheckTest, TheHierarchyCodesOfTheRowAndColumnCheck) {
    struct Case {
        const char* name;
        std::uint32_t rowParent, columnParent, candidateParent;
        int expected;
    };
    // Rows: R (10) and Y (60, missing, so never sent); columns: C (20); the candidate is 50.
    const Case cases[] = {
        {"no relation", 0, 0, 0, 0},
        {"the candidate's parent on the rows", 0, 0, 10, 7},
        {"the candidate's parent on the columns", 0, 0, 20, 8},
        {"a row point under the candidate", 50, 0, 0, 9},
        {"a column point under the candidate", 0, 50, 0, 10},
        {"orphans on both axes", 41, 42, 0, 99},
        {"a row sibling", 60, 0, 60, 5},
        {"a column sibling", 0, 60, 60, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An answer entry reads id, evaluation flag, parent id, parent route. For a row sibling, R
        // and the candidate both report parent 60 over "y", which is Y, and the result is 5.
        // Parents 41 and 42 stand nowhere on the layout, which gives 99.
        CZovEdizSession* session =
            Session(EvaluationRule("P1", {{{10, 1, c.rowParent, c.rowParent == 60 ? "y" : "p"},
                                           {20, 1, c.columnParent, "y"},
                                           {kCandidate, 1, c.candidateParent, c.candidateParent == 60 ? "y" : "c"}}}));
        ASSERT_NE(session, nullptr);
        CQDEPLayoutNew layout;
        layout.SetSession(session);
        AddData(layout, "D1", "S.P1");
        auto* r = Row(layout, {10, "R", 0, {{"S.P1", "c"}}});
        Row(layout, {60, "Y", 0, {{"S.P1", "y"}}})->SetExistFlag(0);
        auto* col = Column(layout, {20, "C", 0, {{"S.P1", "c"}}});
        // The candidate's parent 10 and 20 are reached over route "c".
        Outputs out;
        EXPECT_EQ(Check(layout, out, {"S.P1"}), c.expected);
        // The rows go first, then the columns, and the candidate last. The scripted answer has to
        // follow this order, because answers are matched to view points by position.
        EXPECT_EQ(Requests(), (std::vector<Request>{{"P1", {{10, "c"}, {20, "c"}, {kCandidate, "c1"}}}}));
        if (c.expected == 7) {
            // The relation is recorded from both sides: the candidate's slot, index 2, names R as
            // its parent, and R's slot, index 0, names the marker as its child.
            EXPECT_EQ(Of(out.parents), (PointerList{nullptr, nullptr, r}));
            EXPECT_EQ(Of(out.children), (PointerList{M, nullptr, nullptr}));
        }
        if (c.expected == 9) {
            EXPECT_EQ(Of(out.parents), (PointerList{M, nullptr, nullptr}));
            EXPECT_EQ(Of(out.children), (PointerList{nullptr, nullptr, r})) << "the candidate's child is R";
        }
        (void)col;
    }
}

TEST_F(PlaceCheckTest, RefusalsOfTheRowAndColumnCheck) {
    struct Case {
        const char* name;
        std::string rules;
        int requests;
        // An empty text is found in every string, so the message check has an effect only in the
        // case where the server refuses.
        const char* message = "";
    };
    // The request count shows where the check stops. The first three cases fail on the answer for
    // P1, so P2 is not asked. The last two need both answers, because the failure lies in the
    // difference between them.
    const Case cases[] = {
        {"the server refuses", RefusedEvaluationRule("P1"), 1, "no such table"},
        {"the candidate cannot be evaluated", EvaluationRule("P1", {{{10}, {kCandidate, 0}}}), 1},
        {"the parent stands on both axes", EvaluationRule("P1", {{{10}, {kCandidate, 1, 70, "x"}}}), 1},
        {"the tables differ on the parent",
         EvaluationRule("P1", {{{10}, {kCandidate, 1, 10, "c"}}}) + EvaluationRule("P2", {{{10}, {kCandidate}}}), 2},
        {"the tables differ on a path",
         EvaluationRule("P1", {{{10, 1, 0, "", "/a"}, {kCandidate}}}) +
             EvaluationRule("P2", {{{10, 1, 0, "", "/b"}, {kCandidate}}}),
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CZovEdizSession* session = Session(c.rules);
        ASSERT_NE(session, nullptr);
        CQDEPLayoutNew layout;
        layout.SetSession(session);
        AddData(layout, "D1", "S.P1");
        AddData(layout, "D2", "S.P2");
        // R has a route to both tables, so its parent and path are reported twice and can disagree
        // between P1 and P2.
        Row(layout, {10, "R", 0, {{"S.P1", "c"}, {"S.P2", "c"}}});
        // View point 70 over "x" stands on both axes.
        Row(layout, {70, "X", 0, {{"S.P1", "x"}}})->SetExistFlag(0);
        // Points flagged as missing are not sent to the server, but they still count as standing
        // on their axis when a parent is looked up. Here parent 70 over "x" is found on both, so
        // no single axis can be named for it.
        Column(layout, {70, "X", 0, {{"S.P1", "x"}}})->SetExistFlag(0);
        Outputs out;
        EXPECT_EQ(Check(layout, out), -1);
        EXPECT_EQ(Requests().size(), static_cast<std::size_t>(c.requests));
        EXPECT_NE(std::string(session->GetServerMessage()).find(c.message), std::string::npos)
            << session->GetServerMessage();
    }
}

TEST_F(PlaceCheckTest, ALayoutWithoutSessionCannotAskAndIsRefused) {
    CQDEPLayoutNew layout;
    AddData(layout, "D1", "S.P1");
    Outputs out;
    EXPECT_EQ(Check(layout, out), -1);
    auto routes = MakeTexts({"c1"});
    auto tables = MakeTexts({"S.P1"});
    EXPECT_EQ(layout.CheckItem(kCandidate, kCandidateColumn, routes, tables), -1);
    // Both outputs start with recognisable values, so the expectations below can show that a
    // refused check leaves them untouched.
    COLTYPE axis = COLTYPE_DATA;
    int index = 5;
    Row(layout, {10, "R", 0, {{"S.P1", "c"}}});
    LUMCString table("S.P1");
    EXPECT_EQ(layout.CheckDimension(table, 1, axis, index), -1);
    EXPECT_EQ(axis, COLTYPE_DATA);
    EXPECT_EQ(index, 5);
    // The editing operations answer 13 for a check that cannot ask.
    std::unique_ptr<PlainPoint> offered(Make({40, "P"}, &destroyed_));
    CQDEPLayoutNew::StringArray none;
    int detail = 0;
    // The editing operations take the tables before the routes, while CheckItem takes the routes
    // first. Both arrays have the same type, so the compiler does not notice a swap.
    EXPECT_EQ(layout.AddToCol(&detail, 0, offered.get(), tables, routes, none, none), 13);
    EXPECT_EQ(layout.AddToCond(0, offered.get(), tables, routes, none, none, 0), 13);
    // A refused operation must leave the lists empty. The offered point also stays with the
    // caller: the unique_ptr above still deletes it.
    EXPECT_EQ(layout.GetColumnList()->GetCount() + layout.GetCondList()->GetCount(), 0);
}

TEST_F(PlaceCheckTest, TheConditionAndTimeSpanChecks) {
    // The two answers for P1 are used up in order: the first serves the condition check, the
    // second the time-span check.
    CZovEdizSession* session = Session(EvaluationRule("P1", {{{30}, {kCandidate}}, {{kCandidate, 0}}}));
    ASSERT_NE(session, nullptr);
    CQDEPLayoutNew layout;
    layout.SetSession(session);
    AddData(layout, "D1", "S.P1");
    AddPointCondition(layout, Make({30, "Q", 0, {{"S.P1", "q"}}}, &destroyed_));
    auto routes = MakeTexts({"c1"});
    auto tables = MakeTexts({"S.P1"});
    EXPECT_EQ(layout.CheckItem(kCandidate, kCandidateColumn, routes, tables), 0);
    EXPECT_EQ(Requests(), (std::vector<Request>{{"P1", {{30, "q"}, {kCandidate, "c1"}}}}));
    EXPECT_EQ(layout.CheckItemForTimeSpanList(kCandidate, kCandidateColumn, routes, tables), -1)
        << "the second answer cannot evaluate the candidate";
    // The time-span check sends the candidate alone, while the condition check above sent the
    // condition's point ahead of it.
    EXPECT_EQ(Requests().back(), (Request{"P1", {{kCandidate, "c1"}}}));

    // The same grouping in the conditions already: no request.
    auto same = MakeTexts({"q"});
    // Id 30 over "q" is the condition's own grouping. Unlike a match on the rows or columns, it
    // gives 0, the same result as a free placement.
    EXPECT_EQ(layout.CheckItem(30, 1, same, tables), 0);
    // A time span already set: the axis holds one control point.
    auto* span = Make({40, "T", 0, {{"S.P1", "t"}}}, &destroyed_);
    Place(*layout.GetTimeSpanList(), span);
    // The span set is 40 over "t", which has nothing in common with the candidate. The occupied
    // axis alone gives 1, before the server is asked.
    EXPECT_EQ(layout.CheckItemForTimeSpanList(kCandidate, kCandidateColumn, routes, tables), 1);
    EXPECT_EQ(RequestCount(), 2u);
}

TEST_F(PlaceCheckTest, CheckDimensionRecordsVerifiesAndRefusesABrokenHierarchy) {
    // Columns: C (20); rows: Q (11) under Y (10). The request lists the columns first.
    const std::string answers =
        EvaluationRule("P1", {{{20}, {11, 1, 10, "y", "/Y/Q"}, {10, 1, 0, "", "/Y"}},    // recorded
                              {{20}, {11, 1, 10, "y", "/Y/Q2"}, {10, 1, 0, "", "/Y"}},   // a path changed
                              {{20}, {11, 1, 10, "y", "/Y/Q3"}, {10, 1, 20, "c", "/Y"}}, // Y's parent on the columns
                              {{20}, {11}, {10, 0}}});                                   // Y cannot be evaluated
    CZovEdizSession* session = Session(answers);
    ASSERT_NE(session, nullptr);
    CQDEPLayoutNew layout;
    layout.SetSession(session);
    auto* c = Column(layout, {20, "C", 0, {{"S.P1", "c"}}});
    // Q stands before its parent Y on purpose: the entries are processed in order, so Q is already
    // written when Y fails in the third call.
    auto* q = Row(layout, {11, "Q", 0, {{"S.P1", "q"}}});
    auto* y = Row(layout, {10, "Y", 0, {{"S.P1", "y"}}});
    LUMCString table("S.P1");
    COLTYPE axis = COLTYPE_DATA;
    int index = -5;
    const auto pathOf = [](CQDELAdminPointObjectNew* point) {
        LUMCString path;
        point->GetPathInDimension(&path);
        return path.bytes();
    };

    // The second argument chooses the mode: 1 writes the parents, children and paths from the
    // answer into the points, 0 only compares the answer with what they hold.
    EXPECT_EQ(layout.CheckDimension(table, 1, axis, index), 0);
    EXPECT_EQ(q->GetParentViewPoint(), y);
    EXPECT_EQ(y->GetChildViewPoint(), q);
    EXPECT_EQ(c->GetParentViewPoint(), nullptr);
    EXPECT_EQ(pathOf(q), "/Y/Q");
    // The second answer gives Q the path "/Y/Q2" while "/Y/Q" is recorded, and that difference
    // yields 97.
    EXPECT_EQ(layout.CheckDimension(table, 0, axis, index), 97);
    EXPECT_EQ(pathOf(q), "/Y/Q") << "verify mode writes nothing";
    // Y now reports parent 20 over "c", which is C on the columns. A parent on the other axis
    // breaks the hierarchy and gives 96.
    EXPECT_EQ(layout.CheckDimension(table, 1, axis, index), 96);
    EXPECT_EQ(pathOf(q), "/Y/Q3") << "the view points before the failing one stay recorded";
    EXPECT_EQ(axis, COLTYPE_DATA) << "written only when a view point cannot be evaluated";
    // This answer also reports Q without its recorded parent and path, yet the result is -1 and
    // not 97: a view point that cannot be evaluated takes precedence over a difference.
    EXPECT_EQ(layout.CheckDimension(table, 0, axis, index), -1);
    EXPECT_EQ(axis, COLTYPE_ROW);
    // The index counts within the axis, not within the request. Y is at position 2 of the request,
    // behind C and Q, but at position 1 of the rows.
    EXPECT_EQ(index, 1) << "the row entry of Y";
    EXPECT_EQ(Requests().front(), (Request{"P1", {{20, "c"}, {11, "q"}, {10, "y"}}}));
    EXPECT_EQ(RequestCount(), 4u);
}

TEST_F(PlaceCheckTest, TheMfcFormsCopyTheListsOut) {
    CQDEPLayoutNew layout;
    auto* r = Row(layout, {10, "R", 0, {{"S.P1", "r"}}});
    CStringArray routes, tables;
    routes.Add("c1");
    tables.Add("S.P1");
    CPtrArray viewPoints, parents, children;
    CStringArray paths;
    // As with the library's own arrays, the old content must go: the result has two entries, R and
    // the marker, without the leading null.
    viewPoints.Add(nullptr);
    EXPECT_EQ(layout.CheckItem(kCandidate, kCandidateColumn, routes, tables, &viewPoints, &parents, &children, &paths),
              0);
    ASSERT_EQ(viewPoints.GetSize(), 2);
    EXPECT_EQ(viewPoints.GetAt(0), r);
    EXPECT_EQ(viewPoints.GetAt(1), M);
    EXPECT_EQ(paths.GetSize(), 2);
    EXPECT_EQ(layout.CheckItem(kCandidate, kCandidateColumn, routes, tables), 0);
}

} // namespace
