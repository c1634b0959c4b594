// The column and row lists: editing, the ownership of admin points and their columns, deep copies and
// the records "LCT" and "LRT", on control points and display columns built in the test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lists_test_support.h"

namespace {

using namespace lum_document::testing;
using Strings = std::vector<std::string>;
using Texts = LUMCArray<LUMCString, LUMCString const&>;

// Shared fixture for the column- and row-list tests. The points and columns made with `destroyed_`
// report their destruction there, which lets a test tell an object that was released from one that
// was only taken out of an array.
class AxisListTest : public ::testing::Test {
protected:
    // A list of one admin point per heading, each showing one column (id 1) of that heading.
    template <class List> void Fill(List& list, const Strings& heads) {
        // View-point ids count up from 100 and each route contains the heading, so no two points
        // of one filled list share a grouping id and none are merged by accident. Headings a and b
        // give (100, "r-a") and (101, "r-b").
        std::uint32_t view = 100;
        for (const std::string& head : heads) {
            Place(list, MakePoint({view++, head, {{"S.T1", "r-" + head}}, {{1, head}}}, &destroyed_));
        }
    }

    // Counts destroyed columns: a point with two columns adds 2 when it goes.
    int destroyed_ = 0;
    qv::testing::TempDir dir_;
};

// ---- Move and removal -----------------------------------------------------------------------------

TEST_F(AxisListTest, MoveTakesTheEntryToItsNewIndexOrChangesNothing) {
    struct Case {
        int from;
        int to;
        Strings expected;
    };
    // Covers a move forwards, a move backwards, a move onto itself, and a bad index on either
    // side. With four entries the index 4 is already outside, although an insertion would accept
    // it.
    const Case cases[] = {
        {0, 2, {"b", "c", "a", "d"}}, {3, 0, {"d", "a", "b", "c"}},  {1, 1, {"a", "b", "c", "d"}},
        {0, 4, {"a", "b", "c", "d"}}, {-1, 2, {"a", "b", "c", "d"}},
    };
    for (const Case& c : cases) {
        CQDEPColumnListNew list;
        Fill(list, {"a", "b", "c", "d"});
        list.Move(c.from, c.to);
        EXPECT_EQ(Heads(list), c.expected) << c.from << "->" << c.to;
        EXPECT_EQ(PointHeads(list), (Strings{"a", "b", "c", "d"})) << "the admin points keep their order";
    }
    // A single entry has nowhere to go: index 1 is outside and 0 to 0 is no move. The row list is
    // used so that both classes are covered.
    CQDEPRowListNew one;
    Fill(one, {"a"});
    one.Move(0, 1);
    one.Move(0, 0);
    EXPECT_EQ(Heads(one), Strings{"a"});
}

// Each removal form of the two lists keeps an admin point while another entry shows it and destroys
// it with its columns with the last one.
TEST_F(AxisListTest, RemovingTheLastEntryOfAnAdminPointDestroysIt) {
    // Captureless lambdas convert to plain function pointers, so the four calls fit in one table.
    // Each gets both lists and uses the one it is meant for; `rowList` tells which of them has to
    // be filled.
    struct Form {
        const char* name;
        int (*remove)(CQDEPColumnListNew*, CQDEPRowListNew*, int);
        bool rowList;
    };
    const Form forms[] = {
        {"column LayoutDeleteString",
         [](CQDEPColumnListNew* l, CQDEPRowListNew*, int i) { return l->LayoutDeleteString(i); }, false},
        {"column Delete", [](CQDEPColumnListNew* l, CQDEPRowListNew*, int i) { return l->Delete(i) >= 0 ? 1 : 0; },
         false},
        {"row LayoutDeleteString",
         [](CQDEPColumnListNew*, CQDEPRowListNew* l, int i) { return l->LayoutDeleteString(i); }, true},
        {"row DeleteString", [](CQDEPColumnListNew*, CQDEPRowListNew* l, int i) { return l->DeleteString(i); }, true},
    };
    for (const Form& form : forms) {
        // The lists of the previous round were destroyed at its end and added their remaining
        // column to the counter, so it starts again from 0.
        destroyed_ = 0;
        CQDEPColumnListNew columns;
        CQDEPRowListNew rows;
        auto* point = MakePoint({7, "P", {}, {{1, "code"}, {2, "name"}}}, &destroyed_);
        auto* other = MakePoint({8, "Q", {}, {{1, "other"}}}, &destroyed_);
        auto run = [&](auto& list) {
            Place(list, point);
            Place(list, other);
            // Index 0 is removed twice: first "code", then "name", which has moved up to index 0.
            // Only the second call takes the last entry of P.
            EXPECT_EQ(form.remove(&columns, &rows, 0), 1) << form.name;
            EXPECT_EQ(Heads(list), (Strings{"name", "other"})) << form.name;
            EXPECT_EQ(PointHeads(list), (Strings{"P", "Q"})) << form.name;
            EXPECT_EQ(destroyed_, 0) << form.name << ": the column stays with its admin point";
            EXPECT_EQ(form.remove(&columns, &rows, 0), 1) << form.name;
            EXPECT_EQ(Heads(list), Strings{"other"}) << form.name;
            EXPECT_EQ(PointHeads(list), Strings{"Q"}) << form.name;
            // Both columns of P count, also "code", which had left the entries one step earlier
            // but still belonged to the point.
            EXPECT_EQ(destroyed_, 2) << form.name << ": the admin point went with both its columns";
        };
        if (form.rowList) {
            run(rows);
        } else {
            run(columns);
        }
    }
}

TEST_F(AxisListTest, DeleteAnswersTheEntriesLeft) {
    CQDEPColumnListNew list;
    Fill(list, {"a", "b", "c"});
    // One of three entries goes, so the answer is 2, not 1 for success.
    EXPECT_EQ(list.Delete(1), 2);
    EXPECT_EQ(Heads(list), (Strings{"a", "c"}));
}

// No index outside the arrays is touched: each operation answers its failure value and the list is
// as it was.
TEST_F(AxisListTest, IndexesOutsideTheListAreRefusedWithoutAChange) {
    CQDEPColumnListNew list;
    Fill(list, {"a", "b"});
    const int count = list.GetCount();
    CQDELDisprayColObjectNew* column = EntryAt(list, 0);
    CQDELAdminPointObjectNew* point = PointAt(list, 0);
    LUMCString text("stale");
    // The outputs start with real pointers and the text with "stale", so the checks in the loop
    // show that the calls clear them and do not just leave an initial null.
    CQDELAdminPointObjectNew* copy = point;
    Texts none;
    // With two entries these are -1, 2 and 5: below the range, the first index past the end, and
    // one well beyond it.
    for (int bad : {-1, count, count + 3}) {
        SCOPED_TRACE(bad);
        list.GetText(bad, &text);
        EXPECT_EQ(text.bytes(), "");
        EXPECT_EQ(list.Delete(bad), 0);
        EXPECT_EQ(list.LayoutDeleteString(bad), 0);
        EXPECT_EQ(list.LayoutCopy(bad, &copy), nullptr);
        EXPECT_EQ(copy, nullptr);
        EXPECT_EQ(list.Cut(bad, &column, &point), 0);
        EXPECT_EQ(list.Copy(bad, &column, &point), 0);
    }
    auto* model = MakePoint({9, "M", {}, {{1, "m"}}}, &destroyed_);
    // A refused paste or insertion does not take the point over, so the test keeps ownership and
    // releases it at the end.
    std::unique_ptr<CQDELAdminPointObjectNew> owned(model);
    // The count itself is missing here on purpose: position 2 in a list of two appends and is
    // valid for Paste and InsertString, so 3 is the first bad value.
    for (int bad : {-1, count + 1}) {
        EXPECT_EQ(list.Paste(bad, ColumnsOf(model)[0], model), nullptr) << bad;
        EXPECT_EQ(list.InsertString(bad, model, none, none, nullptr, nullptr, ColumnsOf(model)[0]), 0) << bad;
    }
    EXPECT_EQ(Heads(list), (Strings{"a", "b"}));
    EXPECT_EQ(PointHeads(list), (Strings{"a", "b"}));
    // Still 0 although Copy and Cut were called with bad indexes: no point was destroyed, and the
    // model is alive until the end of the test.
    EXPECT_EQ(destroyed_, 0);
    list.GetText(1, &text);
    EXPECT_EQ(text.bytes(), "b");
}

TEST_F(AxisListTest, GetObjectAClampsAndAnEmptyListGivesNull) {
    CQDEPRowListNew list;
    CQDELDisprayColObjectNew* entry = nullptr;
    CQDELAdminPointObjectNew* point = nullptr;
    // With nothing to clamp to, both overloads leave the outputs null, for index 0 as well as for
    // -1.
    list.GetObjectA(0, &entry);
    list.GetObjectA(-1, &point);
    EXPECT_EQ(entry, nullptr);
    EXPECT_EQ(point, nullptr);
    Fill(list, {"a", "b", "c"});
    const struct {
        int index;
        const char* head;
    } cases[] = {{-1, "a"}, {-7, "a"}, {1, "b"}, {3, "c"}, {8, "c"}};
    // Negative indexes go to the first entry and those past the end to the last: -7 gives a, while
    // 3 and 8 give c. Both overloads, for the entry and for its point, must agree.
    for (const auto& c : cases) {
        list.GetObjectA(c.index, &entry);
        list.GetObjectA(c.index, &point);
        EXPECT_EQ(entry->GetHead().bytes(), c.head) << c.index;
        EXPECT_EQ(point->GetHead().bytes(), c.head) << c.index;
    }
}

TEST_F(AxisListTest, SetFixedAdminPointMovesTheFlag) {
    CQDEPRowListNew list;
    CQDELAdminPointObjectNew* fixed = nullptr;
    list.GetFixedAdminPoint(&fixed);
    EXPECT_EQ(fixed, nullptr);
    // Setting the flag in an empty list must do nothing; the list is filled only afterwards.
    list.SetFixedAdminPoint(0);
    Fill(list, {"a", "b", "c"});
    list.SetFixedAdminPoint(1);
    list.GetFixedAdminPoint(&fixed);
    EXPECT_EQ(fixed, PointAt(list, 1));
    // Index 9 is clamped to 2, so the flag goes from b to c. The checks on both points show that
    // the former holder lost it, which GetFixedAdminPoint alone would not prove.
    list.SetFixedAdminPoint(9);
    list.GetFixedAdminPoint(&fixed);
    EXPECT_EQ(fixed, PointAt(list, 2)) << "the index is clamped";
    EXPECT_EQ(PointAt(list, 1)->IsFixedItem(), 0);
    EXPECT_EQ(PointAt(list, 2)->IsFixedItem(), 1);
}

// ---- Cut, copy and paste --------------------------------------------------------------------------

TEST_F(AxisListTest, CutOfASharedOwnerHandsOutACopyAndOfTheLastEntryTheOwnerItself) {
    CQDEPColumnListNew list;
    // One point with two entries: the first cut finds it still in use by "code" and must copy it,
    // the second takes its last entry and gives out the original.
    Place(list, MakePoint({7, "P", {{"S.T1", "r"}}, {{1, "code"}, {2, "name"}}}, &destroyed_));
    CQDELAdminPointObjectNew* owner = PointAt(list, 0);
    CQDELDisprayColObjectNew* column = nullptr;
    CQDELAdminPointObjectNew* point = nullptr;

    ASSERT_EQ(list.Cut(1, &column, &point), 1);
    // What Cut hands out belongs to the caller, so it is put under a unique_ptr at once, the copy
    // here and the original further down.
    std::unique_ptr<CQDELAdminPointObjectNew> copy(point);
    EXPECT_NE(point, owner);
    EXPECT_EQ(column->GetAdmitOb(), point) << "the copy's own column";
    EXPECT_EQ(column->GetHead().bytes(), "name");
    EXPECT_EQ(Heads(list), Strings{"code"});
    EXPECT_EQ(PointAt(list, 0), owner);

    // The entry pointer is kept from before the cut, to show that the column handed out is the
    // very same object and not one from a copy.
    CQDELDisprayColObjectNew* last = EntryAt(list, 0);
    ASSERT_EQ(list.Cut(0, &column, &point), 1);
    std::unique_ptr<CQDELAdminPointObjectNew> handed(point);
    EXPECT_EQ(point, owner);
    EXPECT_EQ(column, last);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetAdminPointArray()->GetSize(), 0);
    // The owner was handed over and not destroyed, and both results are still held by the test, so
    // no column has gone yet.
    EXPECT_EQ(destroyed_, 0);
}

