// Base-database and remote-database connections over loopback: the older Oracle connect with the
// Oracle base's user name, the base-resource connect with its password-mode retry and base user id,
// the refusals of the base connect by kind, and the remote connects by definition name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session_resource_support.h"

namespace lumd::testing {
namespace {

using Lines = std::vector<std::string>;
using lumvw::testing::OneRecordBlock;
using lumvw::testing::PrefixedText;
using lumvw::testing::ResourceRecord;

// The base check at logon (2272): the base of `kind` named `name`, its user id and the two modes.
std::string BaseCheck(const std::string& name, uint32_t kind, uint32_t userIdMode, const std::string& baseUser,
                      uint32_t passwordMode) {
    return AnswerRule("base", 2272)
        .Answer(664)
        .Text(324, name)
        .U32(456, kind)
        .U32(520, userIdMode)
        .Text(524, baseUser)
        .U32(656, passwordMode)
        .str();
}

// The older connect request (2207, 2214): the mode field, the user and the password.
std::string OlderConnect(uint16_t op, uint16_t form, const std::string& user, const std::string& password) {
    return OneRecordBlock(op, form, PrefixedText(user) + PrefixedText(password));
}

// A remote definition (reported, value D 1) and the check the session sends for it.
std::string Definition(const std::string& name, uint32_t kind) {
    return ResourceRecord({7, 1, 0, 0, 1, 1, 1521, 0, kind, 1},
                          {name, "text", "TCP", "dbhost", "ORCL", "SJIS", "stored-user", "stored-pw"});
}
std::string RemoteCheck(const std::string& name, uint32_t kind, const std::string& user, const std::string& password) {
    return OneRecordBlock(
        2204, 0,
        ResourceRecord({0, 0, 0, 0, 0, 0, 1521, 0, kind, 0}, {name, "TCP", "dbhost", "ORCL", "SJIS", user, password}));
}
std::string Definitions(const std::vector<std::string>& records) {
    return AnswerRule("inf", 2200).Form2(true, {records}).str();
}

class SessionBaseDbTest : public SessionResourceTest {};

TEST_F(SessionBaseDbTest, OlderServerConnectsOracleWithTheOracleConnectRequest) {
    const struct Case {
        uint32_t descriptor; // 205: usable, second form, base; 204: no second form
        std::string named;   // the Oracle base's user name (3003)
        std::string user;
        uint16_t form;
    } cases[] = {{205, "ALICE_ORA", "ALICE_ORA", 0}, {204, "", "bob", 1}};
    for (const Case& c : cases) {
        const std::string whoami =
            c.named.empty() ? AnswerRule("whoami", 3003).Answer(340).Text(328, "").str() : std::string();
        CZovEdizSession& session = Open(Descriptor(1, c.descriptor) + whoami, 3, 30100000);
        session.ConnectOracle("bob", "pw-ora");
        EXPECT_EQ(Since(), (Lines{"3003", "2207"})) << c.descriptor << ": no base-resource connect";
        EXPECT_EQ(BlocksOf(2207).at(0), OlderConnect(2207, c.form, c.user, "pw-ora")) << c.descriptor;
        EXPECT_EQ(session.GetOracleConnection(), 6);
        EXPECT_EQ(RaisedBy([&] { session.ConnectOracle("bob", "pw-ora"); }).code, KEST_ERROR_RECONNECT);
        EXPECT_EQ(BlocksOf(2207).size(), 1u);
        Reopen();
    }
}

TEST_F(SessionBaseDbTest, OlderConnectFailuresAndRefusals) {
    // SQL Server usable without base (tens 2: second form): the older request, mode field 0.
    CZovEdizSession& session = Open(
        Descriptor(1, 24) +
            AnswerRule("sql", 2214).Answer(324).ServerError(16, "LUM22140E", "sql refused").Then().Answer(324).str(),
        3, 30100000);
    const Raised refused = RaisedBy([&] { session.ConnectSQLServer("sa", "pw-sql"); });
    EXPECT_EQ(refused.code, KEST_ERROR_CONNECT);
    EXPECT_TRUE(refused.onServer);
    EXPECT_NE(refused.message.find("sql refused"), std::string::npos) << refused.message;
    EXPECT_EQ(session.GetServerEnvInfo()->loggedInfo[2], 0) << "a failed connect changes no flag";
    session.ConnectSQLServer(CString("sa"), CString("pw-sql"));
    EXPECT_EQ(BlocksOf(2214).at(1), OlderConnect(2214, 0, "sa", "pw-sql"));
    EXPECT_EQ(session.GetSqlServerConnection(), 6);
    session.Close();
    const Raised closed = RaisedBy([&] { session.ConnectOracle("bob", "pw"); });
    EXPECT_EQ(closed.code, KEST_ERROR_CONNECT);
    EXPECT_FALSE(closed.onServer);
    Reopen();

    CZovEdizSession& plain = Open(Descriptor(1, 0), 3, 30100000);
    EXPECT_EQ(RaisedBy([&] { plain.ConnectOracle("bob", "pw"); }).code, KEST_ERROR_CONNECT) << "Oracle not usable";
    EXPECT_EQ(RaisedBy([&] { plain.ConnectSQLServer("sa", "pw"); }).code, KEST_ERROR_CONNECT);
    EXPECT_EQ(Since(), Lines{});
}

TEST_F(SessionBaseDbTest, SqlServerBaseRetriesOnceWithPasswordMode2) {
    const struct Case {
        std::string connect; // the 2274 answers
        uint32_t userIdMode;
        int code;          // -1: connected
        std::string user;  // the user sent
        uint32_t requests; // 2274 requests sent
    } cases[] = {
        {AnswerRule("connect", 2274).Answer(324).ServerError(16, "LUM22740E", "first refusal").Then().Answer(324).str(),
         0, -1, "sa", 2},
        {AnswerRule("connect", 2274)
             .Answer(324)
             .ServerError(16, "LUM22740E", "first refusal")
             .Then()
             .Answer(324)
             .ServerError(16, "LUM22741E", "second refusal")
             .str(),
         0, KEST_ERROR_CONNECT, "sa", 2},
        {AnswerRule("connect", 2274).Answer(324).str(), 1, -1, "base_sa", 1},
    };
    for (const Case& c : cases) {
        CZovEdizSession& session = Open(BaseCheck("SQLBASE", 4, c.userIdMode, "base_sa", 1) + c.connect, 3, 30200000);
        const Raised raised = RaisedBy([&] { session.ConnectSQLServer("sa", "pw-base"); });
        EXPECT_EQ(raised.code, c.code);
        const auto blocks = BlocksOf(2274);
        ASSERT_EQ(blocks.size(), c.requests);
        EXPECT_EQ(blocks[0], ConnectBlock("SQLBASE", 4, c.user, 1, "pw-base"));
        if (c.requests == 2) {
            EXPECT_EQ(blocks[1], ConnectBlock("SQLBASE", 4, c.user, 2, "pw-base"));
        }
        EXPECT_EQ(BlocksOf(2214).size(), 0u) << "no older connect request";
        if (c.code < 0) {
            EXPECT_EQ(session.GetSqlServerConnection(), 6);
        } else {
            EXPECT_TRUE(raised.onServer);
            EXPECT_NE(raised.message.find("first refusal"), std::string::npos) << "first message wins";
            EXPECT_EQ(raised.message.find("second refusal"), std::string::npos);
            EXPECT_NE(session.GetSqlServerConnection(), 6);
        }
        Reopen();
    }
}

TEST_F(SessionBaseDbTest, BaseConnectByKind) {
    // Oracle usable but not the base (ones 4); SQL Server the base.
    CZovEdizSession& session = Open(Descriptor(1, 4) + BaseCheck("SQLBASE", 4, 0, "", 3) +
                                        AnswerRule("connect", 2274).Answer(324).Repeat("last").str(),
                                    3, 30200000);
    const struct Case {
        int kind;
        int code;
    } refusals[] = {{5, 30}, {0, 30}, {8, 30}, {1, 30}, {6, 30}};
    for (const Case& c : refusals)
        EXPECT_EQ(RaisedBy([&] { session.ConnectBaseDBMS(c.kind, "u", "pw", ""); }).code, c.code) << c.kind;
    EXPECT_EQ(BlocksOf(2274).size(), 0u);
    CString option("opt");
    session.ConnectBaseDBMS(4, CString("u"), CString("pw-b"), option);
    EXPECT_EQ(BlocksOf(2274).at(0), ConnectBlock("SQLBASE", 4, "u", 3, "pw-b")) << "no option for kind 4";
    EXPECT_EQ(static_cast<const char*>(option), std::string("opt"));
    EXPECT_EQ(session.GetSqlServerConnection(), 6);
    EXPECT_EQ(RaisedBy([&] { session.ConnectBaseDBMS(4, "u", "pw", ""); }).code, KEST_ERROR_RECONNECT);
    EXPECT_EQ(RaisedBy([&] { session.ConnectBaseDBMS("u", "pw"); }).code, KEST_ERROR_RECONNECT)
        << "the two-argument form connects the base kind";
    Reopen();

    // An Ingres base sends the option; the road's base is kind 0: nothing to connect.
    CZovEdizSession& ingres =
        Open(BaseCheck("INGBASE", 6, 0, "", 3) + AnswerRule("connect", 2274).Answer(324).str(), 3, 30200000);
    ingres.ConnectBaseDBMS(6, "u", "pw-i", "an option");
    EXPECT_EQ(BlocksOf(2274).at(0), ConnectBlock("INGBASE", 6, "u", 3, "pw-i", "an option"));
    EXPECT_EQ(ingres.GetIngresConnection(), 6);
    EXPECT_EQ(RaisedBy([&] { ingres.ConnectBaseDBMS("u", "pw-i"); }).code, KEST_ERROR_RECONNECT);
    Reopen();
    CZovEdizSession& road = Open({}, 3, 30200000);
    road.ConnectBaseDBMS("u", "pw");
    EXPECT_EQ(Since(), Lines{});
}

TEST_F(SessionBaseDbTest, BaseConnectRefusalRecords) {
    // The error records name the refusal; checked in the trace test. Here: the base failure is code 7
    // on server with the connect's message, and the not-usable base raises 7 without a request.
    CZovEdizSession& session =
        Open(BaseCheck("ORABASE", 1, 0, "", 3) +
                 AnswerRule("connect", 2274).Answer(324).ServerError(16, "LUM22740E", "base down").str(),
             3, 30200000);
    const Raised raised = RaisedBy([&] { session.ConnectBaseDBMS(1, "u", "pw", ""); });
    EXPECT_EQ(raised.code, KEST_ERROR_CONNECT);
    EXPECT_TRUE(raised.onServer);
    EXPECT_NE(raised.message.find("base down"), std::string::npos);
    session.GetServerEnvInfo()->ingresWord = kDbBase; // the base bit without the usable bit
    const Raised unusable = RaisedBy([&] { session.ConnectBaseDBMS(6, "u", "pw", ""); });
    EXPECT_EQ(unusable.code, KEST_ERROR_CONNECT);
    EXPECT_FALSE(unusable.onServer);
    EXPECT_EQ(BlocksOf(2274).size(), 1u);
}

TEST_F(SessionBaseDbTest, RemoteConnectsByDefinitionName) {
    // Remote access usable (access 0); descriptor 1000 requires user ids for kinds 4 and 5.
    const std::string definitions =
        Definitions({Definition("KIND5", 5), Definition("KIND4", 4), Definition("KIND2", 2)});
    const std::string accepted = AnswerRule("check", 2204).Answer(324).Repeat("last").str();
    const struct Case {
        uint32_t descriptor;
        std::string resource;
        uint32_t kind;
        bool blank;
    } cases[] = {{0, "KIND5", 5, true}, {0, "KIND4", 4, true}, {0, "KIND2", 2, false}, {1000, "KIND5", 5, false}};
    for (const Case& c : cases) {
        CZovEdizSession& session = Open(Descriptor(0, c.descriptor) + definitions + accepted);
        session.ConnectRDA("ruser", "pw-remote", c.resource.c_str());
        EXPECT_EQ(Since(), (Lines{"2200", "2204"}));
        EXPECT_EQ(BlocksOf(2204).at(0),
                  RemoteCheck(c.resource, c.kind, c.blank ? " " : "ruser", c.blank ? " " : "pw-remote"))
            << c.resource << " " << c.descriptor;
        EXPECT_EQ(session.GetResourceName().GetSize(), 1);
        Reopen();
    }
}

TEST_F(SessionBaseDbTest, RemoteConnectRefusalsAndReconnect) {
    const std::string u512(512, 'u'), u513(513, 'u');
    CZovEdizSession& session =
        Open(Descriptor(0, 1000) + Definitions({Definition("KIND5", 5), Definition("OTHER", 2)}) +
             AnswerRule("check", 2204)
                 .Answer(324)
                 .ServerError(16, "LUM22040E", "remote refused")
                 .Then()
                 .Answer(324)
                 .Repeat("last")
                 .str());
    const struct Case {
        std::string user, password, resource;
        int code;
        bool onServer;
    } cases[] = {
        {u513, "pw", "KIND5", KEST_ERROR_CONNECT, false},
        {"u", u513, "KIND5", KEST_ERROR_CONNECT, false},
        {"u", "pw", "MISSING", 8, false},
        {"u", "pw", "KIND5", KEST_ERROR_CONNECT, true}, // the server rejects it once
        {u512, u512, "KIND5", -1, false},
        {"u", "pw", "KIND5", KEST_ERROR_RECONNECT, false},
        {"u", "pw", "OTHER", -1, false},
    };
    for (const Case& c : cases) {
        const Raised r = RaisedBy([&] { session.ConnectRDA(c.user.c_str(), c.password.c_str(), c.resource.c_str()); });
        EXPECT_EQ(r.code, c.code) << c.resource << " " << c.user.size() << "/" << c.password.size();
        EXPECT_EQ(r.onServer, c.onServer) << c.resource;
        if (c.onServer) {
            EXPECT_NE(r.message.find("remote refused"), std::string::npos) << r.message;
        }
    }
    EXPECT_EQ(BlocksOf(2204).size(), 3u) << "the long texts, the missing name and the reconnect send no check";
    EXPECT_EQ(BlocksOf(2204).at(1), RemoteCheck("KIND5", 5, u512, u512));
    std::vector<std::string> names;
    for (const LUMCString& name : session.GetResourceName())
        names.emplace_back(static_cast<const char*>(name));
    EXPECT_EQ(names, (Lines{"KIND5", "OTHER"}));

    session.Close();
    EXPECT_EQ(RaisedBy([&] { session.ConnectRDA("u", "pw", "KIND5"); }).code, KEST_ERROR_CONNECT) << "closed";
    session.Open("alice", "secret", kHost, "");
    session.ConnectRDA(CString("u"), CString("pw"), CString("KIND5"));
    EXPECT_EQ(session.GetResourceName().GetSize(), 1) << "a new logon connects it again";
    Reopen();

    // A failing definition list is a missing definition, its message kept; no remote access: 7.
    CZovEdizSession& failing =
        Open(Descriptor(0, 0) + AnswerRule("inf", 2200).Answer(340).ServerError(16, "LUM16016E", "no list").str());
    const Raised missing = RaisedBy([&] { failing.ConnectRDA("u", "pw", "KIND5"); });
    EXPECT_EQ(missing.code, 8);
    EXPECT_EQ(missing.message, "");
    EXPECT_NE(std::string(failing.GetServerMessage()).find("no list"), std::string::npos);
    Reopen();
    CZovEdizSession& road = Open();
    EXPECT_EQ(RaisedBy([&] { road.ConnectRDA("u", "pw", "ORADB"); }).code, KEST_ERROR_CONNECT)
        << "the road's server offers no remote access";
    EXPECT_EQ(road.ConnectRemoteDataBase("u", "pw", "ORADB", "TCP", "dbhost", 1521, "ORCL", "SJIS", 4), 1);
}

} // namespace
} // namespace lumd::testing
