// The time-expression calls against the analysis-server peer: add and update byte for byte (the
// parameters that land out of record order, the DicMode the add call drops, the TimeValue1 no call
// sends), the list's out-parameter order and op rules, the information record, the delete request.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "debug_trace.h"
#include "dictionary_test_support.h"
#include "error_log.h"
#include "scoped_machine_root.h"

namespace lumvw::testing {
namespace {

// A 696-byte time-expression record: TimeValue1..7 are 61..67, the base values 71..79.
std::string TimeRecord(uint32_t itemId, std::string_view column, std::string_view p1Table,
                       std::string_view p2Item = "P2ITEM") {
    // Each replace below swaps a range for bytes of the same length, so the record stays 696 bytes
    // and later offsets hold. Ranges not written, 8 to 87 and 692 to 695, stay zero.
    std::string r(696, '\0');
    r.replace(0, 4, Le32(60)); // DicMode
    r.replace(4, 4, Le32(itemId));
    r.replace(88, 40, Field(column, 40));
    r.replace(128, 52, Field("time head", 52));
    // The two trailing blanks are part of the test: the list must hand the comment back as "time
    // comment", without them.
    r.replace(180, 260, Field("time comment  ", 260));
    r.replace(440, 20, Field("day", 20));
    for (uint32_t i = 0; i < 7; ++i)
        r.replace(460 + 4 * i, 4, Le32(61 + i));
    r.replace(488, 4, Le32(1));
    r.replace(492, 40, Field(p1Table, 40));
    r.replace(532, 40, Field("P1ITEM", 40));
    r.replace(572, 4, Le32(2));
    r.replace(576, 40, Field("P2TABLE", 40));
    r.replace(616, 40, Field(p2Item, 40));
    // The nine values fill 656 to 691, so base value 1 is 71 at 656 and base value 9 is 79 at 688.
    for (uint32_t i = 0; i < 9; ++i)
        r.replace(656 + 4 * i, 4, Le32(71 + i));
    return r;
}

// Out-parameters of one list call. Numbers start at -1 and texts empty, values the records do not
// hold, so a parameter the call leaves unwritten fails its check.
struct TimeOut {
    int32_t count = -1, itemId = -1, dicMode = -1, tv[7] = {-1, -1, -1, -1, -1, -1, -1}, p1Kind = -1, p2Kind = -1,
            base[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    char column[LUMVW_EXPR_NAME_SIZE] = "", heading[LUMVW_EXPR_HEADING_SIZE] = "",
         comment[LUMVW_EXPR_COMMENT_SIZE] = "", unit[LUMVW_EXPR_UNIT_SIZE] = "", p1Table[LUMVW_EXPR_NAME_SIZE] = "",
         p1Item[LUMVW_EXPR_NAME_SIZE] = "", p2Table[LUMVW_EXPR_NAME_SIZE] = "", p2Item[LUMVW_EXPR_NAME_SIZE] = "";
};

// Shared callers for the long parameter lists. Set() serves both add and update because they have
// the same signature; List() puts the scattered TimeValue parameters back in numeric order.
class TimeExpressionTest : public DictionaryTest {
protected:
    using SetCall = decltype(&DICAPAddTimeExpr);
    // Parameters 14 to 19 are 14..19, the base values 26..34, parameters 4 and 13 hold junk.
    void Set(SetCall call, uint32_t* done, int32_t dicMode, const char* p1Table = "P1TABLE") {
        // Most numbers equal their parameter position, so a word in the request shows which
        // parameter it came from: 15 found at 800 is parameter 15. The junk values 0x4444 and
        // 0x1313 are in no expected request, so sending either one breaks the byte comparison.
        call(cv_, &rcode_, done, 0x4444, 0x55, "SALES", "ORDERS", "SPAN", dicMode, "Span", "days between", "day",
             0x1313, 14, 15, 16, 17, 18, 19, 1, p1Table, "P1ITEM", 2, "P2TABLE", "P2ITEM", 26, 27, 28, 29, 30, 31, 32,
             33, 34, msgId_, msgText_);
    }
    // Parameters 18, 19 and 20 carry TimeValue5, 3 and 4, hence tv[4], tv[2], tv[3] in the call.
    // After it, tv[i] holds TimeValue i+1. The 0x66 is a value that must not turn up in the
    // request.
    void List(int32_t op, void** ca, uint32_t* done, TimeOut* o) {
        int32_t* b = o->base;
        DICAPGetTimeExpr(cv_, &rcode_, op, ca, done, 0x66, &o->count, &o->itemId, "SALES", "ORDERS", o->column,
                         &o->dicMode, o->heading, o->comment, o->unit, &o->tv[0], &o->tv[1], &o->tv[4], &o->tv[2],
                         &o->tv[3], &o->tv[5], &o->tv[6], &o->p1Kind, o->p1Table, o->p1Item, &o->p2Kind, o->p2Table,
                         o->p2Item, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], &b[8], msgId_, msgText_);
    }
};

// An information answer: DicMode 3, ItemID 88, data type .. P1Kind 41..46, P2Kind 2, the base
// values 71..79, AddDate 80, UpdateDate 81; the partner names P1TABLE and P2ITEM hold `name`.
AnswerRule InfoRule(const std::string& name) {
    AnswerRule info("info", 2262);
    // The record starts at 324 and its last word lies at 892, so 324 + 572 = 896 is the shortest
    // length that holds all of it.
    info.Answer(324 + 572, 0).U32(324, 3).U32(328, 88).FText(332, 52, "Span").FText(384, 260, "days");
    info.FText(644, 20, "d");
    for (uint32_t i = 0; i < 6; ++i)
        info.U32(664 + 4 * i, 41 + i); // data type, all, dec, seq, expr type, P1Kind
    // The partner names go in as bare bytes, without a NUL. A 40-byte name fills 688 to 727 and
    // runs right up to P1ITEM at 728, so the reader has to stop at the field width.
    info.Bytes(688, name).FText(728, 40, "P1ITEM").U32(768, 2).FText(772, 40, "P2TABLE").Bytes(812, name);
    // Eleven words in a row: 71 to 79 at 852 to 884, then 80 as AddDate at 888 and 81 as
    // UpdateDate at 892.
    for (uint32_t i = 0; i < 11; ++i)
        info.U32(852 + 4 * i, 71 + i); // the base values, AddDate, UpdateDate
    return info;
}

// Add and update send the same 1020 bytes apart from the op and DicMode (0 from the add whatever
// parameter 9 holds); parameters 14 to 19 land at 788, 800, 792, 796, 804, 808; 784 stays 0; the
// base values keep their order; the wait ends on the caller's done word.
TEST_F(TimeExpressionTest, AddAndUpdateRequestsByteForByte) {
    // A bare 324-byte answer with server rcode 0 is enough, since neither call hands back values
    // from it. Rules are plain text, so several are joined by concatenation.
    StartServer(AnswerRule("add", 2217).Answer(324).str() + AnswerRule("upd", 2218).Answer(324).str());
    uint32_t done = 0;
    Set(DICAPAddTimeExpr, &done, 0x0909);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(done, 1u);
    // Cleared so that the 1 checked after the update can only come from the update.
    done = 0;
    // The name has 43 characters and its field 40 bytes. The call must cut it to 39 characters and
    // a NUL instead of running into P1ITEM at 856.
    Set(DICAPUpdTimeExpr, &done, 0x0909, "TOO-LONG-PARTNER-TABLE-NAME-OF-MORE-THAN-40");
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(done, 1u);
    // RequestBlock fills every offset not listed with zero, so leaving out 324 asserts that the
    // add sends DicMode 0, and leaving out 784 asserts that no call sends TimeValue1.
    std::vector<FieldBytes> fields = {{328, Le32(0x55)}, {332, "SALES"},        {372, "ORDERS"},  {412, "SPAN"},
                                      {452, "Span"},     {504, "days between"}, {764, "day"},     {788, Le32(14)},
                                      {800, Le32(15)},   {792, Le32(16)},       {796, Le32(17)},  {804, Le32(18)},
                                      {808, Le32(19)},   {812, Le32(1)},        {816, "P1TABLE"}, {856, "P1ITEM"},
                                      {896, Le32(2)},    {900, "P2TABLE"},      {940, "P2ITEM"}};
    // The base values take 980 to 1015; the last four bytes of the 1020-byte block are expected to
    // be zero.
    for (uint32_t i = 0; i < 9; ++i)
        fields.push_back({980 + 4 * i, Le32(26 + i)});
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], RequestBlock(2217, 1020, fields));
    // The update differs in two places. Offset 816 is now listed twice, and the comparison relies
    // on the later entry, a full 40 bytes, covering the earlier P1TABLE.
    fields.push_back({324, Le32(0x0909)});
    fields.push_back({816, std::string("TOO-LONG-PARTNER-TABLE-NAME-OF-MORE-THA") + '\0'});
    EXPECT_EQ(blocks[1], RequestBlock(2218, 1020, fields));
}

