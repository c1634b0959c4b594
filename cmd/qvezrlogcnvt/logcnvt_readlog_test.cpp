/*
 * Exercises the raw-log reader against files written to a temporary folder, plus the character
 * conversion and line-end replacement declared with it. The fixture brings up the audit-log
 * library that supplies the stamps, and ReadAll drives ReadLogFile in a loop, copying what a call
 * hands out and releasing both texts before the next call. The reader's state is process-wide, so
 * the length and end-of-file queries are made straight after the call they describe, and the
 * unended-line setting is made anew for every fixture test. The conversion tests call
 * ChangeCharCode directly, with a zeroed converter or a loaded one.
 */
#include "logcnvt_readlog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "al_path.h"
#include "ar_alloc.h"
#include "ar_fmt.h"
#include "ezr_msgdb.h"
#include "library_path.h"
#include "logcnvt_qvatm.h"
#include "logcnvt_report.h"
#include "logcnvt_test_support.h"
#include "registry.h"
#include "scoped_machine_root.h"
#include "standin_files.h"

namespace {

namespace platform = qv::platform;
namespace fs = std::filesystem;

// One handed-out record, copied so that the heap texts can be released at once. The length is kept
// beside the raw text because it may count more than that text holds, such as dropped lines.
struct Record {
    std::string raw, converted, stamp;
    int64_t length;
};

class ReadLogFileTest : public qv::testing::MachineRootTest {
protected:
    // The library folder and the message settings come before InitQvatm, and the record-date
    // session is opened only once that has succeeded.
    void SetUp() override {
        ASSERT_EQ(platform::SetLibrarySearchFolders({QV_OUTSIDE_LIB_DIR}), 0);
        AR_setdb(ezr_msgdb);
        AR_setlabel("AP:qvezrlogcnvt");
        LogcnvtSetTestMode(1);
        root_.WriteFile("qvatmapi/calls-log", ""); // the test reads the stand-in's call log
        ASSERT_EQ(InitQvatm(), 0);
        char error[QVATM_ERROR_SIZE];
        ASSERT_EQ(QvatmRecDateOpen("srv", "log", error), 0);
        // Code 4 as the tool set's code makes the record's copy a plain copy, so tests that load
        // no converter can still compare it with the raw bytes.
        info_.codetype = READLOG_CODE_NONE;
        entry_.code = READLOG_CODE_SJIS;
        // Set for each test because the setting outlives a test: the table in
        // UnendedLastLineIsLeftUntilItEnds ends with it at 0.
        ReadLogTakeUnendedLine(1); // the raw logs here are of days that are over
    }
    void TearDown() override {
        TermQvatm();
        // Reached with a zeroed converter too, in the tests that never load one.
        opljcode_close(&info_.jcode);
    }
    // Every record of the file, then checks that the last call gave 1.
    // With `buffer`, the stream reads through that many bytes at a time.
    std::vector<Record> ReadAll(const std::string& content, int* last_result = nullptr, size_t buffer = 0) {
        std::string path = dir_.Path("raw.log");
        std::ofstream(path, std::ios::binary) << content;
        FILE* file = std::fopen(path.c_str(), "rb");
        // The stream uses this storage until it is closed, so it must outlive the fclose below.
        // Size 0 keeps the stream's own buffering.
        std::vector<char> room(buffer);
        if (buffer > 0)
            std::setvbuf(file, room.data(), _IOFBF, buffer);
        std::vector<Record> records;
        // The bound ends the test if the reader keeps handing out records without ever reporting
        // an end.
        for (int guard = 0; guard < 100; ++guard) {
            char* raw = nullptr;
            char* converted = nullptr;
            char stamp[QVATM_STAMP_SIZE];
            int result = ReadLogFile(&info_, &options_, &entry_, file, path.c_str(), &raw, &converted, stamp);
            // Only a call without a record writes last_result. When the loop ends through
            // ReadLogEndOfFile after a record, the caller's value stays as it was.
            if (result != 0) {
                if (last_result != nullptr)
                    *last_result = result;
                break;
            }
            // ReadLogRawLength recognises only the raw text last handed out, so it is asked before
            // the release and before the next call. Building the string from the pointer alone
            // would cut the record at its first NUL.
            records.push_back({std::string(raw, ReadLogRawLength(raw)), converted, stamp, ReadLogRecordLength()});
            AR_opfree(raw);
            AR_opfree(converted);
            if (ReadLogEndOfFile())
                break;
        }
        std::fclose(file);
        return records;
    }
    // Counts the logged calls whose line starts with "recdateget"; rfind with position 0 tries
    // only the start of the line.
    size_t StampRequests() {
        std::vector<std::string> calls = platform::StandinLines("qvatmapi", "calls.log");
        return static_cast<size_t>(std::count_if(calls.begin(), calls.end(),
                                                 [](const std::string& c) { return c.rfind("recdateget", 0) == 0; }));
    }
    qv::testing::TempDir dir_;
    CMDINFO info_{};
    OPTINFO options_{};
    LOGFILEINFO entry_{};
};

TEST_F(ReadLogFileTest, RecordsOfARawLog) {
    const std::string a = "2008/01/01 10:00:03 first\r\n";
    const std::string b = "2008/01/01 10:00:04 second\r\n  more\r\n  and more\r\n";
    // Has no line end and is still expected as a record, because SetUp turned the taking of
    // unended lines on.
    const std::string c = "2008/01/02 00:00:00 last";
    const std::string content = "no stamp\r\nnone either\r\n" + a + b + c;
    std::vector<Record> records = ReadAll(content);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].raw, a);
    EXPECT_EQ(records[0].stamp, "20080101100003");
    EXPECT_EQ(records[1].raw, b); // handed out only after the next record's first line
    EXPECT_EQ(records[1].converted, b);
    EXPECT_EQ(records[2].raw, c);
    EXPECT_EQ(records[2].stamp, "20080102000000");
    // The two lines before the first stamp, 10 and 13 bytes, appear in no raw text, yet the sum
    // must cover them. A caller that adds up lengths to get a file offset would otherwise be 23
    // bytes short.
    int64_t total = 0;
    for (const Record& r : records)
        total += r.length;
    EXPECT_EQ(total, static_cast<int64_t>(content.size())); // the lengths add up to the file
}

