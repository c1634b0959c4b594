// The two-phase text check against the peer: the empty text, a held answer polled to its end, the
// results, the server's failure, and the sizes of the request for long texts.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "dictionary_test_support.h"
#include "message_calls.h"

namespace lumvw::testing {
namespace {

using serverpeer::RecordKind;

// Holds the arguments that the export reads and writes back. job_ and done_ carry one check from
// call to call: repeated Check calls continue the same check, and Reset has to come before a new
// one.
class CheckStringTest : public DictionaryTest {
protected:
    // The segments the session holds once the server is up: every test ends with no more.
    void StartServer(const std::string& rules = {}) {
        DictionaryTest::StartServer(rules);
        // Counted after the start, so that what the session itself holds is part of the baseline.
        live_ = LiveSegments();
    }
    uint64_t live_ = 0;
    void Check(const char* text, int32_t mode = 3) {
        DICAPCheckSVstring(cv_, &rcode_, &job_, &done_, mode, text, &result_, replacement_.get(), msgId_, msgText_);
    }
    // Polls until the check is done or fails.
    void PollToEnd(const char* text) {
        // The bound keeps a check that never ends from hanging the run; done_ is then still 0 and
        // the caller's expectations fail. When the first Check has already finished or failed, the
        // loop does nothing.
        for (int i = 0; i < 1000000 && rcode_ == 0 && done_ == 0; ++i)
            Check(text);
    }
    // Waits until the peer holds the check's request.
    bool WaitForCheck() const {
        return peer_->log().WaitFor(
            [](const serverpeer::LogRecord& r) { return r.kind == RecordKind::kBlock && r.op == 9001; },
            std::chrono::seconds(5));
    }
    // Zero in job_ and done_ starts a new check. The -1 and "old" are marks that a call must
    // overwrite, so a failing call that left its outputs untouched would show.
    void Reset() {
        job_ = 0;
        done_ = 0;
        result_ = -1;
        std::strcpy(replacement_.get(), "old");
    }

