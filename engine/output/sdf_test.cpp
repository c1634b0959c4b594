// The fixed-width writer: padding, cutting, the run-on of a long text into empty columns, sheets.
#include "sdf.h"

#include <gtest/gtest.h>

#include <string>

#include "writer_book.h"

namespace lumc_output::testing {
namespace {

// The expected lines count the separators too. A "7" in width 2 and an empty cell in width 3 give
// two bytes, one blank and three more, while the long text over three columns of 3 fills 3 + 1 + 3
// + 1 + 3 = 11 bytes. In the last case the second column is 0 wide, so only its separator remains
// after the padded "a".
TEST(SdfTest, FieldsArePaddedCutAndRunOn) {
    struct Case {
        const char* what;
        BookRow row;
        std::vector<unsigned short> widths;
        std::string line;
    } const cases[] = {
        {"a text and a number",
         {{"ab", 5}, {"12", 6}},
         {5, 3},
         "ab   "
         " "
         " 12"
         "\r\n"},
        {"a long text over two empty columns", {{"abcdefgh", 5}, {"", 5}, {"", 5}}, {3, 3, 3}, "abcdefgh   \r\n"},
        {"a number too wide", {{"123456", 6}}, {4}, "****\r\n"},
        {"a cut through a double-byte character", {{"\x82\xA0\x82\xA2\x82\xA4", 5}}, {5}, "\x82\xA0\x82\xA2 \r\n"},
        {"an empty cell after a number", {{"7", 6}, {"", 5}}, {2, 3}, " 7    \r\n"},
        {"a text cut", {{"abcd", 5}, {"x", 5}}, {2, 1}, "ab x\r\n"},
        {"widths missing for the last column", {{"a", 5}, {"b", 5}}, {2}, "a  \r\n"},
    };
    for (const Case& c : cases) {
        qv::testing::TempDir dir;
        Book book;
        book.writerType = 6;
        book.sheets = {{{c.row}, {}, {}, c.widths}};
        // The loop goes on after a mismatch, so the message names the case.
        EXPECT_EQ(WriteBook(book, dir.Path("book.txt")), c.line) << c.what;
    }
}

// The empty line stands between the first footing and the second title, and the first sheet has
// none before it.
TEST(SdfTest, SheetsAfterTheFirstStartWithAnEmptyLine) {
    qv::testing::TempDir dir;
    Book book;
    book.writerType = 6;
    book.sheets = {{{{{"a", 5}}}, {"title 1"}, {"foot 1"}, {2}}, {{{{"b", 5}}}, {"title 2"}, {}, {2}}};
    EXPECT_EQ(WriteBook(book, dir.Path("book.txt")), "title 1\r\na \r\nfoot 1\r\n\r\ntitle 2\r\nb \r\n");
}

} // namespace
} // namespace lumc_output::testing
