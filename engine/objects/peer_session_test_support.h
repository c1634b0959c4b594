// Test fixture of the objects that ask the dictionary: a session logged on to the analysis-server
// peer (alice / secret) on the road fixture, with the [answer] rules of a case in front of the road's,
// and the peer's dictionary blocks by op code.
//
//   class MyTest : public lumo::testing::PeerSessionTest {};
//   TEST_F(MyTest, X) {
//       AnswerRule close("close", 3210);
//       close.Answer(444).Bytes(420, settings);
//       CZovEdizSession* session = Session(close.str());
//   }
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "answer_rules.h"
#include "comm_test_support.h"
#include "scoped_machine_root.h"
#include "server_peer.h"
#include "session/exception.h"
#include "session/session.h"
#include "testing/peer_session.h"

namespace lumo::testing {

using lumvw::testing::AnswerRule;
using lumvw::testing::Field;
using lumvw::testing::Le16;
using lumvw::testing::Le32;

class PeerSessionTest : public ::testing::Test {
protected:
    static constexpr std::uint32_t kServerVersion = 80000000;

    PeerSessionTest() : folder_(dir_.path()) {}

    // A session logged on to a peer whose `rules` win over the road fixture's (the session of a
    // previous call is closed first); null when the logon failed (the case then fails).
    CZovEdizSession* Session(const std::string& rules = {}) { return logon_.Open(kServerVersion, rules); }

    // The dictionary blocks of op `op` the peer received, in order.
    std::vector<std::string> BlocksOf(std::uint16_t op) const {
        std::vector<std::string> out;
        if (const serverpeer::ServerPeer* peer = logon_.StartedPeer())
            for (const auto& r : peer->log().Of(serverpeer::RecordKind::kBlock))
                if (r.func == 0x99999999 && r.op == op)
                    out.push_back(r.bytes);
        return out;
    }

private:
    qv::testing::ScopedMachineRoot root_;
    qv::testing::TempDir dir_;
    lumc::testing::ScopedWorkingFolder folder_;
    lumd::testing::PeerSession logon_;
};

} // namespace lumo::testing

// ---- Data items: the column description the dictionary answers for Initialize -------------------

namespace lumo::testing {

// The description of data item `id` of SALES.ORDERS: heading, comment, server type code, precision,
// scale and attribute code.
inline std::string DataItemDescription(const char* id, const char* heading, const char* comment, uint32_t typeCode,
                                       uint32_t precision, uint32_t scale, uint32_t attribute) {
    return AnswerRule(std::string("desc_") + id, 1205)
        .Match(404, std::string(id) + '\0')
        .Block(780)
        .FText(324, 52, heading)
        .FText(376, 260, comment)
        .U32(664, attribute)
        .U32(668, typeCode)
        .U32(672, precision)
        .U32(676, scale)
        .str();
}

} // namespace lumo::testing
