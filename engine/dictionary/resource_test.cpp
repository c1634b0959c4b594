// The server environment, the resource connections and the resource list against the peer:
// requests byte for byte, answers, failures, and the session library's road on the road fixture.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "debug_trace.h"
#include "dic_frame.h"
#include "dictionary_test_support.h"
#include "error_log.h"
#include "resource_test_support.h"

namespace lumvw::testing {
namespace {

using serverpeer::RecordKind;

// The fixture adds nothing of its own and gives these tests their suite name. The tests use cv_,
// rcode_, msgId_, msgText_ and peer_ without declaring them, so they are inherited. One rcode_ and
// one message pair serve all calls in a test, so a result has to be checked before the next call
// overwrites it.
class ResourceTest : public TracingDictionaryTest {};

// The two result values lie at 340 and 344 of a 348-byte answer, directly behind the 340 bytes the
// request occupies. The script holds two answers, which the first two calls use up in order.
TEST_F(ResourceTest, CheckKestEnvExSendsTheKindAndReturnsBothValues) {
    StartServer(AnswerRule("env", 2215)
                    .Answer(348)
                    .U32(340, 3)
                    .U32(344, 1234)
                    .Then()
                    .Answer(348)
                    .ServerError(8, "LUM0008E", "no environment")
                    .str());
    uint32_t done = 0, job = 0;
    int32_t v1 = -1, v2 = -1;
    DICAPCheckKestEnvEx(cv_, &rcode_, &done, &job, 7, &v1, &v2, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(v1, 3);
    EXPECT_EQ(v2, 1234);
    EXPECT_EQ(done, 1u);
    EXPECT_NE(job, 0u);
    // The kind travels as a 16-bit word at offset 320, so 7 goes out as the bytes 07 00.
    EXPECT_EQ(DictionaryBlocks().at(0), RequestBlock(2215, 340, {{320, Le16(7)}}));
    // Setting both to -5 shows that a failing check leaves its result arguments as the caller had
    // them. The connection checks further down behave differently and clear theirs.
    v1 = v2 = -5;
    DICAPCheckKestEnvEx(cv_, &rcode_, &done, &job, 7, &v1, &v2, msgId_, msgText_);
    EXPECT_EQ(rcode_, 8);
    EXPECT_STREQ(msgText_, "no environment");
    EXPECT_EQ(v1, -5);
    EXPECT_EQ(v2, -5);
    // From here the segment call is made to fail, so the request cannot be built. The call ends
    // with 80 and the memory text, and the block count stays at the two requests sent before.
    FailSegmentCall(1);
    DICAPCheckKestEnv(cv_, &rcode_, &done, &job, 7, &v1, &v2, msgId_, msgText_);
    EXPECT_EQ(rcode_, 80);
    EXPECT_STREQ(msgText_, kMemoryText);
    EXPECT_EQ(DictionaryBlocks().size(), 2u) << "nothing sent without a request";
}

// The scripted word 0x0014 has the bits 0x0004 and 0x0010 set. From this one word come the four
// kinds 0, 10, 1, 0 as well as the answers of the single availability tests. Repeat lets the one
// answer serve all the calls.
TEST_F(ResourceTest, DatabaseKindsAndAvailabilityTestsReadTheFlagWord) {
    StartServer(AnswerRule("kinds", 2212).Answer(328).U16(320, 0x0014).Repeat("last").str());
    uint32_t done = 0, job = 0;
    int32_t k[4] = {-1, -1, -1, -1};
    DICAPGetDBMSKind(cv_, &rcode_, &done, &job, &k[0], &k[1], &k[2], &k[3], msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(k[0], 0);
    EXPECT_EQ(k[1], 10);
    EXPECT_EQ(k[2], 1);
    EXPECT_EQ(k[3], 0);
    int32_t flag = -1;
    // The availability tests report twice, through the return value and through the flag argument,
    // and the two have to agree.
    EXPECT_EQ(DICAPIsPellaRDBNETAvailable(cv_, &rcode_, &flag, msgId_, msgText_), 1);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(DICAPIsAddDataSourceAvailable(cv_, &rcode_, &flag, msgId_, msgText_), 1);
    EXPECT_EQ(DICAPIsODBCAvailable(cv_, &rcode_, &flag, msgId_, msgText_), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(DictionaryBlocks().at(0), RequestBlock(2212, 328));
}

TEST_F(ResourceTest, SignExtendedFlagWordAndAnyDatabase) {
    // The word 0x1000 makes the any-database test go on to a second request, which asks the server
    // environment for a name. That lookup is scripted to end with 4.
    StartServer(AnswerRule("kinds", 2212).Answer(328).U16(320, 0x1000).Repeat("last").str() +
                AnswerRule("anydb", 3299).Answer(600).ServerError(4).str());
    int32_t flag = -1, kind = -1;
    char name[LUMVW_SVENV_VALUE_SIZE] = "kept";
    EXPECT_EQ(DICAPIsAnyDBAvailable(cv_, &rcode_, &flag, name, &kind, msgId_, msgText_), 1);
    // The 4 from the environment lookup does not reach the caller: the call still ends with 0, the
    // name falls back to "ANYDB" and the kind is 3. The earlier content "kept" must be gone.
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(name, "ANYDB");
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(DICAPIsAddDataSourceAvailable(cv_, &rcode_, &flag, msgId_, msgText_), 1);
    EXPECT_EQ(DICAPIsODBCAvailable(cv_, &rcode_, &flag, msgId_, msgText_), 0);
    // Block 0 is the flag word request, so the environment request it leads to is block 1.
    EXPECT_EQ(DictionaryBlocks().at(1), RequestBlock(3299, 584, {{324, std::string("QD_ANYDB_DBMS_NAME")}}));
}

// The second answer carries both the word 0x1000 and error 12. With that same word and no error
// the previous test gets 1, so a result of 0 here proves that the word of a failed answer is not
// evaluated.
TEST_F(ResourceTest, FlagWordFailures) {
    StartServer(AnswerRule("kinds", 2212)
                    .Answer(328)
                    .U16(320, 0x8000)
                    .Then()
                    .Answer(328)
                    .U16(320, 0x1000)
                    .ServerError(12, "LUM0012E", "no kinds")
                    .str());
    int32_t flags = 0;
    DIC_GetDBMSKindFlags(cv_, &rcode_, &flags, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    // The 16-bit word 0x8000 becomes 0xFFFF8000 in the 32-bit result, which is -32768. Code that
    // compares the whole value must allow for the set upper half.
    EXPECT_EQ(flags, -32768) << "sign-extended";
    int32_t flag = -1, kind = -1;
    char name[LUMVW_SVENV_VALUE_SIZE] = "kept";
    EXPECT_EQ(DICAPIsAnyDBAvailable(cv_, &rcode_, &flag, name, &kind, msgId_, msgText_), 0);
    EXPECT_EQ(rcode_, 12);
    EXPECT_STREQ(msgText_, "no kinds");
    // On failure the flag, the name and the kind are all reset, so the starting values -1 and
    // "kept" must not survive.
    EXPECT_EQ(flag, 0);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(DictionaryBlocks().size(), 2u) << "no environment value asked after the failure";
}

// The Match texts include the closing NUL, so a rule takes exactly its name and not a longer one
// that starts the same way. The rule without a Match comes last and answers the remaining names
// with 4.
TEST_F(ResourceTest, ServerEnvironmentValues) {
    const std::string longValue(300, 'V');
    const std::string name259(259, 'n');
    StartServer(
        AnswerRule("known", 3299)
            .Match(324, std::string("QD_MAX_DATA_KBYTE") + '\0')
            .Answer(600)
            .Text(324, "2048")
            .str() +
        AnswerRule("long", 3299).Match(324, std::string("QD_LONG") + '\0').Answer(700).Text(324, longValue).str() +
        AnswerRule("failing", 3299).Match(324, std::string("QD_FAIL") + '\0').Answer(600).ServerError(24).str() +
        AnswerRule("none", 3299).Answer(600).ServerError(4).Repeat("last").str());
    auto value = std::make_unique<char[]>(LUMVW_SVENV_VALUE_SIZE);
    DICAPGetSVEnvValue(cv_, &rcode_, "QD_MAX_DATA_KBYTE", value.get(), msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(value.get(), "2048");
    DICAPGetSVEnvValue(cv_, &rcode_, "QD_UNKNOWN", value.get(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 4);
    // A name the server does not know gives 4 and an empty value, so the "2048" of the call before
    // must not remain in the shared buffer.
    EXPECT_STREQ(value.get(), "");
    DICAPGetSVEnvValue(cv_, &rcode_, "QD_LONG", value.get(), msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    // Of the 300 characters sent, the first 259 arrive. The call still returns 0, so a caller gets
    // no sign of the cut.
    EXPECT_EQ(std::string(value.get()), longValue.substr(0, 259));
    // The messages are filled beforehand so that the empty strings afterwards can only come from
    // the call. The scripted error 24 has no message of its own.
    FillMessages();
    DICAPGetSVEnvValue(cv_, &rcode_, "QD_FAIL", value.get(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 24);
    EXPECT_STREQ(msgId_, "");
    EXPECT_STREQ(msgText_, "");
    EXPECT_STREQ(value.get(), "");
    DICAPGetSVEnvValue(cv_, &rcode_, name259.c_str(), value.get(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 4);
    const std::string longer = name259 + "XYZ";
    DICAPGetSVEnvValue(cv_, &rcode_, longer.c_str(), value.get(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 4);
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 6u);
    // The name field starts at 324 and the request ends at 584, which leaves 260 bytes: 259 for
    // the name and one for the NUL. The name of 259 characters is therefore the longest that goes
    // out whole.
    EXPECT_EQ(blocks[4], RequestBlock(3299, 584, {{324, name259}}));
    EXPECT_EQ(blocks[5], blocks[4]) << "a longer name is cut to 259 bytes and its NUL";
}

// Two failures are told apart here: a closed data channel gives 20 with a message text, and a call
// after the server was stopped gives 16 with both messages emptied. The value is cleared in both
// cases.
TEST_F(ResourceTest, ServerEnvironmentValueWithoutPathOrChannel) {
    StartServer();
    peer_->CloseDataChannel();
    // The peer closes the channel asynchronously, so the test waits until the closing is on
    // record. Without the wait the next call could still run on an open channel.
    ASSERT_TRUE(peer_->log().WaitFor(RecordKind::kDataClosed, std::chrono::seconds(5)));
    char value[LUMVW_SVENV_VALUE_SIZE] = "kept";
    DICAPGetSVEnvValue(cv_, &rcode_, "QD_X", value, msgId_, msgText_);
    EXPECT_EQ(rcode_, 20);
    EXPECT_STRNE(msgText_, "");
    EXPECT_STREQ(value, "");
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    strcpy(value, "kept");
    FillMessages();
    DICAPGetSVEnvValue(cv_, &rcode_, "QD_X", value, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "");
    EXPECT_STREQ(msgText_, "");
    EXPECT_STREQ(value, "");
}

TEST_F(ResourceTest, ConnectionsToOracleAndSQLServerAndServerModes) {
    // The site rule repeats because three mode calls use it; the other requests are sent once
    // each.
    StartServer(AnswerRule("ora", 2207).Answer(324).str() + AnswerRule("sql", 2214).Answer(324).str() +
                AnswerRule("site", 2205).Answer(324).Repeat("last").str() +
                AnswerRule("setup", 2199).Answer(324).str() + AnswerRule("incons", 2208).Answer(324).str() +
                AnswerRule("chg", 2211).Answer(324).str());
    uint32_t done = 0, job = 0;
    DICAPConnectOracle(cv_, &rcode_, &done, &job, "SCOTT", "", 1, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPConnectSQLServer(cv_, &rcode_, &done, &job, "SCOTT", "", 0, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPSetSiteMode(cv_, &rcode_, &done, &job, 3, "SITE", msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPSetSiteMode(cv_, &rcode_, &done, &job, 1, "SITE", msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // 0x10003 has 3 in its low 16 bits but is not equal to 3. The request therefore carries mode
    // 3, while the site name is left empty as for mode 1.
    DICAPSetSiteMode(cv_, &rcode_, &done, &job, 0x10003, "SITE", msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // This call takes the job id before the done flag, the reverse of its neighbours. Separate
    // variables keep a mix-up visible.
    uint32_t setupJob = 0, setupDone = 0;
    DICAPStartSetupMode(cv_, &rcode_, &setupJob, &setupDone, 2, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_NE(setupJob, 0u) << "the job id is the first word";
    EXPECT_EQ(setupDone, 1u);
    DICAPSetInconsistMode(cv_, &rcode_, &done, &job, 0x10001, 2, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPChangeOverDic(cv_, &rcode_, &done, &job, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // A user and an empty password form one record of two prefixed texts, 12 bytes together. The
    // block sizes checked below show that the empty text still takes 4 of them.
    const std::string userSlots = PrefixedText("SCOTT") + PrefixedText("");
    ASSERT_EQ(userSlots.size(), 12u);
    const std::vector<std::string> expected = {
        OneRecordBlock(2207, 1, userSlots),
        OneRecordBlock(2214, 0, userSlots),
        OneRecordBlock(2205, 3, PrefixedText("SITE")),
        OneRecordBlock(2205, 1, PrefixedText("")),
        OneRecordBlock(2205, 3, PrefixedText("")), // the low 16 bits go out, the whole value is compared
        RequestBlock(2199, 328, {{320, Le16(2)}}),
        RequestBlock(2208, 328, {{320, Le16(1)}, {322, Le16(2)}}),
        RequestBlock(2211, 328),
    };
    EXPECT_EQ(DictionaryBlocks(), expected);
    // The sizes follow from 340 bytes in front of the record: 340 + 12 = 352 for user and
    // password, 340 + 8 = 348 for "SITE" and 340 + 4 = 344 for an empty text.
    EXPECT_EQ(expected[0].size(), 352u);
    EXPECT_EQ(expected[2].size(), 348u);
    EXPECT_EQ(expected[3].size(), 344u);
}

// A text of 4100 bytes exceeds the limit of 4096 that the message names. The refusal has to come
// before anything is sent and must give back every segment taken on the way, hence the count
// before and after.
TEST_F(ResourceTest, RecordsBeyondTheOneRecordBlockAreRefusedUnsent) {
    StartServer();
    const uint64_t live = LiveSegments();
    const std::string big(4100, 'u');
    uint32_t done = 0, job = 0;
    DICAPConnectOracle(cv_, &rcode_, &done, &job, big.c_str(), "pw", 1, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_NE(std::string(msgText_).find("4096"), std::string::npos) << msgText_;
    DICAPSetSiteMode(cv_, &rcode_, &done, &job, 3, big.c_str(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_TRUE(DictionaryBlocks().empty());
    EXPECT_EQ(LiveSegments(), live);
}

TEST_F(ResourceTest, ConnectResourceRequestAndFailure) {
    const std::string longName(200, 'R');
    StartServer(AnswerRule("conn", 2274).Answer(324).Then().Answer(324).ServerError(30).str());
    DICAPConnectResource(cv_, &rcode_, "CSV", 8, "bob", 1, "pw1234", nullptr, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    FillMessages();
    DICAPConnectResource(cv_, &rcode_, longName.c_str(), 8, nullptr, 0, nullptr, "opt", msgId_, msgText_);
    EXPECT_EQ(rcode_, 30);
    EXPECT_STREQ(msgId_, "") << "S-keep copies the empty message";
    EXPECT_STREQ(msgText_, "");
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    // The fields sit at fixed offsets: name 324, kind 456, user 460, a number 592, password 596
    // and option 728. The null option of this call adds nothing to the expected block.
    EXPECT_EQ(blocks[0], RequestBlock(2274, 992,
                                      {{324, std::string("CSV")},
                                       {456, Le32(8)},
                                       {460, std::string("bob")},
                                       {592, Le32(1)},
                                       {596, std::string("pw1234")}}));
    // The name field runs from 324 to 456, 132 bytes, so the 200-character name is cut to 131 and
    // its NUL. The null user and password are treated as absent, and the call is sent all the
    // same.
    EXPECT_EQ(blocks[1], RequestBlock(2274, 992, {{324, longName.substr(0, 131)}, {456, Le32(8)}, {728, "opt"}}));
}

TEST_F(ResourceTest, ConnectionChecks) {
    // Both checks read the same 664-byte answer layout, so one helper scripts it for the two
    // rules. The numbers 1 to 6 are all different, so two exchanged offsets would show up in the
    // comparison.
    const auto state = [](AnswerRule& r) -> AnswerRule& {
        return r.Answer(664)
            .Text(324, "BASEDB")
            .U32(456, 4)
            .Text(460, "Oracle")
            .U32(512, 1)
            .U32(516, 2)
            .U32(520, 3)
            .Text(524, "SCOTT")
            .U32(656, 5)
            .U32(660, 6);
    };
    AnswerRule base("base", 2272);
    state(base).Then().Answer(324).ServerError(40, "LUM0040E", "base down");
    AnswerRule res("res", 2273);
    state(res);
    StartServer(base.str() + res.str());
    char name[LUMVW_RESOURCE_NAME_SIZE] = "x", kindName[LUMVW_KIND_NAME_SIZE] = "x",
         user[LUMVW_RESOURCE_NAME_SIZE] = "x";
    int32_t n[6] = {-1, -1, -1, -1, -1, -1};
    DICAPCheckBaseConnection(cv_, &rcode_, name, &n[0], kindName, &n[1], &n[2], &n[3], user, &n[4], &n[5], msgId_,
                             msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(name, "BASEDB");
    EXPECT_STREQ(kindName, "Oracle");
    EXPECT_STREQ(user, "SCOTT");
    EXPECT_EQ(std::vector<int32_t>(n, n + 6), (std::vector<int32_t>{4, 1, 2, 3, 5, 6}));
    DICAPCheckBaseConnection(cv_, &rcode_, name, &n[0], kindName, &n[1], &n[2], &n[3], user, &n[4], &n[5], msgId_,
                             msgText_);
    EXPECT_EQ(rcode_, 40);
    EXPECT_STREQ(msgId_, "LUM0040E");
    EXPECT_STREQ(msgText_, "base down");
    // After the failure all outputs are emptied, although the call before had filled them. A
    // caller cannot go on using the last good state.
    EXPECT_STREQ(name, "");
    EXPECT_STREQ(kindName, "");
    EXPECT_STREQ(user, "");
    EXPECT_EQ(std::vector<int32_t>(n, n + 6), std::vector<int32_t>(6, 0));
    DICAPCheckResourceConnection(cv_, &rcode_, "CSV", 8, kindName, &n[1], &n[2], &n[3], user, &n[4], &n[5], msgId_,
                                 msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(kindName, "Oracle");
    EXPECT_STREQ(user, "SCOTT");
    // The resource check takes the kind as input, 8 here, and does not return it. n[0] is not
    // passed, so the comparison starts at n + 1.
    EXPECT_EQ(std::vector<int32_t>(n + 1, n + 6), (std::vector<int32_t>{1, 2, 3, 5, 6}));
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0], RequestBlock(2272, 328));
    EXPECT_EQ(blocks[2], RequestBlock(2273, 668, {{324, std::string("CSV")}, {456, Le32(8)}}));
}

// Builds one list record of 476 bytes: numbers at 0 and 4, texts at 8, 60 and 192, then six
// numbers from 452 to 472. The parameters at456 and at460 are named after the offsets where they
// land.
std::string ListRecord(uint32_t first, const std::string& text2, uint32_t at456, uint32_t at460) {
    std::string r = Le32(first) + Le32(first + 1) + Field("T1", 52) + Field(text2, 132) + Field("comment", 260) +
                    Le32(7) + Le32(at456) + Le32(at460) + Le32(11) + Le32(12) + Le32(13);
    // EXPECT is needed here because a fatal ASSERT returns without a value and does not compile in
    // a function that returns a string.
    EXPECT_EQ(r.size(), 476u);
    return r;
}

TEST_F(ResourceTest, ResourceListRecordsAndTheSwappedMiddleValues) {
    StartServer(AnswerRule("list", 2257)
                    .Form1({{ListRecord(1, "CSV", 456, 460), ListRecord(3, "ORA", 556, 560)}}, 476)
                    .Then()
                    .Form1({{ListRecord(1, "CSV", 456, 460)}}, 476)
                    .str());
    // The count is taken once the connection stands, so it covers only what the list itself holds
    // and must release.
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    int32_t v[8];
    char t1[LUMVW_KIND_NAME_SIZE], t2[LUMVW_RESOURCE_NAME_SIZE], t3[LUMVW_RESOURCE_TEXT_SIZE];
    // All calls share the anchor ca, which carries the list from one call to the next. Operation 1
    // asks the server when the anchor is null and otherwise hands out the next record already
    // received.
    const auto next = [&](int32_t op) {
        DICAPGetResourceList(cv_, &rcode_, nullptr, nullptr, op, &ca, 5, nullptr, &v[0], &v[1], t1, t2, t3, &v[2],
                             &v[3], &v[4], &v[5], &v[6], &v[7], msgId_, msgText_);
    };
    next(1);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(t2, "CSV");
    EXPECT_STREQ(t1, "T1");
    EXPECT_STREQ(t3, "comment");
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(v[2], 7);
    EXPECT_EQ(v[3], 460) << "the argument after value 3 takes record offset 460";
    // The values sent equal their record offsets, so 460 in v[3] and 456 in v[4] show directly
    // that these two arguments are taken in reverse order. Straightening the order would change
    // what callers receive.
    EXPECT_EQ(v[4], 456);
    next(1);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(t2, "ORA");
    // The third call finds no record left: it returns 10, which means the end and not an error,
    // and resets the anchor to null.
    next(1);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    next(2); // a NULL anchor: the request goes out and its answer is discarded
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(ca, nullptr);
    const auto blocks = DictionaryBlocks();
    // Three calls with operation 1 cost one request, and operation 2 adds the second.
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], RequestBlock(2257, 332, {{324, Le32(5)}}));
    EXPECT_EQ(LiveSegments(), live);
}

// An option text that carries a password setting is logged with its value masked; the request
// carries it as given.
TEST_F(ResourceTest, APasswordInTheOptionIsMaskedInTheLog) {
    TraceEverything();
    StartServer(AnswerRule("conn", 2274).Answer(324).Repeat("last").str());
    const struct {
        const char* option;
        const char* logged;
    } cases[] = {
        {"host=db1;PWD=optSecret1;port=7", "host=db1;PWD=xxxx;port=7"},
        {"user=u,password=optSecret2", "user=u,password=xxxx"},
        {"Passwd=optSecret3 mode=2", "Passwd=xxxx mode=2"},
        {"pwdhint=plain;pw=optSecret4", "pwdhint=plain;pw=xxxx"},
    };
    for (const auto& c : cases) {
        DICAPConnectResource(cv_, &rcode_, "ING", 6, "bob", 1, "pw", c.option, msgId_, msgText_);
        EXPECT_EQ(rcode_, 0) << msgText_;
    }
    const std::string dump = DumpLog();
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        // The blank after the expected text matters: it makes sure that nothing of the value
        // follows the mask when the password stands at the end of the option.
        EXPECT_NE(dump.find(std::string("Option=") + cases[i].logged + " "), std::string::npos) << dump;
        EXPECT_EQ(dump.find("optSecret"), std::string::npos) << dump;
        EXPECT_EQ(blocks[i].substr(728, std::string(cases[i].option).size()), cases[i].option);
    }
}

// With every trace on, the passwords of the connection calls reach the peer and no file.
TEST_F(ResourceTest, PasswordsReachThePeerAndNoTrace) {
    TraceEverything();
    StartServer(AnswerRule("ora", 2207).Answer(324).str() + AnswerRule("sql", 2214).Answer(324).str() +
                AnswerRule("conn", 2274).Answer(324).str());
    uint32_t done = 0, job = 0;
    DICAPConnectOracle(cv_, &rcode_, &done, &job, "SCOTT", "pwOracle1", 1, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPConnectSQLServer(cv_, &rcode_, &done, &job, "sa", "pwSql2", 1, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPConnectResource(cv_, &rcode_, "CSV", 8, "bob", 1, "pwRes3", "opt=1", msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    const std::string dump = DumpLog();
    const std::string debug = ReadAll(trace_);
    // These two checks prove that the log and the debug trace were really written. With empty
    // files the searches for the passwords below would succeed without testing anything.
    EXPECT_NE(dump.find("Password=xxxx Option=opt=1"), std::string::npos) << dump;
    EXPECT_NE(debug.find("<<VWCNORAC>> start."), std::string::npos);
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 3u);
    const std::string passwords[] = {"pwOracle1", "pwSql2", "pwRes3"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NE(blocks[i].find(passwords[i]), std::string::npos);
        EXPECT_EQ(dump.find(passwords[i]), std::string::npos);
        EXPECT_EQ(debug.find(passwords[i]), std::string::npos);
    }
    // The seventh byte must be NUL, so the password stands at 596 unaltered and closed.
    EXPECT_EQ(blocks[2].substr(596, 7), std::string("pwRes3") + '\0');
}

// Logon's environment check and base check, then the session library connecting "CSV".
TEST_F(ResourceTest, SessionLibraryConnectsAResourceOnTheRoadFixture) {
    StartServer(RoadFixture());
    uint32_t done = 0, job = 0;
    int32_t v1 = 0, v2 = 0;
    DICAPCheckKestEnvEx(cv_, &rcode_, &done, &job, 7, &v1, &v2, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(v1, 1);
    EXPECT_EQ(v2, 9000);
    char name[LUMVW_RESOURCE_NAME_SIZE], kindName[LUMVW_KIND_NAME_SIZE], user[LUMVW_RESOURCE_NAME_SIZE];
    int32_t n[6] = {-1, -1, -1, -1, -1, -1};
    DICAPCheckBaseConnection(cv_, &rcode_, name, &n[0], kindName, &n[1], &n[2], &n[3], user, &n[4], &n[5], msgId_,
                             msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(n[0], 0);
    void* ca = nullptr;
    int32_t v[8];
    char t1[LUMVW_KIND_NAME_SIZE], t2[LUMVW_RESOURCE_NAME_SIZE], t3[LUMVW_RESOURCE_TEXT_SIZE];
    std::string found;
    int32_t kind = 0;
    // The loop reads until the code is not 0, keeping the name and kind of the last record. An
    // error would end it too, so the code is compared with 10 afterwards.
    for (;;) {
        DICAPGetResourceList(cv_, &rcode_, nullptr, nullptr, 1, &ca, 0, nullptr, &v[0], &v[1], t1, t2, t3, &v[2], &v[3],
                             &v[4], &v[5], &v[6], &v[7], msgId_, msgText_);
        if (rcode_ != 0)
            break;
        found = t2;
        kind = v[1];
    }
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(found, "CSV");
    EXPECT_EQ(kind, 8);
    // Two rounds are needed because the state in n[2] changes between the checks: the first answer
    // is not 3 and the second is, and only then is the resource connected. The user and n[4] from
    // the check are passed on to the connect call.
    for (int round = 0; round < 2; ++round) {
        DICAPCheckResourceConnection(cv_, &rcode_, "CSV", kind, kindName, &n[1], &n[2], &n[3], user, &n[4], &n[5],
                                     msgId_, msgText_);
        ASSERT_EQ(rcode_, 0) << msgText_;
        EXPECT_EQ(n[1], 0);
        if (n[2] == 3) {
            DICAPConnectResource(cv_, &rcode_, "CSV", kind, user, n[4], "", "", msgId_, msgText_);
            EXPECT_EQ(rcode_, 0) << msgText_;
        }
    }
    std::vector<uint16_t> ops;
    for (const auto& r : peer_->log().Of(RecordKind::kBlock))
        if (r.func == 0x99999999)
            ops.push_back(r.op);
    // The order proves the path: environment, base check, one list request for the whole loop, two
    // resource checks, then the connect. A connect already in the first round would put 2274
    // between the two 2273.
    EXPECT_EQ(ops, (std::vector<uint16_t>{2215, 2272, 2257, 2273, 2273, 2274}));
}

} // namespace
} // namespace lumvw::testing
