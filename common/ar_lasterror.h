// The last-error record: the one place where a failing wrapper of the tool set leaves the details
// of the failing call, in the manner of errno. A wrapper sets it only when it fails, just before
// returning its failure value, so the record always tells the last failure, not the last call.
// One record per thread, in the manner of errno: a thread sees only its own failures, and another
// thread's failure (a writer thread's, say) never replaces what it has just been told.
//
// Library types (AR_LIBTYPE_*) and the meaning of the error code:
//   1 C run-time call that sets errno         errno
//   2 call that reports failure by result     0 or the call's result
//   4 Win32-style call                         the platform error number
//   5 socket call                              the socket error number
//   6 condition found by the wrapper itself   22 invalid, 14 bad address/state, 17 exists,
//                                              109 the peer or other end is gone, 0 none
#pragma once

#include <stdint.h>

#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AR_LIBTYPE_CRT 1
#define AR_LIBTYPE_RESULT 2
#define AR_LIBTYPE_WIN32 4
#define AR_LIBTYPE_SOCKET 5
#define AR_LIBTYPE_SELF 6

#define AR_ERR_INVALID 22
#define AR_ERR_FAULT 14
#define AR_ERR_EXIST 17
#define AR_ERR_PEER_GONE 109

#define AR_LASTERROR_NAME_MAX 31 /* characters of the call and wrapper names */
#define AR_LASTERROR_TEXT_SIZE 128

typedef struct AR_LASTERROR {
    uint32_t libtype;
    char libname[AR_LASTERROR_NAME_MAX + 1];
    int32_t errcode;
    char arfuncname[AR_LASTERROR_NAME_MAX + 1];
    uint32_t arfuncpoint;
    char all[AR_LASTERROR_TEXT_SIZE]; /* "%d,%s,%d,%s,%d" of the five values */
} AR_LASTERROR;

// Replaces the whole record (a NULL name leaves that name empty; names keep at most 31
// characters) and rebuilds its text; returns the length of the text.
QV_EXPORT int AR_SetLastError(uint32_t libtype, const char* libname, int32_t errcode, const char* arfuncname,
                              uint32_t arfuncpoint);

// Pointers into the calling thread's record itself: what they show changes with its next failure.
QV_EXPORT const char* arerr_all_func(void);
QV_EXPORT uint32_t* arerr_libtype_func(void);
QV_EXPORT const char* arerr_libname_func(void);
QV_EXPORT int32_t* arerr_errcode_func(void);
QV_EXPORT const char* arerr_arfuncname_func(void);
QV_EXPORT uint32_t* arerr_arfuncpoint_func(void);

// A copy of the whole record and its restoration (the trace writer keeps a failure's record intact).
QV_EXPORT void AR_GetLastErrorRecord(AR_LASTERROR* out);
QV_EXPORT void AR_RestoreLastErrorRecord(const AR_LASTERROR* saved);

#ifdef __cplusplus
}
#endif
