// Local date and period helpers: time values edited into texts, the days of a month, fiscal and
// closing-day periods turned into calendar months, and the display text of a shifted period.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <initializer_list>

#include "date_helpers.h"
#include "dic_codec.h"

namespace lumvw {
namespace {

constexpr int32_t kTraceLevel = 9;
constexpr size_t kYearTextSize = 5;    // DICAPGetTimeElem: four digits and a NUL
constexpr size_t kElementTextSize = 3; // two digits and a NUL
constexpr int32_t kMonths = 12;
constexpr int32_t kLastDayOfFirstHalf = 15; // a start day above it names the period after the next month

// Both enums hold the codes stored in the unit and form fields of DICDateInfo. They are unscoped
// so that they compare with and assign to those 16-bit fields without casts.
enum Unit : uint16_t { kUnitYear = 1, kUnitHalf = 2, kUnitQuarter = 3, kUnitMonth = 4 };
enum Form : uint16_t { kCalendar = 0, kFiscal = 1 };

struct LocalParts {
    int32_t year, month, day, hour, minute, yearDay;
};

// Splits a time in seconds since 1970 by the time zone of the process, so the same value can give
// different days on differently configured machines. The year and month are turned from the C
// library's offsets (years since 1900, months from 0) into calendar numbers.
bool BreakDown(uint32_t time, LocalParts* parts) {
    const auto t = static_cast<time_t>(time);
    struct tm tm {};
    if (localtime_r(&t, &tm) == nullptr)
        return false;
    *parts = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_yday};
    return true;
}

// Formats into a fixed buffer. snprintf returns the length the full text would have had, which can
// exceed the buffer, so the length is capped at the bytes really stored. An error or an empty
// result gives an empty string.
std::string Format(const char* format, auto... values) {
    char text[LUMVW_DATE_TEXT_SIZE * 4];
    const int n = std::snprintf(text, sizeof text, format, values...);
    return n <= 0 ? std::string() : std::string(text, std::min(static_cast<size_t>(n), sizeof text - 1));
}

// Pads with zeros on the left to the given width; a longer number is not cut. Digits(7, 2) gives
// "07".
std::string Digits(int32_t value, int width) {
    return Format("%0*d", width, static_cast<int>(value));
}

// Builds a calendar month without a day. The day of 0 matters: ConvToMonth takes it to mean that
// no closing-day correction applies.
DICDateInfo MonthValue(int32_t year, int32_t month) {
    DICDateInfo out{};
    out.form = kCalendar;
    out.unit = kUnitMonth;
    out.year = static_cast<uint16_t>(year);
    out.month = static_cast<uint16_t>(month);
    return out;
}

// Turns one end of a period into a calendar month; toDate picks the last month of a year instead
// of the first. The setting must have been through DICAPFillCloseDateInfo, because
// effectiveStartMonth and dayShift are derived there. value is a copy, so out may point to the
// variable it came from.
void ConvToMonth(int32_t* rc, const DICCloseDateInfo& setting, DICDateInfo value, bool toDate, DICDateInfo* out) {
    *rc = 0;
    *out = DICDateInfo{};
    if (value.form == kFiscal) {
        DICDateInfo real{};
        // Fiscal months, quarters and halves come back with the unit month and leave at the next
        // test. Only a fiscal year comes back as a year and goes on to the year branch.
        DICAPConvDateToReal(nullptr, rc, setting, value, &real);
        if (*rc != 0)
            return;
        value = real;
    }
    if (value.unit == kUnitMonth) {
        *out = value;
        return;
    }
    int32_t year = value.year;
    int32_t month = value.month;
    if (value.unit == kUnitYear) {
        // With a start in April, year 2023 begins in April 2023. Its last month is 4 + 11 = 15,
        // which wraps to March 2024; a start in January gives 12 and stays in the year.
        month = setting.effectiveStartMonth;
        if (toDate) {
            month += kMonths - 1;
            if (month > kMonths) {
                month -= kMonths;
                ++year;
            }
        }
    }
    // A day of 0 names no day (a fiscal value converted above carries none): no closing-day
    // correction, so that a fiscal year from April 1 runs from April, not from March.
    const bool hasDay = value.day != 0;
    // Closing in the first half of a month: days before the start day still belong to the period
    // of the month before. With start day 10, May 5 counts as April, and January 5 as December of
    // the previous year.
    if (hasDay && setting.dayShift == 0 && value.day < setting.startDay) {
        if (--month < 1) {
            month = kMonths;
            --year;
        }
    } else if (hasDay && setting.dayShift == 1 && value.day >= setting.startDay) {
        // Closing in the second half: days from the start day on belong to the period named after
        // the next month. With start day 20, May 25 counts as June, and December 25 as January of
        // the next year.
        if (++month > kMonths) {
            month = 1;
            ++year;
        }
    }
    *out = MonthValue(year, month);
}

} // namespace

