// The two conditions of a data item: the type bits, bounds and lists as set and read, the one-line
// display texts of both conditions (fragments, trimming, shortening at a character boundary), the
// completion from the dictionary on first use, the true/false mode and the required flag.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "answer_rules.h"
#include "callframe.h"
#include "catalogue_writer.h"
#include "datadetail_probe.h"
#include "objects/datadetailobject.h"
#include "objects_test_support.h"
#include "peer_session_test_support.h"
#include "scoped_machine_root.h"
#include "session/session.h"

namespace {

using lumvw::testing::AnswerRule;
using lumvw::testing::Le16;
using Item = CQDELDataDetailObjectNew;
using lumo::testing::RaisedBy;

// The values keep their order, which matters because the item hands its lists out and displays
// them last value first.
Item::StringArray Strings(const std::vector<std::string>& values) {
    Item::StringArray out;
    for (const std::string& v : values)
        out.Add(LUMCString(v));
    return out;
}

// The bar goes in only once something has been collected, so {"ab", "cd"} gives "ab|cd" and an
// empty array gives an empty text.
std::string Joined(const Item::StringArray& values) {
    std::string out;
    for (const LUMCString& v : values)
        out += (out.empty() ? "" : "|") + v.bytes();
    return out;
}

// ---- Setting and reading ------------------------------------------------------------------------

class DataItemConditionTest : public lumo::testing::TracedTest {};

// The bits are 1 not null, 2 range, 4 list, 8 null and, for the having type only, 16 none. Not
// null drops the other three: all four flags set store 1, not 15. None in turn beats not null, so
// the case with both stores 1 in the plain type and 16 in the having type.
TEST_F(DataItemConditionTest, TypeBitsAreStoredAsBitsAndNotNullOrNoneStandAlone) {
    struct Case {
        int notNull, range, list, null, none;
        int stored, storedHaving;
    } const cases[] = {
        {1, 1, 1, 1, 0, 1, 1},  {0, 1, 0, 1, 0, 10, 10}, {0, 1, 1, 1, 0, 14, 14},
        {0, 0, 0, 0, 0, 0, 16}, {1, 0, 0, 0, 1, 1, 16},  {0, 0, 1, 0, 0, 4, 4},
    };
    for (const Case& c : cases) {
        Item item;
        DataDetailProbe in(item);
        item.SetConditionType(c.notNull, c.range, c.list, c.null);
        item.SetConditionTypeHaving(c.notNull, c.range, c.list, c.null, c.none);
        EXPECT_EQ(in.Number("condition type"), c.stored) << c.stored;
        // Starting from -1 makes an output the getter fails to write show up in the checks below.
        int bits[5] = {-1, -1, -1, -1, -1};
        // A having type of 0 reads back as "none" and stays so.
        EXPECT_EQ(item.GetConditionTypeHaving(&bits[0], &bits[1], &bits[2], &bits[3], &bits[4]), 1);
        EXPECT_EQ(in.Number("having condition type"), c.storedHaving);
        // The sum checks the whole value and the loop below checks that each output carries its
        // own bit or 0. Range with null gives 0 + 2 + 0 + 8 + 0 = 10.
        EXPECT_EQ(bits[0] + bits[1] + bits[2] + bits[3] + bits[4], c.storedHaving);
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(bits[i] == 0 || bits[i] == (1 << i)) << i << " " << bits[i];
        // A plain type of 0 makes GetConditionType turn to the dictionary, as the session tests
        // show. This item has no session to ask, so only nonzero types are read back.
        if (c.stored != 0) {
            EXPECT_EQ(item.GetConditionType(&bits[0], &bits[1], &bits[2], &bits[3]), 1);
            EXPECT_EQ(bits[0] + bits[1] + bits[2] + bits[3], c.stored);
        }
    }
    // Pins the order of the outputs with literal values: each holds the value of its bit, 2 and 8,
    // and not merely 1.
    Item item;
    item.SetConditionType(0, 1, 0, 1);
    int bits[4] = {-1, -1, -1, -1};
    item.GetConditionType(&bits[0], &bits[1], &bits[2], &bits[3]);
    EXPECT_EQ(std::vector<int>(bits, bits + 4), (std::vector<int>{0, 2, 0, 8}));
}

TEST_F(DataItemConditionTest, BoundsSetTheMethodAndKeepTheOrFormFlags) {
    Item item;
    DataDetailProbe in(item);
    // The form packs flags above the method number. Setting 0x0400 | 258 over 0x0A00 | 257 must
    // give 0x0A00 | 258: the item's own flags stay, the caller's 0x0400 is dropped and only the
    // method changes. The getter then hands out 258 without the flags.
    in.SetNumber("form", 0x0A00 | 257);
    LUMCString low("100"), high("200");
    item.SetDataDetail(0x0400 | 258, low, 1, high, 2);
    EXPECT_EQ(in.Number("form"), 0x0A00 | 258);
    unsigned short form = 0, op1 = 0, op2 = 0;
    LUMCString v1, v2;
    EXPECT_EQ(item.GetDataDetail(form, v1, op1, v2, op2), 1);
    EXPECT_EQ(form, 258);
    EXPECT_STREQ(v1, "100");
    EXPECT_EQ(op1, 1);
    EXPECT_STREQ(v2, "200");
    EXPECT_EQ(op2, 2);

    CString h1("5"), h2("9");
    // Both conditions share one form, so the having setter replaces method 258 with 261 for the
    // plain condition too, while the bounds of each are held separately.
    item.SetDataDetailHaving(261, h1, 3, h2, 4);
    EXPECT_EQ(in.Number("form"), 0x0A00 | 261);
    CString o1, o2;
    EXPECT_EQ(item.GetDataDetailHaving(form, o1, op1, o2, op2), 1);
    EXPECT_EQ(form, 261);
    EXPECT_STREQ(o1, "5");
    // Packs the two operators into one number: 3 * 10 + 4 = 34.
    EXPECT_EQ(op1 * 10 + op2, 34);
    EXPECT_EQ(in.Text("condition value 1"), "100") << "the having bounds are their own";

    // The three-number form: the third accuracy value unless it is 0, else the column's place.
    in.SetNumber("position", 12);
    // The place of 3 must not show in the first call: a new item's third accuracy value is 65535,
    // which is not 0 and so wins. Once SetAccuracy puts 0 there, the same call returns 3.
    in.SetNumber("place", 3);
    unsigned short second = 0, position = 0;
    EXPECT_EQ(item.GetDataDetail(&form, &second, &position), 1);
    EXPECT_EQ(form * 100000 + second * 100 + position, 261 * 100000 + 65535 * 100 + 12);
    item.SetAccuracy(4, 10, 0);
    EXPECT_EQ(item.GetDataDetail(&form, &second, &position), 1);
    EXPECT_EQ(second, 3);
}

TEST_F(DataItemConditionTest, ListsAreCopiedInAndHandedOutLastValueFirst) {
    Item item;
    unsigned short kind = 2;
    Item::StringArray values = Strings({"ab", "cd", "ef"});
    item.SetDataDetail(kind, values);
    // Changing the caller's array after the call must not reach the item; the first value is still
    // "ab" when read back.
    values.SetAt(0, LUMCString("changed"));
    EXPECT_EQ(item.GetCharDataKind(), 2);
    // The old entry shows that the getter replaces what the array holds and does not append to it.
    Item::StringArray copy = Strings({"old"});
    EXPECT_EQ(item.GetCharDataString(&copy), 3);
    EXPECT_EQ(Joined(copy), "ab|cd|ef");

    Item::PointerArray pointers;
    // The null entry has to be gone afterwards: the size is 3, not 4. This getter fills in
    // pointers in reverse order, while GetCharDataString copies the values in the order they were
    // set.
    pointers.Add(nullptr);
    unsigned short got = 0;
    EXPECT_EQ(item.GetDataDetail(&got, &pointers), 3);
    EXPECT_EQ(got, 2);
    ASSERT_EQ(pointers.GetSize(), 3);
    EXPECT_STREQ(*static_cast<LUMCString*>(pointers.GetAt(0)), "ef");
    EXPECT_STREQ(*static_cast<LUMCString*>(pointers.GetAt(2)), "ab");
    CPtrArray mfc;
    EXPECT_EQ(item.GetDataDetail(&got, &mfc), 3);
    ASSERT_EQ(mfc.GetSize(), 3);
    // Both array types receive the same addresses, so nothing is copied for the caller. The
    // strings belong to the item, and a caller must not delete them.
    EXPECT_EQ(mfc.GetAt(1), pointers.GetAt(1)) << "the item's own strings";

    CStringArray having;
    having.Add("x");
    having.Add("y");
    unsigned short havingKind = 8;
    item.SetDataDetailHaving(havingKind, having);
    EXPECT_EQ(item.GetCharDataKindHaving(), 8);
    // The array still holds three pointers from the plain list, so a count of 2 also shows that it
    // is emptied first.
    EXPECT_EQ(item.GetDataDetailHaving(&got, &mfc), 2);
    EXPECT_STREQ(*static_cast<LUMCString*>(mfc.GetAt(0)), "y");
    EXPECT_EQ(item.GetCharDataStringHaving(&copy), 2);
    EXPECT_EQ(Joined(copy), "x|y");
    EXPECT_EQ(item.GetCharDataString(&copy), 3) << "the lists are apart";
}

TEST_F(DataItemConditionTest, TheRequiredFlag) {
    Item item;
    DataDetailProbe in(item);
    EXPECT_FALSE(item.GetRequiredCondFlag());
    // This setter keeps the number as given and the getter treats 5 as true, whereas
    // SetRequiredCondFlag stores just 0 or 1.
    item.SetIsRequiredCond(5);
    EXPECT_EQ(in.Number("required"), 5) << "stored as it is";
    EXPECT_TRUE(item.GetRequiredCondFlag());
    item.SetRequiredCondFlag(false);
    EXPECT_EQ(in.Number("required"), 0);
    item.SetRequiredCondFlag(true);
    EXPECT_EQ(in.Number("required"), 1);
    item.SetIsHaving(3);
    EXPECT_EQ(item.GetIsHaving(), 3);

    // Each of the two getter calls leaves three trace records, the result being the last, so the
    // results sit at indexes 2 and 5 in call order.
    const auto gets = Records({lumo::kDiGetRequiredCondFlag});
    ASSERT_EQ(gets.size(), 6u);
    EXPECT_EQ(gets[2].text, "return false");
    EXPECT_EQ(gets[5].text, "return true");
    EXPECT_EQ(Records({lumo::kDiSetRequiredCondFlag}).at(0).text, "required = 0");
    // Without a session the server cannot be asked whether it knows the mode; the entry is traced.
    EXPECT_EQ(RaisedBy([&] { item.SetCondTrueFalse(1); }).code, 82);
    const auto sets = Records({lumo::kDiSetCondTrueFalse});
    ASSERT_FALSE(sets.empty());
    // The entry is the last record of this setter, so the refused call traced nothing after it.
    EXPECT_EQ(sets.back().text, "iTrueFalse = 1");
}

// ---- Display texts ------------------------------------------------------------------------------

struct TextCase {
    // The bits add up as in the type: 1 not null, 2 range, 4 list, 8 null. A row with 14 therefore
    // has a range, a list and null.
    int bits;
    const char* value1;
    uint16_t op1;
    const char* value2;
    // The same number reads differently on the two bounds. On the first, 1 to 4 give "v<= ", "v<
    // ", " <=v" and " <v"; on the second they give " <=v", " <v", "v< " and "v<= ".
    uint16_t op2;
    uint16_t kind;
    std::vector<std::string> list;
    const char* text;
};

// An item headed Sales whose method is known (nothing is asked) with the condition of `c`, before
// aggregation and as the having condition.
void Configure(Item& item, const TextCase& c) {
    // The heading supplies the "Sales:" that opens the expected texts.
    item.SetHead(LUMCString("Sales"));
    LUMCString v1(c.value1), v2(c.value2);
    item.SetDataDetail(257, v1, c.op1, v2, c.op2);
    item.SetDataDetailHaving(257, v1, c.op1, v2, c.op2);
    unsigned short kind = c.kind;
    Item::StringArray values = Strings(c.list);
    item.SetDataDetail(kind, values);
    item.SetDataDetailHaving(kind, values);
    // The flags are passed as the bits' own values, such as 8 for null, while the type bit test
    // passes 1. Both count as set, and the item stores the right bit either way.
    item.SetConditionType(c.bits & 1, c.bits & 2, c.bits & 4, c.bits & 8);
    item.SetConditionTypeHaving(c.bits & 1, c.bits & 2, c.bits & 4, c.bits & 8, 0);
}

// The parts come in the order range, list, null, joined by ", ". For bits 14 they are "1<= ", "( p
// )*" and "NULL", giving "1<= , ( p )*, NULL". The blanks belong to the parts, hence the two
// spaces in "100<=  <200". With no part at all, the blank after the heading's colon goes as well.
TEST_F(DataItemConditionTest, BothConditionsReadAsOneLine) {
    // Two lower bounds, operators 1 and 3, show the first alone; an unknown operator such as 7
    // shows nothing. For lists, the kind decides where the stars stand and whether NOT comes
    // first. The values appear last first, so "ab" and "cd" read "cd, ab".
    const TextCase cases[] = {
        {2, "100", 1, "200", 2, 0, {}, "Sales: 100<=  <200"},
        {2, "50", 3, "", 0, 0, {}, "Sales:  <=50"},
        {2, "1", 2, "9", 1, 0, {}, "Sales: 1<  <=9"},
        {2, "1", 4, "9", 4, 0, {}, "Sales:  <1, 9<= "},
        {2, "1", 3, "9", 3, 0, {}, "Sales:  <=1, 9< "},
        {2, "1", 1, "9", 3, 0, {}, "Sales: 1<= "},
        {2, "", 0, "9", 3, 0, {}, "Sales: 9< "},
        {2, "", 0, "9", 2, 0, {}, "Sales:  <9"},
        {2, "1", 7, "9", 0, 0, {}, "Sales:"},
        {4, "", 0, "", 0, 2, {"ab", "cd"}, "Sales: *( cd, ab )*"},
        {4, "", 0, "", 0, 1, {"ab"}, "Sales: ( ab )*"},
        {4, "", 0, "", 0, 3, {"ab"}, "Sales: *( ab )"},
        {4, "", 0, "", 0, 4, {"ab", "cd"}, "Sales: cd, ab"},
        {4, "", 0, "", 0, 5, {"ab"}, "Sales: NOT ( ab )*"},
        {4, "", 0, "", 0, 6, {"ab"}, "Sales: NOT *( ab )*"},
        {4, "", 0, "", 0, 7, {"ab"}, "Sales: NOT *( ab )"},
        {4, "", 0, "", 0, 9, {"a,b,c"}, "Sales: a,b,c"},
        {4, "", 0, "", 0, 10, {"a,b"}, "Sales: NOT ( a,b )"},
        {4, "", 0, "", 0, 0, {"v"}, "Sales: v"},
        {4, "", 0, "", 0, 4, {}, "Sales:"},
        {12, "", 0, "", 0, 8, {"x"}, "Sales: NOT ( x ), NULL"},
        {14, "1", 1, "", 0, 1, {"p"}, "Sales: 1<= , ( p )*, NULL"},
        {8, "", 0, "", 0, 0, {}, "Sales: NULL"},
        {1, "100", 1, "200", 2, 2, {"ab"}, "Sales: NOT NULL"},
    };
    for (const TextCase& c : cases) {
        Item item;
        Configure(item, c);
        DataDetailProbe in(item);
        // The setter reduces not null with other bits to 1, so 15 has to be written through the
        // probe. The text must still be NOT NULL alone, although bounds and a list are present.
        if (c.bits == 1)
            in.SetNumber("condition type", 1 | 2 | 4 | 8); // as a record may hold it
        // The old text must be replaced, not added to.
        LUMCString text("old");
        item.GetFootString(&text, 1024, false);
        EXPECT_EQ(text.bytes(), c.text) << c.text;
        item.GetFootStringHaving(&text, 256);
        EXPECT_EQ(text.bytes(), c.text) << "having " << c.text;
    }
}

TEST_F(DataItemConditionTest, AHavingConditionOfNoneHasNoText) {
    Item item;
    Configure(item, {2, "100", 1, "200", 2, 0, {}, ""});
    DataDetailProbe in(item);
    // Written through the probe to get a bare 0. Building the text turns it into 16, none, and
    // leaves the text empty, without even the heading; a plain type of 0 still shows its heading.
    in.SetNumber("having condition type", 0);
    LUMCString text("old");
    item.GetFootStringHaving(&text, 256);
    EXPECT_EQ(text.bytes(), "");
    EXPECT_EQ(in.Number("having condition type"), 16);
    // None wins over the range given with it, so the bounds set above stay out of the text.
    item.SetConditionTypeHaving(0, 1, 0, 0, 1);
    item.GetFootStringHaving(&text, 256);
    EXPECT_EQ(text.bytes(), "");
}

TEST_F(DataItemConditionTest, AnImportedFileShowsItsPath) {
    Item item;
    Configure(item, {1, "100", 1, "200", 2, 0, {}, ""});
    DataDetailProbe in(item);
    in.SetText("condition file path", "/data/conditions/shops.csv");
    item.SetUseReadCondFile(1);
    LUMCString text;
    item.GetFootString(&text, 1024, false);
    EXPECT_EQ(text.bytes(), "Sales: /data/conditions/shops.csv") << "the path alone, whatever the bits say";
    // Of the two values tried here, 1 selects the path; with 2 the text comes from the type bits
    // again, though the path is still held.
    item.SetUseReadCondFile(2);
    item.GetFootString(&text, 1024, false);
    EXPECT_EQ(text.bytes(), "Sales: NOT NULL");
}

// A list longer than the maximum is cut at the first character boundary at or after maximum - 6.
TEST_F(DataItemConditionTest, ALongTextIsShortenedAtACharacterBoundary) {
    // With a maximum of 1024 the cut falls at 1018. A lead byte at 1017 has its trail byte at
    // 1018, so the cut moves on to 1019 and the character stays whole. Lead bytes at 1016 or 1018
    // leave a boundary at 1018 itself. A maximum of 6 keeps nothing but the " ..." mark.
    struct Case {
        int leadAt; // text byte of a Shift_JIS lead byte, -1 for none
        int maximum;
        std::size_t kept;
    } const cases[] = {
        {-1, 1024, 1018}, {1017, 1024, 1019}, {1018, 1024, 1018}, {1016, 1024, 1018}, {-1, 6, 0}, {-1, 7, 1},
    };
    for (const Case& c : cases) {
        std::string value(1993, 'a'); // "Sales: " and the value: 2000 bytes
        if (c.leadAt >= 0) {
            // leadAt counts from the start of the whole text, and the heading "Sales: " takes 7
            // bytes of it, so the lead byte goes to leadAt - 7 in the value and its trail byte
            // right after.
            value[static_cast<std::size_t>(c.leadAt) - 7] = '\x82';
            value[static_cast<std::size_t>(c.leadAt) - 6] = '\xA0';
        }
        Item item;
        Configure(item, {4, "", 0, "", 0, 9, {value}, ""});
        LUMCString text;
        item.GetFootString(&text, c.maximum, false);
        const std::string full = "Sales: " + value;
        EXPECT_EQ(text.bytes(), full.substr(0, c.kept) + " ...") << c.leadAt << " " << c.maximum;
    }
    Item item;
    // 7 bytes of heading and 1017 of value make exactly 1024, the longest text that is not cut.
    Configure(item, {4, "", 0, "", 0, 9, {std::string(1017, 'a')}, ""});
    LUMCString text;
    item.GetFootString(&text, 1024, false);
    EXPECT_EQ(text.GetLength(), 1024) << "a text of the maximum length stays whole";
}

// ---- On a session -------------------------------------------------------------------------------

constexpr uint16_t kColumnInfoOp = 1202;
constexpr uint16_t kRecordDateOp = 3239;

// The column information of data item `id`: the server's type code (82 VARCHAR, 40 a decimal, 21 an
// integer), the precision, the scale and the method kind (1 SUM, 3 AVG, 4 MAX).
std::string ColumnInfo(const char* id, uint32_t typeCode, uint32_t precision, uint32_t scale, uint32_t kind) {
    // The zero byte after the id keeps a rule for NOTE from answering for a longer id that begins
    // with NOTE. The four numbers fill the last 16 bytes of the 460-byte answer. The rule is
    // returned as text so that several can be joined into one script for a session.
    return AnswerRule(std::string("column_") + id, kColumnInfoOp)
        .Match(404, std::string(id) + '\0')
        .Answer(460)
        .U32(444, typeCode)
        .U32(448, precision)
        .U32(452, scale)
        .U32(456, kind)
        .str();
}

std::string RefusedColumn(const char* id) {
    return AnswerRule(std::string("column_refused_") + id, kColumnInfoOp)
        .Match(404, std::string(id) + '\0')
        .Answer(460)
        .ServerError(4, "LUM9901E", "no such data item")
        .str();
}

class DataItemConditionSessionTest : public lumo::testing::PeerSessionTest {
protected:
    // Counts the requests made with one operation code. A session may serve several items in a
    // test, so callers compare counts before and after a step.
    std::size_t Asked(uint16_t op) const { return BlocksOf(op).size(); }
};

// Sets an identity but no method and no condition type, so the first getter that needs them has to
// ask the dictionary. The id also serves as the heading of the display text.
Item* NewItem(Item& item, CZovEdizSession* session, const char* id, unsigned long dbType = 0) {
    item.SetSession(session);
    item.SetData(LUMCString(id), LUMCString("SALES.ORDERS"), LUMCString(id), 4, 65535, 1);
    item.SetDBType(dbType);
    return &item;
}

// The column decides the defaults: NOTE, a VARCHAR, gets a list (4) and AMOUNT, a decimal, a range
// (2). For NOTE the method also depends on the database type: 263 for 8 and 259 for 0. 0x10008
// gives 263 as well, so its upper half does not count. When the having getter comes first, NOTE
// gets method 257 and type 16 instead.
TEST_F(DataItemConditionSessionTest, TheFirstUseTakesTheColumnFromTheDictionary) {
    CZovEdizSession* session = Session(ColumnInfo("NOTE", 82, 40, 0, 1) + ColumnInfo("AMOUNT", 40, 11, 2, 3));
    ASSERT_NE(session, nullptr);
    struct Case {
        const char* id;
        unsigned long dbType;
        int getter; // 0 bounds, 1 method and sizes, 2 condition type, 3 having bounds
        int form, condType, dataType;
    } const cases[] = {
        {"NOTE", 8, 0, 263, 4, 7},   {"NOTE", 0, 0, 259, 4, 7},    {"NOTE", 0x10008, 1, 263, 4, 7},
        {"AMOUNT", 8, 0, 258, 2, 4}, {"AMOUNT", 0, 2, 258, 2, 4},  {"NOTE", 0, 2, 259, 4, 7},
        {"NOTE", 8, 3, 257, 16, 7},  {"AMOUNT", 0, 3, 258, 16, 4},
    };
    for (const Case& c : cases) {
        Item item;
        NewItem(item, session, c.id, c.dbType);
        DataDetailProbe in(item);
        const std::size_t before = Asked(kColumnInfoOp);
        unsigned short form = 0, op1 = 0, op2 = 0, second = 0, position = 0;
        LUMCString v1, v2;
        int bits[4] = {};
        int result = 0;
        switch (c.getter) {
        case 0:
            result = item.GetDataDetail(form, v1, op1, v2, op2);
            break;
        case 1:
            result = item.GetDataDetail(&form, &second, &position);
            break;
        case 2:
            result = item.GetConditionType(&bits[0], &bits[1], &bits[2], &bits[3]);
            break;
        default:
            result = item.GetDataDetailHaving(form, v1, op1, v2, op2);
        }
        const std::string label = std::string(c.id) + " getter " + std::to_string(c.getter);
        EXPECT_EQ(result, 1) << label;
        EXPECT_EQ(in.Number("form"), c.form) << label;
        EXPECT_EQ(in.Number("condition type"), c.condType) << label;
        EXPECT_EQ(in.Number("data type"), c.dataType) << label;
        // The position takes the column's precision and the place its scale: 40 and 0 for NOTE, 11
        // and 2 for AMOUNT.
        EXPECT_EQ(in.Number("position"), c.dataType == 7 ? 40 : 11) << label;
        EXPECT_EQ(in.Number("place"), c.dataType == 7 ? 0 : 2) << label;
        EXPECT_EQ(Asked(kColumnInfoOp), before + 1) << label;
        // Completed: nothing more is asked.
        item.GetDataDetail(form, v1, op1, v2, op2);
        item.GetConditionType(&bits[0], &bits[1], &bits[2], &bits[3]);
        EXPECT_EQ(Asked(kColumnInfoOp), before + 1) << label;
    }

    // The condition type asks with a method already chosen, and keeps it.
    Item chosen;
    NewItem(chosen, session, "NOTE");
    // Left to the dictionary, NOTE with database type 0 would get method 259, as in the cases
    // above. Finding 261 and the 0x0200 flag afterwards shows that the fill did not overwrite the
    // form.
    chosen.SetForm(0x0200 | 261);
    int bits[4] = {};
    EXPECT_EQ(chosen.GetConditionType(&bits[0], &bits[1], &bits[2], &bits[3]), 1);
    EXPECT_EQ(bits[2], 4);
    EXPECT_EQ(DataDetailProbe(chosen).Number("form"), 0x0200 | 261);
}

TEST_F(DataItemConditionSessionTest, ARefusedFillKeepsTheIdentityAndAsksAgain) {
    CZovEdizSession* session = Session(RefusedColumn("GONE"));
    ASSERT_NE(session, nullptr);
    Item item;
    NewItem(item, session, "GONE");
    DataDetailProbe in(item);
    // A refused fill resets part of the item. The data kind of 4 must survive with the ids, while
    // the position of 9 must give way to 65535.
    in.SetNumber("data kind", 4);
    in.SetNumber("position", 9);
    unsigned short form = 77, op1 = 77, op2 = 77;
    LUMCString v1("kept"), v2("kept");
    EXPECT_EQ(item.GetDataDetail(form, v1, op1, v2, op2), 0);
    EXPECT_EQ(form, 77) << "outputs untouched";
    EXPECT_STREQ(v1, "kept");
    EXPECT_EQ(in.Text("id"), "GONE");
    EXPECT_EQ(in.Text("table id"), "SALES.ORDERS");
    EXPECT_EQ(in.Number("data kind"), 4);
    EXPECT_EQ(in.Number("form"), 0);
    EXPECT_EQ(in.Number("position"), 65535);
    EXPECT_EQ(in.Number("place"), 65535);
    EXPECT_EQ(Asked(kColumnInfoOp), 1u);

    unsigned short second = 5, position = 5;
    // On failure this overload sets the item's own position to 0 but leaves the caller's variables
    // alone, so the two are checked separately.
    EXPECT_EQ(item.GetDataDetail(&form, &second, &position), 0);
    EXPECT_EQ(in.Number("position"), 0) << "the three-number form says 0";
    EXPECT_EQ(position, 5);
    EXPECT_EQ(Asked(kColumnInfoOp), 2u) << "the next call asks again, with the same identity";
    // Equal blocks mean that the values reset by the first refusal did not change what is sent.
    EXPECT_EQ(BlocksOf(kColumnInfoOp)[0], BlocksOf(kColumnInfoOp)[1]);

    // With a method in place but still no condition type, GetConditionType has to ask, which makes
    // the third request. The having getter needs just the method and adds none.
    in.SetNumber("form", 258);
    int bits[4] = {9, 9, 9, 9};
    EXPECT_EQ(item.GetConditionType(&bits[0], &bits[1], &bits[2], &bits[3]), 0);
    EXPECT_EQ(bits[1], 9);
    EXPECT_EQ(in.Number("form"), 258) << "the chosen method stays";
    EXPECT_EQ(in.Number("condition type"), 0);
    EXPECT_EQ(item.GetDataDetailHaving(form, v1, op1, v2, op2), 1) << "a known method asks nothing";
    EXPECT_EQ(Asked(kColumnInfoOp), 3u);

    // The texts show what the item holds: the heading only.
    LUMCString text;
    // The condition type is still 0, so building the text asks once more. The refusal is not
    // passed on to the caller; the text simply has no condition.
    item.GetFootString(&text, 1024, false);
    EXPECT_EQ(text.bytes(), "GONE:");
    EXPECT_EQ(Asked(kColumnInfoOp), 4u);

    // Without a session nothing can be asked.
    Item alone;
    NewItem(alone, nullptr, "NOTE");
    EXPECT_EQ(alone.GetDataDetail(form, v1, op1, v2, op2), 0);
    EXPECT_EQ(DataDetailProbe(alone).Text("id"), "NOTE");
}

TEST_F(DataItemConditionSessionTest, TheTrueFalseModeIsStoredRestoredAndShown) {
    // The texts for the two modes come from this catalogue: message 105 for mode 1 and 106 for
    // mode 2.
    ASSERT_TRUE(lumc::testing::WriteCatalogue("LUM45.msg", {{105, 'I', "always true"}, {106, 'I', "always false"}}));
    CZovEdizSession* session = Session();
    ASSERT_NE(session, nullptr);
    Item item;
    item.SetSession(session);
    Configure(item, {2, "100", 1, "200", 2, 0, {}, ""});

    // 3 is not stored as a mode. After 2, 4 and 0 the mode reads 0, and 3 then brings back 2, the
    // mode in force when 4 was set.
    item.SetCondTrueFalse(2);
    item.SetCondTrueFalse(4);
    item.SetCondTrueFalse(0);
    EXPECT_EQ(item.GetCondTrueFalse(), 0);
    item.SetCondTrueFalse(3);
    EXPECT_EQ(item.GetCondTrueFalse(), 2);
    // Values outside 0 to 4 raise 38 and leave the mode at 2.
    EXPECT_EQ(RaisedBy([&] { item.SetCondTrueFalse(5); }).code, 38);
    EXPECT_EQ(RaisedBy([&] { item.SetCondTrueFalse(-1); }).code, 38);
    EXPECT_EQ(item.GetCondTrueFalse(), 2);

    LUMCString text;
    // The mode's text stands in for the range, which the item still holds; passing true as the
    // last argument brings the range back.
    item.GetFootString(&text, 1024, false);
    EXPECT_EQ(text.bytes(), "Sales: always false");
    item.SetCondTrueFalse(1);
    item.GetFootString(&text, 1024, false);
    EXPECT_EQ(text.bytes(), "Sales: always true");
    item.GetFootString(&text, 1024, true);
    EXPECT_EQ(text.bytes(), "Sales: 100<=  <200") << "the mode ignored";
    // The setter would raise 38 for 7, so the probe writes it. The value also serves below, where
    // a refused call must leave it unchanged.
    DataDetailProbe(item).SetNumber("true false", 7);
    item.GetFootString(&text, 1024, false);
    EXPECT_EQ(text.bytes(), "Sales:") << "an unknown mode names nothing";

    // With this server version the setter raises 82 even for the valid mode 1, on the client side
    // and before storing anything, so the 7 is still there.
    session->SetServerVersion(21);
    const auto raised = RaisedBy([&] { item.SetCondTrueFalse(1); });
    EXPECT_EQ(raised.code, 82);
    EXPECT_FALSE(raised.onServer);
    EXPECT_EQ(item.GetCondTrueFalse(), 7);
    Item alone;
    EXPECT_EQ(RaisedBy([&] { alone.SetCondTrueFalse(1); }).code, 82) << "no server, no mode";
}

} // namespace
