// The version query of the gates over loopback: one request per call, the old server, and the two
// behaviours when the version cannot be read.
#include <gtest/gtest.h>

#include <string>

#include "access_test_support.h"
#include "server_version.h"

namespace lumi::testing {
namespace {

class ServerVersionTest : public AccessTest {
protected:
    // The peer closes the data connection when the version is asked for.
    static std::string ClosingVersionRule() { return AnswerRule("ver", 0, 0x8001).Close("before").str(); }
    // Neither 0 nor a version the tests configure, so a call that did not write it would show.
    uint32_t version_ = 77;
};

TEST_F(ServerVersionTest, EveryCallAsksTheServer) {
    StartServer("[server]\nversion = 50200010\n");
    // Counted from here, so that version requests made earlier do not enter the result.
    const size_t before = VersionRequests();
    // The last two calls are alike: a version kept from one to the next would show as fewer than
    // three requests.
    for (auto how : {VersionUnreadable::kCountsAsZero, VersionUnreadable::kReported, VersionUnreadable::kReported}) {
        version_ = 77;
        EXPECT_TRUE(ReadServerVersion(cv(), &messages_, how, &version_));
        EXPECT_EQ(version_, 50200010u);
    }
    EXPECT_EQ(VersionRequests() - before, 3u) << "nothing is cached";
    EXPECT_EQ(Message(), "");
}

// An old server is not a failed request. Version 0 comes back as read, so even kReported gives
// true and registers nothing.
TEST_F(ServerVersionTest, AnOldServerIsVersionZero) {
    StartServer("[server]\nold_server = yes\n");
    for (auto how : {VersionUnreadable::kCountsAsZero, VersionUnreadable::kReported}) {
        version_ = 77;
        EXPECT_TRUE(ReadServerVersion(cv(), &messages_, how, &version_));
        EXPECT_EQ(version_, 0u);
    }
    // Starts as true so that the false must come from PassGate.
    bool newer = true;
    EXPECT_TRUE(PassGate(cv(), &messages_, Gate::kAggKindAndSubTotal, &newer));
    EXPECT_FALSE(newer);
    EXPECT_EQ(Message(), "");
}

TEST_F(ServerVersionTest, UnreadableCountsAsZero) {
    AllowUnmatched();
    StartServer(ClosingVersionRule());
    EXPECT_TRUE(ReadServerVersion(cv(), &messages_, VersionUnreadable::kCountsAsZero, &version_));
    EXPECT_EQ(version_, 0u);
    EXPECT_EQ(Message(), "") << "nothing registered";
}

// The same closed connection that counts as 0 above fails here, because the row of kDateAggInfo
// says kReported. The message has no id line in front of it.
TEST_F(ServerVersionTest, UnreadableIsReported) {
    AllowUnmatched();
    StartServer(ClosingVersionRule());
    bool newer = true;
    EXPECT_FALSE(PassGate(cv(), &messages_, Gate::kDateAggInfo, &newer));
    EXPECT_EQ(Message(), "connection reset") << "the transport's message, from the engine base's catalogue";
}

// 1000 characters fit the 1024-byte buffer of ReadServerVersion, so the cut happens in
// RegisterMessage. No id line takes room from the text, which therefore keeps all 255.
TEST_F(ServerVersionTest, ALongTransportMessageIsRegisteredAs255Characters) {
    // Every transport text of the engine base's catalogue made 1000 characters long.
    const std::string text(1000, 'T');
    std::vector<lumc::testing::CatalogueMessage> entries;
    for (int number : {0, 9, 70, 254, 324, 331, 332, 342, 355})
        entries.push_back({number, 'E', text});
    ASSERT_TRUE(lumc::testing::WriteCatalogue(dir_.path() + "/LUM17.msg", entries));
    AllowUnmatched();
    StartServer(ClosingVersionRule());
    EXPECT_FALSE(ReadServerVersion(cv(), &messages_, VersionUnreadable::kReported, &version_));
    EXPECT_EQ(Message(), std::string(255, 'T'));
}

// The threshold is 50200000, so the step from 50199999 switches the form. 0xFFFFFFFF shows that
// versions compare unsigned; as a signed number it would be -1 and fall below.
TEST_F(ServerVersionTest, OnePeerWalksAGate) {
    StartServer();
    struct Step {
        uint32_t version;
        bool newer;
    } const steps[] = {{0, false}, {50199999, false}, {50200000, true}, {50200010, true}, {0xFFFFFFFF, true}};
    for (const Step& s : steps) {
        // A change on the running peer takes effect because each PassGate asks anew.
        peer_->SetVersion(s.version);
        // Starts as the opposite of the expected answer, so an unwritten value fails.
        bool newer = !s.newer;
        EXPECT_TRUE(PassGate(cv(), &messages_, Gate::kDateAggInfo, &newer)) << s.version;
        EXPECT_EQ(newer, s.newer) << s.version;
    }
    EXPECT_EQ(Message(), "");
}

} // namespace
} // namespace lumi::testing
