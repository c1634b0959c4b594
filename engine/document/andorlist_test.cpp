// The AND/OR tree of a layout: grouping, ungrouping, moving and deleting over small trees, the
// expression with its placeholders, the all-AND and NOT tests, the editing interface's refusals and
// trace records, deep copies and the record "ANDORLIST".
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../objects/andor_test_support.h"
#include "../objects/objects_test_support.h"
#include "document/andorconditionlist.h"
#include "mfc_types.h"

namespace lumo::testing {
namespace {

using Tree = CQDEPANDORConditionListNew;

// The shape of a whole tree in the notation of Shape (andor_test_support.h), the top list in
// brackets: "[1:L1 2[1:L2]]".
std::string TreeShape(Tree& tree, bool stored = false) {
    LUMCArray<void*, void*> members;
    LUMCArray<unsigned int, unsigned int> kinds;
    // A null first argument asks for the top-level list; a group in its place would list that
    // group's operands.
    tree.GetObjectA(nullptr, &members, &kinds);
    std::string out = "[";
    for (int i = 0; i < members.GetSize(); ++i) {
        out += i > 0 ? " " : "";
        // The parallel kinds array tells how to cast the untyped pointer: 2 is a group, 1 is an
        // item. A cast made without this test would read the wrong class.
        if (kinds.GetAt(i) == 2) {
            out += Shape(*static_cast<CQDEOANDORObjectGroupNew*>(members.GetAt(i)), stored);
            continue;
        }
        // A top-level item shows its target's id, or the id it read when it has no target yet.
        auto* item = static_cast<CQDEOANDORObjectDataNew*>(members.GetAt(i));
        CZovedizObject* target = nullptr;
        item->GetTargetObject(&target);
        // Items fresh from a record hold only the stored id, so this fallback lets a loaded tree
        // be printed before its targets are set.
        const unsigned id = target != nullptr ? target->GetUID() : item->GetTargetObjectUID();
        // An item with connective 2 and target id 4 prints as "2:L4".
        out += std::to_string(item->GetAndOr()) + ":L" + std::to_string(id);
    }
    return out + "]";
}

// Every top-level node has no parent, and every node below has its group as parent.
bool ParentsSet(Tree& tree) {
    LUMCArray<void*, void*> members;
    LUMCArray<unsigned int, unsigned int> kinds;
    tree.GetObjectA(nullptr, &members, &kinds);
    for (int i = 0; i < members.GetSize(); ++i) {
        CZovedizObject* left = nullptr;
        // The kind is received because GetLeftObject asks for it; only the parent pointer is
        // checked.
        int kind = -1;
        if (kinds.GetAt(i) == 2) {
            auto* group = static_cast<CQDEOANDORObjectGroupNew*>(members.GetAt(i));
            group->GetLeftObject(&left, &kind);
            // LeftObjectsSet takes over below the top level, so this loop only has to look at the
            // top-level nodes themselves.
            if (left != nullptr || !LeftObjectsSet(*group))
                return false;
        } else {
            static_cast<CQDEOANDORObjectDataNew*>(members.GetAt(i))->GetLeftObject(&left, &kind);
            if (left != nullptr)
                return false;
        }
    }
    return true;
}

// Supplies the columns that the trees point to. Trees are locals of the test bodies and the
// columns are fixture members, so the columns outlive the trees. Nodes made with Leaf and Group
// belong to the tree once inserted, and the tests never delete those.
class AndOrListTreeTest : public TracedTest {
public:
    // Targets 1..6, headings "A".."F".
    AndOrListTreeTest() {
        const char* headings[] = {"A", "B", "C", "D", "E", "F"};
        for (unsigned i = 0; i < 6; ++i)
            columns_.push_back(Column(headings[i], i + 1));
    }
    // Takes the 1-based id, so n must be 1 to 6; 0 would wrap to a huge index, which operator[]
    // does not check.
    CQDELDisprayColObjectNew* T(int n) { return columns_[static_cast<std::size_t>(n - 1)].get(); }
    // Appends nodes to the top list.
    void Put(Tree& tree, std::vector<CZovedizObject*> nodes) {
        for (CZovedizObject* node : nodes)
            ASSERT_EQ(tree.InsertObjectAt(Count(tree), node), 1);
    }
    // Counts top-level nodes only: "[1:L1 2[1:L2 1:L3]]" gives 2, which is also the position for
    // appending.
    static int Count(Tree& tree) {
        LUMCArray<void*, void*> members;
        LUMCArray<unsigned int, unsigned int> kinds;
        tree.GetObjectA(nullptr, &members, &kinds);
        return members.GetSize();
    }
    // The pointers own the columns on the heap, so the addresses given out by T stay valid when
    // the vector grows.
    std::vector<std::unique_ptr<CQDELDisprayColObjectNew>> columns_;
};

// AddObject takes a target, not a node: it wraps the target in a new item with connective 1 at the
// end of the top list. A target may occur once in the whole tree, so the search has to go into
// groups as well.
TEST_F(AndOrListTreeTest, AddObjectRefusesNullAndTargetsAlreadyInTheTree) {
    Tree tree;
    EXPECT_EQ(tree.GetClassNameA().bytes(), "CZovedizObject::CAndOrList::CQDEPANDORConditionListNew::");
    EXPECT_EQ(tree.GetSession(), nullptr);
    EXPECT_EQ(tree.AddObject(nullptr), 0);
    EXPECT_EQ(tree.AddObject(T(1)), 1);
    Put(tree, {Group({Leaf(T(2))})});
    EXPECT_EQ(tree.AddObject(T(1)), 0);
    EXPECT_EQ(tree.AddObject(T(2)), 0) << "targets inside groups are found too";
    EXPECT_EQ(tree.AddObject(T(3)), 1);
    EXPECT_EQ(TreeShape(tree), "[1:L1 1[1:L2] 1:L3]");
    EXPECT_TRUE(ParentsSet(tree));
}

// The check passes when all nodes in the list have the same parent. Objects that are no nodes are
// passed over, so a list made up of them alone also gives 1, while an empty list gives 0.
TEST_F(AndOrListTreeTest, CanGroupingObjectComparesOnlyParents) {
    Tree tree;
    CQDEOANDORObjectDataNew* a = Leaf(T(1));
    CQDEOANDORObjectDataNew* b = Leaf(T(2));
    CQDEOANDORObjectDataNew* inner = Leaf(T(3));
    // The parent of inner becomes this group, whereas a, b and the group itself will have a null
    // parent at the top level.
    CQDEOANDORObjectGroupNew* group = Group({inner});
    Put(tree, {a, group, b});
    struct Case {
        const char* name;
        std::vector<void*> objects;
        int result;
    };
    const Case cases[] = {
        {"empty list", {}, 0},
        {"objects that are no nodes", {T(4), T(5)}, 1},
        {"top-level nodes in any order", {b, group, a}, 1},
        {"a nested item beside a top-level one", {a, inner}, 0},
        {"others are skipped", {inner, T(4)}, 1},
    };
    for (const Case& c : cases) {
        LUMCArray<void*, void*> objects;
        for (void* object : c.objects)
            objects.Add(object);
        EXPECT_EQ(tree.CanGroupingObject(objects), c.result) << c.name;
    }
    // The same refusal must come through the CPtrArray overload: a has no parent and inner has
    // one.
    CPtrArray mfc;
    mfc.Add(a);
    mfc.Add(inner);
    EXPECT_EQ(tree.CanGroupingObject(mfc), 0);
}

// The new group takes the place of the earliest member and the first given object's connective; the
// members keep theirs, in the order given.
TEST_F(AndOrListTreeTest, GroupingPutsTheGroupWhereItsEarliestMemberWas) {
    Tree tree;
    std::vector<CQDEOANDORObjectDataNew*> items;
    // Only the fourth item gets connective 2, so the shape shows which member the new group took
    // its connective from.
    for (int n = 1; n <= 5; ++n)
        items.push_back(Leaf(T(n), n == 4 ? 2 : 1));
    Put(tree, {items[0], items[1], items[2], items[3], items[4]});
    LUMCArray<void*, void*> objects;
    // L4 is given before L2, against their order in the tree, to tell "first given" apart from
    // "earliest".
    objects.Add(items[3]);
    objects.Add(items[1]);
    CQDEOANDORObjectGroupNew* group = nullptr;
    int position = -1;
    ASSERT_EQ(tree.SetGroupingObject(objects, &group, &position), 1);
    // L2 stood at index 1 and L4 at index 3, so the group goes to index 1; its connective 2 comes
    // from L4, the first given.
    EXPECT_EQ(position, 1);
    EXPECT_EQ(TreeShape(tree), "[1:L1 2[2:L4 1:L2] 1:L3 1:L5]");
    EXPECT_TRUE(ParentsSet(tree));

    // Inside a group, through the MFC form.
    CPtrArray nested;
    nested.Add(items[1]);
    ASSERT_EQ(tree.SetGroupingObject(nested, &group, &position), 1);
    // The position counts within the parent group: L2 was second after L4, so its new group stands
    // at index 1 there and takes L2's connective 1.
    EXPECT_EQ(position, 1);
    EXPECT_EQ(TreeShape(tree), "[1:L1 2[2:L4 1[1:L2]] 1:L3 1:L5]");
    EXPECT_TRUE(ParentsSet(tree));
}

// Grouping is stricter than CanGroupingObject: a list that starts with a non-node, names a node
// twice or holds a foreign node is refused. A repeated node would otherwise end up owned in two
// places.
TEST_F(AndOrListTreeTest, GroupingRefusesObjectsItCannotOwnOnce) {
    Tree tree;
    CQDEOANDORObjectDataNew* a = Leaf(T(1));
    CQDEOANDORObjectDataNew* b = Leaf(T(2));
    Put(tree, {a, b});
    // Comparing parents alone would accept this one, so the refusal depends on looking the node up
    // in the tree.
    CQDEOANDORObjectDataNew stranger; // parent null like a top-level item, but not in the tree
    struct Case {
        const char* name;
        std::vector<void*> objects;
    };
    const Case cases[] = {
        {"empty", {}},
        {"first is no node", {T(1), a}},
        {"the same node twice", {a, b, a}},
        {"a node of another tree", {a, &stranger}},
    };
    for (const Case& c : cases) {
        LUMCArray<void*, void*> objects;
        for (void* object : c.objects)
            objects.Add(object);
        // The out-pointer starts at a real group, so finding null afterwards proves that a refusal
        // clears it. The null position argument shows that the position may be left out.
        CQDEOANDORObjectGroupNew* group = Group({});
        CQDEOANDORObjectGroupNew* out = group;
        EXPECT_EQ(tree.SetGroupingObject(objects, &out, nullptr), 0) << c.name;
        EXPECT_EQ(out, nullptr) << c.name;
        // This group never entered a tree, so the test still owns it and must delete it.
        delete group;
        EXPECT_EQ(TreeShape(tree), "[1:L1 1:L2]") << c.name;
    }
}

// Each case builds a tree and names the object to ungroup.
struct UngroupCase {
    const char* name;
    // The fixture comes in as an argument because the lambdas in the table capture nothing; the
    // returned object is the one passed to CancelGroupingObject.
    std::function<CZovedizObject*(Tree&, AndOrListTreeTest&)> build;
    int result;
    // The shape expected after the call, for refused cases too, where it is the tree as built.
    const char* shape;
};

// The outcome depends on what is passed. A top-level group dissolves into its operands, while a
// nested group or item only climbs one level, to the place right after its parent. Groups left
// empty on the way are removed.
TEST_F(AndOrListTreeTest, CancelGroupingFollowsTheNodeAndItsPlace) {
    const UngroupCase cases[] = {
        {"a top-level group gives its operands its place",
         [](Tree& t, AndOrListTreeTest& f) {
             // The group's own connective 2 disappears with it; L2 and L3 keep their 1 and 2 and
             // fill index 1 onwards, which pushes L4 to index 3.
             auto* g = Group({Leaf(f.T(2)), Leaf(f.T(3), 2)}, 2);
             f.Put(t, {Leaf(f.T(1)), g, Leaf(f.T(4))});
             return static_cast<CZovedizObject*>(g);
         },
         1, "[1:L1 1:L2 2:L3 1:L4]"},
        {"a nested group with operands is lifted after its parent, which goes when emptied",
         [](Tree& t, AndOrListTreeTest& f) {
             // The inner group is lifted to index 2, behind its parent at index 1. The parent is
             // then empty and goes, so the inner group ends at index 1.
             auto* inner = Group({Leaf(f.T(2))});
             f.Put(t, {Leaf(f.T(1)), Group({inner}), Leaf(f.T(3))});
             return static_cast<CZovedizObject*>(inner);
         },
         1, "[1:L1 1[1:L2] 1:L3]"},
        {"a nested group with operands is lifted after a parent that keeps others",
         [](Tree& t, AndOrListTreeTest& f) {
             // The outer group still holds L1 and L2 and stays at index 0; the inner group follows
             // at index 1 with its connective 2 intact.
             auto* inner = Group({Leaf(f.T(3))}, 2);
             f.Put(t, {Group({Leaf(f.T(1)), inner, Leaf(f.T(2))})});
             return static_cast<CZovedizObject*>(inner);
         },
         1, "[1[1:L1 1:L2] 2[1:L3]]"},
        {"an empty nested group goes, and each parent it empties",
         [](Tree& t, AndOrListTreeTest& f) {
             // There is nothing to lift out of an empty group, so it is removed, and the two
             // groups around it fall one after the other.
             auto* empty = Group({});
             f.Put(t, {Leaf(f.T(1)), Group({Group({empty})})});
             return static_cast<CZovedizObject*>(empty);
         },
         1, "[1:L1]"},
        {"a top-level item is refused",
         [](Tree& t, AndOrListTreeTest& f) {
             // A top-level item has no group to leave, so the answer is 0 and not an unchanged
             // success.
             auto* item = Leaf(f.T(1));
             f.Put(t, {item, Group({Leaf(f.T(2))})});
             return static_cast<CZovedizObject*>(item);
         },
         0, "[1:L1 1[1:L2]]"},
        {"a nested item goes after its group, which goes when emptied",
         [](Tree& t, AndOrListTreeTest& f) {
             // One call climbs one level only: L2 leaves the innermost group, which vanishes, but
             // stays inside the outer one.
             auto* item = Leaf(f.T(2), 2);
             f.Put(t, {Leaf(f.T(1)), Group({Group({item})}), Leaf(f.T(3))});
             return static_cast<CZovedizObject*>(item);
         },
         1, "[1:L1 1[2:L2] 1:L3]"},
        {"a target in the tree changes nothing",
         [](Tree& t, AndOrListTreeTest& f) {
             // A target is found through the item that points to it, so the answer is 1 although
             // nothing moves. The next case passes a target that no item points to and gets 0.
             f.Put(t, {Group({Leaf(f.T(1))})});
             return static_cast<CZovedizObject*>(f.T(1));
         },
         1, "[1[1:L1]]"},
        {"an object outside the tree is refused",
         [](Tree& t, AndOrListTreeTest& f) {
             f.Put(t, {Group({Leaf(f.T(1))})});
             return static_cast<CZovedizObject*>(f.T(5));
         },
         0, "[1[1:L1]]"},
    };
    for (const UngroupCase& c : cases) {
        // Each case gets a new tree, so the same columns can be used again without being refused
        // as duplicates.
        Tree tree;
        CZovedizObject* object = c.build(tree, *this);
        EXPECT_EQ(tree.CancelGroupingObject(object), c.result) << c.name;
        EXPECT_EQ(TreeShape(tree), c.shape) << c.name;
        EXPECT_TRUE(ParentsSet(tree)) << c.name;
    }
}

// DeleteObject takes the target and removes the item that points to it. It then removes each group
// this leaves empty, working upwards.
TEST_F(AndOrListTreeTest, DeletingTheLastItemOfANestedGroupRemovesTheEmptiedGroups) {
    Tree tree;
    Put(tree, {Leaf(T(1)), Group({Group({Leaf(T(2))})}), Group({Leaf(T(3)), Leaf(T(4))})});
    EXPECT_EQ(tree.DeleteObject(T(5)), 0);
    // L2 was the only item under two nested groups, so both go with it; the group of L3 and L4
    // moves up to index 1.
    EXPECT_EQ(tree.DeleteObject(T(2)), 1);
    EXPECT_EQ(TreeShape(tree), "[1:L1 1[1:L3 1:L4]]");
    EXPECT_EQ(tree.DeleteObject(T(4)), 1);
    EXPECT_EQ(TreeShape(tree), "[1:L1 1[1:L3]]");
    EXPECT_EQ(tree.DeleteObject(T(1)), 1);
    EXPECT_EQ(TreeShape(tree), "[1[1:L3]]");
}

// A move names the node, the receiving group (null for the top list) and the position there. A
// refused move must leave the tree exactly as it was, because a node taken out first and then
// refused would be lost.
TEST_F(AndOrListTreeTest, MoveObjectMovesNodesAndRefusesWhatWouldLoseThem) {
    Tree tree;
    CQDEOANDORObjectDataNew* a = Leaf(T(1));
    CQDEOANDORObjectDataNew* b = Leaf(T(2));
    CQDEOANDORObjectGroupNew* inner = Group({b});
    CQDEOANDORObjectGroupNew* outer = Group({inner});
    Put(tree, {a, outer});
    // A group that is not in this tree; moving a node into it would take the node away from its
    // owner.
    CQDEOANDORObjectGroupNew stranger;
    struct Refusal {
        const char* name;
        CZovedizObject* object;
        CQDEOANDORObjectGroupNew* target;
        int position;
    };
    // Moving outer into inner would cut both off from the top list and make a cycle. The inner
    // group has one operand, so position 2 is past the end, while 1 still means appending.
    const Refusal refusals[] = {
        {"object outside the tree", T(5), nullptr, 0},
        {"a target as object", T(1), nullptr, 0},
        {"target outside the tree", a, &stranger, 0},
        {"a group into itself", outer, outer, 0},
        {"a group into its own subtree", outer, inner, 0},
        {"position past the end", a, inner, 2},
        {"negative position", a, nullptr, -1},
    };
    for (const Refusal& r : refusals) {
        EXPECT_EQ(tree.MoveObject(r.object, r.target, r.position), 0) << r.name;
        EXPECT_EQ(TreeShape(tree), "[1:L1 1[1[1:L2]]]") << r.name;
    }
    // Position 1 equals the operand count of inner, so L1 is appended after L2; outer is left
    // alone in the top list.
    EXPECT_EQ(tree.MoveObject(a, inner, 1), 1);
    EXPECT_EQ(TreeShape(tree), "[1[1[1:L2 1:L1]]]");
    EXPECT_TRUE(ParentsSet(tree));
    // Moving the last items out empties the groups they leave.
    EXPECT_EQ(tree.MoveObject(a, nullptr, 1), 1);
    // When L2 leaves, inner is empty and goes, then outer does too. L2 lands at index 0 in front
    // of L1.
    EXPECT_EQ(tree.MoveObject(b, nullptr, 0), 1);
    EXPECT_EQ(TreeShape(tree), "[1:L2 1:L1]");
    EXPECT_TRUE(ParentsSet(tree));
}

TEST_F(AndOrListTreeTest, ListingGivesMembersWithTheirKinds) {
    Tree tree;
    CQDEOANDORObjectDataNew* a = Leaf(T(1));
    CQDEOANDORObjectDataNew* b = Leaf(T(2));
    CQDEOANDORObjectGroupNew* group = Group({b, Group({Leaf(T(3))})});
    Put(tree, {a, group});
    LUMCArray<void*, void*> members;
    LUMCArray<unsigned int, unsigned int> kinds;
    // These leftover entries would show up below if GetObjectA appended instead of emptying the
    // arrays first.
    members.Add(T(6));
    kinds.Add(9);
    // Passing the tree itself gives the top-level list, the same as passing null.
    ASSERT_EQ(tree.GetObjectA(&tree, &members, &kinds), 1);
    // Only direct members are listed: the group appears as one entry, and its operands need a call
    // of their own.
    EXPECT_EQ(std::vector<void*>(members.begin(), members.end()), (std::vector<void*>{a, group}));
    EXPECT_EQ(std::vector<unsigned>(kinds.begin(), kinds.end()), (std::vector<unsigned>{1, 2})) << "emptied first";
    ASSERT_EQ(tree.GetObjectA(group, &members, &kinds), 1);
    EXPECT_EQ(std::vector<unsigned>(kinds.begin(), kinds.end()), (std::vector<unsigned>{1, 2}));
    EXPECT_EQ(tree.GetObjectA(a, &members, &kinds), 0) << "an item has no operands";

    LUMCArray<void*, void*> targets;
    LUMCArray<unsigned int, unsigned int> targetKinds;
    // Unlike GetObjectA, this walks the whole tree depth first and gives the targets instead of
    // the nodes, each with kind 0.
    tree.GetAllObject(&targets, &targetKinds);
    EXPECT_EQ(std::vector<void*>(targets.begin(), targets.end()), (std::vector<void*>{T(1), T(2), T(3)}));
    EXPECT_EQ(std::vector<unsigned>(targetKinds.begin(), targetKinds.end()), (std::vector<unsigned>{0, 0, 0}));
    LUMCArray<void*, void*> items;
    items.Add(T(6));
    // This call keeps what is in the array: one entry placed beforehand plus three items makes 4,
    // with the items from index 1 on in depth-first order.
    tree.GetAllAndOrObjectData(&items);
    EXPECT_EQ(items.GetSize(), 4) << "appended";
    EXPECT_EQ(items.GetAt(1), a);
    EXPECT_EQ(items.GetAt(2), b);
}

// The expression has one numbered placeholder for each target. The numbers must agree with the
// order of GetAllObject and with GetProtStr, since those are what tie a placeholder back to its
// target.
TEST_F(AndOrListTreeTest, ExpressionNumbersThePlaceholdersDepthFirst) {
    struct Case {
        const char* name;
        std::function<std::vector<CZovedizObject*>(AndOrListTreeTest&)> nodes;
        const char* text;
    };
    const Case cases[] = {
        {"empty tree", [](AndOrListTreeTest&) { return std::vector<CZovedizObject*>{}; }, ""},
        {"A AND (B OR NOT(C))",
         [](AndOrListTreeTest& f) {
             // L1 becomes 0, the group's connective 1 writes AND, and L2 becomes 1. The inner
             // group has connective 2 and is negated, so " OR " is followed by " NOT(", which
             // gives the two blanks.
             return std::vector<CZovedizObject*>{Leaf(f.T(1)), Group({Leaf(f.T(2)), Group({Leaf(f.T(3))}, 2, 1)}, 1)};
         },
         "???0 AND (???1 OR  NOT(???2))"},
        {"a first operand's connective is never written",
         [](AndOrListTreeTest& f) {
             // L1 is first in the top list and L3 is first in its group, so neither of their
             // connectives appears; L2 in second place does write its OR.
             return std::vector<CZovedizObject*>{Leaf(f.T(1), 2), Leaf(f.T(2), 2), Group({Leaf(f.T(3), 2)}, 1)};
         },
         "???0 OR ???1 AND (???2)"},
        {"a negated first group starts with a blank",
         [](AndOrListTreeTest& f) {
             // Connective 7 is neither 1 nor 2, so nothing is written between the two operands.
             return std::vector<CZovedizObject*>{Group({Leaf(f.T(1))}, 2, 1), Leaf(f.T(2), 7)};
         },
         " NOT(???0)???1"},
    };
    for (const Case& c : cases) {
        Tree tree;
        for (CZovedizObject* node : c.nodes(*this))
            tree.InsertObjectAt(Count(tree), node);
        EXPECT_EQ(tree.MakeAndOrCommandAll().bytes(), c.text) << c.name;
        LUMCArray<void*, void*> targets;
        LUMCArray<unsigned int, unsigned int> kinds;
        tree.GetAllObject(&targets, &kinds);
        for (int i = 0; i < targets.GetSize(); ++i)
            EXPECT_EQ(tree.GetProtStr(static_cast<CZovedizObject*>(targets.GetAt(i))).bytes(),
                      "???" + std::to_string(i))
                << c.name;
        // No case uses T(6), so it stands for a target outside the tree, which gets an empty text.
        EXPECT_EQ(tree.GetProtStr(T(6)).bytes(), "") << c.name;
    }
}

// IsAllAnd overlooks an OR on a first-place item but not on a first-place group; IsAllAnd2
// overlooks both. An OR in a later place fails both tests at any depth, and an empty tree passes
// both.
TEST_F(AndOrListTreeTest, AllAndTestsDifferOnlyForAFirstPlaceOrGroup) {
    struct Case {
        const char* name;
        std::function<std::vector<CZovedizObject*>(AndOrListTreeTest&)> nodes;
        int allAnd;
        int allAnd2;
        int includeNot;
    };
    const Case cases[] = {
        {"empty", [](AndOrListTreeTest&) { return std::vector<CZovedizObject*>{}; }, 1, 1, 0},
        {"first-place OR group",
         [](AndOrListTreeTest& f) {
             return std::vector<CZovedizObject*>{Group({Leaf(f.T(1))}, 2), Leaf(f.T(2))};
         },
         0, 1, 0},
        {"first-place OR item",
         [](AndOrListTreeTest& f) {
             return std::vector<CZovedizObject*>{Leaf(f.T(1), 2), Leaf(f.T(2))};
         },
         1, 1, 0},
        {"OR item in second place",
         [](AndOrListTreeTest& f) {
             return std::vector<CZovedizObject*>{Leaf(f.T(1)), Leaf(f.T(2), 2)};
         },
         0, 0, 0},
        {"OR deep inside",
         [](AndOrListTreeTest& f) {
             // L2 is second in its own group, so its OR counts although both groups around it
             // stand in first place.
             return std::vector<CZovedizObject*>{Group({Group({Leaf(f.T(1)), Leaf(f.T(2), 2)})})};
         },
         0, 0, 0},
        {"a negated group at depth 3",
         [](AndOrListTreeTest& f) {
             // All connectives here are 1, so it is the negation alone that makes both all-AND
             // tests answer 0.
             return std::vector<CZovedizObject*>{Leaf(f.T(1)), Group({Group({Group({Leaf(f.T(2))}, 1, 1)})})};
         },
         0, 0, 1},
    };
    for (const Case& c : cases) {
        Tree tree;
        for (CZovedizObject* node : c.nodes(*this))
            tree.InsertObjectAt(Count(tree), node);
        EXPECT_EQ(tree.IsAllAnd(), c.allAnd) << c.name;
        EXPECT_EQ(tree.IsAllAnd2(), c.allAnd2) << c.name;
        EXPECT_EQ(tree.IsIncludeNot(), c.includeNot) << c.name;
    }
}

// Each list checked writes two start records, the first without a session and the second with the
// tree's, and then one end record with the result. The top list and one group therefore make six.
TEST_F(AndOrListTreeTest, IsAllAnd2WritesItsRecordsForEachGroupChecked) {
    Tree tree;
    auto* session = reinterpret_cast<CZovEdizSession*>(this); // only printed
    tree.SetSession(session);
    Put(tree, {Leaf(T(1)), Group({Leaf(T(2))})});
    EXPECT_EQ(tree.IsAllAnd2(), 1);
    const auto records = Records({10015});
    // The checks below read fixed indexes up to 5, so the test must stop here if the count is
    // wrong.
    ASSERT_EQ(records.size(), 6u);
    // The nested group's check runs inside the top list's: START START (START START END) END.
    const unsigned kinds[] = {1, 1, 1, 1, 2, 2};
    const std::string sessions[] = {TracePointer(nullptr), TracePointer(session), TracePointer(nullptr),
                                    TracePointer(session), TracePointer(session), TracePointer(session)};
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].kind, kinds[i]) << i;
        EXPECT_EQ(records[i].session, sessions[i]) << i;
        // Even the nested group's records name the tree as their object.
        EXPECT_EQ(records[i].object, TracePointer(&tree)) << i;
    }
    EXPECT_EQ(records[4].text, "r:TRUE");
    EXPECT_EQ(records[5].text, "r:TRUE");

    // Index 1 puts the OR item between L1 and the group, so the walk meets it before it gets to
    // the group.
    tree.InsertObjectAt(1, Leaf(T(3), 2));
    EXPECT_EQ(tree.IsAllAnd2(), 0);
    // Records returns the whole trace so far: the six from before plus three for the top list, and
    // none for the group.
    const auto more = Records({10015});
    ASSERT_EQ(more.size(), 9u) << "the OR item stops the walk before the group";
    EXPECT_EQ(more.back().text, "r:FALSE");
}

