// What the AND/OR node sources share (internal to LUM_O_9000): how an operand of a group, held as a
// void pointer, is told to be a leaf or a group, and a leaf's target a display column or a data item.
#pragma once

#include "objects/andorobjectdata.h"
#include "objects/andorobjectgroup.h"
#include "objects/zovedizobject.h"

namespace lumo::andor {

// The class-name chain elements by which a node's class is known, in a chain and on the class-name
// line before a nested record.
inline constexpr char kLeafClass[] = "::CQDEOANDORObjectDataNew";
inline constexpr char kGroupClass[] = "::CQDEOANDORObjectGroupNew";

// The operand kinds of GetRightObject; any other object is none of them.
enum class OperandKind : unsigned { kOther = 0, kLeaf = 1, kGroup = 2 };

// An operand read through its root (every class of the model has its root at its own address).
CZovedizObject* Node(void* operand);
// The leaf chain is asked first; null is kOther.
OperandKind KindOf(void* operand);
// REQUIRES: KindOf(operand) is the class.
CQDEOANDORObjectDataNew* AsLeaf(void* operand);
CQDEOANDORObjectGroupNew* AsGroup(void* operand);

// The target kind of GetTargetObject: QDEO_KIND_DATADETAIL when the chain names a data item, else
// QDEO_KIND_DISPLAY (null included).
inline constexpr char kDataItemClass[] = "CQDELDataDetailObjectNew";
inline constexpr char kDisplayColumnClass[] = "CQDELDisprayColObjectNew";
int TargetKind(const CZovedizObject* target);
// The target as that class, or null when its chain does not name it: a target of another class is
// never read as a column or an item.
CQDELDisprayColObjectNew* AsDisplayColumn(CZovedizObject* target);
CQDELDataDetailObjectNew* AsDataItem(CZovedizObject* target);

} // namespace lumo::andor
