// The formats of the data-item interface: the output format with its checks and the code table, the
// defaults by method, analyses and column, their recomputation when the method changes, the display
// format, the column's own format and the data-type text from the catalogue.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dataitem_test_support.h"

// The unit tests' way to the interface's private text builder.
class DataItemTextProbe {
public:
    // The text depends on the item as well as on the arguments: the builder takes its catalogue
    // context from the item's session, and passes a null context when the item has none.
    static std::string DataTypeString(CDataItem& item, int type, long precision, long scale) {
        return item.CreateDataTypeString(type, precision, scale);
    }
};

namespace {

using lumo::testing::Column;
using lumo::testing::DataItemObject;
using lumo::testing::kCharColumn;
using lumo::testing::kDecimalColumn;
using lumo::testing::kFloatColumn;
using lumo::testing::kFormCount;
using lumo::testing::kFormMax;
using lumo::testing::kFormNop;
using lumo::testing::kIntegerColumn;
using lumo::testing::kSmallintColumn;
using lumo::testing::RaisedBy;

// Function numbers that the trace tests hand to Records to pick out the calls they look at. They
// are literals, so they do not follow a change to the kDi constants with which the implementation
// opens its frames.
constexpr unsigned kGetDefaultDataFormat = 4023;
constexpr unsigned kGetOriginalDataFormat = 4024;

using Triple = std::vector<int>;

// Adds a view of the format as the item holds it, past GetDataFormat and its code conversion, so a
// wrong entry in the conversion table cannot cancel itself out between setter and getter.
class DataItemFormatTest : public lumo::testing::DataItemTest {
protected:
    // Answers type, precision and scale in that order, with the stored type code: DECIMAL is 4
    // here but 2 at the interface, and "no type set" reads as 0xFFFF rather than 5.
    static Triple Stored(DataItemObject& item) {
        DataDetailProbe in(item);
        return {static_cast<int>(in.Number("accuracy type")), static_cast<int>(in.Number("accuracy precision")),
                static_cast<int>(in.Number("accuracy scale"))};
    }
};

TEST_F(DataItemFormatTest, SetDataFormatChecksTypePrecisionScaleAndIntoMode) {
    struct Case {
        int type, precision, scale, into;
        int code;      // -1: accepted
        Triple stored; // afterwards; empty: as before
    };
    // Code 43 refuses the precision, 44 the scale and 38 any other argument. Precision must lie in
    // 1 to 38 and scale in 0 to the precision, so 38,38 passes and 10,11 does not. SMALLINT,
    // INTEGER and FLOAT drop both numbers unchecked, which is why 99,99 is stored as 0,0. Type 5,
    // which GetDataFormat answers for "no type", is refused here, so a format that was read cannot
    // always be set again.
    const Case cases[] = {
        {2, 38, 38, 0, -1, {4, 38, 38}}, {3, 1, 0, 1, -1, {3, 1, 0}},
        {2, 39, 0, 0, 43, {}},           {3, 0, 0, 0, 43, {}},
        {3, 10, 11, 0, 44, {}},          {2, 10, -1, 0, 44, {}},
        {0, 99, 99, 0, -1, {1, 0, 0}},   {1, 7, 3, 0, -1, {2, 0, 0}},
        {4, 7, 3, 1, -1, {5, 0, 0}},     {5, 10, 2, 0, 38, {}},
        {6, 10, 0, 0, 38, {}},           {-1, 10, 2, 0, 38, {}},
        {1, 0, 0, 2, 38, {2, 0, 0}}, // stored before the into mode is refused
    };
    for (const Case& c : cases) {
        // A fresh item for each case keeps the format of an accepted one from becoming the
        // "before" of the next.
        auto item = Item(kDecimalColumn);
        const Triple before = Stored(*item);
        EXPECT_EQ(RaisedBy([&] { item->SetDataFormat(c.type, c.precision, c.scale, c.into); }).code, c.code)
            << c.type << " " << c.precision << " " << c.scale << " " << c.into;
        EXPECT_EQ(Stored(*item), c.stored.empty() ? before : c.stored) << c.type << " " << c.precision;
        if (c.code == -1) {
            EXPECT_EQ(item->GetIntoMode(), c.into);
        }
    }
    // The same late refusal seen through the interface: the call raises 38, yet INTEGER is already
    // stored as 2 and reads back as type 1.
    auto item = Item(kDecimalColumn);
    EXPECT_EQ(RaisedBy([&] { item->SetDataFormat(1, 0, 0, 2); }).code, 38);
    int type = 0, precision = 0, scale = 0, into = 0;
    item->GetDataFormat(&type, &precision, &scale, &into);
    EXPECT_EQ(type, 1);
}

// A character item outside the counting methods and a NOP item keep the column's type: the format
// is reset whatever the arguments, without a refusal.
TEST_F(DataItemFormatTest, CharacterAndNopItemsResetTheFormat) {
    struct Case {
        Column column;
        uint16_t form;
        Triple stored;
    };
    // The reset stores 0xFFFF with the column's own precision and scale, hence 20,0 and 10,2
    // rather than the 9,1 passed in. The counting form on the character column takes the normal
    // path, where DECIMAL 9,1 is stored with code 4.
    const Case cases[] = {
        {kCharColumn, kFormMax, {0xFFFF, 20, 0}},
        {kDecimalColumn, kFormNop, {0xFFFF, 10, 2}},
        {kCharColumn, kFormCount, {4, 9, 1}},
    };
    for (const Case& c : cases) {
        auto item = Item(c.column);
        // The form is written straight into the item because SetAggMethod would also recompute the
        // format.
        DataDetailProbe(*item).SetNumber("form", c.form);
        // INTEGER with 0,0 matches none of the expected results, so a SetDataFormat that did
        // nothing would be noticed.
        item->SetAccuracy(2, 0, 0);
        EXPECT_EQ(RaisedBy([&] { item->SetDataFormat(2, 9, 1, 0); }).code, -1) << c.form;
        EXPECT_EQ(Stored(*item), c.stored) << c.form;
        // All four arguments are bad here. The two resetting items return before looking at them,
        // while the counting item reaches the type switch and is refused with 38 for type 7.
        EXPECT_EQ(RaisedBy([&] { item->SetDataFormat(7, 99, 99, 9); }).code, c.form == kFormCount ? 38 : -1);
    }
    EXPECT_EQ(Item(kCharColumn)->GetDataType(), 2u);
    EXPECT_EQ(Item(kDecimalColumn)->GetDataType(), 1u);
}

// Codes 0 and 12 are not in the table and must read as 5, the same answer as for "no type set".
TEST_F(DataItemFormatTest, GetDataFormatConvertsTheStoredTypeByTheTable) {
    // stored code -> interface code; 2 and 3 are swapped against 4 and 3, 7 and 8 against 8 and 7
    const std::pair<uint16_t, int> codes[] = {{1, 0}, {2, 1}, {4, 2}, {3, 3}, {5, 4}, {6, 6},
                                              {8, 7}, {7, 8}, {9, 9}, {0, 5}, {12, 5}};
    auto item = Item(kDecimalColumn);
    for (const auto& [stored, type] : codes) {
        item->SetAccuracy(stored, 10, 2);
        // The into mode starts at 7 so that the 0 expected below proves the getter wrote it.
        int answer = -1, precision = 0, scale = 0, into = 7;
        item->GetDataFormat(&answer, &precision, &scale, &into);
        EXPECT_EQ(answer, type) << stored;
        EXPECT_EQ(std::vector<int>({precision, scale, into}), std::vector<int>({10, 2, 0}));
    }
    // The stored into mode may be any number, and the getter reduces whatever is not zero to 1.
    // SetDataFormat itself would refuse a 5.
    item->SetIntoMode(5);
    int type = 0, precision = 0, scale = 0, into = 0;
    item->GetDataFormat(&type, &precision, &scale, &into);
    EXPECT_EQ(into, 1);
}

TEST_F(DataItemFormatTest, TheDefaultFormatFollowsMethodAnalysesAndColumn) {
    struct Case {
        Column column;
        // method, accumulate, ratio, abc, rank, difference, comparison, previous method, unit kind
        std::vector<int> in;
        Triple out;
    };
    // Columns at the edges of the rules. An average adds 2 to precision and scale up to 38 digits:
    // 37,5 would need 39, so it becomes 38 with scale 5 + 38 - 37 = 6, and 38,5 stays as it is.
    // Code 12 is outside the table and counts as DECIMAL, whereas 0xFFFF is in it and gives type
    // 5.
    const Column decimal37{4, 37, 5}, decimal38{4, 38, 5}, nchar{8, 12, 0}, varchar{7, 30, 0}, unknown{0xFFFF, 0, 0},
        odd{12, 4, 1}, wide{3, 38, 2};
    // Later rules override earlier ones. A ratio gives 5,2 for sums and counts unless ABC is on as
    // well; rank gives INTEGER whatever the method; a comparison by previous method 2 or 4
    // replaces even that, with 5,2 for unit kind 2 and 7,0 for kind 1. A sum adds 7 digits, so
    // 10,2 becomes 17,2, while the NUMERIC 38,2 column stays at 38 and turns into DECIMAL.
    const Case cases[] = {
        {decimal37, {2, 0, 0, 0, 2, 2, 2, 1, 1}, {2, 38, 6}},
        {decimal38, {2, 0, 0, 0, 2, 2, 2, 1, 1}, {2, 38, 5}},
        {kSmallintColumn, {2, 0, 0, 0, 2, 2, 2, 1, 1}, {2, 7, 2}},
        {kIntegerColumn, {14, 0, 0, 0, 2, 2, 2, 1, 1}, {2, 12, 2}},
        {kFloatColumn, {15, 0, 0, 0, 2, 2, 2, 1, 1}, {4, 0, 0}},
        {kCharColumn, {2, 0, 0, 0, 2, 2, 2, 1, 1}, {2, 7, 2}},
        {kDecimalColumn, {0, 0, 0, 0, 2, 2, 2, 1, 1}, {2, 17, 2}},
        {wide, {0, 1, 0, 0, 2, 2, 2, 1, 1}, {2, 38, 2}},
        {kDecimalColumn, {0, 0, 1, 1, 2, 2, 2, 1, 1}, {2, 17, 2}},
        {kDecimalColumn, {0, 0, 1, 0, 2, 2, 2, 1, 1}, {2, 5, 2}},
        {kSmallintColumn, {0, 0, 0, 0, 2, 2, 2, 1, 1}, {1, 0, 0}},
        {kFloatColumn, {0, 0, 0, 0, 2, 2, 2, 1, 1}, {4, 0, 0}},
        {kCharColumn, {0, 0, 0, 0, 2, 2, 2, 1, 1}, {1, 0, 0}},
        {kDecimalColumn, {6, 0, 1, 0, 2, 2, 2, 1, 1}, {2, 5, 2}},
        {kDecimalColumn, {5, 0, 1, 1, 2, 2, 2, 1, 1}, {1, 0, 0}},
        {kDecimalColumn, {8, 0, 1, 0, 2, 2, 2, 1, 1}, {1, 0, 0}},
        {kDecimalColumn, {9, 0, 0, 0, 2, 2, 2, 1, 1}, {1, 0, 0}},
        {kDecimalColumn, {3, 0, 0, 0, 2, 2, 2, 1, 1}, {3, 10, 2}},
        {decimal37, {4, 0, 0, 0, 2, 2, 2, 1, 1}, {2, 37, 5}},
        {nchar, {1, 0, 0, 0, 2, 2, 2, 1, 1}, {7, 12, 0}},
        {varchar, {18, 0, 0, 0, 2, 2, 2, 1, 1}, {8, 30, 0}},
        {unknown, {3, 0, 0, 0, 2, 2, 2, 1, 1}, {5, 0, 0}},
        {odd, {3, 0, 0, 0, 2, 2, 2, 1, 1}, {2, 4, 1}},
        {wide, {10, 0, 0, 0, 2, 2, 2, 1, 1}, {2, 38, 2}},
        {kDecimalColumn, {10, 0, 0, 0, 2, 2, 2, 1, 1}, {2, 11, 2}},
        {kIntegerColumn, {10, 0, 0, 0, 2, 2, 2, 1, 1}, {1, 0, 0}},
        {kDecimalColumn, {11, 0, 0, 0, 2, 2, 2, 1, 1}, {4, 0, 0}},
        {kDecimalColumn, {17, 0, 0, 0, 2, 2, 2, 1, 1}, {4, 0, 0}},
        {kDecimalColumn, {19, 0, 0, 0, 2, 2, 2, 1, 1}, {2, 18, 2}},
        {kDecimalColumn, {2, 0, 0, 0, 1, 2, 2, 1, 1}, {1, 0, 0}},
        {kDecimalColumn, {11, 0, 0, 0, 1, 1, 2, 1, 1}, {1, 0, 0}},
        {kDecimalColumn, {2, 0, 0, 0, 2, 1, 1, 2, 2}, {2, 5, 2}},
        {kDecimalColumn, {2, 0, 0, 0, 1, 2, 1, 4, 1}, {2, 7, 0}},
        {kDecimalColumn, {2, 0, 0, 0, 2, 2, 1, 1, 2}, {2, 12, 4}},
        {kDecimalColumn, {2, 0, 0, 0, 2, 2, 1, 3, 1}, {2, 12, 4}},
        {kDecimalColumn, {2, 0, 0, 0, 2, 2, 2, 9, 9}, {2, 12, 4}}, // unchecked without comparison
    };
    for (const Case& c : cases) {
        auto item = Item(c.column);
        const std::vector<int>& a = c.in;
        Triple out = {-1, -1, -1};
        item->GetDefaultDataFormat(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], &out[0], &out[1], &out[2]);
        EXPECT_EQ(out, c.out) << ::testing::PrintToString(c.in) << " on type " << c.column.type;
    }
}