TEST_F(AndOrListTreeTest, AssignmentAndCopyAreDeep) {
    auto* session = reinterpret_cast<CZovEdizSession*>(this); // only compared
    // Held by pointer so that the source can be destroyed before the copies are examined.
    auto source = std::make_unique<Tree>();
    source->SetSession(session);
    source->SetUID(7);
    Put(*source, {Leaf(T(1)), Group({Leaf(T(2), 2), Group({Leaf(T(3))}, 2, 1)}, 2)});
    const std::string shape = "[1:L1 2[2:L2 !2[1:L3]]]";
    Tree assigned;
    // The old content must disappear: L6 is absent from the shape expected after the assignment.
    assigned.AddObject(T(6));
    assigned = *source;
    Tree copied(*source);
    EXPECT_EQ(assigned.GetSession(), nullptr) << "assignment keeps the binding";
    EXPECT_EQ(assigned.GetUID(), 0u);
    EXPECT_EQ(copied.GetSession(), session) << "copy construction takes it";
    EXPECT_EQ(copied.GetUID(), 7u);

    LUMCArray<void*, void*> sourceItems, assignedItems;
    source->GetAllAndOrObjectData(&sourceItems);
    assigned.GetAllAndOrObjectData(&assignedItems);
    ASSERT_EQ(assignedItems.GetSize(), 3);
    // The nodes must be different objects. The columns they point to are shared, since the fixture
    // owns those.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(assignedItems.GetAt(i), sourceItems.GetAt(i));
    // If a copy still used a node of the source, the shapes below would read freed memory.
    source.reset();
    EXPECT_EQ(TreeShape(assigned), shape);
    EXPECT_EQ(TreeShape(copied), shape);
    EXPECT_TRUE(ParentsSet(assigned));
    EXPECT_TRUE(ParentsSet(copied));
    // An assignment that empties its own list before copying would lose everything here.
    assigned = assigned;
    EXPECT_EQ(TreeShape(assigned), shape) << "self-assignment";
}

