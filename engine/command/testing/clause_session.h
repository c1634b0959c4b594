// Test fixture of the clause objects that read a session: a session logged on to the analysis-server
// peer (alice / secret, the road fixture) whose server reports the version a case asks for, and a
// LUM45 catalogue of the total labels in the working folder.
//
//   class MyTest : public lumz::testing::ClauseSessionTest {};
//   TEST_F(MyTest, X) {
//       CZovEdizSession* session = Session(50200010);
//   }
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "catalogue_writer.h"
#include "comm_test_support.h"
#include "scoped_machine_root.h"
#include "server_peer.h"
#include "session/exception.h"
#include "session/session.h"

namespace lumz::testing {

inline constexpr char kScrambleKey[] = "abcdefghijklmnopqrstuvwxyz01234";

class ClauseSessionTest : public ::testing::Test {
protected:
    ClauseSessionTest() : folder_(dir_.path()) {
        env_.Set("LUMC_KEYCHANNEL_KEY", kScrambleKey);
        env_.Set("QD_SERVICE_NAME", std::nullopt);
        env_.Set("SHUFFLE", std::nullopt);
        env_.Set("QD_OUTPUT_MSG", std::nullopt);
        env_.Set("LUMC_SERVICE_PORT_NUM", std::nullopt);
        env_.Set("LANG", "ja_JP.PCK");
        SetLabels("Total", "Subtotal", "Bottom");
    }
    ~ClauseSessionTest() override { Stop(); }

    // The catalogue texts of LUM45002I (total), LUM45003I (subtotal) and LUM45004I (bottom total).
    void SetLabels(const std::string& total, const std::string& subtotal, const std::string& bottom) {
        ASSERT_TRUE(lumc::testing::WriteCatalogue(dir_.Path("LUM45.msg"),
                                                  {{2, 'I', total}, {3, 'I', subtotal}, {4, 'I', bottom}}));
    }

    // A session logged on to a peer of server version `version` (the one of the previous call is
    // closed first); null when the logon failed (the case then fails).
    CZovEdizSession* Session(uint32_t version) {
        Stop();
        serverpeer::Fixture fixture;
        std::string error;
        const std::string text = std::string("[server]\nscramble_key = ") + kScrambleKey +
                                 "\nscreen_pause_ms = 0\nversion = " + std::to_string(version) +
                                 "\n[account]\nuser = alice\npassword = secret\n" +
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
        EXPECT_EQ(session_->GetServerVersion(), static_cast<int32_t>(version));
        return session_.get();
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

} // namespace lumz::testing
