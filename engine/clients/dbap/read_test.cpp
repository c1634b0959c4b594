// Reading a server cursor: the null bitmap, the batches kept as chains of blocks and handed out one
// record per call, the end flag, the descriptions that keep the caller's value slots, and answers
// that do not hold what they claim.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbap_cursor_state.h"
#include "dbap_test_support.h"

namespace lumvw_dbap::testing {
namespace {

using Indicators = std::vector<int16_t>;
constexpr int16_t N = -1; // a null indicator

// Holds the description and the data area as members because DBAPREDREC is given only the cursor:
// the reads fill what was passed to the open, so both must outlive the open cursor.
class ReadTest : public DbapTest {
protected:
    void TearDown() override {
        // A cursor still open is closed before the base class tears down, so a test may end in the
        // middle of its records. Tests that close it themselves leave a null state and skip this.
        if (cursor_.state != nullptr) {
            DBAPCLSITB(cv_, &rcode_, &cursor_, msgId_, msgText_);
            EXPECT_EQ(rcode_, 0) << msgText_;
        }
        DbapTest::TearDown();
    }
    // Describes and opens the SELECT of the table with `columns` columns of `lengths`.
    void Open(int16_t columns, const std::vector<int32_t>& lengths) {
        values_ = std::make_unique<Columns>(columns, lengths);
        // A record is the columns laid end to end, so its length is their sum: {1, 2, 1} gives 4.
        // The data area is made to that size and the description must report the same.
        int32_t recordLength = 0;
        for (int32_t l : lengths)
            recordLength += l;
        data_ = std::make_unique<DataArea>(static_cast<size_t>(recordLength));
        // Describing comes before opening because the open sends the description, with the types
        // and the record length filled in by this call. A failed ASSERT leaves only this helper,
        // not the test that called it.
        DBAPINFSEL(cv_, &rcode_, "DB1", command_.get(), values_->get(), msgId_, msgText_);
        ASSERT_EQ(rcode_, 0) << msgText_;
        ASSERT_EQ(yssrv_GetRecordLength(values_->get()), static_cast<uint32_t>(recordLength));
        DBAPOPNITB(cv_, &rcode_, &cursor_, "DB1", command_.get(), 1, values_->get(), data_->get(), &count_, msgId_,
                   msgText_);
        ASSERT_EQ(rcode_, 0) << msgText_;
        ASSERT_NE(cursor_.state, nullptr);
    }
    // Checks nothing itself, since the tests expect 0, 10 or 16 from it.
    void Read() { DBAPREDREC(cv_, &rcode_, &cursor_, msgId_, msgText_); }
    // Counts the requests of function 7 that the peer received. One batch serves several calls of
    // Read, so this number is usually smaller than the number of calls.
    size_t Reads() const {
        size_t n = 0;
        for (uint32_t f : Functions())
            n += f == 7 ? 1 : 0;
        return n;
    }

