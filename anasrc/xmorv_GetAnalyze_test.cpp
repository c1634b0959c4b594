// The aggregation context, its settings and the run checks, through the Analyze exports.
#include "anasrc/xmorv_GetAnalyze.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing/scoped_machine_root.h"
#include "qevasrc/qevaCom.h"
#include "qevasrc/qevaLogOut.h"

namespace {

using qv::testing::TempDir;

// The outcome of one call: result, message id, first integer argument, internal code, text.
struct AnalyzeOutcome {
    int result;
    int id;
    // Stays 0 when the first message argument is not an integer, so an expected 0 also matches
    // messages whose first argument is text.
    int argument;
    int code;
    std::string text;
};

// Call this right after the export being checked, because it reads the message the handle
// currently holds. The text is copied into a string, so the outcome stays valid after later calls
// on the same handle.
AnalyzeOutcome Read(QevaHandle* h, int result) {
    const QevaMessage* m = h->msgContext->current;
    return {result, m->id, m->args[0].kind == 0 ? m->args[0].word1 : 0, h->msgContext->internalCode, m->text};
}

// Creates the file, or truncates an existing one, and leaves a single line in it, so an accepted
// run has a readable CSV input.
void Touch(const std::string& path) {
    std::ofstream(path) << "a,b\n";
}

// Gives each test its own handle, temporary folder and input files, with standard input replaced
// for the duration. Tests set parameters on h_, run through Run and compare the returned outcome.
// Context() gives direct access to the settings that the exports change.
class AnalyzeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs that read standard input read an empty one.
        savedStdin_ = dup(0);
        int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(null, 0);
        // Descriptor 0 is replaced in place, so code that reads standard input reaches end of file
        // at once instead of waiting for a terminal. The duplicate does not inherit close-on-exec,
        // and the extra descriptor can then be closed.
        ASSERT_EQ(dup2(null, 0), 0);
        close(null);
        ASSERT_EQ(QevaAllocHandleAnalyze(&h_, nullptr), 0);
        input_ = dir_.Path("a.csv");
        schema_ = dir_.Path("s.csv");
        Touch(input_);
        Touch(schema_);
        out_ = dir_.Path("out.csv");
    }
    // The handle is freed first, and a failing free fails the test. Standard input is then put
    // back, so the next test in the same process starts with the original descriptor.
    void TearDown() override {
        EXPECT_EQ(QevaFreeHandleAnalyze(h_), 0);
        if (savedStdin_ >= 0) {
            dup2(savedStdin_, 0);
            close(savedStdin_);
        }
    }
    // The value -1 means there is nothing to restore. It also covers a failed dup, which TearDown
    // then skips.
    int savedStdin_ = -1;

    AnalyzeContext* Context() { return static_cast<AnalyzeContext*>(h_->engine); }

    // Parameters of one run. A null pointer stands for a parameter that is not given. The two file
    // names are strings, which cannot be null, so separate flags tell a NULL name from an empty
    // one.
    struct Args {
        const char* charCode = nullptr;
        const char* inFileType = nullptr;
        std::string inFile;
        bool inFileNull = false;
        const char* outFileType = nullptr;
        std::string outFile;
        bool outFileNull = false;
        const char* gcondition = "$a";
        const char* rcondition = "count()";
        const char* gstring = nullptr;
        const char* rootTagName = nullptr;
    };
    // The pointers handed over belong to the Args object, which outlives the call because the
    // caller holds it. The outcome is read before anything else can replace the message.
    AnalyzeOutcome Run(const Args& a) {
        int rc = QevaExecuteAnalyze(h_, a.charCode, a.inFileType, a.inFileNull ? nullptr : a.inFile.c_str(),
                                    a.outFileType, a.outFileNull ? nullptr : a.outFile.c_str(), a.gcondition,
                                    a.rcondition, a.gstring, a.rootTagName, nullptr, nullptr);
        return Read(h_, rc);
    }
    // Baseline that passes the parameter checks. Each case changes what it wants to test, so a
    // rejection can be put down to that change.
    Args Valid() {
        Args a;
        a.inFile = input_;
        a.outFile = out_;
        return a;
    }

    TempDir dir_;
    QevaHandle* h_ = nullptr;
    std::string input_, schema_, out_;
};

