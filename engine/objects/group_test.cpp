// Dictionary groups: a group's identity, state flags and trace records; the objects it creates for
// its entries and for the data items along its joins, read back from the objects themselves, from a
// session logged on to the analysis-server peer (the groups' road answers in front of the road
// fixture); the dictionary's description of the group as an entry; the tree of joined items for
// rows of any shape; and the refusal of a destroyed group.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "datadetail_probe.h"
#include "group_internal.h"
#include "mfc_array.h"
#include "objects/adminpoint.h"
#include "objects/datadetailobject.h"
#include "objects/groupcolobject.h"
#include "objects/groupobject.h"
#include "objects/timepoint.h"
#include "objects/timetemplate.h"
#include "objects_test_support.h"
#include "session/session.h"
#include "testing/peer_session.h"

namespace {

using lumo::testing::Raised;
using lumo::testing::RaisedBy;
using lumo::testing::TracePointer;

// Function numbers carried by the trace records. Records picks out one method's records by them,
// and CallStale uses kGetName, kPointEntry and kItemEntry to choose which method to call.
constexpr unsigned kGetName = 8010;
constexpr unsigned kPointEntry = 8011;
constexpr unsigned kItemEntry = 8012;
constexpr unsigned kGetId = 8013;
constexpr unsigned kGetTablename = 8014;

// Operation codes of logged requests. Requests counts blocks by them, which lets a test prove that
// a single list was asked for, or none.
constexpr uint16_t kJoinListOp = 3244;
constexpr uint16_t kViewListOp = 804;

using Kinds = LUMCArray<unsigned int, unsigned int>;
using Pointers = LUMCArray<void*, void*>;
using Objects = std::vector<std::unique_ptr<CZovedizObject>>;

// The groups' answers: the road part next to the dictionary part of the fixture.
std::string GroupRules() {
    // Just the file name is swapped, so groups.fixture must lie in the directory of the road
    // fixture: "/a/b/road.fixture" becomes "/a/b/groups.fixture". The + 1 keeps the slash; with no
    // slash in the path, npos + 1 wraps to 0 and the whole path is replaced.
    std::string path = LUMVW_ROAD_FIXTURE;
    path.replace(path.rfind('/') + 1, std::string::npos, "groups.fixture");
    const std::string text = qv::testing::ReadFile(path);
    // A non-fatal check, because the ASSERT macros can't be used in a function that returns a
    // value. The path in the message tells which file was missing or empty.
    EXPECT_FALSE(text.empty()) << path;
    return text;
}

// A document the created objects only point to.
CZovEdizDoc* const kDocument = reinterpret_cast<CZovEdizDoc*>(static_cast<std::uintptr_t>(0x5000));

// Fixture for tests with and without a logon. A test that needs the dictionary calls Open first,
// then builds groups with Group; the others leave session_ null and make their groups directly.
class GroupTest : public lumo::testing::TracedTest {
protected:
    GroupTest() : folder_(dir_.path()) {}

    // Runs while the members are still alive, so the peer's log can be read. A request that no
    // rule matched fails the test here even if the group's own method hid the failure. Tests that
    // did not open a session skip the check.
    void TearDown() override {
        if (session_ != nullptr) {
            EXPECT_EQ(logon_.Peer().log().Count(serverpeer::RecordKind::kUnmatched), 0u) << "a request went unanswered";
        }
    }

    // Keeps the session in session_ instead of returning it, since ASSERT_NE needs a function that
    // returns void.
    void Open() {
        session_ = logon_.Open(80000000, GroupRules());
        ASSERT_NE(session_, nullptr);
    }
    // A group of the session and the document.
    std::unique_ptr<CQDELGroupColObject> Group(unsigned long id, unsigned short type, const char* name = "G") {
        // The group gets the session pointer as it stands now, so Open must come before Group when
        // the group is to query the dictionary.
        auto group = std::make_unique<CQDELGroupColObject>(session_, kDocument);
        // The fourth argument is the group type, 0 for data items and 1 for control points; the
        // last is the dictionary type, which is 1 for the groups made here.
        group->SetInfo(id, LUMCString(name), nullptr, type, 1);
        return group;
    }
    // Counts over the peer's log for the test so far, with no reset between calls, so an expected
    // count has to include earlier queries of the same operation.
    size_t Requests(uint16_t op) {
        size_t n = 0;
        for (const auto& r : logon_.Peer().log().Of(serverpeer::RecordKind::kBlock))
            if (r.func == 0x99999999 && r.op == op)
                ++n;
        return n;
    }

