// The road of the session library through the dictionary client, on the road fixture: logon,
// who-am-I, the user's work-table area, the client status and the dictionary exclusion.
#include <gtest/gtest.h>

#include "dictionary_test_support.h"
#include "road_fixture.h"

namespace lumvw::testing {
namespace {

class RoadTest : public DictionaryTest {};

TEST_F(RoadTest, SessionLibraryCallsOnTheRoadFixture) {
    const std::string fixture = RoadFixture();
    ASSERT_FALSE(fixture.empty());
    StartServer(fixture);
    int32_t authority = 0;
    char name[LUMVW_TEXT_SIZE];
    DICAPWhoAmI(cv_, &rcode_, &authority, name, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(authority, 1);
    EXPECT_STREQ(name, "alice");
    int32_t type = -1, kind = -1, f1 = -1, f2 = -1;
    char db[132], space[260], schema[40], comment[260];
    DICAPGetUserInfo(cv_, &rcode_, &type, db, &kind, space, schema, comment, &f1, &f2, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(type, 1);
    EXPECT_STREQ(db, "WORKDB");
    EXPECT_EQ(kind, 1);
    EXPECT_STREQ(schema, "ALICE");
    DICAPSetClientStatus(cv_, &rcode_, 1, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPSetDicExclusion(cv_, &rcode_, 1, 1, 1, 0, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    // Key-channel logon, 0x9999, 0x8004, 0x8005, 0x8010, 0x8006, then the dictionary ops and the end of session.
    ASSERT_TRUE(peer_->log().WaitFor(serverpeer::RecordKind::kEndOfSession, std::chrono::seconds(5)));
    std::vector<uint32_t> funcs;
    for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kBlock))
        funcs.push_back(r.func);
    EXPECT_EQ(funcs, (std::vector<uint32_t>{0x9999, 0x8004, 0x8005, 0x8010, 0x8006, 0x99999999, 0x99999999, 0x99999999,
                                            0x99999999, 1}));
    std::vector<uint16_t> ops;
    for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kBlock))
        if (r.func == 0x99999999)
            ops.push_back(r.op);
    EXPECT_EQ(ops, (std::vector<uint16_t>{3001, 5000, 5001, 203}));
}

} // namespace
} // namespace lumvw::testing
