// Asynchronous server commands and their cancel over loopback against the peer: the poll of
// ExecuteCommandEx, the attention and the forced end asked for from a second thread, the switches of
// the execution-state block, and long server messages on the asynchronous road.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "catalogue_writer.h"
#include "command_test_support.h"

namespace lumd::testing {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kTestInterval{5};

const std::string kLongText(1000, 'x');

const std::string kCancelRules = R"([command slow]
func = 0x302
body = SLOW
delay_ms = 15
value3 = 42
[command ended]
func = 0x302
body = ENDED
status = 8
[command failing]
func = 0x302
body = FAILING
status = 12
msgid = LUM99003E
msgtext = the command failed
[command long]
func = 0x302
body = LONG
status = 12
msgid = LUM99004E
msgtext = )" + kLongText + R"(
[command held]
func = 0x302
body = HELD
hold = yes
hold_timeout_ms = 5000
cancel_status = 8
[command heldzero]
func = 0x302
body = HELD0
hold = yes
hold_timeout_ms = 5000
cancel_status = 0
value3 = 5
[command quick]
func = 0x302
body = QUICK
value1 = 3
value3 = 11
[command slowdrop]
func = 0x301
body = DROP TABLE S1.SLOWDROP
delay_ms = 300
)";

class SessionCancelTest : public CommandSessionTest {
protected:
    void SetUp() override {
        SetCommandPollIntervalForTest(kTestInterval);
        OpenRoad(kCancelRules);
    }
    KEST_EXECSTATE_STRUCT& State() { return *session_->GetExecStatePtr(); }
    // Runs `cancel` on a second thread once the peer holds the command `body`.
    std::thread CancelWhenHeld(const std::string& body, void (CZovEdizSession::*cancel)()) {
        return std::thread([this, body, cancel] {
            if (WaitForCommand(body))
                (session_.get()->*cancel)();
        });
    }
};

TEST_F(SessionCancelTest, AsynchronousResults) {
    struct Case {
        const char* command;
        unsigned result;
        int32_t records;
        const char* message;
    } const cases[] = {
        {"SLOW", 0, 42, ""}, // answered three poll intervals later
        {"ENDED", 25, 0, ""},
        {"FAILING", 99, 0, "LUM99003E\nthe command failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        session_->ClearServerMessage();
        long value = -1;
        EXPECT_EQ(session_->ExecuteCommandEx(c.command, &value, "", ""), c.result);
        EXPECT_EQ(value, -1) << "the return value is filled only synchronously";
        EXPECT_EQ(session_->GetInRecNumber(), c.records);
        EXPECT_STREQ(session_->GetServerMessage(), c.message);
    }
    EXPECT_EQ(Commands(), (Lines{"0x302 SLOW", "0x302 ENDED", "0x302 FAILING"}));
    EXPECT_EQ(Attentions(), 0u);
}

TEST_F(SessionCancelTest, AttentionFromASecondThread) {
    struct Case {
        const char* command;
        unsigned result; // the rule's cancel status as the poll reports it
        int32_t records;
    } const cases[] = {{"HELD", 25, 0}, {"HELD0", 0, 5}};
    size_t attentions = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        session_->SetDefaultExecuteStatus();
        std::thread canceller = CancelWhenHeld(c.command, &CZovEdizSession::DoAttention);
        long value = -1;
        EXPECT_EQ(session_->ExecuteCommandEx(c.command, &value, "", ""), c.result);
        canceller.join();
        EXPECT_EQ(session_->GetInRecNumber(), c.records);
        ++attentions;
        ASSERT_TRUE(WaitAttentions(attentions));
        EXPECT_EQ(peer_->log().Count(serverpeer::RecordKind::kCancelled), attentions);
    }
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(Attentions(), attentions) << "one attention per command";
    EXPECT_EQ(State().attention.load(), 1) << "the request stays until the defaults are set";
}

TEST_F(SessionCancelTest, ForcedEndFromASecondThread) {
    std::thread canceller = CancelWhenHeld("HELD", &CZovEdizSession::DoSetCompulsoryAttention);
    long value = -1;
    EXPECT_EQ(session_->ExecuteCommandEx("HELD", &value, "", ""), 24u);
    canceller.join();
    // The attention, then the forced end, which sends the attention key again.
    ASSERT_TRUE(WaitAttentions(2));
    EXPECT_STREQ(session_->GetServerMessage(), "") << "the forced end registers nothing";

    // The session goes on: the held command's answer, which the server still sends, is no later
    // request's answer.
    uint32_t rc = 99;
    uint32_t version = 0;
    char id[LUMVW_MSGID_SIZE] = {};
    char text[1024] = {};
    PUMC_GetVersion(Cvt(), &rc, &version, id, text);
    EXPECT_EQ(rc, 0u) << id << text;
    EXPECT_EQ(version, 80000000u);
    EXPECT_EQ(session_->ExecuteCommand("QUICK", &value, "", ""), 0u) << session_->GetServerMessage();
    EXPECT_EQ(value, 3);
    EXPECT_EQ(session_->GetInRecNumber(), 11);
    EXPECT_EQ(peer_->log().Count(serverpeer::RecordKind::kCancelled), 1u);
    EXPECT_EQ(Commands(), (Lines{"0x302 HELD", "0x302 QUICK"}));
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(Attentions(), 2u);
}

