// The nodes of an AND/OR condition tree: the connective, the leaf that stands for the condition of a
// display column or a data item, and the group with its ordered operands; building and editing a
// tree, its condition texts, the gathering of its leaves and its deep copy. The records are in
// andor_record.cpp, the public interfaces in andor_interfaces.cpp.
//
// The operand list holds void pointers to leaves and groups. Every class of the model has its root
// at the object's own address (single inheritance throughout), so an operand is read through its root
// first and its class told by its class-name chain before it is used as a leaf or a group.
#include <memory>
#include <vector>

#include "andor_internal.h"
#include "dump_scope.h"
#include "lumcmfc_convert.h"
#include "objects/adminpoint.h"
#include "objects/datadetailobject.h"
#include "objects/displaycolumn.h"
#include "objects/displaytime.h"
#include "session/apitrace.h"

namespace lumo::andor {

// A null operand comes back as null.
CZovedizObject* Node(void* operand) {
    return static_cast<CZovedizObject*>(operand);
}

// Null and objects of any other class give kOther, which the callers skip. The class is read from
// the name chain, so the operand must point to a living object of the model.
OperandKind KindOf(void* operand) {
    if (operand == nullptr)
        return OperandKind::kOther;
    const CZovedizObject* node = Node(operand);
    if (node->IsKindOf(LUMCString(kLeafClass)) != 0)
        return OperandKind::kLeaf;
    if (node->IsKindOf(LUMCString(kGroupClass)) != 0)
        return OperandKind::kGroup;
    return OperandKind::kOther;
}

// The cast is not checked: call this only after KindOf has answered kLeaf.
CQDEOANDORObjectDataNew* AsLeaf(void* operand) {
    return static_cast<CQDEOANDORObjectDataNew*>(Node(operand));
}

// As with AsLeaf, KindOf must have answered kGroup first.
CQDEOANDORObjectGroupNew* AsGroup(void* operand) {
    return static_cast<CQDEOANDORObjectGroupNew*>(Node(operand));
}

// Everything that is not a data item counts as a display column, even a null target. The answer
// QDEO_KIND_DISPLAY therefore does not prove that there is a column to use.
int TargetKind(const CZovedizObject* target) {
    return target != nullptr && target->IsKindOf(LUMCString(kDataItemClass)) != 0 ? QDEO_KIND_DATADETAIL
                                                                                  : QDEO_KIND_DISPLAY;
}

// This checks the class itself instead of relying on TargetKind, so null and foreign objects give
// null.
CQDELDisprayColObjectNew* AsDisplayColumn(CZovedizObject* target) {
    if (target == nullptr || target->IsKindOf(LUMCString(kDisplayColumnClass)) == 0)
        return nullptr;
    return static_cast<CQDELDisprayColObjectNew*>(target);
}

// A null target has the display kind and so gives null here as well.
CQDELDataDetailObjectNew* AsDataItem(CZovedizObject* target) {
    if (TargetKind(target) != QDEO_KIND_DATADETAIL)
        return nullptr;
    return static_cast<CQDELDataDetailObjectNew*>(target);
}

} // namespace lumo::andor

