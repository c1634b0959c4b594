// The trace settings are read once per process, at the first record: every case sets its variables
// before it traces, and the fixture makes the trace read them again, so the cases run alike in a
// process each (CTest) or all in one.
#include "session/apitrace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "comm_test_support.h"
#include "memory_trace_ring.h"
#include "scoped_machine_root.h"

namespace {

using lumc::testing::ScopedEnv;
using qv::testing::TempDir;

// The header without its line feed, because std::getline strips it; FileLinesOwnerOnly joins the
// split header fields with TABs again before comparing.
constexpr char kHeader[] = "INDEX\tTHREAD\tTIME\tTYPE\tFUNCTION\tSESSION\tOBJECT\tMESSAGE\tINDEX";
// This needs 64-bit pointers. The session address uses all sixteen hexadecimal digits, while the
// object address has a zero upper half and so shows that leading zeros are not printed
// ("fedcba98").
const void* const kSession = reinterpret_cast<const void*>(uintptr_t{0x123456789abcdef0});
const void* const kObject = reinterpret_cast<const void*>(uintptr_t{0xfedcba98});

struct RingRecord {
    uint32_t kind;
    uint32_t function;
    std::string text;
};

// Copies the ring in slot order up to the first slot whose sequence is 0. That slot marks the end
// only because the fixture empties the ring before each case.
std::vector<RingRecord> RingRecords() {
    std::vector<RingRecord> records;
    for (size_t slot = lumc::kRingFirstSlot; slot <= lumc::kRingLastSlot; ++slot) {
        const lumc::MemTraceEntry& entry = lumc::MemTraceSlot(slot);
        if (entry.sequence == 0) {
            break;
        }
        // number1 carries the kind that KestTraceKind makes of the type, not the type itself;
        // number2 carries the function id.
        records.push_back({entry.number1, entry.number2, entry.text});
    }
    return records;
}

// Splits each line at its TABs. An empty field between two TABs is kept, as for an empty message,
// but a TAB at the end of a line would add no field. A file that cannot be opened gives no lines.
std::vector<std::vector<std::string>> FileLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::vector<std::string>> lines;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) {
            fields.push_back(field);
        }
        lines.push_back(fields);
    }
    return lines;
}

// The variables of the trace, all unset unless a case sets them; the ring emptied; a temp folder.
class ApiTraceTest : public ::testing::Test {
protected:
    ApiTraceTest() {
        for (const char* name : {"QD_KESTAPITRACE_MEMDUMP", "QD_KESTAPITRACE_MEMTYPE", "QD_KESTAPITRACE_DUMP",
                                 "QD_KESTAPITRACE_FILE", "QD_KESTAPITRACE_TYPE"}) {
            env_.Set(name, std::nullopt);
        }
        lumc::ResetMemTraceRingForTest();
        // The settings are not read here but at the next KestApiTrace call, so whatever a case
        // sets before its first record still counts.
        KestApiTraceRereadSettingsForTesting();
    }
    void Set(const char* name, std::optional<std::string> value) { env_.Set(name, std::move(value)); }
    // Only sets variables. The file is created, with its header, by the first record after this,
    // so the call must come before any tracing in the case.
    void FileOn(const char* type = nullptr) {
        Set("QD_KESTAPITRACE_DUMP", "YES");
        Set("QD_KESTAPITRACE_FILE", file_);
        if (type != nullptr) {
            Set("QD_KESTAPITRACE_TYPE", type);
        }
    }
    // One record of each type 0..6, function id 100 + type, text "t<type>".
    static void EachType() {
        // The function id names the type, so the list of ids shows which types passed a level: at
        // level ERROR only 100 and 101 are left.
        for (unsigned type = 0; type <= 6; ++type) {
            KestApiTrace(kSession, kObject, type, 100 + type, "test", "t%u", type);
        }
    }
    static std::vector<uint32_t> RingFunctions() {
        std::vector<uint32_t> functions;
        for (const RingRecord& record : RingRecords()) {
            functions.push_back(record.function);
        }
        return functions;
    }
    std::vector<std::string> FileFunctions() const {
        std::vector<std::string> functions;
        const auto lines = FileLines(file_);
        for (size_t i = 1; i < lines.size(); ++i) {
            functions.push_back(lines[i].at(4));
        }
        return functions;
    }

    ScopedEnv env_;
    TempDir dir_;
    // Must stay below dir_, since members are initialised in order of declaration and this path is
    // built from the folder.
    std::string file_ = dir_.Path("api.trace");
};

