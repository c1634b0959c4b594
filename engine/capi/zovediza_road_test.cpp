// The scripting API on the road, against the analysis-server peer in process: the library loaded alone,
// every call through its resolved address; the session, its resource, the error record across calls.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "catalogue_writer.h"
#include "comm_test_support.h"
#include "scoped_machine_root.h"
#include "server_peer.h"
#include "testing/zovediza_client.h"

namespace zovediza::testing {
namespace {

constexpr char kScrambleKey[] = "abcdefghijklmnopqrstuvwxyz01234";
constexpr char kRefusedText[] = "screen 2700";

class ZovedizaRoadTest : public ::testing::Test {
protected:
    ZovedizaRoadTest() : folder_(dir_.path()), api(Load()) {
        // The client base's text of a refused logon's screen.
        EXPECT_TRUE(lumc::testing::WriteCatalogue(dir_.Path("LUM17.msg"), {{331, 'E', kRefusedText}}));
    }
    ~ZovedizaRoadTest() override {
        if (peer_) {
            api.KestCloseSession();
            peer_->Stop();
            EXPECT_TRUE(peer_->Violations().empty()) << ::testing::PrintToString(peer_->Violations());
        }
    }

    // The peer with the account alice / secret, `rules` and then the road fixture; the library is loaded
    // (its session made) before the peer's port is set, as the client start resets it.
    void StartPeer(const std::string& rules = {}) {
        std::string error;
        Api(&error);
        ASSERT_EQ(error, "");
        error.clear();
        serverpeer::Fixture fixture;
        const std::string text =
            std::string("[server]\nscramble_key = ") + kScrambleKey +
            "\nscreen_pause_ms = 0\nversion = 80000000\nfailure_screen = CV2700:\n[account]\nuser = alice\npassword = "
            "secret\n" +
            rules + qv::testing::ReadFile(ROAD_FIXTURE);
        ASSERT_TRUE(serverpeer::ParseFixture(text, ".", &fixture, &error)) << error;
        peer_ = std::make_unique<serverpeer::ServerPeer>(fixture);
        ASSERT_TRUE(peer_->Start(serverpeer::PeerOptions{}, &error)) << error;
        env_.Set("LUMC_SERVICE_PORT_NUM", std::to_string(peer_->key_port()));
    }
    int32_t Open(const char* password = "secret") {
        int32_t status = -1;
        api.KestOpenSession(&status, "alice", password, "127.0.0.1");
        return status;
    }

    // The environment the client start reads, set before the first test loads the library.
    const Client& Load() {
        env_.Set("LUMC_KEYCHANNEL_KEY", kScrambleKey);
        env_.Set("QD_SERVICE_NAME", std::nullopt);
        env_.Set("SHUFFLE", std::nullopt);
        env_.Set("QD_OUTPUT_MSG", std::nullopt);
        env_.Set("LANG", "ja_JP.PCK");
        return Api();
    }

    qv::testing::ScopedMachineRoot root_;
    qv::testing::TempDir dir_;
    lumc::testing::ScopedWorkingFolder folder_;
    lumc::testing::ScopedEnv env_;
    const Client& api;
    std::unique_ptr<serverpeer::ServerPeer> peer_;
};

// A refused logon leaves its message; it stays through later successful calls while the code returns to
// 1, and a second open of the open session gives 25 without touching it.
TEST_F(ZovedizaRoadTest, TheLastMessageOutlivesSuccessfulCalls) {
    ASSERT_NO_FATAL_FAILURE(StartPeer());
    EXPECT_EQ(Open("wrong"), 1);
    EXPECT_EQ(api.ErrorCode(), 6);
    int32_t status = -1;
    const std::string refused = api.ErrorMessage(&status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(refused.find(kRefusedText), std::string::npos) << refused;
    EXPECT_EQ(api.KestIsSessionOpened(), 0);

    ASSERT_EQ(Open(), 0) << api.ErrorMessage();
    EXPECT_EQ(api.ErrorCode(), 1);
    EXPECT_EQ(api.KestIsSessionOpened(), 1);
    EXPECT_EQ(api.ErrorMessage(&status), refused);
    EXPECT_EQ(status, 0);

    EXPECT_EQ(Open(), 1);
    EXPECT_EQ(api.ErrorCode(), 25) << "KEST_ERROR_RECONNECT";
    EXPECT_EQ(api.ErrorMessage(), refused) << "the reopening leaves no message";
    EXPECT_EQ(api.KestIsSessionOpened(), 1);
}

TEST_F(ZovedizaRoadTest, TheSessionConnectsItsResourceAndClosesWithALogoff) {
    ASSERT_NO_FATAL_FAILURE(StartPeer());
    ASSERT_EQ(Open(), 0) << api.ErrorMessage();
    int32_t status = -1;
    api.KestConnectResource(&status, "CSV", 8, "alice", "secret", "");
    EXPECT_EQ(status, 0) << api.ErrorCode() << " " << api.ErrorMessage();
    EXPECT_EQ(api.ErrorCode(), 1);
    api.KestCloseSession();
    EXPECT_EQ(api.KestIsSessionOpened(), 0);
    EXPECT_TRUE(peer_->log().WaitFor(serverpeer::RecordKind::kEndOfSession, std::chrono::seconds(10)));
    // It opens again after a close.
    EXPECT_EQ(Open(), 0) << api.ErrorMessage();
}

} // namespace
} // namespace zovediza::testing
