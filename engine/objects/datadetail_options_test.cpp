// The settings of a data item: the default data format of each method word for each column type and
// the stored format over it, rounding with its refusals and trace, the methods of a text database,
// the rank encoding, the sort order, the state flags, the record date with the dictionary's default,
// child items and alarm rules owned and copied.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "answer_rules.h"
#include "callframe.h"
#include "datadetail_probe.h"
#include "objects/alarmobject.h"
#include "objects/datadetailobject.h"
#include "objects_test_support.h"
#include "peer_session_test_support.h"

namespace {

using lumo::testing::RaisedBy;
using lumvw::testing::AnswerRule;
using lumvw::testing::Le16;
using Item = CQDELDataDetailObjectNew;

// An item of a column of data type `type`, precision `p` and scale `l`.
void Column(Item& item, int type, int p, int l) {
    // The probe writes straight into the item's fields through a reference, so the values stay
    // after it goes out of scope and none of the item's setters run.
    DataDetailProbe in(item);
    in.SetNumber("data type", type);
    in.SetNumber("position", p);
    in.SetNumber("place", l);
}

// Starts all three outputs at 99, so a value GetAccuracy leaves alone comes back as 99 and can be
// told from a format of 0.
std::vector<int> DefaultOf(Item& item, unsigned short form) {
    unsigned short f[3] = {99, 99, 99};
    item.GetAccuracy(form, &f[0], &f[1], &f[2]);
    return {f[0], f[1], f[2]};
}

// The tests read trace records back by id through Records; a record of kind 1 is an entry and one
// of kind 2 an exit.
class DataItemOptionsTest : public lumo::testing::TracedTest {};

// The method sits under three flag bits, 0x0200, 0x0400 and 0x0800, so 769 is 0x0200 | 257, 1281
// is 0x0400 | 257 and 3329 is 0x0C00 | 257. The flags change the format: 1281 gives {4, 5, 2},
// while 3329, with 0x0800 set as well, gives the same {4, 17, 2} as plain 257.
TEST_F(DataItemOptionsTest, TheDefaultFormatFollowsTheMethodWordAndTheColumn) {
    using F = std::vector<int>;
    // Expected where the item has no default to give: the three 99s put in by DefaultOf are still
    // there.
    const F kept{99, 99, 99};
    // With method 257 a column of 10 digits gets 10 + 7 = 17, cut to 15 when the limit is 15. With
    // 258 precision and scale both grow by 2, so 10, 2 becomes 12, 4; but 37, 5 becomes 38, 6,
    // because the limit leaves room for one more digit and the 32 digits before the point are
    // kept.
    struct Case {
        unsigned short form;
        int type, p, l, limit;
        F format;
    } const cases[] = {
        {257, 3, 10, 2, 38, {4, 17, 2}},
        {257, 3, 10, 2, 15, {4, 15, 2}},
        {257, 1, 5, 0, 38, {2, 0, 0}},
        {257, 5, 8, 0, 38, {5, 0, 0}},
        {257, 7, 8, 0, 38, kept},
        {3329, 3, 10, 2, 38, {4, 17, 2}},
        {769, 2, 5, 0, 38, {2, 0, 0}},
        {2305, 4, 30, 3, 38, {4, 37, 3}},
        {258, 4, 37, 5, 38, {4, 38, 6}},
        {258, 3, 10, 2, 38, {4, 12, 4}},
        {258, 1, 5, 0, 38, {4, 7, 2}},
        {270, 2, 5, 0, 38, {4, 12, 2}},
        {269, 5, 5, 0, 38, {5, 0, 0}},
        {258, 8, 5, 0, 38, kept},
        {259, 7, 40, 0, 38, {7, 40, 0}},
        {284, 3, 9, 1, 38, {3, 9, 1}},
        {263, 3, 9, 1, 38, {2, 0, 0}},
        {0x0A00 | 273, 7, 9, 1, 38, {2, 0, 0}},
        {265, 3, 10, 2, 38, {4, 11, 2}},
        {265, 4, 38, 2, 38, {4, 38, 2}},
        {285, 1, 0, 0, 38, {4, 18, 2}},
        {1281, 7, 9, 1, 38, {4, 5, 2}},
        {1799, 3, 9, 1, 38, {4, 5, 2}},
        {0x0400 | 258, 3, 9, 1, 38, {5, 0, 0}},
        {0x0200 | 262, 3, 9, 1, 38, {5, 0, 0}},
        {266, 3, 9, 1, 38, {5, 0, 0}},
    };
    // A new item for each row, so no limit or column setting carries over to the next.
    for (const Case& c : cases) {
        Item item;
        Column(item, c.type, c.p, c.l);
        item.SetMaxDecimalDegit(c.limit);
        EXPECT_EQ(DefaultOf(item, c.form), c.format) << c.form << " on type " << c.type;
    }
}

TEST_F(DataItemOptionsTest, AStoredFormatValueWinsOverTheDefaultOneByOne) {
    Item item;
    Column(item, 3, 10, 2);
    item.SetForm(257);
    unsigned short f[3] = {};
    item.GetAccuracy(&f[0], &f[1], &f[2]);
    EXPECT_EQ((std::vector<int>{f[0], f[1], f[2]}), (std::vector<int>{4, 17, 2}));
    // 65535 marks a value as not stored. The type 2 and scale 3 are taken as given, and the
    // precision in between still comes from the default, 17.
    item.SetAccuracy(2, 65535, 3);
    item.GetAccuracy(&f[0], &f[1], &f[2]);
    EXPECT_EQ((std::vector<int>{f[0], f[1], f[2]}), (std::vector<int>{2, 17, 3}));
    // The full word counts: the ratio flag gives the percentage format.
    item.SetAccuracy(65535, 65535, 65535);
    // The second argument sets 0x0400, which turns the stored word 257 into 1281. With all three
    // values back at 65535 the format is again wholly the default of that word.
    item.SetORFrom(0, 1, 0);
    item.GetAccuracy(&f[0], &f[1], &f[2]);
    EXPECT_EQ((std::vector<int>{f[0], f[1], f[2]}), (std::vector<int>{4, 5, 2}));
}

TEST_F(DataItemOptionsTest, TheMethodWordAndItsFlags) {
    Item item;
    // 0x0E00 is all three flags at once. GetForm strips them and returns the bare method.
    item.SetForm(0x0E00 | 261);
    EXPECT_EQ(item.GetForm(), 261);
    int flags[3] = {};
    item.GetORForm(&flags[0], &flags[1], &flags[2]);
    // The flags are packed as decimal digits, the first in the units, so one comparison shows
    // which of them is wrong.
    EXPECT_EQ(flags[0] + flags[1] * 10 + flags[2] * 100, 111);
    // Any nonzero argument sets its flag: 5 counts like 1. The flags are replaced as a set, so
    // 0x0400 goes, while the method 261 underneath stays.
    item.SetORFrom(1, 0, 5);
    EXPECT_EQ(DataDetailProbe(item).Number("form"), 0x0A00 | 261);
    item.GetORForm(&flags[0], &flags[1], &flags[2]);
    EXPECT_EQ(flags[0] + flags[1] * 10 + flags[2] * 100, 101);
}

TEST_F(DataItemOptionsTest, RoundingIsOfferedByColumnAndMethodAndStoredAsItsRawValue) {
    Item item;
    Column(item, 3, 10, 2);
    item.SetForm(257);
    EXPECT_TRUE(item.CanUseRounding());
    EXPECT_EQ(item.GetRounding(), KEST_ROUNDING_OFF);
    // The stored value is one less than the argument: 3 is kept as 2 and reads as up, 2 is kept as
    // 1 and reads as down, and 1 is kept as 0.
    item.SetRounding(3);
    EXPECT_EQ(item.GetApproxMethod(), 2);
    EXPECT_EQ(item.GetRounding(), KEST_ROUNDING_UP);
    item.SetRounding(2);
    EXPECT_EQ(item.GetRounding(), KEST_ROUNDING_DOWN);
    // Arguments run from 1 to 3. The values just outside raise error 38 before anything is stored,
    // so the raw value is still the 1 left by SetRounding(2).
    EXPECT_EQ(RaisedBy([&] { item.SetRounding(4); }).code, 38);
    EXPECT_EQ(RaisedBy([&] { item.SetRounding(0); }).code, 38);
    EXPECT_EQ(item.GetApproxMethod(), 1);

    Item text;
    Column(text, 7, 40, 0);
    text.SetForm(257);
    EXPECT_FALSE(text.CanUseRounding());
    // A column that cannot be rounded raises its own code, 112, even for an argument in range, and
    // the error is raised locally and not by the server.
    const auto refused = RaisedBy([&] { text.SetRounding(1); });
    EXPECT_EQ(refused.code, 112);
    EXPECT_FALSE(refused.onServer);
    // These methods make rounding available even on a text column, and the 0x0200 flag on top of
    // the method does not get in the way.
    for (unsigned short method : {261, 262, 263, 264, 273}) {
        text.SetForm(static_cast<unsigned short>(0x0200 | method));
        EXPECT_TRUE(text.CanUseRounding()) << method;
    }
    // Accepted now because the loop left the item on method 273; the same call was refused above
    // under 257.
    text.SetRounding(1);
    EXPECT_EQ(text.GetApproxMethod(), 0);

    // The two ways to a true answer leave different exit texts, one with a semicolon and one
    // without, so the trace tells whether the column or the method decided.
    const auto exits = Records({lumo::kDiCanUseRounding});
    std::vector<std::string> texts;
    for (const auto& r : exits)
        if (r.kind == 2)
            texts.push_back(r.text);
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts.front(), "return true;") << "a number column";
    EXPECT_NE(std::find(texts.begin(), texts.end(), "return false"), texts.end());
    EXPECT_EQ(texts.back(), "return true") << "a text column counted";
    const auto sets = Records({lumo::kDiSetRounding});
    ASSERT_FALSE(sets.empty());
    // The trace shows the argument as the caller passed it, 3, not the 2 that is stored.
    EXPECT_EQ(sets[0].text, "rounding=3");
}

