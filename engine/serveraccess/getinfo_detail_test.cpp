// The single descriptions of CQDEIGetInfo over loopback: control points (1312) and all-value columns
// (3254) with their eighteen outputs and conversions, data items (1202, 1205, with the group 1601
// and the record 2001), entries (1106) and groups (1601). The program runs in Asia/Tokyo (set by
// CTest), so time values edit to the Tokyo date.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access_test_support.h"
#include "serveraccess/getinfo.h"

namespace lumi::testing {
namespace {

// Checks the description methods of CQDEIGetInfo from both ends: what they store in the caller's
// outputs and which bytes they send. A test scripts one AnswerRule per operation code, hands the
// rule text to StartServer, calls the method, then compares the return value, the outputs and the
// recorded request blocks. Answers chained with Then are used up in call order and the last one
// keeps serving later calls, so the order of calls within a test matters. Outputs start from
// values that no answer holds, which separates "stored" from "left alone". Most methods are called
// in two forms, with LUMCString and with CString texts, because the two treat texts differently on
// failure.
constexpr uint16_t kSegColDescOp = 1312;
constexpr uint16_t kColViewDescOp = 3254;
constexpr uint16_t kSumObjTypeOp = 1202;
constexpr uint16_t kSumObjDescOp = 1205;
constexpr uint16_t kGroupDescOp = 1601;
constexpr uint16_t kDataRecordOp = 2001;
constexpr uint16_t kEntryDescOp = 1106;

constexpr uint32_t kTime1 = 1700000000; // 2023-11-14 22:13 UTC: 15 November in Tokyo
constexpr uint32_t kTime2 = 1711915200; // 2024-03-31 20:00 UTC: 1 April in Tokyo

// The codes of a control-point answer that the method converts.
struct PointCodes {
    // The defaults are valid codes, and 103 must come out as 1, so even a plain SegColAnswer(rule)
    // exercises a type conversion.
    uint32_t code1 = 2, columnType = 103, code2 = 1, code3 = 2;
};

// A 1312 answer in which every field holds a value of its own; the fields that no output names
// hold texts beginning "DROP" and the numbers 9001 and 9002.
AnswerRule& SegColAnswer(AnswerRule& rule, const PointCodes& c = {}) {
    // The fixed part ends at 1192 and the closing text starts there: "LAST!" needs 5 bytes plus
    // its terminator, hence the 6. A longer closing text needs a larger size here.
    rule.Answer(1192 + 6)
        .FText(324, 52, "HEADING")
        .FText(376, 260, "COMMENT")
        .U32(636, kTime1)
        .U32(640, kTime2)
        .FText(644, 52, "TEXT1")
        .U32(696, c.code1)
        .U32(700, c.columnType)
        .FText(704, 52, "DROP-T2")
        .U32(756, c.code2);
    // Seven slots of 40 bytes run from 760 up to 1040, where the next number begins. Slots 4 and 5
    // (offsets 920 and 960) belong to no output, so NAME7 at 1000 proves that the method skips
    // them.
    const char* const names[] = {"SCHEMA", "NAME2", "NAME3", "NAME4", "DROP-N5", "DROP-N6", "NAME7"};
    for (size_t i = 0; i < 7; ++i)
        rule.FText(760 + 40 * i, 40, names[i]);
    return rule.U32(1040, c.code3)
        .FText(1044, 40, "DROP-T3")
        .U32(1084, 9001)
        .FText(1088, 40, "DROP-T4")
        .U32(1128, 9002)
        .U32(1132, 15)
        .FText(1136, 52, "TEXT5")
        .U32(1188, 17)
        .Text(1192, "LAST!");
}

// A 3254 answer laid out the same way (its own offsets: one dropped name fewer, no dropped numbers).
AnswerRule& ColViewAnswer(AnswerRule& rule) {
    // Same rule as in SegColAnswer: 1064 fixed bytes, then 5 characters and a terminator.
    rule.Answer(1064 + 6)
        .FText(324, 52, "HEADING")
        .FText(376, 260, "COMMENT")
        .U32(636, kTime1)
        .U32(640, kTime2)
        .FText(644, 52, "TEXT1")
        .U32(696, 3)
        .U32(700, 74)
        .FText(704, 52, "DROP-T4")
        .U32(756, 2);
    // With six slots the names end at 760 + 6 * 40 = 1000, and NAME7 sits at 960 instead of 1000.
    // Reading this answer with the 1312 offsets would therefore give wrong names and numbers.
    const char* const names[] = {"SCHEMA", "NAME2", "NAME3", "NAME4", "DROP-N9", "NAME7"};
    for (size_t i = 0; i < 6; ++i)
        rule.FText(760 + 40 * i, 40, names[i]);
    // The 15 follows the code directly at 1004, with no text or number to skip between them,
    // unlike in the 1312 answer.
    return rule.U32(1000, 1).U32(1004, 15).FText(1008, 52, "TEXT5").U32(1060, 17).Text(1064, "LAST!");
}

// The eighteen outputs, preset to values no answer holds.
struct Point {
    // Kept in the order of the output parameters, so that kPointTexts can be compared index by
    // index.
    LUMCString text[12];
    // -7 rather than 0, because 0 is a real result: an unknown code3 is stored as 0, while an
    // unknown code1, columnType or code2 leaves the -7 standing.
    int32_t code1 = -7, columnType = -7, code2 = -7, code3 = -7, number3 = -7, number4 = -7;