TEST_F(DataItemFormatTest, TheDefaultFormatRefusesValuesOutsideTheirRange) {
    // Each row spoils one argument of an otherwise valid call. Accumulate, ratio and ABC are 0 or
    // 1, but rank, difference and comparison are 1 for on and 2 for off, so a 0 is refused there.
    // The last three rows switch the comparison on, since the previous method and unit kind are
    // not checked without it.
    const std::vector<int> refused[] = {
        {20, 0, 0, 0, 2, 2, 2, 1, 1}, {-1, 0, 0, 0, 2, 2, 2, 1, 1}, {0, 2, 0, 0, 2, 2, 2, 1, 1},
        {0, 0, -1, 0, 2, 2, 2, 1, 1}, {0, 0, 0, 2, 2, 2, 2, 1, 1},  {0, 0, 0, 0, 0, 2, 2, 1, 1},
        {0, 0, 0, 0, 2, 3, 2, 1, 1},  {0, 0, 0, 0, 2, 2, 0, 1, 1},  {0, 0, 0, 0, 2, 2, 1, 0, 1},
        {0, 0, 0, 0, 2, 2, 1, 5, 1},  {0, 0, 0, 0, 2, 2, 1, 1, 3},
    };
    auto item = Item(kDecimalColumn);
    for (const std::vector<int>& a : refused) {
        Triple out = {-1, -1, -1};
        EXPECT_EQ(RaisedBy([&] {
                      item->GetDefaultDataFormat(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], &out[0], &out[1],
                                                 &out[2]);
                  }).code,
                  38)
            << ::testing::PrintToString(a);
        // The checks come before the results are written, so a refused call leaves the caller's
        // variables alone.
        EXPECT_EQ(out, Triple({-1, -1, -1}));
    }
}