// The list gives TimeValue1 in parameter 16 and TimeValue2, 5, 3, 4, 6, 7 in 17 to 22; a 40-byte
// partner name without a NUL comes back whole; the caller's done word holds 1; op rules as the
// expression lists: op 2 on an empty anchor sends nothing, a first op 0 keeps no list.
TEST_F(TimeExpressionTest, ListOutParametersAndOpRules) {
    const std::string name40(40, 'P');
    // One block with two records. The test sends two requests, one for the first op 0 and one for
    // the op 1 that opens a list, and Repeat("last") lets this single step answer both.
    StartServer(AnswerRule("list", 2216)
                    .Form1({{TimeRecord(5, "SPAN", name40), TimeRecord(6, "SPAN2", "T", "   ")}}, 696)
                    .Repeat("last")
                    .str());
    // Taken after the logon, so that differences from here on belong to the list calls alone.
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    uint32_t done = 0;
    TimeOut o;
    List(2, &ca, &done, &o);
    EXPECT_EQ(rcode_, 0);
    EXPECT_TRUE(DictionaryBlocks().empty()) << "op 2 on an empty anchor sends nothing";
    // A first op 0 sends the request, returns record 1 and releases the answer at once: the anchor
    // stays NULL and the segment count is back at its start value.
    List(0, &ca, &done, &o);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(o.count, 2);
    EXPECT_EQ(o.itemId, 5);
    EXPECT_EQ(o.dicMode, 60);
    EXPECT_STREQ(o.column, "SPAN");
    EXPECT_STREQ(o.heading, "time head");
    EXPECT_STREQ(o.comment, "time comment");
    EXPECT_STREQ(o.unit, "day");
    // The list writes parameters 16..22 as TimeValue1, 2, 5, 3, 4, 6, 7 (List() maps them back).
    EXPECT_EQ(std::vector<int32_t>(o.tv, o.tv + 7), (std::vector<int32_t>{61, 62, 63, 64, 65, 66, 67}));
    EXPECT_EQ(o.p1Kind, 1);
    // The std::string constructor reads up to a NUL, so equality also proves that the call put one
    // behind the 40 bytes.
    EXPECT_EQ(std::string(o.p1Table), name40);
    EXPECT_STREQ(o.p1Item, "P1ITEM");
    EXPECT_EQ(o.p2Kind, 2);
    EXPECT_STREQ(o.p2Table, "P2TABLE");
    EXPECT_EQ(std::vector<int32_t>(o.base, o.base + 9), (std::vector<int32_t>{71, 72, 73, 74, 75, 76, 77, 78, 79}));
    EXPECT_EQ(LiveSegments(), live);

    // The anchor is still NULL, so this op 1 sends a new request. It returns record 1 again, but
    // now keeps the answer in ca for the calls that follow.
    List(1, &ca, &done, &o);
    ASSERT_NE(ca, nullptr);
    // With a list held, op 0 gives 10 but neither frees the list nor moves its position: the next
    // op 1 still returns record 2, item 6.
    List(0, &ca, &done, &o);
    EXPECT_EQ(rcode_, 10);
    EXPECT_NE(ca, nullptr);
    List(1, &ca, &done, &o);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(o.itemId, 6);
    EXPECT_STREQ(o.p2Item, "") << "a name of blanks";
    // Reading past the last record frees the chain. rcode 10, a NULL anchor and the starting
    // segment count belong together here.
    List(1, &ca, &done, &o);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    // The exact comparison shows that only the schema and table names travel; op and the 0x66
    // parameter stay on the client.
    EXPECT_EQ(DictionaryBlocks().at(0), RequestBlock(2216, 452, {{324, "SALES"}, {364, "ORDERS"}}));
}

