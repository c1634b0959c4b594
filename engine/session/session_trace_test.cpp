// The session's trace records with every trace of the process on (the API trace file of all types, the
// engine base's debug trace at level 9 and its dump log): the records of open and close, and no file
// that holds the password the peer accepted. The trace settings are read once per process, so each
// case runs in a process of its own (CTest runs them so).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "session/document_hook.h"
#include "session_test_support.h"

namespace lumd::testing {
namespace {

// The text is distinctive on purpose: the test searches whole files for it, so a hit can only mean
// that the password was written out.
constexpr char kPassword[] = "Pw-9f3kQz-only-here";

// A file that cannot be opened gives an empty string and no error, so a search in it would find
// nothing; the test checks that the trace files exist before it relies on this.
std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The FUNCTION and MESSAGE columns of the API trace file's records.
std::vector<std::pair<std::string, std::string>> TraceRecords(const std::string& path) {
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream in(FileText(path));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        // getline yields no field for an empty text after the last tab, so a line passes the check
        // for nine fields only when its ninth column holds something.
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        if (fields.size() == 9 && fields[0] != "INDEX")
            out.emplace_back(fields[4], fields[7]);
    }
    return out;
}

// Takes the place of the real emptier and leaves the pointer alone, which lets the test register a
// document that does not exist.
void EmptyNothing(CZovedizObject*) {}

class SessionTraceTest : public SessionTest {
protected:
    // The folder lies below dir_, so the test's walk over dir_ reads the trace files too. The
    // variables must be set before the process first reads its trace settings.
    SessionTraceTest() {
        traces_ = dir_.Path("traces");
        std::filesystem::create_directories(traces_);
        env_.Set("QD_KESTAPITRACE_DUMP", "YES");
        env_.Set("QD_KESTAPITRACE_FILE", traces_ + "/api.tsv");
        env_.Set("QD_KESTAPITRACE_TYPE", std::nullopt);
        env_.Set("QD_KESTAPITRACE_MEMDUMP", std::nullopt);
        env_.Set("PUMCJDBG", traces_ + "/debug.log");
        env_.Set("PUMCJLVL", "9");
        env_.Set("QD_LOG_DUMP", "YES");
        env_.Set("QD_LOG_DIRECTORY", traces_);
    }
    // The emptier is set through a free function and not on the session, so it is taken back here
    // rather than left to outlive the fixture.
    ~SessionTraceTest() override { LumSessionSetDocumentEmptier(nullptr); }
    std::string traces_;
};

TEST_F(SessionTraceTest, NoFileHoldsThePassword) {
    StartRoad(80000000, std::string("[account]\npassword = ") + kPassword + "\n");
    LumSessionSetDocumentEmptier(&EmptyNothing);
    {
        auto session = NewSession();
        // 16 is no object's address: the pointer may be registered and handed to EmptyNothing but
        // never dereferenced.
        session->AddDocument(reinterpret_cast<CZovedizObject*>(16));
        session->Open("alice", kPassword, kHost, "");
        ASSERT_TRUE(session->IsOpened()) << "the peer accepted the password";
        // The session still holds the password in plain text here, so the files are searched after
        // a run in which it could have leaked.
        EXPECT_STREQ(session->GetPassword(), kPassword);
        session->Close();
        // A refused logon takes the failure path, whose records must keep the rejected password
        // out as well.
        const Raised refused = RaisedBy([&] { session->Open("alice", "wrong-password", kHost, ""); });
        EXPECT_EQ(refused.code, KEST_ERROR_LOGON);
    }
    // The session's block has ended, so whatever its destruction writes is already part of the
    // files read below.
    ASSERT_TRUE(std::filesystem::exists(traces_ + "/api.tsv"));
    ASSERT_TRUE(std::filesystem::exists(traces_ + "/debug.log")) << "the debug trace was on";
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.path())) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        const std::string text = FileText(entry.path());
        EXPECT_EQ(text.find(kPassword), std::string::npos) << entry.path();
        EXPECT_EQ(text.find("wrong-password"), std::string::npos) << entry.path();
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        const std::string text = FileText(entry.path());
        EXPECT_EQ(text.find(kPassword), std::string::npos) << entry.path();
        EXPECT_EQ(text.find("wrong-password"), std::string::npos) << entry.path();
    }
    // Guards against walks that find no files and would pass without having searched anything.
    EXPECT_GE(files, 3u);

    const auto records = TraceRecords(traces_ + "/api.tsv");
    // The function must match exactly, but the text may stand anywhere in the message, despite the
    // parameter's name. An empty text matches every message, so has("1001", "") only asks for a
    // record of that function.
    const auto has = [&](const std::string& function, const std::string& prefix) {
        for (const auto& [f, message] : records)
            if (f == function && message.find(prefix) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(has("1000", "(0,3)"));
    // The password shows as xxxx, and the empty fourth argument leaves nothing after the last
    // comma.
    EXPECT_TRUE(has("1010", "(alice,xxxx,127.0.0.1,)"));
    EXPECT_TRUE(has("1010", "CZovEdizDoc is registed in CZovEdizSession member"));
    EXPECT_TRUE(has("1010", "server version=80000000"));
    EXPECT_TRUE(has("0", "CALL PUMCCICM("));
    EXPECT_TRUE(has("0", ",127.0.0.1,alice,xxxx,"));
    EXPECT_TRUE(has("0", "AFTER PUMCCSTD rcdx=0"));
    EXPECT_TRUE(has("1028", "iTextDBKind:1000 QD_QEVA_MODE:1"));
    EXPECT_TRUE(has("1011", "CALL CZovEdizDoc::DeleteContents"));
    EXPECT_TRUE(has("1012", "r:true"));
    EXPECT_TRUE(has("1010", "ERROR"));
    EXPECT_TRUE(has("1001", ""));
}

} // namespace
} // namespace lumd::testing
