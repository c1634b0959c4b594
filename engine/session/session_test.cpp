// The session's open and close over loopback: the road, the server versions, the refusals of Open, the
// failure paths that must release what they took, the thread gate and the session without a context.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "session/document_hook.h"
#include "session_test_support.h"

namespace lumd::testing {
namespace {

using Lines = std::vector<std::string>;

// The documents the emptier saw, in order.
std::vector<CZovedizObject*>& Emptied() {
    static std::vector<CZovedizObject*> seen;
    return seen;
}
void RecordEmptied(CZovedizObject* document) {
    Emptied().push_back(document);
}
CZovedizObject* Document(uintptr_t n) {
    return reinterpret_cast<CZovedizObject*>(n);
}

class SessionRoadTest : public SessionTest {
protected:
    ~SessionRoadTest() override { LumSessionSetDocumentEmptier(nullptr); }
};

TEST_F(SessionRoadTest, OpenAndCloseTwice) {
    StartRoad(80000000);
    Emptied().clear();
    LumSessionSetDocumentEmptier(&RecordEmptied);
    auto owned = NewSession();
    CZovEdizSession& session = *owned;
    EXPECT_EQ(session.GetMode(), 0);
    EXPECT_EQ(session.GetKestKind(), 3);
    EXPECT_FALSE(session.IsOpened());
    session.Open("alice", "secret", kHost, "");
    EXPECT_TRUE(session.IsOpened());
    EXPECT_EQ(session.GetKestServerVersion(), 80000000);
    EXPECT_STREQ(session.GetUserNameA(), "alice");
    EXPECT_STREQ(session.GetUID(), "alice");
    EXPECT_STREQ(session.GetServerName(), kHost);
    EXPECT_EQ(session.GetUserAuthority(), 1);
    EXPECT_EQ(session.GetDictionaryStatus(), 1);
    EXPECT_EQ(session.GetTextDBKind(), 0x1000);
    const CQDEDServerEnvInfo& env = *session.GetServerEnvInfo();
    EXPECT_EQ(env.pellarineWord, 0x1 | 0x4 | 0x8) << "the road's base is Pellarine";
    EXPECT_EQ(env.baseName, "BASEDB");
    EXPECT_EQ(env.loggedInfo[0], 1);
    EXPECT_EQ(session.GetRawDataCharSet(), 0) << "kind 3 gets no raw-data character set";
    EXPECT_EQ(AppKindSent(), "12,18,33");
    EXPECT_EQ(Requests(), (Lines{"logon", "0x8001", "0x8006", "3001", "0x8001", "2215", "2272", "3299", "203", "203",
                                 "3291"}));
    EXPECT_EQ(BlocksOf(2215).at(0), RequestBlock(2215, 340, {{320, Le16(7)}}));
    EXPECT_EQ(BlocksOf(3299).at(0).substr(324, 13), std::string("QD_QEVA_MODE") + '\0');
    EXPECT_EQ(BlocksOf(3291).at(0), RequestBlock(3291, 328, {{320, Le16(1)}}));

    session.AddDocument(Document(0x10));
    session.AddDocument(Document(0x20));
    session.AddDocument(Document(0x10));
    EXPECT_EQ(session.GetDocumentCount(), 2) << "a second registration is ignored";
    session.Close();
    EXPECT_EQ(Emptied(), (std::vector<CZovedizObject*>{Document(0x10), Document(0x20)}));
    EXPECT_EQ(session.GetDocumentCount(), 0);
    EXPECT_FALSE(session.IsOpened());
    ASSERT_TRUE(WaitReleased());
    const Lines all = Requests();
    const Lines closing(all.begin() + 11, all.end());
    EXPECT_EQ(closing, (Lines{"203", "203", "3291", "end", "key closed"}));
    EXPECT_EQ(BlocksOf(203).at(2), RequestBlock(203, 340, {{324, Le32(2)}, {328, Le32(1)}, {332, Le32(1)}}));
    EXPECT_EQ(BlocksOf(203).at(3), RequestBlock(203, 340, {{324, Le32(2)}, {328, Le32(1)}, {332, Le32(2)}}));
    EXPECT_EQ(BlocksOf(3291).at(1), RequestBlock(3291, 328));

    session.Open("alice", "secret", kHost, "");
    EXPECT_TRUE(session.IsOpened()) << "a closed session opens again";
    session.Close();
    EXPECT_EQ(Emptied().size(), 2u) << "the second close had no documents";
}

TEST_F(SessionRoadTest, ServerVersions) {
    struct Case {
        uint32_t version;
        bool exclusion; // base check, exclusions and partial mode
    } const cases[] = {{30100000, false}, {30200000, true}, {40100000, true}, {40200000, true}};
    for (const Case& c : cases) {
        StartRoad(c.version);
        {
            auto session = NewSession();
            session->Open("alice", "secret", kHost, "");
            EXPECT_EQ(session->GetKestServerVersion(), static_cast<int32_t>(c.version));
            session->Close();
        }
        ASSERT_TRUE(WaitReleased());
        const Lines requests = Requests();
        const auto has = [&](const char* line) { return std::find(requests.begin(), requests.end(), line) != requests.end(); };
        EXPECT_EQ(has("203"), c.exclusion) << c.version;
        EXPECT_EQ(has("3291"), c.exclusion) << c.version;
        EXPECT_EQ(has("2272"), c.exclusion) << c.version << ": the base check";
        EXPECT_EQ(has("0x8006"), c.version >= 40200000) << c.version;
        Restart();
    }
}

TEST_F(SessionRoadTest, TooOldAServerLeavesNoPath) {
    StartRoad(19970799);
    auto owned = NewSession();
    CZovEdizSession& session = *owned;
    const Raised r = RaisedBy([&] { session.Open("alice", "secret", kHost, ""); });
    EXPECT_EQ(r.code, KEST_ERROR_SERVERENV);
    EXPECT_EQ(r.message, "");
    EXPECT_TRUE(r.onServer);
    EXPECT_FALSE(session.IsOpened());
    ASSERT_TRUE(WaitReleased());
    EXPECT_EQ(Requests(), (Lines{"logon", "0x8001", "3001", "0x8001", "end", "key closed"}));
}

} // namespace
} // namespace lumd::testing
