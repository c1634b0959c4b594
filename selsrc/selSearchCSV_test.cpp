// CSV search runs: fields and lines, the label line by write mode, schema files and defects.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "qevasrc/qevaThreads.h"
#include "selsrc/selComFunc.h"
#include "selsrc/selIntegrateLogic.h"
#include "selsrc/selRunTestSupport.h"
#include "selsrc/selScan.h"
#include "selsrc/selWorkMem.h"

namespace {

using sel::testing::RunHarness;

std::string Fixture(const std::string& name) {
    return std::string(QV_SOURCE_DIR) + "/selsrc/testdata/" + name;
}

const std::string kLabel = "date,user,msg";
const std::string kRec1 = "2024,alice,\"disk, full\"";
const std::string kRec2 = "2025,bob,\"say \"\"hi\"\"\"";
const std::string kRec3 = "2026,carol,\"two\nlines\"";
const std::string kRec4 = "2027,alice,plain"; // the last line has no line end

TEST(SelSearchCsv, ResultFilesByWriteMode) {
    for (int32_t lineFeedMode : {0, 1}) {
        const std::string lf = lineFeedMode == 1 ? "\r\n" : "\n";
        RunHarness h(SEL_INPUT_CSV, lineFeedMode);
        h.Add("$user == 'alice'", 0);
        h.Add("$msg = 'hi'", 2);
        std::string empty = h.Add("$_ = 'lines'", 1);
        std::string filled = h.Add("$_ = 'carol'", 1);
        h.Add("$user == 'ali'", 0); // whole values only
        h.Input("out3", "");
        h.Input("out4", "old" + lf);
        ASSERT_EQ(h.Run({Fixture("data.csv")}), 0) << h.t.trace();
        EXPECT_EQ(h.Out(1), kLabel + lf + kRec1 + lf + kRec4 + lf);
        EXPECT_EQ(h.Out(2), kRec2 + lf);
        EXPECT_EQ(h.Out(3), kLabel + lf + kRec3 + lf);
        EXPECT_EQ(h.Out(4), "old" + lf + kRec3 + lf);
        EXPECT_EQ(h.Out(5), kLabel + lf);
        EXPECT_EQ(h.Hits(0), 2);
        EXPECT_EQ(h.Hits(4), 0);
    }
}

TEST(SelSearchCsv, WriteModeOneToStandardOutputWritesTheLabel) {
    RunHarness h(SEL_INPUT_CSV);
    h.Add("$user == 'bob'", 1, true);
    std::string captured = h.dir.Path("stdout");
    fflush(stdout);
    int saved = dup(1);
    int out = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    close(out);
    int rc = h.Run({Fixture("data.csv")});
    dup2(saved, 1);
    close(saved);
    ASSERT_EQ(rc, 0) << h.t.trace();
    EXPECT_EQ(qv::testing::ReadFile(captured), kLabel + "\n" + kRec2 + "\n");
}

TEST(SelSearchCsv, FieldsAndLines) {
    struct Case {
        const char* query;
        const char* csv;
        int hits;
    };
    const std::vector<Case> cases = {
        {"$y == 'b\\,c'", "x,y,z\na,\"b,c\",d\n", 1}, // one field of three bytes
        {"$z == 'd'", "x,y,z\na,\"b,c\",d\n", 1},
        {"$y == 'b'", "x,y,z\na,\"b,c\",d\n", 0},
        {"$x = 'q'", "x\r\nq\r\nq\n\rq", 3}, // CR LF, LF and CR end lines
        {"$x = 'q'", "x\nq\n", 1},           // a final line end adds no record
        {"$n > 5", "n,m\n7,a\n3,b\n10,c", 2},
        {"$_ = 'b'", "n,m\n7,a\n3,b\n10,c", 1},
        {"$m != 'a'", "n,m\n7,a\n3,b\n10,c", 2},
        {"$m = '\\<disk\\>'", "n,m\n1,a disk\n2,disks\n3,disk b\n4,\"x,disk\"", 2}, // "," separates no words in CSV
        // results carried from record to record change back and forth
        {"$m != 'a' AND $n > 1", "n,m\n1,a\n2,b\n3,a\n4,a\n5,b\n1,b", 2},
        {"$m = 'a' OR $n > 4", "n,m\n1,a\n2,b\n3,a\n4,b\n5,b\n1,b", 3},
        // doubled quotes next to keywords, at a quoted field's start and end, in runs
        {"$m = 'kw'", "n,m\n1,\"a\"\"kw\"\"b\"\n2,\"k\"\"w\"\n3,\"\"\"kw\"\n", 2},
        {"$m = 'x'", "n,m\n1,\"\"\"x\"\"\"\n2,\"\"\"\"\"\"\n3,\"\"\"\"\n", 1},
        {"$n = 'k'", "m,n\n\"\"\"\",k\n\"a\"\"\",k\n", 2},
        {"$m = 'k'", "m,n\n\"\"\"\",k\n\"a\"\"\",k\n", 0},
    };
    for (const Case& c : cases) {
        RunHarness h(SEL_INPUT_CSV);
        h.Add(c.query);
        ASSERT_EQ(h.Run({h.Input("in.csv", c.csv)}), 0) << c.query << h.t.trace();
        EXPECT_EQ(h.Hits(0), c.hits) << c.query << " on " << c.csv;
    }
}

// A column named by many numeric comparisons of each operator: the ones a value holds are found in
// the order of their constants. Values below, between, on and above the constants, with signs,
// negative zero, fractions, thousands separators, non-numbers and digits alone (compared as
// integers up to 18 digits); hits as plain arithmetic finds.
TEST(SelSearchCsv, ManyNumericComparisonsOfOneColumn) {
    const std::vector<std::string> ops = {">", ">=", "<", "<="};
    const std::vector<std::string> constants = {"-5", "-1", "0", "2", "2.5", "3", "10", "100"};
    struct Value {
        const char* text;
        double number; // NAN: not a number, holds no comparison
    };
    const std::vector<Value> values = {{"-7", -7},    {"-1", -1},  {"-0", 0},      {"0", 0},   {"1.5", 1.5},
                                       {"2", 2},      {"2.50", 2.5}, {"003", 3},   {"9.99", 9.99}, {"1,000", 1000},
                                       {"100", 100},  {"x", NAN},  {"", NAN},
                                       // digits alone: leading zeros, 18 digits and more
                                       {"0099", 99},  {"000", 0},  {"10", 10},  {"123456789012345678", 1.2e17},
                                       {"1234567890123456789", 1.2e18}};
    RunHarness h(SEL_INPUT_CSV);
    for (const std::string& op : ops) {
        for (const std::string& c : constants)
            h.Add("$n " + op + " " + c);
    }
    std::string csv = "m,n\n";
    for (const Value& v : values)
        csv += std::string("a,\"") + v.text + "\"\n";
    ASSERT_EQ(h.Run({h.Input("in.csv", csv)}), 0) << h.t.trace();
    size_t output = 0;
    for (const std::string& op : ops) {
        for (const std::string& c : constants) {
            const double k = std::stod(c);
            int64_t expected = 0;
            for (const Value& v : values) {
                const double x = v.number;
                expected += op == ">" ? x > k : op == ">=" ? x >= k : op == "<" ? x < k : x <= k;
            }
            EXPECT_EQ(h.Hits(output), expected) << "$n " << op << " " << c;
            ++output;
        }
    }
}

// Keyword runs through a small automaton and through one of some thousand states, in UTF-8 and in
// EUC (keywords and values with two-byte characters): quoted values with commas, doubled quotes
// and line ends, CR LF records, a keyword broken by a doubled quote and one cut short. Each query
// holds in the records whose value holds its keyword.
TEST(SelSearchCsv, KeywordRunsOfSmallAndLargeAutomata) {
    for (int32_t code : {SEL_CODE_UTF8, SEL_CODE_EUC}) {
        // EUC: the keyword ends in a two-byte character and the values hold others around it.
        const std::string wide = code == SEL_CODE_EUC ? "\xA4\xA2" : "";
        const std::string other = code == SEL_CODE_EUC ? "\xB0\xA1" : "y";
        for (int keywords : {40, 800}) {
            auto keyword = [&](int k) {
                char text[32];
                std::snprintf(text, sizeof text, "kw%04dtail", k * 6);
                return std::string(text) + wide;
            };
            RunHarness h(SEL_INPUT_CSV);
            h.options.charCode = code;
            for (int k = 0; k < keywords; ++k)
                h.Add("$msg = '" + keyword(k) + "'");
            std::string csv = "id,msg,n\n";
            std::vector<std::string> values;
            for (int r = 0; r < 400; ++r) {
                const std::string kw = keyword((r * 7) % keywords);
                const std::string cut = kw.substr(0, kw.size() - (wide.empty() ? 1 : 2));
                std::string field, value;
                switch (r % 5) {
                case 0:
                    field = "\"x, " + other + kw + "\"\"" + other + "\"";
                    value = "x, " + other + kw + "\"" + other;
                    break;
                case 1:
                    field = value = other + kw + other;
                    break;
                case 2: // cut short
                    field = "\"" + cut + other + "\"";
                    value = cut + other;
                    break;
                case 3:
                    field = "\"a\r\n" + kw + "\"";
                    value = "a\r\n" + kw;
                    break;
                default: // broken by a doubled quote
                    field = "\"" + kw.substr(0, 4) + "\"\"" + kw.substr(4) + "\"";
                    value = kw.substr(0, 4) + "\"" + kw.substr(4);
                    break;
                }
                csv += std::to_string(r) + "," + field + "," + std::to_string(r % 3) + (r % 2 == 0 ? "\n" : "\r\n");
                values.push_back(value);
            }
            ASSERT_EQ(h.Run({h.Input("in.csv", csv)}), 0) << h.t.trace();
            for (int k = 0; k < keywords; ++k) {
                int64_t expected = 0;
                for (const std::string& v : values)
                    expected += v.find(keyword(k)) != std::string::npos ? 1 : 0;
                EXPECT_EQ(h.Hits(static_cast<size_t>(k)), expected) << code << ", " << keywords << " keywords, " << k;
            }
        }
    }
}

// Records of varied lengths, so that fields of every kind (passed, quoted and searched, compared)
// and their separators fall on the read-block edges; hits and written lines as a line reader finds,
// also for a result written out in several pieces.
TEST(SelSearchCsv, RecordsAcrossReadBlocks) {
    RunHarness h(SEL_INPUT_CSV);
    h.Add("$m = 'kw5'");
    h.Add("$u == 'u1'");
    h.Add("$n > 2990");
    std::string csv = "n,u,m,p\n";
    std::string keyword = "n,u,m,p\n";
    std::string user = "n,u,m,p\n"; // beyond the size at which a result buffer goes out early
    int users = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::string row = std::to_string(i) + ",u" + std::to_string(i % 3) + ",\"f \"\"x\"\", kw" +
                                std::to_string(i % 13) + ", y\"," + std::string(static_cast<size_t>(i % 23), 'z');
        csv += row + "\n";
        if (i % 13 == 5)
            keyword += row + "\n";
        if (i % 3 == 1) {
            user += row + "\n";
            ++users;
        }
    }
    ASSERT_GT(csv.size(), size_t{3} * SEL_READ_SIZE);
    ASSERT_GT(user.size(), size_t{SEL_OUT_EARLY_WRITE});
    ASSERT_EQ(h.Run({h.Input("in.csv", csv)}), 0) << h.t.trace();
    EXPECT_EQ(h.Out(1), keyword);
    EXPECT_EQ(h.Out(2), user);
    EXPECT_EQ(h.Hits(1), users);
    EXPECT_EQ(h.Hits(2), 9);
}

