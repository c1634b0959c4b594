// Test-side writers of the peer's [answer] rules for the dictionary service (FUNC_ID 0x99999999),
// and of the request blocks a test expects the client to send.
//
//   AnswerRule rule("who", 3001);
//   rule.Answer(332).U32(324, 2).Text(328, "alice");           // DICAnswerBlock, server rcode 0
//   rule.Then().Answer(312).ServerError(4, "LUM1234E", "busy"); // the next request: a failure
//   StartServer(rule.str());
//
// Several Block() calls in one step make an answer chain; Then() starts the next step; Hold() makes
// the step wait for ServerPeer::Release(name). Texts are written as hex, so any bytes pass.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumvw::testing {

class AnswerRule {
public:
    AnswerRule(std::string name, uint16_t op, uint32_t func = 0x99999999);
    const std::string& name() const { return name_; }

    AnswerRule& Sub(uint16_t sub);
    AnswerRule& Match(size_t at, std::string_view bytes);
    AnswerRule& Repeat(std::string_view how); // last | cycle | none
    AnswerRule& Then();
    AnswerRule& Hold();
    AnswerRule& NoAnswer();
    AnswerRule& Close(std::string_view when); // before | middle | after

    AnswerRule& Block(uint32_t length);
    AnswerRule& I16(size_t at, int16_t value);
    AnswerRule& U16(size_t at, uint16_t value);
    AnswerRule& U32(size_t at, uint32_t value);
    AnswerRule& Bytes(size_t at, std::string_view bytes); // hex = at ...
    AnswerRule& Text(size_t at, std::string_view text) { return Bytes(at, std::string(text) + '\0'); }
    AnswerRule& FText(size_t at, size_t width, std::string_view text);
    // A length-prefixed text at `at`; returns the offset behind its padding in *next.
    AnswerRule& Prefixed(size_t at, std::string_view text, size_t* next = nullptr);

    // A DICAnswerBlock of `length` bytes: record count at 34 (for C-10) and server rcode 0.
    AnswerRule& Answer(uint32_t length, int16_t count = 1);
    // Server rcode at 40, id at 44 and text at 56 of the current block.
    AnswerRule& ServerError(int16_t rcode, std::string_view id = {}, std::string_view text = {});
    // A compact answer: rcode at rcodeAt, id and text at their offsets (texts to the block end).
    AnswerRule& Compact(uint32_t length, size_t rcodeAt, int16_t rcode, size_t idAt = 0, std::string_view id = {},
                        size_t textAt = 0, std::string_view text = {});

    // A form-1 answer: one block per entry of `blocks` (its records, each `stride` bytes), records
    // in the block at 312, the stride at 38, the total count at 34 of the first block.
    AnswerRule& Form1(const std::vector<std::vector<std::string>>& blocks, int16_t stride);
    // A form-2 answer in layout A (records from 336) or B (from 340), records of any size.
    AnswerRule& Form2(bool layoutB, const std::vector<std::vector<std::string>>& blocks);
    // An older-list answer: one block, count at 34, stride at 38, records from 324.
    AnswerRule& OldList(const std::vector<std::string>& records, int16_t stride);

    std::string str() const { return text_; }

private:
    std::string name_;
    std::string text_;
};

// The bytes of a length-prefixed text and of little-endian numbers, for records.
std::string PrefixedText(std::string_view text);
std::string Le32(uint32_t value);
std::string Le16(uint16_t value);
// A fixed field of `width` bytes holding `text` and zero bytes.
std::string Field(std::string_view text, size_t width);

// The request block a dictionary call sends: header (1, 31, 1, 31, FUNC_ID, length, link),
// op code at 32, everything else zero but the `fields` written at their offsets.
struct FieldBytes {
    size_t at;
    std::string bytes;
};
std::string RequestBlock(uint16_t op, uint32_t length, const std::vector<FieldBytes>& fields = {}, uint32_t link = 0);

} // namespace lumvw::testing

// ---- Resource-family records and blocks ------------------------------------------------------------
// Resource-family answers carry the counters of form-2 layout B (total 324, read 328, in block
// 332, record bytes 336) with records from 340: AnswerRule::Form2(true, ...).
namespace lumvw::testing {

// A DICResourceRecord: ten u32 (ResourceID, kind, the server values at 8 and 12, site kind, value
// A, port, values B, C and D) and then each text as a length-prefixed slot, in order.
std::string ResourceRecord(const std::vector<uint32_t>& numbers, const std::vector<std::string>& texts);
// The one-record block of the resource family: u16 `word320`, counters 1, 1, 1, the record's size
// at 336 and `record` from 340 (length 340 + its size).
std::string OneRecordBlock(uint16_t op, uint16_t word320, const std::string& record);

} // namespace lumvw::testing
