// The condition list of a layout: entries copied in and deleted with their control points, the
// condition text over the AND/OR tree, deep assignment with its re-targeted tree, the aggregation
// tree of one table, the record "LWT", and lists loaded with null entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../objects/objects_test_support.h"
#include "document/lists.h"
#include "objects/adminpoint.h"
#include "objects/andorobjectdata.h"
#include "objects/andorobjectgroup.h"
#include "objects/datadetailobject.h"
#include "objects/displaycolumn.h"
#include "objects/timepoint.h"
#include "objects/timetemplate.h"
#include "session/session.h"

namespace lumo::testing {
namespace {

using Routes = LUMCArray<LUMCString, LUMCString const&>;

// The order of the texts is kept, and it matters: InsertString pairs two such lists by position.
Routes RouteList(std::vector<const char*> texts) {
    Routes out;
    for (const char* text : texts)
        out.Add(LUMCString(text));
    return out;
}

// A control point of class Point owning display columns of the given ids and headings.
template <class Point = CQDELAdminPointObjectNew>
std::unique_ptr<CQDELAdminPointObjectNew> MakePoint(std::vector<std::pair<std::uint32_t, const char*>> columns) {
    // The result is held by a base class pointer whatever Point is, so the object is later
    // destroyed through the base and needs its virtual destructor.
    auto point = std::make_unique<Point>();
    for (const auto& [id, heading] : columns) {
        auto* column = new CQDELDisprayColObjectNew();
        column->SetId(id);
        LUMCString text(heading);
        column->SetHead(text);
        // Without this back pointer the column is an orphan, which InsertString refuses. Ids are
        // not checked for repeats here, and some tests give two columns the same id on purpose.
        column->SetAdmitOb(point.get());
        point->AddDispray(column);
    }
    return point;
}

// Gives the point's own column, not a copy, so the result lives no longer than the point. The
// index follows the order of the list given to MakePoint.
CQDELDisprayColObjectNew* ColumnOf(CQDELAdminPointObjectNew& point, int index) {
    LUMCArray<void*, void*> columns;
    point.GetDispray(&columns, 0);
    return static_cast<CQDELDisprayColObjectNew*>(columns.GetAt(index));
}

// A data item with a heading, a parent table and, when `condition`, a not-null condition.
std::unique_ptr<CQDELDataDetailObjectNew> MakeItem(CZovEdizSession* session, const char* heading,
                                                   const char* table = "S.T1", bool condition = true) {
    // The caller keeps the item: InsertString copies it, so one item can go into several lists.
    auto item = std::make_unique<CQDELDataDetailObjectNew>(session, nullptr);
    item->SetHead(LUMCString(heading));
    item->SetPTID(LUMCString(table));
    // The aggregation tree takes a data item only when it has a condition; the item "Empty" is
    // made without one to show that.
    if (condition)
        item->SetConditionType(1, 0, 0, 0);
    return item;
}

// The entry of `item` for InsertString, which takes a data item in the column's place for kind 0.
CQDELDisprayColObjectNew* AsSource(CQDELDataDetailObjectNew* item) {
    // The first cast moves to the shared base, so the address passed on is that of the
    // CZovedizObject part. The result is no column and must not be used as one; it is only meant
    // to be handed to InsertString.
    return reinterpret_cast<CQDELDisprayColObjectNew*>(static_cast<CZovedizObject*>(item));
}

// Reads each entry through GetObjectA, whose kind decides which cast is valid: 0 for a data item,
// 1 for a display column. Another kind, such as that of a null entry, gives "?" and is not
// dereferenced.
std::vector<std::string> Headings(CQDEPCondListNew& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i) {
        CZovedizObject* entry = nullptr;
        int kind = -1;
        list.GetObjectA(i, &entry, &kind);
        if (kind == 0)
            out.push_back(static_cast<CQDELDataDetailObjectNew*>(entry)->GetHead().bytes());
        else if (kind == 1)
            out.push_back(static_cast<CQDELDisprayColObjectNew*>(entry)->GetHead().bytes());
        else
            out.push_back("?");
    }
    return out;
}

// The targets of the tree's items, depth first.
std::vector<void*> Targets(CQDEPANDORConditionListNew& tree) {
    // The kinds are fetched because GetAllObject hands out both arrays, then dropped; callers
    // compare addresses only.
    LUMCArray<void*, void*> targets;
    LUMCArray<unsigned int, unsigned int> kinds;
    tree.GetAllObject(&targets, &kinds);
    return std::vector<void*>(targets.begin(), targets.end());
}

// Every entry has an item in the tree and every item targets an entry.
bool TreeMatchesEntries(CQDEPCondListNew& list) {
    // The counts are compared first, then each target is looked up among the entries. Order plays
    // no part, and an empty list with an empty tree matches, which the tests use after deleting
    // everything.
    std::vector<void*> entries(list.GetDetailArray()->begin(), list.GetDetailArray()->end());
    std::vector<void*> targets = Targets(*list.GetAndOrListObject());
    if (entries.size() != targets.size())
        return false;
    for (void* target : targets)
        if (std::find(entries.begin(), entries.end(), target) == entries.end())
            return false;
    return true;
}

class CondListTest : public TracedTest {
protected:
    CondListTest() { list_.SetSession(&session_); }
    // Inserts a copy of the item at the end.
    void AddItem(CQDEPCondListNew& list, CQDELDataDetailObjectNew& item) {
        // The position equals the count, one past the last entry, which InsertString accepts as an
        // append. A failing ASSERT_EQ leaves only this helper; the calling test runs on.
        ASSERT_EQ(list.InsertString(list.GetCount(), 0, nullptr, none_, none_, AsSource(&item)), 1);
    }
    // May add more than one entry: a control point with two columns of the inserted id brings both
    // into the list.
    void AddColumn(CQDEPCondListNew& list, CQDELDisprayColObjectNew* column) {
        ASSERT_EQ(list.InsertString(list.GetCount(), 1, nullptr, none_, none_, column), 1);
    }

