// The normalizer run as an administrator starts it: the program as a process on a stand-in machine
// of its own (registry, audit, management and converter stand-ins, tool-set tree) with the sample
// data of samples/, outputs compared with the goldens of samples/expected/.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "al_path.h"
#include "binrule_format.h"
#include "library_path.h"
#include "outside_tool.h"
#include "registry.h"
#include "scoped_machine_root.h"
#include "small_filesystem.h"
#include "standin_files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace platform = qv::platform;
using qv::testing::ReadFile;

constexpr const char* kSamples = LOGCNVT_SAMPLES;
constexpr const char* kRootToken = "<root>"; // the storage folder in the progress golden
constexpr const char* kOutToken = "<out>";   // the output folder

struct Outcome {
    int exit = -1;
    std::string out, err;
};

void Write(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}
void Append(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::app) << content;
}

std::set<std::string> Names(const std::string& dir) {
    std::set<std::string> names;
    if (fs::is_directory(dir))
        for (const auto& e : fs::directory_iterator(dir))
            names.insert(e.path().filename().string());
    return names;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class NormalizerRun : public qv::testing::MachineRootTest {
protected:
    void SetUp() override {
        auto host = [](const char* name, const platform::RegValue& value) {
            ASSERT_EQ(platform::RegSetValue(platform::RegHive::LocalMachine, AL_HOST_KEY, name, value), 0);
        };
        host("XQ FullPathName", platform::RegValue::Sz(install_.path()));
        host("Common PathName", platform::RegValue::Sz(install_.Path("common")));
        host("XQ InstallType", platform::RegValue::Dword(0x8000));
        host("Code", platform::RegValue::Sz("SJIS"));
        ASSERT_EQ(platform::SetLibrarySearchFolders({QV_OUTSIDE_LIB_DIR}), 0);
        for (const char* folder : {"bin", "etc/rule", "var/etc", "var/tmp", "var/log", "data/etc", "data/rule"})
            fs::create_directories(Tool(folder));
        fs::create_directories(install_.Path("iconv"));
        fs::copy_file(std::string(QV_OUTSIDE_LIB_DIR) + "/libb2wricnv.so", install_.Path("iconv/libb2wricnv.so"));
        fs::copy_file(Sample("etc/qvezritem.csv"), Tool("var/etc/qvezritem.csv"));
        fs::copy_file(Sample("etc/qvezrrule_app.bin"), Tool("data/rule/qvezrrule_app.bin"));
        Write(Tool("data/etc/qvezrconf.ini"), "[Directory]\r\nNormalizeDir=" + Out() + "\r\n");
        for (const auto& e : fs::directory_iterator(Sample("raw")))
            fs::copy_file(e.path(), Store(e.path().filename().string()));
        root_.WriteFile("qvatmapi/savedir", store_.path() + "\n");
    }
    static std::string Sample(const std::string& relative) { return std::string(kSamples) + "/" + relative; }
    std::string Tool(const std::string& relative) const { return install_.Path("qvezr/" + relative); }
    std::string Store(const std::string& name) const { return store_.Path(name); }
    std::string Out(const std::string& name = "") const { return name.empty() ? out_.path() : out_.Path(name); }
    std::string Progress() const { return Tool("data/etc/normalizeinfo"); }

    // The program with `args`; with `before`, as the argument of that command (strace).
    Outcome Run(std::vector<std::string> args, const std::vector<std::string>& before = {}) const {
        return Collect(Spawn(std::move(args), before));
    }
    // The same, started: its process id, or -1.
    pid_t Spawn(std::vector<std::string> args, const std::vector<std::string>& before = {}) const {
        args.insert(args.begin(), LOGCNVT_PROGRAM);
        args.insert(args.begin(), before.begin(), before.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::string out = io_.Path("out"), err = io_.Path("err");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The leak check of a sanitizer build cannot run under a tracer.
        std::vector<std::string> env;
        std::string sanitizer = "ASAN_OPTIONS=detect_leaks=0";
        for (char** e = environ; *e != nullptr; ++e) {
            if (strncmp(*e, "ASAN_OPTIONS=", 13) == 0)
                sanitizer = std::string(*e) + ":detect_leaks=0";
            else
                env.emplace_back(*e);
        }
        if (!before.empty())
            env.push_back(sanitizer);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), before.empty() ? environ : envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
    // Waits for a started program: its exit code (128 + the signal that killed it) and output.
    Outcome Collect(pid_t pid) const {
        Outcome o;
        if (pid > 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            o.exit = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
        }
        o.out = ReadFile(io_.Path("out"));
        o.err = ReadFile(io_.Path("err"));
        return o;
    }
    std::vector<std::string> Audits() const { return platform::StandinLines("qvaudit", "records.log"); }
    // The result letters of the audit records.
    std::string AuditResults() const {
        std::string letters;
        for (const std::string& line : Audits()) {
            for (const char* r : {"\tS\t", "\tF\t"})
                if (line.find(r) != std::string::npos)
                    letters += r[1];
        }
        return letters;
    }
    std::map<std::string, std::string> Outputs() const {
        std::map<std::string, std::string> files;
        for (const std::string& name : Names(Out()))
            files[name] = ReadFile(Out(name));
        return files;
    }

    // Runs `start`, then waits until `done` holds, woken by every file made or changed in the
    // management stand-in's folder, at most `ms` milliseconds; whether it holds.
    bool WaitForStandin(const std::function<bool()>& done, int ms, const std::function<void()>& start) const {
        const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (watch < 0 ||
            inotify_add_watch(watch, root_.Path("qvatmapi").c_str(), IN_CREATE | IN_MOVED_TO | IN_MODIFY) < 0) {
            if (watch >= 0)
                close(watch);
            return false;
        }
        start();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            struct pollfd p = {watch, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) != 1)
                break;
            char events[4096];
            while (read(watch, events, sizeof events) > 0) {
            }
        }
        close(watch);
        return done();
    }

    qv::testing::TempDir install_, store_, out_, io_;
};

const char* const kMessageNormalized = "Normalized the audit log file.";
const char* const kMessageTested = "Normalization test completed for the audit log file.";

TEST_F(NormalizerRun, NormalRunWritesTheGoldenOutputs) {
    Outcome run = Run({"-B", "20080101"});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.out.find(kMessageNormalized), std::string::npos) << run.out;
    EXPECT_EQ(AuditResults(), "S");
    std::map<std::string, std::string> outputs = Outputs();
    std::set<std::string> expected_names = Names(Sample("expected/normal"));
    std::set<std::string> names;
    for (const auto& [name, content] : outputs)
        names.insert(name);
    EXPECT_EQ(names, expected_names);
    for (const std::string& name : expected_names)
        EXPECT_TRUE(outputs[name] == ReadFile(Sample("expected/normal/" + name))) << name;
    EXPECT_EQ(Replace(Replace(ReadFile(Progress()), store_.path(), kRootToken), Out(), kOutToken),
              ReadFile(Sample("expected/normalizeinfo")));
    EXPECT_TRUE(Names(Tool("var/tmp")).empty());
    for (const std::string& name : names) {
        if (name == "csv.head")
            continue;
        struct stat st;
        ASSERT_EQ(stat(Out(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0660u) << name;
    }
}

TEST_F(NormalizerRun, SecondRunRewritesNothing) {
    ASSERT_EQ(Run({"-B", "20080101"}).exit, 0);
    std::map<std::string, fs::file_time_type> times;
    for (const std::string& name : Names(Out()))
        times[name] = fs::last_write_time(Out(name));
    times["normalizeinfo"] = fs::last_write_time(Progress());
    std::map<std::string, std::string> before = Outputs();
    std::string progress = ReadFile(Progress());
    Outcome again = Run({"-B", "20080101"});
    ASSERT_EQ(again.exit, 0) << again.err;
    EXPECT_EQ(Outputs(), before);
    EXPECT_EQ(ReadFile(Progress()), progress);
    for (const std::string& name : Names(Out()))
        EXPECT_EQ(fs::last_write_time(Out(name)), times[name]) << name;
    EXPECT_EQ(fs::last_write_time(Progress()), times["normalizeinfo"]);
}

TEST_F(NormalizerRun, NewRecordsGoToTheNextNumberAndAGrownRecordIsWrittenAgain) {
    ASSERT_EQ(Run({"-B", "20080101"}).exit, 0);
    const std::string first = ReadFile(Out("srv1_app_u_20080101001.csv"));
    Append(Store("srv1_app_U_20080101.log"),
           "2008/01/01 23:00:00 login user=erin late\n2008/01/01 23:30:00 last of the day\n");
    Outcome run = Run({"-B", "20080101"});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(ReadFile(Out("srv1_app_u_20080101001.csv")), first);
    std::string second = ReadFile(Out("srv1_app_u_20080101002.csv"));
    EXPECT_NE(second.find("login user=erin late"), std::string::npos);
    EXPECT_NE(second.find("last of the day"), std::string::npos);
    EXPECT_NE(ReadFile(Progress()).find("srv1_app_u_20080101002.csv"), std::string::npos);

    // The last record grows by a continuation line: its copy leaves 002 and the whole record is written again.
    const std::string before_cut = second.substr(0, second.rfind("\r\n\"") + 2);
    Append(Store("srv1_app_U_20080101.log"), "    and a continuation\n");
    run = Run({"-B", "20080101"});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(ReadFile(Out("srv1_app_u_20080101002.csv")), before_cut);
    std::string third = ReadFile(Out("srv1_app_u_20080101003.csv"));
    EXPECT_NE(third.find("last of the day     and a continuation"), std::string::npos) << third;
}

TEST_F(NormalizerRun, PartsOfADayWriteOnIntoOneFile) {
    Outcome run = Run({"-B", "20080102"});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(Names(Out()), (std::set<std::string>{"csv.head", "srv1_app_u_20080102001.csv"}));
    std::string day = ReadFile(Out("srv1_app_u_20080102001.csv"));
    size_t one = day.find("part one"), two = day.find("part two");
    EXPECT_NE(one, std::string::npos);
    EXPECT_NE(two, std::string::npos);
    EXPECT_LT(one, two);
    std::string progress = ReadFile(Progress());
    EXPECT_NE(progress.find("srv1_app_U_20080102_02.log,"), std::string::npos) << progress;
    EXPECT_EQ(progress.find("_01.log"), std::string::npos) << progress; // one line per day
}

// An earlier part of a day that grows after a later part was normalized cannot be continued (the
// day's progress line speaks for the later part only); it is named in message 3219 instead of being
// passed over silently. Parts that did not change since pass without a word; an earlier part that
// grows while it is still the recorded one is continued.
TEST_F(NormalizerRun, EarlierPartWrittenAfterALaterOneIsNamed) {
    const std::string one = Store("srv1_app_U_20080102_01.log");
    fs::rename(Store("srv1_app_U_20080102_02.log"), io_.Path("two"));
    ASSERT_EQ(Run({"-B", "20080102"}).exit, 0);
    Append(one, "2008/01/02 09:00:00 grown while recorded\n");
    fs::rename(io_.Path("two"), Store("srv1_app_U_20080102_02.log"));
    Outcome run = Run({"-B", "20080102"});
    ASSERT_EQ(run.exit, 0) << run.err;
    std::string all;
    for (const auto& [name, content] : Outputs())
        all += content;
    EXPECT_NE(all.find("grown while recorded"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("3219"), std::string::npos) << run.err;

    run = Run({"-B", "20080102"}); // nothing changed
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.err, "");
    Append(one, "2008/01/02 09:30:00 grown after part two\n");
    struct timespec later[2] = {{0, UTIME_OMIT}, {time(nullptr) + 60, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, one.c_str(), later, 0), 0);
    run = Run({"-B", "20080102"});
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.err.find("Error: 3219:The audit log file was written to after a later part of its day was "
                           "normalized; its new records cannot be normalized. File=" +
                           one + ", command line="),
              std::string::npos)
        << run.err;
}

