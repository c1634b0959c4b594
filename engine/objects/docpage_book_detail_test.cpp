// The book of a detail list executed against the analysis-server peer: on a session whose raw data
// come as UTF-8 the field titles (written in the system's code page) are converted to UTF-8 and the
// data bytes left as the result gives them; on any other session nothing is converted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docpage_output_test_support.h"
#include "objects/docpage.h"
#include "select_page.h"

namespace {


// "売上" (sales) in Shift_JIS and in UTF-8.
const std::string kSalesCp932 = "\x94\x84\x8f\xe3";
const std::string kSalesUtf8 = "\xe5\xa3\xb2\xe4\xb8\x8a";

class DocPageBookDetailTest : public lumz::testing::SelectPageTest {
protected:
    // The HTML of a detail list with a row head and the item titled "売上", executed on a session of
    // raw-data character set `charSet`.
    std::string DetailHtml(int charSet) { return Detail(charSet, 7, "detail.html"); }
    // The output of `type` of the detail list into `name`.
    std::string Detail(int charSet, short type, const std::string& name) {
        auto* point = new lumz::testing::Point(101, 1);
        point->Column(5, 2);
        point->Route("S.P1", "R");
        Row(point);
        Data(lumz::testing::Item("D1", "S.T1", "S.P1"))->SetHead(LUMCString(kSalesCp932));
        CZovEdizSession* session =
            Session(80000000, lumz::testing::Expressions({"O.AMOUNT"}) +
                                  "[dbtable pageresult]\ndatabase = DREXWDB\nselect = FROM DREXWDB.ORDERS\n"
                                  "column = 81, 10, 0, 0\ncolumn = 22, 4, 10, 0\n"
                                  "values = \"TOKYO\", 1234\nvalues = \"TOKYO\", 80\n");
        if (session == nullptr || !session->SetRawDataCharSet(charSet))
            return "no session";
        int status = 1;
        if (Page()->Open(&status) != 1)
            return std::string("Open: ") + session->GetServerMessage();
        while (Page()->Fetch() == 0) {
        }
        Page()->EndFetch();
        const std::string path = out_.Path(name);
        if ((type == 10 ? Page()->ConvertToXml(type, path.c_str())
                        : Page()->ConvertToBiff(type, path.c_str(), nullptr, 0, 1)) == 0)
            return "conversion failed";
        return lumo::testing::ReadFile(path);
    }
    qv::testing::TempDir out_;
};

TEST_F(DocPageBookDetailTest, FieldTitlesOfAUtf8SessionAreConverted) {
    const std::string html = DetailHtml(505);
    EXPECT_NE(html.find(">" + kSalesUtf8 + "<"), std::string::npos) << html;
    EXPECT_EQ(html.find(kSalesCp932), std::string::npos);
    EXPECT_NE(html.find(">TOKYO<"), std::string::npos);
    EXPECT_NE(html.find(">1,234<"), std::string::npos);
    // A detail list blanks no repeated label and spans none.
    EXPECT_EQ(html.find("ROWSPAN=2"), std::string::npos);
    EXPECT_NE(html.find(">TOKYO<", html.find(">TOKYO<") + 1), std::string::npos) << "the second record's label";
}

TEST_F(DocPageBookDetailTest, FieldTitlesOfAnotherSessionStayAsTheyAre) {
    const std::string html = DetailHtml(501);
    EXPECT_NE(html.find(">" + kSalesCp932 + "<"), std::string::npos) << html;
    EXPECT_EQ(html.find(kSalesUtf8), std::string::npos);
}

// The XML of a detail list: every record its own chain, the query type "detailed_data".
TEST_F(DocPageBookDetailTest, DetailListAsXml) {
    lumo::testing::ExpectGoldenFile("detail.xml", Detail(501, 10, "detail.xml"));
}

} // namespace
