// A calculated item on its document's active page: the items an expression may reference, storing an
// expression as its format and used items (with their counts), the text rebuilt with current
// positions, and the refusals without a page, for a plain item and for a used item gone from the list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datadetail_probe.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "objects/datadetailobject.h"
#include "objects/docpage.h"
#include "objects_test_support.h"

namespace {

using Item = CQDELDataDetailObjectNew;
using PageStrings = std::vector<std::string>;
using lumo::testing::RaisedBy;

// Each test gets its own document, and Add puts every new item at the end of the active page's
// list, so "DATA<n>" follows the order of the Add calls: the first item added is DATA1. Items made
// here belong to that list and no test deletes them.
class CalculatedOnPageTest : public lumo::testing::TracedTest {
protected:
    // A new item at the end of the active page's data list, bound to the document.
    Item* Add(const std::string& head, unsigned short type = 3, unsigned short form = 0x101) {
        auto* item = new Item();
        item->SetData(LUMCString(head), LUMCString("S.T"), LUMCString(head), 0, type, 1);
        item->SetForm(form);
        // Referable refuses an item whose sort order is not ascending (1), so this is what makes a
        // new item an alias by default; a test that wants another order overwrites it afterwards.
        DataDetailProbe(*item).SetNumber("sort 1", 1);
        item->SetDocument(&doc_);
        List()->GetDataArray()->Add(item);
        return item;
    }
    Item* AddCalculated(const std::string& head) {
        Item* item = Add(head);
        item->SetAsExpObject();
        return item;
    }
    // Asks for the active page at each call and does not check it for null, so it must not be used
    // after the document's pages are removed.
    CQDEPDataListNew* List() { return doc_.GetActiveDocument()->GetLayoutObject()->GetDataList(); }
    static PageStrings Aliases(Item& item) {
        PageStrings names, aliases;
        item.GetDataItemListForExp(&names, &aliases);
        EXPECT_EQ(names.size(), aliases.size());
        return aliases;
    }

