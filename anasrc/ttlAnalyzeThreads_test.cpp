// Aggregations read on one thread, on two and on four give the same bytes: results, codes, messages and
// memory figures. Every file here is cut (the piece size is lowered to a byte), so that the cuts
// fall between every kind of record, and the threaded read must give itself up wherever the pieces
// could differ from one pass.
#include "anasrc/ttlAnalyzeThreads.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/testing/scoped_machine_root.h"
#include "q7mzQeva.h"
#include "qevasrc/qevaThreads.h"

// Named, so that the names stay apart from the other tests' in one translation unit.
namespace analyze_threads_test {

using qv::testing::ReadFile;
using qv::testing::TempDir;

struct Outcome {
    int rc = 0;
    int id = 0;
    std::string text;
    int megabytes = 0;
    bool exists = false;
    std::string output;
};

struct Case {
    const char* name;
    std::string content;
    const char* gcondition;
    const char* rcondition;
    const char* gstring = nullptr;
    const char* outFileType = nullptr;
    const char* charCode = nullptr;
    int buckets = 0;
    int cut = 1;  // 1: the four-thread run must read on threads; 0: must not; -1: either
    int rows = -1; // likewise for writing its rows on threads
};

// Every piece at least `bytes` bytes, every part of the rows at least `rows` rows: with a byte and
// a row, a file is cut into as many pieces, and its result into as many parts, as there are threads.
// Chunks of a routed read are as small as the pieces.
class PieceBytes {
public:
    explicit PieceBytes(int64_t bytes, int64_t rows = 1)
        : old_(ttlAnalyzePieceBytes), oldRows_(ttlAnalyzeOutputRows), oldRoute_(ttlAnalyzeRouteBytes) {
        ttlAnalyzePieceBytes = bytes;
        ttlAnalyzeOutputRows = rows;
        ttlAnalyzeRouteBytes = bytes;
    }
    ~PieceBytes() {
        ttlAnalyzePieceBytes = old_;
        ttlAnalyzeOutputRows = oldRows_;
        ttlAnalyzeRouteBytes = oldRoute_;
    }

private:
    int64_t old_;
    int64_t oldRows_;
    int64_t oldRoute_;
};

// The threads the file after the sample is read on, set for the life of the object.
class Spread {
public:
    explicit Spread(int threads) : old_(ttlAnalyzeSpread) { ttlAnalyzeSpread = threads; }
    ~Spread() { ttlAnalyzeSpread = old_; }

private:
    int old_;
};

// Whether a read on threads is routed (1), in pieces (-1), or as the sample decides (0), set for
// the life of the object.
class Route {
public:
    explicit Route(int how) : old_(ttlAnalyzeRoute) { ttlAnalyzeRoute = how; }
    ~Route() { ttlAnalyzeRoute = old_; }

private:
    int old_;
};

class AnalyzeThreads : public ::testing::Test {
protected:
    Outcome Run(const Case& c, const char* threads) {
        setenv(QEVA_THREADS_VARIABLE, threads, 1);
        const std::string in = dir_.Path("in.csv");
        const std::string out = dir_.Path("out.txt");
        std::ofstream(in, std::ios::binary) << c.content;
        std::remove(out.c_str());
        QevaHandle* h = nullptr;
        EXPECT_EQ(QevaAllocHandleAnalyze(&h, nullptr), 0);
        if (c.buckets > 0) {
            const std::string work = dir_.Path("work");
            mkdir(work.c_str(), 0700);
            EXPECT_EQ(QevaSetWorkFolderAnalyze(h, work.c_str()), 0);
            EXPECT_EQ(QevaSetDHBucketAnalyze(h, c.buckets), 0);
            EXPECT_EQ(QevaSetDHThresholdAnalyze(h, 1), 0);
        }
        Outcome o;
        o.rc = QevaExecuteAnalyze(h, c.charCode, nullptr, in.c_str(), c.outFileType, out.c_str(), c.gcondition,
                                  c.rcondition, c.gstring, nullptr, nullptr, nullptr);
        QevaGetMessageID(h, &o.id);
        const char* text = nullptr;
        QevaGetMessageText(h, &text);
        o.text = text != nullptr ? text : "";
        QevaGetMemoryUsage(h, &o.megabytes);
        o.exists = access(out.c_str(), F_OK) == 0;
        o.output = ReadFile(out);
        EXPECT_EQ(QevaFreeHandleAnalyze(h), 0);
        unsetenv(QEVA_THREADS_VARIABLE);
        return o;
    }