// ---- The editing interface --------------------------------------------------------------------

// A tree whose virtual operations raise a message of the server, to show the wrappers' rule.
class FailingTree : public Tree {
public:
    int SetGroupingObject(LUMCArray<void*, void*>&, CQDEOANDORObjectGroupNew**, int*) override {
        // The codes 21 and 22 differ so that the test can tell which of the two operations raised
        // the exception.
        throw CZovEdizException("server said no", 0, 21);
    }
    int GetObjectA(CZovedizObject*, LUMCArray<void*, void*>*, LUMCArray<unsigned int, unsigned int>*) override {
        throw CZovEdizException("server said no", 0, 22);
    }
};

// The wrappers turn results into exceptions: a null or empty argument raises 51, and a 0 from the
// tree raises the operation's own code, 83 to 86. An exception thrown by the virtual operation
// itself comes through with its code and text.
TEST_F(AndOrListTreeTest, EditingInterfaceRaisesItsCodes) {
    Tree tree;
    CQDEOANDORObjectDataNew* a = Leaf(T(1));
    CQDEOANDORObjectGroupNew* group = Group({Leaf(T(2))});
    Put(tree, {a, group});
    // The calls go through the base class because an override in a derived class hides base
    // overloads of the same name unless they are brought back in.
    CAndOrList& list = tree;
    CAndOrGroup* out = nullptr;
    std::vector<void*> objects;
    std::vector<unsigned int> kinds;
    CQDEOANDORObjectGroupNew stranger;
    // A typed null selects the CAndOrGroup overload of MoveObject; a bare nullptr would fit either
    // pointer type.
    CAndOrGroup* const noGroup = nullptr;
    // Its GetObjectA answers 0 for everything, which provides the refusal behind code 86.
    CAndOrList interfaceOnly; // lists nothing
    struct Case {
        const char* name;
        std::function<void()> call;
        int code;
    };
    const Case cases[] = {
        {"SetGrouping of nothing", [&] { list.SetGrouping({}, &out); }, 51},
        {"SetGrouping refused",
         [&] {
             list.SetGrouping({a, &stranger}, &out);
         },
         83},
        {"CancelGrouping of null", [&] { list.CancelGrouping(nullptr); }, 51},
        {"CancelGrouping refused", [&] { list.CancelGrouping(&stranger); }, 84},
        {"MoveObject of null", [&] { list.MoveObject(static_cast<void*>(nullptr), noGroup, 0); }, 51},
        {"MoveObject refused", [&] { list.MoveObject(static_cast<void*>(a), static_cast<CAndOrGroup*>(group), 5); },
         85},
        {"GetParentGroup of null", [&] { list.GetParentGroup(nullptr, &out); }, 51},
        {"GetAndOrObject refused", [&] { interfaceOnly.GetAndOrObject(nullptr, &objects, &kinds); }, 86},
    };
    for (const Case& c : cases) {
        const Raised r = RaisedBy(c.call);
        EXPECT_EQ(r.code, c.code) << c.name;
        // The wrappers' own codes carry no text, and without a text the on-server flag stays off.
        EXPECT_EQ(r.message, "") << c.name;
        EXPECT_FALSE(r.onServer) << c.name;
    }
    EXPECT_EQ(TreeShape(tree), "[1:L1 1[1:L2]]");

    FailingTree failing;
    // The item belongs to the other tree, but the override throws before it looks at its
    // arguments.
    const Raised grouping = RaisedBy([&] { failing.SetGrouping({a}, &out); });
    EXPECT_EQ(grouping.code, 21);
    EXPECT_EQ(grouping.message, "server said no");
    EXPECT_TRUE(grouping.onServer) << "a text sets the on-server flag";
    const Raised listing = RaisedBy([&] { failing.GetAndOrObject(nullptr, &objects, &kinds); });
    EXPECT_EQ(listing.code, 22);
    EXPECT_TRUE(listing.onServer);
}