namespace {

using lumo::andor::AsDataItem;
using lumo::andor::AsDisplayColumn;
using lumo::andor::AsGroup;
using lumo::andor::AsLeaf;
using lumo::andor::KindOf;
using lumo::andor::OperandKind;
using lumo::andor::TargetKind;

constexpr char kTimeColumnClass[] = "CQDELDisplayTimeObjectNew";
constexpr unsigned short kTimePointType = 6; // the internal type of a time control point
constexpr int kFootStringMaximum = 1024;     // the leaf's own condition text
constexpr unsigned kNoFunction = 0;          // the leaf's API trace records carry no function id

// The condition text of a leaf's target by its kind: a column of a time control point gives the
// time column's text, any other column its own, a data item its own.
LUMCString ConditionText(CQDEOANDORObjectDataNew& leaf, int maximum, bool ignoreSetting) {
    // Both out pointers are given, so the kind is always replaced by one of the two kinds and the
    // -1 does not survive the call.
    CZovedizObject* target = nullptr;
    int kind = -1;
    leaf.GetTargetObject(&target, &kind);
    LUMCString text;
    if (kind == QDEO_KIND_DISPLAY) {
        // A leaf without a target also arrives here, because null has the display kind. It gives
        // an empty text.
        CQDELDisprayColObjectNew* column = AsDisplayColumn(target);
        if (column == nullptr)
            return text;
        CQDELAdminPointObjectNew* point = column->GetAdmitOb();
        // Both tests must hold before the unchecked cast to the time column: the point's type
        // alone does not tell the column's class. A column without a control point gives its own
        // text.
        if (point != nullptr && point->GetType() == kTimePointType &&
            column->IsKindOf(LUMCString(kTimeColumnClass)) != 0)
            static_cast<CQDELDisplayTimeObjectNew*>(column)->GetFootString(&text, maximum, ignoreSetting);
        else
            column->GetFootString(&text, maximum, ignoreSetting);
    } else if (kind == QDEO_KIND_DATADETAIL) {
        if (CQDELDataDetailObjectNew* item = AsDataItem(target))
            item->GetFootString(&text, maximum, ignoreSetting);
    }
    return text;
}

// The left kind of a node: 2 when its left object is a group, else 0.
void LeftOf(CZovedizObject* stored, CZovedizObject** left, int* kind) {
    // Each out pointer may be null when the caller wants only the other value.
    if (left != nullptr)
        *left = stored;
    // A null left object and one that is not a group both give 0.
    if (kind != nullptr)
        *kind = stored != nullptr && KindOf(stored) == OperandKind::kGroup ? 2 : 0;
}

// The group becomes the left object of an operand that is a node of the tree.
void Adopt(void* operand, CQDEOANDORObjectGroupNew* group) {
    // Only the back pointer is set; putting the operand in the group's list is up to the caller.
    switch (KindOf(operand)) {
    case OperandKind::kLeaf:
        AsLeaf(operand)->SetLeftObject(group);
        break;
    case OperandKind::kGroup:
        AsGroup(operand)->SetLeftObject(group);
        break;
    case OperandKind::kOther:
        break;
    }
}

void DeleteOperand(void* operand) {
    // The operand is deleted as its own class. Deleting a group takes its whole subtree along,
    // since its destructor deletes its operands in turn. An operand of neither class is left
    // alone.
    switch (KindOf(operand)) {
    case OperandKind::kLeaf:
        delete AsLeaf(operand);
        break;
    case OperandKind::kGroup:
        delete AsGroup(operand);
        break;
    case OperandKind::kOther:
        break;
    }
}

} // namespace

// ---- The connective -------------------------------------------------------------------------------

CQDEOANDORObjectNew::CQDEOANDORObjectNew() : m_iAndOr(0) {
    m_strClassName += "CQDEOANDORObjectNew::";
    // A new node starts with connective 1, which a group's text writes as AND.
    SetAndOr(1);
}

CQDEOANDORObjectNew::CQDEOANDORObjectNew(const CQDEOANDORObjectNew& other) = default;

// Only the connective is assigned; the root's part of the target stays as it was.
CQDEOANDORObjectNew& CQDEOANDORObjectNew::operator=(const CQDEOANDORObjectNew& other) {
    m_iAndOr = other.m_iAndOr;
    return *this;
}

CQDEOANDORObjectNew::~CQDEOANDORObjectNew() = default;

int CQDEOANDORObjectNew::GetAndOr() {
    lumo::DumpLine("LUM_O - CQDEOANDORObjectNew::GetAndOr Start");
    return m_iAndOr;
}

// The value is stored unchecked. The group's text writes 1 as AND and 2 as OR.
void CQDEOANDORObjectNew::SetAndOr(int connective) {
    lumo::DumpLine("LUM_O - CQDEOANDORObjectNew::SetAndOr Start");
    m_iAndOr = connective;
}

// ---- The leaf -----------------------------------------------------------------------------------

CQDEOANDORObjectDataNew::CQDEOANDORObjectDataNew()
    : m_pTargetObject(nullptr), m_pLeftObject(nullptr), m_uTargetObjectUID(0) {
    m_strClassName += "CQDEOANDORObjectDataNew::";
}