    void ExpectSame(const Case& c) {
        PieceBytes tiny(1);
        const int64_t before = ttlAnalyzeThreadedReads;
        const int64_t outputsBefore = ttlAnalyzeThreadedOutputs;
        const Outcome one = Run(c, "1");
        EXPECT_EQ(ttlAnalyzeThreadedReads, before) << c.name;
        EXPECT_EQ(ttlAnalyzeThreadedOutputs, outputsBefore) << c.name;
        const Outcome four = Run(c, "4");
        if (c.rows >= 0) {
            EXPECT_EQ(ttlAnalyzeThreadedOutputs - outputsBefore, c.rows) << c.name;
        }
        EXPECT_EQ(four.rc, one.rc) << c.name;
        EXPECT_EQ(four.id, one.id) << c.name;
        EXPECT_EQ(four.text, one.text) << c.name;
        EXPECT_EQ(four.megabytes, one.megabytes) << c.name;
        EXPECT_EQ(four.exists, one.exists) << c.name;
        EXPECT_EQ(four.output, one.output) << c.name;
        auto expectAsOne = [&](const Outcome& o, const char* how) {
            EXPECT_EQ(o.rc, one.rc) << c.name << how;
            EXPECT_EQ(o.id, one.id) << c.name << how;
            EXPECT_EQ(o.text, one.text) << c.name << how;
            EXPECT_EQ(o.megabytes, one.megabytes) << c.name << how;
            EXPECT_EQ(o.exists, one.exists) << c.name << how;
            EXPECT_EQ(o.output, one.output) << c.name << how;
        };
        expectAsOne(Run(c, "2"), ", two threads");
        // Whatever the sample gives: the rest after the sample on its tree, the file in as many
        // pieces as threads from its first record on, and the file routed to as many owners.
        struct {
            int spread;
            int route;
            const char* how;
        } const ways[] = {{1, -1, ", on after the sample"}, {4, -1, ", four pieces"}, {4, 1, ", routed to four"}};
        for (const auto& way : ways) {
            Spread forced(way.spread);
            Route route(way.route);
            const int64_t readsBefore = ttlAnalyzeThreadedReads;
            const int64_t routedBefore = ttlAnalyzeRoutedReads;
            expectAsOne(Run(c, "4"), way.how);
            // Cut in pieces or chunks, the file is read on threads unless its cut is given up.
            if (way.spread == 4 && c.cut >= 0) {
                EXPECT_EQ(ttlAnalyzeThreadedReads - readsBefore, c.cut) << c.name << way.how;
                EXPECT_EQ(ttlAnalyzeRoutedReads - routedBefore, way.route > 0 ? c.cut : 0) << c.name << way.how;
            }
        }
    }

