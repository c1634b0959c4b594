// The category and base-line calls against the peer: record chains built one record per call and
// sent with the announced count's last record, the ids of updated definitions read back, records
// that no block takes, memory shortage at every segment, and the definitions read as a cursor list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ana_definition_calls.h"
#include "ana_runtime_test_support.h"

namespace lumvw::testing {
namespace {

// The owner 11, the second key 22 and the three numbers of a record are fixed here, so expected
// blocks can be written out. Add sends 1, 2, 3 and Update sends 4, 5, 6 after the category id.
class CategoryTest : public RuntimeTest {
protected:
    // count matters on the call that starts a chain, and the call that reaches it sends the chain
    // and sets chain to null. Without an id argument, the result goes to scratch.
    void Add(void** chain, int32_t count, const std::string& name, uint32_t* id = nullptr) {
        uint32_t scratch = 0;
        DICAPAddCategory(cv_, &rcode_, chain, 11, 22, count, id != nullptr ? id : &scratch, name.c_str(), 1, 2, 3,
                         msgId_, msgText_);
    }
    // Collects records as Add does, but after the send ca stays set and holds the returned ids
    // until Ids has read them.
    void Update(void** ca, int32_t count, uint32_t categoryId, const std::string& name) {
        DICAPUpdateCategory(cv_, &rcode_, ca, 11, 22, count, categoryId, name.c_str(), 4, 5, 6, msgId_, msgText_);
    }
    // Ids until rcode 10 (at most 10 calls).
    std::vector<uint32_t> Ids(void** ca) {
        // rcode_ keeps the result of the last call, so a test can tell the normal end, 10, from
        // another stop.
        std::vector<uint32_t> ids;
        for (int i = 0; i < 10; ++i) {
            uint32_t id = 0;
            DICAPGetCategoryID(cv_, &rcode_, ca, &id);
            if (rcode_ != 0)
                break;
            ids.push_back(id);
        }
        return ids;
    }
};

// The head of a chain block from 324: owner, second key, announced, appended, in block, bytes.
std::string Head(uint32_t owner, uint32_t key, uint32_t announced, uint32_t appended, uint32_t inBlock,
                 uint32_t bytes) {
    // Six 4-byte fields take 24 bytes, so the records of a block start at 348.
    return Le32(owner) + Le32(key) + Le32(announced) + Le32(appended) + Le32(inBlock) + Le32(bytes);
}

// The text slot is a 2-byte length and the text, filled up to a multiple of 4. With three numbers,
// "AREA" gives 12 + 8 = 20 bytes and an empty name 12 + 4 = 16.
std::string CategoryRecordBytes(const std::vector<uint32_t>& numbers, const std::string& name) {
    std::string out;
    for (uint32_t n : numbers)
        out += Le32(n);
    return out + PrefixedText(name);
}

// An id block of the update answer: count at 324, a counter at 328 the client resets, ids from 332.
AnswerRule& IdBlock(AnswerRule& rule, const std::vector<uint32_t>& ids, uint32_t length = 0, uint32_t count = 0) {
    // length and count replace the values derived from ids when they are not 0, which allows an
    // answer whose count disagrees with its block.
    rule.Block(length != 0 ? length : 332 + 4 * static_cast<uint32_t>(ids.size())).I16(40, 0);
    // The counter is sent as 5 so that a client that failed to reset it would start behind the
    // first ids.
    rule.U32(324, count != 0 ? count : static_cast<uint32_t>(ids.size())).U32(328, 5);
    for (size_t i = 0; i < ids.size(); ++i)
        rule.U32(332 + 4 * i, ids[i]);
    return rule;
}

TEST_F(CategoryTest, AnAnnouncedCountOfOneSendsAtOnce) {
    TraceAll();
    AnswerRule add("add", 901);
    // The answer is just long enough for the new id at 324.
    add.Answer(328).U32(324, 77);
    StartServer(add.str() + AnswerRule("base", 1001).Answer(324).str() + AnswerRule("del", 903).Answer(324).str());
    NewTrace();
    void* chain = nullptr;
    uint32_t id = 5;
    // With one record announced, the first call is also the last: it sends, returns the server's
    // id and ends the chain.
    Add(&chain, 1, "AREA", &id);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(id, 77u);
    EXPECT_EQ(chain, nullptr);
    // A base-line record with four empty texts: six numbers and four 4-byte slots.
    DICAPAddBaseline(cv_, &rcode_, &chain, 11, 22, 1, 1, 2, 3, 4, 5, "", 6, "", "", "", msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(chain, nullptr);
    DICAPDelCategory(cv_, &rcode_, 11, 77, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    // Six numbers take 24 bytes and four empty texts 16, the 40 bytes that the head reports.
    const std::string baseline = LongRecord({1, 2, 3, 4, 5, 6}) + std::string(16, '\0'); // four lengths of 0
    // Blocks go out at full size whatever they hold: 348 + 96 = 444 for categories and 348 + 480 =
    // 828 for base lines.
    const std::vector<std::string> expected = {
        RequestBlock(901, 444, {{324, Head(11, 22, 1, 1, 1, 20)}, {348, CategoryRecordBytes({1, 2, 3}, "AREA")}}),
        RequestBlock(1001, 828, {{324, Head(11, 22, 1, 1, 1, 40)}, {348, baseline}}),
        RequestBlock(903, 332, {{324, Le32(11) + Le32(77)}}),
    };
    EXPECT_EQ(DictionaryBlocks(), expected);
    const std::string lines = NewTrace();
    EXPECT_NE(lines.find("(DICAPAddCategory)sbuff\n----( size = 444 )----"), std::string::npos) << lines;
    EXPECT_NE(lines.find("(DICAPAddBaseline)sbuff\n----( size = 828 )----"), std::string::npos) << lines;
}

TEST_F(CategoryTest, EightyByteNamesFillABlockAndTheNextBlockHasOnlyTheOwner) {
    StartServer(AnswerRule("add", 901).Answer(328).U32(324, 78).str());
    void* chain = nullptr;
    const std::string eighty(80, 'C');
    uint32_t id = 9;
    // The record is 12 + 84 = 96 bytes and fills its block, so the next one needs a second block.
    Add(&chain, 3, eighty, &id);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(id, 0u) << "0 until the chain is sent";
    Add(&chain, 0, ""); // a name of 0 bytes takes a 4-byte slot; the count of later calls is not read
    EXPECT_EQ(rcode_, 0);
    EXPECT_TRUE(DictionaryBlocks().empty());
    // This is the third record, and three were announced by the first call, so the chain is sent
    // here although count is 0.
    Add(&chain, 0, "", &id);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(id, 78u);
    EXPECT_EQ(chain, nullptr);
    const std::string full = CategoryRecordBytes({1, 2, 3}, eighty);
    ASSERT_EQ(full.size(), 96u);
    const std::string empty = CategoryRecordBytes({1, 2, 3}, "");
    ASSERT_EQ(empty.size(), 16u);
    // The first head counts for the whole chain, 3 announced and 3 appended, but its last two
    // fields cover its own block. The second head repeats the owner and leaves the key and both
    // totals at 0.
    const std::vector<std::string> expected = {
        RequestBlock(901, 444, {{324, Head(11, 22, 3, 3, 1, 96)}, {348, full}}, 1),
        RequestBlock(901, 444, {{324, Head(11, 0, 0, 0, 2, 32)}, {348, empty + empty}}),
    };
    EXPECT_EQ(DictionaryBlocks(), expected);
}

TEST_F(CategoryTest, RecordsNoBlockTakesAndBadCounts) {
    StartServer();
    const uint64_t live = LiveSegments();
    void* chain = nullptr;
    FillMessages();
    Add(&chain, 1, std::string(200, 'C'));
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "");
    EXPECT_STRNE(msgText_, "");
    EXPECT_EQ(chain, nullptr);
    // 2 + 82 is already a multiple of 4, so the record is 12 + 84 = 96 bytes. One more character
    // makes it 12 + 88 = 100.
    Add(&chain, 2, std::string(82, 'C')); // 96 bytes: the largest record of an empty block
    EXPECT_EQ(rcode_, 0);
    ASSERT_NE(chain, nullptr);
    Add(&chain, 2, std::string(83, 'C'));
    EXPECT_EQ(rcode_, 16) << "a record too large ends the chain";
    EXPECT_EQ(chain, nullptr);
    DICAPAddBaseline(cv_, &rcode_, &chain, 1, 2, 3, 1, 4, 5, 6, 7, std::string(460, 'T').c_str(), 8, "", "", "",
                     msgId_, msgText_);
    EXPECT_EQ(rcode_, 16) << "24 + 464 + 3 x 4 bytes are more than 480";
    void* ca = nullptr;
    // An update block has 4096 bytes for records, and this one needs 16 + 4096 = 4112. The cursor
    // must be gone as well, since no block was started.
    Update(&ca, 1, 1, std::string(4093, 'U'));
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(ca, nullptr);
    // Count 0 is refused here because the call would start a chain; on a chain already started it
    // is accepted.
    Add(&chain, 0, "C");
    EXPECT_EQ(rcode_, 16) << "an announced count of 0 could never be sent";
    EXPECT_EQ(chain, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    EXPECT_TRUE(DictionaryBlocks().empty());
}

TEST_F(CategoryTest, UpdatedIdsAreReadOneByOne) {
    TraceAll();
    AnswerRule update("upd", 902);
    // These two blocks form one answer, which Then closes, so the ids must be read across a block
    // boundary.
    IdBlock(update, {101, 102});
    IdBlock(update, {103});
    update.Then();
    IdBlock(update, {201, 202}); // two ids for three announced
    update.Then();
    // The block is 340 long and has room for (340 - 332) / 4 = 2 ids, though its count says 5.
    IdBlock(update, {301, 302}, 340, 5); // a count that runs past its block
    update.Then().Answer(400).ServerError(8, "LUM8E", "owner gone");
    StartServer(update.str());
    NewTrace();
    void* ca = nullptr;
    EXPECT_TRUE(Ids(&ca).empty());
    EXPECT_EQ(rcode_, 10) << "no update: 10 at once";
    // The third call sends the chain, and ca must still be set after it because it now holds the
    // ids.
    const auto update3 = [&] {
        for (uint32_t i = 1; i <= 3; ++i) {
            Update(&ca, 3, i, "N" + std::to_string(i));
            EXPECT_EQ(rcode_, 0) << i << " " << msgText_;
            EXPECT_NE(ca, nullptr);
        }
    };
    update3();
    // Each record is four numbers and a 4-byte text slot, 20 bytes, so three make the 60 in the
    // head. An update block is 348 + 4096 = 4444 long.
    EXPECT_EQ(DictionaryBlocks().at(0),
              RequestBlock(902, 4444,
                           {{324, Head(11, 22, 3, 3, 3, 60)},
                            {348, CategoryRecordBytes({1, 4, 5, 6}, "N1") + CategoryRecordBytes({2, 4, 5, 6}, "N2") +
                                      CategoryRecordBytes({3, 4, 5, 6}, "N3")}}));
    FillMessages();
    // A new update on a cursor with unread ids is refused and must leave the cursor as it is, or
    // the ids would be lost.
    Update(&ca, 1, 9, "X");
    EXPECT_EQ(rcode_, 16) << "the ids are not read yet";
    ASSERT_NE(ca, nullptr);
    EXPECT_EQ(Ids(&ca), (std::vector<uint32_t>{101, 102, 103})) << "the counters at 328 start from 0";
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_TRUE(Ids(&ca).empty());
    EXPECT_EQ(rcode_, 10);

    update3();
    // The reading ends after the ids the answer holds, not after the three announced records.
    EXPECT_EQ(Ids(&ca), (std::vector<uint32_t>{201, 202}));
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    update3();
    // The reading stops at the end of the block and gives rcode 10 from there instead of following
    // the count of 5.
    EXPECT_EQ(Ids(&ca), (std::vector<uint32_t>{301, 302}));
    EXPECT_EQ(ca, nullptr);

    const uint64_t live = LiveSegments();
    Update(&ca, 2, 1, "N1");
    // The failure shows on the call that sends. It frees the cursor too, so the ids call below
    // finds nothing and answers 10.
    Update(&ca, 2, 2, "N2");
    EXPECT_EQ(rcode_, 8) << "the failed send";
    EXPECT_STREQ(msgText_, "owner gone");
    EXPECT_EQ(ca, nullptr);
    EXPECT_TRUE(Ids(&ca).empty());
    EXPECT_EQ(LiveSegments(), live);
    EXPECT_NE(NewTrace().find("(DICAPUpdCategory)sbuff\n----( size = 4444 )----"), std::string::npos);
}

TEST_F(CategoryTest, MemoryShortAtEverySegment) {
    StartServer(AnswerRule("add", 901).Answer(328).str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    // An update takes two segments before its first record is stored. Either failure gives rcode
    // 12 without a message, where the category block calls give 16 with one.
    for (uint32_t n : {1u, 2u}) { // the cursor, the first block
        FailSegmentCall(n);
        FillMessages();
        Update(&ca, 2, 1, "U");
        EXPECT_EQ(rcode_, 12) << n;
        EXPECT_STREQ(msgText_, "") << n;
        EXPECT_EQ(ca, nullptr) << n;
    }
    // This record takes 16 + 2004 = 2020 bytes and the next 16 + 2504 = 2520. Together they pass
    // 4096, so the second call has to take a new block.
    Update(&ca, 2, 1, std::string(2000, 'U'));
    ASSERT_EQ(rcode_, 0);
    FailSegmentCall(1); // the second block
    Update(&ca, 2, 2, std::string(2500, 'U'));
    EXPECT_EQ(rcode_, 12);
    EXPECT_EQ(ca, nullptr) << "chain and cursor freed";
    void* chain = nullptr;
    // Fills the first block, so that the short record after it needs the segment that fails.
    Add(&chain, 3, std::string(80, 'C'));
    FailSegmentCall(1);
    Add(&chain, 3, "C");
    EXPECT_EQ(rcode_, 12);
    EXPECT_EQ(chain, nullptr);
    FailSegmentCall(1);
    DICAPAddBaseline(cv_, &rcode_, &chain, 1, 2, 3, 1, 4, 5, 6, 7, "", 8, "", "", "", msgId_, msgText_);
    EXPECT_EQ(rcode_, 12);
    EXPECT_EQ(LiveSegments(), live);
    EXPECT_TRUE(DictionaryBlocks().empty());
}

TEST_F(CategoryTest, SendFailuresEndTheChain) {
    AnswerRule add("add", 901);
    // The first send gets an error answer without a text, the second loses its connection before
    // an answer.
    add.Answer(400).ServerError(-2, "LUM2E", "").Then().Close("before");
    StartServer(add.str());
    const uint64_t live = LiveSegments();
    void* chain = nullptr;
    uint32_t id = 5;
    Add(&chain, 1, "A", &id);
    // The server's code is passed on as it is, even when negative, and the id is set to 0.
    EXPECT_EQ(rcode_, -2);
    EXPECT_STREQ(msgId_, "") << "no text: no message";
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(chain, nullptr);
    Add(&chain, 1, "A", &id);
    // A broken connection gives rcode 20 and, unlike the empty server text above, a message of the
    // client's own.
    EXPECT_EQ(rcode_, 20);
    EXPECT_STRNE(msgText_, "");
    EXPECT_EQ(chain, nullptr);
    EXPECT_EQ(LiveSegments(), live);
}

TEST_F(CategoryTest, DefinitionsAreReadAsACursorList) {
    TraceAll();
    // Level 5 is high enough for the header size line but not for the dumps, which the last checks
    // expect to be absent.
    env_.Set("PUMCJLVL", "5");
    AnswerRule read("read", 904);
    // The first answer has no record, so the very first read must end with 10 and leave no cursor
    // behind.
    CursorAnswer(read, {{}}, 0, 340).Then();
    CursorAnswer(read,
                 {{CategoryRecordBytes({1, 10, 11, 12}, "EAST"), CategoryRecordBytes({2, 20, 21, 22}, "")},
                  {CategoryRecordBytes({3, 30, 31, 32}, std::string(300, 'W'))}},
                 0, 340);
    StartServer(read.str());
    NewTrace();
    void* ca = nullptr;
    uint32_t id = 0, v1 = 0, v2 = 0, v3 = 0;
    char name[LUMVW_TEXT_SIZE];
    DICAPReadCategory(cv_, &rcode_, 1, &ca, 11, &id, name, &v1, &v2, &v3, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10) << "no record";
    EXPECT_EQ(ca, nullptr);
    std::vector<std::string> names;
    // Three records and the end need four calls; the bound of five keeps a reading that never ends
    // from looping.
    for (int i = 0; i < 5; ++i) {
        DICAPReadCategory(cv_, &rcode_, 1, &ca, 11, &id, name, &v1, &v2, &v3, msgId_, msgText_);
        if (rcode_ != 0)
            break;
        names.push_back(name);
        EXPECT_EQ(v1, id * 10);
        EXPECT_EQ(v3, id * 10 + 2);
    }
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    // The 300-character name comes from the second block and is cut to 255 characters for the
    // caller's buffer.
    EXPECT_EQ(names, (std::vector<std::string>{"EAST", "", std::string(255, 'W')}));
    EXPECT_EQ(DictionaryBlocks().at(0), RequestBlock(904, 328, {{324, Le32(11)}}));
    const std::string lines = NewTrace();
    EXPECT_NE(lines.find("(DICAPReadCategory)size of header=340\n"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("(DICAPReadCategory)before dump"), std::string::npos) << "level 9";
    EXPECT_EQ(lines.find("answer block"), std::string::npos) << "level 9";
}

TEST_F(CategoryTest, TheInternalReadGivesNamesWhole) {
    AnswerRule read("read", 904);
    CursorAnswer(read, {{CategoryRecordBytes({3, 0, 0, 0}, std::string(300, 'W'))}}, 0, 340);
    StartServer(read.str());
    void* ca = nullptr;
    // Here the name is held in the record itself and not in a fixed buffer, so all 300 characters
    // must arrive.
    CategoryRecord r;
    EXPECT_TRUE(ReadCategory(cv_, &rcode_, 1, &ca, 11, &r, msgId_, msgText_));
    EXPECT_EQ(r.name, std::string(300, 'W'));
    EXPECT_EQ(r.categoryId, 3u);
    // The close returns false with rcode 0, so a caller must look at rcode to tell it from a
    // failure.
    EXPECT_FALSE(ReadCategory(cv_, &rcode_, 2, &ca, 11, &r, msgId_, msgText_));
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(ca, nullptr);
}

} // namespace
} // namespace lumvw::testing