    // Declared ahead of the list, so it is destroyed after it: members go in reverse order, and
    // the list holds a pointer to this session.
    CZovEdizSession session_;
    CQDEPCondListNew list_;
    Routes none_;
};

// Puts a data item and a column into one list, then checks the entries, the tree, and that the
// list works on copies whose links lead to other copies.
TEST_F(CondListTest, InsertStringKeepsCopiesAndTheCallersObjects) {
    auto item = MakeItem(&session_, "Sales");
    auto point = MakePoint({{5, "Region"}, {6, "Code"}});
    // The two lists are matched by position: S.T1 goes with R1 and S.T2 with R2, which the
    // GetRoute call below reads back.
    Routes tables = RouteList({"S.T1", "S.T2"});
    Routes routes = RouteList({"R1", "R2"});
    EXPECT_EQ(list_.InsertString(0, 0, nullptr, none_, none_, AsSource(item.get())), 1);
    // Also goes to position 0, so it pushes the data item to 1 and "Code" comes out first.
    // "Region" of the same point has id 5, not 6, and gets no entry.
    EXPECT_EQ(list_.InsertString(0, 1, nullptr, routes, tables, ColumnOf(*point, 1)), 1);
    EXPECT_EQ(Headings(list_), (std::vector<std::string>{"Code", "Sales"}));
    EXPECT_EQ(list_.GetItemKind(0), CQDEPCondListNew::kKindDisplay);
    EXPECT_EQ(list_.GetItemKind(1), CQDEPCondListNew::kKindDataItem);
    EXPECT_EQ(list_.GetItemKind(2), CQDEPCondListNew::kKindOther) << "past the end";
    EXPECT_EQ(list_.GetItemKind(-1), CQDEPCondListNew::kKindOther);
    EXPECT_TRUE(TreeMatchesEntries(list_));

    CZovedizObject* entry = nullptr;
    int kind = -1;
    list_.GetObjectA(1, &entry, &kind);
    EXPECT_NE(entry, static_cast<CZovedizObject*>(item.get())) << "a copy";
    EXPECT_EQ(static_cast<CQDELDataDetailObjectNew*>(entry)->GetSession(), &session_);
    CQDELDisprayColObjectNew* column = nullptr;
    list_.GetObjectA(0, &column);
    EXPECT_NE(column, ColumnOf(*point, 1));
    // The copied column must lead to the copied control point. If it still led to the caller's
    // point, it would dangle once the caller freed that point.
    CQDELAdminPointObjectNew* copy = column->GetAdmitOb();
    ASSERT_NE(copy, point.get());
    EXPECT_EQ(copy->GetSession(), &session_);
    LUMCArray<void*, void*> points;
    EXPECT_EQ(list_.GetViewPoint(&points), 1);
    EXPECT_EQ(points.GetAt(0), copy);
    LUMCString key("S.T2"), route, heading, comment;
    copy->GetRoute(key, &route, &heading, &comment);
    EXPECT_EQ(route.bytes(), "R2") << "routes B are the keys, routes A the routes";
    // GetDisplay picks out the display columns alone, so one of the two entries is returned.
    LUMCArray<void*, void*> display;
    EXPECT_EQ(list_.GetDisplay(&display), 1);
    EXPECT_EQ(display.GetAt(0), column);
}

// A refusal must leave no trace: after each case the list still has its one entry, no control
// point and one item in the tree.
TEST_F(CondListTest, InsertStringRefusesWhatItCannotCopyWholly) {
    auto item = MakeItem(&session_, "Sales");
    auto point = MakePoint({{5, "Region"}});
    AddItem(list_, *item);
    CQDELDisprayColObjectNew orphan; // no control point
    Routes two = RouteList({"R1", "R2"});
    Routes one = RouteList({"S.T1"});
    struct Case {
        const char* name;
        int position;
        int kind;
        Routes* a;
        Routes* b;
        CQDELDisprayColObjectNew* source;
    };
    // The list holds one entry, so 0 and 1 are valid positions and 2 is the first one refused. The
    // kind must also fit the class of the source, in both directions.
    const Case cases[] = {
        {"null source", 0, 1, &none_, &none_, nullptr},
        {"routes B shorter than routes A", 0, 1, &two, &one, ColumnOf(*point, 0)},
        {"a column without its control point", 0, 1, &none_, &none_, &orphan},
        {"kind 0 with a column", 0, 0, &none_, &none_, ColumnOf(*point, 0)},
        {"a data item as a column", 0, 1, &none_, &none_, AsSource(item.get())},
        {"position past the end", 2, 1, &none_, &none_, ColumnOf(*point, 0)},
        {"negative position", -1, 0, &none_, &none_, AsSource(item.get())},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list_.InsertString(c.position, c.kind, nullptr, *c.a, *c.b, c.source), 0) << c.name;
        EXPECT_EQ(list_.GetCount(), 1) << c.name;
        EXPECT_EQ(list_.GetAdminPointArray()->GetSize(), 0) << c.name;
        EXPECT_EQ(Targets(*list_.GetAndOrListObject()).size(), 1u) << c.name;
    }
    // Kept as the system does it: a control point without a column of the id stays, without an entry.
    CQDELDisprayColObjectNew other;
    // The point has only a column of id 5, so no copied column matches id 9. The call still
    // returns 1 and leaves the copied point in the array, while the entry count stays at 1.
    other.SetId(9);
    other.SetAdmitOb(point.get());
    EXPECT_EQ(list_.InsertString(0, 1, nullptr, none_, none_, &other), 1);
    EXPECT_EQ(list_.GetCount(), 1);
    EXPECT_EQ(list_.GetAdminPointArray()->GetSize(), 1);
}

