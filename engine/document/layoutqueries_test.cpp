// What the command converter, the page and the document read of a layout, on layouts built in the
// test from control points, time points and data items (bound to a session on the analysis-server
// peer where the queries reach the server or the message catalogue).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "document/layout.h"
#include "layout_test_support.h"
#include "lists_test_support.h"
#include "lumvw.h"
#include "mfc_types.h"
#include "objects/closeobject.h"
#include "objects/datadetailobject.h"
#include "timepoint_test_support.h"

namespace {

using namespace lum_document::testing;
using lumvw::testing::AnswerRule;
using lumvw::testing::Field;
using lumvw::testing::Le16;
using Strings = std::vector<std::string>;
using TimeProbePoint = lumo::testing::TimeProbe<CQDELTimePointObjectNew>;

// SetData rewrites several fields at once, so the id, head and admit object are read back from the
// column and passed in again; only the type changes.
void SetColumnType(CQDELDisprayColObjectNew* column, unsigned short type) {
    column->SetData(column->GetId(), column->GetHead(), type, column->GetAdmitOb());
}

// Common helpers for the queries on top of the session fixture. Session() is called just by the
// tests that need a server or the message catalogue; the others build a layout and query it
// without one.
class LayoutQueryTest : public LayoutSessionTest {
protected:
    // A control point of one display column placed in the condition list.
    CQDELAdminPointObjectNew* AddPointCondition(CQDEPLayoutNew& layout, const std::string& head) {
        // The point gets exactly one display column, so ColumnsOf(point)[0] is the column to
        // paste. Its number comes from next_, which starts at 100 and so stays clear of the small
        // numbers the tests give their own points.
        auto* point = MakePoint({next_++, head, {}, {{1, head}}}, &destroyed_);
        layout.GetCondList()->Paste(layout.GetCondList()->GetCount(), ColumnsOf(point)[0], point);
        return point;
    }
    // A copy of the item as a data-item condition at the end of the condition list; the list's copy.
    static CQDELDataDetailObjectNew* AddItemCondition(CQDEPLayoutNew& layout, CQDELDataDetailObjectNew* item) {
        // Takes over the caller's item and deletes it on return, since the list keeps a copy. A
        // pointer to the passed item is dangling afterwards; go on with the returned one.
        std::unique_ptr<CQDELDataDetailObjectNew> model(item);
        Texts none;
        CQDEPCondListNew& list = *layout.GetCondList();
        const int at = list.GetCount();
        // The parameter is declared as a display column, so the item travels as its CZovedizObject
        // address under a reinterpret_cast. The read-back below goes through the same base class;
        // casting straight between the item and the column type would give a wrong address if the
        // base did not lie at offset zero.
        EXPECT_EQ(list.InsertString(at, 0, nullptr, none, none,
                                    reinterpret_cast<CQDELDisprayColObjectNew*>(static_cast<CZovedizObject*>(item))),
                  1);
        return static_cast<CQDELDataDetailObjectNew*>(static_cast<CZovedizObject*>(list.GetDetailArray()->GetAt(at)));
    }
    // Adds the pointer itself, without a copy, unlike AddItemCondition. A test can therefore still
    // refer to the item by the same pointer, and none of them deletes it afterwards.
    static void AddData(CQDEPLayoutNew& layout, CQDELDataDetailObjectNew* item) {
        layout.GetDataList()->GetDataArray()->Add(item);
    }

