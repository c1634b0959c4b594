// The frame's list loop and request chain over loopback, on the message board list (3102), whose
// form-2 answer the peer can end early, and on the dictionary status (5001).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access_frame.h"
#include "access_test_support.h"
#include "lumcmfc.h"

namespace lumi::testing {
namespace {

// Drives ReadList and Requests against scripted answers and checks the result, the outputs left
// behind and the blocks really sent. A test gives StartServer its rules before it calls anything.
// ReadBoard hands ReadList one callable that empties the member lists, one that reads a record and
// one that appends it, so numbers_ and texts_ show what the loop did. The last two tests need no
// server and check the input helpers.
constexpr uint16_t kListOp = 3102;
constexpr uint16_t kStatusOp = 5001;

// ReadBoard keeps just the first number and the first text: Record(10, "a") carries 10 to 15 and
// adds the row 10, a.
std::string Record(uint32_t first, const std::string& text) {
    std::string r;
    for (uint32_t i = 0; i < 6; ++i)
        r += Le32(first + i);
    return r + PrefixedText(text) + PrefixedText("");
}

class FrameTest : public AccessTest {
protected:
    // The message board read through the frame's loop into two parallel lists.
    int ReadBoard(FailedList failed = FailedList::kEmpty) {
        int32_t f[6] = {};
        char t1[LUMVW_TEXT_SIZE], t2[LUMVW_TEXT_SIZE];
        return ReadList(
            &messages_,
            [&] {
                // Runs before the first read, and again after a failure unless the caller asked
                // for kKeepRows.
                numbers_.clear();
                texts_.clear();
            },
            [&](Answer& a, int32_t mode, void** context) {
                // The client call below is not given the mode, so a mode other than read next
                // could not be carried out and fails the test.
                EXPECT_EQ(mode, kListReadNext);
                DICAPGetMessageList(static_cast<PUMCVT*>(cv()), &a.rcode, context, 1, 2, 3, &f[0], &f[1], &f[2], &f[3],
                                    &f[4], t1, &f[5], t2, a.msgId, a.msgText);
            },
            [&] {
                numbers_.push_back(f[0]);
                texts_.push_back(t1);
            },
            failed);
    }
    // Both lists start with a stale row, so finding them empty proves that the loop emptied them.
    std::vector<int32_t> numbers_{-1};
    std::vector<std::string> texts_{"stale"};
};

TEST_F(FrameTest, AListReadToItsEnd) {
    StartServer(
        AnswerRule("list", kListOp).Form2(false, {{Record(10, "a"), Record(20, "b")}, {Record(30, "c")}}).str());
    EXPECT_EQ(ReadBoard(), 1);
    EXPECT_EQ(numbers_, (std::vector<int32_t>{10, 20, 30}));
    EXPECT_EQ(texts_, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(BlocksOf(kListOp).size(), 1u) << "one request for the whole list";
    EXPECT_EQ(Message(), "");
}

TEST_F(FrameTest, AnEmptyListIsASuccess) {
    StartServer(AnswerRule("list", kListOp).Form2(false, {{}}).str());
    EXPECT_EQ(ReadBoard(), 1);
    EXPECT_TRUE(numbers_.empty()) << "the outputs are emptied first";
    EXPECT_TRUE(texts_.empty());
}

TEST_F(FrameTest, AFailureInTheMiddle) {
    // The answer announces three records and carries two: the third read fails.
    AnswerRule list("list", kListOp);
    list.Form2(false, {{Record(10, "a"), Record(20, "b")}}).U32(324, 3);
    StartServer(list.str() + list.str());
    EXPECT_EQ(ReadBoard(), 0);
    EXPECT_TRUE(numbers_.empty()) << "emptied again";
    EXPECT_TRUE(texts_.empty());
    const std::string first = Message();
    EXPECT_NE(first, "") << "the client's message is registered";
    EXPECT_EQ(ReadBoard(FailedList::kKeepRows), 0);
    EXPECT_EQ(numbers_, (std::vector<int32_t>{10, 20})) << "the rows read before the failure";
    // The messages are not cleared between the two reads, so equal text shows that the second
    // failure is not appended to the first.
    EXPECT_EQ(Message(), first);
}

TEST_F(FrameTest, TheFirstFailingRequestEndsTheChain) {
    AnswerRule status("status", kStatusOp);
    // Step 1 takes the success and step 2 the error. Step 3 is never sent, which leaves the last
    // success for step 4.
    status.Answer(324).Then().Answer(400).ServerError(16, "LUM00016E", "second failed").Then().Answer(324);
    StartServer(status.str());
    std::vector<int> converted;
    const auto step = [&](int32_t value) {
        // The value is captured by copy because the returned callable outlives step's parameter;
        // the rest refers to locals of the test.
        return [&, value](Answer& a) {
            DICAPSetClientStatus(static_cast<PUMCVT*>(cv()), &a.rcode, value, a.msgId, a.msgText);
            // Values are recorded on success alone, so converted lists the steps that went
            // through.
            if (a.ok())
                converted.push_back(value);
        };
    };
    EXPECT_EQ(Requests(&messages_, step(1), step(2), step(3)), 0);
    EXPECT_EQ(converted, std::vector<int>{1}) << "the first step's outputs stay";
    EXPECT_EQ(BlocksOf(kStatusOp).size(), 2u) << "the third request is not sent";
    EXPECT_EQ(Message(), "LUM00016E\nsecond failed");
    messages_.ClearMessage();
    EXPECT_EQ(Requests(&messages_, step(4)), 1);
    EXPECT_EQ(Message(), "");
}

// Each list must hold at least the given number of elements, and longer ones are fine: with sizes
// 2 and 1, a count of 2 is refused and a count of 1 accepted.
TEST(ListsCoverTest, ParallelInputs) {
    LUMCArray<unsigned long, unsigned long> two;
    two.Add(1);
    two.Add(2);
    LUMCArray<LUMCString, const LUMCString&> one;
    one.Add(LUMCString("x"));
    EXPECT_TRUE(ListsCover(2, two, two));
    EXPECT_FALSE(ListsCover(2, two, one));
    EXPECT_TRUE(ListsCover(1, two, one));
    EXPECT_TRUE(ListsCover(0, one));
}

// A field of 4 bytes holds three characters and the NUL. FixedField cuts what is longer, while
// TextFits lets the caller refuse it; a null text counts as empty and fits even one byte.
TEST(FixedFieldTest, NamesCutOrRefused) {
    EXPECT_STREQ(FixedField<4>("abcdef").bytes, "abc") << "cut to the field";
    EXPECT_STREQ(FixedField<4>(nullptr).bytes, "");
    EXPECT_TRUE(TextFits("abc", 4));
    EXPECT_FALSE(TextFits("abcd", 4)) << "no room for the NUL";
    EXPECT_TRUE(TextFits(nullptr, 1));
}

} // namespace
} // namespace lumi::testing
