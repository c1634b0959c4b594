/*
 * Runs the command-line check of logcnvt_option.h in process and compares what it leaves behind:
 * the return value, the options record, the text on standard error and the event log. The fixture
 * fixes the time zone and message settings, then Check builds an argv, points descriptor 2 at a
 * file for the call and keeps the record and the captured text for the test body. Expected days
 * are worked out by plain arithmetic at UTC+9, so an error in the tool's own calendar code cannot
 * hide in the expected values. The event log is not emptied between calls within a test, so the
 * tests compare running totals.
 */
#include "logcnvt_option.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "ar_fmt.h"
#include "ezr_msgdb.h"
#include "logcnvt_report.h"
#include "scoped_machine_root.h"
#include "time_zone.h"

namespace {

namespace platform = qv::platform;
// Minutes to add to local time to get UTC, hence negative east of Greenwich: 9 * 60 = 540.
constexpr int kUtcPlus9 = -540;
constexpr AR_time_t kDay = 24 * 60 * 60;
constexpr AR_time_t kPlus9Offset = 9 * 60 * 60;

// Local midnights in UTC+9 without daylight time, counted without the calendar functions.
AR_time_t TodayMidnight() {
    AR_time_t now = static_cast<AR_time_t>(std::time(nullptr));
    // Shifting to local time before the division makes it cut at local midnight instead of UTC
    // midnight. For now = 1700000000 the sum is 1700032400, cut down to 1700006400, and shifting
    // back gives 1699974000, which is 15:00 UTC or 00:00 at UTC+9.
    return (now + kPlus9Offset) / kDay * kDay - kPlus9Offset;
}
std::string DateText(AR_time_t midnight) {
    // A local midnight is 15:00 UTC of the day before, so without the shift gmtime_r would give
    // yesterday's date.
    std::time_t t = static_cast<std::time_t>(midnight + kPlus9Offset);
    struct tm utc {};
    gmtime_r(&t, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &utc);
    return text;
}
// Takes the calendar fields as if they were UTC and then moves the result back nine hours; the
// process's own time zone plays no part.
AR_time_t LocalMidnightOf(int year, int month, int day) {
    struct tm utc {};
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = day;
    return static_cast<AR_time_t>(timegm(&utc)) - kPlus9Offset;
}

class CheckOptionTest : public qv::testing::MachineRootTest {
protected:
    void SetUp() override {
        platform::TimeZoneInformation zone;
        zone.Bias = kUtcPlus9;
        // The expected midnights hold only in this zone; a fatal failure here keeps the test body
        // from running.
        ASSERT_EQ(platform::SetTimeZoneInformation(zone), 0);
        AR_setcat("qvezr");
        AR_setlabel("AP:qvezrlogcnvt");
        AR_setdb(ezr_msgdb);
        // The mode outlives a single test in the process, and TestModeOnlyPrints turns it on, so
        // it is put back before each test.
        LogcnvtSetTestMode(0);
    }
    // CheckOption over the words; its standard error output into err_.
    int Check(std::vector<std::string> words) {
        // The program name takes the place of argv[0]; the expected messages repeat it at the
        // start of the command line.
        words.insert(words.begin(), "qvezrlogcnvt");
        std::vector<char*> argv;
        // The pointers lead into the strings of words, so words must not change or grow from here
        // until CheckOption has returned.
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        // CheckOption relies on a record zeroed by its caller; this also drops the values of the
        // previous call.
        options_ = OPTINFO{};
        std::string path = root_.Path("stderr.txt");
        // Text still buffered from before must go to the real standard error, not into the capture
        // file.
        std::fflush(stderr);
        int saved = dup(2);
        // Mode "wb" empties the file, so err_ holds the output of this one call only.
        FILE* capture = std::fopen(path.c_str(), "wb");
        dup2(fileno(capture), 2);
        int result = CheckOption(static_cast<int>(words.size()), argv.data(), &options_);
        // Flush while descriptor 2 still leads to the file; after the restore, buffered text would
        // miss it.
        std::fflush(stderr);
        dup2(saved, 2);
        // Check runs many times in one process, so a saved descriptor left open would add up.
        close(saved);
        std::fclose(capture);
        err_ = qv::testing::ReadFile(path);
        return result;
    }
    std::vector<std::string> EventLines() {
        std::vector<std::string> lines;
        std::string all = qv::testing::ReadFile(root_.Path("eventlog/qvezr.log"));
        // Only text ended by a newline counts as an entry: "a\nb\nc" gives "a" and "b".
        for (size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
            lines.push_back(all.substr(start, end - start));
        }
        return lines;
    }
    OPTINFO options_{};
    std::string err_;
};

// The date text is filled for the default period and for -B, and stays empty for -F and -T. A day
// past the month's end rolls over while the text stays as typed: 20230231 is 31 - 28 = 3 days into
// March, and in the leap year 2024 it is 2 days.
TEST_F(CheckOptionTest, AcceptedCommandLinesAndTheirPeriod) {
    const AR_time_t today = TodayMidnight();
    struct Case {
        std::vector<std::string> words;
        AR_time_t first;
        AR_time_t last;
        std::string date;
    } cases[] = {
        {{}, today - kDay, today - kDay, DateText(today - kDay)},
        {{"-F", "0", "-T", "0"}, today, today, ""},
        {{"-F", "7", "-T", "1"}, today - 7 * kDay, today - kDay, ""},
        {{"-F", "400", "-T", "35"}, today - 400 * kDay, today - 35 * kDay, ""},  // across months and a year
        {{"-B", DateText(today)}, today, today, DateText(today)},
        {{"-B", "20230231"}, LocalMidnightOf(2023, 3, 3), LocalMidnightOf(2023, 3, 3), "20230231"},
        {{"-B", "20240231"}, LocalMidnightOf(2024, 3, 2), LocalMidnightOf(2024, 3, 2), "20240231"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Check(c.words), 0) << err_;
        EXPECT_EQ(options_.first_day, c.first) << c.words.size();
        EXPECT_EQ(options_.last_day, c.last);
        EXPECT_EQ(options_.date, c.date);
        EXPECT_EQ(err_, "");
    }
    // Looked at once after the whole table, since an accepted command line adds no entry.
    EXPECT_TRUE(EventLines().empty());
}

TEST_F(CheckOptionTest, ArgumentsAreStored) {
    ASSERT_EQ(Check({"-H", "-A", "-L", "/logs/", "-D", "/Out/Dir/", "-P", "-R", "/Rules/QVEZRRULE_X.INI", "-C", "E"}),
              0)
        << err_;
    EXPECT_STREQ(options_.server, "-A");  // the word after -H is its argument, whatever it looks like
    EXPECT_EQ(options_.hflag, 1);
    EXPECT_EQ(options_.aflag, 0);
    EXPECT_STREQ(options_.logid, "*");
    // One trailing "/" is dropped from both folders, but their letter case stays; in the rule path
    // below only the file name is lower-cased.
    EXPECT_STREQ(options_.logdir, "/logs");
    EXPECT_STREQ(options_.outdir, "/Out/Dir");
    EXPECT_STREQ(options_.rulefile, "/Rules/qvezrrule_x.ini");
    EXPECT_EQ(options_.pflag, 1);
    EXPECT_EQ(options_.charcode, OPT_CODE_EUC);
    ASSERT_EQ(Check({"-L", "/", "-A", "log1", "-C", "U"}), 0) << err_;
    // The root folder loses its only "/" and becomes empty, so a path built as folder, "/" and
    // name still begins at the root.
    EXPECT_STREQ(options_.logdir, "");
    EXPECT_STREQ(options_.server, "*");
    EXPECT_STREQ(options_.logid, "log1");
    EXPECT_EQ(options_.charcode, OPT_CODE_UTF8);
}

// Some rows sit right at a limit: "qvezrrule_.ini" has 14 characters where 15 are needed, and
// sixteen words are one over the maximum. That last row expects 1018 rather than 1020, so the word
// count is checked before repeated options. "-1" is a number out of range (1030), while "1x" is no
// number at all (1028).
TEST_F(CheckOptionTest, RefusalsPrintOneMessage) {
    const AR_time_t today = TodayMidnight();
    // One character over OPT_SERVER_MAX.
    const std::string h129(129, 'h');
    const std::string cl = "qvezrlogcnvt";
    struct Case {
        std::vector<std::string> words;
        std::string message;  // the text after "AP:qvezrlogcnvt: Error: "
    } cases[] = {
        {{"-F", "1", "-T", "7"}, "1030:Invalid value is specified as the optional argument. Argument=1,7, command line=" + cl + " -F 1 -T 7"},
        {{"-F", "3"}, "1026:Specify -F and -T options at the same time. Command line=" + cl + " -F 3"},
        {{"-B", "20200101", "-T", "1"}, "1022:You cannot specify -B and -F,-T options at the same time. Command line=" + cl + " -B 20200101 -T 1"},
        {{"-B", DateText(today + kDay)}, "1028:Invalid character string is specified as optional argument. Argument=" + DateText(today + kDay) + ", command line=" + cl + " -B " + DateText(today + kDay)},
        {{"-B", "20201301"}, "1028:Invalid character string is specified as optional argument. Argument=20201301, command line=" + cl + " -B 20201301"},
        {{"-B", "2020011"}, "1028:Invalid character string is specified as optional argument. Argument=2020011, command line=" + cl + " -B 2020011"},
        {{"-R", "/r/qvezrrule_a.ini", "-P"}, "1026:Specify -P and -R options at the same time. Command line=" + cl + " -R /r/qvezrrule_a.ini -P"},
        {{"-P", "-R", "r/qvezrrule_a.ini"}, "1028:Invalid character string is specified as optional argument. Argument=r/qvezrrule_a.ini, command line=" + cl + " -P -R r/qvezrrule_a.ini"},
        {{"-P", "-R", "/r/qvezrrule_.ini"}, "1028:Invalid character string is specified as optional argument. Argument=/r/qvezrrule_.ini, command line=" + cl + " -P -R /r/qvezrrule_.ini"},
        {{"-P", "-R", "/r/rule_abcdefgh.ini"}, "1028:Invalid character string is specified as optional argument. Argument=/r/rule_abcdefgh.ini, command line=" + cl + " -P -R /r/rule_abcdefgh.ini"},
        {{"-P", "-R", "/r/qvezrrule_abcd.txt"}, "1028:Invalid character string is specified as optional argument. Argument=/r/qvezrrule_abcd.txt, command line=" + cl + " -P -R /r/qvezrrule_abcd.txt"},
        {{"-H", h129}, "1032:The specified optional argument is too long. Argument=" + h129 + ", max length=128, length=129, command line=" + cl + " -H " + h129},
        {{"-h"}, "1016:Invalid option. Option=-h, command line=" + cl + " -h"},
        {{"-HA", "x"}, "1016:Invalid option. Option=-HA, command line=" + cl + " -HA x"},
        {{"-H"}, "1016:Invalid option. Option=-H, command line=" + cl + " -H"},
        {{"-H", "a", "-H", "b"}, "1020:The same option is specified more than once. Option=-H, command line=" + cl + " -H a -H b"},
        {{"-C", "u"}, "1028:Invalid character string is specified as optional argument. Argument=u, command line=" + cl + " -C u"},
        {{"-F", "-1", "-T", "0"}, "1030:Invalid value is specified as the optional argument. Argument=-1, command line=" + cl + " -F -1 -T 0"},
        {{"-F", "1x", "-T", "0"}, "1028:Invalid character string is specified as optional argument. Argument=1x, command line=" + cl + " -F 1x -T 0"},
        {{"-F", "99999", "-T", "0"}, "3212:Invalid argument of a date. Argument=99999,0, command line=" + cl + " -F 99999 -T 0. Specify argument in the right format."},
        {{"-L", "logs"}, "1028:Invalid character string is specified as optional argument. Argument=logs, command line=" + cl + " -L logs"},
        {{"-A", "\xe3\x81\x82"}, "1028:Invalid character string is specified as optional argument. Argument=\xe3\x81\x82, command line=" + cl + " -A \xe3\x81\x82"},
        {{"-P", "-P", "-P", "-P", "-P", "-P", "-P", "-P", "-P", "-P", "-P", "-P", "-P", "-P", "-P", "-P"},
         "1018:Invalid number of options. Command line=" + cl + " -P -P -P -P -P -P -P -P -P -P -P -P -P -P -P -P"},
    };
    size_t events = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(Check(c.words), OPT_REFUSED) << c.message;
        // Comparing the whole captured text also catches a second message after the first.
        EXPECT_EQ(err_, "AP:qvezrlogcnvt: Error: " + c.message + "\n");
        std::vector<std::string> lines = EventLines();
        // The log keeps the entries of earlier rows, so the total must grow by exactly one. The
        // check is fatal because a wrong total would upset the later rows, and lines.back() needs
        // at least one entry.
        ASSERT_EQ(lines.size(), ++events) << c.message;  // one event-log entry per refusal
        EXPECT_NE(lines.back().find(c.words.empty() ? cl : c.words.back()), std::string::npos) << lines.back();
    }
}

TEST_F(CheckOptionTest, TestModeOnlyPrints) {
    // Must come after SetUp, which sets the mode to 0. The refusal is then still printed in full,
    // but leaves no entry in the event log.
    LogcnvtSetTestMode(1);
    EXPECT_EQ(Check({"-h"}), OPT_REFUSED);
    EXPECT_EQ(err_, "AP:qvezrlogcnvt: Error: 1016:Invalid option. Option=-h, command line=qvezrlogcnvt -h\n");
    EXPECT_TRUE(EventLines().empty());
}

}  // namespace
