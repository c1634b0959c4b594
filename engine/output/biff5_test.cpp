/*
 * Drives the writer through whole books in files of its own and compares the records read back
 * after closing, mostly byte for byte. The fixture opens and closes the books, turns the stream
 * into a list of records and sends the API trace to a file, so that refusals can be checked by
 * their reason and by their trace lines. Results start at -1 in the tests, which shows that an
 * operation really set them. The last tests give a sample book to outside readers, to confirm that
 * programs other than this one understand it.
 */
#include "biff5.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "comm_test_support.h"
#include "session/apitrace.h"
#include "testing/api_trace_lines.h"
#include "testing/biff_records.h"
#include "testing/book_readers.h"

namespace {

using namespace lumc_output::testing;
using TextList = CK_Excel::TextList;
using WidthList = CK_Excel::WidthList;

// Shift_JIS "アイウ" (Katakana A, I, U), a double-byte character and the ideographic space.
const std::string kSjisKatakana = "\x83\x41\x83\x43\x83\x45";
const std::string kDoubleByte = "\x83\x41";
const std::string kSjisIdeographicSpace = "\x81\x40";
// The same three Katakana as above in UTF-8, the form in which the spreadsheet programs export
// them.
const std::string kKatakanaUtf8 = "\xE3\x82\xA2\xE3\x82\xA4\xE3\x82\xA6";

// Each number is followed by a blank, the last one too, so the expected strings also end in a
// blank. A book with too few records gives a shorter string and a plain mismatch, not an access
// past the end.
std::string Numbers(const std::vector<Rec>& recs, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to && i < recs.size(); ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "%04X ", recs[i].number);
        out += number;
    }
    return out;
}

// Every case traces to a file of its own; the settings are read again at its first record.
class Biff5Test : public BiffBookTest<CK_Excel> {
protected:
    // The variables must be set before the reread is asked for, or the trace could go on with the
    // settings of an earlier test.
    Biff5Test() : BiffBookTest(u"Book") {
        env_.Set("QD_KESTAPITRACE_DUMP", "YES");
        env_.Set("QD_KESTAPITRACE_FILE", dir_.Path("api.tsv"));
        env_.Set("QD_KESTAPITRACE_TYPE", std::nullopt);
        KestApiTraceRereadSettingsForTesting();
    }
    // Asks for another reading so that later tests do not keep writing to this test's file.
    ~Biff5Test() override { KestApiTraceRereadSettingsForTesting(); }
    std::vector<std::string> Traces() const { return TraceLines(dir_.Path("api.tsv")); }

    lumc::testing::ScopedEnv env_;
};

