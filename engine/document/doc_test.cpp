// The report document object: a new document, its pages and active page, the binding to sessions,
// the refusal of calls without a live session, DeleteContents, the release list and output file
// names, and the answers for the converter.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <type_traits>
#include <vector>

#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "document_test_support.h"
#include "objects/adminpoint.h"
#include "objects/datadetailobject.h"
#include "objects/displaycolumn.h"
#include "objects/docpage.h"
#include "objects_test_support.h"
#include "session/session.h"

// The tests drive CZovEdizDoc through its public calls and read the results back as return values,
// raised codes and trace records picked out by function id. RaisedBy turns an exception into a
// value with code, message and onServer, where code -1 means nothing was raised. DocumentProbe
// reaches what the public setters refuse or do not offer, such as an index past the last page.
// Where a test binds a session, the session is declared before the document, so it is still alive
// when the document is destroyed. The check below settles at compile time that a document cannot
// be copied.
static_assert(!std::is_copy_constructible_v<CZovEdizDoc> && !std::is_copy_assignable_v<CZovEdizDoc>);

namespace lum_document::testing {
namespace {

using lumo::testing::RaisedBy;
using lumo::testing::TracePointer;

class DocumentTest : public lumo::testing::TracedTest {};

TEST_F(DocumentTest, ANewDocumentHasOneActivePageAndNoSession) {
    CZovEdizDoc doc;
    EXPECT_EQ(doc.GetDocumentPageNumber(), 1);
    EXPECT_EQ(doc.GetDocPageNumber(), 1);
    EXPECT_EQ(doc.GetActiveDocPage(), 1);
    EXPECT_EQ(doc.GetActivePageIndex(), 0);
    EXPECT_EQ(doc.GetSession(), nullptr);
    EXPECT_EQ(doc.GetLoadCatalogVersion(), 0xFFFF);
    EXPECT_EQ(doc.GetSaveCatalogVersion(), 0xFFFF);
    EXPECT_EQ(doc.GetIsQdexInfo(), 0);
    EXPECT_EQ(doc.DoBeginMerge(), 0) << "no merge command object";
    EXPECT_EQ(doc.DoCalculate(), 0);
    EXPECT_EQ(doc.IsKindOf("CZovEdizDoc::"), 1);
    ASSERT_NE(doc.GetActiveDocument(), nullptr);
    EXPECT_EQ(doc.GetActiveDocument()->GetDocumentPtr(), &doc);
    EXPECT_EQ(doc.GetDataItemList()->GetSession(), nullptr);

    // Construction leaves a start record (kind 1) and an end record (kind 2). Both carry a null
    // session, because nothing is bound yet.
    const auto records = Records({kDocConstructor});
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].kind, 1u);
    EXPECT_EQ(records[0].session, TracePointer(nullptr));
    EXPECT_EQ(records[0].object, TracePointer(&doc));
    EXPECT_EQ(records[1].kind, 2u);
    EXPECT_EQ(records[1].session, TracePointer(nullptr));

    // Each array starts with an entry that is not a page. Had the call appended to it, the size
    // would be 2 and position 0 would still hold the document's own address.
    LUMCArray<void*, void*> pages;
    pages.Add(&doc); // emptied first
    doc.GetDocumentPageArray(&pages);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], doc.GetActiveDocument());
    CPtrArray mfc;
    mfc.Add(&doc);
    doc.GetDocumentPageArray(&mfc);
    ASSERT_EQ(mfc.GetSize(), 1);
    EXPECT_EQ(mfc.GetAt(0), doc.GetActiveDocument());
}

