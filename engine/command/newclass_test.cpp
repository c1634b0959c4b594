// The command-object base: keys and work-table names, the neutral slot defaults, the catalogue labels,
// the merge control words, the asynchronous wait with its attention and forced end, the run-time
// estimate and the mart schemas, on a session logged on to the analysis-server peer over loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ana_answer_rules.h"
#include "catalogue_writer.h"
#include "command/newclass.h"
#include "command_object_test_support.h"

namespace lumz::testing {
namespace {

using lumd::testing::AnswerRule;
using lumd::testing::Le32;
using lumvw::testing::CursorAnswer;
using lumvw::testing::PrefixedText;
using std::chrono::milliseconds;
using TextList = CQDEZNewClass::TextList;

// Exercises CQDEZNewClass first without a server, through two small subclasses, and then on a
// session whose peer answers from scripted rules. In the session tests Open loads the rules and
// attaches the session to object_, the test calls one operation, and the return value is compared
// together with the commands, attentions and request blocks recorded so far. Those records grow
// over a whole test, so most checks look at the difference since a mark. The execution state is
// shared as well: its words 9 to 11 carry the estimate and asyncMode selects how a merge waits.
// Cancel tests use a second thread, because ExecMerge blocks the first.
constexpr uint16_t kExistingOp = 3285, kRecNumOp = 3283;

// A command object that overrides nothing but opens the protected list and the mart schemas.
class PlainCommand : public CQDEZNewClass {
public:
    using CQDEZNewClass::AddMergeTable;
    using CQDEZNewClass::GetDB;
    // Adds to the caller's list without emptying it. GetFromSchemaForMart gets its schemas through
    // this override, which is how a test feeds it names.
    void GetDB(TextList* schemas) override {
        for (const char* s : dbs)
            schemas->Add(LUMCString(s));
    }
    // Empty unless a test fills it, so the default-value cases see no schema. It holds bare
    // pointers, so the texts must outlive the object; the tests use literals.
    std::vector<const char*> dbs;
};

// Its table-name forms are reached through the MFC overloads.
class RenamingCommand : public CQDEZNewClass {
public:
    // The prefix proves the route: "T1" given to the MFC form comes out as "R_T1" only if that
    // form calls this override. The qualified call to the base keeps the override from calling
    // itself.
    void SetAggTableName(const LUMCString& name) override { CQDEZNewClass::SetAggTableName("R_" + name); }
    void GetAggTableName(LUMCString* name) override { *name = "seen:" + std::string(static_cast<const char*>(Raw())); }
    // Reads the stored name through the base version, past the override, so the result carries no
    // "seen:" mark and GetAggTableName can use it without recursion.
    LUMCString Raw() {
        LUMCString raw;
        CQDEZNewClass::GetAggTableName(&raw);
        return raw;
    }
    using CQDEZNewClass::GetAggTableName;
    using CQDEZNewClass::SetAggTableName;
};

// ---- Keys and names, without a server ------------------------------------------------------------

TEST(CommandObjectKeys, ConsecutiveObjectsTakeConsecutiveKeys) {
    CQDEZNewClass first;
    PlainCommand second;
    // The counter is shared by the whole process, so only the distance between two keys can be
    // tested, not their values. No other object may be constructed between the two.
    EXPECT_EQ(second.GetKeyId(), first.GetKeyId() + 1);
    EXPECT_EQ(Name(first), "LUMAGGA" + std::to_string(first.GetKeyId()));
    EXPECT_EQ(Name(second), "LUMAGGA" + std::to_string(second.GetKeyId()));
}

TEST(CommandObjectKeys, ObjectsBuiltOnEightThreadsGetDistinctKeys) {
    constexpr int kThreads = 8, kEach = 1000;
    std::vector<std::vector<unsigned>> keys(kThreads);
    std::vector<std::thread> threads;
    // Each thread appends only to its own inner vector and the outer one keeps its size, so the
    // test needs no lock. The index is captured by value because the loop changes it.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&keys, t] {
            // The object is a temporary that dies within the iteration, so a key that became free
            // again on destruction would show up as a duplicate.
            for (int i = 0; i < kEach; ++i)
                keys[static_cast<size_t>(t)].push_back(CQDEZNewClass().GetKeyId());
        });
    // The joins must come before the key lists are read; until then the threads may still be
    // appending.
    for (auto& thread : threads)
        thread.join();
    std::set<unsigned> all;
    for (const auto& k : keys)
        all.insert(k.begin(), k.end());
    // A set drops duplicates, so a single key handed out twice would leave 7999 entries instead of
    // 8000.
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
}

