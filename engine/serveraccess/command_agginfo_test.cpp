// CQDEICommand's aggregation-information block and CQDEICommandMerge over loopback: the handle's
// life (taken from the open, sent at 324, 0 after a free, guarded), the version gates of the kinds,
// date aggregation and subtotals, the result-column records, the key kinds, the setters' bytes, the
// merge block that registers nothing, and inputs refused before anything is sent.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "access_test_support.h"
#include "ana_answer_rules.h"
#include "lumcmfc_convert.h"
#include "serveraccess/command.h"

namespace lumi::testing {
namespace {

using lumvw::testing::PacketAnswer;
using lumvw::testing::PacketImage;
using lumvw::testing::PacketSegments;

// The tests use these numbers twice: to choose the request a server rule answers, and to build the
// block expected on the wire.
constexpr uint16_t kBeginOp = 1401, kEndOp = 1402, kFreeOp = 1403;
constexpr uint16_t kPostOp = 3222, kPrepareMergeOp = 3259;
constexpr uint16_t kAggKindOp = 3258, kDateAggOp = 3268, kSubTotalOp = 3257;
constexpr uint16_t kResultColXOp = 3223, kResultColOp = 3203, kKeyOp = 3221;
constexpr uint16_t kRecordDateOp = 3242, kAggCloseTimeOp = 3276;
constexpr uint16_t kBeginMergeOp = 3262, kFreeMergeOp = 3263;

constexpr uint32_t kHandle = 0x9ABCDEF0; // above INT32_MAX: the handle is the server's u32

// An answer of 324 bytes ends where a handle would start, so this suits requests that return none.
// The number in the rule's name keeps several such rules apart in one script.
std::string Ok(uint16_t op) {
    return AnswerRule("ok" + std::to_string(op), op).Answer(324).str();
}

// The message id and text come back from Message() joined by a line break, as in "LUM00008E\nkey"
// for the text "key".
std::string Refused(uint16_t op, const char* text) {
    return AnswerRule("no" + std::to_string(op), op).Answer(400).ServerError(8, "LUM00008E", text).str();
}

class CommandTest : public AccessTest {
protected:
    // Opens a block with handle kHandle (the begin rule must answer it).
    void Open() { ASSERT_EQ(command_.BeginAggInfo(cv(), &messages_), 1) << Message(); }

