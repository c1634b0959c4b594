// Every search fixture gives the same result files, hit counts and result codes whatever the
// engine's thread count (QEVA_MAX_THREADS).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "qevasrc/qevaThreads.h"
#include "selsrc/selRunTestSupport.h"
#include "selsrc/selScan.h"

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
         {"/r/msg = 'disk'", "/r/size > -10", "// = 'full'", "/r/msg/text() == 'cpu'",
          "/r{/msg = 'disk' AND /size = 12}"}},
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

// Files parsed in pieces of a few hundred bytes on four threads: quoted fields with line ends,
// doubled quotes and commas across the pieces' first guesses, and one fault (or none) somewhere,
// give the bytes, counts, codes and messages of the single-threaded parse.
TEST(SelThreads, PiecesOnFourThreadsGiveTheSingleThreadedParse) {
    uint64_t seed = 0x9E3779B97F4A7C15ULL;
    auto next = [&seed](uint32_t n) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(seed >> 33) % n;
    };
    const std::vector<std::string> faults = {"", "x\"y", "\x01", "a,b", "!\"open", "!\"ab\"x", ""};
    const std::vector<std::string> queries = {"$b = 'kw1'",
                                              "$c > 500",
                                              "$a != 'v1'",
                                              "$b = 'q' AND $c < 100",
                                              "$_ = 'y'",
                                              "$a == '17' AND $c >= 900",
                                              "$b = '[21,71]' OR $a == '5'",
                                              "%6 OR %7"};
    for (int file = 0; file < 14; ++file) {
        const std::string end = file % 2 == 1 ? "\r\n" : "\n";
        std::string csv = "a,b,c" + end;
        const std::string& fault = faults[static_cast<size_t>(file) % faults.size()];
        const uint32_t faultAt = next(400);
        for (uint32_t r = 0; r < 400; ++r) {
            std::string f[3];
            for (std::string& x : f) {
                switch (next(6)) {
                case 0:
                    x = "\"q" + std::string(next(30), 'x') + "\"\"y, z" + end + "w\"";
                    break;
                case 1:
                    x = "kw1";
                    break;
                default:
                    x = std::to_string(next(1000));
                }
            }
            if (r == faultAt && !fault.empty())
                f[next(3)] = fault[0] == '!' ? fault.substr(1) : f[0] + fault;
            csv += f[0] + "," + f[1] + "," + f[2] + end;
        }
        std::vector<std::string> outs[2];
        std::vector<int64_t> hits[2];
        int rc[2] = {0, 0};
        std::string text[2];
        for (int run = 0; run < 2; ++run) {
            setenv(QEVA_THREADS_VARIABLE, run == 0 ? "1" : "4", 1);
            selParallelPieceSizes(200 + 37 * file, 1000);
            RunHarness h(SEL_INPUT_CSV);
            for (const std::string& q : queries)
                h.Add(q);
            rc[run] = h.Run({h.Input("in.csv", csv)});
            selParallelPieceSizes(0, 0);
            unsetenv(QEVA_THREADS_VARIABLE);
            if (rc[run] != 0) {
                text[run] = h.t.text();
                const std::string folder = h.dir.Path("");
                for (size_t at; (at = text[run].find(folder)) != std::string::npos;)
                    text[run].replace(at, folder.size(), "<folder>/");
                continue;
            }
            for (size_t i = 0; i < queries.size(); ++i) {
                outs[run].push_back(h.Out(i + 1));
                hits[run].push_back(h.Hits(i));
            }
        }
        EXPECT_EQ(rc[0], rc[1]) << file;
        EXPECT_EQ(text[0], text[1]) << file;
        EXPECT_EQ(outs[0], outs[1]) << file;
        EXPECT_EQ(hits[0], hits[1]) << file;
    }
}

} // namespace
