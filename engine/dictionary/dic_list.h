// The list protocols and request chains of the dictionary frame, parameterised by offsets and op
// rules so that each list function gives only its layout, its request and its record reader.
//
// Record readers: bool(const BlockReader& block, size_t at, size_t* size) copies the record at
// `at` into the function's out-parameters; false when a field lies outside the block (malformed).
// Form 2 readers set *size to the record's bytes (fixed fields plus each text's padded size);
// the fixed-stride readers of form 1 and the older lists leave it alone.
//
// Every list ends (rcode 10, a failure or its closing op) with its chain and context freed and the
// anchor NULL; an open list holds the anchor in between.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dic_frame.h"

namespace lumvw {

using RecordReader = std::function<bool(const BlockReader& block, size_t at, size_t* size)>;
// Builds and sends the list's request by the function's exchange; true with the answer chain
// (rcode 0). The frame's variant rules have run when it returns false.
using ListSender = std::function<bool(Call& call, AnswerChain* answer)>;

// List form 1: the answer chain is the anchor, records of a fixed stride from 324, i16 records in
// the block at 312, i16 read index at 314 (set to 0 when a block becomes current).
struct Form1Layout {
    // true: op 2 closes before anything else ("op first"); false: with a NULL anchor op 2 sends the
    // request and discards its answer ("request first").
    bool opFirst;
    int32_t stride; // fixed record stride; 0: the i16 at 38 of each block
    int32_t closeOp = 2;
};
void ListForm1(Call& call, const Form1Layout& layout, int32_t op, void** ca, const ListSender& send,
               const RecordReader& read);

// The older lists: the answer block (or chain) is the anchor; total count i16 at 34, a read
// position kept in the block (u16 at 36, or i16 at 314), stride i16 at 38 or fixed. op 0 returns
// the first record and keeps no list (on an open list: rcode 10), 1 starts the list or reads on, 2
// closes; any other op on an open list returns 0 and nothing else. Only the records up to the one
// read need to lie inside the block.
struct OldListLayout {
    size_t positionAt = 36; // 36 (u16) or 314 (i16)
    int32_t stride = 0;     // fixed record stride; 0: the i16 at 38
    // false: one block holds every record (the count at 34); true: a chain whose blocks each hold
    // the records their i16 at 312 gives; reading past a block's last record frees it and moves on
    // (a block without records is passed over).
    bool chained = false;
    // The first call keeps the answer as an open list for every op but 2, not only for op 1.
    bool keepOnAnyOp = false;
    // The bytes a record read takes when the last one of a block may be shorter than the stride;
    // 0: the stride.
    int32_t recordSize = 0;
};
void OldList(Call& call, const OldListLayout& layout, int32_t op, void** ca, const ListSender& send,
             const RecordReader& read);

// List form 2: a DICListContext segment is the anchor and holds the whole answer chain.
struct DICListContext {
    uint32_t returned; // records returned so far
    void* first;       // first answer block
    void* current;     // current answer block
    size_t position;   // offset of the next record in the current block
};
enum class Form2Counters : uint8_t {
    kA, // 328 in block, 332 returned (kept by the client), records from 336
    kB, // 328 returned (kept by the client), 332 in block, 336 record bytes, records from 340
};
struct Form2Layout {
    Form2Counters counters;
    int32_t closeOp = 2;                    // 0: the list has no close
    int32_t closeRcode = 0;                 // rcode of the closing call
    Memory contextMemory = Memory::kEngine; // a failed context allocation
    bool wipeAnswer = false;                // the answer holds secrets: zeroed before it is freed
};
void ListForm2(Call& call, const Form2Layout& layout, int32_t op, void** ca, const ListSender& send,
               const RecordReader& read);

// How a form-2 list writes its answer to the debug trace: every block dumped at `level` under
// `title`; with `headLines` the dump is framed by lines of the row's tag (the answer's address
// before it, the 340-byte block head after it).
struct AnswerDump {
    int32_t level;
    const char* title;
    bool headLines = false;
};
// The asynchronous exchange of a form-2 list's request with the caller's job id and done word
// (null: locals); true with the answer, which has been dumped.
bool SendForm2(Call& call, Request request, AnswerChain* answer, const AnswerDump& dump, uint32_t* jobId = nullptr,
               uint32_t* done = nullptr);
// The total record count of an open form-2 list (the u32 at 324 of its first block); 0 without one.
uint32_t Form2Total(void* const* ca);

// A variable record of the form-2 answers: numbers.size() u32 values from `at`, then texts.size()
// length-prefixed texts; *size receives the record's bytes. False when a field leaves the block.
bool ReadVariableRecord(const BlockReader& block, size_t at, std::span<uint32_t> numbers, std::span<std::string> texts,
                        size_t* size);

// Dumps every block of a chain to the debug trace at `level` (0: none) under `title`, each with the
// length of its header read as 16 bits.
void DumpBlockChain(int32_t level, const char* title, const void* first);

// Record bytes of a chain or one-record block: fixed 32-bit values and length-prefixed texts,
// each ending on a multiple of 4.
class RecordBuilder {
public:
    RecordBuilder() = default;
    // Room for `capacity` bytes from the start, so that a record that will carry a password is not
    // moved (leaving copies behind) while it grows.
    explicit RecordBuilder(size_t capacity) { bytes_.reserve(capacity); }
    RecordBuilder& U32(uint32_t value);
    RecordBuilder& Text(std::string_view text);
    const std::string& bytes() const { return bytes_; }
    // Hands the bytes over; the builder is empty afterwards.
    std::string Release() { return std::move(bytes_); }

private:
    std::string bytes_;
};

// The count-driven request chain: one call per record into 33108-byte blocks under `anchor`;
// the call that appends the announced last record sends the chain (SendRequest, then the wait of
// the asynchronous exchange) and clears the anchor. A record above 32768 bytes gives 16 with
// kRecordTooLargeText; any failure frees the chain and clears the anchor. Before sending, each
// block is dumped to the debug trace at `dumpLevel` (0: none) under `dumpTitle`. True with the
// answer when the chain went out and its answer passed the variant's server rule.
bool AppendChainRecord(Call& call, void** anchor, uint32_t announced, std::string_view record, int32_t dumpLevel,
                       const char* dumpTitle, AnswerChain* answer);

// A one-record block of `size` bytes (4436 for the resource family, 1364): counters 1, 1, 1 and
// the record bytes at 336 (`bytesAt336`; else 0), length 340 + the record. Empty on memory
// shortage (the row's form) or a record too large for the block (16).
Request OneRecordRequest(Call& call, uint32_t size, std::string_view record, bool bytesAt336 = true);

// The count-driven request chain with the caller's words and a head: `head` is written at 340 of
// the first block (counted in its bytes used, not among its records) and `words` set further
// fields of that block (u16 or u32) when it is started; the job id and done flag are the caller's
// variables where given. The form above is this one without head and words.
struct ChainOptions {
    int32_t dumpLevel = 0;
    const char* dumpTitle = "";
    uint32_t* jobId = nullptr;
    uint32_t* done = nullptr;
    std::string_view head;
    struct Word {
        size_t at;
        uint32_t value;
        bool u16 = false;
    };
    std::vector<Word> words;
};
bool AppendChainRecord(Call& call, void** anchor, uint32_t announced, std::string_view record,
                       const ChainOptions& options, AnswerChain* answer);

} // namespace lumvw
