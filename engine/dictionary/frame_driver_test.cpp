// The frame driven with test ops 9900 to 9909 under every variant, list form and chain, so that
// the function issues test only their own requests and records.
//   9900 fixed request, synchronous     9901 fixed request, asynchronous
//   9903 form 1 ("op first")            9904 form 1 ("request first")
//   9905 older list                     9906 form 2 layout A     9907 form 2 layout B
//   9908 count-driven chain             9909 one-record block
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dic_list.h"
#include "dictionary_test_support.h"

namespace lumvw::testing {
namespace {

using serverpeer::RecordKind;

// A variant for the tests alone, in which a failed transfer gives 20;
// TransferFailuresWithoutAPathByVariant checks that.
constexpr Variant kT20{Exchange::kSynchronous, Entry::kFullClear, Transfer::k20, ServerRule::kKeepIfText};

// Builds the function row a test drives. With c10 set, an answer whose record count is zero or
// negative gives 10; SuccessAndNoRecord shows both. The memory form m decides the code and text
// when a request cannot be allocated.
constexpr FunctionRow Row(uint16_t op, Variant v, bool c10 = false, Memory m = Memory::kText) {
    return FunctionRow{"DICAPDriver", op, v, c10, m, "VWDRIVER"};
}

// The sender handed to the list forms and the chain. The row's variant picks the exchange, so one
// test body can drive synchronous and asynchronous rows.
bool Send(Call& call, AnswerChain* answer) {
    Request request = call.NewRequest(kFixedRequestSize);
    return call.row().variant.exchange == Exchange::kSynchronous ? call.Synchronous(std::move(request), answer)
                                                                 : call.Asynchronous(std::move(request), answer);
}

// A fixed request with a u32 at 324; the answer's u32 at 324 into *value.
void DriveFixed(PUMCVT* cv, const FunctionRow& row, int32_t* rcode, char* id, char* text, uint32_t* value) {
    // 328 bytes are the 324 before the parameters plus the one u32 that the test sends.
    Call call(cv, row, rcode, id, text);
    Request request = call.NewRequest(328);
    // A request that could not be allocated must not be written to.
    if (request)
        request.writer().U32(kParamsAt, 0x11223344);
    AnswerChain answer;
    const bool ok = row.variant.exchange == Exchange::kSynchronous ? call.Synchronous(std::move(request), &answer)
                                                                   : call.Asynchronous(std::move(request), &answer);
    // Returns before *value is touched. The tests preset it to 7 and check that it is still 7
    // after a failure.
    if (!ok)
        return;
    // Read into a local first, so an answer too short for the field leaves the caller's value
    // alone and ends in Malformed, which gives 16.
    uint32_t v = 0;
    if (!BlockReader(answer.first()).U32(kParamsAt, &v))
        return call.Malformed();
    *value = v;
}

class FrameDriverTest : public DictionaryTest {
protected:
    void Fixed(const FunctionRow& row, uint32_t* value) { DriveFixed(cv_, row, &rcode_, msgId_, msgText_, value); }

