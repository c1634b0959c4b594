// The aggregation command object on a session logged on to the analysis-server peer over loopback:
// one part behind its LUMLF word, several parts and the drops after a failed one, the destructor's
// drops and release, the merge of the part tables, the EXP statement of the calculated items, and the
// follow-on analysis options of the data items.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "command/aggcommand.h"
#include "command_object_test_support.h"

// States that no Open can produce yet: the statement, the level and part counts, the held block.
class CQDESAggCommandTestAccess {
public:
    // Only these three fields are set. Page index, table name and session go through the public
    // setters, so a test has to call those itself where they matter.
    static void Prepare(CQDESAggCommand& c, const char* statement, unsigned levels, int parts) {
        c.m_aggcommand = statement;
        c.m_lumlflevels = levels;
        c.m_partcount = parts;
    }
    static void SetCrossTable(CQDESAggCommand& c, int flag) { c.m_crosstable = flag; }
    static int ExecAggCommand(CQDESAggCommand& c, CZovEdizSession* s, int part) { return c.ExecAggCommand(s, part); }
    static int ExecMergeCommand(CQDESAggCommand& c, CZovEdizSession* s) { return c.ExecMergeCommand(s); }
    // Accumulate and ratio are taken by value and the other word lists by reference. The helper
    // keeps that difference, so a test can see which lists the call changes for its caller.
    static int MakeBaggCommand(CQDESAggCommand& c, CQDEZNewClass::TextList* options, LUMCString& table,
                               CQDEZNewClass::TextList& itemtables, CQDESAggCommand::WordList accumulate,
                               CQDESAggCommand::WordList ratio, CQDESAggCommand::WordList& abc,
                               CQDESAggCommand::WordList& difference, CQDESAggCommand::WordList& rankkind,
                               CQDESAggCommand::WordList& rankcount) {
        return c.MakeBaggCommand(options, table, itemtables, accumulate, ratio, abc, difference, rankkind, rankcount);
    }
    // Starts the aggregation block on the object's own command, giving the destructor something to
    // release.
    static int OpenBlock(CQDESAggCommand& c, CZovEdizSession* s) {
        return c.m_command.BeginAggInfo(s->GetCVT(), s->GetRegMegPtr());
    }
};

