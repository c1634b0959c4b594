// A page's result laid out as a grid for the book writers: HTML, SDF and ruled text of an aggregation
// executed against the analysis-server peer compared with golden files, the DOM of the HTML as
// headless Chromium reads it, the sheet split, the column widths, the output limit, the blanking of
// repeated labels, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "docpage_output_test_support.h"
#include "global_memory.h"
#include "output/conv.h"
#include "scripted_writer.h"
#include "session/tblserver.h"

namespace {

using lumo::testing::CrossShape;
using lumo::testing::FileExists;
using lumo::testing::PageShape;
using lumo::testing::ReadFile;

// One row head of `labels` (category ids 11, 12, ... by label), no column head, one item.
PageShape OneHeadShape(const std::vector<std::string>& labels) {
    PageShape shape;
    shape.rowHeads = 1;
    shape.columnHead = false;
    shape.items = 1;
    for (size_t i = 0; i < labels.size(); ++i) {
        const int id = labels[i] == "A" ? 11 : labels[i] == "B" ? 12 : 13;
        shape.records.push_back(std::to_string(i + 1) + ", " + std::to_string(id) + ", \"" + labels[i] + "\", " +
                                std::to_string(i + 1));
    }
    return shape;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
        lines.push_back(text.substr(from, at - from));
    if (from < text.size())
        lines.push_back(text.substr(from));
    return lines;
}

// The cells of the table rows of a DOM: per row, each cell as "text/rowspan/colspan".
std::vector<std::vector<std::string>> DomRows(const std::string& dom) {
    std::vector<std::vector<std::string>> rows;
    const std::regex row("<tr>([\\s\\S]*?)</tr>");
    const std::regex cell("<(th|td)([^>]*)>([\\s\\S]*?)</(th|td)>");
    const std::regex span("rowspan=\"(\\d+)\" colspan=\"(\\d+)\"");
    const std::regex tags("<[^>]*>");
    for (std::sregex_iterator r(dom.begin(), dom.end(), row), end; r != end; ++r) {
        std::vector<std::string> cells;
        const std::string body = (*r)[1];
        for (std::sregex_iterator c(body.begin(), body.end(), cell); c != end; ++c) {
            std::string text = std::regex_replace((*c)[3].str(), tags, "");
            for (size_t at; (at = text.find("&nbsp;")) != std::string::npos;)
                text.replace(at, 6, " ");
            std::smatch m;
            const std::string attributes = (*c)[2];
            if (std::regex_search(attributes, m, span))
                text += "/" + m[1].str() + "/" + m[2].str();
            cells.push_back(text);
        }
        rows.push_back(cells);
    }
    return rows;
}

class DocPageBookTest : public lumo::testing::PageOutputTest {
protected:
    // The book of `type` as bytes, or "" when the conversion failed.
    std::string Book(short type, int levels = 0, int style = 1, const std::string& name = "book") {
        const std::string path = Path(name);
        if (Page()->ConvertToBiff(type, path.c_str(), nullptr, levels, style) == 0)
            return "";
        return ReadFile(path);
    }
};

TEST_F(DocPageBookTest, CrossTableAsHtmlFixedWidthAndRuledText) {
    ASSERT_TRUE(Run(CrossShape()));
    struct Case {
        short type;
        const char* golden;
    } const cases[] = {{7, "cross.html"}, {6, "cross.sdf"}, {8, "cross.ruled"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        const std::string path = Path(c.golden);
        EXPECT_NE(Page()->ConvertToBiff(c.type, path.c_str(), nullptr, 0, 1), 0) << session_->GetServerMessage();
        ExpectGolden(c.golden, ReadFile(path));
    }

    // The browser's table: the column-head row with the total label, the field-title row, the outer
    // labels spanning their records, the grand total over both row-head columns.
    if (!qv::testing::HaveProgram("chromium-headless-shell"))
        GTEST_SKIP() << "skipped: chromium-headless-shell not installed (package chromium-headless-shell)";
    const qv::testing::ToolResult dom = qv::testing::RunTool(
        {"chromium-headless-shell", "--no-sandbox", "--disable-gpu", "--dump-dom", "file://" + Path("cross.html")}, {},
        Path(""));
    ASSERT_EQ(dom.status, 0) << dom.err;
    const std::vector<std::vector<std::string>> rows = DomRows(dom.out);
    ASSERT_EQ(rows.size(), 8u) << dom.out;
    EXPECT_EQ(rows[0], (std::vector<std::string>{"head21/1/2", "c1/1/2", "c2/1/2", "c3/1/2", "Total/1/2"}));
    EXPECT_EQ(rows[1],
              (std::vector<std::string>{"head22/1/1", "head23/1/1", "D1 head/1/1", "D2 head/1/1", "D1 head/1/1",
                                        "D2 head/1/1", "D1 head/1/1", "D2 head/1/1", "D1 head/1/1", "D2 head/1/1"}));
    const std::vector<std::string> firsts = {"A/3/1", "b/1/1", "Sub/1/1", "B/2/1", "Sub/1/1", "Total/1/2"};
    for (size_t r = 0; r < firsts.size(); ++r) {
        ASSERT_FALSE(rows[r + 2].empty());
        EXPECT_EQ(rows[r + 2][0], firsts[r]) << "record " << r;
    }
    EXPECT_EQ(rows[2].size(), 10u) << "both labels and eight values";
    EXPECT_EQ(rows[3].size(), 9u) << "the outer label is spanned";
    EXPECT_EQ(rows[7][8], "12,132");
}

// The heading (0x400) as title lines with an empty line after them and the condition (0x800) under
// the table, in the HTML and the fixed-width text.
TEST_F(DocPageBookTest, TitleAndConditionLines) {
    PageShape shape = CrossShape();
    shape.heading = "Sales\r\nby region";
    shape.condition = true;
    ASSERT_TRUE(Run(shape));
    LUMCArray<LUMCString, const LUMCString&> conditions;
    Layout().GetFoottingStringEx(conditions, 1024);
    ASSERT_GT(conditions.GetSize(), 0);
    const std::string condition = conditions.GetAt(conditions.GetSize() - 1).bytes();
    ASSERT_NE(condition.find("C1"), std::string::npos) << condition;

    const std::vector<std::string> sdf = Lines(Book(6 | 0x400 | 0x800));
    ASSERT_GE(sdf.size(), 12u);
    EXPECT_EQ(sdf[0].substr(0, 5), "Sales");
    EXPECT_EQ(sdf[1].substr(0, 9), "by region");
    EXPECT_EQ(sdf[2].find_first_not_of(' '), std::string::npos) << "the empty line after the heading";
    EXPECT_EQ(sdf[3].substr(0, 6), "head21");
    EXPECT_NE(sdf.back().find(condition), std::string::npos) << sdf.back();

    const std::string html = Book(7 | 0x400 | 0x800);
    const size_t title = html.find("Sales");
    const size_t table = html.find("<TABLE");
    std::string escaped = condition;
    for (size_t at; (at = escaped.find(' ')) != std::string::npos;)
        escaped.replace(at, 1, "&nbsp;");
    const size_t footing = html.find(escaped);
    EXPECT_NE(title, std::string::npos);
    EXPECT_NE(html.find("by&nbsp;region"), std::string::npos);
    EXPECT_LT(title, table);
    ASSERT_NE(footing, std::string::npos) << html.substr(html.find("</TABLE>")) << condition;
    EXPECT_GT(footing, html.find("</TABLE>"));

    EXPECT_EQ(Book(6).find("Sales"), std::string::npos) << "without 0x400 no title lines";
}

// Sheets split at the outer categories: A, A, B gives two sheets of 2 and 1 records, each with its
// heads; a split level beyond the row heads counts as all of them; no records give one sheet.
TEST_F(DocPageBookTest, SheetSplit) {
    ASSERT_TRUE(Run(OneHeadShape({"A", "A", "B"})));
    int sheets = 0;
    LUMCArray<unsigned int, unsigned int> rows;
    LUMCArray<LUMCString, const LUMCString&> names;
    rows.Add(99);
    Page()->GetExcelSheetInfo(1, &sheets, &rows, &names);
    EXPECT_EQ(sheets, 2);
    EXPECT_EQ(aggtest::Joined(rows), "2,1");
    EXPECT_EQ(aggtest::Joined(names), "Page1,Page2");
    Page()->GetExcelSheetInfo(0, &sheets, &rows, &names);
    EXPECT_EQ(aggtest::Joined(rows), "3");

    // Each sheet of the fixed-width text starts with its field-title row (the writer puts an empty
    // line between sheets).
    const std::vector<std::string> split = Lines(Book(6, 1));
    ASSERT_EQ(split.size(), 6u) << Book(6, 1);
    EXPECT_EQ(split[0].substr(0, 6), "head22");
    EXPECT_EQ(split[1].substr(0, 1), "A");
    EXPECT_EQ(split[2].substr(0, 1), " ") << "a repeated label";
    EXPECT_EQ(split[4].substr(0, 6), "head22");
    EXPECT_EQ(split[5].substr(0, 1), "B") << "the label of a sheet's first record is written";
    EXPECT_EQ(Book(6, 5), Book(6, 1)) << "five levels of one row head";
    EXPECT_EQ(Lines(Book(6, 0)).size(), 4u);

    // Two row heads: a level count of 5 splits as 2 does, one sheet per record here.
    ASSERT_TRUE(Run(CrossShape()));
    EXPECT_EQ(Book(6, 5), Book(6, 2));
    const std::vector<std::string> six = Lines(Book(6, 2));
    EXPECT_EQ(std::count_if(six.begin(), six.end(), [](const std::string& l) { return l.rfind("head21", 0) == 0; }), 6);
    EXPECT_EQ(std::count_if(six.begin(), six.end(), [](const std::string& l) { return l.rfind("A ", 0) == 0; }), 3)
        << "no label repeats across sheets";

    PageShape empty = CrossShape();
    empty.records.clear();
    ASSERT_TRUE(Run(empty));
    Page()->GetExcelSheetInfo(1, &sheets, &rows, &names);
    EXPECT_EQ(sheets, 1);
    EXPECT_EQ(aggtest::Joined(rows), "0");
    EXPECT_EQ(aggtest::Joined(names), "Page1");
    const std::vector<std::string> heads = Lines(Book(6, 1));
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_EQ(heads[0].substr(0, 6), "head21");
    EXPECT_EQ(heads[1].substr(0, 6), "head22");
}

// Widths: the defined width wins; otherwise the longest cell, widened by a single item to the labels
// of the innermost column level and by a single row head to the column headings.
TEST_F(DocPageBookTest, ColumnWidths) {
    PageShape shape = CrossShape();
    shape.items = 1;
    shape.rowHeads = 1;
    shape.labels = {"c1", "a label of exactly thirty byte", "c3"};
    shape.records = {R"(1, 11, "A", 1, 2, 3, 4)"};
    ASSERT_TRUE(Run(shape));
    EXPECT_EQ(Page()->GetLengthCell(COLTYPE_DATA, 0, 0, 0), 30);
    EXPECT_EQ(Page()->GetLengthCell(COLTYPE_ROW, 0, 0, 0), 6) << "the column heading head21";
    Layout().GetDataList()->GetDataArray()->GetAt(0);
    static_cast<CQDELDataDetailObjectNew*>(Layout().GetDataList()->GetDataArray()->GetAt(0))->SetWidth(3);
    EXPECT_EQ(Page()->GetLengthCell(COLTYPE_DATA, 0, 0, 0), 3);
}

// The output limit of HTML: ten of 25 records of one category, the label spanning the ten.
TEST_F(DocPageBookTest, HtmlOutputLimitBoundsTheRowSpan) {
    ASSERT_TRUE(Run(OneHeadShape(std::vector<std::string>(25, "A"))));
    Page()->SetOutputLimit(1);
    Page()->SetOutputRecordNumber(10);
    const std::string html = Book(7);
    EXPECT_NE(html.find("ROWSPAN=10 "), std::string::npos) << html;
    EXPECT_EQ(html.find("ROWSPAN=25 "), std::string::npos);
    size_t rows = 0;
    for (size_t at = 0; (at = html.find("<TR>", at)) != std::string::npos; ++at)
        ++rows;
    EXPECT_EQ(rows, 11u) << "the field titles and ten records";
    EXPECT_EQ(Lines(Book(6)).size(), 26u) << "the limit is HTML's alone";
}

// A repeated label is written empty through a null mark that the field gives up again.
TEST_F(DocPageBookTest, RepeatedLabelKeepsItsField) {
    ASSERT_TRUE(Run(OneHeadShape({"A", "A"})));
    const std::vector<std::string> sdf = Lines(Book(6));
    ASSERT_EQ(sdf.size(), 3u);
    EXPECT_EQ(sdf[2].substr(0, 6), "      ");
    CQDETBLServer* table = Page()->GetTableObject();
    const int side = static_cast<int>(Page()->GetAggCommandObject()->GetNthFld(COLTYPE_ROW));
    EXPECT_EQ(table->IsNull(side), 0) << "the last record, whose label repeated, is not null";
    const char* text = nullptr;
    EXPECT_EQ(Page()->GetTextSide(0, &text), 1);
    EXPECT_EQ(std::string(text, 1), "A");
    // Every label drawn: no repeat at all.
    Layout().SetOptionInf(0x1000 | 0x4000, 4);
    EXPECT_EQ(Lines(Book(6))[2].substr(0, 1), "A");
}

// Without a command object, or after the result is closed, nothing is written.
TEST_F(DocPageBookTest, NoResultWritesNothing) {
    ASSERT_TRUE(Run(OneHeadShape({"A"})));
    CZovEdizDocPageNew fresh;
    const std::string path = Path("none");
    void* memory = reinterpret_cast<void*>(1);
    EXPECT_EQ(fresh.ConvertToBiff(7, path.c_str(), nullptr, 0, 1), 0);
    EXPECT_EQ(fresh.ConvertToBiff(7, nullptr, &memory, 0, 1), 0);
    EXPECT_EQ(memory, nullptr);
    EXPECT_EQ(fresh.ConvertToXml(10, path.c_str()), 0);
    Page()->Close();
    EXPECT_EQ(Page()->ConvertToBiff(7, path.c_str(), nullptr, 0, 1), 0);
    EXPECT_EQ(Page()->ConvertToXml(10, path.c_str()), 0);
    EXPECT_FALSE(FileExists(path));
}

// A sheet the writer refuses: too many columns or rows become the session's server message with the
// limit, and nothing is left at the path.
TEST_F(DocPageBookTest, ARefusedSheetEndsTheBook) {
    ASSERT_TRUE(Run(OneHeadShape({"A", "B"})));
    struct Case {
        short type;
        int writerCode;
        const char* message;
    } const cases[] = {
        {9, 110, "Too many columns (256)"},
        {9, 111, "Too many rows (65536)"},
        {15, 111, "Too many rows (16384)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        lumc_output::testing::Script script;
        script.codes["OpenSheet"] = c.writerCode;
        const lumc_output::testing::ScriptedWriters writers(script);
        const std::string path = Path("refused.xls");
        std::ofstream(path) << "partial";
        session_->ClearServerMessage();
        EXPECT_EQ(Page()->ConvertToBiff(c.type, path.c_str(), nullptr, 1, 1), 0);
        EXPECT_STREQ(session_->GetServerMessage(), c.message);
        EXPECT_FALSE(FileExists(path));
        EXPECT_EQ(script.writerType, c.type);
        EXPECT_TRUE(script.destroyed) << "the book was closed";
    }
    // A cell the writer cannot write fails the book too; a book in memory is freed.
    lumc_output::testing::Script script;
    script.codes["WriteSheet"] = 5;
    const lumc_output::testing::ScriptedWriters writers(script);
    void* memory = reinterpret_cast<void*>(1);
    EXPECT_EQ(Page()->ConvertToBiff(7, nullptr, &memory, 0, 1), 0);
    EXPECT_EQ(memory, nullptr);
}

// One page's part of a sheet the caller opened: the grid of ConvertToBiff with the caller's corner
// texts, at the caller's row offset, and the records of the caller's row numbers.
TEST_F(DocPageBookTest, OnePagesPartOfASheet) {
    ASSERT_TRUE(Run(CrossShape()));
    CQDEConv::WidthList widths;
    for (int i = 0; i < 2; ++i)
        widths.Add(static_cast<unsigned short>(Page()->GetLengthCell(COLTYPE_ROW, i, 0, 0)));
    for (int i = 0; i < 8; ++i)
        widths.Add(static_cast<unsigned short>(Page()->GetLengthCell(COLTYPE_DATA, i % 2, 0, 0)));
    auto part = [&](int firstRow, int endRow, int rowOffset) {
        const std::string path = Path("part");
        CQDEConv conv;
        int rc = 0;
        LUMCArray<LUMCString, const LUMCString&> titles, corners, names;
        for (int i = 0; i < rowOffset; ++i)
            titles.Add(LUMCString("title"));
        corners.Add(LUMCString("corner"));
        names.Add(LUMCString("Page1"));
        EXPECT_EQ(conv.OpenBook(&rc, path.c_str(), 0, 0, &widths, 6, 1, &names), 1);
        EXPECT_EQ(conv.OpenSheet(&rc, 8, 10, &widths, 1, &titles), 1);
        EXPECT_EQ(Page()->Convert1PageToBiff(&conv, 0, 6, 1, 0, firstRow, endRow, corners, 1, rowOffset), 1);
        EXPECT_EQ(conv.CloseSheet(&rc, 8, 10, nullptr), 1);
        EXPECT_EQ(conv.CloseBook(&rc, nullptr), 1);
        return ReadFile(path);
    };
    std::string whole = Book(6);
    whole.replace(whole.find("head21"), 6, "corner");
    EXPECT_EQ(part(2, 8, 0), whole);
    // The last two records, under a title line: the first of them writes its labels again.
    const std::vector<std::string> tail = Lines(part(6, 8, 1));
    ASSERT_EQ(tail.size(), 5u);
    EXPECT_EQ(tail[0].substr(0, 5), "title");
    EXPECT_EQ(tail[3].substr(0, 8), "B      S");
    EXPECT_EQ(tail[4].substr(0, 5), "Total");
    CZovEdizDocPageNew fresh;
    CQDEConv conv;
    LUMCArray<LUMCString, const LUMCString&> corners;
    EXPECT_EQ(fresh.Convert1PageToBiff(&conv, 0, 6, 1, 0, 2, 8, corners, 1, 0), 0);
}

// Without a path the book comes back as a global memory block.
TEST_F(DocPageBookTest, BookInMemory) {
    ASSERT_TRUE(Run(OneHeadShape({"A", "B"})));
    void* memory = nullptr;
    ASSERT_NE(Page()->ConvertToBiff(6, nullptr, &memory, 0, 1), 0);
    ASSERT_NE(memory, nullptr);
    const std::string text(static_cast<const char*>(GlobalLock(memory)));
    GlobalUnlock(memory);
    GlobalFree(memory);
    EXPECT_EQ(text.substr(0, text.size()), Book(6).substr(0, text.size()));
    EXPECT_NE(text.find("B"), std::string::npos);
}

} // namespace