TEST_F(AnalyzeTest, ContextDefaults) {
    AnalyzeContext* c = Context();
    EXPECT_EQ(c->buckets, 10);
    EXPECT_EQ(c->threshold, 10);
    EXPECT_NE(c->bucketMemory, nullptr);
    EXPECT_EQ(iIsDHMode(c), 0);
    EXPECT_EQ(std::string(c->msg.current->engineName), "analyze");
    // The context and its message part share one address, so the message part sits at the very
    // start of the context. Code that reaches it through h_->msgContext and code that uses
    // h_->engine see the same messages.
    EXPECT_EQ(reinterpret_cast<void*>(c), reinterpret_cast<void*>(h_->msgContext));
    EXPECT_STREQ(c->lineFeed, c->lineFeedMode == 1 ? "\r\n" : "\n");
    // The second argument picks the line ending: 1 gives CR LF with length 2, and 0 gives LF with
    // length 1. The stored length has to agree with the string.
    for (int mode : {0, 1}) {
        AnalyzeContext* made = nullptr;
        QevaLogFile log{};
        ASSERT_EQ(xmorv_AllocHandleAnalyze(&made, mode, &log), 0);
        EXPECT_STREQ(made->lineFeed, mode == 1 ? "\r\n" : "\n");
        EXPECT_EQ(made->lineFeedLength, mode == 1 ? 2 : 1);
        EXPECT_EQ(xmorv_FreeHandleAnalyze(made), 0);
    }
    EXPECT_EQ(xmorv_AllocHandleAnalyze(nullptr, 1, nullptr), -1);
    EXPECT_EQ(xmorv_FreeHandleAnalyze(nullptr), -1);
}

// A handle made for another function must be turned away by the Analyze exports before its engine
// pointer is used as an AnalyzeContext. The error is written to the foreign handle itself, so it
// is read from there.
TEST_F(AnalyzeTest, ForeignHandlesAreRefused) {
    for (auto alloc : {QevaAllocHandleSelect, QevaAllocHandleReplace}) {
        QevaHandle* other = nullptr;
        ASSERT_EQ(alloc(&other, nullptr), 0);
        AnalyzeOutcome o = Read(other, QevaSetDHBucketAnalyze(other, 5));
        EXPECT_EQ(o.result, -1);
        EXPECT_EQ(o.id, 5000);
        EXPECT_EQ(o.code, -14);
        // Both expressions are valid and the other parameters are left out, so the expected 5000
        // comes from the kind of handle and not from a parameter check.
        o = Read(other, QevaExecuteAnalyze(other, 0, 0, 0, 0, 0, "$a", "count()", 0, 0, 0, 0));
        EXPECT_EQ(o.id, 5000);
        EXPECT_EQ(o.code, -14);
        // Each handle goes back through the free function of its own kind, chosen by the kind
        // stored in it.
        EXPECT_EQ(other->kind == QEVA_HANDLE_SELECT ? QevaFreeHandleSelect(other) : QevaFreeHandleReplace(other), 0);
    }
    void* saved = h_->engine; // a handle without a context
    h_->engine = nullptr;
    AnalyzeOutcome o = Read(h_, QevaSetDHThresholdAnalyze(h_, 5));
    EXPECT_EQ(o.id, 3005);
    EXPECT_EQ(o.code, -1);
    // The context must be back in place before TearDown, which frees the handle and expects
    // success.
    h_->engine = saved;
}

