// The item calls against the analysis-server peer: the older item lists and updates (their long
// argument lists and the peer's item records made from the item record's field table), the item
// information lists, the newer item and column lists, the data record, the local data-type table
// and the forming of a free item name.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "debug_trace.h"
#include "dictionary_test_support.h"
#include "error_log.h"
#include "item_record.h"
#include "road_fixture.h"

namespace lumvw::testing {
namespace {

// Distinct values for every field of an item record: numbers seed * 100000 + offset, texts
// "t<offset>s<seed>" (the item name `name` when given).
struct ItemValues {
    // Both maps are keyed by record offset, and Distinct fills one entry for each field of the
    // table, in the map of its kind. The helpers below read them with at(), so an offset that is
    // no field, or is of the other kind, throws instead of yielding a default.
    std::map<uint16_t, int32_t> numbers;
    std::map<uint16_t, std::string> texts;
};
// The offset inside each value shows which field was misplaced, and the seed shows which record it
// came from. Seed 7 gives the number 700384 at offset 384 and the text "t600s7" at offset 600.
ItemValues Distinct(int seed, std::string_view name = {}) {
    ItemValues v;
    for (const ItemField& f : kItemRecordFields) {
        if (f.kind == ItemFieldKind::kNumber)
            v.numbers[f.at] = seed * 100000 + f.at;
        else
            v.texts[f.at] = "t" + std::to_string(f.at) + "s" + std::to_string(seed);
    }
    // Without a name, offset 4 keeps its generated text, "t4s1" for seed 1, which the list tests
    // use to tell records apart.
    if (!name.empty())
        v.texts[4] = std::string(name);
    return v;
}

// The 960 bytes of an item record holding `v`.
std::string ItemRecord(const ItemValues& v) {
    // Zero fill terminates every text shorter than its field, so only a text that fills its field
    // arrives without a NUL.
    std::string r(kItemRecordSize, '\0');
    for (const ItemField& f : kItemRecordFields) {
        const std::string bytes =
            f.kind == ItemFieldKind::kNumber ? Le32(static_cast<uint32_t>(v.numbers.at(f.at))) : v.texts.at(f.at);
        // The replaced range and its replacement have the same length, so the record stays at 960
        // bytes and later offsets do not shift. A text longer than its field is cut to the full
        // width with no terminator, as a peer may send it.
        r.replace(f.at, std::min<size_t>(bytes.size(), f.width), bytes.substr(0, f.width));
    }
    return r;
}

// An item-list answer block: records in the block at 312, count at 34, stride at 38.
AnswerRule& ItemBlock(AnswerRule& rule, const std::vector<std::string>& records, int16_t count, int16_t stride,
                      size_t length = 0) {
    std::string bytes;
    for (const auto& r : records)
        bytes += r;
    // With no explicit length the block is just large enough: 324 bytes before the first record
    // plus the records, so three of 960 bytes give 3204. A record cut short by a test therefore
    // ends exactly at the block's end.
    rule.Block(static_cast<uint32_t>(length != 0 ? length : 324 + bytes.size()));
    // The count at 34 is whatever the test announces, while the one at 312 follows the records
    // really present. Tests let the two differ to show which of them bounds the reading.
    rule.I16(34, count).I16(38, stride).I16(40, 0).I16(312, static_cast<int16_t>(records.size()));
    return rule.Bytes(324, bytes);
}

// Out-parameters of exactly their field's width plus one, on the heap (ASan sees a longer write).
class ItemOutputs {
public:
    ItemOutputs() {
        // Each table row gets both a text and a number slot at the same index. Only the slot of
        // the field's own kind is handed out by Get; the other keeps its start value.
        for (size_t i = 0; i < std::size(kItemRecordFields); ++i) {
            texts_[i] = std::make_unique<char[]>(kItemRecordFields[i].width + 1u);
            // "?" and -1 are values that Distinct does not produce for these seeds, so an
            // out-parameter still holding them was not written.
            std::strcpy(texts_[i].get(), "?");
            numbers_[i] = -1;
        }
    }
    // WithItemOutputs calls this once per offset of a field list. The return type follows the
    // field table, so the pack it builds has the pointer types of the exported call.
    template <uint16_t At> ItemOut<At> Get() {
        if constexpr (std::is_same_v<ItemOut<At>, char*>)
            return texts_[IndexOf(At)].get();
        else
            return &numbers_[IndexOf(At)];
    }
    std::string Text(uint16_t at) const { return texts_[IndexOf(at)].get(); }
    int32_t Number(uint16_t at) const { return numbers_[IndexOf(at)]; }
    // The out-parameters of `fields` hold `v`.
    template <size_t N> void ExpectHolds(const ItemFieldList<N>& fields, const ItemValues& v) const {
        // Only the listed fields are compared. Fields that a call does not return need a check of
        // their own, as the InfColumn test does for offset 600.
        for (uint16_t at : fields) {
            if (ItemFieldAt(at).kind == ItemFieldKind::kNumber)
                EXPECT_EQ(Number(at), v.numbers.at(at)) << "number " << at;
            else
                EXPECT_EQ(Text(at), v.texts.at(at)) << "text " << at;
        }
    }
    // Nothing was written.
    void ExpectUntouched() const {
        for (size_t i = 0; i < std::size(kItemRecordFields); ++i) {
            EXPECT_STREQ(texts_[i].get(), "?");
            EXPECT_EQ(numbers_[i], -1);
        }
    }

private:
    // The position in the field table serves as the index into both arrays, so the table and the
    // arrays must keep the same order and size.
    static constexpr size_t IndexOf(uint16_t at) {
        for (size_t i = 0; i < std::size(kItemRecordFields); ++i)
            if (kItemRecordFields[i].at == at)
                return i;
        return 0;
    }
    std::unique_ptr<char[]> texts_[std::size(kItemRecordFields)];
    int32_t numbers_[std::size(kItemRecordFields)];
};

// In-parameters of the update calls from `v`.
struct ItemInputs {
    // This is a reference, and the text pointers from Get point into its strings, so the values
    // must outlive the update call.
    const ItemValues& v;
    // It has the same Get<offset> shape as ItemOutputs, which lets WithItemOutputs build the
    // in-parameter lists of the update calls as well.
    template <uint16_t At> ItemIn<At> Get() const {
        if constexpr (std::is_same_v<ItemIn<At>, const char*>)
            return v.texts.at(At).c_str();
        else
            return v.numbers.at(At);
    }
};

// The 1028-byte update request of `op` holding the fields of `fields` from `v`.
template <size_t N> std::string UpdateBlock(uint16_t op, const ItemFieldList<N>& fields, const ItemValues& v) {
    std::vector<FieldBytes> bytes;
    // A request holds its record at 324, so field 384 lands at 708. The 1028 bytes end at record
    // offset 704, which leaves room for field 600 (44 bytes) but not for the text at 700.
    for (uint16_t at : fields) {
        if (ItemFieldAt(at).kind == ItemFieldKind::kNumber)
            bytes.push_back({324u + at, Le32(static_cast<uint32_t>(v.numbers.at(at)))});
        else
            bytes.push_back({324u + at, v.texts.at(at)});
    }
    return RequestBlock(op, 1028, bytes);
}

// One item information record: nine numbers, then five length-prefixed texts.
std::string InfoRecord(uint32_t first, const std::vector<std::string>& texts) {
    // The nine numbers count up from `first`: 10 gives 10 to 18. The number of texts is up to the
    // caller, and a test passes four to make a record that ends one text early.
    std::string r;
    for (uint32_t i = 0; i < 9; ++i)
        r += Le32(first + i);
    for (const auto& t : texts)
        r += PrefixedText(t);
    return r;
}

// Numbers and texts are kept in record order, not in the order of the exported call's arguments.
// ItemInfo below does the mapping.
struct InfoOut {
    int32_t total = -1, numbers[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    char texts[5][LUMVW_TEXT_SIZE] = {"?", "?", "?", "?", "?"};
};

// The wrappers expand a field list into the long argument list of an exported call. Each leaves
// its result in the fixture's rcode_, msgId_ and msgText_, which the next call overwrites, so
// tests check them right after each call.
class ItemTest : public DictionaryTest {
protected:
    void InfColumn(int32_t op, void** ca, ItemOutputs& o, int32_t inftype = 0) {
        // The pack expands to 26 pointers in the order of kInfColumnOutputs, so a change to that
        // list changes this call too, and a wrong type fails to compile.
        WithItemOutputs<kInfColumnOutputs>(o, [&](auto... outs) {
            DICAPInfColumn(cv_, &rcode_, op, ca, inftype, "SALES", "ORDERS", outs..., msgId_, msgText_);
        });
    }
    void GetItem(int32_t op, void** ca, ItemOutputs& o, int32_t* count, int32_t inftype = 0) {
        WithItemOutputs<kGetItemOutputs>(o, [&](auto... outs) {
            DICAPGetItem(cv_, &rcode_, op, ca, inftype, count, "SALES", "ORDERS", outs..., msgId_, msgText_);
        });
    }
    // A temporary may be passed, as the trace test does with Distinct(2): it lives until the call
    // has returned, and so do the text pointers taken from it.
    void UpdColumn(const ItemValues& v) {
        ItemInputs in{v};
        WithItemOutputs<kUpdColumnInputs>(in,
                                          [&](auto... ins) { DICAPUpdColumn(cv_, &rcode_, ins..., msgId_, msgText_); });
    }
    void UpdItem(const ItemValues& v) {
        ItemInputs in{v};
        WithItemOutputs<kUpdItemInputs>(in, [&](auto... ins) { DICAPUpdItem(cv_, &rcode_, ins..., msgId_, msgText_); });
    }
    // The call takes texts 1 and 3, numbers 1 and 2, texts 2 and 4, numbers 3 to 9 and text 5. The
    // mixed indices below put each one at its record position, so texts[2] is the third text of
    // the record.
    void ItemInfo(void** ca, uint32_t* done, InfoOut* o, const char* schema = "SALES", const char* table = "ORDERS") {
        DICAPGetItemInfo(cv_, &rcode_, ca, done, &o->total, schema, table, o->texts[0], o->texts[2], &o->numbers[0],
                         &o->numbers[1], o->texts[1], o->texts[3], &o->numbers[2], &o->numbers[3], &o->numbers[4],
                         &o->numbers[5], &o->numbers[6], &o->numbers[7], &o->numbers[8], o->texts[4], msgId_, msgText_);
    }
    void CreateName(int32_t kind, char* name) {
        DICAPCreateItemName(cv_, &rcode_, "WORKDB", "SALES", "ORDERS", kind, name, msgId_, msgText_);
    }
};

// ---- the older item lists -----------------------------------------------------------------

TEST_F(ItemTest, GetItemOpsOnAnEmptyAndAnOpenList) {
    const ItemValues a = Distinct(1), b = Distinct(2), c = Distinct(3);
    AnswerRule rule("item", 505);
    // The steps of a rule are used up in turn: the first request gets a count of 0, the second
    // gets three records.
    rule.Answer(324, 0).Then();
    ItemBlock(rule, {ItemRecord(a), ItemRecord(b), ItemRecord(c)}, 3, 960);
    StartServer(rule.str());
    // The baseline is taken once the connection is up, so the comparison at the end covers just
    // what the list calls allocate and free.
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    int32_t count = -1;
    ItemOutputs o;
    // The information type goes out as 16 bits, so 0x12345 arrives as 0x2345 in the request
    // checked below.
    GetItem(1, &ca, o, &count, 0x12345);
    EXPECT_EQ(rcode_, 10) << "an empty table";
    EXPECT_EQ(ca, nullptr);
    o.ExpectUntouched();
    EXPECT_EQ(DictionaryBlocks().at(0), RequestBlock(505, 404, {{320, Le16(0x2345)}, {324, "SALES"}, {364, "ORDERS"}}));

    GetItem(1, &ca, o, &count);
    ASSERT_EQ(rcode_, 0) << msgText_;
    ASSERT_NE(ca, nullptr);
    EXPECT_EQ(count, 3);
    o.ExpectHolds(kGetItemOutputs, a);
    // Op 0 does not read from a list that is already open. It reports the end, yet neither closes
    // the list nor moves on in it.
    GetItem(0, &ca, o, &count);
    EXPECT_EQ(rcode_, 10) << "op 0 on an open list";
    ASSERT_NE(ca, nullptr) << "the list stays open";
    ItemOutputs untouched;
    // Op 3 on an open list succeeds without writing. A fresh output object is needed here because
    // `o` already holds the first record.
    GetItem(3, &ca, untouched, &count);
    EXPECT_EQ(rcode_, 0);
    untouched.ExpectUntouched();
    // Getting the second record here proves that the op 0 and op 3 calls before it did not advance
    // the position.
    GetItem(1, &ca, o, &count);
    ASSERT_EQ(rcode_, 0) << msgText_;
    o.ExpectHolds(kGetItemOutputs, b);
    GetItem(1, &ca, o, &count);
    ASSERT_EQ(rcode_, 0) << msgText_;
    o.ExpectHolds(kGetItemOutputs, c);
    // The end is found only by the call after the last record, and that call also frees the list
    // and clears the anchor.
    GetItem(1, &ca, o, &count);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
}

// Records spread over blocks: each block's own count (312) bounds it, the read block is freed;
// op 2 closes an open list; the first call keeps the list for op 0 and 3 as well.
TEST_F(ItemTest, GetItemReadsAChainAndKeepsTheListForEveryOpButTwo) {
    AnswerRule rule("item", 505);
    // Both steps are the same two-block chain. The list is opened three times, by the loop and by
    // ops 0 and 3, so the third request relies on the last step being repeated.
    for (int step = 0; step < 2; ++step) {
        if (step > 0)
            rule.Then();
        // The first block announces 3 but holds two records, and the second announces 0 but holds
        // one. All three must still be read, since the count at 312 decides and not the one at 34.
        ItemBlock(rule, {ItemRecord(Distinct(1)), ItemRecord(Distinct(2))}, 3, 960);
        ItemBlock(rule, {ItemRecord(Distinct(3))}, 0, 960);
    }
    rule.Repeat("last");
    StartServer(rule.str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    int32_t count = -1;
    ItemOutputs o;
    std::vector<std::string> names;
    std::vector<int32_t> counts;
    // Every call has op 1: the first opens the list, the later ones step through it, and the
    // fourth returns 10 and ends the loop.
    for (GetItem(1, &ca, o, &count); rcode_ == 0; GetItem(1, &ca, o, &count)) {
        names.push_back(o.Text(4));
        counts.push_back(count);
    }
    EXPECT_EQ(rcode_, 10) << msgText_;
    EXPECT_EQ(names, (std::vector<std::string>{"t4s1", "t4s2", "t4s3"}));
    EXPECT_EQ(counts, (std::vector<int32_t>{3, 3, 0})) << "the count of the current block";
    EXPECT_EQ(LiveSegments(), live);

    // On an empty anchor both ops open a list and return its first record. Op 2 must then close
    // it, or the segments would still be live at the final check.
    for (int32_t op : {0, 3}) {
        GetItem(op, &ca, o, &count);
        ASSERT_EQ(rcode_, 0) << msgText_;
        EXPECT_EQ(o.Text(4), "t4s1");
        ASSERT_NE(ca, nullptr) << "op " << op << " keeps the list";
        GetItem(2, &ca, o, &count);
        EXPECT_EQ(rcode_, 0);
        EXPECT_EQ(ca, nullptr);
    }
    EXPECT_EQ(LiveSegments(), live);
}

// The five answers are used in order: one for the op 0 call, one for a full walk with op 1, then
// three that fail on the record past the block, the stride of 0 and the 699-byte record. After
// each end or failure the anchor is null, so the next op 1 call sends a new request.
TEST_F(ItemTest, InfColumnKeepsTheListOnlyForOpOneAndReadsAtTheAnswersStride) {
    const ItemValues a = Distinct(1), b = Distinct(2);
    // A stride of 720: the 700 bytes read of each record, then 20 of padding.
    const std::string pad(20, '\x55');
    // The 0x55 padding is neither blank nor NUL. A reader stepping by 700 instead of by the
    // answer's stride would start the second record in it and return wrong values.
    const std::string ra = ItemRecord(a).substr(0, 700) + pad, rb = ItemRecord(b).substr(0, 700) + pad;
    AnswerRule rule("col", 504);
    ItemBlock(rule, {ra, rb}, 2, 720).Then();
    ItemBlock(rule, {ra, rb}, 2, 720).Then();
    // The second record at 324 + 720 runs 20 bytes past the block.
    ItemBlock(rule, {ra, rb.substr(0, 680)}, 2, 720).Then();
    ItemBlock(rule, {ra}, 1, 0).Then();
    // The block ends at 324 + 699 = 1023, one byte before the 1024 that a 700-byte read needs. The
    // last field returned ends at record offset 600, so it is the full 700 bytes that are demanded
    // and not just the returned fields.
    ItemBlock(rule, {ra.substr(0, 699)}, 1, 699);
    StartServer(rule.str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    ItemOutputs o;
    // The anchor is null, so op 0 sends a request, returns the first of the two records and drops
    // the rest.
    InfColumn(0, &ca, o, 7);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(ca, nullptr) << "op 0 keeps no list";
    o.ExpectHolds(kInfColumnOutputs, a);
    EXPECT_EQ(o.Text(600), "?") << "600, 644, 696 and 700 are not read";
    EXPECT_EQ(DictionaryBlocks().at(0), RequestBlock(504, 452, {{320, Le16(7)}, {324, "SALES"}, {364, "ORDERS"}}));

    InfColumn(1, &ca, o);
    ASSERT_EQ(rcode_, 0) << msgText_;
    ASSERT_NE(ca, nullptr);
    InfColumn(1, &ca, o);
    ASSERT_EQ(rcode_, 0) << msgText_;
    o.ExpectHolds(kInfColumnOutputs, b);
    InfColumn(1, &ca, o);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);

    InfColumn(1, &ca, o);
    ASSERT_EQ(rcode_, 0) << msgText_;
    // A fresh object shows that the refused record is not copied in part, although its fields up
    // to 600 lie inside the block.
    ItemOutputs second;
    InfColumn(1, &ca, second);
    EXPECT_EQ(rcode_, 16) << "a record past the block";
    EXPECT_EQ(std::string(msgText_), MalformedAnswerText(504));
    EXPECT_EQ(ca, nullptr);
    second.ExpectUntouched();

    InfColumn(1, &ca, o);
    EXPECT_EQ(rcode_, 16) << "a stride of 0";
    InfColumn(1, &ca, o);
    EXPECT_EQ(rcode_, 16) << "a stride shorter than the 700 bytes read, at the block's end";
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
}

TEST_F(ItemTest, RecordTextsArriveTrimmedAndTerminated) {
    ItemValues v = Distinct(1);
    // The name fills all 40 bytes, so the copy must stop at the field's width and put its NUL in
    // the 41st byte of the out-parameter. Without that stop it would run on into the table name at
    // 44.
    v.texts[4] = std::string(40, 'N'); // no NUL in its field
    v.texts[124] = "ABC" + std::string(257, ' ');
    // Only the blanks at the end are dropped; the one between x and y stays.
    v.texts[700] = "x y  " + std::string(255, ' ');
    // The length is given because a string made from the bare literal would stop at the NUL. The
    // bytes after the NUL must not show up in the result.
    v.texts[392] = std::string("AB\0CD", 5);
    AnswerRule rule("item", 505);
    ItemBlock(rule, {ItemRecord(v)}, 1, 960);
    StartServer(rule.str());
    void* ca = nullptr;
    int32_t count = 0;
    ItemOutputs o;
    GetItem(0, &ca, o, &count);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(o.Text(4), std::string(40, 'N'));
    EXPECT_EQ(o.Text(124), "ABC");
    EXPECT_EQ(o.Text(700), "x y");
    EXPECT_EQ(o.Text(392), "AB");
    // Op 0 keeps the list of an item call open, unlike that of DICAPInfColumn, so it has to be
    // closed explicitly.
    GetItem(2, &ca, o, &count);
}

// R4: a server failure gives 16 with trimmed copies; a transfer failure 16 with its message.
TEST_F(ItemTest, ItemListFailures) {
    // The id and the text carry trailing blanks on purpose; the comparisons below expect them
    // trimmed.
    StartServer(AnswerRule("item", 505).Answer(324).ServerError(-1, "LUM0001E  ", "no table   ").str());
    void* ca = nullptr;
    int32_t count = -1;
    ItemOutputs o;
    GetItem(1, &ca, o, &count);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "LUM0001E");
    EXPECT_STREQ(msgText_, "no table");
    EXPECT_EQ(ca, nullptr);
    // The test waits until the peer has logged the close, so that the next request is sure to meet
    // a closed channel and not race with it.
    peer_->CloseDataChannel();
    ASSERT_TRUE(peer_->log().WaitFor(serverpeer::RecordKind::kDataClosed, std::chrono::seconds(5)));
    // Taken after the server failure and the close, so it measures the transfer failure alone.
    const uint64_t live = LiveSegments();
    InfColumn(1, &ca, o);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STRNE(msgText_, "");
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live) << "the error answer is freed";
    o.ExpectUntouched();
}

// ---- updates ------------------------------------------------------------------------------

TEST_F(ItemTest, UpdatesSendExactlyTheirFields) {
    // Each op has its own rule, and the two rule texts are simply joined, so the order of the
    // calls does not matter to the peer.
    StartServer(AnswerRule("updcol", 502).Answer(324).str() + AnswerRule("upditem", 506).Answer(324).str());
    const ItemValues v = Distinct(7);
    UpdColumn(v);
    EXPECT_EQ(rcode_, 0) << msgText_;
    UpdItem(v);
    EXPECT_EQ(rcode_, 0) << msgText_;
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    // The whole request is compared, so a field that is sent but not listed fails as surely as a
    // missing one.
    EXPECT_EQ(blocks[0], UpdateBlock(502, kUpdColumnInputs, v));
    EXPECT_EQ(blocks[1], UpdateBlock(506, kUpdItemInputs, v));
    // The sent fields, spelled out once more: 384 and 388 only in 502, 600 only in 506.
    EXPECT_EQ(blocks[0].substr(324 + 384, 4), Le32(700384));
    // Eight bytes cover both 384 and 388, which the op 506 request leaves at zero.
    EXPECT_EQ(blocks[1].substr(324 + 384, 8), std::string(8, '\0'));
    EXPECT_EQ(blocks[1].substr(324 + 600, 6), "t600s7");
    // From record offset 600 the request has 1028 - 924 = 104 bytes left, so this checks
    // everything up to its end.
    EXPECT_EQ(blocks[0].substr(324 + 600, 104), std::string(104, '\0'));
}

TEST_F(ItemTest, UpdateFailures) {
    StartServer(AnswerRule("updcol", 502).Answer(324).ServerError(-1, "LUM0002E", "locked").str() +
                AnswerRule("upditem", 506).Answer(324).ServerError(-1, "LUM0003E", "in use").str());
    ItemValues v = Distinct(1);
    // The in-parameter itself is passed at its full 300 characters; the cut happens when the
    // request is written.
    v.texts[124] = std::string(300, 'L'); // cut to 259 and a NUL
    UpdColumn(v);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "LUM0002E");
    EXPECT_EQ(DictionaryBlocks().at(0).substr(324 + 124, 260), std::string(259, 'L') + '\0');
    UpdItem(v);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, "in use");
    // With the connection stopped, the same failure comes back as 20 from DICAPUpdItem and as 16
    // from DICAPUpdColumn. Callers can tell the two apart, so the difference has to be kept.
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    FillMessages();
    UpdItem(v);
    EXPECT_EQ(rcode_, 20) << "transfer rc 16 becomes 20";
    EXPECT_NE(std::string(msgText_).find("no path"), std::string::npos) << msgText_;
    UpdColumn(v);
    EXPECT_EQ(rcode_, 16);
}

