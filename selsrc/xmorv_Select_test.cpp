// The search road through the exported functions: operations' checks, end-to-end runs over CSV and
// XML, a thousand expressions in one pass, and two handles on two threads.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "q7mzQeva.h"
#include "qevasrc/qevaTestContext.h"
#include "scoped_machine_root.h"

namespace {

using qv::testing::ReadFile;
using qv::testing::TempDir;

// The fixtures are read from the source tree, so the build has to define QV_SOURCE_DIR.
std::string SelectFixture(const std::string& name) {
    return std::string(QV_SOURCE_DIR) + "/selsrc/testdata/" + name;
}

// Binary mode keeps the line ends exactly as given. The ASSERT needs a void function and leaves
// only this helper: the calling test goes on after a failed open.
void Write(const std::string& path, const std::string& content) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
}

// Sets LineFeedCode for one scope, or removes it when given nullopt, and puts the former state
// back at the end. The environment belongs to the whole process, so an object of this class has to
// exist before the handles and threads that should see the value.
class ScopedLineFeed {
public:
    explicit ScopedLineFeed(std::optional<std::string> value) {
        // The old value is copied before setenv runs, because the pointer from getenv may no
        // longer be valid after the change. An empty previous_ means the variable was not set,
        // which differs from set to an empty string.
        if (const char* old = std::getenv("LineFeedCode"))
            previous_ = old;
        value ? setenv("LineFeedCode", value->c_str(), 1) : unsetenv("LineFeedCode");
    }
    ~ScopedLineFeed() { previous_ ? setenv("LineFeedCode", previous_->c_str(), 1) : unsetenv("LineFeedCode"); }

private:
    std::optional<std::string> previous_;
};

// The id is a number, so the library's message "05120" is compared as 5120 in the tests.
int MessageId(QevaHandle* h) {
    int id = 0;
    QevaGetMessageID(h, &id);
    return id;
}

// A line that Unstamped accepts is replaced by the text it hands back; any other line is kept
// whole, so nothing is dropped from the log.
std::vector<std::string> LogLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(path));
    std::string line;
    while (std::getline(in, line)) {
        std::string text;
        lines.push_back(qeva::testing::Unstamped(line, &text) ? text : line);
    }
    return lines;
}

// Every expected line (a "*" prefix: a line beginning so) appears in the log in this order.
void ExpectInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
    // The position only moves forward and a matched line is used up. Expecting A, C therefore
    // passes on A, B, C but fails on C, A, and a line expected twice has to be logged twice.
    size_t at = 0;
    for (const std::string& e : expected) {
        bool prefix = !e.empty() && e[0] == '*';
        std::string want = prefix ? e.substr(1) : e;
        while (at < lines.size() && !(prefix ? lines[at].rfind(want, 0) == 0 : lines[at] == want))
            ++at;
        ASSERT_LT(at, lines.size()) << "missing in order: " << e;
        ++at;
    }
}

// Owns one search handle, so a test left early by a failed ASSERT still frees it. The constructor
// uses EXPECT because gtest's ASSERT macros cannot be used in constructors.
struct Handle {
    explicit Handle(const char* log = nullptr) { EXPECT_EQ(QevaAllocHandleSelect(&h, log), 0); }
    ~Handle() { QevaFreeHandleSelect(h); }
    QevaHandle* h = nullptr;
};

