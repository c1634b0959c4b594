// The join-tree walk and the start-point test over link records the test builds, and the
// conversion tables of control points and data items, in process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "point_attributes.h"
#include "point_walk.h"
#include "serveraccess/dictionaryinfo.h"

namespace lumi {
namespace {

// One link record: point id leads to point next, and 0 ends the chain. A pass of 1 makes the walk
// go through the point without recording it. A point may own several records, one for each point
// it leads to, and their order is the order of the walk.
struct Link {
    uint32_t id, next, pass;
};
// One recorded step of a walk. via is the recorded point it was reached from, 0 for the first, and
// level counts recorded points only, so a passed point adds nothing to either.
struct Node {
    uint32_t id, via, level;
    bool operator==(const Node& o) const { return id == o.id && via == o.via && level == o.level; }
};
void PrintTo(const Node& n, std::ostream* os) {
    *os << "(" << n.id << " via " << n.via << " at " << n.level << ")";
}

// Walks from every record's point that starts a walk (root marks all 0), as the join tree does.
std::vector<Node> Walk(const std::vector<Link>& links) {
    PointIdList ids, nexts, marks, walkIds, walkVias, walkLevels;
    for (const Link& l : links) {
        ids.Add(l.id);
        nexts.Add(l.next);
        marks.Add(l.pass);
    }
    const LinkLists lists{ids, nexts, marks};
    // The loop runs over records, not over distinct points, so a start point with two records is
    // walked twice in full.
    for (const Link& l : links)
        if (IsStartPoint(l.id, 0, nexts) == 1)
            WalkFrom(lists, 0, l.id, 0, WalkLists{&walkIds, &walkVias, &walkLevels});
    // The walks all append to the same three lists, in which one index describes one step, so the
    // result is the walks one after another.
    std::vector<Node> out;
    for (int i = 0; i < walkIds.GetSize(); ++i)
        out.push_back({static_cast<uint32_t>(walkIds.GetAt(i)), static_cast<uint32_t>(walkVias.GetAt(i)),
                       static_cast<uint32_t>(walkLevels.GetAt(i))});
    return out;
}

constexpr uint32_t A = 1, B = 2, C = 3, D = 4;

// The walk goes depth first, as the diamond shows: from A it takes B and the D below it before it
// turns to C, and D is recorded again under C. That makes five steps, and A's two records make it
// ten. In the passed case A still starts the walk, but B takes over its via 0 and level 0.
TEST(PointWalkTest, WalksInRecordOrder) {
    struct Case {
        const char* what;
        std::vector<Link> links;
        std::vector<Node> walk;
    } const cases[] = {
        {"a chain", {{A, B, 0}, {B, C, 0}, {C, 0, 0}}, {{A, 0, 0}, {B, A, 1}, {C, B, 2}}},
        {"a point with two records starts twice",
         {{A, B, 0}, {A, C, 0}, {B, 0, 0}, {C, 0, 0}},
         {{A, 0, 0}, {B, A, 1}, {C, A, 1}, {A, 0, 0}, {B, A, 1}, {C, A, 1}}},
        {"a passed point is not recorded; its next takes its place",
         {{A, B, 1}, {B, C, 0}, {C, 0, 0}},
         {{B, 0, 0}, {C, B, 1}}},
        {"a next point without records of its own is walked", {{A, D, 0}}, {{A, 0, 0}, {D, A, 1}}},
        {"a diamond is walked once per reaching",
         {{A, B, 0}, {A, C, 0}, {B, D, 0}, {C, D, 0}},
         {{A, 0, 0},
          {B, A, 1},
          {D, B, 2},
          {C, A, 1},
          {D, C, 2},
          {A, 0, 0},
          {B, A, 1},
          {D, B, 2},
          {C, A, 1},
          {D, C, 2}}},
        {"no start point in a pure cycle", {{A, B, 0}, {B, A, 0}}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Walk(c.links), c.walk) << c.what;
}

TEST(PointWalkTest, ACycleBelowAStartPointEndsWhereItWouldReenterItsPath) {
    // X starts; A -> B -> A loops, and B (passed through) leads on to C, which links back to B.
    const uint32_t X = 9;
    // Only X is nobody's next, so there is one walk. B is left out although just its second record
    // is marked, and C therefore hangs under A at level 2. C's link back to B ends there: a passed
    // point counts as part of the path too.
    EXPECT_EQ(Walk({{X, A, 0}, {A, B, 0}, {B, A, 0}, {B, C, 1}, {C, B, 0}}),
              (std::vector<Node>{{X, 0, 0}, {A, X, 1}, {C, A, 2}}));
    // A pure cycle has no start point; walked from one of its points it ends all the same.
    PointIdList ids, nexts, marks, walkIds, walkVias, walkLevels;
    for (const Link& l : std::vector<Link>{{A, B, 0}, {B, A, 0}}) {
        ids.Add(l.id);
        nexts.Add(l.next);
        marks.Add(l.pass);
    }
    // Called directly because Walk would reject both points: each is the other's next.
    WalkFrom(LinkLists{ids, nexts, marks}, 0, A, 0, WalkLists{&walkIds, &walkVias, &walkLevels});
    EXPECT_EQ(std::vector<unsigned long>(walkIds.begin(), walkIds.end()), (std::vector<unsigned long>{A, B}));
    // A point linked to itself.
    EXPECT_EQ(Walk({{X, A, 0}, {A, A, 0}}), (std::vector<Node>{{X, 0, 0}, {A, X, 1}}));
}

TEST(PointWalkTest, ADeepChainNeedsNoDeepStack) {
    constexpr uint32_t kDepth = 100000;
    PointIdList ids, nexts, marks, walkIds, walkVias, walkLevels;
    for (uint32_t i = 1; i <= kDepth; ++i) {
        ids.Add(i);
        // Point i leads to i + 1 and the last one to 0, which gives a single path of 100000
        // points.
        nexts.Add(i == kDepth ? 0 : i + 1);
        marks.Add(0);
    }
    WalkFrom(LinkLists{ids, nexts, marks}, 0, 1, 0, WalkLists{&walkIds, &walkVias, &walkLevels});
    ASSERT_EQ(walkIds.GetSize(), static_cast<int>(kDepth));
    // The start is level 0, so point 100000 is reached from 99999 at level 99999.
    EXPECT_EQ(walkIds.back(), kDepth);
    EXPECT_EQ(walkVias.back(), kDepth - 1);
    EXPECT_EQ(walkLevels.back(), kDepth - 1);
}

// A point starts a walk when its root mark is not 1 and its id is not in the list of next points;
// both conditions have to hold.
TEST(PointWalkTest, IsTermTellsTheStartPoints) {
    CQDEIDictionaryInfo info;
    CQDEIDictionaryInfo::IdList nexts;
    EXPECT_EQ(info.IsTerm(5, 0, nexts), 1) << "an empty list";
    EXPECT_EQ(info.IsTerm(5, 1, nexts), 0) << "root mark 1";
    nexts.Add(7);
    nexts.Add(5);
    EXPECT_EQ(info.IsTerm(5, 0, nexts), 0) << "some record's next point";
    EXPECT_EQ(info.IsTerm(6, 0, nexts), 1);
    EXPECT_EQ(info.IsTerm(6, 2, nexts), 1) << "only 1 excludes";
    nexts.Add(0xFFFFFFFFu);
    // As a 32-bit word -1 is 0xFFFFFFFF and equals the entry just added. Widened to 64 bits with
    // its sign it would not match.
    EXPECT_EQ(info.IsTerm(-1, 0, nexts), 0) << "ids compare as 32-bit words";
}

// The icon table swaps codes 2 and 3 and gives 0 for codes it does not have.
TEST(PointAttributesTest, ControlPointConversions) {
    EXPECT_EQ(IconTypeOf(1), 1u);
    EXPECT_EQ(IconTypeOf(2), 3u);
    EXPECT_EQ(IconTypeOf(3), 2u);
    for (uint32_t code : {0u, 4u, 0xFFFFFFFFu})
        EXPECT_EQ(IconTypeOf(code), 0u) << code;
    EXPECT_EQ(DictionaryTypeOf(1), 1u);
    EXPECT_EQ(DictionaryTypeOf(2), 2u);
    EXPECT_EQ(DictionaryTypeOf(3), 0u);
    EXPECT_EQ(MarkerFlagOf(1), 1u);
    EXPECT_EQ(MarkerFlagOf(2), 0u);
    // Codes 2, 27 and 28 share data type 2; the record date flag alone sets 28 apart.
    const struct {
        uint32_t code, dataType, recordDate;
    } dataTypes[] = {{1, 1, 0}, {2, 2, 0}, {27, 2, 0}, {4, 4, 0}, {28, 2, 1}, {0, 0, 0}, {3, 0, 0}};
    for (const auto& d : dataTypes) {
        EXPECT_EQ(PointDataTypeOf(d.code), d.dataType) << d.code;
        EXPECT_EQ(PointRecordDateOf(d.code), d.recordDate) << d.code;
    }
    // Several codes may fold into one type: 3 and 103 give 1, and 72, 73, 74 and 170 give 11.
    const struct {
        uint32_t code, type;
    } pointTypes[] = {{1, 4},   {2, 3},   {3, 1},   {103, 1},  {4, 5},   {5, 7},  {6, 8}, {7, 6},
                      {72, 11}, {73, 11}, {74, 11}, {170, 11}, {80, 12}, {9, 10}, {0, 10}};
    for (const auto& p : pointTypes)
        EXPECT_EQ(PointTypeOf(p.code), p.type) << p.code;
}

TEST(PointAttributesTest, DataItemConversions) {
    // Codes between the known ones, such as 24 and 35, give 65535 and not 0 as in the icon table.
    const struct {
        uint32_t code, type;
    } types[] = {{21, 1}, {22, 2}, {23, 2}, {31, 3}, {34, 3},     {40, 4},    {51, 5},    {62, 5},
                 {81, 6}, {82, 7}, {91, 8}, {92, 9}, {24, 65535}, {0, 65535}, {35, 65535}};
    for (const auto& t : types)
        EXPECT_EQ(ItemDataTypeOf(t.code), t.type) << t.code;
    // Codes 1 and 3 both have kind 4, so the kind alone does not tell that code 3 has a record
    // date.
    EXPECT_EQ(ItemKindOf(2), 1u);
    EXPECT_EQ(ItemKindOf(1), 4u);
    EXPECT_EQ(ItemKindOf(3), 4u);
    EXPECT_EQ(ItemRecordDateOf(3), 1u);
    EXPECT_EQ(ItemRecordDateOf(2), 0u);
}

} // namespace
} // namespace lumi
