// The result accessors through the document: the answers of a document without an active page, the
// recorded cell lengths, the removal of pages and what becomes the active page, and, on a result
// opened against the analysis-server peer, the counts, whole records and lookups with their records.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "docframe.h"
#include "docpage_test_support.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "document_test_support.h"
#include "mfc_types.h"
#include "objects/docpage.h"
#include "objects_test_support.h"
#include "select_page.h"
#include "session/session.h"

namespace lum_document::testing {
namespace {

using lumo::testing::RaisedBy;
using lumo::testing::TracePointer;

// Exercises a document's answers in three situations: without an active page, with a layout that
// was never opened, and with a result fetched from the peer. The first fixture holds document and
// session as plain members and needs no peer. The second builds a layout, binds a session, opens
// and fetches, and only then asks the document. Both detach the session in their destructor,
// before the document is destroyed. Return values are checked together with the trace records,
// because a refused call shows itself there by its absent end record.
class DocumentResultTest : public lumo::testing::TracedTest {
protected:
    ~DocumentResultTest() override { doc_.SetSession(nullptr); }

    CZovEdizDocPageNew* Page(int index) {
        LUMCArray<void*, void*> pages;
        doc_.GetDocumentPageArray(&pages);
        return static_cast<CZovEdizDocPageNew*>(pages[static_cast<std::size_t>(index)]);
    }

    CZovEdizSession session_;
    CZovEdizDoc doc_;
};

// The last page gone: the untraced accessors answer as a page without a result, the counts are 0 and
// the other traced methods raise 1.
TEST_F(DocumentResultTest, ADocumentWithoutPagesAnswersAsAnEmptyPage) {
    // GetRecordNumber, GetFieldNumber and GetRecordData check the session before the page, and a
    // missing session raises code 1 too. With a session bound, the 1 expected below comes from the
    // missing page.
    doc_.SetSession(&session_);
    // A new document already owns one page, so removing index 0 empties it. The whole test rests
    // on this, hence the assertion.
    ASSERT_EQ(doc_.RemoveDocument(0), 1);
    EXPECT_EQ(doc_.GetDocumentPageNumber(), 0);
    // RemoveDocument computes last = -1 here and skips its correction of the index, which
    // therefore stays 0.
    EXPECT_EQ(doc_.GetActivePageIndex(), 0);
    ASSERT_EQ(doc_.GetActiveDocument(), nullptr);

    // Every call is widened to long, so that int and long accessors fit one table. The lambdas
    // capture by reference and are run while doc_ is alive.
    struct Answer {
        const char* name;
        std::function<long()> call;
        long expected;
    } const answers[] = {
        {"GetNumCol", [&] { return doc_.GetNumCol(COLTYPE_DATA); }, 0},
        {"GetNumRepeat", [&] { return doc_.GetNumRepeat(); }, 1},
        {"GetIdCate", [&] { return doc_.GetIdCate(COLTYPE_ROW, 0, 0); }, -1},
        {"IsDisplayAsCharacter", [&] { return doc_.IsDisplayAsCharacter(COLTYPE_DATA, 0); }, 1},
        {"SetMaxCellLength", [&] { return doc_.SetMaxCellLength(COLTYPE_ROW, 0, 5); }, 0},
        {"GetMaxCellLength", [&] { return doc_.GetMaxCellLength(COLTYPE_ROW, 0); }, 0},
        {"GetDefinedLengthCell", [&] { return doc_.GetDefinedLengthCell(COLTYPE_ROW, 0); }, 0},
        {"GetControlIDCol",
         [&] {
             // One number carries both results: 0 * 10 + 7 = 7 holds only if the call returns 0
             // and leaves the caller's id untouched.
             unsigned long id = 7;
             return doc_.GetControlIDCol(COLTYPE_ROW, 0, &id) * 10 + static_cast<long>(id);
         },
         7},
        {"IsMaskDataColumn", [&] { return doc_.IsMaskDataColumn(COLTYPE_DATA, 0); }, 0},
        {"IsDrawCateEveryCol", [&] { return doc_.IsDrawCateEveryCol() + doc_.IsDrawCateEveryRow(); }, 0},
        {"GetDrillDetail",
         [&] {
             // Starts at a value other than the expected 2, so the 2 must have been written by the
             // call.
             int state = 0;
             doc_.GetDrillDetail(&state);
             return state;
         },
         2},
        {"GetNumRec", [&] { return doc_.GetNumRec() + doc_.GetReadRecNum(); }, 0},
        {"GetTotalNumber", [&] { return doc_.GetTotalNumber(); }, 0},
        {"GetTextCate",
         [&] {
             // A CString argument selects the overloads that fetch into an LUMCString and convert
             // it afterwards; they must pass the 0 on unchanged.
             CString text("kept");
             return doc_.GetTextCate(COLTYPE_ROW, 0, 1, &text) + doc_.GetTotalTextCate(COLTYPE_ROW, 0, 1, &text);
         },
         0},
        {"GetControlPointNumber", [&] { return doc_.GetControlPointNumber(1); }, 0},
        {"GetDataItemNumber", [&] { return doc_.GetDataItemNumber(28); }, 0},
    };
    for (const Answer& a : answers)
        EXPECT_EQ(a.call(), a.expected) << a.name;
    // Returns nothing to compare; the point is that the call does nothing when there is no page to
    // reset.
    doc_.ResetMaxCellLength();

    using TextCall = std::function<int(const char**)>;
    const TextCall texts[] = {
        [&](const char** t) { return doc_.GetTextCol(COLTYPE_ROW, 0, t); },
        [&](const char** t) { return doc_.GetTextData(0, 0, t); },
        [&](const char** t) { return doc_.GetTextDataWithoutComma(0, 0, t); },
        [&](const char** t) { return doc_.GetTextSide(0, t); },
    };
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        // Starts as null, so a non-null empty text proves that the accessor set the pointer
        // itself. The null check asserts, because the string comparison after it needs a valid
        // pointer.
        const char* text = nullptr;
        EXPECT_EQ(texts[i](&text), 0) << i;
        ASSERT_NE(text, nullptr) << i;
        EXPECT_STREQ(text, "") << i;
    }

