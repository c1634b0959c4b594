// The calling frame, seen through the exports: validity, kind checks, log lines, the query exports.
#include "qevasrc/qevaCom.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/scoped_machine_root.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaTestContext.h"

namespace {

using qv::testing::ReadFile;
using qv::testing::TempDir;

using AllocFn = int (*)(QevaHandle**, const char*);
using FreeFn = int (*)(QevaHandle*);

// The log's lines without their time stamps.
std::vector<std::string> LogLines(const std::string& path) {
    // A line without a time stamp is kept as it is, so the result has one entry for each line of
    // the file, in file order.
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(path));
    std::string line;
    while (std::getline(in, line)) {
        std::string text;
        lines.push_back(qeva::testing::Unstamped(line, &text) ? text : line);
    }
    return lines;
}

// The rule of 47 dashes that stands above and below an argument block in the log.
const std::string kDashes(47, '-');

// A trace pointer is passed although it is not used, because the export refuses a null one. A
// failing query is reported here, and 0 is returned.
int ErrorCode(QevaHandle* h) {
    int code = 0;
    const char* trace = nullptr;
    EXPECT_EQ(QevaGetErrorMessage(h, &code, &trace), 0);
    return code;
}

// The text is copied at once, so later calls on the handle cannot change what the test compares. A
// failing query gives an empty string.
std::string MessageText(QevaHandle* h) {
    const char* text = nullptr;
    return QevaGetMessageText(h, &text) == 0 ? text : "";
}

// Unlike ErrorCode, this does not report a failing query itself: the trace comes back empty and
// the caller's search finds nothing.
std::string Trace(QevaHandle* h) {
    int code = 0;
    const char* trace = nullptr;
    return QevaGetErrorMessage(h, &code, &trace) == 0 ? trace : "";
}

// What a loop needs to run the same steps on any family: the matching pair of exports and the
// engine name expected in the handle and at the end of message 05000.
struct Family {
    const char* name;
    AllocFn alloc;
    FreeFn release;
    const char* engine;
};
// The order is part of the tests: familyIndex in the tables below is a position here, 0 for
// select, 1 for analyze and 2 for replace.
const Family kFamilies[] = {
    {"select", QevaAllocHandleSelect, QevaFreeHandleSelect, "select"},
    {"analyze", QevaAllocHandleAnalyze, QevaFreeHandleAnalyze, "analyze"},
    {"replace", QevaAllocHandleReplace, QevaFreeHandleReplace, "replace"},
};

TEST(QevaFrame, AllocatesEachFamilyWithItsEngineAndCompletionMessage) {
    for (const Family& f : kFamilies) {
        QevaHandle* h = nullptr;
        // A null log path is accepted and gives a handle without a log file, unlike the empty path
        // in LogFilePathRules, which is refused.
        ASSERT_EQ(f.alloc(&h, nullptr), 0) << f.name;
        EXPECT_EQ(std::memcmp(h->valid, "QEVA", 4), 0);
        EXPECT_EQ(std::string(h->msgContext->current->engineName), f.engine);
        int id = 0;
        EXPECT_EQ(QevaGetMessageID(h, &id), 0);
        EXPECT_EQ(id, 1000);
        const char* api = nullptr;
        ASSERT_EQ(QevaGetAPIName(h, &api), 0);
        EXPECT_EQ(std::string(api).rfind("QevaAllocHandle", 0), 0u);
        // Analyze and replace handles carry an environment holder; a select handle has none, so
        // code shared by the families must allow for null.
        EXPECT_EQ(h->env != nullptr, std::string(f.name) != "select") << f.name;
        EXPECT_EQ(f.release(h), 0);
    }
    EXPECT_EQ(QevaAllocHandleSelect(nullptr, nullptr), -1);
}

