// The control point list against the analysis-server peer: the flat list loaded by the first walk,
// groups and parent views expanded on demand, the tree joined to a table, the refusals and the gate;
// and the attach pass over crafted levels (the sanitizer build catches an object made and never freed).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "answer_rules.h"
#include "document/controlpointlist.h"
#include "document/document.h"
#include "lumvw.h"
#include "mfc_array.h"
#include "objects/adminpoint.h"
#include "objects/groupcolobject.h"
#include "objects/timetemplate.h"
#include "objects_test_support.h"
#include "session/session.h"
#include "testing/fixture_document.h"
#include "testing/mfc_walk.h"
#include "testing/peer_session.h"

// The attach pass of the joined tree, reached by the tests alone.
class CControlPointListProbe {
public:
    static void Attach(CControlPointList& list, LUMCArray<void*, void*>& objects,
                       LUMCArray<unsigned long, unsigned long>& levels) {
        list.AttachJoinTree(objects, levels);
    }
};

namespace lum_document::testing {
namespace {

using lumo::testing::Raised;
using lumo::testing::RaisedBy;
using lumvw::testing::AnswerRule;
using lumvw::testing::Field;
using lumvw::testing::Le32;

constexpr std::uint16_t kViewOp = 804;
constexpr std::uint16_t kParentOp = 3208;
constexpr std::uint16_t kJoinOp = 3205;
constexpr std::uint32_t kFunc = 0x99999999;

// One member record of a group list (732 bytes): code (dictionary type x 10 + kind code), id, name;
// a control point also its data-type and server type codes.
struct Member {
    std::uint32_t id;
    std::uint32_t kind;       // 1 group, 2 control point
    std::uint32_t serverType; // 72: a time template
    std::string name;
};
std::string MemberRecord(const Member& m) {
    std::string r(732, '\0');
    r.replace(0, 4, Le32(10 + m.kind));
    r.replace(4, 4, Le32(m.id));
    r.replace(8, 48, Field(m.name, 48));
    if (m.kind != 1) {
        r.replace(384, 4, Le32(1));
        r.replace(388, 4, Le32(m.serverType));
    }
    return r;
}
// The members of group `group` (0 is asked as 1), in one block.
std::string GroupAnswer(const char* name, std::uint32_t group, const std::vector<Member>& members) {
    AnswerRule rule(name, kViewOp);
    rule.Match(328, Le32(group));
    std::string bytes;
    for (const Member& m : members)
        bytes += MemberRecord(m);
    const auto count = static_cast<std::int16_t>(members.size());
    rule.Block(static_cast<std::uint32_t>(324 + bytes.size())).I16(40, 0).I16(34, count).I16(38, 732).I16(312, count);
    if (!bytes.empty())
        rule.Bytes(324, bytes);
    return rule.str();
}
// The parent points of `point`: one record of kind code 1 (a group in other lists).
std::string ParentAnswer(std::uint32_t point, std::uint32_t parent, const char* name) {
    AnswerRule rule("parents", kParentOp);
    rule.Match(328, Le32(point));
    rule.Block(1056).I16(34, 1).I16(38, 732).I16(312, 1).U32(324, 11).U32(328, parent).Text(332, name);
    return rule.str();
}

// The top list: group 901 (four members in the road groups), an empty group 905, a time template and
// the control point SHOP.
const std::string kTopList = GroupAnswer("top", 1,
                                         {{901, 1, 0, "Areas"},
                                          {905, 1, 0, "Nothing yet"},
                                          {922, 2, 72, "HALF_YEAR"},
                                          {923, 2, 1, "SHOP"}}) +
                             GroupAnswer("empty", 905, {});

std::string GroupsFixture() {
    std::string path = LUMVW_ROAD_FIXTURE;
    path.replace(path.rfind('/') + 1, std::string::npos, "groups.fixture");
    return qv::testing::ReadFile(path);
}

struct Walk {
    std::vector<void*> children;
    std::vector<unsigned int> kinds;
};

class ControlPointListTest : public lumo::testing::TracedTest {
protected:
    CControlPointList& Bind(const std::string& rules) {
        session_ = logon_.Open(80000000, rules + GroupsFixture());
        f_.Document().SetSession(session_);
        return *f_.Document().GetControlPointList();
    }
    Walk Below(CControlPointList& list, void* object) {
        Walk w;
        list.GetControlPoint(object, &w.children, &w.kinds);
        return w;
    }
    size_t Asked(std::uint16_t op) const { return logon_.BlocksAsked(kFunc, op); }
    std::vector<std::string> Exits() const {
        std::vector<std::string> out;
        for (const auto& r : Records({6011}))
            if (r.kind == 2)
                out.push_back(r.text);
        return out;
    }
    static std::string Name(void* object) {
        auto* o = static_cast<CZovedizObject*>(object);
        if (o->IsKindOf("CQDELGroupColObject")) {
            std::string name;
            static_cast<CQDELGroupColObject*>(o)->GetName(&name);
            return name;
        }
        return static_cast<const char*>(static_cast<CQDELAdminPointObjectNew*>(o)->GetHead());
    }