TEST_F(CondListTest, InsertStringCopiesTheControlPointsClass) {
    struct Case {
        std::unique_ptr<CQDELAdminPointObjectNew> model;
        const char* is;
        const char* isNot;
    };
    // The first name is what the copy must be, the second what it must not claim to be, so a plain
    // control point copied as a time point is caught. An empty second name skips that check.
    Case cases[] = {
        {MakePoint<CQDELTimeTemplateObjectNew>({{1, "Year"}}), "CQDELTimeTemplateObjectNew", ""},
        {MakePoint<CQDELTimePointObjectNew>({{1, "Year"}}), "CQDELTimePointObjectNew", "CQDELTimeTemplateObjectNew"},
        {MakePoint({{1, "Year"}}), "CQDELAdminPointObjectNew", "CQDELTimePointObjectNew"},
    };
    for (Case& c : cases) {
        // A new list for each class, so the copy to look at is at index 0. No session is set, and
        // the insert has to work without one.
        CQDEPCondListNew list;
        ASSERT_EQ(list.InsertString(0, 1, nullptr, none_, none_, ColumnOf(*c.model, 0)), 1) << c.is;
        auto* copy = static_cast<CQDELAdminPointObjectNew*>(list.GetAdminPointArray()->GetAt(0));
        EXPECT_NE(copy->IsKindOf(LUMCString(c.is)), 0) << c.is;
        if (*c.isNot != '\0') {
            EXPECT_EQ(copy->IsKindOf(LUMCString(c.isNot)), 0) << c.is;
        }
    }
}

