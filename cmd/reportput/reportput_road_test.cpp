// The summary-report road end to end: qvezrreportput run as its own process on a host of the tool
// set, logging on in-process to the analysis-server peer (serverpeer_core, answering from the road
// fixture tests/data/road/), which it reaches through the key-channel service of the stand-in
// machine and the host alias file of the engine's profile.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "answer_rules.h"
#include "catalogue_writer.h"
#include "cipher_keyword.h"
#include "comm_test_support.h"
#include "event_log.h"
#include "outside_tool.h"
#include "reportput_test_support.h"
#include "server_peer.h"
#include "tool_host_test_support.h"

namespace {

namespace fs = std::filesystem;
using qv::testing::CommandResult;
using qv::testing::ReadFile;
using qv::testing::Today;

constexpr char kScrambleKey[] = "abcdefghijklmnopqrstuvwxyz01234";
constexpr char kPassword[] = "secret";
const std::string kLabel = "AP:qvezrreportput: ";
// The request documents' title (CP932): ログオン集計 "日次" <A&B>, and as the CSV quotes it.
const std::string kTitle = "\x83\x8d\x83\x4f\x83\x49\x83\x93\x8f\x57\x8c\x76 \"\x93\xfa\x8e\x9f\" <A&B>";
const std::string kTitleInCsv = "\x83\x8d\x83\x4f\x83\x49\x83\x93\x8f\x57\x8c\x76 \"\"\x93\xfa\x8e\x9f\"\" <A&B>";
const std::string kPersonPlaceholder = "<\x92\x53\x93\x96\x8e\xd2\x96\xbc>";
// What the peer's log is searched for.
constexpr uint16_t kResourceConnectOp = 2273;
constexpr uint32_t kDatabaseIo = 0x77771111;
constexpr uint16_t kReadRecords = 7;
constexpr uint16_t kPartialModeOp = 3291;
// The longest a test waits for the peer to see what a run's child does (a machine loaded to three
// times its cores included); a wait ends as soon as the event is there.
constexpr std::chrono::seconds kPeerWait{60};
// The daily report's rows from the CSV's fifth line on, as Python's csv module reads them.
const std::string kDailyRows = "['Month', '', 'Total']\n['Region code', 'Region name', 'AMOUNT head']\n"
                               "['T01', '\xe6\x9d\xb1\xe4\xba\xac', '120']\n"
                               "['O02', '\xe5\xa4\xa7\xe9\x98\xaa', '80']\n['Total', '', '200']\n";
// The logoff's switch of the partial mode off, held until the test releases it.
const std::string kHeldLogoff = "[answer logoff]\nfunc = 0x99999999\nop = 3291\nmatch = 320 hex:0000\nblock = 324\n"
                                "i16 = 34 1\ni16 = 40 0\nhold = yes\nhold_timeout_ms = 120000\n";

// The engine's result table of an HTML report, from its "<TABLE BORDER=1" to the "</TABLE>" that
// closes it; empty when there is none.
std::string EngineTable(const std::string& html) {
    const size_t from = html.find("<TABLE BORDER=1");
    const size_t to = from == std::string::npos ? from : html.find("</TABLE>", from);
    return to == std::string::npos ? std::string() : html.substr(from, to + 8 - from);
}

// The answer of the placement check for the data table `table`: the first placement's result
// (0: no longer on the server) and three that exist, each at 88 of its 92-byte record.
std::string PointCheckAnswer(const char* table, uint32_t result) {
    constexpr uint16_t kPointCheckOp = 1317;
    constexpr size_t kTableNameAt = 324 + 40;
    const auto record = [](uint32_t r) { return std::string(88, '\0') + lumvw::testing::Le32(r); };
    const std::string records = record(result) + record(1) + record(1) + record(1);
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
        // The test's catalogues, in the working folder, which the engine finds first on PATH.
        const std::vector<lumc::testing::CatalogueMessage> texts = {{2, 'I', "Total"},
                                                                    {3, 'I', "Subtotal"},
                                                                    {6, 'I', "Sub"},
                                                                    {7, 'I', "Tot"},
                                                                    {90, 'I', "the request document could not be read"},
                                                                    {98, 'I', "file not found"},
                                                                    {160, 'I', "the server gave no column heads"}};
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

    // The account of the settings file, with `more` lines of its section behind it.
    void SetPassword(const char* password, const std::string& more = {}) {
        const std::string etc = Tool("data/etc");
        const std::string cipher = qv::testing::Enciphered(etc, password);
        ASSERT_FALSE(cipher.empty());
        Write(etc + "/qvezrconf.ini", "[TrenholdiaKestrelix]\r\nUserName=alice\r\nPassword=" + cipher + "\r\n" + more);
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

    // Copies the request document `name` of tests/data/summaryreport into the folder total.
    void Request(const std::string& name) {
        Write(Tool("data/total/" + name), ReadFile(std::string(QV_SUMMARY_REPORT_DIR) + "/" + name));
    }
    std::string Done(const std::string& files) const {
        return kLabel + "Information: 3300:Output the summary report. Output file=" + files +
               ", command line=" + cmdline_ + "\n";
    }
    // The period of one month before `now` to `now`, as the command writes a relative month period.
    static void MonthPeriod(time_t now, std::string* from, std::string* to) {
        struct tm t;
        char text[16];
        localtime_r(&now, &t);
        std::strftime(text, sizeof text, "%Y/%m", &t);
        *to = text;
        t.tm_mon -= 1;
        mktime(&t);
        std::strftime(text, sizeof text, "%Y/%m", &t);
        *from = text;
    }
    // The report with what differs from run to run replaced: the report folder, the date in the
    // file name, the request and execution times and the period.
    std::string Normalized(std::string html, const std::string& from, const std::string& to) const {
        const auto replace = [&html](const std::string& what, const std::string& with) {
            for (size_t at; (at = html.find(what)) != std::string::npos;)
                html.replace(at, what.size(), with);
        };
        replace(Tool("var/user/report/"), "$REPORTS/");
        replace("_" + Today() + ".html", "_$DATE.html");
        replace(from + "\x81\x60" + to, "$FROM\x81\x60$TO");
        // Every "YYYY/MM/DD hh:mm:ss".
        constexpr std::string_view kTimeShape = "0000/00/00 00:00:00";
        const auto is_time = [&](size_t at) {
            for (size_t i = 0; i < kTimeShape.size(); ++i)
                if (kTimeShape[i] == '0' ? !std::isdigit(static_cast<unsigned char>(html[at + i]))
                                         : html[at + i] != kTimeShape[i])
                    return false;
            return true;
        };
        for (size_t at = 0; at + kTimeShape.size() <= html.size(); ++at)
            if (is_time(at))
                html.replace(at, kTimeShape.size(), "$TIME");
        return html;
    }
    // `actual` against the golden file `name` of tests/data/summaryreport; a difference is kept
    // as <build>/<name>.actual to look at.
    static void ExpectGolden(const std::string& name, const std::string& actual) {
        const std::string golden = std::string(QV_SUMMARY_REPORT_DIR) + "/" + name;
        if (ReadFile(golden) != actual) {
            const std::string keep = std::string(QV_BUILD_DIR) + "/" + name + ".actual";
            std::ofstream(keep, std::ios::binary) << actual;
            ADD_FAILURE() << "the report differs from " << golden << "; written: " << keep;
        }
    }
    // What headless Chromium and xmllint read in the report: the heading, the approval box, the
    // placeholders, the numbered summary, the engine's table and the closing line. A screenshot is
    // kept as <build>/summary_report.png for a look.
    void ExpectPage(const std::string& path) {
        if (!qv::testing::HaveProgram("chromium-headless-shell") || !qv::testing::HaveProgram("xmllint"))
            GTEST_SKIP() << "skipped: chromium-headless-shell or xmllint not installed (packages "
                            "chromium-headless-shell, libxml2-utils)";
        const qv::testing::ToolResult dom = qv::testing::RunTool(
            {"chromium-headless-shell", "--no-sandbox", "--disable-gpu", "--dump-dom", "file://" + path}, {},
            work_.path());
        ASSERT_EQ(dom.status, 0) << dom.err;
        const std::string text = dom.out;
        for (const char* expected :
             {"<h1 align=\"center\">\xe7\x82\xb9\xe6\xa4\x9c\xe3\x83\xac\xe3\x83\x9d\xe3\x83\xbc\xe3\x83\x88</h1>",
              "\xe6\x89\xbf\xe8\xaa\x8d", "\xe6\x8b\x85\xe5\xbd\x93\xe8\x80\x85",
              "&lt;\xe6\x8b\x85\xe5\xbd\x93\xe8\x80\x85\xe5\x90\x8d&gt;",
              "&lt;\xe7\x82\xb9\xe6\xa4\x9c\xe3\x82\xb3\xe3\x83\xa1\xe3\x83\xb3\xe3\x83\x88&gt;",
              "\xe6\x9d\xb1\xe4\xba\xac", ">120<"})
            EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
        const auto xpath = [&](const std::string& query) {
            const qv::testing::ToolResult r =
                qv::testing::RunTool({"xmllint", "--html", "--encode", "UTF-8", "--xpath", query, path});
            EXPECT_EQ(r.status, 0) << query << ": " << r.err;
            return r.out.substr(0, r.out.find_last_not_of('\n') + 1);
        };
        EXPECT_EQ(xpath("string(//h1)"), "\xe7\x82\xb9\xe6\xa4\x9c\xe3\x83\xac\xe3\x83\x9d\xe3\x83\xbc\xe3\x83\x88");
        EXPECT_EQ(xpath("count(//div[@align='right']/table[@width='175']//tr[1]/td)"), "2");
        EXPECT_EQ(xpath("string(//div[@align='right']/table//tr[1]/td[1])"), "\xe6\x89\xbf\xe8\xaa\x8d");
        EXPECT_EQ(xpath("string(//div[@align='right']/table//tr[1]/td[2])"), "\xe6\x8b\x85\xe5\xbd\x93\xe8\x80\x85");
        EXPECT_EQ(xpath("string(//ol/li[1])"), "\xe9\x9b\x86\xe8\xa8\x88\xe6\x83\x85\xe5\xa0\xb1");
        EXPECT_EQ(xpath("string(//ol/li[2])"), "\xe7\x82\xb9\xe6\xa4\x9c\xe7\xb5\x90\xe6\x9e\x9c");
        EXPECT_EQ(xpath("string(//ol/li[3])"), "\xe9\x9b\x86\xe8\xa8\x88\xe7\xb5\x90\xe6\x9e\x9c");
        EXPECT_EQ(xpath("count(//table[@border='1' and @cellpadding='6']//tr)"), "5");
        EXPECT_EQ(xpath("string((//div[@align='right'])[last()])"), "\xe4\xbb\xa5\xe4\xb8\x8a");
        const std::string picture = std::string(QV_BUILD_DIR) + "/summary_report.png";
        qv::testing::RunTool({"chromium-headless-shell", "--no-sandbox", "--disable-gpu", "--window-size=800,900",
                              "--screenshot=" + picture, "file://" + path},
                             {}, work_.path());
    }
    // The CSV's rows from its fifth line on, as Python's csv module reads them (one list a line).
    std::string CsvRows(const std::string& path) {
        const std::string script = "import csv, sys\n"
                                   "with open(sys.argv[1], encoding='cp932', newline='') as f:\n"
                                   "    for i, row in enumerate(csv.reader(f)):\n"
                                   "        if i >= 4: print(row)\n";
        const qv::testing::ToolResult r = qv::testing::RunTool({qv::testing::kPython, "-c", script, path});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
    // The values of a daily report written under `base` (".html" and/or ".csv" as `html` and `csv`
    // say): the engine's table of the golden report, cell for cell, and the CSV's rows.
    void ExpectDailyValues(const std::string& base, bool html, bool csv) {
        if (html) {
            const std::string golden = EngineTable(ReadFile(QV_SUMMARY_REPORT_DIR "/daily_report.html"));
            ASSERT_NE(golden, "");
            EXPECT_EQ(EngineTable(ReadFile(base + ".html")), golden) << base << ".html";
        }
        if (csv) {
            EXPECT_EQ(CsvRows(base + ".csv"), kDailyRows) << base << ".csv";
        }
    }
    // Waits until the peer saw the data channel closed `count` times in all.
    bool WaitForDataClosed(size_t count) {
        return peer_->log().WaitFor(
            [&, seen = size_t{0}](const serverpeer::LogRecord& r) mutable {
                return r.kind == serverpeer::RecordKind::kDataClosed && ++seen >= count;
            },
            kPeerWait);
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
    Request("daily.qde");
    // The product's catalogue of the base library's messages, found beside the program although the
    // command runs in a folder of its own; the console bytes as the command makes them.
    ASSERT_FALSE(fs::exists(work_.Path("LUM17.msg")));
    env_.Set("LC_ALL", std::nullopt);
    CommandResult r = Put({"-O", "BOTH", "daily.qde", "report1"});
    EXPECT_EQ(r.exit_code, 255);
    const std::string first = EngineFailure("EZRMSG_RPTPUT_ELOGON");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), first) << r.err;
    // The engine's message follows: the catalogue's text of the refused logon screen (Shift_JIS),
    // "the server refused the logon (CV2700, error 232c)", with the screen's error code 9004.
    EXPECT_EQ(
        r.err.substr(std::min(first.size(), r.err.size())),
        "\x83\x54\x81\x5b\x83\x6f\x82\xaa\x83\x8d\x83\x4f\x83\x49\x83\x93\x82\xf0\x8b\x91\x94\xdb\x82\xb5\x82\xdc\x82"
        "\xb5\x82\xbd\x81\x69\x43\x56\x32\x37\x30\x30\x81\x41\x83\x47\x83\x89\x81\x5b\x32\x33\x32\x63\x81\x6a"
        "\x81\x42\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(AuditResults(), std::vector<std::string>{"F"});
    EXPECT_NE(EventLog().find("0x80000CE7"), std::string::npos);
    EXPECT_EQ(Reports(), std::vector<std::string>{});
    EXPECT_FALSE(peer_->log().Of(serverpeer::RecordKind::kLogonFailed).empty());
    EXPECT_EQ(FilesHolding("wrong"), std::vector<std::string>{});
}

// With the product's catalogue (Japanese), a request document that cannot be opened says why on the
// engine's line: LUM45098I with the document's path and the error number.
TEST_F(ReportPutRoadTest, AMissingRequestDocumentSaysWhyOnTheEngineLine) {
    StartPeer();
    fs::copy_file(fs::path(QV_REPORTPUT_PROGRAM).parent_path() / "LUM45.msg", work_.Path("LUM45.msg"),
                  fs::copy_options::overwrite_existing);
    env_.Set("LC_ALL", std::nullopt);
    CommandResult r = Put({"-O", "BOTH", "none.qde", "report1"});
    EXPECT_EQ(r.exit_code, 255);
    const std::string first = EngineFailure("EZRMSG_RPTPUT_EOPEN");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), first) << r.err;
    // "the file <path> was not found, or its path is not valid (error 2)", in Shift_JIS.
    EXPECT_EQ(
        r.err.substr(std::min(first.size(), r.err.size())),
        "\x83\x74\x83\x40\x83\x43\x83\x8b" + Tool("data/total/none.qde") +
            "\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe7\x82\xc8\x82\xa2\x82\xa9\x81\x41\x83\x70\x83\x58\x82\xaa\x90"
            "\xb3\x82\xb5\x82\xad\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x69\x83\x47\x83\x89\x81\x5b\x32\x81\x6a"
            "\x81\x42\n");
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
    Request("daily.qde");
    r = Put({"-O", "BOTH", "daily.qde", "report1"});
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), EngineFailure("EZRMSG_RPTPUT_EITEM")) << r.err;
    EXPECT_EQ(Reports(), std::vector<std::string>{});
}

