// The aggregation-information set against the peer: requests byte for byte, the two reply rules,
// the id words on failure, the date-aggregation check's copy-back, the hint and HAVING texts, the
// memory forms and the trace lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ana_runtime_test_support.h"

namespace lumvw::testing {
namespace {

// Each test scripts the peer's answers as rules, hands them to StartServer, makes the DICAP calls
// and then compares what the peer received, what the caller's variables hold or what was traced.
// The calls share the fixture's cv_, rcode_ and message buffers, and each call reports through the
// same rcode_, so a check belongs directly behind the call it judges. An aggregation id or merge
// id comes from the opening call's answer and is passed on to the calls that follow. Expected
// requests are built independently as blocks and compared whole, so sizes, offsets and order are
// all pinned.
class AggInfoTest : public RuntimeTest {};

// The record starts zeroed and at most size - 1 name bytes are copied, so the name stays
// terminated and a longer one is cut. The zeroed rest also matters because records are compared as
// raw bytes.
DICDateAggRecord DateRecord(int32_t value, const char* name, int32_t verdict = 0) {
    DICDateAggRecord r{};
    r.value = value;
    std::strncpy(r.name, name, sizeof r.name - 1);
    r.verdict = verdict;
    return r;
}

// Gives the whole object representation, 88 bytes here, and serves both as wire content and for
// before/after comparison. The explicit length keeps embedded NULs in the string.
std::string RecordBytes(const DICDateAggRecord& r) {
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

TEST_F(AggInfoTest, RequestsByteForByte) {
    std::string rules;
    // These ten operations return no field, so a bare 324-byte head is a complete answer. The two
    // opening calls below need 328 bytes, the head plus a four-byte id at 324.
    for (uint16_t op : {1402, 1403, 3222, 3259, 3263, 3258, 3268, 3257, 3270, 3256})
        rules += AnswerRule("r" + std::to_string(op), op).Answer(324).str();
    rules += AnswerRule("begin", 1401).Answer(328).U32(324, 77).str();
    rules += AnswerRule("merge", 3262).Answer(328).U32(324, 5).str();
    StartServer(rules);
    // Both start at -1, a value neither answer holds, so 77 and 5 can only have come from the
    // peer.
    int32_t aggId = -1, mergeId = -1;
    DICAPBeginAggInfo(cv_, &rcode_, &aggId, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(aggId, 77);
    // Five numbers follow the id, so the fields end at 324 + 6 * 4 = 348. The last two arguments,
    // 0x5555 and 0x6666, are not found in the expected block: the words at 348 and 352 must be
    // zero.
    DICAPSetAggKind(cv_, &rcode_, aggId, 1, 2, 3, 4, 5, 0x5555, 0x6666, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    DICAPSetDateAggInfo(cv_, &rcode_, aggId, 8, -9, msgId_, msgText_);
    const std::string text79(79, 'T');
    // The text is 82 bytes for an 80-byte field at 332: 79 are kept, the terminator sits at 411
    // and the next number follows at 412.
    DICAPSetSubTotalInfo(cv_, &rcode_, aggId, 3, (text79 + "cut").c_str(), 1, msgId_, msgText_);
    // Length 0 with a null text is accepted and still sends a request, unlike a positive length
    // with a null text, which is refused further below.
    DICAPMakeHint(cv_, &rcode_, aggId, 0, nullptr, msgId_, msgText_);
    // The length decides, not the terminator. The text starts at 332 and the block is 336 + 3 =
    // 339 bytes, so four zero bytes follow the text; the empty hint above gives 336 by the same
    // sum.
    DICAPMakeHavingCond(cv_, &rcode_, aggId, 3, "a>1 and more", msgId_, msgText_); // exactly 3 bytes
    DICAPEndAggInfo(cv_, &rcode_, aggId, msgId_, msgText_);
    DICAPPreparePostAgg(cv_, &rcode_, aggId, msgId_, msgText_);
    DICAPPrepareMergeAgg(cv_, &rcode_, aggId, msgId_, msgText_);
    DICAPFreeAggInfo(cv_, &rcode_, aggId, msgId_, msgText_);
    DICAPBeginMergeAgg(cv_, &rcode_, &mergeId, 3, msgId_, msgText_);
    EXPECT_EQ(mergeId, 5);
    DICAPFreeMergeAgg(cv_, &rcode_, mergeId, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    const std::string id = Le32(77);
    // Listed in call order, one block per call. Comparing whole vectors also catches a surplus,
    // missing or reordered request.
    const std::vector<std::string> expected = {
        RequestBlock(1401, 328),
        RequestBlock(3258, 356, {{324, id + Le32(1) + Le32(2) + Le32(3) + Le32(4) + Le32(5)}}), // 348, 352 zero
        RequestBlock(3268, 336, {{324, id + Le32(8) + Le32(static_cast<uint32_t>(-9))}}),
        RequestBlock(3257, 416, {{324, id + Le32(3)}, {332, text79}, {412, Le32(1)}}), // NUL at 411
        RequestBlock(3270, 336, {{324, id}}),                                          // length 0 at 328
        RequestBlock(3256, 339, {{324, id + Le32(3) + "a>1"}}),
        RequestBlock(1402, 328, {{324, id}}),
        RequestBlock(3222, 328, {{324, id}}),
        RequestBlock(3259, 328, {{324, id}}),
        RequestBlock(1403, 328, {{324, id}}),
        RequestBlock(3262, 328, {{324, Le32(3)}}),
        RequestBlock(3263, 328, {{324, Le32(5)}}),
    };
    EXPECT_EQ(DictionaryBlocks(), expected);
}

// Traced calls report every failure as 16; the plain ones pass the server's rcode on. A failing
// open leaves the caller's id word; a failing merge leaves 0.
TEST_F(AggInfoTest, ReplyRulesAndIdWords) {
    std::string rules;
    // The 400-byte answers reach past the id at 324, so an id left unchanged below is due to the
    // error and not to a short answer.
    for (uint16_t op : {1401, 1402, 3258, 3262})
        rules += AnswerRule("r" + std::to_string(op), op).Answer(400).ServerError(10, "LUM00010E", "ten").str();
    StartServer(rules);
    int32_t aggId = 1234, mergeId = 99;
    DICAPBeginAggInfo(cv_, &rcode_, &aggId, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "LUM00010E");
    EXPECT_STREQ(msgText_, "ten");
    EXPECT_EQ(aggId, 1234);
    DICAPEndAggInfo(cv_, &rcode_, aggId, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16) << "error-16 rule";
    DICAPSetAggKind(cv_, &rcode_, aggId, 1, 0, 0, 0, 1, 0, 0, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10) << "pass-through rule";
    EXPECT_STREQ(msgText_, "ten");
    DICAPBeginMergeAgg(cv_, &rcode_, &mergeId, 2, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(mergeId, 0);
}

TEST_F(AggInfoTest, DateAggregationCheckCopiesTheVerdictsBackOnSuccessOnly) {
    const DICDateAggRecord answered = DateRecord(7, "DAY_COL", 1);
    // One rule with four answers, used up in order by the four calls below; moving a call changes
    // which answer it gets.
    AnswerRule rule("eval", 3269);
    rule.Answer(324).Then();                                                   // no records
    rule.Answer(324 + 88).Bytes(324, RecordBytes(answered)).Then();            // the one record back
    // The refused answer carries a valid record with verdict 1 on purpose: only the error code may
    // keep it from being copied.
    rule.Answer(500).Bytes(324, RecordBytes(answered)).ServerError(3, "LUM3E", "no").Then(); // refused
    // The record needs 324 + 88 = 412 bytes and the answer has 411, so the call must fail with 16
    // rather than copy part of it.
    rule.Answer(324 + 87).Bytes(324, RecordBytes(answered).substr(0, 87));     // one byte short
    StartServer(rule.str());
    DICAPEvalDateAgg(cv_, &rcode_, "SALES", "ORDERS", 0, nullptr, 0, nullptr, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    const DICDateAggPair pairs[2] = {{1, 2}, {3, 4}};
    const DICDateAggRecord sent = DateRecord(7, "DAY_COL");
    DICDateAggRecord records[1] = {sent};
    DICAPEvalDateAgg(cv_, &rcode_, "SALES", "ORDERS", 2, pairs, 1, records, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(records[0].verdict, 1);
    EXPECT_STREQ(records[0].name, "DAY_COL");
    for (int32_t want : {3, 16}) {
        // The successful call set the verdict to 1, so the record is put back first; otherwise an
        // unwanted copy of the same answer would go unnoticed.
        records[0] = sent;
        DICAPEvalDateAgg(cv_, &rcode_, "SALES", "ORDERS", 2, pairs, 1, records, msgId_, msgText_);
        EXPECT_EQ(rcode_, want);
        EXPECT_EQ(RecordBytes(records[0]), RecordBytes(sent)) << "untouched on failure";
    }
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 4u);
    // Two 40-byte names end at 404, the two counts at 412, and eight zero bytes close the block:
    // 420. Two pairs of 8 bytes and one record of 88 make it 420 + 16 + 88 = 524.
    EXPECT_EQ(blocks[0], RequestBlock(3269, 420, {{324, Field("SALES", 40) + Field("ORDERS", 40)}}));
    EXPECT_EQ(blocks[1], RequestBlock(3269, 524,
                                      {{324, Field("SALES", 40) + Field("ORDERS", 40) + Le32(2) + Le32(1)},
                                       {412, Le32(1) + Le32(2) + Le32(3) + Le32(4)},
                                       {428, RecordBytes(sent)}})); // the last 8 bytes zero
}

TEST_F(AggInfoTest, BadCountsAndMemoryShortSendNothing) {
    StartServer();
    // Taken after the server has started, so that its own segments do not count as a leak at the
    // end.
    const uint64_t live = LiveSegments();
    DICDateAggRecord record = DateRecord(1, "KEEP");
    const std::string before = RecordBytes(record);
    // The negative counts come with valid arrays, so it is the count that gets refused; the last
    // case has a valid count and no array.
    struct Case {
        const char* label;
        int32_t pairs, records;
        bool withArrays;
    } const cases[] = {
        {"negative pairs", -1, 0, true},
        {"negative records", 0, -1, true},
        {"records without an array", 0, 1, false},
    };
    for (const Case& c : cases) {
        const DICDateAggPair pair{1, 1};
        DICAPEvalDateAgg(cv_, &rcode_, "S", "T", c.pairs, c.withArrays ? &pair : nullptr, c.records,
                         c.withArrays ? &record : nullptr, msgId_, msgText_);
        EXPECT_EQ(rcode_, 16) << c.label;
        EXPECT_STRNE(msgText_, "") << c.label;
    }
    DICAPMakeHint(cv_, &rcode_, 1, -4, "x", msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    DICAPMakeHavingCond(cv_, &rcode_, 1, 5, nullptr, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);

    // The failure is armed again before each call, as each arming serves one. This call passes on
    // the allocator's 12, while the three after it turn the shortage into 16.
    FailSegmentCall(1);
    DICAPEvalDateAgg(cv_, &rcode_, "S", "T", 0, nullptr, 1, &record, msgId_, msgText_);
    EXPECT_EQ(rcode_, 12) << "the allocator's rcode";
    EXPECT_STREQ(msgText_, "Not enough memory. (VWGTSOCD)");
    EXPECT_EQ(RecordBytes(record), before);
    FailSegmentCall(1);
    DICAPMakeHint(cv_, &rcode_, 1, 1, "h", msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, "Not enough memory. (VWMKHINT)");
    FailSegmentCall(1);
    DICAPMakeHavingCond(cv_, &rcode_, 1, 1, "h", msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, "Not enough memory. (VWMKHVCD)");
    FailSegmentCall(1);
    int32_t aggId = 5;
    DICAPBeginAggInfo(cv_, &rcode_, &aggId, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(std::string(msgText_), kMemoryText);
    EXPECT_EQ(aggId, 5);
    // Covers all calls of this test: a refused argument or a failed allocation must stop the call
    // before anything is sent, and leave no segment behind.
    EXPECT_TRUE(DictionaryBlocks().empty());
    EXPECT_EQ(LiveSegments(), live);
}

TEST_F(AggInfoTest, TraceLinesStandAsWritten) {
    TraceAll();
    StartServer(AnswerRule("begin", 1401).Answer(328).U32(324, 3).str() +
                AnswerRule("end", 1402).Answer(400).ServerError(2, "LUM2E").str() +
                AnswerRule("free", 1403).Answer(324).str() + AnswerRule("post", 3222).Answer(324).str() +
                AnswerRule("kind", 3258).Answer(324).str());
    // Discards what was traced up to here, so the comparison below sees the lines of the five
    // calls alone.
    NewTrace();
    int32_t aggId = 0;
    DICAPBeginAggInfo(cv_, &rcode_, &aggId, msgId_, msgText_);
    DICAPEndAggInfo(cv_, &rcode_, aggId, msgId_, msgText_);
    DICAPFreeAggInfo(cv_, &rcode_, aggId, msgId_, msgText_);
    DICAPPreparePostAgg(cv_, &rcode_, aggId, msgId_, msgText_);
    DICAPSetAggKind(cv_, &rcode_, aggId, 0, 0, 0, 0, 0, 0, 0, msgId_, msgText_);
    // The server's 2 for the second call appears as 16, the code the caller gets. DICAPSetAggKind
    // is called last and adds no line.
    EXPECT_EQ(NewTrace(), "DIWBEGAI start.\nDISBEGAI end. rcode=0\n"
                          "DIWBEGAI start.\nDIWBEGAI end. rcode=16\n"
                          "VWFRAGIF start.\nVWFRAGIF end. rcode=0\n"
                          "<<VWPRPSAG:DICAPPreparePostAgg>> start.\n<<VWPRPSAG:DICAPPreparePostAgg>> end. rcode=0\n");
}

} // namespace
} // namespace lumvw::testing
