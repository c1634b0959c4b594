// The raw log list of a normalizer run: the files of the raw log folder whose names follow the
// raw log name grammar and pass the run's filters (-H, -A, the period; -C replaces the code).
//   <server>_<log ID>_<code letter>_<date><suffix>.log
//   server 1-128 bytes, log ID 1-80 bytes, neither with "_"; code letter S (2), E (1), U (8),
//   C (4), exact case; date yyyymmdd, a day of the calendar; suffix none (part 0) or "_NN", the
//   part number 01 to 99; ".log" exact case; at most 511 bytes, 7-bit only. The log ID "ZMV"
//   (exact case) marks a ZMV log.
// A name outside the grammar is passed over without a word. A name of the grammar that a progress
// line could not hold as it stands (a ",", a control byte, or a path longer than LOGLIST_PATH_MAX
// bytes with the "_01" a split day may add) is passed over with message 3202 naming it, its
// control bytes shown as "?".
// The run sorts the list with CompareLogFileName, which brings the files of one server, log ID,
// code and date together, the file without suffix before its numbered parts.
#pragma once

#include <stdint.h>

#include "cmdframe.h"
#include "logcnvt_option.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LOGLIST_GROWTH 1024
#define LOGLIST_NAME_MAX 511
#define LOGLIST_PATH_MAX 511 /* folder, "/" and name: field 1 of a progress line */
#define LOGLIST_DATE_PART_MAX 16 /* bytes from the date to the end of ".log" */
#define LOGLIST_SUFFIX_NUMBERED 3
#define LOGLIST_ZMV "ZMV"
#define LOGLIST_EXTENSION ".log"

typedef struct LOGFILEINFO {
    char* filename;
    char* server;
    char* logid;
    char* codeletter;
    uint32_t code;
    char* date;
    int32_t part;
    int32_t zmv;
} LOGFILEINFO;

typedef struct LOGFILELIST {
    LOGFILEINFO* entries;
    int32_t count;
    int32_t capacity;
} LOGFILELIST;

// 0 with the list (the caller zeroed it), or 255 after a message (without one for a NULL context,
// options or list). Without -L the folder comes from the audit-log management library.
int GetLogFileList(CMDINFO* info, OPTINFO* options, LOGFILELIST* list);
// qsort comparison of two LOGFILEINFO: their file names without regard to case, over 511 bytes.
int CompareLogFileName(const void* a, const void* b);
// Releases every entry and the array; the list is zeroed.
void FreeLogFileList(LOGFILELIST* list);

#ifdef __cplusplus
}
#endif
