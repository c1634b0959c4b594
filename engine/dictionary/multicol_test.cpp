// Multi-columns, hierarchical columns and display information against the analysis-server peer:
// the multi-column request built over several calls, its list with trimmed texts and the answer's
// stride, the form-2 lists with a close, the hierarchy chain over several blocks and the display
// updates that pass the caller's entries through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dic_frame.h"
#include "dictionary_test_support.h"
#include "road_fixture.h"

namespace lumvw::testing {
namespace {

// A 600-byte DICMultiColRecord: number 1, the text at 16 (36 bytes) and the name at 396 (40).
std::string MultiColRecord(uint32_t n1, std::string_view text5, std::string_view name15) {
    // Everything not set below stays zero, so the other texts of the record read back empty. Each
    // replace swaps a range for one of the same length, which keeps the size at 600 and the later
    // offsets in place.
    std::string r(600, '\0');
    r.replace(0, 4, Le32(n1));
    r.replace(16, 36, Field(text5, 36));
    r.replace(396, 40, Field(name15, 40));
    // The last four bytes carry n1 times 100, so a reader that reaches the end of record 2 sees
    // 200 there.
    r.replace(596, 4, Le32(n1 * 100));
    return r;
}

// An 84-byte record of the hierarchy list: two 40-byte names, then the value at 80.
std::string HierRecord(std::string_view a, std::string_view b, uint32_t value) {
    return Field(a, 40) + Field(b, 40) + Le32(value);
}

struct MultiColOut {
    // The index in v is the position of the number in the record's field order; the gaps (5, 6, 9,
    // 11, 15, 19, 30, 31) are the texts, named after the same positions, and v[0] is not used. The
    // texts start as "x", so an empty result shows that the call wrote it. t5 and t15 are one byte
    // longer than their fields of 36 and 40, which leaves room for the NUL behind a full text.
    int32_t count = -1, v[33] = {};
    char t5[37] = "x", t6[257] = "x", t9[49] = "x", t11[17] = "x", t15[41] = "x", t19[21] = "x", t30[41] = "x",
         t31[49] = "x";
};

// The helpers fix the key names and pass the fixture's connection, rcode and message buffers, so a
// test spells out just the op, the anchor and what varies. The anchor carries the state from one
// call to the next and must start as NULL.
class MultiColTest : public DictionaryTest {
protected:
    // One call hands over one entry: the column with the numbers 7 and 8. The count is the number
    // of entries the whole request will have, not the number in this call.
    void Add(void** anchor, int32_t count, const char* column, const char* table = "ORDERS", bool update = false) {
        auto call = update ? DICAPUpdMultiCol : DICAPAddMultiCol;
        call(cv_, &rcode_, anchor, "SALES", table, "MKEY", "text one", "text two", "text3", count, column, 7, 8, msgId_,
             msgText_);
    }
    void Get(int32_t op, void** ca, MultiColOut* o) {
        int32_t* v = o->v;
        DICAPGetMultiCol(cv_, &rcode_, op, ca, "SALES", "ORDERS", "MKEY", &o->count, &v[1], &v[2], &v[3], &v[4], o->t5,
                         o->t6, &v[7], &v[8], o->t9, &v[10], o->t11, &v[12], &v[13], &v[14], o->t15, &v[16], &v[17],
                         &v[18], o->t19, &v[20], &v[21], &v[22], &v[23], &v[24], &v[25], &v[26], &v[27], &v[28], &v[29],
                         o->t30, o->t31, &v[32], msgId_, msgText_);
    }
    void Hier(int32_t op, void** ca, char* a, char* b, int32_t* value) {
        DICAPGetHierarchicalColInfo(cv_, &rcode_, op, ca, "SALES", "ORDERS", a, b, value, msgId_, msgText_);
    }
    // The value goes in by the address of this helper's own parameter, which is gone when the
    // helper returns. The call must therefore copy it at once; HierarchyChain relies on that when
    // it finds 0, 342 and 699 in blocks sent much later.
    void PutHier(int32_t op, void** anchor, int32_t value, const char* a = "A", const char* name1 = "SALES") {
        DICAPUpdHierarchicalColInfo(cv_, &rcode_, op, anchor, name1, "ORDERS", a, "B", &value, msgId_, msgText_);
    }
};

// Three entries: the first two calls send nothing, the third sends one 928-byte block with the
// entries at 780, 828 and 876, zeros at 34 and 38 and 3 at 776; later calls' names do not reach it.
TEST_F(MultiColTest, MultiColumnOfThreeEntries) {
    StartServer(AnswerRule("add", 2251).Answer(324).str() + AnswerRule("upd", 2252).Answer(324).str());
    // The number of segments held before the test's own calls; coming back to it shows that a
    // request or list was freed whole.
    const uint64_t live = LiveSegments();
    void* anchor = nullptr;
    Add(&anchor, 3, "COL1");
    EXPECT_EQ(rcode_, 0);
    EXPECT_NE(anchor, nullptr);
    // The count of 99 and the table OTHER differ from the first call on purpose. The request still
    // goes out after three entries and names ORDERS, so both come from the call that opened it.
    Add(&anchor, 99, "COL2", "OTHER");
    EXPECT_EQ(rcode_, 0);
    EXPECT_TRUE(DictionaryBlocks().empty());
    Add(&anchor, 3, "COL3", "OTHER");
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(anchor, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    // An entry is 48 bytes, 40 for the name and two numbers of 4, and the block is 784 + 48 *
    // count bytes long: 784 + 3 * 48 = 928.
    const std::string entries = Field("COL1", 40) + Le32(7) + Le32(8) + Field("COL2", 40) + Le32(7) + Le32(8) +
                                Field("COL3", 40) + Le32(7) + Le32(8);
    const std::string expected = RequestBlock(2251, 928,
                                              {{324, "SALES"},
                                               {364, "ORDERS"},
                                               {404, "MKEY"},
                                               {444, "text one"},
                                               {704, "text two"},
                                               {756, "text3"},
                                               {776, Le32(3)},
                                               {780, entries}});
    ASSERT_EQ(DictionaryBlocks().size(), 1u);
    EXPECT_EQ(DictionaryBlocks()[0], expected);

    // With a count of 0 there is no entry to wait for, so this one call opens, sends and frees the
    // request. The column name passed with it does not appear in the block, which has the bare 784
    // bytes.
    Add(&anchor, 0, "COL1", "ORDERS", true);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(anchor, nullptr);
    ASSERT_EQ(DictionaryBlocks().size(), 2u);
    EXPECT_EQ(
        DictionaryBlocks()[1],
        RequestBlock(
            2252, 784,
            {{324, "SALES"}, {364, "ORDERS"}, {404, "MKEY"}, {444, "text one"}, {704, "text two"}, {756, "text3"}}))
        << "an update of no entries goes out at once";
}

// Counts the request has no room for are refused before anything is allocated or sent; an update
// call with a count of 0 after the first appends nothing; failures free the request.
TEST_F(MultiColTest, MultiColumnCountsAndFailures) {
    StartServer(AnswerRule("upd", 2252).Answer(324).ServerError(8, "LUM0008E", "no such key").str());
    const uint64_t live = LiveSegments();
    struct Case {
        bool update;
        int32_t count;
    };
    // A count of 0 is refused for an add but is valid for an update, so the update is tried with
    // -1 alone. By the length rule 40000 entries would take 784 + 40000 * 48 = 1920784 bytes.
    for (const Case c : {Case{false, 0}, Case{false, -1}, Case{true, -1}, Case{false, 40000}}) {
        // A fresh anchor for each case, as the count is judged on the call that opens a request.
        void* anchor = nullptr;
        Add(&anchor, c.count, "COL1", "ORDERS", c.update);
        EXPECT_EQ(rcode_, 16) << c.count;
        EXPECT_NE(std::string(msgText_).find("number of entries"), std::string::npos) << msgText_;
        EXPECT_EQ(anchor, nullptr);
    }
    EXPECT_EQ(LiveSegments(), live);
    EXPECT_TRUE(DictionaryBlocks().empty());

    void* anchor = nullptr;
    // This opens an update of two entries; COL1 is the first, so one more entry will send it.
    Add(&anchor, 2, "COL1", "ORDERS", true);
    Add(&anchor, 0, "COL2", "ORDERS", true);
    EXPECT_EQ(rcode_, 0);
    EXPECT_NE(anchor, nullptr) << "a count of 0 appends nothing";
    Add(&anchor, 2, "COL3", "ORDERS", true);
    EXPECT_EQ(rcode_, 16) << "server rcode 8 becomes 16";
    EXPECT_STREQ(msgText_, "no such key");
    EXPECT_EQ(anchor, nullptr);
    ASSERT_EQ(DictionaryBlocks().size(), 1u);
    // COL3 sits at 780 + 48 = 828, directly behind COL1: the call with count 0 left neither an
    // entry nor a gap.
    EXPECT_EQ(DictionaryBlocks()[0].substr(780, 40), Field("COL1", 40));
    EXPECT_EQ(DictionaryBlocks()[0].substr(828, 40), Field("COL3", 40));

    // Makes the next segment call fail. The anchor is NULL here, so that call is the allocation of
    // the new request.
    FailSegmentCall(1);
    Add(&anchor, 1, "COL1");
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, kMemoryText);
    EXPECT_EQ(anchor, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    // This comes last because the drop needs a path to the server and must fail without one. The
    // rcode of the stop itself is overwritten by the drop.
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    DICAPDropMultiCol(cv_, &rcode_, "SALES", "ORDERS", "MKEY", msgId_, msgText_);
    EXPECT_EQ(rcode_, 16) << "no path";
}

// Records at the answer's stride (640), texts without their trailing blanks, the total count, and
// op 2 in the middle of a three-block answer; a server failure gives 16 with the trimmed message.
TEST_F(MultiColTest, MultiColumnList) {
    // Each list opened below takes the next answer of the rule, so the order of the calls has to
    // match the order here. An op 2 that sends nothing uses up no answer.
    StartServer(
        AnswerRule("get", 2250)
            .Form1({{MultiColRecord(1, "AB  ", "NAME1   "), MultiColRecord(2, "CD", "NAME2")}}, 640)
            .Then()
            .Form1({{MultiColRecord(1, "A", "N")}, {MultiColRecord(2, "B", "N")}, {MultiColRecord(3, "C", "N")}}, 600)
            .Then()
            .Answer(324)
            .ServerError(8, "LUM0008E  ", "no such key   ")
            .str() +
        AnswerRule("drop", 2253).Answer(324).str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    MultiColOut o;
    Get(2, &ca, &o);
    EXPECT_EQ(rcode_, 0);
    EXPECT_TRUE(DictionaryBlocks().empty()) << "op 2 on an empty anchor sends nothing";
    Get(1, &ca, &o);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(o.count, 2);
    EXPECT_EQ(o.v[1], 1);
    EXPECT_STREQ(o.t5, "AB");
    EXPECT_STREQ(o.t15, "NAME1");
    // The record has zeros in this field and the buffer held "x", so the empty text was written by
    // the call.
    EXPECT_STREQ(o.t6, "");
    EXPECT_EQ(o.v[32], 100);
    Get(1, &ca, &o);
    ASSERT_EQ(rcode_, 0);
    EXPECT_STREQ(o.t5, "CD") << "640 bytes apart";
    EXPECT_EQ(o.v[32], 200);
    // Reading past the last record ends the list and empties the anchor, so the next op 1 sends a
    // new request and gets the second answer.
    Get(1, &ca, &o);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);

    // Two reads without a check between them: the second moves on to block two and thereby frees
    // block one. Of the three blocks two are left, hence live + 2 below, and op 2 has to free both
    // the current block and the unread one.
    Get(1, &ca, &o);
    Get(1, &ca, &o);
    ASSERT_EQ(rcode_, 0);
    EXPECT_STREQ(o.t5, "B");
    EXPECT_EQ(LiveSegments(), live + 2);
    Get(2, &ca, &o);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);

    // Fills the message buffers with x, so a message that was not written or not ended after its
    // trimmed text would show.
    FillMessages();
    Get(1, &ca, &o);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "LUM0008E");
    EXPECT_STREQ(msgText_, "no such key");

