// The road's summary report (samples/report/daily.qde on the road fixture of tests/data/road) run
// through the scripting API, its client a process of its own, against the analysis-server peer,
// with each request's answer in turn withheld and then late by more than the answer bound
// (QD_ANSWER_TIMEOUT). Every run must end well within its limit: a withheld answer fails the run
// with the engine's code and message, and a late one either fails it so or gives the very book of
// the run without a delay, never another one. A request of the close (after the book is saved) has
// no result to fail, so there the run ends with the book as it was.
//
// The runs go in parallel slots, each with its own machine root (its key-channel service names its
// peer's port) and working folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "scoped_machine_root.h"
#include "server_peer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kScrambleKey[] = "abcdefghijklmnopqrstuvwxyz01234";
constexpr char kPassword[] = "secret";
// The answer bound of the runs, how late a late answer comes (beyond the bound, and beyond the
// second a single look at the data channel may wait), and the longest a run may take.
constexpr int kBoundMs = 300;
constexpr int kLateMs = 1200;
constexpr auto kRunLimit = std::chrono::seconds(15);
constexpr unsigned kSlots = 6;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// What one run gave.
struct Outcome {
    int exit = -1; // -1: killed at the limit, or no exit
    double seconds = 0;
    std::string out;
    std::string book; // the book's bytes; empty when none was written
    uint64_t requests = 0;
    uint64_t requestsBeforeClose = 0; // requests served when the client reported its book saved
    std::vector<std::string> violations;
};

// One case of the walk: request `number` withheld, or late.
struct Case {
    uint64_t number;
    bool late;
};

// A machine root and a working folder of their own, for one run at a time.
class Slot {
public:
    explicit Slot(const std::string& dir) : root_(dir + "/root"), work_(dir + "/work") {
        fs::create_directories(root_ + "/windows");
        fs::create_directories(work_);
        char host[256] = "";
        ::gethostname(host, sizeof host - 1);
        WriteFile(work_ + "/hosts.txt", std::string(host) + " 127.0.0.1\n");
        WriteFile(root_ + "/windows/Zovediz.ini", "[Change-Host]\r\nFile=" + work_ + "/hosts.txt\r\n");
        // The engine's catalogues, as the build has them.
        for (const auto& e : fs::directory_iterator(QV_BUILD_DIR "/bin"))
            if (e.path().filename().string().rfind("LUM", 0) == 0)
                fs::copy_file(e.path(), work_ + "/" + e.path().filename().string(),
                              fs::copy_options::overwrite_existing);
    }

    // Runs the report with `serverLines` in the peer's [server] section.
    Outcome Run(const std::string& serverLines, bool pauseAtClose) {
        Outcome o;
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
        WriteFile(root_ + "/services", "qd " + std::to_string(peer.key_port()) + "/tcp\n");
        const std::string book = work_ + "/book.xls";
        fs::remove(book);

        std::vector<std::string> env;
        static const std::set<std::string> dropped = {"QV_MACHINE_ROOT",
                                                      "LUMC_KEYCHANNEL_KEY",
                                                      "QD_ANSWER_TIMEOUT",
                                                      "LUMC_SERVICE_PORT_NUM",
                                                      "QD_SERVICE_NAME",
                                                      "SHUFFLE",
                                                      "QD_OUTPUT_MSG",
                                                      "QD_CLIENT_ENVFILE",
                                                      "PATH",
                                                      "LANG",
                                                      "LC_ALL",
                                                      "LC_CTYPE"};
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (dropped.count(entry.substr(0, entry.find('='))) == 0)
                env.push_back(entry);
        }
        const char* path = std::getenv("PATH");
        env.push_back("PATH=" QV_BUILD_DIR "/bin:" + std::string(path != nullptr ? path : "/usr/bin:/bin"));
        env.push_back("QV_MACHINE_ROOT=" + root_);
        env.push_back("LANG=ja_JP.PCK"); // a Shift_JIS client, as the peer's character set expects
        env.push_back(std::string("LUMC_KEYCHANNEL_KEY=") + kScrambleKey);
        env.push_back("QD_ANSWER_TIMEOUT=" + std::to_string(kBoundMs));
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> words = {"report_client", "127.0.0.1", "alice", QV_REPORT_DOCUMENT, book};
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);

        int in[2], out[2];
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        posix_spawn_file_actions_addchdir_np(&actions, work_.c_str());
        pid_t pid = 0;
        const Clock::time_point start = Clock::now();
        const int spawned = posix_spawn(&pid, QV_REPORT_CLIENT, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        EXPECT_EQ(spawned, 0);
        const std::string password = std::string(kPassword) + "\n";
        EXPECT_EQ(::write(in[1], password.data(), password.size()), static_cast<ssize_t>(password.size()));
        bool released = !pauseAtClose;
        if (released) {
            EXPECT_EQ(::write(in[1], "\n", 1), 1);
            ::close(in[1]);
        }
        // The client's output until it ends, or the limit.
        bool ended = false;
        while (spawned == 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(start + kRunLimit - Clock::now());
            if (left.count() <= 0)
                break;
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0) {
                ended = true;
                break;
            }
            o.out.append(buffer, static_cast<size_t>(n));
            if (!released && o.out.find("saved\n") != std::string::npos) {
                o.requestsBeforeClose = peer.RequestCount();
                released = true;
                EXPECT_EQ(::write(in[1], "\n", 1), 1);
                ::close(in[1]);
            }
        }
        if (!released)
            ::close(in[1]);
        ::close(out[0]);
        if (spawned == 0) {
            if (!ended)
                ::kill(pid, SIGKILL);
            int status = 0;
            if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && ended)
                o.exit = WEXITSTATUS(status);
        }
        o.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (fs::exists(book))
            o.book = ReadFile(book);
        peer.Stop();
        o.requests = peer.RequestCount();
        o.violations = peer.Violations();
        return o;
    }

