// The op-driven request chain: a caller fills a chain of 33108-byte blocks one record per call
// (op 1) and sends it with a closing call (op 2); the table-condition and quota calls use it.
//
// Anchor: a DICChainHolder segment whose first word points to the first block (NULL once the
// chain has been handed to SendRequest). The table-condition holders carry a zero word behind the
// pointer; the quota holder is the pointer alone.
// Blocks (DICChainBlock): 12 length (33108 while open, 340 + bytes used once closed) | 16 link |
//   32 u16 op (every block) | 324 u32 total (first block, copied from 328 when sent; 0 in later
//   blocks) | 328 u32 appended (first block) | 332 u32 records in the block | 336 u32 bytes used |
//   340.. records back to back.
//
// Every failing step frees the whole chain (unless SendRequest has taken it) and the holder and
// clears the anchor, so a failed call always leaves the anchor NULL.
#pragma once

#include <cstdint>
#include <string_view>

#include "dic_frame.h"

namespace lumvw {

struct DICChainHolder {
    void* first;   // first block; NULL once handed over
    uint32_t word; // 0
};

struct OpChainForm {
    uint32_t holderSize; // sizeof(DICChainHolder), or sizeof(void*) for the pointer alone
    int32_t dumpLevel;   // level of the dump of every block before sending
    const char* dumpTitle;
};

// A zero-filled block of `size` bytes with its header (length `size`) and the row's op code; null
// (the `memory` form with the allocator's rcode) when memory is short.
void* StartOpBlock(Call& call, uint32_t size, Memory memory);

// The last block of the chain that begins with `first` (not null).
void* LastChainBlock(void* first);
// Links `next` behind `last`, the chain's last block: the segment link and the wire link word 1.
void LinkChainBlock(void* last, void* next);

// Appends `record` behind the records of the last block of the chain from `first`, or in a fresh
// block of `blockSize` bytes linked behind it when it does not fit; raises the block's record
// count (332) and bytes used (336) and the first block's u32 at `countAt`. False (nothing
// changed) when memory is short. REQUIRES the record to fit an empty block.
bool AppendBlockRecord(Call& call, void* first, uint32_t blockSize, Memory memory, size_t countAt,
                       std::string_view record);

// Closes every block of the chain from `first`: its length becomes 340 plus its bytes used.
void CloseChainBlocks(void* first);

// Makes sure the anchor holds a chain: a holder and a started first block carrying the row's op.
// A shortage gives the row's memory form with the allocator's rcode and leaves the anchor NULL.
bool EnsureOpChain(Call& call, void** ca, const OpChainForm& form);
// Appends `record` behind the records of the last block, or in a fresh block linked behind it
// when it does not fit (the last block is then closed). A record above 32768 bytes gives 16.
bool AppendOpChainRecord(Call& call, void** ca, std::string_view record);
// Closes every block, copies the appended count into the total, and hands the chain to
// SendRequest on the current path (rcode 4 without one); waits with `done` (null: a flag of the
// call) until the answer is in. The anchor is NULL afterwards whatever the outcome; true with the
// answer when its server rcode is 0.
bool SendOpChain(Call& call, void** ca, const OpChainForm& form, uint32_t* done, AnswerChain* answer);
// Frees the chain (when the holder still points to one) and the holder, and clears the anchor; a
// NULL anchor frees nothing.
void FreeOpChain(PUMCVT* cv, void** ca);

} // namespace lumvw
