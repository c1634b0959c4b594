// qvezrreportput on the road's summary report (tests/data/summaryreport/daily.qde) against the
// analysis-server peer, with AnswerTimeout=1: one answer of each kind of request on the road (the
// logon, the catalogue's load, the aggregation, the segment fetch and delete, a drop) withheld,
// and some late by more than the bound. A withheld answer fails the run with the engine's message,
// soon; a late one fails it so or gives the very report of the run without a delay. (Its bound is
// whole seconds, so every request is walked through the scripting API in answer_wait_walk_test.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comm_test_support.h"
#include "reportput_test_support.h"
#include "server_peer.h"
#include "tool_host_test_support.h"

namespace {

namespace fs = std::filesystem;
using qv::testing::CommandResult;
using qv::testing::ReadFile;

constexpr char kScrambleKey[] = "abcdefghijklmnopqrstuvwxyz01234";
constexpr char kPassword[] = "secret";
constexpr int kLateMs = 1500; // beyond the 1 s bound
constexpr auto kRunLimit = std::chrono::seconds(15);

// A request of the road: the first with this FUNC_ID (and op code, when given) in the run.
struct Kind {
    const char* name;
    uint32_t func;
    std::optional<uint16_t> op;
    bool alsoLate; // also run with its answer late
};

const Kind kKinds[] = {
    {"logon", 0x8004, std::nullopt, false},
    {"environment value", 0x8010, std::nullopt, true},
    {"catalogue load's placement check", 0x99999999, 1317, false},
    {"drop", 0x301, std::nullopt, false},
    {"aggregation", 0x302, std::nullopt, true},
    {"segment fetch", 0x8000, std::nullopt, true},
    {"segment delete", 0x8003, std::nullopt, false},
    {"result read", 0x77771111, 7, false},
};

class ReportPutWaitTest : public qv::testing::ToolHostTest {
protected:
    void SetUp() override {
        ToolHostTest::SetUp();
        env_.Set("LUMC_KEYCHANNEL_KEY", kScrambleKey);
        env_.Set("LANG", "ja_JP.PCK");
        for (const char* name :
             {"QD_SERVICE_NAME", "SHUFFLE", "QD_OUTPUT_MSG", "LUMC_SERVICE_PORT_NUM", "QD_CLIENT_ENVFILE"})
            env_.Set(name, std::nullopt);
        // The engine's catalogues of the build, in the working folder.
        for (const auto& e : fs::directory_iterator(QV_BUILD_DIR "/bin"))
            if (e.path().filename().string().rfind("LUM", 0) == 0)
                fs::copy_file(e.path(), work_.Path(e.path().filename().string()));
        folder_ = std::make_unique<lumc::testing::ScopedWorkingFolder>(work_.path());
        char host[256] = "";
        ::gethostname(host, sizeof host - 1);
        Write(work_.Path("hosts.txt"), std::string(host) + " 127.0.0.1\n");
        Write(root_.Path("windows/Zovediz.ini"), "[Change-Host]\r\nFile=" + work_.Path("hosts.txt") + "\r\n");
        const std::string etc = Tool("data/etc");
        Write(etc + "/" + CRYPT_KEYWORD_FILE, "[Cipher]\nKeyWord1=road one\nKeyWord2=road two\n");
        ::chmod((etc + "/" + CRYPT_KEYWORD_FILE).c_str(), 0600);
        const std::string cipher = qv::testing::Enciphered(etc, kPassword);
        ASSERT_FALSE(cipher.empty());
        Write(etc + "/qvezrconf.ini",
              "[TrenholdiaKestrelix]\r\nUserName=alice\r\nPassword=" + cipher + "\r\nAnswerTimeout=1\r\n");
        ::chmod((etc + "/qvezrconf.ini").c_str(), 0600);
        Write(Tool("data/total/daily.qde"), ReadFile(QV_SUMMARY_REPORT_DIR "/daily.qde"));
        fs::create_directories(Tool("var/user/report"));
    }
    void TearDown() override { folder_.reset(); }