using Functions = std::vector<uint32_t>;
using Columns = std::vector<std::string>;

TEST_F(ApiTraceTest, DefaultsRingUpToTraceAndNoFile) {
    Set("QD_KESTAPITRACE_FILE", file_); // without DUMP the file stays off
    EachType();
    EXPECT_EQ(RingFunctions(), (Functions{100, 101, 102, 103, 104}));
    const auto records = RingRecords();
    ASSERT_EQ(records.size(), 5u);
    // The kind differs from the type: types 0 and 4 both give 3, and type 1 gives 4.
    const uint32_t kinds[] = {3, 4, 1, 2, 3};
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].kind, kinds[i]) << i;
    }
    EXPECT_EQ(records[1].text, "123456789abcdef0\tfedcba98\tt1");
    EXPECT_FALSE(std::filesystem::exists(file_));
}

// Only the exact text "NO" switches the ring off; any other value, even in another case, leaves it
// on.
TEST_F(ApiTraceTest, LowerCaseNoKeepsTheRingOn) {
    Set("QD_KESTAPITRACE_MEMDUMP", "no");
    EachType();
    EXPECT_EQ(RingRecords().size(), 5u);
}

TEST_F(ApiTraceTest, NoTurnsTheRingOff) {
    Set("QD_KESTAPITRACE_MEMDUMP", "NO");
    EachType();
    EXPECT_TRUE(RingRecords().empty());
}

TEST_F(ApiTraceTest, MemoryLevelError) {
    Set("QD_KESTAPITRACE_MEMTYPE", "ERROR");
    EachType();
    EXPECT_EQ(RingFunctions(), (Functions{100, 101}));
}

// INTERNAL_ERROR stands in the file's level table but not in the ring's, so the ring falls back to
// its default and takes types 0 to 4 instead of type 0 alone.
TEST_F(ApiTraceTest, MemoryLevelUnknownIsTrace) {
    Set("QD_KESTAPITRACE_MEMTYPE", "INTERNAL_ERROR"); // not a memory level
    EachType();
    EXPECT_EQ(RingFunctions(), (Functions{100, 101, 102, 103, 104}));
}

TEST_F(ApiTraceTest, DumpWithEmptyFileWritesNoFile) {
    // A file made under a relative name would land in the current folder, so that folder is the
    // temp folder the case then finds empty.
    lumc::testing::ScopedWorkingFolder here(dir_.path());
    Set("QD_KESTAPITRACE_DUMP", "YES");
    Set("QD_KESTAPITRACE_FILE", "");
    EachType();
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
    EXPECT_EQ(RingRecords().size(), 5u);
}

