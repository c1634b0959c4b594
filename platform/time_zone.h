// System time and time-zone stand-ins: GetSystemTimeAsFileTime, FileTimeToSystemTime,
// SystemTimeToFileTime, GetTimeZoneInformation, SystemTimeToTzSpecificLocalTime, GetLocalTime.
//
// The zone is read from the registry stand-in key, with the Windows value names and forms:
//   [HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\TimeZoneInformation]
//   "Bias"=dword:fffffde4           minutes, UTC = local + Bias (-540 is UTC+9)
//   "StandardBias"=dword:00000000   added to Bias in standard time
//   "DaylightBias"=dword:ffffffc4   added to Bias in daylight time (-60)
//   "StandardStart"=hex:...         16-byte SYSTEMTIME (eight little-endian u16: year, month,
//   "DaylightStart"=hex:...         day of week, day, hour, minute, second, milliseconds)
// A start date with year 0 is a rule: month, day of week, n-th such day of the month (5 = the last),
// at that hour and minute of the local time then in force. A zone has daylight saving when both
// dates have a month. Without the key the zone is derived from the system's zone for this year.
// The zone is read at every call, so a change takes effect at once.
#pragma once

#include <cstdint>

namespace qv::platform {

// 100-ns units since 1601-01-01 00:00:00 UTC.
using FileTime = uint64_t;
inline constexpr FileTime kFileTimeOf1970 = 116444736000000000ull;
inline constexpr uint64_t kFileTimeUnitsPerSecond = 10000000ull;
inline constexpr const char* kTimeZoneKey = "SYSTEM\\CurrentControlSet\\Control\\TimeZoneInformation";

struct SystemTime {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;     // 1-12
    uint16_t wDayOfWeek = 0; // 0 = Sunday
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};

struct TimeZoneInformation {
    int32_t Bias = 0;
    int32_t StandardBias = 0;
    SystemTime StandardDate;
    int32_t DaylightBias = 0;
    SystemTime DaylightDate;
};

FileTime GetSystemTimeAsFileTime();
// false for a time beyond year 30827 (as Windows).
bool FileTimeToSystemTime(FileTime time, SystemTime* out);
// false for fields out of range (month 1-12, day within the month, hour 0-23, ...); the day of
// the week is ignored.
bool SystemTimeToFileTime(const SystemTime& time, FileTime* out);

// Fills the zone; returns 0 (no daylight saving), 1 (standard time now) or 2 (daylight time now).
uint32_t GetTimeZoneInformation(TimeZoneInformation* zone);
// The local time of a UTC time in the zone (the current zone when `zone` is NULL).
bool SystemTimeToTzSpecificLocalTime(const TimeZoneInformation* zone, const SystemTime& utc, SystemTime* local);
// The local time now, with milliseconds.
void GetLocalTime(SystemTime* out);

// Writes the zone into the registry stand-in (tests and the installer).
int SetTimeZoneInformation(const TimeZoneInformation& zone);

} // namespace qv::platform