// A last line without its line end is still being written: it is left unread, the stream put
// back before it, and the record before it ends there; a day that is over takes it as it stands.
// The lengths handed out and the stream's position agree with what was taken.
TEST_F(ReadLogFileTest, UnendedLastLineIsLeftUntilItEnds) {
    const std::string a = "2008/01/01 10:00:03 first\n";
    const std::string b = "2008/01/01 10:00:04 second\n  more\n";
    // 20 + 2046 = 2066 bytes without a LF, read as pieces of 1023, 1023 and 20. Leaving the line
    // unread therefore means going back over three pieces, to offset 26 where it starts.
    const std::string longline = "2008/01/01 10:00:05 " + std::string(READLOG_PIECE_MAX * 2, 'z');
    struct Case {
        const char* name;
        std::string content;
        int take;
        std::vector<std::string> records; // raw texts handed out
        int64_t position;                 // of the stream after the last call
        int line_left;
    } cases[] = {
        {"a cut record start", a + b + "2008/01/01 10:0", 0, {a, b}, static_cast<int64_t>((a + b).size()), 1},
        {"a whole record start without its line end", a + "2008/01/01 10:00:09 ok", 0, {a},
         static_cast<int64_t>(a.size()), 1},
        {"a cut continuation line", a + b + "  and mo", 0, {a, b}, static_cast<int64_t>((a + b).size()), 1},
        {"a line longer than a piece", a + longline, 0, {a}, static_cast<int64_t>(a.size()), 1},
        {"only a cut line", "2008/01/01 10:00:0", 0, {}, 0, 1},
        {"the day is over", a + b + "  and mo", 1, {a, b + "  and mo"}, static_cast<int64_t>((a + b).size() + 8), 0},
        {"every line ended", a + b, 0, {a, b}, static_cast<int64_t>((a + b).size()), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must precede the first read of the case, since it decides what becomes of the last line.
        ReadLogTakeUnendedLine(c.take);
        std::string path = dir_.Path("raw.log");
        std::ofstream(path, std::ios::binary) << c.content;
        FILE* file = std::fopen(path.c_str(), "rb");
        std::vector<std::string> records;
        int64_t last_length = 0;
        int result = 0;
        for (int guard = 0; guard < 10; ++guard) {
            char* raw = nullptr;
            char* converted = nullptr;
            char stamp[QVATM_STAMP_SIZE];
            result = ReadLogFile(&info_, &options_, &entry_, file, path.c_str(), &raw, &converted, stamp);
            if (result != 0)
                break;
            records.emplace_back(raw, ReadLogRawLength(raw));
            // Remembered so that the check below can show that a final call with result 1 for a
            // left line does not reset the length.
            last_length = ReadLogRecordLength();
            AR_opfree(raw);
            AR_opfree(converted);
            if (ReadLogEndOfFile())
                break;
        }
        EXPECT_EQ(records, c.records);
        EXPECT_EQ(ReadLogLineLeft(), c.line_left);
        // With the day over, the 8 bytes of "  and mo" count as taken: 26 + 34 + 8 = 68. With the
        // day still running the same content stops at 60.
        EXPECT_EQ(ftello(file), c.position);
        // The run's resume offset: the start of the last record taken.
        if (!records.empty()) {
            EXPECT_EQ(ReadLogRecordLength(), last_length);
            // For the cut record start this is 60 - 34 = 26, where the second record begins. With
            // the day over it is 68 - 42, again 26.
            EXPECT_EQ(c.position - ReadLogRecordLength(), static_cast<int64_t>(c.content.find(records.back())));
        }
        std::fclose(file);
    }
}

// The line has 20 + 2980 + 1 = 3001 bytes and comes in pieces of 1023, 1023 and 955. Only the
// first begins a physical line, so one stamp request is expected; asking for the later pieces
// could split a record in the middle of a line.
TEST_F(ReadLogFileTest, LongLineIsReadInPiecesWithOneStampRequest) {
    const std::string line = "2008/01/01 10:00:03 " + std::string(2980, 'x') + "\n";
    std::vector<Record> records = ReadAll(line);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].raw, line);
    EXPECT_EQ(StampRequests(), 1u);
    EXPECT_EQ(ReadLogEndOfFile(), 1);
}

