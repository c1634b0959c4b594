// Request chains that a caller's word holds over several calls (entry sequences, category and
// base-line records): blocks of the request's op, linked through their segment headers with the
// wire link word 1 in every block but the last, dumped block by block before the send, sent whole,
// and freed with the word cleared whatever the send gave.
//
//   void* last = LastChainBlock(*word);
//   if (full(last)) {
//       void* fresh = NewChainBlock(call, kBlockSize, kHeadLength);   // the allocator's rcode on failure
//       if (fresh == nullptr) return FreeHeldChain(call.cv(), word);
//       LinkChainBlock(last, fresh);
//   }
//   ...
//   DumpChainBlocks(3, "(DICAPSetEntrySeq)sbuff", *word);
//   AnswerChain answer;
//   if (SendHeldChain(call, word, &answer)) ...   // *word is NULL from here on
#pragma once

#include <cstdint>

#include "ana_frame.h"
#include "dic_op_chain.h"

namespace lumvw {

// A segment of `size` bytes, zeroed whole, with the header (length `length`) and the row's op at
// 32; null with the allocator's rcode in the call and no message.
void* NewChainBlock(AnaCall& call, uint32_t size, uint32_t length);
// LastChainBlock and LinkChainBlock come with dic_op_chain.h, which the dictionary frame's chains share.
// One PUMCJDMP at `level` of every block from `first`, titled `title`, over the block's length at
// 12 read as 16 bits.
void DumpChainBlocks(int32_t level, const char* title, const void* first);
// Sends the chain that *word holds by the row's transport and rule; the chain is freed and *word
// cleared whatever the outcome. True (rcode 0) with the answer in *answer.
bool SendHeldChain(AnaCall& call, void** word, AnswerChain* answer);
// Frees the chain that *word holds (none: nothing) and clears the word.
void FreeHeldChain(PUMCVT* cv, void** word);

} // namespace lumvw
