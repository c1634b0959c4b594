// The table writer's outputs, byte for byte, kind by kind; its limits, failures and memory mode.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "lumh_ordinals.h"
#include "luwce.h"
#include "scoped_machine_root.h"
#include "table_fixture.h"
#include "../testing/size_limit.h"

namespace {

using namespace lumh::testing;
using qv::testing::ReadFile;
using qv::testing::TempDir;

// Drives the table writer through its exported calls and compares the resulting bytes and return
// codes with literal expectations. Most tests describe columns and rows, pass them through ToFile
// or WriteTable and check an Outcome; those on refusals, short columns and handles call the
// exports directly to control single arguments and the order of calls. gtest builds the fixture
// anew for each test, so every fixture test has its own engine context and folder, while runs
// within one test replace the same out.dat.
class TableWriterTest : public ::testing::Test {
protected:
    // Into a file of the test folder; the bytes read back.
    Outcome ToFile(TableImage& table, const std::vector<Row>& rows, const Options& o) {
        // For a file run WriteTable leaves the bytes empty, so they are read back here, after the
        // close has put the output at its name.
        Outcome run = WriteTable(cv_.get(), table, rows, o, dir_.path(), "out.dat");
        run.bytes = ReadFile(dir_.Path("out.dat"));
        return run;
    }
    Context cv_;
    TempDir dir_;
};

std::string Bytes(std::initializer_list<unsigned> values) {
    std::string s;
    for (unsigned v : values) {
        // Only the low eight bits of a value are kept, which lets expectations contain computed
        // numbers.
        s += static_cast<char>(v);
    }
    return s;
}

struct TextCase {
    const char* name;
    int32_t kind;
    int32_t sep;
    std::vector<ColumnSpec> columns;
    std::vector<Row> rows;
    std::string title;
    std::string expected;
};

// Each case is a complete small table. In the fixed-width one, CHAR(3) grows from 3 to 4 for
// "head", INT takes 10 + 1 = 11 and the packed decimal 3 + 3 = 6. In kind 2 a null before a later
// value still yields its separator, whereas nulls and empty title fields at the end yield none. An
// empty VARCHAR that is not null ends a kind 2 line just as a null does.
TEST_F(TableWriterTest, SeparatedAndFixedTextByteForByte) {
    const std::vector<TextCase> cases = {
        {"csv quotes texts, doubles inner quotes, leaves nulls empty",
         1, 1, {VarCharColumn(8), CharColumn(3), IntColumn()}, {{T("a\"b"), Null(), I(-5)}}, "",
         "\"a\"\"b\",,-5\r\n"},
        {"csv title-text fields are quoted as the caller doubled them, empty ones left empty",
         1, 1, {IntColumn(), IntColumn(), IntColumn()}, {{I(1), I(2), I(3)}}, "x\"\"y\t\tz\r\n",
         "\"x\"\"y\",,\"z\"\r\n1,2,3\r\n"},
        {"kind 15 quotes numbers and writes a null as two quotes",
         15, 1, {IntColumn(), SmallIntColumn(), VarCharColumn(4)}, {{I(7), Null(), T("t")}}, "\t\t\r\n",
         "\"\",\"\",\"\"\r\n\"7\",\"\",\"t\"\r\n"},
        {"kind 17 writes no quotes", 17, 1, {VarCharColumn(4), IntColumn()}, {{T("ab"), I(3)}}, "", "ab,3\r\n"},
        {"kind 8 trims trailing blanks, the full-width one included", 8, 1, {CharColumn(6)},
         {{T("ab\x81\x40 ")}}, "", "\"ab\"\r\n"},
        {"kind 2 ends after the last value that is not null", 2, 1, {VarCharColumn(4), IntColumn(), IntColumn()},
         {{T("x"), Null(), Null()}, {Null(), Null(), Null()}, {T(""), Null(), I(4)}, {T(""), Null(), Null()}}, "",
         "x\r\n\r\n,,4\r\n\r\n"},
        {"kind 2 drops empty title-text fields at the end, tab separator", 2, 3,
         {IntColumn(), IntColumn(), IntColumn()}, {{I(1), I(22), I(-333)}}, "a\t\t\r\n\t\t\r\n",
         "a\r\n\r\n1\t22\t-333\r\n"},
        {"packed decimals are edited with their scale", 1, 1, {PackedColumn(7, 2), PackedColumn(3, 0)},
         {{I(-12345), I(0)}}, "", "-123.45,0\r\n"},
        {"fixed width pads every field to its column, headings widen it", 6, 2,
         {CharColumn(3), IntColumn(), PackedColumn(3, 1)}, {{T("ab"), I(-5), I(12)}, {Null(), I(123), Null()}},
         "head\t\t\r\n",
         // widths 4 (widened by the heading), 11 and 6; the last separator becomes CR LF
         "head" + std::string(1 + 11 + 1 + 6, ' ') + "\r\n" + "ab  " + " " + std::string(9, ' ') + "-5" + " " +
             "   1.2\r\n" + std::string(4 + 1 + 8, ' ') + "123" + std::string(1 + 6, ' ') + "\r\n"},
    };
    for (const TextCase& c : cases) {
        TableImage table(c.columns);
        Options o;
        o.kind = c.kind;
        o.sep = c.sep;
        o.title = c.title;
        const Outcome run = ToFile(table, c.rows, o);
        // Every case is expected to open, write and close with 0, so none of them may cut a value
        // or a row.
        EXPECT_EQ(run.openCode, 0) << c.name;
        EXPECT_EQ(run.closeCode, 0) << c.name;
        for (int32_t rc : run.writeCodes) {
            EXPECT_EQ(rc, 0) << c.name;
        }
        EXPECT_EQ(run.bytes, c.expected) << c.name;
    }
}

// An empty column title is written out, unlike an empty title-text field: kind 1 gives two quotes
// and kind 2 keeps the separator before it. Inner quotes are doubled in both CSV variants, also
// where no outer quotes are written, but stay single in kinds 2 and 6. In fixed width the
// three-byte title widens CHAR(2) to 3.
TEST_F(TableWriterTest, ColumnTitleLine) {
    TableImage table({CharColumn(2), IntColumn()});
    Options o;
    o.spans = {"q\"t", ""};
    struct Case {
        int32_t kind, sep;
        std::string expected;
    };
    for (const Case& c : std::vector<Case>{{1, 1, "\"q\"\"t\",\"\"\r\n\"a \",1\r\n"},
                                           {17, 1, "q\"\"t,\r\na ,1\r\n"},
                                           {2, 3, "q\"t\t\r\na \t1\r\n"},
                                           {6, 2, "q\"t" + std::string(1 + 11, ' ') + "\r\na   " + std::string(10, ' ') + "1\r\n"}}) {
        o.kind = c.kind;
        o.sep = c.sep;
        EXPECT_EQ(ToFile(table, {{T("a"), I(1)}}, o).bytes, c.expected) << c.kind;
    }
    // A title text switches the column-title line off.
    o.kind = 1;
    o.sep = 1;
    o.title = "h\tk\r\n";
    // The column titles are still set in the options here, yet only the title text appears; with
    // no rows it is the whole output.
    EXPECT_EQ(ToFile(table, {}, o).bytes, "\"h\",\"k\"\r\n");
}

TEST_F(TableWriterTest, SelectionMasksAndWidths) {
    TableImage table({VarCharColumn(6), IntColumn(), VarCharColumn(6)});
    Options o;
    // Selection and masks are both indexed by table position, so mask 2 applies to the third
    // column although that is the second one written.
    o.selection = {1, 0, 1};
    o.masks = {0, 0, 1};
    // The masked text shows six asterisks, and the unselected 9 leaves neither a field nor a
    // separator.
    EXPECT_EQ(ToFile(table, {{T("a"), I(9), T("secret")}}, o).bytes, "\"a\",\"******\"\r\n");
    // A masked number: empty in CSV, asterisks to the width in fixed width.
    TableImage numbers({IntColumn(), SmallIntColumn()});
    Options m;
    m.masks = {1, 0};
    EXPECT_EQ(ToFile(numbers, {{I(42), I(1)}}, m).bytes, ",1\r\n");
    m.kind = 6;
    m.sep = 3;
    // INT is 11 wide, hence 11 asterisks; SMALLINT is 5 + 1 = 6 wide, so its 1 follows five
    // blanks.
    EXPECT_EQ(ToFile(numbers, {{I(42), I(1)}}, m).bytes, "***********\t     1\r\n");
}

// Y4 in the bounds record counts three rows and one heading line. Nulls produce no cell record:
// row 3 has only column 1 and row 4 only column 2. The semicolon is doubled because a single one
// separates SYLK fields.
TEST_F(TableWriterTest, SylkHeaderCellsAndEscapedSemicolons) {
    TableImage table({IntColumn(), VarCharColumn(8)});
    Options o;
    o.kind = 3;
    o.title = "id\tname\r\n";
    const Outcome run = ToFile(table, {{I(1), T("a;b")}, {I(-2), Null()}, {Null(), T("c")}}, o);
    EXPECT_EQ(run.openCode, 0);
    EXPECT_EQ(run.bytes, "ID;PPUMHI\r\n"
                         "B;Y4;X2\r\n"
                         "F;DG0G10\r\n"
                         "F;W1 1 11\r\n"
                         "F;W2 2 10\r\n"
                         "F;C1;FG0L\r\n"
                         "F;C2;FG0L\r\n"
                         "C;Y1;X1;K\"id\"\r\n"
                         "C;Y1;X2;K\"name\"\r\n"
                         "C;Y2;X1;K1\r\n"
                         "C;Y2;X2;K\"a;;b\"\r\n"
                         "C;Y3;X1;K-2\r\n"
                         "C;Y4;X2;K\"c\"\r\n"
                         "E\r\n");
    // Kind 18 lists its pictures first and puts a format record before each cell that refers to
    // them by number, P0 for the INT and P1 for the text. Without a title the data starts at Y1.
    o.kind = 18;
    o.title.clear();
    EXPECT_EQ(ToFile(table, {{I(5), T("t")}}, o).bytes, "ID;PPUMHI\r\nP;PGeneral\r\nP;P@\r\n"
                                                        "B;Y1;X2\r\nF;DG0G10\r\nF;W1 1 11\r\nF;W2 2 10\r\n"
                                                        "F;P0;Y1;X1\r\nC;Y1;X1;K5\r\n"
                                                        "F;P1;Y1;X2\r\nC;Y1;X2;K\"t\"\r\nE\r\n");
}

TEST_F(TableWriterTest, BiffWorksheetRecords) {
    TableImage table({IntColumn(), CharColumn(4), DoubleColumn(), FloatColumn()});
    Options o;
    o.kind = 7;
    // The title has one filled and one empty field for four columns, so the last two are missing
    // altogether.
    o.title = "n\t\r\n";
    const Outcome run = ToFile(table, {{I(-3), T("ab"), D(1.5), D(0.25)}, {I(200000000), Null(), Null(), Null()}}, o);
    EXPECT_EQ(run.openCode, 0);
    // Every record starts with a 16-bit type and a 16-bit body length, low byte first. DIMENSIONS
    // gives the row and column bounds with exclusive ends: 3 for one heading and two records, and
    // 4 for the columns.
    const std::string header = Bytes({9, 0, 4, 0, 2, 0, 16, 0,                                 // BOF
                                      125, 0, 12, 0, 0, 0, 0, 0, 164, 11, 0, 0, 0, 0, 0, 0,  // COLINFO width 11
                                      125, 0, 12, 0, 1, 0, 1, 0, 164, 4, 0, 0, 0, 0, 0, 0,   // width 4
                                      125, 0, 12, 0, 2, 0, 2, 0, 164, 19, 0, 0, 0, 0, 0, 0,  // width 19
                                      125, 0, 12, 0, 3, 0, 3, 0, 164, 9, 0, 0, 0, 0, 0, 0,   // width 9
                                      0, 0, 8, 0, 0, 0, 3, 0, 0, 0, 4, 0});                  // DIMENSIONS
    ASSERT_GE(run.bytes.size(), header.size());
    EXPECT_EQ(run.bytes.substr(0, header.size()), header);
    std::string expected = header;
    expected += Bytes({4, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 1, 'n'});               // LABEL
    for (unsigned col = 1; col < 4; ++col) { // BLANK for the empty and the missing title fields
        expected += Bytes({1, 0, 7, 0, 0, 0, col, 0, 0, 0, 0});
    }
    // An RK number holds an integer shifted left by two bits with bit 1 set: -3 gives -12 + 2 =
    // -10, which is FFFFFFF6.
    expected += Bytes({0x7E, 2, 10, 0, 1, 0, 0, 0, 0, 0, 0xF6, 0xFF, 0xFF, 0xFF}); // RK -3
    // Kind 7 does not trim, so the CHAR(4) value keeps its two blanks and the body is 8 + 4 = 12
    // bytes long.
    expected += Bytes({4, 0, 12, 0, 1, 0, 1, 0, 0, 0, 0, 4, 'a', 'b', ' ', ' '});
    // A NUMBER record has seven bytes of position and attributes and then an 8-byte double; 1.5 is
    // 3FF8 followed by zeros. The 4-byte float below is widened to the same form.
    expected += Bytes({3, 0, 15, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}); // 1.5
    expected += Bytes({3, 0, 15, 0, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xD0, 0x3F}); // float 0.25
    expected += Bytes({3, 0, 15, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x84, 0xD7, 0xA7, 0x41}); // beyond RK
    // Nulls are written as BLANK cells here, whereas SYLK leaves them out.
    expected += Bytes({1, 0, 7, 0, 2, 0, 1, 0, 0, 0, 0});
    expected += Bytes({1, 0, 7, 0, 2, 0, 2, 0, 0, 0, 0});
    expected += Bytes({1, 0, 7, 0, 2, 0, 3, 0, 0, 0, 0});
    expected += Bytes({10, 0, 0, 0});
    EXPECT_EQ(run.bytes, expected);
}

TEST_F(TableWriterTest, BiffLabelsAreCutOnCharacterBoundaries) {
    // 254 single bytes then a double-byte character: the label keeps 254 bytes.
    TableImage table({VarCharColumn(300)});
    Options o;
    o.kind = 7;
    // 257 bytes in all. A cut at 255, the most a one-byte count can express, would fall between
    // the two halves of the double-byte character.
    const std::string text = std::string(254, 'a') + "\x88\x9f" + "b";
    const Outcome run = ToFile(table, {{T(text)}}, o);
    ASSERT_EQ(run.writeCodes.size(), 1u);
    // The shortened label is still written; 10 reports that a value was cut.
    EXPECT_EQ(run.writeCodes[0], 10);
    // Each of the three records counts its 4-byte head: 4 + 4, 4 + 12 and 4 + 8.
    const size_t label = 4 + 4 + 16 + 12; // BOF, COLINFO, DIMENSIONS
    // The body length is 0x0106 = 262, eight bytes ahead of the text and 254 of text. The text's
    // own count is the last of those eight, at label + 11.
    EXPECT_EQ(run.bytes.substr(label, 4), Bytes({4, 0, 6, 1}));
    EXPECT_EQ(static_cast<unsigned char>(run.bytes[label + 11]), 254);
}

TEST_F(TableWriterTest, WorksheetHeadersAndCells) {
    TableImage table({SmallIntColumn(), VarCharColumn(4)});
    Options o;
    o.kind = 4;
    Outcome run = ToFile(table, {{I(1), T("ab")}}, o);
    EXPECT_EQ(run.openCode, 0);
    std::string expected = Bytes({0, 0, 26, 0, 0, 0x10, 4, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0,
                                  0x10, 0x0A, 0x81, 0x9F, 0xE0, 0xFC, 0, 0, 0, 0});
    expected += Bytes({4, 0, 28, 0, 1, 1, 1, 0}) + std::string(24, '\0');
    // The width bytes follow in column order: SMALLINT gets 5 + 1 = 6 and the VARCHAR(4) also 6.
    expected += Bytes({7, 0, 8, 0, 0, 0, 0, 0, 0, 6, 1, 6});
    // In the 10-byte form the mantissa carries its integer bit explicitly, so 1.0 has the mantissa
    // 80 00 00 00 00 00 00 00 and the exponent 3FFF, stored low byte first.
    expected += Bytes({23, 0, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}); // 1.0, 80-bit
    expected += Bytes({22, 0, 8, 0, 0, 0, 0, 1, '\'', 'a', 'b', 0});
    expected += Bytes({1, 0, 0, 0});
    EXPECT_EQ(run.bytes, expected);

    // A column type without a width rule (4-byte floats) still gets its width byte: its precision.
    TableImage floats({FloatColumn(), SmallIntColumn()});
    run = ToFile(floats, {}, o);
    // Skips the first two records, 4 + 26 and 4 + 28 bytes, to reach the widths record.
    EXPECT_EQ(run.bytes.substr(4 + 26 + 4 + 28, 4 + 4 + 4), Bytes({7, 0, 8, 0, 0, 0, 0, 0, 0, 7, 1, 6}));

    o.kind = 5;
    o.work.assign(2 * LUMH_WORK_ITEM_SIZE, 0);
    // Byte 2 of a work item is the low byte of its alignment, and the second item belongs to the
    // text column.
    o.work[LUMH_WORK_ITEM_SIZE + 2] = 1; // the text column right-aligned
    run = ToFile(table, {{I(-1), T("ab")}}, o);
    expected = Bytes({0, 0, 2, 0, 1, 6, 2, 0, 1, 0, 0, 6, 0, 8, 0, 0, 0, 0, 0, 1, 0, 0, 0});
    expected += Bytes({7, 0, 32, 0, 0, 0, 0, 0, 0, 0, 10}) + std::string(25, '\0');
    expected += Bytes({8, 0, 3, 0, 0, 0, 6, 8, 0, 3, 0, 1, 0, 6});
    expected += Bytes({100, 0, 32, 0}) + std::string(32, '\0');
    expected += Bytes({13, 0, 8, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0});
    // Right alignment shows as a double quote in front of the text, where the text in kind 4
    // above, written without work items, has an apostrophe.
    expected += Bytes({15, 0, 10, 0, 0xFF, 1, 0, 0, 0, '"', 'a', 'b', 0, 0});
    expected += Bytes({1, 0, 0, 0});
    EXPECT_EQ(run.bytes, expected);
}

TEST_F(TableWriterTest, WorksheetLimits) {
    // 300 columns: 256 are written, the open gives 10 and every record 20.
    TableImage wide(std::vector<ColumnSpec>(300, SmallIntColumn()));
    Options o;
    o.kind = 4;
    Outcome run = ToFile(wide, {Row(300, I(1))}, o);
    EXPECT_EQ(run.openCode, 10);
    // 20 for the record although its row is on the sheet: here it stands for the columns that were
    // left out, while the open reports the same cut as 10.
    EXPECT_EQ(run.writeCodes, std::vector<int32_t>{20});
    EXPECT_EQ(static_cast<unsigned char>(run.bytes[4 + 10]), 0x00); // (256 - 1) << 8: high byte 0xFF
    EXPECT_EQ(static_cast<unsigned char>(run.bytes[4 + 11]), 0xFF);
    // The body length is 4 + 2 * 256 = 516, or 0x0204, so the low byte is 4 and the high byte 2;
    // Bytes drops the rest of the first expression.
    EXPECT_EQ(run.bytes.substr(4 + 26 + 4 + 28, 4), Bytes({7, 0, 4 + 2 * 256 - 256, 2}));

    // 8192 rows and one title line: the last row lies beyond the sheet.
    TableImage narrow({SmallIntColumn()});
    o.title = "t\r\n";
    o.rowCount = 8192;
    std::vector<Row> rows(8192, Row{I(2)});
    // The title takes the first of the 8192 sheet lines, so 8191 records fit and the last one is
    // refused.
    run = ToFile(narrow, rows, o);
    EXPECT_EQ(run.openCode, 20);
    EXPECT_EQ(run.writeCodes.front(), 0);
    EXPECT_EQ(run.writeCodes.back(), 20);
    o.kind = 5;
    run = ToFile(narrow, rows, o);
    EXPECT_EQ(run.openCode, 20);
    EXPECT_EQ(run.writeCodes.back(), 20);
}

TEST_F(TableWriterTest, MemoryModeGivesTheFileBytes) {
    TableImage table({VarCharColumn(6), IntColumn(), PackedColumn(5, 2), DoubleColumn()});
    const std::vector<Row> rows = {{T("x,y"), I(12), I(-1234), D(2.5)}, {Null(), Null(), Null(), Null()}};
    // Covers the seven base kinds from 1 to 7, the trimming CSV variant 14 and the picture variant
    // 18.
    for (int32_t kind : {1, 2, 3, 4, 5, 6, 7, 14, 18}) {
        Options o;
        o.kind = kind;
        o.title = "a\tb\tc\td\r\n";
        const Outcome file = ToFile(table, rows, o);
        const Outcome memory = WriteTable(cv_.get(), table, rows, o, "", "");
        EXPECT_EQ(memory.openCode, 0) << kind;
        EXPECT_EQ(memory.closeCode, 0) << kind;
        EXPECT_FALSE(file.bytes.empty()) << kind;
        // WriteTable has already removed the closing NUL, so the two outputs must match exactly.
        EXPECT_EQ(memory.bytes, file.bytes) << kind;
    }
    // A long output grows the block past its first size.
    TableImage wide({CharColumn(2000)});
    const Outcome memory = WriteTable(cv_.get(), wide, std::vector<Row>(3, Row{T("z")}), Options{}, "", "");
    // A line has 2000 characters, two quotes and CR LF, 2004 bytes; three of them exceed the
    // block's first size of 1025 several times over.
    EXPECT_EQ(memory.bytes.size(), 3u * 2004);
}

TEST_F(TableWriterTest, RefusedArgumentsAndWriteFailures) {
    TableImage table({IntColumn()});
    struct Refusal {
        const char* name;
        int32_t kind, sep, rows;
        std::string file;
    };
    const std::vector<Refusal> refusals = {
        {"empty name", 1, 1, 1, ""}, {"negative rows", 1, 1, -1, "f"}, {"kind 0", 0, 1, 1, "f"},
        {"kind 20", 20, 1, 1, "f"},  {"csv without separator", 1, 0, 1, "f"}, {"fixed with separator 4", 6, 4, 1, "f"},
    };
    // The open is called directly because WriteTable would replace a negative row count by the
    // number of rows and take an empty file name for "UNTITLE".
    for (const Refusal& r : refusals) {
        const std::string name = NameRecord(r.file), folder = NameRecord(dir_.path());
        const int32_t two = 2;
        int32_t rc = -1;
        void* handle = nullptr;
        PUMHIOPN2(cv_.get(), &rc, name.data(), folder.data(), &r.rows, &two, &two, nullptr, nullptr, nullptr,
                  table.values(), &r.kind, &r.sep, nullptr, nullptr, &handle);
        EXPECT_EQ(rc, 1000) << r.name;
        // A refused open has still given out a handle, which the write below must reject and the
        // close must release.
        ASSERT_NE(handle, nullptr) << r.name;
        const std::string record = table.Record({I(1)});
        PUMHIWRT2(cv_.get(), &rc, table.values(), record.data(), nullptr, nullptr, handle);
        EXPECT_EQ(rc, 1000) << r.name;
        PUMHICLS2(cv_.get(), &rc, handle);
    }
    int32_t rc = -1;
    PUMHICLS2(cv_.get(), &rc, nullptr);
    EXPECT_EQ(rc, 1000);
    EXPECT_EQ(PUMH1_SJ_EndMemoryMode(nullptr), nullptr);

    // A full disk (a file-size limit): the write that reaches it gives 1010, later ones 1000, and the
    // close removes the output, whose earlier file stays as it was.
    const std::string earlier = dir_.Path("full.csv");
    {
        // The stream is a temporary, so the file is written and closed by the end of this
        // statement.
        std::ofstream(earlier) << "earlier";
    }
    // A line takes 4004 bytes, so the third one takes the total to 12012 and past the limit of
    // 12000.
    TableImage wide({CharColumn(4000)});
    EXPECT_TRUE(lumc_output::testing::RunUnderFileSizeLimit(12000, [&] {
        Outcome run = WriteTable(cv_.get(), wide, std::vector<Row>(6, Row{T("v")}), Options{}, dir_.path(), "full.csv");
        EXPECT_EQ(run.openCode, 0);
        // Looks for 1010 at any position, so the test does not depend on which write first meets
        // the limit.
        EXPECT_NE(std::find(run.writeCodes.begin(), run.writeCodes.end(), 1010), run.writeCodes.end());
        EXPECT_EQ(run.writeCodes.back(), 1000);
        EXPECT_EQ(run.closeCode, 1000);
    }));
    // The failed output went to a temporary file that was never renamed over this name.
    EXPECT_EQ(qv::testing::ReadFile(earlier), "earlier");
    // A link at the name is replaced by the output, never written through.
    const std::string outside = dir_.Path("outside.txt");
    {
        std::ofstream(outside) << "kept";
    }
    // Renaming onto a symbolic link replaces the link itself, so the file it points to must keep
    // its text.
    ASSERT_EQ(::symlink(outside.c_str(), dir_.Path("link.csv").c_str()), 0);
    Outcome linked = WriteTable(cv_.get(), table, {Row{I(1)}}, Options{}, dir_.path(), "link.csv");
    EXPECT_EQ(linked.closeCode, 0);
    EXPECT_EQ(qv::testing::ReadFile(outside), "kept");
    EXPECT_EQ(qv::testing::ReadFile(dir_.Path("link.csv")), "1\r\n");
    // Checked after one failed and one successful run, so neither the discard nor the commit may
    // leave a temporary behind.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << entry.path();
    }
}