TEST_F(AndOrListTreeTest, EditingInterfaceChangesTheTree) {
    Tree tree;
    CQDEOANDORObjectDataNew* a = Leaf(T(1));
    CQDEOANDORObjectDataNew* b = Leaf(T(2), 2);
    Put(tree, {a, b, Leaf(T(3))});
    CAndOrList& list = tree;
    CAndOrGroup* group = nullptr;
    // L2 is given first, so the group takes its connective 2 and lists it first; the group's place
    // is index 0, where L1 stood.
    list.SetGrouping({b, a}, &group);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(TreeShape(tree), "[2[2:L2 1:L1] 1:L3]");
    CAndOrGroup* parent = group;
    list.GetParentGroup(a, &parent);
    EXPECT_EQ(parent, group);
    // The parent variable still holds the group from the call before, so reading null proves that
    // the wrapper writes it for a top-level node.
    list.GetParentGroup(group, &parent);
    EXPECT_EQ(parent, nullptr);

    // Both vectors start with one old entry; the size of 2 afterwards shows that they are
    // replaced, not extended.
    std::vector<void*> objects{T(6)};
    std::vector<unsigned int> kinds{9};
    list.GetAndOrObject(nullptr, &objects, &kinds);
    EXPECT_EQ(objects.size(), 2u);
    // The cast goes through CZovedizObject because the list holds that address, and the
    // CAndOrGroup part of the same object may lie elsewhere under multiple inheritance.
    EXPECT_EQ(objects[0], static_cast<void*>(static_cast<CZovedizObject*>(group)));
    // The public kinds are not the tree's internal ones: an item is 1 in GetObjectA but 4 here.
    EXPECT_EQ(kinds, (std::vector<unsigned int>{CAndOrList::kPublicKindGroup, CAndOrList::kPublicKindItem}));
    list.GetAndOrObject(group, &objects, &kinds);
    EXPECT_EQ(objects, (std::vector<void*>{b, a}));
    EXPECT_EQ(kinds, (std::vector<unsigned int>{4, 4}));

    // The top list holds the group and L3, so position 2 appends L1 at the end. The casts pick the
    // interface's overload.
    list.MoveObject(static_cast<void*>(a), static_cast<CAndOrGroup*>(nullptr), 2);
    EXPECT_EQ(TreeShape(tree), "[2[2:L2] 1:L3 1:L1]");
    // The group holds only L2 by now; L2 takes its place at index 0 and keeps connective 2.
    list.CancelGrouping(group);
    EXPECT_EQ(TreeShape(tree), "[2:L2 1:L3 1:L1]");
    EXPECT_TRUE(ParentsSet(tree));
}

