/*
 * Converts between second counts since 1970, broken-down local time and text. Calendar work goes
 * through the platform layer's 1601-based file times, with the zone rules read afresh on each
 * conversion. AR_oplocaltime is the centre: AR_opctime formats its result, and AR_opmktime uses it
 * both to test a guess about daylight time and to complete the caller's record. The record and the
 * two fixed texts live in static storage, so a returned pointer holds its contents only until a
 * later call writes there again.
 */
#include "ar_time.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "time_zone.h"

namespace {

namespace platform = qv::platform;

// AR_opmktime and AR_opctime overwrite this record too, through AR_oplocaltime. The two texts are
// separate, so an AR_opctime call leaves an earlier AR_opasctime result intact.
struct tm g_localtime;
char g_asctime[AR_TIME_TEXT_SIZE];
char g_ctime[AR_TIME_TEXT_SIZE];

const char* const kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kWeekdaysShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
const char* const kMonthsShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const int kDaysBeforeMonth[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool IsLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month0) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month0 == 1 && IsLeap(year) ? 29 : kDays[month0];
}

// Callers may pass a record that was never normalised, so an index outside the table gives a
// placeholder text instead of a read past the end.
const char* NameOf(const char* const* names, int count, int index) {
    return index >= 0 && index < count ? names[index] : "???";
}

int64_t SecondsSince1601(platform::FileTime time) {
    return static_cast<int64_t>(time / platform::kFileTimeUnitsPerSecond);
}

// Fails without writing to out when the count does not fit a signed 32-bit value.
bool ToTimeValue(int64_t seconds_since_1601, AR_time_t* out) {
    int64_t value =
        seconds_since_1601 - static_cast<int64_t>(platform::kFileTimeOf1970 / platform::kFileTimeUnitsPerSecond);
    if (value < INT32_MIN || value > INT32_MAX)
        return false;
    *out = static_cast<AR_time_t>(value);
    return true;
}

// Carries fields out of range, one step at a time and from the start again after each step, as the
// library always did. With `check_year` a year outside 1970-2036 after the month carry fails.
bool Normalise(struct tm* t, bool check_year) {
    for (;;) {
        if (t->tm_mon < 0 || t->tm_mon > 11) {
            // Rounds toward the lower year for negative months: -1 gives carry -1 and month 11,
            // -12 gives carry -1 and month 0, while 14 gives carry 1 and month 2.
            int carry = t->tm_mon >= 0 ? t->tm_mon / 12 : -((11 - t->tm_mon) / 12);
            t->tm_year += carry;
            t->tm_mon -= carry * 12;
            continue;
        }
        int year = t->tm_year + 1900;
        // Tested on every pass before days are carried, so day 0 of January 2037 is refused
        // although it would carry back to 31 December 2036.
        if (check_year && (year < AR_MKTIME_FIRST_YEAR || year > AR_MKTIME_LAST_YEAR))
            return false;
        // Applies without check_year too: file times start at 1601, and the upper bound keeps the
        // year within the 16-bit field it is stored in later.
        if (year < 1601 || year > 30000)
            return false;
        // The month is in range here, as DaysInMonth needs for its table. One month is taken off
        // per pass, because the next month may have another length: 32 January becomes 1 February.
        if (t->tm_mday > DaysInMonth(year, t->tm_mon)) {
            t->tm_mday -= DaysInMonth(year, t->tm_mon);
            t->tm_mon += 1;
            continue;
        }
        // Borrows the length of the month before: day 0 of March 2024 becomes 29 February. From
        // January the month drops to -1, and the next pass turns that into December of the year
        // before.
        if (t->tm_mday < 1) {
            int previous = t->tm_mon == 0 ? 11 : t->tm_mon - 1;
            t->tm_mday += DaysInMonth(t->tm_mon == 0 ? year - 1 : year, previous);
            t->tm_mon -= 1;
            continue;
        }
        auto carry = [](int* field, int* upper, int span) {
            if (*field >= 0 && *field < span)
                return false;
            int c = *field >= 0 ? *field / span : -((span - 1 - *field) / span);
            *field -= c * span;
            *upper += c;
            return true;
        };
        // The first field that carries ends the test, and the pass starts again, so a day changed
        // by the hours is checked against its month once more. Second -1 becomes 59 with one
        // minute less.
        if (carry(&t->tm_sec, &t->tm_min, 60) || carry(&t->tm_min, &t->tm_hour, 60) ||
            carry(&t->tm_hour, &t->tm_mday, 24)) {
            continue;
        }
        return true;
    }
}