TEST(CommandObjectKeys, MfcTableNameFormsReachTheDerivedOverride) {
    RenamingCommand object;
    object.SetAggTableName(CString("T1"));
    EXPECT_EQ(std::string(static_cast<const char*>(object.Raw())), "R_T1");
    CString name;
    object.GetAggTableName(&name);
    // Both marks appear once: "R_" was added when the name was stored and "seen:" when it was read
    // back through the MFC form.
    EXPECT_STREQ(name, "seen:R_T1");
}

// ---- The neutral defaults -----------------------------------------------------------------------

TEST(CommandObjectDefaults, EverySlotAnswersItsNeutralValue) {
    // No session is set on this object, so the answers below come from the object alone.
    PlainCommand o;
    LUMCString text("keep");
    CString mfc("keep");
    TextList a = List({"keep"}), b = List({"keep"});
    CStringArray ma, mb;
    int status = 0, level = 7;
    long number = 7;
    // to_string follows the static type of the answer: a long of -1 prints "-1", while an unsigned
    // int with all bits set prints "4294967295", as for GetIdHeadCate.
    const auto str = [](auto v) { return std::to_string(v); };
    // Renders the output arguments as one text. Untouched they give "keep/keep/2/7/7": the two
    // strings, one entry in each of the two lists added together, then level and number.
    const auto kept = [&] {
        return std::string(static_cast<const char*>(text)) + "/" + static_cast<const char*>(mfc) + "/" +
               std::to_string(a.GetSize() + b.GetSize()) + "/" + std::to_string(level) + "/" + std::to_string(number);
    };
    struct Case {
        const char* slot;
        std::function<std::string()> call;
        std::string expected;
    } const cases[] = {
        {"Open", [&] { return str(o.Open(&status, nullptr, nullptr)); }, "0"},
        {"GetNumCate", [&] { return str(o.GetNumCate(COLTYPE{}, 0)); }, "-1"},
        {"GetTextCate", [&] { return str(o.GetTextCate(COLTYPE{}, 0, 0, &text)) + " " + kept(); }, "0 keep/keep/2/7/7"},
        {"GetNthFld", [&] { return str(o.GetNthFld(COLTYPE{})); }, "0"},
        {"GetFnumber", [&] { return str(o.GetFnumber(nullptr, 0, &number)) + " " + kept(); }, "0 keep/keep/2/7/7"},
        {"MakeSelectCommand", [&] { return str(o.MakeSelectCommand(&a, &b, &text, 0, 0)) + " " + kept(); },
         "0 keep/keep/2/7/7"},
        {"MakeSelectCommandForMerge", [&] { return str(o.MakeSelectCommandForMerge(&a, &b, &text, 0)) + " " + kept(); },
         "0 keep/keep/2/7/7"},
        {"GetInRecNumber", [&] { return str(o.GetInRecNumber()); }, "0"},
        {"GetNumHeadPtn", [&] { return str(o.GetNumHeadPtn()); }, "0"},
        {"GetIdHeadCate", [&] { return str(o.GetIdHeadCate(0, 0)); }, "4294967295"},
        {"Close IsOpened", [&] { return o.Close(), str(o.IsOpened()); }, "0"},
        {"GetTotalTextCate", [&] { return str(o.GetTotalTextCate(COLTYPE{}, 0, 0, &text)) + " " + kept(); },
         "0 keep/keep/2/7/7"},
        {"SetResultColInfo MFC", [&] { return str(o.SetResultColInfo(ma, mb)); }, "0"},
        {"SetResultColInfo", [&] { return str(o.SetResultColInfo(a, b)); }, "0"},
        {"GetSelectCommand", [&] { return std::string(o.GetSelectCommand()); }, ""},
        {"GetDrillFld MFC", [&] { return str(o.GetDrillFld(COLTYPE{}, 0, &mfc)) + " " + kept(); }, "0 keep/keep/2/7/7"},
        {"GetDrillFld", [&] { return str(o.GetDrillFld(COLTYPE{}, 0, &text)) + " " + kept(); }, "0 keep/keep/2/7/7"},
        {"GetDrillLvl", [&] { return str(o.GetDrillLvl(COLTYPE{}, 0, &level)) + " " + kept(); }, "0 keep/keep/2/7/7"},
        {"GetCommandPtr", [&] { return str(o.GetCommandPtr() == nullptr); }, "1"},
        {"GetHeadInfo", [&] { return str(o.GetHeadInfo() == nullptr); }, "1"},
        {"GetSuppInfo", [&] { return str(o.GetSuppInfo() == nullptr); }, "1"},
        {"GetCmdPtr", [&] { return str(o.GetCmdPtr() == nullptr); }, "1"},
        {"GetSelectCommandForChartLoomix", [&] { return std::string(o.GetSelectCommandForChartLoomix()); }, ""},
        {"GetColPath MFC", [&] { return str(o.GetColPath(COLTYPE{}, 0, &mfc)) + " " + kept(); }, "0 keep/keep/2/7/7"},
        {"GetColPath", [&] { return str(o.GetColPath(COLTYPE{}, 0, &text)) + " " + kept(); }, "0 keep/keep/2/7/7"},
        {"GetHeadForEssbase GetParentTableArray GetColumnNames GetDB",
         [&] {
             o.GetHeadForEssbase(&a, &b);
             o.GetHeadForEssbase(&ma, &mb);
             o.GetParentTableArray(&a);
             o.GetParentTableArray(&ma);
             o.GetColumnNames(&b);
             // The qualified name passes by PlainCommand's override and runs the base body itself.
             o.CQDEZNewClass::GetDB(&a);
             o.GetDB(&ma);
             // Read after all the calls above, so one string shows that none of them added to or
             // emptied a list; the final 0 is the size of both MFC arrays together.
             return kept() + " " + str(ma.GetSize() + mb.GetSize());
         },
         "keep/keep/2/7/7 0"},
        {"GetSession", [&] { return str(o.GetSession() == nullptr); }, "1"},
        {"GetSelectCommandForMart", [&] { return std::string(o.GetSelectCommandForMart()); }, ""},
        {"GetFromSchemaForMart", [&] { return std::string(o.GetFromSchemaForMart()); }, ""},
        {"SetFivtString", [&] { return o.SetFivtString("x"), std::string(o.GetSelectCommandForFlowInspector()); }, ""},
        {"MakeCategoryInfo", [&] { return str(o.MakeCategoryInfo(nullptr)); }, "1"},
        {"page index, head table, merge flag",
         [&] {
             // Taken before the setters run, so the expected text shows the initial values first,
             // "0,,0" with an empty head table name, and the stored ones after it.
             const std::string before = str(o.GetPageIndex()) + "," + static_cast<const char*>(o.GetHeadInfoTable()) +
                                        "," + str(o.DoBeginMerge());
             o.SetPageIndex(3);
             o.SetHeadInfoTable("PUM003");
             return before + " " + str(o.GetPageIndex()) + "," + static_cast<const char*>(o.GetHeadInfoTable());
         },
         "0,,0 3,PUM003"},
    };
    // The cases share one object and one set of arguments and run in table order, so a slot that
    // changed an argument would also upset later cases.
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.slot;
}