    // GetRecordData assigns its output only after the active page was found, so a refusal must
    // leave this text as it was.
    std::string data = "kept";
    const std::function<void()> raising[] = {
        [&] { doc_.GetRecordNumber(); },          [&] { doc_.GetFieldNumber(); },
        [&] { doc_.GetRecordData(0, &data, 0); }, [&] { doc_.GetControlPoint2(1, 0); },
        [&] { doc_.GetDataItem2(4, 0); },
    };
    for (std::size_t i = 0; i < std::size(raising); ++i)
        EXPECT_EQ(RaisedBy(raising[i]).code, 1) << i;
    EXPECT_EQ(data, "kept");

    // The single call with location 1 leaves three records: its arguments under a null session,
    // the same arguments under the bound session, and the returned count.
    const auto counted = Records({kDocGetControlPointNumber});
    ASSERT_EQ(counted.size(), 3u);
    EXPECT_EQ(counted[0].text, "locate=1");
    EXPECT_EQ(counted[0].session, TracePointer(nullptr));
    EXPECT_EQ(counted[1].text, "locate=1");
    EXPECT_EQ(counted[1].session, TracePointer(&session_));
    EXPECT_EQ(counted[2].text, "return 0");
    // The exception leaves the method before frame.Exit, so only the entry record and the
    // arguments are there.
    const auto looked = Records({kDocGetControlPoint2});
    ASSERT_EQ(looked.size(), 2u) << "no end record after the refusal";
    EXPECT_EQ(looked[1].text, "(1,0)");
}

TEST_F(DocumentResultTest, ARecordedCellLengthKeepsItsLow16Bits) {
    // Gives the row axis one entry, so that index 0 is valid and index 1 is the first one past the
    // end.
    lumo::testing::PageLayout(*doc_.GetActiveDocument()).Row(lumo::testing::Point(1, {{"Region", 2}}));
    // 70000 does not fit in 16 bits: 70000 - 65536 = 4464 is what the getter must return.
    EXPECT_EQ(doc_.SetMaxCellLength(COLTYPE_ROW, 0, 70000), 1);
    EXPECT_EQ(doc_.GetMaxCellLength(COLTYPE_ROW, 0), 70000 & 0xFFFF);
    doc_.ResetMaxCellLength();
    EXPECT_EQ(doc_.GetMaxCellLength(COLTYPE_ROW, 0), 0);
    const char* title = nullptr;
    EXPECT_EQ(doc_.GetNumCol(COLTYPE_ROW), 1);
    EXPECT_EQ(doc_.GetTextCol(COLTYPE_ROW, 0, &title), 6);
    // The string is built from the returned length, so the check does not depend on where the
    // title's buffer ends.
    EXPECT_EQ(std::string(title, 6), "Region");
    // title still points at "Region" from the call before, so the empty text below shows that the
    // page replaced it.
    EXPECT_EQ(doc_.GetTextCol(COLTYPE_ROW, 1, &title), 0) << "past the last entry";
    EXPECT_STREQ(title, "");
}

// Removing the active last page makes the one before it active; removing a page before the active
// one keeps the index, unless it would then stand behind the last page.
TEST_F(DocumentResultTest, RemovingPagesAndTheActivePage) {
    // Inputs stand on the first line, expectations on the second. With {3, 2, 0} two pages remain,
    // last is 1 and index 2 is pulled back to 1; with {3, 1, 0} index 1 is still valid, stays, and
    // now names the former third page.
    struct Case {
        int pages, active, remove;
        int result, pagesAfter, activeAfter;
    } const cases[] = {
        {3, 2, 2, 1, 2, 1},  // the active last page
        {3, 2, 3, 0, 3, 2},  // past the last index
        {3, 2, -1, 0, 3, 2}, // a negative index
        {3, 1, 0, 1, 2, 1},  // the next page becomes active
        {3, 2, 0, 1, 2, 1},  // the last page stays active
        {3, 0, 0, 1, 2, 0},  // the active first page
        {1, 0, 0, 1, 0, 0},  // the only page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pages << " pages, active " << c.active << ", remove " << c.remove);
        CZovEdizDoc doc;
        // Counts from 1 because the document is created with its first page.
        for (int i = 1; i < c.pages; ++i)
            doc.AddDocument();
        // Keeps the addresses from before the removal. The removed page is deleted, so its address
        // may later be compared but not followed.
        LUMCArray<void*, void*> before;
        doc.GetDocumentPageArray(&before);
        doc.SetActivePageIndex(c.active);
        EXPECT_EQ(doc.RemoveDocument(c.remove), c.result);
        EXPECT_EQ(doc.GetDocumentPageNumber(), c.pagesAfter);
        EXPECT_EQ(doc.GetActivePageIndex(), c.activeAfter);
        LUMCArray<void*, void*> after;
        doc.GetDocumentPageArray(&after);
        // The index is used only when the removal succeeded; for the refused values 3 and -1 it
        // would reach outside the array, so the pages are compared with null instead.
        for (void* page : after)
            EXPECT_NE(page, c.result == 1 ? before[static_cast<std::size_t>(c.remove)] : nullptr);
    }

    CZovEdizDoc doc;
    doc.AddDocument();
    // Belongs to no document and lives on the stack. The pointer overload must find no match and
    // return 0 without deleting it.
    CZovEdizDocPageNew foreign;
    EXPECT_EQ(doc.RemoveDocument(static_cast<CZovEdizDocPageNew*>(nullptr)), 0);
    EXPECT_EQ(doc.RemoveDocument(&foreign), 0);
    doc.SetActivePageIndex(1);
    CZovEdizDocPageNew* second = doc.GetActiveDocument();
    // The pointer overload looks up the slot and hands over to the index overload, which deletes
    // the page; second is dangling from here on.
    EXPECT_EQ(doc.RemoveDocument(second), 1);
    EXPECT_EQ(doc.GetDocumentPageNumber(), 1);
    EXPECT_EQ(doc.RemoveAllDocument(), 1);
    EXPECT_EQ(doc.GetDocumentPageNumber(), 0);
    EXPECT_EQ(doc.RemoveAllDocument(), 1) << "an empty document";
    EXPECT_EQ(doc.GetActivePageIndex(), 0);
    EXPECT_EQ(doc.GetNumCol(COLTYPE_ROW), 0);
}

// A detail list opened on the peer: a row head and one data item, three records.
class DocumentResultPeerTest : public lumo::testing::PagePeerTest {
protected:
    // Runs before doc_ is destroyed, so the pages are deleted with no session bound.
    ~DocumentResultPeerTest() override { doc_->SetSession(nullptr); }

