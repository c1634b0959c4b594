// A data item as a calculated item, without a page: the calculated mark and its trace, the use list
// and the counters of the items it uses, the cycle test and the number check of expressions.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "datadetail_probe.h"
#include "objects/datadetailobject.h"
#include "objects_test_support.h"

namespace {

using Item = CQDELDataDetailObjectNew;

class DataDetailExpTest : public lumo::testing::TracedTest {};

TEST_F(DataDetailExpTest, TheCalculatedMarkKeepsTheOrFormFlags) {
    struct Case {
        uint16_t form;
        uint16_t marked; // the form after SetAsExpObject
        int calculatedBefore;
    };
    const Case cases[] = {
        {0x0000, 0x011D, 0}, {0x0301, 0x031D, 0}, {0x0E01, 0x0F1D, 0},
        {0xF101, 0x011D, 0}, {0x0B1D, 0x0B1D, 1}, {0x111D, 0x011D, 0},
    };
    for (const Case& c : cases) {
        Item item;
        DataDetailProbe in(item);
        in.SetNumber("form", c.form);
        EXPECT_EQ(item.IsExpObject(), c.calculatedBefore) << std::hex << c.form;
        EXPECT_EQ(item.SetAsExpObject(), 0);
        EXPECT_EQ(in.Number("form"), c.marked) << std::hex << c.form;
        EXPECT_EQ(item.IsExpObject(), 1);
    }
}

TEST_F(DataDetailExpTest, IsExpDataItemAnswersInsideTheFrame) {
    Item plain, calculated;
    calculated.SetAsExpObject();
    EXPECT_FALSE(plain.IsExpDataItem());
    EXPECT_TRUE(calculated.IsExpDataItem());
    std::vector<std::string> ends;
    for (const auto& r : Records({4049}))
        if (r.kind == 2)
            ends.push_back(r.text + "@" + r.object);
    EXPECT_EQ(ends, (std::vector<std::string>{"return 0@" + lumo::testing::TracePointer(&plain),
                                              "return 1@" + lumo::testing::TracePointer(&calculated)}));
}

TEST_F(DataDetailExpTest, TheUseListCountsEveryEntryInTheUsedItem) {
    Item calculated, data1, data2;
    calculated.SetAsExpObject();
    calculated.SetExpFormat(LUMCString("?+?"));
    EXPECT_STREQ(calculated.GetExpFormat(), "?+?");

    // "DATA1+DATA1": the same item twice.
    EXPECT_EQ(calculated.AddUseDataObjects(&data1), 1);
    EXPECT_EQ(calculated.AddUseDataObjects(&data1), 2);
    EXPECT_EQ(data1.GetIsUsedInExpression(), 2);
    calculated.RemoveAllUseDataObjects();
    EXPECT_EQ(data1.GetIsUsedInExpression(), 0);
    EXPECT_EQ(calculated.GetSizeUseDataObjects(), 0);

    // Inserting: count times one item, or the entries of a list (its nulls count for nobody).
    calculated.InsertAtUseDataObjects(0, &data2, 3);
    calculated.InsertAtUseDataObjects(1, &data1, 0);
    EXPECT_EQ(data2.GetIsUsedInExpression(), 3);
    EXPECT_EQ(data1.GetIsUsedInExpression(), 0);
    Item::PointerArray more;
    more.Add(&data1);
    more.Add(nullptr);
    calculated.InsertAtUseDataObjects(1, &more);
    ASSERT_EQ(calculated.GetSizeUseDataObjects(), 5);
    EXPECT_EQ(calculated.GetAtUseDataObjects(1), &data1);
    EXPECT_EQ(calculated.GetAtUseDataObjects(2), nullptr);
    EXPECT_EQ(calculated.GetAtUseDataObjects(5), nullptr);
    EXPECT_EQ(data1.GetIsUsedInExpression(), 1);

    // Replacing raises the new item's count and leaves the replaced one's.
    calculated.SetAtUseDataObjects(0, &data1);
    EXPECT_EQ(data1.GetIsUsedInExpression(), 2);
    EXPECT_EQ(data2.GetIsUsedInExpression(), 3);

    // Removing stops at a null entry: [data1, data1, null, data2, data2].
    calculated.RemoveAtUseDataObjects(0, 3);
    ASSERT_EQ(calculated.GetSizeUseDataObjects(), 3);
    EXPECT_EQ(calculated.GetAtUseDataObjects(0), nullptr);
    EXPECT_EQ(data1.GetIsUsedInExpression(), 0);
    calculated.RemoveAtUseDataObjects(0, 3);
    EXPECT_EQ(calculated.GetSizeUseDataObjects(), 3) << "a null first entry: nothing removed";
    calculated.RemoveAtUseDataObjects(1, 5);
    EXPECT_EQ(calculated.GetSizeUseDataObjects(), 1) << "no more than there are";
    EXPECT_EQ(data2.GetIsUsedInExpression(), 1);

    // A count at 0 stays there.
    EXPECT_EQ(data1.DecrementIsUsedInExpression(), 0);
    EXPECT_EQ(data1.GetIsUsedInExpression(), 0);
    EXPECT_EQ(data1.IncrementIsUsedInExpression(), 1);

    // Growing adds empty entries; the caller's errors change nothing.
    calculated.SetSizeUseDataObjects(4, -1);
    EXPECT_EQ(calculated.GetSizeUseDataObjects(), 4);
    EXPECT_EQ(calculated.AddUseDataObjects(nullptr), -1);
    calculated.InsertAtUseDataObjects(-1, &data1, 1);
    calculated.SetAtUseDataObjects(9, &data1);
    calculated.RemoveAtUseDataObjects(-1, 1);
    EXPECT_EQ(calculated.GetSizeUseDataObjects(), 4);
    EXPECT_EQ(data1.GetIsUsedInExpression(), 1);
}

TEST_F(DataDetailExpTest, TheCycleTestFindsEveryPathBackAndEnds) {
    Item x, y, a, b, c, d, plain;
    for (Item* item : {&x, &y, &a, &b, &c, &d})
        item->SetAsExpObject();
    EXPECT_EQ(plain.RecursiveEvaluateExpression(&plain), 0) << "not calculated";
    EXPECT_EQ(d.RecursiveEvaluateExpression(&d), 1) << "uses nothing";

    // X uses Y uses X.
    x.AddUseDataObjects(&y);
    y.AddUseDataObjects(&x);
    EXPECT_EQ(x.RecursiveEvaluateExpression(&x), 0);
    EXPECT_EQ(y.RecursiveEvaluateExpression(&y), 0);

    // A uses B (and a plain item); B and C use each other: nothing leads back to A.
    a.AddUseDataObjects(&plain);
    a.AddUseDataObjects(&b);
    b.AddUseDataObjects(&c);
    c.AddUseDataObjects(&b);
    EXPECT_EQ(a.RecursiveEvaluateExpression(&a), 1);
    EXPECT_EQ(a.RecursiveEvaluateExpression(&plain), 0) << "A uses the plain item";
    EXPECT_EQ(a.RecursiveEvaluateExpression(&c), 0) << "through B";
    // Once C also uses A, the cycle reaches A.
    c.AddUseDataObjects(&a);
    EXPECT_EQ(a.RecursiveEvaluateExpression(&a), 0);
    // An item using only itself is not looked at on the first level.
    d.AddUseDataObjects(&d);
    EXPECT_EQ(d.RecursiveEvaluateExpression(&d), 1);
}

TEST_F(DataDetailExpTest, TheNumberCheck) {
    struct Case {
        const char* text;
        unsigned long precision;
        unsigned long scale;
        int valid;
    };
    const Case cases[] = {
        {"123.45", 5, 2, 1},
        {"1234.5", 5, 2, 0},
        {"1.234", 5, 2, 0},
        {"-123.45", 5, 2, 1},
        {"1234567890123456", 20, 0, 0},
        {"123456789012345.6", 20, 5, 0},
        {"1234567890123456", 0, 0, 1},
        {"123456789012345", 15, 0, 1},
        {"10.55", 3, 2, 1}, // the "0" before the point is not counted
        {"12", 3, 5, 0},
        {"", 0, 0, 0},
        {"+", 0, 0, 0},
        {"-", 0, 0, 0},
        {"1x", 0, 0, 0},
        {"1.2.3", 0, 0, 0},
        {"-0", 0, 0, 1},
        {"0", 5, 5, 1},
        {"5.", 0, 0, 1},
        {".5", 0, 0, 1},
        {"+12", 0, 0, 1},
        {"1 ", 0, 0, 0},
    };
    Item item;
    DataDetailProbe in(item);
    for (const Case& c : cases) {
        EXPECT_EQ(in.CheckValueEX(c.text, c.precision, c.scale), c.valid)
            << '"' << c.text << "\" " << c.precision << "," << c.scale;
        if (c.precision == 0 && c.scale == 0) {
            EXPECT_EQ(in.CheckValue(c.text), c.valid) << c.text;
        }
    }
}

} // namespace