TEST(CommandObjectDefaults, MergeTableListReplacesTheCallersList) {
    PlainCommand object;
    TextList tables = List({"OLD1", "OLD2", "OLD3"});
    // Nothing has been added yet, so the three old names must vanish: an empty merge list still
    // replaces what the caller had.
    object.GetMergeTableList(&tables);
    EXPECT_TRUE(Strings(tables).empty());
    object.AddMergeTable("PUMZ0");
    object.AddMergeTable("PUMZ1");
    object.GetMergeTableList(&tables);
    EXPECT_EQ(Strings(tables), (std::vector<std::string>{"PUMZ0", "PUMZ1"}));
}

TEST(CommandObjectDefaults, MartSchemasKeepFirstOccurrences) {
    PlainCommand object;
    // "S1" comes twice and is kept at its first place. "s2" stays beside "S2" because the
    // comparison minds case, which gives "S1,S2,s2".
    object.dbs = {"S1", "S2", "S1", "s2"};
    EXPECT_STREQ(object.GetFromSchemaForMart(), "S1,S2,s2");
}

// ---- On a session ---------------------------------------------------------------------------------

const std::string kMergeRules = R"([command calc]
func = 0x302
body = LUMIMZ CALC
status = 12
msgid = LUM99021E
msgtext = calc refused
[command part]
func = 0x302
prefix = "LUMIMZ PART "
[command end]
func = 0x302
body = LUMIMZ END
status = 12
msgid = LUM99022E
msgtext = no merge begun
[command mergeslow]
func = 0x302
wildcard = MERGE * FROM SLOW INTO *
delay_ms = 15
[command mergeended]
func = 0x302
wildcard = MERGE * FROM ENDED INTO *
status = 8
[command mergeheld]
func = 0x302
wildcard = MERGE * FROM HELD INTO *
hold = yes
hold_timeout_ms = 5000
cancel_status = 8
[command mergerefused]
func = 0x302
wildcard = MERGE * FROM REFUSED INTO *
status = 12
msgid = LUM99023E
msgtext = merge refused
[command merge]
func = 0x302
prefix = MERGE * FROM
)";

