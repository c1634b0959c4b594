// The item-list tree: lookups by the first node of an object, the top objects, and what emptying the
// list deletes (the sanitizer build catches a double or a missing delete).
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <type_traits>

#include "document/baselist.h"
#include "document/controlpointlist.h"
#include "document/dataitemlist.h"
#include "document/listobject.h"
#include "objects/adminpoint.h"
#include "objects/datadetailobject.h"
#include "objects/groupcolobject.h"

namespace {

static_assert(!std::is_copy_constructible_v<CBaseList> && !std::is_copy_assignable_v<CBaseList>);
static_assert(!std::is_copy_constructible_v<CControlPointList> && !std::is_copy_assignable_v<CControlPointList>);
static_assert(!std::is_copy_constructible_v<CDataItemList> && !std::is_copy_assignable_v<CDataItemList>);

using Pointers = LUMCArray<void*, void*>;

Pointers Of(std::initializer_list<void*> pointers) {
    Pointers out;
    for (void* p : pointers)
        out.Add(p);
    return out;
}

Pointers Tops(CBaseList& list) {
    Pointers out;
    list.GetRightObject(nullptr, &out);
    return out;
}

Pointers Below(CBaseList& list, CZovedizObject* object) {
    Pointers out;
    out.Add(&list); // emptied first
    list.GetRightObject(object, &out);
    return out;
}

TEST(ItemListTreeTest, LookupsOfAnEmptyListAndOfUnknownObjects) {
    CZovedizObject known;
    CZovedizObject unknown;
    CDataItemList list;
    EXPECT_TRUE(Tops(list).empty());
    EXPECT_EQ(list.CheckObject(nullptr), 0);
    EXPECT_EQ(list.GetSession(), nullptr);
    EXPECT_EQ(list.GetDocument(), nullptr);

    list.AddtoListObject(&known, nullptr);
    CZovedizObject* left = &known;
    list.GetLeftObject(&unknown, &left);
    EXPECT_EQ(left, &known) << "an object without a node leaves the output";
    list.GetLeftObject(nullptr, &left);
    EXPECT_EQ(left, nullptr);
    EXPECT_TRUE(Below(list, &unknown).empty());
    EXPECT_EQ(list.CheckObject(&unknown), 0);
    EXPECT_EQ(list.CheckObject(nullptr), 0);

    // Edits of objects without a node change nothing.
    Pointers rights;
    rights.Add(&known);
    list.SetRightObject(&unknown, rights);
    list.AddRightObject(nullptr, &known);
    list.SetLeftObject(&unknown, &known);
    EXPECT_EQ(list.CheckObject(&unknown), 0);
    EXPECT_TRUE(Below(list, &known).empty());
}

TEST(ItemListTreeTest, TheFirstNodeOfAnObjectStaysAndTopsComeInNodeOrder) {
    CZovedizObject top1, top2, child1, child2;
    CControlPointList list;
    EXPECT_EQ(list.GetMode(), 0);
    list.AddtoListObject(&top1, nullptr);
    list.AddtoListObject(&child1, &top1);
    list.AddtoListObject(&top2, nullptr);
    list.AddtoListObject(&child2, &top1);
    list.AddtoListObject(&top1, &top2); // already known: keeps its node and its left object
    list.AddRightObject(&top1, &child1);
    list.AddRightObject(&top1, &child2);
    list.AddRightObject(&top1, &child1); // no duplicate

    EXPECT_EQ(Tops(list), Of({&top1, &top2}));
    CZovedizObject* left = nullptr;
    list.GetLeftObject(&top1, &left);
    EXPECT_EQ(left, nullptr);
    list.GetLeftObject(&child2, &left);
    EXPECT_EQ(left, &top1);
    EXPECT_EQ(Below(list, &top1), Of({&child1, &child2}));

    Pointers replaced = Of({&child2});
    list.SetRightObject(&top1, replaced);
    EXPECT_EQ(Below(list, &top1), replaced);
    list.SetLeftObject(&top2, &top1);
    EXPECT_EQ(Tops(list).size(), 1u);

    // Plain objects are not the list's to delete: emptying forgets them only.
    list.DeleteContents();
    EXPECT_EQ(list.CheckObject(&top1), 0);
    EXPECT_TRUE(Tops(list).empty());
    list.DeleteContents();
}

// A group, a control point and a data item with two items below it: each is deleted once, the items
// below by their data item; their nodes are then only cleared, and nothing is found afterwards.
TEST(ItemListTreeTest, EmptyingDeletesGroupsItemsAndControlPointsOnce) {
    CZovedizObject plain;
    CDataItemList list;
    auto* group = new CQDELGroupColObject;
    auto* point = new CQDELAdminPointObjectNew;
    auto* item = new CQDELDataDetailObjectNew;
    auto* below1 = new CQDELDataDetailObjectNew;
    auto* below2 = new CQDELDataDetailObjectNew;
    item->AddChildObject(below1);
    item->AddChildObject(below2);

    list.AddtoListObject(group, nullptr);
    list.AddtoListObject(item, group);
    list.AddRightObject(group, item);
    list.AddtoListObject(below1, item);
    list.AddtoListObject(below2, item);
    list.AddRightObject(item, below1);
    list.AddRightObject(item, below2);
    list.AddtoListObject(point, nullptr);
    list.AddtoListObject(&plain, nullptr);
    for (CZovedizObject* o : {static_cast<CZovedizObject*>(group), static_cast<CZovedizObject*>(item),
                              static_cast<CZovedizObject*>(below1), static_cast<CZovedizObject*>(point), &plain})
        EXPECT_EQ(list.CheckObject(o), 1);

    list.DeleteContents();
    EXPECT_TRUE(Tops(list).empty());
    EXPECT_EQ(list.CheckObject(&plain), 0);
    EXPECT_EQ(plain.IsKindOf("CZovedizObject::"), 1) << "an object of another class is left alone";
}

// The destructor empties the list: a data item still in it is deleted with it.
TEST(ItemListTreeTest, DestroyingTheListDeletesWhatItHolds) {
    auto list = std::make_unique<CDataItemList>();
    auto* item = new CQDELDataDetailObjectNew;
    item->AddChildObject(new CQDELDataDetailObjectNew);
    list->AddtoListObject(item, nullptr);
    list->AddtoListObject(new CQDELAdminPointObjectNew, nullptr);
    list.reset();
}

TEST(ItemListTreeTest, ANodeCopiesItsFieldsAndForgetsThemOnClear) {
    CZovedizObject self, left, right;
    CListObject node;
    EXPECT_EQ(node.GetThisObject(), nullptr);
    EXPECT_EQ(node.GetLeftObject(), nullptr);
    node.SetThisObject(&self);
    node.SetLeftObject(&left);
    node.AddRightObject(&right);
    node.AddRightObject(&right);
    CListObject copy(node);
    node.ClearInfo();
    EXPECT_EQ(node.GetThisObject(), nullptr);
    EXPECT_EQ(node.GetLeftObject(), nullptr);
    Pointers rights;
    rights.Add(&self);
    node.GetRightObjectArray(&rights);
    EXPECT_TRUE(rights.empty());
    EXPECT_EQ(copy.GetThisObject(), &self);
    EXPECT_EQ(copy.GetLeftObject(), &left);
    copy.GetRightObjectArray(&rights);
    ASSERT_EQ(rights.size(), 1u);
    EXPECT_EQ(rights[0], &right);
}

} // namespace