    uint32_t job_ = 0;
    uint32_t done_ = 7;
    int32_t result_ = -1;
    // The export copies up to LUMVW_SVSTRING_SIZE bytes into this buffer, so it may not be
    // smaller.
    std::unique_ptr<char[]> replacement_ = std::make_unique<char[]>(LUMVW_SVSTRING_SIZE);
};

// Fills an answer with return code 0 at 34, the result at 36, the replacement's length at 40 and
// its bytes from 42. "SELECT 2" makes a block of 42 + 8 = 50 bytes. The length is a signed 16-bit
// field: 32768 bytes would read as negative and be refused as malformed.
AnswerRule& Answer(AnswerRule& rule, uint32_t result, std::string_view replacement) {
    return rule.Block(static_cast<uint32_t>(42 + replacement.size()))
        .I16(34, 0)
        .U32(36, result)
        .I16(40, static_cast<int16_t>(replacement.size()))
        .Bytes(42, replacement);
}

TEST_F(CheckStringTest, AnEmptyTextIsDoneAtOnceWithoutTraffic) {
    StartServer();
    const size_t before = DictionaryBlocks().size();
    // A null pointer has to act like the empty text: done at once, before a request is built.
    for (const char* text : {"", static_cast<const char*>(nullptr)}) {
        Reset();
        done_ = 0;
        Check(text);
        EXPECT_EQ(rcode_, 0);
        EXPECT_EQ(done_, 1u);
        EXPECT_EQ(result_, 0);
        EXPECT_STREQ(replacement_.get(), "");
        EXPECT_EQ(job_, 0u);
        Reset();
        DICAPCheckSVstringEx(cv_, &rcode_, &job_, &done_, 1, text, &result_, replacement_.get(), msgId_, msgText_);
        EXPECT_EQ(rcode_, 0);
        EXPECT_EQ(done_, 1u);
        EXPECT_STREQ(replacement_.get(), "");
    }
    EXPECT_EQ(DictionaryBlocks().size(), before);
}

TEST_F(CheckStringTest, AHeldAnswerIsPolledUntilItsReleaseAndGivesTheReplacement) {
    AnswerRule rule("chk", 9001);
    // Three answers in the order they are used; only the first is held until Release. The second
    // carries a replacement with result 2, which the client must not copy.
    Answer(rule.Hold(), 1, "SELECT 2");
    rule.Then();
    Answer(rule, 2, "ignored");
    rule.Then();
    Answer(rule, 0, "");
    StartServer(rule.str());
    Reset();
    Check("SELECT 1", 5);
    ASSERT_EQ(rcode_, 0) << msgText_;
    // The first call only sends. The nonzero job_ is what later calls poll with.
    EXPECT_EQ(done_, 0u);
    EXPECT_NE(job_, 0u);
    ASSERT_TRUE(WaitForCheck());
    // Each poll of an outstanding answer waits a while inside the engine base library: a few will do.
    for (int i = 0; i < 3; ++i) {
        Check("SELECT 1");
        ASSERT_EQ(rcode_, 0);
        ASSERT_EQ(done_, 0u);
        // Each call sets the result to 0 before it asks, so a pending check shows 0 and not the -1
        // from Reset.
        EXPECT_EQ(result_, 0);
    }
    peer_->Release("chk");
    PollToEnd("SELECT 1");
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(done_, 1u);
    EXPECT_EQ(result_, 1);
    EXPECT_STREQ(replacement_.get(), "SELECT 2");
    // Done already: 0 at once and nothing sent.
    const size_t blocks = DictionaryBlocks().size();
    Check("SELECT 1");
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(DictionaryBlocks().size(), blocks);

    // Results other than 1 leave the replacement empty.
    for (int32_t expected : {2, 0}) {
        Reset();
        Check("SELECT 1");
        PollToEnd("SELECT 1");
        ASSERT_EQ(rcode_, 0) << msgText_;
        EXPECT_EQ(result_, expected);
        EXPECT_STREQ(replacement_.get(), "");
    }
    // The length is 42 + 8 = 50, without the text's NUL. The mode is the 5 of the first call,
    // although the polls passed 3: it travels only with the request.
    EXPECT_EQ(DictionaryBlocks().front(),
              RequestBlock(9001, 50, {{36, Le32(5)}, {40, Le16(8)}, {42, "SELECT 1"}}));
}

TEST_F(CheckStringTest, AServerFailureGivesItsRcodeIdAndTextCutTo255) {
    AnswerRule rule("chk", 9001);
    rule.Compact(54 + 300, 34, 24, 44, "LUM12400E", 54, std::string(300, 'E'));
    rule.Then().Compact(54 + 3, 34, -2, 44, "LUM12401E", 54, "bad");
    // The result needs bytes 36 to 39 of a 38-byte block. In the next answer a replacement of 10
    // bytes from 42 would end at 52, past the block's 46.
    rule.Then().Block(38).I16(34, 0); // the result lies outside the block
    rule.Then().Block(46).I16(34, 0).U32(36, 1).I16(40, 10).Bytes(42, "abcd"); // replacement past the end
    StartServer(rule.str());
    struct Want {
        int32_t rcode;
        std::string id, text;
    };
    const Want wants[] = {{24, "LUM12400E", std::string(255, 'E')}, {-2, "LUM12401E", "bad"}, {16, "", ""},
                          {16, "", ""}};
    for (const Want& w : wants) {
        Reset();
        Check("X");
        PollToEnd("X");
        EXPECT_EQ(rcode_, w.rcode);
        EXPECT_EQ(std::string(msgId_), w.id);
        // The client words this text itself, so only the op it names is checked.
        if (w.rcode == 16)
            EXPECT_NE(std::string(msgText_).find("op 9001"), std::string::npos) << msgText_;
        else
            EXPECT_EQ(std::string(msgText_), w.text);
        // Holds for the last answer too, though it carries result 1: the result is stored only
        // after the replacement has passed its bounds check.
        EXPECT_EQ(result_, 0);
        EXPECT_STREQ(replacement_.get(), "");
    }
    EXPECT_EQ(LiveSegments(), live_);
}

TEST_F(CheckStringTest, LongTextsTravelWholeUpToTheLengthFieldsLimit) {
    AnswerRule rule("chk", 9001);
    Answer(rule, 0, "");
    StartServer(rule.str());
    // With its NUL, 4097 bytes end at 42 + 4097 + 1 = 4140 and just fill the usual segment; 5000
    // makes it grow, and 65535 is the most a 16-bit length can carry.
    for (size_t length : {size_t{4097}, size_t{5000}, size_t{65535}}) {
        const std::string text(length, 'q');
        Reset();
        DICAPCheckSVstringEx(cv_, &rcode_, &job_, &done_, 1, text.c_str(), &result_, replacement_.get(), msgId_,
                             msgText_);
        ASSERT_EQ(rcode_, 0) << msgText_;
        EXPECT_EQ(done_, 1u);
        const std::string sent = DictionaryBlocks().back();
        EXPECT_EQ(sent, RequestBlock(9001, static_cast<uint32_t>(42 + length),
                                     {{36, Le32(1)}, {40, Le16(static_cast<uint16_t>(length))}, {42, text}}));
    }
    const size_t blocks = DictionaryBlocks().size();
    // Cast to 16 bits, 70000 would become 4464, so the size has to be checked before the request
    // is built.
    const std::string tooLong(70000, 'q');
    Reset();
    Check(tooLong.c_str());
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "");
    EXPECT_STRNE(msgText_, "");
    EXPECT_EQ(job_, 0u);
    EXPECT_EQ(DictionaryBlocks().size(), blocks) << "nothing sent";
    EXPECT_EQ(LiveSegments(), live_);
}

TEST_F(CheckStringTest, ExPollsAHeldAnswerToItsEnd) {
    AnswerRule rule("chk", 9001);
    Answer(rule.Hold(), 1, "done");
    StartServer(rule.str());
    // The release needs its own thread because the Ex form does not return while the answer is
    // held.
    std::thread releaser([this] {
        // Let the client poll the outstanding answer a while before it comes.
        if (WaitForCheck())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Outside the condition, so the answer is released even if the wait timed out and the Ex
        // loop can still end.
        peer_->Release("chk");
    });
    Reset();
    DICAPCheckSVstringEx(cv_, &rcode_, &job_, &done_, 1, "text", &result_, replacement_.get(), msgId_, msgText_);
    releaser.join();
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(done_, 1u);
    EXPECT_EQ(result_, 1);
    EXPECT_STREQ(replacement_.get(), "done");
}

TEST_F(CheckStringTest, TheExportCutsALongReplacementTheInternalFormKeepsIt) {
    const std::string longer(5000, 'R');
    AnswerRule rule("chk", 9001);
    // This one answer serves both checks below.
    Answer(rule, 1, longer);
    StartServer(rule.str());
    Reset();
    DICAPCheckSVstringEx(cv_, &rcode_, &job_, &done_, 1, "text", &result_, replacement_.get(), msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    // The last byte of the buffer is kept for the NUL.
    EXPECT_EQ(std::string(replacement_.get()), longer.substr(0, LUMVW_SVSTRING_SIZE - 1));
    uint32_t job = 0, done = 0;
    int32_t result = 0;
    std::string whole;
    CheckSVstringEx(cv_, &rcode_, &job, &done, 1, "text", &result, &whole, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(whole, longer);
}

// Return code 4 sets a missing path apart from the 16 of malformed answers and overlong texts;
// job_ staying 0 means there is nothing to poll.
TEST_F(CheckStringTest, WithoutAPathTheCheckGivesFourAndSendsNothing) {
    StartServer();
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    // Dictionary blocks only: the end of session reaches the peer in its own time.
    const size_t before = DictionaryBlocks().size();
    Reset();
    Check("SELECT 1");
    EXPECT_EQ(rcode_, 4);
    EXPECT_EQ(job_, 0u);
    EXPECT_EQ(DictionaryBlocks().size(), before);
}

} // namespace
} // namespace lumvw::testing
