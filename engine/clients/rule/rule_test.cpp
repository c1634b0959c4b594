// The rule client over loopback against the peer: the request blocks as the peer receives them, the
// chain of base-rule blocks, and the outcome rules of the three functions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "answer_rules.h"
#include "catalogue_writer.h"
#include "client_context.h"
#include "clients/lumvwdic_rule.h"
#include "debug_trace.h"
#include "logon_test_support.h"
#include "request_log.h"
#include "rule_call.h"
#include "segment_allocator.h"

namespace lumvwdic_rule {
namespace {

using lumvw::testing::AnswerRule;
using lumvw::testing::Field;
using lumvw::testing::Le16;
using lumvw::testing::Le32;
using lumvw::testing::RequestBlock;

// A base-rule record as it stands in a block.
std::string Record(uint32_t v1, uint32_t v2, uint32_t v3, const std::string& text) {
    // The record is built from the layout in rule_format.h and not with the client's own writing
    // code, so comparing the two checks the byte order and field order independently.
    std::string r = Le32(v1) + Le32(v2) + Le32(v3) + Le16(static_cast<uint16_t>(text.size())) + text;
    // Growing to RecordSize appends the zero pad: "abc" makes 12 + 2 + 3 = 17 bytes and
    // RecordSize(3) is 12 + 8 = 20, so three zeros follow.
    r.resize(RecordSize(text.size()), '\0');
    return r;
}

// Fixture for all three functions. The call results live in members because chain_ has to survive
// from one Add to the next: the client extends the chain it finds there and sets it to null once
// the records are sent or discarded.
class RuleTest : public lumc::testing::LogonTest {
protected:
    // Every test passes through two closing checks: no request went out that the test had not
    // scripted, and the number of live segments is back at baseline_. A test that ends with a
    // chain still held must therefore free it itself. Without a peer there is nothing to compare.
    void TearDown() override {
        if (peer_) {
            EXPECT_EQ(peer_->log().Count(serverpeer::RecordKind::kUnmatched), 0u) << "a request no rule answered";
            EXPECT_EQ(LiveSegments(), baseline_) << "segments left behind";
        }
    }
    // Call this before any rule function. The baseline is taken after the logon and after its
    // message is freed, so segments the session keeps are not counted as leaks. An ASSERT failing
    // in here leaves only this helper, not the calling test.
    void StartServer(const std::string& rules = {}) {
        StartPeer(rules);
        ASSERT_TRUE(peer_);
        ASSERT_EQ(Logon("alice", "secret"), 0u);
        FreeMessage();
        baseline_ = LiveSegments();
    }
    // Keeps the log records that carry the rule FUNC_ID, which drops the logon traffic. A chain
    // gives one record per block, so a size of 2 can mean a single request of two blocks.
    std::vector<serverpeer::LogRecord> RuleBlocks() const {
        std::vector<serverpeer::LogRecord> out;
        for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kBlock))
            if (r.func == kFuncRule)
                out.push_back(r);
        return out;
    }
    uint64_t LiveSegments() const { return cv_->context->allocator ? cv_->context->allocator->LiveSegments() : 0; }
    // Marks both buffers with x up to a closing NUL, so a test can tell text the call wrote or
    // cleared from text it left alone.
    void FillMessages() {
        std::memset(msgId_, 'x', sizeof msgId_ - 1);
        msgId_[sizeof msgId_ - 1] = '\0';
        std::memset(msgText_, 'x', sizeof msgText_ - 1);
        msgText_[sizeof msgText_ - 1] = '\0';
    }
    // One v yields three distinct record values v, v + 1 and v + 2, so swapped fields would show
    // up. The announced count sits between the first and second record value in the call, not
    // beside the rule values.
    void Add(uint32_t rv1, uint32_t rv2, uint32_t announced, const std::string& text, uint32_t v = 7) {
        DICAPAddBaseRule(cv_, &rcode_, &chain_, rv1, rv2, v, announced, v + 1, v + 2, text.c_str(), msgId_, msgText_);
    }