    // Passes the twelve texts and six numbers in the interleaved order of the signature: five
    // texts, three numbers, five texts, two numbers, a text, a number, a text. Since the texts of
    // the answer all differ, two swapped text outputs show up in Texts().
    int Read(CQDEIGetInfo& info, void* cv, CQDEDRegisterMessage* m, uint32_t viewId) {
        return info.GetDetailAggInfo2(cv, m, viewId, &text[0], &text[1], &text[2], &text[3], &text[4], &code1,
                                      &columnType, &code2, &text[5], &text[6], &text[7], &text[8], &text[9], &code3,
                                      &number3, &text[10], &number4, &text[11]);
    }
    // Fills the same members as Read, in the same order, so both operations can be held against
    // one list of expected texts.
    int ReadAllValue(CQDEIGetInfo& info, void* cv, CQDEDRegisterMessage* m, uint32_t viewId, const char* table,
                     const char* column) {
        return info.GetDetailAggInfoDataAllValue(cv, m, viewId, table, column, &text[0], &text[1], &text[2], &text[3],
                                                 &text[4], &code1, &columnType, &code2, &text[5], &text[6], &text[7],
                                                 &text[8], &text[9], &code3, &number3, &text[10], &number4, &text[11]);
    }
    // Copies the texts into standard strings, which lets a test compare all twelve at once and
    // print them on a mismatch.
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const LUMCString& t : text)
            out.emplace_back(static_cast<const char*>(t));
        return out;
    }
};

// Serves both the 1312 and the 3254 answer, so the two builders must keep using the same texts.
// The dates come from kTime1 and kTime2 with nine hours added: 22:13 becomes 07:13 on the next
// day, and 20:00 on 31 March becomes 05:00 on 1 April.
const std::vector<std::string> kPointTexts = {"HEADING", "COMMENT", "2023/11/15", "2024/04/01", "TEXT1", "SCHEMA",
                                              "NAME2",   "NAME3",   "NAME4",      "NAME7",      "TEXT5", "LAST!"};

class DetailTest : public AccessTest {
protected:
    CQDEIGetInfo info_;
};

TEST_F(DetailTest, ControlPointFillsTheEighteenOutputsInOrder) {
    AnswerRule rule("segcol", kSegColDescOp);
    StartServer(SegColAnswer(rule).str());
    Point p;
    ASSERT_EQ(p.Read(info_, cv(), &messages_, 41), 1) << Message();
    EXPECT_EQ(p.Texts(), kPointTexts);
    EXPECT_EQ(p.code1, 2);
    EXPECT_EQ(p.columnType, 1) << "server type 103 is the same as 3";
    EXPECT_EQ(p.code2, 1);
    EXPECT_EQ(p.code3, 2);
    EXPECT_EQ(p.number3, 15) << "the number behind the dropped ones";
    EXPECT_EQ(p.number4, 17);
    // The request body starts at 324 and holds the view id followed by two words of 0xFFFFFFFF,
    // which gives 324 + 3 * 4 = 336 bytes.
    EXPECT_EQ(BlocksOf(kSegColDescOp).at(0),
              RequestBlock(kSegColDescOp, 336, {{324, Le32(41) + Le32(0xFFFFFFFF) + Le32(0xFFFFFFFF)}}));
    EXPECT_EQ(Message(), "");
}