// A control point with two columns of one id (one per master) shows both in the list.
TEST_F(CondListTest, DeleteStringKeepsAControlPointStillShownAndLayoutDeleteStringDoesNot) {
    // Both columns have id 5, so inserting the first one lists both: with the data item that makes
    // three entries on one control point.
    auto point = MakePoint({{5, "Code"}, {5, "Name"}});
    auto item = MakeItem(&session_, "Sales");
    for (bool layout : {false, true}) {
        CQDEPCondListNew list;
        AddItem(list, *item);
        AddColumn(list, ColumnOf(*point, 0));
        ASSERT_EQ(list.GetCount(), 3);
        ASSERT_EQ(list.GetAdminPointArray()->GetSize(), 1);
        // Index 1 is the first of the two columns. DeleteString leaves 3 - 1 = 2 entries and the
        // point, since the other column still shows it; LayoutDeleteString destroys the point and
        // both columns, leaving only the data item.
        EXPECT_EQ(layout ? list.LayoutDeleteString(1) : list.DeleteString(1), 1);
        EXPECT_EQ(list.GetAdminPointArray()->GetSize(), layout ? 0 : 1) << layout;
        // The other column goes with its destroyed control point: it must not be left pointing at it.
        EXPECT_EQ(list.GetCount(), layout ? 1 : 2) << layout;
        EXPECT_TRUE(TreeMatchesEntries(list)) << layout;
        EXPECT_EQ(list.DeleteString(list.GetCount()), 0) << "past the end";
        EXPECT_EQ(list.LayoutDeleteString(-1), 0);
        // Deletes from the end, so the index is valid on each pass. When the last column goes, its
        // control point must go with it, although DeleteString is the call used.
        while (list.GetCount() > 0)
            EXPECT_EQ(list.DeleteString(list.GetCount() - 1), 1);
        EXPECT_EQ(list.GetAdminPointArray()->GetSize(), 0);
        EXPECT_TRUE(TreeMatchesEntries(list));
    }
}

// Unlike InsertString, Paste takes over the very objects it is given and returns the pasted
// column, or null when it refuses.
TEST_F(CondListTest, PasteTakesTheObjectsOverOnce) {
    // Released because the list becomes the owner. The raw pointer stays usable below only as long
    // as the list keeps the point.
    auto* point = MakePoint({{5, "Code"}, {6, "Name"}}).release();
    // The point is made its own parent just to have a value other than null, so the check below
    // can see that Paste cleared it.
    point->SetParentViewPoint(point);
    EXPECT_EQ(list_.Paste(0, ColumnOf(*point, 0), point), ColumnOf(*point, 0));
    EXPECT_EQ(list_.Paste(0, ColumnOf(*point, 1), point), ColumnOf(*point, 1));
    EXPECT_EQ(point->GetParentViewPoint(), nullptr);
    // The point came with both pastes but is held once; held twice, it would be destroyed twice.
    // Both columns went to position 0, so the later one, "Name", stands first.
    EXPECT_EQ(list_.GetAdminPointArray()->GetSize(), 1);
    EXPECT_EQ(Headings(list_), (std::vector<std::string>{"Name", "Code"}));
    EXPECT_EQ(list_.Paste(5, ColumnOf(*point, 0), point), nullptr) << "past the end";
    EXPECT_EQ(list_.Paste(0, nullptr, point), nullptr);
    EXPECT_TRUE(TreeMatchesEntries(list_));
}

TEST_F(CondListTest, GetObjectAClampsAndAnEmptyListGivesNull) {
    CQDEPCondListNew empty;
    // Starts as a pointer that is not null, and the kind as 0, so the checks below prove that
    // GetObjectA writes both results even for an empty list.
    CZovedizObject* entry = list_.GetAndOrListObject();
    int kind = 0;
    empty.GetObjectA(0, &entry, &kind);
    EXPECT_EQ(entry, nullptr);
    EXPECT_EQ(static_cast<unsigned>(kind), CQDEPCondListNew::kKindOther);

    auto item = MakeItem(&session_, "Sales");
    auto point = MakePoint({{5, "Code"}});
    AddItem(list_, *item);
    AddColumn(list_, ColumnOf(*point, 0));
    struct Case {
        int index;
        const char* heading;
        int kind;
    };
    // With two entries the valid indexes are 0 and 1: -1 is raised to 0, while 2 and 7 are lowered
    // to 1.
    const Case cases[] = {{-1, "Sales", 0}, {0, "Sales", 0}, {1, "Code", 1}, {2, "Code", 1}, {7, "Code", 1}};
    for (const Case& c : cases) {
        list_.GetObjectA(c.index, &entry, &kind);
        EXPECT_EQ(kind, c.kind) << c.index;
        // The kind doubles as the expected index here: the data item of kind 0 is entry 0 and the
        // column of kind 1 is entry 1.
        EXPECT_EQ(entry, static_cast<CZovedizObject*>(list_.GetDetailArray()->GetAt(c.kind))) << c.index;
    }
}