// A successful call writes nested start and end records for the outer and the inner step. When the
// listing throws, an error record of kind 3 takes the place of the inner end, but the outer end is
// still written.
TEST_F(AndOrListTreeTest, GetAndOrObjectLeavesItsRecords) {
    FailingTree failing;
    Tree tree;
    Put(tree, {Leaf(T(1))});
    std::vector<void*> objects;
    std::vector<unsigned int> kinds;
    tree.GetAndOrObject(nullptr, &objects, &kinds);
    // RaisedBy catches the exception so that the test can go on to read the trace; the code itself
    // is checked elsewhere.
    RaisedBy([&] { failing.GetAndOrObject(nullptr, &objects, &kinds); });
    struct Expected {
        unsigned kind;
        const void* object;
        const char* text;
    };
    const Expected expected[] = {
        {1, &tree, "CAndOrList::GetAndOrObject()-start"},
        {1, &tree, "CAndOrList::GetAndOrObject_Internal()-start"},
        {2, &tree, "CAndOrList::GetAndOrObject_Internal()-end"},
        {2, &tree, "CAndOrList::GetAndOrObject()-end"},
        {1, &failing, "CAndOrList::GetAndOrObject()-start"},
        {1, &failing, "CAndOrList::GetAndOrObject_Internal()-start"},
        {3, &failing, "Server Error Message = server said no"},
        {2, &failing, "CAndOrList::GetAndOrObject()-end"},
    };
    std::vector<TraceRecord> records;
    for (const TraceRecord& r : Records({0}))
        if (r.text.find("GetAndOrObject") != std::string::npos || r.text.find("Server Error") == 0)
            records.push_back(r);
    ASSERT_EQ(records.size(), std::size(expected));
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].kind, expected[i].kind) << i;
        EXPECT_EQ(records[i].object, TracePointer(expected[i].object)) << i;
        // Neither tree was given a session, so each record must show the null pointer.
        EXPECT_EQ(records[i].session, TracePointer(nullptr)) << i;
        EXPECT_EQ(records[i].text, expected[i].text) << i;
    }
}