    // A fixed-stride record: its text field.
    RecordReader FixedReader(std::string* out) {
        // For these lists the record size arrives in *size, so the reader takes the whole record
        // as text and leaves the size as it is. The lambda keeps the pointer, so the string must
        // outlive the call.
        return [out](const BlockReader& block, size_t at, size_t* size) { return block.Text(at, *size, out); };
    }
    // A form-2 record: u32 number, then a length-prefixed text.
    RecordReader VariableReader(uint32_t* number, std::string* out) {
        // The opposite contract to FixedReader: the size is not known beforehand, and the reader
        // must set it so that the list can step to the next record. It returns false if the number
        // or the text does not fit in the block.
        return [number, out](const BlockReader& block, size_t at, size_t* size) {
            size_t next = 0;
            if (!block.U32(at, number) || !block.Prefixed(at + 4, out, &next))
                return false;
            *size = next - at;
            return true;
        };
    }
    // Builds a fresh Call each time, as separate API calls would; what survives from one call to
    // the next is the anchor behind ca.
    void Form1(const FunctionRow& row, const Form1Layout& layout, int32_t op, void** ca, std::string* out) {
        Call call(cv_, row, &rcode_, msgId_, msgText_);
        ListForm1(call, layout, op, ca, Send, FixedReader(out));
    }
    void Old(const FunctionRow& row, int32_t op, void** ca, std::string* out) {
        Call call(cv_, row, &rcode_, msgId_, msgText_);
        OldList(call, OldListLayout{}, op, ca, Send, FixedReader(out));
    }
    // The counters argument picks layout A or B; the records themselves are read in the same way
    // for both.
    void Form2(const FunctionRow& row, Form2Counters counters, int32_t op, void** ca, uint32_t* n, std::string* out) {
        Call call(cv_, row, &rcode_, msgId_, msgText_);
        ListForm2(call, Form2Layout{counters}, op, ca, Send, VariableReader(n, out));
    }
    // Adds one record to the chain behind anchor. The announced count tells the frame which call
    // is the last: that call sends the chain and waits for the answer, the earlier ones only
    // collect.
    void Chain(const FunctionRow& row, void** anchor, uint32_t announced, const std::string& record) {
        Call call(cv_, row, &rcode_, msgId_, msgText_);
        AnswerChain answer;
        AppendChainRecord(call, anchor, announced, record, 4, "<<VWDRIVER>> sbuff", &answer);
    }
};

// ---- answer handling, table-driven -----------------------------------------------------------

TEST_F(FrameDriverTest, ServerRcodesByVariant) {
    // A null text stands for the 300-byte text built below, and a null wantText for its first 255
    // bytes. The row's op picks the rule that answers, while its variant picks the exchange and
    // the error handling.
    struct Case {
        const char* label;
        FunctionRow row;
        int16_t server;
        const char* id;
        const char* text;
        int32_t rcode;
        const char* wantId;
        const char* wantText;
    } const cases[] = {
        {"R1 0xFFFF S-keep-if-text", Row(9900, kR1), -1, "LUM00001E", "why", -1, "LUM00001E", "why"},
        {"R3 0xFFFF S-16", Row(9900, kR3), -1, "LUM00001E", "why", 16, "LUM00001E", "why"},
        {"R5 0xFFFF", Row(9901, kR5), -1, "LUM00001E", "why", -1, "LUM00001E", "why"},
        {"R6 0xFFFF S-keep", Row(9901, kR6), -1, "LUM00001E", "why", -1, "LUM00001E", "why"},
        {"R1 empty text", Row(9900, kR1), 5, "LUM00005E", "", 5, "", ""},
        {"R2 empty text", Row(9900, kR2), 5, "LUM00005E", "", 5, "", ""},
        {"R5 empty text", Row(9901, kR5), 5, "LUM00005E", "", 5, "", ""},
        {"R3 empty text", Row(9900, kR3), 5, "LUM00005E", "", 16, "LUM00005E", ""},
        {"R4 empty text", Row(9900, kR4), 5, "LUM00005E", "", 16, "LUM00005E", ""},
        {"R6 empty text", Row(9900, kR6), 5, "LUM00005E", "", 5, "LUM00005E", ""},
        {"R4 trims", Row(9900, kR4), 3, "LUM3  ", "abc \t  ", 16, "LUM3", "abc \t"},
        {"R1 300-byte text", Row(9900, kR1), 2, "LUM00002E", nullptr, 2, "LUM00002E", nullptr},
    };
    const std::string longText(300, 'L');
    std::string rules;
    // Builds one rule per op whose answers follow the table's order for that op. The loop that
    // makes the calls walks the same table, so each case meets its own answer; reordering one walk
    // without the other would mix them up.
    for (uint16_t op : {9900, 9901}) {
        AnswerRule rule("fixed" + std::to_string(op), op);
        bool first = true;
        for (const Case& c : cases) {
            if (c.row.op != op)
                continue;
            if (!first)
                rule.Then();
            first = false;
            // At 400 bytes the answer is long enough for the u32 at 324, so an untouched value
            // comes from the server's error and not from a short answer.
            rule.Answer(400).ServerError(c.server, c.id, c.text ? c.text : longText);
        }
        rules += rule.str();
    }
    StartServer(rules);
    // A heap buffer of the exact size lets a memory checker catch a write past it when the
    // 300-byte text is cut.
    auto text = std::make_unique<char[]>(LUMVW_MSGTEXT_SIZE);
    for (const Case& c : cases) {
        // The text buffer is separate from msgText_ and still holds the previous case's message.
        // In the first empty-text case it enters with "why", so the empty result shows that the
        // call cleared it.
        FillMessages();
        uint32_t value = 7;
        DriveFixed(cv_, c.row, &rcode_, msgId_, text.get(), &value);
        EXPECT_EQ(rcode_, c.rcode) << c.label;
        EXPECT_STREQ(msgId_, c.wantId) << c.label;
        EXPECT_EQ(std::string(text.get()), c.wantText ? c.wantText : longText.substr(0, 255)) << c.label;
        EXPECT_EQ(value, 7u) << c.label << ": no values on a failure";
    }
}

// The peer steps through the answers of a rule: for 9900 a value, then count 0, then count -3.
// Both counts give 10 because the rows set c10, and the asynchronous path must agree for count 0.
TEST_F(FrameDriverTest, SuccessAndNoRecord) {
    StartServer(AnswerRule("a", 9900).Answer(328).U32(324, 42).Then().Answer(328, 0).Then().Answer(328, -3).str() +
                AnswerRule("b", 9901).Answer(328).U32(324, 43).Then().Answer(328, 0).str());
    uint32_t value = 0;
    Fixed(Row(9900, kR1, true), &value);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(value, 42u);
    Fixed(Row(9900, kR3, true), &value);
    EXPECT_EQ(rcode_, 10);
    Fixed(Row(9900, kR3, true), &value);
    EXPECT_EQ(rcode_, 10);
    Fixed(Row(9901, kR5, true), &value);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(value, 43u);
    Fixed(Row(9901, kR5, true), &value);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(DictionaryBlocks().at(0), RequestBlock(9900, 328, {{324, Le32(0x11223344)}}));
}

// Starts the peer and then stops the connection, so that the context has no current path. The
// variants differ in the code and in whether a message is given: R1 gives 16 without one, R2 to R4
// give 16 with one, and the asynchronous R5 and R6 give 4 without one.
TEST_F(FrameDriverTest, TransferFailuresWithoutAPathByVariant) {
    StartServer();
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    struct Case {
        FunctionRow row;
        int32_t rcode;
        bool message;
    } const cases[] = {
        {Row(9900, kR1), 16, false}, {Row(9900, kR2), 16, true}, {Row(9900, kR3), 16, true}, {Row(9900, kR4), 16, true},
        {Row(9900, kT20), 20, true}, {Row(9901, kR5), 4, false}, {Row(9901, kR6), 4, false},
    };
    for (const Case& c : cases) {
        FillMessages();
        uint32_t value = 7;
        Fixed(c.row, &value);
        EXPECT_EQ(rcode_, c.rcode) << c.row.op << " " << static_cast<int>(c.row.variant.transfer);
        EXPECT_EQ(msgText_[0] != '\0', c.message) << msgText_;
        // With a full clear on entry and no message set, MsgID must be empty too, not left over
        // from FillMessages.
        if (c.row.variant.entry == Entry::kFullClear && !c.message) {
            EXPECT_STREQ(msgId_, "");
        }
        EXPECT_EQ(value, 7u);
    }
}

// Each memory form has its own pair of code and text. The kEngine form, for example, gives 12 and
// an empty text, while kText80 gives 80 with the common memory text.
TEST_F(FrameDriverTest, MemoryFormsSendNothingAndLeaveNoSegment) {
    StartServer(AnswerRule("a", 9900).Answer(328).str() + AnswerRule("b", 9901).Answer(328).str());
    struct Case {
        FunctionRow row;
        int32_t rcode;
        std::string text;
    } const cases[] = {
        {Row(9900, kR1, false, Memory::kText), 16, kMemoryText},
        {Row(9901, kR5, false, Memory::kText80), 80, kMemoryText},
        {Row(9900, kR3, false, Memory::kTag), 16, "Not enough memory. (VWDRIVER)"},
        {Row(9901, kR6, false, Memory::kTagAllocator), 12, "Not enough memory. (VWDRIVER)"},
        {Row(9900, kR2, false, Memory::kEngine), 12, ""},
    };
    for (const Case& c : cases) {
        const uint64_t live = LiveSegments();
        // Makes the next segment allocation fail, which here is the one for the request.
        FailSegmentCall(1);
        std::strcpy(msgId_, "keep");
        uint32_t value = 7;
        {
            Call call(cv_, c.row, &rcode_, msgId_, msgText_);
            // Set again after the constructor, since a variant's entry step may clear the message
            // fields; what is tested is that the failed allocation leaves MsgID alone.
            std::strcpy(msgId_, "keep"); // the forms keep MsgID
            call.NewRequest(328);
        }
        EXPECT_EQ(rcode_, c.rcode);
        EXPECT_EQ(std::string(msgText_), c.text);
        EXPECT_STREQ(msgId_, "keep");
        EXPECT_EQ(LiveSegments(), live);
        // Shows that one failure does not disturb later calls, and gives the one request per case
        // that the final count expects.
        Fixed(c.row, &value); // and the hook is spent: the next call goes out
        EXPECT_EQ(rcode_, 0);
    }
    EXPECT_EQ(std::string(kMemoryText).size(), 40u);
    EXPECT_EQ(DictionaryBlocks().size(), std::size(cases)) << "only the calls after the failures went out";
}

// No rule matches these ops, so the peer sends its default answer, which holds no u32 at 324. The
// reader must report 16 and name the op in the text, for both kinds of exchange.
TEST_F(FrameDriverTest, BareDefaultAnswerReadsAsMalformed) {
    StartServer();
    AllowUnmatched();
    uint32_t value = 7;
    Fixed(Row(9900, kR1), &value);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "");
    EXPECT_NE(std::string(msgText_).find("op 9900"), std::string::npos) << msgText_;
    Fixed(Row(9901, kR5), &value);
    EXPECT_EQ(rcode_, 16);
}

// ---- list form 1 and the older lists ------------------------------------------------------------

TEST_F(FrameDriverTest, FormOneOverThreeBlocksFreesEachBlockWhenLeft) {
    // Five records of stride 8 in three blocks, all sent as one answer.
    StartServer(AnswerRule("l", 9903).Form1({{"A1", "A2"}, {"B1", "B2"}, {"C1"}}, 8).str());
    void* ca = nullptr;
    std::string out;
    const FunctionRow row = Row(9903, kR3, true);
    const uint64_t before = LiveSegments();
    std::vector<std::string> seen;
    std::vector<uint64_t> live;
    for (int i = 0; i < 5; ++i) {
        Form1(row, Form1Layout{true, 0}, 1, &ca, &out);
        ASSERT_EQ(rcode_, 0) << msgText_;
        seen.push_back(out);
        live.push_back(LiveSegments() - before);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"A1", "A2", "B1", "B2", "C1"}));
    // All three blocks are held after the first call. A block goes when the next one yields its
    // first record: B1 brings the count from 3 to 2 and C1 from 2 to 1. The last block goes with
    // the call that returns 10.
    EXPECT_EQ(live, (std::vector<uint64_t>{3, 3, 2, 2, 1}));
    Form1(row, Form1Layout{true, 0}, 1, &ca, &out);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), before);
}

