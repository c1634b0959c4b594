// The session's switches over loopback: server environment values (3299), the dictionary exclusion
// (203), the partial mode (3291), the dictionary status (5001), and the calls that send nothing.
#include <gtest/gtest.h>

#include <string>

#include "access_test_support.h"
#include "serveraccess/dictionaryinfo.h"
#include "serveraccess/getinfo.h"

namespace lumi::testing {
namespace {

constexpr uint16_t kEnvOp = 3299;
constexpr uint16_t kExclusionOp = 203;
constexpr uint16_t kPartialModeOp = 3291;
constexpr uint16_t kSwitchStatusOp = 5001;

// Two rules match the name at offset 324, and the one without a match answers the other names with
// an error. The NUL in the match keeps a longer name with the same beginning from fitting. The
// first answer is 584 bytes, the 324 before the text and its field of 260.
std::string EnvRules() {
    AnswerRule known("known", kEnvOp);
    known.Match(324, std::string("QD_QEVA_MODE") + '\0').Answer(584).Text(324, "1");
    AnswerRule longValue("long", kEnvOp);
    // 300 characters from offset 324 end at 624, within the 640 bytes of the answer, so the peer
    // sends the value whole and the cut is made on the receiving side.
    longValue.Match(324, std::string("QD_LONG") + '\0').Answer(640).Text(324, std::string(300, 'v'));
    AnswerRule unknown("unknown", kEnvOp);
    unknown.Answer(400).ServerError(4, "LUM00004E", "no such value");
    return known.str() + longValue.str() + unknown.str();
}

class SwitchesTest : public AccessTest {
protected:
    CQDEIGetInfo info_;
    CQDEIDictionaryInfo dictionary_;
};

// GetEnvValue gives 1 in each of these cases, so an unknown variable is told only by its empty
// value.
TEST_F(SwitchesTest, EnvironmentValues) {
    StartServer(EnvRules());
    LUMCString value("old");
    EXPECT_EQ(info_.GetEnvValue(cv(), &messages_, LUMCString("QD_QEVA_MODE"), &value), 1);
    EXPECT_STREQ(value, "1");
    EXPECT_EQ(BlocksOf(kEnvOp).back(), RequestBlock(kEnvOp, 584, {{324, Field("QD_QEVA_MODE", 260)}}));
    // Filled again so that the empty value below must come from the call.
    value = "old";
    EXPECT_EQ(info_.GetEnvValue(cv(), &messages_, LUMCString("QD_NO_SUCH_VALUE"), &value), 1);
    EXPECT_STREQ(value, "") << "a variable the server does not have is empty";
    EXPECT_EQ(Message(), "") << "nothing is registered";
    EXPECT_EQ(info_.GetEnvValue(cv(), &messages_, LUMCString("QD_LONG"), &value), 1);
    // The field of 260 holds 259 characters and the NUL.
    EXPECT_EQ(std::string(value), std::string(259, 'v'));
    EXPECT_EQ(info_.GetEnvValue(cv(), &messages_, LUMCString(std::string(300, 'N').c_str()), &value), 1);
    EXPECT_EQ(BlocksOf(kEnvOp).back().substr(324, 260), Field(std::string(259, 'N'), 260))
        << "the name travels cut to 259 characters";
}

TEST_F(SwitchesTest, EnvironmentValuesThroughMfcStrings) {
    StartServer(EnvRules());
    CString value("old");
    EXPECT_EQ(info_.GetEnvValue(cv(), &messages_, CString("QD_QEVA_MODE"), &value), 1);
    EXPECT_STREQ(value, "1");
    EXPECT_EQ(info_.GetEnvValue(cv(), &messages_, CString("QD_NO_SUCH_VALUE"), &value), 1);
    EXPECT_STREQ(value, "") << "the value is written on every return";
}

TEST_F(SwitchesTest, DictionaryExclusion) {
    AnswerRule exclusion("exclusion", kExclusionOp);
    // The answers are used up in order, one a request: four successes, then rcode 4, then 16. The
    // calls below must keep that order.
    exclusion.Answer(324).Then().Answer(324).Then().Answer(324).Then().Answer(324).Then();
    exclusion.Answer(400).ServerError(4, "LUM00004E", "held by another").Then();
    exclusion.Answer(400).ServerError(16, "LUM00016E", "failed");
    StartServer(exclusion.str());
    // The action becomes two words: 1 is sent as 1 and 1, 2 as 2 and 1, 4 as 1 and 2, 8 as 2 and
    // 2. The exclusion follows unchanged as the third word.
    struct Case {
        int action, exclusion;
        uint32_t first, second;
    } const sent[] = {{1, 1, 1, 1}, {2, 2, 2, 1}, {4, 1, 1, 2}, {8, 2, 2, 2}};
    for (const Case& c : sent) {
        int state = 0;
        info_.SetDicExclusion(cv(), &messages_, &state, c.action, c.exclusion);
        EXPECT_EQ(state, 1) << c.action;
        EXPECT_EQ(BlocksOf(kExclusionOp).back(),
                  RequestBlock(
                      kExclusionOp, 340,
                      {{324, Le32(c.first)}, {328, Le32(c.second)}, {332, Le32(static_cast<uint32_t>(c.exclusion))}}))
            << c.action;
    }
    EXPECT_EQ(Message(), "");
    int state = 0;
    info_.SetDicExclusion(cv(), &messages_, &state, 1, 1);
    EXPECT_EQ(state, 2) << "rcode 4";
    EXPECT_EQ(Message(), "LUM00004E\nheld by another");
    // Without this the buffer would keep the first message and drop the next one.
    messages_.ClearMessage();
    info_.SetDicExclusion(cv(), &messages_, &state, 1, 1);
    EXPECT_EQ(state, 3) << "rcode 16";
    EXPECT_EQ(Message(), "LUM00016E\nfailed");
    messages_.ClearMessage();
    const size_t before = BlocksOf(kExclusionOp).size();
    // 3, 0 and 16 are no actions, and 0 and 3 are no exclusions. The state is 3 as after a server
    // failure; only the missing request and message tell the two apart.
    for (const auto& [action, part] : {std::pair{3, 1}, {0, 1}, {16, 2}, {1, 0}, {1, 3}}) {
        state = 0;
        info_.SetDicExclusion(cv(), &messages_, &state, action, part);
        EXPECT_EQ(state, 3) << action << "/" << part;
    }
    EXPECT_EQ(BlocksOf(kExclusionOp).size(), before) << "values outside the table send nothing";
    EXPECT_EQ(Message(), "") << "and register nothing";
}

// Four calls make three requests. The switch 2 is turned down before anything is sent, so the
// scripted error is still waiting for the last call.
TEST_F(SwitchesTest, PartialMode) {
    AnswerRule mode("mode", kPartialModeOp);
    mode.Answer(324).Then().Answer(324).Then().Answer(400).ServerError(8, "LUM00008E", "no partial mode");
    StartServer(mode.str());
    EXPECT_EQ(info_.StartPartialMode(cv(), &messages_, 1), 1);
    EXPECT_EQ(info_.StartPartialMode(cv(), &messages_, 0), 1);
    EXPECT_EQ(Message(), "");
    EXPECT_EQ(info_.StartPartialMode(cv(), &messages_, 2), 0) << "a switch other than 0 and 1";
    EXPECT_EQ(Message(), "");
    EXPECT_EQ(info_.StartPartialMode(cv(), &messages_, 1), 0);
    EXPECT_EQ(Message(), "LUM00008E\nno partial mode");
    // Switching on puts a 16-bit 1 at offset 320; switching off sends a block of the same length
    // with no field set.
    const std::vector<std::string> expected = {RequestBlock(kPartialModeOp, 328, {{320, Le16(1)}}),
                                               RequestBlock(kPartialModeOp, 328),
                                               RequestBlock(kPartialModeOp, 328, {{320, Le16(1)}})};
    EXPECT_EQ(BlocksOf(kPartialModeOp), expected);
}

TEST_F(SwitchesTest, DictionaryStatus) {
    AnswerRule status("status", kSwitchStatusOp);
    status.Answer(324).Then().Answer(400).ServerError(16, "LUM00016E", "status refused");
    StartServer(status.str());
    EXPECT_EQ(dictionary_.SetDictionaryStatus(cv(), &messages_, 2), 1);
    EXPECT_EQ(BlocksOf(kSwitchStatusOp).back(), RequestBlock(kSwitchStatusOp, 328, {{324, Le32(2)}}));
    EXPECT_EQ(Message(), "");
    EXPECT_EQ(dictionary_.SetDictionaryStatus(cv(), &messages_, 1), 0);
    EXPECT_EQ(Message(), "LUM00016E\nstatus refused");

    // Taken after the two status requests, so that only the calls below can change it.
    const size_t blocks = DictionaryBlocks().size();
    int word = 7;
    EXPECT_EQ(dictionary_.GetDictionaryStatus(cv(), &messages_, &word), 1);
    // The word is 0 although status 2 was accepted above: the call does not ask the server and
    // does not reflect what was set.
    EXPECT_EQ(word, 0);
    EXPECT_EQ(dictionary_.FreeDictionaryInfo(cv(), &messages_), 1);
    // Of the three values tried only 30 gives 1; its neighbour 31 and 0 do not.
    EXPECT_EQ(info_.IsDataAllValue(30), 1);
    EXPECT_EQ(info_.IsDataAllValue(31), 0);
    EXPECT_EQ(info_.IsDataAllValue(0), 0);
    EXPECT_EQ(DictionaryBlocks().size(), blocks) << "these send nothing";
}

} // namespace
} // namespace lumi::testing
