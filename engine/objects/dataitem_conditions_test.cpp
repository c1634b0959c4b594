// The conditions of the data-item interface: the nine arguments turned into the item's stored codes
// and back, the refusals and what they leave stored, the having condition, the display texts, the
// comma helpers and the conditions read from a condition file.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "dataitem_test_support.h"
#include "mfc_types.h"

namespace {

using lumo::testing::DataItemObject;
using lumo::testing::kCharColumn;
using lumo::testing::kDecimalColumn;
using lumo::testing::kFormCount;
using lumo::testing::kFormMax;
using lumo::testing::kFormNop;
using lumo::testing::RaisedBy;
using lumo::testing::StringArray;

// The test looks up trace records by these numbers. A completed ChangeCondition call leaves three
// of them, a refused one also three, with the error in place of the exit.
constexpr unsigned kChangeCondition = 4012;
constexpr unsigned kGetConditionString = 4065;

// The nine arguments of a condition, strings as standard strings.
struct Condition {
    // Not explicit and defaulted from the second argument on, so the case tables can write {4} for
    // a bare NULL condition, and Condition() is the all-zero, all-empty answer of a failed read.
    Condition(int kind_ = 0, std::string values_ = "", int listOp_ = 0, int negation_ = 0, int rangeKind_ = 0,
              int op1_ = 0, std::string value1_ = "", int op2_ = 0, std::string value2_ = "")
        : kind(kind_), values(std::move(values_)), listOp(listOp_), negation(negation_), rangeKind(rangeKind_),
          op1(op1_), value1(std::move(value1_)), op2(op2_), value2(std::move(value2_)) {}
    int kind;
    std::string values;
    int listOp, negation, rangeKind, op1;
    std::string value1;
    int op2;
    std::string value2;
    // All nine arguments count, also those a condition does not use: a range with only its first
    // side still has to read back operator 1 for the second.
    bool operator==(const Condition& o) const {
        return kind == o.kind && values == o.values && listOp == o.listOp && negation == o.negation &&
               rangeKind == o.rangeKind && op1 == o.op1 && value1 == o.value1 && op2 == o.op2 && value2 == o.value2;
    }
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Condition; without it a failed comparison would print raw bytes.
void PrintTo(const Condition& c, std::ostream* out) {
    *out << c.kind << " [" << c.values << "] " << c.listOp << " " << c.negation << " " << c.rangeKind << " " << c.op1
         << " [" << c.value1 << "] " << c.op2 << " [" << c.value2 << "]";
}

// Goes through the const char* form, which wraps the texts and calls the engine form. It can only
// pass empty texts, not null ones, so the null case needs a direct call.
void Change(CDataItem& item, const Condition& c) {
    item.ChangeCondition(c.kind, c.values.c_str(), c.listOp, c.negation, c.rangeKind, c.op1, c.value1.c_str(), c.op2,
                         c.value2.c_str());
}
// Uses the standard-string form, which reads into fresh engine strings. A text the engine form
// leaves untouched therefore arrives here as empty.
Condition Read(CDataItem& item) {
    Condition c;
    item.GetCondition(&c.kind, &c.values, &c.listOp, &c.negation, &c.rangeKind, &c.op1, &c.value1, &c.op2, &c.value2);
    return c;
}
void ChangeHaving(CDataItem& item, const Condition& c) {
    item.ChangeHavingCondition(c.kind, c.values.c_str(), c.listOp, c.negation, c.rangeKind, c.op1, c.value1.c_str(),
                               c.op2, c.value2.c_str());
}
Condition ReadHaving(CDataItem& item) {
    Condition c;
    item.GetHavingCondition(&c.kind, &c.values, &c.listOp, &c.negation, &c.rangeKind, &c.op1, &c.value1, &c.op2,
                            &c.value2);
    return c;
}

// What the item stores of its condition before aggregation.
struct Stored {
    // The type bits differ from the interface's kind bits: here 1 is NOT NULL, 2 range, 4 list and
    // 8 NULL. Interface kind 6 (range and NULL) is thus stored as 10, and kind 7 as 14. An
    // operator of 0 marks a side that is not given.
    long long type, listKind, op1, op2;
    std::string list, value1, value2;
    bool operator==(const Stored& o) const {
        return type == o.type && listKind == o.listKind && op1 == o.op1 && op2 == o.op2 && list == o.list &&
               value1 == o.value1 && value2 == o.value2;
    }
};
void PrintTo(const Stored& s, std::ostream* out) {
    *out << "type " << s.type << " kind " << s.listKind << " ops " << s.op1 << "/" << s.op2 << " [" << s.list << "] ["
         << s.value1 << "] [" << s.value2 << "]";
}
// Reads the fields past the interface. A mistake made alike in both directions of the code tables
// would survive a round trip through Read, but not this comparison.
Stored StoredOf(DataItemObject& item) {
    DataDetailProbe in(item);
    return {in.Number("condition type"), in.Number("char data kind"), in.Number("condition op 1"),
            in.Number("condition op 2"), in.Text("char data"),        in.Text("condition value 1"),
            in.Text("condition value 2")};
}

class DataItemConditionsTest : public lumo::testing::DataItemTest {};

// Every case is checked twice, against the stored codes and against what the interface reports,
// because the two legitimately differ from the given arguments and from each other.
TEST_F(DataItemConditionsTest, ConditionsAreStoredAsTheItemsCodesAndReadBack) {
    struct Case {
        Condition given;
        Stored stored;
        Condition read;
    };
    // List cases: empty pieces vanish, so "a,,b," is stored as two entries. Operator 5 keeps "x,y"
    // as one entry. A negation other than 1 counts as negated, so 9 is stored as kind 7 and read
    // as 2. Kind 9 stores its list, yet NOT NULL stands alone and only 8 is read. Range cases:
    // inclusive and exclusive are 1 and 2 on both sides of a two-sided range, but 3 and 4 for a
    // lone first value and 4 and 3 for a lone second one. Range kind 5 sets both one-sided bits
    // and stays 5.
    const Case cases[] = {
        {{1, "a,,b,", 0, 1}, {4, 4, 0, 0, "a|b", "", ""}, {1, "a,b", 0, 1}},
        {{1, "x,y", 5, 2}, {4, 10, 0, 0, "x,y", "", ""}, {1, "x,y", 5, 2}},
        {{1, " a , b", 1, 1}, {4, 1, 0, 0, " a | b", "", ""}, {1, " a , b", 1, 1}},
        {{1, "a", 2, 2}, {4, 6, 0, 0, "a", "", ""}, {1, "a", 2, 2}},
        {{1, "a", 3, 9}, {4, 7, 0, 0, "a", "", ""}, {1, "a", 3, 2}},
        {{1, "", 5, 1}, {4, 9, 0, 0, "", "", ""}, {1, "", 5, 1}},
        {{9, "a,b", 0, 1}, {1, 4, 0, 0, "a|b", "", ""}, {8}},
        {{2, "", 0, 1, 2, 0, "10", 1, "20"}, {2, 0, 1, 2, "", "10", "20"}, {2, "", 0, 0, 2, 0, "10", 1, "20"}},
        {{2, "", 0, 1, 2, 1, "10", 0, "20"}, {2, 0, 2, 1, "", "10", "20"}, {2, "", 0, 0, 2, 1, "10", 0, "20"}},
        {{2, "", 0, 1, 1, 1, "10", 0, ""}, {2, 0, 4, 0, "", "10", ""}, {2, "", 0, 0, 1, 1, "10", 1, ""}},
        {{2, "", 0, 1, 4, 0, "", 0, "5"}, {2, 0, 0, 4, "", "", "5"}, {2, "", 0, 0, 4, 1, "", 0, "5"}},
        {{2, "", 0, 1, 5, 0, "1", 1, "9"}, {2, 0, 3, 3, "", "1", "9"}, {2, "", 0, 0, 5, 0, "1", 1, "9"}},
        {{6, "", 0, 1, 1, 0, "7", 0, ""}, {10, 0, 3, 0, "", "7", ""}, {6, "", 0, 0, 1, 0, "7", 1, ""}},
        {{7, "q", 0, 1, 4, 1, "", 1, "3"}, {14, 4, 0, 3, "q", "", "3"}, {7, "q", 0, 1, 4, 1, "", 1, "3"}},
        {{4}, {8, 0, 0, 0, "", "", ""}, {4}},
    };
    // A fresh item for each case matters: ChangeCondition writes only the parts named in the kind,
    // so a reused item would still hold the list or bounds of the case before.
    for (const Case& c : cases) {
        auto item = Item(kCharColumn);
        Change(*item, c.given);
        EXPECT_EQ(StoredOf(*item), c.stored) << ::testing::PrintToString(c.given);
        EXPECT_EQ(Read(*item), c.read) << ::testing::PrintToString(c.given);
    }
}

// Steps store as they go: a refused list or range leaves the type flags stored before it; operators
// for which the item has no code are refused before anything is stored.
TEST_F(DataItemConditionsTest, RefusalsLeaveWhatWasStoredBeforeThem) {
    // Whether the item is a character item decides which list operators it takes; a numeric one
    // accepts operator 0 alone.
    struct Case {
        bool character;
        Condition given;
        int code;
        long long typeAfter; // the stored type bits afterwards (0: nothing stored)
    };
    // In the first two cases the operator is known, so the flags are stored (4) before the numeric
    // item is refused. In the fifth, kind 3 stores flags 6 and the list, and then fails on the
    // empty first value. The last four fail in the operator check, ahead of any store: 4 and -1
    // are no list operators, 2 and 7 no bound operators. The very last uses only the second side,
    // so its first value plays no part.
    const Case cases[] = {
        {false, {1, "x,y", 5, 2}, 24, 4},
        {false, {1, "x", 1, 1}, 24, 4},
        {true, {2, "", 0, 1, 2, 0, "10", 0, ""}, 24, 2},
        {true, {2, "", 0, 1, 2, 0, "", 0, "20"}, 24, 2},
        {true, {3, "a", 0, 1, 1, 0, "", 0, ""}, 24, 6},
        {true, {2, "", 0, 1, 4, 0, "", 0, ""}, 24, 2},
        {true, {1, "a", 4, 1}, 24, 0},
        {true, {1, "a", -1, 1}, 24, 0},
        {true, {2, "", 0, 1, 2, 2, "1", 0, "2"}, 24, 0},
        {true, {2, "", 0, 1, 4, 0, "1", 7, "2"}, 24, 0},
    };
    for (const Case& c : cases) {
        auto item = Item(c.character ? kCharColumn : kDecimalColumn);
        EXPECT_EQ(RaisedBy([&] { Change(*item, c.given); }).code, c.code) << ::testing::PrintToString(c.given);
        EXPECT_EQ(DataDetailProbe(*item).Number("condition type"), c.typeAfter) << ::testing::PrintToString(c.given);
    }
    // A numeric item takes lists of operator 0 and ranges.
    auto numeric = Item(kDecimalColumn);
    // List and range together: negation 2 becomes list kind 8 and the bounds become codes 1 and 2.
    // With both sides and the list in use, all nine arguments come back as given.
    Change(*numeric, {3, "1,2", 0, 2, 2, 0, "0", 1, "9"});
    EXPECT_EQ(Read(*numeric), Condition({3, "1,2", 0, 2, 2, 0, "0", 1, "9"}));
}

// The item's database type 8 is a text database with or without the session's text-database kind.
TEST_F(DataItemConditionsTest, ATextDatabaseRefusesNullsAndPartialMatchesAlone) {
    CZovEdizSession* text = TextDatabase();
    // A null session would not fail by itself: the cases marked textSession would quietly run
    // without a session and prove nothing.
    ASSERT_NE(text, nullptr);
    struct Case {
        long long dbType;
        bool textSession;
        Condition given;
        int code;
        const char* error; // the ERROR record's text
    };
    // Operators 1, 3 and 5 are refused only when the kind is exactly 1, so the first case passes
    // with operator 1 because a range comes with it. Operator 2 passes even alone. The NULL bits
    // are tested as bits and first, so kind 9 ends in check1 although it also has a list. Code -1
    // means that nothing was raised.
    const Case cases[] = {
        {8, false, {3, "a", 1, 1, 1, 0, "b", 0, ""}, -1, nullptr},
        {8, true, {1, "a", 2, 1}, -1, nullptr},
        {8, false, {1, "a", 1, 1}, 150, "check2"},
        {8, true, {1, "a", 3, 1}, 150, "check2"},
        {8, false, {1, "a", 5, 1}, 150, "check2"},
        {8, true, {4}, 150, "check1"},
        {8, false, {9, "a", 0, 1}, 150, "check1"},
        {3, false, {12}, -1, nullptr},
    };
    for (const Case& c : cases) {
        auto item = Item(kCharColumn, c.textSession ? text : nullptr);
        // Set on the item itself, so that type 8 is tested apart from the kind of the session.
        DataDetailProbe(*item).SetNumber("database type", c.dbType);
        // Records of earlier cases stay in the trace, so only the growth can be compared.
        const std::size_t before = Records({kChangeCondition}).size();
        EXPECT_EQ(RaisedBy([&] { Change(*item, c.given); }).code, c.code) << ::testing::PrintToString(c.given);
        const auto records = Records({kChangeCondition});
        if (c.error != nullptr) {
            // A failed assertion returns here, which keeps back() from being called on an empty or
            // unrelated list. The refusal skips the exit record, so the error is the last one.
            ASSERT_EQ(records.size(), before + 3);
            EXPECT_EQ(records.back().kind, 4u);
            EXPECT_EQ(records.back().text, c.error);
            EXPECT_EQ(DataDetailProbe(*item).Number("condition type"), 0);
        }
    }
}

TEST_F(DataItemConditionsTest, AConditionGivenHereReplacesTheConditionFileAndIsTraced) {
    auto item = Item(kCharColumn, Session());
    // Only the value 1 is switched to 0 by a new condition; the value 2 set further down has to
    // survive the same call.
    item->SetUseReadCondFile(1);
    Change(*item, {1, "a", 0, 1});
    int use = -1;
    item->GetUseReadCondFile(use);
    EXPECT_EQ(use, 0);
    item->SetUseReadCondFile(2);
    Change(*item, {1, "a", 0, 1});
    item->GetUseReadCondFile(use);
    EXPECT_EQ(use, 2);

    const auto change = RecordTexts(kChangeCondition);
    // Two calls with three records each. Index 1 is the entry of the first call, with the name
    // alone, and index 2 its exit, which adds the form.
    ASSERT_EQ(change.size(), 6u);
    EXPECT_EQ(change[1], std::make_pair(1u, std::string("DataItem:Sales")));
    EXPECT_EQ(change[2], std::make_pair(2u, std::string("DataItem:Sales form:257")));
    const auto get = RecordTexts(4011);
    Read(*item);
    const auto after = RecordTexts(4011);
    ASSERT_EQ(after.size(), get.size() + 3);
    EXPECT_EQ(after.back(), std::make_pair(2u, std::string("DataItem:Sales form:257")));
}

// Without a session the dictionary cannot complete a new item's condition: nothing is reported.
TEST_F(DataItemConditionsTest, AFailedFirstUseFillReportsNoCondition) {
    auto item = Item(kDecimalColumn);
    // Start values that no successful or failed read should leave behind, so a zero below proves
    // that the call wrote it.
    int kind = -1, listOp = -1, negation = -1, rangeKind = -1, op1 = -1, op2 = -1;
    LUMCString values("old"), value1("old"), value2("old");
    item->GetCondition(&kind, &values, &listOp, &negation, &rangeKind, &op1, &value1, &op2, &value2);
    EXPECT_EQ(std::vector<int>({kind, listOp, negation, rangeKind, op1, op2}), std::vector<int>(6, 0));
    EXPECT_EQ(values.bytes() + value1.bytes() + value2.bytes(), "");

    // A range whose bounds need the method code of the dictionary.
    DataDetailProbe in(*item);
    // With the type already set, the type query succeeds and the failure comes only from fetching
    // the bounds. GetCondition has by then filled the range kind and operators and must reset
    // them.
    in.SetNumber("condition type", 2);
    in.SetNumber("form", 0);
    in.SetText("condition value 1", "10");
    // The stored "10" must not leak out: a range that cannot be read completely is reported as no
    // condition at all.
    EXPECT_EQ(Read(*item), Condition());
    // The having condition has its own type field but shares the form, so the same failure is
    // reached through GetDataDetailHaving.
    in.SetNumber("having condition type", 2);
    EXPECT_EQ(ReadHaving(*item), Condition());
}

// The other string forms convert and behave as the engine form; the standard-string form answers
// empty texts for what the condition does not hold.
TEST_F(DataItemConditionsTest, TheStringFormsConvertAndCallTheEngineForm) {
    auto byMfc = Item(kCharColumn);
    // List and range in one call, with distinct texts, so that arguments swapped on the way to the
    // engine form would change the stored fields.
    byMfc->ChangeCondition(3, CString("a,b"), 1, 2, 1, 1, CString("k"), 0, CString(""));
    auto byEngine = Item(kCharColumn);
    byEngine->ChangeCondition(3, LUMCString("a,b"), 1, 2, 1, 1, LUMCString("k"), 0, LUMCString(""));
    EXPECT_EQ(StoredOf(*byMfc), StoredOf(*byEngine));
    auto byText = Item(kCharColumn);
    byText->ChangeCondition(1, nullptr, 0, 1, 0, 0, nullptr, 0, nullptr); // no texts count as empty
    EXPECT_EQ(StoredOf(*byText).list, "");

    int kind = 0, listOp = 0, negation = 0, rangeKind = 0, op1 = 0, op2 = 0;
    // Unlike the engine form, the MFC form overwrites all three texts, since it converts from its
    // own engine strings.
    CString values("old"), value1("old"), value2("old");
    byMfc->GetCondition(&kind, &values, &listOp, &negation, &rangeKind, &op1, &value1, &op2, &value2);
    EXPECT_EQ(std::string(static_cast<const char*>(values)), "a,b");
    EXPECT_EQ(std::string(static_cast<const char*>(value1)), "k");
    EXPECT_EQ(std::string(static_cast<const char*>(value2)), "");

    LUMCString engineValues("old"), engine1("old"), engine2("old");
    // NOT NULL is answered without touching the text arguments, which is the path where the engine
    // form and the wrappers differ.
    byEngine->ChangeCondition(8, LUMCString(""), 0, 1, 0, 0, LUMCString(""), 0, LUMCString(""));
    byEngine->GetCondition(&kind, &engineValues, &listOp, &negation, &rangeKind, &op1, &engine1, &op2, &engine2);
    EXPECT_EQ(kind, 8);
    EXPECT_EQ(engineValues.bytes(), "old"); // the engine form writes only what it reads
    EXPECT_EQ(Read(*byEngine), Condition({8}));
}

// The having condition knows operator 0 only: any other is refused even where the condition before
// aggregation has a code for it.
TEST_F(DataItemConditionsTest, TheHavingConditionTakesEqualityListsAndRanges) {
    struct Case {
        Condition given;
        int code;
        Condition read;
    };
    // In the {6, ..., 4, 0, "", 1, "5"} case only the second side is used: operator 1 is stored as
    // 3, and the unused first operator, given as 0, reads back as 1. The refused cases leave their
    // last member unused, as nothing is read after a refusal.
    const Case cases[] = {
        {{1, "3,,4", 0, 1}, -1, {1, "3,4", 0, 1}},
        {{1, "3", 0, 2}, -1, {1, "3", 0, 2}},
        {{2, "", 0, 1, 2, 0, "1", 1, "5"}, -1, {2, "", 0, 0, 2, 0, "1", 1, "5"}},
        {{6, "", 0, 1, 4, 0, "", 1, "5"}, -1, {6, "", 0, 0, 4, 1, "", 1, "5"}},
        {{8}, -1, {8}},
        {{16}, -1, {16}},
        {{1, "a", 1, 1}, 24, {}},
        {{1, "a", 5, 1}, 24, {}},
        {{2, "", 0, 1, 2, 0, "1", 0, ""}, 24, {}},
    };
    for (const Case& c : cases) {
        // A numeric item, because a character item is refused unless its method is one of the few
        // allowed for text.
        auto item = Item(kDecimalColumn);
        EXPECT_EQ(RaisedBy([&] { ChangeHaving(*item, c.given); }).code, c.code) << ::testing::PrintToString(c.given);
        if (c.code == -1) {
            EXPECT_EQ(ReadHaving(*item), c.read) << ::testing::PrintToString(c.given);
            // Kind 16 switches the condition off, and it is still a readable answer: the item
            // reports 16 and not 0.
            EXPECT_EQ(DataDetailProbe(*item).Number("having"), c.given.kind == 16 ? 0 : 1);
        }
    }
}

TEST_F(DataItemConditionsTest, TheHavingConditionDependsOnTheMethodAndTheItem) {
    // A NOP item keeps none: nothing changes.
    auto nop = Item(kDecimalColumn);
    // The method is derived from the form, so setting the form is enough to make this a NOP item.
    // The call then returns early without raising, ahead of the type and operator checks.
    DataDetailProbe(*nop).SetNumber("form", kFormNop);
    ChangeHaving(*nop, {1, "3", 0, 1});
    EXPECT_EQ(DataDetailProbe(*nop).Number("having"), 0);
    EXPECT_EQ(DataDetailProbe(*nop).Text("having char data"), "");

    auto calculated = CalculatedItem();
    EXPECT_EQ(RaisedBy([&] { ChangeHaving(*calculated, {1, "3", 0, 1}); }).code, 19);

    auto maxText = Item(kCharColumn);
    // Maximum on a text column is not among the allowed methods, and reading is refused by the
    // same test as changing.
    DataDetailProbe(*maxText).SetNumber("form", kFormMax);
    EXPECT_EQ(RaisedBy([&] { ChangeHaving(*maxText, {1, "3", 0, 1}); }).code, 19);
    EXPECT_EQ(RaisedBy([&] { ReadHaving(*maxText); }).code, 19);

    auto countText = Item(kCharColumn);
    DataDetailProbe(*countText).SetNumber("form", kFormCount);
    ChangeHaving(*countText, {1, "3", 0, 1});
    EXPECT_EQ(ReadHaving(*countText), Condition({1, "3", 0, 1}));
    // The list stored just before may remain in the item; the read answers 16 first and never gets
    // to it.
    ChangeHaving(*countText, {16});
    EXPECT_EQ(ReadHaving(*countText), Condition({16}));
}

// The translating forms keep the refusal's message and code; the flag is on only with a message.
TEST_F(DataItemConditionsTest, TheHavingFormsTranslateTheirRefusals) {
    auto item = Item(kDecimalColumn);
    const auto raised = RaisedBy([&] { ChangeHaving(*item, {1, "a", 1, 1}); });
    EXPECT_EQ(raised.code, 24);
    EXPECT_EQ(raised.message, "");
    EXPECT_FALSE(raised.onServer);
}

TEST_F(DataItemConditionsTest, TheDisplayTextsAreTheItemsFootStrings) {
    auto item = Item(kCharColumn, Session());
    DataDetailProbe(*item).SetNumber("form", kFormCount); // a having condition needs a counting method
    Change(*item, {1, "ab,cd", 2, 1});
    LUMCString foot;
    // The limit of 1024 and the false flag have to match those inside GetConditionString, or the
    // two texts could differ for a reason that is no fault.
    item->GetFootString(&foot, 1024, false);
    std::string text = "old";
    item->GetConditionString(&text);
    EXPECT_EQ(text, foot.bytes());
    // Without this the comparison above would also hold for two empty texts.
    EXPECT_FALSE(text.empty());
    const auto records = RecordTexts(kGetConditionString);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2], std::make_pair(2u, "Condition=" + text));

