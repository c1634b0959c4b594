// Join set-up through its entries: whole parameter sets, kept settings, and the run's first step.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include <fstream>
#include <string>

#include "platform/testing/scoped_machine_root.h"
#include "qevasrc/qevaEngine.h"
#include "qevasrc/qevaLibMsg.h"
#include "rplsrc/rplContext.h"
#include "rplsrc/rplParJcond.h"
#include "rplsrc/rplTestSupport.h"

namespace {

using qv::testing::TempDir;

// One set-up's texts; "@" stands for the temp folder.
struct Params {
    // The defaults form a valid set-up with one journal and one master, so a test changes only
    // what it is about. A null member is passed on as a null argument.
    const char* code = nullptr;
    const char* inType = nullptr;
    std::string jnl = "J \"@/j.csv\"";
    const char* mst = "{M1 \"@/m1.csv\"}";
    const char* list = "{document(J){$a ca, $b cb}, document(M1){$c cc, $d \\Sdd}}";
    const char* outType = nullptr;
    const char* out = "{$a, $d}";
    const char* node = nullptr;
    // The journal item stands on the left and the master item on the right; the reverse order is
    // used below as a condition that must fail.
    const char* cond = "{$a = $c}";
    const char* outFile = nullptr;
};

// Each test gets a handle of its own and a folder with small placeholder files. They are enough
// for a set-up; tests that run a join write real rows over them first.
class JoinInitTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Line feed mode 0 makes rows end in a single "\n", which the expected output further down
        // relies on.
        ASSERT_EQ(xmorv_AllocHandleReplace(&ctx_, 0, nullptr), 0);
        for (const char* name : {"j.csv", "s.csv", "m1.csv"})
            std::ofstream(dir_.Path(name)) << "a\n";
    }
    void TearDown() override { EXPECT_EQ(xmorv_FreeHandleReplace(ctx_), 0); }

    std::string X(const char* text) const { return rpl::testing::ExpandTemp(text, dir_.path()); }
    int Init(const Params& p) {
        // The expanded texts are held in locals so that their c_str() pointers stay valid through
        // the call. Null is tested again below, because an empty string is not the same as a
        // missing parameter.
        std::string jnl = X(p.jnl.c_str()), mst = p.mst ? X(p.mst) : "", out = p.outFile ? X(p.outFile) : "";
        return xmorv_InitReplace(ctx_, p.code, p.inType, jnl.c_str(), p.mst ? mst.c_str() : nullptr, p.list, p.out,
                                 p.node, p.cond, p.outFile ? out.c_str() : nullptr, 0, "#ERR", p.outType);
    }
    // This reads the id of the message now held by the context, so a case must clear old messages
    // before it can trust the value.
    int Id() const { return ctx_->msg.current->id; }
    int Arg0() const { return ctx_->msg.current->args[0].word1; }

    TempDir dir_;
    ReplaceContext* ctx_ = nullptr;
};

TEST_F(JoinInitTest, CompleteSetUpIsStored) {
    Params p;
    p.code = "EUC";
    ASSERT_EQ(Init(p), 0) << ctx_->msg.current->text;
    const JoinSettings& s = ctx_->settings;
    EXPECT_EQ(ctx_->setUp, 1);
    EXPECT_EQ(s.characterCode, RPL_CODE_EUC);
    EXPECT_EQ(s.journal.paths, std::vector<std::string>{dir_.Path("j.csv")});
    ASSERT_EQ(s.masters.size(), 1u);
    EXPECT_EQ(s.outputNames, (std::vector<std::string>{"a", "d"}));
    ASSERT_EQ(s.lists.size(), 2u);
    // The literal is split because a hex escape takes in every hex digit that follows, and the
    // letters "dd" would become part of it.
    EXPECT_EQ(s.lists[1].items[1].path, "\xA1\xA1"
                                        "dd"); // "\S": the full-width space of EUC
    EXPECT_EQ(s.lists[0].items[0].usage, 3);   // output and join key
    ASSERT_EQ(s.conditions.size(), 1u);
    // The right side is $c, the first item of M1, hence index 0.
    EXPECT_EQ(s.conditions[0].right[0].itemIndex, 0);
    EXPECT_NE(s.formulaSet, nullptr);
    EXPECT_EQ(ctx_->computedOutput, 0);
    EXPECT_STREQ(s.errorTextValue, "#ERR");
    EXPECT_EQ(s.outputPath, nullptr);
    ASSERT_NE(ctx_->errorText, nullptr);

    // The error-text buffer made by the first set-up is kept by the next one.
    QevaBuf* kept = ctx_->errorText;
    // An expression in place of plain items sets computedOutput to 1, while the output name still
    // comes from the item it refers to.
    p.out = "{val($a) + 1}";
    ASSERT_EQ(Init(p), 0);
    EXPECT_EQ(ctx_->errorText, kept);
    EXPECT_EQ(ctx_->computedOutput, 1);
    EXPECT_EQ(ctx_->settings.outputNames, std::vector<std::string>{"a"});

    // No item referenced: the first item of the first group is the one output name.
    p.out = "{1}";
    ASSERT_EQ(Init(p), 0) << ctx_->msg.current->text << ctx_->msg.errTrace->text;
    EXPECT_EQ(ctx_->settings.outputNames, std::vector<std::string>{"a"});

    // Standard input journal, no masters, no condition.
    Params q;
    q.jnl = "J \"\"";
    q.mst = nullptr;
    // A null condition is accepted here because there are no masters; with a master it would end
    // in -4.
    q.cond = nullptr;
    q.list = "{document(J){$a ca}}";
    q.out = "{$a}";
    ASSERT_EQ(Init(q), 0);
    EXPECT_EQ(ctx_->settings.standardInput, 1);
}

