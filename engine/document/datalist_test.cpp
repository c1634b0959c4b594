// The data list: copies on insertion and assignment, bounds, null entries left by loading, the record
// "LDT", and the data items' positions in a real data list (GetIndexOnDataField and the calculated
// items' use lists).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "datadetail_probe.h"
#include "lists_test_support.h"
#include "objects/datadetailobject.h"
#include "session/session.h"

namespace {

using namespace lum_document::testing;
using Item = CQDELDataDetailObjectNew;
using Strings = std::vector<std::string>;

// The item has neither session nor document, so any binding a test later finds on a listed item
// was given by the list. The heading doubles as the test's key: Heads and most expectations
// identify items by it.
std::unique_ptr<Item> MakeItem(const std::string& heading) {
    auto item = std::make_unique<Item>(nullptr, nullptr);
    item->SetData(LUMCString("ID-" + heading), LUMCString("S.T1"), LUMCString(heading), 0, 3, 1);
    return item;
}

// The array holds untyped pointers, so the cast relies on the list storing Item objects only. A
// null entry comes back as null, which the caller must not dereference.
Item* ItemAt(CQDEPDataListNew& list, int index) {
    return static_cast<Item*>(list.GetDataArray()->GetAt(index));
}

// Each entry is dereferenced, so this must not be used on a list that holds a null entry.
Strings Heads(CQDEPDataListNew& list) {
    Strings out;
    for (void* entry : *list.GetDataArray()) {
        out.push_back(static_cast<Item*>(entry)->GetHead().bytes());
    }
    return out;
}

class DataListTest : public ::testing::Test {
protected:
    // Appends by inserting at the current count. The item from MakeItem dies at the end of the
    // statement, which works only because the list stores a copy. A failed ASSERT leaves this
    // helper alone; the calling test goes on.
    void Fill(CQDEPDataListNew& list, const Strings& heads) {
        for (const std::string& head : heads) {
            ASSERT_EQ(list.LayoutInsertString(list.GetCount(), MakeItem(head).get()), 1);
        }
    }

