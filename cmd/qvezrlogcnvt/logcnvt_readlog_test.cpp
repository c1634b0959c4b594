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

struct Record {
    std::string raw, converted, stamp;
    int64_t length;
};

class ReadLogFileTest : public qv::testing::MachineRootTest {
protected:
    void SetUp() override {
        ASSERT_EQ(platform::SetLibrarySearchFolders({QV_OUTSIDE_LIB_DIR}), 0);
        AR_setdb(ezr_msgdb);
        AR_setlabel("AP:qvezrlogcnvt");
        LogcnvtSetTestMode(1);
        root_.WriteFile("qvatmapi/calls-log", ""); // the test reads the stand-in's call log
        ASSERT_EQ(InitQvatm(), 0);
        char error[QVATM_ERROR_SIZE];
        ASSERT_EQ(QvatmRecDateOpen("srv", "log", error), 0);
        info_.codetype = READLOG_CODE_NONE;
        entry_.code = READLOG_CODE_SJIS;
    }
    void TearDown() override {
        TermQvatm();
        opljcode_close(&info_.jcode);
    }
    // Every record of the file, then checks that the last call gave 1.
    // With `buffer`, the stream reads through that many bytes at a time.
    std::vector<Record> ReadAll(const std::string& content, int* last_result = nullptr, size_t buffer = 0) {
        std::string path = dir_.Path("raw.log");
        std::ofstream(path, std::ios::binary) << content;
        FILE* file = std::fopen(path.c_str(), "rb");
        std::vector<char> room(buffer);
        if (buffer > 0)
            std::setvbuf(file, room.data(), _IOFBF, buffer);
        std::vector<Record> records;
        for (int guard = 0; guard < 100; ++guard) {
            char* raw = nullptr;
            char* converted = nullptr;
            char stamp[QVATM_STAMP_SIZE];
            int result = ReadLogFile(&info_, &options_, &entry_, file, path.c_str(), &raw, &converted, stamp);
            if (result != 0) {
                if (last_result != nullptr)
                    *last_result = result;
                break;
            }
            records.push_back({raw, converted, stamp, ReadLogRecordLength()});
            AR_opfree(raw);
            AR_opfree(converted);
            if (ReadLogEndOfFile())
                break;
        }
        std::fclose(file);
        return records;
    }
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
    int64_t total = 0;
    for (const Record& r : records)
        total += r.length;
    EXPECT_EQ(total, static_cast<int64_t>(content.size())); // the lengths add up to the file
}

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
    const std::string nul = std::string("2008/01/01 10:00:03 a") + '\0' + "b\n";
    const std::string longline = "2008/01/01 10:00:04 " + std::string(2500, 'y') + "\n  more\n";
    const std::string last = "2008/01/01 10:00:05 z";
    const std::string content = nul + longline + last;
    for (size_t buffer : {size_t{0}, size_t{7}, size_t{1024}}) {
        SCOPED_TRACE(buffer);
        std::vector<Record> records = ReadAll(content, nullptr, buffer);
        ASSERT_EQ(records.size(), 3u);
        EXPECT_EQ(records[0].raw, "2008/01/01 10:00:03 a"); // the text ends at the NUL
        EXPECT_EQ(records[0].length, static_cast<int64_t>(nul.size()));
        EXPECT_EQ(records[1].raw, longline);
        EXPECT_EQ(records[1].length, static_cast<int64_t>(longline.size()));
        EXPECT_EQ(records[2].raw, last);
        EXPECT_EQ(records[2].stamp, "20080101100005");
    }
}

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
    if (HasFatalFailure())
        return;
    entry_.code = READLOG_CODE_UTF8;
    // A failed record start, its continuation lines (one failing from its first byte, so that the
    // converter leaves nothing), then a clean record.
    const std::string bad = "2008/01/01 10:00:03 bad \xff\xfe here\n";
    const std::string rest = "  kept\n\xff starts badly\n";
    const std::string next = "2008/01/01 10:00:04 clean\n  continued\n";
    std::vector<Record> records = ReadAll(bad + rest + next);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].raw, bad + rest);
    EXPECT_EQ(records[0].stamp, "20080101100003");
    EXPECT_NE(records[0].converted.find("  kept\n"), std::string::npos) << records[0].converted;
    EXPECT_EQ(records[1].raw, next);
    EXPECT_EQ(records[1].converted, next);
    EXPECT_EQ(records[1].stamp, "20080101100004");
}

TEST(ChangeCharCode, CopiesAndConversions) {
    OPLJCODE none{};
    char* out = nullptr;
    ASSERT_NE(ChangeCharCode(&none, READLOG_CODE_SJIS, READLOG_CODE_NONE, "a\x83\x5c", &out, 0), nullptr);
    EXPECT_STREQ(out, "a\x83\x5c"); // code 4 copies
    AR_opfree(out);
    char buffer[64] = "x";
    char* supplied = buffer;
    EXPECT_EQ(ChangeCharCode(&none, READLOG_CODE_UTF8, READLOG_CODE_UTF8, "abc", &supplied, 1), buffer);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(ChangeCharCode(nullptr, 1, 2, "abc", &out, 0), nullptr);
    EXPECT_EQ(ChangeCharCode(&none, 1, 2, nullptr, &out, 0), nullptr);

    // Into UTF-8 only UTF-8 comes out: a text taken as it stands stays a success, a conversion that
    // had to replace bytes fails, and both leave the text with U+FFFD in the bytes' place.
    const std::string sjis = "a\x83\x5c";
    const std::string replaced = "a\xEF\xBF\xBD\\";
    out = nullptr;
    ASSERT_NE(ChangeCharCode(&none, READLOG_CODE_NONE, READLOG_CODE_UTF8, sjis.c_str(), &out, 0), nullptr);
    EXPECT_EQ(std::string(out), replaced);
    EXPECT_EQ(ChangeCharCodeReplaced(), 1u);
    AR_opfree(out);
    out = nullptr;
    EXPECT_EQ(ChangeCharCode(&none, READLOG_CODE_SJIS, READLOG_CODE_UTF8, sjis.c_str(), &out, 0), nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out), replaced);
    AR_opfree(out);
    EXPECT_EQ(ChangeCharCode(&none, READLOG_CODE_UTF8, READLOG_CODE_UTF8, "abc", &supplied, 1), buffer);
    EXPECT_EQ(ChangeCharCodeReplaced(), 0u);
}

TEST(ReplaceLFtoSPACE, LineEnds) {
    char text[] = "a\r\nb\n";
    EXPECT_EQ(ReplaceLFtoSPACE(text, ' '), 3);
    EXPECT_STREQ(text, "a  b ");
    char tail[] = "x\r\n";
    EXPECT_EQ(ReplaceLFtoSPACE(tail + 1, 0), 2);
    EXPECT_STREQ(tail, "x");
    char empty[] = "";
    EXPECT_EQ(ReplaceLFtoSPACE(empty, ' '), 0);
    EXPECT_EQ(ReplaceLFtoSPACE(nullptr, ' '), -1);
}

} // namespace
