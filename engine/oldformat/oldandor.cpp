// The old AND/OR tree: its records, the editing operations and the conversion to and from the
// current tree.
#include "oldandor.h"

#include <algorithm>
#include <stdexcept>

#include "document/andorconditionlist.h"
#include "mfc_archive.h"
#include "objects/andorobjectdata.h"
#include "objects/andorobjectgroup.h"
#include "olddataitem.h"
#include "oldformat_access.h"

QV_IMPLEMENT_SERIAL(CQDEOANDORObject, CObject, 1)
QV_IMPLEMENT_SERIAL(CQDEOANDORObjectData, CObject, 1)
QV_IMPLEMENT_SERIAL(CQDEOANDORObjectGroup, CObject, 1)
QV_IMPLEMENT_SERIAL(CQDEPANDORConditionList, CObject, 1)

namespace {

using lum_oldformat::AndOrNode;
using lum_oldformat::Operands;

constexpr std::uint16_t kVersion = 1;
constexpr char kConnectiveTag[] = "ANDOROBJ";
constexpr char kLeafTag[] = "ANDOROBD";
constexpr char kGroupTag[] = "ANDOROBG";
constexpr char kTreeTag[] = "ANDORLIST";

[[noreturn]] void OutOfRange() {
    throw std::invalid_argument("position outside the operands");
}

// Checks a position before it becomes an iterator offset. With three operands, an insertion (`end`
// true) accepts 0 to 3 and a removal 0 to 2. For a removal from an empty list the size minus one
// wraps to a huge value, so the separate test for emptiness is what refuses index 0 there.
std::size_t Slot(const Operands& list, int index, bool end) {
    if (index < 0 || static_cast<std::size_t>(index) > list.size() - (end ? 0 : 1) || (!end && list.empty()))
        OutOfRange();
    return static_cast<std::size_t>(index);
}

// The list is emptied by the swap before the first delete, so nothing that runs during the deletes
// can find a dying node in it. Deleting a group runs its destructor, which comes back here for its
// own operands.
void DeleteOperands(Operands& list) {
    Operands doomed;
    doomed.swap(list);
    for (AndOrNode* node : doomed)
        delete node;
}

void WriteOperands(CArchive& ar, const Operands& list) {
    ar.WriteCount(static_cast<std::uint32_t>(list.size()));
    for (const AndOrNode* node : list)
        ar.WriteObject(node);
}

// Each operand a leaf or group of its own, naming `parent` as its container.
void ReadOperands(CArchive& ar, Operands& list, CQDEOANDORObjectGroup* parent) {
    for (std::uint32_t n = ar.ReadCount(); n > 0; --n) {
        CObject* object = ar.ReadObject(nullptr);
        auto* node = dynamic_cast<AndOrNode*>(object);
        if (node == nullptr || !ar.Claim(node))
            CArchive::Fail();
        // The node joins the list before its parent is checked, so that when the check fails the
        // caller's catch block finds it there and deletes it.
        list.push_back(node);
        if (node->m_parent != parent)
            CArchive::Fail();
    }
}

// Searches depth first, in operand order. A leaf matches by its target or, unless `targetsOnly`,
// by being the object itself; either way the leaf is returned, not the target. A null object would
// match a leaf without target, so the callers rule out null first.
const AndOrNode* Find(const Operands& list, const CObject* object, bool targetsOnly) {
    for (const AndOrNode* node : list) {
        if (const auto* leaf = dynamic_cast<const CQDEOANDORObjectData*>(node)) {
            if ((!targetsOnly && leaf == object) || leaf->m_target == object)
                return leaf;
        } else if (const auto* group = dynamic_cast<const CQDEOANDORObjectGroup*>(node)) {
            if (!targetsOnly && group == object)
                return group;
            if (const AndOrNode* found = Find(group->m_operands, object, targetsOnly))
                return found;
        }
    }
    return nullptr;
}

// Gives the list's size when the node is not in it; RemoveObject relies on that to detect a miss.
std::size_t IndexIn(const Operands& list, const AndOrNode* node) {
    return static_cast<std::size_t>(std::find(list.begin(), list.end(), node) - list.begin());
}

// The node must be in the list: a miss would pass the end iterator to erase, which is undefined.
void Erase(Operands& list, const AndOrNode* node) {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(IndexIn(list, node)));
}

