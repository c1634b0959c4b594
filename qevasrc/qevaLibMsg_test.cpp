/*
 * Checks the message catalogue and the builder that turns an id and its arguments into the current
 * message. A typical message test creates a TestContext, sets a message through
 * QevaLibLo_SetMessage or qevaSysCallErrMsg, then reads back text, id, level and the stored
 * argument words. Tests that name a log path also read the log file, because it can hold more than
 * the current message: uncut arguments and the fallback text of a refused id. The tables create a
 * fresh context for each row, since the first error stays and would hide the result of later rows.
 */
#include "qevasrc/qevaLibMsg.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "qevasrc/qevaMsgCatalogue.h"
#include "qevasrc/qevaTestContext.h"
#include "scoped_machine_root.h"

namespace {

using qeva::testing::TestContext;
using qv::testing::ReadFile;
using qv::testing::TempDir;

// Walks the id ranges and counts the hits, so an entry added to or dropped from the catalogue
// within them changes the total and both counts of 105 have to follow.
TEST(QevaCatalogue, LookupFindsExactlyTheFilledSlots) {
    const int ranges[][2] = {{1000, 1001}, {2000, 2006}, {3000, 3005}, {4000, 4012},
                             {5000, 5009}, {5100, 5147}, {5500, 5570}};
    int found = 0;
    for (const auto& range : ranges) {
        for (int id = range[0]; id <= range[1]; ++id) {
            const QevaMsgBody* body = QevaLibLo_GetMsgBody(id);
            if (body != nullptr) {
                ++found;
                EXPECT_EQ(body->id, id);
            }
        }
    }
    // The seven ranges span 157 ids, so 52 of them are gaps for which the lookup must return null.
    EXPECT_EQ(found, 105);
    EXPECT_EQ(qevaCatalogueSize(), 105);
    // Mostly ids just past the edge of a range, such as 999 and 1002 around 1000 to 1001. 5103 is
    // a gap inside its range, and 3006 has no entry although the fallback text prints that number.
    for (int id : {999, 1002, 5010, 5148, 5571, 5103, 3006, 0, -1, 99999}) {
        EXPECT_EQ(QevaLibLo_GetMsgBody(id), nullptr) << id;
    }
}

// Bodies are compared character for character, placeholders included. A placeholder is one letter
// and an asterisk: s, t, u and v take text, d takes an int, and D and E take 64-bit numbers.
TEST(QevaCatalogue, SampleTextsAndLevels) {
    struct Case {
        int id;
        int level;
        const char* body;
    };
    const Case cases[] = {
        {1000, 0, "Processing has been completed. (s*)"},
        {2006, 1,
         "The system call to operate the log file terminated abnormally. System call = s*; File name = t*; Error "
         "number = d*. (u*)"},
        {3005, 5, "System error occurred. Internal code 1 = s*; Internal code 2 = d*. (t*)"},
        {4001, 2,
         "Unexpected EOF has been detected in a file. File name = s*; Record number = D*; Start position of the "
         "record = E*; Expected token = t*; File type = u*. (v*)"},
        {5003, 4, "The handle has not been initialized. (s*)"},
        {5100, 3, "There is an error with the value of an argument. Argument number = d*. (s*)"},
        {5133, 3,
         "Undefined identifier for master file or journal file is specified. Argument number = d*; Identifier s*. "
         "(t*)"},
        {5503, 4, "The required option has not been specified. (s*)"},
        {5526, 3,
         "The same search number is defied in the search definition file. Search number = d*; Search definition "
         "file name = s*. (t*)"},
        {5570, 3,
         "The schema file cannot be specified. Execution parameter = s*; File name = t*; File type = u*. (v*)"},
    };
    for (const Case& c : cases) {
        const QevaMsgBody* body = QevaLibLo_GetMsgBody(c.id);
        ASSERT_NE(body, nullptr) << c.id;
        EXPECT_EQ(body->level, c.level) << c.id;
        EXPECT_STREQ(body->body, c.body) << c.id;
    }
}

// Follows one message through its three results: the text, the argument words and the log line.
// The word ERROR stands for level 3 here, so the numeric level has to be checked separately.
TEST(QevaMessage, SetMessageBuildsTextArgumentsAndLogLine) {
    TempDir dir;
    std::string logPath = dir.Path("op.log");
    {
        TestContext t(logPath);
        ASSERT_EQ(QevaLibLo_SetMessage(&t.ctx, "05100", 2, 2, "select"), 0);
        const std::string expected =
            "xmorv: ERROR: 05100: There is an error with the value of an argument. Argument number = 2. (select)";
        EXPECT_EQ(t.text(), expected);
        EXPECT_EQ(t.id(), 5100);
        EXPECT_EQ(t.level(), 3);
        const QevaMsgArg* args = t.ctx.current->args;
        EXPECT_EQ(args[0].kind, 0);
        EXPECT_EQ(args[0].word1, 2);
        EXPECT_EQ(args[1].kind, 2);
        // For a text argument word2 holds the length, 6 for "select".
        EXPECT_EQ(args[1].word2, 6);
        EXPECT_EQ(t.argText(1), "select");
        // Unused slots are zeroed, and kind 0 is also the kind of an int argument, so the kind
        // alone does not tell whether a slot was filled.
        EXPECT_EQ(args[2].kind, 0);
        EXPECT_EQ(args[2].word2, 0);
        // The log is read while the context is still alive, so the line must have been flushed
        // when it was written.
        std::string log = ReadFile(logPath);
        ASSERT_GE(log.size(), 20U);
        // Skips the time stamp, 19 characters as in "2000/01/01 00:00:00", and the blank after it,
        // which vary from run to run.
        EXPECT_EQ(log.substr(20), expected + "\n");
    }
}

TEST(QevaMessage, SixtyFourBitArgumentKeepsLowWordFirst) {
    TestContext t;
    // 5 * 4294967296 + 7 = 21474836487, so the high word is 5 and the low word 7; swapped words
    // would show up at once.
    int64_t position = (int64_t{5} << 32) + 7;
    // Arguments passed through an ellipsis are not converted to the placeholder's type, so the
    // 64-bit placeholders need an explicit int64_t; a plain 3 would be read with the wrong width.
    ASSERT_EQ(QevaLibLo_SetMessage(&t.ctx, "04000", 5, "f.csv", int64_t{3}, position, "input file", "select"), 0);
    const QevaMsgArg& a = t.ctx.current->args[2];
    EXPECT_EQ(a.kind, 1);
    EXPECT_EQ(a.word1, 7);
    EXPECT_EQ(a.word2, 5);
    EXPECT_NE(t.text().find("Position in record = 21474836487;"), std::string::npos);
}

// A file can hold more than 2^31 records: every message that names a record number takes and
// shows it whole, as a 64-bit argument.
TEST(QevaMessage, RecordNumbersPastTwoToTheThirtyFirst) {
    // In hex 0x180000000: bit 32 is set and so is the top bit of the low word. Both a cut to 32
    // bits and a sign extension of the low word would change the printed number.
    const int64_t record = int64_t{3} << 31; // 6442450944
    struct Case {
        const char* id;
        // The argument lists differ in length and types, and a variadic call must be written out
        // in the source, so each row carries its own call.
        std::function<int(QevaMsgContext*)> set;
        int recordArg; // index of the record number among the arguments
    };
    const Case cases[] = {
        {"04000",
         [&](QevaMsgContext* c) { return QevaLibLo_SetMessage(c, "04000", 5, "f", record, int64_t{1}, "CSV", "e"); },
         1},
        {"04001",
         [&](QevaMsgContext* c) {
             return QevaLibLo_SetMessage(c, "04001", 6, "f", record, int64_t{1}, "x", "CSV", "e");
         },
         1},
        {"04004",
         [&](QevaMsgContext* c) { return QevaLibLo_SetMessage(c, "04004", 5, "f", record, int64_t{1}, "CSV", "e"); },
         1},
        {"04005", [&](QevaMsgContext* c) { return QevaLibLo_SetMessage(c, "04005", 3, "f", record, "e"); }, 1},
        {"04006", [&](QevaMsgContext* c) { return QevaLibLo_SetMessage(c, "04006", 4, "s", "f", record, "e"); }, 2},
        {"04007", [&](QevaMsgContext* c) { return QevaLibLo_SetMessage(c, "04007", 4, "f", record, 2, "e"); }, 1},
        {"04009",
         [&](QevaMsgContext* c) {
             return QevaLibLo_SetMessage(c, "04009", 6, "f", record, int64_t{1}, "x", "XML", "e");
         },
         1},
        {"04011", [&](QevaMsgContext* c) { return QevaLibLo_SetMessage(c, "04011", 4, "f", record, 2, "e"); }, 1},
    };
    for (const Case& c : cases) {
        TestContext t;
        ASSERT_EQ(c.set(&t.ctx), 0) << c.id;
        EXPECT_NE(t.text().find("Record number = 6442450944"), std::string::npos) << c.id << ": " << t.text();
        const QevaMsgArg& a = t.ctx.current->args[c.recordArg];
        EXPECT_EQ(a.kind, 1) << c.id;
        EXPECT_EQ(a.word1, INT32_MIN) << c.id; // low word 0x80000000
        EXPECT_EQ(a.word2, 1) << c.id;
    }
}

// Sets a message whose only arguments are an optional number and the engine word.
int SetWithEngineWord(TestContext& t, const char* id, const char* engine) {
    // The id must have a catalogue entry, as the body is read without a null check.
    const QevaMsgBody* body = QevaLibLo_GetMsgBody(std::stoi(id));
    int placeholders = 0;
    // Counts asterisks to find the number of placeholders: "Argument number = d*. (s*)" gives 2,
    // so a number goes before the engine word. Ids with more than two placeholders do not fit this
    // helper.
    for (const char* p = body->body; *p != '\0'; ++p) {
        placeholders += *p == '*';
    }
    return placeholders == 1 ? QevaLibLo_SetMessage(&t.ctx, id, 1, engine)
                             : QevaLibLo_SetMessage(&t.ctx, id, 2, 1, engine);
}

TEST(QevaMessage, PriorityRule) {
    struct Case {
        const char* first;
        const char* second;
        bool secondKept;
    };
    const Case cases[] = {
        {"05100", "03000", false}, // error after error: the first error stays
        {"02000", "05100", true},  // error after warning
        {"01000", "01000", false}, // two level-0 messages
        {"02000", "02001", false}, // two warnings
        {"01000", "02001", true},  // warning after information
        {"05100", "01000", false}, // success after error
    };
    for (const Case& c : cases) {
        TestContext t;
        ASSERT_EQ(SetWithEngineWord(t, c.first, "first"), 0);
        // A message turned down by the priority rule still returns 0; only the current message
        // shows which one was kept.
        ASSERT_EQ(SetWithEngineWord(t, c.second, "second"), 0);
        EXPECT_EQ(t.id(), std::stoi(c.secondKept ? c.second : c.first)) << c.first << " then " << c.second;
        // The engine word tells the two messages apart where the ids cannot, as in the row that
        // sets 01000 twice.
        EXPECT_NE(t.text().find(c.secondKept ? "(second)" : "(first)"), std::string::npos) << t.text();
    }
}

TEST(QevaMessage, BadIdKeepsCurrentAndLogsFallback) {
    struct Case {
        const char* id;
        const char* ending;
    };
    // 05103 is well formed but has no entry. 5100 would name an existing entry as a number, but is
    // refused because the id text must have five digits.
    const Case cases[] = {{"05103", "Internal code = 05103."}, {"5100", "Internal code = 5100."}};
    for (const Case& c : cases) {
        TempDir dir;
        std::string logPath = dir.Path("op.log");
        TestContext t(logPath);
        // A valid warning goes first, so that there is a current message which the refused call
        // could wrongly replace.
        ASSERT_EQ(QevaLibLo_SetMessage(&t.ctx, "02000", 2, 1, "select"), 0);
        std::string before = t.text();
        EXPECT_EQ(QevaLibLo_SetMessage(&t.ctx, c.id, 2, 2, "select"), -1);
        EXPECT_EQ(t.text(), before);
        EXPECT_EQ(t.id(), 2000);
        std::string log = ReadFile(logPath);
        std::string fallback = std::string("xmorv: ERROR: 03006: An attempt to get the message and error level has "
                                           "failed. ") +
                               c.ending + "\n";
        ASSERT_GE(log.size(), fallback.size());
        // Only the end of the log is compared, because the line of the first message stands before
        // the fallback.
        EXPECT_EQ(log.substr(log.size() - fallback.size()), fallback);
    }
}

// The body of 05100 has two placeholders, so one argument is too few and three are too many. Level
// -1 shows that neither call touched the reset message.
TEST(QevaMessage, ArgumentCountMismatchIsRefused) {
    TestContext t;
    EXPECT_EQ(QevaLibLo_SetMessage(&t.ctx, "05100", 1, 2), -1);
    EXPECT_EQ(QevaLibLo_SetMessage(&t.ctx, "05100", 3, 2, "select", "x"), -1);
    EXPECT_EQ(t.level(), -1);
}

TEST(QevaMessage, LongArgumentCutInTextButWholeInLog) {
    TempDir dir;
    std::string logPath = dir.Path("op.log");
    TestContext t(logPath);
    std::string path(3000, 'p');
    ASSERT_EQ(QevaLibLo_SetMessage(&t.ctx, "03002", 2, path.c_str(), "select"), 0);
    const std::string prefix = "xmorv: ERROR: 03002: ";
    // The limit of 1024 applies to what follows the prefix. With a path of 3000 characters the cut
    // falls inside the path, so the closing engine name is missing from the text and found only in
    // the log.
    EXPECT_EQ(t.text().size(), prefix.size() + 1024);
    EXPECT_EQ(t.text().substr(0, prefix.size()), prefix);
    std::string log = ReadFile(logPath);
    EXPECT_NE(log.find(path + ". (select)\n"), std::string::npos);
    // A NULL text argument is written as "(null)".
    TestContext u;
    // The cast gives the null argument the pointer type that the text placeholder reads.
    ASSERT_EQ(QevaLibLo_SetMessage(&u.ctx, "03002", 2, static_cast<const char*>(nullptr), "select"), 0);
    EXPECT_NE(u.text().find("File name = (null). (select)"), std::string::npos);
}

TEST(QevaMessage, BodyTextsAreNeverFormats) {
    TestContext t;
    // Used as a printf format, this path would read arguments that were not passed, and %n would
    // write through one of them. It has to come out literally.
    ASSERT_EQ(QevaLibLo_SetMessage(&t.ctx, "03002", 2, "%s%n%d", "select"), 0);
    EXPECT_NE(t.text().find("File name = %s%n%d."), std::string::npos);
}

// The message depends on errno, call and file kind together. ENOENT gives 5126 for stati64 but
// 3004 for read; ENOSPC on write gives 3002 for an output file but 3004 for a journal. The error
// numbers in the fragments are the Linux values.
TEST(QevaMessage, SysCallMessageTable) {
    struct Case {
        int err;
        int call;
        int kind;
        int id;
        const char* fragment;
    };
    const Case cases[] = {
        {ENOTDIR, QEVA_SYS_OPENDIR, QEVA_FILE_WORK_DIRECTORY, 5124, "Path name = /p; Directory type = work directory."},
        {ENOENT, QEVA_SYS_STATI64, QEVA_FILE_INPUT, 5126,
         "Path name = /p; Path type = input file; System call = stati64; Error number = 2."},
        {ENOTDIR, QEVA_SYS_OPEN, QEVA_FILE_SCHEMA, 5126, "System call = open; Error number = 20."},
        {ENOENT, QEVA_SYS_FOPEN, QEVA_FILE_INPUT, 5126, "System call = fopen;"},
        {ENOENT, QEVA_SYS_OPENDIR, QEVA_FILE_WORK_DIRECTORY, 5126, "System call = (opendir);"},
        {ENOENT, QEVA_SYS_READ, QEVA_FILE_INPUT, 3004, "System call = read; Target = /p; Error number = 2."},
        {EIO, QEVA_SYS_READ, QEVA_FILE_INPUT, 3001,
         "System call = read; File or directory name = /p; File or directory type = input file."},
        {EACCES, QEVA_SYS_OPEN, QEVA_FILE_OUTPUT, 5122,
         "Path type = output file; System call = open; Error number = 13."},
        {EROFS, QEVA_SYS_WRITE, QEVA_FILE_LOG, 5122, "Error number = 30."},
        {EISDIR, QEVA_SYS_OPEN, QEVA_FILE_INPUT, 5123, "Path name = /p; File type = input file."},
        {EISDIR, QEVA_SYS_READ, QEVA_FILE_INPUT, 5123, "File type = input file."},
        {EISDIR, QEVA_SYS_FOPEN, QEVA_FILE_INPUT, 5123, "File type = input file."},
        {EISDIR, QEVA_SYS_WRITE, QEVA_FILE_INPUT, 3004, "System call = write;"},
        {ENOSPC, QEVA_SYS_WRITE, QEVA_FILE_OUTPUT, 3002, "File name = /p."},
        {ENOSPC, QEVA_SYS_CLOSE, QEVA_FILE_TEMPORARY, 3003, "temporary file name = /p."},
        {ENOSPC, QEVA_SYS_OPEN, QEVA_FILE_WORK_DIRECTORY, 3003, "temporary file name = /p."},
        {ENOSPC, QEVA_SYS_WRITE, QEVA_FILE_JOURNAL, 3004, "System call = write; Target = /p; Error number = 28."},
        {ENOSPC, QEVA_SYS_LSEEK, QEVA_FILE_OUTPUT, 3004, "System call = lseek;"},
        {EPERM, QEVA_SYS_FCLOSE, QEVA_FILE_MASTER_OR_SCHEMA, 3004,
         "System call = fclose; Target = /p; Error number = 1."},
    };
    for (const Case& c : cases) {
        TestContext t;
        EXPECT_EQ(qevaSysCallErrMsg(&t.ctx, c.kind, "/p", c.call, c.err), 0);
        EXPECT_EQ(t.id(), c.id) << c.err << "/" << c.call << "/" << c.kind;
        EXPECT_NE(t.text().find(c.fragment), std::string::npos) << t.text();
        // The engine name is not passed to qevaSysCallErrMsg, so the closing "(select)", 8
        // characters, must come from the context.
        EXPECT_EQ(t.text().substr(t.text().size() - 8), "(select)") << t.text();
    }
    // 19 and 13 are the first values past the kind and call tables. Each pair breaks one bound and
    // keeps the other value at a valid 0, so every check is tested by itself. The call returns -1
    // but still sets a message, 03005.
    for (auto [kind, call] : std::vector<std::pair<int, int>>{{-1, 0}, {19, 0}, {0, -1}, {0, 13}}) {
        TestContext t;
        EXPECT_EQ(qevaSysCallErrMsg(&t.ctx, kind, "/p", call, ENOENT), -1);
        EXPECT_EQ(t.id(), 3005);
    }
}

// Sets an error first, so that each field has something to lose; a clear that left the level in
// place would block the messages of the next call. A null context is answered with -1.
TEST(QevaMessage, ClearResetsEverything) {
    TestContext t;
    ASSERT_EQ(QevaLibLo_SetMessage(&t.ctx, "05100", 2, 2, "select"), 0);
    ASSERT_EQ(QevaLibLo_ClearMessage(&t.ctx, "QevaInitSelect"), 0);
    EXPECT_EQ(t.level(), -1);
    EXPECT_EQ(t.id(), -1);
    EXPECT_EQ(t.text(), "");
    EXPECT_STREQ(t.ctx.current->apiName, "QevaInitSelect");
    EXPECT_EQ(t.ctx.current->args[0].kind, 0);
    EXPECT_EQ(t.ctx.current->args[0].word1, 0);
    EXPECT_EQ(QevaLibLo_ClearMessage(nullptr, "x"), -1);
    EXPECT_EQ(QevaLibLo_SetMessage(nullptr, "05100", 2, 2, "select"), -1);
}

} // namespace