// ---- The record ------------------------------------------------------------------------------

constexpr char kItemChain[] = "CZovedizObject::CAndOrItem::CQDEOANDORObjectDataNew::";

std::string ChainLine(const char* chain) {
    // The zero bytes are added as one-character strings, because a literal appended as a C string
    // would end at its first zero.
    return std::string(1, '\0') + chain + std::string(1, '\0') + "\n";
}
std::string ItemBytes(const std::string& id) {
    // The target's id is the only variable part. The tags sit between zero bytes, which a plain
    // conversion from const char* would cut off.
    return RECORD_BYTES("0\n\0ANDOROBD\0\n13\n") + id + "\n" + RECORD_BYTES("0\n\0ANDOROBJ\0\n13\n1\n");
}
// Builds the start of a list record with id 0. Version and count are texts, so that a test can
// write numbers no int could hold, such as 2147483648.
std::string ListHead(const std::string& version, const std::string& count) {
    return RECORD_BYTES("0\n\0ANDORLIST\0\n") + version + "\n" + count + "\n";
}

class AndOrListTreeRecordTest : public AndOrListTreeTest {
protected:
    // The base class is constructed before this member, so dir_ is ready for use here.
    std::string path_ = dir_.Path("andorlist.rec");
};

TEST_F(AndOrListTreeRecordTest, ExactBytesOfSmallTrees) {
    Tree empty;
    // An empty tree still writes its complete head, with version 13 and count 0.
    EXPECT_EQ(SavedRecord(empty, path_), ListHead("13", "0"));
    Tree one;
    one.SetUID(4);
    one.AddObject(T(3));
    // The tree's own id 4 is the first line and the count is 1. The item stores the id of its
    // target, 3, and not the target itself.
    EXPECT_EQ(SavedRecord(one, path_),
              RECORD_BYTES("4\n\0ANDORLIST\0\n13\n1\n") + ChainLine(kItemChain) + ItemBytes("3"));
}

