// Data items, alarm rules, AND/OR condition trees and dictionary groups: what other libraries rely on.
#include <type_traits>

#include "lumvw.h"
#include "objects/alarmobject.h"
#include "objects/andorgroup.h"
#include "objects/andoritem.h"
#include "objects/andorobject.h"
#include "objects/andorobjectdata.h"
#include "objects/andorobjectgroup.h"
#include "objects/datadetailobject.h"
#include "objects/dataitem.h"
#include "objects/docpage.h"
#include "objects/groupcolobject.h"
#include "objects/groupobject.h"

namespace {

// Every class derives from the root and is deleted through a base pointer by its owner (layout
// lists, data items, groups of a tree, the caller of a dictionary group).
template <class Derived, class Base> constexpr bool kDeletesThrough =
    std::is_base_of_v<Base, Derived> && std::has_virtual_destructor_v<Base> && std::is_polymorphic_v<Derived>;

static_assert(kDeletesThrough<CDataItem, CZovedizObject>);
static_assert(kDeletesThrough<CQDELDataDetailObjectNew, CDataItem>);
static_assert(kDeletesThrough<CQDEOAlarmObjectNew, CZovedizObject>);
static_assert(kDeletesThrough<CQDEOANDORObjectNew, CZovedizObject>);
static_assert(kDeletesThrough<CQDEOANDORObjectDataNew, CAndOrItem>);
static_assert(kDeletesThrough<CAndOrItem, CZovedizObject>);
static_assert(kDeletesThrough<CQDEOANDORObjectGroupNew, CAndOrGroup>);
static_assert(kDeletesThrough<CAndOrGroup, CZovedizObject>);
static_assert(kDeletesThrough<CQDELGroupColObject, CGroupObject>);
static_assert(kDeletesThrough<CGroupObject, CZovedizObject>);
static_assert(kDeletesThrough<CZovEdizDocPageNew, CZovedizObject>);

// A page embeds its layout and its result table; the route-choice callback is a plain function.
static_assert(sizeof(CZovEdizDocPageNew) >= sizeof(CQDEPLayoutNew) + sizeof(CQDETBLServer));
static_assert(std::is_pointer_v<RouteChoice> && std::is_function_v<std::remove_pointer_t<RouteChoice>>);

// The leaf and the group hold their connective as a member object, not as a base.
static_assert(!std::is_base_of_v<CQDEOANDORObjectNew, CQDEOANDORObjectDataNew>);
static_assert(!std::is_base_of_v<CQDEOANDORObjectNew, CQDEOANDORObjectGroupNew>);

// A group owns its operands: only the deep-copying assignment copies it, never a member-wise copy.
static_assert(!std::is_copy_constructible_v<CQDEOANDORObjectGroupNew>);
static_assert(std::is_assignable_v<CQDEOANDORObjectGroupNew&, CQDEOANDORObjectGroupNew&>);
// Data items, alarm rules and leaves copy by value (their copies rebuild or share nothing owned).
static_assert(std::is_copy_constructible_v<CQDELDataDetailObjectNew>);
static_assert(std::is_copy_constructible_v<CQDEOAlarmObjectNew> && std::is_copy_assignable_v<CQDEOAlarmObjectNew>);
static_assert(std::is_copy_constructible_v<CQDEOANDORObjectDataNew>);

// The dates a data item holds by value keep their record width.
static_assert(sizeof(DICDateInfo) == 16);

// No form of an interface's name is hidden where the implementation adds or overrides forms: callers
// holding the implementation reach the MFC, engine-typed and list forms alike.
static_assert(requires(CQDELDataDetailObjectNew& item, unsigned short u, CString& s, LUMCString& l,
                       CStringArray& ms, CDataItem::StringArray& ls, CDataItem::PointerArray* p, CPtrArray* mp) {
    item.SetDataDetail(u, s, u, s, u);
    item.SetDataDetail(u, ms);
    item.SetDataDetail(u, l, u, l, u);
    item.SetDataDetail(u, ls);
    item.GetDataDetail(u, s, u, s, u);
    item.GetDataDetail(u, l, u, l, u);
    item.GetDataDetail(&u, &u, &u);
    item.GetDataDetail(&u, p);
    item.GetDataDetail(&u, mp);
    item.GetDataDetailHaving(u, l, u, l, u);
    item.GetDataDetailHaving(u, s, u, s, u);
    item.GetDataDetailHaving(&u, p);
    item.GetDataDetailHaving(&u, mp);
    item.SetDataDetailHaving(u, s, u, s, u);
    item.SetDataDetailHaving(u, ms);
    item.GetAccuracy(&u, &u, &u);
    item.GetAccuracy(u, &u, &u, &u);
    item.SetHead(CString());
    item.SetHead(LUMCString());
});
// The interface's own forms stay reachable on the implementation (the database type of the
// interface is a client's long, the implementation's the stored unsigned word).
static_assert(std::is_same_v<decltype(std::declval<CDataItem&>().GetDBType()), long>);
static_assert(std::is_same_v<decltype(std::declval<CQDELDataDetailObjectNew&>().GetDBType()), unsigned long>);
static_assert(requires(CQDEOANDORObjectDataNew& leaf, CZovedizObject** target, void** object, int* kind) {
    leaf.GetTargetObject(target, kind); // the node's target and its kind
    leaf.GetTargetObject(object, kind); // the interface's client form
    leaf.GetTargetObject(target);
    leaf.GetFootString(false);
    leaf.GetFootString(1024);
});
static_assert(requires(CQDEOANDORObjectGroupNew& group, LUMCArray<void*, void*>* objects,
                       LUMCArray<unsigned int, unsigned int>* kinds, CPtrArray* mfcObjects, CUIntArray* mfcKinds) {
    group.GetRightObject(objects, kinds);
    group.GetRightObject(mfcObjects, mfcKinds);
});
static_assert(requires(CQDELGroupColObject& group, LUMCString& text, CString& mfcText, const char** chars,
                       unsigned int* id) {
    group.GetText(text);
    group.GetText(mfcText);
    group.GetText(chars);
    group.GetId();
    group.GetId(id);
});

// The aggregation methods of the interface are the client's numbers.
static_assert(KEST_DATAITEM_METHOD_SUM == 0 && KEST_DATAITEM_METHOD_NOP == 18 && KEST_DATAITEM_METHOD_EXP == 19);
static_assert(QDEO_KIND_DISPLAY == 0 && QDEO_KIND_DATADETAIL == 1);

} // namespace
