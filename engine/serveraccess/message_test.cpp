// CQDEIMessage over loopback: the check (3105), reads and the close (3106) with the peer's request
// log, the cursor's words as they travel, and the texts bounded by the receiving fields.
#include <gtest/gtest.h>

#include <string>

#include "access_test_support.h"
#include "serveraccess/message.h"

namespace lumi::testing {
namespace {

constexpr uint16_t kCheckOp = 3105;
constexpr uint16_t kReadOp = 3106;

// The check's answer: four 16-bit counts.
std::string CheckRule(uint16_t c1, uint16_t c2, uint16_t c3, uint16_t c4) {
    // The counts lie two bytes apart from offset 324, so the last one ends at 332, the length of
    // the answer.
    return AnswerRule("check", kCheckOp).Answer(332).U16(324, c1).U16(326, c2).U16(328, c3).U16(330, c4).str();
}

// One delivered message: the new context word and the two texts.
AnswerRule& Delivered(AnswerRule& rule, uint32_t context, const std::string& text1, const std::string& text2) {
    // Both texts travel with their NUL. For "first" and "one" the length is 348 + 6 + 4 = 358, the
    // word at 344 is 6 and the second text starts at 354.
    rule.Answer(static_cast<uint32_t>(348 + text1.size() + 1 + text2.size() + 1)).U32(324, context);
    rule.U32(344, static_cast<uint32_t>(text1.size() + 1)).Text(348, text1).Text(348 + text1.size() + 1, text2);
    return rule;
}

// The read or close request: request code at 324, mode at 328, context word at 332.
std::string ReadRequest(uint32_t code, uint32_t mode, uint32_t context) {
    // Three 32-bit words from offset 324 end at 336, the length of the request.
    return RequestBlock(kReadOp, 336, {{324, Le32(code)}, {328, Le32(mode)}, {332, Le32(context)}});
}

// Holds one cursor and the variables it fills. Each helper first puts known values into those
// variables, so a test can tell a written result from an untouched one.
class MessageTest : public AccessTest {
protected:
    int Open(int kind) {
        // A count still 99 after the call shows that the opening did not write it.
        count_ = 99;
        return cursor_.OpenReceivedMessage(cv(), &messages_, kind, &count_);
    }
    int Read() {
        // Old texts still present after the call show that a read failed without touching them,
        // while empty ones show the end of the list.
        text1_ = "old1";
        text2_ = "old2";
        return cursor_.ReadReceivedMessage(cv(), &messages_, &text1_, &text2_);
    }
    int Close() { return cursor_.CloseReceivedMessage(cv(), &messages_); }

