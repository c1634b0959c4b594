// Moving and adding control points between the axes of a layout built in the test: the axis limits,
// the refusals of the moves, the period a time point takes into the conditions, the all-value
// refusals, the type-3 display-type rules, additions with and without a column of the needed type,
// the removal of an object and the display kinds of a control point.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/layout.h"
#include "document/orcondlist.h"
#include "lumvw.h"
#include "objects/displaytime.h"
#include "objects/timepoint.h"
#include "placement_test_support.h"

namespace {

using namespace lum_document::testing;
using TimePoint = Point<CQDELTimePointObjectNew>;

// The view point number that marks a control point as an all-value item in these tests. A point
// made with 30 is refused by the conditions with 8 unless the caller's last argument allows it.
constexpr std::uint32_t kAllValueViewPoint = 30;

// Adds entry lookup and the shared output arguments to the placement fixture. GoogleTest builds a
// new fixture object for each test, so the outputs start at null and -1 every time, but within one
// test they keep what the last successful call wrote.
class AxisMovesTest : public PlacementTest {
protected:
    // Takes index 0 without a check, so the point must have at least one column.
    static CQDELDisprayColObjectNew* FirstEntry(CQDELAdminPointObjectNew* point) { return ColumnsOf(point)[0]; }
    // Reads the entry at position i of the condition list without checking the range. The element
    // is cast to the base class first and only then down to the entry type.
    static CQDELDisprayColObjectNew* CondEntry(CQDEPLayoutNew& layout, int i) {
        return static_cast<CQDELDisprayColObjectNew*>(
            static_cast<CZovedizObject*>(layout.GetCondList()->GetDetailArray()->GetAt(i)));
    }

