// The trace handle of a tool-set program: numbered checkpoints go to up to three sinks, the maker's
// outside tracer "b2wvgtad" (loaded by name), the own binary ring file and the memory ring
// (al_ltrace.h), under the [Trace] settings of "ezrconfl.ini" in the data folder's "etc":
//   CTraceLevel 1 (below 1: 0, else 1)        outside tracer on / off
//   FTraceDir   the log folder (none without registry paths: no trace file), at most 511 characters
//   FTraceLevel 2 (below 1: 0, 3 and above: 3) FTraceSize 1000 KB (below 2: 1, max 100000)
//   MTraceLevel 2 (below 1: 0, 3 and above: 3) MTraceSize 500 entries (below 11: 10, max 10000)
// A value counts only when it is a decimal number (optionally negative); otherwise the default
// stays. Without registry paths the settings file is "/etc/ezrconfl.ini". All operations on one
// handle are serialised by its lock; ALwritetrace never changes errno or the last-error record.
#pragma once

#include <stdint.h>

#include "al_ltrace.h"
#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AL_TRACE_NAME_MAX 127
#define AL_TRACE_DIR_MAX 511
#define AL_TRACE_SETTINGS_FILE "ezrconfl.ini"
#define AL_TRACE_SECTION "Trace"
#define AL_TRACER_LIBRARY "b2wvgtad.dll"
#define AL_TRACER_CONTEXT_SIZE 96
#define AL_TRACER_OPEN_FLAGS 0x80000000u
#define AL_TRACER_TRACE_KIND 3

typedef struct ALTRACE ALTRACE;

typedef struct ALTRACESETTINGS {
    int32_t ctrace_level;
    char ftrace_dir[AL_TRACE_DIR_MAX + 1];
    int32_t ftrace_level;
    int32_t ftrace_size;
    int32_t mtrace_level;
    int32_t mtrace_size;
} ALTRACESETTINGS;

// A new handle (NULL only when memory is short), with whatever sinks the settings allow.
QV_EXPORT ALTRACE* ALopentrace(const char* name);
// 0, or -1 for NULL or when a sink failed (the other is still written).
QV_EXPORT int ALwritetrace(ALTRACE* trace, int32_t level, uint32_t group, const char* name, uint32_t checkpoint,
                           const void* data, uint32_t length);
QV_EXPORT int ALsavetrace(ALTRACE* trace);
QV_EXPORT int ALclosetrace(ALTRACE* trace);
QV_EXPORT int ALreopentrace(ALTRACE* trace);
// The handle's own traces (for ALwriteerrlog), NULL when none.
QV_EXPORT ALLTRACE* ALgetltrace(ALTRACE* trace);
// The settings as they are read now.
QV_EXPORT void ALreadtracesettings(ALTRACESETTINGS* settings);

#ifdef __cplusplus
}
#endif
