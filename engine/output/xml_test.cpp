// The XML writer: its literals, escaping and value separators, the data headers, a whole document
// read back by xmllint, and a write error reported at the close.
#include "xml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "output/conv.h"
#include "outside_tool.h"
#include "testing/size_limit.h"
#include "writer_book.h"

namespace lumc_output::testing {
namespace {

// One step of the document: a head or side cell.
struct Step {
    // Selects the call: true goes through WriteSideCell, false through WriteHeadCell, which also
    // takes column, firstHeader and openData.
    bool side;
    std::string text;
    int mode;
    // The tests fill a Step by position, so the order of these fields is part of every table
    // below. For example {false, "h2", 5, 0, 0, 0, 0, 2, 1} is mode 5 with hasData, close,
    // complete and depth 0, justify 2 and column 1. A field inserted in the middle would silently
    // shift the later values.
    int hasData = 0, close = 0, complete = 0, depth = 0, justify = 1, column = 0, firstHeader = 0, openData = 0;
};

class XmlTest : public ::testing::Test {
protected:
    // Runs one whole cycle (open book, open sheet, the steps in order, close sheet, close book)
    // and returns the bytes of the finished file. The checks inside are non-fatal, so a step that
    // fails is reported and the remaining steps still run.
    std::string Write(int queryType, const std::vector<std::string>& titles, const std::vector<Step>& steps,
                      long charSet = 501, const std::vector<std::string>& footing = {}) {
        std::unique_ptr<CK_OutputBase> writer(NewWriter(10, nullptr));
        writer->SetCharSet(charSet);
        int ret = -1;
        EXPECT_EQ(writer->OpenBook(&ret, path_.c_str(), 1, nullptr), 1);
        CK_OutputBase::WidthList widths;
        // Two widths, taken by column index: a data header step with column 0 shows width 12, one
        // with column 1 shows width 7.
        widths.Add(12);
        widths.Add(7);
        CK_OutputBase::TextList heads = Texts(titles), feet = Texts(footing);
        EXPECT_EQ(writer->OpenSheet(&ret, &widths, queryType, heads), 1);
        for (const Step& s : steps) {
            const int ok = s.side
                               ? writer->WriteSideCell(&ret, LUMCString(s.text), s.mode, s.justify, s.hasData, s.close,
                                                       s.complete, s.depth)
                               : writer->WriteHeadCell(&ret, LUMCString(s.text), s.column, s.mode, s.justify, s.hasData,
                                                       s.close, s.firstHeader, s.complete, s.openData, s.depth);
            EXPECT_EQ(ok, 1);
            // Each step has to report success twice, by the return value 1 and by ret 0.
            EXPECT_EQ(ret, 0);
        }
        EXPECT_EQ(writer->CloseSheet(&ret, 0, 0, &feet), 1);
        EXPECT_EQ(writer->CloseBook(&ret), 1);
        // The read has to come after CloseBook, because the document only reaches path_ through
        // the rename done there.
        return qv::testing::ReadFile(path_);
    }
    qv::testing::TempDir dir_;
    // Initialised from dir_, so dir_ must stay declared before it.
    std::string path_ = dir_.Path("result.xml");
};

TEST_F(XmlTest, HeaderTitlesAndFooterAreExact) {
    // The empty title is written as a single blank, not as an empty element. The C++ literal
    // "a\\b<c" is the text a\b<c, and its one backslash comes out as two. With no steps there is
    // neither a DataHeaders block nor Columns or Rows between Header and Footer.
    EXPECT_EQ(Write(1, {"", "a\\b<c"}, {}, 501, {"f&"}),
              "<?xml version=\"1.1\" encoding=\"Shift_JIS\"?>\n"
              "<ResultTable querytype=\"detailed_data\" KestAPIXMLVersion=\"1.1\">\n"
              "<Header>\n  <Title> </Title>\n  <Title>a\\\\b&lt;c</Title>\n</Header>\n"
              "<Footer>\n  <Title>f&amp;</Title>\n</Footer>\n</ResultTable>\n");
    // Query type 7 stands for a value outside 0 to 2: the attribute is still written, with empty
    // text.
    struct Case {
        int queryType;
        const char* root;
    } const cases[] = {{0, "querytype=\"aggregate\" "}, {2, "querytype=\"details\" "}, {7, "querytype=\"\" "}};
    for (const Case& c : cases) {
        EXPECT_NE(Write(c.queryType, {}, {}).find(std::string("<ResultTable ") + c.root + "KestAPIXMLVersion"),
                  std::string::npos)
            << c.queryType;
    }
    // rfind with position 0 can only match at the very start, so the comparison with 0 means that
    // the document begins with this declaration.
    EXPECT_EQ(Write(0, {}, {}, 505).rfind("<?xml version=\"1.1\" encoding=\"UTF-8\"?>\n", 0), 0u);
}

TEST_F(XmlTest, ValuesOfOneDataAreSeparatedAndHeadersJustified) {
    // The firstHeader flag on h1 opens the DataHeaders block and the close flag on h3 ends it.
    // Justify 1 gives "left", 2 gives "right", and 3, which is outside the mapping, gives an empty
    // attribute. Element e announces values with hasData and openData, and v3 carries close and
    // complete with depth 1 to finish it.
    const std::string doc = Write(0, {},
                                  {
                                      {false, "h1", 5, 0, 0, 0, 0, 1, 0, 1},
                                      {false, "h2", 5, 0, 0, 0, 0, 2, 1},
                                      {false, "h3", 5, 0, 1, 0, 0, 3, 1},
                                      {false, "e", 2, 1, 0, 0, 0, 1, 0, 0, 1},
                                      {false, "v1", 3},
                                      {false, "v2", 3},
                                      {false, "v3", 3, 0, 1, 1, 1},
                                  });
    EXPECT_NE(doc.find("<DataHeaders>\n    <Elements>\n      <Element justify=\"left\" width=\"12\">\n"
                       "        <Name>h1</Name>\n      </Element>\n"
                       "      <Element justify=\"right\" width=\"7\">\n        <Name>h2</Name>\n      </Element>\n"
                       "      <Element justify=\"\" width=\"7\">\n        <Name>h3</Name>\n      </Element>\n"
                       "    </Elements>\n  </DataHeaders>\n"),
              std::string::npos)
        << doc;
    // The literal "\\;" is a backslash and a semicolon, so the file holds v1\;v2\;v3: the
    // separator stands between values and none follows the last one.
    EXPECT_NE(doc.find("<Data>v1\\;v2\\;v3</Data>\n"), std::string::npos) << doc;
}

// Every element kind: data headers, a column group with a function element, a row group with two
// elements and their values, in Shift_JIS and in UTF-8.
std::vector<Step> WholeDocument(const std::string& japanese) {
    // The queries of the next test depend on this table: two data headers, the function element
    // "sum" and two row elements make five Element nodes. The last value of each group carries
    // close 1, complete 1 and depth 2, one more than the depth 1 that ends the ungrouped element
    // in the test above. The final value is empty, so an element without text is covered too.
    return {
        {false, "amount", 5, 0, 0, 0, 0, 2, 0, 1},
        {false, japanese, 5, 0, 1, 0, 0, 1, 1},
        {false, "group", 1},
        {false, "sum", 4, 1, 0, 0, 0, 1, 0, 0, 1},
        {false, "1", 3},
        {false, "2", 3, 0, 1, 1, 2},
        {true, "rows", 1},
        {true, japanese, 2, 1},
        {true, "a<b", 3, 0, 0, 1},
        {true, "x", 2, 1},
        {true, "", 3, 0, 1, 1, 2},
    };
}

TEST_F(XmlTest, XmllintReadsTheWholeDocument) {
    if (!qv::testing::HaveProgram("xmllint")) {
        GTEST_SKIP() << "skipped: xmllint not installed (package libxml2-utils)";
    }
    // The same two characters in both encodings: four bytes in Shift_JIS for 501, six in UTF-8 for
    // 505.
    struct Case {
        long charSet;
        std::string japanese;
    } const cases[] = {{501, "\x93\xFA\x96\x7B"}, {505, "\xE6\x97\xA5\xE6\x9C\xAC"}}; // "Japan"
    for (const Case& c : cases) {
        const std::string doc = Write(1, {"title"}, WholeDocument(c.japanese), c.charSet, {"end"});
        // Write has just replaced the file at path_, so this run and the queries below read the
        // document of the current character set.
        const qv::testing::ToolResult lint = qv::testing::RunTool({"xmllint", "--noout", path_});
        EXPECT_EQ(lint.status, 0) << lint.err << doc;
        // The error output is searched as well, so a complaint that leaves the exit status at 0
        // still fails the test.
        EXPECT_EQ(lint.err.find("error"), std::string::npos) << lint.err;
        struct Query {
            const char* xpath;
            std::string value;
        } const queries[] = {
            {"count(//Element)", "5"},
            {"string(//DataHeaders//Element[2]/Name)", "\xE6\x97\xA5\xE6\x9C\xAC"},
            {"string(//Rows//Element[1]/Name)", "\xE6\x97\xA5\xE6\x9C\xAC"},
            {"string(//Rows//Element[1]/Data)", "a<b"},
            // A Shift_JIS reader takes the separator's backslash (0x5C) for the yen sign.
            {"string(//Columns//Element[@type='function']/Data)", c.charSet == 505 ? "1\\;2" : "1\xC2\xA5;2"},
        };
        // xmllint gives query results in UTF-8 whatever the document declares, which is why the
        // expected names are the UTF-8 bytes for both character sets.
        for (const Query& q : queries) {
            const qv::testing::ToolResult r = qv::testing::RunTool({"xmllint", "--xpath", q.xpath, path_});
            EXPECT_EQ(r.status, 0) << r.err;
            // Strips the newlines that end the tool's output. If the output holds nothing else,
            // find_last_not_of gives npos, npos + 1 wraps to 0 and the compared text is empty.
            EXPECT_EQ(r.out.substr(0, r.out.find_last_not_of('\n') + 1), q.value) << q.xpath << " " << c.charSet;
        }
    }
}

// The document is created beside its path and renamed over it at the close: a link at the path is
// replaced and what it points to never written; a write that fails (the disk full) is reported at the
// close and leaves no file.
TEST_F(XmlTest, LinkAtThePathIsReplacedAndAWriteErrorIsReportedAtTheClose) {
    const std::string outside = path_ + ".outside";
    std::ofstream(outside) << "kept";
    std::filesystem::create_symlink(outside, path_);
    // 64 KiB in one title, twice the 32 KiB file size limit set below, so the document cannot be
    // written in full.
    const std::string big(64 * 1024, 'x');
    // The order matters: the first pass finds the link at path_ and leaves a regular file there,
    // so the second pass starts with a finished document at the path.
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "full" : "link");
        // A callable, because the same sequence runs directly in one pass and under the size limit
        // in the other. The ASSERT macros return from this lambda only, not from the test.
        const auto write = [&] {
            CQDEConv conv;
            int rc = 0;
            CQDEConv::TextList titles = Texts({full ? big : "t"});
            ASSERT_EQ(conv.OpenBook(&rc, path_.c_str(), 0, 0, nullptr, 10, 1, nullptr), 1);
            ASSERT_EQ(conv.OpenSheet(&rc, nullptr, 1, titles), 1);
            EXPECT_EQ(conv.WriteSheetXml(&rc, "rows", nullptr, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0), 1);
            EXPECT_EQ(conv.CloseSheet(&rc, 0, 0, nullptr), 1);
            // The calls before this one are expected to give 1 even when the disk is full; only
            // the close tells the passes apart, with 0 and rc 10 against 1 and rc 1.
            EXPECT_EQ(conv.CloseBook(&rc, nullptr), full ? 0 : 1);
            EXPECT_EQ(rc, full ? 10 : 1);
        };
        if (full) {
            EXPECT_TRUE(RunUnderFileSizeLimit(32 * 1024, write));
            // symlink_status looks at the path itself without following it, so a dangling link
            // would count as existing. The document of the first pass must be gone as well.
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path_)));
        } else {
            write();
            EXPECT_FALSE(std::filesystem::is_symlink(std::filesystem::symlink_status(path_)));
            EXPECT_NE(qv::testing::ReadFile(path_).find("<Title>t</Title>"), std::string::npos);
        }
        EXPECT_EQ(qv::testing::ReadFile(outside), "kept");
        // The temporary is created beside the path, so a leftover would show up in this directory,
        // after a success as after a failure.
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path_).parent_path())) {
            EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << entry.path();
        }
    }
}

} // namespace
} // namespace lumc_output::testing
