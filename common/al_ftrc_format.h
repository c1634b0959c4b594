// The binary trace file AL_FTRC, a ring of records in a file of fixed size. All numbers are u32
// (u16 in the header) in the byte order of the writer; the reader swaps them when the mark reads
// 0xFF00. Header, 20 bytes:
//   "AL_FTRC" 0 | u16 mark 0x00FF | u16 version | u32 write offset | u32 oldest offset
// Version-1 record: u32 length (24 + name + 1 + data) | u32 pid | u32 group | u32 seconds |
//   u32 microseconds | u32 checkpoint | name | TAB | data
// Version-2 record (read only): u32 length | pid | group | 4 unused | 8 bytes seconds (the first
//   non-zero half) | u32 microseconds | u32 checkpoint | name | TAB | data
// A u32 0xFFFFFFFF follows the newest record; a u32 0 where a length belongs sends the reader to 20.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qv::ezr::ftrc {

inline constexpr char kMagic[8] = {'A', 'L', '_', 'F', 'T', 'R', 'C', '\0'};
inline constexpr size_t kMagicSize = 7;
inline constexpr uint16_t kByteOrderMark = 0x00FF;
inline constexpr uint16_t kVersion = 1;
inline constexpr uint16_t kVersion2 = 2;
inline constexpr size_t kMarkOffset = 8;
inline constexpr size_t kVersionOffset = 10;
inline constexpr size_t kWriteOffset = 12;
inline constexpr size_t kOldestOffset = 16;
inline constexpr uint32_t kHeaderSize = 20;
inline constexpr uint32_t kHeadSize = 24;
inline constexpr uint32_t kHeadSize2 = 32;
inline constexpr uint32_t kEndMark = 0xFFFFFFFFu;
inline constexpr uint32_t kWrapMark = 0;
inline constexpr uint32_t kMarkSize = 4;
inline constexpr uint32_t kUnit = 1024; // FTraceSize counts these

// Fixed-width numbers in the writer's (this machine's) order, looking only at p[0..limit-1].
// REQUIRES: the caller checked that the field lies inside the buffer.
inline void PutU32(uint8_t* p, uint32_t value) {
    std::memcpy(p, &value, sizeof value);
}
inline void PutU16(uint8_t* p, uint16_t value) {
    std::memcpy(p, &value, sizeof value);
}
inline uint32_t GetU32(const uint8_t* p) {
    uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}
inline uint16_t GetU16(const uint8_t* p) {
    uint16_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}
inline uint32_t Swap32(uint32_t v) {
    return __builtin_bswap32(v);
}
inline uint16_t Swap16(uint16_t v) {
    return __builtin_bswap16(v);
}

} // namespace qv::ezr::ftrc