TEST_F(Biff5Test, GlobalsDeclareCodePage932AndEachBoundSheetPointsAtItsSheet) {
    Open(TextsOf({"ABCDEF", kSjisKatakana}));
    int ret = -1;
    // Sheet 2 is written before sheet 1 on purpose: the BOUNDSHEET records must follow the sheet
    // numbers while their positions follow the order of writing.
    ASSERT_EQ(writer_.OpenSheet(&ret, 5, 2, nullptr, 2, nullptr), 1);
    ASSERT_EQ(writer_.CloseSheet(&ret, 5, 0, nullptr), 1);
    ASSERT_EQ(writer_.OpenSheet(&ret, 5, 2, nullptr, 1, nullptr), 1);
    ASSERT_EQ(writer_.CloseSheet(&ret, 5, 0, nullptr), 1);
    std::vector<Rec> recs = Close();

    // No DSF, TABID, PROT4REV, PROT4REVPASS, REFRESHALL, USESELFS or COUNTRY among the globals.
    EXPECT_EQ(Numbers(recs, 0, 18), "0809 00E1 00C1 00BF 00C0 00E2 005C 0042 009C 0019 0012 0013 003D 0040 "
                                    "008D 0022 000E 00DA ");
    // 18 fixed records, 533 XFs, 6 styles, 2 BOUNDSHEETs and the EOF have to be there before the
    // indexing below is allowed.
    ASSERT_GT(recs.size(), 18u + 533 + 6 + 3);
    // Words are stored low byte first: version 0500, type 0005 for the globals, then build and
    // year.
    EXPECT_EQ(Hex(recs[0].body), "00050500310CCA07");
    EXPECT_EQ(recs[6].body, std::string(1, '\0') + std::string(31, ' '));
    // 932 is 0x03A4, so its bytes are A4 03.
    EXPECT_EQ(Hex(recs[7].body), "A403");
    EXPECT_EQ(Hex(recs[12].body), "E0016C0074282C1338000000000001005802");
    for (size_t i = 0; i < 533; ++i) {
        ASSERT_EQ(recs[18 + i].number, 0x00E0) << i;
        ASSERT_EQ(recs[18 + i].body.size(), 16u) << i;
    }
    // Font, format, type, alignment, used flags | area and bottom border | top, left, right.
    const std::pair<size_t, std::string> xfs[] = {
        {0, "00000000F5FF2000 C0200000 00000000"},
        {15, "0000000001002000 C0200000 00000000"},
        {17, "00002600F5FF20F8 C0200000 00000000"},
        {23, "0000000001002020 C0200000 80000020"},  // a thin right side only
        {106, "0000000001002020 C0204080 49804020"}, // thin lines on all four sides, colour 64 on each
        {276, "0000000001002020 C0200081 24814020"}, // broken lines become style 4 on every side
        {532, "0000030001002020 C0200081 24814020"}, // the same with the thousands format 3
    };
    for (const auto& [index, want] : xfs) {
        // The blanks only make the table readable; Hex gives none, so they are removed before
        // comparing.
        std::string packed = want;
        std::erase(packed, ' ');
        EXPECT_EQ(Hex(recs[18 + index].body), packed) << "XF " << index;
    }
    size_t at = 18 + 533;
    for (const char* style : {"108005FF", "118006FF", "128003FF", "138007FF", "148004FF", "008000FF"}) {
        EXPECT_EQ(recs[at].number, 0x0293);
        EXPECT_EQ(Hex(recs[at++].body), style);
    }
    const Rec& first = recs[at++];
    const Rec& second = recs[at++];
    // Any change in the size of a record before the sheet list shows up here.
    EXPECT_EQ(first.offset, biff5::kGlobalsBeforeSheets);
    EXPECT_EQ(first.number, 0x0085);
    // The first 4 bytes are the sheet's position, checked further down. After them come a zero
    // word, the byte count 06 and the name.
    EXPECT_EQ(Hex(first.body.substr(4)), "000006414243444546");
    // Three characters but 6 bytes: the count is in bytes.
    EXPECT_EQ(Hex(second.body.substr(4)), "000006834183438345");
    EXPECT_EQ(recs[at].number, 0x000A);
    EXPECT_TRUE(recs[at].body.empty());
    // Each position must be the exact start of a record, and that record must be a BOF with the
    // worksheet type 0010.
    for (const Rec* sheet : {&first, &second}) {
        uint32_t bof = U32(sheet->body, 0);
        auto it = std::find_if(recs.begin(), recs.end(), [bof](const Rec& r) { return r.offset == bof; });
        ASSERT_NE(it, recs.end());
        EXPECT_EQ(Hex(it->body), "00051000310CCA07");
    }
    // Sheet 2 was written first, so it lies earlier in the stream although its BOUNDSHEET comes
    // second.
    EXPECT_LT(U32(second.body, 0), U32(first.body, 0));
    const std::vector<std::string> traces = Traces();
    EXPECT_EQ(traces.front(), "16010 (nofsheet=2)");
    EXPECT_NE(std::find(traces.begin(), traces.end(), "16010 (rc=0)"), traces.end());
}