TEST_F(DetailTest, ControlPointCodesConvertOrStayUnstored) {
    // Left the codes sent, right the outputs expected. Code1 passes through for 1 to 3 and code2
    // for 1 and 2; other values are not stored. The column type is mapped, for example 1 to 4 and
    // 72, 73, 74 and 170 all to 11, and the unknown types 9, 6 and 0 are not stored. Code3
    // differs: anything but 1 or 2 is stored as 0. An unknown code does not fail the call, which
    // still returns 1.
    struct Case {
        PointCodes sent;
        int32_t code1, columnType, code2, code3;
    } const cases[] = {
        {{1, 1, 2, 1}, 1, 4, 2, 1},    {{3, 2, 1, 2}, 3, 3, 1, 2},    {{2, 3, 1, 1}, 2, 1, 1, 1},
        {{2, 4, 1, 1}, 2, 5, 1, 1},    {{2, 5, 1, 1}, 2, 7, 1, 1},    {{2, 7, 1, 1}, 2, 6, 1, 1},
        {{2, 72, 1, 1}, 2, 11, 1, 1},  {{2, 73, 1, 1}, 2, 11, 1, 1},  {{2, 74, 1, 1}, 2, 11, 1, 1},
        {{2, 170, 1, 1}, 2, 11, 1, 1}, {{2, 80, 1, 1}, 2, 12, 1, 1},  {{2, 103, 1, 1}, 2, 1, 1, 1},
        {{4, 9, 3, 5}, -7, -7, -7, 0}, {{0, 6, 0, 0}, -7, -7, -7, 0}, {{1, 0, 2, 3}, 1, -7, 2, 0},
    };
    AnswerRule rule("segcol", kSegColDescOp);
    // Queues one answer per case. The loop below must walk the same table in the same order, or
    // answers and expectations drift apart.
    for (const Case& c : cases)
        SegColAnswer(rule, c.sent).Then();
    StartServer(rule.str());
    for (const Case& c : cases) {
        // A new Point for each case, so that a -7 means "not stored now" and cannot hide a value
        // left by the case before.
        Point p;
        ASSERT_EQ(p.Read(info_, cv(), &messages_, 1), 1);
        EXPECT_EQ(p.code1, c.code1) << c.sent.code1;
        EXPECT_EQ(p.columnType, c.columnType) << c.sent.columnType;
        EXPECT_EQ(p.code2, c.code2) << c.sent.code2;
        EXPECT_EQ(p.code3, c.code3) << c.sent.code3;
    }
}

TEST_F(DetailTest, AllValueColumnSendsTheSplitNames) {
    AnswerRule rule("colview", kColViewDescOp);
    StartServer(ColViewAnswer(rule).str());
    Point p;
    ASSERT_EQ(p.ReadAllValue(info_, cv(), &messages_, 30, "SALES.ORDERS", "SHOP.SHOP_NAME"), 1) << Message();
    EXPECT_EQ(p.Texts(), kPointTexts);
    // Type 74 comes out as 11 by the same mapping as for control points; the other five numbers
    // arrive as sent.
    EXPECT_EQ(std::vector<int32_t>({p.code1, p.columnType, p.code2, p.code3, p.number3, p.number4}),
              std::vector<int32_t>({3, 11, 2, 1, 15, 17}));
    // The table argument is split at its dot into two 40-byte names, while the column name is sent
    // whole in 80 bytes, dot included. Size: 324 + 4 + 40 + 40 + 80 = 488.
    EXPECT_EQ(BlocksOf(kColViewDescOp).at(0),
              RequestBlock(kColViewDescOp, 488,
                           {{324, Le32(30) + Field("SALES", 40) + Field("ORDERS", 40) + Field("SHOP.SHOP_NAME", 80)}}));
}

