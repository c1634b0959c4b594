// Join set-up: the parameter parser, the file checks and the keeping of stored settings.
#include "rplsrc/rplParJcond.h"
#include "rplsrc/rplTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/testing/scoped_machine_root.h"
#include "qevasrc/qevaEngine.h"
#include "qevasrc/qevaLibMsg.h"
#include "rplsrc/rplContext.h"

namespace {

using qv::testing::TempDir;

// Gives each test its own temp folder and a fresh context, so settings, parse block and message
// left by one test cannot reach the next. The tests call the parser or the set-up on ctx_ and then
// look at the return code, the current message and the stored fields.
class JoinSetUpTest : public ::testing::Test {
protected:
    // The files exist because the parser accepts a named file only if it can be read. "a b.csv" is
    // there to show that a blank inside a name survives while blanks around it are trimmed.
    void SetUp() override {
        ASSERT_EQ(xmorv_AllocHandleReplace(&ctx_, 0, &log_), 0);
        for (const char* name : {"j.csv", "j2.csv", "s.csv", "m1.csv", "m2.csv", "a b.csv"}) {
            std::ofstream(dir_.Path(name)) << "a\n";
        }
    }
    // Runs even when SetUp stopped at its assertion. ctx_ is then still null and the free returns
    // -1, which adds a second failure to the report.
    void TearDown() override { EXPECT_EQ(xmorv_FreeHandleReplace(ctx_), 0); }

    std::string P(const std::string& name) const { return dir_.Path(name); }
    int Id() const { return ctx_->msg.current->id; }
    // The first insert of the current message. For 5100, 5101 and 5130 it holds the argument
    // number; for other messages the tests do not rely on it.
    int Arg0() const { return ctx_->msg.current->args[0].word1; }