namespace lumz::testing {
namespace {

using Access = CQDESAggCommandTestAccess;
using TextList = CQDEZNewClass::TextList;
using WordList = CQDESAggCommand::WordList;
using std::chrono::milliseconds;

// The first code gets a prepared answer in the destruction test; the second also serves to count
// how often the block was released.
constexpr uint16_t kBeginOp = 1401, kFreeOp = 1403;

// The refused and held bodies stand ahead of the LUMLF and AGG prefixes, which would match them
// too and answer with success. The rule for an empty body accepts the empty command that a drop
// sends in asynchronous mode. The held statement stays unanswered for up to five seconds unless an
// attention ends it with status 8.
const std::string kAggRules = R"([command lumlfrefused]
func = 0x302
body = LUMLF PUM009 01
status = 12
msgid = LUM99031E
msgtext = no head labels
[command lumlf]
func = 0x302
prefix = LUMLF
[command aggrefused]
func = 0x302
body = AGG REFUSED
status = 12
msgid = LUM99032E
msgtext = statement refused
[command aggheld]
func = 0x302
body = AGG HELD
hold = yes
hold_timeout_ms = 5000
cancel_status = 8
[command agg]
func = 0x302
prefix = AGG
[command expbad]
func = 0x302
prefix = BAD FROM
status = 12
msgid = LUM99033E
msgtext = no such item
[command exp]
func = 0x302
wildcard = L FROM * EXP INTO *
[command emptied]
body = ""
)";

// The key id is the part of the default aggregation table name that differs between objects, so
// expected commands have to be put together with it at run time.
std::string Key(CQDEZNewClass& object) {
    return std::to_string(object.GetKeyId());
}
WordList Words(std::initializer_list<unsigned short> values) {
    WordList list;
    for (unsigned short v : values)
        list.Add(v);
    return list;
}
std::vector<unsigned short> Values(const WordList& list) {
    return std::vector<unsigned short>(list.begin(), list.end());
}

class AggCommandTest : public CommandObjectTest {
protected:
    // Each test chooses its rules here and has to call this before it uses the session; the merge
    // and destruction tests put their own rules in front of the common ones.
    void Open(const std::string& rules = kAggRules) { OpenRoad(rules); }
    // With asynchronous mode off, a refused statement is reported by the send itself, and that is
    // the path on which the earlier part tables are dropped.
    void Synchronous() { State().asyncMode.store(0); }
};

// Every made table is dropped first: the head table before its label word and the aggregation
// table before the statement. The label word carries one two-digit number per level, so three
// levels end in 01 02 03, and no levels leave the bare word without even a table name, though the
// head table is still dropped.
TEST_F(AggCommandTest, OnePartBehindItsLabelWord) {
    Open();
    struct Case {
        int page;
        unsigned levels;
        int result;
        const char* headTable; // named by the run ("" none)
        Lines commands;        // "<agg>" stands for the object's aggregation table
    } const cases[] = {
        {0, 2, 1, "PUM0",
         {"0x301 DROP TABLE DREXWDB.PUM0", "0x302 LUMLF PUM0 01 02", "0x301 DROP TABLE DREXWDB.<agg>",
          "0x302 AGG ONE"}},
        {2, 1, 1, "PUM002",
         {"0x301 DROP TABLE DREXWDB.PUM002", "0x302 LUMLF PUM002 01", "0x301 DROP TABLE DREXWDB.<agg>",
          "0x302 AGG ONE"}},
        {7, 0, 1, "PUM007",
         {"0x301 DROP TABLE DREXWDB.PUM007", "0x302 LUMLF", "0x301 DROP TABLE DREXWDB.<agg>", "0x302 AGG ONE"}},
        {0, 3, 1, "PUM0",
         {"0x301 DROP TABLE DREXWDB.PUM0", "0x302 LUMLF PUM0 01 02 03", "0x301 DROP TABLE DREXWDB.<agg>",
          "0x302 AGG ONE"}},
        // No word is defined for four levels: nothing is sent.
        {0, 4, 0, "", {}},
        // A refused label word: no statement.
        {9, 1, 0, "PUM009", {"0x301 DROP TABLE DREXWDB.PUM009", "0x302 LUMLF PUM009 01"}},
    };
    // Both sending modes run the same table of cases, because neither the commands nor the results
    // may depend on the mode.
    for (bool asynchronous : {true, false}) {
        session_->GetExecStatePtr()->asyncMode.store(asynchronous ? 1 : 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.page) + "/" + std::to_string(c.levels) + (asynchronous ? " async" : ""));
            CQDESAggCommand object;
            object.SetPageIndex(c.page);
            Access::Prepare(object, "AGG ONE", c.levels, 1);
            Lines expected;
            for (std::string line : c.commands) {
                // With a single part the statement fills the object's own aggregation table, whose
                // name contains the key id and is known only once the object exists.
                if (const size_t at = line.find("<agg>"); at != std::string::npos)
                    line.replace(at, 5, "LUMAGGA" + Key(object));
                expected.push_back(line);
            }
            // The peer's log keeps growing through the whole test. The mark is taken inside the
            // loop, after the previous object is gone, so only the commands of this call are
            // compared.
            const size_t before = Commands().size();
            EXPECT_EQ(Access::ExecAggCommand(object, session_.get(), 0), c.result);
            EXPECT_EQ(CommandsSince(before), expected);
            EXPECT_STREQ(object.GetHeadInfoTable(), c.headTable);
            EXPECT_STREQ(session_->GetServerMessage(), c.page == 9 ? "LUM99031E\nno head labels" : "");
            // Without this the refusal from page 9 would still be there when the synchronous round
            // starts and would fail its first case.
            session_->ClearServerMessage();
        }
    }
    // Two calls that must fail on their own: one has no statement, the other no session either.
    CQDESAggCommand empty;
    EXPECT_EQ(Access::ExecAggCommand(empty, session_.get(), 0), 0) << "no statement";
    EXPECT_EQ(Access::ExecAggCommand(empty, nullptr, 0), 0);
}