class BaseOnSessionTest : public CommandObjectTest {
protected:
    // The default rules hold both a general MERGE rule and narrower ones for tables such as SLOW
    // or HELD, so the table name in a test picks the outcome. The object gets a plain pointer,
    // while the fixture's session_ keeps the session.
    void Open(const std::string& rules = kMergeRules) {
        OpenRoad(rules);
        object_.SetSession(session_.get());
    }
    // Joins the hours, minutes and seconds words, so 305, 33 and 20 read "305/33/20".
    std::string Estimate() {
        return std::to_string(State().word9.load()) + "/" + std::to_string(State().word10.load()) + "/" +
               std::to_string(State().word11.load());
    }

    PlainCommand object_;
};

TEST_F(BaseOnSessionTest, LabelsComeFromTheCatalogueOnceAndOnlyWithASession) {
    // Never gets a session, so it stays the contrast to object_ before and after the catalogue
    // exists.
    PlainCommand alone;
    EXPECT_STREQ(alone.GetTotalString(), "");
    EXPECT_STREQ(alone.GetSubTotalString(), "");
    Open();
    const std::string catalogue = dir_.Path("LUM45.msg");
    ASSERT_TRUE(lumc::testing::WriteCatalogue(catalogue, {{2, 'I', "Total"}, {3, 'I', "Subtotal"}}));
    EXPECT_STREQ(object_.GetTotalString(), "Total");
    EXPECT_STREQ(object_.GetSubTotalString(), "Subtotal");
    // The file changes on disk while the object already holds its texts. The old labels must come
    // back, since a report would otherwise change its wording midway.
    ASSERT_TRUE(lumc::testing::WriteCatalogue(catalogue, {{2, 'I', "Sum"}, {3, 'I', "Part sum"}}));
    EXPECT_STREQ(object_.GetTotalString(), "Total") << "kept once loaded";
    EXPECT_STREQ(object_.GetSubTotalString(), "Subtotal");
    LUMCString empty, mine("Mine");
    // An empty text is the mark for "not loaded", so setting one does not give an empty label: the
    // next read goes to the catalogue and finds "Sum". The subtotal gets a real text and is left
    // alone.
    object_.SetTotalString(empty);
    object_.SetSubTotalString(mine);
    EXPECT_STREQ(object_.GetTotalString(), "Sum") << "an emptied text loads again";
    EXPECT_STREQ(object_.GetSubTotalString(), "Mine");
    EXPECT_STREQ(alone.GetTotalString(), "") << "no session, no catalogue";
}