// ---- item information lists ------------------------------------------------------------------

TEST_F(ItemTest, ItemInfoReadsTwoBlocksToTheirEnd) {
    std::vector<std::string> records;
    // Record i carries the numbers 10 * (i + 1) to 10 * (i + 1) + 8, the third for instance 30 to
    // 38, and its own third text. A skipped or repeated record therefore shows up at once.
    for (uint32_t i = 0; i < 5; ++i)
        records.push_back(InfoRecord(10 * (i + 1), {"abc", "", "t3-" + std::to_string(i), "t4", "t5"}));
    StartServer(
        AnswerRule("info", 2103).Form2(true, {{records[0], records[1], records[2]}, {records[3], records[4]}}).str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    // It starts at a value other than 1, so the check in the loop proves that the call sets it.
    uint32_t done = 7;
    InfoOut o;
    std::vector<std::string> seen;
    for (int i = 0; i < 5; ++i) {
        // The fourth call crosses from the first block into the second, and the total must stay 5
        // although neither block holds that many records.
        ItemInfo(&ca, &done, &o);
        ASSERT_EQ(rcode_, 0) << msgText_;
        EXPECT_EQ(done, 1u);
        EXPECT_EQ(o.total, 5);
        EXPECT_EQ(o.numbers[0], static_cast<int32_t>(10 * (i + 1)));
        EXPECT_EQ(o.numbers[8], static_cast<int32_t>(10 * (i + 1) + 8));
        // Reading the later texts correctly depends on these sizes: a wrong step over the first or
        // the empty second text would shift the third and all that follow.
        EXPECT_STREQ(o.texts[0], "abc") << "a text of length 3 takes 8 bytes";
        EXPECT_STREQ(o.texts[1], "") << "one of length 0 takes 4";
        seen.push_back(o.texts[2]);
        EXPECT_STREQ(o.texts[4], "t5");
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"t3-0", "t3-1", "t3-2", "t3-3", "t3-4"}));
    ItemInfo(&ca, &done, &o);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    EXPECT_EQ(DictionaryBlocks().at(0), RequestBlock(2103, 404, {{324, "SALES"}, {364, "ORDERS"}}));
}

