// Segment-column descriptions against the peer: every output in its order, the client's own
// labels for the time axis and its periods, the bounds of the export, the summaries' messages and
// memory forms; and the road's report describing its control points on the road fixture.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ana_runtime_test_support.h"
#include "ana_segcol_desc.h"

namespace lumvw::testing {
namespace {

// The outputs of DICAPGetSegColDescEx, each buffer as large as the callers pass.
struct DescEx {
    // Text outputs start as "old" and numbers as -1, so an output that a call leaves alone can be
    // told from one that it wrote.
    char heading[52] = "old";
    // Four bytes less than the 260-byte field of the answer, so the export can hand over at most
    // 255 characters and the NUL.
    char comment[256] = "old";
    int32_t t1 = -1, t2 = -1;
    char text1[52] = "old";
    int32_t code1 = -1, kind = -1;
    char text2[52] = "old";
    int32_t code2 = -1;
    char names[7][40] = {"old", "old", "old", "old", "old", "old", "old"};
    int32_t code3 = -1;
    char text3[40] = "old";
    int32_t number1 = -1;
    char text4[40] = "old";
    int32_t number2 = -1, number3 = -1;
    char text5[52] = "old";
    int32_t number4 = -1;
    char last[52] = "old";
};

// Holds the calls that the tests repeat; the handle, the return code and the message buffers come
// from the base fixture and carry over from one call to the next within a test.
class SegColDescTest : public RuntimeTest {
protected:
    void Language(uint16_t type) {
        uint32_t rc = 0;
        SetUseLanguageType(cv_, &rc, type);
        ASSERT_EQ(rc, 0u);
    }
    // The defaults of -1 go out as words of 0xFFFFFFFF at 328 and 332. Nothing is asserted here,
    // so each test checks rcode_ itself.
    void Describe(int32_t segcol, DescEx* d, int32_t discol = -1, int32_t kind = -1) {
        DICAPGetSegColDescEx(cv_, &rcode_, segcol, discol, kind, d->heading, d->comment, &d->t1, &d->t2, d->text1,
                             &d->code1, &d->kind, d->text2, &d->code2, d->names[0], d->names[1], d->names[2],
                             d->names[3], d->names[4], d->names[5], d->names[6], &d->code3, d->text3, &d->number1,
                             d->text4, &d->number2, &d->number3, d->text5, &d->number4, d->last, msgId_, msgText_);
    }
};

// A 1312 answer whose every field differs: numbers 1000 + their offset, texts "T" and their offset.
AnswerRule& DistinctDescription(AnswerRule& rule, const std::string& comment, const std::string& last) {
    // The size covers the fixed fields up to 1192, the last text and its NUL: "LAST" gives 1197
    // bytes, and an empty text still gives 1193.
    rule.Answer(static_cast<uint32_t>(1192 + last.size() + 1));
    rule.FText(324, 52, "HEADING").FText(376, 260, comment);
    // A number derived from its offset shows which field an output was read from: the word at 636
    // arrives as 1636, so two swapped outputs cannot pass unnoticed.
    for (size_t at : {636, 640, 696, 700, 756, 1040, 1084, 1128, 1132, 1188})
        rule.U32(at, static_cast<uint32_t>(1000 + at));
    for (size_t at : {644, 704, 1136})
        rule.FText(at, 52, "T" + std::to_string(at));
    // The seven names lie 40 bytes apart from 760 to 1000; 1044 and 1088 are separate texts of the
    // same width, each behind a number word.
    for (size_t at : {760, 800, 840, 880, 920, 960, 1000, 1044, 1088})
        rule.FText(at, 40, "T" + std::to_string(at));
    return rule.Text(1192, last);
}

TEST_F(SegColDescTest, EveryOutputInItsOrder) {
    TraceAll();
    AnswerRule rule("desc", 1312);
    DistinctDescription(rule, "COMMENT", "LAST").Repeat("last");
    AnswerRule short1309("desc1309", 1309);
    // This answer is longer than op 1309 needs; the reader asks for 760 bytes only and leaves the
    // later fields alone.
    DistinctDescription(short1309, "COMMENT", "");
    StartServer(rule.str() + short1309.str());
    DescEx d;
    // A text set beforehand shows that a successful call leaves the caller's message buffer as it
    // was.
    std::strcpy(msgText_, "kept");
    Describe(75, &d);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(msgText_, "kept") << "the message buffers are not cleared";
    EXPECT_STREQ(d.heading, "HEADING") << "75 keeps the server's texts";
    EXPECT_STREQ(d.comment, "COMMENT");
    // Listed in the order of the answer's offsets, so the expected values below rise from 636 +
    // 1000 to 1188 + 1000.
    const std::vector<int32_t> numbers = {d.t1,    d.t2,      d.code1,   d.kind,    d.code2,
                                          d.code3, d.number1, d.number2, d.number3, d.number4};
    EXPECT_EQ(numbers, (std::vector<int32_t>{1636, 1640, 1696, 1700, 1756, 2040, 2084, 2128, 2132, 2188}));
    std::vector<std::string> texts = {d.text1, d.text2};
    for (const auto& n : d.names)
        texts.emplace_back(n);
    texts.insert(texts.end(), {d.text3, d.text4, d.text5, d.last});
    EXPECT_EQ(texts, (std::vector<std::string>{"T644", "T704", "T760", "T800", "T840", "T880", "T920", "T960",
                                                "T1000", "T1044", "T1088", "T1136", "LAST"}));
    // Three key words from 324 on fill the block exactly to its end: 324 + 3 * 4 = 336.
    EXPECT_EQ(DictionaryBlocks().at(0), RequestBlock(1312, 336, {{324, Le32(75) + Le32(~0u) + Le32(~0u)}}));
    const std::string trace = NewTrace();
    // The ids are traced as signed numbers, so the word 0xFFFFFFFF shows as -1.
    EXPECT_NE(trace.find("<<VWGTSDEX> start. segcol_id=75,discol_id=-1,dispcol_kind=-1\n"), std::string::npos)
        << trace;
    EXPECT_NE(trace.find("<<VWGTSDEX>> end. rcode=0\n"), std::string::npos) << trace;

    // DICAPGetSegColDesc: the first nine of them.
    DescEx s;
    // This op takes no display-column kind, so its request has two key words and ends at 332.
    DICAPGetSegColDesc(cv_, &rcode_, 31, 2, s.heading, s.comment, &s.t1, &s.t2, s.text1, &s.code1, &s.kind, s.text2,
                       &s.code2, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(s.heading, "HEADING");
    EXPECT_STREQ(s.text2, "T704");
    EXPECT_EQ(s.code2, 1756);
    EXPECT_EQ(DictionaryBlocks().back(), RequestBlock(1309, 332, {{324, Le32(31) + Le32(2)}}));
    const std::string desc = NewTrace();
    EXPECT_NE(desc.find("<<VWGTSGES> start. segcol_id=31,discol_id=2\n"), std::string::npos) << desc;
}

TEST_F(SegColDescTest, TheTimeAxisAndItsPeriodsGetTheClientsLabels) {
    AnswerRule rule("desc", 1312);
    // Three good answers serve the two calls for 70 and the one for 77; the fourth answer is the
    // error for the last call.
    DistinctDescription(rule, "COMMENT", "LAST").Then();
    DistinctDescription(rule, "COMMENT", "LAST").Then();
    DistinctDescription(rule, "COMMENT", "LAST").Then();
    rule.Answer(400).ServerError(8, "LUM0008E", "no such control point");
    StartServer(rule.str());
    Language(2);
    DescEx d;
    Describe(70, &d);
    ASSERT_EQ(rcode_, 0) << msgText_;
    // The server sent "HEADING" here too: the label replaces the text only after the answer has
    // been read.
    EXPECT_STREQ(d.heading, "\x8e\x9e\x8a\xd4");
    EXPECT_STREQ(d.comment, "\x8e\x9e\x8a\xd4\x8c\x5e\x8a\xc7\x97\x9d\x83\x7c\x83\x43\x83\x93\x83\x67");
    EXPECT_STREQ(d.text1, "T644") << "only the heading and comment are the client's";
    // The language is looked up in the handle on each call, so the change shows in the very next
    // description.
    Language(1);
    Describe(70, &d);
    EXPECT_STREQ(d.heading, "Time");
    EXPECT_STREQ(d.comment, "Time series dimension");
    Describe(77, &d);
    EXPECT_STREQ(d.heading, "Day");
    EXPECT_STREQ(d.comment, "By day");
    // A fresh set of outputs is needed, as d still holds the labels of the call before and could
    // not show that nothing was written.
    DescEx failed;
    Describe(70, &failed);
    // The server's own code 8 reaches the caller as 16 under the error-16 rule.
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "LUM0008E");
    EXPECT_STREQ(failed.heading, "old") << "no label after a failed request";
    EXPECT_STREQ(failed.comment, "old");
}

TEST_F(SegColDescTest, TheExportBoundsWhatTheInternalFormGivesWhole) {
    AnswerRule rule("desc", 1312);
    // With its NUL this comment fills the 260-byte field, so it is the longest one that still ends
    // in a NUL there.
    const std::string comment259(259, 'c');
    const std::string last100(100, 'L');
    DistinctDescription(rule, comment259, last100).Repeat("last");
    AnswerRule malformed("short", 1312);
    // One byte short of the 1192 that the extended reader requires, so the answer is rejected
    // before a field is read. Only key 99 gets it.
    malformed.Match(324, Le32(99)).Answer(1191);
    StartServer(malformed.str() + rule.str());
    DescEx d;
    Describe(75, &d);
    ASSERT_EQ(rcode_, 0) << msgText_;
    // The 256-byte buffer keeps one byte for the NUL, which leaves 255 of the 259 characters; the
    // last text is likewise cut from 100 to 51.
    EXPECT_EQ(std::string(d.comment), comment259.substr(0, 255));
    EXPECT_EQ(std::string(d.last), last100.substr(0, 51));
    SegColDescription whole;
    // The internal form fills strings instead of fixed buffers, so the same answer comes through
    // without a cut.
    ASSERT_TRUE(GetSegColDescEx(cv_, &rcode_, 75, ~0u, ~0u, &whole, msgId_, msgText_));
    EXPECT_EQ(whole.comment, comment259);
    EXPECT_EQ(whole.lastText, last100);
    EXPECT_EQ(whole.names[6], "T1000");
    // Marks the heading anew, since the earlier call filled it; the outputs are copied only after
    // the whole answer has been accepted.
    std::strcpy(d.heading, "kept");
    Describe(99, &d);
    EXPECT_EQ(rcode_, 16) << "an answer short of its fields";
    EXPECT_NE(std::string(msgText_).find("Malformed"), std::string::npos) << msgText_;
    EXPECT_STREQ(d.heading, "kept");
}

TEST_F(SegColDescTest, SummariesOfASegmentColumn) {
    TraceAll();
    AnswerRule info("info", 1305);
    // 568 is the smallest size accepted, as the last word at 564 takes four bytes.
    info.Answer(568).U32(324, 1).U32(328, 2).U32(332, 3).U32(564, 4).FText(44, 12, "LUM100I").Text(56, "noted");
    // The sixth text fills all 38 bytes without a NUL, from 526 up to the word at 564, so the
    // reader must stop at the field's width.
    for (size_t i = 0; i < 6; ++i)
        info.FText(336 + 38 * i, 38, i == 5 ? std::string(38, 'X') : "INFO" + std::to_string(i));
    info.Then().Answer(400).ServerError(8, "LUM0008E", "no info");
    AnswerRule type("type", 1303);
    // 332 bytes just hold the type code at 328, the one field that this call checks for.
    type.Answer(332).U32(328, 170);
    StartServer(info.str() + type.str());
    int32_t v[4] = {-1, -1, -1, -1};
    char t[6][38];
    DICAPGetSegColInfo(cv_, &rcode_, 31, 32, &v[0], &v[1], &v[2], t[0], t[1], t[2], t[3], t[4], t[5], &v[3], msgId_,
                       msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    // Folds the four values into one number, each with its own decimal place, so a swap changes
    // the result: 1, 2, 3, 4 gives 1234.
    EXPECT_EQ(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], 1234);
    EXPECT_STREQ(t[0], "INFO0");
    EXPECT_STREQ(t[4], "INFO4");
    EXPECT_EQ(std::string(t[5]), std::string(37, 'X'));
    EXPECT_STREQ(msgId_, "LUM100I") << "the answer's message on success";
    EXPECT_STREQ(msgText_, "noted");
    DICAPGetSegColInfo(cv_, &rcode_, 31, 32, &v[0], &v[1], &v[2], t[0], t[1], t[2], t[3], t[4], t[5], &v[3], msgId_,
                       msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, "no info");
    // The value of the first call is still there, because a failed request returns before any
    // output is stored.
    EXPECT_EQ(v[0], 1);
    FailSegmentCall(1);
    DICAPGetSegColInfo(cv_, &rcode_, 31, 32, &v[0], &v[1], &v[2], t[0], t[1], t[2], t[3], t[4], t[5], &v[3], msgId_,
                       msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(std::string(msgText_), kMemoryText);

    int32_t code = -1;
    DICAPGetSegColType(cv_, &rcode_, 31, &code, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(code, 170);
    FillMessages();
    FailSegmentCall(1);
    // The type call's row has a different memory rule from the info call's: the return code is 16
    // in both cases, but here no memory text is given.
    DICAPGetSegColType(cv_, &rcode_, 31, &code, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, "") << "memory short: an empty text";
    const std::vector<std::string> blocks = DictionaryBlocks();
    // Five calls leave three blocks, since the two that ran short of memory failed before anything
    // was sent. Block 2 is therefore the type request.
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0], RequestBlock(1305, 336, {{324, Le32(31) + Le32(32)}}));
    EXPECT_EQ(blocks[2], RequestBlock(1303, 336, {{324, Le32(31)}}));
    const std::string trace = NewTrace();
    EXPECT_NE(trace.find("DICAPGetSegColType start.\n"), std::string::npos) << trace;
    // The end line reads the return code when the call's trace object is destroyed, after the code
    // has been raised to 16.
    EXPECT_NE(trace.find("DICAPGetSegColType end. rcode=16\n"), std::string::npos) << trace;
}

// The road's report describes its control points before its document is loaded: the SHOP control
// point with its display and sort columns, and the time axis with its periods.
TEST_F(SegColDescTest, TheRoadDescribesTheReportsControlPoints) {
    StartServer(RoadFixture());
    Language(1);
    DescEx shop;
    Describe(1, &shop);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(shop.heading, "Shop");
    EXPECT_EQ(shop.kind, 2);
    EXPECT_STREQ(shop.names[1], "SHOP");
    EXPECT_STREQ(shop.names[3], "SHOP_NAME");
    EXPECT_EQ(shop.code3, 1);
    DescEx time;
    Describe(70, &time);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(time.heading, "Time");

    std::vector<std::string> display;
    void* ca = nullptr;
    int32_t colkind = 0, coltype = 0;
    // A detail heading has up to 54 bytes without a NUL, so the buffer needs one more.
    char heading[55];
    // One record comes back per call; ca starts null and carries the position, so it must stay
    // untouched between calls until the code is no longer 0.
    for (;;) {
        DICAPGetSegColDetail(cv_, &rcode_, 1, &ca, 1, &colkind, heading, &coltype, msgId_, msgText_);
        if (rcode_ != 0)
            break;
        display.push_back(std::to_string(colkind) + ":" + heading);
    }
    EXPECT_EQ(rcode_, 10) << msgText_;
    EXPECT_EQ(display, (std::vector<std::string>{"1:Shop code", "2:Shop name"}));

    std::vector<std::string> periods;
    int32_t count = 0, timeKind = 0, code = 0;
    char timeHeading[52];
    // The server lists the periods of 70, while 71 is answered locally: one record, then code 10
    // on the second call, which also sets ca back to null.
    for (int32_t segcol : {70, 71}) {
        for (;;) {
            DICAPGetSegColDetailTime(cv_, &rcode_, 1, &ca, segcol, &count, &timeKind, timeHeading, &code, msgId_,
                                     msgText_);
            if (rcode_ != 0)
                break;
            periods.push_back(std::to_string(timeKind) + ":" + timeHeading + ":" + std::to_string(code));
        }
        EXPECT_EQ(rcode_, 10) << msgText_;
    }
    // Server kinds 1 and 4 take the labels of columns 71 and 74. The local record has time kind 0
    // and code 71 - 70 = 1.
    EXPECT_EQ(periods, (std::vector<std::string>{"1:Year:1", "4:Month:4", "0:Year:1"}));

    int32_t number = 0, order = 0;
    char sortHeading[52], schema[40], table[40], column[40];
    // The same ca serves this list too, which works because the period list before it ended with
    // ca null.
    DICAPGetSortCol(cv_, &rcode_, 1, &ca, 1, &count, &number, sortHeading, &order, schema, table, column, msgId_,
                    msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(count, 1);
    EXPECT_EQ(order, 1);
    EXPECT_STREQ(column, "SHOP_ID");
    EXPECT_STREQ(schema, "DREXWDB");
    DICAPGetSortCol(cv_, &rcode_, 1, &ca, 1, &count, &number, sortHeading, &order, schema, table, column, msgId_,
                    msgText_);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
}

} // namespace
} // namespace lumvw::testing