// Pieces cut across the stream's refills: a NUL inside a line and a line longer than a piece
// count every byte, whatever the stream's buffer.
TEST_F(ReadLogFileTest, PiecesKeepEveryByteAcrossRefills) {
    // The NUL is appended as a single char because a literal holding it would end there when
    // turned into a string. The record has 24 bytes.
    const std::string nul = std::string("2008/01/01 10:00:03 a") + '\0' + "b\n";
    const std::string longline = "2008/01/01 10:00:04 " + std::string(2500, 'y') + "\n  more\n";
    const std::string last = "2008/01/01 10:00:05 z";
    const std::string content = nul + longline + last;
    // A 7-byte buffer refills many times within a piece, and 1024 is one byte more than a piece,
    // so the piece ends and the refills drift apart along the long line.
    for (size_t buffer : {size_t{0}, size_t{7}, size_t{1024}}) {
        SCOPED_TRACE(buffer);
        std::vector<Record> records = ReadAll(content, nullptr, buffer);
        ASSERT_EQ(records.size(), 3u);
        EXPECT_EQ(records[0].raw, nul); // the NUL and what follows it
        EXPECT_EQ(records[0].converted, "2008/01/01 10:00:03 a?b\n"); // the copy has no NUL
        EXPECT_EQ(records[0].length, static_cast<int64_t>(nul.size()));
        EXPECT_EQ(records[1].raw, longline);
        EXPECT_EQ(records[1].length, static_cast<int64_t>(longline.size()));
        EXPECT_EQ(records[2].raw, last);
        EXPECT_EQ(records[2].stamp, "20080101100005");
    }
}

// Text without any stamp and an empty file end alike: result 1 on the first call and no record.
// The length is 0 here because no unended line was left behind.
TEST_F(ReadLogFileTest, FileWithoutRecordStart) {
    int result = 0;
    EXPECT_TRUE(ReadAll("just text\r\nmore\r\n", &result).empty());
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ReadLogRecordLength(), 0);
    EXPECT_TRUE(ReadAll("", &result).empty());
    EXPECT_EQ(result, 1);
}

TEST_F(ReadLogFileTest, FailedConversionKeepsTheWholeRecord) {
    qv::testing::TempDir install;
    qv::testing::LoadSjisConverter(install, &info_);
    // A fatal failure inside the helper returns only from the helper, so the test has to stop
    // itself.
    if (HasFatalFailure())
        return;
    entry_.code = READLOG_CODE_UTF8;
    // A failed record start, its continuation lines (one failing from its first byte, so that the
    // converter leaves nothing), then a clean record.
    const std::string bad = "2008/01/01 10:00:03 bad \xff\xfe here\n";
    const std::string rest = "  kept\n\xff starts badly\n";
    const std::string next = "2008/01/01 10:00:04 clean\n  continued\n";
    std::vector<Record> records = ReadAll(bad + rest + next);
    // Bytes that do not convert must cost neither the record nor its boundary: the continuation
    // line starting with 0xff stays in the first record, and the clean record after it is
    // untouched.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].raw, bad + rest);
    EXPECT_EQ(records[0].stamp, "20080101100003");
    // Looks only for the clean line between the two bad ones, so the exact form of the
    // replacements is not fixed here.
    EXPECT_NE(records[0].converted.find("  kept\n"), std::string::npos) << records[0].converted;
    EXPECT_EQ(records[1].raw, next);
    EXPECT_EQ(records[1].converted, next);
    EXPECT_EQ(records[1].stamp, "20080101100004");
}

