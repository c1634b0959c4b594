// The analysis call frame driven with test ops 9910 to 9919, so that the analysis calls test only
// their own requests and records.
//   9910 fixed request, synchronous, error-16     9911 the same, pass-through
//   9912 fixed request, polling                    9913 single-block list
//   9914 block-chain list (records from 328)       9915 cursor list (value at 340, records at 344)
//   9916 cursor list without a value (records at 340)
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ana_list.h"
#include "ana_test_support.h"
#include "catalogue_writer.h"
#include "debug_trace.h"
#include "scoped_machine_root.h"

namespace lumvw::testing {
namespace {

using serverpeer::RecordKind;

// The rows differ only in op, transport and rule. The op picks the scripted answer at the peer, so
// a case can be moved to another rule by changing its row alone.
constexpr AnaRow kSync16{"DICAPDriver", 9910, AnaTransport::kSynchronous, AnaRule::kError16};
constexpr AnaRow kSyncPass{"DICAPDriver", 9911, AnaTransport::kSynchronous, AnaRule::kPassThrough};
constexpr AnaRow kPoll{"DICAPDriver", 9912, AnaTransport::kPolling, AnaRule::kPassThrough};
constexpr AnaRow kSingleRow{"DICAPDriver", 9913, AnaTransport::kSynchronous, AnaRule::kError16};
constexpr AnaRow kChainRow{"DICAPDriver", 9914, AnaTransport::kSynchronous, AnaRule::kError16};
// The cursor rows pass codes through, so a server code of -4 reaches rcode unchanged, while the
// single-block and chain rows turn a server code into 16.
constexpr AnaRow kCursorRow{"DICAPDriver", 9915, AnaTransport::kSynchronous, AnaRule::kPassThrough};
constexpr AnaRow kCursorNoValueRow{"DICAPDriver", 9916, AnaTransport::kSynchronous, AnaRule::kPassThrough};

// A 328-byte request with a u32 at 324; the answer's u32 at 324 into *value.
void DriveFixed(PUMCVT* cv, const AnaRow& row, int32_t* rcode, char* id, char* text, uint32_t* value) {
    // The call works directly on the caller's rcode, id and text. The steps after it run in a
    // fixed order: allocate, fill, exchange, read.
    AnaCall call(cv, row, rcode, id, text);
    Request request = call.NewRequest(328);
    // An allocation that failed leaves the request empty. Only the write is skipped then: Exchange
    // still gets the empty request, returns false and sends nothing.
    if (request)
        request.writer().U32(kParamsAt, 0x11223344);
    AnswerChain answer;
    // A false result has already set rcode and texts under the row's rule, so returning here
    // leaves *value as the caller had it.
    if (!call.Exchange(std::move(request), &answer))
        return;
    uint32_t v = 0;
    // The value is read into a local first, so an answer that ends before 328 is reported as
    // malformed and never touches *value.
    if (!BlockReader(answer.first()).U32(kParamsAt, &v))
        return call.Malformed();
    *value = v;
}

// The list drivers take this as a callback and need it only to open a list; later calls read the
// kept answer without building a request. It adds no parameters to the fixed part.
Request ListRequest(AnaCall& call) {
    return call.NewRequest(kFixedRequestSize);
}

// Each helper builds a new AnaCall for a single call, as the real entry points do. What a list
// keeps between two calls therefore hangs on the *ca that the test holds, while rcode_, msgId_ and
// msgText_ show the result of the latest call.
class AnaFrameDriverTest : public AnalysisTest {
protected:
    void Fixed(const AnaRow& row, uint32_t* value) { DriveFixed(cv_, row, &rcode_, msgId_, msgText_, value); }