// Cutting the middle of a chain a -> b -> c joins a and c; the cut point keeps its own links.
TEST_F(AxisListTest, CutSplicesTheOwnerOutOfTheChain) {
    CQDEPRowListNew list;
    Fill(list, {"a", "b", "c"});
    CQDELAdminPointObjectNew* a = PointAt(list, 0);
    CQDELAdminPointObjectNew* b = PointAt(list, 1);
    CQDELAdminPointObjectNew* c = PointAt(list, 2);
    // Sets the links of neighbours both ways. Cut must then repair two of them: the child of a and
    // the parent of c.
    Chain({a, b, c});
    CQDELDisprayColObjectNew* column = nullptr;
    CQDELAdminPointObjectNew* point = nullptr;
    ASSERT_EQ(list.Cut(1, &column, &point), 1);
    std::unique_ptr<CQDELAdminPointObjectNew> cut(point);
    EXPECT_EQ(a->GetChildViewPoint(), c);
    EXPECT_EQ(c->GetParentViewPoint(), a);
    // The links of b still name a and c after the cut, as only links that lead to b are rewritten.
    EXPECT_EQ(b->GetParentViewPoint(), a);
    EXPECT_EQ(b->GetChildViewPoint(), c);
}

TEST_F(AxisListTest, CopyAndLayoutCopyLeaveTheListAsItWas) {
    CQDEPColumnListNew list;
    Fill(list, {"a", "b"});
    CQDELDisprayColObjectNew* column = nullptr;
    CQDELAdminPointObjectNew* point = nullptr;
    ASSERT_EQ(list.Copy(1, &column, &point), 1);
    std::unique_ptr<CQDELAdminPointObjectNew> copy(point);
    // The copy is another object than the point in the list, and its column names the copy as
    // owner, so destroying it does not reach into the list.
    EXPECT_NE(point, PointAt(list, 1));
    EXPECT_EQ(point->GetHead().bytes(), "b");
    EXPECT_EQ(column->GetAdmitOb(), point);
    CQDELAdminPointObjectNew* second = nullptr;
    // LayoutCopy returns the column and gives the point through its argument; the copied point is
    // again owned by the caller.
    CQDELDisprayColObjectNew* laid = list.LayoutCopy(0, &second);
    std::unique_ptr<CQDELAdminPointObjectNew> copy2(second);
    ASSERT_NE(laid, nullptr);
    EXPECT_EQ(laid->GetAdmitOb(), second);
    EXPECT_EQ(laid->GetHead().bytes(), "a");
    EXPECT_EQ(Heads(list), (Strings{"a", "b"}));
    EXPECT_EQ(list.GetAdminPointArray()->GetSize(), 2);
}

