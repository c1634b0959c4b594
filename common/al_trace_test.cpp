#include "al_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>

#include "al_errlog.h"
#include "al_path.h"
#include "ar_lasterror.h"
#include "library_path.h"
#include "registry.h"
#include "scoped_machine_root.h"

namespace {

namespace fs = std::filesystem;
namespace platform = qv::platform;
using platform::RegHive;
using platform::RegValue;
using qv::testing::ReadFile;

class TraceTest : public qv::testing::MachineRootTest {
protected:
    void SetUp() override {
        platform::RegSetValue(RegHive::LocalMachine, AL_HOST_KEY, "XQ FullPathName", RegValue::Sz(install_.path()));
        platform::RegSetValue(RegHive::LocalMachine, AL_HOST_KEY, "XQ InstallType", RegValue::Dword(0));
        platform::RegSetValue(RegHive::LocalMachine, AL_HOST_KEY, "Common PathName", RegValue::Sz("/c"));
        fs::create_directories(LogFolder());
        root_.WriteFile("b2wvgtad/calls-log", ""); // the tests read the tracer stand-in's call log
    }
    std::string LogFolder() const { return install_.Path("qvezr/var/log"); }
    // Replaces the whole file, so keys from an earlier call are gone. The FTraceSize=7 under
    // [Other] is a decoy: were sections mixed up, the abc case would read 7 instead of the default
    // 1000.
    void Settings(const std::string& trace_section) {
        fs::create_directories(install_.Path("qvezr/data/etc"));
        FILE* f = std::fopen(install_.Path("qvezr/data/etc/ezrconfl.ini").c_str(), "wb");
        std::fputs(("[Other]\nFTraceSize=7\n[Trace]\r\n" + trace_section).c_str(), f);
        std::fclose(f);
    }
    void UseTracer(const std::string& folder) { platform::SetLibrarySearchFolders({folder}); }
    std::string TracerLog() { return ReadFile(root_.Path("b2wvgtad/calls.log")); }
    qv::testing::TempDir install_;
};

TEST_F(TraceTest, SettingsAndTheirClamps) {
    ALTRACESETTINGS s{};
    ALreadtracesettings(&s);
    EXPECT_EQ(s.ctrace_level, 1);
    EXPECT_EQ(std::string(s.ftrace_dir), LogFolder());
    EXPECT_EQ(s.ftrace_size, 1000);
    struct Case {
        const char* lines;
        int32_t ALTRACESETTINGS::*field;
        int32_t value;
    };
    // The values sit on and around the thresholds: size 2 is the smallest kept as it is, while -5
    // gives 1. Twenty nines overflow long long, become LLONG_MAX and end at 100000; abc and an
    // empty value are not numbers, so the defaults stay.
    const Case cases[] = {
        {"FTraceSize=abc\n", &ALTRACESETTINGS::ftrace_size, 1000},
        {"FTraceSize=-5\n", &ALTRACESETTINGS::ftrace_size, 1},
        {"FTraceSize=2\n", &ALTRACESETTINGS::ftrace_size, 2},
        {"FTraceSize=100000\n", &ALTRACESETTINGS::ftrace_size, 100000},
        {"FTraceSize=99999999999999999999\n", &ALTRACESETTINGS::ftrace_size, 100000},
        {"MTraceSize=5\n", &ALTRACESETTINGS::mtrace_size, 10},
        {"MTraceSize=11\n", &ALTRACESETTINGS::mtrace_size, 11},
        {"MTraceSize=20000\n", &ALTRACESETTINGS::mtrace_size, 10000},
        {"FTraceLevel=0\n", &ALTRACESETTINGS::ftrace_level, 0},
        {"FTraceLevel=7\n", &ALTRACESETTINGS::ftrace_level, 3},
        {"MTraceLevel=-1\n", &ALTRACESETTINGS::mtrace_level, 0},
        {"MTraceLevel=\n", &ALTRACESETTINGS::mtrace_level, 2},
        {"CTraceLevel=5\n", &ALTRACESETTINGS::ctrace_level, 1},
        {"CTraceLevel=0\n", &ALTRACESETTINGS::ctrace_level, 0},
    };
    for (const Case& c : cases) {
        Settings(c.lines);
        ALreadtracesettings(&s);
        EXPECT_EQ(s.*c.field, c.value) << c.lines;
    }
    Settings("FTraceDir=/some/where\n");
    ALreadtracesettings(&s);
    EXPECT_STREQ(s.ftrace_dir, "/some/where");
    // Without the key the log folder is unknown, and the /some/where read before must not survive
    // in s.
    platform::RegDeleteKey(RegHive::LocalMachine, AL_HOST_KEY);
    ALreadtracesettings(&s);
    EXPECT_STREQ(s.ftrace_dir, "");
}

// A program that finds no installation leaves no trace file in the folder it runs in.
TEST_F(TraceTest, WithoutAnInstallationNoTraceFileIsWritten) {
    platform::RegDeleteKey(RegHive::LocalMachine, AL_HOST_KEY);
    qv::testing::TempDir folder;
    const fs::path before = fs::current_path();
    // A file opened under a bare relative name would land in this empty folder and be found below.
    fs::current_path(folder.path());
    ALTRACE* trace = ALopentrace("qvezrcnvtdef");
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(ALwritetrace(trace, 1, 0, "main", 1, "start", 5), 0);
    EXPECT_EQ(ALclosetrace(trace), 0);
    fs::current_path(before);
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST_F(TraceTest, AllSinksWithTheTracerStandIn) {
    UseTracer(QV_OUTSIDE_LIB_DIR);
    Settings("FTraceSize=4\nMTraceSize=10\nFTraceLevel=3\nMTraceLevel=3\n");
    ALTRACE* trace = ALopentrace("qvezrlogcnvt");
    ASSERT_NE(trace, nullptr);
    // Marks for errno and the last-error record; both writes below, the failing one included, must
    // leave them as they are.
    errno = 1234;
    AR_SetLastError(6, "fcntl", 22, "AR_Before", 300);
    EXPECT_EQ(ALwritetrace(trace, 3, 5, "abcdefghijklmnopqrst", 10000, "payload", 7), 0);
    std::string huge(8000, 'h'); // larger than the 4 KB file: that sink fails, the others are written
    EXPECT_EQ(ALwritetrace(trace, 1, 5, "f", 10029, huge.data(), static_cast<uint32_t>(huge.size())), -1);
    EXPECT_EQ(errno, 1234);
    EXPECT_STREQ(arerr_all_func(), "6,fcntl,22,AR_Before,300");
    EXPECT_EQ(ALsavetrace(trace), 0);
    char ring[128];
    // The ring shows the last 12 characters of the name followed by the checkpoint. f10029 proves
    // that the second record reached it although the file sink failed.
    EXPECT_STREQ(ALltraceringtext(ALgetltrace(trace), ring, sizeof ring), "ijklmnopqrst10000 f10029");
    EXPECT_EQ(ALclosetrace(trace), 0);

    std::string log = TracerLog();
    EXPECT_NE(log.find("open\t0x80000000\tqvezrlogcnvt\n"), std::string::npos) << log;
    EXPECT_NE(log.find("trace\t0\t3\tijklmnopqrst\t10000\t3\t7\t"), std::string::npos) << log;
    EXPECT_NE(log.find("save\tqvezrlogcnvt\n"), std::string::npos);
    EXPECT_NE(log.find("close\t0\n"), std::string::npos);
    std::string file = ReadFile(LogFolder() + "/qvezrlogcnvt");
    // The file has its full 4 KB although little was written, and unlike the tracer and the ring
    // it keeps the 20-letter name whole.
    EXPECT_EQ(file.size(), 4096u);
    EXPECT_NE(file.find("abcdefghijklmnopqrst\tpayload"), std::string::npos);
}

// The tracer stand-in at its defaults, as a machine runs it, writes nothing however many records
// are traced; its call log is kept only for a session that began while a test asked for it.
TEST_F(TraceTest, TracerStandInLogsOnlyWhenAsked) {
    UseTracer(QV_OUTSIDE_LIB_DIR);
    struct Case {
        const char* name;
        bool asked;
        size_t lines; // of calls.log after the session
    } cases[] = {{"at its defaults", false, 0}, {"asked for the call log", true, 500 + 3}}; // open, save, close
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(root_.Path("b2wvgtad/calls.log"));
        if (!c.asked)
            fs::remove(root_.Path("b2wvgtad/calls-log"));
        else
            root_.WriteFile("b2wvgtad/calls-log", "");
        ALTRACE* trace = ALopentrace("qvezrlogcnvt");
        ASSERT_NE(trace, nullptr);
        // Level 3 is deeper than the default own levels of 2, but an open tracer takes every
        // level, so all 500 records reach it.
        for (int i = 0; i < 500; ++i)
            ALwritetrace(trace, 3, 5, "ReadLogFile", 10000, "data", 4);
        EXPECT_EQ(ALsavetrace(trace), 0);
        EXPECT_EQ(ALclosetrace(trace), 0);
        std::string log = TracerLog();
        EXPECT_EQ(static_cast<size_t>(std::count(log.begin(), log.end(), '\n')), c.lines);
        // A missing and an empty log both count 0 lines, so existence is tested too.
        EXPECT_EQ(fs::exists(root_.Path("b2wvgtad/calls.log")), c.asked);
    }
}

TEST_F(TraceTest, TracerSwitchesAndMissingPieces) {
    Settings("FTraceLevel=0\nMTraceLevel=0\n");
    // No tracer library: the trace works without it.
    ALTRACE* trace = ALopentrace("cmd");
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(ALgetltrace(trace), nullptr);
    EXPECT_EQ(ALwritetrace(trace, 1, 0, "f", 1, nullptr, 0), 0);
    EXPECT_EQ(ALsavetrace(trace), 0);
    EXPECT_EQ(ALclosetrace(trace), 0);
    EXPECT_FALSE(fs::exists(LogFolder() + "/cmd"));
    EXPECT_EQ(TracerLog(), "");

    // A tracer without B2wvSaveTracer: saving is not attempted.
    UseTracer(std::string(QV_OUTSIDE_LIB_DIR) + "/nosave");
    trace = ALopentrace("cmd");
    EXPECT_EQ(ALsavetrace(trace), 0);
    ALclosetrace(trace);
    EXPECT_EQ(TracerLog().find("save"), std::string::npos);

    UseTracer(QV_OUTSIDE_LIB_DIR);
    root_.WriteFile("b2wvgtad/fail-save", "");
    trace = ALopentrace("cmd");
    EXPECT_EQ(ALsavetrace(trace), -1);
    ALclosetrace(trace);

    // fail-save is still in place, so the 0 from ALsavetrace below also shows that the save
    // function was not called: a call would give -1.
    root_.WriteFile("b2wvgtad/fail-open", "");
    trace = ALopentrace("cmd");
    EXPECT_EQ(ALwritetrace(trace, 1, 0, "never", 1, nullptr, 0), 0);
    EXPECT_EQ(ALsavetrace(trace), 0); // the tracer did not open
    ALclosetrace(trace);
    EXPECT_EQ(TracerLog().find("never"), std::string::npos);

    Settings("CTraceLevel=0\nFTraceLevel=1\n");
    trace = ALopentrace("cmd");
    // With the tracer off, only the own traces are closed and opened again; the result is that of
    // the closing.
    ASSERT_EQ(ALreopentrace(trace), 0);
    EXPECT_NE(ALgetltrace(trace), nullptr);
    ALclosetrace(trace);
    EXPECT_EQ(ALwritetrace(nullptr, 1, 0, "f", 1, nullptr, 0), -1);
    EXPECT_EQ(ALclosetrace(nullptr), -1);
}

TEST_F(TraceTest, ErrorLogAlternatesBetweenItsTwoFiles) {
    std::string one = LogFolder() + "/" + AL_ERRLOG_FILE1;
    std::string two = LogFolder() + "/" + AL_ERRLOG_FILE2;
    // No file, just a ring of 10 entries at level 3; its one record must appear at the end of the
    // error line.
    ALLTRACE* ring = ALwopenltrace(nullptr, 0, 0, 10, 3);
    ALwriteltrace(ring, 1, 0, 0, "ALopentrace", 10000, nullptr, 0);
    ASSERT_EQ(ALwriteerrlog(ring, "cmd", 5, "text"), 0);
    std::string first = ReadFile(one);
    EXPECT_NE(first.find("\",\"cmd\",\"5\"text,\"ALopentrace10000\"\r\n"), std::string::npos) << first;
    ALwcloseltrace(ring);

    std::string text(1000, 't');
    bool switched = false;
    // The limit of 120 lines makes a switch that never comes fail the test instead of looping
    // forever.
    for (int i = 0; i < 120 && !switched; ++i) {
        ASSERT_EQ(ALwriteerrlog(nullptr, "cmd", i, text.c_str()), 0);
        switched = fs::exists(two);
    }
    ASSERT_TRUE(switched);
    EXPECT_GE(fs::file_size(one), static_cast<uintmax_t>(AL_ERRLOG_SWITCH_SIZE));
    // The first file may pass the switch size by no more than about one line, and the second is
    // small enough to hold just one.
    EXPECT_LT(fs::file_size(one), static_cast<uintmax_t>(AL_ERRLOG_SWITCH_SIZE) + 1100);
    EXPECT_LT(fs::file_size(two), 1100u);
    // These lines add over 60,000 bytes, meant to fill the second file and lead back to the first.
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(ALwriteerrlog(nullptr, "cmd", i, text.c_str()), 0);
    EXPECT_LT(fs::file_size(one), static_cast<uintmax_t>(AL_ERRLOG_SWITCH_SIZE)); // emptied and written again

    std::string long_text(5000, 'L');
    ASSERT_EQ(ALwriteerrlog(nullptr, "cmd", 1, long_text.c_str()), 0);
    std::string newest = ReadFile(fs::last_write_time(one) >= fs::last_write_time(two) ? one : two);
    // Starting 3 bytes before the end skips the last line's own line end and finds the one before
    // it. With 5100 bytes and a match at 1003, the line is 5100 - 1005 = 4095 bytes; with no match
    // it is the whole file.
    size_t start = newest.rfind("\r\n", newest.size() - 3);
    size_t line = newest.size() - (start == std::string::npos ? 0 : start + 2);
    EXPECT_LT(line, static_cast<size_t>(AL_ERRLOG_LINE_SIZE) + 1); // 4095 bytes and the CR of text mode
    // The 5000-byte text must be cut near the limit, not dropped.
    EXPECT_GT(line, 4000u);
}

} // namespace
