// CQDEICommand's WHERE information and free conditions over loopback: every method's request byte
// for byte (the fixed codes and texts in place of the caller's option, the category records, the
// date units, exact description lengths), empty category lists, the 80-character category text,
// the MFC forms sending what the engine forms send, and inputs refused before anything is sent.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ana_answer_rules.h"
#include "lumcmfc_convert.h"
#include "select_test_support.h"

namespace lumi::testing {
namespace {

using lumvw::testing::PacketAnswer;
using lumvw::testing::PacketImage;
using lumvw::testing::PacketSegments;
using IdList = CQDEICommand::IdList;
using NumberList = CQDEICommand::NumberList;
using TextList = CQDEICommand::TextList;
using PtrList = CQDEICommand::PtrList;

// These are the two time conditions with a closing time: 3278 for the WHERE form and 3277 for the
// free form. Their requests are packets, so they need a packet reply and not the plain answer.
constexpr uint16_t kPacketOps[] = {3277, 3278};
// 3271 and 3272 stand here once although a WHERE form and a free form both use them.
constexpr uint16_t kBlockOps[] = {1410, 1411, 1412, 1415, 3284, 3271, 3272, 3230, 3231,
                                  3232, 3233, 3234, 3260, 3256, 3270, 3243, 3246};

// The result is one script with a success answer for each request number the methods under test
// send, so a 0 from a method comes from its own checks and not from an unanswered request.
std::string Rules() {
    std::string rules;
    for (uint16_t op : kBlockOps)
        rules += OkAnswer(op);
    // The packet reply has one long per row and a single segment without rows, so it succeeds
    // without returning data.
    PacketImage reply;
    reply.longs = 1;
    reply.longSegments = {{}};
    for (uint16_t op : kPacketOps) {
        // The number in the rule's name keeps the two packet rules apart.
        AnswerRule rule("packet" + std::to_string(op), op);
        PacketAnswer(rule, reply);
        rules += rule.str();
    }
    return rules;
}

// The head of a category condition by code or text: id, relative name, option code and text,
// uncategorized code and text (each text 84 bytes), count.
std::string WhereHead(uint32_t segcolId, const char* relative, uint32_t count) {
    // The 0 and the 2 are written in and not taken as parameters. A method that let the caller's
    // option through would therefore fail the comparison.
    return Id() + Le32(segcolId) + Field(relative, 84) + Le32(0) + Field("", 84) + Le32(2) + Field("", 84) +
           Le32(count);
}
std::string FreeHead(const char* condId, uint32_t segcolId, const char* relative, uint32_t code,
                     const char* second, const char* third, uint32_t count) {
    // The id comes first in its 20-byte field. Unlike the WHERE head, the second code and both
    // texts vary with the call, and only the 2 is fixed.
    return Id() + Field(condId, 20) + Le32(segcolId) + Field(relative, 84) + Le32(code) + Field(second, 84) +
           Le32(2) + Field(third, 84) + Le32(count);
}

// The 36 longs of a time condition with zero dates: handle, id, closing date, unit, dates, time.
PacketImage TimePacket(uint32_t segcolId, uint32_t unit, std::vector<std::string> texts) {
    // Starting from zeros covers the closing date, both range dates and the closing time, since
    // the tests pass those zero-initialized. Only the handle, the id and the unit at index 14 need
    // setting.
    std::vector<uint32_t> longs(36, 0);
    longs[0] = kSelectHandle;
    longs[1] = segcolId;
    longs[14] = unit;
    PacketImage image;
    // The text count differs between the two forms: the WHERE packet has the relative name alone,
    // the free packet has the id and then the relative name.
    image.texts = static_cast<uint16_t>(texts.size());
    image.longs = 36;
    image.longSegments = {{longs}};
    image.textSegments = {{texts}};
    return image;
}

// The fixture adds nothing of its own; the name groups these tests, and the command, the message
// list and the loopback helpers come from SelectTest.
class WhereTest : public SelectTest {};

// The calls run in one fixed order and the expected requests are listed in that same order. A new
// call in the middle needs its request at the matching place, or the comparisons after it shift.
TEST_F(WhereTest, EveryConditionByteForByte) {
    StartOpen(Rules());
    const DICCloseDateInfo close{};
    const DICDateInfo date{};
    const DICCloseTimeInfo time{};
    IdList first, second;
    // The same flags are kept in two lists because CreateWhereInfo takes its second values as a
    // NumberList and SetFreeCond as an IdList.
    NumberList flags;
    for (unsigned long v : {10UL, 20UL})
        first.Add(v);
    for (unsigned int v : {1U, 0U}) {
        second.Add(v);
        flags.Add(v);
    }
    const LUMCString c1("C1"), rel("rel"), t2("second"), t3("third");
    // Option 7 must not show up in the request; the expected head has 0 there.
    EXPECT_EQ(command_.CreateWhereInfo(cv(), &messages_, 9, "rel", 7, first, flags), 1);
    // Unit 101 is one that the WHERE list has and the free list lacks.
    EXPECT_EQ(command_.ChangeWhereInfoTime(cv(), &messages_, 9, "rel", close, 101, date, date), 1);
    // Unit 5 is in neither list, which shows that this method forwards the unit unchecked.
    EXPECT_EQ(command_.SetWhereCondTimeEX(cv(), &messages_, 9, "rel", close, 5, date, date, time), 1);
    EXPECT_EQ(command_.SetWhereCondCol(cv(), &messages_, LUMCString("A"), LUMCString("B"), LUMCString("A=B")), 1);
    // The NUL inside the data shows that the given length counts, not the end of a C string.
    EXPECT_EQ(command_.CreateWhereInfoAll(cv(), &messages_, 9, "rel", 3, 4, "ab\0c"), 1);
    EXPECT_EQ(command_.SetWhereCondTrueFalse(cv(), &messages_, 9, rel, 1), 1);
    EXPECT_EQ(command_.CreateWhereCommand(cv(), &messages_), 1);
    EXPECT_EQ(command_.BeginFreeCond(cv(), &messages_, LUMCString("C1 AND C2")), 1);
    EXPECT_EQ(command_.SetFreeCond(cv(), &messages_, 9, c1, rel, 4, t2, 5, t3, first, second), 1);
    // Empty lists still produce a request here, and its expected count is 0.
    EXPECT_EQ(command_.SetFreeCond(cv(), &messages_, 9, c1, rel, 4, t2, 5, t3, IdList(), IdList()), 1);
    EXPECT_EQ(command_.SetFreeCondAll(cv(), &messages_, 9, "rel", "C2", 3, 2, "xy"), 1);
    EXPECT_EQ(command_.SetFreeCondCol(cv(), &messages_, c1, LUMCString("A"), LUMCString("B"), LUMCString("A<B")), 1);
    EXPECT_EQ(command_.SetFreeCondTime(cv(), &messages_, 9, c1, rel, close, 7, date, date), 1);
    EXPECT_EQ(command_.SetFreeCondTimeEX(cv(), &messages_, 9, c1, rel, close, 1, date, date, time), 1);
    EXPECT_EQ(command_.SetFreeCondTrueFalse(cv(), &messages_, 9, rel, c1, 2), 1);
    EXPECT_EQ(command_.EndFreeCond(cv(), &messages_, 0), 1);
    EXPECT_EQ(command_.EndFreeCond(cv(), &messages_, 1), 1);
    // Five bytes with a NUL in the middle must arrive complete, while the hint below must stop
    // after three of six characters.
    EXPECT_EQ(command_.MakeHavingCond(cv(), &messages_, 5, "a>1\0b"), 1);
    EXPECT_EQ(command_.MakeHint(cv(), &messages_, 3, "abcdef"), 1);
    EXPECT_EQ(command_.SetCurrentTime(cv(), &messages_, 2024, 4), 1);
    EXPECT_EQ(command_.SetCurrentDate(cv(), &messages_, 2024, 4, 30), 1);
    // Successful requests must leave no message behind, checked once for the whole run.
    EXPECT_EQ(Message(), "");

    // The records follow the head as code and flag in turn: 10, 1, 20, 0. The expected list is
    // built in parts because the packet requests between the plain ones come from PacketSegments.
    std::vector<std::string> expected = {
        RequestBlock(1410, 616, {{324, WhereHead(9, "rel", 2) + Le32(10) + Le32(1) + Le32(20) + Le32(0)}}),
        RequestBlock(1415, 476, {{324, Id() + Le32(9) + Le32(101)}, {368, Field("rel", 84)}}),
    };
    // A packet is compared as the blocks PacketSegments yields, so the list grows by as many
    // entries as there are blocks, not by one per call.
    for (const std::string& b : PacketSegments(TimePacket(9, 5, {"rel"}), 3278))
        expected.push_back(b);
    // The two SetFreeCond blocks are 640 and 624 bytes long. The difference of 16 is the two
    // records of 8 bytes that the empty lists leave out.
    const std::vector<std::string> rest = {
        RequestBlock(3284, 455, {{324, Id() + Field("A", 40) + Field("B", 40) + Le16(3) + "A=B"}}),
        RequestBlock(3271, 456,
                     {{324, Id() + Le32(9) + Field("rel", 80) + Field("", 20) + Le32(3) + Le32(1) + Le32(0) + Le32(4) +
                                std::string("ab\0c", 4)}}),
        RequestBlock(3272, 440, {{324, Id() + Le32(9) + Field("rel", 84) + Field(" ", 20) + Le32(1)}}),
        RequestBlock(1412, 328, {{324, Id()}}),
        RequestBlock(3230, 333 + 9, {{324, Id() + "C1 AND C2"}}),
        RequestBlock(3232, 640, {{324, FreeHead("C1", 9, "rel", 4, "second", "third", 2) + Le32(10) + Le32(1) +
                                           Le32(20) + Le32(0)}}),
        RequestBlock(3232, 624, {{324, FreeHead("C1", 9, "rel", 4, "second", "third", 0)}}),
        RequestBlock(3271, 454,
                     {{324, Id() + Le32(9) + Field("rel", 80) + Field("C2", 20) + Le32(3) + Le32(1) + Le32(0) + Le32(2) +
                                "xy"}}),
        RequestBlock(3260, 475, {{324, Id() + Field("C1", 20) + Field("A", 40) + Field("B", 40) + Le16(3) + "A<B"}}),
        RequestBlock(3234, 496, {{324, Id() + Field("C1", 20) + Le32(9) + Field("rel", 84)}, {460, Le32(7)}}),
    };
    expected.insert(expected.end(), rest.begin(), rest.end());
    // The free packet carries two texts, with the condition id ahead of the relative name.
    for (const std::string& b : PacketSegments(TimePacket(9, 1, {"C1", "rel"}), 3277))
        expected.push_back(b);
    // The first block shares number 3272 with the WHERE form above, but has "C1" where that one
    // has a single space.
    const std::vector<std::string> tail = {
        RequestBlock(3272, 440, {{324, Id() + Le32(9) + Field("rel", 84) + Field("C1", 20) + Le32(2)}}),
        RequestBlock(3231, 332, {{324, Id() + Le32(0)}}),
        RequestBlock(3231, 332, {{324, Id() + Le32(1)}}),
        RequestBlock(3256, 341, {{324, Id() + Le32(5) + std::string("a>1\0b", 5)}}),
        RequestBlock(3270, 339, {{324, Id() + Le32(3) + "abc"}}),
        RequestBlock(3243, 336, {{324, Id() + Le32(2024) + Le32(4)}}),
        RequestBlock(3246, 340, {{324, Id() + Le32(2024) + Le32(4) + Le32(30)}}),
    };
    expected.insert(expected.end(), tail.begin(), tail.end());
    const auto sent = SentAfterOpen();
    // The sizes must agree before the loop, which indexes both lists with the same i. The loop
    // then names the first differing request by its position.
    ASSERT_EQ(sent.size(), expected.size());
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(sent[i], expected[i]) << "request " << i;
}

// This covers both sides of two limits: an empty list against a filled one, and a category text of
// 80 characters against one of 81.
TEST_F(WhereTest, CategoriesByTextAndEmptyLists) {
    StartOpen(Rules());
    EXPECT_EQ(command_.CreateWhereInfo(cv(), &messages_, 9, "rel", 0, IdList(), NumberList()), 1);
    EXPECT_EQ(command_.CreateWhereInfoMas(cv(), &messages_, 9, "rel", 0, PtrList(), NumberList()), 1);
    // The check stands before the first filled call, since SentAfterOpen returns what has been
    // sent so far.
    EXPECT_TRUE(SentAfterOpen().empty()) << "empty WHERE lists send nothing";

    // The strings are declared in the test body because the pointer list stores their addresses;
    // they must outlive the calls below.
    std::string text80(80, 't'), text81(81, 'u');
    PtrList texts;
    NumberList values;
    texts.Add(text80.data());
    values.Add(6);
    EXPECT_EQ(command_.CreateWhereInfoMas(cv(), &messages_, 9, "rel", 0, texts, values), 1);
    TextList freeTexts;
    IdList freeValues;
    freeTexts.Add(LUMCString(text80));
    freeValues.Add(8);
    const LUMCString c1("C1"), rel("rel"), empty;
    // Option 3 is passed and the expected head still has 2. The empty second and third texts
    // become blank 84-byte fields.
    EXPECT_EQ(command_.SetFreeCondMas(cv(), &messages_, 9, c1, rel, 0, empty, 3, empty, freeTexts, freeValues), 1);
    // In contrast to the WHERE form at the top, the free form sends its request even with no
    // categories.
    EXPECT_EQ(command_.SetFreeCondMas(cv(), &messages_, 9, c1, rel, 0, empty, 3, empty, TextList(), IdList()), 1);
    // The free request with no records ends at a count of 0. Each text is expected in an 84-byte
    // field followed by its 4-byte value.
    const std::vector<std::string> expected = {
        RequestBlock(1411, 688, {{34, Le16(1)}, {312, Le16(1)}, {324, WhereHead(9, "rel", 1) + Field(text80, 84) + Le32(6)}}),
        RequestBlock(3233, 872, {{324, FreeHead("C1", 9, "rel", 0, "", "", 1) + Field(text80, 84) + Le32(8)}}),
        RequestBlock(3233, 744, {{324, FreeHead("C1", 9, "rel", 0, "", "", 0)}}),
    };
    EXPECT_EQ(SentAfterOpen(), expected);

    // One character more ends the method: nothing sent, nothing registered.
    texts.Add(text81.data());
    values.Add(7);
    freeTexts.Add(LUMCString(text81));
    freeValues.Add(9);
    // The lists now hold the good 80-character text and then the long one. The result 0 shows that
    // a later bad text refuses the entire call and the good record is not sent alone.
    EXPECT_EQ(command_.CreateWhereInfoMas(cv(), &messages_, 9, "rel", 0, texts, values), 0);
    EXPECT_EQ(command_.SetFreeCondMas(cv(), &messages_, 9, c1, rel, 0, empty, 3, empty, freeTexts, freeValues), 0);
    // The count is compared with the earlier one because the sent list keeps growing through the
    // test.
    EXPECT_EQ(SentAfterOpen().size(), expected.size());
    EXPECT_EQ(Message(), "");
}

// Here the expected bytes are not spelled out; each engine call serves as the model for its MFC
// twin.
TEST_F(WhereTest, TheMfcFormsSendWhatTheEngineFormsSend) {
    StartOpen(Rules());
    std::string shop = "S01";
    IdList first, second;
    NumberList flags;
    PtrList texts;
    TextList textList;
    first.Add(10);
    second.Add(1);
    flags.Add(1);
    // The list keeps the address of shop, and the MFC array converted from it refers to text the
    // test still owns.
    texts.Add(shop.data());
    textList.Add(LUMCString(shop));
    CDWordArray mfcFirst, mfcSecond;
    CUIntArray mfcFlags;
    CPtrArray mfcTexts;
    CStringArray mfcTextList;
    // The MFC arrays are converted from the engine lists, so both calls of a pair start from the
    // same values.
    LumcToMfc(first, &mfcFirst);
    LumcToMfc(second, &mfcSecond);
    LumcToMfc(flags, &mfcFlags);
    LumcToMfc(texts, &mfcTexts);
    LumcToMfc(textList, &mfcTextList);
    const DICCloseDateInfo close{};
    const DICDateInfo date{};
    const LUMCString c1("C1"), rel("rel"), a("A"), b("B"), t("A=B");
    const CString mc1("C1"), mrel("rel"), ma("A"), mb("B"), mt("A=B");
    using Call = std::function<int()>;
    // The first lambda is the engine form and the second the MFC form. Overload resolution on the
    // argument types decides which one runs, so the variable names with mfc or a leading m must
    // stay on the second side.
    const std::vector<std::pair<Call, Call>> pairs = {
        {[&] { return command_.CreateWhereInfo(cv(), &messages_, 9, "rel", 0, first, flags); },
         [&] { return command_.CreateWhereInfo(cv(), &messages_, 9, "rel", 0, mfcFirst, mfcFlags); }},
        {[&] { return command_.CreateWhereInfoMas(cv(), &messages_, 9, "rel", 0, texts, flags); },
         [&] { return command_.CreateWhereInfoMas(cv(), &messages_, 9, "rel", 0, mfcTexts, mfcFlags); }},
        {[&] { return command_.BeginFreeCond(cv(), &messages_, t); },
         [&] { return command_.BeginFreeCond(cv(), &messages_, mt); }},
        {[&] { return command_.SetFreeCond(cv(), &messages_, 9, c1, rel, 4, a, 0, b, first, second); },
         [&] { return command_.SetFreeCond(cv(), &messages_, 9, mc1, mrel, 4, ma, 0, mb, mfcFirst, mfcSecond); }},
        {[&] { return command_.SetFreeCondMas(cv(), &messages_, 9, c1, rel, 4, a, 0, b, textList, second); },
         [&] { return command_.SetFreeCondMas(cv(), &messages_, 9, mc1, mrel, 4, ma, 0, mb, mfcTextList, mfcSecond); }},
        {[&] { return command_.SetFreeCondTime(cv(), &messages_, 9, c1, rel, close, 2, date, date); },
         [&] { return command_.SetFreeCondTime(cv(), &messages_, 9, mc1, mrel, close, 2, date, date); }},
        {[&] { return command_.SetFreeCondCol(cv(), &messages_, c1, a, b, t); },
         [&] { return command_.SetFreeCondCol(cv(), &messages_, mc1, ma, mb, mt); }},
        {[&] { return command_.SetWhereCondCol(cv(), &messages_, a, b, t); },
         [&] { return command_.SetWhereCondCol(cv(), &messages_, ma, mb, mt); }},
        {[&] { return command_.SetWhereCondTrueFalse(cv(), &messages_, 9, rel, 1); },
         [&] { return command_.SetWhereCondTrueFalse(cv(), &messages_, 9, mrel, 1); }},
        {[&] { return command_.SetFreeCondTrueFalse(cv(), &messages_, 9, rel, c1, 1); },
         [&] { return command_.SetFreeCondTrueFalse(cv(), &messages_, 9, mrel, mc1, 1); }},
    };
    // After pair i, 2 * (i + 1) requests have been sent, and that pair's own are at 2 * i and 2 *
    // i + 1. For i = 3 that is eight requests, with 6 and 7 compared. The arithmetic needs every
    // call to send one block, so a packet form would not fit into this list.
    for (size_t i = 0; i < pairs.size(); ++i) {
        // These assertions stop the test at the first failed call, since the positions of later
        // pairs would no longer be right.
        ASSERT_EQ(pairs[i].first(), 1) << i;
        ASSERT_EQ(pairs[i].second(), 1) << i;
        const auto sent = SentAfterOpen();
        ASSERT_EQ(sent.size(), 2 * (i + 1));
        EXPECT_EQ(sent[2 * i], sent[2 * i + 1]) << "pair " << i;
    }
}

// Inputs the requests cannot carry: 0, nothing sent, nothing registered.
TEST_F(WhereTest, RefusedInputSendsNothing) {
    StartOpen(Rules());
    // Each length leaves no room for the closing NUL, so these are the shortest texts that are
    // refused.
    const std::string rel80(80, 'r'), cond20(20, 'c'), label84(84, 'l'), name40(40, 'n');
    const LUMCString longRel(rel80), longCond(cond20), longLabel(label84), longName(name40);
    const LUMCString c1("C1"), rel("rel"), a("A");
    const DICCloseDateInfo close{};
    const DICDateInfo date{};
    const DICCloseTimeInfo time{};
    // Two entries against one give the length mismatch, and the single-entry lists are valid
    // partners for the other cases.
    IdList two, one;
    NumberList oneFlag;
    two.Add(1);
    two.Add(2);
    one.Add(1);
    oneFlag.Add(1);
    PtrList nullText;
    // The list has one entry, so it is not taken for an empty list, which would return 1.
    nullText.Add(nullptr);
    TextList twoTexts;
    twoTexts.Add(a);
    twoTexts.Add(a);
    // The 2^32 case needs a 64-bit unsigned long and refuses a length that a cast would turn into
    // 0. The SetWhereCondTimeEX case uses the long name because unit 5 alone would be sent. The
    // SetFreeCondMas case combines two faults, a long relative name and two texts for one value,
    // so it does not show which check refused it.
    const std::vector<std::function<int()>> cases = {
        [&] { return command_.CreateWhereInfo(cv(), &messages_, 9, rel80.c_str(), 0, one, oneFlag); },
        [&] { return command_.CreateWhereInfo(cv(), &messages_, 9, "rel", 0, two, oneFlag); },
        [&] { return command_.CreateWhereInfoMas(cv(), &messages_, 9, "rel", 0, nullText, oneFlag); },
        [&] { return command_.CreateWhereInfoAll(cv(), &messages_, 9, rel80.c_str(), 0, 1, "x"); },
        [&] { return command_.CreateWhereInfoAll(cv(), &messages_, 9, "rel", 0, 1, nullptr); },
        [&] { return command_.CreateWhereInfoAll(cv(), &messages_, 9, "rel", 0, 1UL << 32, "x"); },
        [&] { return command_.ChangeWhereInfoTime(cv(), &messages_, 9, "rel", close, 5, date, date); },
        [&] { return command_.ChangeWhereInfoTime(cv(), &messages_, 9, "rel", close, 105, date, date); },
        [&] { return command_.SetWhereCondTimeEX(cv(), &messages_, 9, rel80.c_str(), close, 5, date, date, time); },
        [&] { return command_.SetWhereCondCol(cv(), &messages_, longName, a, a); },
        [&] { return command_.SetWhereCondTrueFalse(cv(), &messages_, 9, longRel, 1); },
        [&] { return command_.SetFreeCond(cv(), &messages_, 9, longCond, rel, 0, a, 0, a, one, one); },
        [&] { return command_.SetFreeCond(cv(), &messages_, 9, c1, rel, 0, longLabel, 0, a, one, one); },
        [&] { return command_.SetFreeCond(cv(), &messages_, 9, c1, rel, 0, a, 0, a, two, one); },
        [&] { return command_.SetFreeCondMas(cv(), &messages_, 9, c1, longRel, 0, a, 0, a, twoTexts, one); },
        [&] { return command_.SetFreeCondAll(cv(), &messages_, 9, "rel", cond20.c_str(), 0, 1, "x"); },
        [&] { return command_.SetFreeCondCol(cv(), &messages_, c1, a, longName, a); },
        [&] { return command_.SetFreeCondTime(cv(), &messages_, 9, c1, rel, close, 101, date, date); },
        [&] { return command_.SetFreeCondTimeEX(cv(), &messages_, 9, c1, rel, close, 5, date, date, time); },
        [&] { return command_.SetFreeCondTrueFalse(cv(), &messages_, 9, rel, longCond, 1); },
        [&] { return command_.MakeHint(cv(), &messages_, -1, "abc"); },
        [&] { return command_.MakeHavingCond(cv(), &messages_, 3, nullptr); },
    };
    // The index in the failure text is the position in the list above, counted from 0.
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i](), 0) << "case " << i;
    // One check after the loop covers all the cases, because any request sent by one of them would
    // still be in the list.
    EXPECT_TRUE(SentAfterOpen().empty());
    EXPECT_EQ(Message(), "");
}

TEST_F(WhereTest, AServerFailureRegistersItsMessage) {
    // Only the end request has a rule here, and it answers with a server error carrying a message
    // id and text.
    StartOpen(AnswerRule("end", 3231).Answer(400).ServerError(8, "LUM00008E", "no group").str());
    EXPECT_EQ(command_.EndFreeCond(cv(), &messages_, 1), 0);
    // The 0 looks the same as for refused input, but here a message is registered: the id and the
    // text, joined by a line break.
    EXPECT_EQ(Message(), "LUM00008E\nno group");
}

} // namespace
} // namespace lumi::testing
