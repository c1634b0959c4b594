// The session's server-access calls at logon and logoff through the road fixture: exclusions taken,
// partial mode on, the server values read, the dictionary status set and the pushed messages looked
// at; then the exclusions released and partial mode off.
#include <gtest/gtest.h>

#include <string>

#include "access_test_support.h"
#include "road_fixture.h"
#include "serveraccess/dictionaryinfo.h"
#include "serveraccess/getinfo.h"
#include "serveraccess/message.h"

namespace lumi::testing {
namespace {

using lumvw::testing::RoadFixture;

class RoadTest : public AccessTest {};

TEST_F(RoadTest, LogonAndLogoff) {
    const std::string fixture = RoadFixture();
    ASSERT_FALSE(fixture.empty());
    StartServer(fixture);
    CQDEIGetInfo info;
    int state = 0;
    info.SetDicExclusion(cv(), &messages_, &state, 1, 1);
    EXPECT_EQ(state, 1);
    info.SetDicExclusion(cv(), &messages_, &state, 1, 2);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(info.StartPartialMode(cv(), &messages_, 1), 1);
    LUMCString value;
    for (const char* name : {"QD_QEVA_MODE", "QD_ORACLE_CHARSET"}) {
        EXPECT_EQ(info.GetEnvValue(cv(), &messages_, LUMCString(name), &value), 1);
        EXPECT_FALSE(value.IsEmpty()) << name;
    }
    EXPECT_EQ(info.GetEnvValue(cv(), &messages_, LUMCString("QD_NO_SUCH_VALUE"), &value), 1);
    EXPECT_TRUE(value.IsEmpty());
    CQDEIDictionaryInfo dictionary;
    EXPECT_EQ(dictionary.SetDictionaryStatus(cv(), &messages_, 1), 1);
    // The road's server holds no message: its check answers 10 without a text.
    CQDEIMessage cursor;
    int32_t count = 5;
    EXPECT_EQ(cursor.OpenReceivedMessage(cv(), &messages_, 1, &count), 0);
    EXPECT_EQ(count, 5);
    LUMCString text1("x"), text2("y");
    EXPECT_EQ(cursor.ReadReceivedMessage(cv(), &messages_, &text1, &text2), 1);
    EXPECT_TRUE(text1.IsEmpty());
    EXPECT_EQ(cursor.CloseReceivedMessage(cv(), &messages_), 1);
    EXPECT_EQ(Message(), "") << "nothing on the road failed with a message";

    info.SetDicExclusion(cv(), &messages_, &state, 2, 1);
    EXPECT_EQ(state, 1);
    info.SetDicExclusion(cv(), &messages_, &state, 2, 2);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(info.StartPartialMode(cv(), &messages_, 0), 1);
    std::vector<uint16_t> ops;
    for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kBlock))
        if (r.func == 0x99999999)
            ops.push_back(r.op);
    EXPECT_EQ(ops, (std::vector<uint16_t>{203, 203, 3291, 3299, 3299, 3299, 5001, 3105, 203, 203, 3291}));
}

} // namespace
} // namespace lumi::testing