private:
    std::string root_, work_;
};

std::string Named(const Case& c) {
    return std::string(c.late ? "late " : "withheld ") + std::to_string(c.number);
}

// The engine's message of a failed run: the text after "code N: " on its failure line.
std::string EngineMessage(const std::string& out) {
    const size_t failed = out.find(" failed, code ");
    if (failed == std::string::npos)
        return {};
    const size_t colon = out.find(": ", failed);
    const size_t end = out.find('\n', failed);
    return colon == std::string::npos || colon > end ? std::string() : out.substr(colon + 2, end - colon - 2);
}

TEST(AnswerWaitWalk, EveryRequestWithheldOrLateEndsTheReportSoundly) {
    qv::testing::TempDir dir;
    Slot first(dir.path() + "/baseline");
    const Outcome baseline = first.Run("", true);
    ASSERT_EQ(baseline.exit, 0) << baseline.out;
    ASSERT_FALSE(baseline.book.empty());
    ASSERT_GT(baseline.requestsBeforeClose, 40u);
    ASSERT_GT(baseline.requests, baseline.requestsBeforeClose);
    EXPECT_TRUE(baseline.violations.empty()) << ::testing::PrintToString(baseline.violations);

    std::vector<Case> cases;
    for (uint64_t n = 1; n <= baseline.requests; ++n)
        for (bool late : {false, true})
            cases.push_back({n, late});
    std::vector<Outcome> outcomes(cases.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned s = 0; s < kSlots; ++s)
        workers.emplace_back([&, s] {
            Slot slot(dir.path() + "/slot" + std::to_string(s));
            for (size_t i; (i = next++) < cases.size();) {
                const Case& c = cases[i];
                outcomes[i] = slot.Run(c.late ? "late_request = " + std::to_string(c.number) + " " +
                                                    std::to_string(kLateMs) + "\n"
                                              : "withhold_request = " + std::to_string(c.number) + "\n",
                                       false);
            }
        });
    for (std::thread& t : workers)
        t.join();

    size_t failedCases = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const Outcome& o = outcomes[i];
        const bool ofClose = c.number > baseline.requestsBeforeClose;
        std::vector<std::string> faults;
        if (o.exit < 0)
            faults.push_back("did not end within the limit");
        else if (o.exit == 0 && o.book != baseline.book)
            faults.push_back("a success with another book");
        else if (o.exit == 0 && !c.late && !ofClose)
            faults.push_back("a success without its answer");
        else if (o.exit != 0 && EngineMessage(o.out).empty())
            faults.push_back("a failure without the engine's message");
        if (!faults.empty()) {
            ++failedCases;
            ADD_FAILURE() << Named(c) << (ofClose ? " (close)" : "") << ": " << faults[0] << " (" << o.seconds
                          << " s): " << o.out;
        }
    }
    std::printf("%zu cases, %zu failed\n", cases.size(), failedCases);
}

} // namespace
