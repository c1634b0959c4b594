// Little-endian fixed-width numbers, the byte order of the engine's files and blocks.
//
// Every Get takes the limit of the bytes it may look at: it reads only [p, limit) and fails
// (returning false, *value untouched) when the number does not fit. Every Put has its Get.
#pragma once

#include <cstdint>
#include <string>

namespace lumc {

inline bool GetU16LE(const uint8_t* p, const uint8_t* limit, uint16_t* value) {
    if (p == nullptr || limit - p < 2) {
        return false;
    }
    *value = static_cast<uint16_t>(p[0] | (p[1] << 8));
    return true;
}

inline bool GetS16LE(const uint8_t* p, const uint8_t* limit, int16_t* value) {
    uint16_t u = 0;
    if (!GetU16LE(p, limit, &u)) {
        return false;
    }
    *value = static_cast<int16_t>(u);
    return true;
}

inline bool GetU32LE(const uint8_t* p, const uint8_t* limit, uint32_t* value) {
    if (p == nullptr || limit - p < 4) {
        return false;
    }
    *value = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
             (static_cast<uint32_t>(p[3]) << 24);
    return true;
}

inline void PutU16LE(std::string* out, uint16_t value) {
    out->push_back(static_cast<char>(value & 0xFF));
    out->push_back(static_cast<char>(value >> 8));
}

inline void PutU32LE(std::string* out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out->push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

// In place: REQUIRES p[0..1] (p[0..3]) writable.
inline void PutU16LEAt(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value & 0xFF);
    p[1] = static_cast<uint8_t>(value >> 8);
}

inline void PutU32LEAt(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>((value >> (8 * i)) & 0xFF);
    }
}

} // namespace lumc
