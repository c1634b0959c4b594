// The categories of the column heads as the page answers them from the executed command: 32-bit ids
// read as signed values, so that "no category" is -1 on every platform.
#include <gtest/gtest.h>

#include "docpage_output_test_support.h"

namespace {

using lumo::testing::CrossShape;
using lumo::testing::PageShape;

class DocPageColumnIdsTest : public lumo::testing::PageOutputTest {};

TEST_F(DocPageColumnIdsTest, ColumnCategoriesAreSignedThirtyTwoBitIds) {
    PageShape shape = CrossShape();
    shape.repeats = {11, 0x80000000u, 13, 0};
    ASSERT_TRUE(Run(shape));
    struct Case {
        int level;
        long repeat;
        long id;
    } const cases[] = {
        {0, 0, 11},  {0, 1, -2147483648L}, // the top bit is the sign of a 32-bit id
        {0, 3, 0},                         // the total
        {0, 4, -1},                        // past the repeats
        {0, -1, -1}, {1, 0, -1},           // past the column heads
        {-1, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Page()->GetIdCate(COLTYPE_COLUMN, c.level, c.repeat), c.id) << c.level << "/" << c.repeat;
}

} // namespace