    // Its address goes into the control points made here. As a fixture member it outlives the
    // layouts and points local to a test body, so a point may still write to it while it is being
    // destroyed.
    int destroyed_ = 0;
    std::uint32_t next_ = 100;
};

// ---- Control points of the axes ----------------------------------------------------------------------

TEST_F(LayoutQueryTest, AdmitIdsListConditionsThenRowsThenColumns) {
    // The axes are filled in the order columns, rows, conditions, the reverse of the expected
    // answer, so the result cannot come from the order of insertion. Axis codes seen here are 1
    // for columns, 2 for rows and 3 for conditions.
    CQDEPLayoutNew layout;
    auto* a = MakePoint({1, "A", {}, {{1, "A"}}}, &destroyed_);
    auto* b = MakePoint({2, "B", {}, {{1, "B"}}}, &destroyed_);
    Place(*layout.GetColumnList(), a);
    Place(*layout.GetRowList(), b);
    CQDELAdminPointObjectNew* c = AddPointCondition(layout, "C");

    LUMCArray<void*, void*> points;
    LUMCArray<unsigned int, unsigned int> axes;
    // An entry left in the output beforehand: the expected result has just c, b and a, so the
    // query must replace the contents and not append to them.
    points.Add(nullptr);
    layout.GetAllAdmitID(&points, &axes);
    EXPECT_EQ((std::vector<void*>(points.begin(), points.end())), (std::vector<void*>{c, b, a}));
    EXPECT_EQ((std::vector<unsigned int>(axes.begin(), axes.end())), (std::vector<unsigned int>{3, 2, 1}));
    EXPECT_EQ(layout.GetLocateAPO(c), 3);

    // The MFC overload has to give the same order: c comes first, and the column axis code 1 comes
    // last.
    CPtrArray mfcPoints;
    CUIntArray mfcAxes;
    layout.GetAllAdmitID(&mfcPoints, &mfcAxes);
    ASSERT_EQ(mfcAxes.GetSize(), 3);
    EXPECT_EQ(mfcPoints.GetAt(0), c);
    EXPECT_EQ(mfcAxes.GetAt(2), 1u);
}

// A data-item condition before a control point's entry takes no position.
TEST_F(LayoutQueryTest, DisplayIdsOfAllAxesSkipDataItemConditions) {
    CQDEPLayoutNew layout;
    // Two columns on one point give two entries with the same axis code. Only A2 gets type 2,
    // which shows that the types run parallel to the displays.
    auto* a = MakePoint({1, "A", {}, {{1, "A1"}, {2, "A2"}}}, &destroyed_);
    SetColumnType(ColumnsOf(a)[1], 2);
    Place(*layout.GetColumnList(), a);
    Place(*layout.GetRowList(), MakePoint({2, "B", {}, {{1, "B"}}}, &destroyed_));
    // The order matters: the item takes position 0 of the condition list and C's column position
    // 1, so a query that used list positions directly would be off by one.
    AddItemCondition(layout, MakeItem("D1", "S.T1", "S.P"));
    CQDELAdminPointObjectNew* c = AddPointCondition(layout, "C");
    SetColumnType(ColumnsOf(c)[0], 1);

    LUMCArray<void*, void*> displays;
    LUMCArray<unsigned int, unsigned int> types;
    LUMCArray<unsigned int, unsigned int> axes;
    layout.GetAllDisplayID(&displays, &types, &axes);
    // A1, A2, B and C's column make four; the data item adds none. The axes run columns, rows,
    // conditions here, the opposite of GetAllAdmitID, so the two results cannot be matched by
    // index.
    ASSERT_EQ(displays.GetSize(), 4);
    EXPECT_EQ(displays.GetAt(3), ColumnsOf(c)[0]);
    EXPECT_EQ((std::vector<unsigned int>(axes.begin(), axes.end())), (std::vector<unsigned int>{1, 1, 2, 3}));
    EXPECT_EQ(types.GetAt(1), 2u);
    EXPECT_EQ(types.GetAt(3), 1u);

    CPtrArray mfcDisplays;
    CUIntArray mfcTypes;
    CUIntArray mfcAxes;
    // With this old entry kept the size would be 5; the expected 4 shows that the MFC arrays are
    // emptied first.
    mfcAxes.Add(9);
    layout.GetAllDisplayID(&mfcDisplays, &mfcTypes, &mfcAxes);
    ASSERT_EQ(mfcAxes.GetSize(), 4);
    EXPECT_EQ(mfcAxes.GetAt(3), 3u);
}

// The two GetRoute overloads differ on a table without a route: both return 0, but the LUMCString
// one empties the output while the CString one leaves it alone. Callers must go by the return
// value, not by the text.
TEST_F(LayoutQueryTest, RoutesSortsAndTypesOfAControlPoint) {
    CQDEPLayoutNew layout;
    // The point is never placed on an axis. These queries work from the point passed in, so the
    // test keeps ownership of it.
    std::unique_ptr<PlainPoint> point(MakePoint({7, "P", {{"S.T1", "ROUTE1"}}, {}}, &destroyed_));
    LUMCString table("S.T1");
    LUMCString route("old");
    EXPECT_EQ(layout.GetRoute(point.get(), table, 0, &route), 1);
    EXPECT_EQ(route.bytes(), "ROUTE1");
    LUMCString other("S.T2");
    EXPECT_EQ(layout.GetRoute(point.get(), other, 0, &route), 0);
    EXPECT_EQ(route.bytes(), "");
    CString mfcTable("S.T2");
    CString mfcRoute("kept");
    EXPECT_EQ(layout.GetRoute(point.get(), mfcTable, 0, &mfcRoute), 0);
    EXPECT_STREQ(static_cast<const char*>(mfcRoute), "kept") << "the MFC route is written only on success";

    // Starts at a value other than the expected 0, so that a query which writes nothing is
    // noticed.
    unsigned short type = 99;
    EXPECT_EQ(layout.GetType(point.get(), &type), 1);
    EXPECT_EQ(type, 0);
    unsigned long key = 5;
    unsigned long direction = 5;
    EXPECT_EQ(layout.GetSortInf(point.get(), &key, &direction), 0) << "no sort key chosen";
}

// Time control points have no categories: nothing is asked and nothing is written but the type.
TEST_F(LayoutQueryTest, TimeControlPointsAnswerCategoryQueriesWithoutCategories) {
    CQDEPLayoutNew layout;
    TimePoints time(1);
    LUMCArray<unsigned long, unsigned long> ids;
    // 42 and 43 are entries that must survive: the category query on a time point returns 0 and
    // leaves the arrays as they were, yet still sets the type to 6.
    ids.Add(42);
    LUMCArray<void*, void*> objects;
    LUMCArray<unsigned long, unsigned long> codes;
    codes.Add(43);
    unsigned int type = 0;
    EXPECT_EQ(layout.GetCategoryInf(time[0].get(), &ids, &objects, &codes, &type), 0);
    EXPECT_EQ(type, 6u);
    EXPECT_EQ(ids.GetSize(), 1);
    EXPECT_EQ(codes.GetAt(0), 43u);

    // GetCondAggrInf behaves differently from GetCategoryInf on the same point: it returns 1 and
    // empties the marks. They are refilled before the second call so that the overload with the
    // extra long argument has something to empty too.
    LUMCArray<unsigned short, unsigned short> marks;
    marks.Add(1);
    type = 0;
    EXPECT_EQ(layout.GetCondAggrInf(time[0].get(), &ids, &objects, &marks, &type), 1);
    EXPECT_EQ(marks.GetSize(), 0);
    EXPECT_EQ(type, 6u);
    marks.Add(1);
    EXPECT_EQ(layout.GetCondAggrInf(time[0].get(), &ids, &objects, &marks, &type, 10L), 1);
    EXPECT_EQ(marks.GetSize(), 0);

    // A plain control point hands out what it holds, without a server to ask.
    std::unique_ptr<PlainPoint> plain(MakePoint({7, "P", {}, {}}, &destroyed_));
    // For a plain point the call succeeds even with no categories. The 42 kept since the start is
    // now gone, because a successful query replaces the ids.
    EXPECT_EQ(layout.GetCategoryInf(plain.get(), &ids, &objects, &codes, &type), 1);
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(ids.GetSize(), 0);
}

// ---- Periods ------------------------------------------------------------------------------------------

DICDateInfo Date(std::uint16_t form, std::uint16_t unit, std::uint16_t year, std::uint16_t month,
                 std::uint16_t day = 0) {
    // Value-initialised, so that fields without a parameter are zero and comparisons do not depend
    // on stack contents.
    DICDateInfo d{};
    d.form = form;
    d.unit = unit;
    d.year = year;
    d.month = month;
    d.day = day;
    return d;
}

// One point carries both an absolute and a relative condition period, and the all flag alone
// decides which one is reported. Flag 1 gives the absolute pair, 2 the relative pair, and 0
// neither, with unit 4 and a zero year and form.
TEST_F(LayoutQueryTest, ConditionPeriodByItsAllFlag) {
    CQDEPLayoutNew layout;
    TimeProbePoint point;
    point.SetData(500, LUMCString("T"), 0, 6, 0);
    point.AddCloseObject("S.T1");
    point.SetDateCond(Date(1, 7, 2024, 1, 1), Date(1, 7, 2024, 1, 31));
    point.SetSoutaiDateCond(Date(2, 4, 0, 0xFFFF), Date(2, 4, 0, 0));
    struct Case {
        int allFlag;
        unsigned long unit;
        std::uint16_t fromYear;
        std::uint16_t fromForm;
    };
    const Case cases[] = {{1, 7, 2024, 1}, {2, 4, 0, 2}, {0, 4, 0, 0}};
    for (const Case& c : cases) {
        point.SetAllFlagCond(c.allFlag);
        int rc = 0;
        unsigned long unit = 0;
        // Nines in each field tell a written field from an untouched one: under flag 0 the year
        // and form become 0 while the month is still 9.
        DICDateInfo from = Date(9, 9, 9, 9, 9);
        DICDateInfo to = Date(9, 9, 9, 9, 9);
        DICCloseDateInfo closing{};
        // The cast picks the overload with LUMCString texts; a bare nullptr would fit the CString
        // one as well. The null arguments are outputs this caller does not want.
        EXPECT_EQ(layout.GetTimeInfoCond(&rc, &point, &unit, &from, &to, nullptr, nullptr, nullptr,
                                         static_cast<LUMCString*>(nullptr), nullptr, nullptr, nullptr, &closing),
                  1)
            << c.allFlag;
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(unit, c.unit) << c.allFlag;
        EXPECT_EQ(from.year, c.fromYear) << c.allFlag;
        EXPECT_EQ(from.form, c.fromForm) << c.allFlag;
        EXPECT_EQ(to.form, c.fromForm) << c.allFlag;
        if (c.allFlag == 0) {
            EXPECT_EQ(from.month, 9) << "the whole range keeps the caller's other fields";
        }
    }
    // Calls the CString overload with the flag still at 0 from the last case. Both texts start
    // non-empty, so the empty results show that they are written.
    CString text9("x");
    CString text12("y");
    int rc = 0;
    unsigned long unit = 0;
    DICDateInfo from{};
    DICDateInfo to{};
    DICCloseDateInfo closing{};
    EXPECT_EQ(layout.GetTimeInfoCond(&rc, &point, &unit, &from, &to, nullptr, nullptr, nullptr, &text9, nullptr,
                                     nullptr, &text12, &closing),
              1);
    EXPECT_STREQ(static_cast<const char*>(text9), "");
    EXPECT_STREQ(static_cast<const char*>(text12), "");
}

// The same choice by flag as for the condition period, but for the aggregation period and with a
// single data item, so that only one table is involved. Several tables are handled by the two
// tests that follow.
TEST_F(LayoutQueryTest, AggregationPeriodOfOneTable) {
    struct Case {
        const char* name;
        int allFlag;
        DICDateInfo from;
        DICDateInfo to;
        unsigned long unit;
        std::uint16_t year;
    };
    const Case cases[] = {
        {"absolute days", 1, Date(1, 7, 2024, 1, 1), Date(1, 7, 2024, 2, 1), 7, 2024},
        {"relative months", 2, Date(2, 4, 0, 0xFFFE), Date(2, 4, 0, 0), 4, 0},
        {"whole range", 0, Date(1, 7, 2024, 1, 1), Date(1, 7, 2024, 2, 1), 4, 0},
    };
    for (const Case& c : cases) {
        // A new layout and point for each case, so that a period set for one case cannot answer
        // for another.
        CQDEPLayoutNew layout;
        AddData(layout, MakeItem("D1", "S.T1", "S.P"));
        TimeProbePoint point;
        point.SetData(500, LUMCString("T"), 0, 6, 0);
        point.AddCloseObject("S.T1");
        if (c.allFlag == 2) {
            point.SetSoutaiDateAgg(c.from, c.to);
        } else {
            // The whole-range case also comes through here and gets an absolute period. Its
            // expected year 0 and unit 4 show that flag 0 overrides the stored 2024 dates.
            point.SetDateAgg(c.from, c.to);
        }
        point.SetAllFlagAgg(c.allFlag);
        int rc = 0;
        unsigned long unit = 0;
        DICDateInfo from = Date(9, 9, 9, 9, 9);
        DICDateInfo to = Date(9, 9, 9, 9, 9);
        DICCloseDateInfo closing{};
        EXPECT_EQ(layout.GetTimeInfoAgg(&rc, &point, &unit, &from, &to, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, &closing),
                  1)
            << c.name;
        EXPECT_EQ(unit, c.unit) << c.name;
        EXPECT_EQ(from.year, c.year) << c.name;
        if (c.allFlag == 0) {
            // The fields are unsigned 16-bit and add up as int, so the sum is 0 only when all
            // three are 0.
            EXPECT_EQ(from.form + to.form + to.year, 0) << c.name;
            EXPECT_EQ(from.month, 9) << c.name << ": the caller's month stays";
        }
    }
}

// With items from two tables the whole range has to be worked out from closing-date objects. The
// use index must name one of the point's objects; otherwise the query returns 0 and leaves an
// error code in the session.
TEST_F(LayoutQueryTest, AggregationPeriodOverTablesWithoutACloseObjectInUseFails) {
    CZovEdizSession* session = Session();
    ASSERT_NE(session, nullptr);
    CQDEPLayoutNew layout;
    layout.SetSession(session);
    AddData(layout, MakeItem("D1", "S.T1", "S.P1"));
    AddData(layout, MakeItem("D2", "S.T2", "S.P2"));
    TimeProbePoint point(session);
    point.SetData(500, LUMCString("T"), 0, 6, 0);
    point.AddCloseObject("S.P1");
    point.SetUseIndex(3); // names no closing-date object
    point.SetAllFlagAgg(0);
    int rc = 0;
    unsigned long unit = 0;
    DICDateInfo from{};
    DICDateInfo to{};
    DICCloseDateInfo closing{};
    // Clears the session's error first, so that the code read below must have been set by this
    // query and not by the setup.
    session->SetInternalErrorInfo(0, LUMCString());
    EXPECT_EQ(layout.GetTimeInfoAgg(&rc, &point, &unit, &from, &to, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, &closing),
              0);
    int code = 0;
    LUMCString text("x");
    session->GetInternalErrorInfo(&code, &text);
    EXPECT_EQ(code, 0x0A000000);
    EXPECT_EQ(text.bytes(), "");
}

// The whole range over two tables: the months from the earliest oldest date to the latest latest date
// of the closing-date objects, as the server gives them.
TEST_F(LayoutQueryTest, AggregationPeriodOverTablesSpansTheCloseObjects) {
    constexpr std::uint16_t kAvailableOp = 3211;
    // Builds the date part of an answer. With two bytes for each Le16, one date takes 8 + 8 = 16
    // bytes and the block 32 + 56 = 88; placed at 324 it ends at 412, below the 444 given to
    // Answer. Changing the padding shifts whatever follows it.
    const auto dates = [](std::uint16_t fromYear, std::uint16_t fromMonth, std::uint16_t toYear,
                          std::uint16_t toMonth) {
        const auto date = [](std::uint16_t year, std::uint16_t month) {
            return Le16(0) + Le16(4) + Le16(year) + Le16(month) + std::string(8, '\0');
        };
        return date(fromYear, fromMonth) + date(toYear, toMonth) + std::string(56, '\0');
    };
    // Both rules use the same operation number, so only the relation id matched at 408 decides
    // which table gets which dates. The rules must be complete before Session() is called, because
    // their text is handed over there.
    AnswerRule first("avail_p1", kAvailableOp);
    first.Match(408, Field("S.P1-rel", 80)).Answer(444).Bytes(324, dates(2003, 5, 2006, 2));
    AnswerRule second("avail_p2", kAvailableOp);
    second.Match(408, Field("S.P2-rel", 80)).Answer(444).Bytes(324, dates(2001, 9, 2005, 12));
    CZovEdizSession* session = Session(first.str() + second.str());
    ASSERT_NE(session, nullptr);

    CQDEPLayoutNew layout;
    layout.SetSession(session);
    AddData(layout, MakeItem("D1", "S.T1", "S.P1"));
    AddData(layout, MakeItem("D2", "S.T2", "S.P2"));
    TimeProbePoint point(session);
    point.SetData(500, LUMCString("T"), 0, 6, 0);
    // Both closing-date objects start on the first day of January, so the expected result is the
    // server's months as they stand, with no shift to another closing month.
    DICCloseDateInfo january{};
    january.startMonth = 1;
    january.startDay = 1;
    january.effectiveStartMonth = 1;
    point.AddCloseObject("S.P1")->SetCloseDate(january);
    point.AddCloseObject("S.P2", 0)->SetCloseDate(january);
    // Index 0 names an existing closing-date object, unlike the 3 in the failing test above.
    point.SetUseIndex(0);
    point.SetAllFlagAgg(0);
    TimePoints child(1);
    // Starts at 5, so that the 0 expected at the end can only come from the parent point's index
    // being passed on during the query.
    child[0]->SetUseIndex(5);
    point.SetChildViewPoint(child[0].get());

    int rc = 0;
    unsigned long unit = 0;
    DICDateInfo from{};
    DICDateInfo to{};
    DICCloseDateInfo closing{};
    ASSERT_EQ(layout.GetTimeInfoAgg(&rc, &point, &unit, &from, &to, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, &closing),
              1);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(unit, 4u);
    // 2001 * 100 + 9 = 200109 comes from the second table and 2006 * 100 + 2 = 200602 from the
    // first. Neither table alone gives this pair, so a query that read just the object in use
    // would fail here.
    EXPECT_EQ(from.year * 100 + from.month, 200109);
    EXPECT_EQ(to.year * 100 + to.month, 200602);
    EXPECT_EQ(child[0]->GetUseIndex(), 0) << "the period went on along the dimension";
}

// ---- Data items ---------------------------------------------------------------------------------------

struct DataIds {
    Texts ids, tables, parents, relations;
    LUMCArray<unsigned int, unsigned int> kinds, types, recordFlags;
    // The nineteen 16-bit outputs, numbered by their order in the GetAllDataID call: 0 and 1 stand
    // before the types, 2 to 18 after the record count. The indexes in the tests rest on this
    // order, so keep both in step with the signature.
    LUMCArray<unsigned short, unsigned short> words[19];
    std::vector<DICDateInfo> records;

