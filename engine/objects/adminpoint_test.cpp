// The control point object as a whole: its defaults, clearing, assignment and detail copy with the
// reuse of display columns by id, copy construction, comparison and the save catalog version.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "adminpoint_test_support.h"
#include "objects/controlpointinfo.h"
#include "objects/displaytime.h"
#include "objects/timepoint.h"
#include "objects/timetemplate.h"

namespace {

using lumo::testing::CountedColumn;
using lumo::testing::PointProbe;

// The ids of the columns in order.
std::vector<std::uint32_t> ColumnIds(PointProbe& point) {
    // The ids are copied out in list order, so one comparison with an expected vector checks the
    // number of columns, which ones they are and their order together.
    std::vector<std::uint32_t> ids;
    for (CQDELDisprayColObjectNew* column : point.ColumnList())
        ids.push_back(column->GetId());
    return ids;
}

// The comparison is by bytes and not by fields, so padding in the structure, if it has any, counts
// as well.
bool SameDate(const DICDateInfo& a, const DICDateInfo& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(AdminPointObject, NewPointHasItsDefaultsAndSetDataGivesTheIdentityBack) {
    // Both addresses are made up and no object lies behind them. The test compares the pointers
    // and does not follow them, and the constructor, the accessors and the destructor of the point
    // must not follow them either.
    CZovEdizSession* session = reinterpret_cast<CZovEdizSession*>(0x10);
    CZovEdizDoc* document = reinterpret_cast<CZovEdizDoc*>(0x20);
    PointProbe point(session, document);
    EXPECT_EQ(point.GetSession(), session);
    EXPECT_EQ(point.GetDocument(), document);
    EXPECT_EQ(point.GetHead().bytes(), "");
    EXPECT_EQ(point.GetCateIDNum(), 0u);
    EXPECT_EQ(point.SortIndex(), 0xFFFF);
    EXPECT_EQ(point.SortAuto(), 1);
    EXPECT_EQ(point.GetExistFlag(), 1);
    EXPECT_EQ(point.GetIsDispTotal(), 1);
    EXPECT_EQ(point.MaskMode(), 1);
    EXPECT_EQ(point.GetWhereInCondType(), 1);
    EXPECT_EQ(point.GetBaseCaseType(), 0);
    EXPECT_EQ(point.RecordDateSet().GetTime(), 834048000);
    EXPECT_EQ(point.GetSaveCatalogVersion(), 0xFFFF);
    EXPECT_EQ(point.GetParentAdimnUID(), ZOV_NONE_ID);
    EXPECT_EQ(point.GetChildAdimnUID(), ZOV_NONE_ID);
    EXPECT_EQ(point.IsFixedItem(), 0);
    EXPECT_EQ(point.GetControlPointInfoPtr(), nullptr);
    EXPECT_EQ(point.GetGroupingCount(), 0);
    EXPECT_TRUE(SameDate(point.RecordDate(), DICDateInfo{}));
    EXPECT_TRUE(SameDate(point.DefaultRecordDate(), DICDateInfo{}));
    EXPECT_EQ(point.GetClassNameA().bytes(), "CZovedizObject::CControlPoint::CQDELAdminPointObjectNew::");

    // The arguments are the id, the head, the data type, the type and the dictionary type. GetData
    // hands back the first three; the type 3 and the dictionary type 5 come through their own
    // accessors, and the id 7 is also what GetViewPointId returns.
    point.SetData(7, LUMCString("H"), 2, 3, 5);
    unsigned long id = 0;
    unsigned long dataType = 0;
    LUMCString head;
    point.GetData(&id, head, &dataType);
    EXPECT_EQ(id, 7u);
    EXPECT_EQ(head.bytes(), "H");
    EXPECT_EQ(dataType, 2u);
    EXPECT_EQ(point.Type(), 3);
    EXPECT_EQ(point.GetDicType(), 5u);
    EXPECT_EQ(point.GetViewPointId(), 7u);

    // The CString overloads have to reach the same fields as the LUMCString ones, so the second
    // call must replace id 7 by 8 and data type 2 by 4.
    CString mfcHead;
    point.SetData(8, CString("M"), 4, 1, 6);
    point.GetData(&id, mfcHead, &dataType);
    EXPECT_EQ(std::string(mfcHead), "M");
    EXPECT_EQ(id, 8u);
    EXPECT_EQ(dataType, 4u);
}

TEST(AdminPointObject, DeleteContentsDestroysTheColumnsAndKeepsTheOptions) {
    int destroyed = 0;
    PointProbe point;
    // SetData fills fields on both sides of the line: after DeleteContents the id 9, the head and
    // the type 3 are gone, while the dictionary type 2 stays.
    point.SetData(9, LUMCString("P"), 1, 3, 2);
    // The point owns the columns added to it, so the test never deletes them. Each counted column
    // reports its end through `destroyed`, which is how the test sees that the list is freed and
    // not just emptied.
    point.AddColumn(new CountedColumn(1, &destroyed));
    point.AddColumn(new CountedColumn(2, &destroyed));
    point.Ids().Add(5);
    point.SortKeyNames().Add(LUMCString("k"));
    point.SetIsDispTotal(0);
    point.SetFixedItem(1);
    point.SetBaseCaseType(4);
    point.SetOpenFlag(1);
    DICDateInfo date{};
    date.year = 2008;
    point.RecordDate() = date;
    point.RecordDateSet() = LUMCTime(1000);
    point.CreateControlPointInfo();

    point.DeleteContents();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(point.ColumnList().size(), 0u);
    EXPECT_EQ(point.GetCateIDNum(), 0u);
    EXPECT_EQ(point.SortKeyNames().GetSize(), 0);
    EXPECT_EQ(point.GetViewPointId(), 0u);
    EXPECT_EQ(point.Type(), 0);
    EXPECT_EQ(point.GetHead().bytes(), "");
    EXPECT_EQ(point.GetOpenFlag(), 0);
    EXPECT_EQ(point.GetControlPointInfoPtr(), nullptr);
    EXPECT_EQ(point.GetDicType(), 2u); // kept
    EXPECT_EQ(point.GetIsDispTotal(), 0);
    EXPECT_EQ(point.IsFixedItem(), 1);
    EXPECT_EQ(point.GetBaseCaseType(), 4);
    EXPECT_EQ(point.RecordDate().year, 2008);
    EXPECT_EQ(point.RecordDateSet().GetTime(), 1000);
}

TEST(AdminPointObject, AssignmentReusesColumnsByIdInTheSourceOrder) {
    int destroyed = 0;
    // The source holds ids 10 and 11, the target 11 and 12. Assignment makes a new column for 10,
    // takes the target's own column for 11 and overwrites it, and destroys 12, which has no
    // counterpart. The result follows the source's order, so 11 moves from first to second place.
    PointProbe source;
    source.SetData(1, LUMCString("S"), 2, 3, 4);
    source.AddColumn(new CountedColumn(10, &destroyed, "ten"));
    source.AddColumn(new CountedColumn(11, &destroyed, "eleven"));
    PointProbe target;
    // This pointer is read again after the assignment, which works because a column whose id also
    // occurs in the source is reused and not destroyed.
    auto* kept = new CountedColumn(11, &destroyed, "old");
    target.AddColumn(kept);
    target.AddColumn(new CountedColumn(12, &destroyed));

    target = source;
    EXPECT_EQ(destroyed, 1); // the column with id 12
    ASSERT_EQ(ColumnIds(target), (std::vector<std::uint32_t>{10, 11}));
    EXPECT_EQ(target.ColumnList()[1], kept);
    EXPECT_EQ(kept->GetHead().bytes(), "eleven");
    // Each point destroys its own columns, so a pointer shared between source and target would be
    // deleted twice.
    EXPECT_NE(target.ColumnList()[0], source.ColumnList()[0]);
    EXPECT_EQ(target.ColumnList()[0]->GetHead().bytes(), "ten");
    // The reused column and the new one must both refer back to the target; a plain copy of the
    // back reference would leave them pointing at the source.
    for (CQDELDisprayColObjectNew* column : target.ColumnList())
        EXPECT_EQ(column->GetAdmitOb(), &target);
    EXPECT_EQ(target.GetHead().bytes(), "S");
    EXPECT_EQ(target.GetViewPointId(), 1u);
}

TEST(AdminPointObject, AssignmentCopiesEverythingButTheDocumentAndTheRecordIds) {
    CZovEdizDoc* document = reinterpret_cast<CZovEdizDoc*>(0x30);
    CZovEdizSession* session = reinterpret_cast<CZovEdizSession*>(0x40);
    PointProbe parent;
    PointProbe source(session, nullptr);
    source.Ids().Add(3);
    source.Places().Add(ZOV_HIDDEN_PLACE);
    source.SortKeyNames().Add(LUMCString("name"));
    LUMCString key("k"), route("r"), heading("h"), comment("c");
    source.SetRoute(key, route, heading, comment);
    source.SetParentViewPoint(&parent);
    source.SetSaveCatalogVersion(18);
    source.SetWhereInCondType(2);
    source.SetIsRequiredCond(1);
    source.SetCondMode(2);
    // The two points get different values, 77 here and 5 in the target, so that a copied sort key
    // from a loaded record would show up below.
    source.LoadedSortKey() = 77;
    source.CreateControlPointInfo();

    // The target starts with a document and no session, the source the other way round. After the
    // assignment the session has come over from the source and the document is still the target's
    // own.
    PointProbe target(nullptr, document);
    target.LoadedSortKey() = 5;
    target = source;
    EXPECT_EQ(target.GetDocument(), document);
    EXPECT_EQ(target.GetSession(), session);
    EXPECT_EQ(target.LoadedSortKey(), 5u);
    EXPECT_EQ(target.GetControlPointInfoPtr(), nullptr);
    EXPECT_EQ(target.GetCateIDNum(), 1u);
    EXPECT_EQ(target.Places()[0], ZOV_HIDDEN_PLACE);
    EXPECT_EQ(target.SortKeyNames()[0].bytes(), "name");
    EXPECT_EQ(target.GetGroupingCount(), 1);
    EXPECT_EQ(target.GetParentViewPoint(), &parent);
    EXPECT_EQ(target.GetSaveCatalogVersion(), 18);
    EXPECT_EQ(target.GetWhereInCondType(), 2);
    EXPECT_EQ(target.GetIsRequiredCond(), 1);
    EXPECT_EQ(target.CondMode(), 2);
    EXPECT_EQ(target.GetClassNameA().bytes(), source.GetClassNameA().bytes());

    // Assigning a control point to itself leaves it whole.
    target = target;
    // An assignment that cleared the target's lists before reading the source would leave 0 here
    // and in the grouping count, since both are the same object.
    EXPECT_EQ(target.GetCateIDNum(), 1u);
    EXPECT_EQ(target.GetGroupingCount(), 1);
}

TEST(AdminPointObject, TimeColumnsStayTimeColumnsByAssignmentButNotByDetailCopy) {
    PointProbe source;
    // A time column is a class derived from the plain column. Assignment recreates it as a time
    // column, while the detail copy produces a column that no longer answers to the time class.
    source.AddColumn(new CQDELDisplayTimeObjectNew());
    PointProbe assigned;
    assigned = source;
    PointProbe copied;
    copied.CopyDetailInfo(source);
    const LUMCString timeClass("CQDELDisplayTimeObjectNew");
    ASSERT_EQ(assigned.ColumnList().size(), 1u);
    ASSERT_EQ(copied.ColumnList().size(), 1u);
    EXPECT_EQ(assigned.ColumnList()[0]->IsKindOf(timeClass), 1);
    EXPECT_EQ(copied.ColumnList()[0]->IsKindOf(timeClass), 0);
}

TEST(AdminPointObject, DetailCopyKeepsTheTargetsIdentityRoutesAndVersion) {
    int destroyed = 0;
    PointProbe source;
    // The values differ from the target's 2, "T", 5, 6, 7 in each place, so the origin of each
    // field can be read off afterwards: id 2 and type 6 remain the target's, while head "S", data
    // type 2 and dictionary type 4 come from the source.
    source.SetData(1, LUMCString("S"), 2, 3, 4);
    source.AddColumn(new CountedColumn(10, &destroyed));
    source.Ids().Add(8);
    source.SetSortIndex(0);
    source.SetIsDispTotal(0);
    source.SetOpenFlag(1);
    source.SetIconType(6);
    LUMCString key("sk"), route("sr"), heading, comment;
    source.SetRoute(key, route, heading, comment);

    PointProbe target;
    target.SetData(2, LUMCString("T"), 5, 6, 7);
    target.SetSaveCatalogVersion(17);
    LUMCString tkey("tk"), troute("tr");
    target.SetRoute(tkey, troute, heading, comment);
    target.AddColumn(new CountedColumn(20, &destroyed));

    target.CopyDetailInfo(source);
    // Column 20 has no counterpart in the source, so it is destroyed; column 10 of the source
    // stays alive and the target gets one of its own.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(ColumnIds(target), (std::vector<std::uint32_t>{10}));
    EXPECT_EQ(target.GetViewPointId(), 2u);
    EXPECT_EQ(target.Type(), 6);
    EXPECT_EQ(target.GetSaveCatalogVersion(), 17);
    EXPECT_EQ(target.GetIconType(), 0);
    LUMCString got;
    // The target's route is still found by its key, and the count of 1 shows that the source's
    // route "sk" was not added beside it.
    EXPECT_EQ(target.GetRoute(tkey, &got, &heading, &comment), 1);
    EXPECT_EQ(target.GetGroupingCount(), 1);
    EXPECT_EQ(target.GetHead().bytes(), "S");
    EXPECT_EQ(target.GetDataType(), 2u);
    EXPECT_EQ(target.GetDicType(), 4u);
    EXPECT_EQ(target.GetCateIDNum(), 1u);
    EXPECT_EQ(target.SortIndex(), 0);
    EXPECT_EQ(target.GetIsDispTotal(), 0);
    EXPECT_EQ(target.GetOpenFlag(), 1);
}

TEST(AdminPointObject, CopyConstructionMakesColumnsOfItsOwn) {
    int destroyed = 0;
    // Both points are on the heap so that the source can be deleted first, with the copy still in
    // use.
    auto* source = new PointProbe();
    source->SetData(3, LUMCString("C"), 1, 4, 2);
    source->AddColumn(new CountedColumn(10, &destroyed, "a"));
    source->AddColumn(new CQDELDisplayTimeObjectNew());
    source->ColumnList()[1]->SetId(11);
    source->CreateControlPointInfo();
    source->SetUID(42);

    auto* copy = new PointProbe(*source);
    ASSERT_EQ(ColumnIds(*copy), (std::vector<std::uint32_t>{10, 11}));
    EXPECT_NE(copy->ColumnList()[0], source->ColumnList()[0]);
    EXPECT_EQ(copy->ColumnList()[0]->GetHead().bytes(), "a");
    EXPECT_EQ(copy->ColumnList()[0]->GetAdmitOb(), copy);
    EXPECT_EQ(copy->ColumnList()[1]->IsKindOf(LUMCString("CQDELDisplayTimeObjectNew")), 1);
    // The description record is not carried over, although the UID and the class name are.
    EXPECT_EQ(copy->GetControlPointInfoPtr(), nullptr);
    EXPECT_EQ(copy->GetHead().bytes(), "C");
    EXPECT_EQ(copy->GetUID(), 42u);
    EXPECT_EQ(copy->GetClassNameA().bytes(), source->GetClassNameA().bytes());

    delete source;
    EXPECT_EQ(destroyed, 1);
    // Reading the head after the source has gone shows that the copy's column does not depend on
    // the source's.
    EXPECT_EQ(copy->ColumnList()[0]->GetHead().bytes(), "a");
    delete copy;
}

// A column that refuses to be assigned, as memory exhaustion would.
class RefusingColumn : public CountedColumn {
public:
    using CountedColumn::CountedColumn;
    // The base class's assignment is virtual, so copying into this column through a base pointer
    // ends up here.
    CQDELDisprayColObjectNew& operator=(const CQDELDisprayColObjectNew&) override { throw std::bad_alloc(); }
};

TEST(AdminPointObject, AnInterruptedRebuildDestroysTheColumnsTakenAside) {
    int destroyed = 0;
    PointProbe source;
    source.AddColumn(new CountedColumn(1, &destroyed));
    source.AddColumn(new CountedColumn(2, &destroyed));
    // Both ways of copying rebuild the list alike. Column 1 is new and goes in first; then the
    // target's column 2 is found for reuse and its assignment throws. At that moment columns 2 and
    // 3 are outside the list, so they must be destroyed during unwinding or they would leak. That
    // gives 2 destroyed and a list holding just id 1.
    for (bool detail : {false, true}) {
        destroyed = 0;
        PointProbe target;
        target.AddColumn(new RefusingColumn(2, &destroyed));
        target.AddColumn(new CountedColumn(3, &destroyed));
        // The cast discards the assignment's result, because both arms of the conditional have to
        // be void when one of them is.
        EXPECT_THROW(detail ? target.CopyDetailInfo(source) : static_cast<void>(target = source), std::bad_alloc);
        EXPECT_EQ(destroyed, 2) << detail;
        EXPECT_EQ(ColumnIds(target), (std::vector<std::uint32_t>{1})) << detail;
    }
}

TEST(AdminPointObject, EqualOnlyWithRoutesAndTheCatalogVersionReachesTheColumns) {
    PointProbe a;
    // Without routes a point does not even equal itself. With routes on one side the answer is
    // still 0; once both have the same key and route they are equal although the headings differ,
    // until the view point ids part as 4 and 5.
    EXPECT_EQ(a.IsEqualTo(a), 0);
    PointProbe b;
    a.SetViewPointId(4);
    b.SetViewPointId(4);
    LUMCString key("k"), route("r"), heading("h"), comment("c");
    a.SetRoute(key, route, heading, comment);
    EXPECT_EQ(a.IsEqualTo(b), 0);
    LUMCString otherHeading("other");
    b.SetRoute(key, route, otherHeading, comment);
    EXPECT_EQ(a.IsEqualTo(b), 1);
    b.SetViewPointId(5);
    EXPECT_EQ(a.IsEqualTo(b), 0);

    // One plain and one time column are added before the version is set, since the setter passes
    // the version on to the columns already in the list.
    a.AddColumn(new CQDELDisprayColObjectNew());
    a.AddColumn(new CQDELDisplayTimeObjectNew());
    a.SetSaveCatalogVersion(18);
    EXPECT_EQ(a.GetSaveCatalogVersion(), 18);
    for (CQDELDisprayColObjectNew* column : a.ColumnList())
        EXPECT_EQ(column->GetSaveCatalogVersion(), 18);
}

// A control point that counts its destruction.
class CountedPoint : public PointProbe {
public:
    // The counter belongs to the caller and must outlive the point, whose destructor writes to it.
    explicit CountedPoint(int* destroyed) : destroyed_(destroyed) {}
    ~CountedPoint() override { ++*destroyed_; }

private:
    int* destroyed_;
};

TEST(AdminPointState, OpenAndSelectedMarks) {
    PointProbe point;
    // The selected mark reads back as 16 and not as the 1 that was set. Closing the point also
    // takes the selected mark away, whereas removing the selected mark leaves the point open.
    point.SetSelectedFlag(1);
    point.SetOpenFlag(1);
    EXPECT_EQ(point.GetOpenFlag(), 1);
    EXPECT_EQ(point.GetSelectedFlag(), 16);
    point.SetOpenFlag(0);
    EXPECT_EQ(point.GetOpenFlag(), 0);
    EXPECT_EQ(point.GetSelectedFlag(), 0);
    point.SetOpenFlag(1);
    point.SetSelectedFlag(0);
    EXPECT_EQ(point.GetOpenFlag(), 1);
    EXPECT_EQ(point.GetSelectedFlag(), 0);

    // The command options are stored as given.
    point.SetBaseCaseType(65535);
    point.SetWhereInCondType(0);
    EXPECT_EQ(point.GetBaseCaseType(), 65535);
    EXPECT_EQ(point.GetWhereInCondType(), 0);
}

TEST(AdminPointState, ViewPointsLinkOnlyToTheSameClass) {
    PointProbe plain;
    CQDELAdminPointObjectNew otherPlain;
    CQDELTimePointObjectNew time;
    CQDELTimePointObjectNew otherTime;
    CQDELTimeTemplateObjectNew timeTemplate;
    CQDELDisprayColObjectNew column;
    CZovedizObject root;
    auto* columnAsPoint = reinterpret_cast<CQDELAdminPointObjectNew*>(&column);
    auto* rootAsPoint = reinterpret_cast<CQDELAdminPointObjectNew*>(&root);
    struct Case {
        CQDELAdminPointObjectNew* self;
        CQDELAdminPointObjectNew* candidate;
        int want;
    };
    // A result of 1 accepts the candidate and 4 refuses it. No candidate and the point itself are
    // accepted. Being derived from the control point is not enough: a time point is refused by a
    // plain point and the other way round, because the classes must match exactly.
    const Case cases[] = {
        {&plain, nullptr, 1},       {&plain, &otherPlain, 1}, {&plain, &plain, 1},       {&plain, &time, 4},
        {&time, &plain, 4},         {&time, &otherTime, 1},   {&time, &timeTemplate, 4}, {&plain, &timeTemplate, 4},
        {&plain, columnAsPoint, 4}, {&plain, rootAsPoint, 4},
    };
    for (const Case& c : cases) {
        // The parent and the child check must give the same answer for each pair; on failure the
        // row's index in the table is printed.
        EXPECT_EQ(c.self->CheckParentViewPoint(c.candidate), c.want) << &c - cases;
        EXPECT_EQ(c.self->CheckChildViewPoint(c.candidate), c.want) << &c - cases;
    }
}

TEST(AdminPointState, TheDescriptionRecordOwnsItsRelatedControlPoints) {
    int destroyed = 0;
    auto* point = new PointProbe();
    // Deleting when there is no record must do nothing, even twice in a row.
    point->DeleteControlPointInfo();
    point->DeleteControlPointInfo();
    point->CreateControlPointInfo();
    QDEO_ControlPointInfo* first = point->GetControlPointInfoPtr();
    ASSERT_NE(first, nullptr);
    // The related pointers have to start as null, because deleting the record destroys whatever
    // they point to.
    EXPECT_EQ(first->m_pRelated1, nullptr);
    EXPECT_EQ(first->m_pRelated2, nullptr);
    first->m_strName = "first";
    first->m_pRelated1 = new CountedPoint(&destroyed);
    first->m_pRelated2 = new CountedPoint(&destroyed);

    // Creating again replaces the record: the old one goes together with its two related points,
    // so `first` must not be used after this line.
    point->CreateControlPointInfo();
    EXPECT_EQ(destroyed, 2);
    QDEO_ControlPointInfo* second = point->GetControlPointInfoPtr();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_strName.bytes(), "");
    // Just one of the two related points is set this time, so deletion has to cope with the other
    // being null; the count rises from 2 to 3.
    second->m_pRelated2 = new CountedPoint(&destroyed);
    point->DeleteControlPointInfo();
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(point->GetControlPointInfoPtr(), nullptr);
    point->DeleteControlPointInfo();

    point->CreateControlPointInfo();
    // This record is left for the point's destructor to release, which brings the count from 3 to
    // 4.
    point->GetControlPointInfoPtr()->m_pRelated1 = new CountedPoint(&destroyed);
    delete point;
    EXPECT_EQ(destroyed, 4);
}

} // namespace
