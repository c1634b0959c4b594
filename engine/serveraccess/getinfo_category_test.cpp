// CQDEIGetInfo's category lists over loopback: the list opened, read per display column and
// closed on every path, the result codes of each path, the retry of modes 11 to 14, the all-value
// column's names, the time template's reversed numbers and kinds, the literal split in process,
// and the MFC forms.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "access_test_support.h"
#include "ana_answer_rules.h"
#include "catalogue_writer.h"
#include "lumcmfc_convert.h"
#include "serveraccess/getinfo.h"

namespace lumi::testing {
namespace {

using lumvw::testing::BlockChainAnswer;
using InfoNumberList = CQDEIGetInfo::NumberList;
using StringList = CQDEIGetInfo::StringList;
using ValueLists = CQDEIGetInfo::CategoryValueLists;
using Flags = CQDEIGetInfo::CategoryFlags;
using Kinds = CQDEIGetInfo::TemplateKinds;

// Runs the category and time template reads against a scripted peer and compares results, outputs
// and raw request blocks. The builders make answer records and expected requests, and Outputs
// holds the caller's lists that CategoryListTest::Read passes to GetCateInfo. A test scripts its
// answers, starts the server and then calls. The open's answer sets the list id and the count,
// readings are told apart by display column, and the close names the list id again.
// TemplateWaitTest holds an answer back to check the polling.
constexpr uint16_t kOpenOp = 910, kCloseOp = 911, kReadOp = 912, kColumnOpenOp = 3253, kTemplateOp = 2300;
// The scripted open hands out this id; finding it in the read and close requests shows that it is
// passed on.
constexpr uint32_t kListId = 77;
constexpr uint32_t kPoint = 21;

// A category record of a reading: id, kind and text behind 16 bytes the client skips.
std::string Category(uint32_t id, uint32_t kind, const std::string& text) {
    // The parts add up to 16 + 4 + 4 + 84 = 108 bytes, the size Reading gives to BlockChainAnswer,
    // so the two must change together.
    return std::string(16, 'x') + Le32(id) + Le32(kind) + Field(text, 84);
}

// A reading of display column `column` (matched on the request's column word) answering `records`.
std::string Reading(const std::string& name, uint32_t column, const std::vector<std::string>& records) {
    AnswerRule rule(name, kReadOp);
    // A read request carries the key at 324, the column at 328 and the list id at 332. Without
    // this match, the rules for two columns could not be told apart, as they share one operation.
    rule.Match(328, Le32(column));
    return BlockChainAnswer(rule, {records}, 324, 108).str();
}

// Adds one more answer to the rule and returns the rule, so that Then() can follow. The count
// given here is what the read compares with its maximum.
AnswerRule& Opened(AnswerRule& rule, uint32_t count) {
    return rule.Answer(332).U32(324, kListId).U32(328, count);
}
// The read sees this answer as its "no list" code: no message is registered and, as nothing was
// opened, no close follows.
AnswerRule& NoList(AnswerRule& rule) {
    return rule.Answer(332).I16(42, 1);
}

// A test whose open succeeds needs this rule even if no category is read, because the list is
// closed all the same.
std::string OkClose() {
    return AnswerRule("close", kCloseOp).Answer(324).str();
}

// Five words of 4 bytes start at 324, so the text follows at 344. The count is the maximum plus
// one: a maximum of 10 is sent as 11.
std::string OpenRequest(uint32_t count, int32_t mode, int32_t option, const std::string& key) {
    return RequestBlock(kOpenOp, static_cast<uint32_t>(348 + key.size()),
                        {{324, Le32(count) + Le32(kPoint) + Le32(static_cast<uint32_t>(mode)) +
                                   Le32(static_cast<uint32_t>(option)) + Le32(static_cast<uint32_t>(key.size()))},
                         {344, key}});
}

// The outputs of a category read, with `columns` caller's text lists.
struct Outputs {
    InfoNumberList ids;
    StringList names;
    Flags flags;
    std::vector<StringList> texts;
    ValueLists lists;

