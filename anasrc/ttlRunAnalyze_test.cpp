// End-to-end aggregation runs through the Analyze exports: result files compared byte for byte
// with golden files, fixed-point results, group columns, warnings and failures.
#include "anasrc/ttlRunAnalyze.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "anasrc/xmorv_GetAnalyze.h"
#include "platform/testing/scoped_machine_root.h"
#include "platform/testing/small_filesystem.h"
#include "qevasrc/qevaCom.h"
#include "qevasrc/qevaEngine.h"

namespace {

using qv::testing::ReadFile;
using qv::testing::TempDir;

const char kFixture[] = "a,b,v\r\n"
                        "x,p,1\r\n"
                        "x,p,2\r\n"
                        "x,q,3.5\r\n"
                        "y,p,\r\n"
                        "y,p,abc\r\n"
                        "\"q\"\"t\",p,-4\r\n"
                        "abcdefghijklmnopqrstuvwxyz,p,10\r\n"
                        "abcdefghijklmnopqrstUVWXYZ,q,-0.25\r\n"
                        "\xE3\x81\x82\xE3\x81\x84,p,7\r\n"
                        "x,,5\r\n";

const char kGroup[] = "}$a},$b";
const char kAggregation[] = "count(),count($v),sum($v),avg($v),max($v),min($v),$v";

std::string Golden(const std::string& name) {
    std::string content = ReadFile(std::string(QV_SOURCE_DIR) + "/anasrc/testdata/" + name);
    return content;
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        if (old != nullptr)
            old_ = old, had_ = true;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};

// xmllint's verdict on an XML result. A result without a root element is a sequence of elements
// (an external parsed entity): it is checked inside a wrapper element.
std::string XmlLint(const TempDir& dir, const std::string& xml) {
    std::string text = xml;
    if (text.rfind("<?xml", 0) != 0)
        text = "<wrapper>" + text + "</wrapper>";
    const std::string in = dir.Path("lint.xml"), err = dir.Path("lint.err");
    std::ofstream(in, std::ios::binary) << text;
    const std::string command = "xmllint --noout '" + in + "' 2>'" + err + "'";
    const int status = std::system(command.c_str());
    return status == 0 ? std::string() : "xmllint: " + ReadFile(err);
}

// The names in `folder` that begin with `prefix`, each followed by a blank.
std::string Names(const std::string& folder, const std::string& prefix) {
    std::set<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d)) {
            if (std::string(e->d_name).rfind(prefix, 0) == 0)
                names.insert(e->d_name);
        }
        closedir(d);
    }
    std::string list;
    for (const std::string& name : names)
        list += name + " ";
    return list;
}

struct Result {
    int rc;
    int id;
    int level;
    std::string text;
    std::string output;
    bool exists;
    int megabytes;
    int memoryRc;
    unsigned mode;      // permission bits of the result
    std::string beside; // the names that begin with the result's name, the result's own included
};

struct RunArgs {
    std::string content = kFixture;
    const char* outFileType = nullptr;
    const char* gcondition = kGroup;
    const char* rcondition = kAggregation;
    const char* gstring = "ALL";
    const char* rootTagName = nullptr;
    const char* charCode = nullptr;
    const char* inFileType = nullptr;
    int buckets = 0;                 // above 0: a bucketed run with this many buckets and threshold 1
    const char* outName = "out.txt"; // the result, below the test's folder
    const char* earlier = nullptr;   // a result standing at its path before the run (mode 0640)
};

