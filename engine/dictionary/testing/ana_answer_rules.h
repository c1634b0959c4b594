// Test-side writers of the analysis answers (list shapes and parameter packets) as the peer's
// [answer] rules, and of the packet segments a test expects the client to send.
//
//   AnswerRule rule("tables", 9915);
//   CursorAnswer(rule, {{Le32(1) + PrefixedText("T1")}, {Le32(2) + PrefixedText("T2")}}, 77);
//   StartServer(rule.str());
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "answer_rules.h"

namespace lumvw::testing {

// Single-block list: count at 34, server code `server` at 40, records of `size` bytes from 324.
AnswerRule& SingleBlockAnswer(AnswerRule& rule, const std::vector<std::string>& records, uint32_t size);
// Block-chain list: one block per entry, its records at 312, records of `size` bytes from `firstAt`.
AnswerRule& BlockChainAnswer(AnswerRule& rule, const std::vector<std::vector<std::string>>& blocks, size_t firstAt,
                             uint32_t size);
// Cursor list: the total at 324 and `value` at 340 of the first block, the records of each block at
// 332, records (any bytes) from `recordsAt`.
AnswerRule& CursorAnswer(AnswerRule& rule, const std::vector<std::vector<std::string>>& blocks, uint32_t value,
                         size_t recordsAt = 344);

// A packet's segments: records of longs, records of texts (each text written with its NUL).
struct PacketImage {
    uint16_t texts = 0;
    uint16_t longs = 0;
    std::vector<std::vector<std::vector<uint32_t>>> longSegments;
    std::vector<std::vector<std::vector<std::string>>> textSegments;
};
// The bytes of one packet segment: header (link word 1 when another follows), records at 44 and
// from 48, and (first segment, `op` not 0) the head fields of `image`.
std::string PacketSegment(const PacketImage& image, bool first, uint16_t op, uint32_t records,
                          const std::string& data, bool linked, uint32_t length = 0);
// Every segment of `image` as it goes out (long chain, then text chain).
std::vector<std::string> PacketSegments(const PacketImage& image, uint16_t op);
std::string LongRecord(const std::vector<uint32_t>& longs);
std::string TextRecord(const std::vector<std::string>& texts);
// A packet answer built from `image`, server code `server` at 40 of the first block.
AnswerRule& PacketAnswer(AnswerRule& rule, const PacketImage& image, int16_t server = 0);

} // namespace lumvw::testing
