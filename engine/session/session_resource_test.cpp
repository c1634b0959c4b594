// Resource connections over loopback: the road's "CSV", the connect-mode table, the option of an
// Ingres connect, the refusals, connecting every resource without authentication, the connect mode,
// the plain connect request, the masking state and the base user id.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/apiresource.h"
#include "session_resource_support.h"

namespace lumd::testing {
namespace {

using Lines = std::vector<std::string>;

// In the request numbers, 2257 reads the resource list, 2273 checks the resource and 2274 connects
// it. The first check answers mode 0 and the second asks for a connect, so the same call sends
// 2274 only the second time.
TEST_F(SessionResourceTest, RoadConnectsCsvWhenItsModeAsksForIt) {
    CZovEdizSession& session = Open();
    session.ConnectResource("CSV", 8, "", "", "");
    EXPECT_EQ(Since(), (Lines{"2257", "2273"})) << "connect mode 0: nothing to connect";
    session.ConnectResource("CSV", 8, "", "", "");
    // Since() still holds the first call's two requests, so the second call accounts for the last
    // three.
    EXPECT_EQ(Since(), (Lines{"2257", "2273", "2257", "2273", "2274"}));
    EXPECT_EQ(BlocksOf(2274).at(0), ConnectBlock("CSV", 8, "", 0, ""));
    // The check carries the name at offset 324 and the kind at 456 as a little-endian 32-bit
    // value.
    EXPECT_EQ(BlocksOf(2273).at(0), RequestBlock(2273, 668, {{324, std::string("CSV")}, {456, Le32(8)}}));
    EXPECT_STREQ(session.GetServerMessage(), "");
}

// Runs one connect per row of the table with the same user, password and option, so differences in
// the connect blocks come from the modes alone. Mode 7 stands for the values outside the table,
// which send neither.
TEST_F(SessionResourceTest, ConnectModesChooseUserAndPassword) {
    struct Case {
        uint32_t mode, userNameMode;
        const char *user, *password; // nullptr: nothing sent
    } const cases[] = {
        {1, 0, "bob", "pw-bob"}, {2, 0, "bob", ""},          {3, 0, "", ""},
        {7, 0, "", ""},          {1, 1, "registered", "pw-bob"}, {2, 1, "registered", ""},
        {3, 1, "registered", ""}, {0, 1, nullptr, nullptr},
    };
    // The check answers are queued in the order of the cases, and the loop below connects in that
    // order. Both must walk the same array.
    AnswerRule check("check", 2273);
    for (const Case& c : cases) {
        AddCheck(check, {0, c.mode, c.userNameMode}).Then();
    }
    check.Answer(664);
    CZovEdizSession& session = Open(check.str() + AnswerRule("connect", 2274).Answer(324).Repeat("last").str(), 4);
    // Counts the connect blocks expected so far. It shows that mode 0 adds none and that the other
    // rows add exactly one.
    size_t sent = 0;
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.mode) + "/" + std::to_string(c.userNameMode);
        session.ConnectResource("ORA", 1, "bob", "pw-bob", "an option");
        const auto blocks = BlocksOf(2274);
        if (c.user == nullptr) {
            // Mode 0 with user-name mode 1: the registered name alone does not cause a connect.
            EXPECT_EQ(blocks.size(), sent) << what;
            continue;
        }
        ASSERT_EQ(blocks.size(), ++sent) << what;
        // The password mode is 5 in every block, also where the password is empty, because it is
        // passed on from the check.
        EXPECT_EQ(blocks.back(), ConnectBlock("ORA", 1, c.user, 5, c.password)) << what << ": no option for kind 1";
    }
    EXPECT_EQ(Since().front(), "2273") << "client kind 4 reads no resource list";
    EXPECT_EQ(session.GetServerEnvInfo()->loggedInfo[1], 1) << "an Oracle connection was made";
}

