// Summary-object block-chain lists and joins against the peer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ana_runtime_test_support.h"

namespace lumvw::testing {
namespace {

// Scripts a peer with AnswerRule answers, starts it with StartServer, then calls the join, valid
// and Rx entry points. A list lives behind the caller's ca pointer: the first call with op 1
// fetches the answer, repeated calls step through the records, and return code 10 ends the list
// with ca back at null. ChainAnswer builds the answer blocks and JoinRecord the 1012-byte records
// inside them. Depending on the test, outputs, LiveSegments counts or the request blocks that
// reached the peer are compared. The last test runs on RoadFixture instead of hand-built answers.
class SumObjJoinTest : public RuntimeTest {
protected:
    // Numbers start at -1 and texts empty, so a test can tell an output the call wrote from one it
    // left alone. The arrays are one byte longer than the record fields, 41 for a 40-byte name,
    // because a full field carries no NUL and the output still needs one.
    struct Join {
        int32_t itemnum = -1;
        int32_t number = -1;
        char name[41] = "", table[41] = "", schema[41] = "", heading[53] = "", comment[261] = "", unit[21] = "";
        int32_t values[6] = {-1, -1, -1, -1, -1, -1};
        char text20[21] = "", text256a[257] = "", text256b[257] = "";
    };
    // Taking the entry point as a parameter works because the four join kinds tested with it share
    // one signature. Pass the same ca again to continue a list.
    void ReadJoin(void (*call)(PUMCVT*, int32_t*, int32_t, void**, const char*, const char*, int32_t*, int32_t*,
                               char*, char*, char*, char*, char*, char*, int32_t*, char*, char*, char*, char*, char*),
                  int32_t op, void** ca, Join* j) {
        call(cv_, &rcode_, op, ca, "DREXWDB", "R4001", &j->itemnum, &j->number, j->name, j->table, j->schema,
             j->heading, j->comment, j->unit, j->values, j->text20, j->text256a, j->text256b, msgId_, msgText_);
    }
};

// A summary-object block-chain answer: the total at 34, the stride at 38, one block per entry.
AnswerRule& ChainAnswer(AnswerRule& rule, const std::vector<std::vector<std::string>>& blocks, uint32_t size) {
    // The total counts the whole chain, not one block: blocks of two and one records give 3, which
    // the join call returns as itemnum.
    int16_t total = 0;
    for (const auto& b : blocks)
        total = static_cast<int16_t>(total + b.size());
    for (const auto& block : blocks) {
        // Records are packed at `size` bytes from offset 324, so record i starts at 324 + i *
        // size. An entry of {{}} gives one 324-byte block with no records and total 0.
        std::string bytes;
        for (const auto& r : block)
            bytes += Field(r, size);
        // Total and stride are repeated in each block, while the word at 312 counts the records of
        // that block alone.
        rule.Block(static_cast<uint32_t>(324 + bytes.size())).I16(40, 0).I16(34, total).I16(38, static_cast<int16_t>(size));
        rule.I16(312, static_cast<int16_t>(block.size())).Bytes(324, bytes);
    }
    return rule;
}

// Offsets: number 0, name 4, table 44, schema 84, heading 124, comment 176, unit 436, six words
// from 456, text20 at 480, then 256-byte texts at 500 and 756, 1012 bytes in all. `type` is the
// second of the six words and so comes back in values[1]. The padded table name and the blank
// comment exercise the removal of trailing blanks.
std::string JoinRecord(uint32_t number, const char* name, uint32_t type, const std::string& text256) {
    std::string r = Le32(number) + Field(name, 40) + Field("TBL    ", 40) + Field("SCM", 40) + Field("HEAD", 52) +
                    Field("    ", 260) + Field("YEN", 20) + Le32(1) + Le32(type) + Le32(3) + Le32(4) + Le32(5) +
                    Le32(6) + Field("AB", 20) + Field(text256, 256) + Field("", 256);
    return r;
}

// Total 0 must give return code 10 at once and leave no cursor and no segment behind. The rule
// holds two answers because DICAPGetSumObjValid asks for the same op 1204 as the join call.
TEST_F(SumObjJoinTest, AnEmptyAnswerEndsTheListAtOnce) {
    AnswerRule join("join", 1204);
    ChainAnswer(join, {{}}, 1012).Then();
    ChainAnswer(join, {{}}, 1012);
    StartServer(join.str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    Join j;
    ReadJoin(DICAPGetSumObjJoin, 1, &ca, &j);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(j.itemnum, 0);
    EXPECT_EQ(ca, nullptr);
    // Preset to show that the Valid call leaves the buffer alone when there is no record to stamp.
    char text20[21] = "as passed";
    DICAPGetSumObjValid(cv_, &rcode_, 1, &ca, "DREXWDB", "R4001", &j.itemnum, &j.number, j.name, j.table, j.schema,
                        j.heading, j.comment, j.unit, j.values, text20, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    EXPECT_STREQ(text20, "as passed");
    EXPECT_EQ(LiveSegments(), live);
}

// Reads three records from two blocks while watching LiveSegments: baseline plus 2 after the first
// call, plus 1 once the third record comes from the second block, and the baseline again with the
// 10 that ends the list.
TEST_F(SumObjJoinTest, JoinRecordsAcrossBlocksFreeEachBlockLeft) {
    TraceAll();
    const std::string full(256, 'W');
    AnswerRule join("join", 1204);
    ChainAnswer(join, {{JoinRecord(1, "A", 0, full), JoinRecord(2, "B", 7, "x")}, {JoinRecord(3, "C", 8, "y")}},
                1012);
    StartServer(join.str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    Join j;
    ReadJoin(DICAPGetSumObjJoin, 1, &ca, &j);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(j.itemnum, 3);
    EXPECT_EQ(j.number, 1);
    EXPECT_STREQ(j.table, "TBL") << "trailing blanks go";
    EXPECT_STREQ(j.comment, "") << "an all-blank text comes back empty";
    EXPECT_EQ(j.values[1], 0) << "a join record's type code 0 stays 0";
    EXPECT_EQ(std::string(j.text256a), full) << "a text filling its field: every byte and a NUL";
    EXPECT_EQ(live + 2, LiveSegments()) << "both answer blocks kept";
    ReadJoin(DICAPGetSumObjJoin, 1, &ca, &j);
    EXPECT_EQ(j.number, 2);
    EXPECT_EQ(j.values[1], 7);
    // Reset so that the check below proves a later call writes the total again, not just the call
    // that opened the list.
    j.itemnum = -1;
    ReadJoin(DICAPGetSumObjJoin, 1, &ca, &j);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(j.number, 3);
    EXPECT_STREQ(j.name, "C");
    EXPECT_EQ(j.itemnum, 3);
    EXPECT_EQ(live + 1, LiveSegments()) << "the first block goes when the list leaves it";
    ReadJoin(DICAPGetSumObjJoin, 1, &ca, &j);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    const std::string trace = NewTrace();
    // The opening call logs ca as zeros because no list exists yet. The closing call still logs
    // itemnum=3, the total, next to return code 10.
    EXPECT_NE(trace.find("<<VWGTSOJO>> start. op=1,ca=00000000,scmname=DREXWDB,tblname=R4001\n"), std::string::npos)
        << trace;
    EXPECT_NE(trace.find("<<VWGTSOJO>> end. rcode=0,itemnum=3\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("<<VWGTSOJO>> end. rcode=10,itemnum=3\n"), std::string::npos) << trace;
}

// Empty answers are enough here, since the requests are what is compared. Ending with 10 also
// leaves ca null, so the same variable can open the next list.
TEST_F(SumObjJoinTest, TheJoinKindsDifferOnlyInTheirOp) {
    std::string rules;
    for (uint16_t op : {1204, 1208, 3235, 3236, 3244}) {
        AnswerRule rule("op" + std::to_string(op), op);
        rules += ChainAnswer(rule, {{}}, op == 3244 ? 748 : 1012).str();
    }
    StartServer(rules);
    void* ca = nullptr;
    Join j;
    for (auto* call : {DICAPGetSumObjJoin, DICAPGetSumObjJoinChar, DICAPGetSumObjJoinEx, DICAPGetSumObjJoinDate}) {
        ReadJoin(call, 1, &ca, &j);
        EXPECT_EQ(rcode_, 10);
    }
    char t80a[81], t80b[81], t2[41], s2[41];
    int32_t v2[2];
    DICAPGetSumObjJoinAll(cv_, &rcode_, 1, &ca, 112, 0, "DREXWDB", "R4001", &j.itemnum, &j.number, j.name, j.table,
                          j.schema, j.heading, j.comment, j.unit, j.values, t80a, v2, j.text20, t80b, t2, s2, msgId_,
                          msgText_);
    EXPECT_EQ(rcode_, 10);
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 5u);
    // Blocks are compared in call order. The first four differ in the op alone: 452 bytes with two
    // 40-byte names at 324. The fifth puts the words 112 and 0 before the names, giving 324 + 8 +
    // 80 = 412 bytes.
    const std::string names = Field("DREXWDB", 40) + Field("R4001", 40);
    EXPECT_EQ(blocks[0], RequestBlock(1204, 452, {{324, names}}));
    EXPECT_EQ(blocks[1], RequestBlock(1208, 452, {{324, names}}));
    EXPECT_EQ(blocks[2], RequestBlock(3235, 452, {{324, names}}));
    EXPECT_EQ(blocks[3], RequestBlock(3236, 452, {{324, names}}));
    EXPECT_EQ(blocks[4], RequestBlock(3244, 412, {{324, Le32(112) + Le32(0) + names}}));
}

TEST_F(SumObjJoinTest, JoinAllRecordsAndTheValidStamp) {
    // The first 480 bytes, number through the six words, match the 1012-byte record. The tail has
    // 80 bytes at 480, two words at 560, 20 bytes at 568, 80 at 588, and names of 40 at 668 and
    // 708, which makes 748.
    std::string all = JoinRecord(9, "ITEM", 2, "").substr(0, 480) + Field("T80", 80) + Le32(11) + Le32(12) +
                      Field("T20", 20) + Field("U80", 80) + Field("TBL2", 40) + Field(std::string(40, 'S'), 40);
    AnswerRule joinAll("all", 3244);
    ChainAnswer(joinAll, {{all}}, 748);
    AnswerRule join("join", 1204);
    ChainAnswer(join, {{JoinRecord(1, "A", 0, "")}}, 1012).Then(); // text20 "AB"
    std::string longer = JoinRecord(2, "B", 0, "");
    // Offset 480 is text20. A text longer than four characters is needed to see what the stamp
    // leaves standing.
    longer.replace(480, 20, Field("ABCDEFG", 20));
    ChainAnswer(join, {{longer}}, 1012);
    StartServer(joinAll.str() + join.str());
    void* ca = nullptr;
    Join j;
    char t80a[81], t80b[81], t2[41], s2[41];
    int32_t v2[2] = {};
    DICAPGetSumObjJoinAll(cv_, &rcode_, 1, &ca, 111, 5, "", "", &j.itemnum, &j.number, j.name, j.table, j.schema,
                          j.heading, j.comment, j.unit, j.values, t80a, v2, j.text20, t80b, t2, s2, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(j.number, 9);
    EXPECT_STREQ(t80a, "T80");
    EXPECT_EQ(v2[0], 11);
    EXPECT_EQ(v2[1], 12);
    EXPECT_STREQ(j.text20, "T20");
    EXPECT_STREQ(t80b, "U80");
    EXPECT_STREQ(t2, "TBL2");
    EXPECT_EQ(std::string(s2), std::string(40, 'S')) << "a 40-byte name without NUL: 40 characters and a NUL";
    DICAPGetSumObjJoinAll(cv_, &rcode_, 1, &ca, 111, 5, "", "", &j.itemnum, &j.number, j.name, j.table, j.schema,
                          j.heading, j.comment, j.unit, j.values, t80a, v2, j.text20, t80b, t2, s2, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(DictionaryBlocks().at(0), RequestBlock(3244, 412, {{324, Le32(111) + Le32(5)}}));

    char text20[21];
    // Filled with non-zero bytes so that a missing terminator would show as z characters after the
    // stamp.
    std::memset(text20, 'z', sizeof text20);
    DICAPGetSumObjValid(cv_, &rcode_, 0, &ca, "S", "T", &j.itemnum, &j.number, j.name, j.table, j.schema, j.heading,
                        j.comment, j.unit, j.values, text20, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    // The stamp takes the first four characters. "AB" is shorter, so the result needs a new NUL
    // after "PUMX"; "ABCDEFG" keeps its tail and becomes "PUMXEFG".
    EXPECT_STREQ(text20, "PUMX") << "the stamp over \"AB\" is terminated";
    // Op 0 left no cursor, so this call sends a new request and gets the second scripted answer
    // rather than a next record.
    DICAPGetSumObjValid(cv_, &rcode_, 0, &ca, "S", "T", &j.itemnum, &j.number, j.name, j.table, j.schema, j.heading,
                        j.comment, j.unit, j.values, text20, msgId_, msgText_);
    EXPECT_STREQ(text20, "PUMXEFG");
    EXPECT_EQ(ca, nullptr) << "op 0 keeps nothing";
}

// Covers the ops in turn: 0 without a list reads the first record and keeps nothing, 1 keeps the
// list open, 0 on an open list leaves it as it is, and 2 closes it and releases its segments.
TEST_F(SumObjJoinTest, RxListsKeepOnlyForOpOne) {
    const std::string rec = Le32(4) + Field(std::string(40, 'N'), 40) + Field("T", 40) + Field("S", 40) +
                            Field("          ", 52) + Le32(17) + Le32(18) + Field("X20", 20) + Field("X40", 40) +
                            Field("Y40", 40);
    AnswerRule rx("rx", 3202);
    ChainAnswer(rx, {{rec, rec}}, 284).Then();
    ChainAnswer(rx, {{rec, rec}}, 284);
    AnswerRule rxb("rxb", 3238);
    // The first 176 bytes, number through heading, are shared with the other record. Five words,
    // 12 zero bytes and the texts from 208 follow, 308 bytes in all.
    std::string recB = rec.substr(0, 176) + Le32(1) + Le32(2) + Le32(3) + Le32(4) + Le32(5) + std::string(12, '\0') +
                       Field("B20", 20) + Field("B40", 40) + Field("C40", 40);
    ChainAnswer(rxb, {{recB}}, 308);
    StartServer(rx.str() + rxb.str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    int32_t number = -1, v1 = -1, v2 = -1;
    char name[41], table[41], schema[41], t20[21], t40a[41], t40b[41], heading[53];
    DICAPGetSumObjRx(cv_, &rcode_, 0, &ca, 3, &number, name, table, schema, t20, t40a, t40b, heading, &v1, &v2,
                     msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    EXPECT_EQ(std::string(name), std::string(40, 'N'));
    EXPECT_STREQ(heading, "");
    EXPECT_STREQ(t40b, "Y40");
    EXPECT_EQ(v2, 18);
    DICAPGetSumObjRx(cv_, &rcode_, 1, &ca, 3, &number, name, table, schema, t20, t40a, t40b, heading, &v1, &v2,
                     msgId_, msgText_);
    ASSERT_NE(ca, nullptr);
    // Remembered to show that the op 0 call below neither closes nor replaces the open list.
    void* const kept = ca;
    number = -1;
    DICAPGetSumObjRx(cv_, &rcode_, 0, &ca, 3, &number, name, table, schema, t20, t40a, t40b, heading, &v1, &v2,
                     msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(ca, kept);
    EXPECT_EQ(number, -1) << "op 0 on an open list changes nothing";
    DICAPGetSumObjRx(cv_, &rcode_, 2, &ca, 3, &number, name, table, schema, t20, t40a, t40b, heading, &v1, &v2,
                     msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    int32_t five[5] = {};
    DICAPGetSumObjRxB(cv_, &rcode_, 1, &ca, 7, 3, "S", "T", &number, name, table, schema, t20, t40a, t40b, heading,
                      five, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(five[4], 5);
    EXPECT_STREQ(t20, "B20");
    EXPECT_STREQ(t40b, "C40");
    DICAPGetSumObjRxB(cv_, &rcode_, 1, &ca, 7, 3, "S", "T", &number, name, table, schema, t20, t40a, t40b, heading,
                      five, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    const auto blocks = DictionaryBlocks();
    // Six calls make three requests: op 0 on the open list, op 2 and the second RxB call send
    // nothing.
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0], RequestBlock(3202, 452, {{444, Le32(3)}}));
    EXPECT_EQ(blocks[2], RequestBlock(3238, 412, {{324, Le32(7) + Le32(3) + Field("S", 40) + Field("T", 40)}}));
}

// A record's place is checked when that record is read, not when the list opens. The first read
// therefore succeeds; the second returns 16, leaves the outputs alone and frees the list.
TEST_F(SumObjJoinTest, AStridePastTheBlockIsMalformed) {
    AnswerRule join("join", 1204);
    ChainAnswer(join, {{JoinRecord(1, "A", 0, ""), JoinRecord(2, "B", 0, "")}}, 1012);
    // The block is 324 + 2024 = 2348 bytes long. At stride 2000 the first record still fits at
    // 324, but the second would start at 2324 and end at 3336.
    join.I16(38, 2000); // the second record would lie past the block
    StartServer(join.str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    Join j;
    ReadJoin(DICAPGetSumObjJoin, 1, &ca, &j);
    ASSERT_EQ(rcode_, 0) << msgText_;
    j.number = -1;
    ReadJoin(DICAPGetSumObjJoin, 1, &ca, &j);
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(j.number, -1);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
}

} // namespace
} // namespace lumvw::testing

namespace lumvw::testing {
namespace {

// A report page's data items and field texts on the road fixture.
TEST_F(SumObjJoinTest, TheRoadDescribesTheReportsItems) {
    // DICAPBeginAggInfo must run first because it supplies the aggId that the declare and field
    // calls take. The summary-object calls further down work without it.
    StartServer(RoadFixture());
    int32_t aggId = 0;
    DICAPBeginAggInfo(cv_, &rcode_, &aggId, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    DICSegColDeclItem decl{};
    decl.segcolId = 1;
    std::strcpy(decl.relativeName, "SHOP");
    DICAPDeclareSegCol(cv_, &rcode_, aggId, "DREXWDB", "R4001", 1, &decl, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    char fieldName[40];
    int32_t fieldCode = 0;
    // Three calls share this buffer, so each result has to be checked before the next call
    // overwrites it.
    std::vector<char> text(4096);
    DICAPGetSegColFieldLong(cv_, &rcode_, aggId, "DREXWDB", "R4001", 1, "SHOP", fieldName, &fieldCode, text.data(),
                            msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(text.data(), "O.SHOP_ID");
    DICAPGetDispColFieldLong(cv_, &rcode_, aggId, "DREXWDB", "R4001", 1, 2, "SHOP", text.data(), msgId_, msgText_);
    EXPECT_STREQ(text.data(), "S.SHOP_NAME");
    DICAPGetSumObjExprLong(cv_, &rcode_, 1, "DREXWDB", "R4001", "", "SALES", text.data(), msgId_, msgText_);
    EXPECT_STREQ(text.data(), "O.PRICE*O.QTY");
    void* ca = nullptr;
    Join j;
    char t80a[81], t80b[81], t2[41], s2[41];
    int32_t v2[2];
    DICAPGetSumObjJoinAll(cv_, &rcode_, 1, &ca, 111, 3, "", "", &j.itemnum, &j.number, j.name, j.table, j.schema,
                          j.heading, j.comment, j.unit, j.values, t80a, v2, j.text20, t80b, t2, s2, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(j.name, "SALES");
    // The same ca continues the list; the fixture's one matching record has been read, so this
    // call ends with 10.
    DICAPGetSumObjJoinAll(cv_, &rcode_, 1, &ca, 111, 3, "", "", &j.itemnum, &j.number, j.name, j.table, j.schema,
                          j.heading, j.comment, j.unit, j.values, t80a, v2, j.text20, t80b, t2, s2, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    char h[53], c[261], u[21], x1[45], x2[45], x3[256];
    int32_t v[8];
    DICAPGetSumObjDesc(cv_, &rcode_, "DREXWDB", "R4001", "SALES", h, c, &v[0], &v[1], u, &v[2], &v[3], &v[4], &v[5],
                       x1, &v[6], &v[7], x2, x3, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(h, "Sales");
    EXPECT_STREQ(u, "YEN");
    // Preset to 0, so the expected 2 and 8 can come from the call alone.
    int32_t type = 0, size1 = 0, size2 = 0, code = 0;
    DICAPGetSumObjType(cv_, &rcode_, "DREXWDB", "R4001", "SALES", &type, &size1, &size2, &code, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(type, 2);
    EXPECT_EQ(size1, 8);
}

} // namespace
} // namespace lumvw::testing
