// The operations of the old control points and lists that hand their contents out in the platform's
// arrays: display columns, categories and conditions, view-point links and document, closing-date
// objects, the lists' points and columns; the time point's assignment, and what the split of a
// version-1 list makes of a point read from a newer "LTPO" record.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "document/lists.h"
#include "mfc_array.h"
#include "objects/timepoint.h"
#include "oldaxislists.h"
#include "oldcontrolpoint.h"
#include "olddisplaycol.h"
#include "oldformat_access.h"
#include "records_test_support.h"

namespace {

using lum_oldformat::Strings;
using lum_oldformat::Words;
using lum_oldformat::testing::Rec;

CZovEdizSession* FakeSession(void* anything) {
    return reinterpret_cast<CZovEdizSession*>(anything); // only compared, never used
}
CZovEdizDoc* FakeDocument(void* anything) {
    return reinterpret_cast<CZovEdizDoc*>(anything);
}

CQDELDisprayColObject* Column(CQDELAdminPointObject& owner, std::uint32_t id, Strings labels = {}) {
    auto* column = new CQDELDisprayColObject;
    column->SetData(id, "C" + std::to_string(id), 1, &owner);
    column->m_labels = std::move(labels);
    owner.AddDispray(column);
    return column;
}

CQDELCloseObject* Close(CQDELTimePointObject& owner, const char* table) {
    auto* close = new CQDELCloseObject;
    close->m_parentTable = table;
    close->SetTimeObject(&owner);
    owner.AddCloseObject(close);
    return close;
}

TEST(OldPointOperationsTest, DisplayColumnsAreHandedOutAndGivenUpWithoutBeingDeleted) {
    CQDELAdminPointObject point;
    CQDELDisprayColObject* first = Column(point, 1);
    CQDELDisprayColObject* second = Column(point, 2);
    CObArray columns;
    columns.Add(nullptr); // emptied first
    EXPECT_EQ(point.GetDispray(&columns), 2);
    ASSERT_EQ(columns.GetSize(), 2);
    EXPECT_EQ(columns[0], first);
    EXPECT_EQ(columns[1], second);
    EXPECT_EQ(point.m_columns.size(), 2u) << "still the point's";

    point.RemoveDisplayAll();
    EXPECT_EQ(point.GetDispray(&columns), 0);
    EXPECT_EQ(columns.GetSize(), 0);
    // The columns were given up, not deleted: a new owner takes them (and deletes them at its end).
    CQDELAdminPointObject taker;
    EXPECT_EQ(taker.AddDispray(first), 1);
    EXPECT_EQ(taker.AddDispray(second), 2);
    EXPECT_EQ(taker.m_columns[1]->GetId(), 2);
}

TEST(OldPointOperationsTest, CategoryAndConditionInfoCopyTheListsAndTheLabelsInUse) {
    CQDELAdminPointObject point;
    point.m_categoryIds = {100, 200, 300};
    point.m_categoryPositions = {5, 0xFFFFFFFE, 7};
    Column(point, 1, {"x"});
    CQDELDisprayColObject* shown = Column(point, 2, {"a", "b", "c"});
    point.m_displayIndex = 1;

    CDWordArray ids;
    CDWordArray positions;
    ids.Add(9);
    std::string unused;
    EXPECT_EQ(point.GetCategoryInfo(&ids, &positions, 0, unused, 0), 1);
    ASSERT_EQ(ids.GetSize(), 3);
    EXPECT_EQ(ids[2], 300u);
    ASSERT_EQ(positions.GetSize(), 3);
    EXPECT_EQ(positions[1], 0xFFFFFFFEu);

    // Positions not chosen yet: one per category, all by the flag; chosen ones stay as they are.
    struct Case {
        Words before;
        int flag;
        Words after;
    } const cases[] = {{{}, 1, {1, 1, 1}}, {{}, 0, {0, 0, 0}}, {{0, 1, 0}, 1, {0, 1, 0}}};
    for (const Case& c : cases) {
        point.m_condPositions = c.before;
        CDWordArray condIds;
        CWordArray condPositions;
        CPtrArray labels;
        labels.Add(nullptr);
        EXPECT_EQ(point.GetCondInfo(&condIds, &condPositions, &labels, c.flag, unused, 0), 1);
        EXPECT_EQ(point.m_condPositions, c.after) << "the point keeps what was filled in";
        ASSERT_EQ(condIds.GetSize(), 3);
        EXPECT_EQ(condIds[0], 100u);
        ASSERT_EQ(condPositions.GetSize(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(condPositions[i], c.after[static_cast<std::size_t>(i)]);
        ASSERT_EQ(labels.GetSize(), 3) << "the labels of the column at the display index";
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(labels[i], &shown->m_labels[static_cast<std::size_t>(i)]);
    }

    point.m_displayIndex = 2;
    CDWordArray condIds;
    CWordArray condPositions;
    CPtrArray labels;
    EXPECT_THROW(point.GetCondInfo(&condIds, &condPositions, &labels, 0, unused, 0), std::invalid_argument)
        << "a display index beyond the display columns";
}

TEST(OldPointOperationsTest, LinksAndDocumentAreReadAndSetThroughTheirAccessors) {
    int documentStandIn = 0;
    CQDELAdminPointObject parent(nullptr, FakeDocument(&documentStandIn));
    CQDELAdminPointObject child;
    EXPECT_EQ(parent.GetDocument(), FakeDocument(&documentStandIn));
    EXPECT_EQ(child.GetDocument(), nullptr);
    EXPECT_EQ(child.GetParentViewPoint(), nullptr);
    EXPECT_EQ(parent.GetChildViewPoint(), nullptr);
    parent.SetChildViewPoint(&child);
    child.SetParentViewPoint(&parent);
    EXPECT_EQ(parent.GetChildViewPoint(), &child);
    EXPECT_EQ(child.GetParentViewPoint(), &parent);
    EXPECT_EQ(parent.GetParentViewPoint(), nullptr);
    EXPECT_EQ(child.GetChildViewPoint(), nullptr);
    CQDELTimePointObject time(nullptr, FakeDocument(&documentStandIn));
    EXPECT_EQ(time.GetDocument(), nullptr) << "a time point keeps no document";
}

TEST(OldPointOperationsTest, ClosingDateObjectsAreHandedOutStillTheTimePoints) {
    CQDELTimePointObject time;
    CQDELCloseObject* first = Close(time, "S1.T1");
    CQDELCloseObject* second = Close(time, "S1.T2");
    CObArray objects;
    objects.Add(nullptr);
    time.GetCloseObject(&objects);
    ASSERT_EQ(objects.GetSize(), 2);
    EXPECT_EQ(objects[0], first);
    EXPECT_EQ(objects[1], second);
    EXPECT_EQ(time.m_closeObjects.size(), 2u);
}

// The assignment copies the base, the periods and the use index and makes closing-date objects of its
// own; the calendar types and the version of the record read stay the target's.
TEST(OldPointOperationsTest, TheTimePointAssignmentCopiesWhatItListsAndOwnsItsCopies) {
    CQDELTimePointObject from;
    from.m_viewPointId = 9;
    Column(from, 4);
    from.SetDateAgg(DICDateInfo{1, 1, 2024, 4, 1, {}}, DICDateInfo{1, 1, 2025, 3, 31, {}});
    from.m_condAll = 2;
    from.m_relCondFrom.month = 3;
    from.m_useIndex = 1;
    Close(from, "S1.T1");
    Close(from, "S1.T2")->m_use = 1;
    from.m_calendar1 = 3;
    from.m_calendar2 = 4;
    from.m_versionRead = 4;

    CQDELTimePointObject to;
    Close(to, "OLD"); // replaced
    to = from;
    EXPECT_EQ(to.m_viewPointId, 9u);
    ASSERT_EQ(to.m_columns.size(), 1u);
    EXPECT_NE(to.m_columns[0], from.m_columns[0]);
    EXPECT_EQ(to.m_columns[0]->m_owner, &to);
    EXPECT_EQ(to.m_aggSet, 1u);
    EXPECT_EQ(to.m_aggTo.year, 2025);
    EXPECT_EQ(to.m_condAll, 2u);
    EXPECT_EQ(to.m_relCondFrom.month, 3);
    EXPECT_EQ(to.m_useIndex, 1);
    ASSERT_EQ(to.m_closeObjects.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NE(to.m_closeObjects[i], from.m_closeObjects[i]) << "a copy of its own";
        EXPECT_EQ(to.m_closeObjects[i]->m_parentTable, from.m_closeObjects[i]->m_parentTable);
        EXPECT_EQ(to.m_closeObjects[i]->m_timePoint, &to);
    }
    EXPECT_EQ(to.m_calendar1, 0u);
    EXPECT_EQ(to.m_calendar2, 0u);
    EXPECT_EQ(to.m_versionRead, 0u) << "a copy is no point read from a record";

    // Through the base's reference the same.
    CQDELTimePointObject viaBase;
    static_cast<CQDELAdminPointObject&>(viaBase) = from;
    EXPECT_EQ(viaBase.m_closeObjects.size(), 2u);
    EXPECT_EQ(viaBase.m_versionRead, 0u);
}

class OldListOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (lum_oldformat::testing::Encoded().empty())
            GTEST_SKIP() << "python3 did not run the encoder";
    }
};

TEST_F(OldListOperationsTest, ListsHandOutTheirPointsAndColumnsAndTheirBindings) {
    CQDEPRowList rows;
    lum_oldformat::testing::ReadEmbedded(rows, Rec("rec_lrt_v1_split"));
    CObArray points;
    points.Add(nullptr);
    EXPECT_EQ(rows.GetViewPoint(&points), 3);
    CObArray columns;
    EXPECT_EQ(rows.GetDisplay(&columns), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(points[i], rows.m_points[static_cast<std::size_t>(i)]);
        EXPECT_EQ(columns[i], rows.m_columns[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(rows.GetSession(), nullptr);
    EXPECT_EQ(rows.GetDocument(), nullptr);
    int standIn = 0;
    rows.SetSession(FakeSession(&standIn));
    EXPECT_EQ(rows.GetSession(), FakeSession(&standIn));

    CQDEPColumnList empty;
    EXPECT_EQ(empty.GetViewPoint(&points), 0);
    EXPECT_EQ(points.GetSize(), 0);
    CQDEPTimeSpanList spans;
    lum_oldformat::testing::ReadEmbedded(spans, Rec("rec_tct11"));
    EXPECT_EQ(spans.GetDisplay(&columns), 1);
    EXPECT_EQ(columns[0], spans.m_columns[0]);
    rows.SetSession(nullptr);
}

// The points a version-1 list splits from one time point read from an "LTPO" record of version 4 are
// new points: they carry no record version (nor calendar types), so the current point made of them
// is treated as new.
TEST_F(OldListOperationsTest, PointsSplitFromAVersionFourTimePointCarryNoRecordVersion) {
    CQDEPRowList rows;
    lum_oldformat::testing::ReadEmbedded(rows, Rec("rec_lrt_v1_split"));
    ASSERT_EQ(rows.m_points.size(), 3u);
    for (const CQDELAdminPointObject* point : rows.m_points) {
        const auto* time = dynamic_cast<const CQDELTimePointObject*>(point);
        ASSERT_NE(time, nullptr);
        EXPECT_EQ(time->m_versionRead, 0u);
        EXPECT_EQ(time->m_calendar1, 0u);
        EXPECT_EQ(time->m_relAggFrom.form, 2) << "the periods are copied";
    }
    CQDEPRowListNew current;
    rows.CopyToCQDEPRowList(&current);
    ASSERT_EQ(current.GetAdminPointArray()->GetSize(), 3);
    for (int i = 0; i < 3; ++i) {
        const auto* made = static_cast<const CQDELTimePointObjectNew*>(current.GetAdminPointArray()->GetAt(i));
        CQDELTimePointObject back; // the current point's record version comes back with it
        back.m_versionRead = 9;
        OldFormatAccess::CopyFrom(back, *made);
        EXPECT_EQ(back.m_versionRead, 0u) << i;
    }

    // A version-2 list keeps the point as read: its record version stays.
    rows.SetSaveCatalogVersion(10);
    CQDEPRowList again;
    lum_oldformat::testing::ReadEmbedded(again, lum_oldformat::testing::WriteEmbedded(rows));
    ASSERT_EQ(again.m_points.size(), 3u);
    EXPECT_EQ(dynamic_cast<const CQDELTimePointObject*>(again.m_points[0])->m_versionRead, 4u);
}

} // namespace
