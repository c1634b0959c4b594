// CQDEICommand's category blocks, category codes and display-field texts over loopback: the codes
// 6 and 7 by server version, the category lists by code and by text, the composed time code and
// its flags, the outputs of a category code found and not found, the display columns with their
// base dates and the first failure, the MFC forms, and inputs refused before anything is sent.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lumcmfc_convert.h"
#include "select_test_support.h"

namespace lumi::testing {
namespace {

using IdList = CQDEICommand::IdList;
using NumberList = CQDEICommand::NumberList;
using TextList = CQDEICommand::TextList;
using PtrList = CQDEICommand::PtrList;

// These numbers select the scripted answers and also identify the recorded requests, so a method
// that used the wrong operation would fail the comparison.
constexpr uint16_t kMakeOp = 913, kUpdOp = 914, kUpdMasOp = 915, kUpdTimeOp = 916;
constexpr uint16_t kCodeOp = 3224, kCodeMasOp = 3225, kCodeTimeOp = 3226;
constexpr uint16_t kDispFieldOp = 3229, kBaseDateOp = 3242;

// Plain successes for the requests that return no data. Tests of category codes or field texts add
// rules of their own with the answers they need.
std::string BlockRules() {
    return OkAnswer(kMakeOp) + OkAnswer(kUpdOp) + OkAnswer(kUpdMasOp) + OkAnswer(kUpdTimeOp) + OkAnswer(kBaseDateOp);
}

// The head of a category block by code or text: id, relative name, second code and text, third
// code and text (texts 84 bytes), count.
std::string BlockHead(uint32_t segcolId, const char* relative, uint32_t second, const char* secondText, uint32_t third,
                      const char* thirdText, uint32_t count) {
    // The entries are not part of the head; a test appends them itself, and `count` has to agree
    // with what it appends.
    return Id() + Le32(segcolId) + Field(relative, 84) + Le32(second) + Field(secondText, 84) + Le32(third) +
           Field(thirdText, 84) + Le32(count);
}

class CategoryBlockTest : public SelectTest {};

// Codes 6 and 7 reach servers from 50200010 as they are, older ones as 1 and 4; other codes pass.
TEST_F(CategoryBlockTest, CodesSixAndSevenByServerVersion) {
    // One connection serves all the cases; the peer's version is switched between them.
    StartOpen(BlockRules());
    IdList first;
    NumberList second;
    first.Add(10);
    second.Add(1);
    // Stays empty while `second` holds one value: the surplus value must not count as a category.
    PtrList texts;
    struct Case {
        uint32_t version;
        unsigned int code, sent;
    } const cases[] = {{50200010, 7, 7}, {50200009, 7, 4}, {50200010, 6, 6}, {50200009, 6, 1}, {50200009, 3, 3}};
    // Each round sends one block of every kind, which is why the comparisons below look at the
    // last block recorded for an operation.
    for (const Case& c : cases) {
        peer_->SetVersion(c.version);
        EXPECT_EQ(command_.CreateCodebyInfo(cv(), &messages_, "first", 2, "second", c.code), 1) << Message();
        // The same code goes in as second and as third, so the block shows which of the two places
        // is adapted.
        EXPECT_EQ(command_.ChangeCodebyInfo(cv(), &messages_, 9, "rel", "t2", c.code, "t3", c.code, first, second), 1);
        EXPECT_EQ(command_.ChangeCodebyInfoMas(cv(), &messages_, 9, "rel", "t2", c.code, "t3", c.code, texts, second),
                  1);
        // The first code, 2, is expected unchanged in every case; just the place of the second
        // code follows the version.
        EXPECT_EQ(BlocksOf(kMakeOp).back(),
                  RequestBlock(kMakeOp, 504,
                               {{324, Id() + Le32(2) + Field("first", 84) + Le32(c.sent) + Field("second", 84)}}))
            << c.version << " " << c.code;
        EXPECT_EQ(
            BlocksOf(kUpdOp).back(),
            RequestBlock(kUpdOp, 608, {{324, BlockHead(9, "rel", c.code, "t2", c.sent, "t3", 1) + Le32(10) + Le32(1)}}))
            << "the second code is never adapted";
        // The block has 688 bytes here with no entry, as much as with the one entry in the list
        // test below.
        EXPECT_EQ(BlocksOf(kUpdMasOp).back(),
                  RequestBlock(kUpdMasOp, 688, {{324, BlockHead(9, "rel", c.code, "t2", c.sent, "t3", 0)}}))
            << "an empty text list: the block with none";
    }
    // The version is asked anew by each call and not remembered: 5 cases with 3 calls make 15
    // requests. This is also what lets the switched version take effect within one connection.
    EXPECT_EQ(VersionRequests(), 3 * std::size(cases));
}

// A server that does not know the version request is an old one; a version that cannot be read
// does not end the method, whose own request then meets the closed connection.
TEST_F(CategoryBlockTest, AnOldOrUnreadableVersion) {
    // The peer now acts as a server without the version request, so 7 has to arrive as 4 just as
    // it does on 50200009.
    StartOpen("[server]\nold_server = yes\n" + BlockRules());
    EXPECT_EQ(command_.CreateCodebyInfo(cv(), &messages_, "first", 2, "second", 7), 1) << Message();
    const std::vector<std::string> expected = {
        RequestBlock(kMakeOp, 504, {{324, Id() + Le32(2) + Field("first", 84) + Le32(4) + Field("second", 84)}})};
    EXPECT_EQ(BlocksOf(kMakeOp), expected);
}

// The version request loses the connection, its failure is swallowed, and the block request that
// follows fails on its own account.
TEST_F(CategoryBlockTest, AnUnreadableVersionIsNotReported) {
    AllowUnmatched();
    // The peer closes the connection before it answers the version request.
    StartOpen(BlockRules() + AnswerRule("ver", 0, 0x8001).Close("before").str());
    // The result is 0 because the block request fails, not because the version could not be read.
    EXPECT_EQ(command_.CreateCodebyInfo(cv(), &messages_, "first", 2, "second", 7), 0);
    EXPECT_EQ(Message(), "connection reset") << "the block request's own failure";
}

TEST_F(CategoryBlockTest, CategoryListsByCodeAndByText) {
    StartOpen(BlockRules());
    peer_->SetVersion(50200010);
    // The arguments are otherwise valid, so the empty list is the sole reason for sending nothing.
    EXPECT_EQ(command_.ChangeCodebyInfo(cv(), &messages_, 9, "rel", "", 0, "", 0, IdList(), NumberList()), 1);
    EXPECT_TRUE(SentAfterOpen().empty()) << "an empty list by code sends nothing";
    // Shows that the early exit comes before the version request, not just before the block.
    EXPECT_EQ(VersionRequests(), 0u);

    // The two lengths on either side of the limit for a category text: 80 bytes pass and 81 are
    // refused, although the field in the block has 84.
    const std::string text80(80, 't'), text81(81, 'u');
    PtrList texts;
    NumberList values;
    // The list stores bare pointers, so both strings must outlive the calls that use them.
    texts.Add(const_cast<char*>(text80.c_str()));
    values.Add(6);
    // The codes 3 and 5 are the same for every server version, which keeps this comparison
    // independent of the adaptation.
    EXPECT_EQ(command_.ChangeCodebyInfoMas(cv(), &messages_, 9, "rel", "t2", 3, "t3", 5, texts, values), 1);
    EXPECT_EQ(SentAfterOpen().back(),
              RequestBlock(kUpdMasOp, 688,
                           {{34, Le16(1)},
                            {312, Le16(1)},
                            {324, BlockHead(9, "rel", 3, "t2", 5, "t3", 1) + Field(text80, 84) + Le32(6)}}));
    // Inputs the request cannot hold: nothing sent, nothing registered.
    const size_t sent = SentAfterOpen().size();
    // The first text still fits; the second one alone makes the whole call fail.
    texts.Add(const_cast<char*>(text81.c_str()));
    values.Add(7);
    EXPECT_EQ(command_.ChangeCodebyInfoMas(cv(), &messages_, 9, "rel", "t2", 3, "t3", 5, texts, values), 0);
    // Two values but one second value, so the pairs cannot be completed.
    IdList first;
    first.Add(1);
    first.Add(2);
    NumberList shorter;
    shorter.Add(1);
    EXPECT_EQ(command_.ChangeCodebyInfo(cv(), &messages_, 9, "rel", "t2", 3, "t3", 5, first, shorter), 0);
    // As long as the field itself, which leaves no room for the closing zero.
    const std::string label84(84, 'l');
    EXPECT_EQ(command_.CreateCodebyInfo(cv(), &messages_, label84.c_str(), 1, "", 1), 0);
    EXPECT_EQ(SentAfterOpen().size(), sent);
    // Refused input is told by the result 0 alone; no message goes with it.
    EXPECT_EQ(Message(), "");

    // The MFC forms send what the engine forms send.
    CDWordArray mfcFirst;
    CUIntArray mfcSecond;
    mfcFirst.Add(10);
    mfcFirst.Add(20);
    // The second values 1 and 0 differ, so a pair with its halves or its order mixed up would be
    // noticed.
    mfcSecond.Add(1);
    mfcSecond.Add(0);
    // Two pairs make 616 bytes, where the one pair of the version test made 608: each pair adds 8.
    EXPECT_EQ(command_.ChangeCodebyInfo(cv(), &messages_, 9, "rel", "t2", 3, "t3", 5, mfcFirst, mfcSecond), 1);
    EXPECT_EQ(SentAfterOpen().back(), RequestBlock(kUpdOp, 616,
                                                   {{324, BlockHead(9, "rel", 3, "t2", 5, "t3", 2) + Le32(10) +
                                                              Le32(1) + Le32(20) + Le32(0)}}));
    CPtrArray mfcTexts;
    mfcTexts.Add(const_cast<char*>(text80.c_str()));
    CUIntArray mfcValues;
    mfcValues.Add(6);
    EXPECT_EQ(command_.ChangeCodebyInfoMas(cv(), &messages_, 9, "rel", "t2", 3, "t3", 5, mfcTexts, mfcValues), 1);
    // The refused calls in between left no block, so the first one recorded is that of the engine
    // form with the same arguments.
    EXPECT_EQ(BlocksOf(kUpdMasOp).back(), BlocksOf(kUpdMasOp).front());
}

// The composed code, the flags and the date units of a time category.
TEST_F(CategoryBlockTest, TimeCategoryCodesAndFlags) {
    // No version is set here, because the time category does not depend on it.
    StartOpen(BlockRules());
    const DICCloseDateInfo close{4, 1, 0, 0, {0, 0}, 1, 0, 0, 4, {0, 0}};
    // All four dates differ, so two of them exchanged on the way would show in the block.
    const DICDateInfo from{0, 4, 2024, 4, 1, {0, 0, 0}}, to{0, 4, 2025, 3, 31, {0, 0, 0}};
    const DICDateInfo third{1, 4, 2024, 1, 0, {0, 0, 0}}, fourth{1, 4, 2024, 12, 0, {0, 0, 0}};
    // Inputs on the left, expected codes on the right. Unit 7 has kind 0, pair (1, 1) and selector
    // 3: 0 + 1000 + 30000 = 31000, and its flag A of 7 is sent as 2. Unit 1 gives 122 + 2000 +
    // 20000 = 22122. Kind 13 is not listed, so it becomes 2, and its selectors 2, 3, -1 add
    // nothing.
    struct Case {
        uint32_t unit, kind, flagA, flagB;
        int s1, s2, s3;
        uint32_t code, sentA, sentB;
    } const cases[] = {
        {4, 111, 0, 0, 2, 2, 1, 13111, 1, 1}, {4, 5, 0, 1, 4, 0, 8, 2, 1, 2},   {7, 0, 7, 0, 1, 1, 3, 31000, 2, 1},
        {1, 122, 1, 1, 2, 1, 2, 22122, 2, 2}, {2, 12, 0, 0, 1, 2, 0, 12, 1, 1}, {3, 13, 0, 0, 2, 3, -1, 2, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(command_.ChangeCodeByInfoTime(cv(), &messages_, 9, "rel", close, c.unit, from, to, c.kind, c.flagA,
                                                third, LUMCString("first"), c.flagB, fourth, LUMCString("second"), c.s1,
                                                c.s2, c.s3),
                  1)
            << Message();
        // The order in the block is not that of the parameters: the codes and flags come first,
        // then the dates and the two texts, with the relative name and the close date at the end.
        EXPECT_EQ(BlocksOf(kUpdTimeOp).back(),
                  RequestBlock(kUpdTimeOp, 688,
                               {{324, Id() + Le32(9) + Le32(c.unit) + Le32(c.code) + Le32(c.sentA) + Le32(c.sentB) +
                                          Raw(from) + Raw(to) + Raw(third) + Raw(fourth) + Field("first", 84) +
                                          Field("second", 84) + Field("rel", 84) + Raw(close)}}))
            << "kind " << c.kind;
    }
    const size_t sent = SentAfterOpen().size();
    // Zero, a gap in the list of units and a value far above it; the other arguments are valid, so
    // the unit alone causes the refusal.
    for (const uint32_t unit : {0u, 5u, 101u})
        EXPECT_EQ(command_.ChangeCodeByInfoTime(cv(), &messages_, 9, "rel", close, unit, from, to, 1, 0, third,
                                                LUMCString(""), 0, fourth, LUMCString(""), 1, 1, 1),
                  0)
            << unit;
    // Unit 4 is valid, which leaves flag B as the reason: 2 is the first value above its range.
    EXPECT_EQ(command_.ChangeCodeByInfoTime(cv(), &messages_, 9, "rel", close, 4, from, to, 1, 0, third, LUMCString(""),
                                            2, fourth, LUMCString(""), 1, 1, 1),
              0)
        << "flag B 2";
    EXPECT_EQ(SentAfterOpen().size(), sent);
    EXPECT_EQ(Message(), "");
    // Repeats the first row of the cases, kind 111 with selectors 2, 2, 1, so its block must equal
    // the first one recorded.
    EXPECT_EQ(command_.ChangeCodeByInfoTime(cv(), &messages_, 9, "rel", close, 4, from, to, 111, 0, third,
                                            CString("first"), 0, fourth, CString("second"), 2, 2, 1),
              1);
    EXPECT_EQ(BlocksOf(kUpdTimeOp).back(), BlocksOf(kUpdTimeOp).front()) << "the MFC form";
}

TEST_F(CategoryBlockTest, CategoryCodesFoundAndNotFound) {
    // Two different byte patterns, not real dates: they show that all bytes are copied and that
    // the two are not exchanged.
    DICDateInfo first{}, last{};
    std::memset(&first, 0x11, sizeof first);
    std::memset(&last, 0x22, sizeof last);
    // The answers are used up in order, one per call: a category, none with leftover data, then a
    // server error.
    AnswerRule code("code", kCodeOp);
    // The first value stands at 324, the code text at 328 and the second value at 412.
    code.Answer(416).U32(324, 3).FText(328, 84, "C01").U32(412, 41).Then();
    code.Answer(416).U32(324, 0).FText(328, 84, "junk").U32(412, 42).Then();
    code.Answer(400).ServerError(16, "LUM00016E", "no result");
    AnswerRule mas("mas", kCodeMasOp);
    // The name follows the second value, at 416.
    mas.Answer(500).U32(324, 1).FText(328, 84, "M01").U32(412, 43).FText(416, 84, "Green tea").Then();
    mas.Answer(500).U32(324, 0).FText(328, 84, "junk").U32(412, 44).FText(416, 84, "junk");
    AnswerRule time("time", kCodeTimeOp);
    // In this answer the dates stand at 412 and 428, where the code answer has its second value.
    time.Answer(444).U32(324, 0).FText(328, 84, "junk").Bytes(412, Raw(first)).Bytes(428, Raw(last)).Then();
    time.Answer(400).ServerError(16, "LUM00016E", "no time");
    StartOpen(code.str() + mas.str() + time.str());
    const LUMCString rel("REL1");
    LUMCString text("untouched"), name("untouched");
    // Starting values that no answer contains, so an output that was not written can be told
    // apart.
    int32_t second = 7, hit = 7;
    EXPECT_EQ(command_.GetCategoryCode(cv(), &messages_, rel, 2, 3, &text, &second, &hit), 1);
    EXPECT_STREQ(text, "C01");
    EXPECT_EQ(second, 41);
    EXPECT_EQ(hit, 3);
    // The answer carries "junk" and 42, and neither may reach the caller. The result is still 1,
    // since the request itself went well.
    EXPECT_EQ(command_.GetCategoryCode(cv(), &messages_, rel, 2, 3, &text, &second, &hit), 1);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(second, -1);
    EXPECT_EQ(hit, 0);
    // Reset to recognisable values, because the call before has just written these outputs.
    text = "untouched";
    second = hit = 7;
    EXPECT_EQ(command_.GetCategoryCode(cv(), &messages_, rel, 2, 3, &text, &second, &hit), 0);
    EXPECT_EQ(Message(), "LUM00016E\nno result");
    EXPECT_STREQ(text, "untouched");
    // Both are still 7, hence the sum of 14.
    EXPECT_EQ(second + hit, 14) << "a failure leaves every output";

    EXPECT_EQ(command_.GetCategoryCodeMas(cv(), &messages_, rel, 2, 3, &text, &name, &second, &hit), 1);
    EXPECT_STREQ(name, "Green tea");
    EXPECT_EQ(second, 43);
    // The name must be emptied along with the code; the answer has "junk" in both.
    EXPECT_EQ(command_.GetCategoryCodeMas(cv(), &messages_, rel, 2, 3, &text, &name, &second, &hit), 1);
    EXPECT_STREQ(text, "");
    EXPECT_STREQ(name, "");
    EXPECT_EQ(second, -1);

    text = "untouched";
    DICDateInfo from{}, to{};
    EXPECT_EQ(command_.GetCategoryCodeTime(cv(), &messages_, rel, 2, 3, &text, &from, &to, &hit), 1);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(Raw(from), Raw(first)) << "the dates also without a category";
    EXPECT_EQ(Raw(to), Raw(last));
    CString mfcText("untouched");
    // Cleared because the call before left its pattern in `from`; a failing call that wrote the
    // date would otherwise go unnoticed.
    std::memset(&from, 0, sizeof from);
    EXPECT_EQ(command_.GetCategoryCodeTime(cv(), &messages_, CString("REL1"), 2, 3, &mfcText, &from, &to, &hit), 0);
    EXPECT_STREQ(mfcText, "untouched");
    EXPECT_EQ(Raw(from), Raw(DICDateInfo{}));

    // Level 2 and sequence 3 differ so that an exchange would show. The code request and the time
    // request have the same layout and differ in the operation number.
    const std::string request = Id() + Field("REL1", 40) + Le32(2) + Le32(3);
    EXPECT_EQ(BlocksOf(kCodeOp).front(), RequestBlock(kCodeOp, 376, {{324, request}}));
    EXPECT_EQ(BlocksOf(kCodeTimeOp).front(), RequestBlock(kCodeTimeOp, 376, {{324, request}}));
    const size_t sent = SentAfterOpen().size();
    // Forty bytes for a field of forty: the closing zero has no place, so the call ends before
    // sending.
    EXPECT_EQ(command_.GetCategoryCode(cv(), &messages_, LUMCString(std::string(40, 'r')), 2, 3, &text, &second, &hit),
              0)
        << "a relative name the request cannot hold";
    EXPECT_EQ(SentAfterOpen().size(), sent);
}

TEST_F(CategoryBlockTest, TheMfcCategoryCodeWritesItsTextsOnlyOnSuccess) {
    AnswerRule mas("mas", kCodeMasOp);
    // A success followed by a failure with the same outputs, so the second call has real values
    // that it could destroy.
    mas.Answer(500).U32(324, 1).FText(328, 84, "M01").U32(412, 43).FText(416, 84, "Green tea").Then();
    mas.Answer(400).ServerError(16, "LUM00016E", "no result");
    StartOpen(mas.str() + AnswerRule("code", kCodeOp).Answer(400).ServerError(16, "LUM00016E", "none").str());
    CString text, name;
    int32_t second = 0, hit = 0;
    EXPECT_EQ(command_.GetCategoryCodeMas(cv(), &messages_, CString("REL1"), 2, 3, &text, &name, &second, &hit), 1);
    EXPECT_STREQ(text, "M01");
    EXPECT_STREQ(name, "Green tea");
    EXPECT_EQ(command_.GetCategoryCodeMas(cv(), &messages_, CString("REL1"), 2, 3, &text, &name, &second, &hit), 0);
    // Still the text of the first call: the engine form's strings are dropped when the result is
    // 0.
    EXPECT_STREQ(text, "M01");
    EXPECT_EQ(command_.GetCategoryCode(cv(), &messages_, CString("REL1"), 2, 3, &text, &second, &hit), 0);
    EXPECT_STREQ(text, "M01");
}

// The expected field request of one column; the texts are padded to their fixed widths by Field.
std::string DispField(const char* schema, const char* table, uint32_t segcol, uint32_t display, const char* relative) {
    return RequestBlock(
        kDispFieldOp, 500,
        {{324, Id() + Field(schema, 40) + Field(table, 40) + Le32(segcol) + Le32(display) + Field(relative, 84)}});
}

// Three columns whose second field request fails: the first text kept, the third never asked.
TEST_F(CategoryBlockTest, DisplayFieldsUpToTheFirstFailure) {
    // One queue of answers for the whole test, and each field request takes the next one.
    AnswerRule field("field", kDispFieldOp);
    field.Answer(340).Text(324, "S.NAME").Then();
    field.Answer(400).ServerError(16, "LUM00016E", "no display column").Then();
    // The first call stops before it gets this far, so this answer is left for the MFC call
    // further down.
    field.Answer(340).Text(324, "S.CITY");
    StartOpen(BlockRules() + field.str());
    IdList ids, displays;
    TextList relatives, unused;
    NumberList flags;
    // Columns 11 to 13 with displays 21 to 23 and names R0 to R2; the middle one alone asks for a
    // base date.
    for (unsigned long i = 0; i < 3; ++i) {
        ids.Add(11 + i);
        displays.Add(21 + i);
        relatives.Add(LUMCString(("R" + std::to_string(i)).c_str()));
        flags.Add(i == 1 ? 1 : 0);
    }
    // One date per column although a single column uses one. The years differ, so the block shows
    // whether the date was picked by column index.
    const DICDateInfo dates[3] = {
        {0, 4, 2020, 4, 1, {9, 9, 9}}, {0, 4, 2021, 4, 1, {9, 9, 9}}, {0, 4, 2022, 4, 1, {9, 9, 9}}};
    TextList texts;
    // Must be gone afterwards, even though the call fails.
    texts.Add(LUMCString("stale"));
    EXPECT_EQ(command_.GetDispColFld(cv(), &messages_, ids, relatives, "DREXWDB.R4001", displays, unused, flags, dates,
                                     &texts),
              0);
    EXPECT_EQ(Message(), "LUM00016E\nno display column");
    // One text for three columns: the list ends where the failure happened.
    ASSERT_EQ(texts.GetSize(), 1);
    EXPECT_STREQ(texts.GetAt(0), "S.NAME");
    // The base date of column 12 stands between the two field requests, directly before the one it
    // applies to. Column 13 appears nowhere, as the loop ended at the failure.
    const std::vector<std::string> expected = {
        DispField("DREXWDB", "R4001", 11, 21, "R0"),
        RequestBlock(kBaseDateOp, 508,
                     {{324, Id() + Field("DREXWDB", 40) + Field("R4001", 40) + Le32(12) + Field("R1", 80) +
                                Raw(dates[1]).substr(0, 10)}}),
        DispField("DREXWDB", "R4001", 12, 22, "R1"),
    };
    EXPECT_EQ(SentAfterOpen(), expected);

    // A name without a full stop is the schema; the MFC form fills its output only on 1.
    messages_.ClearMessage();
    // A single column without a flag, so null base dates are allowed.
    CDWordArray mfcIds, mfcDisplays;
    CStringArray mfcRelatives, mfcUnused, mfcTexts;
    CUIntArray mfcFlags;
    mfcIds.Add(13);
    mfcDisplays.Add(23);
    mfcRelatives.Add("R2");
    mfcFlags.Add(0);
    // Has to be replaced by the new text, not followed by it.
    mfcTexts.Add("stale");
    EXPECT_EQ(command_.GetDispColFld(cv(), &messages_, mfcIds, mfcRelatives, "S", mfcDisplays, mfcUnused, mfcFlags,
                                     nullptr, &mfcTexts),
              1)
        << Message();
    ASSERT_EQ(mfcTexts.GetSize(), 1);
    EXPECT_STREQ(mfcTexts.GetAt(0), "S.CITY");
    EXPECT_EQ(SentAfterOpen().back(), DispField("S", "", 13, 23, "R2"));

    // No columns: 1 and nothing sent; a flagged column without base dates, or a short list: 0.
    const size_t sent = SentAfterOpen().size();
    // The other lists still hold three entries. Zero columns is settled before they are compared,
    // and the text left from the first call is removed.
    EXPECT_EQ(
        command_.GetDispColFld(cv(), &messages_, IdList(), relatives, "S.T", displays, unused, flags, nullptr, &texts),
        1);
    EXPECT_EQ(texts.GetSize(), 0);
    // The middle column is flagged and there are no dates. Column 11 would be fine by itself, yet
    // it is not requested either, because all columns are checked first.
    EXPECT_EQ(command_.GetDispColFld(cv(), &messages_, ids, relatives, "S.T", displays, unused, flags, nullptr, &texts),
              0);
    // Two display ids are left for three columns.
    displays.RemoveAt(2);
    EXPECT_EQ(command_.GetDispColFld(cv(), &messages_, ids, relatives, "S.T", displays, unused, flags, dates, &texts),
              0);
    EXPECT_EQ(SentAfterOpen().size(), sent);
    // The messages were cleared before the MFC call, so an empty text shows that the refusals
    // registered none.
    EXPECT_EQ(Message(), "");
}

} // namespace
} // namespace lumi::testing
