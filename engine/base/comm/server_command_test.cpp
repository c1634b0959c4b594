/*
 * Runs the command and attention calls against a scripted peer that answers by the rules in
 * kCommandRules and logs what it receives. The fixture starts the peer and logs on, so each test
 * begins with an open path. Tests compare both sides: the rcode, values and message the client
 * returns, and the blocks the peer logged, where an unchanged block count shows that a refused
 * command was never sent. The last two tests cover queued commands, one interrupted by attention
 * and one given up by force.
 */
#include "server_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "logon_test_support.h"
#include "request_format.h"

namespace {

using lumc::testing::LogonTest;
using serverpeer::RecordKind;

// In the s4dNNNN bodies the name spells the status and detail of the answer, and s8 and s12 name a
// bare status. The "long" rule holds its answer back, which gives the attention tests a command
// that is still running.
const char kCommandRules[] = R"([command any]
wildcard = select*
value1 = 7
value2 = 9
[command missing]
body = s4d3013
status = 4
detail = 3013
[command other]
body = s4d3015
status = 4
detail = 3015
value1 = 5
[command memory]
body = s4d3012
status = 4
detail = 3012
[command server]
body = s4d3016
status = 4
detail = 3016
[command eight]
body = s8
status = 8
[command twelve]
body = s12
status = 12
[command warned]
body = warned
value1 = 1
msgid = LUM10001W
msgtext = careful now
[command wide]
body = wide
value1 = 1
value2 = 2
value3 = 3
msgid = LUM10002I
msgtext = for your information
[command long]
body = long
hold = yes
hold_timeout_ms = 120000
cancel_status = 8
[command big]
wildcard = x*
)";

class CommandTest : public LogonTest {
protected:
    CommandTest() {
        StartPeer(kCommandRules);
        EXPECT_EQ(Logon("alice", "secret"), 0u);
    }
    // The body of the last command block the peer received.
    std::string LastBody() {
        // Later records overwrite earlier ones, so the last command remains. The first 32 bytes
        // are the request header.
        std::string body;
        for (const auto& block : peer_->log().Of(RecordKind::kBlock))
            if (block.func == lumc::kFuncCommand || block.func == lumc::kFuncCommandN)
                body = block.bytes.substr(32);
        return body;
    }
    size_t Blocks() { return peer_->log().Count(RecordKind::kBlock); }
    uint32_t Run(const std::string& command, int32_t* first, int32_t* second, int32_t seeds = 2) {
        // 99 is none of the expected rcodes, so a call that fails to set one is noticed.
        uint32_t rc = 99;
        // The message of the previous run is released first, since the call overwrites the
        // pointer.
        FreeMessage();
        EXCCMDX(cv_, &rc, command.data(), static_cast<int32_t>(command.size()), second, first, seeds, &message_);
        return rc;
    }
    // WAITCMD until the job is done: each call makes one pump pass, and how many passes the answer
    // takes depends on the machine's load, so the wait is bounded by time, not by a count of calls.
    void WaitDone(uint32_t job, uint32_t* rc, uint32_t* done, int32_t* first, int32_t* second, int32_t* third, char* id,
                  char* text) {
        const auto end = std::chrono::steady_clock::now() + serverpeer::kRecordWait;
        // The call comes before the clock test, so there is at least one pass even if the time is
        // already up.
        do
            WAITCMD(cv_, rc, job, done, second, first, third, id, text);
        while (*done == 0 && std::chrono::steady_clock::now() < end);
    }
    // The tests read a message block as severity at byte 2, id at 4 and text at 14.
    std::string MessageId() { return message_ == nullptr ? "" : static_cast<const char*>(message_) + 4; }
    uint16_t Severity() { return message_ == nullptr ? 0 : static_cast<const uint8_t*>(message_)[2]; }
};