TEST_F(SessionCancelTest, CancelBeforeTheCommandIsNoticedAfterTheFirstPoll) {
    SetCommandPollIntervalForTest(milliseconds(0)); // the real interval
    session_->DoAttention();
    long value = -1;
    EXPECT_EQ(session_->ExecuteCommandEx("HELD", &value, "", ""), 25u);
    ASSERT_TRUE(WaitAttentions(1));
    const auto block = peer_->log().Of(serverpeer::RecordKind::kBlock).back();
    const auto attention = peer_->log().Of(serverpeer::RecordKind::kAttention).at(0);
    EXPECT_EQ(block.bytes.substr(32), "HELD");
    EXPECT_GE(attention.micros - block.micros, 90000) << "one poll interval after the send";
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(Attentions(), 1u);
}

TEST_F(SessionCancelTest, SynchronousModeLeavesTheCancelWordsUnread) {
    State().asyncMode.store(0);
    session_->DoSetCompulsoryAttention();
    long value = -1;
    EXPECT_EQ(session_->ExecuteCommandEx("QUICK", &value, "", ""), 0u);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(session_->GetInRecNumber(), 11);
    EXPECT_EQ(Commands(), (Lines{"0x302 QUICK"}));
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(Attentions(), 0u);
}

TEST_F(SessionCancelTest, DisabledSignalsSendNothing) {
    State().attentionDisabled.store(1);
    State().compulsoryEndDisabled.store(1);
    EXPECT_EQ(session_->AttnCommand(), 0u);
    EXPECT_EQ(session_->CompulsoryEndCommand(), 0u);
    long value = -1;
    EXPECT_EQ(session_->ExecuteCommand("QUICK", &value, "", ""), 0u) << "no forced end was sent";
    State().attentionDisabled.store(0);
    EXPECT_EQ(session_->AttnCommand(), 0u);
    // The key channel keeps its order: had the disabled calls sent anything, it would be seen first.
    ASSERT_TRUE(WaitAttentions(1));
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(Attentions(), 1u);
}

TEST_F(SessionCancelTest, SendCommandHoldsTheSendingWord) {
    // The peer delays the answer to the drop that the send begins with; the word is looked at once the
    // peer has the drop, while the send waits for its answer.
    std::atomic<int> whileDropping{-1};
    std::thread watcher([&] {
        if (WaitForCommand("DROP TABLE S1.SLOWDROP"))
            whileDropping.store(State().sending.load());
    });
    EXPECT_EQ(session_->SendCommand("QUICK", "S1", "SLOWDROP"), 0u);
    EXPECT_EQ(State().sending.load(), 0);
    watcher.join();
    EXPECT_EQ(whileDropping.load(), 1);
    long done = 0;
    for (int i = 0; i < 1000 && done == 0; ++i) {
        ASSERT_EQ(session_->WaitCommand(&done), 0u);
        std::this_thread::sleep_for(milliseconds(5));
    }
    EXPECT_EQ(done, 1);
    EXPECT_EQ(session_->GetInRecNumber(), 11);
    EXPECT_EQ(Commands(), (Lines{"0x301 DROP TABLE S1.SLOWDROP", "0x302 QUICK"}));
}

TEST_F(SessionCancelTest, LongServerMessagesAreCutToTheBuffer) {
    // A failing poll: the server's text of 1000 characters.
    long value = -1;
    EXPECT_EQ(session_->ExecuteCommandEx("LONG", &value, "", ""), 99u);
    EXPECT_EQ(std::strlen(session_->GetServerMessage()), 255u);
    EXPECT_EQ(std::string(session_->GetServerMessage()), "LUM99004E\n" + kLongText.substr(0, 245));

    // A failing send: the engine base's text of a command too long, worded in 1000 characters.
    ASSERT_TRUE(lumc::testing::WriteCatalogue(dir_.path() + "/LUM17.msg", {{70, 'E', std::string(1000, 'y') + "%1"}}));
    session_->ClearServerMessage();
    const std::string tooLong(32769, 'q');
    EXPECT_EQ(session_->SendCommand(tooLong.c_str(), "", ""), 99u);
    EXPECT_EQ(std::strlen(session_->GetServerMessage()), 255u);
    EXPECT_EQ(std::string(session_->GetServerMessage()), "LUM17070\n" + std::string(246, 'y'));
}

} // namespace
} // namespace lumd::testing