// Hit records wait in the read buffer until it moves: an input larger than that window, records
// ending in CR LF (the line feed written apart from them) and in LF, every record a hit for one
// output and few for another; with few outputs, and with enough for the larger window.
TEST(SelSearchCsv, HitsAcrossTheHitWindow) {
    for (int idle : {0, int{SEL_HIT_WINDOW_OUTPUTS}}) {
        RunHarness h(SEL_INPUT_CSV);
        h.Add("$m = 'kw'");
        h.Add("$n > 69990");
        for (int i = 0; i < idle; ++i)
            h.Add("$m = 'none" + std::to_string(i) + "'");
        std::string csv = "n,m\n";
        std::string every = "n,m\n";
        std::string few = "n,m\n";
        for (int i = 0; i < 70000; ++i) {
            const std::string row =
                std::to_string(i) + ",\"kw " + std::string(static_cast<size_t>(100 + i % 97), 'y') + "\"";
            csv += row + (i % 5 == 0 ? "\r\n" : "\n");
            every += row + "\n";
            if (i > 69990)
                few += row + "\n";
        }
        ASSERT_GT(csv.size(), size_t{SEL_HIT_WINDOW});
        ASSERT_EQ(h.Run({h.Input("in.csv", csv)}), 0) << h.t.trace();
        EXPECT_EQ(h.Out(1), every);
        EXPECT_EQ(h.Out(2), few);
        EXPECT_EQ(h.Hits(0), 70000);
        EXPECT_EQ(h.Hits(1), 9);
        if (idle > 0) {
            EXPECT_EQ(h.Out(3), "n,m\n");
        }
    }
}