// The counterpart of `target` in `to` by its position in `from`; null when `from` does not hold it.
void* Paired(const void* target, const std::vector<void*>& from, const std::vector<void*>& to) {
    // With `from` {a, b, c} and `to` {x, y}, a gives x, c throws because position 2 has no
    // partner, and an unknown d gives null. A difference in length therefore shows only when a
    // target beyond the shorter array is looked up.
    for (std::size_t k = 0; k < from.size(); ++k) {
        if (from[k] == target) {
            if (k >= to.size())
                throw std::invalid_argument("the item arrays differ in length");
            return to[k];
        }
    }
    return nullptr;
}

} // namespace

// ---- Records ---------------------------------------------------------------------------------------

void CQDEOANDORObject::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteRecordHead(kConnectiveTag, kVersion);
        ar.WriteDWord(m_connective);
    } else {
        ar.ReadRecordHead(kConnectiveTag, kVersion);
        m_connective = ar.ReadDWord();
    }
}

void CQDEOANDORObjectData::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteRecordHead(kLeafTag, kVersion);
        ar.WriteObject(m_target);
        ar.WriteObject(m_parent);
    } else {
        ar.ReadRecordHead(kLeafTag, kVersion);
        m_target = ar.ReadObject(nullptr);
        m_parent = static_cast<CQDEOANDORObjectGroup*>(ar.ReadObject(QV_RUNTIME_CLASS(CQDEOANDORObjectGroup)));
    }
    // Runs for both directions, since the connective tests the archive itself. It is a nested
    // record with its own head and closes the leaf's record.
    m_connective.Serialize(ar);
}

// The operands come before the group's own parent in the record. Each operand names this group as
// its parent while the group is still being read, so that reference must resolve to this very
// object or ReadOperands refuses the operand.
void CQDEOANDORObjectGroup::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteRecordHead(kGroupTag, kVersion);
        WriteOperands(ar, m_operands);
        ar.WriteObject(m_parent);
        ar.WriteDWord(m_not);
    } else {
        ar.ReadRecordHead(kGroupTag, kVersion);
        DeleteContents();
        try {
            ReadOperands(ar, m_operands, this);
        } catch (...) {
            // A half-read list is not kept: the operands taken over before the failure are deleted
            // and the exception goes on to the caller.
            DeleteContents();
            throw;
        }
        m_parent = static_cast<CQDEOANDORObjectGroup*>(ar.ReadObject(QV_RUNTIME_CLASS(CQDEOANDORObjectGroup)));
        m_not = ar.ReadDWord();
    }
    m_connective.Serialize(ar);
}

void CQDEPANDORConditionList::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteRecordHead(kTreeTag, kVersion);
        WriteOperands(ar, m_root);
        return;
    }
    ar.ReadRecordHead(kTreeTag, kVersion);
    DeleteContents();
    try {
        // Null is the expected parent here, so a top-level operand that names a group as its
        // container makes the load fail.
        ReadOperands(ar, m_root, nullptr);
    } catch (...) {
        DeleteContents();
        throw;
    }
}

// ---- Leaf and group --------------------------------------------------------------------------------

void CQDEOANDORObjectData::GetTargetObject(CObject** target, int* isDataItem) const {
    *target = m_target;
    *isDataItem = m_target != nullptr && m_target->IsKindOf(QV_RUNTIME_CLASS(CQDELDataDetailObject)) ? 1 : 0;
}

// The kind describes the parent, not this leaf: 2 inside a group, 0 with a null parent at the top
// level.
void CQDEOANDORObjectData::GetLeftObject(CQDEOANDORObjectGroup** parent, int* kind) const {
    *parent = m_parent;
    *kind = m_parent != nullptr ? static_cast<int>(lum_oldformat::kGroupKind) : 0;
}

void CQDEOANDORObjectGroup::GetLeftObject(CQDEOANDORObjectGroup** parent, int* kind) const {
    *parent = m_parent;
    *kind = m_parent != nullptr ? static_cast<int>(lum_oldformat::kGroupKind) : 0;
}

void CQDEOANDORObjectGroup::DeleteContents() {
    DeleteOperands(m_operands);
}

// `objects` is replaced but `kinds` is appended to, so the two line up by position only when the
// caller passes `kinds` empty.
void CQDEOANDORObjectGroup::GetRightObject(std::vector<CObject*>* objects, CUIntArray* kinds) const {
    objects->assign(m_operands.begin(), m_operands.end());
    for (const AndOrNode* node : m_operands)
        kinds->Add(node->Kind());
}