    struct Outcome {
        CommandResult result;
        double seconds = 0;
        std::string csv;                   // the report's CSV, empty when none was written
        std::vector<std::string> requests; // the peer's note of each request, in order
    };
    Outcome Run(const std::string& serverLines) {
        serverpeer::Fixture fixture;
        std::string error;
        const std::string text = std::string("[server]\nscramble_key = ") + kScrambleKey +
                                 "\nscreen_pause_ms = 0\nversion = 40200000\n" + serverLines +
                                 "[account]\nuser = alice\npassword = " + kPassword + "\n" +
                                 ReadFile(QV_ROAD_FIXTURE_DIR "/summaryreport.fixture") +
                                 ReadFile(QV_ROAD_FIXTURE_DIR "/dictionary.fixture");
        EXPECT_TRUE(serverpeer::ParseFixture(text, ".", &fixture, &error)) << error;
        serverpeer::ServerPeer peer(fixture);
        EXPECT_TRUE(peer.Start(serverpeer::PeerOptions{}, &error)) << error;
        Write(root_.Path("services"), "qd " + std::to_string(peer.key_port()) + "/tcp\n");
        for (const auto& e : fs::directory_iterator(Tool("var/user/report")))
            fs::remove(e.path());
        Outcome o;
        const auto start = std::chrono::steady_clock::now();
        o.result = RunWithin(QV_REPORTPUT_PROGRAM, {"qvezrreportput", "-O", "CSV", "-F", "daily.qde", "walk"});
        o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (fs::exists(Tool("var/user/report/walk.csv")))
            o.csv = ReadFile(Tool("var/user/report/walk.csv"));
        peer.Stop();
        for (const auto& r : peer.log().Of(serverpeer::RecordKind::kNote))
            if (r.text.rfind("request ", 0) == 0)
                o.requests.push_back(r.text);
        return o;
    }
    // Runs the command as ToolHostTest::Run does, but ends it at the limit (exit code -1).
    CommandResult RunWithin(const std::string& program, std::vector<std::string> words) {
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        const std::string out = install_.Path("stdout.txt"), err = install_.Path("stderr.txt");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        CommandResult result;
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            return result;
        // The child's end is an event on its process descriptor.
        const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        pollfd p{process, POLLIN, 0};
        const int ms = static_cast<int>(std::chrono::milliseconds(kRunLimit).count());
        const bool ended = process >= 0 && ::poll(&p, 1, ms) > 0;
        if (!ended)
            ::kill(pid, SIGKILL);
        int status = 0;
        if (::waitpid(pid, &status, 0) == pid && ended && WIFEXITED(status))
            result.exit_code = WEXITSTATUS(status);
        if (process >= 0)
            ::close(process);
        result.out = ReadFile(out);
        result.err = ReadFile(err);
        return result;
    }

    lumc::testing::ScopedEnv env_;
    qv::testing::TempDir work_;
    std::unique_ptr<lumc::testing::ScopedWorkingFolder> folder_;
};

// The number of the first request of `kind` in the notes of a run, or 0.
uint64_t FirstOf(const std::vector<std::string>& notes, const Kind& kind) {
    char func[16];
    std::snprintf(func, sizeof func, "0x%x", kind.func);
    for (size_t i = 0; i < notes.size(); ++i) {
        const std::string& n = notes[i];
        const size_t blank = n.find(' ', 8);
        const std::string rest = n.substr(blank + 1);
        if (rest.rfind(std::string(func) + " op ", 0) != 0)
            continue;
        if (kind.op && std::stoul(rest.substr(std::strlen(func) + 4)) != *kind.op)
            continue;
        return std::stoull(n.substr(8, blank - 8));
    }
    return 0;
}

// The engine's message of a failed run: the line after the command's 3303 line.
std::string EngineLine(const std::string& err) {
    const size_t at = err.find("3303:");
    const size_t from = at == std::string::npos ? at : err.find('\n', at);
    if (from == std::string::npos)
        return {};
    const size_t end = err.find('\n', from + 1);
    std::string line = err.substr(from + 1, end == std::string::npos ? std::string::npos : end - from - 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

TEST_F(ReportPutWaitTest, AWithheldAnswerFailsTheRunAndALateOneChangesNothing) {
    const Outcome baseline = Run("");
    ASSERT_EQ(baseline.result.exit_code, 0) << baseline.result.err;
    ASSERT_FALSE(baseline.csv.empty());
    for (const Kind& kind : kKinds) {
        const uint64_t number = FirstOf(baseline.requests, kind);
        ASSERT_NE(number, 0u) << kind.name << " is on the road";
        for (bool late : {false, true}) {
            if (late && !kind.alsoLate)
                continue;
            SCOPED_TRACE(std::string(late ? "late " : "withheld ") + kind.name + " (request " + std::to_string(number) +
                         ")");
            const Outcome o =
                Run(late ? "late_request = " + std::to_string(number) + " " + std::to_string(kLateMs) + "\n"
                         : "withhold_request = " + std::to_string(number) + "\n");
            EXPECT_GE(o.result.exit_code, 0) << "ended within the limit";
            if (late && o.result.exit_code == 0) {
                EXPECT_EQ(o.csv, baseline.csv) << "a late answer never changes the report";
                continue;
            }
            EXPECT_NE(o.result.exit_code, 0) << o.result.out << o.result.err;
            EXPECT_TRUE(o.csv.empty()) << "no report from a failed run";
            EXPECT_NE(EngineLine(o.result.err), "") << o.result.err;
        }
    }
}

} // namespace
