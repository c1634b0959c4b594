// The summary-report road end to end: qvezrreportput run as its own process on a host of the tool
// set, logging on in-process to the analysis-server peer (serverpeer_core, answering from the road
// fixture tests/data/road/), which it reaches through the key-channel service of the stand-in
// machine and the host alias file of the engine's profile.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "answer_rules.h"
#include "catalogue_writer.h"
#include "cipher_keyword.h"
#include "comm_test_support.h"
#include "event_log.h"
#include "reportput_test_support.h"
#include "server_peer.h"
#include "tool_host_test_support.h"

namespace {

namespace fs = std::filesystem;
using qv::testing::CommandResult;
using qv::testing::ReadFile;

constexpr char kScrambleKey[] = "abcdefghijklmnopqrstuvwxyz01234";
constexpr char kPassword[] = "secret";
const std::string kLabel = "AP:qvezrreportput: ";

std::string Today() {
    const time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &t);
    return text;
}

// The answer of the placement check for the data table `table`: the first placement's result
// (0: no longer on the server) and two that exist, each at 88 of its 92-byte record.
std::string PointCheckAnswer(const char* table, uint32_t result) {
    constexpr uint16_t kPointCheckOp = 1317;
    constexpr size_t kTableNameAt = 324 + 40;
    const auto record = [](uint32_t r) { return std::string(88, '\0') + lumvw::testing::Le32(r); };
    const std::string records = record(result) + record(1) + record(1);
    return lumvw::testing::AnswerRule("pointcheck", kPointCheckOp)
        .Match(kTableNameAt, table)
        .Answer(static_cast<uint32_t>(324 + records.size()))
        .Bytes(324, records)
        .str();
}

std::string LocalHostName() {
    char name[256] = "";
    ::gethostname(name, sizeof name - 1);
    return name;
}

class ReportPutRoadTest : public qv::testing::ToolHostTest {
protected:
    void SetUp() override {
        ToolHostTest::SetUp();
        env_.Set("LUMC_KEYCHANNEL_KEY", kScrambleKey);
        env_.Set("LANG", "ja_JP.PCK");
        for (const char* name :
             {"QD_SERVICE_NAME", "SHUFFLE", "QD_OUTPUT_MSG", "LUMC_SERVICE_PORT_NUM", "QD_CLIENT_ENVFILE"})
            env_.Set(name, std::nullopt);
        // The engine's catalogues are found in the working folder.
        const std::vector<lumc::testing::CatalogueMessage> texts = {
            {2, 'I', "Total"}, {3, 'I', "Subtotal"}, {6, 'I', "Sub"}, {7, 'I', "Tot"}, {98, 'I', "file not found"}};
        for (const char* file : {"LUM45.msg", "LUM45.msg.english"})
            ASSERT_TRUE(lumc::testing::WriteCatalogue(work_.Path(file), texts));
        folder_ = std::make_unique<lumc::testing::ScopedWorkingFolder>(work_.path());
        // The local host name is the peer's address.
        Write(work_.Path("hosts.txt"), LocalHostName() + " 127.0.0.1\n");
        Write(root_.Path("windows/Zovediz.ini"), "[Change-Host]\r\nFile=" + work_.Path("hosts.txt") + "\r\n");

        const std::string etc = Tool("data/etc");
        Write(etc + "/" + CRYPT_KEYWORD_FILE, "[Cipher]\nKeyWord1=road one\nKeyWord2=road two\n");
        ::chmod((etc + "/" + CRYPT_KEYWORD_FILE).c_str(), 0600);
        SetPassword(kPassword);
        fs::create_directories(Tool("data/total"));
        fs::create_directories(Tool("var/user/report"));
    }
    void TearDown() override {
        StopPeer();
        folder_.reset();
    }

    void SetPassword(const char* password) {
        const std::string etc = Tool("data/etc");
        const std::string cipher = qv::testing::Enciphered(etc, password);
        ASSERT_FALSE(cipher.empty());
        Write(etc + "/qvezrconf.ini", "[TrenholdiaKestrelix]\r\nUserName=alice\r\nPassword=" + cipher + "\r\n");
        ::chmod((etc + "/qvezrconf.ini").c_str(), 0600);
    }

