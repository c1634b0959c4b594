// The display columns of a control point on a session logged on to the analysis-server peer: made
// from the dictionary once (a failed creation not retried), the master column, the hand-out and the
// take-over, the argument checks, and the heading list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "adminpoint_session_test_support.h"
#include "mfc_types.h"
#include "objects/displaytime.h"
#include "serveraccess/getinfo.h"

namespace lumo::testing {
namespace {

using PtrList = CControlPoint::PtrList;
using TextList = CControlPoint::TextList;
using Names = std::vector<std::string>;

constexpr uint32_t kDispColsView = 23;

// A code column listed first with attribute 1 (id 1: type 2), then the label column (id 0: type 1).
const std::vector<DictColumn> kColumns = {{1, 1, "Shop code"}, {0, 0, "Shop name"}};

std::string FailingColumnsRule(uint32_t view) {
    // Fails the same request that DisplayColumnRules answers, so the creation gets as far as
    // asking and then gets 0 back.
    AnswerRule rule("pointcolumnsfail", kOpDisplayColumns);
    rule.Match(324, Le32(view)).Answer(328).ServerError(4, "LUM9999E", "no columns");
    return rule.str();
}

class DisplayColumnTest : public PointSessionTest {};

// The dictionary lists the type-2 column first, so the type-1 column lands at index 1 and that
// index becomes the master. The second hand-out finds the list filled and sends no request.
TEST_F(DisplayColumnTest, TheColumnsAreMadeOnceWithTheMasterAtTheLastTypeOneColumn) {
    CZovEdizSession* session = Session(DisplayColumnRules(kDispColsView, kColumns));
    ASSERT_NE(session, nullptr);
    TestPoint point(session);
    point.SetViewPointId(kDispColsView);
    PtrList columns;
    EXPECT_EQ(point.GetDispray(&columns, 1), 2);
    EXPECT_EQ(point.GetDispray(&columns, 1), 2);
    EXPECT_EQ(Asked(kOpDisplayColumns), 1u);
    EXPECT_EQ(point.Master(), 1);
    ASSERT_EQ(columns.GetSize(), 2);
    const struct {
        unsigned long id;
        const char* heading;
        unsigned short type;
    } expected[] = {{1, "Shop code", 2}, {0, "Shop name", 1}};
    for (int i = 0; i < 2; ++i) {
        auto* column = static_cast<CQDELDisprayColObjectNew*>(columns.GetAt(i));
        // The caller gets the point's own pointers, not copies, so it must not delete them.
        EXPECT_EQ(column, point.Column(i));
        EXPECT_EQ(column->GetId(), expected[i].id);
        EXPECT_EQ(column->GetHead().bytes(), expected[i].heading);
        EXPECT_EQ(column->GetType(), expected[i].type);
        EXPECT_EQ(column->GetAdmitOb(), &point);
    }
    CPtrArray mfcColumns;
    // With create 0 the columns already made are still handed out, and the MFC overload passes on
    // the same pointers.
    EXPECT_EQ(point.GetDispray(&mfcColumns, 0), 2);
    EXPECT_EQ(mfcColumns.GetAt(1), columns.GetAt(1));
}

// Both cases set the asked bit before the request. After a failure the first call returns 0, but
// the next one sees the bit and returns 1 with the list still empty, so a result of 1 does not
// mean that there are columns.
TEST_F(DisplayColumnTest, NoColumnsOrAFailedCreationLeaveTheListEmptyAndAreNotAskedAgain) {
    const struct {
        const char* what;
        std::string rules;
        int created;
        int handedOut; // GetDispray with create on that first call
    } cases[] = {
        {"no column in the dictionary", DisplayColumnRules(kDispColsView, {}), 1, 0},
        {"the request fails", FailingColumnsRule(kDispColsView), 0, 0},
    };
    for (const auto& c : cases) {
        CZovEdizSession* session = Session(c.rules);
        ASSERT_NE(session, nullptr);
        TestPoint point(session);
        point.SetViewPointId(kDispColsView);
        // A planted value shows that the master index is written only when a type-1 column is
        // made.
        point.Master() = 5;
        EXPECT_EQ(point.CreateDisplayObject(), c.created) << c.what;
        EXPECT_EQ(point.ColumnCount(), 0) << c.what;
        EXPECT_EQ(point.Master(), 5) << c.what;
        PtrList columns;
        // GetDispray returns the number of columns, so here 0 can mean an empty dictionary as well
        // as a failure.
        EXPECT_EQ(point.GetDispray(&columns, 1), c.handedOut) << c.what;
        EXPECT_EQ(point.CreateDisplayObject(), 1) << c.what;
        EXPECT_EQ(Asked(kOpDisplayColumns), 1u) << c.what;
    }
    const std::vector<std::string> dump = DumpLines();
    EXPECT_NE(std::find(dump.begin(), dump.end(), "LUM_O - CQDELAdminPointObjectNew:::CreateDispColObject Error End"),
              dump.end());
}

TEST_F(DisplayColumnTest, WithoutCreateOrWithoutARouteNothingIsAsked) {
    CZovEdizSession* session =
        Session(DisplayColumnRules(kDispColsView, kColumns) + DisplayColumnRules(CQDEIGetInfo::kDataAllValueViewId, kColumns));
    ASSERT_NE(session, nullptr);
    TestPoint fresh(session);
    fresh.SetViewPointId(kDispColsView);
    PtrList columns;
    // Filled beforehand to show that the output is emptied even when nothing is created.
    columns.Add(&fresh);
    EXPECT_EQ(fresh.GetDispray(&columns, 0), 0);
    EXPECT_EQ(columns.GetSize(), 0);

    TestPoint allValue(session);
    // An all-value point asks by its first route. This one has none, so the creation returns 0
    // without a request, although the session has a rule for the view.
    allValue.SetViewPointId(CQDEIGetInfo::kDataAllValueViewId);
    EXPECT_EQ(allValue.CreateDisplayObject(), 0);
    TextList headings;
    // The old entry goes before the route is looked up, so the caller is left with an empty list
    // and not a stale one.
    headings.Add(LUMCString("old"));
    allValue.MakeHeadingList(&headings);
    EXPECT_EQ(headings.GetSize(), 0);
    EXPECT_EQ(Asked(kOpDisplayColumns) + Asked(kOpDescription), 0u);
}

// The point's own heading comes from a second request, for its description, and is added after the
// columns' headings. GetMaskMode searches this list, so the own heading counts there too.
TEST_F(DisplayColumnTest, TheHeadingListIsTheColumnsHeadingsThenThePointsOwn) {
    CZovEdizSession* session = Session(DisplayColumnRules(kDispColsView, kColumns) + DescriptionRule(kDispColsView, "Shop"));
    ASSERT_NE(session, nullptr);
    TestPoint point(session);
    point.SetViewPointId(kDispColsView);
    TextList headings;
    point.MakeHeadingList(&headings);
    EXPECT_EQ(Texts(headings), (Names{"Shop code", "Shop name", "Shop"}));
    EXPECT_EQ(point.ColumnCount(), 0); // the list is read, no column is made
}

TEST(DisplayColumnChecks, TheArgumentChecksAPointWithoutASessionAndTheTakeOverOfLoadedColumns) {
    TestPoint point;
    CQDELDisprayColObjectNew plain;
    CQDELDisplayTimeObjectNew time;
    TestPoint other;
    EXPECT_EQ(point.CheckDispColOb(nullptr), 2);
    EXPECT_EQ(point.CheckDispColOb(&plain), 1);
    EXPECT_EQ(point.CheckDispColOb(&time), 1);
    // The check reads its argument as the object root, so the pointer is first converted to that
    // root and only then given the column type. The class test then fails and gives 4.
    EXPECT_EQ(point.CheckDispColOb(reinterpret_cast<CQDELDisprayColObjectNew*>(static_cast<CZovedizObject*>(&other))),
              4);
    PtrList any;
    EXPECT_EQ(point.CheckDispColArray(nullptr), 2);
    EXPECT_EQ(point.CheckDispColArray(&any), 1);

    // Without a session nothing is tried, so the creation stays open for later.
    EXPECT_EQ(point.CreateDisplayObject(), 0);
    // The session is checked before the bit is set, unlike a failed request, which leaves the bit
    // set.
    EXPECT_EQ(point.GetInfoFlag() & 2, 0);

    // A loaded column is taken over; anything else stays with its caller.
    EXPECT_EQ(point.AddDispray(new CQDELDisplayTimeObjectNew()), 1);
    // A plain column and a display time column both pass the dynamic_cast, so the count goes to 2
    // and the point now holds them.
    EXPECT_EQ(point.AddDispray(new CQDELDisprayColObjectNew()), 2);
    // The cast fails for a control point and for null; the count stays 2, and `other` remains a
    // local object that the point must not own.
    EXPECT_EQ(point.AddDispray(&other), 2);
    EXPECT_EQ(point.AddDispray(nullptr), 2);

    point.SetData(5, LUMCString("Region"), 0, 3, 0);
    // GetText hands out a pointer to the point's own heading, not a copy, so it is good only as
    // long as the point and that heading last.
    const char* text = nullptr;
    point.GetText(&text);
    EXPECT_STREQ(text, "Region");
    EXPECT_EQ(point.GetType(), 3);
}

} // namespace
} // namespace lumo::testing
