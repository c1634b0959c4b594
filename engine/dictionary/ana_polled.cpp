/*
 * Reads the variable-shaped list records and hands their parts to the caller. The position moves
 * only after a whole record was read, so a failed read leaves it at that record's start, though
 * some output fields may already be filled. Skipping reads each record in full, since text lengths
 * decide where the next begins.
 */
#include "ana_polled.h"

#include <utility>

#include "ana_list.h"
#include "lumvw.h"

namespace lumvw {

bool ReadPolledRecord(const BlockReader& block, PolledShape shape, size_t* at, PolledRecord* out) {
    AnaRecord record(block, *at);
    for (uint8_t i = 0; i < shape.numbers; ++i)
        if (!record.U32(&out->numbers[i]))
            return false;
    for (uint8_t i = 0; i < shape.texts; ++i)
        if (!record.Text(&out->texts[i]))
            return false;
    *at += record.size();
    return true;
}

bool SkipPolledRecords(const BlockReader& block, PolledShape shape, uint64_t count, size_t* at) {
    PolledRecord scratch;
    for (uint64_t i = 0; i < count; ++i)
        if (!ReadPolledRecord(block, shape, at, &scratch))
            return false;
    return true;
}

void PolledOut(uint32_t* out, uint32_t value) {
    if (out != nullptr)
        *out = value;
}

void PolledOut(char* out, const std::string& text) {
    CopyText(out, LUMVW_TEXT_SIZE, text);
}

void FreeHeldAnswer(PUMCVT* cv, void** word) {
    // The word is set to null before the chain is freed, so it never points at freed memory.
    AnswerChain(cv, std::exchange(*word, nullptr)).Free();
}

} // namespace lumvw