TEST_F(Biff5Test, SheetHeadTitlesAndFootingAndTheSheetNeverStarted) {
    Open(TextsOf({"One", "Two"}));
    int ret = -1;
    WidthList widths;
    widths.Add(10);
    widths.Add(300);
    // The empty string in the middle checks that a title without text still takes up a row.
    TextList titles = TextsOf({"t", "", "u"});
    ASSERT_EQ(writer_.OpenSheet(&ret, 20, 2, &widths, 2, &titles), 1);
    TextList footing = TextsOf({"f", ""});
    ASSERT_EQ(writer_.CloseSheet(&ret, 5, 7, &footing), 1);
    std::vector<Rec> recs = Close();

    // The shapes come in sheet order, although sheet 1 lies behind sheet 2 in the stream.
    std::vector<std::string> shapes = SheetShapes(recs);
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0], "0809 0200 023E 000A "); // sheet 1 was never started
    EXPECT_EQ(shapes[1], "0809 020B 000D 000C 000F 0011 0010 005F 002A 002B 0082 0080 0225 008C 0081 0014 0015 "
                         "0083 0084 0055 007D 007D 0200 003D 023E 001D 0204 0204 0204 0204 0204 000A ");
    std::map<uint16_t, std::vector<std::string>> bodies;
    // Leaves out the fixed globals, whose WINDOW1 would otherwise be mixed with the one of the
    // sheet. The second BOUNDSHEET and the EOF of the globals still get in, but their numbers are
    // not looked up below.
    for (const Rec& r : recs)
        if (r.offset > biff5::kGlobalsBeforeSheets)
            bodies[r.number].push_back(Hex(r.body));
    EXPECT_EQ(bodies[0x020B], std::vector<std::string>{std::string(24, '0')});
    // The second word is 0x0108, a row height of 264 twips.
    EXPECT_EQ(bodies[0x0225], std::vector<std::string>{"00000801"});
    EXPECT_EQ(bodies[0x008C], std::vector<std::string>{"51005100"});
    // A width w is stored as w * 256 + 224: 10 gives 2784, or 0x0AE0. 300 gives 0xFFE0, which is
    // 255 * 256 + 224, so the width was held at 255.
    EXPECT_EQ(bodies[0x007D], (std::vector<std::string>{"00000000E00A000000000000", "01000100E0FF000000000000"}));
    // The sheet never started was written at CloseBook, after the second one.
    EXPECT_EQ(bodies[0x0200], (std::vector<std::string>{"00001400000002000000", "00000000000000000000"}));
    EXPECT_EQ(bodies[0x003D].back(), "78000F00DD314F1A38000000000001005802");
    // Stream order again: sheet 2 without the selected flags comes first, then sheet 1 with them.
    EXPECT_EQ(bodies[0x023E], (std::vector<std::string>{"B6040000000000000000", "B6060000000000000000"}));
    // Row, column, XF, byte count, bytes: an empty line is a LABEL of count 0 and takes its row.
    EXPECT_EQ(bodies[0x0204], (std::vector<std::string>{"0000000000000100"
                                                        "74",
                                                        "0100000000000000",
                                                        "0200000000000100"
                                                        "75",
                                                        "0500000000000100"
                                                        "66",
                                                        "0600000000000000"}));
}

TEST_F(Biff5Test, IntegersWithinAHundredMillionAreRkEverythingElseNumber) {
    // Each row is a kind, a value and either the expected RK as a 32-bit number or NUMBER.
    // 100000000 * 4 + 2 is 400000002, or 0x17D78402. Both limits are tried together with their
    // next neighbours, and the smallest 32-bit integer shows that the range test copes with a
    // value that has no positive counterpart.
    ExpectNumberCells({
        {3, 100000000, "17D78402"},
        {3, 100000001, "NUMBER"},
        {3, -100000000, "E8287C02"},
        {3, -100000001, "NUMBER"},
        {2, 7, "0000001E"},
        {2, -2147483648.0, "NUMBER"},
        {1, -2, "FFFFFFFA"},
        {4, 1.0, "NUMBER"},
        {4, 0.5, "NUMBER"},
    });
}

