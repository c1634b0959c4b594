// What the caller-polled calls (template categories, bounds, masked codes) share beyond the
// frame's step form (AnaCall::PolledStep): the texts of their own refusals and the reader of their
// list records.
//
// Their words: the job-id and done words are the caller's u32 variables; the answer and chain
// words hold addresses (pointer-sized). A done request's answer lives in the answer word from the
// call that sees it done to the call that ends the list.
//
// List records: u32 fields, then texts as an i16 length n and n bytes, each text taking n + 2
// bytes rounded up to a multiple of 4.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ana_frame.h"

namespace lumvw {

inline constexpr char kPolledWordsMissing[] = "A job-id, done, answer or chain word of the call is missing.";
inline constexpr char kPolledNothingToSend[] = "No record has been appended to the request; there is nothing to send.";

// A template-category request being collected, in a segment of the client handle that the
// caller's chain word holds.
struct DICTemplateChain {
    uint32_t size; // of the request segment
    uint32_t free; // bytes still free in it for records
    void* segment;
};

// The shape of a list record: so many u32 fields, then so many texts.
struct PolledShape {
    uint8_t numbers;
    uint8_t texts;
};
struct PolledRecord {
    uint32_t numbers[4] = {};
    std::string texts[3];
};

// Reads the record at *at and moves *at behind it; false when it runs past the block.
bool ReadPolledRecord(const BlockReader& block, PolledShape shape, size_t* at, PolledRecord* out);
// Moves *at over `count` records; false when one runs past the block.
bool SkipPolledRecords(const BlockReader& block, PolledShape shape, uint64_t count, size_t* at);

// Copies a number or a text of a record into a caller's output, skipped when it is null; texts go
// into buffers of the library's default size (255 characters and a NUL).
void PolledOut(uint32_t* out, uint32_t value);
void PolledOut(char* out, const std::string& text);

// Frees the answer chain a caller's word holds and sets the word to null.
void FreeHeldAnswer(PUMCVT* cv, void** word);

} // namespace lumvw
