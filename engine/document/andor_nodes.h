// How the layout's AND/OR trees tell their nodes apart (library LUM_A_9000, internal): lists of nodes
// hold void pointers to the nodes' roots (every class of the object model has its root at the
// object's own address), and a node's class is known by its class-name chain. An object of any other
// class, or null, is kOther and is passed over by every walk.
#pragma once

#include "lumcarray.h"
#include "lumcstring.h"
#include "objects/andorobjectdata.h"
#include "objects/andorobjectgroup.h"
#include "objects/zovedizobject.h"

namespace lum_document::andor {

inline constexpr char kGroupClass[] = "CQDEOANDORObjectGroupNew";
inline constexpr char kItemClass[] = "CQDEOANDORObjectDataNew";
// The class-name line before a node's record names the class with its base's "::" in front.
inline constexpr char kGroupLine[] = "::CQDEOANDORObjectGroupNew";
inline constexpr char kItemLine[] = "::CQDEOANDORObjectDataNew";

enum class NodeKind { kOther, kItem, kGroup };

inline CZovedizObject* AsObject(void* operand) {
    return static_cast<CZovedizObject*>(operand);
}

inline NodeKind KindOf(void* operand) {
    if (operand == nullptr)
        return NodeKind::kOther;
    const CZovedizObject* object = AsObject(operand);
    if (object->IsKindOf(LUMCString(kGroupClass)) != 0)
        return NodeKind::kGroup;
    if (object->IsKindOf(LUMCString(kItemClass)) != 0)
        return NodeKind::kItem;
    return NodeKind::kOther;
}

// REQUIRES: KindOf(operand) is the class.
inline CQDEOANDORObjectGroupNew* AsGroup(void* operand) {
    return static_cast<CQDEOANDORObjectGroupNew*>(AsObject(operand));
}
inline CQDEOANDORObjectDataNew* AsItem(void* operand) {
    return static_cast<CQDEOANDORObjectDataNew*>(AsObject(operand));
}

// The first index of the pointer in the array, or -1.
inline int IndexOf(const LUMCArray<void*, void*>& array, const void* pointer) {
    for (int i = 0; i < array.GetSize(); ++i)
        if (array.GetAt(i) == pointer)
            return i;
    return -1;
}

} // namespace lum_document::andor
