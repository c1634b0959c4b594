// What each output makes of values that anyone could have put into a log line or a document: lead
// bytes before markup characters, control bytes, the Windows extensions of Shift_JIS, tabs and line
// breaks, formula starts. Every file is read back by the reader of its format (a browser engine for
// HTML, xmllint for XML, python's csv and LibreOffice for the separated texts and SYLK, xlrd for the
// books), which must find no element, record, row or column that a value added. Each reader starts
// once for the whole table of values.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "book_readers.h"
#include "code_page.h"
#include "html.h"
#include "output/conv.h"
#include "output/convert.h"
#include "outside_tool.h"
#include "tablewriter/table_fixture.h"
#include "writer_book.h"
#include "xml.h"

// A named namespace: the test programs are unity builds, whose other sources have helpers of the same
// names in their anonymous namespaces.
namespace lumc_output::testing::value_forms {

struct Value {
    const char* what;
    std::string bytes;
};

// Shift_JIS values (the engine's bytes for every character set but 505).
const std::vector<Value>& ShiftJisValues() {
    static const std::vector<Value> values = {
        {"lead byte before <", "\x81<img\tsrc=x\tonerror=document.title='hit'>"},
        {"lead byte before < (svg)", "\x81<svg\tonload=document.title='hit'>"},
        {"lead byte before >", "\x81>b"},
        {"lead byte before &", "\x81&amp;c"},
        {"lead byte before \"", "\x81\"d"},
        {"lead byte at the end", "e\x81"},
        {"control bytes", "f\x01g\x1Bh"},
        {"CP932 extensions", "\x87\x40\xED\x40"},
        {"tab, CR and LF", "t\tu\r\nE\r\nv"},
        {"formula =", "=1+2"},
        {"formula +", "+3+4"},
        {"formula -", "-5+6"},
        {"formula @", "@SUM(7,8)"},
        {"formula hyperlink", "=HYPERLINK(\"http://evil.example/\",\"x\")"},
        {"katakana", "\x83\x4A\x83\x5E"},
    };
    return values;
}

// UTF-8 values for character set 505.
const std::vector<Value>& Utf8Values() {
    static const std::vector<Value> values = {
        {"lead byte before <", "\xE3<img\tsrc=x\tonerror=document.title='hit'>"},
        {"two-byte lead before \"", "\xC3\"d"},
        {"continuation byte alone", "\x80<b>"},
        {"sequence cut short", "\xE3\x82"},
        {"control bytes", "f\x01g\x1Bh"},
        {"katakana", "\xE3\x82\xAB"},
    };
    return values;
}

std::vector<std::string> Bytes(const std::vector<Value>& values) {
    std::vector<std::string> out;
    for (const Value& v : values) {
        out.push_back(v.bytes);
    }
    return out;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

std::string FileUrl(const std::string& path) {
    std::string url = "file://";
    for (const unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') {
            url += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            url += hex;
        }
    }
    return url;
}

class ValueFormsTest : public ::testing::Test {
protected:
    qv::testing::ScopedMachineRoot root_; // the ANSI code page 932
    qv::testing::TempDir dir_;
};

// ---- HTML ------------------------------------------------------------------------------------------

TEST_F(ValueFormsTest, HtmlEscapeKeepsOnlyWholeCharactersAndNoMarkup) {
    struct Case {
        std::string text;
        bool utf8;
        std::string escaped;
    } const cases[] = {
        {"\x81<img>", false, "?&lt;img&gt;"},
        {"\x81>\x81&\x81\"", false, "?&gt;?&amp;?&quot;"},
        {"a\x81", false, "a?"},
        {"\x83\x4A<", false, "\x83\x4A&lt;"},
        {"\x87\x40\xED\x40", false, "\x87\x40\xED\x40"}, // CP932 characters, a Shift_JIS page shows them
        {std::string("n\0m", 3), false, "n?m"},
        {"\xE3<\xC3\"", true, "\xEF\xBF\xBD&lt;\xEF\xBF\xBD&quot;"},
        {"\xE3\x82\xAB\xE3\x82", true, "\xE3\x82\xAB\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", true, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // a surrogate is no character
        {"a b", true, "a&nbsp;b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeHtmlText(c.text, c.utf8), c.escaped) << c.text;
    }
    EXPECT_EQ(EscapeHtmlText("a <b>", false, false), "a &lt;b&gt;");
}

TEST_F(ValueFormsTest, BrowserBuildsNoElementFromAnyValue) {
    if (!qv::testing::HaveProgram("chromium-headless-shell")) {
        GTEST_SKIP() << "skipped: chromium-headless-shell not installed (package chromium-headless-shell)";
    }
    // One page per character set, every value in a heading, a text and a number cell, a title line and
    // a footing line, and the page's folder named with a lead byte before "<".
    const std::string folder = dir_.Path("x\x81<b");
    std::filesystem::create_directories(folder);
    for (const bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "UTF-8" : "Shift_JIS");
        const std::vector<Value>& values = utf8 ? Utf8Values() : ShiftJisValues();
        Book book;
        book.charSet = utf8 ? 505 : 501;
        BookSheet sheet;
        for (const Value& v : values) {
            sheet.rows.push_back({{v.bytes, 7}, {v.bytes, 5}, {v.bytes, 6}});
        }
        sheet.titles = Bytes(ShiftJisValues()); // titles and footings come in the ANSI code page
        sheet.footing = Bytes(ShiftJisValues());
        book.sheets = {sheet};
        const std::string path = folder + (utf8 ? "/utf8.html" : "/sjis.html");
        WriteBook(book, path);
        const qv::testing::ToolResult r = qv::testing::RunTool(
            {"chromium-headless-shell", "--no-sandbox", "--disable-gpu", "--dump-dom", FileUrl(path)});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string& dom = r.out;
        // Every element is one the writer wrote, and none has a handler.
        const std::set<std::string> allowed = {"html", "head",  "meta",  "title", "body", "p",
                                               "br",   "table", "tbody", "tr",    "td",   "th"};
        const std::regex tag("<([A-Za-z][A-Za-z0-9]*)([^>]*)>");
        for (auto it = std::sregex_iterator(dom.begin(), dom.end(), tag); it != std::sregex_iterator(); ++it) {
            std::string name = (*it)[1];
            std::transform(name.begin(), name.end(), name.begin(), ::tolower);
            EXPECT_TRUE(allowed.count(name) == 1) << "element " << name << " in " << dom;
            EXPECT_FALSE(std::regex_search((*it)[2].str(), std::regex("(^|\\s)on[a-z]+=", std::regex::icase)))
                << (*it)[0];
        }
        EXPECT_EQ(Count(dom, "<tr"), values.size()) << dom;
        EXPECT_EQ(Count(dom, "<th"), values.size()) << dom;
        EXPECT_EQ(Count(dom, "<td"), 2 * values.size()) << dom;
        EXPECT_EQ(Count(dom, "<table"), 1u) << dom;
        // The values are there as text: three cells, and the title line and footing line of the page.
        EXPECT_EQ(Count(dom, "&lt;img"), 3u + 2u) << dom;
        EXPECT_NE(dom.find("<title>" + folder.substr(0, folder.size() - 3)), std::string::npos) << dom;
        EXPECT_EQ(Count(dom, "title>hit"), 0u) << dom;
    }
}

// ---- XML -------------------------------------------------------------------------------------------

TEST_F(ValueFormsTest, XmlEscapeMakesEveryValueWellFormed) {
    struct Case {
        std::string text;
        bool utf8;
        std::string escaped;
    } const cases[] = {
        {"\x81<a\x81&\x81\"", false, "?&lt;a?&amp;?\""},
        {"f\x01g\x1Bh\x7F", false, "f?g?h?"},
        {"\x87\x40\xED\x40\x83\x4A", false, "&#x2460;&#x7E8A;\x83\x4A"},
        {"\x80\xA0\xB1\xFD", false, "??\xB1?"},
        {"t\tu\r\nv\\", false, "t\tu\r\nv\\\\"},
        {"\xE3<\xC2\x85\xEF\xBF\xBF", true, "\xEF\xBF\xBD&lt;\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\x01\xE3\x82\xAB", true, "\xEF\xBF\xBD\xE3\x82\xAB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeXmlText(c.text, c.utf8), c.escaped) << c.text;
    }
}

// One document holding `value` as a title, a group name, an element name, the values of a data
// element and a footing line.
void WriteXmlDocument(const std::string& path, long charSet, const std::string& value) {
    std::unique_ptr<CK_OutputBase> writer(NewWriter(10, nullptr));
    writer->SetCharSet(charSet);
    int ret = -1;
    ASSERT_EQ(writer->OpenBook(&ret, path.c_str(), 1, nullptr), 1);
    CK_OutputBase::WidthList widths;
    widths.Add(8);
    CK_OutputBase::TextList titles = Texts({value}), footing = Texts({value});
    ASSERT_EQ(writer->OpenSheet(&ret, &widths, 1, titles), 1);
    const LUMCString text(value);
    EXPECT_EQ(writer->WriteSideCell(&ret, text, 1, 1, 0, 0, 0, 0), 1);
    EXPECT_EQ(writer->WriteSideCell(&ret, text, 2, 1, 1, 0, 0, 0), 1);
    EXPECT_EQ(writer->WriteSideCell(&ret, text, 3, 1, 1, 0, 0, 0), 1);
    EXPECT_EQ(writer->WriteSideCell(&ret, text, 3, 1, 1, 1, 1, 2), 1);
    EXPECT_EQ(writer->CloseSheet(&ret, 0, 0, &footing), 1);
    EXPECT_EQ(writer->CloseBook(&ret), 1);
}

TEST_F(ValueFormsTest, XmllintFindsEveryDocumentWellFormed) {
    if (!qv::testing::HaveProgram("xmllint")) {
        GTEST_SKIP() << "skipped: xmllint not installed (package libxml2-utils)";
    }
    std::vector<std::string> args = {"xmllint", "--noout"};
    std::map<std::string, std::string> extensions; // the document of the CP932 extensions, per set
    for (const bool utf8 : {false, true}) {
        const std::vector<Value>& values = utf8 ? Utf8Values() : ShiftJisValues();
        for (size_t i = 0; i < values.size(); ++i) {
            const std::string path = dir_.Path((utf8 ? "utf8-" : "sjis-") + std::to_string(i) + ".xml");
            WriteXmlDocument(path, utf8 ? 505 : 501, values[i].bytes);
            args.push_back(path);
            if (std::string(values[i].what) == "CP932 extensions") {
                extensions[utf8 ? "utf8" : "sjis"] = path;
            }
        }
    }
    const qv::testing::ToolResult r = qv::testing::RunTool(args);
    EXPECT_EQ(r.status, 0) << r.err;
    // Nothing but the warning that xmllint knows only version 1.0.
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(line.find("parser warning : Unsupported version '1.1'") != std::string::npos ||
                    line.find("<?xml version=") == 0 || line.find_first_not_of(" ^") == std::string::npos)
            << line;
    }
    // The extension characters read back as themselves.
    const qv::testing::ToolResult title =
        qv::testing::RunTool({"xmllint", "--xpath", "string(/ResultTable/Header/Title)", extensions["sjis"]});
    EXPECT_EQ(title.out.substr(0, title.out.find('\n')), "\xE2\x91\xA0\xE7\xBA\x8A") << title.err;
}

// ---- Separated text, ruled text and SYLK -----------------------------------------------------------

using lumh::testing::CharColumn;
using lumh::testing::I;
using lumh::testing::IntColumn;
using lumh::testing::Row;
using lumh::testing::T;
using lumh::testing::TableImage;

constexpr size_t kTextColumns = 3; // value, number, value

// One table of the values through the older converter: a text column, a number -5, the text again.
void WriteTable(lumh::testing::Context& cv, short type, const std::string& path) {
    TableImage table({CharColumn(48), IntColumn(), CharColumn(48)});
    CQDEConvert convert;
    void* handle = nullptr;
    int rc = 0;
    ASSERT_EQ(convert.Open(cv.get(), &rc, path.c_str(), static_cast<long>(ShiftJisValues().size()), nullptr,
                           table.values(), type, nullptr, nullptr, nullptr, &handle),
              1)
        << rc;
    for (const Value& v : ShiftJisValues()) {
        std::string record = table.Record(Row{T(v.bytes), I(-5), T(v.bytes)});
        convert.Write(&rc, record.data(), handle);
        EXPECT_EQ(rc, 1) << v.what;
    }
    void* memory = nullptr;
    convert.Close(&rc, &memory, handle);
    EXPECT_EQ(rc, 1);
}

// The rows of a CSV file as python's csv module reads them (Shift_JIS decoded, broken bytes replaced),
// each row the field count and the fields, separated by 0x1F bytes and ended by a 0x1E byte (a field
// may hold a line break).
qv::testing::ToolResult PythonCsvRows(const std::string& path, const char* delimiter) {
    static const char* kScript = "import csv, sys\n"
                                 "with open(sys.argv[1], newline='', encoding='cp932', errors='replace') as f:\n"
                                 "    for row in csv.reader(f, delimiter=sys.argv[2]):\n"
                                 "        sys.stdout.write(str(len(row)) + '\\x1f' + '\\x1f'.join(row) + '\\x1e')\n";
    return qv::testing::RunTool({qv::testing::kPython, "-c", kScript, path, delimiter});
}

std::vector<std::vector<std::string>> SplitRows(const std::string& out) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line, '\x1e');) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\x1f');) {
            fields.push_back(field);
        }
        if (!fields.empty()) {
            fields.erase(fields.begin()); // the count
        }
        rows.push_back(fields);
    }
    return rows;
}

