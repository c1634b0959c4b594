// The operation log against the peer: the begin record's packing into blocks (page records before
// texts, first-text offsets, blocks of their own for long texts), its failures and refusals, the
// end record; and the road of a report page's run through the runtime on the road fixture.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "ana_runtime_test_support.h"

namespace lumvw::testing {
namespace {

// Runs the two log calls against a scripted peer and compares the bytes the peer received with
// blocks built by hand. A test scripts its answers with StartServer, calls Begin or End, then
// reads the outcome from rcode_, msgId_ and msgText_ and the sent blocks from DictionaryBlocks.
// That list covers the whole test, so the order of calls fixes the order of the expected blocks.
class OperationTest : public RuntimeTest {
protected:
    // An empty vector passes a count of 0, and the pages pointer may then be null; the layout
    // check accepts that pair.
    void Begin(int32_t kind, const std::vector<DICOpeInfo_Layout>& pages) {
        DICAPBeginOperation(cv_, &rcode_, kind, static_cast<int32_t>(pages.size()), pages.data(), 0, nullptr, msgId_,
                            msgText_);
    }
    void End(int32_t status, const char* message, int32_t records) {
        DICAPEndOperation(cv_, &rcode_, DICOpeInfo_Result{status, message, records}, msgId_, msgText_);
    }
};

// The first two texts are kept as pointers, so the caller's strings must outlive the item, and
// null stands for an absent text. The other three are copied inline, where the packer reads 40
// bytes of each, so 39 characters and the NUL are the most to pass.
DICOpeInfo_DT DataItem(const char* text1, const char* text2, const char* a = "", const char* b = "",
                       const char* c = "") {
    DICOpeInfo_DT d;
    std::memset(&d, 0, sizeof d);
    d.text1 = text1;
    d.text2 = text2;
    std::strcpy(d.text3, a);
    std::strcpy(d.text4, b);
    std::strcpy(d.text5, c);
    return d;
}

// A block of the begin record: counters, then `data` from 340.
std::string LogBlock(uint32_t length, uint32_t kind, uint32_t firstText, uint32_t texts, uint32_t records,
                     const std::string& data, bool linked) {
    // The four counters fill the 16 bytes from 324 to 339, which is what puts `data` at 340.
    // `linked` is true for a block that has another behind it in the chain.
    return RequestBlock(3274, length, {{324, Le32(kind) + Le32(firstText) + Le32(texts) + Le32(records) + data}},
                        linked ? 1 : 0);
}

// Three begin records in growing size: no pages still sends a bare 340-byte block, an empty page
// adds 12 zero bytes for its three counts, and the last mixes a full page with an empty one to
// show both page records ahead of the first text.
TEST_F(OperationTest, BeginRecordPacksPageRecordsThenTexts) {
    StartServer(AnswerRule("begin", 3274).Answer(324).str());
    Begin(5, {});
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICOpeInfo_Layout empty{};
    Begin(1, {empty});
    EXPECT_EQ(rcode_, 0) << msgText_;

    DICOpeInfo_Entry entry;
    // The fill has to come before the copies: each strcpy then sets the NUL that ends its text in
    // front of the leftover fill bytes.
    std::memset(&entry, 'r', sizeof entry); // the reserved bytes must not travel
    std::strcpy(entry.text1, "E1");
    std::strcpy(entry.text2, "E2");
    std::strcpy(entry.text3, "E3");
    const DICOpeInfo_CP row{5, nullptr, 1, 1, &entry};
    const DICOpeInfo_CP column{6, "COL", 2, 0, nullptr};
    const DICOpeInfo_DT item = DataItem("D1", nullptr, "A", "B", "C");
    const DICOpeInfo_Layout page{1, 1, 1, &row, &column, &item};
    Begin(1, {page, empty});
    EXPECT_EQ(rcode_, 0) << msgText_;

    // One row and one column control point make 12 + 12 × 2 = 36 bytes: the three counts, then id,
    // kind and entry count of each point.
    const std::string record = Le32(1) + Le32(1) + Le32(1) + Le32(5) + Le32(1) + Le32(1) + Le32(6) + Le32(2) + Le32(0);
    // Explicit lengths are needed because the literals hold NULs, at which the plain constructor
    // would stop. The row's null name and the item's null second text each show up as one zero
    // byte. The sum is 1 + 9 + 4 + 10 = 24 bytes for 10 texts, so the block is 340 + 48 + 24 = 412
    // long.
    const std::string texts = std::string("\0", 1) + std::string("E1\0E2\0E3\0", 9) + std::string("COL\0", 4) +
                              std::string("D1\0\0A\0B\0C\0", 10);
    const std::string zeros12(12, '\0');
    const std::vector<std::string> expected = {
        LogBlock(340, 5, 0, 0, 0, "", false),
        LogBlock(352, 1, 0, 0, 1, zeros12, false),
        LogBlock(static_cast<uint32_t>(340 + 36 + 12 + texts.size()), 1, 340 + 48, 10, 2, record + zeros12 + texts,
                 false),
    };
    EXPECT_EQ(DictionaryBlocks(), expected);
}

// The document writes an entry's route into the 60 bytes from the third text on: all of it up to
// its NUL travels, and a route that fills the field ends at its last byte.
TEST_F(OperationTest, AnEntrysRouteTravelsWhole) {
    StartServer(AnswerRule("begin", 3274).Answer(324).str());
    // Taken from the struct, as the packer does, so that both follow a change of its layout.
    constexpr size_t kRouteField = sizeof(DICOpeInfo_Entry) - offsetof(DICOpeInfo_Entry, text3);
    // 55 characters are more than the 40 of a plain text field, so reading the route at that width
    // would cut it and fail the comparison.
    const std::string route(55, 'R');
    const std::string full(kRouteField, 'F');
    DICOpeInfo_Entry entries[2];
    std::memset(entries, 0, sizeof entries);
    // Copied through the entry's address because the route is longer than the text3 array; the
    // extra byte is its NUL.
    std::memcpy(reinterpret_cast<char*>(&entries[0]) + offsetof(DICOpeInfo_Entry, text3), route.c_str(),
                route.size() + 1);
    // No NUL goes in here: all 60 bytes are route, and the zero byte expected after it on the wire
    // is the one the packer appends.
    std::memcpy(reinterpret_cast<char*>(&entries[1]) + offsetof(DICOpeInfo_Entry, text3), full.data(), full.size());
    const DICOpeInfo_CP row{5, "P", 1, 2, entries};
    const DICOpeInfo_Layout page{1, 0, 0, &row, nullptr, nullptr};
    Begin(1, {page});
    EXPECT_EQ(rcode_, 0) << msgText_;
    const std::string record = Le32(1) + Le32(0) + Le32(0) + Le32(5) + Le32(1) + Le32(2);
    // The two zero bytes before each route are the entry's empty first and second texts. With the
    // name that makes 1 + 2 × 3 = 7 texts.
    const std::string texts = std::string("P\0", 2) + std::string("\0\0", 2) + route + '\0' + std::string("\0\0", 2) +
                              full + '\0';
    const std::vector<std::string> expected = {
        LogBlock(static_cast<uint32_t>(340 + record.size() + texts.size()), 1, 340 + 24, 7, 1, record + texts, false),
    };
    EXPECT_EQ(DictionaryBlocks(), expected);
}

// The page record leaves the first block at 352 bytes, and 352 + 40001 exceeds 32000, so the long
// text opens a block of 40000 + 341 = 40341. That block is already past the limit, so the item's
// other four texts open a third one. Only the first block carries the aggregation kind; the later
// ones hold 0 there.
TEST_F(OperationTest, ATextLargerThanABlockTravelsInABlockOfItsOwn) {
    StartServer(AnswerRule("begin", 3274).Answer(324).str());
    const std::string big(40000, 'B');
    const DICOpeInfo_DT item = DataItem(big.c_str(), "next");
    const DICOpeInfo_Layout page{0, 0, 1, nullptr, nullptr, &item};
    Begin(1, {page});
    EXPECT_EQ(rcode_, 0) << msgText_;
    const std::vector<std::string> expected = {
        LogBlock(352, 1, 0, 0, 1, Le32(0) + Le32(0) + Le32(1), true), // page records only: 328 stays 0
        LogBlock(40341, 0, 340, 1, 0, big + '\0', true),
        LogBlock(348, 0, 340, 4, 0, std::string("next\0\0\0\0", 8), false),
    };
    EXPECT_EQ(DictionaryBlocks(), expected);
    // The peer notes an answer just after sending it: wait for the note before counting.
    ASSERT_TRUE(WaitAnswered("begin"));
    size_t answers = 0;
    // Blocks of a chain are logged one by one but answered together, so a single answer shows that
    // the three were linked into one request and not sent as three.
    for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kAnswer))
        answers += r.text.rfind("rule begin ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(answers, 1u) << "one request of three blocks";
}

TEST_F(OperationTest, BeginRecordFailuresAndRefusals) {
    AnswerRule rule("begin", 3274);
    // Each Begin that reaches the peer uses up the next step: a 12 at offset 20 for the server's
    // memory shortage, a server error whose rcode and text pass through, then a closed connection,
    // which surfaces as transport code 20.
    rule.Answer(324).U16(20, 12).Then().Answer(400).ServerError(8, "LUM8E", "log full").Then().Close("before");
    StartServer(rule.str());
    // Counted before the first call and compared after the failed allocation, so a chain left
    // behind on any of the paths between would show.
    const uint64_t live = LiveSegments();
    Begin(1, {DICOpeInfo_Layout{}});
    EXPECT_EQ(rcode_, 12);
    EXPECT_STREQ(msgId_, "LUM52475E");
    EXPECT_STREQ(msgText_, "Internal Error VSBGOPE0(159)");
    Begin(1, {DICOpeInfo_Layout{}});
    EXPECT_EQ(rcode_, 8);
    EXPECT_STREQ(msgText_, "log full");
    Begin(1, {DICOpeInfo_Layout{}});
    EXPECT_EQ(rcode_, 20);
    EXPECT_STRNE(msgText_, "");
    // The refusals and the failed allocation below must leave this count unchanged.
    const size_t sent = DictionaryBlocks().size();

    // Refused before anything is sent.
    std::vector<DICOpeInfo_CP> points(3000, DICOpeInfo_CP{1, "P", 0, 0, nullptr});
    // The points themselves are valid, so only the size can refuse this page: 12 + 12 × 3000 =
    // 36012 bytes against the 31660 an empty block can take.
    const DICOpeInfo_Layout tooMany{2000, 1000, 0, points.data(), points.data(), nullptr};
    const DICOpeInfo_Layout missing{0, 0, 2, nullptr, nullptr, nullptr};
    const DICOpeInfo_Layout negative{-1, 0, 0, nullptr, nullptr, nullptr};
    for (const DICOpeInfo_Layout& page : {tooMany, missing, negative}) {
        Begin(1, {page});
        EXPECT_EQ(rcode_, 16);
        // All three refusals share one message, so the number appears even where a missing array
        // or a negative count is the cause.
        EXPECT_NE(std::string(msgText_).find("2637"), std::string::npos) << msgText_;
    }
    const std::string big(40000, 'B');
    const DICOpeInfo_DT item = DataItem(big.c_str(), nullptr);
    const DICOpeInfo_Layout withText{0, 0, 1, nullptr, nullptr, &item};
    // The first segment is the chain's opening block, which already holds the page record when the
    // second fails. Nothing has been sent by then, and the chain's destructor must free that
    // block.
    FailSegmentCall(2); // the block of the long text
    Begin(1, {withText});
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "LUM52474E");
    EXPECT_STREQ(msgText_, "Out of Memory VSBGOPE0(506)");
    EXPECT_EQ(DictionaryBlocks().size(), sent);
    EXPECT_EQ(LiveSegments(), live);

