// DICAPStartPartialMode and DICAPGetPartialSchemaName against the peer, and the session's road
// through the road fixture: partial mode on at logon, off at logoff, and the server values.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ana_frame.h"
#include "ana_test_support.h"
#include "road_fixture.h"

namespace lumvw::testing {
namespace {

using serverpeer::RecordKind;

class PartialModeTest : public AnalysisTest {};

// Each whole block the peer received is compared with one built from the op code, the size and the
// named fields, so a stray non-zero byte anywhere in a request fails the test just as a wrong
// field does.
TEST_F(PartialModeTest, RequestsByteForByte) {
    StartServer(AnswerRule("mode", 3291).Answer(324).str() +
                AnswerRule("schema", 3290).Answer(364).Text(324, "PARTIAL").str());
    // Mode 1 goes first and mode 0 second; the expected list below relies on this order.
    for (int16_t mode : {1, 0}) {
        FillMessages();
        DICAPStartPartialMode(cv_, &rcode_, mode, msgId_, msgText_);
        EXPECT_EQ(rcode_, 0) << msgText_;
        EXPECT_STREQ(msgId_, "");
        EXPECT_STREQ(msgText_, "");
    }
    // The old content shows that the name is replaced, not merely left in place.
    char schema[LUMVW_SCHEMA_NAME_SIZE] = "old";
    DICAPGetPartialSchemaName(cv_, &rcode_, schema, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(schema, "PARTIAL");
    const std::vector<std::string> expected = {
        RequestBlock(3291, 328, {{320, Le16(1)}}),
        RequestBlock(3291, 328), // mode 0: zero at 320 and everywhere after the op code
        RequestBlock(3290, 324),
    };
    EXPECT_EQ(DictionaryBlocks(), expected);
}

// Covers how a server code, its message id and its text reach the caller, and how the schema name
// is cut. The peer's answers are scripted in sequence, so the order of the cases is part of the
// test: two mode answers, then five schema answers, the last of which closes the connection.
TEST_F(PartialModeTest, ReplyRulesOfTheRealCalls) {
    AnswerRule mode("mode", 3291);
    // The first answer has a message id but no text, and its case expects both buffers empty:
    // without a text the id is not handed out either. The second has both, and both arrive.
    mode.Answer(400).ServerError(5, "LUM00005E").Then().Answer(400).ServerError(-3, "LUM00003E", "off");
    AnswerRule schema("schema", 3290);
    schema.Answer(400).ServerError(6, "LUM00006E").Then().Answer(400).ServerError(10, "LUM00010E", "ten");
    // A 324-byte answer ends where the name would start, so the name is empty with rcode 0. The 60
    // characters of the next one exceed the 40-byte buffer and arrive as 39 and a NUL.
    schema.Then().Answer(324).Then().Answer(400).Text(324, std::string(60, 'S')).Then().Close("before");
    StartServer(mode.str() + schema.str());
    // Heap buffers of exactly the declared sizes let a memory checker notice a write of even one
    // byte too many.
    auto id = std::make_unique<char[]>(LUMVW_MSGID_SIZE);
    auto text = std::make_unique<char[]>(LUMVW_MSGTEXT_SIZE);
    auto name = std::make_unique<char[]>(LUMVW_SCHEMA_NAME_SIZE); // exactly 40 bytes
    struct Case {
        const char* label;
        bool schemaCall;
        int32_t rcode;
        const char* id;
        const char* text;
        std::string name;
    } const cases[] = {
        {"mode: code, empty text", false, 5, "", "", ""},
        {"mode: code and text", false, -3, "LUM00003E", "off", ""},
        {"schema: code, empty text", true, 6, "", "", ""},
        {"schema: 10 passes as 10", true, 10, "LUM00010E", "ten", ""},
        {"schema: empty answer", true, 0, "", "", ""},
        {"schema: 60 characters", true, 0, "", "", std::string(39, 'S')},
    };
    // Every pass uses up one scripted answer of its op, so a new case needs its answer at the
    // matching place in the rules above.
    for (const Case& c : cases) {
        // Refills the name with 39 x and a NUL before each call. An empty name afterwards
        // therefore proves that the call cleared it, also when the server refused the request.
        std::memset(name.get(), 'x', LUMVW_SCHEMA_NAME_SIZE - 1);
        name[LUMVW_SCHEMA_NAME_SIZE - 1] = '\0';
        if (c.schemaCall)
            DICAPGetPartialSchemaName(cv_, &rcode_, name.get(), id.get(), text.get());
        else
            DICAPStartPartialMode(cv_, &rcode_, 1, id.get(), text.get());
        EXPECT_EQ(rcode_, c.rcode) << c.label;
        EXPECT_STREQ(id.get(), c.id) << c.label;
        EXPECT_STREQ(text.get(), c.text) << c.label;
        // The mode call takes no name, so its buffer still holds the filling and is not compared.
        if (c.schemaCall) {
            EXPECT_EQ(std::string(name.get()), c.name) << c.label;
        }
    }
    // The fifth schema answer closes the connection. The name is empty even so, because the call
    // clears it before it sends anything.
    DICAPGetPartialSchemaName(cv_, &rcode_, name.get(), id.get(), text.get());
    EXPECT_EQ(rcode_, 20) << "a closed connection";
    EXPECT_STRNE(text.get(), "");
    EXPECT_STREQ(name.get(), "");
}

// After the stop both calls must fail without sending a block or keeping a segment. They differ in
// the rcode: 4 from the polling call, 16 from the synchronous one.
TEST_F(PartialModeTest, WithoutAPath) {
    StartServer();
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    // Both baselines are taken after the stop, so that the blocks and segments of starting and
    // stopping do not count.
    const size_t before = DictionaryBlocks().size();
    const uint64_t live = LiveSegments();
    DICAPStartPartialMode(cv_, &rcode_, 1, msgId_, msgText_);
    EXPECT_EQ(rcode_, 4) << "polling: nothing sent, no spin";
    EXPECT_EQ(LiveSegments(), live);
    char schema[LUMVW_SCHEMA_NAME_SIZE] = "old";
    FillMessages();
    DICAPGetPartialSchemaName(cv_, &rcode_, schema, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16) << "reqstr with an empty path name";
    EXPECT_STREQ(msgId_, "");
    EXPECT_STREQ(msgText_, "");
    EXPECT_STREQ(schema, "");
    EXPECT_EQ(LiveSegments(), live);
    EXPECT_EQ(DictionaryBlocks().size(), before);
}

// The same shortage shows differently by row. The mode call, whose row names the engine's memory
// handling, gives 12 and no texts; the schema call gives 16 and the memory text.
TEST_F(PartialModeTest, MemoryShort) {
    StartServer(AnswerRule("schema", 3290).Answer(324).str());
    FailSegmentCall(1);
    FillMessages();
    DICAPStartPartialMode(cv_, &rcode_, 1, msgId_, msgText_);
    EXPECT_EQ(rcode_, 12) << "the allocator's rcode";
    EXPECT_STREQ(msgText_, "");
    EXPECT_STREQ(msgId_, "");
    // Armed again, because the mode call has used up the first failure.
    FailSegmentCall(1);
    char schema[LUMVW_SCHEMA_NAME_SIZE];
    DICAPGetPartialSchemaName(cv_, &rcode_, schema, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(std::string(msgText_), kMemoryText);
    EXPECT_TRUE(DictionaryBlocks().empty());
}

// With the segment pool in use (no PUMCALIM), a request segment that an earlier owner filled goes
// out with zeros wherever the request has no field.
class PooledSegmentTest : public DictionaryTest {};

// Each round fills a 328-byte segment, the size of the mode request, with 0xAB and frees it just
// before the call, so the pool can hand the same segment to the request. Mode 0 leaves no non-zero
// byte after the op code, which makes any leftover visible.
TEST_F(PooledSegmentTest, AReusedSegmentCarriesNoStaleByte) {
    StartServer(AnswerRule("mode", 3291).Answer(324).str());
    for (int i = 0; i < 4; ++i) {
        void* segment = nullptr;
        int32_t rc = 0;
        ASGSG0(cv_, &rc, 328, 0, &segment);
        ASSERT_EQ(rc, 0);
        std::memset(segment, 0xAB, 328);
        FRESG0(cv_, &rc, &segment);
        DICAPStartPartialMode(cv_, &rcode_, 0, msgId_, msgText_);
        ASSERT_EQ(rcode_, 0) << msgText_;
    }
    for (const auto& block : DictionaryBlocks())
        EXPECT_EQ(block, RequestBlock(3291, 328));
}

// ---- the road fixture ------------------------------------------------------------------------------

// The server value request of the road (op 3299: the name in a 260-byte field at 324).
std::string ServerValue(PUMCVT* cv, const std::string& name, int32_t* rcode) {
    constexpr AnaRow kRow{"DICAPGetSVEnvValue", 3299, AnaTransport::kSynchronous, AnaRule::kPassThrough};
    char id[LUMVW_MSGID_SIZE], text[LUMVW_MSGTEXT_SIZE];
    // The message buffers are local, so callers see just the rcode and the value.
    AnaCall call(cv, kRow, rcode, id, text);
    // 584 is the field's offset 324 plus its width of 260.
    Request request = call.NewRequest(584);
    request.writer().FixedText(324, 260, name);
    AnswerChain answer;
    std::string value;
    // A failed exchange skips the read and leaves the value empty; an answer too short for the
    // field is reported as malformed.
    if (call.Exchange(std::move(request), &answer) && !BlockReader(answer.first()).Text(324, 260, &value))
        call.Malformed();
    return value;
}

TEST_F(PartialModeTest, TheRoadSwitchesPartialModeAndReadsServerValues) {
    const std::string fixture = RoadFixture();
    ASSERT_FALSE(fixture.empty());
    StartServer(fixture);
    DICAPStartPartialMode(cv_, &rcode_, 1, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    for (const char* name : {"QD_QEVA_MODE", "QD_DATAMASKING", "QD_ORACLE_CHARSET", "QD_MAX_DATA_KBYTE",
                             "QD_MAX_DATA_NUMBER", "QD_MAX_DATA_FUNC"}) {
        const std::string value = ServerValue(cv_, name, &rcode_);
        EXPECT_EQ(rcode_, 0) << name;
        EXPECT_FALSE(value.empty()) << name;
    }
    EXPECT_TRUE(ServerValue(cv_, "QD_NO_SUCH_VALUE", &rcode_).empty());
    EXPECT_EQ(rcode_, 4) << "a value the server does not know";
    DICAPStartPartialMode(cv_, &rcode_, 0, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    // Picks the mode requests out of all the traffic by the low byte of the op code at 32: 3291
    // gives 0xDB, while the value requests' 3299 gives 0xE3. The size check keeps the two bytes at
    // 320 inside the block.
    std::vector<std::string> modes;
    for (const auto& block : DictionaryBlocks())
        if (block.size() >= 322 && block[32] == static_cast<char>(3291 & 0xFF))
            modes.push_back(block.substr(320, 2));
    EXPECT_EQ(modes, (std::vector<std::string>{Le16(1), Le16(0)}));
}

} // namespace
} // namespace lumvw::testing
