// Every search fixture gives the same result files, hit counts and result codes whatever the
// engine's thread count (QEVA_MAX_THREADS).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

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

// A CSV of many records whose quoted middle field holds commas and doubled quotes, and in every
// 5000th record a line end (which a piece may begin after, inside the field), with `end` as its
// line end and, when `defectAt` is not 0, a stray quote in that record.
std::string ManyRecords(int rows, const std::string& end, int defectAt) {
    uint64_t seed = 0x2545F4914F6CDD1DULL;
    auto next = [&seed](uint32_t n) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(seed >> 33) % n;
    };
    std::string csv = "a,b,c" + end;
    for (int r = 1; r <= rows; ++r) {
        std::string b;
        switch (r % 5000 == 0 ? 0 : 1 + next(3)) {
        case 0:
            b = "\"x, \"\"y\"\"" + end + "z\"";
            break;
        case 1:
            b = "\"x, \"\"y\"\", z\"";
            break;
        case 2:
            b = "\"w" + std::string(next(20), 'v') + "\"";
            break;
        default:
            b = "kw" + std::to_string(next(50));
        }
        if (r == defectAt)
            b = "a\"b";
        csv += std::to_string(next(100)) + "," + b + "," + std::to_string(next(1000)) + end;
    }
    return csv;
}

// Many outputs whose hits are many and large enough to be written on threads, in batches behind
// the hand-over and at the end, give the bytes, counts, codes, messages and trace of the
// single-threaded run: with the line feed after each record or apart from it, with writes that
// fail from some size on (the larger half of the outputs grow too large, some of them in writes behind the hand-over;
// or only the largest, in the last writes of the hits the threads still hold)
// and with a defect late in the file, alone and after such failures.
TEST(SelThreads, ManyOutputsWrittenOnThreadsGiveTheSingleThreadedRun) {
    struct Case {
        const char* name;
        std::string end;
        int32_t lineFeedMode;
        rlim_t sizeLimit; // 0: none
        int defectAt;     // 0: none
    };
    constexpr int kRows = 60000;
    constexpr rlim_t kLimit = 500000;
    const std::vector<Case> cases = {
        {"lf", "\n", 0, 0, 0},
        {"crlf", "\r\n", 1, 0, 0},
        {"lf-out-crlf", "\n", 1, 0, 0},
        {"size-limit", "\n", 0, kLimit, 0},
        {"size-limit-at-the-end", "\n", 0, 1000000, 0},
        {"defect", "\n", 0, 0, kRows - 100},
        {"size-limit-then-defect", "\n", 0, kLimit, kRows - 100},
    };
    for (const Case& c : cases) {
        const std::string csv = ManyRecords(kRows, c.end, c.defectAt);
        ThreadRun runs[2];
        std::string text[2];
        std::string trace[2];
        for (int run = 0; run < 2; ++run) {
            setenv(QEVA_THREADS_VARIABLE, run == 0 ? "1" : "4", 1);
            selParallelPieceSizes(4096, 100000);
            RunHarness h(SEL_INPUT_CSV, c.lineFeedMode);
            for (int k = 0; k < 24; ++k)
                h.Add("$c < " + std::to_string((k + 1) * 40));
            const std::string input = h.Input("in.csv", csv);
            struct rlimit before {};
            getrlimit(RLIMIT_FSIZE, &before);
            void (*handler)(int) = SIG_DFL;
            if (c.sizeLimit != 0) {
                handler = signal(SIGXFSZ, SIG_IGN);
                struct rlimit limit = before;
                limit.rlim_cur = c.sizeLimit;
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            runs[run].rc = h.Run({input});
            if (c.sizeLimit != 0) {
                setrlimit(RLIMIT_FSIZE, &before);
                signal(SIGXFSZ, handler);
            }
            selParallelPieceSizes(0, 0);
            unsetenv(QEVA_THREADS_VARIABLE);
            text[run] = h.t.text();
            trace[run] = h.t.trace();
            const std::string folder = h.dir.Path("");
            for (size_t at; (at = text[run].find(folder)) != std::string::npos;)
                text[run].replace(at, folder.size(), "<folder>/");
            for (size_t i = 0; i < 24; ++i) {
                runs[run].outs.push_back(h.Out(i + 1));
                runs[run].hits.push_back(h.Hits(i));
            }
        }
        EXPECT_EQ(runs[0].rc, c.sizeLimit == 0 && c.defectAt == 0 ? 0 : runs[0].rc) << c.name;
        EXPECT_NE(runs[0].rc == 0, c.sizeLimit != 0 || c.defectAt != 0) << c.name;
        EXPECT_EQ(runs[0].rc, runs[1].rc) << c.name;
        EXPECT_EQ(text[0], text[1]) << c.name;
        EXPECT_EQ(trace[0], trace[1]) << c.name;
        EXPECT_TRUE(runs[0].outs == runs[1].outs) << c.name;
        EXPECT_EQ(runs[0].hits, runs[1].hits) << c.name;
    }
}

// Shift_JIS and EUC records in which a keyword's bytes stand alone, inside a character (Shift_JIS
// 0x83 0x41 is one character whose second byte is 'A') or across two (EUC 0xA1 0xA2 0xA4 0xB0),
// parsed in pieces of a few hundred bytes on four threads (a query without the keyword makes the
// run parse every record): the hits, counts and bytes of the single-threaded parse, which finds
// the keyword alone only.
TEST(SelThreads, MultibyteRecordsOnFourThreadsGiveTheSingleThreadedParse) {
    struct Case {
        const char* name;
        int32_t code;
        std::string keyword;
        std::string inside; // the keyword's bytes, not as its characters
    };
    const std::vector<Case> cases = {
        {"sjis", SEL_CODE_SJIS, "AB",
         "\x83"
         "AB"},
        {"euc", SEL_CODE_EUC, "\xA2\xA4", "\xA1\xA2\xA4\xB0"},
    };
    for (const Case& c : cases) {
        std::string csv = "a,b,c\n";
        int64_t alone = 0;
        for (int r = 0; r < 3000; ++r) {
            const bool hit = r % 3 == 0;
            alone += hit ? 1 : 0;
            csv += std::to_string(r) + "," + (hit ? c.keyword : c.inside) + "," + std::to_string(r % 1000) + "\n";
        }
        const std::vector<std::string> queries = {"$b = '" + c.keyword + "'", "$_ = '" + c.keyword + "'", "$c > 500"};
        ThreadRun runs[2];
        for (int run = 0; run < 2; ++run) {
            setenv(QEVA_THREADS_VARIABLE, run == 0 ? "1" : "4", 1);
            selParallelPieceSizes(300, 1000);
            RunHarness h(SEL_INPUT_CSV);
            h.options.charCode = c.code;
            for (const std::string& q : queries)
                h.Add(q);
            runs[run].rc = h.Run({h.Input("in.csv", csv)});
            selParallelPieceSizes(0, 0);
            unsetenv(QEVA_THREADS_VARIABLE);
            for (size_t i = 0; i < queries.size(); ++i) {
                runs[run].outs.push_back(h.Out(i + 1));
                runs[run].hits.push_back(h.Hits(i));
            }
        }
        EXPECT_EQ(runs[0].rc, 0) << c.name;
        EXPECT_EQ(runs[0].hits[0], alone) << c.name;
        EXPECT_EQ(runs[0].hits[1], alone) << c.name;
        EXPECT_EQ(runs[0].rc, runs[1].rc) << c.name;
        EXPECT_EQ(runs[0].outs, runs[1].outs) << c.name;
        EXPECT_EQ(runs[0].hits, runs[1].hits) << c.name;
    }
}

} // namespace
