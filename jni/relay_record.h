// Record transfer of the relay over its connection to the retrieval server, and the set of
// connections the relay has opened.
//
// A record goes out as a network-order copy written whole (MSG_NOSIGNAL: a vanished server must
// not raise SIGPIPE in the console's JVM) and comes in as its 4-byte total length and then the
// rest, read into a cleared 24576-byte buffer; lengths outside 32..24576 and records the common
// library's check refuses are malformed. Reads wait without time limit, as the server answers
// every request it serves.
//
// The console hands the relay a socket number as a plain int. Only numbers in the set of sockets
// this library opened and has not closed are used; any other number is treated as no connection,
// so a stale or forged handle never makes the relay write into another descriptor of the JVM.
#pragma once

#include <stdint.h>

#include "al_aprdata.h"
#include "al_aprdata_format.h"
#include "ar_bigendian.h"

namespace qv::relay {

// Header fields of a record in host order.
inline uint32_t RecordLength(const APRDATA& r) {
    return qv::ezr::LoadHost32(r.data + qv::ezr::aprdata::kLengthAt);
}
inline uint16_t RecordKind(const APRDATA& r) {
    return qv::ezr::LoadHost16(r.data + qv::ezr::aprdata::kKindAt);
}
inline uint8_t RecordContflg(const APRDATA& r) {
    return r.data[qv::ezr::aprdata::kContflgAt];
}
inline void SetRecordContflg(APRDATA* r, uint8_t contflg) {
    r->data[qv::ezr::aprdata::kContflgAt] = contflg;
}

// Results of SendSvr.
inline constexpr int kSendOk = 0;
inline constexpr int kSendFailed = 1;
inline constexpr int kSendPeerGone = 2;
// Results of RecvSvr.
inline constexpr int kRecvOk = 0;
inline constexpr int kRecvLengthFailed = 1;
inline constexpr int kRecvLengthPeerGone = 2;
inline constexpr int kRecvRestFailed = 3;
inline constexpr int kRecvRestPeerGone = 4;
inline constexpr int kRecvMalformed = 5;

int SendSvr(const APRDATA& record, int socket);
int RecvSvr(APRDATA* buffer, int socket);

// The connection set. Register after the socket is made; Forget before it is closed.
void RegisterSocket(int socket);
void ForgetSocket(int socket);
bool IsOurSocket(int socket);
// Removes the socket from the set and closes it.
void CloseSocket(int socket);

} // namespace qv::relay
