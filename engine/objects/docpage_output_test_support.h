// Test support of the page outputs: an aggregation page laid out in the test (row heads of views 22
// and 23, a column head of view 21, data items D1, D2, ...), executed against the analysis-server
// peer with a result table of the test's choosing, and the files it writes compared with golden files
// of testdata/ or read back by outside tools (outside_tool.h).
//
//   PageShape shape;                       // two row heads, one column head, two items
//   shape.repeats = {11, 12, 13, 0};       // the column categories of the repeats (0 a total)
//   shape.records = {"1, 11, 11, A, a1, 5, 6, ..."};
//   ASSERT_TRUE(Run(shape));
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "agg_page_fixture.h"
#include "document/document.h"
#include "objects/docpage.h"
#include "outside_tool.h"
#include "session/session.h"

namespace lumo::testing {

#ifndef LUM_O_TESTDATA
#define LUM_O_TESTDATA "engine/objects/testdata"
#endif

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

inline bool FileExists(const std::string& path) {
    std::ifstream in(path);
    return in.good();
}

// Compares `actual` with the golden file `name` of testdata/; a difference leaves the bytes as
// "<name>.actual" in the build folder for the developer to look at.
inline void ExpectGoldenFile(const std::string& name, const std::string& actual) {
    const std::string golden = std::string(LUM_O_TESTDATA) + "/" + name;
    if (ReadFile(golden) != actual) {
        const std::string keep = std::string(LUM_O_TESTDATA_OUT) + "/" + name + ".actual";
        std::ofstream(keep, std::ios::binary) << actual;
        ADD_FAILURE() << "output differs from " << golden << "; written: " << keep;
    }
}

// The page to lay out and the result the peer answers.
struct PageShape {
    int layoutType = 0;
    int rowHeads = 2;
    bool columnHead = true;
    int items = 2;
    // Column categories of the supplementary segment, one per repeat (0 the total).
    std::vector<uint32_t> repeats = {11, 12, 13, 0};
    // Result records: ORD, NUM1.., SIDE1.., then per repeat the items' values.
    std::vector<std::string> records;
    // Records made by the peer after those: "COUNT, VALUE, ..." with "{n}" numbering them from 1.
    std::string generated;
    // Further lines of the result table's section of the peer (batch = 5, hold_batch = 2, ...).
    std::string resultSettings;
    uint16_t optionBits = 0; // layout option bits (0x4000 every row label, 0x8000 every column label)
    std::string heading;
    // Labels of the column categories 11, 12, 13.
    std::vector<std::string> labels = {"c1", "c2", "c3"};
    bool condition = false; // a condition "C1 is not null" on the condition list
    // The result column of each item ("type, length, digits, decimals"), in every repeat; an item past
    // the list is a 4-byte integer.
    std::vector<std::string> itemColumns;
};

// Two row heads (A, B; a, b), a column head of c1, c2, c3 and the total, two items: six records
// with the subtotals of A and B and the grand total.
inline PageShape CrossShape() {
    PageShape shape;
    shape.records = {
        R"(1, 11, 11, "A", "a", 1, 2, 3, 4, 5, 6, 9, 12)",
        R"(2, 11, 12, "A", "b", 10, 20, 30, 40, 50, 60, 90, 120)",
        R"(3, 11, 0, "A", "Sub", 11, 22, 33, 44, 55, 66, 99, 132)",
        R"(4, 12, 11, "B", "a", 1000, 2000, 3000, 4000, 5000, 6000, 9000, 12000)",
        R"(5, 12, 0, "B", "Sub", 1000, 2000, 3000, 4000, 5000, 6000, 9000, 12000)",
        R"(6, 0, 0, "Total", "", 1011, 2022, 3033, 4044, 5055, 6066, 9099, 12132)",
    };
    return shape;
}

class PageOutputTest : public aggtest::AggPageTest {
protected:
    PageOutputTest() {
        const std::vector<lumc::testing::CatalogueMessage> texts = {{0, 'I', "Too many columns (%1)"},
                                                                    {1, 'I', "Too many rows (%1)"},
                                                                    {2, 'I', "Total"},
                                                                    {3, 'I', "Subtotal"},
                                                                    {4, 'I', "Bottom"},
                                                                    {6, 'I', "Sub"},
                                                                    {7, 'I', "Tot"}};
        EXPECT_TRUE(lumc::testing::WriteCatalogue(dir_.Path("LUM45.msg"), texts));
        EXPECT_TRUE(lumc::testing::WriteCatalogue(dir_.Path("LUM45.msg.english"), texts));
    }

    static std::string Le(uint32_t v) {
        std::string out;
        char byte[3];
        for (int shift = 0; shift < 32; shift += 8) {
            std::snprintf(byte, sizeof byte, "%02X", (v >> shift) & 0xFF);
            out += byte;
        }
        return out;
    }

