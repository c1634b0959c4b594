#include "ana_held_chain.h"

#include <utility>

namespace lumvw {

void* NewChainBlock(AnaCall& call, uint32_t size, uint32_t length) {
    void* block = call.NewSegment(size, AnaMemory::kEngine);
    if (block == nullptr)
        return nullptr;
    StartOpHead(block, size, length, call.row().op);
    return block;
}

void DumpChainBlocks(int32_t level, const char* title, const void* first) {
    for (const void* block = first; block != nullptr; block = LumcGetNextBlock(block))
        PUMCJDMP(level, title, block, HeldU16(block, kLengthAt));
}

bool SendHeldChain(AnaCall& call, void** word, AnswerChain* answer) {
    // The request frees the chain once reqstr has written it, or at once when nothing goes out.
    return call.Exchange(Request::Adopt(call.cv(), std::exchange(*word, nullptr)), answer);
}

void FreeHeldChain(PUMCVT* cv, void** word) {
    if (*word != nullptr)
        DICAPFreeBlockChain(cv, *word);
    *word = nullptr;
}

} // namespace lumvw