TEST(SelSearchCsv, SchemaServesEveryDataFile) {
    RunHarness h(SEL_INPUT_CSV);
    h.Add("$user == 'alice'");
    ASSERT_EQ(h.Run({Fixture("schema_data1.csv"), Fixture("schema_data2.csv")}, Fixture("schema.csv")), 0)
        << h.t.trace();
    EXPECT_EQ(h.Out(1), kLabel + "\n" + kRec1 + "\n2026,alice,y\n");
    EXPECT_EQ(h.Hits(0), 2);
    // Record numbers start at 1 in each data file.
    std::string bad = h.Input("bad.csv", "1,2\n");
    ASSERT_EQ(h.Run({Fixture("schema_data1.csv"), bad}, Fixture("schema.csv")), -20);
    EXPECT_EQ(h.t.id(), 4006);
    EXPECT_EQ(h.t.ctx.current->args[2].word1, 1);
}

TEST(SelSearchCsv, Defects) {
    struct Case {
        const char* name;
        const char* csv;
        const char* schema; // nullptr: no schema
        int id;
        const char* token; // argument 3 of 04009 / 04001
    };
    const std::vector<Case> cases = {
        {"empty line", "a,b\n1,2\n\n3,4\n", nullptr, 4005, nullptr},
        {"empty line with schema", "1,2\n\n", "a,b\n", 4006, nullptr},
        {"too many fields in a passed column", "a,b\n1,2,3\n", nullptr, 4005, nullptr},
        {"blank after a quoted value (searched)", "a,b\n\"x\" ,2\n", nullptr, 4000, nullptr},
        {"blank after a quoted value (passed)", "a,b\n1,\"y\" \n", nullptr, 4000, nullptr},
        {"quote in an unquoted searched field", "a,b\nx\"y,2\n", nullptr, 4009, "double quote"},
        {"quote in an unquoted passed field", "a,b\n1,x\"y\n", nullptr, 4000, nullptr},
        {"quote in an unquoted header field", "a,b\"c\n", nullptr, 4000, nullptr},
        {"end inside quotes (searched)", "a,b\n\"x", nullptr, 4009, "double quote"},
        {"end inside quotes (passed)", "a,b\n1,\"y", nullptr, 4001, "double quote"},
        {"end inside quotes (header)", "a,\"b", nullptr, 4009, "double quote"},
        {"duplicate item", "a,a\n", nullptr, 4010, nullptr},
        {"reserved item", "a,_\n", nullptr, 4012, nullptr},
        {"schema with a second line", "1,2\n", "a,b\n1,2\n", 4003, nullptr},
        {"empty schema", "1,2\n", "", 4002, nullptr},
        {"NUL in a searched field", "a,b\nx\0,2\n", nullptr, 4009, "control character"},
    };
    for (const Case& c : cases) {
        RunHarness h(SEL_INPUT_CSV);
        h.Add("$a = 'x'");
        std::string csv = c.csv;
        if (std::string(c.name).find("NUL") != std::string::npos)
            csv = std::string("a,b\nx\0,2\n", 9);
        std::string in = h.Input("in.csv", csv);
        int rc = c.schema != nullptr ? h.Run({in}, h.Input("schema.csv", c.schema)) : h.Run({in});
        EXPECT_EQ(rc, -20) << c.name;
        EXPECT_EQ(h.t.id(), c.id) << c.name << "\n" << h.t.trace();
        if (c.token != nullptr) {
            EXPECT_EQ(h.t.argText(3), c.token) << c.name;
        }
        if (c.id == 4010) {
            EXPECT_EQ(h.t.ctx.current->args[1].word1, 1);
            EXPECT_EQ(h.t.ctx.current->args[2].word1, 2);
        }
        if (c.id == 4012) {
            EXPECT_EQ(h.t.ctx.current->args[1].word1, 2);
        }
    }
}

} // namespace