TEST_F(DataItemFormatTest, TheShortFormsFillInTheirDefaultsAndTheTraceShowsTheLongForm) {
    auto item = Item(kDecimalColumn, Session());
    Triple six = {-1, -1, -1}, four = {-1, -1, -1};
    item->GetDefaultDataFormat(2, 0, 0, 0, 1, 2, &six[0], &six[1], &six[2]);
    EXPECT_EQ(six, Triple({1, 0, 0}));
    item->GetDefaultDataFormat(2, 0, 0, 0, &four[0], &four[1], &four[2]);
    EXPECT_EQ(four, Triple({2, 12, 4}));

    const auto records = Records({kGetDefaultDataFormat});
    // Three records for each of the two calls: an empty entry without a session, the entry with
    // its arguments, and the exit. The short forms open no frame of their own, so the four-setting
    // form, which passes through the six-setting one, still leaves just three.
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[0].session, lumo::testing::TracePointer(nullptr));
    EXPECT_EQ(records[0].text, "");
    EXPECT_EQ(records[1].session, lumo::testing::TracePointer(item->GetSession()));
    EXPECT_EQ(records[1].text, "nAggMethod=2, bIsUse_Acc=0, bIsUse_Ratio=0, bIsUse_ABC=0, bIsUse_Rank=1, "
                               "bIsUse_Diff=2, bIsUse_CompPrev=2, nPrevMethod=1, nPrevUnitKind=1");
    EXPECT_EQ(records[2].kind, 2u);
    EXPECT_EQ(records[2].text, "nDataType=1, nPrecision=0, nScale=0");
    EXPECT_EQ(records[4].text, "nAggMethod=2, bIsUse_Acc=0, bIsUse_Ratio=0, bIsUse_ABC=0, bIsUse_Rank=2, "
                               "bIsUse_Diff=2, bIsUse_CompPrev=2, nPrevMethod=1, nPrevUnitKind=1");
    EXPECT_EQ(records[5].text, "nDataType=2, nPrecision=12, nScale=4");
}

