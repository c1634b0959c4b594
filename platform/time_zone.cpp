/*
 * Converts between FILETIME counts, broken-down dates and the local clock of a time zone. Dates
 * pass through whole seconds since 1601, in UTC or wall-clock time, with the civil-date helpers
 * turning days into dates and back. GetTimeZoneInformation builds a zone from registry values or,
 * when the key is absent, by scanning the system zone's clock changes; either way the result is
 * three biases and two start dates. InDaylight places those dates in one year to decide which bias
 * applies, and the local-time conversion subtracts it.
 */
#include "time_zone.h"

#include <ctime>
#include <string>

#include "registry.h"

namespace qv::platform {
namespace {

constexpr int64_t kSecondsPerDay = 86400;
// 369 years of 365 days plus 89 leap days; 1700, 1800 and 1900 had none.
constexpr int64_t kDaysFrom1601To1970 = 134774;
constexpr int kMaxYear = 30827;

bool IsLeap(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int64_t year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the very end.
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    // Day of the March-based year. For 1970-01-01, y is 1969, yoe 369 and doy 306, so doe is
    // 135080; adding four eras (584388) and subtracting 719468 gives 0.
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil. The month index mp runs from 0 for March to 11 for February, so 10 and
// 11 belong to the next calendar year, which the last line adds back.
void CivilFromDays(int64_t z, int64_t* y, int* m, int* d) {
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *y = yoe + era * 400 + (*m <= 2);
}

// Seconds since 1601 of a wall-clock date.
int64_t SecondsOf(int64_t year, int month, int day, int hour, int minute, int second) {
    return (DaysFromCivil(year, month, day) + kDaysFrom1601To1970) * kSecondsPerDay + hour * 3600 + minute * 60 +
           second;
}

// Division truncates toward zero, so seconds before 1601 would give a negative time of day;
// SystemTimeToTzSpecificLocalTime refuses such a result before calling this.
SystemTime SystemTimeOfSeconds(int64_t seconds, uint16_t milliseconds) {
    int64_t days = seconds / kSecondsPerDay;
    int64_t rest = seconds % kSecondsPerDay;
    int64_t year = 0;
    int month = 0;
    int day = 0;
    CivilFromDays(days - kDaysFrom1601To1970, &year, &month, &day);
    SystemTime st;
    st.wYear = static_cast<uint16_t>(year);
    st.wMonth = static_cast<uint16_t>(month);
    st.wDay = static_cast<uint16_t>(day);
    st.wDayOfWeek = static_cast<uint16_t>((days + 1) % 7); // 1601-01-01 was a Monday
    st.wHour = static_cast<uint16_t>(rest / 3600);
    st.wMinute = static_cast<uint16_t>(rest / 60 % 60);
    st.wSecond = static_cast<uint16_t>(rest % 60);
    st.wMilliseconds = milliseconds;
    return st;
}

// The wall-clock second (since 1601) at which a start date takes effect in `year`.
int64_t TransitionOf(const SystemTime& rule, int64_t year) {
    if (rule.wYear != 0) {
        return SecondsOf(year, rule.wMonth, rule.wDay, rule.wHour, rule.wMinute, rule.wSecond);
    }
    int64_t first = DaysFromCivil(year, rule.wMonth, 1);
    int first_weekday = static_cast<int>(((first % 7) + 7 + 4) % 7); // 1970-01-01 was a Thursday
    // First matching weekday, then whole weeks on; week 5 may overshoot and is stepped back. For
    // the last Sunday of March 2021, the 1st is a Monday, so day starts at 1 + 6 + 28 = 35 and
    // becomes 28.
    int day = 1 + (rule.wDayOfWeek - first_weekday + 7) % 7 + 7 * (rule.wDay - 1);
    while (day > DaysInMonth(year, rule.wMonth))
        day -= 7;
    return SecondsOf(year, rule.wMonth, day, rule.wHour, rule.wMinute, rule.wSecond);
}

// Must hold before TransitionOf is used, since month 0 would index before the start of the table
// in DaysInMonth.
bool HasDaylight(const TimeZoneInformation& zone) {
    return zone.StandardDate.wMonth != 0 && zone.DaylightDate.wMonth != 0;
}

// Month 0 passes as "no date". For the rest, the limits keep the month inside the DaysInMonth
// table and the weekday inside the modulo arithmetic of TransitionOf.
bool ValidRule(const SystemTime& rule) {
    return rule.wMonth == 0 || (rule.wMonth <= 12 && rule.wDayOfWeek <= 6 && rule.wDay >= 1 && rule.wDay <= 31 &&
                                rule.wHour <= 23 && rule.wMinute <= 59);
}

// Is the UTC second (since 1601) in daylight time?
bool InDaylight(const TimeZoneInformation& zone, int64_t utc) {
    if (!HasDaylight(zone))
        return false;
    int64_t standard_local = utc - (zone.Bias + zone.StandardBias) * 60;
    int64_t year = SystemTimeOfSeconds(standard_local, 0).wYear;
    // Daylight starts at a standard-time wall clock, standard time returns at a daylight one.
    int64_t daylight_start = TransitionOf(zone.DaylightDate, year) + (zone.Bias + zone.StandardBias) * 60;
    // Adding the bias turns the wall clock into UTC. With Bias -60 and DaylightBias -60, a return
    // at 03:00 daylight time falls at 01:00 UTC.
    int64_t standard_start = TransitionOf(zone.StandardDate, year) + (zone.Bias + zone.DaylightBias) * 60;
    if (daylight_start < standard_start)
        return utc >= daylight_start && utc < standard_start;
    // In the southern hemisphere daylight time spans New Year, so within one calendar year it is
    // the two outer pieces rather than the middle one.
    return utc >= daylight_start || utc < standard_start;
}

// A missing, short or invalid value gives an all-zero date. Its month 0 makes HasDaylight false,
// so the zone is then treated as having no daylight saving.
SystemTime ReadRule(std::string_view name) {
    SystemTime st;
    RegValue value;
    if (RegQueryValue(RegHive::LocalMachine, kTimeZoneKey, name, &value) != 0 || value.data.size() < 16)
        return st;
    uint16_t field[8];
    for (int i = 0; i < 8; ++i) {
        // Through unsigned char, because a byte of 0x80 or more in a signed char would spread its
        // sign into the other half.
        field[i] = static_cast<uint16_t>(static_cast<unsigned char>(value.data[2 * i]) |
                                         (static_cast<unsigned char>(value.data[2 * i + 1]) << 8));
    }
    st = {field[0], field[1], field[2], field[3], field[4], field[5], field[6], field[7]};
    return ValidRule(st) ? st : SystemTime{};
}

// The layout ReadRule decodes, low byte first: month 10 becomes 0A 00. Both must keep the same
// field order.
std::string RuleBytes(const SystemTime& st) {
    uint16_t field[8] = {st.wYear, st.wMonth,  st.wDayOfWeek, st.wDay,
                         st.wHour, st.wMinute, st.wSecond,    st.wMilliseconds};
    std::string bytes;
    for (uint16_t f : field) {
        bytes += static_cast<char>(f & 0xFF);
        bytes += static_cast<char>(f >> 8);
    }
    return bytes;
}

// The zone of the system (TZ or /etc/localtime) for the current year, in the rule form.
TimeZoneInformation SystemZone() {
    TimeZoneInformation zone;
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    int year = local.tm_year + 1900;
    time_t start = static_cast<time_t>((DaysFromCivil(year, 1, 1)) * kSecondsPerDay);
    struct tm at {};
    localtime_r(&start, &at);
    // If the year opens in daylight time, as in the south, the standard offset is unknown until
    // the scan meets the first standard hour.
    long standard_offset = at.tm_isdst > 0 ? 0 : at.tm_gmtoff;
    bool found_standard = at.tm_isdst <= 0;
    int previous_dst = at.tm_isdst > 0;
    long previous_offset = at.tm_gmtoff;
    // Samples each hour and compares it with the one before; a differing daylight flag marks a
    // transition.
    for (time_t t = start + 3600; t < start + 366 * kSecondsPerDay; t += 3600) {
        localtime_r(&t, &at);
        if (!found_standard && at.tm_isdst <= 0) {
            standard_offset = at.tm_gmtoff;
            found_standard = true;
        }
        int dst = at.tm_isdst > 0;
        if (dst != previous_dst) {
            // The change happened within the last hour; express it on the clock in force before it.
            SystemTime& rule = dst ? zone.DaylightDate : zone.StandardDate;
            struct tm before {};
            time_t change = t;
            localtime_r(&change, &before);
            // localtime_r already shows the new clock at t, so the jump is taken off. In a spring
            // change from UTC+1 to UTC+2, 03:00 minus one hour gives the rule hour 02:00.
            int64_t wall = SecondsOf(before.tm_year + 1900, before.tm_mon + 1, before.tm_mday, before.tm_hour, 0, 0) -
                           (at.tm_gmtoff - previous_offset);
            SystemTime st = SystemTimeOfSeconds(wall, 0);
            rule.wMonth = st.wMonth;
            rule.wDayOfWeek = st.wDayOfWeek;
            // A day among the month's last seven is recorded as week 5, "the last"; otherwise the
            // week is rounded up, so the 5th gives 1 and the 8th gives 2.
            rule.wDay = static_cast<uint16_t>(st.wDay + 7 > DaysInMonth(year, st.wMonth) ? 5 : (st.wDay + 6) / 7);
            rule.wHour = st.wHour;
            if (dst)
                zone.DaylightBias = static_cast<int32_t>(-(at.tm_gmtoff - standard_offset) / 60);
        }
        previous_dst = dst;
        previous_offset = at.tm_gmtoff;
    }
    // tm_gmtoff counts seconds east of UTC while Bias counts minutes the other way: 36000 becomes
    // -600.
    zone.Bias = static_cast<int32_t>(-standard_offset / 60);
    // A year with a change in only one direction leaves one date filled; it is cleared so that no
    // half rule is returned.
    if (!HasDaylight(zone)) {
        zone.StandardDate = {};
        zone.DaylightDate = {};
        zone.DaylightBias = 0;
    }
    return zone;
}

} // namespace

FileTime GetSystemTimeAsFileTime() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return kFileTimeOf1970 + static_cast<uint64_t>(now.tv_sec) * kFileTimeUnitsPerSecond +
           static_cast<uint64_t>(now.tv_nsec / 100);
}

bool FileTimeToSystemTime(FileTime time, SystemTime* out) {
    int64_t seconds = static_cast<int64_t>(time / kFileTimeUnitsPerSecond);
    SystemTime st = SystemTimeOfSeconds(seconds, static_cast<uint16_t>(time % kFileTimeUnitsPerSecond / 10000));
    // Even the largest FileTime lies under 59,000 years after 1601, so wYear has not wrapped when
    // it is compared. On failure *out stays untouched.
    if (time >= (1ull << 63) || st.wYear > kMaxYear)
        return false;
    *out = st;
    return true;
}

bool SystemTimeToFileTime(const SystemTime& st, FileTime* out) {
    // The month is checked before DaysInMonth uses it as a table index, so the order of these
    // tests matters.
    if (st.wYear < 1601 || st.wYear > kMaxYear || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
        st.wDay > DaysInMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59 ||
        st.wMilliseconds > 999) {
        return false;
    }
    int64_t seconds = SecondsOf(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    *out = static_cast<FileTime>(seconds) * kFileTimeUnitsPerSecond + st.wMilliseconds * 10000ull;
    return true;
}

uint32_t GetTimeZoneInformation(TimeZoneInformation* zone) {
    TimeZoneInformation z;
    // The key alone decides the source: once it exists, a missing bias counts as 0 and the system
    // zone is not consulted.
    if (RegKeyExists(RegHive::LocalMachine, kTimeZoneKey)) {
        z.Bias = static_cast<int32_t>(RegQueryDword(RegHive::LocalMachine, kTimeZoneKey, "Bias").value_or(0));
        z.StandardBias =
            static_cast<int32_t>(RegQueryDword(RegHive::LocalMachine, kTimeZoneKey, "StandardBias").value_or(0));
        z.DaylightBias =
            static_cast<int32_t>(RegQueryDword(RegHive::LocalMachine, kTimeZoneKey, "DaylightBias").value_or(0));
        z.StandardDate = ReadRule("StandardStart");
        z.DaylightDate = ReadRule("DaylightStart");
    } else {
        z = SystemZone();
    }
    *zone = z;
    if (!HasDaylight(z))
        return 0;
    int64_t now = static_cast<int64_t>(GetSystemTimeAsFileTime() / kFileTimeUnitsPerSecond);
    return InDaylight(z, now) ? 2 : 1;
}

bool SystemTimeToTzSpecificLocalTime(const TimeZoneInformation* zone, const SystemTime& utc, SystemTime* local) {
    TimeZoneInformation current;
    if (zone == nullptr) {
        GetTimeZoneInformation(&current);
        zone = &current;
    }
    FileTime time = 0;
    if (!SystemTimeToFileTime(utc, &time))
        return false;
    int64_t seconds = static_cast<int64_t>(time / kFileTimeUnitsPerSecond);
    // Exactly one of the two extra biases applies. With -600 and a daylight bias of -60 the sum is
    // -660, which puts local time 11 hours ahead.
    int32_t bias = zone->Bias + (InDaylight(*zone, seconds) ? zone->DaylightBias : zone->StandardBias);
    int64_t local_seconds = seconds - static_cast<int64_t>(bias) * 60;
    if (local_seconds < 0)
        return false;
    *local = SystemTimeOfSeconds(local_seconds, utc.wMilliseconds);
    return true;
}

void GetLocalTime(SystemTime* out) {
    SystemTime utc;
    FileTimeToSystemTime(GetSystemTimeAsFileTime(), &utc);
    if (!SystemTimeToTzSpecificLocalTime(nullptr, utc, out))
        *out = utc;
}

// Stops at the first write that fails and returns its code; values written before it stay in the
// registry.
int SetTimeZoneInformation(const TimeZoneInformation& zone) {
    const RegHive hive = RegHive::LocalMachine;
    int rc = RegSetValue(hive, kTimeZoneKey, "Bias", RegValue::Dword(static_cast<uint32_t>(zone.Bias)));
    if (rc == 0)
        rc = RegSetValue(hive, kTimeZoneKey, "StandardBias", RegValue::Dword(static_cast<uint32_t>(zone.StandardBias)));
    if (rc == 0)
        rc = RegSetValue(hive, kTimeZoneKey, "DaylightBias", RegValue::Dword(static_cast<uint32_t>(zone.DaylightBias)));
    if (rc == 0)
        rc = RegSetValue(hive, kTimeZoneKey, "StandardStart", RegValue::Binary(RuleBytes(zone.StandardDate)));
    if (rc == 0)
        rc = RegSetValue(hive, kTimeZoneKey, "DaylightStart", RegValue::Binary(RuleBytes(zone.DaylightDate)));
    return rc;
}

} // namespace qv::platform