TEST_F(Biff5Test, TextsAreTheirBytesTrimmedAndCutOnCharacters) {
    struct Case {
        std::string text;
        long length; // -1: the text's own length
        unsigned options;
        size_t count; // bytes written: the first `count` of the text
    };
    // 8 bytes: three letters, two blanks, the two-byte ideographic space and one more blank.
    // Trimming has to get past both sorts of blank to reach 3.
    const std::string tail = "abc  " + kSjisIdeographicSpace + " ";
    // 300 bytes with the NUL at index 10, long enough for the cut to walk through it. Its first
    // 200 bytes are used as well, where no walk takes place.
    const std::string nul10 = std::string(10, 'n') + '\0' + std::string(289, 'n');
    const Case cases[] = {
        {tail, -1, 0x1000, 3},
        {tail, -1, 0, 8},
        {"  " + kSjisIdeographicSpace + " ", -1, 0x1000, 0},
        {kSjisKatakana + " ", -1, 0x1000, 6},
        // 0x82 0x81 is one character, so the 0x81 0x40 at the end is no ideographic space.
        {"\x82\x81\x40", -1, 0x1000, 3},
        {std::string(300, 'x'), -1, 0, 255},
        {std::string(300, 'x') + "   ", -1, 0x1000, 255},
        {std::string(254, 'x') + kDoubleByte, -1, 0, 254},
        {std::string(253, 'x') + kDoubleByte + std::string(40, 'y'), -1, 0, 255},
        {std::string(255, 'x'), -1, 0, 255},
        {nul10, -1, 0, 10},                       // the walk stops at the NUL
        {nul10.substr(0, 200), -1, 0, 200},       // within 255 bytes a text stays whole
        {std::string("ab\0 ", 4), -1, 0x1000, 3}, // a NUL is a character, not a blank
        {"abc", 0, 0, 0},                         // an empty text is a LABEL, not BLANK
        {"abc", 0x8003, 0, 0},                    // bit 15: negative as 16 bits, nothing read
        {"abc", 0x10002, 0, 2},                   // only the low 16 bits count
    };
    OpenOneSheet();
    for (const Case& c : cases) {
        int ret = -1;
        unsigned length = c.length < 0 ? static_cast<unsigned>(c.text.size()) : static_cast<unsigned>(c.length);
        // Every text goes to the same cell. The writer just appends a record each time, so the
        // records come back in the order of the cases.
        ASSERT_EQ(writer_.WriteSheet(&ret, 0, 0, c.text.data(), length, 5, 0, c.options), 1);
    }
    int ret = -1;
    ASSERT_EQ(writer_.WriteSheet(&ret, 0, 0, nullptr, 5, 5, 0, 0), 1); // null data: BLANK
    std::vector<Rec> cells = SheetCells(Close());
    // One record for each case and one for the BLANK written after them.
    ASSERT_EQ(cells.size(), std::size(cases) + 1);
    for (size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE("case " + std::to_string(n));
        EXPECT_EQ(cells[n].number, 0x0204);
        // The count lies at offset 6, behind row, column and XF, and the text starts at 8. Both
        // are compared, so a right count with wrong bytes fails too.
        EXPECT_EQ(U16(cells[n].body, 6), c.count);
        EXPECT_EQ(cells[n].body.substr(8), c.text.substr(0, c.count));
    }
    EXPECT_EQ(cells.back().number, 0x0201);
    // A BLANK is nothing but the cell head: row, column and XF.
    EXPECT_EQ(cells.back().body.size(), 6u);
}