// A pasted admin point equal by grouping id to one of the list merges into it: it is destroyed, and
// the existing column takes the pasted one's settings but keeps its own labels.
TEST_F(AxisListTest, PasteOfAnEqualAdminPointMergesIntoTheExistingOne) {
    CQDEPColumnListNew list;
    Place(list, MakePoint({7, "P", {{"S.T1", "r1"}}, {{1, "code"}}}, &destroyed_));
    auto* existing = static_cast<PlainPoint*>(PointAt(list, 0));
    // Column 2 is added after the point was placed, so it belongs to the point without being an
    // entry. The paste therefore makes a column visible that the list did not show before.
    existing->AddColumn(new PlainColumn(2, "old name", &destroyed_));
    Texts labels;
    labels.Add(LUMCString("x"));
    labels.Add(LUMCString("y"));
    ColumnsOf(existing)[1]->SetLabel(labels);

    // A counter of its own separates the destruction of the pasted point from that of the existing
    // one.
    int pastedDestroyed = 0;
    // The first grouping id, for "S.T9", has no match and the second equals that of the existing
    // point, so the search has to go beyond the first id.
    auto* pasted = MakePoint({7, "P again", {{"S.T9", "other"}, {"S.T1", "r1"}}, {{2, "new name"}}}, &pastedDestroyed);
    Texts otherLabels;
    otherLabels.Add(LUMCString("q"));
    ColumnsOf(pasted)[0]->SetLabel(otherLabels);

    CQDELDisprayColObjectNew* at = list.Paste(0, ColumnsOf(pasted)[0], pasted);
    EXPECT_EQ(pastedDestroyed, 1) << "the pasted admin point went with its column";
    // The returned pointer is the existing column. The pasted one no longer exists, so a caller
    // must go on with the return value and not with the argument.
    ASSERT_EQ(at, ColumnsOf(existing)[1]);
    EXPECT_EQ(at->GetHead().bytes(), "new name");
    EXPECT_EQ(at->GetAdmitOb(), existing);
    // The pasted column had the single label "q"; two labels starting with "x" show that the
    // existing ones survived the assignment of the other settings.
    EXPECT_EQ(at->GetLabel().GetSize(), 2);
    EXPECT_EQ(at->GetLabel()[0].bytes(), "x");
    EXPECT_EQ(Heads(list), (Strings{"new name", "code"}));
    EXPECT_EQ(list.GetAdminPointArray()->GetSize(), 1);
}