// Kind 6 is the one whose option is sent; kind 8 gets an empty field. The second half calls
// CutToBytes directly with small limits.
TEST_F(SessionResourceTest, OnlyAnIngresConnectSendsTheOptionCutToWholeCharacters) {
    const std::string singles(300, 'o');
    // Byte 256 of the option (offset 255) leads a double-byte character.
    const std::string split = std::string(255, 'o') + "\x82\xa0" + "tail";
    CZovEdizSession& session =
        Open(Check({0, 3, 0}) + AnswerRule("connect", 2274).Answer(324).Repeat("last").str(), 4);
    session.ConnectResource("ING", 6, "", "", singles.c_str());
    session.ConnectResource("ING", 6, "", "", split.c_str());
    session.ConnectResource("ING", 6, "", "", "short");
    session.ConnectResource("CSV", 8, "", "", "ignored");
    const auto blocks = BlocksOf(2274);
    ASSERT_EQ(blocks.size(), 4u);
    // The option field starts at offset 728 and is 264 bytes wide, so it has room for the 256
    // bytes allowed; comparing the whole field also covers what follows the text.
    EXPECT_EQ(blocks[0].substr(728, 264), Field(singles.substr(0, 256), 264));
    EXPECT_EQ(blocks[1].substr(728, 264), Field(split.substr(0, 255), 264));
    EXPECT_EQ(blocks[2].substr(728, 264), Field("short", 264));
    EXPECT_EQ(blocks[3].substr(728, 264), Field("", 264));
    EXPECT_EQ(session.GetServerEnvInfo()->loggedInfo[3], 1) << "an Ingres connection was made";

    const struct {
        std::string source;
        int limit;
        std::string cut;
    } cuts[] = {{"abc", 3, "abc"},  {"abcd", 3, "abc"}, {"ab\x82\xa0z", 3, "ab"},
                {"a\x82\xa0z", 3, "a\x82\xa0"}, {"", 0, ""},    {"\x82\xa0", 1, ""}};
    for (const auto& c : cuts) {
        // Starts with old content, so the rows with an empty result show that the destination is
        // overwritten and not left alone.
        LUMCString out("old");
        CQDEDServerEnvInfo::CutToBytes(LUMCString(c.source), &out, c.limit);
        EXPECT_EQ(out.bytes(), c.cut) << c.source << " / " << c.limit;
    }
}

// Goes through the refusals in the order ConnectResource can meet them: not listed, session
// closed, already connected, check failed, and last a list that cannot be read.
TEST_F(SessionResourceTest, RefusedConnects) {
    // "CSV" listed only under kind 1: a kind-3 client may not connect it as kind 8.
    CZovEdizSession& session = Open(ResourceList({ListedResource("CSV", "", 1, 2)}));
    Raised r = RaisedBy([&] { session.ConnectResource("CSV", 8, "", "", ""); });
    EXPECT_EQ(r.code, KEST_ERROR_CONNECT);
    EXPECT_FALSE(r.onServer);
    EXPECT_EQ(r.message, "");
    // The list was read and nothing followed: the refusal comes before the check.
    EXPECT_EQ(Since(), (Lines{"2257"}));
    r = RaisedBy([&] { session.ConnectResource("csv", 1, "", "", ""); });
    EXPECT_EQ(r.code, KEST_ERROR_CONNECT) << "names compare exactly";
    session.Close();
    r = RaisedBy([&] { session.ConnectResource("CSV", 1, "", "", ""); });
    EXPECT_EQ(r.code, KEST_ERROR_CONNECT);
    EXPECT_FALSE(r.onServer);
    // The closed session is the local refusal that carries a text; the unlisted resource above
    // leaves it empty.
    EXPECT_NE(r.message, "");
    EXPECT_EQ(r.message, CQDEDApiResource::LUMAPI_LoadString(session.GetCVT(), "LUM45111I", "", "").bytes());
    Reopen();

    AnswerRule check("check", 2273);
    // Two answers in a row: first a check with status 1, then one that fails on the server. They
    // serve the two connects below.
    AddCheck(check, {1, 3, 0}).Then().Answer(664).ServerError(30, "LUM30030E", "resource unknown");
    CZovEdizSession& again = Open(check.str(), 4);
    r = RaisedBy([&] { again.ConnectResource("CSV", 8, "", "", ""); });
    EXPECT_EQ(r.code, KEST_ERROR_RECONNECT) << "already connected";
    EXPECT_FALSE(r.onServer);
    r = RaisedBy([&] { again.ConnectResource("CSV", 8, "", "", ""); });
    EXPECT_EQ(r.code, KEST_ERROR_CONNECT);
    EXPECT_TRUE(r.onServer);
    EXPECT_NE(r.message.find("resource unknown"), std::string::npos) << r.message;
    // Covers both connects: neither a connected resource nor a failed check leads to a connect
    // request.
    EXPECT_TRUE(BlocksOf(2274).empty());
    Reopen();

    CZovEdizSession& listless = Open(AnswerRule("list", 2257).Answer(324).ServerError(16, "LUM16016E", "no list").str());
    r = RaisedBy([&] { listless.ConnectResource("CSV", 8, "", "", ""); });
    // This code comes from reading the list, not from the connect, whose own refusals use
    // KEST_ERROR_CONNECT or KEST_ERROR_RECONNECT.
    EXPECT_EQ(r.code, 49);
    EXPECT_TRUE(r.onServer);
    EXPECT_NE(r.message.find("no list"), std::string::npos) << r.message;
    EXPECT_TRUE(BlocksOf(2273).empty());
}

