// Multi-item requests of the analysis calls: a fixed part, a count and the caller's items, with an
// answer that carries the items back in the same stride (from 324 unless the layout says otherwise). Counts that are negative or that
// a 16-bit count field cannot carry are refused (rcode 16, nothing sent); an answer that does not
// hold every item sent is malformed and no item is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "ana_frame.h"

namespace lumvw {

struct ItemLayout {
    uint64_t fixed;  // the block without items
    size_t countAt;
    size_t itemsAt;
    size_t size;     // bytes of one item, in the request and in the answer
    bool shortCount; // the count field carries 16 bits
    size_t answerAt = 324; // the first item of the answer
};

using ItemHeadWriter = std::function<void(BlockWriter&)>;
using ItemWriter = std::function<void(BlockWriter&, size_t at, size_t i)>;
// Null: the answer carries nothing back.
using ItemReader = std::function<void(const BlockReader&, size_t at, size_t i)>;
// The answer's fields before its first item, read once the items have been; REQUIRES they lie
// before `answerAt` (the answer is checked to hold every item).
using ItemHeadReader = std::function<void(const BlockReader&)>;

void MultiItem(AnaCall& call, const ItemLayout& layout, int32_t count, const void* items, const ItemHeadWriter& head,
               const ItemWriter& put, const ItemReader& take, const ItemHeadReader& takeHead = nullptr);

// A fixed-width answer text into a caller field of `width` bytes (at most width - 1 and a NUL).
void TakeText(const BlockReader& block, size_t at, size_t width, char* out);
uint32_t TakeU32(const BlockReader& block, size_t at);
// A 32-bit answer word into a caller's long output; a null output is skipped.
inline void PutLong(int32_t* out, uint32_t value) {
    if (out != nullptr)
        *out = static_cast<int32_t>(value);
}
// The same for an unsigned long (DWORD) output.
inline void PutLong(uint32_t* out, uint32_t value) {
    if (out != nullptr)
        *out = value;
}

// The field key of the segment-column field calls: 324 aggregation id, 328 schema (40), 368 table (40).
void SegColFieldKey(BlockWriter& w, uint32_t aggId, const char* schemaName, const char* tableName);

} // namespace lumvw
