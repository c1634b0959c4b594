// The names and display settings of a control point: the column a master picks, the name limit, the
// display type list and current heading, the display format, the total line, the route headings,
// enabling a route, and the IN and CASE options by type and server version.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adminpoint_session_test_support.h"
#include "catalogue_writer.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "objects/adminpoint.h"
#include "objects/closeobject.h"
#include "objects/controlpoint.h"
#include "objects/displaycolumn.h"
#include "objects/displaytime.h"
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
    // The type goes in twice and decides which options the point accepts. The default 3 is the
    // master type, while type 1 below refuses the master column with code 19.
    explicit Master(CZovEdizSession* session, unsigned short type = 3) : CQDELAdminPointObjectNew(session) {
        SetData(7, LUMCString("Shop"), 0, type, type);
    }
    // Columns are numbered from the current array size plus one, so the first gets 1 and the
    // second 2. Kind 1 marks the master column and kind 2 an ordinary one. The returned pointer is
    // the one held in the array, so a test can change or show that very column later.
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
    // ASSERT macros need a function returning void, so this can only use EXPECT. A null session is
    // reported as a failure but still returned to the caller.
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
    // Selector 1 reads the kind 1 column and selector 0 the kind 2 column. Once columns exist,
    // "Shop" is no longer the answer to selector 0.
    point.Add("A", 1);
    point.Add("B", 2);
    point.GetName(1, &name);
    EXPECT_EQ(name, "A");
    point.GetName(0, &name);
    EXPECT_EQ(name, "B");

    // The limit is inclusive: 64 characters are stored and 65 are refused.
    point.SetName(std::string(64, 'x').c_str(), 0);
    point.GetName(0, &name);
    EXPECT_EQ(name, std::string(64, 'x'));
    EXPECT_EQ(RaisedBy([&] { point.SetName(std::string(65, 'y').c_str(), 0); }).code, 38);
    // The name "z" is short enough, so code 38 here comes from the selector 2, which is neither 0
    // nor 1.
    EXPECT_EQ(RaisedBy([&] { point.SetName("z", 2); }).code, 38);
    point.GetName(0, &name);
    EXPECT_EQ(name, std::string(64, 'x')) << "a refused name changes nothing";

    // The point does hold a kind 1 column, yet selector 1 gives 19. The type is what rules the
    // master column out, not a missing column.
    Master area(session, 1);
    area.Add("C", 1);
    EXPECT_EQ(RaisedBy([&] { area.GetName(1, &name); }).code, 19);
    EXPECT_EQ(RaisedBy([&] { area.SetName("n", 1); }).code, 19);
    // Selector 0 is allowed for this type, but only a kind 1 column is present. Reading falls back
    // to the point's heading when there are no columns, whereas writing needs a column to store
    // the name.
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
    // Both headings are listed in column order whichever column is asked for. The selector only
    // changes which one is reported as current.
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
    // A fresh column has no width set and reads as kind 1. Setting a width of 120 is enough to
    // turn the same column into kind 2, with no separate call for the kind.
    point.GetDisplayFormat(0, &kind, &width);
    EXPECT_EQ(kind, 1);
    ordinary->SetWidth(120);
    point.GetDisplayFormat(0, &kind, &width);
    EXPECT_EQ(std::to_string(kind) + "/" + std::to_string(width), "2/120");

    // This point has neither a session nor a display column, and still answers kind 1. Callers
    // must give the width a value beforehand, because it is not written in this case; the odd
    // start value -7 shows that.
    CQDELTimePointObjectNew time;
    time.SetData(5, LUMCString("Month"), 0, 6, 6);
    width = -7;
    time.GetDisplayFormat(0, &kind, &width);
    EXPECT_EQ(std::to_string(kind) + "/" + std::to_string(width), "1/-7") << "width untouched";

    for (int value : {1, 2}) {
        point.SetDisplayTotal(value);
        // Starting from 0, which is neither tested value, makes a getter that writes nothing fail
        // the comparison.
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
    // The old content shows that the text is replaced, not appended to. Each route heading ends in
    // a line break, the last one included.
    std::string text = "stale";
    time.GetRouteHeading(&text);
    EXPECT_EQ(text, "A-head\r\nB-head\r\n");
    time.GetHead(&text);
    EXPECT_EQ(text, "Month");
    // The cast selects the overload that takes a string pointer, since a bare nullptr does not
    // name one.
    EXPECT_EQ(RaisedBy([&] { time.GetHead(static_cast<std::string*>(nullptr)); }).code, 38);

    // Closing-date objects match the route by their relation name ("<key>-rel" here).
    time.AddRoute("C-rel", "rc");
    // The two objects are set as a trap. The first has key "C" and so relation "C-rel"; the second
    // has key "C-rel" and so relation "C-rel-rel". Enabling "C-rel" must reach the first and leave
    // the second alone, which gives "10" below.
    CQDELCloseObjectNew* byRelation = time.AddCloseObject("C", 0);
    CQDELCloseObjectNew* byKey = time.AddCloseObject("C-rel", 0);
    // An unknown name is answered with false and raises nothing, unlike most bad arguments in
    // these tests.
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
    // The answers are 1 for usable and 2 for not usable, not the usual 1 and 0.
    master.CanUseInOption(&value);
    EXPECT_EQ(value, 1);
    time.CanUseCaseOption(&value);
    EXPECT_EQ(value, 1);
    time.GetInOption(&value);
    EXPECT_EQ(value, 1);
    master.GetCaseOption(&value);
    EXPECT_EQ(value, 2);

    // The current value is read first, so the check needs no assumption about the default. An IN
    // type refuses 3 with code 38 further down, so for this point the type is tested before the
    // range and the bad value is ignored.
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

    // Without a session the answer is simply 2. Reading a name in the same state raises code 1
    // instead.
    Master old(nullptr);
    old.CanUseInOption(&value);
    EXPECT_EQ(value, 2) << "no server to ask";
}

