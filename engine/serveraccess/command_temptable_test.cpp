// CQDEICommand's server work tables over loopback: the single requests, the three lists (empty
// lists, records skipped so the lists stay parallel, a failure mid-list), the record counts, the
// comment, the partial schema, the MFC forms and the names refused before sending.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access_test_support.h"
#include "ana_answer_rules.h"
#include "serveraccess/command.h"

namespace lumi::testing {
namespace {

using lumvw::testing::CursorAnswer;

// Scripts a loopback peer with one rule per op code, calls CQDEICommand against it and compares
// both what the caller gets and the request blocks the peer recorded. Answers joined by Then are
// used up in turn, so the order of the calls in a test must follow its script. Tests that need a
// block handle start through StartWith, which opens the block first; the others use StartServer
// alone. Many outputs are preset with a visible old value, so that untouched, emptied and written
// can be told apart.
constexpr uint16_t kTempBeginOp = 1401;
constexpr uint16_t kCreateOp = 3280, kDropOp = 3281, kActivateOp = 3287, kInactivateOp = 3288;
constexpr uint16_t kExistingOp = 3285, kCardinalOp = 3282, kCondOp = 3289;
constexpr uint16_t kRecNumOp = 3283, kCommentOp = 3286, kPartialSchemaOp = 3290;
// The top bit is set, so the handle would be negative as a signed number; the request blocks must
// carry it unchanged.
constexpr uint32_t kTempHandle = 0x80000021;

// Two fields of 40 bytes make 80. After the 324 bytes before them this gives the 404 of the name
// requests, and 408 when a 4-byte handle comes first.
std::string Names(const std::string& schema, const std::string& table) {
    return Field(schema, 40) + Field(table, 40);
}

// Joins the texts in argument order; in a scripted record they follow the numbers.
std::string Texts(std::initializer_list<const char*> texts) {
    std::string out;
    for (const char* t : texts)
        out += PrefixedText(t);
    return out;
}

using TextList = CQDEICommand::TextList;
using IdList = CQDEICommand::IdList;

// Copied into a vector so that one comparison covers the length, the order and the contents.
std::vector<std::string> Strings(const TextList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetSize(); ++i)
        out.emplace_back(static_cast<const char*>(list.GetAt(i)));
    return out;
}
// Kept unsigned, as the lists hold the server's numbers.
std::vector<unsigned long> Numbers(const IdList& list) {
    std::vector<unsigned long> out;
    for (int i = 0; i < list.GetSize(); ++i)
        out.push_back(list.GetAt(i));
    return out;
}

class WorkTableTest : public AccessTest {
protected:
    // The begin rule returns the handle at offset 324, where the client reads it, and the test's
    // own rules are appended. The ASSERT here ends this helper only; the calling test would go on
    // after a failure.
    void StartWith(const std::string& rules) {
        StartServer(AnswerRule("begin", kTempBeginOp).Answer(328).U32(324, kTempHandle).str() + rules);
        ASSERT_EQ(command_.BeginAggInfo(cv(), &messages_), 1) << Message();
    }
    CQDEICommand command_;
};

// Each request is made twice, first in the engine form with a good answer, then in the MFC form
// with a server error, so the two forms share one rule.
TEST_F(WorkTableTest, SingleRequests) {
    AnswerRule create("create", kCreateOp);
    create.Answer(328).U32(324, 91).Then().Answer(400).ServerError(8, "LUM00008E", "no room");
    std::string rules = create.str();
    for (uint16_t op : {kDropOp, kActivateOp, kInactivateOp})
        rules += AnswerRule("r" + std::to_string(op), op).Answer(324).Then().Answer(400).ServerError(8, "LUM1E", "x").str();
    StartWith(rules);
    int32_t number = -1;
    // The longest third text that is accepted: one character more is refused in the next test.
    const std::string text(32767, 'Q');
    EXPECT_EQ(command_.CreateTempTable(cv(), &messages_, LUMCString("FIRST"), LUMCString("SECOND"),
                                       LUMCString(text.c_str()), &number),
              1);
    EXPECT_EQ(number, 91);
    // Preset again so that the failed call can be seen to leave it alone.
    number = -1;
    EXPECT_EQ(command_.CreateTempTable(cv(), &messages_, CString("FIRST"), CString("SECOND"), CString("T"), &number), 0);
    EXPECT_EQ(number, -1) << "untouched on failure";
    EXPECT_EQ(Message(), "LUM00008E\nno room");
    messages_.ClearMessage();
    EXPECT_EQ(command_.DropTempTable(cv(), &messages_, LUMCString("WORK"), LUMCString("T1")), 1);
    EXPECT_EQ(command_.ActivateTempTable(cv(), &messages_, LUMCString("WORK"), LUMCString("T1")), 1);
    EXPECT_EQ(command_.InactivateTempTable(cv(), &messages_, LUMCString("WORK"), LUMCString("T1")), 1);
    EXPECT_EQ(command_.DropTempTable(cv(), &messages_, CString("WORK"), CString("T2")), 0);
    EXPECT_EQ(command_.ActivateTempTable(cv(), &messages_, CString("WORK"), CString("T2")), 0);
    EXPECT_EQ(command_.InactivateTempTable(cv(), &messages_, CString("WORK"), CString("T2")), 0);
    // The create block has a fixed length whatever the text: 324 + 4 for the handle + 80 for the
    // names + 32768 for the text field = 33176. The second one carries just "T" and is as long.
    const std::vector<std::string> expected = {
        RequestBlock(kTempBeginOp, 328),
        RequestBlock(kCreateOp, 33176, {{324, Le32(kTempHandle) + Names("FIRST", "SECOND") + text}}),
        RequestBlock(kCreateOp, 33176, {{324, Le32(kTempHandle) + Names("FIRST", "SECOND") + "T"}}),
        RequestBlock(kDropOp, 404, {{324, Names("WORK", "T1")}}),
        RequestBlock(kActivateOp, 404, {{324, Names("WORK", "T1")}}),
        RequestBlock(kInactivateOp, 404, {{324, Names("WORK", "T1")}}),
        RequestBlock(kDropOp, 404, {{324, Names("WORK", "T2")}}),
        RequestBlock(kActivateOp, 404, {{324, Names("WORK", "T2")}}),
        RequestBlock(kInactivateOp, 404, {{324, Names("WORK", "T2")}}),
    };
    EXPECT_EQ(DictionaryBlocks(), expected);
}

// Started without rules, as no request is expected. In each call one argument is too long and the
// others fit, so the refusal can come from that argument alone.
TEST_F(WorkTableTest, NamesLongerThanTheirFieldsAreRefused) {
    StartServer();
    // Forty characters fill the 40-byte field and leave no room for the terminator, so 39 is the
    // longest name that fits.
    const LUMCString long40(std::string(40, 'N').c_str()), ok("OK");
    int32_t number = 0, s1 = 0, s2 = 0, count = 0;
    LUMCString comment;
    IdList kinds, numbers;
    TextList t1, t2;
    EXPECT_EQ(command_.CreateTempTable(cv(), &messages_, long40, ok, ok, &number), 0);
    EXPECT_EQ(command_.CreateTempTable(cv(), &messages_, ok, ok, LUMCString(std::string(32768, 'T').c_str()), &number),
              0);
    EXPECT_EQ(command_.DropTempTable(cv(), &messages_, ok, long40), 0);
    EXPECT_EQ(command_.ActivateTempTable(cv(), &messages_, long40, ok), 0);
    EXPECT_EQ(command_.InactivateTempTable(cv(), &messages_, ok, long40), 0);
    EXPECT_EQ(command_.GetTableRecNum(cv(), &messages_, long40, ok, &s1, &s2, &count), 0);
    EXPECT_EQ(command_.GetTempTableComment(cv(), &messages_, ok, long40, &comment), 0);
    EXPECT_EQ(command_.GetCardinalTempTableCond(cv(), &messages_, ok, long40, &kinds, &numbers, &t1, &t2), 0);
    EXPECT_TRUE(DictionaryBlocks().empty());
    // A refusal is silent: the caller gets 0 and no text to show.
    EXPECT_EQ(Message(), "");
}

// Covers an empty list, then two lists in which a record in the middle has to be skipped. If the
// skip left out one of the lists, the entries after it would pair up wrongly.
TEST_F(WorkTableTest, ListsStayParallel) {
    AnswerRule existing("existing", kExistingOp);
    CursorAnswer(existing, {{}}, 0); // the first answer is the end
    AnswerRule cardinal("cardinal", kCardinalOp);
    // Wire order of the numbers: first, second, fourth, third (the client swaps the last two).
    CursorAnswer(cardinal,
                 {{Le32(1) + Le32(2) + Le32(40) + Le32(0) + Texts({"a1", "b1", "c1", "d1"}),
                   Le32(5) + Le32(6) + Le32(41) + Le32(5) + Texts({"a2", "b2", "c2", "d2"})},
                  {Le32(7) + Le32(8) + Le32(42) + Le32(2) + Texts({"a3", "b3", "c3", "d3"})}},
                 66);
    // Kinds 1, 3 and 2: the unwanted record sits between two good ones.
    AnswerRule cond("cond", kCondOp);
    CursorAnswer(cond,
                 {{Le32(1) + Le32(100) + Texts({"x1", "y1"}), Le32(3) + Le32(300) + Texts({"x3", "y3"}),
                   Le32(2) + Le32(200) + Texts({"x2", "y2"})}},
                 77);
    StartWith(existing.str() + cardinal.str() + cond.str());

    TextList t[4];
    IdList n[4];
    // Old contents show that the lists are emptied even when the server delivers no record.
    for (auto& list : t)
        list.Add(LUMCString("old"));
    for (auto& list : n)
        list.Add(99);
    // GetExistingTempTable takes three number lists, so n[3] still holds its 99 when the cardinal
    // call below starts.
    EXPECT_EQ(command_.GetExistingTempTable(cv(), &messages_, &t[0], &t[1], &t[2], &t[3], &n[0], &n[1], &n[2]), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(t[i].GetSize(), 0) << i;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(n[i].GetSize(), 0) << i;

    EXPECT_EQ(
        command_.GetCardinalTempTable(cv(), &messages_, &t[0], &t[1], &t[2], &t[3], &n[0], &n[1], &n[2], &n[3]), 1);
    EXPECT_EQ(Strings(t[0]), (std::vector<std::string>{"a1", "a3"})) << "the record with third number 5 skipped";
    EXPECT_EQ(Strings(t[3]), (std::vector<std::string>{"d1", "d3"}));
    EXPECT_EQ(Numbers(n[0]), (std::vector<unsigned long>{1, 7}));
    EXPECT_EQ(Numbers(n[1]), (std::vector<unsigned long>{2, 8}));
    EXPECT_EQ(Numbers(n[2]), (std::vector<unsigned long>{0, 2}));
    // The fourth numbers, 40 and 42, although they came third on the wire; the old 99 is gone as
    // well.
    EXPECT_EQ(Numbers(n[3]), (std::vector<unsigned long>{40, 42}));
    // Two entries in each list give 2 * 10 + 2 = 22.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(t[i].GetSize() * 10 + n[i].GetSize(), 22) << "all eight lists of equal length";

    IdList kinds, numbers;
    TextList x, y;
    EXPECT_EQ(command_.GetCardinalTempTableCond(cv(), &messages_, LUMCString("C1"), LUMCString("C2"), &kinds, &numbers,
                                                &x, &y),
              1);
    EXPECT_EQ(Numbers(kinds), (std::vector<unsigned long>{1, 2})) << "kind 3 skipped";
    EXPECT_EQ(Numbers(numbers), (std::vector<unsigned long>{100, 200}));
    EXPECT_EQ(Strings(x), (std::vector<std::string>{"x1", "x2"}));
    EXPECT_EQ(Strings(y), (std::vector<std::string>{"y1", "y2"}));
    EXPECT_EQ(Message(), "");
    // The handle is the whole content of this request: 324 + 4 = 328.
    EXPECT_EQ(BlocksOf(kCardinalOp).front(), RequestBlock(kCardinalOp, 328, {{324, Le32(kTempHandle)}}));
    EXPECT_EQ(BlocksOf(kCondOp).front(), RequestBlock(kCondOp, 408, {{324, Le32(kTempHandle) + Names("C1", "C2")}}));
}

// The third record cannot be read (its texts are missing): the lists come back empty, not with two
// records, in the engine and the MFC forms.
TEST_F(WorkTableTest, AFailureMidListEmptiesEveryList) {
    // A complete record of three numbers and four texts. Two of these are delivered before the
    // broken one, so there is something to remove again.
    const std::string good = Le32(1) + Le32(2) + Le32(3) + Texts({"s", "t", "u", "v"});
    AnswerRule existing("existing", kExistingOp);
    // The same script twice, once for the engine form and once for the MFC form.
    CursorAnswer(existing, {{good, good, Le32(9)}}, 0).Then();
    CursorAnswer(existing, {{good, good, Le32(9)}}, 0);
    // No block is opened, because this list is requested without a handle.
    StartServer(existing.str());
    TextList t[4];
    IdList n[3];
    EXPECT_EQ(command_.GetExistingTempTable(cv(), &messages_, &t[0], &t[1], &t[2], &t[3], &n[0], &n[1], &n[2]), 0);
    EXPECT_NE(Message(), "") << "the client's message is registered";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(t[i].GetSize(), 0) << i;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(n[i].GetSize(), 0) << i;

    CStringArray mt[4];
    CDWordArray mn[3];
    // The MFC arrays start filled, so their being empty afterwards comes from the call.
    for (auto& a : mt)
        a.Add(CString("old"));
    for (auto& a : mn)
        a.Add(99);
    EXPECT_EQ(
        command_.GetExistingTempTable(cv(), &messages_, &mt[0], &mt[1], &mt[2], &mt[3], &mn[0], &mn[1], &mn[2]), 0);
    for (auto& a : mt)
        EXPECT_EQ(a.GetSize(), 0);
    for (auto& a : mn)
        EXPECT_EQ(a.GetSize(), 0);
}

TEST_F(WorkTableTest, MfcListForms) {
    AnswerRule existing("existing", kExistingOp);
    // The third number has all bits set and must arrive as 4294967295.
    CursorAnswer(existing, {{Le32(1) + Le32(2) + Le32(0xFFFFFFFF) + Texts({"s", "t", "u", "v"})}}, 0);
    AnswerRule cardinal("cardinal", kCardinalOp);
    // On the wire the fourth number, 4, comes before the third, 1. Read in the wrong order, the
    // record would be skipped, since 4 is not a third number the lists accept.
    CursorAnswer(cardinal, {{Le32(1) + Le32(2) + Le32(4) + Le32(1) + Texts({"a", "b", "c", "d"})}}, 0).Then();
    cardinal.Answer(400).ServerError(8, "LUM00008E", "gone");
    AnswerRule cond("cond", kCondOp);
    CursorAnswer(cond, {{Le32(2) + Le32(20) + Texts({"x", "y"})}}, 0).Then();
    cond.Answer(400).ServerError(8, "LUM00008E", "gone");
    StartWith(existing.str() + cardinal.str() + cond.str());
    CStringArray t[4];
    CDWordArray n[4];
    EXPECT_EQ(command_.GetExistingTempTable(cv(), &messages_, &t[0], &t[1], &t[2], &t[3], &n[0], &n[1], &n[2]), 1);
    EXPECT_STREQ(t[3].GetAt(0), "v");
    EXPECT_EQ(n[2].GetAt(0), 0xFFFFFFFFu);
    EXPECT_EQ(
        command_.GetCardinalTempTable(cv(), &messages_, &t[0], &t[1], &t[2], &t[3], &n[0], &n[1], &n[2], &n[3]), 1);
    // Third number 1 and fourth number 4 give 1 * 10 + 4 = 14.
    EXPECT_EQ(n[2].GetAt(0) * 10 + n[3].GetAt(0), 14u);
    // The arrays still held the record of the previous call, so a size of 1 shows they were
    // emptied first.
    EXPECT_EQ(t[0].GetSize(), 1);
    EXPECT_EQ(
        command_.GetCardinalTempTable(cv(), &messages_, &t[0], &t[1], &t[2], &t[3], &n[0], &n[1], &n[2], &n[3]), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(t[i].GetSize() + n[i].GetSize(), 0) << "empty after a failure";
    CDWordArray kinds, numbers;
    CStringArray x, y;
    EXPECT_EQ(command_.GetCardinalTempTableCond(cv(), &messages_, CString("C1"), CString("C2"), &kinds, &numbers, &x,
                                                &y),
              1);
    // Kind 2 and number 20 give 2 * 100 + 20 = 220.
    EXPECT_EQ(kinds.GetAt(0) * 100 + numbers.GetAt(0), 220u);
    EXPECT_STREQ(y.GetAt(0), "y");
    EXPECT_EQ(command_.GetCardinalTempTableCond(cv(), &messages_, CString("C1"), CString("C2"), &kinds, &numbers, &x,
                                                &y),
              0);
    EXPECT_EQ(kinds.GetSize() + numbers.GetSize() + x.GetSize() + y.GetSize(), 0);
    EXPECT_EQ(Message(), "LUM00008E\ngone");
}

// None of these three requests sends a handle, so the plain server start is enough.
TEST_F(WorkTableTest, RecordCountsCommentAndPartialSchema) {
    AnswerRule recNum("recnum", kRecNumOp);
    // Three words from offset 324 end at 336. The first answer has an unknown first state, the
    // second an unknown second state.
    recNum.Answer(336).U32(324, 2).U32(328, 1).U32(332, 5000).Then();
    recNum.Answer(336).U32(324, 1).U32(328, 3).U32(332, 7).Then();
    // An error answer that also carries numbers. Zero is a known value for both states, so only
    // the failure check keeps them from the caller.
    recNum.Answer(400).U32(324, 0).U32(328, 0).U32(332, 1).ServerError(4, "LUM00004E", "no table");
    AnswerRule comment("comment", kCommentOp);
    comment.Answer(400).Text(324, "work table of page 1").Then().Answer(400).ServerError(7, "LUM00007E", "busy");
    AnswerRule partial("partial", kPartialSchemaOp);
    partial.Answer(364).Text(324, "PARTIAL").Then().Answer(400).ServerError(9, "LUM00009E", "no partial mode");
    StartServer(recNum.str() + comment.str() + partial.str());

    // 77 is in neither list of states, so a word that still holds it was not written.
    int32_t s1 = 77, s2 = 77, count = 77;
    EXPECT_EQ(command_.GetTableRecNum(cv(), &messages_, LUMCString("WORK"), LUMCString("T1"), &s1, &s2, &count), 1);
    EXPECT_EQ(s1, 77) << "state 1 of 2 is not stored";
    EXPECT_EQ(s2, 1);
    EXPECT_EQ(count, 5000);
    s1 = s2 = count = 77;
    EXPECT_EQ(command_.GetTableRecNum(cv(), &messages_, CString("WORK"), CString("T1"), &s1, &s2, &count), 1);
    // The first state is stored as 1 and the second keeps its 77: 1 * 100 + 77 = 177.
    EXPECT_EQ(s1 * 100 + s2, 177) << "state 2 of 3 is not stored";
    EXPECT_EQ(count, 7);
    s1 = s2 = count = 77;
    EXPECT_EQ(command_.GetTableRecNum(cv(), &messages_, LUMCString("WORK"), LUMCString("T1"), &s1, &s2, &count), 0);
    EXPECT_EQ(s1 * 10000 + s2 * 100 + count, 777777) << "nothing stored on failure";
    EXPECT_EQ(Message(), "LUM00004E\nno table");
    // Cleared because the register goes on showing the first message until then.
    messages_.ClearMessage();

    LUMCString text("old");
    EXPECT_EQ(command_.GetTempTableComment(cv(), &messages_, LUMCString("WORK"), LUMCString("T1"), &text), 1);
    EXPECT_STREQ(text, "work table of page 1");
    CString mfcText("old");
    EXPECT_EQ(command_.GetTempTableComment(cv(), &messages_, CString("WORK"), CString("T1"), &mfcText), 0);
    EXPECT_STREQ(mfcText, "old") << "written only on 1";

    LUMCString schema("old");
    EXPECT_EQ(command_.GetPartialSchemaName(cv(), &messages_, &schema), 1);
    EXPECT_STREQ(schema, "PARTIAL");
    // Reset for the failure case, where the engine form must empty it and the MFC form must not.
    schema = "old";
    EXPECT_EQ(command_.GetPartialSchemaName(cv(), &messages_, &schema), 0);
    EXPECT_STREQ(schema, "") << "emptied first";
    CString mfcSchema("old");
    EXPECT_EQ(command_.GetPartialSchemaName(cv(), &messages_, &mfcSchema), 0);
    EXPECT_STREQ(mfcSchema, "old");
    // Still the message of the failed comment request: the two schema failures after it did not
    // replace it.
    EXPECT_EQ(Message(), "LUM00007E\nbusy");
    EXPECT_EQ(BlocksOf(kRecNumOp).front(), RequestBlock(kRecNumOp, 404, {{324, Names("WORK", "T1")}}));
    // The request has no content of its own, so its block ends at 324.
    EXPECT_EQ(BlocksOf(kPartialSchemaOp).front(), RequestBlock(kPartialSchemaOp, 324));
}

} // namespace
} // namespace lumi::testing
