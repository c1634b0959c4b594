// A session logged on to the analysis-server peer through the session's public interface alone, for
// the test programs that link the engine libraries as shared libraries (the whole stack) and so cannot
// reach the session's internals: the peer (alice / secret, the case's own rules in front of the road
// fixture, which the program names as LUMVW_ROAD_FIXTURE) and the environment that points the
// client's context at it, set for the helper's lifetime.
//
//   lumd::testing::PeerSession logon;               // a member of the fixture
//   CZovEdizSession* session = logon.Open(80000000, AnswerRule("x", 1106).Answer(700).str());
//   ... logon.Peer().log() ...
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "comm_test_support.h"
#include "scoped_machine_root.h"
#include "server_peer.h"
#include "session/exception.h"
#include "session/session.h"

namespace lumd::testing {

inline constexpr char kPeerScrambleKey[] = "abcdefghijklmnopqrstuvwxyz01234";

class PeerSession {
public:
    PeerSession() {
        env_.Set("LUMC_KEYCHANNEL_KEY", kPeerScrambleKey);
        env_.Set("QD_SERVICE_NAME", std::nullopt);
        env_.Set("SHUFFLE", std::nullopt);
        env_.Set("QD_OUTPUT_MSG", std::nullopt);
        env_.Set("LUMC_SERVICE_PORT_NUM", std::nullopt);
        env_.Set("LANG", "ja_JP.PCK");
    }
    ~PeerSession() { Stop(); }
    PeerSession(const PeerSession&) = delete;
    PeerSession& operator=(const PeerSession&) = delete;

    // A session logged on to a peer of server version `version` whose rules are `rules` and then the
    // road fixture (the session and peer of a previous call are closed first); null when the logon
    // failed (the case then fails). `kind` is the session's client kind.
    CZovEdizSession* Open(uint32_t version, const std::string& rules = {}, int kind = 3) {
        Stop();
        serverpeer::Fixture fixture;
        std::string error;
        const std::string text = std::string("[server]\nscramble_key = ") + kPeerScrambleKey +
                                 "\nscreen_pause_ms = 0\nversion = " + std::to_string(version) +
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
        session_ = std::make_unique<CZovEdizSession>(0, kind);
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
        EXPECT_EQ(session_->GetServerVersion(), static_cast<int32_t>(version));
        return session_.get();
    }

    // Closes the session and stops the peer, which must have seen no protocol violation.
    void Stop() {
        session_.reset();
        if (peer_) {
            peer_->Stop();
            EXPECT_TRUE(peer_->Violations().empty()) << ::testing::PrintToString(peer_->Violations());
            peer_.reset();
        }
    }

    // The peer of the last Open (which must have started it).
    serverpeer::ServerPeer& Peer() { return *peer_; }
    // Null before the first Open and after Stop.
    const serverpeer::ServerPeer* StartedPeer() const { return peer_.get(); }
    // How many request blocks of function `func` and operation `op` the peer has received (0 before
    // the first Open).
    size_t BlocksAsked(uint32_t func, uint16_t op) const {
        size_t n = 0;
        if (peer_)
            for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kBlock))
                if (r.func == func && r.op == op)
                    ++n;
        return n;
    }
    CZovEdizSession* Session() { return session_.get(); }
    // Deletes the session and keeps the peer, as a client does that deletes its session first.
    void DeleteSession() { session_.reset(); }

private:
    lumc::testing::ScopedEnv env_;
    std::unique_ptr<serverpeer::ServerPeer> peer_;
    std::unique_ptr<CZovEdizSession> session_;
};

} // namespace lumd::testing