    // lists keeps pointers into texts, so texts gets its full size first and must not be resized
    // later, nor an Outputs copied. With 0 columns the value lists are empty.
    explicit Outputs(int columns) : texts(static_cast<size_t>(columns)) {
        for (StringList& t : texts)
            lists.Add(&t);
    }
    std::vector<std::string> Texts(int j) const {
        std::vector<std::string> out;
        const StringList& t = texts[static_cast<size_t>(j)];
        for (int k = 0; k < t.GetSize(); ++k)
            out.emplace_back(t.GetAt(k));
        return out;
    }
    // Writes each category as id/flag/name;, so id 5 with flag 1 and an empty name reads 5/1/;.
    // The loop runs over the ids, which needs flags and names to be at least as long.
    std::string Records() const {
        std::string out;
        for (int k = 0; k < ids.GetSize(); ++k)
            out += std::to_string(ids.GetAt(k)) + "/" + std::to_string(flags.GetAt(k)) + "/" +
                   static_cast<const char*>(names.GetAt(k)) + ";";
        return out;
    }
};

InfoNumberList Columns(std::initializer_list<unsigned long> columns) {
    InfoNumberList out;
    for (unsigned long c : columns)
        out.Add(c);
    return out;
}

class CategoryListTest : public AccessTest {
protected:
    // The control point and the option 2 are fixed here, so expected requests must use the same
    // values.
    int Read(Outputs* out, int32_t mode = 3, int32_t maximum = CQDEIGetInfo::kCategoryMaximum,
             const InfoNumberList& columns = Columns({1, 2}), const char* text = "K") {
        return info_.GetCateInfo(cv(), &messages_, columns, kPoint, mode, 2, LUMCString(text), &out->ids, &out->lists,
                                 &out->names, &out->flags, maximum);
    }
    // Counts the closes since the server was started, so a test with several reads has to compare
    // before and after.
    size_t Closes() const { return BlocksOf(kCloseOp).size(); }

