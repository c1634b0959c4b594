// The FlowInspector command object against the peer: the run of "LUMLEA " + the page's text into
// the work table, the SELECT of that table, the result columns, a cancel and a refused key before
// the run, and what destruction sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "command/ficommand.h"
#include "select_page.h"

namespace lumz::testing {
namespace {

using Strings = std::vector<std::string>;

// The op of the data-item check the page makes of its layout before the run.
constexpr uint16_t kItemCheckOp = 1209;

// The peer runs every FlowInspector text (the road fixture answers the drops) and refuses the
// page's layout check, which does not stop the run.
const std::string kCommandRules = R"([command lumlea]
func = 0x302
prefix = LUMLEA
)" + AnswerRule("itemcheck", kItemCheckOp).Answer(312).ServerError(4, "LUM99001E", "no check").str();

class FICommandTest : public SelectPageTest {
protected:
    // The command blocks the peer received from line `from` on, as "0x301 BODY" / "0x302 BODY".
    Strings CommandsSince(size_t from) {
        Strings out;
        for (const auto& r : Peer().log().Of(serverpeer::RecordKind::kBlock))
            if (r.func == 0x301 || r.func == 0x302) {
                char func[8];
                std::snprintf(func, sizeof func, "0x%x", r.func);
                out.push_back(std::string(func) + " " + r.bytes.substr(32));
            }
        return Strings(out.begin() + static_cast<long>(std::min(from, out.size())), out.end());
    }
    size_t CommandCount() { return CommandsSince(0).size(); }
    size_t Unmatched() { return Peer().log().Count(serverpeer::RecordKind::kUnmatched); }
    static std::string Table(CQDEFICommand& command) {
        LUMCString name;
        command.GetAggTableName(&name);
        return static_cast<const char*>(name);
    }
    static std::vector<uint16_t> Only(const std::vector<uint16_t>& ops, std::initializer_list<uint16_t> wanted) {
        std::vector<uint16_t> out;
        for (uint16_t o : ops)
            if (std::find(wanted.begin(), wanted.end(), o) != wanted.end())
                out.push_back(o);
        return out;
    }
};

// After the page's check of its layout, the text runs behind the verb after the drop of the work
// table, with the key registered in a block that is closed before the run and prepared for reuse
// after it; no text leaves the verb alone. The result columns are one DATA column per data item.
TEST_F(FICommandTest, RunsTheTextIntoTheWorkTable) {
    Data(Item("D1", "S.T1", "S.T1"));
    Data(Item("D2", "S.T1", "S.T1"));
    Data(Item("D3", "S.T1", "S.T1"));
    struct Case {
        bool set;
        const char* text;
        const char* command;
        bool asynchronous;
    } const cases[] = {
        {true, "FLOW A>B WINDOW 3", "LUMLEA FLOW A>B WINDOW 3", true},
        {true, "FLOW A>B WINDOW 3", "LUMLEA FLOW A>B WINDOW 3", false},
        {false, "", "LUMLEA ", true},
    };
    CZovEdizSession* session = Session(80000000, kCommandRules);
    ASSERT_NE(session, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.asynchronous ? " async" : " sync"));
        session->GetExecStatePtr()->asyncMode.store(c.asynchronous ? 1 : 0);
        session->GetExecStatePtr()->word9.store(4);
        const size_t mark = Mark();
        const size_t commands = CommandCount();
        CQDEFICommand command;
        if (c.set)
            command.SetFivtString(LUMCString(c.text));
        int status = 7;
        ASSERT_EQ(command.Open(&status, session, Page()), 1) << session->GetServerMessage();
        EXPECT_EQ(status, 7) << "the status word is not touched";
        EXPECT_EQ(command.IsOpened(), 1);
        EXPECT_EQ(session->GetExecStatePtr()->executeStatus.load(), 2);
        EXPECT_EQ(session->GetExecStatePtr()->word9.load(), 0);
        EXPECT_EQ(CommandsSince(commands),
                  (Strings{"0x301 DROP TABLE DREXWDB." + Table(command), std::string("0x302 ") + c.command}));
        // The page's check of its layout comes first; its refusal does not stop the run.
        EXPECT_EQ(Only(Ops(mark), {kItemCheckOp, op::kBegin, op::kKey, op::kEnd, op::kPreparePost}),
                  (std::vector<uint16_t>{kItemCheckOp, op::kBegin, op::kKey, op::kEnd, op::kPreparePost}));
        const std::vector<Sent> keys = Of(mark, op::kKey);
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0].U32(328), command.GetKeyId());

        // The result columns reach the server with the data-mart description.
        const size_t beforeCols = Mark();
        CQDEZNewClass::TextList none;
        EXPECT_EQ(command.SetResultColInfo(none, none), 1) << session->GetServerMessage();
        const std::vector<Sent> cols = Of(beforeCols, op::kResultCols);
        ASSERT_EQ(cols.size(), 1u);
        for (const char* name : {"DATA1A", "DATA2A", "DATA3A"})
            EXPECT_NE(cols[0].bytes.find(name), std::string::npos) << name;
        EXPECT_EQ(cols[0].bytes.find("DATA4A"), std::string::npos);
    }
    EXPECT_EQ(Unmatched(), 0u);
}