TEST_F(ApiTraceTest, FileLinesOwnerOnly) {
    FileOn();
    KestApiTrace(kSession, kObject, KEST_TRACE_START_FUNCTION, 1010, "CZovEdizSession::Open ENTER", "(%s)", "srv");
    KestApiTrace(nullptr, kObject, KEST_TRACE_END_FUNCTION, 1010, "CZovEdizSession::Open EXIT", "r:%d", 0);
    KestApiTrace(kSession, nullptr, KEST_TRACE_ERROR, 5000, "CZovEdizException", "%s", "");
    const auto lines = FileLines(file_);
    ASSERT_EQ(lines.size(), 4u);
    std::stringstream header;
    for (size_t i = 0; i < lines[0].size(); ++i) {
        header << (i ? "\t" : "") << lines[0][i];
    }
    EXPECT_EQ(header.str(), kHeader);
    const std::string thread = std::to_string(gettid());
    // The time column is left blank here and cleared in the line read, after its own check. Null
    // pointers appear as "0", and the index stands in both the first and the last column.
    const Columns expected[] = {
        {"1", thread, "", "1", "1010", "123456789abcdef0", "fedcba98", "(srv)", "1"},
        {"2", thread, "", "2", "1010", "0", "fedcba98", "r:0", "2"},
        {"3", thread, "", "4", "5000", "123456789abcdef0", "0", "", "3"},
    };
    const long now = static_cast<long>(std::time(nullptr));
    for (size_t i = 0; i < 3; ++i) {
        Columns got = lines[i + 1];
        ASSERT_FALSE(got[2].empty());
        EXPECT_LE(now - std::stol(got[2]), 60) << "seconds since 1970";
        got[2].clear();
        EXPECT_EQ(got, expected[i]) << i;
    }
    struct stat st {};
    ASSERT_EQ(::stat(file_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(RingRecords().size(), 3u); // the ring as well
}

// The mode given to open applies only to a file it creates, so the existing 0644 file becomes 0600
// through the fchmod in CreateTraceFile; O_TRUNC drops the old contents.
TEST_F(ApiTraceTest, ExistingFileIsEmptiedAndMadeOwnerOnly) {
    { std::ofstream(file_) << "old contents\n"; }
    ::chmod(file_.c_str(), 0644);
    FileOn();
    KestApiTrace(nullptr, nullptr, KEST_TRACE_TRACE, 7, "test", "new");
    const auto lines = FileLines(file_);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].at(0), "INDEX");
    EXPECT_EQ(lines[1].at(7), "new");
    struct stat st {};
    ASSERT_EQ(::stat(file_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Settings changed after the first record are not seen, until a test asks for them to be read again:
// then the new file starts afresh and the old one is left as it was.
TEST_F(ApiTraceTest, SettingsAreReadOnceUntilReadAgainForTesting) {
    FileOn();
    KestApiTrace(nullptr, nullptr, KEST_TRACE_TRACE, 1, "test", "first");
    const std::string second = dir_.Path("second.trace");
    Set("QD_KESTAPITRACE_FILE", second);
    Set("QD_KESTAPITRACE_TYPE", "ERROR");
    // A TRACE record would not pass the ERROR level just set, so its arrival in the first file
    // shows that both the old name and the old level still hold.
    KestApiTrace(nullptr, nullptr, KEST_TRACE_TRACE, 2, "test", "still the first file");
    EXPECT_EQ(FileFunctions(), (Columns{"1", "2"}));
    EXPECT_FALSE(std::filesystem::exists(second));

    KestApiTraceRereadSettingsForTesting();
    // This call reads the settings and creates the second file, but its type is above ERROR. It
    // never reaches WriteFileRecord and takes no index, so the next record gets index 1.
    KestApiTrace(nullptr, nullptr, KEST_TRACE_TRACE, 3, "test", "above the new level");
    KestApiTrace(nullptr, nullptr, KEST_TRACE_ERROR, 4, "test", "new file");
    const auto lines = FileLines(second);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].at(0), "1") << "the index starts again";
    EXPECT_EQ(lines[1].at(4), "4");
    EXPECT_EQ(FileFunctions(), (Columns{"1", "2"}));
}

TEST_F(ApiTraceTest, FileLevelInternalError) {
    FileOn("INTERNAL_ERROR");
    EachType();
    EXPECT_EQ(FileFunctions(), (Columns{"100"}));
    EXPECT_EQ(RingRecords().size(), 5u); // the ring keeps its own level
}

TEST_F(ApiTraceTest, FileLevelTrace) {
    FileOn("TRACE");
    EachType();
    EXPECT_EQ(FileFunctions(), (Columns{"100", "101", "102", "103", "104"}));
}

// An unknown name gives the default UINT_MAX, so even type 9, which has no name, is written.
TEST_F(ApiTraceTest, FileLevelDefaultIsEveryType) {
    FileOn("unknown");
    Set("QD_KESTAPITRACE_MEMDUMP", "NO");
    EachType();
    KestApiTrace(nullptr, nullptr, 9, 109, "test", "beyond");
    EXPECT_EQ(FileFunctions(), (Columns{"100", "101", "102", "103", "104", "105", "106", "109"}));
    EXPECT_EQ(FileLines(file_).back().at(3), "3"); // kind of an unnamed type
    EXPECT_TRUE(RingRecords().empty());
}

// The replacement runs over the finished line, after formatting, so percent signs that came in
// through an argument are changed too.
TEST_F(ApiTraceTest, PercentBecomesQuestionMark) {
    FileOn();
    KestApiTrace(nullptr, nullptr, KEST_TRACE_TRACE, 1, "test", "cmd=%s", "SELECT '%d%s%n' 100%");
    const std::string expected = "cmd=SELECT '?d?s?n' 100?";
    ASSERT_EQ(RingRecords().size(), 1u);
    EXPECT_EQ(RingRecords()[0].text, "0\t0\t" + expected);
    EXPECT_EQ(FileLines(file_).at(1).at(7), expected);
}

TEST_F(ApiTraceTest, LongTextIsCut) {
    FileOn();
    const std::string text(300, 'a');
    KestApiTrace(kSession, kObject, KEST_TRACE_TRACE, 1, "test", "%s", text.c_str());
    EXPECT_EQ(FileLines(file_).at(1).at(7), std::string(255, 'a'));
    ASSERT_EQ(RingRecords().size(), 1u);
    // The ring entry holds 127 characters of the whole line, not of the text: 16 and 8 digits and
    // two TABs take 26, which leaves 101 of the letters.
    EXPECT_EQ(RingRecords()[0].text.size(), 127u);
}

// Creating the file fails because its parent folder does not exist. The file switch then stays off
// without another try, while the ring goes on.
TEST_F(ApiTraceTest, UnwritableFileNeverFailsTheCaller) {
    Set("QD_KESTAPITRACE_DUMP", "YES");
    Set("QD_KESTAPITRACE_FILE", dir_.Path("no/such/folder/api.trace"));
    EachType();
    EXPECT_FALSE(std::filesystem::exists(dir_.Path("no")));
    EXPECT_EQ(RingRecords().size(), 5u);
}

// Each record opens the file by name again, so replacing it between records takes effect at once.
// The index is raised before the open, and O_CREAT makes the missing file again with mode 0600;
// only CreateTraceFile writes a header.
TEST_F(ApiTraceTest, RecordThatCannotBeWrittenIsLost) {
    FileOn();
    KestApiTrace(nullptr, nullptr, KEST_TRACE_TRACE, 1, "test", "first");
    std::filesystem::remove(file_);
    std::filesystem::create_directory(file_); // the name cannot be opened for appending now
    KestApiTrace(nullptr, nullptr, KEST_TRACE_TRACE, 2, "test", "lost");
    std::filesystem::remove(file_);
    KestApiTrace(nullptr, nullptr, KEST_TRACE_TRACE, 3, "test", "third");
    const auto lines = FileLines(file_);
    ASSERT_EQ(lines.size(), 1u); // the file made again for the third record, without a header
    EXPECT_EQ(lines[0].at(0), "3") << "the lost record still took its index";
    EXPECT_EQ(lines[0].at(7), "third");
    struct stat st {};
    ASSERT_EQ(::stat(file_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(ApiTraceTest, BothOutputsOffFormatsNothing) {
    Set("QD_KESTAPITRACE_MEMDUMP", "NO");
    // Formatting this argument would read through an invalid pointer.
    const char* invalid = reinterpret_cast<const char*>(uintptr_t{16});
    // ERROR passes both default levels, so it is the two switches that make KestApiTrace return
    // before BuildLine touches the arguments.
    KestApiTrace(nullptr, nullptr, KEST_TRACE_ERROR, 1, "test", "%s", invalid);
    EXPECT_TRUE(RingRecords().empty());
}

TEST_F(ApiTraceTest, TwoThreadsWriteWholeLinesWithUniqueIndexes) {
    FileOn();
    Set("QD_KESTAPITRACE_MEMDUMP", "NO");
    constexpr int kRecords = 1000;
    auto writer = [](unsigned id) {
        for (int i = 0; i < kRecords; ++i) {
            KestApiTrace(nullptr, nullptr, KEST_TRACE_TRACE, id, "test", "thread %u record %d", id, i);
        }
    };
    // Either thread may be the first to trace; the settings are read under the lock, so the file
    // is created and emptied only once and no record is lost to a second truncation.
    std::thread first(writer, 1);
    std::thread second(writer, 2);
    first.join();
    second.join();
    const auto lines = FileLines(file_);
    ASSERT_EQ(lines.size(), 1u + 2 * kRecords);
    int next[3] = {0, 0, 0};
    for (size_t i = 1; i < lines.size(); ++i) {
        const Columns& line = lines[i];
        ASSERT_EQ(line.size(), 9u) << i;
        // Index and append happen under one lock, so the line number in the file equals the index.
        EXPECT_EQ(line[0], std::to_string(i)) << "indexes unique and increasing";
        EXPECT_EQ(line[8], line[0]);
        const unsigned id = static_cast<unsigned>(std::stoul(line[4]));
        ASSERT_TRUE(id == 1 || id == 2);
        // The threads may interleave freely, but each one's own records must stay in order; next
        // counts them by id, and element 0 is unused.
        EXPECT_EQ(line[7], "thread " + std::to_string(id) + " record " + std::to_string(next[id]++));
    }
}

} // namespace
