// The names and display settings of a control point: the column a master picks, the name limit, the
// display type list and current heading, the display format, the total line, the route headings,
// enabling a route, and the IN and CASE options by type and server version.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "adminpoint_session_test_support.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "objects/adminpoint.h"
#include "objects/closeobject.h"
#include "objects/controlpoint.h"
#include "objects/displaycolumn.h"
#include "objects/docpage.h"
#include "objects/timepoint.h"
#include "objects_test_support.h"
#include "session/session.h"
#include "timepoint_test_support.h"

namespace {

using lumo::testing::RaisedBy;

// A master-type point with a master column "A" and an ordinary column "B", in that order.
class Master : public CQDELAdminPointObjectNew {
public:
    explicit Master(CZovEdizSession* session, unsigned short type = 3) : CQDELAdminPointObjectNew(session) {
        SetData(7, LUMCString("Shop"), 0, type, type);
    }
    CQDELDisprayColObjectNew* Add(const char* heading, unsigned short kind) {
        auto* column = new CQDELDisprayColObjectNew();
        column->SetData(static_cast<unsigned long>(m_arrDispray.GetSize() + 1), LUMCString(heading), kind, this);
        m_arrDispray.Add(column);
        return column;
    }
    void AddRoute(const char* key, const char* heading) {
        LUMCString k(key), route("r"), head(heading), comment;
        SetRoute(k, route, head, comment);
    }
};

class ControlPointDisplayTest : public lumo::testing::PointSessionTest {
protected:
    CZovEdizSession* Logged() {
        CZovEdizSession* session = Session();
        EXPECT_NE(session, nullptr);
        return session;
    }
};

TEST_F(ControlPointDisplayTest, NamesFollowTheColumnOfTheMaster) {
    CZovEdizSession* session = Logged();
    Master point(session);
    std::string name;
    point.GetName(0, &name);
    EXPECT_EQ(name, "Shop") << "no columns: the point's heading";
    point.Add("A", 1);
    point.Add("B", 2);
    point.GetName(1, &name);
    EXPECT_EQ(name, "A");
    point.GetName(0, &name);
    EXPECT_EQ(name, "B");

    point.SetName(std::string(64, 'x').c_str(), 0);
    point.GetName(0, &name);
    EXPECT_EQ(name, std::string(64, 'x'));
    EXPECT_EQ(RaisedBy([&] { point.SetName(std::string(65, 'y').c_str(), 0); }).code, 38);
    EXPECT_EQ(RaisedBy([&] { point.SetName("z", 2); }).code, 38);
    point.GetName(0, &name);
    EXPECT_EQ(name, std::string(64, 'x')) << "a refused name changes nothing";

    Master area(session, 1);
    area.Add("C", 1);
    EXPECT_EQ(RaisedBy([&] { area.GetName(1, &name); }).code, 19);
    EXPECT_EQ(RaisedBy([&] { area.SetName("n", 1); }).code, 19);
    EXPECT_EQ(RaisedBy([&] { area.SetName("n", 0); }).code, 38) << "no ordinary column to carry it";

    Master unbound(nullptr);
    EXPECT_EQ(RaisedBy([&] { unbound.GetName(0, &name); }).code, 1);
}

TEST_F(ControlPointDisplayTest, DisplayTypeListsTheHeadingsAndTheCurrentOne) {
    Master point(Logged());
    point.Add("A", 1);
    point.Add("B", 2);
    CControlPoint::TextList headings;
    LUMCString current;
    point.GetDisplayType(1, &headings, &current);
    ASSERT_EQ(headings.GetSize(), 2);
    EXPECT_EQ(headings[0].bytes() + headings[1].bytes() + "/" + current.bytes(), "AB/A");
    point.GetDisplayType(0, &headings, &current);
    EXPECT_EQ(current.bytes(), "B");
    EXPECT_EQ(RaisedBy([&] { point.GetDisplayType(2, &headings, &current); }).code, 38);
}

TEST_F(ControlPointDisplayTest, DisplayFormatAndTotalLine) {
    Master point(Logged());
    point.Add("A", 1);
    CQDELDisprayColObjectNew* ordinary = point.Add("B", 2);
    int kind = -1, width = -7;
    point.GetDisplayFormat(0, &kind, &width);
    EXPECT_EQ(kind, 1);
    ordinary->SetWidth(120);
    point.GetDisplayFormat(0, &kind, &width);
    EXPECT_EQ(std::to_string(kind) + "/" + std::to_string(width), "2/120");

    CQDELTimePointObjectNew time;
    time.SetData(5, LUMCString("Month"), 0, 6, 6);
    width = -7;
    time.GetDisplayFormat(0, &kind, &width);
    EXPECT_EQ(std::to_string(kind) + "/" + std::to_string(width), "1/-7") << "width untouched";

    for (int value : {1, 2}) {
        point.SetDisplayTotal(value);
        int read = 0;
        point.GetDisplayTotal(&read);
        EXPECT_EQ(read, value);
    }
    EXPECT_EQ(RaisedBy([&] { point.SetDisplayTotal(3); }).code, 38);
}

TEST_F(ControlPointDisplayTest, HeadingsAndRoutes) {
    lumo::testing::TimeProbe<CQDELTimePointObjectNew> time(Logged());
    time.SetData(5, LUMCString("Month"), 0, 6, 6);
    time.AddRoute("A", "ra");
    time.AddRoute("B", "rb");
    std::string text = "stale";
    time.GetRouteHeading(&text);
    EXPECT_EQ(text, "A-head\r\nB-head\r\n");
    time.GetHead(&text);
    EXPECT_EQ(text, "Month");
    EXPECT_EQ(RaisedBy([&] { time.GetHead(static_cast<std::string*>(nullptr)); }).code, 38);

    // Closing-date objects match the route by their relation name ("<key>-rel" here).
    time.AddRoute("C-rel", "rc");
    CQDELCloseObjectNew* byRelation = time.AddCloseObject("C", 0);
    CQDELCloseObjectNew* byKey = time.AddCloseObject("C-rel", 0);
    EXPECT_EQ(time.EnableRoute("c-rel"), false) << "names compare exactly";
    EXPECT_EQ(time.EnableRoute("Z"), false) << "not a route";
    EXPECT_EQ(time.EnableRoute("C-rel"), true);
    int useRelation = -1, useKey = -1;
    byRelation->GetUse(&useRelation);
    byKey->GetUse(&useKey);
    EXPECT_EQ(std::to_string(useRelation) + std::to_string(useKey), "10");
}

TEST_F(ControlPointDisplayTest, InAndCaseOptionsByTypeAndServer) {
    CZovEdizSession* session = Logged();
    Master master(session);
    CQDELTimePointObjectNew time(session);
    time.SetData(5, LUMCString("Month"), 0, 6, 6);
    Master type4(session, 5); // dictionary type 5: control-point type 4
    int value = 0;
    master.CanUseInOption(&value);
    EXPECT_EQ(value, 1);
    time.CanUseCaseOption(&value);
    EXPECT_EQ(value, 1);
    time.GetInOption(&value);
    EXPECT_EQ(value, 1);
    master.GetCaseOption(&value);
    EXPECT_EQ(value, 2);

    type4.GetInOption(&value);
    type4.SetInOption(3); // not an IN type: nothing happens
    int after = 0;
    type4.GetInOption(&after);
    EXPECT_EQ(after, value);
    master.SetInOption(2);
    master.GetInOption(&value);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(RaisedBy([&] { master.SetInOption(3); }).code, 38);
    time.SetCaseOption(2);
    time.GetCaseOption(&value);
    EXPECT_EQ(value, 2);

    Master old(nullptr);
    old.CanUseInOption(&value);
    EXPECT_EQ(value, 2) << "no server to ask";
}

} // namespace

