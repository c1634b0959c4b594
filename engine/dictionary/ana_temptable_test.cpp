// The temporary-table calls against the peer: requests byte for byte, the record numbers that come
// with a server error, the names copied only when given, the polling comment, the three cursor
// lists, and the activate calls' error-16 rule and segment use.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ana_runtime_test_support.h"

namespace lumvw::testing {
namespace {

class TempTableTest : public RuntimeTest {};

// The 80 bytes both names take, adjacent in the request. The same run serves the 404-byte requests
// at 324 and the create and condition requests at 328, after the id.
std::string Names(const char* schema, const char* table) { return Field(schema, 40) + Field(table, 40); }

// Runs each single-answer call once and then compares everything the server received, so wrong
// offsets, sizes or stray bytes show up even where the call itself succeeds.
TEST_F(TempTableTest, SingleRequestsByteForByte) {
    std::string rules;
    // A bare 324-byte answer is enough, since these three calls read no field from it.
    for (uint16_t op : {3281, 3287, 3288})
        rules += AnswerRule("r" + std::to_string(op), op).Answer(324).str();
    // 328 is the smallest answer that still holds the u32 at 324.
    rules += AnswerRule("create", 3280).Answer(328).U32(324, 91).str();
    rules += AnswerRule("comment", 3286).Answer(400).Text(324, "work table of page 1").str();
    // 336 bytes end exactly after the third number: 332 + 4.
    rules += AnswerRule("recnum", 3283).Answer(336).U32(324, 1).U32(328, 2).U32(332, 3).str();
    rules += AnswerRule("name", 3251).Answer(404).Text(324, "SCHEMA_A").Text(364, "TABLE_A").str();
    StartServer(rules);
    // Starting from -1 makes an output that was never written differ from every expected value.
    int32_t result = -1, n1 = -1, n2 = -1, n3 = -1;
    // Longer than the 32767 characters the text field can hold, so the cut is tested as well.
    const std::string longText(40000, 'Q');
    DICAPCreateTempTable(cv_, &rcode_, 77, "FIRST", "SECOND", longText.c_str(), &result, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(result, 91);
    DICAPDropTempTable(cv_, &rcode_, "WORK", "T1", msgId_, msgText_);
    DICAPActivateTempTable(cv_, &rcode_, "WORK", "T1", msgId_, msgText_);
    DICAPINActivateTempTable(cv_, &rcode_, "WORK", "T1", msgId_, msgText_);
    // Left uninitialised on purpose to match a caller's plain buffer; the call empties it before
    // it sends.
    char comment[LUMVW_TEMP_COMMENT_SIZE];
    DICAPGetTempTableComment(cv_, &rcode_, "WORK", "T1", comment, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(comment, "work table of page 1");
    DICAPGetTableRecNum(cv_, &rcode_, "WORK", "T1", &n1, &n2, &n3, msgId_, msgText_);
    // Packs three different digits into one number: 1, 2, 3 give 123, and a swapped pair would
    // give something else, such as 213.
    EXPECT_EQ(n1 * 100 + n2 * 10 + n3, 123);
    // Start empty because the call leaves a buffer alone when the server's name is empty.
    char first[40] = "", second[40] = "";
    DICAPGetTableName(cv_, &rcode_, 12, first, second, msgId_, msgText_);
    EXPECT_STREQ(first, "SCHEMA_A");
    EXPECT_STREQ(second, "TABLE_A");
    EXPECT_EQ(rcode_, 0) << msgText_;
    // In the order of the calls above, as the vectors are compared element by element. The create
    // data covers 4 + 80 + 32767 = 32851 bytes from 324, which ends at 33175 and leaves the last
    // byte of the block as the NUL.
    const std::vector<std::string> expected = {
        RequestBlock(3280, 33176, {{324, Le32(77) + Names("FIRST", "SECOND") + std::string(32767, 'Q')}}),
        RequestBlock(3281, 404, {{324, Names("WORK", "T1")}}),
        RequestBlock(3287, 404, {{324, Names("WORK", "T1")}}),
        RequestBlock(3288, 404, {{324, Names("WORK", "T1")}}),
        RequestBlock(3286, 404, {{324, Names("WORK", "T1")}}),
        RequestBlock(3283, 404, {{324, Names("WORK", "T1")}}),
        RequestBlock(3251, 328, {{324, Le32(12)}}),
    };
    EXPECT_EQ(DictionaryBlocks(), expected);
}

TEST_F(TempTableTest, ReplyRulesOfEachCall) {
    AnswerRule activate("activate", 3287);
    // The first call gets the error, and the header-only answer after Then() serves the later
    // ones.
    activate.Answer(400).ServerError(10, "LUM10E", "not there").Then().Answer(324);
    AnswerRule recnum("recnum", 3283);
    // Error and values in one answer: the numbers must reach the caller although the rcode is 4.
    recnum.Answer(400).U32(324, 7).U32(328, 8).U32(332, 9).ServerError(4, "LUM4E", "gone");
    AnswerRule name("name", 3251);
    // The first answer carries both names along with an error, to show that they are ignored. The
    // second has just the name at 364.
    name.Answer(404).Text(324, "S").Text(364, "T").ServerError(3, "LUM3E", "no").Then().Answer(404).Text(364, "ONLY");
    AnswerRule drop("drop", 3281);
    drop.Answer(400).ServerError(10, "LUM10E", "ten");
    StartServer(activate.str() + recnum.str() + name.str() + drop.str());
    DICAPActivateTempTable(cv_, &rcode_, "WORK", "T1", msgId_, msgText_);
    // The server sent 10; the rule changes the code but keeps the server's message id and text.
    EXPECT_EQ(rcode_, 16) << "error-16 rule";
    EXPECT_STREQ(msgId_, "LUM10E");
    EXPECT_STREQ(msgText_, "not there");
    // Repeated calls hold no answer or request segment.
    const uint64_t live = LiveSegments();
    // The baseline was taken after one complete call, so segments kept from the first use are
    // already counted. A single segment lost per call would raise the count by 1000.
    for (int i = 0; i < 1000; ++i)
        DICAPActivateTempTable(cv_, &rcode_, "WORK", "T1", msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(LiveSegments(), live);

    int32_t n[3] = {-1, -1, -1};
    DICAPGetTableRecNum(cv_, &rcode_, "WORK", "T1", &n[0], &n[1], &n[2], msgId_, msgText_);
    EXPECT_EQ(rcode_, 4);
    EXPECT_STREQ(msgText_, "gone");
    EXPECT_EQ(n[0] * 100 + n[1] * 10 + n[2], 789) << "the values come with the server's error";

    // Recognisable contents, so that a copy which should not happen becomes visible.
    char first[40] = "keep1", second[40] = "keep2";
    DICAPGetTableName(cv_, &rcode_, 1, first, second, msgId_, msgText_);
    EXPECT_EQ(rcode_, 3);
    // The answer did hold "S" at 324, but a server error ends the call before the names are read.
    EXPECT_STREQ(first, "keep1");
    DICAPGetTableName(cv_, &rcode_, 1, first, second, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    EXPECT_STREQ(first, "keep1") << "an empty name is not copied";
    EXPECT_STREQ(second, "ONLY");

    DICAPDropTempTable(cv_, &rcode_, "WORK", "T1", msgId_, msgText_);
    // The same server code 10 that activate turned into 16 stays 10 here.
    EXPECT_EQ(rcode_, 10) << "pass-through rule";
}

TEST_F(TempTableTest, CommentPollsAndIsBoundedByItsBuffer) {
    AnswerRule rule("comment", 3286);
    // A block of 5324 bytes with text up to its last byte: the read has to stop at the block's end
    // and the copy at the buffer's.
    rule.Answer(static_cast<uint32_t>(324 + 5000)).Bytes(324, std::string(5000, 'C')).Then(); // no NUL in the block
    rule.Answer(400).ServerError(7, "LUM7E", "busy");
    StartServer(rule.str());
    std::vector<char> comment(LUMVW_TEMP_COMMENT_SIZE);
    DICAPGetTempTableComment(cv_, &rcode_, "W", "T", comment.data(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // 4095 characters and the NUL fill the 4096-byte buffer.
    EXPECT_EQ(std::string(comment.data()), std::string(4095, 'C'));
    DICAPGetTempTableComment(cv_, &rcode_, "W", "T", comment.data(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 7);
    EXPECT_STREQ(msgText_, "busy");
    // The buffer still held 4095 characters from the call before, so an empty string proves it was
    // cleared before the server's error came back.
    EXPECT_STREQ(comment.data(), "");
    // Makes the next segment call fail, so the request cannot be created and the empty one has to
    // end in the memory error.
    FailSegmentCall(1);
    DICAPGetTempTableComment(cv_, &rcode_, "W", "T", comment.data(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(std::string(msgText_), kMemoryText);
    // Takes away the connection the polling call depends on, so it must come last in this test.
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    DICAPGetTempTableComment(cv_, &rcode_, "W", "T", comment.data(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 4) << "polling without a path";
}

// Builds a record in the order the reader expects: three u32, then four length-prefixed texts. The
// fixed last two texts show whether reading stayed in step after names of different lengths.
std::string ExistingRecord(uint32_t v1, uint32_t v2, uint32_t v3, const std::string& schema, const std::string& table) {
    return Le32(v1) + Le32(v2) + Le32(v3) + PrefixedText(schema) + PrefixedText(table) + PrefixedText("t3") +
           PrefixedText("t4");
}

TEST_F(TempTableTest, CursorListsDeliverTheirRecordsAndTheListValue) {
    TraceAll();
    AnswerRule existing("existing", 3285);
    CursorAnswer(existing, {{}}, 0).Then(); // one block, no records
    // One record in each of two blocks, so the second fetch has to cross into the next block. The
    // 45-character name exceeds its 40-byte output.
    CursorAnswer(existing,
                 {{ExistingRecord(1, 2, 3, std::string(39, 'S'), "T1")},
                  {ExistingRecord(4, 5, 6, std::string(45, 'L'), "T2")}},
                 55);
    AnswerRule cardinal("cardinal", 3282);
    CursorAnswer(cardinal,
                 {{Le32(1) + Le32(2) + Le32(3) + Le32(4) + PrefixedText("a") + PrefixedText("b") +
                   PrefixedText("c") + PrefixedText("d")}},
                 66);
    AnswerRule cond("cond", 3289);
    CursorAnswer(cond, {{Le32(8) + Le32(9) + PrefixedText("x") + PrefixedText("y")}}, 77);
    StartServer(existing.str() + cardinal.str() + cond.str());
    void* ca = nullptr;
    int32_t value = -1, v[4] = {-1, -1, -1, -1};
    char t[4][40] = {};
    DICAPGetExistingTempTable(cv_, &rcode_, 1, &ca, &value, t[0], t[1], t[2], t[3], &v[0], &v[1], &v[2], msgId_,
                              msgText_);
    EXPECT_EQ(rcode_, 10) << "no temporary tables";
    EXPECT_EQ(ca, nullptr);
    // With no record delivered, the list value keeps its starting -1.
    EXPECT_EQ(value, -1);
    // Drops the lines written so far, so the trace checked below covers the second list alone.
    NewTrace();
    std::vector<std::string> schemas;
    // Two records and the end: the third call returns 10 and leaves the loop.
    for (int i = 0; i < 3; ++i) {
        DICAPGetExistingTempTable(cv_, &rcode_, 1, &ca, &value, t[0], t[1], t[2], t[3], &v[0], &v[1], &v[2], msgId_,
                                  msgText_);
        if (rcode_ != 0)
            break;
        // The list value is sent once for the whole list, yet it must arrive with both records,
        // also the one from the second block.
        EXPECT_EQ(value, 55);
        schemas.push_back(t[0]);
        EXPECT_STREQ(t[3], "t4");
    }
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(schemas, (std::vector<std::string>{std::string(39, 'S'), std::string(39, 'L')}));
    // The call that reports the end writes no outputs, so the numbers of the last record, 4, 5 and
    // 6, are still there.
    EXPECT_EQ(v[0] * 100 + v[1] * 10 + v[2], 456);
    const std::string lines = NewTrace();
    // The header size follows from the list value at 340: 340 + 4 = 344, where the records begin.
    for (const char* line : {"(DICAPGetExistingTempTable)after reqstr.rbuff=0x", "(DICAPGetExistingTempTable)before dump\n",
                             "(DICAPGetExistingTempTable)answer block", "(DICAPGetExistingTempTable)size of header=344\n"})
        EXPECT_NE(lines.find(line), std::string::npos) << line << "\n" << lines;

    DICAPGetCardinalTempTable(cv_, &rcode_, 77, 1, &ca, &value, t[0], t[1], t[2], t[3], &v[0], &v[1], &v[2], &v[3],
                              msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(value, 66);
    // The record holds 1, 2, 3, 4; its third number lands in v[3] and its fourth in v[2].
    EXPECT_EQ((std::vector<int32_t>{v[0], v[1], v[2], v[3]}), (std::vector<int32_t>{1, 2, 4, 3}))
        << "third and fourth swapped";
    EXPECT_STREQ(t[2], "c");
    // Op 2 closes a list that was not read to its end; it succeeds and resets the cursor to null.
    DICAPGetCardinalTempTable(cv_, &rcode_, 77, 2, &ca, &value, t[0], t[1], t[2], t[3], &v[0], &v[1], &v[2], &v[3],
                              msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << "closed";
    EXPECT_EQ(ca, nullptr);

    DICAPGetCardinalTempTableCond(cv_, &rcode_, 77, 1, &ca, "COND1", "COND2", &value, &v[0], &v[1], t[0], t[1],
                                  msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(value, 77);
    EXPECT_EQ(v[0] * 10 + v[1], 89);
    EXPECT_STREQ(t[1], "y");
    // The list has one record, so this call finds the end and clears the cursor without an
    // explicit close.
    DICAPGetCardinalTempTableCond(cv_, &rcode_, 77, 1, &ca, "COND1", "COND2", &value, &v[0], &v[1], t[0], t[1],
                                  msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);

    const auto blocks = DictionaryBlocks();
    // Eight calls but four requests: the empty list, the two-record list, and one for each
    // cardinal list. Fetching on, reaching the end and closing send nothing here.
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0], RequestBlock(3285, 328));
    EXPECT_EQ(blocks[2], RequestBlock(3282, 328, {{324, Le32(77)}}));
    // The id and both conditions fill the block to its end: 324 + 4 + 80 = 408.
    EXPECT_EQ(blocks[3], RequestBlock(3289, 408, {{324, Le32(77) + Names("COND1", "COND2")}}));
}

TEST_F(TempTableTest, TraceLinesOfTheTracedCalls) {
    TraceAll();
    StartServer(AnswerRule("on", 3287).Answer(324).str() + AnswerRule("off", 3288).Answer(324).str() +
                AnswerRule("comment", 3286).Answer(324).str() + AnswerRule("drop", 3281).Answer(324).str());
    // Discards what the setup traced, so that the exact comparison below sees these calls alone.
    NewTrace();
    DICAPActivateTempTable(cv_, &rcode_, "W", "T", msgId_, msgText_);
    DICAPINActivateTempTable(cv_, &rcode_, "W", "T", msgId_, msgText_);
    char comment[LUMVW_TEMP_COMMENT_SIZE];
    DICAPGetTempTableComment(cv_, &rcode_, "W", "T", comment, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // Compares the whole text, so an extra or missing line fails too. The third pair shows the
    // prefixed name from the comment call's row.
    EXPECT_EQ(NewTrace(), "<<DICAPActivateTempTable>> start. schema_name=W,table_name=T\n"
                          "<<DICAPActivateTempTable>> end. rcode=0\n"
                          "<<DICAPINActivateTempTable>> start. schema_name=W,table_name=T\n"
                          "<<DICAPINActivateTempTable>> end. rcode=0\n"
                          "<<VWTTTCM:DICAPGetTempTableComment>> start. schema_name=W,table_name=T\n"
                          "<<VWTTTCM:DICAPGetTempTableComment>> end. rcode=0\n");
    // Drop shares the request builder with the activate calls but has no trace level and writes no
    // start line, so even with all tracing on nothing may appear.
    DICAPDropTempTable(cv_, &rcode_, "W", "T", msgId_, msgText_);
    EXPECT_EQ(NewTrace(), "") << "untraced";
}

} // namespace
} // namespace lumvw::testing
