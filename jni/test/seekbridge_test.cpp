// The relay library in a real JVM (-Xcheck:jni) against the shared-server listener on loopback,
// which starts a stand-in retrieval server per connection. Each test runs one group of scenarios of
// the Java test program and expects all of them passed and no JNI warning.
#include <errno.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <string.h>
#include <sys/inotify.h>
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

// The file's text once it holds `wanted`, or what it holds at the deadline. Each write into the
// file's folder wakes the wait; the watch is set before the first read, so a write that lands
// between a read and the wait is not missed.
std::string WaitForText(const std::string& path, const std::string& wanted, std::chrono::seconds limit) {
    const int watch = inotify_init1(IN_CLOEXEC);
    const std::string folder = fs::path(path).parent_path();
    if (watch < 0 || inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MODIFY | IN_MOVED_TO) < 0) {
        ADD_FAILURE() << "no watch on " << folder << ": " << strerror(errno);
        if (watch >= 0)
            close(watch);
        return ReadFile(path);
    }
    const auto until = std::chrono::steady_clock::now() + limit;
    std::string text = ReadFile(path);
    while (text.find(wanted) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        struct pollfd ready = {watch, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count()) + 1) < 0 && errno != EINTR)
            break;
        if ((ready.revents & POLLIN) != 0) {
            alignas(struct inotify_event) char events[4096];
            if (read(watch, events, sizeof events) < 0 && errno != EINTR)
                break;
        }
        text = ReadFile(path);
    }
    close(watch);
    return text;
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
    const std::string log = WaitForText(root_.Path("listener.log"), "exit ", std::chrono::seconds(30));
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