    CQDEIGetInfo info_;
};

TEST_F(CategoryListTest, TwoDisplayColumnsOfThreeCategories) {
    AnswerRule open("open", kOpenOp);
    Opened(open, 3);
    StartServer(
        open.str() + Reading("first", 1, {Category(5, 0, "S01"), Category(6, 1, "S02"), Category(7, 9, "S03")}) +
        Reading("second", 2, {Category(5, 0, "Tokyo"), Category(6, 1, "Osaka"), Category(7, 9, "Kyoto")}) + OkClose());
    Outputs out(2);
    // The stale text and id must vanish: the ids are emptied before the open, and the text list is
    // resized to the count and overwritten.
    out.texts[0].Add(LUMCString("stale"));
    out.ids.Add(99);
    // This overload takes no maximum, so the open must carry the default of 8000 plus one, the
    // 8001 expected below.
    EXPECT_EQ(info_.GetCateInfo(cv(), &messages_, Columns({1, 2}), kPoint, 3, 2, LUMCString("K"), &out.ids, &out.lists,
                                &out.names, &out.flags),
              CQDEIGetInfo::kCategoriesRead)
        << Message();
    EXPECT_EQ(out.Texts(0), (std::vector<std::string>{"S01", "S02", "S03"}));
    EXPECT_EQ(out.Texts(1), (std::vector<std::string>{"Tokyo", "Osaka", "Kyoto"}));
    EXPECT_EQ(out.Records(), "5/1/;6/2/;7/0/;") << "kind 0 gives 1, kind 1 gives 2, other kinds 0";
    // One column is read to its end before the next begins, and the close comes after the last
    // reading.
    const std::vector<std::string> expected = {
        OpenRequest(8001, 3, 2, "K"),
        RequestBlock(kReadOp, 436, {{324, Le32(kPoint) + Le32(1) + Le32(kListId)}}),
        RequestBlock(kReadOp, 436, {{324, Le32(kPoint) + Le32(2) + Le32(kListId)}}),
        RequestBlock(kCloseOp, 436, {{332, Le32(kListId)}}),
    };
    EXPECT_EQ(DictionaryBlocks(), expected);
}

// Every path of the open, one open answer per case in order; each list opened is closed.
TEST_F(CategoryListTest, TheResultOfEveryOpen) {
    AnswerRule open("open", kOpenOp);
    // The count is one above the default maximum of 8000, as the 11 in the next answer is one
    // above a maximum of 10.
    Opened(open, 8001).Then();
    Opened(open, 11).Then();
    Opened(open, 0).Then();
    // As a signed 32-bit number this is -1, which counts as no category and not as a huge count
    // over the maximum.
    Opened(open, 0xFFFFFFFF).Then();
    // The same answer serves two cases: mode 3 belongs to modes 1 to 4, where a missing list means
    // no categories, while mode 7 has neither that rule nor a retry and fails.
    NoList(open).Then();
    NoList(open).Then();
    open.Answer(400).ServerError(16, "LUM00016E", "no such point");
    StartServer(open.str() + OkClose());
    struct Case {
        int32_t mode, maximum;
        int result;
        bool closed;
        const char* message;
    } const cases[] = {
        {3, CQDEIGetInfo::kCategoryMaximum, CQDEIGetInfo::kCategoriesOverMaximum, true, ""},
        {3, 10, CQDEIGetInfo::kCategoriesOverMaximum, true, ""},
        {3, 10, CQDEIGetInfo::kNoCategories, true, ""},
        {3, 10, CQDEIGetInfo::kNoCategories, true, ""}, // a negative count
        {3, 10, CQDEIGetInfo::kNoCategories, false, ""},
        {7, 10, CQDEIGetInfo::kCategoriesFailed, false, ""},
        {3, 10, CQDEIGetInfo::kCategoriesFailed, false, "LUM00016E\nno such point"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        messages_.ClearMessage();
        // The close count is taken before the read, as closes add up over the cases.
        const size_t closes = Closes();
        Outputs out(2);
        // A stale id shows that the ids are emptied even when the open fails.
        out.ids.Add(1);
        EXPECT_EQ(Read(&out, c.mode, c.maximum), c.result) << i;
        EXPECT_EQ(Closes() - closes, c.closed ? 1u : 0u) << i;
        EXPECT_EQ(Message(), c.message) << i;
        EXPECT_EQ(out.ids.GetSize(), 0) << i;
        EXPECT_EQ(out.Texts(0).size(), 0u) << "nothing read " << i;
    }
    EXPECT_EQ(BlocksOf(kOpenOp).front(), OpenRequest(8001, 3, 2, "K"));
    EXPECT_EQ(BlocksOf(kOpenOp).back(), OpenRequest(11, 3, 2, "K"));
    // The count is judged before the first reading, so a refused or empty list costs an open and a
    // close at most.
    EXPECT_TRUE(BlocksOf(kReadOp).empty());
}

TEST_F(CategoryListTest, ModesElevenToFourteenAreTriedOnceAsModeZero) {
    // The four answers serve two reads: mode 12 finds no list and opens as mode 0, then mode 14
    // finds none and mode 0 finds none either.
    AnswerRule open("open", kOpenOp);
    NoList(open).Then();
    Opened(open, 1).Then();
    NoList(open).Then();
    NoList(open);
    StartServer(open.str() + Reading("first", 1, {Category(5, 2, "S01")}) + OkClose());
    Outputs out(1);
    EXPECT_EQ(Read(&out, 12, 10, Columns({1})), CQDEIGetInfo::kCategoriesRead) << Message();
    EXPECT_EQ(out.Records(), "5/2/;");
    // Mode 0 is outside 11 to 14, so it is not retried, and outside 1 to 4, so the missing list is
    // a failure and not an empty result.
    EXPECT_EQ(Read(&out, 14, 10, Columns({1})), CQDEIGetInfo::kCategoriesFailed) << "mode 0 finds none either";
    const std::vector<std::string> expected = {OpenRequest(11, 12, 2, "K"), OpenRequest(11, 0, 2, "K"),
                                               OpenRequest(11, 14, 2, "K"), OpenRequest(11, 0, 2, "K")};
    EXPECT_EQ(BlocksOf(kOpenOp), expected) << "the count word as the failed open left it";
    // Three of the four opens gave no list, so there is one to close.
    EXPECT_EQ(Closes(), 1u);
}

// A reading that fails empties ids, flags and names and gives 1 with its message, however the close
// answers; the other columns are still read and the list is closed. A failed close gives 1 without
// its message.
TEST_F(CategoryListTest, AFailingReadingAndAFailingClose) {
    AnswerRule open("open", kOpenOp);
    Opened(open, 2);
    AnswerRule first("first", kReadOp);
    first.Match(328, Le32(1)).Answer(400).ServerError(16, "LUM00016E", "reading lost");
    AnswerRule close("close", kCloseOp);
    // Open and readings answer both reads alike; the close succeeds the first time and fails the
    // second, so any difference would come from the close.
    close.Answer(324).Then().Answer(400).ServerError(16, "LUM00016E", "close failed");
    StartServer(open.str() + first.str() + Reading("second", 2, {Category(5, 0, "Tokyo"), Category(6, 0, "Osaka")}) +
                close.str());
    Outputs out(2);
    EXPECT_EQ(Read(&out), CQDEIGetInfo::kCategoriesFailed) << "the close succeeded, the records are gone";
    EXPECT_EQ(Message(), "LUM00016E\nreading lost");
    EXPECT_EQ(out.Records(), "");
    // The second column is read after the first has failed. Just the first column sets ids, flags
    // and names, so the later reading does not bring them back.
    EXPECT_EQ(out.Texts(1), (std::vector<std::string>{"Tokyo", "Osaka"}));
    // The text lists are sized to the count of 2 before any reading, and a failure empties the
    // records but not the texts, which leaves two empty strings.
    EXPECT_EQ(out.Texts(0), (std::vector<std::string>{"", ""})) << "sized to the count";
    messages_.ClearMessage();
    EXPECT_EQ(Read(&out), CQDEIGetInfo::kCategoriesFailed);
    EXPECT_EQ(Message(), "LUM00016E\nreading lost") << "the close's message is not registered";
    EXPECT_EQ(Closes(), 2u);
}

// Refused or answered without the server: the maximum, the missing value list and mode 5.
TEST_F(CategoryListTest, AnsweredWithoutTheServer) {
    // No rules are given: whatever reached the server would show up in DictionaryBlocks at the
    // end.
    StartServer();
    Outputs out(1);
    out.ids.Add(4);
    out.names.Add(LUMCString("kept"));
    // The maximum is checked before the outputs are emptied, which is why the id and the name
    // added above survive.
    EXPECT_EQ(Read(&out, 3, 0), CQDEIGetInfo::kMaximumNotPositive);
    EXPECT_EQ(Read(&out, 3, -1), CQDEIGetInfo::kMaximumNotPositive);
    EXPECT_EQ(out.ids.GetSize(), 1) << "nothing changed";
    EXPECT_STREQ(out.names.GetAt(0), "kept");
    EXPECT_EQ(Read(&out, 3, 10, Columns({1, 2})), CQDEIGetInfo::kCategoriesFailed) << "one value list for two";
    // A null entry is refused like a missing one, because that column's texts would have nowhere
    // to go.
    out.lists.SetAt(0, nullptr);
    EXPECT_EQ(Read(&out, 3, 10, Columns({1})), CQDEIGetInfo::kCategoriesFailed);
    out.lists.SetAt(0, &out.texts[0]);
    EXPECT_EQ(Read(&out, 3, 10, Columns({0x100000001UL})), CQDEIGetInfo::kCategoriesFailed)
        << "a column id beyond 32 bits is not sent as column 1";

    // Mode 5 splits the text in process and succeeds only if at least one category comes out, so
    // an empty text fails.
    EXPECT_EQ(Read(&out, 5, 10, Columns({1}), ""), CQDEIGetInfo::kCategoriesFailed);
    EXPECT_EQ(out.ids.GetSize(), 0);
    // MakeCategory itself returns 0 for this text, as the table in its own test shows; the read
    // fails because no id was added.
    EXPECT_EQ(Read(&out, 5, 10, Columns({1}), ",,"), CQDEIGetInfo::kCategoriesFailed) << "no value";
    EXPECT_EQ(Read(&out, 5, 10, Columns({1}), "A,B"), CQDEIGetInfo::kCategoriesRead);
    EXPECT_EQ(out.Texts(0), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(DictionaryBlocks().empty());
    EXPECT_EQ(Message(), "");
}

// Empty pieces are skipped and use up no number: "A,,B," has pieces A, empty, B and empty, which
// give id 0 for A and id 1 for B.
TEST(MakeCategoryTest, SplitsAtEveryComma) {
    struct Case {
        const char* text;
        int result;
        std::vector<std::string> texts;
    } const cases[] = {
        {"A,,B,", 0, {"A", "B"}},
        {",A B , C", 0, {"A B ", " C"}}, // not trimmed
        {",,", 0, {}},
        {"", 1, {}},
        {"\x82\xa0,\x82\xa2", 0, {"\x82\xa0", "\x82\xa2"}},
    };
    for (const Case& c : cases) {
        // Two value lists are passed so that the test can see each value written to both.
        Outputs out(2);
        EXPECT_EQ(CQDEIGetInfo().MakeCategory(LUMCString(c.text), &out.ids, &out.lists, &out.names, &out.flags),
                  c.result)
            << c.text;
        EXPECT_EQ(out.Texts(0), c.texts) << c.text;
        EXPECT_EQ(out.Texts(1), c.texts) << c.text << ": every display column is labelled";
        // The expected records count up from 0 with flag 1 and an empty name, whatever the text of
        // the value.
        std::string records;
        for (size_t k = 0; k < c.texts.size(); ++k)
            records += std::to_string(k) + "/1/;";
        EXPECT_EQ(out.Records(), records) << c.text;
    }
    Outputs none(0);
    EXPECT_EQ(CQDEIGetInfo().MakeCategory(LUMCString("A"), &none.ids, &none.lists, &none.names, &none.flags), 1);
    EXPECT_EQ(none.ids.GetSize(), 0) << "no value list: nothing changed";
}

TEST_F(CategoryListTest, TheAllValueColumnOpensWithItsNames) {
    AnswerRule open("open", kColumnOpenOp);
    Opened(open, 1);
    StartServer(open.str() + Reading("first", 1, {Category(5, 0, "A")}) + OkClose());
    Outputs out(1);
    // The qualified name goes into the request as two fields, split at the dot, and the second
    // name is sent whole.
    EXPECT_EQ(info_.GetCateInfoDataAllValue(cv(), &messages_, Columns({1}), 40, "DREXWDB.R4001", "SHOPS.SHOP_ID", 3, 2,
                                            LUMCString("K"), &out.ids, &out.lists, &out.names, &out.flags),
              CQDEIGetInfo::kCategoriesRead)
        << Message();
    EXPECT_EQ(out.Texts(0), (std::vector<std::string>{"A"}));
    // The key takes 4 + 40 + 40 + 80 = 164 bytes, so the four words after it start at 488 and the
    // text at 504.
    const std::string key = Le32(40) + Field("DREXWDB", 40) + Field("R4001", 40) + Field("SHOPS.SHOP_ID", 80);
    // The column number 40 stands where a control point would in the read request, while the
    // display column 1 follows it.
    const std::vector<std::string> expected = {
        RequestBlock(kColumnOpenOp, 509, {{324, key + Le32(8001) + Le32(3) + Le32(2) + Le32(1) + "K"}}),
        RequestBlock(kReadOp, 436, {{324, Le32(40) + Le32(1) + Le32(kListId)}}),
        RequestBlock(kCloseOp, 436, {{332, Le32(kListId)}}),
    };
    EXPECT_EQ(DictionaryBlocks(), expected);
    // Names the request cannot hold: nothing sent.
    EXPECT_EQ(info_.GetCateInfoDataAllValue(cv(), &messages_, Columns({1}), 40, ("S." + std::string(40, 't')).c_str(),
                                            "", 3, 2, LUMCString("K"), &out.ids, &out.lists, &out.names, &out.flags),
              CQDEIGetInfo::kCategoriesFailed);
    EXPECT_EQ(DictionaryBlocks().size(), expected.size());
}

// The all-value column reads as a control point does: a failed reading gives 1 with its message
// and the list is still closed.
TEST_F(CategoryListTest, AFailingReadingOfAnAllValueColumn) {
    AnswerRule open("open", kColumnOpenOp);
    Opened(open, 1);
    // No match on the column is needed, since one display column means one reading.
    AnswerRule reading("first", kReadOp);
    reading.Answer(400).ServerError(16, "LUM00016E", "reading lost");
    StartServer(open.str() + reading.str() + OkClose());
    Outputs out(1);
    EXPECT_EQ(info_.GetCateInfoDataAllValue(cv(), &messages_, Columns({1}), 40, "DREXWDB.R4001", "SHOPS.SHOP_ID", 3, 2,
                                            LUMCString("K"), &out.ids, &out.lists, &out.names, &out.flags),
              CQDEIGetInfo::kCategoriesFailed);
    EXPECT_EQ(Message(), "LUM00016E\nreading lost");
    EXPECT_EQ(out.Records(), "");
    EXPECT_EQ(Closes(), 1u);
}

// A record is 4 + 84 + 21 * 4 = 172 bytes. The kind goes in as value 5, and the others run from
// 101 to 121, so reading the wrong value would add no kind: those up to 4 and 7 are the ones
// accepted.
std::string TemplateRecord(uint32_t id, const std::string& name, uint32_t kind) {
    std::string r = Le32(id) + Field(name, 84);
    for (uint32_t i = 1; i <= 21; ++i)
        r += Le32(i == 5 ? kind : 100 + i);
    return r;
}

TEST_F(CategoryListTest, TheTimeTemplateSendsItsNumbersReversed) {
    AnswerRule rule("template", kTemplateOp);
    const std::string records =
        TemplateRecord(11, "First half", 2) + TemplateRecord(12, "Week", 5) + TemplateRecord(13, "Day", 7);
    // Three records of 172 bytes behind 48 bytes make a block of 564; the word at 44 is their
    // number.
    rule.Sub(1).Block(static_cast<uint32_t>(48 + records.size())).I16(36, 0).U32(40, 0).U32(44, 3).Bytes(48, records);
    // The second answer is the failure that the MFC form meets further down.
    rule.Then().Compact(66, 36, 8, 52, "LUM00008E", 62, "gone");
    StartServer(rule.str());
    InfoNumberList ids;
    StringList names;
    Kinds kinds;
    ids.Add(1);
    // The call passes 1 and then 70, while the request block checked below carries 70 before 1.
    EXPECT_EQ(info_.GetCategoryTimeTemplate(cv(), &messages_, 1, 70, &ids, &names, &kinds), 1) << Message();
    ASSERT_EQ(ids.GetSize(), 3);
    EXPECT_EQ(ids.GetAt(1), 12u);
    EXPECT_STREQ(names.GetAt(1), "Week");
    // The kinds do not run parallel to the ids: kinds 2 and 7 belong to ids 11 and 13, so index 1
    // means Day here but Week in the names.
    ASSERT_EQ(kinds.GetSize(), 2) << "kind 5 adds no kind";
    EXPECT_EQ(kinds.GetAt(0), 2u);
    EXPECT_EQ(kinds.GetAt(1), 7u);
    EXPECT_EQ(BlocksOf(kTemplateOp).at(0), RequestBlock(kTemplateOp, 44, {{34, Le16(1) + Le32(70) + Le32(1)}}));

    CDWordArray mfcIds;
    CStringArray mfcNames;
    CUIntArray mfcKinds;
    // The stale id must go although the read fails: the MFC form empties its arrays first and
    // copies rows into them on success alone.
    mfcIds.Add(5);
    EXPECT_EQ(info_.GetCategoryTimeTemplate(cv(), &messages_, 1, 70, &mfcIds, &mfcNames, &mfcKinds), 0);
    EXPECT_EQ(Message(), "LUM00008E\ngone");
    EXPECT_EQ(mfcIds.GetSize() + mfcNames.GetSize() + mfcKinds.GetSize(), 0) << "emptied, not filled";
}

// The time template's answer is polled for; a server that keeps it waits no longer than the
// engine's answer time-out.
class TemplateWaitTest : public CategoryListTest {
protected:
    // The rule and the later Release must use the same name, or the held answer would never be let
    // go.
    static constexpr const char* kRule = "template";

    // A template read whose answer of three records the peer holds until released; the time-out
    // message of the transport in the catalogue.
    void StartHolding() {
        // The catalogue gives the transport's error a known text, so the tests can compare the
        // whole message.
        ASSERT_TRUE(lumc::testing::WriteCatalogue(dir_.path() + "/LUM17.msg",
                                                  {{0, 'E', "transport error"}, {260, 'E', "no answer in time %1"}}));
        AnswerRule rule(kRule, kTemplateOp);
        const std::string records =
            TemplateRecord(11, "First half", 2) + TemplateRecord(12, "Week", 5) + TemplateRecord(13, "Day", 7);
        rule.Sub(1).Hold().Block(static_cast<uint32_t>(48 + records.size())).I16(36, 0).U32(44, 3).Bytes(48, records);
        StartServer(rule.str());
    }
    bool TemplateRequested() const {
        // Waits until the peer has logged the template request, but no longer than kRecordWait,
        // and gives false if it never came.
        return peer_->log().WaitFor(
            [](const serverpeer::LogRecord& r) {
                return r.kind == serverpeer::RecordKind::kBlock && r.func == 0x99999999 && r.op == kTemplateOp;
            },
            serverpeer::kRecordWait);
    }
    // Hides the fixture's category Read, so in these tests Read() is the template read into the
    // members below.
    int Read() { return info_.GetCategoryTimeTemplate(cv(), &messages_, 1, 70, &ids_, &names_, &kinds_); }

    InfoNumberList ids_;
    StringList names_;
    Kinds kinds_;
};

TEST_F(TemplateWaitTest, AKeptAnswerEndsAtTheAnswerTimeOut) {
    constexpr int kTimeoutMs = 300;
    env_.Set("QD_ANSWER_TIMEOUT", std::to_string(kTimeoutMs));
    StartHolding();
    // This stale id checks that a timed-out read still leaves the outputs empty.
    ids_.Add(1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Read(), 0);
    // Just a lower bound is checked, as the time beyond the limit depends on the machine.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kTimeoutMs));
    // The number takes the place of %1 in hexadecimal: 274c is 10060.
    EXPECT_EQ(Message(), "no answer in time 274c") << "a lost connection's time-out, error 10060";
    EXPECT_EQ(ids_.GetSize() + names_.GetSize() + kinds_.GetSize(), 0);
    // The read polls by repeating the same client call, yet those calls must put one request on
    // the wire.
    EXPECT_EQ(BlocksOf(kTemplateOp).size(), 1u) << "sent once, not again";
    // The request given up stays no longer queued: the connection is lost, so the next read fails
    // at once the same way, and nothing goes out even once the kept answer comes.
    EXPECT_EQ(Read(), 0);
    EXPECT_EQ(Message(), "no answer in time 274c");
    peer_->Release(kRule);
    EXPECT_EQ(Read(), 0);
    EXPECT_EQ(Message(), "no answer in time 274c");
    EXPECT_EQ(BlocksOf(kTemplateOp).size(), 1u);
}

TEST_F(TemplateWaitTest, AnAnswerThatComesIsReadWhole) {
    env_.Set("QD_ANSWER_TIMEOUT", std::nullopt); // a minute
    StartHolding();
    // Read blocks this thread while it polls, so another one has to release the answer. If the
    // request never arrives, nothing is released and the read ends at its time-out.
    std::thread release([&] {
        if (TemplateRequested())
            peer_->Release(kRule);
    });
    const int result = Read();
    // The join comes first because the thread uses the fixture, and destroying a std::thread that
    // is still joinable ends the program.
    release.join();
    EXPECT_EQ(result, 1) << Message();
    EXPECT_EQ(Values(ids_), (std::vector<unsigned long>{11, 12, 13}));
    EXPECT_EQ(Texts(names_), (std::vector<std::string>{"First half", "Week", "Day"}));
    EXPECT_EQ(Values(kinds_), (std::vector<unsigned long>{2, 7}));
}

TEST_F(CategoryListTest, OldTimeCodesGiveTimeViews) {
    // No rules are needed: the client works these codes out itself, as the empty block list at the
    // end confirms.
    StartServer();
    uint32_t view = 0, second = 9;
    // View 70 with code 3 gives 73. The second output starts at 9 to show that its 0 was really
    // written.
    EXPECT_EQ(info_.GetViewIDTimeFromOld(cv(), &messages_, 70, 3, &view, &second), 1);
    EXPECT_EQ(view, 73u);
    EXPECT_EQ(second, 0u);
    // Code 5 is refused. The outputs are written from locals after a success only, so the view
    // keeps its 73.
    EXPECT_EQ(info_.GetViewIDTimeFromOld(cv(), &messages_, 70, 5, &view, &second), 0);
    EXPECT_EQ(view, 73u) << "left on failure";
    EXPECT_TRUE(DictionaryBlocks().empty());
}

// The MFC form: each CPtrArray element is the caller's CStringArray of one display column.
TEST_F(CategoryListTest, TheMfcFormFillsTheCallersArrays) {
    AnswerRule open("open", kOpenOp);
    // The first call gets a list of two categories and the second call an error, on the same
    // arrays.
    Opened(open, 2).Then();
    open.Answer(400).ServerError(16, "LUM00016E", "no such point");
    StartServer(open.str() + Reading("first", 1, {Category(5, 0, "S01"), Category(6, 2, "S02")}) +
                Reading("second", 2, {Category(5, 0, "Tokyo"), Category(6, 2, "Osaka")}) + OkClose());
    CStringArray first, second;
    // The stale row must be gone after the read, or the size of 2 checked below would not hold.
    first.Add("stale");
    CPtrArray lists;
    lists.Add(&first);
    lists.Add(&second);
    CDWordArray columns, ids;
    columns.Add(1);
    columns.Add(2);
    CStringArray names;
    CWordArray flags;
    EXPECT_EQ(info_.GetCateInfo(cv(), &messages_, columns, kPoint, 3, 2, CString("K"), &ids, &lists, &names, &flags),
              CQDEIGetInfo::kCategoriesRead)
        << Message();
    ASSERT_EQ(first.GetSize(), 2);
    EXPECT_STREQ(first.GetAt(1), "S02");
    ASSERT_EQ(second.GetSize(), 2);
    EXPECT_STREQ(second.GetAt(0), "Tokyo");
    ASSERT_EQ(ids.GetSize(), 2);
    EXPECT_EQ(ids.GetAt(1), 6u);
    EXPECT_EQ(flags.GetAt(1), 2);
    EXPECT_EQ(names.GetSize(), 2);
    // The read works on lists of its own and copies the texts back through these pointers, so the
    // pointer array keeps its two entries.
    EXPECT_EQ(lists.GetSize(), 2) << "the entries are the caller's";

    EXPECT_EQ(info_.GetCateInfo(cv(), &messages_, columns, kPoint, 3, 2, CString("K"), &ids, &lists, &names, &flags),
              CQDEIGetInfo::kCategoriesFailed);
    // The rows of the first call are gone as well: the MFC form empties all five arrays before it
    // asks and fills them only when categories were read.
    EXPECT_EQ(ids.GetSize() + names.GetSize() + flags.GetSize() + first.GetSize() + second.GetSize(), 0);
}

} // namespace
} // namespace lumi::testing