    CQDEICommand command_;
};

// Follows one handle through its states: none, opened, kept after a failed open, copied, used,
// kept after a failed free, and cleared. The order of the calls matters because the scripted
// answers are used up in turn.
TEST_F(CommandTest, TheHandleFromOpenToFree) {
    AnswerRule begin("begin", kBeginOp);
    // The first begin gets the handle in the four bytes at 324, hence a length of 328. The second
    // begin is refused, which shows whether a failure disturbs the stored handle.
    begin.Answer(328).U32(324, kHandle).Then().Answer(400).ServerError(16, "LUM00016E", "no block");
    AnswerRule free("free", kFreeOp);
    // The free is refused first and accepted second, so one script covers both the kept and the
    // cleared handle.
    free.Answer(400).ServerError(16, "LUM00016E", "busy").Then().Answer(324);
    StartServer(begin.str() + free.str() + Ok(kEndOp) + Ok(kPostOp) + Ok(kPrepareMergeOp));
    EXPECT_EQ(command_.GetCommandPtr(), nullptr);
    // These three calls are guarded against handle 0 and report success without a request.
    // EndAggInfo has no such guard and is left out.
    EXPECT_EQ(command_.FreeAggInfo(cv(), &messages_), 1);
    EXPECT_EQ(command_.PreparePostAgg(cv(), &messages_), 1);
    EXPECT_EQ(command_.PrepareMergetAgg(cv(), &messages_), 1);
    EXPECT_TRUE(DictionaryBlocks().empty()) << "handle 0 sends nothing";

    Open();
    void* const handle = reinterpret_cast<void*>(static_cast<uintptr_t>(kHandle));
    EXPECT_EQ(command_.GetCommandPtr(), handle);
    EXPECT_EQ(command_.BeginAggInfo(cv(), &messages_), 0);
    EXPECT_EQ(Message(), "LUM00016E\nno block");
    EXPECT_EQ(command_.GetCommandPtr(), handle) << "a failed open keeps the handle";
    // Emptied so that the next comparison sees the message of the failed free and nothing from the
    // failed open.
    messages_.ClearMessage();
    CQDEICommand copy;
    copy = command_;
    EXPECT_EQ(copy.GetCommandPtr(), handle);
    // The copy constructor is checked apart from the assignment above, since the class defines
    // both itself.
    EXPECT_EQ(CQDEICommand(command_).GetCommandPtr(), handle);

    EXPECT_EQ(command_.EndAggInfo(cv(), &messages_), 1);
    EXPECT_EQ(command_.PreparePostAgg(cv(), &messages_), 1);
    EXPECT_EQ(command_.PrepareMergetAgg(cv(), &messages_), 1);
    EXPECT_EQ(command_.FreeAggInfo(cv(), &messages_), 0);
    EXPECT_EQ(Message(), "LUM00016E\nbusy");
    EXPECT_EQ(command_.GetCommandPtr(), handle) << "a failed free keeps the handle";
    messages_.ClearMessage();
    EXPECT_EQ(command_.FreeAggInfo(cv(), &messages_), 1);
    EXPECT_EQ(command_.GetCommandPtr(), nullptr) << "the freed block is not named again";
    // From here to the comparison with this count, the second free, the prepare after it and the
    // destruction of a copy must all stay off the wire.
    const size_t sent = DictionaryBlocks().size();
    EXPECT_EQ(command_.FreeAggInfo(cv(), &messages_), 1);
    EXPECT_EQ(command_.PreparePostAgg(cv(), &messages_), 1);
    { CQDEICommand scoped(copy); } // destruction frees nothing on the server
    EXPECT_EQ(DictionaryBlocks().size(), sent);
    EXPECT_EQ(copy.GetCommandPtr(), handle) << "the copy still names the block it was given";

    const std::string id = Le32(kHandle);
    // Seven blocks in the order of the calls: two begins, the end, the two prepares and two frees.
    // The second begin carries no handle although the object holds one at that point.
    const std::vector<std::string> expected = {
        RequestBlock(kBeginOp, 328),         RequestBlock(kBeginOp, 328),
        RequestBlock(kEndOp, 328, {{324, id}}), RequestBlock(kPostOp, 328, {{324, id}}),
        RequestBlock(kPrepareMergeOp, 328, {{324, id}}), RequestBlock(kFreeOp, 328, {{324, id}}),
        RequestBlock(kFreeOp, 328, {{324, id}}),
    };
    EXPECT_EQ(DictionaryBlocks(), expected);
}

TEST_F(CommandTest, AggregationKindsFromVersion40200000) {
    StartServer(AnswerRule("begin", kBeginOp).Answer(328).U32(324, kHandle).str() + Ok(kAggKindOp));
    Open();
    // One below the limit and then the limit itself, so that a comparison off by one in the gate
    // would show.
    peer_->SetVersion(40199999);
    // The result is 1 although nothing is sent, which is why the next line looks at the blocks and
    // not at the return value.
    EXPECT_EQ(command_.SetAggKind(cv(), &messages_, 0, 5, 3), 1);
    EXPECT_TRUE(BlocksOf(kAggKindOp).empty());
    peer_->SetVersion(40200000);
    EXPECT_EQ(command_.SetAggKind(cv(), &messages_, 0, 5, 3), 1);
    EXPECT_EQ(command_.SetAggKind(cv(), &messages_, 7, 0, 0), 1);
    const std::string id = Le32(kHandle);
    // The length 356 is 324 plus eight numbers of four bytes: the handle and seven flags.
    // Arguments (0, 5, 3) give 1, 0, 0, 0, 1 and (7, 0, 0) give 0, 1, 0, 0, 0; the last two flags
    // are 0 and are not listed.
    const std::vector<std::string> expected = {
        RequestBlock(kAggKindOp, 356, {{324, id + Le32(1) + Le32(0) + Le32(0) + Le32(0) + Le32(1)}}),
        RequestBlock(kAggKindOp, 356, {{324, id + Le32(0) + Le32(1) + Le32(0) + Le32(0) + Le32(0)}}),
    };
    EXPECT_EQ(BlocksOf(kAggKindOp), expected);
    // The version is asked for anew by each of the three calls and not by the open. That is also
    // why SetVersion takes effect in the middle of the test.
    EXPECT_EQ(VersionRequests(), 3u) << "one version request per call";
    EXPECT_EQ(Message(), "");
}

TEST_F(CommandTest, DateAggregationFromVersion50200000) {
    AnswerRule dateAgg("dateagg", kDateAggOp);
    // The second request is refused, so a list of three pairs shows whether the setter stops there
    // or goes on.
    dateAgg.Answer(324).Then().Answer(400).ServerError(8, "LUM00008E", "bad unit");
    StartServer(AnswerRule("begin", kBeginOp).Answer(328).U32(324, kHandle).str() + dateAgg.str());
    Open();
    CQDEICommand::IdList first, second;
    // Makes the pairs (1, 10), (2, 20) and (3, 30), whose values tell both the row and the list
    // they came from.
    for (unsigned long v : {1UL, 2UL, 3UL}) {
        first.Add(v);
        second.Add(v * 10);
    }
    peer_->SetVersion(50199999);
    EXPECT_EQ(command_.SetDateAggInfo(cv(), &messages_, first, second), 1);
    EXPECT_TRUE(BlocksOf(kDateAggOp).empty());
    peer_->SetVersion(50200000);
    // Empty lists pass the checks and send no pair, so the result is 1 and the scripted answers
    // are still unused for the next call.
    EXPECT_EQ(command_.SetDateAggInfo(cv(), &messages_, CQDEICommand::IdList(), CQDEICommand::IdList()), 1);
    EXPECT_EQ(command_.SetDateAggInfo(cv(), &messages_, first, second), 0);
    EXPECT_EQ(Message(), "LUM00008E\nbad unit");
    const std::string id = Le32(kHandle);
    // Each pair travels in its own block of 324 + 3 * 4 = 336 bytes: handle, first value, second
    // value.
    const std::vector<std::string> expected = {
        RequestBlock(kDateAggOp, 336, {{324, id + Le32(1) + Le32(10)}}),
        RequestBlock(kDateAggOp, 336, {{324, id + Le32(2) + Le32(20)}}),
    };
    EXPECT_EQ(BlocksOf(kDateAggOp), expected) << "the third is not sent";
}

TEST_F(CommandTest, DateAggregationReportsAnUnreadableVersion) {
    AllowUnmatched();
    // The server closes the connection where the version answer is due, so the gate has no version
    // to compare.
    StartServer(AnswerRule("ver", 0, 0x8001).Close("before").str());
    CQDEICommand::IdList first, second;
    first.Add(1);
    second.Add(2);
    // No block is opened for this test: the call must end at the gate, before a handle would be
    // sent.
    EXPECT_EQ(command_.SetDateAggInfo(cv(), &messages_, first, second), 0);
    EXPECT_EQ(Message(), "connection reset") << "the transport's message";
    EXPECT_TRUE(BlocksOf(kDateAggOp).empty());
}

TEST_F(CommandTest, AnUnreadableVersionSendsNoKindsNorSubtotals) {
    AllowUnmatched();
    StartServer(AnswerRule("ver", 0, 0x8001).Close("before").str());
    // The same lost connection as in the test before, but this gate takes it for version 0: the
    // call returns 1 and registers no message.
    EXPECT_EQ(command_.SetAggKind(cv(), &messages_, 0, 0, 0), 1);
    CQDEICommand::IdList ids;
    CQDEICommand::TextList texts;
    CQDEICommand::NumberList kinds;
    ids.Add(1);
    texts.Add(LUMCString("T"));
    // A valid kind, so the result comes from the gate. A kind outside the table would return 0
    // before the version is asked for.
    kinds.Add(1);
    EXPECT_EQ(command_.SetSubTotalInfo(cv(), &messages_, ids, texts, kinds), 1);
    EXPECT_EQ(Message(), "") << "counts as an older server";
    EXPECT_TRUE(DictionaryBlocks().empty());
}

TEST_F(CommandTest, SubtotalFlags) {
    StartServer(AnswerRule("begin", kBeginOp).Answer(328).U32(324, kHandle).str() + Ok(kSubTotalOp));
    Open();
    peer_->SetVersion(40200000);
    CQDEICommand::IdList ids;
    CQDEICommand::TextList texts;
    CQDEICommand::NumberList kinds;
    ids.Add(11);
    ids.Add(12);
    texts.Add(LUMCString("first"));
    texts.Add(LUMCString("second"));
    // The kinds run against the order of the rows, so the expected flags are 1 and then 0. A flag
    // taken from the row's position would come out the other way round.
    kinds.Add(2);
    kinds.Add(1);
    EXPECT_EQ(command_.SetSubTotalInfo(cv(), &messages_, ids, texts, kinds), 1);
    const std::string id = Le32(kHandle);
    // The length 416 is 324 + 4 for the handle + 4 for the id + 80 for the text + 4 for the flag.
    const std::vector<std::string> expected = {
        RequestBlock(kSubTotalOp, 416, {{324, id + Le32(11) + Field("first", 80) + Le32(1)}}),
        RequestBlock(kSubTotalOp, 416, {{324, id + Le32(12) + Field("second", 80) + Le32(0)}}),
    };
    EXPECT_EQ(BlocksOf(kSubTotalOp), expected);

    CDWordArray mfcIds;
    CStringArray mfcTexts;
    CUIntArray mfcKinds;
    mfcIds.Add(11);
    mfcTexts.Add(CString("first"));
    mfcKinds.Add(2);
    EXPECT_EQ(command_.SetSubTotalInfo(cv(), &messages_, mfcIds, mfcTexts, mfcKinds), 1);
    // The MFC call repeats the first row alone, so its block, the last one sent, must equal the
    // first expected block.
    EXPECT_EQ(BlocksOf(kSubTotalOp).back(), expected.front()) << "the MFC form sends the same";

    peer_->SetVersion(40199999);
    EXPECT_EQ(command_.SetSubTotalInfo(cv(), &messages_, ids, texts, kinds), 1);
    // Two rows from the engine form and one from the MFC form make three; the call to the older
    // server adds none.
    EXPECT_EQ(BlocksOf(kSubTotalOp).size(), 3u) << "nothing to an older server";
    EXPECT_EQ(Message(), "");
}

// Refused before anything is sent, the version request included; nothing registered.
TEST_F(CommandTest, BadInputSendsNothing) {
    // This version is above both limits, so a call that returns 0 was refused for its input and
    // not let through as one to an older server.
    StartServer("[server]\nversion = 50200010\n");
    // Starting the server may already have counted some requests, so the end of the test compares
    // with this number and not with 0.
    const size_t versions = VersionRequests();
    CQDEICommand::IdList ids, oneId;
    CQDEICommand::TextList texts, oneText;
    CQDEICommand::NumberList kinds, badKinds;
    for (unsigned int i = 1; i <= 2; ++i) {
        ids.Add(i);
        texts.Add(LUMCString("T"));
        kinds.Add(i);
    }
    oneId.Add(1);
    oneText.Add(LUMCString("T"));
    badKinds.Add(1);
    // The bad kind comes second, after a valid one. If rows were checked while sending, the first
    // would already be on the wire.
    badKinds.Add(3);
    EXPECT_EQ(command_.SetSubTotalInfo(cv(), &messages_, ids, texts, badKinds), 0) << "kind 3";
    EXPECT_EQ(command_.SetSubTotalInfo(cv(), &messages_, ids, oneText, kinds), 0) << "short text list";
    EXPECT_EQ(command_.SetDateAggInfo(cv(), &messages_, ids, oneId), 0) << "short second list";
    // The values lie next to the accepted ones, inside the gap between 4 and 98 and below zero,
    // where a range check in place of the list would go wrong.
    for (int32_t kind : {0, 5, 97, 100, -1})
        EXPECT_EQ(command_.SetKeyID(cv(), &messages_, 1, kind), 0) << kind;
    // Forty characters need 41 bytes with the NUL, one more than the schema field holds.
    EXPECT_EQ(command_.SetAggRecordDateInfo(cv(), &messages_, (std::string(40, 'S') + ".T").c_str(), "", 1u,
                                            DICDateInfo{}),
              0);
    EXPECT_EQ(command_.SetAggRecordDateInfo(cv(), &messages_, "S.T", std::string(80, 'R').c_str(), 1u, DICDateInfo{}),
              0);
    EXPECT_TRUE(DictionaryBlocks().empty());
    // Equal counts show that the checks of the subtotal and date lists come before the version
    // request too.
    EXPECT_EQ(VersionRequests(), versions);
    EXPECT_EQ(Message(), "");
}

// Two columns of a result table, text widths at their limits.
struct Columns {
    CQDEICommand::TextList first, second, third;
    CQDEICommand::NumberList firstNumbers, secondNumbers;
    Columns() {
        // With the NUL, 39 characters fill a 40-byte field and 67 fill the 68-byte one. The long
        // texts are spread over both rows, so each row has a field at its limit.
        first.Add(LUMCString(std::string(39, 'C').c_str()));
        first.Add(LUMCString("SALES"));
        second.Add(LUMCString("sum of amount"));
        second.Add(LUMCString(std::string(67, 'x').c_str()));
        third.Add(LUMCString("AMOUNT"));
        third.Add(LUMCString(std::string(39, 'L').c_str()));
        firstNumbers.Add(2);
        // Has every bit set, to show that the number reaches the record unchanged through the
        // signed cast.
        firstNumbers.Add(0xFFFFFFFF);
        secondNumbers.Add(8);
        secondNumbers.Add(9);
    }
    // The 156-byte records as they travel.
    static std::string Records() {
        return Field(std::string(39, 'C'), 40) + Le32(2) + Field("sum of amount", 68) + Field("AMOUNT", 40) + Le32(8) +
               Field("SALES", 40) + Le32(0xFFFFFFFF) + Field(std::string(67, 'x'), 68) +
               Field(std::string(39, 'L'), 40) + Le32(9);
    }
};

// Sends the same two columns through four setters: with and without the handle, each in the engine
// and the MFC form.
TEST_F(CommandTest, ResultColumns) {
    StartServer(AnswerRule("begin", kBeginOp).Answer(328).U32(324, kHandle).str() + Ok(kResultColXOp) +
                Ok(kResultColOp));
    Open();
    const LUMCString schema("WORK"), table("RESULT1");
    Columns c;
    EXPECT_EQ(command_.SetResultColInfoX(cv(), &messages_, schema, table, c.first, c.firstNumbers, c.second, c.third,
                                         c.secondNumbers),
              1);
    EXPECT_EQ(command_.SetResultColInfo(cv(), &messages_, schema, table, c.first, c.firstNumbers, c.second, c.third,
                                        c.secondNumbers),
              1);
    const std::string records = Columns::Records();
    const std::string names = Field("WORK", 40) + Field("RESULT1", 40);
    // The fixed part is 324 + 4 for the handle + 80 for the two names + 4 for the count = 412, and
    // two records of 156 bytes add 312. Without the handle the fixed part is 408.
    EXPECT_EQ(BlocksOf(kResultColXOp).back(),
              RequestBlock(kResultColXOp, 412 + 312, {{324, Le32(kHandle) + names + Le32(2) + records}}));
    EXPECT_EQ(BlocksOf(kResultColOp).back(), RequestBlock(kResultColOp, 408 + 312, {{324, names + Le32(2) + records}}))
        << "no handle";

    // The MFC forms send the same bytes.
    CStringArray first, second, third;
    CUIntArray firstNumbers, secondNumbers;
    // The MFC lists are converted from the same columns, so a difference in the blocks can come
    // only from the conversion or the overload.
    LumcToMfc(c.first, &first);
    LumcToMfc(c.second, &second);
    LumcToMfc(c.third, &third);
    LumcToMfc(c.firstNumbers, &firstNumbers);
    LumcToMfc(c.secondNumbers, &secondNumbers);
    EXPECT_EQ(command_.SetResultColInfoX(cv(), &messages_, CString("WORK"), CString("RESULT1"), first, firstNumbers,
                                         second, third, secondNumbers),
              1);
    EXPECT_EQ(command_.SetResultColInfo(cv(), &messages_, CString("WORK"), CString("RESULT1"), first, firstNumbers,
                                        second, third, secondNumbers),
              1);
    // Two blocks must be there before they are compared; with one block, front and back would be
    // the same element.
    EXPECT_EQ(BlocksOf(kResultColXOp).size(), 2u);
    EXPECT_EQ(BlocksOf(kResultColXOp).front(), BlocksOf(kResultColXOp).back());
    EXPECT_EQ(BlocksOf(kResultColOp).front(), BlocksOf(kResultColOp).back());
    EXPECT_EQ(Message(), "");
}

TEST_F(CommandTest, ResultColumnsRefusedBeforeSending) {
    StartServer();
    const LUMCString schema("WORK"), table("RESULT1");
    const CQDEICommand::TextList none;
    const CQDEICommand::NumberList noNumbers;
    // All lists have the same length here, so it is the missing columns that are refused.
    // SetDateAggInfo treats empty lists differently and returns 1.
    EXPECT_EQ(command_.SetResultColInfoX(cv(), &messages_, schema, table, none, noNumbers, none, none, noNumbers), 0);
    EXPECT_EQ(command_.SetResultColInfo(cv(), &messages_, schema, table, none, noNumbers, none, none, noNumbers), 0);
    // Each case breaks one thing in an otherwise valid set, so a refusal points to that one check.
    // The long texts sit in different rows, which shows that the check is not limited to the
    // first.
    const struct Case {
        const char* label;
        void (*spoil)(Columns&);
    } cases[] = {
        {"first text of 40", [](Columns& c) { c.first.SetAt(1, LUMCString(std::string(40, 'C').c_str())); }},
        {"second text of 68", [](Columns& c) { c.second.SetAt(0, LUMCString(std::string(68, 'x').c_str())); }},
        {"third text of 40", [](Columns& c) { c.third.SetAt(0, LUMCString(std::string(40, 'L').c_str())); }},
        {"short first numbers", [](Columns& c) { c.firstNumbers.RemoveAt(1); }},
        {"short second texts", [](Columns& c) { c.second.RemoveAt(1); }},
        {"short third texts", [](Columns& c) { c.third.RemoveAt(1); }},
        {"short second numbers", [](Columns& c) { c.secondNumbers.RemoveAt(1); }},
    };
    for (const Case& k : cases) {
        // A fresh set for each case keeps the damage of one from reaching the next.
        Columns c;
        k.spoil(c);
        EXPECT_EQ(command_.SetResultColInfoX(cv(), &messages_, schema, table, c.first, c.firstNumbers, c.second,
                                             c.third, c.secondNumbers),
                  0)
            << k.label;
        EXPECT_EQ(command_.SetResultColInfo(cv(), &messages_, schema, table, c.first, c.firstNumbers, c.second,
                                            c.third, c.secondNumbers),
                  0)
            << k.label;
    }
    Columns c;
    EXPECT_EQ(command_.SetResultColInfoX(cv(), &messages_, LUMCString(std::string(40, 'S').c_str()), table, c.first,
                                         c.firstNumbers, c.second, c.third, c.secondNumbers),
              0)
        << "schema of 40";
    EXPECT_TRUE(DictionaryBlocks().empty());
    EXPECT_EQ(Message(), "") << "the buffer is unchanged";
}

TEST_F(CommandTest, KeyCloseTimeAndRecordDate) {
    // The close-time request is answered as a packet with a segment, so it gets its own rule in
    // place of the plain answer from Ok.
    PacketImage reply;
    reply.longs = 1;
    reply.longSegments = {{}};
    AnswerRule closeTime("closetime", kAggCloseTimeOp);
    PacketAnswer(closeTime, reply);
    StartServer(AnswerRule("begin", kBeginOp).Answer(328).U32(324, kHandle).str() + Ok(kKeyOp) + Ok(kRecordDateOp) +
                closeTime.str());
    Open();
    for (int32_t kind : {1, 2, 3, 4, 98, 99})
        EXPECT_EQ(command_.SetKeyID(cv(), &messages_, 4001, kind), 1) << kind;
    EXPECT_EQ(BlocksOf(kKeyOp).size(), 6u);
    // Index 4 is the fifth kind of the loop, 98. The block holds the handle, the key id and the
    // kind: 324 + 3 * 4 = 336 bytes.
    EXPECT_EQ(BlocksOf(kKeyOp).at(4), RequestBlock(kKeyOp, 336, {{324, Le32(kHandle) + Le32(4001) + Le32(98)}}));

    // The close time may travel in more than one block, so the test notes where it starts and
    // compares everything after that point.
    const size_t before = DictionaryBlocks().size();
    EXPECT_EQ(command_.SetCloseTime(cv(), &messages_, 42, LUMCString("rel"), DICCloseTimeInfo{{3, -4, 5, 6, 7}}), 1);
    PacketImage sent;
    sent.texts = 1;
    sent.longs = 7;
    // Seven numbers: the handle, the column id 42 and the five of the close time. The -4 is
    // written as its unsigned bit pattern, since the segment is described in unsigned numbers.
    sent.longSegments = {{{kHandle, 42, 3, static_cast<uint32_t>(-4), 5, 6, 7}}};
    sent.textSegments = {{{"rel"}}};
    const std::vector<std::string> all = DictionaryBlocks();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
              PacketSegments(sent, kAggCloseTimeOp))
        << "the packet's long and text segments";