class AnalyzeRun : public ::testing::Test {
protected:
    Result Execute(const RunArgs& r) {
        std::string in = dir_.Path(r.inFileType != nullptr ? "in.xml" : "in.csv");
        std::ofstream(in, std::ios::binary) << r.content;
        std::string out = dir_.Path(r.outName);
        std::remove(out.c_str());
        if (r.earlier != nullptr) {
            std::ofstream(out, std::ios::binary) << r.earlier;
            chmod(out.c_str(), 0640);
        }
        QevaHandle* h = nullptr;
        EXPECT_EQ(QevaAllocHandleAnalyze(&h, nullptr), 0);
        if (r.buckets > 0) {
            std::string work = dir_.Path("work");
            mkdir(work.c_str(), 0700);
            EXPECT_EQ(QevaSetWorkFolderAnalyze(h, work.c_str()), 0);
            EXPECT_EQ(QevaSetDHBucketAnalyze(h, r.buckets), 0);
            EXPECT_EQ(QevaSetDHThresholdAnalyze(h, 1), 0);
        }
        Result result{};
        result.rc = QevaExecuteAnalyze(h, r.charCode, r.inFileType, in.c_str(), r.outFileType, out.c_str(),
                                       r.gcondition, r.rcondition, r.gstring, r.rootTagName, nullptr, nullptr);
        QevaGetMessageID(h, &result.id);
        QevaGetErrorLevel(h, &result.level);
        const char* text = nullptr;
        QevaGetMessageText(h, &text);
        result.text = text != nullptr ? text : "";
        result.memoryRc = QevaGetMemoryUsage(h, &result.megabytes);
        result.exists = access(out.c_str(), F_OK) == 0;
        result.output = ReadFile(out);
        struct stat st {};
        result.mode = stat(out.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
        const std::string folder = out.substr(0, out.rfind('/'));
        result.beside = Names(folder, out.substr(folder.size() + 1));
        EXPECT_EQ(QevaFreeHandleAnalyze(h), 0);
        return result;
    }
    TempDir dir_;
};

TEST_F(AnalyzeRun, CsvResultMatchesGolden) {
    for (int buckets : {0, 3}) {
        RunArgs a;
        a.buckets = buckets;
        Result r = Execute(a);
        ASSERT_EQ(r.rc, 0) << r.text;
        EXPECT_EQ(r.id, 1000);
        EXPECT_EQ(r.output, Golden("agg_crlf.csv")) << buckets;
        EXPECT_EQ(r.memoryRc, 0);
        EXPECT_GE(r.megabytes, 11); // the 10 MB output buffer and 1 MB
    }
}

TEST_F(AnalyzeRun, GoldenVariants) {
    for (int buckets : {0, 4}) {
        ScopedEnv lf("LineFeedCode", "0");
        RunArgs a;
        a.buckets = buckets;
        Result r = Execute(a);
        ASSERT_EQ(r.rc, 0) << r.text;
        EXPECT_EQ(r.output, Golden("agg_lf.csv")) << buckets;
    }
    struct Case {
        const char* root;
        int buckets;
    };
    for (const Case& c : {Case{"r", 0}, Case{"", 0}, Case{nullptr, 0}, Case{"r", 2}, Case{nullptr, 5}}) {
        RunArgs a;
        a.outFileType = "XML";
        a.rootTagName = c.root;
        a.buckets = c.buckets;
        a.rcondition = "count() c,count($v) n,sum($v) s,avg($v) m,max($v) hi,min($v) lo,$v first";
        a.gcondition = "}$a A},$b B";
        Result r = Execute(a);
        ASSERT_EQ(r.rc, 0) << r.text;
        std::string name = c.root != nullptr && c.root[0] != '\0' ? "agg_root.xml" : "agg_noroot.xml";
        EXPECT_EQ(r.output, Golden(name)) << (c.root ? c.root : "NULL") << " " << c.buckets;
    }
}

// The aggregation values of one group's CSV row (after the group columns).
std::string SecondLine(const std::string& output) {
    size_t first = output.find('\n');
    size_t second = output.find('\n', first + 1);
    return output.substr(first + 1, second - first - 1);
}

TEST_F(AnalyzeRun, FixedPointResults) {
    RunArgs a;
    a.content = "a,v\n1,1\n1,2\n1,3.5\n";
    a.gcondition = "$a";
    a.rcondition = "sum($v),max($v),avg($v),min($v)";
    Result r = Execute(a);
    ASSERT_EQ(r.rc, 0) << r.text;
    EXPECT_EQ(SecondLine(r.output), "\"1\",6.5,3.5,2.166666666666666666,1\r");

    // A sum past the 64-bit range goes on exactly: the average is right, the sum itself is too big
    // to write (more than 18 integer digits) and becomes the error text, with warning 02001.
    a.content = "a,v\n";
    for (int i = 0; i < 11; ++i)
        a.content += "1,900000000000000000\n";
    a.rcondition = "avg($v),sum($v)";
    r = Execute(a);
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.id, 2001);
    EXPECT_EQ(r.level, 1);
    EXPECT_NE(r.text.find("Aggregation item number = 2."), std::string::npos) << r.text;
    EXPECT_EQ(SecondLine(r.output).substr(0, 28), "\"1\",900000000000000000,\"ERR(") << r.output;
    EXPECT_EQ(r.memoryRc, 0);
}