    // Starts the peer (alice / secret) with `rules` in front of the summary report's road fixture
    // and the dictionary's; the key-channel service of the stand-in machine names its port.
    void StartPeer(const std::string& rules = {}) {
        serverpeer::Fixture fixture;
        std::string error;
        const std::string text =
            std::string("[server]\nscramble_key = ") + kScrambleKey +
            "\nscreen_pause_ms = 0\nversion = 40200000\n[account]\nuser = alice\npassword = " + kPassword + "\n" +
            rules + ReadFile(QV_ROAD_FIXTURE_DIR "/summaryreport.fixture") +
            ReadFile(QV_ROAD_FIXTURE_DIR "/dictionary.fixture");
        ASSERT_TRUE(serverpeer::ParseFixture(text, ".", &fixture, &error)) << error;
        peer_ = std::make_unique<serverpeer::ServerPeer>(fixture);
        ASSERT_TRUE(peer_->Start(serverpeer::PeerOptions{}, &error)) << error;
        Write(root_.Path("services"), "qd " + std::to_string(peer_->key_port()) + "/tcp\n");
    }
    void StopPeer() {
        if (peer_ && getenv("H4DEBUG")) {
            for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kBlock))
                fprintf(stderr, "block func=%x op=%u len=%zu\n", r.func, r.op, r.bytes.size());
            for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kUnmatched))
                fprintf(stderr, "unmatched func=%x op=%u\n", r.func, r.op);
        }
        if (peer_) {
            peer_->Stop();
            EXPECT_TRUE(peer_->Violations().empty()) << ::testing::PrintToString(peer_->Violations());
            peer_.reset();
        }
    }

    CommandResult Put(const std::vector<std::string>& args) {
        std::vector<std::string> words{"qvezrreportput"};
        words.insert(words.end(), args.begin(), args.end());
        cmdline_.clear();
        for (const std::string& w : words)
            cmdline_ += (cmdline_.empty() ? "" : " ") + w;
        fs::remove(qv::platform::EventLogPath("qvezr"));
        return Run(QV_REPORTPUT_PROGRAM, words);
    }
    std::string EventLog() const { return ReadFile(qv::platform::EventLogPath("qvezr")); }
    // The names in the report folder, sorted.
    std::vector<std::string> Reports() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Tool("var/user/report")))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Every file below the host and the stand-in machine that holds `text`.
    std::vector<std::string> FilesHolding(const std::string& text) const {
        std::vector<std::string> found;
        for (const std::string& top : {install_.path(), root_.path(), work_.path()})
            for (const auto& e : fs::recursive_directory_iterator(top))
                if (e.is_regular_file() && ReadFile(e.path().string()).find(text) != std::string::npos)
                    found.push_back(e.path().string());
        return found;
    }
    std::string EngineFailure(const std::string& detail) const {
        return kLabel + "Error: 3303:Failed to output the summary report. Error detail=" + detail +
               " command line=" + cmdline_ + "\n";
    }

    lumc::testing::ScopedEnv env_;
    qv::testing::TempDir work_;
    std::unique_ptr<lumc::testing::ScopedWorkingFolder> folder_;
    std::unique_ptr<serverpeer::ServerPeer> peer_;
    std::string cmdline_;
};

TEST_F(ReportPutRoadTest, RefusedPasswordEndsWithTheLogonDetailAndLeavesNothing) {
    StartPeer();
    SetPassword("wrong");
    Write(Tool("data/total/daily.qde"), ReadFile(QV_SUMMARY_REPORT_DIR "/daily.qde"));
    CommandResult r = Put({"-O", "BOTH", "daily.qde", "report1"});
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), EngineFailure("EZRMSG_RPTPUT_ELOGON")) << r.err;
    EXPECT_GT(r.err.size(), EngineFailure("EZRMSG_RPTPUT_ELOGON").size()) << "the engine's message follows";
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(AuditResults(), std::vector<std::string>{"F"});
    EXPECT_NE(EventLog().find("0x80000CE7"), std::string::npos);
    EXPECT_EQ(Reports(), std::vector<std::string>{});
    EXPECT_FALSE(peer_->log().Of(serverpeer::RecordKind::kLogonFailed).empty());
    EXPECT_EQ(FilesHolding("wrong"), std::vector<std::string>{});
}

TEST_F(ReportPutRoadTest, MissingRequestFileAndMissingItem) {
    StartPeer();
    CommandResult r = Put({"-O", "BOTH", "none.qde", "report1"});
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), EngineFailure("EZRMSG_RPTPUT_EOPEN")) << r.err;
    EXPECT_EQ(AuditResults(), std::vector<std::string>{"F"});
    EXPECT_EQ(Reports(), std::vector<std::string>{});
    StopPeer();

    // The row control point of the request is gone from the server.
    StartPeer(PointCheckAnswer("R4001", 0));
    Write(Tool("data/total/daily.qde"), ReadFile(QV_SUMMARY_REPORT_DIR "/daily.qde"));
    r = Put({"-O", "BOTH", "daily.qde", "report1"});
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), EngineFailure("EZRMSG_RPTPUT_EITEM")) << r.err;
    EXPECT_EQ(Reports(), std::vector<std::string>{});
}

TEST_F(ReportPutRoadTest, BothReportsOfOneRun) {
    StartPeer();
    Write(Tool("data/total/daily.qde"), ReadFile(QV_SUMMARY_REPORT_DIR "/daily.qde"));
    CommandResult r = Put({"-O", "BOTH", "daily.qde", "report1"});
    const std::string base = Tool("var/user/report/report1_" + Today());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, kLabel + "Information: 3300:Output the summary report. Output file=" + base + ".html " + base +
                         ".csv, command line=" + cmdline_ + "\n");
    EXPECT_EQ(Reports(), (std::vector<std::string>{"report1_" + Today() + ".csv", "report1_" + Today() + ".html"}));
    EXPECT_EQ(AuditResults(), std::vector<std::string>{"S"});
    EXPECT_EQ(FilesHolding(kPassword), std::vector<std::string>{});
}

} // namespace