TEST_F(BaseOnSessionTest, MergeControlWords) {
    Open();
    // A fixed name lets the expected commands be written out; the default one would carry a key
    // that depends on how many objects came before.
    object_.SetAggTableName(LUMCString("LUMAGGA7"));
    struct Case {
        const char* step;
        std::function<int()> call;
        int result;
        Lines commands;
        const char* message; // the buffer afterwards
    } const cases[] = {
        {"end refused", [&] { return object_.EndMerge(); }, 0, {"0x302 LUMIMZ END"}, "LUM99022E\nno merge begun"},
        {"part keeps the buffer", [&] { return object_.PartMerge(LUMCString("IGNORED")); }, 1,
         {"0x302 LUMIMZ PART LUMAGGA7"}, "LUM99022E\nno merge begun"},
        {"part, MFC form", [&] { return object_.PartMerge(CString("OTHER")); }, 1, {"0x302 LUMIMZ PART LUMAGGA7"},
         "LUM99022E\nno merge begun"},
        {"calc empties the buffer first", [&] { return object_.CalcMerge(); }, 0, {"0x302 LUMIMZ CALC"},
         "LUM99021E\ncalc refused"},
        {"one table",
         [&] {
             // A merge sends two commands: the drop of the old work table, then the MERGE into the
             // same name.
             TextList t = List({"T1"});
             return object_.ExecMerge(t);
         },
         1,
         {"0x301 DROP TABLE DREXWDB.LUMAGGA7", "0x302 MERGE * FROM T1 INTO LUMAGGA7 WITH KEY(ORD) VALUE(MAX) TYPE 14 "},
         ""},
        {"two tables, MFC form, synchronously",
         [&] {
             // Mode 0 makes this merge run synchronously. The commands keep the same form, with
             // one ORD in the key list for each table: T1,T2 gives KEY(ORD,ORD).
             State().asyncMode.store(0);
             CStringArray t;
             t.Add(CString("T1"));
             t.Add(CString("T2"));
             const int r = object_.ExecMerge(t);
             // The state belongs to the session, so the mode is put back for the cases that
             // follow.
             State().asyncMode.store(1);
             return r;
         },
         1,
         {"0x301 DROP TABLE DREXWDB.LUMAGGA7",
          "0x302 MERGE * FROM T1,T2 INTO LUMAGGA7 WITH KEY(ORD,ORD) VALUE(MAX) TYPE 14 "},
         ""},
        {"merge refused",
         [&] {
             TextList t = List({"REFUSED"});
             return object_.ExecMerge(t);
         },
         0,
         {"0x301 DROP TABLE DREXWDB.LUMAGGA7",
          "0x302 MERGE * FROM REFUSED INTO LUMAGGA7 WITH KEY(ORD) VALUE(MAX) TYPE 14 "},
         "LUM99023E\nmerge refused"},
    };
    // Order matters, because the message buffer carries over. The refusal of END is still there
    // after both PART steps, CALC replaces it with its own, and the first merge leaves the buffer
    // empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        const size_t before = Commands().size();
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(CommandsSince(before), c.commands);
        EXPECT_STREQ(session_->GetServerMessage(), c.message);
        // The flag stays 0 whether the step worked or was refused.
        EXPECT_EQ(object_.DoBeginMerge(), 0);
    }
    // A command that the server refuses has already ended, so no attention is due for it.
    EXPECT_EQ(Attentions(), 0u);
}

TEST_F(BaseOnSessionTest, MergeStepsWithoutASessionSendNothing) {
    PlainCommand alone;
    TextList t = List({"T1"});
    // The four answers are added up, so one step that reported success would already make the sum
    // differ from 0.
    EXPECT_EQ(alone.CalcMerge() + alone.PartMerge(LUMCString("X")) + alone.ExecMerge(t) + alone.EndMerge(), 0);
    TextList none;
    // Without a session even an empty table list answers 0; with one, the same request answers 1
    // and an estimate of 0/0/0.
    EXPECT_EQ(alone.GetEstimate(none, none, 1), 0);
}

