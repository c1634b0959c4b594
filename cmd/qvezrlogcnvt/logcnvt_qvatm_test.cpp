#include "logcnvt_qvatm.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ar_fmt.h"
#include "ezr_msgdb.h"
#include "library_path.h"
#include "logcnvt_loglist.h"
#include "logcnvt_report.h"
#include "scoped_machine_root.h"
#include "standin_files.h"

namespace {

namespace platform = qv::platform;

class QvatmTest : public qv::testing::MachineRootTest {
protected:
    // Two similar names: calls-log is the switch that turns logging on, calls.log is the log that
    // Calls() reads.
    void SetUp() override {
        ASSERT_EQ(platform::SetLibrarySearchFolders({QV_OUTSIDE_LIB_DIR}), 0);
        AR_setdb(ezr_msgdb);
        LogcnvtSetTestMode(1);
        root_.WriteFile("qvatmapi/calls-log", ""); // the tests read the stand-in's call log
    }
    // The binding's state outlives a fixture, so whatever a test leaves loaded or held is given
    // back here; with nothing loaded this does nothing.
    void TearDown() override { TermQvatm(); }
    std::vector<std::string> Calls() { return platform::StandinLines("qvatmapi", "calls.log"); }
    char error_[QVATM_ERROR_SIZE] = {};
};

TEST_F(QvatmTest, LoadingFailsWithoutLibraryOrWhenPreFails) {
    ASSERT_EQ(platform::SetLibrarySearchFolders({}), 0);
    EXPECT_EQ(InitQvatm(), 255);
    EXPECT_EQ(QvatmLoaded(), 0);
    ASSERT_EQ(platform::SetLibrarySearchFolders({QV_OUTSIDE_LIB_DIR}), 0);
    // Now the library is found but Qv_QvatmPre answers 4, which takes the other way to 255:
    // loaded, then unloaded again.
    root_.WriteFile("qvatmapi/pre-result", "4");
    EXPECT_EQ(InitQvatm(), 255);
    EXPECT_EQ(QvatmLoaded(), 0);
    char dir[QVATM_DIR_SIZE];
    EXPECT_EQ(QvatmGetSaveDir(dir, error_), QVATM_NOT_LOADED);
}

TEST_F(QvatmTest, RecordStartsAndContinuations) {
    root_.WriteFile("qvatmapi/continue-prefix", "\t");
    ASSERT_EQ(InitQvatm(), 0);
    ASSERT_EQ(QvatmRecDateOpen("srv", "log1", error_), 0);
    EXPECT_EQ(QvatmRecDateHeld(), 1);
    // A line one digit short of a full time gives 0 with an empty stamp, not an error, so a caller
    // must look at the stamp as well as the result. Only the configured prefix, a tab here, gives
    // QVATM_CONTINUES; leading spaces do not.
    struct Case {
        const char* line;
        int32_t result;
        const char* stamp;
    } cases[] = {
        {"2008/01/01 10:00:03 login\r\n", 0, "20080101100003"},
        {"2008/01/01 10:00:0", 0, ""},
        {"  continued\r\n", 0, ""},
        {"\tcontinued\r\n", QVATM_CONTINUES, ""},
    };
    for (const Case& c : cases) {
        // Preset to "x" so that an expected empty stamp proves the call emptied it.
        char stamp[QVATM_STAMP_SIZE] = "x";
        EXPECT_EQ(QvatmRecDateGet(c.line, stamp, error_), c.result) << c.line;
        EXPECT_STREQ(stamp, c.stamp) << c.line;
    }
    root_.WriteFile("qvatmapi/close-result", "5");
    EXPECT_EQ(QvatmRecDateClose(error_), 5);
    EXPECT_EQ(QvatmRecDateHeld(), 0);  // given back either way
    // Server, log id and the result to answer, separated by tabs: opening log2 fails with 11.
    root_.WriteFile("qvatmapi/recdateopen.txt", "srv\tlog2\t11\n");
    EXPECT_EQ(QvatmRecDateOpen("srv", "log2", error_), 11);
    EXPECT_EQ(QvatmRecDateHeld(), 0);
}

// The stand-in reads a record-date handle's settings when it is opened, and keeps its call log open
// across calls: a removed call log is made again by the next session.
TEST_F(QvatmTest, StandinSettingsPerHandleAndCallLogPerSession) {
    ASSERT_EQ(InitQvatm(), 0);
    ASSERT_EQ(QvatmRecDateOpen("srv", "log1", error_), 0);
    root_.WriteFile("qvatmapi/continue-prefix", "\t");
    char stamp[QVATM_STAMP_SIZE];
    EXPECT_EQ(QvatmRecDateGet("\tcontinued", stamp, error_), 0);  // the open handle keeps its settings
    EXPECT_EQ(QvatmRecDateClose(error_), 0);
    ASSERT_EQ(QvatmRecDateOpen("srv", "log1", error_), 0);
    EXPECT_EQ(QvatmRecDateGet("\tcontinued", stamp, error_), QVATM_CONTINUES);
    EXPECT_EQ(Calls().back(), "recdateget\t2");
    // Ends the session first, so the log removed next is no longer being written and the new one
    // holds just "pre".
    TermQvatm();
    ASSERT_EQ(unlink(root_.Path("qvatmapi/calls.log").c_str()), 0);
    ASSERT_EQ(InitQvatm(), 0);
    EXPECT_EQ(Calls(), std::vector<std::string>{"pre"});
}

// Without calls-log the stand-in logs nothing, the per-record call least of all; a record-date
// handle keeps the choice made when it was opened.
TEST_F(QvatmTest, CallLogOnlyWhenAskedFor) {
    // Undoes the switch SetUp wrote, before the library is loaded.
    ASSERT_EQ(unlink(root_.Path("qvatmapi/calls-log").c_str()), 0);
    ASSERT_EQ(InitQvatm(), 0);
    ASSERT_EQ(QvatmRecDateOpen("srv", "log1", error_), 0);
    char stamp[QVATM_STAMP_SIZE];
    EXPECT_EQ(QvatmRecDateGet("2008/01/01 10:00:03 login", stamp, error_), 0);
    ASSERT_EQ(QvatmGetSemaphore("srv", "log1", "20080101", error_), 0);
    EXPECT_FALSE(std::filesystem::exists(root_.Path("qvatmapi/calls.log")));
    root_.WriteFile("qvatmapi/calls-log", "");
    EXPECT_EQ(QvatmRecDateGet("2008/01/01 10:00:04 login", stamp, error_), 0);
    EXPECT_EQ(QvatmFreeSemaphore(error_), 0);
    // The switch came back while the record-date handle was open: its second get stays unlogged,
    // but the semaphore call looks at the switch anew and is logged.
    EXPECT_EQ(Calls(), std::vector<std::string>{"freesemaphore\tsrv\tlog1\t20080101"});
}

TEST_F(QvatmTest, SemaphoreIsARealLockUntilFreed) {
    ASSERT_EQ(InitQvatm(), 0);
    ASSERT_EQ(QvatmGetSemaphore("srv", "log1", "20080101", error_), 0);
    EXPECT_EQ(QvatmSemaphoreHeld(), 1);
    std::string lock = platform::StandinPath("qvatmapi", "locks/srv_log1_20080101");
    int fd = open(lock.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);  // another holder is refused while the day is taken
    EXPECT_EQ(QvatmFreeSemaphore(error_), 0);
    EXPECT_EQ(QvatmSemaphoreHeld(), 0);
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    close(fd);
    // One busy answer: the second attempt takes the day.
    root_.WriteFile("qvatmapi/busy", "1");
    // This goes through a real Pause, so the test takes about 2 s here.
    ASSERT_EQ(QvatmGetSemaphore("srv", "log1", "20080102", error_), 0);
    TermQvatm();  // gives the held semaphore back before the end
    std::vector<std::string> calls = Calls();
    ASSERT_GE(calls.size(), 3u);
    // Pins the order in TermQvatm: the semaphore goes back before the post call, which must be the
    // last entry.
    EXPECT_EQ(calls[calls.size() - 2], "freesemaphore\tsrv\tlog1\t20080102");
    // rfind from position 0 is a prefix test; what follows the tab is left open.
    EXPECT_EQ(calls.back().rfind("post\t", 0), 0u);
}

// With split-day set, taking the semaphore turns srv_log_S_20080101.log into
// srv_log_S_20080101_01.log, so a file name looked up before the day was taken may no longer exist
// afterwards.
TEST_F(QvatmTest, TakingADayCanSplitItsRawLog) {
    qv::testing::TempDir store;
    { std::FILE* f = std::fopen(store.Path("srv_log_S_20080101.log").c_str(), "wb"); std::fclose(f); }
    root_.WriteFile("qvatmapi/savedir", store.path() + "\n");
    root_.WriteFile("qvatmapi/split-day", "");
    ASSERT_EQ(InitQvatm(), 0);
    ASSERT_EQ(QvatmGetSemaphore("srv", "log", "20080101", error_), 0);
    EXPECT_FALSE(std::filesystem::exists(store.Path("srv_log_S_20080101.log")));
    EXPECT_TRUE(std::filesystem::exists(store.Path("srv_log_S_20080101_01.log")));
}

TEST_F(QvatmTest, StorageFolderOfTheListing) {
    ASSERT_EQ(InitQvatm(), 0);
    CMDINFO info{};
    char cmdline[] = "qvezrlogcnvt";
    info.cmdline = cmdline;
    OPTINFO options{};
    // A range wide enough to let any day of the test through, 20080101 included.
    options.first_day = 0;
    options.last_day = 0x7FFFFFFF;
    LOGFILELIST list{};
    EXPECT_EQ(GetLogFileList(&info, &options, &list), 255);  // no storage folder defined: 3211
    qv::testing::TempDir store;
    { std::FILE* f = std::fopen(store.Path("srv_log_S_20080101.log").c_str(), "wb"); std::fclose(f); }
    // Written after InitQvatm on purpose: the folder is asked for at each listing, so the second
    // call succeeds without loading the library again.
    root_.WriteFile("qvatmapi/savedir", store.path() + "\n");
    ASSERT_EQ(GetLogFileList(&info, &options, &list), 0);
    EXPECT_STREQ(options.logdir, store.path().c_str());
    EXPECT_EQ(list.count, 1);
    FreeLogFileList(&list);
}

}  // namespace
