// A first-fit chain of free chunks inside one block: the allocator's 64 KiB pools and its
// management area both carve their pieces this way.
//
// Block layout (native byte order; the block never leaves the process):
//   offset 0: u32 first free chunk (0 = none) | u32 spare | u32 block size | u32 chunks handed out
//   offset 16..: chunks. A free chunk begins with u32 offset of the next free chunk (0 = end) and
//   u32 its own size. Free chunks are kept in address order and merged with free neighbours, so
//   two free chunks never touch.
// Every chunk size and offset is a multiple of kChunkUnit, which keeps the pieces 16-byte aligned
// when the block itself is.
#pragma once

#include <cstdint>

namespace lumc {

inline constexpr uint32_t kChainHeaderSize = 16;
inline constexpr uint32_t kChunkUnit = 16;
// What PUMCAPAD writes into freed chunks, behind their first 8 bytes.
inline constexpr uint8_t kFreedFill = 0x40;

constexpr uint32_t RoundUpToChunk(uint64_t n) {
    return static_cast<uint32_t>((n + kChunkUnit - 1) / kChunkUnit * kChunkUnit);
}

class FreeChain {
public:
    // REQUIRES: size >= kChainHeaderSize + kChunkUnit, a multiple of kChunkUnit. Makes the block one
    // free chunk behind its header.
    static void Init(void* block, uint32_t size);

    // First fit: takes `size` bytes (a multiple of kChunkUnit) and returns their offset, or 0 when
    // no free chunk is large enough. The front of the chunk found is used; the rest stays free.
    static uint32_t Carve(void* block, uint32_t size);

    // Returns the chunk [offset, offset+size) to the chain, merging with its free neighbours; with
    // `fill`, its bytes after the first 8 become kFreedFill first.
    static void Release(void* block, uint32_t offset, uint32_t size, bool fill);

    // Grows the used chunk at `offset` from oldSize to newSize by taking the front of the free
    // chunk right behind it; false (nothing changed) when there is none or it is too small.
    static bool GrowInPlace(void* block, uint32_t offset, uint32_t oldSize, uint32_t newSize);

    // True when the chain is one free chunk spanning the whole block.
    static bool IsEmpty(const void* block);

    static uint32_t BlockSize(const void* block);
    static uint32_t HandedOut(const void* block);
    static void CountHandedOut(void* block, int delta);

    // Consistency of the chain: ordered, inside the block, sizes in units, no touching chunks.
    static bool Check(const void* block);
};

}  // namespace lumc
