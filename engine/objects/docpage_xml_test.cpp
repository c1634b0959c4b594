// A page's result as the XML document ResultTable: pages executed against the analysis-server peer,
// their documents compared with golden files and read by xmllint (well-formed, and the XPath counts
// of the trees, the totals and the data headers), the heading and condition lines, and a refused book.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "docpage_output_test_support.h"

namespace {

using lumo::testing::CrossShape;
using lumo::testing::FileExists;
using lumo::testing::PageShape;
using lumo::testing::ReadFile;

// No column head, one item; `heads` row heads.
PageShape Plain(int heads, std::vector<std::string> records, int layoutType = 0) {
    PageShape shape;
    shape.rowHeads = heads;
    shape.columnHead = false;
    shape.items = 1;
    shape.layoutType = layoutType;
    shape.records = std::move(records);
    return shape;
}

// A column head of c1 and the total, no row heads, one item, two records.
PageShape ColumnsOnly() {
    PageShape shape = Plain(0, {"1, 5, 6", "2, 7, 8"});
    shape.columnHead = true;
    shape.repeats = {11, 0};
    return shape;
}

class DocPageXmlTest : public lumo::testing::PageOutputTest {
protected:
    std::string Xml(short type = 10, const std::string& name = "page.xml") {
        const std::string path = Path(name);
        if (Page()->ConvertToXml(type, path.c_str()) == 0)
            return "";
        return ReadFile(path);
    }
    // xmllint's answer to an XPath expression over `name`.
    std::string XPath(const std::string& name, const std::string& expression) {
        const qv::testing::ToolResult r =
            qv::testing::RunTool({"xmllint", "--xpath", expression, Path(name)}, {}, Path(""));
        if (r.status != 0)
            return "error " + std::to_string(r.status) + ": " + r.err;
        return r.out.substr(0, r.out.find_last_not_of('\n') + 1);
    }
};

TEST_F(DocPageXmlTest, CrossTable) {
    ASSERT_TRUE(Run(CrossShape()));
    const std::string xml = Xml(10, "cross.xml");
    ExpectGolden("cross.xml", xml);
    if (!qv::testing::HaveProgram("xmllint"))
        GTEST_SKIP() << "skipped: xmllint not installed (package libxml2-utils)";
    const qv::testing::ToolResult lint = qv::testing::RunTool({"xmllint", "--noout", Path("cross.xml")});
    EXPECT_EQ(lint.status, 0) << lint.err;
    struct Count {
        const char* path;
        const char* count;
    } const counts[] = {
        {"count(/ResultTable[@querytype='aggregate'])", "1"},
        {"count(/ResultTable/Rows/Elements/Element/Rows/Elements/Element)", "5"},
        {"count(//Rows/Elements/Element/Rows/Elements/Element/Rows)", "0"},
        {"count(/ResultTable/Rows/Elements/Element[@type='function']/Data)", "1"},
        {"count(/ResultTable/Rows/Elements/Element[@type='function']/Rows)", "0"},
        {"count(//Rows//Element[@type='function'][Name='Sub'])", "2"},
        {"count(//Rows//Data)", "6"},
        {"count(/ResultTable/Columns/Elements/Element)", "4"},
        {"count(/ResultTable/Columns/Elements/Element[@type='function'][Name='Total'])", "1"},
        {"count(/ResultTable/DataHeaders/Elements/Element[@justify='right'][@width])", "2"},
        {"string(/ResultTable/DataHeaders/Elements/Element[2]/Name)", "D2 head"},
        {"count(/ResultTable/Header/Title)", "0"},
    };
    for (const Count& c : counts)
        EXPECT_EQ(XPath("cross.xml", c.path), c.count) << c.path;
}

// The edge cases of the walk, each a small golden document.
TEST_F(DocPageXmlTest, SmallDocuments) {
    struct Case {
        const char* golden;
        PageShape shape;
    } const cases[] = {
        // One row head, A and B: two Elements with a Data each.
        {"one_head.xml", Plain(1, {R"(1, 11, "A", 1)", R"(2, 12, "B", 2)"})},
        // Layout type 2, two records of the same categories: one Element with two Data.
        {"same_categories.xml", Plain(2, {R"(1, 11, 11, "A", "a", 1)", R"(2, 11, 11, "A", "a", 2)"}, 2)},
        // A full total: the function Element of the outer level holds the Data.
        {"full_total.xml", Plain(2, {R"(1, 11, 11, "A", "a", 1)", R"(2, 0, 0, "Total", "", 1)"})},
        // "<\" is escaped as "&lt;\\".
        {"escaped.xml", Plain(1, {R"(1, 11, hex:3C5C, 1)"})},
        // Neither row nor column heads: a Columns named " " with a function Element.
        {"no_heads.xml", Plain(0, {"1, 5", "2, 7"})},
        // Column heads alone: each repeat's Element holds one Data per record.
        {"columns_only.xml", ColumnsOnly()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        ASSERT_TRUE(Run(c.shape));
        ExpectGolden(c.golden, Xml(10, c.golden));
        if (qv::testing::HaveProgram("xmllint")) {
            const qv::testing::ToolResult lint = qv::testing::RunTool({"xmllint", "--noout", Path(c.golden)});
            EXPECT_EQ(lint.status, 0) << lint.err;
        }
    }
}

// No records: the chains of " " Elements with one Data of empty values, well-formed.
TEST_F(DocPageXmlTest, NoRecords) {
    PageShape shape = CrossShape();
    shape.records.clear();
    ASSERT_TRUE(Run(shape));
    ExpectGolden("no_records.xml", Xml(10, "no_records.xml"));
}

// With 0x400 and 0x800 the heading lines stand in Header (and the empty line after them), the
// condition lines in Footer.
TEST_F(DocPageXmlTest, HeaderAndFooter) {
    PageShape shape = Plain(1, {R"(1, 11, "A", 1)"});
    shape.heading = "Sales\nby region";
    shape.condition = true;
    ASSERT_TRUE(Run(shape));
    const std::string xml = Xml(10 | 0x400 | 0x800);
    EXPECT_NE(xml.find("<Header>\n  <Title>Sales</Title>\n  <Title>by region</Title>\n  <Title> </Title>\n"
                       "</Header>\n"),
              std::string::npos)
        << xml;
    LUMCArray<LUMCString, const LUMCString&> conditions;
    Layout().GetFoottingStringEx(conditions, 1024);
    ASSERT_GT(conditions.GetSize(), 0);
    std::string footer = "<Footer>\n";
    for (int i = 0; i < conditions.GetSize(); ++i)
        footer += "  <Title>" + (conditions.GetAt(i).IsEmpty() ? std::string(" ") : conditions.GetAt(i).bytes()) +
                  "</Title>\n";
    EXPECT_NE(xml.find(footer + "</Footer>\n</ResultTable>\n"), std::string::npos) << xml;
    EXPECT_NE(Xml(10).find("<Header>\n</Header>\n"), std::string::npos);
}

// A book the writer refuses (a path of 260 bytes or more) leaves what stands at the path.
TEST_F(DocPageXmlTest, ARefusedBookLeavesThePath) {
    ASSERT_TRUE(Run(Plain(1, {R"(1, 11, "A", 1)"})));
    const std::string folder = Path(std::string(140, 'x'));
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string path = folder + "/" + std::string(140, 'y');
    std::ofstream(path) << "kept";
    ASSERT_EQ(ReadFile(path), "kept");
    EXPECT_EQ(Page()->ConvertToXml(10, path.c_str()), 0);
    EXPECT_EQ(ReadFile(path), "kept");
}

} // namespace