    // A value no test expects, so an rcode the call never set cannot pass for a result.
    int32_t rcode_ = -99;
    void* chain_ = nullptr;
    char msgId_[LUMVWDIC_RULE_MSGID_SIZE] = {};
    char msgText_[LUMVWDIC_RULE_MSGTEXT_SIZE] = {};
    // Live segments right after the logon; a test that changes the session has to take it again.
    uint64_t baseline_ = 0;
};

// An answer of 324 bytes ends where results would start: it has room for the status at 40 but
// carries no result, which is all a base-rule request needs.
std::string AddRule() {
    return AnswerRule("add", kOpBaseRule).Answer(324).str();
}

TEST_F(RuleTest, TheAnnouncedRecordSendsTheChainAndEachRecordTakesItsPaddedSize) {
    StartServer(AddRule());
    Add(5, 6, 3, "ab", 10);
    EXPECT_EQ(rcode_, 0);
    EXPECT_NE(chain_, nullptr);
    // Rule value 2 and the announced count are the first call's.
    Add(5, 99, 99, "abc", 20);
    EXPECT_EQ(rcode_, 0);
    EXPECT_NE(chain_, nullptr);
    EXPECT_TRUE(RuleBlocks().empty()) << "nothing goes before the announced count";
    // The third record brings the chain count to the 3 stored by the first call, so this call
    // sends and then drops the chain. The 98 passed here is ignored.
    Add(5, 98, 98, "", 30);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(chain_, nullptr);

    const auto blocks = RuleBlocks();
    ASSERT_EQ(blocks.size(), 1u);
    // The padded sizes are 16 + 20 + 16 = 52, the record byte count expected at 344. An empty text
    // still takes 16 bytes, because its length word is padded to four.
    const std::string records = Record(10, 11, 12, "ab") + Record(20, 21, 22, "abc") + Record(30, 31, 32, "");
    EXPECT_EQ(Record(0, 0, 0, "ab").size(), 16u);
    EXPECT_EQ(Record(0, 0, 0, "abc").size(), 20u);
    EXPECT_EQ(Record(0, 0, 0, "").size(), 16u);
    // The whole block is compared, so bytes left over behind the last record would fail the test
    // as well.
    EXPECT_EQ(blocks[0].bytes, RequestBlock(kOpBaseRule, kBaseBlockSize,
                                            {{324, Le32(5)},
                                             {328, Le32(6)},
                                             {332, Le32(3)},
                                             {336, Le32(3)},
                                             {340, Le32(3)},
                                             {344, Le32(52)},
                                             {348, records}}));
}

TEST_F(RuleTest, ARecordThatDoesNotFitOpensALinkedBlockCarryingRuleValue1Only) {
    StartServer(AddRule());
    // The record takes 12 + 31988 = 32000 bytes, and 348 + 32000 is exactly the block size of
    // 32348. Even the smallest further record, 16 bytes, then needs a new block.
    const std::string longest(LUMVWDIC_RULE_TEXT_MAX, 'L');
    Add(1, 2, 3, longest, 10); // fills the first block to its last byte
    ASSERT_EQ(rcode_, 0);
    Add(4, 77, 77, "x", 20); // a further block takes this call's rule value 1
    ASSERT_EQ(rcode_, 0);
    // This record still fits the second block, so no block is opened and its rule value 1 of 8
    // appears nowhere. It is the third record of the chain and triggers the send.
    Add(8, 66, 66, "yz", 30);
    ASSERT_EQ(rcode_, 0);
    EXPECT_EQ(chain_, nullptr);

    const auto blocks = RuleBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    // The count at 336 covers the chain (3) while the one at 340 covers this block alone (1). The
    // last argument is the link word, 1 because another block follows.
    EXPECT_EQ(blocks[0].bytes, RequestBlock(kOpBaseRule, kBaseBlockSize,
                                            {{324, Le32(1)},
                                             {328, Le32(2)},
                                             {332, Le32(3)},
                                             {336, Le32(3)},
                                             {340, Le32(1)},
                                             {344, Le32(32000)},
                                             {348, Record(10, 11, 12, longest)}},
                                            1));
    // Rule value 2, the announced count and the chain count stay zero here, since the client
    // writes them in the first block only. The two records take 16 + 16 = 32 bytes.
    EXPECT_EQ(blocks[1].bytes, RequestBlock(kOpBaseRule, kBaseBlockSize,
                                            {{324, Le32(4)},
                                             {340, Le32(2)},
                                             {344, Le32(32)},
                                             {348, Record(20, 21, 22, "x") + Record(30, 31, 32, "yz")}}));
    for (const auto& b : blocks)
        EXPECT_EQ(b.length, kBaseBlockSize);
}