// Takes ownership of the node but does not detach it from an earlier container; the caller removes
// it there first, or two lists would delete it. A bad index throws before anything changes, and
// the node stays with the caller.
void CQDEOANDORObjectGroup::InsertRightObjectAt(int index, AndOrNode* node) {
    m_operands.insert(m_operands.begin() + static_cast<std::ptrdiff_t>(Slot(m_operands, index, true)), node);
    node->m_parent = this;
}

// Looks at direct operands only, not inside nested groups. The node is not deleted: the caller
// owns it afterwards, and its m_parent still names this group until it is inserted elsewhere.
int CQDEOANDORObjectGroup::RemoveObject(AndOrNode* node) {
    const std::size_t at = IndexIn(m_operands, node);
    if (at == m_operands.size())
        return 0;
    m_operands.erase(m_operands.begin() + static_cast<std::ptrdiff_t>(at));
    return 1;
}

void CQDEOANDORObjectGroup::RemoveObjectAt(int index, AndOrNode** node) {
    const std::size_t at = Slot(m_operands, index, false);
    *node = m_operands[at];
    m_operands.erase(m_operands.begin() + static_cast<std::ptrdiff_t>(at));
}

// Deletes the operand, with its contents if it is a group. Unlike the tree's DeleteObject, it
// leaves a group standing that becomes empty.
void CQDEOANDORObjectGroup::DeleteTargegtAt(int index) {
    AndOrNode* node = nullptr;
    RemoveObjectAt(index, &node);
    delete node;
}

// ---- Tree ------------------------------------------------------------------------------------------

void CQDEPANDORConditionList::DeleteContents() {
    DeleteOperands(m_root);
}

// The list that holds the node, found through its parent pointer alone. This is why each insertion
// into a list has to set m_parent to match.
Operands& CQDEPANDORConditionList::ContainerOf(const AndOrNode* node) {
    return node->m_parent != nullptr ? node->m_parent->m_operands : m_root;
}

bool CQDEPANDORConditionList::Contains(const AndOrNode* node) const {
    // Find can also return a leaf that has the object as its target, so the result is compared
    // with the node itself.
    return node != nullptr && Find(m_root, node, false) == node;
}

int CQDEPANDORConditionList::FindTarget(const CObject* object) const {
    return object != nullptr && Find(m_root, object, false) != nullptr ? 1 : 0;
}

int CQDEPANDORConditionList::AddObject(CObject* item) {
    if (item == nullptr || FindTarget(item) != 0)
        return 0;
    auto* leaf = new CQDEOANDORObjectData;
    leaf->SetTargetObject(item, nullptr);
    m_root.push_back(leaf);
    return 1;
}

int CQDEPANDORConditionList::DeleteObject(CObject* item) {
    auto* leaf = const_cast<AndOrNode*>(item != nullptr ? Find(m_root, item, true) : nullptr);
    if (leaf == nullptr)
        return 0;
    // Read before the leaf is deleted, because the emptied group is still needed afterwards.
    CQDEOANDORObjectGroup* parent = leaf->m_parent;
    Erase(ContainerOf(leaf), leaf);
    delete leaf;
    if (parent != nullptr && parent->m_operands.empty())
        CancelGroupingObject(parent);
    return 1;
}

int CQDEPANDORConditionList::GetObjectA(const CObject* group, std::vector<CObject*>* objects, CUIntArray* kinds) const {
    if (group == nullptr || group == this) {
        objects->assign(m_root.begin(), m_root.end());
        for (const AndOrNode* node : m_root)
            kinds->Add(node->Kind());
        return 1;
    }
    const auto* g = dynamic_cast<const CQDEOANDORObjectGroup*>(group);
    if (g == nullptr || !Contains(g))
        return 0;
    g->GetRightObject(objects, kinds);
    return 1;
}

void CQDEPANDORConditionList::InsertObjectAt(int index, AndOrNode* node) {
    m_root.insert(m_root.begin() + static_cast<std::ptrdiff_t>(Slot(m_root, index, true)), node);
    node->m_parent = nullptr;
}

