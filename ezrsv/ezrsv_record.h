// Records on the console connection: receiving and checking one request, sending one answer,
// and appending items to an answer that may overflow into several records.
//
// A received record is outside input. Besides the length bounds (32..24576) and the checks of the
// common library's conversion (directory inside the record, every value starting inside it,
// numbers wholly inside, every tag of a valid class), every text value must have its NUL inside
// the record (a piece of a split value that continues in the next record excepted, see
// CheckRecordTexts), so no reader runs past it. A record failing any check is a failed receive.
#pragma once

#include <stdint.h>

#include "al_aprdata.h"
#include "al_trace.h"
#include "ar_socket.h"

namespace qv::ezrsv {

// The bytes of one split piece: the record of a piece is kFirstValue + piece long.
inline constexpr uint32_t kPieceMax = AP_SPLIT_PART;

// Message ids of the server's messages (error severity).
inline constexpr uint32_t Msg(uint32_t number) {
    return 0x80000000u | number;
}
inline constexpr uint32_t kMsgError = Msg(1000);
inline constexpr uint32_t kMsgNoMemory = Msg(1001);
inline constexpr uint32_t kMsgInternal = Msg(1002);
inline constexpr uint32_t kMsgReadFile = Msg(1003);
inline constexpr uint32_t kMsgWriteFile = Msg(1004);
inline constexpr uint32_t kMsgRecv = Msg(1005);
inline constexpr uint32_t kMsgSend = Msg(1006);
inline constexpr uint32_t kMsgSocketInit = Msg(1008);
inline constexpr uint32_t kMsgOpenDir = Msg(1009);

// How long a record's bytes may keep the server waiting once the record has begun (a request's
// continuation records included): [Retrieval] RecordTimeout of qvezrconf.ini, in seconds,
// kRecordTimeoutMinSec to kRecordTimeoutMaxSec; kRecordTimeoutDefaultSec when it is missing or
// outside those bounds. A connection idle between requests waits without limit.
inline constexpr const char* kRecordTimeoutSection = "Retrieval";
inline constexpr const char* kRecordTimeoutKey = "RecordTimeout";
inline constexpr uint32_t kRecordTimeoutDefaultSec = 60;
inline constexpr uint32_t kRecordTimeoutMinSec = 1;
inline constexpr uint32_t kRecordTimeoutMaxSec = 86400;

// The connection records travel on, and who the answers say they come from.
struct RecordIo {
    AR_SOCKET sock = AR_INVALID_SOCKET;
    uint8_t sender = 2;
    ALTRACE* trace = nullptr;
    uint32_t record_timeout_ms = kRecordTimeoutDefaultSec * 1000;
};

// The record time-out of the settings file (see kRecordTimeoutKey), in milliseconds.
uint32_t ReadRecordTimeout(const char* settings_path);

// Header fields of a record held in host order.
uint32_t RecordLength(const APRDATA* record);
uint16_t RecordKind(const APRDATA* record);
uint8_t RecordContflg(const APRDATA* record);
void SetRecordContflg(APRDATA* record, uint8_t contflg);

// 0 when every text value of a host-order record has its NUL inside the record; the one piece of a
// record flagged AP_CONTFLG_CONTINUES has none. A record is read into a cleared buffer one byte
// longer than the largest record, so even such a piece is followed by a NUL in memory.
int CheckRecordTexts(const APRDATA* record);

// Reads one record into *record (cleared first), checked and in host order. 0 or -1; a peer that
// is gone and a malformed record fail without a message, any other read failure writes 1000, 1005.
// A peer that falls silent for record_timeout_ms inside a record counts as gone: the connection is
// shut down, so every later read finds it lost too.
int RecvGui(const RecordIo& io, APRDATA* record);
// Sends a network-order copy of the record with blocking writes. 0 or negative; a connection that
// is gone is only traced, any other failure writes 1000, 1006.
int sendgui(const RecordIo& io, const APRDATA* record);
// Initialises an answer record of the kind with the server's sender code.
void SetCom(const RecordIo& io, APRDATA* record, uint16_t kind);
// Appends an item, sending full records ahead of it (bit 0 set on each) and spreading a value
// larger than a record over pieces; the record holding a last piece is sent first by the next
// call. 0 (also for a missing record or value or length 0), or the negative result of a failed
// send, -1 when the value cannot be split.
int AddSendData(const RecordIo& io, APRDATA* record, uint16_t tag, const void* value, uint32_t length);

} // namespace qv::ezrsv