// The client counts a record before it compares with the announced count, so the counts 1 to 4
// never equal 0 and the chain just grows.
TEST_F(RuleTest, AnAnnouncedCountOf0NeverSends) {
    StartServer();
    for (int i = 0; i < 4; ++i) {
        Add(1, 2, 0, "r");
        ASSERT_EQ(rcode_, 0);
    }
    ASSERT_NE(chain_, nullptr);
    EXPECT_TRUE(RuleBlocks().empty());
    // Nothing was sent, so the chain count is read straight from the first block in memory, at
    // offset 336.
    const auto* first = static_cast<const uint8_t*>(chain_);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first) + 336, 4), Le32(4));
    // Without this the segment check in TearDown would fail, as the chain still belongs to the
    // caller.
    FreeChain(cv_, chain_); // what the client would do when it stops
}

TEST_F(RuleTest, TooLongATextIsRefusedAndTheChainDiscarded) {
    StartServer();
    Add(1, 2, 3, "first");
    ASSERT_NE(chain_, nullptr);
    // One character over the limit is refused before any block is touched, yet the record
    // collected earlier is lost too: the caller has to start the chain again.
    Add(1, 2, 3, std::string(LUMVWDIC_RULE_TEXT_MAX + 1, 'x'));
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(chain_, nullptr);
    EXPECT_STRNE(msgText_, "");
    EXPECT_TRUE(RuleBlocks().empty());
}

// The failures of the send: the chain is gone after each.
TEST_F(RuleTest, AFailedSendMapsTheOutcomeAndFreesTheChain) {
    // The answers are used in turn, one for each Add with an announced count of 1. The first has a
    // status with a text, the second a status with an id but no text.
    StartServer(AnswerRule("add", kOpBaseRule)
                    .Answer(324)
                    .ServerError(16, "LUM30001E", "rule refused")
                    .Then()
                    .Answer(324)
                    .ServerError(12, "LUM30002E")
                    .str());
    FillMessages();
    Add(1, 2, 1, "a");
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "LUM30001E");
    EXPECT_STREQ(msgText_, "rule refused");
    EXPECT_EQ(chain_, nullptr);

    // The status comes back unchanged, unlike in the other two functions, where every failure is
    // 16. The id is not copied because the text is empty, and both buffers are blank because the
    // call clears them on entry.
    Add(1, 2, 1, "a");
    EXPECT_EQ(rcode_, 12) << "the status, without a message when its text is empty";
    EXPECT_STREQ(msgId_, "");
    EXPECT_STREQ(msgText_, "");
    EXPECT_EQ(chain_, nullptr);
}

