// The operation-log records of a layout's control points: view point, heading copy and kind of each
// display entry, and one 140-byte table entry per data table with the table id's two parts and the
// route, each cut to its field on a character boundary; the release helper takes every copy back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/layout.h"
#include "layout_text_test_support.h"
#include "objects/datadetailobject.h"

namespace {

using namespace lum_document::testing;

class LayoutOplogTest : public LayoutTextTest {
protected:
    // A data item of the data list whose parent table is `table`.
    void AddTable(const char* table) {
        CQDELDataDetailObjectNew item;
        item.SetHead(LUMCString(table));
        item.SetPTID(LUMCString(table));
        layout_.GetDataList()->LayoutInsertString(layout_.GetDataList()->GetCount(), &item);
    }
    static void SetRoute(Cell& cell, const char* table, const std::string& route) {
        LUMCString key(table), text(route), none;
        cell.point->SetRoute(key, text, none, none);
    }
    static std::string Field(const DICOpeInfo_Entry& entry, std::size_t at, std::size_t width) {
        const char* bytes = reinterpret_cast<const char*>(&entry) + at;
        EXPECT_EQ(bytes[width - 1], '\0') << "the field ends with its NUL";
        return std::string(bytes, strnlen(bytes, width));
    }

    CQDEPLayoutNew layout_;
};

TEST_F(LayoutOplogTest, RecordsOfControlPointsWithoutDataItemsHaveNoTables) {
    Cell a = MakeCell("Region", {}, kCodeNameType, 1);
    Cell b = MakeCell("Area", {}, kCodeNameType, 2);
    Cell c = MakeCell("Month", {}, kCodeNameType, 5);
    Cell d = MakeCell("Product", {}, kPlainType, 1);
    LUMCArray<void*, void*> entries;
    for (const Cell& cell : {a, b, c, d})
        entries.Add(cell.column);
    DICOpeInfo_CP records[4] = {};
    ASSERT_EQ(layout_.GetCPInfoForBeginOperation(records, &entries), 1);
    const int kinds[] = {0, 1, 2, 2};
    const char* headings[] = {"Region", "Area", "Month", "Product"};
    const Cell cells[] = {a, b, c, d};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(records[k].id, static_cast<std::int32_t>(cells[k].point->GetViewPointId())) << k;
        EXPECT_STREQ(records[k].name, headings[k]) << k;
        EXPECT_EQ(records[k].kind, kinds[k]) << k;
        EXPECT_EQ(records[k].entryCount, 0) << k;
    }
    CQDEPLayoutNew::FreeCPInfoForBeginOperation(records, 4);
    EXPECT_EQ(records[0].name, nullptr);
    EXPECT_EQ(records[0].entries, nullptr);
    for (const Cell& cell : cells)
        delete cell.point;
}

TEST_F(LayoutOplogTest, TableEntriesSplitTheTableIdAndCarryTheRouteCutToItsField) {
    // 36 single-byte and 17 double-byte characters, 70 bytes: 59 bytes would end inside a character.
    std::string longRoute(36, 'r');
    for (int i = 0; i < 17; ++i)
        longRoute += "\x82\xa0";
    AddTable("SCHEMA.SALES");
    AddTable("PLAIN");
    AddTable("S.T.U");
    AddTable((std::string(38, 'x') + "\x82\xa0.T").c_str()); // the schema part runs over its field
    Cell cell = MakeCell("Region");
    SetRoute(cell, "SCHEMA.SALES", "REL1");
    SetRoute(cell, "S.T.U", longRoute);
    LUMCArray<void*, void*> entries;
    entries.Add(cell.column);
    DICOpeInfo_CP record{};
    ASSERT_EQ(layout_.GetCPInfoForBeginOperation(&record, &entries), 1);
    ASSERT_EQ(record.entryCount, 4);
    struct Want {
        std::string schema, table, route;
    };
    const std::string cutRoute = longRoute.substr(0, 58);
    const Want wants[] = {
        {"SCHEMA", "SALES", "REL1"},
        {"PLAIN", "PLAIN", ""},
        {"S", "T.U", cutRoute},
        {std::string(38, 'x'), "T", ""},
    };
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(Field(record.entries[t], 0, 40), wants[t].schema) << t;
        EXPECT_EQ(Field(record.entries[t], 40, 40), wants[t].table) << t;
        EXPECT_EQ(Field(record.entries[t], 80, 60), wants[t].route) << t;
    }
    CQDEPLayoutNew::FreeCPInfoForBeginOperation(&record, 1);
    delete cell.point;
}

} // namespace
