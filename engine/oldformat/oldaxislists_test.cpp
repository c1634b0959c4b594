// The old column, row and time-span lists: the split of version-1 time control points, the dropped
// unnamed time point, the records' versions and the conversions with their links and empty slots.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "document/lists.h"
#include "mfc_archive.h"
#include "oldaxislists.h"
#include "records_test_support.h"

namespace {

using lum_oldformat::testing::Rec;

// Checks the column, row and time-span lists against records that an outside encoder produced. A
// test reads a record by name into a list, looks at the control points, the display columns and
// the links between them, and may then write the list or convert it to the current class and back.
// These two templates carry the reads and writes, so the list type is deduced from the argument.
// The fixture skips its tests when the encoder gave no records.
template <class List> void ReadInto(List& list, const std::string& bytes) {
    lum_oldformat::testing::ReadEmbedded(list, bytes);
}
template <class List> std::string Written(List& list) {
    return lum_oldformat::testing::WriteEmbedded(list);
}

class OldAxisListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (lum_oldformat::testing::Encoded().empty())
            GTEST_SKIP() << "python3 did not run the encoder";
    }
};

// Uses at(), so a point without a display column throws in the test instead of reading past the
// end.
std::uint32_t IdOf(const CQDELAdminPointObject* point) {
    return point->m_columns.at(0)->m_id;
}

TEST_F(OldAxisListsTest, AVersionOneTimePointSplitsIntoAChainByDisplayColumnId) {
    CQDEPRowList rows;
    ReadInto(rows, Rec("rec_lrt_v1_split"));
    ASSERT_EQ(rows.m_points.size(), 3u);
    ASSERT_EQ(rows.m_columns.size(), 3u);
    // Points keep the order of the entries, while the chain runs by falling id: 30 at the head,
    // then 20, then 10. Position 1 is therefore the tail of the chain.
    const std::uint32_t order[] = {30, 10, 20};
    for (int i = 0; i < 3; ++i) {
        const CQDELAdminPointObject* point = rows.m_points[i];
        ASSERT_NE(dynamic_cast<const CQDELTimePointObject*>(point), nullptr) << i;
        ASSERT_EQ(point->m_columns.size(), 1u) << i;
        EXPECT_EQ(IdOf(point), order[i]) << "the entry order";
        EXPECT_EQ(rows.m_columns[i]->m_owner, point) << i;
    }
    CQDELAdminPointObject* p30 = rows.m_points[0];
    CQDELAdminPointObject* p10 = rows.m_points[1];
    CQDELAdminPointObject* p20 = rows.m_points[2];
    EXPECT_EQ(p30->m_child, p20);
    EXPECT_EQ(p20->m_parent, p30);
    EXPECT_EQ(p20->m_child, p10);
    EXPECT_EQ(p10->m_parent, p20);
    EXPECT_EQ(p30->m_parent, nullptr);
    EXPECT_EQ(p10->m_child, nullptr);

    // Written (version 2) and read back, the chain stays.
    CQDEPRowList again;
    ReadInto(again, Written(rows));
    ASSERT_EQ(again.m_points.size(), 3u);
    EXPECT_EQ(again.m_points[0]->m_child, again.m_points[2]);
    EXPECT_EQ(again.m_points[2]->m_child, again.m_points[1]);
    EXPECT_EQ(again.m_points[1]->m_parent, again.m_points[2]);

    // Ids 10, 10, 20: the rank below 20 has no point.
    CQDEPRowList shared;
    // The list owns this point, and the failing read has to delete it along with whatever it had
    // read itself.
    shared.m_points.push_back(new CQDELAdminPointObject);
    EXPECT_THROW(ReadInto(shared, Rec("rec_broken_lrt_v1_shared_id")), std::invalid_argument);
    EXPECT_TRUE(shared.m_points.empty());
    EXPECT_TRUE(shared.m_columns.empty());
}