    // An interface object that is not the implementation has no text.
    class OtherItem : public CDataItem {};
    // The class derives from the interface only, so the kind test fails and the cast to the
    // implementation is not made.
    OtherItem other;
    other.GetConditionString(&text);
    EXPECT_EQ(text, "");
    const auto otherRecords = RecordTexts(kGetConditionString);
    // Three records from the first call and four from this one, which has both an error and an
    // exit. The error is the third of the four, at index 3 + 2 = 5.
    ASSERT_EQ(otherRecords.size(), 7u);
    EXPECT_EQ(otherRecords[5], std::make_pair(4u, std::string("This is not CQDELDataDetailObjectNew")));

    ChangeHaving(*item, {2, "", 0, 1, 2, 0, "1", 1, "5"});
    LUMCString having;
    // Again the same limit, 256, as in the method under test.
    item->GetFootStringHaving(&having, 256);
    std::string standard = "old";
    CString mfc("old");
    item->GetHavingConditionString(&standard);
    item->GetHavingConditionString(&mfc);
    EXPECT_EQ(standard, having.bytes());
    EXPECT_EQ(std::string(static_cast<const char*>(mfc)), having.bytes());
}

TEST_F(DataItemConditionsTest, PartitionStringByCommaSplitsOutsideDoubleByteCharacters) {
    // The expectations hold only where the ANSI code page treats 0x81, 0x94 and 0x8F as lead
    // bytes.
    const std::string sales = "\x94\x84\x8F\xE3"; // a Shift_JIS word of two characters
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    };
    // The index moves on only for a piece that is not empty, so ",a,,b," fills two entries without
    // gaps, and blanks are kept. In "x\x81,y,z" the first comma is a trail byte, so the first cut
    // is at the second one. A lead byte at the very end has no partner and must not be read past.
    const Case cases[] = {
        {",", {}},
        {"a", {"a"}},
        {",a,,b,", {"a", "b"}},
        {" a , b ", {" a ", " b "}},
        {sales + "," + sales + "x", {sales, sales + "x"}},
        // the byte behind a lead byte belongs to the character, even a comma
        {"x\x81,y,z", {"x\x81,y", "z"}},
        {"a\x81", {"a\x81"}},
    };
    auto item = Item(kCharColumn);
    for (const Case& c : cases) {
        StringArray values;
        // The answer is the size of the array, which equals the number of pieces only because the
        // array starts empty.
        EXPECT_EQ(item->PartitionStringByComma(LUMCString(c.text), values), static_cast<int>(c.pieces.size()))
            << c.text;
        EXPECT_EQ(Bytes(values), c.pieces) << c.text;
    }
    // The pieces overwrite the array from its start; an empty text leaves it as it was.
    StringArray values;
    values.Add(LUMCString("1"));
    values.Add(LUMCString("2"));
    values.Add(LUMCString("3"));
    // An empty text returns 0 and not the size, which is still 3 here; the next call finds one
    // piece and answers 3.
    EXPECT_EQ(item->PartitionStringByComma(LUMCString(""), values), 0);
    EXPECT_EQ(item->PartitionStringByComma(LUMCString("q"), values), 3);
    EXPECT_EQ(Bytes(values), std::vector<std::string>({"q", "2", "3"}));

    LUMCString joined("old");
    EXPECT_EQ(item->ConnectionStringByComma(values, joined), 5);
    EXPECT_EQ(joined.bytes(), "q,2,3");
    StringArray none;
    // Joining nothing still assigns the text, so the earlier "q,2,3" is gone.
    EXPECT_EQ(item->ConnectionStringByComma(none, joined), 0);
    EXPECT_EQ(joined.bytes(), "");
}