// The record taken as UTC, `bias_minutes` added first (UTC = local + bias).
bool UtcTimeValue(struct tm record, int32_t bias_minutes, AR_time_t* out) {
    // The record is a copy, so the caller's fields stay as they are. With a bias of 300, 22:00
    // becomes minute 300 of hour 22 and carries to 03:00 on the next day.
    record.tm_min += bias_minutes;
    // No year check here, since the bias may move a local time accepted by AR_opmktime just over
    // the edge of its year range.
    if (!Normalise(&record, false))
        return false;
    platform::SystemTime st;
    st.wYear = static_cast<uint16_t>(record.tm_year + 1900);
    st.wMonth = static_cast<uint16_t>(record.tm_mon + 1);
    st.wDay = static_cast<uint16_t>(record.tm_mday);
    st.wHour = static_cast<uint16_t>(record.tm_hour);
    st.wMinute = static_cast<uint16_t>(record.tm_min);
    st.wSecond = static_cast<uint16_t>(record.tm_sec);
    platform::FileTime time = 0;
    return platform::SystemTimeToFileTime(st, &time) && ToTimeValue(SecondsSince1601(time), out);
}

bool SameClock(const struct tm& a, const struct tm& b) {
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday && a.tm_hour == b.tm_hour &&
           a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

// The day is padded with a zero, where the C library's asctime uses a space, and the text ends in
// a newline: "Sun Jan 04 09:05:00 1970".
void FormatAsctime(char* out, const struct tm* t) {
    std::snprintf(out, AR_TIME_TEXT_SIZE, "%s %s %02d %02d:%02d:%02d %d\n", NameOf(kWeekdaysShort, 7, t->tm_wday),
                  NameOf(kMonthsShort, 12, t->tm_mon), t->tm_mday, t->tm_hour, t->tm_min, t->tm_sec, t->tm_year + 1900);
}

} // namespace

