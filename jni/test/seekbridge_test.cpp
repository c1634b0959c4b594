// The relay library in a real JVM (-Xcheck:jni) against the shared-server listener on loopback,
// which starts a stand-in retrieval server per connection. Each test runs one group of scenarios of
// the Java test program and expects all of them passed and no JNI warning.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "code_page.h"
#include "java_run.h"
#include "registry.h"
#include "scoped_machine_root.h"
#include "server_harness.h"

namespace {

namespace fs = std::filesystem;
using qv::ezrsv::testing::Listener;
using qv::seekbridge::testing::DigitsBetween;
using qv::seekbridge::testing::ExpectAllPassed;
using qv::seekbridge::testing::RunScenarios;
using qv::testing::ReadFile;
using qv::testing::ScopedMachineRoot;
using qv::testing::TempDir;

constexpr size_t kLongField = 30000; // arrives in two records

void WriteText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class SeekBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The stand-in server under the name the listener starts.
        fs::create_directories(bin_.path());
        fs::create_symlink(QV_FAKESERVER, bin_.Path("qvezrretrieval"));
        listener_ = std::make_unique<Listener>(root_.Path("listener.log"), bin_.path());
        ASSERT_GT(listener_->port(), 0);
        root_.WriteFile("services", "# the shared-server listener of this test\nqvshrsv " +
                                        std::to_string(listener_->port()) + "/tcp\n");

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

    // The Java program with the named scenarios: all passed (at least as many checks as the scenarios
    // make), no JNI warning.
    void Scenarios(const std::vector<std::string>& names, int minimum_checks) {
        ExpectAllPassed(RunScenarios(names, "127.0.0.1", scratch_.path(), root_.path()), minimum_checks);
    }

    ScopedMachineRoot root_;
    TempDir scratch_;
    TempDir bin_;
    std::unique_ptr<Listener> listener_; // last: stopped before the folders it uses go
};

TEST_F(SeekBridgeTest, WholeSession) {
    Scenarios({"session"}, 14);
    // The server of the session ended normally after the disconnect.
    std::string log;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         std::chrono::steady_clock::now() < until;) {
        log = ReadFile(root_.Path("listener.log"));
        if (log.find("exit ") != std::string::npos)
            break;
        usleep(50 * 1000);
    }
    const std::string started = DigitsBetween(log, "start ", " ");
    ASSERT_FALSE(started.empty()) << log;
    EXPECT_NE(log.find("exit " + started + " 0"), std::string::npos) << log;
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