TEST_F(JoinInitTest, FailedSetUpKeepsTheEarlierSettings) {
    Params good;
    ASSERT_EQ(Init(good), 0);
    const std::vector<std::string> names = ctx_->settings.outputNames;
    // The address is kept to show that the very same formula set comes back, not an equal one
    // built anew.
    const QevaRpnFormulaSet* set = ctx_->settings.formulaSet.get();
    struct Case {
        const char* label;
        Params p;
    };
    // The three broken texts are the first, sixth and eighth in parsing order, so the set-up fails
    // with differing amounts of new settings already parsed.
    Params sjis = good;
    sjis.code = "SJIS";
    Params badOut = good;
    badOut.out = "{$zz}";
    Params badCond = good;
    badCond.cond = "{$c = $a}";
    for (const Case& c : {Case{"code", sjis}, Case{"output", badOut}, Case{"condition", badCond}}) {
        SCOPED_TRACE(c.label);
        EXPECT_LT(Init(c.p), 0);
        // The flag still tells of the first, good set-up, so the handle could run with the
        // settings compared below.
        EXPECT_EQ(ctx_->setUp, 1);
        EXPECT_EQ(ctx_->settings.characterCode, RPL_CODE_UTF8);
        EXPECT_EQ(ctx_->settings.outputNames, names);
        EXPECT_EQ(ctx_->settings.formulaSet.get(), set);
        EXPECT_EQ(ctx_->settings.journal.paths, std::vector<std::string>{dir_.Path("j.csv")});
        EXPECT_EQ(ctx_->settings.conditions.size(), 1u);
    }
}

// rc is the internal code returned by the entry, and id is the message number without its leading
// zero: "05134" is read as 5134.
struct ErrorCase {
    const char* label;
    Params p;
    int rc;
    int id;
    int arg; // 0: not checked
};

TEST_F(JoinInitTest, SetUpErrors) {
    // The link has a name of its own but leads to the master file, so comparing path texts alone
    // would not find the clash.
    ASSERT_EQ(symlink(dir_.Path("m1.csv").c_str(), dir_.Path("link.csv").c_str()), 0);
    // Each case starts from the valid defaults and changes what its label says, so the expected
    // error can come only from that change.
    auto with = [](auto change) {
        Params p;
        change(p);
        return p;
    };
    // Several cases share message 5100, and the first message argument then shows which parameter
    // was refused. Clashes between files all give -21 with 5120.
    const ErrorCase cases[] = {
        {"output item undefined", with([](Params& p) { p.out = "{$a, $zz}"; }), -43, 5134, 8},
        {"output count refused", with([](Params& p) { p.out = "{count()}"; }), -43, 5101, 8},
        {"output def null", with([](Params& p) { p.out = nullptr; }), -43, 5100, 8},
        {"master without condition", with([](Params& p) { p.cond = nullptr; }), -4, 5100, 10},
        {"out type XML", with([](Params& p) { p.outType = "XML"; }), -10, 5100, 7},
        {"in type csv", with([](Params& p) { p.inType = "csv"; }), -8, 5100, 3},
        {"out is journal", with([](Params& p) { p.outFile = "@/j.csv"; }), -21, 5120, 0},
        {"out is journal respelled", with([](Params& p) { p.outFile = "@//./j.csv"; }), -21, 5120, 0},
        {"out is master", with([](Params& p) { p.outFile = "@/m1.csv"; }), -21, 5120, 0},
        {"out links to master", with([](Params& p) { p.outFile = "@/link.csv"; }), -21, 5120, 0},
        {"out is schema", with([](Params& p) {
             // With two paths given for J, the first one counts as an input as well and may not be
             // the output file.
             p.jnl = "J \"@/s.csv\" \"@/j.csv\"";
             p.outFile = "@/s.csv";
         }),
         -21, 5120, 0},
        {"journal is master", with([](Params& p) { p.mst = "{M1 \"@/j.csv\"}"; }), -21, 5120, 0},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Without this a case that set no message could pass on the id left by the case before it.
        QevaLibLo_ClearMessage(&ctx_->msg, "QevaInitReplace");
        EXPECT_EQ(Init(c.p), c.rc);
        EXPECT_EQ(Id(), c.id);
        if (c.arg != 0) {
            EXPECT_EQ(Arg0(), c.arg);
        }
        // No case succeeds and nothing was set up before, so the flag must stay 0.
        EXPECT_EQ(ctx_->setUp, 0);
    }
}