// Edits a time into a date text and a time text. Both stay empty when the time is 0, cannot be
// broken down or the format is not one of the four below, so an unknown format also suppresses the
// time. The format is compared exactly, including case.
void EditTime(uint32_t time, std::string_view format, std::string_view separator1, std::string_view separator2,
              std::string_view separator3, std::string_view timeSeparator1, std::string_view timeSeparator2,
              std::string* date, std::string* timeText) {
    date->clear();
    timeText->clear();
    LocalParts p{};
    if (time == 0 || !BreakDown(time, &p))
        return;
    const std::string year = Format("%d", static_cast<int>(p.year));
    // The two-digit forms take the third and fourth characters of the four-digit year.
    const std::string shortYear = year.size() >= 4 ? year.substr(2, 2) : year;
    const std::string month = Digits(p.month, 2);
    const std::string day = Digits(p.day, 2);
    const std::string yearDay = Digits(p.yearDay, 3);
    auto join = [](std::initializer_list<std::string_view> parts) {
        std::string out;
        for (std::string_view part : parts)
            out += part;
        return out;
    };
    // separator3 and timeSeparator2 follow the last element, which allows forms with a closing
    // unit sign. With "/", "/" and an empty third separator, March 5, 2024 becomes "2024/03/05".
    // The forms with a day of the year do not use separator2.
    if (format == "YYYYMMDD")
        *date = join({year, separator1, month, separator2, day, separator3});
    else if (format == "YYYYDDD")
        *date = join({year, separator1, yearDay, separator3});
    else if (format == "YYMMDD")
        *date = join({shortYear, separator1, month, separator2, day, separator3});
    else if (format == "YYDDD")
        *date = join({shortYear, separator1, yearDay, separator3});
    else
        return;
    *timeText = join({Digits(p.hour, 2), timeSeparator1, Digits(p.minute, 2), timeSeparator2});
}

// Derives the fields the conversions need from the start month and start day of the fiscal year. A
// 0 in either means 1, and other values are not checked.
void DICAPFillCloseDateInfo(int32_t* rc, int32_t startMonth, int32_t startDay, DICCloseDateInfo* out) {
    *rc = 0;
    *out = DICCloseDateInfo{};
    startMonth = startMonth == 0 ? 1 : startMonth;
    startDay = startDay == 0 ? 1 : startDay;
    out->startMonth = static_cast<uint16_t>(startMonth);
    out->startDay = static_cast<uint16_t>(startDay);
    // A start on March 20 gives dayShift 1 and effectiveStartMonth 4, while March 15 gives 0 and
    // 3. A start on December 16 gives 13, which wraps to January and sets yearShift.
    const int32_t dayShift = startDay > kLastDayOfFirstHalf ? 1 : 0;
    int32_t effective = startMonth + dayShift;
    if (effective > kMonths) {
        effective -= kMonths;
        out->yearShift = 1;
    }
    out->dayShift = static_cast<uint16_t>(dayShift);
    out->effectiveStartMonth = static_cast<uint16_t>(effective);
    out->quarterParity = (startMonth >= 4 && startMonth <= 6) || (startMonth >= 10 && startMonth <= 12) ? 1 : 0;
    out->constant12 = 1;
    const int32_t inQuarter = (startMonth - 1) % 3; // 0 for 1, 4, 7, 10; 1 for 2, 5, 8, 11
    const bool quarterStart = startMonth >= 1 && startMonth <= kMonths && inQuarter == 0;
    const bool secondMonth = startMonth >= 1 && startMonth <= kMonths && inQuarter == 1;
    // The condition as a whole decides between 0 and 1, since ?: binds weaker than ||. Start
    // months 1, 4, 7 and 10 give 0 on any day; 2, 5, 8 and 11 give 0 up to day 15 and 1 from day
    // 16; 3, 6, 9 and 12 give 1.
    out->periodFlag = quarterStart || (secondMonth && startDay <= kLastDayOfFirstHalf) ? 0 : 1;
}

void DICAPConvFromDateToMonth(int32_t* rc, DICCloseDateInfo setting, DICDateInfo value, DICDateInfo* out) {
    ConvToMonth(rc, setting, value, false, out);
}

