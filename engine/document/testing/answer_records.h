// The peer's answers to a layout's existence checks, and the check requests it received: one
// control-point check per data table (92-byte records, matched on the table's name) and one
// data-item check (144-byte records), each record ending in its result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "answer_rules.h"
#include "server_peer.h"
#include "testing/peer_session.h"

namespace lum_document::testing {

inline constexpr std::uint16_t kPointCheckOp = 1317;
inline constexpr std::uint16_t kItemCheckOp = 1209;
inline constexpr std::size_t kTableNameAt = 324 + 40; // behind the schema of the request's table key

// One answer of `results`, a record of `recordSize` bytes each.
inline lumvw::testing::AnswerRule& Results(lumvw::testing::AnswerRule& rule, std::size_t recordSize,
                                           const std::vector<std::uint32_t>& results) {
    std::string bytes;
    for (std::uint32_t r : results)
        bytes += std::string(recordSize - 4, '\0') + lumvw::testing::Le32(r);
    return rule.Answer(static_cast<std::uint32_t>(324 + bytes.size())).Bytes(324, bytes);
}
inline std::string PointAnswer(const char* name, const char* table, const std::vector<std::uint32_t>& results) {
    lumvw::testing::AnswerRule rule(name, kPointCheckOp);
    rule.Match(kTableNameAt, table);
    return Results(rule, 92, results).str();
}
inline std::string ItemAnswer(const std::vector<std::uint32_t>& results) {
    lumvw::testing::AnswerRule rule("items", kItemCheckOp);
    return Results(rule, 144, results).str();
}

// The check requests a peer received, in order.
inline std::vector<std::uint16_t> CheckOps(lumd::testing::PeerSession& logon) {
    std::vector<std::uint16_t> ops;
    for (const auto& r : logon.Peer().log().Of(serverpeer::RecordKind::kBlock))
        if (r.op == kPointCheckOp || r.op == kItemCheckOp)
            ops.push_back(r.op);
    return ops;
}

} // namespace lum_document::testing