// A BIFF worksheet holds rows 0..65534 (its DIMENSIONS row total is 16 bits): a longer result is cut
// with 20 at the open, and every record beyond the last row is refused with 20 and not written, never
// written under a row number that wrapped onto the first rows.
TEST_F(TableWriterTest, BiffWorksheetRefusesRowsBeyondItsLastRow) {
    TableImage table({IntColumn()});
    Options o;
    o.kind = 7;
    o.title = "h\r\n";
    // With the heading line this makes 65538 rows, three more than the 65535 a sheet holds.
    constexpr int kRecords = 65537;
    std::vector<Row> rows;
    for (int i = 0; i < kRecords; ++i) {
        rows.push_back({I(i)});
    }
    const Outcome run = ToFile(table, rows, o);
    EXPECT_EQ(run.openCode, 20);
    EXPECT_EQ(run.closeCode, 0);
    ASSERT_EQ(run.writeCodes.size(), static_cast<size_t>(kRecords));
    // Row 0 is the heading, so record i lies on row i + 1 and the last record that fits is number
    // 65533.
    EXPECT_EQ(std::count(run.writeCodes.begin(), run.writeCodes.end(), 0), 65534); // rows 1..65534
    EXPECT_EQ(run.writeCodes[65533], 0);
    EXPECT_EQ(run.writeCodes[65534], 20);
    EXPECT_EQ(run.writeCodes.back(), 20);
    // Every record: no two cells on one row, the last row 65534, and DIMENSIONS bounding them.
    std::set<unsigned> cellRows;
    unsigned dimensionRows = 0, lastRow = 0;
    size_t cells = 0;
    // Walks the stream from head to head using the stored lengths, so a wrong length anywhere
    // derails the walk or fails the bounds check below.
    for (size_t at = 0; at + 4 <= run.bytes.size();) {
        const auto u16 = [&](size_t p) {
            return static_cast<unsigned>(static_cast<unsigned char>(run.bytes[p]) |
                                         static_cast<unsigned char>(run.bytes[p + 1]) << 8);
        };
        const unsigned type = u16(at), length = u16(at + 2);
        ASSERT_LE(at + 4 + length, run.bytes.size());
        if (type == 0) {
            // The body starts with the first row, and the row total follows two bytes later.
            dimensionRows = u16(at + 6);
        } else if (type == 4 || type == 638) {
            // Type 4 is the heading's label and 638, or 0x27E, an RK number; both begin their body
            // with the row. With a single column, a row found twice means that a row number was
            // reused.
            ++cells;
            lastRow = u16(at + 4);
            EXPECT_TRUE(cellRows.insert(lastRow).second) << "row " << lastRow << " written twice";
        }
        at += 4 + length;
    }
    EXPECT_EQ(dimensionRows, 65535u);
    // One heading cell and 65534 numbers.
    EXPECT_EQ(cells, 65535u);
    EXPECT_EQ(lastRow, 65534u);
    // The end record closes the stream even when rows were refused.
    EXPECT_EQ(run.bytes.substr(run.bytes.size() - 4), Bytes({10, 0, 0, 0}));
}