// The format follows the method and the analyses whenever they change; the into mode stays.
TEST_F(DataItemFormatTest, ChangeDataFormatStoresTheDefaultOfTheItemsSettings) {
    auto item = Item(kSmallintColumn);
    item->SetIntoMode(1);
    // ChangeDataFormat is not called here: setting the method has to bring the format along by
    // itself. An average over SMALLINT gives DECIMAL 7,2, stored with code 4.
    item->SetAggMethod(KEST_DATAITEM_METHOD_AVG);
    EXPECT_EQ(Stored(*item), Triple({4, 7, 2}));
    EXPECT_EQ(item->GetIntoMode(), 1);

    item->SetAggMethod(KEST_DATAITEM_METHOD_SUM);
    // The second argument is the ratio. Alone, without ABC, it turns the sum's INTEGER into
    // DECIMAL 5,2.
    item->SetORFrom(0, 1, 0);
    item->ChangeDataFormat();
    EXPECT_EQ(Stored(*item), Triple({4, 5, 2}));
    item->SetORFrom(0, 0, 0);
    // Rank is on, so the default is interface type 1, INTEGER, which is stored as 2.
    item->SetRankInfo(1, 0, 0, 0);
    item->ChangeDataFormat();
    EXPECT_EQ(Stored(*item), Triple({2, 0, 0}));
}

