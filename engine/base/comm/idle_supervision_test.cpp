/*
 * Drives the idle and notice handling of a logged-on client against a test peer that sends screens
 * and logs what it receives. The client reads only when a test runs a pass, through PUMCCAYT, the
 * transport slot or the thread timer, so the tests repeat passes until a condition holds or the
 * peer's record wait is over. Message boxes are recorded, and a hook runs code while a box counts
 * as open, which is how passes nested inside a box are tested. The idle state is process-wide, so
 * tests that depend on it set it after logon.
 */
#include "idle_supervision.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "logon_test_support.h"
#include "message_box.h"
#include "thread_timer.h"

namespace {

using lumc::testing::LogonTest;
using serverpeer::RecordKind;
using Clock = std::chrono::steady_clock;

// Shared steps for the TCP/IP tests: log on, run passes until something happens, and look at what
// the peer or the display program recorded.
class IdleTest : public LogonTest {
protected:
    void LogOn(const std::string& rules = "") {
        StartPeer(rules);
        ASSERT_EQ(Logon("alice", "secret"), 0u) << "error " << error_;
        // Boxes from the logon are dropped, so that the tests count only their own.
        qv::platform::ClearShownBoxes();
    }
    // Hook and box list outlive the fixture, and a hook left behind would refer to local variables
    // of a finished test.
    ~IdleTest() override {
        qv::platform::SetMessageBoxHook({});
        qv::platform::ClearShownBoxes();
    }
    // Runs full pump passes until `done` holds (at most the peer's record wait).
    bool PumpUntil(const std::function<bool()>& done) {
        const auto end = Clock::now() + serverpeer::kRecordWait;
        // The condition is checked before the clock, so one met by the last pass still counts; if
        // it holds at the start, no pass runs.
        while (!done()) {
            if (Clock::now() > end)
                return false;
            uint32_t rc = 0;
            PUMCCAYT(cv_, &rc);
        }
        return true;
    }
    bool Pump(RecordKind kind) {
        // Counts over the whole log, so this suits only the first record of a kind; a test that
        // waits for a second one compares the count itself.
        return PumpUntil([&] { return peer_->log().Count(kind) != 0; });
    }
    // Waits until the peer has sent a screen holding `part`.
    bool ScreenSent(const std::string& part) {
        // Tells that the peer has sent the screen, not that the client has read it; no pass runs
        // here.
        return peer_->log().WaitFor(
            [&](const serverpeer::LogRecord& r) {
                return r.kind == RecordKind::kScreen && r.bytes.find(part) != std::string::npos;
            },
            serverpeer::kRecordWait);
    }
    // What the display program started for a notice wrote; a program that is expected gets time to
    // start on a loaded machine, one that must not come is given a short while.
    std::string Recorded(const std::string& file, bool expectSomething) {
        std::string got;
        const auto until = std::chrono::steady_clock::now() +
                           (expectSomething ? std::chrono::milliseconds(30000) : std::chrono::milliseconds(200));
        // Returns at the first content found. If nothing is expected, the full 200 ms are spent
        // before the empty result is accepted.
        while (got.empty() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            got = qv::testing::ReadFile(file);
        }
        return got;
    }
};

TEST_F(IdleTest, AreYouThereIsEchoedWithExactlyItsBytes) {
    LogOn();
    peer_->SendAreYouThere();
    ASSERT_TRUE(Pump(RecordKind::kAytAnswered));
    const auto answered = peer_->log().Of(RecordKind::kAytAnswered)[0];
    EXPECT_EQ(answered.text, "echo") << "no line feed";
    // An appended line feed would make this 15.
    ASSERT_EQ(answered.bytes.size(), 14u);
    EXPECT_EQ(answered.bytes.substr(0, 3), "\xFE\xF6\x3A");
}

// One screen sent by the peer, with the echo and the program start expected from it; the two are
// separate, since a screen can be answered and still start nothing.
struct NoticeCase {
    const char* name;
    const char* action; // "notice" (marker, notice marker, text) or "screen" (bytes as given)
    std::string argument;
    bool answered;
    std::string recorded; // empty: the display program is not started
};

class NoticeTest : public IdleTest, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(NoticeTest, ReadOnlyFromAnsweredScreensOfTwentyNineCharacters) {
    const NoticeCase& c = GetParam();
    const std::string record = dir_.Path("notices.txt");
    // Set before logon, so that both are in place before a notice can be handled.
    env_.Set("QD_OUTPUT_MSG", NOTICE_RECORDER);
    env_.Set("NOTICE_RECORDER_FILE", record);
    LogOn();
    peer_->Act({"now", c.action, c.argument, 0});
    // An empty argument would be found in every screen, so the notice marker is looked for
    // instead.
    ASSERT_TRUE(ScreenSent(c.argument.empty() ? ":lumcv_um_msg:" : c.argument));
    if (c.answered) {
        ASSERT_TRUE(Pump(RecordKind::kAytAnswered));
    } else {
        // There is no event to wait for when no answer may come, so ten passes give a wrong one
        // its chance before the log is checked.
        for (int pass = 0; pass < 10; ++pass) {
            uint32_t rc = 0;
            PUMCCAYT(cv_, &rc);
        }
        EXPECT_EQ(peer_->log().Count(RecordKind::kKeyRaw), 0u);
    }
    const std::string got = Recorded(record, !c.recorded.empty());
    // The recorder writes the length before the text: the first case gives "32:" and its 32
    // characters, which shows that blanks, semicolon and quotes came through whole.
    EXPECT_EQ(got, c.recorded.empty()
                       ? ""
                       : "prog=notice_recorder argc=1\n" + std::to_string(c.recorded.size()) + ":" + c.recorded + "\n");
}

// The empty notice makes a screen of 14 + 14 = 28 characters, one short of the limit, so it is
// echoed but starts nothing. The last case has 47 characters and the notice marker, but lacks the
// are-you-there bytes.
const NoticeCase kNoticeCases[] = {
    {"OtherNotice", "notice", "maintenance at 10:00; \"save\" now", true, "maintenance at 10:00; \"save\" now"},
    {"ShorterThanTwentyNine", "notice", "", true, ""},
    {"WithoutTheMarker", "screen", ":lumcv_um_msg:a notice without the marker bytes", false, ""},
};
// The case names become part of the test names, for which GoogleTest takes no blanks.
INSTANTIATE_TEST_SUITE_P(Notices, NoticeTest, ::testing::ValuesIn(kNoticeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Both links lead to the same recorder, and the program name it writes tells which of them was
// started: the one found along PATH, or the one QD_OUTPUT_MSG names.
TEST_F(IdleTest, DisplayProgramAlongPathOrNamed) {
    const std::string bin = dir_.Path("bin");
    ASSERT_EQ(::mkdir(bin.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(NOTICE_RECORDER, (bin + "/LumcMsg.exe").c_str()), 0);
    ASSERT_EQ(::symlink(NOTICE_RECORDER, (bin + "/other-display").c_str()), 0);
    const std::string record = dir_.Path("notices.txt");
    env_.Set("NOTICE_RECORDER_FILE", record);
    env_.Set("PATH", bin + ":" + (std::getenv("PATH") ? std::getenv("PATH") : ""));
    LogOn();
    peer_->SendNotice("first notice text here");
    ASSERT_TRUE(Pump(RecordKind::kAytAnswered));
    EXPECT_EQ(Recorded(record, true), "prog=LumcMsg.exe argc=1\n22:first notice text here\n");
    ::unlink(record.c_str());
    // Changed after logon, so the variable has to be read when the notice is handled. The old
    // record is gone by now, so the next content must come from the second program.
    env_.Set("QD_OUTPUT_MSG", bin + "/other-display");
    peer_->SendNotice("second notice text here");
    ASSERT_TRUE(PumpUntil([&] { return peer_->log().Count(RecordKind::kAytAnswered) == 2; }));
    EXPECT_EQ(Recorded(record, true), "prog=other-display argc=1\n23:second notice text here\n");
}

TEST_F(IdleTest, WarningWhileARequestIsOutstandingShowsNoBox) {
    LogOn();
    lumc::Process().idleState = lumc::kIdleStateNoIdle;
    peer_->SendIdleWarning();
    // The echo goes out before the notice is looked at, but both belong to one pass, so the
    // warning has been dealt with when Pump returns.
    ASSERT_TRUE(Pump(RecordKind::kAytAnswered));
    EXPECT_TRUE(qv::platform::ShownBoxes().empty());
    EXPECT_EQ(lumc::Process().idleState, lumc::kIdleStateNoIdle);
}

TEST_F(IdleTest, WarningWhileIdle) {
    LogOn("[env]\nQD_USER_IDLE_TIME = 600\n");
    lumc::Process().idleState = lumc::kIdleStateIdle;
    // 99 would remain if the hook did not run.
    uint32_t stateInBox = 99;
    qv::platform::SetMessageBoxHook([&](const auto&) { stateInBox = lumc::Process().idleState; });
    peer_->SendIdleWarning();
    ASSERT_TRUE(PumpUntil([] { return !qv::platform::ShownBoxes().empty(); }));
    const auto box = qv::platform::ShownBoxes()[0];
    EXPECT_EQ(box.caption, "Kestrelix Message");
    EXPECT_EQ(box.text, "idle warning");
    // kMbOk is zero, as in Win32, so leaving it out changes nothing.
    EXPECT_EQ(box.style, qv::platform::kMbTaskModal | qv::platform::kMbTopmost);
    EXPECT_EQ(stateInBox, lumc::kIdleStateWarning);
    EXPECT_EQ(lumc::Process().idleState, lumc::kIdleStateIdle);
    EXPECT_EQ(lumc::Process().idleKill, 0u);
    bool asked = false;
    // The 18 bytes are the 17 of the name and its NUL, which the explicit length keeps in the
    // string. func is compared first, so blocks of other kinds do not reach substr, which throws
    // when the start lies past the end.
    for (const auto& block : peer_->log().Of(RecordKind::kBlock))
        asked = asked || (block.func == 0x8010 && block.bytes.substr(48, 18) == std::string("QD_USER_IDLE_TIME\0", 18));
    EXPECT_TRUE(asked);
    EXPECT_EQ(qv::platform::ShownBoxes().size(), 1u);
}

TEST_F(IdleTest, ServerThatNoLongerAnswersEndedTheClient) {
    LogOn("[server]\nrefuse_env = QD_USER_IDLE_TIME\n");
    lumc::Process().idleState = lumc::kIdleStateIdle;
    peer_->SendIdleWarning();
    // The refused query makes IdleWarning show a second box after the warning itself.
    ASSERT_TRUE(PumpUntil([] { return qv::platform::ShownBoxes().size() == 2; }));
    EXPECT_EQ(qv::platform::ShownBoxes()[1].text, "client ended");
    EXPECT_EQ(lumc::Process().idleKill, 1u);
    uint32_t rc = 0, value = 0;
    LumcIdleKillStat(cv_, &rc, 16, &value);
    EXPECT_EQ(value, 1u);
}

// The kill notices arrive while the warning box is open; a pass started there while the box's pass
// runs is held off once (over TCP/IP it clears the pass state), the next one reads them.
TEST_F(IdleTest, IdleKillWhileTheWarningShows) {
    LogOn();
    lumc::Process().idleState = lumc::kIdleStateIdle;
    bool heldOff = false, killState = false, ended = false;
    qv::platform::SetMessageBoxHook([&](const auto&) {
        // Removed first, so that a box shown by the passes below would not enter the hook again.
        qv::platform::SetMessageBoxHook({});
        peer_->SendIdleKill();
        if (!ScreenSent(lumc::kIdleKillText))
            return;
        uint32_t rc = 0;
        PUMCCAYT(cv_, &rc);
        // The kill notice has been sent, yet the state is still "warning": this pass only cleared
        // the pass state and read nothing.
        heldOff = lumc::Process().idleState == lumc::kIdleStateWarning && cv_->context->passState == 0;
        killState = PumpUntil([] { return lumc::Process().idleState == lumc::kIdleStateKill; });
        peer_->SendIdleKill();
        // The second notice finds the kill state and ends the data channel, all while the outer
        // box is still open.
        ended = PumpUntil([&] { return Path()->dataChannel == lumc::kClosedChannel; });
    });
    peer_->SendIdleWarning();
    ASSERT_TRUE(PumpUntil([] { return !qv::platform::ShownBoxes().empty(); }));
    EXPECT_TRUE(heldOff);
    EXPECT_TRUE(killState);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(peer_->log().WaitFor(RecordKind::kEndOfSession, serverpeer::kRecordWait));
}

// Without a warning on show the kill notice is echoed like any other screen, but leaves state and
// data channel alone.
TEST_F(IdleTest, IdleKillWhileIdleDoesNothing) {
    LogOn();
    lumc::Process().idleState = lumc::kIdleStateIdle;
    peer_->SendIdleKill();
    ASSERT_TRUE(Pump(RecordKind::kAytAnswered));
    EXPECT_EQ(lumc::Process().idleState, lumc::kIdleStateIdle);
    EXPECT_NE(Path()->dataChannel, lumc::kClosedChannel);
}

TEST_F(IdleTest, ClosingScreensEndThePass) {
    struct Case {
        const char* screen;
        uint16_t error;
    } const cases[] = {{"bye CV2980 now", 9008}, {"bye CV2990 now", 9009}, {"CV2980 and CV2990", 9009}};
    LogOn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        peer_->SendScreen(c.screen);
        ASSERT_TRUE(ScreenSent(c.screen));
        // The pass is called through its slot, to see the rcode and error it sets itself.
        auto pass = lumc::SlotOf<lumc::PassOperation>(Path(), lumc::kSlotFullPass);
        uint32_t rc = 0;
        uint16_t error = 0;
        const auto end = Clock::now() + serverpeer::kRecordWait;
        // The screen may not have arrived at the first pass, which then returns 0, so the pass is
        // repeated.
        while (rc == 0 && Clock::now() < end)
            pass(cv_, &rc, &error, Path());
        EXPECT_EQ(rc, 20u);
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(IdleTest, WindowTimerRunsTheFullPass) {
    LogOn();
    ASSERT_EQ(qv::platform::ThreadTimerCount(), 1u);
    // The dispatch calls below pass no handle, so it is put in the process state.
    lumc::Process().handle = cv_;
    peer_->SendAreYouThere();
    const auto end = Clock::now() + serverpeer::kRecordWait;
    while (peer_->log().Count(RecordKind::kAytAnswered) == 0 && Clock::now() < end) {
        qv::platform::MakeThreadTimersDueForTest();
        qv::platform::DispatchPendingMessages();
    }
    EXPECT_EQ(peer_->log().Count(RecordKind::kAytAnswered), 1u);
}

TEST_F(IdleTest, MultiModeStillAnswersInThePump) {
    // Set before logon, because the timer is created during it.
    cv_->context->multiMode = true;
    cv_->context->idleSupervision = lumc::kIdleSupervisionOff;
    LogOn();
    EXPECT_EQ(qv::platform::ThreadTimerCount(), 0u) << "no window timer without idle supervision";
    peer_->SendAreYouThere();
    ASSERT_TRUE(Pump(RecordKind::kAytAnswered));
    EXPECT_EQ(peer_->log().Of(RecordKind::kAytAnswered)[0].text, "echo");
}

} // namespace

namespace {

// Built on LogonTest directly, so the waiting loops and the clearing of hook and boxes are written
// out in the tests.
class TunnelIdleTest : public LogonTest {};

// Over the tunnel the screens come through the gateway's key-channel receive; the answer goes
// back without waiting for a reply.
TEST_F(TunnelIdleTest, AreYouThereThroughTheGateway) {
    StartPeer("", true);
    cv_->context->idleCheckInterval = 30;
    ASSERT_EQ(Logon("alice", "secret"), 0u) << "error " << error_;
    EXPECT_EQ(qv::platform::ThreadTimerCount(), 1u) << "the tunnel's timer with an interval";
    peer_->SendAreYouThere();
    const auto end = std::chrono::steady_clock::now() + serverpeer::kRecordWait;
    while (peer_->log().Count(RecordKind::kAytAnswered) == 0 && std::chrono::steady_clock::now() < end) {
        uint32_t rc = 0;
        PUMCCAYT(cv_, &rc);
    }
    ASSERT_EQ(peer_->log().Count(RecordKind::kAytAnswered), 1u);
    EXPECT_EQ(peer_->log().Of(RecordKind::kAytAnswered)[0].text, "echo");
}

// While the warning box is open over the tunnel, a pass from the box runs the notice pass only:
// it still answers are-you-there, and makes no queue step.
TEST_F(TunnelIdleTest, AreYouThereAnsweredWhileTheBoxIsOpen) {
    StartPeer("", true);
    cv_->context->idleCheckInterval = 30;
    ASSERT_EQ(Logon("alice", "secret"), 0u) << "error " << error_;
    // The warning opens a box only in the idle state.
    lumc::Process().idleState = lumc::kIdleStateIdle;
    qv::platform::ClearShownBoxes();
    uint32_t stateInBox = 99;
    bool answered = false;
    qv::platform::SetMessageBoxHook([&](const auto&) {
        qv::platform::SetMessageBoxHook({});
        // Read before a nested pass can run, so it is the value IdleWarning set for the box.
        stateInBox = cv_->context->passState;
        peer_->SendAreYouThere();
        const auto end = std::chrono::steady_clock::now() + serverpeer::kRecordWait;
        while (!answered && std::chrono::steady_clock::now() < end) {
            uint32_t rc = 0;
            PUMCCAYT(cv_, &rc);
            answered = peer_->log().Count(RecordKind::kAytAnswered) != 0;
        }
    });
    peer_->SendIdleWarning();
    const auto end = std::chrono::steady_clock::now() + serverpeer::kRecordWait;
    while (qv::platform::ShownBoxes().empty() && std::chrono::steady_clock::now() < end) {
        uint32_t rc = 0;
        PUMCCAYT(cv_, &rc);
    }
    // Also covers a box that did not come: the hook refers to local variables of this test.
    qv::platform::SetMessageBoxHook({});
    ASSERT_EQ(qv::platform::ShownBoxes().size(), 1u);
    EXPECT_EQ(stateInBox, 2u);
    EXPECT_TRUE(answered);
    // IdleWarning puts the state back to 1 after its query, and the end of the full pass makes it
    // 0.
    EXPECT_EQ(cv_->context->passState, 0u);
    qv::platform::ClearShownBoxes();
}

} // namespace