// Column descriptions shorter than their values (found by fuzzing: a VARCHAR of length 1 and a 1-byte
// record, whose byte count the writer read past the record): every kind reads only the column's own
// bytes. Each record is a heap block of exactly its columns' lengths, so a read past it is seen.
TEST_F(TableWriterTest, ColumnsShorterThanTheirValuesAreReadWithinThem) {
    struct Case {
        const char* name;
        std::vector<ColumnSpec> columns;
        std::string csv; // the kind-1 line
    };
    const std::vector<Case> cases = {
        {"varchar of length 1", {{82, 1, 0, 8}}, "\"\"\r\n"},
        {"varchar of length 0", {{82, 0, 0, 0}}, "\"\"\r\n"},
        {"double-byte varchar of length 1", {{92, 1, 1, 0}}, "\"\"\r\n"},
        {"16-bit integer of length 1", {{21, 1, 5, 0}}, "\r\n"},
        {"32-bit integer of length 3", {{22, 3, 10, 0}}, "\r\n"},
        {"double of length 4", {{52, 4, 15, 0}}, "\r\n"},
        {"float of length 2 after a varchar", {{82, 3, 1, 0}, {51, 2, 7, 0}}, "\"a\",\r\n"},
    };
    for (const Case& c : cases) {
        TableImage table(c.columns);
        size_t size = 0;
        for (const ColumnSpec& spec : c.columns) {
            size += static_cast<size_t>(spec.length);
        }
        // Includes all the variants, since trimming and quoting also read the value's bytes.
        for (int32_t kind = 1; kind <= 19; ++kind) {
            Options o;
            o.kind = kind;
            void* handle = nullptr;
            ASSERT_EQ(PUMH1_SJ_StartMemoryMode(&handle), 0);
            const std::string name = NameRecord("UNTITLE"), folder = NameRecord("");
            const int32_t rows = 1, two = 2;
            int32_t rc = -1;
            PUMHIOPN2(cv_.get(), &rc, name.data(), folder.data(), &rows, &two, &two, nullptr, nullptr, nullptr,
                      table.values(), &o.kind, &o.sep, nullptr, nullptr, &handle);
            EXPECT_EQ(rc, 0) << c.name << ", kind " << kind;
            // At least one byte is allocated, because the zero-length case would otherwise have no
            // storage to clear.
            std::unique_ptr<unsigned char[]> record(new unsigned char[std::max<size_t>(size, 1)]);
            std::memset(record.get(), 0, std::max<size_t>(size, 1));
            // Only this case carries real text; it shows that a short column does not disturb the
            // complete one before it.
            if (c.columns.front().type == 82 && c.columns.front().length == 3) {
                record[0] = 1; // the count 1 and the text "a"
                record[2] = 'a';
            }
            // Marks all columns as not null. Left at null, the writer could skip the values and
            // their short lengths would go untested.
            for (size_t k = 0; k < c.columns.size(); ++k) {
                yssrv_PutI16(yssrv_Entry(table.values(), static_cast<int>(k)), 0);
            }
            PUMHIWRT2(cv_.get(), &rc, table.values(), record.get(), nullptr, nullptr, handle);
            // 10 is accepted as well because some kinds may report the value as cut.
            EXPECT_TRUE(rc == 0 || rc == 10) << c.name << ", kind " << kind << ": " << rc;
            PUMHICLS2(cv_.get(), &rc, handle);
            const std::string bytes = TakeBlock(PUMH1_SJ_EndMemoryMode(handle));
            if (kind == 1) {
                // TakeBlock keeps the NUL that ends the block, hence the extra byte.
                EXPECT_EQ(bytes, c.csv + std::string(1, '\0')) << c.name;
            }
        }
    }
}

