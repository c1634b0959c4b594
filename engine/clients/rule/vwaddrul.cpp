// DICAPAddBaseRule: base-rule records collected into a chain of fixed-size blocks, sent as one
// request once the announced number of records is in it.
#include <cstring>

#include "clients/lumvwdic_rule.h"
#include "little_endian.h"
#include "rule_call.h"

namespace lumvwdic_rule {
namespace {

uint32_t U32At(const void* block, size_t at) {
    const auto* b = static_cast<const uint8_t*>(block);
    uint32_t value = 0;
    lumc::GetU32LE(b + at, b + kBaseBlockSize, &value);
    return value;
}

void PutU32At(void* block, size_t at, uint32_t value) {
    lumc::PutU32LEAt(static_cast<uint8_t*>(block) + at, value);
}

// A new block: the whole of it zeroed (it goes out whole, so no stale bytes travel behind its
// records), its header, op code and rule value 1. Null with the allocator's rcode.
void* NewBlock(PUMCVT* cv, int32_t* rcode, uint32_t ruleValue1) {
    void* block = nullptr;
    ASGSG0(cv, rcode, kBaseBlockSize, 0, &block);
    if (*rcode != 0)
        return nullptr;
    std::memset(block, 0, kBaseBlockSize);
    PutRequestHead(block, kBaseBlockSize, kOpBaseRule);
    LumcSetNextBlock(block, nullptr);
    PutU32At(block, kRuleValue1At, ruleValue1);
    return block;
}

void Discard(PUMCVT* cv, void** chain) {
    FreeChain(cv, *chain);
    *chain = nullptr;
}

// Sends the chain and maps the outcome into the rcode and the message buffers.
void Send(PUMCVT* cv, int32_t* rcode, void* first, char* msgId, char* msgText) {
    for (void* block = first; block != nullptr; block = LumcGetNextBlock(block))
        PUMCJDMP(kDumpLevel, "(DICAPAddBaseRule)sbuff", block, static_cast<int32_t>(kBaseBlockSize));
    Exchange exchange(cv, first);
    const AnswerView answer = exchange.answer();
    const uint32_t rc = exchange.transportRcode();
    if (rc == static_cast<uint32_t>(kRcClosed)) {
        *rcode = kRcClosed;
        CopyTransportMessage(answer, msgId, msgText);
        return;
    }
    if (rc != 0) {
        *rcode = static_cast<int32_t>(rc);
        return;
    }
    int16_t status = 0;
    if (!answer.I16(kStatusAt, &status))
        return Malformed(rcode, msgText, kOpBaseRule);
    *rcode = status;
    if (status != 0 && !answer.Field(kAnswerTextAt, kCallerTextChars).empty())
        CopyServerMessage(answer, msgId, msgText);
}

} // namespace
} // namespace lumvwdic_rule

using namespace lumvwdic_rule;

extern "C" void DICAPAddBaseRule(PUMCVT* cv, int32_t* rcode, void** chain, uint32_t ruleValue1, uint32_t ruleValue2,
                                 uint32_t recordValue1, uint32_t announcedCount, uint32_t recordValue2,
                                 uint32_t recordValue3, const char* text, char* msgId, char* msgText) {
    *rcode = kRcOk;
    msgId[0] = '\0';
    msgText[0] = '\0';
    if (chain == nullptr) {
        *rcode = kRcError;
        OwnText(msgText, "No chain pointer for the base-rule records.");
        return;
    }
    const size_t length = text == nullptr ? 0 : strnlen(text, kRecordTextMax + 1);
    if (length > kRecordTextMax) {
        Discard(cv, chain);
        *rcode = kRcError;
        OwnText(msgText, "A base-rule text is longer than 31986 characters.");
        return;
    }

    if (*chain == nullptr) {
        void* first = NewBlock(cv, rcode, ruleValue1);
        if (first == nullptr)
            return;
        PutU32At(first, kRuleValue2At, ruleValue2);
        PutU32At(first, kAnnouncedAt, announcedCount);
        *chain = first;
    }
    void* first = *chain;
    void* last = first;
    while (void* next = LumcGetNextBlock(last))
        last = next;

    const size_t size = RecordSize(length);
    if (kRecordsAt + U32At(last, kBlockBytesAt) + size > kBaseBlockSize) {
        void* block = NewBlock(cv, rcode, ruleValue1);
        if (block == nullptr)
            return Discard(cv, chain);
        PutU32At(last, kLinkAt, 1);
        LumcSetNextBlock(last, block);
        last = block;
    }

    const uint32_t used = U32At(last, kBlockBytesAt);
    auto* record = static_cast<uint8_t*>(last) + kRecordsAt + used;
    lumc::PutU32LEAt(record, recordValue1);
    lumc::PutU32LEAt(record + 4, recordValue2);
    lumc::PutU32LEAt(record + 8, recordValue3);
    lumc::PutU16LEAt(record + 12, static_cast<uint16_t>(length));
    if (length > 0)
        std::memcpy(record + 14, text, length);
    PutU32At(last, kBlockBytesAt, used + static_cast<uint32_t>(size));
    PutU32At(last, kBlockCountAt, U32At(last, kBlockCountAt) + 1);
    const uint32_t count = U32At(first, kChainCountAt) + 1;
    PutU32At(first, kChainCountAt, count);

    // The announced count is the first call's; 0 never sends.
    if (count != U32At(first, kAnnouncedAt))
        return;
    Send(cv, rcode, first, msgId, msgText);
    Discard(cv, chain); // sent or failed, the records are gone
}
