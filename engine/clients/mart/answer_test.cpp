// How answers become rcodes, outputs and messages: the mart answers, the Essbase answers, the
// forced-disconnection notice and answers too short to read.
#include <string>

#include "mart_format.h"
#include "mart_test_support.h"

namespace lumvw_mart::testing {
namespace {

class AnswerTest : public MartTest {
protected:
    void CreateV60() {
        // 99 is a value no answer here sends, so a 0 found afterwards was written by the call and
        // is not left from the setup.
        r1_ = r2_ = 99;
        DICAPCreateDatamart_V60L10(cv_, &rcode_, &r1_, &r2_, 1, "DB", "N2", "N3", 5, "SCH", "MART", "SRC", "SELECT 1",
                                   0, 0, 0, 0, "N7", 0, 0, 0, 7, "RS", "RT", nullptr, "u", "p", msgId_, msgText_);
    }
    uint32_t r1_ = 99, r2_ = 99;
};

TEST_F(AnswerTest, MartResultAnswers) {
    const std::string text300(300, 'm');
    // The answers joined by Then are used up one per call, so their order must match the order of
    // the cases below.
    StartServer(MartAnswer("c", 4080, 10)
                    .Result(7, 1)
                    .Then()
                    .Status(16, 48, "LUM12345E", text300)
                    .Then()
                    .Status(8, 48)
                    .Then()
                    .Status(0, 48, "LUM12000I", "mart built")
                    .Results(3, 4)
                    .str());
    const struct {
        const char* what;
        int32_t rcode;
        uint32_t r1, r2;
        // A failure sets both results to 0. The 300-character text is cut to 255, leaving the last
        // of the caller's 256 bytes for the terminator. In the third case the block is 48 bytes
        // long and the message would start at 48, so id and text come out empty.
        std::string id, text;
    } cases[] = {
        {"success", 0, 7, 1, "", ""},
        {"status 16 with a 300-character text", 16, 0, 0, "LUM12345E", std::string(255, 'm')},
        {"a block ending at its message offset", 8, 0, 0, "", ""},
        {"status 0 with a message", 0, 3, 4, "LUM12000I", "mart built"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled before each call, so the empty strings expected by the first and third cases must
        // come from the call itself.
        FillMessages();
        CreateV60();
        EXPECT_EQ(rcode_, c.rcode);
        EXPECT_EQ(r1_, c.r1);
        EXPECT_EQ(r2_, c.r2);
        EXPECT_EQ(msgId_, c.id);
        EXPECT_EQ(msgText_, c.text);
    }
}

TEST_F(AnswerTest, CompletionPollReadsAndWritesBothWords) {
    StartServer(MartAnswer("poll", 4080, 2).Result(5, 0).Then().Status(4, 48, "LUM12009E", "unknown id").str());
    uint32_t id = 5, busy = 1;
    DICAPIsDatamartCreated(cv_, &rcode_, &id, &busy, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(id, 5u);
    EXPECT_EQ(busy, 0u);
    // Both words travel in the request too: the id 5 at 40 and the busy word 1 at 44.
    EXPECT_EQ(MartBlocks().at(0), RequestBlock(4080, 2, 48, {{40, 5}, {44, 1}}));
    // The first answer left 5 and 0 here. With 6 and 1 set afresh, the checks after the failure
    // can tell untouched words from ones written again.
    id = 6;
    busy = 1;
    DICAPIsDatamartCreated(cv_, &rcode_, &id, &busy, msgId_, msgText_);
    EXPECT_EQ(rcode_, 4);
    EXPECT_STREQ(msgId_, "LUM12009E");
    EXPECT_EQ(id, 6u) << "a failure leaves both words";
    EXPECT_EQ(busy, 1u);
}

// Forms 6 and 7 read the header word at 20 (4: rcode -1, buffers empty); form 5 ignores it. The
// Essbase answers copy their message (44 and 54) only on failure.
TEST_F(AnswerTest, EssbaseAnswers) {
    // The three cube answers share status 0 and header word 4, so the form alone decides between
    // rcode 0 and -1. The one for form 6 also carries a message, which must not reach the buffers.
    StartServer(MartAnswer("c5", 4095, 5).Status(0, 40).HeaderWord(4).str() +
                MartAnswer("c6", 4095, 6).Status(0, 40, "LUM13000I", "note").HeaderWord(4).str() +
                MartAnswer("c7", 4095, 7).Status(0, 40).HeaderWord(4).str() +
                MartAnswer("in", 4095, 1)
                    .Status(12, 40, "LUM13001E", std::string(300, 'e'))
                    .Then()
                    .Status(0, 40, "LUM13003I", "logged on")
                    .str());
    FillMessages();
    DICAPCreateEssbaseCube(cv_, &rcode_, "App", "Db", 0, "/d", msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    EXPECT_STREQ(msgText_, "");
    // The call before has emptied the text, so the buffers are filled again to show that form 6
    // empties them itself.
    FillMessages();
    DICAPCreateEssbaseCube_1(cv_, &rcode_, "App", "Db", 0, "/d", 1, "RS", "RT", msgId_, msgText_);
    EXPECT_EQ(rcode_, -1);
    EXPECT_STREQ(msgId_, "");
    EXPECT_STREQ(msgText_, "");
    DICAPCreateEssbaseCube_2(cv_, &rcode_, "App", "Db", 0, "/d", 1, nullptr, 0, nullptr, "RS", "RT", msgId_, msgText_);
    EXPECT_EQ(rcode_, -1);

    DICAPLoginEssbase(cv_, &rcode_, "srv", "bob", "pw", msgId_, msgText_);
    EXPECT_EQ(rcode_, 12);
    EXPECT_STREQ(msgId_, "LUM13001E");
    EXPECT_EQ(std::string(msgText_), std::string(255, 'e'));
    // The buffers still hold the message of the failed login, so the empty id below shows that a
    // success clears it as well as leaving "LUM13003I" uncopied.
    DICAPLoginEssbase(cv_, &rcode_, "srv", "bob", "pw", msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    EXPECT_STREQ(msgId_, "") << "a success takes no message";
}

// The server's notice of a forced disconnection, delivered with a completed answer: rcode 20, the
// notice in the buffers, the results untouched and the answer's own message not copied.
TEST_F(AnswerTest, ForcedDisconnectionNoticeEndsTheCallWithTwenty) {
    StartServer(MartAnswer("c", 4080, 10).Status(0, 48, "LUM12000I", "mart built").Results(3, 4).str() +
                MartAnswer("l", 4080, 5).Status(16, 52, "LUM12001E", "refused").str());
    uint32_t r1 = 0, r2 = 0;
    {
        // The steps of a call are run by hand here, because the notice has to arrive after
        // Exchange has completed and before TakeMartAnswer reads the answer. The checks follow the
        // inner scope, when both the chain and the call have been destroyed.
        Call call(cv_, &rcode_, msgId_, msgText_, kOpDatamart, kSubV60L10);
        AnswerChain answer(cv_);
        ASSERT_TRUE(call.Exchange(Request(kOpDatamart, kSubV60L10, 84), &answer));
        CallTestAccess::DeliverTransportMessage(call, "LUM17254E", "forced disconnection");
        // The answer itself has status 0 and the results 3 and 4, yet the notice makes this false
        // and both words keep their 0.
        EXPECT_FALSE(call.TakeMartAnswer(AnswerBlock(answer.first()), kMartMessageAt, &r1, &r2));
    }
    EXPECT_EQ(rcode_, 20);
    EXPECT_STREQ(msgId_, "LUM17254E");
    EXPECT_STREQ(msgText_, "forced disconnection");
    EXPECT_EQ(r1, 0u);
    EXPECT_EQ(r2, 0u);
    {
        Call call(cv_, &rcode_, msgId_, msgText_, kOpDatamart, kSubSchemas);
        AnswerChain answer(cv_);
        ASSERT_TRUE(call.Exchange(Request(kOpDatamart, kSubSchemas, 44), &answer));
        CallTestAccess::DeliverTransportMessage(call, "LUM17254E", "forced disconnection");
        // This answer is a failure of its own, with status 16 and "refused"; the notice still
        // wins, so the rcode is 20 and the id is the notice's.
        EXPECT_FALSE(call.TakeMartAnswer(AnswerBlock(answer.first()), kListMessageAt));
    }
    EXPECT_EQ(rcode_, 20) << "a list loop reading while the rcode is 0 stops";
    EXPECT_STREQ(msgId_, "LUM17254E");
}

TEST_F(AnswerTest, AnswersTooShortToReadAreMalformed) {
    MartAnswer rule("c", 4080, 10);
    rule.rule().Block(36); // ends before the status
    rule.Then();
    // The status 0 at 36 can be read, but the block stops at 44, where result 2 would begin. A
    // good status therefore does not save an answer that lacks a result.
    rule.rule().Block(44).I16(36, 0); // result 2 missing
    StartServer(rule.str());
    for (int i = 0; i < 2; ++i) {
        CreateV60();
        EXPECT_EQ(rcode_, 16);
        EXPECT_STREQ(msgId_, "");
        EXPECT_EQ(std::string(msgText_), "Malformed answer of the mart service (op 4080, sub 10).");
        // CreateV60 set this to 99, so the results are cleared for a malformed answer too.
        EXPECT_EQ(r1_, 0u);
    }
}

} // namespace
} // namespace lumvw_mart::testing