    // Comes last because it takes away the connection the calls above need. The path lookup then
    // fails, and it runs ahead of the layout check and any allocation.
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    Begin(1, {DICOpeInfo_Layout{}});
    EXPECT_EQ(rcode_, 64);
    EXPECT_STREQ(msgId_, "LUM52475E");
    EXPECT_STREQ(msgText_, "Internal Error VSBGOPE0(136)");
    EXPECT_EQ(DictionaryBlocks().size(), sent);
}

// The upper limit met exactly: 12 + 12 × 2637 = 31656 bytes fit the 31660 available, while one
// more point would need 31668.
TEST_F(OperationTest, APageOfTheMostControlPointsFitsOneBlock) {
    StartServer(AnswerRule("begin", 3274).Answer(324).str());
    std::vector<DICOpeInfo_CP> points(2637, DICOpeInfo_CP{1, nullptr, 0, 0, nullptr});
    const DICOpeInfo_Layout page{2000, 637, 0, points.data(), points.data(), nullptr};
    Begin(1, {page});
    EXPECT_EQ(rcode_, 0) << msgText_;
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    // 340 + 31656 bytes of record leave room for four of the 2637 empty names.
    EXPECT_EQ(blocks[0].size(), 32000u);
    // The first text starts at 340 + 31656 = 31996, and four one-byte texts bring the block to
    // exactly 32000. The fifth would end at 32001, so it opens the next block.
    EXPECT_EQ(blocks[0].substr(328, 12), Le32(31996) + Le32(4) + Le32(1));
    EXPECT_EQ(blocks[1], LogBlock(340 + 2633, 0, 340, 2633, 0, std::string(2633, '\0'), false));
}