TEST_F(NormalizerRun, GrownRecordThatCannotBeCutPassesTheDayOver) {
    ASSERT_EQ(Run({"-B", "20080101", "-H", "srv2"}).exit, 0);
    const std::string progress = ReadFile(Progress());
    Append(Store("srv2_norule_E_20080101.log"), "    grown\n");
    std::filesystem::resize_file(Out("srv2_norule_e_20080101001.csv"), 10); // the recorded offset lies past its end
    Outcome run = Run({"-B", "20080101", "-H", "srv2"});
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.err.find("3207:"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(Progress()), progress); // the next run tries again
    EXPECT_EQ(Names(Out()), (std::set<std::string>{"csv.head", "srv2_norule_e_20080101001.csv"}));
}

TEST_F(NormalizerRun, SequenceNumbersOfANewDay) {
    for (const char* n : {"001", "002", "004"})
        Write(Out(std::string("srv1_app_u_20080101") + n + ".csv"), "old");
    ASSERT_EQ(Run({"-B", "20080101", "-H", "srv1", "-A", "app"}).exit, 0);
    EXPECT_NE(ReadFile(Out("srv1_app_u_20080101003.csv")).find("login user=alice"), std::string::npos);
    EXPECT_EQ(ReadFile(Out("srv1_app_u_20080101004.csv")), "old");

    for (int n = 1; n <= 999; ++n) {
        char name[64];
        snprintf(name, sizeof name, "srv2_norule_e_20080101%03d.csv", n);
        Write(Out(name), "old");
    }
    Outcome run = Run({"-B", "20080101", "-H", "srv2"});
    EXPECT_EQ(run.exit, 255);
    EXPECT_NE(run.err.find("3210"), std::string::npos) << run.err;
    EXPECT_EQ(AuditResults(), "SF");
    EXPECT_TRUE(Names(Tool("var/tmp")).empty());
    EXPECT_EQ(ReadFile(Out("srv2_norule_e_20080101999.csv")), "old");
}

TEST_F(NormalizerRun, MissingNumberedFileRestartsTheRawLog) {
    ASSERT_EQ(Run({"-B", "20080101", "-H", "srv1", "-A", "app"}).exit, 0);
    Append(Store("srv1_app_U_20080101.log"), "2008/01/01 23:00:00 second run\n");
    ASSERT_EQ(Run({"-B", "20080101", "-H", "srv1", "-A", "app"}).exit, 0);
    Append(Store("srv1_app_U_20080101.log"), "2008/01/01 23:10:00 third run\n");
    ASSERT_EQ(Run({"-B", "20080101", "-H", "srv1", "-A", "app"}).exit, 0);
    ASSERT_TRUE(fs::exists(Out("srv1_app_u_20080101003.csv")));
    fs::remove(Out("srv1_app_u_20080101002.csv"));
    ASSERT_EQ(Run({"-B", "20080101", "-H", "srv1", "-A", "app"}).exit, 0);
    EXPECT_FALSE(fs::exists(Out("srv1_app_u_20080101003.csv")));
    std::string all = ReadFile(Out("srv1_app_u_20080101001.csv"));
    for (const char* text : {"login user=alice", "second run", "third run"})
        EXPECT_NE(all.find(text), std::string::npos) << text;
}

TEST_F(NormalizerRun, FatalRecordDateAnswerEndsTheRun) {
    // The first raw log (S) has 2 records; the 4th stamp request falls into the second raw log (U).
    root_.WriteFile("qvatmapi/recdateget-fatal", "4 5");
    Outcome run = Run({"-B", "20080101", "-H", "srv1", "-A", "app"});
    EXPECT_EQ(run.exit, 255);
    EXPECT_NE(run.err.find("3214"), std::string::npos) << run.err;
    EXPECT_EQ(AuditResults(), "F");
    EXPECT_TRUE(Names(Tool("var/tmp")).empty());
    EXPECT_EQ(Names(Out()), (std::set<std::string>{"csv.head", "srv1_app_s_20080101001.csv"}));
    EXPECT_EQ(ReadFile(Out("srv1_app_s_20080101001.csv")),
              ReadFile(Sample("expected/normal/srv1_app_s_20080101001.csv")));
}

TEST_F(NormalizerRun, RawLogSplitWhileWaitingIsReadAsPartOne) {
    root_.WriteFile("qvatmapi/split-day", "");
    Outcome run = Run({"-B", "20080101", "-H", "srv2"});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_TRUE(fs::exists(Store("srv2_norule_E_20080101_01.log")));
    EXPECT_NE(ReadFile(Out("srv2_norule_e_20080101001.csv")).find("second"), std::string::npos);
    EXPECT_NE(ReadFile(Progress()).find("srv2_norule_E_20080101_01.log,"), std::string::npos);
}

TEST_F(NormalizerRun, TestModeWithARuleSource) {
    qv::testing::TempDir test;
    Outcome run = Run(
        {"-B", "20080101", "-H", "srv1", "-A", "app", "-D", test.path(), "-P", "-R", Sample("etc/qvezrrule_app.ini")});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.out.find(kMessageTested), std::string::npos);
    EXPECT_EQ(Names(test.path()),
              (std::set<std::string>{"csv.head", "srv1_app_s_20080101001.csv", "srv1_app_s_20080101001.txt",
                                     "srv1_app_u_20080101001.csv", "srv1_app_u_20080101001.txt"}));
    EXPECT_TRUE(ReadFile(test.Path("srv1_app_u_20080101001.txt")) ==
                ReadFile(Sample("expected/test/srv1_app_u_20080101001.txt")));
    EXPECT_FALSE(fs::exists(Progress()));
    EXPECT_TRUE(platform::StandinLines("", "eventlog/qvezr.log").empty());
    EXPECT_TRUE(Names(Tool("var/tmp")).empty()); // the test copy is gone

    Outcome bad = Run({"-B", "20080101", "-D", test.path(), "-P", "-R", Sample("etc/qvezrrule_bad.ini")});
    EXPECT_EQ(bad.exit, 0);
    EXPECT_NE(bad.out.find(kMessageTested), std::string::npos);
    // The test compile stops at the first error of the file and shows the line.
    EXPECT_NE(bad.err.find("1050:Line 2: [Filter] section missing."), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find("\nPattern=before any section\n"), std::string::npos) << bad.err;

    std::string other_case = Out();
    for (char& c : other_case)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    fs::create_directories(other_case);
    Outcome same = Run({"-B", "20080101", "-D", other_case, "-P"});
    fs::remove_all(other_case);
    EXPECT_EQ(same.exit, 255);
    EXPECT_NE(same.err.find("3217"), std::string::npos) << same.err;
}

