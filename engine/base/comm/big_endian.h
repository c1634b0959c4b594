// Big-endian fixed-width numbers: only the tunnel's COMM_HEAD uses them (everything else of the
// protocol is little endian, little_endian.h). Gets read only [p, limit).
#pragma once

#include <cstdint>
#include <string>

namespace lumc {

inline bool GetU32BE(const uint8_t* p, const uint8_t* limit, uint32_t* value) {
    if (p == nullptr || limit - p < 4) {
        return false;
    }
    *value = (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
             (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
    return true;
}

inline void PutU32BE(std::string* out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out->push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

}  // namespace lumc
