// The page's lookups over a layout built in the test: counts, headings with occurrences and
// positions across rows, columns and conditions, the master kind, the default fixed control point,
// the sort-setting item, the ABC border order and the time spreading of an empty page.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "docpage_test_support.h"
#include "objects/docpage.h"
#include "session/session.h"

namespace lumo::testing {
namespace {

using Lines = std::vector<std::string>;

// Rows: Region (type 1), Shop with both masters (type 3: display types 2 and 1); columns: Region;
// conditions: Region, the data item Amount; data list: Sales, Amount.
class DocPageLookupTest : public TracedTest {
protected:
    // The position lookups count headings, not points: Shop carries two headings, so the rows hold
    // three entries, Region, Shop and Shop name, from two points.
    DocPageLookupTest() {
        page_.SetSession(&session_, nullptr);
        PageLayout layout(page_);
        rowRegion_ = layout.Row(Point(1, {{"Region", 2}}));
        shop_ = layout.Row(Point(3, {{"Shop", 2}, {"Shop name", 1}}));
        columnRegion_ = layout.Column(Point(1, {{"Region", 2}}));
        conditionRegion_ = layout.ConditionPoint(Point(1, {{"Region", 2}}));
        sales_ = layout.Data(Item("Sales"));
        amount_ = layout.Data(Item("Amount"));
        conditionAmount_ = layout.ConditionItem(Item("Amount"));
    }

    // Runs the call and turns the page's exception into its return code, so that a refusal can
    // stand in a table as a number; 0 means that nothing was thrown. An exception of another type
    // passes through and fails the test.
    static int CodeOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const CZovEdizException& e) {
            return e.GetReturnCode();
        }
        return 0;
    }

    // Declared before page_, so it is destroyed after the page that was given its address.
    CZovEdizSession session_;
    CZovEdizDocPageNew page_;
    // The lookups are checked by identity against these pointers, since the same heading occurs in
    // several areas. The fixture never deletes them.
    CControlPoint* rowRegion_;
    CControlPoint* shop_;
    CControlPoint* columnRegion_;
    CControlPoint* conditionRegion_;
    CDataItem* sales_;
    CDataItem* amount_;
    CDataItem* conditionAmount_;
};