// A close with nothing open shows the difference between the groups: one looks at the op before
// anything is sent, the other does the exchange first. The second answer for 9904, with count 0,
// is meant for the op 1 call at the end.
TEST_F(FrameDriverTest, FormOneCloseOnANullAnchorByGroup) {
    StartServer(AnswerRule("first", 9903).Form1({{"A1", "A2"}}, 8).str() +
                AnswerRule("req", 9904).Form1({{"A1", "A2"}}, 8).Then().Answer(324, 0).str());
    void* ca = nullptr;
    std::string out;
    Form1(Row(9903, kR3, true), Form1Layout{true, 0}, 2, &ca, &out);
    EXPECT_EQ(rcode_, 0);
    EXPECT_TRUE(DictionaryBlocks().empty()) << "op first: nothing sent";
    Form1(Row(9904, kR3, true), Form1Layout{false, 0}, 2, &ca, &out);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(DictionaryBlocks().size(), 1u) << "request first: one exchange, answer discarded";
    // An open list closes on op 2; the C-10 of a first call leaves the anchor NULL.
    Form1(Row(9903, kR3, true), Form1Layout{true, 0}, 1, &ca, &out);
    // Without an open list here, the close below would only repeat the null-anchor case.
    ASSERT_NE(ca, nullptr);
    Form1(Row(9903, kR3, true), Form1Layout{true, 0}, 2, &ca, &out);
    EXPECT_EQ(ca, nullptr);
    Form1(Row(9904, kR3, true), Form1Layout{false, 0}, 1, &ca, &out);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
}