// A point whose column check fails with status 4.
class BadColumns : public Master {
public:
    using Master::Master;
    int CheckDispColOb(CQDELDisprayColObjectNew*) override { return 4; }
};

TEST_F(ControlPointDisplayTest, AFailedColumnCheckIs128WithTheReadersInternalError) {
    CZovEdizSession* session = Logged();
    BadColumns point(session);
    point.Add("A", 1);
    CControlPoint::TextList headings;
    LUMCString current;
    int kind = -1, width = -1;
    // The calls are stored as functions so that each runs inside RaisedBy. They capture the locals
    // above by reference and write into them.
    struct Case {
        const char* what;
        std::function<void()> call;
        // Both calls meet the same check status 4 but leave different numbers, so the internal
        // code tells which reader failed. The caller sees 128 either way.
        int internal;
    } const cases[] = {
        {"display type", [&] { point.GetDisplayType(1, &headings, &current); }, 0x37004000},
        {"display format", [&] { point.GetDisplayFormat(1, &kind, &width); }, 0x37002000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RaisedBy(c.call).code, 128) << c.what;
        int code = 0;
        LUMCString text;
        // The detail is read from the session straight after each failure, before the next case
        // can leave its own number there.
        session->GetInternalErrorInfo(&code, &text);
        EXPECT_EQ(code, c.internal) << c.what;
    }
}

TEST_F(ControlPointDisplayTest, InOptionNeedsTheNewerServer) {
    CZovEdizSession* session = Session({}, 40200000);
    ASSERT_NE(session, nullptr);
    Master master(session);
    int value = 0;
    // The same master type answers 1 on the default session, so here the server alone turns the
    // option off.
    master.CanUseInOption(&value);
    EXPECT_EQ(value, 2);
}

TEST_F(ControlPointDisplayTest, DisplayColumnsThatCannotBeCreatedAre89) {
    Master unbound(nullptr);
    EXPECT_EQ(RaisedBy([&] { unbound.InitializeDisplayObject(); }).code, 89) << "nothing to ask";
    Master point(Logged());
    point.Add("A", 1);
    // RaisedBy gives -1 when the call raises nothing.
    EXPECT_EQ(RaisedBy([&] { point.InitializeDisplayObject(); }).code, -1) << "columns already there: no refusal";
}

} // namespace

namespace {

// A master-type point "Shop" with columns A (master), B and C (ordinary) in the row heads of the active
// page, showing `shown` there; a second master point in the column heads and a third in the condition.
class ControlPointDisplayPageTest : public lumo::testing::PointSessionTest {
protected:
    // The constructor puts points into the three lists but adds no display entries, so a test
    // calls Show first to choose the starting state. The points in the column heads and the
    // condition each have only a master column "A".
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
    // This writes the display list directly, without SetDisplayType and its checks. The entries
    // are the column pointers themselves, so comparing or changing a_, b_ or c_ acts on what is
    // shown.
    void Show(std::initializer_list<CQDELDisprayColObjectNew*> entries) {
        LUMCArray<void*, void*>* shown = layout_->GetRowList()->GetDisplayPointArray();
        shown->RemoveAll();
        for (CQDELDisprayColObjectNew* entry : entries)
            shown->Add(entry);
    }
    // Headings are joined in display order with no separator. This is readable because they are
    // single letters: "AC" means A first, then C.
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
    // B takes the place of C, and A keeps its position, because only the ordinary column was asked
    // for.
    rows_->SetDisplayType(&doc_, 0, "B");
    EXPECT_EQ(Shown(), "AB");

