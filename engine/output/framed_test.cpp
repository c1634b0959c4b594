// The ruled-text writer: its lines in the three glyph sets, edge merging, widths, the run-on of a
// long text, the glyph set chosen through the front end, and every line read back through iconv with
// the display width of its border line (measured by Python's East Asian widths).
#include "framed.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "output/conv.h"
#include "outside_tool.h"
#include "writer_book.h"

namespace lumc_output::testing {
namespace {

// Each cell in rows is its text, its kind and the flag byte of its edges; 0x55 stands for thin on
// all four sides.
Book Framed(int mode, std::vector<BookRow> rows, std::vector<unsigned short> widths) {
    Book book;
    book.writerType = 8;
    book.frameMode = mode;
    book.sheets = {{std::move(rows), {}, {}, std::move(widths)}};
    return book;
}

TEST(FramedTest, LinesAreDrawnWithTheGlyphsOfTheirMode) {
    // In the run-on case, flag 0x15 has no right rule and 0x05 neither left nor right, so the two
    // cells are open to each other. The border is "+-", two strokes for width 4, a plain "--"
    // where no rule crosses, one stroke for width 2 and a last "--": 12 characters. The content
    // line is 10 characters, because the closing cell has no left rule and prints nothing.
    struct Case {
        const char* what;
        Book book;
        std::string text;
    } const cases[] = {
        {"ASCII, thin edges all round", Framed(2, {{{"ab", 5, 0x55}, {"cd", 5, 0x55}}}, {4, 4}),
         "+-----+-----+ \r\n| ab  | cd  | \r\n+-----+-----+ \r\n"},
        {"an odd width is drawn one wider", Framed(2, {{{"abc", 5, 0x55}}}, {5}),
         "+-------+ \r\n| abc   | \r\n+-------+ \r\n"},
        {"a long text runs across an empty cell without a left rule",
         Framed(2, {{{"abcdefg", 5, 0x15}, {"", 5, 0x05}}}, {4, 2}), "+-----------\r\n| abcdef  \r\n+-----------\r\n"},
        {"full-width signs", Framed(1, {{{"ab", 5, 0x55}}}, {2}),
         "\x81\x7B\x81\x7C\x81\x7B\r\n\x81\x62"
         "ab\x81\x62\r\n\x81\x7B\x81\x7C\x81\x7B\r\n"},
    };
    for (const Case& c : cases) {
        qv::testing::TempDir dir;
        EXPECT_EQ(WriteBook(c.book, dir.Path("book.txt")), c.text) << c.what;
    }
}

TEST(FramedTest, JunctionIndexPicksTheBoxDrawingGlyph) {
    // The indexes read as up, down, left and right, two bits each: 0x68 is a thin stroke up, thick
    // strokes down and to the left, and none to the right.
    struct Case {
        unsigned index;
        std::string glyph;
    } const cases[] = {
        {0x00, "  "},       {0x11, "\x84\xA1"}, {0x55, "\x84\xA9"}, {0xAA, "\x84\xB4"}, {0x05, "\x84\x9F"},
        {0x0A, "\x84\xAA"}, {0x50, "\x84\xA0"}, {0xA0, "\x84\xAB"}, {0x44, "\x84\xA3"}, {0x68, "\x84\xB2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FramedGlyph(0, c.index), c.glyph) << std::hex << c.index;
        // The expected ASCII glyph follows from which directions are present, not from their
        // weight; only the right-hand bits decide between "+-" and "+ ".
        EXPECT_EQ(FramedGlyph(2, c.index), std::string(c.index == 0            ? "  "
                                                       : (c.index & 0xF0) == 0 ? "--"
                                                       : (c.index & 0x0F) == 0 ? "| "
                                                       : (c.index & 3) != 0    ? "+-"
                                                                               : "+ "))
            << std::hex << c.index;
    }
}

TEST(FramedTest, ThickTopUnderAThinBottomIsDrawnThick) {
    qv::testing::TempDir dir;
    // Row 1 thin all round; row 2 a thick top (flag bits 0-1 = 2) with thin left and right.
    const std::string text = WriteBook(Framed(0, {{{"a", 5, 0x55}}, {{"b", 5, 0x56}}}, {2}), dir.Path("book.txt"));
    const std::string thick = "\x84\xAA";
    // Row 1 takes two lines, border and content, so the text after the second line end is the
    // border of row 2.
    const size_t second = text.find("\r\n", text.find("\r\n") + 2) + 2; // the border line of row 2
    const std::string border = text.substr(second, text.find("\r\n", second) - second);
    // At the left, thin up and down with thick to the right make 0x40 | 0x10 | 0x02 = 0x52. At the
    // right, the thick stroke arrives from the left: 0x40 | 0x10 | 0x08 = 0x58. One stroke lies
    // between them because the width is 2.
    EXPECT_EQ(border, "\x84\xBA" + thick + "\x84\xBC") << "thin T junctions with a thick stroke between";
}

// Iconv and Python on every line of a mode-0 and a mode-1 output.
TEST(FramedTest, OutsideToolsReadEveryLineAtTheWidthOfItsBorder) {
    if (!qv::testing::HaveProgram("iconv") || !qv::testing::HaveProgram("python3")) {
        GTEST_SKIP() << "skipped: iconv (package libc-bin) or python3 (package python3) not installed";
    }
    qv::testing::TempDir dir;
    const std::string script = dir.Path("widths.py");
    // The script prints one display width per non-empty line. Ambiguous characters (A) count as
    // two columns, because box drawing belongs to that class and takes two columns in a Shift_JIS
    // layout.
    std::ofstream(script) << "import sys, unicodedata\n"
                             "for line in sys.stdin.read().split('\\r\\n'):\n"
                             "    if line:\n"
                             "        print(sum(2 if unicodedata.east_asian_width(c) in 'WFA' else 1 for c in line))\n";
    for (const int mode : {0, 1}) {
        const std::string book = dir.Path("book" + std::to_string(mode) + ".txt");
        // The width 3 is rounded to 4, so each line should measure four times 2 + 4 plus 2 for the
        // closing rule, 26 columns. The rows mix what could upset this: two-byte characters, a
        // text that runs on into an empty cell, and thick edges next to thin ones.
        WriteBook(Framed(mode,
                         {{{"\x83\x4A\x83\x5E", 5, 0x55}, {"12", 6, 0x65}, {"long text", 5, 0x55}, {"", 5, 0x45}},
                          {{"a", 5, 0x5A}, {"", 6, 0x95}, {"b", 5, 0x15}, {"c", 5, 0x55}}},
                         {4, 3, 4, 4}),
                  book);
        const qv::testing::ToolResult utf8 = qv::testing::RunTool({"iconv", "-f", "CP932", "-t", "UTF-8", book});
        ASSERT_EQ(utf8.status, 0) << utf8.err;
        const std::string converted = dir.Path("converted.txt");
        std::ofstream(converted, std::ios::binary) << utf8.out;
        const qv::testing::ToolResult widths = qv::testing::RunTool({"python3", script}, converted);
        ASSERT_EQ(widths.status, 0) << widths.err;
        std::istringstream lines(widths.out);
        std::string first, line;
        // The top border sets the width that the other lines have to match. Counting starts at 1
        // for it, so the total also shows whether a line is missing.
        std::getline(lines, first);
        int count = 1;
        while (std::getline(lines, line)) {
            EXPECT_EQ(line, first) << "mode " << mode << " line " << count;
            ++count;
        }
        EXPECT_EQ(count, 5) << "two rows of two lines and the bottom border";
    }
}

TEST(FramedTest, BoxDrawingTableConvertsToItsCharacters) {
    if (!qv::testing::HaveProgram("iconv")) {
        GTEST_SKIP() << "skipped: iconv not installed (package libc-bin)";
    }
    qv::testing::TempDir dir;
    const std::string table = dir.Path("table.txt");
    {
        // The inner block closes the stream, so the whole table is on disk before iconv reads it.
        std::ofstream out(table, std::ios::binary);
        // Writes the 256 entries as 16 lines of 16 glyphs, in index order, which is the layout of
        // the expected file. A wrong byte pair anywhere in the table shows up as a different
        // character, or as a conversion error.
        for (unsigned row = 0; row < 16; ++row) {
            for (unsigned column = 0; column < 16; ++column) {
                out << FramedGlyph(0, row << 4 | column);
            }
            out << "\n";
        }
    }
    const qv::testing::ToolResult r = qv::testing::RunTool({"iconv", "-f", "CP932", "-t", "UTF-8", table});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, qv::testing::ReadFile(std::string(QV_SOURCE_DIR) + "/engine/output/testing/box_drawing_utf8.txt"));
}

TEST(FramedTest, FrontEndTypeWordChoosesTheGlyphs) {
    struct Case {
        short type;
        std::string border;
    } const cases[] = {{0x28, "+---+ "},
                       {0x38, "\x81\x7B\x81\x7C\x81\x7B"},
                       {0x18, "\x84\xA1\x84\x9F\x84\xA2"},
                       {0x08, "\x84\xA1\x84\x9F\x84\xA2"}};
    for (const Case& c : cases) {
        qv::testing::TempDir dir;
        const std::string path = dir.Path("book.txt");
        CQDEConv conv;
        int rc = 0;
        CQDEConv::WidthList widths;
        widths.Add(2);
        // Each step depends on the one before, so a failure ends the test at once. With a single
        // column, the one WriteSheet call already completes the row, and the file is read only
        // after CloseBook has finished the output.
        ASSERT_EQ(conv.OpenBook(&rc, path.c_str(), 0, 0, nullptr, c.type, 1, nullptr), 1);
        ASSERT_EQ(conv.OpenSheet(&rc, 1, 1, &widths, 1, nullptr), 1);
        ASSERT_EQ(conv.WriteSheet(&rc, 0, 0, "x", 0x55), 1);
        ASSERT_EQ(conv.CloseSheet(&rc, 1, 1, nullptr), 1);
        ASSERT_EQ(conv.CloseBook(&rc, nullptr), 1);
        const std::string text = qv::testing::ReadFile(path);
        // The top border is enough to tell the sets apart: a corner, one stroke for width 2 and
        // the closing corner.
        EXPECT_EQ(text.substr(0, text.find("\r\n")), c.border) << std::hex << c.type;
    }
}

} // namespace
} // namespace lumc_output::testing