// The same method can be refused on type 8 and allowed elsewhere: 259 on a column of type 7 fails
// for 8 and passes for 0. Bits above the low word do not hide the 8, so 0x10008 and 0x20008 are
// held to the same limits.
TEST_F(DataItemOptionsTest, ATextDatabaseAllowsFewerMethods) {
    struct Case {
        unsigned long dbType;
        int dataType;
        unsigned short form;
        bool allowed;
    } const cases[] = {
        {8, 7, 259, false},       {8, 7, 261, true},  {8, 6, 0x0200 | 263, true}, {8, 3, 262, false},
        {8, 3, 265, true},        {8, 3, 266, false}, {0x10008, 7, 259, false},   {0, 7, 259, true},
        {0x20008, 3, 273, false}, {1, 3, 273, true},
    };
    for (const Case& c : cases) {
        Item item;
        Column(item, c.dataType, 10, 0);
        item.SetDBType(c.dbType);
        item.SetForm(c.form);
        EXPECT_EQ(item.CheckAggMethod(), c.allowed) << c.dbType << " " << c.dataType << " " << c.form;
    }
}

TEST_F(DataItemOptionsTest, RankDifferenceSortAndStateFlags) {
    // The first three inputs fold into one type: 0 if the first is 0, otherwise 1 + 2 for the
    // second + 1 for the third, so 1, 1, 1 is type 4. The number is taken when the third is set;
    // without it the divide number reads 10 and GetRankInfo gives 0. A first input of 2 comes back
    // as 1.
    struct Rank {
        int in[4];
        int type, divide;
        int out[4];
    } const ranks[] = {
        {{1, 0, 1, 20}, 2, 20, {1, 0, 1, 20}}, {{1, 1, 1, 30}, 4, 30, {1, 1, 1, 30}},
        {{1, 0, 0, 40}, 1, 10, {1, 0, 0, 0}},  {{2, 1, 0, 40}, 3, 10, {1, 1, 0, 0}},
        {{0, 1, 1, 40}, 0, 10, {0, 0, 0, 0}},
    };
    for (const Rank& r : ranks) {
        Item item;
        item.SetRankInfo(r.in[0], r.in[1], r.in[2], r.in[3]);
        EXPECT_EQ(item.GetLankType(), r.type) << r.type;
        EXPECT_EQ(item.GetLankDivideNum(), r.divide) << r.type;
        int out[4] = {9, 9, 9, 9};
        item.GetRankInfo(&out[0], &out[1], &out[2], &out[3]);
        EXPECT_EQ(std::vector<int>(out, out + 4), std::vector<int>(r.out, r.out + 4)) << r.type;
    }
    Item item;
    // A type outside 0 to 4 reads as no rank, and all four outputs are still written, so none of
    // the 9s remains.
    item.SetLankType(9);
    int out[4] = {9, 9, 9, 9};
    item.GetRankInfo(&out[0], &out[1], &out[2], &out[3]);
    EXPECT_EQ(out[0] + out[1] + out[2] + out[3], 0);
    // The getter returns the low 16 bits of a wider field. The setter replaces the whole field, so
    // nothing of 0x12345 is left beside the 7.
    DataDetailProbe(item).SetNumber("rank divide", 0x12345);
    EXPECT_EQ(item.GetLankDivideNum(), 0x2345);
    item.SetLankivideNum(7);
    EXPECT_EQ(DataDetailProbe(item).Number("rank divide"), 7);

    int difference = 9;
    // Any nonzero option is read back as 1. SetAverageDiffType works on the same setting, and its
    // type 2 reads as no difference.
    item.SetDiffOption(5);
    item.GetDiffOption(&difference);
    EXPECT_EQ(difference, 1);
    item.SetAverageDiffType(2);
    item.GetDiffOption(&difference);
    EXPECT_EQ(difference, 0);

    // The lowest of the bits 1, 2 and 4 decides the first value: 6 is 4 + 2 and gives 2, 12 is 8 +
    // 4 and gives 4. With none of them set, as in 8 and 0, the output is not written and keeps its
    // 77.
    const std::pair<unsigned short, unsigned short> sorts[] = {{6, 2}, {5, 1}, {12, 4}, {8, 77}, {0, 77}};
    for (const auto& [stored, first] : sorts) {
        item.SetSortInformation(stored, 3, 4);
        unsigned short s[3] = {77, 0, 0};
        item.GetSortInformation(&s[0], &s[1], &s[2]);
        EXPECT_EQ(s[0], first) << stored;
        EXPECT_EQ(s[1] * 10 + s[2], 34);
    }

    item.SetOpenFlag(1);
    item.SetSelectedFlag(1);
    EXPECT_EQ(item.GetOpenFlag(), 1);
    // The selected flag is returned as its bit, 16, and not as 1, so callers must test it for
    // nonzero.
    EXPECT_EQ(item.GetSelectedFlag(), 16);
    item.SetSelectedFlag(0);
    EXPECT_EQ(item.GetOpenFlag(), 1);
    // Selected again first, so that the 0 read after closing comes from the closing and not from
    // the deselection above.
    item.SetSelectedFlag(1);
    item.SetOpenFlag(0);
    EXPECT_EQ(item.GetSelectedFlag(), 0) << "closing deselects";

    item.SetUseReadCondFile(2);
    // 3 and -1 are refused with error 38, and the mode set before them, 2, is kept.
    for (int refused : {3, -1}) {
        EXPECT_EQ(RaisedBy([&] { item.SetUseReadCondFile(refused); }).code, 38);
        int mode = 9;
        item.GetUseReadCondFile(mode);
        EXPECT_EQ(mode, 2);
    }
}

