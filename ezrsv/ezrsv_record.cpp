/*
 * Moves length-prefixed records over the console socket and holds them in memory in host byte
 * order. Receiving reads the length first, bounds it, reads the rest, converts it and only then
 * checks the texts; sending converts a private copy. AddSendData fills the caller's record and
 * passes it through SendAndRestart when it is full, but the final record stays unsent until the
 * caller hands it to sendgui. The common library's last error code decides whether a failure is
 * only traced or also reported.
 */
#include "ezrsv_record.h"

#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

#include <memory>

#include "al_apkind.h"
#include "al_aprdata_format.h"
#include "ar_bigendian.h"
#include "ar_fmt.h"
#include "ar_lasterror.h"
#include "ezrsv_settings.h"

namespace qv::ezrsv {
namespace {

namespace ap = qv::ezr::aprdata;
using qv::ezr::GetBigEndian32;
using qv::ezr::LoadHost16;
using qv::ezr::LoadHost32;

constexpr int32_t kPeerGone = 109;
// The top two bits of a tag give its class: 0x8123 & 0xC000 is 0x8000, a text, while 0xC001 leaves
// 0xC000 and needs no NUL.
constexpr uint16_t kTagClassMask = 0xC000;
constexpr uint16_t kTagClassText = 0x8000;
// contflg bit 0: more records of the same answer follow.
constexpr uint8_t kContinuedBit = AP_CONT_CONT;

void Trace(const RecordIo& io, const char* name, uint32_t checkpoint, const void* data, uint32_t length) {
    ALwritetrace(io.trace, 1, 0, name, checkpoint, data, length);
}

bool PeerGone() {
    return *arerr_errcode_func() == kPeerGone;
}

// A failed read: a peer that is gone is only traced, anything else is reported.
int ReadFailed(const RecordIo& io, uint32_t checkpoint) {
    if (PeerGone()) {
        Trace(io, "RecvGui", checkpoint, nullptr, 0);
        return -1;
    }
    AR_lfmt(nullptr, kMsgError, arerr_libname_func(), arerr_all_func(), nullptr);
    AR_lfmt(nullptr, kMsgRecv, nullptr);
    return -1;
}

} // namespace

uint32_t RecordLength(const APRDATA* record) {
    return LoadHost32(record->data + ap::kLengthAt);
}
uint16_t RecordKind(const APRDATA* record) {
    return LoadHost16(record->data + ap::kKindAt);
}
uint8_t RecordContflg(const APRDATA* record) {
    return record->data[ap::kContflgAt];
}
void SetRecordContflg(APRDATA* record, uint8_t contflg) {
    record->data[ap::kContflgAt] = contflg;
}

int CheckRecordTexts(const APRDATA* record) {
    uint32_t length = RecordLength(record);
    if (length < ap::kHeaderSize || length > ap::kRecordMax)
        return -1;
    uint32_t count = LoadHost16(record->data + ap::kCountAt);
    if (ap::kHeaderSize + uint64_t{ap::kEntrySize} * count > length)
        return -1;
    // A piece of a split value that continues in the next record ends without its NUL: the
    // splitter puts it alone into its record, and the reader joins it to the pieces that follow.
    bool piece = (RecordContflg(record) & AP_CONTFLG_CONTINUES) != 0 && count == 1;
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* entry = record->data + ap::kHeaderSize + ap::kEntrySize * i;
        uint16_t tag = LoadHost16(entry);
        uint32_t start = ap::kHeaderSize + LoadHost16(entry + 2);
        // Rejecting start == length as well keeps length - start at 1 or more, so the unsigned
        // size given to memchr cannot wrap.
        if (start >= length)
            return -1;
        if ((tag & kTagClassMask) == kTagClassText && !piece &&
            memchr(record->data + start, 0, length - start) == nullptr) {
            return -1;
        }
    }
    return 0;
}

uint32_t ReadRecordTimeout(const char* settings_path) {
    uint32_t seconds = kRecordTimeoutDefaultSec;
    ForEachSetting(settings_path, kRecordTimeoutSection, kRecordTimeoutKey, [&](const char* value) {
        char* end = nullptr;
        unsigned long long number = strtoull(value, &end, 10);
        // An empty value fails at end != value, "5s" at the leftover s, and a number too large for
        // the type comes back as ULLONG_MAX, above the upper bound.
        if (end != value && *end == '\0' && number >= kRecordTimeoutMinSec && number <= kRecordTimeoutMaxSec)
            seconds = static_cast<uint32_t>(number);
    });
    return seconds * 1000;
}

