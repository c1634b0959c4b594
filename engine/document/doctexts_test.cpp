// The report document's texts and information: which pages the title and comment reach, the default
// comment over several pages, the footing appended by GetConditionInfoString, the working AND/OR list
// and its records, the document information with the file name rule, and the document's layout check
// over its pages (the page's internal failure, the time-point check of database type 8).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue_writer.h"
#include "comm_test_support.h"
#include "docframe.h"
#include "docpage_test_support.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "document_test_support.h"
#include "layout_test_support.h"
#include "layout_text_test_support.h"
#include "mfc_types.h"
#include "objects/datadetailobject.h"
#include "objects/docpage.h"
#include "objects/timepoint.h"
#include "objects_test_support.h"
#include "session/session.h"
#include "timepoint_test_support.h"

namespace lum_document::testing {
namespace {

using lumo::testing::Item;
using lumo::testing::PageLayout;
using lumo::testing::Point;
using lumo::testing::RaisedBy;
using lumo::testing::TraceRecord;

constexpr char kPageWord[] = "Page";
constexpr char kByWord[] = " by";

// A document bound to a session that needs no server, with the catalogue of the page label and the
// word between the axis headings and the data headings.
class DocumentTextTest : public lumo::testing::TracedTest {
protected:
    DocumentTextTest() : folder_(dir_.path()) {
        for (const char* file : {"LUM45.msg", "LUM45.msg.english"})
            EXPECT_TRUE(lumc::testing::WriteCatalogue(dir_.Path(file), {{38, 'I', kPageWord}, {39, 'I', kByWord}}));
        doc_.SetSession(&session_);
    }
    ~DocumentTextTest() override { doc_.SetSession(nullptr); }

    CZovEdizDocPageNew* Page(int index) {
        LUMCArray<void*, void*> pages;
        doc_.GetDocumentPageArray(&pages);
        return static_cast<CZovEdizDocPageNew*>(pages[static_cast<std::size_t>(index)]);
    }
    std::string Comment() {
        std::string comment = "stale";
        doc_.GetDefaultReportComment(&comment);
        return comment;
    }

