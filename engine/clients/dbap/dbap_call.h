// What the eleven functions share: the entry rule, the request segment, the synchronous send on the
// client's current path, the limit-checked view of an answer block, the outcome rule and this
// library's refusals.
//
//   Begin(rcode, msgId, msgText);                          // rcode 0, both buffers empty
//   Request request(cv);
//   if (!request.Allocate(kChkDbSize, kChkDb)) return NoMemory(rcode, msgText);
//   request.PutU32(kChkDbKindAt, kind); request.PutName(kChkDbNameAt, name);
//   Exchange exchange(cv, request.block());               // PUMCCRPA and reqstr; answer freed with it
//   if (TakeOutcome(exchange, kChkDb, rcode, msgId, msgText)) ... exchange.answer().U32(...)
//
// Every answer is read through AnswerView, which looks only at the bytes its header's length gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "answer_exchange.h"
#include "clients/lumvw_dbap.h"
#include "dbap_format.h"
#include "lumcsysc.h"

namespace lumvw_dbap {

// Frees every block of a chain, following the next-block links (each read before its block goes).
void FreeChain(PUMCVT* cv, void* first);

// Entry of every function.
void Begin(int32_t* rcode, char* msgId, char* msgText);

// A zero-filled request segment of exactly its block length, with the header and the function code.
// Every request is a segment: the engine base keeps a chain's links beside its blocks, in their
// segment headers, so it sends nothing else.
class Request {
public:
    explicit Request(PUMCVT* cv) : cv_(cv) {}
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;
    ~Request();

    // false when the segment cannot be had.
    bool Allocate(uint32_t length, uint32_t function);
    void* block() const { return block_; }
    // REQUIRES: the field lies inside the block.
    void PutU32(size_t at, uint32_t value);
    void PutBytes(size_t at, const void* bytes, size_t size);
    // REQUIRES: NameFits(name); a null name is empty.
    void PutName(size_t at, const char* name);
    // The u32 length and the bytes. REQUIRES: the block was sized for it.
    void PutCommand(size_t at, const DBAP_COMMAND& command);
    // The parameter's six words.
    void PutExprm(size_t at, const DBAP_EXPRM& parameter);

private:
    PUMCVT* cv_;
    void* block_ = nullptr;
    uint32_t length_ = 0;
};

// Requests go out and answers are read through the engine base's shared exchange and answer view.
using lumc::AnswerView;
using lumc::Exchange;

// The outcome rule: true (rcode 0) when the transport and the server both answered 0; otherwise the
// rcode and the message as the failure table gives them (20 the transport's message, any other
// transport rcode 22, the server's rcode with its message when its text is not empty, 16 for an answer
// too short to hold its rcode).
bool TakeOutcome(uint32_t transportRcode, const AnswerView& answer, uint32_t function, int32_t* rcode, char* msgId,
                 char* msgText);
inline bool TakeOutcome(const Exchange& exchange, uint32_t function, int32_t* rcode, char* msgId, char* msgText) {
    return TakeOutcome(exchange.transportRcode(), exchange.answer(), function, rcode, msgId, msgText);
}

// The one u32 result at 312 of the CHKDB and CNTSEL answers into *word (rcode 16 when the answer is
// too short for it).
void TakeWord(const AnswerView& answer, uint32_t function, int32_t* word, int32_t* rcode, char* msgText);

// The command and names of a SELECT request: rcode 16 (false) for a missing command (or a text
// missing behind a non-zero length) or a name too long for its field.
bool CheckSelect(const DBAP_COMMAND* command, const char* dbName, uint32_t function, int32_t* rcode, char* msgText);

// True when a name (null: empty) fits its 40-byte field with its NUL.
bool NameFits(const char* name);
// The column count of the caller's column information; false when it is negative.
bool ColumnCount(const yssrv_values* values, uint32_t* count);
// The bitmap bytes of a record of `columns` columns.
constexpr uint32_t BitmapBytes(uint32_t columns) {
    return (columns + 7) / 8;
}

// Copies `text` into a caller buffer, cut to `maxChars`, with a NUL.
void CopyOut(char* buffer, std::string_view text, size_t maxChars);

// rcode 12 with the memory text.
void NoMemory(int32_t* rcode, char* msgText);
// rcode 16 with this library's text: an answer it cannot read, a name too long for its field, a
// missing record or a negative column count, a command too long for a block.
void Malformed(int32_t* rcode, char* msgText, uint32_t function);
void NameTooLong(int32_t* rcode, char* msgText, uint32_t function);
void MissingRecord(int32_t* rcode, char* msgText, uint32_t function);
void BadColumnCount(int32_t* rcode, char* msgText, uint32_t function);
void CommandTooLong(int32_t* rcode, char* msgText, uint32_t function);

// The block length of a request with a command: base + 16 * entries + the command's length; false
// when it does not fit 32 bits.
bool CommandRequestLength(uint32_t base, uint32_t entries, uint32_t commandLength, uint32_t* length);

// Builds the request of `length` bytes with `fill(Request&)`, sends it and hands the answer to
// `take(const AnswerView&)` when the outcome is 0. An allocation failure gives rcode 12, nothing sent.
template <class Fill, class Take>
void Call(void* cv, uint32_t function, uint32_t length, int32_t* rcode, char* msgId, char* msgText, Fill fill,
          Take take) {
    PUMCVT* client = static_cast<PUMCVT*>(cv);
    Request request(client);
    if (!request.Allocate(length, function))
        return NoMemory(rcode, msgText);
    fill(request);
    Exchange exchange(client, request.block());
    if (TakeOutcome(exchange, function, rcode, msgId, msgText))
        take(exchange.answer());
}

} // namespace lumvw_dbap