    lumd::testing::PeerSession logon_;
    FixtureDocument f_;
    CZovEdizSession* session_ = nullptr;
};

// The first walk of a new list loads the flat list; groups and the control point expand on demand.
TEST_F(ControlPointListTest, TheFirstWalkLoadsTheFlatListAndObjectsExpandWhenWanted) {
    CControlPointList& list = Bind(kTopList + ParentAnswer(923, 301, "REGION"));
    EXPECT_EQ(list.GetMode(), 0);
    const Walk top = Below(list, nullptr);
    EXPECT_EQ(list.GetMode(), 1);
    ASSERT_EQ(top.children.size(), 4u);
    EXPECT_EQ(top.kinds, (std::vector<unsigned int>{1, 1, 3, 3}));
    EXPECT_EQ(Name(top.children[0]), "Areas");
    EXPECT_EQ(Name(top.children[3]), "SHOP");

    auto* halfYear = static_cast<CZovedizObject*>(top.children[2]);
    ASSERT_TRUE(halfYear->IsKindOf("CQDELTimeTemplateObjectNew"));
    DICDateInfo from{}, to{};
    from.year = 7;
    static_cast<CQDELTimeTemplateObjectNew*>(halfYear)->GetDateAgg(&from, &to);
    EXPECT_EQ(from.year, 0);
    EXPECT_EQ(to.month, 0);
    DICDateInfo condFrom{}, condTo{};
    condTo.day = 9;
    static_cast<CQDELTimeTemplateObjectNew*>(halfYear)->GetDateCond(&condFrom, &condTo);
    EXPECT_EQ(condTo.day, 0) << "a template made by the list has empty periods";

    // Group 901 lists four members once; a second walk reads the tree.
    const size_t before = Asked(kViewOp);
    const Walk areas = Below(list, top.children[0]);
    EXPECT_EQ(areas.kinds, (std::vector<unsigned int>{1, 3, 3, 3}));
    EXPECT_EQ(Below(list, top.children[0]).children, areas.children);
    EXPECT_EQ(Asked(kViewOp), before + 1);

    // The empty group is asked again at every walk.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Below(list, top.children[1]).children.empty());
    EXPECT_EQ(Asked(kViewOp), before + 4);

    // Below a control point: the points above it, a kind-1 record made a control point of icon type 1.
    const Walk parents = Below(list, top.children[3]);
    ASSERT_EQ(parents.children.size(), 1u);
    EXPECT_EQ(parents.kinds, (std::vector<unsigned int>{3}));
    auto* region = static_cast<CQDELAdminPointObjectNew*>(parents.children[0]);
    EXPECT_EQ(region->GetIconType(), 1);
    EXPECT_EQ(region->GetViewPointId(), 301u);
    CZovedizObject* left = nullptr;
    list.GetLeftObject(region, &left);
    EXPECT_EQ(left, top.children[3]);

    EXPECT_EQ(Exits(), (std::vector<std::string>{"return_3", "return_3", "return_1", "return_3", "return_3",
                                                 "return_3", "return_3"}));
}

// A fill by table name reads the join tree; a mode the list does not know changes nothing.
TEST_F(ControlPointListTest, TheJoinedTreeOfATableAndTheRefusedMode) {
    CControlPointList& list = Bind(kTopList);
    list.GetListFromTableName("DREXWDB.R4001");
    EXPECT_EQ(list.GetMode(), 2);
    const Walk top = Below(list, nullptr);
    ASSERT_EQ(top.children.size(), 2u);
    EXPECT_EQ(Name(top.children[0]), "REGION");
    EXPECT_EQ(Name(top.children[1]), "SHOP");
    const Walk below = Below(list, top.children[0]);
    ASSERT_EQ(below.children.size(), 1u);
    EXPECT_EQ(Name(below.children[0]), "CITY");
    const size_t asked = Asked(kViewOp) + Asked(kParentOp) + Asked(kJoinOp);
    EXPECT_TRUE(Below(list, below.children[0]).children.empty()) << "nothing is asked in mode 2";
    EXPECT_EQ(Asked(kViewOp) + Asked(kParentOp) + Asked(kJoinOp), asked);

    for (int mode : {0, 3}) {
        EXPECT_EQ(RaisedBy([&] { list.GetList(mode); }).code, 38);
        EXPECT_EQ(list.GetMode(), 2);
        EXPECT_EQ(Below(list, nullptr).children, top.children) << "the contents stay";
    }
    EXPECT_EQ(RaisedBy([&] { list.GetListFromTableName(""); }).code, 38);
    EXPECT_EQ(Below(list, nullptr).children.size(), 2u);
    EXPECT_EQ(Exits().back(), "return_1");
}

// The active page reads no table: mode 2 falls back to the flat list.
TEST_F(ControlPointListTest, ModeTwoWithoutTablesGivesTheFlatList) {
    CControlPointList& list = Bind(kTopList);
    list.GetList(2);
    EXPECT_EQ(list.GetMode(), 1);
    EXPECT_EQ(Below(list, nullptr).children.size(), 4u);
    // With a data table on the page, the joined tree.
    f_.Data("AMOUNT", "DREXWDB.R4001", "DREXWDB.R4001");
    const size_t joins = Asked(kJoinOp);
    list.GetList(2);
    EXPECT_EQ(list.GetMode(), 2);
    EXPECT_EQ(Asked(kJoinOp), joins + 1);
    EXPECT_EQ(Below(list, nullptr).children.size(), 2u);
}

// A failed join leaves an empty list in mode 2: its walk answers nothing and asks nothing; the
// server's message travels on the server with KEST_ERROR_LIST.
TEST_F(ControlPointListTest, AFailedJoinLeavesAnEmptyTreeThatAsksNothing) {
    AnswerRule failing("nojoin", kJoinOp);
    failing.Answer(400).ServerError(8, "LUM00008E", "no joins");
    CControlPointList& list = Bind(failing.str() + kTopList);
    const Raised table = RaisedBy([&] { list.GetListFromTableName("DREXWDB.R4001"); });
    EXPECT_EQ(table.code, 49);
    EXPECT_NE(table.message.find("no joins"), std::string::npos);
    EXPECT_TRUE(table.onServer);
    EXPECT_EQ(list.GetMode(), 2);
    const size_t views = Asked(kViewOp);
    EXPECT_TRUE(Below(list, nullptr).children.empty());
    EXPECT_EQ(Asked(kViewOp), views);
    EXPECT_EQ(Exits(), (std::vector<std::string>{"return_2"}));
}

// A group the dictionary refuses: KEST_ERROR_LIST with the server's message, on the server; the tree
// stays as it was.
TEST_F(ControlPointListTest, ARefusedGroupGivesTheServersMessage) {
    CControlPointList& list = Bind(GroupAnswer("refusing", 1, {{909, 1, 0, "Refused"}}));
    const Walk top = Below(list, nullptr);
    ASSERT_EQ(top.children.size(), 1u);
    const Raised r = RaisedBy([&] { Below(list, top.children[0]); });
    EXPECT_EQ(r.code, 49);
    EXPECT_TRUE(r.onServer);
    EXPECT_NE(r.message.find("The group is not in the dictionary."), std::string::npos) << r.message;
    EXPECT_EQ(Below(list, nullptr).children, top.children);
}

TEST_F(ControlPointListTest, UnboundBusyAndUnknownObjects) {
    CControlPointList unbound;
    EXPECT_EQ(RaisedBy([&] { unbound.GetList(1); }).code, 49);
    Walk none;
    EXPECT_EQ(RaisedBy([&] { unbound.GetControlPoint(nullptr, &none.children, &none.kinds); }).code, 51)
        << "the reload of an unbound list";

    CControlPointList& list = Bind(kTopList);
    ASSERT_EQ(session_->EnterThread(), 1);
    const Raised busy = RaisedBy([&] { list.GetList(1); });
    EXPECT_EQ(busy.code, 81);
    EXPECT_FALSE(busy.onServer);
    EXPECT_EQ(RaisedBy([&] { Below(list, nullptr); }).code, 81);
    session_->ExitThread();
    EXPECT_EQ(list.GetMode(), 0) << "nothing ran behind the gate";

    list.GetList(1);
    CQDELAdminPointObjectNew stranger;
    EXPECT_EQ(RaisedBy([&] { Below(list, &stranger); }).code, 51);
}

// The MFC form walks the same tree: the same objects as platform objects, the same kinds; a platform
// object that is no document object is no object of the list.
TEST_F(ControlPointListTest, TheMfcFormWalksTheSameTree) {
    CControlPointList& list = Bind(kTopList + ParentAnswer(923, 301, "REGION"));
    const Walk top = Below(list, nullptr);
    ASSERT_EQ(top.children.size(), 4u);
    CObArray children;
    CUIntArray kinds;
    children.Add(nullptr);
    kinds.Add(9);
    for (void* object : {static_cast<void*>(nullptr), top.children[0], top.children[3]}) {
        const Walk want = Below(list, object);
        ASSERT_FALSE(want.children.empty());
        list.GetControlPoint(static_cast<CObject*>(static_cast<CZovedizObject*>(object)), &children, &kinds);
        ASSERT_NO_FATAL_FAILURE(lum_document::testing::ExpectSameWalk(children, kinds, want.children, want.kinds));
    }

    struct Stranger : CObject {};
    Stranger stranger;
    EXPECT_EQ(RaisedBy([&] { list.GetControlPoint(&stranger, &children, &kinds); }).code, 51);
    CQDELAdminPointObjectNew outsider;
    EXPECT_EQ(RaisedBy([&] { list.GetControlPoint(static_cast<CObject*>(&outsider), &children, &kinds); }).code, 51);
}

// ---- The attach pass ------------------------------------------------------------------------------

// A control point that counts its deletions.
int g_deleted = 0;
class CountedPoint : public CQDELAdminPointObjectNew {
public:
    ~CountedPoint() override { ++g_deleted; }
};

struct Joined {
    LUMCArray<void*, void*> objects;
    LUMCArray<unsigned long, unsigned long> levels;
    explicit Joined(const std::vector<unsigned long>& of) {
        for (unsigned long level : of) {
            objects.Add(static_cast<CZovedizObject*>(new CountedPoint));
            levels.Add(level);
        }
    }
    CZovedizObject* At(int i) { return static_cast<CZovedizObject*>(objects.GetAt(i)); }
};

// Attaches new control points of `levels`; only those at `keep` are handed back.
void AttachMade(CControlPointList& list, const std::vector<unsigned long>& levels, const std::vector<int>& keep,
                CZovedizObject** kept) {
    Joined made(levels);
    for (std::size_t i = 0; i < keep.size(); ++i)
        kept[i] = made.At(keep[i]);
    CControlPointListProbe::Attach(list, made.objects, made.levels);
}

LUMCArray<void*, void*> Rights(CControlPointList& list, CZovedizObject* object) {
    LUMCArray<void*, void*> out;
    list.GetRightObject(object, &out);
    return out;
}

TEST(ControlPointListTreeTest, LevelsMakeTheTreeAndUnreachedRecordsAreFreed) {
    g_deleted = 0;
    CControlPointList list;
    Joined j({0, 1, 2, 1, 0});
    CControlPointListProbe::Attach(list, j.objects, j.levels);
    EXPECT_EQ(g_deleted, 0);
    const auto tops = Rights(list, nullptr);
    ASSERT_EQ(tops.GetSize(), 2);
    EXPECT_EQ(tops.GetAt(0), j.At(0));
    EXPECT_EQ(tops.GetAt(1), j.At(4));
    const auto first = Rights(list, j.At(0));
    ASSERT_EQ(first.GetSize(), 2);
    EXPECT_EQ(first.GetAt(0), j.At(1));
    EXPECT_EQ(first.GetAt(1), j.At(3));
    const auto deeper = Rights(list, j.At(1));
    ASSERT_EQ(deeper.GetSize(), 1);
    EXPECT_EQ(deeper.GetAt(0), j.At(2));

    // Records two levels below the one before them, and ones before any top record, are reached by no
    // top record: they are not offered, and the pass frees them (the made objects are known here only
    // by the two that stay).
    CControlPointList skipped;
    CZovedizObject* kept[2] = {};
    AttachMade(skipped, {1, 0, 2, 3, 1}, {1, 4}, kept);
    EXPECT_EQ(g_deleted, 3);
    EXPECT_EQ(Rights(skipped, nullptr).GetSize(), 1);
    EXPECT_EQ(Rights(skipped, kept[0]).GetSize(), 1);
    EXPECT_EQ(Rights(skipped, kept[0]).GetAt(0), kept[1]);
    EXPECT_EQ(skipped.CheckObject(kept[1]), 1);
    skipped.DeleteContents();
    EXPECT_EQ(g_deleted, 5) << "the attached ones go with the list";
}

} // namespace
} // namespace lum_document::testing
