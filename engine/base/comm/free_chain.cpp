/*
 * Manages free space inside a caller's block purely through 32-bit offsets stored in the block
 * itself, so the functions keep no state of their own. Init must run first; Carve and GrowInPlace
 * then take space from the front of a free chunk through TakeFront, and Release puts it back in
 * address order. Used chunks carry no size, so the caller must remember it and pass it to Release
 * and GrowInPlace. The handed-out count is separate: only CountHandedOut changes it after Init.
 */
#include "free_chain.h"

#include <cstring>

namespace lumc {
namespace {

inline constexpr uint32_t kFirstFreeAt = 0;
inline constexpr uint32_t kBlockSizeAt = 8;
inline constexpr uint32_t kHandedOutAt = 12;
inline constexpr uint32_t kChunkNextAt = 0;
inline constexpr uint32_t kChunkSizeAt = 4;
inline constexpr uint32_t kChunkLinkBytes = 8;

uint32_t Load(const void* block, uint32_t at) {
    uint32_t v;
    std::memcpy(&v, static_cast<const char*>(block) + at, sizeof v);
    return v;
}

void Store(void* block, uint32_t at, uint32_t v) { std::memcpy(static_cast<char*>(block) + at, &v, sizeof v); }

// The link that points at a chunk: the header's first-free word, or a free chunk's next word.
uint32_t LinkAt(uint32_t previous) { return previous == 0 ? kFirstFreeAt : previous + kChunkNextAt; }

void WriteChunk(void* block, uint32_t offset, uint32_t next, uint32_t size) {
    Store(block, offset + kChunkNextAt, next);
    Store(block, offset + kChunkSizeAt, size);
}

// Takes `taken` bytes from the front of the free chunk that `previous` links to; the rest of the
// chunk, if any, stays in the chain at the same place.
void TakeFront(void* block, uint32_t previous, uint32_t chunk, uint32_t taken) {
    // Both words are read before anything is written. `taken` must not exceed the chunk's size, or
    // the subtraction below would wrap. Taking 48 from a chunk of 240 at offset 16 leaves 192 at
    // offset 64; sizes in whole units guarantee the rest has room for its two link words.
    const uint32_t next = Load(block, chunk + kChunkNextAt);
    const uint32_t chunkSize = Load(block, chunk + kChunkSizeAt);
    if (chunkSize == taken) {
        Store(block, LinkAt(previous), next);
    } else {
        WriteChunk(block, chunk + taken, next, chunkSize - taken);
        Store(block, LinkAt(previous), chunk + taken);
    }
}

}  // namespace

void FreeChain::Init(void* block, uint32_t size) {
    std::memset(block, 0, kChainHeaderSize);
    Store(block, kFirstFreeAt, kChainHeaderSize);
    Store(block, kBlockSizeAt, size);
    // A 65536-byte block starts with one free chunk of 65520 bytes at offset 16.
    WriteChunk(block, kChainHeaderSize, 0, size - kChainHeaderSize);
}

uint32_t FreeChain::Carve(void* block, uint32_t size) {
    uint32_t previous = 0;
    for (uint32_t chunk = Load(block, kFirstFreeAt); chunk != 0; chunk = Load(block, chunk + kChunkNextAt)) {
        if (Load(block, chunk + kChunkSizeAt) >= size) {
            TakeFront(block, previous, chunk, size);
            return chunk;
        }
        previous = chunk;
    }
    // Offset 0 lies in the header, so it can never be mistaken for a chunk.
    return 0;
}

void FreeChain::Release(void* block, uint32_t offset, uint32_t size, bool fill) {
    // The first 8 bytes are left out because the chunk's next and size words go there.
    if (fill && size > kChunkLinkBytes) {
        std::memset(static_cast<char*>(block) + offset + kChunkLinkBytes, kFreedFill, size - kChunkLinkBytes);
    }
    uint32_t previous = 0;
    uint32_t next = Load(block, kFirstFreeAt);
    // Finds the free neighbours by address: `previous` ends up before the released chunk (0 =
    // none) and `next` behind it.
    while (next != 0 && next < offset) {
        previous = next;
        next = Load(block, next + kChunkNextAt);
    }
    // The merge with the chunk behind comes first, so that the merge in front can absorb the
    // combined size. With free chunks 16..48 and 96..256, releasing 48 bytes at 48 first gives
    // size 208, then one chunk of 240 at 16.
    if (next != 0 && offset + size == next) {
        size += Load(block, next + kChunkSizeAt);
        next = Load(block, next + kChunkNextAt);
    }
    // The link to `previous` already exists, so only its own next and size change.
    if (previous != 0 && previous + Load(block, previous + kChunkSizeAt) == offset) {
        WriteChunk(block, previous, next, Load(block, previous + kChunkSizeAt) + size);
        return;
    }
    WriteChunk(block, offset, next, size);
    Store(block, LinkAt(previous), offset);
}

bool FreeChain::GrowInPlace(void* block, uint32_t offset, uint32_t oldSize, uint32_t newSize) {
    const uint32_t behind = offset + oldSize;
    // REQUIRES: newSize is not below oldSize, or this wraps. Growing 64 bytes at offset 16 to 96
    // looks for a free chunk at 80 and takes 32 bytes from it.
    const uint32_t missing = newSize - oldSize;
    uint32_t previous = 0;
    uint32_t chunk = Load(block, kFirstFreeAt);
    while (chunk != 0 && chunk < behind) {
        previous = chunk;
        chunk = Load(block, chunk + kChunkNextAt);
    }
    // Also covers the end of the chain, since `behind` is never 0.
    if (chunk != behind) {
        return false;
    }
    if (Load(block, chunk + kChunkSizeAt) < missing) {
        return false;
    }
    TakeFront(block, previous, chunk, missing);
    return true;
}

bool FreeChain::IsEmpty(const void* block) {
    const uint32_t first = Load(block, kFirstFreeAt);
    // The handed-out count is not consulted; only the shape of the chain decides.
    return first == kChainHeaderSize && Load(block, first + kChunkSizeAt) + kChainHeaderSize == BlockSize(block);
}

uint32_t FreeChain::BlockSize(const void* block) { return Load(block, kBlockSizeAt); }
uint32_t FreeChain::HandedOut(const void* block) { return Load(block, kHandedOutAt); }
void FreeChain::CountHandedOut(void* block, int delta) {
    // Widened to a signed 64-bit value so that a negative delta subtracts.
    Store(block, kHandedOutAt, static_cast<uint32_t>(static_cast<int64_t>(HandedOut(block)) + delta));
}

bool FreeChain::Check(const void* block) {
    const uint32_t blockSize = BlockSize(block);
    uint32_t limit = kChainHeaderSize;  // the next chunk must begin beyond this
    uint64_t freeBytes = 0;
    for (uint32_t chunk = Load(block, kFirstFreeAt); chunk != 0; chunk = Load(block, chunk + kChunkNextAt)) {
        // Requiring each chunk to lie beyond the last one also ends the walk on a chain that loops
        // back.
        if (chunk < limit || chunk % kChunkUnit != 0 || chunk > blockSize - kChunkUnit) {
            return false;
        }
        const uint32_t size = Load(block, chunk + kChunkSizeAt);
        // The subtraction cannot wrap, because the test above has put chunk at least one unit
        // before the block's end.
        if (size == 0 || size % kChunkUnit != 0 || size > blockSize - chunk) {
            return false;
        }
        freeBytes += size;
        // A chunk of 48 at 16 sets the limit to 65, so a chunk at 64, which touches it, is
        // rejected.
        limit = chunk + size + 1;  // touching chunks would have been merged
    }
    return freeBytes <= blockSize - kChainHeaderSize;
}

}  // namespace lumc