TEST_F(OperationTest, EndRecord) {
    TraceAll();
    AnswerRule rule("end", 3273);
    rule.Answer(324).Then().Answer(324).Then().Answer(400).ServerError(5, "LUM5E", "refused");
    StartServer(rule.str() + AnswerRule("begin", 3274).Answer(324).str());
    // The result is dropped on purpose: the exact comparison after Begin must see that call's two
    // lines and nothing traced earlier.
    NewTrace();
    Begin(5, {});
    EXPECT_EQ(NewTrace(), "<<VWBGOPE0>> start. agg_kind=5, page_num=0\n<<VWBGOPE0>> end. rcode=0\n");
    // A negative status travels as its unsigned 32-bit pattern. The null message is spelled out in
    // the trace only; on the wire it has length 0.
    End(-9001, nullptr, 3);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_NE(NewTrace().find("<<VWEDOPE0>> start. status=-9001, record_num=3, msg=\"<null>\"\n"), std::string::npos);
    const std::string message(40000, 'M');
    // Cut at two different widths: 32000 bytes go into the record, 256 into the trace line.
    End(0, message.c_str(), 12);
    EXPECT_EQ(rcode_, 0) << msgText_;
    End(1, "short", 0);
    EXPECT_EQ(rcode_, 5) << "pass-through";
    EXPECT_STREQ(msgText_, "refused");
    const std::string trace = NewTrace();
    EXPECT_NE(trace.find("msg=\"" + std::string(256, 'M') + "\"\n"), std::string::npos) << "%.256s";
    EXPECT_NE(trace.find("<<VWEDOPE0>> end. rcode=5\n"), std::string::npos);
    // The end record is a single segment, so the first allocation is the one to fail. Unlike the
    // begin record, which sets 16 itself, this path keeps the rcode the allocator left.
    FailSegmentCall(1);
    End(1, "x", 0);
    EXPECT_EQ(rcode_, 12) << "the allocator's rcode";
    EXPECT_STREQ(msgId_, "LUM52474E");
    EXPECT_STREQ(msgText_, "Out of Memory. (VWEDOPE0)");
    auto blocks = DictionaryBlocks();
    // The failed End sent nothing, so three end records remain after this one is removed.
    blocks.erase(blocks.begin()); // the begin record
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0], RequestBlock(3273, 340, {{324, Le32(static_cast<uint32_t>(-9001)) + Le32(3) + Le32(0)}}));
    EXPECT_EQ(blocks[1], RequestBlock(3273, 32340, {{324, Le32(0) + Le32(12) + Le32(32000) + message.substr(0, 32000)}}));
    // The message starts at 336 but the size counts from 340, so four zero bytes follow the text:
    // 336 + 5 + 4 = 345.
    EXPECT_EQ(blocks[2], RequestBlock(3273, 345, {{324, Le32(1) + Le32(0) + Le32(5) + "short"}}));
}

