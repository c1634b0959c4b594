// The expression-column calls against the analysis-server peer: the add and update records byte
// for byte, the op rules of the chained lists, the texts that fill their field, the information
// record and its short answer, the delete and text calls' failure rules, the local availability
// test, the trace lines and the road fixture's answers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "debug_trace.h"
#include "dictionary_test_support.h"
#include "error_log.h"
#include "expr_record.h"
#include "scoped_machine_root.h"

namespace lumvw::testing {
namespace {

using serverpeer::RecordKind;

// A short-form record (744 bytes) as the server lists it.
std::string ColRecord(uint32_t itemId, std::string_view column, std::string_view expr, uint32_t first = 10,
                      std::string_view heading = "head", std::string_view comment = "comm",
                      std::string_view unit = "yen") {
    std::string r(744, '\0');
    r.replace(0, 4, Le32(first));  // DicMode
    r.replace(4, 4, Le32(itemId)); // ItemID
    r.replace(8, 40, Field("SCHEMA-IN-RECORD", 40));
    r.replace(88, 40, Field(column, 40));
    r.replace(128, 52, Field(heading, 52));
    r.replace(180, 260, Field(comment, 260));
    r.replace(440, 20, Field(unit, 20));
    for (uint32_t i = 0; i < 4; ++i)
        r.replace(460 + 4 * i, 4, Le32(first + 1 + i)); // data type, all, dec, expr type
    r.replace(476, 4, Le32(0xEEEEEEEE));
    r.replace(480, 260, Field(expr, 260));
    r.replace(740, 4, Le32(first + 5)); // ExtValue
    return r;
}

// A long-form record (2492 bytes).
std::string LongRecord(uint32_t itemId, std::string_view column, std::string_view expr, uint32_t first = 20) {
    std::string r(2492, '\0');
    r.replace(0, 4, Le32(itemId));
    r.replace(84, 40, Field(column, 40));
    r.replace(124, 4, Le32(first)); // DicMode
    r.replace(128, 52, Field("long head", 52));
    r.replace(180, 260, Field("long comment", 260));
    r.replace(440, 20, Field("kg", 20));
    for (uint32_t i = 0; i < 6; ++i)
        r.replace(460 + 4 * i, 4, Le32(first + 1 + i)); // LongValue1..6
    r.replace(484, 2004, Field(expr, 2004));
    return r;
}

struct ColOut {
    int32_t count = -1, itemId = -1, dicMode = -1, dataType = -1, allCol = -1, ext = -1, decCol = -1, exprType = -1;
    char column[LUMVW_EXPR_NAME_SIZE] = "", heading[LUMVW_EXPR_HEADING_SIZE] = "",
         comment[LUMVW_EXPR_COMMENT_SIZE] = "", unit[LUMVW_EXPR_UNIT_SIZE] = "", expr[LUMVW_EXPR_TEXT_SIZE] = "";
};

struct LongOut {
    int32_t count = -1, itemId = -1, dicMode = -1, values[6] = {-1, -1, -1, -1, -1, -1};
    char column[LUMVW_EXPR_NAME_SIZE] = "", heading[LUMVW_EXPR_HEADING_SIZE] = "",
         comment[LUMVW_EXPR_COMMENT_SIZE] = "", unit[LUMVW_EXPR_UNIT_SIZE] = "", expr[LUMVW_EXPR_LONG_TEXT_SIZE] = "";
};

struct InfoOut {
    int32_t dicMode = -1, itemId = -1, dataType = -1, allCol = -1, decCol = -1, exprType = -1, addDate = -1,
            updateDate = -1;
    char head[LUMVW_EXPR_HEADING_SIZE] = "", comment[LUMVW_EXPR_COMMENT_SIZE] = "", unit[LUMVW_EXPR_UNIT_SIZE] = "",
         expr[LUMVW_EXPR_LONG_TEXT_SIZE] = "";
};

class ExpressionTest : public DictionaryTest {
protected:
    void GetCol(int32_t op, void** ca, ColOut* o, const char* scm = "SALES", const char* tbl = "ORDERS") {
        DICAPGetExprCol(cv_, &rcode_, op, ca, &o->count, &o->itemId, scm, tbl, o->column, &o->dicMode, o->heading,
                        o->comment, o->unit, &o->dataType, &o->allCol, &o->decCol, &o->exprType, o->expr, msgId_,
                        msgText_);
    }
    void GetColEx(int32_t op, void** ca, uint32_t* done, ColOut* o) {
        DICAPGetExprColEx(cv_, &rcode_, op, ca, done, &o->count, &o->itemId, "SALES", "ORDERS", o->column, &o->dicMode,
                          o->heading, o->comment, o->unit, &o->dataType, &o->allCol, &o->ext, &o->decCol, &o->exprType,
                          o->expr, msgId_, msgText_);
    }
    void GetLong(int32_t op, void** ca, uint32_t* done, LongOut* o) {
        DICAPGetExprLong(cv_, &rcode_, op, ca, done, &o->count, &o->itemId, "SALES", "ORDERS", o->column, &o->dicMode,
                         o->heading, o->comment, o->unit, &o->values[0], &o->values[1], &o->values[2], &o->values[3],
                         &o->values[4], &o->values[5], o->expr, msgId_, msgText_);
    }
    void Info(uint32_t* done, uint32_t* job, InfoOut* o, const char* item = "PRICE") {
        DICAPGetExprInfo(cv_, &rcode_, done, job, "SALES_ALIAS", "ORDERS", item, &o->dicMode, &o->itemId, o->head,
                         o->comment, o->unit, &o->dataType, &o->allCol, &o->decCol, &o->exprType, o->expr, &o->addDate,
                         &o->updateDate, msgId_, msgText_);
    }
};

// The short add sends DicMode, the data type, the reserved word and ExtValue as 0, the update the
// caller's DicMode and data type; a 259-byte expression fits, a 300-byte one is cut to 259 and a
// NUL. The long add and update send the same 2816 bytes apart from the op.
TEST_F(ExpressionTest, AddAndUpdateRequestsByteForByte) {
    StartServer(AnswerRule("add", 701).Answer(324).str() + AnswerRule("upd", 702).Answer(324).str() +
                AnswerRule("addl", 2254).Answer(324).str() + AnswerRule("updl", 2255).Answer(324).str());
    const std::string e259(259, 'e'), e300(300, 'f'), e2003(2003, 'g'), name45(45, 'N');
    DICAPAddExpr(cv_, &rcode_, 0x11, "SALES", "ORDERS", "PRICE", "Price", "unit price", "yen", 12, 2, 3, e259.c_str(),
                 msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPUpdExpr(cv_, &rcode_, 0x11, 0x0102, name45.c_str(), "ORDERS", "PRICE", "Price", "unit price", "yen", -7, 12, 2,
                 3, e300.c_str(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPAddExprLong(cv_, &rcode_, 0x22, "SALES", "ORDERS", "TOTAL", "Total", "sum", "kg", 3, 4, 5, -6, e2003.c_str(),
                     msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPUpdExprLong(cv_, &rcode_, 0x22, "SALES", "ORDERS", "TOTAL", "Total", "sum", "kg", 3, 4, 5, -6, e2003.c_str(),
                     msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    const std::vector<FieldBytes> common = {{332, "SALES"},  {372, "ORDERS"},     {412, "PRICE"},
                                            {452, "Price"},  {504, "unit price"}, {764, "yen"},
                                            {788, Le32(12)}, {792, Le32(2)},      {796, Le32(3)}};
    std::vector<FieldBytes> add = common;
    add.push_back({328, Le32(0x11)});
    add.push_back({804, e259});
    std::vector<FieldBytes> upd = common;
    upd.push_back({328, Le32(0x11)});
    upd.push_back({324, Le32(0x0102)});
    upd.push_back({332, std::string(39, 'N')});
    upd.push_back({784, Le32(0xFFFFFFF9)});
    upd.push_back({804, e300.substr(0, 259)});
    const std::vector<FieldBytes> longFields = {
        {324, Le32(0x22)}, {328, "SALES"}, {368, "ORDERS"}, {408, "TOTAL"}, {452, "Total"},          {504, "sum"},
        {764, "kg"},       {792, Le32(3)}, {796, Le32(4)},  {800, Le32(5)}, {804, Le32(0xFFFFFFFA)}, {808, e2003}};
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0], RequestBlock(701, 1068, add));
    EXPECT_EQ(blocks[1], RequestBlock(702, 1068, upd));
    EXPECT_EQ(blocks[2], RequestBlock(2254, 2816, longFields));
    EXPECT_EQ(blocks[3], RequestBlock(2255, 2816, longFields));
}

// S-keep on add and update (the server's -1 and its message), 16 with the message trimmed on a
// list's first call, 16 on the information call; a request that cannot be allocated gives 16
// with the memory text and keeps MsgID.
TEST_F(ExpressionTest, ServerFailuresAndMemoryShortage) {
    const auto fail = [](const char* name, uint16_t op, const char* id, const char* text) {
        return AnswerRule(name, op).Answer(324).ServerError(-1, id, text).str();
    };
    StartServer(fail("add", 701, "LUM0701E", "bad expression") + fail("updl", 2255, "LUM2255E", "no item") +
                fail("list", 706, "LUM06  ", "no table   ") + fail("info", 2261, "LUM2261E", "no item"));
    DICAPAddExpr(cv_, &rcode_, 1, "S", "T", "C", "", "", "", 0, 0, 0, "A+B", msgId_, msgText_);
    EXPECT_EQ(rcode_, -1);
    EXPECT_STREQ(msgId_, "LUM0701E");
    EXPECT_STREQ(msgText_, "bad expression");
    DICAPUpdExprLong(cv_, &rcode_, 1, "S", "T", "C", "", "", "", 0, 0, 0, 0, "A+B", msgId_, msgText_);
    EXPECT_EQ(rcode_, -1);
    EXPECT_STREQ(msgText_, "no item");
    void* ca = nullptr;
    ColOut col;
    GetCol(1, &ca, &col);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "LUM06");
    EXPECT_STREQ(msgText_, "no table");
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(col.itemId, -1);
    uint32_t done = 0, job = 0;
    InfoOut info;
    Info(&done, &job, &info);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "LUM2261E");
    EXPECT_EQ(info.itemId, -1);

    std::strcpy(msgId_, "KEPT");
    FailSegmentCall(1);
    DICAPAddExpr(cv_, &rcode_, 1, "S", "T", "C", "", "", "", 0, 0, 0, "A+B", msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, kMemoryText);
    EXPECT_STREQ(msgId_, "KEPT");
    EXPECT_EQ(DictionaryBlocks().size(), 4u) << "nothing sent";
}

// The op rules of the lists, on the short list: count 0 gives 10 with nothing kept; op 2 on an
// empty anchor sends nothing; a first call with op 0 returns one record and keeps no list; op 0 on
// an open list gives 10 and keeps it; two blocks are read through (the first freed when the list
// moves on), each record's count from its own block, then 10 with the anchor cleared.
TEST_F(ExpressionTest, ListOpRulesOverTwoBlocks) {
    const std::vector<std::vector<std::string>> blocks = {{ColRecord(1, "A", "a+1"), ColRecord(2, "B", "b+1")},
                                                          {ColRecord(3, "C", "c+1", 30)}};
    StartServer(AnswerRule("list", 706)
                    .Answer(324, 0)
                    .Then()
                    .Form1(blocks, 760)
                    .I16(34, 5) // the second block's own count
                    .Repeat("last")
                    .str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    ColOut o;
    GetCol(1, &ca, &o);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);

    GetCol(2, &ca, &o);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(DictionaryBlocks().size(), 1u) << "op 2 on an empty anchor sends nothing";

    GetCol(0, &ca, &o);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(o.column, "A");
    EXPECT_EQ(o.count, 3);
    EXPECT_EQ(ca, nullptr) << "op 0 keeps no list";
    EXPECT_EQ(LiveSegments(), live);

    std::vector<std::string> seen;
    std::vector<int32_t> counts;
    GetCol(1, &ca, &o);
    ASSERT_EQ(rcode_, 0) << msgText_;
    ASSERT_NE(ca, nullptr);
    seen.push_back(o.column);
    counts.push_back(o.count);
    GetCol(0, &ca, &o);
    EXPECT_EQ(rcode_, 10) << "op 0 on an open list";
    EXPECT_NE(ca, nullptr) << "and the list stays open";
    GetCol(7, &ca, &o);
    EXPECT_EQ(rcode_, 0) << "another op does nothing";
    for (int i = 0; i < 2; ++i) {
        GetCol(1, &ca, &o);
        ASSERT_EQ(rcode_, 0) << msgText_;
        seen.push_back(o.column);
        counts.push_back(o.count);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(counts, (std::vector<int32_t>{3, 3, 5}));
    EXPECT_EQ(o.itemId, 3);
    EXPECT_EQ(o.dicMode, 30);
    EXPECT_EQ(o.dataType, 31);
    EXPECT_EQ(o.allCol, 32);
    EXPECT_EQ(o.decCol, 33);
    EXPECT_EQ(o.exprType, 34);
    EXPECT_STREQ(o.expr, "c+1");
    EXPECT_EQ(LiveSegments(), live + 1) << "the first block was freed when the list moved on";
    GetCol(1, &ca, &o);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);

    GetCol(1, &ca, &o); // opened again, then closed early
    ASSERT_NE(ca, nullptr);
    GetCol(2, &ca, &o);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
}

// A 40-byte name without a NUL comes back whole with a NUL (into a 41-byte buffer); a name of
// blanks comes back empty; the Ex list adds ExtValue and fills the caller's done word; the long
// list returns its six values in order and a 2004-byte expression whole.
TEST_F(ExpressionTest, RecordTextsFillTheirFields) {
    const std::string name40(40, 'Q'), expr2004(2004, 'x');
    StartServer(AnswerRule("ex", 707)
                    .Form1({{ColRecord(7, name40, "p*q   ", 40, "  ", std::string(260, 'c'), "yen  ")}}, 744)
                    .str() +
                AnswerRule("long", 2256).Form1({{LongRecord(9, "   ", expr2004)}}, 2492).str());
    auto column = std::make_unique<char[]>(LUMVW_EXPR_NAME_SIZE); // ASan sees a longer write
    void* ca = nullptr;
    uint32_t done = 0;
    ColOut o;
    DICAPGetExprColEx(cv_, &rcode_, 1, &ca, &done, &o.count, &o.itemId, "SALES", "ORDERS", column.get(), &o.dicMode,
                      o.heading, o.comment, o.unit, &o.dataType, &o.allCol, &o.ext, &o.decCol, &o.exprType, o.expr,
                      msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(std::string(column.get()), name40);
    EXPECT_STREQ(o.heading, "");
    EXPECT_EQ(std::string(o.comment), std::string(260, 'c'));
    EXPECT_STREQ(o.unit, "yen");
    EXPECT_STREQ(o.expr, "p*q");
    EXPECT_EQ(o.ext, 45);
    EXPECT_EQ(o.dicMode, 40);
    GetColEx(2, &ca, &done, &o);
    EXPECT_EQ(ca, nullptr);

    done = 0;
    LongOut l;
    GetLong(0, &ca, &done, &l);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(ca, nullptr);
    EXPECT_STREQ(l.column, "");
    EXPECT_EQ(l.itemId, 9);
    EXPECT_EQ(l.dicMode, 20);
    EXPECT_EQ(std::vector<int32_t>(l.values, l.values + 6), (std::vector<int32_t>{21, 22, 23, 24, 25, 26}));
    EXPECT_EQ(std::string(l.expr), expr2004);
    EXPECT_STREQ(l.heading, "long head");
    EXPECT_STREQ(l.unit, "kg");
}

// A list answer whose record runs past its block is malformed: 16, nothing written, nothing kept.
TEST_F(ExpressionTest, ListRecordPastItsBlockIsMalformed) {
    StartServer(AnswerRule("list", 706).Form1({{"short"}}, 100).str());
    void* ca = nullptr;
    ColOut o;
    GetCol(1, &ca, &o);
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(std::string(msgText_), MalformedAnswerText(706));
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(o.itemId, -1);
}

// The information call fills the caller's done and job words, reads the record whatever the count
// says, and gives 16 for an answer that ends before the record's last field.
TEST_F(ExpressionTest, InfoRecordDoneFlagJobIdAndShortAnswer) {
    const std::string expr2004(2004, 'z');
    StartServer(AnswerRule("info", 2261)
                    .Answer(324 + 2368, 0) // record count 0: not looked at
                    .U32(324, 3)
                    .U32(328, 77)
                    .FText(332, 52, "Heading  ")
                    .FText(384, 260, "the comment")
                    .FText(644, 20, "pcs")
                    .U32(664, 1)
                    .U32(668, 9)
                    .U32(672, 2)
                    .U32(676, 5)
                    .Bytes(680, expr2004)
                    .U32(2684, 20070401)
                    .U32(2688, 20070402)
                    .Then()
                    .Answer(324 + 2366)
                    .str());
    uint32_t done = 0, job = 0;
    InfoOut o;
    Info(&done, &job, &o);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(done, 1u);
    EXPECT_NE(job, 0u);
    EXPECT_EQ(o.dicMode, 3);
    EXPECT_EQ(o.itemId, 77);
    EXPECT_STREQ(o.head, "Heading");
    EXPECT_STREQ(o.comment, "the comment");
    EXPECT_STREQ(o.unit, "pcs");
    EXPECT_EQ(o.dataType, 1);
    EXPECT_EQ(o.allCol, 9);
    EXPECT_EQ(o.decCol, 2);
    EXPECT_EQ(o.exprType, 5);
    EXPECT_EQ(std::string(o.expr), expr2004);
    EXPECT_EQ(o.addDate, 20070401);
    EXPECT_EQ(o.updateDate, 20070402);
    const uint32_t first = job;
    done = 0;
    InfoOut s;
    Info(&done, &job, &s);
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(std::string(msgText_), MalformedAnswerText(2261));
    EXPECT_NE(job, first) << "the second request's own job id";
    EXPECT_EQ(s.itemId, -1);
    EXPECT_EQ(DictionaryBlocks().at(0),
              RequestBlock(2261, 452, {{324, "SALES_ALIAS"}, {364, "ORDERS"}, {404, "PRICE"}}));
}

// Delete and text: the requests; the text whole through the internal form and cut to 2004 bytes
// and a NUL by the export; every transfer failure gives 16, with a message only for rc 16 or 20.
TEST_F(ExpressionTest, DeleteAndTextRequestsAndTransferFailures) {
    const std::string longText(3000, 't');
    StartServer(AnswerRule("del", 703).Answer(324).Then().Answer(324).ServerError(3, "LUM0703E", "in use").str() +
                AnswerRule("inf", 704)
                    .Answer(324 + 4)
                    .Text(324, "a+b")
                    .Then()
                    .Block(324 + 3000)
                    .I16(40, 0)
                    .Bytes(324, longText)
                    .str());
    DICAPDelExpr(cv_, &rcode_, 0x0A0B0C0D, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPDelExpr(cv_, &rcode_, 5, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "LUM0703E");
    EXPECT_STREQ(msgText_, "in use");
    char text[LUMVW_EXPR_INF_TEXT_SIZE];
    DICAPInfExpr(cv_, &rcode_, "SALES", "ORDERS", "PRICE", text, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(text, "a+b");
    std::string whole;
    InfExpr(cv_, &rcode_, "SALES", "ORDERS", "PRICE", &whole, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(whole, longText) << "a text without a NUL runs to the end of its block";
    auto cut = std::make_unique<char[]>(LUMVW_EXPR_INF_TEXT_SIZE);
    DICAPInfExpr(cv_, &rcode_, "SALES", "ORDERS", "PRICE", cut.get(), msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(std::string(cut.get()), longText.substr(0, 2004));
    const auto blocks = DictionaryBlocks();
    EXPECT_EQ(blocks.at(0), RequestBlock(703, 452, {{444, Le32(0x0A0B0C0D)}}));
    EXPECT_EQ(blocks.at(2), RequestBlock(704, 448, {{324, "SALES"}, {364, "ORDERS"}, {404, "PRICE"}}));

    FillMessages();
    FailSegmentCall(2); // the request is taken, the answer block is not: a transfer rc of 12
    DICAPDelExpr(cv_, &rcode_, 5, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(std::string(msgText_), std::string(255, 'x')) << "no message for another transfer rc";

    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    FillMessages();
    DICAPDelExpr(cv_, &rcode_, 5, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16) << "no current path";
    EXPECT_NE(std::string(msgText_), std::string(255, 'x')) << "the transfer's message (rc 16)";
    std::strcpy(text, "kept");
    DICAPInfExpr(cv_, &rcode_, "SALES", "ORDERS", "PRICE", text, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(text, "kept");
}

TEST_F(ExpressionTest, AvailabilityTable) {
    struct Case {
        int32_t kind, type, want;
    } const cases[] = {{8, 10, 0}, {8, 5, 1},   {8, 0, 1},  {8, 1, 0},  {8, 4, 0},  {8, -3, 1},  {80, 3, 0}, {80, 4, 1},
                       {81, 4, 0}, {81, 10, 0}, {81, 3, 1}, {7, 10, 1}, {-1, 4, 1}, {-1, 10, 1}, {82, 3, 1}, {0, 1, 1}};
    for (const Case& c : cases) {
        int32_t rcode = -5, available = -5;
        char id[LUMVW_MSGID_SIZE] = "x", text[LUMVW_MSGTEXT_SIZE] = "x";
        const int32_t result = DICAPIsExprAvailable(nullptr, &rcode, c.kind, 99, c.type, &available, id, text);
        EXPECT_EQ(result, c.want) << c.kind << "," << c.type;
        EXPECT_EQ(available, result);
        EXPECT_EQ(rcode, 0);
        EXPECT_STREQ(id, "");
        EXPECT_STREQ(text, "");
    }
}

TEST_F(ExpressionTest, TraceLinesAndErrorLogRecords) {
    const std::string trace = dir_.path() + "/trace.log";
    env_.Set("PUMCJDBG", trace);
    env_.Set("PUMCJLVL", "9");
    env_.Set("QD_LOG_DUMP", "1");
    env_.Set("QD_LOG_DIRECTORY", dir_.path());
    lumc::ResetDebugTraceForTest();
    lumc::ResetErrorLogForTest();
    StartServer(AnswerRule("add", 701).Answer(324).str() + AnswerRule("addl", 2254).Answer(324).str() +
                AnswerRule("list", 706).Form1({{ColRecord(1, "A", "a")}}, 744).str() +
                AnswerRule("info", 2261).Answer(324 + 2368).U32(328, 77).FText(332, 52, "H").str());
    DICAPAddExpr(cv_, &rcode_, 1, "S", "T", "C", "hd", "cm", "un", 0, 0, 0, "A+B", msgId_, msgText_);
    DICAPAddExprLong(cv_, &rcode_, 1, "S", "T", "C", "hd", "cm", "un", 0, 0, 0, 0, "L+M", msgId_, msgText_);
    void* ca = nullptr;
    ColOut o;
    GetCol(0, &ca, &o);
    uint32_t done = 0, job = 0;
    InfoOut info;
    Info(&done, &job, &info);
    const std::string debug = qv::testing::ReadFile(trace);
    const std::string dump = qv::testing::ReadFile(dir_.path() + "/LumcD_.log");
    lumc::ResetDebugTraceForTest();
    lumc::ResetErrorLogForTest();
    for (const char* line :
         {"<<VWADEXPR>> start. scmname=S tblname=T colname=C\n",
          "<<VWADEXPR>> heading=hd comment=cm unit=un expr=A+B\n", "<<VWADEXPR>> end. rcode=0\n",
          "<<VWADLEXP>> DICAPAddExprLong start. scmname=S tblname=T colname=C heading=hd comment=cm\n",
          "<<VWADLEXP>> DICAPAddExprLong unit=un expstr=L+M\n", "<<VWADLEXP>> DICAPAddExprLong end. rcode=0\n",
          "<<VWGTECOL>> start. scmname=SALES tblname=ORDERS\n", "<<VWGTECOL>> DICAPReadExprCol start.\n",
          "<<VWGTECOL>> DICAPReadExprCol end.\n", "<<VWGTECOL>> end. rcode=0\n"})
        EXPECT_NE(debug.find(line), std::string::npos) << line << "\nin\n" << debug;
    for (const char* line :
         {"(DICAPGetExprInfo) start. SchemaAliasName=SALES_ALIAS TableName=ORDERS ItemName=PRICE",
          "(DICAPGetExprInfo) ItemID=77 DicMode=0", "(DICAPGetExprInfo) ItemAllCol=0",
          "(DICAPGetExprInfo) ItemHead=H ItemComment= ItemUnit= ItemExpr=", "(DICAPGetExprInfo) end. rcode=0"})
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\nin\n" << dump;
    EXPECT_NE(dump.find("vwgtexif"), std::string::npos);
}

// An outside client reads the road table's expression columns, their long form and one item's
// description from the road fixture.
TEST_F(ExpressionTest, ExpressionColumnsOnTheRoadFixture) {
    StartServer(qv::testing::ReadFile(LUMVW_ROAD_FIXTURE));
    void* ca = nullptr;
    ColOut o;
    std::vector<std::string> columns;
    for (;;) {
        GetCol(1, &ca, &o);
        if (rcode_ != 0)
            break;
        columns.push_back(std::string(o.column) + "=" + o.expr);
    }
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(columns, (std::vector<std::string>{"AMOUNT=PRICE*QUANTITY", "TAXED=AMOUNT*1.05"}));
    uint32_t done = 0;
    LongOut l;
    GetLong(1, &ca, &done, &l);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(l.column, "AMOUNT");
    EXPECT_STREQ(l.expr, "PRICE*QUANTITY");
    GetLong(2, &ca, &done, &l);
    uint32_t job = 0;
    InfoOut info;
    Info(&done, &job, &info, "AMOUNT");
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(info.itemId, 101);
    EXPECT_STREQ(info.head, "Amount");
    EXPECT_STREQ(info.expr, "PRICE*QUANTITY");
    char text[LUMVW_EXPR_INF_TEXT_SIZE];
    DICAPInfExpr(cv_, &rcode_, "SALES", "ORDERS", "AMOUNT", text, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(text, "PRICE*QUANTITY");
}

} // namespace
} // namespace lumvw::testing