// When the equal admin point has no column of the pasted column's id, destroying the pasted one would
// leave the entry pointing at a freed column: it joins the list instead.
TEST_F(AxisListTest, PasteIntoAnEqualAdminPointWithoutTheColumnKeepsBothObjects) {
    CQDEPColumnListNew list;
    Place(list, MakePoint({7, "P", {{"S.T1", "r1"}}, {{1, "code"}}}, &destroyed_));
    // View point 7, table and route equal those of P, but column 5 does not exist there, so there
    // is nothing to merge into.
    auto* pasted = MakePoint({7, "P again", {{"S.T1", "r1"}}, {{5, "other"}}}, &destroyed_);
    CQDELDisprayColObjectNew* column = ColumnsOf(pasted)[0];
    EXPECT_EQ(list.Paste(1, column, pasted), column);
    EXPECT_EQ(destroyed_, 0);
    EXPECT_EQ(Heads(list), (Strings{"code", "other"}));
    EXPECT_EQ(PointHeads(list), (Strings{"P", "P again"}));

    // A column of an admin point already in the list joins it, though an earlier one is equal to it.
    auto* more = new PlainColumn(6, "more", &destroyed_);
    static_cast<PlainPoint*>(pasted)->AddColumn(more);
    EXPECT_EQ(list.Paste(2, more, pasted), more);
    EXPECT_EQ(destroyed_, 0);
    EXPECT_EQ(Heads(list), (Strings{"code", "other", "more"}));
    EXPECT_EQ(PointHeads(list), (Strings{"P", "P again"}));
}

