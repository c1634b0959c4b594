// The bucketed aggregation run against the in-memory run: the same bytes for seeded random inputs
// over bucket counts and thresholds, work files that never outlive a run, and memory figures.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "anasrc/ttlContext.h"
#include "platform/testing/scoped_machine_root.h"
#include "qevasrc/qevaCom.h"

namespace {

using qv::testing::ReadFile;
using qv::testing::TempDir;

struct Row {
    std::string a, b, n, v;
};

// Keys that share prefixes, empty values, a doubled quote, a key past 20 bytes, multi-byte keys.
std::vector<Row> RandomRows(uint32_t seed, int count) {
    static const char* const kA[] = {"ab",
                                     "abc",
                                     "abd",
                                     "b",
                                     "",
                                     "\xE3\x81\x82",
                                     "\xE3\x81\x82\xE3\x81\x84",
                                     "q\"t",
                                     "abcdefghijklmnopqrstuvwxyz",
                                     "abcdefghijklmnopqrstUVW",
                                     "zz",
                                     "a&<b"};
    static const char* const kB[] = {"p", "q", "", "pp", "\xE3\x81\x86"};
    static const char* const kN[] = {"1.5", "-3", "10", "", "0.25", "1,000", "-0"};
    static const char* const kV[] = {"1", "2", "3.5", "", "abc", "-4", "900000000000000000", "0.001"};
    std::mt19937 random(seed);
    std::vector<Row> rows;
    for (int i = 0; i < count; ++i) {
        rows.push_back(Row{kA[random() % (sizeof kA / sizeof kA[0])], kB[random() % (sizeof kB / sizeof kB[0])],
                           kN[random() % (sizeof kN / sizeof kN[0])], kV[random() % (sizeof kV / sizeof kV[0])]});
    }
    return rows;
}

std::string Quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

std::string Escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

std::string Csv(const std::vector<Row>& rows) {
    std::string out = "a,b,n,v\r\n";
    for (const Row& r : rows)
        out += Quoted(r.a) + "," + Quoted(r.b) + "," + (r.n.empty() ? std::string() : Quoted(r.n)) + "," + Quoted(r.v) +
               "\r\n";
    return out;
}

std::string Xml(const std::vector<Row>& rows) {
    std::string out = "<?xml version=\"1.0\"?>\n";
    for (const Row& r : rows) {
        out += "<r><a>" + Escaped(r.a) + "</a><b>" + Escaped(r.b) + "</b>" + (r.n.empty() ? "" : "<n>" + r.n + "</n>") +
               "<v>" + Escaped(r.v) + "</v></r>\n";
    }
    return out;
}

// The names in a folder, sorted.
std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct Outcome {
    int rc;
    int id;
    std::string output;
    bool exists;
    int memoryRc;
};

class BucketedRun : public ::testing::Test {
protected:
    void SetUp() override {
        work_ = dir_.Path("work");
        mkdir(work_.c_str(), 0700);
    }
    // buckets 0: in memory.
    Outcome Run(const std::string& in, const char* inType, const char* outType, const char* g, const char* r,
                int buckets, int threshold, const std::string& log = "") {
        std::string out = dir_.Path("out.txt");
        std::remove(out.c_str());
        QevaHandle* h = nullptr;
        EXPECT_EQ(QevaAllocHandleAnalyze(&h, log.empty() ? nullptr : log.c_str()), 0);
        if (buckets > 0) {
            EXPECT_EQ(QevaSetWorkFolderAnalyze(h, work_.c_str()), 0);
            EXPECT_EQ(QevaSetDHBucketAnalyze(h, buckets), 0);
            EXPECT_EQ(QevaSetDHThresholdAnalyze(h, threshold), 0);
        }
        Outcome o{};
        o.rc = QevaExecuteAnalyze(h, nullptr, inType, in.c_str(), outType, out.c_str(), g, r, "ALL",
                                  outType != nullptr ? "root" : nullptr, nullptr, nullptr);
        QevaGetMessageID(h, &o.id);
        int megabytes = 0;
        o.memoryRc = QevaGetMemoryUsage(h, &megabytes);
        o.exists = access(out.c_str(), F_OK) == 0;
        o.output = ReadFile(out);
        const AnalyzeContext* c = static_cast<const AnalyzeContext*>(h->engine);
        figures_.assign(c->bucketMemory, c->bucketMemory + (buckets > 0 ? buckets : 0));
        phase2Figure_ = c->memPhase2;
        EXPECT_EQ(QevaFreeHandleAnalyze(h), 0);
        return o;
    }
    std::string Write(const std::string& name, const std::string& content) {
        std::string path = dir_.Path(name);
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    TempDir dir_;
    std::string work_;
    std::vector<int64_t> figures_; // the last run's bucket figures
    int64_t phase2Figure_ = 0;      // and its distribution-pass figure
};

// The same bytes in memory and bucketed, for every bucket count and threshold.
TEST_F(BucketedRun, SameResultAsInMemory) {
    const std::vector<Row> rows = RandomRows(20261215, 300);
    const std::string csv = Write("in.csv", Csv(rows));
    const std::string xml = Write("in.xml", Xml(rows));
    struct Input {
        const std::string* path;
        const char* type;
        const char* g;
        const char* r;
    };
    const Input inputs[] = {
        {&csv, nullptr, "}$a A},$b B", "count() c,count($v) n,sum($v) s,avg($v) m,max($v) hi,min($v) lo,$v f"},
        {&csv, nullptr, "$a A DESC},val($n) N", "count() c,sum($v) s"},
        {&csv, nullptr, "}rlen($a,1) R},$b B DESC,val($n,0) N", "count() c,avg($v) m,$a f"},
        {&xml, "XML", "}/r/a/text() A},/r/b/text() B",
         "count() c,sum(/r/v/text()) s,max(/r/v/text()) hi,/r/v/text() f"},
        {&xml, "XML", "/r/a/text() A DESC},val(/r/n/text()) N", "count() c,avg(/r/v/text()) m"},
    };
    for (const Input& in : inputs) {
        for (const char* outType : {static_cast<const char*>(nullptr), "XML"}) {
            Outcome direct = Run(*in.path, in.type, outType, in.g, in.r, 0, 0);
            ASSERT_TRUE(direct.rc == 0 || direct.id == 2001) << in.g << " id " << direct.id;
            ASSERT_GT(direct.output.size(), 1000u) << in.g;
            for (int buckets : {1, 2, 10, 1000}) {
                for (int threshold : {1, 2, 10, 100000}) {
                    Outcome dh = Run(*in.path, in.type, outType, in.g, in.r, buckets, threshold);
                    EXPECT_EQ(dh.rc, direct.rc) << in.g << " " << buckets << "/" << threshold << " id " << dh.id;
                    EXPECT_EQ(dh.output, direct.output) << in.g << " " << buckets << "/" << threshold;
                    EXPECT_TRUE(Listing(work_).empty()) << "work files left";
                }
            }
        }
    }
}

// Inputs of several read blocks: records that straddle blocks reach their work files whole.
TEST_F(BucketedRun, LargeInputs) {
    const std::vector<Row> rows = RandomRows(7, 4000);
    const std::string csv = Write("big.csv", Csv(rows));
    const std::string xml = Write("big.xml", Xml(rows));
    ASSERT_GT(ReadFile(csv).size(), 3u * 32768u);
    Outcome direct = Run(csv, nullptr, nullptr, "}$a A},$b B", "count() c,sum($v) s,$v f", 0, 0);
    Outcome dh = Run(csv, nullptr, nullptr, "}$a A},$b B", "count() c,sum($v) s,$v f", 10, 10);
    EXPECT_EQ(dh.output, direct.output);
    direct = Run(xml, "XML", nullptr, "}/r/a/text() A},/r/b/text() B", "count() c,/r/v/text() f", 0, 0);
    dh = Run(xml, "XML", nullptr, "}/r/a/text() A},/r/b/text() B", "count() c,/r/v/text() f", 10, 10);
    ASSERT_EQ(direct.rc, 0) << direct.id;
    EXPECT_EQ(dh.output, direct.output);
    EXPECT_TRUE(Listing(work_).empty());
}

// Enough distinct keys for the key-trie pass to leave its linked start for the hashed look-up,
// double the look-up several times and settle some hundred thousand nodes, empty and missing
// values among them.
TEST_F(BucketedRun, ManyDistinctKeys) {
    std::mt19937 random(154);
    std::string csv = "a,b,v\n";
    for (int i = 0; i < 40000; ++i) {
        const uint32_t r = random();
        csv += (r % 97 == 0 ? std::string() : "k" + std::to_string(r % 1000000007u)) + "," +
               (r % 5 == 0 ? "" : std::to_string(r % 7)) + "," + std::to_string(i % 13) + "\n";
    }
    const std::string in = Write("many.csv", csv);
    Outcome direct = Run(in, nullptr, nullptr, "}$a A},$b B", "count() c,sum($v) s", 0, 0);
    ASSERT_EQ(direct.rc, 0) << direct.id;
    for (int buckets : {7, 100}) {
        for (int threshold : {1, 4}) {
            Outcome dh = Run(in, nullptr, nullptr, "}$a A},$b B", "count() c,sum($v) s", buckets, threshold);
            ASSERT_EQ(dh.rc, 0) << buckets << "/" << threshold << " id " << dh.id;
            EXPECT_EQ(dh.output, direct.output) << buckets << "/" << threshold;
        }
    }
    EXPECT_TRUE(Listing(work_).empty());
}

// Every input file maps its columns anew: work-file lines follow each file's own header, also
// after a file that lacks a column.
TEST_F(BucketedRun, ColumnsOfEachInputFile) {
    const std::string first = Write("f1.csv", "a,b,v\nk,1,10\nm,2,20\n");
    const std::string second = Write("f2.csv", "v,x,b,a\n30,_,3,k\n40,_,4,n\n");
    const std::string third = Write("f3.csv", "a,v\nm,50\n");
    const std::string fourth = Write("f4.csv", "b,v,a\n5,60,n\n6,70,k\n");
    const std::string list = first + "," + second + "," + third + "," + fourth;
    for (const char* g : {"}$a},$b", "$b,$a"}) {
        Outcome direct = Run(list, nullptr, nullptr, g, "count() c,sum($v) s,$b f", 0, 0);
        ASSERT_EQ(direct.rc, 0) << direct.id;
        for (int buckets : {1, 3}) {
            Outcome dh = Run(list, nullptr, nullptr, g, "count() c,sum($v) s,$b f", buckets, 1);
            EXPECT_EQ(dh.rc, 0) << dh.id;
            EXPECT_EQ(dh.output, direct.output) << g << " " << buckets;
        }
    }
}

// A subtotal whose details fall into two buckets is written once, after its last detail.
TEST_F(BucketedRun, SubtotalAcrossBuckets) {
    std::string in = Write("in.csv", "a,b,v\nk,1,1\nk,2,2\nk,3,3\nk,4,4\nm,1,5\n");
    Outcome direct = Run(in, nullptr, nullptr, "}$a},$b", "count(),sum($v)", 0, 0);
    Outcome dh = Run(in, nullptr, nullptr, "}$a},$b", "count(),sum($v)", 3, 1);
    ASSERT_EQ(dh.rc, 0) << dh.id;
    EXPECT_EQ(dh.output, direct.output);
    EXPECT_NE(dh.output.find("\"k\",\"ALL\",4,10\r\n"), std::string::npos) << dh.output;
    EXPECT_NE(dh.output.find("\"ALL\",\"ALL\",5,15\r\n"), std::string::npos) << dh.output;
}

TEST_F(BucketedRun, WorkFilesAndFailures) {
    std::string good = Write("in.csv", "a,v\nx,1\ny,2\n");
    // Standard input is refused before anything is read.
    QevaHandle* h = nullptr;
    ASSERT_EQ(QevaAllocHandleAnalyze(&h, nullptr), 0);
    ASSERT_EQ(QevaSetWorkFolderAnalyze(h, work_.c_str()), 0);
    EXPECT_EQ(QevaExecuteAnalyze(h, nullptr, nullptr, nullptr, nullptr, dir_.Path("o.csv").c_str(), "$a", "count()",
                                 nullptr, nullptr, nullptr, nullptr),
              -1);
    int id = 0;
    QevaGetMessageID(h, &id);
    EXPECT_EQ(id, 5145);
    // A work file that appears after the folder was set: 05147, and it stays untouched.
    std::string foreign = work_ + "/bucket.00003";
    std::ofstream(foreign) << "keep";
    EXPECT_EQ(QevaExecuteAnalyze(h, nullptr, nullptr, good.c_str(), nullptr, dir_.Path("o.csv").c_str(), "$a",
                                 "count()", nullptr, nullptr, nullptr, nullptr),
              -1);
    QevaGetMessageID(h, &id);
    EXPECT_EQ(id, 5147);
    EXPECT_EQ(ReadFile(foreign), "keep");
    EXPECT_EQ(Listing(work_), (std::vector<std::string>{"bucket.00003"}));
    EXPECT_EQ(access(dir_.Path("o.csv").c_str(), F_OK), -1);
    std::remove(foreign.c_str());
    EXPECT_EQ(QevaFreeHandleAnalyze(h), 0);

    // A defect found in the key-trie pass: no work file, no result file.
    std::string bad = Write("bad.csv", "a,v\nx,1\ny\n");
    Outcome o = Run(bad, nullptr, nullptr, "$a", "count()", 10, 1);
    EXPECT_EQ(o.id, 4005);
    EXPECT_FALSE(o.exists);
    EXPECT_TRUE(Listing(work_).empty());
    EXPECT_NE(o.memoryRc, 0); // an error leaves no measured usage
}

// A failure half-way through the per-bucket pass, after the first bucket's rows: the work files go,
// and so does the result this run began; an earlier result at the path stays as it was.
TEST_F(BucketedRun, FailureInPerBucketPassRemovesEverything) {
    std::string in = Write("in.csv", "a,v\nx,1\ny,2\nz,3\n");
    const std::string earlier = "\"a\",\"count()\"\r\n\"earlier\",1\r\n";
    for (bool overEarlier : {false, true}) {
        SCOPED_TRACE(overEarlier ? "over an earlier result" : "new result");
        std::string out = dir_.Path("o.csv");
        if (overEarlier)
            Write("o.csv", earlier);
        const std::vector<std::string> before = Listing(dir_.path());
        QevaHandle* h = nullptr;
        ASSERT_EQ(QevaAllocHandleAnalyze(&h, nullptr), 0);
        ASSERT_EQ(QevaSetWorkFolderAnalyze(h, work_.c_str()), 0);
        ASSERT_EQ(QevaSetDHThresholdAnalyze(h, 1), 0);
        static_cast<AnalyzeContext*>(h->engine)->failAtBucket = 2; // the test hook: fail before bucket 1
        EXPECT_EQ(QevaExecuteAnalyze(h, nullptr, nullptr, in.c_str(), nullptr, out.c_str(), "$a", "count()", nullptr,
                                     nullptr, nullptr, nullptr),
                  -1);
        if (overEarlier) {
            EXPECT_EQ(ReadFile(out), earlier);
        } else {
            EXPECT_EQ(access(out.c_str(), F_OK), -1);
        }
        EXPECT_EQ(Listing(dir_.path()), before);
        EXPECT_TRUE(Listing(work_).empty());
        EXPECT_EQ(QevaFreeHandleAnalyze(h), 0);
    }
}

TEST_F(BucketedRun, MemoryLines) {
    std::string in = Write("in.csv", "a,v\nx,1\nx,2\ny,3\n");
    std::string log = dir_.Path("run.log");
    Outcome mem = Run(in, nullptr, nullptr, "$a", "sum($v)", 0, 0, log);
    ASSERT_EQ(mem.rc, 0);
    EXPECT_EQ(mem.memoryRc, 0);
    EXPECT_EQ(ReadFile(log).find("Memory usage for phase"), std::string::npos);
    std::remove(log.c_str());
    Outcome dh = Run(in, nullptr, nullptr, "$a", "sum($v)", 5, 1, log);
    ASSERT_EQ(dh.rc, 0);
    EXPECT_EQ(dh.memoryRc, 0);
    std::string text = ReadFile(log);
    size_t p1 = text.find("[INF]Memory usage for phase 1 of \"QevaExecuteAnalyze\": ");
    size_t p2 = text.find("[INF]Memory usage for phase 2 of \"QevaExecuteAnalyze\": ");
    ASSERT_NE(p1, std::string::npos) << text;
    ASSERT_NE(p2, std::string::npos) << text;
    EXPECT_LT(p1, p2);
    // Two distinct keys fill two of the five buckets: two phase-3 lines, in bucket order.
    int lines = 0;
    size_t last = p2;
    for (size_t at = text.find("phase 3-"); at != std::string::npos; at = text.find("phase 3-", at + 1)) {
        EXPECT_GT(at, last);
        last = at;
        ++lines;
    }
    EXPECT_EQ(lines, 2) << text;
}

// Each bucket's figure holds the running maximum of that bucket's own pass: the large record of the
// distribution pass (whose filler no bucket keeps) is no part of any (the XML scanner's running
// maximum is cleared between passes and buckets like the CSV reader's).
TEST_F(BucketedRun, BucketFigureHoldsItsOwnRecordsOnly) {
    const std::string filler(4 * 1048576, 'f');
    auto input = [&](bool large) {
        std::string xml = "<?xml version=\"1.0\"?>\n<r><a>big</a><v>1</v><p>" + (large ? filler : "f") + "</p></r>\n";
        for (int i = 0; i < 80; ++i)
            xml += "<r><a>s" + std::to_string(i % 4) + "</a><v>2</v></r>\n";
        return xml;
    };
    std::vector<int64_t> figures[2];
    int64_t phase2_[2] = {};
    for (bool large : {false, true}) {
        const std::string in = Write("in.xml", input(large));
        Outcome o = Run(in, "XML", nullptr, "/r/a/text() A", "count() c", 2, 1);
        ASSERT_EQ(o.rc, 0) << o.id;
        EXPECT_EQ(o.output, "\"A\",\"c\"\r\n\"big\",1\r\n\"s0\",20\r\n\"s1\",20\r\n\"s2\",20\r\n\"s3\",20\r\n");
        figures[large] = figures_;
        phase2_[large] = phase2Figure_;
    }
    ASSERT_EQ(figures[0].size(), 2U);
    ASSERT_EQ(figures[1].size(), 2U);
    EXPECT_GT(figures[0][0], 0);
    EXPECT_GT(figures[0][1], 0);  // both buckets hold records
    EXPECT_EQ(figures[1], figures[0]);
    // The distribution pass does hold it: the phase-2 figure grows by the record.
    EXPECT_GE(phase2_[1], phase2_[0] + static_cast<int64_t>(filler.size()) - 1);
}

} // namespace
