// The INTO clause on the data items of a real document's page: the column definitions by flags,
// server version, type code, character and typed flags and rounding; the data column names by part
// number; the LUMLBI text and format of calculated items and their refusals; the two INTO forms.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "command/clauses.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "objects/datadetailobject.h"
#include "objects/docpage.h"

namespace {

using Words = CQDESInto::WordList;
using IntoNumbers = CQDESInto::NumberList;

template <class List, class V> List Of(std::initializer_list<V> values) {
    List list;
    for (V v : values)
        list.Add(v);
    return list;
}

// Per data item: type code, precision, scale, in-table, character, typed, rounding kind.
struct ItemFlags {
    unsigned int type = 2;
    unsigned short precision = 0, scale = 0;
    unsigned int inTable = 1;
    unsigned short character = 0, typed = 1, rounding = 0;
};

class AggIntoTest : public ::testing::Test {
protected:
    AggIntoTest() : document_(std::make_unique<CZovEdizDoc>()) {}

    CZovEdizDocPageNew* Page(int i = 0) {
        LUMCArray<void*, void*> pages;
        document_->GetDocumentPageArray(&pages);
        return static_cast<CZovEdizDocPageNew*>(pages.GetAt(i));
    }
    CQDELDataDetailObjectNew* Add(const std::string& id) {
        auto* item = new CQDELDataDetailObjectNew();
        item->SetData(LUMCString(id), LUMCString("S.T"), LUMCString(id), 0, 3, 1);
        Page()->GetLayoutObject()->GetDataList()->GetDataArray()->Add(item);
        return item;
    }
    CQDELDataDetailObjectNew* Calculated(const std::string& id, const std::string& format,
                                         std::initializer_list<CQDELDataDetailObjectNew*> uses) {
        CQDELDataDetailObjectNew* item = Add(id);
        item->SetAsExpObject();
        item->SetExpFormat(LUMCString(format));
        for (CQDELDataDetailObjectNew* use : uses)
            item->AddUseDataObjects(use);
        return item;
    }
    // SetCommand with one flag set per data item (in order), `num` NUM and `side` SIDE columns.
    int Set(CQDESInto& into, const std::vector<ItemFlags>& items, unsigned int num = 0, unsigned int side = 0,
            int charLength = 20, int part = 0) {
        Words precisions, scales, characters, typed, rounding;
        IntoNumbers types, inTable;
        for (const ItemFlags& f : items) {
            precisions.Add(f.precision);
            scales.Add(f.scale);
            types.Add(f.type);
            inTable.Add(f.inTable);
            characters.Add(f.character);
            typed.Add(f.typed);
            rounding.Add(f.rounding);
        }
        return into.SetCommand(Page(), num, side, precisions, scales, types, inTable, characters, charLength, typed,
                               rounding, part);
    }
    static std::string Into(const CQDESInto& into, const char* table = "LUMAGGA1") {
        LUMCString out;
        into.MakeCommand(out, LUMCString(table));
        return out.bytes();
    }
    static std::vector<std::string> Names(const CQDESInto& into) {
        CQDESInto::TextList names;
        names.Add(LUMCString("LATER"));
        into.GetColumnNames(&names);
        std::vector<std::string> out;
        for (int i = 0; i < names.GetSize(); ++i)
            out.push_back(names.GetAt(i).bytes());
        return out;
    }