TEST_F(RuleTest, AClosedConnectionIs20WithTheTransportsIdAnd256TextCharacters) {
    // The transport's text of a closed connection made longer than the caller's buffer.
    const std::string text(300, 'r');
    // The expected id PUM17254E is made of the catalogue's 17, the message number 254 and the
    // severity E. Its 300 characters must arrive cut to 256.
    ASSERT_TRUE(lumc::testing::WriteCatalogue(
        dir_.path() + "/LUM17.msg", {{0, 'E', "transport error"}, {254, 'E', text}, {355, 'E', "no path %1"}}));
    StartServer(AnswerRule("add", kOpBaseRule).Close("before").str());
    Add(1, 2, 1, "a");
    EXPECT_EQ(rcode_, 20);
    EXPECT_STREQ(msgId_, "PUM17254E");
    EXPECT_EQ(std::string(msgText_), text.substr(0, 256));
    EXPECT_EQ(chain_, nullptr);
}

TEST_F(RuleTest, AFailedAllocationEndsWithTheAllocatorsRcodeAndNoChain) {
    StartServer();
    // Makes the next segment request fail. This is the first block, so there is no chain to
    // discard and the allocator's rcode 12 is passed on.
    lumc::FailNthSegmentCall(cv_->context, 1);
    Add(1, 2, 2, "a");
    EXPECT_EQ(rcode_, 12);
    EXPECT_EQ(chain_, nullptr);
    // A further block that cannot be had discards the records collected so far.
    Add(1, 2, 2, std::string(LUMVWDIC_RULE_TEXT_MAX, 'a'));
    ASSERT_EQ(rcode_, 0);
    lumc::FailNthSegmentCall(cv_->context, 1);
    Add(1, 2, 2, "b");
    EXPECT_EQ(rcode_, 12);
    EXPECT_EQ(chain_, nullptr);
    EXPECT_TRUE(RuleBlocks().empty());
}

// The expected request for Get with its default third name. That name has 79 characters, the most
// an 80-byte field takes with its NUL.
std::string ExpressionRequest() {
    return RequestBlock(kOpExpression, kExpressionSize,
                        {{324, Le32(3)},
                         {328, Field("SCH", 40)},
                         {368, Field("TAB", 40)},
                         {408, Field(std::string(79, 'T'), 80)},
                         {488, Field("FOURTH", 40)}});
}

class ExpressionTest : public RuleTest {
protected:
    // A null third name selects the 79-character default here; it is not passed on as null.
    void Get(const char* third = nullptr) {
        const std::string t(79, 'T');
        DICAPGetSumObjExprRule(cv_, &rcode_, 3, "SCH", "TAB", third ? third : t.c_str(), "FOURTH", expression_, msgId_,
                               msgText_);
    }
    // The marker shows whether a failed call wrote to the caller's buffer.
    char expression_[LUMVWDIC_RULE_EXPRESSION_SIZE] = "untouched";
};

TEST_F(ExpressionTest, TheExpressionComesBackAndTheRequestCarriesTheNames) {
    StartServer(AnswerRule("expr", kOpExpression).Answer(400).Text(324, "A + B").str());
    Get();
    EXPECT_EQ(rcode_, 0);
    EXPECT_STREQ(expression_, "A + B");
    ASSERT_EQ(RuleBlocks().size(), 1u);
    EXPECT_EQ(RuleBlocks()[0].bytes, ExpressionRequest());
}

