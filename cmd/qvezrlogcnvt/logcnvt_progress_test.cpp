/*
 * Checks the lookup and the rewrite of the progress file against real files in a temporary folder.
 * The tests write progress lines by hand or through PutNormalizeInfo, ask about a made-up raw log
 * entry, and compare the verdict, the filled record and the bytes on disk. The module under test
 * keeps one copy of the progress file for the whole process, so lookups after a change on disk
 * also depend on that copy being reloaded. Normalized files are created before a lookup that
 * should succeed, because a record whose files are gone is dropped.
 */
#include "logcnvt_progress.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ar_fmt.h"
#include "ezr_msgdb.h"
#include "logcnvt_report.h"
#include "scoped_machine_root.h"

namespace {

namespace fs = std::filesystem;
using qv::testing::ReadFile;

// Shared ground of the tests: an entry, its key and its normalized files all describe the same raw
// log day, so a test varies only the part, the log ID or the file content.
class ProgressTest : public qv::testing::MachineRootTest {
protected:
    void SetUp() override {
        AR_setcat("qvezr");
        AR_setlabel("AP:qvezrlogcnvt");
        AR_setdb(ezr_msgdb);
        LogcnvtSetTestMode(1);
        info_.cmdline = cmdline_;
        progress_ = dir_.Path("normalizeinfo");
        // Touch opens a plain ofstream, which creates no folders and reports nothing here, so the
        // folder has to exist first.
        fs::create_directories(dir_.Path("out"));
    }
    // An entry of server srv, log ID app, code S, 2008-01-01 and the given part.
    LOGFILEINFO Entry(int32_t part, const char* logid = "app") {
        // The fields point at string literals through const_cast, so nothing may write through
        // them; MakeNormalizeKey only reads them.
        LOGFILEINFO entry{};
        entry.server = const_cast<char*>("srv");
        entry.logid = const_cast<char*>(logid);
        entry.codeletter = const_cast<char*>("S");
        entry.date = const_cast<char*>("20080101");
        entry.part = part;
        // The log ID alone decides the flag, which sends a lookup to CheckZmvNormalizeFile instead
        // of the check of the numbered files.
        entry.zmv = std::string(logid) == "ZMV";
        return entry;
    }
    // Uses EXPECT because the ASSERT macros need a function returning void; a failure is recorded
    // and the test goes on.
    std::string Key(const LOGFILEINFO& entry) {
        char key[NORMINFO_PATH_SIZE];
        EXPECT_EQ(MakeNormalizeKey("/raw", &entry, key, sizeof key), 0);
        return key;
    }
    // Three digits right before ".csv" are what the lookup splits off again: number 3 gives
    // "...20080101003.csv", read back as sequence 3 with the rest as prefix.
    std::string Normalized(int number) {
        char name[64];
        std::snprintf(name, sizeof name, "out/srv_app_s_20080101%03d.csv", number);
        return dir_.Path(name);
    }
    // The temporary stream is closed at the end of the statement, so the byte is on disk before
    // the next call looks.
    void Touch(const std::string& path) { std::ofstream(path, std::ios::binary) << "x"; }
    // Truncates and rewrites the file in place, so its inode can stay the same; a reload then
    // rests on the size, the time stamp or the rule for freshly changed files.
    void WriteProgress(const std::string& content) { std::ofstream(progress_, std::ios::binary) << content; }
    char cmdline_[32] = "qvezrlogcnvt";
    CMDINFO info_{};
    qv::testing::TempDir dir_;
    std::string progress_;
    // Can be reused from lookup to lookup, since GetNormalizeInfo clears it before filling it.
    NORMINFO record_{};
};

TEST_F(ProgressTest, RecordOfARawLogDay) {
    LOGFILEINFO entry = Entry(0);
    ASSERT_EQ(Key(entry), "/raw/srv_app_S_20080101");
    for (int n = 1; n <= 3; ++n)
        Touch(Normalized(n));
    // The line of another log ID comes first, so the lookup has to pick by key and not by
    // position. Sequence 003 makes it require 003, 002 and 001, all created above.
    WriteProgress("/raw/srv_other_S_20080101.log,1,1,x001.csv,1\n/raw/srv_app_S_20080101.log,2048,1900," +
                  Normalized(3) + ",5000\n");
    ASSERT_EQ(GetNormalizeInfo(&info_, progress_.c_str(), Key(entry).c_str(), &entry, &record_), NORMINFO_SAME);
    EXPECT_STREQ(record_.logpath, "/raw/srv_app_S_20080101.log");
    EXPECT_EQ(record_.readsize, 2048);
    EXPECT_EQ(record_.resume, 1900);
    EXPECT_EQ(record_.normpath, Normalized(3));
    EXPECT_EQ(record_.lastoffset, 5000);
    EXPECT_EQ(record_.part, 0);

    // The day split into parts since: the unsuffixed record counts as part 1, "_01.log".
    LOGFILEINFO part2 = Entry(2);
    // Asking for part 2 turns the recorded part 0 into 1 and rebuilds the path from the key; 2 is
    // above 1, hence LATER.
    EXPECT_EQ(GetNormalizeInfo(&info_, progress_.c_str(), Key(part2).c_str(), &part2, &record_), NORMINFO_LATER);
    EXPECT_STREQ(record_.logpath, "/raw/srv_app_S_20080101_01.log");
    EXPECT_EQ(record_.part, 1);
    EXPECT_EQ(record_.resume, 1900);
    LOGFILEINFO part1 = Entry(1);
    EXPECT_EQ(GetNormalizeInfo(&info_, progress_.c_str(), Key(part1).c_str(), &part1, &record_), NORMINFO_SAME);

    // Six characters follow the last "_", so "_02.log" is cut off for the comparison and the line
    // still belongs to the day's key. It is read as part 2, which makes part 1 the older one.
    WriteProgress("/raw/srv_app_S_20080101_02.log,10,5," + Normalized(3) + ",7\n");
    EXPECT_EQ(GetNormalizeInfo(&info_, progress_.c_str(), Key(part1).c_str(), &part1, &record_), NORMINFO_OLDER);
    EXPECT_EQ(record_.part, 2);
}

TEST_F(ProgressTest, MissingNormalizedFileRemovesTheOthersAndResets) {
    LOGFILEINFO entry = Entry(0);
    // The gap at 002 is the point: counting down from the recorded 003, the lookup finds 002
    // missing and removes 003 to 001, while 004 lies above the range.
    for (int n : {1, 3, 4})
        Touch(Normalized(n));
    WriteProgress("/raw/srv_app_S_20080101.log,2048,1900," + Normalized(3) + ",5000\n");
    EXPECT_EQ(GetNormalizeInfo(&info_, progress_.c_str(), Key(entry).c_str(), &entry, &record_), NORMINFO_NEW);
    EXPECT_FALSE(fs::exists(Normalized(1)));
    EXPECT_FALSE(fs::exists(Normalized(3)));
    EXPECT_TRUE(fs::exists(Normalized(4))); // not one of the recorded ones
    // A reset must leave no old numbers or paths behind, or the caller could resume at an offset
    // into a removed file.
    EXPECT_EQ(record_.readsize, 0);
    EXPECT_EQ(record_.resume, 0);
    EXPECT_EQ(record_.lastoffset, 0);
    EXPECT_STREQ(record_.logpath, "");
    EXPECT_STREQ(record_.normpath, "");
}

TEST_F(ProgressTest, LinesThatAreNoRecord) {
    LOGFILEINFO entry = Entry(0);
    // With 001 in place, a NEW below comes from the line itself and not from a missing normalized
    // file.
    Touch(Normalized(1));
    // The long field is 23 bytes of key plus 489 of filler, 512 in all and one above
    // NORMINFO_FIELD_MAX. "x.csv" is too short to hold three digits before its ending, so that
    // record matches the key but is dropped.
    struct Case {
        const char* what;
        std::string content;
        int result;
    } cases[] = {
        {"no file", "", NORMINFO_NEW},
        {"other day", "/raw/srv_app_S_20080102.log,1,1," + Normalized(1) + ",1\n", NORMINFO_NEW},
        {"empty first field", "," + Normalized(1) + ",1,1\n", NORMINFO_NEW},
        {"no comma", "/raw/srv_app_S_20080101.log\n", NORMINFO_NEW},
        {"first field of 512 bytes",
         "/raw/srv_app_S_20080101" + std::string(489, 'x') + ",1,1," + Normalized(1) + ",1\n", NORMINFO_NEW},
        {"no sequence number", "/raw/srv_app_S_20080101.log,1,1,x.csv,1\n", NORMINFO_NEW},
        {"after a passed-over line", ",x\n/raw/srv_app_S_20080101.log,1,1," + Normalized(1) + ",1\n", NORMINFO_SAME},
    };
    for (const Case& c : cases) {
        fs::remove(progress_);
        // Empty content stands for a progress file that does not exist, not for an empty one.
        if (!c.content.empty())
            WriteProgress(c.content);
        EXPECT_EQ(GetNormalizeInfo(&info_, progress_.c_str(), Key(entry).c_str(), &entry, &record_), c.result)
            << c.what;
    }
}

// A raw log's entry is its own line, found by the whole name: a line of another file whose name
// begins with the day's key (a name with a suffix, a raw log that an earlier version let in) is
// never taken for it, and a rewrite leaves such lines alone and replaces the day's own.
TEST_F(ProgressTest, EntryIsFoundByItsWholeName) {
    LOGFILEINFO entry = Entry(0);
    Touch(Normalized(1));
    const std::string own = "/raw/srv_app_S_20080101.log,2048,1900," + Normalized(1) + ",50\n";
    // The suffixed names have more than six characters after their last "_", so they are cut at
    // the last "." and keep their suffix, which makes them differ from the key. Only "_03.log" is
    // cut down to the key itself.
    struct Case {
        const char* what;
        std::string before; // lines before the day's own
        int result;         // with the day's own line after them
    } cases[] = {
        {"two-character suffix", "/raw/srv_app_S_20080101xy.log,83,0," + Normalized(1) + ",9\n", NORMINFO_SAME},
        {"three-character suffix", "/raw/srv_app_S_20080101x01.log,83,0," + Normalized(1) + ",9\n", NORMINFO_SAME},
        {"longer log ID", "/raw/srv_app2_S_20080101.log,83,0," + Normalized(1) + ",9\n", NORMINFO_SAME},
        {"date and more", "/raw/srv_app_S_200801011.log,83,0," + Normalized(1) + ",9\n", NORMINFO_SAME},
        {"part of the day", "/raw/srv_app_S_20080101_03.log,83,0," + Normalized(1) + ",9\n", NORMINFO_LATER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteProgress(c.before);
        // The foreign line alone gives NEW. The "_03" line belongs to the day, and the entry's
        // part 0 is below 3, so it gives OLDER.
        EXPECT_EQ(GetNormalizeInfo(&info_, progress_.c_str(), Key(entry).c_str(), &entry, &record_),
                  c.result == NORMINFO_LATER ? NORMINFO_OLDER : NORMINFO_NEW);
        fs::remove(progress_); // changed on disk: the copy in memory is read again
        WriteProgress(c.before + own);
        int result = GetNormalizeInfo(&info_, progress_.c_str(), Key(entry).c_str(), &entry, &record_);
        if (c.result == NORMINFO_LATER) {
            EXPECT_EQ(result, NORMINFO_OLDER); // the first line of the day speaks for it
            continue;
        }
        EXPECT_EQ(result, NORMINFO_SAME);
        EXPECT_EQ(record_.readsize, 2048);
        EXPECT_EQ(record_.lastoffset, 50);
        // The rewrite is given the day's key and must replace the second line only, leaving the
        // foreign line in front of it untouched.
        ASSERT_EQ(PutNormalizeInfo(&info_, progress_.c_str(), Key(entry).c_str(), "/raw/srv_app_S_20080101.log", 3000,
                                   2048, Normalized(1).c_str(), 70),
                  0);
        EXPECT_EQ(ReadFile(progress_), c.before + "/raw/srv_app_S_20080101.log,3000,2048," + Normalized(1) + ",70\n");
        // Looks up right after the rewrite, so the copy in memory must already hold the new line
        // and not the former 2048.
        EXPECT_EQ(GetNormalizeInfo(&info_, progress_.c_str(), Key(entry).c_str(), &entry, &record_), NORMINFO_SAME);
        EXPECT_EQ(record_.readsize, 3000);
        fs::remove(progress_);
    }
    // A folder whose name a progress line could not give back gives no key.
    char key[NORMINFO_PATH_SIZE];
    // A comma would end the first field early and a line feed the whole line; the escape byte
    // stands for the other control bytes. The hex escape ends at "w" because that is no hex digit;
    // a letter from a to f there would be swallowed.
    for (const char* folder : {"/ra,w", "/ra\nw", "/ra\x1bw"})
        EXPECT_EQ(MakeNormalizeKey(folder, &entry, key, sizeof key), -1) << folder;
}

TEST_F(ProgressTest, ZmvRecordAsksForTheDaysNormalizedFile) {
    LOGFILEINFO entry = Entry(0, "ZMV");
    std::string normalized = dir_.Path("out/srv+client_zmv_s_20080101002.csv");
    WriteProgress("/raw/srv_ZMV_S_20080101.log,10,5," + normalized + ",7\n");
    // The recorded 002 file does not exist yet, so the record is reset; the progress file itself
    // stays as it was for the second lookup.
    EXPECT_EQ(GetNormalizeInfo(&info_, progress_.c_str(), Key(entry).c_str(), &entry, &record_), NORMINFO_NEW);
    // This file has number 001 and an upper-case log ID, unlike the recorded path, and is still
    // expected to count. The check of every number down from 002 would fail here.
    Touch(dir_.Path("out/srv+client_ZMV_S_20080101001.csv"));
    EXPECT_EQ(GetNormalizeInfo(&info_, progress_.c_str(), Key(entry).c_str(), &entry, &record_), NORMINFO_SAME);
    EXPECT_EQ(record_.readsize, 10);
}

TEST_F(ProgressTest, RewriteReplacesOnlyTheDaysLineInOneStep) {
    LOGFILEINFO day1 = Entry(0);
    LOGFILEINFO day2 = Entry(0, "web");
    // A missing file is created with one line per raw log day.
    ASSERT_EQ(PutNormalizeInfo(&info_, progress_.c_str(), Key(day1).c_str(), "/raw/srv_app_S_20080101.log", 100, 60,
                               "/o/a001.csv", 0),
              0);
    ASSERT_EQ(PutNormalizeInfo(&info_, progress_.c_str(), Key(day2).c_str(), "/raw/srv_web_S_20080101.log", 10, 0,
                               "/o/b001.csv", 0),
              0);
    EXPECT_EQ(ReadFile(progress_),
              "/raw/srv_app_S_20080101.log,100,60,/o/a001.csv,0\n/raw/srv_web_S_20080101.log,10,0,/o/b001.csv,0\n");

    // Lines the index skips or files under another key: an empty first field with a CR, a name
    // with a suffix, and a first field of 600 bytes. A rewrite must carry them over unchanged.
    const std::string kept =
        ",odd line\r\n/raw/srv_app_S_20080101x.log,1,1,/o/c.csv,1\n" + std::string(600, 'y') + ",2,2,/o/d001.csv,2\n";
    // The day's line is last and lacks its line feed; the line that replaces it gets one.
    WriteProgress("/raw/srv_web_S_20080101.log,10,0,/o/b001.csv,0\n" + kept +
                  "/raw/srv_app_S_20080101.log,100,60,/o/a001.csv,0");
    // A second name for the old inode: writing in place would show through it, while a rename
    // leaves it with the old content.
    fs::create_hard_link(progress_, dir_.Path("before"));
    const std::string before = ReadFile(progress_);
    // A later part replaces the unsuffixed line of its day.
    ASSERT_EQ(PutNormalizeInfo(&info_, progress_.c_str(), Key(day1).c_str(), "/raw/srv_app_S_20080101_02.log", 300, 250,
                               "/o/a002.csv", 1200),
              0);
    EXPECT_EQ(ReadFile(progress_), "/raw/srv_web_S_20080101.log,10,0,/o/b001.csv,0\n" + kept +
                                       "/raw/srv_app_S_20080101_02.log,300,250,/o/a002.csv,1200\n");
    EXPECT_EQ(ReadFile(dir_.Path("before")), before); // the old file was replaced, not rewritten in place
    EXPECT_FALSE(fs::exists(progress_ + ".tmp"));
}

TEST_F(ProgressTest, NumbersBeyondThirtyTwoBitsAreNotRecorded) {
    LOGFILEINFO entry = Entry(0);
    WriteProgress("old\n");
    ::testing::internal::CaptureStderr();
    // 2147483648 is one more than a signed 32-bit number can hold, so the call fails before any
    // file is opened.
    EXPECT_EQ(PutNormalizeInfo(&info_, progress_.c_str(), Key(entry).c_str(), "/raw/x.log", 2147483648LL, 0,
                               "/o/a001.csv", 0),
              NORMINFO_FAILED);
    // The message names the progress file here, as no temporary file was tried yet. Fetching the
    // text also ends the capture, so the next call needs a new one.
    EXPECT_NE(
        ::testing::internal::GetCapturedStderr().find("1047:Failed to write the temporary file. File=" + progress_),
        std::string::npos);
    EXPECT_EQ(ReadFile(progress_), "old\n");
    ::testing::internal::CaptureStderr();
    // The folder "missing" is never created. An absent progress file is no error in itself, so the
    // failure comes from opening the temporary file, and the message names that one.
    EXPECT_EQ(PutNormalizeInfo(&info_, dir_.Path("missing/normalizeinfo").c_str(), Key(entry).c_str(), "/raw/x.log", 1,
                               0, "/o/a001.csv", 0),
              NORMINFO_FAILED);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("normalizeinfo.tmp"), std::string::npos);
}

} // namespace
