// The local date helpers, without a peer: time values under two zones, the days of a month, and the
// closing-date conversions and display texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "date_helpers.h"
#include "lumvw.h"

namespace {

using lumvw::DICAPFillCloseDateInfo;

// Checks the date helpers against tables of expected results, with the time zone set by the tests
// and not taken from the machine. Local computes a time value without the process zone; Edit and
// DICAPGetTimeElem then read it back under the zone set by Use, so Use has to run first, with the
// same Zone. The closing-date tests need no zone: Date builds an input, Filled derives a complete
// setting, and Show turns a result into one string to compare. Many outputs start with wrong
// values, so that a helper which writes nothing fails its test.
struct Zone {
    const char* tz;
    int32_t offsetHours; // east of UTC
};
// A POSIX TZ string counts hours west of UTC as positive, so "JST-9" is nine hours east and pairs
// with +9. A conversion that forgot the local zone would still pass under UTC0 but fails under
// JST-9.
constexpr Zone kZones[] = {{"JST-9", 9}, {"UTC0", 0}};

class DateTest : public ::testing::Test {
protected:
    // TZ belongs to the whole process. Removing it, and having the C library read it again, keeps
    // one test's zone out of the next.
    void TearDown() override {
        unsetenv("TZ");
        tzset();
    }
    static void Use(const Zone& zone) {
        setenv("TZ", zone.tz, 1);
        // Changing the environment alone is not enough: localtime_r need not look at TZ again
        // without this call.
        tzset();
    }
    // The time value of a local wall-clock time in `zone`.
    static uint32_t Local(const Zone& zone, int year, int month, int day, int hour, int minute) {
        struct tm tm {};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        // timegm reads the fields as UTC, so the zone's offset comes off afterwards. 2007-03-04
        // 05:06 in JST becomes 2007-03-03 20:06 UTC. The process zone plays no part, which keeps
        // the expected values independent of the code under test.
        return static_cast<uint32_t>(timegm(&tm) - zone.offsetHours * 3600);
    }
};

struct Edited {
    std::string date, time;
};
Edited Edit(uint32_t t, const char* format) {
    // The old text must be gone afterwards even where the expected result is empty; an untouched
    // buffer would come back as "old".
    char date[LUMVW_DATE_TEXT_SIZE] = "old";
    char time[LUMVW_DATE_TEXT_SIZE] = "old";
    // Five different separators show which position each one takes: "/" after the year, "-" after
    // the month, "." after the day, ":" after the hour and "h" after the minute.
    DICAPEditTime(t, format, date, "/", "-", ".", time, ":", "h");
    return {date, time};
}

TEST_F(DateTest, EditTimeByFormatWordInEachZone) {
    struct Case {
        const char* format;
        int year, month, day, hour, minute;
        const char* date;
        const char* time;
    };
    // Days of the year count from 0, so February 1 is 031 and the last day of the leap year 2004
    // is 365. An unknown format word empties the time text as well as the date text.
    const Case cases[] = {
        {"YYYYMMDD", 2007, 3, 4, 5, 6, "2007/03-04.", "05:06h"},
        {"YYYYDDD", 2005, 1, 1, 0, 30, "2005/000.", "00:30h"}, // day of the year from 000; separator 2 unused
        {"YYYYDDD", 2004, 12, 31, 23, 59, "2004/365.", "23:59h"},
        {"YYMMDD", 2007, 11, 22, 12, 0, "07/11-22.", "12:00h"},
        {"YYDDD", 2007, 2, 1, 1, 2, "07/031.", "01:02h"},
        {"YYYY", 2007, 2, 1, 1, 2, "", ""},
        {"YYYYMMDDX", 2007, 2, 1, 1, 2, "", ""}, // compared whole
        {"", 2007, 2, 1, 1, 2, "", ""},
    };
    for (const Zone& zone : kZones) {
        Use(zone);
        for (const Case& c : cases) {
            const Edited e = Edit(Local(zone, c.year, c.month, c.day, c.hour, c.minute), c.format);
            EXPECT_EQ(e.date, c.date) << zone.tz << " " << c.format;
            EXPECT_EQ(e.time, c.time) << zone.tz << " " << c.format;
        }
        // Time 0 gives empty texts here, unlike DICAPGetTimeElem, which returns the epoch for it.
        const Edited zero = Edit(0, "YYYYMMDD");
        EXPECT_EQ(zero.date, "") << "time 0";
        EXPECT_EQ(zero.time, "");
    }
}

TEST_F(DateTest, TimesAfter2038AreNotWrappedIntoThePast) {
    for (const Zone& zone : kZones) {
        Use(zone);
        // 0x80000000 is 2038-01-19 03:14:08 UTC, one second past the signed 32-bit range; read as
        // signed it would fall in 1901. Both zones are still on January 19 then, so the same
        // prefix fits both.
        const Edited e = Edit(0x80000000u, "YYYYMMDD");
        EXPECT_EQ(e.date.substr(0, 8), "2038/01-") << zone.tz;
        char y[5], m[3], d[3], h[3], n[3];
        // The largest value is 2106-02-07 06:28:15 UTC, so the year is 2106 in either zone. Each
        // buffer holds its digits and a NUL: four digits for the year, two for each other element.
        DICAPGetTimeElem(0xFFFFFFFFu, y, m, d, h, n);
        EXPECT_STREQ(y, "2106") << zone.tz;
    }
}

TEST_F(DateTest, NullSeparatorsAreEmptyAndLongOnesAreBounded) {
    Use(kZones[1]);
    const uint32_t t = Local(kZones[1], 2007, 3, 4, 5, 6);
    char date[LUMVW_DATE_TEXT_SIZE], time[LUMVW_DATE_TEXT_SIZE];
    DICAPEditTime(t, "YYYYMMDD", date, nullptr, nullptr, nullptr, time, nullptr, nullptr);
    EXPECT_STREQ(date, "20070304");
    EXPECT_STREQ(time, "0506");
    const std::string wide(100, 's');
    DICAPEditTime(t, "YYYYMMDD", date, wide.c_str(), "", "", time, "", "");
    // The full text would be 108 characters: the year, 100 separator characters, then month and
    // day. The expected text leaves out the "0304", so this comparison holds only while
    // LUMVW_DATE_TEXT_SIZE is at most 105.
    EXPECT_EQ(std::string(date), ("2007" + wide).substr(0, LUMVW_DATE_TEXT_SIZE - 1));
    std::string whole, wholeTime;
    // The bound belongs to the exported function with its fixed buffers; the form that fills
    // std::string must not cut.
    lumvw::EditTime(t, "YYYYMMDD", wide, "", "", "", "", &whole, &wholeTime);
    EXPECT_EQ(whole, "2007" + wide + "0304") << "the internal form gives the whole text";
}

TEST_F(DateTest, TimeElementsOfZeroAreTheEpochInLocalTime) {
    for (const Zone& zone : kZones) {
        Use(zone);
        char y[5], m[3], d[3], h[3], n[3];
        DICAPGetTimeElem(0, y, m, d, h, n);
        EXPECT_STREQ(y, "1970");
        EXPECT_STREQ(m, "01");
        EXPECT_STREQ(d, "01");
        // The epoch is midnight UTC, which is 09:00 on the same day in JST, so the hour is the one
        // element that differs between the zones.
        EXPECT_EQ(std::string(h), zone.offsetHours == 9 ? "09" : "00") << zone.tz;
        EXPECT_STREQ(n, "00");
        DICAPGetTimeElem(Local(zone, 2007, 11, 22, 3, 4), y, m, d, h, n);
        EXPECT_EQ(std::string(y) + m + d + h + n, "200711220304") << zone.tz;
    }
}

TEST(LastDayOfMonthTest, LeapYearsAndMonthsOutsideTheYear) {
    struct Case {
        int32_t year, month, days;
    };
    // 1900 is a century not divisible by 400 and has 28 days in February, while 2000 has 29. A
    // month outside 1 to 12 gives 0 days. Negative years follow the same divisibility rules: -4 is
    // a leap year, -100 is not.
    const Case cases[] = {{2000, 2, 29}, {2004, 2, 29}, {1900, 2, 28}, {2007, 2, 28}, {2007, 1, 31},
                          {2007, 4, 30}, {2007, 12, 31}, {2007, 13, 0}, {2007, 0, 0},  {2007, -1, 0},
                          {-4, 2, 29},   {-100, 2, 28}};
    for (const Case& c : cases)
        EXPECT_EQ(LastDayOfMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
}

DICCloseDateInfo Filled(int32_t startMonth, int32_t startDay) {
    int32_t rc = -1;
    DICCloseDateInfo out{};
    DICAPFillCloseDateInfo(&rc, startMonth, startDay, &out);
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function returning
    // void.
    EXPECT_EQ(rc, 0);
    return out;
}

TEST(CloseDateTest, FillDerivesShiftsParityAndPeriodFlag) {
    struct Case {
        int32_t month, day;
        uint16_t startMonth, startDay, yearShift, dayShift, parity, flag, effective;
    };
    // The day shift begins at start day 16: 2/15 keeps month 2, while 2/16 moves the effective
    // month to 3. 12/20 moves past December, so it wraps to month 1 and sets the year shift. A
    // setting of 0/0 counts as 1/1. The period flag does not follow from the effective month
    // alone: 12/20 and 0/0 both arrive at month 1, with flags 1 and 0.
    const Case cases[] = {
        {4, 1, 4, 1, 0, 0, 1, 0, 4},    {12, 20, 12, 20, 1, 1, 1, 1, 1}, {0, 0, 1, 1, 0, 0, 0, 0, 1},
        {2, 15, 2, 15, 0, 0, 0, 0, 2},  {2, 16, 2, 16, 0, 1, 0, 1, 3},   {3, 1, 3, 1, 0, 0, 0, 1, 3},
        {7, 25, 7, 25, 0, 1, 0, 0, 8},  {11, 31, 11, 31, 0, 1, 1, 1, 12}, {10, 5, 10, 5, 0, 0, 1, 0, 10},
    };
    for (const Case& c : cases) {
        const DICCloseDateInfo s = Filled(c.month, c.day);
        EXPECT_EQ(s.startMonth, c.startMonth) << c.month << "/" << c.day;
        EXPECT_EQ(s.startDay, c.startDay) << c.month << "/" << c.day;
        EXPECT_EQ(s.yearShift, c.yearShift) << c.month << "/" << c.day;
        EXPECT_EQ(s.dayShift, c.dayShift) << c.month << "/" << c.day;
        EXPECT_EQ(s.quarterParity, c.parity) << c.month << "/" << c.day;
        EXPECT_EQ(s.periodFlag, c.flag) << c.month << "/" << c.day;
        EXPECT_EQ(s.effectiveStartMonth, c.effective) << c.month << "/" << c.day;
        EXPECT_EQ(s.constant12, 1);
        EXPECT_EQ(s.zero8[0] | s.zero8[1] | s.zero20[0] | s.zero20[1], 0);
    }
}

DICDateInfo Date(uint16_t form, uint16_t unit, uint16_t year, uint16_t month, uint16_t day = 0) {
    // The sevens mark the trailing words, so that Show tells a value passed through ("777") from
    // one built anew ("000").
    return DICDateInfo{form, unit, year, month, day, {7, 7, 7}};
}

std::string Show(const DICDateInfo& d) {
    // The three trailing words are joined without a slash, which makes "/777" or "/000" the end of
    // the string while each is one digit.
    return std::to_string(d.form) + "/" + std::to_string(d.unit) + "/" + std::to_string(d.year) + "/" +
           std::to_string(d.month) + "/" + std::to_string(d.day) + "/" + std::to_string(d.further[0]) +
           std::to_string(d.further[1]) + std::to_string(d.further[2]);
}

TEST(CloseDateTest, ConvDateToRealTurnsFiscalValuesIntoCalendarOnes) {
    struct Case {
        int32_t startMonth, startDay;
        DICDateInfo value;
        const char* expected;
    };
    // With start 4/1, fiscal month 10 is 10 + 4 - 1 = 13, so January of the next year. With start
    // 12/20, month 1 gives 12, the day shift makes it 13, which is month 1 of 2007, and the year
    // shift takes it back to 2006.
    const Case cases[] = {
        {4, 1, Date(1, 4, 2006, 10), "0/4/2007/1/0/000"},   // fiscal month 10 of 2006: January 2007
        {4, 1, Date(1, 1, 2006, 5, 3), "0/1/2006/0/0/000"}, // a fiscal year stays a year, month 0
        {4, 1, Date(1, 2, 2006, 1), "0/4/2006/4/0/000"},
        {12, 20, Date(1, 4, 2006, 1), "0/4/2006/1/0/000"}, // year shift back, day shift on
        {12, 20, Date(1, 4, 2006, 12), "0/4/2006/12/0/000"},
        {0, 0, Date(1, 4, 2006, 12), "0/4/2006/12/0/000"},
        {4, 1, Date(0, 3, 2006, 7, 9), "0/3/2006/7/9/777"}, // a calendar value unchanged
    };
    for (const Case& c : cases) {
        // Just the start month and day are filled in. The 12/20 rows therefore need the conversion
        // to work out the shifts itself, since the derived fields are zero here.
        DICCloseDateInfo setting{};
        setting.startMonth = static_cast<uint16_t>(c.startMonth);
        setting.startDay = static_cast<uint16_t>(c.startDay);
        int32_t rc = -1;
        DICDateInfo out = Date(9, 9, 9, 9, 9);
        DICAPConvDateToReal(nullptr, &rc, setting, c.value, &out);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(Show(out), c.expected) << Show(c.value) << " with " << c.startMonth << "/" << c.startDay;
    }
}

TEST(CloseDateTest, ConvDateToMonthAppliesTheClosingDay) {
    struct Case {
        int32_t startMonth, startDay;
        DICDateInfo from, to;
        const char* fromMonth;
        const char* toMonth;
    };
    // In the calendar-year row for 12/25, the effective month is 1 and eleven months later is
    // December 2006. The end value's day 31 lies past the closing day, so it moves on once more to
    // January 2007. The start value's day 1 does not move.
    const Case cases[] = {
        // Start day 20 (day shift 1): day 25 of March is in April's period.
        {1, 20, Date(0, 2, 2006, 3, 25), Date(0, 2, 2006, 3, 19), "0/4/2006/4/0/000", "0/4/2006/3/0/000"},
        // Start day 10 (day shift 0): day 5 is still in the month before.
        {1, 10, Date(0, 2, 2006, 3, 5), Date(0, 3, 2006, 1, 5), "0/4/2006/2/0/000", "0/4/2005/12/0/000"},
        // Month values come back unchanged whatever their day.
        {1, 20, Date(0, 4, 2006, 3, 25), Date(0, 4, 2006, 12, 31), "0/4/2006/3/25/777", "0/4/2006/12/31/777"},
        // A calendar year runs from the effective start month to eleven months later.
        {4, 1, Date(0, 1, 2006, 0, 1), Date(0, 1, 2006, 0, 1), "0/4/2006/4/0/000", "0/4/2007/3/0/000"},
        {12, 25, Date(0, 1, 2006, 0, 1), Date(0, 1, 2006, 0, 31), "0/4/2006/1/0/000", "0/4/2007/1/0/000"},
        // A fiscal year has no day: no closing-day correction moves it.
        {4, 1, Date(1, 1, 2006, 0), Date(1, 1, 2006, 0), "0/4/2006/4/0/000", "0/4/2007/3/0/000"},
        {1, 10, Date(0, 2, 2006, 3, 0), Date(0, 2, 2006, 3, 0), "0/4/2006/3/0/000", "0/4/2006/3/0/000"},
        {12, 20, Date(1, 1, 2006, 0), Date(1, 1, 2006, 0), "0/4/2006/1/0/000", "0/4/2006/12/0/000"},
        // A fiscal month is made a calendar month first.
        {4, 1, Date(1, 4, 2006, 10), Date(1, 4, 2006, 12), "0/4/2007/1/0/000", "0/4/2007/3/0/000"},
    };
    for (const Case& c : cases) {
        DICCloseDateInfo setting{};
        setting.startMonth = static_cast<uint16_t>(c.startMonth);
        setting.startDay = static_cast<uint16_t>(c.startDay);
        int32_t rc = -1;
        DICDateInfo from = Date(9, 9, 9, 9), to = Date(9, 9, 9, 9);
        DICAPConvDateToMonth(&rc, setting, c.from, c.to, &from, &to);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(Show(from), c.fromMonth) << Show(c.from) << " with " << c.startMonth << "/" << c.startDay;
        EXPECT_EQ(Show(to), c.toMonth) << Show(c.to) << " with " << c.startMonth << "/" << c.startDay;
    }
}

TEST(CloseDateTest, DateDispShiftsThePeriodAndWritesItsShiftJisText) {
    struct Case {
        int32_t startMonth, startDay, kind, count;
        uint16_t year, month;
        uint16_t newYear, newMonth;
        std::string text;
    };
    // The year and month are fiscal: month 9 lies in the second half and month 6 in the second
    // quarter. The count is in units of the kind, so -1 half-year takes 2006/3 to 2005/9, and -25
    // months takes it to 2004/2, shown as May. Literals are split before a digit because a hex
    // escape would otherwise take that digit in.
    const Case cases[] = {
        // "2005年度第2半期"
        {4, 1, 2, -1, 2006, 3, 2005, 9, "2005\x94\x4e\x93\x78\x91\xe6" "2\x94\xbc\x8a\xfa"},
        // "2008年度"
        {4, 1, 1, 2, 2006, 3, 2008, 3, "2008\x94\x4e\x93\x78"},
        // "2006年度第2四半期"
        {4, 1, 3, 1, 2006, 3, 2006, 6, "2006\x94\x4e\x93\x78\x91\xe6" "2\x8e\x6c\x94\xbc\x8a\xfa"},
        // "2007年4月度": month 1 of fiscal 2007, which starts in April
        {4, 1, 4, 1, 2006, 12, 2007, 1, "2007\x94\x4e" "4\x8c\x8e\x93\x78"},
        // Start 12/20: fiscal 2006 began in December 2005; its month 1 is January 2006's period.
        {12, 20, 0, 0, 2006, 1, 2006, 1, "2006\x94\x4e" "1\x8c\x8e\x93\x78"},
        {4, 1, 4, -25, 2006, 3, 2004, 2, "2004\x94\x4e" "5\x8c\x8e\x93\x78"},
    };
    for (const Case& c : cases) {
        // Filled gives the display function a setting with its derived fields, unlike the
        // conversion tests above.
        const DICCloseDateInfo setting = Filled(c.startMonth, c.startDay);
        DICDateInfo date = Date(1, 4, c.year, c.month, 5);
        char text[LUMVW_DATE_TEXT_SIZE] = "old";
        char id[LUMVW_MSGID_SIZE] = "", msg[LUMVW_MSGTEXT_SIZE] = "";
        int32_t rc = -1;
        DICAPGetDateDisp(nullptr, &rc, setting, c.kind, c.count, &date, text, id, msg);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(date.year, c.newYear) << c.kind << " " << c.count;
        EXPECT_EQ(date.month, c.newMonth) << c.kind << " " << c.count;
        // The last five characters are the day and the three trailing words, which the shift must
        // leave alone.
        EXPECT_EQ(Show(date).substr(Show(date).size() - 5), "5/777") << "the other words stay";
        EXPECT_EQ(std::string(text), c.text) << c.kind << " " << c.count;
    }
}

} // namespace