    // Parallel arrays for the additions: the texts at one index of the three route arrays belong
    // to the table at the same index. Tests without a data item leave them empty.
    CQDEPLayoutNew::StringArray tables_, routes_, routes2_, routes3_;
    // Starts at null so that a refused call can be shown to have written nothing here.
    CQDELDisprayColObjectNew* newEntry_ = nullptr;
    CControlPoint* newPoint_ = nullptr;
    // Starts at -1, which differs from the 1 and 2 the tests expect, so a match proves that the
    // call wrote it.
    int detail_ = -1;
};

// The two axes have different limits and codes: three entries fill the columns (6), 509 fill the
// rows (1). Each call here is made on a full target, and the arguments that would be refused for
// another reason still give the code of the full axis.
TEST_F(AxisMovesTest, AFullTargetAxisRefusesBeforeAnythingElse) {
    CQDEPLayoutNew layout;
    auto* column = Put(layout, 2, {1, "A"});
    // With "A" from above this makes three column entries, the count at which the columns refuse.
    for (int i = 2; i <= 3; ++i) {
        Put(layout, 2, {static_cast<std::uint32_t>(i), "C" + std::to_string(i)});
    }
    auto* row = Put(layout, 1, {9, "R"});
    Put(layout, 3, {8, "Q"});
    CQDELAdminPointObjectNew outsider;
    outsider.SetData(77, LUMCString("O"), 0, 0, 0);
    // The second case passes an entry that stands on the columns, not on the rows. With room on
    // the target an entry foreign to the source axis gives 2, so the 6 shows that the limit is
    // tested before the source is looked up.
    const std::vector<std::pair<const char*, std::function<int()>>> columnsFull = {
        {"row entry", [&] { return layout.MoveToColFromRow(FirstEntry(row), 0, &newEntry_, &newPoint_); }},
        {"entry of no axis", [&] { return layout.MoveToColFromRow(FirstEntry(column), 0, &newEntry_, &newPoint_); }},
        {"from the conditions",
         [&] { return layout.MoveToColFromCond(&detail_, CondEntry(layout, 0), 0, &newEntry_, &newPoint_); }},
        {"addition", [&] { return layout.AddToCol(&detail_, 0, &outsider, tables_, routes_, routes2_, routes3_); }},
    };
    for (const auto& [name, call] : columnsFull) {
        EXPECT_EQ(call(), 6) << name;
    }
    EXPECT_EQ(newEntry_, nullptr) << "no output on a refusal";
    // The row entry was offered to the columns and must still be there: the refusal comes before
    // any cut.
    EXPECT_EQ(layout.GetRowList()->GetCount(), 1);

    // 509 row entries: one point shown 509 times.
    for (int i = 1; i < 509; ++i) {
        // Runs 508 times, for i from 1 to 508, and together with the entry placed by Put gives
        // 509.
        layout.GetRowList()->Paste(0, FirstEntry(row), row);
    }
    EXPECT_EQ(layout.MoveToRowFromCol(FirstEntry(column), 0, &newEntry_, &newPoint_), 1);
    EXPECT_EQ(layout.MoveToRowFromCond(&detail_, CondEntry(layout, 0), 0, &newEntry_, &newPoint_), 1);
    EXPECT_EQ(layout.AddToRow(&detail_, 0, &outsider, tables_, routes_, routes2_, routes3_), 1);
    EXPECT_EQ(layout.GetColumnList()->GetCount(), 3);
}

// One layout serves all refusals, which works only because a refused move changes nothing. The
// final comparison of the row headings confirms that.
TEST_F(AxisMovesTest, MovesBetweenRowsAndColumnsRefuseWhatTheSourceAxisBinds) {
    CQDEPLayoutNew layout;
    // Columns: P shown twice (columns 1 and 2); rows: year > quarter, and month and week under P.
    auto* p = Put(layout, 2, {5, "P", 0, {}, {{1, 2}, {2, 1}}});
    auto* year = Put(layout, 1, {71, "Year"});
    auto* quarter = Put(layout, 1, {72, "Quarter"});
    auto* month = Put(layout, 1, {73, "Month"});
    Put(layout, 1, {75, "Week"})->SetParentViewPoint(p);
    // The spec gives the view point, name, point type, routes and then columns as pairs of id and
    // type. This is a type-3 point whose only column has id 1 and type 1.
    auto* other = Put(layout, 1, {74, "Other", 3, {}, {{1, 1}}});
    Chain({year, quarter});
    // Only the parent link is set, and P stands on the columns. Month is still bound to the rows,
    // because Week there has the same parent.
    month->SetParentViewPoint(p);

    EXPECT_EQ(layout.MoveToRowFromCol(ColumnsOf(p)[1], 0, &newEntry_, &newPoint_), 4);
    EXPECT_EQ(layout.MoveToColFromRow(FirstEntry(quarter), 0, &newEntry_, &newPoint_), 5) << "its year is there";
    EXPECT_EQ(layout.MoveToColFromRow(FirstEntry(year), 0, &newEntry_, &newPoint_), 5) << "its quarter is there";
    EXPECT_EQ(layout.MoveToColFromRow(FirstEntry(month), 0, &newEntry_, &newPoint_), 5) << "a shared ancestor";
    EXPECT_EQ(layout.MoveToColFromRow(FirstEntry(other), 0, &newEntry_, &newPoint_), 7) << "type 1 of a type-3 point";
    // An entry that no axis holds. The columns have room here, so the move gets as far as looking
    // for it and returns 2.
    CQDELDisprayColObjectNew stray;
    EXPECT_EQ(layout.MoveToColFromRow(&stray, 0, &newEntry_, &newPoint_), 2);
    // The same entry gave 5 a moment ago. With the exist flag cleared it gives 3, so the flag is
    // tested before the ties to the dimension.
    quarter->SetExistFlag(0);
    EXPECT_EQ(layout.MoveToColFromRow(FirstEntry(quarter), 0, &newEntry_, &newPoint_), 3);
    // A heading is the point's name followed by the column id, so "Year1" is column 1 of Year. A
    // spec without columns gets one with id 1.
    EXPECT_EQ(Heads(*layout.GetRowList()),
              (std::vector<std::string>{"Year1", "Quarter1", "Month1", "Week1", "Other1"}));
    EXPECT_EQ(newEntry_, nullptr);
}

TEST_F(AxisMovesTest, AMovePlacesTheEntryAndAFailedPasteGivesItBack) {
    CQDEPLayoutNew layout;
    auto* year = Put(layout, 2, {71, "Year"});
    auto* quarter = Put(layout, 2, {72, "Quarter"});
    auto* lone = Put(layout, 1, {9, "Lone"});
    Chain({year, quarter});
    // A position past the target's end: the paste fails behind the cut.
    EXPECT_EQ(layout.MoveToColFromRow(FirstEntry(lone), 9, &newEntry_, &newPoint_), 2);
    EXPECT_EQ(Heads(*layout.GetRowList()), (std::vector<std::string>{"Lone1"}));
    // The pointer comparison matters: the very same point must return to the rows, not a copy with
    // an equal heading.
    EXPECT_EQ(PointAt(*layout.GetRowList(), 0), lone);
    EXPECT_EQ(newEntry_, nullptr);

    // Repeats the move with a valid position, which also shows that the restored entry can still
    // be moved.
    EXPECT_EQ(layout.MoveToColFromRow(FirstEntry(lone), 0, &newEntry_, &newPoint_), 0);
    EXPECT_EQ(Heads(*layout.GetColumnList()), (std::vector<std::string>{"Lone1", "Year1", "Quarter1"}));
    EXPECT_EQ(newEntry_, EntryAt(*layout.GetColumnList(), 0));
    EXPECT_EQ(newPoint_, lone);
    EXPECT_EQ(layout.GetRowList()->GetCount(), 0);
}

// Quarter is the middle of Year, Quarter, Month, so cutting it touches links on both sides.
// Position 3 lies past the end of the empty condition list and makes the paste fail, after which
// both neighbours must point to Quarter again.
TEST_F(AxisMovesTest, AFailedPasteIntoTheConditionsKeepsTheEntryAndItsLinks) {
    CQDEPLayoutNew layout;
    auto* year = Put(layout, 1, {71, "Year"});
    auto* quarter = Put(layout, 1, {72, "Quarter"});
    auto* month = Put(layout, 1, {73, "Month"});
    Chain({year, quarter, month});
    EXPECT_EQ(layout.MoveToCondFromRow(FirstEntry(quarter), 3, &newEntry_, &newPoint_, false), 2);
    EXPECT_EQ(Heads(*layout.GetRowList()), (std::vector<std::string>{"Year1", "Quarter1", "Month1"}));
    EXPECT_EQ(month->GetParentViewPoint(), quarter) << "the cut's repair is undone";
    EXPECT_EQ(year->GetChildViewPoint(), quarter);
    EXPECT_EQ(layout.CopyToCondFromRow(FirstEntry(quarter), 3, &newEntry_, &newPoint_, false), 2);
    EXPECT_EQ(layout.GetCondList()->GetCount(), 0);
}

TEST_F(AxisMovesTest, ATimePointEnteringTheConditionsTakesItsAggregationPeriod) {
    CQDEPLayoutNew layout;
    auto* time = Make<TimePoint, TimeColumn>({71, "Month", 6}, &destroyed_);
    DICDateInfo from{};
    from.year = 2024;
    from.month = 4;
    from.day = 1;
    // Copies the start first so that the fields not set below stay equal in both dates.
    DICDateInfo to = from;
    to.year = 2025;
    to.month = 3;
    to.day = 31;
    // The aggregation period must be set before the move, since the move is what carries it into
    // the condition period read back below.
    time->SetDateAgg(from, to);
    time->SetAllFlagAgg(1);
    Place(*layout.GetColumnList(), time);

    ASSERT_EQ(layout.MoveToCondFromCol(FirstEntry(time), 0, &newEntry_, &newPoint_, false), 0);
    EXPECT_EQ(newPoint_, time);
    EXPECT_EQ(newEntry_, CondEntry(layout, 0));
    DICDateInfo condFrom{}, condTo{}, relativeFrom{}, relativeTo{};
    // Starts at -1, so the 1 expected below must come from the call.
    int kind = -1;
    time->GetDateCond(&condFrom, &condTo, &relativeFrom, &relativeTo, &kind, 0);
    EXPECT_EQ(condFrom.year, 2024);
    EXPECT_EQ(condTo.month, 3);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(layout.GetColumnList()->GetCount(), 0);
}

// The last argument of the move and copy calls decides whether an all-value item may enter.
// AddToCond has no such argument and refuses it with 8.
TEST_F(AxisMovesTest, AllValueItemsEnterTheConditionsOnlyWhenAllowedAndNeverByAddition) {
    CQDEPLayoutNew layout;
    auto* all = Put(layout, 2, {kAllValueViewPoint, "All"});
    EXPECT_EQ(layout.MoveToCondFromCol(FirstEntry(all), 0, &newEntry_, &newPoint_, false), 8);
    EXPECT_EQ(layout.CopyToCondFromCol(FirstEntry(all), 0, &newEntry_, &newPoint_, false), 8);
    ASSERT_EQ(layout.CopyToCondFromCol(FirstEntry(all), 0, &newEntry_, &newPoint_, true), 0);
    EXPECT_NE(newPoint_, all) << "a copy";
    // The new entry must belong to the copied point; an entry still tied to the original would
    // refer to the one on the columns.
    EXPECT_EQ(newEntry_->GetAdmitOb(), newPoint_);
    EXPECT_EQ(layout.GetColumnList()->GetCount(), 1);
    // The copy already holds position 0, so the original goes to position 1. The same view point
    // standing in the conditions twice is accepted.
    EXPECT_EQ(layout.MoveToCondFromCol(FirstEntry(all), 1, &newEntry_, &newPoint_, true), 0);
    EXPECT_EQ(layout.GetCondList()->GetCount(), 2);

    // The test keeps ownership of an offered point, because an addition places a copy of its own.
    std::unique_ptr<PlainPoint> offered(Make({kAllValueViewPoint, "All"}, &destroyed_));
    EXPECT_EQ(layout.AddToCond(0, offered.get(), tables_, routes_, routes2_, routes3_, 0), 8);
    EXPECT_EQ(layout.GetCondList()->GetCount(), 2);
}

TEST_F(AxisMovesTest, ATypeOneEntryFromTheConditionsTakesTheTypeTwoColumnWhereItStandsOnTheRows) {
    // Type-3 point P (view point 40) with columns 1 (type 1) and 2 (type 2); its grouping for the data
    // table S.P1 is "r". The rows show P's column 1; the conditions hold P's column 1.
    for (const bool typeTwoThere : {false, true}) {
        SCOPED_TRACE(typeTwoThere ? "the type-2 column stands there too" : "only the type-1 column stands there");
        CQDEPLayoutNew layout;
        AddData(layout, "D1", "S.P1");
        // Both points use this one spec, so they share the view point and the route "r" for S.P1.
        // That equal grouping is what lets the move find the point on the rows.
        const Spec spec{40, "P", 3, {{"S.P1", "r"}}, {{1, 1}, {2, 2}}};
        auto* onRows = Put(layout, 1, spec);
        if (!typeTwoThere) {
            // Put shows both columns on the rows, P1 at 0 and P2 at 1; removing index 1 leaves the
            // type-1 column alone.
            layout.GetRowList()->LayoutDeleteString(1);
        }
        auto* inConditions = Put(layout, 3, spec);
        const int rowsBefore = layout.GetRowList()->GetCount();
        const int result = layout.MoveToRowFromCond(&detail_, CondEntry(layout, 0), 0, &newEntry_, &newPoint_);
        if (typeTwoThere) {
            // The move would bring in column P2, which the grouping already shows on the rows, so
            // it is refused with 12 and the condition stays.
            EXPECT_EQ(result, 12);
            EXPECT_EQ(layout.GetRowList()->GetCount(), rowsBefore);
            EXPECT_EQ(layout.GetCondList()->GetCount(), 1);
            continue;
        }
        ASSERT_EQ(result, 0);
        EXPECT_EQ(detail_, 1);
        // The entry that was moved has type 1; the one that arrives has type 2. A caller must go
        // on with newEntry_, not with the entry it passed in.
        EXPECT_EQ(newEntry_->GetType(), 2);
        EXPECT_EQ(newEntry_->GetIsDispTotalLabel(), 0);
        EXPECT_EQ(newPoint_, onRows) << "joins the row point of the same grouping";
        EXPECT_EQ(Heads(*layout.GetRowList()), (std::vector<std::string>{"P2", "P1"}));
        EXPECT_EQ(layout.GetCondList()->GetCount(), 0) << "the moved entry leaves the conditions";
        (void)inConditions;
    }
}

TEST_F(AxisMovesTest, TheColumnsShowATypeThreePointByItsTypeTwoColumn) {
    CQDEPLayoutNew layout; // no data item: the check asks nothing
    Put(layout, 3, {40, "P", 3, {}, {{1, 1}, {2, 2}}});
    ASSERT_EQ(layout.MoveToColFromCond(&detail_, CondEntry(layout, 0), 0, &newEntry_, &newPoint_), 0);
    // The condition entry was column 1, of type 1. The columns take column 2 of the same point in
    // its place.
    EXPECT_EQ(newEntry_->GetId(), 2u);
    EXPECT_EQ(Heads(*layout.GetColumnList()), std::vector<std::string>{"P2"});
    EXPECT_EQ(layout.GetCondList()->GetCount(), 0);

    std::unique_ptr<PlainPoint> typeOneOnly(Make({41, "Q", 3, {}, {{1, 1}}}, &destroyed_));
    // A type-3 point whose single column has type 1 gets 7 here, while one with two type-1 columns
    // gets 13 in the next test.
    EXPECT_EQ(layout.AddToCol(&detail_, 1, typeOneOnly.get(), tables_, routes_, routes2_, routes3_), 7);
    EXPECT_EQ(layout.GetColumnList()->GetCount(), 1);
}

TEST_F(AxisMovesTest, AnAdditionWithoutAColumnOfTheNeededTypeChangesNothing) {
    CQDEPLayoutNew layout;
    // Columns 1 and 3 both have type 1, so a call that needs a type-2 column finds none.
    std::unique_ptr<PlainPoint> offered(Make({40, "P", 3, {}, {{1, 1}, {3, 1}}}, &destroyed_));
    EXPECT_EQ(layout.AddToRow(&detail_, 0, offered.get(), tables_, routes_, routes2_, routes3_), 13);
    EXPECT_EQ(detail_, 2);
    // Reset so that the 2 checked next must come from the column addition and not from the row
    // addition before it.
    detail_ = -1;
    EXPECT_EQ(layout.AddToCol(&detail_, 0, offered.get(), tables_, routes_, routes2_, routes3_), 13);
    EXPECT_EQ(detail_, 2);
    // The last argument is the display kind: 0 needs a type-2 column, 1 a type-1 column, and 4 is
    // not accepted. A null point gives 13 too, even with kind 1.
    EXPECT_EQ(layout.AddToCond(0, offered.get(), tables_, routes_, routes2_, routes3_, 0), 13) << "no type 2";
    EXPECT_EQ(layout.AddToCond(0, offered.get(), tables_, routes_, routes2_, routes3_, 4), 13) << "no such kind";
    EXPECT_EQ(layout.AddToCond(0, nullptr, tables_, routes_, routes2_, routes3_, 1), 13);
    EXPECT_EQ(layout.GetRowList()->GetCount() + layout.GetColumnList()->GetCount() + layout.GetCondList()->GetCount(),
              0);
    // The same point succeeds with kind 1, so the refusals above came from the arguments and not
    // from the point itself.
    ASSERT_EQ(layout.AddToCond(0, offered.get(), tables_, routes_, routes2_, routes3_, 1), 0);
    EXPECT_EQ(layout.GetCondList()->GetCount(), 1);
}

TEST_F(AxisMovesTest, AnAdditionGoesThroughTheCheckAndTakesTheCallersRoutes) {
    CZovEdizSession* session = Session(EvaluationRule("P1", {{{40}}}));
    ASSERT_NE(session, nullptr);
    CQDEPLayoutNew layout;
    layout.SetSession(session);
    AddData(layout, "D1", "S.P1");
    std::unique_ptr<PlainPoint> offered(Make({40, "P", 0}, &destroyed_));
    // One text in each array: table S.P1 gets route "r", heading "heading" and comment "comment".
    tables_ = MakeTexts({"S.P1"});
    routes_ = MakeTexts({"r"});
    routes2_ = MakeTexts({"heading"});
    routes3_ = MakeTexts({"comment"});
    ASSERT_EQ(layout.AddToRow(&detail_, 0, offered.get(), tables_, routes_, routes2_, routes3_), 0);
    EXPECT_EQ(detail_, 1);
    // The offered point has no route of its own, so the "r" in the request can only come from
    // routes_. The request names the table as "P1", without the "S." of the data item.
    EXPECT_EQ(Requests(), (std::vector<Request>{{"P1", {{40, "r"}}}}));
    CQDELAdminPointObjectNew* placed = PointAt(*layout.GetRowList(), 0);
    EXPECT_NE(placed, offered.get()) << "the list's own copy";
    LUMCString table("S.P1"), route, heading, comment;
    EXPECT_EQ(placed->GetRoute(table, &route, &heading, &comment), 1);
    EXPECT_EQ(route.bytes() + heading.bytes() + comment.bytes(), "rheadingcomment");

    // The same control point once more, now as a column: its grouping stands on the rows.
    EXPECT_EQ(layout.AddToCol(&detail_, 0, offered.get(), tables_, routes_, routes2_, routes3_), 12);
    EXPECT_EQ(layout.GetColumnList()->GetCount(), 0);
}

// Quarter (72) in the conditions, its parent Year (71) on the rows: the columns refuse it (5), the
// rows take it under Year with the paths of the answer.
TEST_F(AxisMovesTest, AMoveFromTheConditionsTakesItsPlaceInTheDimension) {
    // In the answer Quarter names 71 as its parent and "y" as the parent's route, matching the
    // Year placed below. The last text of each entry is its path.
    CZovEdizSession* session = Session(EvaluationRule("P1", {{{71, 1, 0, "", "/Y"}, {72, 1, 71, "y", "/Y/Q"}}}));
    ASSERT_NE(session, nullptr);
    CQDEPLayoutNew layout;
    layout.SetSession(session);
    AddData(layout, "D1", "S.P1");
    auto* year = Put(layout, 1, {71, "Year", 0, {{"S.P1", "y"}}});
    Put(layout, 3, {72, "Quarter", 0, {{"S.P1", "q"}}});
    // Year is on the rows, so Quarter may not go to the columns. The condition must survive this
    // refusal, because the next move uses it.
    EXPECT_EQ(layout.MoveToColFromCond(&detail_, CondEntry(layout, 0), 0, &newEntry_, &newPoint_), 5);
    EXPECT_EQ(layout.GetCondList()->GetCount(), 1);

    ASSERT_EQ(layout.MoveToRowFromCond(&detail_, CondEntry(layout, 0), 1, &newEntry_, &newPoint_), 0);
    EXPECT_EQ(detail_, 1);
    auto* quarter = static_cast<CQDELAdminPointObjectNew*>(newPoint_);
    EXPECT_EQ(quarter, PointAt(*layout.GetRowList(), 1));
    EXPECT_EQ(quarter->GetParentViewPoint(), year);
    EXPECT_EQ(year->GetChildViewPoint(), quarter);
    LUMCString path;
    quarter->GetPathInDimension(&path);
    EXPECT_EQ(path.bytes(), "/Y/Q");
    // The same variable still holds "/Y/Q", so "/Y" proves that the answer also set the path of
    // Year, which was on the rows before the move.
    year->GetPathInDimension(&path);
    EXPECT_EQ(path.bytes(), "/Y");
    LUMCString table("S.P1"), route;
    quarter->GetRoute(table, &route, nullptr, nullptr);
    EXPECT_EQ(route.bytes(), "q");
    EXPECT_EQ(layout.GetCondList()->GetCount(), 0);
    // Two equal requests, one for each move: the refusal with 5 comes only after the server was
    // asked. Each request lists the row point and the moved one.
    EXPECT_EQ(Requests(), (std::vector<Request>(2, Request{"P1", {{71, "y"}, {72, "q"}}})));
}

// The row list joins the addition to a point of the same grouping that has no column of the id:
// nothing stands at the position afterwards.
TEST_F(AxisMovesTest, AnInsertionThatLeavesNoEntryAtThePositionIsAnInternalError) {
    CZovEdizSession* session = Session();
    ASSERT_NE(session, nullptr);
    CQDEPLayoutNew layout;
    layout.SetSession(session);
    AddData(layout, "D1", "S.P1");
    // Shares view point 40 and route "r" with the offered point but has only column 1, while the
    // offered point has only column 2.
    Put(layout, 1, {40, "Q", 0, {{"S.P1", "r"}}, {{1, 2}}});
    std::unique_ptr<PlainPoint> offered(Make({40, "P", 0, {}, {{2, 2}}}, &destroyed_));
    tables_ = MakeTexts({"S.P1"});
    routes_ = MakeTexts({"r"});
    // The rows hold one entry, so position 1 is the end. Joining Q adds no entry there, and the
    // lookup after the insertion fails with 13.
    EXPECT_EQ(layout.AddToRow(&detail_, 1, offered.get(), tables_, routes_, routes2_, routes3_), 13);
    EXPECT_EQ(detail_, 2);
    EXPECT_EQ(InternalError(session), 0x0A004000);
    EXPECT_EQ(RequestCount(), 0u) << "another entry of the grouping on the rows goes on without asking";
}

// LayoutDelete returns 1 when it removed the object and 0 when it did not. Entries of the columns,
// the conditions and the data list are removed; an OR condition and null give 0.
TEST_F(AxisMovesTest, LayoutDeleteRemovesFromTheListThatHoldsItAndLeavesTheOrConditions) {
    CQDEPLayoutNew layout;
    auto* column = Put(layout, 2, {1, "A"});
    Put(layout, 3, {2, "B"});
    auto* orPoint = Make({3, "O"}, &destroyed_);
    LUMCArray<void*, void*> group;
    group.Add(FirstEntry(orPoint));
    layout.GetOrCondList()->ORAddCond(group);
    EXPECT_EQ(layout.LayoutDelete(FirstEntry(orPoint)), 0);
    EXPECT_EQ(layout.GetOrCondList()->GetCount(), 1);
    EXPECT_EQ(layout.LayoutDelete(CondEntry(layout, 0)), 1);
    EXPECT_EQ(layout.GetCondList()->GetCount(), 0);
    EXPECT_EQ(layout.LayoutDelete(FirstEntry(column)), 1);
    EXPECT_EQ(layout.GetColumnList()->GetCount(), 0);
    AddData(layout, "D1", "S.P1");
    CQDELDataDetailObjectNew* item = nullptr;
    layout.GetDataList()->GetObjectA(0, &item);
    EXPECT_EQ(layout.LayoutDelete(item), 1);
    EXPECT_EQ(layout.GetDataList()->GetCount(), 0);
    EXPECT_EQ(layout.LayoutDelete(nullptr), 0);
}

// Kind 0 stands for type 2, 1 for type 1 and 2 for both. Only the rows give 2: the same two
// columns on the columns axis give 0, since that axis shows the type-2 column.
TEST_F(AxisMovesTest, DisplayKindsOfATypeThreeControlPoint) {
    struct Case {
        const char* name;
        // The other values are those Put takes: 1 rows, 2 columns, 3 conditions.
        int axis; // 0 none
        std::vector<std::pair<std::uint32_t, unsigned short>> shown;
        int expected;
    };
    const Case cases[] = {
        {"columns, both types", 2, {{1, 1}, {2, 2}}, 0},
        {"rows, both types", 1, {{1, 1}, {2, 2}}, 2},
        {"rows, type 1", 1, {{1, 1}}, 1},
        {"rows, type 2", 1, {{2, 2}}, 0},
        {"conditions, type 2", 3, {{2, 2}}, 0},
        {"conditions, type 1", 3, {{1, 1}}, 1},
        {"no axis", 0, {{1, 1}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new layout for each case, so no earlier point with view point 40 can affect the
        // result.
        CQDEPLayoutNew layout;
        const Spec spec{40, "P", 3, {}, c.shown};
        if (c.axis == 0) {
            std::unique_ptr<PlainPoint> alone(Make(spec, &destroyed_));
            EXPECT_EQ(layout.GetDisplayKindAPO(alone.get()), c.expected);
            continue;
        }
        EXPECT_EQ(layout.GetDisplayKindAPO(Put(layout, c.axis, spec)), c.expected);
    }
    CQDEPLayoutNew layout;
    // On the rows a type-3 point with this one type-1 column gives 1; a point of type 0 gives 0
    // whatever the type of its column here.
    EXPECT_EQ(layout.GetDisplayKindAPO(Put(layout, 1, {41, "Plain", 0, {}, {{1, 1}}})), 0) << "not type 3";
}

} // namespace