    DICAPDropMultiCol(cv_, &rcode_, "SALES", "ORDERS", "MKEY", msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(DictionaryBlocks().back(), RequestBlock(2253, 444, {{324, "SALES"}, {364, "ORDERS"}, {404, "MKEY"}}));
}

// Form-2 lists: a total of 0 gives 10 with the anchor NULL; op 2 on a NULL anchor sends nothing;
// two blocks of 3 and 2 records give five records and then 10; a server rcode 8 stays 8 and a
// failed context allocation gives the tagged memory text.
TEST_F(MultiColTest, FormTwoListsWithAClose) {
    std::vector<std::string> first, second;
    // The names and values run on from 1 to 5 over the two blocks, so a record lost or read twice
    // at the change from A3 to A4 would show in the list below.
    for (uint32_t i = 1; i <= 3; ++i)
        first.push_back(HierRecord("A" + std::to_string(i), "B", i));
    for (uint32_t i = 4; i <= 5; ++i)
        second.push_back(HierRecord("A" + std::to_string(i), "B", i));
    StartServer(AnswerRule("hier", 2294)
                    .Block(340) // a total of 0
                    .I16(34, 1)
                    .Then()
                    .Form2(true, {first, second})
                    .Then()
                    .Answer(340)
                    .ServerError(8, "LUM0008E", "no hierarchy")
                    .str() +
                AnswerRule("dcol", 2291).Form2(true, {{std::string(476, '\0')}}).str() +
                AnswerRule("dtbl", 2290).Form2(true, {{std::string(792, '\0')}}).str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    char a[40] = "x", b[40] = "x";
    int32_t value = -1;
    // This must not use up an answer: the total of 0 is the first one and belongs to the next
    // call.
    Hier(2, &ca, a, b, &value);
    EXPECT_EQ(rcode_, 0);
    EXPECT_TRUE(DictionaryBlocks().empty());
    // A total of 0 is no failure: the first read ends the list at once. The "x" and -1 set above
    // show that the outputs are cleared even when no record comes.
    Hier(1, &ca, a, b, &value);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_STREQ(a, "") << "outputs cleared at entry";
    EXPECT_EQ(value, 0);
    std::vector<std::string> seen;
    for (int i = 0; i < 5; ++i) {
        Hier(1, &ca, a, b, &value);
        ASSERT_EQ(rcode_, 0) << i << " " << msgText_;
        seen.push_back(std::string(a) + "/" + b + "/" + std::to_string(value));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"A1/B/1", "A2/B/2", "A3/B/3", "A4/B/4", "A5/B/5"}));
    Hier(1, &ca, a, b, &value);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    // The anchor is NULL again after the 10, so this opens a new list and meets the third answer.
    // Unlike the multi-column list, which turns a server rcode of 8 into 16, this one hands the 8
    // on.
    Hier(1, &ca, a, b, &value);
    EXPECT_EQ(rcode_, 8);
    EXPECT_STREQ(msgText_, "no hierarchy");
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    EXPECT_EQ(DictionaryBlocks().at(0), RequestBlock(2294, 404, {{324, "SALES"}, {364, "ORDERS"}}));