    // Declaration order matters: the working folder is entered before the logon member is built
    // and, as members are destroyed in reverse, left after it is gone. The inherited dir_ outlives
    // both.
    lumc::testing::ScopedWorkingFolder folder_;
    lumd::testing::PeerSession logon_;
    // Borrowed from logon_, not deleted here. Null until Open succeeds, which TearDown uses as its
    // sign that there is a log to check.
    CZovEdizSession* session_ = nullptr;
};

// The caller's ownership of what GetChild made: groups by kind 1, the rest by the group's type.
Objects Take(const Kinds& kinds, const Pointers& objects, unsigned short groupType) {
    Objects out;
    // The two lists run in parallel: kinds must hold an entry for each index of objects.
    for (int i = 0; i < objects.GetSize(); ++i) {
        void* p = objects.GetAt(i);
        // A void pointer has lost its type, so the cast has to be chosen from the kind and the
        // group type. With kinds 1, 4, 4 and group type 0 this gives one group and two data items.
        // The last branch also takes time points and time templates, through their admin-point
        // base.
        if (kinds.GetAt(i) == 1)
            out.emplace_back(static_cast<CQDELGroupColObject*>(p));
        else if (groupType == 0)
            out.emplace_back(static_cast<CQDELDataDetailObjectNew*>(p));
        else
            out.emplace_back(static_cast<CQDELAdminPointObjectNew*>(p));
    }
    return out;
}

// A typed view of the list that takes no ownership. It may be called as often as needed while the
// owner of the items is alive.
std::vector<CQDELDataDetailObjectNew*> ItemsOf(Pointers& list) {
    std::vector<CQDELDataDetailObjectNew*> out;
    for (int i = 0; i < list.GetSize(); ++i)
        out.push_back(static_cast<CQDELDataDetailObjectNew*>(list.GetAt(i)));
    return out;
}

// The caller owns the top items; each owns its children.
std::vector<std::unique_ptr<CQDELDataDetailObjectNew>> TakeItems(Pointers& list) {
    // Children must stay out of this vector, or they would be deleted twice. The list keeps its
    // pointers, so ItemsOf(list) stays usable for as long as the returned vector lives.
    std::vector<std::unique_ptr<CQDELDataDetailObjectNew>> out;
    for (CQDELDataDetailObjectNew* item : ItemsOf(list))
        out.emplace_back(item);
    return out;
}

std::string ItemId(CQDELDataDetailObjectNew* item) {
    return DataDetailProbe(*item).Text("id");
}

// Goes one step down: direct children in their stored order. Deeper levels need a further call on
// a child, as the chain walk for group 803 does.
std::vector<std::string> ChildIds(CQDELDataDetailObjectNew* item) {
    std::vector<std::string> out;
    Pointers& children = DataDetailProbe(*item).Children();
    for (int i = 0; i < children.GetSize(); ++i)
        out.push_back(ItemId(static_cast<CQDELDataDetailObjectNew*>(children.GetAt(i))));
    return out;
}

using Strings = std::vector<std::string>;

// The call a caller holding a stale pointer makes: the sanitizer's type check at the call site
// would read the freed group before the frame could refuse it.
__attribute__((no_sanitize("vptr"))) void CallStale(std::uintptr_t address, unsigned function, std::string* name) {
    // The address travels as an integer and becomes a pointer again just for the call; the object
    // behind it has already been deleted.
    auto* group = reinterpret_cast<CGroupObject*>(address);
    // Throwaway outputs. The name belongs to the caller, who can then check that a refused call
    // left it unchanged.
    std::string third, last;
    int kind = 0, d[6] = {};
    if (function == kGetName)
        group->GetName(name);
    else if (function == kPointEntry)
        group->GetControlPointEntryInformation(name, &kind, &third, &d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &last);
    else
        group->GetDataItemEntryInformation(name, &kind, &third, &d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &last);
}

// ---- Identity, flags, traces ----------------------------------------------------------------------

TEST_F(GroupTest, NewGroupHasTheDefaultsAndTracesItsIdAndTableName) {
    CQDELGroupColObject group;
    // Values that differ from the defaults, so an output that GetInfo failed to write would show.
    unsigned long id = 7;
    LUMCString name("x");
    group.GetInfo(id, name);
    EXPECT_EQ(id, 0u);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(group.GetType(), 0);
    EXPECT_EQ(group.GetDicType(), 1u);
    EXPECT_EQ(group.GetOpenFlag() + group.GetSelectedFlag(), 0);
    EXPECT_EQ(group.GetSession(), nullptr);
    EXPECT_EQ(group.GetDocument(), nullptr);
    EXPECT_NE(group.IsKindOf("CGroupObject"), 0);
    EXPECT_NE(group.IsKindOf("CQDELGroupColObject"), 0);

    EXPECT_EQ(group.GetId(), 0u);
    // One call of the value form leaves three records; the one at index 2 has kind 2 and carries
    // the returned value.
    const auto idRecords = Records({kGetId});
    ASSERT_EQ(idRecords.size(), 3u);
    EXPECT_EQ(idRecords[2].kind, 2u);
    EXPECT_EQ(idRecords[2].text, "return 0");

    std::string table = "stale";
    group.GetTablename(&table);
    EXPECT_EQ(table, "");
    group.SetTablename("ORDERS");
    group.GetTablename(&table);
    group.GetTablename(nullptr);
    EXPECT_EQ(table, "ORDERS");
    const auto tableRecords = Records({kGetTablename});
    // Three calls with three records each: indexes 0 to 2 for the empty name, 3 to 5 for ORDERS
    // and 6 to 8 for the null pointer. The first record of a call shows the pointer and the last
    // shows the name, which is traced even when there is nowhere to store it.
    ASSERT_EQ(tableRecords.size(), 9u);
    char pointer[32];
    // The trace shows the low 32 bits of the address, so the expected text is cut the same way:
    // 0x7ffd12345678 would appear as 12345678.
    std::snprintf(pointer, sizeof pointer, "name(pointer)=%x",
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(&table)));
    EXPECT_EQ(tableRecords[3].text, pointer);
    EXPECT_EQ(tableRecords[5].text, "name=ORDERS");
    EXPECT_EQ(tableRecords[6].text, "name(pointer)=0");
    EXPECT_EQ(tableRecords[8].text, "name=ORDERS");