// ---- Insertion ------------------------------------------------------------------------------------

TEST_F(AxisListTest, InsertStringCopiesTheOwnerWithRoutesAndLinks) {
    CQDEPRowListNew list;
    Fill(list, {"child", "parent"});
    CQDELAdminPointObjectNew* child = PointAt(list, 0);
    CQDELAdminPointObjectNew* parent = PointAt(list, 1);
    // The model has no route of its own, so a route found on the copy can only come from the
    // arguments. It stays with the test, because InsertString copies it.
    std::unique_ptr<PlainPoint> model(MakePoint({7, "M", {}, {{1, "code"}, {2, "name"}}}, &destroyed_));
    Texts routes, tables;
    routes.Add(LUMCString("r1"));
    tables.Add(LUMCString("S.T1"));
    // A width set on the given column must turn up on the copy's column, which is a different
    // object.
    ColumnsOf(model.get())[1]->SetWidth(33);

    ASSERT_EQ(list.InsertString(1, model.get(), routes, tables, child, parent, ColumnsOf(model.get())[1]), 1);
    EXPECT_EQ(Heads(list), (Strings{"child", "name", "parent"}));
    // The entry goes to position 1, but the new point is added at the end of the points, hence
    // index 2: the two arrays do not have the same order.
    CQDELAdminPointObjectNew* copy = PointAt(list, 2);
    EXPECT_NE(copy, model.get());
    EXPECT_EQ(EntryAt(list, 1)->GetAdmitOb(), copy) << "the entry is the copy's column, not the caller's";
    EXPECT_EQ(EntryAt(list, 1)->GetWidth(), 33u);
    LUMCString key("S.T1"), route;
    ASSERT_EQ(copy->GetRoute(key, &route, nullptr, nullptr), 1);
    EXPECT_EQ(route.bytes(), "r1");
    // Four checks for two links: the copy names both neighbours, and each neighbour names the copy
    // in return.
    EXPECT_EQ(copy->GetChildViewPoint(), child);
    EXPECT_EQ(copy->GetParentViewPoint(), parent);
    EXPECT_EQ(child->GetParentViewPoint(), copy);
    EXPECT_EQ(parent->GetChildViewPoint(), copy);
}

// A control point already in the list (the same object, or the same view point along the same route)
// adds only a display column under the admin point there; without a column of that id nothing is
// inserted and the answer is still 1.
TEST_F(AxisListTest, InsertStringOfAPointAlreadyInTheListAddsOnlyItsColumn) {
    CQDEPColumnListNew list;
    std::unique_ptr<PlainPoint> model(
        MakePoint({7, "M", {{"S.T1", "r1"}}, {{1, "code"}, {2, "name"}, {3, "x"}}}, &destroyed_));
    Texts routes, tables;
    routes.Add(LUMCString("r1"));
    tables.Add(LUMCString("S.T1"));
    ASSERT_EQ(list.InsertString(0, model.get(), routes, tables, nullptr, nullptr, ColumnsOf(model.get())[0]), 1);
    CQDELAdminPointObjectNew* inList = PointAt(list, 0);
    // The model itself is not in the list, only its copy; it is recognised by the id ("S.T1",
    // "r1", 7). So "name" becomes a second entry of the same point.
    ASSERT_EQ(list.InsertString(1, model.get(), routes, tables, nullptr, nullptr, ColumnsOf(model.get())[1]), 1);
    EXPECT_EQ(Heads(list), (Strings{"code", "name"}));
    EXPECT_EQ(list.GetAdminPointArray()->GetSize(), 1);
    EXPECT_EQ(EntryAt(list, 1)->GetAdmitOb(), inList);

    ASSERT_EQ(list.InsertString(0, inList, routes, tables, nullptr, nullptr, ColumnsOf(inList)[2]), 1)
        << "the list's own admin point matches itself";
    EXPECT_EQ(Heads(list), (Strings{"x", "code", "name"}));

    // The stranger only supplies a column with id 9. The control point is still the model, so the
    // search finds the point in the list, which has no such column.
    std::unique_ptr<PlainPoint> stranger(MakePoint({7, "S", {}, {{9, "nine"}}}, &destroyed_));
    EXPECT_EQ(list.InsertString(0, model.get(), routes, tables, nullptr, nullptr, ColumnsOf(stranger.get())[0]), 1);
    EXPECT_EQ(Heads(list), (Strings{"x", "code", "name"})) << "the admin point has no column 9";
    EXPECT_EQ(list.GetAdminPointArray()->GetSize(), 1);
    EXPECT_EQ(list.InsertString(0, model.get(), routes, tables, nullptr, nullptr, nullptr), 0);
}