    // The size comes in holding the record width and is left as it is, so the list steps on by the
    // same width after every record.
    AnaRecordReader FixedReader(std::string* out) {
        return [out](const BlockReader& block, size_t at, size_t* size) { return block.Text(at, *size, out); };
    }
    // A cursor record: u32 number, an i16-length text.
    AnaRecordReader CursorReader(uint32_t* number, std::string* out) {
        // The lambda copies the two pointers, not what they point to, so the outputs must outlive
        // the list call that runs it.
        return [number, out](const BlockReader& block, size_t at, size_t* size) {
            AnaRecord record(block, at);
            // A false here makes the list answer malformed. The number may already be stored when
            // the text turns out to be unreadable.
            if (!record.U32(number) || !record.Text(out))
                return false;
            *size = record.size();
            // Cursor records vary in length, so the reader reports how far to step. Number 1 with
            // an empty text takes 4 + 4 bytes, which puts the next record 8 bytes on, at 352 after
            // 344.
            return true;
        };
    }
    // This form has no op: a null *ca opens a list, and reading on until rcode 10 closes it.
    void Single(void** ca, std::string* out) {
        AnaCall call(cv_, kSingleRow, &rcode_, msgId_, msgText_);
        SingleBlockList(call, SingleBlockLayout{8}, ca, ListRequest, FixedReader(out));
    }
    // Op 1 reads the next record and opens a list when *ca is null; op 2 closes. The layout says
    // that records start at 328 and are 8 bytes wide.
    void Chain(int32_t op, void** ca, std::string* out) {
        AnaCall call(cv_, kChainRow, &rcode_, msgId_, msgText_);
        BlockChainList(call, BlockChainLayout{328, 8}, op, ca, ListRequest, FixedReader(out));
    }
    void Cursor(const AnaRow& row, int32_t op, void** ca, uint32_t* number, std::string* out, uint32_t* value) {
        AnaCall call(cv_, row, &rcode_, msgId_, msgText_);
        CursorLayout layout;
        // The default layout expects the list value at 340 and the records behind it. For 9916 the
        // records themselves start at 340, and the 0 says that there is no value to deliver.
        if (row.op == kCursorNoValueRow.op)
            layout = CursorLayout{340, 0};
        CursorList(call, layout, op, ca, ListRequest, CursorReader(number, out), value);
    }
    size_t Sent(uint16_t op) const {
        size_t n = 0;
        // The condition groups as (func matches && op matches) ? 1 : 0, so a block counts only
        // when both agree. This is how the tests tell a kept answer from a new request.
        for (const auto& r : peer_->log().Of(RecordKind::kBlock))
            n += r.func == 0x99999999 && r.op == op ? 1 : 0;
        return n;
    }
};

// ---- reply rules ---------------------------------------------------------------------------------

TEST_F(AnaFrameDriverTest, ServerCodesByRule) {
    // Longer than the 255 characters that fit in front of the NUL, so the case shows where the
    // text is cut.
    const std::string longText(300, 'L');
    // The id and text are what the server sends, wantId and wantText what the caller must see.
    // With an empty text the pass-through rule clears the id as well, but the error-16 rule keeps
    // it: LUM00005E becomes empty, LUM00007E stays.
    struct Case {
        const char* label;
        AnaRow row;
        int16_t server;
        std::string id, text;
        int32_t rcode;
        std::string wantId, wantText;
    } const cases[] = {
        {"pass-through, empty text", kSyncPass, 5, "LUM00005E", "", 5, "", ""},
        {"pass-through, negative code", kSyncPass, -2, "LUM00002E", "why", -2, "LUM00002E", "why"},
        {"pass-through, long texts", kSyncPass, 3, "ABCDEFGHIJKL", longText, 3, "ABCDEFGHIJK", longText.substr(0, 255)},
        {"error-16, server 10", kSync16, 10, "LUM00010E", "ten", 16, "LUM00010E", "ten"},
        {"error-16, empty text", kSync16, 7, "LUM00007E", "", 16, "LUM00007E", ""},
        {"polling, empty text", kPoll, 8, "LUM00008E", "", 8, "", ""},
        {"polling, with text", kPoll, 9, "LUM00009E", "nine", 9, "LUM00009E", "nine"},
    };
    std::string rules;
    // Each op gets one rule that plays its answers in sequence. Skipping the cases of other ops
    // keeps the order of the table, which is also the order in which they are driven below;
    // reordering one side alone would pair answers with the wrong cases.
    for (const AnaRow& row : {kSync16, kSyncPass, kPoll}) {
        AnswerRule rule("r" + std::to_string(row.op), row.op);
        for (const Case& c : cases) {
            if (c.row.op != row.op)
                continue;
            rule.Answer(400).ServerError(c.server);
            // The id field runs from 44 to 55 and the text follows at 56. A twelve-character id
            // fills its field with no NUL, so the caller gets eleven characters and a NUL. The
            // 300-character text ends at 356, inside the 400-byte block.
            rule.Bytes(44, Field(c.id, 12)).Bytes(56, c.text + '\0').Then();
        }
        // The last answer of every op is a good one. It shows that the failures before it left the
        // session usable.
        rule.Answer(400).U32(324, 42);
        rules += rule.str();
    }
    StartServer(rules);
    // Heap buffers of exactly the public sizes put a write past the end outside the allocation,
    // where a memory checker notices it.
    auto id = std::make_unique<char[]>(LUMVW_MSGID_SIZE);
    auto text = std::make_unique<char[]>(LUMVW_MSGTEXT_SIZE);
    for (const Case& c : cases) {
        // The 7 is neither the initial 0 nor the 42 of a good answer, so any store to the output
        // shows.
        uint32_t value = 7;
        DriveFixed(cv_, c.row, &rcode_, id.get(), text.get(), &value);
        EXPECT_EQ(rcode_, c.rcode) << c.label;
        EXPECT_EQ(std::string(id.get()), c.wantId) << c.label;
        EXPECT_EQ(std::string(text.get()), c.wantText) << c.label;
        EXPECT_EQ(value, 7u) << c.label << ": no outputs on a failure";
    }
    for (const AnaRow& row : {kSync16, kSyncPass, kPoll}) {
        uint32_t value = 0;
        Fixed(row, &value);
        EXPECT_EQ(rcode_, 0) << row.op << " " << msgText_;
        EXPECT_EQ(value, 42u);
    }
    const auto blocks = DictionaryBlocks();
    // The assertion stops the test before blocks[3] could be read out of range. Index 3 is the
    // fourth exchange: the table drives three pass-through cases first, then the error-16 case
    // with server code 10.
    ASSERT_GT(blocks.size(), 3u);
    EXPECT_EQ(blocks[3], RequestBlock(9910, 328, {{324, Le32(0x11223344)}})) << "the first error-16 case";
}

// Without a connection each row shows its own result: pass-through gives 16 without a text,
// error-16 gives 16 with one, and polling gives 4 without a text.
TEST_F(AnaFrameDriverTest, WithoutAPathByTransportAndRule) {
    StartServer();
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    // Only dictionary blocks count: the end-of-session block of the stop may reach the peer late.
    const size_t before = DictionaryBlocks().size();
    // Counted after the stop, so segments released with the session don't blur the comparison made
    // after each call.
    const uint64_t live = LiveSegments();
    struct Case {
        AnaRow row;
        int32_t rcode;
        bool message;
    } const cases[] = {{kSyncPass, 16, false}, {kSync16, 16, true}, {kPoll, 4, false}};
    for (const Case& c : cases) {
        FillMessages();
        uint32_t value = 7;
        Fixed(c.row, &value);
        EXPECT_EQ(rcode_, c.rcode) << c.row.op;
        EXPECT_EQ(msgText_[0] != '\0', c.message) << c.row.op << " " << msgText_;
        // The id is checked only where no message is due; when there is a message, its id is left
        // open.
        if (!c.message) {
            EXPECT_STREQ(msgId_, "") << c.row.op;
        }
        EXPECT_EQ(value, 7u);
        EXPECT_EQ(LiveSegments(), live) << c.row.op << ": the request is freed";
    }
    EXPECT_EQ(DictionaryBlocks().size(), before) << "nothing sent";
}

// A closed connection: pass-through and polling give 20 with the engine's message, error-16 gives
// 16 with it; a 1000-character engine text reaches buffers of exactly 12 and 256 bytes as 255.
TEST_F(AnaFrameDriverTest, ClosedConnectionByRuleWithLongEngineTexts) {
    std::vector<lumc::testing::CatalogueMessage> entries;
    // All numbers from 0 to 399 carry the same text, so the result doesn't depend on which of
    // these messages the engine picks.
    for (int number = 0; number < 400; ++number)
        entries.push_back({number, 'E', std::string(1000, 'T')});
    ASSERT_TRUE(lumc::testing::WriteCatalogue(dir_.path() + "/LUM17.msg", entries, {false}));
    // Only 9911 has a rule, and its answer is to close the connection. The pass-through case must
    // therefore come first in the table; the other two then run with the connection already gone.
    StartServer(AnswerRule("gone", 9911).Close("before").str());
    auto id = std::make_unique<char[]>(LUMVW_MSGID_SIZE);
    auto text = std::make_unique<char[]>(LUMVW_MSGTEXT_SIZE);
    struct Case {
        AnaRow row;
        int32_t rcode;
    } const cases[] = {{kSyncPass, 20}, {kSync16, 16}, {kPoll, 20}};
    for (const Case& c : cases) {
        uint32_t value = 7;
        DriveFixed(cv_, c.row, &rcode_, id.get(), text.get(), &value);
        EXPECT_EQ(rcode_, c.rcode) << c.row.op;
        EXPECT_EQ(std::string(text.get()), std::string(255, 'T')) << c.row.op;
        // The id itself isn't fixed here, only that it ends with a NUL inside its 12 bytes.
        EXPECT_LT(std::strlen(id.get()), size_t{LUMVW_MSGID_SIZE});
    }
}

TEST_F(AnaFrameDriverTest, MemoryShortSendsNothingAndHoldsNothing) {
    StartServer(AnswerRule("a", 9910).Answer(328).str());
    const uint64_t live = LiveSegments();
    // Armed after StartServer, so that the segment call that fails is the one for the request and
    // not one made while connecting.
    FailSegmentCall(1);
    uint32_t value = 7;
    Fixed(kSync16, &value);
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(std::string(msgText_), kMemoryText);
    EXPECT_STREQ(msgId_, "");
    EXPECT_EQ(LiveSegments(), live);
    // The peer has an answer ready for 9910, so an empty log shows that the call stopped before
    // sending.
    EXPECT_TRUE(DictionaryBlocks().empty());
}

TEST_F(AnaFrameDriverTest, AnswersTooShortForTheServerCodeAreMalformed) {
    // Blocks of 32 and 36 bytes both end before 40, where the list cases further down place an i16
    // zero as the code.
    StartServer(AnswerRule("a", 9910).Block(32).str() + AnswerRule("b", 9912).Block(36).str());
    const uint64_t live = LiveSegments();
    // A malformed answer gives 16 under both rules: the polling row passes server codes through,
    // but here there is no code to pass.
    for (const AnaRow& row : {kSync16, kPoll}) {
        uint32_t value = 7;
        Fixed(row, &value);
        EXPECT_EQ(rcode_, 16) << row.op;
        EXPECT_STREQ(msgId_, "");
        EXPECT_NE(std::string(msgText_).find("Malformed"), std::string::npos) << msgText_;
        EXPECT_EQ(LiveSegments(), live);
    }
}

// A traced call writes "<<NAME>> start. ..." and "<<NAME>> end. rcode=%ld" at its level; the
// untraced partial-mode calls write nothing.
TEST_F(AnaFrameDriverTest, TraceLinesOfATracedCallOnly) {
    const std::string trace = dir_.path() + "/trace.log";
    env_.Set("PUMCJDBG", trace);
    env_.Set("PUMCJLVL", "9");
    // The reset follows the two Set calls, so that the calls below run with the new trace file and
    // level.
    lumc::ResetDebugTraceForTest();
    StartServer(AnswerRule("a", 9910).Answer(400).ServerError(-5, "LUM00005E", "no").str() +
                AnswerRule("m", 3291).Answer(324).str() + AnswerRule("s", 3290).Answer(324).str());
    // Starting the session may write to the trace too, so only what is added after this point is
    // examined.
    const size_t before = qv::testing::ReadFile(trace).size();
    DICAPStartPartialMode(cv_, &rcode_, 1, msgId_, msgText_);
    char schema[LUMVW_SCHEMA_NAME_SIZE];
    DICAPGetPartialSchemaName(cv_, &rcode_, schema, msgId_, msgText_);
    EXPECT_EQ(qv::testing::ReadFile(trace).size(), before) << "untraced";
    {
        const AnaRow row{"VWDRIVER:DICAPDriver", 9910, AnaTransport::kSynchronous, AnaRule::kError16, 9};
        // The call lives in a block of its own, which ends before the file is read. The end line
        // carries the final rcode, so it can't be looked for while the call is still running.
        AnaCall call(cv_, row, &rcode_, msgId_, msgText_);
        // Arguments travel as integers of pointer width, so a text is handed over as its address
        // and the %s in the format turns it back into SCH.
        call.TraceStart("schema_name=%s,value=%ld\n", reinterpret_cast<intptr_t>("SCH"), -3);
        AnswerChain answer;
        // The result isn't needed: the server's -5 becomes 16 under error-16, and it is the 16
        // that must appear in the end line.
        call.Exchange(call.NewRequest(328), &answer);
    }
    const std::string lines = qv::testing::ReadFile(trace).substr(before);
    EXPECT_NE(lines.find("<<VWDRIVER:DICAPDriver>> start. schema_name=SCH,value=-3\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("<<VWDRIVER:DICAPDriver>> end. rcode=16\n"), std::string::npos) << lines;
    lumc::ResetDebugTraceForTest();
}

// ---- single-block list ---------------------------------------------------------------------------

TEST_F(AnaFrameDriverTest, SingleBlockListReadsToTenAndChecksTheServerCodeEveryCall) {
    // Three answers serve five calls: two records and the end from the first, an end at once from
    // the second, and an error from the third.
    AnswerRule rule("s", 9913);
    SingleBlockAnswer(rule, {"R1", "R2"}, 8).Then();
    SingleBlockAnswer(rule, {}, 8).Then();
    rule.Answer(400).ServerError(3, "LUM00003E", "busy");
    StartServer(rule.str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    std::string out;
    std::vector<std::string> seen;
    for (int i = 0; i < 2; ++i) {
        Single(&ca, &out);
        ASSERT_EQ(rcode_, 0) << msgText_;
        // The list stays open even after its last record; only the next call finds that nothing is
        // left, gives 10 and clears ca.
        ASSERT_NE(ca, nullptr);
        seen.push_back(out);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"R1", "R2"}));
    Single(&ca, &out);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    // With ca null again this call opens a new list and takes the second answer, whose count of 0
    // ends it at once.
    Single(&ca, &out);
    EXPECT_EQ(rcode_, 10) << "count 0";
    EXPECT_EQ(ca, nullptr);
    Single(&ca, &out);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "LUM00003E");
    EXPECT_STREQ(msgText_, "busy");
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    EXPECT_EQ(Sent(9913), 3u) << "the kept answer is read without sending";
}

// ---- block-chain list ----------------------------------------------------------------------------

TEST_F(AnaFrameDriverTest, BlockChainListOverThreeBlocksFreesEachBlockWhenLeft) {
    AnswerRule rule("c", 9914);
    BlockChainAnswer(rule, {{"A1", "A2"}, {"B1"}, {"C1", "C2"}}, 328, 8);
    StartServer(rule.str());
    const uint64_t before = LiveSegments();
    void* ca = nullptr;
    std::string out;
    std::vector<std::string> seen;
    std::vector<uint64_t> live;
    for (int i = 0; i < 5; ++i) {
        Chain(1, &ca, &out);
        ASSERT_EQ(rcode_, 0) << msgText_;
        seen.push_back(out);
        live.push_back(LiveSegments() - before);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"A1", "A2", "B1", "C1", "C2"}));
    // Counted in segments above the start: all three blocks are held for A1 and A2, two once B1 is
    // reached, one for C1 and C2. A block goes when the list steps to the next one, and the last
    // goes with the 10.
    EXPECT_EQ(live, (std::vector<uint64_t>{3, 3, 2, 1, 1}));
    Chain(1, &ca, &out);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), before);
}