    unsigned int quiet = 9;
    group.GetId(&quiet);
    EXPECT_EQ(quiet, 0u);
    EXPECT_EQ(Records({kGetId}).size(), 3u) << "the pointer form writes no trace";
}

TEST_F(GroupTest, TheInterfaceAnswersNothingOfItsOwn) {
    CGroupObject bare;
    unsigned int id = 9;
    bare.GetId(&id);
    // The base class leaves the table name untouched, while its pointer form of GetId does write a
    // 0. CQDELGroupColObject differs: it overwrites the caller's text even when its own table name
    // is empty.
    std::string table = "kept";
    bare.GetTablename(&table);
    EXPECT_EQ(bare.GetId(), 0u);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(table, "kept");
    EXPECT_EQ(bare.GetSession(), nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(bare.GetName())), "");
}

TEST_F(GroupTest, StateFlagsKeepOrClearTheOtherMark) {
    struct Step {
        const char* what;
        int value;
        int open;
        int selected;
    };
    // The steps run in order on one group, so each row starts from the state the row before left.
    // Opening with a nonzero value stores 1 and keeps the selected mark; closing clears both
    // marks; selecting with a nonzero value stores 16 and, like unselecting, keeps the open flag.
    // After "close" has left 0 and 0, "open" with 5 gives 1 and 0, and "select" with 2 then gives
    // 1 and 16.
    const Step steps[] = {
        {"select", 1, 0, 16}, {"open", 1, 1, 16},    {"close", 0, 0, 0},   {"open", 5, 1, 0},
        {"select", 2, 1, 16}, {"unselect", 0, 1, 0}, {"select", 1, 1, 16}, {"open", 1, 1, 16},
    };
    CQDELGroupColObject group;
    for (const Step& s : steps) {
        // The word picks the setter and labels a failure; whether a mark is set or cleared depends
        // on the value alone.
        if (std::string(s.what) == "select" || std::string(s.what) == "unselect")
            group.SetSelectedFlag(s.value);
        else
            group.SetOpenFlag(s.value);
        EXPECT_EQ(group.GetOpenFlag(), s.open) << s.what << " " << s.value;
        EXPECT_EQ(group.GetSelectedFlag(), s.selected) << s.what << " " << s.value;
    }
}

TEST_F(GroupTest, AssignmentCopiesAllButTheDocument) {
    // A made-up address that is just compared. No object lives there, so this test must not call
    // anything that would use the session.
    auto* session = reinterpret_cast<CZovEdizSession*>(static_cast<std::uintptr_t>(0x6000));
    CQDELGroupColObject source(session, kDocument);
    source.SetInfo(42, CString("Shops"), nullptr, 1, 2);
    source.SetTablename("SHOPS");
    source.SetSelectedFlag(1);
    // A nonzero open flag keeps the selected mark set just before, so the source carries both
    // marks, 1 and 16, into the assignment.
    source.SetOpenFlag(1);

    CQDELGroupColObject target;
    // The target starts with a null document. Finding it still null afterwards, while the session
    // has arrived, shows that assignment passes the document over; the copy constructor below does
    // carry it.
    target = source;
    unsigned long id = 0;
    CString name;
    target.GetInfo(id, name);
    EXPECT_EQ(id, 42u);
    EXPECT_EQ(std::string(static_cast<const char*>(name)), "Shops");
    EXPECT_EQ(target.GetType(), 1);
    EXPECT_EQ(target.GetDicType(), 2u);
    EXPECT_EQ(target.GetOpenFlag(), 1);
    EXPECT_EQ(target.GetSelectedFlag(), 16);
    EXPECT_EQ(target.GetSession(), session);
    EXPECT_EQ(target.GetDocument(), nullptr) << "the document is not copied";
    std::string table;
    target.GetTablename(&table);
    EXPECT_EQ(table, "SHOPS");

    CQDELGroupColObject copy(source);
    EXPECT_EQ(copy.GetDocument(), kDocument) << "the copy constructor is member-wise";
    std::string copiedName;
    copy.GetName(&copiedName);
    EXPECT_EQ(copiedName, "Shops") << "a copy is a live object of its own";
    const char* chars = nullptr;
    copy.GetText(&chars);
    EXPECT_STREQ(chars, "Shops");
}