// Pages are addressed in two ways: by number from 1, where a bad value raises code 24, and by
// index from 0, where a bad value just returns 0. Two additions to the first page make three
// pages, so the numbers 1 to 3 and the indexes 0 to 2 are accepted.
TEST_F(DocumentTest, PageNumbersOutOfRangeLeaveTheActivePage) {
    CZovEdizDoc doc;
    EXPECT_EQ(doc.AddDocument(), 1);
    EXPECT_EQ(doc.AddDocument(), 1);
    doc.SetActiveDocPage(2);
    struct Case {
        int number;
        int code; // -1: accepted
    } const cases[] = {{0, 24}, {4, 24}, {-1, 24}, {3, -1}, {1, -1}};
    // The cases share one document, so their order matters. The page stays 2 through the three
    // refusals, then becomes 3 and finally 1, which leaves index 0 as the start for the index
    // cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const int before = doc.GetActiveDocPage();
        EXPECT_EQ(RaisedBy([&] { doc.SetActiveDocPage(c.number); }).code, c.code);
        EXPECT_EQ(doc.GetActiveDocPage(), c.code < 0 ? c.number : before);
    }
    struct IndexCase {
        int index;
        int result;
    } const indexes[] = {{-1, 0}, {3, 0}, {2, 1}, {0, 1}};
    for (const IndexCase& c : indexes) {
        SCOPED_TRACE(c.index);
        const int before = doc.GetActivePageIndex();
        EXPECT_EQ(doc.SetActivePageIndex(c.index), c.result);
        EXPECT_EQ(doc.GetActivePageIndex(), c.result == 1 ? c.index : before);
    }
    // The probe stores 3, which SetActivePageIndex has just refused, to reach a state the setters
    // do not allow. With three pages the last index is 2, so the lookup has to give null and not
    // read past the end.
    DocumentProbe(doc).SetActiveIndex(3);
    EXPECT_EQ(doc.GetActiveDocument(), nullptr) << "an index at the page count names no page";
}

// The document counts of both sessions show the registration: binding adds one, while moving to
// another session or to null takes it away from the old one. The data item list, the control point
// list and the pages have to follow the same session.
TEST_F(DocumentTest, BindingRegistersOnceWithExactlyTheBoundSession) {
    CZovEdizSession first;
    CZovEdizSession second;
    ASSERT_NE(first.GetCVT(), nullptr);
    CZovEdizDoc doc;
    doc.AddDocument();
    doc.SetSession(&first);
    // Binding the same session again must not register the document a second time. The count stays
    // 1, so a single unbinding is enough to bring it back to 0.
    doc.SetSession(&first);
    EXPECT_EQ(first.GetDocumentCount(), 1);
    EXPECT_EQ(doc.GetSession(), &first);
    EXPECT_EQ(doc.GetDataItemList()->GetSession(), &first);
    EXPECT_EQ(doc.GetDataItemList()->GetDocument(), &doc);
    EXPECT_EQ(doc.GetControlPointList()->GetSession(), &first);
    // The page pointers are collected once and used again after the rebinding below, because
    // changing the session alters the pages in place and does not replace them.
    LUMCArray<void*, void*> pages;
    doc.GetDocumentPageArray(&pages);
    for (void* page : pages)
        EXPECT_EQ(static_cast<CZovEdizDocPageNew*>(page)->GetSession(), &first);

    doc.SetSession(&second);
    EXPECT_EQ(first.GetDocumentCount(), 0);
    EXPECT_EQ(second.GetDocumentCount(), 1);
    doc.SetSession(nullptr);
    EXPECT_EQ(second.GetDocumentCount(), 0);
    EXPECT_EQ(doc.GetSession(), nullptr);
    for (void* page : pages)
        EXPECT_EQ(static_cast<CZovEdizDocPageNew*>(page)->GetSession(), nullptr);
    doc.SetSession(&first);
    EXPECT_EQ(first.GetDocumentCount(), 1);

    // A session whose communication context is gone is refused; the binding stays.
    void* const context = second.GetCVT();
    // The context is taken away just for the refused call and put back before the checks, so a
    // failing check cannot leave the session without it.
    second.SetCVT(nullptr);
    const auto refused = RaisedBy([&] { doc.SetSession(&second); });
    second.SetCVT(context);
    EXPECT_EQ(refused.code, 1);
    EXPECT_FALSE(refused.onServer);
    EXPECT_EQ(doc.GetSession(), &first);
    EXPECT_EQ(first.GetDocumentCount(), 1);
    EXPECT_EQ(second.GetDocumentCount(), 0);
    const auto records = Records({kDocSetSession});
    ASSERT_FALSE(records.empty());
    // Kind 4 is the error record. It has to be the last one, since the refused call ends there.
    EXPECT_EQ(records.back().kind, 4u);
    EXPECT_EQ(records.back().text, "INVALID CALL");

    doc.SetSession(nullptr);
}