void DICAPConvToDateToMonth(int32_t* rc, DICCloseDateInfo setting, DICDateInfo value, DICDateInfo* out) {
    ConvToMonth(rc, setting, value, true, out);
}

} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPEditTime(uint32_t time, const char* format, char* date, const char* separator1,
                              const char* separator2, const char* separator3, char* timeText,
                              const char* timeSeparator1, const char* timeSeparator2) {
    PUMCJDBG(kTraceLevel, "DIWEDTTM start.\n", 0, 0, 0, 0, 0);
    std::string d, t;
    EditTime(time, TextOf(format), TextOf(separator1), TextOf(separator2), TextOf(separator3),
             TextOf(timeSeparator1), TextOf(timeSeparator2), &d, &t);
    CopyText(date, LUMVW_DATE_TEXT_SIZE, d);
    CopyText(timeText, LUMVW_DATE_TEXT_SIZE, t);
    PUMCJDBG(kTraceLevel, "DICEDTTM end. date=%s,time=%s\n", reinterpret_cast<intptr_t>(date),
             reinterpret_cast<intptr_t>(timeText), 0, 0, 0);
}

// Unlike EditTime, this does not treat a time of 0 as missing: it is broken down like any other.
// All five buffers are written without a null test; year needs 5 bytes, the others 3 each.
extern "C" void DICAPGetTimeElem(uint32_t time, char* year, char* month, char* day, char* hour, char* minute) {
    PUMCJDBG(kTraceLevel, "DIWGETTM start.\n", 0, 0, 0, 0, 0);
    char* texts[] = {year, month, day, hour, minute};
    // Cleared first, so that the texts are empty and the closing trace has valid strings even when
    // the time cannot be broken down.
    for (char* text : texts)
        text[0] = '\0';
    LocalParts p{};
    if (BreakDown(time, &p)) {
        // A u32 time lies between 1970 and 2106: four-digit years, two-digit elements.
        CopyText(year, kYearTextSize, Format("%d", static_cast<int>(p.year)));
        const int32_t elements[] = {p.month, p.day, p.hour, p.minute};
        for (size_t i = 0; i < 4; ++i)
            CopyText(texts[i + 1], kElementTextSize, Digits(elements[i], 2));
    }
    PUMCJDBG(kTraceLevel, "DICGETTM end. yy=%s,mm=%s,dd=%s,hh=%s,nn=%s\n", reinterpret_cast<intptr_t>(year),
             reinterpret_cast<intptr_t>(month), reinterpret_cast<intptr_t>(day), reinterpret_cast<intptr_t>(hour),
             reinterpret_cast<intptr_t>(minute));
}

// Returns 0 for a month outside 1 to 12. February has 29 days in 2024 and 2000, but 28 in 1900, a
// century year not divisible by 400.
extern "C" int32_t LastDayOfMonth(int32_t year, int32_t month) {
    static constexpr int32_t kDays[kMonths] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > kMonths)
        return 0;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Moves a fiscal date by count periods and edits the result as text. date is both input and