// A, G and B at the top, G grouping C and D.
class CondListTextTest : public CondListTest {
protected:
    // The entries go in as A, C, D, B, and the new tree has them at the top in that order. Members
    // 1 and 2 are therefore C and D, the two to be grouped.
    CondListTextTest() {
        for (const char* heading : {"A", "C", "D", "B"}) {
            items_.push_back(MakeItem(&session_, heading));
            AddItem(list_, *items_.back());
        }
        CQDEPANDORConditionListNew& tree = *list_.GetAndOrListObject();
        LUMCArray<void*, void*> members;
        LUMCArray<unsigned int, unsigned int> kinds;
        tree.GetObjectA(nullptr, &members, &kinds);
        LUMCArray<void*, void*> grouped;
        grouped.Add(members.GetAt(1));
        grouped.Add(members.GetAt(2));
        tree.SetGroupingObject(grouped, &group_, nullptr);
        // Read again because the grouping changed the top level to A, G, B: the item of B moved
        // from index 3 to index 2.
        tree.GetObjectA(nullptr, &members, &kinds);
        b_ = static_cast<CQDEOANDORObjectDataNew*>(members.GetAt(2));
    }
    std::vector<std::unique_ptr<CQDELDataDetailObjectNew>> items_;
    // This pointer and the next belong to the tree inside the list and are not freed here; only
    // the source items above are owned by the fixture.
    CQDEOANDORObjectGroupNew* group_ = nullptr;
    CQDEOANDORObjectDataNew* b_ = nullptr;
};

// A member's connective stands in front of it, so that of the first member is never printed. 1
// gives AND, 2 gives OR, and 0 and 5 give no joining text. With 1, 2, 5 the text is "A OR (C AND
// D)B": the 1 of A is unused, the 2 of the group gives OR, and the 5 of B gives nothing.
TEST_F(CondListTextTest, ConditionStringJoinsTheTopMembersByTheirConnectives) {
    ASSERT_NE(group_, nullptr);
    struct Case {
        int first;
        int group;
        int b;
        const char* text;
    };
    const Case cases[] = {
        {2, 2, 1, "A OR (C AND D) AND B"},
        {1, 1, 2, "A AND (C AND D) OR B"},
        {1, 2, 5, "A OR (C AND D)B"},
        {7, 0, 1, "A(C AND D) AND B"},
    };
    LUMCArray<void*, void*> members;
    LUMCArray<unsigned int, unsigned int> kinds;
    list_.GetAndOrListObject()->GetObjectA(nullptr, &members, &kinds);
    for (const Case& c : cases) {
        static_cast<CQDEOANDORObjectDataNew*>(members.GetAt(0))->SetAndOr(c.first);
        group_->SetAndOr(c.group);
        b_->SetAndOr(c.b);
        EXPECT_EQ(list_.GetConditionString().bytes(), c.text);
    }
    // A list without entries gives an empty text and needs no session for it.
    CQDEPCondListNew empty;
    EXPECT_EQ(empty.GetConditionString().bytes(), "");
}

TEST_F(CondListTextTest, AssignmentIsDeepAndRetargetsTheCopiedTree) {
    auto point = MakePoint({{5, "Code"}, {5, "Name"}});
    // Adds two entries, as both columns have id 5. With the four items of the fixture that makes
    // six.
    AddColumn(list_, ColumnOf(*point, 0));
    list_.SetSaveCatalogVersion(21);
    const std::string text = list_.GetConditionString().bytes();
    // A separate copy, so that it can be destroyed further down while the list of the fixture
    // lives on.
    auto source = std::make_unique<CQDEPCondListNew>(list_);
    CQDEPCondListNew copy;
    auto other = MakeItem(&session_, "X");
    // Gives the target an entry of its own before the assignment. The count of 6 below, not 7,
    // shows that the old contents are replaced.
    AddItem(copy, *other);
    copy = *source;
    CQDEPCondListNew constructed(*source);
    for (CQDEPCondListNew* list : {&copy, &constructed}) {
        EXPECT_EQ(list->GetCount(), 6) << "one entry per source entry";
        EXPECT_EQ(list->GetAdminPointArray()->GetSize(), 2) << "a control point shown twice becomes two";
        EXPECT_EQ(list->GetSession(), &session_);
        EXPECT_EQ(list->GetSaveCatalogVersion(), 21);
        // No entry may be shared with the source, or both lists would destroy it.
        for (void* entry : *list->GetDetailArray())
            EXPECT_EQ(std::find(source->GetDetailArray()->begin(), source->GetDetailArray()->end(), entry),
                      source->GetDetailArray()->end());
        EXPECT_EQ(Targets(*list->GetAndOrListObject()),
                  std::vector<void*>(list->GetDetailArray()->begin(), list->GetDetailArray()->end()))
            << "every item targets the copy's own entry, in the source's order";
    }
    // The source goes before the copies are read, so a copied tree that still targeted the
    // source's entries would read freed memory here.
    source.reset();
    EXPECT_EQ(copy.GetConditionString().bytes(), text);
    EXPECT_EQ(constructed.GetConditionString().bytes(), text);
    EXPECT_EQ(Headings(copy), (std::vector<std::string>{"A", "C", "D", "B", "Code", "Code"}));
    // Assignment must notice that both sides are one object: clearing the target first would also
    // clear what is to be copied.
    copy = copy;
    EXPECT_EQ(copy.GetCount(), 6) << "self-assignment";
}

