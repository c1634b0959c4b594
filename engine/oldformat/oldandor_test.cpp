// The old AND/OR tree: its records against the independent encoder's, the editing operations of
// the condition list and the conversion to the current tree and back.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/andorconditionlist.h"
#include "mfc_archive.h"
#include "objects/andorobjectdata.h"
#include "objects/andorobjectgroup.h"
#include "objects/datadetailobject.h"
#include "oldandor.h"
#include "olddataitem.h"
#include "records_test_support.h"

namespace {

using lum_oldformat::AndOrNode;
using lum_oldformat::testing::Rec;

class OldAndOrTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (lum_oldformat::testing::Encoded().empty())
            GTEST_SKIP() << "python3 did not run the encoder";
    }
};

CQDEOANDORObjectData* Leaf(CObject* target, std::uint32_t connective = CQDEOANDORObject::kAnd) {
    auto* leaf = new CQDEOANDORObjectData;
    leaf->m_target = target;
    leaf->m_connective.m_connective = connective;
    return leaf;
}

// A tree shape as text: the targets' names, groups in brackets, OR as "|", NOT as "!".
struct Named : CObject {
    std::string name;
};
std::string Shape(const lum_oldformat::Operands& list, const CQDEOANDORObjectGroup* parent) {
    std::string out;
    for (const AndOrNode* node : list) {
        EXPECT_EQ(node->m_parent, parent) << "every operand names its container";
        if (node->m_connective.m_connective == CQDEOANDORObject::kOr)
            out += "|";
        if (const auto* group = dynamic_cast<const CQDEOANDORObjectGroup*>(node))
            out += std::string(group->m_not != 0 ? "!" : "") + "[" + Shape(group->m_operands, group) + "]";
        else
            out += static_cast<const Named*>(static_cast<const CQDEOANDORObjectData*>(node)->m_target)->name;
    }
    return out;
}

// Items A..Z and a tree built from a shape of single letters and brackets.
struct Fixture {
    Named items[26];
    CQDEPANDORConditionList tree;
    Fixture() {
        for (int i = 0; i < 26; ++i)
            items[i].name = std::string(1, static_cast<char>('A' + i));
    }
    Named* Item(char c) { return &items[c - 'A']; }
    void Build(const std::string& shape) {
        std::vector<CQDEOANDORObjectGroup*> open;
        for (char c : shape) {
            lum_oldformat::Operands& into = open.empty() ? tree.m_root : open.back()->m_operands;
            AndOrNode* node = nullptr;
            if (c == '[') {
                auto* group = new CQDEOANDORObjectGroup;
                node = group;
                into.push_back(node);
                node->m_parent = open.empty() ? nullptr : open.back();
                open.push_back(group);
                continue;
            }
            if (c == ']') {
                open.pop_back();
                continue;
            }
            node = Leaf(Item(c));
            into.push_back(node);
            node->m_parent = open.empty() ? nullptr : open.back();
        }
    }
    // The first node naming the item, or the group holding it (depth levels up).
    AndOrNode* LeafOf(char c) {
        std::vector<CObject*> all;
        return FindLeaf(tree.m_root, Item(c));
    }
    static AndOrNode* FindLeaf(lum_oldformat::Operands& list, CObject* target) {
        for (AndOrNode* node : list) {
            if (auto* group = dynamic_cast<CQDEOANDORObjectGroup*>(node)) {
                if (AndOrNode* found = FindLeaf(group->m_operands, target))
                    return found;
            } else if (static_cast<CQDEOANDORObjectData*>(node)->m_target == target) {
                return node;
            }
        }
        return nullptr;
    }
    std::string Shape() const { return ::Shape(tree.m_root, nullptr); }
};