    int Read(CQDEPLayoutNew& layout, int recordCount) {
        // One element more than the count passed on, filled with nines. It shows a write past the
        // count, and it keeps records[0] valid when the count is 0.
        records.assign(static_cast<std::size_t>(recordCount) + 1, Date(9, 9, 9, 9, 9));
        return layout.GetAllDataID(&ids, &kinds, &words[0], &words[1], &types, &tables, &parents, &relations,
                                   &recordFlags, records.data(), recordCount, &words[2], &words[3], &words[4],
                                   &words[5], &words[6], &words[7], &words[8], &words[9], &words[10], &words[11],
                                   &words[12], &words[13], &words[14], &words[15], &words[16], &words[17], &words[18]);
    }
};

// Reads the same two items under layout type 2 and then 0. The type reported for the first one
// depends on the layout: 7, its own, the first time and 3, its result type, the second.
TEST_F(LayoutQueryTest, AllDataIdsGiveEveryAttribute) {
    CQDEPLayoutNew layout;
    layout.SetLayoutType(2);
    auto* date = MakeItem("D1", "S.T1", "S.P", 7);
    date->SetAccuracy(3, 12, 2);
    date->SetIsRecordDate(1);
    date->SetRecordDate(2024, 5, 6);
    // 0x12345 does not fit 16 bits: 0x12345 & 0xFFFF = 0x2345, which is what words[9] must hold.
    // The last argument, 4, arrives in words[12].
    date->SetPrevAggInfo(0x12345, 2, 3, 4);
    auto* number = MakeItem("D2", "S.T2", "S.P", 3);
    number->SetAccuracy(3, 10, 1);
    // The three OR forms land in words[2], words[3] and words[4] in this order.
    number->SetORFrom(1, 0, 1);
    AddData(layout, date);
    AddData(layout, number);
    DataIds out;
    ASSERT_EQ(out.Read(layout, 2), 1);
    EXPECT_EQ(Bytes(out.ids), (Strings{"D1", "D2"}));
    EXPECT_EQ(out.types.GetAt(0), 7u) << "a date item keeps its own type without a column axis";
    EXPECT_EQ(out.types.GetAt(1), 3u);
    EXPECT_EQ(out.words[0].GetAt(1), 1) << "places";
    EXPECT_EQ(out.words[1].GetAt(1), 10) << "digits";
    EXPECT_EQ(Bytes(out.tables), (Strings{"S.T1", "S.T2"}));
    EXPECT_EQ(out.recordFlags.GetAt(0), 1u);
    EXPECT_EQ(out.records[0].year * 10000 + out.records[0].month * 100 + out.records[0].day, 20240506);
    EXPECT_EQ(out.records[0].form, 9) << "only year, month and day are written";
    EXPECT_EQ(out.records[1].year, 9) << "no record date, no write";
    EXPECT_EQ(out.words[2].GetAt(1), 1) << "first OR form";
    EXPECT_EQ(out.words[4].GetAt(1), 1) << "third OR form";
    EXPECT_EQ(out.words[9].GetAt(0), 0x2345) << "16-bit outputs keep the low 16 bits";
    EXPECT_EQ(out.words[12].GetAt(0), 4);

    layout.SetLayoutType(0);
    // With a count of 0 the dated first item has no room for its record. records[0] is then the
    // extra element, and it must still hold the nines that Read put there.
    ASSERT_EQ(out.Read(layout, 0), 1);
    EXPECT_EQ(out.types.GetAt(0), 3u) << "a cross table gives the result type";
    EXPECT_EQ(out.records[0].year, 9) << "no record past the count is written";
}

// The second of three items cannot describe itself (no method, no session to ask).
TEST_F(LayoutQueryTest, AllDataIdsStopAtAFailingItem) {
    CQDEPLayoutNew layout;
    auto* first = MakeItem("D1", "S.T1", "S.P");
    // A recognisable value for words[13], used below to show that the first item was handled
    // before the second one failed.
    first->SetApproxMethod(3);
    AddData(layout, first);
    // The last argument, 0, leaves the item without a method. As the layout has no session either,
    // its description cannot be completed.
    AddData(layout, MakeItem("D2", "S.T2", "S.P", 3, 0));
    AddData(layout, MakeItem("D3", "S.T3", "S.P"));
    DataIds out;
    EXPECT_EQ(out.Read(layout, 3), 0);
    // A failure does not leave the outputs uniform: the first arrays end up empty, while those
    // from words[5] on keep one entry per item, only partly filled. Check the return value before
    // reading any of them.
    EXPECT_EQ(out.ids.GetSize(), 0);
    EXPECT_EQ(out.tables.GetSize(), 0);
    EXPECT_EQ(out.recordFlags.GetSize(), 0);
    EXPECT_EQ(out.words[0].GetSize(), 0) << "places";
    EXPECT_EQ(out.words[1].GetSize(), 0) << "digits";
    ASSERT_EQ(out.words[5].GetSize(), 3) << "the later arrays stay sized";
    EXPECT_EQ(out.words[13].GetAt(0), 3) << "item 1's entry was written";
    EXPECT_EQ(out.words[13].GetAt(2), 0) << "item 3 was not reached";

    CStringArray ids;
    // This entry must be gone afterwards: on failure the MFC overload still empties its arrays, it
    // just puts nothing into them.
    ids.Add(CString("x"));
    CUIntArray kinds, types, flags;
    CStringArray tables, parents, relations;
    CWordArray w[19];
    DICDateInfo records[3] = {};
    EXPECT_EQ(layout.GetAllDataID(&ids, &kinds, &w[0], &w[1], &types, &tables, &parents, &relations, &flags, records, 3,
                                  &w[2], &w[3], &w[4], &w[5], &w[6], &w[7], &w[8], &w[9], &w[10], &w[11], &w[12],
                                  &w[13], &w[14], &w[15], &w[16], &w[17], &w[18]),
              0);
    EXPECT_EQ(ids.GetSize(), 0) << "the MFC outputs are filled only on success";
    EXPECT_EQ(w[5].GetSize(), 0);
}

// The index counts data-item conditions, not list positions. C takes position 0 and the item
// position 1, yet query(0) finds the item and query(1) is past the end.
TEST_F(LayoutQueryTest, CondDataInfCountsOnlyDataItemConditions) {
    CQDEPLayoutNew layout;
    AddPointCondition(layout, "C");
    auto* model = MakeItem("D1", "S.T1", "S.P", 6);
    // The four flags map from left to right to the bits 1, 2, 4 and 8 of the reported kind: 0, 1,
    // 1, 1 gives 2 | 4 | 8 = 14, and the 1, 0, 0, 0 set further down gives 1.
    model->SetConditionType(0, 1, 1, 1);
    LUMCString low("10");
    LUMCString high("20");
    model->SetDataDetail(kMethodSum, low, 3, high, 4);
    Texts values = MakeTexts({"a", "b"});
    unsigned short listKind = 1;
    model->SetDataDetail(listKind, values);
    model->SetIsRecordDate(1);
    model->SetRecordDate(2023, 2, 3);
    // The model is deleted inside this call, so the later changes have to go to the returned copy,
    // the one the layout reads.
    CQDELDataDetailObjectNew* item = AddItemCondition(layout, model);

    LUMCString id, value1, value2, table, parent, relation;
    unsigned int dataType = 0, recordFlag = 0;
    unsigned short kind = 0, op1 = 0, op2 = 0, charKind = 0, dbType = 0;
    Texts texts;
    DICDateInfo record{};
    const auto query = [&](int index) {
        return layout.GetCondDataInf(index, &id, &dataType, &kind, &op1, &value1, &op2, &value2, &charKind, &texts,
                                     &table, &parent, &relation, &recordFlag, &record, &dbType);
    };
    EXPECT_EQ(query(-1), 0);
    EXPECT_EQ(query(1), 0);
    ASSERT_EQ(query(0), 1);
    EXPECT_EQ(id.bytes(), "D1");
    EXPECT_EQ(dataType, 6u);
    EXPECT_EQ(kind, 2 | 4 | 8);
    EXPECT_EQ(value1.bytes() + "/" + value2.bytes(), "10/20");
    // Both operators in one number: 3 * 10 + 4 = 34, so swapped operators would show as 43.
    EXPECT_EQ(op1 * 10 + op2, 34);
    EXPECT_EQ(Bytes(texts), (Strings{"a", "b"}));
    EXPECT_EQ(table.bytes() + " " + parent.bytes(), "S.T1 S.P");
    EXPECT_EQ(record.year * 10000 + record.month * 100 + record.day, 20230203);

    // Has the same table and parent as the real condition but is not in the condition list. The
    // overload that takes an item returns 0 for it, so it can be used only with the list's own
    // pointers.
    std::unique_ptr<CQDELDataDetailObjectNew> stranger(MakeItem("X", "S.T1", "S.P"));
    EXPECT_EQ(layout.GetCondDataInf(stranger.get(), &id, &dataType, &kind, &op1, &value1, &op2, &value2, &charKind,
                                    &texts, &table, &parent, &relation, &recordFlag, &record, &dbType),
              0);
    EXPECT_EQ(layout.GetCondDataInf(item, &id, &dataType, &kind, &op1, &value1, &op2, &value2, &charKind, &texts,
                                    &table, &parent, &relation, &recordFlag, &record, &dbType),
              1);
    item->SetConditionType(1, 0, 0, 0);
    // Reset so that the 1 must have been written by the next query.
    kind = 0;
    ASSERT_EQ(query(0), 1);
    EXPECT_EQ(kind, 1) << "not-null alone";
}

// The first failure's text goes into the buffer, and the later conditions are not read.
TEST_F(LayoutQueryTest, ConditionsAtExecutionTimeStopAtTheFirstFailure) {
    CZovEdizSession* session = Session();
    ASSERT_NE(session, nullptr);
    CQDEPLayoutNew layout;
    layout.SetSession(session);
    const std::string present = Path("present.csv");
    const std::string missing = Path("missing.csv");
    std::ofstream(present) << "a\nb\n";
    std::ofstream(missing) << "x\n";
    // Sets up a condition that takes its values from a file when it is executed, and returns the
    // list's copy; the item created here is deleted by AddItemCondition.
    const auto importing = [&](const std::string& id, const std::string& path) {
        auto* item = new CQDELDataDetailObjectNew(session, nullptr);
        item->SetData(LUMCString(id), LUMCString("S.T1"), LUMCString(id), 0, 6, 1);
        item->SetConditionType(0, 0, 1, 0);
        item->SetImportedChangeCondition(path.c_str(), 1, 0, 1);
        item->SetUseReadCondFile(1);
        return AddItemCondition(layout, item);
    };
    importing("I1", missing);
    CQDELDataDetailObjectNew* second = importing("I2", present);
    // The file exists while the condition is set up and goes away only now, so the failure falls
    // at execution time and not during the setup.
    std::remove(missing.c_str());

    CQDEDRegisterMessage* messages = session->GetRegMegPtr();
    // Emptied first, so that the text found afterwards belongs to this run.
    messages->ClearMessage();
    EXPECT_FALSE(layout.SetConditonAtExecutionTime(messages));
    EXPECT_STREQ(messages->GetMessageA(), "message 119");
    Texts values;
    second->GetConditionStringsAtExecutionTime(values);
    EXPECT_EQ(values.GetSize(), 0) << "the second condition was not read";

    // With the file back, the same layout succeeds: a failed run leaves nothing behind that blocks
    // a retry. The second condition now holds a and b, one value per line of present.csv.
    std::ofstream(missing) << "x\n";
    EXPECT_TRUE(layout.SetConditonAtExecutionTime(messages));
    second->GetConditionStringsAtExecutionTime(values);
    EXPECT_EQ(Bytes(values), (Strings{"a", "b"}));
}

// Each question mark is replaced, from left to right, by DATA and the 1-based position in the data
// list of the next item used. Uses {1, 4} in "?+?" therefore give DATA2+DATA5.
TEST_F(LayoutQueryTest, ExpressionTextsNameTheItemsByPosition) {
    CQDEPLayoutNew layout;
    std::vector<CQDELDataDetailObjectNew*> items;
    for (int i = 1; i <= 5; ++i) {
        items.push_back(MakeItem("D" + std::to_string(i), "S.T1", "S.P"));
        AddData(layout, items.back());
    }
    struct Case {
        const char* format;
        std::vector<int> uses; // 0-based list positions
        int answer;
        const char* text;
    };
    // The uneven cases are not symmetrical. A question mark without an item stays in the text and
    // the answer is 1, as in "DATA3 / DATA1 ?". An item without a question mark makes the answer
    // 0, though the text replaced so far, DATA2, is still written.
    const Case cases[] = {
        {"?+?", {1, 4}, 1, "DATA2+DATA5"},
        {"(?)*2", {0}, 1, "(DATA1)*2"},
        {"? / ? ?", {2, 0}, 1, "DATA3 / DATA1 ?"},
        {"?", {1, 4}, 0, "DATA2"},
        {"", {1}, 0, ""},
    };
    for (const Case& c : cases) {
        CQDELDataDetailObjectNew expression;
        expression.SetAsExpObject();
        expression.SetExpFormat(LUMCString(c.format));
        for (int use : c.uses) {
            // The order of these calls counts: uses {2, 0} give DATA3 before DATA1, so the items
            // are not sorted by position.
            expression.AddUseDataObjects(items[static_cast<std::size_t>(use)]);
        }
        LUMCString text("old");
        EXPECT_EQ(layout.GetExpressionStr(text, &expression, layout.GetDataList()), c.answer) << c.format;
        EXPECT_EQ(text.bytes(), c.text) << c.format;
    }
    LUMCString text("old");
    // An ordinary item is no error: the answer is 1 and the old text is cleared.
    EXPECT_EQ(layout.GetExpressionStr(text, items[0], layout.GetDataList()), 1);
    EXPECT_EQ(text.bytes(), "") << "not an expression";
}

TEST_F(LayoutQueryTest, OperationRecordsSplitTheTableAndCutLongIds) {
    CQDEPLayoutNew layout;
    // The id field keeps at most 39 bytes, so 39 of these 60 remain. The other id has 38 + 2 + 2 =
    // 42 bytes, and a cut at 39 would fall inside the two-byte character; that character is
    // dropped whole and 38 bytes remain.
    std::string longId(60, 'x');
    std::string splitId(38, 'y');
    splitId += "\x82\xa0zz"; // a Shift_JIS character at bytes 38 and 39
    // The table name is split at its first dot only, so the second part is "TABLE.X". A name
    // without a dot, such as PLAIN, goes into both fields.
    AddData(layout, MakeItem("D1", "SCHEMA.TABLE.X", "S.P"));
    AddData(layout, MakeItem("D2", "PLAIN", "S.P"));
    AddData(layout, MakeItem(longId, std::string(45, 's') + ".T", "S.P"));
    AddData(layout, MakeItem(splitId, "S.T", "S.P"));
    std::vector<DICOpeInfo_DT> records(4);
    std::memset(records.data(), 0, sizeof(DICOpeInfo_DT) * records.size());
    ASSERT_EQ(layout.GetDataInfoForBeginOperation(records.data(), layout.GetDataList()), 1);
    EXPECT_STREQ(records[0].text1, "D1 head");
    EXPECT_STREQ(records[0].text2, "");
    EXPECT_STREQ(records[0].text3, "SCHEMA");
    EXPECT_STREQ(records[0].text4, "TABLE.X");
    EXPECT_STREQ(records[1].text3, "PLAIN");
    EXPECT_STREQ(records[1].text4, "PLAIN");
    EXPECT_EQ(std::string(records[2].text5), std::string(39, 'x'));
    EXPECT_EQ(std::string(records[2].text3), std::string(39, 's'));
    EXPECT_EQ(std::string(records[3].text5), std::string(38, 'y')) << "the double-byte character is not split";
    // The records' texts have to be released by this call, since destroying the vector frees only
    // the records. The count must equal the number of records filled; the pointers are set to
    // null, so a released text is not reachable through them.
    CQDEPLayoutNew::FreeDataInfoForBeginOperation(records.data(), 4);
    EXPECT_EQ(records[0].text1, nullptr);
}

// ---- Tables and heading -----------------------------------------------------------------------------

TEST_F(LayoutQueryTest, ParentTablesAreDistinctAndLeaveExpressionsOut) {
    CQDEPLayoutNew layout;
    AddData(layout, MakeItem("D1", "S.T1", "S.P1"));
    AddData(layout, MakeItem("D2", "S.T2", "S.P2"));
    AddData(layout, MakeItem("D3", "S.T3", "S.P1"));
    // Has a parent of its own, S.P9, which would show up in the results if expressions were not
    // left out.
    auto* expression = MakeItem("E", "S.T9", "S.P9");
    expression->SetAsExpObject();
    AddData(layout, expression);
    // This entry stays and is checked for duplicates: D2's S.P2 is not added again, and S.P1 is
    // added once although D1 and D3 both have it. GetPatblid2 then finds nothing new to add.
    Texts tables = MakeTexts({"S.P2"});
    EXPECT_EQ(layout.GetPatblid(&tables), 1);
    EXPECT_EQ(Bytes(tables), (Strings{"S.P2", "S.P1"}));
    EXPECT_EQ(layout.GetPatblid2(&tables), 1);
    EXPECT_EQ(Bytes(tables), (Strings{"S.P2", "S.P1"}));
    CStringArray mfc;
    // Unlike the LUMC overload, the MFC one starts from an empty array: "old" disappears and the
    // parents come in data-list order, S.P1 first.
    mfc.Add(CString("old"));
    layout.GetPatblid(&mfc);
    ASSERT_EQ(mfc.GetSize(), 2);
    EXPECT_STREQ(static_cast<const char*>(mfc.GetAt(0)), "S.P1");
}

// The tables are distinct and the first item decides: D1 and D2 share S.T1, so only D1's relation
// R1 is reported and R2 is dropped. D3 has another parent and is left out. The outputs are
// replaced here, not extended as in GetPatblid.
TEST_F(LayoutQueryTest, RelatedTablesOfAParent) {
    CQDEPLayoutNew layout;
    auto* first = MakeItem("D1", "S.T1", "S.P1");
    first->SetRelID(LUMCString("R1"));
    auto* again = MakeItem("D2", "S.T1", "S.P1");
    again->SetRelID(LUMCString("R2"));
    auto* other = MakeItem("D3", "S.T3", "S.P2");
    AddData(layout, first);
    AddData(layout, again);
    AddData(layout, other);
    Texts tables = MakeTexts({"old"});
    Texts relations;
    LUMCString parent("S.P1");
    EXPECT_EQ(layout.GetRelatedTableList(parent, &tables, &relations), 1);
    EXPECT_EQ(Bytes(tables), Strings{"S.T1"});
    EXPECT_EQ(Bytes(relations), Strings{"R1"});
}

TEST_F(LayoutQueryTest, HeadingLinesEndWithAnEmptyElement) {
    struct Case {
        const char* heading;
        Strings lines;
    };
    // Lines end at a line feed, and a carriage return cuts off the rest of its line: "A\rX\nB"
    // loses the X. A heading that ends with a line feed gives one more empty line before the
    // closing empty element, while an empty heading gives the closing element alone.
    const Case cases[] = {
        {"A\r\nB", {"A", "B", ""}},
        {"", {""}},
        {"A\nB\r\n", {"A", "B", "", ""}},
        {"A\rX\nB", {"A", "B", ""}},
    };
    for (const Case& c : cases) {
        CQDEPLayoutNew layout;
        layout.SetHeadingString(LUMCString(c.heading));
        // The lines are appended after existing entries, and the return value is the size of the
        // whole array: "A\r\nB" adds three elements to the one here and returns 4.
        Texts lines = MakeTexts({"kept"});
        EXPECT_EQ(layout.GetHeadingStringArray(lines), static_cast<int>(c.lines.size()) + 1) << c.heading;
        Strings expected{"kept"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(Bytes(lines), expected) << c.heading;
    }
}

} // namespace
