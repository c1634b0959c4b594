/*
 * Drives CK_Biff through whole books and checks the result at three levels: the raw records, the
 * files left on disk, and what xlrd, gnumeric and LibreOffice read back. A test opens a book with
 * its sheet names, starts sheets in any order, writes cells, closes, and then looks through the
 * record list that Close returns. Byte strings in the expectations are little-endian hex, so
 * 0x0809 appears as 0908 inside a body. Tests that need an outside program skip themselves when it
 * is not installed. The later tests also cover the CQDEConv front end and compare the book with a
 * BIFF5 one.
 */
#include "biff8.h"
#include "biff5.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "global_memory.h"
#include "output/conv.h"
#include "testing/biff_records.h"
#include "testing/book_readers.h"

namespace {

using namespace lumc_output::testing;
using TextList = CK_Biff::TextList;
using WidthList = CK_Biff::WidthList;

TextList Texts(std::initializer_list<std::string> items) {
    return TextsOf(items);
}

// Shift_JIS "アイウ" (Katakana A, I, U) and an ideographic space.
const std::string kKatakana = "\x83\x41\x83\x43\x83\x45";
const std::string kIdeographicSpace = "\x81\x40";

class Biff8Test : public BiffBookTest<CK_Biff> {
protected:
    // The stream name must match the one CK_Biff's constructor passes to its base.
    Biff8Test() : BiffBookTest(u"Workbook") {}
};

// Walks the globals record by record with a running index: 21 fixed records, 533 XFs, 6 STYLEs,
// USESELFS, two BOUNDSHEETs, COUNTRY and EOF. The order in which the sheets are started must not
// change the order of their BOUNDSHEET records.
TEST_F(Biff8Test, GlobalsAreFixedAndEachBoundSheetPointsAtItsSheet) {
    Open(Texts({"ABCDEF", kKatakana}));
    int ret = -1;
    // Sheets may start in any order.
    ASSERT_EQ(writer_.OpenSheet(&ret, 5, 2, nullptr, 2, nullptr), 1);
    ASSERT_EQ(writer_.CloseSheet(&ret, 5, 0, nullptr), 1);
    ASSERT_EQ(writer_.OpenSheet(&ret, 5, 2, nullptr, 1, nullptr), 1);
    ASSERT_EQ(writer_.CloseSheet(&ret, 5, 0, nullptr), 1);
    std::vector<Rec> recs = Close();

    const std::vector<uint16_t> head = {0x0809, 0x00E1, 0x00C1, 0x00E2, 0x005C, 0x0042, 0x0161,
                                        0x013D, 0x009C, 0x0019, 0x0012, 0x0013, 0x01AF, 0x01BC,
                                        0x003D, 0x0040, 0x008D, 0x0022, 0x000E, 0x01B7, 0x00DA};
    // The 5 are USESELFS, two BOUNDSHEETs, COUNTRY and EOF. The bound is strict because the sheets
    // follow, and it keeps the fixed indexes below inside the list.
    ASSERT_GT(recs.size(), head.size() + 533 + 6 + 5);
    for (size_t i = 0; i < head.size(); ++i)
        EXPECT_EQ(recs[i].number, head[i]) << i;
    EXPECT_EQ(Hex(recs[0].body), "000605001719CD07C1400000"
                                 "06010000");
    // Two bytes of count and one of flag, all zero, then the blanks.
    EXPECT_EQ(recs[4].body, std::string(3, '\0') + std::string(109, ' '));
    EXPECT_EQ(Hex(recs[14].body), "E0016C0074282C1338000000000001005802");
    for (size_t i = 0; i < 533; ++i)
        ASSERT_EQ(recs[head.size() + i].number, 0x00E0) << i;
    // Font, format, type, alignment, rotation, indent, used flags | border word | colour word | pattern.
    const std::pair<size_t, std::string> xfs[] = {
        {0, "00000000F5FF20000000 00000000 00000000 C020"},
        {1, "00000000F5FF200000F4 00000000 00000000 C020"},
        {15, "00000000010020000000 00000000 00000000 C020"},
        {17, "00002600F5FF200000F8 00000000 00000000 C020"},
        // XF 106 = 21 + 85: thin lines on all four sides, colour 64 on each.
        {106, "00000000010020000020 11114020 40200000 C020"},
        // XF 532: broken lines everywhere, the thousands format 3.
        {532, "00000300010020000020 33334020 40200000 C020"},
    };
    // The blanks in the table only part the fields for reading, so they are taken out before the
    // comparison.
    for (const auto& [index, want] : xfs) {
        std::string packed = want;
        std::erase(packed, ' ');
        EXPECT_EQ(Hex(recs[head.size() + index].body), packed) << "XF " << index;
    }
    size_t at = head.size() + 533;
    for (const char* style : {"108005FF", "118006FF", "128003FF", "138007FF", "148004FF", "008000FF"}) {
        EXPECT_EQ(recs[at].number, 0x0293);
        EXPECT_EQ(Hex(recs[at].body), style);
        ++at;
    }
    EXPECT_EQ(recs[at++].number, 0x0160);
    const Rec& first = recs[at++];
    const Rec& second = recs[at++];
    // The fixed records before the first BOUNDSHEET must add up to exactly this offset; a record
    // added or resized in WriteGlobals shows up here.
    EXPECT_EQ(first.offset, biff8::kGlobalsBeforeSheets);
    // The first four bytes hold the sheet's stream offset and are checked further down. After the
    // options word come the count and the flag: 06 00 is six one-byte characters, 03 01 three in
    // UTF-16LE.
    EXPECT_EQ(Hex(first.body.substr(4)), "0000"
                                         "0600"
                                         "414243444546");
    EXPECT_EQ(Hex(second.body.substr(4)), "0000"
                                          "0301"
                                          "A230A430A630");
    EXPECT_EQ(recs[at].number, 0x008C);
    EXPECT_EQ(Hex(recs[at++].body), "51005100");
    EXPECT_EQ(recs[at].number, 0x000A);
    EXPECT_TRUE(recs[at].body.empty());
    // The stored offset must be the start of a record, and that record a BOF of worksheet type.
    for (const Rec* sheet : {&first, &second}) {
        uint32_t bof = U32(sheet->body, 0);
        auto it = std::find_if(recs.begin(), recs.end(), [bof](const Rec& r) { return r.offset == bof; });
        ASSERT_NE(it, recs.end());
        EXPECT_EQ(it->number, 0x0809);
        EXPECT_EQ(U16(it->body, 2), 0x0010u);
    }
    // Sheet 2 was started first, so its substream lies earlier in the stream although its
    // BOUNDSHEET comes second.
    EXPECT_LT(U32(second.body, 0), U32(first.body, 0));
}

TEST_F(Biff8Test, NumbersTakeTheFirstRkFormThatFitsElseNumber) {
    // Each entry holds the kind, the value and the RK value as hex, or NUMBER when no form fits.
    // 536870912 is 2^29, one too large for the integer form, yet as a power of two it fits the
    // double form. -536870913 fits neither, nor does its hundredfold. 3e9 needs more fraction bits
    // than the double form has and is too large for an integer. 2.5e-16 times 100 prints as zero
    // with 13 decimals, which gives the × 100 form of 0.
    ExpectNumberCells({
        {3, 5, "40140000"},
        {3, 536870911, "7FFFFFFE"},
        {3, 536870912, "41C00000"},
        {3, -536870913, "NUMBER"},
        {3, -536870911, "80000006"},
        {1, -2, "C0000000"},
        {1, 7, "401C0000"},
        {4, 1.005, "40592001"},
        {4, 0.01, "3FF00001"},
        {4, 12345.67, "004B5A1F"},
        {4, 123.456789, "NUMBER"},
        {4, 2.5e-16, "00000001"},
        {4, -0.5, "BFE00000"},
        {4, 3e9, "NUMBER"},
        {4, 1e300, "NUMBER"},
    });
}

// Checks the record type, count, flag and byte size for each way a text can be shortened: by its
// length argument, by trimming and by the limit of 255 units.
TEST_F(Biff8Test, TextsBecomeLabelsCutTrimmedOrBlank) {
    struct Case {
        std::string text;
        int length; // -1: the text's own length
        unsigned options;
        uint16_t number; // LABEL or BLANK
        uint32_t count;  // characters
        uint32_t flag;
        size_t bytes;
    };
    // Option bit 0x1000 turns on the trimming of trailing blanks, the ideographic space included.
    // Without it that space is kept and makes the whole text two-byte: 3 characters in 6 bytes.
    // The 300 letters followed by Katakana stay one-byte, because the cut removes the wide part
    // before the width is chosen.
    const Case cases[] = {
        {"abc   ", -1, 0x1000, 0x0204, 3, 0, 3},
        {"abc   ", -1, 0, 0x0204, 6, 0, 6},
        {"ab" + kIdeographicSpace, -1, 0x1000, 0x0204, 2, 0, 2},
        {"ab" + kIdeographicSpace, -1, 0, 0x0204, 3, 1, 6},
        {kKatakana, -1, 0, 0x0204, 3, 1, 6},
        {std::string(300, 'x'), -1, 0, 0x0204, 255, 0, 255},
        {std::string(300, 'x') + kKatakana, -1, 0, 0x0204, 255, 0, 255},
        {"   ", -1, 0x1000, 0x0204, 0, 0, 0},
        {"abc", 0, 0, 0x0201, 0, 0, 0},
        {"abc", 0x8003, 0, 0x0201, 0, 0, 0},  // bit 15: negative as 16 bits
        {"abc", 0x10002, 0, 0x0204, 2, 0, 2}, // only the low 16 bits count
        {"a\x83", -1, 0, 0x0204, 2, 1, 4},    // a lead byte without its trail: "a" and U+FFFD
    };
    OpenOneSheet();
    std::vector<const Case*> written;
    for (const Case& c : cases) {
        int ret = -1;
        unsigned length = c.length < 0 ? static_cast<unsigned>(c.text.size()) : static_cast<unsigned>(c.length);
        // The cases all go to row 0, column 0. Records come back in the order of the calls, so the
        // position in the list pairs each cell with its case.
        ASSERT_EQ(writer_.WriteSheet(&ret, 0, 0, c.text.data(), length, 5, 0, c.options), 1) << c.text;
        written.push_back(&c);
    }
    int ret = -1;
    ASSERT_EQ(writer_.WriteSheet(&ret, 0, 0, nullptr, 5, 5, 0, 0), 1); // null data: BLANK
    std::vector<Rec> cells = SheetCells(Close());
    ASSERT_EQ(cells.size(), written.size() + 1);
    for (size_t n = 0; n < written.size(); ++n) {
        const Case& c = *written[n];
        SCOPED_TRACE(c.text.substr(0, 20) + " options " + std::to_string(c.options));
        EXPECT_EQ(cells[n].number, c.number);
        // A BLANK is only the cell head of row, column and XF, two bytes each; there is no text to
        // check.
        if (c.number == 0x0201) {
            EXPECT_EQ(cells[n].body.size(), 6u);
            continue;
        }
        // The text part of a LABEL follows the 6-byte cell head: the count at 6, the flag at 8,
        // the characters from 9.
        EXPECT_EQ(U16(cells[n].body, 6), c.count);
        EXPECT_EQ(static_cast<unsigned char>(cells[n].body[8]), c.flag);
        EXPECT_EQ(cells[n].body.size(), 9 + c.bytes);
    }
    // Relies on the case with the lone lead byte being the last in the table; a case added after
    // it would be compared here instead.
    EXPECT_EQ(Hex(cells[written.size() - 1].body.substr(9)), "6100FDFF");
    EXPECT_EQ(cells.back().number, 0x0201);
}

// Checks the XF choice twice: straight from XfIndex, then as the number stored in written cells.
TEST_F(Biff8Test, FrameByteOptionsAndKindChooseTheXf) {
    struct Case {
        unsigned char frame;
        unsigned options;
        int kind;
        int xf;
    };
    // The framed results can be added up by hand. The frame byte is four 2-bit fields weighing 64,
    // 16, 4 and 1 from the lowest up, on a base of 21, or of 277 for a number with option 0x100.
    // So 0x55 gives 21 + 85 = 106, 0x01 gives 21 + 64 = 85, and 0x04 with 0x100 gives 277 + 16 =
    // 293. Kind 0x24 counts as 4, and a text ignores option 0x100: 21 + 255 = 276.
    const Case cases[] = {
        {0x55, 0, 3, 106}, {0xFF, 0x100, 3, 532}, {0, 0x100, 3, 0},      {0xFF, 0x100, 5, 276},
        {0x01, 0, 5, 85},  {0x40, 0, 4, 22},      {0x10, 0x100, 1, 281}, {0x04, 0x1100, 0x24, 293},
    };
    for (const Case& c : cases)
        EXPECT_EQ(biff8::XfIndex(c.frame, c.options, c.kind), c.xf) << int(c.frame);
    OpenOneSheet();
    int ret = -1;
    int32_t value = 1;
    ASSERT_EQ(writer_.WriteSheet(&ret, 0, 0, &value, 0, 3, 0x55, 0), 1);
    ASSERT_EQ(writer_.WriteSheet(&ret, 0, 1, "a", 1, 5, 0xFF, 0x100), 1);
    // Null data still takes the XF of its kind and options, so the empty cell keeps its frame.
    ASSERT_EQ(writer_.WriteSheet(&ret, 0, 2, nullptr, 0, 3, 0xFF, 0x100), 1);
    std::vector<Rec> cells = SheetCells(Close());
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(U16(cells[0].body, 4), 106u);
    EXPECT_EQ(U16(cells[1].body, 4), 276u);
    EXPECT_EQ(U16(cells[2].body, 4), 532u);
}

TEST_F(Biff8Test, CellsOutsideTheSheetAndBadKindsWriteNothing) {
    struct Case {
        long row;
        int column;
        int kind;
        int ret;
    };
    // The first case is the last cell a sheet can hold. In the last one, kind 0x15 counts as 5, a
    // text, and its length of 0 makes it a BLANK; that is why it succeeds.
    const Case cases[] = {
        {65535, 255, 3, 0}, {0, 256, 3, 110}, {65536, 0, 3, 111}, {-1, 0, 3, 111},
        {0, -1, 3, 110},    {0, 0, 0, 1},     {0, 0, 6, 1},       {0, 0, 0x15, 0},
    };
    OpenOneSheet();
    int32_t value = 9;
    for (const Case& c : cases) {
        int ret = -1;
        EXPECT_EQ(writer_.WriteSheet(&ret, c.row, c.column, &value, 0, c.kind, 0, 0), c.ret == 0 ? 1 : 0);
        EXPECT_EQ(ret, c.ret) << c.row << "," << c.column << " kind " << c.kind;
    }
    std::vector<Rec> cells = SheetCells(Close());
    // Only the two accepted cases may leave a record; a refused cell must not write part of one.
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(Hex(cells[0].body.substr(0, 4)), "FFFFFF00");
    EXPECT_EQ(Hex(cells[1].body.substr(0, 4)), "00000000");
}

// Puts lines in a sheet by its three routes, the title of OpenSheet, OutputTitle and the footing
// of CloseSheet, and checks where each one lands.
TEST_F(Biff8Test, TitlesFootingsAndWidths) {
    Open(Texts({"Page1"}));
    int ret = -1;
    WidthList widths;
    widths.Add(10);
    widths.Add(300);
    widths.Add(0);
    TextList titles = Texts({"t"});
    ASSERT_EQ(writer_.OpenSheet(&ret, 10, 3, &widths, 1, &titles), 1);
    TextList lines = Texts({"a", "", std::string(300, 'z')});
    ASSERT_EQ(writer_.OutputTitle(&ret, 3, 1, lines), 1);
    TextList footing = Texts({"f1", "f2"});
    ASSERT_EQ(writer_.CloseSheet(&ret, 8, 7, &footing), 1);
    std::vector<Rec> recs = Close();
    std::vector<std::string> colinfo;
    for (const Rec& r : recs)
        if (r.number == biff8::kColInfo)
            colinfo.push_back(Hex(r.body));
    // The third word is the width: 10 gives 10 * 256 + 224 = 0x0AE0, 300 is held at 255 and gives
    // 0xFFE0, and 0 leaves just 0x00E0. The 0F after it is XF 15.
    EXPECT_EQ(colinfo, (std::vector<std::string>{"00000000E00A0F0000000000", "01000100E0FF0F0000000000",
                                                 "02000200E0000F0000000000"}));
    std::vector<std::string> labels;
    for (const Rec& r : recs)
        if (r.number == biff8::kLabel)
            labels.push_back(std::to_string(U16(r.body, 0)) + "," + std::to_string(U16(r.body, 2)) + " xf" +
                             std::to_string(U16(r.body, 4)) + " n" + std::to_string(U16(r.body, 6)));
    // The empty second line writes nothing but still uses up row 4, so the long line lands in row
    // 5, cut to 255. The footing starts at row 8 in column 0, although 7 is passed to CloseSheet.
    EXPECT_EQ(labels,
              (std::vector<std::string>{"0,0 xf0 n1", "3,1 xf0 n1", "5,1 xf0 n255", "8,0 xf0 n2", "9,0 xf0 n2"}));
    EXPECT_EQ(recs.back().number, biff8::kEof);
}

TEST_F(Biff8Test, SheetHeadRefusalsReleaseTheStream) {
    struct Case {
        long rows;
        int columns;
        int width_count;
        int sheet;
        int ret;
    };
    // In order: two widths for three columns, no rows, no columns, one column too many, one row
    // too many, sheet 0, and sheet 2 in a book of one.
    const Case cases[] = {
        {10, 3, 2, 1, 1},      {0, 3, 0, 1, 1},  {10, 0, 0, 1, 1}, {10, 257, 0, 1, 110},
        {65537, 3, 0, 1, 111}, {10, 3, 0, 0, 1}, {10, 3, 0, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.columns) + " sheet " + std::to_string(c.sheet));
        Open(Texts({"Page1"}));
        WidthList widths;
        for (int i = 0; i < c.width_count; ++i)
            widths.Add(8);
        TextList titles = Texts({"t"});
        int ret = -1;
        EXPECT_EQ(writer_.OpenSheet(&ret, c.rows, c.columns, &widths, c.sheet, &titles), 0);
        EXPECT_EQ(ret, c.ret);
        int32_t value = 1;
        // With the arguments themselves valid, only the released stream can make this cell fail,
        // hence 5 and not one of the refusal codes.
        EXPECT_EQ(writer_.WriteSheet(&ret, 0, 0, &value, 0, 3, 0, 0), 0); // no stream any more
        EXPECT_EQ(ret, 5);
        // The book still closes with its sheet readable: an empty worksheet, or the refused sheet's
        // head ended.
        std::vector<std::string> shapes = SheetShapes(Close());
        ASSERT_EQ(shapes.size(), 1u);
        // BOF, DIMENSIONS, WINDOW2 and EOF: the shape of a worksheet without content.
        EXPECT_EQ(shapes[0], "0809 0200 023E 000A ");
    }
    // Title bytes invalid in the code page are no refusal: the line is written, the byte as U+FFFD.
    {
        Open(Texts({"Page1"}));
        TextList titles = Texts({"a\x83"});
        int ret = -1;
        ASSERT_EQ(writer_.OpenSheet(&ret, 10, 3, nullptr, 1, &titles), 1);
        ASSERT_EQ(writer_.CloseSheet(&ret, 0, 0, nullptr), 1);
        std::vector<Rec> labels;
        for (const Rec& r : Close())
            if (r.number == biffbook::kLabel)
                labels.push_back(r);
        ASSERT_EQ(labels.size(), 1u);
        // Count 2 and flag 1, then "a" and U+FFFD as UTF-16LE; the replacement character makes the
        // whole line two-byte.
        EXPECT_EQ(Hex(labels[0].body.substr(6)), "020001" "6100FDFF");
    }
    // The limits themselves pass, and an empty width array writes no COLINFO.
    Open(Texts({"Page1"}));
    WidthList none;
    int ret = -1;
    // An empty width list is accepted for 256 columns, while a list that holds some widths but too
    // few is refused.
    ASSERT_EQ(writer_.OpenSheet(&ret, 65536, 256, &none, 1, nullptr), 1);
    ASSERT_EQ(writer_.CloseSheet(&ret, 0, 0, nullptr), 1);
    std::vector<Rec> recs = Close();
    EXPECT_EQ(std::count_if(recs.begin(), recs.end(), [](const Rec& r) { return r.number == biff8::kColInfo; }), 0);
    auto dims = std::find_if(recs.begin(), recs.end(), [](const Rec& r) { return r.number == biff8::kDimensions; });
    ASSERT_NE(dims, recs.end());
    // 65536 rows do not fit in 16 bits, so the row bounds are 32-bit fields; 256 columns fit in a
    // 16-bit one.
    EXPECT_EQ(Hex(dims->body), "0000000000000100000000010000");
}