TEST_F(DataItemOptionsTest, NamesAndWebDataThroughTheFrame) {
    Item item;
    item.SetData(LUMCString("AMOUNT"), LUMCString("SALES.ORDERS"), LUMCString("Sales"), 4, 3, 1);
    item.SetGroupId(17);
    item.SetWebData("<b>web</b>");
    EXPECT_EQ(item.GetWebData(), "<b>web</b>");
    std::string name = "old";
    item.GetNamePlus(&name);
    EXPECT_EQ(name, "Sales");
    item.GetItemname(&name);
    EXPECT_EQ(name, "AMOUNT");
    item.GetTablename(&name);
    EXPECT_EQ(name, "SALES.ORDERS");
    // A null pointer is accepted and skipped. This has to stay the last GetItemname call, since
    // the end of the test expects its newest record to be an entry without an exit.
    item.GetItemname(nullptr);
    EXPECT_EQ(item.GetGroupId(), 17u);
    EXPECT_EQ(item.GetItemID() + item.GetTableID(), "AMOUNTSALES.ORDERS");
    const char* head = nullptr;
    item.GetText(&head);
    EXPECT_STREQ(head, "Sales");
    EXPECT_STREQ(item.mfc_GetHead(), "Sales");

    const std::pair<unsigned, const char*> exits[] = {{lumo::kDiGetWebData, "return <b>web</b>"},
                                                      {lumo::kDiGetNamePlus, "pName=Sales"},
                                                      {lumo::kDiGetTablename, "name=SALES.ORDERS"},
                                                      {lumo::kDiGetGroupId, "return 17"}};
    for (const auto& [id, text] : exits) {
        const auto records = Records({id});
        ASSERT_FALSE(records.empty()) << id;
        EXPECT_EQ(records.back().kind, 2u) << id;
        EXPECT_EQ(records.back().text, text) << id;
    }
    const auto webData = Records({lumo::kDiSetWebData});
    ASSERT_FALSE(webData.empty());
    EXPECT_EQ(webData[0].text, "data = <b>web</b>");
    const auto itemnames = Records({lumo::kDiGetItemname});
    ASSERT_FALSE(itemnames.empty());
    EXPECT_EQ(itemnames.back().kind, 1u) << "no string given: no exit record";
}