    lumc::testing::ScopedWorkingFolder folder_;
    CZovEdizSession session_;
    CZovEdizDoc doc_;
};

TEST_F(DocumentTextTest, TitleReachesEveryPageAndCommentTheActivePage) {
    doc_.AddDocument();
    doc_.SetActiveDocPage(2);
    doc_.SetReportTitle("Monthly");
    doc_.SetReportComment("second only");
    EXPECT_EQ(Page(0)->GetTitleString().bytes(), "Monthly");
    EXPECT_EQ(Page(1)->GetTitleString().bytes(), "Monthly");
    EXPECT_EQ(Page(0)->GetCommentString().bytes(), "");
    std::string text = "stale";
    doc_.GetReportComment(&text);
    EXPECT_EQ(text, "second only");
    doc_.SetActiveDocPage(1);
    doc_.GetReportTitle(&text);
    EXPECT_EQ(text, "Monthly");
    doc_.GetReportComment(&text);
    EXPECT_EQ(text, "");

    doc_.SetTitleString(CString("Weekly"));
    doc_.SetCommentString(CString("both"));
    EXPECT_EQ(Page(1)->GetTitleString().bytes(), "Weekly");
    EXPECT_EQ(Page(1)->GetCommentString().bytes(), "both");

    DocumentProbe(doc_).DeleteAllPages();
    EXPECT_EQ(RaisedBy([&] { doc_.GetReportTitle(&text); }).code, 1);
    EXPECT_EQ(RaisedBy([&] { doc_.SetReportComment("x"); }).code, 1);
}

// The first page's heading leads; each page is labelled; later pages start a line with their label.
TEST_F(DocumentTextTest, DefaultCommentOfTwoPagesLabelsEachPage) {
    doc_.AddDocument();
    Page(0)->SetTitleString(LUMCString("Monthly"));
    Page(1)->SetTitleString(LUMCString("not shown"));
    PageLayout(*Page(0)).Data(Item("Sales"));
    PageLayout(*Page(1)).Data(Item("Cost"));
    EXPECT_EQ(Comment(), "Monthly\r\n[Page1]\r\nSales\r\n[Page2]\r\nCost");

    Page(0)->SetTitleString(LUMCString(""));
    EXPECT_EQ(Comment(), "[Page1]\r\nSales\r\n[Page2]\r\nCost") << "no break before the first label";
}

TEST_F(DocumentTextTest, DefaultCommentOfOnePageJoinsTheAxisHeadings) {
    PageLayout layout(*Page(0));
    layout.Row(Point(1, {{"Region", 2}}));
    layout.Column(Point(1, {{"Shop", 2}}));
    layout.Data(Item("Sales"));
    layout.Data(Item("Cost"));
    EXPECT_EQ(Comment(), "Region ,Shop by Sales, Cost");

    CZovEdizDoc bare;
    PageLayout(*bare.GetActiveDocument()).Data(Item("Sales"));
    std::string comment;
    bare.GetDefaultReportComment(&comment);
    EXPECT_EQ(comment, "Sales") << "without axis headings the data headings stand alone";
}

TEST_F(DocumentTextTest, ConditionInfoAppendsTheFootingEachTime) {
    CQDEPLayoutNew* layout = Page(0)->GetLayoutObject();
    Cell cell = MakeCell("Region", {"East"});
    cell.point->SetConditionFlags({1});
    layout->GetCondList()->Paste(0, cell.column, cell.point);
    CQDEPLayoutNew::StringArray lines;
    layout->GetFoottingStringEx(lines, 1000);
    std::string once;
    for (const LUMCString& line : lines)
        once += line.bytes() + "\r\n";
    ASSERT_NE(once, "");

    std::string text = "kept:";
    doc_.GetConditionInfoString(&text);
    doc_.GetConditionInfoString(&text);
    EXPECT_EQ(text, "kept:" + once + once);
    EXPECT_EQ(Records({kDocGetConditionInfoString}).at(0).text, "START");
    // The end record carries the text with its line breaks.
    EXPECT_NE(qv::testing::ReadFile(dir_.Path("api.tsv")).find("\tkept:" + once + "\t"), std::string::npos);
}

// The working list is a copy handed out once; null discards it, the working list itself goes back.
TEST_F(DocumentTextTest, WorkingAndOrListIsCopiedOutAndBack) {
    CQDEPLayoutNew* layout = Page(0)->GetLayoutObject();
    AddItemCondition(*layout, MakeItem("A", "S.T", "S.T"));
    AddItemCondition(*layout, MakeItem("B", "S.T", "S.T"));
    CQDEPANDORConditionListNew* pageList = layout->GetCondList()->GetAndOrListObject();
    const auto count = [](CAndOrList* list) {
        LUMCArray<void*, void*> members;
        LUMCArray<unsigned int, unsigned int> kinds;
        list->GetObjectA(nullptr, &members, &kinds);
        return members.GetSize();
    };

    CAndOrList* working = doc_.GetAndOrList();
    ASSERT_NE(working, nullptr);
    EXPECT_NE(working, pageList);
    EXPECT_EQ(count(working), 2);
    EXPECT_EQ(doc_.GetAndOrList(), working) << "the same list while it has entries";

    doc_.SetAndOrList(nullptr);
    EXPECT_EQ(count(working), 0);
    EXPECT_EQ(count(pageList), 2) << "the page keeps its list";

    working = doc_.GetAndOrList();
    CQDEPANDORConditionListNew other;
    EXPECT_EQ(RaisedBy([&] { doc_.SetAndOrList(&other); }).code, 1);
    EXPECT_EQ(count(working), 2);
    CZovedizObject* removed = nullptr;
    static_cast<CQDEPANDORConditionListNew*>(working)->RemoveObjectAt(0, &removed);
    delete removed;
    doc_.SetAndOrList(working);
    EXPECT_EQ(count(working), 0);
    EXPECT_EQ(count(pageList), 1) << "the client's edit reached the page";

    std::vector<std::string> texts;
    for (const TraceRecord& r : Records({0}))
        if (r.text.rfind("CZovEdizDoc::GetAndOrList", 0) == 0 || r.text.rfind("pAndOrList=", 0) == 0 ||
            r.text.rfind("m_Temp", 0) == 0)
            texts.push_back(r.text.find('=') == std::string::npos ? r.text : r.text.substr(0, r.text.find('=') + 1));
    const std::vector<std::string> first{"CZovEdizDoc::GetAndOrList()-start",
                                         "CZovEdizDoc::GetAndOrList_Internal()-start",
                                         "m_TempAndOrListObject.m_ObjectArray.GetSize()=",
                                         "CZovEdizDoc::GetAndOrList_Internal()-end",
                                         "pAndOrList=",
                                         "CZovEdizDoc::GetAndOrList()-end"};
    ASSERT_GE(texts.size(), first.size());
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 6), first);
}