TEST_F(CondListTest, AggregationTreeKeepsTheTablesConditionsAndEveryControlPoint) {
    auto other = MakeItem(&session_, "Other", "S.T1");
    auto mine = MakeItem(&session_, "Mine", "S.T2");
    auto empty = MakeItem(&session_, "Empty", "S.T2", false);
    auto point = MakePoint({{5, "Code"}});
    // The entries become 0 "Other", 1 "Code", 2 "Mine" and 3 "Empty". For S.T2 the working tree
    // takes 1, as control points are kept whatever the table, and 2; entry 0 has another table and
    // entry 3 no condition.
    AddItem(list_, *other);
    AddColumn(list_, ColumnOf(*point, 0));
    AddItem(list_, *mine);
    AddItem(list_, *empty);
    // A reference to the live array, not a copy. Deleting entry 2 further down leaves index 1
    // valid, which is the one still read.
    auto& entries = *list_.GetDetailArray();
    EXPECT_EQ(list_.CreatetAndOrListForAggregation(LUMCString("S.T2")), 1);
    LUMCArray<void*, void*> objects;
    LUMCArray<unsigned int, unsigned int> kinds;
    list_.GetAndOrObjectListForAggregation(&objects, &kinds);
    EXPECT_EQ(std::vector<void*>(objects.begin(), objects.end()), (std::vector<void*>{entries[1], entries[2]}));
    // The column reports 0 and the data item 1 here, the reverse of the kinds InsertString takes,
    // so the two sets of numbers must not be mixed.
    EXPECT_EQ(std::vector<unsigned>(kinds.begin(), kinds.end()), (std::vector<unsigned>{0, 1}));
    EXPECT_EQ(list_.MakeAndOrCommandForDICAP().bytes(), "???0 AND ???1");
    // The number after the question marks is the place in the working tree, not in the list:
    // "Mine" is entry 2 but second in the tree, hence 1. An entry that is not in that tree gives
    // an empty text.
    EXPECT_EQ(list_.GetAndOrProtStr(static_cast<CZovedizObject*>(entries[2])).bytes(), "???1");
    EXPECT_EQ(list_.GetAndOrProtStr(static_cast<CZovedizObject*>(entries[0])).bytes(), "");
    EXPECT_EQ(Targets(*list_.GetAndOrListObject()).size(), 4u) << "the list's own tree is untouched";

    // No data item has this table, so the new working tree holds only the column. The array still
    // has its two objects from before: 2 + 1 = 3.
    list_.CreatetAndOrListForAggregation(LUMCString("S.T9"));
    list_.GetAndOrObjectListForAggregation(&objects, &kinds);
    EXPECT_EQ(objects.GetSize(), 3) << "appended: only the control point's item is added";
    EXPECT_EQ(objects.GetAt(2), entries[1]);

    // A destroyed entry leaves the working tree too, which is otherwise not rebuilt.
    list_.CreatetAndOrListForAggregation(LUMCString("S.T2"));
    ASSERT_EQ(list_.DeleteString(2), 1);
    // A fresh array, because the getter appends and the old one already holds three objects.
    LUMCArray<void*, void*> after;
    list_.GetAndOrObjectListForAggregation(&after, &kinds);
    EXPECT_EQ(std::vector<void*>(after.begin(), after.end()), (std::vector<void*>{entries[1]}));
    // Clears the working tree along with the entries, so the next getter call adds nothing to the
    // one object already in the array.
    list_.DeleteContents();
    list_.GetAndOrObjectListForAggregation(&after, &kinds);
    EXPECT_EQ(after.GetSize(), 1) << "appended to, and nothing listed";
    EXPECT_EQ(list_.MakeAndOrCommandForDICAP().bytes(), "");
}

