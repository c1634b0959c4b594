// What the AND/OR tree tests share: trees built in one expression, leaves that count their
// destruction, and readers of a tree's shape.
//
//   CQDELDisprayColObjectNew a, b;            // headings "A", "B"
//   auto tree = Group({Leaf(&a), Leaf(&b, 2)}, /*connective=*/1, /*notFlag=*/1);
//   EXPECT_EQ(tree->GetFootString().bytes(), "NOT(A OR B)");
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "objects/andorobjectdata.h"
#include "objects/andorobjectgroup.h"
#include "objects/displaycolumn.h"

namespace lumo::testing {

inline CQDEOANDORObjectDataNew* Leaf(CZovedizObject* target, int connective = 1) {
    auto* leaf = new CQDEOANDORObjectDataNew();
    leaf->SetTargetObject(target, nullptr);
    leaf->SetAndOr(connective);
    return leaf;
}

// A new group holding `operands` (leaves and groups, which it then owns).
inline CQDEOANDORObjectGroupNew* Group(std::vector<CZovedizObject*> operands, int connective = 1, int notFlag = 0) {
    auto* group = new CQDEOANDORObjectGroupNew();
    LUMCArray<void*, void*> list;
    for (CZovedizObject* operand : operands)
        list.Add(operand);
    group->AddRightObject(list);
    group->SetAndOr(connective);
    group->SetNotFlag(notFlag);
    return group;
}

// A display column with only a heading, as a target whose heading a group's text shows.
inline std::unique_ptr<CQDELDisprayColObjectNew> Column(const char* heading, unsigned int uid = 0) {
    auto column = std::make_unique<CQDELDisprayColObjectNew>();
    column->SetData(1, LUMCString(heading), 1, nullptr);
    column->SetUID(uid);
    return column;
}

// A leaf that counts its destruction.
class CountedLeaf : public CQDEOANDORObjectDataNew {
public:
    explicit CountedLeaf(int* destroyed) : destroyed_(destroyed) {}
    ~CountedLeaf() override { ++*destroyed_; }

private:
    int* destroyed_;
};

inline std::vector<void*> Operands(CQDEOANDORObjectGroupNew& group) {
    LUMCArray<void*, void*> objects;
    LUMCArray<unsigned int, unsigned int> kinds;
    group.GetRightObject(&objects, &kinds);
    return std::vector<void*>(objects.begin(), objects.end());
}

inline std::vector<unsigned int> Kinds(CQDEOANDORObjectGroupNew& group) {
    LUMCArray<void*, void*> objects;
    LUMCArray<unsigned int, unsigned int> kinds;
    group.GetRightObject(&objects, &kinds);
    return std::vector<unsigned int>(kinds.begin(), kinds.end());
}

// The shape of a tree with every connective and NOT flag and, for each leaf, its target's unique
// id: "!2[1:L7 2:[1:L8]]" is a negated group of connective 2 holding a leaf of target 7 and a group
// (connective 2) of one leaf of target 8. Leaves show the id the leaf stores when `stored`, else
// the id of the target it points at.
inline std::string Shape(CQDEOANDORObjectGroupNew& group, bool stored = false) {
    std::string out = (group.GetNotFlag() != 0 ? "!" : "") + std::to_string(group.GetAndOr()) + "[";
    const std::vector<void*> operands = Operands(group);
    const std::vector<unsigned int> kinds = Kinds(group);
    for (std::size_t i = 0; i < operands.size() && i < kinds.size(); ++i) {
        out += i > 0 ? " " : "";
        if (kinds[i] == 2) {
            out += Shape(*static_cast<CQDEOANDORObjectGroupNew*>(operands[i]), stored);
            continue;
        }
        auto* leaf = static_cast<CQDEOANDORObjectDataNew*>(operands[i]);
        CZovedizObject* target = nullptr;
        leaf->GetTargetObject(&target);
        const unsigned int id = stored ? leaf->GetTargetObjectUID() : target != nullptr ? target->GetUID() : 0u;
        out += std::to_string(leaf->GetAndOr()) + ":L" + std::to_string(id);
    }
    return out + "]";
}

// Every node below `group` has `group`'s node above it as its left object (kind 2).
inline bool LeftObjectsSet(CQDEOANDORObjectGroupNew& group) {
    const std::vector<void*> operands = Operands(group);
    const std::vector<unsigned int> kinds = Kinds(group);
    for (std::size_t i = 0; i < operands.size(); ++i) {
        CZovedizObject* left = nullptr;
        int kind = -1;
        if (kinds[i] == 2) {
            auto* inner = static_cast<CQDEOANDORObjectGroupNew*>(operands[i]);
            inner->GetLeftObject(&left, &kind);
            if (left != &group || kind != 2 || !LeftObjectsSet(*inner))
                return false;
        } else {
            static_cast<CQDEOANDORObjectDataNew*>(operands[i])->GetLeftObject(&left, &kind);
            if (left != &group || kind != 2)
                return false;
        }
    }
    return true;
}

} // namespace lumo::testing