// The asynchronous wait behind ExecMerge: the command answered after a few polls, ended by the
// server at the first poll, and an attention asked for while the peer holds it.
TEST_F(BaseOnSessionTest, AsynchronousWaitOutcomes) {
    Open();
    struct Case {
        const char* table;
        bool attention; // asked for from a second thread once the peer holds the command
        int result;
        size_t attentions;
    } const cases[] = {
        {"SLOW", false, 1, 0},
        {"ENDED", false, 0, 0},
        {"HELD", true, 0, 1},
    };
    // The running total expected at the peer, since its count is not reset between cases: 0 after
    // SLOW, 0 after ENDED, 1 after HELD.
    size_t attentions = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        // Resets the execution status, so that each case starts from the session's default and not
        // from what the last one left.
        session_->SetDefaultExecuteStatus();
        TextList tables = List({c.table});
        // The full text the peer is to receive, with the object's own table name and the trailing
        // blank; the second thread waits for it.
        const std::string body =
            std::string("MERGE * FROM ") + c.table + " INTO " + Name(object_) + " WITH KEY(ORD) VALUE(MAX) TYPE 14 ";
        std::thread canceller;
        if (c.attention)
            canceller = std::thread([&] {
                // The attention has to come while the peer holds the command. Asked for any
                // sooner, it would test a different path from the wait.
                if (WaitForCommand(body))
                    session_->DoAttention();
            });
        EXPECT_EQ(object_.ExecMerge(tables), c.result);
        // Only the HELD case starts a thread, and a std::thread that is still joinable when
        // destroyed ends the program. The join also comes before the ASSERT below, which can leave
        // the test early.
        if (canceller.joinable())
            canceller.join();
        attentions += c.attentions;
        if (attentions > 0) {
            ASSERT_TRUE(WaitAttentions(attentions));
        }
        // Leaves time for a surplus attention to arrive, so that the equality below also catches
        // one sent twice.
        std::this_thread::sleep_for(milliseconds(30));
        EXPECT_EQ(Attentions(), attentions);
    }
}

TEST_F(BaseOnSessionTest, ForcedEndDuringTheWaitSendsAttentionThenForcedEnd) {
    Open();
    TextList tables = List({"HELD"});
    const std::string body = "MERGE * FROM HELD INTO " + Name(object_) + " WITH KEY(ORD) VALUE(MAX) TYPE 14 ";
    std::thread canceller([&] {
        if (WaitForCommand(body))
            session_->DoSetCompulsoryAttention();
    });
    // Returns 0 as for a plain attention: the forced end changes what is sent, not what the caller
    // gets.
    EXPECT_EQ(object_.ExecMerge(tables), 0);
    canceller.join();
    // The engine base sends the forced end as a second attention record.
    ASSERT_TRUE(WaitAttentions(2));
    std::this_thread::sleep_for(milliseconds(30));
    // Exactly two, although the wait may poll many times before the command ends: neither record
    // may be repeated at a later poll.
    EXPECT_EQ(Attentions(), 2u);
}

TEST_F(BaseOnSessionTest, ForcedEndRequestedBeforeTheFirstPollSendsBothInIt) {
    Open();
    // Set before the merge starts, so no second thread is needed. The request has to survive the
    // start of ExecMerge and be found by its wait.
    session_->DoSetCompulsoryAttention();
    TextList tables = List({"HELD"});
    EXPECT_EQ(object_.ExecMerge(tables), 0);
    // The attention and the forced end (a second attention record), once each.
    ASSERT_TRUE(WaitAttentions(2));
    std::this_thread::sleep_for(milliseconds(30));
    EXPECT_EQ(Attentions(), 2u);
}

// Puts the prefixed texts end to end with no separator; an empty text still takes its place, which
// keeps the later fields in position.
std::string Texts(std::initializer_list<const char*> texts) {
    std::string out;
    for (const char* t : texts)
        out += PrefixedText(t);
    return out;
}

// One record of the work-table list: states 1 and 2, the count, schema and table.
std::string Listed(uint32_t state1, uint32_t state2, uint32_t count, const char* schema, const char* table) {
    // The numbers come first and the texts after them, the last two empty. Listed(1, 2, 5, "S",
    // "STATE2") thus describes table STATE2 in schema S with second state 2 and count 5.
    return Le32(state1) + Le32(state2) + Le32(count) + Texts({schema, table, "", ""});
}

// The record-count answer for `table`: exists, state and count, or a refusal.
std::string RecordCount(const char* table, uint32_t exists, uint32_t state, uint32_t count, bool refused = false) {
    AnswerRule rule(std::string("count") + table, kRecNumOp);
    // Ties the rule to one table by the name field in the request, so each table in a test can
    // have its own answer.
    rule.Match(364, lumvw::testing::Field(table, 40));
    if (refused)
        rule.Answer(400).ServerError(4, "LUM00004E", "no count");
    else
        rule.Answer(336).U32(324, exists).U32(328, state).U32(332, count);
    return rule.str();
}