TEST_F(AggCommandTest, SeveralPartsAndTheDropsAfterAFailedOne) {
    Open();
    // The drops after a refused part are made only when the send itself reports the failure, so
    // this test needs synchronous mode.
    Synchronous();
    CQDESAggCommand object;
    Access::Prepare(object, "AGG PART1", 1, 3);
    size_t before = Commands().size();
    // With more than one part the statement's table is numbered by the part, here PUMZ1, and the
    // object's aggregation table is not touched.
    EXPECT_EQ(Access::ExecAggCommand(object, session_.get(), 1), 1);
    EXPECT_EQ(CommandsSince(before), (Lines{"0x301 DROP TABLE DREXWDB.PUM0", "0x302 LUMLF PUM0 01",
                                            "0x301 DROP TABLE DREXWDB.PUMZ1", "0x302 AGG PART1"}));

    Access::Prepare(object, "AGG REFUSED", 1, 3);
    before = Commands().size();
    EXPECT_EQ(Access::ExecAggCommand(object, session_.get(), 2), 0);
    // Part 2 fails, so the tables of parts 0 and 1 are dropped after it in ascending order. The
    // table of the failed part was dropped before its statement and is not dropped again.
    EXPECT_EQ(CommandsSince(before),
              (Lines{"0x301 DROP TABLE DREXWDB.PUM0", "0x302 LUMLF PUM0 01", "0x301 DROP TABLE DREXWDB.PUMZ2",
                     "0x302 AGG REFUSED", "0x301 DROP TABLE DREXWDB.PUMZ0", "0x301 DROP TABLE DREXWDB.PUMZ1"}));
    // The message must still be that of the refused statement, although two further drops were
    // sent after it.
    EXPECT_STREQ(session_->GetServerMessage(), "LUM99032E\nstatement refused");

    // The first part has no earlier ones to drop; a single part never drops.
    for (int parts : {3, 1}) {
        SCOPED_TRACE(parts);
        Access::Prepare(object, "AGG REFUSED", 1, parts);
        before = Commands().size();
        EXPECT_EQ(Access::ExecAggCommand(object, session_.get(), 0), 0);
        // Four commands are the normal sequence of drop, label word, drop and statement, so this
        // count shows that nothing followed the refusal.
        EXPECT_EQ(CommandsSince(before).size(), 4u);
    }
}

// Sent asynchronously, a failed statement shows in the wait, which drops nothing.
TEST_F(AggCommandTest, AnAttentionDuringAPartEndsItWithoutDrops) {
    Open();
    CQDESAggCommand object;
    Access::Prepare(object, "AGG HELD", 1, 3);
    // The call under test blocks while the peer holds the statement, so the attention has to come
    // from a second thread. That thread first waits until the peer has received the statement;
    // sent earlier, the attention would not hit the held command.
    std::thread canceller([&] {
        if (WaitForCommand("AGG HELD"))
            session_->DoAttention();
    });
    const size_t before = Commands().size();
    EXPECT_EQ(Access::ExecAggCommand(object, session_.get(), 2), 0);
    // The thread uses the session and the peer, so it must have ended before the checks go on.
    canceller.join();
    // The list ends with the held statement: PUMZ0 and PUMZ1 are not dropped here, in contrast to
    // the refused part in synchronous mode.
    EXPECT_EQ(CommandsSince(before), (Lines{"0x301 DROP TABLE DREXWDB.PUM0", "0x302 LUMLF PUM0 01",
                                            "0x301 DROP TABLE DREXWDB.PUMZ2", "0x302 AGG HELD"}));
    ASSERT_TRUE(peer_->log().WaitFor(serverpeer::RecordKind::kAttention, std::chrono::seconds(5)));
    // The wait above proves that one attention arrived. This short pause gives a second one time
    // to show up, so that the count of exactly one means something.
    std::this_thread::sleep_for(milliseconds(30));
    EXPECT_EQ(Attentions(), 1u);
}