TEST_F(DataItemFormatTest, TheColumnsOwnFormatIsRefusedForACalculatedItem) {
    auto item = Item({4, 10, 2}, Session());
    int type = -1, precision = -1, scale = -1;
    item->GetOriginalDataFormat(&type, &precision, &scale);
    EXPECT_EQ(Triple({type, precision, scale}), Triple({2, 10, 2}));
    const auto records = Records({kGetOriginalDataFormat});
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2].text, "nDataType=2, nPrecision=10, nScale=2");

    // Column code 0 lies outside 1 to 9, so the type keeps the caller's -1 while precision and
    // scale are still filled in.
    auto odd = Item({0, 3, 1});
    type = -1;
    odd->GetOriginalDataFormat(&type, &precision, &scale);
    EXPECT_EQ(Triple({type, precision, scale}), Triple({-1, 3, 1}));

    auto calculated = CalculatedItem();
    EXPECT_EQ(RaisedBy([&] { calculated->GetOriginalDataFormat(&type, &precision, &scale); }).code, 19);
}

TEST_F(DataItemFormatTest, TheDisplayFormatKeepsWidthAndGrouping) {
    struct Case {
        int widthSet, width, comma;
        int code;    // -1: accepted
        Triple read; // width set, width, comma read afterwards
    };
    // A new item reads as 0,0,1, no width and grouping on, and that is what refusals of the width
    // or its switch leave behind. The width is checked even when it is not to be set, so 0,500 is
    // refused, while 0,12 is accepted and the 12 dropped. Width 0 is a set width, distinct from
    // none.
    const Case cases[] = {
        {1, 256, 1, -1, {1, 256, 1}}, {1, 0, 0, -1, {1, 0, 0}},   {0, 12, 1, -1, {0, 0, 1}},
        {1, 257, 1, 38, {0, 0, 1}},   {0, 500, 0, 38, {0, 0, 1}}, {1, -1, 0, 38, {0, 0, 1}},
        {2, 10, 0, 38, {0, 0, 1}},    {1, 10, 2, 38, {1, 10, 1}}, // the width is stored first
    };
    for (const Case& c : cases) {
        auto item = Item(kDecimalColumn);
        EXPECT_EQ(RaisedBy([&] { item->SetDisplayFormat(c.widthSet, c.width, c.comma); }).code, c.code)
            << c.widthSet << " " << c.width << " " << c.comma;
        Triple read = {-1, -1, -1};
        item->GetDisplayFormat(&read[0], &read[1], &read[2]);
        EXPECT_EQ(read, c.read) << c.widthSet << " " << c.width << " " << c.comma;
    }
    auto item = Item(kDecimalColumn);
    item->SetDisplayFormat(0, 0, 0);
    EXPECT_EQ(item->GetWidth(), 0xFFFFFFFFul);
    // The getter tests the low 16 bits alone, so 0x1FFFF reads as unset although it differs from
    // the 0xFFFFFFFF that the setter stores.
    item->SetWidth(0x1FFFF); // the low half marks "no width"
    Triple read = {-1, -1, -1};
    item->GetDisplayFormat(&read[0], &read[1], &read[2]);
    EXPECT_EQ(read, Triple({0, 0, 0}));
}

