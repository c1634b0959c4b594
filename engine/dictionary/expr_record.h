// Expression and time-expression columns: their records, each read and written through one field
// table, and the steps their calls share.
//
// Requests (FUNC_ID 0x99999999, no sub-code, every other byte zero):
//    701 DICAPAddExpr        1068  DICExprColRecord at 324 (DicMode, ItemDataType, 476, ExtValue 0)
//    702 DICAPUpdExpr        1068  DICExprColRecord at 324 (476 and ExtValue 0)
//    703 DICAPDelExpr         452  u32 item id at 444
//    704 DICAPInfExpr         448  schema 324, table 364, column 404; answer: text from 324
//    706 DICAPGetExprCol      452  schema 324, table 364; list of DICExprColRecord
//    707 DICAPGetExprColEx    452  as 706
//   2254 DICAPAddExprLong    2816  DICExprLongRecord at 324 (DicMode, LongValue1, LongValue2 0)
//   2255 DICAPUpdExprLong    2816  as 2254
//   2256 DICAPGetExprLong     452  as 706; list of DICExprLongRecord
//   2261 DICAPGetExprInfo     452  schema alias 324, table 364, item 404; DICExprInfoRecord at 324
//   2216 DICAPGetTimeExpr     452  as 706; list of DICTimeExprRecord
//   2217 DICAPAddTimeExpr    1020  DICTimeExprRecord at 324 (DicMode, TimeValue1 0)
//   2218 DICAPUpdTimeExpr    1020  DICTimeExprRecord at 324 (TimeValue1 0)
//   2219 DICAPDelTimeExpr     452  u32 item id at 444
//   2262 DICAPGetTimeExprInfo 452  as 2261; DICTimeExprInfoRecord at 324
//
// The lists are chained older lists: i16 total at 34, i16 record length at 38 and i16 records at
// 312 of each block, the read index (i16 at 314, from 1) kept in the block; records from 324.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string>

#include "dic_frame.h"

