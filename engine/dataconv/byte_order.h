// Little-endian fixed-width fields of the engine's descriptors and variable-length values.
//
// The descriptors and values that callers hand the engine are little endian and may lie at any address, so every
// multi-byte field is read and written here byte by byte; nothing else in the engine shifts bytes together.
#pragma once

#include <cstdint>

namespace luwce {

// REQUIRES: p[0..1] readable.
inline uint16_t GetU16LE(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// REQUIRES: p[0..1] writable.
inline void PutU16LE(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}

} // namespace luwce