TEST_F(NormalizerRun, NoRawLogInThePeriod) {
    Outcome run = Run({"-B", "20080105"});
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.out.find(kMessageNormalized), std::string::npos);
    EXPECT_EQ(AuditResults(), "S");
    EXPECT_FALSE(fs::exists(Out("csv.head")));
    Outcome test = Run({"-B", "20080105", "-P", "-D", io_.path()});
    EXPECT_EQ(test.exit, 0) << test.err;
    EXPECT_NE(test.out.find(kMessageTested), std::string::npos);
}

TEST_F(NormalizerRun, RefusedStartAndOptions) {
    Outcome usage = Run({"-Z"});
    EXPECT_EQ(usage.exit, 255);
    EXPECT_NE(usage.err.find("1016:"), std::string::npos) << usage.err;
    EXPECT_NE(usage.err.find("\nUsage: qvezrlogcnvt [-H Servername]"), std::string::npos) << usage.err;
    EXPECT_EQ(AuditResults(), "F");

    ASSERT_EQ(platform::RegSetValue(platform::RegHive::LocalMachine, AL_HOST_KEY, "XQ InstallType",
                                    platform::RegValue::Dword(1)),
              0);
    Outcome start = Run({"-B", "20080101"});
    EXPECT_EQ(start.exit, 255);
    EXPECT_NE(start.err.find("1043:"), std::string::npos) << start.err;
    EXPECT_EQ(AuditResults(), "F"); // no record of the refused start
}

TEST_F(NormalizerRun, DefaultPeriodIsYesterday) {
    time_t now = time(nullptr) - 24 * 60 * 60;
    char date[9];
    strftime(date, sizeof date, "%Y%m%d", localtime(&now));
    fs::copy_file(Store("srv2_norule_E_20080101.log"), Store(std::string("srv2_norule_E_") + date + ".log"));
    Outcome run = Run({"-H", "srv2"});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(Names(Out()), (std::set<std::string>{"csv.head", std::string("srv2_norule_e_") + date + "001.csv"}));
}

// Slow: six busy answers of the storage semaphore mean five pauses of 2000 ms, ten seconds per run
// (the run's own retry timing; no setting shortens it).
TEST_F(NormalizerRun, SlowBusySemaphorePassesTheDayOver) {
    root_.WriteFile("qvatmapi/busy", "6");
    Outcome run = Run({"-B", "20080101", "-H", "srv2"});
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.err.find("Error code=31"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(Out("srv2_norule_e_20080101001.csv")));
}

