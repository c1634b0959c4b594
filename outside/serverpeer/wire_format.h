// The data channel as the analysis server sees it, in one place.
//
// Packet: | u16 remaining | u16 length (1..1016) | 4 unused bytes | length data bytes |  (little endian)
//   remaining = packets of the whole message that still follow this one; 0 ends the message.
// Block (PUMCREQH, 32 bytes, little endian):
//   | u8 order=1 | u8 0 | u16 charset | u8 order | u8 0 | u16 charset | u32 FUNC_ID | u32 length |
//   | u32 link (non-zero: another block follows) | u16 rcode | u16 transport error | 8 zero bytes | body...
#pragma once

#include <cstddef>
#include <cstdint>

namespace serverpeer {

inline constexpr size_t kPacketHeaderSize = 8;
inline constexpr size_t kMaxPacketData = 1016;
inline constexpr size_t kBlockHeaderSize = 32;

inline constexpr size_t kOffOrder = 0;
inline constexpr size_t kOffCharset = 2;
inline constexpr size_t kOffOrder2 = 4;
inline constexpr size_t kOffCharset2 = 6;
inline constexpr size_t kOffFuncId = 8;
inline constexpr size_t kOffLength = 12;
inline constexpr size_t kOffLink = 16;
inline constexpr size_t kOffRcode = 20;
inline constexpr size_t kOffError = 22;
inline constexpr size_t kOffBody = 32;

inline constexpr uint8_t kLittleEndianFlag = 1;
inline constexpr uint16_t kCharsetShiftJis = 31;
inline constexpr uint16_t kCharsetLangC = 1;
// Link value the peer writes into every block but the last (any non-zero value serves).
inline constexpr uint32_t kLinkFollows = 1;

// FUNC_IDs the peer answers itself.
inline constexpr uint32_t kFuncEndOfSession = 1;
inline constexpr uint32_t kFuncShuffle = 0x9999;
inline constexpr uint32_t kFuncCommand = 0x301;
inline constexpr uint32_t kFuncCommandN = 0x302;
inline constexpr uint32_t kFuncGetSegment = 0x8000;
inline constexpr uint32_t kFuncVersion = 0x8001;
inline constexpr uint32_t kFuncDeleteSegment = 0x8003;
inline constexpr uint32_t kFuncLanguage = 0x8004;
inline constexpr uint32_t kFuncClientVersion = 0x8005;
inline constexpr uint32_t kFuncAppKind = 0x8006;
inline constexpr uint32_t kFuncUserStat = 0x8007;
inline constexpr uint32_t kFuncPermitForceKill = 0x8008;
inline constexpr uint32_t kFuncForceKillState = 0x8009;
inline constexpr uint32_t kFuncGetEnv = 0x8010;
inline constexpr uint32_t kFuncUserInfo = 0x8011;
inline constexpr uint32_t kFuncUserList = 0x8013;
// The answer of a server that does not know a request.
inline constexpr uint32_t kFuncUnknownToServer = 0xFFFFFFFF;

} // namespace serverpeer