    // Room for the outputs of the two display lists. Their records are all zero, and the test
    // looks at the rcode, the anchor and the request, not at these values.
    int32_t v[7];
    char t1[136], t2[52], t3[260], u2[40], u3[256], u4[40], u5[40], u6[260];
    DICAPGetDisplayColInfo(cv_, &rcode_, 1, &ca, "SALES", "ORDERS", &v[0], t1, t2, t3, &v[1], &v[2], &v[3], &v[4],
                           &v[5], &v[6], msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // The column list is closed by op 2 while it is open; the table list below is read to its end
    // instead. Either way must leave the anchor NULL, as the next list uses the same variable.
    DICAPGetDisplayColInfo(cv_, &rcode_, 2, &ca, "SALES", "ORDERS", &v[0], t1, t2, t3, &v[1], &v[2], &v[3], &v[4],
                           &v[5], &v[6], msgId_, msgText_);
    EXPECT_EQ(ca, nullptr);
    DICAPGetDisplayTblInfo(cv_, &rcode_, 1, &ca, &v[0], t1, &v[1], u2, u3, u4, u5, u6, &v[2], &v[3], &v[4], &v[5],
                           msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPGetDisplayTblInfo(cv_, &rcode_, 1, &ca, &v[0], t1, &v[1], u2, u3, u4, u5, u6, &v[2], &v[3], &v[4], &v[5],
                           msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(DictionaryBlocks().back(), RequestBlock(2290, 324));

    // The failure is set with an empty anchor, so it hits the first allocation of a new list and
    // not a later step.
    FailSegmentCall(1);
    Hier(1, &ca, a, b, &value);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, "Not enough memory. (VWGTHICI)");
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
}

// 700 entries go into blocks of 342, 343 and 15 entries (lengths 31884, 31896, 1720; 700 in the
// first block); op 2 on a NULL anchor sends one 420-byte block; a failed later block gives the
// memory text without the blank, 16, and frees the chain; a server rcode passes unchanged.
TEST_F(MultiColTest, HierarchyChain) {
    // One answer serves a whole chain, however many blocks it has: the three-block chain takes the
    // first, the op 2 on a NULL anchor the second, and the last chain the failure.
    StartServer(AnswerRule("put", 2295)
                    .Answer(324)
                    .Then()
                    .Answer(324)
                    .Then()
                    .Answer(324)
                    .ServerError(8, "LUM0008E", "no column")
                    .str());
    const uint64_t live = LiveSegments();
    void* anchor = nullptr;
    // The value is the running index, so any entry found in a block tells its place in the
    // sequence. From the second call on the name is LATER, which must not turn up in what is sent.
    for (int32_t i = 0; i < 700; ++i) {
        PutHier(1, &anchor, i, "A", i == 0 ? "SALES" : "LATER");
        ASSERT_EQ(rcode_, 0) << i;
    }
    // Op 1 has been collecting the entries; op 2 sends the chain and frees it.
    PutHier(2, &anchor, 0);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(anchor, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    const std::vector<std::string> blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 3u);
    const std::vector<size_t> lengths = {blocks[0].size(), blocks[1].size(), blocks[2].size()};
    // An entry takes 92 bytes and starts at 340, in the first block behind 80 bytes of names: 420
    // + 342 * 92 = 31884, 340 + 343 * 92 = 31896 and 340 + 15 * 92 = 1720.
    EXPECT_EQ(lengths, (std::vector<size_t>{31884, 31896, 1720}));
    // Reads a little-endian number. The cast to uint8_t comes first because char may be signed,
    // and a byte such as 0xBC would then fill the upper bits with ones: 700 is stored as BC 02 00
    // 00, and 188 + 2 * 256 gives 700.
    const auto u32 = [](const std::string& b, size_t at) {
        uint32_t value = 0;
        for (size_t i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + i])) << (8 * i);
        return value;
    };
    // The total of the chain stands at 324 in the first block and is 0 in the second; the number
    // of entries in the block itself is at 332.
    EXPECT_EQ(u32(blocks[0], 324), 700u);
    EXPECT_EQ(u32(blocks[0], 332), 342u);
    EXPECT_EQ(u32(blocks[1], 324), 0u);
    EXPECT_EQ(u32(blocks[1], 332), 343u);
    EXPECT_EQ(u32(blocks[2], 332), 15u);
    // The length of what follows offset 340, names included: 80 + 342 * 92 = 31544, which is the
    // block length of 31884 less 340.
    EXPECT_EQ(u32(blocks[0], 336), 80u + 342 * 92);
    EXPECT_EQ(blocks[0].substr(340, 80), Field("SALES", 40) + Field("ORDERS", 40)) << "names of the first call";
    EXPECT_EQ(blocks[0].substr(420, 92), Field("A", 40) + Field("B", 40) + Le32(0) + std::string(8, '\0'));
    // The second block has no names, so its entries start at 340, and its first value is 342, the
    // one after the 0 to 341 of the first block.
    EXPECT_EQ(blocks[1].substr(340, 92), Field("A", 40) + Field("B", 40) + Le32(342) + std::string(8, '\0'));
    // The last of the 15 entries has index 14 and its value lies 80 bytes in. It is 342 + 343 + 14
    // = 699, so no entry was dropped at a block change.
    EXPECT_EQ(u32(blocks[2], 340 + 14 * 92 + 80), 699u);