// Sheet names are made valid for spreadsheet programs, in bytes: at most 31, cut before a double-byte
// character that would not fit, the refused characters replaced (never a trail byte such as 0x5C),
// and unique in the book; an empty name stays empty.
TEST_F(Biff5Test, SheetNamesAreMadeValidForSpreadsheetPrograms) {
    const std::string hyo = "\x95\x5c"; // a double-byte character whose trail byte is "\"
    std::string forty;
    for (int i = 0; i < 40; ++i)
        forty += hyo;
    // Covers one rule after another: too long, too long and repeated, a double-byte character that
    // would end at byte 32, refused characters, an empty name, and two names that differ only in
    // case.
    Open(TextsOf({forty, forty, std::string(30, 'L') + kDoubleByte, "a/b\\c?d*e:f[g]h", "", "Page1", "PAGE1"}));
    std::vector<Rec> recs = Close();
    std::vector<std::string> names;
    for (const Rec& r : recs)
        if (r.number == biffbook::kBoundSheet) {
            // 4 bytes of position, a zero word and the count byte make 7; the rest must be exactly
            // the counted name.
            EXPECT_EQ(r.body.size(), 7u + static_cast<unsigned char>(r.body[6]));
            names.push_back(r.body.substr(7));
        }
    // 15 characters are 30 bytes, and a sixteenth would make 32, over the limit of 31. The
    // repeated name also needs 4 bytes for " (2)", so 13 characters remain: 26 + 4 = 30, where 14
    // would again make 32.
    std::string fifteen, thirteen;
    for (int i = 0; i < 15; ++i)
        fifteen += hyo;
    for (int i = 0; i < 13; ++i)
        thirteen += hyo;
    EXPECT_EQ(names, (std::vector<std::string>{fifteen, thirteen + " (2)", std::string(30, 'L'), "a_b_c_d_e_f_g_h", "",
                                               "Page1", "PAGE1 (2)"}));
    // No sheet was opened, yet closing the book writes a minimal one for each of the seven names.
    EXPECT_EQ(SheetShapes(recs), std::vector<std::string>(7, "0809 0200 023E 000A "));
}

TEST_F(Biff5Test, CellsAndLinesOutsideTheSheetWriteNothing) {
    struct Case {
        long row;
        int column;
        int kind;
        int ret;
    };
    // Row, column, kind and expected reason. The first case is the last valid cell; the final one
    // shows that the row is refused for a text as well.
    const Case cases[] = {
        {16383, 255, 3, 0}, {0, 256, 3, 110}, {16384, 0, 3, 111}, {-1, 0, 3, 111},
        {0, -1, 3, 110},    {0, 0, 0, 1},     {0, 0, 6, 1},       {16384, 0, 5, 111},
    };
    OpenOneSheet(16384, 256);
    int32_t value = 9;
    for (const Case& c : cases) {
        int ret = -1;
        EXPECT_EQ(writer_.WriteSheet(&ret, c.row, c.column, &value, 0, c.kind, 0, 0), c.ret == 0 ? 1 : 0);
        EXPECT_EQ(ret, c.ret) << c.row << "," << c.column << " kind " << c.kind;
    }
    // A title or footing line past the last row fails with 111; the lines before it stay.
    int ret = -1;
    TextList lines = TextsOf({"a", "b"});
    // The first line takes row 16383, the last one there is, and the second would need row 16384.
    EXPECT_EQ(writer_.OutputTitle(&ret, 16383, 0, lines), 0);
    EXPECT_EQ(ret, 111);
    EXPECT_EQ(writer_.CloseSheet(&ret, 16383, 0, &lines), 0);
    EXPECT_EQ(ret, 111);
    std::vector<Rec> recs = Close(); // CloseBook ends the sheet
    std::vector<Rec> cells = SheetCells(recs);
    // The one valid integer, then the "a" of the title and the "a" of the footing; the refused
    // cells left no trace in the stream.
    ASSERT_EQ(cells.size(), 3u);
    // Row 16383 is FF 3F and column 255 is FF 00.
    EXPECT_EQ(Hex(cells[0].body.substr(0, 4)), "FF3FFF00");
    EXPECT_EQ(Hex(cells[1].body), "FF3F00000000010061");
    EXPECT_EQ(Hex(cells[2].body), "FF3F00000000010061");
    EXPECT_EQ(recs.back().number, biffbook::kEof);
}