// The pointers are copied as they are, so the copy refers to the same target and the same group.
// It is not entered in that group's list.
CQDEOANDORObjectDataNew::CQDEOANDORObjectDataNew(const CQDEOANDORObjectDataNew& other) = default;

// The target is shared, not copied. The left object becomes the source's group, so whoever places
// the leaf in another group must set it again afterwards, as the group's assignment does.
CQDEOANDORObjectDataNew& CQDEOANDORObjectDataNew::operator=(const CQDEOANDORObjectDataNew& other) {
    LUMO_DUMP_SCOPE("CQDEOANDORObjectDataNew::operator=");
    m_pTargetObject = other.m_pTargetObject;
    m_pLeftObject = other.m_pLeftObject;
    m_AndOrObject = other.m_AndOrObject;
    return *this;
}

// The target and the group belong to others.
CQDEOANDORObjectDataNew::~CQDEOANDORObjectDataNew() = default;

// The leaf only refers to both objects and deletes neither, so they must outlive its use of them.
// The former target and left object are simply let go.
void CQDEOANDORObjectDataNew::SetTargetObject(CZovedizObject* target, CZovedizObject* left) {
    LUMO_DUMP_SCOPE("CQDEOANDORObjectDataNew::SetTargetObject");
    m_pTargetObject = target;
    m_pLeftObject = left;
}

// The present left object is read back and handed on, so changing the target keeps the leaf's
// place in the tree.
void CQDEOANDORObjectDataNew::SetTargetObject(CZovedizObject* target) {
    LUMO_DUMP_SCOPE("CQDEOANDORObjectDataNew::SetTargetObject");
    CZovedizObject* left = nullptr;
    int kind = 0;
    GetLeftObject(&left, &kind);
    SetTargetObject(target, left);
}

void CQDEOANDORObjectDataNew::GetTargetObject(CZovedizObject** target) {
    lumo::DumpLine("LUM_O - CQDEOANDORObjectDataNew::GetTargetObject Start");
    if (target != nullptr)
        *target = m_pTargetObject;
}

void CQDEOANDORObjectDataNew::GetTargetObject(CZovedizObject** target, int* kind) {
    LUMO_DUMP_SCOPE("CQDEOANDORObjectDataNew::GetTargetObject");
    KestApiTrace(nullptr, this, KEST_TRACE_START_FUNCTION, kNoFunction, "CQDEOANDORObjectDataNew::GetTargetObject",
                 "%s", "CQDEOANDORObjectDataNew::GetTargetObject()-start");
    // The chain is held in a local so that the characters given to the trace call below stay valid
    // while it runs.
    const LUMCString chain = m_pTargetObject != nullptr ? m_pTargetObject->GetClassNameA() : LUMCString();
    KestApiTrace(nullptr, this, KEST_TRACE_START_FUNCTION, kNoFunction, "CQDEOANDORObjectDataNew::GetTargetObject",
                 "m_classname=%s", static_cast<const char*>(chain));
    // A leaf without a target reports QDEO_KIND_DISPLAY together with a null target, so callers
    // must test the pointer as well as the kind.
    const int found = TargetKind(m_pTargetObject);
    KestApiTrace(nullptr, this, KEST_TRACE_TRACE, kNoFunction, "CQDEOANDORObjectDataNew::GetTargetObject", "%s",
                 found == QDEO_KIND_DATADETAIL ? "nKind=QDEO_KIND_DATADETAIL" : "nKind=QDEO_KIND_DISPLAY");
    if (target != nullptr)
        *target = m_pTargetObject;
    if (kind != nullptr)
        *kind = found;
    KestApiTrace(nullptr, this, KEST_TRACE_END_FUNCTION, kNoFunction, "CQDEOANDORObjectDataNew::GetTargetObject", "%s",
                 "CQDEOANDORObjectDataNew::GetTargetObject()-end");
}

// This is the id held in the leaf, 0 in a new one; it is not looked up from the target.
unsigned int CQDEOANDORObjectDataNew::GetTargetObjectUID() {
    lumo::DumpLine("LUM_O - CQDEOANDORObjectDataNew::GetTargetObjectUID Start");
    return m_uTargetObjectUID;
}

