// Failures before, during and after the send: no path, memory short, the connection closing.
#include <memory>
#include <string>
#include <vector>

#include "catalogue_writer.h"
#include "mart_test_support.h"

namespace lumvw_mart::testing {
namespace {

class FailureTest : public MartTest {};

TEST_F(FailureTest, WithoutAPathNothingIsSent) {
    StartPeer(MartAnswer("in", 4095, 1).Status(0, 40).str());
    ASSERT_TRUE(peer_);
    DICAPLoginEssbase(cv_, &rcode_, "srv", "bob", "pw", msgId_, msgText_);
    EXPECT_EQ(rcode_, 4);
    EXPECT_STREQ(msgText_, "");
    void* ca = nullptr;
    char name[LUMVW_MART_NAME_SIZE] = "kept";
    DICAPInfSchemaEx(cv_, &rcode_, 1, &ca, "DB", name, msgId_, msgText_);
    EXPECT_EQ(rcode_, 4);
    EXPECT_EQ(ca, nullptr);
    EXPECT_STREQ(name, "kept");
    EXPECT_TRUE(MartBlocks().empty());
}

// A current path that is not in use: SendRequest queues nothing and answers 0 without a job id; the
// call must not wait for a job that does not exist.
TEST_F(FailureTest, ARequestNotQueuedIsNotWaitedFor) {
    StartServer(MartAnswer("out", 4095, 2).Status(0, 40).str());
    lumc::PathTable* table = lumc::PathTableOf(cv_);
    ASSERT_NE(table, nullptr);
    const auto inUse = table->inUse;
    table->inUse = 0;
    DICAPLogoutEssbase(cv_, &rcode_, msgId_, msgText_);
    table->inUse = inUse;
    EXPECT_EQ(rcode_, 4);
    EXPECT_TRUE(MartBlocks().empty());
}

// The allocator failing for the request itself, and for SendRequest's own job table: the rcode is
// the allocator's 12 (not WaitRequest's 4 for a job never queued), nothing goes out and nothing
// stays allocated.
TEST_F(FailureTest, MemoryShortGivesTwelve) {
    StartServer(MartAnswer("c", 4081, 1).Status(0, 48).str());
    for (uint32_t n : {1u, 2u}) {
        SCOPED_TRACE(n == 1 ? "the request block" : "SendRequest's allocation");
        FailSegmentCall(n);
        DICAPCreatePowerCube(cv_, &rcode_, "cube", "/o", "/w", "RS", "RT", 0, 0, "F", "D", 0, msgId_, msgText_);
        EXPECT_EQ(rcode_, 12);
        EXPECT_TRUE(MartBlocks().empty());
        EXPECT_EQ(LiveSegments(), baseline_);
    }
    FailSegmentCall(0);
    DICAPCreatePowerCube(cv_, &rcode_, "cube", "/o", "/w", "RS", "RT", 0, 0, "F", "D", 0, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(MartBlocks().size(), 1u);
}

// The peer closes the data channel in the middle of its answer: WaitRequest's 20 with the
// transport's message, cut to the caller's 10 and 256 bytes even from a 1000-character catalogue
// text; nothing is written behind them.
TEST_F(FailureTest, ConnectionClosedDuringTheWait) {
    std::vector<lumc::testing::CatalogueMessage> entries;
    for (int number = 0; number < 400; ++number)
        entries.push_back({number, 'E', std::string(1000, 'T')});
    ASSERT_TRUE(lumc::testing::WriteCatalogue(dir_.path() + "/LUM17.msg", entries, {false}));
    StartServer(MartAnswer("c", 4080, 9).Result(1, 1).Close("middle").str());
    constexpr size_t kGuard = 64;
    std::vector<char> id(LUMVW_MART_MSGID_SIZE + kGuard, 'G'), text(LUMVW_MART_MSGTEXT_SIZE + kGuard, 'G');
    uint32_t r1 = 9, r2 = 9;
    DICAPCreateDatamart_V40L10(cv_, &rcode_, &r1, &r2, 1, "DB", "N2", "N3", 5, "SCH", "MART", "SRC", "SELECT 1", 0, 0,
                               0, 0, "N7", 0, 0, 0, "RS", "RT", nullptr, "u", "p", id.data(), text.data());
    EXPECT_EQ(rcode_, 20);
    EXPECT_EQ(std::string(text.data()), std::string(255, 'T'));
    EXPECT_GT(std::strlen(id.data()), 0u);
    EXPECT_LE(std::strlen(id.data()), 9u);
    EXPECT_EQ(std::string(id.begin() + LUMVW_MART_MSGID_SIZE, id.end()), std::string(kGuard, 'G'));
    EXPECT_EQ(std::string(text.begin() + LUMVW_MART_MSGTEXT_SIZE, text.end()), std::string(kGuard, 'G'));
    EXPECT_EQ(r1, 0u);
    EXPECT_EQ(r2, 0u);
}

} // namespace
} // namespace lumvw_mart::testing
