// Categories against the peer: the list (open with its key and limit, readings over a block
// chain, refused input), the category codes with their dates and trace lines, and the category
// block requests byte for byte, the master chain at its block boundary.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ana_runtime_test_support.h"

namespace lumvw::testing {
namespace {

// The helpers fix most arguments of the open and get calls, so a test varies just the key, the
// limit, the op and the detail column. The connection, rcode_ and the message buffers come from
// RuntimeTest.
class CategoryListTest : public RuntimeTest {
protected:
    // limit goes both ways: it is sent as the wanted limit and comes back as the list's count. Of
    // the fixed numbers, 21, 3 and 2 reappear in OpenRequest, while the 1 and the null pointer
    // have no field there.
    void Open(const char* key, int32_t keyLength, uint32_t* limit, uint32_t* listId) {
        DICAPOpenCategory(cv_, &rcode_, listId, 21, 1, nullptr, 3, 2, keyLength, key, limit, msgId_, msgText_);
    }
    // ca carries the reading from call to call: null starts one, and the call sets it back to null
    // at the end. The block has these keys in another order: 21, dtlcol, then the list id 77.
    void Get(int32_t op, void** ca, uint32_t dtlcol = 1) {
        DICAPGetCategory(cv_, &rcode_, op, ca, 77, 21, dtlcol, &record_, msgId_, msgText_);
    }
    // Not reset between calls, which lets a test see that the end of a list leaves the last record
    // in place.
    DICCategoryRecord record_{};
};

// Takes the length from the caller, since the structs compared this way may hold zero bytes that
// would end a C string.
std::string Raw(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

// 16 + 4 + 4 + 84 = 108 bytes, the record length the tests give to BlockChainAnswer. The 16
// leading bytes are filler that no test looks at.
std::string CategoryRecord(uint32_t id, uint32_t kind, const std::string& text) {
    return std::string(16, 'x') + Le32(id) + Le32(kind) + Field(text, 84);
}

// Five 4-byte fields from 324 end at 344, where the key starts. The block length is passed in
// because it follows the key's text, not keyLength: 344 + 3 + 4 = 351 for "abc".
std::string OpenRequest(uint32_t length, uint32_t limit, int32_t keyLength, const std::string& key) {
    std::string fields = Le32(limit) + Le32(21) + Le32(3) + Le32(2) + Le32(static_cast<uint32_t>(keyLength));
    return RequestBlock(910, length, {{324, fields}, {344, key}});
}

TEST_F(CategoryListTest, OpenSendsTheKeyByItsTextAndTakesTheCount) {
    AnswerRule open("open", 910);
    open.Answer(332).U32(324, 5).U32(328, 9000).Then();
    open.Answer(332).U32(324, 6).U32(328, 2).Then();
    open.Answer(332).U32(324, 7).U32(328, 3).Then();
    // The id 8 and the count 4 are set on purpose: with 1 at offset 42 the client must ignore
    // both.
    open.Answer(332).U32(324, 8).U32(328, 4).I16(42, 1);
    StartServer(open.str());
    const uint64_t live = LiveSegments();
    uint32_t limit = 8001;
    uint32_t id = 99;
    Open("abc", 3, &limit, &id);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(id, 5u);
    EXPECT_EQ(limit, 9000u) << "the answer's count, whatever was sent";
    limit = 10;
    // A key length of 0 sends no key bytes, yet the block keeps the length 351 that the three
    // characters of "abc" give it.
    Open("abc", 0, &limit, &id);
    EXPECT_EQ(limit, 2u);
    limit = 11;
    Open("0123456789", 2, &limit, &id); // a key longer than its length word: no overrun (asan)
    EXPECT_EQ(id, 7u);
    limit = 12;
    // Old text in the buffer shows that the call clears the message even when it ends with rcode
    // 8.
    std::strcpy(msgText_, "old");
    Open("abc", 3, &limit, &id);
    EXPECT_EQ(rcode_, 8) << "the key search selected no category";
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(limit, 12u);
    EXPECT_STREQ(msgText_, "");
    EXPECT_EQ(LiveSegments(), live);
    // The third request carries all ten characters although its length word says 2, and its length
    // is 344 + 10 + 4 = 358.
    const std::vector<std::string> expected = {
        OpenRequest(351, 8001, 3, "abc"),
        OpenRequest(351, 10, 0, ""),
        OpenRequest(358, 11, 2, "0123456789"),
        OpenRequest(351, 12, 3, "abc"),
    };
    EXPECT_EQ(DictionaryBlocks(), expected);
}

TEST_F(CategoryListTest, ReadingsOverTwoBlocksOnePerDetailColumn) {
    AnswerRule get("get", 912);
    // 83 characters and the closing NUL fill the 84-byte text field exactly, so this is the
    // longest text that must come back whole.
    const auto blocks = std::vector<std::vector<std::string>>{
        {CategoryRecord(1, 0, "ONE"), CategoryRecord(2, 1, std::string(83, 'T'))}, {CategoryRecord(3, 2, "THREE")}};
    // The same chain answers all three readings of this test, so the later ones can show that a
    // reading starts over.
    BlockChainAnswer(get, blocks, 324, 108).Repeat("last");
    StartServer(get.str() + AnswerRule("close", 911).Answer(324).str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    std::vector<std::string> seen;
    std::vector<uint64_t> held;
    for (;;) {
        Get(1, &ca);
        if (rcode_ != 0)
            break;
        seen.push_back(std::to_string(record_.category_id) + "/" + std::to_string(record_.kind) + "/" +
                       record_.text);
        // Counts the segments the reading holds after each record. Both blocks arrive with the
        // first call, hence 2, 2, and then 1 once record 3 is taken from the second block.
        held.push_back(LiveSegments() - live);
    }
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"1/0/ONE", "2/1/" + std::string(83, 'T'), "3/2/THREE"}));
    EXPECT_EQ(held, (std::vector<uint64_t>{2, 2, 1})) << "the first block is freed when the reading moves on";
    EXPECT_EQ(record_.category_id, 3u) << "the end leaves the record";
    EXPECT_EQ(LiveSegments(), live);