    TempDir dir_;
};

// Many records of a few groups, with subtotals, decimals, empty values and first values that
// first appear in a later piece.
std::string Mixed(int rows, const char* end) {
    std::string s = std::string("a,b,v,t") + end;
    for (int i = 0; i < rows; ++i) {
        s += "k" + std::to_string(i % 7) + ",";
        s += i % 5 == 0 ? "" : "\"q" + std::to_string(i % 3) + "\"";
        s += ",";
        if (i % 11 == 0)
            s += "";
        else if (i % 4 == 0)
            s += std::to_string(i) + "." + std::to_string(i % 100);
        else
            s += std::to_string(i % 2 == 0 ? i : -i);
        s += ",";
        s += i < rows / 2 && i % 7 == 3 ? "" : "t" + std::to_string(i);
        s += end;
    }
    return s;
}

const char kAll[] = "count(),count($v),sum($v),avg($v),max($v),min($v),$t";

// Keys longer than the 20 bytes a plain key keeps: every record of a group shows another value,
// and the group's row shows its first record's. Half the groups first appear in the second half
// of the file, beside groups of the same first item that appeared early.
std::string LongKeys() {
    std::string s = "a,b,v,t\n";
    for (int i = 0; i < 600; ++i) {
        const int g = i < 300 ? i % 11 : i % 23;
        s += "longkey-group-" + std::string(g < 10 ? "0" : "") + std::to_string(g) + "----#" + std::to_string(i) + ",";
        s += "b" + std::to_string(i < 300 ? i % 2 : i % 5) + "," + std::to_string(i * 37 % 101 - 50) + ",";
        s += i % 4 == 0 ? "" : "t" + std::to_string(i);
        s += "\n";
    }
    return s;
}

TEST_F(AnalyzeThreads, ResultsEqualOnePass) {
    auto sums = [] {
        std::string s = "a,v\n";
        for (int i = 0; i < 11; ++i)
            s += "1,900000000000000000\n";
        return s;
    };
    const std::string unended = Mixed(300, "\n");
    // The name, input, group and aggregation expressions, Gstring, output type, character code,
    // buckets, and whether the run is read on threads.
    const Case cases[] = {
        {"mixed LF", Mixed(400, "\n"), "}$a},$b", kAll, "ALL", nullptr, nullptr, 0, 1, 1},
        {"mixed CR LF", Mixed(400, "\r\n"), "}$a},$b},$t", kAll, "ALL", nullptr, nullptr, 0, 1, 1},
        {"long keys, late groups", LongKeys(), "}$a},$b", "count(),sum($v),$t", "ALL", nullptr, nullptr, 0, 1, 1},
        {"long keys second", LongKeys(), "$b,$a", "count(),$t,sum($v)"},
        {"subtotals below the first item", Mixed(400, "\n"), "$a,$b},$t", kAll, "ALL", nullptr, nullptr, 0, 1, 1},
        {"last line without end", unended.substr(0, unended.size() - 1), "$b,$a", kAll},
        {"grand total only", Mixed(200, "\n"), "}$a", "count(),sum($v)", "T", nullptr, nullptr, 0, 1, 1},
        {"descending, computed", Mixed(200, "\n"), "$a DESC,val($v,1)", "count(),sum($v)*2,avg($v)/count()"},
        {"XML result", Mixed(200, "\n"), "}$a A},$b B", "count() c,sum($v) s,$t first", nullptr, "XML", nullptr, 0,
         1, 0},
        {"quoted line breaks", "a,v\n\"x\ny\",1\n\"x\ny\",2\nz,3\n\"p\r\nq\",4\nz,5\n\"x\ny\",6\n", "$a", kAll,
         nullptr, nullptr, nullptr, 0, -1},
        {"doubled quotes", "a,v\n\"a\"\"b\",1\nc,2\n\"a\"\"b\",3\n\"\"\"\",4\nc,5\n", "$a", "count(),sum($v)"},
        {"one record", "a,v\nk,1\n", "$a", "count(),sum($v)", nullptr, nullptr, nullptr, 0, 0},
        {"title only", "a,v\n", "$a", "count()", nullptr, nullptr, nullptr, 0, 0},
        {"empty line", "a,v\nk,1\nk,3\n\nk,2\nk,4\n", "$a", "count()", nullptr, nullptr, nullptr, 0, 0},
        {"defective record late", "a,b\n1,2\n1,2\n1,2\n1,2\n1,2\n3\n1,2\n", "$a", "count()", nullptr, nullptr,
         nullptr, 0, 0},
        {"syntax error late", "a,b\n1,2\n1,2\n1,2\n1,2\n1,x\"y\n1,2\n", "$a", "count()", nullptr, nullptr, nullptr,
         0, 0},
        {"end of file in quotes", "a,b\n1,2\n1,2\n1,2\n1,\"2\n", "$a", "count()", nullptr, nullptr, nullptr, 0, 0},
        {"sum past 64 bits", sums(), "$a", "avg($v),sum($v)", nullptr, nullptr, nullptr, 0, 0},
        {"large sums that come back",
         "a,v\nk,9000000000000000000\nk,-9000000000000000000\nk,9000000000000000000\nk,900000000000000000\nk,-1\n",
         "$a", "sum($v),max($v),min($v)", nullptr, nullptr, nullptr, 0, 0},
        {"division by zero", "a,x,y\nk,4,1\nk,2,-1\nj,1,1\nj,5,0\nm,1,1\nn,2,1\n", "}$a", "sum($x),sum($x)/sum($y)",
         nullptr, nullptr, nullptr, 0, 1, 1},
        {"Shift_JIS keys", "a,v\n\x82\xa0,1\n\x82\xa2,2\n\x82\xa0,3\n\x95\\,4\n\x82\xa2,5\n", "$a",
         "count(),sum($v)", nullptr, nullptr, "SHIFT-JIS"},
        {"UTF-8 keys cut", "a,v\n0123456789012345678\xE3\x81\x82,1\n0123456789012345678\xE3\x81\x84,2\nx,3\n",
         "$a", "count(),sum($v)"},
        {"bucketed", Mixed(300, "\n"), "}$a},$b", kAll, "ALL", nullptr, nullptr, 3, 0},
    };
    for (const Case& c : cases)
        ExpectSame(c);
}

// A file too small for two pieces of the usual size is read in one pass, and so is every run
// where the setting gives one thread; both give what the threaded read gives.
TEST_F(AnalyzeThreads, SmallFilesAndOneThread) {
    const Case c{"default piece size", Mixed(100, "\n"), "}$a},$b", kAll, "ALL"};
    const Outcome one = Run(c, "1");
    const Outcome four = Run(c, "4");
    EXPECT_EQ(four.output, one.output);
    EXPECT_EQ(one.rc, 0) << one.text;
}

// Two threads read a file whose groups come back a few times each as one pass reads it: two
// pieces would build most groups twice, so its records are routed to the owners of their groups.
// A file of a few groups is read in two pieces.
TEST_F(AnalyzeThreads, SampleDecidesThreads) {
    auto file = [](int groups) {
        std::string s = "a,v\n";
        for (int i = 0; i < 9000; ++i)
            s += "k" + std::to_string((i * 7919) % groups) + "," + std::to_string(i % 13) + "\n";
        return s;
    };
    PieceBytes small(1024);
    const struct {
        int groups;
        int spread;
        int routed;
    } cases[] = {{3000, 2, 1}, {7, 2, 0}};
    for (const auto& t : cases) {
        const Case c{"groups", file(t.groups), "}$a", "count(),sum($v)", "ALL"};
        const Outcome one = Run(c, "1");
        ttlAnalyzeLastSpread = 0;
        ttlAnalyzeLastRouted = -1;
        const int64_t before = ttlAnalyzeThreadedReads;
        const Outcome two = Run(c, "2");
        // Where the sample finds one thread worth it, the usual pass reads the file.
        EXPECT_EQ(ttlAnalyzeThreadedReads - before, t.spread > 1 ? 1 : 0) << t.groups;
        EXPECT_EQ(ttlAnalyzeLastSpread, t.spread) << t.groups;
        EXPECT_EQ(ttlAnalyzeLastRouted, t.routed) << t.groups;
        ASSERT_EQ(one.rc, 0) << one.text;
        EXPECT_EQ(two.rc, 0) << two.text;
        EXPECT_EQ(two.megabytes, one.megabytes) << t.groups;
        EXPECT_EQ(two.output, one.output) << t.groups;
    }
}

// Many groups over many pieces: the merge of trees that share most of their groups.
TEST_F(AnalyzeThreads, ManyGroups) {
    std::string s = "a,b,c,v\n";
    for (int i = 0; i < 20000; ++i) {
        s += "a" + std::to_string((i * 7919) % 997) + ",b" + std::to_string(i % 13) + ",c" + std::to_string(i % 5) +
             "," + std::to_string(i % 17 - 8) + "\n";
    }
    PieceBytes small(4096);
    const Case c{"many groups", s, "}$a},$b},$c", "count(),sum($v),avg($v)", "ALL"};
    const Outcome one = Run(c, "1");
    ASSERT_EQ(one.rc, 0) << one.text;
    for (int how : {-1, 1}) {
        Spread forced(4);
        Route route(how);
        const int64_t before = ttlAnalyzeThreadedReads;
        const Outcome four = Run(c, "4");
        EXPECT_EQ(ttlAnalyzeThreadedReads - before, 1) << how;
        EXPECT_EQ(four.rc, 0) << four.text;
        EXPECT_EQ(four.megabytes, one.megabytes) << how;
        EXPECT_EQ(four.output, one.output) << how;
    }
}

} // namespace analyze_threads_test