// A handle whose word is not "QEVA" is refused by every export without a log line.
TEST(QevaFrame, InvalidWordRefusedByEveryExportWithoutLogging) {
    TempDir dir;
    struct Call {
        int familyIndex;
        std::function<int(QevaHandle*)> call;
    };
    // Out-targets for the query lambdas, which hold them by reference; their values are not
    // checked, so one set serves all calls.
    int n = 0;
    const char* text = nullptr;
    const char* inputs[] = {"/a"};
    // Each export gets a handle of its own family, so a refusal can come only from the validity
    // word. With a handle of another family, the kind check would give -1 as well and hide the
    // difference.
    const std::vector<Call> calls = {
        {0, [](QevaHandle* h) { return QevaInitSelect(h, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0); }},
        {0, [](QevaHandle* h) { return QevaAddQuerySelect(h, "$a = 'b'", 0, nullptr, 0, 0, 0); }},
        {0, [](QevaHandle* h) { return QevaDeleteQuerySelect(h, 0); }},
        {0, [](QevaHandle* h) { return QevaSetSchemaSelect(h, 0, nullptr); }},
        {0, [&](QevaHandle* h) { return QevaSetDataSelect(h, 1, inputs); }},
        {0, [](QevaHandle* h) { return QevaExecuteSelect(h); }},
        {0, [](QevaHandle* h) { return QevaFreeHandleSelect(h); }},
        {1, [](QevaHandle* h) { return QevaExecuteAnalyze(h, 0, 0, 0, 0, 0, "a", "b", 0, 0, 0, 0); }},
        {1, [](QevaHandle* h) { return QevaSetWorkFolderAnalyze(h, nullptr); }},
        {1, [](QevaHandle* h) { return QevaSetDHBucketAnalyze(h, 5); }},
        {1, [](QevaHandle* h) { return QevaSetDHThresholdAnalyze(h, 5); }},
        {1, [](QevaHandle* h) { return QevaFreeHandleAnalyze(h); }},
        {2, [](QevaHandle* h) { return QevaInitReplace(h, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); }},
        {2, [](QevaHandle* h) { return QevaExecuteReplace(h); }},
        {2, [](QevaHandle* h) { return QevaFreeHandleReplace(h); }},
        {0, [&](QevaHandle* h) { return QevaGetErrorMessage(h, &n, &text); }},
        {0, [&](QevaHandle* h) { return QevaGetErrorLevel(h, &n); }},
        {0, [&](QevaHandle* h) { return QevaGetMessageID(h, &n); }},
        {0, [&](QevaHandle* h) { return QevaGetMessageText(h, &text); }},
        {0, [&](QevaHandle* h) { return QevaGetAPIName(h, &text); }},
        {0, [&](QevaHandle* h) { return QevaGetMemoryUsage(h, &n); }},
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        const Family& f = kFamilies[calls[i].familyIndex];
        // One log for each call, so the content read before the call holds just the lines of the
        // allocation.
        std::string log = dir.Path("call" + std::to_string(i) + ".log");
        QevaHandle* h = nullptr;
        ASSERT_EQ(f.alloc(&h, log.c_str()), 0);
        std::string before = ReadFile(log);
        // Only the case of the letters changes, so the word has to be compared exactly. The rest
        // of the handle stays intact, and the FreeHandle rows must refuse it without releasing
        // anything.
        std::memcpy(h->valid, "qeva", 4);
        EXPECT_EQ(calls[i].call(h), -1) << "call " << i;
        EXPECT_EQ(calls[i].call(nullptr), -1) << "call " << i;
        EXPECT_EQ(ReadFile(log), before) << "call " << i;
        // The word is put back so that the real release works; this also shows that a refused
        // FreeHandle left the handle usable.
        std::memcpy(h->valid, "QEVA", 4);
        EXPECT_EQ(f.release(h), 0);
    }
}