    // Starts a second reading with detail column 2 and ends it early with op 2, while both blocks
    // are still held.
    Get(1, &ca, 2);
    Get(2, &ca);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live) << "a close in the middle frees the kept blocks";
    // Detail column 0 is accepted too, so the valid values are 0 to 2; the next test has 3
    // refused.
    Get(1, &ca, 0);
    EXPECT_EQ(record_.category_id, 1u) << "a new reading starts from the first record";
    Get(2, &ca);
    DICAPCloseCategory(cv_, &rcode_, 77, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // Four requests for the whole test: one for each of the three readings and one for the list's
    // close. Later records and op 2 are served from the kept blocks without a request.
    const auto sent = DictionaryBlocks();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0], RequestBlock(912, 436, {{324, Le32(21) + Le32(1) + Le32(77)}}));
    EXPECT_EQ(sent[1], RequestBlock(912, 436, {{324, Le32(21) + Le32(2) + Le32(77)}}));
    EXPECT_EQ(sent[2], RequestBlock(912, 436, {{324, Le32(21) + Le32(0) + Le32(77)}}));
    EXPECT_EQ(sent[3], RequestBlock(911, 436, {{332, Le32(77)}}));
}

TEST_F(CategoryListTest, RefusedReadingsAndAnEmptyList) {
    AnswerRule get("get", 912);
    // One answer for each reading below that reaches the server: two records, a block without a
    // record, and a server error.
    BlockChainAnswer(get, {{CategoryRecord(1, 0, "ONE"), CategoryRecord(2, 0, "TWO")}}, 324, 108).Then();
    BlockChainAnswer(get, {{}}, 324, 108).Then();
    get.Answer(400).ServerError(12, "LUM0012E", "list gone");
    StartServer(get.str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    // The cast turns -1 into 4294967295, so one upper bound refuses it just as it refuses 3.
    for (const uint32_t dtlcol : {3u, static_cast<uint32_t>(-1)}) {
        Get(1, &ca, dtlcol);
        EXPECT_EQ(rcode_, 16) << dtlcol;
        EXPECT_STREQ(msgText_, "");
    }
    EXPECT_TRUE(DictionaryBlocks().empty()) << "nothing sent";
    Get(1, &ca);
    ASSERT_NE(ca, nullptr);
    // Kept to show that refused calls neither free nor replace the reading in progress.
    void* const held = ca;
    Get(3, &ca);
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(ca, held) << "an unknown op leaves the reading";
    // The detail column is checked on a running reading as well, not just when the request is
    // built.
    Get(1, &ca, 5);
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(ca, held);
    // Record 2 follows record 1, so the two refused calls in between did not move the position.
    Get(1, &ca);
    EXPECT_EQ(record_.category_id, 2u);
    Get(1, &ca);
    EXPECT_EQ(rcode_, 10);
    Get(1, &ca);
    EXPECT_EQ(rcode_, 10) << "a first block without a record";
    EXPECT_EQ(ca, nullptr);
    // The server's code 12 reaches the caller as rcode 16, while its message text passes through.
    Get(1, &ca);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, "list gone");
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
}

