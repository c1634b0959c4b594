// Test-side writers of the peer's [answer] rules for the mart service (FUNC_ID 0x99991111), and of
// the request blocks a test expects the client to send. The peer needs nothing of its own for the
// mart service: its field writes express every answer.
//
//   MartAnswer rule("create", 4080, 10);            // matches op 4080, sub-code 10
//   rule.Result(7, 1);                               // status 0, results 7 and 1, block of 48
//   rule.Then().Status(16, 48, "LUM12345E", "no");   // the next request: a failure with its message
//   rule.Then().List({{NameEntry("A"), NameEntry("B")}, {NameEntry("C")}});  // a chain of two blocks
//   StartServer(rule.str());
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "answer_rules.h"

namespace lumvw_mart::testing {

class MartAnswer {
public:
    MartAnswer(std::string name, uint16_t op, uint16_t sub);

    // A block of status `status` whose message block starts at `messageAt` (48 mart, 52 lists, 40
    // Essbase): without id and text the block ends at messageAt, else id at messageAt + 4 and the
    // text from messageAt + 14 to the block end (no NUL).
    MartAnswer& Status(int16_t status, size_t messageAt, std::string_view id = {}, std::string_view text = {});
    // A mart result: status 0 and results 1 and 2 at 40 and 44 in a block of 48.
    MartAnswer& Result(uint32_t result1, uint32_t result2);
    // Results written into the current block (after Status with messageAt 48).
    MartAnswer& Results(uint32_t result1, uint32_t result2);
    // The header's u16 at 20 (the cube refusal word).
    MartAnswer& HeaderWord(uint16_t value);
    // One answer step of chained list blocks (status 0, entry count at 44, handed-out 0 at 48,
    // entries from 52); `counts` overrides the entry count of block i when given.
    MartAnswer& List(const std::vector<std::vector<std::string>>& blocks, const std::vector<int32_t>& counts = {});

    MartAnswer& Then();
    MartAnswer& Close(std::string_view when);
    lumvw::testing::AnswerRule& rule() { return rule_; }
    std::string str() const { return rule_.str(); }

private:
    lumvw::testing::AnswerRule rule_;
};

// List entries in their three forms.
std::string NameEntry(std::string_view name);
std::string ValueNameEntry(uint32_t value, std::string_view name);
std::string TwoValuesNameEntry(uint32_t value1, uint32_t value2, std::string_view name);

// Packed request elements.
std::string ShortText(std::string_view text);
std::string LongText(std::string_view text);
using lumvw::testing::Le16;
using lumvw::testing::Le32;

// The request block a mart function sends: header, op and sub-code, the fixed part zero but the
// given words up to fixedEnd, then `elements`; the length at 12 is the whole block's.
struct Word {
    size_t at;
    uint32_t value;
};
std::string RequestBlock(uint16_t op, uint16_t sub, size_t fixedEnd, const std::vector<Word>& words,
                         const std::string& elements = {});

} // namespace lumvw_mart::testing