TEST_F(AggCommandTest, DestructionDropsWhatARunMadeAndReleasesTheBlock) {
    // The rule for the begin call lets the block be opened and the one for the free call lets its
    // release be answered and counted. Both are added only here, since the other tests open no
    // block.
    Open(lumvw::testing::AnswerRule("begin", kBeginOp).Answer(328).U32(324, 0x51).str() +
         lumvw::testing::AnswerRule("free", kFreeOp).Answer(324).str() + kAggRules);
    size_t before = Commands().size();
    { CQDESAggCommand never; } // no session: nothing to tell
    EXPECT_EQ(CommandsSince(before), Lines{});

    std::string key;
    before = Commands().size();
    {
        // The inner scope ends the object's life in the middle of the test, so the commands sent
        // by its destructor can be compared right after the brace.
        CQDESAggCommand object;
        key = Key(object);
        // The destructor sends its drops over the session stored in the object; the one passed to
        // ExecAggCommand is a separate argument.
        object.SetSession(session_.get());
        Access::Prepare(object, "AGG ONE", 0, 1);
        ASSERT_EQ(Access::ExecAggCommand(object, session_.get(), 0), 1);
        ASSERT_EQ(Access::OpenBlock(object, session_.get()), 1);
        // The mark moves past the commands of the run. From here the log shows only what Close and
        // then the destructor send.
        before = Commands().size();
        object.Close();
        EXPECT_EQ(CommandsSince(before), Lines{}) << "Close sends nothing";
        EXPECT_EQ(object.IsOpened(), 0);
        EXPECT_STREQ(object.GetHeadInfoTable(), "PUM0") << "the names stay";
        EXPECT_EQ(Name(object), "LUMAGGA" + key);
        // Close must leave the block alone as well, so no release may have been seen while the
        // object still exists.
        EXPECT_TRUE(BlocksOf(kFreeOp).empty());
    }
    // The head table goes first, then the aggregation table. The release of the block is not in
    // this command list and is checked by its own count.
    EXPECT_EQ(CommandsSince(before),
              (Lines{"0x301 DROP TABLE DREXWDB.PUM0", "0x301 DROP TABLE DREXWDB.LUMAGGA" + key}));
    EXPECT_EQ(BlocksOf(kFreeOp).size(), 1u);

    // Opened on a session but no part ran: only the aggregation table, no block to release.
    before = Commands().size();
    {
        CQDESAggCommand object;
        key = Key(object);
        object.SetSession(session_.get());
    }
    // The head table is missing from the list because it gets its name only when a part runs. The
    // release count covers the whole test, so an unchanged 1 means this object released nothing.
    EXPECT_EQ(CommandsSince(before), (Lines{"0x301 DROP TABLE DREXWDB.LUMAGGA" + key}));
    EXPECT_EQ(BlocksOf(kFreeOp).size(), 1u);
}

// The refused target is listed before the general merge, whose prefix matches the same statement.
// The part tables are dropped with function 0x302 and no schema, unlike the 0x301 drops elsewhere,
// so they need a rule of their own.
const std::string kAggMergeRules = R"([command mergerefused]
func = 0x302
wildcard = *INTO REFUSED *
status = 12
msgid = LUM99034E
msgtext = merge refused
[command merge]
func = 0x302
prefix = MERGE * FROM PUMZ0,PUMZ1,PUMZ2 INTO
[command partdrop]
func = 0x302
prefix = DROP TABLE PUMZ
)";

// One merge scenario: the target table, the rules special to it, and the result, commands and
// server message expected from it.
struct MergeCase {
    const char* target;
    std::string firstRules; // in front of the merge rules
    int result;
    Lines commands;
    const char* message;
};