// A handle of another family: 05000 naming the handle's own engine, internal code -14, level 4
// reported as 3. FreeHandle of another family leaves the handle alive.
TEST(QevaFrame, KindMismatch) {
    struct Case {
        int familyIndex;
        std::function<int(QevaHandle*)> call;
        int code;
    };
    // The two FreeHandle rows also return -1 and set message 5000, but their error code stays 0,
    // while the other exports give -14. The trace is expected to hold the -14 line in all rows, so
    // the code and the trace must be checked separately.
    const std::vector<Case> cases = {
        {0, [](QevaHandle* h) { return QevaExecuteAnalyze(h, 0, 0, 0, 0, 0, "a", "b", 0, 0, 0, 0); }, -14},
        {0, [](QevaHandle* h) { return QevaSetDHBucketAnalyze(h, 5); }, -14},
        {1, [](QevaHandle* h) { return QevaInitReplace(h, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); }, -14},
        {1, [](QevaHandle* h) { return QevaExecuteSelect(h); }, -14},
        {2, [](QevaHandle* h) { return QevaInitSelect(h, 0, 0, 0, 0, 0, 0, 0, 0, 0); }, -14},
        {2, [](QevaHandle* h) { return QevaFreeHandleSelect(h); }, 0},
        {0, [](QevaHandle* h) { return QevaFreeHandleReplace(h); }, 0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Family& f = kFamilies[cases[i].familyIndex];
        QevaHandle* h = nullptr;
        ASSERT_EQ(f.alloc(&h, nullptr), 0);
        EXPECT_EQ(cases[i].call(h), -1) << i;
        int id = 0;
        EXPECT_EQ(QevaGetMessageID(h, &id), 0);
        EXPECT_EQ(id, 5000) << i;
        std::string text = MessageText(h);
        EXPECT_NE(text.find("05000"), std::string::npos) << text;
        // The message must end in the bracketed engine name. The 2 stands for the brackets: for
        // "select" the last 6 + 2 = 8 characters are compared with "(select)". The name belongs to
        // the handle, not to the export that was called.
        EXPECT_EQ(text.substr(text.size() - std::strlen(f.engine) - 2), "(" + std::string(f.engine) + ")") << text;
        EXPECT_EQ(ErrorCode(h), cases[i].code) << i;
        EXPECT_NE(Trace(h).find("[ERR][-14],There is an error for a designated format of an expression,File["),
                  std::string::npos);
        int level = 0;
        EXPECT_EQ(QevaGetErrorLevel(h, &level), 0);
        EXPECT_EQ(level, 3) << "level 4 is reported as 3";
        // The stored level stays 4; it is lowered to 3 only in what the query returns.
        EXPECT_EQ(h->msgContext->current->level, 4);
        // For the FreeHandle rows this is the proof that the wrong family's function released
        // nothing.
        EXPECT_EQ(f.release(h), 0) << i;
    }
}

TEST(QevaFrame, LogFilePathRules) {
    TempDir dir;
    // The folder prefix is measured so that the padded names below give paths of exactly 255 and
    // 256 bytes, whatever the length of the temp folder.
    std::string base = dir.Path("");
    struct Case {
        std::string path;
        int result;
    };
    // 255 bytes is the last accepted length and 256 the first refused. The last row passes the
    // path rules but fails because its folder does not exist.
    const std::vector<Case> cases = {
        {dir.Path("x.log"), 0},
        {base + std::string(255 - base.size(), 'a'), 0},
        {base + std::string(256 - base.size(), 'b'), -1},
        {"relative.log", -1},
        {"", -1},
        {dir.Path("missing/x.log"), -1},
    };
    for (const Case& c : cases) {
        QevaHandle* h = nullptr;
        EXPECT_EQ(QevaAllocHandleAnalyze(&h, c.path.c_str()), c.result) << c.path.size() << " " << c.path;
        // The pointer stays null after a failure, so the caller has nothing to free.
        EXPECT_EQ(h == nullptr, c.result != 0);
        if (h != nullptr) {
            // The stored path is compared whole, which would show a cut at the longest accepted
            // length.
            EXPECT_STREQ(h->logPath, c.path.c_str());
            EXPECT_EQ(QevaFreeHandleAnalyze(h), 0);
        }
    }
}

// The shortest full path, "/x", names a file at the root: the child process makes its temp
// folder its root first, so nothing is written outside it.
TEST(QevaFrame, ShortestLogFilePath) {
    TempDir dir;
    // A changed root holds for the whole process and cannot simply be undone, so it is done in a
    // child and the parent keeps its own view of the file system.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // chroot alone leaves the working directory outside the new root, so chdir must follow.
        // Exit code 11 is kept for this step, which needs privileges, and is apart from 1 for a
        // failed allocation and 2 for a missing log or a failed release.
        if (chroot(dir.path().c_str()) != 0 || chdir("/") != 0)
            _exit(11);
        QevaHandle* h = nullptr;
        if (QevaAllocHandleSelect(&h, "/x") != 0)
            _exit(1);
        // Looked up while the handle is still open: the log must exist from the allocation on, not
        // just after the release.
        bool logged = access("/x", F_OK) == 0;
        // _exit ends the child at once, without running the destructor of dir or the test runner's
        // exit work, which belong to the parent.
        _exit(QevaFreeHandleSelect(h) == 0 && logged ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit code is meaningful only after a normal exit; a child ended by a signal fails here.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 11)
        GTEST_SKIP() << "cannot change the root here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // What the child called "/x" is "x" in the temp folder for the parent.
    EXPECT_NE(ReadFile(dir.Path("x")).find("QevaAllocHandleSelect"), std::string::npos);
}

// The lines of one failing call and of the handle's life, in order, for the search and join families.
TEST(QevaFrame, LogLinesOfCalls) {
    TempDir dir;
    std::string log = dir.Path("select.log");
    QevaHandle* h = nullptr;
    ASSERT_EQ(QevaAllocHandleSelect(&h, log.c_str()), 0);
    // The unknown code "UTF-9" makes the call fail, while the other arguments mix null, empty and
    // set values: the log must show them as [NULL], [] and the text itself.
    EXPECT_EQ(QevaInitSelect(h, "UTF-9", nullptr, "", nullptr, 1, 0, nullptr, "r2", nullptr), -1);
    const char* files[] = {"/d/a.csv", nullptr};
    // The failed init left the handle uninitialized, so this call and the next fail with -25. The
    // arguments are still logged, including the null entry of the file array.
    EXPECT_EQ(QevaSetDataSelect(h, 2, files), -1);
    EXPECT_EQ(QevaExecuteSelect(h), -1);
    int mb = 0;
    // The query adds to the trace of the failed execute instead of starting a new one, so its
    // error block repeats the two -25 lines before its own -4 line.
    EXPECT_EQ(QevaGetMemoryUsage(h, &mb), -1);
    EXPECT_EQ(QevaFreeHandleSelect(h), 0);

    std::vector<std::string> lines = LogLines(log);
    // Catalogue messages go to the log too; they are the message module's lines, not the frame's.
    std::erase_if(lines, [](const std::string& l) { return l.rfind("xmorv: ", 0) == 0; });
    // A leading "*" is a mark for the loop below: the rest is matched as a prefix, for lines whose
    // tail, such as the execution time, is left open. Entries without it must match completely.
    // The execute call has no argument block but logs its time even on failure, and FreeHandle
    // logs a single line.
    std::vector<std::string> expected = {
        "[INF]\"QevaAllocHandleSelect\" function execution start.",
        kDashes,
        "[INF]LogFile=[" + log + "]",
        kDashes,
        "[INF]\"QevaAllocHandleSelect\" function execution normal end.",
        "[INF]\"QevaInitSelect\" function execution start.",
        kDashes,
        "[INF]CharacerCode=[UTF-9]",
        "[INF]InFileType=[NULL]",
        "[INF]SkipChar=[]",
        "[INF]SeparateChar=[NULL]",
        "[INF]AnkMix=[1]",
        "[INF]KNJMix=[0]",
        "[INF]Reserve1=[NULL]",
        "[INF]Reserve2=[r2]",
        "[INF]Reserve3=[NULL]",
        kDashes,
        "[ERR]\"QevaInitSelect\" function execution abnormal end.",
        "[ERR]Error message[",
        "*[ERR][-6],CharacterCode is a cord except appointment.File[..\\selsrc\\com\\xmorv_InitSelect(",
        "*[ERR][-6],selSetCharacterCode error.File[..\\selsrc\\com\\xmorv_InitSelect(",
        "*[ERR][-6],xmorv_InitSelect error,File[..\\qevasrc\\com\\qevaSelect(",
        "]",
        "[INF]\"QevaSetDataSelect\" function execution start.",
        kDashes,
        "[INF]InFileCnt=[2]",
        "[INF]InFile[0]=[/d/a.csv]",
        "[INF]InFile[1]=[NULL]",
        kDashes,
        "[ERR]\"QevaSetDataSelect\" function execution abnormal end.",
        "[ERR]Error message[",
        "*[ERR][-25],Extraction library information is non-initialization. File[..\\selsrc\\com\\xmorv_SetDataSelect(",
        "*[ERR][-25],xmorv_SetDataSelect error,File[",
        "]",
        "[INF]\"QevaExecuteSelect\" function execution start.",
        "*[INF]\"QevaExecuteSelect\" Execute Time : [",
        "[ERR]\"QevaExecuteSelect\" function execution abnormal end.",
        "[ERR]Error message[",
        "*[ERR][-25],Handle has not been initialized. File[..\\selsrc\\com\\xmorv_ExecuteSelect(",
        "*[ERR][-25],xmorv_ExecuteSelect error,File[",
        "]",
        "[INF]\"QevaGetMemoryUsage\" function execution start.",
        "[ERR]\"QevaGetMemoryUsage\" function execution abnormal end.",
        "[ERR]Error message[",
        "*[ERR][-25],Handle has not been initialized. File[",
        "*[ERR][-25],xmorv_ExecuteSelect error,File[",
        "*[ERR][-4]API usage error. [..\\qevasrc\\com\\qevaCom(",
        "]",
        "[INF]\"QevaFreeHandleSelect\" function execute.",
    };
    // The loop uses one index for both lists, so unequal sizes must stop the test first; the whole
    // log is printed to show which line is extra or absent.
    ASSERT_EQ(lines.size(), expected.size()) << ReadFile(log);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (expected[i][0] == '*') {
            EXPECT_EQ(lines[i].rfind(expected[i].substr(1), 0), 0u) << i << ": " << lines[i];
        } else {
            EXPECT_EQ(lines[i], expected[i]) << i;
        }
    }
}