// A handle is an entry of the writer's table: a closed handle, one closed twice, one whose slot a later
// table took, and one the writer never gave out are refused with 1000, and the open table beside them
// is not disturbed.
TEST_F(TableWriterTest, StaleDoubledAndForeignHandlesAreRefused) {
    TableImage table({IntColumn()});
    const std::string record = table.Record({I(5)});
    const std::string name = NameRecord("h.csv"), folder = NameRecord(dir_.path());
    const int32_t rows = 1, two = 2, kind = 1, sep = 1;
    // The three helpers share one set of arguments, so the handle alone decides whether a call
    // succeeds.
    const auto open = [&](void** handle) {
        int32_t rc = -1;
        PUMHIOPN2(cv_.get(), &rc, name.data(), folder.data(), &rows, &two, &two, nullptr, nullptr, nullptr,
                  table.values(), &kind, &sep, nullptr, nullptr, handle);
        return rc;
    };
    const auto write = [&](void* handle) {
        int32_t rc = -1;
        PUMHIWRT2(cv_.get(), &rc, table.values(), record.data(), nullptr, nullptr, handle);
        return rc;
    };
    const auto close = [&](void* handle) {
        int32_t rc = -1;
        PUMHICLS2(cv_.get(), &rc, handle);
        return rc;
    };
    void* first = nullptr;
    ASSERT_EQ(open(&first), 0);
    ASSERT_EQ(write(first), 0);
    EXPECT_EQ(close(first), 0);
    EXPECT_EQ(close(first), 1000) << "a second close";
    EXPECT_EQ(write(first), 1000) << "a write after the close";

    void* second = nullptr;
    ASSERT_EQ(open(&second), 0);
    // Both tables use the same file name, yet the new handle differs, which is what makes the late
    // use of the old one detectable.
    EXPECT_NE(second, first) << "a new table never takes a closed handle's number";
    EXPECT_EQ(close(first), 1000) << "the stale handle does not reach the new table";
    EXPECT_EQ(write(second), 0);
    void* foreign = reinterpret_cast<void*>(static_cast<uintptr_t>(0x5A5A0001));
    EXPECT_EQ(write(foreign), 1000);
    EXPECT_EQ(close(foreign), 1000);
    void* brought = foreign;
    EXPECT_EQ(open(&brought), 1000) << "an open with a handle the writer never gave";
    // The refused open leaves the caller's handle variable as it was.
    EXPECT_EQ(brought, foreign);
    EXPECT_EQ(close(second), 0);
    // One line only: the second table replaced the file the first had written.
    EXPECT_EQ(ReadFile(dir_.Path("h.csv")), "5\r\n");

    // Memory mode: the block is handed over once.
    void* memory = nullptr;
    ASSERT_EQ(PUMH1_SJ_StartMemoryMode(&memory), 0);
    ASSERT_EQ(open(&memory), 0);
    EXPECT_EQ(open(&memory), 1000) << "a handle is opened once";
    // Still 0 after the refused second open, which therefore did not mark the table as failed.
    EXPECT_EQ(close(memory), 0);
    EXPECT_EQ(close(memory), 0) << "the handle stays for the end of memory mode";
    // No title and no record were written, so the block holds nothing but its closing NUL.
    EXPECT_EQ(TakeBlock(PUMH1_SJ_EndMemoryMode(memory)), std::string(1, '\0'));
    // The first call released the handle, so a second one gets no block and the close after it is
    // refused.
    EXPECT_EQ(PUMH1_SJ_EndMemoryMode(memory), nullptr);
    EXPECT_EQ(close(memory), 1000);
}

