// Checks and evaluation of segment-column placements against the peer: the request bytes (in
// fields only), the out fields copied back, short answers, refused counts and the memory texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ana_runtime_test_support.h"

namespace lumvw::testing {
namespace {

// Exercises the five segment-column calls against a scripted server: a test queues answers per op
// with StartServer, makes the calls with the fixture's cv_, rcode_, msgId_ and msgText_, then
// compares the caller's items and the blocks from DictionaryBlocks() with bytes built by the
// helpers below. The rules must be complete before StartServer, since their text is handed over
// there. The message buffers and the list of blocks carry on from call to call within a test, so
// the order of the calls decides which block or text an expectation sees.
class SegColCheckTest : public RuntimeTest {};

// The 84 bytes from offset 324 up to 408: two names of 40 and the count at 404. Item bytes can
// therefore be appended directly and land at 408, where the request items start.
std::string TableKey(uint32_t count) { return Field("DREXWDB", 40) + Field("R4001", 40) + Le32(count); }

// T must be a plain struct without pointers or virtual functions, because its bytes are
// overwritten as a whole. The expected requests hold zeros in these places, so a fill letter that
// reached the server would break the comparison.
template <typename T>
T Filled(char c) {
    T item;
    std::memset(&item, c, sizeof item); // out fields and bytes behind a NUL must not travel
    return item;
}

// strcpy sets only the name and its NUL, so the rest of relativeName and the three result words
// keep the letter 'e'.
DICSegColEvalItem EvalItem(uint32_t id, const char* relative) {
    auto item = Filled<DICSegColEvalItem>('e');
    item.segcolId = id;
    std::strcpy(item.relativeName, relative);
    return item;
}

// The three result words are out fields and go out as 12 zero bytes: 4 + 12 + 80 = 96. With size
// 300 the same item is padded with zeros, which is the extended item's request form with its texts
// and number left blank.
std::string EvalBytes(uint32_t id, const char* relative, size_t size = 96) {
    std::string s = Le32(id) + std::string(12, '\0') + Field(relative, 80);
    s.resize(size, '\0');
    return s;
}

// An answer evaluation item: the words base, base + 1, base + 2 and the relative name.
std::string EvalAnswer(uint32_t base, const std::string& relative) {
    // The first word is 0 although the caller's id is not, so a test can see that segcolId is not
    // taken back from the answer.
    return Le32(0) + Le32(base) + Le32(base + 1) + Le32(base + 2) + Field(relative, 80);
}

// With no items the request shrinks to its fixed part and no item may be touched, though a valid
// item pointer is passed. The pivot texts belong to the answer's head and are still written.
TEST_F(SegColCheckTest, CountZeroSendsTheTableKeyAlone) {
    std::string rules;
    // 508 bytes are enough for each op's fixed answer part at count 0, the pivot texts at 324 and
    // 364 included.
    for (uint16_t op : {1317, 1302, 1306, 3212, 1207})
        rules += AnswerRule("op" + std::to_string(op), op).Answer(508).str();
    StartServer(rules);
    auto check = Filled<DICSegColCheckItem>('c');
    auto eval = Filled<DICSegColEvalItem>('e');
    auto evalEx = Filled<DICSegColEvalExItem>('x');
    auto pivot = Filled<DICPivotColItem>('p');
    // Whole-struct copies, compared with memcmp below, catch a stray write anywhere in an item,
    // also behind the NUL of a text.
    const auto checkBefore = check;
    const auto evalBefore = eval;
    const auto evalExBefore = evalEx;
    const auto pivotBefore = pivot;
    DICAPCheckSegCol(cv_, &rcode_, "DREXWDB", "R4001", 0, &check, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPEvalSegCol(cv_, &rcode_, "DREXWDB", "R4001", 0, &eval, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPEvalCondCol(cv_, &rcode_, "DREXWDB", "R4001", 0, &eval, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPEvalSegColEx(cv_, &rcode_, "DREXWDB", "R4001", 0, &evalEx, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    char text1[40] = "old1", text2[40] = "old2";
    DICAPEvalPivotTable(cv_, &rcode_, "DREXWDB", "R4001", text1, text2, 0, &pivot, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(text1, "") << "the pivot texts come from the answer";
    EXPECT_EQ(std::memcmp(&check, &checkBefore, sizeof check), 0);
    EXPECT_EQ(std::memcmp(&eval, &evalBefore, sizeof eval), 0);
    EXPECT_EQ(std::memcmp(&evalEx, &evalExBefore, sizeof evalEx), 0);
    EXPECT_EQ(std::memcmp(&pivot, &pivotBefore, sizeof pivot), 0);
    // The lengths are the fixed parts alone: 408 for 1317, 412 for the three evaluations and 508
    // for 1207. The list is in call order, as the blocks are compared by position.
    const std::vector<std::string> expected = {
        RequestBlock(1317, 408, {{324, TableKey(0)}}), RequestBlock(1302, 412, {{324, TableKey(0)}}),
        RequestBlock(1306, 412, {{324, TableKey(0)}}), RequestBlock(3212, 412, {{324, TableKey(0)}}),
        RequestBlock(1207, 508, {{324, TableKey(0)}}),
    };
    EXPECT_EQ(DictionaryBlocks(), expected);
}

TEST_F(SegColCheckTest, ChecksGiveOneResultWordEach) {
    TraceAll();
    AnswerRule rule("check", 1317);
    std::string answer;
    // Distinct results, 1 and 3, show that each item gets the word of its own position.
    for (uint32_t result : {1u, 3u}) {
        std::string item(92, 'a'); // only the word at 88 goes back
        item.replace(88, 4, Le32(result));
        answer += item;
    }
    // Two items of 92 make 184 bytes from 324. The first call gets the whole answer, the second
    // one ends at 507 instead of 508.
    rule.Answer(324 + 184).Bytes(324, answer).Then();
    rule.Answer(324 + 183).Bytes(324, answer.substr(0, 183));
    StartServer(rule.str());
    DICSegColCheckItem items[2];
    for (uint32_t i = 0; i < 2; ++i) {
        items[i] = Filled<DICSegColCheckItem>('c');
        items[i].segcolId = 31 + i;
        items[i].number = 7 + i;
        std::strcpy(items[i].relativeName, i == 0 ? "SHOP" : "SHOP.AREA");
    }
    std::strcpy(msgText_, "kept");
    DICAPCheckSegCol(cv_, &rcode_, "DREXWDB", "R4001", 2, items, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(msgText_, "kept") << "the message buffers are written only on failure";
    EXPECT_EQ(items[0].result, 1u);
    EXPECT_EQ(items[1].result, 3u);
    EXPECT_STREQ(items[1].relativeName, "SHOP.AREA");
    // A mark for the second call: the short answer still holds item 0 completely, yet its result
    // must stay 99, because the length is checked for all items before one is taken.
    items[0].result = 99;
    DICAPCheckSegCol(cv_, &rcode_, "DREXWDB", "R4001", 2, items, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16) << "an answer one byte short of its items";
    EXPECT_EQ(items[0].result, 99u);
    // The last word is the result, filled with 'c' by the caller but sent as 0. The block is 408 +
    // 2 * 92 = 592 bytes long.
    const std::string item0 = Le32(31) + Le32(7) + Field("SHOP", 80) + Le32(0);
    const std::string item1 = Le32(32) + Le32(8) + Field("SHOP.AREA", 80) + Le32(0);
    EXPECT_EQ(DictionaryBlocks().at(0), RequestBlock(1317, 592, {{324, TableKey(2) + item0 + item1}}));
    const std::string trace = NewTrace();
    EXPECT_NE(trace.find("<<VWCKSGCL>> start. segcol_num=2\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("<<VWCKSGCL>> end. rcode=16\n"), std::string::npos) << trace;
}

// DICAPEvalSegCol and DICAPEvalCondCol: the same exchange under their own op, trace and level.
TEST_F(SegColCheckTest, EvaluationsReplaceTheRelativeName) {
    TraceAll();
    std::string rules;
    for (uint16_t op : {1302, 1306}) {
        AnswerRule rule("eval" + std::to_string(op), op);
        // The words are derived from the op, so an answer mixed up between the calls shows: for
        // 1302 the first item gets 1302, 1303 and 1304, the second 1312, 1313 and 1314.
        rule.Answer(408 + 192).Bytes(408, EvalAnswer(op, "SERVER.NAME") + EvalAnswer(op + 10, "")).Then();
        // 599 bytes, one short of the two items of 96 that start at 408.
        rule.Answer(408 + 191);
        rules += rule.str();
    }
    StartServer(rules);
    using Eval = void (*)(PUMCVT*, int32_t*, const char*, const char*, int32_t, DICSegColEvalItem*, char*, char*);
    const struct {
        Eval call;
        uint16_t op;
        const char* start;
        int32_t level;
    } calls[] = {{DICAPEvalSegCol, 1302, "<<VWEVSGCL>> start.\n", 3}, {DICAPEvalCondCol, 1306, "<<VWEVCNCL>> start.\n", 9}};
    for (const auto& c : calls) {
        DICSegColEvalItem items[2] = {EvalItem(31, "CALLER"), EvalItem(32, "SECOND")};
        c.call(cv_, &rcode_, "DREXWDB", "R4001", 2, items, msgId_, msgText_);
        EXPECT_EQ(rcode_, 0) << msgText_;
        EXPECT_EQ(items[0].segcolId, 31u) << "an in field";
        EXPECT_EQ(items[0].result1, c.op);
        EXPECT_EQ(items[0].result3, c.op + 2u);
        EXPECT_STREQ(items[0].relativeName, "SERVER.NAME");
        EXPECT_STREQ(items[1].relativeName, "") << "the server's text replaces the caller's";
        EXPECT_EQ(items[1].result2, c.op + 11u);
        // Taken after the good call, so it holds the server's values; the short answer must not
        // change a byte of them.
        const DICSegColEvalItem kept = items[0];
        c.call(cv_, &rcode_, "DREXWDB", "R4001", 2, items, msgId_, msgText_);
        EXPECT_EQ(rcode_, 16) << c.op;
        EXPECT_EQ(std::memcmp(&kept, &items[0], sizeof kept), 0) << "a short answer leaves the items";
    }
    const std::vector<std::string> blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 4u);
    // Only blocks 0 and 2, the first call of each op, carry the caller's names. By the second call
    // the items hold the names the server sent, so blocks 1 and 3 differ. The length is 412 + 2 *
    // 96 = 604.
    const std::string items = EvalBytes(31, "CALLER") + EvalBytes(32, "SECOND");
    EXPECT_EQ(blocks[0], RequestBlock(1302, 604, {{324, TableKey(2) + items}}));
    EXPECT_EQ(blocks[2], RequestBlock(1306, 604, {{324, TableKey(2) + items}}));
    const std::string trace = NewTrace();
    for (const auto& c : calls)
        EXPECT_NE(trace.find(c.start), std::string::npos) << trace;
    EXPECT_NE(trace.find("<<VWEVCNCL>> end. rcode=16\n"), std::string::npos) << trace;
}

// At trace level 3 only the level-3 calls write their lines.
TEST_F(SegColCheckTest, TraceLevels) {
    TraceAll();
    // Set before the first call, so that all five run at level 3.
    env_.Set("PUMCJLVL", "3");
    std::string rules;
    for (uint16_t op : {1317, 1302, 1306, 3212, 1207})
        rules += AnswerRule("op" + std::to_string(op), op).Answer(508).str();
    StartServer(rules);
    DICSegColEvalItem eval{};
    DICSegColEvalExItem evalEx{};
    DICSegColCheckItem check{};
    DICPivotColItem pivot{};
    char t1[40], t2[40];
    DICAPCheckSegCol(cv_, &rcode_, "S", "T", 0, &check, msgId_, msgText_);
    DICAPEvalSegCol(cv_, &rcode_, "S", "T", 0, &eval, msgId_, msgText_);
    DICAPEvalCondCol(cv_, &rcode_, "S", "T", 0, &eval, msgId_, msgText_);
    DICAPEvalSegColEx(cv_, &rcode_, "S", "T", 0, &evalEx, msgId_, msgText_);
    DICAPEvalPivotTable(cv_, &rcode_, "S", "T", t1, t2, 0, &pivot, msgId_, msgText_);
    const std::string trace = NewTrace();
    EXPECT_NE(trace.find("<<VWEVSGCL>> end. rcode=0\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("<<VWEVSGEX>> end. rcode=0\n"), std::string::npos) << trace;
    // Only the bare tag is searched, which covers both the start and the end line of a call.
    for (const char* line : {"VWCKSGCL", "VWEVCNCL", "VWEVPVTB"})
        EXPECT_EQ(trace.find(line), std::string::npos) << line << " is traced at level 9";
}

TEST_F(SegColCheckTest, ExtendedEvaluationAndPivotTables) {
    TraceAll();
    AnswerRule ex("evalex", 3212);
    // The parts follow the extended item's offsets: the evaluation item fills 0 to 96, then come
    // texts at 96 and 176, the word at 216 and the last text at 220, 300 bytes in all. The 40
    // letters 'W' fill their field without a NUL.
    std::string exItem = EvalAnswer(1, "PARENT.ROUTE") + Field("TEXT_ONE", 80) + Field(std::string(40, 'W'), 40) +
                         Le32(55) + Field("PATH/IN/DIMENSION", 80);
    ex.Answer(408 + 300).Bytes(408, exItem);
    AnswerRule pivot("pivot", 1207);
    // Pivot answer items start at 404, not at the request's 408, and their text lies at 80 of each
    // 100 bytes: 484 for the first item and 584 for the second.
    pivot.Answer(404 + 200)
        .FText(324, 40, "PIVOT_ONE")
        .FText(364, 40, "PIVOT_TWO")
        .Bytes(404 + 80, Field("COL_A", 20))
        .Bytes(404 + 180, std::string(20, 'B'))
        .Then();
    // One byte short for two items, but with a readable text at 324. It must not reach text1, so
    // the length has to be checked before the head texts are taken as well.
    pivot.Answer(404 + 199).FText(324, 40, "SHORT");
    StartServer(ex.str() + pivot.str());

    auto item = Filled<DICSegColEvalExItem>('x');
    item.item.segcolId = 31;
    std::strcpy(item.item.relativeName, "CALLER");
    DICAPEvalSegColEx(cv_, &rcode_, "DREXWDB", "R4001", 1, &item, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(item.item.result1, 1u);
    EXPECT_STREQ(item.item.relativeName, "PARENT.ROUTE");
    EXPECT_STREQ(item.text1, "TEXT_ONE");
    // A field filled to its full width loses its last byte to the NUL: 40 letters come back as 39,
    // and the pivot text of 20 below as 19.
    EXPECT_EQ(std::string(item.text2), std::string(39, 'W')) << "within its width";
    EXPECT_EQ(item.number, 55u);
    EXPECT_STREQ(item.text3, "PATH/IN/DIMENSION");

    DICPivotColItem cols[2];
    for (int i = 0; i < 2; ++i) {
        cols[i] = Filled<DICPivotColItem>('p');
        std::strcpy(cols[i].name1, i == 0 ? "N1A" : "N2A");
        std::strcpy(cols[i].name2, i == 0 ? "N1B" : "N2B");
    }
    char text1[40] = "old1", text2[40] = "old2";
    DICAPEvalPivotTable(cv_, &rcode_, "DREXWDB", "R4001", text1, text2, 2, cols, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(text1, "PIVOT_ONE");
    EXPECT_STREQ(text2, "PIVOT_TWO");
    EXPECT_STREQ(cols[0].text, "COL_A");
    EXPECT_EQ(std::string(cols[1].text), std::string(19, 'B'));
    DICAPEvalPivotTable(cv_, &rcode_, "DREXWDB", "R4001", text1, text2, 2, cols, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(text1, "PIVOT_ONE") << "a short answer writes nothing";

    const std::vector<std::string> blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 3u);
    // 412 + 300 = 712. The caller's fill in the texts and the number must appear as zeros.
    EXPECT_EQ(blocks[0], RequestBlock(3212, 712, {{324, TableKey(1) + EvalBytes(31, "CALLER", 300)}}));
    // The 20 zero bytes behind each pair of names are the out text. Two items give 508 + 2 * 100 =
    // 708.
    const std::string pivotItems = Field("N1A", 40) + Field("N1B", 40) + std::string(20, '\0') + Field("N2A", 40) +
                                   Field("N2B", 40) + std::string(20, '\0');
    EXPECT_EQ(blocks[1], RequestBlock(1207, 708, {{324, TableKey(2) + pivotItems}}));
    const std::string trace = NewTrace();
    EXPECT_NE(trace.find("<<VWEVSGEX>> start.\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("VWEVPVTB start.\n"), std::string::npos) << trace;
    // The pivot call's trace lines carry no angle brackets, unlike those of the other four calls.
    EXPECT_EQ(trace.find("<<VWEVPVTB"), std::string::npos) << trace;
    EXPECT_NE(trace.find("VWEVPVTB end. rcode=16\n"), std::string::npos) << trace;
}

TEST_F(SegColCheckTest, RefusedCountsAndMemoryTexts) {
    StartServer();
    auto check = Filled<DICSegColCheckItem>('c');
    auto eval = Filled<DICSegColEvalItem>('e');
    auto evalEx = Filled<DICSegColEvalExItem>('x');
    auto pivot = Filled<DICPivotColItem>('p');
    char t1[40], t2[40];
    // Makes the five calls with one count and gathers the message texts in call order; the items
    // are single, so the count must be one that is refused before they are read.
    const auto all = [&](int32_t count, std::vector<std::string>* texts) {
        texts->clear();
        DICAPCheckSegCol(cv_, &rcode_, "S", "T", count, &check, msgId_, msgText_);
        EXPECT_EQ(rcode_, 16);
        texts->push_back(msgText_);
        DICAPEvalSegCol(cv_, &rcode_, "S", "T", count, &eval, msgId_, msgText_);
        EXPECT_EQ(rcode_, 16);
        texts->push_back(msgText_);
        DICAPEvalCondCol(cv_, &rcode_, "S", "T", count, &eval, msgId_, msgText_);
        EXPECT_EQ(rcode_, 16);
        texts->push_back(msgText_);
        DICAPEvalSegColEx(cv_, &rcode_, "S", "T", count, &evalEx, msgId_, msgText_);
        EXPECT_EQ(rcode_, 16);
        texts->push_back(msgText_);
        DICAPEvalPivotTable(cv_, &rcode_, "S", "T", t1, t2, count, &pivot, msgId_, msgText_);
        EXPECT_EQ(rcode_, 16);
        texts->push_back(msgText_);
    };
    std::vector<std::string> texts;
    all(-1, &texts);
    for (const auto& t : texts)
        EXPECT_NE(t, "") << "a clear text for a negative count";
    // A negative count is refused before a request goes out.
    EXPECT_TRUE(DictionaryBlocks().empty());

    // No memory for the request: each call's text, MsgID as it was.
    std::strcpy(msgId_, "OLDID");
    // The five texts of the negative counts must go, since the list is compared as a whole below.
    texts.clear();
    // The failure is armed anew before each call. MsgID is set only once, so a call that wrote it
    // would also show in the checks of the calls after it.
    const auto failing = [&](auto call) {
        FailSegmentCall(1);
        call();
        EXPECT_EQ(rcode_, 16);
        EXPECT_STREQ(msgId_, "OLDID");
        texts.push_back(msgText_);
    };
    failing([&] { DICAPCheckSegCol(cv_, &rcode_, "S", "T", 1, &check, msgId_, msgText_); });
    failing([&] { DICAPEvalSegCol(cv_, &rcode_, "S", "T", 1, &eval, msgId_, msgText_); });
    failing([&] { DICAPEvalCondCol(cv_, &rcode_, "S", "T", 1, &eval, msgId_, msgText_); });
    failing([&] { DICAPEvalSegColEx(cv_, &rcode_, "S", "T", 1, &evalEx, msgId_, msgText_); });
    failing([&] { DICAPEvalPivotTable(cv_, &rcode_, "S", "T", t1, t2, 1, &pivot, msgId_, msgText_); });
    // In call order. The empty texts are real writes: the fourth call finds the third one's text
    // in the shared buffer and has to clear it.
    const std::vector<std::string> expected = {kMemoryText, "", "Not enough memory. (VWEVCNCL)", "", kMemoryText};
    EXPECT_EQ(texts, expected);
    // The request segment is missing in each case, so nothing can have been sent.
    EXPECT_TRUE(DictionaryBlocks().empty());
}

} // namespace
} // namespace lumvw::testing
