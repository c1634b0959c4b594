// The 64-bit finaliser both grouping indexes hash their keys through: every input bit reaches
// every output bit, so a table can take any bits of the result as its slot. Also the ring both
// indexes keep the hashes of the records hinted ahead in, and the fetch of a line ahead of its use.
#pragma once

#include <cstddef>
#include <cstdint>

// Starts bringing in the cache line of `at` (any address; nothing is read). GCC 12 drops a
// __builtin_prefetch in a helper that returns nothing once it finds the helper free of side
// effects, and the call with it: a walk that fetches ahead through such a helper fetches nothing.
inline void ttlFetchLine(const void* at) {
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(at)));
}

// Indexed nodes from which hints ahead pay: a smaller tree or trie stays in the caches.
inline constexpr size_t kTtlHintedNodes = 4096;

// The look-up hashes of the last Ring hinted records (Width at most each), whose memory is
// fetched some hints after their own.
template <size_t Ring, size_t Width> struct TtlHintRing {
    struct Entry {
        int32_t count;
        uint64_t hashes[Width];
        const void* owner; // the index the hashes belong to, where several share one ring
    };
    Entry entries[Ring] = {};
    size_t next = 0;

    // The entry of the record hinted now, which held the one hinted Ring hints before.
    Entry& Current() { return entries[next]; }
    // The record hinted `lag` hints before this one (0 < lag < Ring).
    const Entry& Before(size_t lag) const { return entries[(next + Ring - lag) % Ring]; }
    void Advance() { next = (next + 1) % Ring; }
};

inline uint64_t ttlHashMix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}