// One rule answer serves both lists: the op 0 call reads a record and drops its list, so the
// following op 1 sends again and starts over at R1.
TEST_F(FrameDriverTest, OlderListOpRules) {
    StartServer(AnswerRule("old", 9905).OldList({"R1", "R2", "R3"}, 12).str());
    void* ca = nullptr;
    std::string out;
    const FunctionRow row = Row(9905, kR3);
    Old(row, 0, &ca, &out);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(out, "R1");
    EXPECT_EQ(ca, nullptr) << "op 0 keeps no list";
    Old(row, 1, &ca, &out);
    EXPECT_EQ(out, "R1");
    ASSERT_NE(ca, nullptr);
    Old(row, 0, &ca, &out);
    EXPECT_EQ(rcode_, 10) << "op 0 on an open list";
    // Getting R2 here shows that the refused op 0 neither closed the list nor moved it on.
    Old(row, 1, &ca, &out);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(out, "R2");
    Old(row, 1, &ca, &out);
    EXPECT_EQ(out, "R3");
    Old(row, 1, &ca, &out);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
}

// ---- list form 2 ---------------------------------------------------------------------------------

std::string Record(uint32_t n, const std::string& text) {
    // The byte form that VariableReader reads: a u32 followed by a length-prefixed text.
    return Le32(n) + PrefixedText(text);
}