class TextFormsTest : public ValueFormsTest {
protected:
    lumh::testing::Context cv_;
};

TEST_F(TextFormsTest, SeparatedAndRuledTextKeepOneLineAndOneFieldPerValue) {
    const size_t n = ShiftJisValues().size();
    const std::string csv = dir_.Path("values.csv"), tab = dir_.Path("values.txt"), ruled = dir_.Path("values.rul");
    WriteTable(cv_, 1, csv);
    WriteTable(cv_, 2, tab);
    WriteTable(cv_, 0x28, ruled); // ruled fixed width, ASCII rules
    // The ruled-text writer of the book front end (the page's output type 8), ASCII rules.
    Book framedBook;
    framedBook.writerType = 8;
    framedBook.frameMode = 2;
    BookSheet sheet;
    sheet.widths = {12, 6, 12};
    for (const Value& v : ShiftJisValues()) {
        sheet.rows.push_back({{v.bytes, 5, 0x55}, {"-5", 6, 0x55}, {v.bytes, 5, 0x55}});
    }
    framedBook.sheets = {sheet};
    const std::string framedText = WriteBook(framedBook, dir_.Path("framed.txt"));
    // Tab-separated and ruled text: lines by CR LF, fields by tab or by the rule bars.
    const std::string tabText = qv::testing::ReadFile(tab), ruledText = qv::testing::ReadFile(ruled);
    std::vector<std::string> tabLines, ruledLines, framedLines;
    for (auto [text, lines] :
         {std::pair{&tabText, &tabLines}, std::pair{&ruledText, &ruledLines}, std::pair{&framedText, &framedLines}}) {
        for (size_t at = 0; at < text->size();) {
            const size_t end = text->find("\r\n", at);
            ASSERT_NE(end, std::string::npos) << "a line without its end";
            lines->push_back(text->substr(at, end - at));
            at = end + 2;
        }
        EXPECT_EQ(Count(*text, "\r"), lines->size());
        EXPECT_EQ(Count(*text, "\n"), lines->size());
    }
    ASSERT_EQ(tabLines.size(), n) << tabText;
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(Count(tabLines[i], "\t"), kTextColumns - 1) << ShiftJisValues()[i].what;
    }
    for (auto [text, lines] : {std::pair{&ruledText, &ruledLines}, std::pair{&framedText, &framedLines}}) {
        ASSERT_EQ(lines->size(), 2 * n + 1) << *text;
        for (size_t i = 1; i < lines->size(); i += 2) {
            EXPECT_EQ(Count((*lines)[i], "| "), kTextColumns + 1)
                << ShiftJisValues()[i / 2].what << ": " << (*lines)[i];
        }
    }
    // CSV through python's reader: one row per value, three fields, the number untouched and every
    // text a spreadsheet would run starting with a single quote.
    if (!qv::testing::HavePythonModule("csv")) {
        GTEST_SKIP() << "skipped: python3 not installed";
    }
    const qv::testing::ToolResult r = PythonCsvRows(csv, ",");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::vector<std::string>> rows = SplitRows(r.out);
    ASSERT_EQ(rows.size(), n) << r.out;
    for (size_t i = 0; i < n; ++i) {
        const Value& v = ShiftJisValues()[i];
        ASSERT_EQ(rows[i].size(), kTextColumns) << v.what;
        EXPECT_EQ(rows[i][1], "-5") << v.what;
        const bool formula = std::string("=+-@").find(v.bytes[0]) != std::string::npos;
        EXPECT_EQ(rows[i][0][0] == '\'', formula) << v.what << ": " << rows[i][0];
        if (formula) {
            const std::string text = rows[i][0].substr(1);
            EXPECT_EQ(text.substr(0, text.find_last_not_of(' ') + 1), v.bytes) << v.what; // a fixed column, padded
        }
    }
}