extern "C" {

AR_time_t AR_optime(AR_time_t* out) {
    AR_time_t now = 0;
    // The current time is cut to whole seconds; now stays 0 if it does not fit.
    ToTimeValue(SecondsSince1601(platform::GetSystemTimeAsFileTime()), &now);
    if (out != nullptr)
        *out = now;
    return now;
}

struct tm* AR_oplocaltime(const AR_time_t* value) {
    if (value == nullptr)
        return nullptr;
    // Counting from 1601 keeps times before 1970 positive for the file time.
    int64_t utc_seconds = static_cast<int64_t>(*value) +
                          static_cast<int64_t>(platform::kFileTimeOf1970 / platform::kFileTimeUnitsPerSecond);
    platform::SystemTime utc;
    platform::SystemTime local;
    platform::TimeZoneInformation zone;
    platform::GetTimeZoneInformation(&zone);
    if (!platform::FileTimeToSystemTime(
            static_cast<platform::FileTime>(utc_seconds) * platform::kFileTimeUnitsPerSecond, &utc) ||
        !platform::SystemTimeToTzSpecificLocalTime(&zone, utc, &local)) {
        return nullptr;
    }
    platform::FileTime local_time = 0;
    platform::SystemTimeToFileTime(local, &local_time);
    // The offset in force at this moment, UTC minus local, found by reading the local clock as if
    // it were UTC.
    int64_t difference = utc_seconds - SecondsSince1601(local_time);

    std::memset(&g_localtime, 0, sizeof g_localtime);
    g_localtime.tm_sec = local.wSecond;
    g_localtime.tm_min = local.wMinute;
    g_localtime.tm_hour = local.wHour;
    g_localtime.tm_mday = local.wDay;
    g_localtime.tm_mon = local.wMonth - 1;
    g_localtime.tm_year = local.wYear - 1900;
    g_localtime.tm_wday = local.wDayOfWeek;
    // The table is for a common year, so the leap day is added from March on: 1 March 2024 gives
    // 59 + 1 - 1 + 1 = 60, counted from 0.
    g_localtime.tm_yday =
        kDaysBeforeMonth[local.wMonth - 1] + local.wDay - 1 + (local.wMonth > 2 && IsLeap(local.wYear) ? 1 : 0);
    // Any offset other than the standard one counts as daylight time. With Bias -60 and
    // StandardBias 0, standard time differs by -3600 seconds, and a summer difference of -7200
    // sets the flag.
    g_localtime.tm_isdst = difference != static_cast<int64_t>(zone.Bias + zone.StandardBias) * 60 ? 1 : 0;
    return &g_localtime;
}

AR_time_t AR_opmktime(struct tm* local) {
    if (local == nullptr)
        return -1;
    platform::TimeZoneInformation zone;
    platform::GetTimeZoneInformation(&zone);
    // A change date with month 0 means that the zone has no daylight time.
    bool daylight = zone.StandardDate.wMonth != 0 && zone.DaylightDate.wMonth != 0;
    // Work on a copy: local may be the shared record AR_oplocaltime returned, which the calls
    // below overwrite. It also leaves another caller's record unchanged on failure.
    struct tm kept = *local;
    if (!Normalise(&kept, true))
        return -1;
    AR_time_t result = -1;
    if (!daylight) {
        if (!UtcTimeValue(kept, zone.Bias + zone.StandardBias, &result))
            return -1;
    } else {
        AR_time_t as_daylight = -1;
        const struct tm* check = nullptr;
        // The caller's tm_isdst is not consulted. The daylight reading counts only if converting
        // it back gives the same clock with the flag set, so an hour that occurs twice in autumn
        // resolves to its first, daylight occurrence. An hour skipped in spring fails this test
        // and is read as standard time; the completed record then shows it moved on, for example
        // 02:30 as 03:30.
        if (UtcTimeValue(kept, zone.Bias + zone.DaylightBias, &as_daylight) &&
            (check = AR_oplocaltime(&as_daylight)) != nullptr && SameClock(*check, kept) && check->tm_isdst == 1) {
            result = as_daylight;
        } else if (!UtcTimeValue(kept, zone.Bias + zone.StandardBias, &result)) {
            return -1;
        }
    }
    // Fills in weekday, day of the year and the daylight flag, and hands the carried fields back
    // to the caller.
    const struct tm* completed = AR_oplocaltime(&result);
    if (completed == nullptr)
        return -1;
    *local = *completed;
    return result;
}

char* AR_opasctime(const struct tm* time) {
    if (time == nullptr)
        return nullptr;
    FormatAsctime(g_asctime, time);
    return g_asctime;
}

char* AR_opctime(const AR_time_t* value) {
    const struct tm* local = AR_oplocaltime(value);
    if (local == nullptr)
        return nullptr;
    FormatAsctime(g_ctime, local);
    return g_ctime;
}

size_t AR_opstrftime(char* out, size_t size, const char* format, const struct tm* t) {
    if (out == nullptr || size == 0 || format == nullptr || t == nullptr)
        return 0;
    size_t written = 0;
    out[0] = '\0';
    // Appends a piece when it is shorter than the room left (the room counts the terminator).
    auto put = [&](const std::string& piece) {
        // Equal length is refused because the terminator needs a byte: a size of 4 takes "abc" but
        // not "abcd".
        if (piece.size() >= size - written)
            return false;
        std::memcpy(out + written, piece.data(), piece.size());
        written += piece.size();
        out[written] = '\0';
        return true;
    };
    auto number = [](int value, int width) {
        char text[32];
        std::snprintf(text, sizeof text, "%0*d", width, value);
        return std::string(text);
    };
    for (const char* p = format; *p != '\0'; ++p) {
        std::string piece;
        if (*p != '%') {
            piece.assign(1, *p);
        } else {
            ++p;
            // Leaves the loop, so a lone percent sign at the end of the format adds nothing.
            if (*p == '\0')
                break;
            int year = t->tm_year + 1900;
            switch (*p) {
            case 'a':
                piece = NameOf(kWeekdaysShort, 7, t->tm_wday);
                break;
            case 'A':
                piece = NameOf(kWeekdays, 7, t->tm_wday);
                break;
            case 'b':
                piece = NameOf(kMonthsShort, 12, t->tm_mon);
                break;
            case 'B':
                piece = NameOf(kMonths, 12, t->tm_mon);
                break;
            case 'd':
                piece = number(t->tm_mday, 2);
                break;
            case 'H':
                piece = number(t->tm_hour, 2);
                break;
            case 'I':
                // Hours 0 and 12 both give 12, and 13 gives 01.
                piece = number(t->tm_hour % 12 == 0 ? 12 : t->tm_hour % 12, 2);
                break;
            case 'j':
                piece = number(t->tm_yday + 1, 3);
                break;
            case 'm':
                piece = number(t->tm_mon + 1, 2);
                break;
            case 'M':
                piece = number(t->tm_min, 2);
                break;
            case 'S':
                piece = number(t->tm_sec, 2);
                break;
            case 'w':
                piece = number(t->tm_wday, 1);
                break;
            case 'y':
                // Not a remainder by 100: 1999 gives 99 and 2005 gives 05, but 2105 gives 105, as
                // the width is only a minimum.
                piece = number(year >= 2000 ? year - 2000 : year - 1900, 2);
                break;
            case 'Y':
                piece = number(year, 4);
                break;
            default:
                // An unknown letter stands for itself without the percent sign, which also turns a
                // doubled percent sign into one.
                piece.assign(1, *p);
                break;
            }
        }
        // Returns 0 when a piece does not fit, while out keeps the earlier pieces, terminated. An
        // empty format gives 0 as well.
        if (!put(piece))
            return 0;
    }
    return written;
}

} // extern "C"