    // Each row starts from "AB". B is refused for the master place because it already fills the
    // ordinary one, and "b" fails because headings compare exactly. The column and condition
    // points do have an "A", so 46 and 47 come from where the point stands, not from the heading.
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
    // This point has a session but is in no list of the page. It has no column "B" either, yet the
    // code is 1 and not 45, so its place on the page is looked at before the heading.
    Master loose(rows_->GetSession());
    EXPECT_EQ(RaisedBy([&] { loose.SetDisplayType(&doc_, 0, "B"); }).code, 1);
    EXPECT_EQ(Shown(), "AB") << "refusals change nothing";
    // B was asked for as master in the first refused case, so this also checks that the refusal
    // did not leave the column marked.
    EXPECT_EQ(b_->GetIsDispMaster(), 0);
    // C was created as an ordinary column, kind 2, and can still fill the master place. The
    // display flag records that role, separately from the kind.
    rows_->SetDisplayType(&doc_, 1, "C");
    EXPECT_EQ(Shown(), "CB");
    EXPECT_EQ(c_->GetIsDispMaster(), 1) << "chosen for the master column";
    // The point does have a column "B", so the missing session is the cause of the code.
    Master unbound(nullptr);
    unbound.Add("B", 2);
    EXPECT_EQ(RaisedBy([&] { unbound.SetDisplayType(&doc_, 0, "B"); }).code, 1) << "no session";
}

TEST_F(ControlPointDisplayPageTest, AFailedColumnCheckOnSetDisplayFormatIs128) {
    auto* bad = new BadColumns(rows_->GetSession());
    bad->Add("A", 1);
    CQDELDisprayColObjectNew* shown = bad->Add("B", 2);
    layout_->GetRowList()->GetAdminPointArray()->Add(bad);
    // The column has to be on the page for the check to matter, since a column that is not shown
    // is refused with 38.
    Show({shown});
    // The width is noted beforehand so that the last check holds whatever the default is.
    const unsigned long before = shown->GetWidth();
    EXPECT_EQ(RaisedBy([&] { bad->SetDisplayFormat(&doc_, 0, 2, 10); }).code, 128);
    int code = 0;
    LUMCString text;
    bad->GetSession()->GetInternalErrorInfo(&code, &text);
    EXPECT_EQ(code, 0x37003000);
    EXPECT_EQ(shown->GetWidth(), before);
}

TEST_F(ControlPointDisplayPageTest, DisplayFormatWidthLimits) {
    // Only the ordinary column is shown. That lets selector 0 succeed and makes selector 1 fail
    // further down.
    Show({b_});
    rows_->SetDisplayFormat(&doc_, 0, 2, 256);
    int kind = 0, width = 0;
    rows_->GetDisplayFormat(0, &kind, &width);
    EXPECT_EQ(std::to_string(kind) + "/" + std::to_string(width), "2/256");
    // The range 0 to 256 is enforced for kind 1 as well as kind 2, so a bad width is refused
    // whichever kind comes with it.
    for (const int bad : {257, -1})
        for (const int k : {1, 2})
            EXPECT_EQ(RaisedBy([&] { rows_->SetDisplayFormat(&doc_, 0, k, bad); }).code, 38) << bad << "/" << k;
    EXPECT_EQ(RaisedBy([&] { rows_->SetDisplayFormat(&doc_, 0, 3, 10); }).code, 38);
    EXPECT_EQ(RaisedBy([&] { rows_->SetDisplayFormat(&doc_, 1, 2, 10); }).code, 38) << "master column not shown";
    EXPECT_EQ(RaisedBy([&] { condition_->SetDisplayFormat(&doc_, 0, 2, 10); }).code, 38) << "condition";
    rows_->GetDisplayFormat(0, &kind, &width);
    // Seven refused calls lie between the write and this read, and the width is still 256.
    EXPECT_EQ(width, 256);
    rows_->SetDisplayFormat(&doc_, 0, 1, 0);
    rows_->GetDisplayFormat(0, &kind, &width);
    EXPECT_EQ(kind, 1);
}

} // namespace

