// The route information of a layout built in the test: which routes go when a table's last data
// item leaves, whether a new data item's table fits the laid-out control points (with the hierarchy
// recorded or verified against the analysis-server peer), and the merging of equal row points.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/layout.h"
#include "document/orcondlist.h"
#include "mfc_string.h"
#include "placement_test_support.h"

namespace {

using namespace lum_document::testing;

// DeleteRouteInfo asks IsDataAllValue about this id. Points with it are expected to keep their
// routes on the rows and columns, but not in the conditions.
constexpr std::uint32_t kAllValueViewPoint = 30;

class RouteInfoTest : public PlacementTest {
protected:
    // A failed lookup gives "(none)", so a missing route cannot be mistaken for one with an empty
    // text.
    static std::string RouteOf(CQDELAdminPointObjectNew* point, const char* table) {
        LUMCString key(table), route;
        return point->GetRoute(key, &route, nullptr, nullptr) != 0 ? route.bytes() : "(none)";
    }
    // The list's own copy of the point at the end of the row list, bypassing the merge of Paste.
    CQDELAdminPointObjectNew* Insert(CQDEPLayoutNew& layout, const Spec& spec) {
        // The model dies when this method returns, so callers get the list's copy, read back from
        // the end of its point array.
        std::unique_ptr<PlainPoint> model(Make(spec, &destroyed_));
        CQDEPRowListNew& rows = *layout.GetRowList();
        CQDEPLayoutNew::StringArray none;
        EXPECT_EQ(
            rows.InsertString(rows.GetCount(), model.get(), none, none, nullptr, nullptr, ColumnsOf(model.get())[0]),
            1);
        return PointAt(rows, rows.GetAdminPointArray()->GetSize() - 1);
    }
    // Fills the four parallel lists with `count` entries each, since MakeUnique picks the survivor
    // by GetCateIDNum. A count of 3 gives the ids 100, 101, 102 in the order 0, 1, 2.
    static void SetCategoryCount(CQDELAdminPointObjectNew* point, int count) {
        CControlPoint::WordList flags, kinds;
        CControlPoint::IdList order, ids;
        for (int i = 0; i < count; ++i) {
            flags.Add(1);
            kinds.Add(0);
            order.Add(static_cast<unsigned long>(i));
            ids.Add(static_cast<unsigned long>(100 + i));
        }
        unsigned short master = 0;
        point->SetCategory(flags, order, ids, kinds, master);
    }
};

// S.P1 is held by a data item and S.P3 only by a data-item condition, while nothing needs S.P2.
// Points in each of the five places that the route methods walk carry all three routes.
TEST_F(RouteInfoTest, RoutesOfATableGoOnlyWhenNoDataItemNeedsItAndAllValueHeadsKeepThem) {
    CQDEPLayoutNew layout;
    AddData(layout, "D1", "S.P1");
    AddItemCondition(layout, MakeItem("D2", "S.T2", "S.P3"));
    const std::vector<std::pair<std::string, std::string>> routes = {{"S.P1", "a"}, {"S.P2", "b"}, {"S.P3", "c"}};
    auto* allOnColumns = Put(layout, 2, {kAllValueViewPoint, "AC", 0, routes});
    auto* allOnRows = Put(layout, 1, {kAllValueViewPoint, "AR", 0, routes, {{2, 2}}});
    auto* plainOnRows = Put(layout, 1, {10, "R", 0, routes});
    auto* allInConditions = Put(layout, 3, {kAllValueViewPoint, "AQ", 0, routes, {{3, 2}}});
    auto* orPoint = Make({11, "O", 0, routes}, &destroyed_);
    LUMCArray<void*, void*> group;
    group.Add(ColumnsOf(orPoint)[0]);
    layout.GetOrCondList()->ORAddCond(group);
    auto* span = Make({12, "T", 0, routes}, &destroyed_);
    Place(*layout.GetTimeSpanList(), span);
    // The order matters: the expected vectors below list the results as columns, all-value row,
    // plain row, conditions, OR conditions, time span.
    const std::vector<CQDELAdminPointObjectNew*> points = {allOnColumns,    allOnRows, plainOnRows,
                                                           allInConditions, orPoint,   span};
    const auto routesTo = [&points](const char* table) {
        std::vector<std::string> out;
        for (CQDELAdminPointObjectNew* point : points) {
            out.push_back(RouteOf(point, table));
        }
        return out;
    };

    LUMCString data("S.P1"), condition("S.P3"), unused("S.P2");
    // Both calls stop at the table-in-use check. The result is 1 whether or not routes were
    // dropped, so only the routes themselves show the effect.
    EXPECT_EQ(layout.DeleteRouteInfo(data), 1);
    EXPECT_EQ(layout.DeleteRouteInfo(condition), 1);
    EXPECT_EQ(layout.RemoveRouteInfo(unused), 1);
    EXPECT_EQ(routesTo("S.P1"), std::vector<std::string>(6, "a"));
    EXPECT_EQ(routesTo("S.P3"), std::vector<std::string>(6, "c"));
    EXPECT_EQ(routesTo("S.P2"), std::vector<std::string>(6, "b")) << "a plain point keeps its route on removal";

    CString mfcUnused("S.P2");
    EXPECT_EQ(layout.DeleteRouteInfo(mfcUnused), 1);
    // The fourth point has the same view point as the first two but loses its route, because the
    // exemption covers the rows and columns only.
    EXPECT_EQ(routesTo("S.P2"), (std::vector<std::string>{"b", "b", "(none)", "(none)", "(none)", "(none)"}));
    EXPECT_EQ(routesTo("S.P1"), std::vector<std::string>(6, "a"));
}

TEST_F(RouteInfoTest, ADataItemOfAKnownTableFitsWithoutALookAtTheAxes) {
    CQDEPLayoutNew layout;
    AddData(layout, "D1", "S.P1");
    auto* a = Put(layout, 1, {10, "A", 0, {{"S.P1", "r"}}});
    // With an unknown table this pair would give code 93. The known parent table makes CheckData
    // return before it compares entries, having reset the axis to 0 and left the index at 7.
    layout.GetRowList()->Paste(1, ColumnsOf(a)[0], a); // the same entry twice
    LUMCString id("D9"), table("S.T9"), parent("S.P1");
    COLTYPE axis = COLTYPE_ROW;
    int index = 7;
    EXPECT_EQ(layout.CheckData(id, table, parent, axis, index), 0);
    EXPECT_EQ(static_cast<int>(axis), 0);
    EXPECT_EQ(index, 7);
    EXPECT_EQ(RequestCount(), 0u);
}

// Each case sets up one kind of pair that shares a grouping and checks the code, the axis and the
// index within that axis.
TEST_F(RouteInfoTest, EqualGroupingsOnTheAxesGiveTheirCodes) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::uint32_t>> entries; // axis and display id of a point of grouping G
        int expected;
        int axis;
        int index;
    };
    // The two axis numberings differ: in `entries` 1 is the rows and 2 the columns, as Put takes
    // them, while the expected axis is a COLTYPE, where 1 is the column and 2 the row.
    const Case cases[] = {
        {"the same entry twice on the columns", {{2, 1}, {2, 1}}, 91, 1, 0},
        {"the same entry on the columns and the rows", {{2, 1}, {1, 1}}, 92, 1, 0},
        {"the same entry twice on the rows", {{1, 1}, {1, 1}}, 93, 2, 1},
        {"other entries on the columns and the rows", {{2, 1}, {1, 2}}, 95, 1, 0},
        {"other entries on the rows and in the conditions", {{1, 1}, {3, 2}}, 100, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the last case gets as far as this answer, which has one verdict for view point 10
        // and one for 40.
        CZovEdizSession* session = Session(EvaluationRule("P9", {{{10}, {40}}}));
        ASSERT_NE(session, nullptr);
        CQDEPLayoutNew layout;
        layout.SetSession(session);
        // X puts G at row position 1, hence the index 1 in the third case. It also has display id
        // 1 like G on the columns, but forms no pair because the groupings differ; otherwise the
        // fourth case would give 92 instead of 95.
        Put(layout, 1, {10, "X", 0, {{"S.P1", "x"}}}); // another grouping first on the rows
        CQDELAdminPointObjectNew* shown[4] = {};
        for (const auto& [axis, columnId] : c.entries) {
            // A repeated axis pastes the column already placed, so two entries lead to one point
            // and have equal ids.
            if (shown[axis] != nullptr) {
                CQDELDisprayColObjectNew* column = ColumnsOf(shown[axis])[0];
                if (axis == 1) {
                    layout.GetRowList()->Paste(layout.GetRowList()->GetCount(), column, shown[axis]);
                } else {
                    layout.GetColumnList()->Paste(layout.GetColumnList()->GetCount(), column, shown[axis]);
                }
                continue;
            }
            shown[axis] = Put(layout, axis, {40, "G", 0, {{"S.P1", "g"}}, {{columnId, 2}}});
        }
        LUMCString id("D9"), table("S.T9"), parent("S.P9");
        COLTYPE axis = COLTYPE_DATA;
        // The last case expects this -1 back: a pair with different ids on the rows and in the
        // conditions only sets the flag for 100 and writes neither axis nor index.
        int index = -1;
        EXPECT_EQ(layout.CheckData(id, table, parent, axis, index), c.expected);
        EXPECT_EQ(static_cast<int>(axis), c.axis);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(RequestCount(), c.expected == 100 ? 1u : 0u) << "the codes 91 to 95 come before the hierarchy";
    }
}