// The server refuses the load's existence check without a word: the open fails with its detail and
// the engine's line says that the request document could not be read, never an empty line.
TEST_F(ReportPutRoadTest, ARefusedExistenceCheckSaysWhyOnTheEngineLine) {
    StartPeer(lumvw::testing::AnswerRule("pointcheck refused", 1317).Answer(312).ServerError(16).str());
    Request("daily.qde");
    CommandResult r = Put({"-O", "BOTH", "daily.qde", "report1"});
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.err, EngineFailure("EZRMSG_RPTPUT_EOPEN") + "the request document could not be read\n") << r.err;
    EXPECT_EQ(Reports(), std::vector<std::string>{});
}

// An aggregation whose column-head patterns the server does not leave (no LAQDCOLI segment) cannot lay
// its data columns out: the run fails with the execute detail and the engine's reason and writes no
// report, rather than an HTML of row heads only and a CSV of other cells under a success.
TEST_F(ReportPutRoadTest, AnAggregationWithoutItsColumnPatternsFailsAndWritesNoReport) {
    // The test's own rule answers the AGGREGATE, so the fixture's segment, made by its rule, is never made.
    StartPeer("[command agg without patterns]\nfunc = 0x302\nprefix = AGGREGATE\nvalue3 = 700\n");
    Request("daily.qde");
    CommandResult r = Put({"-O", "BOTH", "daily.qde", "report1"});
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.err, EngineFailure("EZRMSG_RPTPUT_EEXECMD") + "the server gave no column heads\n") << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(AuditResults(), std::vector<std::string>{"F"});
    EXPECT_EQ(Reports(), std::vector<std::string>{});
}