// Both layouts carry the same five records and must give the same result. The empty text of record
// 2 checks that a zero length still moves the list to the next record.
TEST_F(FrameDriverTest, FormTwoLayoutsReadOnIntoTheSecondBlock) {
    const std::vector<std::vector<std::string>> blocks = {{Record(1, "one"), Record(2, ""), Record(3, "three")},
                                                          {Record(4, "four"), Record(5, "fifth!")}};
    StartServer(AnswerRule("a", 9906).Form2(false, blocks).str() + AnswerRule("b", 9907).Form2(true, blocks).str());
    // Op and counters go together: the peer's rule for 9906 builds layout A and the one for 9907
    // layout B.
    for (auto [op, counters] : {std::pair{9906, Form2Counters::kA}, std::pair{9907, Form2Counters::kB}}) {
        const FunctionRow row = Row(static_cast<uint16_t>(op), kR1);
        void* ca = nullptr;
        const uint64_t before = LiveSegments();
        std::vector<std::string> seen;
        for (uint32_t i = 1; i <= 5; ++i) {
            uint32_t n = 0;
            std::string out;
            Form2(row, counters, 1, &ca, &n, &out);
            ASSERT_EQ(rcode_, 0) << op << " " << msgText_;
            EXPECT_EQ(n, i);
            seen.push_back(out);
            if (i >= 4) {
                // The anchor of a form 2 list points to a DICListContext. Its first block holds
                // records 1 to 3, so from record 4 on the current block must differ from the
                // first.
                const auto* context = static_cast<DICListContext*>(ca);
                EXPECT_NE(context->current, context->first) << "records 4 and 5 come from the second block";
            }
        }
        EXPECT_EQ(seen, (std::vector<std::string>{"one", "", "three", "four", "fifth!"}));
        uint32_t n = 0;
        std::string out;
        Form2(row, counters, 1, &ca, &n, &out);
        EXPECT_EQ(rcode_, 10);
        EXPECT_EQ(ca, nullptr);
        EXPECT_EQ(LiveSegments(), before);
    }
}