// The information record field by field (partner names that fill their fields), the caller's
// done and job words, a short answer that gives 16; the delete request.
TEST_F(TimeExpressionTest, InfoRecordAndDelete) {
    const std::string name40(40, 'R');
    AnswerRule info = InfoRule(name40);
    // The second step's block is 324 + 568 = 892 bytes long and so ends exactly where UpdateDate
    // would begin, one word short of a whole record.
    info.Then().Answer(324 + 568);
    StartServer(info.str() + AnswerRule("del", 2219).Answer(324).str());
    uint32_t done = 0, job = 0;
    int32_t n[11], b[9], dates[2];
    char head[LUMVW_EXPR_HEADING_SIZE], comment[LUMVW_EXPR_COMMENT_SIZE], unit[LUMVW_EXPR_UNIT_SIZE];
    // These two buffers receive the 40-byte names and have exactly the documented size, so the
    // name and its NUL must fit in LUMVW_EXPR_NAME_SIZE.
    auto p1Table = std::make_unique<char[]>(LUMVW_EXPR_NAME_SIZE);
    auto p2Item = std::make_unique<char[]>(LUMVW_EXPR_NAME_SIZE);
    char p1Item[LUMVW_EXPR_NAME_SIZE], p2Table[LUMVW_EXPR_NAME_SIZE];
    // n[0] is DicMode, n[1] ItemID, n[2] to n[7] the words 41 to 46 in record order, and n[8]
    // P2Kind.
    const auto call = [&] {
        DICAPGetTimeExprInfo(cv_, &rcode_, &done, &job, "SALES_ALIAS", "ORDERS", "SPAN", &n[0], &n[1], head, comment,
                             unit, &n[2], &n[3], &n[4], &n[5], &n[6], &n[7], p1Table.get(), p1Item, &n[8], p2Table,
                             p2Item.get(), &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], &b[8], &dates[0],
                             &dates[1], msgId_, msgText_);
    };
    call();
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(done, 1u);
    EXPECT_NE(job, 0u);
    EXPECT_EQ(std::vector<int32_t>(n, n + 9), (std::vector<int32_t>{3, 88, 41, 42, 43, 44, 45, 46, 2}));
    EXPECT_STREQ(head, "Span");
    EXPECT_STREQ(comment, "days");
    EXPECT_STREQ(unit, "d");
    EXPECT_EQ(std::string(p1Table.get()), name40);
    EXPECT_STREQ(p1Item, "P1ITEM");
    EXPECT_STREQ(p2Table, "P2TABLE");
    EXPECT_EQ(std::string(p2Item.get()), name40);
    EXPECT_EQ(std::vector<int32_t>(b, b + 9), (std::vector<int32_t>{71, 72, 73, 74, 75, 76, 77, 78, 79}));
    EXPECT_EQ(dates[0], 80);
    EXPECT_EQ(dates[1], 81);
    done = 0;
    // A marker for the failing call: a short answer must be refused before ItemID is written,
    // although the done word still becomes 1 because the wait itself ended.
    n[1] = -1;
    call();
    EXPECT_EQ(rcode_, 16) << "an answer that ends before the record's last field";
    EXPECT_EQ(n[1], -1);
    EXPECT_EQ(done, 1u);

    // A negative id shows that the value is passed on bit for bit: -2 must arrive as 0xFFFFFFFE at
    // 444.
    DICAPDelTimeExpr(cv_, &rcode_, -2, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    const auto blocks = DictionaryBlocks();
    // Two information requests and one delete; the delete is therefore blocks[2].
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0], RequestBlock(2262, 452, {{324, "SALES_ALIAS"}, {364, "ORDERS"}, {404, "SPAN"}}));
    EXPECT_EQ(blocks[2], RequestBlock(2219, 452, {{444, Le32(0xFFFFFFFE)}}));
}

