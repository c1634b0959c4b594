// The multi-page book of SaveData (page mode 256, two pages executed against the analysis-server
// peer), written by the book writers themselves and read back by the outside readers: xlrd's cells of
// the sheet, gnumeric's and LibreOffice's; its refusals (unequal record counts, the BIFF5 row limit,
// a book for the clipboard) and its row cut in style 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "docsave.h"
#include "document/document.h"
// The page outputs' fixture; its golden files are not used here.
#define LUM_O_TESTDATA_OUT ""
#include "docpage_output_test_support.h"
#include "objects/docpage.h"
#include "session/session.h"
#include "testing/book_readers.h"
#include "testing/raised_by.h"

namespace {

using lumo::testing::FileExists;
using lumo::testing::PageShape;
using lumo::testing::ReadFile;

constexpr int kSideBySide = 256;

// The column-heading lines line the pages up at their innermost level.
TEST(BookHeadingLines, PagesWithFewerLevelsLineUpAtTheBottom) {
    using lum_document::BookHeadingLines;
    EXPECT_EQ(BookHeadingLines({{"A", "B"}, {"X", "Y", "Z"}}), std::vector<std::string>({" /X", "A/Y", "B/Z"}));
    EXPECT_EQ(BookHeadingLines({{"A"}, {}}), std::vector<std::string>({"A/ "}));
    EXPECT_TRUE(BookHeadingLines({{}, {}}).empty());
}

TEST(BookKindWord, HeadingFootingAndTheWriterVariant) {
    using lum_document::BookKindWord;
    EXPECT_EQ(BookKindWord(9, 2, 2), 9);
    EXPECT_EQ(BookKindWord(0x29, 1, 1), 0x2C09);
    EXPECT_EQ(BookKindWord(0x1F, 1, 2), 0x40F);
}

// Two pages over one result: the first with a column head (category c1 and the total) and one item,
// the second without column heads and two items, so that its data columns are told apart by their
// titles.
class DocBookTest : public lumo::testing::PageOutputTest {
protected:
    DocBookTest() {
        first_.rowHeads = 1;
        first_.items = 1;
        first_.repeats = {11, 0};
        first_.records = {R"(1, 11, "East", 10, 11)", R"(2, 12, "West", 20, 21)"};
        second_ = first_;
        second_.columnHead = false;
        second_.items = 2;
    }

    // Both pages laid out and run against a peer of `version`; the result has `records` (the default:
    // the two of the shape).
    bool RunBoth(int records = 0, uint32_t version = 40200000) {
        PageShape shape = first_;
        if (records > 0) {
            shape.records.clear();
            for (int i = 1; i <= records; ++i)
                shape.records.push_back(std::to_string(i) + ", 11, \"A\", " + std::to_string(i) + ", 0");
        }
        const std::string prepare = lumvw::testing::AnswerRule("prepare", 3259).Answer(324).str();
        if (!OpenPeer(
                version,
                Rules(shape) + prepare + aggtest::FieldNameRules({21, 22, 23}) + aggtest::Categories({21, 22, 23}), 2))
            return false;
        session_->GetExecStatePtr()->asyncMode.store(0);
        for (int p = 0; p < 2; ++p) {
            const PageShape& page = p == 0 ? first_ : second_;
            CQDEPLayoutNew& layout = Layout(p);
            layout.SetLayoutType(0);
            layout.SetOptionInf(0x1000, 4);
            Place(*layout.GetRowList(), Point(22, 0));
            if (page.columnHead)
                Place(*layout.GetColumnList(), Point(21, 0));
            for (int i = 0; i < page.items; ++i)
                AddData(layout, aggtest::IntegerItem("D" + std::to_string(i + 1), aggtest::kTable));
            int status = 1;
            if (Page(p)->Open(&status) != 1) {
                ADD_FAILURE() << "Open of page " << p << ": " << session_->GetServerMessage();
                return false;
            }
            while (Page(p)->Fetch() == 0) {
            }
            Page(p)->EndFetch();
        }
        return true;
    }
    // The side-by-side save of kind `kind`; the code raised, -1 for none.
    int SaveBook(const std::string& path, int kind, int style = 1) {
        const auto raised = lumd::testing::RaisedBy(
            [&] { document_->SaveData(path.c_str(), kind, 16, 2, 2, kSideBySide, 0, 0, style); });
        return raised.code;
    }

