// The layout checks over loopback against the peer: the evaluation of a table's control points
// (3212) with its duplicate map, and the existence checks of control points (1317) and data items
// (1209), with refusals and failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access_test_support.h"
#include "serveraccess/checkcol.h"
#include "serveraccess/getinfo.h"

namespace lumi::testing {
namespace {

using IdList = CQDEICheckCol::IdList;
using FlagList = CQDEICheckCol::FlagList;
using StringList = CQDEICheckCol::StringList;

// The same code names an operation in the AnswerRule that replies to it and in BlocksOf, which
// fetches the request blocks sent for it.
constexpr uint16_t kEvalOp = 3212;
constexpr uint16_t kPointCheckOp = 1317;
constexpr uint16_t kItemCheckOp = 1209;

// Builds the head of a check request, 40 + 40 + 4 = 84 bytes. The tests place it at offset 324, so
// the records behind it start at 408. The count is that of the records sent, not of the input
// positions.
std::string TableKey(const std::string& schema, const std::string& table, uint32_t count) {
    return Field(schema, 40) + Field(table, 40) + Le32(count);
}

// ---- the evaluation of control points -------------------------------------------------------------

struct Input {
    IdList ids;
    StringList names;
    // Fills both lists together, because CheckCol pairs them by position. Repeated pairs are kept,
    // since the duplicate handling is what some tests are after.
    Input(const std::vector<std::pair<unsigned long, std::string>>& pairs) {
        for (const auto& [id, name] : pairs) {
            ids.Add(id);
            names.Add(LUMCString(name.c_str()));
        }
    }
};

struct Verdicts {
    FlagList verdicts;
    IdList values, numbers;
    StringList first, second, third;
    // Plants leftovers in two of the lists. A CheckCol that appended without emptying its outputs
    // would show 99 or "stale" ahead of the answers.
    Verdicts() {
        verdicts.Add(99);
        first.Add(LUMCString("stale"));
    }
    int Call(CQDEICheckCol& check, void* cv, CQDEDRegisterMessage* m, const Input& in, const char* table = "S1.T1") {
        return check.CheckCol(cv, m, in.ids, in.names, table, &verdicts, &values, &first, &second, &numbers, &third);
    }
    // The sizes in the argument order of CheckCol, so that one comparison with six equal numbers
    // shows the lists are parallel.
    std::vector<int> Sizes() const {
        return {verdicts.GetSize(), values.GetSize(),  first.GetSize(),
                second.GetSize(),   numbers.GetSize(), third.GetSize()};
    }
};

// An evaluation item as the client sends it (id and name only) and as the server answers it.
std::string SentItem(uint32_t id, const std::string& name) {
    // The id takes bytes 0 to 3, twelve zero bytes stand where the answer has its numbers, and the
    // name fills bytes 16 to 95. The rest is zero up to the record's 300 bytes, because the client
    // clears a whole record before it sets id and name.
    std::string item = Le32(id) + std::string(12, '\0') + Field(name, 80);
    item.resize(300, '\0');
    return item;
}
// 16 + 80 + 80 + 40 + 4 + 80 = 300 bytes, as long as a sent record. The tag and the value mark
// every output: "a" and 50 give a1, a2, a3 and 1050, so a mixed-up list or record shows in the
// comparison. ROUTE sits in the name field, which CheckCol does not read back.
std::string AnsweredItem(uint32_t id, uint32_t verdict, uint32_t value, const std::string& tag) {
    return Le32(id) + Le32(verdict) + Le32(value) + Le32(0) + Field("ROUTE", 80) + Field(tag + "1", 80) +
           Field(tag + "2", 40) + Le32(value + 1000) + Field(tag + "3", 80);
}
// The answered records start at 408, the offset they have in the request, and the total length
// includes what lies before them: two records give 408 + 600 = 1008.
AnswerRule& EvalAnswer(AnswerRule& rule, const std::vector<std::string>& items) {
    std::string bytes;
    for (const auto& i : items)
        bytes += i;
    return rule.Answer(static_cast<uint32_t>(408 + bytes.size())).Bytes(408, bytes);
}

class LayoutChecksTest : public AccessTest {
protected:
    CQDEICheckCol check_;
    CQDEIGetInfo info_;
};

TEST_F(LayoutChecksTest, EachDistinctPairIsSentOnceAndEveryPositionAnswered) {
    AnswerRule eval("eval", kEvalOp);
    // The replies are used in the order they are chained, one for each call below.
    EvalAnswer(eval, {AnsweredItem(5, 1, 50, "a"), AnsweredItem(7, 0, 70, "b")}).Then();
    EvalAnswer(eval, {AnsweredItem(5, 1, 50, "a"), AnsweredItem(5, 0, 51, "c")}).Then();
    EvalAnswer(eval, {AnsweredItem(5, 7, 50, "a"), AnsweredItem(7, 1, 70, "b")});
    StartServer(eval.str());

    Verdicts out;
    // Positions 0 and 2 hold the same pair, so CheckCol notes the first positions {0, 1, 0} and
    // sends two records. Position 2 is then copied from the entries already added for position 0
    // and takes no further record from the answer.
    ASSERT_EQ(out.Call(check_, cv(), &messages_, Input({{5, "A"}, {7, "B"}, {5, "A"}})), 1) << Message();
    EXPECT_EQ(Values(out.verdicts), (std::vector<unsigned long>{1, 0, 1}));
    EXPECT_EQ(Values(out.values), (std::vector<unsigned long>{50, 70, 50}));
    EXPECT_EQ(Texts(out.first), (std::vector<std::string>{"a1", "b1", "a1"}));
    EXPECT_EQ(Texts(out.second), (std::vector<std::string>{"a2", "b2", "a2"}));
    EXPECT_EQ(Values(out.numbers), (std::vector<unsigned long>{1050, 1070, 1050}));
    EXPECT_EQ(Texts(out.third), (std::vector<std::string>{"a3", "b3", "a3"}));

    // One id with two spellings makes two keys in the map, so both are sent and each position gets
    // its own record, 50 and 51.
    Verdicts cased;
    ASSERT_EQ(cased.Call(check_, cv(), &messages_, Input({{5, "A"}, {5, "a"}})), 1) << Message();
    EXPECT_EQ(Values(cased.values), (std::vector<unsigned long>{50, 51})) << "names compared with case";

    // A verdict the server should not send is kept, so the lists stay parallel with the input.
    Verdicts odd;
    ASSERT_EQ(odd.Call(check_, cv(), &messages_, Input({{5, "A"}, {7, "B"}, {5, "A"}})), 1) << Message();
    EXPECT_EQ(Values(odd.verdicts), (std::vector<unsigned long>{7, 1, 7}));
    EXPECT_EQ(odd.Sizes(), std::vector<int>(6, 3));

    const std::string head = TableKey("S1", "T1", 2);
    // Two records of 300 bytes make the 600 in each block, and the head counts 2 even for the
    // calls with three positions.
    EXPECT_EQ(BlocksOf(kEvalOp),
              (std::vector<std::string>{
                  RequestBlock(kEvalOp, 412 + 600, {{324, head + SentItem(5, "A") + SentItem(7, "B")}}),
                  RequestBlock(kEvalOp, 412 + 600, {{324, head + SentItem(5, "A") + SentItem(5, "a")}}),
                  RequestBlock(kEvalOp, 412 + 600, {{324, head + SentItem(5, "A") + SentItem(7, "B")}})}));
    EXPECT_EQ(Message(), "");
}

TEST_F(LayoutChecksTest, EvaluationCutsNamesAndEmptiesItsOutputsOnFailure) {
    AnswerRule eval("eval", kEvalOp);
    EvalAnswer(eval, {AnsweredItem(5, 1, 50, "a")}).Then();
    eval.Answer(400).ServerError(8, "LUM0008E", "no such table").Then();
    eval.Answer(400).ServerError(8, "LUM0008E", "no such table");
    StartServer(eval.str());

    Verdicts out;
    // The name has 100 bytes and its field 80, so 79 are kept ahead of the closing zero. SALES has
    // no dot and travels as the schema with an empty table, as the comparison of sent[0] shows.
    ASSERT_EQ(out.Call(check_, cv(), &messages_, Input({{5, std::string(100, 'N')}}), "SALES"), 1) << Message();
    EXPECT_EQ(out.Sizes(), std::vector<int>(6, 1));
    // Each list still holds one entry from the call before. CheckCol empties its outputs before it
    // checks or sends anything, so a failure cannot leave old answers behind.
    EXPECT_EQ(out.Call(check_, cv(), &messages_, Input({{5, "A"}})), 0);
    EXPECT_EQ(out.Sizes(), std::vector<int>(6, 0));
    EXPECT_EQ(Message(), "LUM0008E\nno such table");

    CDWordArray ids;
    CStringArray names, first, second, third;
    CUIntArray verdicts;
    CDWordArray values, numbers;
    ids.Add(5);
    names.Add("A");
    // The MFC overload empties the caller's arrays itself and copies the engine's lists back only
    // on success, so this entry must be gone after the failure.
    verdicts.Add(9);
    EXPECT_EQ(
        check_.CheckCol(cv(), &messages_, ids, names, "S1.T1", &verdicts, &values, &first, &second, &numbers, &third),
        0);
    EXPECT_EQ(verdicts.GetSize(), 0);

    // Refused before anything is sent: names shorter than the ids, a schema over 39 characters. An
    // empty list has nothing to ask.
    Input shortNames({{5, "A"}, {7, "B"}});
    shortNames.names.RemoveAt(1);
    EXPECT_EQ(out.Call(check_, cv(), &messages_, shortNames), 0);
    EXPECT_EQ(out.Call(check_, cv(), &messages_, Input({{5, "A"}}), (std::string(40, 'S') + ".T").c_str()), 0);
    // With no ids CheckCol returns 1 before it builds a request, but only after the table name has
    // passed its check.
    EXPECT_EQ(out.Call(check_, cv(), &messages_, Input({})), 1);
    EXPECT_EQ(out.Sizes(), std::vector<int>(6, 0));

    const auto sent = BlocksOf(kEvalOp);
    // Only the first three calls reached the server. The three after them, two refused and one
    // empty, must not add a block.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0],
              RequestBlock(kEvalOp, 412 + 300, {{324, TableKey("SALES", "", 1) + SentItem(5, std::string(79, 'N'))}}));
}

// ---- existence of control points and data items ---------------------------------------------------

std::string PointAnswerItem(uint32_t result) {
    // 4 + 4 + 80 = 88 zero bytes take the place of id, kind and name, which CheckAdminPoint does
    // not read back. With the result the record has 92 bytes.
    return std::string(88, '\0') + Le32(result);
}
// The key before the result has 40 + 40 + 20 + 40 = 140 bytes, which makes a record of 144.
std::string ItemAnswerItem(uint32_t result) {
    return std::string(140, '\0') + Le32(result);
}
// The records of these replies start at 324, not at 408 as in the evaluation. Three point records
// give 324 + 276 = 600 bytes.
AnswerRule& ItemsAnswer(AnswerRule& rule, const std::vector<std::string>& items) {
    std::string bytes;
    for (const auto& i : items)
        bytes += i;
    return rule.Answer(static_cast<uint32_t>(324 + bytes.size())).Bytes(324, bytes);
}

CQDEIGetInfo::NumberList Numbers(const std::vector<unsigned long>& values) {
    CQDEIGetInfo::NumberList out;
    for (unsigned long v : values)
        out.Add(v);
    return out;
}
CQDEIGetInfo::StringList Strings(const std::vector<std::string>& texts) {
    CQDEIGetInfo::StringList out;
    for (const std::string& t : texts)
        out.Add(LUMCString(t.c_str()));
    return out;
}

TEST_F(LayoutChecksTest, ControlPointResultsAreAppendedWithUnknownAnswersAsTwo) {
    AnswerRule rule("points", kPointCheckOp);
    ItemsAnswer(rule, {PointAnswerItem(1), PointAnswerItem(3), PointAnswerItem(9)}).Then();
    rule.Answer(400).ServerError(8, "LUM0008E", "no such table");
    StartServer(rule.str());

    const auto ids = Numbers({31, 32, 33});
    const auto names = Strings({"R1", std::string(100, 'N'), ""});
    const auto kinds = Numbers({1, 2, 3});
    // The existence checks append to the caller's list where CheckCol empties its own, so the 42
    // must stay in front.
    auto results = Numbers({42});
    ASSERT_EQ(info_.CheckAdminPoint(cv(), &messages_, ids, "S1.T1", names, kinds, &results), 1) << Message();
    // The 9 lies outside 1 to 3 and is stored as 2. Every point thus gets one result, and input
    // position 2 is found at 1 + 2 = 3, behind the old entry.
    EXPECT_EQ(Values(results), (std::vector<unsigned long>{42, 1, 3, 2}));
    EXPECT_EQ(info_.CheckAdminPoint(cv(), &messages_, ids, "S1.T1", names, kinds, &results), 0);
    EXPECT_EQ(Values(results), (std::vector<unsigned long>{42, 1, 3, 2})) << "a failure leaves the list";
    EXPECT_EQ(Message(), "LUM0008E\nno such table");

    const auto item = [](uint32_t id, uint32_t kind, const std::string& name) {
        return Le32(id) + Le32(kind) + Field(name, 80) + Le32(0);
    };
    EXPECT_EQ(BlocksOf(kPointCheckOp).at(0),
              RequestBlock(kPointCheckOp, 408 + 276,
                           {{324, TableKey("S1", "T1", 3) + item(31, 1, "R1") + item(32, 2, std::string(79, 'N')) +
                                      item(33, 3, "")}}));
}

TEST_F(LayoutChecksTest, DataItemResultsAreAppendedAndUnknownAnswersSkipped) {
    AnswerRule rule("items", kItemCheckOp);
    ItemsAnswer(rule, {ItemAnswerItem(1), ItemAnswerItem(9), ItemAnswerItem(2)});
    StartServer(rule.str());

    const std::string longName(45, 'L');
    // CheckDataPoint splits each table without the length check of CheckAdminPoint, so the 45-byte
    // parts are cut, not refused. "S2" has no dot and goes out as a schema with an empty table.
    const auto tables = Strings({"S1.T1", "S2", longName + "." + longName});
    const auto names = Strings({"AMOUNT", "QUANTITY", longName});
    auto results = Numbers({42});
    ASSERT_EQ(info_.CheckDataPoint(cv(), &messages_, tables, names, &results), 1) << Message();
    // The 9 for the second item adds nothing, so the third item's 2 follows directly on the first
    // item's 1. Once an answer is skipped, results no longer match the input by position.
    EXPECT_EQ(Values(results), (std::vector<unsigned long>{42, 1, 2}));

    // The 20-byte field stays zero because CheckDataPoint sets only schema, table and name in the
    // cleared record.
    const auto key = [](const std::string& schema, const std::string& table, const std::string& name) {
        return Field(schema, 40) + Field(table, 40) + Field("", 20) + Field(name, 40) + Le32(0);
    };
    const std::string cut(39, 'L');
    EXPECT_EQ(BlocksOf(kItemCheckOp).at(0), RequestBlock(kItemCheckOp, 552 + 432,
                                                         {{324, TableKey("", "", 3) + key("S1", "T1", "AMOUNT") +
                                                                    key("S2", "", "QUANTITY") + key(cut, cut, cut)}}))
        << "the records carry their own tables, cut to 39 characters";
}

// A double-byte character across a record field's last byte is left out whole, not cut in two.
TEST_F(LayoutChecksTest, NamesAreCutAtTheirLastWholeCharacter) {
    AnswerRule points("points", kPointCheckOp);
    ItemsAnswer(points, {PointAnswerItem(1)});
    AnswerRule items("items", kItemCheckOp);
    ItemsAnswer(items, {ItemAnswerItem(1)});
    StartServer(points.str() + items.str());
    // In code page 932, 0x82 is a lead byte and 0xA0 its trail byte. Behind 78 bytes the pair
    // takes bytes 78 and 79, but the field keeps at most 79 bytes, so the cut would fall between
    // them and 78 bytes remain.
    const std::string kanji = "\x82\xa0";
    auto results = Numbers({});
    ASSERT_EQ(info_.CheckAdminPoint(cv(), &messages_, Numbers({31}), "S1.T1", Strings({std::string(78, 'N') + kanji}),
                                    Numbers({1}), &results),
              1)
        << Message();
    EXPECT_EQ(BlocksOf(kPointCheckOp).at(0), RequestBlock(kPointCheckOp, 408 + 92,
                                                          {{324, TableKey("S1", "T1", 1) + Le32(31) + Le32(1) +
                                                                     Field(std::string(78, 'N'), 80) + Le32(0)}}));
    // The same case for the 40-byte fields: 38 + 2 = 40 bytes against a limit of 39 leaves 38.
    // Schema, table and item name are each cut this way.
    const std::string name = std::string(38, 'L') + kanji;
    ASSERT_EQ(info_.CheckDataPoint(cv(), &messages_, Strings({name + "." + name}), Strings({name}), &results), 1)
        << Message();
    const std::string cut(38, 'L');
    EXPECT_EQ(BlocksOf(kItemCheckOp).at(0), RequestBlock(kItemCheckOp, 552 + 144,
                                                         {{324, TableKey("", "", 1) + Field(cut, 40) + Field(cut, 40) +
                                                                    Field("", 20) + Field(cut, 40) + Le32(0)}}));
}

// An id beyond the server's 32 bits is refused before anything is sent, not cut to another id.
TEST_F(LayoutChecksTest, IdsBeyond32BitsAreRefused) {
    StartServer();
    auto results = Numbers({});
    // The low 32 bits of this id are 0x1F, which is 31, so a plain cast would ask about another
    // point. The literal needs an unsigned long of 64 bits.
    EXPECT_EQ(info_.CheckAdminPoint(cv(), &messages_, Numbers({0x10000001FUL}), "S1.T1", Strings({"R1"}), Numbers({1}),
                                    &results),
              0);
    // The kinds go into a 32-bit field as well and pass the same check; here a cast would turn the
    // value into 1.
    EXPECT_EQ(info_.CheckAdminPoint(cv(), &messages_, Numbers({31}), "S1.T1", Strings({"R1"}), Numbers({0x100000001UL}),
                                    &results),
              0);
    Verdicts out;
    EXPECT_EQ(out.Call(check_, cv(), &messages_, Input({{0x100000005UL, "A"}})), 0);
    EXPECT_TRUE(BlocksOf(kPointCheckOp).empty());
    EXPECT_TRUE(BlocksOf(kEvalOp).empty());
}

TEST_F(LayoutChecksTest, ExistenceChecksRefuseEmptyAndShortListsWithoutAMessage) {
    StartServer();
    auto results = Numbers({42});
    const auto none = Numbers({});
    const auto noNames = Strings({});
    // An empty list is refused with 0 here, while CheckCol answers it with 1.
    EXPECT_EQ(info_.CheckAdminPoint(cv(), &messages_, none, "S1.T1", noNames, none, &results), 0);
    EXPECT_EQ(info_.CheckDataPoint(cv(), &messages_, noNames, noNames, &results), 0);
    const auto two = Numbers({1, 2});
    const auto oneName = Strings({"A"});
    EXPECT_EQ(info_.CheckAdminPoint(cv(), &messages_, two, "S1.T1", oneName, two, &results), 0);
    // The kinds must cover the ids just as the names must, since CheckAdminPoint reads all three
    // lists at the same position.
    EXPECT_EQ(info_.CheckAdminPoint(cv(), &messages_, two, "S1.T1", Strings({"A", "B"}), Numbers({1}), &results), 0);
    EXPECT_EQ(info_.CheckDataPoint(cv(), &messages_, Strings({"S.T", "S.U"}), oneName, &results), 0);
    EXPECT_EQ(info_.CheckAdminPoint(cv(), &messages_, Numbers({1}), (std::string(40, 'S') + ".T").c_str(), oneName,
                                    Numbers({1}), &results),
              0);
    // Every refusal comes before the request and before the first result is added, so the list is
    // as it was and no server message is registered.
    EXPECT_EQ(Values(results), (std::vector<unsigned long>{42}));
    EXPECT_EQ(Message(), "");
    EXPECT_TRUE(BlocksOf(kPointCheckOp).empty());
    EXPECT_TRUE(BlocksOf(kItemCheckOp).empty());
}

} // namespace
} // namespace lumi::testing