TEST_F(AnalyzeRun, DivisionByZeroKeepsTheFile) {
    RunArgs a;
    a.content = "a,x,y\nk,4,1\nk,2,-1\n";
    a.gcondition = "$a";
    a.rcondition = "sum($x),sum($x)/sum($y)";
    Result r = Execute(a);
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.id, 2000);
    EXPECT_EQ(r.level, 1);
    EXPECT_NE(r.text.find("Aggregation item number = 2."), std::string::npos) << r.text;
    EXPECT_EQ(SecondLine(r.output), "\"k\",6,\"ERR(=sum(6) / sum(0))\"\r");
    EXPECT_EQ(r.memoryRc, 0);
    {
        ScopedEnv text("QEVA_ERROR_STRING", "#ERR");
        r = Execute(a);
    }
    EXPECT_EQ(r.id, 2000);
    EXPECT_EQ(SecondLine(r.output), "\"k\",6,\"#ERR\"\r");
}

TEST_F(AnalyzeRun, GroupColumns) {
    struct Case {
        const char* name;
        std::string content;
        const char* gcondition;
        const char* gstring;
        std::string row; // the first data row
    };
    const Case cases[] = {
        {"val with two places", "a\n3.14159\n", "val($a,2)", nullptr, "3.14,1\r"},
        {"val with -2 places", "a\n1234.5\n", "val($a,-2)", nullptr, "1200,1\r"},
        {"val drops digits toward zero", "a\n-1.55\n", "val($a,1)", nullptr, "-1.5,1\r"},
        {"empty val column", "a,b\n,x\n", "val($a),$b", nullptr, ",\"x\",1\r"},
        {"empty plain column", "a,b\n,x\n", "$a,$b", nullptr, "\"\",\"x\",1\r"},
        {"Gstring quote doubled", "a,b\nk,x\n", "}$a},$b", "say \"all\"", "\"k\",\"x\",1\r"},
        {"key cut to whole characters", "a\n0123456789012345678\xE3\x81\x82\n", "$a", nullptr,
         "\"0123456789012345678\",1\r"},
        {"DESC shows the value", "a\nab\nabc\n", "$a DESC", nullptr, "\"abc\",1\r"},
    };
    for (const Case& c : cases) {
        RunArgs a;
        a.content = c.content;
        a.gcondition = c.gcondition;
        a.gstring = c.gstring;
        a.rcondition = "count()";
        Result r = Execute(a);
        ASSERT_EQ(r.rc, 0) << c.name << ": " << r.text;
        EXPECT_EQ(SecondLine(r.output), c.row) << c.name;
        if (c.gstring != nullptr) {
            EXPECT_NE(r.output.find("\"say \"\"all\"\"\",\"say \"\"all\"\"\",1\r\n"), std::string::npos) << r.output;
        }
    }
}

TEST_F(AnalyzeRun, TitleLine) {
    RunArgs a;
    a.content = "a,b\n";
    a.gcondition = "val($a,2),rlen($b,3),$a lab";
    a.rcondition = "count() n";
    Result r = Execute(a);
    ASSERT_EQ(r.rc, 0) << r.text;
    // An empty input gives the title line alone: no rows, not even a grand total.
    EXPECT_EQ(r.output, "\"val(a,2)\",\"rlen(b,3)\",\"lab\",\"n\"\r\n");
}

TEST_F(AnalyzeRun, DefectiveRecordLeavesNoFile) {
    RunArgs a;
    a.content = "a,b\n1,2\n3\n";
    a.gcondition = "$a";
    a.rcondition = "count()";
    Result r = Execute(a);
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.id, 4005);
    EXPECT_NE(r.text.find("in.csv; Record number = 3."), std::string::npos) << r.text;
    EXPECT_FALSE(r.exists);
}

