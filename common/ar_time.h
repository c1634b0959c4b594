// The tool set's own time library: independent of the TZ variable, built on the system clock and
// the machine's time-zone information (read at every call). Time values are signed 32-bit seconds
// since 1970-01-01 00:00:00 UTC; calendar times are the C library's struct tm. The results of
// AR_oplocaltime, AR_opasctime and AR_opctime live in process-wide buffers that the next call of
// the same function overwrites; names are always English.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t AR_time_t;

#define AR_TIME_TEXT_SIZE 1024
#define AR_MKTIME_FIRST_YEAR 1970
#define AR_MKTIME_LAST_YEAR 2036

// The current time, also stored in *out when out is not NULL.
QV_EXPORT AR_time_t AR_optime(AR_time_t* out);
// The local calendar time of *value (daylight flag set when daylight time applies); NULL for NULL
// or a value that cannot be converted.
QV_EXPORT struct tm* AR_oplocaltime(const AR_time_t* value);
// The time value of a local calendar time, the record normalised and completed; the caller's
// daylight flag is ignored. -1 for a date outside 1970-2036 or a failed conversion.
QV_EXPORT AR_time_t AR_opmktime(struct tm* local);
// "Thu Jan 01 09:00:00 1970\n" (day of month with a leading zero).
QV_EXPORT char* AR_opasctime(const struct tm* time);
QV_EXPORT char* AR_opctime(const AR_time_t* value);
// strftime with the conversions a A b B d H I j m M S w y Y (any other character stands for
// itself, "%%" gives "%"); the number of characters written when the whole format fitted in
// `size` bytes with its terminator, else 0 (the output keeps what was written, terminated).
QV_EXPORT size_t AR_opstrftime(char* out, size_t size, const char* format, const struct tm* time);

#ifdef __cplusplus
}
#endif
