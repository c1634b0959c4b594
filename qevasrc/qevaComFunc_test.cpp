/*
 * Runs the shared checks, the environment readers and the memory record against tables of inputs
 * and expected results. Most tests walk a Case array and print the input of a failing row; where a
 * check needs a message context, the loops make a new TestContext for each row, so one row's trace
 * cannot satisfy the next. The file checks work on real files, FIFOs and folders in a temp folder,
 * and the call and errno they give back are then passed to qevaSysCallErrMsg. The environment
 * tests change process variables or a machine setting through scoped objects, one for each row.
 */
#include "qevasrc/qevaComFunc.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "platform/code_page.h"
#include "platform/registry.h"
#include "qevasrc/qevaCharLength.h"
#include "qevasrc/qevaTestContext.h"
#include "scoped_machine_root.h"

namespace {

using qeva::testing::TestContext;
using qv::testing::ReadFile;
using qv::testing::TempDir;

// The checks take an int32_t length. A plain C string converts to std::string on the way in, so
// the length ends at the first NUL.
int32_t Len(const std::string& s) { return static_cast<int32_t>(s.size()); }

TEST(QevaChecks, FullPath) {
    struct Case {
        const char* path;
        int file;
        int folder;
    };
    // The lone "/" is the one row where the columns differ: one byte is enough for a folder but
    // one short for a file. Drive-letter and "\\\\srv" forms fail in both columns because their
    // first byte is not "/".
    const Case cases[] = {
        {"/data/x.csv", 0, 0}, {"/x", 0, 0}, {"/", -1, 0},       {"", -1, -1},   {"x", -1, -1},
        {"data/x.csv", -1, -1}, {"C:x", -1, -1}, {"C:\\x", -1, -1}, {"C:/x", -1, -1}, {"\\\\srv\\x", -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qevaCheckFullPath(Len(c.path), c.path), c.file) << c.path;
        EXPECT_EQ(qevaCheckFullPathFolder(Len(c.path), c.path), c.folder) << c.path;
    }
    EXPECT_EQ(qevaCheckFullPath(0, nullptr), -1);
    // Here -1 means "same", not failure, so the result must not be handled like the codes of the
    // other checks.
    EXPECT_EQ(qevaIsSamePath("/a", "/a"), -1);
    EXPECT_EQ(qevaIsSamePath("/a", "/A"), 0);
    EXPECT_EQ(qevaIsSamePath("/a", nullptr), 0);
}

TEST(QevaChecks, GetDigit) {
    struct Case {
        const char* text;
        int rc;
        int32_t value;
        int32_t consumed;
    };
    // The consumed count includes blanks and the sign: "  -7" gives 2 + 1 + 1 = 4, while "12abc"
    // stops at the letter after 2. The range is not symmetric: 2147483648 fails but -2147483648
    // passes, so the sign has to count in the range test. The long run of nines exceeds even a
    // signed 64-bit integer, which catches an accumulator that wraps.
    const Case cases[] = {
        {"12abc", 0, 12, 2},  {"  -7", 0, -7, 4}, {"+3", 0, 3, 2},          {"abc", -60, 0, 0},
        {"-", -60, 0, 0},     {"2147483647", 0, 2147483647, 10},            {"2147483648", -60, 0, 0},
        {"-2147483648", 0, INT32_MIN, 11},        {"-2147483649", -60, 0, 0}, {"99999999999999999999", -60, 0, 0},
    };
    for (const Case& c : cases) {
        TestContext t;
        int32_t value = 0;
        int32_t consumed = 0;
        EXPECT_EQ(qevaGetDigit(c.text, &value, &consumed, &t.ctx), c.rc) << c.text;
        // Outputs are compared for successful rows only; the zeros in the -60 rows are fillers.
        if (c.rc == 0) {
            EXPECT_EQ(value, c.value) << c.text;
            EXPECT_EQ(consumed, c.consumed) << c.text;
        } else {
            // Searching backwards from position 0 is a starts-with test, so the error line must
            // open the trace.
            EXPECT_EQ(t.trace().rfind("[ERR][-60],", 0), 0U) << t.trace();
        }
    }
}

TEST(QevaChecks, NumericArgument) {
    struct Case {
        const char* text;
        int kind;
        int rc;
    };
    // The kind selects the allowed range, so the same sort of number can pass or fail: -18 passes
    // under kind 2, but -19 fails under kind 4 and 0 fails under kind 1. A decimal point is
    // refused even when the fraction is zero, as in "1.0", and a sign without digits is refused
    // too.
    const Case cases[] = {
        {"1", 1, 0},    {"0", 1, -60},   {"-18", 2, 0},  {"18", 6, 0},   {"19", 3, -60},  {"-19", 4, -60},
        {"-5", 7, 0},   {"1.5", 1, -60}, {"1.0", 2, -60}, {"1a", 1, -60}, {"+", 1, -60},   {"1.2.3", 1, -60},
    };
    for (const Case& c : cases) {
        TestContext t;
        int32_t consumed = 0;
        int32_t value = 0;
        EXPECT_EQ(qevaCheckNumericArgument(c.text, Len(c.text), c.kind, &consumed, &value, &t.ctx), c.rc)
            << c.text << " kind " << c.kind;
    }
    TestContext t;
    // The type follows the number of points: none gives 1, one gives 2 and a second one gives -84.
    EXPECT_EQ(qevaGetNumericType("1.2.3", 5, &t.ctx), -84);
    EXPECT_EQ(qevaGetNumericType("12", 2, &t.ctx), 1);
    EXPECT_EQ(qevaGetNumericType("1.2", 3, &t.ctx), 2);
}

TEST(QevaChecks, DecimalPlaces) {
    const std::string zeros(40, '0');
    struct Case {
        std::string text;
        int rc;
    };
    // The last non-zero place counts, not the length of the text. 17 zeros and a 1 make 18 places
    // and pass; 18 zeros and a 1 make 19 and fail; the same length ending in 0 passes. The first
    // row has 41 places, but 40 of them are trailing zeros.
    const Case cases[] = {
        {"0.1" + zeros, 0},
        {"1." + std::string(17, '0') + "1", 0},   // 18th place
        {"1." + std::string(18, '0') + "1", -4},  // 19th place
        {"1." + std::string(18, '0') + "0", 0},
        {"12", 0},
        {"1.2.3", -4},
    };
    for (const Case& c : cases) {
        TestContext t;
        EXPECT_EQ(qevaCheckDecimalDigits(Len(c.text), c.text.c_str(), &t.ctx), c.rc) << c.text;
    }
}

TEST(QevaChecks, PathExpression) {
    struct Case {
        const char* text;
        int rc;
    };
    // The -1 rows each break one rule: no step before text(), an empty step, a wildcard step, no
    // closing text(), no leading "/", something after text(), or text() in another case.
    const Case cases[] = {
        {"/log/user/text()", 1}, {"/a/text()", 1}, {"/text()", -1}, {"/a//text()", -1}, {"/*/text()", -1},
        {"/a/b", -1},            {"a/text()", -1}, {"/", -1},       {"/a/text()/", -1}, {"/a/Text()", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qevaCheckPathExpression(Len(c.text), c.text, 0), c.rc) << c.text;
    }
    // A Shift-JIS character whose second byte is "/" (0x2F is no trail byte, but 0x5C-like cases are
    // stepped whole): the step is one character, not split.
    const char sjis[] = "/\x83\x2f/text()";
    // Split into bytes, 0x2F would end the step and the next "/" would make an empty one, giving
    // -1 like "/a//text()". Read whole, the two bytes are one step and the result is 1.
    EXPECT_EQ(qevaCheckPathExpression(Len(sjis), sjis, 1), 1);
}

TEST(QevaChecks, ProhibitedCharacters) {
    struct Case {
        const char* text;
        int code;
        int rc;
    };
    // Two kinds of failure give -4 here: a whole character outside the allowed set, such as the
    // blank or 0x7F, and a character cut short by the end of the text, such as 0xE3 0x81 in UTF-8
    // or a single 0x82 in Shift-JIS.
    const Case cases[] = {
        {"a b", 0, -4},         {"a-b", 0, -4},           {"a.b", 0, -4},   {"a_b", 0, 0},
        {"a!b", 0, 0},          {"a@b", 0, 0},            {"a`Z9", 0, 0},   {"\xE3\x81\x82x", 0, 0},
        {"x\xE3\x81", 0, -4},   {"\x82\xA0", 1, 0},       {"\x82", 1, -4},  {"\x7F", 0, -4},
    };
    for (const Case& c : cases) {
        TestContext t;
        EXPECT_EQ(qevaCheckProhibitionCharacter(c.code, Len(c.text), c.text, &t.ctx), c.rc) << c.text;
    }
    TestContext t;
    EXPECT_EQ(qevaCheckProhibitionCharacter(0, 3, "x\xE3\x81", &t.ctx), -4);
    // The position in the message counts from zero: "x" is byte 0, so the cut character starts at
    // byte 1.
    EXPECT_NE(t.trace().find("was detected in the 1 byte"), std::string::npos) << t.trace();
    EXPECT_EQ(qevaCheckProhibitionCharacter(0, -1, "x", &t.ctx), -1);
    EXPECT_EQ(t.id(), 3005);
}

TEST(QevaChecks, CharLengthAndFind) {
    // The same three-byte character fails once only two bytes are left, and a NUL inside it fails
    // even though all three bytes are there.
    EXPECT_EQ(qevaGetCharLength(0, "\xE3\x81\x82", 3), 3);
    EXPECT_EQ(qevaGetCharLength(0, "\xE3\x81\x82", 2), -4);
    EXPECT_EQ(qevaGetCharLength(0, "\xE3\x00\x82", 3), -4);
    EXPECT_EQ(qevaGetCharLength(0, "a", 1), 1);
    int32_t position = -1;
    // The second byte of the Shift-JIS character 0x81 0x5C is not the backslash sought.
    EXPECT_EQ(qevaFindChar(1, '\\', 4, "\x81\\a\\", &position), 0);
    // The search steps over bytes 0 and 1 as one character, passes "a" at 2 and finds the real
    // backslash at 3.
    EXPECT_EQ(position, 3);
    // On "not found" the position is the length, 4, which is one past the last byte and must not
    // be used as an index.
    EXPECT_EQ(qevaFindChar(1, 'z', 4, "\x81\\a\\", &position), 1);
    EXPECT_EQ(position, 4);
    EXPECT_EQ(qevaFindChar(1, 'z', 1, "\x81", &position), -4);
}

class FileChecks : public ::testing::Test {
protected:
    TempDir dir_;
};

TEST_F(FileChecks, WriteCheck) {
    int32_t call = -1;
    int32_t err = 0;
    std::string missing = dir_.Path("new.csv");
    EXPECT_EQ(qevaCheckWriteFile(missing.c_str(), &call, &err), 0);
    // Proving that a new file can be written may involve creating it, so the path has to be gone
    // again afterwards.
    EXPECT_NE(access(missing.c_str(), F_OK), 0);
    EXPECT_EQ(qevaCheckWriteFile(dir_.path().c_str(), &call, &err), -4);
    // Opening a FIFO with nobody at the other end can block, so a check that opened it before
    // looking at its type could hang the test here.
    std::string fifo = dir_.Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(qevaCheckWriteFile(fifo.c_str(), &call, &err), -4);
    EXPECT_EQ(qevaCheckReadFile(fifo.c_str(), &call, &err), -4);

    std::string existing = dir_.Path("old.csv");
    // The temporary stream closes at the end of this statement, so the four bytes are on disk
    // before the first stat.
    std::ofstream(existing) << "keep";
    struct stat before;
    ASSERT_EQ(stat(existing.c_str(), &before), 0);
    EXPECT_EQ(qevaCheckWriteFile(existing.c_str(), &call, &err), 0);
    struct stat after;
    ASSERT_EQ(stat(existing.c_str(), &after), 0);
    // Size, both parts of the modification time and the content are compared, because opening with
    // truncation would already set the size to 0 and move the time.
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(ReadFile(existing), "keep");
    EXPECT_EQ(qevaCheckReadFile(existing.c_str(), &call, &err), 0);
    EXPECT_EQ(qevaCheckReadFile(nullptr, &call, &err), -1);
    EXPECT_EQ(qevaCheckWriteFile(nullptr, &call, &err), -1);
}

TEST_F(FileChecks, FailedCallsFeedTheSystemCallMessage) {
    int32_t call = -1;
    int32_t err = 0;
    std::string missing = dir_.Path("in.csv");
    ASSERT_EQ(qevaCheckReadFile(missing.c_str(), &call, &err), -2);
    TestContext t;
    // The call and errno go in exactly as the check returned them. Errno 2 is ENOENT, and the call
    // number is printed as a name.
    qevaSysCallErrMsg(&t.ctx, QEVA_FILE_INPUT, missing.c_str(), call, err);
    EXPECT_EQ(t.id(), 5126);
    EXPECT_NE(t.text().find("System call = stati64; Error number = 2."), std::string::npos) << t.text();

    // "plain" is a regular file, so any path below it fails with ENOTDIR. The call value shows
    // that the status call failed, before an open could be tried.
    std::string underFile = dir_.Path("plain/x.csv");
    std::ofstream(dir_.Path("plain")) << "";
    ASSERT_EQ(qevaCheckWriteFile(underFile.c_str(), &call, &err), -2);
    EXPECT_EQ(call, QEVA_SYS_STATI64);
    EXPECT_EQ(err, ENOTDIR);

    TestContext work;
    qevaSysCallErrMsg(&work.ctx, QEVA_FILE_WORK_DIRECTORY, "/w", QEVA_SYS_OPENDIR, ENOTDIR);
    EXPECT_EQ(work.id(), 5124);
    EXPECT_NE(work.text().find("Directory type = work directory."), std::string::npos);
    // With the same call and errno, the file kind alone chooses the message: 3002 for output and
    // 3004 for the journal.
    for (auto [kind, id] : {std::pair{QEVA_FILE_OUTPUT, 3002}, std::pair{QEVA_FILE_JOURNAL, 3004}}) {
        TestContext w;
        qevaSysCallErrMsg(&w.ctx, kind, "/o", QEVA_SYS_WRITE, ENOSPC);
        EXPECT_EQ(w.id(), id);
    }
}

// Sets or unsets an environment variable for the life of the object.
class ScopedEnv {
public:
    // The old value is copied into a string before the variable changes, because a pointer from
    // getenv may no longer be valid after setenv. No value unsets the variable; an empty string
    // sets it to empty.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = old;
        value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    }
    // The environment belongs to the whole process, so objects for one name must be nested, not
    // overlapped, to restore the right value.
    ~ScopedEnv() { previous_ ? setenv(name_, previous_->c_str(), 1) : unsetenv(name_); }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    // Empty when the variable was not set, which is not the same as set to an empty string.
    std::optional<std::string> previous_;
};