// Standard output as the result, in a child whose standard output is a file: a good run writes
// there, and a failing run cannot remove it, so what stood there stays.
TEST_F(AnalyzeRun, StandardOutput) {
    std::string in = dir_.Path("in.csv");
    std::ofstream(in, std::ios::binary) << "a\nk\nk\n";
    std::string bad = dir_.Path("bad.csv");
    std::ofstream(bad, std::ios::binary) << "a\nk,1\n";
    std::string captured = dir_.Path("stdout.txt");
    // The child writes the result through the stdout it inherits: what the test program itself
    // still holds in that buffer (its banner, when stdout is a file or a pipe) must not go with it.
    std::fflush(stdout);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fd = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || dup2(fd, 1) < 0)
            _exit(10);
        QevaHandle* h = nullptr;
        if (QevaAllocHandleAnalyze(&h, nullptr) != 0)
            _exit(11);
        int good = QevaExecuteAnalyze(h, nullptr, nullptr, in.c_str(), nullptr, nullptr, "$a", "count()", nullptr,
                                      nullptr, nullptr, nullptr);
        int failed = QevaExecuteAnalyze(h, nullptr, nullptr, bad.c_str(), nullptr, nullptr, "$a", "count()", nullptr,
                                        nullptr, nullptr, nullptr);
        QevaFreeHandleAnalyze(h);
        _exit(good == 0 && failed == -1 ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile(captured), "\"a\",\"count()\"\r\n\"k\",2\r\n");
}