    // The peer's answers for `shape`: the run's commands, the head labels c1, c2, c3 of the column
    // categories 11 to 13, the segment of the repeats and the result table.
    static std::string Rules(const PageShape& shape) {
        std::string rules = R"([command agg]
func = 0x302
prefix = AGGREGATE
value3 = 700
[command lumlf]
func = 0x302
prefix = LUMLF
[command drops]
func = 0x301
prefix = DROP TABLE
[command release]
func = 0x301
prefix = LUMLHZ
[answer tablecheck]
func = 0x77771111
op = 3
contains = LUMAGGA
block = 312
[dbtable labels]
database = DREXWDB
table = PUM0
select = FROM DREXWDB.PUM0
column = 81, 32, 0, 0
column = 22, 4, 0, 0
column = 22, 4, 0, 0
)";
        for (size_t i = 0; i < shape.labels.size(); ++i)
            rules += "values = \"" + shape.labels[i] + "\", " + std::to_string(11 + i) + ", 1\n";
        if (shape.columnHead) {
            std::string hex = Le(1) + Le(static_cast<uint32_t>(shape.repeats.size()));
            for (uint32_t id : shape.repeats)
                hex += Le(1) + Le(id);
            rules += "[segment LAQDCOLI]\ndata = hex:" + hex + "\n";
        }
        rules += "[dbtable aggresult]\ndatabase = DREXWDB\nselect = FROM DREXWDB.LUMAGGA\n" + shape.resultSettings +
                 "column = 22, 4, 10, 0\n";
        for (int i = 0; i < shape.rowHeads; ++i)
            rules += "column = 22, 4, 10, 0\n";
        for (int i = 0; i < shape.rowHeads; ++i)
            rules += "column = 81, 8, 0, 0\n";
        const size_t repeats = shape.columnHead ? shape.repeats.size() : 1;
        for (size_t i = 0; i < repeats * static_cast<size_t>(shape.items); ++i) {
            const size_t item = i % static_cast<size_t>(shape.items);
            rules += "column = " + (item < shape.itemColumns.size() ? shape.itemColumns[item] : "22, 4, 10, 0") + "\n";
        }
        for (const std::string& record : shape.records)
            rules += "values = " + record + "\n";
        if (!shape.generated.empty())
            rules += "generate = " + shape.generated + "\n";
        return rules;
    }

    // Lays the page out on a session of client kind `kind` whose peer answers `extra` first; false
    // when the logon failed.
    bool Prepare(const PageShape& shape, uint32_t version = 40200000, int kind = 3, const std::string& extra = {}) {
        const std::string prepare = lumvw::testing::AnswerRule("prepare", 3259).Answer(324).str();
        if (!OpenPeer(version,
                      extra + Rules(shape) + prepare + aggtest::FieldNameRules({21, 22, 23}) +
                          aggtest::Categories({21, 22, 23}),
                      1, kind))
            return false;
        session_->GetExecStatePtr()->asyncMode.store(0);
        CQDEPLayoutNew& layout = Layout();
        layout.SetLayoutType(shape.layoutType);
        layout.SetOptionInf(static_cast<uint16_t>(0x1000 | shape.optionBits), 4);
        if (!shape.heading.empty())
            layout.SetHeadingString(LUMCString(shape.heading.c_str()));
        for (int i = 0; i < shape.rowHeads; ++i)
            Place(*layout.GetRowList(), Point(static_cast<uint32_t>(22 + i), 0));
        if (shape.columnHead)
            Place(*layout.GetColumnList(), Point(21, 0));
        for (int i = 0; i < shape.items; ++i)
            AddData(layout, aggtest::IntegerItem("D" + std::to_string(i + 1), aggtest::kTable));
        if (shape.condition) {
            CQDELDataDetailObjectNew* condition = aggtest::Item("C1", aggtest::kTable);
            condition->SetConditionType(1, 0, 0, 0);
            AddCondition(layout, 0, condition);
        }
        return true;
    }

    // Lays the page out, runs it and fetches the whole result; false when a step failed.
    bool Run(const PageShape& shape, uint32_t version = 40200000) {
        if (!Prepare(shape, version))
            return false;
        int status = 1;
        if (Page()->Open(&status) != 1) {
            ADD_FAILURE() << "Open: " << session_->GetServerMessage();
            return false;
        }
        while (Page()->Fetch() == 0) {
        }
        Page()->EndFetch();
        return true;
    }

    std::string Path(const std::string& name) { return dir_.Path(name); }

    // ExpectGoldenFile with the test's folder written "$DIR" (the HTML title names the file).
    void ExpectGolden(const std::string& name, const std::string& output) {
        std::string actual = output;
        const std::string folder = dir_.path();
        for (size_t at; (at = actual.find(folder)) != std::string::npos;)
            actual.replace(at, folder.size(), "$DIR");
        ExpectGoldenFile(name, actual);
    }
};

} // namespace lumo::testing
