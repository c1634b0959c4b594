// The debug trace with its dump, the memory trace ring and the dump log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "comm_test_support.h"
#include "debug_trace.h"
#include "error_log.h"
#include "lumcsysc.h"
#include "memory_trace_ring.h"
#include "scoped_machine_root.h"

namespace {

using lumc::testing::ScopedEnv;
using qv::testing::ReadFile;
using qv::testing::TempDir;

const char* const kTraceVariables[] = {"PUMCJDBG", "PUMCJLVL", "PUMCJUNQ", "PUMCJOPT", "PUMCJDBG_THREAD"};

// Starts each test with no trace variable set and the settings forgotten, so the environment of
// the test run has no influence. Since the settings are read at the first PUMCJDBG call, a test
// sets its variables before that call. env_ puts the old values back when the fixture goes.
class DebugTraceTest : public ::testing::Test {
protected:
    DebugTraceTest() {
        for (const char* name : kTraceVariables) {
            env_.Set(name, std::nullopt);
        }
        lumc::ResetDebugTraceForTest();
    }
    ~DebugTraceTest() override { lumc::ResetDebugTraceForTest(); }
    std::string TraceFile() const { return dir_.Path("trace.txt"); }
    void TraceOn(const char* level) {
        env_.Set("PUMCJDBG", TraceFile());
        if (level != nullptr) {
            env_.Set("PUMCJLVL", level);
        }
    }