int CQDEPANDORConditionList::MoveObject(AndOrNode* node, CQDEOANDORObjectGroup* group, int index) {
    if (!Contains(node) || (group != nullptr && !Contains(group)))
        return 0;
    // A group cannot go into itself or into one of its own operands.
    if (const auto* moved = dynamic_cast<const CQDEOANDORObjectGroup*>(node)) {
        if (group == moved || (group != nullptr && Find(moved->m_operands, group, false) != nullptr))
            return 0;
    }
    CQDEOANDORObjectGroup* old = node->m_parent;
    Operands& from = ContainerOf(node);
    // The old position is kept so that a bad index can be undone. The index can be checked only
    // after the removal, as source and destination may be the same list: in [a, b, c], moving a to
    // 2 gives [b, c, a], and 3 is refused.
    const std::size_t was = IndexIn(from, node);
    from.erase(from.begin() + static_cast<std::ptrdiff_t>(was));
    Operands& to = group != nullptr ? group->m_operands : m_root;
    if (index < 0 || static_cast<std::size_t>(index) > to.size()) {
        // m_parent has not been touched yet, so putting the node back restores the tree completely
        // before the throw.
        from.insert(from.begin() + static_cast<std::ptrdiff_t>(was), node);
        OutOfRange();
    }
    to.insert(to.begin() + index, node);
    node->m_parent = group;
    // A move within one group never leaves it empty. Cancelling the old group may go on to remove
    // emptied groups above it, but it stops short of the destination, which now holds the node.
    if (old != nullptr && old != group && old->m_operands.empty())
        CancelGroupingObject(old);
    return 1;
}

// Dissolves a top-level group into its operands, removes an empty nested group, and moves a filled
// nested group or a leaf one level up, directly behind its former container. Returns 0 for a
// top-level leaf or a node outside the tree. After a 1 the caller must not use a group pointer it
// passed in, as the group may have been deleted.
int CQDEPANDORConditionList::CancelGroupingObject(AndOrNode* node) {
    if (!Contains(node))
        return 0;
    CQDEOANDORObjectGroup* parent = node->m_parent;
    if (auto* group = dynamic_cast<CQDEOANDORObjectGroup*>(node)) {
        if (parent == nullptr) {
            // The operands go in behind the group, in their order, and then the group goes: [x,
            // G(a, b), y] becomes [x, G, a, b, y] and then [x, a, b, y]. The group's own
            // connective and NOT flag are dropped with it.
            std::size_t at = IndexIn(m_root, group) + 1;
            for (AndOrNode* operand : group->m_operands) {
                m_root.insert(m_root.begin() + static_cast<std::ptrdiff_t>(at++), operand);
                operand->m_parent = nullptr;
            }
            // The operands now belong to the top level; without this the group's destructor would
            // delete them.
            group->m_operands.clear();
            Erase(m_root, group);
            delete group;
        } else if (group->m_operands.empty()) {
            Erase(parent->m_operands, group);
            delete group;
            // Removing the empty group may empty its parent in turn, so the removal climbs until a
            // container still holds something.
            if (parent->m_operands.empty())
                CancelGroupingObject(parent);
        } else {
            Operands& outer = ContainerOf(parent);
            // The group is not in the outer list, so its removal does not shift this index.
            // MoveObject in turn cancels the parent if this was its last operand.
            MoveObject(group, parent->m_parent, static_cast<int>(IndexIn(outer, parent)) + 1);
        }
        return 1;
    }
    if (parent == nullptr)
        return 0;
    Operands& outer = ContainerOf(parent);
    Erase(parent->m_operands, node);
    // The parent must still be in the outer list here, since its position decides where the node
    // goes; it is removed only afterwards. The outer list cannot end up empty, as it has just
    // received the node.
    outer.insert(outer.begin() + static_cast<std::ptrdiff_t>(IndexIn(outer, parent)) + 1, node);
    node->m_parent = parent->m_parent;
    if (parent->m_operands.empty()) {
        Erase(outer, parent);
        delete parent;
    }
    return 1;
}

// ---- Conversion ------------------------------------------------------------------------------------

void CQDEPANDORConditionList::CopyToCQDEPANDORConditionList(CQDEPANDORConditionListNew* list, const Items& newItems,
                                                            const Items& oldItems) const {
    OldFormatAccess::CopyTo(*this, *list, newItems, oldItems);
}

void CQDEPANDORConditionList::CopyFromCQDEPANDORConditionList(CQDEPANDORConditionListNew* list, const Items& newItems,
                                                              const Items& oldItems) {
    OldFormatAccess::CopyFrom(*this, *list, newItems, oldItems);
}