// Area 28 spans the lists: its 5 control points are 3 row entries, 1 column and 1 condition, and
// its 3 data items are 2 of the data list and 1 condition. An area such as 0 or 5 counts 0 and
// does not throw.
TEST_F(DocPageLookupTest, CountsByArea) {
    struct Case {
        int area;
        int controlPoints;
        int dataItems;
    } const cases[] = {
        {1, 3, 0}, {2, 1, 0}, {3, 1, 1}, {4, 0, 2}, {28, 5, 3}, {0, 0, 0}, {5, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(page_.GetControlPointNumber(c.area), c.controlPoints) << c.area;
        EXPECT_EQ(page_.GetDataItemNumber(c.area), c.dataItems) << c.area;
    }
}

// The occurrence counts from 0 and runs on across the lists in area 28, so occurrence 2 of Region
// is the condition and 3 is refused, while in area 3 the same condition is occurrence 0. The match
// is case-sensitive, and a point answers to either of its headings: Shop name leads to the Shop
// point.
TEST_F(DocPageLookupTest, HeadingsCountRowsThenColumnsThenConditions) {
    struct Case {
        const char* head;
        int area;
        int occurrence;
        CControlPoint* found; // null: code 17
    } const cases[] = {
        {"Region", 28, 0, rowRegion_}, {"Region", 28, 1, columnRegion_}, {"Region", 28, 2, conditionRegion_},
        {"Region", 28, 3, nullptr},    {"Region", 2, 0, columnRegion_},  {"Region", 3, 0, conditionRegion_},
        {"Shop name", 1, 0, shop_},    {"Shop", 1, 1, nullptr},          {"region", 28, 0, nullptr},
        {"Region", 4, 0, nullptr},
    };
    for (const Case& c : cases) {
        if (c.found != nullptr)
            EXPECT_EQ(page_.GetControlPoint(LUMCString(c.head), c.area, c.occurrence), c.found)
                << c.head << " " << c.area << " " << c.occurrence;
        else
            EXPECT_EQ(CodeOf([&] { page_.GetControlPoint(LUMCString(c.head), c.area, c.occurrence); }), 17)
                << c.head << " " << c.area << " " << c.occurrence;
    }
}

// Area 28 continues after the 3 row entries, so position 3 is the column and 4 the condition. Row
// positions 1 and 2 give the same Shop pointer, and the master kind tells them apart: 0 for the
// heading with display type 2, 1 for the one with display type 1.
TEST_F(DocPageLookupTest, PositionsAndTheMasterKindOfAPointWithBothMasters) {
    struct Case {
        int area;
        int position;
        CControlPoint* found; // null: code 17
        int masterKind;
    } const cases[] = {
        {1, 0, rowRegion_, 0},        {1, 1, shop_, 0},    {1, 2, shop_, 1},
        {1, 3, nullptr, 0},           {1, -1, nullptr, 0}, {28, 3, columnRegion_, 0},
        {28, 4, conditionRegion_, 0}, {28, 5, nullptr, 0}, {2, 1, nullptr, 0},
        {4, 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        if (c.found != nullptr) {
            EXPECT_EQ(page_.GetControlPoint2(c.area, c.position), c.found) << c.area << " " << c.position;
            EXPECT_EQ(page_.GetMasterKind(c.area, c.position), c.masterKind) << c.area << " " << c.position;
        } else {
            EXPECT_EQ(CodeOf([&] { page_.GetControlPoint2(c.area, c.position); }), 17) << c.area << " " << c.position;
            EXPECT_EQ(CodeOf([&] { page_.GetMasterKind(c.area, c.position); }), 17) << c.area << " " << c.position;
        }
    }
}

// In area 28 the condition's item comes last: indexes 0 and 1 are Sales and Amount of the data
// list, and 2 is the condition's Amount. The two Amount items are distinct objects, so the pointer
// shows which list was searched.
TEST_F(DocPageLookupTest, DataItemsRunThroughTheDataListFirst) {
    struct Case {
        int area;
        int index;
        CDataItem* found; // null: code 18
    } const cases[] = {
        {28, 0, sales_}, {28, 1, amount_}, {28, 2, conditionAmount_}, {28, 3, nullptr}, {28, -1, nullptr},
        {4, 1, amount_}, {4, 2, nullptr},  {3, 0, conditionAmount_},  {1, 0, nullptr},
    };
    for (const Case& c : cases) {
        if (c.found != nullptr)
            EXPECT_EQ(page_.GetDataItem2(c.area, c.index), c.found) << c.area << " " << c.index;
        else
            EXPECT_EQ(CodeOf([&] { page_.GetDataItem2(c.area, c.index); }), 18) << c.area << " " << c.index;
    }
    EXPECT_EQ(page_.GetDataItem(LUMCString("Amount"), 4, 0), amount_);
    EXPECT_EQ(page_.GetDataItem(LUMCString("Amount"), 3, 0), conditionAmount_);
    EXPECT_EQ(CodeOf([&] { page_.GetDataItem(LUMCString("Amount"), 28, 0); }), 18) << "one area at a time";
    EXPECT_EQ(CodeOf([&] { page_.GetDataItem(LUMCString("Amount"), 4, 1); }), 18);
}

// The arguments are ones that succeed on the bound fixture page, so code 1 can come only from the
// missing session.
TEST_F(DocPageLookupTest, LookupsOnAnUnboundPageGiveCodeOne) {
    page_.SetSession(nullptr, nullptr);
    const LUMCString region("Region");
    const std::function<void()> lookups[] = {
        [&] { page_.GetControlPointNumber(28); }, [&] { page_.GetControlPoint(region, 28, 0); },
        [&] { page_.GetControlPoint2(1, 0); },    [&] { page_.GetDataItem(LUMCString("Sales"), 4, 0); },
        [&] { page_.GetDataItemNumber(28); },     [&] { page_.GetDataItem2(4, 0); },
        [&] { page_.GetMasterKind(1, 0); },
    };
    for (const auto& lookup : lookups)
        EXPECT_EQ(CodeOf(lookup), 1);
}

// Three entries make Shop, at position 1, the next to last. With one entry or none the result is
// null, not an exception. SetSession is not called for the two extra pages, so this lookup has to
// work without it.
TEST_F(DocPageLookupTest, TheDefaultFixedControlPointIsTheNextToLastRowEntry) {
    EXPECT_EQ(page_.GetDefaultFixedControlPoint(), shop_) << "entries Region, Shop, Shop name";
    CZovEdizDocPageNew single;
    PageLayout(single).Row(Point(1, {{"Region", 2}}));
    EXPECT_EQ(single.GetDefaultFixedControlPoint(), nullptr);
    CZovEdizDocPageNew empty;
    EXPECT_EQ(empty.GetDefaultFixedControlPoint(), nullptr);
}

// Each case sits between Plain, which must be passed over, and Later, which qualifies, so a
// rejected case shows up as Later rather than as null. With bit 0 of the sort word set, the form
// alone can still qualify the item, as 0x0800 does and 0x0107 does not.
TEST_F(DocPageLookupTest, TheSortSettingItemIsTheFirstWithASortKindOrAnAbcAnalysis) {
    struct Case {
        unsigned short sortWord;
        unsigned short form;
        bool found;
    } const cases[] = {
        {1, 0, false},     {0, 0, false},      {2, 0, true}, {4, 0, true}, {3, 0, false}, // bit 0 wins: kind 1
        {1, 0x0800, true}, {1, 0x0107, false}, {6, 0, true},
    };
    for (const Case& c : cases) {
        CZovEdizDocPageNew page;
        PageLayout layout(page);
        layout.Data(Item("Plain"));
        CDataItem* item = layout.Data(Item("Case", c.sortWord, c.form));
        CDataItem* later = layout.Data(Item("Later", 2));
        EXPECT_EQ(page.GetSortSettingDataItem(), c.found ? item : later) << c.sortWord << " " << c.form;
    }
}

// The order is numeric, since as text 100.00 would come before 70.00, and each label moves with
// its border. Labels without a border are dropped, and text that is no number counts as 0.00. 10
// and 10.001 both become 10.00, so the result is 0 and the output holds just A, stored before the
// clash.
TEST_F(DocPageLookupTest, SortBorderOrdersByTwoDecimalsAndRefusesEqualBorders) {
    struct Case {
        std::vector<const char*> labels;
        std::vector<const char*> borders;
        int result;
        Lines sortedLabels;
        Lines sortedBorders;
    } const cases[] = {
        {{"A", "B", "C"}, {"20", "10.004", "30"}, 1, {"B", "A", "C"}, {"10.00", "20.00", "30.00"}},
        {{"A", "B"}, {"10", "10.001"}, 0, {"A"}, {"10.00"}},
        {{"A", "B", "C"}, {"100", "70", "90"}, 1, {"B", "C", "A"}, {"70.00", "90.00", "100.00"}},
        {{"A", "B"}, {"30", "20", "10"}, 1, {"", "B", "A"}, {"10.00", "20.00", "30.00"}}, // a missing label
        {{"A", "B", "C"}, {"5"}, 1, {"A"}, {"5.00"}},
        {{"A"}, {"x"}, 1, {"A"}, {"0.00"}},
        {{}, {}, 1, {}, {}},
    };
    for (const Case& c : cases) {
        CZovEdizDocPageNew::StringArray labels, borders, sortedLabels, sortedBorders;
        for (const char* l : c.labels)
            labels.Add(l);
        for (const char* b : c.borders)
            borders.Add(b);
        // This leftover entry must be gone from each result, which shows that the output list is
        // emptied before it is filled.
        sortedLabels.Add("stale");
        EXPECT_EQ(page_.SortBorder(labels, borders, &sortedLabels, &sortedBorders), c.result) << c.borders.size();
        Lines gotLabels, gotBorders;
        for (int i = 0; i < sortedLabels.GetSize(); ++i)
            gotLabels.push_back(static_cast<const char*>(sortedLabels.GetAt(i)));
        for (int i = 0; i < sortedBorders.GetSize(); ++i)
            gotBorders.push_back(static_cast<const char*>(sortedBorders.GetAt(i)));
        EXPECT_EQ(gotLabels, c.sortedLabels);
        EXPECT_EQ(gotBorders, c.sortedBorders);
    }
}

TEST_F(DocPageLookupTest, TimeSpreadingOnAPageWithoutControlPointsLeavesTheStatus) {
    // Two different values, so that a status set to a constant would be noticed.
    for (int preset : {1, 7}) {
        CZovEdizDocPageNew page;
        int status = preset;
        page.PropagateTimeInformation(&status);
        EXPECT_EQ(status, preset);
    }
}

// A point of the time type that is no time point object has no period to give, and the record-date
// step is for the other types: its record date stays its own.
TEST_F(DocPageLookupTest, ATimeTypedPointThatIsNoTimePointGivesNoRecordDate) {
    CZovEdizDocPageNew page;
    PageLayout layout(page);
    TypedPoint* timeTyped = layout.Row(Point(6, {{"Day", 2}})); // first, so it is met first
    TypedPoint* level = layout.Row(Point(1, {{"Month", 2}}));
    timeTyped->SetChildViewPoint(level);
    level->SetParentViewPoint(timeTyped);
    level->SetIsRecordDate(1);
    level->SetRecordDate(2020, 1, 1);
    timeTyped->SetIsRecordDate(1);
    timeTyped->SetRecordDate(2021, 6, 30); // the later one: the most recent of the chain
    // Makes sure that the time-typed point is the one whose date would be spread; without this the
    // check of the level's date could pass for the wrong reason.
    ASSERT_NE(timeTyped->IsMostRecentInRecordDate(), 0);
    int status = 1;
    page.PropagateTimeInformation(&status);
    EXPECT_EQ(status, 1);
    int year = 0, month = 0, day = 0;
    level->GetRecordDate(&year, &month, &day, 0);
    // A spread date would show here as 2021, 6, 30.
    EXPECT_EQ(std::vector<int>({year, month, day}), std::vector<int>({2020, 1, 1}));
}

TEST_F(DocPageLookupTest, ANullControlPointStopsTheTimeSpreadingWithStatusTwo) {
    // Filled beforehand, so that the new code and the emptied text below both prove a write to the
    // session.
    session_.SetInternalErrorInfo(0, LUMCString("earlier"));
    page_.GetLayoutObject()->GetColumnList()->GetAdminPointArray()->Add(nullptr);
    int status = 1;
    page_.PropagateTimeInformation(&status);
    EXPECT_EQ(status, 2);
    int code = 0;
    LUMCString text("stale");
    session_.GetInternalErrorInfo(&code, &text);
    EXPECT_EQ(code, 0x46000000);
    EXPECT_EQ(text, LUMCString(""));
    const Lines lines = DumpLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "LUM_O - CZovEdizDocPageNew::PropagateTimeInformation Err End"),
              lines.end());
}

} // namespace
} // namespace lumo::testing