// Accepted ranges are 1 to 1000 for the bucket count and 1 to the largest int for the threshold.
// The cases sit on both sides of these limits where an int can go past them.
TEST_F(AnalyzeTest, BucketAndThresholdSettings) {
    struct Case {
        bool bucket;
        int value;
        bool accepted;
    };
    const Case cases[] = {
        {true, 1, true},  {true, 1000, true}, {true, 0, false},   {true, 1001, false},       {true, -5, false},
        {false, 1, true}, {false, 0, false},  {false, -1, false}, {false, 2147483647, true},
    };
    for (const Case& c : cases) {
        // The old value is read before the call, because a rejected call must leave it as it was.
        int before = c.bucket ? Context()->buckets : Context()->threshold;
        AnalyzeOutcome o = Read(h_, c.bucket ? QevaSetDHBucketAnalyze(h_, c.value) : QevaSetDHThresholdAnalyze(h_, c.value));
        int after = c.bucket ? Context()->buckets : Context()->threshold;
        if (c.accepted) {
            EXPECT_EQ(o.result, 0) << c.value;
            EXPECT_EQ(o.id, 1000);
            EXPECT_EQ(after, c.value);
        } else {
            EXPECT_EQ(o.result, -1) << c.value;
            EXPECT_EQ(o.id, 5100);
            // The argument is the position of the bad parameter in the exported call, counting the
            // handle as 1, so the value is number 2.
            EXPECT_EQ(o.argument, 2);
            EXPECT_EQ(o.code, -4);
            EXPECT_EQ(after, before) << "a rejected value keeps the old setting";
            EXPECT_NE(o.text.find("(analyze)"), std::string::npos);
        }
    }
    // The per-bucket table follows the count: every entry is usable.
    ASSERT_EQ(QevaSetDHBucketAnalyze(h_, 1000), 0);
    // Index 999 is the last entry of a table for 1000 buckets. Writing to it would run past the
    // end if the table had kept its earlier size.
    Context()->bucketMemory[999] = 1;
    ASSERT_EQ(QevaSetDHBucketAnalyze(h_, 3), 0);
    // With 3 buckets the last index is 2. It must exist and read zero after the table has shrunk.
    EXPECT_EQ(Context()->bucketMemory[2], 0);
}

