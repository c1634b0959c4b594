// The table calls for outside clients against the analysis-server peer: requests byte for byte,
// the older list over a chain of blocks, the form-1 lists that send before they close, the form-2
// lists over the asynchronous exchange and the single calls' failure rules.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dic_frame.h"
#include "dictionary_test_support.h"

namespace lumvw::testing {
namespace {

// A 368-byte table record of the older list.
std::string TableRecord(uint32_t n0, std::string_view table, std::string_view schema, std::string_view comment) {
    // The fields up to the comment take 4 + 40 + 40 + 260 = 344 bytes and the six words behind
    // them 24 more. The words count up from n0, so a record built with 20 ends in 26.
    std::string r = Le32(n0) + Field(table, 40) + Field(schema, 40) + Field(comment, 260);
    for (uint32_t i = 1; i <= 6; ++i)
        r += Le32(n0 + i);
    return r;
}

// A 340-byte record of the table list.
std::string ListRecord(uint32_t n0, std::string_view table, std::string_view comment) {
    // 4 + 40 + 260 bytes and seven words make 332; eight bytes of 0xEE fill the record up to 340.
    // No output belongs to them, so a misread offset shows up as an odd value.
    std::string r = Le32(n0) + Field(table, 40) + Field(comment, 260);
    for (uint32_t i = 1; i <= 7; ++i)
        r += Le32(n0 + i);
    return r + std::string(8, '\xEE');
}

std::string InfoRecord(uint32_t first, std::string_view t1, std::string_view t2) {
    std::string r;
    for (uint32_t i = 0; i < 8; ++i)
        r += Le32(first + i);
    return r + PrefixedText(t1) + PrefixedText(t2);
}

// The -1 start values do not occur in the records of these tests, so a number that a call leaves
// alone can be told from one it has filled.
struct TableInfOut {
    int32_t count = -1, n[7] = {-1, -1, -1, -1, -1, -1, -1};
    // scm serves both ways: in mode 0 its text goes out as the name in the request, in mode 1 it
    // receives the record's schema name. The marker "mine" makes both visible.
    char scm[40] = "mine", tbl[40] = "", comment[260] = "";
};

struct ListOut {
    int32_t count = -1, n[8] = {};
    char tbl[40] = "", comment[260] = "";
};

struct TableInfoOut {
    int32_t total = -1, n[8] = {};
    char t1[LUMVW_TEXT_SIZE] = "", t2[LUMVW_TEXT_SIZE] = "";
};

class TableCallsTest : public DictionaryTest {
protected:
    // The order here is the call's and not the record's: the call takes the schema name before the
    // table name, while TableRecord puts the table name first. The comment stands between the
    // first and the second number in both.
    void Inf(int32_t op, void** ca, int32_t mode, TableInfOut* o, int32_t inftype = 1) {
        DICAPInfTable(cv_, &rcode_, op, ca, mode, inftype, &o->count, o->scm, o->tbl, &o->n[0], o->comment, &o->n[1],
                      &o->n[2], &o->n[3], &o->n[4], &o->n[5], &o->n[6], msgId_, msgText_);
    }
    void List(int32_t op, void** ca, ListOut* o, int32_t mode = 1, const char* alias = "SALES_ALIAS") {
        DICAPGetTableList(cv_, &rcode_, 0, 0, op, ca, mode, alias, &o->count, &o->n[0], o->tbl, o->comment, &o->n[1],
                          &o->n[2], &o->n[3], &o->n[4], &o->n[5], &o->n[6], &o->n[7], msgId_, msgText_);
    }
    void Info(void** ca, uint32_t* done, TableInfoOut* o, const char* schema = "SALES") {
        DICAPGetTableInfo(cv_, &rcode_, ca, done, &o->total, schema, o->t1, o->t2, &o->n[0], &o->n[1], &o->n[2],
                          &o->n[3], &o->n[4], &o->n[5], &o->n[6], &o->n[7], msgId_, msgText_);
    }
};

// Thirteen calls run in a fixed order and the blocks the server received are compared in that same
// order. The answers hold no record, so the nine list calls end in 10, with their request already
// sent.
TEST_F(TableCallsTest, RequestsByteForByte) {
    StartServer(AnswerRule("upd", 402).Answer(324).str() + AnswerRule("inf", 404).Answer(324, 0).str() +
                AnswerRule("list", 2259).Answer(324, 0).str() + AnswerRule("nonereg", 2287).Answer(324, 0).str() +
                AnswerRule("updinfo", 2270).Answer(324).str() + AnswerRule("recnum", 2284).Answer(328).str() +
                AnswerRule("divert", 2277).Answer(324).str() + AnswerRule("info", 2102).Form2(true, {{}}).str() +
                AnswerRule("infoex", 2105).Form2(true, {{}}).str() +
                AnswerRule("uncreate", 2276).Form2(true, {{}}).str() +
                AnswerRule("checklist", 2279).Form2(true, {{}}).str() +
                AnswerRule("checkinfo", 2280).Form2(true, {{}}).str());
    // The -1 must arrive as 0xFFFFFFFF at 324, and the numbers 1 to 5 at 668 to 687, right behind
    // the 260-byte comment field that begins at 408.
    DICAPUpdTable(cv_, &rcode_, "SALES", "ORDERS", -1, "the orders", 1, 2, 3, 4, 5, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    void* ca = nullptr;
    TableInfOut inf;
    // 0x0102 has two different bytes, so a swapped byte order or a one-byte copy would show at
    // 320.
    Inf(1, &ca, 0, &inf, 0x0102);
    EXPECT_EQ(rcode_, 10);
    // inf.scm still holds "mine" here, yet mode 1 must send an empty name. The list calls share
    // one anchor, so a 10 has to leave it empty; a list left open would keep the next request from
    // being sent.
    Inf(1, &ca, 1, &inf, 3);
    EXPECT_EQ(rcode_, 10);
    ListOut list;
    List(1, &ca, &list, 2, "ALIAS");
    EXPECT_EQ(rcode_, 10);
    int32_t n[13] = {};
    char t[4][LUMVW_TEXT_SIZE];
    DICAPGetNoneRegTblList(cv_, &rcode_, 0, 0, 1, &ca, &n[0], t[0], &n[1], &n[2], t[1], t[2], t[3], &n[3], &n[4], t[0],
                           msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    DICAPUpdateTableInfo(cv_, &rcode_, "SALES", "ORDERS", "new comment", msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    DICAPUpdateTableRecNum(cv_, &rcode_, "SALES", "ORDERS", &n[0], msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    // The resource field is 132 bytes wide and the three names 40 each, which puts them at 324,
    // 456, 496 and 536 and ends the block at 576.
    DICAPDivertTableInfo(cv_, &rcode_, "RESOURCE", "ALIAS", "FROM", "TO", msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    uint32_t done = 0, job = 0;
    TableInfoOut info;
    Info(&ca, &done, &info);
    EXPECT_EQ(rcode_, 10);
    // The arguments 7 and 9 go out in reverse, 9 at 320 and 7 at 322; two different values are
    // needed to see that.
    DICAPGetTableInfoEx(cv_, &rcode_, &ca, &done, &n[0], "SALES", 7, 9, "SECOND", t[0], t[1], &n[1], &n[2], &n[3],
                        &n[4], &n[5], &n[6], &n[7], &n[8], msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    DICAPGetUnCreateTableList(cv_, &rcode_, &done, &job, 1, &ca, "RESOURCE", "SALES", &n[0], t[0], msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    DICAPCheckTableList(cv_, &rcode_, &done, &job, 1, &ca, "RESOURCE", "ALIAS", &n[0], t[0], &n[1], &n[2], &n[3],
                        &n[4], msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    DICAPCheckTableInfo(cv_, &rcode_, &done, &job, 1, &ca, "RESOURCE", "ALIAS", "ORDERS", &n[0], t[0], t[1], t[2],
                        t[3], &n[1], &n[2], &n[3], &n[4], &n[5], &n[6], &n[7], &n[8], &n[9], &n[10], &n[11], &n[12],
                        msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    std::string numbers;
    for (uint32_t i = 1; i <= 5; ++i)
        numbers += Le32(i);
    // Each entry gives the op code, the block size and the fields that are set. The size follows
    // from the last field: 2280 has 40 bytes at 496 and ends at 536, 2270 has 260 at 404 and ends
    // at 664.
    const std::vector<std::string> expected = {
        // Table name before schema name; 688 to 695 stay zero.
        RequestBlock(402, 696, {{324, Le32(0xFFFFFFFF)}, {328, "ORDERS"}, {368, "SALES"}, {408, "the orders"},
                                {668, numbers}}),
        RequestBlock(404, 452, {{320, Le16(0x0102)}, {322, Le16(0)}, {324, "mine"}}),
        RequestBlock(404, 452, {{320, Le16(3)}, {322, Le16(1)}}), // any mode but 0: an empty name
        RequestBlock(2259, 452, {{320, Le16(2)}, {324, "ALIAS"}}),
        RequestBlock(2287, 328),
        RequestBlock(2270, 664, {{324, "SALES"}, {364, "ORDERS"}, {404, "new comment"}}),
        RequestBlock(2284, 404, {{324, "SALES"}, {364, "ORDERS"}}),
        RequestBlock(2277, 576, {{324, "RESOURCE"}, {456, "ALIAS"}, {496, "FROM"}, {536, "TO"}}),
        RequestBlock(2102, 364, {{324, "SALES"}}),
        RequestBlock(2105, 404, {{320, Le16(9)}, {322, Le16(7)}, {324, "SALES"}, {364, "SECOND"}}),
        RequestBlock(2276, 496, {{324, "RESOURCE"}, {456, "SALES"}}),
        RequestBlock(2279, 496, {{324, "RESOURCE"}, {456, "ALIAS"}}),
        RequestBlock(2280, 536, {{324, "RESOURCE"}, {456, "ALIAS"}, {496, "ORDERS"}}),
    };
    EXPECT_EQ(DictionaryBlocks(), expected);
}

// Mode 1 returns each record's schema name, mode 2 leaves it; records lie the answer's stride
// apart; op 0 on an empty anchor returns the first record and the count and keeps nothing, on an
// open list 10 with the list kept; the list runs on into the next block, freeing the one read.
TEST_F(TableCallsTest, OlderTableListOverAChain) {
    const std::vector<std::vector<std::string>> blocks = {
        {TableRecord(10, "ORDERS", "SALES", "orders"), TableRecord(20, "SHOPS", "BASE", "")},
        {TableRecord(30, "STOCK", "STORE", std::string(260, 'c'))}};
    // The stride of 400 leaves 32 bytes behind each 368-byte record, so a reader that stepped by
    // the record length would miss SHOPS. Repeat lets one answer serve the three times this test
    // opens the list.
    StartServer(AnswerRule("inf", 404).Form1(blocks, 400).Repeat("last").str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    TableInfOut o;
    // The count of 3 covers both blocks, 2 + 1, although op 0 drops the list after one record.
    Inf(0, &ca, 1, &o);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(o.count, 3);
    EXPECT_STREQ(o.tbl, "ORDERS");
    EXPECT_STREQ(o.scm, "SALES") << "mode 1 returns the schema name";
    EXPECT_EQ(LiveSegments(), live);

    std::strcpy(o.scm, "mine");
    Inf(1, &ca, 2, &o);
    ASSERT_EQ(rcode_, 0);
    ASSERT_NE(ca, nullptr);
    EXPECT_STREQ(o.scm, "mine") << "mode 2 leaves it";
    // The refused op 0 must not move the position: the op 1 behind it returns SHOPS, the second
    // record, and not STOCK.
    Inf(0, &ca, 2, &o);
    EXPECT_EQ(rcode_, 10);
    EXPECT_NE(ca, nullptr);
    Inf(1, &ca, 2, &o);
    ASSERT_EQ(rcode_, 0);
    EXPECT_STREQ(o.tbl, "SHOPS");
    EXPECT_EQ(o.n[0], 20) << "the second record 400 bytes behind the first";
    EXPECT_EQ(o.n[6], 26);
    const void* first = ca;
    Inf(1, &ca, 2, &o);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_NE(ca, first) << "the second block is current";
    EXPECT_STREQ(o.tbl, "STOCK");
    EXPECT_EQ(std::string(o.comment), std::string(259, 'c')) << "cut to the caller's 260 bytes";
    // A caller that needs the total has to keep it from the first block, where it was 3.
    EXPECT_EQ(o.count, 0) << "the current block's count";
    EXPECT_EQ(LiveSegments(), live + 1) << "the first block is freed";
    // Asking past the last record is what releases the last block; up to then the list still holds
    // one segment.
    Inf(1, &ca, 2, &o);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);

    Inf(1, &ca, 0, &o);
    ASSERT_NE(ca, nullptr);
    Inf(2, &ca, 0, &o);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
}

// Three blocks, each freed as the next is entered; 10 with the anchor empty after the last record;
// op 2 on an empty anchor sends, discards and returns 0; a server failure gives 16.
TEST_F(TableCallsTest, TableListOverThreeBlocks) {
    // The answers are used up one per request: the chain for the walk, a single record for op 2 to
    // discard, and the failure for the last call. A request too many would shift them.
    StartServer(AnswerRule("list", 2259)
                    .Form1({{ListRecord(10, "T1", "c1"), ListRecord(20, "T2", "c2")},
                            {ListRecord(30, "T3", "c3")},
                            {ListRecord(40, "T4", "c4")}},
                           340)
                    .Then()
                    .Form1({{ListRecord(1, "T", "")}}, 340)
                    .Then()
                    .Answer(324)
                    .ServerError(8, "LUM0008E", "no alias")
                    .str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    ListOut o;
    std::vector<std::string> seen;
    std::vector<uint64_t> held;
    for (int i = 0; i < 4; ++i) {
        List(1, &ca, &o);
        ASSERT_EQ(rcode_, 0) << msgText_;
        seen.push_back(std::string(o.tbl) + "/" + o.comment + "/" + std::to_string(o.n[0]) + "/" +
                       std::to_string(o.n[7]));
        held.push_back(LiveSegments() - live);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"T1/c1/10/17", "T2/c2/20/27", "T3/c3/30/37", "T4/c4/40/47"}));
    // All three blocks are held while T1 and T2 are read from the first one. T3 frees the first
    // and leaves 2, T4 frees the second and leaves 1.
    EXPECT_EQ(held, (std::vector<uint64_t>{3, 3, 2, 1}));
    List(1, &ca, &o);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);

    // This form sends even for a close on an empty anchor, unlike the asynchronous lists with an
    // op argument, which return 0 without a request.
    const size_t sent = DictionaryBlocks().size();
    List(2, &ca, &o);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(DictionaryBlocks().size(), sent + 1);
    EXPECT_EQ(LiveSegments(), live);
    // The server's rcode 8 reaches the caller as 16 in this list, while its text is passed on as
    // it came.
    List(1, &ca, &o);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, "no alias");
    EXPECT_EQ(ca, nullptr);
}

TEST_F(TableCallsTest, UnregisteredTablesInRecordOrder) {
    // 132 + 8 + 40 + 40 + 260 + 8 + 40 = 528 bytes, which must equal the stride given to the
    // server below.
    const std::string record = Field("RESOURCE", 132) + Le32(1) + Le32(2) + Field("NAME1", 40) + Field("NAME2", 40) +
                               Field("text two", 260) + Le32(3) + Le32(4) + Field("NAME3", 40);
    ASSERT_EQ(record.size(), 528u);
    StartServer(AnswerRule("nonereg", 2287).Form1({{record, record}}, 528).str());
    void* ca = nullptr;
    int32_t count = 0, n[4] = {};
    char t1[132], name1[40], name2[40], t2[260], name3[40];
    DICAPGetNoneRegTblList(cv_, &rcode_, 0, 0, 1, &ca, &count, t1, &n[0], &n[1], name1, name2, t2, &n[2], &n[3], name3,
                           msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(count, 2);
    EXPECT_EQ(std::string(t1) + "/" + name1 + "/" + name2 + "/" + t2 + "/" + name3,
              "RESOURCE/NAME1/NAME2/text two/NAME3");
    // The numbers become the digits of one value, so a single check finds exchanged outputs: the
    // first two swapped would give 2134.
    EXPECT_EQ(n[0] * 1000 + n[1] * 100 + n[2] * 10 + n[3], 1234);
    DICAPGetNoneRegTblList(cv_, &rcode_, 0, 0, 2, &ca, &count, t1, &n[0], &n[1], name1, name2, t2, &n[2], &n[3], name3,
                           msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(ca, nullptr);
}

// Texts of 0 and 3 bytes make a 44-byte record with the next right behind it; two blocks of 3 and
// 2 records give five records, the fourth from the second block, then 10 with the anchor empty.
TEST_F(TableCallsTest, TableInformationRecordsAndBlocks) {
    // Eight words take 32 bytes, which leaves 12 for both prefixed texts. This pins the length
    // that the walk below has to derive for its first record.
    ASSERT_EQ(InfoRecord(1, "", "abc").size(), 44u);
    StartServer(AnswerRule("info", 2102)
                    .Form2(true, {{InfoRecord(10, "", "abc"), InfoRecord(20, "t1", ""), InfoRecord(30, "x", "y")},
                                  {InfoRecord(40, "second", "block"), InfoRecord(50, "", "")}})
                    .Then()
                    .Block(400)
                    .ServerError(8)
                    .str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    uint32_t done = 0;
    TableInfoOut o;
    std::vector<std::string> seen;
    // The total stays 5 on records of the second block too, unlike the older list, where the count
    // falls to 0 there.
    for (int i = 0; i < 5; ++i) {
        Info(&ca, &done, &o);
        ASSERT_EQ(rcode_, 0) << i << " " << msgText_;
        EXPECT_EQ(o.total, 5);
        EXPECT_EQ(o.n[7], o.n[0] + 7);
        seen.push_back(std::to_string(o.n[0]) + ":" + o.t1 + "/" + o.t2);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"10:/abc", "20:t1/", "30:x/y", "40:second/block", "50:/"}));
    EXPECT_EQ(done, 1u);
    Info(&ca, &done, &o);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    // The buffers are filled beforehand so that the empty text afterwards proves the call has
    // cleared them. The server's 8 comes through unchanged here, not as 16.
    FillMessages();
    Info(&ca, &done, &o);
    EXPECT_EQ(rcode_, 8);
    EXPECT_STREQ(msgText_, "") << "no server text: the messages stay cleared";
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
}

// No memory for the request: 80 with the memory text and an empty MsgID, 16 in the list of
// uncreated tables; nothing is sent and the anchor stays empty. op 2 on an empty anchor sends
// nothing.
TEST_F(TableCallsTest, MemoryShortAndCloseOnAnEmptyAnchor) {
    StartServer();
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    uint32_t done = 0, job = 0;
    TableInfoOut o;
    int32_t n[13] = {};
    char t[4][LUMVW_TEXT_SIZE];
    FillMessages();
    // The failure is set anew before each call. It hits the second segment call of the
    // asynchronous ones and the first of DICAPUpdTable.
    FailSegmentCall(2);
    Info(&ca, &done, &o);
    EXPECT_EQ(rcode_, 80);
    EXPECT_STREQ(msgText_, kMemoryText);
    EXPECT_STREQ(msgId_, "");
    EXPECT_EQ(ca, nullptr);
    FailSegmentCall(2);
    DICAPGetTableInfoEx(cv_, &rcode_, &ca, &done, &n[0], "S", 0, 0, "", t[0], t[1], &n[1], &n[2], &n[3], &n[4], &n[5],
                        &n[6], &n[7], &n[8], msgId_, msgText_);
    EXPECT_EQ(rcode_, 80);
    FailSegmentCall(2);
    DICAPCheckTableList(cv_, &rcode_, &done, &job, 1, &ca, "R", "A", &n[0], t[0], &n[1], &n[2], &n[3], &n[4], msgId_,
                        msgText_);
    EXPECT_EQ(rcode_, 80);
    FailSegmentCall(2);
    DICAPCheckTableInfo(cv_, &rcode_, &done, &job, 1, &ca, "R", "A", "T", &n[0], t[0], t[1], t[2], t[3], &n[1], &n[2],
                        &n[3], &n[4], &n[5], &n[6], &n[7], &n[8], &n[9], &n[10], &n[11], &n[12], msgId_, msgText_);
    EXPECT_EQ(rcode_, 80);
    FailSegmentCall(2);
    // The failure and the text are the same, but this call reports 16 where the four before it
    // gave 80, so a caller cannot test for one value.
    DICAPGetUnCreateTableList(cv_, &rcode_, &done, &job, 1, &ca, "R", "S", &n[0], t[0], msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, kMemoryText);
    EXPECT_EQ(ca, nullptr);
    FailSegmentCall(1);
    DICAPUpdTable(cv_, &rcode_, "S", "T", 0, "", 0, 0, 0, 0, 0, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, kMemoryText);

    // No list is open, so op 2 has nothing to drop and returns 0. DICAPGetTableInfo and
    // DICAPGetTableInfoEx take no op and are therefore absent here.
    DICAPGetUnCreateTableList(cv_, &rcode_, &done, &job, 2, &ca, "R", "S", &n[0], t[0], msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    DICAPCheckTableList(cv_, &rcode_, &done, &job, 2, &ca, "R", "A", &n[0], t[0], &n[1], &n[2], &n[3], &n[4], msgId_,
                        msgText_);
    EXPECT_EQ(rcode_, 0);
    DICAPCheckTableInfo(cv_, &rcode_, &done, &job, 2, &ca, "R", "A", "T", &n[0], t[0], t[1], t[2], t[3], &n[1], &n[2],
                        &n[3], &n[4], &n[5], &n[6], &n[7], &n[8], &n[9], &n[10], &n[11], &n[12], msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(ca, nullptr);
    EXPECT_TRUE(DictionaryBlocks().empty());
    EXPECT_EQ(LiveSegments(), live);
}

// The lists of a resource's tables: 40-byte uncreated names with the caller's job id and done word;
// the table check; the item check with text 2 in the thirteenth argument and text 3 in the twelfth.
TEST_F(TableCallsTest, ResourceTableListsAndChecks) {
    std::string item;
    for (uint32_t i = 0; i < 13; ++i)
        item += Le32(100 + i);
    item += PrefixedText("ITEM") + PrefixedText("two") + PrefixedText("three") + PrefixedText("four");
    StartServer(AnswerRule("uncreate", 2276).Form2(true, {{Field("NEW1", 40), Field(std::string(40, 'N'), 40)}}).str() +
                AnswerRule("checklist", 2279)
                    .Form2(true, {{Le32(1) + Le32(2) + Le32(3) + Le32(4) + Le32(5) + PrefixedText("ORDERS")}})
                    .str() +
                AnswerRule("checkinfo", 2280).Form2(true, {{item}}).str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    uint32_t done = 0, job = 0;
    int32_t recno = -1;
    // The heap buffer has exactly the 40 bytes of the field, so a copy that goes beyond it leaves
    // the allocation, where a memory checker can see it.
    auto table = std::make_unique<char[]>(40);
    DICAPGetUnCreateTableList(cv_, &rcode_, &done, &job, 1, &ca, "R", "S", &recno, table.get(), msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(recno, 2);
    EXPECT_STREQ(table.get(), "NEW1");
    EXPECT_EQ(done, 1u);
    EXPECT_NE(job, 0u);
    DICAPGetUnCreateTableList(cv_, &rcode_, &done, &job, 1, &ca, "R", "S", &recno, table.get(), msgId_, msgText_);
    ASSERT_EQ(rcode_, 0);
    EXPECT_EQ(std::string(table.get()), std::string(39, 'N')) << "a name without its NUL is cut to the field";
    DICAPGetUnCreateTableList(cv_, &rcode_, &done, &job, 1, &ca, "R", "S", &recno, table.get(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(recno, 0);
    EXPECT_STREQ(table.get(), "");
    EXPECT_EQ(ca, nullptr);

    int32_t n0 = 0, type = 0, open = 0, unmatch = 0, status = 0;
    char name[LUMVW_TEXT_SIZE];
    // The digits follow the record's word order, so 12345 shows that each number comes from its
    // own word. The name stands last in the record but second among the outputs.
    DICAPCheckTableList(cv_, &rcode_, &done, &job, 1, &ca, "R", "A", &n0, name, &type, &open, &unmatch, &status, msgId_,
                        msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(n0 * 10000 + type * 1000 + open * 100 + unmatch * 10 + status, 12345);
    EXPECT_STREQ(name, "ORDERS");
    DICAPCheckTableList(cv_, &rcode_, &done, &job, 2, &ca, "R", "A", &n0, name, &type, &open, &unmatch, &status, msgId_,
                        msgText_);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(ca, nullptr);

    int32_t n[13] = {};
    char itemName[LUMVW_TEXT_SIZE], t3[LUMVW_TEXT_SIZE], t2[LUMVW_TEXT_SIZE], t4[LUMVW_TEXT_SIZE];
    // Text 3 comes before text 2 in the argument list, while the record has them in order.
    // Exchanged, they would give ITEM/three/two/four in the joined check below.
    DICAPCheckTableInfo(cv_, &rcode_, &done, &job, 1, &ca, "R", "A", "T", &n[0], itemName, t3, t2, t4, &n[1], &n[2],
                        &n[3], &n[4], &n[5], &n[6], &n[7], &n[8], &n[9], &n[10], &n[11], &n[12], msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(n[i], 100 + i) << i;
    EXPECT_EQ(std::string(itemName) + "/" + t2 + "/" + t3 + "/" + t4, "ITEM/two/three/four");
    DICAPCheckTableInfo(cv_, &rcode_, &done, &job, 1, &ca, "R", "A", "T", &n[0], itemName, t3, t2, t4, &n[1], &n[2],
                        &n[3], &n[4], &n[5], &n[6], &n[7], &n[8], &n[9], &n[10], &n[11], &n[12], msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
}

// The record count comes back on success and is 0 after any failure; the comment update passes a
// transfer rc 16 through with empty messages and rc 20 with the engine's message.
TEST_F(TableCallsTest, SingleCallsAndTheirFailures) {
    // The second answer carries both a count, 99, and a failure, so the test can tell whether the
    // value of a failed answer reaches the caller.
    StartServer(AnswerRule("recnum", 2284)
                    .Answer(328)
                    .U32(324, 1234)
                    .Then()
                    .Answer(328)
                    .U32(324, 99)
                    .ServerError(8, "LUM0008E", "no table")
                    .str() +
                AnswerRule("updinfo", 2270).Answer(324).ServerError(4, "", "").str() +
                AnswerRule("upd", 402).Answer(324).ServerError(8, "LUM0008E", "locked").str() +
                AnswerRule("divert", 2277).Answer(324).ServerError(-1, "LUM0001E", "no such table").str());
    int32_t count = -1;
    DICAPUpdateTableRecNum(cv_, &rcode_, "S", "T", &count, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(count, 1234);
    DICAPUpdateTableRecNum(cv_, &rcode_, "S", "T", &count, msgId_, msgText_);
    EXPECT_EQ(rcode_, 8);
    EXPECT_STREQ(msgText_, "no table");
    EXPECT_EQ(count, 0);
    FillMessages();
    DICAPUpdateTableInfo(cv_, &rcode_, "S", "T", "c", msgId_, msgText_);
    EXPECT_EQ(rcode_, 4);
    EXPECT_STREQ(msgText_, "") << "a server failure without text copies nothing";
    // The server's 8 arrives as 16 here, although DICAPUpdateTableRecNum passed the same rcode on
    // as 8; the -1 for DICAPDivertTableInfo below also stays as it is.
    DICAPUpdTable(cv_, &rcode_, "S", "T", 0, "", 0, 0, 0, 0, 0, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, "locked");
    DICAPDivertTableInfo(cv_, &rcode_, "R", "A", "T1", "T2", msgId_, msgText_);
    EXPECT_EQ(rcode_, -1);
    EXPECT_STREQ(msgId_, "LUM0001E");

    // The wait makes sure the channel is closed before the next call; without it the request might
    // still get through and the rcode would depend on timing.
    peer_->CloseDataChannel();
    ASSERT_TRUE(peer_->log().WaitFor(serverpeer::RecordKind::kDataClosed, std::chrono::seconds(5)));
    count = 5;
    DICAPUpdateTableRecNum(cv_, &rcode_, "S", "T", &count, msgId_, msgText_);
    EXPECT_EQ(rcode_, 20);
    EXPECT_EQ(count, 0);
    DICAPUpdateTableInfo(cv_, &rcode_, "S", "T", "c", msgId_, msgText_);
    EXPECT_EQ(rcode_, 20);
    EXPECT_STRNE(msgText_, "");
    EXPECT_LT(std::strlen(msgText_), 256u);
    // With the connection stopped the call gives 16 instead of 20, and the messages, filled just
    // before, come back empty.
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    FillMessages();
    DICAPUpdateTableInfo(cv_, &rcode_, "S", "T", "c", msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "");
    EXPECT_STREQ(msgText_, "");
    count = 5;
    DICAPUpdateTableRecNum(cv_, &rcode_, "S", "T", &count, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(count, 0);
}

} // namespace
} // namespace lumvw::testing
