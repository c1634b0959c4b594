// What the three functions of the rule service share: the request segment, the synchronous send on
// the current path, the limit-checked view of an answer block, and the copies into the caller's
// message buffers.
//
//   RequestSegment request(cv);
//   if (!request.Allocate(kExpressionSize, kOpExpression)) ...    // memory short; else zero-filled,
//                                                                  // header and op
//   request.PutU32(kSelectorAt, selector); request.PutName(kSchemaAt, kSchemaWidth, schema);
//   Exchange exchange(cv, request.block());                        // PUMCCRPA and reqstr
//   AnswerView answer = exchange.answer();                         // freed with the exchange
//
// Every answer is read through AnswerView, which looks only at the bytes its header's length gives
// (an answer without a header has length 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "answer_exchange.h"
#include "lumcsysc.h"
#include "rule_format.h"

namespace lumvwdic_rule {

// Frees every block of a chain, following the next-block links (each read before its block goes).
void FreeChain(PUMCVT* cv, void* first);

// A zero-filled request segment with the header (FUNC_ID, length, no link) and the op code.
class RequestSegment {
public:
    explicit RequestSegment(PUMCVT* cv) : cv_(cv) {}
    RequestSegment(const RequestSegment&) = delete;
    RequestSegment& operator=(const RequestSegment&) = delete;
    ~RequestSegment();

    // false with the allocator's rcode kept when the segment cannot be had.
    bool Allocate(uint32_t size, uint16_t op);
    explicit operator bool() const { return block_ != nullptr; }
    // The allocator's rcode when the segment could not be had.
    int32_t allocatorRcode() const { return allocatorRc_; }
    void* block() const { return block_; }
    // REQUIRES: the field lies inside the block.
    void PutU32(size_t at, uint32_t value);
    // REQUIRES: the name (null: empty) is shorter than `width`.
    void PutName(size_t at, size_t width, const char* name);

private:
    PUMCVT* cv_;
    void* block_ = nullptr;
    int32_t allocatorRc_ = 0;
};

// The common head of the expression and condition requests. Nothing is built when a name does not
// fit its field (rcode 16, this library's text); a segment that cannot be had gives rcode 16 with the
// memory-shortage text. true with the selector, schema and table name in the request.
bool BeginNamedRequest(RequestSegment* request, uint32_t size, uint16_t op, bool namesFit, uint32_t selector,
                       const char* schemaName, const char* tableName, int32_t* rcode, char* msgText);

// Writes the 32-byte header and the op code of a block of `size` bytes (the link word 0).
void PutRequestHead(void* block, uint32_t size, uint16_t op);

// Requests go out and answers are read through the engine base's shared exchange and answer view.
using lumc::AnswerView;
using lumc::Exchange;

// True when a name (null: empty) is shorter than its field.
bool NameFits(const char* name, size_t width);

// Copies `text` into a caller buffer, cut to `maxChars`, with a NUL.
void CopyOut(char* buffer, std::string_view text, size_t maxChars);

// The message of an answer into the caller's buffers: the transport's error answer (id at 36, text at
// 46) or the server's (id at 44, text at 56).
void CopyTransportMessage(const AnswerView& answer, char* msgId, char* msgText);
void CopyServerMessage(const AnswerView& answer, char* msgId, char* msgText);

// A text of this library in MsgText (MsgID left as it is).
void OwnText(char* msgText, std::string_view text);
// rcode 16 with this library's text for an answer it cannot read, or a name too long for its field.
void Malformed(int32_t* rcode, char* msgText, uint16_t op);
void NameTooLong(int32_t* rcode, char* msgText, uint16_t op);

// The outcome rule of the expression and condition requests: every failure is rcode 16, with the
// transport's message for its rcodes 16 and 20 and the server's for a non-zero status. true (rcode
// untouched) when the server answered with status 0.
bool TakeAnswerAll16(const Exchange& exchange, uint16_t op, int32_t* rcode, char* msgId, char* msgText);

// The memory-shortage text of the rule service: 40 Shift_JIS bytes and the NUL.
inline constexpr char kMemoryShortText[] =
    "\x83\x81\x83\x82\x83\x8a\x8f\xe3\x82\xcc\x97\xcc\x88\xe6\x82\xaa\x95\x73\x91\xab\x82\xb5\x82\xc4\x82\xa2"
    "\x82\xdc\x82\xb7\x81\x44\x81\x69\x82\x76\x82\x72\x81\x6a";
static_assert(sizeof kMemoryShortText == 41);

// Debug-trace record at level 9 (a format with up to five numbers or texts).
void Trace(const char* format, intptr_t a1 = 0, intptr_t a2 = 0, intptr_t a3 = 0, intptr_t a4 = 0, intptr_t a5 = 0);

} // namespace lumvwdic_rule
