// A chain of segments freed block by block through the exported FRESG0, each next-block link read
// before its block goes. Header-only, so that the client libraries above the engine base library
// (dictionary, mart, rule) share it with nothing more than the exports they already link.
#pragma once

#include <cstdint>

#include "lumcsysc.h"

namespace lumc {

// Frees every block of the chain from `first` (null: nothing).
inline void FreeBlockChain(PUMCVT* cv, void* first) {
    while (first != nullptr) {
        void* next = LumcGetNextBlock(first);
        int32_t rc = 0;
        FRESG0(cv, &rc, &first);
        first = next;
    }
}

} // namespace lumc