    DICDateInfo date{};
    date.form = 1;
    date.unit = 4;
    date.year = 2024;
    date.month = 3;
    date.day = 31;
    // The value is easy to recognise: the expected block lists nothing after the day, so sending
    // this field would break the comparison.
    date.further[0] = 0x7777; // not sent
    // An array of its own, so that a split that wrote a NUL over the dot would be seen in the text
    // afterwards.
    char qualified[] = "sales.orders";
    EXPECT_EQ(command_.SetAggRecordDateInfo(cv(), &messages_, qualified, "rel", 7u, date), 1);
    EXPECT_STREQ(qualified, "sales.orders") << "split on a copy";
    EXPECT_EQ(BlocksOf(kRecordDateOp).back(),
              RequestBlock(kRecordDateOp, 508,
                           {{324, Le32(kHandle) + Field("sales", 40) + Field("orders", 40) + Le32(7) +
                                      Field("rel", 80) + Le16(1) + Le16(4) + Le16(2024) + Le16(3) + Le16(31)}}));
    EXPECT_EQ(Message(), "");
}

TEST_F(CommandTest, SettersRegisterTheServersMessage) {
    StartServer(AnswerRule("begin", kBeginOp).Answer(328).U32(324, kHandle).str() + Refused(kKeyOp, "key") +
                Refused(kEndOp, "end") + Refused(kAggKindOp, "kind") + Refused(kSubTotalOp, "sub"));
    Open();
    // Both gated setters below need this version; with an older one they would return 1 and never
    // meet the refusal.
    peer_->SetVersion(40200000);
    EXPECT_EQ(command_.SetKeyID(cv(), &messages_, 1, 1), 0);
    EXPECT_EQ(Message(), "LUM00008E\nkey");
    messages_.ClearMessage();
    EXPECT_EQ(command_.EndAggInfo(cv(), &messages_), 0);
    EXPECT_EQ(Message(), "LUM00008E\nend");
    messages_.ClearMessage();
    EXPECT_EQ(command_.SetAggKind(cv(), &messages_, 1, 1, 1), 0);
    EXPECT_EQ(Message(), "LUM00008E\nkind");
    messages_.ClearMessage();
    CQDEICommand::IdList ids;
    CQDEICommand::TextList texts;
    CQDEICommand::NumberList kinds;
    // Two valid rows with a server that refuses subtotals, so the number of blocks tells whether
    // the second row was still sent.
    for (unsigned int i = 1; i <= 2; ++i) {
        ids.Add(i);
        texts.Add(LUMCString("T"));
        kinds.Add(1);
    }
    EXPECT_EQ(command_.SetSubTotalInfo(cv(), &messages_, ids, texts, kinds), 0);
    EXPECT_EQ(Message(), "LUM00008E\nsub");
    EXPECT_EQ(BlocksOf(kSubTotalOp).size(), 1u) << "the first failure ends it";
}

// A freed merge handle is not kept: a second free, or a free before any begin, sends nothing; a
// failed free keeps the handle so that the owner can free it again.
TEST_F(CommandTest, FreedMergeHandleIsNotKept) {
    AnswerRule begin("merge", kBeginMergeOp);
    begin.Answer(328).U32(324, 0xFEDC0005);
    AnswerRule free("free", kFreeMergeOp);
    // Refused first and accepted second, so the free has to be repeated with the handle the object
    // still holds.
    free.Answer(400).ServerError(8, "LUM00008E", "busy").Then().Answer(324);
    StartServer(begin.str() + free.str());
    void* const handle = reinterpret_cast<void*>(static_cast<uintptr_t>(0xFEDC0005));
    CQDEICommandMerge merge;
    EXPECT_EQ(merge.FreeMergeAgg(cv(), &messages_), 1) << "no handle: nothing to free";
    EXPECT_TRUE(DictionaryBlocks().empty());
    ASSERT_EQ(merge.BeginMergeAgg(cv(), &messages_, 3), 1);
    EXPECT_EQ(merge.FreeMergeAgg(cv(), &messages_), 0);
    EXPECT_EQ(merge.GetCommandMergePtr(), handle) << "a failed free keeps the handle";
    EXPECT_EQ(merge.FreeMergeAgg(cv(), &messages_), 1);
    EXPECT_EQ(merge.GetCommandMergePtr(), nullptr) << "the freed handle is cleared";
    EXPECT_EQ(merge.FreeMergeAgg(cv(), &messages_), 1) << "a second free sends nothing";
    // The refused free returned 0 above, but its text "busy" must not appear: the merge calls
    // leave the caller's buffer alone.
    EXPECT_EQ(Message(), "");
    // Four frees were called and two appear here; the ones without a handle sent nothing. The
    // begin carries the mode at 324, where the frees carry the handle.
    const std::vector<std::string> expected = {
        RequestBlock(kBeginMergeOp, 328, {{324, Le32(3)}}),
        RequestBlock(kFreeMergeOp, 328, {{324, Le32(0xFEDC0005)}}),
        RequestBlock(kFreeMergeOp, 328, {{324, Le32(0xFEDC0005)}}),
    };
    EXPECT_EQ(DictionaryBlocks(), expected);
}

TEST_F(CommandTest, MergeBlockRegistersNothing) {
    AnswerRule begin("merge", kBeginMergeOp);
    begin.Answer(328).U32(324, 0xFEDC0005).Then().Answer(400).ServerError(8, "LUM00008E", "no merge");
    AnswerRule free("free", kFreeMergeOp);
    free.Answer(324).Then().Answer(400).ServerError(8, "LUM00008E", "not freed");
    StartServer(begin.str() + free.str());
    CQDEICommandMerge merge;
    EXPECT_EQ(merge.GetCommandMergePtr(), nullptr);
    // A handle is put in beforehand, so the begin has to replace it and not just fill an empty
    // one.
    merge.SetCommandMergePtr(reinterpret_cast<void*>(static_cast<uintptr_t>(0x77)));
    EXPECT_EQ(merge.BeginMergeAgg(cv(), &messages_, 3), 1);
    void* const handle = reinterpret_cast<void*>(static_cast<uintptr_t>(0xFEDC0005));
    EXPECT_EQ(merge.GetCommandMergePtr(), handle);
    // The copy is taken before the free, so it keeps the number after the original has cleared its
    // own. Its free is sent and gets the scripted refusal.
    CQDEICommandMerge copy;
    copy = merge;
    EXPECT_EQ(copy.GetCommandMergePtr(), handle);
    EXPECT_EQ(merge.FreeMergeAgg(cv(), &messages_), 1);
    EXPECT_EQ(copy.FreeMergeAgg(cv(), &messages_), 0) << "the copy still holds the handle; the server refuses";
    // The second scripted answer refuses this begin. The object held no handle before it, and the
    // mode 2 sets its block apart from the first one.
    EXPECT_EQ(merge.BeginMergeAgg(cv(), &messages_, 2), 0);
    EXPECT_EQ(merge.GetCommandMergePtr(), nullptr) << "set to 0 before the request";
    EXPECT_EQ(Message(), "") << "the buffer is unchanged";
    const std::vector<std::string> expected = {
        RequestBlock(kBeginMergeOp, 328, {{324, Le32(3)}}),
        RequestBlock(kFreeMergeOp, 328, {{324, Le32(0xFEDC0005)}}),
        RequestBlock(kFreeMergeOp, 328, {{324, Le32(0xFEDC0005)}}),
        RequestBlock(kBeginMergeOp, 328, {{324, Le32(2)}}),
    };
    EXPECT_EQ(DictionaryBlocks(), expected);
    // A pointer of 32 bits cannot hold 0x100000042, so this part runs with wider pointers. Cutting
    // to the low half drops the leading 1 and leaves 0x42.
    if (sizeof(void*) > 4) {
        merge.SetCommandMergePtr(reinterpret_cast<void*>(static_cast<uintptr_t>(0x100000042ULL)));
        EXPECT_EQ(merge.GetCommandMergePtr(), reinterpret_cast<void*>(static_cast<uintptr_t>(0x42)))
            << "the low 32 bits are kept";
    }
}

} // namespace
} // namespace lumi::testing
