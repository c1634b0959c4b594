// WinSock-style socket wrappers and whole-block transfer on stream sockets.
//
// Every wrapper returns its result as the call it wraps does and, on failure, fills the
// last-error record (ar_lasterror.h) with the library type, the failing call, the error code,
// its own name and a checkpoint. Socket errors are reported as WinSock numbers (10004
// interrupted, 10035 would block, 10053/10054/10057/10058 connection gone, 10060 timed out); a
// connection that is gone during a block transfer is reported as type 6 with error 109, the
// code callers test for a closed peer. Sends never raise SIGPIPE.
//
// Block transfer: AR_ReadSock reads exactly n bytes unless the peer falls silent for longer than
// the timeout (the timeout limits the silence between pieces, not the whole call); AR_WriteSockB
// waits until all is sent; AR_WriteSockNB sends what the socket takes at once and hands a copy of
// the rest to a writer thread for that socket, behind which later calls queue in order. A writer
// thread that fails drops its queue and reports only through the error event (ar_event.h).
#pragma once

#include <netdb.h>
#include <netinet/in.h>
#include <stdint.h>

#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int AR_SOCKET;

#define AR_INVALID_SOCKET (-1)
#define AR_FIONBIO 0x8004667EU
#define AR_FIONREAD 0x4004667FU
#define AR_TIMEOUT_INFINITE 0xFFFFFFFFU
#define AR_IPADDR_TEXT_SIZE 16 /* "255.255.255.255" and its terminator */
#define AR_INADDR_NONE 0xFFFFFFFFU

QV_EXPORT int AR_WSAStartup(void);
QV_EXPORT int AR_WSACleanup(void);
QV_EXPORT int AR_closesocket(AR_SOCKET socket);
QV_EXPORT int AR_gethostname(char* buffer, int length);
QV_EXPORT struct hostent* AR_gethostbyname(const char* name);
QV_EXPORT struct servent* AR_getservbyname(const char* service, const char* protocol);
// The address in network order; AR_INADDR_NONE (-1) with 2, "inet_addr", 0, 100 for text that is
// not an address and also for "255.255.255.255", which cannot be told apart from the failure.
QV_EXPORT uint32_t AR_inet_addr(const char* text);
QV_EXPORT char* AR_inet_ntoa(struct in_addr address);
// Only AR_FIONBIO is accepted (the non-blocking mode from *argument); any other command fails with
// 6, "fcntl", 22, 100 without touching the socket.
QV_EXPORT int AR_ioctlsocket(AR_SOCKET socket, uint32_t command, uint32_t* argument);
// Only the levels SOL_SOCKET and IPPROTO_TCP of this platform are accepted; another level fails
// with 6, "setsockopt", 22, 100.
QV_EXPORT int AR_setsockopt(AR_SOCKET socket, int level, int option, const void* value, int length);
QV_EXPORT int AR_shutdown(AR_SOCKET socket, int how);
// Writes the dotted text of the address into buffer (AR_IPADDR_TEXT_SIZE bytes; empty when it
// cannot be made) and returns buffer.
QV_EXPORT char* AR_getipaddrstr(struct in_addr address, char* buffer);
QV_EXPORT AR_SOCKET AR_socket(int family, int type, int protocol);
QV_EXPORT int AR_bind(AR_SOCKET socket, const struct sockaddr* address, int length);
QV_EXPORT int AR_listen(AR_SOCKET socket, int backlog);
QV_EXPORT AR_SOCKET AR_accept(AR_SOCKET socket, struct sockaddr* address, int* length);
QV_EXPORT int AR_connect(AR_SOCKET socket, const struct sockaddr* address, int length);

// n bytes into buffer: n when all arrived, fewer when the peer fell silent for timeout_ms
// (AR_TIMEOUT_INFINITE: no limit), 0 for n = 0, -1 on failure (error 109 for a closed peer).
QV_EXPORT int AR_ReadSock(AR_SOCKET socket, char* buffer, int n, uint32_t timeout_ms);
// n when all bytes were sent, 0 for n = 0, -1 on failure (error 109 when the connection is gone).
QV_EXPORT int AR_WriteSockB(AR_SOCKET socket, const char* data, int n);
// The bytes sent at once (0 to n); the rest is sent by the socket's writer thread. -1 on failure.
QV_EXPORT int AR_WriteSockNB(AR_SOCKET socket, const char* data, int n);
// Start function of the socket writer thread (started by AR_WriteSockNB only).
QV_EXPORT void wsock_thread(void* entry);

#ifdef __cplusplus
}
#endif
