// Summary-object descriptions, types, expressions and checks against the peer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ana_long_text_calls.h"
#include "ana_runtime_test_support.h"

namespace lumvw::testing {
namespace {

// Runs the exported summary-object calls against a peer that answers from scripted rules, then
// compares the caller's outputs and the request blocks the peer received. The rules for a test are
// built first and handed to StartServer. The answers of a rule are used up in order, one per call,
// so the sequence of calls must match the sequence of answers. DictionaryBlocks is read last and
// lists the requests in the order they were sent.
class SumObjTest : public RuntimeTest {};

// The fill with 'z' leaves non-zero bytes behind each terminator, so leftovers of the struct would
// show up in a request compared with KeyBytes. The middle text field gets only its terminator,
// which makes it an empty string.
DICSumObjKey Key(const char* schema, const char* table, const char* name) {
    DICSumObjKey k;
    std::memset(&k, 'z', sizeof k);
    std::strcpy(k.schemaName, schema);
    std::strcpy(k.tableName, table);
    k.text[0] = '\0';
    std::strcpy(k.name, name);
    return k;
}

// A key takes 40 + 40 + 20 + 40 = 140 bytes in a request; the values that belong to a key
// therefore start 140 bytes into an item of the answer.
std::string KeyBytes(const char* schema, const char* table, const char* name) {
    return Field(schema, 40) + Field(table, 40) + Field("", 20) + Field(name, 40);
}

TEST_F(SumObjTest, DescriptionAndTypeReadZeroTypeCodesAs40) {
    TraceAll();
    AnswerRule desc("desc", 1205);
    // The fields lie end to end, for example 324 + 52 = 376 and 376 + 260 = 636. The 260 bytes of
    // 'C' fill their field without a terminator, and the 500 of 'E' are longer than the caller's
    // last buffer.
    desc.Answer(776 + 600)
        .FText(324, 52, "Sales")
        .Bytes(376, std::string(260, 'C'))
        .U32(636, 1)
        .U32(640, 2)
        .FText(644, 20, "JPY")
        .U32(664, 3)
        .U32(668, 0)
        .U32(672, 4)
        .U32(676, 5)
        .FText(680, 44, "T1")
        .U32(724, 6)
        .U32(728, 7)
        .FText(732, 44, "T2")
        .Text(776, std::string(500, 'E'));
    // Two answers for two type calls: the first has type code 0, which must become 40, the second
    // has 12, which must pass unchanged.
    AnswerRule type("type", 1202);
    type.Answer(460).U32(444, 0).U32(448, 8).U32(452, 2).U32(456, 9).Then().Answer(460).U32(444, 12);
    StartServer(desc.str() + type.str());
    // The marker proves that a successful description call leaves the message text as it was.
    std::strcpy(msgText_, "kept");
    // Each buffer is one byte wider than the longest text it takes, as 261 for 260 characters;
    // text3 holds 255 of the 500 sent.
    char heading[53], comment[261], unit[21], text1[45], text2[45], text3[256];
    int32_t v[8] = {};
    DICAPGetSumObjDesc(cv_, &rcode_, "DREXWDB", "R4001", "AMOUNT", heading, comment, &v[0], &v[1], unit, &v[2],
                       &v[3], &v[4], &v[5], text1, &v[6], &v[7], text2, text3, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(msgText_, "kept");
    EXPECT_STREQ(heading, "Sales");
    EXPECT_EQ(std::string(comment), std::string(260, 'C'));
    EXPECT_STREQ(unit, "JPY");
    EXPECT_EQ(v[3], 40) << "type code 0 reaches the caller as 40";
    EXPECT_EQ(v[7], 7);
    EXPECT_STREQ(text2, "T2");
    EXPECT_EQ(std::string(text3), std::string(255, 'E'));
    int32_t typeCode = -1, size1 = -1, size2 = -1, code = -1;
    DICAPGetSumObjType(cv_, &rcode_, "DREXWDB", "R4001", "AMOUNT", &typeCode, &size1, &size2, &code, msgId_,
                       msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(typeCode, 40);
    EXPECT_EQ(size1, 8);
    EXPECT_EQ(code, 9);
    DICAPGetSumObjType(cv_, &rcode_, "DREXWDB", "R4001", "AMOUNT", &typeCode, &size1, &size2, &code, msgId_,
                       msgText_);
    EXPECT_EQ(typeCode, 12);
    const std::string names = Field("DREXWDB", 40) + Field("R4001", 40) + Field("AMOUNT", 40);
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 3u);
    // 324 + 3 x 40 = 444, so the names end the description request; the type request is 20 bytes
    // longer.
    EXPECT_EQ(blocks[0], RequestBlock(1205, 444, {{324, names}}));
    EXPECT_EQ(blocks[1], RequestBlock(1202, 464, {{324, names}}));
    const std::string trace = NewTrace();
    // The lines are matched character for character, so a change to the trace wording breaks this
    // test.
    for (const char* line : {"<<VWGTSODE> start. schema=DREXWDB,table=R4001,sumobj=AMOUNT\n",
                             "<<VWGTSODE>> end. rcode=0\n", "DICAPGetSumObjType start.\n",
                             "DICAPGetSunOjbType end. rcode=0\n"})
        EXPECT_NE(trace.find(line), std::string::npos) << line;
}

// With the first segment refused, the call must end before it sends a block or touches the output,
// which still holds -1.
TEST_F(SumObjTest, TypeWithoutMemoryIs16WithoutText) {
    StartServer();
    int32_t typeCode = -1;
    FailSegmentCall(1);
    DICAPGetSumObjType(cv_, &rcode_, "S", "T", "N", &typeCode, nullptr, nullptr, nullptr, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, "");
    EXPECT_EQ(typeCode, -1);
    EXPECT_TRUE(DictionaryBlocks().empty());
}

// A request has room for count + 1 items. For op 1203 an item is 296 bytes from 412: count 0 gives
// 412 + 296 = 708, count 2 gives 412 + 3 x 296 = 1300. Op 1206 uses 396 bytes from 412, op 1209
// uses 144 from 408.
TEST_F(SumObjTest, ItemCallsSendOneZeroItemMore) {
    std::string rules;
    for (uint16_t op : {1203, 1206, 1209}) {
        AnswerRule rule("z" + std::to_string(op), op);
        // The bare 324-byte answer serves the call with count 0; the answers added below serve the
        // calls with two items.
        rule.Answer(324).Then();
        if (op == 1203)
            rule.Answer(324 + 592).FText(324 + 40, 256, "A+B").FText(324 + 296 + 40, 256, "C*D");
        if (op == 1206)
            rule.Answer(324 + 792).FText(324 + 140, 256, "E1").FText(324 + 396 + 140, 256, std::string(256, 'X'));
        // An item is the 140-byte key and a 4-byte result. The last answer holds one item where
        // two are asked for.
        if (op == 1209)
            rule.Answer(324 + 288).U32(324 + 140, 1).U32(324 + 144 + 140, 3).Then().Answer(324 + 144);
        rules += rule.str();
    }
    StartServer(rules);
    // A null item array is accepted as long as the count is 0.
    DICAPGetSumObjExpr(cv_, &rcode_, 5, "S", "T", 0, nullptr, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPGetSumObjExprEx(cv_, &rcode_, 5, "S", "T", 0, nullptr, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPCheckSumObj(cv_, &rcode_, "", "", 0, nullptr, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;

    DICSumObjExprItem expr[2] = {};
    std::strcpy(expr[0].name, "N1");
    std::strcpy(expr[1].name, "N2");
    DICAPGetSumObjExpr(cv_, &rcode_, 5, "S", "T", 2, expr, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(expr[0].expression, "A+B");
    EXPECT_STREQ(expr[1].expression, "C*D");
    DICSumObjExprExItem ex[2] = {{Key("S1", "T1", "N1"), {}}, {Key("S2", "T2", "N2"), {}}};
    DICAPGetSumObjExprEx(cv_, &rcode_, 5, "S", "T", 2, ex, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(ex[0].expression, "E1");
    EXPECT_EQ(std::string(ex[1].expression), std::string(255, 'X'));
    DICSumObjCheckItem check[2] = {{Key("S1", "T1", "N1"), 99}, {Key("S2", "T2", "N2"), 99}};
    DICAPCheckSumObj(cv_, &rcode_, "", "", 2, check, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(check[0].result, 1u);
    EXPECT_EQ(check[1].result, 3u);
    // Resetting to 99 shows that the short answer delivers nothing, not even the first item, which
    // it does contain.
    check[0].result = check[1].result = 99;
    DICAPCheckSumObj(cv_, &rcode_, "", "", 2, check, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16) << "an answer one item short";
    EXPECT_EQ(check[0].result, 99u);

    const auto blocks = DictionaryBlocks();
    // Three calls with count 0, three with two items and the check that gets the short answer.
    ASSERT_EQ(blocks.size(), 7u);
    // These 84 bytes start at 324, so the count follows at 408 and the first item at 412.
    const std::string head = Le32(5) + Field("S", 40) + Field("T", 40);
    EXPECT_EQ(blocks[0], RequestBlock(1203, 708, {{324, head + Le32(0)}}));
    EXPECT_EQ(blocks[1], RequestBlock(1206, 808, {{324, head + Le32(0)}}));
    EXPECT_EQ(blocks[2], RequestBlock(1209, 552, {}));
    EXPECT_EQ(blocks[3], RequestBlock(1203, 1300, {{324, head + Le32(2)}, {412, Field("N1", 40)}, {708, Field("N2", 40)}}));
    EXPECT_EQ(blocks[4], RequestBlock(1206, 1600,
                                      {{324, head + Le32(2)}, {412, KeyBytes("S1", "T1", "N1")},
                                       {808, KeyBytes("S2", "T2", "N2")}}));
    EXPECT_EQ(blocks[5], RequestBlock(1209, 840,
                                      {{404, Le32(2)}, {408, KeyBytes("S1", "T1", "N1")},
                                       {552, KeyBytes("S2", "T2", "N2")}}));
}

// The inner function returns the whole text in a string, while the export is bound to the caller's
// buffer and keeps 4095 characters and a terminator.
TEST_F(SumObjTest, TheLongExpressionIsCutOnlyAtTheExport) {
    const std::string expr(5000, 'e');
    AnswerRule rule("long", 3227);
    // One answer for the export and an equal one for the inner call, each with a byte to spare
    // behind the 5000 characters.
    rule.Answer(324 + 5001).Text(324, expr).Then().Answer(324 + 5001).Text(324, expr);
    StartServer(rule.str());
    std::vector<char> out(4096, 'x');
    DICAPGetSumObjExprLong(cv_, &rcode_, 3, "S", "T", "CP1", "AMOUNT", out.data(), msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(std::string(out.data()), expr.substr(0, 4095));
    std::string whole;
    EXPECT_TRUE(GetSumObjExprLong(cv_, &rcode_, 3, "S", "T", "CP1", "AMOUNT", &whole, msgId_, msgText_));
    EXPECT_EQ(whole, expr);
    // 4 + 40 + 40 + 84 + 316 = 484 bytes from 324 make the block length 808.
    EXPECT_EQ(DictionaryBlocks().at(0),
              RequestBlock(3227, 808,
                           {{324, Le32(3) + Field("S", 40) + Field("T", 40) + Field("CP1", 84) + Field("AMOUNT", 316)}}));
}

} // namespace
} // namespace lumvw::testing