// A is dropped by its listed mode 1, C by the mode 1 its check returns, and B passes both filters
// with mode 3.
TEST_F(SessionResourceTest, ConnectAllWithoutAuthentication) {
    const std::string list = ResourceList(
        {ListedResource("A", "", 8, 1), ListedResource("B", "", 8, 2), ListedResource("C", "", 6, 2)});
    CZovEdizSession& session = Open(list + CheckOf("B", {0, 3, 0}) + CheckOf("C", {0, 1, 0}) +
                                    AnswerRule("connect", 2274).Answer(324).Repeat("last").str());
    // A value no successful run can give, so an unwritten count can be told from a count of 0.
    int count = -5;
    session.ConnectResourceNoAuth(&count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Since(), (Lines{"2257", "2273", "2274", "2273"})) << "A is listed with mode 1: not even checked";
    // User and password are empty, yet the password mode 5 from the check is still sent.
    EXPECT_EQ(BlocksOf(2274).at(0), ConnectBlock("B", 8, "", 5, ""));
    session.ConnectResourceNoAuth();
    EXPECT_EQ(BlocksOf(2274).size(), 2u) << "the connect status is not looked at";
    session.Close();
    EXPECT_EQ(RaisedBy([&] { session.ConnectResourceNoAuth(&count); }).code, KEST_ERROR_SESSION);
    Reopen();

    // The connect rule accepts the first request and refuses the second, so the run breaks off
    // after one success.
    CZovEdizSession& failing = Open(
        ResourceList({ListedResource("B", "", 8, 2), ListedResource("C", "", 8, 2)}) + Check({0, 3, 0}) +
        AnswerRule("connect", 2274).Answer(324).Then().Answer(324).ServerError(40, "LUM40040E", "C refused").str());
    count = -5;
    const Raised r = RaisedBy([&] { failing.ConnectResourceNoAuth(&count); });
    EXPECT_EQ(r.code, KEST_ERROR_CONNECT);
    EXPECT_TRUE(r.onServer);
    EXPECT_NE(r.message.find("C refused"), std::string::npos) << r.message;
    EXPECT_EQ(count, -5) << "the count is not stored";
    EXPECT_EQ(BlocksOf(2274).size(), 2u) << "B was connected before C failed";
}

