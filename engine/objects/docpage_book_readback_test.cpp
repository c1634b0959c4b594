// A page's result written as a spreadsheet book by the book writers themselves (BIFF8, kind 9, and
// BIFF5, kind 15), one sheet per outer category, and read back by the outside readers: xlrd's sheet
// names, cell types, values and XFs (the frame bytes), gnumeric's and LibreOffice's cells of every
// sheet, with the Japanese labels decoded; and the 16384-row cap of style 2 on a BIFF5 sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "docpage_output_test_support.h"
#include "session/session.h"
#include "testing/book_readers.h"

namespace {

using lumo::testing::FileExists;
using lumo::testing::PageShape;
using lumo::testing::ReadFile;

// Shift_JIS "アイウ" and "キ", and their UTF-8 forms as the readers give them.
const std::string kAiu = "\x83\x41\x83\x43\x83\x45";
const std::string kKi = "\x83\x4c";
const std::string kAiuUtf8 = "\xE3\x82\xA2\xE3\x82\xA4\xE3\x82\xA6";
const std::string kKiUtf8 = "\xE3\x82\xAD";

// Two row heads, a column head of the category キ and the total, an integer item and a decimal item
// (9 digits, 2 places): two records of East, one of アイウ, the grand total.
PageShape SalesShape() {
    PageShape shape;
    shape.repeats = {11, 0};
    shape.labels = {kKi};
    shape.itemColumns = {"22, 4, 10, 0", "40, 5, 9, 2"};
    shape.records = {
        R"(1, 11, 11, "East", "pen", 70000, 12.50, 70000, 12.50)",
        R"(2, 11, 12, "East", "ink", -3, -1234567.89, 69997, -1234555.39)",
        "3, 12, 11, \"" + kAiu + "\", \"" + kKi + "\", 7, 0.01, 7, 0.01",
        R"(4, 0, 0, "Total", "", 70004, -1234555.38, 70004, -1234555.38)",
    };
    return shape;
}

// gnumeric's CSV as LibreOffice writes it: texts with blanks lose their quotes, and numbers, which
// gnumeric prints with 20 digits (showing the binary value of an RK or NUMBER), are given in 15.
// The cells hold no commas or quotes of their own.
std::string AsFifteenDigits(const std::string& csv) {
    std::string out;
    size_t from = 0;
    for (size_t end = 0; from < csv.size(); from = end + 1) {
        end = std::min(csv.find_first_of(",\n", from), csv.size());
        std::string field = csv.substr(from, end - from);
        if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
            field = field.substr(1, field.size() - 2);
        char* stop = nullptr;
        const double value = std::strtod(field.c_str(), &stop);
        if (!field.empty() && *stop == '\0') {
            char digits[32];
            std::snprintf(digits, sizeof digits, "%.15g", value);
            field = digits;
        }
        out += field;
        if (end < csv.size())
            out += csv[end];
    }
    return out;
}

class DocPageBookReadBackTest : public lumo::testing::PageOutputTest {
protected:
    // The page as a book of `kind` split at `levels` outer row heads; "" when the conversion failed.
    std::string Book(short kind, int levels, int style = 1) {
        const std::string path = Path("page" + std::to_string(kind) + ".xls");
        if (Page()->ConvertToBiff(kind, path.c_str(), nullptr, levels, style) == 0) {
            ADD_FAILURE() << "ConvertToBiff(" << kind << "): " << session_->GetServerMessage();
            return "";
        }
        return path;
    }
};

// The same cells from both books, every sheet with the heads and field titles: texts (ctype 1),
// numbers (2) and blanks (6, a repeated label among them). The XF is 21 + right + 4 left + 16 bottom
// + 64 top of the frame byte's sides, plus 256 for the items' thousands option on numbers.
TEST_F(DocPageBookReadBackTest, XlrdReadsSheetNamesCellTypesValuesAndXfs) {
    if (!lumc_output::testing::HaveXlrd())
        GTEST_SKIP() << "skipped: python3-xlrd is not installed";
    ASSERT_TRUE(Run(SalesShape()));
    // Every sheet starts with the corner, the column labels and the field titles.
    const std::string heads = "0 0 1 'head21' 189\n"
                              "0 1 6 '' 183\n"
                              "0 2 1 '\\u30ad' 189\n"
                              "0 3 6 '' 181\n"
                              "0 4 1 'Total' 185\n"
                              "0 5 6 '' 183\n"
                              "1 0 1 'head22' 189\n"
                              "1 1 1 'head23' 187\n"
                              "1 2 1 'D1 head' 189\n"
                              "1 3 1 'D2 head' 185\n"
                              "1 4 1 'D1 head' 185\n"
                              "1 5 1 'D2 head' 187\n";
    // Page3's empty inner label of the total is a BLANK in BIFF8, an empty LABEL in BIFF5. The decimals
    // come to the book as the data converter converts them (digit sum, then one division by 10 per scale
    // position), which for these values is one unit in the last place off the nearest double.
    const std::string cells = "sheet Page1 4 6\n" + heads +
                              "2 0 1 'East' 157\n"
                              "2 1 1 'pen' 155\n"
                              "2 2 2 70000.0 413\n"
                              "2 3 2 12.5 409\n"
                              "2 4 2 70000.0 409\n"
                              "2 5 2 12.5 411\n"
                              "3 0 6 '' 61\n"
                              "3 1 1 'ink' 123\n"
                              "3 2 2 -3.0 381\n"
                              "3 3 2 -1234567.8900000001 377\n"
                              "3 4 2 69997.0 377\n"
                              "3 5 2 -1234555.3900000001 379\n" +
                              "sheet Page2 3 6\n" + heads +
                              "2 0 1 '\\u30a2\\u30a4\\u30a6' 125\n"
                              "2 1 1 '\\u30ad' 123\n"
                              "2 2 2 7.0 381\n"
                              "2 3 2 0.01 377\n"
                              "2 4 2 7.0 377\n"
                              "2 5 2 0.01 379\n" +
                              "sheet Page3 3 6\n" + heads +
                              "2 0 1 'Total' 125\n"
                              "2 1 %s '' 119\n"
                              "2 2 2 70004.0 381\n"
                              "2 3 2 -1234555.3800000001 377\n"
                              "2 4 2 70004.0 377\n"
                              "2 5 2 -1234555.3800000001 379\n";
    for (const short kind : {9, 15}) {
        SCOPED_TRACE(kind);
        const std::string book = Book(kind, 1);
        ASSERT_FALSE(book.empty());
        const qv::testing::ToolResult r = lumc_output::testing::XlrdCells(book);
        ASSERT_EQ(r.status, 0) << "finding: xlrd refused the book: " << r.err;
        std::string expected = cells;
        expected.replace(expected.find("%s"), 2, kind == 9 ? "6" : "1");
        EXPECT_EQ(r.out, expected);
    }
    const qv::testing::ToolResult facts = lumc_output::testing::XlrdBookFacts(Book(15, 1), "");
    ASSERT_EQ(facts.status, 0) << facts.err;
    EXPECT_EQ(facts.out, "codepage 932 cp932\n");

    // Without a split, one sheet of every record.
    const qv::testing::ToolResult whole = lumc_output::testing::XlrdCells(Book(9, 0));
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.out.substr(0, whole.out.find('\n')), "sheet Page1 6 6");
    EXPECT_EQ(whole.out.find("sheet Page2"), std::string::npos);
}

