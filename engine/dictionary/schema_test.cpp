// The schema and table calls of the server access layer against the analysis-server peer:
// requests byte for byte, answers, the failure rules that keep or empty the comment, the host name
// of the current path, and the schema list read to its end.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dictionary_test_support.h"
#include "road_fixture.h"

namespace lumvw::testing {
namespace {

using serverpeer::RecordKind;

// A 624-byte schema-list record.
std::string SchemaRecord(uint32_t n1, std::string_view alias, std::string_view name, std::string_view text1,
                         std::string_view comment, uint32_t first = 2) {
    // The fields add up to the 624 bytes a record must have: 4 + 40 + 40 + 260 + 260 = 604, and
    // the five numbers below add 20. A changed width here shifts the fields behind it and breaks
    // the length given to Form1.
    std::string r = Le32(n1) + Field(alias, 40) + Field(name, 40) + Field(text1, 260) + Field(comment, 260);
    // The five trailing numbers run upward from `first`, so 10 gives 10, 11, 12, 13, 14.
    // Neighbouring fields therefore differ, and a swapped out-parameter shows up in the checks.
    for (uint32_t i = 0; i < 5; ++i)
        r += Le32(first + i);
    return r;
}

// Out-parameters of one list call. The numbers start at -1, a value no record in these tests
// carries, so a test can tell an untouched field from one that was written, even with zero.
struct ListRecord {
    int32_t count = -1, numbers[6] = {-1, -1, -1, -1, -1, -1};
    char alias[40] = "", name[40] = "", text1[260] = "", comment[260] = "";
};

class SchemaTest : public DictionaryTest {
protected:
    // Makes one list call on the caller's anchor `ca`, which must start null and be passed again
    // on the next call, since it carries the position between calls. numbers[0] takes the record's
    // leading number and numbers[1] to numbers[5] its five trailing ones; `count` is a separate
    // out-parameter. The outcome is left in rcode_.
    void List(int32_t op, void** ca, ListRecord* r, int32_t mode = 1, const char* resource = "RES1",
              int32_t kind = 3) {
        int32_t unused1 = 0, unused2 = 0;
        DICAPGetSchemaList(cv_, &rcode_, &unused1, &unused2, op, ca, mode, resource, kind, &r->count, &r->numbers[0],
                           r->alias, r->name, r->text1, r->comment, &r->numbers[1], &r->numbers[2], &r->numbers[3],
                           &r->numbers[4], &r->numbers[5], msgId_, msgText_);
    }
    // Asks the library for the name, so the host checks need no fixed text. The return code is not
    // looked at: if nothing is written the result is an empty string, which is why a test
    // comparing against it should also check that the host is not empty.
    std::string CurrentPath() {
        char name[LUMC_PATH_NAME_SIZE] = "";
        uint32_t rc = 0;
        PUMCCRPA(cv_, &rc, name);
        return name;
    }
};

// Sends one request of each kind and compares the recorded blocks whole, so a stray byte or an
// extra request fails the test as much as a wrong field does.
TEST_F(SchemaTest, RequestsByteForByte) {
    // The answers are just long enough for their last field: 588 ends after the number at 584,
    // 1072 after the one at 1068, and 325 leaves a single byte at 324 for an empty comment.
    StartServer(AnswerRule("desc", 305).Answer(588).str() + AnswerRule("descex", 307).Answer(1072).str() +
                AnswerRule("list", 2258).Form1({{SchemaRecord(1, "A", "S", "", "")}}, 624).str() +
                AnswerRule("tbl", 405).Answer(325).str());
    char comment[260], host[260], t[5][260];
    int32_t type = 0, kind = 0, number = 0;
    const std::string name40(45, 'S'); // cut to 39 and a NUL
    DICAPGetSchemaDesc(cv_, &rcode_, name40.c_str(), comment, &type, host, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPGetSchemaDescEx(cv_, &rcode_, "SALES", t[0], t[1], t[2], t[3], &kind, t[4], &number, host, msgId_,
                         msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    void* ca = nullptr;
    ListRecord r;
    // Four different bytes in the mode make a wrong byte order visible, and the negative kind has
    // to arrive as 0xFFFFFFFE.
    List(1, &ca, &r, 0x01020304, "RESOURCE", -2);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // Op 2 ends the open list without another request: the expected blocks below hold one 2258
    // entry. On an empty anchor the same op does send, as a later test shows.
    List(2, &ca, &r);
    DICAPGetTableDesc(cv_, &rcode_, "SALES", "ORDERS", comment, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // Names take 40 bytes each from 324, so one name ends the request at 364 and two end it at
    // 404. In the list request two 4-byte numbers come first, which puts the resource name at 332.
    const std::vector<std::string> expected = {
        RequestBlock(305, 364, {{324, std::string(39, 'S')}}),
        RequestBlock(307, 364, {{324, "SALES"}}),
        RequestBlock(2258, 468, {{324, Le32(0x01020304)}, {328, Le32(0xFFFFFFFE)}, {332, "RESOURCE"}}),
        RequestBlock(405, 404, {{324, "SALES"}, {364, "ORDERS"}}),
    };
    EXPECT_EQ(DictionaryBlocks(), expected);
}

// Success gives the comment, the type and the current path's name; a server failure keeps its
// rcode and message, empties the comment and the type and leaves the host name; every transfer
// failure gives 20 and leaves the out-parameters.
TEST_F(SchemaTest, SchemaDescAnswerAndFailures) {
    // The script holds two answers, the second for the second call. The third call comes after the
    // session is stopped and needs none.
    StartServer(AnswerRule("desc", 305)
                    .Answer(588)
                    .Text(324, "sales schema")
                    .U32(584, 7)
                    .Then()
                    .Answer(324)
                    .ServerError(8, "LUM0008E", "no such schema")
                    .str());
    char comment[260] = "", host[260] = "";
    int32_t type = -1;
    FillMessages();
    DICAPGetSchemaDesc(cv_, &rcode_, "SALES", comment, &type, host, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(comment, "sales schema");
    EXPECT_EQ(type, 7);
    EXPECT_EQ(std::string(host), CurrentPath());
    EXPECT_NE(std::string(host), "");
    EXPECT_EQ(std::string(msgText_), std::string(255, 'x')) << "messages kept on success";

    // A marker replaces the name from the first call; otherwise a host that was rewritten with the
    // same path name would look untouched.
    std::strcpy(host, "kept");
    DICAPGetSchemaDesc(cv_, &rcode_, "NONE", comment, &type, host, msgId_, msgText_);
    EXPECT_EQ(rcode_, 8);
    EXPECT_STREQ(msgId_, "LUM0008E");
    EXPECT_STREQ(msgText_, "no such schema");
    EXPECT_STREQ(comment, "");
    EXPECT_EQ(type, 0);
    EXPECT_STREQ(host, "kept");

    // Stopping the session takes the path away, so the next call fails in transfer. The server
    // failure above has emptied comment and type, so both need new values to prove that this
    // failure leaves them alone.
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    std::strcpy(comment, "kept");
    type = 5;
    DICAPGetSchemaDesc(cv_, &rcode_, "SALES", comment, &type, host, msgId_, msgText_);
    EXPECT_EQ(rcode_, 20) << "transfer rc 16 becomes 20";
    EXPECT_NE(std::string(msgText_).find("no path"), std::string::npos) << msgText_;
    EXPECT_STREQ(comment, "kept");
    EXPECT_EQ(type, 5);
    EXPECT_STREQ(host, "kept");
}

// Checks where each answer field is read from, then two transfer failures with different results:
// a closed data channel gives 20 with a message, a missing path gives 16 with empty messages.
TEST_F(SchemaTest, SchemaDescExFieldsAndTransferFailures) {
    const std::string longSecond(300, 'L');
    // The second text fills its field completely, 364 + 256 = 620, where the next text starts. A
    // read that looked for a NUL without a limit would run on into "the sales schema".
    StartServer(AnswerRule("descex", 307)
                    .Answer(1072)
                    .Text(324, "SALES")
                    .Bytes(364, std::string(256, 'L')) // no NUL in its field: cut to the field
                    .Text(620, "the sales schema")
                    .Text(880, "FURTHER")
                    .U32(1012, 4)
                    .Text(1016, "ft")
                    .U32(1068, 9)
                    .str());
    char t[5][260];
    auto second = std::make_unique<char[]>(256); // ASan sees a longer write
    char host[260];
    int32_t kind = 0, number = 0;
    DICAPGetSchemaDescEx(cv_, &rcode_, "SALES", t[0], second.get(), t[2], t[3], &kind, t[4], &number, host, msgId_,
                         msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(t[0], "SALES");
    // Of the 256 characters 255 arrive, because the last byte of the caller's buffer is needed for
    // the NUL.
    EXPECT_EQ(std::string(second.get()), std::string(255, 'L'));
    EXPECT_STREQ(t[2], "the sales schema");
    EXPECT_STREQ(t[3], "FURTHER");
    EXPECT_EQ(kind, 4);
    EXPECT_STREQ(t[4], "ft");
    EXPECT_EQ(number, 9);
    EXPECT_EQ(std::string(host), CurrentPath());

    peer_->CloseDataChannel();
    // The close has to be on record before the next call, or that call could race with it and meet
    // a channel that is still open.
    ASSERT_TRUE(peer_->log().WaitFor(RecordKind::kDataClosed, std::chrono::seconds(5)));
    DICAPGetSchemaDescEx(cv_, &rcode_, "SALES", t[0], second.get(), t[2], t[3], &kind, t[4], &number, host, msgId_,
                         msgText_);
    EXPECT_EQ(rcode_, 20);
    EXPECT_STRNE(msgText_, "");
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    // With the messages filled beforehand, the empty texts below prove that the call cleared them.
    // This call passes 16 through, where DICAPGetSchemaDesc turns it into 20.
    FillMessages();
    DICAPGetSchemaDescEx(cv_, &rcode_, "SALES", t[0], second.get(), t[2], t[3], &kind, t[4], &number, host, msgId_,
                         msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "");
    EXPECT_STREQ(msgText_, "");
}

// Two blocks read to their end, each record with its fields; then op 2 on an empty anchor still
// makes one exchange; a server failure gives 16 with the message.
TEST_F(SchemaTest, SchemaListReadToItsEndAndClosed) {
    StartServer(AnswerRule("list", 2258)
                    .Form1({{SchemaRecord(1, "ALIAS1", "SCHEMA1", "t1", "c1", 10),
                             SchemaRecord(2, "ALIAS2", "SCHEMA2", "t2", "c2", 20)},
                            {SchemaRecord(3, "ALIAS3", "SCHEMA3", "t3", "c3", 30)}},
                           624)
                    .Then()
                    .Form1({{SchemaRecord(1, "A", "S", "", "")}}, 624)
                    .Then()
                    .Answer(324)
                    .ServerError(8, "LUM0008E", "resource unknown")
                    .str());
    // Taken after the server start, so the baseline includes what the session itself holds. The
    // comparison at the end then shows that reading out, closing and failing all give their
    // segments back.
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    ListRecord r;
    std::vector<std::string> names;
    // The first block holds two records, so the third pass has to cross into the second block. For
    // i = 1 the record carries 2, then 20 to 24, which gives numbers[1] = 20 and numbers[5] = 24.
    for (int i = 0; i < 3; ++i) {
        List(1, &ca, &r);
        ASSERT_EQ(rcode_, 0) << msgText_;
        ASSERT_NE(ca, nullptr);
        names.push_back(std::string(r.alias) + "/" + r.name + "/" + r.text1 + "/" + r.comment);
        EXPECT_EQ(r.numbers[0], i + 1);
        EXPECT_EQ(r.numbers[1], 10 * (i + 1));
        EXPECT_EQ(r.numbers[5], 10 * (i + 1) + 4);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ALIAS1/SCHEMA1/t1/c1", "ALIAS2/SCHEMA2/t2/c2", "ALIAS3/SCHEMA3/t3/c3"}));
    // The end is reported by a call of its own: the third record still came with rcode 0, and this
    // fourth call gives 10 and resets the anchor, so no closing call is needed.
    List(1, &ca, &r);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);

    const size_t before = DictionaryBlocks().size();
    // This exchange uses up the second scripted answer. Its record does not open a list, as the
    // anchor stays null, and the next op 1 therefore meets the server error.
    List(2, &ca, &r);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(DictionaryBlocks().size(), before + 1) << "op 2 on an empty anchor sends";

    List(1, &ca, &r);
    // The server's own rcode was 8. The list call reports it as 16, unlike the describe calls,
    // which hand 8 to the caller.
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "LUM0008E");
    EXPECT_STREQ(msgText_, "resource unknown");
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
}

// Two answers without a usable record: one with no records gives 10, the normal end of a list,
// while one whose record length is wrong gives 16. Both leave the anchor null.
TEST_F(SchemaTest, SchemaListCountOfNoneIsTenAndAStrayFieldIsMalformed) {
    StartServer(AnswerRule("list", 2258).Answer(324, 0).Then().Form1({{"short"}}, 100).str());
    void* ca = nullptr;
    ListRecord r;
    List(1, &ca, &r);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    List(1, &ca, &r); // one record of 100 bytes where 624 are read
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(ca, nullptr);
    // The same record served both calls, so -1 here covers the empty answer as well as the
    // malformed one.
    EXPECT_EQ(r.count, -1) << "nothing written";
}

// The comment is read to its NUL and cut to the caller's 260 bytes; a server failure empties it;
// a transfer failure other than 16 or 20 gives 20 and leaves comment and messages.
TEST_F(SchemaTest, TableDescAnswerAndFailures) {
    const std::string longComment(400, 'C');
    // The block lengths leave room for the texts and their NUL: 324 + 17 + 1 = 342 fits in 344,
    // and 324 + 400 + 1 = 725 fits in 730. The long comment is thus cut by the caller's width, not
    // by the end of the block.
    StartServer(AnswerRule("tbl", 405)
                    .Answer(344)
                    .Text(324, "orders of the day")
                    .Then()
                    .Answer(730)
                    .Text(324, longComment)
                    .Then()
                    .Answer(324)
                    .ServerError(8, "LUM0008E", "no such table")
                    .Then()
                    .Answer(340)
                    .Text(324, "unread")
                    .str());
    // A heap block of exactly 260 bytes lets ASan catch a write beyond the 259 characters and the
    // NUL.
    auto comment = std::make_unique<char[]>(260);
    DICAPGetTableDesc(cv_, &rcode_, "SALES", "ORDERS", comment.get(), msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(comment.get(), "orders of the day");
    DICAPGetTableDesc(cv_, &rcode_, "SALES", "ORDERS", comment.get(), msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(std::string(comment.get()), longComment.substr(0, 259));
    DICAPGetTableDesc(cv_, &rcode_, "SALES", "NONE", comment.get(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 8);
    EXPECT_STREQ(msgId_, "LUM0008E");
    EXPECT_STREQ(msgText_, "no such table");
    EXPECT_STREQ(comment.get(), "");

    // The server failure has just emptied the comment and set the messages, so all three get known
    // contents again before the transfer failure is tried.
    std::strcpy(comment.get(), "kept");
    FillMessages();
    FailSegmentCall(2); // the request is taken, the answer block is not
    DICAPGetTableDesc(cv_, &rcode_, "SALES", "ORDERS", comment.get(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 20);
    EXPECT_STREQ(comment.get(), "kept");
    EXPECT_EQ(std::string(msgText_), std::string(255, 'x'));
    EXPECT_EQ(std::string(msgId_), std::string(11, 'x'));
    AllowUnmatched();
}

// The server access layer's description of the road report's schema and table.
TEST_F(SchemaTest, ServerAccessLayerCallsOnTheRoadFixture) {
    // The answers come from the shared road fixture instead of rules built here, so the expected
    // texts below must change together with it.
    StartServer(RoadFixture());
    char comment[260], host[260], t[5][260];
    int32_t type = -1, kind = -1, number = -1;
    DICAPGetSchemaDesc(cv_, &rcode_, "SALES", comment, &type, host, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(comment, "sales of the shops");
    EXPECT_EQ(type, 1);
    DICAPGetSchemaDescEx(cv_, &rcode_, "SALES", t[0], t[1], t[2], t[3], &kind, t[4], &number, host, msgId_,
                         msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(t[0], "SALES");
    EXPECT_STREQ(t[1], "SALES_ALIAS");
    void* ca = nullptr;
    ListRecord r;
    List(1, &ca, &r, 1, "WORKDB", 1);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(r.name, "SALES");
    EXPECT_STREQ(r.alias, "SALES_ALIAS");
    EXPECT_STREQ(r.comment, "sales of the shops");
    // The fixture lists one schema for this resource, so the second read already finds the end.
    List(1, &ca, &r, 1, "WORKDB", 1);
    EXPECT_EQ(rcode_, 10);
    DICAPGetTableDesc(cv_, &rcode_, "SALES", "ORDERS", comment, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(comment, "orders of the shops");
}

} // namespace
} // namespace lumvw::testing