// A run over an earlier result replaces it only with a whole one: a run that ends well (with an
// arithmetic warning too) puts its result in place with the earlier file's permissions; a failed
// run leaves the earlier bytes. Nothing else is left beside the result.
TEST_F(AnalyzeRun, EarlierResultIsReplacedOnlyByAWholeOne) {
    const char* const earlier = "\"a\",\"count()\"\r\n\"earlier\",1\r\n";
    struct Case {
        const char* label;
        std::string content;
        const char* rcondition;
        int buckets;
        int id;
        std::string output; // "": the earlier result
    };
    const Case cases[] = {
        {"in memory", "a\nk\nk\n", "count()", 0, 1000, "\"a\",\"count()\"\r\n\"k\",2\r\n"},
        {"bucketed", "a\nk\nk\n", "count()", 2, 1000, "\"a\",\"count()\"\r\n\"k\",2\r\n"},
        {"division by zero", "a,v\nk,0\n", "sum($v)/sum($v)", 0, 2000,
         "\"a\",\"sum(v)/sum(v)\"\r\n\"k\",\"ERR(=sum(0) / sum(0))\"\r\n"},
        {"defective record", "a\nk\nk,1\n", "count()", 0, 4005, ""},
        {"defective record, bucketed", "a\nk\nk,1\n", "count()", 2, 4005, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RunArgs a;
        a.content = c.content;
        a.gcondition = "$a";
        a.rcondition = c.rcondition;
        a.buckets = c.buckets;
        a.earlier = earlier;
        Result r = Execute(a);
        EXPECT_EQ(r.rc, c.id == 1000 ? 0 : -1) << r.text;
        EXPECT_EQ(r.id, c.id) << r.text;
        EXPECT_EQ(r.output, c.output.empty() ? std::string(earlier) : c.output);
        EXPECT_EQ(r.mode, 0640u);
        EXPECT_EQ(r.beside, "out.txt ");
    }
}

// A result that fills its folder (a small file system of its own, mounted in a forked child): the
// run fails with the write's system-call message and the earlier result stays whole, alone.
struct FullFolderCase {
    const char* name;
    int buckets;
    const char* outFileType;
};

class FullOutputFolder : public AnalyzeRun, public ::testing::WithParamInterface<FullFolderCase> {};

TEST_P(FullOutputFolder, LeavesTheEarlierResultWhole) {
    constexpr size_t kFolderBytes = 256 * 1024;
    constexpr int kGroups = 60000; // about 800 KB of rows, three times the folder
    const FullFolderCase& c = GetParam();
    const std::string out = dir_.Path("out");
    ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
    RunArgs a;
    a.content = "a\n";
    for (int i = 0; i < kGroups; ++i)
        a.content += "k" + std::to_string(i) + "\n";
    a.gcondition = "$a A";
    a.rcondition = "count() c";
    a.buckets = c.buckets;
    a.outFileType = c.outFileType;
    a.outName = "out/r";
    const char* const earlier = "\"A\",\"c\"\r\n\"earlier\",1\r\n";
    a.earlier = earlier;
    const std::string report = dir_.Path("report");
    const int status = qv::testing::RunOnSmallFileSystem(out, kFolderBytes, [&] {
        const Result r = Execute(a);
        std::ofstream(report, std::ios::binary) << r.rc << "\n" << r.id << "\n" << r.beside << "\n" << r.output;
    });
    if (status == qv::testing::kNoSmallFileSystem)
        GTEST_SKIP() << "no small file system (needs root)";
    ASSERT_EQ(status, 0);
    // The result code, the message id (the failed write, named with the result's path), the names
    // beside the result and its bytes.
    EXPECT_EQ(ReadFile(report), std::string("-1\n3002\nr \n") + earlier);
}

INSTANTIATE_TEST_SUITE_P(Runs, FullOutputFolder,
                         ::testing::Values(FullFolderCase{"InMemoryCsv", 0, nullptr},
                                           FullFolderCase{"InMemoryXml", 0, "XML"},
                                           FullFolderCase{"BucketedCsv", 3, nullptr}),
                         [](const ::testing::TestParamInfo<FullFolderCase>& info) { return info.param.name; });

const char kXmlFixture[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<r><k>x</k><d>p</d><n>1.5</n><v>1</v></r>\n"
                           "<r><k>x</k><d>q</d><n>1.5</n><v>2</v></r>\n"
                           "<r><k>y</k><d>p</d><n>-3</n><v>2.5</v></r>\n"
                           "<r><k>x</k><d>p</d><n>10</n><v>4</v></r>\n"
                           "<r><k>y&amp;z</k><d>q</d><n></n><v>abc</v><!-- no number --></r>\n";

// XML input end to end: group paths (one DESC, one val), aggregation over paths.
TEST_F(AnalyzeRun, XmlInputGoldens) {
    struct Case {
        const char* outFileType;
        const char* root;
        const char* golden;
        int buckets;
    };
    for (const Case& c : {Case{nullptr, nullptr, "aggxml.csv", 0}, Case{"XML", "res", "aggxml_root.xml", 0},
                          Case{"XML", nullptr, "aggxml_noroot.xml", 0}, Case{nullptr, nullptr, "aggxml.csv", 2},
                          Case{"XML", "res", "aggxml_root.xml", 3}, Case{"XML", nullptr, "aggxml_noroot.xml", 4}}) {
        RunArgs a;
        a.buckets = c.buckets;
        a.content = kXmlFixture;
        a.inFileType = "XML";
        a.outFileType = c.outFileType;
        a.rootTagName = c.root;
        a.gcondition = "}/r/k/text() K},/r/d/text() D DESC,val(/r/n/text()) N";
        a.rcondition = "count() c,sum(/r/v/text()) s,max(/r/v/text()) m,/r/k/text() first";
        Result r = Execute(a);
        ASSERT_EQ(r.rc, 0) << r.text;
        EXPECT_EQ(r.output, Golden(c.golden)) << c.golden;
    }
    RunArgs bad;
    bad.content = "<r><k>x</k></r><r><k>y]]></k></r>";
    bad.inFileType = "XML";
    bad.gcondition = "/r/k/text() K";
    bad.rcondition = "count() c";
    Result r = Execute(bad);
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.id, 4009);
    EXPECT_NE(r.text.find("Record number = 2;"), std::string::npos) << r.text;
    EXPECT_FALSE(r.exists);
}

// Labels and titles that are no XML names (function forms, a leading digit, "!", "@") become
// encoded element names: every XML result is well-formed, the goldens as well.
TEST_F(AnalyzeRun, XmlResultsAreWellFormed) {
    for (const char* golden : {"agg_root.xml", "agg_noroot.xml", "aggxml_root.xml", "aggxml_noroot.xml"})
        EXPECT_EQ(XmlLint(dir_, Golden(golden)), "") << golden;
    struct Case {
        bool xmlInput;
        const char* root;
        int buckets;
    };
    for (const Case& c : {Case{false, "r", 0}, Case{false, nullptr, 0}, Case{false, "1r", 3}, Case{true, "@r", 0},
                          Case{true, nullptr, 2}}) {
        RunArgs a;
        a.outFileType = "XML";
        a.rootTagName = c.root;
        a.buckets = c.buckets;
        if (c.xmlInput) {
            a.content = kXmlFixture;
            a.inFileType = "XML";
            a.gcondition = "}/r/k/text() 1k},/r/d/text() @d,val(/r/n/text()) 3n";
            a.rcondition = "count() 0c,sum(/r/v/text()) @s,max(/r/v/text()) 9m,/r/k/text() !f";
        } else {
            a.gcondition = "}rlen($a,3)},$b !b";
            a.rcondition = "count(),count($v) 1n,sum($v),avg($v) @m,max($v) !hi,min($v)";
        }
        Result r = Execute(a);
        ASSERT_EQ(r.rc, 0) << r.text;
        EXPECT_EQ(XmlLint(dir_, r.output), "") << r.output;
        if (!c.xmlInput) {
            EXPECT_NE(r.output.find("<rlen_x0028_"), std::string::npos) << r.output;
            EXPECT_NE(r.output.find("<_x0021_b>"), std::string::npos) << r.output;
            EXPECT_NE(r.output.find("<_x0031_n>"), std::string::npos) << r.output;
        }
    }
}

// Right after the work is set up (no result file yet) the in-memory figure is the pass figure, the
// conversion buffer and the row writer's group value table (8 entries of 48 bytes and a head of 8),
// nothing else.
TEST(AnalyzeWorkMemory, FigureCountsOnlyWhatTheRunHolds) {
    for (int32_t input : {ANALYZE_IN_CSV, ANALYZE_IN_XML}) {
        AnalyzeContext* c = nullptr;
        QevaLogFile log{};
        ASSERT_EQ(xmorv_AllocHandleAnalyze(&c, 1, &log), 0);
        c->inputType = input;
        AnalyzeWork work;
        const bool csv = input == ANALYZE_IN_CSV;
        ASSERT_EQ(ttlWorkInit(&work, c, csv ? "$a" : "/r/a/text() a", csv ? "count()" : "count() c"), 0);
        EXPECT_EQ(ttlWorkMemFigure(&work), ttlWorkPassFigure(&work) + ANALYZE_CONV_BUFFER + 8 * 48 + 8) << input;
        EXPECT_EQ(ttlWorkFree(&work, 0), 0);
        xmorv_FreeHandleAnalyze(c);
    }
}

// A document type declaration, with an internal subset whose literals, comments and processing
// instructions hold markup, is skipped: only the two records count, also when the declaration
// straddles a read block or stands inside a record; an unclosed one is a defect at the end.
TEST_F(AnalyzeRun, XmlInputSkipsTheDocumentTypeDeclaration) {
    const std::string records = "<r><k>x</k></r><r><k>x</k></r>";
    const std::string subset = "<!DOCTYPE r SYSTEM \"r>.dtd\" [\n"
                               "<!ELEMENT r (k)>\n"
                               "<!ENTITY e \"<r><k>y</k></r>\">\n"
                               "<!ATTLIST k a CDATA '>]'>\n"
                               "<!-- <r><k>z</k></r> ]> -->\n"
                               "<?pi <r><k>w</k></r> ]> ?>\n"
                               "]>\n";
    struct Case {
        std::string content;
        bool ok;
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\"?>\n<!DOCTYPE r>\n" + records, true},
        {"<?xml version=\"1.0\"?>\n" + subset + records, true},
        // The declaration begins 5 bytes before the end of the first 32768-byte block.
        {std::string(32763, ' ') + subset + records, true},
        {std::string(32768 - 2, ' ') + subset + records, true},
        {"<r><!DOCTYPE r [<!ENTITY e \"<k>y</k>\">]><k>x</k></r><r><k>x</k></r>", true},
        {"<!DOCTYPE r [<!ENTITY e \"<r>\">" + records, false},
    };
    for (const Case& c : cases) {
        RunArgs a;
        a.content = c.content;
        a.inFileType = "XML";
        a.gcondition = "/r/k/text() K";
        a.rcondition = "count() c";
        Result r = Execute(a);
        if (c.ok) {
            EXPECT_EQ(r.rc, 0) << r.text;
            EXPECT_EQ(r.output, "\"K\",\"c\"\r\n\"x\",2\r\n") << c.content.substr(0, 80);
        } else {
            EXPECT_EQ(r.rc, -1);
            EXPECT_EQ(r.id, 4001) << r.text;
        }
    }
}

} // namespace
