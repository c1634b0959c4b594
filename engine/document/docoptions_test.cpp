// The report options and current dates through the document: which pages a setter reaches and where
// a refusal stops it, what the getters read, the trace records of the framed methods, the answers of a
// document without an active page, and the break option's server version on the analysis-server peer.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "docframe.h"
#include "docpage_test_support.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "lumctime.h"
#include "mfc_types.h"
#include "objects/datadetailobject.h"
#include "objects/docpage.h"
#include "objects_test_support.h"
#include "session/session.h"
#include "testing/peer_session.h"

namespace lum_document::testing {
namespace {

using lumo::testing::Raised;
using lumo::testing::RaisedBy;
using lumo::testing::TracePointer;
using Six = std::array<int, 6>;
using Texts = std::vector<std::string>;

// A document of three pages bound to a session that needs no server.
class DocumentOptionTest : public lumo::testing::TracedTest {
protected:
    // Two AddDocument calls make three pages because a new document already has one. Three is the
    // least that lets a test have a page before a refusing page and another after it.
    DocumentOptionTest() {
        doc_.AddDocument();
        doc_.AddDocument();
        doc_.SetSession(&session_);
    }
    // The session is unbound while both members are still alive; this body runs before either of
    // them is destroyed.
    ~DocumentOptionTest() override { doc_.SetSession(nullptr); }

    // The index counts from 0, while SetActiveDocPage counts from 1: after SetActiveDocPage(2) the
    // active page is Page(1). The array is fetched anew at each call, so the result follows pages
    // being added or removed.
    CZovEdizDocPageNew* Page(int index) {
        LUMCArray<void*, void*> pages;
        doc_.GetDocumentPageArray(&pages);
        return static_cast<CZovEdizDocPageNew*>(pages[static_cast<std::size_t>(index)]);
    }
    // A calculated data item on the page's data axis.
    void AddCalculatedItem(int page) {
        auto* item = new CQDELDataDetailObjectNew;
        item->SetAsExpObject();
        Page(page)->GetLayoutObject()->GetDataList()->GetDataArray()->Add(item);
    }
    // ChangePeriodKind returns early while the time-span list counts no entry. The point goes into
    // the admin array and its first column into the display array, so that the page then has a
    // period to change.
    void AddTimeSpanEntry(int page) {
        lumo::testing::TypedPoint* point = lumo::testing::Point(6, {{"Month", 2}});
        CQDEPTimeSpanListNew* spans = Page(page)->GetLayoutObject()->GetTimeSpanList();
        spans->GetAdminPointArray()->Add(point);
        spans->GetDisplayPointArray()->Add(point->Column(0));
    }
    // The record kinds (1 start, 2 end, 4 error) and texts of one function id.
    std::vector<std::pair<unsigned, std::string>> KindsAndTexts(unsigned id) const {
        std::vector<std::pair<unsigned, std::string>> out;
        for (const auto& r : Records({id}))
            out.emplace_back(r.kind, r.text);
        return out;
    }