TEST_F(BaseOnSessionTest, EstimateFromTheRecordCounts) {
    // The work-table list that every estimate asks for first. LISTED and both BIG entries have
    // states 1 and 1, so their counts are used as they stand; STATE2 has a second state of 2 and
    // must be asked for. BIG appears under two schemas, so a lookup needs schema and table
    // together.
    AnswerRule existing("existing", kExistingOp);
    CursorAnswer(existing,
                 {{Listed(1, 1, 100, "S", "LISTED"), Listed(1, 2, 5, "S", "STATE2"),
                   Listed(1, 1, 3000000000u, "S1", "BIG"), Listed(1, 1, 3000000000u, "S2", "BIG")}},
                 0);
    // The count of -5 travels as the unsigned 4294967291. The estimate 0/0/0 shows that it is read
    // as signed and counts as none, not as a huge table.
    Open(existing.str() + RecordCount("T100", 1, 1, 100) + RecordCount("T50K", 1, 1, 50000) +
         RecordCount("T10K", 1, 1, 10000) + RecordCount("T2G", 1, 1, 2000000000) + RecordCount("STATE2", 1, 1, 100) +
         RecordCount("TMISS", 0, 0, 999999) + RecordCount("TNEG", 1, 1, static_cast<uint32_t>(-5)) +
         RecordCount("TFAIL", 0, 0, 0, true));
    struct Case {
        const char* what;
        std::vector<const char*> schemas, tables;
        int weight;
        int result;
        std::string estimate; // hours/minutes/seconds afterwards
        size_t countRequests;
    } const cases[] = {
        {"no tables", {}, {}, 1, 1, "0/0/0", 0},
        {"100 records, the shortest estimate", {"S"}, {"T100"}, 1, 1, "0/1/0", 1},
        {"50000 and 10000 over two schemas", {"S1", "S2"}, {"T50K", "T10K"}, 3, 1, "0/1/0", 2},
        {"a long run", {"S"}, {"T2G"}, 10, 1, "305/33/20", 1},
        {"listed complete: not asked", {"S"}, {"LISTED"}, 1, 1, "0/1/0", 0},
        {"listed with a state 2: asked", {"S"}, {"STATE2"}, 1, 1, "0/1/0", 1},
        {"a missing table is skipped", {"S", "S"}, {"TMISS", "T100"}, 1, 1, "0/1/0", 2},
        {"a negative count counts as none", {"S"}, {"TNEG"}, 1, 1, "0/0/0", 1},
        {"a failed count: 0, the words as they were", {"S", "S"}, {"T100", "TFAIL"}, 1, 0, "9/9/9", 2},
        // 3000000000 twice: the sum stops at 4294967295 (B 214748, 536870 over two schemas; P 150000).
        {"the sum stops at the largest count", {"S1", "S2"}, {"BIG", "BIG"}, 1, 1, "190/47/50", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from 9/9/9 tells a written result from an untouched one: no tables gives 0/0/0,
        // while a failed count leaves the nines.
        State().word9.store(9);
        State().word10.store(9);
        State().word11.store(9);
        TextList schemas, tables;
        for (const char* s : c.schemas)
            schemas.Add(LUMCString(s));
        for (const char* t : c.tables)
            tables.Add(LUMCString(t));
        // The recorded blocks pile up over the cases, so each case counts only those added after
        // this mark.
        const size_t counts = BlocksOf(kRecNumOp).size();
        const size_t lists = BlocksOf(kExistingOp).size();
        EXPECT_EQ(object_.GetEstimate(schemas, tables, c.weight), c.result);
        // The three words are one duration split up. The long run's 305/33/20 is 1100000 seconds;
        // the capped case's 190/47/50 is 686870 seconds, the sum of 536870 and 150000.
        EXPECT_EQ(Estimate(), c.estimate);
        EXPECT_EQ(BlocksOf(kRecNumOp).size() - counts, c.countRequests);
        // The list is fetched once for each estimate, however many tables are given and even when
        // there are none.
        EXPECT_EQ(BlocksOf(kExistingOp).size() - lists, 1u);
    }
    // The text comes from the TFAIL case, not from the last one: the estimate after it succeeded
    // and left the message buffer as it was.
    EXPECT_STREQ(session_->GetServerMessage(), "LUM00004E\nno count");
}

} // namespace
} // namespace lumz::testing