namespace {

// Comparisons of texts by the byte order of their constants: with eight or more on one column
// they are looked up in order; every value holds exactly the comparisons the plain loop finds.
TEST(SelSearchCsv, ManyTextOrderingsHoldWhatEachHoldsAlone) {
    const std::vector<std::string> values = {"2024-12", "2024-1",     "2024-12-01", "2025",       "",
                                             "2024-12", "\"2024-2\"", "1999",       "2024-12-31", "a"};
    std::string csv = "d,x\n";
    for (size_t i = 0; i < values.size(); ++i)
        csv += values[i] + "," + std::to_string(i) + "\n";
    const std::vector<std::string> ops = {">", ">=", "<", "<="};
    const std::vector<std::string> constants = {"2024-12", "2024-1", "2024", "2024-12-01", "1999", "2025-"};
    std::vector<std::string> queries;
    for (const std::string& op : ops) {
        for (const std::string& c : constants) {
            std::string written; // '-' is written escaped
            for (char b : c)
                written += b == '-' ? std::string("\\-") : std::string(1, b);
            queries.push_back("$d " + op + " '" + written + "'");
        }
    }
    RunHarness all(SEL_INPUT_CSV);
    for (const std::string& q : queries)
        all.Add(q, 2);
    const std::string input = all.Input("in.csv", csv);
    ASSERT_EQ(all.Run({input}), 0) << all.t.trace();
    for (size_t i = 0; i < queries.size(); ++i) {
        RunHarness one(SEL_INPUT_CSV);
        one.Add(queries[i], 2);
        ASSERT_EQ(one.Run({input}), 0) << one.t.trace();
        EXPECT_EQ(all.Out(i + 1), one.Out(1)) << queries[i];
        EXPECT_EQ(all.Hits(i), one.Hits(0)) << queries[i];
    }
    EXPECT_EQ(all.Hits(1), 7); // above "2024-1": 2024-12 (twice), 2024-12-01, 2024-12-31, 2024-2, 2025, a
}

// A log whose columns keep each value for a while, so that hits last over records and fall
// together.
std::string RunsOfValuesCsv() {
    uint64_t seed = 0x2545F4914F6CDD1DULL;
    auto next = [&seed](uint32_t n) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(seed >> 33) % n;
    };
    static const char* kPaths[] = {"/api/v1", "/static/app", "/log/in", "/api/log", "/index"};
    std::string csv = "id,host,user,status,bytes,path\n";
    uint32_t host = 0, user = 0, status = 0, bytes = 0, path = 0;
    for (int r = 0; r < 3000; ++r) {
        if (next(3) == 0)
            host = next(4);
        if (next(2) == 0)
            user = next(5);
        if (next(2) == 0)
            status = 18 + next(16);
        if (next(2) == 0)
            bytes = 45 + next(10);
        if (next(3) == 0)
            path = next(5);
        csv += std::to_string(r) + ",h" + std::to_string(host) + ",u" + std::to_string(user) + "," +
               std::to_string(status) + "," + std::to_string(bytes) + "," + kPaths[path] + "\n";
    }
    return csv;
}

