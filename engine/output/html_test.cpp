// The HTML writer: its markup byte for byte, and the page read back by outside HTML readers (a browser
// engine and libxml2's HTML parser), which must see the tables, spans and Japanese text.
#include "html.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "outside_tool.h"
#include "writer_book.h"

namespace lumc_output::testing {
namespace {

// These pieces are std::string, not plain literals, so that the cases below can join them with
// "+". The head stops before TITLE, whose content depends on the style and the path.
const std::string kHead501 =
    "<HTML>\r\n<HEAD>\r\n<meta http-equiv=Content-Type content=\"text/html; charset=shift_jis\">\r\n";
const std::string kHead505 =
    "<HTML>\r\n<HEAD>\r\n<meta http-equiv=Content-Type content=\"text/html; charset=UTF-8\">\r\n";
// Ends with the open P, right after which the title lines or the first table follow.
const std::string kBodyStart = "</HEAD>\r\n<BODY BGCOLOR=WHITE>\r\n<P>\r\n";
// The table start for style 1, which the writer reaches through its default branch.
const std::string kTable1 = "<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=6 BGCOLOR=WHITE>\r\n";
// Style 4 opens two tables, so the cases that use it must end with two closing TABLE tags.
const std::string kTable4 = "<TABLE BORDER=0 BGCOLOR=\"#C0C0C0\" CELLSPACING=0 CELLPADDING=0>\r\n<TR><TD>\r\n"
                            "<TABLE BORDER=0 CELLSPACING=1 CELLPADDING=2>\r\n";
// Starts with a line end because CloseSheet leaves its last line open, after either the table or
// the last footing.
const std::string kEnd = "\r\n</BODY>\r\n</HTML>";

class HtmlTest : public ::testing::Test {
protected:
    qv::testing::ScopedMachineRoot root_; // the ANSI code page: 932 unless the registry says otherwise
    std::string Write(const Book& book) { return WriteBook(book, path_); }
    qv::testing::TempDir dir_;
    // Must stay below dir_: members are initialised in the order of their declaration, and this
    // one calls dir_.
    std::string path_ = dir_.Path("book.html");
};

// Whole pages are compared, so a change to a line end, an attribute or the order of attributes
// shows up here. A cell given as text and kind alone starts a cell of its own; a third value of 0
// is a flag without a rule, which joins the column to the cell before it.
TEST_F(HtmlTest, PagesAreWrittenByteForByte) {
    struct Case {
        const char* what;
        long charSet;
        int style;
        BookSheet sheet;
        std::string expected; // "{path}" stands for the book's path
    } const cases[] = {
        {"UTF-8, a text and an empty number",
         505,
         1,
         {{{{"A&B", 5}, {"", 6}}}},
         kHead505 + "<TITLE>{path}</TITLE>\r\n" + kBodyStart + kTable1 +
             "<TR><TD NOWRAP>A&amp;B</TD>\r\n<TD NOWRAP><P ALIGN=right>\xE3\x80\x80</TD>\r\n</TR>\r\n</TABLE>" + kEnd},
        {"style 4",
         501,
         4,
         {{{{"", 5}, {"x", 6}}}, {}, {"foot"}},
         kHead501 + "<TITLE></TITLE>\r\n" + kBodyStart + kTable4 +
             "<TR BGCOLOR=\"#FFFFFF\"><TD NOWRAP>-</TD>\r\n<TD NOWRAP><P ALIGN=right>x</TD>\r\n</TR>\r\n"
             "</TABLE></TD></TR></TABLE><BR>\r\nfoot<BR>" +
             kEnd},
        {"three columns merged into a heading",
         501,
         1,
         {{{{"a", 7}, {"b", 7, 0}, {"c", 7, 0}}}, {"T 1"}},
         kHead501 + "<TITLE>{path}</TITLE>\r\n" + kBodyStart + "T&nbsp;1<BR>" + kTable1 +
             "<TR><TH NOWRAP VALIGN=TOP ROWSPAN=1 COLSPAN=3>abc</TH>\r\n</TR>\r\n</TABLE>" + kEnd},
        {"blanks, and a lead byte before 0x3C, which is no trail byte: a browser reads the \"<\" alone",
         501,
         2,
         {{{{"a b", 5}, {"\x83\x3C", 8}, {"", 6}}}},
         kHead501 + "<TITLE>{path}</TITLE>\r\n" + kBodyStart +
             "<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=0 BGCOLOR=WHITE>\r\n"
             "<TR><TD style=mso-number-format:\\@ NOWRAP ALIGN=LEFT>a&nbsp;b</TD>\r\n"
             "<TH style=mso-number-format:\\@ NOWRAP ALIGN=LEFT VALIGN=TOP ROWSPAN=1 COLSPAN=1>?&lt;</TH>\r\n"
             "<TD NOWRAP><P ALIGN=right>\x81\x40</TD>\r\n</TR>\r\n</TABLE>" +
             kEnd},
        {"malformed UTF-8: markup bytes are escaped wherever they stand, stray bytes become U+FFFD",
         505,
         1,
         {{{{"<\x80&\x80", 5}}}},
         kHead505 + "<TITLE>{path}</TITLE>\r\n" + kBodyStart + kTable1 +
             "<TR><TD NOWRAP>&lt;\xEF\xBF\xBD&amp;\xEF\xBF\xBD</TD>\r\n</TR>\r\n</TABLE>" + kEnd},
        {"headings by style",
         501,
         4,
         {{{{"h", 7}, {"", 8}}}},
         kHead501 + "<TITLE></TITLE>\r\n" + kBodyStart + kTable4 +
             "<TR BGCOLOR=\"#FFFFFF\"><TH NOWRAP ALIGN=LEFT VALIGN=TOP ROWSPAN=1 COLSPAN=1>h</TH>\r\n"
             "<TH NOWRAP ALIGN=LEFT VALIGN=TOP ROWSPAN=1 COLSPAN=1>\x81\x40</TH>\r\n</TR>\r\n"
             "</TABLE></TD></TR></TABLE>" +
             kEnd},
    };
    // Each case becomes a book with a single sheet, written over the same path.
    for (const Case& c : cases) {
        Book book;
        book.charSet = c.charSet;
        book.style = c.style;
        book.sheets = {c.sheet};
        std::string expected = c.expected;
        // The style 4 cases hold no placeholder, since that style leaves TITLE empty. The path
        // goes in unescaped, so the comparison needs a temporary directory whose name has no "&",
        // angle bracket or double quote.
        if (const size_t at = expected.find("{path}"); at != std::string::npos) {
            expected.replace(at, 6, path_);
        }
        EXPECT_EQ(Write(book), expected) << c.what;
    }
}

// The title and the footing hold one Katakana letter as the Shift_JIS bytes 83 4A, the cell holds
// it as the UTF-8 bytes E3 82 AB. All three must come out as E3 82 AB, which shows that the outer
// texts are converted and the cell is not converted a second time.
TEST_F(HtmlTest, TitlesAndFootingsComeInTheAnsiCodePageAndCellsAsTheyAre) {
    Book book;
    book.charSet = 505;
    book.sheets = {{{{{"\xE3\x82\xAB", 5}}}, {"\x83\x4A 1"}, {"\x83\x4A&"}}};
    const std::string page = Write(book);
    EXPECT_NE(page.find("<P>\r\n\xE3\x82\xAB&nbsp;1<BR><TABLE"), std::string::npos) << page;
    EXPECT_NE(page.find("<TD NOWRAP>\xE3\x82\xAB</TD>"), std::string::npos) << page;
    EXPECT_NE(page.find("</TABLE><BR>\r\n\xE3\x82\xAB&amp;<BR>\r\n</BODY>"), std::string::npos) << page;
}

// In the second row the hidden heading is put without output and "b" follows as usual. In the
// third "m" has no rule, so it joins the hidden heading and vanishes with it, leaving an empty
// row. The first heading's visible value of 2 counts as visible, because Put tests for 0 alone.
TEST_F(HtmlTest, InvisibleCellsWriteNothingButStillTakeMergedColumns) {
    Book book;
    book.sheets = {{{{{"H", 7, 0x30, 2, 2, true}, {"a", 5, 0x30, 1, 1, true}},
                     {{"", 7, 0x30, 0, 1, true}, {"b", 5, 0x30, 1, 1, true}},
                     {{"", 7, 0x30, 0, 1, true}, {"m", 5, 0, 1, 1, true}}}}};
    const std::string page = Write(book);
    EXPECT_NE(page.find("<TR><TH NOWRAP VALIGN=TOP ROWSPAN=2 COLSPAN=1>H</TH>\r\n<TD NOWRAP>a</TD>\r\n</TR>\r\n"
                        "<TR><TD NOWRAP>b</TD>\r\n</TR>\r\n<TR></TR>\r\n"),
              std::string::npos)
        << page;
}

// The blank in the file name stays a blank, since the page title is escaped without the blank's
// entity, while "<", ">" and "&" are replaced.
TEST_F(HtmlTest, TitleIsThePathWithItsMarkupEscaped) {
    const std::string path = dir_.Path("a <b>&c.html");
    Book book;
    book.sheets = {{{{{"x", 5}}}}};
    const std::string page = WriteBook(book, path);
    EXPECT_NE(page.find("<TITLE>" + dir_.path() + "/a &lt;b&gt;&amp;c.html</TITLE>"), std::string::npos) << page;
}

// Two sheets: a heading spanning two rows, a Katakana text with a merged column after it, numbers;
// then a plain row. The same book in Shift_JIS and in UTF-8.
Book ReadBackBook(bool utf8) {
    // The same four letters, as 12 bytes in UTF-8 or 8 in Shift_JIS. The Shift_JIS trail bytes 4A,
    // 5E and 69 are ASCII codes as well, so a reader that takes the wrong charset shows other
    // text.
    const std::string katakana =
        utf8 ? "\xE3\x82\xAB\xE3\x82\xBF\xE3\x82\xAB\xE3\x83\x8A" : "\x83\x4A\x83\x5E\x83\x4A\x83\x69";
    Book book;
    book.charSet = utf8 ? 505 : 501;
    // The counts in both read-back tests come from here. The first sheet gives one TH and one TD,
    // with "x" merged into it, then two TDs beside the hidden heading; the second gives three TDs.
    // That makes 2 tables, 3 rows, 6 TDs and 1 TH.
    book.sheets = {
        {{{{"H", 7, 0x30, 1, 2, true}, {katakana, 5, 0x30, 1, 1, true}, {"x", 5, 0, 1, 1, true}},
          {{"", 7, 0x30, 0, 1, true}, {"12", 6, 0x30, 1, 1, true}, {"34", 6, 0x30, 1, 1, true}}}},
        {{{{"a", 5}, {"b", 5}, {"c", 5}}}},
    };
    return book;
}

const char kKatakanaUtf8[] = "\xE3\x82\xAB\xE3\x82\xBF\xE3\x82\xAB\xE3\x83\x8A";

// Both files are checked against the same UTF-8 answers, so the Shift_JIS page passes only if the
// parser took the charset from the meta line and decoded it.
TEST_F(HtmlTest, LibxmlReadsTheTablesSpansAndKatakana) {
    if (!qv::testing::HaveProgram("xmllint")) {
        GTEST_SKIP() << "skipped: xmllint not installed (package libxml2-utils)";
    }
    for (const bool utf8 : {false, true}) {
        const std::string path = dir_.Path(utf8 ? "utf8.html" : "sjis.html");
        WriteBook(ReadBackBook(utf8), path);
        struct Query {
            const char* xpath;
            std::string value;
        } const queries[] = {
            {"count(//table)", "2"},
            {"count(//tr)", "3"},
            {"count(//td)", "6"},
            {"count(//th[@rowspan='2'][@colspan='1'])", "1"},
            {"string(//table[1]//tr[1]/td[1])", std::string(kKatakanaUtf8) + "x"},
        };
        for (const Query& q : queries) {
            const qv::testing::ToolResult r = qv::testing::RunTool({"xmllint", "--html", "--xpath", q.xpath, path});
            EXPECT_EQ(r.status, 0) << r.err;
            // Cuts the line end that the tool prints after its answer. For empty output the search
            // gives npos, and npos + 1 wraps to 0, so the result is an empty string and not an
            // exception.
            EXPECT_EQ(r.out.substr(0, r.out.find_last_not_of('\n') + 1), q.value)
                << q.xpath << (utf8 ? " UTF-8" : " Shift_JIS");
        }
    }
}

// The search goes on one byte after each match, so overlapping matches would count too; the tag
// names searched for below cannot overlap themselves.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

TEST_F(HtmlTest, BrowserEngineReadsTheTablesSpansAndKatakana) {
    if (!qv::testing::HaveProgram("chromium-headless-shell")) {
        GTEST_SKIP() << "skipped: chromium-headless-shell not installed (package chromium-headless-shell)";
    }
    std::string first;
    // Shift_JIS must come first: its body is kept in "first" for the UTF-8 round to compare with.
    for (const bool utf8 : {false, true}) {
        const std::string path = dir_.Path(utf8 ? "utf8.html" : "sjis.html");
        WriteBook(ReadBackBook(utf8), path);
        const qv::testing::ToolResult r =
            qv::testing::RunTool({"chromium-headless-shell", "--no-sandbox", "--disable-gpu", "--dump-dom", "file://" + path});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string& dom = r.out;
        // The heads differ in charset and in the path within TITLE, so the comparison starts at
        // the body. The min keeps substr from throwing when no body is found; the result is then
        // empty.
        const std::string body = dom.substr(std::min(dom.find("<body"), dom.size()));
        EXPECT_EQ(Count(dom, "<table"), 2u) << dom;
        EXPECT_EQ(Count(dom, "<tr"), 3u) << dom;
        EXPECT_EQ(Count(dom, "<td"), 6u) << dom;
        // A browser adds tbody elements to its tables, which this pattern and the ones above do
        // not match.
        EXPECT_EQ(Count(dom, "<th"), 1u) << dom;
        EXPECT_NE(dom.find("rowspan=\"2\""), std::string::npos) << dom;
        EXPECT_NE(dom.find(std::string(kKatakanaUtf8) + "x"), std::string::npos) << dom;
        if (utf8) {
            EXPECT_EQ(body, first) << "the same page in both character sets";
        } else {
            first = body;
        }
    }
    // One picture of the page for a look (not compared), beside the build's test programs.
    const std::string picture = std::string(QV_BUILD_DIR) + "/test-artifacts/html_book.png";
    std::filesystem::create_directories(std::string(QV_BUILD_DIR) + "/test-artifacts");
    // The result is ignored, so a failed screenshot does not fail the test. It reads the Shift_JIS
    // file that the loop left behind.
    qv::testing::RunTool({"chromium-headless-shell", "--no-sandbox", "--disable-gpu", "--window-size=640,400",
             "--screenshot=" + picture, "file://" + dir_.Path("sjis.html")});
}

} // namespace
} // namespace lumc_output::testing