TEST_F(GroupTest, GetNameTracesTheNameAndADeletedGroupIsRefused) {
    // Held by a plain pointer because the test itself deletes the group halfway through.
    auto* group = new CQDELGroupColObject;
    group->SetInfo(3, LUMCString("Sales"), nullptr, 0, 1);
    std::string name = "stale";
    group->GetName(&name);
    EXPECT_EQ(name, "Sales");
    EXPECT_EQ(std::string(static_cast<const char*>(group->GetName())), "Sales");
    auto records = Records({kGetName});
    // Two calls came before, yet there are three records: the pointer form writes them, and the
    // form that returns the name adds none.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2].text, "pName=Sales");

    // Taken while the group is still alive, since the pointer's value may not be used after the
    // delete.
    const std::uintptr_t address = lumo::testing::StaleAddress(group);
    delete group;
    for (unsigned function : {kGetName, kPointEntry, kItemEntry}) {
        // The refusal arrives as a raised error, which RaisedBy catches and hands back, so the
        // loop can go on to the next function.
        const Raised refused = RaisedBy([&] { CallStale(address, function, &name); });
        EXPECT_EQ(refused.code, 1) << function;
        EXPECT_FALSE(refused.onServer) << function;
        const auto all = Records({function});
        ASSERT_FALSE(all.empty()) << function;
        EXPECT_EQ(all.back().kind, 4u) << function << ": the ERROR record, and no end record";
        EXPECT_EQ(all.back().text, "INVALID CALL") << function;
        EXPECT_EQ(all.back().session, TracePointer(nullptr)) << function << ": refused without reading the group";
        EXPECT_EQ(name, "Sales") << function;
    }
    // Three records from the call on the living group and three from the refused one.
    EXPECT_EQ(Records({kGetName}).size(), 6u);
}

// ---- The entries of a group -----------------------------------------------------------------------

TEST_F(GroupTest, DataItemGroupCreatesItsSubgroupAndItems) {
    Open();
    auto group = Group(801, 0);
    Kinds kinds;
    Pointers objects;
    // A leftover entry that GetChild has to remove. If it stayed, the kinds would begin with 99
    // and no longer line up with the objects.
    kinds.Add(99);
    ASSERT_EQ(group->GetChild(kinds, objects), 1) << session_->GetServerMessage();
    // Ownership is taken before the size is asserted, so a fatal failure on the next line still
    // frees the objects.
    const Objects owned = Take(kinds, objects, 0);
    ASSERT_EQ(objects.GetSize(), 3);
    // The subgroup comes first with kind 1, followed by the two data items with kind 4.
    EXPECT_EQ((std::vector<unsigned>{kinds.GetAt(0), kinds.GetAt(1), kinds.GetAt(2)}),
              (std::vector<unsigned>{1, 4, 4}));

    auto* subgroup = static_cast<CQDELGroupColObject*>(objects.GetAt(0));
    unsigned long id = 0;
    LUMCString name;
    subgroup->GetInfo(id, name);
    EXPECT_EQ(id, 811u);
    EXPECT_STREQ(name, "Regional sales");
    EXPECT_EQ(subgroup->GetType(), 0);
    EXPECT_EQ(subgroup->GetDicType(), 1u);
    EXPECT_EQ(subgroup->GetSession(), session_);
    EXPECT_EQ(subgroup->GetDocument(), kDocument);

    struct Expected {
        const char* id;
        const char* head;
        long long dataType;
        const char* parentTable;
        const char* relation;
        long long recordDate;
    };
    // The two rows cover both forms of join data: AMOUNT names a parent table and the relation O,
    // while QUANTITY has an empty relation and a parent table id that is the separator alone.
    const Expected items[] = {{"AMOUNT", "Amount", 4, "SALES.SHOPS", "O", 1}, {"QUANTITY", "Quantity", 3, ".", "", 0}};
    for (int i = 0; i < 2; ++i) {
        // Index 0 holds the subgroup, so the items start at 1.
        auto* item = static_cast<CQDELDataDetailObjectNew*>(objects.GetAt(i + 1));
        const Expected& e = items[i];
        DataDetailProbe in(*item);
        EXPECT_EQ(in.Text("id"), e.id);
        EXPECT_EQ(in.Text("table id"), "SALES.ORDERS");
        EXPECT_EQ(in.Text("head"), e.head);
        EXPECT_EQ(in.Number("data kind"), 4) << "the entry kind";
        EXPECT_EQ(in.Number("data type"), e.dataType);
        EXPECT_EQ(in.Number("dictionary type"), 1);
        EXPECT_EQ(in.Text("parent table id"), e.parentTable);
        EXPECT_EQ(in.Text("relation id"), e.relation);
        EXPECT_EQ(in.Number("record date"), e.recordDate) << e.id;
        EXPECT_EQ(item->GetSession(), session_);
        EXPECT_EQ(item->GetDocument(), kDocument);
    }
    EXPECT_EQ(Requests(kJoinListOp), 1u) << "one list, kind 111 of the group";
}