// The pointer leads into the leaf itself: it must not be deleted, it ends with the leaf, and a
// change made through it shows in GetAndOr.
CQDEOANDORObjectNew* CQDEOANDORObjectDataNew::GetAndOrObject() {
    lumo::DumpLine("LUM_O - CQDEOANDORObjectDataNew::GetAndOrObject Start");
    return &m_AndOrObject;
}

// The connective joins this leaf to the operand before it in its group.
int CQDEOANDORObjectDataNew::GetAndOr() {
    lumo::DumpLine("LUM_O - CQDEOANDORObjectDataNew::GetAndOr Start");
    return m_AndOrObject.GetAndOr();
}

void CQDEOANDORObjectDataNew::SetAndOr(int connective) {
    lumo::DumpLine("LUM_O - CQDEOANDORObjectDataNew::SetAndOr Start");
    m_AndOrObject.SetAndOr(connective);
}

// This sets the back pointer only and does not enter the leaf in the group's list. AddRightObject
// and InsertRightObjectAt do both.
void CQDEOANDORObjectDataNew::SetLeftObject(CZovedizObject* left) {
    lumo::DumpLine("LUM_O - CQDEOANDORObjectDataNew::SetLeftObject Start");
    m_pLeftObject = left;
}

void CQDEOANDORObjectDataNew::GetLeftObject(CZovedizObject** left, int* kind) {
    lumo::DumpLine("LUM_O - CQDEOANDORObjectDataNew::GetLeftObject Start");
    LeftOf(m_pLeftObject, left, kind);
}

// The flag is handed to the target as its ignore setting, and the text is asked for with the fixed
// maximum of 1024.
LUMCString CQDEOANDORObjectDataNew::GetFootString(bool ignoreTrueFalse) {
    LUMO_DUMP_SCOPE("CQDEOANDORObjectDataNew::GetFootString");
    KestApiTrace(nullptr, this, KEST_TRACE_START_FUNCTION, kNoFunction, "CQDEOANDORObjectDataNew::GetFootString", "%s",
                 "CQDEOANDORObjectDataNew::GetFootString()-start");
    LUMCString text = ConditionText(*this, kFootStringMaximum, ignoreTrueFalse);
    KestApiTrace(nullptr, this, KEST_TRACE_END_FUNCTION, kNoFunction, "CQDEOANDORObjectDataNew::GetFootString", "%s",
                 "CQDEOANDORObjectDataNew::GetFootString()-end");
    return text;
}

// The caller chooses the maximum here, and the target's setting is not ignored.
LUMCString CQDEOANDORObjectDataNew::GetFootString(int maxLength) {
    LUMO_DUMP_SCOPE("CQDEOANDORObjectDataNew::GetFootString");
    return ConditionText(*this, maxLength, false);
}

// A missing target, or one that is neither a data item nor a display column, gives an empty
// heading.
LUMCString CQDEOANDORObjectDataNew::GetHeading() {
    LUMO_DUMP_SCOPE("CQDEOANDORObjectDataNew::GetHeading");
    if (CQDELDataDetailObjectNew* item = AsDataItem(m_pTargetObject))
        return item->GetHead();
    if (CQDELDisprayColObjectNew* column = AsDisplayColumn(m_pTargetObject))
        return column->GetHead();
    return LUMCString();
}

// ---- The group ----------------------------------------------------------------------------------

CQDEOANDORObjectGroupNew::CQDEOANDORObjectGroupNew() : m_pLeftObject(nullptr), m_iNotFlag(0) {
    // With the flag at 0 and the connective object at its own default, a new group is not negated
    // and joins its predecessor with connective 1.
    m_strClassName += "CQDEOANDORObjectGroupNew::";
}

// The group owns its operands. One that is to outlive it must first be taken out with
// RemoveObjectAt or RemoveObject.
CQDEOANDORObjectGroupNew::~CQDEOANDORObjectGroupNew() {
    DeleteContents();
}

void CQDEOANDORObjectGroupNew::DeleteContents() {
    LUMO_DUMP_SCOPE("CQDEOANDORObjectGroupNew::DeleteContents");
    for (void* operand : m_arrRightObjects)
        DeleteOperand(operand);
    // The list is emptied at once, so it keeps no pointers to deleted operands and the group can
    // be filled again.
    m_arrRightObjects.RemoveAll();
}

