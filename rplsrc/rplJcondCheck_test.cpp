// Checks of the parsed join parameters against each other, and escape processing.
#include "rplsrc/rplJcondCheck.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/testing/scoped_machine_root.h"
#include "qevasrc/qevaEngine.h"
#include "qevasrc/qevaLibMsg.h"
#include "rplsrc/rplParJcond.h"
#include "rplsrc/rplTestSupport.h"

namespace {

using qv::testing::TempDir;

// One row of CheckTable: the parameter texts, then the expected result. Rows are written by
// position, so a new field means changing all of them.
struct CheckCase {
    const char* label;
    const char* inType;  // NULL: absent
    const char* outType; // NULL: absent
    const char* jnl;     // "@" stands for the temp folder
    const char* mst;     // NULL: no masters
    const char* list;
    const char* cond; // NULL: none
    const char* node; // NULL: none
    // Expected return value of rplChkJCondDef.
    int rc;
    // Message id as a number, so "05100" is 5100. 0 means that no message may be set.
    int id;
    int arg; // first argument of the message; 0: not checked
};

// Gives each test its own handle and a temp folder with the files that the parameter texts name.
// Run takes a case through the real parser and then the checks, so the parse block has the form
// the checks get in use.
class JoinCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(xmorv_AllocHandleReplace(&ctx_, 0, nullptr), 0);
        for (const char* name : {"j.csv", "s.csv", "m1.csv", "m2.csv"})
            std::ofstream(dir_.Path(name)) << "a\n";
    }
    void TearDown() override { EXPECT_EQ(xmorv_FreeHandleReplace(ctx_), 0); }

    std::string Expand(const char* text) const { return rpl::testing::ExpandTemp(text, dir_.path()); }
    // Parses the texts into a fresh parse block, then runs the checks.
    int Run(const CheckCase& c) {
        // One handle serves all rows of the table, so the parse block and settings start fresh.
        // Otherwise file indexes and usages of an earlier row would remain.
        ctx_->parse = JoinParseInfo{};
        ctx_->settings = JoinSettings{};
        // Without this a row that expects no message would still see the one from the row before.
        QevaLibLo_ClearMessage(&ctx_->msg, "QevaInitReplace");
        // Slots not filled below stay null, which stands for a parameter that was not given.
        const char* texts[RPL_PARAM_COUNT] = {};
        // Kept in named strings because texts holds pointers into them until the parse loop ends.
        std::string jnl = Expand(c.jnl), mst = c.mst ? Expand(c.mst) : "";
        texts[RPL_PARAM_IN_FILE_TYPE] = c.inType;
        texts[RPL_PARAM_JNL_FILE] = jnl.c_str();
        texts[RPL_PARAM_MST_FILE] = c.mst ? mst.c_str() : nullptr;
        texts[RPL_PARAM_LIST_DEF] = c.list;
        texts[RPL_PARAM_JNODE] = c.node;
        texts[RPL_PARAM_JCONDITION] = c.cond;
        for (int32_t i = 0; i < RPL_PARAM_COUNT; ++i) {
            // The output definition is left out, so CheckOutputs has no names to look up and no
            // item is marked for output.
            if (i == RPL_PARAM_OUTPUT_DEF)
                continue;
            // The texts must parse without error. A failure here is reported with its parameter
            // number, so it is not mistaken for a result of the checks.
            int rc = plPluParJCond(i, texts[i], ctx_);
            EXPECT_EQ(rc, 0) << "parsing parameter " << i;
            if (rc != 0)
                return rc;
        }
        // Set directly in the parse block after the loop, without going through the parser.
        ctx_->parse.outputType = c.outType;
        return rplChkJCondDef(ctx_, &ctx_->parse);
    }

    TempDir dir_;
    ReplaceContext* ctx_ = nullptr;
};

constexpr const char* kJnl = "J \"@/j.csv\"";
constexpr const char* kMst = "{M1 \"@/m1.csv\", M2 \"@/m2.csv\"}";
// $a and $b are items 0 and 1 of the journal, $c is item 0 of the first master and $d item 0 of
// the second.
constexpr const char* kList = "{document(J){$a ca, $b cb}, document(M1){$c cc}, document(M2){$d cd}}";

