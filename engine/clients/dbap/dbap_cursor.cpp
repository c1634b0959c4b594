// The server cursor: open (plain and extended form), read one record from the kept batch (asking
// for the next batch when it is used up), close.
#include <cstring>
#include <new>

#include "dbap_call.h"
#include "dbap_cursor_state.h"
#include "little_endian.h"

using namespace lumvw_dbap;

namespace {

PUMCVT* Client(void* cv) {
    return static_cast<PUMCVT*>(cv);
}

// Where the two open forms differ. The extended one puts the 24-byte parameter at 368, which moves
// the header from 368 to 392 and the entries from 384 to 408; the fields before 368 are common to
// both.
struct OpenLayout {
    uint32_t function;
    uint32_t base;
    size_t exprmAt; // 0: none
    size_t headerAt;
    size_t entriesAt;
};
constexpr OpenLayout kPlain{kOpnItb, kOpnBase, 0, kOpnHeaderAt, kOpnEntriesAt};
constexpr OpenLayout kExtended{kOpnItbEx, kOpnExBase, kOpnExExprmAt, kOpnExHeaderAt, kOpnExEntriesAt};

// Any 4-byte value that tells the client's cursors apart serves the server; 0 marks a closed one.
uint32_t TokenOf(const DBAP_CURSOR_STATE* state) {
    // Widened to 64 bits so that the shift by 32 is defined for narrower pointers too. Folding the
    // halves turns 0x7f0012345678 into 0x12345678 ^ 0x7f00 = 0x12342978.
    const uint64_t address = reinterpret_cast<uintptr_t>(state);
    const uint32_t token = static_cast<uint32_t>(address ^ (address >> 32));
    return token != 0 ? token : 1;
}

// Clearing the pointers sends the next Read to the end flag or to a new Fetch instead of into
// freed blocks. The end flag itself is left alone.
void FreeKept(PUMCVT* cv, DBAP_CURSOR_STATE* state) {
    FreeChain(cv, state->kept);
    state->kept = nullptr;
    state->current = nullptr;
    state->position = 0;
}

// The kept batch must be freed first, because its only pointer lives in this segment. The cursor
// is detached before the free, so it never points at a released state.
void FreeState(PUMCVT* cv, YSSRV_CURSOR* cursor) {
    void* segment = cursor->state;
    cursor->state = nullptr;
    int32_t rc = 0;
    FRESG0(cv, &rc, &segment);
}

// Checks every argument first, so a refused call allocates and sends nothing, then creates the
// state, sends the request and keeps the server's cursor number. cursor->state is non-null
// afterwards only when rcode is 0.
void Open(void* cv, int32_t* rcode, YSSRV_CURSOR* cursor, const char* dbName, const DBAP_COMMAND* command,
          int32_t openOption, yssrv_values* values, yssrv_dataarea* data, const DBAP_EXPRM* parameter,
          int32_t* recordCount, const OpenLayout& at, char* msgId, char* msgText) {
    Begin(rcode, msgId, msgText);
    if (cursor == nullptr)
        return MissingRecord(rcode, msgText, at.function);
    cursor->state = nullptr; // an open record must have been closed before: nothing is freed here
    if (!CheckSelect(command, dbName, at.function, rcode, msgText))
        return;
    if (values == nullptr || data == nullptr || recordCount == nullptr || (at.exprmAt != 0 && parameter == nullptr))
        return MissingRecord(rcode, msgText, at.function);
    uint32_t columns = 0, length = 0;
    if (!ColumnCount(values, &columns))
        return BadColumnCount(rcode, msgText, at.function);
    if (!CommandRequestLength(at.base, columns, command->length, &length))
        return CommandTooLong(rcode, msgText, at.function);

    void* segment = nullptr;
    int32_t rc = 0;
    // The state has to exist before the request is built, since the token sent to the server is
    // derived from its address.
    ASGSG0(Client(cv), &rc, sizeof(DBAP_CURSOR_STATE), 0, &segment);
    if (rc != 0)
        return NoMemory(rcode, msgText);
    // values and data are kept as pointers, not copied: both must stay valid until the cursor is
    // closed, as each read writes through them.
    auto* state = new (segment) DBAP_CURSOR_STATE{values, data, nullptr, nullptr, 0, 0, 0, 0};
    state->token = TokenOf(state);
    cursor->state = state;

    const size_t entriesBytes = size_t{YSSRV_ENTRY_SIZE} * columns;
    Call(
        cv, at.function, length, rcode, msgId, msgText,
        [&](Request& r) {
            r.PutBytes(kOpnCursorAt, cursor->name, DBAP_CURSOR_NAME_SIZE);
            // Name and token fill 312 to 323, right up to the database name at 324.
            r.PutU32(kOpnCursorAt + DBAP_CURSOR_NAME_SIZE, state->token);
            r.PutName(kOpnNameAt, dbName);
            r.PutU32(kOpnOptionAt, static_cast<uint32_t>(openOption));
            if (at.exprmAt != 0)
                r.PutExprm(at.exprmAt, *parameter);
            r.PutBytes(at.headerAt, yssrv_Bytes(values), YSSRV_HEADER_SIZE);
            r.PutBytes(at.entriesAt, yssrv_Entry(values, 0), entriesBytes);
            // The command's place depends on the column count: with 3 columns in the plain form it
            // starts at 384 + 48 = 432.
            r.PutCommand(at.entriesAt + entriesBytes, *command);
        },
        [&](const AnswerView& a) {
            uint32_t serverCursor = 0, records = 0;
            if (!a.Holds(kOpnAnswerSize) || !a.U32(kResultAt, &serverCursor) || !a.U32(kOpnRecordsAt, &records))
                return Malformed(rcode, msgText, at.function);
            state->serverCursor = serverCursor;
            *recordCount = static_cast<int32_t>(records);
        });
    // Covers a failed allocation, transport or server outcome and a malformed answer alike, since
    // each of them sets rcode.
    if (*rcode != kRcOk)
        FreeState(Client(cv), cursor);
}

// Asks for the next batch and keeps it: true with the batch's first block current. An empty first
// block gives 10; the end flag is taken either way.
bool Fetch(PUMCVT* cv, DBAP_CURSOR_STATE* state, int32_t* rcode, char* msgId, char* msgText) {
    // The old batch goes before the request is made, so a failed fetch leaves no batch behind.
    FreeKept(cv, state);
    Request request(cv);
    if (!request.Allocate(kCursorRequestSize, kRedRec)) {
        NoMemory(rcode, msgText);
        return false;
    }
    request.PutU32(kFieldsAt, state->serverCursor);
    Exchange exchange(cv, request.block());
    if (!TakeOutcome(exchange, kRedRec, rcode, msgId, msgText))
        return false;
    const AnswerView first = exchange.answer();
    uint32_t endFlag = 0, records = 0;
    if (!first.Holds(kRecordsAt) || !first.U32(kEndFlagAt, &endFlag) || !first.U32(kBlockRecordsAt, &records)) {
        Malformed(rcode, msgText, kRedRec);
        return false;
    }
    // Stored before the record count is tested, so that an empty last batch also marks the end and
    // later reads need not ask again.
    state->endFlag = endFlag;
    if (records == 0) {
        *rcode = kRcEnd;
        return false;
    }
    // Takes the chain over from the exchange, which would otherwise free it on return; from here
    // FreeKept owns the release.
    state->kept = exchange.Release();
    state->current = state->kept;
    state->position = kRecordsAt;
    return true;
}

// The next record into the open-time records: rcode 0, or the failure (the caller frees the batch).
void Read(PUMCVT* cv, DBAP_CURSOR_STATE* state, int32_t* rcode, char* msgId, char* msgText) {
    uint32_t columns = 0;
    if (!ColumnCount(state->values, &columns))
        return BadColumnCount(rcode, msgText, kRedRec);
    const uint32_t bitmapBytes = BitmapBytes(columns);
    const uint64_t recordLength = yssrv_GetRecordLength(state->values);
    // A record is its null bitmap followed by the data: 10 columns and 30 data bytes take 2 + 30 =
    // 32.
    const uint64_t recordSize = bitmapBytes + recordLength;
    bool fetched = false;
    for (;;) {
        if (state->current == nullptr) {
            if (fetched) // a fresh batch whose blocks hold no record left to take
                return Malformed(rcode, msgText, kRedRec);
            // Looked at only once the kept blocks are used up, so the records of the last batch
            // are all delivered before 10 is returned.
            if (state->endFlag != 0) {
                *rcode = kRcEnd;
                return;
            }
            if (!Fetch(cv, state, rcode, msgId, msgText))
                return;
            fetched = true;
        }
        auto* block = static_cast<uint8_t*>(state->current);
        const AnswerView view(block);
        uint32_t taken = 0, records = 0;
        // The counts come from the answer and are checked before any record byte is read. Dividing
        // avoids an overflowing product: a block of 420 bytes with 32-byte records can hold (420 -
        // 324) / 32 = 3. Holds comes first, so the subtraction cannot go below zero, and a record
        // size of 0 skips the division.
        if (!view.Holds(kRecordsAt) || !view.U32(kTakenAt, &taken) || !view.U32(kBlockRecordsAt, &records) ||
            taken > records || (recordSize != 0 && records > (view.length() - kRecordsAt) / recordSize) ||
            state->position < kRecordsAt || state->position + recordSize > view.length())
            return Malformed(rcode, msgText, kRedRec);
        if (taken == records) { // nothing left in this block
            state->current = LumcGetNextBlock(block);
            state->position = kRecordsAt;
            continue;
        }
        const uint8_t* record = block + state->position;
        for (uint32_t column = 0; column < columns; ++column) {
            // Bits run from the most significant down: column 0 is 0x80 of byte 0, column 9 is
            // 0x40 of byte 1.
            const bool isNull = (record[column / 8] & (0x80u >> (column % 8))) != 0;
            yssrv_PutI16(yssrv_Entry(state->values, static_cast<int>(column)), isNull ? YSSRV_NULL_VALUE : 0);
        }
        // The data part is copied whole, null columns included; the caller's buffer must hold the
        // full record length.
        std::memcpy(yssrv_Record(state->data), record + bitmapBytes, recordLength);
        // The progress is kept in the block itself, so the next call resumes from this count
        // together with position.
        lumc::PutU32LEAt(block + kTakenAt, ++taken);
        if (taken == records) {
            // Moves on at once; after the last block current becomes null, which makes the next
            // call check the end flag or fetch.
            state->current = LumcGetNextBlock(block);
            state->position = kRecordsAt;
        } else {
            state->position += recordSize;
        }
        return;
    }
}

} // namespace

