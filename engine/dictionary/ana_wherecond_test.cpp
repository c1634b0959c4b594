// Where conditions and column options against the peer: the single blocks byte for byte, the
// master chain at its block boundaries, the thin forms over the free calls, the reply and memory
// forms and refused input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ana_cond.h"
#include "ana_runtime_test_support.h"
#include "testing/ana_answer_rules.h"

namespace lumvw::testing {
namespace {

// Sends where conditions and column options to a scripted peer and compares the recorded request
// blocks with blocks built by hand from kId, kHead and field helpers. WhereAnswers supplies a
// minimal success answer per operation, so the request is what these tests examine.
// DictionaryBlocks() keeps collecting during a test, which is why expected blocks follow call
// order and the chain test remembers how many it has already checked. Further tests make chosen
// segment allocations fail or pass counts and texts that do not fit, and check that nothing is
// sent and no segment is left over.
class WhereCondTest : public RuntimeTest {};

// Builds one rule per operation, each giving a 324-byte answer that ends where the request fields
// would begin. Repeat lets one rule serve several calls, which 1410 and 3284 need below as each is
// sent twice.
std::string WhereAnswers(std::initializer_list<uint16_t> ops) {
    std::string rules;
    for (uint16_t op : ops)
        rules += AnswerRule("r" + std::to_string(op), op).Answer(324).Repeat("last").str();
    return rules;
}

// Copies a structure's bytes unchanged, for the date fields that go into the block as they lie in
// memory.
std::string Raw(const void* record, size_t n) { return std::string(static_cast<const char*>(record), n); }

const std::string kId = Le32(55);
// Bytes 328 to 591 of a category or master block: 4 + 84 + 4 + 84 + 4 + 84 = 264. The count
// follows at 592 and the records at 596.
const std::string kHead = Le32(9) + Field("rel", 84) + Le32(0) + Field("opt", 84) + Le32(2) + Field("un", 84);

TEST_F(WhereCondTest, RequestsByteForByte) {
    StartServer(WhereAnswers({1410, 1412, 1415, 3284, 3271, 3272, 3265, 3266}));
    DICAPSetWhereCond(cv_, &rcode_, 55, 9, "rel", 0, "opt", 2, "un", 0, nullptr, msgId_, msgText_);
    // One pair adds 8 bytes, so this block is 608 long where the call without pairs gives 600.
    const DICCondCategory pairs[1] = {{11, 1}};
    DICAPSetWhereCond(cv_, &rcode_, 55, 9, "rel", 0, "opt", 2, "un", 1, pairs, msgId_, msgText_);
    DICAPMakeWhereCond(cv_, &rcode_, 55, msgId_, msgText_);
    DICCloseDateInfo close{};
    // The three structures get different fill bytes, so swapped start and end dates or a shortened
    // closing date would show in the 1415 block.
    std::memset(&close, 0xA5, sizeof close);
    DICDateInfo start{}, end{};
    std::memset(&start, 0x11, sizeof start);
    std::memset(&end, 0x22, sizeof end);
    DICAPSetWhereCondTime(cv_, &rcode_, 55, 9, "rel", close, 6, start, end, msgId_, msgText_);
    // An empty condition still gives 452 bytes: the text at 410, its NUL and 41 zero bytes. With
    // "B=2" the u16 at 408 is 3 and the block grows to 455.
    DICAPSetWhereCondCol(cv_, &rcode_, 55, "first", "second", "", msgId_, msgText_);
    DICAPSetWhereCondCol(cv_, &rcode_, 55, "first", "second", "B=2", msgId_, msgText_);
    // The list length 2 counts the NUL after the a, and both bytes must arrive. The reserved
    // argument 5 appears nowhere in the expected block.
    DICAPSetWhereCondAll(cv_, &rcode_, 55, 9, "rel", 1, 1, 2, "a\0", 5, msgId_, msgText_);
    DICAPSetWhereCondTrueFalse(cv_, &rcode_, 55, 9, "rel", 3, msgId_, msgText_);
    DICAPSetSegColCond(cv_, &rcode_, 55, 9, "rel", 1, msgId_, msgText_);
    DICAPSetCaseOrBound(cv_, &rcode_, 55, 9, "rel", 2, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    const std::vector<std::string> expected = {
        RequestBlock(1410, 600, {{324, kId + kHead + Le32(0)}}),
        RequestBlock(1410, 608, {{324, kId + kHead + Le32(1) + Le32(11) + Le32(1)}}), // 4 zero bytes behind
        RequestBlock(1412, 328, {{324, kId}}),
        RequestBlock(1415, 476,
                     {{324, kId + Le32(9) + Le32(6) + Raw(&start, 16) + Raw(&end, 16) + Field("rel", 84) +
                                Raw(&close, 24)}}),
        RequestBlock(3284, 452, {{324, kId + Field("first", 40) + Field("second", 40)}}),
        RequestBlock(3284, 455, {{324, kId + Field("first", 40) + Field("second", 40) + Le16(3) + "B=2"}}),
        RequestBlock(3271, 454,
                     {{324, kId + Le32(9) + Field("rel", 80) + std::string(20, '\0') + Le32(1) + Le32(1) + Le32(0) +
                                Le32(2) + std::string("a\0", 2)}}),
        RequestBlock(3272, 440, {{324, kId + Le32(9) + Field("rel", 84) + Field(" ", 20) + Le32(3)}}),
        RequestBlock(3265, 416, {{324, kId + Le32(9) + Field("rel", 80) + Le32(1)}}),
        RequestBlock(3266, 416, {{324, kId + Le32(9) + Field("rel", 80) + Le32(2)}}),
    };
    // Comparing the whole vector checks number and order of the requests too, so a call added
    // above needs its block at the same place in the list.
    EXPECT_EQ(DictionaryBlocks(), expected);
}

// Blocks of at most 365 records, op 1411 first and 915 behind, the total in every block.
TEST_F(WhereCondTest, MasterChainAtItsBlockBoundaries) {
    StartServer(WhereAnswers({1411}));
    // 730 is twice 365, enough to fill two blocks to the last record.
    std::vector<DICCondMaster> masters(730);
    for (size_t i = 0; i < masters.size(); ++i) {
        std::snprintf(masters[i].value, sizeof masters[i].value, "m%zu", i);
        masters[i].flag = static_cast<int32_t>(i);
        // The unused bytes are marked so that they would be noticed if they reached the block; a
        // sent record is only the 84-byte text and the flag, 88 bytes.
        std::memset(masters[i].unused, 'U', sizeof masters[i].unused);
    }
    struct Case {
        int32_t n;
        // A full block is 600 + 365 x 88 = 32720 bytes, and the one record left over from 366
        // makes 600 + 88 = 688. No records still send one block of 600, and 730 must not add an
        // empty third block.
        std::vector<uint32_t> lengths;
    } const cases[] = {{0, {600}}, {365, {32720}}, {366, {32720, 688}}, {730, {32720, 32720}}};
    size_t seen = 0;
    const uint64_t live = LiveSegments();
    for (const Case& c : cases) {
        DICAPSetWhereCondMas(cv_, &rcode_, 55, 9, "rel", 0, "opt", 2, "un", c.n, masters.data(), msgId_, msgText_);
        ASSERT_EQ(rcode_, 0) << msgText_;
        const auto blocks = DictionaryBlocks();
        ASSERT_EQ(blocks.size(), seen + c.lengths.size()) << c.n;
        // Index of the block's first master within the whole list. For 366 records the second
        // block starts at 365, so its only record is "m365" with flag 365.
        uint32_t first = 0;
        for (size_t b = 0; b < c.lengths.size(); ++b) {
            const std::string& block = blocks[seen + b];
            // Gets the record count back from the expected length: (688 - 600) / 88 = 1.
            const uint32_t k = (c.lengths[b] - 600) / 88;
            std::string records;
            for (uint32_t i = 0; i < k; ++i)
                records += Field(masters[first + i].value, 84) + Le32(first + i);
            // Only a block with a successor is expected to carry the link mark, given as the last
            // argument of RequestBlock.
            const bool linked = b + 1 < c.lengths.size();
            // The full head is repeated in each block. The total stands both at 34 and at 592,
            // while 312 holds this block's own count.
            EXPECT_EQ(block, RequestBlock(b == 0 ? 1411 : 915, c.lengths[b],
                                          {{34, Le16(static_cast<uint16_t>(c.n))},
                                           {312, Le16(static_cast<uint16_t>(k))},
                                           {324, kId + kHead + Le32(static_cast<uint32_t>(c.n)) + records}},
                                          linked ? 1 : 0))
                << c.n << " block " << b;
            first += k;
        }
        seen = blocks.size();
    }
    EXPECT_EQ(LiveSegments(), live) << "every block of the chain is freed";
}

TEST_F(WhereCondTest, MemoryAndRefusedInput) {
    StartServer();
    const uint64_t live = LiveSegments();
    // 366 is the smallest count that needs a second block, which the failure of the second segment
    // call relies on.
    std::vector<DICCondMaster> masters(366);
    FailSegmentCall(1);
    DICAPSetWhereCond(cv_, &rcode_, 1, 2, "r", 0, "", 2, "", 0, nullptr, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, "Not enough memory. (VWSTWHCD)");
    FailSegmentCall(1);
    DICAPSetWhereCondMas(cv_, &rcode_, 1, 2, "r", 0, "", 2, "", 366, masters.data(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    // The text tells which allocation failed: VWSTWHMS for the first block, VWUPBMS for a later
    // one.
    EXPECT_STREQ(msgText_, "Not enough memory. (VWSTWHMS)");
    FailSegmentCall(2);
    DICAPSetWhereCondMas(cv_, &rcode_, 1, 2, "r", 0, "", 2, "", 366, masters.data(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, "Not enough memory. (VWUPBMS)");
    EXPECT_STREQ(msgId_, "");
    EXPECT_EQ(LiveSegments(), live) << "the first block is freed";
    FailSegmentCall(1);
    DICAPMakeWhereCond(cv_, &rcode_, 1, msgId_, msgText_);
    // The rows of 1412 and 3284 name no text of their own, so the common memory text appears.
    EXPECT_EQ(std::string(msgText_), kMemoryText);
    FailSegmentCall(1);
    DICAPSetWhereCondCol(cv_, &rcode_, 1, "a", "b", "x", msgId_, msgText_);
    EXPECT_EQ(std::string(msgText_), kMemoryText);
    std::vector<DICCondMaster> many(65536);
    // 65535 is the largest total a u16 can hold; 65536 would be stored as 0, so the call is
    // refused before sending.
    DICAPSetWhereCondMas(cv_, &rcode_, 1, 2, "r", 0, "", 2, "", 65536, many.data(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 16) << "the total does not fit its u16";
    DICAPSetWhereCondMas(cv_, &rcode_, 1, 2, "r", 0, "", 2, "", -1, many.data(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    DICAPSetWhereCond(cv_, &rcode_, 1, 2, "r", 0, "", 2, "", -3, nullptr, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    const std::string longText(70000, 'w');
    // The text length is also sent as a u16, and 70000 exceeds it.
    DICAPSetWhereCondCol(cv_, &rcode_, 1, "a", "b", longText.c_str(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    // Holds for the failed allocations and the refused inputs together, since the peer has been
    // running from the start of the test.
    EXPECT_TRUE(DictionaryBlocks().empty());
    EXPECT_EQ(LiveSegments(), live);
}

// The column options pass codes through, the engine's texts for 20 only; the where form of the
// true/false condition writes its own start line before the free form's.
TEST_F(WhereCondTest, ColumnOptionRepliesAndTrueFalseTrace) {
    TraceAll();
    // The rule for 3266 closes the connection instead of answering, which gives the 20 checked at
    // the end.
    StartServer(WhereAnswers({3272}) + AnswerRule("gone", 3266).Close("before").str());
    NewTrace();
    DICAPSetWhereCondTrueFalse(cv_, &rcode_, 1, 5, "rel", 2, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    const std::string trace = NewTrace();
    const size_t own = trace.find(
        "<<VWSTWHTF:DICAPSetWhereCondTrueFalse>> start. segcol_id=5,relative_name=rel,cond_kind=2\n");
    const size_t free = trace.find(
        "<<VWSTFCTF:DICAPSetFreeCondTrueFalse>> start. segcol_id=5,relative_name=rel,cond_id= ,cond_kind=2\n");
    ASSERT_NE(own, std::string::npos) << trace;
    // Both lines must be present, the where form's first. The free form's line shows the single
    // blank passed as cond_id.
    EXPECT_GT(free, own) << trace;
    DICAPSetCaseOrBound(cv_, &rcode_, 1, 2, "r", 0, msgId_, msgText_);
    EXPECT_EQ(rcode_, 20);
    EXPECT_NE(msgText_[0], '\0');
}

TEST_F(WhereCondTest, ColumnOptionWithoutAPathGivesSixteenAndNoTexts) {
    StartServer();
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    // Puts text into both message buffers, so the empty strings below prove that the call cleared
    // them although it failed.
    FillMessages();
    DICAPSetSegColCond(cv_, &rcode_, 1, 2, "r", 0, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "");
    EXPECT_STREQ(msgText_, "");
}

} // namespace
} // namespace lumvw::testing