TEST_F(AxisListTest, InsertStringMakesTheListCopyOfTheModelsClass) {
    struct Case {
        const char* name;
        CQDELAdminPointObjectNew* model;
        bool timePoint;
        bool timeTemplate;
    };
    std::unique_ptr<CQDELAdminPointObjectNew> plain(MakePoint({1, "plain", {}, {{1, "p"}}}, &destroyed_));
    std::unique_ptr<CQDELAdminPointObjectNew> timePoint(
        MakePoint<Point<CQDELTimePointObjectNew>, TimeColumn>({2, "time", {}, {{1, "t"}}}, &destroyed_));
    std::unique_ptr<CQDELAdminPointObjectNew> timeTemplate(
        MakePoint<Point<CQDELTimeTemplateObjectNew>, TimeColumn>({3, "template", {}, {{1, "tt"}}}, &destroyed_));
    // A time template counts as a time point too, so its row expects both kinds. The entry must be
    // a time column in both time cases, as the copy brings columns of its own kind.
    const Case cases[] = {
        {"plain", plain.get(), false, false},
        {"time point", timePoint.get(), true, false},
        {"time template", timeTemplate.get(), true, true},
    };
    for (const Case& c : cases) {
        CQDEPColumnListNew list;
        // No routes are given, so no SetRoute call can fail and the result depends on the copying
        // alone.
        Texts none;
        ASSERT_EQ(list.InsertString(0, c.model, none, none, nullptr, nullptr, ColumnsOf(c.model)[0]), 1) << c.name;
        CQDELAdminPointObjectNew* copy = PointAt(list, 0);
        EXPECT_NE(copy, c.model) << c.name;
        EXPECT_EQ(copy->IsKindOf("CQDELTimePointObjectNew") != 0, c.timePoint) << c.name;
        EXPECT_EQ(copy->IsKindOf("CQDELTimeTemplateObjectNew") != 0, c.timeTemplate) << c.name;
        EXPECT_EQ(EntryAt(list, 0)->IsKindOf("CQDELDisplayTimeObjectNew") != 0, c.timePoint) << c.name;
    }
}

// ---- Copies ---------------------------------------------------------------------------------------

// Assignment and copy construction build admin points and columns of their own, relinked among
// themselves; the copies outlive their source.
TEST_F(AxisListTest, CopiesAreDeepAndOutliveTheirSource) {
    auto source = std::make_unique<CQDEPRowListNew>();
    Fill(*source, {"a", "b"});
    Chain({PointAt(*source, 0), PointAt(*source, 1)});
    source->SetSaveCatalogVersion(17);

    CQDEPRowListNew assigned;
    Fill(assigned, {"old"});
    // The target is filled beforehand, so the assignment has to destroy "old" before it copies.
    assigned = *source;
    CQDEPRowListNew constructed(*source);
    // The source goes before anything is compared: a copy that still shared a point or a column
    // with it would now hold dangling pointers. The count of 3 is "old" plus the columns a and b.
    source.reset();
    EXPECT_EQ(destroyed_, 3) << "the source's columns and the replaced one";

    for (CQDEPRowListNew* copy : {&assigned, &constructed}) {
        EXPECT_EQ(Heads(*copy), (Strings{"a", "b"}));
        EXPECT_EQ(PointHeads(*copy), (Strings{"a", "b"}));
        EXPECT_EQ(copy->GetSaveCatalogVersion(), 17);
        // The link of the first copy must lead to the second copy, not to the point of the
        // destroyed source.
        EXPECT_EQ(PointAt(*copy, 0)->GetChildViewPoint(), PointAt(*copy, 1));
        EXPECT_EQ(PointAt(*copy, 1)->GetParentViewPoint(), PointAt(*copy, 0));
        EXPECT_EQ(EntryAt(*copy, 1)->GetAdmitOb(), PointAt(*copy, 1));
    }
    // Assigning a list to itself must leave it alone and not clear it before copying.
    assigned = assigned;
    EXPECT_EQ(Heads(assigned), (Strings{"a", "b"}));
}

