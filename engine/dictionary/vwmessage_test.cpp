// The message board and the received messages against the peer: requests byte for byte, the
// form-2 message list, and every answer text bounded by its block and by the caller's buffer.
#include <gtest/gtest.h>

#include <memory>

#include "dictionary_test_support.h"

namespace lumvw::testing {
namespace {

using serverpeer::RecordKind;

// Adds a segment baseline to the common fixture. Tests compare LiveSegments() with live_ at their
// end, which shows a request, answer or list that was not released.
class MessageTest : public DictionaryTest {
protected:
    // The segments the session holds once the server is up: every test ends with no more.
    void StartServer(const std::string& rules = {}) {
        DictionaryTest::StartServer(rules);
        // Taken after the start, so that what the running session itself holds does not count as a
        // leak.
        live_ = LiveSegments();
    }
    uint64_t live_ = 0;
};

// The start values, -1 and "old", are ones the answers here do not contain, so a field that was
// not written can be told from one that was.
struct ListRecord {
    int32_t f[6] = {-1, -1, -1, -1, -1, -1};
    char t1[LUMVW_TEXT_SIZE] = "old";
    char t2[LUMVW_TEXT_SIZE] = "old";
};

// Wraps the long parameter list with fixed request values 1, 2, 3. f[5] goes in after t1, as the
// entry declares it, yet it is the sixth value of the record.
void ReadList(PUMCVT* cv, int32_t* rcode, void** ca, ListRecord* r, char* id, char* text) {
    DICAPGetMessageList(cv, rcode, ca, 1, 2, 3, &r->f[0], &r->f[1], &r->f[2], &r->f[3], &r->f[4], r->t1, &r->f[5],
                        r->t2, id, text);
}

// The text buffers have exactly the documented capacity, so a write beyond it would leave the
// allocation. make_unique zeroes them, so both texts start empty; 77 is the in-out value the first
// request carries.
struct Received {
    int32_t inOut = 77;
    int32_t v[4] = {-1, -1, -1, -1};
    std::unique_ptr<char[]> t1 = std::make_unique<char[]>(LUMVW_RECEIVED_TEXT1_SIZE);
    std::unique_ptr<char[]> t2 = std::make_unique<char[]>(LUMVW_RECEIVED_TEXT2_SIZE);
};

void GetReceived(PUMCVT* cv, int32_t* rcode, int32_t mode, int32_t position, Received* r, char* id, char* text) {
    DICAPGetReceivedMessage(cv, rcode, mode, &r->inOut, position, &r->v[0], &r->v[1], &r->v[2], &r->v[3], r->t1.get(),
                            r->t2.get(), id, text);
}

// Builds a list record as the server sends it: six consecutive numbers, then both texts with their
// lengths. With first = 10 the values are 10 to 15, which lets a reader check the order of the
// fields by counting.
std::string MessageRecord(uint32_t first, std::string_view text1, std::string_view text2) {
    std::string r;
    for (uint32_t i = 0; i < 6; ++i)
        r += Le32(first + i);
    return r + PrefixedText(text1) + PrefixedText(text2);
}

// Calls every entry of the message board and of the received messages at least once and compares
// the blocks the peer saw. The calls must stay in the order of the expected list.
TEST_F(MessageTest, RequestsByteForByte) {
    // The answers are just large enough to be read: 328 for one u32 at 324, 332 for four u16
    // counts, 352 so that a text can start at 348. A smaller one would end its call as malformed.
    StartServer(AnswerRule("add", 3101).Answer(328).U32(324, 5).str() +
                AnswerRule("list", 3102).Form2(false, {{}}).str() + AnswerRule("detail", 3103).Answer(328).str() +
                AnswerRule("del", 3104).Answer(324).str() + AnswerRule("check", 3105).Answer(332).str() +
                AnswerRule("get", 3106).Answer(352).str() + AnswerRule("touch", 3107).Answer(324).str());
    int32_t number = 0;
    // A null text is sent like an empty one, so this request has the same 344 bytes as one with
    // two "" texts.
    DICAPAddMsg(cv_, &rcode_, &number, 1, 2, 3, "", nullptr, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPAddMsg(cv_, &rcode_, &number, -1, 0, 9, "abc", "de", msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    void* ca = nullptr;
    ListRecord r;
    ReadList(cv_, &rcode_, &ca, &r, msgId_, msgText_);
    // The empty list ends at once with 10, but its request has been sent and is part of the
    // comparison below.
    EXPECT_EQ(rcode_, 10);
    char text[LUMVW_TEXT_SIZE];
    DICAPGetDetailMsg(cv_, &rcode_, 11, 12, text, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPDelMsg(cv_, &rcode_, 13, 14, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    uint16_t counts[4];
    DICAPCheckReceivedMessage(cv_, &rcode_, counts, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    Received got;
    GetReceived(cv_, &rcode_, 1, 5, &got, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPTouchReceivedMessage(cv_, &rcode_, 9, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // Bytes not listed are expected to be zero. This is why the second block has no entry for 328,
    // where the value 0 is sent.
    const std::vector<std::string> expected = {
        // Two empty texts: two 4-byte empty items.
        RequestBlock(3101, 344, {{324, Le32(1)}, {328, Le32(2)}, {332, Le32(3)}}),
        RequestBlock(3101, 348,
                     {{324, Le32(0xFFFFFFFF)}, {332, Le32(9)}, {336, PrefixedText("abc") + PrefixedText("de")}}),
        RequestBlock(3102, 336, {{324, Le32(1)}, {328, Le32(2)}, {332, Le32(3)}}),
        RequestBlock(3103, 332, {{324, Le32(11)}, {328, Le32(12)}}),
        RequestBlock(3104, 332, {{324, Le32(13)}, {328, Le32(14)}}),
        RequestBlock(3105, 328),
        RequestBlock(3106, 336, {{324, Le32(5)}, {328, Le32(1)}, {332, Le32(77)}}),
        RequestBlock(3107, 328, {{324, Le32(9)}}),
    };
    EXPECT_EQ(DictionaryBlocks(), expected);
}

TEST_F(MessageTest, AddMsgGivesTheNumberAndRefusesTextsTheLengthFieldCannotCarry) {
    StartServer(AnswerRule("add", 3101).Answer(328).U32(324, 4711).Then().Answer(324).ServerError(8, "LUM1E", "full")
                    .str());
    int32_t number = 0;
    // The longest text a 16-bit length can describe.
    const std::string big(65535, 'b');
    DICAPAddMsg(cv_, &rcode_, &number, 1, 2, 3, big.c_str(), "x", msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(number, 4711);
    // The big text takes 2 + 65535 = 65537 bytes, rounded up to 65540; "x" takes 2 + 1 = 3,
    // rounded up to 4.
    EXPECT_EQ(DictionaryBlocks().at(0).size(), 336u + 65540u + 4u);
    // Set to a value other than 4711, so that the failing call below can be seen to leave it
    // alone.
    number = -1;
    DICAPAddMsg(cv_, &rcode_, &number, 1, 2, 3, "a", "b", msgId_, msgText_);
    EXPECT_EQ(rcode_, 8);
    EXPECT_STREQ(msgText_, "full");
    EXPECT_EQ(number, -1) << "written only on success";
    // Passed as the second text, as the limit holds for either of the two.
    const std::string tooBig(65536, 'b');
    DICAPAddMsg(cv_, &rcode_, &number, 1, 2, 3, "a", tooBig.c_str(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STRNE(msgText_, "");
    // The two blocks come from the two earlier calls; the refused one added none.
    EXPECT_EQ(DictionaryBlocks().size(), 2u) << "nothing sent";
    EXPECT_EQ(LiveSegments(), live_);
}

TEST_F(MessageTest, MessageListReadsRecordsOfAnySizeOverBlocksThenEnds) {
    const std::string longText(300, 'L');
    // Two answers in turn: first a list without records, then one of two blocks that hold two
    // records and one. The third read therefore has to cross from one block to the next.
    StartServer(AnswerRule("list", 3102)
                    .Form2(false, {{}})
                    .Then()
                    .Form2(false, {{MessageRecord(10, "first", ""), MessageRecord(20, "", "second text")},
                                   {MessageRecord(30, longText, "x")}})
                    .str());
    void* ca = reinterpret_cast<void*>(0);
    ListRecord r;
    ReadList(cv_, &rcode_, &ca, &r, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10) << "a server without messages";
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(r.f[0], -1);

    struct Want {
        int32_t first;
        std::string t1, t2;
    };
    // The 300-character text arrives cut to 255, which leaves room for the terminator in the
    // caller's buffer.
    const Want wants[] = {{10, "first", ""}, {20, "", "second text"}, {30, longText.substr(0, 255), "x"}};
    for (const Want& w : wants) {
        // ca is passed on unchanged from read to read; it is what makes this the next record and
        // not a new list.
        ReadList(cv_, &rcode_, &ca, &r, msgId_, msgText_);
        ASSERT_EQ(rcode_, 0) << msgText_;
        ASSERT_NE(ca, nullptr);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(r.f[i], w.first + i);
        EXPECT_EQ(r.t1, w.t1);
        EXPECT_EQ(r.t2, w.t2);
    }
    // The fourth read finds no record left: it gives 10, releases the list and sets ca back to
    // null.
    ReadList(cv_, &rcode_, &ca, &r, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live_);
    // Five reads but two requests: one for the empty list and one for the three records and the
    // end behind them.
    EXPECT_EQ(DictionaryBlocks().size(), 2u);
}

TEST_F(MessageTest, MessageListRecordCutShortIsMalformedAndFreesTheList) {
    // "ghi" takes 2 + 3 bytes, rounded up to 8, so cutting 8 bytes removes the second text
    // together with its length.
    std::string record = MessageRecord(1, "abcdef", "ghi");
    record.resize(record.size() - 8); // the second text's bytes lie outside the block
    StartServer(AnswerRule("list", 3102).Form2(false, {{record}}).str());
    void* ca = nullptr;
    ListRecord r;
    ReadList(cv_, &rcode_, &ca, &r, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    // The message of a malformed answer names the request number.
    EXPECT_NE(std::string(msgText_).find("op 3102"), std::string::npos) << msgText_;
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live_);
}

TEST_F(MessageTest, DetailMessageTextIsBoundedByItsLengthTheBlockAndTheBuffer) {
    // block is the size of the answer and length the length it claims; bytes are what really
    // stands at 326. rcode and text are what the caller must see.
    struct Case {
        uint32_t block;
        int16_t length;
        std::string bytes;
        int32_t rcode;
        std::string text;
    };
    // A block of 330 bytes has room for 4 text bytes behind 326 and one of 340 for 14. The "kept"
    // cases expect the caller's buffer untouched after a malformed answer.
    const Case cases[] = {
        {330, 0, "abc", 0, ""},
        {340, 5, "hello world", 0, "hello"},
        {700, 300, std::string(300, 'D'), 0, std::string(255, 'D')},
        {330, 5, "abcd", 16, "kept"}, // the length runs past the block
        {340, -1, "abc", 16, "kept"},
    };
    // One rule holds the answers of all cases in order, so the calls below must run through the
    // cases in the same order.
    AnswerRule rule("detail", 3103);
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (i > 0)
            rule.Then();
        // The bytes are clipped to what the block can hold, as a rule must not write past the end
        // of its own answer.
        rule.Answer(cases[i].block).I16(324, cases[i].length).Bytes(326, cases[i].bytes.substr(0, cases[i].block - 326));
    }
    StartServer(rule.str());
    for (const Case& c : cases) {
        auto text = std::make_unique<char[]>(LUMVW_TEXT_SIZE);
        // The start text shows whether a failing call wrote to the buffer, and whether a length of
        // 0 really empties it.
        std::strcpy(text.get(), "kept");
        DICAPGetDetailMsg(cv_, &rcode_, 1, 2, text.get(), msgId_, msgText_);
        EXPECT_EQ(rcode_, c.rcode) << c.length;
        EXPECT_EQ(std::string(text.get()), c.text) << c.length;
    }
}

TEST_F(MessageTest, CheckReceivedMessageGivesTheFourCountsOrTheServersTen) {
    // 65535 checks that the counts stay unsigned, 0 that an empty count is written like the
    // others. The second answer is a plain return code of 10.
    StartServer(AnswerRule("check", 3105)
                    .Answer(332)
                    .U16(324, 1)
                    .U16(326, 0)
                    .U16(328, 65535)
                    .U16(330, 4)
                    .Then()
                    .Answer(332)
                    .ServerError(10)
                    .str());
    uint16_t counts[4] = {9, 9, 9, 9};
    DICAPCheckReceivedMessage(cv_, &rcode_, counts, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[1], 0);
    EXPECT_EQ(counts[2], 65535);
    EXPECT_EQ(counts[3], 4);
    // Set back to 9, because the first call changed it and the next one must leave it alone.
    counts[0] = 9;
    DICAPCheckReceivedMessage(cv_, &rcode_, counts, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(counts[0], 9);
}

TEST_F(MessageTest, ReceivedMessageTextsByOffsetAndCapacity) {
    const std::string first(300, 'F');
    const std::string second(2000, 'S');
    // Five answers for the five calls below: two texts, one text, two bad offsets, and no message.
    AnswerRule rule("get", 3106);
    // Two texts, both longer than the caller's fields.
    rule.Answer(static_cast<uint32_t>(348 + 301 + 2001))
        .U32(324, 78)
        .U32(328, 1)
        .U32(332, 2)
        .U32(336, 3)
        .U32(340, 0xFFFFFFFF)
        .U32(344, 301)
        .Text(348, first)
        .Text(348 + 301, second);
    rule.Then().Answer(360).U32(324, 79).U32(344, 0).Text(348, "only one"); // offset 0: no second text
    rule.Then().Answer(360).U32(344, 12).Text(348, "one"); // the second text starts at the very end
    rule.Then().Answer(360).U32(344, 5000).Text(348, "one");
    rule.Then().Answer(324).ServerError(10); // no message
    StartServer(rule.str());

    Received r;
    GetReceived(cv_, &rcode_, 1, 0, &r, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(r.inOut, 78);
    EXPECT_EQ(r.v[0], 1);
    EXPECT_EQ(r.v[1], 2);
    EXPECT_EQ(r.v[2], 3);
    // 0xFFFFFFFF in the answer reaches the signed field as -1.
    EXPECT_EQ(r.v[3], -1);
    // Both texts are cut to the caller's fields, 127 and 1023 characters plus the terminator,
    // although the block holds 300 and 2000.
    EXPECT_EQ(std::string(r.t1.get()), first.substr(0, 127));
    EXPECT_EQ(std::string(r.t2.get()), second.substr(0, 1023));

    // r is reused on purpose: it still holds the long second text, which an answer with offset 0
    // has to replace by an empty one.
    GetReceived(cv_, &rcode_, 1, 0, &r, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(r.inOut, 79);
    EXPECT_STREQ(r.t1.get(), "only one");
    EXPECT_STREQ(r.t2.get(), "");

    // The two bad offsets: 348 + 12 = 360 is the very end of the block, 348 + 5000 lies far
    // outside it. The first text is readable in both answers, yet it must not be delivered.
    for (int i = 0; i < 2; ++i) {
        std::strcpy(r.t1.get(), "kept");
        GetReceived(cv_, &rcode_, 1, 0, &r, msgId_, msgText_);
        EXPECT_EQ(rcode_, 16) << "a second text outside the block";
        EXPECT_STREQ(msgId_, "");
        EXPECT_STREQ(r.t1.get(), "kept");
        // Still the value of the last good answer; these answers carry none, so a write would show
        // as 0.
        EXPECT_EQ(r.inOut, 79);
    }
    // Mode 2 sets this request apart from the earlier ones, which is checked at offset 328 of the
    // last block.
    GetReceived(cv_, &rcode_, 2, 0, &r, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(r.inOut, 79);
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(blocks[1].substr(332, 4), Le32(78)) << "the in-out value travels back";
    EXPECT_EQ(blocks[4].substr(328, 4), Le32(2));
    EXPECT_EQ(LiveSegments(), live_);
}

TEST_F(MessageTest, AsynchronousCallsWithoutAPathGiveFourAndSendNothing) {
    StartServer();
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    // Taken again after the stop, so that the comparison at the end covers just the calls that
    // follow.
    live_ = LiveSegments();
    // Dictionary blocks only: the end of session reaches the peer in its own time.
    const size_t before = DictionaryBlocks().size();
    Received r;
    GetReceived(cv_, &rcode_, 1, 0, &r, msgId_, msgText_);
    EXPECT_EQ(rcode_, 4);
    // 77 is the start value of Received: without an answer nothing is written back.
    EXPECT_EQ(r.inOut, 77);
    uint16_t counts[4] = {};
    DICAPCheckReceivedMessage(cv_, &rcode_, counts, msgId_, msgText_);
    EXPECT_EQ(rcode_, 4);
    DICAPTouchReceivedMessage(cv_, &rcode_, 1, msgId_, msgText_);
    EXPECT_EQ(rcode_, 4);
    EXPECT_EQ(DictionaryBlocks().size(), before);
    EXPECT_EQ(LiveSegments(), live_);
}

TEST_F(MessageTest, TouchAndBoardCallsPassServerFailuresByTheirVariant) {
    // The touch failure comes with an identifier and a text, the delete failure with a bare return
    // code.
    StartServer(AnswerRule("touch", 3107).Answer(324).ServerError(4, "LUM12310W", "already read").str() +
                AnswerRule("del", 3104).Answer(324).ServerError(10).str());
    DICAPTouchReceivedMessage(cv_, &rcode_, 1, msgId_, msgText_);
    EXPECT_EQ(rcode_, 4);
    EXPECT_STREQ(msgId_, "LUM12310W");
    EXPECT_STREQ(msgText_, "already read");
    // Fills the message fields again, so that the empty text checked below must come from the call
    // itself.
    FillMessages();
    DICAPDelMsg(cv_, &rcode_, 1, 2, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    EXPECT_STREQ(msgText_, "");
}

TEST_F(MessageTest, MemoryShortForTheRequestGivesTheAllocatorsRcodeWithoutText) {
    StartServer();
    FillMessages();
    // Makes the next segment allocation fail. For DICAPAddMsg that is the request itself, so the
    // empty request is passed on to Synchronous and the 12 must come through unchanged.
    FailSegmentCall(1);
    int32_t number = -1;
    DICAPAddMsg(cv_, &rcode_, &number, 1, 2, 3, "a", "b", msgId_, msgText_);
    EXPECT_EQ(rcode_, 12);
    EXPECT_STREQ(msgText_, "");
    // Armed again for the list, whose first allocation is its context and not the request.
    FailSegmentCall(1);
    void* ca = nullptr;
    ListRecord r;
    ReadList(cv_, &rcode_, &ca, &r, msgId_, msgText_);
    EXPECT_EQ(rcode_, 12) << "the list context";
    EXPECT_EQ(ca, nullptr);
    // Both calls failed before sending, so the peer has seen no dictionary request.
    EXPECT_EQ(DictionaryBlocks().size(), 0u);
}

} // namespace
} // namespace lumvw::testing
