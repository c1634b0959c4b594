// The document library's classes: what the object model, the converter and the clients rely on.
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "document/andorconditionlist.h"
#include "document/andorlist.h"
#include "document/baselist.h"
#include "document/controlpointlist.h"
#include "document/dataitemlist.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/listobject.h"
#include "document/lists.h"
#include "document/orcondlist.h"
#include "document/selectiteminfo.h"
#include "engine/fwd.h"

namespace {

// The class tree.
static_assert(std::is_base_of_v<CZovedizObject, CZovEdizDoc>);
static_assert(std::is_base_of_v<CZovedizObject, CAndOrList>);
static_assert(std::is_base_of_v<CAndOrList, CQDEPANDORConditionListNew>);
static_assert(std::is_base_of_v<CBaseList, CControlPointList>);
static_assert(std::is_base_of_v<CBaseList, CDataItemList>);
static_assert(std::is_base_of_v<CSelectItemInfo, CSelectItemInfoControlPoint>);
static_assert(std::is_base_of_v<CSelectItemInfo, CSelectItemInfoDataItem>);

// Deleted through a base pointer: the document, the AND/OR trees, the item lists and the route choice
// records (the page's end operations delete a record through CSelectItemInfo*).
template <class... T> constexpr bool kDocumentVirtualDestructors = (std::has_virtual_destructor_v<T> && ...);
static_assert(
    kDocumentVirtualDestructors<CZovEdizDoc, CAndOrList, CQDEPANDORConditionListNew, CBaseList, CControlPointList,
                        CDataItemList, CSelectItemInfo, CSelectItemInfoControlPoint, CSelectItemInfoDataItem>);

// The layout and its lists are embedded, never deleted through a base: one virtual operation (their
// record) and a plain destructor. The tree nodes of the item lists have no virtual operation at all.
template <class T> constexpr bool kRecordOnly = std::is_polymorphic_v<T> && !std::has_virtual_destructor_v<T>;
static_assert(kRecordOnly<CQDEPLayoutNew> && kRecordOnly<CQDEPColumnListNew> && kRecordOnly<CQDEPRowListNew> &&
              kRecordOnly<CQDEPDataListNew> && kRecordOnly<CQDEPCondListNew> && kRecordOnly<CQDEPTimeSpanListNew> &&
              kRecordOnly<CQDEPOrCondListNew>);
static_assert(!std::is_polymorphic_v<CListObject>);

// A document is never copied: a copy would share the pages and the merge command object it owns.
static_assert(!std::is_copy_constructible_v<CZovEdizDoc> && !std::is_copy_assignable_v<CZovEdizDoc>);
// Route choice records copy every field (pointers as pointers).
static_assert(std::is_copy_constructible_v<CSelectItemInfoControlPoint> &&
              std::is_copy_assignable_v<CSelectItemInfoDataItem>);

// The accessors a data item or the converter call on a list are callable on the header alone.
static_assert(std::is_same_v<decltype(std::declval<CQDEPDataListNew&>().GetCount()), int>);
static_assert(std::is_same_v<decltype(std::declval<CQDEPCondListNew&>().GetItemKind(0)), unsigned int>);
static_assert(CQDEPCondListNew::kKindOther == 0xFFFFFFFFu);

// Catalog versions and the ids of the records stay 16 and 32 bits wide.
static_assert(std::is_same_v<decltype(std::declval<CQDEPLayoutNew&>().GetSaveCatalogVersion()), unsigned short>);
static_assert(std::is_same_v<decltype(std::declval<CQDEPColumnListNew&>().GetAdminUniqueID()),
                             LUMCArray<unsigned int, unsigned int>*>);
static_assert(sizeof(unsigned int) == 4 && sizeof(unsigned short) == 2);

// The one clamping rule of the lists' inline GetObjectA: -1 (or any negative index) the first entry, an
// index at or past the end the last, nothing in an empty list.
TEST(DocumentContract, ListIndexClampsToTheEntries) {
    struct Case {
        std::size_t count;
        int index;
        int position;
    };
    const Case cases[] = {{0, 0, -1}, {0, -1, -1}, {0, 5, -1}, {1, -1, 0}, {1, 0, 0}, {1, 1, 0},
                          {3, -1, 0}, {3, -7, 0},  {3, 1, 1},  {3, 2, 2},  {3, 3, 2}, {3, 2147483647, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(lum_document::ClampedIndex(c.count, c.index), c.position) << c.count << " entries, index " << c.index;
    }
    int a = 0, b = 0, c = 0;
    const std::vector<void*> entries{&a, &b, &c};
    EXPECT_EQ(lum_document::ClampedEntry(entries, -1), &a);
    EXPECT_EQ(lum_document::ClampedEntry(entries, 1), &b);
    EXPECT_EQ(lum_document::ClampedEntry(entries, 3), &c);
    EXPECT_EQ(lum_document::ClampedEntry(std::vector<void*>{}, 0), nullptr);
}

} // namespace