    CZovEdizDoc doc_;
};

TEST_F(CalculatedOnPageTest, OnlyPlainValuesOfOtherItemsAreAliases) {
    struct Case {
        const char* what;
        const char* field; // a number field set to `value`, or null
        long long value;
        unsigned short type;
        unsigned short form;
        bool alias;
    };
    // Each row differs from "plain" in what it tests. The form 0x301 is method 0x101 with the
    // accumulation bit 0x200; 261 and 273 are counting methods, which let a character column
    // through.
    const Case cases[] = {
        {"plain", nullptr, 0, 3, 0x101, true},
        {"ranked", "rank type", 1, 3, 0x101, false},
        {"difference", "difference", 1, 3, 0x101, false},
        {"sorted descending", "sort 1", 2, 3, 0x101, false},
        {"accumulated", nullptr, 0, 3, 0x301, false},
        {"character", nullptr, 0, 7, 0x101, false},
        {"character counted", nullptr, 0, 7, 261, true},
        {"character distinct count", nullptr, 0, 9, 273, true},
        {"calculated", nullptr, 0, 3, 0x11D, true},
    };
    // Added before the cases, so it takes DATA1 and case i stands at position i + 2.
    Item* calculated = AddCalculated("E");
    for (const Case& c : cases) {
        Item* item = Add(c.what, c.type, c.form);
        if (c.field != nullptr)
            DataDetailProbe(*item).SetNumber(c.field, c.value);
    }
    PageStrings names, aliases;
    calculated->GetDataItemListForExp(&names, &aliases);
    PageStrings expectedNames, expectedAliases;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        if (cases[i].alias) {
            expectedNames.push_back(cases[i].what);
            // A refused item still takes up its position, so the aliases have gaps: DATA2, then
            // DATA8, DATA9 and DATA10.
            expectedAliases.push_back("DATA" + std::to_string(i + 2));
        }
    EXPECT_EQ(names, expectedNames) << "never the item itself";
    EXPECT_EQ(aliases, expectedAliases);
    // DATA3 exists in the list but is missing from the aliases, so the checker answers 4 (unknown
    // item), just as for a position beyond the end.
    EXPECT_EQ(calculated->SetExpression("DATA3+1"), 4) << "a ranked item";
    EXPECT_EQ(calculated->SetExpression("DATA1*2"), 4) << "the item itself";
    EXPECT_EQ(calculated->ValidateExpression("DATA2+DATA8"), 0);
    EXPECT_EQ(calculated->GetSizeUseDataObjects(), 0) << "validation stores nothing";

    std::vector<std::string> informations;
    for (const auto& r : Records({4051}))
        if (r.kind == 3)
            informations.push_back(r.text);
    ASSERT_FALSE(informations.empty());
    EXPECT_EQ(informations.front(), "dataitem=plain, alias=DATA2");
}

TEST_F(CalculatedOnPageTest, AStoredExpressionCountsItsUsesAndReadsBackWithCurrentPositions) {
    Item* first = Add("A");
    Add("B");
    Item* third = Add("C");
    Item* calculated = AddCalculated("E");
    // The same item referenced twice is stored as two uses, one for each "?", and its use count
    // rises by two.
    EXPECT_EQ(calculated->SetExpression("DATA1+DATA1"), 0);
    EXPECT_STREQ(calculated->GetExpFormat(), "?+?");
    ASSERT_EQ(calculated->GetSizeUseDataObjects(), 2);
    EXPECT_EQ(calculated->GetAtUseDataObjects(1), first);
    EXPECT_EQ(first->GetIsUsedInExpression(), 2);

    EXPECT_EQ(calculated->SetExpression("DATA3*2"), 0);
    EXPECT_EQ(first->GetIsUsedInExpression(), 0) << "the next expression lets go of the old uses";
    EXPECT_EQ(third->GetIsUsedInExpression(), 1);
    EXPECT_EQ(calculated->SetExpression("DATA3*-2"), 3);
    EXPECT_EQ(calculated->SetExpression(""), 6);
    EXPECT_EQ(calculated->GetExpression(), "DATA3*2") << "an error changes nothing";

    // Moves C from position 3 to position 1. The calculated item holds C itself and not its
    // number, so the same stored format now reads DATA1.
    List()->GetDataArray()->RemoveAt(2);
    List()->GetDataArray()->InsertAt(0, third);
    EXPECT_EQ(calculated->GetExpression(), "DATA1*2");

    // A call that reaches the parser leaves two start records and one end record, even when the
    // result is an error such as 3.
    std::vector<std::string> sets;
    for (const auto& r : Records({4057}))
        sets.push_back(std::to_string(r.kind) + ":" + r.text);
    // The empty expression ends without an end record.
    EXPECT_EQ(sets, (PageStrings{"1:expression=DATA1+DATA1", "1:expression=DATA1+DATA1", "2:return 0",
                             "1:expression=DATA3*2", "1:expression=DATA3*2", "2:return 0", "1:expression=DATA3*-2",
                             "1:expression=DATA3*-2", "2:return 3", "1:expression=", "1:expression="}));
}

TEST_F(CalculatedOnPageTest, AUsedItemGoneFromTheListIsReportedWith114) {
    Add("A");
    Item* used = Add("B");
    Item* calculated = AddCalculated("E");
    ASSERT_EQ(calculated->SetExpression("DATA2/3"), 0);
    // B leaves the list but is not deleted, so the calculated item's pointer to it still holds and
    // the lookup by position is what fails.
    List()->GetDataArray()->RemoveAt(1);
    EXPECT_EQ(RaisedBy([&] { calculated->GetExpression(); }).code, 114);
    List()->GetDataArray()->Add(used); // the list owns it again

    PageStrings texts;
    // Start records are skipped; what remains is the error record and one trace line for each item
    // still listed, A and E, which makes three.
    for (const auto& r : Records({4050}))
        if (r.kind != 1)
            texts.push_back(std::to_string(r.kind) + ":" + r.text);
    ASSERT_EQ(texts.size(), 3u);
    // Compares the beginning alone, because the pointer that follows differs from run to run.
    EXPECT_EQ(texts[0].rfind("4:Not Found Object:", 0), 0u) << texts[0];
    EXPECT_EQ(texts[1], "3:pData_object=A, pointer=" + lumo::testing::TracePointer(List()->GetDataArray()->GetAt(0)) +
                            ", i_data=0");
}

// The page is looked for before the kind of item is checked: a plain item on a page gets 19, while
// a calculated item without a document or an active page gets 1.
TEST_F(CalculatedOnPageTest, APlainItemAndAnItemWithoutAPageAreRefused) {
    Item* plain = Add("A");
    EXPECT_EQ(RaisedBy([&] { plain->GetExpression(); }).code, 19);
    EXPECT_EQ(RaisedBy([&] { plain->SetExpression("DATA1"); }).code, 19);
    EXPECT_EQ(RaisedBy([&] { plain->ValidateExpression("DATA1"); }).code, 19);
    PageStrings names, aliases;
    EXPECT_EQ(RaisedBy([&] { plain->GetDataItemListForExp(&names, &aliases); }).code, 19);

    // A local item that is never put in the list, so the list does not own it.
    Item loose;
    loose.SetAsExpObject();
    EXPECT_EQ(RaisedBy([&] { loose.SetExpression("DATA1"); }).code, 1);
    EXPECT_EQ(RaisedBy([&] { loose.GetExpression(); }).code, 1);
    loose.SetDocument(&doc_);
    doc_.RemoveAllDocument();
    EXPECT_EQ(RaisedBy([&] { loose.ValidateExpression("DATA1"); }).code, 1);
}

} // namespace
