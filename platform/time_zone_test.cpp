/*
 * Checks the calendar arithmetic and the zone rules at the minutes where clocks change. One zone
 * is written to the registry and read back before use, one is passed in directly, and one comes
 * from the machine itself, so that last test can only check plausible ranges. Expected hours are
 * worked out by hand from the rules.
 */
#include "time_zone.h"

#include <gtest/gtest.h>

#include "testing/scoped_machine_root.h"

namespace qv::platform {
namespace {

SystemTime Utc(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute) {
    SystemTime st;
    st.wYear = year;
    st.wMonth = month;
    st.wDay = day;
    st.wHour = hour;
    st.wMinute = minute;
    return st;
}

TEST(TimeZone, FileTimesRoundTrip) {
    SystemTime st;
    ASSERT_TRUE(FileTimeToSystemTime(kFileTimeOf1970, &st));
    EXPECT_EQ(st.wYear, 1970);
    EXPECT_EQ(st.wDayOfWeek, 4); // Thursday
    FileTime back = 0;
    ASSERT_TRUE(SystemTimeToFileTime(Utc(2004, 2, 29, 23, 59), &back));
    ASSERT_TRUE(FileTimeToSystemTime(back, &st));
    EXPECT_EQ(st.wMonth, 2);
    EXPECT_EQ(st.wDay, 29);
    // 2003 is not a leap year, so the same day that passed for 2004 must be refused.
    EXPECT_FALSE(SystemTimeToFileTime(Utc(2003, 2, 29, 0, 0), &back));
}

class TimeZoneTest : public testing::MachineRootTest {};

TEST_F(TimeZoneTest, SouthernZoneWithLastSundayRulesAndTheRegistryForm) {
    // UTC+10, daylight (UTC+11) from the first Sunday of October 02:00 to the first Sunday of April 03:00.
    TimeZoneInformation zone;
    zone.Bias = -600;
    zone.DaylightBias = -60;
    zone.DaylightDate.wMonth = 10;
    // wDayOfWeek stays 0, which is Sunday, so week 1 means the first Sunday of the month.
    zone.DaylightDate.wDay = 1;
    zone.DaylightDate.wHour = 2;
    zone.StandardDate.wMonth = 4;
    zone.StandardDate.wDay = 1;
    zone.StandardDate.wHour = 3;
    ASSERT_EQ(SetTimeZoneInformation(zone), 0);
    TimeZoneInformation read;
    // Reading back sends both dates through their 16-byte registry form, and the cases below use
    // this copy.
    GetTimeZoneInformation(&read);
    EXPECT_EQ(read.Bias, -600);
    EXPECT_EQ(read.DaylightBias, -60);
    EXPECT_EQ(read.StandardDate.wMonth, 4);

    struct Case {
        SystemTime utc;
        uint16_t local_hour;
    };
    // Both changes fall at 16:00 UTC on the day before: April 5 03:00 less 11 hours, and October 4
    // 02:00 less 10 hours. The pairs one minute apart pin each edge from both sides.
    const Case cases[] = {
        {Utc(2020, 1, 15, 0, 0), 11},  // summer: daylight
        {Utc(2020, 7, 15, 0, 0), 10},  // winter: standard
        {Utc(2020, 4, 4, 15, 59), 2},  // 02:59 daylight, just before the 03:00 return (April 5)
        {Utc(2020, 4, 4, 16, 0), 2},   // 02:00 standard, after it
        {Utc(2020, 10, 3, 15, 59), 1}, // 01:59 standard on October 4
        {Utc(2020, 10, 3, 16, 0), 3},  // 03:00 daylight
    };
    for (const Case& c : cases) {
        SystemTime local;
        ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&read, c.utc, &local));
        EXPECT_EQ(local.wHour, c.local_hour) << c.utc.wMonth << "/" << c.utc.wDay << " " << c.utc.wHour;
    }
}

TEST_F(TimeZoneTest, LastWeekdayRule) {
    TimeZoneInformation zone; // Central Europe: last Sunday of March 02:00 / of October 03:00
    zone.Bias = -60;
    zone.DaylightBias = -60;
    zone.DaylightDate.wMonth = 3;
    zone.DaylightDate.wDay = 5;
    zone.DaylightDate.wHour = 2;
    zone.StandardDate.wMonth = 10;
    zone.StandardDate.wDay = 5;
    zone.StandardDate.wHour = 3;
    SystemTime local;
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&zone, Utc(2021, 3, 28, 0, 59), &local)); // March 28 is the last Sunday
    EXPECT_EQ(local.wHour, 1);
    // One minute later the clock has jumped from 01:59 to 03:00.
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&zone, Utc(2021, 3, 28, 1, 0), &local));
    EXPECT_EQ(local.wHour, 3);
    // The 21st is also a Sunday but not the last, so standard time must still apply at the same
    // hour.
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&zone, Utc(2021, 3, 21, 1, 0), &local));
    EXPECT_EQ(local.wHour, 2);
}

TEST_F(TimeZoneTest, WithoutTheKeyTheSystemZoneIsUsed) {
    TimeZoneInformation zone;
    GetTimeZoneInformation(&zone);
    // Offsets in use run from UTC+14 to UTC-12, and Bias has the opposite sign.
    EXPECT_GE(zone.Bias, -14 * 60);
    EXPECT_LE(zone.Bias, 12 * 60);
    SystemTime local;
    GetLocalTime(&local);
    EXPECT_GE(local.wYear, 2020);
}

} // namespace
} // namespace qv::platform