// The inner block ends the document while the session lives on, so the count can be read after the
// destructor has run.
TEST_F(DocumentTest, DestroyingTheDocumentLeavesItsSession) {
    CZovEdizSession session;
    {
        CZovEdizDoc doc;
        doc.SetSession(&session);
        ASSERT_EQ(session.GetDocumentCount(), 1);
    }
    EXPECT_EQ(session.GetDocumentCount(), 0);
    const auto records = Records({kDocDestructor});
    // The destructor writes two start records, the first with no session and the second with the
    // bound one, and then the end record of kind 2.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].session, TracePointer(nullptr));
    EXPECT_EQ(records[1].session, TracePointer(&session));
    EXPECT_EQ(records[2].kind, 2u);
}

// Without a session, or with one whose context is gone: code 1 and the "INVALID CALL" record, and the
// outputs and the document as they were.
TEST_F(DocumentTest, CallsWithoutALiveSessionGiveOne) {
    CZovEdizSession session;
    void* const context = session.GetCVT();
    CZovEdizDoc unbound;
    CZovEdizDoc bound;
    bound.SetSession(&session);
    // The context goes after the binding, because SetSession refuses a session that has none. The
    // loop then covers both ways of being without a live session: none bound, and one bound but
    // dead.
    session.SetCVT(nullptr);
    for (CZovEdizDoc* doc : {&unbound, &bound}) {
        // The values -7 and -8 are no result of a real call, so finding them afterwards shows that
        // the refused call did not write to its outputs.
        int year = -7;
        int month = -8;
        const auto refused = RaisedBy([&] { doc->GetDefaultCurrentMonth(&year, &month); });
        EXPECT_EQ(refused.code, 1);
        EXPECT_EQ(refused.message, "");
        EXPECT_FALSE(refused.onServer);
        EXPECT_EQ(year, -7);
        EXPECT_EQ(month, -8);
        EXPECT_EQ(doc->GetDocumentPageNumber(), 1);
    }
    session.SetCVT(context);
    const auto records = Records({kDocGetDefaultCurrentMonth});
    ASSERT_EQ(records.size(), 6u) << "two ENTER and one ERROR record per call";
    // Each call leaves three records, so index 2 is the error record of the unbound document and
    // index 5 that of the bound one. The second names its session even though the context is gone.
    EXPECT_EQ(records[2].kind, 4u);
    EXPECT_EQ(records[2].text, "INVALID CALL");
    EXPECT_EQ(records[2].session, TracePointer(nullptr));
    EXPECT_EQ(records[5].session, TracePointer(&session));
    bound.SetSession(nullptr);
}

// Page 3 is made active first so that the return to page 1 can be seen. The page count of 3 and
// the release name must survive the call.
TEST_F(DocumentTest, DeleteContentsKeepsThePagesAndTheReleaseList) {
    CZovEdizDoc doc;
    doc.AddDocument();
    doc.AddDocument();
    doc.SetActiveDocPage(3);
    DocumentProbe probe(doc);
    probe.AddRelease("LUMAGGA7");
    doc.DeleteContents();
    EXPECT_EQ(doc.GetDocumentPageNumber(), 3);
    EXPECT_EQ(doc.GetActiveDocPage(), 1);
    EXPECT_EQ(probe.Release(), (std::vector<std::string>{"LUMAGGA7"}));
    EXPECT_EQ(doc.DoBeginMerge(), 0);
}

TEST_F(DocumentTest, TheReleaseListHoldsEachNameOnceByExactComparison) {
    CZovEdizDoc doc;
    DocumentProbe probe(doc);
    for (const char* name : {"LUMAGGA7", "lumagga7", "LUMAGGA7", "W2"})
        probe.AddRelease(name);
    // A batch is filtered name by name: "W2" and "lumagga7" are already there and are skipped,
    // while "W3" goes to the end. The list keeps the order in which names first arrived.
    probe.AddReleases({"W2", "W3", "lumagga7"});
    EXPECT_EQ(probe.Release(), (std::vector<std::string>{"LUMAGGA7", "lumagga7", "W2", "W3"}));
}

