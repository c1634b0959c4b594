// The connection-state and capability queries: before logon, after logons with several environment
// descriptors, after a connection, and the user's work-table area.
#include <gtest/gtest.h>

#include <string>

#include "session_resource_support.h"

namespace lumd::testing {
namespace {

// The session is built but never opened, so the queries show the initial values. The four
// connection queries stop at the logon test; the base is -1 because no word carries the base bit.
TEST_F(SessionResourceTest, StateBeforeLogon) {
    StartRoad(80000000);
    auto session = NewSession();
    EXPECT_EQ(session->GetOracleConnection(), 1);
    EXPECT_EQ(session->GetSqlServerConnection(), 1);
    EXPECT_EQ(session->GetIngresConnection(), 1);
    EXPECT_EQ(session->GetRemoteDataBaseConnection(), 1);
    EXPECT_EQ(session->GetBaseDBMS(), -1);
    EXPECT_EQ(session->GetTempTableDbKind(), 1);
    EXPECT_EQ(session->IsPowerCubeCreatable(), 0);
    EXPECT_EQ(session->GetBaseName(), "");
    EXPECT_TRUE(Requests().empty()) << "the queries ask nothing";
}

TEST_F(SessionResourceTest, StateAfterLogon) {
    struct Case {
        // The two inputs of Descriptor(); the fields after them are the expected results.
        uint32_t access, descriptor;
        // rdaUser and gsRdaUser are masked bits, hence 2 and 16 in the second case rather than 1.
        int oracle, sqlServer, remote, rdaUser, gsRdaUser;
    } const cases[] = {
        // Oracle usable with the second form, not connected; SQL Server with the first.
        {1, 15, 7, 8, 2, 0, 0},
        {2, 1004, 8, 2, 3, 2, 16},
        {3, 20, 2, 7, 2, 0, 0},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.access) + "/" + std::to_string(c.descriptor);
        CZovEdizSession& session = Open(Descriptor(c.access, c.descriptor));
        EXPECT_EQ(session.GetOracleConnection(), c.oracle) << what;
        EXPECT_EQ(session.GetSqlServerConnection(), c.sqlServer) << what;
        EXPECT_EQ(session.GetIngresConnection(), 2) << what << ": Ingres is never usable without its base";
        EXPECT_EQ(session.GetRemoteDataBaseConnection(), c.remote) << what;
        EXPECT_EQ(session.IsRdaUidReqired(), c.rdaUser) << what;
        EXPECT_EQ(session.IsGsRdaUidReqired(), c.gsRdaUser) << what;
        EXPECT_EQ(session.GetBaseDBMS(), 0) << what << ": the road's base is Pellarine";
        EXPECT_EQ(session.IsPowerCubeCreatable(), 32) << what;
        EXPECT_EQ(session.IsXMLMartCreatable(), 64) << what;
        EXPECT_EQ(session.IsSybaseMartEnable(), 0) << what;
        // All six words carry the same mart bit, so each query yields 4; only the Sybase word,
        // checked above, lacks it.
        const int marts[] = {session.IsEssbaseMartEnable(),  session.IsPellarineMartEnable(),
                             session.IsOracleMartEnable(),   session.IsSqlsvMartEnable(),
                             session.IsPowerCubeMartEnable(), session.IsXMLMartEnable()};
        for (int mart : marts)
            EXPECT_EQ(mart, 4) << what;
        EXPECT_EQ(session.IsPowerCubeEnable(), 1) << what;
        EXPECT_EQ(session.CanUseTloader() + session.CanUseParallelServer(), 2) << what;
        EXPECT_EQ(session.GetBaseName(), "BASEDB") << what;
        EXPECT_EQ(session.GetDBKindCode(), 0) << what;
        session.Close();
        // Logon is tested first, so the connection state alone would be 1 even with stale words.
        // GetBaseDBMS has no such test, so its -1 proves that Close cleared the words themselves.
        EXPECT_EQ(session.GetOracleConnection(), 1) << what;
        EXPECT_EQ(session.GetBaseDBMS(), -1) << what;
        Reopen();
    }
}

TEST_F(SessionResourceTest, AConnectionMakesTheKindConnected) {
    CZovEdizSession& session =
        Open(Descriptor(1, 15) + Check({0, 3, 0}) + AnswerRule("connect", 2274).Answer(324).str(), 4);
    // The same descriptor as the first case above: usable, second form, no connection yet.
    EXPECT_EQ(session.GetOracleConnection(), 7);
    session.ConnectResource("ORA", 1, "", "", "");
    // The connection fills Oracle's loggedInfo slot, which outranks the form bit, so 7 becomes 6.
    // SQL Server staying at 8 shows that no other slot was touched.
    EXPECT_EQ(session.GetOracleConnection(), 6);
    EXPECT_EQ(session.GetSqlServerConnection(), 8);
}

// The base answer is built by offset: the name at 324, the kind at 456, the user ID mode at 520
// and the password mode at 656. The queries must return these planted values.
TEST_F(SessionResourceTest, BaseConnectionFields) {
    CZovEdizSession& session = Open(AnswerRule("base", 2272)
                                        .Answer(664)
                                        .Text(324, "SQLBASE")
                                        .U32(456, 4)
                                        .U32(520, 3)
                                        .Text(524, "sa")
                                        .U32(656, 2)
                                        .str());
    EXPECT_EQ(session.GetBaseDBMS(), 4);
    EXPECT_EQ(session.GetBaseName(), "SQLBASE");
    EXPECT_EQ(session.GetDBKindCode(), 4);
    EXPECT_EQ(session.GetUserIDMode(), 3);
    EXPECT_EQ(session.GetPasswdMode(), 2);
    // State 8 and not 6: being the base makes the kind usable here, but its loggedInfo slot stays
    // zero.
    EXPECT_EQ(session.GetSqlServerConnection(), 8) << "the base is usable";
}

TEST_F(SessionResourceTest, WorkTableArea) {
    // Every text is filled in whatever the type, so an empty name in a case below means that the
    // session dropped it, not that the server left it out.
    const auto userInfo = [](uint32_t type, uint32_t kind) {
        return AnswerRule("userinfo", 5000)
            .Answer(1032)
            .U32(324, type)
            .Text(328, "WORKDB")
            .U32(460, kind)
            .Text(464, "WORKSPACE")
            .Text(724, "ALICE")
            .Text(764, "work tables")
            .str();
    };
    // Only type 1 gets an area. With it kind 3 is stored as 1 and kind 4 stays 4. Types 0 and 5
    // leave the kind at 1, the user type at 0 and the database name empty, whatever the answer
    // held.
    const struct {
        uint32_t type, kind;
        long storedKind, userType;
        int canCreate;
        const char* dbName;
    } cases[] = {{1, 3, 1, 1, 1, "WORKDB"}, {1, 4, 4, 1, 1, "WORKDB"}, {0, 4, 1, 0, 0, ""}, {5, 2, 1, 0, 0, ""}};
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.type) + "/" + std::to_string(c.kind);
        CZovEdizSession& session = Open(userInfo(c.type, c.kind));
        // The getters only read stored fields, so this call has to come first to fetch the answer.
        EXPECT_EQ(session.GetUserInfo(), 1) << what;
        EXPECT_EQ(session.GetTempTableDbKind(), c.storedKind) << what;
        EXPECT_EQ(session.GetUserType(), c.userType) << what;
        EXPECT_EQ(session.GetIsCanCreateTempTable(), c.canCreate) << what;
        EXPECT_EQ(session.GetTempTableDbName(), c.dbName) << what;
        if (c.type == 1) {
            EXPECT_EQ(session.GetTempTableDbspName(), "WORKSPACE") << what;
            EXPECT_EQ(session.GetTempTableScmName(), "ALICE") << what;
            EXPECT_EQ(session.GetTempTableScmComment(), "work tables") << what;
        }
        Reopen();
    }
}

} // namespace
} // namespace lumd::testing