TEST_F(GroupTest, ControlPointGroupCreatesPointsByTheirTypeCode) {
    Open();
    auto group = Group(901, 1);
    // The MFC arrays select the other overload of GetChild; the data-item test above covers the
    // one for the engine's own arrays.
    CUIntArray kinds;
    CPtrArray objects;
    ASSERT_EQ(group->GetChild(kinds, objects), 1) << session_->GetServerMessage();
    Kinds engineKinds;
    Pointers engineObjects;
    // Take accepts the engine's arrays, so the entries are carried over. The pointers are copied,
    // not the objects, and ownership is taken once, from the engine list.
    for (int i = 0; i < objects.GetSize(); ++i) {
        engineKinds.Add(kinds.GetAt(i));
        engineObjects.Add(objects.GetAt(i));
    }
    const Objects owned = Take(engineKinds, engineObjects, 1);
    ASSERT_EQ(objects.GetSize(), 4);
    ASSERT_EQ(kinds.GetSize(), 4);

    auto* subgroup = static_cast<CQDELGroupColObject*>(objects.GetAt(0));
    EXPECT_EQ(kinds.GetAt(0), 1u);
    EXPECT_EQ(subgroup->GetType(), 1);
    EXPECT_EQ(subgroup->GetDicType(), 2u) << "the row's dictionary type";
    const char* subgroupName = nullptr;
    subgroup->GetText(&subgroupName);
    EXPECT_STREQ(subgroupName, "Areas");

    enum Made { kTimePoint, kTemplate, kPlain };
    struct Expected {
        unsigned kind;
        unsigned long id;
        const char* head;
        unsigned long dataType;
        unsigned short type;
        Made made;
        int recordDate;
    };
    // The type code decides the class, not the entry kind: 921 and 923 both have kind 3, but code
    // 6 makes a time point and code 4 a plain point. Code 11 makes a time template.
    const Expected points[] = {{3, 921, "SALES_DATE", 1, 6, kTimePoint, 0},
                               {2, 922, "HALF_YEAR", 2, 11, kTemplate, 0},
                               {3, 923, "SHOP", 2, 4, kPlain, 1}};
    for (int i = 0; i < 3; ++i) {
        const Expected& e = points[i];
        auto* point = static_cast<CQDELAdminPointObjectNew*>(objects.GetAt(i + 1));
        EXPECT_EQ(kinds.GetAt(i + 1), e.kind);
        EXPECT_EQ(point->GetIconType(), e.kind) << "the entry kind is the icon type";
        unsigned long id = 0, dataType = 0;
        LUMCString head;
        point->GetData(&id, head, &dataType);
        EXPECT_EQ(id, e.id);
        EXPECT_STREQ(head, e.head);
        EXPECT_EQ(dataType, e.dataType);
        EXPECT_EQ(point->GetType(), e.type);
        EXPECT_EQ(point->GetDicType(), 1u);
        EXPECT_EQ(point->GetSession(), session_);
        EXPECT_EQ(point->GetDocument(), kDocument);
        EXPECT_EQ(point->GetIsRecordDate(), e.recordDate) << e.head;
        auto* timePoint = dynamic_cast<CQDELTimePointObjectNew*>(point);
        auto* timeTemplate = dynamic_cast<CQDELTimeTemplateObjectNew*>(point);
        // A time template is a time point as well, so row 922 must pass both casts, row 921 just
        // this one and row 923 neither.
        EXPECT_EQ(timePoint != nullptr, e.made != kPlain) << e.head;
        EXPECT_EQ(timeTemplate != nullptr, e.made == kTemplate) << e.head;
        if (timeTemplate != nullptr) {
            DICDateInfo dates[4];
            // Filled with nonzero bytes so that a date the getters failed to write can't pass for
            // an empty one.
            std::memset(dates, 0xFF, sizeof dates);
            timeTemplate->GetDateAgg(&dates[0], &dates[1]);
            timeTemplate->GetDateCond(&dates[2], &dates[3]);
            for (const DICDateInfo& d : dates)
                EXPECT_EQ(d.form + d.unit + d.year + d.month + d.day, 0) << "an empty date";
        }
    }
    EXPECT_EQ(Requests(kViewListOp), 1u);
}

TEST_F(GroupTest, RefusedQueryLeavesBothListsEmpty) {
    Open();
    // One group of each type, as the two types ask the dictionary through different list
    // operations.
    for (const auto& [id, type] : {std::pair<unsigned long, unsigned short>{809, 0}, {909, 1}}) {
        auto group = Group(id, type);
        Kinds kinds;
        Pointers objects;
        // Old entries in both lists must be gone even though the query fails; a caller may then
        // read the lists without looking at the result first.
        kinds.Add(1);
        objects.Add(nullptr);
        EXPECT_EQ(group->GetChild(kinds, objects), 0) << id;
        EXPECT_EQ(kinds.GetSize() + objects.GetSize(), 0) << id;
        EXPECT_NE(std::string(session_->GetServerMessage()).find("not in the dictionary"), std::string::npos) << id;
        // Without this the second round could find its text in the message left by the first.
        session_->ClearServerMessage();
    }
}

