/*
 * Walks a chain of answer blocks one record per call and keeps its place inside the chain itself:
 * *ca points at the block being read, and that block stores the index of the last record
 * delivered. The first call sends the request and delivers record 1; later calls raise the index
 * and move to the next block when one is used up. The index is stored only after the record was
 * read. A caller that got a chain must go on with op 1 until a call fails or ends the list, or
 * pass op 2, to have it freed.
 */
#include "ana_sumobj_chain.h"

#include "little_endian.h"

namespace lumvw {
namespace {

constexpr size_t kSumObjTotalAt = 34;
constexpr size_t kSumObjStrideAt = 38;
constexpr size_t kSumObjInBlockAt = 312;
constexpr size_t kSumObjIndexAt = 314;
constexpr size_t kSumObjRecordsAt = 324;

void FreeChain(PUMCVT* cv, void** ca) {
    if (*ca != nullptr)
        DICAPFreeBlockChain(cv, *ca);
    *ca = nullptr;
}

// Reads record `index` (from 1) of `block`; the count at 34 goes out first.
bool Deliver(const BlockReader& block, int16_t index, uint32_t recordSize,
             const AnaRecordReader& read, int32_t* count) {
    int16_t total = 0;
    int16_t stride = 0;
    if (!block.I16(kSumObjTotalAt, &total) || !block.I16(kSumObjStrideAt, &stride))
        return false;
    if (count != nullptr)
        *count = total;
    // An index of 32767 raised by one wraps to -32768 as a 16-bit value and is refused here,
    // before it can become a huge offset.
    if (index < 1 || stride <= 0)
        return false;
    // With a stride of 300, record 3 starts at 324 + 2 * 300 = 924. The stride may exceed
    // recordSize; the rest of the record is then skipped.
    const size_t at = kSumObjRecordsAt + static_cast<size_t>(index - 1) * static_cast<size_t>(stride);
    size_t size = recordSize;
    return block.Has(at, recordSize) && read(block, at, &size);
}

void PutIndex(void* block, int16_t index) {
    lumc::PutU16LEAt(static_cast<uint8_t*>(block) + kSumObjIndexAt, static_cast<uint16_t>(index));
}

} // namespace

void SumObjChainList(AnaCall& call, int32_t op, void** ca, uint32_t recordSize, const AnaRequestBuilder& build,
                     const AnaRecordReader& read, int32_t* count) {
    PUMCVT* cv = call.cv();
    if (op == 2)
        return FreeChain(cv, ca);
    if (*ca == nullptr) {
        AnswerChain answer;
        if (!call.Exchange(build(call), &answer))
            return;
        const BlockReader block(answer.first());
        int16_t total = 0;
        // The test at 314 is for PutIndex, which writes there without a check of its own.
        if (!block.I16(kSumObjTotalAt, &total) || !block.Has(kSumObjIndexAt, 2))
            return call.Malformed();
        if (total <= 0) {
            if (count != nullptr)
                *count = total;
            return call.SetRcode(kRcNoData);
        }
        if (!Deliver(block, 1, recordSize, read, count))
            return call.Malformed();
        PutIndex(answer.first(), 1);
        if (op == 1)
            *ca = answer.Release();
        return;
    }
    if (op != 1)
        return;
    // The lambda gives every early return one way out, to the cleanup behind it.
    [&] {
        int16_t index = 0;
        int16_t inBlock = 0;
        const BlockReader kept(*ca);
        if (!kept.I16(kSumObjIndexAt, &index) || !kept.I16(kSumObjInBlockAt, &inBlock))
            return call.Malformed();
        index = static_cast<int16_t>(index + 1);
        if (index > inBlock) {
            // The successor must be fetched before the block is freed. *ca moves on first too, so
            // the cleanup never meets the freed block.
            void* next = LumcGetNextBlock(*ca);
            void* left = *ca;
            *ca = next;
            int32_t rc = 0;
            FRESG0(cv, &rc, &left);
            if (next == nullptr)
                return call.SetRcode(kRcNoData);
            int16_t fresh = 0;
            // The new block's own index is the starting point: a stored 0 makes its record 1 the
            // next one.
            if (!BlockReader(next).I16(kSumObjIndexAt, &fresh))
                return call.Malformed();
            index = static_cast<int16_t>(fresh + 1);
        }
        if (!Deliver(BlockReader(*ca), index, recordSize, read, count))
            return call.Malformed();
        PutIndex(*ca, index);
    }();
    if (!call.ok())
        FreeChain(cv, ca);
}

void TrimmedOut(char* dst, const BlockReader& block, size_t at, size_t width) {
    if (dst != nullptr)
        DICAPCopyTrimmed(dst, reinterpret_cast<const char*>(block.bytes() + at), static_cast<int32_t>(width));
}

void U32Out(int32_t* dst, const BlockReader& block, size_t at) {
    uint32_t value = 0;
    if (dst != nullptr && block.U32(at, &value))
        *dst = static_cast<int32_t>(value);
}

} // namespace lumvw
