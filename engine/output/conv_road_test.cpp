// The front end's feeding of a result record read over loopback from the analysis-server peer: each
// column type reaches the writer with its kind (16-bit, 32-bit, decimal by its digits, double, null,
// text), and a masked column as one "*" per byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dbap_test_support.h"
#include "output/conv.h"
#include "scripted_writer.h"
#include "session/tblserver.h"
#include "session_test_support.h"

namespace lumc_output::testing {
namespace {

using lumvw::testing::kHost;
using lumvw_dbap::testing::Table;
using Names = LUMCArray<LUMCString, const LUMCString&>;

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

class ConvRoadTest : public lumd::testing::SessionTest {
protected:
    void SetUp() override {
        StartRoad(80000000, Table("mixed", "DB1")
                                .Set("select", "FROM MIXED")
                                .Column(21, 2)
                                .Column(22, 4)
                                .Column(40, 4, 7, 0)
                                .Column(40, 5, 9, 2)
                                .Column(52, 8)
                                .Column(22, 4)
                                .Column(81, 4)
                                .Set("values", "-2, -70000, 1234, -1234567.89, 2.5, null, AB")
                                .str());
        session_ = NewSession();
        session_->Open("alice", "secret", kHost, "");
        ASSERT_TRUE(session_->IsOpened());
        Names databases, tables;
        databases.Add(LUMCString("DB1"));
        tables.Add(LUMCString("MIXED"));
        ASSERT_EQ(reader_.OpenTBL(session_.get(), databases, tables, "SELECT * FROM MIXED", 0), 0u)
            << session_->GetServerMessage();
        unsigned code = 99;
        ASSERT_NE(reader_.ReadTBL(&code), nullptr) << code;
    }
    void TearDown() override { reader_.CloseTBL(); }

    std::unique_ptr<CZovEdizSession> session_;
    CQDETBLServer reader_;
};

TEST_F(ConvRoadTest, ColumnsReachTheSpreadsheetFeedingByKind) {
    Script script;
    ScriptedWriters writers(script);
    CQDEConv conv;
    int rc = 0;
    ASSERT_EQ(conv.OpenBook(&rc, dir_.Path("book").c_str(), 0, 0, nullptr, 9, 1, nullptr), 1);
    for (int column = 0; column < 7; ++column) {
        EXPECT_EQ(conv.WriteSheet(&rc, 0, 0, &reader_, column, 0, 0, 0), 1) << column;
    }
    EXPECT_EQ(conv.WriteSheetEx(&rc, 0, 0, &reader_, 6, 0, 0, 0, 1, 1, 1), 1);
    conv.CloseBook(&rc, nullptr);
    struct Expected {
        int kind;
        bool null;
        int64_t integer;
        double number;
        std::string text;
    } const expected[] = {
        {1, false, 0xFFFE, 0, ""}, // 16-bit, zero-extended in its 32-bit slot
        {3, false, -70000, 0, ""}, // 32-bit
        {4, false, 0, 1234, ""},   // a decimal with digits goes as a double
        {4, false, 0, -1234567.89, ""},
        {4, false, 0, 2.5, ""}, // double
        {3, true, 0, 0, ""},    // null: no data
        {5, false, 0, 0, "AB"}, // text without its trailing blanks
        {5, false, 0, 0, "**"}, // masked
    };
    ASSERT_EQ(script.cells.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const ScriptedCell& cell = script.cells[i];
        EXPECT_EQ(cell.kind, expected[i].kind) << i;
        EXPECT_EQ(cell.null, expected[i].null) << i;
        EXPECT_EQ(cell.integer, expected[i].integer) << i;
        EXPECT_DOUBLE_EQ(cell.number, expected[i].number) << i;
        EXPECT_EQ(cell.text, expected[i].text) << i;
    }
}

// Values a log line could hold, served by the peer as the bytes of a text column, reach the HTML page
// through the feeding of the page's output (the road of KestSaveData kind 7): no lead byte keeps a
// markup character with it, and no markup character is written raw.
class HostileRoadTest : public lumd::testing::SessionTest {
protected:
    static std::string Hex(const std::string& bytes) {
        std::string out;
        for (const unsigned char c : bytes) {
            char two[3];
            std::snprintf(two, sizeof two, "%02X", c);
            out += two;
        }
        return out;
    }
};

TEST_F(HostileRoadTest, TextColumnsReachTheHtmlPageEscaped) {
    const std::vector<std::string> values = {"\x81<img\tsrc=x\tonerror=alert(1)>", "\x81\"b", "\x81&c", "d\x81",
                                             "\x83\x4A"};
    Table table("hostile", "DB1");
    table.Set("select", "FROM HOSTILE").Column(81, 48);
    for (const std::string& v : values) {
        table.Set("row", Hex(v));
    }
    StartRoad(80000000, table.str());
    std::unique_ptr<CZovEdizSession> session = NewSession();
    session->Open("alice", "secret", kHost, "");
    ASSERT_TRUE(session->IsOpened());
    Names databases, tables;
    databases.Add(LUMCString("DB1"));
    tables.Add(LUMCString("HOSTILE"));
    CQDETBLServer reader;
    ASSERT_EQ(reader.OpenTBL(session.get(), databases, tables, "SELECT * FROM HOSTILE", 0), 0u)
        << session->GetServerMessage();
    const std::string path = dir_.Path("page.html");
    CQDEConv conv;
    int rc = 0;
    ASSERT_EQ(conv.OpenBook(&rc, path.c_str(), 0, 0, nullptr, 7, 1, nullptr), 1);
    ASSERT_EQ(conv.OpenSheet(&rc, static_cast<long>(values.size()), 2, nullptr, 1, nullptr), 1);
    unsigned code = 99;
    for (long row = 0; reader.ReadTBL(&code) != nullptr; ++row) {
        EXPECT_EQ(conv.WriteSheet(&rc, row, 0, &reader, 0, 0, 0x30, 1), 1); // as a heading
        EXPECT_EQ(conv.WriteSheet(&rc, row, 1, &reader, 0, 0, 0x30, 0), 1); // as a text
    }
    reader.CloseTBL();
    ASSERT_EQ(conv.CloseSheet(&rc, 0, 0, nullptr), 1);
    ASSERT_EQ(conv.CloseBook(&rc, nullptr), 1);
    const std::string page = qv::testing::ReadFile(path);
    const std::string body = page.substr(page.find("<TABLE"));
    // The reader trims a fixed column's blanks by its own character steps, which take the blank after a
    // lone lead byte for that byte's second half: "d", the lead byte and one blank reach the page.
    const std::vector<std::string> expected = {"?&lt;img\tsrc=x\tonerror=alert(1)&gt;", "?&quot;b", "?&amp;c",
                                               "d?&nbsp;", "\x83\x4A"};
    for (const std::string& e : expected) {
        EXPECT_EQ(Count(body, ">" + e + "</TH>"), 1u) << e << "\n" << body;
        EXPECT_EQ(Count(body, ">" + e + "</TD>"), 1u) << e << "\n" << body;
    }
    EXPECT_EQ(body.find("\x81"), std::string::npos) << body;
    EXPECT_EQ(Count(body, "<img"), 0u);
}

} // namespace
} // namespace lumc_output::testing
