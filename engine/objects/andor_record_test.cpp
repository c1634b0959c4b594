// The records of an AND/OR tree: "ANDOROBJ", "ANDOROBD" and "ANDOROBG" as exact bytes, a tree read
// back with its parent links and its leaves re-linked by id as the page does, and damaged records
// (other class names, newer versions, counts the stream cannot hold, nesting too deep) refused.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "andor_test_support.h"
#include "objects/alarmobject.h"
#include "objects_test_support.h"

namespace lumo::testing {
namespace {

constexpr char kLeafChain[] = "CZovedizObject::CAndOrItem::CQDEOANDORObjectDataNew::";
constexpr char kGroupChain[] = "CZovedizObject::CAndOrGroup::CQDEOANDORObjectGroupNew::";

// The records of a connective, a leaf of target `id` and a group head, as a writer lays them out.
std::string ConnectiveBytes(const std::string& connective) {
    return RECORD_BYTES("0\n\0ANDOROBJ\0\n13\n") + connective + "\n";
}
std::string LeafBytes(const std::string& id, const std::string& connective) {
    return RECORD_BYTES("0\n\0ANDOROBD\0\n13\n") + id + "\n" + ConnectiveBytes(connective);
}
std::string ChainLine(const char* chain) {
    return std::string(1, '\0') + chain + std::string(1, '\0') + "\n";
}
std::string GroupHead(const std::string& version, const std::string& count) {
    return RECORD_BYTES("0\n\0ANDOROBG\0\n") + version + "\n" + count + "\n";
}

class AndOrRecordTest : public TracedTest {
protected:
    std::string path_ = dir_.Path("andor.rec");
    std::unique_ptr<CQDELDisprayColObjectNew> a_ = Column("A", 3), b_ = Column("B", 8), c_ = Column("C", 5);
};

TEST_F(AndOrRecordTest, ConnectiveAndLeafRecords) {
    CQDEOANDORObjectNew connective;
    connective.SetAndOr(2);
    EXPECT_EQ(SavedRecord(connective, path_), ConnectiveBytes("2"));
    CQDEOANDORObjectNew back;
    LoadRecord(back, path_, ConnectiveBytes("-5"));
    EXPECT_EQ(back.GetAndOr(), -5);

    CQDEOANDORObjectDataNew leaf;
    leaf.SetTargetObject(b_.get(), nullptr);
    leaf.SetAndOr(2);
    EXPECT_EQ(SavedRecord(leaf, path_), LeafBytes("8", "2"));
    EXPECT_EQ(leaf.GetTargetObjectUID(), 8u) << "the id written is stored";

    CQDEOANDORObjectDataNew loaded;
    LoadRecord(loaded, path_, LeafBytes("4294967294", "2"));
    EXPECT_EQ(loaded.GetTargetObjectUID(), 4294967294u);
    EXPECT_EQ(loaded.GetAndOr(), 2);
    CZovedizObject* target = a_.get();
    loaded.GetTargetObject(&target);
    EXPECT_EQ(target, nullptr) << "the page links the target";

    // A leaf without a target writes the "none" id.
    CQDEOANDORObjectDataNew lonely;
    EXPECT_EQ(SavedRecord(lonely, path_), LeafBytes("4294967295", "1"));
    EXPECT_EQ(lonely.GetTargetObjectUID(), 4294967295u);
}

// A group with a leaf and a negated subgroup: bytes, then read into a new group with every parent
// link; the targets come back through the ids, as the page links them.
TEST_F(AndOrRecordTest, TreeWrittenAndReadBack) {
    std::unique_ptr<CQDEOANDORObjectGroupNew> tree(
        Group({Leaf(a_.get()), Group({Leaf(b_.get()), Leaf(c_.get(), 2)}, 2, 1)}, 2, 1));
    const std::string bytes = GroupHead("13", "2") + ChainLine(kLeafChain) + LeafBytes("3", "1") +
                              ChainLine(kGroupChain) + GroupHead("13", "2") + ChainLine(kLeafChain) +
                              LeafBytes("8", "1") + ChainLine(kLeafChain) + LeafBytes("5", "2") + "1\n" +
                              ConnectiveBytes("2") + "1\n" + ConnectiveBytes("2");
    EXPECT_EQ(SavedRecord(*tree, path_), bytes);

    CQDEOANDORObjectGroupNew back;
    LoadRecord(back, path_, bytes);
    EXPECT_EQ(Shape(back, true), "!2[1:L3 !2[1:L8 2:L5]]");
    EXPECT_EQ(Shape(back, true), Shape(*tree));
    EXPECT_TRUE(LeftObjectsSet(back));

    const std::map<unsigned int, CZovedizObject*> page = {{3, a_.get()}, {8, b_.get()}, {5, c_.get()}};
    LUMCArray<void*, void*> leaves;
    back.GetAllAndOrObjectData(&leaves);
    ASSERT_EQ(leaves.GetSize(), 3);
    for (void* element : leaves) {
        auto* leaf = static_cast<CQDEOANDORObjectDataNew*>(element);
        leaf->SetTargetObject(page.at(leaf->GetTargetObjectUID()));
    }
    EXPECT_EQ(back.GetFootString().bytes(), "NOT(A OR NOT(B OR C))");
    EXPECT_EQ(back.GetFootString().bytes(), tree->GetFootString().bytes());
    EXPECT_TRUE(LeftObjectsSet(back)) << "linking a target keeps the left object";
}

// Every version up to 17 is read; what is read is appended behind the operands the group had.
TEST_F(AndOrRecordTest, OlderVersionsAreReadAndOperandsAppended) {
    const std::string bytes = GroupHead("17", "1") + ChainLine("x::CQDEOANDORObjectDataNew") +
                              RECORD_BYTES("0\n\0ANDOROBD\0\n0\n9\n0\n\0ANDOROBJ\0\n17\n2\n") + "0\n" +
                              ConnectiveBytes("1");
    std::unique_ptr<CQDEOANDORObjectGroupNew> group(Group({Leaf(a_.get())}));
    LoadRecord(*group, path_, bytes);
    EXPECT_EQ(Shape(*group, true), "1[1:L0 2:L9]");
    EXPECT_TRUE(LeftObjectsSet(*group));
}

TEST_F(AndOrRecordTest, DamagedRecordsAreRefused) {
    const std::string leaf = ChainLine(kLeafChain) + LeafBytes("3", "1");
    const std::string tail = "0\n" + ConnectiveBytes("1");
    CQDEOAlarmObjectNew alarm;
    const std::string alarmOperand = ChainLine("CZovedizObject::CQDEOAlarmObjectNew::") + SavedRecord(alarm, path_);
    // `emptied`: the group read a class-name line that names neither node, and dropped its operands.
    struct Case {
        const char* what;
        std::string bytes;
        bool emptied;
    } const cases[] = {
        {"an alarm rule among the operands", GroupHead("13", "2") + leaf + alarmOperand + tail, true},
        {"a group version above 17", GroupHead("18", "1") + leaf + tail, false},
        {"a leaf version above 17",
         GroupHead("13", "1") + ChainLine(kLeafChain) + RECORD_BYTES("0\n\0ANDOROBD\0\n18\n3\n") +
             ConnectiveBytes("1") + tail,
         false},
        {"a connective version above 17",
         GroupHead("13", "1") + ChainLine(kLeafChain) + RECORD_BYTES("0\n\0ANDOROBD\0\n13\n3\n") +
             RECORD_BYTES("0\n\0ANDOROBJ\0\n18\n1\n") + tail,
         false},
        {"another tag", RECORD_BYTES("0\n\0ANDOROBD\0\n13\n0\n") + tail, false},
        {"a count the stream cannot hold", GroupHead("13", "1000000") + leaf + tail, false},
        // The bound lets it pass; the third class-name line is the connective's tag.
        {"a count above the operands that follow", GroupHead("13", "3") + leaf + leaf + tail, true},
        {"a negative count", GroupHead("13", "-1") + tail, false},
        {"a cut record", GroupHead("13", "1") + leaf, false},
    };
    for (const Case& c : cases) {
        int destroyed = 0;
        LUMCArray<void*, void*> before;
        before.Add(new CountedLeaf(&destroyed));
        CQDEOANDORObjectGroupNew group;
        group.AddRightObject(before);
        EXPECT_EQ(RaisedBy([&] { LoadRecord(group, path_, c.bytes); }).code, 76) << c.what;
        EXPECT_EQ(destroyed, c.emptied ? 1 : 0) << c.what;
        if (c.emptied) {
            EXPECT_EQ(group.GetCount(), 0) << c.what;
        } else if (std::string(c.what).find("count") != std::string::npos) {
            EXPECT_EQ(group.GetCount(), 1) << c.what << ": refused before anything is made";
        }
    }
}

// A chain of groups each holding the next: the deepest nesting read is 256 groups.
TEST_F(AndOrRecordTest, NestingDeeperThanTheLimitIsRefused) {
    for (const int depth : {256, 257, 300}) {
        std::unique_ptr<CQDEOANDORObjectGroupNew> tree(Group({Leaf(a_.get())}));
        for (int i = 1; i < depth; ++i)
            tree.reset(Group({tree.release()}));
        const std::string bytes = SavedRecord(*tree, path_);
        CQDEOANDORObjectGroupNew back;
        const int code = RaisedBy([&] { LoadRecord(back, path_, bytes); }).code;
        EXPECT_EQ(code, depth <= 256 ? -1 : 76) << depth;
        if (code == -1) {
            EXPECT_EQ(Shape(back, true), Shape(*tree, true)) << depth;
            EXPECT_TRUE(LeftObjectsSet(back));
        }
    }
    // A refused read leaves no level behind: the same thread reads a tree at the limit again.
    std::unique_ptr<CQDEOANDORObjectGroupNew> tree(Group({}));
    for (int i = 1; i < 256; ++i)
        tree.reset(Group({tree.release()}));
    const std::string bytes = SavedRecord(*tree, path_);
    CQDEOANDORObjectGroupNew back;
    EXPECT_EQ(RaisedBy([&] { LoadRecord(back, path_, bytes); }).code, -1);
}

} // namespace
} // namespace lumo::testing