TEST_F(RouteInfoTest, TheFirstDataItemRecordsTheHierarchyAndALaterOneVerifiesIt) {
    // S.P1 makes 11 a child of 10. S.P2 first reports 11 without a parent and from its second
    // request on agrees with S.P1, which lets the repeated verification succeed.
    CZovEdizSession* session = Session(EvaluationRule("P1", {{{10, 1, 0, "", "/Y"}, {11, 1, 10, "y", "/Y/M"}}}) +
                                       EvaluationRule("P2", {{{10, 1, 0, "", "/Y"}, {11, 1, 0, "", "/M"}},
                                                             {{10, 1, 0, "", "/Y"}, {11, 1, 10, "y", "/Y/M"}}}));
    ASSERT_NE(session, nullptr);
    CQDEPLayoutNew layout;
    layout.SetSession(session);
    auto* year = Put(layout, 1, {10, "Y", 0, {{"S.P1", "y"}, {"S.P2", "y"}}});
    auto* month = Put(layout, 1, {11, "M", 0, {{"S.P1", "m"}, {"S.P2", "m"}}});
    LUMCString id("D1"), table("S.T1"), first("S.P1"), second("S.P2");
    COLTYPE axis = COLTYPE_DATA;
    int index = 0;
    // The layout has no data items yet, so CheckDimension records the hierarchy, and the links
    // between the two points come from the answer.
    EXPECT_EQ(layout.CheckData(id, table, first, axis, index), 0);
    EXPECT_EQ(month->GetParentViewPoint(), year);
    EXPECT_EQ(year->GetChildViewPoint(), month);
    EXPECT_EQ(RequestCount(), 1u);

    // S.P2 first answers another hierarchy (97): the hierarchy is recorded again from S.P1 and S.P2
    // verified once more.
    AddData(layout, "D1", "S.P1");
    // With the link cleared, the check below can pass only if the hierarchy was really recorded
    // again.
    month->SetParentViewPoint(nullptr);
    EXPECT_EQ(layout.CheckData(id, table, second, axis, index), 0);
    EXPECT_EQ(month->GetParentViewPoint(), year);
    EXPECT_EQ(Requests(), (std::vector<Request>{{"P1", {{10, "y"}, {11, "m"}}},
                                                {"P2", {{10, "y"}, {11, "m"}}},
                                                {"P1", {{10, "y"}, {11, "m"}}},
                                                {"P2", {{10, "y"}, {11, "m"}}}}));
}

