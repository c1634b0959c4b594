/*
 * Builds a request as a chain of linked blocks, one record per call, then hands the whole chain
 * over to be sent. EnsureOpChain sets up the caller's anchor, AppendOpChainRecord fills the last
 * block or grows the chain, and SendOpChain closes the blocks and gives up ownership of them. The
 * anchor carries the chain from call to call. Appending and sending read through it without a null
 * check, so EnsureOpChain must have succeeded first. A step that fails leaves the anchor null, and
 * the next EnsureOpChain then starts a new chain.
 */
#include "dic_op_chain.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "dic_list.h"

namespace lumvw {
namespace {

// The holder's first word, which both holder forms share (the segment is zeroed when taken).
void*& FirstOf(void* holder) {
    static_assert(offsetof(DICChainHolder, first) == 0);
    return *static_cast<void**>(holder);
}

void CloseBlock(void* block) {
    // With 16 bytes used the length becomes 356. A block already closed on overflow gets the same
    // value again when the chain is sent, so closing twice changes nothing.
    PutHeldU32(block, kLengthAt, static_cast<uint32_t>(kChainRecordsAt) + HeldU32(block, kChainBytesAt));
}

} // namespace

void CloseChainBlocks(void* first) {
    for (void* block = first; block != nullptr; block = LumcGetNextBlock(block))
        CloseBlock(block);
}

void* StartOpBlock(Call& call, uint32_t size, Memory memory) {
    void* block = call.NewSegment(size, memory);
    if (block == nullptr)
        return nullptr;
    StartOpHead(block, size, size, call.row().op);
    return block;
}

void* LastChainBlock(void* first) {
    void* last = first;
    while (void* next = LumcGetNextBlock(last))
        last = next;
    return last;
}

void LinkChainBlock(void* last, void* next) {
    LumcSetNextBlock(last, next);
    PutHeldU32(last, kLinkAt, kLinkFollows);
}

void FreeOpChain(PUMCVT* cv, void** ca) {
    if (*ca == nullptr)
        return;
    // The blocks go first because the pointer to them lives in the holder.
    DICAPFreeBlockChain(cv, FirstOf(*ca));
    int32_t rc = 0;
    FRESG0(cv, &rc, ca);
    *ca = nullptr;
}

bool EnsureOpChain(Call& call, void** ca, const OpChainForm& form) {
    if (*ca != nullptr)
        return true;
    void* holder = call.NewSegment(form.holderSize, Memory::kTagAllocator);
    if (holder == nullptr)
        return false;
    // Anchoring the holder before the first block exists lets the failure branch below release it
    // through FreeOpChain.
    FirstOf(holder) = nullptr;
    *ca = holder;
    void* first = StartOpBlock(call, kChainBlockSize, Memory::kTagAllocator);
    if (first == nullptr) {
        FreeOpChain(call.cv(), ca);
        return false;
    }
    FirstOf(holder) = first;
    return true;
}

bool AppendBlockRecord(Call& call, void* first, uint32_t blockSize, Memory memory, size_t countAt,
                       std::string_view record) {
    void* last = LastChainBlock(first);
    uint32_t used = HeldU32(last, kChainBytesAt);
    // An open block of 33108 bytes has room for 32768 record bytes; one more opens another block.
    // The allocation comes before any write, which keeps the chain intact on failure.
    if (kChainRecordsAt + used + record.size() > HeldU32(last, kLengthAt)) {
        void* fresh = StartOpBlock(call, blockSize, memory);
        if (fresh == nullptr)
            return false;
        LinkChainBlock(last, fresh);
        CloseBlock(last);
        last = fresh;
        used = 0;
    }
    if (!record.empty())
        std::memcpy(static_cast<uint8_t*>(last) + kChainRecordsAt + used, record.data(), record.size());
    PutHeldU32(last, kChainBytesAt, used + static_cast<uint32_t>(record.size()));
    PutHeldU32(last, kChainInBlockAt, HeldU32(last, kChainInBlockAt) + 1);
    PutHeldU32(first, countAt, HeldU32(first, countAt) + 1);
    return true;
}

bool AppendOpChainRecord(Call& call, void** ca, std::string_view record) {
    if (record.size() > kChainRecordMax) {
        call.Fail(kRecordTooLargeText);
        FreeOpChain(call.cv(), ca);
        return false;
    }
    if (!AppendBlockRecord(call, FirstOf(*ca), kChainBlockSize, Memory::kTagAllocator, kChainAppendedAt, record)) {
        FreeOpChain(call.cv(), ca);
        return false;
    }
    return true;
}

bool SendOpChain(Call& call, void** ca, const OpChainForm& form, uint32_t* done, AnswerChain* answer) {
    void* first = FirstOf(*ca);
    CloseChainBlocks(first);
    PutHeldU32(first, kChainCountAt, HeldU32(first, kChainAppendedAt));
    char* path = nullptr;
    uint32_t rc = 0;
    GetCurrentPath(call.cv(), &rc, &path);
    if (rc != 0) {
        call.SetRcode(static_cast<int32_t>(rc));
        FreeOpChain(call.cv(), ca);
        return false;
    }
    DumpBlockChain(form.dumpLevel, form.dumpTitle, first);
    const std::string name(path);
    // Clearing the word first makes FreeOpChain release the holder without the blocks, which stay
    // reachable through the local pointer.
    FirstOf(*ca) = nullptr; // the engine base library's from here on
    FreeOpChain(call.cv(), ca);
    return call.SendAndWait(first, name.c_str(), answer, nullptr, done);
}

} // namespace lumvw