TEST_F(AnalyzeTest, WorkFolderSettings) {
    std::string good = dir_.Path("work");
    std::string busy = dir_.Path("busy");
    std::string file = dir_.Path("plain");
    ASSERT_EQ(mkdir(good.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(busy.c_str(), 0700), 0);
    Touch(busy + "/bucket.x");
    Touch(file);
    struct Case {
        std::string folder;
        int id;
        int code;
        std::vector<std::string> texts;
    };
    // The order matters: the valid folder comes first, and every later row is rejected and must
    // leave it set. The long name is 241 characters with its slash. A plain file is reported with
    // a slash added, as it was tried as a folder. The busy folder is refused because bucket.x
    // already starts with the prefix used for work files.
    const std::vector<Case> cases = {
        {good, 1000, 0, {}},
        {"relative/work", 5121, -65, {"relative/work", "work directory"}},
        {"/" + std::string(240, 'w'), 5125, -65, {"work directory"}},
        {file, 5124, -65, {"plain/", "work directory"}},
        {busy, 5147, -65, {busy + "/", "bucket."}},
        {dir_.Path("missing"), 5126, -2, {"work directory"}},
    };
    for (const Case& c : cases) {
        AnalyzeOutcome o = Read(h_, QevaSetWorkFolderAnalyze(h_, c.folder.c_str()));
        EXPECT_EQ(o.result, c.code == 0 ? 0 : -1) << c.folder;
        EXPECT_EQ(o.id, c.id) << c.folder << " " << o.text;
        EXPECT_EQ(o.code, c.code) << c.folder;
        for (const std::string& t : c.texts)
            EXPECT_NE(o.text.find(t), std::string::npos) << o.text;
        // The accepted folder stays set through every rejection.
        ASSERT_NE(Context()->workPrefix, nullptr);
        // The stored value is not the bare folder but a file name prefix. For a folder named work
        // it ends in work/bucket., to which a suffix can be added for each file.
        EXPECT_EQ(std::string(Context()->workPrefix), good + "/bucket.");
    }
    EXPECT_NE(access((good + "/bucket.").c_str(), F_OK), 0) << "the probe file is removed";
    EXPECT_EQ(access((busy + "/bucket.x").c_str(), F_OK), 0);
    EXPECT_EQ(iIsDHMode(Context()), 1);
    // NULL clears the folder and ends bucketed mode, so the mode follows from whether a work
    // folder is set.
    EXPECT_EQ(QevaSetWorkFolderAnalyze(h_, nullptr), 0);
    EXPECT_EQ(iIsDHMode(Context()), 0);
}

// A folder the caller cannot write to: the probe's system-call message for a temporary file.
// Run as an unprivileged user in a child, since root writes anywhere.
TEST_F(AnalyzeTest, UnwritableWorkFolder) {
    std::string folder = dir_.Path("locked");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // The child may run as another user, who needs search permission on the parent folder. Without
    // it the failure would come from the path and not from the write permission of the folder
    // under test.
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is changed first, because after setuid the process no longer has the right to
        // change it. Exit code 10 reports that the switch failed and makes the parent's last check
        // fail.
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(10);
        // A normal user owns the folder and can write to it, so the expected failure cannot occur.
        // Code 11 tells the parent to skip the test.
        if (access(folder.c_str(), W_OK) == 0)
            _exit(11);
        int rc = QevaSetWorkFolderAnalyze(h_, folder.c_str());
        const QevaMessage* m = h_->msgContext->current;
        // The checks are folded into one flag, since a failed expectation recorded in the child
        // would not reach the parent's test result. The exit status carries the answer instead.
        bool ok = rc == -1 && m->id == 5122 && std::strstr(m->text, "temporary file") != nullptr &&
                  h_->msgContext->internalCode == -65 && Context()->workPrefix == nullptr;
        // _exit leaves without running destructors or exit handlers, so the child does not tear
        // down the fixture and temporary folder that the parent still uses.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 11)
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Each row applies one change to valid parameters and runs the export. For ids 5100 and 5102 the
// expected argument is the parameter's position counting the handle as 1, so CharCode is 2 and
// RootTagName is 10.
TEST_F(AnalyzeTest, ParameterChecks) {
    struct Case {
        const char* name;
        std::function<void(Args&)> change;
        int id;
        int argument;
        int code;
    };
    // Pairs on each side of the length limits. A Gcondition of 1024 characters passes the length
    // check and fails in the parser with 5111, while 1025 is stopped earlier with 5102. Rcondition
    // does the same at 65535 and 65536, with 5113 and 5102. The strings must outlive the runs, as
    // the cases keep pointers into them.
    const std::string g1024(1024, 'g'), g1025(1025, 'g'), r65535(65535, 'r'), r65536(65536, 'r');
    // An accepted run passes every check and completes (01000); expressions that pass the length
    // checks but do not parse fail later, with the parser's codes.
    const int kAccepted = 1000;
    // Rows that are accepted carry -1 as a filler code. It is not compared, because the check
    // below expects 0 for them.
    const std::vector<Case> cases = {
        {"all valid", [](Args&) {}, kAccepted, 0, -1},
        {"CharCode utf-8", [](Args& a) { a.charCode = "utf-8"; }, 5100, 2, -6},
        {"CharCode EUC", [](Args& a) { a.charCode = "EUC"; }, kAccepted, 0, -1},
        {"InFileType xml", [](Args& a) { a.inFileType = "xml"; }, 5100, 3, -8},
        {"Gcondition NULL", [](Args& a) { a.gcondition = nullptr; }, 5100, 7, -4},
        {"Gcondition empty", [](Args& a) { a.gcondition = ""; }, 5111, 1, -63},
        {"Gcondition 1024", [&](Args& a) { a.gcondition = g1024.c_str(); }, 5111, 1, -61},
        {"Gcondition 1025", [&](Args& a) { a.gcondition = g1025.c_str(); }, 5102, 7, -63},
        {"Rcondition NULL", [](Args& a) { a.rcondition = nullptr; }, 5100, 8, -4},
        {"Rcondition empty", [](Args& a) { a.rcondition = ""; }, 5113, 1, -64},
        {"Rcondition 65535", [&](Args& a) { a.rcondition = r65535.c_str(); }, 5113, 1, -62},
        {"Rcondition 65536", [&](Args& a) { a.rcondition = r65536.c_str(); }, 5102, 8, -64},
        {"Gstring cut UTF-8", [](Args& a) { a.gstring = "ab\xC3"; }, 5100, 9, -4},
        {"Gstring whole UTF-8", [](Args& a) { a.gstring = "ab\xC3\xA9"; }, kAccepted, 0, -1},
        {"Gstring cut Shift-JIS",
         [](Args& a) {
             a.charCode = "SHIFT-JIS";
             // In Shift-JIS 0x82 is the first byte of a two-byte character, so the string ends in
             // the middle of one. The encoding has to be set as well, because it decides how the
             // bytes are read.
             a.gstring = "a\x82";
         },
         5100, 9, -4},
        {"Gstring empty", [](Args& a) { a.gstring = ""; }, kAccepted, 0, -1},
        {"OutFileType TXT", [](Args& a) { a.outFileType = "TXT"; }, 5100, 5, -10},
        {"RootTagName XML",
         [](Args& a) {
             a.outFileType = "XML";
             // The character < cannot be part of an XML name, so the tag is refused for XML
             // output. The same tag passes with CSV output, which shows that the check depends on
             // the output type.
             a.rootTagName = "a<b";
         },
         5100, 10, -15},
        {"RootTagName CSV",
         [](Args& a) {
             a.outFileType = "CSV";
             a.rootTagName = "a<b";
         },
         kAccepted, 0, -1},
        {"RootTagName XML valid",
         [](Args& a) {
             a.outFileType = "XML";
             a.rootTagName = "root_1";
         },
         kAccepted, 0, -1},
    };
    for (const Case& c : cases) {
        Args a = Valid();
        c.change(a);
        AnalyzeOutcome o = Run(a);
        EXPECT_EQ(o.result, c.id == kAccepted ? 0 : -1) << c.name;
        EXPECT_EQ(o.id, c.id) << c.name << ": " << o.text;
        if (c.id != kAccepted) {
            EXPECT_EQ(o.argument, c.argument) << c.name;
        }
        int code = 0;
        const char* trace = nullptr;
        // Fetches the code through the export and not from the context, so the path a caller uses
        // is covered too. After an accepted run it must be 0.
        ASSERT_EQ(QevaGetErrorMessage(h_, &code, &trace), 0);
        EXPECT_EQ(code, c.id == kAccepted ? 0 : c.code) << c.name;
        // Holds after rejected runs as well as accepted ones, so a check that fails halfway must
        // also release the file list.
        EXPECT_EQ(Context()->inFiles, nullptr) << "run parameters are released";
    }
}

// Input list and output file, in-memory and bucketed.
TEST_F(AnalyzeTest, InputAndOutputFiles) {
    std::string folder = dir_.Path("folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::string work = dir_.Path("work");
    ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
    // The link and the real file have different names but are one file. A comparison of path
    // strings would miss that, so the check has to go by file identity.
    std::string link = dir_.Path("link.csv");
    ASSERT_EQ(symlink(input_.c_str(), link.c_str()), 0);
    const std::string S = schema_, A = input_;
    struct Case {
        std::string inFile;
        bool inFileNull;
        const char* inFileType;
        std::string outFile;
        bool bucketed;
        int id;
        int argument;
        // Compared in every row. The argument, by contrast, is compared only when the row gives a
        // value other than 0.
        int code;
        std::vector<std::string> texts;
    };
    // Accepted lists complete (01000), in memory and bucketed.
    const int kAccepted = 1000;
    // A semicolon ends the schema file and commas join inputs without a schema; mixing them or
    // leaving an empty name beside a comma gives 5101. Nothing after the semicolon means standard
    // input, which is accepted in memory but refused with 5145 when bucketed. Listing the same
    // input twice is allowed, but sharing a file between schema and input, or between either of
    // them and the output, gives 5120.
    const std::vector<Case> cases = {
        {"", true, nullptr, out_, false, kAccepted, 0, 0, {}},
        {"", false, nullptr, out_, false, kAccepted, 0, 0, {}},
        {S + ";" + A, false, "CSV", out_, false, kAccepted, 0, 0, {}},
        {S + ";" + A, false, "XML", out_, false, 5140, 4, -4, {}},
        {S + "," + A + "," + A, false, nullptr, out_, false, kAccepted, 0, 0, {}},
        {A + "," + S + ";" + A, false, nullptr, out_, false, 5101, 4, -4, {}},
        {A + ",", false, nullptr, out_, false, 5101, 4, -4, {}},
        {";" + A, false, nullptr, out_, false, 5101, 4, -4, {}},
        {S + ";", false, nullptr, out_, false, kAccepted, 0, 0, {}},
        {S + ";", false, nullptr, out_, true, 5145, 0, -4, {}},
        {"", true, nullptr, out_, true, 5145, 0, -4, {}},
        {S + ";" + A, false, nullptr, out_, true, kAccepted, 0, 0, {}},
        {"rel.csv", false, nullptr, out_, false, 5121, 0, -7, {"rel.csv", "input file"}},
        {"/" + std::string(259, 'p'), false, nullptr, out_, false, 5125, 0, -7, {"input file"}},
        {S + ";" + S, false, nullptr, out_, false, 5120, 0, -21, {"schema file", "input file"}},
        {folder, false, nullptr, out_, false, 5123, 0, -7, {"input file or schema file"}},
        {dir_.Path("missing.csv"), false, nullptr, out_, false, 5126, 0, -7, {"input file or schema file"}},
        {A, false, nullptr, A, false, 5120, 0, -21, {"File type 1 = input file; File type 2 = output file"}},
        {S + ";" + A, false, nullptr, S, false, 5120, 0, -21, {"File type 1 = schema file"}},
        {A, false, nullptr, dir_.path() + "//a.csv", false, 5120, 0, -21, {"input file"}},
        {A, false, nullptr, link, false, 5120, 0, -21, {"input file"}},
        {link, false, nullptr, A, false, 5120, 0, -21, {"input file"}},
        {A, false, nullptr, "out.csv", false, 5121, 0, -9, {"output file"}},
        {A, false, nullptr, folder, false, 5123, 0, -9, {"output file"}},
    };
    for (const Case& c : cases) {
        // Set in each row, because the handle is shared and the folder would otherwise carry over.
        // NULL returns to in-memory mode.
        ASSERT_EQ(QevaSetWorkFolderAnalyze(h_, c.bucketed ? work.c_str() : nullptr), 0);
        Args a = Valid();
        a.inFile = c.inFile;
        a.inFileNull = c.inFileNull;
        a.inFileType = c.inFileType;
        a.outFile = c.outFile;
        AnalyzeOutcome o = Run(a);
        std::string name = (c.inFileNull ? "(NULL)" : c.inFile) + " -> " + c.outFile;
        EXPECT_EQ(o.id, c.id) << name << ": " << o.text;
        if (c.argument != 0) {
            EXPECT_EQ(o.argument, c.argument) << name;
        }
        EXPECT_EQ(o.code, c.code) << name;
        for (const std::string& t : c.texts)
            EXPECT_NE(o.text.find(t), std::string::npos) << o.text;
    }
    std::remove(out_.c_str());
}

// The parsed list: entries, comma flags, kinds and standard input.
TEST(AnalyzeInFiles, ListParsing) {
    TempDir dir;
    std::string s = dir.Path("s"), a = dir.Path("a"), b = dir.Path("b");
    for (const std::string& p : {s, a, b})
        Touch(p);
    AnalyzeContext* c = nullptr;
    QevaLogFile log{};
    ASSERT_EQ(xmorv_AllocHandleAnalyze(&c, 1, &log), 0);
    struct Entry {
        std::string path;
        // 1 for each name in a comma list, for a single name and for the schema before a
        // semicolon. Names that follow a semicolon have 0.
        int commaFlag;
        // 0 marks the schema file and 1 an input file. A first name is a schema only when a
        // semicolon follows it.
        int kind;
        // 1 goes with an empty path: the entry is read from standard input and has no file to
        // open.
        int standardInput;
    };
    struct Case {
        std::string text;
        std::vector<Entry> entries;
    };
    const std::vector<Case> cases = {
        {s + ";" + a, {{s, 1, 0, 0}, {a, 0, 1, 0}}},
        {s + ";", {{s, 1, 0, 0}, {"", 0, 1, 1}}},
        {a + "," + b, {{a, 1, 1, 0}, {b, 1, 1, 0}}},
        {s + ";" + a + ";" + b, {{s, 1, 0, 0}, {a, 0, 1, 0}, {b, 0, 1, 0}}},
        {"", {{"", 1, 1, 1}}},
    };
    for (const Case& k : cases) {
        AnalyzeInFileList* list = nullptr;
        ASSERT_EQ(iCheckInfiles(0, k.text.c_str(), &list, c), 0) << k.text;
        ASSERT_EQ(list->count, static_cast<int>(k.entries.size()));
        // The capacity is the number of allocated slots, not of entries in use, so even a single
        // entry reports 100.
        EXPECT_EQ(list->capacity, 100);
        for (size_t i = 0; i < k.entries.size(); ++i) {
            EXPECT_EQ(std::string(list->entries[i].path), k.entries[i].path) << k.text << " " << i;
            EXPECT_EQ(list->entries[i].commaFlag, k.entries[i].commaFlag) << k.text << " " << i;
            EXPECT_EQ(list->entries[i].kind, k.entries[i].kind) << k.text << " " << i;
            EXPECT_EQ(list->entries[i].standardInput, k.entries[i].standardInput) << k.text << " " << i;
        }
        // The parser allocates a new list on each call and the caller must free it, so this
        // happens in every round.
        iFreeInFileList(&list);
    }
    // Slots grow by 100: 150 inputs.
    std::string many = a;
    // Adds 149 names to the first, giving 150. That is more than the first 100 slots hold, so one
    // growth step leads to a capacity of 200.
    for (int i = 1; i < 150; ++i)
        many += "," + a;
    AnalyzeInFileList* list = nullptr;
    ASSERT_EQ(iCheckInfiles(0, many.c_str(), &list, c), 0);
    EXPECT_EQ(list->count, 150);
    EXPECT_EQ(list->capacity, 200);
    iFreeInFileList(&list);
    EXPECT_EQ(xmorv_FreeHandleAnalyze(c), 0);
}

} // namespace

namespace {

// Memory figures: in-memory runs report their figure, bucketed runs the largest phase; each
// plus 1 MiB. The phase lines name only phases that recorded something.
TEST(AnalyzeMemory, FiguresAndPhaseLines) {
    TempDir dir;
    std::string logPath = dir.Path("m.log");
    QevaLogFile log{};
    ASSERT_EQ(qevaOpelogOpen(&log, logPath.c_str(), 0, 0), 0);
    AnalyzeContext* c = nullptr;
    ASSERT_EQ(xmorv_AllocHandleAnalyze(&c, 1, &log), 0);
    EXPECT_EQ(ttlGetMemUsage(nullptr), -1);
    // Without a work folder the in-memory figure counts: 5 bytes plus 1048576.
    c->memInMemory = 5;
    EXPECT_EQ(ttlGetMemUsage(c), 5 + 1048576);
    // Setting a work folder switches the same context to bucketed mode, after which the in-memory
    // figure no longer decides the result.
    ASSERT_EQ(xmorv_SetWorkFolderAnalyze(c, dir.path().c_str()), 0);
    c->memPhase1 = 3 * 1048576;
    c->memPhase2 = 1;
    // Index 1 is the second bucket, shown as phase 3-2 in the log. Its 4 MiB is the largest of the
    // recorded phases, so the total becomes 5 MiB with the extra 1 MiB.
    c->bucketMemory[1] = 4 * 1048576;
    EXPECT_EQ(ttlGetMemUsage(c), 5 * 1048576);
    // The expected figures fit the recorded bytes plus 1 MiB plus the 4096 passed here, rounded up
    // to whole megabytes. Phase 1 has 3 MiB, which comes to just over 4 MiB and is shown as 5.
    // Phase 2 has 1 byte and is shown as 2, and phase 3-2 has 4 MiB and is shown as 6.
    ttlOutMemUsagePhase(c, 4096, "QevaExecuteAnalyze");
    // The log is still open here, so the lines must already have reached the file and not be
    // waiting in a buffer.
    std::string text = qv::testing::ReadFile(logPath);
    EXPECT_NE(text.find("[INF]Memory usage for phase 1 of \"QevaExecuteAnalyze\": 5[MB]"), std::string::npos) << text;
    EXPECT_NE(text.find("[INF]Memory usage for phase 2 of \"QevaExecuteAnalyze\": 2[MB]"), std::string::npos);
    EXPECT_NE(text.find("[INF]Memory usage for phase 3-2 of \"QevaExecuteAnalyze\": 6[MB]"), std::string::npos);
    // The first bucket recorded nothing, so its line must be missing and not show a figure made up
    // of the fixed extra alone.
    EXPECT_EQ(text.find("phase 3-1 "), std::string::npos);
    // The context was given a pointer to the log, so it is freed before the log is closed.
    EXPECT_EQ(xmorv_FreeHandleAnalyze(c), 0);
    qevaOpelogClose(&log);
}

} // namespace