namespace lumvw {

// ---- Field tables ------------------------------------------------------------------------------

enum class FieldKind : uint8_t { kNumber, kText };

// One field of a record: its offset and width in the record, its kind, and which calls set or
// return it (bits of the record's own use constants below).
struct RecordField {
    uint16_t at;
    uint16_t width; // 4 for a number; a text's field width (returned texts need width + 1 bytes)
    FieldKind kind;
    uint8_t uses;
};
using RecordTable = std::span<const RecordField>;

// Uses of the record fields.
inline constexpr uint8_t kAddSets = 1;
inline constexpr uint8_t kUpdSets = 2;
inline constexpr uint8_t kListReturns = 4;
inline constexpr uint8_t kExReturns = 8;    // DICAPGetExprColEx
inline constexpr uint8_t kInfoReturns = 16; // the information records

// A parameter bound to a field of a record, in the order the call takes its parameters.
struct FieldIn {
    uint8_t field;
    uint32_t number;
    const char* text;
};
constexpr FieldIn InNumber(uint8_t field, int32_t value) {
    return {field, static_cast<uint32_t>(value), nullptr};
}
constexpr FieldIn InText(uint8_t field, const char* text) {
    return {field, 0, text};
}

struct FieldOut {
    uint8_t field;
    int32_t* number;
    char* text;
};
constexpr FieldOut OutNumber(uint8_t field, int32_t* out) {
    return {field, out, nullptr};
}
constexpr FieldOut OutText(uint8_t field, char* out) {
    return {field, nullptr, out};
}

// Writes the parameters into the record at `base` of a zero-filled request: numbers as they are,
// texts up to their NUL (cut to the width less one). A parameter whose field the call (`use`)
// does not set is dropped, so the field travels as zero.
void WriteRecord(BlockWriter& writer, size_t base, RecordTable table, uint8_t use, std::initializer_list<FieldIn> in);
// Reads the record at `base` into the out-parameters: numbers unchanged, texts without trailing
// blanks (a field without a NUL comes whole, followed by one). Every field is read before any
// out-parameter is written; false (nothing written) when one lies outside the block. Fields the
// call (`use`) does not return are skipped.
bool ReadRecord(const BlockReader& block, size_t base, RecordTable table, uint8_t use,
                std::initializer_list<FieldOut> out);

// DICExprColRecord, 744 bytes; its first 460 bytes open DICTimeExprRecord too.
enum ExprColField : uint8_t {
    kColDicMode,
    kColItemID,
    kColSchema,
    kColTable,
    kColColumn,
    kColHeading,
    kColComment,
    kColUnit,
    kColDataType,
    kColAllCol,
    kColDecCol,
    kColExprType,
    kColReserved,
    kColExpr,
    kColExtValue,
};
inline constexpr uint32_t kExprColRecordSize = 744;
inline constexpr uint8_t kColLists = kListReturns | kExReturns;
inline constexpr uint8_t kColSets = kAddSets | kUpdSets;
inline constexpr RecordField kExprColRecord[] = {
    {0, 4, FieldKind::kNumber, kUpdSets | kColLists},   // DicMode
    {4, 4, FieldKind::kNumber, kColSets | kColLists},   // ItemID
    {8, 40, FieldKind::kText, kColSets},                // schema name
    {48, 40, FieldKind::kText, kColSets},               // table name
    {88, 40, FieldKind::kText, kColSets | kColLists},   // column name
    {128, 52, FieldKind::kText, kColSets | kColLists},  // heading
    {180, 260, FieldKind::kText, kColSets | kColLists}, // comment
    {440, 20, FieldKind::kText, kColSets | kColLists},  // unit
    {460, 4, FieldKind::kNumber, kUpdSets | kColLists}, // ItemDataType
    {464, 4, FieldKind::kNumber, kColSets | kColLists}, // ItemAllCol
    {468, 4, FieldKind::kNumber, kColSets | kColLists}, // ItemDecCol
    {472, 4, FieldKind::kNumber, kColSets | kColLists}, // ItemExprType
    {476, 4, FieldKind::kNumber, 0},                    // reserved
    {480, 260, FieldKind::kText, kColSets | kColLists}, // expression text
    {740, 4, FieldKind::kNumber, kExReturns},           // ExtValue
};

// DICExprLongRecord, 2492 bytes: the item id first, the names at once, DicMode behind them.
enum ExprLongField : uint8_t {
    kLongItemID,
    kLongSchema,
    kLongTable,
    kLongColumn,
    kLongDicMode,
    kLongHeading,
    kLongComment,
    kLongUnit,
    kLongValue1,
    kLongValue2,
    kLongValue3,
    kLongValue4,
    kLongValue5,
    kLongValue6,
    kLongExpr,
};
inline constexpr uint32_t kExprLongRecordSize = 2492;
inline constexpr RecordField kExprLongRecord[] = {
    {0, 4, FieldKind::kNumber, kColSets | kListReturns},    // ItemID
    {4, 40, FieldKind::kText, kColSets},                    // schema name
    {44, 40, FieldKind::kText, kColSets},                   // table name
    {84, 40, FieldKind::kText, kColSets | kListReturns},    // column name
    {124, 4, FieldKind::kNumber, kListReturns},             // DicMode
    {128, 52, FieldKind::kText, kColSets | kListReturns},   // heading
    {180, 260, FieldKind::kText, kColSets | kListReturns},  // comment
    {440, 20, FieldKind::kText, kColSets | kListReturns},   // unit
    {460, 4, FieldKind::kNumber, kListReturns},             // LongValue1
    {464, 4, FieldKind::kNumber, kListReturns},             // LongValue2
    {468, 4, FieldKind::kNumber, kColSets | kListReturns},  // LongValue3
    {472, 4, FieldKind::kNumber, kColSets | kListReturns},  // LongValue4
    {476, 4, FieldKind::kNumber, kColSets | kListReturns},  // LongValue5
    {480, 4, FieldKind::kNumber, kColSets | kListReturns},  // LongValue6
    {484, 2004, FieldKind::kText, kColSets | kListReturns}, // expression text
};

// DICExprInfoRecord, 2368 bytes at 324 of the answer of op 2261.
enum ExprInfoField : uint8_t {
    kInfoDicMode,
    kInfoItemID,
    kInfoHead,
    kInfoComment,
    kInfoUnit,
    kInfoDataType,
    kInfoAllCol,
    kInfoDecCol,
    kInfoExprType,
    kInfoExpr,
    kInfoAddDate,
    kInfoUpdateDate,
};
inline constexpr uint32_t kExprInfoRecordSize = 2368;
inline constexpr RecordField kExprInfoRecord[] = {
    {0, 4, FieldKind::kNumber, kInfoReturns},    // DicMode
    {4, 4, FieldKind::kNumber, kInfoReturns},    // ItemID
    {8, 52, FieldKind::kText, kInfoReturns},     // ItemHead
    {60, 260, FieldKind::kText, kInfoReturns},   // ItemComment
    {320, 20, FieldKind::kText, kInfoReturns},   // ItemUnit
    {340, 4, FieldKind::kNumber, kInfoReturns},  // ItemDataType
    {344, 4, FieldKind::kNumber, kInfoReturns},  // ItemAllCol
    {348, 4, FieldKind::kNumber, kInfoReturns},  // ItemDecCol
    {352, 4, FieldKind::kNumber, kInfoReturns},  // ItemExprType
    {356, 2004, FieldKind::kText, kInfoReturns}, // ItemExpr
    {2360, 4, FieldKind::kNumber, kInfoReturns}, // AddDate
    {2364, 4, FieldKind::kNumber, kInfoReturns}, // UpdateDate
};

// DICTimeExprRecord, 696 bytes: the head of DICExprColRecord (0..460), then seven time values, the
// two partner items and the nine base values.
enum TimeExprField : uint8_t {
    kTimeDicMode,
    kTimeItemID,
    kTimeSchema,
    kTimeTable,
    kTimeColumn,
    kTimeHeading,
    kTimeComment,
    kTimeUnit,
    kTimeValue1,
    kTimeValue2,
    kTimeValue3,
    kTimeValue4,
    kTimeValue5,
    kTimeValue6,
    kTimeValue7,
    kTimeP1Kind,
    kTimeP1Table,
    kTimeP1Item,
    kTimeP2Kind,
    kTimeP2Table,
    kTimeP2Item,
    kTimeBaseType, // then BaseYear, BaseMonth, BaseDay, BaseDsp, BaseKind, FisType, RelType, AdjType
};
inline constexpr int kTimeBaseValues = 9;
inline constexpr uint32_t kTimeExprRecordSize = 696;
inline constexpr uint8_t kTimeSets = kAddSets | kUpdSets;
inline constexpr RecordField kTimeExprRecord[] = {
    {0, 4, FieldKind::kNumber, kUpdSets | kListReturns},    // DicMode
    {4, 4, FieldKind::kNumber, kTimeSets | kListReturns},   // ItemID
    {8, 40, FieldKind::kText, kTimeSets},                   // schema name
    {48, 40, FieldKind::kText, kTimeSets},                  // table name
    {88, 40, FieldKind::kText, kTimeSets | kListReturns},   // column name
    {128, 52, FieldKind::kText, kTimeSets | kListReturns},  // heading
    {180, 260, FieldKind::kText, kTimeSets | kListReturns}, // comment
    {440, 20, FieldKind::kText, kTimeSets | kListReturns},  // unit
    {460, 4, FieldKind::kNumber, kListReturns},             // TimeValue1
    {464, 4, FieldKind::kNumber, kTimeSets | kListReturns}, // TimeValue2
    {468, 4, FieldKind::kNumber, kTimeSets | kListReturns}, // TimeValue3
    {472, 4, FieldKind::kNumber, kTimeSets | kListReturns}, // TimeValue4
    {476, 4, FieldKind::kNumber, kTimeSets | kListReturns}, // TimeValue5
    {480, 4, FieldKind::kNumber, kTimeSets | kListReturns}, // TimeValue6
    {484, 4, FieldKind::kNumber, kTimeSets | kListReturns}, // TimeValue7
    {488, 4, FieldKind::kNumber, kTimeSets | kListReturns}, // P1Kind
    {492, 40, FieldKind::kText, kTimeSets | kListReturns},  // P1TableName
    {532, 40, FieldKind::kText, kTimeSets | kListReturns},  // P1ItemName
    {572, 4, FieldKind::kNumber, kTimeSets | kListReturns}, // P2Kind
    {576, 40, FieldKind::kText, kTimeSets | kListReturns},  // P2TableName
    {616, 40, FieldKind::kText, kTimeSets | kListReturns},  // P2ItemName
    {656, 4, FieldKind::kNumber, kTimeSets | kListReturns}, // BaseType
    {660, 4, FieldKind::kNumber, kTimeSets | kListReturns}, // BaseYear
    {664, 4, FieldKind::kNumber, kTimeSets | kListReturns}, // BaseMonth
    {668, 4, FieldKind::kNumber, kTimeSets | kListReturns}, // BaseDay
    {672, 4, FieldKind::kNumber, kTimeSets | kListReturns}, // BaseDsp
    {676, 4, FieldKind::kNumber, kTimeSets | kListReturns}, // BaseKind
    {680, 4, FieldKind::kNumber, kTimeSets | kListReturns}, // FisType
    {684, 4, FieldKind::kNumber, kTimeSets | kListReturns}, // RelType
    {688, 4, FieldKind::kNumber, kTimeSets | kListReturns}, // AdjType
};

// DICTimeExprInfoRecord, 572 bytes at 324 of the answer of op 2262.
enum TimeInfoField : uint8_t {
    kTInfoDicMode,
    kTInfoItemID,
    kTInfoHead,
    kTInfoComment,
    kTInfoUnit,
    kTInfoDataType,
    kTInfoAllCol,
    kTInfoDecCol,
    kTInfoSeqNum,
    kTInfoExprType,
    kTInfoP1Kind,
    kTInfoP1Table,
    kTInfoP1Item,
    kTInfoP2Kind,
    kTInfoP2Table,
    kTInfoP2Item,
    kTInfoBaseType, // then the other eight base values
    kTInfoAddDate = kTInfoBaseType + kTimeBaseValues,
    kTInfoUpdateDate,
};
inline constexpr uint32_t kTimeExprInfoRecordSize = 572;
inline constexpr RecordField kTimeExprInfoRecord[] = {
    {0, 4, FieldKind::kNumber, kInfoReturns},   // DicMode
    {4, 4, FieldKind::kNumber, kInfoReturns},   // ItemID
    {8, 52, FieldKind::kText, kInfoReturns},    // ItemHead
    {60, 260, FieldKind::kText, kInfoReturns},  // ItemComment
    {320, 20, FieldKind::kText, kInfoReturns},  // ItemUnit
    {340, 4, FieldKind::kNumber, kInfoReturns}, // ItemDataType
    {344, 4, FieldKind::kNumber, kInfoReturns}, // ItemAllCol
    {348, 4, FieldKind::kNumber, kInfoReturns}, // ItemDecCol
    {352, 4, FieldKind::kNumber, kInfoReturns}, // SeqNum
    {356, 4, FieldKind::kNumber, kInfoReturns}, // ExprType
    {360, 4, FieldKind::kNumber, kInfoReturns}, // P1Kind
    {364, 40, FieldKind::kText, kInfoReturns},  // P1TableName
    {404, 40, FieldKind::kText, kInfoReturns},  // P1ItemName
    {444, 4, FieldKind::kNumber, kInfoReturns}, // P2Kind
    {448, 40, FieldKind::kText, kInfoReturns},  // P2TableName
    {488, 40, FieldKind::kText, kInfoReturns},  // P2ItemName
    {528, 4, FieldKind::kNumber, kInfoReturns}, // BaseType
    {532, 4, FieldKind::kNumber, kInfoReturns}, // BaseYear
    {536, 4, FieldKind::kNumber, kInfoReturns}, // BaseMonth
    {540, 4, FieldKind::kNumber, kInfoReturns}, // BaseDay
    {544, 4, FieldKind::kNumber, kInfoReturns}, // BaseDsp
    {548, 4, FieldKind::kNumber, kInfoReturns}, // BaseKind
    {552, 4, FieldKind::kNumber, kInfoReturns}, // FisType
    {556, 4, FieldKind::kNumber, kInfoReturns}, // RelType
    {560, 4, FieldKind::kNumber, kInfoReturns}, // AdjType
    {564, 4, FieldKind::kNumber, kInfoReturns}, // AddDate
    {568, 4, FieldKind::kNumber, kInfoReturns}, // UpdateDate
};

static_assert(std::size(kExprColRecord) == kColExtValue + 1);
static_assert(std::size(kExprLongRecord) == kLongExpr + 1);
static_assert(std::size(kExprInfoRecord) == kInfoUpdateDate + 1);
static_assert(std::size(kTimeExprRecord) == kTimeBaseType + kTimeBaseValues);
static_assert(std::size(kTimeExprInfoRecord) == kTInfoUpdateDate + 1);

// ---- Requests and exchanges shared by the calls ------------------------------------------------

inline constexpr uint32_t kExprColRequestSize = 1068;
inline constexpr uint32_t kExprLongRequestSize = 2816;
inline constexpr uint32_t kTimeExprRequestSize = 1020;
inline constexpr uint32_t kExprKeyRequestSize = 452;
inline constexpr uint32_t kInfExprRequestSize = 448; // the key request without the item id
inline constexpr size_t kKeySchemaAt = 324;
inline constexpr size_t kKeyTableAt = 364;
inline constexpr size_t kKeyItemAt = 404;
inline constexpr size_t kKeyItemIdAt = 444;
inline constexpr size_t kKeyNameWidth = 40;

// The add and update calls: rcode cleared only (SendRequest empties the messages), asynchronous,
// the server's rcode kept with its message.
inline constexpr Variant kExprSetVariant{Exchange::kAsynchronous, Entry::kRcodeClear, Transfer::kEngine,
                                         ServerRule::kKeep};
// The lists (C-10 on the first call, a server failure 16 with the message trimmed).
inline constexpr Variant kExprListVariant{Exchange::kAsynchronous, Entry::kRcodeClear, Transfer::kEngine,
                                          ServerRule::k16Trim};
// The information calls (a server failure 16 with the message).
inline constexpr Variant kExprInfoVariant{Exchange::kAsynchronous, Entry::kRcodeClear, Transfer::kEngine,
                                          ServerRule::k16};

// A text argument of a trace or error-log line (null: empty).
inline intptr_t TraceArg(const char* text) {
    return reinterpret_cast<intptr_t>(text != nullptr ? text : "");
}

// The key request: the names at 324, 364 and 404 (null: empty), the item id at 444 in a request
// long enough to hold it.
Request KeyRequest(Call& call, uint32_t size, const char* schema, const char* table, const char* item,
                   uint32_t itemId = 0);
// Sends a record request asynchronously (done: the caller's flag, or null) and reads the answer's
// server rcode only.
void SendRecord(Call& call, uint32_t size, RecordTable table, uint8_t use, std::initializer_list<FieldIn> in,
                uint32_t* done = nullptr);
// One call of an expression list: op 2 closes (also on a NULL anchor, sending nothing); a first
// call sends the key request of `schema` and `table` (done: the caller's flag, or null) and returns
// the first record, keeping the list in *ca only with op 1; op 1 reads on, op 0 on an open list
// gives 10. Each record goes to `out` through `table` (fields that `use` returns) and the count
// of its block (i16 at 34) to *count; `reader` names the record reader in its trace lines.
void ExprList(Call& call, int32_t op, void** ca, const char* schema, const char* table, uint32_t* done, int32_t* count,
              RecordTable record, uint8_t use, std::initializer_list<FieldOut> out, const char* reader);
// An information call: the key request with the caller's job-id and done words, the record at
// 324 read whatever the record count says; a block that ends before the record is malformed.
// true when the out-parameters were written.
bool ExprInfo(Call& call, const char* schema, const char* table, const char* item, uint32_t* jobId, uint32_t* done,
              RecordTable record, std::initializer_list<FieldOut> out);
// The synchronous delete of an item id (the key request with the id at 444 alone).
void DeleteById(Call& call, uint32_t itemId);

// The text of an expression as the server gives it to DICAPInfExpr, whole; written only on success.
void InfExpr(PUMCVT* cv, int32_t* rcode, const char* scm, const char* tbl, const char* col, std::string* text,
             char* msgId, char* msgText);

} // namespace lumvw