// After SetDispArray the admin points are relisted in the order of their first entry, and the ones
// no entry shows any more are destroyed, not lost.
TEST_F(AxisListTest, RelistAPObjectsReordersAndReleasesTheDroppedAdminPoints) {
    CQDEPColumnListNew list;
    Fill(list, {"a", "b", "c"});
    LUMCArray<void*, void*> entries;
    // The new entries are c and a, in that order, so the points must change from a, b, c to c, a,
    // and b is no longer shown.
    entries.Add(EntryAt(list, 2));
    entries.Add(EntryAt(list, 0));
    list.SetDispArray(entries);
    EXPECT_EQ(list.RelistAPObjects(), 1);
    EXPECT_EQ(PointHeads(list), (Strings{"c", "a"}));
    EXPECT_EQ(destroyed_, 1) << "b went with its column";

    CQDEPColumnListNew empty;
    Fill(empty, {"x"});
    LUMCArray<void*, void*> none;
    empty.SetDispArray(none);
    EXPECT_EQ(empty.RelistAPObjects(), 1);
    EXPECT_EQ(PointHeads(empty), Strings{"x"}) << "a list without entries keeps its admin points";
}

// The page record stores null for an id that names no object: a list loaded so can be bound,
// initialised, written, copied and destroyed, and its texts asked for.
TEST_F(AxisListTest, NullEntriesLeftByLoadingArePassedOver) {
    CQDEPColumnListNew columns;
    CQDEPTimeSpanListNew spans;
    Fill(columns, {"a"});
    // Puts a null into the entries and the points of both lists, as loading would. The column list
    // then holds one real and one null slot, the time-span list only a null.
    for (auto arrays : {std::pair{columns.GetDisplayPointArray(), columns.GetAdminPointArray()},
                        std::pair{spans.GetDisplayPointArray(), spans.GetAdminPointArray()}}) {
        arrays.first->Add(nullptr);
        arrays.second->Add(nullptr);
    }
    const auto exercise = [this](auto& list) {
        list.SetSession(nullptr);
        list.SetDocument(nullptr);
        EXPECT_EQ(list.Initialize(), 1);
        // The version is put back to the unset value, so the save has to choose one itself.
        list.SetSaveCatalogVersion(0xFFFF);
        SavedRecord(list, dir_.Path("l"));
        // The first line runs the copy constructor and the second the assignment onto a list that
        // already has content; both must get past the null slots.
        auto copy = list;
        copy = list;
        CQDELDisprayColObjectNew* column = nullptr;
        CQDELAdminPointObjectNew* point = nullptr;
        // The last entry is the null one. It has no owner to hand out, so Cut refuses it.
        EXPECT_EQ(list.Cut(list.GetCount() - 1, &column, &point), 0);
        list.GetViewPointFromGroupingId(QDEO_GroupingId{});
    };
    exercise(columns);
    EXPECT_EQ(columns.RelistAPObjects(), 1);
    // Removing is different from cutting: a null entry has nothing to hand over and can be taken
    // out, so the answer is 1.
    EXPECT_EQ(columns.LayoutDeleteString(1), 1);
    exercise(spans);
    spans.SetTimeSpanKind(1);
    EXPECT_EQ(spans.GetConditionString().bytes(), "()");
    LUMCArray<LUMCString, LUMCString const&> lines;
    spans.GetConditionDetail(lines, 255);
    EXPECT_EQ(lines.GetSize(), 0);
    // The null slot is written as the id 4294967295 in both id lines, so the counts still agree
    // with the arrays. The single 1 after the version is the kind set above.
    EXPECT_EQ(SavedRecord(spans, dir_.Path("t")),
              RECORD_BYTES("\0TCT\0\n23\n1\n1\0004294967295\0\n1\0004294967295\0\n"));
}

// ---- Records --------------------------------------------------------------------------------------

TEST_F(AxisListTest, AnEmptyListWritesItsTagVersionAndTwoEmptyIdLines) {
    CQDEPColumnListNew columns;
    CQDEPRowListNew rows;
    // After the tag and the version come two lines with the count 0, one for the admin points and
    // one for the entries. The lists had no version set, and 23 is what is written then.
    EXPECT_EQ(SavedRecord(columns, dir_.Path("c")), RECORD_BYTES("\0LCT\0\n23\n0\0\n0\0\n"));
    EXPECT_EQ(SavedRecord(rows, dir_.Path("r")), RECORD_BYTES("\0LRT\0\n23\n0\0\n0\0\n"));
    EXPECT_EQ(columns.GetSaveCatalogVersion(), 23) << "the version written is kept";
}

