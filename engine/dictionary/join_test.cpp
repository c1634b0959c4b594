// The join calls against the analysis-server peer: requests byte for byte, the older lists' ops and
// strides, the newer lists over several blocks, the failure rules of each, and the search of a
// join by its key names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dic_frame.h"
#include "dictionary_test_support.h"
#include "road_fixture.h"

namespace lumvw::testing {
namespace {

using serverpeer::RecordKind;

// A 532-byte DICJoinRecord (Ex: 576 bytes with the name and number 7).
std::string JoinRecord(uint32_t code, std::string_view scm1, std::string_view tbl1, std::string_view key1 = "K1",
                       bool ex = false) {
    std::string r = Le32(code) + Field(scm1, 40) + Field(tbl1, 40) + Field("S2", 40) + Field("T2", 40) + Le32(99) +
                    Field("join text", 260) + Le32(1) + Le32(2) + Le32(3) + Field(key1, 40) + Field("K2", 40) +
                    Le32(4) + Le32(5) + Le32(6);
    if (ex)
        r += Field("EXNAME", 40) + Le32(7);
    return r;
}

// A 688-byte DICJoinInfoRecord (Ex: 984 bytes).
std::string JoinInfoRecord(uint32_t code, std::string_view scm1, std::string_view tbl1, std::string_view key1,
                           std::string_view scm2, std::string_view tbl2, std::string_view key2, bool ex = false) {
    std::string r = Le32(code) + Field(scm1, 40) + Field(tbl1, 40) + Field(scm2, 40) + Field(tbl2, 40) +
                    Field("join text", 260) + Le32(1) + Field(key1, 40) + Field(key2, 40) + Field("K3", 40) +
                    Field("K4", 40) + Field("K5", 40) + Field("K6", 40);
    for (uint32_t i = 2; i <= 6; ++i)
        r += Le32(i * 10);
    if (ex)
        r += Field("EXNAME", 40) + Field("ex text", 256);
    return r;
}

// A 456-byte DICJoinTableRecord (Ex2: 752 bytes).
std::string JoinTableRecord(uint32_t n1, std::string_view name1, bool ex2 = false) {
    std::string r = Le32(n1) + Field(name1, 40) + Field("N2", 40) + Field("table text", 260) + Le32(2) +
                    Field("N3", 40) + Field("N4", 52) + Le32(3) + Le32(4) + Le32(5) + Le32(6);
    if (ex2)
        r += Field("EX2NAME", 40) + Field("ex2 text", 256);
    return r;
}

struct JoinOut {
    int32_t reserved1 = -1, reserved2 = -1, count = -1, joincode = -1;
    int32_t n[7] = {-1, -1, -1, -1, -1, -1, -1}; // numbers 1 to 7
    char scm1[40] = "", tbl1[40] = "", scm2[40] = "", tbl2[40] = "", text[260] = "";
    char key[6][40] = {"x", "x", "x", "x", "x", "x"};
    char exName[40] = "", exText[256] = "";
};

struct TableOut {
    int32_t count = -1, n[6] = {-1, -1, -1, -1, -1, -1};
    char name1[40] = "x", name2[40] = "x", text[260] = "x", name3[40] = "x", name4[52] = "x";
    char exName[40] = "x", exText[256] = "x";
};

class JoinTest : public DictionaryTest {
protected:
    void Inf(int32_t op, void** ca, JoinOut* o) {
        DICAPInfJoinTable(cv_, &rcode_, op, ca, &o->count, &o->joincode, o->scm1, o->tbl1, o->scm2, o->tbl2, o->text,
                          &o->n[0], &o->n[1], &o->n[2], o->key[0], o->key[1], o->key[2], o->key[3], o->key[4],
                          o->key[5], &o->n[3], &o->n[4], &o->n[5], msgId_, msgText_);
    }
    void InfEx(int32_t op, void** ca, int32_t selector, JoinOut* o) {
        DICAPInfJoinTableEx(cv_, &rcode_, op, ca, selector, &o->count, &o->joincode, o->scm1, o->tbl1, o->scm2, o->tbl2,
                            o->text, &o->n[0], &o->n[1], &o->n[2], o->key[0], o->key[1], o->key[2], o->key[3],
                            o->key[4], o->key[5], &o->n[3], &o->n[4], &o->n[5], o->exName, &o->n[6], msgId_, msgText_);
    }
    void Info(int32_t op, void** ca, JoinOut* o, const char* scm = "S1", const char* tbl = "T1") {
        DICAPGetJoinInfo(cv_, &rcode_, &o->reserved1, &o->reserved2, op, ca, scm, tbl, &o->count, &o->joincode, o->scm1,
                         o->tbl1, o->scm2, o->tbl2, o->text, &o->n[0], o->key[0], o->key[1], o->key[2], o->key[3],
                         o->key[4], o->key[5], &o->n[1], &o->n[2], &o->n[3], &o->n[4], &o->n[5], msgId_, msgText_);
    }
    void InfoEx(int32_t op, void** ca, JoinOut* o) {
        DICAPGetJoinInfoEx(cv_, &rcode_, &o->reserved1, &o->reserved2, op, ca, "S1", "T1", &o->count, &o->joincode,
                           o->scm1, o->tbl1, o->scm2, o->tbl2, o->text, &o->n[0], o->key[0], o->key[1], o->key[2],
                           o->key[3], o->key[4], o->key[5], &o->n[1], &o->n[2], &o->n[3], &o->n[4], &o->n[5], o->exName,
                           o->exText, msgId_, msgText_);
    }
    void JoinList(int32_t op, void** ca, JoinOut* o, int32_t directFlag = 1) {
        DICAPGetJoinList(cv_, &rcode_, &o->reserved1, &o->reserved2, op, ca, "S1", "T1", directFlag, &o->count,
                         &o->joincode, o->scm1, o->tbl1, o->scm2, o->tbl2, o->text, &o->n[0], o->key[0], o->key[1],
                         o->key[2], o->key[3], o->key[4], o->key[5], &o->n[1], &o->n[2], &o->n[3], &o->n[4], &o->n[5],
                         o->exName, o->exText, msgId_, msgText_);
    }
    void TableList(int32_t op, void** ca, TableOut* o, int16_t value = 1, bool ex2 = false) {
        int32_t u1 = 0, u2 = 0;
        if (ex2)
            DICAPGetJoinTableListEx2(cv_, &rcode_, &u1, &u2, op, ca, "A", "B", "C", value, &o->count, o->name1,
                                     o->name2, &o->n[0], o->text, &o->n[1], o->name3, o->name4, &o->n[2], &o->n[3],
                                     &o->n[4], &o->n[5], o->exName, o->exText, msgId_, msgText_);
        else
            DICAPGetJoinTableListEx(cv_, &rcode_, &u1, &u2, op, ca, "A", "B", "C", value, &o->count, o->name1, o->name2,
                                    &o->n[0], o->text, &o->n[1], o->name3, o->name4, &o->n[2], &o->n[3], &o->n[4],
                                    &o->n[5], msgId_, msgText_);
    }
    void ByKeyName(const char* key1, const char* key2, int32_t* found, JoinOut* o) {
        DICAPGetJoinInfoByKeyName(cv_, &rcode_, "S1", "T1", key1, "S2", "T2", key2, found, &o->joincode, o->scm1,
                                  o->tbl1, o->scm2, o->tbl2, o->text, &o->n[0], o->key[0], o->key[1], o->key[2],
                                  o->key[3], o->key[4], o->key[5], &o->n[1], &o->n[2], &o->n[3], &o->n[4], &o->n[5],
                                  msgId_, msgText_);
    }
    void Add() {
        DICAPAddJoinTable(cv_, &rcode_, "S1", "T1", "S2", "T2", "the text", 11, 13, "KEY1", "KEY2", "KEY3", "KEY4",
                          "KEY5", "KEY6", 14, 15, 16, msgId_, msgText_);
    }
};

// The request of every join call, byte for byte: add without join code and number 2, update with
// both, neither with key names 3 to 6, delete with the four names alone; the lists' names, the
// selector, the DirectFlag and the sign-extended short.
TEST_F(JoinTest, RequestsByteForByte) {
    StartServer(AnswerRule("single", 601).Answer(324).str() + AnswerRule("upd", 602).Answer(324).str() +
                AnswerRule("del", 603).Answer(324).str() + AnswerRule("joid", 605).Answer(324).str() +
                AnswerRule("inf", 604).Form1({{JoinRecord(1, "S1", "T1")}}, 532).str() +
                AnswerRule("infex", 606).Form1({{JoinRecord(1, "S1", "T1", "K1", true)}}, 576).str() +
                AnswerRule("info", 2263).Form1({{JoinInfoRecord(1, "S1", "T1", "K1", "S2", "T2", "K2")}}, 688).str() +
                AnswerRule("infoex", 2283).Form1({{JoinInfoRecord(1, "S", "T", "K", "S", "T", "K", true)}}, 984).str() +
                AnswerRule("jlist", 2285).Form1({{JoinInfoRecord(1, "S", "T", "K", "S", "T", "K", true)}}, 984).str() +
                AnswerRule("tlist", 2264).Form1({{JoinTableRecord(1, "N1")}}, 456).str() +
                AnswerRule("tlist2", 2282).Form1({{JoinTableRecord(1, "N1", true)}}, 752).str());
    Add();
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPUpdJoinTable(cv_, &rcode_, 77, "S1", "T1", "S2", "T2", "the text", 11, 12, 13, "KEY1", "KEY2", "KEY3", "KEY4",
                      "KEY5", "KEY6", 14, 15, 16, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPDelJoinTable(cv_, &rcode_, "S1", "T1", "S2", "T2", msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPDelJoinByJOID(cv_, &rcode_, 77, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    void* ca = nullptr;
    JoinOut o;
    Inf(0, &ca, &o);
    EXPECT_EQ(rcode_, 0) << msgText_;
    InfEx(0, &ca, -3, &o);
    EXPECT_EQ(rcode_, 0) << msgText_;
    Info(2, &ca, &o);
    InfoEx(2, &ca, &o);
    JoinList(1, &ca, &o, 0x01020304);
    EXPECT_EQ(rcode_, 0) << msgText_;
    JoinList(2, &ca, &o);
    TableOut t;
    TableList(2, &ca, &t, -1);
    TableList(2, &ca, &t, 0x1234, true);
    EXPECT_EQ(ca, nullptr);
    const std::string record = Le32(0) + Field("S1", 40) + Field("T1", 40) + Field("S2", 40) + Field("T2", 40) +
                               Le32(0) + Field("the text", 260) + Le32(11);
    const std::string tail = Le32(13) + Field("KEY1", 40) + Field("KEY2", 40) + Le32(14) + Le32(15) + Le32(16);
    const std::vector<std::string> expected = {
        RequestBlock(601, 860, {{324, record + Le32(0) + tail}}),
        RequestBlock(602, 860, {{324, Le32(77) + record.substr(4) + Le32(12) + tail}}),
        RequestBlock(603, 860, {{328, Field("S1", 40) + Field("T1", 40) + Field("S2", 40) + "T2"}}),
        RequestBlock(605, 328, {{324, Le32(77)}}),
        RequestBlock(604, 328),
        RequestBlock(606, 328, {{324, Le32(0xFFFFFFFD)}}),
        RequestBlock(2263, 452, {{324, "S1"}, {364, "T1"}}),
        RequestBlock(2283, 452, {{324, "S1"}, {364, "T1"}}),
        RequestBlock(2285, 452, {{324, "S1"}, {364, "T1"}, {444, Le32(0x01020304)}}),
        RequestBlock(2264, 452, {{324, "A"}, {364, "B"}, {404, "C"}, {444, Le32(0xFFFFFFFF)}}),
        RequestBlock(2282, 452, {{324, "A"}, {364, "B"}, {404, "C"}, {444, Le32(0x1234)}}),
    };
    EXPECT_EQ(DictionaryBlocks(), expected);
}

// The older list: op 0 on an empty anchor returns the first record and the total without keeping
// the list, and a second op 0 sends again; op 1 opens it; op 0 on the open list gives 10 and keeps
// it; op 2 frees it. The stride comes from the answer (576 for 532-byte records); key names 3 to 6
// come back empty.
TEST_F(JoinTest, OlderListOpsAndStride) {
    StartServer(AnswerRule("inf", 604)
                    .Form1({{JoinRecord(1, "S1", "T1"), JoinRecord(2, "S1", "T2"), JoinRecord(3, "S1", "T3")}}, 576)
                    .str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    JoinOut o;
    Inf(0, &ca, &o);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(o.count, 3);
    EXPECT_EQ(o.joincode, 1);
    EXPECT_STREQ(o.tbl1, "T1");
    EXPECT_STREQ(o.text, "join text");
    EXPECT_EQ((std::vector<int32_t>(o.n, o.n + 6)), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_STREQ(o.key[0], "K1");
    EXPECT_STREQ(o.key[1], "K2");
    for (int i = 2; i < 6; ++i)
        EXPECT_STREQ(o.key[i], "") << i;
    EXPECT_EQ(LiveSegments(), live);
    Inf(0, &ca, &o);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(DictionaryBlocks().size(), 2u) << "a second op 0 sends again";

    Inf(1, &ca, &o);
    ASSERT_EQ(rcode_, 0);
    ASSERT_NE(ca, nullptr);
    Inf(0, &ca, &o);
    EXPECT_EQ(rcode_, 10);
    EXPECT_NE(ca, nullptr) << "op 0 on an open list keeps it";
    Inf(1, &ca, &o);
    ASSERT_EQ(rcode_, 0);
    EXPECT_EQ(o.joincode, 2);
    EXPECT_STREQ(o.tbl1, "T2") << "records 576 bytes apart";
    Inf(7, &ca, &o);
    EXPECT_EQ(rcode_, 0) << "other ops do nothing";
    EXPECT_EQ(o.joincode, 2);
    Inf(2, &ca, &o);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    Inf(2, &ca, &o);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(DictionaryBlocks().size(), 3u) << "op 2 on an empty anchor sends nothing";
}

// The Ex list over two blocks: each block's records at its own stride, the read block freed when
// the next is entered, rcode 10 after the last with the anchor empty; a stride of 0 and a record
// past its block are malformed; server failures give 16 with the message.
TEST_F(JoinTest, OlderExListAcrossBlocksAndMalformedAnswers) {
    AnswerRule rule("infex", 606);
    rule.Form1({{JoinRecord(1, "S1", "T1", "K1", true), JoinRecord(2, "S1", "T2", "K1", true)},
                {JoinRecord(3, "S1", "T3", "K1", true)}},
               600)
        .Then()
        .Form1({{JoinRecord(1, "S1", "T1", "K1", true)}}, 0)
        .Then()
        .Form1({{JoinRecord(1, "S1", "T1", "K1", true)}}, 576)
        .Block(324 + 500) // the record of the second block is 76 bytes short
        .I16(38, 576)
        .I16(312, 1)
        .Then()
        .Answer(324)
        .ServerError(8, "LUM0008E", "no such join");
    StartServer(rule.str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    JoinOut o;
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        InfEx(1, &ca, 5, &o);
        ASSERT_EQ(rcode_, 0) << i << " " << msgText_;
        seen.push_back(std::string(o.tbl1) + "/" + o.exName + "/" + std::to_string(o.n[6]));
        if (i == 0) {
            EXPECT_EQ(LiveSegments(), live + 2);
        }
    }
    EXPECT_EQ(LiveSegments(), live + 1) << "the first block is freed when the second is entered";
    EXPECT_EQ(seen, (std::vector<std::string>{"T1/EXNAME/7", "T2/EXNAME/7", "T3/EXNAME/7"}));
    InfEx(1, &ca, 5, &o);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);

    InfEx(1, &ca, 5, &o);
    EXPECT_EQ(rcode_, 16) << "stride 0";
    EXPECT_EQ(ca, nullptr);
    InfEx(1, &ca, 5, &o);
    ASSERT_EQ(rcode_, 0) << msgText_;
    InfEx(1, &ca, 5, &o);
    EXPECT_EQ(rcode_, 16) << "a record past its block";
    EXPECT_NE(std::string(msgText_).find("Malformed"), std::string::npos) << msgText_;
    EXPECT_EQ(ca, nullptr);
    InfEx(0, &ca, 5, &o);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "LUM0008E");
    EXPECT_STREQ(msgText_, "no such join");
    EXPECT_EQ(LiveSegments(), live);
}

// The single requests: a transfer failure and a server failure give 16 with the message; memory
// short for the request gives the memory text; success leaves the message buffers as they were.
TEST_F(JoinTest, SingleRequestFailures) {
    StartServer(AnswerRule("add", 601).Answer(324).Then().Answer(324).ServerError(-1, "LUM0001E", "join exists").str());
    FillMessages();
    Add();
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(std::string(msgText_), std::string(255, 'x'));
    Add();
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "LUM0001E");
    EXPECT_STREQ(msgText_, "join exists");
    FailSegmentCall(1);
    Add();
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, kMemoryText);
    EXPECT_EQ(DictionaryBlocks().size(), 2u);
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    DICAPDelJoinTable(cv_, &rcode_, "S1", "T1", "S2", "T2", msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STRNE(msgText_, "");
}

// DICAPDelJoinByJOID passes the transfer rc and the server rcode through: 8 stays 8; a closed
// connection gives 20 with the message; no path (rc 16) gives 16 with empty texts.
TEST_F(JoinTest, DelJoinByJoidRcodes) {
    StartServer(AnswerRule("joid", 605).Answer(324).ServerError(8, "LUM0008E", "no such join").str());
    DICAPDelJoinByJOID(cv_, &rcode_, 5, msgId_, msgText_);
    EXPECT_EQ(rcode_, 8);
    EXPECT_STREQ(msgId_, "LUM0008E");
    EXPECT_STREQ(msgText_, "no such join");
    peer_->CloseDataChannel();
    ASSERT_TRUE(peer_->log().WaitFor(RecordKind::kDataClosed, std::chrono::seconds(5)));
    DICAPDelJoinByJOID(cv_, &rcode_, 5, msgId_, msgText_);
    EXPECT_EQ(rcode_, 20);
    EXPECT_STRNE(msgText_, "");
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    FillMessages();
    DICAPDelJoinByJOID(cv_, &rcode_, 5, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "");
    EXPECT_STREQ(msgText_, "");
}

// A newer list over three blocks frees each block when the next is entered and ends with 10 and an
// empty anchor; the reserved outputs are zeroed with every record. Op 2 on an empty anchor:
// DICAPGetJoinInfo sends and discards, DICAPGetJoinList sends nothing.
TEST_F(JoinTest, NewerListAcrossThreeBlocksAndClose) {
    StartServer(
        AnswerRule("info", 2263)
            .Form1({{JoinInfoRecord(1, "S1", "T1", "K1", "S2", "T2", "K2")},
                    {JoinInfoRecord(2, "S1", "T1", "K1", "S2", "T3", "K2")},
                    {JoinInfoRecord(3, "S1", "T1", "K1", "S2", "T4", "K2")}},
                   688)
            .str() +
        AnswerRule("jlist", 2285).Form1({{JoinInfoRecord(9, "S1", "T1", "K1", "S2", "T2", "K2", true)}}, 984).str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    JoinOut o;
    std::vector<uint64_t> lives;
    std::vector<std::string> tables;
    for (int i = 0; i < 3; ++i) {
        o.reserved1 = o.reserved2 = -1;
        Info(1, &ca, &o);
        ASSERT_EQ(rcode_, 0) << msgText_;
        EXPECT_EQ(o.reserved1, 0);
        EXPECT_EQ(o.reserved2, 0);
        lives.push_back(LiveSegments() - live);
        tables.push_back(o.tbl2);
    }
    EXPECT_EQ(lives, (std::vector<uint64_t>{3, 2, 1}));
    EXPECT_EQ(tables, (std::vector<std::string>{"T2", "T3", "T4"}));
    EXPECT_EQ(o.count, 0) << "the count of the current block";
    EXPECT_STREQ(o.key[5], "K6");
    EXPECT_EQ(o.n[5], 60);
    Info(1, &ca, &o);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);

    Info(2, &ca, &o);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(DictionaryBlocks().size(), 2u) << "op 2 on an empty anchor sends and discards";
    JoinList(2, &ca, &o);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(DictionaryBlocks().size(), 2u) << "DICAPGetJoinList tests op first";
    JoinList(1, &ca, &o);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(o.joincode, 9);
    EXPECT_STREQ(o.exName, "EXNAME");
    EXPECT_STREQ(o.exText, "ex text");
    JoinList(2, &ca, &o);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
}

// The table lists clear every output at entry (also on failure), read their records and fail with
// 16; the wrapper reads the same request and hands back the leading fields only.
TEST_F(JoinTest, TableListsClearAndRead) {
    StartServer(AnswerRule("tlist", 2264)
                    .Form1({{JoinTableRecord(1, "N1"), JoinTableRecord(2, "M1")}}, 456)
                    .Then()
                    .Answer(324)
                    .ServerError(8, "LUM0008E", "no table")
                    .Then()
                    .Answer(324, 0)
                    .str() +
                AnswerRule("tlist2", 2282).Form1({{JoinTableRecord(3, "X1", true)}}, 752).str());
    void* ca = nullptr;
    TableOut t;
    TableList(1, &ca, &t);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(t.count, 2);
    EXPECT_STREQ(t.name1, "N1");
    EXPECT_STREQ(t.name2, "N2");
    EXPECT_STREQ(t.text, "table text");
    EXPECT_STREQ(t.name3, "N3");
    EXPECT_STREQ(t.name4, "N4");
    EXPECT_EQ((std::vector<int32_t>(t.n, t.n + 6)), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    char name1[40], name2[40], text[260];
    int32_t count = -1, n1 = -1, n2 = -1, u1 = 0, u2 = 0;
    DICAPGetJoinTableList(cv_, &rcode_, &u1, &u2, 1, &ca, "A", "B", "C", 1, &count, name1, name2, &n1, text, &n2,
                          msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(name1, "M1");
    EXPECT_EQ(n1, 2);
    EXPECT_EQ(n2, 2);
    TableList(1, &ca, &t);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);

    TableOut f;
    FillMessages();
    TableList(1, &ca, &f);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, "no table");
    EXPECT_STREQ(f.name1, "") << "cleared at entry";
    EXPECT_EQ(f.count, 0);
    EXPECT_EQ(f.n[5], 0);
    TableList(1, &ca, &f);
    EXPECT_EQ(rcode_, 10);
    EXPECT_STREQ(msgText_, "") << "full clear";

    TableList(1, &ca, &t, 1, true);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(t.name1, "X1");
    EXPECT_STREQ(t.exName, "EX2NAME");
    EXPECT_STREQ(t.exText, "ex2 text");
    TableList(2, &ca, &t, 1, true);
    EXPECT_EQ(ca, nullptr);
}

// The search compares six names whole and byte for byte ("abc" and "ABC " are not "ABC"), keeps
// the first match and reads the list to its end; no join gives 0 with found 0; a failure after a
// match gives 16 with found 1 and the matched record.
TEST_F(JoinTest, JoinInfoByKeyName) {
    const std::string match = JoinInfoRecord(3, "S1", "T1", "ABC", "S2", "T2", "K2");
    StartServer(AnswerRule("info", 2263)
                    .Form1({{JoinInfoRecord(1, "S1", "T1", "abc", "S2", "T2", "K2"),
                             JoinInfoRecord(2, "S1", "T1", "ABC ", "S2", "T2", "K2"), match,
                             JoinInfoRecord(4, "S1", "T1", "ABC", "S2", "T2", "K2")}},
                           688)
                    .Then()
                    .Answer(324, 0)
                    .Then()
                    .Form1({{match}, {JoinInfoRecord(5, "S1", "T1", "ABC", "S2", "T2", "K2")}}, 688)
                    .Block(400) // a third block holds no whole record
                    .I16(312, 1)
                    .str());
    const uint64_t live = LiveSegments();
    int32_t found = -1;
    JoinOut o;
    FillMessages();
    ByKeyName("ABC", "K2", &found, &o);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(found, 1);
    EXPECT_EQ(o.joincode, 3) << "the first match wins";
    EXPECT_STREQ(o.key[0], "ABC");
    EXPECT_STREQ(o.key[2], "K3");
    EXPECT_EQ(o.n[5], 60);
    EXPECT_STREQ(msgText_, "");
    EXPECT_EQ(LiveSegments(), live) << "read to its end";

    JoinOut none;
    ByKeyName("ABC", "K2", &found, &none);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(none.joincode, -1);

    JoinOut after;
    ByKeyName("ABC", "K2", &found, &after);
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(after.joincode, 3);
    EXPECT_EQ(LiveSegments(), live);
}

// An outside client's look at the road report's joins: the join of the orders with the shops,
// found by its key names, and the tables that can join the orders.
TEST_F(JoinTest, JoinsOnTheRoadFixture) {
    StartServer(RoadFixture());
    int32_t found = 0;
    JoinOut o;
    DICAPGetJoinInfoByKeyName(cv_, &rcode_, "SALES", "ORDERS", "SHOP_ID", "SALES", "SHOPS", "SHOP_ID", &found,
                              &o.joincode, o.scm1, o.tbl1, o.scm2, o.tbl2, o.text, &o.n[0], o.key[0], o.key[1],
                              o.key[2], o.key[3], o.key[4], o.key[5], &o.n[1], &o.n[2], &o.n[3], &o.n[4], &o.n[5],
                              msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(found, 1);
    EXPECT_EQ(o.joincode, 1);
    EXPECT_STREQ(o.text, "orders of a shop");
    void* ca = nullptr;
    TableOut t;
    int32_t u1 = 0, u2 = 0;
    std::vector<std::string> names;
    for (;;) {
        DICAPGetJoinTableListEx(cv_, &rcode_, &u1, &u2, 1, &ca, "SALES", "ORDERS", "", 0, &t.count, t.name1, t.name2,
                                &t.n[0], t.text, &t.n[1], t.name3, t.name4, &t.n[2], &t.n[3], &t.n[4], &t.n[5], msgId_,
                                msgText_);
        if (rcode_ != 0)
            break;
        names.push_back(std::string(t.name1) + "." + t.name2);
    }
    EXPECT_EQ(rcode_, 10) << msgText_;
    EXPECT_EQ(names, (std::vector<std::string>{"SALES.SHOPS", "SALES.ITEMS"}));
}

} // namespace
} // namespace lumvw::testing
