// Big-endian fixed-length numbers: the byte order of everything the tool set sends over the
// network (the aprdata protocol record). Every Put has its Get; Gets that read outside input take
// the end of the readable bytes and only look at bytes in [p, limit - 1], returning false when the
// number does not lie wholly inside.
#pragma once

#include <stdint.h>
#include <string.h>

namespace qv::ezr {

// REQUIRES: dst has room for 2 / 4 bytes.
inline void PutBigEndian16(unsigned char* dst, uint16_t value) {
    dst[0] = static_cast<unsigned char>(value >> 8);
    dst[1] = static_cast<unsigned char>(value);
}
inline void PutBigEndian32(unsigned char* dst, uint32_t value) {
    dst[0] = static_cast<unsigned char>(value >> 24);
    dst[1] = static_cast<unsigned char>(value >> 16);
    dst[2] = static_cast<unsigned char>(value >> 8);
    dst[3] = static_cast<unsigned char>(value);
}

inline bool GetBigEndian16(const unsigned char* p, const unsigned char* limit, uint16_t* value) {
    if (p > limit || limit - p < 2)
        return false;
    *value = static_cast<uint16_t>((p[0] << 8) | p[1]);
    return true;
}
inline bool GetBigEndian32(const unsigned char* p, const unsigned char* limit, uint32_t* value) {
    if (p > limit || limit - p < 4)
        return false;
    *value = (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
             (static_cast<uint32_t>(p[2]) << 8) | p[3];
    return true;
}

// Numbers of a record held in host order in memory (unaligned access through memcpy).
// REQUIRES: p has 2 / 4 readable (writable) bytes.
inline uint16_t LoadHost16(const unsigned char* p) {
    uint16_t value;
    memcpy(&value, p, sizeof value);
    return value;
}
inline uint32_t LoadHost32(const unsigned char* p) {
    uint32_t value;
    memcpy(&value, p, sizeof value);
    return value;
}
inline void StoreHost16(unsigned char* p, uint16_t value) {
    memcpy(p, &value, sizeof value);
}
inline void StoreHost32(unsigned char* p, uint32_t value) {
    memcpy(p, &value, sizeof value);
}

} // namespace qv::ezr
