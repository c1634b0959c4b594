// The layout as an object: defaults, emptying, binding and copies, options, the cells of each axis,
// the period and record-date copies along a dimension, and the OR-condition list's ownership.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/layout.h"
#include "layout_test_support.h"
#include "lists_test_support.h"
#include "objects/datadetailobject.h"
#include "peer_session_test_support.h"

namespace {

using namespace lum_document::testing;

// Each test gets a fresh fixture object, so the count of destroyed objects starts at zero every
// time. Session() can return null, which is why the tests that need a session assert it before
// binding anything to it.
class LayoutObjectTest : public lumo::testing::PeerSessionTest {
protected:
    // Its address is handed to MakePoint, and the count is read after a list has been emptied or
    // deleted. As a fixture member it outlives the locals of a test body, so points destroyed at
    // the end of the body still have a valid counter to write to.
    int destroyed_ = 0;
};

TEST_F(LayoutObjectTest, ANewLayoutHasTheDefaultsAndABoundOneGetsTheNullText) {
    CQDEPLayoutNew layout;
    EXPECT_EQ(layout.GetOptionInf(), 0x0E5Cu);
    EXPECT_EQ(layout.GetOptionInf2(), 0);
    EXPECT_EQ(layout.GetTimeDisplayType(), 4);
    EXPECT_EQ(layout.GetCheckMode(), 1);
    EXPECT_EQ(layout.GetLayoutType(), 0);
    EXPECT_EQ(layout.GetSaveCatalogVersion(), 0xFFFF);
    EXPECT_EQ(layout.GetLoadCatalogVersion(), 0xFFFF);
    const char* text = nullptr;
    layout.GetNullString(&text);
    EXPECT_STREQ(text, "");
    // DeleteContents runs once without a session and once with one, because the null text is
    // checked after it in both states: unbound it stays empty, bound it becomes "-".
    layout.DeleteContents();
    layout.GetNullString(&text);
    EXPECT_STREQ(text, "") << "no session, no null text";

    CZovEdizSession* session = Session();
    ASSERT_NE(session, nullptr);
    layout.SetSession(session);
    layout.DeleteContents();
    layout.GetNullString(&text);
    EXPECT_STREQ(text, "-");
}

TEST_F(LayoutObjectTest, DeleteContentsKeepsPeriodsModesBindingAndEmptiesTheRest) {
    CZovEdizSession* session = Session();
    ASSERT_NE(session, nullptr);
    CQDEPLayoutNew layout;
    layout.SetSession(session);
    // The binding is a bare pointer value here; the layout object's own address serves because
    // GetDocument must return exactly what was set.
    auto* document = reinterpret_cast<CZovEdizDoc*>(&layout); // only compared, never used
    layout.SetDocument(document);
    layout.SetTogetsu(2, 2024, 3);
    layout.SetTojitsu(2, 2024, 3, 15);
    layout.SetCheckMode(0);
    // The two arguments have different fates. The first goes back to the default 0x0E5C on
    // emptying, while the second is the time display type and is still 0x28 afterwards.
    layout.SetOptionInf(0x1234, 0x28);
    layout.SetOptionInf2(0x40);
    layout.SetLayoutType(2);
    layout.SetHeadingString(LUMCString("Head"));
    layout.SetCommentString(LUMCString("Comment"));
    Texts ids = MakeTexts({"S.T1"});
    Texts hints = MakeTexts({"hint"});
    layout.SetHintSentence(ids, hints);
    // The column list takes over the point, so the test never deletes it. Emptying must bring both
    // the list's count to 0 and the destroyed count to 1; a count of 0 alone would also pass if
    // the point had leaked.
    Place(*layout.GetColumnList(), MakePoint({1, "A", {}, {{1, "A"}}}, &destroyed_));

    layout.DeleteContents();

    int mode = 0;
    long year = 0, month = 0, day = 0;
    layout.GetTogetsu(&mode, &year, &month);
    EXPECT_EQ((std::vector<long>{mode, year, month}), (std::vector<long>{2, 2024, 3}));
    layout.GetTojitsu(&mode, &year, &month, &day);
    EXPECT_EQ((std::vector<long>{mode, year, month, day}), (std::vector<long>{2, 2024, 3, 15}));
    EXPECT_EQ(layout.GetCheckMode(), 0);
    EXPECT_EQ(layout.GetTimeDisplayType(), 0x28);
    EXPECT_EQ(layout.GetSession(), session);
    EXPECT_EQ(layout.GetDocument(), document);
    EXPECT_EQ(layout.GetOptionInf(), 0x0E5Cu);
    EXPECT_EQ(layout.GetOptionInf2(), 0);
    EXPECT_EQ(layout.GetLayoutType(), 0);
    const char* heading = nullptr;
    layout.GetHeadingString(&heading);
    EXPECT_STREQ(heading, "");
    EXPECT_EQ(layout.GetCommentString().bytes(), "");
    // The arrays that supplied the hints are reused as outputs here; the return value 0 is what
    // shows that no hint is left.
    EXPECT_EQ(layout.GetHintSentence(&ids, &hints), 0);
    EXPECT_EQ(layout.GetColumnList()->GetCount(), 0);
    EXPECT_EQ(destroyed_, 1) << "the column list destroyed its admin point";
}

// Assignment leaves the destination's check mode; the copy constructor takes the source's. Both are
// deep: the source can go first.
TEST_F(LayoutObjectTest, AssignmentKeepsTheCheckModeAndCopiesShareNothing) {
    // Held by pointer so that the source can be destroyed in the middle of the test, while both
    // copies live on.
    auto source = std::make_unique<CQDEPLayoutNew>();
    source->SetCheckMode(0);
    source->SetLayoutType(1);
    source->SetHeadingString(LUMCString("H"));
    Place(*source->GetRowList(), MakePoint({1, "R", {}, {{1, "R"}}}, &destroyed_));
    source->GetDataList()->GetDataArray()->Add(MakeItem("D1", "S.T1", "S.P"));

    // Declared first and assigned in a separate statement: writing the source as an initialiser
    // would run the copy constructor and leave assignment untested.
    CQDEPLayoutNew assigned;
    assigned = *source;
    CQDEPLayoutNew constructed(*source);
    // The source goes before the first check. A list entry or text that a copy still shared with
    // it would then be read after its release.
    source.reset();

    // The source has check mode 0 and a new layout has 1, so the assigned layout keeps its own 1
    // and the constructed one takes 0.
    EXPECT_EQ(assigned.GetCheckMode(), 1);
    EXPECT_EQ(constructed.GetCheckMode(), 0);
    for (CQDEPLayoutNew* copy : {&assigned, &constructed}) {
        EXPECT_EQ(copy->GetLayoutType(), 1);
        const char* heading = nullptr;
        copy->GetHeadingString(&heading);
        EXPECT_STREQ(heading, "H");
        ASSERT_EQ(copy->GetRowList()->GetCount(), 1);
        EXPECT_EQ(EntryAt(*copy->GetRowList(), 0)->GetHead().bytes(), "R");
        ASSERT_EQ(copy->GetDataList()->GetCount(), 1);
        const char* text = nullptr;
        copy->GetTableItem(COLTYPE_DATA, 0, &text);
        EXPECT_STREQ(text, "D1 head");
    }
}

TEST_F(LayoutObjectTest, OptionsTakeTheirRangesAndCategoryBitsAnswerTheirValue) {
    CQDEPLayoutNew layout;
    // View mode accepts 1 and refuses 2 and -1; the Excel source accepts 2 and refuses 3. A
    // refused value returns false and leaves the last accepted one in place.
    EXPECT_TRUE(layout.SetViewMode(1));
    EXPECT_FALSE(layout.SetViewMode(2));
    EXPECT_FALSE(layout.SetViewMode(-1));
    EXPECT_EQ(layout.GetViewMode(), 1);
    EXPECT_TRUE(layout.SetExcelSource(2));
    EXPECT_FALSE(layout.SetExcelSource(3));
    EXPECT_EQ(layout.GetExcelSource(), 2);

    // The setters take 1 or 0, but the getters answer with the bit itself, so a caller must test
    // for nonzero and not compare with 1. Both bits live in the option word: with the row bit
    // 0x4000 cleared again, 0x0E5C and 0x8000 give 0x8E5C, which shows that clearing one leaves
    // the other and the defaults alone.
    layout.SetOptionColCategory(1);
    layout.SetOptionRowCategory(1);
    EXPECT_EQ(layout.GetOptionColCategory(), 0x8000);
    EXPECT_EQ(layout.GetOptionRowCategory(), 0x4000);
    layout.SetOptionRowCategory(0);
    EXPECT_EQ(layout.GetOptionRowCategory(), 0);
    EXPECT_EQ(layout.GetOptionInf(), 0x0E5Cu | 0x8000u);
}

// The MFC hint form sizes both outputs to the ids, so a short sentence array still pairs by index.
TEST_F(LayoutObjectTest, HintsAndABCOptionsComeBackAsGiven) {
    CQDEPLayoutNew layout;
    Texts ids = MakeTexts({"S.T1", "S.T2"});
    Texts sentences = MakeTexts({"first"});
    layout.SetHintSentence(ids, sentences);
    CStringArray mfcIds;
    CStringArray mfcSentences;
    EXPECT_EQ(layout.GetHintSentence(&mfcIds, &mfcSentences), 2);
    ASSERT_EQ(mfcSentences.GetSize(), 2);
    EXPECT_STREQ(static_cast<const char*>(mfcSentences.GetAt(1)), "");

    Texts labels = MakeTexts({"A", "B"});
    Texts borders = MakeTexts({"70", "90"});
    layout.SetABCOption(labels, borders, 3, LUMCString("t1"), LUMCString("t2"), 1);
    // The old entry is there to be overwritten: the result must be exactly A and B, so the output
    // array is replaced and not appended to.
    Texts outLabels = MakeTexts({"old"});
    Texts outBorders;
    int kind = 0, value = 0;
    LUMCString text1, text2;
    layout.GetABCOption(&outLabels, &outBorders, &kind, &text1, &text2, &value);
    EXPECT_EQ(Bytes(outLabels), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Bytes(outBorders), (std::vector<std::string>{"70", "90"}));
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(text2.bytes(), "t2");
    EXPECT_EQ(value, 1);
}

// ---- Cells ---------------------------------------------------------------------------------------------

TEST_F(LayoutObjectTest, ColumnCountIsZeroUnlessTheLayoutIsACrossTable) {
    CQDEPLayoutNew layout;
    // One control point with two display columns counts as 2, because the count is of display
    // entries and not of control points.
    Place(*layout.GetColumnList(), MakePoint({1, "A", {}, {{1, "A"}, {2, "A2"}}}, &destroyed_));
    Place(*layout.GetRowList(), MakePoint({2, "B", {}, {{1, "B"}}}, &destroyed_));
    // Indexed by layout type. Only type 0 reports the two columns, though the column list stays
    // filled throughout; the row count is 1 for every type.
    const int expected[] = {2, 0, 0};
    for (int type = 0; type < 3; ++type) {
        layout.SetLayoutType(type);
        EXPECT_EQ(layout.GetTableItemCount(COLTYPE_COLUMN), expected[type]) << "type " << type;
        EXPECT_EQ(layout.GetTableItemCount(COLTYPE_ROW), 1) << "type " << type;
    }
    EXPECT_EQ(layout.GetTableItemCount(static_cast<COLTYPE>(5)), 0);
}

TEST_F(LayoutObjectTest, CellLengthsAreStoredPerEntryAndReset) {
    CQDEPLayoutNew layout;
    Place(*layout.GetColumnList(), MakePoint({1, "A", {}, {{1, "A"}}}, &destroyed_));
    Place(*layout.GetRowList(), MakePoint({2, "B", {}, {{1, "B"}}}, &destroyed_));
    layout.GetDataList()->GetDataArray()->Add(MakeItem("D1", "S.T1", "S.P"));
    for (COLTYPE type : {COLTYPE_COLUMN, COLTYPE_ROW, COLTYPE_DATA}) {
        // The axis number is added so that each axis gets its own length: 11, 12 and 13 for
        // column, row and data. A value stored on the wrong axis would show up as a mismatch.
        layout.SetMaxCellLength(type, 0, static_cast<unsigned short>(10 + type));
    }
    EXPECT_EQ(layout.GetMaxCellLength(COLTYPE_COLUMN, 0), 11);
    EXPECT_EQ(layout.GetMaxCellLength(COLTYPE_ROW, 0), 12);
    EXPECT_EQ(layout.GetMaxCellLength(COLTYPE_DATA, 0), 13);
    EXPECT_EQ(layout.GetMaxCellLength(COLTYPE_COND, 0), 0) << "an empty condition list";
    // An unknown axis value is tolerated on both sides: the setter stores nothing and the getter
    // answers 0.
    layout.SetMaxCellLength(static_cast<COLTYPE>(9), 0, 5);
    EXPECT_EQ(layout.GetMaxCellLength(static_cast<COLTYPE>(9), 0), 0);
    layout.ResetMaxCellLength();
    for (COLTYPE type : {COLTYPE_COLUMN, COLTYPE_ROW, COLTYPE_DATA}) {
        EXPECT_EQ(layout.GetMaxCellLength(type, 0), 0) << type;
    }
}

TEST_F(LayoutObjectTest, CellTextsWidthsAndControlIds) {
    CQDEPLayoutNew layout;
    // The view point id 41, the column id 1 and the two headings all differ, so the checks can
    // tell them apart: the cell text is the column's "A code" and the control id is the point's
    // 41.
    Place(*layout.GetColumnList(), MakePoint({41, "A", {}, {{1, "A code"}}}, &destroyed_));
    auto* item = MakeItem("D1", "S.T1", "S.P");
    item->SetWidth(17);
    layout.GetDataList()->GetDataArray()->Add(item);
    const char* text = "kept";
    layout.GetTableItem(COLTYPE_COLUMN, 0, &text);
    EXPECT_STREQ(text, "A code");
    layout.GetTableItem(COLTYPE_DATA, 0, &text);
    EXPECT_STREQ(text, "D1 head");
    text = "kept";
    layout.GetTableItem(COLTYPE_ROW, 0, &text);
    EXPECT_STREQ(text, "kept") << "an empty axis leaves the text";
    EXPECT_EQ(layout.GetTableDispWidth(COLTYPE_DATA, 0), 17);
    EXPECT_EQ(layout.GetTableDispWidth(COLTYPE_COND, 0), 0);
    unsigned long id = 99;
    layout.GetControlID(COLTYPE_COLUMN, 0, &id);
    EXPECT_EQ(id, 41u);
    // The data axis leaves the output as it was, so a caller must set the id beforehand or it
    // reads an old value, here 99.
    id = 99;
    layout.GetControlID(COLTYPE_DATA, 0, &id);
    EXPECT_EQ(id, 99u);
}

// Types 1..5 are numbers; 0 and the types above 5 show as characters. The ABC flag makes a cross
// table's item a character item whatever its type.
TEST_F(LayoutObjectTest, DisplayAsCharacterByDataType) {
    struct Case {
        int layoutType;
        unsigned short type;
        bool abc;
        int expected;
    };
    // Type 2 with the flag set appears for both layouts: in layout type 0 the flag turns the
    // number into characters and gives 1, in layout type 1 it has no effect and the answer stays
    // 0.
    const Case cases[] = {
        {0, 0, false, 1}, {0, 1, false, 0}, {0, 3, false, 0}, {0, 5, false, 0}, {0, 6, false, 1},
        {0, 2, true, 1},  {1, 0, false, 1}, {1, 4, false, 0}, {1, 6, false, 1}, {1, 2, true, 0},
    };
    for (const Case& c : cases) {
        // A new layout for each case keeps that case's item at index 0, the index asked for below.
        CQDEPLayoutNew layout;
        layout.SetLayoutType(c.layoutType);
        // The cross table reads the result type, the other layouts the original type.
        auto* item = MakeItem("D1", "S.T1", "S.P", c.type);
        // The same type is stored as the result type as well as the original one, so one expected
        // value holds whichever of the two the layout reads.
        item->SetAccuracy(c.type, 10, 0);
        // The third argument is the ABC flag.
        item->SetORFrom(0, 0, c.abc ? 1 : 0);
        layout.GetDataList()->GetDataArray()->Add(item);
        EXPECT_EQ(layout.IsDisplayAsCharacter(0), c.expected)
            << "layout " << c.layoutType << " type " << c.type << " abc " << c.abc;
    }
}

// ---- Where a control point stands ------------------------------------------------------------------

TEST_F(LayoutObjectTest, LocateAPOSearchesColumnsThenRows) {
    CQDEPLayoutNew layout;
    auto* onColumns = MakePoint({1, "A", {}, {{1, "A"}}}, &destroyed_);
    auto* onRows = MakePoint({2, "B", {}, {{1, "B"}}}, &destroyed_);
    Place(*layout.GetColumnList(), onColumns);
    Place(*layout.GetRowList(), onRows);
    // No list takes this point over, so the test has to own it.
    std::unique_ptr<CQDELAdminPointObjectNew> nowhere(MakePoint({3, "C", {}, {}}, &destroyed_));
    // The answers are not the axis numbers: columns give 2 and rows 1, the reverse of
    // COLTYPE_COLUMN and COLTYPE_ROW. Passing this result on as a COLTYPE would swap the axes.
    EXPECT_EQ(layout.GetLocateAPO(onColumns), 2);
    EXPECT_EQ(layout.GetLocateAPO(onRows), 1);
    EXPECT_EQ(layout.GetLocateAPO(nowhere.get()), -1);
}

// ---- Periods and record dates along a dimension --------------------------------------------------

TEST_F(LayoutObjectTest, PeriodCopyReachesParentsAndChildrenAndEndsOnALoop) {
    CQDEPLayoutNew layout;
    TimePoints t(4);
    // parent chain: 0 <- 1 <- 2 (1's parent is 0), child chain of 1: 3
    t[1]->SetParentViewPoint(t[0].get());
    // From point 1 the parent links lead to 0 and then on to 2, and the child link leads to 3.
    // Point 2 is two steps away, so the copy has to follow the chain and not stop at the direct
    // parent.
    t[0]->SetParentViewPoint(t[2].get());
    t[1]->SetChildViewPoint(t[3].get());
    t[1]->SetAllFlagAgg(2);
    int rc = 0;
    EXPECT_EQ(layout.CopyPeriodToOthersInDimFrom(&rc, t[1].get()), 1);
    for (int i : {0, 2, 3}) {
        EXPECT_EQ(t[i]->GetAllFlagAgg(), 2) << i;
    }

    // Links read from a file may circle: 0 -> 1 -> 0 as parents, 0 -> 0 as child.
    TimePoints loop(2);
    loop[0]->SetParentViewPoint(loop[1].get());
    loop[1]->SetParentViewPoint(loop[0].get());
    loop[0]->SetChildViewPoint(loop[0].get());
    loop[0]->SetAllFlagAgg(1);
    // Returning at all is part of the check: a walk that only stopped at a missing link would go
    // round these points forever.
    EXPECT_EQ(layout.CopyPeriodToOthersInDimFrom(&rc, loop[0].get()), 1);
    EXPECT_EQ(loop[1]->GetAllFlagAgg(), 1);
    loop[1]->SetRecordDate(2023, 4, 5);
    EXPECT_EQ(layout.CopyRecordDateToOthersInDimFrom(loop[1].get()), 1);
    int year = 0, month = 0, day = 0;
    loop[0]->GetRecordDate(&year, &month, &day, 0);
    EXPECT_EQ((std::vector<int>{year, month, day}), (std::vector<int>{2023, 4, 5}));
}

TEST_F(LayoutObjectTest, PeriodCopyFromTheLinkedPointAndNotForOtherTypes) {
    CQDEPLayoutNew layout;
    TimePoints t(2);
    t[0]->SetParentViewPoint(t[1].get());
    t[1]->SetAllFlagCond(2);
    int rc = 0;
    // The opposite direction: the point passed in is the one that changes, taking the flag 2 from
    // its parent.
    EXPECT_EQ(layout.CopyPeriodFromOthersInDimTo(&rc, t[0].get()), 1);
    EXPECT_EQ(t[0]->GetAllFlagCond(), 2);

    std::unique_ptr<CQDELAdminPointObjectNew> plain(MakePoint({9, "P", {}, {}}, &destroyed_));
    plain->SetParentViewPoint(t[1].get());
    // A marker value. Both calls still return 1 although nothing is copied, so the return value
    // does not tell a caller whether any period was changed.
    rc = 7;
    EXPECT_EQ(layout.CopyPeriodToOthersInDimFrom(&rc, plain.get()), 1);
    EXPECT_EQ(layout.CopyPeriodFromOthersInDimTo(&rc, plain.get()), 1);
    EXPECT_EQ(rc, 7) << "a plain control point copies nothing";
}

TEST_F(LayoutObjectTest, RecordDateWithFirstValueZeroChangesNothing) {
    CQDEPLayoutNew layout;
    TimePoints t(2);
    t[0]->SetChildViewPoint(t[1].get());
    t[1]->SetRecordDate(2020, 1, 2);
    // Only the first value is 0; the 5 and 6 would be visible in the linked point if the copy went
    // ahead.
    t[0]->SetRecordDate(0, 5, 6);
    EXPECT_EQ(layout.CopyRecordDateToOthersInDimFrom(t[0].get()), 1);
    int year = 0, month = 0, day = 0;
    t[1]->GetRecordDate(&year, &month, &day, 0);
    EXPECT_EQ((std::vector<int>{year, month, day}), (std::vector<int>{2020, 1, 2}));

    // From the other side the linked point's date is taken whatever its first value.
    EXPECT_EQ(layout.CopyRecordDateFromOthersInDimTo(t[1].get()), 1);
    t[1]->GetRecordDate(&year, &month, &day, 0);
    EXPECT_EQ((std::vector<int>{year, month, day}), (std::vector<int>{2020, 1, 2})) << "no parent and no child";
    t[1]->SetParentViewPoint(t[0].get());
    EXPECT_EQ(layout.CopyRecordDateFromOthersInDimTo(t[1].get()), 1);
    t[1]->GetRecordDate(&year, &month, &day, 0);
    // The date 0, 5, 6 that was held back in the other direction is taken over here, zero
    // included.
    EXPECT_EQ((std::vector<int>{year, month, day}), (std::vector<int>{0, 5, 6}));
}

// ---- The OR-condition list -----------------------------------------------------------------------

TEST_F(LayoutObjectTest, OrConditionAdminPointsAreAppended) {
    CQDEPOrCondListNew list;
    auto* first = MakePoint({1, "A", {}, {{1, "A"}}}, &destroyed_);
    auto* second = MakePoint({2, "B", {}, {{1, "B"}}}, &destroyed_);
    list.GetDisplayPointArray()->Add(ColumnsOf(first)[0]);
    list.GetDisplayPointArray()->Add(ColumnsOf(second)[0]);
    LUMCArray<void*, void*> points;
    list.GetAdminPointArray(&points);
    // The second call adds the same two points again, giving four entries. A caller that wants
    // only this list's points must pass an empty array.
    list.GetAdminPointArray(&points);
    EXPECT_EQ((std::vector<void*>(points.begin(), points.end())), (std::vector<void*>{first, second, first, second}));
    EXPECT_EQ(list.GetCount(), 2);
}

TEST_F(LayoutObjectTest, OrConditionCopyOwnsItsEntriesAndEmptyingPutsItInUse) {
    CZovEdizSession* session = Session();
    ASSERT_NE(session, nullptr);
    auto source = std::make_unique<CQDEPOrCondListNew>();
    source->SetSession(session);
    auto* plain = MakePoint({1, "A", {}, {{1, "A code"}, {2, "A name"}}}, &destroyed_);
    auto* time = MakePoint<Point<CQDELTimePointObjectNew>, TimeColumn>({2, "T", {}, {{5, "T day"}}}, &destroyed_);
    // The second column is chosen on purpose: the copies must show "A name" with id 2, which a
    // copy that fell back to the point's first column would not.
    source->GetDisplayPointArray()->Add(ColumnsOf(plain)[1]);
    source->GetDisplayPointArray()->Add(ColumnsOf(time)[0]);
    source->SetIsUse(0);
    source->SetSaveCatalogVersion(20);

    // The copies are bound to the destination's session, the constructed one's to the source's.
    CQDEPOrCondListNew copy;
    copy.SetSession(session);
    copy = *source;
    CQDEPOrCondListNew constructed(*source);
    source.reset();
    // Three matches the columns of the two points, two and one, including "A code", which was
    // never added to the list itself. The copies are still alive, so nothing of theirs is in the
    // count.
    EXPECT_EQ(destroyed_, 3) << "the source destroyed its control points with all their columns";

    for (CQDEPOrCondListNew* list : {&copy, &constructed}) {
        ASSERT_EQ(list->GetCount(), 2);
        auto* entry0 = static_cast<CQDELDisprayColObjectNew*>(list->GetDisplayPointArray()->GetAt(0));
        auto* entry1 = static_cast<CQDELDisprayColObjectNew*>(list->GetDisplayPointArray()->GetAt(1));
        EXPECT_EQ(entry0->GetHead().bytes(), "A name");
        EXPECT_EQ(entry0->GetId(), 2u);
        EXPECT_EQ(entry1->GetHead().bytes(), "T day");
        // The copy must recreate the derived time point; one built as the plain base class would
        // keep the heading but fail this cast.
        EXPECT_NE(dynamic_cast<CQDELTimePointObjectNew*>(entry1->GetAdmitOb()), nullptr);
        EXPECT_EQ(entry0->GetAdmitOb()->GetSession(), session);
        EXPECT_EQ(list->IsUse(), 0);
        EXPECT_EQ(list->GetSaveCatalogVersion(), 20);
    }
    // The in-use flag was copied as 0, so the 1 read afterwards comes from the emptying.
    copy.DeleteContents();
    EXPECT_EQ(copy.GetCount(), 0);
    EXPECT_EQ(copy.IsUse(), 1);
}

} // namespace