// Two ways for the first call to fail. After a server error the code 9 is kept and nothing stays
// allocated. In the second, the context's own allocation fails, before a request is sent, so the
// peer still has seen one block.
TEST_F(FrameDriverTest, FormTwoFailingFirstCallAndCloseFreeTheContext) {
    StartServer(AnswerRule("a", 9906).Answer(340).ServerError(9, "LUM9E", "no").str());
    const uint64_t before = LiveSegments();
    void* ca = nullptr;
    uint32_t n = 0;
    std::string out;
    Form2(Row(9906, kR1), Form2Counters::kA, 1, &ca, &n, &out);
    EXPECT_EQ(rcode_, 9);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), before);
    FailSegmentCall(1);
    Form2(Row(9906, kR1), Form2Counters::kA, 1, &ca, &n, &out);
    // The row asks for the kText form, which would give 16; 12 shows that the context's allocation
    // follows its own rule.
    EXPECT_EQ(rcode_, 12) << "the context's memory form";
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(DictionaryBlocks().size(), 1u);
}

// ---- malformed answers -----------------------------------------------------------------------

TEST_F(FrameDriverTest, MalformedListAnswersGiveSixteenAndClearTheAnchor) {
    // Each case describes an answer whose header or lengths promise more than its block holds, or
    // a stride that cannot step forward.
    struct Case {
        const char* label;
        AnswerRule rule;
        int form; // 1 or 2
    };
    // Writes the counts and the stride by hand, so they need not agree with the block's length.
    // With count 2, stride 8 and 336 bytes, the second record would run from 332 to 340, past the
    // end.
    auto form1 = [](int16_t count, int16_t stride, uint32_t length) {
        AnswerRule r("m", 9903);
        r.Block(length).I16(34, count).I16(38, stride).I16(40, 0).I16(312, count);
        return r;
    };
    AnswerRule textPast("m", 9906);
    // The text length of 200 sits at 340 in a block of 348 bytes, so the text would end far behind
    // the block.
    textPast.Block(348).U32(324, 1).U32(328, 1).U32(336, 1).U16(340, 200);
    AnswerRule countPast("m", 9906);
    // Announces three records but holds one, which fills 336 to 344 exactly; a read of the second
    // would start at the end of the block.
    countPast.Block(344).U32(324, 3).U32(328, 1).Bytes(336, Record(1, "a"));
    std::vector<Case> cases = {
        {"record cut short", form1(2, 8, 324 + 12), 1},
        {"count beyond the block", form1(40, 8, 324 + 16), 1},
        {"stride 0", form1(1, 0, 332), 1},
        {"stride negative", form1(1, -8, 332), 1},
        {"text length past the block", textPast, 2},
        {"count beyond the records", countPast, 2},
    };
    for (auto& c : cases) {
        // Each case gets a new server with its own rule. The loop below runs while rcode_ is 0, so
        // it relies on the new start having left 0 there, not the previous case's 16.
        Restart();
        StartServer(c.rule.str());
        void* ca = nullptr;
        std::string out;
        uint32_t n = 0;
        const uint64_t before = LiveSegments();
        // Some faults show only when a later record is read, so up to three calls are made,
        // stopping at the first code other than 0.
        for (int i = 0; i < 3 && rcode_ == 0; ++i) {
            if (c.form == 1)
                Form1(Row(9903, kR3, true), Form1Layout{true, 0}, 1, &ca, &out);
            else
                Form2(Row(9906, kR1), Form2Counters::kA, 1, &ca, &n, &out);
            if (i == 0)
                rcode_ = rcode_ == 0 && c.form == 2 ? 0 : rcode_;
        }
        EXPECT_EQ(rcode_, 16) << c.label;
        EXPECT_STREQ(msgId_, "") << c.label;
        EXPECT_NE(std::string(msgText_).find("Malformed"), std::string::npos) << c.label;
        EXPECT_EQ(ca, nullptr) << c.label;
        EXPECT_EQ(LiveSegments(), before) << c.label;
    }
}

