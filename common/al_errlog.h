// The error log: one line per call, appended to "qvezrerr1.txt" or "qvezrerr2.txt" in the log
// folder ("." without registry paths). The newer file (by modification time) takes lines until it
// holds 51200 bytes; then the other is emptied and written. A line reads
//   "Www Mmm dd hh:mm:ss yyyy","<pid>","<name>","<code>"<text>,"<ring text>"
// (text mode, CR LF), cut so that it stays below 4096 bytes.
#pragma once

#include <stdint.h>

#include "al_ltrace.h"
#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AL_ERRLOG_FILE1 "qvezrerr1.txt"
#define AL_ERRLOG_FILE2 "qvezrerr2.txt"
#define AL_ERRLOG_SWITCH_SIZE 51200
#define AL_ERRLOG_LINE_SIZE 4096

// 0, or -1 when no log file can be opened or written.
QV_EXPORT int ALwriteerrlog(const ALLTRACE* trace, const char* name, int32_t code, const char* text);

#ifdef __cplusplus
}
#endif