TEST(ChangeCharCode, CopiesAndConversions) {
    OPLJCODE none{};
    char* out = nullptr;
    // Starts at a value that no outcome here gives, so the 0 expected below proves that the count
    // was written.
    size_t replaced = 9;
    ASSERT_NE(ChangeCharCode(&none, READLOG_CODE_SJIS, READLOG_CODE_NONE, "a\x83\x5c", &out, 0, &replaced), nullptr);
    EXPECT_STREQ(out, "a\x83\x5c"); // code 4 copies
    EXPECT_EQ(replaced, 0u);
    AR_opfree(out);
    char buffer[64] = "x";
    // The function takes the address of a pointer, which an array cannot give directly. The result
    // must be this same buffer, not a new block.
    char* supplied = buffer;
    EXPECT_EQ(ChangeCharCode(&none, READLOG_CODE_UTF8, READLOG_CODE_UTF8, "abc", &supplied, 1, nullptr), buffer);
    EXPECT_STREQ(buffer, "abc");
    // A missing converter context or text gives NULL, unlike a character that does not convert,
    // which still gives a text.
    EXPECT_EQ(ChangeCharCode(nullptr, 1, 2, "abc", &out, 0, nullptr), nullptr);
    EXPECT_EQ(ChangeCharCode(&none, 1, 2, nullptr, &out, 0, nullptr), nullptr);
}

// Every code gives its text the same way: whole, with what did not convert replaced and counted,
// and the text is the result whether or not anything was replaced.
TEST(ChangeCharCode, OneMeaningOfTheResultForEveryCode) {
    qv::testing::ScopedMachineRoot root;
    qv::testing::TempDir install;
    CMDINFO info{};
    qv::testing::LoadSjisConverter(install, &info);
    if (::testing::Test::HasFatalFailure())
        return;
    const std::string r = "\xEF\xBF\xBD";
    // Replacements are counted per character that fails, not per byte: the characters of 2, 3 and
    // 4 bytes going into Shift_JIS give three "?". The bytes 83 5C fail as one Shift_JIS pair when
    // there is no converter, but from code 4 only 83 is replaced and 5C stays a backslash.
    struct Case {
        const char* name;
        const OPLJCODE* converter;
        uint32_t from, to;
        std::string in, want;
        size_t replaced;
    } cases[] = {
        {"code 4 into UTF-8, no UTF-8", &info.jcode, READLOG_CODE_NONE, READLOG_CODE_UTF8, "a\x83\x5c", "a" + r + "\\", 1},
        {"UTF-8, whole", &info.jcode, READLOG_CODE_UTF8, READLOG_CODE_UTF8, "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", 0},
        {"Shift_JIS into UTF-8, a pair without a character", &info.jcode, READLOG_CODE_SJIS, READLOG_CODE_UTF8,
         "\x85\x9F\x82\xA0", r + "\xE3\x81\x82", 1},
        {"EUC into UTF-8, a byte that cannot trail", &info.jcode, READLOG_CODE_EUC, READLOG_CODE_UTF8, "\xA4\xA2\xA4",
         "\xE3\x81\x82" + r, 1},
        {"UTF-8 into Shift_JIS, what it lacks", &info.jcode, READLOG_CODE_UTF8, READLOG_CODE_SJIS,
         "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 ok", "caf? ? ? ok", 3},
        {"without a converter", nullptr, READLOG_CODE_SJIS, READLOG_CODE_UTF8, "a\x83\x5c", "a" + r, 1},
    };
    // Takes the place of a null converter in the table, since a null context would give NULL
    // instead of a text with replacements.
    OPLJCODE none{};
    for (const Case& c : cases) {
        char* out = nullptr;
        size_t replaced = 99;
        char* result = ChangeCharCode(c.converter != nullptr ? c.converter : &none, c.from, c.to, c.in.c_str(), &out,
                                      0, &replaced);
        // Stops before the string below would be built from a null pointer.
        ASSERT_NE(result, nullptr) << c.name;
        EXPECT_EQ(result, out) << c.name;
        EXPECT_EQ(std::string(out), c.want) << c.name;
        EXPECT_EQ(replaced, c.replaced) << c.name;
        AR_opfree(out);
    }
    opljcode_close(&info.jcode);
}

// CR and LF count separately, so "\r\n" becomes two spaces and the length of the text is
// unchanged.
TEST(ReplaceLFtoSPACE, LineEnds) {
    char text[] = "a\r\nb\n";
    EXPECT_EQ(ReplaceLFtoSPACE(text, ' '), 3);
    EXPECT_STREQ(text, "a  b ");
    char tail[] = "x\r\n";
    // Replacing by 0 cuts the text at its line end. The count of 2 shows that the scan goes on
    // past the NUL it has just written.
    EXPECT_EQ(ReplaceLFtoSPACE(tail + 1, 0), 2);
    EXPECT_STREQ(tail, "x");
    char empty[] = "";
    EXPECT_EQ(ReplaceLFtoSPACE(empty, ' '), 0);
    EXPECT_EQ(ReplaceLFtoSPACE(nullptr, ' '), -1);
}

} // namespace
