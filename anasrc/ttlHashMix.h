// The 64-bit finaliser both grouping indexes hash their keys through: every input bit reaches
// every output bit, so a table can take any bits of the result as its slot.
#pragma once

#include <cstdint>

inline uint64_t ttlHashMix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}
