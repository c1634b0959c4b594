#include "logcnvt_nextlog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ar_fmt.h"
#include "ezr_msgdb.h"
#include "library_path.h"
#include "logcnvt_qvatm.h"
#include "logcnvt_report.h"
#include "scoped_machine_root.h"
#include "standin_files.h"

namespace {

namespace platform = qv::platform;

class NextLogFileTest : public qv::testing::MachineRootTest {
protected:
    void SetUp() override {
        ASSERT_EQ(platform::SetLibrarySearchFolders({QV_OUTSIDE_LIB_DIR}), 0);
        AR_setdb(ezr_msgdb);
        LogcnvtSetTestMode(1);
        root_.WriteFile("qvatmapi/calls-log", ""); // the test reads the stand-in's call log
        for (const char* name : {"a_log_S_20080101.log", "a_log_S_20080101_01.log", "a_log_S_20080102.log",
                                 "a_zzz_S_20080101.log", "b_log_S_20080101.log"}) {
            // Empty files are enough here, as the tests use only the server, log ID and date of
            // the entries.
            std::FILE* f = std::fopen(store_.Path(name).c_str(), "wb");
            std::fclose(f);
        }
        options_.lflag = 1;
        std::snprintf(options_.logdir, sizeof options_.logdir, "%s", store_.path().c_str());
        options_.last_day = 0x7FFFFFFF;
        ASSERT_EQ(GetLogFileList(&info_, &options_, &list_), 0);
        // The tests address entries by fixed index, and NextLogFile compares neighbours only, so
        // both depend on this order.
        std::qsort(list_.entries, static_cast<size_t>(list_.count), sizeof(LOGFILEINFO), CompareLogFileName);
        ASSERT_EQ(InitQvatm(), 0);
    }
    void TearDown() override {
        TermQvatm();
        FreeLogFileList(&list_);
    }
    // Takes the record dates and the semaphore of entry i as the run does.
    void Hold(int32_t i) {
        char error[QVATM_ERROR_SIZE];
        const LOGFILEINFO& e = list_.entries[i];
        // Takes only what is not held yet, so something kept from an earlier entry would stay in
        // place unnoticed.
        if (!QvatmRecDateHeld()) {
            ASSERT_EQ(QvatmRecDateOpen(e.server, e.logid, error), 0);
        }
        if (!QvatmSemaphoreHeld()) {
            ASSERT_EQ(QvatmGetSemaphore(e.server, e.logid, e.date, error), 0);
        }
    }
    qv::testing::TempDir store_;
    CMDINFO info_{};
    OPTINFO options_{};
    LOGFILELIST list_{};
};

// Sorted: 0 a_log 0101, 1 a_log 0101_01, 2 a_log 0102, 3 a_zzz 0101, 4 b_log 0101.
TEST_F(NextLogFileTest, DoneGivesBackWhatTheNextEntryDoesNotShare) {
    struct Case {
        int32_t index;
        bool dates_held_after;
        bool day_held_after;
    } cases[] = {
        {0, true, true},    // the next entry is the same day
        {1, true, false},   // the next entry is another day of the group
        {2, false, false},  // the next entry is another group
        {4, false, false},  // the last entry
    };
    for (const Case& c : cases) {
        Hold(c.index);
        int32_t index = c.index;
        EXPECT_EQ(NextLogFile(&info_, &list_, &index, &options_, NEXTLOG_DONE), 0);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(QvatmRecDateHeld(), c.dates_held_after ? 1 : 0) << c.index;
        EXPECT_EQ(QvatmSemaphoreHeld(), c.day_held_after ? 1 : 0) << c.index;
        char error[QVATM_ERROR_SIZE];
        // Gives back what the call rightly kept. After index 0 both are still held, and without
        // this the next Hold would take nothing for its own entry.
        if (QvatmRecDateHeld()) QvatmRecDateClose(error);
        if (QvatmSemaphoreHeld()) QvatmFreeSemaphore(error);
    }
    // Index 4 is the last case and leaves nothing for the clean-up above, so the final logged call
    // comes from NextLogFile itself, which closes the dates before it frees the semaphore.
    std::vector<std::string> calls = platform::StandinLines("qvatmapi", "calls.log");
    EXPECT_EQ(calls.back(), "freesemaphore\tb\tlog\t20080101");
}

// From index 0 a group skip passes 1 and 2 and stops before a_zzz, giving 2; a day skip stops
// before 0102, giving 1. Entries 3 and 4 are runs of one and stay put.
TEST_F(NextLogFileTest, SkippingMovesToTheLastEntryOfTheGroupOrDay) {
    struct Case {
        int32_t from;
        int mode;
        int32_t to;
    } cases[] = {{0, NEXTLOG_SKIP_GROUP, 2}, {0, NEXTLOG_SKIP_DAY, 1}, {2, NEXTLOG_SKIP_DAY, 2},
                 {3, NEXTLOG_SKIP_GROUP, 3}, {4, NEXTLOG_SKIP_DAY, 4}};
    for (const Case& c : cases) {
        Hold(c.from);
        int32_t index = c.from;
        EXPECT_EQ(NextLogFile(&info_, &list_, &index, &options_, c.mode), 0);
        EXPECT_EQ(index, c.to) << c.from << " " << c.mode;
        // Holds for the day skip from 0 as well, although entry 2 is of the same group: skipping
        // gives back both regardless of what follows.
        EXPECT_EQ(QvatmRecDateHeld(), 0);
        EXPECT_EQ(QvatmSemaphoreHeld(), 0);
    }
}

TEST_F(NextLogFileTest, FailingReleaseCountsAsReleased) {
    Hold(4);
    root_.WriteFile("qvatmapi/close-result", "5");
    int32_t index = 4;
    EXPECT_EQ(NextLogFile(&info_, &list_, &index, &options_, NEXTLOG_DONE), 255);
    EXPECT_EQ(QvatmRecDateHeld(), 0);
    TermQvatm();
    index = 4;
    EXPECT_EQ(NextLogFile(&info_, &list_, &index, &options_, NEXTLOG_DONE), 255);  // not loaded: 3213
}

}  // namespace