// ---- request chains and the one-record block ----------------------------------------------------

std::string ChainRecord(size_t textLength, char fill = 'r') {
    // The size is 4 for the number, 2 for the text's length and the text itself, rounded up to a
    // multiple of four: a text of 3 bytes gives 9, so 12, and one of 9 bytes gives 15, so 16.
    return Le32(0xA1A2A3A4) + PrefixedText(std::string(textLength, fill));
}

// The expected first block of a chain. The words at 324 and 328 count the records of the whole
// chain, those at 332 and 336 the records and bytes of this block. A link of 1 is expected when
// another block follows.
std::string ChainBlock(uint32_t length, uint32_t announced, uint32_t appended, const std::vector<std::string>& records,
                       uint32_t link = 0) {
    std::string data;
    for (const auto& r : records)
        data += r;
    return RequestBlock(9908, length,
                        {{324, Le32(announced)},
                         {328, Le32(appended)},
                         {332, Le32(static_cast<uint32_t>(records.size()))},
                         {336, Le32(static_cast<uint32_t>(data.size()))},
                         {340, data}},
                        link);
}

// A chain announced with one record leaves on its first call. The same anchor, NULL again after
// that, then starts a chain of three.
TEST_F(FrameDriverTest, CountDrivenChainsGoOutWithTheirLastRecord) {
    StartServer(AnswerRule("c", 9908).Answer(324).str());
    const FunctionRow row = Row(9908, kR5);
    void* anchor = nullptr;
    const std::string one = ChainRecord(3);
    Chain(row, &anchor, 1, one);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(anchor, nullptr);
    ASSERT_EQ(DictionaryBlocks().size(), 1u);
    EXPECT_EQ(DictionaryBlocks().back(), ChainBlock(340 + 12, 1, 1, {one}));

    const std::vector<std::string> three = {ChainRecord(0, 'a'), ChainRecord(5, 'b'), ChainRecord(9, 'c')};
    for (size_t i = 0; i < 3; ++i) {
        Chain(row, &anchor, 3, three[i]);
        EXPECT_EQ(rcode_, 0) << msgText_;
        // The anchor holds the collected records until the third call sends them and sets it back
        // to NULL.
        EXPECT_EQ(anchor == nullptr, i == 2);
        EXPECT_EQ(DictionaryBlocks().size(), i == 2 ? 2u : 1u) << "sent by the third call";
    }
    // The three records take 8, 12 and 16 bytes, since the texts of 0, 5 and 9 bytes are rounded
    // up with their prefixes.
    EXPECT_EQ(DictionaryBlocks().back(), ChainBlock(340 + 8 + 12 + 16, 3, 3, three));
}

