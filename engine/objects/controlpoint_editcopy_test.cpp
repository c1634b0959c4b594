// The editing copy of a control point: the class of the copy, commit and drop, and the refusal of a
// pointer the control point did not hand out, one already ended, or the control point itself.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "objects/adminpoint.h"
#include "objects/controlpoint.h"
#include "objects/timepoint.h"
#include "objects/timetemplate.h"
#include "objects_test_support.h"
#include "session/session.h"

namespace {

using lumo::testing::Raised;
using lumo::testing::RaisedBy;

// Trace function number that EndEditSpecification writes its records under; the test uses it to
// find the error text of the null-pointer refusal.
constexpr unsigned kEndEdit = 3088;

class ControlPointEditCopyTest : public lumo::testing::TracedTest {};

TEST_F(ControlPointEditCopyTest, CopyIsOfTheSameClassAndBoundLikeTheOriginal) {
    CZovEdizSession session;
    CQDELTimePointObjectNew time(&session);
    CQDELTimeTemplateObjectNew tmpl(&session);
    CQDELAdminPointObjectNew master(&session);
    // Each row takes a different branch of NewOfSameClass. The copy must answer to classIn and not
    // to classNotIn, so a copy made from the wrong branch fails.
    struct Case {
        CControlPoint* point;
        const char* classIn;
        const char* classNotIn;
    } const cases[] = {
        {&time, "CQDELTimePointObjectNew", "CQDELTimeTemplateObjectNew"},
        {&tmpl, "CQDELTimeTemplateObjectNew", "DELETED::"},
        {&master, "CQDELAdminPointObjectNew", "CQDELTimePointObjectNew"},
    };
    for (const Case& c : cases) {
        CControlPoint* copy = c.point->StartEditSpecification();
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, c.point);
        EXPECT_EQ(copy->IsKindOf(LUMCString(c.classIn)), 1) << c.classIn;
        EXPECT_EQ(copy->IsKindOf(LUMCString(c.classNotIn)), 0) << c.classIn;
        EXPECT_EQ(copy->GetSession(), &session);
        // Dropping the copy still takes its entry back and deletes it, so no copy is outstanding
        // when the points leave scope.
        c.point->EndEditSpecification(copy, false);
    }
}

TEST_F(ControlPointEditCopyTest, ChangesReachTheOriginalOnlyOnCommit) {
    CQDELTimePointObjectNew point;
    point.SetData(5, LUMCString("Month"), 0, 6, 6);
    point.SetRecordDateInfo(2001, 1, 1);
    // The drop has to run first. It leaves 2001 in place for the second round, whereas a commit
    // first would leave 2020 and break the check made before the end.
    for (const bool commit : {false, true}) {
        CControlPoint* copy = point.StartEditSpecification();
        copy->SetRecordDateInfo(2020, 5, 6);
        int y = 0, m = 0, d = 0;
        point.GetRecordDate(&y, &m, &d, 0);
        EXPECT_EQ(y, 2001) << "not before the end";
        point.EndEditSpecification(copy, commit);
        point.GetRecordDate(&y, &m, &d, 0);
        EXPECT_EQ(y, commit ? 2020 : 2001) << commit;
    }
}

TEST_F(ControlPointEditCopyTest, OnlyAnOutstandingCopyIsTakenBack) {
    CQDELTimePointObjectNew point;
    point.SetData(5, LUMCString("Month"), 0, 6, 6);
    CQDELTimePointObjectNew other;
    other.SetData(6, LUMCString("Day"), 0, 6, 6);

    // Null is the one refusal that also writes an error text; the refusals further down throw the
    // same code 38 without one.
    const Raised null = RaisedBy([&] { point.EndEditSpecification(nullptr, true); });
    EXPECT_EQ(null.code, 38);
    ASSERT_FALSE(Records({kEndEdit}).empty());
    EXPECT_EQ(Records({kEndEdit}).back().text, "null pointer received.");

    // Both copies are outstanding, each under its own owner. This shows that the lookup goes by
    // owner and copy together, not by the copy alone.
    CControlPoint* othersCopy = other.StartEditSpecification();
    CControlPoint* copy = point.StartEditSpecification();
    EXPECT_EQ(RaisedBy([&] { point.EndEditSpecification(&point, true); }).code, 38) << "itself";
    EXPECT_EQ(RaisedBy([&] { point.EndEditSpecification(&other, true); }).code, 38) << "not a copy";
    EXPECT_EQ(RaisedBy([&] { point.EndEditSpecification(othersCopy, true); }).code, 38) << "another point's copy";
    // Nothing was deleted: the refused pointers are still usable.
    EXPECT_EQ(other.GetHead().bytes(), "Day");
    EXPECT_EQ(othersCopy->GetHead().bytes(), "Day");
    EXPECT_EQ(point.GetHead().bytes(), "Month");

    point.EndEditSpecification(copy, true);
    // The pointer dangles by now. TakeBack merely compares it as an address and finds no entry, so
    // the deleted object is not read.
    EXPECT_EQ(RaisedBy([&] { point.EndEditSpecification(copy, true); }).code, 38) << "ended twice";
    // The refusal by the wrong owner left this entry in place, so the right owner can still end
    // the copy.
    other.EndEditSpecification(othersCopy, false);
}

} // namespace