// The working list points at the condition entries of the page it was copied from: when that page
// goes, or every page is emptied, the list is emptied with it; another page's removal leaves it.
TEST_F(DocumentTextTest, WorkingAndOrListGoesWithThePageItPointsInto) {
    const auto count = [](CAndOrList* list) {
        LUMCArray<void*, void*> members;
        LUMCArray<unsigned int, unsigned int> kinds;
        list->GetObjectA(nullptr, &members, &kinds);
        return members.GetSize();
    };
    const auto threePages = [this] {
        while (doc_.GetDocumentPageNumber() < 3)
            doc_.AddDocument();
        for (int i = 0; i < 3; ++i)
            AddItemCondition(*Page(i)->GetLayoutObject(), MakeItem("A", "S.T", "S.T"));
        doc_.SetActiveDocPage(2);
    };
    threePages();
    CAndOrList* working = doc_.GetAndOrList();
    ASSERT_EQ(count(working), 1);
    ASSERT_EQ(doc_.RemoveDocument(2), 1);
    ASSERT_EQ(doc_.RemoveDocument(0), 1);
    EXPECT_EQ(count(working), 1) << "other pages went";
    ASSERT_EQ(doc_.RemoveDocument(0), 1) << "the page copied from";
    EXPECT_EQ(count(working), 0);
    doc_.SetAndOrList(nullptr);

    threePages();
    ASSERT_EQ(count(doc_.GetAndOrList()), 1);
    doc_.RemoveAllDocument();
    EXPECT_EQ(count(working), 0) << "every page went";

    threePages();
    ASSERT_EQ(count(doc_.GetAndOrList()), 1);
    doc_.DeleteContents();
    EXPECT_EQ(count(working), 0) << "every page was emptied";
}

TEST_F(DocumentTextTest, TitleIsTheFileNameOfTheDocumentPath) {
    PageLayout(*Page(0)).Data(Item("Sales"));
    struct Case {
        const char* path;
        const char* title;
    } const cases[] = {
        {"/data/total/monthly.qde", "monthly.qde"},
        {"", "?"},
        {"\\\\host\\reports\\weekly.qde", "weekly.qde"},
        {"/data/\x95\x5c.qde", "\x95\x5c.qde"}, // the backslash is the second byte of a character
        {"\\data\\\x8f\x5c\\x.qde", "x.qde"},   // a separator after the character still counts
        {"\\only.qde", "only.qde"},
        {"plain.qde", "plain.qde"},
    };
    for (const Case& c : cases) {
        DocumentProbe(doc_).SetPath(c.path);
        std::string title = "stale";
        doc_.GetTitle(&title);
        EXPECT_EQ(title, c.title) << c.path;
        EXPECT_EQ(std::string(static_cast<const char*>(doc_.GetTitle())), c.title) << c.path;
    }
    DocumentProbe(doc_).SetServerAndCreator("server1", "alice");
    std::string text;
    doc_.GetCreator(&text);
    EXPECT_EQ(text, "alice");
    doc_.GetServer(&text);
    EXPECT_EQ(text, "server1");
    EXPECT_EQ(Records({kDocGetCreator}).back().text, "r:alice");
}

