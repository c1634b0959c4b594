// Block layouts of the database-I/O service (FUNC_ID 0x77771111); every number little endian, every
// block zero-filled before its fields are written.
//
// Request: 0 PUMCREQH (u8 1 | 0 | u16 31 | u8 1 | 0 | u16 31 | u32 FUNC_ID | u32 length | u32 link 0) |
//          32 u32 function code | 36..311 zero | 312.. the function's fields:
//   1 BGNTRN 312        | 2 CHKDB 356: 312 u32 kind, 316 [40] database
//   3 CHKTBL 392: 312 [40] database, 352 [40] table
//   4 CNTSEL 368 + L: 312 [40] database, 352 command (u32 L, L bytes)
//   5 INFSEL 384 + L: 312 [40] database, 352 yssrv_values header, 368 command
//   6 OPNITB 392 + 16N + L: 312 cursor (8 name, u32 token), 324 [40] database, 364 u32 option,
//            368 yssrv_values header, 384 N entries, then the command
//   7 REDREC, 8 CLSITB 316: 312 u32 server cursor | 9 ENDTRN 316: 312 u32 end mode
//   10 INFSELEX 408 + L: as 5 with DBAP_EXPRM (24) at 352, header at 376, command at 392
//   11 OPNITBEX 416 + 16N + L: as 6 with DBAP_EXPRM at 368, header at 392, entries from 408
// Answer: 36 u32 server rcode | 40 [12] id | 52 [256] text | 312.. results:
//   CHKDB 312 u32 state | CNTSEL 312 u32 columns | INFSEL(EX) 324 u32 record length, 328 entries |
//   OPNITB(EX) 312 u32 server cursor, 316 i32 records | REDREC per block: 312 u32 taken,
//   316 u32 records, 320 u32 end flag (first block), 324 records (bitmap of (N + 7) / 8 bytes, MSB
//   first, then the record length in bytes)
// Error answer of reqstr (rcode 16, 20): 32.. PUMCMSGBLK, id at 36 (10 bytes), text at 46.
#pragma once

#include <cstddef>
#include <cstdint>

#include "request_format.h"

namespace lumvw_dbap {

inline constexpr uint32_t kFuncDatabaseIo = lumc::kFuncDatabaseIo;
inline constexpr uint16_t kCharsetSjis = 31;
inline constexpr size_t kFunctionAt = 32;

enum Function : uint32_t {
    kBgnTrn = 1,
    kChkDb = 2,
    kChkTbl = 3,
    kCntSel = 4,
    kInfSel = 5,
    kOpnItb = 6,
    kRedRec = 7,
    kClsItb = 8,
    kEndTrn = 9,
    kInfSelEx = 10,
    kOpnItbEx = 11,
};

inline constexpr size_t kFieldsAt = 312;
inline constexpr size_t kNameWidth = 40;
inline constexpr size_t kExprmSize = 24;
inline constexpr size_t kCursorWireSize = 12;
inline constexpr size_t kCommandLengthSize = 4;

// Fixed request lengths.
inline constexpr uint32_t kBgnTrnSize = 312;
inline constexpr uint32_t kChkDbSize = 356;
inline constexpr uint32_t kChkTblSize = 392;
inline constexpr uint32_t kCursorRequestSize = 316; // REDREC, CLSITB, ENDTRN

// Requests with a command: the fixed part in front of the command's length word, and what the block
// length adds beyond the command (its length word and the zero tail).
inline constexpr size_t kCntSelCommandAt = 352;
inline constexpr uint32_t kCntSelBase = 368;
inline constexpr size_t kInfSelHeaderAt = 352;
inline constexpr size_t kInfSelCommandAt = 368;
inline constexpr uint32_t kInfSelBase = 384;
inline constexpr size_t kInfSelExExprmAt = 352;
inline constexpr size_t kInfSelExHeaderAt = 376;
inline constexpr size_t kInfSelExCommandAt = 392;
inline constexpr uint32_t kInfSelExBase = 408;
inline constexpr size_t kOpnCursorAt = 312;
inline constexpr size_t kOpnNameAt = 324;
inline constexpr size_t kOpnOptionAt = 364;
inline constexpr size_t kOpnHeaderAt = 368;
inline constexpr size_t kOpnEntriesAt = 384;
inline constexpr uint32_t kOpnBase = 392;
inline constexpr size_t kOpnExExprmAt = 368;
inline constexpr size_t kOpnExHeaderAt = 392;
inline constexpr size_t kOpnExEntriesAt = 408;
inline constexpr uint32_t kOpnExBase = 416;
inline constexpr size_t kChkDbKindAt = 312;
inline constexpr size_t kChkDbNameAt = 316;
inline constexpr size_t kChkTblDbAt = 312;
inline constexpr size_t kChkTblTableAt = 352;

// Answers.
inline constexpr size_t kStatusAt = 36;
inline constexpr size_t kAnswerIdAt = 40;
inline constexpr size_t kAnswerIdWidth = 12;
inline constexpr size_t kAnswerTextAt = 52;
inline constexpr size_t kAnswerTextWidth = 256;
inline constexpr size_t kResultAt = 312;
inline constexpr uint32_t kWordAnswerSize = 316; // CHKDB, CNTSEL
inline constexpr size_t kRecordLengthAt = 324;
inline constexpr size_t kInfEntriesAt = 328;
inline constexpr size_t kOpnRecordsAt = 316;
inline constexpr uint32_t kOpnAnswerSize = 320;
inline constexpr size_t kTakenAt = 312;
inline constexpr size_t kBlockRecordsAt = 316;
inline constexpr size_t kEndFlagAt = 320;
inline constexpr size_t kRecordsAt = 324;
inline constexpr size_t kErrorIdAt = lumc::kBlockHeaderSize + lumc::kMessageIdAt;     // 36
inline constexpr size_t kErrorIdWidth = lumc::kMessageIdSize;                         // 10
inline constexpr size_t kErrorTextAt = lumc::kBlockHeaderSize + lumc::kMessageTextAt; // 46

// What reaches the caller's buffers: an id of 11 characters and a text of 255, each with a NUL.
inline constexpr size_t kCallerIdChars = 11;
inline constexpr size_t kCallerTextChars = 255;

// The entry bytes that DBAPINFSEL takes from the answer; the value slot behind them stays the caller's.
inline constexpr size_t kEntryTakenBytes = 12;

inline constexpr int32_t kRcOk = 0;
inline constexpr int32_t kRcEnd = 10;
inline constexpr int32_t kRcNoMemory = 12;
inline constexpr int32_t kRcError = 16;
inline constexpr int32_t kRcClosed = 20;
inline constexpr int32_t kRcTransport = 22;

inline constexpr char kMemoryText[] = "Failed to allocate memory.(WS)";
inline constexpr char kTransportFormat[] = "Failed to request to DREXCT. error code=%d(WS)";

} // namespace lumvw_dbap
