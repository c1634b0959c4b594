#include "logcnvt_loglist.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ar_fmt.h"
#include "ezr_msgdb.h"
#include "logcnvt_report.h"
#include "scoped_machine_root.h"
#include "time_zone.h"

namespace {

namespace platform = qv::platform;
constexpr AR_time_t kZoneOffset = 9 * 60 * 60;

AR_time_t MidnightOf(int year, int month, int day) {
    struct tm utc {};
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = day;
    return static_cast<AR_time_t>(timegm(&utc)) - kZoneOffset;
}

class LogFileListTest : public qv::testing::MachineRootTest {
protected:
    void SetUp() override {
        platform::TimeZoneInformation zone;
        zone.Bias = -540;
        ASSERT_EQ(platform::SetTimeZoneInformation(zone), 0);
        AR_setcat("qvezr");
        AR_setlabel("AP:qvezrlogcnvt");
        AR_setdb(ezr_msgdb);
        LogcnvtSetTestMode(1);  // messages on standard error only
        info_.cmdline = cmdline_;
        options_.lflag = 1;
        std::snprintf(options_.logdir, sizeof options_.logdir, "%s", dir_.path().c_str());
        options_.first_day = MidnightOf(2008, 1, 1);
        options_.last_day = MidnightOf(2008, 1, 3);
    }
    void TearDown() override { FreeLogFileList(&list_); }
    void Touch(const std::string& name) { std::ofstream(dir_.Path(name)) << "x"; }
    // Name -> "code/part/zmv" of every listed file.
    std::map<std::string, std::string> List() {
        FreeLogFileList(&list_);
        EXPECT_EQ(GetLogFileList(&info_, &options_, &list_), 0);
        std::map<std::string, std::string> out;
        for (int32_t i = 0; i < list_.count; ++i) {
            const LOGFILEINFO& e = list_.entries[i];
            out[e.filename] = std::to_string(e.code) + "/" + std::to_string(e.part) + "/" + std::to_string(e.zmv);
        }
        return out;
    }
    char cmdline_[32] = "qvezrlogcnvt -L x";
    CMDINFO info_{};
    OPTINFO options_{};
    LOGFILELIST list_{};
    qv::testing::TempDir dir_;
};

TEST_F(LogFileListTest, NameGrammarAndPeriod) {
    const char* names[] = {
        "srv_ZMV_S_20080101.log", "srv_zmv_E_20080102.log", "srv_log_U_20080103_01.log", "srv_log_C_20080102ab.log",
        "srv_log_S_20080102_abc.log",  // 4-character suffix
        "srv_log_C_20080102ab.log",    // any suffix but a part number
        "srv_log_s_20080102.log",      // lower-case code
        "srv_log_SE_20080102.log",     // two-letter code
        "srv_log_S_20071231.log",      // the day before the period
        "srv_log_S_20080104.log",      // the day after it
        "srv_log_S_2008010x.log",      // a date that is no date
        "srv_log_S_20080102.LOG", "srv_log_S_20080102.x.log", "_log_S_20080102.log", "srv__S_20080102.log",
        "srv_log_S_20080102_1x.log", "srv_log_S_\xe3\x81\x82.log", "other.txt",
    };
    for (const char* name : names) Touch(name);
    std::filesystem::create_directories(dir_.Path("srv_dir_S_20080102.log.d"));
    EXPECT_EQ(List(), (std::map<std::string, std::string>{
                          {"srv_ZMV_S_20080101.log", "2/0/1"},
                          {"srv_zmv_E_20080102.log", "1/0/0"},
                          {"srv_log_U_20080103_01.log", "8/1/0"},
                      }));
    options_.cflag = 1;
    options_.charcode = OPT_CODE_EUC;
    for (const auto& [name, value] : List()) EXPECT_EQ(value.substr(0, 2), "1/") << name;
}

// Only the names the store writes are raw logs: a date that is a day of the calendar, then ".log"
// or a part "_01" to "_99". Anything else after the date would be read as that day's own file
// (and its progress line), so it is passed over as names outside the grammar are, silently. A name
// of the grammar whose bytes a progress line cannot hold is passed over with 3202 naming it.
TEST_F(LogFileListTest, NamesThatCouldSpeakForAnotherFileArePassedOver) {
    const std::string longest_server(OPT_SERVER_MAX, 'h'), longest_logid(OPT_LOGID_MAX, 'i');
    // A store folder of about 330 bytes: the longest names of the grammar no longer fit a progress line.
    const std::string folder = dir_.Path(std::string(200, 'd') + "/" + std::string(100, 'd'));
    std::filesystem::create_directories(folder);
    std::snprintf(options_.logdir, sizeof options_.logdir, "%s", folder.c_str());
    struct Case {
        std::string name;
        std::string listed; // "code/part/zmv", or "" when passed over
        bool message;       // 3202 naming the file
    } cases[] = {
        {"fw1_auth_U_20080101.log", "8/0/0", false},
        {"fw1_auth_U_20080101_01.log", "8/1/0", false},
        {"fw1_auth_U_20080101_99.log", "8/99/0", false},
        {"fw1_auth_U_20080229.log", "8/0/0", false}, // 2008 is a leap year
        {"fw1_auth_U_20080101xy.log", "", false},
        {"fw1_auth_U_20080101x.log", "", false},
        {"fw1_auth_U_20080101x01.log", "", false},
        {"fw1_auth_U_20080101_00.log", "", false},
        {"fw1_auth_U_20080101_1.log", "", false},
        {"fw1_auth_U_20080101_100.log", "", false},
        {"fw1_auth_U_20081301.log", "", false},
        {"fw1_auth_U_20080132.log", "", false},
        {"fw1_auth_U_20080100.log", "", false},
        {"fw1_auth_U_20080230.log", "", false},
        {"fw1_auth_U_20070229.log", "", false},
        {"fw1_auth_U_200801-1.log", "", false},
        {"c,1,0,z_auth_U_20080101.log", "", true},
        {"fw\n1_auth_U_20080101.log", "", true},
        {"fw\r1_auth_U_20080101.log", "", true},
        {"fw\\n1_auth_U_20080101.log", "8/0/0", false}, // a backslash and an "n": no line end
        {"e\x1b]0;owned\x07_auth_U_20080101.log", "", true},
        {"fw1_a\x7f_U_20080101.log", "", true},
        {"fw1_auth,x_U_20080101.log", "", true},
        {longest_server + "_auth_U_20080101.log", "8/0/0", false},
        {longest_server + "_" + longest_logid + "_U_20080101.log", "", true}, // beyond a progress field
    };
    options_.last_day = MidnightOf(2008, 3, 1);
    for (const Case& c : cases) std::ofstream(folder + "/" + c.name) << "x";
    ::testing::internal::CaptureStderr();
    std::map<std::string, std::string> listed = List();
    const std::string err = ::testing::internal::GetCapturedStderr();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(listed.count(c.name) ? listed[c.name] : "", c.listed);
        std::string shown = folder + "/" + c.name;
        for (char& ch : shown)
            if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = '?';
        EXPECT_EQ(err.find("3202:Failed to read the audit log file. File=" + shown + ", command line=") !=
                      std::string::npos,
                  c.message)
            << err;
    }
    EXPECT_EQ(err.find_first_of("\r\x07\x1b\x7f"), std::string::npos) << err;
}

