// The public interfaces of AND/OR nodes: connectives refused and kept, NOT flags, condition strings,
// the target a client gets, the translation of failures, the interfaces' own defaults, and that no
// method of theirs writes an API trace record.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "adminpoint_test_support.h"
#include "andor_test_support.h"
#include "objects/datadetailobject.h"
#include "objects_test_support.h"

namespace lumo::testing {
namespace {

class AndOrInterfaceTest : public TracedTest {};

// The same checks through a group and a leaf: the public connective is 1 or 2, and a stored value of
// another kind is not handed out.
TEST_F(AndOrInterfaceTest, ConnectivesAreRefusedOutsideOneAndTwo) {
    CQDEOANDORObjectGroupNew groupNode;
    CQDEOANDORObjectDataNew leafNode;
    CAndOrGroup& group = groupNode;
    CAndOrItem& leaf = leafNode;
    struct Node {
        const char* name;
        std::function<void(int)> set;
        std::function<void(int*)> get;
        std::function<void(int)> store;
    } const nodes[] = {
        {"group", [&](int v) { group.SetCondAndOr(v); }, [&](int* v) { group.GetCondAndOr(v); },
         [&](int v) { groupNode.SetAndOr(v); }},
        {"leaf", [&](int v) { leaf.SetCondAndOr(v); }, [&](int* v) { leaf.GetCondAndOr(v); },
         [&](int v) { leafNode.SetAndOr(v); }},
    };
    for (const Node& n : nodes) {
        n.set(2);
        int connective = -1;
        n.get(&connective);
        EXPECT_EQ(connective, 2) << n.name;
        for (int refused : {0, 3, -1}) {
            const Raised r = RaisedBy([&] { n.set(refused); });
            EXPECT_EQ(r.code, 38) << n.name << refused;
            EXPECT_EQ(r.message, "") << n.name;
            EXPECT_FALSE(r.onServer) << n.name;
            n.get(&connective);
            EXPECT_EQ(connective, 2) << n.name << ": kept";
        }
        n.set(1);
        n.get(&connective);
        EXPECT_EQ(connective, 1) << n.name;
        n.store(5);
        connective = -7;
        n.get(&connective);
        EXPECT_EQ(connective, -7) << n.name << ": a stored 5 leaves the caller's variable";
    }
    EXPECT_EQ(groupNode.GetAndOr(), 5);
    EXPECT_TRUE(Records({0}).empty()) << "no API trace record";
}

TEST_F(AndOrInterfaceTest, NotFlagAndConditionString) {
    auto a = Column("A");
    auto b = Column("B");
    std::unique_ptr<CQDEOANDORObjectGroupNew> node(Group({Leaf(a.get()), Leaf(b.get(), 2)}));
    CAndOrGroup& group = *node;
    bool negated = true;
    group.GetCondNot(&negated);
    EXPECT_FALSE(negated);
    group.SetCondNot(true);
    EXPECT_EQ(node->GetNotFlag(), 1);
    group.GetCondNot(&negated);
    EXPECT_TRUE(negated);
    std::string text = "held before";
    group.GetConditionString(&text);
    EXPECT_EQ(text, "NOT(A OR B)");
    node->SetNotFlag(-3);
    group.GetCondNot(&negated);
    EXPECT_TRUE(negated) << "any flag but 0";
    group.SetCondNot(false);
    EXPECT_EQ(node->GetNotFlag(), 0);
    group.GetConditionString(&text);
    EXPECT_EQ(text, "(A OR B)");

    // The group's methods write no API trace record.
    EXPECT_TRUE(Records({0}).empty());
}

// A display column stands for its control point; a data item for itself.
TEST_F(AndOrInterfaceTest, TheTargetAClientGets) {
    PointProbe point(nullptr, nullptr);
    auto* column = new CQDELDisprayColObjectNew();
    point.AddColumn(column);
    CQDELDataDetailObjectNew item;
    struct Case {
        CZovedizObject* target;
        void* object;
        int kind;
    } const cases[] = {
        {column, static_cast<CControlPoint*>(&point), 3},
        {&item, static_cast<CDataItem*>(&item), 2},
    };
    for (const Case& c : cases) {
        CQDEOANDORObjectDataNew leaf;
        leaf.SetTargetObject(c.target, nullptr);
        void* object = nullptr;
        int kind = -1;
        static_cast<CAndOrItem&>(leaf).GetTargetObject(&object, &kind);
        EXPECT_EQ(object, c.object);
        EXPECT_EQ(kind, c.kind);
    }
}

// A failure leaves a public method with its message and code, on the server when it has a message;
// other exceptions pass unchanged.
TEST_F(AndOrInterfaceTest, FailuresAreHandedOnWithTheOnServerFlagOfTheirMessage) {
    struct Throwing : CQDEOANDORObjectGroupNew {
        CZovEdizException thrown;
        LUMCString GetFootString() override { throw thrown; }
    };
    struct Case {
        CZovEdizException thrown;
        Raised raised;
    } const cases[] = {
        {CZovEdizException("LUM9999E no server", false, 5), {5, "LUM9999E no server", true}},
        {CZovEdizException("", true, 24), {24, "", false}},
    };
    for (const Case& c : cases) {
        Throwing group;
        group.thrown = c.thrown;
        std::string text;
        const Raised r = RaisedBy([&] { static_cast<CAndOrGroup&>(group).GetConditionString(&text); });
        EXPECT_EQ(r.code, c.raised.code);
        EXPECT_EQ(r.message, c.raised.message);
        EXPECT_EQ(r.onServer, c.raised.onServer);
    }
    struct Other : CQDEOANDORObjectDataNew {
        LUMCString GetFootString(bool) override { throw std::runtime_error("not ours"); }
    } leaf;
    std::string text;
    EXPECT_THROW(static_cast<CAndOrItem&>(leaf).GetConditionString(&text, false), std::runtime_error);
}

// The interfaces alone answer with harmless values and write only the root's line.
TEST_F(AndOrInterfaceTest, TheInterfacesOwnDefaults) {
    CAndOrGroup group;
    EXPECT_EQ(group.GetClassNameA().bytes(), "CZovedizObject::CAndOrGroup::");
    std::string text = "x";
    group.GetConditionString(&text);
    EXPECT_EQ(text, "");
    int connective = -1;
    group.GetCondAndOr(&connective);
    EXPECT_EQ(connective, -1);
    group.SetCondAndOr(2);
    EXPECT_EQ(group.GetAndOr(), 0);
    bool negated = true;
    group.GetCondNot(&negated);
    EXPECT_FALSE(negated);
    LUMCArray<void*, void*> objects;
    objects.Add(&group);
    group.GetRightObject(&objects, nullptr);
    EXPECT_EQ(objects.GetSize(), 1) << "nothing done";
    group.SetUID(12);
    EXPECT_EQ(SavedRecord(group, dir_.Path("group.rec")), "12\n");
    CAndOrGroup groupCopy(group);
    EXPECT_EQ(groupCopy.GetUID(), 12u);

    CAndOrItem item;
    EXPECT_EQ(item.GetClassNameA().bytes(), "CZovedizObject::CAndOrItem::");
    text = "x";
    item.GetConditionString(&text, true);
    EXPECT_EQ(text, "");
    void* object = &group;
    int kind = -1;
    item.GetTargetObject(&object, &kind);
    EXPECT_EQ(object, &group) << "no target kind: both outputs unchanged";
    EXPECT_EQ(kind, -1);
    item.GetCondAndOr(&connective);
    EXPECT_EQ(connective, -1);
    EXPECT_EQ(SavedRecord(item, dir_.Path("item.rec")), "0\n");
    CAndOrItem itemCopy(item);
    EXPECT_EQ(itemCopy.GetClassNameA().bytes(), "CZovedizObject::CAndOrItem::");
    EXPECT_TRUE(Records({0}).empty());
}

} // namespace
} // namespace lumo::testing
