// The road of the server access layer and the command converter through the dictionary client, on
// the road fixture: the current month, the received-message check, the text check, and the local
// helpers that place relative periods.
#include <gtest/gtest.h>

#include "dictionary_test_support.h"
#include "road_fixture.h"

namespace lumvw::testing {
namespace {

class ServicesRoadTest : public DictionaryTest {};

TEST_F(ServicesRoadTest, ServerAccessLayerCallsOnTheRoadFixture) {
    const std::string fixture = RoadFixture();
    ASSERT_FALSE(fixture.empty());
    StartServer(fixture);
    int32_t year = -1, month = -1;
    DICAPGetCurrentMonth(cv_, &rcode_, &year, &month, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(year, 2007);
    EXPECT_EQ(month, 4);
    DICAPGetCurrentMonth(cv_, &rcode_, &year, &month, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(year, 0);
    EXPECT_EQ(month, 0);

    uint16_t counts[4] = {9, 9, 9, 9};
    DICAPCheckReceivedMessage(cv_, &rcode_, counts, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10) << "no message";
    int32_t inOut = 0, v[4] = {};
    char text1[LUMVW_RECEIVED_TEXT1_SIZE], text2[LUMVW_RECEIVED_TEXT2_SIZE];
    DICAPGetReceivedMessage(cv_, &rcode_, 1, &inOut, 0, &v[0], &v[1], &v[2], &v[3], text1, text2, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10) << "no message";

    uint32_t job = 0, done = 0;
    int32_t result = -1;
    char replacement[LUMVW_SVSTRING_SIZE] = "old";
    DICAPCheckSVstringEx(cv_, &rcode_, &job, &done, 1, "SUM(SALES)", &result, replacement, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(replacement, "");

    // The relative periods of a report: fiscal year from April, month 10 of fiscal 2006.
    DICCloseDateInfo setting{};
    setting.startMonth = 4;
    setting.startDay = 1;
    DICDateInfo fiscal{1, 4, 2006, 10, 0, {}};
    DICDateInfo real{};
    DICAPConvDateToReal(nullptr, &rcode_, setting, fiscal, &real);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(real.year, 2007);
    EXPECT_EQ(real.month, 1);
    DICDateInfo from{}, to{};
    DICAPConvDateToMonth(&rcode_, setting, DICDateInfo{1, 1, 2006, 0, 0, {}}, DICDateInfo{1, 1, 2006, 0, 0, {}}, &from,
                         &to);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(from.unit, 4);
    EXPECT_EQ(to.year, 2007);
    EXPECT_EQ(to.month, 3);

    std::vector<uint16_t> ops;
    for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kBlock))
        if (r.func == 0x99999999)
            ops.push_back(r.op);
    EXPECT_EQ(ops, (std::vector<uint16_t>{4002, 4002, 3105, 3106, 9001}));
}

} // namespace
} // namespace lumvw::testing