TEST_F(DocumentTest, TheOutputFileTakesTheFirstFreeName) {
    CZovEdizDoc doc;
    const std::string folder = dir_.path() + "/";
    struct Case {
        std::vector<const char*> present;
        const char* expected;
    } const cases[] = {
        {{}, "rep.csv"},
        {{"rep.csv"}, "rep_1.csv"},
        {{"rep.csv", "rep_1.csv"}, "rep_2.csv"},
        {{"rep_1.csv"}, "rep.csv"},
    };
    // The cases share one folder, so the three names are removed before each. Otherwise the last
    // case would still find rep.csv from the case before it and get rep_2.csv. That case also
    // shows that the search begins with the plain name even when a numbered one exists.
    for (const Case& c : cases) {
        for (const char* name : {"rep.csv", "rep_1.csv", "rep_2.csv"})
            std::remove((folder + name).c_str());
        for (const char* name : c.present)
            std::ofstream(folder + name) << "x";
        const LUMCString path = doc.CreateOutPutFile(folder.c_str(), "rep", "csv");
        EXPECT_EQ(std::string(path), folder + c.expected);
    }
}

// The answer stays 0 while both pages hold plain items or nothing, and turns to 1 once the second
// page gets a calculated one. A search that stopped at the first page would miss it.
TEST_F(DocumentTest, ACalculatedItemOnAnyPageIsSeen) {
    CZovEdizDoc doc;
    doc.AddDocument();
    EXPECT_EQ(doc.DoCalculate(), 0);
    CQDELDataDetailObjectNew plain;
    CQDELDataDetailObjectNew calculated;
    calculated.SetAsExpObject();
    LUMCArray<void*, void*> pages;
    doc.GetDocumentPageArray(&pages);
    auto* first = static_cast<CZovEdizDocPageNew*>(pages[0])->GetLayoutObject()->GetDataList();
    auto* second = static_cast<CZovEdizDocPageNew*>(pages[1])->GetLayoutObject()->GetDataList();
    first->LayoutInsertString(0, &plain);
    EXPECT_EQ(doc.DoCalculate(), 0);
    second->LayoutInsertString(0, &plain);
    second->LayoutInsertString(1, &calculated);
    EXPECT_EQ(doc.DoCalculate(), 1);
}

// A control point of two masters in the rows, shown by its first and its second master's column.
TEST_F(DocumentTest, TheMasterKindOfTheActivePagesRows) {
    // The columns are declared before the document, whose row list is given their addresses, so
    // they outlive it.
    CQDELDisprayColObjectNew first;
    CQDELDisprayColObjectNew second;
    CZovEdizSession session;
    CZovEdizDoc doc;
    doc.SetSession(&session);
    auto* point = new CQDELAdminPointObjectNew(&session, &doc);
    point->SetData(100, LUMCString("P"), 0, 3, 0);
    first.SetData(1, LUMCString("P1"), 1, point);
    second.SetData(2, LUMCString("P2"), 2, point);
    CQDEPRowListNew* rows = doc.GetActiveDocument()->GetLayoutObject()->GetRowList();
    rows->GetAdminPointArray()->Add(point);
    rows->GetDisplayPointArray()->Add(&first);
    rows->GetDisplayPointArray()->Add(&second);

    // The second argument counts the displayed columns from 0 in the order they were added. Index
    // 0 is the first master's column and gives 1, index 1 gives 0, and index 2 is past the two
    // columns and raises code 17.
    EXPECT_EQ(doc.GetMasterKind(1, 0), 1);
    EXPECT_EQ(doc.GetMasterKind(1, 1), 0);
    EXPECT_EQ(RaisedBy([&] { doc.GetMasterKind(1, 2); }).code, 17);
    const auto records = Records({kDocGetMasterKind});
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records[0].session, TracePointer(nullptr));
    EXPECT_EQ(records[1].session, TracePointer(&session));
    EXPECT_EQ(records[1].text, "locate=1, index=0");
    EXPECT_EQ(records[2].kind, 2u);
    EXPECT_EQ(records[2].text, "return 1");
    doc.SetSession(nullptr);
}

TEST_F(DocumentTest, TheMasterKindNeedsAnActivePage) {
    CZovEdizDoc doc;
    // A new document has one page, so index 1 equals the page count and names no page. The call
    // raises code 1 but leaves no error record, unlike the calls refused for want of a session.
    DocumentProbe(doc).SetActiveIndex(1);
    EXPECT_EQ(RaisedBy([&] { doc.GetMasterKind(1, 0); }).code, 1);
    const auto records = Records({kDocGetMasterKind});
    ASSERT_EQ(records.size(), 2u) << "the two start records, no end record";
    EXPECT_EQ(records[0].text, "locate=1, index=0");
    EXPECT_EQ(records[1].text, "locate=1, index=0");
}

} // namespace
} // namespace lum_document::testing