    TempDir dir_;
    ScopedEnv env_;
};

TEST_F(DebugTraceTest, NothingWithoutPumcjdbgAndNoOtherVariableRead) {
    env_.Set("PUMCJLVL", "9");
    // This call performs the set-up while PUMCJDBG is unset and so fixes the trace as off.
    PUMCJDBG(0, "first\n", 0, 0, 0, 0, 0);
    // The set-up is done: a file named later is not used, and the level was never taken.
    env_.Set("PUMCJDBG", TraceFile());
    PUMCJDBG(0, "second\n", 0, 0, 0, 0, 0);
    EXPECT_NE(access(TraceFile().c_str(), F_OK), 0);
}

TEST_F(DebugTraceTest, OnlyLevelZeroWithoutPumcjlvl) {
    TraceOn(nullptr);
    PUMCJDBG(0, "zero\n", 0, 0, 0, 0, 0);
    PUMCJDBG(1, "one\n", 0, 0, 0, 0, 0);
    EXPECT_EQ(ReadFile(TraceFile()), "zero\n");
}

TEST_F(DebugTraceTest, LevelLimitsLinesAndFileIsEmptiedOnceOwnerOnly) {
    { std::FILE* f = std::fopen(TraceFile().c_str(), "w"); std::fputs("old content\n", f); std::fclose(f); }
    // Only the leading 3 of "3x" counts, so level 3 is written and level 4 is not.
    TraceOn("3x");
    PUMCJDBG(3, "three\n", 0, 0, 0, 0, 0);
    PUMCJDBG(4, "four\n", 0, 0, 0, 0, 0);
    PUMCJDBG(1, "one\n", 0, 0, 0, 0, 0);
    EXPECT_EQ(ReadFile(TraceFile()), "three\none\n");
    ::unlink(TraceFile().c_str());
    // The file is gone but the trace has already opened it once, so this line goes through the
    // append mode, which must create the file with owner-only rights too.
    PUMCJDBG(0, "new\n", 0, 0, 0, 0, 0);
    struct stat st {};
    ASSERT_EQ(stat(TraceFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DebugTraceTest, StringAndLongArgumentsOnThe64BitBuild) {
    TraceOn(nullptr);
    const char* name = "PUMCCICM";
    // Both values are widened to pointer-size slots: -20 keeps its sign, and 4000000000, above the
    // signed 32-bit range, must not turn negative.
    const int32_t rcode = -20;
    const uint32_t code = 4000000000u;
    PUMCJDBG(0, "(%s)rcode=%ld,code=%lu,addr=%p\n", reinterpret_cast<intptr_t>(name), rcode, code,
             reinterpret_cast<intptr_t>(name), 0);
    char expected[128];
    std::snprintf(expected, sizeof expected, "(PUMCCICM)rcode=-20,code=4000000000,addr=%p\n",
                  static_cast<const void*>(name));
    EXPECT_EQ(ReadFile(TraceFile()), expected);
}

TEST_F(DebugTraceTest, UniqueSuffixOnlyForUpperCaseYes) {
    TraceOn(nullptr);
    env_.Set("PUMCJUNQ", "yes");
    PUMCJDBG(0, "x\n", 0, 0, 0, 0, 0);
    EXPECT_EQ(ReadFile(TraceFile()), "x\n");

    // The settings were read by the first line; without this reset the new value would be ignored.
    lumc::ResetDebugTraceForTest();
    env_.Set("PUMCJUNQ", "YES");
    PUMCJDBG(0, "y\n", 0, 0, 0, 0, 0);
    // The process id is padded with zeros to seven digits, so 1234 appears as 0001234. The plain
    // trace.txt of the first half does not match because it lacks the underscore.
    const std::string prefix = "trace.txt_" + std::string(7 - std::to_string(getpid()).size(), '0') +
                               std::to_string(getpid()) + "_";
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0) {
            ++found;
            EXPECT_EQ(name.size(), prefix.size() + 14 + 4) << name;  // YYYYmmddHHMMSS.log
            EXPECT_EQ(ReadFile(entry.path().string()), "y\n");
        }
    }
    EXPECT_EQ(found, 1);
}

TEST_F(DebugTraceTest, ThreadPrefixAndTimePrefix) {
    TraceOn(nullptr);
    env_.Set("PUMCJOPT", "TIME");
    PUMCJDBG(0, "plain\n", 0, 0, 0, 0, 0);
    env_.Set("PUMCJDBG_THREAD", "1");  // looked up for every line
    PUMCJDBG(0, "threaded\n", 0, 0, 0, 0, 0);
    // The time comes before the thread id. The first line has no thread id, which shows that
    // PUMCJDBG_THREAD took effect between two lines without a reset.
    const std::regex expected(":[0-9]+:plain\n:[0-9]+:\\[" + std::to_string(gettid()) + "\\] threaded\n");
    EXPECT_TRUE(std::regex_match(ReadFile(TraceFile()), expected)) << ReadFile(TraceFile());
}

TEST_F(DebugTraceTest, DumpLineForms) {
    TraceOn(nullptr);
    PUMCJDBG(0, "", 0, 0, 0, 0, 0);  // sets the trace up
    unsigned char bytes[20];
    for (int i = 0; i < 16; ++i) {
        bytes[i] = static_cast<unsigned char>('A' + i);
    }
    const unsigned char tail[4] = {0x00, 0x7D, 0x7E, 0x80};  // only 32..125 print as themselves
    std::memcpy(bytes + 16, tail, 4);
    char address[3][32];
    std::snprintf(address[0], sizeof address[0], "0x%08lx", reinterpret_cast<unsigned long>(bytes));
    std::snprintf(address[1], sizeof address[1], "0x%08lx", reinterpret_cast<unsigned long>(bytes + 16));

    PUMCJDMP(0, "twenty", bytes, 20);
    const std::string twenty = ReadFile(TraceFile());
    // The second row holds 4 of 16 bytes. The 12 missing ones take 24 spaces and their three
    // groups one more each, which makes 27; the character column is padded by 12.
    EXPECT_EQ(twenty, "---------------------\ntwenty\n----( size = 20 )----\n" + std::string(address[0]) +
                          " 0000 | 41424344 45464748 494a4b4c 4d4e4f50  * ABCDEFGHIJKLMNOP * \n" + address[1] +
                          " 0016 | 007d7e80 " + std::string(27, ' ') + " * _}__" + std::string(12, ' ') + " * \n");
    ::unlink(TraceFile().c_str());
    // A size that is an exact multiple of 16 must not add an empty row.
    PUMCJDMP(0, "sixteen", bytes, 16);
    EXPECT_EQ(ReadFile(TraceFile()), "---------------------\nsixteen\n----( size = 16 )----\n" + std::string(address[0]) +
                                         " 0000 | 41424344 45464748 494a4b4c 4d4e4f50  * ABCDEFGHIJKLMNOP * \n");
    ::unlink(TraceFile().c_str());
    // Size 0 gives the header alone, and the dump at level 1 is dropped because the level is 0.
    PUMCJDMP(0, "none", bytes, 0);
    PUMCJDMP(1, "above the level", bytes, 4);
    EXPECT_EQ(ReadFile(TraceFile()), "---------------------\nnone\n----( size = 0 )----\n");
}

TEST_F(DebugTraceTest, DumpNeedsAnEarlierTraceCall) {
    TraceOn(nullptr);
    const char bytes[4] = {1, 2, 3, 4};
    // The variable names a file, but only a PUMCJDBG call reads it, so the dump still finds the
    // trace off.
    PUMCJDMP(0, "early", bytes, 4);
    EXPECT_NE(access(TraceFile().c_str(), F_OK), 0);
}

// ---- Memory trace ring ----

class MemTraceRingTest : public ::testing::Test {
protected:
    // The ring outlives a single test, so it is reset on both sides of each one; the first entry
    // then gets sequence 1.
    MemTraceRingTest() { lumc::ResetMemTraceRingForTest(); }
    ~MemTraceRingTest() override { lumc::ResetMemTraceRingForTest(); }
    static void ExpectMarkers() {
        // The markers occupy the first and last slot. The lengths 17 and 15 count the visible
        // characters without the closing NUL.
        EXPECT_EQ(std::memcmp(&lumc::MemTraceSlot(0), "START TRACE ENTRY", 17), 0);
        EXPECT_EQ(std::memcmp(&lumc::MemTraceSlot(lumc::kRingSlots - 1), "END TRACE ENTRY", 15), 0);
    }
};

TEST_F(MemTraceRingTest, SlotsAndSequenceWrapAroundTheMarkers) {
    LUMCL_PutMemTrace(11, 22, "first %d", 1);
    const lumc::MemTraceEntry& first = lumc::MemTraceSlot(1);
    EXPECT_EQ(first.sequence, 1u);
    EXPECT_EQ(first.sequenceAgain, 1u);
    EXPECT_EQ(first.number1, 11u);
    EXPECT_EQ(first.number2, 22u);
    EXPECT_EQ(first.threadId, static_cast<uint32_t>(gettid()));
    EXPECT_STREQ(first.text, "first 1");
    // Entries 2 to 19998 fill the ring up to its last writable slot. The next one must land in
    // slot 1, not on a marker, while its sequence number runs on to 19999.
    for (uint32_t i = 2; i <= 19998; ++i) {
        LUMCL_PutMemTrace(i, 0, "entry");
    }
    EXPECT_EQ(lumc::MemTraceSlot(19998).sequence, 19998u);
    LUMCL_PutMemTrace(0, 0, "the 19999th");
    EXPECT_EQ(lumc::MemTraceSlot(1).sequence, 19999u);
    EXPECT_STREQ(lumc::MemTraceSlot(1).text, "the 19999th");
    ExpectMarkers();
}

TEST_F(MemTraceRingTest, LongTextIsCutAt127) {
    const std::string text(200, 'q');
    // Of 200 characters 127 remain, and the NUL behind them ends the string read here.
    LUMCL_PutMemTrace(0, 0, "%s", text.c_str());
    EXPECT_EQ(std::string(lumc::MemTraceSlot(1).text), std::string(127, 'q'));
}

TEST_F(MemTraceRingTest, ConcurrentWritersGetDistinctSlots) {
    constexpr int kPerThread = 9999;  // together they fill the ring exactly once
    auto writer = [](uint32_t who) {
        for (int i = 0; i < kPerThread; ++i) {
            LUMCL_PutMemTrace(who, static_cast<uint32_t>(i), "w");
        }
    };
    std::thread a(writer, 1);
    std::thread b(writer, 2);
    a.join();
    b.join();
    // A set drops duplicates, so its size equals the slot count only if each slot holds its own
    // sequence number.
    std::set<uint32_t> sequences;
    int fromA = 0;
    for (size_t slot = lumc::kRingFirstSlot; slot <= lumc::kRingLastSlot; ++slot) {
        const lumc::MemTraceEntry& e = lumc::MemTraceSlot(slot);
        EXPECT_EQ(e.sequence, e.sequenceAgain);
        sequences.insert(e.sequence);
        fromA += e.number1 == 1 ? 1 : 0;
    }
    // Writable slots start at 1, so the index of the last one, 19998, is also their number.
    EXPECT_EQ(sequences.size(), lumc::kRingLastSlot);
    EXPECT_EQ(fromA, kPerThread);
    ExpectMarkers();
}

// ---- Dump log ----

const char* const kLogVariables[] = {"QD_LOG_DUMP", "QD_LOG_DIRECTORY", "QD_LOG_INVALID", "QD_LOG_WORNING",
                                     "QD_LOG_QUERY", "QD_LOG_PERFORMANCE"};

// Works like the trace fixture: the switches are unset and the log's state is forgotten, so each
// test's first record reads the settings made by that test.
class DumpLogTest : public ::testing::Test {
protected:
    DumpLogTest() {
        for (const char* name : kLogVariables) {
            env_.Set(name, std::nullopt);
        }
        lumc::ResetErrorLogForTest();
    }
    ~DumpLogTest() override { lumc::ResetErrorLogForTest(); }
    std::string LogFile() const { return dir_.Path("LumcD_.log"); }

