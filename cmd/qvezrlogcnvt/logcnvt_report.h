// How the normalizer reports: error messages through PrintMessage (the line on the given stream
// and, outside test mode, an event-log entry), trace records through the run's trace handle.
// Both settings are process-wide and set once by main (the trace after InitCommand, test mode
// after the options were accepted).
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "al_trace.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LOGCNVT_ERROR 0x80000000u   /* severity bits of an error message id */
#define LOGCNVT_WARNING 0x40000000u /* ... and of a warning */
#define LOGCNVT_TRACE_GROUP 0

// Message numbers of the normalizer's options.
#define MSG_BAD_OPTION 1016
#define MSG_OPTION_COUNT 1018
#define MSG_OPTION_TWICE 1020
#define MSG_OPTION_EXCLUSIVE 1022
#define MSG_OPTION_TOGETHER 1026
#define MSG_BAD_ARGUMENT 1028
#define MSG_ARGUMENT_RANGE 1030
#define MSG_ARGUMENT_TOO_LONG 1032
#define MSG_BAD_DATE 3212
#define MSG_USAGE 3299

void LogcnvtSetTestMode(int on);
int LogcnvtTestMode(void);
void LogcnvtSetTrace(ALTRACE* trace);

// Prints the error message `number` with its inserts (const char*, ended by NULL): AR_vlfmt (event
// log and stream) outside test mode, AR_vpfmt (stream only) in it. The result of the printing call.
int PrintMessage(FILE* stream, uint32_t number, ...) __attribute__((sentinel));
// The same for the warning `number`.
int PrintWarning(FILE* stream, uint32_t number, ...) __attribute__((sentinel));
// A trace record through the run's trace handle (nothing without one).
void LogcnvtTrace(int32_t level, const char* name, uint32_t checkpoint, const void* data, uint32_t length);

#ifdef __cplusplus
}
#endif
