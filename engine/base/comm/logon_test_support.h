// Test fixture of the logged-on road: a client context with a message catalogue in its working
// folder and a fresh machine root, and an analysis-server test peer with the account
// alice / secret and the client's scrambler key.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "catalogue_writer.h"
#include "client_context.h"
#include "comm_test_support.h"
#include "lumcsysc.h"
#include "process_state.h"
#include "scoped_machine_root.h"
#include "server_path.h"
#include "server_peer.h"

namespace lumc::testing {

inline constexpr const char kTestScrambleKey[] = "abcdefghijklmnopqrstuvwxyz01234";

class LogonTest : public ::testing::Test {
protected:
    LogonTest() : folder_(dir_.path()) {
        // The logon refusals each name their screen or cause, and those made from a transport error
        // code carry it as their insert.
        WriteCatalogue(dir_.path() + "/LUM17.msg", {{0, 'E', "transport error"},
                                                    {9, 'E', "code %1"},
                                                    {70, 'E', "command too long %1"},
                                                    {193, 'E', "screen 2740 %1"},
                                                    {194, 'E', "screen 2730 %1"},
                                                    {195, 'E', "screen 2750 %1"},
                                                    {196, 'E', "screen 2780 %1"},
                                                    {197, 'E', "screen 2770 %1"},
                                                    {198, 'E', "screen 2790 %1"},
                                                    {254, 'E', "connection reset"},
                                                    {260, 'E', "timed out %1"},
                                                    {321, 'E', "logon failed %1"},
                                                    {320, 'E', "server message 17310 %1"},
                                                    {322, 'E', "server message 17313 %1"},
                                                    {323, 'E', "server message 17314 %1"},
                                                    {324, 'E', "server %1"},
                                                    {325, 'E', "server message 17316 %1"},
                                                    {330, 'E', "screen 2600 %1"},
                                                    {331, 'E', "screen 2700 %1"},
                                                    {332, 'E', "screen 2710 %1"},
                                                    {333, 'E', "screen 2950 %1"},
                                                    {334, 'E', "screen 2960 %1"},
                                                    {342, 'E', "address %1"},
                                                    {343, 'E', "too long"},
                                                    {344, 'E', "unsendable password"},
                                                    {355, 'E', "no path %1"}});
        WriteCatalogue(dir_.path() + "/LUM19.msg",
                       {{40, 'E', "user again"}, {64, 'W', "idle warning"}, {65, 'E', "client ended"}});
        env_.Set("LUMC_KEYCHANNEL_KEY", kTestScrambleKey);
        env_.Set("QD_SERVICE_NAME", std::nullopt);
        env_.Set("SHUFFLE", std::nullopt);
        env_.Set("QD_OUTPUT_MSG", std::nullopt);
        env_.Set("LUMC_SERVICE_PORT_NUM", std::nullopt);
        NewContext();
    }
    ~LogonTest() override { Stop(); }

    void NewContext() {
        cv_ = MakeBareContext();
        cv_->context->languageType = kLanguageJapanese;
        cv_->context->byteOrder = 1;
        cv_->context->charsetCode = 31;
    }
    // Logs off what is open, stops the peer (checking it saw no protocol violation) and forgets the
    // context.
    void Stop() {
        FreeMessage();
        if (cv_ != nullptr) {
            if (PathTableOf(cv_) != nullptr && PathTableOf(cv_)->inUse != 0)
                Logoff();
            FreeMessage();
            uint32_t rc = 0;
            LumcStop(cv_, &rc);
            cv_ = nullptr;
        }
        if (peer_) {
            peer_->Stop();
            EXPECT_TRUE(peer_->Violations().empty()) << ::testing::PrintToString(peer_->Violations());
            peer_.reset();
        }
        Process().handle = nullptr;
    }
    void Restart() {
        Stop();
        NewContext();
    }

    // keyPort 0: an ephemeral port; a start that fails leaves peer_ empty (callers may skip).
    void StartPeer(const std::string& rules, bool tunnel = false, uint16_t keyPort = 0) {
        serverpeer::Fixture fixture;
        std::string error;
        // The peer counts an are-you-there echo later than ayt_timeout_ms as late, not answered. These
        // cases pump at their own pace and check what the client answers, not how soon: on a loaded
        // machine a pass may come seconds after the probe, so the limit is set beyond any wait here.
        // Through the gateway each key-channel exchange returns the screen that follows; a reply with
        // none ends the logon as a reset. The gateway's wait for that screen is the peer's record wait,
        // so that a peer slow to send it on a loaded machine is waited for.
        const std::string gateway =
            tunnel ? "[gateway]\nfirst_bytes_ms = " +
                         std::to_string(std::chrono::milliseconds(serverpeer::kRecordWait).count()) + "\n"
                   : "";
        const std::string text = std::string("[server]\nscramble_key = ") + kTestScrambleKey +
                                 "\nscreen_pause_ms = 0\nayt_timeout_ms = 600000\n[account]\nuser = alice\npassword = "
                                 "secret\n" +
                                 gateway + rules;
        ASSERT_TRUE(serverpeer::ParseFixture(text, ".", &fixture, &error)) << error;
        peer_ = std::make_unique<serverpeer::ServerPeer>(fixture);
        serverpeer::PeerOptions options;
        options.bind = host_;
        options.gateway = tunnel;
        options.key_port = keyPort;
        if (!peer_->Start(options, &error)) {
            peer_.reset();
            ASSERT_NE(keyPort, 0) << error;
            return;
        }
        env_.Set("LUMC_SERVICE_PORT_NUM", std::to_string(peer_->key_port()));
        if (tunnel) {
            cv_->context->protocol = kProtocolHttp;
            cv_->context->tunnelServerType = 1;
            std::snprintf(cv_->context->url, sizeof cv_->context->url, "http://%s:%u", host_.c_str(),
                          static_cast<unsigned>(peer_->gateway_port()));
        }
    }

    uint32_t Open(const char* host = nullptr) {
        FreeMessage();
        PUMCCICM(cv_, &rc_, &error_, host != nullptr ? host : host_.c_str(), 0, 3, &message_);
        return rc_;
    }
    // PUMCCICM and PUMCCSTD; the rcode of the first that fails.
    uint32_t Logon(const char* user, const char* password) {
        if (Open() != 0)
            return rc_;
        PUMCCSTD(cv_, &rc_, &error_, host_.c_str(), user, password, &message_);
        return rc_;
    }
    void Logoff() {
        FreeMessage();
        PUMCCECO(cv_, &rc_, &error_, host_.c_str(), &message_);
        FreeMessage();
        uint32_t rc = 0;
        PUMCCTCM(cv_, &rc, &error_, host_.c_str(), &message_);
        if (rc_ == 0)
            rc_ = rc;
    }
    void FreeMessage() {
        if (message_ != nullptr) {
            int32_t rc = 0;
            FRESG0(cv_, &rc, &message_);
        }
    }
    PathEntry* Path() {
        PathTable* table = PathTableOf(cv_);
        return table == nullptr ? nullptr : table->current;
    }

    // The loopback address the peer listens on and the client connects to.
    std::string host_ = "127.0.0.1";
    qv::testing::ScopedMachineRoot root_;
    qv::testing::TempDir dir_;
    ScopedWorkingFolder folder_;
    ScopedEnv env_;
    PUMCVT* cv_ = nullptr;
    std::unique_ptr<serverpeer::ServerPeer> peer_;
    uint32_t rc_ = 0;
    uint16_t error_ = 0;
    void* message_ = nullptr;
};

} // namespace lumc::testing