TEST_F(ExpressionTest, EveryFailureIs16AndLeavesTheExpression) {
    const std::string longest(LUMVWDIC_RULE_EXPRESSION_SIZE - 1, 'e');
    // Five answers for five calls. The second is 324 + 6 = 330 bytes, so its text runs to the end
    // of the block. The third and fourth bracket the limit: 4096 characters are refused, 4095 with
    // the NUL are accepted.
    StartServer(AnswerRule("expr", kOpExpression)
                    .Answer(400)
                    .ServerError(8, "LUM30010E", "no summary object")
                    .Then()
                    .Answer(330)
                    .Bytes(324, "ABCDEF") // no NUL inside the block
                    .Then()
                    .Answer(324 + LUMVWDIC_RULE_EXPRESSION_SIZE + 1)
                    .Bytes(324, std::string(LUMVWDIC_RULE_EXPRESSION_SIZE, 'e') + '\0') // too long for the buffer
                    .Then()
                    .Answer(324 + LUMVWDIC_RULE_EXPRESSION_SIZE)
                    .Bytes(324, longest + '\0')
                    .Then()
                    .Close("before")
                    .str());
    Get();
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "LUM30010E");
    EXPECT_STREQ(msgText_, "no summary object");
    EXPECT_STREQ(expression_, "untouched");

    Get();
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(expression_, "untouched");
    Get();
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(expression_, "untouched");
    Get();
    EXPECT_EQ(rcode_, 0) << "4095 characters fit the documented buffer";
    EXPECT_EQ(std::string(expression_), longest);

    // The successful call before this one overwrote the marker, so it is put back; the message
    // buffers are emptied so that a text found afterwards must come from the closed connection.
    std::strcpy(expression_, "untouched");
    msgId_[0] = msgText_[0] = '\0';
    Get();
    EXPECT_EQ(rcode_, 16) << "the closed connection, 20 from the transport";
    EXPECT_STRNE(msgText_, "");
    EXPECT_STREQ(expression_, "untouched");
}

TEST_F(ExpressionTest, WithoutAPathTheTransportsNoPathAnswerIs16WithItsMessage) {
    StartServer();
    Logoff();
    // Logging off changes the number of live segments, so the baseline from StartServer no longer
    // holds for the check in TearDown.
    baseline_ = LiveSegments();
    Get();
    EXPECT_EQ(rcode_, 16);
    EXPECT_STRNE(msgText_, "");
    EXPECT_STREQ(expression_, "untouched");
}

TEST_F(ExpressionTest, MemoryShortGivesTheExactShiftJisText) {
    StartServer();
    FillMessages();
    lumc::FailNthSegmentCall(cv_->context, 1);
    Get();
    EXPECT_EQ(rcode_, 16);
    const char expected[] = "\x83\x81\x83\x82\x83\x8a\x8f\xe3\x82\xcc\x97\xcc\x88\xe6\x82\xaa\x95\x73\x91\xab\x82\xb5"
                            "\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x44\x81\x69\x82\x76\x82\x72\x81\x6a";
    // The explicit length of 41 brings the NUL into the comparison. As the buffer was full of x,
    // that NUL must have been written by the call.
    EXPECT_EQ(std::string(msgText_, 41), std::string(expected, 41)) << "40 bytes and the NUL";
    EXPECT_TRUE(RuleBlocks().empty());
}

TEST_F(ExpressionTest, ANameLongerThanItsFieldSendsNothing) {
    StartServer();
    // A name must be shorter than its field, so 80 characters in the 80-byte field are one too
    // many. The names are judged before a segment is requested.
    const std::string third(80, 'T');
    Get(third.c_str());
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(expression_, "untouched");
    EXPECT_TRUE(RuleBlocks().empty());
}

class ConditionTest : public RuleTest {
protected:
    // The numbers 2, 41, 3, 4 and 5 all differ, so a value put at the wrong offset shows in the
    // request comparison.
    void Make(const char* relative = "REL") {
        DICAPMakeRuleCond(cv_, &rcode_, 2, "SCH", "TAB", "THIRD", 41, relative, 3, 4, 5, &value_, text1_, text2_,
                          msgId_, msgText_);
    }
    // Start values that differ from every scripted result, to prove that a failed call stores
    // nothing.
    uint32_t value_ = 99;
    char text1_[LUMVWDIC_RULE_COND_TEXT1_SIZE] = "t1";
    char text2_[LUMVWDIC_RULE_COND_TEXT2_SIZE] = "t2";
};

