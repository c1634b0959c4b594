// The built-in items of a raw record that come from its time stamp and its raw log:
//   1 "yyyy/mm/dd hh:mm:ss"  2 "mm/dd"  3 "hh:mm:ss"  4 "hh"  5 the weekday kanji in UTF-8
//   8 the server (ZMV: server "+" CSV item 10 of the record, at most 128 bytes)
//   18 the whole record in UTF-8 without its line end   19 the log ID
// Only a stamp of exactly 14 digits gives items 1 to 5; any other leaves them empty.
#pragma once

#include "ar_jcode.h"
#include "logcnvt_loglist.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ITEM_DATETIME_SIZE 20 /* "yyyy/mm/dd hh:mm:ss" */
#define ITEM_MONTHDAY_SIZE 6
#define ITEM_TIME_SIZE 9
#define ITEM_HOUR_SIZE 3
#define ITEM_WEEKDAY_SIZE 4 /* one kanji in UTF-8 */
#define ITEM_SERVER_SIZE 129
#define ITEM_ZMV_CSV_ITEM 10

typedef struct TIMEITEMS {
    char datetime[ITEM_DATETIME_SIZE];
    char monthday[ITEM_MONTHDAY_SIZE];
    char time[ITEM_TIME_SIZE];
    char hour[ITEM_HOUR_SIZE];
} TIMEITEMS;

// The weekday of the last date seen by one output: worked out again only for another date.
typedef struct WEEKDAYCACHE {
    char date[9];
    int calendar; /* the stamp was a calendar time */
    char weekday[ITEM_WEEKDAY_SIZE];
} WEEKDAYCACHE;

// Items 1 to 4; 0, or -1 (all empty) for a stamp that is not 14 digits.
int MakeTimeItems(const char* stamp, TIMEITEMS* items);
// Item 5 into the cache's weekday: "" for a stamp that is no calendar time (month 1-12, a day of
// that month, hour 0-23, minute 0-59, second 0-60) or whose local time cannot be represented; 1
// when it was worked out, 0 when the cached stamp's date and time were judged alike, -1 for a stamp
// that is not 14 digits.
int MakeWeekdayItem(const char* stamp, WEEKDAYCACHE* cache);
// Item 8 into out (ITEM_SERVER_SIZE bytes).
void MakeServerItem(const LOGFILEINFO* entry, const char* raw_record, char* out);
// Item 18: the `length` bytes of the raw record (NULs among them) without its final line end (LF,
// CR LF or CR, cut off in raw_record itself), in UTF-8; a heap text for the caller (AR_opfree),
// NULL when the conversion gives no text. A character that does not convert, and a NUL, is U+FFFD
// in it; *replaced (when given) tells whether there were any.
char* MakeRecordItem(const OPLJCODE* converter, const LOGFILEINFO* entry, char* raw_record, size_t length,
                     int* replaced);

#ifdef __cplusplus
}
#endif