// The copy builds its own nodes; their leaves point at the source's targets, which the layout's
// condition list re-points at its own copies when it copies a whole list. The new operands are made
// before the old ones go, so a source inside this group's own subtree is copied whole.
CQDEOANDORObjectGroupNew& CQDEOANDORObjectGroupNew::operator=(CQDEOANDORObjectGroupNew& source) {
    LUMO_DUMP_SCOPE("CQDEOANDORObjectGroupNew::operator=");
    if (this == &source)
        return *this;
    // Both values are read before DeleteContents, which may delete the source when it lies in this
    // group's own subtree.
    const int notFlag = source.GetNotFlag();
    const int connective = source.GetAndOr();
    // The new nodes are held here until all are made. Should making one fail, the finished ones
    // are freed and this group still has its old operands.
    std::vector<std::unique_ptr<CZovedizObject>> made;
    for (void* operand : source.m_arrRightObjects) {
        switch (KindOf(operand)) {
        case OperandKind::kGroup: {
            auto group = std::make_unique<CQDEOANDORObjectGroupNew>();
            // The recursive assignment below replaces the flag, the connective and the operands
            // but not the left object, so this link survives it.
            group->SetLeftObject(this);
            *group = *AsGroup(operand);
            made.push_back(std::move(group));
            break;
        }
        case OperandKind::kLeaf: {
            auto leaf = std::make_unique<CQDEOANDORObjectDataNew>();
            *leaf = *AsLeaf(operand);
            // This must follow the assignment, which has just copied the source's group into the
            // leaf.
            leaf->SetLeftObject(this);
            made.push_back(std::move(leaf));
            break;
        }
        case OperandKind::kOther:
            break;
        }
    }
    // From here on the source may no longer exist, so only the locals are used.
    DeleteContents();
    SetNotFlag(notFlag);
    SetAndOr(connective);
    // Releasing the nodes passes their ownership to this group's list, in the order of the
    // source's operands.
    LUMCArray<void*, void*> copies;
    for (std::unique_ptr<CZovedizObject>& node : made)
        copies.Add(node.release());
    AddRightObject(copies);
    return *this;
}

// Leaves with the headings A, B and C, where B has connective 2 and C has 1, give "(A OR B AND
// C)", and with the flag set "NOT(A OR B AND C)". The connective of the first operand is not
// written.
LUMCString CQDEOANDORObjectGroupNew::GetFootString() {
    LUMO_DUMP_SCOPE("CQDEOANDORObjectGroupNew::GetFootString");
    LUMCString text;
    if (GetNotFlag() != 0)
        text += "NOT";
    text += "(";
    // Only leaves and groups are counted, so a skipped operand at the front does not cause a
    // leading connective.
    int position = 0;
    for (void* operand : m_arrRightObjects) {
        const OperandKind kind = KindOf(operand);
        if (kind == OperandKind::kOther)
            continue;
        if (position++ > 0) {
            // Each operand carries the connective that joins it to the one before, and a nested
            // group uses its own in the same way.
            const int connective =
                kind == OperandKind::kGroup ? AsGroup(operand)->GetAndOr() : AsLeaf(operand)->GetAndOr();
            if (connective == 1)
                text += " AND ";
            else if (connective == 2)
                text += " OR ";
        }
        // A nested group brings its own brackets and NOT, as in "(A AND NOT(B OR C))". Leaves
        // appear by their heading, not by their condition text.
        text += kind == OperandKind::kGroup ? AsGroup(operand)->GetFootString() : AsLeaf(operand)->GetHeading();
    }
    text += ")";
    return text;
}

// Any value other than 0 negates the group in its text.
void CQDEOANDORObjectGroupNew::SetNotFlag(int flag) {
    lumo::DumpLine("LUM_O - CQDEOANDORObjectGroupNew::SetNotFlag Start");
    m_iNotFlag = flag;
}

int CQDEOANDORObjectGroupNew::GetNotFlag() {
    lumo::DumpLine("LUM_O - CQDEOANDORObjectGroupNew::GetNotFlag Start");
    return m_iNotFlag;
}

