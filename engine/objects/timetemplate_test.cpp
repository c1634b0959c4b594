// The time template: contents that clearing keeps, the assignment that puts the source's elements in
// front of its own, its closing-date objects, and the record that adds "LTMPO".
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "objects/closeobject.h"
#include "objects/timetemplate.h"
#include "objects_test_support.h"
#include "peer_session_test_support.h"
#include "session/session.h"
#include "timepoint_test_support.h"

namespace {

using lumo::testing::AnswerRule;
using lumo::testing::Le32;
using lumo::testing::Month;
using lumo::testing::RaisedBy;
using Template = lumo::testing::TimeProbe<CQDELTimeTemplateObjectNew>;
using Point = lumo::testing::TimeProbe<CQDELTimePointObjectNew>;

// The last test counts requests by these two codes: the first must reach the peer once, the second
// not at all.
constexpr std::uint16_t kDisplayColumnsOp = 1301;
constexpr std::uint16_t kTimeDisplayColumnsOp = 1314;

TEST(TimeTemplateTest, ClearingKeepsPeriodsClosingDatesAndRoutes) {
    CZovEdizSession session;
    Template t(&session);
    EXPECT_EQ(t.GetSession(), &session);
    EXPECT_EQ(t.IsKindOf(LUMCString("CQDELTimePointObjectNew")), 1);
    EXPECT_EQ(t.IsKindOf(LUMCString("CQDELTimeTemplateObjectNew")), 1);
    t.AddRoute("s.orders", "rel");
    CQDELCloseObjectNew* object = t.AddCloseObject("s.orders");
    EXPECT_EQ(object->CheckTimeObject(&t), 1) << "its owner passes as a time point";
    // Period and update time are set before the clearing so that the checks behind it have
    // something to lose. The update time is read back rather than assumed, since its value isn't
    // fixed here.
    t.SetDateAgg(Month(2001, 4), Month(2001, 9));
    t.SetUpdateTime();
    const std::int32_t updated = t.UpdateTime();

    t.DeleteContents();
    EXPECT_EQ(t.RouteKeys(), "s.orders");
    EXPECT_EQ(t.CloseCount(), 1);
    // Comparing the pointer, not just the key, shows that the closing-date object is the same one
    // and wasn't rebuilt.
    EXPECT_EQ(t.Close(0), object);
    EXPECT_EQ(t.AggPeriodSet(), 1);
    EXPECT_EQ(t.UpdateTime(), updated);
    DICDateInfo from{}, to{};
    t.GetDateAgg(&from, &to);
    // Year and month are folded into one number for the check: 2001 * 100 + 4 gives 200104.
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

    // The cast picks the virtual assignment from a control point, which the template overrides.
    // Its own clearing is empty, so "own.t" is still there when the source's two routes are put in
    // front.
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
    // Both sides are cast so that the template's own assignment operator runs, not the one taking
    // a control point. Here "old.t" is expected to be gone, unlike "own.t" above.
    static_cast<CQDELTimeTemplateObjectNew&>(assigned) = static_cast<CQDELTimeTemplateObjectNew&>(*copy);
    EXPECT_EQ(assigned.RouteKeys(), "a.t,b.t,own.t");
    EXPECT_TRUE(assigned.AllLinkedHere());
    // Destroying the copy must leave the closing-date objects of `t` alone, which shows that the
    // two don't share them.
    copy.reset();
    EXPECT_EQ(t.CloseKeys(), "a.t,b.t");
}

TEST(TimeTemplateTest, RecordAddsItsTagBehindTheTimePoints) {
    qv::testing::ScopedMachineRoot root;
    qv::testing::TempDir dir;
    const std::string path = dir.Path("ltmpo");
    Template t;
    t.SetSaveCatalogVersion(22);
    t.AddCloseObject("a.t");
    {
        std::fstream out(path, std::ios::out | std::ios::binary | std::ios::trunc);
        t.Serialize2(&out, 1);
    }
    const std::string record = qv::testing::ReadFile(path);
    // The record has to end with the tag between zero bytes, a newline, then the version and its
    // newline. The time point's part, looked for below, has the same form and stands before it.
    const std::string end = RECORD_BYTES("\0LTMPO\0\n13\n");
    ASSERT_GE(record.size(), end.size());
    EXPECT_EQ(record.substr(record.size() - end.size()), end);
    EXPECT_NE(record.find(RECORD_BYTES("\0LTPO\0\n13\n")), std::string::npos);

    // 13 is the version written, 17 the highest one read, and 18 is refused with code 76. A code
    // of -1 means that nothing was raised.
    struct Case {
        const char* version;
        int code;
    } const cases[] = {{"13", -1}, {"17", -1}, {"18", 76}};
    for (const Case& c : cases) {
        // Cutting three characters removes the closing "13\n", so only the template's version
        // changes and the time point's own 13 stays as written.
        std::string edited = record.substr(0, record.size() - 3) + c.version + "\n";
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << edited;
        }
        // Each round reads into a new template, so no closing-date object from an earlier round
        // can satisfy the check.
        Template back;
        std::fstream in(path, std::ios::in | std::ios::binary);
        EXPECT_EQ(RaisedBy([&] { back.Serialize2(&in, 0); }).code, c.code) << c.version;
        if (c.code == -1) {
            EXPECT_EQ(back.CloseKeys(), "a.t") << c.version;
            EXPECT_TRUE(back.AllLinkedHere());
        }
    }
}

class TimeTemplateSessionTest : public lumo::testing::PeerSessionTest {};

// A template asks for the control point's display columns, never for time display columns.
TEST_F(TimeTemplateSessionTest, DisplayColumnsAreTheControlPointsWithoutTimeColumns) {
    AnswerRule columns("columns", kDisplayColumnsOp);
    // The rule matches on 31, the view point id set on the template below, and answers with a
    // server error. The call is then expected to return 0 and not to raise.
    columns.Match(324, Le32(31)).Answer(328).ServerError(4, "LUM9999E", "no columns");
    CZovEdizSession* session = Session(columns.str());
    ASSERT_NE(session, nullptr);
    Template t(session);
    t.SetViewPointId(31);
    CControlPoint::PtrList list;
    // The list starts with one entry so that the check for size 0 proves it was emptied.
    list.Add(&t);
    EXPECT_EQ(t.GetDispray(&list, 1), 0);
    EXPECT_EQ(list.GetSize(), 0) << "emptied, and nothing made";
    // One request seen at the peer rules out that the 0 came from never asking.
    EXPECT_EQ(BlocksOf(kDisplayColumnsOp).size(), 1u);
    EXPECT_TRUE(BlocksOf(kTimeDisplayColumnsOp).empty());
}

} // namespace
