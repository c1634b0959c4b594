// The server environment a session learns at logon (the descriptor of 2215, the base connection of
// 2272, the text-database mode), and the session's calls on an open session: the dictionary status,
// server environment values, pushed messages and the accessors that check their arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session_test_support.h"

namespace lumd::testing {
namespace {

// The environment check's answer: access value A and descriptor B.
std::string Descriptor(uint32_t access, uint32_t descriptor) {
    // The two values fill the last eight bytes of the answer: 340 and 344, four bytes each, end at
    // its length of 348.
    return AnswerRule("descriptor", 2215).Answer(348).U32(340, access).U32(344, descriptor).str();
}

// The base connection's answer: kind, user-name mode and the texts.
std::string BaseConnection(uint32_t kind, uint32_t userNameMode) {
    // The BaseConnection test reads these fields back from the environment: the name at 324, the
    // kind at 456, the user-name mode at 520, the user at 524 and the password mode at 656.
    return AnswerRule("base", 2272)
        .Answer(664)
        .Text(324, "SQLBASE")
        .U32(456, kind)
        .Text(460, "SQL Server")
        .U32(512, 1)
        .U32(516, 1)
        .U32(520, userNameMode)
        .Text(524, "sa")
        .U32(656, 3)
        .str();
}

class SessionEnvTest : public SessionTest {
protected:
    // Starts a peer with the given version and rules and logs on to it. A test that calls this
    // again must first destroy the session and call Restart, in that order, as the loops below do.
    void Open(uint32_t version, const std::string& rules) {
        StartRoad(version, rules);
        session_ = NewSession();
        session_->Open("alice", "secret", kHost, "");
    }
    // The reference points into the session's own data, so it must not be used once session_ is
    // reset. After Close it stays usable.
    const CQDEDServerEnvInfo& Env() const { return *session_->GetServerEnvInfo(); }
    // Declared in the derived fixture, so it is destroyed before the members of the base fixture.
    std::unique_ptr<CZovEdizSession> session_;
};

// Each row logs on with one access and descriptor pair and checks the words derived from it. The
// kDbMarts bits are expected in three of those words whatever the descriptor says, but not in
// remoteAccessWord.
TEST_F(SessionEnvTest, DescriptorDigits) {
    struct Case {
        uint32_t access, descriptor;
        int pellarine, oracle, sqlServer, remote;
    } const cases[] = {
        {2, 1124, 0x1 | 0x8, 0x1, 0x1 | 0x2, 0x1 | 0x2 | 0x10},
        {1, 0, 0x1, 0, 0, 0},
        {1, 205, 0x1, 0x1 | 0x2 | 0x8, 0, 0},
        {3, 200, 0x1, 0, 0, 0},
        {0, 2014, 0x1, 0x1, 0x1, 0x1 | 0x2},
    };
    for (const Case& c : cases) {
        // Below 30200000 no base check adds its bits.
        Open(30100000, Descriptor(c.access, c.descriptor));
        const std::string what = std::to_string(c.access) + "/" + std::to_string(c.descriptor);
        EXPECT_EQ(Env().pellarineWord, c.pellarine | kDbMarts) << what;
        EXPECT_EQ(Env().oracleWord, c.oracle | kDbMarts) << what;
        EXPECT_EQ(Env().sqlServerWord, c.sqlServer | kDbMarts) << what;
        EXPECT_EQ(Env().remoteAccessWord, c.remote) << what;
        // From here on the expected values are the same for every row: these words do not depend
        // on the descriptor.
        EXPECT_EQ(Env().essbaseWord, 0x4) << what;
        EXPECT_EQ(Env().powerCubeWord, 0x25) << what;
        EXPECT_EQ(Env().xmlMartWord, 0x44) << what;
        EXPECT_EQ(Env().sybaseWord, 0) << what;
        EXPECT_EQ(Env().tloader + Env().parallelServer, 2) << what;
        EXPECT_EQ(Env().ingresWord, 0) << what;
        EXPECT_TRUE(BlocksOf(2272).empty()) << what;
        session_.reset();
        Restart();
    }
}

// With descriptor (1, 0) alone the SQL Server word holds nothing but kDbMarts, as a row of
// DescriptorDigits shows. The base connection of kind 4 raises it to 0x1 | 0x4 | 0x8, while the
// Pellarine word gets no 0x8.
TEST_F(SessionEnvTest, BaseConnection) {
    Open(80000000, Descriptor(1, 0) + BaseConnection(4, 1));
    EXPECT_EQ(Env().sqlServerWord, 0x1 | 0x4 | 0x8);
    EXPECT_EQ(Env().pellarineWord, 0x1 | 0x4) << "usable, not the base";
    EXPECT_EQ(Env().baseDbKind, 4);
    EXPECT_EQ(Env().baseName, "SQLBASE");
    EXPECT_EQ(Env().baseUserId, "sa");
    EXPECT_EQ(Env().userIdMode, 1);
    EXPECT_EQ(Env().passwordMode, 3);
    EXPECT_EQ(session_->CheckBaseDB(), 1) << "asked again on request";
    // One request comes from the logon and one from CheckBaseDB, which does not reuse the first
    // answer.
    EXPECT_EQ(BlocksOf(2272).size(), 2u);
    session_->Close();
    EXPECT_EQ(Env().sqlServerWord, 0) << "logoff resets the environment";
    EXPECT_EQ(Env().workTableDbKind, 1);
    EXPECT_EQ(Env().session, session_.get()) << "but keeps the session";
    session_.reset();
    Restart();

    // Kind 6 marks the Ingres word instead. The answer still carries the user sa, so the empty
    // baseUserId below comes from mode 2 and not from a missing text.
    Open(80000000, BaseConnection(6, 2));
    EXPECT_EQ(Env().ingresWord, 0x1 | 0x8);
    EXPECT_EQ(Env().baseUserId, "") << "user-name mode 2 has no base user";
}

// The comparison is exact and case-sensitive: only YES selects 0x2000. Other texts, and a server
// error in place of a value, fall back to 0x1000.
TEST_F(SessionEnvTest, TextDatabaseMode) {
    const std::pair<const char*, int> cases[] = {{"YES", 0x2000}, {"yes", 0x1000}, {"NO", 0x1000}};
    for (const auto& [value, kind] : cases) {
        Open(80000000, AnswerRule("qeva", 3299)
                           .Match(324, std::string("QD_QEVA_MODE") + '\0')
                           .Answer(584)
                           .Text(324, value)
                           .str());
        EXPECT_EQ(session_->GetTextDBKind(), kind) << value;
        EXPECT_EQ(session_->GetDictionaryStatus(), 1) << value;
        session_.reset();
        Restart();
    }
    Open(80000000, AnswerRule("qeva", 3299).Answer(324).ServerError(4).str());
    EXPECT_EQ(session_->GetTextDBKind(), 0x1000) << "an unknown value";
}

// The rule accepts the first status request and refuses the second, so the order of the calls
// matters. The dictionary status and the text-database kind are set through the same method but
// kept apart: setting one leaves the other as it was.
TEST_F(SessionEnvTest, DictionaryStatus) {
    Open(80000000, AnswerRule("status", 5001).Answer(324).Then().Answer(324).ServerError(16, "LUM00016E", "no").str());
    session_->SetDictionaryStatus(3);
    EXPECT_EQ(session_->GetDictionaryStatus(), 3);
    // The server is told the status less one: 3 goes out as 2, and the 2 tried below goes out as
    // 1.
    EXPECT_EQ(BlocksOf(5001).back(), RequestBlock(5001, 328, {{324, Le32(2)}}));
    session_->SetDictionaryStatus(3);
    EXPECT_EQ(BlocksOf(5001).size(), 1u) << "an unchanged status sends nothing";
    // The new status is stored only after the server accepts it, so this refusal leaves 3 in
    // place.
    const Raised r = RaisedBy([&] { session_->SetDictionaryStatus(2); });
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.onServer);
    EXPECT_EQ(r.message, "LUM00016E\nno");
    EXPECT_EQ(BlocksOf(5001).back(), RequestBlock(5001, 328, {{324, Le32(1)}}));
    EXPECT_EQ(session_->GetDictionaryStatus(), 3) << "kept after a failure";
    // A text-database kind changes only that part: status 3 stays and the two together give
    // 0x2003.
    session_->SetDictionaryStatus(0x2000);
    EXPECT_EQ(session_->GetDictionaryStatus() | session_->GetTextDBKind(), 0x2003);
    session_->SetDictionaryStatus(1);
    EXPECT_EQ(session_->GetDictionaryStatus() | session_->GetTextDBKind(), 0x2001);
    // The two requests are the accepted 3 and the refused 2, so 0x2000 was not sent either.
    EXPECT_EQ(BlocksOf(5001).size(), 2u) << "status 1 is not told";
}

TEST_F(SessionEnvTest, EnvironmentValues) {
    Open(80000000, "");
    // A start text shows that an unknown name empties the string instead of leaving it untouched.
    std::string value = "old";
    session_->GetEnvValue("QD_ORACLE_CHARSET", &value);
    EXPECT_EQ(value, "JA16SJIS");
    session_->GetEnvValue("QD_NO_SUCH_VALUE", &value);
    EXPECT_EQ(value, "");
    EXPECT_EQ(RaisedBy([&] { session_->GetEnvValue("QD_QEVA_MODE", nullptr); }).code, KEST_ERROR_PARAM);
    session_->Close();
    // After Close the two calls fail with different codes: reading a value reports the session,
    // asking for the version reports the connection.
    EXPECT_EQ(RaisedBy([&] { session_->GetEnvValue("QD_QEVA_MODE", &value); }).code, KEST_ERROR_SESSION);
    EXPECT_EQ(RaisedBy([&] { session_->GetKestServerVersion(); }).code, KEST_ERROR_CONNECT);
}

// Receiving first asks how many messages wait (3105) and reads one (3106) only if there are some.
// The three parts cover none waiting, two waiting and a failed check, each on a fresh session.
TEST_F(SessionEnvTest, ReceivedMessages) {
    const auto check = [](uint16_t waiting) {
        return AnswerRule("check", 3105).Answer(332).U16(324, waiting).str();
    };
    AnswerRule read("read", 3106);
    // The texts follow the 348 bytes of fixed fields. The value 6 at 344 is the room for the first
    // text, five characters and a zero byte, so the second starts at 348 + 6 = 354 and takes the
    // last 4 bytes.
    read.Answer(348 + 6 + 4).U32(324, 7).U32(344, 6).Text(348, "first").Text(354, "one").Then();
    read.Answer(324); // the close
    Open(80000000, check(0) + read.str());
    // Filled beforehand, like more, to show that the call resets all three outputs even when it
    // raises that no message waits.
    std::string first = "x", second = "y";
    bool more = true;
    const Raised none = RaisedBy([&] { session_->ReceiveMessage(&first, &second, &more); });
    EXPECT_EQ(none.code, KEST_MESSAGE_NONE);
    EXPECT_FALSE(none.onServer);
    EXPECT_EQ(first + second, "");
    EXPECT_FALSE(more);
    session_.reset();
    Restart();

    Open(80000000, check(2) + read.str());
    session_->ReceiveMessage(&first, &second, &more);
    EXPECT_EQ(first, "first");
    EXPECT_EQ(second, "one");
    EXPECT_TRUE(more) << "two were waiting";
    EXPECT_EQ(BlocksOf(3106).size(), 2u) << "one read and the close";
    session_.reset();
    Restart();

    Open(80000000, AnswerRule("check", 3105).Answer(324).ServerError(16, "LUM00016E", "cannot").str());
    const Raised failed = RaisedBy([&] { session_->ReceiveMessage(&first, &second, &more); });
    EXPECT_EQ(failed.code, KEST_MESSAGE_FAILED);
    EXPECT_TRUE(failed.onServer);
    EXPECT_EQ(failed.message, "LUM00016E\ncannot");
    session_->Close();
    EXPECT_EQ(RaisedBy([&] { session_->ReceiveMessage(&first, &second, &more); }).code, KEST_ERROR_CONNECT);
}

// The session is created but not opened, so everything here works on local state. The empty
// traffic at the end proves that none of these calls reached the peer.
TEST_F(SessionEnvTest, AccessorsThatCheck) {
    StartRoad(80000000);
    // Both arguments are out of range and are replaced by defaults rather than refused: mode 7
    // becomes 1 and kind 9 becomes 3.
    session_ = NewSession(7, 9);
    EXPECT_EQ(session_->GetMode(), 1) << "a mode outside 0 and 1";
    EXPECT_EQ(session_->GetKestKind(), 3) << "a kind outside 1..7";
    EXPECT_TRUE(session_->SetRawDataCharSet(505));
    // A refused value returns false and keeps the earlier one, so 505 is still set afterwards.
    // SetLocale differs: it raises an error for a value it does not take.
    EXPECT_FALSE(session_->SetRawDataCharSet(504));
    EXPECT_EQ(session_->GetRawDataCharSet(), 505);
    EXPECT_EQ(RaisedBy([&] { session_->SetLocale(2); }).code, KEST_ERROR_PARAM);
    session_->SetLocale(0);
    EXPECT_EQ(session_->GetLocale(), 0);
    session_->SetLocale(1);
    EXPECT_EQ(session_->GetLocale(), 1);
    session_->SetLoggedInfo(4);
    session_->SetLoggedInfo(5);
    // After the values 4 and 5 only the entry at index 2 is set, so the argument is not itself the
    // index into the four entries.
    EXPECT_EQ(std::vector<int>(Env().loggedInfo, Env().loggedInfo + 4), (std::vector<int>{0, 0, 1, 0}));
    session_->AddDocument(nullptr);
    // The address 8 belongs to no object, so documents may only be compared by pointer here, not
    // dereferenced. Null is a valid entry too: adding it made the count 1.
    session_->RemoveDocument(reinterpret_cast<CZovedizObject*>(8));
    EXPECT_EQ(session_->GetDocumentCount(), 1) << "removing one never registered does nothing";
    session_->RemoveDocument(nullptr);
    EXPECT_EQ(session_->GetDocumentCount(), 0);
    session_->SetServerMessage("first");
    session_->RegisterMessage("LUM00001E", "second");
    EXPECT_STREQ(session_->GetServerMessage(), "first") << "the first message wins";

    CQDEDBServer lone; // no session, so no client context
    int rcode = 0;
    EXPECT_EQ(lone.Logon(kHost, "alice", "secret", &rcode), 0);
    EXPECT_EQ(rcode, 26);
    EXPECT_EQ(lone.IsLoggedOn(), 0);
    EXPECT_EQ(lone.Logoff(), 0u) << "not logged on: nothing sent";
    EXPECT_TRUE(Traffic().empty());
}

} // namespace
} // namespace lumd::testing