TEST_F(CategoryListTest, CodesWithTheirDatesAndTraceLines) {
    TraceAll();
    DICDateInfo first{};
    DICDateInfo last{};
    // Different fill bytes for the two dates make a swap of start and end visible.
    std::memset(&first, 0x11, sizeof first);
    std::memset(&last, 0x22, sizeof last);
    AnswerRule code("code", 3224);
    // The code layout is hit at 324, text at 328 and id at 412 (328 + 84). The master answer adds
    // a name at 416, and the time answer has two 16-byte dates from 412 in place of the id.
    code.Answer(416).U32(324, 1).FText(328, 84, "C01").U32(412, 41);
    AnswerRule mas("mas", 3225);
    mas.Answer(500).U32(324, 1).FText(328, 84, "M01").U32(412, 42).FText(416, 84, "Master one");
    AnswerRule time("time", 3226);
    // The failing answer comes first so that the dates can be checked as untouched before the good
    // answer fills them.
    time.Answer(400).ServerError(8, "LUM0008E", "no category").Then();
    time.Answer(444).U32(324, 0).FText(328, 84, "T01").Bytes(412, Raw(&first, 16)).Bytes(428, Raw(&last, 16));
    StartServer(code.str() + mas.str() + time.str());
    // Starts at a value no answer holds, so the 1 read back must have been written by the call.
    uint32_t hit = 9;
    uint32_t id = 0;
    char text[84] = "";
    char name[84] = "";
    DICAPGetCategoryCode(cv_, &rcode_, 5, "REL1", 2, 3, &hit, text, &id, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(hit, 1u);
    EXPECT_STREQ(text, "C01");
    EXPECT_EQ(id, 41u);
    DICAPGetCategoryCodeMas(cv_, &rcode_, 5, "REL1", 2, 3, &hit, text, &id, name, msgId_, msgText_);
    EXPECT_STREQ(name, "Master one");
    EXPECT_EQ(id, 42u);
    DICDateInfo start{};
    DICDateInfo end{};
    // Preset so that a write by the failing call would show; the comparison below covers the start
    // date.
    std::memset(&start, 0x7F, sizeof start);
    std::memset(&end, 0x7E, sizeof end);
    const DICDateInfo startBefore = start;
    DICAPGetCategoryCodeTime(cv_, &rcode_, 5, "REL1", 2, 3, &hit, text, &start, &end, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(std::memcmp(&start, &startBefore, sizeof start), 0) << "a failing answer leaves the dates";
    DICAPGetCategoryCodeTime(cv_, &rcode_, 5, "REL1", 2, 3, &hit, text, &start, &end, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(hit, 0u) << "no hit is no failure";
    EXPECT_STREQ(text, "T01");
    EXPECT_EQ(std::memcmp(&start, &first, sizeof start), 0);
    EXPECT_EQ(std::memcmp(&end, &last, sizeof end), 0);
    // The three calls send the same fields and differ in their op, so one request is built with op
    // 0 and compared from byte 36 on. Its length is 324 + 4 + 40 + 4 + 4 = 376.
    const std::string request = RequestBlock(0, 376, {{324, Le32(5) + Field("REL1", 40) + Le32(2) + Le32(3)}});
    const auto sent = DictionaryBlocks();
    ASSERT_EQ(sent.size(), 4u);
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(sent[i].substr(36), request.substr(36)) << i;
    const std::string trace = NewTrace();
    // The three calls must trace the same start text and differ just in the module name.
    for (const char* module : {"VWGTCGCD", "VWGTCGMS", "VWGTCGTM"}) {
        const std::string m(module);
        EXPECT_NE(trace.find("<<" + m + "> start. relative_col_name=REL1,struct_level=2,category_seq=3"),
                  std::string::npos)
            << trace;
        EXPECT_NE(trace.find("<<" + m + ">> end. rcode=0"), std::string::npos) << trace;
    }
}

// The head shared by ops 914 and 915 takes 4 + 4 + 84 + 4 + 84 + 4 + 84 = 268 bytes. From 324 it
// ends at 592, where the count follows, and the records start at 596.
const std::string kHead = Le32(5) + Le32(21) + Field("REL", 84) + Le32(1) + Field("opt", 84) + Le32(2) +
                          Field("un", 84);

TEST_F(CategoryListTest, BlocksByteForByte) {
    std::string rules;
    for (uint16_t op : {913, 914, 916})
        rules += AnswerRule("r" + std::to_string(op), op).Answer(324).Repeat("last").str();
    StartServer(rules);
    DICAPMakeCategoryBlock(cv_, &rcode_, 5, 1, "opt", 2, "un", msgId_, msgText_);
    // With a count of 0 the pair pointer may be null. The block is then 600 long, and each pair
    // adds 8 bytes, so two pairs give 616.
    DICAPUpdCategoryBlock(cv_, &rcode_, 5, 21, "REL", 1, "opt", 2, "un", 0, nullptr, msgId_, msgText_);
    const DICCondCategory pairs[2] = {{11, 1}, {12, 0}};
    DICAPUpdCategoryBlock(cv_, &rcode_, 5, 21, "REL", 1, "opt", 2, "un", 2, pairs, msgId_, msgText_);
    DICCloseDateInfo close{};
    std::memset(&close, 0xA5, sizeof close);
    // Each date gets its own fill byte, so a date in the wrong slot changes the block.
    DICDateInfo d[4];
    for (int i = 0; i < 4; ++i)
        std::memset(&d[i], 0x31 + i, sizeof d[i]);
    // The arguments mix numbers, dates and texts, but the block groups them: six numbers, four
    // dates, two texts, the name, and the 24 bytes of the closing date last.
    DICAPUpdCategoryBlockTime(cv_, &rcode_, 5, 21, "REL", close, 101, d[0], d[1], 102, 103, d[2], "text one", 104,
                              d[3], "text two", msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    const std::vector<std::string> expected = {
        RequestBlock(913, 504, {{324, Le32(5) + Le32(1) + Field("opt", 84) + Le32(2) + Field("un", 84)}}),
        RequestBlock(914, 600, {{324, kHead + Le32(0)}}),
        RequestBlock(914, 616, {{324, kHead + Le32(2) + Le32(11) + Le32(1) + Le32(12) + Le32(0)}}),
        RequestBlock(916, 688,
                     {{324, Le32(5) + Le32(21) + Le32(101) + Le32(102) + Le32(103) + Le32(104) + Raw(&d[0], 16) +
                                Raw(&d[1], 16) + Raw(&d[2], 16) + Raw(&d[3], 16) + Field("text one", 84) +
                                Field("text two", 84) + Field("REL", 84) + Raw(&close, 24)}}),
    };
    EXPECT_EQ(DictionaryBlocks(), expected);
}

// At most 365 records a block, op 915 in every block, the total in every block; long values cut.
TEST_F(CategoryListTest, MasterChainAtItsBlockBoundary) {
    StartServer(AnswerRule("mas", 915).Answer(324).Repeat("last").str());
    // One more than a full block holds: 600 + 365 * 88 = 32720 bytes, where a record is an 84-byte
    // value and a 4-byte flag.
    std::vector<DICCondMaster> masters(366);
    for (size_t i = 0; i < masters.size(); ++i) {
        std::snprintf(masters[i].value, sizeof masters[i].value, "m%zu", i);
        masters[i].flag = static_cast<int32_t>(i);
        // The expected records have no place for these bytes, so a copy of the whole struct would
        // fail the comparison.
        std::memset(masters[i].unused, 'U', sizeof masters[i].unused);
    }
    std::memset(masters[0].value, 'V', sizeof masters[0].value); // 84 characters and no NUL
    // A count and the block lengths it must produce. A block without records still has the length
    // for one, 600 + 88 = 688, which is also the length of the second block for 366.
    struct Case {
        int32_t n;
        std::vector<uint32_t> lengths;
    } const cases[] = {{0, {688}}, {-1, {688}}, {-32768, {688}}, {365, {32720}}, {366, {32720, 688}}};
    const uint64_t live = LiveSegments();
    // DictionaryBlocks keeps the blocks of earlier cases, so this marks where the current case
    // begins.
    size_t seen = 0;
    for (const Case& c : cases) {
        DICAPUpdCategoryBlockMas(cv_, &rcode_, 5, 21, "REL", 1, "opt", 2, "un", c.n, masters.data(), msgId_,
                                 msgText_);
        ASSERT_EQ(rcode_, 0) << msgText_;
        const auto blocks = DictionaryBlocks();
        ASSERT_EQ(blocks.size(), seen + c.lengths.size()) << c.n;
        uint32_t first = 0;
        for (size_t b = 0; b < c.lengths.size(); ++b) {
            // A count of 0 or less: no record, and the records-in-block field carries the count.
            const uint32_t k = c.n <= 0 ? 0 : (c.lengths[b] - 600) / 88;
            // A negative count keeps its low 16 bits: -1 is sent as 65535 and -32768 as 32768.
            const auto inBlock = static_cast<uint16_t>(c.n <= 0 ? c.n : static_cast<int32_t>(k));
            std::string records;
            // The string is built from 83 counted bytes, not up to a NUL, so the first value
            // without a terminator is not read past its end. In the second block of 366, first is
            // 365.
            for (uint32_t i = 0; i < k; ++i)
                records += Field(std::string(masters[first + i].value, 83), 84) + Le32(first + i);
            // The total stands twice in each block, as 16 bits at 34 and as 32 bits after the
            // head. The last argument is 1 while another block follows.
            EXPECT_EQ(blocks[seen + b],
                      RequestBlock(915, c.lengths[b],
                                   {{34, Le16(static_cast<uint16_t>(c.n))},
                                    {312, Le16(inBlock)},
                                    {324, kHead + Le32(static_cast<uint32_t>(c.n)) + records}},
                                   b + 1 < c.lengths.size() ? 1 : 0))
                << c.n << " block " << b;
            first += k;
        }
        seen = blocks.size();
    }
    EXPECT_EQ(LiveSegments(), live) << "every block of the chain is freed";
}

TEST_F(CategoryListTest, MemoryAndRefusedCounts) {
    StartServer();
    const uint64_t live = LiveSegments();
    std::vector<DICCondMaster> masters(366);
    FailSegmentCall(1);
    DICAPUpdCategoryBlock(cv_, &rcode_, 5, 21, "REL", 1, "", 2, "", 0, nullptr, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, "Not enough memory. (VWUPBLK)");
    EXPECT_STREQ(msgId_, "");
    // 366 records need two blocks. When the second segment fails, the first must be freed and must
    // not have been sent, so the chain is built completely before it goes out.
    for (uint32_t n : {1u, 2u}) {
        FailSegmentCall(n);
        DICAPUpdCategoryBlockMas(cv_, &rcode_, 5, 21, "REL", 1, "", 2, "", 366, masters.data(), msgId_, msgText_);
        EXPECT_EQ(rcode_, 16);
        EXPECT_STREQ(msgText_, "Not enough memory. (VWUPBMS)") << n;
    }
    FailSegmentCall(1);
    uint32_t id = 3;
    uint32_t limit = 4;
    DICAPOpenCategory(cv_, &rcode_, &id, 21, 0, nullptr, 0, 0, 0, "", &limit, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(std::string(msgText_), kMemoryText);
    void* ca = nullptr;
    DICCategoryRecord record{};
    // A first block that cannot be had leaves ca null, so there is no reading left to close.
    FailSegmentCall(1);
    DICAPGetCategory(cv_, &rcode_, 1, &ca, 7, 21, 0, &record, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(ca, nullptr);
    FailSegmentCall(1);
    DICAPCloseCategory(cv_, &rcode_, 7, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    // The pair count may not be negative, unlike the master count, which is accepted down to
    // -32768.
    DICAPUpdCategoryBlock(cv_, &rcode_, 5, 21, "REL", 1, "", 2, "", -1, nullptr, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    DICAPUpdCategoryBlockMas(cv_, &rcode_, 5, 21, "REL", 1, "", 2, "", -32769, masters.data(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 16) << "the count does not fit the 16 bits of its block field";
    // masters holds 366 entries, so the count has to be refused before any record past them is
    // read.
    DICAPUpdCategoryBlockMas(cv_, &rcode_, 5, 21, "REL", 1, "", 2, "", 65536, masters.data(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 16) << "the total does not fit its u16";
    // Covers all calls above: neither a refused count nor a memory shortage lets a request out.
    EXPECT_TRUE(DictionaryBlocks().empty());
    EXPECT_EQ(LiveSegments(), live);
}

// An aggregation layout with drill-down on the road fixture: the category block of every control
// point, then the categories the drill starts from.
TEST_F(CategoryListTest, TheRoadFillsTheCategoryBlockAndFindsTheDrillCategories) {
    StartServer(RoadFixture());
    int32_t aggId = 0;
    DICAPBeginAggInfo(cv_, &rcode_, &aggId, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    // The begin call returns the id as signed, while the category calls take it unsigned.
    const auto agg = static_cast<uint32_t>(aggId);
    DICAPMakeCategoryBlock(cv_, &rcode_, agg, 1, "Other", 2, "Not in a category", msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    const DICCondCategory shops[2] = {{1, 0}, {2, 0}};
    DICAPUpdCategoryBlock(cv_, &rcode_, agg, 3, "SHOP", 1, "", 2, "", 2, shops, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // 400 values are 365 in the first block and 35 in the second, which the count of sent op 915
    // blocks confirms below.
    std::vector<DICCondMaster> items(400);
    for (size_t i = 0; i < items.size(); ++i)
        std::snprintf(items[i].value, sizeof items[i].value, "I%04zu", i);
    DICAPUpdCategoryBlockMas(cv_, &rcode_, agg, 4, "ITEM", 1, "", 2, "", 400, items.data(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // A zeroed date stands in all four date arguments; this step checks that the call goes
    // through, not what it stores.
    DICDateInfo month{};
    DICAPUpdCategoryBlockTime(cv_, &rcode_, agg, 7, "ORDER_DATE", DICCloseDateInfo{}, 1, month, month, 0, 0, month,
                              "", 0, month, "", msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(Sent(915), 2u) << "400 master values in two blocks";

    uint32_t hit = 0, id = 0;
    char code[84] = "", name[84] = "";
    DICAPGetCategoryCode(cv_, &rcode_, agg, "SHOP", 1, 1, &hit, code, &id, msgId_, msgText_);
    EXPECT_STREQ(code, "S01");
    DICAPGetCategoryCodeMas(cv_, &rcode_, agg, "ITEM", 1, 1, &hit, code, &id, name, msgId_, msgText_);
    EXPECT_STREQ(name, "Green tea");
    DICDateInfo start{}, end{};
    DICAPGetCategoryCodeTime(cv_, &rcode_, agg, "ORDER_DATE", 1, 1, &hit, code, &start, &end, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(start.year, 2024);
    EXPECT_EQ(start.month, 4);
    EXPECT_EQ(end.day, 30);
    EXPECT_EQ(hit, 1u);
}

} // namespace
} // namespace lumvw::testing
