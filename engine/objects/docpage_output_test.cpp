// ConvertToIsv: the choice of the writer by the output kind, the engine profile's CSV switches, the
// heading lines, the blanking of repeated labels, skipped total rows and the user-state notices.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "docpage_output_test_support.h"
#include "global_memory.h"
#include "objects/displaycolumn.h"
#include "objects/docpage.h"
#include "platform_standins.h"
#include "request_log.h"

namespace {

using lumo::testing::CrossShape;
using lumo::testing::PageShape;
using lumo::testing::ReadFile;

class DocPageIsvTest : public lumo::testing::PageOutputTest {
protected:
    std::string Convert(short type, int style = 0, const std::string& name = "out.txt") {
        const std::string path = Path(name);
        if (Page()->ConvertToIsv(type, path.c_str(), nullptr, 0, style) == 0)
            return "conversion failed";
        return ReadFile(path);
    }
    static void Profile(const char* file, const char* key, const char* value) {
        ASSERT_TRUE(lumc::WriteProfileString(file, "CSV", key, value));
    }
    // The user states the page told the peer, in order.
    std::vector<int> Notices() {
        std::vector<int> states;
        for (const auto& r : logon_.Peer().log().Of(serverpeer::RecordKind::kBlock))
            if (r.func == 0x8007 && r.bytes.size() > 48)
                states.push_back(static_cast<unsigned char>(r.bytes[48]));
        return states;
    }
};

// The quoting switch turns separated text into the every-value or no-value quoted kind; its value is
// compared exactly, and the profile's name is found whatever its letter case.
TEST_F(DocPageIsvTest, DoubleQuoteSwitch) {
    ASSERT_TRUE(Run(CrossShape()));
    const std::string plain = Convert(0x2001);
    struct Case {
        const char* file;
        const char* value;
        short kind; // the kind the switch gives
    } const cases[] = {{"ZovEdiz.ini", "ALLON", 0x200B},
                       {"ZovEdiz.ini", "ALLOFF", 0x200C},
                       {"ZovEdiz.ini", "allon", 0x2001},
                       {"Zovediz.ini", "ALLON", 0x200B}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.value);
        std::remove(lumc::ProfilePath("ZovEdiz.ini").c_str());
        Profile(c.file, "DoubleQuote", c.value);
        const std::string switched = Convert(0x2001, 0, "switched.txt");
        std::remove(lumc::ProfilePath("ZovEdiz.ini").c_str());
        EXPECT_EQ(switched, Convert(c.kind, 0, "direct.txt"));
        if (c.kind != 0x2001) {
            EXPECT_NE(switched, plain);
        }
    }
}

// "OutPutTarget" leaves heading lines out of separated text only; kind 13 writes the field titles
// alone, and style 2 writes every heading line whatever the switch says.
TEST_F(DocPageIsvTest, HeadingLines) {
    ASSERT_TRUE(Run(CrossShape()));
    const std::string full = Convert(1);
    ASSERT_NE(full.find("c1"), std::string::npos) << full;
    ASSERT_NE(full.find("head22"), std::string::npos) << full;
    Profile("ZovEdiz.ini", "OutPutTarget", "2");
    const std::string none = Convert(1);
    EXPECT_EQ(none.find("head22"), std::string::npos) << none;
    EXPECT_EQ(none.find("c1"), std::string::npos) << none;
    const std::string titles = Convert(13);
    EXPECT_NE(titles.find("head22"), std::string::npos) << titles;
    EXPECT_EQ(titles.find("c1"), std::string::npos) << titles;
    const std::string capped = Convert(1, 2);
    EXPECT_NE(capped.find("head22"), std::string::npos) << capped;
    EXPECT_NE(capped.find("c1"), std::string::npos) << capped;
    Profile("ZovEdiz.ini", "OutPutTarget", "1");
    const std::string fields = Convert(1);
    EXPECT_NE(fields.find("head22"), std::string::npos);
    EXPECT_EQ(fields.find("c1"), std::string::npos);
}