// The result files and hit counts of `queries` over `csv` on one and on four threads, each beside
// those of the plain judging, which merges nothing and judges every formula of every record.
// Outputs at the indexes in `empty` hold nowhere; every other one holds somewhere. With
// `standardOutputToo` every query writes to standard output as well, where the hits of one record
// meet in the order of the outputs.
void ExpectPlainJudging(const std::string& csv, const std::vector<std::string>& queries,
                        const std::vector<size_t>& empty, bool standardOutputToo = false) {
    for (const char* threads : {"1", "4"}) {
        setenv(QEVA_THREADS_VARIABLE, threads, 1);
        selParallelPieceSizes(4096, 8192);
        std::vector<std::string> outs[2];
        std::vector<int64_t> hits[2];
        std::string standardOutput[2];
        for (int plain = 0; plain < 2; ++plain) {
            selJudgePlainly(plain == 1);
            RunHarness h(SEL_INPUT_CSV);
            for (const std::string& q : queries)
                h.Add(q, 2);
            for (size_t i = 0; i < queries.size() && standardOutputToo; ++i)
                h.Add(queries[i], 2, true);
            const std::string input = h.Input("in.csv", csv);
            const std::string captured = h.dir.Path("stdout");
            fflush(stdout);
            const int saved = dup(1);
            const int out = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            close(out);
            const int rc = h.Run({input});
            dup2(saved, 1);
            close(saved);
            selJudgePlainly(false);
            ASSERT_EQ(rc, 0) << h.t.trace();
            standardOutput[plain] = qv::testing::ReadFile(captured);
            for (size_t i = 0; i < queries.size(); ++i) {
                outs[plain].push_back(h.Out(i + 1));
                hits[plain].push_back(h.Hits(i));
            }
        }
        selParallelPieceSizes(0, 0);
        unsetenv(QEVA_THREADS_VARIABLE);
        EXPECT_EQ(standardOutput[0], standardOutput[1]) << threads;
        EXPECT_EQ(standardOutput[1].empty(), !standardOutputToo);
        for (size_t i = 0; i < queries.size(); ++i) {
            EXPECT_EQ(outs[0][i], outs[1][i]) << threads << " " << queries[i];
            EXPECT_EQ(hits[0][i], hits[1][i]) << threads << " " << queries[i];
            // The fixture reaches what it means to.
            if (std::find(empty.begin(), empty.end(), i) != empty.end())
                EXPECT_EQ(hits[1][i], 0) << queries[i];
            else
                EXPECT_GT(hits[1][i], 0) << queries[i];
        }
    }
}

