// Quotas and users against the peer: the five lists with their closes, and the quota chain.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dictionary_test_support.h"

namespace lumvw::testing {
namespace {

// Runs the exported quota and user functions against a scripted server and checks what the caller
// gets back as well as the exact request blocks sent. Each test starts the server with its answer
// rules, calls through the shared anchor `ca_`, and ends by comparing the live segment count with
// the one taken at the start, so a list or chain left allocated fails the test. Outputs start with
// stale values to make the clearing at entry visible.
class QuotaTest : public DictionaryTest {
protected:
    // Takes the segment baseline after the server is up, so segments belonging to the start itself
    // do not count as leaks.
    void StartServer(const std::string& rules = {}) {
        DictionaryTest::StartServer(rules);
        live_ = LiveSegments();
    }
    void* ca_ = nullptr;
    int32_t count_ = -1;
    char name_[LUMVW_TEXT_SIZE] = "old";
    uint64_t live_ = 0;
};

TEST_F(QuotaTest, SchemaListGivesEachNameWithTheTotalThenEnds) {
    // The two names sit in separate inner lists, while the quota test puts both its records in
    // one, so the two layouts of an answer are both read.
    StartServer(AnswerRule("schemas", 2233).Form2(true, {{PrefixedText("SCHEMA_A")}, {PrefixedText("B")}}).str() +
                AnswerRule("spaces", 2234).Form2(true, {{}}).str());
    for (const char* expected : {"SCHEMA_A", "B"}) {
        DICAPGetSchemaListForQuota(cv_, &rcode_, 1, &ca_, &count_, name_, msgId_, msgText_);
        ASSERT_EQ(rcode_, 0) << msgText_;
        // The total is repeated with each record and does not count down.
        EXPECT_EQ(count_, 2);
        EXPECT_STREQ(name_, expected);
    }
    // The third read finds the end: return code 10, outputs cleared, and the anchor released so
    // that it can open another list.
    DICAPGetSchemaListForQuota(cv_, &rcode_, 1, &ca_, &count_, name_, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    EXPECT_STREQ(name_, "");
    EXPECT_EQ(count_, 0);
    EXPECT_EQ(ca_, nullptr);
    // A list whose total is 0 ends on its first call.
    DICAPGetDBSpaceListForQuota(cv_, &rcode_, 1, &ca_, &count_, name_, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca_, nullptr);
    const auto blocks = DictionaryBlocks();
    // Four calls but two requests: the three schema reads share one answer.
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], RequestBlock(2233, 328));
    EXPECT_EQ(blocks[1], RequestBlock(2234, 328));
    EXPECT_EQ(LiveSegments(), live_);
}

TEST_F(QuotaTest, QuotaListRecordAndItsClose) {
    // The numbers 1 to 4 are all different, so a swapped output shows up; the 300-byte text is
    // longer than the caller's buffer.
    const std::string record = Le32(1) + Le32(2) + Le32(3) + Le32(4) + PrefixedText("user") + PrefixedText("") +
                               PrefixedText(std::string(300, 's'));
    StartServer(AnswerRule("quota", 2232).Form2(true, {{record, record}}).str());
    int32_t n[4] = {-1, -1, -1, -1};
    char names[3][LUMVW_TEXT_SIZE] = {"x", "x", "x"};
    const auto get = [&](int32_t op) {
        // n[2] and n[3] follow the names in the call but come third and fourth in the record.
        DICAPGetQuotaList(cv_, &rcode_, op, &ca_, &count_, &n[0], &n[1], names[0], names[1], names[2], &n[2], &n[3],
                          msgId_, msgText_);
    };
    get(1);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(count_, 2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(n[i], i + 1);
    EXPECT_STREQ(names[0], "user");
    EXPECT_STREQ(names[1], "");
    EXPECT_EQ(std::string(names[2]), std::string(255, 's')) << "a text is cut to the library's 256 bytes";
    get(3);
    // The list is closed with its second record unread: that returns 0, not the 10 of a list read
    // to its end, and clears the outputs of the first record.
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(ca_, nullptr);
    EXPECT_EQ(count_, 0);
    for (int32_t v : n)
        EXPECT_EQ(v, 0);
    for (const auto& t : names)
        EXPECT_STREQ(t, "");
    EXPECT_EQ(DictionaryBlocks().size(), 1u) << "a close sends nothing";
    // The anchor is NULL here, so the next call has to open a new list and meets the failed
    // allocation.
    FailSegmentCall(1);
    get(1);
    EXPECT_EQ(rcode_, 12);
    EXPECT_STREQ(msgText_, "Not enough memory. (VWGTQTLS)");
    EXPECT_EQ(ca_, nullptr);
    EXPECT_EQ(LiveSegments(), live_);
}

TEST_F(QuotaTest, UserListsSendTheirRequestsAndUserNameClosesByOp2) {
    // The user-name list is opened twice below, so its rule has to answer a second time.
    StartServer(AnswerRule("users", 2235).Form2(true, {{Le32(7) + PrefixedText("alice")}}).str() +
                AnswerRule("names", 2164)
                    .Form2(true, {{Le32(1) + PrefixedText("bob"), Le32(2) + PrefixedText("carol")}})
                    .Repeat("last")
                    .str());
    int32_t number = -1;
    // Four different bytes make a wrong byte order visible in the block comparison further down.
    DICAPGetUserListForQuota(cv_, &rcode_, 1, &ca_, &count_, 0x01020304, &number, name_, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(count_, 1);
    EXPECT_EQ(number, 7);
    EXPECT_STREQ(name_, "alice");
    // The list is already open, so the 0 passed here is not sent; the one request keeps
    // 0x01020304.
    DICAPGetUserListForQuota(cv_, &rcode_, 1, &ca_, &count_, 0, &number, name_, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    // op 2 closes the user-name list with 10, also with a NULL anchor, and sends nothing.
    DICAPGetUserName(cv_, &rcode_, 2, &ca_, &number, name_, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(DictionaryBlocks().size(), 1u);
    DICAPGetUserName(cv_, &rcode_, 1, &ca_, &number, name_, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(number, 1);
    EXPECT_STREQ(name_, "bob");
    DICAPGetUserName(cv_, &rcode_, 3, &ca_, &number, name_, msgId_, msgText_); // op 3 reads on
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(name_, "carol");
    // Both records have been read, so this call reaches the end and releases the anchor; the next
    // one opens the list anew.
    DICAPGetUserName(cv_, &rcode_, 1, &ca_, &number, name_, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    DICAPGetUserName(cv_, &rcode_, 1, &ca_, &number, name_, msgId_, msgText_);
    // One record is still unread, yet the close returns 10 just like the end of the list.
    DICAPGetUserName(cv_, &rcode_, 2, &ca_, &number, name_, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(number, 0);
    EXPECT_STREQ(name_, "");
    EXPECT_EQ(ca_, nullptr);
    const auto blocks = DictionaryBlocks();
    // One request for the user list and two for the names; the op 2 closes and the further reads
    // added none.
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0], RequestBlock(2235, 332, {{324, Le32(0x01020304)}}));
    EXPECT_EQ(blocks[1], RequestBlock(2164, 324));
    EXPECT_EQ(LiveSegments(), live_);
}

TEST_F(QuotaTest, UpdateQuotaInfoSendsItsChainOrDiscardsIt) {
    // The first request succeeds and the second gets the server error, so the order of the two
    // sends below matters.
    StartServer(AnswerRule("update", 2231).Answer(324).Then().Answer(324).ServerError(3, "LUM2231E", "quota").str());
    const std::string first = Le32(1) + Le32(2) + Le32(3) + PrefixedText("") + PrefixedText("abcde");
    EXPECT_EQ(first.size(), 24u);
    DICAPUpdateQuotaInfo(cv_, &rcode_, 1, &ca_, 1, 2, "", "abcde", 3, msgId_, msgText_);
    // The second op 1 extends the chain; both records must leave in one block, in the order they
    // were added.
    DICAPUpdateQuotaInfo(cv_, &rcode_, 1, &ca_, 4, 5, "USER", "SPACE", 6, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    DICAPUpdateQuotaInfo(cv_, &rcode_, 2, &ca_, 0, 0, nullptr, nullptr, 0, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(ca_, nullptr);
    const std::string records = first + Le32(4) + Le32(5) + Le32(6) + PrefixedText("USER") + PrefixedText("SPACE");
    auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 1u);
    // Four u32 at 324 to 336 precede the records, which begin at 340; the last of the four is
    // their length in bytes.
    EXPECT_EQ(blocks[0], RequestBlock(2231, static_cast<uint32_t>(340 + records.size()),
                                      {{324, Le32(2)},
                                       {328, Le32(2)},
                                       {332, Le32(2)},
                                       {336, Le32(static_cast<uint32_t>(records.size()))},
                                       {340, records}}));
    // op 3 discards: nothing sent, the anchor NULL; with a NULL anchor it does nothing.
    DICAPUpdateQuotaInfo(cv_, &rcode_, 1, &ca_, 1, 2, "a", "b", 3, msgId_, msgText_);
    ASSERT_NE(ca_, nullptr);
    DICAPUpdateQuotaInfo(cv_, &rcode_, 3, &ca_, 0, 0, nullptr, nullptr, 0, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(ca_, nullptr);
    DICAPUpdateQuotaInfo(cv_, &rcode_, 3, &ca_, 0, 0, nullptr, nullptr, 0, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(DictionaryBlocks().size(), 1u);
    // The anchor is NULL, yet op 2 still sends and so meets the second answer. The server's code
    // and text reach the caller and the new chain is released.
    DICAPUpdateQuotaInfo(cv_, &rcode_, 2, &ca_, 0, 0, nullptr, nullptr, 0, msgId_, msgText_);
    EXPECT_EQ(rcode_, 3);
    EXPECT_STREQ(msgText_, "quota");
    EXPECT_EQ(ca_, nullptr);
    // Creating the chain fails, so the anchor must stay NULL instead of pointing at a half-built
    // one.
    FailSegmentCall(1);
    DICAPUpdateQuotaInfo(cv_, &rcode_, 1, &ca_, 1, 2, "a", "b", 3, msgId_, msgText_);
    EXPECT_EQ(rcode_, 12);
    EXPECT_STREQ(msgText_, "Not enough memory. (VWUPQTIF)");
    EXPECT_EQ(ca_, nullptr);
    EXPECT_EQ(LiveSegments(), live_);
}

} // namespace
} // namespace lumvw::testing