// Rebuilds the operands as nodes of the current tree, recursing into groups with the new group as
// parent. Each new node is added to its list before it is filled, so if Paired throws, what was
// built so far still hangs in the target tree.
void OldFormatAccess::OperandsTo(const Operands& from, LUMCArray<void*, void*>& to, CZovedizObject* parent,
                                 const std::vector<void*>& newItems, const std::vector<void*>& oldItems) {
    for (const AndOrNode* node : from) {
        if (const auto* group = dynamic_cast<const CQDEOANDORObjectGroup*>(node)) {
            auto* made = new CQDEOANDORObjectGroupNew;
            to.Add(made);
            made->m_pLeftObject = parent;
            OperandsTo(group->m_operands, made->m_arrRightObjects, made, newItems, oldItems);
            // Any nonzero flag becomes 1, so a stored 5 arrives as 1; the connective's number is
            // carried over as it is.
            made->m_iNotFlag = group->m_not != 0 ? 1 : 0;
            made->m_AndOrObject.m_iAndOr = static_cast<std::int32_t>(group->m_connective.m_connective);
        } else {
            const auto* leaf = static_cast<const CQDEOANDORObjectData*>(node);
            auto* made = new CQDEOANDORObjectDataNew;
            to.Add(made);
            made->m_pLeftObject = parent;
            // The arrays are passed old to new here and the other way round in OperandsFrom;
            // swapping them would leave leaves without targets.
            made->m_pTargetObject = static_cast<CZovedizObject*>(Paired(leaf->m_target, oldItems, newItems));
            made->m_AndOrObject.m_iAndOr = static_cast<std::int32_t>(leaf->m_connective.m_connective);
        }
    }
}

void OldFormatAccess::OperandsFrom(Operands& to, const LUMCArray<void*, void*>& from, CQDEOANDORObjectGroup* parent,
                                   const std::vector<void*>& newItems, const std::vector<void*>& oldItems) {
    for (int i = 0; i < from.GetSize(); ++i) {
        auto* node = static_cast<CZovedizObject*>(from.GetAt(i));
        // Empty slots are skipped, so the old list can be shorter than the current one and
        // positions need not agree.
        if (node == nullptr)
            continue;
        // The current group class answers to this run-time name, without the New of its C++ name.
        // Whatever does not match is cast to a leaf unchecked.
        if (node->IsKindOf("CQDEOANDORObjectGroup")) {
            const auto* group = static_cast<const CQDEOANDORObjectGroupNew*>(node);
            auto* made = new CQDEOANDORObjectGroup;
            to.push_back(made);
            made->m_parent = parent;
            OperandsFrom(made->m_operands, group->m_arrRightObjects, made, newItems, oldItems);
            made->m_not = group->m_iNotFlag != 0 ? 1 : 0;
            made->m_connective.m_connective = static_cast<std::uint32_t>(group->m_AndOrObject.m_iAndOr);
        } else {
            const auto* leaf = static_cast<const CQDEOANDORObjectDataNew*>(node);
            auto* made = new CQDEOANDORObjectData;
            to.push_back(made);
            made->m_parent = parent;
            made->m_target = static_cast<CObject*>(Paired(leaf->m_pTargetObject, newItems, oldItems));
            made->m_connective.m_connective = static_cast<std::uint32_t>(leaf->m_AndOrObject.m_iAndOr);
        }
    }
}

void OldFormatAccess::CopyTo(const CQDEPANDORConditionList& from, CQDEPANDORConditionListNew& to,
                             const std::vector<void*>& newItems, const std::vector<void*>& oldItems) {
    // The former tree is discarded first, so an exception during the conversion leaves a partial
    // new tree, not the old one.
    to.DeleteContents();
    OperandsTo(from.m_root, to.m_ObjectArray, nullptr, newItems, oldItems);
}

void OldFormatAccess::CopyFrom(CQDEPANDORConditionList& to, const CQDEPANDORConditionListNew& from,
                               const std::vector<void*>& newItems, const std::vector<void*>& oldItems) {
    to.DeleteContents();
    // The session pointer is borrowed from the current list; CopyTo passes none in the other
    // direction.
    to.m_session = from.m_pSession;
    OperandsFrom(to.m_root, from.m_ObjectArray, nullptr, newItems, oldItems);
}