    // Returns null, with the document left unbound, when the base fixture yields no session;
    // callers have to check it.
    CZovEdizSession* Bound(const std::string& rules = {}) {
        CZovEdizSession* session = Session(80000000, rules);
        if (session != nullptr)
            doc_->SetSession(session);
        return session;
    }
    // Fills the layout first, then opens the page and reads it to the end, since Open works from
    // the finished layout. Returns the row point so that a test can compare it with what the
    // lookups find, or null without a session. The point and the item are handed to the layout's
    // lists and not deleted here.
    lumz::testing::Point* OpenDetailList() {
        CQDEPLayoutNew* layout = doc_->GetActiveDocument()->GetLayoutObject();
        layout->SetLayoutType(1);
        auto* point = new lumz::testing::Point(101, 1);
        point->Route("S.P1", "R");
        layout->GetRowList()->GetAdminPointArray()->Add(point);
        layout->GetRowList()->GetDisplayPointArray()->Add(point->Column(5, 2));
        CQDELDataDetailObjectNew* item = lumz::testing::Item("D1", "S.T1", "S.P1");
        item->SetComma(1);
        layout->GetDataList()->GetDataArray()->Add(item);
        // The names are padded with blanks to the ten characters of their column, which lets the
        // record test tell trimmed texts from untrimmed ones.
        const std::string table = "[dbtable pageresult]\ndatabase = DREXWDB\nselect = FROM DREXWDB.ORDERS\n"
                                  "column = 81, 10, 0, 0\ncolumn = 22, 4, 10, 0\n"
                                  "values = \"TOKYO     \", 1234\nvalues = \"OSAKA     \", 80\n"
                                  "values = \"NAGOYA    \", 3\n";
        CZovEdizSession* session = Bound(lumz::testing::Expressions({"O.AMOUNT"}) + table);
        if (session == nullptr)
            return nullptr;
        CZovEdizDocPageNew* page = doc_->GetActiveDocument();
        int status = 1;
        EXPECT_EQ(page->Open(&status), 1) << session->GetServerMessage();
        // Fetch does the reading, so the body is empty; the first nonzero return ends the loop.
        while (page->Fetch() == 0) {
        }
        EXPECT_EQ(page->EndFetch(), 1);
        return point;
    }
    // The texts of the records of function `id`, in order.
    std::vector<std::string> TextsOf(unsigned id) const {
        std::vector<std::string> out;
        for (const auto& r : Records({id}))
            out.push_back(r.text);
        return out;
    }