// ---- The record ------------------------------------------------------------------------------

class CondListRecordTest : public CondListTest {
protected:
    // The one file that a test of this fixture saves its record to and loads it from.
    std::string path_ = dir_.Path("condlist.rec");
};

bool StartsWith(const std::string& bytes, const std::string& head) {
    return bytes.compare(0, head.size(), head) == 0;
}

// The bytes contain zeros, so they go through RECORD_BYTES; a std::string made from a plain
// character pointer would end at the first zero.
const std::string kEmptyTree = RECORD_BYTES("0\n\0ANDORLIST\0\n13\n0\n");

// The order of the record is the tag, the version, the control point ids, the entry ids and last
// the tree. Each id array starts with its count, so an empty one is just 0.
TEST_F(CondListRecordTest, EmptyListBytes) {
    CQDEPCondListNew empty;
    EXPECT_EQ(SavedRecord(empty, path_), RECORD_BYTES("\0LWT\0\n23\n0\0\n0\0\n") + kEmptyTree);
    EXPECT_EQ(empty.GetSaveCatalogVersion(), 23);
}

TEST_F(CondListRecordTest, NotSetWritesTheCurrentVersionToEveryEntryAndControlPoint) {
    auto item = MakeItem(&session_, "Sales");
    auto point = MakePoint({{5, "Code"}});
    AddItem(list_, *item);
    AddColumn(list_, ColumnOf(*point, 0));
    // The ids are set on the list's own copies, since those are what the record names; ids on the
    // caller's point and item would not show up.
    auto* copyPoint = static_cast<CQDELAdminPointObjectNew*>(list_.GetAdminPointArray()->GetAt(0));
    auto* copyItem = static_cast<CQDELDataDetailObjectNew*>(list_.GetDetailArray()->GetAt(0));
    copyPoint->SetUID(7);
    copyItem->SetUID(4);
    static_cast<CQDELDisprayColObjectNew*>(list_.GetDetailArray()->GetAt(1))->SetUID(8);
    // This value means not set. Saving replaces it with 23 in the list and passes that on to the
    // point and the item.
    list_.SetSaveCatalogVersion(0xFFFF);
    const std::string bytes = SavedRecord(list_, path_);
    // An octal escape takes at most three digits, so \0007 is a zero byte followed by the
    // character 7. The text reads: one control point id, 7, then two entry ids, 4 and 8.
    EXPECT_TRUE(StartsWith(bytes, RECORD_BYTES("\0LWT\0\n23\n1\0007\0\n2\0004\0008\0\n"))) << bytes;
    EXPECT_EQ(list_.GetSaveCatalogVersion(), 23);
    EXPECT_EQ(copyPoint->GetSaveCatalogVersion(), 23);
    EXPECT_EQ(copyItem->GetSaveCatalogVersion(), 23);

    CQDEPCondListNew back;
    // An id already present shows that loading adds to the array instead of replacing it, which
    // gives 99, 7.
    back.GetAdminUniqueID()->Add(99);
    LoadRecord(back, path_, bytes);
    EXPECT_EQ(std::vector<unsigned>(back.GetAdminUniqueID()->begin(), back.GetAdminUniqueID()->end()),
              (std::vector<unsigned>{99, 7}))
        << "appended";
    EXPECT_EQ(std::vector<unsigned>(back.GetDetailUniqueID()->begin(), back.GetDetailUniqueID()->end()),
              (std::vector<unsigned>{4, 8}));
    EXPECT_EQ(back.GetCount(), 0) << "the page resolves the ids";
    LUMCArray<void*, void*> items;
    // The loaded items know their targets only by id, 4 and 8, because there are no entries yet
    // for them to point at.
    back.GetAndOrListObject()->GetAllAndOrObjectData(&items);
    ASSERT_EQ(items.GetSize(), 2);
    EXPECT_EQ(static_cast<CQDEOANDORObjectDataNew*>(items.GetAt(0))->GetTargetObjectUID(), 4u);
    EXPECT_EQ(static_cast<CQDEOANDORObjectDataNew*>(items.GetAt(1))->GetTargetObjectUID(), 8u);
}

