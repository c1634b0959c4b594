// Stand-in of the suite's shared-server component "qvshrsv": the start of a retrieval server for
// one console connection, and the hand-over of that connection's socket to the started server.
//
// Start protocol (listener qvshrsvd): the peer sends one start line of at most kStartLineMax
// bytes, "QVSHRSV 1 START <program>\n"; the listener starts the program with the connection as
// descriptor 3 and QVSHRSV_FD=3 in its environment, and answers one big-endian int32: 0, or a
// negative errno when the start failed.
#pragma once

#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QVSHRSV_FD_VARIABLE "QVSHRSV_FD"
#define QVSHRSV_START_PREFIX "QVSHRSV 1 START "
#define QVSHRSV_START_LINE_MAX 256
#define QVSHRSV_CHILD_FD 3
#define QVSHRSV_SERVICE "qvshrsv"

// Server side: takes the descriptor named by QVSHRSV_FD into *sock after checking that it is a
// connected stream socket, makes it close-on-exec and removes the variable. 0, or -1 with errno
// set (EINVAL for a missing or bad variable, ENOTSOCK, ENOTCONN, ...).
QV_EXPORT int Qv_ShrInitAppInet(int argc, char** argv, int* sock, int flag);

// Console side: asks the listener at the other end of sock to start program. The listener's
// answer (0 or a negative errno), or a negative errno of a failed send or receive.
QV_EXPORT int Qv_ShrStartServInet(int sock, const char* program, int flag);

#ifdef __cplusplus
}
#endif