// Expressions written alike, sharing terms, of every shape the judging treats apart (conjunctions
// of two and three operands, one operand twice, OR, NOT, equal constants and bounds, references
// to other expressions, a whole-record term), judged together record after record.
TEST(SelSearchCsv, ExpressionsJudgedTogetherHoldWhatThePlainJudgingHolds) {
    const std::vector<std::string> queries = {
        "$host == 'h1' AND $bytes >= 50",                     // 1
        "$host == 'h1' AND $bytes >= 50",                     // 2: as 1
        "$host == 'h1' AND $bytes >= 50 AND $path = 'api'",   // 3
        "$host == 'h1' OR $bytes >= 50",                      // 4
        "$status = '[20,30]' OR $user == 'u2'",               // 5
        "$status = '[20,30]' AND $user !== 'u2'",             // 6
        "%1 AND %5",                                          // 7
        "~(%3) AND $path = 'api'",                            // 8
        "$bytes >= 50 AND $bytes <= 50",                      // 9: one value
        "$bytes > 50 AND $bytes < 51",                        // 10: none
        "$path = 'api' AND $path = 'api'",                    // 11
        "($host == 'h1' OR $host == 'h2') AND $path = 'log'", // 12
        "$host == 'h1' AND $host == 'h2'",                    // 13: none
        "%2 OR %13",                                          // 14
        "$_ = 'api' AND $host == 'h3'",                       // 15
        "$status = '[20,30]' AND $status = '[25,40]'",        // 16
        "%7 AND %4 AND $user != 'u1'",                        // 17
        "$host == 'h1' AND $bytes >= 50",                     // 18: as 1 again
        "$user == 'u0' AND $path = 'log' AND $status >= 20",  // 19
        "%19 OR (%9 AND %16)",                                // 20
    };
    ExpectPlainJudging(RunsOfValuesCsv(), queries, {9, 12});
}