TEST_F(ConditionTest, SuccessFillsTheThreeResults) {
    // The 83 characters and their NUL fill the 84 bytes from 328 to 411, right up to the second
    // text at 412.
    StartServer(AnswerRule("cond", kOpCondition)
                    .Answer(500)
                    .U32(324, 17)
                    .Text(328, std::string(83, 'c'))
                    .Text(412, "second")
                    .str());
    Make();
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(value_, 17u);
    EXPECT_EQ(std::string(text1_), std::string(83, 'c'));
    EXPECT_STREQ(text2_, "second");
    ASSERT_EQ(RuleBlocks().size(), 1u);
    EXPECT_EQ(RuleBlocks()[0].bytes, RequestBlock(kOpCondition, kConditionSize,
                                                  {{324, Le32(2)},
                                                   {328, Field("SCH", 40)},
                                                   {368, Field("TAB", 40)},
                                                   {408, Field("THIRD", 84)},
                                                   {492, Le32(41)},
                                                   {496, Field("REL", 40)},
                                                   {536, Le32(3)},
                                                   {540, Le32(4)},
                                                   {544, Le32(5)}}));
}

TEST_F(ConditionTest, AFailureLeavesTheResults) {
    // Three answers fail in turn: a non-zero status, a first text too long for the buffer, and a
    // second text cut off by the block's end at 412 + 2 = 414.
    StartServer(AnswerRule("cond", kOpCondition)
                    .Answer(500)
                    .ServerError(4, "LUM30020E", "no column")
                    .Then()
                    .Answer(500)
                    .U32(324, 17)
                    .Text(328, std::string(84, 'c')) // one over the caller's 84 bytes
                    .Text(420, "x")
                    .Then()
                    .Answer(414)
                    .U32(324, 17)
                    .Text(328, "c")
                    .Bytes(412, "no") // no NUL inside the block
                    .str());
    for (int i = 0; i < 3; ++i) {
        Make();
        EXPECT_EQ(rcode_, 16) << i;
        // The last two answers hold a usable 17, yet it is not stored: the results are written
        // only when all of them can be read.
        EXPECT_EQ(value_, 99u);
        EXPECT_STREQ(text1_, "t1");
        EXPECT_STREQ(text2_, "t2");
    }
    const std::string relative(40, 'r');
    Make(relative.c_str());
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(RuleBlocks().size(), 3u) << "a name too long for its field sends nothing";
}

TEST_F(ConditionTest, TheTracesNameTheCallAndItsEnd) {
    const std::string trace = dir_.path() + "/trace.log";
    env_.Set("PUMCJDBG", trace);
    env_.Set("PUMCJLVL", "9");
    lumc::ResetDebugTraceForTest();
    // Each function gets a rule for its own op code, so the three calls below can share one peer.
    // The status 4 is what makes the condition call end with rcode=16 in the trace.
    StartServer(AnswerRule("cond", kOpCondition).Answer(500).ServerError(4).str() +
                AnswerRule("expr", kOpExpression).Answer(400).Text(324, "E").str() + AddRule());
    Make();
    // With an announced count of 1 the call sends at once, and the client dumps each block just
    // before sending; that dump supplies the sbuff line searched for below.
    Add(1, 2, 1, "dumped");
    EXPECT_EQ(rcode_, 0);
    char expression[LUMVWDIC_RULE_EXPRESSION_SIZE];
    DICAPGetSumObjExprRule(cv_, &rcode_, 1, "S", "T", "3", "4", expression, msgId_, msgText_);
    std::ifstream in(trace, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    for (const char* line : {"<<VWMKRLCD> start. schema_name=SCH,table_name=TAB,relative_name=REL,segcol_id=41",
                             "<<VWMKRLCD> start. relative_name=REL,struct_level=3,category_seq=4",
                             "<<VWMKRLCD>> end. rcode=16", "<<VWGTSERL:DICAPGetSumObjExprRule>> start.",
                             "<<VWGTSERL:DICAPGetSumObjExprRule>> end. rcode=0", "(DICAPAddBaseRule)sbuff"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    lumc::ResetDebugTraceForTest();
}

} // namespace
} // namespace lumvwdic_rule