    std::unique_ptr<CZovEdizDoc> doc_ = std::make_unique<CZovEdizDoc>(); // destroyed before the session
};

TEST_F(DocumentResultPeerTest, CountsRecordsAndLookupsOfTheActivePagesResult) {
    lumz::testing::Point* point = OpenDetailList();
    ASSERT_NE(point, nullptr);
    CZovEdizDoc& doc = *doc_;
    EXPECT_EQ(doc.GetRecordNumber(), 3);
    // One field for the row head and one for the data item.
    EXPECT_EQ(doc.GetFieldNumber(), 2);
    EXPECT_EQ(doc.GetNumRec(), 3);
    std::string data;
    doc.GetRecordData(1, &data, 0);
    // Records count from 0, so 1 is the second row. Mode 0 drops the padding and a tab separates
    // the fields.
    EXPECT_EQ(data, "OSAKA\t80");
    // The CString overload, with mode 16, keeps the blanks that fill the name to ten characters.
    EXPECT_STREQ(static_cast<const char*>(doc.GetRecordData(2, 16)), "NAGOYA    \t3");
    // Valid records are 0 to 2, so 3 is the first one refused.
    EXPECT_EQ(RaisedBy([&] { doc.GetRecordData(3, &data, 0); }).code, 15);
    EXPECT_EQ(TextsOf(kDocGetRecordNumber), (std::vector<std::string>{"", "", "r:3"}));
    // The CString overload runs through the std::string one and leaves the same three records: 3 +
    // 3 for the two answers and 2 for the refusal make eight.
    EXPECT_EQ(TextsOf(kDocGetRecordData),
              (std::vector<std::string>{"", "(1,xxxx,0)", "", "", "(2,xxxx,16)", "", "", "(3,xxxx,0)"}))
        << "no end record after the refusal";

    const int points = doc.GetControlPointNumber(1);
    EXPECT_EQ(points, 1);
    EXPECT_EQ(doc.GetControlPoint2(1, 0), static_cast<CControlPoint*>(point));
    // Indexes start at 0, so the count itself is the first index past the end.
    EXPECT_EQ(RaisedBy([&] { doc.GetControlPoint2(1, points); }).code, 17);
    EXPECT_EQ(doc.GetDataItemNumber(4), 1);
    EXPECT_EQ(RaisedBy([&] { doc.GetDataItem2(4, 1); }).code, 18);
    EXPECT_EQ(TextsOf(kDocGetControlPointNumber), (std::vector<std::string>{"locate=1", "locate=1", "return 1"}));
    // The trace holds the address as a CControlPoint, which need not equal that of the derived
    // test object, hence the cast.
    EXPECT_EQ(
        TextsOf(kDocGetControlPoint2),
        (std::vector<std::string>{"", "(1,0)", "r:" + TracePointer(static_cast<CControlPoint*>(point)), "", "(1,1)"}));
    // The page and its result are still there, so the code 1 that follows comes from the session
    // check.
    doc.SetSession(nullptr);
    EXPECT_EQ(RaisedBy([&] { doc.GetRecordNumber(); }).code, 1) << "no session";
}

// A removed page drops its own work tables through the session.
TEST_F(DocumentResultPeerTest, ARemovedPageDropsItsWorkTables) {
    ASSERT_NE(Bound(), nullptr);
    doc_->AddDocument();
    doc_->SetActivePageIndex(1);
    // Registers the table with the second page only, so its drop can be tied to the removal of
    // that page.
    doc_->GetActiveDocument()->AddReleaseTableList(LUMCString("PAGEWORK"));
    // Deleting the page sends the drop command, which needs the session still bound. One page
    // remains, so active index 1 falls back to 0.
    EXPECT_EQ(doc_->RemoveDocument(1), 1);
    EXPECT_EQ(doc_->GetActivePageIndex(), 0);
    const auto commands = Commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back(), "LUMLHZ PAGEWORK");
}

} // namespace
} // namespace lum_document::testing