// output: it receives the shifted fiscal year and month, not the calendar month that the month
// text shows.
extern "C" void DICAPGetDateDisp(void* /*unused*/, int32_t* rcode, DICCloseDateInfo setting, int32_t kind,
                                 int32_t count, DICDateInfo* date, char* text, char* /*MsgID*/, char* /*MsgText*/) {
    *rcode = 0;
    int32_t year = date->year;
    int32_t month = date->month;
    // A kind other than 1, 2 or 3 counts as months, as in the default case of the switch below.
    // The 64-bit type keeps 12 times a large count from overflowing.
    const int64_t perPeriod = kind == 1 ? 12 : kind == 2 ? 6 : kind == 3 ? 3 : 1;
    const int64_t shift = perPeriod * count;
    year += static_cast<int32_t>(shift / kMonths);
    // The remainder keeps the sign of the shift and lies between -11 and 11, so for a month of 1
    // to 12 one correction by 12 is enough. One quarter back from month 2 of 2023 gives -1, which
    // becomes month 11 of 2022.
    month += static_cast<int32_t>(shift % kMonths);
    if (month < 1) {
        month += kMonths;
        --year;
    } else if (month > kMonths) {
        month -= kMonths;
        ++year;
    }
    const int32_t half = month <= 6 ? 1 : 2;
    const int32_t quarter = (month - 1) / 3 + 1;
    // Undoes the year carry for a start that wraps past December. For December 16 the year drops
    // by one here, and the start of 13 wraps to 1 and adds it again, so fiscal month 1 is January
    // of the same year.
    int32_t calendarYear = year - (setting.yearShift != 0 ? 1 : 0);
    int32_t start = setting.startMonth + (setting.dayShift != 0 ? 1 : 0);
    if (start > kMonths) {
        start -= kMonths;
        ++calendarYear;
    }
    // With a start in April, fiscal month 10 of 2023 gives 4 + 10 - 1 = 13, which becomes January
    // 2024.
    int32_t calendarMonth = start + month - 1;
    if (calendarMonth > kMonths) {
        calendarMonth -= kMonths;
        ++calendarYear;
    }
    // "%d年度", "%d年度第%d半期", "%d年度第%d四半期", "%d年%d月度" in Shift_JIS.
    static constexpr char kYear[] = "%d\x94\x4e\x93\x78";
    // A hex escape takes in every hex digit that follows it, so the byte after each one must be a
    // backslash, a percent sign or the closing quote; a plain digit or a letter from a to f would
    // change the character.
    static constexpr char kHalf[] = "%d\x94\x4e\x93\x78\x91\xe6%d\x94\xbc\x8a\xfa";
    static constexpr char kQuarter[] = "%d\x94\x4e\x93\x78\x91\xe6%d\x8e\x6c\x94\xbc\x8a\xfa";
    static constexpr char kMonth[] = "%d\x94\x4e%d\x8c\x8e\x93\x78";
    std::string display;
    switch (kind) {
    case 1:
        display = Format(kYear, static_cast<int>(year));
        break;
    case 2:
        display = Format(kHalf, static_cast<int>(year), static_cast<int>(half));
        break;
    case 3:
        display = Format(kQuarter, static_cast<int>(year), static_cast<int>(quarter));
        break;
    default:
        display = Format(kMonth, static_cast<int>(calendarYear), static_cast<int>(calendarMonth));
        break;
    }
    CopyText(text, LUMVW_DATE_TEXT_SIZE, display);
    date->year = static_cast<uint16_t>(year);
    date->month = static_cast<uint16_t>(month);
}

// Turns a fiscal value into a calendar one; a calendar value is returned unchanged. Of the setting
// only startMonth and startDay are used, so it need not have been filled before.
extern "C" void DICAPConvDateToReal(void* /*unused*/, int32_t* rcode, DICCloseDateInfo setting, DICDateInfo value,
                                    DICDateInfo* result) {
    *rcode = 0;
    *result = DICDateInfo{};
    if (value.form == kCalendar) {
        *result = value;
        return;
    }
    if (value.unit == kUnitYear) {
        // A year keeps its number and only changes form. Placing it on its start month is left to
        // ConvToMonth.
        result->form = kCalendar;
        result->unit = kUnitYear;
        result->year = value.year;
        return;
    }
    DICCloseDateInfo filled{};
    DICAPFillCloseDateInfo(rcode, setting.startMonth, setting.startDay, &filled);
    int32_t year = value.year - (filled.yearShift != 0 ? 1 : 0);
    // With a start on March 20, fiscal month 12 of 2023 gives 3 + 12 - 1 = 14, which wraps to
    // February 2024, and the day shift below makes it March 2024. One wrap is enough for months 1
    // to 12.
    int32_t month = filled.startMonth + value.month - 1;
    if (month > kMonths) {
        ++year;
        month -= kMonths;
    }
    // The month is increased only when dayShift is set, because && skips the right side otherwise.
    // This step can cross the year end by itself, hence the second wrap.
    if (filled.dayShift != 0 && ++month > kMonths) {
        ++year;
        month -= kMonths;
    }
    *result = MonthValue(year, month);
}

// Converts both ends of a range. The setting is filled here first, so callers need to supply only
// the start month and day. If the first conversion fails, toMonth stays all zero.
extern "C" void DICAPConvDateToMonth(int32_t* rcode, DICCloseDateInfo setting, DICDateInfo from, DICDateInfo to,
                                     DICDateInfo* fromMonth, DICDateInfo* toMonth) {
    *rcode = 0;
    *fromMonth = DICDateInfo{};
    *toMonth = DICDateInfo{};
    DICCloseDateInfo filled{};
    DICAPFillCloseDateInfo(rcode, setting.startMonth, setting.startDay, &filled);
    DICAPConvFromDateToMonth(rcode, filled, from, fromMonth);
    if (*rcode == 0)
        DICAPConvToDateToMonth(rcode, filled, to, toMonth);
}
