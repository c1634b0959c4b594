// The periods of a time control point through the public number forms: the records each kind stores,
// what the two readers report, the refused arguments, and the copy through a year-month-day chain with
// its refusals (a level of another class, a loop of links).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "lumvw.h"
#include "objects/adminpoint.h"
#include "objects/controlpoint.h"
#include "objects/datadetailobject.h"
#include "objects/docpage.h"
#include "objects/timepoint.h"
#include "objects/timetemplate.h"
#include "objects_test_support.h"
#include "session/session.h"

namespace {

using lumo::testing::Raised;
using lumo::testing::RaisedBy;

// Writes a record as form/unit/year/month/day, with month and day read as signed numbers: three
// months back shows as 2/4/0/-3/0 instead of 65533.
std::string Describe(const DICDateInfo& date) {
    return std::to_string(date.form) + "/" + std::to_string(date.unit) + "/" + std::to_string(date.year) + "/" +
           std::to_string(static_cast<std::int16_t>(date.month)) + "/" +
           std::to_string(static_cast<std::int16_t>(date.day));
}

// The fourteen outputs of GetPeriodEx, preset to a marker so that untouched ones show.
struct PeriodEx {
    // -9 is no value the tests expect from a reader, so a -9 in a description proves that the
    // output was not written.
    int kind = -9, fromYear = -9, fromMonth = -9, fromDay = -9, toYear = -9, toMonth = -9, toDay = -9;
    int fromDirection = -9, fromMonths = -9, fromDays = -9, toDirection = -9, toMonths = -9, toDays = -9;
    std::string Absolute() const {
        return std::to_string(kind) + ":" + std::to_string(fromYear) + "/" + std::to_string(fromMonth) + "/" +
               std::to_string(fromDay) + "-" + std::to_string(toYear) + "/" + std::to_string(toMonth) + "/" +
               std::to_string(toDay);
    }
    std::string Relative() const {
        return std::to_string(kind) + ":" + std::to_string(fromDirection) + "," + std::to_string(fromMonths) + "," +
               std::to_string(fromDays) + "-" + std::to_string(toDirection) + "," + std::to_string(toMonths) + "," +
               std::to_string(toDays);
    }
};

// Starts from fresh markers on each call, so nothing from an earlier read can hide a missing
// write.
PeriodEx ReadEx(CControlPoint& point, int period) {
    PeriodEx p;
    point.GetPeriodEx(period, &p.kind, &p.fromYear, &p.fromMonth, &p.fromDay, &p.toYear, &p.toMonth, &p.toDay,
                      &p.fromDirection, &p.fromMonths, &p.fromDays, &p.toDirection, &p.toMonths, &p.toDays);
    return p;
}

// The older reader with the same markers. As GetPeriod sets its outputs to 0 once the type is
// accepted, the descriptions contain zeros where ReadEx shows -9.
std::string Read(CControlPoint& point, int period) {
    int v[7] = {-9, -9, -9, -9, -9, -9, -9};
    point.GetPeriod(period, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
    return std::to_string(v[0]) + ":" + std::to_string(v[1]) + "/" + std::to_string(v[2]) + "/" + std::to_string(v[3]) +
           "-" + std::to_string(v[4]) + "/" + std::to_string(v[5]) + "/" + std::to_string(v[6]);
}

// Passes zeros for the offset arguments. Direction 0 would be refused for kinds 2 and 3, so this
// helper suits only the kinds without offsets.
void SetAbsolute(CControlPoint& point, int period, int kind, int fy, int fm, int fd, int ty, int tm, int td) {
    point.SetPeriodEx(period, kind, fy, fm, fd, ty, tm, td, 0, 0, 0, 0, 0, 0);
}

// Puts the count into days for kind 3 and into months otherwise, with 0 in the argument that the
// kind ignores.
void SetRelative(CControlPoint& point, int kind, int fromDirection, int fromCount, int toDirection, int toCount) {
    const bool days = kind == 3;
    point.SetPeriodEx(1, kind, 0, 0, 0, 0, 0, 0, fromDirection, days ? 0 : fromCount, days ? fromCount : 0, toDirection,
                      days ? 0 : toCount, days ? toCount : 0);
}

// A year-month-day chain of time points on one session.
class ControlPointPeriodsTest : public ::testing::Test {
protected:
    // Three levels, so that the middle one has a neighbour on both sides. Points built with 6, 6
    // pass the type check, while those built with 3, 3 further down are refused with 19.
    ControlPointPeriodsTest() {
        const char* heads[] = {"Year", "Month", "Day"};
        for (int i = 0; i < 3; ++i) {
            levels_[i] = std::make_unique<CQDELTimePointObjectNew>(&session_);
            levels_[i]->SetData(100 + i, LUMCString(heads[i]), 0, 6, 6);
        }
        Link(*levels_[0], *levels_[1]);
        Link(*levels_[1], *levels_[2]);
    }
    // Both directions are set because the walk follows parent links upwards and child links
    // downwards.
    static void Link(CQDELAdminPointObjectNew& parent, CQDELAdminPointObjectNew& child) {
        parent.SetChildViewPoint(&child);
        child.SetParentViewPoint(&parent);
    }
    CQDELTimePointObjectNew& Year() { return *levels_[0]; }
    CQDELTimePointObjectNew& Month() { return *levels_[1]; }
    CQDELTimePointObjectNew& Day() { return *levels_[2]; }
    std::string InternalMessage() {
        int code = 0;
        LUMCString text;
        session_.GetInternalErrorInfo(&code, &text);
        return std::to_string(code);
    }

    // Declared before the levels, which hold its address, so that it is destroyed after them.
    CZovEdizSession session_;
    std::unique_ptr<CQDELTimePointObjectNew> levels_[3];
};

TEST_F(ControlPointPeriodsTest, RelativeMonthsStoreSignedOffsetsInBothPeriods) {
    // Three months before up to zero months after: -3 goes into the month word of the start, and
    // the end is all zero apart from form and unit.
    SetRelative(Month(), 2, 1, 3, 2, 0);
    DICDateInfo from{}, to{};
    Month().GetSoutaiDateAgg(&from, &to);
    EXPECT_EQ(Describe(from) + " " + Describe(to), "2/4/0/-3/0 2/4/0/0/0");
    Month().GetSoutaiDateCond(&from, &to);
    EXPECT_EQ(Describe(from) + " " + Describe(to), "2/4/0/-3/0 2/4/0/0/0");
    EXPECT_EQ(Month().GetAllFlagAgg(), 2);
    EXPECT_EQ(Month().GetAllFlagCond(), 2);
    // Periods 1 and 3 read aggregation and condition, so equal answers show that one call with
    // period 1 set both.
    for (int period : {1, 3})
        EXPECT_EQ(ReadEx(Month(), period).Relative(), "2:1,3,0-2,0,0") << period;
    // The older form has no place for an offset.
    EXPECT_EQ(Read(Month(), 1), "1:0/0/0-0/0/0");
}

// Tests the upper limit in both directions. 999 days before is stored as -999 in the day word and
// must come back as direction 1 with 999.
TEST_F(ControlPointPeriodsTest, RelativeDaysAcceptCountsUpTo999) {
    SetRelative(Month(), 3, 2, 999, 1, 999);
    EXPECT_EQ(ReadEx(Month(), 3).Relative(), "3:2,0,999-1,0,999");
    DICDateInfo from{}, to{};
    Month().GetSoutaiDateCond(&from, &to);
    EXPECT_EQ(Describe(from) + " " + Describe(to), "2/7/0/0/999 2/7/0/0/-999");
}

TEST_F(ControlPointPeriodsTest, AbsoluteMonthPeriodReportsNoDaysAndSetsTheConditionToo) {
    // Days are given although the kind is months: they reach the record, but neither reader may
    // show them.
    SetAbsolute(Month(), 1, 0, 2008, 4, 15, 2008, 9, 30);
    const PeriodEx ex = ReadEx(Month(), 3);
    EXPECT_EQ(ex.Absolute(), "0:2008/4/-9-2008/9/-9");
    EXPECT_EQ(ex.Relative(), "0:-9,-9,-9--9,-9,-9"); // untouched outputs keep their values
    // Same period as above, but with 0 for the days, because the older reader clears its outputs
    // first.
    EXPECT_EQ(Read(Month(), 3), "0:2008/4/0-2008/9/0");
    DICDateInfo from{}, to{};
    Month().GetDateCond(&from, &to);
    EXPECT_EQ(Describe(from) + " " + Describe(to), "0/4/2008/4/15 0/4/2008/9/30");

    // Now through period 2 and with days, which must replace both periods again.
    SetAbsolute(Month(), 2, 1, 2008, 4, 15, 2008, 9, 30);
    EXPECT_EQ(ReadEx(Month(), 1).Absolute(), "1:2008/4/15-2008/9/30");
    EXPECT_EQ(Read(Month(), 3), "1:2008/4/15-2008/9/30");
}

// Choosing all periods through SetPeriodEx switches the flags only. The readers show kind 28
// without dates, while the record still holds the earlier ones.
TEST_F(ControlPointPeriodsTest, AllPeriodsKeepTheStoredDates) {
    SetAbsolute(Month(), 1, 1, 2008, 4, 15, 2008, 9, 30);
    SetAbsolute(Month(), 3, 28, 0, 0, 0, 0, 0, 0);
    for (int period : {1, 3}) {
        EXPECT_EQ(ReadEx(Month(), period).Absolute(), "28:-9/-9/-9--9/-9/-9") << period;
        EXPECT_EQ(Read(Month(), period), "28:0/0/0-0/0/0") << period;
    }
    DICDateInfo from{}, to{};
    Month().GetDateAgg(&from, &to);
    EXPECT_EQ(Describe(from) + " " + Describe(to), "0/7/2008/4/15 0/7/2008/9/30");
}

TEST_F(ControlPointPeriodsTest, BadNumbersAreRefusedBeforeAnyChange) {
    SetAbsolute(Month(), 1, 0, 2008, 4, 1, 2008, 9, 1);
    // Passes the one count as both months and days, so each case reaches the check whichever kind
    // it uses. The calendar dates are valid ones that differ from the stored period, so a wrongly
    // accepted call would show.
    const auto setEx = [&](int period, int kind, int fromDirection, int fromCount, int toDirection, int toCount) {
        return RaisedBy([&] {
                   Month().SetPeriodEx(period, kind, 2001, 1, 1, 2001, 2, 1, fromDirection, fromCount, fromCount,
                                       toDirection, toCount, toCount);
               })
            .code;
    };
    // Each case has one wrong argument. The limits are tried just outside: period 0 and 4, count
    // -1 and 1000, direction 0 and 3; the wrong end is sometimes the start and sometimes the end.
    struct Case {
        const char* name;
        int period, kind, fromDirection, fromCount, toDirection, toCount;
    } const cases[] = {
        {"period 0", 0, 0, 1, 1, 1, 1},    {"period 4", 4, 0, 1, 1, 1, 1},       {"kind 4", 1, 4, 1, 1, 1, 1},
        {"kind -1", 1, -1, 1, 1, 1, 1},    {"months 1000", 1, 2, 1, 1000, 2, 0}, {"days 1000", 1, 3, 1, 0, 2, 1000},
        {"months -1", 1, 2, 1, -1, 2, 0},  {"days -1", 1, 3, 1, 0, 2, -1},       {"direction 0", 1, 2, 0, 1, 2, 0},
        {"direction 3", 1, 3, 1, 1, 3, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(setEx(c.period, c.kind, c.fromDirection, c.fromCount, c.toDirection, c.toCount), 38) << c.name;
    // The neighbours are read too, since a refused call must not have started the copy through the
    // chain.
    for (auto* level : {&Year(), &Month(), &Day()})
        EXPECT_EQ(Read(*level, 1), "0:2008/4/0-2008/9/0");

    // The readers differ here on purpose: the older one answers zeros for an unknown period, the
    // newer one refuses it with 38.
    for (int period : {0, 4}) {
        EXPECT_EQ(Read(Month(), period), "0:0/0/0-0/0/0") << period;
        EXPECT_EQ(RaisedBy([&] { ReadEx(Month(), period); }).code, 38) << period;
    }
}

// The two readers and the setter each run the type check themselves, so all three are tried with a
// point of another type.
TEST_F(ControlPointPeriodsTest, OnlyTimeControlPointsHavePeriods) {
    CQDELAdminPointObjectNew master(&session_);
    master.SetData(7, LUMCString("Shop"), 0, 3, 3);
    EXPECT_EQ(RaisedBy([&] { Read(master, 1); }).code, 19);
    EXPECT_EQ(RaisedBy([&] { ReadEx(master, 1); }).code, 19);
    EXPECT_EQ(RaisedBy([&] { SetAbsolute(master, 1, 0, 2008, 1, 1, 2008, 2, 1); }).code, 19);
}

// First a relative period set in the middle, which has to go both ways, then an absolute one set
// on the lowest level, which has to pass two links upwards.
TEST_F(ControlPointPeriodsTest, ChangeOnTheMiddleLevelReachesTheLevelsAboveAndBelow) {
    SetRelative(Month(), 2, 1, 6, 2, 1);
    for (auto* level : {&Year(), &Month(), &Day()})
        EXPECT_EQ(ReadEx(*level, 3).Relative(), "2:1,6,0-2,1,0");
    SetAbsolute(Day(), 1, 1, 2010, 1, 2, 2010, 3, 4);
    for (auto* level : {&Year(), &Month(), &Day()})
        EXPECT_EQ(ReadEx(*level, 1).Absolute(), "1:2010/1/2-2010/3/4");
}

TEST_F(ControlPointPeriodsTest, LevelOfAnotherClassIsAnInternalError) {
    struct Case {
        const char* name;
        bool above;
        bool templateLevel;
        // The decimal form of the codes for a wrong level above (0x37001001) and below
        // (0x37001002), as they appear in the message.
        const char* code;
    } const cases[] = {
        {"master above", true, false, "922750977"},
        {"master below", false, false, "922750978"},
        {"template above", true, true, "922750977"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CQDELAdminPointObjectNew> other;
        if (c.templateLevel)
            other = std::make_unique<CQDELTimeTemplateObjectNew>(&session_);
        else
            other = std::make_unique<CQDELAdminPointObjectNew>(&session_);
        // The foreign level is attached at the outer end of the chain, so the walk copies at least
        // one good level before it meets it.
        if (c.above)
            Link(*other, Year());
        else
            Link(Day(), *other);
        const Raised r = RaisedBy([&] { SetRelative(Month(), 2, 1, 2, 2, 0); });
        EXPECT_EQ(r.code, 128) << c.name;
        // The 4 is the status of the refusal, and the number after it is the code the walk left in
        // the session.
        EXPECT_EQ(r.message, std::string("Internal Error (4:") + c.code + ") - ") << c.name;
        // What was stored before the walk stays: this level, and the levels copied before the refusal.
        EXPECT_EQ(ReadEx(Month(), 1).Relative(), "2:1,2,0-2,0,0") << c.name;
        // The year is copied in all three cases: upwards it comes before the foreign level, and
        // the downward pass starts only after the upward one is complete.
        EXPECT_EQ(ReadEx(Year(), 1).kind, 2) << c.name;
        // The links are cut before `other` is destroyed at the end of the round; otherwise the
        // next case would walk into a freed level.
        Year().SetParentViewPoint(nullptr);
        Day().SetChildViewPoint(nullptr);
    }
}

TEST_F(ControlPointPeriodsTest, LoopOfLinksIsRefusedInsteadOfWalkedForever) {
    Link(Day(), Year()); // day's child is the year, the year's parent the day
    // The walk goes up from the month to the year, from there to the day, and from the day back to
    // the month. The month is in the visited set from the start, so the upward pass ends with a
    // refusal.
    const Raised r = RaisedBy([&] { SetAbsolute(Month(), 1, 0, 2008, 1, 1, 2008, 2, 1); });
    EXPECT_EQ(r.code, 128);
    EXPECT_EQ(r.message.rfind("Internal Error (4:", 0), 0U) << r.message;
}

} // namespace

namespace {

// A document of `pages` pages, each with a time point "Month" in its row heads and a master "Shop" in its
// column heads (the lists own them), and a data item of a normal database on every page.
struct PagedDocument {
    // A new document already has one page, so only pages - 1 are added. The points are made with
    // new and handed to the layout's lists; rows_ only remembers their addresses for the tests.
    void Build(int pages) {
        for (int i = 1; i < pages; ++i)
            doc_.AddDocument();
        LUMCArray<void*, void*> all;
        doc_.GetDocumentPageArray(&all);
        for (int i = 0; i < all.GetSize(); ++i) {
            auto* page = static_cast<CZovEdizDocPageNew*>(all.GetAt(i));
            CQDEPLayoutNew* layout = page->GetLayoutObject();
            auto* month = new CQDELTimePointObjectNew();
            // The time point gets the same number and head on each page, which makes it the
            // counterpart that a change on one page has to reach.
            month->SetData(200, LUMCString("Month"), 0, 6, 6);
            month->SetDocument(&doc_);
            layout->GetRowList()->GetAdminPointArray()->Add(month);
            auto* shop = new CQDELAdminPointObjectNew(nullptr, &doc_);
            shop->SetData(300, LUMCString("Shop"), 0, 3, 3);
            layout->GetColumnList()->GetAdminPointArray()->Add(shop);
            rows_.push_back(month);
            // Type 1 is the normal database; the tests add an item of type 8 on top of it where
            // they need a text database.
            AddItem(i, 1);
        }
    }
    void AddItem(int page, unsigned long dbType) {
        LUMCArray<void*, void*> all;
        doc_.GetDocumentPageArray(&all);
        CQDEPDataListNew* data = static_cast<CZovEdizDocPageNew*>(all.GetAt(page))->GetLayoutObject()->GetDataList();
        CQDELDataDetailObjectNew item(nullptr, &doc_);
        item.SetDBType(dbType);
        data->LayoutInsertString(data->GetCount(), &item);
    }
    // The time point that stands in the columns of page 0 instead of the master.
    CQDELTimePointObjectNew* TimeInColumns() {
        // Appended to the column list next to "Shop", so that its place is the columns and only
        // its own page is examined.
        auto* point = new CQDELTimePointObjectNew();
        point->SetData(201, LUMCString("Week"), 0, 6, 6);
        point->SetDocument(&doc_);
        doc_.GetActiveDocument()->GetLayoutObject()->GetColumnList()->GetAdminPointArray()->Add(point);
        return point;
    }
    // Gives the refusal code, or -1 when nothing was raised.
    int ChangeToAll(CControlPoint& point) {
        return RaisedBy([&] { point.ChangePeriod(28, 0, 0, 0, 0, 0, 0); }).code;
    }

    CZovEdizDoc doc_;
    // Index i is the row point of page i. The document's lists own the points, so nothing is
    // deleted through this vector.
    std::vector<CQDELTimePointObjectNew*> rows_;
};

class ControlPointPeriodsChangeTest : public ::testing::Test, protected PagedDocument {};

TEST_F(ControlPointPeriodsChangeTest, AllPeriodsAreRefusedByTheTextDatabasesOfTheExaminedPages) {
    struct Case {
        const char* name;
        int pages;
        bool inColumns;
        int textPage; // -1: none
        int code;
    } const cases[] = {
        {"columns, text item on the other page", 2, true, 1, -1},
        {"columns, text item on its page", 2, true, 0, 150},
        {"rows of three pages, text item on the last", 3, false, 2, 150},
        {"rows of three pages, no text item", 3, false, -1, -1},
        {"rows of one page, text item", 1, false, 0, 150},
    };
    for (const Case& c : cases) {
        // A fresh document for each case, so that text items of an earlier case cannot refuse a
        // later one.
        PagedDocument fixture;
        fixture.Build(c.pages);
        if (c.textPage >= 0)
            fixture.AddItem(c.textPage, 8);
        CControlPoint& point = c.inColumns ? *fixture.TimeInColumns() : *fixture.rows_[0];
        // A known month period is stored first, which makes visible whether a refused change has
        // left it alone.
        point.SetPeriodEx(1, 0, 2008, 4, 1, 2008, 9, 1, 0, 0, 0, 0, 0, 0);
        EXPECT_EQ(fixture.ChangeToAll(point), c.code) << c.name;
        EXPECT_EQ(Read(point, 1), c.code == -1 ? "28:0/0/0-0/0/0" : "0:2008/4/0-2008/9/0") << c.name;
    }
}

// Two ways to miss the layout with the same code 1: a point whose document has pages but does not
// show it, and a point without a document, for which there are no pages to search.
TEST_F(ControlPointPeriodsChangeTest, AllPeriodsNeedThePointInSomeLayout) {
    Build(2);
    CQDELTimePointObjectNew loose;
    loose.SetData(200, LUMCString("Month"), 0, 6, 6);
    // Same number and head as the points in the rows, yet it must not be taken for one of them.
    loose.SetDocument(&doc_);
    const Raised r = RaisedBy([&] { loose.ChangePeriod(28, 0, 0, 0, 0, 0, 0); });
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.message, "Not Found ControlPoint in the layout.");
    EXPECT_FALSE(r.onServer);

    CQDELTimePointObjectNew homeless;
    homeless.SetData(200, LUMCString("Month"), 0, 6, 6);
    EXPECT_EQ(RaisedBy([&] { homeless.ChangePeriod(28, 0, 0, 0, 0, 0, 0); }).code, 1);
}

TEST_F(ControlPointPeriodsChangeTest, ChangeReachesTheOtherPagesAndMarksTheFreeConditions) {
    Build(2);
    // Changed on page 0 only; the reads below look at periods 3 and 1 on different pages, so they
    // cover the second period and the page copy together.
    rows_[0]->ChangePeriod(1, 2009, 1, 5, 2009, 6, 20);
    EXPECT_EQ(Read(*rows_[0], 3), "1:2009/1/5-2009/6/20");
    EXPECT_EQ(Read(*rows_[1], 1), "1:2009/1/5-2009/6/20");
    CControlPoint::TextList free;
    rows_[0]->GetFreeCond(&free);
    ASSERT_EQ(free.GetSize(), 1);
    EXPECT_EQ(free[0].bytes(), "Dummy");
    // A second change finds the mark already there and must not add another one.
    rows_[0]->ChangePeriod(0, 2009, 2, 0, 2009, 3, 0);
    rows_[0]->GetFreeCond(&free);
    EXPECT_EQ(free.GetSize(), 1);

    // "All periods" is allowed here because both pages hold only normal data items. It must reach
    // the other page and empty the condition list.
    rows_[0]->ChangePeriod(28, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(Read(*rows_[1], 1), "28:0/0/0-0/0/0");
    rows_[0]->GetFreeCond(&free);
    EXPECT_EQ(free.GetSize(), 0);
}

TEST_F(ControlPointPeriodsChangeTest, TimeTemplateNeedsTheNewerClientAndServer) {
    // Built without a session, so client kind and server cannot be confirmed and the template is
    // refused with the same code as the master below.
    CQDELTimeTemplateObjectNew tmpl;
    tmpl.SetData(400, LUMCString("Fiscal"), 0, 11, 11);
    EXPECT_EQ(RaisedBy([&] { tmpl.ChangePeriod(0, 2008, 1, 0, 2008, 2, 0); }).code, 19);
    CQDELAdminPointObjectNew master;
    master.SetData(300, LUMCString("Shop"), 0, 3, 3);
    EXPECT_EQ(RaisedBy([&] { master.ChangePeriod(0, 2008, 1, 0, 2008, 2, 0); }).code, 19);
}

} // namespace

namespace {

// The text starts as "stale" so that an empty result proves it was cleared. An absolute period and
// "all periods" both give an empty text, while a period number out of range or a point of another
// type is refused.
TEST_F(ControlPointPeriodsTest, RelativeTextOnlyForARelativePeriodOfATimePoint) {
    std::string text = "stale";
    SetAbsolute(Month(), 1, 0, 2008, 4, 1, 2008, 9, 1);
    Month().GetRelativeString(1, &text);
    EXPECT_EQ(text, "");
    SetAbsolute(Month(), 1, 28, 0, 0, 0, 0, 0, 0);
    text = "stale";
    Month().GetRelativeString(3, &text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(RaisedBy([&] { Month().GetRelativeString(4, &text); }).code, 38);
    // Only now is the period relative, so the call gets past the empty answer and fails because
    // the point stands in no display column.
    SetRelative(Month(), 2, 1, 3, 2, 0);
    EXPECT_EQ(RaisedBy([&] { Month().GetRelativeString(1, &text); }).code, 19) << "no display column";

    CQDELAdminPointObjectNew master(&session_);
    master.SetData(7, LUMCString("Shop"), 0, 3, 3);
    EXPECT_EQ(RaisedBy([&] { master.GetRelativeString(1, &text); }).code, 19);
}

} // namespace