// File names are read in the machine's ANSI code page; without the setting it is 932.
TEST(QevaEnvironment, LocalCharCodeFollowsTheAnsiCodePage) {
    namespace platform = qv::platform;
    struct Case {
        const char* acp; // nullptr: no setting
        int code;
    };
    const Case cases[] = {{nullptr, QEVA_CODE_SJIS}, {"932", QEVA_CODE_SJIS},     {"65001", QEVA_CODE_UTF8},
                          {"20932", QEVA_CODE_EUC},  {"51932", QEVA_CODE_EUC},    {"1252", QEVA_CODE_BYTES},
                          {"437", QEVA_CODE_BYTES}};
    for (const Case& c : cases) {
        // Made before the registry write and anew for each row, so that one row's code page does
        // not carry over to the next.
        qv::testing::ScopedMachineRoot root;
        if (c.acp != nullptr) {
            ASSERT_EQ(platform::RegSetValue(platform::RegHive::LocalMachine, platform::kCodePageKey,
                                            platform::kCodePageValue, platform::RegValue::Sz(c.acp)),
                      0);
        }
        EXPECT_EQ(qevaGetLocalCharCode(), c.code) << (c.acp != nullptr ? c.acp : "(none)");
    }
}

TEST(QevaEnvironment, LineFeedCode) {
    struct Case {
        std::optional<std::string> value;
        int mode;
    };
    // The whole text is compared, not its number: "00" still gives CRLF, as do an empty and an
    // unset variable.
    const Case cases[] = {{std::nullopt, 1}, {"00", 1}, {"1", 1}, {"x", 1}, {"", 1}, {"0", 0}};
    for (const Case& c : cases) {
        ScopedEnv env("LineFeedCode", c.value);
        EXPECT_EQ(qevaGetLineFeedCode(), c.mode) << c.value.value_or("(unset)");
    }
}