// The outputs in argument order (text 1, text 3, number 1, number 2, text 2, text 4, numbers 3 to 9,
// text 5) and the Ex request's fields.
TEST_F(ItemTest, ItemInfoExArgumentOrderAndRequest) {
    StartServer(AnswerRule("infoex", 2106).Form2(true, {{InfoRecord(1, {"T1", "T2", "T3", "T4", "T5"})}}).str());
    void* ca = nullptr;
    uint32_t done = 0;
    int32_t total = -1, n[9];
    char t[5][LUMVW_TEXT_SIZE];
    // The two numbers after the schema are cut to 16 bits and stored in reverse: the first,
    // 0x10022, goes to 322 as 0x22, the second, 0x10020, to 320 as 0x20. Distinct values make a
    // swap visible.
    DICAPGetItemInfoEx(cv_, &rcode_, &ca, &done, &total, "SALES", 0x10022, 0x10020, "ORDERS", "THIRD", t[0], t[1],
                       &n[0], &n[1], t[2], t[3], &n[2], &n[3], &n[4], &n[5], &n[6], &n[7], &n[8], t[4], msgId_,
                       msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    // `t` is filled in argument order, so the record's third text stands second here.
    EXPECT_EQ(std::vector<std::string>(std::begin(t), std::end(t)),
              (std::vector<std::string>{"T1", "T3", "T2", "T4", "T5"}));
    EXPECT_EQ(std::vector<int32_t>(std::begin(n), std::end(n)), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(total, 1);
    EXPECT_EQ(DictionaryBlocks().at(0),
              RequestBlock(2106, 444,
                           {{320, Le16(0x20)}, {322, Le16(0x22)}, {324, "SALES"}, {364, "ORDERS"}, {404, "THIRD"}}));
    // The list is still open with its single record read, so this call finds the end and closes
    // it.
    DICAPGetItemInfoEx(cv_, &rcode_, &ca, &done, &total, "SALES", 0, 0, "ORDERS", "THIRD", t[0], t[1], &n[0], &n[1],
                       t[2], t[3], &n[2], &n[3], &n[4], &n[5], &n[6], &n[7], &n[8], t[4], msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
}

TEST_F(ItemTest, ItemInfoFailures) {
    const std::string longText(300, 'W');
    // Three answers in turn: a server error, a record whose first text is longer than the caller's
    // buffer, and a record that ends before its fifth text.
    StartServer(AnswerRule("info", 2103)
                    .Answer(340)
                    .ServerError(-1, "LUM0004E", "no items")
                    .Then()
                    .Form2(true, {{InfoRecord(1, {longText, "", "", "", ""})}})
                    .Then()
                    .Form2(true, {{InfoRecord(1, {"a", "b", "c", "d"})}}) // a text short
                    .str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    uint32_t done = 0;
    InfoOut o;
    ItemInfo(&ca, &done, &o);
    // The server's own -1 comes through here, whereas the older item lists turn it into 16.
    EXPECT_EQ(rcode_, -1) << "S-keep-if-text";
    EXPECT_STREQ(msgText_, "no items");
    EXPECT_EQ(ca, nullptr);
    ItemInfo(&ca, &done, &o);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(std::string(o.texts[0]), longText.substr(0, 255)) << "bounded by the library's 256 bytes";
    // The list must be read to its end first; only with an empty anchor does the next call send a
    // request and get the third answer.
    ItemInfo(&ca, &done, &o);
    EXPECT_EQ(rcode_, 10);
    ItemInfo(&ca, &done, &o);
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(std::string(msgText_), MalformedAnswerText(2103));
    EXPECT_EQ(ca, nullptr);

    // The failing allocation decides the result: the second gives 80 with the memory message, the
    // first gives 12 with an empty message. In both cases the anchor stays null and nothing is
    // left allocated.
    FailSegmentCall(2); // the context is had, the request is not
    ItemInfo(&ca, &done, &o);
    EXPECT_EQ(rcode_, 80);
    EXPECT_STREQ(msgText_, kMemoryText);
    EXPECT_EQ(ca, nullptr);
    FailSegmentCall(1); // the context
    ItemInfo(&ca, &done, &o);
    EXPECT_EQ(rcode_, 12);
    EXPECT_STREQ(msgText_, "");
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);

    // The number of requests is noted before the stop, so the check below shows that the call
    // without a path gives up before it sends.
    const size_t sent = DictionaryBlocks().size();
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    // A new baseline is taken after the stop, because the connection's own segments may be gone by
    // then.
    const uint64_t stopped = LiveSegments();
    FillMessages();
    ItemInfo(&ca, &done, &o);
    EXPECT_EQ(rcode_, 4) << "no current path";
    EXPECT_STREQ(msgId_, "");
    EXPECT_STREQ(msgText_, "");
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(DictionaryBlocks().size(), sent) << "nothing sent";
    EXPECT_EQ(LiveSegments(), stopped);
}

// ---- newer lists ----------------------------------------------------------------------------

std::string ItemListRecord(uint32_t seed, std::string_view name) {
    // Numbers are seed + offset as in Distinct, but with the seed unscaled: seed 1000 gives 1464
    // at offset 464. Each replacement has the length of the range it covers, so the record stays
    // at 496 bytes.
    std::string r(496, '\0');
    r.replace(0, 4, Le32(seed));
    r.replace(4, name.size(), name);
    r.replace(124, 6, "text-a");
    r.replace(384, 4, Le32(seed + 384));
    r.replace(388, 4, Le32(seed + 388));
    r.replace(392, 6, "text-b");
    r.replace(444, 20, std::string(20, 'C')); // no NUL: cut to the caller's 20 bytes
    // Eight numbers, from 464 to 492, follow the text that fills its field. They catch a copy of
    // that text which runs too far or a read at a shifted offset.
    for (uint32_t at = 464; at <= 492; at += 4)
        r.replace(at, 4, Le32(seed + at));
    return r;
}

TEST_F(ItemTest, ItemListOutputsInArgumentOrderAndOpTwoOnAnEmptyAnchor) {
    StartServer(AnswerRule("list", 2260)
                    .Form1({{ItemListRecord(1000, "ITEM1"), ItemListRecord(2000, "ITEM2")}}, 496)
                    .Repeat("last")
                    .str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    int32_t unused = 0, count = -1, n[11];
    // These buffers have exactly the width of their fields, without the extra byte the older calls
    // need. A text that fills its field therefore loses its last character to the NUL, as the 19
    // characters below show.
    char name[40], t124[260], t392[52], t444[20];
    const auto list = [&](int32_t op) {
        DICAPGetItemList(cv_, &rcode_, &unused, &unused, op, &ca, 0x10003, "SALES_ALIAS", "ORDERS", &count, &n[0], name,
                         t124, t392, t444, &n[1], &n[2], &n[3], &n[4], &n[5], &n[6], &n[7], &n[8], &n[9], &n[10],
                         msgId_, msgText_);
    };
    // This call uses up an answer of its own, so the rule must repeat its step for the op 1 call
    // that follows.
    list(2);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(DictionaryBlocks().size(), 1u) << "op 2 on an empty anchor sends";
    EXPECT_EQ(LiveSegments(), live);
    list(1);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(count, 2);
    // The arguments do not follow the record: after the number at 0 come 464, 468, 472, then 484
    // before 476 and 480, then 488 and 492, and last 384 and 388.
    EXPECT_EQ(std::vector<int32_t>(std::begin(n), std::end(n)),
              (std::vector<int32_t>{1000, 1464, 1468, 1472, 1484, 1476, 1480, 1488, 1492, 1384, 1388}));
    EXPECT_STREQ(name, "ITEM1");
    EXPECT_STREQ(t124, "text-a");
    EXPECT_STREQ(t392, "text-b");
    EXPECT_EQ(std::string(t444), std::string(19, 'C'));
    list(1);
    EXPECT_STREQ(name, "ITEM2");
    list(1);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(DictionaryBlocks().at(0),
              RequestBlock(2260, 452, {{320, Le16(3)}, {324, "SALES_ALIAS"}, {364, "ORDERS"}}));
    EXPECT_EQ(LiveSegments(), live);
}

TEST_F(ItemTest, DBItemListRequestAndRecords) {
    // The name field of 132 bytes and four numbers make the stride of 148. The last number,
    // 0xFFFFFFFF, must come back as -1.
    std::string record = Field("COLUMN_1", 132) + Le32(1) + Le32(2) + Le32(3) + Le32(0xFFFFFFFF);
    StartServer(AnswerRule("dbitems", 2223)
                    .Form1({{record}}, 148)
                    .Then()
                    .Answer(324)
                    .ServerError(-1, "LUM0005E", "no source")
                    .str());
    void* ca = nullptr;
    int32_t unused = 0, count = -1, n[4] = {};
    char name[132];
    const auto list = [&](int32_t op) {
        DICAPGetDBItemList(cv_, &rcode_, &unused, &unused, op, &ca, 3, "SOURCE", 7, "SCHEMA_ID", "SCHEMA_REAL", "TBL",
                           &count, name, &n[0], &n[1], &n[2], &n[3], msgId_, msgText_);
    };
    list(1);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(name, "COLUMN_1");
    EXPECT_EQ(count, 1);
    EXPECT_EQ(std::vector<int32_t>(std::begin(n), std::end(n)), (std::vector<int32_t>{1, 2, 3, -1}));
    // The one record is used up, so this closes the list, and the third call sends a new request
    // that meets the server error.
    list(1);
    EXPECT_EQ(rcode_, 10);
    list(1);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, "no source");
    EXPECT_EQ(ca, nullptr);
    // The two numbers stand among the texts: 3 at 324 before the source name, and 7 at 460, right
    // after the 132 bytes of that name.
    EXPECT_EQ(
        DictionaryBlocks().at(0),
        RequestBlock(
            2223, 992,
            {{324, Le32(3)}, {328, "SOURCE"}, {460, Le32(7)}, {464, "SCHEMA_ID"}, {724, "SCHEMA_REAL"}, {856, "TBL"}}));
}

// ---- single requests ---------------------------------------------------------------------------

TEST_F(ItemTest, UpdateItemInfoAndMakeBasisDictRequests) {
    // Each rule answers its first request with success and its second with the server code 8, so
    // both calls are seen with the same failure.
    StartServer(AnswerRule("updinfo", 2271).Answer(324).Then().Answer(324).ServerError(8, "LUM0008E", "no item").str() +
                AnswerRule("basis", 2002).Answer(324).Then().Answer(324).ServerError(8, "LUM0009E", "busy").str());
    DICAPUpdateItemInfo(cv_, &rcode_, "SALES", "ORDERS", "AMOUNT", "heading", "unit", "comment", msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPUpdateItemInfo(cv_, &rcode_, "SALES", "ORDERS", "AMOUNT", "", "", "", msgId_, msgText_);
    EXPECT_EQ(rcode_, 8) << "R1 keeps the server's rcode";
    EXPECT_STREQ(msgText_, "no item");
    DICAPMakeBasisDict(cv_, &rcode_, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // The same server code 8 that DICAPUpdateItemInfo passes on is turned into 16 by this call.
    DICAPMakeBasisDict(cv_, &rcode_, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, "busy");
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(
        blocks[0],
        RequestBlock(
            2271, 1016,
            {{324, "SALES"}, {364, "ORDERS"}, {404, "AMOUNT"}, {444, "heading"}, {704, "unit"}, {756, "comment"}}));
    // This request has no fields of its own and is still 328 bytes long.
    EXPECT_EQ(blocks[2], RequestBlock(2002, 328));
}

TEST_F(ItemTest, DataRecordValuesCountOfNoneAndTransferFailure) {
    // The values are negative to show that the 16-bit ones are sign-extended: dtype at 326, allcol
    // at 332 and deccol at 334. The 32-bit 0xFFFFFFFE at 328 is returned in `value` as -2.
    StartServer(AnswerRule("rec", 2001)
                    .Answer(352, 2)
                    .I16(326, -40)
                    .U32(328, 0xFFFFFFFE)
                    .I16(332, -11)
                    .I16(334, -2)
                    .Text(336, "record text")
                    .Then()
                    .Answer(340, 0)
                    .Then()
                    .Answer(340, -3) // a negative count is read as records
                    .Then()
                    .Block(700)
                    .I16(34, 1)
                    .Bytes(336, std::string(364, 'R')) // no NUL: bounded by the block
                    .str());
    int32_t count = -1, dtype = -1, allcol = -1, deccol = -1, value = -1;
    char text[LUMVW_TEXT_SIZE] = "?";
    void* ca = nullptr;
    // Each call sends a request of its own and takes the next answer of the rule, so the order of
    // the checks below must match the order of the steps.
    const auto get = [&] {
        DICAPGetDataRecord(cv_, &rcode_, 0, &ca, 0x10005, "SALES", "ORDERS", "AMOUNT", &count, &dtype, &allcol, &deccol,
                           text, &value, msgId_, msgText_);
    };
    get();
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(std::vector<int32_t>({count, dtype, allcol, deccol, value}), std::vector<int32_t>({2, -40, -11, -2, -2}));
    EXPECT_STREQ(text, "record text");
    EXPECT_EQ(DictionaryBlocks().at(0),
              RequestBlock(2001, 452, {{322, Le16(5)}, {324, "SALES"}, {364, "ORDERS"}, {404, "AMOUNT"}}));
    // The value 99 occurs in none of the answers, so finding it afterwards proves that a count of
    // 0 leaves the out-parameters as they were.
    count = dtype = allcol = deccol = value = 99;
    get();
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(std::vector<int32_t>({count, dtype, allcol, deccol, value}), std::vector<int32_t>({99, 99, 99, 99, 99}));
    get();
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(count, -3);
    get();
    EXPECT_EQ(rcode_, 0);
    // The text runs from 336 to the block's end at 700, which is 364 bytes without a NUL. The copy
    // must stop at the caller's 255 characters plus the NUL.
    EXPECT_EQ(std::string(text), std::string(255, 'R'));

    peer_->CloseDataChannel();
    ASSERT_TRUE(peer_->log().WaitFor(serverpeer::RecordKind::kDataClosed, std::chrono::seconds(5)));
    get();
    EXPECT_EQ(rcode_, 16) << "transfer rc 20 becomes 16";
    EXPECT_STRNE(msgText_, "");
}

// ---- local table and new item names ------------------------------------------------------------

TEST_F(ItemTest, DataTypeListFromTheLocalTable) {
    // The position in the list is held in the caller's `index` alone, so it must start at 0 and be
    // passed unchanged from call to call.
    int32_t rcode = -1, index = 0, type = -1, length = -1, scale = -1, fourth = -1;
    char id[LUMVW_MSGID_SIZE] = "x", text[LUMVW_MSGTEXT_SIZE] = "x";
    const auto next = [&](int32_t op, int32_t kind) {
        // The table is local: the call works with a null first argument and without a server.
        DICAPGetDataTypeList(nullptr, &rcode, op, &index, kind, 0, &type, &length, &scale, &fourth, id, text);
    };
    std::vector<std::vector<int32_t>> rows;
    for (next(1, 1); rcode == 0; next(1, 1))
        rows.push_back({type, length, scale, fourth});
    EXPECT_EQ(rows, (std::vector<std::vector<int32_t>>{
                        {81, 2000, -1, 0}, {82, 4000, -1, 0}, {40, 38, 38, 0}, {52, -1, -1, 0}}));
    EXPECT_EQ(rcode, 10);
    EXPECT_EQ(index, 0);
    EXPECT_STREQ(id, "");
    EXPECT_STREQ(text, "");
    // Each pair is a kind and the number of rows it yields. Kinds 2 and -1 match none, so their
    // first call already returns 10.
    const std::pair<int32_t, size_t> kinds[] = {{0, 9}, {4, 7}, {7, 6}, {80, 7}, {2, 0}, {-1, 0}};
    for (const auto& [kind, n] : kinds) {
        size_t seen = 0;
        // Op 0 steps through the rows just as op 1 does in the loop above. The index is back at 0
        // after each end, so the next kind starts at the first row.
        for (next(0, kind); rcode == 0; next(0, kind))
            ++seen;
        EXPECT_EQ(seen, n) << "kind " << kind;
        EXPECT_EQ(index, 0);
    }
    next(1, 0);
    next(1, 0);
    EXPECT_EQ(index, 2);
    next(2, 0);
    EXPECT_EQ(rcode, 0);
    EXPECT_EQ(index, 0) << "op 2 resets";
    next(1, 0);
    EXPECT_EQ(type, 81);
    // A bad index is answered like the end of the list and set back to 0, so the caller's next
    // walk starts cleanly.
    index = -5;
    next(1, 0);
    EXPECT_EQ(rcode, 10) << "an index that no row has";
    EXPECT_EQ(index, 0);
}

TEST_F(ItemTest, CreateItemNameTakesTheFirstFreeCandidate) {
    // The number at 572 is set explicitly, because Distinct would give every item 100572 there and
    // so make each name count as held.
    const auto item = [](std::string_view name, int32_t number572) {
        ItemValues v = Distinct(1, name);
        v.numbers[572] = number572;
        return ItemRecord(v);
    };
    // Seven answers, one for each name requested, including the one for kind 3, which yields no
    // name but still reads the list.
    AnswerRule rule("item", 505);
    ItemBlock(rule, {item("LUM00001", 1), item("LUM00003", 5), item("LUMMC00001", 2)}, 3, 960).Then();
    // LUM00002 is in the list, but its number is 0, so it does not count as held and is picked all
    // the same.
    ItemBlock(rule, {item("LUM00001", 1), item("LUM00002", 0), item("LUM00003", 5)}, 3, 960).Then();
    rule.Answer(324, 0).Then();
    rule.Answer(324, 0).Then();
    rule.Answer(324, 0).Then();
    // More records than announced.
    ItemBlock(rule,
              {item("LUMMC00001", 1), item("LUMMC00002", 1), item("LUMMC00003", 1), item("LUMMC00004", 1),
               item("LUMMC00005", 1)},
              2, 960)
        .Then();
    rule.Answer(324).ServerError(-1, "LUM0006E", "no table");
    StartServer(rule.str());
    const uint64_t live = LiveSegments();
    // The longest candidate, such as LUMMC00001, has ten characters and needs the eleventh byte
    // for its NUL.
    char name[11];
    // Kind 1 forms names with LUM and kind 2 with LUMMC, while kind 3 succeeds with an empty name.
    // The last case must see all five records although only two are announced; trusting the count
    // would give LUMMC00003.
    const std::pair<int32_t, const char*> cases[] = {{1, "LUM00002"},   {1, "LUM00002"}, {1, "LUM00001"},
                                                     {2, "LUMMC00001"}, {3, ""},         {2, "LUMMC00006"}};
    for (const auto& [kind, want] : cases) {
        std::strcpy(name, "?");
        CreateName(kind, name);
        EXPECT_EQ(rcode_, 0) << msgText_;
        EXPECT_STREQ(name, want) << "kind " << kind;
    }
    // The loop left a name in the buffer, so it is reset to show that a failed list leaves the
    // caller's name alone.
    std::strcpy(name, "?");
    CreateName(1, name);
    EXPECT_EQ(rcode_, 16) << "the list's failure";
    EXPECT_STREQ(msgId_, "LUM0006E");
    EXPECT_STREQ(msgText_, "no table");
    EXPECT_STREQ(name, "?");
    EXPECT_EQ(LiveSegments(), live);
}

TEST_F(ItemTest, CreateItemNameWithoutItsNameTableClosesTheList) {
    AnswerRule rule("item", 505);
    ItemBlock(rule, {ItemRecord(Distinct(1)), ItemRecord(Distinct(2))}, 2, 960);
    StartServer(rule.str());
    // The failure strikes while the list is open, so this baseline shows whether the answer block
    // is given back as well as the request.
    const uint64_t live = LiveSegments();
    char name[11] = "?";
    // The request, the answer block, then the name table.
    FailSegmentCall(3);
    CreateName(1, name);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, kMemoryText);
    EXPECT_EQ(DictionaryBlocks().size(), 1u) << "the list's request went out and was answered";
    EXPECT_STREQ(name, "?");
    EXPECT_EQ(LiveSegments(), live) << "the open list is closed";
}

TEST(ItemNamePick, EveryCandidateTakenAndNamesThatAreNoCandidates) {
    // Entry n - 1 holds candidate n, and two entries after the 99999 hold names that are no
    // candidates. The one left over is zero-initialized, and its number 0 keeps it out of the
    // count.
    std::vector<NameEntry> entries(kLastItemNameNumber + 3);
    for (uint32_t n = 1; n <= kLastItemNameNumber; ++n) {
        entries[n - 1].number = 1;
        std::snprintf(entries[n - 1].name, sizeof entries[n - 1].name, "LUM%05u", n);
    }
    // Six digits here and a letter in place of a digit below: both begin with the prefix but match
    // no five-digit candidate.
    std::snprintf(entries[kLastItemNameNumber].name, 41, "LUM000001");
    std::snprintf(entries[kLastItemNameNumber + 1].name, 41, "LUMX0001");
    entries[kLastItemNameNumber].number = entries[kLastItemNameNumber + 1].number = 1;
    std::string name = "?";
    // Every number up to 99999 is held, so the search must end after the last one and clear the
    // name, which started as "?".
    EXPECT_FALSE(PickItemName("LUM", entries.data(), entries.data() + entries.size(), &name));
    EXPECT_EQ(name, "");
    entries[41].number = 0; // LUM00042 is held by an item that does not count
    EXPECT_TRUE(PickItemName("LUM", entries.data(), entries.data() + entries.size(), &name));
    EXPECT_EQ(name, "LUM00042");
    // The entries all begin with LUM, but none equals a LUMMC candidate, so the first number is
    // free for this prefix.
    EXPECT_TRUE(PickItemName("LUMMC", entries.data(), entries.data() + entries.size(), &name));
    EXPECT_EQ(name, "LUMMC00001");
}

// The trace lines of the item calls, as the debug trace and the error log receive them.
TEST_F(ItemTest, TraceAndErrorLogLines) {
    // Both logs go to the test's own directory. The variables are set before the two resets and
    // before the first call, so all calls below run under these settings.
    const std::string trace = dir_.path() + "/trace.log";
    env_.Set("PUMCJDBG", trace);
    env_.Set("PUMCJLVL", "9");
    env_.Set("QD_LOG_DUMP", "1");
    env_.Set("QD_LOG_DIRECTORY", dir_.path());
    lumc::ResetDebugTraceForTest();
    lumc::ResetErrorLogForTest();
    AnswerRule item("item", 505);
    ItemBlock(item, {ItemRecord(Distinct(1))}, 1, 960);
    StartServer(item.str() + AnswerRule("updcol", 502).Answer(324).str() +
                AnswerRule("info", 2103).Form2(true, {{InfoRecord(1, {"a", "b", "c", "d", "e"})}}).str() +
                AnswerRule("rec", 2001).Answer(340, 0).str() + AnswerRule("list", 2260).Answer(324, 0).str());
    char name[11];
    // No item list is read directly in this test: the VWGTITEM lines expected below come from the
    // list that DICAPCreateItemName reads for itself.
    CreateName(1, name);
    // Seed 2 accounts for the texts in the expected start line: t84s2 for the schema, t44s2 for
    // the table and t4s2 for the item name.
    UpdColumn(Distinct(2));
    void* ca = nullptr;
    uint32_t done = 0;
    InfoOut o;
    ItemInfo(&ca, &done, &o);
    // One variable takes all number outputs, since only the log lines matter here. It starts at 0
    // and an answer without records leaves it alone, which gives the zeros in the expected
    // DIWGTDAT end line.
    int32_t n = 0;
    char text[LUMVW_TEXT_SIZE];
    DICAPGetDataRecord(cv_, &rcode_, 0, &ca, 0, "SALES", "ORDERS", "AMOUNT", &n, &n, &n, &n, text, &n, msgId_,
                       msgText_);
    void* list = nullptr;
    DICAPGetItemList(cv_, &rcode_, &n, &n, 1, &list, 0, "SALES_ALIAS", "ORDERS", &n, &n, text, text, text, text, &n, &n,
                     &n, &n, &n, &n, &n, &n, &n, &n, msgId_, msgText_);
    DICAPGetDataTypeList(cv_, &rcode_, 1, &n, 1, 0, &n, &n, &n, &n, msgId_, msgText_);
    const std::string debug = ReadAll(trace);
    const std::string dump = ReadAll(dir_.path() + "/LumcD_.log");
    // The lines are searched for one by one, so their order and any lines between them are not
    // checked. On a miss the whole trace is printed.
    for (const char* line :
         {"<<VWGTITEM>> start. scmname=SALES,tblname=ORDERS,inftype=0\n", "<<VWGTITEM>> GetItemInfo start.\n",
          "<<VWGTITEM>> GetItemInfo end.\n", "<<VWGTITEM>> end. rcode=10\n",
          "DIWUPCOL start. scmname=t84s2,tblname=t44s2,colname=t4s2\n", "DIWUPCOL end. rcode=0\n",
          "<<VWGTITIF>> start..ca=0 \n", "(VWGTITIF)before dump\n", "(VWGTITIF)size of header=340\n",
          "<<DIWGTDAT>> start.\n", "<<DIWGTDAT>> end. rcode=10,count=0,dtype=0,allcol=0,deccol=0\n"})
        EXPECT_NE(debug.find(line), std::string::npos) << line << debug;
    // These two absences are part of the format: the DIWUPCOL lines have no angle brackets, and an
    // item information call writes no end line here.
    EXPECT_EQ(debug.find("<<DIWUPCOL>>"), std::string::npos);
    EXPECT_EQ(debug.find("<<VWGTITIF>> end."), std::string::npos);
    // These lines belong to the error log's dump and not to the debug trace, so they are looked up
    // in the other file.
    for (const char* line :
         {"(DICAPCreateItemName) start.", "ResourceName=WORKDB SchemaAliasName=SALES TableName=ORDERS Kind=1\n",
          "(DICAPCreateItemName) end. Rcode=0\n", "(DICAPGetItemList) start. op=1 ca=00000000 mode=0\n",
          "(DICAPGetItemList) start. SchemaAliasName=SALES_ALIAS TableName=ORDERS\n",
          "(DICAPGetItemList) end. rcode=10\n", "(DICAPGetDataTypeList) start. \n"})
        EXPECT_NE(dump.find(line), std::string::npos) << line << dump;
    lumc::ResetDebugTraceForTest();
    lumc::ResetErrorLogForTest();
}

// The server access layer completes the road report's data items.
TEST_F(ItemTest, DataRecordsOnTheRoadFixture) {
    StartServer(RoadFixture());
    struct Want {
        const char* item;
        int32_t rcode, dtype, allcol, deccol;
        const char* text;
    } const wants[] = {
        {"AMOUNT", 0, 40, 11, 2, "AMOUNT"}, {"QUANTITY", 0, 31, 9, 0, "QUANTITY"}, {"AMOUNTS", 10, -1, -1, -1, ""}};
    // AMOUNTS differs from an existing item by one letter, so it shows that names are matched in
    // full. It ends with 10 and leaves the start values, -1 and an empty text, as they were.
    for (const Want& w : wants) {
        int32_t count = -1, dtype = -1, allcol = -1, deccol = -1, value = -1;
        char text[LUMVW_TEXT_SIZE] = "";
        // Each item starts with an empty anchor, so no lookup continues the one before it.
        void* ca = nullptr;
        DICAPGetDataRecord(cv_, &rcode_, 0, &ca, 0, "SALES", "ORDERS", w.item, &count, &dtype, &allcol, &deccol, text,
                           &value, msgId_, msgText_);
        EXPECT_EQ(rcode_, w.rcode) << w.item << " " << msgText_;
        EXPECT_EQ(std::vector<int32_t>({dtype, allcol, deccol}), std::vector<int32_t>({w.dtype, w.allcol, w.deccol}));
        EXPECT_STREQ(text, w.text);
    }
}

} // namespace
} // namespace lumvw::testing
