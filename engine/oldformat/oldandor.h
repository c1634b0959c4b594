// The AND/OR tree of an old layout's conditions (internal to LUM_OO_9000): connectives ("ANDOROBJ"),
// leaves naming a condition item ("ANDOROBD"), groups of leaves and groups with a NOT flag
// ("ANDOROBG") and the tree ("ANDORLIST", embedded in the condition list), each written with version
// 1 and read up to 1; the editing operations the condition list uses and the conversion to and from
// the current tree.
//
// A group owns its operands and the tree its top-level ones; a leaf's target is the condition list's
// object (a reference only). Every operand names its container as its parent (null at the top).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/fwd.h"
#include "mfc_array.h"
#include "mfc_object.h"

class CQDEOANDORObject : public CObject {
    QV_DECLARE_SERIAL(CQDEOANDORObject)
public:
    static constexpr std::uint32_t kAnd = 1;
    static constexpr std::uint32_t kOr = 2;
    void Serialize(CArchive& ar) override;
    std::uint32_t m_connective = kAnd;
};

class CQDEOANDORObjectGroup;

namespace lum_oldformat {

inline constexpr unsigned int kLeafKind = 1;
inline constexpr unsigned int kGroupKind = 2;

// What leaves and groups share: the container and the connective to what precedes them.
class AndOrNode : public CObject {
public:
    CQDEOANDORObjectGroup* m_parent = nullptr; // not owned
    CQDEOANDORObject m_connective;
    virtual unsigned int Kind() const = 0;
};

using Operands = std::vector<AndOrNode*>; // owned

} // namespace lum_oldformat

class CQDEOANDORObjectData : public lum_oldformat::AndOrNode {
    QV_DECLARE_SERIAL(CQDEOANDORObjectData)
public:
    void Serialize(CArchive& ar) override;
    unsigned int Kind() const override { return lum_oldformat::kLeafKind; }

    void SetTargetObject(CObject* target, CQDEOANDORObjectGroup* parent) {
        m_target = target;
        m_parent = parent;
    }
    // isDataItem 1 for a data item.
    void GetTargetObject(CObject** target, int* isDataItem) const;
    void GetLeftObject(CQDEOANDORObjectGroup** parent, int* kind) const;
    void SetLeftObject(CQDEOANDORObjectGroup* parent) { m_parent = parent; }

    CObject* m_target = nullptr; // not owned
};

class CQDEOANDORObjectGroup : public lum_oldformat::AndOrNode {
    QV_DECLARE_SERIAL(CQDEOANDORObjectGroup)
public:
    ~CQDEOANDORObjectGroup() override { DeleteContents(); }
    void Serialize(CArchive& ar) override;
    unsigned int Kind() const override { return lum_oldformat::kGroupKind; }

    void DeleteContents();
    int GetCount() const { return static_cast<int>(m_operands.size()); }
    void GetRightObject(std::vector<CObject*>* objects, CUIntArray* kinds) const;
    void GetLeftObject(CQDEOANDORObjectGroup** parent, int* kind) const;
    void SetLeftObject(CQDEOANDORObjectGroup* parent) { m_parent = parent; }
    // Positions outside the operands throw std::invalid_argument.
    void InsertRightObjectAt(int index, lum_oldformat::AndOrNode* node);
    int RemoveObject(lum_oldformat::AndOrNode* node);
    void RemoveObjectAt(int index, lum_oldformat::AndOrNode** node);
    void DeleteTargegtAt(int index);

    lum_oldformat::Operands m_operands;
    std::uint32_t m_not = 0;
};

class CQDEPANDORConditionList : public CObject {
    QV_DECLARE_SERIAL(CQDEPANDORConditionList)
public:
    using Items = std::vector<void*>; // condition items, paired by position between the two arrays

    ~CQDEPANDORConditionList() override { DeleteContents(); }
    void Serialize(CArchive& ar) override;

    void DeleteContents();
    // 1 and a new AND leaf at the end; 0 for null or an item already named.
    int AddObject(CObject* item);
    // Deletes the first leaf naming the item (depth first) and cancels the group it empties; 0 when none.
    int DeleteObject(CObject* item);
    // 1 when the object is a node of the tree or the target of a leaf.
    int FindTarget(const CObject* object) const;
    // The operands of the group (null or the tree: the top level) and their kinds; 0 for an object
    // that is no group of the tree.
    int GetObjectA(const CObject* group, std::vector<CObject*>* objects, CUIntArray* kinds) const;
    void InsertObjectAt(int index, lum_oldformat::AndOrNode* node);
    // Moves a node into the group (null: the top level) at the position counted after its removal;
    // 0 when either is not in the tree or the group lies inside the node.
    int MoveObject(lum_oldformat::AndOrNode* node, CQDEOANDORObjectGroup* group, int index);
    int CancelGroupingObject(lum_oldformat::AndOrNode* node);

    // Leaves are matched by their targets through the two arrays; an item missing from them gives a
    // leaf without target; a pairing index beyond the shorter array throws std::invalid_argument.
    void CopyToCQDEPANDORConditionList(CQDEPANDORConditionListNew* list, const Items& newItems,
                                       const Items& oldItems) const;
    void CopyFromCQDEPANDORConditionList(CQDEPANDORConditionListNew* list, const Items& newItems,
                                         const Items& oldItems);

    lum_oldformat::Operands m_root;
    CZovEdizSession* m_session = nullptr; // not owned

private:
    lum_oldformat::Operands& ContainerOf(const lum_oldformat::AndOrNode* node);
    bool Contains(const lum_oldformat::AndOrNode* node) const;
};