TEST_F(AnaFrameDriverTest, BlockChainListOpsAndEmptyAnswer) {
    AnswerRule rule("c", 9914);
    BlockChainAnswer(rule, {{"A1", "A2"}}, 328, 8).Then();
    BlockChainAnswer(rule, {{}}, 328, 8);
    StartServer(rule.str());
    const uint64_t before = LiveSegments();
    void* ca = nullptr;
    std::string out;
    Chain(1, &ca, &out);
    ASSERT_NE(ca, nullptr);
    FillMessages();
    // An unknown op gives 16 and also ends the open list: ca is cleared and its block is freed, as
    // the count at the end confirms.
    Chain(3, &ca, &out);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, "") << "no message for an unknown op";
    EXPECT_STREQ(msgId_, "");
    EXPECT_EQ(ca, nullptr);
    // Closing when no list is open is not an error and gives 0.
    Chain(2, &ca, &out);
    EXPECT_EQ(rcode_, 0);
    Chain(1, &ca, &out);
    EXPECT_EQ(rcode_, 10) << "a block of no records";
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), before);
}

// ---- cursor list ---------------------------------------------------------------------------------

// Texts of lengths 0, 2 and 3 occupy 4, 4 and 8 bytes: written here byte by byte.
const std::vector<std::vector<std::string>> kCursorBlocks = {
    {Le32(1) + std::string("\0\0\0\0", 4), Le32(2) + std::string("\x02\0ab", 4)},
    {Le32(3) + std::string("\x03\0abc\0\0\0", 8)},
};