TEST_F(Biff5Test, SheetHeadRefusalsAreTracedAndReleaseTheStream) {
    struct Case {
        long rows;
        int columns;
        int width_count;
        int sheet;
        int ret;
        const char* trace; // the error record before err5, or null
    };
    // Rows, columns, number of widths, sheet number, reason and trace. The last case asks for
    // sheet 2 in a book of one sheet, which gives err5 alone.
    const Case cases[] = {
        {10, 0, 0, 1, 1, "err1(columnNumber=0,recordNumber=10)"},
        {0, 3, 0, 1, 1, "err1(columnNumber=3,recordNumber=0)"},
        {10, 257, 0, 1, 110, "err2(columnNumber=257)"},
        {16385, 3, 0, 1, 111, "err3(recordNumber=16385)"},
        {10, 3, 2, 1, 1, "err4(colWidthSize=2,colNum=3)"},
        {10, 3, 0, 2, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.columns) + " sheet " + std::to_string(c.sheet));
        Open(TextsOf({"Page1"}));
        WidthList widths;
        // With a count of 0 the list is empty but not null, and an empty list is not refused as a
        // wrong number of widths.
        for (int i = 0; i < c.width_count; ++i)
            widths.Add(8);
        // The trace file grows through all the rounds, so the lines already there are counted and
        // dropped later.
        size_t before = Traces().size();
        int ret = -1;
        EXPECT_EQ(writer_.OpenSheet(&ret, c.rows, c.columns, &widths, c.sheet, nullptr), 0);
        EXPECT_EQ(ret, c.ret);
        std::vector<std::string> traces = Traces();
        traces.erase(traces.begin(), traces.begin() + static_cast<long>(before));
        ASSERT_EQ(traces.size(), c.trace != nullptr ? 3u : 2u);
        EXPECT_EQ(traces[0], "16020 ");
        if (c.trace != nullptr) {
            EXPECT_EQ(traces[1], std::string("16020 ") + c.trace);
        }
        // The stream pointer differs from run to run, so only the text before it and the 13
        // characters of the closing field are compared.
        EXPECT_EQ(traces.back().rfind("16020 err5(ppStm=", 0), 0u) << traces.back();
        EXPECT_EQ(traces.back().substr(traces.back().size() - 13), ",ppStgOpen=0)");
        int32_t value = 1;
        EXPECT_EQ(writer_.WriteSheet(&ret, 0, 0, &value, 0, 3, 0, 0), 0); // no stream any more
        EXPECT_EQ(ret, 5);
        // The refused sheet does not spoil the book: closing still writes it as a minimal sheet.
        EXPECT_EQ(SheetShapes(Close()), std::vector<std::string>{"0809 0200 023E 000A "});
    }
    // The limits themselves pass, with the start and end records.
    Open(TextsOf({"Page1"}));
    size_t before = Traces().size();
    int ret = -1;
    ASSERT_EQ(writer_.OpenSheet(&ret, 16384, 256, nullptr, 1, nullptr), 1);
    std::vector<std::string> traces = Traces();
    // The start and the end record both have an empty text, so the two lines look the same.
    EXPECT_EQ(std::vector<std::string>(traces.begin() + static_cast<long>(before), traces.end()),
              (std::vector<std::string>{"16020 ", "16020 "}));
    Close();
}