// The SELECT reads the whole work table; each call adds one more schema entry, and the mart schema
// stays one. The SELECT object's own texts stay empty.
TEST_F(FICommandTest, TheSelectOfTheWorkTable) {
    CQDEFICommand command;
    const std::string table = Table(command);
    CQDEZNewClass::TextList schemas, tables;
    schemas.Add(LUMCString("stale"));
    LUMCString select("stale");
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(command.MakeSelectCommand(&schemas, &tables, &select, 0, 0), 1);
        ASSERT_EQ(schemas.GetSize(), 1);
        EXPECT_STREQ(schemas.GetAt(0), "DREXWDB");
        ASSERT_EQ(tables.GetSize(), 1);
        EXPECT_EQ(std::string(tables.GetAt(0)), table);
        EXPECT_EQ(std::string(select), "SELECT * FROM DREXWDB." + table);
    }
    EXPECT_EQ(table.rfind("LUMAGGA", 0), 0u);
    EXPECT_EQ(std::string(command.GetSelectCommand()), "SELECT * FROM DREXWDB." + table);
    EXPECT_EQ(std::string(command.GetSelectCommandForMart()), "SELECT * FROM DREXWDB." + table);
    CQDEZNewClass::TextList mine;
    mine.Add(LUMCString("caller"));
    command.GetDB(&mine);
    ASSERT_EQ(mine.GetSize(), 3);
    EXPECT_STREQ(mine.GetAt(0), "DREXWDB");
    EXPECT_STREQ(mine.GetAt(1), "DREXWDB");
    EXPECT_STREQ(mine.GetAt(2), "caller");
    EXPECT_STREQ(command.GetFromSchemaForMart(), "DREXWDB");
    EXPECT_STREQ(command.GetSelectCommandForFlowInspector(), "");
    EXPECT_STREQ(command.GetSelectCommandForChartLoomix(), "");
    CQDEZNewClass::TextList names;
    command.GetColumnNames(&names);
    EXPECT_EQ(names.GetSize(), 0);
    EXPECT_EQ(command.GetNthFld(COLTYPE_DATA), 0u);

    command.Close();
    EXPECT_STREQ(command.GetSelectCommand(), "");
    CQDEZNewClass::TextList after;
    command.GetDB(&after);
    EXPECT_EQ(after.GetSize(), 0);
}

// A cancel before Open sends nothing; a refused key closes the block and runs nothing. Either way
// Open answers 0 and the held block is prepared for reuse.
TEST_F(FICommandTest, NothingRunsAfterACancelOrARefusedKey) {
    const std::string refusedKey =
        AnswerRule("key", op::kKey).Answer(312).ServerError(4, "LUM99040E", "no such key").str();
    struct Case {
        const char* name;
        bool attention;
        std::string rules;
        std::vector<uint16_t> ops;
    } const cases[] = {
        {"attention", true, kCommandRules, {}},
        {"refused key", false, refusedKey + kCommandRules, {op::kBegin, op::kKey, op::kEnd, op::kPreparePost}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CZovEdizSession* session = Session(80000000, c.rules);
        ASSERT_NE(session, nullptr);
        session->GetExecStatePtr()->attention.store(c.attention ? 1 : 0);
        const size_t mark = Mark();
        const size_t commands = CommandCount();
        {
            CQDEFICommand command;
            command.SetFivtString(LUMCString("FLOW X"));
            int status = 1;
            EXPECT_EQ(command.Open(&status, session, Page()), 0);
            EXPECT_EQ(command.IsOpened(), 0);
            EXPECT_EQ(Ops(mark), c.ops);
            EXPECT_EQ(CommandsSince(commands), Strings{}) << "nothing runs";
            if (!c.attention) {
                EXPECT_NE(std::string(session->GetServerMessage()).find("no such key"), std::string::npos);
            }
        }
        session->GetExecStatePtr()->attention.store(0);
        EXPECT_EQ(Unmatched(), 0u);
    }
}

// Destruction with a session drops the work table and frees the block once; without a session it
// sends nothing.
TEST_F(FICommandTest, DestructionDropsTheTableAndFreesTheBlockOnce) {
    CZovEdizSession* session = Session(80000000, kCommandRules);
    ASSERT_NE(session, nullptr);
    const size_t mark = Mark();
    const size_t commands = CommandCount();
    std::string table;
    {
        CQDEFICommand command;
        table = Table(command);
        ASSERT_EQ(command.Open(nullptr, session, Page()), 1) << session->GetServerMessage();
    }
    const Strings sent = CommandsSince(commands);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent.back(), "0x301 DROP TABLE DREXWDB." + table);
    EXPECT_EQ(Of(mark, op::kFree).size(), 1u);

    const size_t later = Mark();
    const size_t laterCommands = CommandCount();
    { CQDEFICommand unused; }
    EXPECT_EQ(Ops(later), std::vector<uint16_t>{});
    EXPECT_EQ(CommandsSince(laterCommands), Strings{});
    EXPECT_EQ(Unmatched(), 0u);
}

} // namespace
} // namespace lumz::testing
