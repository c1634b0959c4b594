// The base-value lists against the peer: the three older forms as cursor lists with a 340-byte
// head, and the portioned form with its continuation key and close request, answered by rules that
// match the key at 324 and the kind at 328.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ana_definition_calls.h"
#include "ana_runtime_test_support.h"

namespace lumvw::testing {
namespace {

// Helpers build the bytes of records, portion answers and expected requests; the fixture wraps the
// exports with fixed inputs, and the tests script the peer, walk lists and compare results,
// requests and live segments. A list's state lives behind the caller's ca pointer: null starts a
// list, the same pointer continues it, and it must be null again once the list has ended, been
// closed or failed. The numbers of a record run from base to base + 5, so the first one identifies
// the record.
std::string ValueRecord(uint32_t base, const std::vector<std::string>& texts) {
    std::string out;
    for (uint32_t i = 0; i < 6; ++i)
        out += Le32(base + i);
    for (const auto& t : texts)
        out += PrefixedText(t);
    return out;
}
// The lengths 1, 2, 3, 0, 5 and 6 exercise the padding: with the two length bytes they take 4, 4,
// 8, 4, 8 and 8 bytes, so a record is 24 + 36 = 60 bytes long. A wrong step would shift each text
// behind it.
std::string ValueRecord(uint32_t base) { return ValueRecord(base, {"a", "bb", "ccc", "", "eeeee", "ffffff"}); }

// One portion of the portioned list: key and the portion's records at 324 and 328 of the first
// block, records in each block at 336, records from 344.
AnswerRule& Portion(AnswerRule& rule, uint32_t key, const std::vector<std::vector<std::string>>& blocks) {
    // The total at 328 counts the records of all blocks, while 336 holds the count of its own
    // block. Blocks of two and one records give 3 in the first, and 2 and 1 at 336.
    size_t total = 0;
    for (const auto& b : blocks)
        total += b.size();
    for (size_t i = 0; i < blocks.size(); ++i) {
        std::string bytes;
        for (const auto& r : blocks[i])
            bytes += r;
        // The block ends exactly behind its records; an empty one is the bare 344-byte head. The
        // zero at 40 is the server's return code, where the failure test below puts 3.
        rule.Block(static_cast<uint32_t>(344 + bytes.size())).I16(40, 0);
        // The reader takes key and total from the first block of the chain, so later blocks do not
        // carry them.
        if (i == 0)
            rule.U32(324, key).U32(328, static_cast<uint32_t>(total));
        rule.U32(336, static_cast<uint32_t>(blocks[i].size())).Bytes(344, bytes);
    }
    return rule;
}

// The request of the portioned list: key, kind and (for reads) the inputs 1 to 7 and the name.
std::string PortionRequest(uint32_t key, uint32_t kind, bool inputs = true) {
    // Inputs 1 to 5 run from 332 to 351, the name from 352 to 391 and inputs 6 and 7 follow at
    // 392. A close request keeps the full 400 bytes, with zeros from 332 on.
    std::vector<FieldBytes> fields = {{324, Le32(key) + Le32(kind)}};
    if (inputs) {
        fields.push_back({332, Le32(1) + Le32(2) + Le32(3) + Le32(4) + Le32(5) + Field("PRICE", 40) + Le32(6) +
                                   Le32(7)});
    }
    return RequestBlock(2303, 400, fields);
}

// Holds the call wrappers. Their fixed inputs 1, 2, 3 and so on are the ones the expected requests
// are built from, so both must change together.
class BaseValueTest : public RuntimeTest {
protected:
    struct Out {
        uint32_t n[6] = {};
        char t[6][LUMVW_TEXT_SIZE] = {};
    };
    // In the export's argument order the sixth number stands between the first and second text,
    // hence n[5] after t[0].
    void Ex2(int32_t op, void** ca, Out* o, const char* name = "PRICE") {
        DICAPReadBaseValueEx2(cv_, &rcode_, op, ca, 1, 2, 3, 4, 5, name, 6, 7, &o->n[0], &o->n[1], &o->n[2], &o->n[3],
                              &o->n[4], o->t[0], &o->n[5], o->t[1], o->t[2], o->t[3], o->t[4], o->t[5], msgId_,
                              msgText_);
    }
    // The default branch takes whatever is not kRead or kRead2, so this is for the three older
    // forms; kReadEx2 would be sent as kReadEx. The kRead form has no name and ignores the
    // argument.
    void Older(BaseValueForm form, int32_t op, void** ca, Out* o, const char* name = "QTY") {
        switch (form) {
        case BaseValueForm::kRead:
            return DICAPReadBaseValue(cv_, &rcode_, op, ca, 1, 2, 3, &o->n[0], &o->n[1], &o->n[2], &o->n[3], &o->n[4],
                                      o->t[0], &o->n[5], o->t[1], o->t[2], o->t[3], o->t[4], o->t[5], msgId_,
                                      msgText_);
        case BaseValueForm::kRead2:
            return DICAPReadBaseValue2(cv_, &rcode_, op, ca, 1, 2, 3, 4, name, &o->n[0], &o->n[1], &o->n[2], &o->n[3],
                                       &o->n[4], o->t[0], &o->n[5], o->t[1], o->t[2], o->t[3], o->t[4], o->t[5],
                                       msgId_, msgText_);
        default:
            return DICAPReadBaseValueEx(cv_, &rcode_, op, ca, 1, 2, 3, 4, name, &o->n[0], &o->n[1], &o->n[2], &o->n[3],
                                        &o->n[4], o->t[0], &o->n[5], o->t[1], o->t[2], o->t[3], o->t[4], o->t[5],
                                        msgId_, msgText_);
        }
    }
    // The first numbers of the records read with Ex2 until rcode is not 0 (at most 20 calls).
    std::vector<uint32_t> ReadAll(void** ca) {
        // The loop leaves the ending code in rcode_ for the caller to check. The bound turns a
        // list that never ends into a failed comparison instead of a hang.
        std::vector<uint32_t> firsts;
        for (int i = 0; i < 20; ++i) {
            Out o;
            Ex2(1, ca, &o);
            if (rcode_ != 0)
                break;
            firsts.push_back(o.n[0]);
        }
        return firsts;
    }
};

TEST_F(BaseValueTest, OlderFormsReadRecordsOverSeveralBlocks) {
    TraceAll();
    std::string rules;
    // Each operation gets two answers: a list of two blocks with three records, then a list
    // without records for the extra call after the loop.
    for (uint16_t op : {1004, 2301, 2302}) {
        AnswerRule rule("r" + std::to_string(op), op);
        CursorAnswer(rule, {{ValueRecord(10), ValueRecord(20, {"", "", "", "", "", ""})}, {ValueRecord(30)}}, 0, 340);
        rule.Then();
        CursorAnswer(rule, {{}}, 0, 340);
        rules += rule.str();
    }
    StartServer(rules);
    NewTrace();
    const uint64_t live = LiveSegments();
    for (BaseValueForm form : {BaseValueForm::kRead, BaseValueForm::kRead2, BaseValueForm::kReadEx}) {
        void* ca = nullptr;
        std::vector<uint32_t> firsts;
        // Three calls deliver records and the fourth ends the list with 10; the fifth turn is
        // slack.
        for (int i = 0; i < 5; ++i) {
            Out o;
            Older(form, 1, &ca, &o);
            if (rcode_ != 0)
                break;
            firsts.push_back(o.n[0]);
            // The sixth number is passed apart from the other five, so this catches a mix-up in
            // the argument order.
            EXPECT_EQ(o.n[5], o.n[0] + 5);
            if (o.n[0] == 10) {
                EXPECT_STREQ(o.t[2], "ccc");
                EXPECT_STREQ(o.t[5], "ffffff");
            } else if (o.n[0] == 20) {
                EXPECT_STREQ(o.t[0], "") << "empty texts are single NULs";
                EXPECT_STREQ(o.t[5], "");
            }
        }
        EXPECT_EQ(rcode_, 10);
        EXPECT_EQ(ca, nullptr);
        EXPECT_EQ(firsts, (std::vector<uint32_t>{10, 20, 30})) << "the second block continues at 340";
        Out o;
        // The pointer is null again, so this call opens a new list and draws the second answer.
        Older(form, 1, &ca, &o);
        EXPECT_EQ(rcode_, 10) << "a list without records";
        EXPECT_EQ(ca, nullptr);
    }
    EXPECT_EQ(LiveSegments(), live);
    const std::vector<std::string> blocks = DictionaryBlocks();
    // Three forms with two lists each make six requests; the even indexes are the first request of
    // each form.
    ASSERT_EQ(blocks.size(), 6u);
    EXPECT_EQ(blocks[0], RequestBlock(1004, 336, {{324, Le32(1) + Le32(2) + Le32(3)}}));
    EXPECT_EQ(blocks[2], RequestBlock(2301, 380, {{324, Le32(1) + Le32(2) + Le32(3) + Le32(4) + Field("QTY", 40)}}));
    EXPECT_EQ(blocks[4], RequestBlock(2302, 380, {{324, Le32(1) + Le32(2) + Le32(3) + Le32(4) + Field("QTY", 40)}}));
    const std::string lines = NewTrace();
    // All three older forms share one layout, so their dumps carry the name of the first form
    // whichever was called.
    EXPECT_NE(lines.find("(DICAPReadBaseValue)before dump\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("(DICAPReadBaseValue)answer block"), std::string::npos);
    EXPECT_NE(lines.find("(DICAPReadBaseValue)size of header=340\n"), std::string::npos);
}

TEST_F(BaseValueTest, OlderFormsCloseAndFail) {
    AnswerRule rule("r2301", 2301);
    CursorAnswer(rule, {{ValueRecord(10), ValueRecord(20)}}, 0, 340).Repeat("last");
    AnswerRule failing("r1004", 1004);
    failing.Answer(400).ServerError(7, "LUM7E", "no point");
    StartServer(rule.str() + failing.str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    Out o;
    Older(BaseValueForm::kRead2, 2, &ca, &o);
    EXPECT_EQ(rcode_, 0) << "op 2 without a list sends the request and discards it";
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(DictionaryBlocks().size(), 1u);
    // Opens a list and leaves one of its two records unread, so that the op 2 below has something
    // to free.
    Older(BaseValueForm::kRead2, 1, &ca, &o);
    ASSERT_EQ(rcode_, 0);
    ASSERT_NE(ca, nullptr);
    Older(BaseValueForm::kRead2, 2, &ca, &o);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(ca, nullptr);
    Older(BaseValueForm::kRead, 1, &ca, &o);
    EXPECT_EQ(rcode_, 7);
    EXPECT_STREQ(msgText_, "no point");
    EXPECT_EQ(ca, nullptr);
    // The cursor is the first segment a new list asks for, so the call fails before a request is
    // built.
    FailSegmentCall(1);
    // Puts text into the message buffers first, so an empty message afterwards proves that the
    // call cleared it.
    FillMessages();
    Older(BaseValueForm::kReadEx, 1, &ca, &o);
    EXPECT_EQ(rcode_, 12) << "the cursor: the allocator's code";
    EXPECT_STREQ(msgText_, "");
    EXPECT_EQ(ca, nullptr);
    // The field of 40 bytes takes 39 and a terminator, so 40 bytes is the shortest name to be
    // refused.
    Older(BaseValueForm::kRead2, 1, &ca, &o, std::string(40, 'N').c_str());
    EXPECT_EQ(rcode_, 16) << "a name that does not fit its field";
    EXPECT_EQ(ca, nullptr);
    // Sent were the discarded list, the closed list and the failing read. Closing an older list
    // sends nothing, and the last two calls failed before sending.
    EXPECT_EQ(DictionaryBlocks().size(), 3u);
    EXPECT_EQ(LiveSegments(), live);
}

TEST_F(BaseValueTest, PortionsFollowTheKeyInTheSameCall) {
    TraceAll();
    AnswerRule first("first", 2303);
    // Key and kind are matched together, so each rule answers just the request for its own
    // portion.
    first.Match(324, Le32(0) + Le32(1));
    Portion(first, 0x51, {{}}); // no records, but a portion follows
    AnswerRule second("second", 2303);
    second.Match(324, Le32(0x51) + Le32(1));
    Portion(second, 0x52, {{ValueRecord(10), ValueRecord(20)}, {ValueRecord(30)}});
    AnswerRule third("third", 2303);
    third.Match(324, Le32(0x52) + Le32(1));
    Portion(third, 0, {{ValueRecord(40)}});
    StartServer(first.str() + second.str() + third.str());
    NewTrace();
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    // The first call sends two requests: portion one has a total of 0 and key 0x51, so the next is
    // fetched before a record is delivered. The fourth call finds 3 of 3 delivered and fetches key
    // 0x52. The fifth finds 1 of 1 and key 0, which ends the list with 10.
    EXPECT_EQ(ReadAll(&ca), (std::vector<uint32_t>{10, 20, 30, 40}));
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    const std::vector<std::string> expected = {PortionRequest(0, 1), PortionRequest(0x51, 1), PortionRequest(0x52, 1)};
    EXPECT_EQ(DictionaryBlocks(), expected) << "the last portion has key 0: no close request";
    const std::string lines = NewTrace();
    EXPECT_NE(lines.find("(DICAPReadBaseValueEx2)before dump\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("(DICAPReadBaseValueEx2)answer block"), std::string::npos);
    EXPECT_NE(lines.find("(DICAPReadBaseValueEx2)size of header=344\n"), std::string::npos);
}

TEST_F(BaseValueTest, AnEmptyContinuationEndsWithACloseRequest) {
    AnswerRule first("first", 2303);
    first.Match(324, Le32(0) + Le32(1));
    Portion(first, 0x61, {{ValueRecord(10)}});
    AnswerRule empty("empty", 2303);
    empty.Match(324, Le32(0x61) + Le32(1));
    // A call moves on to another portion at most once. The second call uses that up for key 0x61,
    // finds no record there and ends with 10 although 0x62 is still open, so 0x62 must be closed.
    Portion(empty, 0x62, {{}});
    AnswerRule close("close", 2303);
    // Matches the kind alone and so takes any key; the comparison at the end checks which key was
    // closed.
    close.Match(328, Le32(2));
    close.Answer(344).Repeat("last");
    StartServer(first.str() + empty.str() + close.str());
    void* ca = nullptr;
    EXPECT_EQ(ReadAll(&ca), (std::vector<uint32_t>{10}));
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    const std::vector<std::string> expected = {PortionRequest(0, 1), PortionRequest(0x61, 1),
                                               PortionRequest(0x62, 2, false)};
    EXPECT_EQ(DictionaryBlocks(), expected);
}

TEST_F(BaseValueTest, Op2ClosesAnOpenPortionOnce) {
    AnswerRule first("first", 2303);
    first.Match(324, Le32(0) + Le32(1));
    Portion(first, 0x71, {{ValueRecord(10), ValueRecord(20)}}).Repeat("last");
    AnswerRule close("close", 2303);
    close.Match(328, Le32(2));
    close.Answer(400).ServerError(9, "LUM9E", "not open").Repeat("last"); // its outcome goes nowhere
    StartServer(first.str() + close.str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    Out o;
    // With no list there is no key to close, so the portioned form returns at once; the older
    // forms send their request even then.
    Ex2(2, &ca, &o);
    EXPECT_EQ(rcode_, 0);
    EXPECT_TRUE(DictionaryBlocks().empty()) << "op 2 without a list sends nothing";
    Ex2(1, &ca, &o);
    ASSERT_EQ(rcode_, 0);
    EXPECT_EQ(o.n[0], 10u);
    EXPECT_STREQ(o.t[4], "eeeee");
    FillMessages();
    // The close request works with its own return code and message buffers, which is why the
    // scripted error 9 cannot reach rcode_ or msgText_.
    Ex2(2, &ca, &o);
    EXPECT_EQ(rcode_, 0) << "the close request's failure is not the caller's";
    EXPECT_STREQ(msgText_, "");
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    const std::vector<std::string> expected = {PortionRequest(0, 1), PortionRequest(0x71, 2, false)};
    EXPECT_EQ(DictionaryBlocks(), expected);
}

TEST_F(BaseValueTest, AFailedContinuationClosesTheOpenPortion) {
    AnswerRule first("first", 2303);
    first.Match(324, Le32(0) + Le32(1));
    Portion(first, 0x81, {{ValueRecord(10)}});
    AnswerRule next("next", 2303);
    next.Match(324, Le32(0x81) + Le32(1));
    Portion(next, 0x82, {{ValueRecord(20)}});
    AnswerRule close("close", 2303);
    close.Match(328, Le32(2));
    close.Answer(344).Repeat("last");
    StartServer(first.str() + next.str() + close.str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    Out o;
    Ex2(1, &ca, &o);
    ASSERT_EQ(rcode_, 0);
    // The cursor takes its new key from an answer. Here none arrives, so 0x81 stays in place and
    // is the key that gets closed, not 0x82. The close request itself needs segments again, which
    // works because the armed failure is used up.
    FailSegmentCall(2); // the continuation request, then the transport's answer segment
    Ex2(1, &ca, &o);
    EXPECT_EQ(rcode_, 12) << "the transport's code";
    EXPECT_STREQ(msgText_, "");
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    EXPECT_EQ(DictionaryBlocks().back(), PortionRequest(0x81, 2, false)) << "the portion still open is closed";
}

TEST_F(BaseValueTest, PortionFailuresEndTheList) {
    AnswerRule first("first", 2303);
    // The answers of this rule are consumed in order by the first three calls; each has key 0, so
    // a failure must not cause a close request.
    first.Block(400).I16(40, 3).U32(324, 0).Text(44, "LUM3E").Text(56, "point gone");
    // Two records announced, one in the block, and the second's texts would run past it.
    first.Then().Block(344 + 28).I16(40, 0).U32(328, 2).U32(336, 2).Bytes(344, ValueRecord(10).substr(0, 28));
    Portion(first.Then(), 0, {{}}); // a list without records
    StartServer(first.str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    Out o;
    Ex2(1, &ca, &o);
    EXPECT_EQ(rcode_, 3) << "the server's code";
    EXPECT_STREQ(msgId_, "LUM3E");
    EXPECT_STREQ(msgText_, "point gone");
    EXPECT_EQ(ca, nullptr);
    Ex2(1, &ca, &o);
    // The 28 bytes hold the six numbers and the first text, "a" padded to four bytes. The next
    // text would start at the end of the block, so reading the first record already fails and the
    // whole list ends.
    EXPECT_EQ(rcode_, 16) << "a record outside its block";
    EXPECT_EQ(ca, nullptr);
    Ex2(1, &ca, &o);
    EXPECT_EQ(rcode_, 10) << "no record on the first call";
    EXPECT_EQ(ca, nullptr);
    FillMessages();
    // The cursor exists before the name is checked, so this failure also has to free it and set
    // the pointer back to null.
    Ex2(1, &ca, &o, std::string(45, 'N').c_str());
    EXPECT_EQ(rcode_, 16) << "the name does not fit";
    EXPECT_STRNE(msgText_, "");
    EXPECT_EQ(ca, nullptr);
    FailSegmentCall(1);
    Ex2(1, &ca, &o);
    EXPECT_EQ(rcode_, 12) << "the cursor";
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    EXPECT_EQ(DictionaryBlocks().size(), 3u) << "no close request for key 0, nothing for a refused name";
}

TEST_F(BaseValueTest, TheInternalFormGivesTextsWhole) {
    // There is no match on key or kind, and the answer repeats, so both lists opened below get the
    // same record.
    AnswerRule first("first", 2303);
    Portion(first, 0, {{ValueRecord(10, {std::string(300, 'L'), "", "", "", "", std::string(256, 'M')})}});
    first.Repeat("last");
    StartServer(first.str());
    void* ca = nullptr;
    BaseValueRecord r;
    BaseValueInputs in;
    in.name = "PRICE";
    // The internal form returns std::string texts with no fixed size, so 300 and 256 bytes come
    // through uncut.
    EXPECT_TRUE(ReadBaseValues(cv_, &rcode_, BaseValueForm::kReadEx2, 1, &ca, in, &r, msgId_, msgText_));
    EXPECT_EQ(r.texts[0], std::string(300, 'L'));
    EXPECT_EQ(r.texts[5].size(), 256u);
    EXPECT_FALSE(ReadBaseValues(cv_, &rcode_, BaseValueForm::kReadEx2, 1, &ca, in, &r, msgId_, msgText_));
    EXPECT_EQ(rcode_, 10);
    Out o;
    // The list before ended and reset the pointer, so this opens a second one through the export.
    // Its buffers hold 255 bytes and a terminator, so the 256-byte text loses one byte too.
    Ex2(1, &ca, &o);
    EXPECT_EQ(std::string(o.t[0]), std::string(255, 'L')) << "the export's 256-byte buffer";
    EXPECT_EQ(std::string(o.t[5]), std::string(255, 'M'));
    // The single record was delivered but the list has not reported its end yet, so op 2 is needed
    // to free the cursor and its answer.
    Ex2(2, &ca, &o);
    EXPECT_EQ(ca, nullptr);
}

} // namespace
} // namespace lumvw::testing