TEST(QevaFrame, ArgumentLinesOfTheOtherFamilies) {
    TempDir dir;
    std::string log = dir.Path("other.log");
    QevaHandle* join = nullptr;
    ASSERT_EQ(QevaAllocHandleReplace(&join, log.c_str()), 0);
    // Most arguments have a value of their own, so two swapped arguments would show up in the
    // logged lines.
    EXPECT_EQ(QevaInitReplace(join, "EUC", "CSV", "j", "m", "l", "CSV", "o", "n", "c", "/o", "1", "2", "3"), -1);
    EXPECT_EQ(QevaFreeHandleReplace(join), 0);
    QevaHandle* ana = nullptr;
    // The second handle opens the same log. It must append, because the search below expects the
    // lines of the first handle before its own.
    ASSERT_EQ(QevaAllocHandleAnalyze(&ana, log.c_str()), 0);
    // The results of these four calls are not checked; the test needs only their argument lines,
    // which are logged even when a call fails.
    QevaExecuteAnalyze(ana, "UTF-8", nullptr, "/i", "CSV", "/o", "g", "r", "s", "t", nullptr, "x");
    QevaSetDHBucketAnalyze(ana, 7);
    QevaSetDHThresholdAnalyze(ana, 8);
    QevaSetWorkFolderAnalyze(ana, nullptr);
    EXPECT_EQ(QevaFreeHandleAnalyze(ana), 0);
    // Each family's argument names, in order.
    std::vector<std::string> lines = LogLines(log);
    size_t at = 0;
    // The names differ between families and must be kept as they are: replace logs CharacterCode
    // and OutFile, analyze logs CharCode and out_file.
    for (const char* line : {"[INF]CharacterCode=[EUC]", "[INF]InFileType=[CSV]",
                             "[INF]JnlFile=[j]",         "[INF]MstFile=[m]",
                             "[INF]ListDef=[l]",         "[INF]OutFileType=[CSV]",
                             "[INF]OutputDef=[o]",       "[INF]Jnode=[n]",
                             "[INF]Jcondition=[c]",      "[INF]OutFile=[/o]",
                             "[INF]Reserve1=[1]",        "[INF]Reserve2=[2]",
                             "[INF]Reserve3=[3]",        "[INF]CharCode=[UTF-8]",
                             "[INF]InFileType=[NULL]",   "[INF]in_file=[/i]",
                             "[INF]OutFileType=[CSV]",   "[INF]out_file=[/o]",
                             "[INF]Gcondition=[g]",      "[INF]Rcondition=[r]",
                             "[INF]Gstring=[s]",         "[INF]RootTagName=[t]",
                             "[INF]Reserve2=[NULL]",     "[INF]Reserve3=[x]",
                             "[INF]Buckets=[7]",         "[INF]Threshold=[8]",
                             "[INF]WorkFolder=[NULL]",   "[INF]\"QevaFreeHandleAnalyze\" function execute."}) {
        // The position only moves forward, so the lines must come in this order, with other lines
        // allowed between them. After one missing line the position is at the end and all later
        // ones fail too, so the first failure is the one to read.
        while (at < lines.size() && lines[at] != line)
            ++at;
        EXPECT_LT(at, lines.size()) << line;
    }
}