TEST_F(OldAndOrTest, EditingOperationsKeepTheTreeAndItsParents) {
    struct Case {
        const char* what;
        const char* before;
        std::function<int(Fixture&)> edit;
        int result;
        const char* after;
    } const cases[] = {
        {"an item already named", "A[B]", [](Fixture& f) { return f.tree.AddObject(f.Item('B')); }, 0, "A[B]"},
        {"a new item", "A", [](Fixture& f) { return f.tree.AddObject(f.Item('C')); }, 1, "AC"},
        {"a null item", "A", [](Fixture& f) { return f.tree.AddObject(nullptr); }, 0, "A"},
        {"the only leaf of a group", "A[B]C", [](Fixture& f) { return f.tree.DeleteObject(f.Item('B')); }, 1, "AC"},
        {"the only leaf of a nested group", "A[[B]]", [](Fixture& f) { return f.tree.DeleteObject(f.Item('B')); }, 1,
         "A"},
        {"a leaf beside another", "[BC]", [](Fixture& f) { return f.tree.DeleteObject(f.Item('B')); }, 1, "[C]"},
        {"an item not named", "A", [](Fixture& f) { return f.tree.DeleteObject(f.Item('Z')); }, 0, "A"},
        {"a top-level group between X and Y", "X[AB]Y",
         [](Fixture& f) { return f.tree.CancelGroupingObject(f.LeafOf('A')->m_parent); }, 1, "XABY"},
        {"a non-empty nested group", "[P[AB]Q]R",
         [](Fixture& f) { return f.tree.CancelGroupingObject(f.LeafOf('A')->m_parent); }, 1, "[PQ][AB]R"},
        {"the only nested group of its parent", "[[AB]]Y",
         [](Fixture& f) { return f.tree.CancelGroupingObject(f.LeafOf('A')->m_parent); }, 1, "[AB]Y"},
        {"a top-level leaf", "A[B]", [](Fixture& f) { return f.tree.CancelGroupingObject(f.LeafOf('A')); }, 0, "A[B]"},
        {"a leaf of a group with another", "[AB]C",
         [](Fixture& f) { return f.tree.CancelGroupingObject(f.LeafOf('A')); }, 1, "[B]AC"},
        {"the last leaf of a group", "[A]C", [](Fixture& f) { return f.tree.CancelGroupingObject(f.LeafOf('A')); }, 1,
         "AC"},
        {"a leaf of a nested group", "[[AB]C]", [](Fixture& f) { return f.tree.CancelGroupingObject(f.LeafOf('A')); },
         1, "[[B]AC]"},
        {"a move into a group", "A[B]C",
         [](Fixture& f) { return f.tree.MoveObject(f.LeafOf('C'), f.LeafOf('B')->m_parent, 0); }, 1, "A[CB]"},
        {"a move out of a group it empties", "A[B]",
         [](Fixture& f) { return f.tree.MoveObject(f.LeafOf('B'), nullptr, 0); }, 1, "BA"},
        {"a group into its own operand", "[A[B]]",
         [](Fixture& f) {
             return f.tree.MoveObject(f.tree.m_root[0], static_cast<CQDEOANDORObjectGroup*>(f.LeafOf('B')->m_parent),
                                      0);
         },
         0, "[A[B]]"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.Build(c.before);
        ASSERT_EQ(f.Shape(), c.before) << c.what;
        EXPECT_EQ(c.edit(f), c.result) << c.what;
        EXPECT_EQ(f.Shape(), c.after) << c.what;
    }
}

TEST_F(OldAndOrTest, PositionsOutsideTheOperandsAreInvalidArguments) {
    Fixture f;
    f.Build("A[B]");
    auto* group = static_cast<CQDEOANDORObjectGroup*>(f.LeafOf('B')->m_parent);
    AndOrNode* out = nullptr;
    auto* spare = Leaf(f.Item('C'));
    EXPECT_THROW(f.tree.InsertObjectAt(3, spare), std::invalid_argument);
    EXPECT_THROW(group->InsertRightObjectAt(-1, spare), std::invalid_argument);
    EXPECT_THROW(group->RemoveObjectAt(1, &out), std::invalid_argument);
    EXPECT_THROW(f.tree.MoveObject(f.LeafOf('A'), group, 2), std::invalid_argument);
    EXPECT_EQ(f.Shape(), "A[B]") << "a refused move leaves the node where it was";
    f.tree.InsertObjectAt(2, spare);
    EXPECT_EQ(f.Shape(), "A[B]C");
    std::vector<CObject*> objects;
    CUIntArray kinds;
    EXPECT_EQ(f.tree.GetObjectA(nullptr, &objects, &kinds), 1);
    ASSERT_EQ(kinds.GetSize(), 3);
    EXPECT_EQ(kinds[1], lum_oldformat::kGroupKind);
    EXPECT_EQ(f.tree.GetObjectA(f.Item('A'), &objects, &kinds), 0);
}

TEST_F(OldAndOrTest, TheTreeRecordEqualsTheEncodersAndKeepsLeavesAndItemsOneObject) {
    // The encoder's two items: its data-item record with its defaults.
    CQDELDataDetailObject amount, quantity;
    for (CQDELDataDetailObject* item : {&amount, &quantity}) {
        item->m_saveCatalogVersion = 10;
        item->m_id = "AMOUNT";
        item->m_tableId = "S1.T1";
        item->m_parentTableId = "S1.T0";
        item->m_fourthId = "REL";
        item->m_heading = "Amount";
        item->m_form = 0x101;
        item->m_accuracy[0] = 4;
        item->m_accuracy[1] = 18;
        item->m_accuracy[2] = 2;
        item->m_value1 = "10";
        item->m_operator1 = 3;
        item->m_value2 = "20";
        item->m_operator2 = 4;
        item->m_width = 12;
        item->m_conditionKind = 1;
        item->m_conditionType = 2;
    }
    quantity.m_id = "QTY";
    CQDEPANDORConditionList tree;
    tree.m_root.push_back(Leaf(&amount));
    auto* group = new CQDEOANDORObjectGroup;
    group->m_not = 1;
    group->m_connective.m_connective = CQDEOANDORObject::kOr;
    tree.m_root.push_back(group);
    group->InsertRightObjectAt(0, Leaf(&quantity, CQDEOANDORObject::kOr));
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar.WriteObject(&amount);
        ar.WriteObject(&quantity);
        tree.Serialize(ar);
        ar.Close();
    }
    EXPECT_EQ(file.bytes(), Rec("rec_andorlist"));

    CMemFile in(Rec("rec_andorlist"));
    CArchive ar(&in, CArchive::load);
    std::unique_ptr<CObject> first(ar.ReadObject(QV_RUNTIME_CLASS(CQDELDataDetailObject)));
    std::unique_ptr<CObject> second(ar.ReadObject(QV_RUNTIME_CLASS(CQDELDataDetailObject)));
    CQDEPANDORConditionList read;
    read.Serialize(ar);
    ASSERT_EQ(read.m_root.size(), 2u);
    EXPECT_EQ(static_cast<CQDEOANDORObjectData*>(read.m_root[0])->m_target, first.get()) << "the archive index reused";
    const auto* readGroup = dynamic_cast<CQDEOANDORObjectGroup*>(read.m_root[1]);
    ASSERT_NE(readGroup, nullptr);
    EXPECT_EQ(readGroup->m_not, 1u);
    ASSERT_EQ(readGroup->m_operands.size(), 1u);
    EXPECT_EQ(static_cast<CQDEOANDORObjectData*>(readGroup->m_operands[0])->m_target, second.get());
    EXPECT_EQ(readGroup->m_operands[0]->m_parent, readGroup);
    CObject* target = nullptr;
    int isDataItem = 0;
    static_cast<CQDEOANDORObjectData*>(read.m_root[0])->GetTargetObject(&target, &isDataItem);
    EXPECT_EQ(isDataItem, 1);

    // A refused frame leaves the tree as it was; a failed operand empties it.
    struct Refused {
        const char* name;
        std::size_t left;
    } const refusals[] = {{"rec_broken_andor_parent", 0}, {"rec_broken_andor_v2", 1}};
    for (const auto& [name, left] : refusals) {
        CMemFile bad(Rec(name));
        CArchive badAr(&bad, CArchive::load);
        std::unique_ptr<CObject> a(badAr.ReadObject(nullptr));
        std::unique_ptr<CObject> b(badAr.ReadObject(nullptr));
        ASSERT_TRUE(badAr.Claim(a.get()) && badAr.Claim(b.get())) << name;
        CQDEPANDORConditionList refused;
        refused.m_root.push_back(Leaf(nullptr));
        try {
            refused.Serialize(badAr);
            ADD_FAILURE() << name << " was read";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex) << name;
        }
        EXPECT_EQ(refused.m_root.size(), left) << name;
        badAr.DeleteUnclaimed();
    }
}