extern "C" QV_EXPORT void DBAPOPNITB(void* cv, int32_t* rcode, YSSRV_CURSOR* cursor, const char* dbName,
                                     const DBAP_COMMAND* command, int32_t openOption, yssrv_values* values,
                                     yssrv_dataarea* data, int32_t* recordCount, char* msgId, char* msgText) {
    // The null parameter passes the check in Open because kPlain has exprmAt 0.
    Open(cv, rcode, cursor, dbName, command, openOption, values, data, nullptr, recordCount, kPlain, msgId, msgText);
}

extern "C" QV_EXPORT void DBAPOPNITBEX(void* cv, int32_t* rcode, YSSRV_CURSOR* cursor, const char* dbName,
                                       const DBAP_COMMAND* command, int32_t openOption, yssrv_values* values,
                                       yssrv_dataarea* data, const DBAP_EXPRM* parameter, int32_t* recordCount,
                                       char* msgId, char* msgText) {
    Open(cv, rcode, cursor, dbName, command, openOption, values, data, parameter, recordCount, kExtended, msgId,
         msgText);
}

extern "C" QV_EXPORT void DBAPREDREC(void* cv, int32_t* rcode, YSSRV_CURSOR* cursor, char* msgId, char* msgText) {
    Begin(rcode, msgId, msgText);
    if (cursor == nullptr)
        return MissingRecord(rcode, msgText, kRedRec);
    DBAP_CURSOR_STATE* state = cursor->state;
    // A cursor that failed to open or is already closed reads as at its end, with 10 and no
    // message.
    if (state == nullptr) {
        *rcode = kRcEnd;
        return;
    }
    Read(Client(cv), state, rcode, msgId, msgText);
    if (*rcode != kRcOk) // 10 included: the cursor stays open without a batch
        FreeKept(Client(cv), state);
}

extern "C" QV_EXPORT void DBAPCLSITB(void* cv, int32_t* rcode, YSSRV_CURSOR* cursor, char* msgId, char* msgText) {
    Begin(rcode, msgId, msgText);
    if (cursor == nullptr)
        return MissingRecord(rcode, msgText, kClsItb);
    DBAP_CURSOR_STATE* state = cursor->state;
    // Closing a cursor without a state succeeds with the rcode 0 from Begin, so a second close
    // does no harm.
    if (state == nullptr)
        return;
    Call(
        cv, kClsItb, kCursorRequestSize, rcode, msgId, msgText,
        [&](Request& r) { r.PutU32(kFieldsAt, state->serverCursor); }, [](const AnswerView&) {});
    // Closed on the client side whatever the outcome.
    FreeKept(Client(cv), state);
    // Must come last: the request reads serverCursor and FreeKept reads the batch pointer from
    // this segment.
    FreeState(Client(cv), cursor);
}