CQDEOANDORObjectNew* CQDEOANDORObjectGroupNew::GetAndOrObject() {
    lumo::DumpLine("LUM_O - CQDEOANDORObjectGroupNew::GetAndOrObject Start");
    return &m_AndOrObject;
}

int CQDEOANDORObjectGroupNew::GetAndOr() {
    lumo::DumpLine("LUM_O - CQDEOANDORObjectGroupNew::GetAndOr Start");
    return m_AndOrObject.GetAndOr();
}

// This connective joins the group to the operand before it in its parent; it says nothing about
// how the group's own operands are joined.
void CQDEOANDORObjectGroupNew::SetAndOr(int connective) {
    lumo::DumpLine("LUM_O - CQDEOANDORObjectGroupNew::SetAndOr Start");
    m_AndOrObject.SetAndOr(connective);
}

void CQDEOANDORObjectGroupNew::SetLeftObject(CZovedizObject* left) {
    lumo::DumpLine("LUM_O - CQDEOANDORObjectGroupNew::SetLeftObject Start");
    m_pLeftObject = left;
}

// The kind is 2 when this group lies inside another group and 0 when it has no left object.
void CQDEOANDORObjectGroupNew::GetLeftObject(CZovedizObject** left, int* kind) {
    lumo::DumpLine("LUM_O - CQDEOANDORObjectGroupNew::GetLeftObject Start");
    LeftOf(m_pLeftObject, left, kind);
}

// Every entry of the list counts, including one that is neither leaf nor group.
int CQDEOANDORObjectGroupNew::GetCount() {
    lumo::DumpLine("LUM_O - CQDEOANDORObjectGroupNew::GetCount Start");
    return m_arrRightObjects.GetSize();
}

// `kinds` is appended to: callers pass an empty array.
void CQDEOANDORObjectGroupNew::GetRightObject(LUMCArray<void*, void*>* objects,
                                              LUMCArray<unsigned int, unsigned int>* kinds) {
    LUMO_DUMP_SCOPE("CQDEOANDORObjectGroupNew::GetRightObject");
    if (objects != nullptr) {
        // Earlier contents of the caller's array are dropped. The pointers handed out still belong
        // to this group and must not be deleted by the caller.
        objects->RemoveAll();
        objects->Append(m_arrRightObjects);
    }
    if (kinds == nullptr)
        return;
    for (void* operand : m_arrRightObjects) {
        const OperandKind kind = KindOf(operand);
        // An operand of neither class adds no kind, so objects and kinds match by index only while
        // every operand is a leaf or a group.
        if (kind != OperandKind::kOther)
            kinds->Add(static_cast<unsigned int>(kind));
    }
}

// The engine arrays are new on each call, so the appended kinds start from an empty array.
void CQDEOANDORObjectGroupNew::GetRightObject(CPtrArray* objects, CUIntArray* kinds) {
    LUMCArray<void*, void*> engineObjects;
    LUMCArray<unsigned int, unsigned int> engineKinds;
    GetRightObject(&engineObjects, &engineKinds);
    LumcToMfc(engineObjects, objects);
    LumcToMfc(engineKinds, kinds);
}

// The group takes over ownership of the operands. Adopt moves only the back pointer, so an operand
// still listed in another group must be taken out there first, or both groups would delete it.
void CQDEOANDORObjectGroupNew::AddRightObject(LUMCArray<void*, void*>& objects) {
    LUMO_DUMP_SCOPE("CQDEOANDORObjectGroupNew::AddRightObject");
    for (void* operand : objects) {
        m_arrRightObjects.Add(operand);
        Adopt(operand, this);
    }
}

// An index outside 0..count changes nothing: the list is never written outside its bounds.
void CQDEOANDORObjectGroupNew::InsertRightObjectAt(int index, CZovedizObject* object) {
    LUMO_DUMP_SCOPE("CQDEOANDORObjectGroupNew::InsertRightObjectAt");
    // An index equal to the count is allowed and appends the object.
    if (index < 0 || index > m_arrRightObjects.GetSize())
        return;
    m_arrRightObjects.InsertAt(index, object);
    Adopt(object, this);
}