TEST_F(Biff5Test, BookOpeningRefusalsAreTraced) {
    struct Case {
        std::string path;
        int count;
        int ret;
        std::vector<std::string> traces; // after the start record, the last one err4
    };
    // 0x83 is a lead byte, but the "." after it is no trail byte, so the path has no UTF-16 form
    // and is refused with 112.
    const std::string bad = dir_.Path("x\x83.xls");
    // Two sheets with one name, no sheet at all, a folder that does not exist, and the path that
    // cannot be converted. The first two fail before a file is tried, so they have no record
    // between start and err4.
    const Case cases[] = {
        {dir_.Path("few.xls"), 2, 1, {}},
        {dir_.Path("none.xls"), 0, 1, {}},
        {dir_.Path("no/folder.xls"), 1, 1, {"16010 err2(uDriveType=3,oleRet="}},
        {bad, 1, 112, {"16010 err1(pathName=" + bad + ",pathlen=" + std::to_string(bad.size()) + ")"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TextList names = TextsOf({"a"});
        size_t before = Traces().size();
        int ret = -1;
        EXPECT_EQ(writer_.OpenBook(&ret, c.path.c_str(), c.count, &names), 0);
        EXPECT_EQ(ret, c.ret);
        EXPECT_FALSE(std::filesystem::exists(c.path));
        std::vector<std::string> traces = Traces();
        traces.erase(traces.begin(), traces.begin() + static_cast<long>(before));
        ASSERT_EQ(traces.size(), c.traces.size() + 2);
        EXPECT_EQ(traces[0], "16010 (nofsheet=" + std::to_string(c.count) + ")");
        // Compared as prefixes, because the result code after "oleRet=" is left open.
        for (size_t i = 0; i < c.traces.size(); ++i)
            EXPECT_EQ(traces[1 + i].rfind(c.traces[i], 0), 0u) << traces[1 + i];
        EXPECT_EQ(traces.back(), "16010 err4(ppStm=0,ppStgOpen=0)");
        EXPECT_EQ(writer_.CloseBook(&ret), 1); // nothing open: nothing to do
        EXPECT_EQ(ret, 0);
    }
}

TEST_F(Biff5Test, AFailedWriteFailsTheOperationAndLeavesNoBook) {
    EXPECT_EQ(FillBookUnderSizeLimit<CK_Excel>(dir_.Path("limited.xls")), 0);
    EXPECT_FALSE(std::filesystem::exists(dir_.Path("limited.xls")));
}

// A three-sheet book read back by the outside readers present here.
class Biff5ReadBackTest : public Biff5Test {
protected:
    void WriteSample() {
        // One above the RK limit, so the outside readers also meet an integer that was stored as a
        // NUMBER.
        int32_t big = 100000001;
        BiffBookTest::WriteSample(kSjisKatakana, kSjisKatakana + "abc", 0xFF, &big, 3);
    }
};

TEST_F(Biff5ReadBackTest, XlrdDecodesTheTextsThroughCodePage932) {
    if (!HaveXlrd())
        GTEST_SKIP() << "skipped: python3-xlrd is not installed";
    WriteSample();
    qv::testing::ToolResult r = XlrdCells(path_);
    ASSERT_EQ(r.status, 0) << "xlrd refused the book: " << r.out << r.err;
    // A cell line gives row, column, xlrd's cell type (1 text, 2 number, 6 blank), value and XF
    // index. Page3 never received a cell and reads as 0 by 0.
    EXPECT_EQ(r.out, "sheet Page1 3 3\n"
                     "0 0 1 'Title' 0\n"
                     "1 0 1 'abc' 106\n"
                     "1 1 2 42.0 532\n"
                     "1 2 2 3.25 0\n"
                     "2 0 1 '\\u30a2\\u30a4\\u30a6abc' 276\n"
                     "2 1 6 '' 85\n"
                     "2 2 2 100000001.0 0\n"
                     "sheet \\u30a2\\u30a4\\u30a6 1 1\n"
                     "0 0 1 'x' 0\n"
                     "sheet Page3 0 0\n");
    r = XlrdBookFacts(path_, "0 23 106 276");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The last four numbers of an XF line are its border styles. XF 276 shows 4 on every side, the
    // dotted style written in place of broken lines.
    EXPECT_EQ(r.out, "codepage 932 cp932\n"
                     "xf 0 0 0 0 0\n"
                     "xf 23 0 0 0 2\n"
                     "xf 106 1 1 1 1\n"
                     "xf 276 4 4 4 4\n");
    // Returns without marking the test as skipped, since the xlrd checks above have already run
    // and count.
    if (!qv::testing::HavePythonModule("olefile")) {
        std::cout << "olefile check skipped: python3-olefile is not installed\n";
        return;
    }
    r = qv::testing::RunTool(
        {qv::testing::kPython, "-c", "import olefile, sys\nprint(olefile.OleFileIO(sys.argv[1]).listdir())", path_});
    EXPECT_EQ(r.out, "[['Book']]\n") << r.err;
}

// The spreadsheet programs decode every sheet; one case each, since each run takes seconds.
const std::string kBiff5Page1 = "Title,,\nabc,42,3.25\n" + kKatakanaUtf8 + "abc,,100000001\n";

TEST_F(Biff5ReadBackTest, GnumericDecodesEverySheet) {
    WriteSample();
    ExpectGnumericSheets(kBiff5Page1);
}

TEST_F(Biff5ReadBackTest, LibreOfficeDecodesEverySheet) {
    WriteSample();
    ExpectLibreOfficeSheets(kBiff5Page1, kKatakanaUtf8);
}

} // namespace