TEST_F(DetailTest, FailedDescriptionsTouchNoOutput) {
    AnswerRule segcol("segcol", kSegColDescOp);
    segcol.Answer(400).ServerError(16, "LUM00016E", "no such point");
    AnswerRule colview("colview", kColViewDescOp);
    colview.Answer(400).ServerError(8, "LUM00008E", "no such column");
    StartServer(segcol.str() + colview.str());
    Point p;
    EXPECT_EQ(p.Read(info_, cv(), &messages_, 1), 0);
    EXPECT_EQ(Message(), "LUM00016E\nno such point");
    // Clears the first error so that the next check sees the message of the second call alone.
    messages_.ClearMessage();
    EXPECT_EQ(p.ReadAllValue(info_, cv(), &messages_, 30, "S.T", "C"), 0);
    EXPECT_EQ(Message(), "LUM00008E\nno such column");
    EXPECT_EQ(p.Texts(), std::vector<std::string>(12, ""));
    // Six untouched presets: 6 * -7 = -42.
    EXPECT_EQ(p.code1 + p.columnType + p.code2 + p.code3 + p.number3 + p.number4, -42);

    // The MFC form writes its texts only on 1.
    CString t[12];
    // A non-empty preset makes even the writing of an empty text visible.
    for (CString& s : t)
        s = "old";
    int32_t n[6] = {};
    EXPECT_EQ(info_.GetDetailAggInfo2(cv(), &messages_, 1, &t[0], &t[1], &t[2], &t[3], &t[4], &n[0], &n[1], &n[2],
                                      &t[5], &t[6], &t[7], &t[8], &t[9], &n[3], &n[4], &t[10], &n[5], &t[11]),
              0);
    for (const CString& s : t)
        EXPECT_STREQ(s, "old");
}

TEST_F(DetailTest, MfcFormsOfTheControlPoint) {
    AnswerRule segcol("segcol", kSegColDescOp);
    AnswerRule colview("colview", kColViewDescOp);
    StartServer(SegColAnswer(segcol).str() + ColViewAnswer(colview).str());
    // Runs the CString overloads of both operations against the same expected texts. The numbers
    // in n follow the parameter order, so n[4] is number3, which both answers set to 15.
    for (bool allValue : {false, true}) {
        CString t[12];
        int32_t n[6] = {};
        const int result =
            allValue
                ? info_.GetDetailAggInfoDataAllValue(cv(), &messages_, 30, "S.T", "C", &t[0], &t[1], &t[2], &t[3],
                                                     &t[4], &n[0], &n[1], &n[2], &t[5], &t[6], &t[7], &t[8], &t[9],
                                                     &n[3], &n[4], &t[10], &n[5], &t[11])
                : info_.GetDetailAggInfo2(cv(), &messages_, 1, &t[0], &t[1], &t[2], &t[3], &t[4], &n[0], &n[1], &n[2],
                                          &t[5], &t[6], &t[7], &t[8], &t[9], &n[3], &n[4], &t[10], &n[5], &t[11]);
        ASSERT_EQ(result, 1);
        for (size_t i = 0; i < 12; ++i)
            EXPECT_EQ(std::string(t[i]), kPointTexts[i]) << allValue << " " << i;
        EXPECT_EQ(n[4], 15);
    }
}

// ---- data items ----------------------------------------------------------------------------------

struct ColInfo {
    // 77 is neither a converted type or kind nor the 0 written on failure, so the three outcomes
    // "converted", "not stored" and "zeroed" stay distinguishable.
    unsigned int dataType = 77, itemKind = 77;
    uint32_t size1 = 77, size2 = 77;
};