// Slow in the same way: a day that another process holds is waited for and passed over as a busy
// semaphore is.
TEST_F(NormalizerRun, SlowDayHeldByAnotherProcessIsPassedOver) {
    fs::create_directories(root_.Path("qvatmapi/locks"));
    int fd = open(root_.Path("qvatmapi/locks/srv2_norule_20080101").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    Outcome held = Run({"-B", "20080101", "-H", "srv2"});
    close(fd);
    EXPECT_EQ(held.exit, 0) << held.err;
    EXPECT_NE(held.err.find("Error code=31"), std::string::npos) << held.err;
    EXPECT_FALSE(fs::exists(Out("srv2_norule_e_20080101001.csv")));
}

// A raw log of 2 GiB or more cannot be recorded in the progress file (its positions are 32-bit):
// it is refused with a message naming it and the limit, before anything of it is read, and the
// other raw logs are normalized. The raw log is sparse; its progress line says it was normalized
// up to just below the limit, with new records beyond it, as a growing raw log reaches it.
TEST_F(NormalizerRun, RawLogBeyondTheProgressLimitIsRefusedAndTheOthersGoOn) {
    constexpr int64_t kLimit = 2147483647;
    constexpr int64_t kResume = kLimit - 647; // where the recorded last record begins
    const std::string record = "2008/01/01 10:00:00 tail\r\n";
    const std::string raw = Store("aaa_app_U_20080101.log");
    {
        std::ofstream f(raw, std::ios::binary);
        f.seekp(kResume);
        for (int i = 0; i < 100; ++i)
            f << record; // to beyond 2 GiB
    }
    ASSERT_GT(static_cast<int64_t>(fs::file_size(raw)), kLimit);
    Write(Out("aaa_app_u_20080101001.csv"), "\"recorded\"\r\n");
    const std::string line = raw + "," + std::to_string(kResume + record.size()) + "," + std::to_string(kResume) + "," +
                             Out("aaa_app_u_20080101001.csv") + ",0\n";
    Write(Progress(), line);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        Outcome run = Run({"-B", "20080101"});
        EXPECT_EQ(run.exit, 0) << run.err;
        EXPECT_NE(run.err.find("Error: 3218:The audit log file is too large to normalize. File=" + raw +
                               ", maximum size=2147483647 bytes, command line="),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(ReadFile(Progress()).substr(0, line.size()), line);
        EXPECT_EQ(ReadFile(Out("aaa_app_u_20080101001.csv")), "\"recorded\"\r\n");
        EXPECT_TRUE(ReadFile(Out("srv1_app_u_20080101001.csv")) ==
                    ReadFile(Sample("expected/normal/srv1_app_u_20080101001.csv")));
    }
    EXPECT_EQ(AuditResults(), "SS");
}

// An interrupted run ends as a failure ends: message 3208, audit "F", the temporary of the raw log
// at hand removed; the outputs and the progress line of the raw logs finished before stay as they
// were. The signal comes while the run stands at a known record of a raw log whose output has
// already spilled into its temporary (the management stand-in holds it there).
class NormalizerInterrupt : public NormalizerRun, public ::testing::WithParamInterface<int> {};

TEST_P(NormalizerInterrupt, EndsAsAFailureAndRemovesTheTemporary) {
    constexpr int kRecords = 3000;          // 4 KB each: the output outgrows its 10 MiB buffer at about 2550
    constexpr int kHoldAt = kRecords - 100; // stamp requests of the process, the earlier raw logs' included
    constexpr int kEventMs = 120000;
    std::string big;
    for (int i = 0; i < kRecords; ++i)
        big += "2008/01/01 10:00:00 " + std::string(4000, static_cast<char>('a' + i % 26)) + "\r\n";
    Write(Store("zsrv_app_U_20080101.log"), big);
    auto temporaries = [&] {
        std::set<std::string> names;
        for (const std::string& name : Names(Tool("var/tmp")))
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0)
                names.insert(name);
        return names;
    };
    root_.WriteFile("qvatmapi/recdateget-hold", std::to_string(kHoldAt));
    // The stand-in announces the hold by creating "held"; wake on that, not on a clock.
    pid_t pid = -1;
    const bool held = WaitForStandin([&] { return fs::exists(root_.Path("qvatmapi/held")); }, kEventMs,
                                     [&] {
                                         pid = Spawn({"-B", "20080101"});
                                     });
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(held) << "the run never reached record " << kHoldAt;
    EXPECT_FALSE(temporaries().empty()) << "no temporary to remove: the test shows nothing";
    const auto outputs = Outputs();
    const std::string progress = ReadFile(Progress());
    EXPECT_NE(progress.find("srv1_app_"), std::string::npos); // the earlier raw logs were finished
    kill(pid, GetParam());
    std::remove(root_.Path("qvatmapi/recdateget-hold").c_str());
    Outcome run = Collect(pid);
    ASSERT_TRUE(held);
    EXPECT_EQ(run.exit, 255) << run.err;
    EXPECT_NE(run.err.find("Error: 3208:Failed to normalize the audit log. Command line="), std::string::npos)
        << run.err;
    EXPECT_EQ(AuditResults(), "F");
    EXPECT_EQ(temporaries(), std::set<std::string>{});
    EXPECT_EQ(Outputs(), outputs);
    EXPECT_EQ(ReadFile(Progress()), progress);
    EXPECT_EQ(Outputs().count("zsrv_app_u_20080101001.csv"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Signals, NormalizerInterrupt, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

// ---- Runs that die, full disks, other file systems, huge records ----

constexpr const char* kStrace = "/usr/bin/strace";
// The run that lists the calls stops only at the calls it traces (seccomp-bpf, which strace applies
// only when it follows forks; the program forks none): stopping at each of a sanitized run's
// thousand calls costs the tracer a wake-up apiece, which a loaded machine turns into seconds. A
// run that is to be killed cannot have it: strace 6.1 loses an injected signal under seccomp-bpf.
const std::vector<std::string> kTraceOnlyTheseCalls = {kStrace, "-f", "--seccomp-bpf", "-qq"};
// The calls that change names or lengths of files: a run is killed just before each of them in
// turn, and before each write into a file of the tool set or the output folder.
const char* const kNamingCalls[] = {"rename", "renameat", "renameat2", "unlink", "unlinkat", "ftruncate"};

// The files of the folders a run changes, by path below the folder, with their bytes.
std::map<std::string, std::string> Tree(const std::string& dir) {
    std::map<std::string, std::string> files;
    if (fs::is_directory(dir))
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.is_regular_file())
                files[fs::relative(e.path(), dir).string()] = ReadFile(e.path().string());
    return files;
}

// One place to kill a run: before the `when`-th call `call` (with `path`: of those on that file).
struct KillPoint {
    std::string call, path;
    int when;
};

// The kill points of one case: of the writes, or of the calls that change names or lengths, every
// `parts`-th from the `part`-th on.
struct KillSlice {
    bool writes;
    int part, parts;
};

class NormalizerCrash : public NormalizerRun {
protected:
    void SetUp() override {
        NormalizerRun::SetUp();
        if (access(kStrace, X_OK) != 0)
            GTEST_SKIP() << "strace is not installed";
        if (qv::testing::RunTool({kStrace, "-qq", "-o", "/dev/null", "/bin/true"}).status != 0)
            GTEST_SKIP() << "this machine does not let strace trace a program";
        // Only the run's own file changes count (the management stand-in logs no calls unless
        // asked to).
        Write(Tool("data/etc/ezrconfl.ini"), "[Trace]\r\nCTraceLevel=0\r\n");
    }
    // The state a run changes: output folder, progress folder, temporary folder.
    std::vector<std::string> Folders() const { return {Out(), Tool("data/etc"), Tool("var/tmp")}; }
    void Save() {
        saved_.clear();
        for (const std::string& f : Folders())
            saved_.push_back(Tree(f));
    }
    void Restore() const {
        std::vector<std::string> folders = Folders();
        for (size_t i = 0; i < folders.size(); ++i) {
            fs::remove_all(folders[i]);
            fs::create_directories(folders[i]);
            for (const auto& [name, bytes] : saved_[i])
                Write(folders[i] + "/" + name, bytes);
        }
    }
    std::vector<std::map<std::string, std::string>> State() const {
        std::vector<std::map<std::string, std::string>> state;
        for (const std::string& f : Folders())
            state.push_back(Tree(f));
        return state;
    }
    // The kill points of an uninterrupted run with `args`.
    std::vector<KillPoint> KillPoints(const std::vector<std::string>& args) const {
        std::string log = io_.Path("calls");
        std::string set = "write";
        for (const char* call : kNamingCalls)
            set += std::string(",") + call;
        std::vector<std::string> strace = kTraceOnlyTheseCalls;
        strace.insert(strace.end(), {"-y", "-o", log, "-e", "trace=" + set});
        EXPECT_EQ(Run(args, strace).exit, 0);
        std::map<std::string, int> calls, writes;
        std::vector<std::string> order;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) {
            size_t paren = line.find('(');
            if (paren == std::string::npos)
                continue;
            // A followed run's lines begin with the process id.
            const size_t name = line.find_first_not_of("0123456789 ");
            if (name == std::string::npos || name > paren)
                continue;
            std::string call = line.substr(name, paren - name);
            if (call != "write") {
                ++calls[call];
                continue;
            }
            size_t open = line.find('<', paren), close = line.find(">,", paren);
            if (open == std::string::npos || close == std::string::npos)
                continue;
            std::string path = line.substr(open + 1, close - open - 1);
            if (path.rfind(Out(), 0) == 0 || path.rfind(Tool(""), 0) == 0)
                if (writes[path]++ == 0)
                    order.push_back(path);
        }
        std::vector<KillPoint> points;
        for (const auto& [call, count] : calls)
            for (int n = 1; n <= count; ++n)
                points.push_back({call, "", n});
        for (const std::string& path : order)
            for (int n = 1; n <= writes[path]; ++n)
                points.push_back({"write", path, n});
        return points;
    }
    // Kills a run with `args` just before each changing call of `slice` in turn; the next run must
    // leave exactly what one uninterrupted run leaves. Checks that the uninterrupted run has at
    // least `atLeast` points of the slice's kind and that every kill of the slice killed.
    void KillEverywhere(const std::vector<std::string>& args, const KillSlice& slice, int atLeast) {
        Save();
        // The run that finds the kill points is uninterrupted: its state is the one to reach.
        const std::vector<KillPoint> all = KillPoints(args);
        const auto expected = State();
        std::vector<KillPoint> points;
        for (const KillPoint& p : all)
            if ((p.call == "write") == slice.writes)
                points.push_back(p);
        EXPECT_GE(points.size(), static_cast<size_t>(atLeast)) << "kill points of this kind";
        std::set<std::vector<std::map<std::string, std::string>>> left;
        for (size_t n = static_cast<size_t>(slice.part); n < points.size(); n += static_cast<size_t>(slice.parts)) {
            const KillPoint& p = points[n];
            Restore();
            std::vector<std::string> strace = {kStrace, "-qq", "-o", "/dev/null", "-e", "trace=" + p.call};
            if (!p.path.empty())
                strace.insert(strace.end(), {"-P", p.path});
            strace.insert(strace.end(), {"-e", "inject=" + p.call + ":signal=SIGKILL:when=" + std::to_string(p.when)});
            std::string where = p.call + " #" + std::to_string(p.when) + " " + p.path;
            EXPECT_EQ(Run(args, strace).exit, 128 + SIGKILL) << "not killed before " << where;
            // The runs are repeatable: a state met before would rerun to the same result.
            if (!left.insert(State()).second)
                continue;
            Outcome rerun = Run(args);
            EXPECT_EQ(rerun.exit, 0) << where << "\n" << rerun.err;
            auto state = State();
            if (state != expected) {
                ADD_FAILURE() << "killed before " << where;
                for (size_t i = 0; i < state.size(); ++i)
                    for (const auto& [name, bytes] : state[i])
                        if (!expected[i].count(name) || expected[i].at(name) != bytes)
                            ADD_FAILURE() << name << " (" << bytes.size() << " bytes) differs";
                return;
            }
        }
        Restore();
    }
    std::vector<std::map<std::string, std::string>> saved_;
};

// A run killed at any moment (a final name given but not the progress line, the progress line but
// not the final name, csv.head created but not written, temporary files half written, a last
// record cut from its file but not yet written again) leaves a state from which the next run
// reaches what one uninterrupted run gives: no record twice, none lost, no temporary file left.
// Each kill point costs two sanitized runs, so the points are dealt out over cases of their own: a
// first run and a continued day, the writes and the other calls, each kind in slices of every
// n-th point; each kind of call is met at least six times in each run.
struct KillCase {
    std::string name;
    bool continuedDay;
    KillSlice slice;
};

std::vector<KillCase> KillCases() {
    constexpr int kWriteSlices = 2, kNamingSlices = 3; // a case of about ten runs
    std::vector<KillCase> cases;
    for (const bool continuedDay : {false, true})
        for (const bool writes : {true, false}) {
            const int parts = writes ? kWriteSlices : kNamingSlices;
            for (int part = 0; part < parts; ++part)
                cases.push_back({std::string(continuedDay ? "ContinuedDay" : "FirstRun") +
                                     (writes ? "Writes" : "NamingCalls") + std::to_string(part + 1) + "of" +
                                     std::to_string(parts),
                                 continuedDay,
                                 {writes, part, parts}});
        }
    return cases;
}

class NormalizerKill : public NormalizerCrash, public ::testing::WithParamInterface<KillCase> {};

TEST_P(NormalizerKill, EveryKillPointRerunsToTheUninterruptedResult) {
    const std::vector<std::string> args = {"-B", "20080101", "-H", "srv1", "-A", "app"};
    if (GetParam().continuedDay) {
        ASSERT_EQ(Run(args).exit, 0);
        // A continued day: new records, and a last record that grew since.
        Append(Store("srv1_app_U_20080101.log"), "    grown\n2008/01/01 23:00:00 login user=erin late\n");
        Append(Store("srv1_app_S_20080101.log"), "2008/01/01 23:00:00 one more\n");
    }
    KillEverywhere(args, GetParam().slice, 6);
}

INSTANTIATE_TEST_SUITE_P(Runs, NormalizerKill, ::testing::ValuesIn(KillCases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(NormalizerCrash, FullDiskWhileWritingTheProgressLeavesNoFinalFile) {
    const std::vector<std::string> args = {"-B", "20080101", "-H", "srv2"};
    std::string temp = Progress() + ".tmp";
    Outcome full = Run(args, {kStrace, "-f", "-qq", "-o", "/dev/null", "-P", temp, "-e", "trace=write", "-e",
                              "inject=write:error=ENOSPC"});
    EXPECT_EQ(full.exit, 255);
    EXPECT_NE(full.err.find("1047:"), std::string::npos) << full.err;
    EXPECT_EQ(Names(Out()), (std::set<std::string>{"csv.head"}));
    EXPECT_TRUE(Names(Tool("var/tmp")).empty());
    Outcome again = Run(args);
    ASSERT_EQ(again.exit, 0) << again.err;
    EXPECT_EQ(Names(Out()), (std::set<std::string>{"csv.head", "srv2_norule_e_20080101001.csv"}));
    EXPECT_EQ(ReadFile(Out("srv2_norule_e_20080101001.csv")),
              ReadFile(Sample("expected/normal/srv2_norule_e_20080101001.csv")));
}

// The tool set's disk is full on a first run: the trace file cannot be reserved, the run goes on
// without it (the outputs lie elsewhere) and ends normally instead of dying of SIGBUS.
TEST_F(NormalizerRun, FullToolSetDiskOnAFirstRun) {
    std::string out = io_.Path("out"), err = io_.Path("err");
    pid_t child = fork();
    if (child == 0) {
        if (!qv::testing::MountSmallFileSystem(Tool("var/log"), 64 * 1024))
            _exit(qv::testing::kNoSmallFileSystem);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
            e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(o, 1);
        dup2(e, 2);
        execl(LOGCNVT_PROGRAM, LOGCNVT_PROGRAM, "-B", "20080101", "-H", "srv2", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == qv::testing::kNoSmallFileSystem)
        GTEST_SKIP() << "no small file system can be mounted here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(err);
    EXPECT_EQ(ReadFile(Out("srv2_norule_e_20080101001.csv")),
              ReadFile(Sample("expected/normal/srv2_norule_e_20080101001.csv")));
}

// An output folder on another file system than the temporary folder: the finished files are
// copied beside their final names and renamed there, and the run succeeds.
TEST_F(NormalizerRun, OutputFolderOnAnotherFileSystem) {
    char other[] = "/dev/shm/qv-test-XXXXXX";
    if (mkdtemp(other) == nullptr)
        GTEST_SKIP() << "no /dev/shm";
    struct Remove {
        std::string path;
        ~Remove() { fs::remove_all(path); }
    } remove{other};
    struct stat a, b;
    ASSERT_EQ(stat(other, &a), 0);
    ASSERT_EQ(stat(Tool("var/tmp").c_str(), &b), 0);
    if (a.st_dev == b.st_dev)
        GTEST_SKIP() << "/dev/shm is on the file system of the temporary folder";
    Outcome run = Run({"-B", "20080101", "-D", other});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(Names(other), Names(Sample("expected/normal")));
    for (const std::string& name : Names(Sample("expected/normal"))) {
        EXPECT_TRUE(ReadFile(std::string(other) + "/" + name) == ReadFile(Sample("expected/normal/" + name))) << name;
        struct stat st;
        ASSERT_EQ(stat((std::string(other) + "/" + name).c_str(), &st), 0);
        if (name != "csv.head") {
            EXPECT_EQ(st.st_mode & 0777, 0660u) << name;
        }
    }
    EXPECT_TRUE(Names(Tool("var/tmp")).empty());
    // The same day continued: its file is copied back across and written on.
    Append(Store("srv2_norule_E_20080101.log"), "2008/01/01 23:00:00 later\n");
    run = Run({"-B", "20080101", "-H", "srv2", "-D", other});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(ReadFile(std::string(other) + "/srv2_norule_e_20080101002.csv").find("later"), std::string::npos);
    EXPECT_TRUE(Names(Tool("var/tmp")).empty());
}

// Temporary files of a run that died are removed at the next start; other files stay.
TEST_F(NormalizerRun, LeftoversOfADeadRunAreRemovedAtStart) {
    for (const std::string& path :
         {Tool("var/tmp/srv1_app_u_20080101001.csv.tmp"), Tool("var/tmp/srv1_app_u_20080101001.txt.tmp"),
          Tool("var/tmp/srv9_x_u_20070101005.csv.tmp"), Out("srv1_app_u_20080101001.csv.tmp"), Progress() + ".tmp",
          Progress() + ".commit.tmp", Out("csv.head.tmp")})
        Write(path, "\"cut");
    Write(Tool("var/tmp/other.tmp"), "not ours");
    Outcome run = Run({"-B", "20080101"});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(Names(Tool("var/tmp")), (std::set<std::string>{"other.tmp"}));
    EXPECT_EQ(Names(Out()), Names(Sample("expected/normal")));
    EXPECT_FALSE(fs::exists(Progress() + ".tmp"));
    EXPECT_FALSE(fs::exists(Progress() + ".commit.tmp"));
}

// Records longer than the 10 MiB line buffer (one long line, and a stamped line with continuation
// lines) are written whole, each on its own line, and nothing is written past a buffer. The log
// ID has no rule, so no pattern is matched against them, and code C needs no conversion.
TEST_F(NormalizerRun, RecordsLongerThanTheLineBufferAreWrittenWhole) {
    const size_t big = 10 * 1024 * 1024 + 256 * 1024; // past the 10 MiB line buffer
    std::string log = "2008/01/01 10:00:00 first " + std::string(big, 'x') + "\n";
    log += "2008/01/01 10:01:00 second\n";
    for (size_t n = 0; n < big; n += 65536)
        log += "    " + std::string(65531, 'y') + "\n";
    log += "2008/01/01 10:02:00 third\n";
    Write(Store("srv4_big_C_20080101.log"), log);
    Outcome run = Run({"-B", "20080101", "-H", "srv4"});
    ASSERT_EQ(run.exit, 0) << run.err;
    std::string csv = ReadFile(Out("srv4_big_c_20080101001.csv"));
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = csv.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(csv.substr(at, end - at));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("first " + std::string(big, 'x') + "\""), std::string::npos);
    EXPECT_GT(lines[1].size(), big);
    EXPECT_NE(lines[1].find("second     " + std::string(65531, 'y') + "     y"), std::string::npos);
    EXPECT_NE(lines[2].find("third"), std::string::npos);
    EXPECT_LT(lines[2].size(), 2000u);
}

// Whether glibc's own converter takes the text as UTF-8 whole.
bool IsUtf8(const std::string& text) {
    iconv_t cd = iconv_open("UTF-8", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    std::string copy = text;
    std::string out(text.size() + 16, '\0');
    char* in = copy.data();
    char* at = out.data();
    size_t in_left = copy.size(), out_left = out.size();
    bool whole = iconv(cd, &in, &in_left, &at, &out_left) != static_cast<size_t>(-1) && in_left == 0;
    iconv_close(cd);
    return whole;
}

// The fields of a normalized CSV line (every field quoted, "" a quote inside).
std::vector<std::string> CsvFields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (quoted && line[i] == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (line[i] == '"') {
            quoted = !quoted;
        } else if (line[i] == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += line[i];
        }
    }
    return fields;
}

// The name of the first normalized file of a raw log's day: its name lower-cased, number 001.
std::string FirstOutputOf(const std::string& raw_name) {
    std::string name = raw_name.substr(0, raw_name.size() - 4) + "001.csv";
    for (char& ch : name)
        ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    return name;
}

// A raw log in another code than its name says, or with stray bytes: its normalized log is UTF-8
// all the same, every byte that did not convert is U+FFFD, the run says 3216 once for the raw log
// and, at its end, how many records had such bytes, and ends with success.
TEST_F(NormalizerRun, BytesThatDoNotConvertBecomeReplacementCharacters) {
    const std::string r = "\xEF\xBF\xBD"; // U+FFFD
    struct Case {
        const char* name;
        std::string log;
        std::vector<std::string> records; // item 18 of each normalized record
        int replaced;                     // records with a replacement
    } cases[] = {
        // Shift_JIS (表示 ソフト, 利用者) in a log named as UTF-8: each byte above 0x7F is not UTF-8.
        {"fs1_app_U_20090101.log",
         "2009/01/01 10:00:00 \x95\x5C\x8E\xA6 \x83\x5C\x83\x74\x83\x67\n2009/01/01 10:01:00 plain\n"
         "2009/01/01 10:02:00 \x97\x98\x97\x70\x8E\xD2\n",
         {"2009/01/01 10:00:00 " + r + "\\" + r + r + " " + r + "\\" + r + "t" + r + "g", "2009/01/01 10:01:00 plain",
          "2009/01/01 10:02:00 " + r + r + r + "p" + r + r},
         2},
        // UTF-8 with stray bytes and a character cut at the line end.
        {"fs2_app_U_20090101.log",
         "2009/01/01 11:00:00 ok \xE6\x97\xA5\xE6\x9C\xAC\n2009/01/01 11:01:00 bad \xFF\xFE end\n"
         "2009/01/01 11:02:00 cut \xE6\x97\n",
         {"2009/01/01 11:00:00 ok \xE6\x97\xA5\xE6\x9C\xAC", "2009/01/01 11:01:00 bad " + r + r + " end",
          "2009/01/01 11:02:00 cut " + r + r},
         2},
        // Shift_JIS with bytes that are no Shift_JIS: the rest of the record still converts.
        {"fs3_app_S_20090101.log",
         "2009/01/01 12:00:00 \x95\x5C\x8E\xA6 \x80 \xFD ok\n",
         {"2009/01/01 12:00:00 \xE8\xA1\xA8\xE7\xA4\xBA " + r + " " + r + " ok"},
         1},
    };
    for (const Case& c : cases)
        Write(Store(c.name), c.log);
    Outcome run = Run({"-B", "20090101"});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.out.find(kMessageNormalized), std::string::npos) << run.out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string csv = ReadFile(Out(FirstOutputOf(c.name)));
        EXPECT_TRUE(IsUtf8(csv)) << csv;
        std::vector<std::string> items;
        for (size_t at = 0, end; (end = csv.find("\r\n", at)) != std::string::npos; at = end + 2) {
            std::vector<std::string> fields = CsvFields(csv.substr(at, end - at));
            ASSERT_EQ(fields.size(), 59u);
            items.push_back(fields[17]);
        }
        EXPECT_EQ(items, c.records);
        std::string raw = Store(c.name);
        std::string converted = "3216:Failed to convert the character code. File=" + raw + ",";
        size_t first = run.err.find(converted);
        EXPECT_NE(first, std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(converted, first + 1), std::string::npos) << run.err; // once per raw log
        EXPECT_NE(run.err.find("Warning: 3220:Bytes that could not be converted to UTF-8 were replaced with U+FFFD in "
                               "the normalized log. Records=" +
                               std::to_string(c.replaced) + ", file=" + raw + ","),
                  std::string::npos)
            << run.err;
    }
    // The counts come at the run's end: after every raw log's own messages.
    EXPECT_GT(run.err.find("Warning: 3220:"), run.err.rfind("3216:")) << run.err;
}

// The lines of a normalized CSV file, each as its fields.
std::vector<std::vector<std::string>> CsvRows(const std::string& csv) {
    std::vector<std::vector<std::string>> rows;
    for (size_t at = 0, end; (end = csv.find("\r\n", at)) != std::string::npos; at = end + 2)
        rows.push_back(CsvFields(csv.substr(at, end - at)));
    return rows;
}

// Every byte of a record reaches the normalized log as itself, or as U+FFFD where it is none: a
// NUL (counted in 3220), a Shift_JIS or EUC-JP pair without a character (one replacement, and the
// characters behind it whole). On the Shift_JIS installation a UTF-8 record whose characters
// Shift_JIS lacks (é, €, an emoji) is still matched whole: the filter's items after them are
// found. A time that is no calendar time is written as it stands, without a weekday.
TEST_F(NormalizerRun, EveryByteOfARecordReachesItsItemsAndTheFilters) {
    const std::string r = "\xEF\xBF\xBD"; // U+FFFD
    const std::string thursday = "\xE6\x9C\xA8";
    fs::copy_file(Sample("etc/qvezrrule_app.bin"), Tool("data/rule/qvezrrule_ap2.bin"));
    struct Row {
        std::string record;  // item 18
        std::string weekday; // item 5
        std::string user;    // item 20: the third field at blanks
        std::string action;  // item 21: after "user=" up to a blank
    };
    struct Case {
        const char* name;
        std::string log;
        std::vector<Row> rows;
        int replaced; // records counted in 3220
    } cases[] = {
        {"u8a_app_U_20080103.log",
         "2008/01/03 10:00:00 caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 login user=zo\xC3\xA9 done\n" +
             std::string("2008/01/03 10:01:00 before\0AFTER login user=nul x\n", 50) +
             "2008/13/45 25:61:61 login user=late x\n2008/02/30 10:00:00 login user=feb x\n",
         {{"2008/01/03 10:00:00 caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 login user=zo\xC3\xA9 done", thursday,
           "caf\xC3\xA9", "zo\xC3\xA9"},
          {"2008/01/03 10:01:00 before" + r + "AFTER login user=nul x", thursday, "before" + r + "AFTER", "nul"},
          {"2008/13/45 25:61:61 login user=late x", "_", "login", "late"},
          {"2008/02/30 10:00:00 login user=feb x", "_", "login", "feb"}},
         1},
        {"s9a_ap2_S_20080103.log", "2008/01/03 11:00:00 \x85\x9F\x82\xA0 login user=pair x\n",
         {{"2008/01/03 11:00:00 " + r + "\xE3\x81\x82 login user=pair x", thursday, r + "\xE3\x81\x82", "pair"}},
         1},
        {"e9a_ap2_E_20080103.log", "2008/01/03 12:00:00 \xA9\xA1\xA4\xA2\xA4\xA4\xA4\xA6 login user=euc x\n",
         {{"2008/01/03 12:00:00 " + r + "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86 login user=euc x", thursday,
           r + "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86", "euc"}},
         1},
    };
    for (const Case& c : cases)
        Write(Store(c.name), c.log);
    Outcome run = Run({"-B", "20080103"});
    ASSERT_EQ(run.exit, 0) << run.err;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string csv = ReadFile(Out(FirstOutputOf(c.name)));
        EXPECT_TRUE(IsUtf8(csv)) << csv;
        std::vector<std::vector<std::string>> rows = CsvRows(csv);
        ASSERT_EQ(rows.size(), c.rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            ASSERT_EQ(rows[i].size(), 59u);
            EXPECT_EQ(rows[i][17], c.rows[i].record) << i;
            EXPECT_EQ(rows[i][4], c.rows[i].weekday) << i;
            EXPECT_EQ(rows[i][19], c.rows[i].user) << i;
            EXPECT_EQ(rows[i][20], c.rows[i].action) << i;
        }
        EXPECT_NE(run.err.find("Records=" + std::to_string(c.replaced) + ", file=" + Store(c.name) + ","),
                  std::string::npos)
            << run.err;
    }
    // The times are written as they stand.
    std::vector<std::vector<std::string>> first = CsvRows(ReadFile(Out("u8a_app_u_20080103001.csv")));
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[2][0], "2008/13/45 25:61:61");
    EXPECT_EQ(first[2][1], "13/45");
}