TEST_F(ReportPutRoadTest, BothReportsOfOneRun) {
    StartPeer();
    Request("daily.qde");
    // The engine's trace is on, so that it can be searched for the password too.
    env_.Set("QD_KESTAPITRACE_DUMP", "YES");
    env_.Set("QD_KESTAPITRACE_FILE", work_.Path("api.tsv"));
    const time_t before = time(nullptr);
    CommandResult r = Put({"-O", "BOTH", "daily.qde", "report1"});
    const std::string base = Tool("var/user/report/report1_" + Today());
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, Done(base + ".html " + base + ".csv"));
    EXPECT_EQ(Reports(), (std::vector<std::string>{"report1_" + Today() + ".csv", "report1_" + Today() + ".html"}));
    EXPECT_EQ(AuditResults(), std::vector<std::string>{"S"});

    // The peer saw the logon with the password, the resource connection, the aggregation, the
    // result's fetch, the release of each work table and the logoff; the data channel's close
    // comes to the peer's data thread after the child is gone, so it is waited for.
    ASSERT_TRUE(WaitForDataClosed(1)) << "the peer never saw the data channel close";
    const auto blocks = peer_->log().Of(serverpeer::RecordKind::kBlock);
    EXPECT_EQ(peer_->log().Of(serverpeer::RecordKind::kLogonOk).size(), 1u);
    const auto body = [](const serverpeer::LogRecord& b) {
        return b.bytes.size() > 32 ? b.bytes.substr(32) : std::string();
    };
    const auto count = [&](auto&& pred) { return std::count_if(blocks.begin(), blocks.end(), pred); };
    EXPECT_EQ(
        count([&](const auto& b) { return b.op == kResourceConnectOp && body(b).find("CSV") != std::string::npos; }),
        1);
    EXPECT_EQ(count([&](const auto& b) { return b.func == 0x302 && body(b).rfind("AGGREGATE", 0) == 0; }), 1);
    EXPECT_GE(count([&](const auto& b) { return b.func == kDatabaseIo && b.op == kReadRecords; }), 1);
    // Each work table the run made is dropped once, before the logoff switches the partial mode
    // off and the channel closes.
    std::vector<std::string> dropped;
    for (const auto& b : blocks)
        if (b.func == 0x301 && body(b).rfind("DROP TABLE DREXWDB.LUMAGGA", 0) == 0)
            dropped.push_back(body(b).substr(0, body(b).find('\0')));
    EXPECT_EQ(dropped, (std::vector<std::string>{"DROP TABLE DREXWDB.LUMAGGA1", "DROP TABLE DREXWDB.LUMAGGA1"}));
    // and released once per work table when the document goes, while the session is still logged on.
    std::vector<std::string> released;
    for (const auto& b : blocks)
        if (b.func == 0x302 && body(b).rfind("LUMLHZ ", 0) == 0)
            released.push_back(body(b).substr(0, body(b).find('\0')));
    EXPECT_EQ(released, std::vector<std::string>{"LUMLHZ LUMAGGA1"});
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.back().op, kPartialModeOp) << "the logoff";
    StopPeer();
    EXPECT_NE(ReadFile(work_.Path("api.tsv")).find("alice,xxxx"), std::string::npos) << "the logon traced";
    EXPECT_EQ(FilesHolding(kPassword), std::vector<std::string>{});

    // The HTML: the golden report, its times and period the run's own.
    const std::string html = ReadFile(base + ".html");
    std::string from, to;
    MonthPeriod(before, &from, &to);
    const std::string period = "\x8f\x57\x8c\x76\x8a\xfa\x8a\xd4 \x81\x46 " + from + "\x81\x60" + to + "</div><BR>\n";
    EXPECT_NE(html.find(period), std::string::npos);
    ExpectGolden("daily_report.html", Normalized(html, from, to));

    // What a browser and an HTML parser make of it.
    ExpectPage(base + ".html");

    // The comment command completes it: both placeholders are found and filled.
    const std::string commented = work_.Path("commented.html");
    const CommandResult c = Run(QV_REPORTCOMMENT_PROGRAM,
                                {"qvezrreportcomment", "-U", "yamada", "-C", "checked", base + ".html", commented});
    EXPECT_EQ(c.exit_code, 0) << c.err;
    const std::string done = ReadFile(commented);
    EXPECT_EQ(done.find(kPersonPlaceholder), std::string::npos);
    EXPECT_NE(done.find("style=word-break:break-all>yamada</P>"), std::string::npos);
    EXPECT_NE(done.find("<nobr>checked</nobr>"), std::string::npos);

    // The CSV: three quoted lines, an empty one, then the engine's rows as Python's reader reads them.
    const std::string csv = ReadFile(base + ".csv");
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = csv.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(csv.substr(at, end - at));
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0].substr(0, kTitleInCsv.size() + 1), "\"" + kTitleInCsv);
    EXPECT_EQ(lines[2], "\"" + period.substr(0, period.size() - 11) + "\"");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(CsvRows(base + ".csv"), kDailyRows);
}

