/*
 * Checks the time functions against two hand-made zones, one with a fixed offset and one that
 * changes to daylight time. A test that depends on the zone installs it through the fixture first,
 * since the library reads the machine's setting, and then compares conversions with fixed second
 * counts. Formatting is tested on a calendar record filled in by hand, so it needs no zone. The
 * clock test compares with the C library's time().
 */
#include "ar_time.h"

#include <gtest/gtest.h>

#include <string>

#include "scoped_machine_root.h"
#include "time_zone.h"

namespace {

namespace platform = qv::platform;

// UTC+9 without daylight saving.
platform::TimeZoneInformation Tokyo() {
    platform::TimeZoneInformation zone;
    // Bias is the number of minutes to add to local time to reach UTC, so time value 0 shows as
    // 09:00 here.
    zone.Bias = -540;
    return zone;
}

// UTC-5 with daylight saving from the second Sunday of March 02:00 to the first Sunday of November 02:00.
platform::TimeZoneInformation NewYork() {
    platform::TimeZoneInformation zone;
    zone.Bias = 300;
    // Added to Bias while daylight time applies: 300 - 60 = 240 minutes, which is UTC-4.
    zone.DaylightBias = -60;
    zone.StandardDate.wMonth = 11;
    // In such a rule wDay counts the weekday's occurrence within the month and is no date: 1 is
    // the first, 2 the second.
    zone.StandardDate.wDay = 1;
    zone.StandardDate.wHour = 2;
    zone.DaylightDate.wMonth = 3;
    zone.DaylightDate.wDay = 2;
    zone.DaylightDate.wHour = 2;
    return zone;
}

// Stores the fields without normalising them, so a test can pass day 30 of February or second -1.
// tm_wday and tm_yday stay 0.
struct tm Local(int year, int month, int day, int hour, int minute, int second = 0) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return t;
}

class TimeTest : public qv::testing::MachineRootTest {
protected:
    void Zone(const platform::TimeZoneInformation& zone) { ASSERT_EQ(platform::SetTimeZoneInformation(zone), 0); }
};

TEST_F(TimeTest, CtimeAndMktimeInAZoneWithoutDaylightSaving) {
    Zone(Tokyo());
    AR_time_t zero = 0;
    EXPECT_STREQ(AR_opctime(&zero), "Thu Jan 01 09:00:00 1970\n");
    EXPECT_EQ(AR_oplocaltime(&zero)->tm_isdst, 0);

    // February 2004 has 29 days, so day 30 becomes March 1, whose day of the year counted from 0
    // is 31 + 29 = 60.
    struct tm t = Local(2004, 2, 30, 10, 0);
    AR_time_t value = AR_opmktime(&t);
    EXPECT_EQ(value, 1078102800); // 2004-03-01 01:00 UTC
    EXPECT_EQ(t.tm_mon, 2);
    EXPECT_EQ(t.tm_mday, 1);
    EXPECT_EQ(t.tm_yday, 60);
    EXPECT_EQ(t.tm_wday, 1);

    for (int year : {2037, 1969}) {
        struct tm outside = Local(year, 6, 1, 0, 0);
        EXPECT_EQ(AR_opmktime(&outside), -1) << year;
    }
    struct tm carried = Local(2004, 1, 1, 0, 0, -1); // borrows back into 2003
    EXPECT_EQ(AR_opmktime(&carried), 1072882799);
    EXPECT_EQ(carried.tm_year, 103);
    struct tm month = Local(2005, 14, 1, 0, 0); // month 13 (0-based) is February of 2006
    AR_opmktime(&month);
    EXPECT_EQ(month.tm_year, 106);
    EXPECT_EQ(month.tm_mon, 1);
}

TEST_F(TimeTest, DaylightFlagAndMktimeOnBothSidesOfTheChange) {
    Zone(NewYork());
    struct Case {
        struct tm local;
        AR_time_t utc;
        int dst;
    };
    // 2007-03-11 is the second Sunday of March; 2007-11-04 the first Sunday of November.
    const Case cases[] = {
        {Local(2007, 3, 11, 1, 59), 1173596340, 0}, {Local(2007, 3, 11, 3, 0), 1173596400, 1},
        {Local(2007, 7, 1, 12, 0), 1183305600, 1},  {Local(2007, 11, 4, 0, 59), 1194152340, 1},
        {Local(2007, 11, 4, 3, 0), 1194163200, 0},  {Local(2007, 1, 15, 12, 0), 1168880400, 0},
    };
    // The first two cases lie 60 seconds apart in UTC although the wall clock goes from 01:59 to
    // 03:00.
    for (const Case& c : cases) {
        struct tm t = c.local;
        SCOPED_TRACE(AR_opasctime(&t));
        EXPECT_EQ(AR_opmktime(&t), c.utc);
        EXPECT_EQ(t.tm_isdst, c.dst);
        EXPECT_EQ(t.tm_hour, c.local.tm_hour);
        AR_time_t value = c.utc;
        EXPECT_EQ(AR_oplocaltime(&value)->tm_isdst, c.dst);
    }
}

TEST_F(TimeTest, Strftime) {
    struct tm t = Local(2007, 8, 5, 0, 30, 7);
    // Local leaves these two at 0. August 5 is day 212 + 4 = 216 counted from 0, which %j prints
    // as 217.
    t.tm_wday = 0;
    t.tm_yday = 216;
    struct Case {
        const char* format;
        size_t size;
        const char* out;
        size_t result;
    };
    // The size includes the terminator: "200708" needs 7 bytes. A conversion that does not fit
    // leaves no part of itself behind, while plain text is cut between characters.
    const Case cases[] = {
        {"%Y%m", 5, "2007", 0},
        {"%Y%m", 7, "200708", 6},
        {"%a %A %b %B %d %j %w", 64, "Sun Sunday Aug August 05 217 0", 30},
        {"%H:%M:%S %I", 64, "00:30:07 12", 11},
        {"%y %Q %%", 64, "07 Q %", 6},
        {"ab%", 64, "ab", 2},
        {"abc", 3, "ab", 0},
        {"%B", 6, "", 0},
        {"%B", 7, "August", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // The filler shows that a result of "" was really terminated by the call.
        char out[64] = "xxxx";
        EXPECT_EQ(AR_opstrftime(out, c.size, c.format, &t), c.result);
        EXPECT_STREQ(out, c.out);
    }
    const std::pair<int, const char*> hours[] = {{0, "12"}, {13, "01"}, {9, "09"}, {12, "12"}, {23, "11"}};
    for (const auto& [hour, text] : hours) {
        t.tm_hour = hour;
        char out[8];
        AR_opstrftime(out, sizeof out, "%I", &t);
        EXPECT_STREQ(out, text) << hour;
    }
    t.tm_year = 99;
    char out[8];
    AR_opstrftime(out, sizeof out, "%y", &t);
    EXPECT_STREQ(out, "99");
}

TEST_F(TimeTest, CurrentTimeMatchesTheSystemClock) {
    AR_time_t stored = 0;
    AR_time_t now = AR_optime(&stored);
    EXPECT_EQ(now, stored);
    // The clocks are read one after the other, so a second may pass in between.
    EXPECT_LE(std::abs(static_cast<long>(now) - static_cast<long>(time(nullptr))), 2);
}

} // namespace
