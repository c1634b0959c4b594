// Every search fixture gives the same result files, hit counts and result codes whatever the
// engine's thread count (QEVA_MAX_THREADS).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "qevasrc/qevaThreads.h"
#include "selsrc/selRunTestSupport.h"

namespace {

using sel::testing::RunHarness;

std::string ThreadTestData(const std::string& name) {
    return std::string(QV_SOURCE_DIR) + "/selsrc/testdata/" + name;
}

struct ThreadRun {
    int rc = 0;
    std::vector<std::string> outs;
    std::vector<int64_t> hits;
};

struct ThreadFixture {
    int32_t type;
    std::vector<std::string> inputs;
    std::string schema;
    std::vector<std::string> queries;
};

ThreadRun RunAt(const ThreadFixture& f, const char* threads) {
    setenv(QEVA_THREADS_VARIABLE, threads, 1);
    RunHarness h(f.type);
    for (const std::string& q : f.queries)
        h.Add(q);
    ThreadRun r;
    r.rc = h.Run(f.inputs, f.schema);
    for (size_t i = 0; i < f.queries.size(); ++i) {
        r.outs.push_back(h.Out(i + 1));
        r.hits.push_back(h.Hits(i));
    }
    unsetenv(QEVA_THREADS_VARIABLE);
    return r;
}

TEST(SelThreads, FixturesGiveTheSameBytesAtOneAndFourThreads) {
    const std::vector<ThreadFixture> fixtures = {
        {SEL_INPUT_CSV,
         {ThreadTestData("data.csv")},
         "",
         {"$user == 'alice'", "$msg = 'hi'", "$_ = 'lines'", "$user != 'bob'", "$date > 2024", "$msg = 'disk&full'"}},
        {SEL_INPUT_CSV,
         {ThreadTestData("schema_data1.csv"), ThreadTestData("schema_data2.csv")},
         ThreadTestData("schema.csv"),
         {"$_ = 'a'", "$_ != 'zz'"}},
        {SEL_INPUT_XML,
         {ThreadTestData("records.xml"), ThreadTestData("second.xml")},
         "",
         {"/r/msg = 'disk'", "/r/size > -10", "// = 'full'", "/r/msg/text() == 'cpu'", "/r{/msg = 'disk' AND /size = 12}"}},
        {SEL_INPUT_XML,
         {std::string(QV_SOURCE_DIR) + "/samples/query/events.xml"},
         "",
         {"/event/msg/text() = 'disk'", "/event/kind == 'error' AND /event/size = 0", "/event/user != 'alice'"}},
        {SEL_INPUT_CSV,
         {std::string(QV_SOURCE_DIR) + "/samples/query/access.csv"},
         "",
         {"$user == 'root'", "$action = 'error' AND $host == 'srv2'", "$_ = 'disk&full'", "$bytes >= 4096"}},
    };
    for (const ThreadFixture& f : fixtures) {
        const ThreadRun one = RunAt(f, "1");
        const ThreadRun four = RunAt(f, "4");
        EXPECT_EQ(one.rc, 0) << f.queries.front();
        EXPECT_EQ(one.rc, four.rc) << f.queries.front();
        EXPECT_EQ(one.outs, four.outs) << f.queries.front();
        EXPECT_EQ(one.hits, four.hits) << f.queries.front();
    }
}

} // namespace
