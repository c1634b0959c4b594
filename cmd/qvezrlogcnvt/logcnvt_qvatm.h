// The normalizer's binding to the audit-log management library (include/qvatmapi.h): loaded once
// at the start of the run, released at its end. The record-date handle and the storage semaphore
// are each held at most once at a time; this binding remembers both, so the run's end can give
// back what is still held. A result QVATM_ERROR_TEXT puts the library's error text into the trace.
// Process-wide state; single-threaded.
#pragma once

#include <stdint.h>

#include "qvatmapi.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QVATM_SEMAPHORE_ATTEMPTS 6
#define QVATM_SEMAPHORE_PAUSE_MS 2000
#define QVATM_NOT_LOADED (-1)

// 0, or 255 when the library or an entry point is missing or Qv_QvatmPre fails (unloaded again).
int InitQvatm(void);
// Gives back a held record-date handle and semaphore, then Qv_QvatmPost, and unloads.
void TermQvatm(void);
int QvatmLoaded(void);
int QvatmRecDateHeld(void);
int QvatmSemaphoreHeld(void);

// The library's results, or QVATM_NOT_LOADED. `error` has QVATM_ERROR_SIZE bytes.
int32_t QvatmGetSaveDir(char* dir, char* error);
int32_t QvatmRecDateOpen(const char* server, const char* logid, char* error);
int32_t QvatmRecDateGet(const char* line, char* stamp, char* error);
// The handle and the semaphore count as given back afterwards, whatever the result.
int32_t QvatmRecDateClose(char* error);
// Up to QVATM_SEMAPHORE_ATTEMPTS attempts, QVATM_SEMAPHORE_PAUSE_MS after each QVATM_BUSY.
int32_t QvatmGetSemaphore(const char* server, const char* logid, const char* date, char* error);
int32_t QvatmFreeSemaphore(char* error);

#ifdef __cplusplus
}
#endif
