// The message catalogue file ("LU" + three characters of the message id, ".msg" Japanese,
// ".msg.english" English, ".msg.euc" EUC-JP Japanese), little endian:
//   0: u8 type 7 | 1: "PUMMSG" | 7..15 not read | 16: s16 count | 18: s16 first number |
//   20: s16 width flag (1: 2-byte offsets, sign-extended; else 4-byte) | 22..23 not read |
//   24: count offsets, entry i the file offset of the record of message first + i.
// A record (read as at most 1024 bytes): NUL, severity letter, one blank, text, 0x1A; or, when its
// first byte is not NUL, the same ended by the first NUL. Inserts are marked %1 to %9.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumc {

inline constexpr uint8_t kCatalogueType = 7;
inline constexpr const char kCatalogueMagic[] = "PUMMSG";
inline constexpr size_t kCatalogueMagicAt = 1;
inline constexpr size_t kCatalogueCountAt = 16;
inline constexpr size_t kCatalogueFirstAt = 18;
inline constexpr size_t kCatalogueWidthAt = 20;
inline constexpr size_t kCatalogueHeaderSize = 24;
inline constexpr int16_t kCatalogueNarrowOffsets = 1;
inline constexpr size_t kCatalogueRecordMax = 1024;
inline constexpr uint8_t kRecordEnd = 0x1A;

}  // namespace lumc