TEST_F(FrameDriverTest, AnExactFillStaysAndOneWordMoreStartsASecondBlock) {
    StartServer(AnswerRule("c", 9908).Answer(324).str());
    const FunctionRow row = Row(9908, kR5);
    // 4 + 2 + 16378 is a multiple of four, so nothing is added; two of these make exactly
    // kChainRecordMax, 32768 bytes.
    const std::string half = ChainRecord(16378); // 16384 bytes
    const std::string more = ChainRecord(16382); // 16388 bytes
    const std::string tail = Le32(7);
    ASSERT_EQ(half.size() * 2, kChainRecordMax);
    void* anchor = nullptr;
    for (const std::string* r : {&half, &half, &tail})
        Chain(row, &anchor, 3, *r);
    ASSERT_EQ(rcode_, 0) << msgText_;
    // 16384 + 16388 is 32772, one word over the limit, so the second record moves whole into a new
    // block; a record is not split.
    for (const std::string* r : {&half, &more})
        Chain(row, &anchor, 2, *r);
    ASSERT_EQ(rcode_, 0) << msgText_;
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 4u);
    // 33108 is 340 plus the full 32768 bytes. The block holds two records while its chain words
    // say 3, because they include the one in the second block.
    EXPECT_EQ(blocks[0], ChainBlock(33108, 3, 3, {half, half}, 1)) << "an exact fill stays";
    // A following block carries its own record count and bytes, but no chain totals at 324 and
    // 328.
    EXPECT_EQ(blocks[1], RequestBlock(9908, 344, {{332, Le32(1)}, {336, Le32(4)}, {340, tail}}));
    EXPECT_EQ(blocks[2], ChainBlock(340 + 16384, 2, 2, {half}, 1));
    EXPECT_EQ(blocks[3], RequestBlock(9908, 340 + 16388, {{332, Le32(1)}, {336, Le32(16388)}, {340, more}}));
    // Each chain's last call waits for the chain's answer, so by now every request the chains made
    // has been answered: a third answer would be there already.
    EXPECT_TRUE(WaitAnswered("c", 2));
    // Four blocks but two requests: the blocks of a chain travel together and get one answer.
    EXPECT_EQ(Answered("c"), 2u) << "each chain one request";
}

// The first record opens a chain of three. The next one has a text as long as the limit, so with
// its number and prefix it cannot fit even an empty block; the call gives 16 and also frees the
// record collected before.
TEST_F(FrameDriverTest, AnOversizeRecordSendsNothingAndFreesTheChain) {
    StartServer(AnswerRule("c", 9908).Answer(324).str());
    const uint64_t before = LiveSegments();
    void* anchor = nullptr;
    Chain(Row(9908, kR5), &anchor, 3, ChainRecord(10));
    ASSERT_NE(anchor, nullptr);
    Chain(Row(9908, kR5), &anchor, 3, ChainRecord(kChainRecordMax));
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(std::string(msgText_), kRecordTooLargeText);
    EXPECT_EQ(anchor, nullptr);
    EXPECT_EQ(LiveSegments(), before);
    EXPECT_TRUE(DictionaryBlocks().empty());
}

TEST_F(FrameDriverTest, OneRecordBlocks) {
    StartServer(AnswerRule("o", 9909).Answer(324).str());
    const std::string record = ChainRecord(6);
    // The flag says whether the record's byte count is written at 336; the schema name form leaves
    // that word out, as the second expected block shows.
    for (auto [size, bytesAt336] : {std::pair{kResourceBlockSize, true}, std::pair{kSchemaNameBlockSize, false}}) {
        Call call(cv_, Row(9909, kR5), &rcode_, msgId_, msgText_);
        AnswerChain answer;
        EXPECT_TRUE(call.Asynchronous(OneRecordRequest(call, size, record, bytesAt336), &answer)) << msgText_;
    }
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    // The record is 12 bytes, so both requests go out with 352, whichever block size was passed
    // in.
    const uint32_t length = static_cast<uint32_t>(340 + record.size());
    EXPECT_EQ(
        blocks[0],
        RequestBlock(9909, length, {{324, Le32(1)}, {328, Le32(1)}, {332, Le32(1)}, {336, Le32(12)}, {340, record}}));
    EXPECT_EQ(blocks[1], RequestBlock(9909, length, {{324, Le32(1)}, {328, Le32(1)}, {332, Le32(1)}, {340, record}}));
}

} // namespace
} // namespace lumvw::testing