class AggMergeTest : public AggCommandTest {
protected:
    void Run(const MergeCase& c) {
        // The rules of the case come first so that a refusal of one particular drop is found
        // before the general rule for the part drops.
        Open(c.firstRules + kAggMergeRules + kAggRules);
        CQDESAggCommand object;
        object.SetAggTableName(LUMCString(c.target));
        // A merge needs only the part count; the statement stays empty and there are no head
        // levels.
        Access::Prepare(object, "", 0, 3);
        const size_t before = Commands().size();
        EXPECT_EQ(Access::ExecMergeCommand(object, session_.get()), c.result);
        EXPECT_EQ(CommandsSince(before), c.commands);
        TextList tables;
        object.GetMergeTableList(&tables);
        // The list of part tables follows from the part count, so it must be complete even when
        // the merge or one of the drops failed.
        EXPECT_EQ(Strings(tables), (std::vector<std::string>{"PUMZ0", "PUMZ1", "PUMZ2"}));
        EXPECT_STREQ(session_->GetServerMessage(), c.message);
    }
};

// The old target is dropped, the three parts are merged in one statement with one ORD key per
// part, and only then are the parts dropped in order.
TEST_F(AggMergeTest, MergesThreePartsAndDropsThem) {
    Run({"GOOD",
         "",
         1,
         {"0x301 DROP TABLE DREXWDB.GOOD",
          "0x302 MERGE * FROM PUMZ0,PUMZ1,PUMZ2 INTO GOOD WITH KEY(ORD,ORD,ORD) VALUE(MAX) TYPE 14 ",
          "0x302 DROP TABLE PUMZ0", "0x302 DROP TABLE PUMZ1", "0x302 DROP TABLE PUMZ2"},
         ""});
}

// The merge itself succeeds and PUMZ0 is dropped, but the refusal for PUMZ1 ends the sequence:
// PUMZ2 gets no drop and the whole call reports 0.
TEST_F(AggMergeTest, AFailedDropStopsTheDrops) {
    Run({"GOOD",
         "[command dropfails]\nfunc = 0x302\nbody = DROP TABLE PUMZ1\nstatus = 12\nmsgid = LUM99035E\n"
         "msgtext = in use\n",
         0,
         {"0x301 DROP TABLE DREXWDB.GOOD",
          "0x302 MERGE * FROM PUMZ0,PUMZ1,PUMZ2 INTO GOOD WITH KEY(ORD,ORD,ORD) VALUE(MAX) TYPE 14 ",
          "0x302 DROP TABLE PUMZ0", "0x302 DROP TABLE PUMZ1"},
         "LUM99035E\nin use"});
}

// Only the target is dropped before the refusal. The parts still hold the only copy of the data,
// so no drop for them may follow.
TEST_F(AggMergeTest, AFailedMergeDropsNoPart) {
    Run({"REFUSED",
         "",
         0,
         {"0x301 DROP TABLE DREXWDB.REFUSED",
          "0x302 MERGE * FROM PUMZ0,PUMZ1,PUMZ2 INTO REFUSED WITH KEY(ORD,ORD,ORD) VALUE(MAX) TYPE 14 "},
         "LUM99034E\nmerge refused"});
}

