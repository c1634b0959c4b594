// The relay library in a real JVM (-Xcheck:jni) against the shared-server listener on loopback,
// which starts a stand-in retrieval server per connection. Each test runs one group of scenarios of
// the Java test program and expects all of them passed and no JNI warning.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "code_page.h"
#include "registry.h"
#include "scoped_machine_root.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using qv::testing::ReadFile;
using qv::testing::ScopedMachineRoot;
using qv::testing::TempDir;

constexpr size_t kLongField = 30000; // arrives in two records

void WriteText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

struct ProcessRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs argv with its standard output and error in files of `folder`; extra environment entries.
ProcessRun Spawn(std::vector<std::string> args, const std::string& folder,
                 const std::vector<std::string>& extra_env = {}) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text(extra_env);
    for (char** e = environ; *e != nullptr; ++e)
        env_text.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env_text)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string out = folder + "/java.out", err = folder + "/java.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    ProcessRun run;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
}

class SeekBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The stand-in server under the name the listener starts.
        fs::create_directories(bin_.path());
        fs::create_symlink(QV_FAKESERVER, bin_.Path("qvezrretrieval"));
        StartListener();
        ASSERT_GT(port_, 0);
        root_.WriteFile("services",
                        "# the shared-server listener of this test\nqvshrsv " + std::to_string(port_) + "/tcp\n");

        fs::create_directories(scratch_.Path("dirs/alpha"));
        fs::create_directories(scratch_.Path("dirs/beta"));
        fs::create_directories(scratch_.Path("dirs/bad\xff"
                                             "name")); // not valid in the code page
        fs::create_directories(scratch_.Path("dirs/.hidden"));
        fs::create_directories(scratch_.Path("pages/caf\xc3\xa9/inner"));
        WriteText(scratch_.Path("dirs/file.txt"), "x");
        std::vector<std::vector<std::string>> lines = {
            {std::string(kLongField, 'F'), "host1", "login"}, // the first record holds no text then
            {"2024/01/02 11:00:00", "host2", std::string(kLongField, 'L')},
            {"2024/01/03 12:00:00", "host3", "a,b"},
        };
        for (int i = 0; i < 20; ++i)
            lines.push_back({"2024/01/03 13:00:" + std::to_string(10 + i), "h", "x" + std::to_string(i)});
        std::string text, expected;
        for (const auto& fields : lines) {
            for (size_t f = 0; f < fields.size(); ++f) {
                text += (f == 0 ? "" : "\t") + fields[f];
                expected += fields[f] + "\x1e";
            }
            text += "\n";
            expected += "\n";
        }
        WriteText(scratch_.Path("results/results.txt"), text);
        WriteText(scratch_.Path("results/expected.bin"), expected);
    }

    void TearDown() override {
        if (listener_ > 0) {
            kill(listener_, SIGTERM);
            waitpid(listener_, nullptr, 0);
        }
    }

    void StartListener() {
        int out[2];
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        std::vector<std::string> args = {
            QV_QVSHRSVD, "--bin", bin_.path(), "--port", "0", "--log", root_.Path("listener.log")};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (posix_spawn(&listener_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            listener_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        std::string line;
        char c = 0;
        while (listener_ > 0 && read(out[0], &c, 1) == 1 && c != '\n')
            line.push_back(c);
        close(out[0]);
        port_ = line.empty() ? 0 : std::stoi(line);
    }

    // The Java program with the named scenarios: all passed (at least as many checks as the scenarios
    // make), no JNI warning.
    void Scenarios(const std::vector<std::string>& names, int minimum_checks) {
        std::vector<std::string> args = {QV_JAVA,     "-Xcheck:jni",      "-Djava.library.path=" QV_SEEKBRIDGE_LIB_DIR,
                                         "-cp",       QV_SEEKBRIDGE_JARS, "seekbridgetest.SeekBridgeScenarios",
                                         "127.0.0.1", scratch_.path(),    root_.path()};
        args.insert(args.end(), names.begin(), names.end());
        std::vector<std::string> env;
        if (std::string(QV_SANITIZER_PRELOAD).find('/') != std::string::npos) {
            // The JVM catches SIGSEGV for its own null checks and keeps memory the leak check would report.
            env = {"LD_PRELOAD=" QV_SANITIZER_PRELOAD,
                   "ASAN_OPTIONS=handle_segv=0:allow_user_segv_handler=1:detect_leaks=0"};
        }
        ProcessRun run = Spawn(args, scratch_.path(), env);
        EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
        std::smatch summary;
        ASSERT_TRUE(std::regex_search(run.out, summary, std::regex("(\\d+) passed, 0 failed"))) << run.out << run.err;
        EXPECT_GE(std::stoi(summary[1]), minimum_checks) << run.out;
        for (const std::string& stream : {run.out, run.err}) {
            EXPECT_EQ(stream.find("WARNING"), std::string::npos) << stream;
            EXPECT_EQ(stream.find("FATAL"), std::string::npos) << stream;
        }
    }

    ScopedMachineRoot root_;
    TempDir scratch_;
    TempDir bin_;
    pid_t listener_ = -1;
    int port_ = 0;
};

TEST_F(SeekBridgeTest, WholeSession) {
    Scenarios({"session"}, 14);
    // The server of the session ended normally after the disconnect.
    std::string log;
    for (int i = 0; i < 100; ++i) {
        log = ReadFile(root_.Path("listener.log"));
        if (log.find("exit ") != std::string::npos)
            break;
        usleep(50 * 1000);
    }
    std::smatch started;
    ASSERT_TRUE(std::regex_search(log, started, std::regex("start (\\d+) "))) << log;
    EXPECT_NE(log.find("exit " + started[1].str() + " 0"), std::string::npos) << log;
}
TEST_F(SeekBridgeTest, EdgeCasesAndForgedHandles) {
    Scenarios({"edges"}, 22);
}
TEST_F(SeekBridgeTest, MalformedAnswersAndAVanishedServer) {
    Scenarios({"faults"}, 16);
}
TEST_F(SeekBridgeTest, ConnectDisconnectCyclesKeepDescriptors) {
    Scenarios({"cycles"}, 2);
}
TEST_F(SeekBridgeTest, SixteenSessionsAtOnce) {
    Scenarios({"concurrency"}, 17);
}
TEST_F(SeekBridgeTest, SizeZeroInAFirstRecordKeepsTheConnectionInStep) {
    Scenarios({"sizezero"}, 5);
}

// The user name, directories and server texts in the ANSI code page setting of the platform layer.
TEST_F(SeekBridgeTest, TextsInTheAnsiCodePage) {
    for (const char* page : {"932", "65001"}) {
        ASSERT_EQ(qv::platform::RegSetValue(qv::platform::RegHive::LocalMachine, qv::platform::kCodePageKey,
                                            qv::platform::kCodePageValue, qv::platform::RegValue::Sz(page)),
                  0);
        Scenarios({std::string("codepage") + page}, 4);
    }
}

} // namespace