    qv::testing::TempDir dir_;
    CQDEPDataListNew list_;
};

TEST_F(DataListTest, GetObjectAClampsItsIndex) {
    // The pointer starts out non-null, so the null seen after the call proves that GetObjectA
    // writes its result even for an empty list.
    auto stale = MakeItem("stale");
    Item* item = stale.get();
    list_.GetObjectA(0, &item);
    EXPECT_EQ(item, nullptr) << "an empty list";
    Fill(list_, {"a", "b", "c"});
    const struct {
        int index;
        // With three items, -1 is pulled up to the first, while 3 and 8 are both pulled down to
        // the last.
        const char* head;
    } cases[] = {{-1, "a"}, {0, "a"}, {1, "b"}, {3, "c"}, {3 + 5, "c"}};
    for (const auto& c : cases) {
        list_.GetObjectA(c.index, &item);
        EXPECT_EQ(item->GetHead().bytes(), c.head) << c.index;
    }
}

// Insertion copies the caller's item and binds the copy; the caller keeps its own.
TEST_F(DataListTest, LayoutInsertStringInsertsABoundCopy) {
    CZovEdizSession session;
    int documentStandIn = 0; // the document is only stored
    // The address serves only as a value to compare, so nothing in this test may follow it as a
    // document.
    auto* document = reinterpret_cast<CZovEdizDoc*>(&documentStandIn);
    // Session and document are set before the first insertion, because the binding checked at the
    // end is the one insertion gives.
    list_.SetSession(&session);
    list_.SetDocument(document);
    Fill(list_, {"a", "b"});
    auto mine = MakeItem("mine");
    const struct {
        int position;
        int result;
        Strings heads;
    } cases[] = {
        {2, 1, {"a", "b", "mine"}},
        {0, 1, {"mine", "a", "b", "mine"}},
        {5, 0, {"mine", "a", "b", "mine"}},
        {-1, 0, {"mine", "a", "b", "mine"}},
    };
    // The cases share one list and depend on their order. Position 2 equals the count and appends;
    // after the insertion at 0 the list has four entries, so 5 is one past the last position
    // allowed. The refused cases repeat the same headings to show that nothing moved.
    for (const auto& c : cases) {
        EXPECT_EQ(list_.LayoutInsertString(c.position, mine.get()), c.result) << c.position;
        EXPECT_EQ(Heads(list_), c.heads) << c.position;
    }
    EXPECT_EQ(list_.LayoutInsertString(0, nullptr), 0);
    for (void* entry : *list_.GetDataArray()) {
        EXPECT_NE(entry, mine.get());
        EXPECT_EQ(static_cast<Item*>(entry)->GetSession(), &session);
        EXPECT_EQ(static_cast<Item*>(entry)->GetDocument(), document);
    }
}

TEST_F(DataListTest, LayoutDeleteStringRefusesIndexesOutsideTheList) {
    Fill(list_, {"a", "b", "c"});
    // Unlike insertion, deletion refuses an index equal to the count: 3 is the first index outside
    // three items.
    for (int bad : {3, 4, -1}) {
        EXPECT_EQ(list_.LayoutDeleteString(bad), 0) << bad;
    }
    EXPECT_EQ(Heads(list_), (Strings{"a", "b", "c"}));
    EXPECT_EQ(list_.LayoutDeleteString(1), 1);
    EXPECT_EQ(Heads(list_), (Strings{"a", "c"}));
}

// Assignment and copy construction make items of their own.
TEST_F(DataListTest, CopiesOutliveTheirSource) {
    auto source = std::make_unique<CQDEPDataListNew>();
    Fill(*source, {"a", "b"});
    // A list with no version set writes 23, so 18 can reach the copies only from the source.
    source->SetSaveCatalogVersion(18);
    CQDEPDataListNew assigned;
    // The target starts with content of its own, so the headings checked below also show that
    // assignment replaces entries instead of appending to them.
    Fill(assigned, {"old"});
    assigned = *source;
    CQDEPDataListNew constructed(*source);
    // The source's item addresses are noted before it is destroyed. Afterwards they are only
    // compared, not followed, to show that no copy shares an item.
    std::vector<void*> sourceItems(source->GetDataArray()->begin(), source->GetDataArray()->end());
    source.reset();
    for (CQDEPDataListNew* copy : {&assigned, &constructed}) {
        EXPECT_EQ(Heads(*copy), (Strings{"a", "b"}));
        EXPECT_EQ(copy->GetSaveCatalogVersion(), 18);
        for (void* entry : *copy->GetDataArray()) {
            EXPECT_EQ(std::count(sourceItems.begin(), sourceItems.end(), entry), 0);
        }
    }
}

TEST_F(DataListTest, TheRecordKeepsTheUidOrder) {
    Fill(list_, {"a", "b", "c"});
    // The ids are deliberately unsorted, so 7, 2, 5 in the record can only be the list's own
    // order.
    const unsigned uids[] = {7, 2, 5};
    for (int i = 0; i < 3; ++i) {
        ItemAt(list_, i)->SetUID(uids[i]);
    }
    const std::string bytes = SavedRecord(list_, dir_.Path("d"));
    // After the tag come the version 23, the count 3 and the ids, each id ended by a zero byte.
    // The zeros before digits are written with three octal digits because "\07" would be read as
    // one character, while "\0007" is a zero byte followed by "7".
    EXPECT_EQ(bytes, RECORD_BYTES("\0LDT\0\n23\n3\0007\0002\0005\0\n"));
    EXPECT_EQ(ItemAt(list_, 2)->GetSaveCatalogVersion(), 23) << "the version reaches every item";
    CQDEPDataListNew loaded;
    LoadRecord(loaded, dir_.Path("d2"), bytes);
    EXPECT_EQ(Ids(*loaded.GetDetailUniqueID()), (std::vector<unsigned>{7, 2, 5}));
    EXPECT_EQ(loaded.GetCount(), 0) << "the page record resolves the ids";

    CQDEPDataListNew empty;
    EXPECT_EQ(SavedRecord(empty, dir_.Path("e")), RECORD_BYTES("\0LDT\0\n23\n0\0\n"));
}

TEST_F(DataListTest, TheRecordRefusesOldVersionsAndOtherTags) {
    list_.SetSaveCatalogVersion(12);
    EXPECT_EQ(RaisedBy([&] { SavedRecord(list_, dir_.Path("d")); }).code, 79);
    // The refusal comes before any output, so no partial record is left behind.
    EXPECT_EQ(qv::testing::ReadFile(dir_.Path("d")), "");
    const struct {
        std::string bytes;
        int code;
    } cases[] = {
        {RECORD_BYTES("\0LDX\0\n23\n0\0\n"), 76},
        {RECORD_BYTES("\0LDT\0\n24\n0\0\n"), 76},
        {RECORD_BYTES("\0LDT\0\n11\n0\0\n"), 76},
        {RECORD_BYTES("\0LDT\0\n12\n1\0009\0\n"), -1},
    };
    // Version 12 behaves differently in the two directions: saving with it raises 79, while a
    // record carrying it does not get the 76 given to 11, 24 and the wrong tag.
    for (const auto& c : cases) {
        CQDEPDataListNew list;
        EXPECT_EQ(RaisedBy([&] { LoadRecord(list, dir_.Path("d"), c.bytes); }).code, c.code) << c.bytes;
    }
}

// The page record stores null for an id that names no object: every walk passes over it.
TEST_F(DataListTest, ANullEntryLeftByLoadingIsPassedOver) {
    CZovEdizSession session;
    Fill(list_, {"a"});
    // The null goes straight into the array, since LayoutInsertString refuses a null item.
    list_.GetDataArray()->Add(nullptr);
    list_.SetSession(&session);
    list_.SetDocument(nullptr);
    EXPECT_EQ(list_.Initialize(), 1);
    list_.SetSaveCatalogVersion(0xFFFF);
    // Version 0xFFFF is written as 23. The count of 2 includes the null entry, which is saved as
    // 4294967295, the largest 32-bit unsigned value, so later entries would keep their places; the
    // item without an id is saved as 0.
    EXPECT_EQ(SavedRecord(list_, dir_.Path("d")), RECORD_BYTES("\0LDT\0\n23\n2\0000\0004294967295\0\n"));
    CQDEPDataListNew copy;
    copy = list_;
    EXPECT_EQ(copy.GetCount(), 2);
    EXPECT_EQ(list_.LayoutDeleteString(1), 1);
    copy.DeleteContents();
    EXPECT_EQ(copy.GetCount(), 0);
}

// ---- The data items' positions in a data list -----------------------------------------------------

// The position found is stored in the item; an item not in the list keeps what it had.
TEST_F(DataListTest, GetIndexOnDataFieldGivesOneBasedPositions) {
    Fill(list_, {"a", "b", "c"});
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ItemAt(list_, i)->GetIndexOnDataField(&list_), i + 1);
        EXPECT_EQ(DataDetailProbe(*ItemAt(list_, i)).Number("index on data field"), i + 1);
    }
    auto outside = MakeItem("outside");
    // No search of a three-entry list could store 6, so finding it afterwards shows that the
    // failed search wrote nothing.
    DataDetailProbe(*outside).SetNumber("index on data field", 6);
    EXPECT_EQ(outside->GetIndexOnDataField(&list_), -1);
    EXPECT_EQ(DataDetailProbe(*outside).Number("index on data field"), 6);
}