TEST_F(DetailTest, DataItemTypes) {
    // Server type and kind, then the values expected. Several server types share one result, such
    // as 22 and 23 giving 2, or 40 and 0 giving 4. The last two cases send an unknown type with an
    // unknown kind: the call still returns 1 and both outputs keep their 77.
    struct Case {
        uint32_t type, kind;
        unsigned int dataType, itemKind;
    } const cases[] = {
        {21, 1, 1, 257}, {22, 2, 2, 261}, {23, 3, 2, 258}, {31, 4, 3, 259}, {34, 5, 3, 260},
        {40, 6, 4, 273}, {0, 6, 4, 273},  {51, 1, 5, 257}, {62, 1, 5, 257}, {81, 1, 6, 257},
        {82, 1, 7, 257}, {91, 1, 8, 257}, {92, 1, 9, 257}, {24, 7, 77, 77}, {93, 0, 77, 77},
    };
    AnswerRule rule("type", kSumObjTypeOp);
    for (const Case& c : cases)
        rule.Answer(460).U32(444, c.type).U32(448, 8).U32(452, 2).U32(456, c.kind).Then();
    // Queued behind the answers for the cases, so it is reached by the first call after the loop.
    rule.Answer(400).ServerError(16, "LUM00016E", "no such item");
    StartServer(rule.str());
    for (const Case& c : cases) {
        ColInfo i;
        ASSERT_EQ(info_.GetDataColInfo(cv(), &messages_, LUMCString("AMOUNT"), "SALES.ORDERS", &i.dataType, &i.itemKind,
                                       &i.size1, &i.size2),
                  1);
        EXPECT_EQ(i.dataType, c.dataType) << c.type;
        EXPECT_EQ(i.itemKind, c.itemKind) << c.kind;
        // Checks both sizes in one number: 8 * 10 + 2 = 82, whereas swapped sizes would give 28.
        EXPECT_EQ(i.size1 * 10 + i.size2, 82u);
    }
    // The three 40-byte names end at 444, where the answer's four numbers begin; the request block
    // itself is 464 bytes long.
    EXPECT_EQ(
        BlocksOf(kSumObjTypeOp).at(0),
        RequestBlock(kSumObjTypeOp, 464, {{324, Field("SALES", 40) + Field("ORDERS", 40) + Field("AMOUNT", 40)}}));
    // Starts at 77 again, so the zeros expected below must have been written by the failing call.
    ColInfo failed;
    EXPECT_EQ(info_.GetDataColInfo(cv(), &messages_, CString("AMOUNT"), "SALES.ORDERS", &failed.dataType,
                                   &failed.itemKind, &failed.size1, &failed.size2),
              0);
    EXPECT_EQ(failed.dataType + failed.itemKind + failed.size1 + failed.size2, 0u) << "a failure writes four zeros";
    EXPECT_EQ(Message(), "LUM00016E\nno such item");
}

// A 1205 answer: heading, comment, two times, unit, code, type code, precision, scale, then the
// fields no output names.
std::string ItemAnswer(const std::string& name, uint32_t code, uint32_t type) {
    // Returns the finished rule text instead of a reference, because the rule lives only inside
    // this function. The parameters code and type go to 664 and 668, the two fields whose
    // conversion the tests vary.
    AnswerRule rule(name, kSumObjDescOp);
    rule.Answer(776 + 6)
        .FText(324, 52, "Amount")
        .FText(376, 260, "amount of the order")
        .U32(636, 9001)
        .U32(640, 9002)
        .FText(644, 20, "YEN")
        .U32(664, code)
        .U32(668, type)
        .U32(672, 11)
        .U32(676, 2)
        .FText(680, 44, "DROP1")
        .U32(724, 9003)
        .U32(728, 9004)
        .FText(732, 44, "DROP2")
        .Text(776, "DROP3");
    return rule.str();
}

TEST_F(DetailTest, DataItemDescription) {
    StartServer(ItemAnswer("desc", 3, 40));
    LUMCString name, t1, t2, t3;
    int32_t type = -1, n1 = -1, n2 = -1, code = -1;
    ASSERT_EQ(info_.GetDetailDataInfo(cv(), &messages_, LUMCString("AMOUNT"), "SALES.ORDERS", &name, &t1, &t2, &type,
                                      &t3, &n1, &n2, &code),
              1);
    EXPECT_STREQ(name, "AMOUNT") << "the caller's name itself";
    EXPECT_STREQ(t1, "Amount");
    EXPECT_STREQ(t2, "amount of the order");
    EXPECT_STREQ(t3, "YEN");
    // Type 40 becomes 4, as in DataItemTypes; 11 and 2 are the precision and scale of the answer,
    // and code 3 is passed on.
    EXPECT_EQ(std::vector<int32_t>({type, n1, n2, code}), std::vector<int32_t>({4, 11, 2, 3}));
    EXPECT_EQ(
        BlocksOf(kSumObjDescOp).at(0),
        RequestBlock(kSumObjDescOp, 444, {{324, Field("SALES", 40) + Field("ORDERS", 40) + Field("AMOUNT", 40)}}));
}