int RecvGui(const RecordIo& io, APRDATA* record) {
    memset(record, 0, sizeof *record);
    char* p = reinterpret_cast<char*>(record->data);
    // A short read without another failure is a peer that stopped inside the record.
    auto read = [&](char* at, int n, uint32_t checkpoint) {
        int got = AR_ReadSock(io.sock, at, n, io.record_timeout_ms);
        if (got == n)
            return 0;
        if (got >= 0) {
            Trace(io, "RecvGui", checkpoint + 5, &got, sizeof got);
            AR_shutdown(io.sock, SHUT_RDWR);
            // Has to be set before ReadFailed runs, which looks at this code to choose between a
            // trace and messages.
            AR_SetLastError(AR_LIBTYPE_SELF, "recv", kPeerGone, "RecvGui", checkpoint);
        }
        return ReadFailed(io, checkpoint);
    };
    if (read(p, 4, 1) != 0)
        return -1;
    uint32_t length = 0;
    GetBigEndian32(record->data, record->data + 4, &length);
    // Without the lower bound a length of 3 would make length - 4 wrap; without the upper one the
    // second read could run past the buffer.
    if (length < ap::kHeaderSize || length > ap::kRecordMax) {
        Trace(io, "RecvGui", 2, &length, sizeof length);
        return -1;
    }
    if (read(p + 4, static_cast<int>(length - 4), 3) != 0)
        return -1;
    // Conversion comes first because CheckRecordTexts loads its fields in host order; when it
    // fails, the text check is skipped.
    if (ALntohaprdata(record) != 0 || CheckRecordTexts(record) != 0) {
        Trace(io, "RecvGui", 4, record->data, ap::kHeaderSize);
        return -1;
    }
    Trace(io, "RecvGui", 5, record->data, ap::kHeaderSize);
    return 0;
}

int sendgui(const RecordIo& io, const APRDATA* record) {
    // The caller's record stays in host order, which SendAndRestart relies on when it reads the
    // kind after sending.
    auto copy = std::make_unique<APRDATA>(*record);
    uint32_t length = RecordLength(record);
    ALhtonaprdata(copy.get());
    Trace(io, "sendgui", 1, record->data, ap::kHeaderSize);
    if (AR_WriteSockB(io.sock, reinterpret_cast<const char*>(copy->data), static_cast<int>(length)) !=
        static_cast<int>(length)) {
        if (PeerGone()) {
            Trace(io, "sendgui", 2, nullptr, 0);
            return -1;
        }
        AR_lfmt(nullptr, kMsgError, arerr_libname_func(), arerr_all_func(), nullptr);
        AR_lfmt(nullptr, kMsgSend, nullptr);
        return -1;
    }
    return 0;
}

void SetCom(const RecordIo& io, APRDATA* record, uint16_t kind) {
    ALinitaprdata(record, kind, io.sender);
}

namespace {

// Sends the record as one before the last of its answer and starts it again, empty.
int SendAndRestart(const RecordIo& io, APRDATA* record) {
    // Or-ing the bit in keeps the flags that mark a piece of a split value. After a failed send
    // the record still holds its items and this bit.
    SetRecordContflg(record, static_cast<uint8_t>(RecordContflg(record) | kContinuedBit));
    int rc = sendgui(io, record);
    if (rc < 0)
        return rc;
    SetCom(io, record, RecordKind(record));
    return 0;
}

} // namespace

// Tries three steps in turn: append to the record as it is, append to an emptied one after
// sending, and last cut the value up. With 24540 bytes as the largest piece, 30000 bytes become a
// full record that is sent and one with 5460 bytes that stays in *record.
int AddSendData(const RecordIo& io, APRDATA* record, uint16_t tag, const void* value, uint32_t length) {
    if (record == nullptr || value == nullptr || length == 0)
        return 0;
    if ((RecordContflg(record) & AP_CONTFLG_LAST) != 0) {
        int rc = SendAndRestart(io, record);
        if (rc < 0)
            return rc;
    }
    if (ALsetextdata(record, tag, value, length) != nullptr)
        return 0;
    int rc = SendAndRestart(io, record);
    if (rc < 0)
        return rc;
    if (ALsetextdata(record, tag, value, length) != nullptr)
        return 0;
    const auto* bytes = static_cast<const unsigned char*>(value);
    uint32_t done = 0;
    for (;;) {
        uint32_t taken = 0;
        // A split that takes nothing would repeat this loop without end, so it counts as a
        // failure.
        if (ALsetextdata_split(record, tag, bytes + done, length - done, &taken) == nullptr || taken == 0)
            return -1;
        done += taken;
        // The last piece stays: the next call sends it first.
        if ((RecordContflg(record) & AP_CONTFLG_LAST) != 0)
            return 0;
        rc = SendAndRestart(io, record);
        if (rc < 0)
            return rc;
    }
}

} // namespace qv::ezrsv
