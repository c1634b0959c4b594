// The dictionary editing chains and the schema definitions from a resource against the peer:
// records byte for byte, the announced count, the caller's done flag, failures that free the chain.
#include <gtest/gtest.h>

#include <string>

#include "debug_trace.h"
#include "dic_frame.h"
#include "dictionary_test_support.h"
#include "error_log.h"
#include "road_fixture.h"

namespace lumvw::testing {
namespace {

// The closed chain block a request of `records` (record bytes) is sent as.
std::string ChainBlock(uint16_t op, uint32_t announced, uint32_t appended, const std::string& records,
                       uint32_t inBlock, uint32_t link = 0) {
    // The length is the 340-byte front plus the record bytes, so 16 bytes of records give 356.
    // Offsets 324 and 328 take the announced and appended counts, 332 the records in this block
    // and 336 their bytes. For a later block of a chain the caller passes 0 for both chain counts.
    return RequestBlock(op, static_cast<uint32_t>(340 + records.size()),
                        {{324, Le32(announced)},
                         {328, Le32(appended)},
                         {332, Le32(inBlock)},
                         {336, Le32(static_cast<uint32_t>(records.size()))},
                         {340, records}},
                        link);
}

// Holds the two variables a caller keeps between the calls of one chain. Each test gets a new
// pair, so it starts without a chain; the table and item suites below inherit them.
class EditTest : public DictionaryTest {
protected:
    void* anchor_ = nullptr;
    // Starting at -1 lets a test tell a flag that was not written from the 1 expected after a sent
    // request.
    int32_t done_ = -1;
};

TEST_F(EditTest, DictObjectRecordCarriesTheNamesOfItsKind) {
    StartServer(AnswerRule("open", 2121).Answer(324).Repeat("last").str() +
                AnswerRule("close", 2122).Answer(324).str());
    // The call passes all three names for each kind, so kinds 1, 2 and 7 also prove that surplus
    // names stay out of the record. A two-letter name takes 4 bytes, which makes the records 8,
    // 12, 16 and 8 bytes long.
    const struct {
        int32_t kind;
        std::string record;
    } cases[] = {
        {1, Le32(1) + PrefixedText("S1")},
        {2, Le32(2) + PrefixedText("S1") + PrefixedText("T1")},
        {3, Le32(3) + PrefixedText("S1") + PrefixedText("T1") + PrefixedText("I1")},
        {7, Le32(7) + PrefixedText("S1")},
    };
    size_t sent = 0;
    for (const auto& c : cases) {
        // Reset on each pass, since a 1 left by the previous kind would satisfy the check below.
        done_ = -1;
        DICAPOpenDictInfo(cv_, &rcode_, &anchor_, &done_, 1, c.kind, "S1", "T1", "I1", msgId_, msgText_);
        ASSERT_EQ(rcode_, 0) << c.kind << " " << msgText_;
        EXPECT_EQ(anchor_, nullptr);
        EXPECT_EQ(done_, 1);
        // An announced count of 1 makes the starting call the sending one as well, so each pass
        // must add exactly one block.
        ASSERT_EQ(DictionaryBlocks().size(), ++sent);
        EXPECT_EQ(DictionaryBlocks().back(), ChainBlock(2121, 1, 1, c.record, 1)) << c.kind;
    }
    // The item name may be null here because a record of kind 2 does not carry it.
    DICAPCloseDictInfo(cv_, &rcode_, &anchor_, &done_, 1, 2, "S1", "T1", nullptr, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0);
    EXPECT_EQ(DictionaryBlocks().back(), ChainBlock(2122, 1, 1, Le32(2) + PrefixedText("S1") + PrefixedText("T1"), 1));
}

// Three records announced by the first call: the later calls' counts are not looked at, nothing
// goes out before the third, and the records travel in call order.
TEST_F(EditTest, ChainOfThreeIsSentByItsLastCallInCallOrder) {
    StartServer(AnswerRule("drop", 2141).Answer(324).str());
    DICAPDropSchemaInfo(cv_, &rcode_, &anchor_, &done_, 3, "AB", msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    // An empty name still makes a record of its own and counts towards the three announced.
    DICAPDropSchemaInfo(cv_, &rcode_, &anchor_, &done_, 2, "", msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    EXPECT_NE(anchor_, nullptr);
    EXPECT_EQ(done_, -1) << "written only by the call that sends";
    EXPECT_TRUE(DictionaryBlocks().empty());
    DICAPDropSchemaInfo(cv_, &rcode_, &anchor_, &done_, 9, "CDEFG", msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(anchor_, nullptr);
    EXPECT_EQ(done_, 1);
    const std::string records = PrefixedText("AB") + PrefixedText("") + PrefixedText("CDEFG");
    // A text travels behind a two-byte length and is filled up to a multiple of four: "AB" is 2 +
    // 2 = 4, the empty text 2 becomes 4, and "CDEFG" 2 + 5 = 7 becomes 8.
    EXPECT_EQ(records.size(), 4u + 4u + 8u);
    ASSERT_EQ(DictionaryBlocks().size(), 1u);
    EXPECT_EQ(DictionaryBlocks()[0], ChainBlock(2141, 3, 3, records, 3));
}

TEST_F(EditTest, SchemaRecordsTakeTheirNumbersWhateverTheArgumentOrder) {
    StartServer(AnswerRule("create", 2111).Answer(324).str() + AnswerRule("alter", 2131).Answer(324).str() +
                AnswerRule("alterex", 2134).Answer(324).str());
    // Creation passes the two numbers between the texts, the alter calls pass 5 before and 6
    // behind them. The values differ, so a swapped pair would show in the blocks.
    DICAPCreateSchemaInfo(cv_, &rcode_, &anchor_, &done_, 1, "a", "bb", 5, 6, "ccc", msgId_, msgText_);
    ASSERT_EQ(rcode_, 0);
    DICAPAlterSchemaInfo(cv_, &rcode_, &anchor_, &done_, 1, 5, "a", "bb", "ccc", 6, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0);
    DICAPAlterSchemaInfoEx(cv_, &rcode_, &anchor_, &done_, 1, 5, "a", "bb", "ccc", "d", 6, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0);
    // Both numbers lead the record: 8 + 4 + 4 + 8 = 24 bytes. The Ex form appends "d" as a fourth
    // text and reaches 28.
    const std::string record = Le32(5) + Le32(6) + PrefixedText("a") + PrefixedText("bb") + PrefixedText("ccc");
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0], ChainBlock(2111, 1, 1, record, 1));
    EXPECT_EQ(blocks[1], ChainBlock(2131, 1, 1, record, 1));
    EXPECT_EQ(blocks[2], ChainBlock(2134, 1, 1, record + PrefixedText("d"), 1));
}

TEST_F(EditTest, ServerFailureWithAnEmptyTextLeavesTheMessagesEmpty) {
    StartServer(AnswerRule("create", 2111).Answer(324).ServerError(8, "LUM00008E", "").Then()
                    .Answer(324).ServerError(9, "LUM00009E", "refused").str());
    // The buffers are filled beforehand so that empty strings afterwards show that the call
    // cleared them.
    FillMessages();
    DICAPCreateSchemaInfo(cv_, &rcode_, &anchor_, &done_, 1, "a", "b", 1, 2, "c", msgId_, msgText_);
    // The server's rcode comes through unchanged, but its message id is dropped along with the
    // empty text.
    EXPECT_EQ(rcode_, 8);
    EXPECT_STREQ(msgId_, "");
    EXPECT_STREQ(msgText_, "");
    EXPECT_EQ(anchor_, nullptr);
    // The failed request left the anchor null, so the same variable starts a new chain. This
    // answer has a text, and so the id is delivered too.
    DICAPCreateSchemaInfo(cv_, &rcode_, &anchor_, &done_, 1, "a", "b", 1, 2, "c", msgId_, msgText_);
    EXPECT_EQ(rcode_, 9);
    EXPECT_STREQ(msgId_, "LUM00009E");
    EXPECT_STREQ(msgText_, "refused");
}

// A record larger than an empty block is refused and frees what the chain held so far.
TEST_F(EditTest, OversizeRecordFreesTheChain) {
    StartServer();
    // Taken before the first record, so that an equal count at the end proves the chain's segments
    // were all given back.
    const uint64_t live = LiveSegments();
    DICAPDropSchemaInfo(cv_, &rcode_, &anchor_, &done_, 2, "AB", msgId_, msgText_);
    ASSERT_EQ(rcode_, 0);
    const std::string big(32766, 'x'); // 32768 bytes with its length: fits
    // One more character makes 2 + 32767 = 32769 bytes, past the 32768 that an empty block can
    // take.
    const std::string bigger(32767, 'x');
    DICAPDropSchemaInfo(cv_, &rcode_, &anchor_, &done_, 2, bigger.c_str(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STRNE(msgText_, "");
    EXPECT_EQ(anchor_, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    // The long name fills 32768 bytes by itself, and the three empty texts add 4 each, which makes
    // 32780. The limit therefore applies to the sum of the texts, not to each one.
    DICAPCreateSchemaSite(cv_, &rcode_, &done_, nullptr, big.c_str(), "", 1, 2, "", "", 3, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16) << "four texts above an empty block";
    EXPECT_TRUE(DictionaryBlocks().empty());
}

TEST_F(EditTest, ChainAllocationFailureLeavesNothing) {
    StartServer();
    const uint64_t live = LiveSegments();
    // With its length and fill such a name takes 20004 bytes. Two need 40008, more than the 32768
    // of one block, so the second record has to ask for a new block.
    const std::string half(20000, 'h');
    DICAPDropSchemaInfo(cv_, &rcode_, &anchor_, &done_, 3, half.c_str(), msgId_, msgText_);
    ASSERT_EQ(rcode_, 0);
    // Armed only after the first record is stored, so the failure hits the growth of an existing
    // chain and the earlier segments have to be freed as well.
    FailSegmentCall(1);
    DICAPDropSchemaInfo(cv_, &rcode_, &anchor_, &done_, 3, half.c_str(), msgId_, msgText_);
    // A shortage in this chain gives 12 with an empty text, whereas the single schema site request
    // further down gives 16 with the memory text.
    EXPECT_EQ(rcode_, 12);
    EXPECT_STREQ(msgText_, "");
    EXPECT_EQ(anchor_, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    EXPECT_TRUE(DictionaryBlocks().empty());
}

TEST_F(EditTest, SchemaSiteCarriesItsNumbersInTheCounters) {
    StartServer(AnswerRule("site", 2209).Answer(324).str());
    int32_t job = 0;
    DICAPCreateSchemaSite(cv_, &rcode_, &done_, &job, "R", "S", 11, 12, "TTT", "", 13, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(done_, 1);
    EXPECT_NE(job, 0);
    // In this request the words at 324, 328 and 332 carry the caller's 11, 12 and 13 instead of
    // record counts, while 336 still holds the bytes used. The texts take 4 + 4 + 8 + 4 = 20
    // bytes, so the block is 360 long.
    const std::string texts = PrefixedText("R") + PrefixedText("S") + PrefixedText("TTT") + PrefixedText("");
    ASSERT_EQ(DictionaryBlocks().size(), 1u);
    EXPECT_EQ(DictionaryBlocks()[0], RequestBlock(2209, static_cast<uint32_t>(340 + texts.size()),
                                                  {{324, Le32(11)},
                                                   {328, Le32(12)},
                                                   {332, Le32(13)},
                                                   {336, Le32(static_cast<uint32_t>(texts.size()))},
                                                   {340, texts}}));
}

TEST_F(EditTest, SchemaSiteExCutsItsNamesToTheirFields) {
    StartServer(AnswerRule("siteex", 2265).Answer(324).Repeat("last").str());
    int32_t job = 0;
    // The numbers in long40 and long132 are the widths of the fields they overflow; the texts
    // themselves have 50 and 140 characters. name255 is the longest id that passes uncut.
    const std::string name255(255, 'n'), name300(300, 'm'), long40(50, 's'), long132(140, 'r');
    DICAPCreateSchemaSiteEx(cv_, &rcode_, &done_, &job, "RES", "SCM", name255.c_str(), 2, 3, 4, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    DICAPCreateSchemaSiteEx(cv_, &rcode_, &done_, &job, long132.c_str(), long40.c_str(), name300.c_str(), 2, 3, 4,
                            msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    // The fields follow each other without a gap: 324 + 132 = 456, 456 + 40 = 496, 496 + 256 =
    // 752, and three 4-byte numbers end at 764.
    EXPECT_EQ(blocks[0], RequestBlock(2265, 764,
                                      {{324, Field("RES", 132)},
                                       {456, Field("SCM", 40)},
                                       {496, name255},
                                       {752, Le32(2)},
                                       {756, Le32(3)},
                                       {760, Le32(4)}}));
    // A name that is too long keeps one byte less than its field: 131 of 132, 39 of 40 and 255 of
    // 256.
    EXPECT_EQ(blocks[1], RequestBlock(2265, 764,
                                      {{324, long132.substr(0, 131)},
                                       {456, long40.substr(0, 39)},
                                       {496, name300.substr(0, 255)},
                                       {752, Le32(2)},
                                       {756, Le32(3)},
                                       {760, Le32(4)}}));
}

TEST_F(EditTest, SchemaSiteExMemoryShortGivesTheText) {
    StartServer();
    int32_t job = 0;
    FailSegmentCall(1);
    DICAPCreateSchemaSiteEx(cv_, &rcode_, &done_, &job, "RES", "SCM", "ID", 2, 3, 4, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(std::string(msgText_), kMemoryText);
    EXPECT_TRUE(DictionaryBlocks().empty());
}

// ---- table editing ------------------------------------------------------------------------------

std::string TableHead(std::string_view scm, std::string_view tbl, std::string_view comm) {
    // The head ends with a zero word. For "SCM", "TBL" and an empty comment it takes 8 + 8 + 4 + 4
    // = 24 bytes.
    return PrefixedText(scm) + PrefixedText(tbl) + PrefixedText(comm) + Le32(0);
}
std::string ItemRecord(uint32_t base, std::string_view item, std::string_view heading = "H",
                       std::string_view comment = "", std::string_view unit = "U") {
    // All five numbers precede the texts, although the call passes the fifth behind them. A base
    // of 20 gives 21 to 25, so a number from another item or in the wrong place shows up in the
    // comparison.
    return Le32(base + 1) + Le32(base + 2) + Le32(base + 3) + Le32(base + 4) + Le32(base + 5) + PrefixedText(item) +
           PrefixedText(heading) + PrefixedText(comment) + PrefixedText(unit);
}

// Wraps the long table creation call with fixed schema and table names. Its default heading,
// comment and unit are the ones ItemRecord assumes, so a test names only what it varies.
class TableEditTest : public EditTest {
protected:
    void Create(const char* tblcomm, int32_t rownum, int32_t itemnum, const char* item, uint32_t base,
                const char* heading = "H", const char* comment = "", const char* unit = "U") {
        DICAPCreateTableInfo(cv_, &rcode_, &anchor_, &done_, "SCM", "TBL", tblcomm, rownum, itemnum, item,
                             static_cast<int32_t>(base + 1), static_cast<int32_t>(base + 2),
                             static_cast<int32_t>(base + 3), static_cast<int32_t>(base + 4), heading, comment, unit,
                             static_cast<int32_t>(base + 5), msgId_, msgText_);
    }
};

// The head and rownum come from the starting call and count in the bytes, not among the records.
TEST_F(TableEditTest, CreateTableInfoSendsItsHeadFromTheFirstCall) {
    StartServer(AnswerRule("create", 2112).Answer(324).Repeat("last").str());
    Create("comment", 77, 1, "I1", 0);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(done_, 1);
    EXPECT_EQ(anchor_, nullptr);
    // The head takes 8 + 8 + 12 + 4 = 32 bytes and the item 20 + 4 * 4 = 36, together 68, so the
    // block length is 408. The three record counts stay at 1 because the head is not a record.
    std::string data = TableHead("SCM", "TBL", "comment") + ItemRecord(0, "I1");
    ASSERT_EQ(DictionaryBlocks().size(), 1u);
    EXPECT_EQ(DictionaryBlocks()[0],
              RequestBlock(2112, static_cast<uint32_t>(340 + data.size()),
                           {{316, Le32(77)},
                            {324, Le32(1)},
                            {328, Le32(1)},
                            {332, Le32(1)},
                            {336, Le32(static_cast<uint32_t>(data.size()))},
                            {340, data}}));

    // Each of the three calls brings its own comment and rownum, but just "first" and 5 may appear
    // in the request.
    Create("first", 5, 3, "A", 10);
    Create("second", 6, 3, "BB", 20);
    // The one block is still that of the earlier request: two of three announced items must not
    // send anything.
    EXPECT_EQ(DictionaryBlocks().size(), 1u);
    Create("third", 7, 3, "CCC", 30);
    ASSERT_EQ(rcode_, 0) << msgText_;
    // This comes to 28 + 36 + 36 + 40 = 140 bytes; the last item is longer because "CCC" needs 8
    // bytes with its length.
    data = TableHead("SCM", "TBL", "first") + ItemRecord(10, "A") + ItemRecord(20, "BB") + ItemRecord(30, "CCC");
    ASSERT_EQ(DictionaryBlocks().size(), 2u);
    EXPECT_EQ(DictionaryBlocks()[1],
              RequestBlock(2112, static_cast<uint32_t>(340 + data.size()),
                           {{316, Le32(5)},
                            {324, Le32(3)},
                            {328, Le32(3)},
                            {332, Le32(3)},
                            {336, Le32(static_cast<uint32_t>(data.size()))},
                            {340, data}}));
}

// The head takes room of the first block: an item that fills the rest stays, the next one opens
// a second block, and both go out as one request.
TEST_F(TableEditTest, HeadAndAnExactFillShareTheFirstBlock) {
    StartServer(AnswerRule("create", 2112).Answer(324).str());
    const std::string head = TableHead("SCM", "TBL", "");
    // The length is chosen to fill the block exactly: 24 for the head, 20 for the numbers, 32710 +
    // 2 for this name and 3 * 4 for the empty texts make 32768.
    const std::string longItem(32710, 'i');
    const std::string fill = ItemRecord(0, longItem, "", "", "");
    ASSERT_EQ(head.size() + fill.size(), kChainRecordMax);
    Create("", 1, 2, longItem.c_str(), 0, "", "", "");
    // Not a byte is left in the first block, so this item opens the second one. It also reaches
    // the announced count of 2 and sends the chain.
    Create("", 1, 2, "x", 0);
    ASSERT_EQ(rcode_, 0) << msgText_;
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    // The full block is 340 + 32768 = 33108 bytes long, and its link word is 1 because another
    // block follows. The counts at 324 and 328 cover both blocks, the 1 at 332 this block alone.
    EXPECT_EQ(blocks[0], RequestBlock(2112, 33108,
                                      {{316, Le32(1)},
                                       {324, Le32(2)},
                                       {328, Le32(2)},
                                       {332, Le32(1)},
                                       {336, Le32(kChainRecordMax)},
                                       {340, head + fill}},
                                      1));
    // The later block repeats the op code but neither the head nor rownum, and has 0 for both
    // chain counts and for its link.
    EXPECT_EQ(blocks[1], ChainBlock(2112, 0, 0, ItemRecord(0, "x"), 1));
    EXPECT_TRUE(WaitAnswered("create", 1));
}

TEST_F(TableEditTest, AlterAndDropRecords) {
    StartServer(AnswerRule("alter", 2132).Answer(324).str() + AnswerRule("drop", 2142).Answer(324).str());
    // The numbers 3 and 4 stand at opposite ends of the texts in the call but side by side at the
    // front of the record, which takes 8 + 4 + 4 + 8 + 8 = 32 bytes.
    DICAPAlterTableInfo(cv_, &rcode_, &anchor_, &done_, 1, 3, "a", "", "ccc", "dddd", 4, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    DICAPDropTableInfo(cv_, &rcode_, &anchor_, &done_, 1, "AB", "CDE", msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    const std::string drop = PrefixedText("AB") + PrefixedText("CDE");
    // "AB" takes 4 bytes, and "CDE" goes from 5 to 8.
    EXPECT_EQ(drop.size(), 12u);
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], ChainBlock(2132, 1, 1,
                                    Le32(3) + Le32(4) + PrefixedText("a") + PrefixedText("") + PrefixedText("ccc") +
                                        PrefixedText("dddd"),
                                    1));
    EXPECT_EQ(blocks[1], ChainBlock(2142, 1, 1, drop, 1));
}

// After the hand-over the anchor is clear also when the peer closes the connection.
TEST_F(TableEditTest, AnchorIsClearWhenTheTransferFails) {
    StartServer(AnswerRule("drop", 2142).Close("before").str());
    DICAPDropTableInfo(cv_, &rcode_, &anchor_, &done_, 1, "AB", "CDE", msgId_, msgText_);
    // Any rcode but 0 will do here; the test pins the state of the anchor, not the kind of
    // transfer error.
    EXPECT_NE(rcode_, 0);
    EXPECT_EQ(anchor_, nullptr);
}

TEST_F(TableEditTest, SingleCreationRequests) {
    StartServer(AnswerRule("site", 2266).Answer(324).str() + AnswerRule("x", 2286).Answer(324).str() +
                AnswerRule("xx", 2288).Answer(324).str());
    int32_t job = 0;
    // One 200-character name overflows two different fields: it is cut to 39 in the 40 bytes at
    // 496 of the first request and to 135 in the 136 bytes at 996 of the second.
    const std::string longName(200, 't');
    DICAPCreateTableSiteEx(cv_, &rcode_, &done_, &job, "RES", "SCM", longName.c_str(), msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(done_, 1);
    DICAPCreateTblInfoX(cv_, &rcode_, &done_, &job, "DS", 2, 1, "SCM", "ALIAS", "ID", 3, 4, longName.c_str(),
                        msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    // This form has no done flag and no job id, so its outcome shows in the rcode and the messages
    // alone.
    DICAPCreateTableInfoXX(cv_, &rcode_, "t1", 1, "t2", "t3", "t4", 2, 3, "t5", "t6", msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0], RequestBlock(2266, 536, {{324, "RES"}, {456, "SCM"}, {496, longName.substr(0, 39)}}));
    // The fields follow the order of the arguments, with the numbers between the names at 456,
    // 460, 988 and 992. The last name starts at 996 and its 136 bytes end the block at 1132.
    EXPECT_EQ(blocks[1], RequestBlock(2286, 1132,
                                      {{324, "DS"},
                                       {456, Le32(2)},
                                       {460, Le32(1)},
                                       {464, "SCM"},
                                       {596, "ALIAS"},
                                       {728, "ID"},
                                       {988, Le32(3)},
                                       {992, Le32(4)},
                                       {996, longName.substr(0, 135)}}));
    // Again in argument order. The texts t1 to t6 all differ, so two exchanged fields could not go
    // unnoticed.
    EXPECT_EQ(blocks[2], RequestBlock(2288, 1380,
                                      {{324, "t1"},
                                       {456, Le32(1)},
                                       {460, "t2"},
                                       {592, "t3"},
                                       {724, "t4"},
                                       {980, Le32(2)},
                                       {984, Le32(3)},
                                       {988, "t5"},
                                       {1120, "t6"}}));
}

// ---- item editing -------------------------------------------------------------------------------

std::string HeadedItem(uint32_t base, std::string_view item) {
    std::string r;
    // The seven numbers come before the five texts. With "I1" the record is 28 + 5 * 4 = 48 bytes.
    for (uint32_t i = 1; i <= 7; ++i)
        r += Le32(base + i);
    return r + PrefixedText(item) + PrefixedText("t2") + PrefixedText("t3") + PrefixedText("") + PrefixedText("t5");
}

// Adds the job id and wrappers for two calls with long argument lists. The fixed texts in AlterEx
// are those that HeadedItem expects, so the two must be changed together.
class ItemEditTest : public EditTest {
protected:
    int32_t job_ = 0;
    void AlterEx(int32_t count, const char* scm, const char* tbl, const char* item, int32_t base) {
        // The numbers are spread over the argument list: base + 1 and + 2 before the names, + 3 to
        // + 6 in the middle and + 7 at the end. HeadedItem expects them in rising order, which
        // checks how they are gathered.
        DICAPAlterItemInfoEx(cv_, &rcode_, &job_, &done_, &anchor_, count, base + 1, base + 2, scm, tbl, item, "t2",
                             base + 3, base + 4, base + 5, base + 6, "t3", "", "t5", base + 7, msgId_, msgText_);
    }
    void Kind(int32_t kind, int32_t* value) {
        // The values 1, 2, "yyyy/mm", 3, 4 and 5 are passed whatever the kind, so a test can see
        // when the request leaves them out.
        DICAPAlterItemKindEx(cv_, &rcode_, "ALIAS", "TBL", "ITEM", kind, 1, 2, "yyyy/mm", 3, 4, 5, 6, value, msgId_,
                             msgText_);
    }
};

TEST_F(ItemEditTest, AlterItemInfoExWritesItsHeadOnceAndTheCallersJob) {
    StartServer(AnswerRule("alterex", 2135).Answer(324).str());
    AlterEx(2, "SCM", "TBL", "I1", 0);
    ASSERT_EQ(rcode_, 0);
    EXPECT_TRUE(DictionaryBlocks().empty());
    // The count 5 and the names "OTHER" and "X" must leave no trace, since the first call has
    // fixed both the head and the number of records.
    AlterEx(5, "OTHER", "X", "I2", 10);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(anchor_, nullptr);
    EXPECT_EQ(done_, 1);
    EXPECT_NE(job_, 0) << "the job id goes to the caller";
    const std::string head = PrefixedText("SCM") + PrefixedText("TBL");
    // The head takes 16 bytes and each item 48, together 112, so the length is 452 while the
    // counts say 2.
    const std::string data = head + HeadedItem(0, "I1") + HeadedItem(10, "I2");
    ASSERT_EQ(DictionaryBlocks().size(), 1u);
    EXPECT_EQ(DictionaryBlocks()[0],
              RequestBlock(2135, static_cast<uint32_t>(340 + data.size()),
                           {{324, Le32(2)},
                            {328, Le32(2)},
                            {332, Le32(2)},
                            {336, Le32(static_cast<uint32_t>(data.size()))},
                            {340, data}}));
}

TEST_F(ItemEditTest, AlterItemSiteCarriesItsSelectorsAndHeadText) {
    StartServer(AnswerRule("site", 2213).Answer(324).str());
    // The two selectors go into 16-bit fields, so 0x12345 keeps only 0x2345 and -1 becomes 0xFFFF.
    DICAPAlterItemSite(cv_, &rcode_, &job_, &done_, &anchor_, 1, 1, 2, "HEAD", 0x12345, -1, "SCM", "TBL", "I1", "t2",
                       3, 4, 5, 6, "t3", "", "t5", 7, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    // "HEAD" joins the schema and table names in front of the first item: 24 + 48 = 72 bytes, for
    // a block length of 412.
    const std::string data = PrefixedText("SCM") + PrefixedText("TBL") + PrefixedText("HEAD") + HeadedItem(0, "I1");
    ASSERT_EQ(DictionaryBlocks().size(), 1u);
    EXPECT_EQ(DictionaryBlocks()[0],
              RequestBlock(2213, static_cast<uint32_t>(340 + data.size()),
                           {{320, Le16(0x2345)},
                            {322, Le16(0xFFFF)},
                            {324, Le32(1)},
                            {328, Le32(1)},
                            {332, Le32(1)},
                            {336, Le32(static_cast<uint32_t>(data.size()))},
                            {340, data}}));
}

TEST_F(ItemEditTest, PlainItemRecordSizes) {
    StartServer(AnswerRule("alter", 2133).Answer(324).str() + AnswerRule("drop", 2143).Answer(324).str());
    DICAPAlterItemInfo(cv_, &rcode_, &anchor_, &done_, 1, 9, "", "", "", "", "", "", "", msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    DICAPDropItemInfo(cv_, &rcode_, &anchor_, &done_, 1, "AB", "CDE", "", msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    // A zero word that the call has no argument for follows the 9. With seven empty texts of 4
    // bytes each, 8 + 28 = 36 is the smallest such record.
    std::string alter = Le32(9) + Le32(0);
    for (int i = 0; i < 7; ++i)
        alter += PrefixedText("");
    // The empty item name still takes its 4 bytes: 4 + 8 + 4 = 16.
    const std::string drop = PrefixedText("AB") + PrefixedText("CDE") + PrefixedText("");
    EXPECT_EQ(alter.size(), 36u);
    EXPECT_EQ(drop.size(), 16u);
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], ChainBlock(2133, 1, 1, alter, 1));
    EXPECT_EQ(blocks[1], ChainBlock(2143, 1, 1, drop, 1));
}

TEST_F(ItemEditTest, AlterItemKindSendsTheTimeFieldsOnlyForKindFive) {
    // The answers are used in turn, and the last one serves both failing calls at the end. The -3
    // checks that the 16-bit value at 320 keeps its sign when it reaches the caller's 32-bit
    // variable.
    StartServer(AnswerRule("kind", 2267).Answer(324).I16(320, -3).Then().Answer(324).I16(320, 4).Then()
                    .Answer(324).ServerError(8, "LUM00008E", "no such item").Repeat("last").str());
    // None of the answers holds 99, so an untouched variable would be noticed.
    int32_t value = 99;
    Kind(5, &value);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(value, -3);
    Kind(4, &value);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(value, 4);
    const std::vector<FieldBytes> names = {{324, "ALIAS"}, {364, "TBL"}, {404, "ITEM"}};
    auto fields = names;
    // Kind 5 adds the fields from 448 to 488 between the kind and the last number at 492.
    fields.insert(fields.end(), {{444, Le32(5)},
                                 {448, Le32(1)},
                                 {452, Le32(2)},
                                 {456, "yyyy/mm"},
                                 {480, Le32(3)},
                                 {484, Le32(4)},
                                 {488, Le32(5)},
                                 {492, Le32(6)}});
    // Kind 4 was given the same arguments, yet only the kind and the last number are expected. The
    // length stays 500 because the fields keep their places.
    auto four = names;
    four.insert(four.end(), {{444, Le32(4)}, {492, Le32(6)}});
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], RequestBlock(2267, 500, fields));
    EXPECT_EQ(blocks[1], RequestBlock(2267, 500, four));

    Kind(4, &value);
    // The server's 8 reaches the caller as 16, with id and text passed on. The value is set to 0
    // and does not keep the 4 of the call before.
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(value, 0);
    EXPECT_STREQ(msgId_, "LUM00008E");
    EXPECT_STREQ(msgText_, "no such item");
    // Clears the 16 of the previous call, so that the next check sees a newly written rcode. The
    // form without Ex has no value to return but reports the failure in the same way.
    rcode_ = -1;
    DICAPAlterItemKind(cv_, &rcode_, "ALIAS", "TBL", "ITEM", 4, 0, 0, "", 0, 0, 0, 6, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "LUM00008E");
    EXPECT_STREQ(msgText_, "no such item");
}

TEST_F(ItemEditTest, AlterItemKindMemoryShort) {
    StartServer();
    int32_t value = 99;
    FailSegmentCall(1);
    Kind(5, &value);
    EXPECT_EQ(rcode_, 16);
    // A shortage also resets the caller's value, here from 99 to 0, just as a server failure does.
    EXPECT_EQ(value, 0);
    EXPECT_EQ(std::string(msgText_), kMemoryText);
    EXPECT_TRUE(DictionaryBlocks().empty());
}

// ---- temporary tables ---------------------------------------------------------------------------

TEST_F(EditTest, CreateTemporaryTableLayout) {
    StartServer(AnswerRule("create", 2229).Answer(324).Then().Answer(324).ServerError(8, "LUM00008E", "").str());
    const std::string longText(300, 'z');
    DICAPCreateTemporaryTable(cv_, &rcode_, "TMP1", longText.c_str(), -2, 4096, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    ASSERT_EQ(DictionaryBlocks().size(), 1u);
    // The text field runs from 364 to 624, 260 bytes, and keeps 259 characters. The number -2 is
    // sent as its 32-bit pattern 0xFFFFFFFE.
    EXPECT_EQ(DictionaryBlocks()[0], RequestBlock(2229, 632,
                                                  {{324, "TMP1"},
                                                   {364, longText.substr(0, 259)},
                                                   {624, Le32(0xFFFFFFFE)},
                                                   {628, Le32(4096)}}));
    FillMessages();
    DICAPCreateTemporaryTable(cv_, &rcode_, "TMP1", "", 1, 1, msgId_, msgText_);
    // Here the server's 8 is handed on as it is, unlike in the item kind call, which turns it into
    // 16.
    EXPECT_EQ(rcode_, 8);
    EXPECT_STREQ(msgId_, "");
    EXPECT_STREQ(msgText_, "");
}

TEST_F(EditTest, CheckTemporaryTableWritesItsResultOnlyOnSuccess) {
    // The second answer carries a 9 next to its error, so a result copied without regard to the
    // rcode would be caught.
    StartServer(AnswerRule("check", 2230).Answer(328).U32(324, 3).Then()
                    .Answer(328).U32(324, 9).ServerError(8, "LUM00008E", "").str());
    int32_t result = -1;
    DICAPCheckTemporaryTable(cv_, &rcode_, "TMP1", &result, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(result, 3);
    // The request is the 40-byte name field at 324 and nothing more, which gives 364.
    EXPECT_EQ(DictionaryBlocks().at(0), RequestBlock(2230, 364, {{324, "TMP1"}}));
    result = -1;
    FillMessages();
    DICAPCheckTemporaryTable(cv_, &rcode_, "TMP1", &result, msgId_, msgText_);
    EXPECT_EQ(rcode_, 8);
    EXPECT_STREQ(msgId_, "");
    EXPECT_STREQ(msgText_, "");
    EXPECT_EQ(result, -1);
    FailSegmentCall(1);
    DICAPCheckTemporaryTable(cv_, &rcode_, "TMP1", &result, msgId_, msgText_);
    // A shortage gives 80 in this call, not the 16 of the item kind request or the 12 of a chain,
    // so callers cannot test for one common code.
    EXPECT_EQ(rcode_, 80);
    EXPECT_EQ(std::string(msgText_), kMemoryText);
    EXPECT_EQ(result, -1);
    // The third call failed before sending, so the peer has seen two requests.
    EXPECT_EQ(DictionaryBlocks().size(), 2u);
}

// Without a current path the last record sends nothing and frees the chain; the single requests
// end as their exchange says (4 asynchronous, reqstr's 16 with empty texts synchronous).
TEST_F(ItemEditTest, WithoutAPath) {
    StartServer();
    // Stored while the path still exists, so that a chain is waiting when the next step takes the
    // path away.
    DICAPDropItemInfo(cv_, &rcode_, &anchor_, &done_, 2, "A", "B", "C", msgId_, msgText_);
    ASSERT_EQ(rcode_, 0);
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    // Later checks compare with this count to show that none of the three calls after the stop
    // reached the peer.
    const size_t before = DictionaryBlocks().size();
    FillMessages();
    DICAPDropItemInfo(cv_, &rcode_, &anchor_, &done_, 2, "A", "B", "C", msgId_, msgText_);
    EXPECT_EQ(rcode_, 4);
    EXPECT_STREQ(msgId_, "");
    EXPECT_STREQ(msgText_, "");
    EXPECT_EQ(anchor_, nullptr);
    // Read after the chain is gone, so the comparison below covers the item kind request alone.
    const uint64_t live = LiveSegments();
    int32_t value = 99;
    Kind(5, &value);
    EXPECT_EQ(rcode_, 4);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(LiveSegments(), live);
    FillMessages();
    DICAPCreateTableInfoXX(cv_, &rcode_, "t1", 1, "t2", "t3", "t4", 2, 3, "t5", "t6", msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "");
    EXPECT_STREQ(msgText_, "");
    EXPECT_EQ(DictionaryBlocks().size(), before);
}

// ---- traces and the road fixture -----------------------------------------------------------------

TEST_F(ItemEditTest, TraceLinesAndDumps) {
    const std::string trace = dir_.path() + "/trace.log";
    env_.Set("PUMCJDBG", trace);
    env_.Set("PUMCJLVL", "4");
    env_.Set("QD_LOG_DUMP", "1");
    env_.Set("QD_LOG_DIRECTORY", dir_.path());
    // The settings must be in place before these resets, and the resets must come before the first
    // traced call.
    lumc::ResetDebugTraceForTest();
    lumc::ResetErrorLogForTest();
    StartServer(AnswerRule("alterex", 2135).Answer(324).str() + AnswerRule("kind", 2267).Answer(324).str() +
                AnswerRule("tmp", 2229).Answer(324).str());
    AlterEx(1, "SCM", "TBL", "I1", 0);
    EXPECT_EQ(rcode_, 0) << msgText_;
    int32_t value = 0;
    Kind(4, &value);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPCreateTemporaryTable(cv_, &rcode_, "TMP1", "", 3, 4, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // Two files are read because the VW lines are looked for in the trace and the DICAP lines in
    // the dump log.
    const std::string debug = ReadAll(trace);
    const std::string dump = ReadAll(dir_.path() + "/LumcD_.log");
    for (const char* line : {"(VWALITEX) start. scmname=SCM,tblname=TBL,itemname=I1", "(VWALITEX) end. rcode=0",
                             "<<VWALITEX>> sbuff", "<<VWCRTMTB>> start. tablename=TMP1 owner=3 size=4",
                             "<<VWCRTMTB>> end. rcode=0\n"})
        EXPECT_NE(debug.find(line), std::string::npos) << line << "\n" << debug;
    // The values 3, 4 and 5 are logged as passed, even though a request of kind 4 does not send
    // them.
    for (const char* line : {"(DICAPAlterItemKind) start. SchemaAliasName=ALIAS TableName=TBL ItemName=ITEM ItemKind=4",
                             "(DICAPAlterItemKind) start. ItemAggNum=3 ItemAggMonth=4 ItemAggDay=5 ItemExprKind=6",
                             "(DICAPAlterItemKind) end. rcode=0", "(DICAPCreateTemporaryTable) end. rcode=0"})
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
    // Reset once more so that this test's trace settings do not carry over into the tests that
    // follow.
    lumc::ResetDebugTraceForTest();
    lumc::ResetErrorLogForTest();
}

// An administration tool's editing round on the road fixture: open, define a table of two items,
// change an item's kind, make and check a temporary table, close.
TEST_F(ItemEditTest, AdministrationRoundOnTheRoadFixture) {
    StartServer(RoadFixture());
    // With a count of 1 the chain is sent at once and the anchor is null again, so the table chain
    // below can use the same variable.
    DICAPOpenDictInfo(cv_, &rcode_, &anchor_, &done_, 1, 2, "DREXWDB", "R4001", nullptr, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    int32_t job = 0;
    DICAPCreateSchemaSiteEx(cv_, &rcode_, &done_, &job, "CSV", "DREXWDB", "DREXWDB", 8, 1, 0, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    // Both calls announce 2 items: the first only fills the chain, the second sends it. The rcode
    // must be 0 after each.
    for (const char* item : {"ITEM1", "ITEM2"}) {
        DICAPCreateTableInfo(cv_, &rcode_, &anchor_, &done_, "DREXWDB", "R4001", "road", 120, 2, item, 1, 2, 3, 4,
                             item, "", "", 5, msgId_, msgText_);
        ASSERT_EQ(rcode_, 0) << msgText_;
    }
    EXPECT_EQ(anchor_, nullptr);
    int32_t value = 0;
    Kind(4, &value);
    ASSERT_EQ(rcode_, 0) << msgText_;
    // The 1 comes from the fixture's answer and replaces the 0 set above.
    EXPECT_EQ(value, 1);
    DICAPCreateTemporaryTable(cv_, &rcode_, "TMP1", "road", 1, 10, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    int32_t result = 0;
    DICAPCheckTemporaryTable(cv_, &rcode_, "TMP1", &result, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(result, 1);
    DICAPCloseDictInfo(cv_, &rcode_, &anchor_, &done_, 1, 2, "DREXWDB", "R4001", nullptr, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    // Seven requests for eight calls: open, schema site, one for the table with its two items,
    // item kind, temporary table creation, its check, and close.
    EXPECT_EQ(DictionaryBlocks().size(), 7u);
}

} // namespace
} // namespace lumvw::testing