namespace {

// A time point "Month" with one time display column whose heading a case picks; the catalogue holds
// the relative words in both languages.
class ControlPointRelativeTextTest : public lumo::testing::PointSessionTest {
protected:
    ControlPointRelativeTextTest() {
        // The unit and direction words begin with a space because they are joined directly to the
        // number: "3", " months" and " ago" give "3 months ago".
        const std::vector<lumc::testing::CatalogueMessage> words = {{8, 'I', "today"},
                                                                    {9, 'I', "this month"},
                                                                    {10, 'I', " days"},
                                                                    {11, 'I', " months"},
                                                                    {12, 'I', " ago"},
                                                                    {13, 'I', " ahead"},
                                                                    {14, 'I', "tomorrow"},
                                                                    {15, 'I', "yesterday"},
                                                                    {16, 'I', "last month"},
                                                                    {17, 'I', "next month"},
                                                                    {105, 'I', lumo::testing::kAllButText},
                                                                    {106, 'I', lumo::testing::kNoneText}};
        // Both files get the same words, so the expected texts do not depend on which one is read.
        // They are written before the test bodies call Session.
        EXPECT_TRUE(lumc::testing::WriteCatalogue(dir_.Path("LUM45.msg"), words));
        EXPECT_TRUE(lumc::testing::WriteCatalogue(dir_.Path("LUM45.msg.english"), words));
    }
    class Month : public CQDELTimePointObjectNew {
    public:
        Month(CZovEdizSession* session, const std::string& heading) : CQDELTimePointObjectNew(session) {
            SetData(5, LUMCString("Month"), 0, 6, 6);
            auto* column = new CQDELDisplayTimeObjectNew();
            // The heading given here, not the point's own "Month", leads the relative text, as in
            // "M: last month-next month".
            column->SetData(7, LUMCString(heading.c_str()), 2, this);
            m_arrDispray.Add(column);
        }
    };
};

TEST_F(ControlPointRelativeTextTest, RelativeWordsFromTheCatalogue) {
    CZovEdizSession* session = Session();
    ASSERT_NE(session, nullptr);
    // Kind 2 counts months and kind 3 days; direction 1 is the past and 2 the future. Count 0
    // gives the word for the current period, 1 a word of its own such as "yesterday", and more a
    // number with unit and direction. In the last row, 0 gives "today" and 5 gives "5 days ahead".
    struct Case {
        int kind, fromDirection, fromCount, toDirection, toCount;
        const char* want;
    } const cases[] = {
        {2, 1, 1, 2, 1, "M: last month-next month"},
        {2, 1, 3, 2, 0, "M: 3 months ago-this month"},
        {3, 1, 1, 2, 1, "M: yesterday-tomorrow"},
        {3, 2, 0, 2, 5, "M: today-5 days ahead"},
    };
    for (const Case& c : cases) {
        Month point(session, "M");
        // Months and days have separate count arguments on each side of the period. The count goes
        // into the one that fits the kind, and the other stays 0.
        const bool days = c.kind == 3;
        point.SetPeriodEx(1, c.kind, 0, 0, 0, 0, 0, 0, c.fromDirection, days ? 0 : c.fromCount, days ? c.fromCount : 0,
                          c.toDirection, days ? 0 : c.toCount, days ? c.toCount : 0);
        std::string text;
        point.GetRelativeString(1, &text);
        EXPECT_EQ(text, c.want);
        point.GetRelativeString(3, &text);
        // Dropping the first three characters removes "M: ", so only the period part must appear
        // in the condition text, whatever surrounds it.
        EXPECT_NE(text.find(std::string(c.want).substr(3)), std::string::npos) << "condition: " << text;
    }
}

TEST_F(ControlPointRelativeTextTest, LongTextIsCutOnAShiftJisCharacter) {
    CZovEdizSession* session = Session();
    ASSERT_NE(session, nullptr);
    const std::string wide = "\x82\xa0";
    std::string many;
    // This makes 1200 bytes, so the heading alone passes the limit and the period never reaches
    // the result.
    for (int i = 0; i < 600; ++i)
        many += wide;
    // The text is heading ": " period; the cut keeps at most 1024 - 6 bytes. With one leading byte
    // the boundary at byte 1018 falls inside a character, with two it ends one.
    struct Case {
        const char* lead;
        // With "M", 508 characters end at byte 1017, and one more would need byte 1019, so one
        // byte of room stays unused. With "MM" they end exactly at 1018.
        std::size_t kept;
    } const cases[] = {{"M", 1 + 508 * 2}, {"MM", 2 + 508 * 2}};
    for (const Case& c : cases) {
        Month point(session, c.lead + many);
        point.SetPeriodEx(1, 2, 0, 0, 0, 0, 0, 0, 1, 1, 0, 2, 1, 0);
        std::string text;
        point.GetRelativeString(1, &text);
        // The extra 4 bytes are the " ..." added after the cut, giving totals of 1021 and 1022.
        EXPECT_EQ(text.size(), c.kept + 4) << c.lead;
        EXPECT_EQ(text, (c.lead + many).substr(0, c.kept) + " ...") << c.lead;
    }
}

} // namespace