// ---- Child items and alarm rules ----------------------------------------------------------------

CQDEOAlarmObjectNew* Rule(int color) {
    // Allocated on the heap because the list it goes into destroys the rules it holds; a rule on
    // the stack could not be put there.
    auto* rule = new CQDEOAlarmObjectNew();
    rule->SetTextColor(color);
    return rule;
}

TEST_F(DataItemOptionsTest, AlarmRulesAreCopiedInAndOutAndChildrenAreOwned) {
    Item item;
    CQDEOAlarmObjectNew mine1, mine2;
    mine1.SetTextColor(1);
    mine2.SetTextColor(2);
    Item::PointerArray given;
    given.Add(&mine1);
    given.Add(&mine2);
    // Both rules are on the stack and stay the test's own, which works only because SetAlarmList
    // copies them. It returns the number of rules taken.
    EXPECT_EQ(item.SetAlarmList(&given), 2);
    Item::PointerArray* own = item.GetAlarmList();
    ASSERT_EQ(own->GetSize(), 2);
    EXPECT_NE(own->GetAt(0), &mine1) << "the item keeps copies";
    EXPECT_EQ(static_cast<CQDEOAlarmObjectNew*>(own->GetAt(1))->GetTextColor(), 2);

    // Handed out: what the caller's array held goes, the caller owns the copies.
    auto* out = new CPtrArray();
    // A rule already in the array shows that it is filled anew: the size is 2 afterwards, not 3,
    // and the first colour is 1, not 7.
    out->Add(Rule(7));
    EXPECT_EQ(item.GetAlarmList(out), 2);
    ASSERT_EQ(out->GetSize(), 2);
    EXPECT_NE(out->GetAt(0), own->GetAt(0));
    EXPECT_EQ(static_cast<CQDEOAlarmObjectNew*>(out->GetAt(0))->GetTextColor(), 1);
    // The item's own list as an MFC array: the same rules, still the item's.
    CPtrArray* view = item.mfc_GetAlarmList();
    ASSERT_EQ(view->GetSize(), 2);
    EXPECT_EQ(view->GetAt(1), own->GetAt(1));
    EXPECT_EQ(item.GetAlarmList(view), 2) << "the item's own rules in the array are not destroyed";
    // The call above replaced the item's rules in this array with copies that belong to the
    // caller, so they are deleted here. The array itself is not the test's, so it is emptied and
    // not deleted, leaving no dead pointers in it.
    for (int i = 0; i < view->GetSize(); ++i)
        delete static_cast<CQDEOAlarmObjectNew*>(view->GetAt(i));
    view->RemoveAll();

    // Its own list given back is copied before the old rules go.
    EXPECT_EQ(item.SetAlarmList(item.GetAlarmList()), 2);
    EXPECT_EQ(static_cast<CQDEOAlarmObjectNew*>(item.GetAlarmList()->GetAt(0))->GetTextColor(), 1);
    // The rules in this array are copied too, so clearing the item's list does not touch them and
    // they are still deleted below.
    EXPECT_EQ(item.SetAlarmList(out), 2);
    item.ClearAlarmObject();
    EXPECT_EQ(item.GetAlarmList()->GetSize(), 0);
    for (int i = 0; i < out->GetSize(); ++i)
        delete static_cast<CQDEOAlarmObjectNew*>(out->GetAt(i));
    delete out;
    // A typed null picks the CPtrArray overload; a bare nullptr would fit more than one.
    CPtrArray* none = nullptr;
    EXPECT_EQ(item.GetAlarmList(none), 0);
    // Filled again first, so that the null list meets an item that has rules.
    item.SetAlarmList(&given);
    EXPECT_EQ(item.SetAlarmList(static_cast<Item::PointerArray*>(nullptr)), 0);

    auto* child = new Item();
    // AddChildObject returns the index of the new child, and the item takes it over, so the test
    // deletes neither.
    EXPECT_EQ(item.AddChildObject(new Item()), 0);
    EXPECT_EQ(item.AddChildObject(child), 1);
    Item::PointerArray children;
    // The null entry shows that the array is replaced and not added to: otherwise the second child
    // would be at index 2.
    children.Add(nullptr);
    EXPECT_EQ(item.GetChildObject(&children), 2);
    // Children are handed out as the item's own pointers, unlike alarm rules, so the caller must
    // not delete them.
    EXPECT_EQ(children.GetAt(1), child);
    CPtrArray mfcChildren;
    EXPECT_EQ(item.GetChildObject(&mfcChildren), 2);
    EXPECT_EQ(mfcChildren.GetAt(1), child);
}