TEST_F(LogFileListTest, ServerAndLogIdFiltersIgnoreCase) {
    for (const char* name : {"Srv_Log_S_20080101.log", "srv_other_S_20080101.log", "host_log_S_20080101.log"}) {
        Touch(name);
    }
    options_.hflag = options_.aflag = 1;
    std::snprintf(options_.server, sizeof options_.server, "SRV");
    std::snprintf(options_.logid, sizeof options_.logid, "LOG");
    EXPECT_EQ(List(), (std::map<std::string, std::string>{{"Srv_Log_S_20080101.log", "2/0/0"}}));
}

TEST_F(LogFileListTest, EmptyFolderAndManyFiles) {
    EXPECT_TRUE(List().empty());
    EXPECT_EQ(list_.count, 0);
    for (int i = 0; i < 1100; ++i) Touch("srv" + std::to_string(i) + "_log_S_20080102.log");
    EXPECT_EQ(List().size(), 1100u);
    EXPECT_EQ(list_.capacity, 2 * LOGLIST_GROWTH);
}

TEST_F(LogFileListTest, SortedNamesKeepTheUnsuffixedFileFirst) {
    for (const char* name : {"b_log_S_20080101_02.log", "B_log_S_20080101.log", "a_log_S_20080101.log",
                             "b_log_S_20080101_01.log"}) {
        Touch(name);
    }
    List();
    std::qsort(list_.entries, static_cast<size_t>(list_.count), sizeof(LOGFILEINFO), CompareLogFileName);
    std::vector<std::string> order;
    for (int32_t i = 0; i < list_.count; ++i) order.push_back(list_.entries[i].filename);
    EXPECT_EQ(order, (std::vector<std::string>{"a_log_S_20080101.log", "B_log_S_20080101.log",
                                               "b_log_S_20080101_01.log", "b_log_S_20080101_02.log"}));
}

TEST_F(LogFileListTest, FolderThatCannotBeListed) {
    std::snprintf(options_.logdir, sizeof options_.logdir, "%s", dir_.Path("missing").c_str());
    EXPECT_EQ(GetLogFileList(&info_, &options_, &list_), OPT_REFUSED);
    EXPECT_EQ(GetLogFileList(nullptr, &options_, &list_), OPT_REFUSED);
}

}  // namespace
