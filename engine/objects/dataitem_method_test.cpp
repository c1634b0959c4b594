// The aggregation method of the data-item interface: the table of method codes and stored forms, the
// order of the refusals of SetAggMethod, the analyses each method allows and the detail sort option,
// on items built by the test and sessions on the analysis-server peer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dataitem_test_support.h"

namespace {

using lumo::testing::DataItemObject;
using lumo::testing::kCharColumn;
using lumo::testing::kDecimalColumn;
using lumo::testing::RaisedBy;

constexpr unsigned kGetCondition = 4011;
constexpr unsigned kMethodChangeCondition = 4012;
constexpr unsigned kMethodGetDefaultDataFormat = 4023;
constexpr unsigned kMethodGetOriginalDataFormat = 4024;
constexpr unsigned kMethodGetConditionString = 4065;
constexpr unsigned kGetAggMethod = 4029;
constexpr unsigned kSetAggMethod = 4030;

class DataItemMethodTest : public lumo::testing::DataItemTest {};

// Every interface code stores its own form and reads back as itself; the two lists are in different
// orders, so an offset conversion fails here.
TEST_F(DataItemMethodTest, EveryMethodStoresItsFormAndReadsBack) {
    // Indexed by method code: code 0 stores 257, code 1 stores 274 and code 2 goes back to 258, so
    // the second entry breaks the run. The last entry, 284, is 0x11C, the value that the page
    // operations compare with as kNopForm.
    const uint16_t forms[] = {257, 274, 258, 259, 260, 263, 261, 262, 273, 264,
                              265, 266, 267, 268, 269, 270, 271, 272, 284};
    for (int code = 0; code <= 18; ++code) {
        auto item = Item(kDecimalColumn);
        item->SetAggMethod(code);
        EXPECT_EQ(item->GetForm(), forms[code]) << code;
        // Starts at a value that is no method code, so a getter that leaves its output alone
        // cannot pass.
        int method = -5;
        item->GetAggMethod(&method);
        EXPECT_EQ(method, code);
    }
}

TEST_F(DataItemMethodTest, FormsWithoutACodeLeaveTheOutputAndCalculatedItemsAnswerExp) {
    auto item = Item(kDecimalColumn);
    // These forms fill the gap between 274 and 284 in the table of stored forms. No method code
    // stores them, so the probe writes them straight into the item.
    for (uint16_t form = 275; form <= 283; ++form) {
        DataDetailProbe(*item).SetNumber("form", form);
        int method = -5;
        item->GetAggMethod(&method);
        EXPECT_EQ(method, -5) << form;
    }
    auto calculated = CalculatedItem();
    calculated->SetORFrom(1, 1, 0); // whatever the rest of its form word
    int method = -5;
    calculated->GetAggMethod(&method);
    EXPECT_EQ(method, KEST_DATAITEM_METHOD_EXP);

    // Keeps the texts of the exit records (kind 2) and reads the trace afresh at each call, so
    // back() is the exit of the latest GetAggMethod made so far.
    const auto exits = [&] {
        std::vector<std::string> out;
        for (const auto& [kind, text] : RecordTexts(kGetAggMethod))
            if (kind == 2)
                out.push_back(text);
        return out;
    };
    ASSERT_FALSE(exits().empty());
    // The answer for a calculated item is traced by its constant's name, while the ordinary answer
    // further down is traced as a number.
    EXPECT_EQ(exits().back(), "nMethod=KEST_DATAITEM_METHOD_EXP");
    item->SetAggMethod(1);
    item->GetAggMethod(&method);
    EXPECT_EQ(exits().back(), "nMethod=1");
    const auto sets = RecordTexts(kSetAggMethod);
    ASSERT_FALSE(sets.empty());
    EXPECT_EQ(sets.front().second, "nMethod=1");
    // The argument stands in the entry record; the exit record of a successful SetAggMethod has an
    // empty text.
    EXPECT_EQ(sets.back(), std::make_pair(2u, std::string()));
}

// The checks in their order, each before anything changes.
TEST_F(DataItemMethodTest, SetAggMethodRefusesInTheOrderOfItsChecks) {
    CZovEdizSession* text = TextDatabase();
    ASSERT_NE(text, nullptr);
    // The kinds differ in what SetAggMethod looks at: column type, use in an expression, a text
    // database behind the item, and being calculated.
    enum Kind { kNumeric, kCharacter, kUsedCharacter, kTextNumeric, kTextCharacter, kCalculated };
    struct Case {
        Kind kind;
        int method;
        int code; // -1: accepted
    };
    // Rows that break two rules at once show the order. Method 19 gives 38 on a numeric item, but
    // 19 on a calculated one and 150 on a text database, so both of those checks come before the
    // range check. Method 2 on a character item gives 38, but 104 once the item is used in an
    // expression, so the use check comes before the column type check. Use does not block every
    // method: 5 is accepted on a used item, and 9 gives 38 there, not 104.
    const Case cases[] = {
        {kNumeric, 19, 38},      {kNumeric, -1, 38},       {kNumeric, 20, 38},       {kCalculated, 0, 19},
        {kCalculated, 19, 19},   {kCharacter, 3, -1},      {kCharacter, 18, -1},     {kCharacter, 0, 38},
        {kCharacter, 2, 38},     {kCharacter, 19, 38},     {kUsedCharacter, 2, 104}, {kUsedCharacter, 3, 104},
        {kUsedCharacter, 9, 38}, {kUsedCharacter, 5, -1},  {kTextCharacter, 3, 150}, {kTextCharacter, 5, -1},
        {kTextCharacter, 6, -1}, {kTextCharacter, 7, 150}, {kTextNumeric, 1, 150},   {kTextNumeric, 10, -1},
        {kTextNumeric, 11, 150}, {kTextNumeric, 19, 150},  {kTextNumeric, 0, -1},
    };
    for (const Case& c : cases) {
        // Each case builds its own item, so neither an accepted method nor a raised use count
        // reaches the next case.
        std::unique_ptr<DataItemObject> item;
        switch (c.kind) {
        case kNumeric:
            item = Item(kDecimalColumn);
            break;
        case kCharacter:
        case kUsedCharacter:
            item = Item(kCharColumn);
            // Shares the character item of the case above; the raised use count is the only
            // difference between the two kinds.
            if (c.kind == kUsedCharacter)
                item->IncrementIsUsedInExpression();
            break;
        case kTextNumeric:
            item = TextItem(kDecimalColumn, text);
            break;
        case kTextCharacter:
            item = TextItem(kCharColumn, text);
            break;
        case kCalculated:
            item = CalculatedItem();
            break;
        }
        // Read before the call so that a refusal can be shown to leave the stored form alone.
        // Accepted cases skip that comparison, because they may change the form.
        const uint16_t before = DataDetailProbe(*item).Number("form");
        EXPECT_EQ(RaisedBy([&] { item->SetAggMethod(c.method); }).code, c.code) << c.kind << " " << c.method;
        if (c.code != -1) {
            EXPECT_EQ(DataDetailProbe(*item).Number("form"), before) << c.kind << " " << c.method;
        }
    }
}

TEST_F(DataItemMethodTest, NopSwitchesTheHavingConditionOffAndSetsTheFormat) {
    auto item = Item(kDecimalColumn);
    item->ChangeHavingCondition(2, "", 0, 1, 2, 0, "10", 1, "20");
    // Without this check the zero expected after NOP would prove nothing, since the condition
    // might never have been on.
    ASSERT_EQ(DataDetailProbe(*item).Number("having"), 1);
    item->SetAggMethod(KEST_DATAITEM_METHOD_NOP);
    EXPECT_EQ(DataDetailProbe(*item).Number("having"), 0);
    int kind = 0, listOp = 0, negation = 0, rangeKind = 0, op1 = 0, op2 = 0;
    std::string values, low, high;
    item->GetHavingCondition(&kind, &values, &listOp, &negation, &rangeKind, &op1, &low, &op2, &high);
    // With the condition switched off, the getter reports kind 16 and no longer the kind 2 set
    // above.
    EXPECT_EQ(kind, 16);
    // The column keeps its type under NOP: no stored format.
    EXPECT_EQ(DataDetailProbe(*item).Number("accuracy type"), 0xFFFF);

    // Another method recomputes the stored format from the column: AVG of DECIMAL(10,2).
    item->SetAggMethod(KEST_DATAITEM_METHOD_AVG);
    int type = 0, precision = 0, scale = 0, into = 0;
    item->GetDataFormat(&type, &precision, &scale, &into);
    // From DECIMAL(10,2) the average gets two more digits of precision and two more of scale: 10
    // becomes 12 and 2 becomes 4.
    EXPECT_EQ(std::vector<int>({type, precision, scale}), std::vector<int>({2, 12, 4}));
}

TEST_F(DataItemMethodTest, CanUsePostAggregationFollowsTheMethodAndTheItem) {
    // accumulate, ratio, abc, rank, difference as a string of 0 and 1, numeric item then character item
    struct Case {
        int method;
        const char* numeric;
        const char* character;
    };
    // Example: method 3 gives "00011" for the numeric item, so only rank and difference are
    // allowed, and "00000" for the character item. Method 19 is a valid question here and allows
    // nothing, although SetAggMethod refuses it with 38.
    const Case cases[] = {
        {0, "11110", "11110"},  {1, "00010", "00010"},  {2, "00011", "00011"},  {3, "00011", "00000"},
        {4, "00011", "00010"},  {5, "11110", "11110"},  {6, "11110", "11110"},  {7, "00010", "00010"},
        {8, "11110", "11110"},  {9, "00010", "00000"},  {10, "00000", "00000"}, {14, "00000", "00000"},
        {18, "00000", "00000"}, {19, "00000", "00000"},
    };
    auto numeric = Item(kDecimalColumn);
    auto character = Item(kCharColumn);
    const auto allowed = [](DataItemObject& item, int method) {
        // All flags start true, so an analysis that is not allowed must be written as false and
        // not merely left alone.
        bool flags[5] = {true, true, true, true, true};
        item.CanUsePostAggregation(method, &flags[0], &flags[1], &flags[2], &flags[3], &flags[4]);
        std::string out;
        for (bool f : flags)
            out += f ? '1' : '0';
        return out;
    };
    for (const Case& c : cases) {
        EXPECT_EQ(allowed(*numeric, c.method), c.numeric) << c.method;
        EXPECT_EQ(allowed(*character, c.method), c.character) << c.method;
    }
    // The first values outside the accepted range 0 to 19, one on each side.
    for (int method : {20, -1}) {
        bool flags[5] = {true, true, true, true, true};
        EXPECT_EQ(RaisedBy([&] {
                      numeric->CanUsePostAggregation(method, &flags[0], &flags[1], &flags[2], &flags[3], &flags[4]);
                  }).code,
                  38);
        // The flags went in as true, so the outputs are cleared even when the call ends in a
        // refusal.
        for (bool f : flags)
            EXPECT_FALSE(f) << method;
    }
}

TEST_F(DataItemMethodTest, TheDetailSortOptionNeedsAServerOfItsVersion) {
    // The first two entries stand on both sides of the limit: 40299999 answers 2 (not usable) and
    // 40300000 answers 1 (usable). Both queries must follow the same limit.
    const std::pair<uint32_t, int> versions[] = {{40299999, 2}, {40300000, 1}, {80000000, 1}};
    for (const auto& [version, usable] : versions) {
        auto item = Item(kDecimalColumn, Session(version));
        int answer = 0, abc = 0;
        item->CanUseSortOptionForDetail(&answer);
        item->CanUseSortWithABC(&abc);
        EXPECT_EQ(answer, usable) << version;
        EXPECT_EQ(abc, usable) << version;
    }
    int answer = 0;
    Item(kDecimalColumn)->CanUseSortOptionForDetail(&answer);
    EXPECT_EQ(answer, 2); // no session, no server that offers it
}

TEST_F(DataItemMethodTest, TheSortOptionForDetailsIsOneOrTwo) {
    auto item = Item(kDecimalColumn);
    int option = 0;
    item->GetSortOptionForDetail(&option);
    // A new item that was never given an option answers 2.
    EXPECT_EQ(option, 2);
    for (int set : {1, 2}) {
        item->SetSortOptionForDetail(set);
        item->GetSortOptionForDetail(&option);
        EXPECT_EQ(option, set);
        // The interface value and the stored value differ: option 1 is stored as 1, option 2 as 0.
        EXPECT_EQ(item->GetDetailSortType(), set == 1 ? 1 : 0);
    }
    // The loop above ended with option 2, so the stored type is 0 here and must still be 0 after
    // each refusal.
    for (int bad : {0, 3}) {
        EXPECT_EQ(RaisedBy([&] { item->SetSortOptionForDetail(bad); }).code, 38);
        EXPECT_EQ(item->GetDetailSortType(), 0);
    }
}

// Calls through the stale pointer of a deleted item, as a caller holding one makes them; the
// sanitizer's own type check of the call is off, so what is checked is that nothing of the freed
// object is read.
__attribute__((no_sanitize("vptr"))) void CallStale(std::uintptr_t address, unsigned function) {
    auto* item = reinterpret_cast<CDataItem*>(address);
    int a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    std::string s1, s2, s3;
    // A code without a case here makes no call and so raises no refusal; a function added to the
    // table of the stale-item test needs its case here too.
    switch (function) {
    case kGetAggMethod:
        item->GetAggMethod(&a);
        break;
    case kSetAggMethod:
        item->SetAggMethod(0);
        break;
    case kMethodChangeCondition:
        item->ChangeCondition(1, "a", 0, 1, 0, 0, "", 0, "");
        break;
    case kGetCondition:
        item->GetCondition(&a, &s1, &b, &c, &d, &e, &s2, &f, &s3);
        break;
    case kMethodGetConditionString:
        item->GetConditionString(&s1);
        break;
    case kMethodGetDefaultDataFormat:
        item->GetDefaultDataFormat(0, 0, 0, 0, &a, &b, &c);
        break;
    case kMethodGetOriginalDataFormat:
        item->GetOriginalDataFormat(&a, &b, &c);
        break;
    }
}

TEST_F(DataItemMethodTest, TracedOperationsOnADeletedItemAreRefusedWithoutReadingIt) {
    // The second value is the whole text of the error record, compared letter by letter, so each
    // spelling must match what that function traces. GetConditionString leaves its error text
    // empty.
    const std::pair<unsigned, const char*> functions[] = {
        {kGetAggMethod, "INAVLID CALL"},
        {kSetAggMethod, "INAVLID CALL"},
        {kMethodChangeCondition, "INVALID CALL"},
        {kGetCondition, "INVALID CALL"},
        {kMethodGetConditionString, ""},
        {kMethodGetDefaultDataFormat, "INVALID CALL"},
        {kMethodGetOriginalDataFormat, "INVALID CALL"},
    };
    for (const auto& [function, error] : functions) {
        // release() hands the item over to the test, which deletes it below; if the unique_ptr
        // kept it, it would be deleted twice.
        auto* item = Item(kDecimalColumn, Session()).release();
        // Taken while the item is still alive; after the delete only this number is used.
        const std::uintptr_t address = lumo::testing::StaleAddress(item);
        delete item;
        const auto refused = RaisedBy([&] { CallStale(address, function); });
        EXPECT_EQ(refused.code, 1) << function;
        // Each pass traces under a function code of its own, so the three records counted here
        // belong to this one call.
        const auto records = Records({function});
        ASSERT_EQ(records.size(), 3u) << function << ": two START, one ERROR, no END";
        EXPECT_EQ(records[2].kind, 4u) << function;
        EXPECT_EQ(records[2].text, error) << function;
        // The item was built with a session, yet the records must show a null one: finding the
        // real session would mean reading the deleted object.
        for (const auto& r : records)
            EXPECT_EQ(r.session, lumo::testing::TracePointer(nullptr)) << function;
    }
}

} // namespace
