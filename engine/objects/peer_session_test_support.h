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

#include <memory>
#include <string>
#include <vector>

#include "answer_rules.h"
#include "comm_test_support.h"
#include "scoped_machine_root.h"
#include "server_peer.h"
#include "session/exception.h"
#include "session/session.h"

namespace lumo::testing {

using lumvw::testing::AnswerRule;
using lumvw::testing::Field;
using lumvw::testing::Le16;
using lumvw::testing::Le32;

class PeerSessionTest : public ::testing::Test {
protected:
    static constexpr char kScrambleKey[] = "abcdefghijklmnopqrstuvwxyz01234";
    static constexpr std::uint32_t kServerVersion = 80000000;

    PeerSessionTest() : folder_(dir_.path()) {
        env_.Set("LUMC_KEYCHANNEL_KEY", kScrambleKey);
        env_.Set("QD_SERVICE_NAME", std::nullopt);
        env_.Set("SHUFFLE", std::nullopt);
        env_.Set("QD_OUTPUT_MSG", std::nullopt);
        env_.Set("LUMC_SERVICE_PORT_NUM", std::nullopt);
        env_.Set("LANG", "ja_JP.PCK");
    }
    ~PeerSessionTest() override { Stop(); }

    // A session logged on to a peer whose `rules` win over the road fixture's (the session of a
    // previous call is closed first); null when the logon failed (the case then fails).
    CZovEdizSession* Session(const std::string& rules = {}) {
        Stop();
        serverpeer::Fixture fixture;
        std::string error;
        const std::string text = std::string("[server]\nscramble_key = ") + kScrambleKey +
                                 "\nscreen_pause_ms = 0\nversion = " + std::to_string(kServerVersion) +
                                 "\n[account]\nuser = alice\npassword = secret\n" + rules +
                                 qv::testing::ReadFile(LUMVW_ROAD_FIXTURE);
        if (!serverpeer::ParseFixture(text, ".", &fixture, &error)) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        peer_ = std::make_unique<serverpeer::ServerPeer>(fixture);
        if (!peer_->Start(serverpeer::PeerOptions{}, &error)) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        const std::string port = std::to_string(peer_->key_port());
        env_.Set("LUMC_SERVICE_PORT_NUM", port);
        session_ = std::make_unique<CZovEdizSession>(0, 3);
        if (session_->GetCVT() != nullptr)
            session_->SetLocale(1);
        // The client start resets the key service port: it is set again once the context stands.
        env_.Set("LUMC_SERVICE_PORT_NUM", port);
        try {
            session_->Open("alice", "secret", "127.0.0.1", "");
        } catch (const CZovEdizException& e) {
            ADD_FAILURE() << "the session did not log on to the peer: code " << e.GetReturnCode();
            return nullptr;
        }
        return session_.get();
    }

    // The dictionary blocks of op `op` the peer received, in order.
    std::vector<std::string> BlocksOf(std::uint16_t op) const {
        std::vector<std::string> out;
        if (!peer_)
            return out;
        for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kBlock))
            if (r.func == 0x99999999 && r.op == op)
                out.push_back(r.bytes);
        return out;
    }

private:
    void Stop() {
        session_.reset();
        if (peer_) {
            peer_->Stop();
            EXPECT_TRUE(peer_->Violations().empty()) << ::testing::PrintToString(peer_->Violations());
            peer_.reset();
        }
    }

    qv::testing::ScopedMachineRoot root_;
    qv::testing::TempDir dir_;
    lumc::testing::ScopedWorkingFolder folder_;
    lumc::testing::ScopedEnv env_;
    std::unique_ptr<serverpeer::ServerPeer> peer_;
    std::unique_ptr<CZovEdizSession> session_;
};

} // namespace lumo::testing