// Today's date as in a raw log's name.
std::string Today() {
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char text[16];
    strftime(text, sizeof text, "%Y%m%d", &local);
    return text;
}

// A raw log of today written in 4 KiB pieces, cut anywhere (inside a line, inside a record of
// several lines), with a run after each piece: every record is normalized once and as it was
// written, whatever piece its end came in; a line not yet ended is left for the next run. The
// tracer stand-in, at its defaults, writes nothing meanwhile.
TEST_F(NormalizerRun, LogWrittenInPiecesBetweenRunsGivesEveryRecordOnceAndWhole) {
    const std::string day = Today();
    const std::string date = day.substr(0, 4) + "/" + day.substr(4, 2) + "/" + day.substr(6, 2);
    std::string log;
    std::vector<std::string> records; // item 18 of each, as the CSV holds it
    for (int i = 0; i < 500; ++i) {
        char head[64];
        snprintf(head, sizeof head, "%s %02d:%02d:%02d login user=u%03d", date.c_str(), i / 3600, i / 60 % 60, i % 60,
                 i);
        std::string record = std::string(head) + " " + std::string(static_cast<size_t>(i * 37 % 90), 'p');
        if (i % 7 == 3)
            record += "\n    continued " + std::to_string(i) + "\n    and again";
        log += record + "\n";
        for (char& ch : record)
            if (ch == '\n')
                ch = ' ';
        records.push_back(record);
    }
    const std::string raw = Store("srvp_app_U_" + day + ".log");
    Write(raw, "");
    int runs = 0;
    for (size_t at = 0; at <= log.size(); at += 4096) {
        Append(raw, log.substr(at, 4096));
        Outcome run = Run({"-B", day});
        ASSERT_EQ(run.exit, 0) << run.err;
        ++runs;
    }
    Outcome last = Run({"-B", day});
    ASSERT_EQ(last.exit, 0) << last.err;
    EXPECT_EQ(last.err.find("3230"), std::string::npos) << last.err; // the day goes on
    std::vector<std::string> written;
    for (const std::string& name : Names(Out())) {
        if (name.rfind("srvp_app_u_" + day, 0) != 0)
            continue;
        for (const auto& row : CsvRows(ReadFile(Out(name))))
            written.push_back(row.at(17));
    }
    EXPECT_GT(runs, 10);
    EXPECT_EQ(written, records);
    EXPECT_FALSE(fs::exists(root_.Path("b2wvgtad/calls.log")));
}