    TempDir dir_;
    // The context receives this address in SetUp, so the log has to outlive it. It does, because
    // TearDown frees the context before the members are destroyed.
    QevaLogFile log_{};
    ReplaceContext* ctx_ = nullptr;
};

// One call of the parser and its expected result. A row with a negative rc and id 0 leaves the
// message number open and asks only for an error level; arg is compared only for messages that
// carry an argument number.
struct ParamCase {
    const char* label;
    int32_t index;
    std::string text; // "@" stands for the temp folder
    int rc;
    int id;  // 0: no message
    int arg; // argument number of the message
};

TEST_F(JoinSetUpTest, ParameterTable) {
    // Both names are sized so that the full path hits the limit exactly. With a temp folder of 20
    // bytes, longName has 238 characters and 20 + 1 + 238 = 259, the longest path accepted;
    // tooLong has 239 and gives 260.
    const std::string longName(259 - dir_.path().size() - 1, 'x');
    const std::string tooLong(260 - dir_.path().size() - 1, 'y');
    // Only the 259-byte file is created, since its row must succeed. The 260-byte path names no
    // file and still expects 5125, so the length has to be tested before the file is looked up.
    std::ofstream(P(longName)) << "a\n";
    // Rows come in pairs around a boundary where possible: 2147483647 is the largest 32-bit value
    // and passes in substr, 2147483648 does not. An empty string means standard input for a
    // journal but is an error for a master, and a string of blanks is an error, not standard
    // input. The last two rows are markers for the null calls made in the loop.
    const ParamCase cases[] = {
        {"code lower case", RPL_PARAM_CHARACTER_CODE, "utf-8", -6, 5100, 2},
        {"code with comment", RPL_PARAM_CHARACTER_CODE, "UTF-8   # the default", 0, 0, 0},
        {"code empty", RPL_PARAM_CHARACTER_CODE, "", -6, 5100, 2},
        {"code SJIS", RPL_PARAM_CHARACTER_CODE, "SJIS", -6, 5100, 2},
        {"code second line", RPL_PARAM_CHARACTER_CODE, "EUC\nx", -6, 5100, 2},
        {"code second line comment", RPL_PARAM_CHARACTER_CODE, "EUC\n  # ok\n", 0, 0, 0},
        {"type empty", RPL_PARAM_IN_FILE_TYPE, "", -8, 5100, 3},
        {"type word", RPL_PARAM_IN_FILE_TYPE, "csv", 0, 0, 0},
        {"jnl single", RPL_PARAM_JNL_FILE, "J \"@/j.csv\"", 0, 0, 0},
        {"jnl comment", RPL_PARAM_JNL_FILE, "J \"@/j.csv\" # the journal", 0, 0, 0},
        {"jnl schema two data", RPL_PARAM_JNL_FILE, "J \"@/s.csv\" \" @/j.csv;@/j2.csv \"", 0, 0, 0},
        {"jnl stdin", RPL_PARAM_JNL_FILE, "J \"\"", 0, 0, 0},
        {"jnl schema stdin", RPL_PARAM_JNL_FILE, "J \"@/s.csv\" \"\"", 0, 0, 0},
        {"jnl inner blank", RPL_PARAM_JNL_FILE, "J \"  @/a b.csv  \"", 0, 0, 0},
        {"jnl blanks", RPL_PARAM_JNL_FILE, "J \"   \"", -40, 5101, 4},
        {"jnl no string", RPL_PARAM_JNL_FILE, "J", -40, 5101, 4},
        {"jnl empty", RPL_PARAM_JNL_FILE, "", -40, 5101, 4},
        {"jnl nothing after ;", RPL_PARAM_JNL_FILE, "J \"@/j.csv;\"", -40, 5101, 4},
        {"jnl line end in quotes", RPL_PARAM_JNL_FILE, "J \"@/j.csv\n\"", -40, 5101, 4},
        {"jnl multibyte id", RPL_PARAM_JNL_FILE, "J\x82\xa0 \"@/j.csv\"", -40, 5130, 4},
        {"jnl bad id char", RPL_PARAM_JNL_FILE, "J-1 \"@/j.csv\"", -40, 5130, 4},
        {"jnl cut multibyte", RPL_PARAM_JNL_FILE, "J \"@/j\x82", -40, 5101, 4},
        {"jnl relative", RPL_PARAM_JNL_FILE, "J \"j.csv\"", -40, 5121, 4},
        {"jnl missing", RPL_PARAM_JNL_FILE, "J \"@/none.csv\"", -40, 0, 4},
        {"jnl directory", RPL_PARAM_JNL_FILE, "J \"@\"", -40, 5123, 4},
        {"jnl 259 bytes", RPL_PARAM_JNL_FILE, "J \"@/" + longName + "\"", 0, 0, 0},
        {"jnl 260 bytes", RPL_PARAM_JNL_FILE, "J \"@/" + tooLong + "\"", -40, 5125, 4},
        {"mst two", RPL_PARAM_MST_FILE, "{ M1 \"@/m1.csv\",\n M2 \"@/s.csv\" \"@/m2.csv\" }", 0, 0, 0},
        {"mst comments", RPL_PARAM_MST_FILE, "{\n# masters\nM1 \"@/m1.csv\" # one\n}", 0, 0, 0},
        {"mst empty string", RPL_PARAM_MST_FILE, "{ M1 \"\" }", -41, 5101, 5},
        {"mst no definition", RPL_PARAM_MST_FILE, "{}", -41, 5101, 5},
        {"mst empty", RPL_PARAM_MST_FILE, "", -41, 5101, 5},
        {"mst unclosed", RPL_PARAM_MST_FILE, "{ M1 \"@/m1.csv\"", -41, 5101, 5},
        {"list two groups", RPL_PARAM_LIST_DEF,
         "{document(J){$a col1, $b \"col 2, {x}\"},\n document ( M1 ) { $c /r/c/text() # xml\n } }", 0, 0, 0},
        {"list keyword documents", RPL_PARAM_LIST_DEF, "{documents(J){$a x}}", -42, 5101, 6},
        {"list empty item name", RPL_PARAM_LIST_DEF, "{document(J){$ x}}", -42, 5130, 6},
        {"list escaped end", RPL_PARAM_LIST_DEF, "{document(J){$a x\\", -42, 5101, 6},
        {"list unclosed", RPL_PARAM_LIST_DEF, "{document(J){$a x}", -42, 5101, 6},
        {"list empty", RPL_PARAM_LIST_DEF, "", -42, 5101, 6},
        {"node", RPL_PARAM_JNODE, "/root/rec   # the record", 0, 0, 0},
        {"node relative", RPL_PARAM_JNODE, "root/rec", -44, 5101, 9},
        {"node empty", RPL_PARAM_JNODE, "", -44, 5101, 9},
        {"cond two items", RPL_PARAM_JCONDITION, "{$a = $b}", 0, 0, 0},
        {"cond substr and literal", RPL_PARAM_JCONDITION, "{substr($a, 1, 3) + \"-\" == $b}", 0, 0, 0},
        {"cond two conditions", RPL_PARAM_JCONDITION, "{$a=$b,\n$c==$d}", 0, 0, 0},
        {"cond substr start only", RPL_PARAM_JCONDITION, "{$a = substr($b,2)}", 0, 0, 0},
        {"cond substr length 0", RPL_PARAM_JCONDITION, "{substr($a,1,0) = $b}", -45, 5101, 10},
        {"cond substr sign", RPL_PARAM_JCONDITION, "{substr($a,+1) = $b}", -45, 5101, 10},
        {"cond substr too big", RPL_PARAM_JCONDITION, "{substr($a,2147483648) = $b}", -45, 5101, 10},
        {"cond substr max", RPL_PARAM_JCONDITION, "{substr($a,2147483647,2147483647) = $b}", 0, 0, 0},
        {"cond substring", RPL_PARAM_JCONDITION, "{substring($a,1) = $b}", -45, 5101, 10},
        {"cond three equals", RPL_PARAM_JCONDITION, "{$a === $b}", -45, 5101, 10},
        {"cond empty item", RPL_PARAM_JCONDITION, "{$ = $b}", -45, 5130, 10},
        {"cond empty", RPL_PARAM_JCONDITION, "", -45, 5101, 10},
        {"outputdef null", RPL_PARAM_OUTPUT_DEF, "", 0, 0, 0}, // replaced below by NULL
        {"listdef null", RPL_PARAM_LIST_DEF, "", 0, 0, 0},     // replaced below by NULL
    };
    for (const ParamCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Starts each row with an empty parse block, so no definition read by an earlier row can
        // influence this one.
        ctx_->parse = JoinParseInfo{};
        // An accepted CharacterCode row changes the settings, as "EUC" does here, so the code is
        // put back to UTF-8 before the next text is read.
        ctx_->settings.characterCode = RPL_CODE_UTF8;
        // Without this a row expecting success could fail on the message of the row before, and a
        // row expecting an error could pass on it.
        QevaLibLo_ClearMessage(&ctx_->msg, "QevaInitReplace");
        const std::string text = rpl::testing::ExpandTemp(c.text, dir_.path());
        // An empty text with rc 0 is the marker for a null pointer; the row's own rc, id and arg
        // are ignored. Null gives 5100, whereas the empty ListDef string in the table gives 5101.
        // Empty texts with a negative rc take the normal path below.
        if (c.rc == 0 && c.text.empty()) {
            const bool list = c.index == RPL_PARAM_LIST_DEF;
            EXPECT_EQ(plPluParJCond(c.index, nullptr, ctx_), list ? -42 : -43);
            EXPECT_EQ(Id(), 5100);
            EXPECT_EQ(Arg0(), list ? 6 : 8);
            continue;
        }
        EXPECT_EQ(plPluParJCond(c.index, text.c_str(), ctx_), c.rc);
        if (c.id != 0) {
            EXPECT_EQ(Id(), c.id);
            // The file-check messages, such as 5121 or 5125, are left out here, so the arg value
            // in their rows is not tested.
            if (c.id == 5100 || c.id == 5101 || c.id == 5130) {
                EXPECT_EQ(Arg0(), c.arg);
            }
        } else if (c.rc == 0) {
            EXPECT_EQ(ctx_->msg.current->level, QEVA_LEVEL_NONE);
        } else {
            // Reached by the "jnl missing" row, where the text comes from the failed system call
            // and no fixed number is expected.
            EXPECT_GE(ctx_->msg.current->level, QEVA_LEVEL_DATA); // the system-call message
        }
    }
}

// Checks what the parser stores, where the table above checks only codes and messages.
TEST_F(JoinSetUpTest, StoredDefinitions) {
    // Two quoted strings: the first becomes the schema path, the second is split at ";". The
    // blanks around each part are dropped, but the one inside "a b.csv" stays.
    ASSERT_EQ(plPluParJCond(RPL_PARAM_JNL_FILE,
                            ("J \"" + P("s.csv") + "\" \" " + P("j.csv") + " ; " + P("a b.csv") + "\"").c_str(), ctx_),
              0);
    // Has to be an assertion that stops the test, because the next line indexes the vector.
    ASSERT_EQ(ctx_->parse.journal.size(), 1u);
    const JoinFileDef& j = ctx_->parse.journal[0];
    EXPECT_EQ(j.identifier, "J");
    EXPECT_EQ(j.schemaFlag, 1);
    EXPECT_EQ(j.schemaPath, P("s.csv"));
    ASSERT_EQ(j.paths.size(), 2u);
    EXPECT_EQ(j.paths[0], P("j.csv"));
    EXPECT_EQ(j.paths[1], P("a b.csv"));
    EXPECT_EQ(j.standardInput, 0);

    // Empties the vector that j refers to, so j must not be used from here on.
    ctx_->parse = JoinParseInfo{};
    ASSERT_EQ(plPluParJCond(RPL_PARAM_JNL_FILE, ("J \"" + P("s.csv") + "\" \"\"").c_str(), ctx_), 0);
    // An empty data string selects standard input even when a schema is given: the schema path is
    // kept and the list of paths stays empty.
    EXPECT_EQ(ctx_->parse.journal[0].standardInput, 1);
    EXPECT_EQ(ctx_->parse.journal[0].schemaPath, P("s.csv"));
    EXPECT_TRUE(ctx_->parse.journal[0].paths.empty());

    // M1 has one string, which is therefore data and leaves schemaFlag at 0. M2 has two, so its
    // first is the schema.
    ASSERT_EQ(plPluParJCond(RPL_PARAM_MST_FILE,
                            ("{M1 \"" + P("m1.csv") + "\", M2 \"" + P("s.csv") + "\" \"" + P("m2.csv") + "\"}").c_str(),
                            ctx_),
              0);
    ASSERT_EQ(ctx_->parse.masters.size(), 2u);
    EXPECT_EQ(ctx_->parse.masters[0].paths, std::vector<std::string>{P("m1.csv")});
    EXPECT_EQ(ctx_->parse.masters[0].schemaFlag, 0);
    EXPECT_EQ(ctx_->parse.masters[1].schemaPath, P("s.csv"));
    EXPECT_EQ(ctx_->parse.masters[1].paths, std::vector<std::string>{P("m2.csv")});

    // The accepted spelling is "SHIFT-JIS"; the table shows that "SJIS" is refused with -6.
    ASSERT_EQ(plPluParJCond(RPL_PARAM_CHARACTER_CODE, "SHIFT-JIS", ctx_), 0);
    EXPECT_EQ(ctx_->settings.characterCode, RPL_CODE_SJIS);
    // A null CharacterCode is no error and keeps the code already stored, unlike an empty string,
    // which returns -6.
    EXPECT_EQ(plPluParJCond(RPL_PARAM_CHARACTER_CODE, nullptr, ctx_), 0);
    EXPECT_EQ(ctx_->settings.characterCode, RPL_CODE_SJIS);
}

TEST_F(JoinSetUpTest, StoredItemsAndConditions) {
    // After C++ unescaping the parser sees col\,1 and "c \" 2". The backslash keeps the comma from
    // ending the first item and the inner quote from ending the second.
    ASSERT_EQ(plPluParJCond(RPL_PARAM_LIST_DEF,
                            "{document(J){$a col\\,1, $b \"c \\\" 2\"}, document(M1){$c /r/c/text()}}", ctx_),
              0);
    ASSERT_EQ(ctx_->parse.lists.size(), 2u);
    EXPECT_EQ(ctx_->parse.lists[0].fileIdentifier, "J");
    ASSERT_EQ(ctx_->parse.lists[0].items.size(), 2u);
    // The name is stored without its leading "$".
    EXPECT_EQ(ctx_->parse.lists[0].items[0].name, "a");
    EXPECT_EQ(ctx_->parse.lists[0].items[0].path, "col\\,1"); // escapes are kept raw
    // The enclosing quotes are removed, but the escape before the inner quote remains, as in the
    // unquoted path.
    EXPECT_EQ(ctx_->parse.lists[0].items[1].path, "c \\\" 2");
    EXPECT_EQ(ctx_->parse.lists[1].items[0].path, "/r/c/text()");

    ASSERT_EQ(plPluParJCond(RPL_PARAM_JNODE, "  /root/rec # x", ctx_), 0);
    // Leading blanks, the blank before the comment and the comment itself are not part of the
    // stored node.
    EXPECT_EQ(ctx_->parse.recordNode, "/root/rec");

    // $d is not defined by the ListDef read above and the call still succeeds, so this parser does
    // not check item names against the lists.
    ASSERT_EQ(plPluParJCond(RPL_PARAM_JCONDITION, "{substr($a,1,3)+\"-\"==$b, $c = substr($d, 2)}", ctx_), 0);
    ASSERT_EQ(ctx_->parse.conditions.size(), 2u);
    const JoinCondDef& first = ctx_->parse.conditions[0];
    // "==" is stored as equality, while the single "=" of the second condition is stored as
    // containment.
    EXPECT_EQ(first.op, RPL_OP_EQUAL);
    ASSERT_EQ(first.left.size(), 2u);
    // The kind of an item follows from its side of the operator: $a is a left item here and $b,
    // below, a right one.
    EXPECT_EQ(first.left[0].kind, RPL_TERM_LEFT_ITEM);
    EXPECT_EQ(first.left[0].text, "a");
    EXPECT_EQ(first.left[0].start, 1);
    EXPECT_EQ(first.left[0].length, 3);
    EXPECT_EQ(first.left[1].kind, RPL_TERM_LITERAL);
    EXPECT_EQ(first.left[1].text, "-");
    ASSERT_EQ(first.right.size(), 1u);
    EXPECT_EQ(first.right[0].kind, RPL_TERM_RIGHT_ITEM);
    const JoinCondDef& second = ctx_->parse.conditions[1];
    EXPECT_EQ(second.op, RPL_OP_CONTAINED);
    ASSERT_EQ(second.right.size(), 1u);
    EXPECT_EQ(second.right[0].text, "d");
    EXPECT_EQ(second.right[0].start, 2);
    // substr($d, 2) gives no length, which is stored as -1. A written length of 0 is refused, so
    // the two cannot be confused.
    EXPECT_EQ(second.right[0].length, -1);
}

// An output file that is one of the inputs would be truncated before that input is read.
TEST_F(JoinSetUpTest, OutputNamingAnInput) {
    // Filled by hand, since the check functions read only the parse block and need no earlier
    // parser call.
    JoinParseInfo parse;
    JoinFileDef jnl;
    jnl.paths = {P("j.csv")};
    jnl.schemaFlag = 1;
    jnl.schemaPath = P("s.csv");
    parse.journal.push_back(jnl);
    JoinFileDef mst;
    mst.paths = {P("m1.csv")};
    parse.masters.push_back(mst);
    // Gives m1.csv a second name, so that a comparison of path bytes alone would not find the
    // match.
    ASSERT_EQ(symlink(P("m1.csv").c_str(), P("link.csv").c_str()), 0);
    // The journal value selects both the definitions to search and the flag passed with them. The
    // doubled slash, the "/./" and the link differ in bytes from the stored paths but lead to the
    // same existing files.
    struct Case {
        std::string out;
        int32_t journal;
    } cases[] = {{P("j.csv"), 1},  {dir_.path() + "//j.csv", 1}, {P("s.csv"), 1},
                 {P("m1.csv"), 0}, {P("link.csv"), 0},           {dir_.path() + "/./m1.csv", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        QevaLibLo_ClearMessage(&ctx_->msg, "QevaInitReplace");
        EXPECT_EQ(rplParChkSamePath(c.out.c_str(), c.journal ? parse.journal : parse.masters, c.journal, &ctx_->msg),
                  -21);
        EXPECT_EQ(Id(), 5120);
    }
    // A path that does not exist yet can match only by its bytes, so a new output file passes.
    EXPECT_EQ(rplParChkSamePath(P("new.csv").c_str(), parse.journal, 1, &ctx_->msg), 0);
    // A null path means no output file was named, and there is nothing to compare.
    EXPECT_EQ(rplParChkSamePath(nullptr, parse.journal, 1, &ctx_->msg), 0);
    EXPECT_EQ(rplParChkInputFiles(&parse, &ctx_->msg), 0);
    // The same file is now both journal and master data.
    parse.masters[0].paths.push_back(P("j.csv"));
    EXPECT_EQ(rplParChkInputFiles(&parse, &ctx_->msg), -21);
    // Removes that conflict again, so the last failure can come only from the schema paths.
    parse.masters[0].paths.pop_back();
    parse.masters[0].schemaFlag = 1;
    parse.masters[0].schemaPath = P("s.csv");
    // The journal's schema now names m1.csv, a data file of the master. This shows that schemas
    // are compared across the two groups and not just within one definition.
    parse.journal[0].schemaPath = P("m1.csv");
    EXPECT_EQ(rplParChkInputFiles(&parse, &ctx_->msg), -21);
}

// One failing set-up call. An arg of 0 means the argument number is not compared; a null outFile
// is passed on as null, not as an empty string.
struct InitCase {
    const char* label;
    const char* code;
    const char* outFile; // "@" prefix: below the temp folder
    const char* outType;
    bool nullJournal;
    int rc;
    int id;
    int arg;
};

TEST_F(JoinSetUpTest, InitErrorsKeepEarlierSettings) {
    // Settings of an earlier, complete set-up.
    ctx_->setUp = 1;
    // Values that differ from those of a new context, so that a reset to defaults would be noticed
    // as well as an overwrite.
    ctx_->settings.characterCode = RPL_CODE_EUC;
    ctx_->settings.journal.identifier = "JOLD";
    ctx_->settings.outputPath = std::make_unique<std::string>("/old.csv");
    const std::string jnl = "J \"" + P("j.csv") + "\"";
    // Once "@" is replaced the length is folder + 1 + (259 - folder) = 260, one byte too many. The
    // string is a named variable because the table keeps only its c_str() pointer.
    const std::string longOut = std::string("@/") + std::string(259 - dir_.path().size(), 'o');
    // ListDef is null in each call, yet only the last row returns -42. The other errors therefore
    // have to be found before ListDef is examined, and the null journal row shows that JnlFile
    // comes before it too.
    const InitCase cases[] = {
        {"code SJIS", "SJIS", nullptr, nullptr, false, -6, 5100, 2},
        {"out type empty", nullptr, nullptr, "", false, -10, 5100, 7},
        {"out relative", nullptr, "out.csv", nullptr, false, -9, 5121, 0},
        {"out directory", nullptr, "@", nullptr, false, -9, 5123, 0},
        {"out 260 bytes", nullptr, longOut.c_str(), nullptr, false, -9, 5125, 0},
        {"journal null", nullptr, nullptr, nullptr, true, -40, 5100, 4},
        {"list null", nullptr, nullptr, nullptr, false, -42, 5100, 6},
    };
    for (const InitCase& c : cases) {
        SCOPED_TRACE(c.label);
        QevaLibLo_ClearMessage(&ctx_->msg, "QevaInitReplace");
        std::string out = c.outFile != nullptr ? c.outFile : "";
        if (!out.empty() && out[0] == '@')
            out = dir_.path() + out.substr(1);
        EXPECT_EQ(xmorv_InitReplace(ctx_, c.code, nullptr, c.nullJournal ? nullptr : jnl.c_str(), nullptr, nullptr,
                                    nullptr, nullptr, nullptr, c.outFile != nullptr ? out.c_str() : nullptr, 0, nullptr,
                                    c.outType),
                  c.rc);
        EXPECT_EQ(Id(), c.id);
        if (c.arg != 0) {
            EXPECT_EQ(Arg0(), c.arg);
        }
        // The code returned to the caller is also kept in the message context.
        EXPECT_EQ(ctx_->msg.internalCode, c.rc);
        // A failed set-up must leave the earlier one usable: the ready flag and the stored
        // settings are unchanged.
        EXPECT_EQ(ctx_->setUp, 1);
        EXPECT_EQ(ctx_->settings.characterCode, RPL_CODE_EUC);
        EXPECT_EQ(ctx_->settings.journal.identifier, "JOLD");
        // Stops the test if the path is gone, because the next line dereferences it.
        ASSERT_NE(ctx_->settings.outputPath, nullptr);
        EXPECT_EQ(*ctx_->settings.outputPath, "/old.csv");
        // Holds even for the "list null" row, whose JnlFile is valid, so a failed call leaves no
        // half-read definitions behind.
        EXPECT_TRUE(ctx_->parse.journal.empty());
    }
    // A 259-byte output path passes its own checks (the set-up then stops at the missing ListDef).
    std::string out259 = dir_.path() + "/" + std::string(259 - dir_.path().size() - 1, 'o');
    // Getting -42 and not -9 is the proof that the path was accepted.
    EXPECT_EQ(xmorv_InitReplace(ctx_, nullptr, nullptr, jnl.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                out259.c_str(), 0, nullptr, nullptr),
              -42);
}

// A new handle refuses to run until a set-up has succeeded.
TEST_F(JoinSetUpTest, RunBeforeSetUp) {
    EXPECT_EQ(xmorv_ExecuteReplace(ctx_), -25);
    EXPECT_EQ(Id(), 5004);
    EXPECT_EQ(ctx_->msg.internalCode, -25);
    // A failed set-up does not make the handle ready.
    EXPECT_LT(xmorv_InitReplace(ctx_, "utf-8", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                0, nullptr, nullptr),
              0);
    EXPECT_EQ(xmorv_ExecuteReplace(ctx_), -25);
}

// Does not use the fixture, because it allocates a context for each line-feed mode and frees it
// itself.
TEST(JoinContext, LineFeedAndEvaluationArea) {
    // Mode 1 selects CR LF. The value 7 shows that another number falls back to LF, as 0 does.
    for (int32_t mode : {0, 1, 7}) {
        ReplaceContext* c = nullptr;
        ASSERT_EQ(xmorv_AllocHandleReplace(&c, mode, nullptr), 0);
        // Building a string from lineFeed reads up to its NUL, so this also requires the field to
        // be terminated; the length is kept separately.
        EXPECT_EQ(std::string(c->lineFeed), mode == 1 ? "\r\n" : "\n");
        EXPECT_EQ(c->lineFeedLength, mode == 1 ? 2 : 1);
        int32_t slots = 0;
        // The evaluation area begins with its slot count as a 32-bit integer. Copying the bytes
        // avoids any assumption about the alignment or type of the area.
        std::memcpy(&slots, c->evaluationArea, sizeof slots);
        EXPECT_EQ(slots, 8);
        EXPECT_EQ(c->settings.characterCode, RPL_CODE_UTF8);
        EXPECT_EQ(c->settings.outputPath, nullptr);
        EXPECT_EQ(xmorv_FreeHandleReplace(c), 0);
    }
    // Null arguments are reported with -1 by both functions and are not dereferenced.
    EXPECT_EQ(xmorv_AllocHandleReplace(nullptr, 0, nullptr), -1);
    EXPECT_EQ(xmorv_FreeHandleReplace(nullptr), -1);
}

} // namespace