// A calculated item over items 2 and 3 of one list, turned into positions and back against a copy of
// the list, uses the copy's items 2 and 3; the counts of use are not raised by the way back.
TEST_F(DataListTest, UseListsTravelAsPositionsBetweenDataLists) {
    Fill(list_, {"a", "b", "c"});
    auto calculated = std::make_unique<Item>();
    calculated->SetAsExpObject();
    calculated->AddUseDataObjects(ItemAt(list_, 1));
    calculated->AddUseDataObjects(ItemAt(list_, 2));
    // This step fills the positions that ExpIdArrayToObArray reads later, so it has to come first.
    // Array indexes 1 and 2 become positions 2 and 3.
    ASSERT_EQ(calculated->ExpObArrayToIdArray(&list_), 1);
    LUMCArray<unsigned int, unsigned int> positions;
    calculated->GetIndexesForUseData(&positions);
    EXPECT_EQ(Ids(positions), (std::vector<unsigned>{2, 3}));

    CQDEPDataListNew second;
    second = list_;
    // Read after the copy is made and before the way back, so the comparison at the end isolates
    // what ExpIdArrayToObArray does to the count.
    const int usedBefore = ItemAt(second, 1)->GetIsUsedInExpression();
    ASSERT_EQ(calculated->ExpIdArrayToObArray(&second), 1);
    ASSERT_EQ(calculated->GetSizeUseDataObjects(), 2);
    EXPECT_EQ(calculated->GetAtUseDataObjects(0), ItemAt(second, 1));
    EXPECT_EQ(calculated->GetAtUseDataObjects(1), ItemAt(second, 2));
    EXPECT_EQ(ItemAt(second, 1)->GetIsUsedInExpression(), usedBefore);
}

// Both conversions are all or nothing: one entry that cannot be resolved gives 0 and leaves the
// earlier result in place.
TEST_F(DataListTest, UseListsAreKeptWhenAPositionCannotBeResolved) {
    Fill(list_, {"a", "b", "c"});
    auto calculated = std::make_unique<Item>();
    calculated->SetAsExpObject();
    calculated->AddUseDataObjects(ItemAt(list_, 0));
    ASSERT_EQ(calculated->ExpObArrayToIdArray(&list_), 1);

    // A used item that is not in the list: the positions stay.
    auto outside = MakeItem("outside");
    calculated->AddUseDataObjects(outside.get());
    // The first used item could still be resolved, but the second fails the whole conversion, so
    // the earlier result {1} remains.
    EXPECT_EQ(calculated->ExpObArrayToIdArray(&list_), 0);
    LUMCArray<unsigned int, unsigned int> positions;
    calculated->GetIndexesForUseData(&positions);
    EXPECT_EQ(Ids(positions), std::vector<unsigned>{1});

    // A position one past the count: the use list stays.
    CQDEPDataListNew shorter;
    Fill(shorter, {"x"});
    auto loaded = std::make_unique<Item>();
    loaded->SetAsExpObject();
    loaded->AddUseDataObjects(ItemAt(list_, 1));
    ASSERT_EQ(loaded->ExpObArrayToIdArray(&list_), 1); // position 2
    EXPECT_EQ(loaded->ExpIdArrayToObArray(&shorter), 0);
    ASSERT_EQ(loaded->GetSizeUseDataObjects(), 1);
    // The use list still points into the first list, not into the shorter one, so the first list
    // must outlive this check.
    EXPECT_EQ(loaded->GetAtUseDataObjects(0), ItemAt(list_, 1));
}

} // namespace
