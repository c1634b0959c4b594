// The request blocks of the eleven functions as the peer receives them, the names at the edge of
// their fields, and memory shortage before anything is sent.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dbap_test_support.h"

namespace lumvw_dbap::testing {
namespace {

using lumvw::testing::Field;

// 18 characters, a length that is no multiple of 4, so the fields behind the command show whether
// anything is rounded.
const std::string kSelect = "SELECT A, B FROM T";

// Two columns (4 and 2 bytes) of DB1, two rows, answered by the peer's service.
std::string TwoColumns() {
    // The columns' 4 and 2 bytes make a record of 6. The second row has a null in its first
    // column.
    return Table("t")
        .Set("table", "T1")
        .Column(1, 4, 9, 0)
        .Column(3, 2, 4, 1)
        .Row({"01000000", "0200"})
        .Row({std::nullopt, "0300"})
        .str();
}

// Six little-endian words, 24 bytes in all. That is the distance by which the fields behind the
// parameter move in the extended requests, for instance from 352 to 376.
std::string Exprm(const DBAP_EXPRM& p) {
    return Le32(p.kind) + Le32(p.reserved[0]) + Le32(p.reserved[1]) + Le32(p.reserved[2]) + Le32(p.reserved[3]) +
           Le32(p.charset);
}

// Reads the cursor's token back from a captured open request. The cursor field starts at 312 with
// a name of 8 bytes, so the token lies at 320.
uint32_t Token(const std::string& openRequest) {
    uint32_t v = 0;
    // Goes from the highest byte down because the word is little-endian: 01 02 00 00 gives 0x0201.
    // A request too short for it makes at() throw and the test fail.
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<uint8_t>(openRequest.at(320 + static_cast<size_t>(i)));
    return v;
}

class RequestTest : public DbapTest {
protected:
    void SetUp() override { StartServer(TwoColumns()); }
    void TearDown() override {
        // Closes what a test left open before the base class tears down; a null state means that
        // there is nothing to close.
        if (cursor_.state != nullptr) {
            DBAPCLSITB(cv_, &rcode_, &cursor_, msgId_, msgText_);
            EXPECT_EQ(rcode_, 0) << msgText_;
        }
        DbapTest::TearDown();
    }
    // The length word, then the text without a NUL. The zero bytes behind it belong to the request
    // and are checked apart.
    std::string CommandField() const { return Le32(static_cast<uint32_t>(kSelect.size())) + kSelect; }
    // The cursor record's bytes on the wire: the name and the token of the open cursor.
    std::string CursorField(uint32_t token) const { return std::string(cursor_.name, 8) + Le32(token); }