    // Declared before doc_ and so destroyed after it: the session outlives the document that was
    // bound to it.
    CZovEdizSession session_;
    CZovEdizDoc doc_;
};

// Reads the page directly rather than through the document, so these reads leave no records under
// the document getter's function id. The values come in the getter's order, with nEach third.
Six RowOf(CZovEdizDocPageNew* page, bool columns) {
    Six v{};
    if (columns)
        page->GetReportOptionColumn(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    else
        page->GetReportOptionRow(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    return v;
}

// The setter takes nEach last, the getter gives it third; a value out of range reaches no page.
TEST_F(DocumentOptionTest, AxisOptionsReachEveryPageInTheGettersOrder) {
    using Setter = void (CZovEdizDoc::*)(int, int, int, int, int, int);
    using Getter = void (CZovEdizDoc::*)(int*, int*, int*, int*, int*, int*);
    // Rows and columns share one run of checks; each axis brings its own pair of methods and its
    // own function ids, under which its trace records are looked up.
    struct Axis {
        bool columns;
        Setter set;
        Getter get;
        unsigned setId, getId;
    } const axes[] = {
        {false, &CZovEdizDoc::SetReportOptionRow, &CZovEdizDoc::GetReportOptionRow, 2046, 2045},
        {true, &CZovEdizDoc::SetReportOptionColumn, &CZovEdizDoc::GetReportOptionColumn, 2052, 2051},
    };
    // The call below passes (2, 1, 0, 0, 1, 0) in the setter's order, so nPos is 1 and nEach, the
    // last, is 0. Read back with nEach third, the same values are 2, 1, 0, 0, 0, 1. A mix-up of
    // the two orders would move the 1 of nPos.
    const std::string set = "nShowNoTransactionData=2, nDisplayCategoryAll=1, nSubTotal=0, nTotal=0, nPos=1, nEach=0";
    const std::string got = "nShowNoTransactionData=2, nDisplayCategoryAll=1, nEach=0, nSubTotal=0, nTotal=0, nPos=1";
    const Six expected{2, 1, 0, 0, 0, 1};
    for (const Axis& a : axes) {
        SCOPED_TRACE(a.columns ? "columns" : "rows");
        (doc_.*a.set)(2, 1, 0, 0, 1, 0);
        for (int page = 0; page < 3; ++page)
            EXPECT_EQ(RowOf(Page(page), a.columns), expected) << page;
        Six read{};
        (doc_.*a.get)(&read[0], &read[1], &read[2], &read[3], &read[4], &read[5]);
        EXPECT_EQ(read, expected);

        // 3 is out of range for the first option. The first page refuses before it changes
        // anything and the walk ends there, so all three pages still hold the values of the
        // accepted call. The refusal carries no message, hence not on server.
        const Raised refused = RaisedBy([&] { (doc_.*a.set)(3, 1, 1, 1, 1, 1); });
        EXPECT_EQ(refused.code, 38);
        EXPECT_FALSE(refused.onServer);
        for (int page = 0; page < 3; ++page)
            EXPECT_EQ(RowOf(Page(page), a.columns), expected) << page;

        using Record = std::pair<unsigned, std::string>;
        const std::string refusedText =
            "nShowNoTransactionData=3, nDisplayCategoryAll=1, nSubTotal=1, nTotal=1, nPos=1, nEach=1";
        // An accepted call leaves two start records and an end record. The refused one leaves its
        // two starts alone, since the exception passes over frame.Exit.
        EXPECT_EQ(KindsAndTexts(a.setId),
                  (std::vector<Record>{{1, set}, {1, set}, {2, ""}, {1, refusedText}, {1, refusedText}}))
            << "no end record after the refusal";
        EXPECT_EQ(KindsAndTexts(a.getId), (std::vector<Record>{{1, ""}, {1, ""}, {2, got}}));
        // The two start records of a call differ in their session: the first is written with none,
        // the second with the document's.
        const auto records = Records({a.setId});
        EXPECT_EQ(records[0].session, TracePointer(nullptr));
        EXPECT_EQ(records[1].session, TracePointer(&session_));
    }
}

// A walk stops at the page that refuses: the pages before it keep the new value, it and the ones after
// it the old. The query type refuses on a page with a calculated item, the current month on a page
// without a session.
TEST_F(DocumentOptionTest, ASetterOfEveryPageStopsAtTheFirstRefusal) {
    // The calculated item sits on the middle page, so that the walk has one page to change before
    // the refusal and one it must not reach.
    AddCalculatedItem(1);
    EXPECT_EQ(RaisedBy([&] { doc_.SetQueryType(0); }).code, -1) << "the cross table takes a calculated item";
    // Page 0 takes type 1, page 1 refuses it with 115, and page 2 is never asked. The change on
    // page 0 is not rolled back, so the pages now disagree, and the document's getter answers 1
    // because it reads the active page, which is page 0.
    const Raised refused = RaisedBy([&] { doc_.SetQueryType(1); });
    EXPECT_EQ(refused.code, 115);
    EXPECT_FALSE(refused.onServer);
    EXPECT_EQ(Page(0)->GetQueryType(), 1);
    EXPECT_EQ(Page(1)->GetQueryType(), 0);
    EXPECT_EQ(Page(2)->GetQueryType(), 0);
    EXPECT_EQ(doc_.GetQueryType(), 1);
    // Type 3 is refused by page 0 itself with the parameter code, so this time no page changes,
    // not even the first.
    EXPECT_EQ(RaisedBy([&] { doc_.SetQueryType(3); }).code, 38);
    EXPECT_EQ(Page(0)->GetQueryType(), 1);
    using Record = std::pair<unsigned, std::string>;
    EXPECT_EQ(KindsAndTexts(2056), (std::vector<Record>{{1, "query_mode = 0"},
                                                        {1, "query_mode = 0"},
                                                        {2, ""},
                                                        {1, "query_mode = 1"},
                                                        {1, "query_mode = 1"},
                                                        {1, "query_mode = 3"},
                                                        {1, "query_mode = 3"}}));

    // Puts one known month into every layout directly, so that a page the walk did not reach can
    // be told from one it changed.
    for (int page = 0; page < 3; ++page)
        Page(page)->GetLayoutObject()->SetTogetsu(2, 1999, 1);
    // Only the page loses its session. The document keeps its own, so the frame's session check
    // passes and code 1 comes from page 1 in the middle of the walk. Page 0 has by then moved to
    // 200704, and the other two stay at 199901.
    Page(1)->SetSession(nullptr, &doc_);
    LUMCTime april(2007, 4, 15, 12, 0, 0, -1);
    EXPECT_EQ(RaisedBy([&] { doc_.ChangeCurrentMonth(april); }).code, 1);
    const int expected[] = {200704, 199901, 199901};
    for (int page = 0; page < 3; ++page) {
        int kind = 0, year = 0, month = 0;
        Page(page)->GetCurrentMonth(&kind, &year, &month);
        EXPECT_EQ(year * 100 + month, expected[page]) << page;
    }
}

TEST_F(DocumentOptionTest, ChangeCurrentMonthChangesEveryPagesLayout) {
    LUMCTime april(2007, 4, 15, 12, 0, 0, -1);
    doc_.ChangeCurrentMonth(april);
    LUMCTime june(2009, 6, 1, 12, 0, 0, -1);
    // The seconds form builds a time from the low 32 bits and hands it to the LUMCTime form, so
    // both leave the same records and reach the same pages.
    doc_.ChangeCurrentMonth(static_cast<long>(june.GetTime()));
    for (int page = 0; page < 3; ++page) {
        int kind = 0, year = 0, month = 0;
        Page(page)->GetCurrentMonth(&kind, &year, &month);
        EXPECT_EQ(kind, 2) << page;
        EXPECT_EQ(year * 100 + month, 200906) << page;
    }
    // The MFC time's seconds above 32 bits are not the engine's: only the low 32 bits are passed on.
    LUMCTime march(2011, 3, 10, 12, 0, 0, -1);
    // Adding 2^32 leaves the low 32 bits as they were. The CTime form cuts the seconds to those
    // bits before it passes them on, so the pages get March 2011 just as if the addition had not
    // been made.
    CTime wide(static_cast<int64_t>(march.GetTime()) + (int64_t{1} << 32));
    doc_.ChangeCurrentMonth(wide);
    for (int page = 0; page < 3; ++page) {
        int kind = 0, year = 0, month = 0;
        Page(page)->GetCurrentMonth(&kind, &year, &month);
        EXPECT_EQ(year * 100 + month, 201103) << page;
    }
    // Three calls leave three records each: two starts and an end. The seconds stand in the second
    // start, at indexes 1, 4 and 7. The text at 7 shows the March seconds without the added 2^32,
    // since the cut happens before the frame is entered.
    const auto records = Records({2029});
    ASSERT_EQ(records.size(), 9u);
    EXPECT_EQ(records[1].text, "(" + std::to_string(april.GetTime()) + ")");
    EXPECT_EQ(records[2].kind, 2u);
    EXPECT_EQ(records[4].text, "(" + std::to_string(june.GetTime()) + ")");
    EXPECT_EQ(records[7].text, "(" + std::to_string(march.GetTime()) + ")");
}

// The month is set on every page and its year checked for either kind; the day only on the active page.
TEST_F(DocumentOptionTest, CurrentMonthOnEveryPageAndCurrentDayOnTheActiveOne) {
    // Year 0 is refused even for kind 1, although that kind does not keep the year it is given.
    EXPECT_EQ(RaisedBy([&] { doc_.SetCurrentMonth(1, 0, 0); }).code, 38);
    doc_.SetCurrentMonth(2, 2007, 4);
    for (int page = 0; page < 3; ++page) {
        int kind = 0, year = 0, month = 0;
        Page(page)->GetCurrentMonth(&kind, &year, &month);
        EXPECT_EQ(kind * 1000000 + year * 100 + month, 2200704) << page;
    }
    // A valid date is passed with kind 1 and then dropped. Year and month start at -1, so the
    // zeros read back must have been written by the getter: 1 * 1000000 + 0 * 100 + 0 = 1000000.
    doc_.SetCurrentMonth(1, 2007, 4);
    int kind = 0, year = -1, month = -1;
    doc_.GetCurrentMonth(&kind, &year, &month);
    EXPECT_EQ(kind * 1000000 + year * 100 + month, 1000000) << "the server's month keeps no date";

    // The second page becomes active, index 1, which leaves inactive pages on both sides of it to
    // compare with.
    doc_.SetActiveDocPage(2);
    // 2000 is a leap year because 400 divides it, while 1900 is not, so February 29 passes only in
    // the first. April has no 31st, and 2101 is refused though January 1 is a valid day. Kind 3 is
    // unknown, and kind 1 accepts a date of zeros, unlike SetCurrentMonth.
    struct Case {
        int kind, year, month, day;
        int code; // -1: accepted
    } const cases[] = {
        {2, 2000, 2, 29, -1},  {2, 1900, 2, 29, 38}, {2, 2101, 1, 1, 38}, {2, 1999, 4, 31, 38},
        {2, 1800, 12, 31, -1}, {3, 2000, 1, 1, 38},  {1, 0, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.kind << " " << c.year << "-" << c.month << "-" << c.day);
        // Each case starts from the same known date, so a refusal is seen by that date being kept
        // and not by what an earlier case left behind.
        doc_.SetCurrentDay(2, 1999, 9, 9);
        EXPECT_EQ(RaisedBy([&] { doc_.SetCurrentDay(c.kind, c.year, c.month, c.day); }).code, c.code);
        std::array<int, 4> read{};
        doc_.GetCurrentDay(&read[0], &read[1], &read[2], &read[3]);
        const std::array<int, 4> kept{2, 1999, 9, 9};
        // Kind 1 reads back with a zero date; kind 2 reads back as it was set.
        const std::array<int, 4> set{c.kind, c.kind == 1 ? 0 : c.year, c.kind == 1 ? 0 : c.month,
                                     c.kind == 1 ? 0 : c.day};
        EXPECT_EQ(read, c.code < 0 ? set : kept);
    }
    // The loop above set 1999 many times on the active page; neither of its neighbours may show
    // that year.
    for (int page : {0, 2}) {
        std::array<int, 4> read{};
        Page(page)->GetCurrentDay(&read[0], &read[1], &read[2], &read[3]);
        EXPECT_NE(read[1], 1999) << "page " << page << " is not active";
    }
}

CZovEdizDoc::StringArray Strings(std::initializer_list<const char*> texts) {
    CZovEdizDoc::StringArray out;
    for (const char* t : texts)
        out.Add(LUMCString(t));
    return out;
}

Texts Bytes(const CZovEdizDoc::StringArray& array) {
    Texts out;
    for (const LUMCString& t : array)
        out.push_back(t.bytes());
    return out;
}

// The classes are sorted by border on every page; the checks rank from 39 to 42 and change no page.
TEST_F(DocumentOptionTest, AbcClassesAreSortedByBorderOnEveryPage) {
    // The pairs are A 90, B 70 and C 100. Sorted by border they become B 70, A 90, C 100: each
    // label moves with its border, and the borders come back with two decimals.
    auto labels = Strings({"A", "B", "C"});
    auto borders = Strings({"90", "70", "100"});
    doc_.SetReportOptionABC(labels, borders, 1, LUMCString("10"), LUMCString("Z"), 0);
    for (int page = 0; page < 3; ++page) {
        CZovEdizDoc::StringArray l, b;
        LUMCString varBorder, varLabel;
        int kind = -1, flag = -1;
        Page(page)->GetReportOptionABC(&l, &b, &kind, &varBorder, &varLabel, &flag);
        EXPECT_EQ(Bytes(l), (Texts{"B", "A", "C"})) << page;
        EXPECT_EQ(Bytes(b), (Texts{"70.00", "90.00", "100.00"})) << page;
        EXPECT_EQ(kind * 10 + flag, 10) << page;
        EXPECT_EQ(varLabel.bytes(), "Z");
    }

    const std::string longLabel(81, 'L');
    // The last border has to be 100: 80 and 100.01 are both refused with 40. The cases for 39, 41
    // and 42 use the borders 60 and 100, which pass, so their refusal comes from the labels, the
    // variable border or the variable label. Code 39 covers both a repeated label and one of 81
    // characters.
    struct Case {
        std::vector<const char*> labels, borders;
        const char *varBorder, *varLabel;
        int code;
    } const cases[] = {
        {{"A", "B"}, {"50", "50.001"}, "0", "V", 40},   {{"A", "B"}, {"60", "80"}, "0", "V", 40},
        {{"A", "B"}, {"60", "100"}, "99.995", "V", 41}, {{"A", "B"}, {"60", "100"}, "0", "B", 42},
        {{"A", "A"}, {"60", "100"}, "0", "V", 39},      {{longLabel.c_str(), "B"}, {"60", "100"}, "0", "V", 39},
        {{"A", "B"}, {"60", "100.01"}, "0", "V", 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        CZovEdizDoc::StringArray l, b;
        for (const char* t : c.labels)
            l.Add(LUMCString(t));
        for (const char* t : c.borders)
            b.Add(LUMCString(t));
        const Raised refused =
            RaisedBy([&] { doc_.SetReportOptionABC(l, b, 0, LUMCString(c.varBorder), LUMCString(c.varLabel), 0); });
        EXPECT_EQ(refused.code, c.code);
        EXPECT_FALSE(refused.onServer);
        // Every refused set leaves the classes B, A, C of the accepted call above on all three
        // pages.
        for (int page = 0; page < 3; ++page) {
            CZovEdizDoc::StringArray kept, keptBorders;
            LUMCString vb, vl;
            int kind = 0, flag = 0;
            Page(page)->GetReportOptionABC(&kept, &keptBorders, &kind, &vb, &vl, &flag);
            EXPECT_EQ(Bytes(kept), (Texts{"B", "A", "C"})) << page;
        }
    }
}

// More borders than labels: a border without a label gets an empty one. No labels at all switch the
// classes off, borders unchecked. The MFC and standard forms carry the same values.
TEST_F(DocumentOptionTest, AbcOverloadsAndUnpairedBorders) {
    // A pairs with 100 by position and 40 has no partner, so it gets an empty label. After the
    // sort by border the empty label comes first, with 40.00, and A second, with 100.00.
    std::vector<std::string> labels{"A"};
    std::vector<std::string> borders{"100", "40"};
    // The standard form turns the null label into an empty text before it builds the engine
    // string. The variable border reads back as "5", without the two decimals the class borders
    // get.
    doc_.SetReportOptionABC(labels, borders, 0, "5", nullptr, 1);
    std::vector<std::string> readLabels{"stale"}, readBorders{"stale"};
    std::string varBorder = "stale", varLabel = "stale";
    int kind = -1, flag = -1;
    doc_.GetReportOptionABC(&readLabels, &readBorders, &kind, &varBorder, &varLabel, &flag);
    EXPECT_EQ(readLabels, (Texts{"", "A"}));
    EXPECT_EQ(readBorders, (Texts{"40.00", "100.00"}));
    EXPECT_EQ(varBorder, "5");
    EXPECT_EQ(varLabel, "");
    EXPECT_EQ(kind * 10 + flag, 1);

    CStringArray mfcLabels, mfcBorders;
    mfcLabels.Add(CString("X"));
    mfcLabels.Add(CString("Y"));
    mfcBorders.Add(CString("100"));
    mfcBorders.Add(CString("25.5"));
    doc_.SetReportOptionABC(mfcLabels, mfcBorders, 1, CString("1"), CString("W"), 0);
    CStringArray outLabels, outBorders;
    // The stale entry must be gone after the read: a size of 2 shows that the conversion replaces
    // the array's contents instead of adding to them.
    outLabels.Add(CString("stale"));
    CString outVarBorder, outVarLabel;
    doc_.GetReportOptionABC(&outLabels, &outBorders, &kind, &outVarBorder, &outVarLabel, &flag);
    ASSERT_EQ(outLabels.GetSize(), 2);
    EXPECT_STREQ(static_cast<const char*>(outLabels.GetAt(0)), "Y");
    EXPECT_STREQ(static_cast<const char*>(outBorders.GetAt(0)), "25.50");
    EXPECT_STREQ(static_cast<const char*>(outVarLabel), "W");
    EXPECT_EQ(kind * 10 + flag, 10);

    CZovEdizDoc::StringArray none;
    auto unchecked = Strings({"0", "500"});
    // With no labels, the borders "0" and "500" pass and come back neither sorted nor formatted.
    // The variable border and label are dropped, and kind and flag read 1 and 1 although 0 and 0
    // were given.
    doc_.SetReportOptionABC(none, unchecked, 0, LUMCString("999"), LUMCString("A"), 0);
    doc_.GetReportOptionABC(&readLabels, &readBorders, &kind, &varBorder, &varLabel, &flag);
    EXPECT_TRUE(readLabels.empty());
    EXPECT_EQ(readBorders, (Texts{"0", "500"}));
    EXPECT_EQ(varBorder + varLabel, "");
    EXPECT_EQ(kind * 10 + flag, 11);
}

TEST_F(DocumentOptionTest, PeriodKindOfTheActivePage) {
    AddTimeSpanEntry(0);
    AddTimeSpanEntry(1);
    CQDEPTimeSpanListNew* active = Page(0)->GetLayoutObject()->GetTimeSpanList();
    CQDEPTimeSpanListNew* other = Page(1)->GetLayoutObject()->GetTimeSpanList();
    // 9 is not among the layout kinds that the periods map to, so any write by ChangePeriodKind
    // shows.
    other->SetTimeSpanKind(9);
    const int kinds[] = {0, 4, 1, 2, 3, 5};
    for (int period = 1; period <= 6; ++period) {
        active->SetTimeSpanKind(9);
        doc_.ChangePeriodKind(period);
        EXPECT_EQ(active->GetTimeSpanKind(), kinds[period - 1]) << period;
    }
    // 0 and 7 lie just outside the six periods and would index the table at -1 and 6. The range
    // check comes before the lookup, so the kind keeps the 5 that period 6 left.
    for (int period : {0, 7}) {
        EXPECT_EQ(RaisedBy([&] { doc_.ChangePeriodKind(period); }).code, 38) << period;
        EXPECT_EQ(active->GetTimeSpanKind(), 5);
    }
    EXPECT_EQ(other->GetTimeSpanKind(), 9) << "only the active page";
    // The third page was given no time-span entry. The empty list is tested before the kind, so
    // even period 7 returns quietly here, where it was refused on the first page.
    doc_.SetActiveDocPage(3);
    EXPECT_EQ(RaisedBy([&] { doc_.ChangePeriodKind(7); }).code, -1) << "a page without a time span";
}

TEST_F(DocumentOptionTest, UnclassifiedValueRecordsAndItsRefusal) {
    doc_.SetReportOptionUnclassifiedValue(4);
    for (int page = 0; page < 3; ++page) {
        int value = -1;
        Page(page)->GetReportOptionUnclassifiedValue(&value);
        EXPECT_EQ(value, 4) << page;
    }
    int value = -1;
    doc_.GetReportOptionUnclassifiedValue(&value);
    EXPECT_EQ(value, 4);
    EXPECT_EQ(RaisedBy([&] { doc_.SetReportOptionUnclassifiedValue(7); }).code, 38);
    using Record = std::pair<unsigned, std::string>;
    // Unlike the axis setters, this one writes an error record before it throws the refusal again,
    // so the second call ends in kind 4 where the first ends in kind 2.
    EXPECT_EQ(KindsAndTexts(2044), (std::vector<Record>{{1, ""}, {1, "(4)"}, {2, ""}, {1, ""}, {1, "(7)"}, {4, ""}}));
    EXPECT_EQ(KindsAndTexts(2043),
              (std::vector<Record>{{1, ""}, {1, "(" + TracePointer(&value) + ")"}, {2, "return:4"}}));
}

// Date format and template on every page; break, performance and relaxed column count on the active
// page only.
TEST_F(DocumentOptionTest, SharedAndActivePageOptions) {
    doc_.SetReportOptionDateFormat(2, 1, 1);
    doc_.SetReportOptionDateTemplate(1, 0, 4);
    // Only the third value changes, from 4 to 5, and that is refused; the loop below finds 104 on
    // every page, the template set before.
    EXPECT_EQ(RaisedBy([&] { doc_.SetReportOptionDateTemplate(1, 0, 5); }).code, 38);
    for (int page = 0; page < 3; ++page) {
        int a = -1, b = -1, c = -1;
        Page(page)->GetReportOptionDateFormat(&a, &b, &c);
        EXPECT_EQ(a * 100 + b * 10 + c, 211) << page;
        Page(page)->GetReportOptionDateTemplate(&a, &b, &c);
        EXPECT_EQ(a * 100 + b * 10 + c, 104) << page;
    }
    // The third pointer may be null for the template; the first two values are still delivered, 1
    // and 0.
    int a = -1, b = -1;
    doc_.GetReportOptionDateTemplate(&a, &b, nullptr);
    EXPECT_EQ(a * 10 + b, 10);

    doc_.SetActiveDocPage(2);
    doc_.SetReportOptionBreakslit(1);
    doc_.SetReportOptionPerformance(2, 1);
    doc_.SetReportOptionRelaxColnum(true);
    int value = 0;
    doc_.GetReportOptionBreakslit(&value);
    EXPECT_EQ(value, 1);
    doc_.GetReportOptionPerformance(&a, &b);
    EXPECT_EQ(a * 10 + b, 21);
    EXPECT_TRUE(doc_.GetReportOptionRelaxColnum());
    // The pages that were not active keep what they had: break option 2, performance 1 and 1,
    // relaxed column count off.
    for (int page : {0, 2}) {
        Page(page)->GetReportOptionBreakslit(&value);
        EXPECT_EQ(value, 2) << page;
        Page(page)->GetReportOptionPerformance(&a, &b);
        EXPECT_EQ(a * 10 + b, 11) << page;
        EXPECT_EQ(Page(page)->GetLayoutObject()->GetRelaxColnumOption(), 0) << page;
    }
    doc_.SetReportOptionRelaxColnum(false);
    EXPECT_FALSE(doc_.GetReportOptionRelaxColnum());
    using Record = std::pair<unsigned, std::string>;
    // These two methods open their frame with Start instead of Enter and so leave one start record
    // for each call, not two. That single record already carries the session.
    EXPECT_EQ(KindsAndTexts(2101), (std::vector<Record>{{1, "1"}, {2, ""}, {1, "0"}, {2, ""}}));
    EXPECT_EQ(KindsAndTexts(2100), (std::vector<Record>{{1, ""}, {2, "return true"}, {1, ""}, {2, "return false"}}));
    EXPECT_EQ(Records({2100})[0].session, TracePointer(&session_));
}

// Without a session the framed methods stop at the session check; without an active page the
// active-page methods raise 1 while the performance options do nothing and the walks find no page.
TEST_F(DocumentOptionTest, NoSessionAndNoActivePage) {
    // The pages are still there, so it is the session check that refuses. The calls cover a
    // getter, an axis setter, the query type and the month, each of which runs CheckSession before
    // it touches a page.
    doc_.SetSession(nullptr);
    int v[6] = {};
    LUMCTime month(2007, 4, 1, 12, 0, 0, -1);
    struct Framed {
        unsigned id;
        std::function<void()> call;
    } const framed[] = {
        {2045, [&] { doc_.GetReportOptionRow(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]); }},
        {2052, [&] { doc_.SetReportOptionColumn(1, 1, 1, 1, 1, 1); }},
        {2056, [&] { doc_.SetQueryType(0); }},
        {2029, [&] { doc_.ChangeCurrentMonth(month); }},
    };
    for (const Framed& f : framed) {
        EXPECT_EQ(RaisedBy(f.call).code, 1) << f.id;
        const auto records = Records({f.id});
        ASSERT_FALSE(records.empty()) << f.id;
        EXPECT_EQ(records.back().kind, 4u) << f.id;
        EXPECT_EQ(records.back().text, "INVALID CALL") << f.id;
    }

    // With the session back, the session check passes, and code 1 below can only come from the
    // missing active page.
    doc_.SetSession(&session_);
    EXPECT_EQ(doc_.RemoveAllDocument(), 1);
    const std::function<void()> refused[] = {
        [&] { doc_.GetReportOptionRow(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]); },
        [&] { doc_.GetReportOptionUnclassifiedValue(&v[0]); },
        [&] { doc_.GetReportOptionDateFormat(&v[0], &v[1], &v[2]); },
        [&] { doc_.GetCurrentMonth(&v[0], &v[1], &v[2]); },
        [&] { doc_.SetCurrentDay(1, 0, 0, 0); },
        [&] { doc_.SetReportOptionBreakslit(1); },
        [&] { doc_.CanUseReportOptionBreakslit(&v[0]); },
        [&] { doc_.GetQueryType(); },
        [&] { doc_.ChangePeriodKind(1); },
        [&] { doc_.GetReportOptionRelaxColnum(); },
        [&] { doc_.SetReportOptionRelaxColnum(true); },
    };
    for (std::size_t i = 0; i < std::size(refused); ++i)
        EXPECT_EQ(RaisedBy(refused[i]).code, 1) << i;
    // Both values are still 7 after the calls: the getter leaves its outputs untouched when there
    // is no page, so a caller has to set them beforehand.
    v[0] = v[1] = 7;
    doc_.GetReportOptionPerformance(&v[0], &v[1]);
    doc_.SetReportOptionPerformance(9, 9);
    EXPECT_EQ(v[0] * 10 + v[1], 77);
    // An axis option of 3 and a year of 0 are refused as soon as a page sees them. With no page to
    // walk nothing checks them, and the calls return without raising.
    doc_.SetReportOptionRow(3, 0, 0, 0, 0, 0);
    doc_.SetCurrentMonth(1, 0, 0);
    doc_.SetQueryType(9);
}

// The break option needs a server of 40200000 or later.
class DocumentOptionPeerTest : public ::testing::Test {
protected:
    qv::testing::ScopedMachineRoot root_;
    lumd::testing::PeerSession logon_;
};

TEST_F(DocumentOptionPeerTest, BreakOptionUsableFromServer40200000) {
    // The two versions lie on either side of the limit: 40199999 answers 2, not usable, and
    // 40200000 answers 1, usable. The value starts at 0, which is neither answer.
    for (const auto& [version, usable] : {std::pair{40199999u, 2}, std::pair{40200000u, 1}}) {
        SCOPED_TRACE(version);
        CZovEdizSession* session = logon_.Open(version);
        ASSERT_NE(session, nullptr);
        CZovEdizDoc doc;
        doc.SetSession(session);
        int value = 0;
        doc.CanUseReportOptionBreakslit(&value);
        EXPECT_EQ(value, usable);
        // The document lets go of the session before it is destroyed and before the next round
        // opens another one.
        doc.SetSession(nullptr);
    }
}

} // namespace
} // namespace lum_document::testing