TEST_F(AxisListTest, TheRecordCarriesTheUniqueIdsAndReadsThemBack) {
    CQDEPRowListNew list;
    Fill(list, {"a", "b"});
    // Four different ids show which line holds which objects: 4 and 9 are points, 5 and 10 are
    // columns.
    PointAt(list, 0)->SetUID(4);
    PointAt(list, 1)->SetUID(9);
    EntryAt(list, 0)->SetUID(5);
    EntryAt(list, 1)->SetUID(10);
    list.SetSaveCatalogVersion(18);
    const std::string bytes = SavedRecord(list, dir_.Path("r"));
    // The id lines start with the count, so 2, 4, 9 means two ids. The zero byte is spelled with
    // three octal digits because a digit follows: a shorter escape would take that digit in as
    // part of itself.
    EXPECT_EQ(bytes, RECORD_BYTES("\0LRT\0\n18\n2\0004\0009\0\n2\0005\00010\0\n"));
    EXPECT_EQ(PointAt(list, 0)->GetSaveCatalogVersion(), 18) << "the version reaches the admin points";

    CQDEPRowListNew loaded;
    // An id is put in before loading, so the result 1, 4, 9 shows that reading adds to the array
    // and does not replace it.
    loaded.GetAdminUniqueID()->Add(1);
    LoadRecord(loaded, dir_.Path("r2"), bytes);
    EXPECT_EQ(Ids(*loaded.GetAdminUniqueID()), (std::vector<unsigned>{1, 4, 9})) << "reading appends";
    EXPECT_EQ(Ids(*loaded.GetDisplayUniqueID()), (std::vector<unsigned>{5, 10}));
}

TEST_F(AxisListTest, WritingBelowVersion13RaisesCode79AndWritesNothing) {
    CQDEPColumnListNew list;
    Fill(list, {"a"});
    // 12 lies just below the lowest version that can be written, and 0 far below it. Reading
    // accepts 12, as the next test shows, so the two limits differ.
    for (unsigned short version : {12, 0}) {
        list.SetSaveCatalogVersion(version);
        std::string bytes = "unchanged";
        const auto raised = RaisedBy([&] { bytes = SavedRecord(list, dir_.Path("c")); });
        EXPECT_EQ(raised.code, 79) << version;
        EXPECT_EQ(raised.message, "");
        EXPECT_FALSE(raised.onServer);
        // The file exists but is empty: the refusal came before the tag was written.
        EXPECT_EQ(qv::testing::ReadFile(dir_.Path("c")), "") << version;
        EXPECT_EQ(PointAt(list, 0)->GetSaveCatalogVersion(), version) << "passed down before the refusal";
    }
}

TEST_F(AxisListTest, ReadingRefusesOtherTagsAndVersionsWithCode76) {
    const struct {
        const char* name;
        std::string bytes;
        int code;
    } cases[] = {
        {"version 11", RECORD_BYTES("\0LCT\0\n11\n0\0\n0\0\n"), 76},
        {"version 24", RECORD_BYTES("\0LCT\0\n24\n0\0\n0\0\n"), 76},
        {"row tag", RECORD_BYTES("\0LRT\0\n23\n1\0007\0\n0\0\n"), 76},
        {"damaged ids", RECORD_BYTES("\0LCT\0\n23\n1\0007\0\nx\n"), 76},
        {"version 12", RECORD_BYTES("\0LCT\0\n12\n1\0007\0\n0\0\n"), -1},
    };
    for (const auto& c : cases) {
        CQDEPColumnListNew list;
        // An id present from the start shows whether a failed load emptied or extended the array.
        list.GetDisplayUniqueID()->Add(3);
        const auto raised = RaisedBy([&] { LoadRecord(list, dir_.Path("c"), c.bytes); });
        EXPECT_EQ(raised.code, c.code) << c.name;
        if (c.code != -1) {
            // In the "damaged ids" row the first line is sound and holds the id 7, yet the array
            // stays empty: neither array is changed until both lines have been read.
            EXPECT_EQ(list.GetAdminUniqueID()->GetSize(), 0) << c.name << ": nothing changed";
            EXPECT_EQ(Ids(*list.GetDisplayUniqueID()), std::vector<unsigned>{3}) << c.name;
        }
    }
}

// A count of 2^31 ids ends in a stream failure at once, without reserving memory for it.
TEST_F(AxisListTest, AHugeIdCountIsRefusedWithoutAnAllocation) {
    CQDEPColumnListNew list;
    // 2147483648 is one more than a signed 32-bit number can hold and 2147483647 is the largest
    // that fits, so both sides of that limit are tried. One id follows the count in each case, far
    // fewer than announced.
    for (const char* count : {"2147483648", "2147483647"}) {
        const std::string bytes =
            RECORD_BYTES("\0LCT\0\n23\n") + count + std::string("\0", 1) + "1" + std::string("\0", 1);
        EXPECT_EQ(RaisedBy([&] { LoadRecord(list, dir_.Path("c"), bytes); }).code, 76) << count;
    }
    EXPECT_EQ(list.GetAdminUniqueID()->GetSize(), 0);
}

} // namespace
