// AR_WaitEvent: one select-like wait over sockets, pipe handles and event handles at once.
//
// The wait list holds at most AR_WAIT_OBJECTS_MAX objects: every pipe handle, every event handle
// (events, processes, listening pipes, wrapped handles, the error event) and, when sockets are
// given, one more place that stands for all of them (at most AR_WAIT_SOCKETS_MAX sockets).
// Exactly one object is reported per call, the first signalled one in list order: pipes, then
// events, then the sockets. When the sockets are reported, every readable socket of the input
// gets its bit. Ready sets hold one bit per position of the caller's input array.
//
// Failures (type 6 unless stated): a count outside 0..1024: "select", 22, 100; a 65th socket:
// "select", 22, 200; a pipe handle in another state than 0x102, 0x105, 0x107, 0x110:
// "WaitForMultipleObjects", 22, 400; a 65th object from the pipes: 500; an event handle in an
// unfit state: 600; a 65th object from the events: 700; no free place left for the sockets:
// "select", 22, 800; an empty list: "WaitForMultipleObjects", 22, 1400; the wait itself:
// 4, "WaitForMultipleObjects", errno, 1500 (5, "select", WSA, 1500 for a bad socket).
#pragma once

#include <stdint.h>

#include "ar_handle.h"
#include "ar_socket.h"
#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AR_FDSET_BITS 1024
#define AR_FDSET_WORDS (AR_FDSET_BITS / 32)
#define AR_WAIT_OBJECTS_MAX 64
#define AR_WAIT_SOCKETS_MAX 64

// Bit i (bit i mod 32 of word i / 32) stands for position i of the input array.
typedef struct AR_FDSET {
    uint32_t bits[AR_FDSET_WORDS];
} AR_FDSET;

// The number of bits set (1 or more), 0 on timeout (the sets untouched), -1 on failure.
// timeout_ms AR_TIMEOUT_INFINITE waits without limit. Entries -1 / NULL are skipped.
QV_EXPORT int AR_WaitEvent(int socket_count, const AR_SOCKET* sockets, AR_FDSET* socket_set, int pipe_count,
                           ARHANDLE* const* pipes, AR_FDSET* pipe_set, int event_count, ARHANDLE* const* events,
                           AR_FDSET* event_set, uint32_t timeout_ms);

// Non-zero when the first position of the array holding the item has its bit set; 0 for socket
// -1 or a NULL handle, count 0, a NULL array or set, or an item not in the array.
QV_EXPORT int AR_ISSET_S(AR_SOCKET socket, int count, const AR_SOCKET* sockets, const AR_FDSET* set);
QV_EXPORT int AR_ISSET_P(const ARHANDLE* handle, int count, ARHANDLE* const* handles, const AR_FDSET* set);
QV_EXPORT int AR_ISSET_E(const ARHANDLE* handle, int count, ARHANDLE* const* handles, const AR_FDSET* set);

#ifdef __cplusplus
}
#endif