    PageShape first_;
    PageShape second_;
};

// The cells of the sheet as xlrd reads them: the corner (the pages' heading texts, " " for the page
// without column heads) and the first page's category labels on the heading row, the field titles,
// then per record the first page's row head and data, and the second page's data beside them. The
// XFs are the frame bytes' (the first record's top frame line) with the thousands option on numbers.
constexpr char kBookCells[] = "sheet Page1 4 5\n"
                              "0 0 1 'head21/ ' 191\n"
                              "0 1 1 'c1' 189\n"
                              "0 2 1 'Total' 187\n"
                              "1 0 1 'head22' 191\n"
                              "1 1 1 'D1 head' 189\n"
                              "1 2 1 'D1 head' 187\n"
                              "1 3 1 'D1 head' 189\n"
                              "1 4 1 'D2 head' 187\n"
                              "2 0 1 'East' 159\n"
                              "2 1 2 10.0 413\n"
                              "2 2 2 11.0 411\n"
                              "2 3 2 10.0 413\n"
                              "2 4 2 11.0 411\n"
                              "3 0 1 'West' 127\n"
                              "3 1 2 20.0 381\n"
                              "3 2 2 21.0 379\n"
                              "3 3 2 20.0 381\n"
                              "3 4 2 21.0 379\n";

TEST_F(DocBookTest, XlrdReadsTwoPagesSideBySide) {
    if (!lumc_output::testing::HaveXlrd())
        GTEST_SKIP() << "skipped: python3-xlrd is not installed";
    ASSERT_TRUE(RunBoth());
    const unsigned short options = Layout(1).GetOptionInf();
    for (const int kind : {9, 15}) {
        SCOPED_TRACE(kind);
        const std::string book = Path("book" + std::to_string(kind) + ".xls");
        ASSERT_EQ(SaveBook(book, kind), -1) << session_->GetServerMessage();
        const qv::testing::ToolResult r = lumc_output::testing::XlrdCells(book);
        ASSERT_EQ(r.status, 0) << "finding: xlrd refused the book: " << r.err;
        EXPECT_EQ(r.out, kBookCells);
    }
    EXPECT_EQ(Layout(1).GetOptionInf(), options) << "every page gets its own category settings back";
}

// gnumeric and LibreOffice read the same sheet from the BIFF8 and the BIFF5 book.
TEST_F(DocBookTest, SpreadsheetProgramsReadTwoPagesSideBySide) {
    const bool haveSsconvert = lumc_output::testing::HaveSsconvert();
    const bool haveSoffice = lumc_output::testing::HaveSoffice();
    if (!haveSsconvert && !haveSoffice)
        GTEST_SKIP() << "skipped: neither gnumeric (ssconvert) nor libreoffice-calc-nogui (soffice) is installed";
    ASSERT_TRUE(RunBoth());
    const std::string sheet = "head21/ ,c1,Total,,\nhead22,D1 head,D1 head,D1 head,D2 head\n"
                              "East,10,11,10,11\nWest,20,21,20,21\n";
    for (const int kind : {9, 15}) {
        SCOPED_TRACE(kind);
        const std::string book = Path("book" + std::to_string(kind) + ".xls");
        ASSERT_EQ(SaveBook(book, kind), -1) << session_->GetServerMessage();
        if (haveSsconvert) {
            const std::string base = Path("gnumeric" + std::to_string(kind) + ".csv");
            const qv::testing::ToolResult r = lumc_output::testing::SsconvertSheets(book, base);
            ASSERT_EQ(r.status, 0) << "finding: ssconvert refused the book: " << r.out << r.err;
            std::string cells = ReadFile(base + ".0");
            cells.erase(std::remove(cells.begin(), cells.end(), '"'), cells.end()); // texts with blanks are quoted
            EXPECT_EQ(cells, sheet) << "gnumeric";
        } else {
            std::cout << "ssconvert check skipped: gnumeric is not installed\n";
        }
        if (haveSoffice) {
            const std::string folder = Path("lo" + std::to_string(kind));
            const qv::testing::ToolResult r = lumc_output::testing::SofficeSheets(book, folder);
            ASSERT_EQ(r.status, 0) << "finding: LibreOffice refused the book: " << r.out << r.err;
            EXPECT_EQ(ReadFile(lumc_output::testing::SofficeSheetFile(book, folder, "Page1")), sheet) << "LibreOffice";
        } else {
            std::cout << "LibreOffice check skipped: libreoffice-calc-nogui is not installed\n";
        }
    }
}

// What the book refuses, with nothing left behind: pages of unequal record counts, a first page
// without a result, and a book for the clipboard, which Linux does not have (the sanitizer build sees
// the memory block freed).
TEST_F(DocBookTest, RefusalsOfTheBook) {
    ASSERT_TRUE(RunBoth());
    const std::string book = Path("refused.xls");
    EXPECT_EQ(SaveBook("", 9), 16) << "a book for the clipboard";
    EXPECT_EQ(Page(1)->Close(), 1);
    EXPECT_EQ(SaveBook(book, 9), 16) << "a page without its result counts no records";
    EXPECT_FALSE(FileExists(book));
    EXPECT_EQ(Page(0)->Close(), 1);
    EXPECT_EQ(SaveBook(book, 9), 13) << "the first page has no result";
    EXPECT_FALSE(FileExists(book));

    ASSERT_TRUE(RunBoth());
    void* memory = &memory;
    EXPECT_EQ(document_->ConvertAllPageToIsv(9, nullptr, &memory, 0, 1), 0);
    EXPECT_EQ(memory, nullptr);
    EXPECT_EQ(document_->ConvertAllPageToIsv(7, book.c_str(), nullptr, 0, 1), 0) << "not a book kind";
    EXPECT_FALSE(FileExists(book));
}

// Newer servers hear of each page's part of the book: busy (49) before it, idle (1) after it.
TEST_F(DocBookTest, TheServerHearsOfEveryPage) {
    for (const uint32_t version : {40200000u, 40300000u}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(RunBoth(0, version));
        const size_t before = logon_.Peer().log().Of(serverpeer::RecordKind::kBlock).size();
        ASSERT_EQ(SaveBook(Path("noticed.xls"), 9), -1);
        std::vector<int> states;
        const auto blocks = logon_.Peer().log().Of(serverpeer::RecordKind::kBlock);
        for (size_t i = before; i < blocks.size(); ++i)
            if (blocks[i].func == 0x8007 && blocks[i].bytes.size() > 48)
                states.push_back(static_cast<unsigned char>(blocks[i].bytes[48]));
        EXPECT_EQ(states, (version < 40300000 ? std::vector<int>() : std::vector<int>({49, 1, 49, 1})));
    }
}

// Page mode 256 puts pages side by side only in a book: an HTML save is the active page's.
TEST_F(DocBookTest, OtherKindsSaveTheActivePage) {
    ASSERT_TRUE(RunBoth());
    document_->SetActivePageIndex(1);
    const std::string path = Path("page.html");
    ASSERT_EQ(SaveBook(path, 7), -1);
    const std::string saved = ReadFile(path);
    std::remove(path.c_str());
    ASSERT_EQ(Page(1)->ConvertToBiff(7, path.c_str(), nullptr, 0, 1), 1);
    EXPECT_EQ(saved, ReadFile(path));
}

// 20000 records are more than a BIFF5 sheet's 16384 rows: style 1 refuses the book with the limit as
// the session's message, style 2 cuts the sheet at the limit (heads included).
TEST_F(DocBookTest, ABiff5BookStopsAt16384Rows) {
    ASSERT_TRUE(RunBoth(20000));
    const std::string book = Path("tall.xls");
    EXPECT_EQ(SaveBook(book, 15, 1), 16);
    EXPECT_STREQ(session_->GetServerMessage(), "Too many rows (16384)");
    EXPECT_FALSE(FileExists(book));

    ASSERT_EQ(SaveBook(book, 15, 2), -1) << session_->GetServerMessage();
    if (!lumc_output::testing::HaveXlrd())
        GTEST_SKIP() << "skipped: python3-xlrd is not installed";
    const qv::testing::ToolResult r = lumc_output::testing::XlrdCells(book);
    ASSERT_EQ(r.status, 0) << "finding: xlrd refused the book: " << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "sheet Page1 16384 5") << "two head rows and 16382 records";
    EXPECT_NE(r.out.find("\n2 3 2 1.0 "), std::string::npos) << "the first record";
    const std::string last = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
    EXPECT_EQ(last.substr(0, last.rfind(' ')), "16383 4 2 0.0") << "the last row, of record 16382";
    EXPECT_NE(r.out.find("\n16383 3 2 16382.0 "), std::string::npos);
}

} // namespace
