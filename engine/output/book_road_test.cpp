// A result read over loopback from the analysis-server peer, written by the front end as a BIFF8 book
// (type 9) and as a BIFF5 book (type 15) with one sheet per outer category, and read back by the
// outside readers: every sheet's texts, integers, decimals and Japanese labels (in the BIFF5 book
// the Shift_JIS bytes themselves, decoded through its code page 932), the cell types and the XFs of
// the frame bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbap_test_support.h"
#include "output/conv.h"
#include "session/tblserver.h"
#include "session_test_support.h"
#include "testing/book_readers.h"
#include "testing/compound_file_reader.h"

namespace lumc_output::testing {
namespace {

using lumvw::testing::kHost;
using lumvw_dbap::testing::Table;
using Names = LUMCArray<LUMCString, const LUMCString&>;

constexpr int kColumns = 6;
constexpr unsigned char kThinFrame = 0x55; // thin lines on every side: XF 106
constexpr int kCommaColumn = 3;            // written with the thousands option: XF 362

// Shift_JIS "アイウ" and "キ", and their UTF-8 forms as the readers print them.
const char* const kKatakanaHex = "hex:834183438345";
const char* const kKiHex = "hex:834c";
const std::string kKatakanaUtf8 = "\xE3\x82\xA2\xE3\x82\xA4\xE3\x82\xA6";
const std::string kKiUtf8 = "\xE3\x82\xAD";

Names Texts(std::initializer_list<const char*> items) {
    Names list;
    for (const char* s : items)
        list.Add(LUMCString(s));
    return list;
}

class BookRoadTest : public lumd::testing::SessionTest {
protected:
    // Category, item, 16-bit and 32-bit integers, a decimal of 9 digits and 2 places, a double that may
    // be null.
    void SetUp() override {
        StartRoad(80000000, Table("sales", "DB1")
                                .Set("select", "FROM SALES")
                                .Column(81, 8)
                                .Column(81, 10)
                                .Column(21, 2)
                                .Column(22, 4)
                                .Column(40, 5, 9, 2)
                                .Column(52, 8)
                                .Set("values", "East, pen, 3, 70000, 12.50, 2.25")
                                .Set("values", "East, ink, -2, -70000, -1234567.89, null")
                                .Set("values", std::string(kKatakanaHex) + ", " + kKiHex + ", 7, 536870912, 0.01, 0.1")
                                .str());
        session_ = NewSession();
        session_->Open("alice", "secret", kHost, "");
        ASSERT_TRUE(session_->IsOpened());
        Names databases = Texts({"DB1"}), tables = Texts({"SALES"});
        ASSERT_EQ(reader_.OpenTBL(session_.get(), databases, tables, "SELECT * FROM SALES", 0), 0u)
            << session_->GetServerMessage();
    }
    void TearDown() override { reader_.CloseTBL(); }

    // Sheet n holds the records of the n-th category: the title, one row per record, the footing.
    void WriteBook(int type) {
        book_ = dir_.Path("sales" + std::to_string(type) + ".xls");
        CQDEConv conv;
        int rc = 0;
        Names sheetNames = Texts({"Page1", "Page2"});
        ASSERT_EQ(conv.OpenBook(&rc, book_.c_str(), 0, 0, nullptr, type, 2, &sheetNames), 1) << rc;
        std::string category;
        int sheet = 0;
        long row = 0;
        Names footing = Texts({"end"});
        unsigned code = 0;
        while (reader_.ReadTBL(&code) != nullptr) {
            const char* text = nullptr;
            int length = reader_.GetDataAsChar(0, 0, &text, 0);
            std::string value(text, static_cast<size_t>(length));
            if (sheet == 0 || value != category) {
                if (sheet != 0) {
                    ASSERT_EQ(conv.CloseSheet(&rc, row, 0, &footing), 1) << rc;
                }
                category = value;
                Names titles = Texts({"Sales"});
                ASSERT_EQ(conv.OpenSheet(&rc, 10, kColumns, nullptr, ++sheet, &titles), 1) << rc;
                row = 1;
            }
            for (int column = 0; column < kColumns; ++column)
                ASSERT_EQ(conv.WriteSheet(&rc, row, static_cast<short>(column), &reader_, column,
                                          column == kCommaColumn ? 1 : 0, kThinFrame, 0),
                          1)
                    << "row " << row << " column " << column << " rc " << rc;
            ++row;
        }
        ASSERT_EQ(code, 2u);
        ASSERT_EQ(conv.CloseSheet(&rc, row, 0, &footing), 1) << rc;
        ASSERT_EQ(conv.CloseBook(&rc, nullptr), 1) << rc;
    }

    // The book holds one stream of that name, larger than the globals.
    void ExpectOneStream(const std::u16string& name, size_t globals) {
        qv::testing::CompoundFileReader file(book_);
        ASSERT_EQ(file.error, "");
        ASSERT_EQ(file.streams.size(), 1u);
        ASSERT_EQ(file.streams.count(name), 1u);
        EXPECT_GT(file.streams[name].size(), globals);
    }