TEST_F(AnaFrameDriverTest, CursorListDeliversTheTotalAndTheListValueThenTen) {
    AnswerRule rule("c", 9915);
    // The 77 is the list value at 340. The second rule has none and starts its records there
    // instead, so both rows deliver the same three records.
    CursorAnswer(rule, kCursorBlocks, 77);
    AnswerRule bare("n", 9916);
    CursorAnswer(bare, kCursorBlocks, 0, 340);
    StartServer(rule.str() + bare.str());
    for (const AnaRow& row : {kCursorRow, kCursorNoValueRow}) {
        const uint64_t before = LiveSegments();
        void* ca = nullptr;
        std::vector<std::pair<uint32_t, std::string>> seen;
        for (int i = 0; i < 3; ++i) {
            // The 5 must survive a list without a value and be replaced by 77 in a list that has
            // one.
            uint32_t number = 0, value = 5;
            std::string text;
            Cursor(row, 1, &ca, &number, &text, &value);
            ASSERT_EQ(rcode_, 0) << row.op << " " << msgText_;
            EXPECT_EQ(value, row.op == kCursorRow.op ? 77u : 5u) << "the list value with every record";
            seen.emplace_back(number, text);
        }
        // The first block holds two records and the second one, so the third call shows the step
        // across the block boundary.
        EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, std::string>>{{1, ""}, {2, "ab"}, {3, "abc"}}));
        uint32_t number = 0, value = 0;
        std::string text;
        Cursor(row, 1, &ca, &number, &text, &value);
        EXPECT_EQ(rcode_, 10);
        EXPECT_EQ(ca, nullptr);
        EXPECT_EQ(LiveSegments(), before);
        EXPECT_EQ(Sent(row.op), 1u);
        Cursor(row, 1, &ca, &number, &text, &value);
        EXPECT_EQ(rcode_, 0);
        EXPECT_EQ(number, 1u) << "a new list";
        EXPECT_EQ(Sent(row.op), 2u);
        // Closes the list after one of its three records, so that the next row starts with nothing
        // left open.
        Cursor(row, 2, &ca, &number, &text, &value);
        EXPECT_EQ(ca, nullptr);
    }
}