    Command command_{"SELECT * FROM T"};
    std::unique_ptr<Columns> values_;
    std::unique_ptr<DataArea> data_;
    YSSRV_CURSOR cursor_{{'C', '1'}, nullptr};
    // Starts at -1, so a test can tell an untouched count from a written one.
    int32_t count_ = -1;
};

TEST_F(ReadTest, TheBitmapMarksNullsMostSignificantBitFirstPerEightColumns) {
    // Three columns with the first and third null give the bits 101 and, filled up to a byte,
    // 0xA0. Nine columns need a second byte, in which only the top bit is set.
    StartServer(Table("t").Column(1, 1).Column(1, 2).Column(1, 1).Row({std::nullopt, "0A0B", std::nullopt}).str() +
                Table("nine", "DB9")
                    .Set("select", "NINE")
                    .Column(1, 1)
                    .Column(1, 1)
                    .Column(1, 1)
                    .Column(1, 1)
                    .Column(1, 1)
                    .Column(1, 1)
                    .Column(1, 1)
                    .Column(1, 1)
                    .Column(1, 1)
                    .Row({"01", "02", "03", "04", "05", "06", "07", "08", std::nullopt})
                    .str());
    Open(3, {1, 2, 1});
    EXPECT_EQ(count_, 1);
    Read();
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(values_->Indicators(), (Indicators{N, 0, N})) << "bitmap 0xA0";
    // Null columns are zero in the record: one byte 00, then 0A 0B, then 00. The length 4 is given
    // because the text holds NUL characters.
    EXPECT_EQ(data_->Record(), std::string("\x00\x0A\x0B\x00", 4));
    EXPECT_EQ(data_->Head(), std::string(8, '\xEE')) << "the data area's head is not written";
    // The second column's slot is 8 bytes of head plus the one byte of the first column.
    EXPECT_EQ(yssrv_GetValueSlot(values_->get(), 1), 9u) << "the slots stay the caller's";
    // Closed here because the same cursor record is used again for the table of nine columns.
    DBAPCLSITB(cv_, &rcode_, &cursor_, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0);

    Command nine("SELECT NINE");
    Columns values(9, std::vector<int32_t>(9, 1));
    DataArea data(9);
    DBAPINFSEL(cv_, &rcode_, "DB9", nine.get(), values.get(), msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    DBAPOPNITB(cv_, &rcode_, &cursor_, "DB9", nine.get(), 1, values.get(), data.get(), &count_, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    Read();
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(values.Indicators(), (Indicators{0, 0, 0, 0, 0, 0, 0, 0, N})) << "the ninth: the second byte's top bit";
    EXPECT_EQ(data.Record(), std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x00", 9));
}

TEST_F(ReadTest, ABatchIsHandedOutRecordByRecordAndTheNextAskedForWhenUsedUp) {
    // Four rows in batches of three, two records per block: the first batch is a chain of blocks of
    // 2 and 1 records without the end flag, the second one record with it.
    StartServer(Table("t")
                    .Set("batch", "3")
                    .Set("block_records", "2")
                    .Column(1, 2)
                    .Row({"0001"})
                    .Row({"0002"})
                    .Row({"0003"})
                    .Row({"0004"})
                    .str());
    // One column of two bytes, so each row is a record of its own with no gap to hide a wrong step
    // from one record to the next.
    Open(1, {2});
    std::vector<std::string> records;
    std::vector<size_t> reads;
    for (int i = 0; i < 4; ++i) {
        Read();
        ASSERT_EQ(rcode_, 0) << i << " " << msgText_;
        records.push_back(data_->Record());
        // The number of requests after each call shows when a batch was fetched, not only that the
        // records came in order.
        reads.push_back(Reads());
    }
    EXPECT_EQ(records, (std::vector<std::string>{std::string("\x00\x01", 2), std::string("\x00\x02", 2),
                                                 std::string("\x00\x03", 2), std::string("\x00\x04", 2)}));
    EXPECT_EQ(reads, (std::vector<size_t>{1, 1, 1, 2})) << "the second batch on the fourth call";
    // The read names the cursor by 1001, the number the peer gave it at the open, at offset 312.
    EXPECT_EQ(DbapBlocks().back(), DbapRequest(7, 316, {{312, Le32(1001)}}));
    Read();
    EXPECT_EQ(rcode_, 10) << "the end flag came with the second batch";
    // A second call past the end must give 10 again from what the cursor remembers, without asking
    // the peer.
    Read();
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(Reads(), 2u) << "no request after the end flag";
    // The used-up batch is not held until the close.
    EXPECT_EQ(cursor_.state->kept, nullptr);
}

TEST_F(ReadTest, AnEndFlagInTheFirstBatchMakesTheFourthCall10WithoutARequest) {
    // No batch size is set, so the three rows come in one batch: a block of two records, then a
    // block of one, with the end flag. The fourth call knows the end from that flag.
    StartServer(Table("t").Set("block_records", "2").Column(1, 1).Row({"01"}).Row({"02"}).Row({"03"}).str());
    Open(1, {1});
    for (const char* expected : {"\x01", "\x02", "\x03"}) {
        Read();
        ASSERT_EQ(rcode_, 0) << msgText_;
        // The expected values can be compared as plain C strings because none of these bytes is 0.
        EXPECT_EQ(data_->Record(), expected);
    }
    Read();
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(Reads(), 1u) << "one batch of two blocks, no second request";
}

TEST_F(ReadTest, WithoutTheEndFlagTheNextBatchIsAskedForAndAnEmptyOneIsTheEnd) {
    // The fault takes the end flag away, so after the one row the client can't know that nothing
    // follows and has to ask.
    StartServer(Table("t").Set("fault", "no_end").Column(1, 1).Row({"01"}).str());
    Open(1, {1});
    // Taken after the open, so it includes what the open cursor itself holds; being back at this
    // number means that no batch is left.
    const uint64_t open = LiveSegments();
    Read();
    ASSERT_EQ(rcode_, 0) << msgText_;
    Read();
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(Reads(), 2u);
    EXPECT_EQ(cursor_.state->kept, nullptr) << "an empty batch is not kept";
    EXPECT_EQ(LiveSegments(), open);
    Read();
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(Reads(), 3u) << "still no end flag: asked again";
}

TEST_F(ReadTest, AnEmptyFirstBatchIs10AndKeepsNothingButTheCursor) {
    // The first batch comes without records and without the end flag, although the table has a
    // row. The row is delivered by the request after it.
    StartServer(Table("t").Set("fault", "empty_first_batch").Column(1, 1).Row({"07"}).str());
    Open(1, {1});
    const uint64_t open = LiveSegments();
    Read();
    EXPECT_EQ(rcode_, 10);
    EXPECT_STREQ(msgText_, "");
    EXPECT_EQ(LiveSegments(), open) << "nothing kept";
    // 10 is no reason to close: the state must survive for the next read.
    ASSERT_NE(cursor_.state, nullptr) << "the cursor stays open";
    Read();
    ASSERT_EQ(rcode_, 0) << "without the end flag the next read asks again: " << msgText_;
    EXPECT_EQ(data_->Record(), "\x07");
}

TEST_F(ReadTest, ACursorNeverOpenedReads10AndClosesWith0WithoutARequest) {
    // The cursor's state is null from the start. Both calls settle that case on their own, and the
    // empty block list at the end proves it.
    StartServer();
    FillMessages();
    Read();
    EXPECT_EQ(rcode_, 10);
    EXPECT_STREQ(msgId_, "");
    EXPECT_STREQ(msgText_, "");
    DBAPCLSITB(cv_, &rcode_, &cursor_, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    EXPECT_TRUE(DbapBlocks().empty());
}

TEST_F(ReadTest, TheDescriptionReplacesTypesLengthsAndDigitsButNotTheValueSlots) {
    // Each column is given as type, length, precision and scale. The three lengths add up to the
    // record length: 4 + 8 + 30 = 42.
    StartServer(Table("t").Column(21, 4, 5, 0).Column(22, 8, 10, 2).Column(3, 30, 0, 0).str());
    // The caller's slots follow the 8-byte head: 8, then 8 + 4 = 12, then 12 + 8 = 20. They must
    // come through the description unchanged.
    Columns values(3, {4, 8, 30});
    const std::string before = values.bytes();
    DBAPINFSEL(cv_, &rcode_, "DB1", command_.get(), values.get(), msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    const yssrv_values* v = values.get();
    EXPECT_EQ(yssrv_GetRecordLength(v), 42u);
    struct {
        int16_t type;
        int32_t length;
        int16_t precision, scale;
        uint32_t slot;
    } expected[] = {{21, 4, 5, 0, 8}, {22, 8, 10, 2, 12}, {3, 30, 0, 0, 20}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(yssrv_GetDataType(v, i), expected[i].type) << i;
        EXPECT_EQ(yssrv_GetLength(v, i), expected[i].length) << i;
        EXPECT_EQ(yssrv_GetPrecision(v, i), expected[i].precision) << i;
        EXPECT_EQ(yssrv_GetScale(v, i), expected[i].scale) << i;
        EXPECT_EQ(yssrv_GetValueSlot(v, i), expected[i].slot) << i << ": the peer's slot bytes are not taken";
    }
    // Of the 16 header bytes only the last four, the record length, are taken from the answer.
    EXPECT_EQ(values.bytes().substr(0, 12), before.substr(0, 12)) << "the header but its record length";
}

TEST_F(ReadTest, AnOpenThatFailsLeavesTheCursorClosedAndItsStateFreed) {
    // The rule refuses function 6, the open, with an id and a text, although the table itself
    // exists.
    StartServer(DbapRule("refuse", 6, 312, 16, "LUM40001E", "no cursor").str() + Table("t").Column(1, 1).str());
    Columns values(1, {1});
    DataArea data(1);
    // Called directly and not through Open, whose assertions expect success.
    DBAPOPNITB(cv_, &rcode_, &cursor_, "DB1", command_.get(), 1, values.get(), data.get(), &count_, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "LUM40001E");
    EXPECT_STREQ(msgText_, "no cursor");
    EXPECT_EQ(count_, -1) << "written only on success";
    EXPECT_EQ(cursor_.state, nullptr);
    // Nothing was open before, so the count must be back at the test's baseline: the state made
    // for the cursor and the request are both freed.
    EXPECT_EQ(LiveSegments(), baseline_);
}

// Answers that claim more than they hold (blocks of two records; the second block's record runs past
// its end, or the first block counts three): 16 with this library's text, nothing read past a block
// (AddressSanitizer watches every segment), the records of the sound block delivered, the cursor
// still closable.
TEST_F(ReadTest, MalformedAnswersAre16AndTheCursorStaysClosable) {
    struct Case {
        const char* fault;
        int goodReads; // records delivered before the read that fails
    } cases[] = {{"record_past_block", 2}, {"count_past_block", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // Each fault has its own peer and a fresh cursor, so one round can't affect the next.
        Restart();
        cursor_.state = nullptr;
        StartServer(Table("t")
                        .Set("fault", c.fault)
                        .Set("block_records", "2")
                        .Column(1, 3)
                        .Row({"010101"})
                        .Row({"020202"})
                        .Row({"030303"})
                        .str());
        Open(1, {3});
        for (int i = 0; i < c.goodReads; ++i) {
            Read();
            ASSERT_EQ(rcode_, 0) << msgText_;
        }
        Read();
        EXPECT_EQ(rcode_, 16);
        EXPECT_STREQ(msgId_, "");
        EXPECT_NE(std::string(msgText_).find("Malformed answer"), std::string::npos) << msgText_;
        // The failed read gives up the batch but not the cursor; the close below needs the state
        // to name the cursor to the peer.
        ASSERT_NE(cursor_.state, nullptr);
        EXPECT_EQ(cursor_.state->kept, nullptr) << "the batch is freed";
        DBAPCLSITB(cv_, &rcode_, &cursor_, msgId_, msgText_);
        EXPECT_EQ(rcode_, 0);
        EXPECT_EQ(cursor_.state, nullptr);
        // The last request is function 8, so the close was sent to the peer and not only done on
        // this side.
        EXPECT_EQ(Functions().back(), 8u);
        // Only the base part is run for the round, as the cursor has been closed above.
        DbapTest::TearDown();
    }
}

TEST_F(ReadTest, TruncatedDescriptionAndOpenAnswersAre16) {
    // The answer to function 5 is cut to 340 bytes where 328 + 32 = 360 are needed, and the answer
    // to function 6 to 316 where 320 are needed.
    StartServer(
        Table("t").Set("fault", "truncate 5 340").Set("fault", "truncate 6 316").Column(1, 2).Column(1, 2).str());
    Columns values(2, {2, 2});
    // The whole record is kept for comparison, because a description that fails must not have
    // written even its record length.
    const std::string before = values.bytes();
    DataArea data(4);
    DBAPINFSEL(cv_, &rcode_, "DB1", command_.get(), values.get(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 16) << "328 + 2 * 16 bytes needed";
    EXPECT_NE(std::string(msgText_).find("Malformed answer"), std::string::npos) << msgText_;
    EXPECT_EQ(values.bytes(), before) << "nothing taken";
    DBAPOPNITB(cv_, &rcode_, &cursor_, "DB1", command_.get(), 1, values.get(), data.get(), &count_, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16) << "320 bytes needed";
    // The count stays at its first value: the open hands out its results only when the answer
    // holds all of them.
    EXPECT_EQ(count_, -1);
    EXPECT_EQ(cursor_.state, nullptr);
}

} // namespace
} // namespace lumvw_dbap::testing