TEST_F(TextFormsTest, LibreOfficeReadsOneRowPerValueFromCsvAndSylkAndRunsNoFormula) {
    if (!HaveSoffice()) {
        GTEST_SKIP() << "skipped: libreoffice-calc-nogui (soffice) is not installed";
    }
    const size_t n = ShiftJisValues().size();
    const std::string csv = dir_.Path("values.csv"), sylk = dir_.Path("values.slk");
    WriteTable(cv_, 1, csv);
    WriteTable(cv_, 3, sylk);
    const std::string folder = dir_.Path("lo");
    const qv::testing::ToolResult lo = SofficeBooks({csv, sylk}, folder);
    ASSERT_EQ(lo.status, 0) << lo.out << lo.err;
    for (const std::string& book : {csv, sylk}) {
        SCOPED_TRACE(book);
        const std::string converted = folder + "/" + std::filesystem::path(book).stem().string() + "-" +
                                      std::filesystem::path(book).stem().string() + ".csv";
        std::string read = converted;
        if (!std::filesystem::exists(read)) {
            // A one-sheet book may be written without the sheet's name.
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                if (entry.path().stem().string().rfind(std::filesystem::path(book).stem().string(), 0) == 0 &&
                    entry.path().extension() == ".csv" && entry.path().string() != book) {
                    read = entry.path().string();
                }
            }
        }
        ASSERT_TRUE(std::filesystem::exists(read)) << lo.out << lo.err;
        const qv::testing::ToolResult r =
            qv::testing::RunTool({qv::testing::kPython, "-c",
                                  "import csv, sys\n"
                                  "with open(sys.argv[1], newline='', encoding='utf-8', errors='replace') as f:\n"
                                  "    for row in csv.reader(f):\n"
                                  "        sys.stdout.write(str(len(row)) + '\\x1f' + '\\x1f'.join(row) + '\\x1e')\n",
                                  read});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::vector<std::string>> rows = SplitRows(r.out);
        // SYLK starts its rows after no heading; trailing empty rows are not written.
        ASSERT_EQ(rows.size(), n) << r.out << qv::testing::ReadFile(book);
        for (size_t i = 0; i < n; ++i) {
            const Value& v = ShiftJisValues()[i];
            ASSERT_EQ(rows[i].size(), kTextColumns) << v.what << ": " << r.out;
            EXPECT_EQ(rows[i][1], "-5") << v.what;
            for (const char* computed : {"3", "7", "1", "15", "x"}) {
                EXPECT_NE(rows[i][0], computed) << v.what << " was run as a formula";
            }
        }
    }
}

