// The session calls against the analysis-server peer: requests byte for byte, answers, failures,
// the two-phase DICAPWhoAmIEx on a held answer, and the logon and logoff of DICAPStartKestSV.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "catalogue_writer.h"
#include "debug_trace.h"
#include "dictionary_test_support.h"
#include "error_log.h"
#include "road_fixture.h"
#include "server_path.h"
#include "session_calls.h"

namespace lumvw::testing {
namespace {

using serverpeer::RecordKind;

// Runs the session calls against a scripted peer and checks the return code, message texts,
// outputs and, in some tests, the exact blocks sent. A test describes the peer's answers as
// AnswerRule text, starts the server with it, and then makes calls that share the fixture's cv_,
// rcode_, msgId_ and msgText_. The answers of one rule are used in order, so the order of calls in
// a test matters. Tests of the logon itself start only the peer and call DICAPStartKestSV
// themselves. Events on the peer's side are awaited through its log before anything depends on
// them.
class SessionTest : public DictionaryTest {};

// Each call's request: header, op, its parameters, and zero everywhere else.
TEST_F(SessionTest, RequestsByteForByte) {
    StartServer(AnswerRule("who", 3001).Answer(340).U32(324, 1).Text(328, "alice").str() +
                AnswerRule("ora", 3003).Answer(340).Text(328, "SCOTT").str() +
                AnswerRule("info", 5000).Answer(1032).str() + AnswerRule("status", 5001).Answer(324).str() +
                AnswerRule("excl", 203).Answer(324).str() + AnswerRule("ex", 3002).Compact(68, 34, 0).str());
    int32_t value = 0;
    char name[LUMVW_TEXT_SIZE];
    DICAPWhoAmI(cv_, &rcode_, &value, name, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPWhoAmIInOracleBase(cv_, &rcode_, name, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    char t[4][260];
    int32_t n[4];
    DICAPGetUserInfo(cv_, &rcode_, &n[0], t[0], &n[1], t[1], t[2], t[3], &n[2], &n[3], msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPSetClientStatus(cv_, &rcode_, 0x01020304, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPSetDicExclusion(cv_, &rcode_, 1, 2, -1, 4, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    uint32_t job = 0, done = 0;
    char x[5][LUMVW_TEXT_SIZE];
    // With job 0 this only sends the request and returns 0. The answer is collected by later calls
    // with the same job, so no output is checked here.
    DICAPWhoAmIEx(cv_, &rcode_, &job, &done, &n[0], &n[1], x[0], x[1], x[2], &n[2], x[3], x[4], msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // The call above does not wait for its answer, so without this wait its block could still be
    // missing when the sent blocks are compared.
    ASSERT_TRUE(WaitAnswered("ex"));

    // The list follows the order of the calls. Parameters start at 324, so a call without any
    // sends 324 bytes, one 4-byte value gives 328 and four give 324 + 16 = 340. The -1 passed for
    // the third value travels as 0xFFFFFFFF. DICAPWhoAmIEx uses a short form of 34 bytes that ends
    // right after the op at 32.
    const std::vector<std::string> expected = {
        RequestBlock(3001, 324),
        RequestBlock(3003, 324),
        RequestBlock(5000, 324),
        RequestBlock(5001, 328, {{324, Le32(0x01020304)}}),
        RequestBlock(203, 340, {{324, Le32(1)}, {328, Le32(2)}, {332, Le32(0xFFFFFFFF)}, {336, Le32(4)}}),
        RequestBlock(3002, 34),
    };
    EXPECT_EQ(DictionaryBlocks(), expected);
    // Collects the pending answer so that the job is not left open when the test ends. This comes
    // after the comparison and checks nothing; the 50 rounds only keep it from looping forever.
    for (int i = 0; i < 50 && done == 0; ++i)
        DICAPWhoAmIEx(cv_, &rcode_, &job, &done, &n[0], &n[1], x[0], x[1], x[2], &n[2], x[3], x[4], msgId_, msgText_);
}

TEST_F(SessionTest, WhoAmIGivesAuthorityAndNameCutTo255) {
    const std::string longName(400, 'N');
    // The second block has room for the whole long name: 328 + 400 = 728, and the two bytes left
    // up to 730 stay zero and end the text.
    StartServer(AnswerRule("who", 3001)
                    .Answer(340)
                    .U32(324, 2)
                    .Text(328, "alice")
                    .Then()
                    .Answer(730)
                    .Text(328, longName)
                    .str());
    int32_t authority = 0;
    auto name = std::make_unique<char[]>(LUMVW_TEXT_SIZE); // exactly 256 bytes: ASan sees a longer write
    DICAPWhoAmI(cv_, &rcode_, &authority, name.get(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(authority, 2);
    EXPECT_STREQ(name.get(), "alice");
    DICAPWhoAmI(cv_, &rcode_, &authority, name.get(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // The buffer holds 256 bytes, so 255 characters and the NUL fit and the other 145 are dropped
    // without a failure code.
    EXPECT_EQ(std::string(name.get()), longName.substr(0, 255));
    std::string whole;
    // The rule has two answers and this is the third request, so the test relies on the peer
    // giving its last answer again.
    lumvw::WhoAmI(cv_, &rcode_, &authority, &whole, msgId_, msgText_);
    EXPECT_EQ(whole, longName) << "the internal form gives the whole name";
}

TEST_F(SessionTest, WithoutAPathTheCurrentPathCallsGiveFourAndSendNothing) {
    StartServer();
    // Stopping the session leaves the context without a current path, which is the state the three
    // calls below need.
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    // Only dictionary blocks count: the end-of-session block of the stop may reach the peer late.
    const size_t before = DictionaryBlocks().size();
    // The -1 and "kept" are markers: if a call without a path wrote its outputs, the checks at the
    // end would show it.
    int32_t authority = -1;
    char name[LUMVW_TEXT_SIZE] = "kept";
    DICAPWhoAmI(cv_, &rcode_, &authority, name, msgId_, msgText_);
    EXPECT_EQ(rcode_, 4);
    DICAPWhoAmIInOracleBase(cv_, &rcode_, name, msgId_, msgText_);
    EXPECT_EQ(rcode_, 4);
    // Although done is not zero, job 0 makes this a new request. The call therefore looks for a
    // path and gives 4, instead of returning 0 at once as it does for a finished job.
    uint32_t job = 0, done = 7;
    int32_t v[3];
    char x[5][LUMVW_TEXT_SIZE];
    DICAPWhoAmIEx(cv_, &rcode_, &job, &done, &v[0], &v[1], x[0], x[1], x[2], &v[2], x[3], x[4], msgId_, msgText_);
    EXPECT_EQ(rcode_, 4);
    EXPECT_EQ(job, 0u);
    EXPECT_EQ(authority, -1);
    EXPECT_STREQ(name, "kept");
    EXPECT_EQ(DictionaryBlocks().size(), before);
}

// Synchronous transfer failures: R1 passes rc 16 without its message, R2 with it; after the
// data channel is gone R1 gives 20 with the engine's message.
TEST_F(SessionTest, TransferFailuresByVariant) {
    StartServer(AnswerRule("who", 3001).Answer(332).Text(328, "a").str());
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    // The buffers need old text in them here, or the empty strings expected below would not show
    // that the call clears them.
    FillMessages();
    DICAPSetDicExclusion(cv_, &rcode_, 1, 1, 1, 0, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "");
    EXPECT_STREQ(msgText_, "");
    // Markers again, to tell apart the outputs that are cleared on failure from the one that is
    // left alone: n[0] must stay 5, while the other numbers become 0 and the texts empty.
    char t[4][260] = {"t", "t", "t", "t"};
    int32_t n[4] = {5, 5, 5, 5};
    DICAPGetUserInfo(cv_, &rcode_, &n[0], t[0], &n[1], t[1], t[2], t[3], &n[2], &n[3], msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STRNE(msgId_, "");
    // Same return code as the exclusion call above, but this variant also hands the engine's
    // message to the caller.
    EXPECT_NE(std::string(msgText_).find("no path"), std::string::npos) << msgText_;
    EXPECT_EQ(n[0], 5) << "the user type only on success";
    EXPECT_EQ(n[1], 0);
    EXPECT_EQ(n[2], 0);
    EXPECT_EQ(n[3], 0);
    EXPECT_STREQ(t[0], "");
    EXPECT_STREQ(t[3], "");
}

TEST_F(SessionTest, ClosedDataChannelGivesTwentyWithTheEnginesMessage) {
    StartServer(AnswerRule("who", 3001).Answer(332).Text(328, "a").str());
    peer_->CloseDataChannel();
    // Waits until the peer has logged the close, so that the call below meets a closed channel and
    // does not race with it.
    ASSERT_TRUE(peer_->log().WaitFor(RecordKind::kDataClosed, std::chrono::seconds(5)));
    int32_t authority = 0;
    char name[LUMVW_TEXT_SIZE] = "kept";
    DICAPWhoAmI(cv_, &rcode_, &authority, name, msgId_, msgText_);
    EXPECT_EQ(rcode_, 20);
    EXPECT_STRNE(msgId_, "");
    EXPECT_STRNE(msgText_, "");
    // The name is written only from an answer, so the caller's old content survives the failure.
    EXPECT_STREQ(name, "kept");
}

// Long engine texts (a 300-byte error-answer text, a 1000-byte WaitRequest text) arrive as 255
// bytes and a NUL in buffers of exactly 12 and 256 bytes.
TEST_F(SessionTest, LongEngineTextsAreCutToTheCallersBuffers) {
    std::vector<lumc::testing::CatalogueMessage> entries;
    // Every number from 0 to 399 gets a text longer than 255 bytes, 300 for 355 and 1000 for the
    // rest. Whichever of these messages the engine picks, it has to be cut.
    for (int number = 0; number < 400; ++number)
        entries.push_back({number, 'E', std::string(number == 355 ? 300 : 1000, 'T')});
    ASSERT_TRUE(lumc::testing::WriteCatalogue(dir_.path() + "/LUM17.msg", entries, {false}));
    // The peer closes instead of answering. The first call still succeeds because it only sends,
    // and the failure shows up in a later poll.
    StartServer(AnswerRule("ex", 3002).Compact(68, 34, 0).Close("before").str());
    // Heap blocks of exactly the promised sizes let AddressSanitizer catch a write even one byte
    // past the end, which a larger buffer would hide.
    auto id = std::make_unique<char[]>(LUMVW_MSGID_SIZE);
    auto text = std::make_unique<char[]>(LUMVW_MSGTEXT_SIZE);
    uint32_t job = 0, done = 0;
    int32_t v[3];
    char x[5][LUMVW_TEXT_SIZE];
    DICAPWhoAmIEx(cv_, &rcode_, &job, &done, &v[0], &v[1], x[0], x[1], x[2], &v[2], x[3], x[4], id.get(), text.get());
    ASSERT_EQ(rcode_, 0) << text.get();
    // Polls until the job ends either way. The limit only stops a hanging test, and the expected
    // way out is the return code 20.
    for (int i = 0; i < 100000 && rcode_ == 0 && done == 0; ++i)
        DICAPWhoAmIEx(cv_, &rcode_, &job, &done, &v[0], &v[1], x[0], x[1], x[2], &v[2], x[3], x[4], id.get(),
                      text.get());
    EXPECT_EQ(rcode_, 20);
    EXPECT_EQ(std::string(text.get()), std::string(255, 'T'));

    DICAPStopKestSV(cv_, &rcode_, kHost, id.get(), text.get());
    // After the stop there is no path, so this fails before anything is sent and brings a second
    // long engine text through a synchronous call.
    DICAPSetClientStatus(cv_, &rcode_, 1, id.get(), text.get());
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(std::string(text.get()), std::string(255, 'T'));
    // A length below 12 proves that the NUL lies inside the id buffer.
    EXPECT_LT(std::strlen(id.get()), size_t{LUMVW_MSGID_SIZE});
}

TEST_F(SessionTest, ServerRcodesOfTheSessionCalls) {
    // Each rule lists its answers in the order of the calls below: two for op 3001, then three for
    // op 203. Adding or moving a call shifts which answer it receives.
    StartServer(AnswerRule("who", 3001)
                    .Answer(332)
                    .ServerError(-1, "LUM00001E", "refused")
                    .Then()
                    .Answer(332)
                    .ServerError(8)
                    .str() +
                AnswerRule("excl", 203)
                    .Answer(324)
                    .ServerError(4, "LUM12204W", "in use")
                    .Then()
                    .Answer(324)
                    .ServerError(0, "LUM12205I", "taken")
                    .Then()
                    .Answer(324)
                    .str());
    int32_t authority = 0;
    char name[LUMVW_TEXT_SIZE] = "kept";
    DICAPWhoAmI(cv_, &rcode_, &authority, name, msgId_, msgText_);
    EXPECT_EQ(rcode_, -1) << "0xFFFF sign-extended";
    EXPECT_STREQ(msgId_, "LUM00001E");
    EXPECT_STREQ(msgText_, "refused");
    FillMessages();
    DICAPWhoAmI(cv_, &rcode_, &authority, name, msgId_, msgText_);
    EXPECT_EQ(rcode_, 8);
    EXPECT_STREQ(msgText_, "") << "an empty server text leaves the texts empty (R1)";
    EXPECT_STREQ(name, "kept");

    DICAPSetDicExclusion(cv_, &rcode_, 1, 1, 1, 0, msgId_, msgText_);
    EXPECT_EQ(rcode_, 4);
    EXPECT_STREQ(msgId_, "LUM12204W");
    EXPECT_STREQ(msgText_, "in use");
    // A return code of 0 does not suppress the texts: an informational id and text from the server
    // still reach the caller.
    DICAPSetDicExclusion(cv_, &rcode_, 2, 1, 1, 0, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    EXPECT_STREQ(msgId_, "LUM12205I");
    EXPECT_STREQ(msgText_, "taken");
    DICAPSetDicExclusion(cv_, &rcode_, 2, 1, 1, 0, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    // The buffer still held "taken" from the call before, so an empty string here shows that a
    // plain success clears it.
    EXPECT_STREQ(msgText_, "");
}

TEST_F(SessionTest, GetUserInfoFillsItsOutputsFromTheRecord) {
    // The fields lie end to end: 328 + 132 = 460, 464 + 260 = 724, 724 + 40 = 764, 764 + 260 =
    // 1024, and the last number ends at 1032, the block length. The 140 letters are cut to 132,
    // which fills the first text field and leaves no NUL in it.
    StartServer(AnswerRule("info", 5000)
                    .Answer(1032)
                    .U32(324, 1)
                    .FText(328, 132, std::string(140, 'D'))
                    .U32(460, 4)
                    .Text(464, "SPACE")
                    .Text(724, "SCHEMA")
                    .Text(764, "comment")
                    .U32(1024, 11)
                    .U32(1028, 0xFFFFFFFE)
                    .Then()
                    .Block(700) // a record cut short
                    .str());
    int32_t type = 0, kind = 0, f1 = 0, f2 = 0;
    // Each buffer is as wide as its field in the record, so a full field leaves room for one
    // character less plus the NUL.
    char db[132], space[260], schema[40], comment[260];
    DICAPGetUserInfo(cv_, &rcode_, &type, db, &kind, space, schema, comment, &f1, &f2, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(type, 1);
    EXPECT_EQ(std::string(db), std::string(131, 'D')) << "a full field is cut to its width less one";
    EXPECT_EQ(kind, 4);
    EXPECT_STREQ(space, "SPACE");
    EXPECT_STREQ(schema, "SCHEMA");
    EXPECT_STREQ(comment, "comment");
    EXPECT_EQ(f1, 11);
    EXPECT_EQ(f2, -2);
    // Sets a marker for the failing call: the type must keep 9, while kind drops from 4 to 0.
    type = 9;
    DICAPGetUserInfo(cv_, &rcode_, &type, db, &kind, space, schema, comment, &f1, &f2, msgId_, msgText_);
    // The second answer has only 700 of the 1032 bytes. The client refuses it itself, so there is
    // no message id and the text names the op.
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "");
    EXPECT_NE(std::string(msgText_).find("op 5000"), std::string::npos) << msgText_;
    EXPECT_EQ(type, 9);
    EXPECT_EQ(kind, 0);
}

// Spreads v and x over the argument list, where the third number stands between the third and
// fourth text. In the answer all three numbers come before the five texts.
void CallEx(PUMCVT* cv, int32_t* rcode, uint32_t* job, uint32_t* done, int32_t v[3], char x[5][LUMVW_TEXT_SIZE],
            char* id, char* text) {
    DICAPWhoAmIEx(cv, rcode, job, done, &v[0], &v[1], x[0], x[1], x[2], &v[2], x[3], x[4], id, text);
}

TEST_F(SessionTest, WhoAmIExPollsAHeldAnswer) {
    AnswerRule rule("ex", 3002);
    // The three numbers follow the code at 34, and the texts start at 48. Each takes its padded
    // size, so they begin at 48, 56, 60, 68 and 76 and end at 84, well inside the 120 bytes.
    rule.Hold().Block(120).I16(34, 0).U32(36, 7).U32(40, 8).U32(44, 9);
    size_t at = 48;
    for (const char* t : {"one", "", "three", "four", "five"})
        rule.Prefixed(at, t, &at);
    // The id takes 52 to 61, nine characters and a NUL. The 300-byte text runs to the very end of
    // the block without a NUL, so the client has to take its length from the block.
    rule.Then().Compact(62 + 300, 34, 12, 52, "LUM12345E", 62, std::string(300, 'M'));
    StartServer(rule.str());
    // done starts at 5 to show that a new request resets it to 0. Otherwise the caller would take
    // the job for finished.
    uint32_t job = 0, done = 5;
    int32_t v[3] = {-1, -1, -1};
    char x[5][LUMVW_TEXT_SIZE] = {"k", "k", "k", "k", "k"};
    CallEx(cv_, &rcode_, &job, &done, v, x, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(done, 0u);
    EXPECT_NE(job, 0u);
    // Each poll of a held answer waits out one read of the pump (about a second), so a few polls show
    // that the job stays pending without the case taking half a minute.
    constexpr int kHeldPolls = 3;
    for (int i = 0; i < kHeldPolls; ++i) {
        CallEx(cv_, &rcode_, &job, &done, v, x, msgId_, msgText_);
        ASSERT_EQ(rcode_, 0);
        ASSERT_EQ(done, 0u);
    }
    // While the answer is held, the outputs must not be touched.
    EXPECT_EQ(v[0], -1);
    peer_->Release("ex");
    for (int i = 0; i < 1000000 && done == 0 && rcode_ == 0; ++i)
        CallEx(cv_, &rcode_, &job, &done, v, x, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(v[0], 7);
    EXPECT_EQ(v[1], 8);
    EXPECT_EQ(v[2], 9);
    EXPECT_STREQ(x[0], "one");
    EXPECT_STREQ(x[1], "");
    EXPECT_STREQ(x[2], "three");
    EXPECT_STREQ(x[3], "four");
    EXPECT_STREQ(x[4], "five");

    // done already set: 0 at once, nothing sent, outputs kept.
    const size_t blocks = DictionaryBlocks().size();
    std::strcpy(x[0], "kept");
    CallEx(cv_, &rcode_, &job, &done, v, x, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    EXPECT_STREQ(x[0], "kept");
    EXPECT_EQ(DictionaryBlocks().size(), blocks);

    // The caller resets its job id for the next request: a server rcode with id and text.
    job = 0;
    CallEx(cv_, &rcode_, &job, &done, v, x, msgId_, msgText_);
    for (int i = 0; i < 1000000 && done == 0 && rcode_ == 0; ++i)
        CallEx(cv_, &rcode_, &job, &done, v, x, msgId_, msgText_);
    EXPECT_EQ(rcode_, 12);
    EXPECT_STREQ(msgId_, "LUM12345E");
    EXPECT_EQ(std::string(msgText_), std::string(255, 'M'));
    // A failure code from the server leaves the output texts as they were.
    EXPECT_STREQ(x[0], "kept");
}

// ---- DICAPStartKestSV and DICAPStopKestSV ----------------------------------------------------

TEST_F(SessionTest, StartTellsTheApplicationKindAndStopEndsBothChannels) {
    StartServer();
    ASSERT_TRUE(peer_->log().WaitFor(RecordKind::kLogonOk, std::chrono::seconds(5)));
    std::string appKind;
    // Picks out the block with function code 0x8006. Its 60 bytes are 48 of header and three
    // 4-byte values, compared below in little-endian form.
    for (const auto& r : peer_->log().Of(RecordKind::kBlock))
        if (r.func == 0x8006)
            appKind = r.bytes;
    ASSERT_EQ(appKind.size(), 60u);
    EXPECT_EQ(appKind.substr(48, 12), Le32(3) + Le32(17) + Le32(33));
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    EXPECT_TRUE(peer_->log().WaitFor(RecordKind::kEndOfSession, std::chrono::seconds(5)));
    EXPECT_TRUE(peer_->log().WaitFor(RecordKind::kKeyClosed, std::chrono::seconds(5)));
    EXPECT_EQ(Path(), nullptr);
}

TEST_F(SessionTest, NullPasswordLogsOnWithAnEmptyOne) {
    StartPeer("[account]\npassword = \"\"\n");
    // The call takes the address of the context pointer, so it gets a local copy and the fixture's
    // cv_ cannot be changed.
    PUMCVT* cv = cv_;
    DICAPStartKestSV(&cv, &rcode_, kHost, "alice", nullptr, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_NE(Path(), nullptr);
}

TEST_F(SessionTest, AWrongPasswordGivesTheLogonsFailureAndNoPath) {
    StartPeer("");
    PUMCVT* cv = cv_;
    DICAPStartKestSV(&cv, &rcode_, kHost, "alice", "wrong", msgId_, msgText_);
    EXPECT_NE(rcode_, 0);
    EXPECT_STRNE(msgText_, "");
    EXPECT_EQ(Path(), nullptr);
    EXPECT_EQ(peer_->log().Count(RecordKind::kLogonOk), 0u);
}

TEST_F(SessionTest, AnApplicationKindFailureKeepsItsMessageAndClosesTheSession) {
    // The logon itself succeeds and the step after it is refused with code 7. The start call must
    // then undo the logon and still report the refusal, not the result of the clean-up.
    StartPeer("[server]\nappkind_code = 7\nappkind_msgid = LUM19999E\nappkind_text = kind refused\n");
    PUMCVT* cv = cv_;
    DICAPStartKestSV(&cv, &rcode_, kHost, "alice", "secret", msgId_, msgText_);
    EXPECT_EQ(rcode_, 7);
    EXPECT_STREQ(msgId_, "LUM19999E");
    EXPECT_STREQ(msgText_, "kind refused");
    EXPECT_TRUE(peer_->log().WaitFor(RecordKind::kEndOfSession, std::chrono::seconds(5)));
    EXPECT_TRUE(peer_->log().WaitFor(RecordKind::kKeyClosed, std::chrono::seconds(5)));
    EXPECT_EQ(Path(), nullptr);
}

TEST_F(SessionTest, StopAfterBothChannelsDroppedIsZero) {
    StartServer();
    peer_->CloseDataChannel();
    peer_->CloseKeyChannel();
    // Both channels must be gone before the stop, or it could still end the session in the normal
    // way.
    ASSERT_TRUE(peer_->log().WaitFor(RecordKind::kKeyClosed, std::chrono::seconds(5)));
    FillMessages();
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    EXPECT_STREQ(msgId_, "");
    EXPECT_STREQ(msgText_, "");
}

// The full debug trace and the dump log of a logon hold neither the password nor its scrambled form.
TEST_F(SessionTest, TracesNeverHoldThePassword) {
    const std::string trace = dir_.path() + "/trace.log";
    // The settings must be in place before the two resets, and the resets must come before
    // StartServer, so that the logon already runs with full tracing.
    env_.Set("PUMCJDBG", trace);
    env_.Set("PUMCJLVL", "9");
    env_.Set("QD_LOG_DUMP", "1");
    env_.Set("QD_LOG_DIRECTORY", dir_.path());
    lumc::ResetDebugTraceForTest();
    lumc::ResetErrorLogForTest();
    StartServer(AnswerRule("who", 3001).Answer(332).Text(328, "a").str());
    // Copied now because the path is gone after the stop. It must not be empty: find gives 0 for
    // an empty string, so the search below would report a match in any file.
    const std::string scrambled(Path()->password);
    ASSERT_FALSE(scrambled.empty());
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    const std::string dump = ReadAll(dir_.path() + "/LumcD_.log");
    const std::string debug = ReadAll(trace);
    // Shows that the dump log was really on during the logon. Without this, an empty file would
    // pass the searches below.
    EXPECT_NE(dump.find("(DICAPStartKestSV)LumcNoteAppKind start"), std::string::npos);
    EXPECT_FALSE(debug.empty());
    for (const std::string& file : {dump, debug}) {
        EXPECT_EQ(file.find("secret"), std::string::npos);
        EXPECT_EQ(file.find(scrambled), std::string::npos);
    }
    lumc::ResetDebugTraceForTest();
    lumc::ResetErrorLogForTest();
}

} // namespace
} // namespace lumvw::testing