    PutHier(2, &anchor, 0);
    EXPECT_EQ(rcode_, 0) << msgText_;
    ASSERT_EQ(DictionaryBlocks().size(), 4u);
    // With no entries just the names are sent: the length at 336 is 80 and the block ends at 340 +
    // 80 = 420.
    EXPECT_EQ(DictionaryBlocks()[3], RequestBlock(2295, 420, {{336, Le32(80)}, {340, Field("SALES", 40) + "ORDERS"}}));

    // 342 entries fill the first block exactly, so the next entry needs a new block, and that is
    // the allocation made to fail.
    for (int32_t i = 0; i < 342; ++i)
        PutHier(1, &anchor, i);
    FailSegmentCall(1);
    PutHier(1, &anchor, 342);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, "Not enough memory.(VWUPHICI)");
    EXPECT_EQ(anchor, nullptr);
    // The count starts anew with this call. The anchor is NULL, so the first allocation of a new
    // chain succeeds and the second fails; the text now has the blank before the tag.
    FailSegmentCall(2);
    PutHier(1, &anchor, 0);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, "Not enough memory. (VWUPHICI)");
    EXPECT_EQ(anchor, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    // Still the four blocks from before: nothing of the chain that was given up reached the
    // server.
    EXPECT_EQ(DictionaryBlocks().size(), 4u);

    PutHier(1, &anchor, 0);
    PutHier(2, &anchor, 0);
    EXPECT_EQ(rcode_, 8) << "the server rcode passes";
    EXPECT_STREQ(msgText_, "no column");
    EXPECT_EQ(anchor, nullptr);
    EXPECT_EQ(LiveSegments(), live);
}