// gnumeric and LibreOffice read every sheet of both books; the Shift_JIS labels come back decoded
// (from the BIFF8 book's UTF-16 and through the BIFF5 book's code page 932). One case per program and
// book, since each run of a program takes seconds.
enum class BookReader { kGnumeric, kLibreOffice };

struct BookReadCase {
    const char* name;
    BookReader reader;
    short kind;
};

class DocPageBookReaderTest : public DocPageBookReadBackTest, public ::testing::WithParamInterface<BookReadCase> {};

TEST_P(DocPageBookReaderTest, SpreadsheetProgramReadsEverySheet) {
    const BookReadCase& c = GetParam();
    if (c.reader == BookReader::kGnumeric && !lumc_output::testing::HaveSsconvert())
        GTEST_SKIP() << "skipped: gnumeric (ssconvert) is not installed";
    if (c.reader == BookReader::kLibreOffice && !lumc_output::testing::HaveSoffice())
        GTEST_SKIP() << "skipped: libreoffice-calc-nogui (soffice) is not installed";
    ASSERT_TRUE(Run(SalesShape()));
    const std::string heads = "head21,," + kKiUtf8 + ",,Total,\nhead22,head23,D1 head,D2 head,D1 head,D2 head\n";
    const std::string sheets[] = {
        heads + "East,pen,70000,12.5,70000,12.5\n,ink,-3,-1234567.89,69997,-1234555.39\n",
        heads + kAiuUtf8 + "," + kKiUtf8 + ",7,0.01,7,0.01\n",
        heads + "Total,,70004,-1234555.38,70004,-1234555.38\n",
    };
    const std::string book = Book(c.kind, 1);
    ASSERT_FALSE(book.empty());
    if (c.reader == BookReader::kGnumeric) {
        const std::string base = Path("gnumeric" + std::to_string(c.kind) + ".csv");
        const qv::testing::ToolResult r = lumc_output::testing::SsconvertSheets(book, base);
        ASSERT_EQ(r.status, 0) << "finding: ssconvert refused the book: " << r.out << r.err;
        for (size_t n = 0; n < std::size(sheets); ++n)
            EXPECT_EQ(AsFifteenDigits(ReadFile(base + "." + std::to_string(n))), sheets[n]) << "gnumeric, sheet " << n;
    } else {
        const std::string folder = Path("lo" + std::to_string(c.kind));
        const qv::testing::ToolResult r = lumc_output::testing::SofficeSheets(book, folder);
        ASSERT_EQ(r.status, 0) << "finding: LibreOffice refused the book: " << r.out << r.err;
        for (size_t n = 0; n < std::size(sheets); ++n) {
            const std::string sheet = "Page" + std::to_string(n + 1);
            EXPECT_EQ(ReadFile(lumc_output::testing::SofficeSheetFile(book, folder, sheet)), sheets[n])
                << "LibreOffice, " << sheet;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, DocPageBookReaderTest,
                         ::testing::Values(BookReadCase{"GnumericBiff8", BookReader::kGnumeric, 9},
                                           BookReadCase{"GnumericBiff5", BookReader::kGnumeric, 15},
                                           BookReadCase{"LibreOfficeBiff8", BookReader::kLibreOffice, 9},
                                           BookReadCase{"LibreOfficeBiff5", BookReader::kLibreOffice, 15}),
                         [](const auto& info) { return std::string(info.param.name); });

// A BIFF5 sheet holds 16384 rows. Style 2 caps the sheet there (heads included) and the records past
// it are left out; style 1 asks the writer for every row, which it refuses with the limit as the
// session's message, and nothing is left.
TEST_F(DocPageBookReadBackTest, Biff5SheetOfStyleTwoStopsAt16384Rows) {
    PageShape shape;
    shape.rowHeads = 1;
    shape.columnHead = false;
    shape.items = 1;
    for (int i = 1; i <= 20000; ++i)
        shape.records.push_back(std::to_string(i) + ", 11, \"A\", " + std::to_string(i));
    ASSERT_TRUE(Run(shape));

    const std::string refused = Path("refused.xls");
    session_->ClearServerMessage();
    EXPECT_EQ(Page()->ConvertToBiff(15, refused.c_str(), nullptr, 0, 1), 0);
    EXPECT_STREQ(session_->GetServerMessage(), "Too many rows (16384)");
    EXPECT_FALSE(FileExists(refused));

    const std::string book = Book(15, 0, 2);
    ASSERT_FALSE(book.empty());
    if (!lumc_output::testing::HaveXlrd())
        GTEST_SKIP() << "skipped: python3-xlrd is not installed";
    static const char* kScript = "import xlrd, sys\n"
                                 "sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                 "print(sheet.name, sheet.nrows, sheet.cell_value(0, 0), sheet.cell_value(1, 1),\n"
                                 "      sheet.cell_value(sheet.nrows - 1, 1))\n";
    const qv::testing::ToolResult r = qv::testing::RunTool({qv::testing::kPython, "-c", kScript, book});
    ASSERT_EQ(r.status, 0) << "finding: xlrd refused the book: " << r.err;
    EXPECT_EQ(r.out, "Page1 16384 head22 1.0 16383.0\n") << "the field titles and 16383 records";
}

} // namespace