TEST_F(OldAxisListsTest, AnUnnamedVersionOneTimePointIsDroppedAndItsNeighboursLinked) {
    CQDEPColumnList columns;
    ReadInto(columns, Rec("rec_lct_v1_orphan"));
    ASSERT_EQ(columns.m_points.size(), 2u);
    CQDELAdminPointObject* a = columns.m_points[0];
    CQDELAdminPointObject* b = columns.m_points[1];
    EXPECT_EQ(a->m_viewPointId, 1u);
    EXPECT_EQ(b->m_viewPointId, 3u);
    EXPECT_EQ(a->m_child, b);
    EXPECT_EQ(b->m_parent, a);

    // To the current list and back: the links come back from the view-point ids.
    CQDEPColumnListNew current;
    columns.CopyToCQDEPColumnList(&current);
    CQDEPColumnList back;
    back.CopyFromCQDEPColumnList(&current);
    ASSERT_EQ(back.m_points.size(), 2u);
    EXPECT_EQ(back.m_points[0]->m_child, back.m_points[1]);
    EXPECT_EQ(back.m_points[1]->m_parent, back.m_points[0]);
    ASSERT_EQ(back.m_columns.size(), 2u);
    // The second column must hang on the second point of the new list, not on a point of the list
    // it came from.
    EXPECT_EQ(back.m_columns[1]->m_owner, back.m_points[1]) << "matched by owner and id";
    EXPECT_EQ(Written(back), Written(columns));
}

TEST_F(OldAxisListsTest, ATimeSpanRecordCarriesVersionElevenAndItsKind) {
    CQDEPTimeSpanList spans;
    ReadInto(spans, Rec("rec_tct11"));
    EXPECT_EQ(spans.m_kind, 3);
    ASSERT_EQ(spans.m_points.size(), 1u);
    spans.SetSaveCatalogVersion(10);
    EXPECT_EQ(Written(spans), Rec("rec_tct11"));
    // Control points change their record versions at catalog version 10, so for 5 only the start
    // of the record, with its tag and version, is compared.
    spans.SetSaveCatalogVersion(5);
    EXPECT_EQ(Written(spans).substr(0, 10), Rec("rec_tct11").substr(0, 10)) << "whatever the catalog version";
}

TEST_F(OldAxisListsTest, AViewPointIdAbove65535LeavesAnEmptySlotThatIsWrittenAsNull) {
    CQDEPTimeSpanList spans;
    ReadInto(spans, Rec("rec_tct11"));
    // The low 16 bits of 70000 are 70000 - 65536 = 4464, an id that no point in this list has.
    spans.m_points[0]->m_viewPointId = 70000;
    CQDEPTimeSpanListNew current;
    spans.CopyToCQDEPTimeSpanList(&current);
    CQDEPTimeSpanList back;
    back.CopyFromCQDEPTimeSpanList(&current);
    EXPECT_EQ(back.m_kind, 3);
    ASSERT_EQ(back.m_columns.size(), 1u);
    EXPECT_EQ(back.m_columns[0], nullptr) << "no point of the low 16 bits of 70000";
    CQDEPTimeSpanList reread;
    ReadInto(reread, Written(back));
    ASSERT_EQ(reread.m_columns.size(), 1u);
    EXPECT_EQ(reread.m_columns[0], nullptr);
    // Only the column slot is empty; the point itself survives the conversion and the second read.
    EXPECT_EQ(reread.m_points.size(), 1u);
}

TEST_F(OldAxisListsTest, AWrongTagLeavesTheListAndEntriesOutsideTheListAreRefused) {
    CQDEPColumnList columns;
    columns.m_points.push_back(new CQDELAdminPointObject);
    // The row record under the column tag: refused before anything changes.
    try {
        ReadInto(columns, Rec("rec_lrt_v1_split"));
        ADD_FAILURE() << "read";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
    }
    // The point put in beforehand is still there, because the tag is checked before the old
    // contents are deleted.
    EXPECT_EQ(columns.m_points.size(), 1u);
    CQDELAdminPointObject* point = nullptr;
    // With one point, index 5 is cut back to index 0.
    columns.GetObjectA(5, &point);
    EXPECT_EQ(point, columns.m_points[0]) << "past the end gives the last";
    CQDEPColumnList empty;
    EXPECT_THROW(empty.GetObjectA(0, &point), std::invalid_argument);
}

} // namespace