TEST_F(AnaFrameDriverTest, CursorListEmptyCloseOnNullAndFailure) {
    AnswerRule rule("c", 9915);
    CursorAnswer(rule, {{}}, 0).Then();
    CursorAnswer(rule, kCursorBlocks, 1).Then();
    rule.Answer(400).ServerError(-4, "LUM00004E", "gone");
    StartServer(rule.str());
    const uint64_t before = LiveSegments();
    void* ca = nullptr;
    uint32_t number = 9, value = 9;
    std::string text;
    Cursor(kCursorRow, 1, &ca, &number, &text, &value);
    EXPECT_EQ(rcode_, 10) << "no records";
    EXPECT_EQ(ca, nullptr);
    // Unlike reading, closing with a null ca has no list to end: it sends the request, drops the
    // whole answer and leaves the outputs alone. It thereby uses up the second answer, and the
    // next call meets the server error.
    Cursor(kCursorRow, 2, &ca, &number, &text, &value);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(number, 9u) << "a first close delivers nothing";
    EXPECT_EQ(Sent(9915), 2u) << "a first close sends once";
    Cursor(kCursorRow, 1, &ca, &number, &text, &value);
    EXPECT_EQ(rcode_, -4);
    EXPECT_STREQ(msgText_, "gone");
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), before);
    // Here the allocation fails while a new list is being opened, before a request goes out, so
    // the count of sent blocks stays at 3.
    FailSegmentCall(1);
    Cursor(kCursorRow, 1, &ca, &number, &text, &value);
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(std::string(msgText_), kMemoryText) << "no cursor";
    EXPECT_EQ(Sent(9915), 3u);
}