TEST_F(SessionResourceTest, ConnectModeAndThePlainConnectRequest) {
    AnswerRule check("check", 2273);
    // Three checks are answered in turn: mode 2, mode 4, then a server error. The GetConnectMode
    // calls below use them up in that order.
    AddCheck(check, {0, 2, 0}).Then();
    AddCheck(check, {0, 4, 0}).Then().Answer(664).ServerError(30, "LUM30030E", "unknown");
    CZovEdizSession& session =
        Open(check.str() + AnswerRule("connect", 2274).Answer(324).Then().Answer(324).ServerError(9, "", "no").str());
    EXPECT_EQ(session.GetConnectMode(LUMCString("R"), 8), 2);
    EXPECT_EQ(session.GetConnectMode(CString("R"), 8), -1) << "mode 4";
    EXPECT_EQ(session.GetConnectMode(LUMCString("R"), 8), -1) << "a failing check";
    EXPECT_NE(std::string(session.GetServerMessage()).find("unknown"), std::string::npos);
    // ConnectDB makes no check, so the password mode 7 in the block is the caller's own.
    EXPECT_EQ(session.ConnectDB(LUMCString("ING"), 6, LUMCString("u"), 7, LUMCString("pw"), LUMCString("opt")), 1);
    EXPECT_EQ(BlocksOf(2274).at(0), ConnectBlock("ING", 6, "u", 7, "pw", "opt"));
    EXPECT_EQ(session.ConnectDB(CString("R"), 8, CString("u"), 0, CString(""), CString("opt")), 0);
    // Kind 8 does not carry the option: "opt" was passed, but the expected block has none.
    EXPECT_EQ(BlocksOf(2274).at(1), ConnectBlock("R", 8, "u", 0, ""));
    EXPECT_NE(std::string(session.GetServerMessage()).find("unknown"), std::string::npos)
        << "the buffer is not emptied first: the first message stays";
}

// Walks through the values with a new logon for each, calling IsMasking twice so that the second
// answer has to come from the stored state.
TEST_F(SessionResourceTest, MaskingIsReadOncePerLogon) {
    const auto masking = [](AnswerRule& r, const char* value) -> AnswerRule& {
        // A null value stands for a server that answers with an error; that case must read as off,
        // and must be stored like the others.
        return value == nullptr ? r.Answer(324).ServerError(4) : r.Answer(584).Text(324, value);
    };
    const struct {
        const char* value;
        int on;
    } cases[] = {{"ON", 1}, {"on", 1}, {"ONLY", 1}, {"OFF", 0}, {"O", 0}, {nullptr, 0}};
    AnswerRule rule("masking", 3299);
    rule.Match(324, std::string("QD_DATAMASKING") + '\0');
    for (const auto& c : cases)
        masking(rule, c.value).Then();
    masking(rule, "ON");
    CZovEdizSession& session = Open(rule.str());
    // Request 3299 may ask for other variables too, so blocks are counted by name. The length 15
    // is the 14 characters plus the terminating zero, which rules out longer names with the same
    // beginning.
    const auto maskingReads = [&] {
        size_t n = 0;
        for (const std::string& block : BlocksOf(3299))
            n += block.compare(324, 15, std::string("QD_DATAMASKING") + '\0') == 0 ? 1 : 0;
        return n;
    };
    size_t round = 0;
    for (const auto& c : cases) {
        const std::string what = c.value == nullptr ? "no value" : c.value;
        EXPECT_EQ(session.IsMasking(), c.on) << what;
        EXPECT_EQ(session.IsMasking(), c.on) << what;
        // Rises by one per round: the second IsMasking call adds no read, and the logon at the end
        // of the previous round has made the state unread again.
        EXPECT_EQ(maskingReads(), ++round) << what << ": one read per logon";
        session.Close();
        session.Open("alice", "secret", kHost, "");
    }
}

// Both values are held in the session's environment info: they are there after the logon, the id
// can be replaced, and closing the session resets them.
TEST_F(SessionResourceTest, OracleUsabilityAndTheBaseUserId) {
    CZovEdizSession& session = Open(Descriptor(1, 4));
    EXPECT_TRUE(session.IsOracleEnable());
    EXPECT_EQ(session.GetBaseUserID(), "alice") << "the road's base check";
    session.SetBaseUserID(LUMCString("scott"));
    EXPECT_EQ(session.GetBaseUserID(), "scott");
    session.Close();
    EXPECT_FALSE(session.IsOracleEnable());
    EXPECT_EQ(session.GetBaseUserID(), "");
}

} // namespace
} // namespace lumd::testing