// The whole road is run twice, with LineFeedCode "0" expecting "\n" in the results and with the
// variable unset expecting "\r\n". The three expressions use write modes 0, 1 and 2, so one run
// shows how each mode treats the label line.
TEST(XmorvSelect, EndToEndCsv) {
    const std::string label = "date,user,msg";
    for (bool crlf : {false, true}) {
        ScopedLineFeed env(crlf ? std::nullopt : std::optional<std::string>("0"));
        const std::string lf = crlf ? "\r\n" : "\n";
        TempDir dir;
        std::string log = dir.Path("select.log");
        std::string out1 = dir.Path("alice.csv"), out2 = dir.Path("x.csv"), out3 = dir.Path("bob.csv");
        // The mode 1 result exists but is empty before the run, and the label line is still
        // expected in it. A mode 1 file that already has content gets no second label, which the
        // thousand-expression test shows.
        Write(out2, "");
        QevaHandle* h = nullptr;
        ASSERT_EQ(QevaAllocHandleSelect(&h, log.c_str()), 0);
        ASSERT_EQ(QevaInitSelect(h, "UTF-8", "CSV", nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(QevaAddQuerySelect(h, "$user == 'alice'", 0, out1.c_str(), nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(QevaAddQuerySelect(h, "$msg = 'x'", 1, out2.c_str(), nullptr, nullptr, nullptr), 2);
        EXPECT_EQ(QevaAddQuerySelect(h, "$user == 'bob'", 2, out3.c_str(), nullptr, nullptr, nullptr), 3);
        std::string schema = SelectFixture("schema.csv");
        // Has to come before the inputs: two CSV files without a schema are refused with message
        // 5141.
        ASSERT_EQ(QevaSetSchemaSelect(h, 1, schema.c_str()), 0);
        std::string p1 = SelectFixture("schema_data1.csv"), p2 = SelectFixture("schema_data2.csv");
        const char* inputs[] = {p1.c_str(), p2.c_str()};
        ASSERT_EQ(QevaSetDataSelect(h, 2, inputs), 0);
        ASSERT_EQ(QevaExecuteSelect(h), 0);
        int mb = 0;
        // The figure is kept because the log must show the same number in its memory usage line.
        ASSERT_EQ(QevaGetMemoryUsage(h, &mb), 0);
        EXPECT_GE(mb, 1);
        int again = 0;
        EXPECT_EQ(QevaGetMemoryUsage(h, &again), 0); // a query call keeps the figure
        EXPECT_EQ(again, mb);
        // Any further non-query call ends it.
        ASSERT_EQ(QevaSetSchemaSelect(h, 1, schema.c_str()), 0);
        EXPECT_EQ(QevaGetMemoryUsage(h, &again), -1);
        int code = 0;
        const char* trace = nullptr;
        QevaGetErrorMessage(h, &code, &trace);
        EXPECT_NE(std::string(trace != nullptr ? trace : "").find("API usage error"), std::string::npos);
        // Freed before the log is read, since the last expected log line is written by this very
        // call.
        EXPECT_EQ(QevaFreeHandleSelect(h), 0);

        // The record 2025,bob,x satisfies both the second and the third expression and is written
        // to both results. The record counts 2, 1 and 1 are the same as the HitRecordCount values
        // expected in the log.
        EXPECT_EQ(ReadFile(out1), label + lf + "2024,alice,\"disk, full\"" + lf + "2026,alice,y" + lf);
        EXPECT_EQ(ReadFile(out2), label + lf + "2025,bob,x" + lf);
        // Mode 2 writes the records without the label line.
        EXPECT_EQ(ReadFile(out3), "2025,bob,x" + lf);
        // The list is a selection, not the full log. The entries with "*" end in values that
        // change from run to run, an address and an elapsed time, so only their beginnings are
        // compared.
        ExpectInOrder(LogLines(log), {"[INF]\"QevaAllocHandleSelect\" function execution start.",
                                      "[INF]LogFile=[" + log + "]",
                                      "[INF]\"QevaAllocHandleSelect\" function execution normal end.",
                                      "[INF]\"QevaInitSelect\" function execution start.",
                                      "[INF]CharacerCode=[UTF-8]",
                                      "[INF]InFileType=[CSV]",
                                      "[INF]\"QevaInitSelect\" function execution normal end.",
                                      "[INF]\"QevaAddQuerySelect\" function execution start.",
                                      "[INF]Query=[$user == 'alice']",
                                      "[INF]WMode=[0]",
                                      "[INF]QueryNumber=[1]",
                                      "[INF]\"QevaAddQuerySelect\" function execution normal end.",
                                      "[INF]QueryNumber=[3]",
                                      "[INF]\"QevaSetSchemaSelect\" function execution start.",
                                      "*[INF]schema=[0x",
                                      "[INF]\"QevaSetSchemaSelect\" function execution normal end.",
                                      "[INF]\"QevaSetDataSelect\" function execution start.",
                                      "[INF]InFile[0]=[" + p1 + "]",
                                      "[INF]InFile[1]=[" + p2 + "]",
                                      "[INF]\"QevaSetDataSelect\" function execution normal end.",
                                      "[INF]\"QevaExecuteSelect\" function execution start.",
                                      "[INF]QueryNumber[0]=[1]",
                                      "[INF]HitRecordCount[0]=[2]",
                                      "[INF]QueryNumber[1]=[2]",
                                      "[INF]HitRecordCount[1]=[1]",
                                      "[INF]QueryNumber[2]=[3]",
                                      "[INF]HitRecordCount[2]=[1]",
                                      "[INF]Memory usage for \"QevaExecuteSelect\": " + std::to_string(mb) + "[MB]",
                                      "*[INF]\"QevaExecuteSelect\" Execute Time : [",
                                      "[INF]\"QevaExecuteSelect\" function execution normal end.",
                                      "[INF]\"QevaGetMemoryUsage\" function execution start.",
                                      "[INF]\"QevaGetMemoryUsage\" function execution normal end.",
                                      "[INF]\"QevaFreeHandleSelect\" function execute."});
    }
}

TEST(XmorvSelect, EndToEndXml) {
    ScopedLineFeed env(std::string("0"));
    TempDir dir;
    std::vector<std::string> outs;
    Handle h;
    ASSERT_EQ(QevaInitSelect(h.h, nullptr, "XML", nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr), 0);
    // The order matters, because %1 and %2 in the third expression refer to the first two by
    // number. The first hits three records and the second two of those; the third is left with
    // "disk one", which has no size. In the last one the expression receives single backslashes:
    // \<full\>.
    const char* queries[] = {"/r/msg = 'disk'", "/r/size > 0", "%1 AND ~(%2)", "/r{/msg = 'cpu' AND /size < 0}",
                             "/r/msg = '\\<full\\>'"};
    for (const char* q : queries) {
        outs.push_back(dir.Path("q" + std::to_string(outs.size() + 1)));
        ASSERT_GT(QevaAddQuerySelect(h.h, q, 0, outs.back().c_str(), nullptr, nullptr, nullptr), 0) << q;
    }
    std::string a = SelectFixture("records.xml"), b = SelectFixture("second.xml");
    const char* inputs[] = {a.c_str(), b.c_str()};
    ASSERT_EQ(QevaSetDataSelect(h.h, 2, inputs), 0);
    ASSERT_EQ(QevaExecuteSelect(h.h), 0);
    // The declaration and the comment ahead of the first record are written out together with it,
    // so they appear just in the results that contain this record.
    const std::string r1 =
        "<?xml version=\"1.0\"?>\n<!-- head -->\n<r id=\"1\"><msg>disk full</msg><size>12</size></r>\n";
    // The ">" inside the attribute value must not be taken for the end of the tag.
    const std::string r2 = "<r id=\"a>b\"><msg>cpu</msg><size>-5</size></r>\n";
    // The size with a thousands comma still has to satisfy /r/size > 0, so this record is also
    // expected in the second result.
    const std::string r4 = "<r><msg>disk</msg><size>1,000</size></r>\n";
    EXPECT_EQ(ReadFile(outs[0]), r1 + r4 + "<r><msg>disk one</msg></r>\n");
    EXPECT_EQ(ReadFile(outs[1]), r1 + r4);
    EXPECT_EQ(ReadFile(outs[2]), "<r><msg>disk one</msg></r>\n");
    // The braces ask for both conditions within one r element. The record "cpu two" of the second
    // input has the message but no size, so it is absent here, while the standard output run below
    // does find it.
    EXPECT_EQ(ReadFile(outs[3]), r2);
    EXPECT_EQ(ReadFile(outs[4]), r1);

    // Standard output: the only expression of its handle.
    Handle s;
    ASSERT_EQ(QevaInitSelect(s.h, nullptr, "XML", nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr), 0);
    // A null result path selects standard output. A second expression on this handle that names a
    // file would be refused with message 5144.
    ASSERT_EQ(QevaAddQuerySelect(s.h, "/r/msg = 'cpu'", 0, nullptr, nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(QevaSetDataSelect(s.h, 2, inputs), 0);
    std::string captured = dir.Path("stdout");
    // Text still buffered by stdio has to leave through the real standard output, or it would end
    // up in the captured file.
    fflush(stdout);
    // Descriptor 1 itself is swapped for the file, so output is caught whether it is written
    // through stdio or directly. The run must have flushed its results by the time it returns,
    // because descriptor 1 is restored right after.
    int saved = dup(1);
    int fd = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    close(fd);
    int rc = QevaExecuteSelect(s.h);
    // Restored before the first check, so that a failure message goes to the real standard output
    // and not into the captured file.
    dup2(saved, 1);
    close(saved);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(ReadFile(captured), r2 + "<r><msg>cpu two</msg></r>\n");
}

TEST(XmorvSelect, OperationChecks) {
    TempDir dir;
    std::string in = dir.Path("in.csv"), in2 = dir.Path("in2.csv"), schema = dir.Path("schema.csv");
    // This file has its own label line; the second input has data alone and takes its column names
    // from the schema.
    Write(in, "a,b\n1,2\n");
    Write(in2, "1,2\n");
    Write(schema, "a,b\n");
    std::string out = dir.Path("out.csv");
    auto init = [](QevaHandle* h, const char* type) {
        return QevaInitSelect(h, nullptr, type, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr);
    };
    // One scenario with what its last call must return (rc), the message number (id) and the
    // internal code. The lambdas capture nothing, as a plain function pointer requires, so the
    // paths come in as arguments. A successful scenario expects id 1000 and code 0.
    struct Case {
        const char* name;
        int (*run)(QevaHandle*, const std::string& in, const std::string& in2, const std::string& schema,
                   const std::string& out);
        int rc;
        int id;
        int code;
    };
    using S = const std::string&;
    const std::vector<Case> cases = {
        {"standard output first, then a file",
         [](QevaHandle* h, S, S, S, S o) {
             // Standard output cannot be shared with a file result in either order. Both orders
             // give message 5144, and only the internal code tells them apart: -92 here, -93 in
             // the next scenario.
             QevaAddQuerySelect(h, "$a = 'x'", 0, nullptr, nullptr, nullptr, nullptr);
             return QevaAddQuerySelect(h, "$a = 'y'", 0, o.c_str(), nullptr, nullptr, nullptr);
         },
         -1, 5144, -92},
        {"a file, then standard output",
         [](QevaHandle* h, S, S, S, S o) {
             QevaAddQuerySelect(h, "$a = 'x'", 0, o.c_str(), nullptr, nullptr, nullptr);
             return QevaAddQuerySelect(h, "$a = 'y'", 0, nullptr, nullptr, nullptr, nullptr);
         },
         -1, 5144, -93},
        {"a failed standard-output registration leaves no mark",
         [](QevaHandle* h, S, S, S, S o) {
             // The expression has no right-hand side and is refused. The file result that follows
             // must then be accepted as number 1, which shows that the failed call claimed neither
             // standard output nor a number.
             QevaAddQuerySelect(h, "$a = ", 0, nullptr, nullptr, nullptr, nullptr);
             return QevaAddQuerySelect(h, "$a = 'y'", 0, o.c_str(), nullptr, nullptr, nullptr);
         },
         1, 1000, 0},
        {"DeleteQuery 0", [](QevaHandle* h, S, S, S, S) { return QevaDeleteQuerySelect(h, 0); }, 0, 1000, 0},
        {"DeleteQuery 1001", [](QevaHandle* h, S, S, S, S) { return QevaDeleteQuerySelect(h, 1001); }, -1, 5005, -87},
        {"DeleteQuery of an unused number", [](QevaHandle* h, S, S, S, S) { return QevaDeleteQuerySelect(h, 3); }, -1,
         5005, -87},
        {"DeleteQuery of a referred expression",
         [](QevaHandle* h, S, S, S, S o) {
             QevaAddQuerySelect(h, "$a = 'x'", 0, o.c_str(), nullptr, nullptr, nullptr);
             // Refers to the first expression, which therefore cannot be deleted while this one is
             // registered.
             QevaAddQuerySelect(h, "%1", 0, (o + "2").c_str(), nullptr, nullptr, nullptr);
             return QevaDeleteQuerySelect(h, 1);
         },
         -1, 5006, -90},
        {"two CSV inputs without schema",
         [](QevaHandle* h, S i, S i2, S, S) {
             const char* f[] = {i.c_str(), i2.c_str()};
             return QevaSetDataSelect(h, 2, f);
         },
         -1, 5141, -91},
        {"two CSV inputs with schema",
         [](QevaHandle* h, S i, S i2, S sc, S) {
             QevaSetSchemaSelect(h, 1, sc.c_str());
             const char* f[] = {i.c_str(), i2.c_str()};
             return QevaSetDataSelect(h, 2, f);
         },
         0, 1000, 0},
        {"schema dropped after two inputs: the run refuses",
         [](QevaHandle* h, S i, S i2, S sc, S o) {
             QevaSetSchemaSelect(h, 1, sc.c_str());
             const char* f[] = {i.c_str(), i2.c_str()};
             QevaSetDataSelect(h, 2, f);
             // The inputs were accepted while the schema was set, so the run has to check again:
             // CSV type, no schema and two inputs give 5141 with -91.
             QevaSetSchemaSelect(h, 0, nullptr);
             // Needed to reach that check, because a run without expressions stops earlier with
             // 5008.
             QevaAddQuerySelect(h, "$a = 'x'", 0, o.c_str(), nullptr, nullptr, nullptr);
             return QevaExecuteSelect(h);
         },
         -1, 5141, -91},
        {"schema under XML",
         [](QevaHandle* h, S, S, S sc, S) {
             QevaInitSelect(h, nullptr, "XML", nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr);
             return QevaSetSchemaSelect(h, 1, sc.c_str());
         },
         -1, 5140, -4},
        {"query of 65535 bytes",
         [](QevaHandle* h, S, S, S, S o) {
             // The text around the x's is 7 bytes, six before them and the closing quote, so the
             // query is exactly 65535 bytes long, the greatest length accepted.
             std::string q = "$a = '" + std::string(65535 - 7, 'x') + "'";
             return QevaAddQuerySelect(h, q.c_str(), 0, o.c_str(), nullptr, nullptr, nullptr);
         },
         1, 1000, 0},
        {"query of 65536 bytes",
         [](QevaHandle* h, S, S, S, S o) {
             // One byte more, 65536 in total, is refused with 5102.
             std::string q = "$a = '" + std::string(65536 - 7, 'x') + "'";
             return QevaAddQuerySelect(h, q.c_str(), 0, o.c_str(), nullptr, nullptr, nullptr);
         },
         -1, 5102, -84},
        {"empty query",
         [](QevaHandle* h, S, S, S, S o) { return QevaAddQuerySelect(h, "", 0, o.c_str(), nullptr, nullptr, nullptr); },
         -1, 5110, -84},
        {"output equal to an input",
         [](QevaHandle* h, S i, S, S, S) {
             const char* f[] = {i.c_str()};
             // The input has to be known first, because the registration compares the result path
             // with the inputs set so far.
             QevaSetDataSelect(h, 1, f);
             return QevaAddQuerySelect(h, "$a = 'x'", 0, i.c_str(), nullptr, nullptr, nullptr);
         },
         -1, 5120, -21},
        {"output naming the input's file another way",
         [](QevaHandle* h, S i, S, S, S) {
             const char* f[] = {i.c_str()};
             QevaSetDataSelect(h, 1, f);
             std::string same = i;
             // Doubles the last slash, so "/d/in.csv" becomes "/d//in.csv": another string for the
             // same file.
             same.insert(same.rfind('/'), "/");
             QevaAddQuerySelect(h, "$a = 'x'", 0, same.c_str(), nullptr, nullptr, nullptr);
             // The run finds the match by device and inode before it opens the results. Getting
             // 5120 rather than 5008 also shows that the registration above had accepted the path.
             return QevaExecuteSelect(h);
         },
         -1, 5120, -21},
        {"re-init keeps the schema, drops queries and inputs",
         [](QevaHandle* h, S i, S i2, S sc, S o) {
             QevaSetSchemaSelect(h, 1, sc.c_str());
             const char* f[] = {i.c_str()};
             QevaSetDataSelect(h, 1, f);
             QevaAddQuerySelect(h, "$a = 'x'", 0, o.c_str(), nullptr, nullptr, nullptr);
             QevaInitSelect(h, nullptr, "CSV", nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr);
             // The run checks for expressions before inputs, so 5008 proves that the expressions
             // are gone. The returns -100 and -101 match no expected rc and tell which of the two
             // checks failed.
             if (QevaExecuteSelect(h) != -1 || MessageId(h) != 5008)
                 return -100;
             QevaAddQuerySelect(h, "$a = 'x'", 0, o.c_str(), nullptr, nullptr, nullptr);
             // With an expression registered again the run gets one check further, and 5009 proves
             // that the inputs were dropped too.
             if (QevaExecuteSelect(h) != -1 || MessageId(h) != 5009)
                 return -101;
             const char* two[] = {i.c_str(), i2.c_str()}; // accepted: the schema is still set
             return QevaSetDataSelect(h, 2, two);
         },
         0, 1000, 0},
        {"standard input needs no array", [](QevaHandle* h, S, S, S, S) { return QevaSetDataSelect(h, -1, nullptr); },
         0, 1000, 0},
        {"InFileCnt -2", [](QevaHandle* h, S, S, S, S) { return QevaSetDataSelect(h, -2, nullptr); }, -1, 5100, -91},
    };
    for (const Case& c : cases) {
        // A new handle for each scenario, so that expression numbers start at 1 and no standard
        // output claim, schema or input carries over.
        Handle h;
        ASSERT_EQ(init(h.h, "CSV"), 0);
        // A result left by an earlier scenario must not influence the next one.
        std::remove(out.c_str());
        int rc = c.run(h.h, in, in2, schema, out);
        EXPECT_EQ(rc, c.rc) << c.name;
        EXPECT_EQ(MessageId(h.h), c.id) << c.name;
        // Read straight from the handle, because scenarios with the same rc and message id can
        // differ in this code alone.
        EXPECT_EQ(h.h->msgContext->internalCode, c.code) << c.name;
    }
    // The input is untouched by the refused run.
    EXPECT_EQ(ReadFile(in), "a,b\n1,2\n");
}

// The write check of a result file refuses the same paths whether or not a file missing in the same
// folder was checked just before (the check of such a folder is not repeated while it stays as it
// was), and the check leaves no file behind.
TEST(XmorvSelect, OutputChecksRefuseAlikeAfterTheirFolderWasChecked) {
    struct Case {
        const char* name;
        std::string (*make)(const std::string& dir); // prepares the folder after the first check; the path
        // The expected return of the second registration: its expression number 2 when the path is
        // accepted, -1 when it is refused.
        int rc;
    };
    const std::vector<Case> cases = {
        {"a second missing file", [](const std::string& d) { return d + "/f/second.csv"; }, 2},
        {"an existing file",
         [](const std::string& d) {
             Write(d + "/f/there.csv", "kept\n");
             return d + "/f/there.csv";
         },
         2},
        {"an existing folder",
         [](const std::string& d) {
             EXPECT_EQ(mkdir((d + "/f/sub").c_str(), 0700), 0);
             return d + "/f/sub";
         },
         -1},
        {"a link to a folder that is missing",
         [](const std::string& d) {
             // The folder holding the link is writable, but the link leads into a folder that does
             // not exist, so no file can be created through it.
             EXPECT_EQ(symlink((d + "/none/x.csv").c_str(), (d + "/f/link.csv").c_str()), 0);
             return d + "/f/link.csv";
         },
         -1},
        {"the folder removed",
         [](const std::string& d) {
             // rmdir works on empty folders only, so this also fails if the first check left a
             // file behind.
             EXPECT_EQ(rmdir((d + "/f").c_str()), 0);
             return d + "/f/x.csv";
         },
         -1},
        {"the folder replaced by a file",
         [](const std::string& d) {
             EXPECT_EQ(rmdir((d + "/f").c_str()), 0);
             Write(d + "/f", "x");
             return d + "/f/x.csv";
         },
         -1},
        {"the folder replaced by another folder",
         [](const std::string& d) {
             // The path keeps its name but now stands for a different folder, so an answer
             // remembered for the old one says nothing about it. The new folder is writable and
             // the registration must succeed.
             EXPECT_EQ(rename((d + "/f").c_str(), (d + "/old").c_str()), 0);
             EXPECT_EQ(mkdir((d + "/f").c_str(), 0700), 0);
             return d + "/f/x.csv";
         },
         2},
        {"the folder no longer writable",
         [](const std::string& d) {
             EXPECT_EQ(chmod((d + "/f").c_str(), 0500), 0);
             return d + "/f/x.csv";
         },
         geteuid() == 0 ? 2 : -1}, // root writes there all the same
    };
    for (const Case& c : cases) {
        struct Outcome {
            int rc, id, code;
            std::string trace;
        };
        Outcome outcome[2];
        std::vector<std::string> left[2];
        // Pass 0 registers its first result outside f, so that folder is new to the second check;
        // pass 1 registers it inside f. The rest of the two passes is the same, so a differing
        // outcome can come only from the earlier check.
        for (int checkedFirst = 0; checkedFirst < 2; ++checkedFirst) {
            TempDir dir;
            ASSERT_EQ(mkdir(dir.Path("f").c_str(), 0700), 0);
            Handle h;
            ASSERT_EQ(QevaInitSelect(h.h, nullptr, "CSV", nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr), 0);
            const std::string first = dir.Path(checkedFirst != 0 ? "f/first.csv" : "other.csv");
            ASSERT_EQ(QevaAddQuerySelect(h.h, "$a = 'x'", 0, first.c_str(), nullptr, nullptr, nullptr), 1) << c.name;
            const std::string path = c.make(dir.path());
            const int rc = QevaAddQuerySelect(h.h, "$a = 'y'", 0, path.c_str(), nullptr, nullptr, nullptr);
            const char* trace = nullptr;
            int code = 0;
            QevaGetErrorMessage(h.h, &code, &trace);
            outcome[checkedFirst] = {rc, MessageId(h.h), h.h->msgContext->internalCode, trace != nullptr ? trace : ""};
            // Gives the owner write permission back after the read-only scenario. The result is
            // not looked at, because in another scenario f has been removed.
            chmod(dir.Path("f").c_str(), 0700);
            // These are the files that nothing but a check could have created. The files a
            // scenario makes itself, such as f/there.csv, are left out of the list.
            for (const char* name : {"f/first.csv", "other.csv", "f/second.csv", "f/x.csv", "none"}) {
                if (access(dir.Path(name).c_str(), F_OK) == 0)
                    left[checkedFirst].push_back(name);
            }
            // Registering a result must not truncate a file that is already there. The name is
            // turned into a std::string because comparing two char pointers would compare
            // addresses.
            if (std::string(c.name) == "an existing file") {
                EXPECT_EQ(ReadFile(path), "kept\n");
            }
        }
        // Only pass 1 is held against the table; pass 0 is held against pass 1, which covers both.
        EXPECT_EQ(outcome[1].rc, c.rc) << c.name;
        EXPECT_EQ(outcome[0].rc, outcome[1].rc) << c.name;
        EXPECT_EQ(outcome[0].id, outcome[1].id) << c.name;
        EXPECT_EQ(outcome[0].code, outcome[1].code) << c.name;
        EXPECT_EQ(outcome[0].trace, outcome[1].trace) << c.name;
        EXPECT_TRUE(left[0].empty() && left[1].empty()) << c.name;
    }
}

// A generated data set: keyword kwNNNN of record i is i % 1000, so each expression's reference
// count is known.
TEST(XmorvSelect, ThousandExpressionsInOnePass) {
    struct rlimit lim;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &lim), 0);
    // The test allows for a thousand result files open at once, with about a hundred descriptors
    // to spare for inputs, standard streams and the rest. Raising the soft limit up to the hard
    // one needs no privilege.
    if (lim.rlim_max < 1100)
        GTEST_SKIP() << "the hard limit of open files is below 1100";
    struct rlimit raised = lim;
    raised.rlim_cur = lim.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
    ScopedLineFeed env(std::string("0"));
    TempDir dir;
    const int records = 2500;
    std::string data = "id,user,msg\n";
    std::vector<int> expected(1000, 0);
    char line[96];
    for (int i = 0; i < records; ++i) {
        // 7 and 1000 have no common factor, so any 1000 consecutive records use each keyword once.
        // With 2500 records a keyword occurs two or three times: kw0000 in records 0, 1000 and
        // 2000, but kw0005 only in 715 and 1715.
        int k = (i * 7) % 1000;
        // The message is quoted and contains a comma, so the search has to treat the quoted text
        // as one field.
        std::snprintf(line, sizeof line, "%d,u%d,\"text kw%04d, more\"\n", i, i % 13, k);
        data += line;
        ++expected[static_cast<size_t>(k)];
    }
    std::string in = dir.Path("data.csv");
    Write(in, data);
    Handle h;
    ASSERT_EQ(QevaInitSelect(h.h, nullptr, "CSV", nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr), 0);
    std::vector<std::string> outs;
    char query[64];
    for (int k = 0; k < 1000; ++k) {
        std::snprintf(query, sizeof query, "$msg = 'kw%04d'", k);
        outs.push_back(dir.Path("o" + std::to_string(k)));
        // The write modes 0, 1 and 2 take turns, and the numbers are handed out without gaps, so
        // expression k has number k + 1.
        ASSERT_EQ(QevaAddQuerySelect(h.h, query, k % 3, outs.back().c_str(), nullptr, nullptr, nullptr), k + 1);
    }
    // A thousand expressions is the limit; the next one is refused with 5007.
    EXPECT_EQ(QevaAddQuerySelect(h.h, "$msg = 'x'", 0, dir.Path("extra").c_str(), nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(MessageId(h.h), 5007);
    ASSERT_EQ(QevaDeleteQuerySelect(h.h, 7), 0);
    // The deletion left 7 as the only free number, so the new expression must receive it. Number 7
    // belongs to k = 6, so the same keyword, mode and path are used again and the checks below
    // hold for it unchanged.
    ASSERT_EQ(QevaAddQuerySelect(h.h, "$msg = 'kw0006'", 6 % 3, outs[6].c_str(), nullptr, nullptr, nullptr), 7);
    const char* inputs[] = {in.c_str()};
    ASSERT_EQ(QevaSetDataSelect(h.h, 1, inputs), 0);
    ASSERT_EQ(QevaExecuteSelect(h.h), 0);
    std::vector<std::string> first(1000);
    for (int k = 0; k < 1000; ++k) {
        first[static_cast<size_t>(k)] = ReadFile(outs[static_cast<size_t>(k)]);
        const std::string& text = first[static_cast<size_t>(k)];
        int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
        char kw[16];
        std::snprintf(kw, sizeof kw, "kw%04d", k);
        // Mode 2 writes no label line. For k = 0, mode 0, three records and the label make 4
        // lines; for k = 5, mode 2, two records make 2 lines.
        int label = k % 3 == 2 ? 0 : 1;
        EXPECT_EQ(lines, expected[static_cast<size_t>(k)] + label) << kw;
        // Only records of this keyword.
        EXPECT_EQ(text.find("kw"), text.empty() ? std::string::npos : text.find(kw)) << kw;
    }
    // The expressions and inputs stay registered after a run, so the same handle can run again.
    // Modes 0 and 2 must replace their files, giving the same content as before.
    ASSERT_EQ(QevaExecuteSelect(h.h), 0);
    for (int k = 0; k < 1000; k += 1) {
        const std::string& before = first[static_cast<size_t>(k)];
        std::string again = ReadFile(outs[static_cast<size_t>(k)]);
        if (k % 3 == 1) { // mode 1 appends a second copy without a second label line
            // Everything after the first line feed, which is the records without the label line.
            std::string records = before.substr(before.find('\n') + 1);
            EXPECT_EQ(again, before + records) << k;
        } else {
            EXPECT_EQ(again, before) << k;
        }
    }
    // The limit applies to the whole process, so it is put back for the tests that follow.
    setrlimit(RLIMIT_NOFILE, &lim);
}

// Each search is first run alone to get a reference result, then both run at the same time on
// their own handles. Equal files show that the two runs did not disturb each other.
TEST(XmorvSelect, TwoHandlesOnTwoThreads) {
    // Set before the threads start, because changing the environment while another thread reads it
    // is not safe.
    ScopedLineFeed env(std::string("0"));
    TempDir dir;
    std::string xml, csv = "id,msg\n";
    for (int i = 0; i < 3000; ++i) {
        xml += "<r><msg>m" + std::to_string(i % 17) + " disk</msg><n>" + std::to_string(i) + "</n></r>\n";
        csv += std::to_string(i) + ",m" + std::to_string(i % 11) + " cpu\n";
    }
    std::string xmlIn = dir.Path("in.xml"), csvIn = dir.Path("in.csv");
    Write(xmlIn, xml);
    Write(csvIn, csv);
    // Results of the setup calls are not checked here: if no expression or input was registered,
    // the run itself returns an error. Each call has its own handle, freed after the return value
    // has been computed.
    auto run = [&](bool isXml, const std::string& out) {
        Handle h;
        QevaInitSelect(h.h, nullptr, isXml ? "XML" : "CSV", nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr);
        // The XML search hits records with i % 17 == 3 above 100, the first being 105 (6 * 17 +
        // 3). The CSV search hits those with i % 11 == 4, the first being 4.
        QevaAddQuerySelect(h.h, isXml ? "/r/msg = 'm3 ' AND /r/n > 100" : "$msg == 'm4 cpu'", 0, out.c_str(), nullptr,
                           nullptr, nullptr);
        std::string in = isXml ? xmlIn : csvIn;
        const char* inputs[] = {in.c_str()};
        QevaSetDataSelect(h.h, 1, inputs);
        return QevaExecuteSelect(h.h);
    };
    ASSERT_EQ(run(true, dir.Path("x1")), 0);
    ASSERT_EQ(run(false, dir.Path("c1")), 0);
    // Both start at -1, so that neither can pass for a success unless its thread has stored a
    // result. They are read only after the joins.
    int rx = -1, rc = -1;
    std::thread a([&] { rx = run(true, dir.Path("x2")); });
    std::thread b([&] { rc = run(false, dir.Path("c2")); });
    a.join();
    b.join();
    EXPECT_EQ(rx, 0);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ReadFile(dir.Path("x1")), ReadFile(dir.Path("x2")));
    EXPECT_EQ(ReadFile(dir.Path("c1")), ReadFile(dir.Path("c2")));
    // Two empty files would also be equal, so the references must be shown to contain records.
    EXPECT_FALSE(ReadFile(dir.Path("x1")).empty());
    EXPECT_FALSE(ReadFile(dir.Path("c1")).empty());
}

} // namespace
