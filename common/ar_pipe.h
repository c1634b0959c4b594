// Named pipes, the one-way pipe and pipe input and output.
//
// A named pipe "\\.\pipe\NAME" is a Unix-domain stream socket in the pipe folder of the machine
// root (<root>/pipe, names encoded byte-safe). All server instances of a name share one listening
// socket; an instance becomes the data end of one accepted connection. Server pattern:
// AR_CreateNamedPipe (0x101), AR_ConnectNamedPipe (0x102, or 0x107 when a client is already
// waiting), AR_WaitEvent until it is ready, AR_AcceptNamedPipe (the same handle as data end 0x103
// and a new listening instance). Clients: AR_ClientNamedPipe (0x104). Instances are duplex and in
// byte mode. With open flag 0 the pipe socket admits its owner and the owner's group only (mode 0660);
// with flag 1 ("any user") any local user may open it (mode 0666). The instances of a name share one
// socket, so one instance made with flag 1 opens the name to any user.
//
// Reads are overlapped: AR_ReadPipe starts one (0x105), AR_WaitEvent with the handle in its pipe
// array says when it can complete, AR_GetPipe collects the count (0x106). A read that completes at
// once sets the read event, so the same pattern applies. Writes either wait (AR_WritePipeB) or
// write what fits and hand a copy of the rest to the handle's writer thread (AR_WritePipeNB,
// AR_WritePipeNB2). Error 109 (type 6) marks a pipe whose other end is gone.
#pragma once

#include <stdint.h>

#include "ar_handle.h"
#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AR_PIPE_NAME_MAX 255
#define AR_PIPE_DEFAULT_TIMEOUT_MS 60000
#define AR_PIPE_WAIT_FOREVER (-1)
#define AR_ONEWAY_CONNECT_TIMEOUT_MS 10000
#define AR_PIPE_QUEUED (-2)

QV_EXPORT ARHANDLE* AR_CreateNamedPipe(const char* name, int open_flag);
QV_EXPORT int AR_ConnectNamedPipe(ARHANDLE* handle);
QV_EXPORT ARHANDLE* AR_AcceptNamedPipe(ARHANDLE* handle, int open_flag, ARHANDLE** listening);
// wait_flag AR_PIPE_WAIT_FOREVER waits for a free instance without limit; other values wait up to
// the pipe's default timeout. A name nobody serves fails at once (4, "WaitNamedPipe", 2, 300).
QV_EXPORT ARHANDLE* AR_ClientNamedPipe(const char* name, int wait_flag);
// A pipe inside the process, named after the process and thread ("\\.\pipe\SC_OneWay<pid>_<tid>"),
// so one thread holds at most one at a time. 0; -1 on failure.
QV_EXPORT int AR_CreateOneWayPipe(ARHANDLE** read_end, ARHANDLE** write_end);

QV_EXPORT int AR_ReadPipe(ARHANDLE* handle, char* buffer, uint32_t count);
QV_EXPORT int AR_GetPipe(ARHANDLE* handle, int wait);
QV_EXPORT int AR_WritePipeB(ARHANDLE* handle, const char* data, int count);
QV_EXPORT int AR_WritePipeNB(ARHANDLE* handle, const char* data, int count);
// As AR_WritePipeNB, but AR_PIPE_QUEUED (-2) at once, nothing queued and no record set, while
// data of the handle is still queued.
QV_EXPORT int AR_WritePipeNB2(ARHANDLE* handle, const char* data, int count);
// Start function of the pipe writer thread (started by the two writers above only).
QV_EXPORT void wpipe_thread(void* entry);

#ifdef __cplusplus
}
#endif