    TempDir dir_;
    ScopedEnv env_;
};

TEST_F(DumpLogTest, HeadersOncePerComponentChangeAndPrefix) {
    // An empty value is enough to switch the dump on; the variable only has to exist.
    env_.Set("QD_LOG_DUMP", "");
    env_.Set("QD_LOG_DIRECTORY", dir_.path());
    // Component 5 gets a header, the second record of the same component does not, 7 gets its own,
    // and 12 has none. A null file name leaves out the file and line prefix.
    LumcErrorLog_Dump0(5, "objects.cpp", 120, "first %s %d\n", reinterpret_cast<intptr_t>("arg"), 9, 0, 0, 0);
    LumcErrorLog_Dump0(5, nullptr, 0, "second\n", 0, 0, 0, 0, 0);
    LumcErrorLog_Dump0(7, "base.cpp", 7, "third %ld\n", -3, 0, 0, 0, 0);
    LumcErrorLog_Dump0(12, nullptr, 0, "no header\n", 0, 0, 0, 0, 0);
    EXPECT_EQ(ReadFile(LogFile()),
              "\n<< Kest Vendlar >>\n[ objects.cpp : line=120 ]  first arg 9\nsecond\n"
              "\n<< VIRAD >>\n[ base.cpp : line=7 ]  third -3\nno header\n");
    struct stat st {};
    ASSERT_EQ(stat(LogFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DumpLogTest, DirectoryWithClosingSeparatorAndSettingsReadOnce) {
    env_.Set("QD_LOG_DUMP", "1");
    // The closing slash must still lead to the same log file.
    env_.Set("QD_LOG_DIRECTORY", dir_.path() + "/");
    LumcErrorLog_Dump0(7, nullptr, 0, "a\n", 0, 0, 0, 0, 0);
    env_.Set("QD_LOG_INVALID", "1");  // too late: read at the first record only
    LumcErrorLog_Dump0(7, nullptr, 0, "b\n", 0, 0, 0, 0, 0);
    // Having the dump switch on does not make this note appear.
    LumcErrorLog_Note0(7, nullptr, 0, "never\n", 0, 0, 0, 0, 0);
    EXPECT_EQ(ReadFile(LogFile()), "\n<< VIRAD >>\na\nb\n");
}

struct SilentCase {
    const char* name;
    bool dump;
    bool directory;
    bool invalid;
};

class DumpLogSilentTest : public DumpLogTest, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(DumpLogSilentTest, WritesNothing) {
    const SilentCase& c = GetParam();
    if (c.dump) env_.Set("QD_LOG_DUMP", "1");
    if (c.directory) env_.Set("QD_LOG_DIRECTORY", dir_.path());
    if (c.invalid) env_.Set("QD_LOG_INVALID", "1");
    LumcErrorLog_Dump0(7, "x", 1, "text\n", 0, 0, 0, 0, 0);
    EXPECT_NE(access(LogFile().c_str(), F_OK), 0);
    // Only the case without a directory goes on: its first record failed, and naming the directory
    // afterwards must not revive the log.
    if (!c.directory) {
        env_.Set("QD_LOG_DIRECTORY", dir_.path());  // switched off for good after the failure
        LumcErrorLog_Dump0(7, "x", 1, "text\n", 0, 0, 0, 0, 0);
        EXPECT_NE(access(LogFile().c_str(), F_OK), 0);
    }
}

// The flags are dump, directory and invalid. The last case has both settings the log needs, so it
// is QD_LOG_INVALID alone that silences it.
const SilentCase kSilentCases[] = {
    {"NoSwitch", false, true, false},
    {"NoDirectory", true, false, false},
    {"Invalid", true, true, true},
};

INSTANTIATE_TEST_SUITE_P(Switches, DumpLogSilentTest, ::testing::ValuesIn(kSilentCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