// The calculated items go into a table named like the source with EXP added, and the source is
// dropped after the statement. The BAD case shows that a refusal changes only the result and the
// message: the source is still dropped and the object still moves to the new name. With an empty
// item text or format nothing is sent and the name stays.
TEST_F(AggCommandTest, CalculatedItemsMoveTheObjectToTheExpTable) {
    Open();
    struct Case {
        const char* lumlbi;
        const char* format;
        int result;
        Lines commands;
        const char* name; // afterwards
        const char* message;
    } const cases[] = {
        {"L", " F", 1,
         {"0x301 DROP TABLE DREXWDB.LUMAGGA9EXP", "0x302 L FROM LUMAGGA9 EXP INTO LUMAGGA9EXP F",
          "0x301 DROP TABLE DREXWDB.LUMAGGA9", "<sent empty>"},
         "LUMAGGA9EXP", ""},
        {"BAD", " F", 0,
         {"0x301 DROP TABLE DREXWDB.LUMAGGA9EXP", "0x302 BAD FROM LUMAGGA9 EXP INTO LUMAGGA9EXP F",
          "0x301 DROP TABLE DREXWDB.LUMAGGA9", "<sent empty>"},
         "LUMAGGA9EXP", "LUM99033E\nno such item"},
        {"", " F", 0, {}, "LUMAGGA9", ""},
        {"L", "", 0, {}, "LUMAGGA9", ""},
    };
    for (bool asynchronous : {true, false}) {
        session_->GetExecStatePtr()->asyncMode.store(asynchronous ? 1 : 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.lumlbi) + "|" + c.format + (asynchronous ? " async" : ""));
            CQDESAggCommand object;
            object.SetSession(session_.get());
            // A fixed table name replaces the one built from the key id, so the expected commands
            // can be written out in the cases.
            object.SetAggTableName(LUMCString("LUMAGGA9"));
            LUMCString lumlbi(c.lumlbi), format(c.format);
            object.SetLumlbi(lumlbi);
            object.SetFormatForLumlbi(format);
            // The drop's empty command goes out as a command of its own only when it is sent.
            Lines expected;
            for (const std::string& line : c.commands)
                if (line != "<sent empty>" || asynchronous)
                    expected.push_back(line == "<sent empty>" ? "0x302 " : line);
            const size_t before = Commands().size();
            EXPECT_EQ(object.CreateAndExecExp(nullptr), c.result);
            EXPECT_EQ(CommandsSince(before), expected);
            EXPECT_EQ(Name(object), c.name);
            EXPECT_STREQ(session_->GetServerMessage(), c.message);
            session_->ClearServerMessage();
            object.SetAggTableName(LUMCString("")); // nothing for the destructor to drop
        }
    }
    // Here only the text is checked and nothing is sent. The format brings its own leading blank,
    // which is what separates it from the table name.
    CQDESAggCommand object;
    object.SetAggTableName(LUMCString("T"));
    LUMCString lumlbi("L"), format(" F");
    object.SetLumlbi(lumlbi);
    object.SetFormatForLumlbi(format);
    EXPECT_STREQ(object.MakeExpCommand(nullptr), "L FROM T EXP INTO TEXP F");
    EXPECT_STREQ(object.GetLumlbi(), "L");
    EXPECT_STREQ(object.GetFormatForLumlbi(), " F");
    object.SetAggTableName(LUMCString(""));
    EXPECT_STREQ(object.MakeExpCommand(nullptr), "") << "no table";
}