// ---- The data items along the joins ---------------------------------------------------------------

TEST_F(GroupTest, JoinedItemsFormATreeInTreeModesAndAFlatListOtherwise) {
    Open();
    auto group = Group(802, 0);
    struct Case {
        unsigned mode;
        Strings top;
    };
    // Modes 2 and 4 hang RANK and AREA under AMOUNT, which leaves two items at the top. Modes 1
    // and 0 return the same four rows side by side in walk order.
    const Case cases[] = {{2, {"AMOUNT", "QUANTITY"}},
                          {4, {"AMOUNT", "QUANTITY"}},
                          {1, {"AMOUNT", "RANK", "AREA", "QUANTITY"}},
                          {0, {"AMOUNT", "RANK", "AREA", "QUANTITY"}}};
    for (const Case& c : cases) {
        Pointers list;
        list.Add(nullptr);
        ASSERT_EQ(group->GetChildforDataItem(&list, c.mode), 1) << c.mode << " " << session_->GetServerMessage();
        const auto owned = TakeItems(list);
        Strings top;
        for (CQDELDataDetailObjectNew* item : ItemsOf(list))
            top.push_back(ItemId(item));
        EXPECT_EQ(top, c.top) << c.mode;
        // Two top items mark the tree cases in the table above; the flat ones have four.
        const bool tree = c.top.size() == 2;
        EXPECT_EQ(ChildIds(ItemsOf(list)[0]), tree ? Strings({"RANK", "AREA"}) : Strings()) << c.mode;

        // Every item, wherever it stands, carries the first table's database kind and the group.
        std::vector<CQDELDataDetailObjectNew*> all = ItemsOf(list);
        if (tree) {
            // One step down is enough, because in this group nothing but AMOUNT has children.
            Pointers& children = DataDetailProbe(*all[0]).Children();
            for (int i = 0; i < children.GetSize(); ++i)
                all.push_back(static_cast<CQDELDataDetailObjectNew*>(children.GetAt(i)));
        }
        // Two top items and two children in a tree, four top items in a flat list. The fatal check
        // also guards the indexes used below.
        ASSERT_EQ(all.size(), 4u);
        for (CQDELDataDetailObjectNew* item : all) {
            DataDetailProbe in(*item);
            EXPECT_EQ(in.Number("database type"), 5) << ItemId(item);
            EXPECT_EQ(in.Number("group id"), 802) << ItemId(item);
            EXPECT_EQ(in.Number("data kind"), 4) << ItemId(item);
            EXPECT_EQ(in.Number("dictionary type"), 1) << ItemId(item);
        }
        DataDetailProbe amount(*ItemsOf(list)[0]);
        EXPECT_EQ(amount.Text("table id"), "GRPDB.ORDERS");
        EXPECT_EQ(amount.Text("head"), "Amount");
        EXPECT_EQ(amount.Text("table comment"), "Orders of the shops");
        EXPECT_EQ(amount.Text("relation id"), "O");
        EXPECT_EQ(amount.Number("data type"), 4);
        EXPECT_EQ(amount.Number("record date"), 1);
        // The position of RANK depends on the form. In a tree the vector holds AMOUNT, QUANTITY,
        // RANK, AREA, which puts it at 2; in a flat list it directly follows AMOUNT, at 1.
        DataDetailProbe rank(*all[tree ? 2 : 1]);
        EXPECT_EQ(rank.Text("id"), "RANK");
        EXPECT_EQ(rank.Text("parent table id"), "GRPDB.ORDERS");
        EXPECT_EQ(rank.Text("table comment"), "The shops");
        EXPECT_EQ(rank.Number("record date"), 0);
    }

    CPtrArray mfcList;
    mfcList.Add(nullptr);
    ASSERT_EQ(group->GetChildforDataItem(&mfcList, 1), 1);
    // The null put in beforehand must not be counted: 4 entries, not 5.
    ASSERT_EQ(mfcList.GetSize(), 4) << "sized to the result";
    // Mode 1 gives a flat list with no children, so deleting the listed items frees everything.
    for (int i = 0; i < mfcList.GetSize(); ++i)
        delete static_cast<CQDELDataDetailObjectNew*>(mfcList.GetAt(i));
}

