// The block-chain list of the summary-object calls. It differs from the frame's block-chain list:
// the answer's record count is the i16 at 34 (not the block's count at 312), records lie at the
// block's own stride (i16 at 38), a first call with an op other than 1 delivers the first record
// and keeps nothing, and an op other than 1 or 2 on an open list changes nothing.
//
//   ca zero, op 2        nothing sent, rcode 0
//   ca zero, other op    send; count at 34 <= 0: rcode 10; else record 1, kept only for op 1
//   ca set, op 1         next record (index at 314 against the block's count at 312), moving on
//                        along the chain and freeing each block left; rcode 10 at its end
//   ca set, op 2         the chain freed, ca zero
//   ca set, other op     nothing
// A record or stride outside its block is a malformed answer; every failure frees the chain.
#pragma once

#include <cstdint>

#include "ana_list.h"

namespace lumvw {

// `recordSize`: the bytes of the record that `read` takes. *count (when given) receives the i16 at
// 34 of the block being read, on every read.
void SumObjChainList(AnaCall& call, int32_t op, void** ca, uint32_t recordSize, const AnaRequestBuilder& build,
                     const AnaRecordReader& read, int32_t* count = nullptr);

// Record readers' helpers: a fixed-width text through DICAPCopyTrimmed (dst holds width + 1
// bytes) and a u32, each skipped for a null output. REQUIRES the field inside the block.
void TrimmedOut(char* dst, const BlockReader& block, size_t at, size_t width);
void U32Out(int32_t* dst, const BlockReader& block, size_t at);

} // namespace lumvw
