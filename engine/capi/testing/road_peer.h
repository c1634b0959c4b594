// The road of the scripting API's tests: the analysis-server peer in process with the account alice /
// secret, the road fixture and the road report's answers, and the environment the client start and the
// logon read. The library's session is made when the library is loaded, so the environment is set
// before (SetClientEnvironment) and the peer's port after it (Start).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "answer_rules.h"
#include "comm_test_support.h"
#include "scoped_machine_root.h"
#include "server_peer.h"

namespace zovediza::testing {

inline constexpr char kScrambleKey[] = "abcdefghijklmnopqrstuvwxyz01234";
// What the product catalogue's text of a refused logon's screen (LUM17331E) names, in either language.
inline constexpr char kRefusedText[] = "CV2700";

// The environment the client start reads (its character set from LANG) and the logon's key.
inline void SetClientEnvironment(lumc::testing::ScopedEnv& env) {
    env.Set("LUMC_KEYCHANNEL_KEY", kScrambleKey);
    env.Set("QD_SERVICE_NAME", std::nullopt);
    env.Set("SHUFFLE", std::nullopt);
    env.Set("QD_OUTPUT_MSG", std::nullopt);
    env.Set("LANG", "ja_JP.PCK");
}

// The answers of the road report's load and run: the existence checks of its point (per data table) and
// item, the field name and categories of view point 22, and the block requests the run sends.
inline std::string DailyRules() {
    using lumvw::testing::AnswerRule;
    using lumvw::testing::Le32;
    std::string rules;
    for (uint16_t op : {3258, 3257, 3268, 3233, 3260, 3259})
        rules += AnswerRule("ok" + std::to_string(op), op).Answer(324).str();
    for (uint16_t op : {3276, 3277})
        rules += "[answer packet" + std::to_string(op) + "]\nfunc = 0x99999999\nop = " + std::to_string(op) +
                 "\nblock = 48\n";
    // One control-point check record per data table and one data-item check record, each "exists".
    const auto checks = [](const char* name, uint16_t op, size_t recordSize, int records) {
        AnswerRule rule(name, op);
        std::string record;
        for (int i = 0; i < records; ++i)
            record += std::string(recordSize - 4, '\0') + Le32(1);
        return rule.Answer(static_cast<uint32_t>(324 + record.size())).Bytes(324, record).str();
    };
    rules += checks("pointcheck", 1317, 92, 2) + checks("itemcheck", 1209, 144, 1);
    rules += AnswerRule("field22", 3228)
                 .Match(408, Le32(22))
                 .Block(400)
                 .FText(324, 40, "F22")
                 .U32(364, 1)
                 .Text(368, "X.F22")
                 .str();
    // Categories of the two columns: A to D (ids 11 to 14).
    AnswerRule open("pointopen22", 910);
    open.Match(328, Le32(22)).Block(332).I16(34, 1).U32(324, 61).U32(328, 4);
    rules += open.str();
    const char* labels[2][4] = {{"a", "b", "c", "d"}, {"A", "B", "C", "D"}};
    for (uint32_t column = 0; column < 2; ++column) {
        AnswerRule get("pointget22_" + std::to_string(column), 912);
        get.Match(328, Le32(column)).Match(332, Le32(61)).Block(324 + 108 * 4).I16(312, 4);
        for (uint32_t k = 0; k < 4; ++k)
            get.U32(324 + 108 * k + 16, 11 + k)
                .U32(324 + 108 * k + 20, 0)
                .FText(324 + 108 * k + 24, 84, labels[column][k]);
        rules += get.str();
    }
    rules += AnswerRule("pointclose22", 911).Match(332, Le32(61)).Block(324).str();
    return rules + qv::testing::ReadFile(DAILY_RULES);
}

class RoadPeer {
public:
    RoadPeer() : folder_(dir_.path()) { SetClientEnvironment(env_); }
    ~RoadPeer() { Stop(); }
    RoadPeer(const RoadPeer&) = delete;
    RoadPeer& operator=(const RoadPeer&) = delete;

    // The peer with `rules` in front of the road fixture; its port for the next logon.
    void Start(const std::string& rules = {}) {
        std::string error;
        serverpeer::Fixture fixture;
        const std::string text = std::string("[server]\nscramble_key = ") + kScrambleKey +
                                 "\nscreen_pause_ms = 0\nversion = 80000000\nfailure_screen = CV2700:\n[account]\n"
                                 "user = alice\npassword = secret\n" +
                                 rules + qv::testing::ReadFile(ROAD_FIXTURE);
        ASSERT_TRUE(serverpeer::ParseFixture(text, ".", &fixture, &error)) << error;
        peer_ = std::make_unique<serverpeer::ServerPeer>(fixture);
        ASSERT_TRUE(peer_->Start(serverpeer::PeerOptions{}, &error)) << error;
        env_.Set("LUMC_SERVICE_PORT_NUM", std::to_string(peer_->key_port()));
    }
    // Stops the peer, which must have seen no protocol violation.
    void Stop() {
        if (!peer_)
            return;
        peer_->Stop();
        EXPECT_TRUE(peer_->Violations().empty()) << ::testing::PrintToString(peer_->Violations());
        peer_.reset();
    }
    bool Started() const { return peer_ != nullptr; }
    serverpeer::ServerPeer& Peer() { return *peer_; }
    // How many commands beginning with `prefix` the peer received.
    size_t Commands(const std::string& prefix) const {
        size_t n = 0;
        for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kBlock))
            if ((r.func == 0x301 || r.func == 0x302) && r.bytes.size() > 32 &&
                r.bytes.compare(32, prefix.size(), prefix) == 0)
                ++n;
        return n;
    }
    bool LoggedOff() const {
        return peer_->log().WaitFor(serverpeer::RecordKind::kEndOfSession, std::chrono::seconds(10));
    }
    std::string Path(const std::string& name) const { return dir_.Path(name); }

private:
    qv::testing::ScopedMachineRoot root_;
    qv::testing::TempDir dir_;
    lumc::testing::ScopedWorkingFolder folder_;
    lumc::testing::ScopedEnv env_;
    std::unique_ptr<serverpeer::ServerPeer> peer_;
};

} // namespace zovediza::testing