TEST_F(CommandTest, HostPrefixes) {
    struct Case {
        std::string command;
        uint32_t rcode;
        std::string body; // what the server receives
    } const cases[] = {
        {"127.0.0.1:select a", 0, "select a"}, {":select b", 0, "select b"},
        {"select c", 0, "select c"},           {"select d:e", 0, "select d:e"}, // a blank before the colon: no prefix
        {"nohost:select f", 20, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Counted per case, because earlier cases of the loop have already added blocks to the
        // log.
        const size_t before = Blocks();
        int32_t first = 0, second = 0;
        EXPECT_EQ(Run(c.command, &first, &second), c.rcode);
        if (c.rcode != 0) {
            EXPECT_EQ(message_, nullptr);
            EXPECT_EQ(Blocks(), before);
            continue;
        }
        EXPECT_EQ(first, 7);
        EXPECT_EQ(second, 9);
        EXPECT_EQ(LastBody(), c.body);
    }
}

TEST_F(CommandTest, LengthLimit) {
    // 32768 is the longest command that travels; one byte more must be refused with 16 and leave
    // the block count alone.
    int32_t first = 0, second = 0;
    EXPECT_EQ(Run(std::string(32768, 'x'), &first, &second), 0u);
    EXPECT_EQ(LastBody().size(), 32768u);
    const size_t before = Blocks();
    EXPECT_EQ(Run(std::string(32769, 'x'), &first, &second), 16u);
    EXPECT_EQ(MessageId(), "LUM17070E");
    EXPECT_STREQ(static_cast<const char*>(message_) + 14, "command too long 32769");
    EXPECT_EQ(Blocks(), before);

    // 77 is a marker: a refused SENDCMD must leave the job id as it was.
    uint32_t rc = 0, job = 77;
    char id[16], text[1024];
    SENDCMD(cv_, &rc, std::string(32769, 'x').c_str(), &job, id, text);
    EXPECT_EQ(rc, 16u);
    // SENDCMD cuts the id to eight characters, so the severity letter seen in the EXCCMDX message
    // is missing here.
    EXPECT_STREQ(id, "LUM17070");
    EXPECT_STREQ(text, "command too long 32769");
    EXPECT_EQ(job, 77u);
}

TEST_F(CommandTest, AnswersAndTheirRcodes) {
    // The s4d3015 rule supplies value1 = 5 but 0 is expected: with status 4 an unlisted detail
    // gives rcode 0 and the values are ignored.
    struct Case {
        const char* command;
        uint32_t rcode;
        int32_t first;
        const char* messageId;
        uint16_t severity;
    } const cases[] = {
        {"select 1", 0, 7, "", 0}, {"s4d3013", 16, 0, "", 0},        {"s4d3015", 0, 0, "", 0},
        {"s4d3012", 12, 0, "", 0}, {"s4d3016", 80, 0, "", 0},        {"s8", 8, 0, "", 0},
        {"s12", 12, 0, "", 0},     {"warned", 0, 1, "LUM10001W", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Starting at -1 shows that the call itself writes the zeros.
        int32_t first = -1, second = -1;
        EXPECT_EQ(Run(c.command, &first, &second), c.rcode);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(MessageId(), c.messageId);
        EXPECT_EQ(Severity(), c.severity);
    }
    // "warned" is the last case, so its message is still held after the loop.
    EXPECT_STREQ(static_cast<const char*>(message_) + 14, "careful now");
}

TEST_F(CommandTest, WideAnswerAndRefusedCalls) {
    int32_t first = 0, second = 0, third = 0;
    uint32_t rc = 99;
    EXCCMDN(cv_, &rc, "wide", 4, &second, &first, &third, 2, &message_);
    EXPECT_EQ(rc, 0u);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(third, 3);
    EXPECT_EQ(MessageId(), "LUM10002I");
    EXPECT_EQ(Severity(), 1);
    EXPECT_STREQ(static_cast<const char*>(message_) + 14, "for your information");
    for (const auto& block : peer_->log().Of(RecordKind::kBlock)) {
        if (block.bytes.substr(32) == "wide") {
            EXPECT_EQ(block.func, lumc::kFuncCommandN);
        }
    }

    // Both refusals below must come back before a block is sent, though the path is open.
    const size_t before = Blocks();
    EXPECT_EQ(Run("select 1", &first, &second, 1), 20u) << "seeds 1";
    rc = 99;
    EXCCMDX(cv_, &rc, "", 0, &second, &first, 2, &message_);
    EXPECT_EQ(rc, 20u) << "empty command";
    EXPECT_EQ(Blocks(), before);
}

TEST_F(CommandTest, QueuedCommandAndAttention) {
    uint32_t rc = 99, job = 0, done = 0;
    int32_t first = 0, second = 0, third = 0;
    char id[16], text[1024];
    // The prefix is cut off before queuing, so the peer should log just "wide".
    SENDCMD(cv_, &rc, "127.0.0.1:wide", &job, id, text);
    ASSERT_EQ(rc, 0u);
    WaitDone(job, &rc, &done, &first, &second, &third, id, text);
    ASSERT_EQ(done, 1u);
    EXPECT_EQ(rc, 0u);
    EXPECT_EQ(third, 3);
    EXPECT_STREQ(id, "LUM10002I");
    EXPECT_STREQ(text, "for your information");
    EXPECT_EQ(LastBody(), "wide");

    SENDCMD(cv_, &rc, "long", &job, id, text);
    ASSERT_EQ(rc, 0u);
    done = 0;
    // A single pass, not WaitDone: the answer is held, and the job must still be open when the
    // attention goes out.
    WAITCMD(cv_, &rc, job, &done, &second, &first, &third, id, text);
    EXPECT_EQ(done, 0u) << "held by the server";
    SENDATTN(cv_, &rc);
    EXPECT_EQ(rc, 0u);
    ASSERT_TRUE(peer_->log().WaitFor(RecordKind::kAttention, serverpeer::kRecordWait));
    // The attention does not finish the job by itself; the server's answer with the cancel status
    // still has to be read.
    WaitDone(job, &rc, &done, &first, &second, &third, id, text);
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(rc, 8u) << "the rule's cancel status";
    EXPECT_EQ(peer_->log().Of(RecordKind::kCancelled)[0].text, "command long by attention");
}

// The forced end gives the held command up at once; the server answers it after the attention, and
// what the client sends next reads its own answer, not the given-up one.
TEST_F(CommandTest, ForcedEndGivesUpTheRunningCommand) {
    uint32_t rc = 99, job = 0, done = 0;
    int32_t first = 0, second = 0, third = 0;
    char id[16], text[1024];
    SENDCMD(cv_, &rc, "long", &job, id, text);
    ASSERT_EQ(rc, 0u);
    // The command must have reached the peer before it is given up. An unsent request would just
    // be freed, and no late answer would be left to skip.
    ASSERT_TRUE(peer_->log().WaitFor(
        [](const serverpeer::LogRecord& r) { return r.kind == RecordKind::kBlock && r.bytes.substr(32) == "long"; },
        serverpeer::kRecordWait));
    SENDATTN2(cv_, &rc);
    EXPECT_EQ(rc, 0u);
    WAITCMD(cv_, &rc, job, &done, &second, &first, &third, id, text);
    EXPECT_EQ(done, 1u) << "given up without waiting for the server";
    EXPECT_EQ(rc, 20u);
    EXPECT_STREQ(id, "PUM17254E");

    // This write first has to read and drop the answer still owed to "long"; otherwise its status
    // 8 would be taken for the result of this select.
    EXPECT_EQ(Run("select 1", &first, &second), 0u) << MessageId();
    EXPECT_EQ(first, 7) << "the answer of select 1, not the given-up command's status 8";
    EXPECT_EQ(second, 9);
    EXPECT_EQ(peer_->log().Of(RecordKind::kCancelled)[0].text, "command long by attention");
    EXPECT_EQ(Run("s12", &first, &second), 12u) << "each later command its own answer";

    void* request = nullptr;
    uint32_t segRc = 0;
    // A request of another kind on the same path shows that the packet stream is still in step
    // after the dropped answer.
    request = lumc::NewBareBlock(cv_, &segRc, lumc::kFuncDictionary, 31);
    void* answer = nullptr;
    reqstr(cv_, &rc, "127.0.0.1", request, &answer);
    lumc::ReleaseSegment(cv_, request);
    EXPECT_EQ(rc, 0u);
    lumc::FreeChain(cv_, answer);
}

} // namespace
