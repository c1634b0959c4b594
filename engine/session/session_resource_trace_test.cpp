// The trace records of the resource connections and lists with every trace of the process on (the API
// trace file of all types, the engine base's debug trace at level 9 and its dump log), and no file that
// holds a resource password, neither one the caller gave nor one stored in a remote definition. The
// trace settings are read once per process: CTest runs the case in a process of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session_resource_support.h"

namespace lumd::testing {
namespace {

constexpr char kCallerPassword[] = "Rp-caller-7Hq2";
constexpr char kPlainPassword[] = "Rp-plain-Zx81";
constexpr char kStoredPassword[] = "Rp-stored-Kw55";

class SessionResourceTraceTest : public SessionTraceAllTest {};

TEST_F(SessionResourceTraceTest, RecordsAndNoPasswordInAnyTrace) {
    AnswerRule check("check", 2273);
    AddCheck(check, {0, 0, 0}).Then(); // the road's "CSV": nothing to connect
    AddCheck(check, {0, 1, 0}).Then(); // "ORA" needs user and password
    AddCheck(check, {1, 3, 0});        // then everything is connected
    const std::string stored = lumvw::testing::ResourceRecord(
        {7, 1, 0, 0, 1, 1, 1521, 0, 4, 1}, {"ORADB", "text", "TCP", "dbhost", "ORCL", "SJIS", "scott", kStoredPassword});
    const std::string rules =
        check.str() + AnswerRule("connect", 2274).Answer(324).Repeat("last").str() +
        ResourceList({ListedResource("CSV", "", 8, 2), ListedResource("ORA", "oracle", 1, 1),
                      ListedResource("NOAUTH", "", 8, 2)}) +
        AnswerRule("inf", 2200).Form2(true, {{stored}}).str() + "[userlist]\nuser = 1, 101, ann, first user\n";
    {
        CZovEdizSession& session = Open(rules);
        session.ConnectResource("CSV", 8, "bob", kCallerPassword, "opt");
        session.ConnectResource("ORA", 1, "bob", kCallerPassword, "opt");
        EXPECT_EQ(RaisedBy([&] { session.ConnectResource("CSV", 1, "", "", ""); }).code, KEST_ERROR_CONNECT);
        EXPECT_EQ(RaisedBy([&] { session.ConnectResource("ORA", 1, "", "", ""); }).code, KEST_ERROR_RECONNECT);
        int count = -1;
        session.ConnectResourceNoAuth(&count);
        EXPECT_EQ(count, 2) << "CSV and NOAUTH";
        EXPECT_EQ(session.ConnectDB(LUMCString("PLAIN"), 8, LUMCString("u"), 1, LUMCString(kPlainPassword),
                                    LUMCString()),
                  1);
        LUMCArray<LUMCString, const LUMCString&> t[6];
        LUMCArray<unsigned int, unsigned int> n[2];
        EXPECT_EQ(session.GetRdaInfo(&t[0], &t[1], &t[2], &t[3], &n[0], &t[4], &t[5], &n[1]), 1);
        long rcode = -1, cursor = 0;
        int type = 0, id = 0;
        std::string name, comment;
        session.GetUserList(&rcode, &cursor, 0, 2, 9, &type, &id, &name, &comment);
        session.GetUserList(&rcode, &cursor, 0, 2, 9, &type, &id, &name, &comment);
        EXPECT_EQ(rcode, 10);
        EXPECT_FALSE(session.IsOracleEnable());
        session.Close();
    }
    const auto blocks = BlocksOf(2274);
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0], ConnectBlock("ORA", 1, "bob", 5, kCallerPassword)) << "the password goes to the server";
    EXPECT_EQ(blocks[3], ConnectBlock("PLAIN", 8, "u", 1, kPlainPassword));

    size_t files = 0;
    for (const auto& root : {root_.path(), dir_.path()}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file())
                continue;
            ++files;
            const std::string text = FileText(entry.path());
            for (const char* password : {kCallerPassword, kPlainPassword, kStoredPassword})
                EXPECT_EQ(text.find(password), std::string::npos) << password << " in " << entry.path();
        }
    }
    EXPECT_GE(files, 3u);

    const auto records = TraceRecords(traces_ + "/api.tsv");
    const auto has = [&](const std::string& function, const std::string& text, const char* type = nullptr) {
        for (const TraceRecord& r : records)
            if (r.function == function && r.message.find(text) != std::string::npos &&
                (type == nullptr || r.type == type))
                return true;
        return false;
    };
    EXPECT_TRUE(has("1021", "(CSV,8,bob,xxxx,opt)", "1"));
    EXPECT_TRUE(has("1021", "(ORA,1,bob,xxxx,opt)", "1"));
    EXPECT_TRUE(has("1021", "KEST_ERROR_RECONNECT", "4"));
    EXPECT_FALSE(has("1021", "KEST_ERROR_CONNECT", "4")) << "a resource not listed so fails without a record";
    EXPECT_TRUE(has("1027", "connect_num:2", "2"));
    EXPECT_TRUE(has("1020", "(", "1"));
    EXPECT_TRUE(has("1016", "r:false", "2"));
    EXPECT_TRUE(has("1024", "ca=0, opt=0, kind=2, targetid=9", "1"));
    EXPECT_TRUE(has("1024", ", type=1, lin_id=101, name=ann, comment=first user", "3"));
    EXPECT_TRUE(has("1024", "rcode=10", "3"));
}

} // namespace
} // namespace lumd::testing
