/*
 * Runs whole logons against a scripted peer server and checks both ends: the return code, error
 * number and message block the client gets, and the peer's log of what reached it. A test sets
 * environment variables first if it needs them, starts the peer from an ini-style fixture text,
 * then opens the path and logs on through the fixture's shared context. The peer logs on its own
 * time, so checks on closing channels wait for a record instead of reading the log at once. Tests
 * that need a second run call Restart before starting another peer. The last test needs no peer
 * and checks the screen layout alone.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue_writer.h"
#include "client_context.h"
#include "comm_test_support.h"
#include "debug_trace.h"
#include "logon.h"
#include "logon_test_support.h"
#include "platform_standins.h"
#include "process_state.h"
#include "request_format.h"
#include "scoped_machine_root.h"
#include "server_path.h"
#include "thread_timer.h"

namespace {

using lumc::kLanguageEnglish;
using lumc::kLanguageJapanese;
using lumc::testing::LogonTest;
using serverpeer::RecordKind;

// The tests read a message block by fixed offsets: two 16-bit numbers at 0 and 2, the id at 4 and
// the text at 14. Ten bytes for the id hold nine characters such as PUM17331E and their NUL. A
// null block gives a printable word, so the helper can also be used in failure output after a
// logon that left no message.
std::string MessageId(void* message) {
    return message == nullptr ? "(none)" : std::string(static_cast<const char*>(message) + 4);
}
std::string MessageText(void* message) {
    return message == nullptr ? "" : std::string(static_cast<const char*>(message) + 14);
}
// Builds the number from single bytes, low byte first, so neither the alignment of the block nor
// the byte order of the machine matters. Bytes 01 00 give 1.
uint16_t U16(void* message, size_t at) {
    const auto* b = static_cast<const uint8_t*>(message);
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// The parameter chooses the transport: false connects over TCP/IP, true goes through the gateway.
class LogonPathTest : public LogonTest, public ::testing::WithParamInterface<bool> {};

// The whole road over TCP/IP and through the gateway: logon, the requests of the logon, a base
// request, logoff.
TEST_P(LogonPathTest, LogonAndLogoff) {
    const bool tunnel = GetParam();
    StartPeer("[env]\nQD_CHANGE_HOST_FILE = /nowhere/aliases\n", tunnel);
    ASSERT_EQ(Logon("alice", "secret"), 0u) << MessageId(message_);
    EXPECT_EQ(error_, 0);
    EXPECT_EQ(qv::platform::ThreadTimerCount(), tunnel ? 0u : 1u) << "the window timer (tunnel: no interval set)";
    // The client can return from the logon before the peer has written its record, so the log is
    // read only after this wait.
    ASSERT_TRUE(peer_->log().WaitFor(RecordKind::kLogonOk, serverpeer::kRecordWait));
    EXPECT_EQ(peer_->log().Of(RecordKind::kLogonOk)[0].text, "user=alice password=xxxx");
    const auto lines = peer_->log().Of(RecordKind::kKeyLine);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "alice");
    EXPECT_EQ(lines[1].text, "xxxx") << "the password line, unscrambled by the peer";
    ASSERT_EQ(peer_->log().Count(RecordKind::kShuffle), 1u);
    char agreed[32];
    // The peer logs the key it agreed on, and the client keeps its own in the path entry.
    // Comparing the two shows that both ends arrived at the same value, which a check of one side
    // alone could not.
    std::snprintf(agreed, sizeof agreed, "agreed key=0x%x", static_cast<unsigned>(Path()->shuffleKey));
    EXPECT_EQ(peer_->log().Of(RecordKind::kShuffle)[0].text, agreed);
    std::vector<uint32_t> funcs;
    for (const auto& block : peer_->log().Of(RecordKind::kBlock))
        funcs.push_back(block.func);
    // The order counts: the shuffle agreement comes first, then the language type, the client
    // version and the request for the server's host alias file setting. The checks below pick
    // blocks by their index in this list, so a request added to the logon shifts them.
    EXPECT_EQ(funcs, (std::vector<uint32_t>{0x9999, 0x8004, 0x8005, 0x8010}));
    const auto blocks = peer_->log().Of(RecordKind::kBlock);
    EXPECT_EQ(blocks[1].bytes.substr(32, 2), std::string("\x02\x00", 2)) << "language type";
    // 80000000 is 0x04C4B400, sent low byte first as 00 B4 C4 04. The explicit length is needed
    // because the first byte is NUL and would otherwise end the string at once.
    EXPECT_EQ(blocks[2].bytes.substr(32, 4), std::string("\x00\xb4\xc4\x04", 4)) << "80000000";
    // The name has 19 characters; the length of 20 takes in its terminating NUL, so the check also
    // fails if the name is sent without one.
    EXPECT_EQ(blocks[3].bytes.substr(48, 20), std::string("QD_CHANGE_HOST_FILE\0", 20));
    EXPECT_EQ(lumc::ReadProfileString("Zovediz.ini", "Change-Host", "File", "", 259), "/nowhere/aliases");

    // The starting value 99 makes sure that the zero seen afterwards was written by the call.
    uint32_t rc = 99, version = 0;
    char id[16], text[1024];
    PUMC_GetVersion(cv_, &rc, &version, id, text);
    EXPECT_EQ(rc, 0u);
    EXPECT_EQ(version, 0x00080000u);

    Logoff();
    EXPECT_EQ(rc_, 0u) << MessageId(message_);
    EXPECT_TRUE(peer_->log().WaitFor(RecordKind::kEndOfSession, serverpeer::kRecordWait));
    EXPECT_TRUE(peer_->log().WaitFor(RecordKind::kKeyClosed, serverpeer::kRecordWait));
    // Logoff has to give back both the path entry and the window timer that the TCP/IP logon
    // started.
    EXPECT_EQ(lumc::PathTableOf(cv_)->inUse, 0u);
    EXPECT_EQ(qv::platform::ThreadTimerCount(), 0u);
    if (tunnel) {
        std::vector<std::string> commands;
        for (const auto& record : peer_->log().Of(RecordKind::kGateway)) {
            // A gateway record starts with the command name, followed by a blank or an opening
            // parenthesis. Only the name is kept, and repeats in a row shrink to one, so the
            // number of polls or data requests does not affect the result.
            const std::string command = record.text.substr(0, record.text.find_first_of(" ("));
            if (commands.empty() || commands.back() != command)
                commands.push_back(command);
        }
        const std::vector<std::string> expected = {"OpenSession", "Connect",    "Request",     "Connect",
                                                   "RequestData", "Disconnect", "CloseSession"};
        // Looks for the expected commands as a subsequence: the position moves on only when the
        // next awaited name turns up, and other commands in between are passed over. After
        // OpenSession and Connect the position is 2 and stays there until a Request is seen.
        // Ending at 7 means that the whole list was met in order.
        size_t at = 0;
        for (const std::string& command : commands)
            at += at < expected.size() && command == expected[at] ? 1 : 0;
        EXPECT_EQ(at, expected.size()) << ::testing::PrintToString(commands);
    }
}
INSTANTIATE_TEST_SUITE_P(Transports, LogonPathTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Tunnel" : "Tcp"; });

// The quoted empty value gives the server a variable that is set but holds nothing. The profile
// entry then reads as a fixed text and not as an empty string.
TEST_F(LogonTest, EmptyAliasFileValueIsRecordedAsNotFound) {
    StartPeer("[env]\nQD_CHANGE_HOST_FILE = \"\"\n");
    ASSERT_EQ(Logon("alice", "secret"), 0u);
    EXPECT_EQ(lumc::ReadProfileString("Zovediz.ini", "Change-Host", "File", "", 259), "inifile not found");
}

// One row is one logon: the fixture that shapes the peer's screens, and the outcome expected of
// it. A row with a null messageId expects no message block, so its kind and text are not looked
// at.
struct DialogueCase {
    // Becomes the last part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores and wants no name twice.
    const char* name;
    const char* fixture;
    uint32_t rcode;
    uint16_t error;
    const char* messageId; // null: no message block
    uint16_t kind;
    const char* text;
};

class DialogueTest : public LogonTest, public ::testing::WithParamInterface<DialogueCase> {};

TEST_P(DialogueTest, ScreensOfTheLogon) {
    const DialogueCase& c = GetParam();
    StartPeer(c.fixture);
    EXPECT_EQ(Logon("alice", "secret"), c.rcode);
    EXPECT_EQ(error_, c.error);
    // The rows that log on successfully end here; the checks below read the message block and need
    // one to exist.
    if (c.messageId == nullptr) {
        EXPECT_EQ(message_, nullptr) << MessageId(message_);
        return;
    }
    ASSERT_NE(message_, nullptr);
    EXPECT_EQ(MessageId(message_), c.messageId);
    EXPECT_EQ(U16(message_, 0), c.kind);
    // The second number of the block follows from the kind in these cases: 3 with kind 1, 0 with
    // kind 0.
    EXPECT_EQ(U16(message_, 2), c.kind == 1 ? 3 : 0);
    EXPECT_EQ(MessageText(message_), c.text);
}

// The expected inserts can be worked out from the error table: CV2700 maps to 9004, which is 232c
// in hexadecimal, and CV2730 to 20015, which is 4e2f. For CV2760 the word after the prefix becomes
// the message id, with error 0; an LUM id brings kind 0 and a catalogue text, another word brings
// kind 1 and the word after it as the text. LUM19040E fails the logon here because no CV2000:
// follows it, which would make the screen a user prompt.
const DialogueCase kDialogueCases[] = {
    {"ServerAddress", "[server]\naddress_mode = 1\naddress_text = 127.0.0.1\n", 0, 0, nullptr, 0, ""},
    // The logon prompt follows the unknown screen after a pause, as the server's screens come: with
    // none, a loaded machine may read both in one receive.
    {"UnknownScreenIgnored", "[server]\nscreen_pause_ms = 1000\n[script]\nconnect screen HELLO THERE\n", 0, 0, nullptr,
     0, ""},
    // And when both come in one send, the prompt behind the unknown screen is seen.
    {"UnknownScreenSharingTheReadOfThePrompt",
     "[server]\nscreen_pause_ms = 0\nscreen_joins_next = yes\n[script]\nconnect screen HELLO THERE\n", 0, 0, nullptr, 0,
     ""},
    {"AddressError", "[server]\naddress_mode = 2\naddress_text = no route\n", 20, 0, "PUM17342E", 1,
     "address no route"},
    {"ServerMessageWithLumId", "[server]\nforce_screen = CV2760: LUM19040E whatever\n", 20, 0, "LUM19040E", 0,
     "user again"},
    {"ServerMessageWithWord", "[server]\nforce_screen = CV2760: WORD the-text more\n", 20, 0, "WORD", 1, "the-text"},
    {"ServerNumber", "[server]\nforce_screen = \"\\nPUM17315S server:42:down\"\n", 20, 20000, "PUM17324E", 1,
     "server 42"},
    {"WrongPassword", "[account]\npassword = other\n", 20, 9004, "PUM17331E", 1, "screen 2700 232c"},
    // Every refusal screen: its error code, the message the transport table makes of it, and the
    // code in hexadecimal as the text's insert.
    {"Screen2600", "[server]\nforce_screen = CV2600: refused\n", 20, 9003, "PUM17330E", 1, "screen 2600 232b"},
    {"Screen2700", "[server]\nforce_screen = CV2700: refused\n", 20, 9004, "PUM17331E", 1, "screen 2700 232c"},
    {"Screen2710", "[server]\nforce_screen = CV2710: refused\n", 20, 9005, "PUM17332E", 1, "screen 2710 232d"},
    {"Screen2950", "[server]\nforce_screen = CV2950: refused\n", 20, 9006, "PUM17333E", 1, "screen 2950 232e"},
    {"Screen2960", "[server]\nforce_screen = CV2960: refused\n", 20, 9007, "PUM17334E", 1, "screen 2960 232f"},
    {"Screen2730", "[server]\nforce_screen = CV2730: refused\n", 20, 20015, "PUM17194E", 1, "screen 2730 4e2f"},
    {"Screen2740", "[server]\nforce_screen = CV2740: refused\n", 20, 20014, "PUM17193E", 1, "screen 2740 4e2e"},
    {"Screen2750", "[server]\nforce_screen = CV2750: refused\n", 20, 20016, "PUM17195E", 1, "screen 2750 4e30"},
    {"Screen2770", "[server]\nforce_screen = CV2770: refused\n", 20, 20017, "PUM17197E", 1, "screen 2770 4e31"},
    {"Screen2780", "[server]\nforce_screen = CV2780: refused\n", 20, 20018, "PUM17196E", 1, "screen 2780 4e32"},
    {"Screen2790", "[server]\nforce_screen = CV2790: refused\n", 20, 20019, "PUM17198E", 1, "screen 2790 4e33"},
    {"ServerMessage17310", "[server]\nforce_screen = \"\\nPUM17310S stopped\"\n", 20, 9001, "PUM17320E", 1,
     "server message 17310 2329"},
    {"ServerMessage17313", "[server]\nforce_screen = \"\\nLUM17313S stopped\"\n", 20, 9017, "PUM17322E", 1,
     "server message 17313 2339"},
    {"ServerMessage17314", "[server]\nforce_screen = \"\\nPUM17314S stopped\"\n", 20, 9018, "PUM17323E", 1,
     "server message 17314 233a"},
    {"ServerMessage17316", "[server]\nforce_screen = \"\\nLUM17316S stopped\"\n", 20, 9019, "PUM17325E", 1,
     "server message 17316 233b"},
};
INSTANTIATE_TEST_SUITE_P(Screens, DialogueTest, ::testing::ValuesIn(kDialogueCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A server that never lets the dialogue end holds the client no longer than the dialogue's bounds:
// prompted for its password again and again, the client sends it kPasswordPromptsMax times and
// gives up with "the logon failed"; prompted slowly, it gives up once the answer time-out has passed
// since the dialogue began (no wait restarted at each screen); probed for ever before the user
// prompt, it gives up after kLogonScreensMax screens.
struct EndlessDialogueCase {
    const char* name;
    // Owns its text, unlike the fixture pointer of DialogueCase, because one row is built at run
    // time by EndlessProbes and a pointer into that temporary would dangle.
    std::string fixture;
    bool tunnel;
    const char* answerTimeoutMs; // null: the default
    uint16_t error;
    const char* messageId;
    size_t passwordsAtMost;
};

class EndlessDialogueTest : public LogonTest, public ::testing::WithParamInterface<EndlessDialogueCase> {};

TEST_P(EndlessDialogueTest, EndsWithTheRefusedLogon) {
    const EndlessDialogueCase& c = GetParam();
    // The limit covers the dialogue from its beginning, so it has to be set before Logon starts
    // one.
    if (c.answerTimeoutMs != nullptr)
        env_.Set("QD_ANSWER_TIMEOUT", c.answerTimeoutMs);
    StartPeer(c.fixture, c.tunnel);
    EXPECT_EQ(Logon("alice", "secret"), 20u);
    EXPECT_EQ(error_, c.error);
    EXPECT_EQ(MessageId(message_), c.messageId);
    EXPECT_EQ(peer_->log().Count(RecordKind::kLogonOk), 0u);
    // The peer logs a password line as xxxx, which sets it apart from the line with the user name.
    size_t passwords = 0;
    for (const auto& line : peer_->log().Of(RecordKind::kKeyLine))
        passwords += line.text == "xxxx" ? 1 : 0;
    // An upper bound and not an exact count, because the time limit can end the dialogue first.
    // With prompts 400 ms apart and a limit of 500 ms, the limit passes before a prompt at 800 ms
    // could be answered, so fewer than three passwords are sent.
    EXPECT_LE(passwords, c.passwordsAtMost);
    // A failed logon may leave no path at all or a path without a data channel. Both count as
    // closed; what must not remain is an open data channel.
    EXPECT_EQ(Path() == nullptr ? lumc::kClosedChannel : Path()->dataChannel, lumc::kClosedChannel);
}

// Writes 40 probes, eight more than the 32 screens the dialogue accepts, so the client reaches its
// limit while probes are still to come and before a user prompt.
std::string EndlessProbes() {
    std::string script = "[script]\n";
    for (size_t i = 0; i < lumc::kLogonScreensMax + 8; ++i)
        script += "connect ayt\n";
    return script;
}

const EndlessDialogueCase kEndlessDialogueCases[] = {
    {"PromptsForEver", "[server]\nreprompt_ms = 0\n", false, nullptr, lumc::kErrLogonFailed, "PUM17321E",
     lumc::kPasswordPromptsMax},
    {"PromptsForEverThroughTheGateway", "[server]\nreprompt_ms = 0\n", true, nullptr, lumc::kErrLogonFailed,
     "PUM17321E", lumc::kPasswordPromptsMax},
    // A prompt every 400 ms never lets one wait for a screen reach 500 ms; the dialogue's does.
    {"PromptsSlowly", "[server]\nreprompt_ms = 400\n", false, "500", lumc::kErrAnswerTimedOut, "PUM17260E",
     lumc::kPasswordPromptsMax},
    {"ProbesForEver", EndlessProbes(), false, nullptr, lumc::kErrLogonFailed, "PUM17321E", 0},
};
INSTANTIATE_TEST_SUITE_P(Bounds, EndlessDialogueTest, ::testing::ValuesIn(kEndlessDialogueCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The product's catalogues, in both languages: a refusal screen's text names the screen and carries
// the error code in hexadecimal; the refusals made before anything is sent name their own causes.
TEST_F(LogonTest, ProductTextsOfTheRefusals) {
    // The directory is fixed when the test is built. Without a readable English catalogue there
    // the test is skipped, since the texts below exist only in the built catalogues.
    const std::string catalogues = LUMC_PRODUCT_CATALOGUES;
    if (access((catalogues + "/LUM17.msg.english").c_str(), R_OK) != 0)
        GTEST_SKIP() << "the engine's catalogues are not built in this tree";
    // The product's directory stands before the test's own, so its catalogues are found first.
    env_.Set("PATH", catalogues + ":" + dir_.path());
    struct Case {
        const char* fixture;
        std::string user, password;
        const char* messageId;
        const char* english;
        const char* screen; // the screen and the code that the Japanese text holds too; null: none
        const char* code;
    } const cases[] = {
        {"[server]\nforce_screen = CV2700: refused\n", "alice", "secret", "PUM17331E",
         "The server refused the logon (CV2700, error 232c).", "CV2700", "232c"},
        {"[server]\nforce_screen = CV2710: refused\n", "alice", "secret", "PUM17332E",
         "The server refused the logon (CV2710, error 232d).", "CV2710", "232d"},
        {"[server]\nforce_screen = CV2790: refused\n", "alice", "secret", "PUM17198E",
         "The server refused the logon (CV2790, error 4e33).", "CV2790", "4e33"},
        {"", std::string(465, 'u'), "secret", "PUM17343E", "The user name or the password is too long.", nullptr,
         nullptr},
        {"", "alice", "sec\x1fret", "PUM17344E", "The password holds a character that cannot be sent to the server.",
         nullptr, nullptr},
    };
    std::vector<std::string> japanese;
    for (const uint16_t language : {kLanguageEnglish, kLanguageJapanese}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.messageId) + (language == kLanguageEnglish ? " English" : " Japanese"));
            // Each pair of language and case gets a fresh start. The language is set after Restart
            // and before the path is opened, so that it applies to the message made by this logon.
            Restart();
            cv_->context->languageType = language;
            StartPeer(c.fixture);
            ASSERT_EQ(Open(), 0u);
            uint32_t rc = 0;
            PUMCCSTD(cv_, &rc, &error_, host_.c_str(), c.user.c_str(), c.password.c_str(), &message_);
            EXPECT_NE(rc, 0u);
            EXPECT_EQ(MessageId(message_), c.messageId);
            const std::string text = MessageText(message_);
            if (language == kLanguageEnglish) {
                EXPECT_EQ(text, c.english);
                // The Japanese texts are not compared word for word. They are collected, checked
                // for the screen and code where the case has them, and compared with each other at
                // the end.
                continue;
            }
            japanese.push_back(text);
            EXPECT_FALSE(text.empty());
            if (c.screen != nullptr) {
                EXPECT_NE(text.find(c.screen), std::string::npos) << text;
                EXPECT_NE(text.find(c.code), std::string::npos) << text;
            }
        }
    }
    // Sorting brings equal texts next to each other, so adjacent_find reaches the end only if all
    // differ. For the two refusals without a screen or code this is what shows that their Japanese
    // texts are distinct.
    std::sort(japanese.begin(), japanese.end());
    EXPECT_EQ(std::adjacent_find(japanese.begin(), japanese.end()), japanese.end()) << "one text a cause";
}

TEST_F(LogonTest, AreYouThereDuringTheDialogue) {
    for (bool multi : {false, true}) {
        SCOPED_TRACE(multi ? "multi mode" : "normal");
        Restart();
        // Multi mode changes the answer to a probe: "Multi mode" and its NUL make 11 bytes that
        // replace the start of the 14-byte echo. The flag must be set before the logon, because
        // the probe arrives during the dialogue.
        cv_->context->multiMode = multi;
        StartPeer("[script]\nconnect ayt\n");
        ASSERT_EQ(Logon("alice", "secret"), 0u);
        ASSERT_TRUE(peer_->log().WaitFor(RecordKind::kAytAnswered, serverpeer::kRecordWait));
        // A reverse search limited to position 0 can match only at the start, so this tests for a
        // prefix. The words are the peer's own label for the answer it received.
        EXPECT_EQ(peer_->log().Of(RecordKind::kAytAnswered)[0].text.rfind(multi ? "multi mode" : "echo", 0), 0u);
    }
}

// The bytes behind the probe have to be kept and examined as the next screen. If they were dropped
// with it, the client would wait for a prompt that had already come, and the logon would run into
// its time limit.
TEST_F(LogonTest, PromptArrivingInTheSameReadAsTheProbeIsAnswered) {
    StartPeer("[server]\nayt_joins_next = yes\n[script]\nconnect ayt\n");
    ASSERT_EQ(Logon("alice", "secret"), 0u);
    EXPECT_EQ(peer_->log().Count(RecordKind::kAytAnswered), 1u);
    EXPECT_EQ(peer_->log().Count(RecordKind::kLogonOk), 1u);
}

// The logon succeeds without an agreement in both runs, by different ways: a refusing server
// leaves the key at 0, while SHUFFLE=no keeps the client from sending the 0x9999 request at all.
TEST_F(LogonTest, ShuffleAgreementRefusedOrSwitchedOff) {
    StartPeer("[server]\nshuffle = refuse\n");
    ASSERT_EQ(Logon("alice", "secret"), 0u);
    EXPECT_EQ(Path()->shuffleKey, 0u);

    Restart();
    env_.Set("SHUFFLE", "no");
    StartPeer("");
    ASSERT_EQ(Logon("alice", "secret"), 0u);
    for (const auto& block : peer_->log().Of(RecordKind::kBlock))
        EXPECT_NE(block.func, 0x9999u);
}

TEST_F(LogonTest, SecondLogonOnlyCompares) {
    StartPeer("");
    ASSERT_EQ(Logon("alice", "secret"), 0u);
    // Taken after the first logon, so the unchanged count below shows that the three further calls
    // sent no request. The key lines likewise stay at two, the user name and password of the first
    // logon.
    const size_t blocks = peer_->log().Count(RecordKind::kBlock);
    uint32_t rc = 99;
    PUMCCSTD(cv_, &rc, &error_, "127.0.0.1", "alice", "secret", &message_);
    EXPECT_EQ(rc, 0u);
    PUMCCSTD(cv_, &rc, &error_, "127.0.0.1", "alice", "other", &message_);
    EXPECT_EQ(rc, static_cast<uint32_t>(-1));
    PUMCCSTD(cv_, &rc, &error_, "127.0.0.1", "Alice", "secret", &message_);
    EXPECT_EQ(rc, static_cast<uint32_t>(-1)) << "letter case counts";
    EXPECT_EQ(peer_->log().Count(RecordKind::kBlock), blocks);
    EXPECT_EQ(peer_->log().Count(RecordKind::kKeyLine), 2u);
}

TEST_F(LogonTest, UserAndPasswordLimits) {
    StartPeer("");
    // Refused before anything is sent, each cause under an id of its own (not the id of the server's
    // CV2710 screen).
    struct Case {
        std::string user, password;
        uint32_t rcode;
        const char* messageId;
        const char* text;
    } const cases[] = {
        {std::string(465, 'u'), "secret", 16, "PUM17343E", "too long"},
        {"alice", std::string(128, 'p'), 16, "PUM17343E", "too long"},
        {"alice", "sec\x1fret", 16, "PUM17344E", "unsendable password"},
        {"alice", "s\x82\xa0", 16, "PUM17344E", "unsendable password"},
        {std::string(464, 'u'), "secret", 20, "PUM17331E", "screen 2700 232c"}, // the peer knows no such user
        {"alice", std::string(127, 'p'), 20, "PUM17331E", "screen 2700 232c"},  // nor such a password
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user.size());
        uint32_t rc = 0;
        ASSERT_EQ(Open(), 0u);
        PUMCCSTD(cv_, &rc, &error_, "127.0.0.1", c.user.c_str(), c.password.c_str(), &message_);
        EXPECT_EQ(rc, c.rcode);
        if (c.rcode == 16) {
            EXPECT_EQ(peer_->log().Count(RecordKind::kKeyLine), 0u) << "nothing sent";
            EXPECT_EQ(U16(message_, 0), 0) << "kind";
        }
        EXPECT_EQ(MessageId(message_), c.messageId);
        EXPECT_EQ(MessageText(message_), c.text);
        FreeMessage();
        Logoff();
        // The next case counts key lines from zero, so it needs a new peer with an empty log as
        // well as a new context.
        Restart();
        StartPeer("");
    }
}

// The setting given has nine characters. The logon stops with rcode 16 before even the user name
// is sent, and the message names the variable to correct.
TEST_F(LogonTest, KeySettingMustBeThirtyOneCharacters) {
    StartPeer("");
    env_.Set("LUMC_KEYCHANNEL_KEY", "too short");
    ASSERT_EQ(Open(), 0u);
    uint32_t rc = 0;
    PUMCCSTD(cv_, &rc, &error_, "127.0.0.1", "alice", "secret", &message_);
    EXPECT_EQ(rc, 16u);
    EXPECT_NE(MessageText(message_).find("LUMC_KEYCHANNEL_KEY"), std::string::npos);
    EXPECT_EQ(peer_->log().Count(RecordKind::kKeyLine), 0u);
}

TEST_F(LogonTest, OnePathPerProcessAndFurtherUsers) {
    StartPeer("");
    ASSERT_EQ(Open(), 0u);
    uint32_t rc = 0;
    // The name localhost is refused although it usually stands for the same machine: the host is
    // matched as it was given, not by the address behind it.
    PUMCCICM(cv_, &rc, &error_, "localhost", 0, 3, &message_);
    EXPECT_EQ(rc, static_cast<uint32_t>(-1)) << "a second host";
    PUMCCICM(cv_, &rc, &error_, "127.0.0.1", 0, 3, &message_);
    EXPECT_EQ(rc, 0u);
    // Counts the opens beyond the first, so two opens give 1. The single close that follows still
    // releases the path.
    EXPECT_EQ(Path()->furtherUsers, 1u);
    PUMCCTCM(cv_, &rc, &error_, "127.0.0.1", &message_);
    EXPECT_EQ(rc, 0u);
    EXPECT_EQ(lumc::PathTableOf(cv_)->inUse, 0u) << "two opens and one close release the path";
    EXPECT_TRUE(peer_->log().WaitFor(RecordKind::kKeyClosed, serverpeer::kRecordWait));
}

TEST_F(LogonTest, StopWithoutLogoffClosesTheChannels) {
    StartPeer("");
    ASSERT_EQ(Logon("alice", "secret"), 0u);
    uint32_t rc = 0;
    LumcStop(cv_, &rc);
    // The context has been stopped, so the pointer is cleared to keep later steps of the fixture
    // from using it.
    cv_ = nullptr;
    EXPECT_EQ(qv::platform::ThreadTimerCount(), 0u);
    EXPECT_TRUE(peer_->log().WaitFor(RecordKind::kKeyClosed, serverpeer::kRecordWait));
    EXPECT_TRUE(peer_->log().WaitFor(RecordKind::kDataClosed, serverpeer::kRecordWait));
}

TEST_F(LogonTest, TraceShowsNeitherPasswordNorItsScrambledForm) {
    env_.Set("PUMCJDBG", dir_.Path("trace.log"));
    env_.Set("PUMCJLVL", "9");
    // The trace settings are in the environment by now; the reset makes the trace start afresh
    // with them. The second reset, after the log has been read, keeps this trace from running on
    // into other tests.
    lumc::ResetDebugTraceForTest();
    StartPeer("[account]\npassword = s3cr3t-pw\n");
    ASSERT_EQ(Logon("alice", "s3cr3t-pw"), 0u) << MessageId(message_);
    // Copied before the logoff, because releasing the path wipes the scrambled password.
    const std::string stored = Path()->password;
    Logoff();
    const std::string trace = qv::testing::ReadFile(dir_.Path("trace.log"));
    lumc::ResetDebugTraceForTest();
    // An empty trace would pass the searches for the password too, so the user name and the masked
    // password must be found first.
    EXPECT_NE(trace.find("alice"), std::string::npos) << "the trace was written";
    EXPECT_NE(trace.find("xxxx"), std::string::npos);
    EXPECT_EQ(trace.find("s3cr3t-pw"), std::string::npos);
    // An empty string is found at position 0 of any text, so the search below means something only
    // with a stored form to look for.
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(trace.find(stored), std::string::npos);
}

// Typing and screen reading belong to a key channel in terminal mode (port 23) only.
TEST_F(LogonTest, TerminalOperationsOnANoticeChannel) {
    StartPeer("");
    ASSERT_EQ(Logon("alice", "secret"), 0u);
    lumc::PathEntry* path = Path();
    uint32_t rc = 0;
    uint16_t error = 0, columns = 0;
    char* text = nullptr;
    lumc::KeyType(cv_, &rc, &error, path, 0, 0, lumc::kKeyCodeText, 2, "ls");
    EXPECT_EQ(rc, 20u);
    EXPECT_EQ(error, lumc::kErrNoticeMode);
    lumc::KeyScreenRead(cv_, &rc, &error, path, 1, &columns, &text);
    EXPECT_EQ(rc, 20u);
    EXPECT_EQ(error, lumc::kErrNoticeMode);
    const int32_t key = path->keyChannel;
    // The path is still in notice mode, yet the error changes from 9012 to 9013: a missing key
    // channel is reported ahead of the wrong mode. The real channel number is put back afterwards,
    // so that the cleanup can close it.
    path->keyChannel = lumc::kClosedChannel;
    lumc::KeyType(cv_, &rc, &error, path, 0, 0, lumc::kKeyCodeText, 2, "ls");
    EXPECT_EQ(error, lumc::kErrNoKeyChannel);
    path->keyChannel = key;
}

// A key channel on port 23 runs in terminal mode: TELNET, no pump passes (the logon's own requests
// make their queue steps themselves), typing and screen reading allowed. The peer listens on a
// loopback address of this process's own, so that neither another run of this case nor a client
// elsewhere that falls back on port 23 of 127.0.0.1 meets it.
TEST_F(LogonTest, TerminalModeOnPortTwentyThree) {
    const unsigned pid = static_cast<unsigned>(getpid());
    // The last two parts come from the process id, and the last one stays within 1 to 254. Process
    // 4660 (0x1234) gives 18 and 1 + 88, so the address is 127.23.18.89.
    host_ = "127.23." + std::to_string((pid >> 8) & 0xFF) + "." + std::to_string(1 + pid % 254);
    StartPeer("", false, 23);
    // Binding a port below 1024 often needs special rights, so a peer that could not start skips
    // the test instead of failing it.
    if (!peer_)
        GTEST_SKIP() << "port 23 cannot be bound here";
    ASSERT_EQ(Logon("alice", "secret"), 0u) << MessageId(message_);
    lumc::PathEntry* path = Path();
    EXPECT_EQ(path->keyMode, lumc::kKeyModeTerminal);
    EXPECT_TRUE(peer_->log().WaitFor(
        [](const serverpeer::LogRecord& r) {
            return r.kind == RecordKind::kTelnet && r.text.find("drexct") != std::string::npos;
        },
        serverpeer::kRecordWait));
    uint32_t rc = 99, version = 0;
    char id[16], text[1024];
    PUMC_GetVersion(cv_, &rc, &version, id, text);
    EXPECT_EQ(rc, 0u);
    EXPECT_EQ(version, 0x00080000u);

    uint16_t error = 0, columns = 0;
    lumc::KeyType(cv_, &rc, &error, path, 0, 0, lumc::kKeyCodeText, 2, "ls");
    EXPECT_EQ(rc, 0u) << error;
    EXPECT_TRUE(peer_->log().WaitFor(
        [](const serverpeer::LogRecord& r) { return r.kind == RecordKind::kKeyLine && r.text == "ls"; },
        serverpeer::kRecordWait));
    peer_->SendScreen("total 0\r\nready");
    char* screen = nullptr;
    lumc::KeyScreenRead(cv_, &rc, &error, path, 2, &columns, &screen);
    ASSERT_EQ(rc, 0u) << error;
    // The CR LF fills the first line from 7 to 80 columns, and the last line is filled from 5 to
    // 80. The column count leaves out that last filling: 80 + 5 = 85.
    EXPECT_EQ(std::string(screen), "total 0" + std::string(73, ' ') + "ready" + std::string(75, ' '));
    EXPECT_EQ(columns, 85);
    int32_t segRc = 0;
    // The caller owns the segment returned by the screen read. FRESG0 takes the address of a void
    // pointer, which a char pointer's address does not convert to, hence the copy.
    void* segment = screen;
    FRESG0(cv_, &segRc, &segment);
}

// A line feed after exactly 80 characters fills a whole further line with blanks, and the filling
// of the last line adds another: 240 characters, of which 160 count as columns. The string with a
// NUL inside is built with its length, since it would otherwise end at the NUL.
TEST(ScreenLayout, EightyColumnLines) {
    struct Case {
        std::string text;
        std::string expected;
        uint16_t columns;
    } const cases[] = {
        {"ab", "ab" + std::string(78, ' '), 2},
        {"ab\ncd", "ab" + std::string(78, ' ') + "cd" + std::string(78, ' '), 82},
        {"ab\r\ncd", "ab" + std::string(78, ' ') + "cd" + std::string(78, ' '), 82},
        {"ab\rxcd", "abcd" + std::string(76, ' '), 4},
        {std::string("a\0b", 3), "ab" + std::string(78, ' '), 2},
        {std::string(80, 'x') + "\n", std::string(80, 'x') + std::string(160, ' '), 160},
    };
    for (const Case& c : cases) {
        uint16_t columns = 0;
        EXPECT_EQ(lumc::LayOutScreen(c.text, &columns), c.expected);
        EXPECT_EQ(columns, c.columns);
    }
    uint16_t columns = 0;
    // The limit cuts the text at 4095 characters, in the middle of a line (51 full lines and 15
    // columns), which leaves room for the NUL in a segment of 4096 bytes.
    EXPECT_EQ(lumc::LayOutScreen(std::string(5000, 'x'), &columns).size(), lumc::kScreenReadMax - 1);
}

} // namespace