TEST(QevaEnvironment, ErrorString) {
    struct Case {
        std::optional<std::string> value;
        uint64_t size;
    };
    // The terminating NUL counts: 1023 characters need 1024 bytes and just fit, 1024 characters
    // need 1025, and from there the size follows the value.
    const Case cases[] = {{std::nullopt, 0}, {"N/A", 1024}, {std::string(1023, 'e'), 1024},
                          {std::string(1024, 'e'), 1025}, {std::string(5000, 'e'), 5001}};
    for (const Case& c : cases) {
        ScopedEnv env("QEVA_ERROR_STRING", c.value);
        QevaEnv* holder = nullptr;
        ASSERT_EQ(qevaAllocEnv(&holder), 0);
        ASSERT_EQ(qevaGetEnvValues(holder), 0);
        EXPECT_EQ(holder->totalSize, c.size);
        if (c.value) {
            EXPECT_EQ(std::string(holder->errorString), *c.value);
        } else {
            EXPECT_EQ(holder->errorString, nullptr);
        }
        // The holder is freed through its address, so the caller's pointer becomes null and cannot
        // be used again by mistake.
        qevaFreeEnv(&holder);
        EXPECT_EQ(holder, nullptr);
    }
}

TEST(QevaEnvironment, MemoryUsage) {
    TempDir dir;
    std::string logPath = dir.Path("op.log");
    QevaLogFile log{};
    ASSERT_EQ(qevaOpelogOpen(&log, logPath.c_str(), 0, 0), 0);
    QevaMemUsage* record = nullptr;
    ASSERT_EQ(qevaAllocMemUsage(&record), 0);
    // A new record holds 0, which reads as a measured value; the reset is what marks it as not
    // measured.
    EXPECT_EQ(*record, 0);
    qevaResetMemUsage(record);
    EXPECT_EQ(*record, -1);
    // 1048576 + 4096 = 1052672 bytes, just over 1 MB, so the log line below shows 2[MB]. In the
    // next call the negative engine value wins and the addition is ignored.
    EXPECT_EQ(qevaSetMemUsage(record, &log, 1048576, 4096, "QevaExecuteSelect"), 0);
    EXPECT_EQ(*record, 1052672);
    EXPECT_EQ(qevaSetMemUsage(record, &log, -5, 4096, "QevaExecuteSelect"), -1);
    EXPECT_EQ(*record, -2);
    qevaOpelogClose(&log);
    std::string content = ReadFile(logPath);
    EXPECT_NE(content.find(" [INF]Memory usage for \"QevaExecuteSelect\": 2[MB]\n"), std::string::npos) << content;
    EXPECT_NE(content.find(" [ERR]Memory usage monitoring error. API name = QevaExecuteSelect.\n"), std::string::npos);
    qevaFreeMemUsage(&record);
    EXPECT_EQ(record, nullptr);
}

}  // namespace