TEST_F(RouteInfoTest, MakeUniqueKeepsThePointWithMoreCategoriesAndReportsThePair) {
    struct Case {
        const char* name;
        int earlierCategories, laterCategories;
        bool keepsLater;
    };
    // The earlier point survives only with strictly more categories: 3 > 1 keeps it, while 2 > 2
    // is false and keeps the later.
    const Case cases[] = {
        {"the later has more", 1, 3, true},
        {"a tie keeps the later", 2, 2, true},
        {"the earlier has more", 3, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQDEPLayoutNew layout;
        // Only type 3 points are merged. The type 0 child between them is passed over, so the
        // reported positions are 0 and 2.
        auto* earlier = Insert(layout, {40, "A", 3, {{"S.P1", "r"}}, {{1, 2}}});
        auto* child = Insert(layout, {41, "C", 0, {{"S.P1", "c"}}, {{1, 2}}});
        auto* later = Insert(layout, {40, "B", 3, {{"S.P1", "r"}}, {{1, 2}}});
        // When the earlier point is dropped, the child's parent link must move to the later one,
        // which has no child of its own and takes over that link too.
        Chain({earlier, child});
        SetCategoryCount(earlier, c.earlierCategories);
        SetCategoryCount(later, c.laterCategories);
        CQDELAdminPointObjectNew* kept = c.keepsLater ? later : earlier;
        // Both columns are fetched before the merge, as the dropped point is gone afterwards;
        // `dropped` must not be used after MakeUnique.
        CQDELDisprayColObjectNew* keptColumn = ColumnsOf(kept)[0];
        CQDELDisprayColObjectNew* dropped = ColumnsOf(c.keepsLater ? earlier : later)[0];
        CQDELDisprayColObjectNew::TextList labels = MakeTexts({"kept label"});
        keptColumn->SetLabel(labels);
        dropped->SetWidth(33);

        // The stale 9 shows that MakeUnique clears the list before it reports.
        std::vector<unsigned int> merged = {9};
        EXPECT_EQ(layout.MakeUnique(&merged), 1);
        EXPECT_EQ(merged, (std::vector<unsigned int>{0, 2}));
        CQDEPRowListNew& rows = *layout.GetRowList();
        // The count stays at 3 because the dropped entry is replaced in place by the kept column,
        // which then stands at positions 0 and 2.
        ASSERT_EQ(rows.GetCount(), 3);
        EXPECT_EQ(EntryAt(rows, 0), keptColumn);
        EXPECT_EQ(EntryAt(rows, 2), keptColumn);
        EXPECT_EQ(rows.GetAdminPointArray()->GetSize(), 2) << "the dropped point is gone";
        EXPECT_EQ(child->GetParentViewPoint(), kept);
        EXPECT_EQ(kept->GetChildViewPoint(), child);
        EXPECT_EQ(keptColumn->GetWidth(), 33u) << "takes the dropped entry's settings";
        EXPECT_EQ(Bytes(keptColumn->GetLabel()), std::vector<std::string>{"kept label"}) << "keeps its labels";
        // Positions 0 and 2 now lead to the same point, which the pair loop skips. Null is
        // accepted when the caller does not want the positions.
        EXPECT_EQ(layout.MakeUnique(nullptr), 1);
        EXPECT_EQ(rows.GetCount(), 3) << "nothing left to merge";
    }
}

} // namespace