// Written, read into a new tree, and re-targeted through an id table as the page does.
TEST_F(AndOrListTreeRecordTest, ThreeLevelTreeRoundTrip) {
    Tree tree;
    Put(tree, {Leaf(T(1)), Group({Leaf(T(2), 2), Group({Leaf(T(3)), Leaf(T(4), 2)}, 1, 1)}, 2), Leaf(T(5))});
    const std::string bytes = SavedRecord(tree, path_);
    Tree back;
    LoadRecord(back, path_, bytes);
    // The loaded items have no targets yet, so back is printed by its stored ids and tree by its
    // real targets; the shapes must still agree.
    EXPECT_EQ(TreeShape(back, true), TreeShape(tree));
    EXPECT_TRUE(ParentsSet(back));

    LUMCArray<void*, void*> items;
    back.GetAllAndOrObjectData(&items);
    for (void* item : items) {
        auto* node = static_cast<CQDEOANDORObjectDataNew*>(item);
        // The stored id picks the column, which works because T takes exactly the ids that were
        // saved.
        node->SetTargetObject(T(static_cast<int>(node->GetTargetObjectUID())));
    }
    EXPECT_EQ(TreeShape(back), TreeShape(tree));
    EXPECT_EQ(back.MakeAndOrCommandAll().bytes(), tree.MakeAndOrCommandAll().bytes());
    LUMCArray<void*, void*> members, backMembers;
    LUMCArray<unsigned int, unsigned int> kinds;
    tree.GetObjectA(nullptr, &members, &kinds);
    back.GetObjectA(nullptr, &backMembers, &kinds);
    // The text uses the headings in place of placeholders. L2's connective is not written because
    // it comes first, the negated inner group joins with AND, and L4's connective 2 gives the OR.
    EXPECT_EQ(static_cast<CQDEOANDORObjectGroupNew*>(backMembers.GetAt(1))->GetFootString().bytes(),
              "(B AND NOT(C OR D))");
    EXPECT_NE(backMembers.GetAt(1), members.GetAt(1));
}