// The cases fix an order of precedence. ABC clears both difference and rank, difference clears
// rank, and accumulate with ratio clears rank as well; cleared entries become 0 in the caller's
// lists. Rank kinds 1 and 2 sort ascending and 3 and 4 descending, and only the even kinds use the
// count: kind 4 with count 5 gives RANK(5) ORDERBY(DESC).
TEST_F(AggCommandTest, AnalysisOptionsPerItem) {
    Open();
    struct Case {
        const char* what;
        int32_t version;
        int crosstable;
        // An item gets options only when its table is the one passed to the call, which is always
        // P here. The case with Q therefore expects an empty option and unchanged lists.
        const char* itemTable;
        WordList accumulate, ratio, abc, difference, rankkind, rankcount;
        std::vector<std::string> options;
        std::vector<unsigned short> abcAfter, differenceAfter, rankAfter;
    } const cases[] = {
        {"accumulate and ratio", 80000000, 1, "P", Words({1}), Words({1}), Words({0}), Words({0}), Words({2}),
         Words({10}), {" ACCUMULATE RATIO"}, {0}, {0}, {0}},
        {"rank 4", 80000000, 1, "P", Words({0}), Words({0}), Words({0}), Words({0}), Words({4}), Words({5}),
         {" RANK(5) ORDERBY(DESC)"}, {0}, {0}, {4}},
        {"abc clears the rank", 80000000, 1, "P", Words({0}), Words({0}), Words({1}), Words({0}), Words({1}), Words({5}),
         {" ABC"}, {1}, {0}, {0}},
        {"rank 1 alone", 80000000, 1, "P", Words({0}), Words({0}), Words({0}), Words({0}), Words({1}), Words({5}),
         {" RANK1 ORDERBY(ASC)"}, {0}, {0}, {1}},
        {"rank 2 and 3", 80000000, 1, "P", Words({0, 0}), Words({0, 0}), Words({0, 0}), Words({0, 0}), Words({2, 3}),
         Words({10, 10}), {" RANK(10) ORDERBY(ASC)", " RANK1 ORDERBY(DESC)"}, {0, 0}, {0, 0}, {2, 3}},
        {"abc clears the difference", 80000000, 1, "P", Words({0}), Words({0}), Words({1}), Words({1}), Words({0}),
         Words({0}), {" ABC"}, {1}, {0}, {0}},
        {"difference", 80000000, 1, "P", Words({0}), Words({0}), Words({0}), Words({1}), Words({3}), Words({0}),
         {" DIFFERENCE"}, {0}, {1}, {0}},
        {"an older server", 40299999, 1, "P", Words({1}), Words({0}), Words({1}), Words({1}), Words({2}), Words({3}),
         {""}, {1}, {1}, {2}},
        {"another table", 80000000, 1, "Q", Words({1}), Words({0}), Words({1}), Words({0}), Words({2}), Words({3}),
         {""}, {1}, {0}, {2}},
        {"not a cross table", 80000000, 0, "P", Words({1}), Words({0}), Words({1}), Words({0}), Words({2}), Words({3}),
         {""}, {1}, {0}, {2}},
        // The rank lists are one entry short: the second item has no rank (and nothing is written there).
        {"short rank lists", 80000000, 1, "P", Words({0, 0}), Words({0, 0}), Words({0, 0}), Words({0, 0}), Words({4}),
         Words({7}), {" RANK(7) ORDERBY(DESC)", ""}, {0, 0}, {0, 0}, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The version is set for every case, because the older-server case would otherwise leave
        // its value behind for the ones after it.
        session_->SetServerVersion(c.version);
        CQDESAggCommand object;
        object.SetSession(session_.get());
        object.SetAggTableName(LUMCString("")); // nothing for the destructor to drop
        Access::SetCrossTable(object, c.crosstable);
        // The call changes four of these lists in place, so it works on copies and the case keeps
        // the original words for comparison.
        WordList accumulate = c.accumulate, ratio = c.ratio, abc = c.abc, difference = c.difference,
                 rankkind = c.rankkind, rankcount = c.rankcount;
        TextList options;
        // An entry left in the list beforehand shows that the call replaces the options and does
        // not append to them.
        options.Add(LUMCString("old"));
        LUMCString table("P");
        TextList itemtables;
        // The number of expected options sets the number of items, with one item table each. In
        // the last case that is two items against rank lists of length one.
        for (size_t i = 0; i < c.options.size(); ++i)
            itemtables.Add(LUMCString(c.itemTable));
        // The result is 1 in every case, also where no option applies, so the caller has to look
        // at the texts and not at the result.
        EXPECT_EQ(Access::MakeBaggCommand(object, &options, table, itemtables, accumulate, ratio, abc, difference,
                                          rankkind, rankcount),
                  1);
        EXPECT_EQ(Strings(options), c.options);
        EXPECT_EQ(Values(abc), c.abcAfter);
        EXPECT_EQ(Values(difference), c.differenceAfter);
        // The rank list must also keep its length: in the short case it still has one entry
        // afterwards.
        EXPECT_EQ(Values(rankkind), c.rankAfter);
        EXPECT_EQ(Values(accumulate), Values(c.accumulate)) << "the caller's copy";
        EXPECT_EQ(Values(ratio), Values(c.ratio)) << "the caller's copy";
    }
}

} // namespace
} // namespace lumz::testing
