// The aprdata protocol record, the one format of the retrieval exchange.
//
// Header (32 bytes; big-endian on the wire, host order in memory):
//   u32 length | u16 kind | 0 | u8 sender | 4 x 0 | u32 time | u16 count | u8 contflg | 13 x 0
// followed by count directory entries {u16 tag, u16 offset of the value from byte 32} and the
// values, each on a 4-byte boundary of the record. length runs to the end of the last value.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace qv::ezr::aprdata {

inline constexpr uint32_t kRecordMax = 24576;
inline constexpr uint32_t kHeaderSize = 32;
inline constexpr uint32_t kEntrySize = 4;
inline constexpr uint32_t kValueAlign = 4;
// The largest part of a split value: one record with one entry.
inline constexpr uint32_t kSplitPart = kRecordMax - kHeaderSize - kEntrySize;
inline constexpr uint32_t kFirstValue = kHeaderSize + kEntrySize;

inline constexpr size_t kLengthAt = 0;
inline constexpr size_t kKindAt = 4;
inline constexpr size_t kSenderAt = 7;
inline constexpr size_t kTimeAt = 12;
inline constexpr size_t kCountAt = 16;
inline constexpr size_t kContflgAt = 18;

inline constexpr uint8_t kContinues = 0x10;
inline constexpr uint8_t kWholeOrLast = 0x20;

// Tag bits: how a value is converted between byte orders.
inline constexpr uint16_t kTagNumber = 0x4000; // with kTagU16 a u16, else with kTagU32 a u32, else bytes
inline constexpr uint16_t kTagU16 = 0x1000;
inline constexpr uint16_t kTagU32 = 0x2000;
inline constexpr uint16_t kTagBytes = 0x8000; // without kTagNumber: bytes kept as they are

// The size of a numeric value the tag converts (0 for values kept as bytes).
inline constexpr uint32_t NumberSize(uint16_t tag) {
    if ((tag & kTagNumber) == 0)
        return 0;
    if ((tag & kTagU16) != 0)
        return 2;
    return (tag & kTagU32) != 0 ? 4 : 0;
}
inline constexpr bool IsKnownKind(uint16_t tag) {
    return (tag & (kTagNumber | kTagBytes)) != 0;
}

} // namespace qv::ezr::aprdata
