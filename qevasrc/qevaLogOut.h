// Operation log of a query engine handle.
//
// A handle may keep a text log named at AllocHandle. Every line is "YYYY/MM/DD hh:mm:ss " plus
// the caller's text (which brings its own "\n"), written and flushed at once. Before each line the
// size of the open file is checked: once it is above the limit the file is moved aside to
// "<log>_old" (replacing an older one) and a new file is started, so at most the limit plus one
// line stands in the log and one old generation beside it.
//
// Logging never changes a result: every writer returns a code, and every caller in the library
// ignores it. The exported Pre/Post pair (include/q7mzQeva.h) lets a caller write a line of its own.
#pragma once

#include <stdint.h>

#include "q7mzQeva.h"

#ifdef __cplusplus
extern "C" {
#endif

// The limit AllocHandle asks for, in MB.
enum { QEVA_LOG_LIMIT_MB = 100 };
// Bytes of the time stamp "YYYY/MM/DD hh:mm:ss" with its NUL.
enum { QEVA_LOG_TIME_SIZE = 20 };

// Sets the state up for `path` with a limit in MB (0 = no rotation) and opens the file.
// A state that already holds a path, or a NULL path: logging off, -1. An empty path or a negative
// limit: logging off, 0 (no log is no error). Memory short: -2. Open failure: the check's code.
// Every failure leaves logging off and nothing held.
int qevaOpelogOpen(QevaLogFile* log, const char* path, int32_t limitMb, int32_t reserved);

// Opens the stream when none is open (-5 on failure) and rotates an oversize file (-1 when the
// size query, close, remove or rename fails; a failed rotation leaves no stream, so the next
// line tries to open the log again). 0 otherwise.
int qevaOpelogCheck(QevaLogFile* log);

// Writes one line: time stamp, blank, the formatted text; flushes. 0 when logging is off.
// The format is always a constant of the library; outside texts go in as "%s" arguments.
int qevaOpelogOut(QevaLogFile* log, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Closes the stream and releases both paths. Logging is not switched off: the state is not
// used afterwards. 0.
int qevaOpelogClose(QevaLogFile* log);

// Writes the local time stamp into `text` (QEVA_LOG_TIME_SIZE bytes).
void qevaOpelogTime(char* text);

// A 32-bit millisecond tick count of a monotonic clock, in a 64-bit word (high word 0).
uint64_t qevaGetTickCount(void);

// Seconds between two tick counts; when end is below start the 32-bit counter wrapped once.
double qevaGetElapsedTime(uint64_t endTicks, uint64_t startTicks);

#ifdef __cplusplus
}
#endif
