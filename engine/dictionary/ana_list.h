// The three list protocols of the analysis calls, parameterised so that a list call gives only its
// layout, its request and its record reader:
//
//   void DICAPGetSomething(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, ..., char* id, char* mt) {
//       AnaCall call(cv, kSomethingRow, rcode, id, mt);
//       const auto build = [&](AnaCall& c) { Request r = c.NewRequest(364); ...; return r; };
//       const auto read = [&](const BlockReader& b, size_t at, size_t* size) {
//           AnaRecord record(b, at);
//           return record.U32(&number) && record.Text(&name) && (*size = record.size(), true);
//       };
//       CursorList(call, CursorLayout{}, op, ca, build, read, &listValue);
//   }
//
// Answer layouts (every number little endian; offsets in each answer block):
//   single-block  34 i16 record count | 36 i16 read index (kept by the client) | records from 324,
//                 each `recordSize` bytes
//   block-chain   312 i16 records in this block | 314 i16 read index, from 1 (kept by the client) |
//                 records from `firstRecordAt`, each `recordSize` bytes; blocks chained
//   cursor        first block: 324 u32 total, 340 u32 value of the whole list (where it has one);
//                 every block: 328 u32 delivered (kept by the client), 332 u32 records in the block,
//                 records from `recordsAt` (344, or 340 for the lists without a value)
// Cursor-list records: u32 fields, then texts as i16 length n and n bytes, padded so that n + 2
// rounds up to a multiple of 4 (AnaRecord reads them).
//
// `ca` is NULL before a list, holds the kept answer or the DICListCursor while records remain, and
// is NULL again after rcode 10, a close or any failure, with everything the list held freed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "ana_frame.h"

namespace lumvw {

// Builds a list's request (an empty Request: the memory form has been applied).
using AnaRequestBuilder = std::function<Request(AnaCall& call)>;
// Copies the record at `at` into the call's outputs; false when a field lies outside the block.
// Cursor-list readers set *size to the record's bytes; the fixed-size lists leave it alone.
using AnaRecordReader = std::function<bool(const BlockReader& block, size_t at, size_t* size)>;

// The fields of one cursor-list record, read in order.
class AnaRecord {
public:
    AnaRecord(const BlockReader& block, size_t at) : block_(block), start_(at), at_(at) {}
    bool U32(uint32_t* value);
    bool I32(int32_t* value);
    // An i16-length text (the caller cuts it to its buffer with CopyText).
    bool Text(std::string* text);
    size_t size() const { return at_ - start_; }

private:
    const BlockReader& block_;
    size_t start_;
    size_t at_;
};

// Single-block list (no op): the kept answer in `ca`; the server code is checked on every call.
struct SingleBlockLayout {
    uint32_t recordSize;
};
// *count (when given) receives the answer's record count whenever the call read it, the end of the
// list included.
void SingleBlockList(AnaCall& call, const SingleBlockLayout& layout, void** ca, const AnaRequestBuilder& build,
                     const AnaRecordReader& read, int16_t* count = nullptr);

// Block-chain list: op 1 next record, 2 close (rcode 0), any other op rcode 16 without a message.
struct BlockChainLayout {
    size_t firstRecordAt;
    uint32_t recordSize;
};
void BlockChainList(AnaCall& call, const BlockChainLayout& layout, int32_t op, void** ca,
                    const AnaRequestBuilder& build, const AnaRecordReader& read);

// The cursor of a cursor list, in a segment of the client handle (pointer-width here).
struct DICListCursor {
    uint32_t delivered; // records delivered so far
    void* first;        // first block of the answer chain (also an error answer)
    void* current;      // current block
    size_t position;    // offset of the next record in the current block
};

// Cursor list: op 2 closes (after the first send: a first call with op 2 sends once and frees);
// any other op delivers the next record.
struct CursorLayout {
    size_t recordsAt = 344;
    size_t valueAt = 340; // the list value delivered with every record; 0: the list has none
    AnaMemory cursorMemory = AnaMemory::kText;
    // Traced at level 5 under this name: "(NAME)after reqstr.rbuff=0x%08lx", and with a successful
    // answer "(NAME)before dump", a dump "(NAME)answer block" of every block, "(NAME)size of
    // header=%ld". Null: no dump lines.
    const char* dumpName = nullptr;
    // The level of "(NAME)before dump" and the block dumps (the other lines stay at 5), and whether
    // the list writes the "after reqstr" line at all.
    int32_t dumpLevel = 5;
    bool rbuffLine = true;
    // Where the answer keeps its counts: the total (first block), the client's per-block counter
    // and the records in each block.
    size_t totalAt = 324;
    size_t counterAt = 328;
    size_t inBlockAt = 332;
};
void CursorList(AnaCall& call, const CursorLayout& layout, int32_t op, void** ca, const AnaRequestBuilder& build,
                const AnaRecordReader& read, uint32_t* listValue = nullptr);

// Segment-column list (display columns, time display columns, sort columns, and the column views
// that share their protocol): one answer block, 324 u32 record count, records from 328 at a fixed
// size. `ca` holds the 8-byte DICSegColListCursor (pointer-width here) between calls. The cursor
// segment failing gives the allocator's rcode without a text; the row's rule should be
// pass-through (transport codes, texts only for 20; server codes, texts when not empty). op 2
// closes after the first send (a close with `ca` NULL sends once; its rcode is the exchange's);
// any other op delivers the next record, rcode 10 after the last. A record outside the block, or
// one the reader refuses, is malformed (16). After rcode 10, a close or any failure everything is
// freed and `ca` is NULL.
inline constexpr size_t kSegColListCountAt = 324;
inline constexpr size_t kSegColListRecordsAt = 328;

struct DICSegColListCursor {
    uint32_t delivered; // records delivered so far
    void* answer;       // the answer block of the list
};

struct SegColListLayout {
    uint32_t recordSize;
    // Level-5 dump titles: the whole answer (before its server code is looked at), and each record
    // as it is delivered. Null: no dump.
    const char* answerDump = nullptr;
    const char* recordDump = nullptr;
    // Polling rows: the caller's done word (null: one of the call's own) and the NAME of the
    // level-5 lines "(NAME)after reqstr.rbuff=0x%08lx", "(NAME)before dump" and the dump
    // "(NAME)answer block" of a successful answer (null: none).
    uint32_t* done = nullptr;
    const char* pollName = nullptr;
};
// `read` gets the record's offset; its size argument is not used.
void SegColList(AnaCall& call, const SegColListLayout& layout, int32_t op, void** ca, const AnaRequestBuilder& build,
                const AnaRecordReader& read);

// The dump lines of a successful answer (before dump, every block, size of header), when the layout
// names them.
void DumpCursorAnswer(const CursorLayout& layout, const void* first);
// Delivers the next record of an open cursor whose first and current blocks are set: rcode 10 when
// the records delivered reach the total, a malformed answer when a block or record is missing or
// leaves its block. The caller frees the cursor when rcode is not 0.
void CursorNext(AnaCall& call, const CursorLayout& layout, DICListCursor* cursor, const AnaRecordReader& read,
                uint32_t* listValue = nullptr);

} // namespace lumvw