// ---- Books -----------------------------------------------------------------------------------------

TEST_F(ValueFormsTest, XlrdReadsEveryValueOfBothBooks) {
    if (!HaveXlrd()) {
        GTEST_SKIP() << "skipped: python3-xlrd not installed";
    }
    const size_t n = ShiftJisValues().size();
    for (const short type : {9, 15}) {
        SCOPED_TRACE(type == 9 ? "BIFF8" : "BIFF5");
        const std::string path = dir_.Path(type == 9 ? "book8.xls" : "book5.xls");
        CQDEConv conv;
        int rc = 0;
        CQDEConv::TextList names = Texts({"Page1"});
        CQDEConv::TextList titles = Texts({ShiftJisValues()[0].bytes});
        ASSERT_EQ(conv.OpenBook(&rc, path.c_str(), 0, 0, nullptr, type, 1, &names), 1) << rc;
        ASSERT_EQ(conv.OpenSheet(&rc, static_cast<long>(n) + 1, 2, nullptr, 1, &titles), 1) << rc;
        for (size_t i = 0; i < n; ++i) {
            const std::string& bytes = ShiftJisValues()[i].bytes;
            EXPECT_EQ(conv.WriteSheet(&rc, static_cast<long>(i) + 1, 0, bytes.c_str(), 0), 1)
                << ShiftJisValues()[i].what << " rc " << rc;
            EXPECT_EQ(conv.WriteSheet(&rc, static_cast<long>(i) + 1, 1, bytes.c_str(), 0), 1);
        }
        ASSERT_EQ(conv.CloseSheet(&rc, static_cast<long>(n) + 1, 0, nullptr), 1);
        ASSERT_EQ(conv.CloseBook(&rc, nullptr), 1) << rc;
        const qv::testing::ToolResult r = XlrdCells(path);
        ASSERT_EQ(r.status, 0) << r.err;
        std::istringstream lines(r.out);
        std::string first;
        std::getline(lines, first);
        EXPECT_EQ(first, "sheet Page1 " + std::to_string(n + 1) + " 2") << r.out;
        size_t cells = 0;
        for (std::string line; std::getline(lines, line);) {
            ++cells;
        }
        EXPECT_EQ(cells, 1 + 2 * n) << r.out;
    }
}

} // namespace lumc_output::testing::value_forms
