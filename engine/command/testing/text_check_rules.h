// The peer's answers to the dictionary client's text check (DICAPCheckSVstring) for the rank texts
// of the aggregation pass.
#pragma once

#include <cstdint>
#include <string>

#include "answer_rules.h"

namespace lumz::testing {

// An answer to the check of `text` (at `length` bytes; -1: any length): overflow flag `result` and
// the converted text.
inline std::string TextCheckRule(const std::string& name, const std::string& text, int length, uint32_t result,
                                 const std::string& converted = {}) {
    lumvw::testing::AnswerRule rule(name, 9001);
    rule.Match(42, text);
    if (length >= 0)
        rule.Match(36, lumvw::testing::Le32(static_cast<uint32_t>(length)));
    rule.Block(static_cast<uint32_t>(42 + converted.size()))
        .I16(34, 0)
        .U32(36, result)
        .I16(40, static_cast<int16_t>(converted.size()));
    if (!converted.empty())
        rule.Bytes(42, converted);
    return rule.str();
}

// The server refuses the check of `text`.
inline std::string TextCheckRefusal(const std::string& name, const std::string& text) {
    return lumvw::testing::AnswerRule(name, 9001).Match(42, text).Compact(57, 34, 8, 44, "LUM12400E", 54, "bad").str();
}

} // namespace lumz::testing
