// Block layouts of the dictionary service (FUNC_ID 0x99999999); every number little endian.
//
// Request:  0 PUMCREQH (32: u8 1 | 0 | u16 31 | u8 1 | 0 | u16 31 | u32 FUNC_ID | u32 length | u32 link | 0..)
//           32 u16 op | 34 u16 sub-code or first compact parameter | 320, 322 u16 words | 324.. parameters
// Answer:   34 i16 record count | 38 i16 record stride | 40 i16 server rcode | 44 char[12] message id |
//           56 char[256] message text | 312 i16 records in block | 314 i16 read index | 324.. records
// Error answer of reqstr (rc 16 or 20): 12 u32 length (32, or 1070 with a message) |
//           36 char[10] message id | 46 char[1024] message text
// Chain block (33108 bytes; one-record blocks 4436 or 1364): 32 u16 op | 324 u32 announced count |
//           328 u32 appended | 332 u32 in this block | 336 u32 record bytes | 340.. records
// Form-2 counters: 324 u32 total; layout A 328 in block, 332 returned, records 336;
//           layout B 328 returned, 332 in block, 336 record bytes, records 340
// Length-prefixed text: u16 length, the bytes, zero padding to a multiple of 4 from the length field.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumvw {

inline constexpr uint32_t kFuncDictionary = 0x99999999;
inline constexpr uint8_t kOrderLittle = 1;
inline constexpr uint16_t kCharsetSjis = 31;

inline constexpr size_t kHeaderSize = 32;
inline constexpr size_t kOrderAt = 0;
inline constexpr size_t kCharsetAt = 2;
inline constexpr size_t kOrderAgainAt = 4;
inline constexpr size_t kCharsetAgainAt = 6;
inline constexpr size_t kFuncIdAt = 8;
inline constexpr size_t kLengthAt = 12;
inline constexpr size_t kLinkAt = 16;
inline constexpr uint32_t kLinkFollows = 1; // the wire word of a block that has a next one
inline constexpr size_t kOpAt = 32;
inline constexpr size_t kSubAt = 34;
inline constexpr size_t kWord1At = 320;
inline constexpr size_t kWord2At = 322;
inline constexpr size_t kParamsAt = 324;
inline constexpr uint32_t kFixedRequestSize = 324; // a fixed request without parameters
inline constexpr uint32_t kOpOnlyRequestSize = 34; // a compact request of the op code alone

inline constexpr size_t kCountAt = 34;
inline constexpr size_t kStrideAt = 38;
inline constexpr size_t kServerRcodeAt = 40;
inline constexpr size_t kAnswerIdAt = 44;
inline constexpr size_t kAnswerIdWidth = 12;
inline constexpr size_t kAnswerTextAt = 56;
inline constexpr size_t kAnswerTextWidth = 256;
inline constexpr size_t kBlockRecordsAt = 312;
inline constexpr size_t kReadIndexAt = 314;
inline constexpr size_t kRecordsAt = 324;

inline constexpr size_t kErrorIdAt = 36;
inline constexpr size_t kErrorIdWidth = 10;
inline constexpr size_t kErrorTextAt = 46;
inline constexpr size_t kErrorTextWidth = 1024;

// PUMCMSGBLK, the message block of the logon calls.
inline constexpr size_t kMessageBlockSize = 1038;
inline constexpr size_t kMessageBlockIdAt = 4;
inline constexpr size_t kMessageBlockIdWidth = 10;
inline constexpr size_t kMessageBlockTextAt = 14;
inline constexpr size_t kMessageBlockTextWidth = 1024;

// The caller's message buffers, and the larger ones the engine base library writes into.
inline constexpr size_t kMsgIdSize = 12;
inline constexpr size_t kMsgTextSize = 256;
inline constexpr size_t kEngineIdSize = 16;
inline constexpr size_t kEngineTextSize = 1024;

inline constexpr uint32_t kChainBlockSize = 33108;
inline constexpr uint32_t kResourceBlockSize = 4436;
inline constexpr uint32_t kSchemaNameBlockSize = 1364;
inline constexpr size_t kChainCountAt = 324;
inline constexpr size_t kChainAppendedAt = 328;
inline constexpr size_t kChainInBlockAt = 332;
inline constexpr size_t kChainBytesAt = 336;
inline constexpr size_t kChainRecordsAt = 340;
inline constexpr uint32_t kChainRecordMax = kChainBlockSize - kChainRecordsAt; // 32768

inline constexpr size_t kListTotalAt = 324;

} // namespace lumvw