namespace {

// A master-type point "Shop" with columns A (master), B and C (ordinary) in the row heads of the active
// page, showing `shown` there; a second master point in the column heads and a third in the condition.
class ControlPointDisplayPageTest : public lumo::testing::PointSessionTest {
protected:
    ControlPointDisplayPageTest() {
        CZovEdizSession* session = Session();
        layout_ = doc_.GetActiveDocument()->GetLayoutObject();
        rows_ = new Master(session);
        a_ = rows_->Add("A", 1);
        b_ = rows_->Add("B", 2);
        c_ = rows_->Add("C", 2);
        layout_->GetRowList()->GetAdminPointArray()->Add(rows_);
        columns_ = new Master(session);
        columns_->Add("A", 1);
        layout_->GetColumnList()->GetAdminPointArray()->Add(columns_);
        condition_ = new Master(session);
        condition_->Add("A", 1);
        layout_->GetCondList()->GetAdminPointArray()->Add(condition_);
    }
    void Show(std::initializer_list<CQDELDisprayColObjectNew*> entries) {
        LUMCArray<void*, void*>* shown = layout_->GetRowList()->GetDisplayPointArray();
        shown->RemoveAll();
        for (CQDELDisprayColObjectNew* entry : entries)
            shown->Add(entry);
    }
    std::string Shown() {
        std::string out;
        LUMCArray<void*, void*> entries;
        layout_->GetRowList()->GetDisplay(&entries);
        for (int i = 0; i < entries.GetSize(); ++i)
            out += static_cast<CQDELDisprayColObjectNew*>(entries.GetAt(i))->GetHead().bytes();
        return out;
    }