// Runs add, delete, list and information once each with both logs directed into the test's own
// directory, then searches the files for the expected lines. Only presence is checked, not order.
TEST_F(TimeExpressionTest, TraceLinesAndErrorLogRecords) {
    const std::string trace = dir_.path() + "/trace.log";
    env_.Set("PUMCJDBG", trace);
    env_.Set("PUMCJLVL", "9");
    env_.Set("QD_LOG_DUMP", "1");
    env_.Set("QD_LOG_DIRECTORY", dir_.path());
    // The settings come first, then the resets, then the logon, so that all calls below run under
    // the new settings.
    lumc::ResetDebugTraceForTest();
    lumc::ResetErrorLogForTest();
    StartServer(AnswerRule("add", 2217).Answer(324).str() + AnswerRule("del", 2219).Answer(324).str() +
                AnswerRule("list", 2216).Form1({{TimeRecord(5, "SPAN", "T")}}, 696).str() + InfoRule("PT").str());
    uint32_t done = 0, job = 0;
    Set(DICAPAddTimeExpr, &done, 0);
    DICAPDelTimeExpr(cv_, &rcode_, 12, msgId_, msgText_);
    void* ca = nullptr;
    TimeOut o;
    List(0, &ca, &done, &o);
    int32_t n[11], b[9], dates[2];
    // One size serves all seven texts because the comment, 260 bytes in the record, is the widest;
    // the heading has 52 and the names 40.
    char t[7][LUMVW_EXPR_COMMENT_SIZE];
    DICAPGetTimeExprInfo(cv_, &rcode_, &done, &job, "SALES_ALIAS", "ORDERS", "SPAN", &n[0], &n[1], t[0], t[1], t[2],
                         &n[2], &n[3], &n[4], &n[5], &n[6], &n[7], t[3], t[4], &n[8], t[5], t[6], &b[0], &b[1], &b[2],
                         &b[3], &b[4], &b[5], &b[6], &b[7], &b[8], &dates[0], &dates[1], msgId_, msgText_);
    // Both files are read into strings before the logs are reset, so the checks work on what the
    // four calls wrote.
    const std::string debug = qv::testing::ReadFile(trace);
    const std::string dump = qv::testing::ReadFile(dir_.path() + "/LumcD_.log");
    lumc::ResetDebugTraceForTest();
    lumc::ResetErrorLogForTest();
    for (const char* line : {"<<VWADTEXP>> start. scmname=SALES tblname=ORDERS colname=SPAN\n",
                             "<<VWADTEXP>> heading=Span comment=days between unit=day\n", "<<VWADTEXP>> end. rcode=0\n",
                             "<<VWDLTEXP>> start. itmid=12\n", "<<VWDLTEXP>> end. rcode=0\n",
                             "<<VWGTTCOL>> start. DICAPGetTimeExpr scmname=SALES tblname=ORDERS\n",
                             "<<VWGTTCOL>> DICAPReadTimeExpr start.\n", "<<VWGTTCOL>> DICAPReadTimeExpr end.\n"})
        EXPECT_NE(debug.find(line), std::string::npos) << line << "\nin\n" << debug;
    // The first entry has no line end, so only the beginning of that line is fixed. ExprType=45 is
    // printed before SeqNum=44, the reverse of their order in the record.
    for (const char* line : {"(DICAPGetTimeExprInfo) start. SchemaAliasName=SALES_ALIAS TableName=ORDERS ItemName=SPAN",
                             "(DICAPGetTimeExprInfo) ItemID=88 DicMode=3\n",
                             "(DICAPGetTimeExprInfo) AddDate=80 UpdateDate=81 ItemDataType=41\n",
                             "(DICAPGetTimeExprInfo) ItemAllCol=42 ItemDecCol=43 ExprType=45 SeqNum=44\n",
                             "(DICAPGetTimeExprInfo) ItemHead=Span ItemComment=days ItemUnit=d\n",
                             "(DICAPGetTimeExprInfo) P1Kind=46 P1TableName=PT P1ItemName=P1ITEM\n",
                             "(DICAPGetTimeExprInfo) P2Kind=2 P2TableName=P2TABLE P2ItemName=PT\n",
                             "(DICAPGetTimeExprInfo) BaseType=71 BaseYear=72 BaseMonth=73 BaseDay=74\n",
                             "(DICAPGetTimeExprInfo) BaseDsp=75 BaseKind=76 FisType=77 RelType=78\n",
                             "(DICAPGetTimeExprInfo) AdjType=79\n", "(DICAPGetTimeExprInfo) end. rcode=0\n"})
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\nin\n" << dump;
    EXPECT_NE(dump.find("vwgtextm"), std::string::npos);
}

// The answers come from the fixture file instead of AnswerRule. Its list must hold exactly one
// time expression: the first op 1 returns it, the second gives 10 and clears the anchor.
TEST_F(TimeExpressionTest, TimeExpressionColumnsOnTheRoadFixture) {
    StartServer(qv::testing::ReadFile(LUMVW_ROAD_FIXTURE));
    void* ca = nullptr;
    uint32_t done = 0;
    TimeOut o;
    List(1, &ca, &done, &o);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(o.column, "DELIVERY_DAYS");
    EXPECT_STREQ(o.p1Item, "ORDER_DATE");
    EXPECT_STREQ(o.p2Item, "SHIP_DATE");
    EXPECT_EQ(o.base[1], 2007);
    List(1, &ca, &done, &o);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
}

} // namespace
} // namespace lumvw::testing