    std::unique_ptr<CZovEdizDoc> document_;
};

TEST_F(AggIntoTest, DefinitionsByFormAndServerVersion) {
    struct Case {
        int cross, bottom;
        long version;
        unsigned int num, side;
        const char* into;
    };
    const Case cases[] = {
        {1, 0, 30200000, 2, 1, "INTO LUMAGGA1(ORD,RKD,NUM1 INT NULL,NUM2 INT NULL,SIDE1 NULL,DATA1A INTEGER NULL)"},
        {1, 0, 30199999, 2, 1, "INTO LUMAGGA1(ORD,NUM1 INT NULL,NUM2 INT NULL,SIDE1 NULL,DATA1A INTEGER NULL)"},
        {0, 1, 30200000, 1, 0, "INTO LUMAGGA1(ORD,NUM1 INT NULL,DATA1A INTEGER NULL)"},
        {0, 1, 50200010, 0, 0, "INTO LUMAGGA1(ORD,DATA1A INTEGER NULL ROUNDING(5))"},
        // Without the flags the leading comma goes; an old server writes the table name alone.
        {0, 0, 30200000, 0, 0, "INTO LUMAGGA1(DATA1A INTEGER NULL)"},
        {0, 0, 30199999, 0, 0, "INTO LUMAGGA1"},
    };
    Add("D1");
    for (const Case& c : cases) {
        CQDESInto into(c.cross, c.bottom, c.version);
        EXPECT_EQ(Set(into, {ItemFlags{}}, c.num, c.side), 1);
        EXPECT_EQ(Into(into), c.into) << c.version;
        LUMCString part;
        EXPECT_EQ(into.MakeCommand(part, 3), 1);
        EXPECT_EQ(part.bytes().rfind("INTO PUMZ3(", 0), 0U) << part.bytes();
        // No calculated item: the texts stay empty of columns.
        EXPECT_EQ(into.GetLumlbi().bytes(), "LUMLBI ");
        EXPECT_EQ(into.GetFormatForLumlbi().bytes(), "()");
    }
    CQDESInto cross(1, 0, 30200000);
    ASSERT_EQ(Set(cross, {ItemFlags{}}, 2, 1), 1);
    EXPECT_EQ(Names(cross), (std::vector<std::string>{"SIDE1", "DATA1A", "LATER"}));
}

TEST_F(AggIntoTest, ColumnTypesAndRounding) {
    struct Case {
        int cross;
        long version;
        ItemFlags flags;
        const char* definitions; // behind "INTO T("
    };
    const Case cases[] = {
        {0, 50200010, {3, 10, 2, 1, 0, 1, 1}, "DATA1A NUMERIC(10,2) NULL ROUNDING(0)"},
        {0, 50200010, {4, 7, 3, 1, 0, 1, 2}, "DATA1A DECIMAL(7,3) NULL ROUNDING(9)"},
        {0, 50200010, {1, 0, 0, 1, 0, 1, 7}, "DATA1A SMALLINT NULL ROUNDING(5)"},
        {0, 50200009, {5, 0, 0, 1, 0, 1, 1}, "DATA1A FLOAT NULL"},
        {0, 50200010, {7, 0, 0, 1, 0, 1, 1}, "DATA1A NULL"},
        {0, 50200010, {0, 0, 0, 1, 0, 1, 0}, "DATA1A NULL ROUNDING(5)"},
        // Untyped without the cross-table flag: no type and no rounding.
        {0, 50200010, {2, 0, 0, 1, 0, 0, 1}, "DATA1A NULL"},
        // A character item of the cross table: its length, never a rounding; typed or not.
        {1, 50200010, {2, 0, 0, 1, 1, 0, 1}, "ORD,RKD,DATA1A CHAR(20) NULL"},
        {1, 50200010, {2, 0, 0, 1, 0, 0, 1}, "ORD,RKD,DATA1A INTEGER NULL ROUNDING(0)"},
    };
    Add("D1");
    for (const Case& c : cases) {
        CQDESInto into(c.cross, 0, c.version);
        ASSERT_EQ(Set(into, {c.flags}), 1);
        EXPECT_EQ(Into(into, "T"), std::string("INTO T(") + c.definitions + ")") << c.definitions;
    }
}

TEST_F(AggIntoTest, ItemsOutsideTheTableAndPartNumbers) {
    Add("D1");
    Add("D2");
    CQDESInto into(0, 0, 50200010);
    ItemFlags outside;
    outside.inTable = 0;
    ASSERT_EQ(Set(into, {outside, ItemFlags{}}, 0, 0, 20, 2), 1);
    EXPECT_EQ(Into(into, "T"), "INTO T(DATA2A2A INTEGER NULL ROUNDING(5))");
    EXPECT_EQ(Names(into), (std::vector<std::string>{"DATA2A1A", "DATA2A2A", "LATER"}));

    // Short arrays (against the one-entry-per-item contract) count the missing entries as 0: the
    // second item is outside the table rather than read past the arrays.
    CQDESInto shorter(0, 0, 50200010);
    ASSERT_EQ(Set(shorter, {ItemFlags{}}), 1);
    EXPECT_EQ(Into(shorter, "T"), "INTO T(DATA1A INTEGER NULL ROUNDING(5))");
    EXPECT_EQ(Names(shorter), (std::vector<std::string>{"DATA1A", "DATA2A", "LATER"}));

    // Nothing defined: neither INTO form is made and out is left alone.
    CQDESInto none(0, 0, 50200010);
    ASSERT_EQ(Set(none, {outside, outside}), 1);
    LUMCString out("kept");
    EXPECT_EQ(none.MakeCommand(out, 1), 0);
    EXPECT_EQ(none.MakeCommand(out, LUMCString("T")), 0);
    EXPECT_EQ(out.bytes(), "kept");
}

TEST_F(AggIntoTest, CalculatedItemsWriteTheLumlbiTextAndFormat) {
    CQDELDataDetailObjectNew* d1 = Add("D1");
    CQDELDataDetailObjectNew* d2 = Add("D2");
    CQDELDataDetailObjectNew* d3 = Calculated("D3", "?*100/?", {d1, d2});
    Calculated("D4", "?-?", {d3, d1});
    CQDESInto into(1, 0, 50200010);
    // With calculated items the part number does not name the columns.
    ASSERT_EQ(Set(into, {ItemFlags{}, {3, 9, 1, 1, 0, 1, 1}, ItemFlags{}, ItemFlags{}}, 1, 1, 20, 2), 1);
    EXPECT_EQ(into.GetLumlbi().bytes(), "LUMLBI EXP.ORD,EXP.RKD,EXP.NUM1,EXP.SIDE1,EXP.DATA1A,EXP.DATA2A,"
                                        "EXP.DATA1A*100/EXP.DATA2A AS DATA3A,DATA3A-EXP.DATA1A AS DATA4A");
    EXPECT_EQ(into.GetFormatForLumlbi().bytes(), "(ORD,RKD,NUM1 INT NULL,SIDE1 NULL,DATA1A INTEGER NULL ROUNDING(5),"
                                                 "DATA2A NUMERIC(9,1) NULL ROUNDING(0),DATA3A INTEGER NULL ROUNDING(5),"
                                                 "DATA4A INTEGER NULL ROUNDING(5))");
    // The definitions keep the names and " NULL"; the types went to the format, and the
    // calculated items define nothing.
    EXPECT_EQ(Into(into, "T"), "INTO T(ORD,RKD,NUM1 INT NULL,SIDE1 NULL,DATA1A NULL,DATA2A NULL)");
    EXPECT_EQ(Names(into), (std::vector<std::string>{"SIDE1", "DATA1A", "DATA2A", "DATA3A", "DATA4A", "LATER"}));
}

TEST_F(AggIntoTest, ACalculatedItemThatCannotBeWrittenFails) {
    struct Case {
        const char* format;
        int uses;
    };
    const Case cases[] = {{"?+?", 1}, {"", 1}, {"?", 0}};
    for (const Case& c : cases) {
        document_ = std::make_unique<CZovEdizDoc>();
        CQDELDataDetailObjectNew* d1 = Add("D1");
        if (c.uses == 1)
            Calculated("D2", c.format, {d1});
        else
            Calculated("D2", c.format, {});
        CQDESInto into(0, 0, 30200000);
        EXPECT_EQ(Set(into, {ItemFlags{}, ItemFlags{}}), 0) << c.format;
        // What was built before the item stays.
        EXPECT_EQ(Into(into, "T"), "INTO T(DATA1A NULL)") << c.format;
    }
}

} // namespace
