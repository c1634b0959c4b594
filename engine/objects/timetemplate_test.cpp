// The time template: contents that clearing keeps, the assignment that puts the source's elements in
// front of its own, its closing-date objects, and the record that adds "LTMPO".
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "objects/closeobject.h"
#include "objects/timetemplate.h"
#include "objects_test_support.h"
#include "session/session.h"
#include "timepoint_test_support.h"

namespace {

using lumo::testing::Month;
using lumo::testing::RaisedBy;
using Template = lumo::testing::TimeProbe<CQDELTimeTemplateObjectNew>;
using Point = lumo::testing::TimeProbe<CQDELTimePointObjectNew>;

#define BYTES(literal) std::string(literal, sizeof literal - 1)

TEST(TimeTemplateTest, ClearingKeepsPeriodsClosingDatesAndRoutes) {
    CZovEdizSession session;
    Template t(&session);
    EXPECT_EQ(t.GetSession(), &session);
    EXPECT_EQ(t.IsKindOf(LUMCString("CQDELTimePointObjectNew")), 1);
    EXPECT_EQ(t.IsKindOf(LUMCString("CQDELTimeTemplateObjectNew")), 1);
    t.AddRoute("s.orders", "rel");
    CQDELCloseObjectNew* object = t.AddCloseObject("s.orders");
    EXPECT_EQ(object->CheckTimeObject(&t), 1) << "its owner passes as a time point";
    t.SetDateAgg(Month(2001, 4), Month(2001, 9));
    t.SetUpdateTime();
    const std::int32_t updated = t.UpdateTime();

    t.DeleteContents();
    EXPECT_EQ(t.RouteKeys(), "s.orders");
    EXPECT_EQ(t.CloseCount(), 1);
    EXPECT_EQ(t.Close(0), object);
    EXPECT_EQ(t.AggPeriodSet(), 1);
    EXPECT_EQ(t.UpdateTime(), updated);
    DICDateInfo from{}, to{};
    t.GetDateAgg(&from, &to);
    EXPECT_EQ(from.year * 100 + from.month, 200104);
}

TEST(TimeTemplateTest, AssignmentPutsTheSourcesElementsInFront) {
    Point source;
    source.AddRoute("a.t", "ra");
    source.AddRoute("b.t", "rb");
    source.AddCloseObject("a.t");
    source.AddCloseObject("b.t");
    source.SetAllFlagCond(2);
    Template t;
    t.AddRoute("own.t", "ro");
    t.AddCloseObject("own.t");

    static_cast<CQDELAdminPointObjectNew&>(t) = source;
    EXPECT_EQ(t.RouteKeys(), "a.t,b.t,own.t");
    EXPECT_EQ(t.CloseKeys(), "a.t,b.t") << "the closing-date objects are rebuilt from the source's";
    EXPECT_TRUE(t.AllLinkedHere());
    EXPECT_EQ(t.GetAllFlagCond(), 2);
    EXPECT_EQ(t.IsKindOf(LUMCString("CQDELTimeTemplateObjectNew")), 1) << "the chain stays";

    // A copy of a template replaces what the target held and owns its closing-date objects.
    auto copy = std::make_unique<Template>(t);
    EXPECT_EQ(copy->RouteKeys(), "a.t,b.t,own.t");
    EXPECT_EQ(copy->CloseKeys(), "a.t,b.t");
    EXPECT_TRUE(copy->AllLinkedHere());
    EXPECT_EQ(copy->IsKindOf(LUMCString("CQDELTimeTemplateObjectNew")), 1);
    Template assigned;
    assigned.AddRoute("old.t", "r");
    static_cast<CQDELTimeTemplateObjectNew&>(assigned) = static_cast<CQDELTimeTemplateObjectNew&>(*copy);
    EXPECT_EQ(assigned.RouteKeys(), "a.t,b.t,own.t");
    EXPECT_TRUE(assigned.AllLinkedHere());
    copy.reset();
    EXPECT_EQ(t.CloseKeys(), "a.t,b.t");
}

} // namespace