    CZovEdizDoc doc_;
    CQDEPLayoutNew* layout_ = nullptr;
    Master* rows_ = nullptr;
    Master* columns_ = nullptr;
    Master* condition_ = nullptr;
    CQDELDisprayColObjectNew *a_ = nullptr, *b_ = nullptr, *c_ = nullptr;
};

TEST_F(ControlPointDisplayPageTest, DisplayTypeSwitchesTheShownColumn) {
    Show({a_, c_});
    rows_->SetDisplayType(&doc_, 0, "C"); // the current ordinary column: nothing to do
    EXPECT_EQ(Shown(), "AC");
    rows_->SetDisplayType(&doc_, 0, "B");
    EXPECT_EQ(Shown(), "AB");

    struct Case {
        const char* name;
        Master* point;
        int master;
        const char* heading;
        int code;
    } const cases[] = {
        {"already shown", rows_, 1, "B", 48},  {"no such heading", rows_, 0, "b", 45},
        {"bad master", rows_, 2, "B", 38},     {"column heads, master 0", columns_, 0, "A", 46},
        {"condition", condition_, 0, "A", 47}, {"column heads, master 1", columns_, 1, "A", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RaisedBy([&] { c.point->SetDisplayType(&doc_, c.master, c.heading); }).code, c.code) << c.name;
    EXPECT_EQ(RaisedBy([&] { rows_->SetDisplayType(nullptr, 0, "B"); }).code, 38);
    Master loose(rows_->GetSession());
    EXPECT_EQ(RaisedBy([&] { loose.SetDisplayType(&doc_, 0, "B"); }).code, 1);
    EXPECT_EQ(Shown(), "AB") << "refusals change nothing";
    Master unbound(nullptr);
    unbound.Add("B", 2);
    EXPECT_EQ(RaisedBy([&] { unbound.SetDisplayType(&doc_, 0, "B"); }).code, 1) << "no session";
}

TEST_F(ControlPointDisplayPageTest, DisplayFormatWidthLimits) {
    Show({b_});
    rows_->SetDisplayFormat(&doc_, 0, 2, 256);
    int kind = 0, width = 0;
    rows_->GetDisplayFormat(0, &kind, &width);
    EXPECT_EQ(std::to_string(kind) + "/" + std::to_string(width), "2/256");
    for (const int bad : {257, -1})
        for (const int k : {1, 2})
            EXPECT_EQ(RaisedBy([&] { rows_->SetDisplayFormat(&doc_, 0, k, bad); }).code, 38) << bad << "/" << k;
    EXPECT_EQ(RaisedBy([&] { rows_->SetDisplayFormat(&doc_, 0, 3, 10); }).code, 38);
    EXPECT_EQ(RaisedBy([&] { rows_->SetDisplayFormat(&doc_, 1, 2, 10); }).code, 38) << "master column not shown";
    EXPECT_EQ(RaisedBy([&] { condition_->SetDisplayFormat(&doc_, 0, 2, 10); }).code, 38) << "condition";
    rows_->GetDisplayFormat(0, &kind, &width);
    EXPECT_EQ(width, 256);
    rows_->SetDisplayFormat(&doc_, 0, 1, 0);
    rows_->GetDisplayFormat(0, &kind, &width);
    EXPECT_EQ(kind, 1);
}

} // namespace