    Command command_{kSelect};
    // Columns of 4 and 2 bytes, matching the peer's table; the data area below takes their sum, 6.
    Columns values_{2, {4, 2}};
    DataArea data_{6};
    // The name fills all 8 bytes and has no NUL, so CursorField gives the length when it copies
    // it.
    YSSRV_CURSOR cursor_{{'C', 'U', 'R', '0', '0', '0', '0', '1'}, nullptr};
    // All values differ, so a swapped or skipped field shows in the block.
    DBAP_EXPRM exprm_{2, {7, 8, 9, 10}, 505};
};

// Calls the functions in the order of a real session and compares the captured blocks only at the
// end. Each step depends on the one before: the descriptions fill the record that the opens send,
// and the read and the close need the open cursor.
TEST_F(RequestTest, EveryFunctionSendsItsBlockOfTheTablesLength) {
    const uint32_t L = static_cast<uint32_t>(kSelect.size());
    // Copied before any call, because the first description writes the record length into this
    // header. Function 5 sends it as it was before that.
    const std::string header = values_.bytes().substr(0, 16);
    int32_t word = -1;
    DBAPBGNTRN(cv_, &rcode_, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DBAPCHKDB(cv_, &rcode_, 7, "DB1", &word, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(word, 256);
    DBAPCHKTBL(cv_, &rcode_, "DB1", "T1", msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DBAPCNTSEL(cv_, &rcode_, "DB1", command_.get(), &word, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(word, 2);
    DBAPINFSEL(cv_, &rcode_, "DB1", command_.get(), values_.get(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DBAPINFSELEX(cv_, &rcode_, "DB1", command_.get(), values_.get(), &exprm_, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // Taken after both descriptions, yet it also serves as the header that function 10 sent: the
    // first description had already set the same record length.
    const std::string described = values_.bytes(); // the record length from the answer
    DBAPOPNITB(cv_, &rcode_, &cursor_, "DB1", command_.get(), 3, values_.get(), data_.get(), &word, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(word, 2);
    DBAPREDREC(cv_, &rcode_, &cursor_, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // The cursor record must be closed before the extended open can use it again.
    DBAPCLSITB(cv_, &rcode_, &cursor_, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DBAPOPNITBEX(cv_, &rcode_, &cursor_, "DB1", command_.get(), 4, values_.get(), data_.get(), &exprm_, &word, msgId_,
                 msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    DBAPCLSITB(cv_, &rcode_, &cursor_, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DBAPENDTRN(cv_, &rcode_, 5, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;

    const auto blocks = DbapBlocks();
    // Eleven functions but twelve requests, since the close is sent once for each of the two
    // cursors.
    ASSERT_EQ(blocks.size(), 12u);
    // Blocks 6 and 9 are the plain and the extended open. The tokens have no fixed value to
    // expect, so they are read from the requests and then put into the expected blocks.
    const uint32_t token1 = Token(blocks[6]), token2 = Token(blocks[9]);
    EXPECT_NE(token1, 0u) << "the open cursor's token";
    EXPECT_NE(token2, 0u);
    // The opens carry the client's token, while the read and the close carry the number the peer
    // answered with.
    const uint32_t cursor1 = 1001, cursor2 = 1002; // the peer numbers its cursors
    // The opens send the whole description: a header of 16 bytes and two entries of 16. In
    // function 6 it starts at 368, so the command follows at 368 + 48 = 416. The 32 in the length
    // stands for the two entries.
    const std::vector<std::string> expected = {
        DbapRequest(1, 312),
        DbapRequest(2, 356, {{312, Le32(7)}, {316, Name("DB1")}}),
        DbapRequest(3, 392, {{312, Name("DB1")}, {352, Name("T1")}}),
        DbapRequest(4, 368 + L, {{312, Name("DB1")}, {352, CommandField()}}),
        DbapRequest(5, 384 + L, {{312, Name("DB1")}, {352, header}, {368, CommandField()}}),
        DbapRequest(10, 408 + L,
                    {{312, Name("DB1")}, {352, Exprm(exprm_)}, {376, described.substr(0, 16)}, {392, CommandField()}}),
        DbapRequest(
            6, 392 + 32 + L,
            {{312, CursorField(token1)}, {324, Name("DB1")}, {364, Le32(3)}, {368, described}, {416, CommandField()}}),
        DbapRequest(7, 316, {{312, Le32(cursor1)}}),
        DbapRequest(8, 316, {{312, Le32(cursor1)}}),
        DbapRequest(11, 416 + 32 + L,
                    {{312, CursorField(token2)},
                     {324, Name("DB1")},
                     {364, Le32(4)},
                     {368, Exprm(exprm_)},
                     {392, described},
                     {440, CommandField()}}),
        DbapRequest(8, 316, {{312, Le32(cursor2)}}),
        DbapRequest(9, 316, {{312, Le32(5)}}),
    };
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(blocks[i], expected[i]) << "request " << i << " (function " << Functions()[i] << ")";
    // The zero tail behind the command: 12 bytes for codes 4, 5 and 10, 4 for 6 and 11.
    EXPECT_EQ(blocks[3].size() - (352 + 4 + L), 12u);
    // The length cancels out: 384 + L less 368 + 4 + L leaves 12.
    EXPECT_EQ(blocks[4].size() - (368 + 4 + L), 12u);
    EXPECT_EQ(blocks[5].size() - (392 + 4 + L), 12u);
    EXPECT_EQ(blocks[6].size() - (416 + 4 + L), 4u);
    EXPECT_EQ(blocks[9].size() - (440 + 4 + L), 4u);
    // Skips the 16-byte header; the slot is the last word of each 16-byte entry. The first slot is
    // 8, the second 8 + 4 = 12.
    EXPECT_EQ(described.substr(16 + 12, 4), Le32(8)) << "the value slots travel as the caller set them";
    EXPECT_EQ(described.substr(32 + 12, 4), Le32(12));
}

TEST_F(RequestTest, A39CharacterNameFillsItsFieldAndA40CharacterNameIsRefusedUnsent) {
    // A name field has 40 bytes, from 312 to 352 for the first one. 39 characters and the NUL fill
    // it exactly; one more character would leave no room for the NUL.
    const std::string longest(DBAP_NAME_MAX, 'n');
    const std::string tooLong(DBAP_NAME_MAX + 1, 'n');
    DBAPCHKTBL(cv_, &rcode_, longest.c_str(), longest.c_str(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 4) << "the peer has no such table";
    ASSERT_EQ(DbapBlocks().size(), 1u);
    EXPECT_EQ(DbapBlocks()[0], DbapRequest(3, 392, {{312, longest + '\0'}, {352, longest + '\0'}}));

    int32_t word = -1;
    // Every place where a name enters a request, with only the name left open. CHKTBL appears
    // twice because it takes two names, and each must be checked.
    const std::vector<std::pair<const char*, std::function<void(const char*)>>> calls = {
        {"CHKDB", [&](const char* n) { DBAPCHKDB(cv_, &rcode_, 1, n, &word, msgId_, msgText_); }},
        {"CHKTBL db", [&](const char* n) { DBAPCHKTBL(cv_, &rcode_, n, "T1", msgId_, msgText_); }},
        {"CHKTBL table", [&](const char* n) { DBAPCHKTBL(cv_, &rcode_, "DB1", n, msgId_, msgText_); }},
        {"CNTSEL", [&](const char* n) { DBAPCNTSEL(cv_, &rcode_, n, command_.get(), &word, msgId_, msgText_); }},
        {"INFSEL",
         [&](const char* n) { DBAPINFSEL(cv_, &rcode_, n, command_.get(), values_.get(), msgId_, msgText_); }},
        {"INFSELEX",
         [&](const char* n) {
             DBAPINFSELEX(cv_, &rcode_, n, command_.get(), values_.get(), &exprm_, msgId_, msgText_);
         }},
        {"OPNITB",
         [&](const char* n) {
             DBAPOPNITB(cv_, &rcode_, &cursor_, n, command_.get(), 0, values_.get(), data_.get(), &word, msgId_,
                        msgText_);
         }},
        {"OPNITBEX",
         [&](const char* n) {
             DBAPOPNITBEX(cv_, &rcode_, &cursor_, n, command_.get(), 0, values_.get(), data_.get(), &exprm_, &word,
                          msgId_, msgText_);
         }},
    };
    for (const auto& [what, call] : calls) {
        // Filled again for each call, so an id left by the call before can't pass for a cleared
        // one.
        FillMessages();
        call(tooLong.c_str());
        EXPECT_EQ(rcode_, 16) << what;
        EXPECT_STREQ(msgId_, "") << what;
        EXPECT_NE(std::string(msgText_).find("name is too long"), std::string::npos) << what << ": " << msgText_;
        EXPECT_EQ(cursor_.state, nullptr) << what;
    }
    // Still the one request from the name of 39 characters.
    EXPECT_EQ(DbapBlocks().size(), 1u) << "nothing sent";
}

TEST_F(RequestTest, MemoryShortIs12WithNothingSentAndNothingLeft) {
    int32_t word = -1;
    struct Case {
        const char* what;
        uint32_t failing; // the segment call that fails
        std::function<void()> call;
    };
    // An open makes its cursor state first and its request second. Failing the second call
    // therefore checks that the state already made is given back; the other functions only have
    // their request to fail.
    const std::vector<Case> cases = {
        {"BGNTRN", 1, [&] { DBAPBGNTRN(cv_, &rcode_, msgId_, msgText_); }},
        {"CHKDB", 1, [&] { DBAPCHKDB(cv_, &rcode_, 1, "DB1", &word, msgId_, msgText_); }},
        {"CHKTBL", 1, [&] { DBAPCHKTBL(cv_, &rcode_, "DB1", "T1", msgId_, msgText_); }},
        {"CNTSEL", 1, [&] { DBAPCNTSEL(cv_, &rcode_, "DB1", command_.get(), &word, msgId_, msgText_); }},
        {"INFSEL", 1, [&] { DBAPINFSEL(cv_, &rcode_, "DB1", command_.get(), values_.get(), msgId_, msgText_); }},
        {"INFSELEX", 1,
         [&] { DBAPINFSELEX(cv_, &rcode_, "DB1", command_.get(), values_.get(), &exprm_, msgId_, msgText_); }},
        {"OPNITB state", 1,
         [&] {
             DBAPOPNITB(cv_, &rcode_, &cursor_, "DB1", command_.get(), 0, values_.get(), data_.get(), &word, msgId_,
                        msgText_);
         }},
        {"OPNITB request", 2,
         [&] {
             DBAPOPNITB(cv_, &rcode_, &cursor_, "DB1", command_.get(), 0, values_.get(), data_.get(), &word, msgId_,
                        msgText_);
         }},
        {"OPNITBEX request", 2,
         [&] {
             DBAPOPNITBEX(cv_, &rcode_, &cursor_, "DB1", command_.get(), 0, values_.get(), data_.get(), &exprm_, &word,
                          msgId_, msgText_);
         }},
        {"ENDTRN", 1, [&] { DBAPENDTRN(cv_, &rcode_, 0, msgId_, msgText_); }},
    };
    for (const auto& c : cases) {
        FillMessages();
        // Armed just before the call and disarmed with 0 right after it, so that the checks and
        // the next round are not hit.
        FailSegmentCall(c.failing);
        c.call();
        FailSegmentCall(0);
        EXPECT_EQ(rcode_, 12) << c.what;
        EXPECT_STREQ(msgId_, "") << c.what;
        EXPECT_STREQ(msgText_, "Failed to allocate memory.(WS)") << c.what;
        EXPECT_EQ(cursor_.state, nullptr) << c.what;
        // The baseline is the same for each case, so a single block left behind by any of them
        // shows here.
        EXPECT_EQ(LiveSegments(), baseline_) << c.what;
    }
    EXPECT_TRUE(DbapBlocks().empty()) << "nothing sent";

    // A read and a close that cannot have their request: the read keeps the cursor open, the close
    // closes it all the same.
    DBAPOPNITB(cv_, &rcode_, &cursor_, "DB1", command_.get(), 0, values_.get(), data_.get(), &word, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    // The open has succeeded by now, so the first segment call to come is the one for the read's
    // request.
    FailSegmentCall(1);
    DBAPREDREC(cv_, &rcode_, &cursor_, msgId_, msgText_);
    EXPECT_EQ(rcode_, 12);
    // The state is kept, so the caller can go on with the same cursor after the shortage.
    EXPECT_NE(cursor_.state, nullptr);
    FailSegmentCall(1);
    DBAPCLSITB(cv_, &rcode_, &cursor_, msgId_, msgText_);
    EXPECT_EQ(rcode_, 12);
    // The rcode reports the shortage, but the state is gone and TearDown has nothing more to
    // close.
    EXPECT_EQ(cursor_.state, nullptr);
    // Of the three calls only the open reached the peer; neither function 7 nor 8 was sent.
    EXPECT_EQ(Functions(), (std::vector<uint32_t>{6}));
}

} // namespace
} // namespace lumvw_dbap::testing