// Fixed-width text goes to the book writer in its ruled style 2 unless 0x1000 asks for the older
// converter.
TEST_F(DocPageIsvTest, FixedWidthWriterChoice) {
    ASSERT_TRUE(Run(CrossShape()));
    const std::string book = Convert(6, 0, "book.txt");
    const std::string path = Path("biff.txt");
    ASSERT_NE(Page()->ConvertToBiff(6, path.c_str(), nullptr, 0, 2), 0);
    EXPECT_EQ(book, ReadFile(path));
    const std::string older = Convert(0x1006, 0, "older.txt");
    EXPECT_NE(older, "conversion failed");
    EXPECT_NE(older, book);
}

// Total rows are left out under 0x8000 and counted; a repeated row label stands empty, and one under
// a changed outer label is written again.
TEST_F(DocPageIsvTest, RecordsWithTotalsAndRepeatedLabels) {
    ASSERT_TRUE(Run(CrossShape()));
    // The records' lines, after the column-head and the field-title line.
    auto records = [](const std::string& text) {
        std::vector<std::string> lines;
        for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
            lines.push_back(text.substr(at, end - at));
        return lines.size() > 2 ? std::vector<std::string>(lines.begin() + 2, lines.end()) : lines;
    };
    const std::vector<std::string> all = records(Convert(1));
    EXPECT_EQ(Page()->GetTotalNumber(), 0);
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[5].rfind("\"Total", 0), 0u) << all[5];
    const std::vector<std::string> skipped = records(Convert(static_cast<short>(0x8001)));
    EXPECT_EQ(Page()->GetTotalNumber(), 3);
    ASSERT_EQ(skipped.size(), 3u);
    EXPECT_EQ(skipped[0].rfind("\"A", 0), 0u) << skipped[0];
    EXPECT_EQ(skipped[1].rfind(",\"b", 0), 0u) << skipped[1];
    // B changed, so its inner "a" is written although the record before the totals had "a" too.
    EXPECT_EQ(skipped[2].rfind("\"B", 0), 0u) << skipped[2];
    EXPECT_NE(skipped[2].find(",\"a"), std::string::npos) << skipped[2];
    // Every label repeated.
    const std::vector<std::string> every = records(Convert(static_cast<short>(0xC001)));
    ASSERT_EQ(every.size(), 3u);
    EXPECT_EQ(every[1].rfind("\"A", 0), 0u) << every[1];
}

// Style 2 caps the lines of the older converter's output: with one column-head line and the field
// titles, 65534 of 65540 records fit the 65536 lines.
TEST_F(DocPageIsvTest, StyleTwoCapsTheLines) {
    PageShape shape;
    shape.rowHeads = 1;
    shape.items = 1;
    shape.repeats = {11};
    shape.generated = "65540, {n}, {n}, \"R{n}\", {n}";
    ASSERT_TRUE(Run(shape));
    ASSERT_EQ(Page()->GetNumRec(), 65540);
    const std::string text = Convert(1, 2);
    size_t lines = 0;
    for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2)
        ++lines;
    EXPECT_EQ(lines, 65536u);
    const size_t last = text.rfind("\r\n", text.size() - 3);
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(text.substr(last + 2, 8), "\"R65534 ") << "the last record passed";
}

// A cross table whose cells stand under column heads alone leaves an empty file, made anew over an
// older one; a file that cannot be made is a failure.
TEST_F(DocPageIsvTest, ColumnHeadsAloneGiveAnEmptyFile) {
    PageShape shape;
    shape.rowHeads = 0;
    shape.items = 1;
    shape.repeats = {};
    ASSERT_TRUE(Run(shape));
    const std::string path = Path("empty.csv");
    std::ofstream(path, std::ios::binary) << "older contents";
    ASSERT_EQ(Page()->ConvertToIsv(1, path.c_str(), nullptr, 0, 0), 1);
    EXPECT_TRUE(lumo::testing::FileExists(path));
    EXPECT_EQ(ReadFile(path), "");
    EXPECT_EQ(Page()->ConvertToIsv(1, (path + "/below").c_str(), nullptr, 0, 0), 0);
    // A link at the name is replaced by the empty file; what it points to stays as it was.
    const std::string outside = Path("outside.txt");
    std::ofstream(outside, std::ios::binary) << "outside";
    std::filesystem::remove(path);
    std::filesystem::create_symlink(outside, path);
    ASSERT_EQ(Page()->ConvertToIsv(1, path.c_str(), nullptr, 0, 0), 1);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
    EXPECT_EQ(ReadFile(path), "");
    EXPECT_EQ(ReadFile(outside), "outside");
}