TEST_F(DataItemFormatTest, TheDataTypeTextComesFromTheCatalogue) {
    auto item = Item(kDecimalColumn, Session());
    // The types here are stored codes, not interface ones: 3 is NUMERIC and 4 DECIMAL. Numeric
    // types with both numbers show "(12,3)", character types the length alone, and SMALLINT,
    // INTEGER and FLOAT ignore what is passed. Codes outside 1 to 9 give an empty text.
    const std::pair<std::vector<long>, std::string> cases[] = {
        {{1, 5, 0}, "Number SMALLINT"},
        {{2, 10, 0}, "Number INTEGER"},
        {{3, 12, 3}, "Number NUMERIC(12,3)"},
        {{4, 10, 2}, "Number DECIMAL(10,2)"},
        {{5, 0, 0}, "Number FLOAT"},
        {{6, 20, 0}, "Text CHAR(20)"},
        {{7, 30, 0}, "Text VARCHAR(30)"},
        {{8, 8, 0}, "Wide text NCHAR(8)"},
        {{9, 4, 0}, "Wide text NVARCHAR(4)"},
        {{10, 1, 1}, ""},
        {{0, 1, 1}, ""},
        {{65535, 1, 1}, ""},
    };
    for (const auto& [in, text] : cases)
        EXPECT_EQ(DataItemTextProbe::DataTypeString(*item, static_cast<int>(in[0]), in[1], in[2]), text) << in[0];
}

} // namespace