// A run whose every expression is a disjunction of conjunctions of conditions alone is judged
// from the record's hits directly: one keyword or comparison, a few ANDed, such conjunctions ORed
// (by reference to another expression too), one condition that every output names (the path
// column), the same expression twice, one conjunction twice in a disjunction, conditions hit
// together so that one record holds several outputs or one output twice over, a whole-record
// term, and an output that holds nowhere; expressions written again far from their first (whose
// outputs share their conjunctions and are listed among the others' in output order); to files
// and to standard output.
TEST(SelSearchCsv, DisjunctionsOfConjunctionsHoldWhatThePlainJudgingHolds) {
    const std::vector<std::string> queries = {
        "$path = 'api'",                                                        // 1
        "$path = 'api' AND $host == 'h1'",                                      // 2
        "$path = 'api' AND $host == 'h1'",                                      // 3: as 2
        "$path = 'log' AND $user == 'u2' AND $bytes >= 50",                     // 4
        "$bytes >= 50",                                                         // 5
        "$bytes >= 50 AND $bytes <= 50",                                        // 6: one value
        "$path = 'api' AND $status = '[20,30]'",                                // 7
        "$host == 'h1' AND $host == 'h2'",                                      // 8: none
        "$_ = 'api' AND $user == 'u0'",                                         // 9
        "$user == 'u0'",                                                        // 10
        "$path = 'api' AND $path = 'api'",                                      // 11
        "$status > 25 AND $path = 'in' AND $host == 'h0'",                      // 12
        "$status = '[20,30]' OR $user == 'u2'",                                 // 13
        "%2 OR $bytes >= 53",                                                   // 14
        "$host == 'h1' OR $host == 'h1'",                                       // 15
        "($path = 'api' AND $host == 'h0') OR ($user == 'u1' AND $bytes < 47)", // 16
        "%8 OR %6 OR $user == 'u4'",                                            // 17
        "$bytes >= 50",                                                         // 18: as 5
        "$path = 'api' AND $host == 'h1'",                                      // 19: as 2 and 3
        "$status = '[20,30]' OR $user == 'u2'",                                 // 20: as 13
        "$user == 'u0'",                                                        // 21: as 10
    };
    ExpectPlainJudging(RunsOfValuesCsv(), queries, {7}, true);
}

// Outputs of two roots, one of them written twice around the other, whose standard-output buffers
// all fill past the size that sends them out with one record (longer than that size alone): they
// go out in the order of the outputs, as the plain judging writes them.
TEST(SelSearchCsv, OutputsOfRepeatedExpressionsGoOutInOutputOrder) {
    std::string csv = "a,b,n\n";
    for (int r = 0; r < 300; ++r) {
        csv += "x,n," + std::to_string(r) + "\n";
        if (r % 100 == 99)
            csv += "x,y," + std::string(SEL_OUT_EARLY_WRITE + 100, static_cast<char>('a' + r / 100)) + "\n";
    }
    ExpectPlainJudging(csv, {"$a = 'x'", "$b = 'y'", "$a = 'x'"}, {}, true);
}

} // namespace