TEST_F(TableWriterTest, DecimalConversionsAndLineCount) {
    TableImage table({PackedColumn(7, 2), PackedColumn(5, 0)});
    const std::string record = table.Record({I(-12345), I(678)});
    int32_t rc = -1;
    unsigned char work[PUWC_WORK_SIZE + 64] = {};
    // The digits 12345 with sign and scale 2 give -123.45.
    EXPECT_DOUBLE_EQ(HI2FLT(cv_.get(), &rc, yssrv_Entry(table.values(), 0), record.data(), work, nullptr), -123.45);
    EXPECT_EQ(rc, 0);
    // The second value starts at byte 4, since a packed decimal of 7 digits takes 7 / 2 + 1 = 4
    // bytes.
    EXPECT_EQ(HI2INT(cv_.get(), &rc, yssrv_Entry(table.values(), 1), record.data() + 4, work, nullptr), 678);
    EXPECT_EQ(rc, 0);
    // CR characters, stepping over double-byte characters whose second byte is 0x0D-like never.
    EXPECT_EQ(GetTextLineNumber("a\r\nb\r\n\x88\x9f\r\n", nullptr), 3);
    EXPECT_EQ(GetTextLineNumber("", nullptr), 0);
    EXPECT_EQ(GetTextLineNumber(nullptr, nullptr), 0);
}

TEST(TableWriterExports, EveryOrdinalNameResolvesInTheLibrary) {
    // RTLD_NOW resolves all the library's own references at once, so an unresolved one fails here
    // instead of at a later call.
    void* library = dlopen(LUMH_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    std::set<uint16_t> ordinals;
    uint16_t previous = 0;
    for (const auto& entry : lumh::kExportOrdinals) {
        EXPECT_NE(dlsym(library, entry.name), nullptr) << entry.name;
        EXPECT_TRUE(ordinals.insert(entry.ordinal).second) << entry.ordinal;
        // The comparison starts from 0 and is strict, so ordinals must be at least 1 and strictly
        // rising.
        EXPECT_GT(entry.ordinal, previous) << "the table is kept in ordinal order";
        previous = entry.ordinal;
    }
    // Fixes the number of exports, so adding or removing one has to be matched here.
    EXPECT_EQ(ordinals.size(), 8u);
    dlclose(library);
}

} // namespace