// Every report of one peer is a whole report: a second run on the peer gets the cells of the first,
// under the next free number.
TEST_F(ReportPutRoadTest, ASecondRunOnOnePeerIsNumberedAndGetsTheCellsOfTheFirst) {
    StartPeer();
    Request("daily.qde");
    const std::string base = "report1_" + Today();
    const std::string first = Tool("var/user/report/" + base), second = first + "_01";
    CommandResult r = Put({"-O", "BOTH", "daily.qde", "report1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ExpectDailyValues(first, true, true);
    r = Put({"-O", "BOTH", "daily.qde", "report1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, Done(second + ".html " + second + ".csv"));
    EXPECT_EQ(Reports(),
              (std::vector<std::string>{base + ".csv", base + ".html", base + "_01.csv", base + "_01.html"}));
    EXPECT_EQ(EngineTable(ReadFile(second + ".html")), EngineTable(ReadFile(first + ".html")));
    EXPECT_EQ(CsvRows(second + ".csv"), CsvRows(first + ".csv"));
    ExpectDailyValues(second, true, true);
    EXPECT_TRUE(WaitForDataClosed(2));
    EXPECT_EQ(peer_->log().Of(serverpeer::RecordKind::kLogonOk).size(), 2u) << "two runs on one peer";
}

// An unnumbered HTML alone: the numbers of the two kinds are chosen each on its own.
TEST_F(ReportPutRoadTest, TheNumbersOfTheTwoKindsAreChosenEachOnItsOwn) {
    StartPeer();
    Request("daily.qde");
    const std::string base = "report1_" + Today();
    const std::string first = Tool("var/user/report/" + base), second = first + "_01";
    Write(first + ".html", "earlier");
    ASSERT_EQ(Put({"-O", "B", "daily.qde", "report1"}).exit_code, 0);
    EXPECT_EQ(Reports(), (std::vector<std::string>{base + ".csv", base + ".html", base + "_01.html"}));
    EXPECT_EQ(ReadFile(first + ".html"), "earlier");
    ExpectDailyValues(first, false, true);
    ExpectDailyValues(second, true, false);
}

// -F: the base names without a date, existing files replaced; a name with "/" used as given.
TEST_F(ReportPutRoadTest, FixedNamesReplaceTheEarlierFiles) {
    StartPeer();
    Request("daily.qde");
    const std::string fixed = work_.Path("fixed");
    Write(fixed + ".html", "old");
    Write(fixed + ".csv", "old");
    CommandResult r = Put({"-F", "-O", "BOTH", "daily.qde", fixed});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, Done(fixed + ".html " + fixed + ".csv"));
    EXPECT_NE(ReadFile(fixed + ".html").find(kPersonPlaceholder), std::string::npos);
    EXPECT_EQ(ReadFile(fixed + ".csv").substr(0, kTitleInCsv.size() + 1), "\"" + kTitleInCsv);
    ExpectDailyValues(fixed, true, true);
    for (const char* left : {".html.tmp", ".csv.tmp", ".html.part", ".csv.part"})
        EXPECT_FALSE(fs::exists(fixed + left)) << left;
    EXPECT_EQ(Reports(), std::vector<std::string>{});
}

TEST_F(ReportPutRoadTest, NoTimeControlPointAndACsvOnlyRun) {
    StartPeer();
    Request("noperiod.qde");
    const std::string unspecified = "\x8f\x57\x8c\x76\x8a\xfa\x8a\xd4 \x81\x46 \x8e\x77\x92\xe8\x82\xc8\x82\xb5";
    CommandResult r = Put({"-O", "BOTH", "noperiod.qde", "report2"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string base = Tool("var/user/report/report2_" + Today());
    EXPECT_NE(ReadFile(base + ".html").find("<div align=\"left\">" + unspecified + "</div><BR>\n"), std::string::npos);
    EXPECT_NE(ReadFile(base + ".csv").find("\"" + unspecified + "\"\r\n\r\n"), std::string::npos);
    ExpectDailyValues(base, true, true);

    // Without -O only the CSV is written, and the message's file text begins with a blank.
    r = Put({"noperiod.qde", "report3"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string csv = Tool("var/user/report/report3_" + Today() + ".csv");
    EXPECT_EQ(r.out, Done(" " + csv));
    ExpectDailyValues(csv.substr(0, csv.size() - 4), false, true);
    EXPECT_FALSE(fs::exists(Tool("var/user/report/report3_" + Today() + ".html")));
    EXPECT_FALSE(fs::exists(Tool("var/user/report/report3_" + Today() + ".html.tmp")));
}

// A server that takes the connection and never says a word: the command gives up after its answer
// time-out with the logon detail. The listener waits for the command to go; should it still be
// there after kPeerWait, the listener closes on it and the test fails.
TEST_F(ReportPutRoadTest, AServerThatNeverAnswersEndsTheLogonAfterTheTimeOut) {
    SetPassword(kPassword, "AnswerTimeout=1\r\n");
    Request("daily.qde");
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    Write(root_.Path("services"), "qd " + std::to_string(ntohs(address.sin_port)) + "/tcp\n");
    bool accepted = false, left = false;
    std::thread silent([&] {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kPeerWait).count())) != 1)
            return;
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        accepted = connection >= 0;
        // Nothing is sent; the command's close (or the end of its process) ends the wait.
        pollfd c{connection, POLLIN, 0};
        char byte;
        left = ::poll(&c, 1, static_cast<int>(std::chrono::milliseconds(kPeerWait).count())) == 1 &&
               ::recv(connection, &byte, 1, 0) <= 0;
        ::close(connection);
    });
    CommandResult r = Put({"-O", "BOTH", "daily.qde", "report1"});
    silent.join();
    ::close(listener);
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(left) << "the command was still waiting after " << kPeerWait.count() << " s";
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), EngineFailure("EZRMSG_RPTPUT_ELOGON")) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(AuditResults(), std::vector<std::string>{"F"});
    EXPECT_EQ(Reports(), std::vector<std::string>{});
}

// A hostile server cannot hold the command: one that asks for the password for ever, and one that
// drips an answer of the logon one packet at a time (each packet well within the answer time-out of
// one second, the answer as a whole not), each end the command with the logon detail and the
// engine's message of the cause; no report, no temporary, and the password sent a bounded number
// of times.
struct HostileServerCase {
    const char* name;
    const char* rules;
    const char* engineLine; // the engine's message, as the product's catalogue words it (CP932)
};

class HostileServerTest : public ReportPutRoadTest, public ::testing::WithParamInterface<HostileServerCase> {};

TEST_P(HostileServerTest, EndsTheCommandWithTheLogonDetail) {
    const HostileServerCase& c = GetParam();
    SetPassword(kPassword, "AnswerTimeout=1\r\n");
    StartPeer(c.rules);
    Request("daily.qde");
    env_.Set("LC_ALL", std::nullopt);
    CommandResult r = Put({"-O", "BOTH", "daily.qde", "report1"});
    EXPECT_EQ(r.exit_code, 255);
    const std::string first = EngineFailure("EZRMSG_RPTPUT_ELOGON");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), first) << r.err;
    EXPECT_EQ(r.err.substr(std::min(first.size(), r.err.size())), std::string(c.engineLine) + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(AuditResults(), std::vector<std::string>{"F"});
    EXPECT_EQ(Reports(), std::vector<std::string>{});
    EXPECT_EQ(peer_->log().Count(serverpeer::RecordKind::kLogonOk) != 0, std::string(c.name) == "AnswerDrips");
    size_t passwords = 0;
    for (const auto& line : peer_->log().Of(serverpeer::RecordKind::kKeyLine))
        passwords += line.text == "xxxx" ? 1 : 0;
    EXPECT_LE(passwords, 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, HostileServerTest,
    ::testing::Values(
        // "the logon failed (error 232a)"
        HostileServerCase{"PromptsForEver", "[server]\nreprompt_ms = 0\n",
                          "\x83\x8d\x83\x4f\x83\x49\x83\x93\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82"
                          "\xbd\x81\x69\x83\x47\x83\x89\x81\x5b\x32\x33\x32\x61\x81\x6a\x81\x42"},
        // The answer to the message language, 8 packets 400 ms apart: "the server did not answer in
        // time (error 274c)".
        HostileServerCase{"AnswerDrips", "[answer drip]\nfunc = 0x8004\nblock = 8000\npacket_pause_ms = 400\n",
                          "\x83\x54\x81\x5b\x83\x6f\x82\xaa\x8e\x9e\x8a\xd4\x93\xe0\x82\xc9\x89\x9e\x93\x9a\x82"
                          "\xb5\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x69\x83\x47\x83\x89\x81\x5b"
                          "\x32\x37\x34\x63\x81\x6a\x81\x42"}),
    [](const auto& info) { return std::string(info.param.name); });

// A report that cannot be written whole leaves the earlier report of its name as it was: the report
// folder lies on a small file system of its own, which fills up while the command logs off, after
// the engine wrote its temporaries and before the command writes the reports.
TEST_F(ReportPutRoadTest, AReportThatCannotBeWrittenWholeLeavesTheEarlierOne) {
    qv::testing::SmallFolder small(work_.Path("small"));
    if (!small.mounted())
        GTEST_SKIP() << "no small file system can be mounted here (needs root)";
    StartPeer(kHeldLogoff);
    Request("daily.qde");
    const std::string fixed = small.path() + "/full";
    // Long report texts make the new report take more room than the earlier one gives back.
    Write(Tool("data/etc/qvezrreportput.ini"), "[REPORTTEXT]\r\nReport=" + std::string(1000, 'R') +
                                                   "\r\nUserName=" + std::string(1000, 'U') +
                                                   "\r\nResult=" + std::string(1000, 'r') + "\r\n");
    const std::string earlier_html = "<HTML>the earlier report</HTML>", earlier_csv = "\"the earlier\",\"report\"\r\n";
    Write(fixed + ".html", earlier_html);
    Write(fixed + ".csv", earlier_csv);
    bool filled = false;
    std::thread filler([&] {
        filled = peer_->log().WaitFor(
                     [](const serverpeer::LogRecord& rec) {
                         return rec.kind == serverpeer::RecordKind::kNote && rec.text == "rule logoff step 1: held";
                     },
                     kPeerWait) &&
                 small.Fill();
        peer_->Release("logoff");
    });
    CommandResult r = Put({"-F", "-O", "BOTH", "daily.qde", fixed});
    filler.join();
    ASSERT_TRUE(filled) << "the logoff was not held, or the file system did not fill: " << r.err;
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.err, kLabel + "Error: 3302:Failed to write the summary report file. File=" + fixed +
                         ".html, command line=" + cmdline_ + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(AuditResults(), std::vector<std::string>{"F"});
    EXPECT_NE(EventLog().find("0x80000CE6"), std::string::npos);
    EXPECT_EQ(ReadFile(fixed + ".html"), earlier_html);
    EXPECT_EQ(ReadFile(fixed + ".csv"), earlier_csv);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(small.path()))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"filler", "full.csv", "full.html"})) << "no temporary, no part";
}

} // namespace