// Reading accepts 12 to 23, tested at both ends and one step beyond each. Writing is stricter: 12
// is refused there with code 79, before any byte reaches the file.
TEST_F(CondListRecordTest, VersionsOutsideTheRulesAreRefused) {
    CQDEPCondListNew low;
    low.SetSaveCatalogVersion(12);
    const Raised written = RaisedBy([&] { SavedRecord(low, path_); });
    EXPECT_EQ(written.code, 79);
    EXPECT_EQ(qv::testing::ReadFile(path_), "") << "nothing written";

    struct Case {
        const char* name;
        std::string bytes;
        int code;
    };
    // A code of -1 stands for a load that raises nothing. The count 2147483648 is one more than a
    // signed 32-bit number can hold, and it is refused before any id is stored.
    const Case cases[] = {
        {"version 12 is read", RECORD_BYTES("\0LWT\0\n12\n0\0\n1\0003\0\n") + kEmptyTree, -1},
        {"version 23 is read", RECORD_BYTES("\0LWT\0\n23\n0\0\n1\0003\0\n") + kEmptyTree, -1},
        {"version 11", RECORD_BYTES("\0LWT\0\n11\n0\0\n0\0\n") + kEmptyTree, 76},
        {"version 24", RECORD_BYTES("\0LWT\0\n24\n0\0\n0\0\n") + kEmptyTree, 76},
        {"another tag", RECORD_BYTES("\0LDT\0\n23\n0\0\n0\0\n") + kEmptyTree, 76},
        {"an id array of 2^31 ids", RECORD_BYTES("\0LWT\0\n23\n2147483648\0\n0\0\n") + kEmptyTree, 76},
        {"a damaged tree", RECORD_BYTES("\0LWT\0\n23\n0\0\n1\0003\0\n\0ANDORLIST\0\n"), 76},
    };
    for (const Case& c : cases) {
        CQDEPCondListNew list;
        const Raised r = RaisedBy([&] { LoadRecord(list, path_, c.bytes); });
        EXPECT_EQ(r.code, c.code) << c.name;
        if (c.code < 0) {
            EXPECT_EQ(list.GetDetailUniqueID()->GetSize(), 1) << c.name;
        } else if (std::string(c.name) != "a damaged tree") {
            // The damaged tree is left out of this check: the tree follows the ids in the record,
            // so its failure comes after the id array has been read.
            EXPECT_EQ(list.GetDetailUniqueID()->GetSize(), 0) << c.name;
        }
    }
}

// The page record stores null where an id named no object.
TEST_F(CondListRecordTest, NullEntriesLeftByLoadingArePassedOver) {
    // Held through a pointer so that the test itself can destroy the list at the end, while it
    // still has a null among its control points.
    auto owned = std::make_unique<std::optional<CQDEPCondListNew>>(std::in_place);
    CQDEPCondListNew* list = &**owned;
    auto item = MakeItem(&session_, "Sales");
    auto point = MakePoint({{5, "Code"}});
    AddItem(*list, *item);
    AddColumn(*list, ColumnOf(*point, 0));
    // The cast gives the null the type of an array element. It lands between the two entries, so
    // each walk has to get past it to reach the column.
    list->GetDetailArray()->InsertAt(1, static_cast<void*>(nullptr));
    list->GetAdminPointArray()->Add(nullptr);
    list->SetSession(&session_);
    list->SetDocument(nullptr);
    EXPECT_EQ(list->Initialize(), 1);
    list->SetSaveCatalogVersion(22);
    EXPECT_EQ(list->GetItemKind(1), CQDEPCondListNew::kKindOther);
    // The null adds neither text nor a connective, so a single AND joins its two neighbours.
    EXPECT_EQ(list->GetConditionString().bytes(), "Sales AND Code");
    LUMCArray<LUMCString, LUMCString const&> lines;
    lines.Add(LUMCString("before"));
    list->GetConditionDetail(lines, 100);
    EXPECT_EQ(lines.GetSize(), 3) << "appended, one line per condition";
    LUMCArray<void*, void*> display;
    EXPECT_EQ(list->GetDisplay(&display), 1);
    const std::string bytes = SavedRecord(*list, path_);
    // Two control point ids are written: 0 for the copied point, which was given none, and
    // 4294967295, the largest 32-bit number, for the null. Version 22 was set, so it is kept and
    // not raised to 23.
    EXPECT_TRUE(StartsWith(bytes, RECORD_BYTES("\0LWT\0\n22\n2\0000\0004294967295\0"))) << bytes;
    CQDEPCondListNew copy;
    copy = *list;
    // The copy keeps the null as an entry, so positions stay the same as in the source.
    // DeleteString then removes such an entry like another and returns 1.
    EXPECT_EQ(copy.GetCount(), 3);
    EXPECT_EQ(list->DeleteString(1), 1);
    EXPECT_EQ(list->GetCount(), 2);
    // Destroys the list here, with the null control point still in its array; the destructor must
    // pass over it.
    owned.reset();
}

} // namespace
} // namespace lumo::testing