// ---- Conditions from a condition file -------------------------------------------------------------

class DataItemConditionFileTest : public lumo::testing::DataItemTest {
protected:
    std::string WriteFile(const std::string& name, const std::string& bytes) {
        const std::string path = dir_.Path(name);
        // Binary mode keeps the line ends as given on every platform. The temporary stream is
        // closed at the end of the statement, so the file is complete before its path is used.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

TEST_F(DataItemConditionFileTest, TheImportedSettingsAreCheckedAndKept) {
    auto item = Item(kCharColumn, Session());
    const std::string path = WriteFile("values.csv", "b\na\nb\n");
    item->SetImportedChangeCondition(path.c_str(), 1, 0, 1);
    std::string readPath = "old";
    int start = -1, end = -1, column = -1;
    item->GetImportedChangeCondition(&readPath, &start, &end, &column);
    EXPECT_EQ(readPath, path);
    EXPECT_EQ(std::vector<int>({start, end, column}), std::vector<int>({1, 0, 1}));

    // The last line lies before the first. The check runs ahead of the store, so the earlier path
    // is still reported afterwards.
    const auto refused = RaisedBy([&] { item->SetImportedChangeCondition("/elsewhere.csv", 5, 4, 1); });
    EXPECT_EQ(refused.code, 38);
    EXPECT_EQ(refused.message, "message 128");
    item->GetImportedChangeCondition(&readPath, &start, &end, &column);
    EXPECT_EQ(readPath, path);
    // The null path is turned into an empty text first and refused as such.
    EXPECT_EQ(RaisedBy([&] { item->SetImportedChangeCondition(nullptr, 1, 0, 1); }).message, "message 125");

    EXPECT_EQ(item->ImportedAgreementKey("x", path, 1, 0, 1, 4), "x,a,b");
    EXPECT_EQ(item->ImportedAgreementKey("", path, 2, 2, 1, 4), "a");
}

// The values of every execution are read again; together they must fit into a command.
TEST_F(DataItemConditionFileTest, TheValuesAtExecutionTimeHaveALimit) {
    auto item = Item(kCharColumn, Session());
    // Lengths plus one each: 10001 + 10001 + 9999 = 30001.
    const std::string fits = WriteFile("fits.csv", std::string(10000, 'a') + "\n" + std::string(10000, 'b') + "\n" +
                                                       std::string(9998, 'c') + "\n");
    // One byte more than the file that fits: 10001 + 10001 + 10000 = 30002. The test is for
    // greater than 30001, so the sum of exactly 30001 above still passes.
    const std::string over = WriteFile("over.csv", std::string(10000, 'a') + "\n" + std::string(10000, 'b') + "\n" +
                                                       std::string(9999, 'c') + "\n");

    item->SetImportedChangeCondition(fits.c_str(), 1, 0, 1);
    // The settings alone do not cause a read; the execution step returns at once unless this value
    // is 1.
    item->SetUseReadCondFile(1);
    item->SetConditonAtExecutionTime();
    StringArray values;
    item->GetConditionStringsAtExecutionTime(values);
    ASSERT_EQ(values.GetSize(), 3);
    EXPECT_EQ(values.GetAt(2).GetLength(), 9998);

    item->SetImportedChangeCondition(over.c_str(), 1, 0, 1);
    // The limit is checked while the values are collected and before they are handed to the item,
    // which is why the previous ones survive.
    const auto refused = RaisedBy([&] { item->SetConditonAtExecutionTime(); });
    EXPECT_EQ(refused.code, 38);
    EXPECT_FALSE(refused.onServer);
    EXPECT_EQ(refused.message, "message 131");
    item->GetConditionStringsAtExecutionTime(values);
    ASSERT_EQ(values.GetSize(), 3); // those of the previous execution
    EXPECT_EQ(values.GetAt(2).GetLength(), 9998);

    // Without the file in use nothing is read, not even a missing file.
    item->SetImportedChangeCondition(dir_.Path("missing.csv").c_str(), 1, 0, 1);
    // With 2 the step returns before it looks at the path; set back to 1, the same path raises.
    item->SetUseReadCondFile(2);
    item->SetConditonAtExecutionTime();
    item->SetUseReadCondFile(1);
    EXPECT_EQ(RaisedBy([&] { item->SetConditonAtExecutionTime(); }).message, "message 119");
}

} // namespace