    CQDEIMessage cursor_;
    int32_t count_ = 99;
    LUMCString text1_, text2_;
};

TEST_F(MessageTest, TheCountOfTheOpenedKind) {
    StartServer(CheckRule(3, 5, 7, 0xFFFF));
    struct Case {
        int kind;
        int32_t count;
    } const cases[] = {{1, 3}, {2, 5}, {4, 7}, {8, -1}, {3, 0}, {0, 0}, {16, 0}};
    // One cursor is opened again for each case, so after the loop it stands at kind 16 with a
    // count of 0, which the read and close below rely on.
    for (const Case& c : cases) {
        EXPECT_EQ(Open(c.kind), 1) << c.kind;
        EXPECT_EQ(count_, c.count) << c.kind << ": counts are signed 16-bit words";
    }
    // The kinds outside the table send the check too, since the kind is looked up after the answer
    // has come.
    EXPECT_EQ(BlocksOf(kCheckOp).size(), 7u);
    EXPECT_EQ(BlocksOf(kCheckOp).at(0), RequestBlock(kCheckOp, 328));
    EXPECT_EQ(Read(), 1) << "kind 16: nothing to read";
    EXPECT_EQ(Close(), 1);
    EXPECT_TRUE(BlocksOf(kReadOp).empty()) << "a kind outside the table sends no read or close";
    EXPECT_EQ(Message(), "");
}

TEST_F(MessageTest, TheRequestCodeOfEachKind) {
    AnswerRule read("read", kReadOp);
    // Return code 10 ends the list at the first read. The request is still logged, which is what
    // this test compares.
    read.Answer(324).ServerError(10);
    StartServer(CheckRule(1, 1, 1, 1) + read.str());
    const std::pair<int, uint32_t> kinds[] = {{1, 5}, {2, 9}, {4, 6}, {8, 10}};
    for (const auto& [kind, code] : kinds) {
        ASSERT_EQ(Open(kind), 1);
        EXPECT_EQ(Read(), 1);
        // Mode 1 is the read. The context word is 0 each time because the opening resets it.
        EXPECT_EQ(BlocksOf(kReadOp).back(), ReadRequest(code, 1, 0)) << kind;
    }
}

TEST_F(MessageTest, ReadsCarryTheContextWordUntilTheServerHasNoMore) {
    AnswerRule read("read", kReadOp);
    // Then() starts the next answer of the same rule, so successive reads get the first message,
    // the second message and the end.
    Delivered(read, 41, "first", "one").Then();
    Delivered(read, 42, "second", "").Then().Answer(324).ServerError(10, "LUM00010I", "no more");
    StartServer(CheckRule(3, 0, 0, 0) + read.str());
    ASSERT_EQ(Open(1), 1);
    EXPECT_EQ(count_, 3);
    EXPECT_EQ(Read(), 1);
    EXPECT_STREQ(text1_, "first");
    EXPECT_STREQ(text2_, "one");
    EXPECT_EQ(Read(), 1) << "the read position does not advance: the server is asked again";
    EXPECT_STREQ(text1_, "second");
    EXPECT_STREQ(text2_, "");
    EXPECT_EQ(Read(), 1) << "10: the end";
    EXPECT_STREQ(text1_, "");
    EXPECT_STREQ(text2_, "");
    EXPECT_EQ(Close(), 1);
    // Each request carries the context word of the answer before it: 0 after the opening, then 41,
    // then 42.
    const std::vector<std::string> expected = {ReadRequest(5, 1, 0), ReadRequest(5, 1, 41), ReadRequest(5, 1, 42)};
    EXPECT_EQ(BlocksOf(kReadOp), expected) << "the close after the end sends nothing";
    EXPECT_EQ(Message(), "") << "the end is no failure";
}

TEST_F(MessageTest, ACloseAfterADeliveredMessage) {
    AnswerRule read("read", kReadOp);
    // Reads and closes share one operation code, so the second answer of this rule goes to the
    // close.
    Delivered(read, 41, "first", "one").Then().Answer(324).ServerError(16, "LUM00016E", "close failed");
    StartServer(CheckRule(1, 0, 0, 0) + read.str());
    ASSERT_EQ(Open(1), 1);
    ASSERT_EQ(Read(), 1);
    EXPECT_EQ(Close(), 0);
    EXPECT_EQ(BlocksOf(kReadOp).back(), ReadRequest(0, 2, 41)) << "mode 2, request code 0, the context word";
    EXPECT_EQ(Message(), "LUM00016E\nclose failed");
}

TEST_F(MessageTest, NothingWaitingSendsNothing) {
    // Kind 1 has three messages waiting but kind 2, the one opened, has none.
    StartServer(CheckRule(3, 0, 0, 0));
    ASSERT_EQ(Open(2), 1);
    EXPECT_EQ(count_, 0);
    EXPECT_EQ(Read(), 1);
    EXPECT_STREQ(text1_, "");
    EXPECT_STREQ(text2_, "");
    EXPECT_EQ(Close(), 1);
    EXPECT_TRUE(BlocksOf(kReadOp).empty());
    // A cursor without an opening depends on its initial member values: a waiting count of 0 makes
    // both calls return 1 before any request is built.
    CQDEIMessage neverOpened;
    EXPECT_EQ(neverOpened.ReadReceivedMessage(cv(), &messages_, &text1_, &text2_), 1);
    EXPECT_EQ(neverOpened.CloseReceivedMessage(cv(), &messages_), 1);
    EXPECT_TRUE(BlocksOf(kReadOp).empty()) << "a cursor never opened has nothing waiting";
}

TEST_F(MessageTest, LongTextsAreCutToTheReceivingFields) {
    AnswerRule read("read", kReadOp);
    // Both texts are longer than the fields of ReceivedFields. The 127 and 1023 bytes expected
    // below leave one byte in each field for the NUL.
    Delivered(read, 1, std::string(200, 'a'), std::string(2000, 'b'));
    StartServer(CheckRule(1, 0, 0, 0) + read.str());
    ASSERT_EQ(Open(1), 1);
    ASSERT_EQ(Read(), 1) << Message();
    EXPECT_EQ(std::string(text1_), std::string(127, 'a'));
    EXPECT_EQ(std::string(text2_), std::string(1023, 'b'));
}

TEST_F(MessageTest, AFailedCheckKeepsTheEarlierOpening) {
    AnswerRule check("check", kCheckOp);
    // The first check gives kind 1 a count of 2; the second fails with return code 8.
    check.Answer(332).U16(324, 2).Then().Answer(400).ServerError(8, "LUM00008E", "check failed");
    AnswerRule read("read", kReadOp);
    Delivered(read, 41, "first", "").Then();
    Delivered(read, 42, "again", "");
    StartServer(check.str() + read.str());
    ASSERT_EQ(Open(1), 1);
    ASSERT_EQ(Read(), 1);
    // Open sets the count to 99 again before the call, so the value checked next is not left over
    // from the first opening.
    EXPECT_EQ(Open(4), 0);
    EXPECT_EQ(count_, 99) << "the caller's count is not written";
    EXPECT_EQ(Message(), "LUM00008E\ncheck failed");
    EXPECT_EQ(Read(), 1) << "count 2 and kind 1 stay";
    EXPECT_STREQ(text1_, "again");
    // Request code 5 shows that kind 1 is still the open one, although kind 4 was asked for; the
    // context is 0 rather than the 41 of the first read.
    EXPECT_EQ(BlocksOf(kReadOp).back(), ReadRequest(5, 1, 0)) << "the opening reset the context word";
}

TEST_F(MessageTest, AFailedReadLeavesTheTexts) {
    AnswerRule read("read", kReadOp);
    // Three answers in order: a failure for the engine-typed read, a failure for the MFC form,
    // then a message for the MFC form.
    read.Answer(400).ServerError(16, "LUM00016E", "read failed").Then();
    read.Answer(400).ServerError(16, "LUM00017E", "again").Then();
    Delivered(read, 5, "mfc", "text");
    StartServer(CheckRule(1, 0, 0, 0) + read.str());
    ASSERT_EQ(Open(1), 1);
    EXPECT_EQ(Read(), 0);
    EXPECT_STREQ(text1_, "old1");
    EXPECT_STREQ(text2_, "old2");
    EXPECT_EQ(Message(), "LUM00016E\nread failed");
    // The MFC form: the CStrings written only on 1.
    CString first("keep1"), second("keep2");
    EXPECT_EQ(cursor_.ReadReceivedMessage(cv(), &messages_, &first, &second), 0);
    EXPECT_STREQ(first, "keep1");
    EXPECT_STREQ(second, "keep2");
    // A failed read does not end the cursor, so the same opening can be read again.
    EXPECT_EQ(cursor_.ReadReceivedMessage(cv(), &messages_, &first, &second), 1);
    EXPECT_STREQ(first, "mfc");
    EXPECT_STREQ(second, "text");
    EXPECT_EQ(Message(), "LUM00016E\nread failed") << "the first message wins";
}

TEST_F(MessageTest, ACopyCarriesTheCursor) {
    AnswerRule read("read", kReadOp);
    Delivered(read, 41, "first", "").Then();
    // The second answer serves the close that the copy sends.
    Delivered(read, 0, "", "");
    StartServer(CheckRule(1, 0, 0, 0) + read.str());
    ASSERT_EQ(Open(1), 1);
    ASSERT_EQ(Read(), 1);
    CQDEIMessage copy;
    // The assignment has to carry the waiting count as well as the context word: with a count of 0
    // the copy's close would return 1 without sending anything.
    copy = cursor_;
    EXPECT_EQ(copy.CloseReceivedMessage(cv(), &messages_), 1);
    EXPECT_EQ(BlocksOf(kReadOp).back(), ReadRequest(0, 2, 41));
}

} // namespace
} // namespace lumi::testing
