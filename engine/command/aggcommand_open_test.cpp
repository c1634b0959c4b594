// The aggregation command object's whole run of a page against the analysis-server peer: the parts
// made by the aggregation pass and run as commands (the peer's log is the transcript), the LUMIMZ
// bracket by server version and on every failure, the merge and the calculated items, the head labels
// read through the database-I/O service and the supplementary segment; then the result read, the
// accessors and the start of a document's multi-page merge.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "agg_command_access.h"
#include "agg_page_fixture.h"
#include "command/aggcommand.h"
#include "document/document.h"
#include "objects/docpage.h"
#include "session/session.h"
#include "session/tblserver.h"

// Tests only: hands the document a merge object, which only the document's own merge start makes.
class DocumentProbe {
public:
    static void SetMergeCommand(CZovEdizDoc& document, CQDEZNewClass* command) { document.m_pMergeCommand = command; }
};

namespace {

using namespace aggtest;
using Access = CQDESAggCommandTestAccess;
using Lines = std::vector<std::string>;

constexpr char kThirdTable[] = "S.P3";
constexpr uint32_t kInRecordsLargest = 900;

// Every command the run sends is answered; the part statements report their input records.
const std::string kCommandRules = R"([command agg0]
func = 0x302
wildcard = AGGREGATE * INTO PUMZ0(*
value3 = 300
[command agg1]
func = 0x302
wildcard = AGGREGATE * INTO PUMZ1(*
value3 = 900
[command agg2]
func = 0x302
wildcard = AGGREGATE * INTO PUMZ2(*
value3 = 500
[command agg]
func = 0x302
prefix = AGGREGATE
value3 = 700
[command lumlf]
func = 0x302
prefix = LUMLF
[command lumimz]
func = 0x302
prefix = LUMIMZ
[command merge]
func = 0x302
prefix = MERGE
[command droptable]
func = 0x302
prefix = DROP TABLE
[command lumlbi]
func = 0x302
prefix = LUMLBI
[command drops]
func = 0x301
prefix = DROP TABLE
)";

// A refusal of the 0x302 commands that `key` ("body", "prefix" or "wildcard") and `value` match.
std::string Refused(const std::string& key, const std::string& value) {
    return "[command refused]\nfunc = 0x302\n" + key + " = " + value +
           "\nstatus = 12\nmsgid = LUM99040E\nmsgtext = refused\n";
}

// The head-label table (PUM0 of the first page): rows of label text, id and level.
std::string LabelTable(const std::vector<std::string>& rows, const std::string& table = "PUM0") {
    std::string t = "[dbtable labels" + table + "]\ndatabase = DREXWDB\ntable = " + table + "\nselect = FROM DREXWDB." +
                    table + "\ncolumn = 81, 8, 0, 0\ncolumn = 22, 4, 0, 0\ncolumn = 22, 4, 0, 0\n";
    for (const std::string& row : rows)
        t += "values = " + row + "\n";
    return t;
}

std::string Le(uint32_t v) {
    std::string out;
    for (int shift = 0; shift < 32; shift += 8) {
        char byte[3];
        std::snprintf(byte, sizeof byte, "%02X", (v >> shift) & 0xFF);
        out += byte;
    }
    return out;
}
// A supplementary segment of `columns` id columns and the records given as flag and ids; `claimed`
// records in the header (the records given when negative).
std::string Segment(const std::string& name, uint32_t columns, const std::vector<std::vector<uint32_t>>& records,
                    long claimed = -1) {
    std::string hex = Le(columns) + Le(claimed < 0 ? static_cast<uint32_t>(records.size()) : claimed);
    for (const auto& record : records)
        for (uint32_t word : record)
            hex += Le(word);
    return "[segment " + name + "]\ndata = hex:" + hex + "\n";
}

std::vector<unsigned int> Numbers(const CQDEZNewClass::NumberList& list) {
    return std::vector<unsigned int>(list.begin(), list.end());
}

class AggOpenTest : public AggPageTest {
protected:
    // A session of `version` answering the heads' dictionary requests, every command, and `rules` in
    // front; commands run synchronously unless the test says otherwise.
    bool Start(uint32_t version, const std::string& rules = {}, int pages = 1) {
        const std::string prepare = lumvw::testing::AnswerRule("prepare", 3259).Answer(324).str();
        if (!OpenPeer(version, rules + prepare + FieldNameRules({22}) + Categories({22}) + kCommandRules, pages))
            return false;
        session_->GetExecStatePtr()->asyncMode.store(0);
        return true;
    }
    // A row head and one SUM item per table on page `page`.
    void Lay(int page, const std::vector<std::string>& tables) {
        CQDEPLayoutNew& layout = Layout(page);
        layout.SetOptionInf(0x1000, 4);
        PlainPoint* point = Point(22, 0);
        LUMCString key(kThirdTable), route("R22"), heading, comment;
        point->SetRoute(key, route, heading, comment);
        Place(*layout.GetRowList(), point);
        for (size_t i = 0; i < tables.size(); ++i)
            AddData(layout, IntegerItem("D" + std::to_string(i + 1), tables[i]));
    }
    int RunOpen(int page = 0) {
        mark_ = logon_.Peer().log().Of(serverpeer::RecordKind::kBlock).size();
        status_ = 1;
        return command_->Open(&status_, session_, Page(page));
    }
    std::string Table() const { return "LUMAGGA" + std::to_string(command_->GetKeyId()); }
    // The commands since the last RunOpen, statements shortened to their target ("AGGREGATE INTO x"),
    // the aggregation table shown as %T.
    Lines Commands() {
        Lines out;
        const auto blocks = logon_.Peer().log().Of(serverpeer::RecordKind::kBlock);
        for (size_t i = mark_; i < blocks.size(); ++i) {
            if (blocks[i].func != 0x301 && blocks[i].func != 0x302)
                continue;
            std::string body = blocks[i].bytes.substr(32);
            body = body.substr(0, body.find('\0'));
            for (const char* verb : {"AGGREGATE", "LUMLBI"}) {
                const size_t into = body.find(" INTO ");
                if (body.rfind(verb, 0) == 0 && into != std::string::npos)
                    body = std::string(verb) + " INTO " +
                           body.substr(into + 6, body.find_first_of("( ", into + 6) - into - 6);
            }
            for (size_t at; (at = body.find(Table())) != std::string::npos;)
                body.replace(at, Table().size(), "%T");
            out.push_back((blocks[i].func == 0x301 ? "0x301 " : "0x302 ") + body);
        }
        return out;
    }
    size_t Count(const Lines& lines, const std::string& line) const {
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
    }
    // Requests of the database-I/O service and of the segments since the last RunOpen.
    size_t LabelAndSegmentRequests() {
        size_t n = 0;
        const auto blocks = logon_.Peer().log().Of(serverpeer::RecordKind::kBlock);
        for (size_t i = mark_; i < blocks.size(); ++i)
            n += blocks[i].func == 0x77771111 || blocks[i].func == 0x8000 ? 1 : 0;
        return n;
    }

    int status_ = 1;
    size_t mark_ = 0;
};

const Lines kPartZero = {"0x301 DROP TABLE DREXWDB.PUM0", "0x302 LUMLF", "0x301 DROP TABLE DREXWDB.PUMZ0",
                         "0x302 AGGREGATE INTO PUMZ0"};
Lines Part(int part) {
    const std::string table = "PUMZ" + std::to_string(part);
    return {"0x301 DROP TABLE DREXWDB.PUM0", "0x302 LUMLF", "0x301 DROP TABLE DREXWDB." + table,
            "0x302 AGGREGATE INTO " + table};
}
Lines Concat(std::initializer_list<Lines> parts) {
    Lines out;
    for (const Lines& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
const Lines kMerge = {"0x301 DROP TABLE DREXWDB.%T",
                      "0x302 MERGE * FROM PUMZ0,PUMZ1,PUMZ2 INTO %T WITH KEY(ORD,ORD,ORD) VALUE(MAX) TYPE 14 ",
                      "0x302 DROP TABLE PUMZ0", "0x302 DROP TABLE PUMZ1", "0x302 DROP TABLE PUMZ2"};

// ---- The run --------------------------------------------------------------------------------------------

// One parent table: no LUMIMZ word, the statement into the aggregation table, the labels read.
TEST_F(AggOpenTest, OnePartRunsIntoTheAggregationTable) {
    ASSERT_TRUE(Start(40200000, LabelTable({"A, 11, 1", "B, 12, 1", "deep, 99, 2"})));
    Lay(0, {kTable});
    EXPECT_EQ(RunOpen(), 1) << session_->GetServerMessage();
    EXPECT_EQ(command_->IsOpened(), 1);
    EXPECT_EQ(Commands(), (Lines{"0x301 DROP TABLE DREXWDB.PUM0", "0x302 LUMLF", "0x301 DROP TABLE DREXWDB.%T",
                                 "0x302 AGGREGATE INTO %T"}));
    EXPECT_EQ(command_->GetInRecNumber(), 700);
    // One row head: the level above it is ignored.
    EXPECT_EQ(command_->GetNumCate(COLTYPE_ROW, 0), 2);
    LUMCString text;
    EXPECT_EQ(command_->GetTextCate(COLTYPE_ROW, 0, 12, &text), 1u);
    EXPECT_EQ(text.bytes(), "B");
    EXPECT_EQ(command_->GetTextCate(COLTYPE_ROW, 0, 99, &text), 0u);
    CQDEZNewClass::TextList tables;
    command_->GetParentTableArray(&tables);
    EXPECT_EQ(Joined(tables), kTable);
    command_->GetMergeTableList(&tables);
    EXPECT_EQ(tables.GetSize(), 0) << "no part table";
    LUMCString select;
    CQDEZNewClass::TextList databases;
    EXPECT_EQ(command_->MakeSelectCommand(&databases, &tables, &select, 0, 0), 1);
    EXPECT_EQ(select.bytes(), "SELECT ORD,NUM1,SIDE1,DATA1A FROM DREXWDB." + Table());
    EXPECT_EQ(Joined(databases) + " " + Joined(tables), "DREXWDB " + Table());
}

// With a column head the run reads the supplementary segment: its flagged patterns become the data
// columns of the result read, and their category ids the column head's.
TEST_F(AggOpenTest, AColumnHeadReadsTheSupplementarySegment) {
    ASSERT_TRUE(Start(40200000, FieldNameRules({21}) + Categories({21}) + LabelTable({"A, 11, 1"}) +
                                    Segment("LAQDCOLI", 1, {{1, 11}, {0, 12}, {1, 13}})));
    Lay(0, {kTable});
    Place(*Layout().GetColumnList(), Point(21, 0));
    EXPECT_EQ(RunOpen(), 1) << session_->GetServerMessage();
    EXPECT_EQ(Numbers(*command_->GetSuppInfo()), (std::vector<unsigned int>{1, 0, 1}));
    EXPECT_EQ(command_->GetNumHeadPtn(), 2u);
    EXPECT_EQ(command_->GetIdHeadCate(0, 1), 13u);
    LUMCString select;
    command_->MakeSelectCommand(nullptr, nullptr, &select, 0, 0);
    EXPECT_NE(select.bytes().find(",DATA1A1,DATA1A3 FROM DREXWDB."), std::string::npos) << select.bytes();
}

// The layout type picks the cross table and, from 40200000 with its option bit, the list bottom of a
// type-2 layout; the result read follows.
TEST_F(AggOpenTest, LayoutTypesByServerVersion) {
    struct Case {
        int type;
        unsigned short option2;
        uint32_t version;
        int cross, bottom;
        const char* select; // how the result read begins
    } const cases[] = {
        {0, 0, 40200000, 1, 0, "SELECT ORD,"},       {1, 0, 40200000, 0, 0, "SELECT *  FROM"},
        {2, 0x40, 40200000, 0, 1, "SELECT *  FROM"}, {2, 0x40, 40199999, 0, 0, "SELECT *  FROM"},
        {2, 0, 40200000, 0, 0, "SELECT *  FROM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.option2) + "/" + std::to_string(c.version));
        ASSERT_TRUE(Start(c.version, LabelTable({"A, 11, 1"})));
        Lay(0, {kTable});
        Layout().SetLayoutType(c.type);
        Layout().SetOptionInf2(c.option2);
        EXPECT_EQ(RunOpen(), 1) << session_->GetServerMessage();
        EXPECT_EQ(Access::CrossTable(*command_), c.cross);
        EXPECT_EQ(Access::ListBottom(*command_), c.bottom);
        LUMCString select;
        command_->MakeSelectCommand(nullptr, nullptr, &select, 0, 0);
        EXPECT_EQ(select.bytes().rfind(c.select, 0), 0u) << select.bytes();
    }
}

// Three parent tables: bracketed and computed together from 40200000, merged directly below it. The
// input record number is the largest of the parts.
TEST_F(AggOpenTest, ThreePartsByServerVersion) {
    struct Case {
        uint32_t version;
        Lines commands;
    } const cases[] = {
        {40200000, Concat({{"0x302 LUMIMZ BEGIN 3"},
                           Part(0),
                           Part(1),
                           Part(2),
                           {"0x302 LUMIMZ CALC"},
                           kMerge,
                           {"0x302 LUMIMZ END"}})},
        {40199999, Concat({Part(0), Part(1), Part(2), kMerge})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        ASSERT_TRUE(Start(c.version, LabelTable({"A, 11, 1"})));
        Lay(0, {kTable, kOtherTable, kThirdTable});
        EXPECT_EQ(RunOpen(), 1) << session_->GetServerMessage();
        EXPECT_EQ(Commands(), c.commands);
        EXPECT_EQ(command_->GetInRecNumber(), kInRecordsLargest);
        CQDEZNewClass::TextList tables;
        command_->GetMergeTableList(&tables);
        EXPECT_EQ(Joined(tables), "PUMZ0,PUMZ1,PUMZ2");
        KEST_EXECSTATE_STRUCT* state = session_->GetExecStatePtr();
        EXPECT_EQ(state->executeStatus.load(), 3);
        EXPECT_EQ(state->switch7.load(), 3);
        EXPECT_EQ(state->switch8.load(), 3);
    }
}

// Every way out after "LUMIMZ BEGIN" sends "LUMIMZ END" once; a refused BEGIN sends none. The object
// stays unopened.
TEST_F(AggOpenTest, AFailedRunEndsTheBracketOnce) {
    struct Case {
        const char* name;
        std::string rules;
        Lines tail; // the last commands sent
        size_t ends;
    } const cases[] = {
        {"second statement",
         Refused("wildcard", "AGGREGATE * INTO PUMZ1(*"),
         {"0x302 AGGREGATE INTO PUMZ1", "0x301 DROP TABLE DREXWDB.PUMZ0", "0x302 LUMIMZ END"},
         1},
        {"BEGIN", Refused("prefix", "LUMIMZ BEGIN"), {"0x302 LUMIMZ BEGIN 3"}, 0},
        {"CALC", Refused("body", "LUMIMZ CALC"), {"0x302 LUMIMZ CALC", "0x302 LUMIMZ END"}, 1},
        {"merge",
         Refused("prefix", "MERGE"),
         {"0x302 MERGE * FROM PUMZ0,PUMZ1,PUMZ2 INTO %T WITH KEY(ORD,ORD,ORD) VALUE(MAX) TYPE 14 ", "0x302 LUMIMZ END"},
         1},
        {"head labels unreadable",
         "[dbtable labels]\ndatabase = DREXWDB\ntable = PUM0\nselect = ELSEWHERE\ncolumn = 22, 4, 0, 0\n",
         {"0x302 DROP TABLE PUMZ2", "0x302 LUMIMZ END"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Start(40200000, c.rules));
        Lay(0, {kTable, kOtherTable, kThirdTable});
        EXPECT_EQ(RunOpen(), 0);
        EXPECT_EQ(command_->IsOpened(), 0);
        const Lines sent = Commands();
        ASSERT_GE(sent.size(), c.tail.size());
        EXPECT_EQ(Lines(sent.end() - static_cast<long>(c.tail.size()), sent.end()), c.tail);
        EXPECT_EQ(Count(sent, "0x302 LUMIMZ END"), c.ends);
    }
}

// A pass that fails in its first part: nothing is run, no part counted.
TEST_F(AggOpenTest, AFirstPartThatCannotBeMadeSendsNothing) {
    ASSERT_TRUE(
        Start(40200000,
              lumvw::testing::AnswerRule("refused", 1401).Answer(324).ServerError(4, "LUM9900E", "no block").str()));
    Lay(0, {kTable, kOtherTable, kThirdTable});
    EXPECT_EQ(RunOpen(), 0);
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(command_->GetInRecNumber(), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(command_->IsOpened(), 0);
}

// A part the pass refuses before the server has a word in it fails the run with the pass's message
// in the session's buffer, where the page reads the reason; nothing is run.
TEST_F(AggOpenTest, APartRefusedBeforeTheServerLeavesThePassMessage) {
    ASSERT_TRUE(Start(40200000, FieldNameRules({24}) + Categories({24})));
    Lay(0, {kTable});
    PlainPoint* master = Point(24, 3);
    master->Master() = 2; // no display column of that index: the head has no labels
    Place(*Layout().GetRowList(), master);
    EXPECT_EQ(RunOpen(), 0);
    EXPECT_STREQ(session_->GetServerMessage(), kUnusableText);
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(command_->IsOpened(), 0);
}

// A missing head-label table (13) opens with empty labels.
TEST_F(AggOpenTest, AMissingHeadLabelTableOpensWithEmptyLabels) {
    ASSERT_TRUE(Start(40200000));
    Lay(0, {kTable});
    EXPECT_EQ(RunOpen(), 1) << session_->GetServerMessage();
    EXPECT_EQ(command_->GetNumCate(COLTYPE_ROW, 0), 0);
    LUMCString text("kept");
    EXPECT_EQ(command_->GetTextCate(COLTYPE_ROW, 0, 11, &text), 0u);
    EXPECT_EQ(text.bytes(), "");
}

// The calculated items of one part: the EXP statement runs last and the object moves to its table.
TEST_F(AggOpenTest, ACalculatedItemEndsOnTheExpTable) {
    ASSERT_TRUE(Start(40200000, LabelTable({"A, 11, 1"})));
    Lay(0, {kTable});
    CQDELDataDetailObjectNew* calculated = IntegerItem("D9", "");
    calculated->SetAsExpObject();
    calculated->SetExpFormat(LUMCString("?*2"));
    LUMCArray<void*, void*>& items = *Layout().GetDataList()->GetDataArray();
    calculated->AddUseDataObjects(static_cast<CQDELDataDetailObjectNew*>(items.GetAt(0)));
    AddData(Layout(), calculated);
    const std::string table = Table();
    EXPECT_EQ(RunOpen(), 1) << session_->GetServerMessage();
    const Lines sent = Commands();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(Lines(sent.end() - 3, sent.end()),
              (Lines{"0x301 DROP TABLE DREXWDB.%TEXP", "0x302 LUMLBI INTO %TEXP", "0x301 DROP TABLE DREXWDB.%T"}));
    LUMCString name;
    command_->GetAggTableName(&name);
    EXPECT_EQ(name.bytes(), table + "EXP");
    EXPECT_EQ(Access::DataFields(*command_), 2u);
}

// Attention while the last part runs in asynchronous mode: one attention, and the held statement's
// answer ends the wait. Ended by the server (the session's 25), the part counts as not run: no input
// records, no message, nothing sent after it. Answered as done, the part counts, and the attention
// still keeps the page from opening before the labels are read.
TEST_F(AggOpenTest, AttentionWhileThePartRuns) {
    struct Case {
        const char* name;
        const char* answer; // the held statement's answer after the attention
        int32_t inRecords;
    } const cases[] = {
        {"ended by the server", "cancel_status = 8\n", std::numeric_limits<int32_t>::min()},
        {"answered as done", "cancel_status = 0\nvalue3 = 5\n", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Start(40200000, std::string("[command held]\nfunc = 0x302\nprefix = AGGREGATE\nhold = yes\n"
                                                "hold_timeout_ms = 5000\n") +
                                        c.answer));
        session_->GetExecStatePtr()->asyncMode.store(1);
        Lay(0, {kTable});
        std::thread cancel([this] {
            const bool held = logon_.Peer().log().WaitFor(
                [](const serverpeer::LogRecord& r) {
                    return r.kind == serverpeer::RecordKind::kBlock && r.func == 0x302 &&
                           r.bytes.find("AGGREGATE") != std::string::npos;
                },
                std::chrono::seconds(10));
            EXPECT_TRUE(held);
            session_->GetExecStatePtr()->attention.store(1);
        });
        EXPECT_EQ(RunOpen(), 0);
        cancel.join();
        EXPECT_EQ(logon_.Peer().log().Count(serverpeer::RecordKind::kAttention), 1u);
        const auto cancelled = logon_.Peer().log().Of(serverpeer::RecordKind::kCancelled);
        ASSERT_EQ(cancelled.size(), 1u);
        EXPECT_EQ(cancelled[0].text, "command held by attention") << "the answer came before the hold's time-out";
        EXPECT_EQ(command_->IsOpened(), 0);
        EXPECT_EQ(command_->GetInRecNumber(), c.inRecords);
        EXPECT_STREQ(session_->GetServerMessage(), "");
        const Lines sent = Commands();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), "0x302 AGGREGATE INTO %T") << "nothing after the held statement";
        EXPECT_EQ(LabelAndSegmentRequests(), 0u);
    }
}

// ---- The multi-page merge ------------------------------------------------------------------------------

// BEGIN counts the parent tables per page; a refusal leaves the flag and keeps the session.
TEST_F(AggOpenTest, BeginMergeCountsTheTablesOfEachPage) {
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "taken");
        ASSERT_TRUE(Start(40200000, refused ? Refused("prefix", "LUMIMZ BEGIN") : "", 2));
        Lay(0, {kTable, kOtherTable});
        Lay(1, {kTable});
        CQDESAggCommand merge;
        mark_ = logon_.Peer().log().Of(serverpeer::RecordKind::kBlock).size();
        EXPECT_EQ(merge.BeginMerge(session_, document_.get()), refused ? 0 : 1);
        EXPECT_EQ(Commands(), (Lines{"0x302 LUMIMZ BEGIN 2,1"}));
        EXPECT_EQ(merge.DoBeginMerge(), refused ? 0 : 1);
        EXPECT_EQ(merge.GetSession(), session_);
        if (refused) {
            EXPECT_STREQ(session_->GetServerMessage(), "LUM99040E\nrefused");
        }
    }
}

// A page of a document in a multi-page merge: the statement names its data columns by page, and
// neither segment nor labels are read (the document asks for them later).
TEST_F(AggOpenTest, APageInAMultiPageMergeLeavesLabelsToTheDocument) {
    ASSERT_TRUE(Start(40200000, LabelTable({"A, 11, 1"}, "PUM001") + Segment("LAQDCO01", 1, {{1, 11}}), 2));
    Lay(0, {kTable, kOtherTable});
    Lay(1, {kTable});
    auto* merge = new CQDESAggCommand();
    DocumentProbe::SetMergeCommand(*document_, merge);
    ASSERT_EQ(merge->BeginMerge(session_, document_.get()), 1);
    EXPECT_EQ(RunOpen(1), 1) << session_->GetServerMessage();
    EXPECT_EQ(LabelAndSegmentRequests(), 0u);
    EXPECT_EQ(command_->GetNumCate(COLTYPE_ROW, 0), 0);
    EXPECT_EQ(Joined(Access::ResultColumnNames(*command_)), "ORD,NUM1,SIDE1,DATA2A1A");
    EXPECT_EQ(command_->GetPageIndex(), 1);

    // The document's later call reads the labels.
    EXPECT_EQ(command_->MakeCategoryInfo(Page(1)), 1);
    EXPECT_EQ(command_->GetNumCate(COLTYPE_ROW, 0), 1);
}

// ---- The result read -----------------------------------------------------------------------------------

TEST_F(AggOpenTest, ResultSelectByLayout) {
    using R = Access::Result;
    struct Case {
        const char* name;
        uint32_t version;
        R state;
        int page, pagenumbered, itemsort;
        std::string select, flowInspector;
    } const cases[] = {
        {"the example", 40200000, R{1, 0, 1, 1, 2, 2, 2, 0x8, 0, {1, 0, 1}, {}, {}}, 0, 0, 0,
         "SELECT ORD,NUM1,NUM2,SIDE1,SIDE2,DATA1A1,DATA2A1,DATA1A3,DATA2A3 FROM DREXWDB.LUMAGGA5 ORDER BY NUM1 "
         "ASC,NUM2 ASC",
         "SELECT SIDE1,SIDE2,DATA1A1,DATA2A1,DATA1A3,DATA2A3 FROM DREXWDB.LUMAGGA5 ORDER BY NUM1 ASC,NUM2 ASC"},
        {"no row heads", 40200000, R{1, 0, 1, 1, 0, 0, 2, 0x8, 0, {1}, {}, {}}, 0, 0, 0,
         "SELECT ORD,DATA1A1,DATA2A1 FROM DREXWDB.LUMAGGA5", "SELECT DATA1A1,DATA2A1 FROM DREXWDB.LUMAGGA5"},
        {"no column heads", 40200000, R{1, 0, 1, 0, 1, 1, 3, 0, 0, {}, {}, {}}, 0, 0, 0,
         "SELECT ORD,NUM1,SIDE1,DATA1A,DATA2A,DATA3A FROM DREXWDB.LUMAGGA5",
         "SELECT SIDE1,DATA1A,DATA2A,DATA3A FROM DREXWDB.LUMAGGA5"},
        {"page-numbered", 40200000, R{1, 0, 1, 0, 0, 0, 3, 0, 0, {}, {}, {}}, 1, 1, 0,
         "SELECT ORD,DATA2A1A,DATA2A2A,DATA2A3A FROM DREXWDB.LUMAGGA5",
         "SELECT DATA2A1A,DATA2A2A,DATA2A3A FROM DREXWDB.LUMAGGA5"},
        {"flags 0, 2, 1", 40200000, R{1, 0, 1, 1, 0, 0, 1, 0, 0, {0, 2, 1}, {}, {}}, 0, 0, 0,
         "SELECT ORD,DATA1A3 FROM DREXWDB.LUMAGGA5", "SELECT DATA1A3 FROM DREXWDB.LUMAGGA5"},
        {"order kept off by 0x10", 40200000, R{1, 0, 1, 0, 1, 1, 1, 0x18, 0, {}, {}, {}}, 0, 0, 0,
         "SELECT ORD,NUM1,SIDE1,DATA1A FROM DREXWDB.LUMAGGA5", "SELECT SIDE1,DATA1A FROM DREXWDB.LUMAGGA5"},
        {"ordered by the second word", 40200000, R{1, 0, 1, 0, 1, 1, 1, 0, 0x20, {}, {}, {}}, 0, 0, 0,
         "SELECT ORD,NUM1,SIDE1,DATA1A FROM DREXWDB.LUMAGGA5 ORDER BY NUM1 ASC",
         "SELECT SIDE1,DATA1A FROM DREXWDB.LUMAGGA5 ORDER BY NUM1 ASC"},
        {"summary", 40300000, R{0, 0, 1, 0, 1, 1, 1, 0, 0, {}, {}, {"SIDE1", "DATA1A"}}, 0, 0, 0,
         "SELECT *  FROM DREXWDB.LUMAGGA5 ORDER BY 2 ASC ",
         "SELECT SIDE1,DATA1A FROM DREXWDB.LUMAGGA5 ORDER BY 2 ASC "},
        {"summary of two", 40300000, R{0, 0, 1, 0, 2, 2, 1, 0, 0, {}, {}, {"SIDE1"}}, 0, 0, 0,
         "SELECT *  FROM DREXWDB.LUMAGGA5 ORDER BY 2 ASC,3 ASC ",
         "SELECT SIDE1 FROM DREXWDB.LUMAGGA5 ORDER BY 2 ASC,3 ASC "},
        {"summary sorted by its items", 40300000, R{0, 0, 1, 0, 1, 1, 1, 0, 0, {}, {}, {"SIDE1"}}, 0, 0, 1,
         "SELECT *  FROM DREXWDB.LUMAGGA5", "SELECT SIDE1 FROM DREXWDB.LUMAGGA5"},
        {"item sort on an older server", 40299999, R{0, 0, 1, 0, 1, 1, 1, 0, 0, {}, {}, {"SIDE1"}}, 0, 0, 1,
         "SELECT *  FROM DREXWDB.LUMAGGA5 ORDER BY 2 ASC ", "SELECT SIDE1 FROM DREXWDB.LUMAGGA5 ORDER BY 2 ASC "},
        {"list bottom", 40300000, R{0, 1, 1, 0, 1, 1, 1, 0, 0, {}, {}, {"SIDE1"}}, 0, 0, 0,
         "SELECT *  FROM DREXWDB.LUMAGGA5", "SELECT SIDE1 FROM DREXWDB.LUMAGGA5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Start(c.version));
        Access::Set(*command_, c.state);
        command_->SetAggTableName(LUMCString("LUMAGGA5"));
        command_->SetPageIndex(c.page);
        CQDEZNewClass::TextList databases, tables;
        databases.Add(LUMCString("emptied"));
        LUMCString select;
        EXPECT_EQ(command_->MakeSelectCommand(&databases, &tables, &select, c.pagenumbered, c.itemsort), 1);
        EXPECT_EQ(select.bytes(), c.select);
        EXPECT_EQ(command_->GetSelectCommandForChartLoomix().bytes(), c.select);
        EXPECT_EQ(command_->GetSelectCommandForFlowInspector().bytes(), c.flowInspector);
        EXPECT_EQ(Joined(databases) + " " + Joined(tables), "DREXWDB LUMAGGA5");
    }
    // The merge form is the page-numbered one.
    Access::Set(*command_, R{1, 0, 1, 0, 0, 0, 1, 0, 0, {}, {}, {}});
    command_->SetPageIndex(2);
    LUMCString select;
    EXPECT_EQ(command_->MakeSelectCommandForMerge(nullptr, nullptr, &select, 0), 1);
    EXPECT_EQ(select.bytes(), "SELECT ORD,DATA3A1A FROM DREXWDB.LUMAGGA5");
    EXPECT_EQ(command_->GetNumHeadPtn(), 1u) << "no column heads";
    Access::Set(*command_, R{1, 0, 1, 1, 0, 0, 1, 0, 0, {0, 2, 1}, {}, {}});
    EXPECT_EQ(command_->GetNumHeadPtn(), 1u);
    Access::Set(*command_, R{1, 0, 1, 1, 0, 0, 1, 0, 0, {2}, {}, {}});
    EXPECT_EQ(command_->GetNumHeadPtn(), 0u);
}

// ---- Labels, supplementary information and accessors ---------------------------------------------------

// Two column heads and a row head: labels go to the positions of the level order, one beyond it to
// level - 1, one above the level count nowhere.
TEST_F(AggOpenTest, HeadLabelsAndTheirAccessors) {
    ASSERT_TRUE(
        Start(40200000, LabelTable({"C1, 11, 1", "C2, 12, 1", "X, 21, 2", "R, 31, 3", "high, 41, 4", "none, 51, 0"})));
    Access::Set(*command_, Access::Result{1, 0, 1, 2, 1, 1, 1, 0, 0, {}, {1, 0}, {}});
    command_->SetHeadInfoTable(LUMCString("PUM0"));
    unsigned int status = 99;
    EXPECT_EQ(Access::GetHeadLabel(*command_, 3, &status), 1);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(command_->GetNumCate(COLTYPE_COLUMN, 0), 1) << "level 2";
    EXPECT_EQ(command_->GetNumCate(COLTYPE_COLUMN, 1), 2) << "level 1";
    EXPECT_EQ(command_->GetNumCate(COLTYPE_ROW, 0), 1) << "level 3, beyond the level order";
    EXPECT_EQ(command_->GetNumCate(COLTYPE_ROW, 1), 0) << "outside the levels";
    EXPECT_EQ(command_->GetNumCate(COLTYPE_DATA, 0), 1);

    struct Text {
        COLTYPE axis;
        unsigned int level, id;
        const char* text;
    } const texts[] = {
        {COLTYPE_COLUMN, 1, 12, "C2"}, {COLTYPE_COLUMN, 0, 21, "X"},    {COLTYPE_ROW, 0, 31, "R"},
        {COLTYPE_ROW, 0, 41, ""},      {COLTYPE_COLUMN, 0, 0, "Total"}, {COLTYPE_COLUMN, 2, 0, "Subtotal"},
        {COLTYPE_DATA, 0, 0, "Total"}, {COLTYPE_DATA, 0, 11, ""},       {COLTYPE_COLUMN, 7, 11, ""},
    };
    for (const Text& t : texts) {
        LUMCString text("before");
        EXPECT_EQ(command_->GetTextCate(t.axis, t.level, t.id, &text), std::string(t.text).size())
            << t.axis << "/" << t.level << "/" << t.id;
        EXPECT_EQ(text.bytes(), t.text) << t.axis << "/" << t.level << "/" << t.id;
    }

    // Total texts by the level order: the first level's total, a later one's subtotal when the head
    // before it has no category 0 in the pattern (here: no supplementary list at all, so -1).
    EXPECT_EQ(command_->GetIdHeadCate(5, 0), 0xFFFFFFFFu);
    EXPECT_EQ(command_->GetIdHeadCate(-1, 0), 0xFFFFFFFFu);
    LUMCString total("before");
    EXPECT_EQ(command_->GetTotalTextCate(COLTYPE_COLUMN, 1, 0, &total), 5u);
    EXPECT_EQ(total.bytes(), "Total");
    EXPECT_EQ(command_->GetTotalTextCate(COLTYPE_COLUMN, 0, 0, &total), 8u);
    EXPECT_EQ(total.bytes(), "Subtotal");
    total = "kept";
    EXPECT_EQ(command_->GetTotalTextCate(COLTYPE_ROW, 1, 0, &total), 4u);
    EXPECT_EQ(command_->GetTotalTextCate(COLTYPE_COLUMN, 5, 0, &total), 4u);
    EXPECT_EQ(total.bytes(), "kept");
}

// The segment of page 0 is LAQDCOLI, of page 12 LAQDCO12; ids go to the lists of their column's
// level only for flagged records of the last part. A record count the segment's length does not hold
// counts as no segment.
TEST_F(AggOpenTest, SupplementarySegmentByPage) {
    struct Case {
        const char* name;
        int page;
        std::string segment;
        int result;
        std::vector<unsigned int> flags, level0, level1;
    } const cases[] = {
        {"page 0",
         0,
         Segment("LAQDCOLI", 2, {{1, 11, 21}, {0, 12, 22}, {2, 13, 23}}),
         1,
         {1, 0, 2},
         {21, 23},
         {11, 13}},
        {"page 12", 12, Segment("LAQDCO12", 2, {{1, 11, 21}}), 1, {1}, {21}, {11}},
        {"another page's segment", 3, Segment("LAQDCO12", 2, {{1, 11, 21}}), 0, {}, {}, {}},
        {"claims more than it holds", 0, Segment("LAQDCOLI", 2, {{1, 11, 21}}, 3), 0, {}, {}, {}},
        {"an impossible column count", 0, Segment("LAQDCOLI", 0xFFFFFFFF, {{1, 11, 21}}), 0, {}, {}, {}},
        {"only a head", 0, "[segment LAQDCOLI]\ndata = hex:0200\n", 0, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Start(40200000, c.segment));
        Access::Set(*command_, Access::Result{1, 0, 1, 2, 0, 0, 1, 0, 0, {}, {1, 0}, {}});
        command_->SetPageIndex(c.page);
        EXPECT_EQ(Access::SetSuppInfo(*command_, session_, 0), c.result);
        EXPECT_EQ(Numbers(*command_->GetSuppInfo()), c.flags);
        CQDEZNewClass::PointerList& heads = *command_->GetHeadInfo();
        if (c.result == 0) {
            EXPECT_EQ(heads.GetSize(), 0);
            continue;
        }
        ASSERT_EQ(heads.GetSize(), 2);
        EXPECT_EQ(Numbers(*static_cast<CQDEZNewClass::NumberList*>(heads.GetAt(0))), c.level0);
        EXPECT_EQ(Numbers(*static_cast<CQDEZNewClass::NumberList*>(heads.GetAt(1))), c.level1);
        EXPECT_EQ(command_->GetIdHeadCate(1, 1), c.level1.size() > 1 ? c.level1[1] : 0xFFFFFFFFu);
        CUIntArray array;
        array.Add(7);
        command_->GetSuppInfo(&array);
        ASSERT_EQ(array.GetSize(), static_cast<int>(c.flags.size()));
        CQDEZNewClass::NumberList list;
        list.Add(7);
        command_->GetSuppInfo(&list);
        EXPECT_EQ(list.GetSize(), static_cast<int>(c.flags.size()) + 1);
        EXPECT_EQ(list.GetAt(list.GetSize() - 1), 7u) << "the caller's entries stay behind";
    }
}

// Outside their lists the accessors answer fixed values and leave the outputs alone.
TEST_F(AggOpenTest, AccessorsOutsideTheirLists) {
    ASSERT_TRUE(Start(40200000));
    Access::Set(*command_, Access::Result{1, 0, 1, 1, 2, 2, 1, 0, 0, {}, {}, {}});
    EXPECT_EQ(command_->GetNthFld(COLTYPE_COLUMN), 3u);
    EXPECT_EQ(command_->GetNthFld(COLTYPE_ROW), 3u);
    EXPECT_EQ(command_->GetNthFld(COLTYPE_DATA), 5u);

    LUMCString field("kept");
    EXPECT_EQ(command_->GetDrillFld(COLTYPE_DATA, 0, &field), 1);
    EXPECT_EQ(field.bytes(), "kept");
    EXPECT_EQ(command_->GetDrillFld(COLTYPE_COLUMN, 0, &field), 0);
    EXPECT_EQ(field.bytes(), "kept");
    CString mfcField("kept");
    EXPECT_EQ(command_->GetDrillFld(COLTYPE_DATA, 0, &mfcField), 1);
    EXPECT_EQ(std::string(static_cast<const char*>(mfcField)), "");
    int level = 7;
    EXPECT_EQ(command_->GetDrillLvl(COLTYPE_COND, 0, &level), 1);
    EXPECT_EQ(command_->GetDrillLvl(COLTYPE_ROW, -1, &level), 0);
    EXPECT_EQ(level, 7);
    LUMCString route("kept");
    EXPECT_EQ(command_->GetColPath(COLTYPE_DATA, 3, &route), 0);
    EXPECT_EQ(command_->GetColPath(COLTYPE_COND, 0, &route), 1);
    EXPECT_EQ(route.bytes(), "kept");

    // The Essbase heads are the column display columns at drill level 0 or 1.
    for (const auto& [f, l, h] : {std::tuple{"F21", 1u, "H21"}, {"F22", 2u, "H22"}, {"F23", 0u, "H23"}}) {
        Access::ColumnDrillFields(*command_).Add(LUMCString(f));
        Access::ColumnDrillLevels(*command_).Add(l);
        Access::ColumnHeadNames(*command_).Add(LUMCString(h));
    }
    EXPECT_EQ(command_->GetDrillFld(COLTYPE_COLUMN, 0, &field), 1);
    EXPECT_EQ(field.bytes(), "F21");
    EXPECT_EQ(command_->GetDrillLvl(COLTYPE_COLUMN, 1, &level), 1);
    EXPECT_EQ(level, 2);
    CQDEZNewClass::TextList fields, heads;
    fields.Add(LUMCString("emptied"));
    command_->GetHeadForEssbase(&fields, &heads);
    EXPECT_EQ(Joined(fields) + " " + Joined(heads), "F21,F23 H21,H23");

    CQDETBLServer reader; // never read
    long number = 5;
    EXPECT_EQ(command_->GetFnumber(&reader, -1, &number), 0);
    EXPECT_EQ(command_->GetFnumber(&reader, 3, &number), 0);
    EXPECT_EQ(number, 5);

    CQDEZNewClass::TextList databases;
    command_->GetDB(&databases);
    command_->GetDB(&databases);
    EXPECT_EQ(Joined(databases), "");
    CStringArray mfcDatabases;
    mfcDatabases.Add(CString("X"));
    command_->GetDB(&mfcDatabases);
    EXPECT_EQ(mfcDatabases.GetSize(), 0) << "Open has not named the database yet";
}

// GetDB after a run: in front of the caller's list each time; the MFC form replaces the array.
TEST_F(AggOpenTest, DatabasesAndResultColumnsAfterARun) {
    ASSERT_TRUE(
        Start(40200000, LabelTable({"A, 11, 1"}) + lumvw::testing::AnswerRule("columns", 3223).Answer(324).str()));
    Lay(0, {kTable});
    ASSERT_EQ(RunOpen(), 1) << session_->GetServerMessage();
    CQDEZNewClass::TextList databases;
    databases.Add(LUMCString("MINE"));
    command_->GetDB(&databases);
    command_->GetDB(&databases);
    EXPECT_EQ(Joined(databases), "DREXWDB,DREXWDB,MINE");
    CStringArray mfcDatabases;
    mfcDatabases.Add(CString("X"));
    command_->GetDB(&mfcDatabases);
    ASSERT_EQ(mfcDatabases.GetSize(), 1);
    EXPECT_EQ(std::string(static_cast<const char*>(mfcDatabases.GetAt(0))), "DREXWDB");

    // ORD, NUM1, SIDE1, DATA1A: the row head's heading at the SIDE column, the item's at the data column.
    CQDEZNewClass::TextList sides, data;
    sides.Add(LUMCString("Shop"));
    data.Add(LUMCString("Sales"));
    mark_ = logon_.Peer().log().Of(serverpeer::RecordKind::kBlock).size();
    EXPECT_EQ(command_->SetResultColInfo(sides, data), 1) << session_->GetServerMessage();
    EXPECT_EQ(Joined(Access::ResultColumnHeads(*command_)), ",,Shop,Sales");
    const auto blocks = logon_.Peer().log().Of(serverpeer::RecordKind::kBlock);
    std::string request;
    for (size_t i = mark_; i < blocks.size(); ++i)
        if (blocks[i].op == 3223)
            request = blocks[i].bytes;
    ASSERT_GE(request.size(), 412u + 4 * 156u);
    auto text = [&](size_t at) { return std::string(request.c_str() + at); };
    EXPECT_EQ(text(328), "DREXWDB");
    EXPECT_EQ(text(368), Table());
    EXPECT_EQ(text(412 + 2 * 156), "SIDE1");
    EXPECT_EQ(text(412 + 2 * 156 + 44), "Shop");
    EXPECT_EQ(text(412 + 3 * 156 + 44), "Sales");
}

} // namespace