    // Both books give xlrd the same cells: ctype 1 text, 2 number, 6 blank; the 32-bit column carries
    // the thousands XF.
    void ExpectXlrdCells() {
        qv::testing::ToolResult r = XlrdCells(book_);
        ASSERT_EQ(r.status, 0) << "xlrd refused the book: " << r.out << r.err;
        EXPECT_EQ(r.out, "sheet Page1 4 6\n"
                         "0 0 1 'Sales' 0\n"
                         "1 0 1 'East' 106\n"
                         "1 1 1 'pen' 106\n"
                         "1 2 2 3.0 106\n"
                         "1 3 2 70000.0 362\n"
                         "1 4 2 12.5 106\n"
                         "1 5 2 2.25 106\n"
                         "2 0 1 'East' 106\n"
                         "2 1 1 'ink' 106\n"
                         "2 2 2 -2.0 106\n"
                         "2 3 2 -70000.0 362\n"
                         "2 4 2 -1234567.8900000001 106\n"
                         "2 5 6 '' 106\n"
                         "3 0 1 'end' 0\n"
                         "sheet Page2 3 6\n"
                         "0 0 1 'Sales' 0\n"
                         "1 0 1 '\\u30a2\\u30a4\\u30a6' 106\n"
                         "1 1 1 '\\u30ad' 106\n"
                         "1 2 2 7.0 106\n"
                         "1 3 2 536870912.0 362\n"
                         "1 4 2 0.01 106\n"
                         "1 5 2 0.1 106\n"
                         "2 0 1 'end' 0\n");
    }

    // LibreOffice writes the cells as shown, so the thousands XF shows as grouped digits, the same for
    // both books; gnumeric writes the values, with every digit of a double, which depend on the
    // record each book chose (given as the two sheets' texts).
    void ExpectSpreadsheetPrograms(const std::string& gnumeric1, const std::string& gnumeric2) {
        const bool have_ssconvert = HaveSsconvert(), have_soffice = HaveSoffice();
        if (!have_ssconvert && !have_soffice)
            GTEST_SKIP() << "skipped: neither gnumeric (ssconvert) nor libreoffice-calc-nogui (soffice) is installed";
        if (have_ssconvert) {
            std::string base = dir_.Path("ss.csv");
            qv::testing::ToolResult r = SsconvertSheets(book_, base);
            ASSERT_EQ(r.status, 0) << "ssconvert refused the book: " << r.out << r.err;
            EXPECT_EQ(qv::testing::ReadFile(base + ".0"), gnumeric1);
            EXPECT_EQ(qv::testing::ReadFile(base + ".1"), gnumeric2);
        } else {
            std::cout << "ssconvert check skipped: gnumeric is not installed\n";
        }
        if (have_soffice) {
            std::string folder = dir_.Path("lo");
            qv::testing::ToolResult r = SofficeSheets(book_, folder, true);
            ASSERT_EQ(r.status, 0) << "LibreOffice refused the book: " << r.out << r.err;
            EXPECT_EQ(qv::testing::ReadFile(SofficeSheetFile(book_, folder, "Page1")),
                      "Sales,,,,,\n"
                      "East,pen,3,\"70,000\",12.5,2.25\n"
                      "East,ink,-2,\"-70,000\",-1234567.89,\n"
                      "end,,,,,\n");
            EXPECT_EQ(qv::testing::ReadFile(SofficeSheetFile(book_, folder, "Page2")),
                      "Sales,,,,,\n" + kKatakanaUtf8 + "," + kKiUtf8 +
                          ",7,\"536,870,912\",0.01,0.1\n"
                          "end,,,,,\n");
        } else {
            std::cout << "LibreOffice check skipped: libreoffice-calc-nogui is not installed\n";
        }
    }

    std::unique_ptr<CZovEdizSession> session_;
    CQDETBLServer reader_;
    std::string book_;
};

// The book of one front-end type, written before each case.
template <int Type>
class RoadBook : public BookRoadTest {
protected:
    void SetUp() override {
        BookRoadTest::SetUp();
        WriteBook(Type);
    }
};
using Biff8RoadTest = RoadBook<9>;
using Biff5RoadTest = RoadBook<15>;

TEST_F(Biff8RoadTest, TheBookHoldsOneWorkbookStreamAndXlrdReadsItsCells) {
    ExpectOneStream(u"Workbook", 13110);
    if (!HaveXlrd())
        GTEST_SKIP() << "skipped: python3-xlrd is not installed";
    ExpectXlrdCells();
}

// The hundredths of 0.01 come as an RK value, which gnumeric shows in extended precision.
TEST_F(Biff8RoadTest, SpreadsheetProgramsShowEverySheet) {
    ExpectSpreadsheetPrograms("Sales,,,,,\n"
                              "East,pen,3,70000,12.5,2.25\n"
                              "East,ink,-2,-70000,-1234567.8900000001304,\n"
                              "end,,,,,\n",
                              "Sales,,,,,\n" + kKatakanaUtf8 + "," + kKiUtf8 +
                                  ",7,536870912,0.0099999999999999999998,0.1\nend,,,,,\n");
}

TEST_F(Biff5RoadTest, TheBookHoldsOneBookStreamAndXlrdDecodesItThroughCodePage932) {
    ExpectOneStream(u"Book", 10860);
    if (!HaveXlrd())
        GTEST_SKIP() << "skipped: python3-xlrd is not installed";
    ExpectXlrdCells();
    qv::testing::ToolResult r = XlrdBookFacts(book_, "");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "codepage 932 cp932\n");
}

// Every double is a NUMBER, which gnumeric shows with every digit.
TEST_F(Biff5RoadTest, SpreadsheetProgramsDecodeEverySheet) {
    ExpectSpreadsheetPrograms("Sales,,,,,\n"
                              "East,pen,3,70000,12.5,2.25\n"
                              "East,ink,-2,-70000,-1234567.8900000001304,\n"
                              "end,,,,,\n",
                              "Sales,,,,,\n" + kKatakanaUtf8 + "," + kKiUtf8 +
                                  ",7,536870912,0.010000000000000000208,0.10000000000000000555\nend,,,,,\n");
}

} // namespace
} // namespace lumc_output::testing
