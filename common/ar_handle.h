// Pooled handles (ARHANDLE): everything AR_WaitEvent can wait on besides sockets: pipes, events,
// child processes and wrapped standard handles. Handles come from one process-wide pool of
// blocks of 8 that is never freed; the function that makes a handle gives it its state, and
// AR_CloseHandle (or AR_SetStdHandle) returns it to the pool. A handle belongs to one thread at a
// time. System handles are descriptors; every descriptor the library makes is close-on-exec
// until AR_SetHandleInherit marks it for child processes.
#pragma once

#include <stdint.h>

#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ARHANDLE ARHANDLE;

#define AR_STD_INPUT_HANDLE (-10)
#define AR_STD_OUTPUT_HANDLE (-11)
#define AR_STD_ERROR_HANDLE (-12)

#define AR_HANDLECTL_WITH_EVENT 1
#define AR_HANDLECTL_NO_EVENT 2

// Closes the read event, the write event and the system handle and returns the handle to the
// pool: 0, or -1 when a close failed (4, "CloseHandle_func", errno, 200/210/300 under
// "AR_CloseHandle"). NULL: -1 with 6, "close", 22, 100 under "AR_CloseHandle_func".
QV_EXPORT int AR_CloseHandle(ARHANDLE* handle);
// As AR_CloseHandle, but the system handle stays open.
QV_EXPORT int AR_CloseHandleCtl(ARHANDLE* handle);
// Marks the system handle inheritable by child processes (flag 1) or not (0). 0; NULL: -1 with
// 6, "fcntl", 22, 100; failure 4, "SetHandleInformation", errno, 200.
QV_EXPORT int AR_SetHandleInherit(ARHANDLE* handle, int flag);
// Makes the handle's system handle the standard input (-10), output (-11) or error (-12), closing
// the old one, and returns the pooled handle to the pool. 0; NULL handle 6, "dup2", 22, 100;
// other which 6, "dup2", 22, 200; failure 4, "SetStdHandle", errno, 300.
QV_EXPORT int AR_SetStdHandle(int which, ARHANDLE* handle);
// A new handle (0x110, with a read event) wrapping standard handle which; NULL with 6, "dup", 22,
// 100 for another which, 4, "GetStdHandle", errno, 200 on failure.
QV_EXPORT ARHANDLE* AR_GetStdHandle(int which);
// Wraps a system descriptor: mode 1 with a new read event (and the address of the handle's read
// block stored in *overlapped when it is not NULL), mode 2 without. Other mode: NULL with 6,
// "fcntl", 22, 400; event 4, "CreateEvent", errno, 300.
QV_EXPORT ARHANDLE* AR_HandleCtl(int system_handle, int mode, void** overlapped);
// Not supported here: always sets 6, "fcntl", 14, 100 and returns 0.
QV_EXPORT int AR_FdCtl(void);

#ifdef __cplusplus
}
#endif