// A report page's run on the road fixture: the operation log around the aggregation-information
// set, its key and result columns, its joins and the temporary tables it leaves.
TEST_F(OperationTest, TheRoadRunsAReportPage) {
    const std::string fixture = RoadFixture();
    ASSERT_FALSE(fixture.empty());
    StartServer(fixture);
    const DICOpeInfo_CP row{1, "SHOP", 0, 0, nullptr};
    const DICOpeInfo_DT item = DataItem("SALES", "SUM");
    const DICOpeInfo_Layout page{1, 0, 1, &row, nullptr, &item};
    Begin(1, {page});
    ASSERT_EQ(rcode_, 0) << msgText_;
    int32_t aggId = 0;
    // The id returned here ties the following calls together until DICAPFreeAggInfo gives it up.
    DICAPBeginAggInfo(cv_, &rcode_, &aggId, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_NE(aggId, 0);
    DICAPSetKeyID(cv_, &rcode_, aggId, 4001, 1, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICResultColRecord column{};
    std::strcpy(column.columnName, "SHOP");
    DICAPSetResultColInfoX(cv_, &rcode_, aggId, "DREXWDB", "R4001", 1, &column, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    void* ca = nullptr;
    int32_t count = 0;
    DICJoinTableRecord table{};
    std::vector<std::string> tables;
    // Each call fetches one table and `ca` carries the position between calls. The loop stops at
    // any nonzero rcode, so the check for 10 afterwards tells the normal end of the list from a
    // failure.
    for (DICAPGetJoinTableInfo(cv_, &rcode_, 1, &ca, aggId, &count, &table, msgId_, msgText_); rcode_ == 0;
         DICAPGetJoinTableInfo(cv_, &rcode_, 1, &ca, aggId, &count, &table, msgId_, msgText_))
        tables.push_back(std::string(table.tableName) + "/" + std::to_string(table.kind));
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(tables, (std::vector<std::string>{"ORDERS/1", "SHOPS/2"}));
    DICJoinKeyRecord key{};
    size_t keys = 0;
    for (DICAPGetJoinKeyInfo(cv_, &rcode_, 1, &ca, aggId, &count, &key, msgId_, msgText_); rcode_ == 0;
         DICAPGetJoinKeyInfo(cv_, &rcode_, 1, &ca, aggId, &count, &key, msgId_, msgText_))
        ++keys;
    EXPECT_EQ(keys, 1u);
    // Read after the loop: the call that reported the end must have left the last key's record in
    // place.
    EXPECT_STREQ(key.masterKey, "SHOP_ID");
    DICAPEndAggInfo(cv_, &rcode_, aggId, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPPreparePostAgg(cv_, &rcode_, aggId, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPFreeAggInfo(cv_, &rcode_, aggId, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // The result-size estimate: the existing tables, then the record numbers of the one it needs.
    int32_t value = 0, v[3] = {};
    char t[4][40];
    // Stays -1 unless a matching table reports a nonzero first number, so the check for 120 also
    // proves that the table was found.
    int32_t records = -1;
    for (DICAPGetExistingTempTable(cv_, &rcode_, 1, &ca, &value, t[0], t[1], t[2], t[3], &v[0], &v[1], &v[2], msgId_,
                                   msgText_);
         rcode_ == 0; DICAPGetExistingTempTable(cv_, &rcode_, 1, &ca, &value, t[0], t[1], t[2], t[3], &v[0], &v[1],
                                                &v[2], msgId_, msgText_)) {
        if (std::string(t[0]) != "DREXWDB" || std::string(t[1]) != "R4001")
            continue;
        int32_t n[3] = {};
        // Shares rcode_ with the loop, which is harmless because the loop's step sets it again
        // before the condition reads it.
        DICAPGetTableRecNum(cv_, &rcode_, t[0], t[1], &n[0], &n[1], &n[2], msgId_, msgText_);
        ASSERT_EQ(rcode_, 0) << msgText_;
        if (n[0] != 0)
            records = n[2];
    }
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(records, 120);
    End(0, "done", records);
    EXPECT_EQ(rcode_, 0) << msgText_;
    std::vector<uint16_t> ops;
    for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kBlock))
        if (r.func == 0x99999999)
            ops.push_back(r.op);
    // One op for each function called, in call order, with the begin and end records outermost.
    // The join table list took three calls and the join keys two, yet each op appears once: the
    // later rounds send no new block.
    EXPECT_EQ(ops, (std::vector<uint16_t>{3274, 1401, 3221, 3223, 1413, 1414, 1402, 3222, 1403, 3285, 3283, 3273}));
}

} // namespace
} // namespace lumvw::testing
