// What the client kind changes at logon: the application-kind report (kind 1 with and without the form
// product's module), the raw-data character set of a spreadsheet client, and the user information and
// dictionary status of kind 6.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "library_path.h"
#include "registry.h"
#include "session_test_support.h"

namespace lumd::testing {
namespace {

// Checks what the client kind changes at logon by running sessions against a scripted server, then
// looking at the requests it received or at the session's own state. Open starts the server with a
// version and answer rules and logs a session on; Next drops that session and restarts the server,
// so one test can walk through several logons. Neighbouring logons mostly differ in a single
// condition, such as the version, the kind or a file on disk, which pins a changed result to that
// condition. The rule built here answers a question for one environment value, and its match
// includes the name's terminating NUL.
std::string CharSetValue(const char* name, const char* value) {
    return AnswerRule(name, 3299).Match(324, std::string(name) + '\0').Answer(584).Text(324, value).str();
}

class SessionKindTest : public SessionTest {
protected:
    // The server has to be up with its rules before the session is created and logged on. With no
    // rules given, the server's default answers apply.
    void Open(uint32_t version, int kind, const std::string& rules = {}) {
        StartRoad(version, rules);
        session_ = NewSession(0, kind);
        session_->Open("alice", "secret", kHost, "");
    }
    // The session goes first, so that it is gone before its server restarts.
    void Next() {
        session_.reset();
        Restart();
    }
    // The form product's module stand-in at `folder` (created).
    std::string PlaceFormModule(const std::string& folder) {
        // copy_file does not create missing folders, so the folder is made first.
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(LUM_FW_STANDIN, folder + "/liblum_fw.so",
                                   std::filesystem::copy_options::overwrite_existing);
        return folder;
    }
    void PlaceSpreadsheetProgram() { std::ofstream(dir_.Path("Excel.exe")) << "program"; }
    std::unique_ptr<CZovEdizSession> session_;
};

TEST_F(SessionKindTest, ApplicationKindOfTheClients) {
    // Kind 1 is left out because its report depends on the form product's module; the tests below
    // cover it.
    const std::pair<int, const char*> kinds[] = {{2, "1,18,33"}, {3, "12,18,33"}, {4, "11,18,33"}, {5, "1,18,33"},
                                                 {6, "16,18,33"}, {7, "15,18,33"}};
    for (const auto& [kind, sent] : kinds) {
        Open(40200000, kind);
        EXPECT_EQ(AppKindSent(), sent) << kind;
        Next();
    }
}

TEST_F(SessionKindTest, ApplicationKindRefused) {
    StartRoad(40200000, "[server]\nappkind_code = 16\nappkind_msgid = LUM00016E\nappkind_text = not this kind\n");
    session_ = NewSession();
    const Raised r = RaisedBy([&] { session_->Open("alice", "secret", kHost, ""); });
    EXPECT_EQ(r.code, KEST_ERROR_LOGON);
    EXPECT_NE(r.message.find("not this kind"), std::string::npos) << r.message;
    // Both waits come before the request list is compared, so that the requests of the abandoned
    // logon are complete in it.
    ASSERT_TRUE(WaitReleased());
    ASSERT_TRUE(WaitEnded());
    EXPECT_EQ(Requests(), (std::vector<std::string>{"logon", "0x8001", "0x8006"}));
}

TEST_F(SessionKindTest, FormProductModuleOnlyFromTheLibraryPath) {
    Open(40200000, 1);
    EXPECT_EQ(AppKindSent(), "2,17,33") << "no module";
    Next();

    PlaceFormModule(dir_.path());
    // The module lies directly in the test's folder, while the search path names only other
    // folders.
    ASSERT_EQ(qv::platform::SetLibrarySearchFolders({"relative/folder", dir_.Path("empty")}), 0);
    Open(40200000, 1);
    EXPECT_EQ(AppKindSent(), "2,17,33") << "one in the working folder does not count, nor a relative folder";
    Next();

    // The module is in the second folder of the path: a first folder without it does not end the
    // search. The first number of the report turns from 2 into 153.
    ASSERT_EQ(qv::platform::SetLibrarySearchFolders({dir_.Path("empty"), PlaceFormModule(dir_.Path("fw"))}), 0);
    Open(40200000, 1);
    EXPECT_EQ(AppKindSent(), "153,17,33");
}

TEST_F(SessionKindTest, RawDataCharSetOfASpreadsheetClient) {
    const std::string pellarineUtf8 = CharSetValue("QD_PELLARINE/RDB_CHARSET", "UTF8");
    Open(50200030, 1, pellarineUtf8);
    EXPECT_EQ(session_->GetRawDataCharSet(), 501) << "no spreadsheet program";
    Next();

    PlaceSpreadsheetProgram();
    Open(50200030, 1, pellarineUtf8);
    EXPECT_EQ(session_->GetRawDataCharSet(), 505);
    session_->Close();
    EXPECT_EQ(session_->GetRawDataCharSet(), 0) << "logoff clears it";
    Next();

    // One below kPellarineUtf8Server (50200030), so this pins the exact version boundary.
    Open(50200029, 1, pellarineUtf8);
    EXPECT_EQ(session_->GetRawDataCharSet(), 501) << "a server just too old";
    Next();
    Open(50200030, 1, CharSetValue("QD_PELLARINE/RDB_CHARSET", "SJIS"));
    EXPECT_EQ(session_->GetRawDataCharSet(), 501);
    Next();
    Open(50200030, 3, pellarineUtf8);
    EXPECT_EQ(session_->GetRawDataCharSet(), 0) << "only kind 1";
    Next();

    // Both Pellarine (the base check) and Oracle (the descriptor) are the base: Oracle decides.
    const std::string oracleBase = AnswerRule("descriptor", 2215).Answer(348).U32(340, 1).U32(344, 204).str();
    Open(80000000, 1, oracleBase + CharSetValue("QD_ORACLE_CHARSET", "UTF8"));
    EXPECT_EQ(session_->GetServerEnvInfo()->oracleWord & kDbBase, kDbBase);
    EXPECT_EQ(session_->GetRawDataCharSet(), 505) << "Oracle's UTF8 after Pellarine's unknown value";
    Next();
    // The answers are the other way round here: Pellarine says UTF8, yet the result is 501, so the
    // two values are not combined.
    Open(80000000, 1, oracleBase + pellarineUtf8);
    EXPECT_EQ(session_->GetRawDataCharSet(), 501) << "Oracle's JA16SJIS after Pellarine's UTF8";
}

TEST_F(SessionKindTest, SpreadsheetFileBesideTheLibrary) {
    // Without the program, a spreadsheet file with an associated program counts.
    qv::testing::TempDir programs;
    const std::string program = programs.Path("sheets");
    std::ofstream(program) << "program";
    // The association points to a program that exists, so the missing spreadsheet file alone
    // decides the result.
    ASSERT_EQ(qv::platform::RegSetValue(qv::platform::RegHive::LocalMachine, "SOFTWARE\\QvPlatform\\FileAssociations",
                                        ".xls", qv::platform::RegValue::Sz(program)),
              0);
    Open(50200030, 1, CharSetValue("QD_PELLARINE/RDB_CHARSET", "UTF8"));
    EXPECT_EQ(session_->GetRawDataCharSet(), 501) << "no QDE.xls beside the library";
}

TEST_F(SessionKindTest, KindSixReadsTheUserAndOwnsTheDictionary) {
    Open(80000000, 6);
    EXPECT_EQ(session_->GetDictionaryStatus(), 2);
    const CQDEDServerEnvInfo& env = *session_->GetServerEnvInfo();
    EXPECT_EQ(env.userType, 1);
    EXPECT_EQ(env.workTableDbName, "WORKDB");
    EXPECT_EQ(env.workTableSchemaName, "ALICE");
    EXPECT_EQ(env.canCreateWorkTables, 1);
    const auto requests = Requests();
    // Only the last two requests are compared; those before them belong to the common part of the
    // logon.
    EXPECT_EQ(std::vector<std::string>(requests.end() - 2, requests.end()), (std::vector<std::string>{"5000", "5001"}));
    EXPECT_EQ(BlocksOf(5001).at(0), RequestBlock(5001, 328, {{324, Le32(1)}})) << "status 2 is told as 1";
    session_->Close();
    EXPECT_EQ(session_->GetDictionaryStatus(), 1);
    EXPECT_EQ(BlocksOf(5001).size(), 1u) << "status 1 after the logoff is not told";
}

} // namespace
} // namespace lumd::testing