// A day that is over takes a last line without its line end as it stands, with warning 3230.
TEST_F(NormalizerRun, UnendedLastLineOfADayThatIsOverIsTakenWithAWarning) {
    const std::string raw = Store("srvq_app_U_20080104.log");
    Write(raw, "2008/01/04 10:00:00 login user=a x\n2008/01/04 10:01:00 login user=b cut he");
    Outcome run = Run({"-B", "20080104"});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.err.find("Warning: 3230:The last line of the audit log file has no line end; it was normalized as "
                           "it stands. File=" + raw + ","),
              std::string::npos)
        << run.err;
    std::vector<std::vector<std::string>> rows = CsvRows(ReadFile(Out("srvq_app_u_20080104001.csv")));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][17], "2008/01/04 10:01:00 login user=b cut he");
}

// Memory that runs out while a long record is read ends the run as any failure ends it: 1010,
// exit 255, audit "F", no output of that raw log, no temporary left; the raw log before it keeps
// its output and progress, the one after it is not normalized.
TEST_F(NormalizerRun, RunningOutOfMemoryEndsTheRunWithNothingHalfWritten) {
    Write(Store("mema_app_U_20080105.log"), "2008/01/05 10:00:00 login user=a x\n");
    {
        std::ofstream big(Store("memb_app_U_20080105.log"), std::ios::binary);
        big << "2008/01/05 10:00:00 ";
        std::string block(1 << 20, 'm');
        for (int i = 0; i < 96; ++i)
            big << block;
        big << "\n";
    }
    Write(Store("memc_app_U_20080105.log"), "2008/01/05 10:00:00 login user=c x\n");
    std::vector<std::string> argv = {LOGCNVT_PROGRAM, "-B", "20080105"};
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (strncmp(*e, "ASAN_OPTIONS=", 13) != 0)
            env.emplace_back(*e);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator needs far more address space than it uses: it is bounded instead.
    env.push_back("ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=64:detect_leaks=0");
    const rlim_t limit = RLIM_INFINITY;
#else
    const rlim_t limit = rlim_t{160} << 20; // a 96 MiB record and its copy do not fit beside the program
#endif
    std::string out = io_.Path("out"), err = io_.Path("err");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(o, 1);
        dup2(e, 2);
        struct rlimit rl {limit, limit};
        setrlimit(RLIMIT_AS, &rl);
        std::vector<char*> a, v;
        for (std::string& s : argv)
            a.push_back(s.data());
        a.push_back(nullptr);
        for (std::string& s : env)
            v.push_back(s.data());
        v.push_back(nullptr);
        execve(a[0], a.data(), v.data());
        _exit(127);
    }
    Outcome run = Collect(pid);
    EXPECT_EQ(run.exit, 255) << run.err;
    EXPECT_NE(run.err.find("Error: 1010:Insufficient memory."), std::string::npos) << run.err;
    EXPECT_EQ(AuditResults(), "F");
    EXPECT_EQ(Names(Out()), (std::set<std::string>{"csv.head", "mema_app_u_20080105001.csv"}));
    EXPECT_TRUE(Names(Tool("var/tmp")).empty());
    std::string progress = ReadFile(Progress());
    EXPECT_NE(progress.find("mema_app_U_20080105.log"), std::string::npos) << progress;
    EXPECT_EQ(progress.find("memb_"), std::string::npos) << progress;
}

} // namespace

