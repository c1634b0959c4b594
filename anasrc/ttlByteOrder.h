// Big-endian fixed-length numbers of the aggregation engine: group keys that must order byte by
// byte as their numbers do, and the words of the engine's work files. Every Put has its Get; a
// Get looks only at bytes in [p, limit - 1] and answers false when the number does not lie wholly
// inside.
#pragma once

#include <stdint.h>

// REQUIRES: dst has room for 4 bytes.
inline void ttlPutBigEndian32(unsigned char* dst, uint32_t value) {
    dst[0] = static_cast<unsigned char>(value >> 24);
    dst[1] = static_cast<unsigned char>(value >> 16);
    dst[2] = static_cast<unsigned char>(value >> 8);
    dst[3] = static_cast<unsigned char>(value);
}

inline bool ttlGetBigEndian32(const unsigned char* p, const unsigned char* limit, uint32_t* value) {
    if (p > limit || limit - p < 4)
        return false;
    *value = (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
             (static_cast<uint32_t>(p[2]) << 8) | p[3];
    return true;
}