TEST_F(DetailTest, DataItemCodeOutsideItsRangeBecomesZero) {
    // Both values are out of range, yet they are handled differently: code 7 is stored as 0, while
    // type 24 leaves the caller's -1 in place. The call succeeds and the texts are still filled.
    StartServer(ItemAnswer("desc", 7, 24));
    CString name("old"), t1, t2, t3;
    int32_t type = -1, n1 = -1, n2 = -1, code = -1;
    ASSERT_EQ(info_.GetDetailDataInfo(cv(), &messages_, CString("AMOUNT"), "SALES.ORDERS", &name, &t1, &t2, &type, &t3,
                                      &n1, &n2, &code),
              1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(type, -1) << "type 24 is not stored";
    EXPECT_STREQ(name, "AMOUNT");
    EXPECT_STREQ(t3, "YEN");
}

// A 1601 answer: number (the code), name, text, two times, third text.
AnswerRule& GroupAnswer(AnswerRule& rule, uint32_t code, const std::string& text) {
    // The second text has 260 bytes, from 380 up to 640, so 259 characters and a terminator are
    // the most it can carry.
    return rule.Answer(648 + 6)
        .U32(324, code)
        .FText(328, 52, "SHOP GROUP")
        .FText(380, 260, text)
        .U32(640, kTime1)
        .U32(644, kTime2)
        .Text(648, "THIRD");
}

// A 2001 answer with the record text.
AnswerRule& RecordAnswer(AnswerRule& rule, int16_t count) {
    // The record text is present even when count is 0. That makes the count alone decide whether
    // the method finds a record.
    return rule.Answer(352, count).I16(326, 40).I16(332, 11).I16(334, 2).Text(336, "AMOUNT RECORD");
}

TEST_F(DetailTest, DataItemWithGroupAndRecord) {
    // The method asks for the description, then the group, then the record. The single description
    // answer serves every call, the group answers succeed three times and then fail, and the
    // record answers give a record, an error and an empty result. The steps below depend on
    // exactly this sequence.
    AnswerRule group("group", kGroupDescOp);
    GroupAnswer(group, 2, "Data items of the shops").Then();
    GroupAnswer(group, 2, "Data items of the shops").Then();
    GroupAnswer(group, 2, "Data items of the shops").Then();
    group.Answer(400).ServerError(16, "LUM00016E", "no group");
    AnswerRule record("record", kDataRecordOp);
    RecordAnswer(record, 1).Then();
    record.Answer(400).ServerError(16, "LUM00016E", "no record").Then();
    RecordAnswer(record, 0);
    StartServer(ItemAnswer("desc", 3, 22) + group.str() + record.str());

    // What one call must give. The field recordRequests counts from the start of the test, so it
    // stays at 3 in the last step: the group request has failed and no record request follows.
    struct Step {
        int result;
        const char* recordText;
        const char* message;
        size_t recordRequests;
    } const steps[] = {
        {1, "AMOUNT RECORD", "", 1},
        {1, "<<ERROR>>", "LUM00016E\nno record", 2}, // a failing record request still gives 1
        {1, "<<ERROR>>", "", 3},                     // no record: its empty message
        {0, "old", "LUM00016E\nno group", 3},        // a failing group request ends it
    };
    for (const Step& s : steps) {
        messages_.ClearMessage();
        // Fresh outputs with "old" in the two late texts, which shows whether the group and record
        // parts were reached in this step.
        LUMCString t1, t2, t3, recordText("old"), groupName("old");
        int32_t type = -1, n1 = -1, n2 = -1;
        EXPECT_EQ(info_.GetDetailDataInfo2(cv(), &messages_, "AMOUNT", "SALES.ORDERS", &t1, &t2, &type, &t3, &n1, &n2,
                                           &recordText, &groupName),
                  s.result);
        EXPECT_STREQ(recordText, s.recordText);
        EXPECT_EQ(Message(), s.message);
        EXPECT_EQ(BlocksOf(kDataRecordOp).size(), s.recordRequests);
        // The group name is written before the outcome of the record request matters: it is there
        // in steps 2 and 3 although the record text is "<<ERROR>>".
        EXPECT_STREQ(groupName, s.result == 1 ? "SHOP GROUP" : "old");
        EXPECT_STREQ(t1, "Amount") << "the description stays written";
        EXPECT_EQ(std::vector<int32_t>({type, n1, n2}), std::vector<int32_t>({2, 11, 2}));
    }
    // The group is asked for by names: selector 2, id 0, then schema, table and item. That makes
    // 324 + 4 + 4 + 3 * 40 = 452 bytes.
    EXPECT_EQ(BlocksOf(kGroupDescOp).at(0), RequestBlock(kGroupDescOp, 452,
                                                         {{324, Le32(2) + Le32(0) + Field("SALES", 40) +
                                                                    Field("ORDERS", 40) + Field("AMOUNT", 40)}}));
    // Also 452 bytes, but made up differently: no leading numbers, and the item name takes 48
    // bytes instead of 40.
    EXPECT_EQ(
        BlocksOf(kDataRecordOp).at(0),
        RequestBlock(kDataRecordOp, 452, {{324, Field("SALES", 40) + Field("ORDERS", 40) + Field("AMOUNT", 48)}}));

    // The MFC form writes no text on 0.
    CString t1("old"), t2("old"), t3("old"), recordText("old"), groupName("old");
    int32_t type = -1, n1 = -1, n2 = -1;
    EXPECT_EQ(info_.GetDetailDataInfo2(cv(), &messages_, "AMOUNT", "SALES.ORDERS", &t1, &t2, &type, &t3, &n1, &n2,
                                       &recordText, &groupName),
              0);
    EXPECT_STREQ(t1, "old");
    EXPECT_STREQ(groupName, "old");
}

// ---- entries and groups --------------------------------------------------------------------------

TEST_F(DetailTest, EntriesAndGroups) {
    AnswerRule entry("entry", kEntryDescOp);
    entry.Answer(648 + 16)
        .U32(324, 1)
        .FText(328, 52, "SHOP")
        .FText(380, 260, "Shops of the area")
        .U32(640, kTime1)
        .U32(644, 0)
        .Text(648, "O.SHOP_ID")
        .Then();
    // Carries a code outside the accepted ones and only one text. The call must still succeed and
    // write that text.
    entry.Answer(648 + 6).U32(324, 5).FText(328, 52, "ODD").Then();
    entry.Answer(400).ServerError(16, "LUM00016E", "no entry");
    AnswerRule group("group", kGroupDescOp);
    // 259 characters fill the 260-byte field up to its terminator, so any shorter limit on the way
    // to the caller would show.
    GroupAnswer(group, 2, std::string(259, 'g'));
    StartServer(entry.str() + group.str());

    int32_t code = -1;
    LUMCString t1, t2, time1, time2, t3;
    ASSERT_EQ(info_.GetDetailEntryInfo(cv(), &messages_, 1, 5, &code, &t1, &t2, &time1, &time2, &t3), 1);
    EXPECT_EQ(code, 1);
    EXPECT_STREQ(t1, "SHOP");
    EXPECT_STREQ(t2, "Shops of the area");
    EXPECT_STREQ(time1, "2023/11/15");
    EXPECT_STREQ(time2, "") << "a time of 0";
    EXPECT_STREQ(t3, "O.SHOP_ID");
    EXPECT_EQ(BlocksOf(kEntryDescOp).at(0), RequestBlock(kEntryDescOp, 332, {{324, Le32(1) + Le32(5)}}));
    // Reset, because the call above stored 1 and the check below needs to see that nothing is
    // stored.
    code = -1;
    ASSERT_EQ(info_.GetDetailEntryInfo(cv(), &messages_, 2, 6, &code, &t1, &t2, &time1, &time2, &t3), 1);
    EXPECT_EQ(code, -1) << "code 5 is not stored";
    EXPECT_STREQ(t1, "ODD");
    CString m1("old"), m2("old"), m3("old"), m4("old"), m5("old");
    EXPECT_EQ(info_.GetDetailEntryInfo(cv(), &messages_, 1, 7, &code, &m1, &m2, &m3, &m4, &m5), 0);
    EXPECT_STREQ(m1, "old");
    EXPECT_EQ(Message(), "LUM00016E\nno entry");

    // Selector 2 looks the group up by table and item name. The CString variables still hold "old"
    // from the failed entry call, so matching texts prove that success writes all five.
    ASSERT_EQ(
        info_.GetDetailGroupInfo(cv(), &messages_, 2, 0, "SALES.ORDERS", "AMOUNT", &code, &m1, &m2, &m3, &m4, &m5), 1);
    EXPECT_EQ(code, 2);
    EXPECT_STREQ(m1, "SHOP GROUP");
    EXPECT_EQ(std::string(m2), std::string(259, 'g')) << "the whole second text";
    EXPECT_STREQ(m3, "2023/11/15");
    EXPECT_STREQ(m4, "2024/04/01");
    EXPECT_STREQ(m5, "THIRD");
    // With selector 1 the id counts and the names are ignored. A 50-character table name and a
    // null item name are therefore accepted here, although RefusedInputs shows that selector 2
    // turns down a 40-character name.
    ASSERT_EQ(info_.GetDetailGroupInfo(cv(), &messages_, 1, 9, std::string(50, 'x').c_str(), nullptr, &code, &t1, &t2,
                                       &time1, &time2, &t3),
              1)
        << "a request by id sends no names";
    // Index 1, since the request by names came first. The block keeps its 452 bytes, but only the
    // selector and the id are filled in.
    EXPECT_EQ(BlocksOf(kGroupDescOp).at(1), RequestBlock(kGroupDescOp, 452, {{324, Le32(1) + Le32(9)}}));
}

// Inputs the server cannot take: nothing sent, nothing registered, outputs as they were.
TEST_F(DetailTest, RefusedInputs) {
    StartServer();
    // The lengths equal the field widths of the requests, 40 for schema, table and item and 80 for
    // the column, which leaves no byte for a terminator. These are the shortest names that must be
    // refused.
    const std::string long40(40, 'N');
    const std::string longSchema = long40 + ".T";
    const std::string longTable = "S." + long40;
    const std::string long80(80, 'C');
    int32_t code = -1;
    LUMCString t[5];
    // Entries accept the selectors 1 and 2; 3 and 0 are the neighbours on either side.
    EXPECT_EQ(info_.GetDetailEntryInfo(cv(), &messages_, 3, 1, &code, &t[0], &t[1], &t[2], &t[3], &t[4]), 0);
    EXPECT_EQ(info_.GetDetailEntryInfo(cv(), &messages_, 0, 1, &code, &t[0], &t[1], &t[2], &t[3], &t[4]), 0);
    EXPECT_EQ(info_.GetDetailGroupInfo(cv(), &messages_, 3, 1, "S.T", "I", &code, &t[0], &t[1], &t[2], &t[3], &t[4]),
              0);
    EXPECT_EQ(info_.GetDetailGroupInfo(cv(), &messages_, 2, 0, longTable.c_str(), "I", &code, &t[0], &t[1], &t[2],
                                       &t[3], &t[4]),
              0);
    EXPECT_EQ(info_.GetDetailGroupInfo(cv(), &messages_, 2, 0, "S.T", long40.c_str(), &code, &t[0], &t[1], &t[2], &t[3],
                                       &t[4]),
              0);
    EXPECT_EQ(code, -1);
    Point p;
    EXPECT_EQ(p.ReadAllValue(info_, cv(), &messages_, 30, longSchema.c_str(), "C"), 0);
    EXPECT_EQ(p.ReadAllValue(info_, cv(), &messages_, 30, "S.T", long80.c_str()), 0);
    ColInfo i;
    // Once with the schema part too long and once with the table part, so the length check has to
    // cover both sides of the dot.
    for (const std::string& table : {longSchema, longTable}) {
        EXPECT_EQ(info_.GetDataColInfo(cv(), &messages_, LUMCString("I"), table.c_str(), &i.dataType, &i.itemKind,
                                       &i.size1, &i.size2),
                  0);
        int32_t n[4] = {-1, -1, -1, -1};
        EXPECT_EQ(info_.GetDetailDataInfo(cv(), &messages_, LUMCString("I"), table.c_str(), &t[0], &t[1], &t[2], &n[0],
                                          &t[3], &n[1], &n[2], &n[3]),
                  0);
        EXPECT_EQ(info_.GetDetailDataInfo2(cv(), &messages_, "I", table.c_str(), &t[0], &t[1], &n[0], &t[2], &n[1],
                                           &n[2], &t[3], &t[4]),
                  0);
    }
    // The refused calls overwrite the 77 presets with zeros, just as a server error does. This is
    // the exception to the rule that a refusal leaves outputs alone.
    EXPECT_EQ(i.dataType + i.itemKind + i.size1 + i.size2, 0u) << "GetDataColInfo zeroes its outputs";
    // Checked once, after all the refused calls, so a single request from any of them fails the
    // test.
    EXPECT_TRUE(DictionaryBlocks().empty()) << "nothing sent";
    EXPECT_EQ(Message(), "") << "nothing registered";
    for (const LUMCString& s : t)
        EXPECT_STREQ(s, "");
}

} // namespace
} // namespace lumi::testing