// The memory query answers only from a measured record; the other queries check their out-pointers.
TEST(QevaFrame, QueryExports) {
    QevaHandle* h = nullptr;
    ASSERT_EQ(QevaAllocHandleSelect(&h, nullptr), 0);
    struct Case {
        int64_t record;
        int result;
        int megabytes;
        const char* traceLine;
    };
    // Sizes round up to whole megabytes: 1 byte and 1048576 bytes both give 1, one byte more gives
    // 2. Zero is a valid measurement, while -1 and -2 are states, each with its own trace line.
    const Case cases[] = {
        {0, 0, 0, nullptr},
        {1, 0, 1, nullptr},
        {1048576, 0, 1, nullptr},
        {1048577, 0, 2, nullptr},
        {-1, -1, 0, "[ERR][-4]API usage error. ["},
        {-2, -1, 0, "[ERR][-1]Memory usage monitoring error. ["},
    };
    // The record is written straight into the handle, so the query can be tested without running
    // an engine.
    for (const Case& c : cases) {
        *h->memUsage = c.record;
        int mb = 0;
        EXPECT_EQ(QevaGetMemoryUsage(h, &mb), c.result) << c.record;
        if (c.result == 0) {
            EXPECT_EQ(mb, c.megabytes) << c.record;
        }
        if (c.traceLine != nullptr) {
            EXPECT_NE(Trace(h).find(c.traceLine), std::string::npos) << Trace(h);
        }
    }
    // Any further non-query call resets the record.
    *h->memUsage = 5;
    // This call fails because nothing is initialized, yet it resets the record; otherwise the 5
    // bytes would be reported as 1 MB.
    QevaDeleteQuerySelect(h, 0);
    int mb = 0;
    EXPECT_EQ(QevaGetMemoryUsage(h, &mb), -1);

    // With a null out-pointer these five queries return -4, while QevaGetErrorMessage below
    // returns -1.
    EXPECT_EQ(QevaGetErrorLevel(h, nullptr), -4);
    EXPECT_EQ(QevaGetMessageID(h, nullptr), -4);
    EXPECT_EQ(QevaGetMessageText(h, nullptr), -4);
    EXPECT_EQ(QevaGetAPIName(h, nullptr), -4);
    EXPECT_EQ(QevaGetMemoryUsage(h, nullptr), -4);
    EXPECT_NE(Trace(h).find("[ERR][-4] NULL pointer assignment. ["), std::string::npos);
    const char* text = nullptr;
    // This query has two out-pointers and tells them apart by internal code: -23 for the error
    // code, -24 for the text.
    EXPECT_EQ(QevaGetErrorMessage(h, nullptr, &text), -1);
    EXPECT_NE(Trace(h).find("[ERR][-23],NULL is appointed in function argument [Err_Code]"), std::string::npos);
    EXPECT_EQ(QevaGetErrorMessage(h, &mb, nullptr), -1);
    EXPECT_EQ(h->msgContext->internalCode, -24);

    // The queries report on the last other call and do not reset it: "not initialized" stays.
    EXPECT_EQ(QevaDeleteQuerySelect(h, 0), -1);
    // The second round would show a query that had stored its own name or cleared the message
    // during the first.
    for (int round = 0; round < 2; ++round) {
        int id = 0;
        EXPECT_EQ(QevaGetMessageID(h, &id), 0);
        EXPECT_EQ(id, 5003);
        const char* api = nullptr;
        EXPECT_EQ(QevaGetAPIName(h, &api), 0);
        EXPECT_STREQ(api, "QevaDeleteQuerySelect");
    }
    // A reset message (no message set) is not a valid level.
    QevaLibLo_ClearMessage(h->msgContext, "x");
    int level = 0;
    EXPECT_EQ(QevaGetErrorLevel(h, &level), -1);
    EXPECT_NE(Trace(h).find("Invalid error level. Error level = -1."), std::string::npos);
    EXPECT_EQ(QevaFreeHandleSelect(h), 0);
}

} // namespace
