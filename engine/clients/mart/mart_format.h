// Block layouts of the mart service (FUNC_ID 0x99991111); every number little endian.
//
// Request: 0 PUMCREQH (u8 1 | 0 | u16 31 | u8 1 | 0 | u16 31 | u32 FUNC_ID | u32 length | u32 link 0 | 0..)
//          32 u16 op | 34 u16 sub-code | 36 0 | 40.. fixed u32 fields | packed elements to the block end
// Packed elements: short string (i16 n, n bytes, zero pad to a multiple of 4 from the length field);
//          long string (u32 n, n bytes, zero pad to a multiple of 4; absent: u32 0);
//          head table (MartHeadInfo, (4H + 4)R + 8 bytes as given, then 4 zero bytes)
// Answer:  12 u32 length | 16 u32 link (non-zero: a block follows) | 20 u16 refusal word (cube forms
//          6 and 7) | 36 i16 status | 40.. results, list counters or the message block
// Message block at M: M+4 char[10] id | M+14 text to the block end; present when length > M
//          (M 48 mart result and status, 52 lists, 40 Essbase status)
// Mart result: 40 u32 result 1 | 44 u32 result 2
// List block:  44 i32 entries in the block | 48 i32 entries handed out (kept by the client) | 52 entries
//          databases: u32 value, short string | spaces: u32 value 1, u32 value 2, short string |
//          schemas, tables, Essbase names: short string
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumvw_mart {

inline constexpr uint32_t kFuncMart = 0x99991111;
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
inline constexpr size_t kRefusalAt = 20;
inline constexpr uint16_t kRefusalValue = 4;
inline constexpr size_t kOpAt = 32;
inline constexpr size_t kSubAt = 34;
inline constexpr size_t kFixedAt = 40;

inline constexpr uint16_t kOpDatamart = 4080;
inline constexpr uint16_t kOpPowerCube = 4081;
inline constexpr uint16_t kOpXml = 4083;
inline constexpr uint16_t kOpEssbase = 4095;

// Sub-codes of the data-mart operation.
inline constexpr uint16_t kSubCreateDatamart = 1;
inline constexpr uint16_t kSubIsDatamartCreated = 2;
inline constexpr uint16_t kSubDatabases = 3;
inline constexpr uint16_t kSubDbSpaces = 4;
inline constexpr uint16_t kSubSchemas = 5;
inline constexpr uint16_t kSubTables = 6;
inline constexpr uint16_t kSubV21L20 = 7;
inline constexpr uint16_t kSubV30L20 = 8;
inline constexpr uint16_t kSubV40L10 = 9;
inline constexpr uint16_t kSubV60L10 = 10;
inline constexpr uint16_t kSubMartSchemas = 11;
// Sub-codes of the Essbase operation.
inline constexpr uint16_t kSubEssLogin = 1;
inline constexpr uint16_t kSubEssLogout = 2;
inline constexpr uint16_t kSubEssApps = 3;
inline constexpr uint16_t kSubEssDatabases = 4;
inline constexpr uint16_t kSubEssCube = 5;
inline constexpr uint16_t kSubEssCube1 = 6;
inline constexpr uint16_t kSubEssCube2 = 7;
// The PowerCube and XML operations have the one sub-code 1.
inline constexpr uint16_t kSubOnly = 1;

inline constexpr uint32_t kHeadFlagPresent = 0xFFFFFFFF;
inline constexpr uint32_t kHeadTableTrailer = 4; // zero bytes behind a head table
inline constexpr size_t kShortStringMax = 32767;

inline constexpr size_t kStatusAt = 36;
inline constexpr size_t kResult1At = 40;
inline constexpr size_t kResult2At = 44;
inline constexpr size_t kMartMessageAt = 48;
inline constexpr size_t kListMessageAt = 52;
inline constexpr size_t kEssbaseMessageAt = 40;
inline constexpr size_t kMessageIdOffset = 4;
inline constexpr size_t kMessageTextOffset = 14;
inline constexpr size_t kListCountAt = 44;
inline constexpr size_t kListHandedOutAt = 48;
inline constexpr size_t kListEntriesAt = 52;

// What reaches the caller's buffers: an id of 9 characters and a text of 255, each with a NUL.
inline constexpr size_t kCallerIdChars = 9;
inline constexpr size_t kCallerTextChars = 255;
// The longest list names the caller's buffers hold (40 and 12 bytes).
inline constexpr size_t kMartNameMax = 39;
inline constexpr size_t kEssbaseNameMax = 11;

// The server's notice of a forced disconnection, delivered by the transport with an answer.
inline constexpr char kForcedDisconnection[] = "LUM17254E";

inline constexpr int32_t kRcOk = 0;
inline constexpr int32_t kRcNoPath = 4;
inline constexpr int32_t kRcEndOfList = 10;
inline constexpr int32_t kRcError = 16;
inline constexpr int32_t kRcClosed = 20;
inline constexpr int32_t kRcCubeRefused = -1;

// The trace sources and the dump-log section of this library's records.
inline constexpr int32_t kLogComponent = 4;
inline constexpr char kMartSource[] = "vw_mart_api";
inline constexpr char kEssbaseSource[] = "vw_ess_api";
inline constexpr int32_t kXmlTraceLevel = 3;

} // namespace lumvw_mart
