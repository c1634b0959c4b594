// Little-endian fixed-length numbers: the byte order of the compiled rule files. Every Put has its
// Get; Gets read outside input, take the end of the readable bytes and only look at bytes in
// [p, limit - 1], returning false when the number does not lie wholly inside.
#pragma once

#include <stdint.h>

namespace qv::rule {

// REQUIRES: dst has room for 4 bytes.
inline void PutLittleEndian32(unsigned char* dst, uint32_t value) {
    dst[0] = static_cast<unsigned char>(value);
    dst[1] = static_cast<unsigned char>(value >> 8);
    dst[2] = static_cast<unsigned char>(value >> 16);
    dst[3] = static_cast<unsigned char>(value >> 24);
}

inline bool GetLittleEndian32(const unsigned char* p, const unsigned char* limit, uint32_t* value) {
    if (p > limit || limit - p < 4)
        return false;
    *value = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
             (static_cast<uint32_t>(p[3]) << 24);
    return true;
}

} // namespace qv::rule
