/*
 * Checks how filter entries turn a record into item values, and the helpers beneath that: the CSV
 * reader, the UTF-8 cut and the table of multi-valued slots. Most tests build entries by hand, run
 * them through SetParamData on an array of slots that frees itself, and compare one slot
 * afterwards. The long-value tests work right at the limit of 32768 bytes, where a count wrong by
 * one would show.
 */
#include "logcnvt_setparam.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ar_alloc.h"
#include "binrule_format.h"

namespace {

namespace rule = qv::rule;

// The three texts at the end are title, end text and set text, in that order. Source 0 is no slot
// number, so such an entry reads the record.
PARAMINFO Param(uint32_t kind, uint32_t order, uint32_t target, uint32_t source, uint8_t toend = 0, char separator = 0,
                std::string a = "", std::string b = "", std::string set = "") {
    PARAMINFO p;
    p.kind = kind;
    p.order = order;
    p.target = target;
    p.source = source;
    p.toend = toend;
    p.separator = separator;
    p.title = std::move(a);
    p.endtext = std::move(b);
    p.settext = std::move(set);
    return p;
}

PARAMINFO Column(uint32_t start, uint32_t length, uint32_t target) {
    PARAMINFO p = Param(rule::kKeyColumnParam, 0, target, 0);
    p.startcol = start;
    p.collen = length;
    return p;
}

// Owns the slot texts. SetParamData may free or reallocate them, so they must come from
// AR_opmalloc and go back through AR_opfree. Pass it by pointer: a copy would free the same texts
// twice.
struct ParamValues {
    char* v[ITEM_SLOTS] = {};
    ~ParamValues() {
        for (char*& s : v)
            AR_opfree(s);
    }
    void Set(int slot, const std::string& text) {
        AR_opfree(v[slot]);
        v[slot] = static_cast<char*>(AR_opmalloc(text.size() + 1));
        std::memcpy(v[slot], text.c_str(), text.size() + 1);
    }
    std::string Get(int slot) const { return v[slot] != nullptr ? v[slot] : "<none>"; }
};

// Without a log file entry nothing is released first, so texts already set in the slots stay and
// the entries add to them or replace them.
std::string Apply(const std::vector<PARAMINFO>& entries, const std::string& record, int slot, ParamValues* values) {
    FILTERINFO filter;
    filter.entries = entries;
    CMDINFO info{};
    EXPECT_EQ(SetParamData(&info, nullptr, &filter, record.c_str(), values->v), 0);
    return values->Get(slot);
}

TEST(SetParamData, ValuesByKind) {
    // In "a,,c" the second field starts at offset 2, right at the next comma: taken alone it is
    // empty and not stored, while to-end gives ",c". A fourth field would need three commas, and
    // there are two.
    struct Case {
        const char* name;
        // Entries run in order on the same slots. In the Temporary case the first fills slot 0
        // with "k=v;w", and the second reads it through source 999 and cuts out "v".
        std::vector<PARAMINFO> entries;
        // Split at byte 0x81, the second field of the record with two three-byte characters is 82
        // 'b' E3. The 82 ends a character cut in front and the E3 begins one cut behind, so only
        // "b" is left.
        std::string record;
        int slot;
        std::string want;
    } cases[] = {
        {"position, empty second field", {Param(rule::kKeyPositionParam, 2, 6, 0, 0, ',')}, "a,,c", 6, "<none>"},
        {"position, to-end from the empty field", {Param(rule::kKeyPositionParam, 2, 6, 0, 1, ',')}, "a,,c", 6, ",c"},
        {"position, last field", {Param(rule::kKeyPositionParam, 3, 6, 0, 0, ',')}, "a,,c", 6, "c"},
        {"position, missing field", {Param(rule::kKeyPositionParam, 4, 6, 0, 0, ',')}, "a,,c", 6, "<none>"},
        {"csv, comma and doubled quotes", {Param(rule::kKeyCsvParam, 2, 6, 0)}, "a,\"b,\"\"c\"\"\",d", 6, "b,\"c\""},
        {"csv, to-end keeps quotes", {Param(rule::kKeyCsvParam, 2, 6, 0, 1)}, "a,\"b,c\",d", 6, "\"b,c\",d"},
        {"csv, empty field", {Param(rule::kKeyCsvParam, 2, 6, 0)}, "a,,d", 6, "<none>"},
        {"title, second occurrence",
         {Param(rule::kKeyTitleParam, 2, 6, 0, 0, 0, "user=", ";")},
         "user=a; user=bob; user=c;",
         6,
         "bob"},
        {"title, empty end text", {Param(rule::kKeyTitleParam, 1, 6, 0, 0, 0, "id=", "")}, "x id=42 end", 6, "42 end"},
        {"title, missing end text", {Param(rule::kKeyTitleParam, 1, 6, 0, 0, 0, "id=", "#")}, "id=42", 6, "<none>"},
        {"set text", {Param(rule::kKeySetParam, 0, 6, 0, 0, 0, "", "", "fixed")}, "any", 6, "fixed"},
        {"column 5 length 10 on 7 bytes", {Column(5, 10, 6)}, "abcdefg", 6, "efg"},
        {"column 9 on 7 bytes", {Column(9, 10, 6)}, "abcdefg", 6, "<none>"},
        // Columns count bytes: a character that a column cuts is left out at either end.
        {"column cutting characters", {Column(3, 5, 6)}, "a\xE3\x81\x82\xE3\x81\x84z", 6, "\xE3\x81\x84"},
        {"column inside one character", {Column(2, 2, 6)}, "a\xE3\x81\x82", 6, "<none>"},
        {"position at a byte inside characters",
         {Param(rule::kKeyPositionParam, 2, 6, 0, 0, '\x81')},
         "a\xE3\x81\x82"
         "b\xE3\x81\x84",
         6,
         "b"},
        {"two entries, multi-valued item",
         {Param(rule::kKeySetParam, 0, 9, 0, 0, 0, "", "", "one"),
          Param(rule::kKeySetParam, 0, 9, 0, 0, 0, "", "", "two")},
         "r",
         9,
         "one;two"},
        {"two entries, single-valued item",
         {Param(rule::kKeySetParam, 0, 10, 0, 0, 0, "", "", "one"),
          Param(rule::kKeySetParam, 0, 10, 0, 0, 0, "", "", "second")},
         "r",
         10,
         "second"},
        {"through Temporary",
         {Param(rule::kKeySetParam, 0, 999, 0, 0, 0, "", "", "k=v;w"),
          Param(rule::kKeyTitleParam, 1, 12, 999, 0, 0, "k=", ";")},
         "r",
         12,
         "v"},
        {"unknown target skipped", {Param(rule::kKeySetParam, 0, 60, 0, 0, 0, "", "", "x")}, "r", 6, "<none>"},
    };
    for (const Case& c : cases) {
        ParamValues values;
        EXPECT_EQ(Apply(c.entries, c.record, c.slot, &values), c.want) << c.name;
    }
}

TEST(SetParamData, LongValuesAreCutAtACharacter) {
    // 40000 bytes: 32768 kept; with a three-byte character across byte 32768 it goes whole.
    std::string ascii(40000, 'a');
    // The character takes bytes 32767 to 32769, counted from 0. Keeping 32768 bytes would leave
    // its first byte alone at the end, so the cut moves back to 32767. CsvParam gets there through
    // Utf8KeepLength, the other kinds through AllocWriteBuffer.
    std::string cut = std::string(32767, 'a') + "\xE3\x81\x82" + std::string(1000, 'b');
    struct Case {
        const char* name;
        PARAMINFO entry;
        std::string record;
        size_t want;
    } cases[] = {
        {"column, ascii", Column(1, 40000, 6), ascii, 32768},
        {"column, character at the cut", Column(1, 40000, 6), cut, 32767},
        {"csv, ascii", Param(rule::kKeyCsvParam, 1, 6, 0), ascii, 32768},
        {"csv, character at the cut", Param(rule::kKeyCsvParam, 1, 6, 0), cut, 32767},
        // Values inside the record, with more text behind them that must not be taken.
        {"title, ascii", Param(rule::kKeyTitleParam, 1, 6, 0, 0, 0, "<", ">"), "x<" + ascii + ">rest", 32768},
        {"title, character at the cut", Param(rule::kKeyTitleParam, 1, 6, 0, 0, 0, "<", ">"), "<" + cut + ">", 32767},
        {"position, short field", Param(rule::kKeyPositionParam, 2, 6, 0, 0, ','), "a,bc,def", 2},
    };
    for (const Case& c : cases) {
        ParamValues values;
        EXPECT_EQ(Apply({c.entry}, c.record, 6, &values).size(), c.want) << c.name;
    }
}

TEST(SetParamData, FullMultiValuedItemTakesNothingMore) {
    ParamValues values;
    values.Set(9, std::string(32767, 'x'));
    // The room counts the terminator: 32767 bytes need 32768, which already counts as full, so not
    // even the separator is added.
    EXPECT_EQ(Apply({Param(rule::kKeySetParam, 0, 9, 0, 0, 0, "", "", "more")}, "r", 9, &values).size(), 32767u);
    // Room for part of it: the slot is filled up to 32768 bytes, never past.
    values.Set(9, std::string(32760, 'x'));
    // 32760 bytes and the separator leave room for 7 of the 100 new ones: 32760 + 1 + 7 = 32768.
    std::string got = Apply({Param(rule::kKeySetParam, 0, 9, 0, 0, 0, "", "", std::string(100, 'y'))}, "r", 9, &values);
    EXPECT_EQ(got.size(), 32768u);
    EXPECT_EQ(got.substr(32760, 2), ";y");
    // The same from inside the record: only the title's value, cut to the room.
    values.Set(9, std::string(32760, 'x'));
    got =
        Apply({Param(rule::kKeyTitleParam, 1, 9, 0, 0, 0, "<", ">")}, "<" + std::string(100, 'y') + ">zz", 9, &values);
    EXPECT_EQ(got, std::string(32760, 'x') + ";yyyyyyy");
}

TEST(SetParamData, ZmvKeepsOnlyItsBuiltInItems) {
    ParamValues values;
    for (int slot = 0; slot < ITEM_SLOTS; ++slot)
        values.Set(slot, "v" + std::to_string(slot));
    LOGFILEINFO zmv{};
    zmv.zmv = 1;
    FILTERINFO filter;
    filter.entries = {Param(rule::kKeySetParam, 0, 20, 0, 0, 0, "", "", "set")};
    CMDINFO info{};
    ASSERT_EQ(SetParamData(&info, &zmv, &filter, "r", values.v), 0);
    for (int slot : {1, 2, 3, 4, 5, 8, 18, 19})
        EXPECT_EQ(values.Get(slot), "v" + std::to_string(slot)) << slot;
    for (int slot : {0, 6, 7, 9, 17, 59})
        EXPECT_EQ(values.Get(slot), "<none>") << slot;
    EXPECT_EQ(values.Get(20), "set");
    // The null filter is refused before any slot is released.
    EXPECT_EQ(SetParamData(&info, &zmv, nullptr, "r", values.v), 255);
}

TEST(IsPlural, SingleAndMultiValuedSlots) {
    std::string single;
    for (int i = 0; i <= 59; ++i)
        if (!IsPlural(i))
            single += std::to_string(i) + " ";
    EXPECT_EQ(single, "0 6 7 8 10 12 13 14 15 17 20 22 24 26 28 30 32 34 36 38 40 42 44 46 48 50 52 54 56 58 ");
}

TEST(GetCSVItem, FieldsRoomAndSkipping) {
    // The second field goes on after its closing quote, so the x is added to it; a doubled quote
    // gives one quote, inside quotes or out. The last field has no closing quote and ends with the
    // line.
    char line[] = "a,\"b,\"\"c\"\"\"x,d\"\"e,\"f";
    char* cursor = line;
    char out[16];
    std::vector<std::string> fields;
    while (*cursor != '\0') {
        ASSERT_GE(GetCSVItem(&cursor, out, sizeof out), 0);
        fields.emplace_back(out);
    }
    EXPECT_EQ(fields, (std::vector<std::string>{"a", "b,\"c\"x", "d\"e", "f"}));
    char skip[] = "one,two";
    cursor = skip;
    EXPECT_EQ(GetCSVItem(&cursor, nullptr, 0), 3);
    EXPECT_STREQ(cursor, "two");
    char tight[] = "abcdef,g";
    cursor = tight;
    std::memset(out, '#', sizeof out);
    // Four bytes fill the room and the fifth is refused. The cursor then stays at the "e" instead
    // of moving past the comma, and is set back below.
    EXPECT_EQ(GetCSVItem(&cursor, out, 4), -2);
    EXPECT_EQ(std::string(out, 5), "abcd#"); // room bytes copied, not terminated
    EXPECT_EQ(GetCSVItem(nullptr, out, 4), -1);
    cursor = tight;
    EXPECT_EQ(GetCSVItem(&cursor, nullptr, 4), -1);
}

// For "a" E3 81 the lead byte E3 asks for three bytes and only two are there, so the length drops
// to 1. In 80 80 there is no lead byte to judge by, and the length stays 2.
TEST(Utf8KeepLength, CutCharacters) {
    struct {
        std::string text;
        size_t want;
    } cases[] = {{"ab", 2},        {"a\xE3\x81\x82", 4}, {"a\xE3\x81", 1},    {"a\xE3", 1},
                 {"a\xC3\xA9", 3}, {"a\xC3", 1},         {"\xF0\x9F\x98", 0}, {"\x80\x80", 2}};
    for (const auto& c : cases)
        EXPECT_EQ(Utf8KeepLength(c.text.data(), c.text.size()), c.want) << c.text;
}

} // namespace