// ---- A store that strangers write: names, links, special files, replaced raw logs ----

// Item 18 (the record) of every line of the normalized logs whose names begin with `prefix`, in
// the order of their names.
std::vector<std::string> RecordsIn(const std::map<std::string, std::string>& outputs, const std::string& prefix) {
    std::vector<std::string> records;
    for (const auto& [name, csv] : outputs) {
        if (name.rfind(prefix, 0) != 0 || name.size() < 4 || name.compare(name.size() - 4, 4, ".csv") != 0)
            continue;
        for (size_t at = 0, end; (end = csv.find("\r\n", at)) != std::string::npos; at = end + 2) {
            std::vector<std::string> fields = CsvFields(csv.substr(at, end - at));
            records.push_back(fields.size() == 59 ? fields[17] : "(not a line of 59 fields)");
        }
    }
    return records;
}

// Every byte of the normalized logs and of the progress file.
std::string Everything(const std::map<std::string, std::string>& outputs, const std::string& progress) {
    std::string all = progress;
    for (const auto& [name, content] : outputs)
        all += name + "\n" + content;
    return all;
}

// Files a stranger names to speak for another raw log's day: a suffix after the date (its bytes
// planted so that the victim's resume offset lands on a forged record), a date that is no day of
// the calendar (mktime would roll it into the next month), host names with a comma, a line end or
// terminal control bytes. None of them reaches a normalized log or the progress file; those the
// progress could not hold are named (3202, control bytes as "?"), the others pass silently as any
// name outside the grammar. The victim's records are each written once, whatever runs follow.
TEST_F(NormalizerRun, StoreNamesNeverSpeakForAnotherRawLog) {
    const std::string victim = Store("fw1_auth_U_20090301.log");
    Write(victim, "2009/03/01 10:00:00 login alice\n2009/03/01 10:00:05 login bob\n");
    ASSERT_EQ(Run({"-B", "20090301", "-A", "auth"}).exit, 0);
    const std::string resume = std::to_string(std::string("2009/03/01 10:00:00 login alice\n").size());
    struct Case {
        std::string name;
        std::string day; // the -B of the run that would have taken it
        bool named;      // 3202 names it
    } cases[] = {
        {"fw1_auth_U_20090301xy.log", "20090301", false},  // a suffix after the date
        {"fw1_auth_U_20090301_1.log", "20090301", false},  // a part of one digit
        {"fw1_auth_U_20090301_00.log", "20090301", false}, // part 00
        {"fw1_auth_U_20090132.log", "20090201", false},    // days that are none, and where mktime puts them
        {"fw1_auth_U_20090229.log", "20090301", false},
        {"fw1_auth_U_20091301.log", "20100101", false},
        {"fw1_auth_U_20090300.log", "20090228", false},
        {"c,1,0,z_auth_U_20090301.log", "20090301", true}, // bytes no progress line holds
        {"fw\n1_auth_U_20090301.log", "20090301", true},
        {"e\x1b]0;owned\x07_auth_U_20090301.log", "20090301", true},
    };
    // 83 bytes of X and a LF, then a forged record at the victim's resume offset.
    const std::string forged = std::string(std::stoul(resume) - 1, 'X') + "\n2009/03/01 10:00:05 login mallory\n";
    for (const Case& c : cases)
        Write(Store(c.name), forged);
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        if (pass == 2)
            Append(victim, "2009/03/01 10:00:09 login carol\n");
        std::set<std::string> days;
        for (const Case& c : cases)
            days.insert(c.day);
        std::string err;
        for (const std::string& day : days) {
            Outcome run = Run({"-B", day, "-A", "auth"});
            EXPECT_EQ(run.exit, 0) << run.err;
            err += run.err;
        }
        for (const Case& c : cases) {
            std::string shown = Store(c.name);
            for (char& ch : shown)
                if (static_cast<unsigned char>(ch) < 0x20)
                    ch = '?';
            EXPECT_EQ(err.find("3202:Failed to read the audit log file. File=" + shown + ", ") != std::string::npos,
                      c.named)
                << c.name << "\n"
                << err;
        }
        EXPECT_EQ(err.find_first_of("\x07\x1b"), std::string::npos);
        const auto outputs = Outputs();
        EXPECT_EQ(Everything(outputs, ReadFile(Progress())).find("mallory"), std::string::npos);
        std::vector<std::string> expected = {"2009/03/01 10:00:00 login alice", "2009/03/01 10:00:05 login bob"};
        if (pass == 2)
            expected.push_back("2009/03/01 10:00:09 login carol");
        EXPECT_EQ(RecordsIn(outputs, "fw1_auth_u_20090301"), expected);
        for (const auto& [name, content] : outputs)
            EXPECT_TRUE(name == "csv.head" || name.rfind("fw1_auth_u_20090301", 0) == 0) << name;
        EXPECT_EQ(ReadFile(Progress()).find(".log,"), ReadFile(Progress()).rfind(".log,")) << ReadFile(Progress());
    }
}

// Only a regular file with one link is read from the store: a symbolic or a hard link named like
// a raw log, to a root-only file, never puts its lines into a normalized log; a link to another
// host's raw log does not file that host's records under the link's name; a FIFO without a writer,
// a device and a folder are passed over at once. Each is named (3202) and the run goes on: the raw
// logs sorted after them are normalized and it ends with success, well before its bound.
TEST_F(NormalizerRun, OnlyPlainFilesAreReadFromTheStore) {
    const std::string secret = io_.Path("secret");
    Write(secret, "2009/04/01 00:00:00 SECRET root-only line\n");
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    const std::string other = Store("host1_app_U_20090401.log");
    Write(other, "2009/04/01 01:00:00 host1 record\n");
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> make; // false: this machine cannot make it
    } cases[] = {
        {"a1_app_U_20090401.log", [&](const std::string& p) { return symlink(secret.c_str(), p.c_str()) == 0; }},
        {"a2_app_U_20090401.log", [&](const std::string& p) { return link(secret.c_str(), p.c_str()) == 0; }},
        {"a3_app_U_20090401.log", [&](const std::string& p) { return symlink(other.c_str(), p.c_str()) == 0; }},
        {"a4_app_U_20090401.log", [&](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }},
        {"a5_app_U_20090401.log", [&](const std::string& p) { return symlink("/dev/zero", p.c_str()) == 0; }},
        {"a6_app_U_20090401.log", [&](const std::string& p) { return symlink("/dev/urandom", p.c_str()) == 0; }},
        {"a7_app_U_20090401.log",
         [&](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0; }},
        {"a8_app_U_20090401.log", [&](const std::string& p) { return mkdir(p.c_str(), 0700) == 0; }},
        {"a9_app_U_20090401.log", [&](const std::string& p) { return symlink("missing", p.c_str()) == 0; }},
    };
    std::vector<std::string> made;
    for (const Case& c : cases) {
        if (c.make(Store(c.name)))
            made.push_back(c.name);
        else
            EXPECT_EQ(std::string(c.name), "a7_app_U_20090401.log") << "only a device may be beyond this machine";
    }
    Write(Store("zz_app_U_20090401.log"), "2009/04/01 23:00:00 after them\n");
    // Bounded: a run held by one of them would be killed, and the test fail.
    pid_t pid = Spawn({"-B", "20090401"});
    ASSERT_GT(pid, 0);
    const int ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); // readable once the run has ended
    ASSERT_GE(ended, 0);
    struct pollfd p = {ended, POLLIN, 0};
    poll(&p, 1, 120000);
    close(ended);
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the run was held by a file of the store";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string err = ReadFile(io_.Path("err"));
    for (const std::string& name : made)
        EXPECT_NE(err.find("3202:Failed to read the audit log file. File=" + Store(name) + ", "), std::string::npos)
            << name << "\n"
            << err;
    const auto outputs = Outputs();
    EXPECT_EQ(Everything(outputs, ReadFile(Progress())).find("SECRET"), std::string::npos);
    EXPECT_EQ(RecordsIn(outputs, "zz_app_u_20090401"), std::vector<std::string>{"2009/04/01 23:00:00 after them"});
    EXPECT_EQ(RecordsIn(outputs, "host1_app_u_20090401"), std::vector<std::string>{"2009/04/01 01:00:00 host1 record"});
    for (const auto& [name, content] : outputs)
        EXPECT_TRUE(name == "csv.head" || name.rfind("zz_", 0) == 0 || name.rfind("host1_", 0) == 0) << name;
}

