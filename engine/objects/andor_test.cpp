// AND/OR condition trees: new nodes, the group's condition text, building and editing a tree with its
// parent links, taking operands out and deleting them, gathering leaves, deep copies, and the leaf's
// target with its API trace records.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adminpoint_session_test_support.h"
#include "andor_test_support.h"
#include "datadetail_probe.h"
#include "mfc_types.h"
#include "objects/datadetailobject.h"
#include "objects/displaytime.h"
#include "objects/timepoint.h"
#include "objects_test_support.h"
#include "timepoint_test_support.h"

namespace lumo::testing {
namespace {

// Checks condition trees at two levels: this fixture uses three bare columns for structure,
// ownership, copying and tracing, and the later one uses targets on a session for the texts. Trees
// come from Leaf and Group and are held by their root, since a group destroys its operands.
// Targets are only pointed at, so the fixtures own them and several leaves can share one.
// GetRightObject reads a tree downwards and GetLeftObject upwards, with kind 1 for a leaf and kind
// 2 for a group.
class AndOrTreeTest : public TracedTest {
protected:
    // The ids 10, 11 and 12 identify the targets in Shape's output, where a leaf on a_ ends in
    // L10; the headings do the same in a group's text.
    std::unique_ptr<CQDELDisprayColObjectNew> a_ = Column("A", 10), b_ = Column("B", 11), c_ = Column("C", 12);
};

TEST_F(AndOrTreeTest, NewNodesHaveTheirDefaults) {
    CQDEOANDORObjectGroupNew group;
    EXPECT_EQ(group.GetClassNameA().bytes(), "CZovedizObject::CAndOrGroup::CQDEOANDORObjectGroupNew::");
    EXPECT_EQ(group.GetCount(), 0);
    EXPECT_EQ(group.GetNotFlag(), 0);
    EXPECT_EQ(group.GetAndOr(), 1);
    EXPECT_EQ(group.GetAndOrObject()->GetClassNameA().bytes(), "CZovedizObject::CQDEOANDORObjectNew::");
    // Out-parameters start with a value the call must replace, here a live pointer and -1, so a
    // call that left them alone would fail the checks below.
    CZovedizObject* left = a_.get();
    int kind = -1;
    group.GetLeftObject(&left, &kind);
    EXPECT_EQ(left, nullptr);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(group.GetFootString().bytes(), "()");
    group.SetNotFlag(1);
    EXPECT_EQ(group.GetFootString().bytes(), "NOT()");

    CQDEOANDORObjectDataNew leaf;
    EXPECT_EQ(leaf.GetClassNameA().bytes(), "CZovedizObject::CAndOrItem::CQDEOANDORObjectDataNew::");
    EXPECT_EQ(leaf.GetAndOr(), 1);
    EXPECT_EQ(leaf.GetTargetObjectUID(), 0u);
    // The target starts as a_ for the same reason: a leaf without a target has to write null, not
    // skip the assignment.
    CZovedizObject* target = a_.get();
    leaf.GetTargetObject(&target);
    EXPECT_EQ(target, nullptr);
    leaf.GetLeftObject(&left, &kind);
    EXPECT_EQ(left, nullptr);
    EXPECT_EQ(kind, 0);
    // A leaf without a target has no texts.
    EXPECT_EQ(leaf.GetHeading().bytes(), "");
    // The argument's type picks the overload: 100 selects the form with a maximum length, while
    // false on the next line selects the form with a flag.
    EXPECT_EQ(leaf.GetFootString(100).bytes(), "");
    EXPECT_EQ(leaf.GetFootString(false).bytes(), "");

    CQDEOANDORObjectNew connective;
    EXPECT_EQ(connective.GetAndOr(), 1);
    connective.SetAndOr(7);
    EXPECT_EQ(connective.GetAndOr(), 7) << "stored unchecked";
}

// The operands' headings and subgroups' texts in parentheses, joined by the connective of each
// operand from the second on.
TEST_F(AndOrTreeTest, GroupTextJoinsOperandsByTheirConnectives) {
    // These locals serve the table only; inside the loop below, c is the current case and hides
    // the column.
    CQDELDisprayColObjectNew* a = a_.get();
    CQDELDisprayColObjectNew* b = b_.get();
    CQDELDisprayColObjectNew* c = c_.get();
    // The tree is a plain pointer because the table is built in full before the loop starts; each
    // round of the loop then takes ownership of one tree.
    struct Case {
        CQDEOANDORObjectGroupNew* tree;
        std::string text;
    };
    // The first operand's own connective has no effect on the text: Leaf(a, 2) followed by Leaf(b,
    // 1) reads A AND B. 1 joins with AND and 2 with OR, while 5 and 0 join with nothing, which
    // gives (ABC). An empty group still prints its parentheses.
    const Case cases[] = {
        {Group({Leaf(a, 2), Leaf(b, 1)}), "(A AND B)"},
        {Group({Leaf(a), Group({Leaf(b), Leaf(c, 2)}, 2)}), "(A OR (B OR C))"},
        {Group({Leaf(a), Group({Leaf(b), Leaf(c, 1)}, 2)}), "(A OR (B AND C))"},
        {Group({Leaf(a), Leaf(b)}, 1, 1), "NOT(A AND B)"},
        {Group({Group({Leaf(a)}, 2, 1), Leaf(b, 2)}), "(NOT(A) OR B)"},
        {Group({Leaf(a), Leaf(b, 5), Leaf(c, 0)}), "(ABC)"},
        {Group({Group({}), Group({}, 1, 1)}), "(() AND NOT())"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CQDEOANDORObjectGroupNew> tree(c.tree);
        EXPECT_EQ(tree->GetFootString().bytes(), c.text);
    }
}

TEST_F(AndOrTreeTest, OperandsAreListedWithTheirKindsInOrder) {
    CQDEOANDORObjectDataNew* leaf = Leaf(a_.get());
    CQDEOANDORObjectGroupNew* inner = Group({Leaf(b_.get())});
    std::unique_ptr<CQDEOANDORObjectGroupNew> group(Group({leaf, inner}));
    EXPECT_EQ(group->GetCount(), 2);
    EXPECT_EQ(Operands(*group), (std::vector<void*>{leaf, inner}));

    // Both arrays start with an entry of their own, which shows how differently the call treats
    // them: a_ disappears from the objects, while 9 stays in front of the new kinds.
    LUMCArray<void*, void*> objects;
    objects.Add(a_.get());
    LUMCArray<unsigned int, unsigned int> kinds;
    kinds.Add(9);
    // Because this form appends the kinds, a caller that reuses its array must empty it first, or
    // kinds[i] no longer belongs to objects[i]. Here objects[0] is the leaf, but its kind 1 stands
    // at index 1.
    group->GetRightObject(&objects, &kinds);
    EXPECT_EQ(std::vector<void*>(objects.begin(), objects.end()), (std::vector<void*>{leaf, inner})) << "emptied";
    EXPECT_EQ(std::vector<unsigned int>(kinds.begin(), kinds.end()), (std::vector<unsigned int>{9, 1, 2}))
        << "appended";

    CPtrArray mfcObjects;
    mfcObjects.Add(a_.get());
    CUIntArray mfcKinds;
    mfcKinds.Add(9);
    // The overload for MFC arrays differs from the one above in emptying the kinds too, so the two
    // lists match index for index.
    group->GetRightObject(&mfcObjects, &mfcKinds);
    ASSERT_EQ(mfcObjects.GetSize(), 2);
    EXPECT_EQ(mfcObjects.GetAt(0), leaf);
    EXPECT_EQ(mfcObjects.GetAt(1), inner);
    ASSERT_EQ(mfcKinds.GetSize(), 2) << "both MFC arrays are emptied first";
    EXPECT_EQ(mfcKinds.GetAt(0), 1u);
    EXPECT_EQ(mfcKinds.GetAt(1), 2u);
}

// Every way of putting operands in makes the group their left object, at the place asked for.
TEST_F(AndOrTreeTest, AddingAndInsertingSetTheLeftObjects) {
    std::unique_ptr<CQDEOANDORObjectGroupNew> group(Group({}));
    CQDEOANDORObjectDataNew* first = Leaf(a_.get());
    CQDEOANDORObjectDataNew* last = Leaf(b_.get());
    LUMCArray<void*, void*> two;
    two.Add(first);
    two.Add(last);
    group->AddRightObject(two);

    // The list is first, last at this point; putting the group at 0 moves both one place up.
    CQDEOANDORObjectGroupNew* front = Group({});
    group->InsertRightObjectAt(0, front);
    CQDEOANDORObjectDataNew* end = Leaf(c_.get());
    // An index equal to the count is still valid and appends; with three operands in the list it
    // is 3.
    group->InsertRightObjectAt(group->GetCount(), end);
    CQDEOANDORObjectDataNew* middle1 = Leaf(a_.get());
    CQDEOANDORObjectGroupNew* middle2 = Group({Leaf(b_.get())});
    LUMCArray<void*, void*> middle;
    middle.Add(middle1);
    middle.Add(middle2);
    // The list goes in as a block that keeps its own order. At index 2 of front, first, last, end
    // it lands between first and last, so middle1 is at 2, middle2 at 3 and last moves to 4.
    group->InsertRightObjectAt(2, middle);

    EXPECT_EQ(Operands(*group), (std::vector<void*>{front, first, middle1, middle2, last, end}));
    EXPECT_EQ(Kinds(*group), (std::vector<unsigned int>{2, 1, 1, 2, 1, 1}));
    EXPECT_TRUE(LeftObjectsSet(*group));
    // Taking operands in sets their left objects but not the group's own, which stays null until
    // somebody links the group into a tree or calls SetLeftObject.
    CZovedizObject* left = nullptr;
    int kind = -1;
    group->GetLeftObject(&left, &kind);
    EXPECT_EQ(left, nullptr) << "the top of the tree";
}

// Indexes outside the list change nothing; the caller keeps what it could not insert.
TEST_F(AndOrTreeTest, TakingOperandsOutAndIndexesOutsideTheList) {
    CQDEOANDORObjectDataNew* x = Leaf(a_.get());
    CQDEOANDORObjectDataNew* y = Leaf(b_.get());
    std::unique_ptr<CQDEOANDORObjectGroupNew> group(Group({x, y}));

    // It lives on the stack and was not put into the group, so a removal that matched it by
    // anything but its address would show up here.
    CQDEOANDORObjectDataNew stranger;
    EXPECT_EQ(group->RemoveObject(&stranger), 0);
    EXPECT_EQ(group->RemoveObject(nullptr), 0);
    // With two operands the valid indexes for removal are 0 and 1. 2 is therefore outside here,
    // although an insertion at 2 would append.
    for (int index : {5, 2, -1}) {
        // The pointer starts out set, because a caller tells a failed removal from a successful
        // one by the null it gets back.
        CZovedizObject* out = a_.get();
        group->RemoveObjectAt(index, &out);
        EXPECT_EQ(out, nullptr) << index;
        group->DeleteTargegtAt(index);
        EXPECT_EQ(Operands(*group), (std::vector<void*>{x, y})) << index;
    }
    // 3 is the first index too large for an insertion into two operands, one further than for a
    // removal.
    for (int index : {3, -1}) {
        // The unique_ptr keeps ownership during both refused insertions. If the group took the
        // leaf in all the same, it would be destroyed twice.
        auto outside = std::make_unique<CQDEOANDORObjectDataNew>();
        group->InsertRightObjectAt(index, outside.get());
        LUMCArray<void*, void*> list;
        list.Add(outside.get());
        group->InsertRightObjectAt(index, list);
        EXPECT_EQ(Operands(*group), (std::vector<void*>{x, y})) << index;
        // A refused insertion must not set the left object either, or the leaf would point at a
        // group that does not hold it.
        CZovedizObject* left = nullptr;
        int kind = -1;
        outside->GetLeftObject(&left, &kind);
        EXPECT_EQ(left, nullptr) << index;
    }

    // Taken out, an operand belongs to the caller and keeps its left object.
    std::unique_ptr<CZovedizObject> taken;
    // The removal hands over a bare pointer, so it goes straight into an owner before any check
    // can run.
    CZovedizObject* out = nullptr;
    group->RemoveObjectAt(0, &out);
    taken.reset(out);
    EXPECT_EQ(out, x);
    // RemoveObject returns 1 when it found the operand and only unlinks it. y is still valid and
    // needs the owner on the next line.
    EXPECT_EQ(group->RemoveObject(y), 1);
    std::unique_ptr<CQDEOANDORObjectDataNew> second(y);
    EXPECT_EQ(group->GetCount(), 0);
    // The link upwards outlives the removal: y still names the group as its left object with kind
    // 2. A caller who keeps such an operand longer than the group has to set the link anew, since
    // the pointer would then lead to a destroyed object.
    CZovedizObject* left = nullptr;
    int kind = -1;
    y->GetLeftObject(&left, &kind);
    EXPECT_EQ(left, group.get());
    EXPECT_EQ(kind, 2);
}

TEST_F(AndOrTreeTest, DeletingAnOperandDestroysItsSubtree) {
    int destroyed = 0;
    // The three leaves share one counter, so the number tells how many were destroyed, and the
    // operand list tells which one remains.
    auto* kept = new CountedLeaf(&destroyed);
    auto* inner = new CountedLeaf(&destroyed);
    auto* deeper = new CountedLeaf(&destroyed);
    std::unique_ptr<CQDEOANDORObjectGroupNew> group(Group({kept, Group({inner, Group({deeper})})}));
    // Index 1 is the subgroup holding inner and, one level further down, deeper. Both must go with
    // it, which makes 2, while kept stays alive.
    group->DeleteTargegtAt(1);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(Operands(*group), (std::vector<void*>{kept}));
    group.reset();
    EXPECT_EQ(destroyed, 3) << "a group destroys its operands";
}

TEST_F(AndOrTreeTest, LeavesAreGatheredDepthFirstBehindWhatTheListHeld) {
    CQDEOANDORObjectDataNew* l1 = Leaf(a_.get());
    CQDEOANDORObjectDataNew* l2 = Leaf(b_.get());
    CQDEOANDORObjectDataNew* l3 = Leaf(c_.get());
    CQDEOANDORObjectDataNew* l4 = Leaf(a_.get());
    // The shape covers the cases of the walk: l1 and l2 lie at different depths, l3 follows a
    // subgroup, and the empty group adds nothing between l3 and l4.
    std::unique_ptr<CQDEOANDORObjectGroupNew> group(Group({Group({l1, Group({l2})}), l3, Group({}), l4}));
    LUMCArray<void*, void*> leaves;
    // An entry put in beforehand shows that the gathering appends. The walk goes down through
    // subgroups with the same list, so emptying it on entry would lose the leaves found so far.
    leaves.Add(a_.get());
    group->GetAllAndOrObjectData(&leaves);
    EXPECT_EQ(std::vector<void*>(leaves.begin(), leaves.end()), (std::vector<void*>{a_.get(), l1, l2, l3, l4}));
}

TEST_F(AndOrTreeTest, LeafTargetsAndCopies) {
    // The owner does not hold the leaf as an operand, it is only its left object. Both can
    // therefore live on the stack without being destroyed twice.
    CQDEOANDORObjectGroupNew owner;
    CQDEOANDORObjectDataNew leaf;
    leaf.SetTargetObject(a_.get(), &owner);
    leaf.SetTargetObject(b_.get());
    CZovedizObject* target = nullptr;
    CZovedizObject* left = nullptr;
    int kind = -1;
    leaf.GetTargetObject(&target);
    leaf.GetLeftObject(&left, &kind);
    EXPECT_EQ(target, b_.get());
    EXPECT_EQ(left, &owner) << "the one-argument form changes only the target";
    EXPECT_EQ(kind, 2);
    // Any object is accepted as left object and handed back as it is; only the kind tells whether
    // it is a group. The copies below still return a_ as their left object.
    leaf.SetLeftObject(a_.get());
    leaf.GetLeftObject(&left, &kind);
    EXPECT_EQ(kind, 0) << "a left object that is no group";

    // The page's stored id comes from a save.
    std::fstream out(dir_.Path("leaf.rec"), std::ios::out | std::ios::binary | std::ios::trunc);
    // Saving sets the leaf's stored target id to 11, the id of b_. Without this step the id would
    // still be 0, and the copy and the assigned leaf could not be told apart below.
    leaf.Serialize2(&out, 1);
    leaf.SetAndOr(2);
    leaf.SetUID(4);
    CQDEOANDORObjectDataNew copy(leaf);
    // This leaf gets id 9 before the assignment, so the checks can show that assignment keeps the
    // receiver's own id, while the copy constructor takes over the source's 4.
    CQDEOANDORObjectDataNew assigned;
    assigned.SetUID(9);
    assigned = leaf;
    for (CQDEOANDORObjectDataNew* c : {&copy, &assigned}) {
        c->GetTargetObject(&target);
        c->GetLeftObject(&left, &kind);
        EXPECT_EQ(target, b_.get());
        EXPECT_EQ(left, a_.get());
        EXPECT_EQ(c->GetAndOr(), 2);
    }
    EXPECT_EQ(copy.GetTargetObjectUID(), 11u);
    EXPECT_EQ(copy.GetUID(), 4u);
    EXPECT_EQ(assigned.GetTargetObjectUID(), 0u) << "assignment takes no stored id";
    EXPECT_EQ(assigned.GetUID(), 9u) << "nor the root";
}

// A copy owns new nodes linked into itself that point at the source's targets; what the copy held
// before is destroyed, and its own left object, chain and id stay.
TEST_F(AndOrTreeTest, CopyBuildsNewNodesOnTheSameTargets) {
    // The source has connectives and NOT flags at both levels, so a copy that dropped one of them
    // on the way down would change its shape.
    std::unique_ptr<CQDEOANDORObjectGroupNew> source(
        Group({Leaf(a_.get(), 2), Group({Leaf(b_.get())}, 2, 1), Leaf(c_.get())}, 2, 1));
    int destroyed = 0;
    CQDEOANDORObjectGroupNew holder;
    CQDEOANDORObjectGroupNew copy;
    // The copy gets a left object, an id and an old operand first, to show which of these an
    // assignment keeps and which it replaces.
    copy.SetLeftObject(&holder);
    copy.SetUID(6);
    LUMCArray<void*, void*> old;
    old.Add(new CountedLeaf(&destroyed));
    copy.AddRightObject(old);

    copy = *source;
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(Shape(copy), Shape(*source));
    // Read from the outside in: a negated group of connective 2 holds a leaf of connective 2 on
    // target 10, a negated subgroup of connective 2 with one leaf on target 11, and a leaf of
    // connective 1 on target 12.
    EXPECT_EQ(Shape(copy), "!2[2:L10 !2[1:L11] 1:L12]");
    EXPECT_EQ(copy.GetFootString().bytes(), "NOT(A OR NOT(B) AND C)");
    EXPECT_TRUE(LeftObjectsSet(copy));
    const std::vector<void*> copied = Operands(copy);
    const std::vector<void*> original = Operands(*source);
    // The shape alone would also match if both groups shared their nodes; then destroying one
    // would leave the other with dead pointers. Comparing addresses rules that out.
    for (std::size_t i = 0; i < copied.size(); ++i)
        EXPECT_NE(copied[i], original[i]) << i;
    LUMCArray<void*, void*> copiedLeaves, sourceLeaves;
    copy.GetAllAndOrObjectData(&copiedLeaves);
    source->GetAllAndOrObjectData(&sourceLeaves);
    ASSERT_EQ(copiedLeaves.GetSize(), 3);
    // Both lists are gathered in the same depth-first order, so equal indexes are matching leaves:
    // different nodes, same target.
    for (int i = 0; i < 3; ++i) {
        CZovedizObject* copiedTarget = nullptr;
        CZovedizObject* sourceTarget = nullptr;
        static_cast<CQDEOANDORObjectDataNew*>(copiedLeaves[i])->GetTargetObject(&copiedTarget);
        static_cast<CQDEOANDORObjectDataNew*>(sourceLeaves[i])->GetTargetObject(&sourceTarget);
        EXPECT_NE(copiedLeaves[i], sourceLeaves[i]);
        EXPECT_EQ(copiedTarget, sourceTarget);
    }
    CZovedizObject* left = nullptr;
    int kind = -1;
    copy.GetLeftObject(&left, &kind);
    EXPECT_EQ(left, &holder);
    EXPECT_EQ(copy.GetUID(), 6u);
    // The targets belong to the fixture, so the copy can still read their headings once the source
    // and its nodes are gone.
    source.reset();
    EXPECT_EQ(copy.GetFootString().bytes(), "NOT(A OR NOT(B) AND C)") << "the copy stands alone";

    // A group copied onto itself keeps its tree; one copied from its own subgroup takes the subgroup's.
    CQDEOANDORObjectGroupNew& same = copy;
    copy = same;
    EXPECT_EQ(Shape(copy), "!2[2:L10 !2[1:L11] 1:L12]");
    // Operand 1 is the subgroup on B, and it is itself among the nodes this assignment destroys.
    // Its contents, NOT flag and connective must be taken before the old operands go, which leaves
    // !2[1:L11].
    copy = *static_cast<CQDEOANDORObjectGroupNew*>(Operands(copy)[1]);
    EXPECT_EQ(Shape(copy), "!2[1:L11]");
    EXPECT_TRUE(LeftObjectsSet(copy));
}

// Four records without a session or function id, the last but one naming the kind.
TEST_F(AndOrTreeTest, TheTargetAndItsKindAreTraced) {
    CQDELDataDetailObjectNew item;
    struct Case {
        CZovedizObject* target;
        int kind;
        std::string chain, kindText;
    } const cases[] = {
        {a_.get(), QDEO_KIND_DISPLAY, "CZovedizObject::CQDELDisprayColObjectNew::", "nKind=QDEO_KIND_DISPLAY"},
        {&item, QDEO_KIND_DATADETAIL, item.GetClassNameA().bytes(), "nKind=QDEO_KIND_DATADETAIL"},
    };
    // The vector gets its full size at once, because the trace records are later matched by the
    // leaves' addresses and growing it would move them.
    std::vector<CQDEOANDORObjectDataNew> leaves(2);
    for (std::size_t i = 0; i < 2; ++i) {
        leaves[i].SetTargetObject(cases[i].target, nullptr);
        CZovedizObject* target = nullptr;
        int kind = -1;
        leaves[i].GetTargetObject(&target, &kind);
        EXPECT_EQ(target, cases[i].target);
        EXPECT_EQ(kind, cases[i].kind);
    }
    // Only records of function id 0 are read. Two calls at four records each make 8, so one extra
    // record anywhere would fail.
    const std::vector<TraceRecord> records = Records({0});
    ASSERT_EQ(records.size(), 8u);
    for (std::size_t i = 0; i < 2; ++i) {
        const std::vector<std::pair<unsigned, std::string>> want = {
            {1, "CQDEOANDORObjectDataNew::GetTargetObject()-start"},
            {1, "m_classname=" + cases[i].chain},
            {3, cases[i].kindText},
            {2, "CQDEOANDORObjectDataNew::GetTargetObject()-end"},
        };
        for (std::size_t k = 0; k < 4; ++k) {
            // The records come in blocks of four in the order of the calls: the kind line of the
            // second leaf is at 1 * 4 + 2 = 6.
            const TraceRecord& r = records[i * 4 + k];
            EXPECT_EQ(std::make_pair(r.kind, r.text), want[k]) << i << k;
            EXPECT_EQ(r.session, TracePointer(nullptr));
            EXPECT_EQ(r.object, TracePointer(&leaves[i]));
        }
    }
}

// ---- Condition texts of the targets -------------------------------------------------------------

// The three kinds of target: the display column of a control point whose categories Ginza and Umeda
// are in the condition, the time column of a time point with a condition period, and a data item
// with a range condition; on a session with the catalogue's texts of the true/false modes.
class AndOrTextTest : public PointSessionTest {
protected:
    static constexpr unsigned short kTimePointType = 6;
    // Gives the test a way to set the true/false mode directly, in the way TestPoint offers it for
    // the control point.
    class TimePoint : public TimeProbe<CQDELTimePointObjectNew> {
    public:
        using TimeProbe::TimeProbe;
        void SetCondMode(int mode) { m_iCond_TrueFalse = mode; }
    };

    void SetUp() override {
        session_ = Session();
        ASSERT_NE(session_, nullptr);
        point_ = std::make_unique<TestPoint>(session_);
        shop_ = point_->AddColumn(0, 1, {"Ginza", "Umeda", "Tenjin"}, "Shop");
        point_->HoldCategories(3);
        // Of the three categories held, only flags 0 and 1 are set, so the condition names Ginza
        // and Umeda and leaves Tenjin out.
        point_->Flags().SetAt(0, 1);
        point_->Flags().SetAt(1, 1);

        time_ = std::make_unique<TimePoint>(session_);
        time_->SetData(40, LUMCString("Period"), 0, kTimePointType, kTimePointType);
        time_->SetDateCond(Month(2008, 4), Month(2008, 5));
        time_->SetAllFlagCond(1);
        // The time column keeps a pointer to the time point. Since month_ is declared after time_,
        // it is also destroyed first.
        month_ = std::make_unique<CQDELDisplayTimeObjectNew>();
        month_->SetData(7, LUMCString("Month"), 2, time_.get());

        item_ = std::make_unique<CQDELDataDetailObjectNew>(session_, nullptr);
        item_->SetHead(LUMCString("Sales"));
        LUMCString low("100"), high("200");
        // The numbers behind the bounds select how each is written: 1 at the lower bound gives
        // 100<= and 2 at the upper one gives <200.
        item_->SetDataDetail(257, low, 1, high, 2);
        item_->SetConditionType(0, 1, 0, 0);
    }

    CZovEdizSession* session_ = nullptr;
    std::unique_ptr<TestPoint> point_;
    CQDELDisprayColObjectNew* shop_ = nullptr;
    std::unique_ptr<TimePoint> time_;
    std::unique_ptr<CQDELDisplayTimeObjectNew> month_;
    std::unique_ptr<CQDELDataDetailObjectNew> item_;
};

// Each leaf's text is its target's, at 1024 with the flag passed on.
TEST_F(AndOrTextTest, EachKindOfTargetGivesItsOwnText) {
    DataDetailProbe item(*item_);
    // The mode sits in a different object for each target, so every case brings its own way to set
    // it.
    struct Case {
        CZovedizObject* target;
        std::string heading, text;
        std::function<void(int)> setMode;
    } const cases[] = {
        {shop_, "Shop", "Shop: Ginza, Umeda", [&](int mode) { point_->SetCondMode(mode); }},
        {month_.get(), "Month", "Month: 2008/4 - 2008/5", [&](int mode) { time_->SetCondMode(mode); }},
        {item_.get(), "Sales", "Sales: 100<=  <200", [&](int mode) { item.SetNumber("true false", mode); }},
    };
    for (const Case& c : cases) {
        CQDEOANDORObjectDataNew leaf;
        leaf.SetTargetObject(c.target, nullptr);
        EXPECT_EQ(leaf.GetHeading().bytes(), c.heading);
        EXPECT_EQ(leaf.GetFootString(false).bytes(), c.text);
        // In mode 2 the plain text becomes the heading with the catalogue's text for none. With
        // the flag true the mode is left aside and the chosen values appear again.
        c.setMode(2);
        EXPECT_EQ(leaf.GetFootString(false).bytes(), c.heading + ": " + kNoneText);
        EXPECT_EQ(leaf.GetFootString(true).bytes(), c.text);
        c.setMode(0);
    }
}

// Texts depth first behind what the list held, each cut to the maximum by its target; the group's
// text shows the headings.
TEST_F(AndOrTextTest, ConditionDetailsOfATree) {
    // The empty group at the end tells the two outputs apart: it shows as () in the group's text
    // but adds no line to the details.
    std::unique_ptr<CQDEOANDORObjectGroupNew> tree(
        Group({Leaf(shop_), Group({Leaf(month_.get()), Leaf(item_.get(), 2)}), Group({})}));
    EXPECT_EQ(tree->GetFootString().bytes(), "(Shop AND (Month OR Sales) AND ())");
    LUMCArray<LUMCString, const LUMCString&> texts;
    texts.Add(LUMCString("held"));
    tree->GetConditionDetail(texts, 1024);
    EXPECT_EQ(Texts(texts),
              (std::vector<std::string>{"held", "Shop: Ginza, Umeda", "Month: 2008/4 - 2008/5", "Sales: 100<=  <200"}));
    texts.RemoveAll();
    // The expected texts come from the targets themselves at the same maximum, so this checks that
    // 14 reaches each of them, also through the subgroup. The cut month text is 12 characters long
    // with its dots.
    tree->GetConditionDetail(texts, 14);
    LUMCString shop, month, sales;
    shop_->GetFootString(&shop, 14, false);
    month_->GetFootString(&month, 14, false);
    item_->GetFootString(&sales, 14, false);
    EXPECT_EQ(Texts(texts), (std::vector<std::string>{shop.bytes(), month.bytes(), sales.bytes()}));
    EXPECT_EQ(month.bytes(), "Month: 2 ...") << "cut by the time column";
}

// A column of another control point than a time point gives the plain column's text, whatever its
// class; a client gets a time column's time point.
TEST_F(AndOrTextTest, OnlyATimePointsColumnGivesThePeriod) {
    CQDEOANDORObjectDataNew leaf;
    leaf.SetTargetObject(month_.get(), nullptr);
    void* object = nullptr;
    int kind = -1;
    // The cast selects the base class's form, which returns an untyped pointer. For a time column
    // it yields the time point behind the column, not the column.
    static_cast<CAndOrItem&>(leaf).GetTargetObject(&object, &kind);
    // The untyped pointer has to be compared as a CControlPoint pointer, since the address of a
    // base part can differ from that of the whole object.
    EXPECT_EQ(object, static_cast<CControlPoint*>(time_.get()));
    EXPECT_EQ(kind, 3);

    TestPoint plain(session_);
    plain.HoldCategories(1);
    plain.Flags().SetAt(0, 1);
    // The column has the class of a time column but belongs to a plain control point. Going by the
    // class alone would ask for a period that this point does not have.
    auto* column = new CQDELDisplayTimeObjectNew();
    column->SetData(0, LUMCString("Month"), 1, &plain);
    CControlPoint::TextList labels;
    labels.Add(LUMCString("April"));
    column->SetLabel(labels);
    plain.AddDispray(column);
    leaf.SetTargetObject(column);
    EXPECT_EQ(leaf.GetFootString(false).bytes(), "Month: April");
}

// The column's own text, at 1024 with the flag passed on, or at the maximum given without it.
TEST_F(AndOrTextTest, ALeafOnADisplayColumnGivesTheColumnsText) {
    CQDEOANDORObjectDataNew leaf;
    leaf.SetTargetObject(shop_, nullptr);
    EXPECT_EQ(leaf.GetHeading().bytes(), "Shop");
    EXPECT_EQ(leaf.GetFootString(false).bytes(), "Shop: Ginza, Umeda");
    // In mode 1 the text without the flag is the catalogue's text for all but; with the flag true
    // the chosen categories are listed as before.
    point_->SetCondMode(1);
    EXPECT_EQ(leaf.GetFootString(false).bytes(), std::string("Shop: ") + kAllButText);
    EXPECT_EQ(leaf.GetFootString(true).bytes(), "Shop: Ginza, Umeda");
    // The text passed in is replaced, not extended, so it starts out filled.
    std::string text = "held before";
    static_cast<CAndOrItem&>(leaf).GetConditionString(&text, true);
    EXPECT_EQ(text, "Shop: Ginza, Umeda");
    for (int maximum : {1024, 20, 8}) {
        LUMCString own;
        shop_->GetFootString(&own, maximum, false);
        EXPECT_EQ(leaf.GetFootString(maximum).bytes(), own.bytes()) << maximum;
    }
    EXPECT_EQ(leaf.GetFootString(8).bytes(), "Sh ...") << "the maximum reaches the column";

    // The virtual form traces its start and end around the target's four records; the form with a
    // maximum writes only those four (the session's logon writes records of id 0 of its own).
    std::vector<TraceRecord> records;
    // Records of id 0 also come from other objects, so they are picked by the leaf's address.
    for (const TraceRecord& r : Records({0}))
        if (r.object == TracePointer(&leaf))
            records.push_back(r);
    // Four calls went through the form with a flag, the one inside GetConditionString included,
    // and write six records each. Four more used a maximum, three in the loop and one after it,
    // and write four each: 24 + 16 = 40. GetHeading adds none.
    ASSERT_EQ(records.size(), 4u * 6 + 4u * 4);
    const std::vector<std::pair<unsigned, std::string>> first = {
        {1, "CQDEOANDORObjectDataNew::GetFootString()-start"},
        {1, "CQDEOANDORObjectDataNew::GetTargetObject()-start"},
        {1, "m_classname=CZovedizObject::CQDELDisprayColObjectNew::"},
        {3, "nKind=QDEO_KIND_DISPLAY"},
        {2, "CQDEOANDORObjectDataNew::GetTargetObject()-end"},
        {2, "CQDEOANDORObjectDataNew::GetFootString()-end"},
    };
    for (std::size_t k = 0; k < first.size(); ++k)
        EXPECT_EQ(std::make_pair(records[k].kind, records[k].text), first[k]) << k;
}

} // namespace
} // namespace lumo::testing
