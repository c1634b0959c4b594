// The session's open and close over loopback: the road, the server versions, the refusals of Open, the
// failure paths that must release what they took, the thread gate and the session without a context.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "code_page.h"
#include "process_state.h"
#include "session/document_hook.h"
#include "session_test_support.h"

namespace lumd::testing {
namespace {

using Lines = std::vector<std::string>;

// The documents the emptier saw, in order.
std::vector<CZovedizObject*>& Emptied() {
    // The emptier is a plain function pointer and cannot capture a test's local list, so the list
    // is static. It outlives the test, which therefore clears it before use.
    static std::vector<CZovedizObject*> seen;
    return seen;
}
void RecordEmptied(CZovedizObject* document) {
    Emptied().push_back(document);
}
// A made-up address that serves as an identity only. It may be stored and compared but never
// dereferenced, which is why these documents need an emptier that just records them.
CZovedizObject* Document(uintptr_t n) {
    return reinterpret_cast<CZovedizObject*>(n);
}

class SessionRoadTest : public SessionTest {
protected:
    // The emptier is set through a free function and not on a session, so it would stay in force
    // for later tests. Resetting it in the destructor also covers a test that an ASSERT ends
    // early.
    ~SessionRoadTest() override { LumSessionSetDocumentEmptier(nullptr); }
};

TEST_F(SessionRoadTest, OpenAndCloseTwice) {
    StartRoad(80000000);
    Emptied().clear();
    LumSessionSetDocumentEmptier(&RecordEmptied);
    auto owned = NewSession();
    CZovEdizSession& session = *owned;
    EXPECT_EQ(session.GetMode(), 0);
    EXPECT_EQ(session.GetKestKind(), 3);
    EXPECT_FALSE(session.IsOpened());
    session.Open("alice", "secret", kHost, "");
    EXPECT_TRUE(session.IsOpened());
    EXPECT_EQ(session.GetKestServerVersion(), 80000000);
    EXPECT_STREQ(session.GetUserNameA(), "alice");
    EXPECT_STREQ(session.GetUID(), "alice");
    EXPECT_STREQ(session.GetServerName(), kHost);
    EXPECT_EQ(session.GetUserAuthority(), 1);
    EXPECT_EQ(session.GetDictionaryStatus(), 1);
    EXPECT_EQ(session.GetTextDBKind(), 0x1000);
    const CQDEDServerEnvInfo& env = *session.GetServerEnvInfo();
    EXPECT_EQ(env.pellarineWord, 0x1 | 0x4 | 0x8) << "the road's base is Pellarine";
    EXPECT_EQ(env.baseName, "BASEDB");
    EXPECT_EQ(env.loggedInfo[0], 1);
    EXPECT_EQ(session.GetRawDataCharSet(), 0) << "kind 3 gets no raw-data character set";
    EXPECT_EQ(AppKindSent(), "12,18,33");
    // The full opening sequence of eleven requests: the base check 2272 comes before the two 203
    // requests that take the exclusions, and 3291 is last. The failure tests below show where this
    // sequence breaks off.
    EXPECT_EQ(Requests(), (Lines{"logon", "0x8001", "0x8006", "3001", "0x8001", "2215", "2272", "3299", "203", "203",
                                 "3291"}));
    EXPECT_EQ(BlocksOf(2215).at(0), RequestBlock(2215, 340, {{320, Le16(7)}}));
    // Thirteen bytes are the twelve characters of the name and its terminating NUL, which the
    // comparison includes.
    EXPECT_EQ(BlocksOf(3299).at(0).substr(324, 13), std::string("QD_QEVA_MODE") + '\0');
    EXPECT_EQ(BlocksOf(3291).at(0), RequestBlock(3291, 328, {{320, Le16(1)}}));

    session.AddDocument(Document(0x10));
    session.AddDocument(Document(0x20));
    session.AddDocument(Document(0x10));
    EXPECT_EQ(session.GetDocumentCount(), 2) << "a second registration is ignored";
    session.Close();
    // Close hands over each document once, in the order of registration; the repeated 0x10 adds no
    // third entry.
    EXPECT_EQ(Emptied(), (std::vector<CZovedizObject*>{Document(0x10), Document(0x20)}));
    EXPECT_EQ(session.GetDocumentCount(), 0);
    EXPECT_FALSE(session.IsOpened());
    // Both waits come before the record is read, so that the closing requests are compared only
    // when the connection is really over.
    ASSERT_TRUE(WaitReleased());
    ASSERT_TRUE(WaitEnded());
    const Lines all = Requests();
    // Skips the eleven requests of the opening, checked above.
    const Lines closing(all.begin() + 11, all.end());
    EXPECT_EQ(closing, (Lines{"203", "203", "3291"}));
    // Blocks 0 and 1 took the exclusions during Open, so the releases are 2 and 3. The word at 324
    // is 1 to take and 2 to release, the word at 332 numbers the exclusion; they are released in
    // the order they were taken.
    EXPECT_EQ(BlocksOf(203).at(2), RequestBlock(203, 340, {{324, Le32(2)}, {328, Le32(1)}, {332, Le32(1)}}));
    EXPECT_EQ(BlocksOf(203).at(3), RequestBlock(203, 340, {{324, Le32(2)}, {328, Le32(1)}, {332, Le32(2)}}));
    // Open sent 1 at offset 320; the closing request leaves that field out.
    EXPECT_EQ(BlocksOf(3291).at(1), RequestBlock(3291, 328));

    session.Open("alice", "secret", kHost, "");
    EXPECT_TRUE(session.IsOpened()) << "a closed session opens again";
    session.Close();
    // The list is not cleared between the rounds, so a size still at 2 proves that the first Close
    // also emptied the session's own document list.
    EXPECT_EQ(Emptied().size(), 2u) << "the second close had no documents";
}

TEST_F(SessionRoadTest, ServerVersions) {
    // The versions bracket two thresholds. Between 30100000 and 30200000 the exclusions, the base
    // check and 3291 appear together; between 40100000 and 40200000 request 0x8006 is added.
    struct Case {
        uint32_t version;
        bool exclusion; // base check, exclusions and partial mode
    } const cases[] = {{30100000, false}, {30200000, true}, {40100000, true}, {40200000, true}};
    for (const Case& c : cases) {
        StartRoad(c.version);
        {
            auto session = NewSession();
            session->Open("alice", "secret", kHost, "");
            EXPECT_EQ(session->GetKestServerVersion(), static_cast<int32_t>(c.version));
            session->Close();
        }
        ASSERT_TRUE(WaitReleased());
        const Lines requests = Requests();
        // Looks only for presence, as the order is already fixed by OpenAndCloseTwice.
        const auto has = [&](const char* line) { return std::find(requests.begin(), requests.end(), line) != requests.end(); };
        EXPECT_EQ(has("203"), c.exclusion) << c.version;
        EXPECT_EQ(has("3291"), c.exclusion) << c.version;
        EXPECT_EQ(has("2272"), c.exclusion) << c.version << ": the base check";
        EXPECT_EQ(has("0x8006"), c.version >= 40200000) << c.version;
        Restart();
    }
}

// The version is known only after the logon has succeeded, so Open has to take the connection down
// again before it raises.
TEST_F(SessionRoadTest, TooOldAServerLeavesNoPath) {
    StartRoad(19970799);
    auto owned = NewSession();
    CZovEdizSession& session = *owned;
    const Raised r = RaisedBy([&] { session.Open("alice", "secret", kHost, ""); });
    EXPECT_EQ(r.code, KEST_ERROR_SERVERENV);
    EXPECT_EQ(r.message, "");
    EXPECT_TRUE(r.onServer);
    EXPECT_FALSE(session.IsOpened());
    ASSERT_TRUE(WaitReleased());
    ASSERT_TRUE(WaitEnded());
    // The start of the normal sequence without 0x8006, cut off before 2215. No 203 was sent, so
    // there is no exclusion to give back.
    EXPECT_EQ(Requests(), (Lines{"logon", "0x8001", "3001", "0x8001"}));
}

// ---- Refusals of Open -----------------------------------------------------------------------------

class SessionOpenTest : public SessionTest {
protected:
    // The peer's account (the road's answers behind it) and a fresh session.
    void StartWithAccount(const std::string& user, const std::string& extra = {}) {
        // The extra text follows the account's user line, so it must open a section of its own if
        // it is not meant for the account. A TAB in the user name is passed as a backslash and t,
        // which the peer's file turns into the character.
        StartRoad(80000000, "[account]\nuser = \"" + user + "\"\n" + extra);
        session_ = NewSession();
    }
    // A code of -1 in the result means that Open raised nothing.
    Raised OpenWith(const std::string& user, const std::string& server, const std::string& option,
                    const char* password = "secret") {
        return RaisedBy([&] { session_->Open(user.c_str(), password, server.c_str(), option.c_str()); });
    }
    std::unique_ptr<CZovEdizSession> session_;
};

TEST_F(SessionOpenTest, ServerNameOfNineteenCharacters) {
    StartWithAccount("alice");
    // Leading zeros lengthen the last part to eleven digits without changing its value: 8 + 11 =
    // 19 characters, the longest name accepted. One more digit gives 20 and is refused.
    const std::string nineteen = "127.0.0.00000000001"; // the loopback address, written long
    ASSERT_EQ(nineteen.size(), 19u);
    EXPECT_EQ(OpenWith("alice", nineteen, "").code, -1);
    EXPECT_TRUE(session_->IsOpened());
    session_->Close();
    ASSERT_TRUE(WaitReleased());
    // Taken only after the release, so that late closing traffic of the first session is not
    // mistaken for traffic of the refused Open.
    const size_t before = Traffic().size();
    const Raised r = OpenWith("alice", nineteen + "1", "");
    EXPECT_EQ(r.code, KEST_ERROR_LOGON);
    EXPECT_FALSE(r.onServer);
    // The Japanese catalogue's text (Shift_JIS): the server name within 19 characters.
    EXPECT_EQ(r.message, "\x83\x54\x81\x5b\x83\x6f\x96\xbc\x82\xcd\x31\x39\x95\xb6\x8e\x9a\x88\xc8\x93\xe0\x82\xc5\x8e"
                         "\x77\x92\xe8\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42");
    EXPECT_EQ(Traffic().size(), before) << "nothing is sent";
}

TEST_F(SessionOpenTest, UserNameIsCutTo127Characters) {
    StartWithAccount(std::string(127, 'u'));
    // The peer's account has 127 characters, so a logon with 128 can succeed only if the session
    // cuts the name.
    EXPECT_EQ(OpenWith(std::string(128, 'u'), kHost, "").code, -1);
    EXPECT_STREQ(session_->GetUID(), std::string(127, 'u').c_str());
    ASSERT_EQ(peer_->log().Of(serverpeer::RecordKind::kLogonOk).size(), 1u);
    // Compares 133 characters: five for the prefix, 127 for the name and one space. The space
    // proves that the name ends there.
    EXPECT_EQ(peer_->log().Of(serverpeer::RecordKind::kLogonOk).at(0).text.substr(0, 5 + 128),
              "user=" + std::string(127, 'u') + " ");
}

TEST_F(SessionOpenTest, OptionOfEightyCharacters) {
    const std::string option(80, 'o');
    StartWithAccount("alice\\t" + option);
    EXPECT_EQ(OpenWith("alice", kHost, option).code, -1) << "the logon id is user, TAB, option";
    EXPECT_STREQ(session_->GetUID(), ("alice\t" + option).c_str());
    session_->Close();
    ASSERT_TRUE(WaitReleased());
    const size_t before = Traffic().size();
    // TAB separates user and option in the logon id, so neither part may contain one when an
    // option is given. The first case is one character over the limit of 80.
    struct Case {
        std::string user, option, message;
    } const refused[] = {
        {"alice", option + "o", "ログオンオプションは80文字以内で指定してください。"},
        {"al\tice", "x", "ユーザ名にタブ文字は使用できません。"},
        {"alice", "o\tx", "ログオンオプションにタブ文字は使用できません。"},
    };
    // The Japanese catalogue's texts, in its Shift_JIS.
    const auto catalogue = [](const std::string& utf8) {
        // A failed conversion yields a text that no message equals, so the comparison fails
        // visibly instead of the test ending in an error.
        return qv::platform::ConvertText(utf8, "UTF-8", "CP932").value_or("(no CP932 form)");
    };
    for (const Case& c : refused) {
        const Raised r = OpenWith(c.user, kHost, c.option);
        EXPECT_EQ(r.code, KEST_ERROR_PARAM) << c.message;
        EXPECT_FALSE(r.onServer);
        EXPECT_EQ(r.message, catalogue(c.message));
    }
    EXPECT_EQ(Traffic().size(), before) << "refused before anything is sent";
}

// Without an option nothing is appended to the user name, so a TAB in it causes no ambiguity and
// is let through, unlike in the case above with option x.
TEST_F(SessionOpenTest, TabInTheUserNameWithoutAnOption) {
    StartWithAccount("al\\tice");
    EXPECT_EQ(OpenWith("al\tice", kHost, "").code, -1);
    EXPECT_TRUE(session_->IsOpened());
}

TEST_F(SessionOpenTest, ReopeningChangesNothing) {
    StartWithAccount("alice");
    ASSERT_EQ(OpenWith("alice", kHost, "").code, -1);
    const size_t before = Traffic().size();
    // The second Open is refused locally, with no text and no traffic, and must leave the running
    // connection untouched.
    const Raised r = OpenWith("alice", kHost, "");
    EXPECT_EQ(r.code, KEST_ERROR_RECONNECT);
    EXPECT_EQ(r.message, "");
    EXPECT_FALSE(r.onServer);
    EXPECT_EQ(Traffic().size(), before);
    EXPECT_TRUE(session_->IsOpened());
}

TEST_F(SessionOpenTest, RefusedLogon) {
    StartWithAccount("alice", "[server]\nfailure_screen = CV2700:\n");
    const Raised r = OpenWith("alice", kHost, "", "wrong");
    EXPECT_EQ(r.code, KEST_ERROR_LOGON);
    EXPECT_TRUE(r.onServer);
    EXPECT_NE(r.message.find("screen 2700"), std::string::npos) << r.message;
    // The raised text and the session's stored server message must agree, since a client may read
    // either.
    EXPECT_STREQ(session_->GetServerMessage(), r.message.c_str()) << "the buffer's text";
    EXPECT_FALSE(session_->IsOpened());
    EXPECT_STREQ(session_->GetPassword(), "wrong") << "kept for the client";
}

// ---- Failure paths release what they took --------------------------------------------------------

TEST_F(SessionOpenTest, SecondExclusionRefused) {
    // Both return codes must lead to the same clean-up and the same error.
    for (int16_t rcode : {16, 4}) {
        AnswerRule second("second_exclusion", 203);
        // Matches only the taking of exclusion 2 (324 is 1, 332 is 2). The taking and the release
        // of exclusion 1 still get the road's normal answers.
        second.Match(324, Le32(1)).Match(332, Le32(2)).Answer(324).ServerError(rcode, "LUM00016E", "held");
        StartRoad(80000000, second.str());
        session_ = NewSession();
        const Raised r = OpenWith("alice", kHost, "");
        EXPECT_EQ(r.code, KEST_ERROR_LOGON) << rcode;
        EXPECT_TRUE(r.onServer);
        EXPECT_EQ(r.message, "LUM00016E\nheld");
        ASSERT_TRUE(WaitReleased());
        ASSERT_TRUE(WaitEnded());
        const Lines all = Requests();
        // The last three requests are take 1, take 2 (refused) and release 1. Exclusion 2 was
        // never granted, so no release for it may follow.
        EXPECT_EQ(Lines(all.end() - 4, all.end()), (Lines{"3299", "203", "203", "203"})) << rcode;
        EXPECT_EQ(BlocksOf(203).back(), RequestBlock(203, 340, {{324, Le32(2)}, {328, Le32(1)}, {332, Le32(1)}}))
            << "exclusion 1 released";
        EXPECT_TRUE(BlocksOf(3291).empty());
        EXPECT_EQ(session_->GetServerEnvInfo()->pellarineWord, 0) << "the environment is reset";
        // The session has to go before the fixture restarts for the next return code.
        session_.reset();
        Restart();
    }
}

TEST_F(SessionOpenTest, BaseCheckFails) {
    StartRoad(80000000, AnswerRule("base_down", 2272).Answer(324).ServerError(40, "LUM00040E", "base down").str());
    session_ = NewSession();
    const Raised r = OpenWith("alice", kHost, "");
    EXPECT_EQ(r.code, KEST_ERROR_SERVERENV);
    EXPECT_EQ(r.message, "LUM00040E\nbase down");
    ASSERT_TRUE(WaitReleased());
    ASSERT_TRUE(WaitEnded());
    // The base check comes before the exclusions, so its failure leaves nothing to release, and no
    // request may follow it.
    EXPECT_EQ(Requests().back(), "2272");
    EXPECT_TRUE(BlocksOf(203).empty());
}

// Which capability word the seam strips of its usable bit while keeping the base bit.
enum class Stripped { kPellarine, kOracle, kSqlServer, kIngres } g_stripped;
// The seam is a plain function pointer, so the choice reaches it through g_stripped. The enum
// value is used as an index, so the enumerators and the words must keep the same order.
void StripUsableBit(CQDEDServerEnvInfo& info) {
    int* words[] = {&info.pellarineWord, &info.oracleWord, &info.sqlServerWord, &info.ingresWord};
    // The road's base is Pellarine, which is looked for first. Clearing the base bit everywhere
    // makes the chosen kind the only base.
    for (int* w : words)
        *w &= ~kDbBase;
    int* word = words[static_cast<int>(g_stripped)];
    *word = (*word | kDbBase) & ~kDbUsable;
}

TEST_F(SessionOpenTest, BaseDatabaseNotUsable) {
    // Only Pellarine and Oracle have an error code of their own; the other two kinds share the
    // logon error.
    const std::pair<Stripped, int> cases[] = {{Stripped::kPellarine, KEST_ERROR_PELLARINE},
                                              {Stripped::kOracle, KEST_ERROR_ORACLE},
                                              {Stripped::kSqlServer, KEST_ERROR_LOGON},
                                              {Stripped::kIngres, KEST_ERROR_LOGON}};
    for (const auto& [stripped, code] : cases) {
        StartRoad(80000000);
        // The seam runs inside Open, so it and g_stripped must both be set before OpenWith.
        TestSeams().afterServerEnv = &StripUsableBit;
        g_stripped = stripped;
        session_ = NewSession();
        const Raised r = OpenWith("alice", kHost, "");
        EXPECT_EQ(r.code, code);
        EXPECT_TRUE(r.onServer);
        ASSERT_TRUE(WaitReleased());
        ASSERT_TRUE(WaitEnded());
        // Here 3299 was still sent, while a failed base check stops at 2272. So the usable bit is
        // tested after 3299 but before the first exclusion is taken.
        EXPECT_EQ(Requests().back(), "3299") << code;
        EXPECT_TRUE(BlocksOf(203).empty());
        EXPECT_EQ(session_->GetServerVersion(), 80000000);
        session_.reset();
        Restart();
    }
}

// ---- The thread gate ---------------------------------------------------------------------------

TEST_F(SessionOpenTest, Gate) {
    StartWithAccount("alice");
    CZovEdizSession& session = *session_;
    // Leaving a gate nobody holds must not count as credit: the next EnterThread gets 1, but the
    // one after it gets 0. That also shows that the same thread cannot enter twice.
    session.ExitThread();
    EXPECT_EQ(session.EnterThread(), 1) << "ExitThread on a free session changed nothing";
    EXPECT_EQ(session.EnterThread(), 0);
    session.ExitThread();

    ASSERT_EQ(OpenWith("alice", kHost, "").code, -1);
    // The handshake of the two threads: 1 means the holder is inside the gate, 2 means it may
    // leave. Without it Close could run before the gate is taken or after it is free again.
    std::atomic<int> stage{0};
    std::thread holder([&] {
        EXPECT_EQ(session.EnterThread(), 1);
        stage = 1;
        while (stage.load() != 2)
            std::this_thread::yield();
        session.ExitThread();
    });
    while (stage.load() != 1)
        std::this_thread::yield();
    const size_t before = Traffic().size();
    const Raised r = RaisedBy([&] { session.Close(); });
    // Must come before the join, since the holder spins until it sees 2 and would otherwise never
    // end. RaisedBy catches the refusal, so this line is reached.
    stage = 2;
    holder.join();
    EXPECT_EQ(r.code, KEST_SESSION_BUSY);
    EXPECT_EQ(r.message, "");
    EXPECT_FALSE(r.onServer);
    EXPECT_EQ(Traffic().size(), before) << "no traffic";
    EXPECT_TRUE(session.IsOpened());
    // With the gate free the same call succeeds, so the refused Close did no lasting harm.
    session.Close();
    EXPECT_FALSE(session.IsOpened());
    EXPECT_EQ(session.EnterThread(), 1) << "Close left the gate";
}

TEST_F(SessionOpenTest, ExecutionStateDefaults) {
    StartWithAccount("alice");
    KEST_EXECSTATE_STRUCT* state = session_->GetExecStatePtr();
    // Some words are changed first, so that the defaults below come from the reset and not from a
    // fresh struct.
    session_->DoSetCompulsoryAttention();
    state->word10 = 5;
    session_->SetExecuteStatus(static_cast<EXECSTATE>(3));
    EXPECT_EQ(state->attention.load() + state->compulsoryEnd.load(), 2);
    session_->SetDefaultExecuteStatus();
    // Reads twelve words in a row starting at attention. A member added, removed or moved within
    // that run changes the expected list.
    const std::atomic<int32_t>* words = &state->attention;
    std::vector<int32_t> values;
    for (int i = 0; i < 12; ++i)
        values.push_back(words[i].load());
    // The defaults are not all zero: the words at index 3, 7 and 8 are 1, so clearing the struct
    // would not do as a reset.
    EXPECT_EQ(values, (std::vector<int32_t>{0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0}));
}

// ---- A session without a client context ------------------------------------------------------------

PUMCVT* FailedStart(uint32_t* rcode, int /*mode*/) {
    *rcode = 12;
    return nullptr;
}

TEST_F(SessionOpenTest, WithoutAContextEveryCallRaisesNine) {
    StartRoad(80000000);
    // Set before the session is built, because the constructor already tries to start the context.
    TestSeams().clientStart = &FailedStart;
    {
        CZovEdizSession session(0, 3);
        EXPECT_EQ(session.GetCVT(), nullptr);
        const Raised open = RaisedBy([&] { session.Open("alice", "secret", kHost, ""); });
        EXPECT_EQ(open.code, KEST_ERROR_SESSION);
        EXPECT_FALSE(open.onServer);
        EXPECT_FALSE(session.IsOpened());
        EXPECT_EQ(RaisedBy([&] { session.Close(); }).code, KEST_ERROR_SESSION);
        std::string value;
        EXPECT_EQ(RaisedBy([&] { session.GetEnvValue("QD_QEVA_MODE", &value); }).code, KEST_ERROR_SESSION);
        // This query raises the connect error, unlike the calls above, and GetLocale raises
        // nothing and returns 0.
        EXPECT_EQ(RaisedBy([&] { session.GetKestServerVersion(); }).code, KEST_ERROR_CONNECT);
        EXPECT_EQ(session.GetLocale(), 0);
    } // the destructor stops nothing
    EXPECT_TRUE(Traffic().empty());
}

TEST_F(SessionOpenTest, NeverOpenedStopsItsContext) {
    StartWithAccount("alice");
    // Read while the session lives: the comparison after the reset shows that the destructor
    // cleared the process's handle too, although Open was never called.
    EXPECT_EQ(lumc::Process().handle, session_->GetCVT()) << "mode 0: the process's default context";
    session_.reset();
    EXPECT_EQ(lumc::Process().handle, nullptr);
    EXPECT_TRUE(Traffic().empty());
}

TEST_F(SessionOpenTest, DestroyedWhileOpenLogsOffFirst) {
    StartWithAccount("alice");
    ASSERT_EQ(OpenWith("alice", kHost, "").code, -1);
    session_.reset();
    ASSERT_TRUE(WaitReleased());
    ASSERT_TRUE(WaitEnded());
    const Lines all = Requests();
    // The same three requests as an explicit Close: both exclusions released, then 3291. A session
    // dropped while open therefore leaves no exclusion held on the server.
    EXPECT_EQ(Lines(all.end() - 3, all.end()), (Lines{"203", "203", "3291"}));
}

} // namespace
} // namespace lumd::testing
