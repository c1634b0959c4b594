// Tests of the slot arithmetic: promotion of sums and extremes, merging, and the count limit.
#include "anasrc/q_mkr.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "qevasrc/qevaCalcFunc.h"
#include "qevasrc/qevaTestContext.h"

namespace {

using qeva::testing::TestContext;

// Prefixes the number with the slot's current type, so a comparison checks the representation as
// well as the value: "int 3" and "long 3" differ. The count is not part of the text, and a slot of
// another type, such as one never updated, gives "none".
std::string SlotText(const HydraSlot& s) {
    char text[QEVA_LFIX_STRING_SIZE];
    const uint32_t* words = s.words;
    switch (s.type) {
    case SLOT_INT64:
        qevaInt64ToString(qevaWordsToInt64(words), text);
        return "int " + std::string(text);
    case SLOT_FIX:
        qevaDblToString(words, text);
        return "fix " + std::string(text);
    case SLOT_LONG_FIX:
        qevaLDblToString(words, text);
        return "long " + std::string(text);
    default:
        return "none";
    }
}

// One leaf with a slot per requested kind, plus the item table describing it. `existing` and
// `leaf` hold raw pointers into the two vectors, so neither vector may be resized after
// construction and a copy would point into the original's storage.
struct Slots {
    explicit Slots(std::vector<int32_t> kinds) {
        items.resize(kinds.size());
        for (size_t i = 0; i < kinds.size(); ++i)
            items[i] = ExistingItem{kinds[i], 0, nullptr, 0, static_cast<int32_t>(i), -1};
        existing = ExistingInfo{static_cast<int32_t>(items.size()), static_cast<int32_t>(items.size()), items.data()};
        slots.assign(items.size(), HydraSlot{});
        leaf = HydraLeaf{};
        leaf.workCount = static_cast<int32_t>(items.size());
        leaf.level = 1;
        leaf.slots = slots.data();
    }
    // The vector releases only the slot structs; what a slot's value holds beyond them has to be
    // freed here, slot by slot.
    ~Slots() {
        for (auto& s : slots)
            ttlFreeSlotValue(&s);
    }
    Slots(const Slots&) = delete;
    Slots& operator=(const Slots&) = delete;
    // One record with the same text for every work item.
    int Add(const std::string& text) {
        // The values borrow the bytes of `text`, which for a literal argument last only until the
        // statement calling Add ends.
        std::vector<LeafValue> values(items.size(), LeafValue{text.data(), static_cast<int32_t>(text.size()), 0, 0});
        // The record number stays 4 for every call, so a failure reports 4 whichever value caused
        // it.
        LeafOrigin origin{"in.csv", 4};
        // Level and detail level are both 1, which makes this the detail level, where count(item)
        // is kept.
        return ttlLeafUpdate(&leaf, &existing, values.data(), 1, 1, ANALYZE_IN_MEMORY, 0, &origin, &t.ctx);
    }
    std::vector<ExistingItem> items;
    ExistingInfo existing{};
    std::vector<HydraSlot> slots;
    HydraLeaf leaf{};
    TestContext t{"", "analyze"};
};

TEST(LeafArithmetic, Promotion) {
    // An empty `sumAvgMaxMin` marks a case that must fail with -68.
    struct Case {
        std::vector<std::string> values;
        std::vector<std::string> sumAvgMaxMin;
    };
    // Avg slots show the running sum, not the quotient. With 1, 2, 3.5 the integer sum 3 widens to
    // 6.5, and the minimum becomes a fix although it stays 1. Ten times 900000000000000000 still
    // fits 64 bits; the eleventh addition reaches 9900000000000000000 and widens the sum, while
    // the extremes remain integers. In the last case "abc" and "-0" count as 0 and the empty text
    // is skipped.
    const Case cases[] = {
        {{"1", "2"}, {"int 3", "int 3", "int 2", "int 1"}},
        {{"1", "2", "3.5"}, {"long 6.5", "long 6.5", "fix 3.5", "fix 1"}},
        {{"9223372036854775807", "1"}, {}}, // 19 digits: the text itself is too big (04007 below)
        {{"900000000000000000", "900000000000000000", "900000000000000000", "900000000000000000", "900000000000000000",
          "900000000000000000", "900000000000000000", "900000000000000000", "900000000000000000", "900000000000000000",
          "900000000000000000"},
         {"long 9900000000000000000", "long 9900000000000000000", "int 900000000000000000", "int 900000000000000000"}},
        {{"abc", "-0", "", "-2"}, {"int -2", "int -2", "int 0", "int -2"}},
    };
    for (const Case& c : cases) {
        Slots s({EXIST_SUM, EXIST_AVG, EXIST_MAX, EXIST_MIN});
        int rc = 0;
        for (const auto& v : c.values) {
            // Stops at the first failure, so the return code and the message belong to the same
            // value.
            rc = s.Add(v);
            if (rc != 0)
                break;
        }
        if (c.sumAvgMaxMin.empty()) {
            EXPECT_EQ(rc, -68);
            EXPECT_EQ(s.t.id(), 4007);
            EXPECT_NE(s.t.text().find("File name = in.csv; Record number = 4; Aggregation item number = 1."),
                      std::string::npos)
                << s.t.text();
            continue;
        }
        ASSERT_EQ(rc, 0) << s.t.text();
        std::vector<std::string> got;
        for (const auto& slot : s.slots)
            got.push_back(SlotText(slot));
        EXPECT_EQ(got, c.sumAvgMaxMin);
    }
}

TEST(LeafArithmetic, IntegerSumOverflowContinuesExactly) {
    HydraSlot slot{};
    TestContext t("", "analyze");
    ASSERT_EQ(SrtSetFuncExecTest(INT64_MAX, EXIST_SUM, &slot, &t.ctx), 0);
    // Twice 9223372036854775807 is 18446744073709551614; a wrapped 64-bit sum would show -2
    // instead.
    ASSERT_EQ(SrtSetFuncExecTest(INT64_MAX, EXIST_SUM, &slot, &t.ctx), 0);
    EXPECT_EQ(SlotText(slot), "long 18446744073709551614");
    EXPECT_EQ(ttlSlotValueBytes(&slot), 20);
    // This slot is not held by a Slots object, so the test frees its value itself.
    ttlFreeSlotValue(&slot);
}

TEST(LeafArithmetic, CountsAndFirstValues) {
    Slots s({EXIST_COUNT_ALL, EXIST_COUNT_ITEM, EXIST_FIRST, EXIST_AVG});
    // The empty record raises count() alone, which gives 3 against 2 below, and leaves the first
    // value open for "b".
    ASSERT_EQ(s.Add(""), 0);
    ASSERT_EQ(s.Add("b"), 0);
    ASSERT_EQ(s.Add("c"), 0);
    EXPECT_EQ(s.slots[0].count, 3);
    EXPECT_EQ(s.slots[1].count, 2);
    EXPECT_EQ(std::string(s.slots[2].text.value), "b");
    EXPECT_EQ(s.slots[3].count, 2); // the divisor of avg counts the non-empty values

    // Merging into an empty leaf: first value and counts carry over; count() is the caller's.
    Slots total({EXIST_COUNT_ALL, EXIST_COUNT_ITEM, EXIST_FIRST, EXIST_AVG});
    HydraLeafEntry from{nullptr, &s.leaf};
    HydraLeafEntry to{nullptr, &total.leaf};
    // Both leaves were built from the same kinds in the same order, so one item table describes
    // source and target.
    ASSERT_EQ(iSubLeafCopy(&s.existing, &from, &to, nullptr, &s.t.ctx), 0);
    EXPECT_EQ(total.slots[0].count, 0);
    EXPECT_EQ(total.slots[1].count, 2);
    EXPECT_EQ(std::string(total.slots[2].text.value), "b");
    EXPECT_EQ(SlotText(total.slots[3]), "int 0");
    EXPECT_EQ(total.slots[3].count, 2);
    // A second merge of the same source adds to the first: count() goes from 0 to 3 and
    // count(item) from 2 to 4.
    ASSERT_EQ(ttlMargeRetInf(&to, &from, &s.existing, nullptr, &s.t.ctx), 0);
    EXPECT_EQ(total.slots[0].count, 3);
    EXPECT_EQ(total.slots[1].count, 4);
}

TEST(LeafArithmetic, CountLimit) {
    Slots s({EXIST_COUNT_ITEM, EXIST_COUNT_ALL});
    // Starting at the limit makes the next record exceed it. The full counter is the second item,
    // so the message must name 2 rather than the first item, which still has room.
    s.slots[1].count = INT32_MAX;
    EXPECT_EQ(s.Add("x"), -68);
    EXPECT_EQ(s.t.id(), 4007);
    EXPECT_NE(s.t.text().find("Aggregation item number = 2."), std::string::npos) << s.t.text();
}

} // namespace