// Records of equal length, so that a recorded resume offset falls on a record of any other file
// of them.
std::string NumberedRecords(const std::string& who, int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) {
        char line[64];
        snprintf(line, sizeof line, "2009/05/01 10:%02d:00 %s %02d\n", i % 60, who.c_str(), i);
        text += line;
    }
    return text;
}
std::vector<std::string> RecordLines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

// A raw log re-created or re-collected under a name already normalized. Another file (longer,
// shorter or as long, with other records) is normalized whole into the day's next file with
// warning 3221 naming it, and no row written before is removed or changed; the same file come
// back with more records (a new copy of it, not the file appended to) goes on behind what was
// normalized, without a word. A run after either finds nothing new.
TEST_F(NormalizerRun, ReplacedRawLogIsNormalizedFromItsStart) {
    struct Case {
        const char* what;
        std::string now; // the raw log's bytes at the second run
        bool replaced;   // 3221, and all of `now` in 002
    } cases[] = {
        {"longer, other records", NumberedRecords("other", 1, 30), true},
        {"shorter, other records", NumberedRecords("other", 1, 3), true},
        {"as long, other records", NumberedRecords("other", 1, 10), true},
        {"the same file grown", NumberedRecords("first", 1, 10) + NumberedRecords("first", 11, 12), false},
        {"the same file, a record longer", NumberedRecords("first", 1, 10) + "    continued\n", false},
    };
    const std::string first = NumberedRecords("first", 1, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Out());
        fs::create_directories(Out());
        fs::remove(Progress());
        const std::string raw = Store("rp_app_U_20090501.log");
        Write(raw, first);
        ASSERT_EQ(Run({"-B", "20090501", "-H", "rp"}).exit, 0);
        const std::string one = ReadFile(Out("rp_app_u_20090501001.csv"));
        ASSERT_EQ(RecordsIn(Outputs(), "rp_"), RecordLines(first));
        // Written anew, as a collector that fetches the day again writes it: another inode.
        Write(io_.Path("fetched"), c.now);
        fs::rename(io_.Path("fetched"), raw);
        Outcome run = Run({"-B", "20090501", "-H", "rp"});
        EXPECT_EQ(run.exit, 0) << run.err;
        const std::string warning = "Warning: 3221:The audit log file is not the one normalized before; it is "
                                    "normalized from its beginning into the next normalization log file, and the "
                                    "normalization log files written before are kept. File=" +
                                    raw + ", command line=";
        EXPECT_EQ(run.err.find(warning) != std::string::npos, c.replaced) << run.err;
        const bool grown = c.now.find("continued") != std::string::npos;
        // A last record that grew leaves its old copy, to be written again whole (as before).
        EXPECT_EQ(ReadFile(Out("rp_app_u_20090501001.csv")), grown ? one.substr(0, one.rfind("\r\n\"") + 2) : one);
        std::vector<std::string> expected = RecordLines(first);
        if (c.replaced) {
            for (const std::string& line : RecordLines(c.now))
                expected.push_back(line);
        } else if (grown) {
            expected.back() += "     continued";
        } else {
            expected.push_back(RecordLines(c.now)[10]);
            expected.push_back(RecordLines(c.now)[11]);
        }
        EXPECT_EQ(RecordsIn(Outputs(), "rp_"), expected);
        const auto before = Outputs();
        const std::string progress = ReadFile(Progress());
        run = Run({"-B", "20090501", "-H", "rp"});
        EXPECT_EQ(run.exit, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(Outputs(), before);
        EXPECT_EQ(ReadFile(Progress()), progress);
    }
}

// A run over many raw logs costs each of them the same: the output folder is listed for the
// sequence numbers once per run and the progress file read once (its copy in memory serves every lookup and rewrite),
// whatever the number of raw logs; their count shows it where a clock could not.
TEST_F(NormalizerRun, FolderAndProgressAreReadOncePerRun) {
    if (access(kStrace, X_OK) != 0 ||
        qv::testing::RunTool({kStrace, "-qq", "-o", "/dev/null", "/bin/true"}).status != 0)
        GTEST_SKIP() << "strace cannot trace a program here";
    constexpr int kRawLogs = 40;
    for (int i = 0; i < kRawLogs; ++i)
        Write(Store("m" + std::to_string(100 + i) + "_app_U_20090601.log"), "2009/06/01 10:00:00 one\n");
    // A progress file of an earlier day, old enough that its time proves it unchanged.
    Write(Progress(), Store("m100_app_U_20090531.log") + ",1,0," + Out("m100_app_u_20090531001.csv") + ",0\n");
    struct timespec old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Progress().c_str(), old, 0), 0);
    const std::string log = io_.Path("opens");
    std::vector<std::string> strace = kTraceOnlyTheseCalls;
    strace.insert(strace.end(), {"-o", log, "-e", "trace=open,openat"});
    Outcome run = Run({"-B", "20090601"}, strace);
    ASSERT_EQ(run.exit, 0) << run.err;
    int listings = 0, progress_reads = 0;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.find("\"" + Out() + "\"") != std::string::npos && line.find("O_DIRECTORY") != std::string::npos)
            ++listings;
        if (line.find("\"" + Progress() + "\"") != std::string::npos && line.find("O_RDONLY") != std::string::npos)
            ++progress_reads;
    }
    int outputs = 0;
    for (const std::string& name : Names(Out()))
        outputs += name.rfind("m", 0) == 0 ? 1 : 0;
    EXPECT_EQ(outputs, kRawLogs);
    EXPECT_EQ(listings, 2); // at the start, for temporaries a dead run left; once for the numbers
    EXPECT_EQ(progress_reads, 1);
}

// SIGTERM while the run waits between busy answers of the storage semaphore ends it as an
// interrupted run ends (3208, audit "F"), without the remaining attempts and their pauses: the
// stand-in was asked fewer times than a run that waits them out asks it.
TEST_F(NormalizerRun, InterruptEndsTheWaitForABusyDay) {
    constexpr int kBusy = 6;
    root_.WriteFile("qvatmapi/busy", std::to_string(kBusy));
    root_.WriteFile("qvatmapi/calls-log", "");
    const std::string calls = root_.Path("qvatmapi/calls.log");
    auto asked = [&] {
        std::string log = ReadFile(calls);
        int n = 0;
        for (size_t at = log.find("getsemaphore\t"); at != std::string::npos; at = log.find("getsemaphore\t", at + 1))
            ++n;
        return n;
    };
    // The first busy answer is logged before the run's first pause.
    pid_t pid = -1;
    const bool waiting = WaitForStandin([&] { return asked() > 0; }, 60000,
                                        [&] {
                                            pid = Spawn({"-B", "20080101", "-H", "srv2"});
                                        });
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waiting) << "the run never asked for the semaphore";
    kill(pid, SIGTERM);
    Outcome run = Collect(pid);
    EXPECT_EQ(run.exit, 255) << run.err;
    EXPECT_NE(run.err.find("Error: 3208:Failed to normalize the audit log. Command line="), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("Error code=31"), std::string::npos) << run.err;
    EXPECT_EQ(AuditResults(), "F");
    EXPECT_LT(asked(), kBusy);
    EXPECT_FALSE(fs::exists(Out("srv2_norule_e_20080101001.csv")));
}

// A rule that writes item 18 itself hides the record from the check of the recorded last record:
// only a smaller file then tells another file, and the same file grown goes on as before (no
// warning, no record twice).
TEST_F(NormalizerRun, RuleThatWritesTheRecordItemLeavesTheSizeToTell) {
    namespace rule = qv::rule;
    rule::FILTERENT set;
    set.key_kind = rule::kKeySetParam;
    set.target_item = 18;
    set.set_text = "written by the rule";
    const std::string block = rule::EncodeFilterBlock(2, "first", {set});
    Write(Tool("data/rule/qvezrrule_own.bin"),
          rule::EncodeBinRuleHeader(static_cast<uint32_t>(rule::kBinRuleHeaderSize + block.size()), 1) + block);
    const std::string raw = Store("rr_own_U_20090501.log");
    auto lines = [&] {
        size_t n = 0;
        for (const auto& [name, csv] : Outputs())
            for (size_t at = csv.find("\r\n"); at != std::string::npos; at = csv.find("\r\n", at + 1))
                n += name.rfind("rr_", 0) == 0 ? 1 : 0;
        return n;
    };
    Write(raw, NumberedRecords("first", 1, 10));
    ASSERT_EQ(Run({"-B", "20090501", "-H", "rr"}).exit, 0);
    std::vector<std::string> written;
    for (const std::string& line : RecordLines(NumberedRecords("first", 1, 10)))
        written.push_back(line + ";written by the rule"); // a set text is added to the item's value
    ASSERT_EQ(RecordsIn(Outputs(), "rr_"), written);
    Write(io_.Path("fetched"), NumberedRecords("first", 1, 12));
    fs::rename(io_.Path("fetched"), raw);
    Outcome run = Run({"-B", "20090501", "-H", "rr"});
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.err.find("3221"), std::string::npos) << run.err;
    EXPECT_EQ(lines(), 12u);
    Write(io_.Path("fetched"), NumberedRecords("other", 1, 3));
    fs::rename(io_.Path("fetched"), raw);
    run = Run({"-B", "20090501", "-H", "rr"});
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.err.find("Warning: 3221:"), std::string::npos) << run.err;
    EXPECT_EQ(lines(), 15u);
}
