// Events and the error event.
//
// An event is a pooled handle (state 0x201) that AR_WaitEvent can wait on beside sockets, pipes
// and processes; a manual-reset event stays set until reset, an auto-reset event is reset by the
// wait that reports it.
//
// The error event is the one channel through which the library's background threads (socket and
// pipe writers) report a failure: a process makes at most one, puts it into the event array of
// AR_WaitEvent, and learns from it that queued data was lost. Only the first failure after arming
// is recorded (state 0x403 armed -> 0x402 fired); AR_ResetEventForErr arms it again.
#pragma once

#include <stdint.h>

#include "ar_handle.h"
#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AR_ERREVENT_NAME_MAX 31

// A new event; NULL with 4, "CreateEvent", errno, 100 on failure.
QV_EXPORT ARHANDLE* AR_CreateEvent(int manual_reset, int initially_set);
// 0; NULL handle: -1 with 6, "write", 22, 100 (set) or 6, "read", 22, 100 (reset).
QV_EXPORT int AR_SetEvent(ARHANDLE* event);
QV_EXPORT int AR_ResetEvent(ARHANDLE* event);

// The process's error event (manual reset, not set, armed); NULL with 6, "bind", 17, 100 when it
// exists already, 4, "CreateEvent", errno, 200 when it cannot be made.
QV_EXPORT ARHANDLE* AR_CreateEventForErr(void);
// Resets the error event, clears its record and arms it again. 0; -1 when there is none.
QV_EXPORT int AR_ResetEventForErr(void);
// Closes the error event; the process has none afterwards. 0; -1 when there is none.
QV_EXPORT int AR_CloseEventForErr(void);

// The recorded failure: the reporting thread, its failing call and the error code.
typedef struct AR_ERREVENT_RECORD {
    char thread[AR_ERREVENT_NAME_MAX + 1];
    char call[AR_ERREVENT_NAME_MAX + 1];
    int32_t code;
} AR_ERREVENT_RECORD;

// Copies the recorded failure into *out: 1 when one is recorded, 0 when none (out cleared), -1
// when the process has no error event.
QV_EXPORT int AR_GetEventForErrRecord(AR_ERREVENT_RECORD* out);

#ifdef __cplusplus
}

namespace qv::ezr {
// A background thread's failure: recorded and the error event set when the process has an armed
// error event; fired in every case, so only the first failure after arming is kept.
void ReportBackgroundFailure(const char* thread, const char* call, int code);
} // namespace qv::ezr
#endif