TEST_F(OldAndOrTest, ConvertingToTheCurrentTreeAndBackKeepsShapeConnectivesAndTargets) {
    Fixture f;
    f.Build("A[B[C]]D");
    f.LeafOf('C')->m_connective.m_connective = CQDEOANDORObject::kOr;
    static_cast<CQDEOANDORObjectGroup*>(f.LeafOf('C')->m_parent)->m_not = 1;
    // The current counterparts of A, B and C; D has none.
    CQDELDataDetailObjectNew now[3];
    const std::vector<void*> newItems = {&now[0], &now[1], &now[2]};
    const std::vector<void*> oldItems = {f.Item('A'), f.Item('B'), f.Item('C')};
    CQDEPANDORConditionListNew current;
    f.tree.CopyToCQDEPANDORConditionList(&current, newItems, oldItems);
    CPtrArray members;
    CUIntArray kinds;
    ASSERT_EQ(current.GetObjectA(nullptr, &members, &kinds), 1);
    ASSERT_EQ(members.GetSize(), 3);
    CZovedizObject* target = nullptr;
    static_cast<CQDEOANDORObjectDataNew*>(members[0])->GetTargetObject(&target);
    EXPECT_EQ(target, &now[0]);
    static_cast<CQDEOANDORObjectDataNew*>(members[2])->GetTargetObject(&target);
    EXPECT_EQ(target, nullptr) << "an item missing from the arrays";

    // D's leaf comes back without target: name it again for the shape.
    CQDEPANDORConditionList back;
    back.CopyFromCQDEPANDORConditionList(&current, newItems, oldItems);
    ASSERT_EQ(back.m_root.size(), 3u);
    static_cast<CQDEOANDORObjectData*>(back.m_root[2])->m_target = f.Item('D');
    EXPECT_EQ(Shape(back.m_root, nullptr), "A[B![|C]]D");
    EXPECT_EQ(f.Shape(), "A[B![|C]]D");

    const std::vector<void*> shorter = {&now[0]};
    CQDEPANDORConditionListNew refused;
    EXPECT_THROW(f.tree.CopyToCQDEPANDORConditionList(&refused, shorter, oldItems), std::invalid_argument)
        << "B pairs beyond the shorter array";
}

} // namespace