TEST_F(Biff8Test, BookOpeningRefusalsAndClosingWithoutABook) {
    int ret = -1;
    // Closing is allowed at any time, so a caller can close after a failed OpenBook without asking
    // whether a book exists.
    EXPECT_EQ(writer_.CloseBook(&ret), 1); // nothing open: nothing to do
    EXPECT_EQ(ret, 0);
    struct Case {
        std::vector<std::string> names;
        int count;
        int ret;
    };
    // The first and third cases fail on the argument check, before a book is created. The empty
    // name in the second is found only while the globals are being written, so it also checks that
    // a started book is dropped.
    const std::vector<Case> cases = {
        {{"a"}, 2, 12},
        {{"a", ""}, 2, 12},
        {{}, 0, 12},
    };
    std::string path = dir_.Path("refused.xls");
    for (const Case& c : cases) {
        TextList names;
        for (const std::string& n : c.names)
            names.Add(LUMCString(n));
        EXPECT_EQ(writer_.OpenBook(&ret, path.c_str(), c.count, &names), 0);
        EXPECT_EQ(ret, c.ret);
        EXPECT_EQ(writer_.CloseBook(&ret), 1);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    TextList names = Texts({"a"});
    EXPECT_EQ(writer_.OpenBook(&ret, dir_.Path("no/folder.xls").c_str(), 1, &names), 0);
    EXPECT_EQ(ret, 1);
    // 0x83 is a Shift_JIS lead byte and "." cannot be its trail, so the path has no UTF-16 form.
    std::string bad_path = dir_.Path("x\x83.xls");
    EXPECT_EQ(writer_.OpenBook(&ret, bad_path.c_str(), 1, &names), 0);
    EXPECT_EQ(ret, 112);
}

TEST_F(Biff8Test, LongSheetNamesAreCutAndSheetsNeverStartedAreEmptyWorksheets) {
    // 254 letters and a character outside the BMP: the cut at 255 units keeps the pair out whole.
    std::u16string units = std::u16string(254, u'n') + u"\U0001F600";
    biff8::BiffString cut = biff8::ToBiffString(units, 255);
    // The 255th unit is the high half of the pair, so one unit more is given up. The flag is 0
    // because only letters remain.
    EXPECT_EQ(cut.count, 254u);
    EXPECT_EQ(cut.flag, 0u);

    Open(Texts({std::string(300, 'L'), "Second", "Third"}));
    int ret = -1;
    // Only sheet 2 is started; 1 and 3 must still get a worksheet of their own when the book
    // closes.
    ASSERT_EQ(writer_.OpenSheet(&ret, 2, 2, nullptr, 2, nullptr), 1);
    int32_t value = 4;
    ASSERT_EQ(writer_.WriteSheet(&ret, 0, 0, &value, 0, 3, 0, 0), 1);
    // The sheet is left open: CloseBook ends it before the empty sheets.
    std::vector<Rec> recs = Close();
    std::vector<const Rec*> sheets;
    for (const Rec& r : recs)
        if (r.number == biff8::kBoundSheet)
            sheets.push_back(&r);
    ASSERT_EQ(sheets.size(), 3u);
    // A sheet name is cut to the 31 characters spreadsheet programs take.
    EXPECT_EQ(static_cast<unsigned char>(sheets[0]->body[6]), 31);
    // Eight bytes come before the name: the offset (4), the options (2), the count and the flag.
    EXPECT_EQ(sheets[0]->body.size(), 8u + 31u);
    std::vector<std::string> shapes = SheetShapes(recs);
    ASSERT_EQ(shapes.size(), 3u);
    EXPECT_EQ(shapes[0], "0809 0200 023E 000A ");
    EXPECT_EQ(shapes[2], "0809 0200 023E 000A ");
    EXPECT_EQ(shapes[1].substr(0, 5), "0809 ");
    // The last ten characters are the final two records: the RK cell and the EOF that CloseBook
    // adds to the sheet left open.
    EXPECT_EQ(shapes[1].substr(shapes[1].size() - 10), "027E 000A ");
}

// The book takes its name at the commit: a folder gone by then fails CloseBook with 5.
TEST_F(Biff8Test, ACommitThatFailsGives5) {
    std::string folder = dir_.Path("gone");
    std::filesystem::create_directories(folder);
    std::string path = folder + "/book.xls";
    TextList names = Texts({"Page1"});
    int ret = -1;
    ASSERT_EQ(writer_.OpenBook(&ret, path.c_str(), 1, &names), 1);
    ASSERT_EQ(writer_.OpenSheet(&ret, 1, 1, nullptr, 1, nullptr), 1);
    ASSERT_EQ(writer_.CloseSheet(&ret, 1, 0, nullptr), 1);
    // Removed only after the last sheet is closed, so each earlier call succeeds and the failure
    // belongs to CloseBook alone.
    std::filesystem::remove_all(folder);
    EXPECT_EQ(writer_.CloseBook(&ret), 0);
    EXPECT_EQ(ret, 5);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A file-size limit makes writes fail with EFBIG, as a full disk would: the writer reports 5 and
// leaves no book.
TEST_F(Biff8Test, AFailedWriteFailsTheOperationAndLeavesNoBook) {
    EXPECT_EQ(FillBookUnderSizeLimit<CK_Biff>(dir_.Path("limited.xls")), 0);
    // Counts each entry in the folder, so a temporary file left under another name fails the test
    // as well.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 0);
}

// The front end's type 9: a book at a path, a book handed back in global memory, and a write that
// fails (the file-size limit again), after which the front end leaves no book.
TEST_F(Biff8Test, FrontEndWritesTheBookAtItsPathOrInMemoryAndDropsAFailedOne) {
    TextList names = Texts({"Page1"});
    std::string memoryBook; // the bytes of the block the front end hands back, its closing NUL left out
    // Writes one book and returns 0, or a code that names the failed step in its hundreds and
    // carries the front end's *ret in the rest: 100 OpenBook, 200 OpenSheet, 300 WriteSheet, 400
    // CloseSheet, 500 CloseBook. A null path asks for the book in global memory.
    auto write = [&names, &memoryBook](CQDEConv& conv, const char* path, long rows) {
        int rc = 0;
        if (conv.OpenBook(&rc, path, 0, 0, nullptr, 9, 1, &names) != 1)
            return 100 + rc;
        TextList titles = Texts({"Title"});
        if (conv.OpenSheet(&rc, rows, 2, nullptr, 1, &titles) != 1)
            return 200 + rc;
        for (long row = 1; row < rows; ++row)
            if (conv.WriteSheet(&rc, row, 0, "cell text", 0x55) != 1)
                return 300 + rc;
        if (conv.CloseSheet(&rc, rows, 0, nullptr) != 1)
            return 400 + rc;
        void* memory = nullptr;
        int closed = conv.CloseBook(&rc, path == nullptr ? &memory : nullptr);
        if (memory != nullptr) {
            const char* bytes = static_cast<const char*>(GlobalLock(memory));
            // The block ends with a NUL that is not part of the book; kept, it would make the
            // comparison with the file fail by one byte.
            memoryBook.assign(bytes, GlobalSize(memory) - 1);
            GlobalUnlock(memory);
            GlobalFree(memory);
        }
        return closed == 1 ? 0 : 500 + rc;
    };
    std::string path = dir_.Path("front.xls");
    std::string fileStream;
    {
        CQDEConv conv;
        ASSERT_EQ(write(conv, path.c_str(), 3), 0);
        qv::testing::CompoundFileReader reader(path);
        ASSERT_EQ(reader.error, "");
        ASSERT_EQ(reader.streams.count(u"Workbook"), 1u);
        fileStream = reader.streams[u"Workbook"];
    }
    std::string tmp = dir_.Path("tmp");
    std::filesystem::create_directories(tmp);
    // The value is copied before setenv, which may invalidate the pointer from getenv. TMPDIR then
    // points at an empty folder of the test's own, so that anything left behind can be counted.
    const char* old_tmp = std::getenv("TMPDIR");
    std::string saved = old_tmp != nullptr ? old_tmp : "";
    setenv("TMPDIR", tmp.c_str(), 1);
    {
        CQDEConv conv;
        EXPECT_EQ(write(conv, nullptr, 3), 0);
    }
    // A variable that was not set before is removed again, since an empty TMPDIR is not the same
    // as none.
    if (old_tmp != nullptr)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp), {}), 0) << "the temporary book is gone";
    // The block holds the whole book, byte for byte the book written at a path.
    EXPECT_TRUE(memoryBook == qv::testing::ReadFile(path)) << "the block differs from the file";
    std::string copy = dir_.Path("memory.xls");
    std::ofstream(copy, std::ios::binary) << memoryBook;
    qv::testing::CompoundFileReader fromMemory(copy);
    EXPECT_EQ(fromMemory.error, "");
    EXPECT_TRUE(fromMemory.streams[u"Workbook"] == fileStream);

    std::string limited = dir_.Path("limited.xls");
    // The size limit is set in a child process, because it holds for the whole process and would
    // also hit the tests that follow.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ ends the process; when it is ignored, the write fails with EFBIG and
        // the writer can report it.
        std::signal(SIGXFSZ, SIG_IGN);
        // Chosen so that the cells hit the limit and not the opening. The globals take a little
        // over 13,110 bytes, and each of the 999 LABELs takes 22 (4 of record header, 6 of cell
        // head, 3 of count and flag, 9 of text), about 35,000 in all.
        struct rlimit limit = {20000, 20000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(2);
        CQDEConv conv;
        int result = write(conv, limited.c_str(), 1000);
        int rc = 0;
        if (result == 308)
            conv.CloseBook(&rc, nullptr); // the caller closes after a failed cell
        // 308 means that WriteSheet failed with code 8, and the CloseBook after it must give 10.
        // _exit ends the child without running the parent's exit handlers or the rest of the
        // tests.
        _exit(result == 308 && rc == 10 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(std::filesystem::exists(limited));
}

// The names of the BOUNDSHEET records, as UTF-16.
std::vector<std::u16string> SheetNames(const std::vector<Rec>& recs) {
    std::vector<std::u16string> names;
    for (const Rec& r : recs) {
        if (r.number != biffbook::kBoundSheet)
            continue;
        const size_t count = static_cast<unsigned char>(r.body[6]);
        const bool wide = r.body[7] != 0;
        // The size check catches a flag that does not agree with the bytes written.
        EXPECT_EQ(r.body.size(), 8 + count * (wide ? 2 : 1));
        std::u16string name;
        // The mask is needed because char may be signed: without it a byte from 0x80 up would
        // widen to 0xFFxx.
        for (size_t i = 0; i < count; ++i)
            name += wide ? static_cast<char16_t>(U16(r.body, 8 + 2 * i)) : static_cast<char16_t>(r.body[8 + i] & 0xFF);
        names.push_back(name);
    }
    return names;
}

// UTF-8 "日本語" and "売" (U+58F2), as a UTF-8 (505) session's result and page hand them on.
const std::string kNihongoUtf8 = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
const std::string kUriUtf8 = "\xE5\xA3\xB2";

// `text` `count` times over.
std::string Repeated(const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

// Sheet 1 of a UTF-8 book in Japanese: a title line, a cell below it and a footing line below that.
void WriteJapaneseSheet(CK_Biff& writer) {
    int ret = -1;
    TextList titles = Texts({kNihongoUtf8});
    ASSERT_EQ(writer.OpenSheet(&ret, 3, 1, nullptr, 1, &titles), 1);
    // Nine bytes are three characters of three bytes each; the length argument counts bytes, not
    // characters.
    ASSERT_EQ(writer.WriteSheet(&ret, 1, 0, kNihongoUtf8.data(), 9, 5, 0, 0), 1);
    TextList footing = Texts({kNihongoUtf8 + "a"});
    ASSERT_EQ(writer.CloseSheet(&ret, 2, 0, &footing), 1);
}

// A UTF-8 book takes every text from UTF-8: sheet names, cells, title and footing lines.
TEST_F(Biff8Test, AUtf8BookConvertsItsTextsFromUtf8) {
    // Set before the book is opened, because OpenBook converts the sheet names straight away.
    ASSERT_TRUE(writer_.SetCharSet(505));
    Open(Texts({"Page1", kNihongoUtf8}));
    ASSERT_NO_FATAL_FAILURE(WriteJapaneseSheet(writer_));
    int ret = -1;
    const std::string invalid = "\xE6\x97"; // a character cut short: each byte becomes U+FFFD
    ASSERT_EQ(writer_.OpenSheet(&ret, 1, 1, nullptr, 2, nullptr), 1);
    EXPECT_EQ(writer_.WriteSheet(&ret, 0, 0, invalid.data(), 2, 5, 0, 0), 1);
    EXPECT_EQ(ret, 0);
    ASSERT_EQ(writer_.CloseSheet(&ret, 1, 0, nullptr), 1);
    std::vector<Rec> recs = Close();
    EXPECT_EQ(SheetNames(recs), (std::vector<std::u16string>{u"Page1", u"\u65E5\u672C\u8A9E"}));
    std::vector<std::string> labels;
    for (const Rec& r : recs)
        if (r.number == biffbook::kLabel)
            labels.push_back(Hex(r.body.substr(6)));
    // In writing order: the title, the cell, the footing, and the broken text on sheet 2. Each
    // starts with the count and the flag, so 0300 01 is three two-byte characters; the two stray
    // bytes become two U+FFFD.
    EXPECT_EQ(labels, (std::vector<std::string>{"030001E5652C679E8A", "030001E5652C679E8A", "040001E5652C679E8A6100",
                                                "020001FDFFFDFF"}));
}

// Sheet names are made valid for spreadsheet programs: at most 31 characters (a surrogate pair kept
// whole), the refused characters replaced, and unique in the book whatever the letter case.
TEST_F(Biff8Test, SheetNamesAreMadeValidAndUnique) {
    ASSERT_TRUE(writer_.SetCharSet(505));
    const std::string fortyUri = Repeated(kUriUtf8, 40);
    const std::string clef = "\xF0\x9D\x84\x9E"; // U+1D11E, a surrogate pair
    Open(Texts({std::string(40, 'a'), std::string(35, 'a') + "b", "a/b\\c?d*e:f[g]h", "Page1", "PAGE1", fortyUri,
                std::string(30, 'x') + clef, "a (2)"}));
    std::vector<Rec> recs = Close();
    const std::u16string uri31(31, u'\u58F2');
    // The second name is cut to the same 31 letters as the first, so it gives up four for " (2)":
    // 27 + 4 = 31. "PAGE1" clashes with "Page1" by letters alone. The 30 x's and the clef are 31
    // characters but 32 units, so the limit is one of UTF-16 units and the pair is dropped whole.
    EXPECT_EQ(SheetNames(recs), (std::vector<std::u16string>{std::u16string(31, u'a'),
                                                            std::u16string(27, u'a') + u" (2)", u"a_b_c_d_e_f_g_h",
                                                            u"Page1", u"PAGE1 (2)", uri31, std::u16string(30, u'x'),
                                                            u"a (2)"}));
    // No sheet was started, yet each of the eight names must have its worksheet.
    EXPECT_EQ(SheetShapes(recs).size(), 8u);
}

// A three-sheet book read back by the outside readers present here.
class Biff8ReadBackTest : public Biff8Test {
protected:
    void WriteSample() {
        double big = 123.456789;
        // Qualified because this method hides the base's of the same name. The 4 is the cell kind
        // that goes with `big`, a double.
        BiffBookTest::WriteSample(kKatakana, kKatakana, 0, &big, 4);
    }
};

TEST_F(Biff8ReadBackTest, XlrdReadsNamesTypesValuesAndXfs) {
    if (!lumc_output::testing::HaveXlrd())
        GTEST_SKIP() << "skipped: python3-xlrd is not installed";
    WriteSample();
    qv::testing::ToolResult r = lumc_output::testing::XlrdCells(path_);
    ASSERT_EQ(r.status, 0) << "xlrd refused the book: " << r.out << r.err;
    // A sheet line gives the name, rows and columns. A cell line gives row, column, xlrd's cell
    // type (1 text, 2 number, 6 blank), value and XF, so this also checks that the frames survive
    // a foreign reader.
    EXPECT_EQ(r.out, "sheet Page1 3 3\n"
                     "0 0 1 'Title' 0\n"
                     "1 0 1 'abc' 106\n"
                     "1 1 2 42.0 532\n"
                     "1 2 2 3.25 0\n"
                     "2 0 1 '\\u30a2\\u30a4\\u30a6' 0\n"
                     "2 1 6 '' 85\n"
                     "2 2 2 123.456789 0\n"
                     "sheet \\u30a2\\u30a4\\u30a6 1 1\n"
                     "0 0 1 'x' 0\n"
                     "sheet Page3 0 0\n");
}

// The spreadsheet programs read every sheet; one case each, since each run takes seconds. gnumeric
// prints the binary value of 123.456789 in 21 digits.
const std::string kBiff8Katakana = "\xE3\x82\xA2\xE3\x82\xA4\xE3\x82\xA6";

TEST_F(Biff8ReadBackTest, GnumericReadsEverySheet) {
    WriteSample();
    // The framed blank in the middle of the last row holds no value, so it reads as an empty
    // field.
    ExpectGnumericSheets("Title,,\nabc,42,3.25\n" + kBiff8Katakana + ",,123.456789000000000556\n");
}

TEST_F(Biff8ReadBackTest, LibreOfficeReadsEverySheet) {
    WriteSample();
    ExpectLibreOfficeSheets("Title,,\nabc,42,3.25\n" + kBiff8Katakana + ",,123.456789\n", kBiff8Katakana);
}

// A UTF-8 (505) BIFF8 book of Japanese texts and a BIFF5 book, both with sheet names a spreadsheet
// program would refuse as given (40 characters, repeated, holding "/" and "\\"), read back by xlrd and
// by LibreOffice (one run for both books): the texts are the same characters, the names valid and
// distinct.
TEST_F(Biff8ReadBackTest, Utf8TextsAndLongSheetNamesReadBack) {
    const bool haveXlrd = HaveXlrd(), haveSoffice = HaveSoffice();
    // Skips only when both readers are missing; with one of them present, its half still runs.
    if (!haveXlrd && !haveSoffice)
        GTEST_SKIP() << "skipped: neither python3-xlrd nor libreoffice-calc-nogui (soffice) is installed";
    const std::string fortyUri = Repeated(kUriUtf8, 40);
    const std::string slashes = "a/b\\c?d*e:f[g]h";
    ASSERT_TRUE(writer_.SetCharSet(505));
    Open(Texts({fortyUri, fortyUri, slashes}));
    const std::string utf8Book = path_;
    ASSERT_NO_FATAL_FAILURE(WriteJapaneseSheet(writer_));
    int ret = -1;
    for (int sheet : {2, 3}) {
        ASSERT_EQ(writer_.OpenSheet(&ret, 1, 1, nullptr, sheet, nullptr), 1);
        ASSERT_EQ(writer_.WriteSheet(&ret, 0, 0, "x", 1, 5, 0, 0), 1);
        ASSERT_EQ(writer_.CloseSheet(&ret, 1, 0, nullptr), 1);
    }
    Close();
    // The BIFF5 book keeps its Shift_JIS bytes; its names are cut in bytes.
    const std::string hyo = "\x95\x5c"; // U+8868, its trail byte "\\"
    const std::string fortyHyo = Repeated(hyo, 40);
    const std::string sjisBook = dir_.Path("names5.xls");
    {
        CK_Excel excel;
        TextList names = Texts({fortyHyo, slashes, std::string(40, 'q')});
        ASSERT_EQ(excel.OpenBook(&ret, sjisBook.c_str(), 3, &names), 1);
        for (int sheet : {1, 2, 3}) {
            ASSERT_EQ(excel.OpenSheet(&ret, 1, 1, nullptr, sheet, nullptr), 1);
            ASSERT_EQ(excel.WriteSheet(&ret, 0, 0, hyo.data(), 2, 5, 0, 0), 1);
            ASSERT_EQ(excel.CloseSheet(&ret, 1, 0, nullptr), 1);
        }
        ASSERT_EQ(excel.CloseBook(&ret), 1);
    }
    // The repeated name again gives up four characters for " (2)", so 27 of them remain.
    const std::string uri31 = Repeated(kUriUtf8, 31), uri27 = Repeated(kUriUtf8, 27);
    // In the BIFF5 book the limit of 31 counts bytes: 15 two-byte characters take 30, and a 16th
    // would need 32.
    const std::string hyo15 = Repeated("\xE8\xA1\xA8", 15);
    const std::string nihongoEscaped = "\\u65e5\\u672c\\u8a9e";
    const std::string uri31Escaped = Repeated("\\u58f2", 31), uri27Escaped = Repeated("\\u58f2", 27);
    const std::string hyo15Escaped = Repeated("\\u8868", 15);
    if (haveXlrd) {
        qv::testing::ToolResult r = XlrdCells(utf8Book);
        ASSERT_EQ(r.status, 0) << "xlrd refused the book: " << r.out << r.err;
        EXPECT_EQ(r.out, "sheet " + uri31Escaped + " 3 1\n" +
                             "0 0 1 '" + nihongoEscaped + "' 0\n" +
                             "1 0 1 '" + nihongoEscaped + "' 0\n" +
                             "2 0 1 '" + nihongoEscaped + "a' 0\n" +
                             "sheet " + uri27Escaped + " (2) 1 1\n0 0 1 'x' 0\n"
                             "sheet a_b_c_d_e_f_g_h 1 1\n0 0 1 'x' 0\n");
        r = XlrdCells(sjisBook);
        ASSERT_EQ(r.status, 0) << "xlrd refused the book: " << r.out << r.err;
        // The cells hold the same Shift_JIS character as the first name, so this checks the code
        // page of cells and of names together.
        EXPECT_EQ(r.out, "sheet " + hyo15Escaped + " 1 1\n0 0 1 '\\u8868' 0\n"
                             "sheet a_b_c_d_e_f_g_h 1 1\n0 0 1 '\\u8868' 0\n"
                             "sheet " + std::string(31, 'q') + " 1 1\n0 0 1 '\\u8868' 0\n");
    } else {
        std::cout << "xlrd check skipped: python3-xlrd is not installed\n";
    }
    if (haveSoffice) {
        const std::string folder = dir_.Path("lo");
        qv::testing::ToolResult r = SofficeBooks({utf8Book, sjisBook}, folder);
        ASSERT_EQ(r.status, 0) << "LibreOffice refused a book: " << r.out << r.err;
        // LibreOffice's result is one file per sheet, found by the sheet's name, so a name changed
        // on the way would also fail here.
        EXPECT_EQ(qv::testing::ReadFile(SofficeSheetFile(utf8Book, folder, uri31)),
                  kNihongoUtf8 + "\n" + kNihongoUtf8 + "\n" + kNihongoUtf8 + "a\n");
        EXPECT_EQ(qv::testing::ReadFile(SofficeSheetFile(utf8Book, folder, uri27 + " (2)")), "x\n");
        EXPECT_EQ(qv::testing::ReadFile(SofficeSheetFile(utf8Book, folder, "a_b_c_d_e_f_g_h")), "x\n");
        for (const std::string& name : {hyo15, std::string("a_b_c_d_e_f_g_h"), std::string(31, 'q')})
            EXPECT_EQ(qv::testing::ReadFile(SofficeSheetFile(sjisBook, folder, name)), "\xE8\xA1\xA8\n") << name;
    } else {
        std::cout << "LibreOffice check skipped: libreoffice-calc-nogui is not installed\n";
    }
}

} // namespace
