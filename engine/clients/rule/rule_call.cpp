/*
 * Builds the request blocks of the rule service and turns its answers into a return code and
 * message texts for the caller. BeginNamedRequest refuses names that do not fit, then lets
 * RequestSegment allocate a zeroed block, write its head and fill in the selector and names. The
 * segment owns that block and gives it back in its destructor. After the exchange, TakeAnswerAll16
 * checks the transport code before the status in the answer, and the first failure found decides
 * the message.
 */
#include "rule_call.h"

#include <cstdio>
#include <cstring>

#include "block_chain.h"
#include "little_endian.h"

namespace lumvwdic_rule {

void FreeChain(PUMCVT* cv, void* first) {
    lumc::FreeBlockChain(cv, first);
}

void PutRequestHead(void* block, uint32_t size, uint16_t op) {
    auto* b = static_cast<uint8_t*>(block);
    b[kOrderAt] = kOrderLittle;
    lumc::PutU16LEAt(b + kCharsetAt, kCharsetSjis);
    b[kOrderAgainAt] = kOrderLittle;
    lumc::PutU16LEAt(b + kCharsetAgainAt, kCharsetSjis);
    lumc::PutU32LEAt(b + kFuncIdAt, kFuncRule);
    lumc::PutU32LEAt(b + kLengthAt, size);
    lumc::PutU32LEAt(b + kLinkAt, 0);
    lumc::PutU16LEAt(b + kOpAt, op);
}

// On failure block_ is reset to null, so the destructor has nothing to free. The clearing must
// come before PutRequestHead, which it would otherwise wipe, and PutName relies on the zeros.
bool RequestSegment::Allocate(uint32_t size, uint16_t op) {
    ASGSG0(cv_, &allocatorRc_, size, 0, &block_);
    if (allocatorRc_ != 0) {
        block_ = nullptr;
        return false;
    }
    std::memset(block_, 0, size);
    PutRequestHead(block_, size, op);
    LumcSetNextBlock(block_, nullptr);
    return true;
}

bool BeginNamedRequest(RequestSegment* request, uint32_t size, uint16_t op, bool namesFit, uint32_t selector,
                       const char* schemaName, const char* tableName, int32_t* rcode, char* msgText) {
    if (!namesFit) {
        NameTooLong(rcode, msgText, op);
        return false;
    }
    if (!request->Allocate(size, op)) {
        std::memcpy(msgText, kMemoryShortText, sizeof kMemoryShortText);
        *rcode = kRcError;
        return false;
    }
    request->PutU32(kSelectorAt, selector);
    request->PutName(kSchemaAt, kSchemaWidth, schemaName);
    request->PutName(kTableAt, kTableWidth, tableName);
    return true;
}

RequestSegment::~RequestSegment() {
    if (block_ != nullptr) {
        int32_t rc = 0;
        FRESG0(cv_, &rc, &block_);
    }
}

void RequestSegment::PutU32(size_t at, uint32_t value) {
    lumc::PutU32LEAt(static_cast<uint8_t*>(block_) + at, value);
}

// Copies at most width - 1 bytes and no terminator; the zeroed block supplies it. A null name
// leaves the field all zero.
void RequestSegment::PutName(size_t at, size_t width, const char* name) {
    if (name != nullptr)
        std::memcpy(static_cast<char*>(block_) + at, name, strnlen(name, width - 1));
}

// One byte is kept for the terminator: at width 8, a name of 7 characters fits and one of 8 does
// not. Null counts as fitting.
bool NameFits(const char* name, size_t width) {
    return name == nullptr || strnlen(name, width) < width;
}

// Writes up to maxChars characters plus a terminator, so buffer needs maxChars + 1 bytes. Longer
// text is cut.
void CopyOut(char* buffer, std::string_view text, size_t maxChars) {
    const size_t n = text.size() < maxChars ? text.size() : maxChars;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

void CopyTransportMessage(const AnswerView& answer, char* msgId, char* msgText) {
    CopyOut(msgId, answer.Field(kErrorIdAt, kErrorIdWidth), kCallerIdChars);
    CopyOut(msgText, answer.Field(kErrorTextAt, kCallerTextChars), kCallerTextChars);
}

void CopyServerMessage(const AnswerView& answer, char* msgId, char* msgText) {
    CopyOut(msgId, answer.Field(kAnswerIdAt, kAnswerIdWidth), kCallerIdChars);
    CopyOut(msgText, answer.Field(kAnswerTextAt, kCallerTextChars), kCallerTextChars);
}

void OwnText(char* msgText, std::string_view text) {
    CopyOut(msgText, text, kCallerTextChars);
}

void Malformed(int32_t* rcode, char* msgText, uint16_t op) {
    char text[80];
    std::snprintf(text, sizeof text, "Malformed answer of the rule service (op %u).", unsigned{op});
    *rcode = kRcError;
    OwnText(msgText, text);
}

void NameTooLong(int32_t* rcode, char* msgText, uint16_t op) {
    char text[80];
    std::snprintf(text, sizeof text, "A name is too long for the request of the rule service (op %u).", unsigned{op});
    *rcode = kRcError;
    OwnText(msgText, text);
}

bool TakeAnswerAll16(const Exchange& exchange, uint16_t op, int32_t* rcode, char* msgId, char* msgText) {
    const AnswerView answer = exchange.answer();
    const uint32_t rc = exchange.transportRcode();
    if (rc != 0) {
        // Only these two transport codes have their message copied from the answer. Any other
        // nonzero code sets rcode and leaves both message buffers untouched.
        if (rc == static_cast<uint32_t>(kRcError) || rc == static_cast<uint32_t>(kRcClosed))
            CopyTransportMessage(answer, msgId, msgText);
        *rcode = kRcError;
        return false;
    }
    int16_t status = 0;
    if (!answer.I16(kStatusAt, &status)) {
        Malformed(rcode, msgText, op);
        return false;
    }
    if (status != 0) {
        CopyServerMessage(answer, msgId, msgText);
        *rcode = kRcError;
        return false;
    }
    return true;
}

void Trace(const char* format, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5) {
    PUMCJDBG(kTraceLevel, format, a1, a2, a3, a4, a5);
}

} // namespace lumvwdic_rule