TEST_F(JoinCheckTest, CheckTable) {
    // Some rows hold a second error that a later check would find, and so also test the order.
    // "master as journal" has the condition "{$a=$a}" with a journal item on the right, yet
    // expects -41 from the masters and not -45.
    const CheckCase cases[] = {
        {"accepted", nullptr, nullptr, kJnl, kMst, kList, "{$a = $c, $b == $d}", nullptr, 0, 0, 0},
        {"in type csv", "csv", nullptr, kJnl, nullptr, "{document(J){$a ca}}", nullptr, nullptr, -8, 5100, 3},
        {"out type XML", nullptr, "XML", kJnl, nullptr, "{document(J){$a ca}}", nullptr, nullptr, -10, 5100, 7},
        {"out type other", nullptr, "TSV", kJnl, nullptr, "{document(J){$a ca}}", nullptr, nullptr, -10, 5100, 7},
        {"xml journal schema", "XML", nullptr, "J \"@/s.csv\" \"@/j.csv\"", nullptr, "{document(J){$a /r/a/text()}}",
         nullptr, nullptr, -40, 5140, 4},
        {"xml master schema", "XML", nullptr, kJnl, "{M1 \"@/s.csv\" \"@/m1.csv\"}", "{document(J){$a /r/a/text()}}",
         "{$a = $a}", nullptr, -41, 5140, 5},
        {"master as journal", nullptr, nullptr, kJnl, "{J \"@/m1.csv\"}", "{document(J){$a ca}}", "{$a=$a}", nullptr,
         -41, 5131, 5},
        {"two masters one id", nullptr, nullptr, kJnl, "{M1 \"@/m1.csv\", M1 \"@/m2.csv\"}", "{document(J){$a ca}}",
         "{$a=$a}", nullptr, -41, 5131, 5},
        {"group undefined", nullptr, nullptr, kJnl, nullptr, "{document(X){$a ca}}", nullptr, nullptr, -42, 5133, 6},
        {"two groups one master", nullptr, nullptr, kJnl, kMst, "{document(M1){$a ca}, document(M1){$b cb}}", "{$a=$b}",
         nullptr, -42, 5101, 6},
        {"item in two files", nullptr, nullptr, kJnl, kMst, "{document(J){$a ca}, document(M1){$a cb}}", "{$a=$a}",
         nullptr, -42, 5132, 6},
        {"multibyte item name", nullptr, nullptr, kJnl, nullptr, "{document(J){$\xE3\x81\x82 ca}}", nullptr, nullptr, 0,
         0, 0},
        {"xml no text()", "XML", nullptr, kJnl, nullptr, "{document(J){$a /r/a}}", nullptr, nullptr, -42, 5114, 6},
        {"xml star step", "XML", nullptr, kJnl, nullptr, "{document(J){$a /r/*/text()}}", nullptr, nullptr, -42, 5114,
         6},
        {"xml only text()", "XML", nullptr, kJnl, nullptr, "{document(J){$a /text()}}", nullptr, nullptr, -42, 5114, 6},
        {"xml node", "XML", nullptr, kJnl, nullptr, "{document(J){$a /r/a/text()}}", nullptr, "/r", 0, 0, 0},
        {"xml node slash end", "XML", nullptr, kJnl, nullptr, "{document(J){$a /r/a/text()}}", nullptr, "/r/", -44,
         5116, 9},
        {"master item left", nullptr, nullptr, kJnl, kMst, kList, "{$a = $c, $d = $b}", nullptr, -45, 5143, 2},
        {"two conditions one master", nullptr, nullptr, kJnl, kMst, kList, "{$a = $c, $b = $c}", nullptr, -45, 5142, 0},
        {"condition over two masters", nullptr, nullptr, kJnl, kMst, kList, "{$a = $c + $d}", nullptr, -45, 5146, 1},
        {"right side literals", nullptr, nullptr, kJnl, kMst, kList, "{$a = \"x\" + \"y\"}", nullptr, -45, 5143, 1},
        {"unknown item", nullptr, nullptr, kJnl, kMst, kList, "{$a = $z}", nullptr, -45, 5134, 10},
        {"master without condition", nullptr, nullptr, kJnl, kMst, kList, "{$a = $c}", nullptr, 0, 0, 0},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Run(c), c.rc);
        if (c.id != 0) {
            EXPECT_EQ(ctx_->msg.current->id, c.id);
            // For 05143 and 05146 this argument is the 1-based number of the condition: "master
            // item left" expects 2 because $d stands left in the second one.
            if (c.arg != 0) {
                EXPECT_EQ(ctx_->msg.current->args[0].word1, c.arg);
            }
        } else {
            EXPECT_EQ(ctx_->msg.current->level, QEVA_LEVEL_NONE);
        }
    }
}