// Without a path the older converter hands its text back as a global memory block, the same text
// it writes to a file.
TEST_F(DocPageIsvTest, OlderConverterOutputInMemory) {
    ASSERT_TRUE(Run(CrossShape()));
    const std::string file = Convert(1);
    void* memory = reinterpret_cast<void*>(1);
    ASSERT_NE(Page()->ConvertToIsv(1, nullptr, &memory, 0, 0), 0);
    ASSERT_NE(memory, nullptr);
    const std::string text(static_cast<const char*>(GlobalLock(memory)));
    GlobalUnlock(memory);
    GlobalFree(memory);
    EXPECT_EQ(text, file);
}

TEST_F(DocPageIsvTest, UserStateNotices) {
    ASSERT_TRUE(Run(CrossShape(), 40200000));
    Convert(1);
    EXPECT_TRUE(Notices().empty());
    ASSERT_TRUE(Run(CrossShape(), 40300000));
    Convert(1);
    Convert(9, 0, "book.xls");
    EXPECT_EQ(Notices(), (std::vector<int>{49, 1, 49, 1}));
}

// The CSV of a summary-like page reads back through an outside reader: a heading with a quote reads
// back as written, and a repeated outer label stands empty.
TEST_F(DocPageIsvTest, CsvReadsBackThroughAnOutsideReader) {
    if (!qv::testing::HaveProgram("iconv") || !qv::testing::HavePythonModule("csv"))
        GTEST_SKIP() << "needs iconv (libc-bin) and python3";
    ASSERT_TRUE(Run(CrossShape()));
    CQDELDisprayColObjectNew* column = nullptr;
    Layout().GetRowList()->GetObjectA(0, &column);
    LUMCString heading("the \"big\"\tshop\r\nx");
    column->SetHead(heading);
    const std::string csv = Convert(static_cast<short>(0x2001), 0, "summary.csv");
    // The page doubles the quote of a heading for separated text, and the table writer quotes the
    // cell as it stands: the reader gives the heading back, its tab and line break as blanks, which
    // add no cell or line.
    ASSERT_NE(csv.find("\"the \"\"big\"\" shop  x\""), std::string::npos) << csv;
    // The server pads its fixed texts with blanks, which 0x2000 trims: no padding reaches the cells.
    EXPECT_EQ(csv.find('\0'), std::string::npos);
    const qv::testing::ToolResult utf8 =
        qv::testing::RunTool({"iconv", "-f", "CP932", "-t", "UTF-8", Path("summary.csv")});
    ASSERT_EQ(utf8.status, 0) << utf8.err;
    std::ofstream(Path("summary.utf8.csv"), std::ios::binary) << utf8.out;
    const qv::testing::ToolResult rows = qv::testing::RunTool({qv::testing::kPython, "-c",
                                                               "import csv,sys\nfor row in csv.reader(sys.stdin):\n"
                                                               "    print('|'.join(row))"},
                                                              Path("summary.utf8.csv"));
    ASSERT_EQ(rows.status, 0) << rows.err;
    std::vector<std::string> lines;
    std::istringstream in(rows.out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 8u) << rows.out;
    EXPECT_EQ(lines[0], "head21||c1||c2||c3||Total|");
    EXPECT_EQ(lines[1].substr(0, 25), "the \"big\" shop  x|head23|");
    EXPECT_EQ(lines[2].substr(0, 4), "A|a|");
    EXPECT_EQ(lines[3].substr(0, 3), "|b|");
    EXPECT_EQ(lines[5].substr(0, 4), "B|a|");
}

} // namespace