// Without OutFile the result goes to standard output (here a file put in its place).
TEST_F(JoinInitTest, RunWithoutOutFileWritesStandardOutput) {
    // The rows must join: x in column ca equals x in column cc. The three bytes before "dd" are
    // the full-width space in UTF-8, the default code, and match "\S" in the list definition.
    std::ofstream(dir_.Path("j.csv")) << "ca,cb\nx,y\n";
    std::ofstream(dir_.Path("m1.csv")) << "cc,\xE3\x80\x80"
                                          "dd\nx,1\n";
    ASSERT_EQ(Init(Params{}), 0);
    // Text still buffered in stdout has to leave before the switch, or it would land in the file
    // that is compared below.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int fd = open(dir_.Path("stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // After dup2 the standard output descriptor refers to the file itself, so fd can be closed.
    dup2(fd, STDOUT_FILENO);
    close(fd);
    const int rc = xmorv_ExecuteReplace(ctx_);
    // Standard output is put back before the checks, so that a failure report does not go into the
    // file.
    dup2(saved, STDOUT_FILENO);
    close(saved);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(qv::testing::ReadFile(dir_.Path("stdout.txt")), "\"a\",\"d\"\n\"x\",\"1\"\n");
}

// The run's memory figure from the nominal sizes: evaluation area, error-text and result buffers,
// element stack, pending and row lists, conversion buffer and error text, the four counted pools
// with one block each, the read buffer; the estimate adds the parameter size and 1 MB.
TEST_F(JoinInitTest, MemoryFigureUsesNominalSizes) {
    std::ofstream(dir_.Path("j.csv")) << "ca,cb\nx,y\n";
    std::ofstream(dir_.Path("m1.csv")) << "cc,\xE3\x80\x80"
                                          "dd\nx,1\n";
    Params p;
    p.outFile = "@/out.csv";
    ASSERT_EQ(Init(p), 0);
    ASSERT_EQ(xmorv_ExecuteReplace(ctx_), 0) << ctx_->msg.current->text;
    // A pool comes to 40 + 256 + 1,024,000 = 1,024,296 bytes and the key pool to 40 + 256 +
    // 10,240,000 = 10,240,296.
    const int64_t pool = 40 + 4 * 64 + 1000 * 1024, keyPool = 40 + 4 * 64 + 10000 * 1024;
    // The first term is the evaluation area of 392 bytes, and 2048 is one step of the error-text
    // buffer. The quoted error text has 6 characters, the terminating zero being taken off. The
    // whole sum is 23,840,623.
    const int64_t figure = (8 * 48 + 8) + 2048 + 10485760 + 30 * 8 + (10 + 10) * 4 + 6144 +
                           static_cast<int64_t>(sizeof "\"#ERR\"" - 1) + 3 * pool + keyPool + 32769;
    // The parameter size is read from the settings because it changes with the length of the temp
    // folder's path. The figure is asked for after the run has cleared its work memory, so it must
    // have been stored before that.
    EXPECT_EQ(rplGetMemUsage(ctx_), figure + static_cast<int64_t>(ctx_->settings.parameterSize) + 1048576);
}

// Through the exports: a run before any set-up, and handles freed after good and failed set-ups
// (the sanitizer build checks that nothing leaks).
TEST(JoinExports, RunBeforeSetUpAndFreeAfterSetUps) {
    TempDir dir;
    std::ofstream(dir.Path("j.csv")) << "a\n";
    QevaHandle* handle = nullptr;
    ASSERT_EQ(QevaAllocHandleReplace(&handle, nullptr), 0);
    // The exports answer a failure with a plain -1; the internal code, here -25, is fetched with
    // QevaGetErrorMessage.
    EXPECT_EQ(QevaExecuteReplace(handle), -1);
    int code = 0;
    const char* text = nullptr;
    EXPECT_EQ(QevaGetErrorMessage(handle, &code, &text), 0);
    EXPECT_EQ(code, -25);
    int id = 0;
    EXPECT_EQ(QevaGetMessageID(handle, &id), 0);
    EXPECT_EQ(id, 5004);
    const std::string jnl = "J \"" + dir.Path("j.csv") + "\"";
    EXPECT_EQ(QevaInitReplace(handle, nullptr, nullptr, jnl.c_str(), nullptr, "{document(J){$a ca}}", nullptr, "{$a}",
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    // This fails after a good set-up, so the handle is freed while it holds settings that were
    // moved aside and put back.
    EXPECT_EQ(QevaInitReplace(handle, "SJIS", nullptr, jnl.c_str(), nullptr, "{document(J){$a ca}}", nullptr, "{$a}",
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              -1);
    EXPECT_EQ(QevaFreeHandleReplace(handle), 0);
}

} // namespace