TEST_F(JoinCheckTest, ResolvedIndexesAndUsage) {
    // The conditions name the masters in reverse order, so a master index can't be confused with
    // the condition's position. The second also mixes an item with a literal and puts an item
    // inside substr.
    CheckCase c{"", nullptr, nullptr, kJnl, kMst, kList, "{$a = $d, $b + \"-\" == substr($c, 1)}", nullptr, 0, 0, 0};
    ASSERT_EQ(Run(c), 0);
    const JoinParseInfo& p = ctx_->parse;
    EXPECT_EQ(p.lists[0].fileKind, 3);
    EXPECT_EQ(p.lists[1].fileKind, 2);
    EXPECT_EQ(p.lists[2].fileIndex, 1);
    // $d belongs to M2, the second master, so the first condition gets index 1.
    EXPECT_EQ(p.conditions[0].masterIndex, 1);
    EXPECT_EQ(p.conditions[1].masterIndex, 0);
    // $b is the second item of the journal group. The literal after it does not affect the index.
    EXPECT_EQ(p.conditions[1].left[0].itemIndex, 1);
    // Used as a key and not for output, hence 1.
    EXPECT_EQ(p.lists[0].items[0].usage, 1);
    EXPECT_EQ(p.lists[1].items[0].usage, 1);
}

// Calls rplConvEscString directly with no parsing, so just the character code and the line feed of
// the handle are set. The inputs are C++ literals: two backslashes in the source are one in the
// text.
TEST_F(JoinCheckTest, EscapeProcessing) {
    struct Case {
        int32_t code;
        int32_t lineFeedMode;
        std::string in;
        int rc;
        std::string out;
    } cases[] = {
        {RPL_CODE_UTF8, 0, "\\Sname", 0, "\xE3\x80\x80name"},
        {RPL_CODE_SJIS, 0, "\\Sname", 0, "\x81\x40name"},
        {RPL_CODE_EUC, 0, "\\Sname", 0, "\xA1\xA1name"},
        {RPL_CODE_UTF8, 0, "a\\nb", 0, "a\nb"},
        {RPL_CODE_UTF8, 1, "a\\nb", 0, "a\r\nb"},
        {RPL_CODE_UTF8, 0, "\\s\\t\\\"\\x\\\\", 0, " \t\"x\\"},
        {RPL_CODE_UTF8, 0, "\"quoted\\s\"", 0, "quoted "},
        {RPL_CODE_SJIS, 0, "\\\x82\xa0", 0, "\x82\xa0"},
        {RPL_CODE_UTF8, 0, "end\\", -4, ""},
        {RPL_CODE_UTF8, 0, "cut\xE3\x80", -4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        ctx_->settings.characterCode = c.code;
        // The length must agree with the bytes copied below, because the conversion appends
        // exactly that many.
        ctx_->lineFeedLength = c.lineFeedMode == 1 ? 2 : 1;
        std::strcpy(ctx_->lineFeed, c.lineFeedMode == 1 ? "\r\n" : "\n");
        std::string text = c.in;
        EXPECT_EQ(rplConvEscString(&text, ctx_), c.rc);
        // The text is compared after success only; the failing rows leave out empty.
        if (c.rc == 0) {
            EXPECT_EQ(text, c.out);
        }
    }
}

} // namespace