// ---- The record date ----------------------------------------------------------------------------

constexpr uint16_t kOptionsRecordDateOp = 3239;

// The fixture plays the server from a script of answers and keeps the requests, which BlocksOf
// returns by operation.
class DataItemRecordDateTest : public lumo::testing::PeerSessionTest {};

TEST_F(DataItemRecordDateTest, TheDefaultIsAskedUntilTheDictionaryGivesAYear) {
    // Three answers are used up in order: an error, a date with year 0, then 2024, 3, 31 in the
    // last three 16-bit values.
    AnswerRule date("record_date", kOptionsRecordDateOp);
    date.Answer(334).ServerError(4, "LUM9902E", "no record date").Then();
    date.Answer(334).Bytes(324, Le16(1) + Le16(4) + Le16(0) + Le16(0) + Le16(0)).Then();
    date.Answer(334).Bytes(324, Le16(1) + Le16(4) + Le16(2024) + Le16(3) + Le16(31));
    CZovEdizSession* session = Session(date.str());
    ASSERT_NE(session, nullptr);
    Item item(session, nullptr);
    item.SetData(LUMCString("AMOUNT"), LUMCString("SALES.ORDERS"), LUMCString("Sales"), 4, 3, 1);
    // `asked` is the total of requests so far, so a row that repeats the number before it was
    // served without the server.
    struct Step {
        int result, year, month, day;
        std::size_t asked;
    } const steps[] = {
        {0, 0, 0, 0, 1}, // refused
        {1, 0, 0, 0, 2}, // a year of 0 is asked again
        {1, 2024, 3, 31, 3},
        {1, 2024, 3, 31, 3}, // cached
    };
    // The outputs start at 9, so the zeros expected in the first two steps prove that they are
    // written even when the request is refused.
    for (const Step& s : steps) {
        int y = 9, m = 9, d = 9;
        EXPECT_EQ(item.GetRecordDate(&y, &m, &d, 1), s.result) << s.asked;
        EXPECT_EQ(y * 10000 + m * 100 + d, s.year * 10000 + s.month * 100 + s.day) << s.asked;
        EXPECT_EQ(BlocksOf(kOptionsRecordDateOp).size(), s.asked);
    }
    int y = 9, m = 9, d = 9;
    // With 0 as the last argument the default is not used, though it is cached by now; the call
    // still succeeds and gives zeros.
    EXPECT_EQ(item.GetRecordDate(&y, &m, &d, 0), 1);
    EXPECT_EQ(y * 10000 + m * 100 + d, 0) << "no chosen date, no default asked for";
    // A chosen date wins over the default but does not replace it: GetDefaultRecordDate still
    // gives 2024 from the cache, and the request count stays at 3.
    item.SetRecordDate(2023, 12, 1);
    EXPECT_EQ(item.GetRecordDate(&y, &m, &d, 1), 1);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20231201);
    EXPECT_EQ(item.GetDefaultRecordDate(&y, &m, &d), 1);
    EXPECT_EQ(y, 2024);
    EXPECT_EQ(BlocksOf(kOptionsRecordDateOp).size(), 3u);
}

} // namespace