void CQDEOANDORObjectGroupNew::InsertRightObjectAt(int index, LUMCArray<void*, void*>& objects) {
    LUMO_DUMP_SCOPE("CQDEOANDORObjectGroupNew::InsertRightObjectAt");
    if (index < 0 || index > m_arrRightObjects.GetSize())
        return;
    for (void* operand : objects) {
        // The index moves on with each operand, so the order is kept: inserting X and Y at 1 into
        // A, B gives A, X, Y, B.
        m_arrRightObjects.InsertAt(index++, operand);
        Adopt(operand, this);
    }
}

void CQDEOANDORObjectGroupNew::DeleteTargegtAt(int index) {
    LUMO_DUMP_SCOPE("CQDEOANDORObjectGroupNew::DeleteTargegtAt");
    // Unlike insertion, the index must name an existing operand, so the count itself is refused.
    if (index < 0 || index >= m_arrRightObjects.GetSize())
        return;
    // The pointer is fetched before the entry goes, and the operand is deleted only when the list
    // no longer holds it.
    void* operand = m_arrRightObjects.GetAt(index);
    m_arrRightObjects.RemoveAt(index);
    DeleteOperand(operand);
}

// The operand keeps its left object; the caller owns it now. An index outside the list gives null.
void CQDEOANDORObjectGroupNew::RemoveObjectAt(int index, CZovedizObject** object) {
    LUMO_DUMP_SCOPE("CQDEOANDORObjectGroupNew::RemoveObjectAt");
    if (index < 0 || index >= m_arrRightObjects.GetSize()) {
        if (object != nullptr)
            *object = nullptr;
        return;
    }
    if (object != nullptr)
        *object = lumo::andor::Node(m_arrRightObjects.GetAt(index));
    m_arrRightObjects.RemoveAt(index);
}

// The search compares addresses, looks only at this group's direct operands and takes out the
// first match. The object is not deleted and keeps its left object; 1 means it was found, 0 that
// the list is unchanged.
int CQDEOANDORObjectGroupNew::RemoveObject(CZovedizObject* object) {
    LUMO_DUMP_SCOPE("CQDEOANDORObjectGroupNew::RemoveObject");
    for (int i = 0; i < m_arrRightObjects.GetSize(); ++i)
        if (m_arrRightObjects.GetAt(i) == static_cast<void*>(object)) {
            m_arrRightObjects.RemoveAt(i);
            return 1;
        }
    return 0;
}

// The texts are appended depth first, one entry for each leaf, even an empty one. The maximum
// applies to each text by itself, and neither connectives nor NOT are added. For A, (B, C), D the
// entries are those of A, B, C and D.
void CQDEOANDORObjectGroupNew::GetConditionDetail(LUMCArray<LUMCString, const LUMCString&>& texts, int maxLength) {
    LUMO_DUMP_SCOPE("CQDEOANDORObjectGroupNew::GetConditionDetail");
    for (void* operand : m_arrRightObjects) {
        switch (KindOf(operand)) {
        case OperandKind::kGroup:
            AsGroup(operand)->GetConditionDetail(texts, maxLength);
            break;
        case OperandKind::kLeaf:
            texts.Add(AsLeaf(operand)->GetFootString(maxLength));
            break;
        case OperandKind::kOther:
            break;
        }
    }
}

// The leaves are appended in the order in which the tree is read, without clearing the caller's
// array. They still belong to their groups, so the array must not be used to delete them or after
// the tree is gone.
void CQDEOANDORObjectGroupNew::GetAllAndOrObjectData(LUMCArray<void*, void*>* leaves) {
    LUMO_DUMP_SCOPE("CQDEOANDORObjectGroupNew::GetAllAndOrObjectData");
    if (leaves == nullptr)
        return;
    for (void* operand : m_arrRightObjects) {
        switch (KindOf(operand)) {
        case OperandKind::kGroup: {
            // The nested group's leaves are gathered apart and then appended, which puts them at
            // the place where that group stands among the operands.
            LUMCArray<void*, void*> inner;
            AsGroup(operand)->GetAllAndOrObjectData(&inner);
            leaves->Append(inner);
            break;
        }
        case OperandKind::kLeaf:
            leaves->Add(operand);
            break;
        case OperandKind::kOther:
            break;
        }
    }
}