// ---- malformed list answers ----------------------------------------------------------------------

TEST_F(AnaFrameDriverTest, MalformedListAnswersGiveSixteenReadNothingPastAndFreeEverything) {
    // Selects the helper that drives a case, since each list form reads its counts from different
    // places.
    enum Form { kSingle, kChain, kCursorForm };
    struct Case {
        const char* label;
        AnswerRule rule;
        Form form;
    };
    AnswerRule singlePast("m", 9913);
    // The 12 bytes behind 324 hold one 8-byte record, but the count at 34 claims 3, which would
    // take 24.
    singlePast.Block(324 + 12).I16(34, 3).I16(40, 0);
    AnswerRule chainPast("m", 9914);
    // Only one 8-byte record fits between 328 and the end at 336, while the count at 312 claims 4.
    chainPast.Block(328 + 8).I16(40, 0).I16(312, 4);
    AnswerRule chainShort("m", 9914);
    // A block of 300 bytes ends before the count at 312, so there is nothing to take a number of
    // records from.
    chainShort.Block(300).I16(40, 0);
    AnswerRule textPast("m", 9915);
    // The text starts at 350 and the block ends at 352, so 2 bytes are there for a claimed length
    // of 200.
    textPast.Block(352).U32(324, 1).U32(332, 1).U32(344, 1).U16(348, 200);
    AnswerRule negativeText("m", 9915);
    // Read as an i16, 0xFFFF is -1. Taken as unsigned it would be a length of 65535, so the sign
    // has to be checked as well as the space.
    negativeText.Block(360).U32(324, 1).U32(332, 1).U32(344, 1).U16(348, 0xFFFF);
    AnswerRule totalPast("m", 9915);
    // The total says 3, but the block holds one record of 4 + 4 bytes, from 344 to its end at 352.
    totalPast.Block(352).U32(324, 3).U32(332, 1).Bytes(344, Le32(1) + PrefixedText("a"));
    AnswerRule cursorShort("m", 9915);
    // The block ends at 326, in the middle of the u32 total at 324.
    cursorShort.Block(326).I16(40, 0);
    std::vector<Case> cases = {
        {"single: count past the block", singlePast, kSingle},
        {"chain: count past the block", chainPast, kChain},
        {"chain: block without its counts", chainShort, kChain},
        {"cursor: text length past the block", textPast, kCursorForm},
        {"cursor: negative text length", negativeText, kCursorForm},
        {"cursor: total beyond the records", totalPast, kCursorForm},
        {"cursor: block without its total", cursorShort, kCursorForm},
    };
    for (auto& c : cases) {
        Restart();
        StartServer(c.rule.str());
        const uint64_t before = LiveSegments();
        void* ca = nullptr;
        std::string out;
        uint32_t number = 0, value = 0;
        // The first pass runs whatever rcode_ the previous case left. Further passes run only
        // after a success, because a list may deliver its good records before it reaches the bad
        // part, and four calls are the limit so that a list that never ends can't hang the test.
        for (int i = 0; i < 4 && (i == 0 || rcode_ == 0); ++i) {
            if (c.form == kSingle)
                Single(&ca, &out);
            else if (c.form == kChain)
                Chain(1, &ca, &out);
            else
                Cursor(kCursorRow, 1, &ca, &number, &out, &value);
        }
        EXPECT_EQ(rcode_, 16) << c.label;
        EXPECT_STREQ(msgId_, "") << c.label;
        EXPECT_NE(std::string(msgText_).find("Malformed"), std::string::npos) << c.label << ": " << msgText_;
        EXPECT_EQ(ca, nullptr) << c.label;
        EXPECT_EQ(LiveSegments(), before) << c.label;
    }
}

} // namespace
} // namespace lumvw::testing
