// The front end's feeding of a result record read over loopback from the analysis-server peer: each
// column type reaches the writer with its kind (16-bit, 32-bit, decimal by its digits, double, null,
// text), and a masked column as one "*" per byte.
#include <gtest/gtest.h>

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

} // namespace
} // namespace lumc_output::testing