TEST_F(DocumentTextTest, InformationNeedsADataItemOnTheActivePage) {
    long seconds = -5;
    std::string text = "kept";
    EXPECT_EQ(RaisedBy([&] { doc_.GetTime(&seconds); }).code, 11);
    EXPECT_EQ(RaisedBy([&] { doc_.GetTitle(&text); }).code, 11);
    EXPECT_EQ(RaisedBy([&] { doc_.GetServer(&text); }).code, 11);
    EXPECT_EQ(seconds, -5);
    EXPECT_EQ(text, "kept");
    CZovEdizDoc unbound;
    EXPECT_EQ(RaisedBy([&] { unbound.GetCreator(&text); }).code, 1);
}

// A time control point with one column, its use index fixed so the page's own check leaves it.
class TimeColumnPoint : public lumo::testing::TimeProbe<CQDELTimePointObjectNew> {
public:
    explicit TimeColumnPoint(int aggregation) {
        SetData(700, LUMCString("Month"), 0, 6, 0);
        SetUseIndex(0);
        SetAllFlagAgg(aggregation);
        auto* column = new CQDELDisprayColObjectNew;
        column->SetData(1, LUMCString("Month"), 2, this);
        column->SetAdmitOb(this);
        m_arrDispray.Add(column);
    }
    CQDELDisprayColObjectNew* Column() { return static_cast<CQDELDisprayColObjectNew*>(m_arrDispray.GetAt(0)); }
    // A slot the closing-date queries refuse.
    void RefuseClosingDates() {
        SetUseIndex(-1);
        m_arrCloseObject.Add(nullptr);
    }
    // Before the document rebinds its pages, which reaches every closing-date object.
    void DropRefusedSlot() { m_arrCloseObject.RemoveAll(); }
};

TimeColumnPoint* PlaceOnRows(CZovEdizDocPageNew* page, TimeColumnPoint* point) {
    CQDEPRowListNew* rows = page->GetLayoutObject()->GetRowList();
    rows->GetAdminPointArray()->Add(point);
    rows->GetDisplayPointArray()->Add(point->Column());
    return point;
}

CQDELDataDetailObjectNew* TimeDataItem(CZovEdizDocPageNew* page) {
    CQDELDataDetailObjectNew* item = PageLayout(*page).Data(MakeItem("A", "S.T", "S.T"));
    item->SetDBType(8);
    return item;
}

// The pages pass their own check; a data item of database type 8 makes the document check the period
// kinds of the time control points, and a failure there ends the call without an end record.
TEST_F(DocumentTextTest, LayoutCheckAddsTheTimePointCheck) {
    std::string text1 = "x";
    std::string text2 = "y";
    TimeDataItem(Page(0));
    TimeColumnPoint* row = PlaceOnRows(Page(0), new TimeColumnPoint(0));
    EXPECT_EQ(doc_.CheckLayout(&text1, &text2), 0x40000);
    auto records = Records({kDocCheckLayout});
    ASSERT_FALSE(records.empty());
    EXPECT_NE(records.back().kind, 2u) << "no end record";

    row->SetAllFlagAgg(1);
    EXPECT_EQ(doc_.CheckLayout(&text1, &text2), 1);
    records = Records({kDocCheckLayout});
    EXPECT_EQ(records.back().kind, 2u);
    EXPECT_EQ(records.back().text, "code=KEST_LAYOUT_NORMAL");

    // A later page's failure is its code, traced.
    doc_.AddDocument();
    EXPECT_EQ(doc_.CheckLayout(&text1, &text2), 4);
    EXPECT_EQ(Records({kDocCheckLayout}).back().text, "code=4");
}

TEST_F(DocumentTextTest, PageCheckThatCannotCompleteGives128) {
    PageLayout(*Page(0)).Data(MakeItem("A", "S.T", "S.T"));
    TimeColumnPoint* row = PlaceOnRows(Page(0), new TimeColumnPoint(1));
    row->RefuseClosingDates();
    std::string text1;
    std::string text2;
    const auto raised = RaisedBy([&] { doc_.CheckLayout(&text1, &text2); });
    row->DropRefusedSlot();
    int number = 0;
    LUMCString text;
    session_.GetInternalErrorInfo(&number, &text);
    EXPECT_EQ(raised.code, 128);
    EXPECT_FALSE(raised.onServer);
    EXPECT_EQ(raised.message, "Internal Error (2:" + std::to_string(number) + ") - " + text.bytes());
}

} // namespace
} // namespace lum_document::testing
