// The trace records of the base-database and remote-database connections and the integrated logon with
// every trace of the process on (the API trace file of all types, the engine base's debug trace at
// level 9 and its dump log), and no file that holds a base or remote password. The trace settings are
// read once per process: CTest runs the case in a process of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/account.h"
#include "session_resource_support.h"

namespace lumd::testing {
namespace {

constexpr char kBasePassword[] = "Bp-base-4Tq9";
constexpr char kOraclePassword[] = "Bp-oracle-Lm27";
constexpr char kRemotePassword[] = "Bp-remote-Vx63";
constexpr char kRefusedPassword[] = "Bp-refused-Hd18";

class SessionBaseDbTraceTest : public SessionTraceAllTest {};

TEST_F(SessionBaseDbTraceTest, RecordsAndNoPasswordInAnyTrace) {
    // SQL Server the base (password mode 1: a refusal is retried), Oracle usable but not the base,
    // remote access usable with user ids required for kinds 4 and 5.
    const std::string definition = lumvw::testing::ResourceRecord(
        {7, 1, 0, 0, 1, 1, 1521, 0, 5, 1}, {"KIND5", "text", "TCP", "dbhost", "ORCL", "SJIS", "stored", "stored-pw"});
    const std::string rules = Descriptor(0, 1004) +
                              AnswerRule("base", 2272).Answer(664).Text(324, "SQLBASE").U32(456, 4).U32(656, 1).str() +
                              AnswerRule("connect", 2274)
                                  .Answer(324)
                                  .ServerError(16, "LUM22740E", "refused")
                                  .Then()
                                  .Answer(324)
                                  .ServerError(16, "LUM22740E", "refused")
                                  .Then()
                                  .Answer(324)
                                  .Repeat("last")
                                  .str() +
                              AnswerRule("inf", 2200).Form2(true, {{definition}}).str() +
                              "[user]\nid = 42\nname = alice\ngroup = 7, sales, the sales group\n";
    {
        CZovEdizSession& session = Open(rules, 3, 40300020);
        EXPECT_EQ(RaisedBy([&] { session.ConnectSQLServer("bob", kRefusedPassword); }).code, KEST_ERROR_CONNECT);
        session.ConnectSQLServer("bob", kBasePassword);
        session.ConnectOracle("bob", kOraclePassword);
        EXPECT_EQ(RaisedBy([&] { session.ConnectBaseDBMS(5, "u", kBasePassword, "opt"); }).code, 30);
        EXPECT_EQ(RaisedBy([&] { session.ConnectBaseDBMS(1, "u", kBasePassword, ""); }).code, 30);
        EXPECT_EQ(RaisedBy([&] { session.ConnectBaseDBMS("u", kBasePassword); }).code, KEST_ERROR_RECONNECT);
        const std::string long513(513, 'u');
        EXPECT_EQ(RaisedBy([&] { session.ConnectRDA(long513.c_str(), kRemotePassword, "KIND5"); }).code,
                  KEST_ERROR_CONNECT);
        EXPECT_EQ(RaisedBy([&] { session.ConnectRDA("ruser", long513.c_str(), "KIND5"); }).code, KEST_ERROR_CONNECT);
        EXPECT_EQ(RaisedBy([&] { session.ConnectRDA("ruser", kRemotePassword, "NONE"); }).code, 8);
        session.ConnectRDA("ruser", kRemotePassword, "KIND5");
        session.Close();
        CKestIntegratedAccount account;
        session.IntegratedLogon("alice", "secret", kHost, &account, "");
    }
    EXPECT_EQ(BlocksOf(2274).size(), 3u);
    EXPECT_EQ(BlocksOf(2274).back(), ConnectBlock("SQLBASE", 4, "bob", 1, kBasePassword));
    EXPECT_EQ(BlocksOf(2207).size(), 1u);
    EXPECT_EQ(BlocksOf(2204).size(), 1u);

    size_t files = 0;
    for (const auto& root : {root_.path(), dir_.path()}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file())
                continue;
            ++files;
            const std::string text = FileText(entry.path());
            for (const char* password : {kBasePassword, kOraclePassword, kRemotePassword, kRefusedPassword})
                EXPECT_EQ(text.find(password), std::string::npos) << password << " in " << entry.path();
        }
    }
    EXPECT_GE(files, 3u);

    const auto records = TraceRecords(traces_ + "/api.tsv");
    const auto has = [&](const std::string& function, const std::string& text, const char* type) {
        for (const TraceRecord& r : records)
            if (r.function == function && r.message == text && r.type == type)
                return true;
        return false;
    };
    const struct {
        const char *function, *message, *type;
    } expected[] = {
        {"1014", "(bob,xxxx)", "1"},
        {"1014", "KEST_ERROR_CONNECT2", "4"},
        {"1014", "", "2"},
        {"1013", "(bob,xxxx)", "1"},
        {"1013", "", "2"},
        {"1017", "(5,u,xxxx,opt)", "1"},
        {"1017", "KEST_ERROR_DBKIND2", "4"},
        {"1017", "KEST_ERROR_DBKIND", "4"},
        {"1017", "KEST_ERROR_RECONNECT", "4"},
        {"1026", "(u,xxxx)", "1"},
        {"1015", "ruser,xxxx,KIND5", "1"},
        {"1015", "KEST_ERROR_CONNECT ulen = 513", "4"},
        {"1015", "KEST_ERROR_CONNECT plen = 513", "4"},
        {"1015", "KEST_ERROR_SERVER", "4"},
        {"1015", "", "2"},
    };
    for (const auto& e : expected)
        EXPECT_TRUE(has(e.function, e.message, e.type)) << e.function << " " << e.type << " " << e.message;
}

} // namespace
} // namespace lumd::testing
