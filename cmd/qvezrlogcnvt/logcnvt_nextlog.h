// Moving on in the sorted raw log list. A "group" is the run of neighbouring entries with the same
// server and log ID, a "day" the run with the same server, log ID and date.
//   mode 0  the current raw log is done: the record-date handle is given back when the next entry
//           belongs to another group (or there is none), the semaphore when it belongs to another
//           day; the index stays
//   mode 1  skip the rest of the group, mode 2 the rest of the day: both are given back and the
//           index moves to the group's or day's last entry (the run continues after it)
// A handle or semaphore that the library fails to give back counts as given back all the same.
#pragma once

#include <stdint.h>

#include "cmdframe.h"
#include "logcnvt_loglist.h"
#include "logcnvt_option.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NEXTLOG_DONE 0
#define NEXTLOG_SKIP_GROUP 1
#define NEXTLOG_SKIP_DAY 2

// 0, or 255 after message 3213 (library not loaded) or 3214 (giving back failed).
int NextLogFile(CMDINFO* info, const LOGFILELIST* list, int32_t* index, const OPTINFO* options, int mode);

#ifdef __cplusplus
}
#endif
