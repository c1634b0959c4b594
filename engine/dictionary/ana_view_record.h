// The view record of the view lists and of the parent-view answer, its outputs, and the block-chain
// list that the view list and the parent-view list walk.
//
// View record (offsets in the record; texts NUL-terminated within their slots):
//   full    0 code (class x 10 + form) | 4 id | 8 name (52) | 60 comment (260) | 320, 324 u32 |
//           328 text (52) | 380, 384 u32 | 388 kind (2 master, 7 time) | 392 five u32 |
//           412 column names (3 x 40) | 532 u32 | 536 names (3 x 40) | 656 four u32 | 672 u32 |
//           676 label (52) | 728 lstseq
//   short   (form 1) 0 code | 4 id | 8 name (48) | 56 comment (256) | 312, 316 u32 | 320 text (48) |
//           368 lstseq
// The list answer: 34 i16 count of the whole list, 36 u16 carried from block to block, 38 i16 record
// length, 312 i16 records in the block, 314 i16 read index (from 1, kept by the client), records
// from 324.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ana_frame.h"

namespace lumvw {

inline constexpr size_t kViewNameSize = 52;
inline constexpr size_t kViewCommentSize = 260;
inline constexpr size_t kViewTripleSize = 40;
inline constexpr uint32_t kViewFullRecordSize = 732;
inline constexpr uint32_t kViewShortRecordSize = 372;

// Outputs 7 to 34 of the view list, in order; a null output is skipped.
struct ViewOutputs {
    int32_t* viewClass; // 7 (the whole code where the caller takes it unsplit)
    int32_t* form;      // 8
    uint32_t* id;       // 9
    char* name;         // 10
    char* comment;      // 11
    uint32_t* n12;
    uint32_t* n13;
    char* text14;
    uint32_t* n15;
    uint32_t* n16;
    uint32_t* kind; // 17
    uint32_t* n18[5];
    char* columns[3]; // 23 to 25
    uint32_t* n26;
    char* names2[3]; // 27 to 29
    uint32_t* n30[4];
    uint32_t* n34;
};

// The whole record's values (the full form), before they go to outputs.
struct ViewValues {
    int32_t code = 0;
    uint32_t id = 0;
    std::string name, comment;
    uint32_t n12 = 0, n13 = 0;
    std::string text14;
    uint32_t n15 = 0, n16 = 0, kind = 0;
    uint32_t n18[5] = {};
    std::string columns[3];
    uint32_t n26 = 0;
    std::string names2[3];
    uint32_t n30[4] = {};
    uint32_t n34 = 0;
    std::string label;
    int32_t lstseq = 0;
};

// Reads the full record at `at`; false when it does not lie inside the block. Without `tail` the
// record ends behind the number at 672 (label and lstseq are not there).
bool ReadFullViewRecord(const BlockReader& block, size_t at, ViewValues* v, bool tail = true);
// Writes outputs 9 to 34 of the full record (class and form are the caller's).
void PutFullViewOutputs(const ViewValues& v, const ViewOutputs& out);

// How a block-chain view list unpacks its records.
struct ViewListKind {
    const char* module; // of the trace lines "** MODULE ..start" / "..end-> %d"
    bool shortForm;     // form 1 is read as the short record (else every record as full)
    bool traceLabel;    // the label and lstseq are read and traced
    bool labelComment;  // the period label replaces the comment too
};

// The view list protocol: op 2 closes; a zero cursor sends `request` (a 336-byte list request
// with `selector` at 328) whatever op is; op 1 reads the next record; any other op on a kept list
// does nothing. MsgID and MsgText are written only on failure.
void ViewChainList(PUMCVT* cv, const AnaRow& row, const ViewListKind& kind, int32_t* rcode, int32_t op, void** ca,
                   uint32_t selector, int32_t* viewCount, const ViewOutputs& out, char* MsgID, char* MsgText);

// One step along a kept block chain (records counted at 312, read index at 314 from 1): the read
// index goes up by one; past the block's records the next block becomes current (the exhausted one
// freed, the next one's index raised by one). At the end of the chain the last block is freed and
// *anchor set to null, or, with `keepAtEnd`, everything stays as it was.
enum class ChainStep : uint8_t { kRecord, kEnd, kMalformed };
struct ChainRecords {
    size_t firstAt;
    uint32_t size;    // 0: the block's i16 at 38
    uint32_t minimum; // bytes a record needs inside the block
};
ChainStep NextChainRecord(PUMCVT* cv, void** anchor, const ChainRecords& records, bool keepAtEnd, size_t* at);

} // namespace lumvw
