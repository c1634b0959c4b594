// LUMCTime: the engine's time value (library lumcmfc_9000).
//
// One member: a signed 32-bit count of seconds since 1970-01-01 00:00:00 UTC (the original's `long`
// was 32 bits, and documents store it so). No virtual operations, no equality operator, no <= or >=.
// The local-time views (Format, GetMonth, GetYear) use the process's time zone and exist only for times
// from 0 to 2147483647: outside that range Format gives "" and GetMonth / GetYear give 0.
//
// Serialised form (operator<< / operator>>): the seconds as a signed decimal number, then one NUL.
// Reading takes the number as formatted input (white space before it skipped) and then one separator
// byte as formatted character input; on a failed read the time keeps its value and the stream fails.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "lumcstring.h"
#include "qv_export.h"

class QV_EXPORT LUMCTime {
public:
    LUMCTime(); // time 0
    LUMCTime(std::int32_t seconds);
    // The local standard time given (mktime with tm_isdst 0; the daylight flag is ignored). A date that
    // does not fit in 32-bit seconds gives -1.
    LUMCTime(int year, int month, int day, int hour, int minute, int second, int daylight);

    LUMCTime& operator=(const LUMCTime& other);

    // The current time in seconds since 1970 (despite its name, not a millisecond tick count).
    static LUMCTime GetTickCount();
    std::int32_t GetTime() const;

    int operator>(const LUMCTime& other) const; // 1 when this time is later, else 0
    int operator<(const LUMCTime& other) const; // 1 when this time is earlier, else 0

    // strftime of the local time into 256 bytes; "" when the text does not fit in 255 bytes.
    LUMCString Format(const LUMCString& format) const;
    int GetMonth() const; // 1..12
    int GetYear() const;  // four digits

private:
    std::int32_t m_time;
};

QV_EXPORT std::ostream& operator<<(std::ostream& out, const LUMCTime& time);
QV_EXPORT std::istream& operator>>(std::istream& in, LUMCTime& time);