// The display updates copy the caller's entries byte for byte; counts below 0 send nothing; a
// server rcode 8 stays 8.
TEST_F(MultiColTest, DisplayUpdates) {
    StartServer(AnswerRule("dcol", 2293).Answer(324).Then().Answer(324).ServerError(8, "LUM0008E", "no column").str() +
                AnswerRule("dtbl", 2292).Answer(324).str());
    // Two entries of each kind, 48 bytes for a column and 88 for a table.
    std::string colEntries(96, '\0'), tblEntries(176, '\0');
    // The pattern gives 96 different bytes, so a shifted or swapped copy would show. It also has a
    // zero inside, at i = 73 (73 * 7 + 1 = 512), so a copy that stopped at a NUL would fail.
    for (size_t i = 0; i < colEntries.size(); ++i)
        colEntries[i] = static_cast<char>(i * 7 + 1);
    for (size_t i = 0; i < tblEntries.size(); ++i)
        tblEntries[i] = static_cast<char>(255 - i);
    // A count of 0 is valid and needs no entries, hence the null pointer; a block without entries
    // still goes out. This call has to come first, as the second answer for this function is the
    // failure.
    DICAPUpdDisplayColInfo(cv_, &rcode_, "SALES", "ORDERS", 0, nullptr, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPUpdDisplayColInfo(cv_, &rcode_, "SALES", "ORDERS", 2, colEntries.data(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 8);
    EXPECT_STREQ(msgText_, "no column");
    DICAPUpdDisplayTblInfo(cv_, &rcode_, 0, nullptr, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPUpdDisplayTblInfo(cv_, &rcode_, 2, tblEntries.data(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // The entries follow their count directly: 408 + 96 and 328 + 176 both come to 504 bytes.
    const std::vector<std::string> expected = {
        RequestBlock(2293, 408, {{324, "SALES"}, {364, "ORDERS"}}),
        RequestBlock(2293, 504, {{324, "SALES"}, {364, "ORDERS"}, {404, Le32(2)}, {408, colEntries}}),
        RequestBlock(2292, 328),
        RequestBlock(2292, 504, {{324, Le32(2)}, {328, tblEntries}}),
    };
    EXPECT_EQ(DictionaryBlocks(), expected);

    DICAPUpdDisplayColInfo(cv_, &rcode_, "SALES", "ORDERS", -1, colEntries.data(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    // A count that is too large is refused like a negative one: at 88 bytes an entry, INT32_MAX
    // entries come to far more than 32 bits can hold.
    DICAPUpdDisplayTblInfo(cv_, &rcode_, INT32_MAX, tblEntries.data(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_NE(std::string(msgText_).find("not valid"), std::string::npos) << msgText_;
    FailSegmentCall(1);
    DICAPUpdDisplayTblInfo(cv_, &rcode_, 0, nullptr, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, "Not enough memory. (VWUPDITI)");
    // The two refused counts and the failed allocation added no block to the four above.
    EXPECT_EQ(DictionaryBlocks().size(), 4u);
}

// The key comparison's read of the road report's multi-column key: two member columns.
TEST_F(MultiColTest, MultiColumnOnTheRoadFixture) {
    StartServer(RoadFixture());
    void* ca = nullptr;
    MultiColOut o;
    std::vector<std::string> columns;
    // Any rcode other than 0 ends the loop, a failure as well as the end of the list, so the check
    // for 10 behind it is what tells them apart. After a 10 the list is already freed and needs no
    // op 2.
    for (;;) {
        Get(1, &ca, &o);
        if (rcode_ != 0)
            break;
        columns.push_back(o.t15);
    }
    EXPECT_EQ(rcode_, 10) << msgText_;
    // Still the total given with the records, also after the call that found the end.
    EXPECT_EQ(o.count, 2);
    EXPECT_EQ(columns, (std::vector<std::string>{"SHOP_ID", "ORDER_NO"}));
}

} // namespace
} // namespace lumvw::testing