TEST_F(GroupTest, JoinedItemsOfAnyShapeArePlacedOnce) {
    Open();
    auto group = Group(803, 0);
    Pointers list;
    ASSERT_EQ(group->GetChildforDataItem(&list, 2), 1) << session_->GetServerMessage();
    const auto owned = TakeItems(list);
    Strings top;
    for (CQDELDataDetailObjectNew* item : ItemsOf(list))
        top.push_back(ItemId(item));
    // The rows A1 to G1 have these levels in turn. D1 has three open parents, and the drop by 3
    // closes them, so E1 goes to the top. F1 rises by 3 but opens just E1; the next drop by 3 then
    // finds one open parent, and G1 is at the top again.
    ASSERT_EQ(top, (Strings{"A1", "E1", "G1"})) << "levels 0, 1, 2, 3, 0, 3, 0";
    // Walks down from A1, requiring exactly one child at each step. The fatal check comes before
    // GetAt(0), so an empty child list is not read.
    std::vector<CQDELDataDetailObjectNew*> chain{ItemsOf(list)[0]};
    for (const char* id : {"B1", "C1", "D1"}) {
        ASSERT_EQ(ChildIds(chain.back()), Strings{id});
        chain.push_back(static_cast<CQDELDataDetailObjectNew*>(DataDetailProbe(*chain.back()).Children().GetAt(0)));
    }
    EXPECT_EQ(ChildIds(chain.back()), Strings());
    EXPECT_EQ(ChildIds(ItemsOf(list)[1]), Strings{"F1"}) << "the deep row under the item above it";
    EXPECT_EQ(ChildIds(ItemsOf(list)[2]), Strings()) << "the drop by more than the open parents";
}

TEST_F(GroupTest, JoinedItemsNeedADataItemGroupAndADescribedSchema) {
    Open();
    auto points = Group(901, 1);
    Pointers list;
    // Put in again before each call, to show that a refusal empties the list whether or not a
    // request was sent.
    list.Add(nullptr);
    EXPECT_EQ(points->GetChildforDataItem(&list, 2), 0);
    EXPECT_EQ(list.GetSize(), 0);
    EXPECT_EQ(Requests(kJoinListOp), 0u) << "a control-point group asks nothing";

    for (unsigned long id : {804ul, 809ul}) {
        auto group = Group(id, 0);
        list.Add(nullptr);
        EXPECT_EQ(group->GetChildforDataItem(&list, 2), 0) << id;
        EXPECT_EQ(list.GetSize(), 0) << id;
        EXPECT_NE(std::string(session_->GetServerMessage()).find("not in the dictionary"), std::string::npos) << id;
    }
    // The cast picks the overload; a bare nullptr would fit both list types.
    EXPECT_EQ(points->GetChildforDataItem(static_cast<Pointers*>(nullptr), 2), 0);
}

// ---- The group as an entry ------------------------------------------------------------------------

struct Entry {
    // Stale values in all ten outputs, so one that a method failed to write shows up in the
    // comparison.
    std::string name = "stale", third = "stale", last = "stale";
    int kind = 9;
    int dates[6] = {9, 9, 9, 9, 9, 9};

    // Takes the base class, through which both entry methods are called. The six dates are year,
    // month and day of the first date, then of the second.
    void Read(CGroupObject& group, bool controlPoint) {
        if (controlPoint)
            group.GetControlPointEntryInformation(&name, &kind, &third, &dates[0], &dates[1], &dates[2], &dates[3],
                                                  &dates[4], &dates[5], &last);
        else
            group.GetDataItemEntryInformation(&name, &kind, &third, &dates[0], &dates[1], &dates[2], &dates[3],
                                              &dates[4], &dates[5], &last);
    }
    std::vector<int> Dates() const { return std::vector<int>(dates, dates + 6); }
};

TEST_F(GroupTest, EntryInformationOfBothFormsAndItsDefaults) {
    Open();
    struct Case {
        unsigned long id;
        bool controlPoint;
        const char* name;
        int kind;
        const char* third;
        std::vector<int> dates;
        const char* last;
    };
    // Ids 901 and 801 have entries, 909 and 809 are refused and must give the defaults. Code 2 of
    // 901 is taken over as the kind, whereas code 7 of 801 is neither 1 nor 2 and leaves the
    // default 1. The second date of 801 comes out as 0, 0, 0, the way an empty date text splits.
    const Case cases[] = {
        {901, true, "AREAS", 2, "G.AREA", {2008, 12, 31, 2008, 4, 1}, "The areas of the chain"},
        {801, false, "ORDER ITEMS", 1, "G.ORDERS", {2008, 12, 31, 0, 0, 0}, "Data items of the orders"},
        {909, true, "", 1, "", {0, 0, 0, 0, 0, 0}, ""},
        {809, false, "", 1, "", {0, 0, 0, 0, 0, 0}, ""},
    };
    for (const Case& c : cases) {
        // The group's own name differs from the names expected, which proves that the name comes
        // from the dictionary and that a refused request gives an empty name rather than this one.
        auto group = Group(c.id, c.controlPoint ? 1 : 0, "Own name");
        Entry e;
        e.Read(*group, c.controlPoint);
        EXPECT_EQ(e.name, c.name) << c.id;
        EXPECT_EQ(e.kind, c.kind) << c.id << (c.kind == 1 && c.name[0] ? ": code 7 keeps kind 1" : "");
        EXPECT_EQ(e.third, c.third) << c.id;
        EXPECT_EQ(e.Dates(), c.dates) << c.id;
        EXPECT_EQ(e.last, c.last) << c.id;
    }
    // Read before the unbound group is used below, since that call would add to the records of
    // kPointEntry.
    for (unsigned id : {kPointEntry, kItemEntry}) {
        const auto records = Records({id});
        ASSERT_EQ(records.size(), 6u) << id;
        // Two calls of three records each. The refused request ends in kind 2 just as the answered
        // one does, so a missing entry is not traced as an error.
        const unsigned kinds[] = {1, 1, 2, 1, 1, 2};
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].kind, kinds[i]) << id;
            EXPECT_EQ(records[i].text, "") << id;
        }
        EXPECT_EQ(records[2].session, TracePointer(session_)) << id;
    }

    // Made without a session, so there is nowhere to send a request; the stale outputs must still
    // be replaced.
    CQDELGroupColObject unbound;
    Entry e;
    e.Read(unbound, true);
    EXPECT_EQ(e.name + e.third + e.last, "");
    EXPECT_EQ(e.kind, 1);
    EXPECT_EQ(e.Dates(), std::vector<int>(6, 0)) << "no session: the defaults";
}

