// The work-file line of a CSV record: every bucket column's raw text in quotes, doubled quotes
// doubled again, and the line buffer growing by whole steps (its capacity is part of the
// distribution pass's memory figure).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "anasrc/t_bucket.h"
#include "anasrc/t_csvr.h"
#include "qevasrc/qevaTestContext.h"

namespace {

struct Field {
    std::string text; // as the reader leaves it: one quote for a doubled one
    int32_t marks;
};

struct LineCase {
    const char* name;
    std::vector<Field> fields; // columns a, b, c of the record
    std::string line;
    int32_t capacity;
};

TEST(BucketLine, ColumnsInQuotesAndTheBufferInSteps) {
    // Group items $a and $c, work items sum($b), a second $a (shares column 0), count() (none),
    // and $z that the input lacks.
    GroupDef group{};
    group.count = 2;
    group.items[0] = GroupItemDef{};
    group.items[0].ref = "a";
    group.items[0].refLength = 1;
    group.items[0].column = 0;
    group.items[1] = GroupItemDef{};
    group.items[1].ref = "c";
    group.items[1].refLength = 1;
    group.items[1].column = 2;
    char a[] = "a", b[] = "b", z[] = "z";
    ExistingItem items[4] = {{EXIST_SUM, 1, b, 1, 0, -1},
                             {EXIST_SUM, 0, a, 1, 1, -1},
                             {EXIST_COUNT_ALL, -1, nullptr, 0, 2, -1},
                             {EXIST_SUM, -1, z, 1, 3, -1}};
    ExistingInfo existing{4, 4, items};
    AnalyzeFormulaInfo info{};
    info.group = &group;
    info.existing = &existing;
    BucketRun run{};
    ttlNumberBucketColumns(&info, &run);
    ASSERT_EQ(run.columns, 4); // a, c, b, z

    const std::string big(1500, 'x');
    const LineCase cases[] = {
        {"plain", {{"ab", 0}, {"12", 0}, {"k", 0}}, "\"ab\",\"k\",\"12\",\"\"\n", 1024},
        {"doubled quotes", {{"q\"t\"", 3}, {"\"", 3}, {"", 0}}, "\"q\"\"t\"\"\",\"\",\"\"\"\",\"\"\n", 1024},
        {"escapes only", {{"a&<b", 2}, {"1", 0}, {"x,y", 0}}, "\"a&<b\",\"x,y\",\"1\",\"\"\n", 1024},
        {"past one step",
         {{big, 0}, {"1", 0}, {"\"" + big, 3}},
         "\"" + big + "\",\"\"\"" + big + "\",\"1\",\"\"\n",
         3072},
        {"shorter again", {{"s", 0}, {"2", 0}, {"t", 0}}, "\"s\",\"t\",\"2\",\"\"\n", 3072},
    };
    qeva::testing::TestContext context("", "analyze");
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        std::vector<CsvField> fields;
        for (const Field& f : c.fields) {
            CsvField field{};
            field.offset = static_cast<int32_t>(text.size());
            field.length = static_cast<int32_t>(f.text.size());
            field.marks = f.marks;
            fields.push_back(field);
            text += f.text;
        }
        CsvFieldTable table{static_cast<int32_t>(fields.size()),
                            text.data(),
                            static_cast<int32_t>(text.size()),
                            text.data(),
                            static_cast<int32_t>(text.size()),
                            fields.data(),
                            0};
        int64_t length = ttlBucketLine(&run, &info, &table, &context.ctx);
        ASSERT_EQ(length, static_cast<int64_t>(c.line.size()));
        EXPECT_EQ(std::string(run.line, static_cast<size_t>(length)), c.line);
        EXPECT_EQ(run.line[length], '\0');
        EXPECT_EQ(run.lineCapacity, c.capacity);
    }
    std::free(run.line);
}

} // namespace