// Loading adds to what the tree already holds, and it is all or nothing. Where a good item comes
// before the damage, that item must not stay behind either.
TEST_F(AndOrListTreeRecordTest, VersionsAndDamagedRecords) {
    const std::string item = ChainLine(kItemChain) + ItemBytes("2");
    struct Case {
        const char* name;
        std::string bytes;
        int code; // -1: read
        const char* shape;
    };
    const Case cases[] = {
        {"version 5 is read and appended", ListHead("5", "1") + item, -1, "[1:L1 1:L2]"},
        {"version 17 is read", ListHead("17", "1") + item, -1, "[1:L1 1:L2]"},
        {"version 18 is refused", ListHead("18", "1") + item, 76, "[1:L1]"},
        {"another tag", RECORD_BYTES("0\n\0ANDORLISX\0\n13\n0\n"), 76, "[1:L1]"},
        {"a class line naming no node", ListHead("13", "2") + item + ChainLine("CZovedizObject::Other::") + item, 76,
         "[1:L1]"},
        {"the stream ends inside a node", ListHead("13", "2") + item + ChainLine(kItemChain), 76, "[1:L1]"},
        {"a count of 2^31 ends at once", ListHead("13", "2147483648") + item, 76, "[1:L1]"},
        {"a huge count ends with the stream", ListHead("13", "2147483647") + item, 76, "[1:L1]"},
        {"a negative count", ListHead("13", "-1"), 76, "[1:L1]"},
    };
    for (const Case& c : cases) {
        Tree tree;
        // L1 is there before the load, so the shape shows both that good records are appended and
        // that a failed load leaves the old content alone.
        tree.AddObject(T(1));
        const Raised r = RaisedBy([&] { LoadRecord(tree, path_, c.bytes); });
        EXPECT_EQ(r.code, c.code) << c.name;
        // The stored form is needed for the item just read, which has only its id 2; L1 is still
        // printed through its target.
        EXPECT_EQ(TreeShape(tree, true), c.shape) << c.name;
        EXPECT_TRUE(ParentsSet(tree)) << c.name;
    }
}

} // namespace
} // namespace lumo::testing