TEST(GroupDateText, PartsAreReadAsTheCLibraryReadsNumbers) {
    struct Case {
        const char* text;
        int first, second, third;
    };
    // Blanks are dropped just at the start of a part: " 2008/ 4/\t1" is compacted to "2008/4/1".
    // In "- 3/ -4" the blank after the minus sign is inside the part and stays, so the first
    // number reads as 0 and the second as -4. In "2008/12/31 10:00" reading stops at the inner
    // blank, and a fourth part is ignored.
    const Case cases[] = {
        {"2008/12/31", 2008, 12, 31},
        {"2008/12/31 10:00", 2008, 12, 31},
        {"2008/4/1", 2008, 4, 1},
        {"2008", 2008, 0, 0},
        {"", 0, 0, 0},
        {" 2008/ 4/\t1", 2008, 4, 1},
        {"-3/+4/x", -3, 4, 0},
        {"2008/12/31/7", 2008, 12, 31},
        {"2008//5", 2008, 0, 5},
        {"- 3/ -4", 0, -4, 0},
    };
    for (const Case& c : cases) {
        // Nines, so that a part missing from the text has to be set to 0 and not just left alone.
        int parts[3] = {9, 9, 9};
        lumo::DivideEntryDateText(c.text, &parts[0], &parts[1], &parts[2]);
        EXPECT_EQ((std::vector<int>{parts[0], parts[1], parts[2]}), (std::vector<int>{c.first, c.second, c.third}))
            << '"' << c.text << '"';
    }
}

// ---- The tree for rows of any shape ---------------------------------------------------------------

TEST(GroupJoinTree, EveryRowIsPlacedOnceUnderTheNearestOpenParent) {
    struct Case {
        std::vector<unsigned long> levels;
        std::vector<int> parents; // -1: at the top
    };
    // In the second case row 2 is placed with rows 0 and 1 open. The drop from 2 to 1 closes row
    // 1, so row 3 goes under row 0; the rise after it opens row 3 for row 4, and the drop by 2
    // closes both, which puts row 5 at the top.
    const Case cases[] = {
        {{0, 1, 1, 0}, {-1, 0, 0, -1}},
        {{0, 1, 2, 1, 2, 0}, {-1, 0, 1, 0, 3, -1}},
        {{0, 1, 2, 3, 0, 3, 0}, {-1, 0, 1, 2, -1, 4, -1}},
        {{1, 3, 0}, {-1, 0, -1}},        // begins above 0, rises by two, drops past the open parents
        {{2, 0}, {-1, -1}},              // a first row at level 2
        {{0, 2, 1, 0}, {-1, 0, -1, -1}}, // the drop to 1 leaves nothing open
        {{0}, {-1}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        // Sized once before the loop, so the addresses stored in items stay valid.
        std::vector<int> rows(c.levels.size());
        std::vector<int*> items;
        for (size_t i = 0; i < rows.size(); ++i) {
            // Each item holds its own index, which lets the callbacks record a parent as a row
            // number.
            rows[i] = static_cast<int>(i);
            items.push_back(&rows[i]);
        }
        // -2 means not placed yet and differs from -1, the top. A skipped row keeps -2 and fails
        // the final comparison; a row placed twice is caught in the callbacks.
        std::vector<int> parents(rows.size(), -2);
        lumo::ArrangeByLevel(
            items, c.levels,
            [&](int* item) {
                EXPECT_EQ(parents[*item], -2) << "placed twice";
                parents[*item] = -1;
            },
            [&](int* parent, int* item) {
                EXPECT_EQ(parents[*item], -2) << "placed twice";
                parents[*item] = *parent;
            });
        EXPECT_EQ(parents, c.parents) << ::testing::PrintToString(c.levels);
    }
}

} // namespace
