// The time point's assignment, and what the split of a version-1 list makes of a point read from a
// newer "LTPO" record.
#include <gtest/gtest.h>

#include <string>

#include "document/lists.h"
#include "objects/timepoint.h"
#include "oldaxislists.h"
#include "oldcontrolpoint.h"
#include "olddisplaycol.h"
#include "oldformat_access.h"
#include "records_test_support.h"

namespace {

using lum_oldformat::Strings;
using lum_oldformat::testing::Rec;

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
