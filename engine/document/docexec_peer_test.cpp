// The execution of a document against the analysis-server peer: the merged run of two aggregation
// pages (the peer's log is the transcript), its data limits with their refusal message, its failure
// exits, the download in rounds, the checks before a run, cancel from a second thread, and what the
// destruction drops.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agg_page_fixture.h"
#include "catalogue_writer.h"
#include "comm_test_support.h"
#include "doc_peer_test_support.h"
#include "docframe.h"
#include "document/document.h"
#include "objects/docpage.h"
#include "objects_test_support.h"
#include "session/apitrace.h"
#include "session/exception.h"
#include "session/session.h"
#include "testing/raised_by.h"

namespace {

using namespace aggtest;
using Lines = std::vector<std::string>;

// One aggregation per page into its own table, the merge commands, the drops, the table checks and
// the merged result: ORD, NUM1, SIDE1 (`sideLength` bytes) and one data column, `records` records.
std::string RunRules(int records, int sideLength = 8) {
    std::string rules = R"([command agg]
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
[command drops]
func = 0x301
prefix = DROP TABLE
[command release]
func = 0x301
prefix = LUMLHZ
[command release2]
func = 0x302
prefix = LUMLHZ
[answer tablecheck]
func = 0x77771111
op = 3
contains = LUMAGGA
block = 312
[dbtable labels]
database = DREXWDB
table = PUM0
select = FROM DREXWDB.PUM0
column = 81, 8, 0, 0
column = 22, 4, 0, 0
column = 22, 4, 0, 0
values = A, 11, 1
values = B, 12, 1
[dbtable result]
database = DREXWDB
select = FROM DREXWDB.LUMAGGA
column = 22, 4, 10, 0
column = 22, 4, 10, 0
)";
    rules += "column = 81, " + std::to_string(sideLength) + ", 0, 0\ncolumn = 22, 4, 10, 0\n";
    for (int i = 0; i < records; ++i)
        rules += "values = " + std::to_string(i + 1) + ", " + std::to_string(11 + i % 2) + ", " +
                 (i % 2 == 0 ? "A" : "B") + ", " + std::to_string(100 + i) + "\n";
    return rules + AnswerRule("beginmerge", 3262).Answer(328).U32(324, 0xFEDC0005).str() +
           AnswerRule("freemerge", 3263).Answer(324).str() + AnswerRule("prepare", 3259).Answer(324).str();
}

// A server environment value.
std::string EnvLine(const std::string& name, const std::string& value) {
    return AnswerRule("env" + name, 3299).Match(324, name + '\0').Answer(600).Text(324, value).str();
}

std::string Limits(const std::string& kilobytes, const std::string& records, const std::string& function) {
    return EnvLine("QD_MAX_DATA_KBYTE", kilobytes) + EnvLine("QD_MAX_DATA_NUMBER", records) + EnvLine("QD_MAX_DATA_FUNC", function);
}

constexpr char kOverLimit[] = "Over the limit.";
constexpr char kNarrow[] = "Narrow the conditions.";
constexpr char kExecution[] = " [execution]";
constexpr char kTextData[] = "Text data needs a head.";
constexpr char kUndecided[] = "A condition is undecided.";

class DocExecTest : public AggPageTest {
protected:
    DocExecTest() {
        lum_document::testing::TraceTo(dir_.Path("api.tsv"));
        const std::vector<lumc::testing::CatalogueMessage> texts = {
            {2, 'I', "Total"},       {3, 'I', "Subtotal"},       {40, 'I', kOverLimit},
            {41, 'I', kNarrow},      {43, 'I', "about %1 KB"},   {44, 'I', " (%1 records of %2 bytes)"},
            {45, 'I', "%1 records"}, {46, 'I', "at most %1 KB"}, {47, 'I', "at most %1 records"},
            {91, 'I', kExecution},   {112, 'I', kUndecided}};
        for (const char* file : {"LUM45.msg", "LUM45.msg.english"})
            EXPECT_TRUE(lumc::testing::WriteCatalogue(dir_.Path(file), texts));
        for (const char* file : {"LUM46.msg", "LUM46.msg.english"})
            EXPECT_TRUE(lumc::testing::WriteCatalogue(dir_.Path(file), {{3, 'I', kTextData}}));
    }

    // A document of `pages` aggregation pages, each with a row head and a SUM item, on a session of
    // client `kind`; `rules` come first.
    bool Start(int pages, const std::string& rules = {}, int records = 2, int kind = 3, int sideLength = 8) {
        if (!OpenPeer(40200000, rules + RunRules(records, sideLength) + FieldNameRules({22}) + Categories({22}), pages,
                      kind))
            return false;
        session_->GetExecStatePtr()->asyncMode.store(0);
        for (int p = 0; p < pages; ++p) {
            CQDEPLayoutNew& layout = Layout(p);
            layout.SetLayoutType(0);
            layout.SetOptionInf(0x1000, 4);
            Place(*layout.GetRowList(), Point(22, 0));
            AddData(layout, IntegerItem("D1", kTable));
        }
        return true;
    }
    // The requests the peer received since `from`: commands by their body ("AGGREGATE INTO <table>"
    // for the aggregations), database-I/O calls as "dbio <function>", merge blocks as "block <op>".
    Lines Transcript(size_t from = 0) {
        Lines out;
        const auto blocks = logon_.Peer().log().Of(serverpeer::RecordKind::kBlock);
        for (size_t i = from; i < blocks.size(); ++i) {
            const auto& r = blocks[i];
            if ((r.func == 0x301 || r.func == 0x302) && r.bytes.size() > 32) {
                std::string body = r.bytes.substr(32);
                body = body.substr(0, body.find('\0'));
                const size_t into = body.find(" INTO ");
                if (body.rfind("AGGREGATE", 0) == 0 && into != std::string::npos)
                    body = "AGGREGATE INTO " + body.substr(into + 6, body.find_first_of("( ", into + 6) - into - 6);
                out.push_back(body);
            } else if (r.func == 0x77771111) {
                out.push_back("dbio " + std::to_string(r.op));
            } else if (r.op == 3262 || r.op == 3263) {
                out.push_back("block " + std::to_string(r.op));
            }
        }
        return out;
    }
    // The requests after the merge ended: the merged result's reading.
    Lines Read() {
        const Lines all = Transcript();
        return Lines(std::find(all.begin(), all.end(), "LUMIMZ END"), all.end());
    }
    size_t Blocks() { return logon_.Peer().log().Of(serverpeer::RecordKind::kBlock).size(); }
    // The record texts of the trace with function id `id`.
    Lines TraceTexts(unsigned id) { return lum_document::testing::TraceTexts(dir_.Path("api.tsv"), id); }

    CZovEdizDoc& Doc() { return *document_; }
};

// Each of `expected` appears in `lines`, in this order.
::testing::AssertionResult InOrder(const Lines& lines, const Lines& expected) {
    auto at = lines.begin();
    for (const std::string& e : expected) {
        at = std::find(at, lines.end(), e);
        if (at == lines.end())
            return ::testing::AssertionFailure() << "missing in order: " << e;
        ++at;
    }
    return ::testing::AssertionSuccess();
}

size_t CountOf(const Lines& lines, const std::string& line) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// The whole merged run: each page aggregates into its own table inside the server's merge, the merge
// runs over both tables, and both pages open their share in one transaction and read it; destroying
// the document drops the merge table and each page's table once.
TEST_F(DocExecTest, TwoPagesRunAsOneMergedQuery) {
    ASSERT_TRUE(Start(2));
    int count = -1;
    const auto failed = lumd::testing::RaisedBy([&] { Doc().Execute(&count, 0); });
    ASSERT_EQ(failed.code, -1) << failed.message;
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Doc().GetNumRec(), 2);
    EXPECT_EQ(Doc().DoBeginMerge(), 0);
    const std::string first = Page(0)->GetWorkTableName().bytes();
    const std::string second = Page(1)->GetWorkTableName().bytes();
    ASSERT_NE(first, second);
    const Lines run = Transcript();
    const auto end = std::find(run.begin(), run.end(), "LUMIMZ END");
    ASSERT_NE(end, run.end());
    std::string merged;
    for (const std::string& line : run)
        if (line.rfind("LUMIMZ PART ", 0) == 0)
            merged = line.substr(12);
    ASSERT_FALSE(merged.empty());
    EXPECT_TRUE(InOrder(
        run, {"LUMIMZ BEGIN 1,1", "block 3262", "AGGREGATE INTO " + first, "AGGREGATE INTO " + second, "LUMIMZ CALC",
              "MERGE * FROM " + first + "," + second + " INTO " + merged + " WITH KEY(ORD,ORD) VALUE(MAX) TYPE 14 ",
              "LUMIMZ PART " + merged, "block 3263", "LUMIMZ END", "dbio 1", "dbio 6", "dbio 6", "dbio 7", "dbio 7",
              "dbio 9"}));
    const Lines read(end, run.end());
    EXPECT_EQ(CountOf(read, "dbio 1"), 1u) << "one transaction";
    EXPECT_EQ(CountOf(read, "dbio 6"), 2u) << "both pages' SELECTs";
    EXPECT_EQ(CountOf(read, "dbio 9"), 1u);

    const Lines records = TraceTexts(lum_document::kDocExecute);
    EXPECT_TRUE(InOrder(records, {"(" + lumo::testing::TracePointer(&count) + ",0)",
                                  "LAYOUT type=0,page=2,data=1,cond1=0,side=1,head=0,cond2=0", "Internal",
                                  "Query Type:0", "Multi Sheet Query"}));

    const size_t mark = Blocks();
    document_.reset();
    const Lines drops = Transcript(mark);
    for (const std::string& table : {merged, first, second})
        EXPECT_EQ(CountOf(drops, "LUMLHZ " + table), 1u) << table;
}

// Mode 1 opens the merged result and reads nothing; the rounds of DownLoadData then read it, a count
// of 0 reading nothing, and the end of the records ends the download.
TEST_F(DocExecTest, AnOpenedMergedResultIsReadInRounds) {
    ASSERT_TRUE(Start(2, {}, 3));
    int count = -1;
    Doc().Execute(&count, 1);
    EXPECT_EQ(count, 3);
    const size_t opened = Blocks();
    EXPECT_EQ(CountOf(Read(), "dbio 7"), 0u);
    EXPECT_EQ(Doc().DownLoadData(0), 0);
    EXPECT_EQ(CountOf(Transcript(opened), "dbio 7"), 0u) << "nothing fetched";
    EXPECT_EQ(Doc().DownLoadData(2), 2);
    EXPECT_EQ(Doc().DownLoadData(5), 1) << "the last record, then the end";
    EXPECT_EQ(CountOf(Transcript(opened), "dbio 9"), 1u) << "the end closes the transaction";
    EXPECT_EQ(Doc().GetNumRec(), 3);
    CString text = Doc().GetRecordData(2, 0);
    EXPECT_EQ(std::string(static_cast<const char*>(text)), "A\t102");
    // The display width of a data column: the one defined for it, else the widest of its title and
    // of the texts read ("102" is shorter than the title).
    CQDELDataDetailObjectNew* item = nullptr;
    Layout(0).GetDataList()->GetObjectA(0, &item);
    item->SetWidth(12);
    EXPECT_EQ(Doc().GetLengthCell(COLTYPE_DATA, 0, 0, 0), 12);
    item->SetWidth(0xFFFFFFFFu);
    const char* title = nullptr;
    EXPECT_EQ(Doc().GetLengthCell(COLTYPE_DATA, 0, 0, 0), Doc().GetTextCol(COLTYPE_DATA, 0, &title));
    EXPECT_STREQ(title, "D1 head");
    EXPECT_EQ(lumd::testing::RaisedBy([&] { Doc().TerminateDownLoading(); }).code, -1);
    Doc().InvalidateExecution();
    EXPECT_EQ(Page(0)->GetTableObject()->IsTBLOpened(), 0);
    EXPECT_EQ(Page(1)->GetTableObject()->IsTBLOpened(), 0);
    EXPECT_EQ(lumd::testing::RaisedBy([&] { Doc().TerminateDownLoading(); }).code, 13) << "no open result";
}

// The merge command object's state as the converter asks it while the steps run.
TEST_F(DocExecTest, TheMergeStateLastsFromBeginToEnd) {
    ASSERT_TRUE(Start(2));
    EXPECT_EQ(Doc().DoBeginMerge(), 0);
    Doc().CreateMergeCommandObject();
    ASSERT_EQ(Doc().BeginMerge(), 1) << session_->GetServerMessage();
    EXPECT_EQ(Doc().DoBeginMerge(), 1);
    EXPECT_EQ(Doc().EndMerge(), 1);
    EXPECT_EQ(Doc().DoBeginMerge(), 0);
    EXPECT_TRUE(InOrder(Transcript(), {"LUMIMZ BEGIN 1,1", "block 3262", "block 3263", "LUMIMZ END"}));
}

std::string Expected(const std::string& first, const std::string& second) {
    return std::string(kOverLimit) + "\n\n  " + first + "\n  " + second + "\n\n" + kNarrow;
}

// The server's data limits of a merged run read in full (mode 0).
TEST_F(DocExecTest, TheServersDataLimits) {
    struct Case {
        const char* name;
        std::string limits;
        int records;
        int kind;
        int sideLength;
        int code; // -1: the whole result is read
        std::string message;
    } const cases[] = {
        {"over the record limit", Limits("0", "500", "PROHIBIT"), 501, 3, 8, 14,
         Expected("at most 500 records", "501 records")},
        {"at the record limit", Limits("0", "500", "PROHIBIT"), 500, 3, 8, -1, ""},
        {"over the size limit: 1000 bytes of 300-byte records", Limits("1", "0", "PROHIBIT"), 4, 3, 130, 14,
         Expected("at most 1 KB", "about 2 KB (4 records of 300 bytes)")},
        {"at the size limit", Limits("1", "0", "PROHIBIT"), 3, 3, 130, -1, ""},
        {"the smaller record limit wins", Limits("1", "2", "PROHIBIT"), 3, 3, 130, 14,
         Expected("at most 2 records", "3 records")},
        {"2000001 kilobytes count as none", Limits("2000001", "0", "PROHIBIT"), 5, 3, 130, -1, ""},
        {"-5 kilobytes count as none", Limits("-5", "0", "PROHIBIT"), 5, 3, 130, -1, ""},
        {"no limits, whatever the function", Limits("0", "0", "PROHIBIT"), 5, 3, 8, -1, ""},
        {"drill-through prohibition serves client kind 5 only", Limits("0", "1", "PROHIBIT_DRILLTHROUGH"), 2, 3, 8, -1,
         ""},
        {"drill-through prohibition on client kind 5", Limits("0", "1", "PROHIBIT_DRILLTHROUGH"), 2, 5, 8, 14,
         Expected("at most 1 records", "2 records") + kExecution},
        {"an unknown function", Limits("0", "1", "REFUSE"), 2, 3, 8, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Start(2, c.limits, c.records, c.kind, c.sideLength));
        int count = -1;
        const auto raised = lumd::testing::RaisedBy([&] { Doc().Execute(&count, 0); });
        EXPECT_EQ(raised.code, c.code) << raised.message;
        if (c.code == -1) {
            EXPECT_EQ(count, c.records);
            continue;
        }
        EXPECT_EQ(raised.message, c.message);
        EXPECT_FALSE(raised.onServer);
        EXPECT_EQ(CountOf(Read(), "dbio 7"), 0u) << "refused before reading";
        EXPECT_EQ(Page(0)->GetTableObject()->IsTBLOpened(), 0) << "the document is closed";
        EXPECT_EQ(Page(1)->GetTableObject()->IsTBLOpened(), 0);
        EXPECT_EQ(session_->EnterThread(), 1) << "the gate is released";
        session_->ExitThread();
    }
}

// A merged result whose open gave no record count (-1) is not over a limit it cannot be measured
// against: the whole result is read.
TEST_F(DocExecTest, AnUnknownRecordCountIsOverNoLimit) {
    const std::string unknownCount = R"([dbtable unknown count]
database = DREXWDB
select = FROM DREXWDB.LUMAGGA
record_count = -1
column = 22, 4, 10, 0
column = 22, 4, 10, 0
column = 81, 8, 0, 0
column = 22, 4, 10, 0
values = 1, 11, A, 100
values = 2, 12, B, 101
)";
    ASSERT_TRUE(Start(2, unknownCount + Limits("0", "500", "PROHIBIT")));
    int count = 0;
    const auto raised = lumd::testing::RaisedBy([&] { Doc().Execute(&count, 0); });
    EXPECT_EQ(raised.code, -1) << raised.message;
    EXPECT_EQ(count, 2) << "the records read";
    EXPECT_GT(CountOf(Read(), "dbio 7"), 0u) << "the result is read";
}

// A round of the download that reads past the limit refuses, or cuts for a drill-through client.
TEST_F(DocExecTest, TheLimitsOfTheDownloadRounds) {
    struct Case {
        const char* function;
        int kind;
        int code;
        int read;
    } const cases[] = {
        {"PROHIBIT", 3, 14, 0},
        {"LIMIT_DRILLTHROUGH", 5, -1, 2},
        {"LIMIT_DRILLTHROUGH", 3, -1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " " + std::to_string(c.kind));
        ASSERT_TRUE(Start(2, Limits("0", "2", c.function), 4, c.kind));
        int count = -1;
        Doc().Execute(&count, 1);
        int read = -1;
        const auto raised = lumd::testing::RaisedBy([&] { read = Doc().DownLoadData(10); });
        EXPECT_EQ(raised.code, c.code) << raised.message;
        if (c.code == -1)
            EXPECT_EQ(read, c.read);
        else
            EXPECT_EQ(raised.message, Expected("at most 2 records", "4 records"));
    }
}

// Refusals of a merged run: before anything is sent, and exit A when the server refuses the merge.
TEST_F(DocExecTest, RefusalsOfTheMergedRun) {
    struct Case {
        const char* name;
        std::string rules;
        int kind;
        bool detailFirst; // the first page a detail list
        int code;
        std::string message;
        bool onServer;
        bool sent;
    } const cases[] = {
        {"a first page of a detail list", "", 3, true, 13, "", false, false},
        {"the same for client kind 5", "", 5, true, 13, kExecution, false, false},
        {"the server refuses the merge",
         "[command mergerefused]\nfunc = 0x302\nprefix = MERGE\nstatus = 12\nmsgid = LUM99040E\nmsgtext = refused\n", 3,
         false, 12, "LUM99040E\nrefused", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Start(2, c.rules, 2, c.kind));
        if (c.detailFirst)
            Layout(0).SetLayoutType(1);
        const size_t mark = Blocks();
        int count = -1;
        const auto raised = lumd::testing::RaisedBy([&] { Doc().Execute(&count, 0); });
        EXPECT_EQ(raised.code, c.code);
        EXPECT_EQ(raised.message, c.message);
        EXPECT_EQ(raised.onServer, c.onServer);
        EXPECT_EQ(count, -1);
        const Lines sent = Transcript(mark);
        if (!c.sent) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        const auto merge =
            std::find_if(sent.begin(), sent.end(), [](const std::string& line) { return line.rfind("MERGE", 0) == 0; });
        ASSERT_NE(merge, sent.end());
        EXPECT_TRUE(InOrder(Lines(merge, sent.end()), {"block 3263", "LUMIMZ END"})) << "exit A ends the merge";
        EXPECT_EQ(CountOf(sent, "dbio 1"), 0u);
        EXPECT_EQ(Doc().DoBeginMerge(), 0);
    }
}

// The end of the merged read's transaction is what tells the read was whole: a server that does not
// confirm it (here it never answers, so the path is given up at the answer bound) fails the run with
// the lost connection's message instead of passing for the end of the data.
TEST_F(DocExecTest, AnUnconfirmedEndOfTheMergedReadFailsTheRun) {
    lumc::testing::ScopedEnv bound("QD_ANSWER_TIMEOUT", "300");
    // The transaction's end is the run's last request: its number, from a run that is answered.
    ASSERT_TRUE(Start(2));
    int count = -1;
    ASSERT_EQ(lumd::testing::RaisedBy([&] { Doc().Execute(&count, 0); }).code, -1);
    ASSERT_EQ(Read().back(), "dbio 9");
    const uint64_t last = logon_.Peer().RequestCount();

    ASSERT_TRUE(Start(2, "[server]\nwithhold_request = " + std::to_string(last) + "\n"));
    count = -1;
    const auto failed = lumd::testing::RaisedBy([&] { Doc().Execute(&count, 0); });
    EXPECT_EQ(failed.code, 14) << failed.message;
    EXPECT_TRUE(failed.onServer);
    EXPECT_FALSE(failed.message.empty());
    EXPECT_EQ(count, -1);
    EXPECT_EQ(Read().back(), "dbio 9") << "the withheld request";
}

// The checks before a run: text data on an earlier page refuses a later page without heads whose
// items are all frequency counts; an all-AND condition list refuses an undecided condition.
TEST_F(DocExecTest, ChecksBeforeARun) {
    ASSERT_TRUE(Start(3));
    CQDELDataDetailObjectNew* text = IntegerItem("T1", kTable);
    text->SetDBType(8);
    AddData(Layout(0), text);
    CQDEPLayoutNew& third = Layout(2);
    third.GetRowList()->DeleteContents();
    third.GetDataList()->DeleteContents();
    CQDELDataDetailObjectNew* frequency = IntegerItem("F1", kTable);
    frequency->SetForm(0x107);
    AddData(third, frequency);
    EXPECT_TRUE(Doc().IsLayoutTextData(1));
    const size_t mark = Blocks();
    const auto refused = lumd::testing::RaisedBy([&] { Doc().Execute(nullptr, 0); });
    EXPECT_EQ(refused.code, 12);
    EXPECT_EQ(refused.message, kTextData);
    EXPECT_FALSE(refused.onServer);
    EXPECT_EQ(Blocks(), mark) << "nothing sent";

    ASSERT_TRUE(Start(2));
    const size_t opened = Blocks();
    CQDELDataDetailObjectNew* condition = IntegerItem("C1", kTable);
    condition->SetSession(session_);
    condition->SetCondTrueFalse(2);
    AddCondition(Layout(1), 0, condition);
    const auto undecided = lumd::testing::RaisedBy([&] { Doc().Execute(nullptr, 0); });
    EXPECT_EQ(undecided.code, 12);
    EXPECT_EQ(undecided.message, kUndecided);
    EXPECT_EQ(Blocks(), opened) << "nothing sent";
}

// IsLayoutTextData looks at every page whatever location it is given.
TEST_F(DocExecTest, TextDataIsTheDocumentsWhateverTheLocation) {
    ASSERT_TRUE(Start(2));
    for (int location : {1, 2, 3, 4, 28})
        EXPECT_FALSE(Doc().IsLayoutTextData(location)) << location;
    CQDELDataDetailObjectNew* text = IntegerItem("T1", kTable);
    text->SetDBType(8);
    AddData(Layout(1), text);
    for (int location : {1, 2, 3, 4, 28})
        EXPECT_TRUE(Doc().IsLayoutTextData(location)) << location;
}

// The execution methods need an active page; CancelExecute checks its mode first and needs neither
// a session nor a running command to return quietly.
TEST_F(DocExecTest, CallsWithoutAnActivePageOrARun) {
    ASSERT_TRUE(Start(1));
    EXPECT_EQ(lumd::testing::RaisedBy([&] { Doc().CancelExecute(3); }).code, 10);
    Doc().CancelExecute(1);
    Doc().CancelExecute(2);
    EXPECT_EQ(session_->GetExecStatePtr()->attention.load(), 0) << "no command runs";
    EXPECT_EQ(session_->GetExecStatePtr()->compulsoryEnd.load(), 0);
    CZovEdizDoc unbound;
    EXPECT_EQ(lumd::testing::RaisedBy([&] { unbound.CancelExecute(1); }).code, -1);

    // A merged document downloads only what its data area shows, and only from an open result.
    ASSERT_TRUE(Start(2));
    EXPECT_EQ(lumd::testing::RaisedBy([&] { Doc().DownLoadData(1); }).code, 13);
    EXPECT_EQ(lumd::testing::RaisedBy([&] { Doc().TerminateDownLoading(); }).code, 13);
    Layout(0).GetDataList()->DeleteContents();
    EXPECT_EQ(lumd::testing::RaisedBy([&] { Doc().DownLoadData(1); }).code, 11);

    ASSERT_EQ(Doc().RemoveDocument(1), 1);
    ASSERT_EQ(Doc().RemoveDocument(0), 1);
    const std::function<void()> calls[] = {[&] { Doc().Execute(nullptr, 0); }, [&] { Doc().DownLoadData(1); },
                                           [&] { Doc().TerminateDownLoading(); }, [&] { Doc().InvalidateExecution(); }};
    for (std::size_t i = 0; i < std::size(calls); ++i)
        EXPECT_EQ(lumd::testing::RaisedBy(calls[i]).code, 13) << i;
    CZovEdizDoc::StringArray databases, tables;
    EXPECT_EQ(Doc().OpenTable(databases, tables, "", 1), 22u);
}

// A second long-running call on the session fails at once while the first runs; a forced end from a
// second thread reaches the held command with one attention, and the run ends with the session's
// exception.
TEST_F(DocExecTest, ACancelFromASecondThread) {
    ASSERT_TRUE(Start(2, "[command held]\nfunc = 0x302\nprefix = AGGREGATE\nhold = yes\n"
                         "hold_timeout_ms = 5000\ncancel_status = 8\n"));
    session_->GetExecStatePtr()->asyncMode.store(1);
    const lum_document::testing::HeldRun held = lum_document::testing::ExecuteHeldThenCancel(logon_.Peer(), Doc());
    const auto& raised = held.run;
    EXPECT_EQ(held.busy, 81);
    // The forced end returns at once; the peer takes the attention key on its own time.
    EXPECT_TRUE(logon_.Peer().log().WaitFor(serverpeer::RecordKind::kAttention, std::chrono::seconds(10)));
    EXPECT_EQ(logon_.Peer().log().Count(serverpeer::RecordKind::kAttention), 1u);
    EXPECT_EQ(raised.code, 12) << raised.message;
    EXPECT_EQ(session_->EnterThread(), 1);
    session_->ExitThread();
}

// A forced end in the middle of a merged run still ends the server's merge: after the held
// aggregation is answered, the merge handle is freed and "LUMIMZ END" sent, and a later command on the
// session reads its own answer, not the one the forced end left on the channel.
TEST_F(DocExecTest, AForcedEndStillEndsTheServersMerge) {
    ASSERT_TRUE(Start(2, "[command held]\nfunc = 0x302\nprefix = AGGREGATE\nhold = yes\n"
                         "hold_timeout_ms = 20000\ncancel_status = 8\n"
                         "[command probe]\nfunc = 0x302\nbody = PROBE\nvalue1 = 4242\n"));
    session_->GetExecStatePtr()->asyncMode.store(1);
    const lum_document::testing::HeldRun held = lum_document::testing::ExecuteHeldThenCancel(logon_.Peer(), Doc());
    EXPECT_EQ(held.run.code, 12) << held.run.message;
    EXPECT_EQ(held.run.onServer, true);
    ASSERT_TRUE(logon_.Peer().log().WaitFor(serverpeer::RecordKind::kCancelled, std::chrono::seconds(30)))
        << "the aggregation was held";

    const Lines run = Transcript();
    const auto aggregate =
        std::find_if(run.begin(), run.end(), [](const std::string& line) { return line.rfind("AGGREGATE", 0) == 0; });
    ASSERT_NE(aggregate, run.end());
    const Lines after(aggregate + 1, run.end());
    EXPECT_TRUE(InOrder(after, {"block 3263", "LUMIMZ END"})) << "exit A ends the merge";
    EXPECT_EQ(CountOf(after, "LUMIMZ END"), 1u);
    EXPECT_EQ(CountOf(after, "LUMIMZ CALC"), 0u) << "nothing of the run goes on";
    EXPECT_EQ(Doc().DoBeginMerge(), 0);

    long value = 0;
    EXPECT_EQ(session_->ExecuteCommand("PROBE", &value, "", ""), 0u) << session_->GetServerMessage();
    EXPECT_EQ(value, 4242);
    EXPECT_TRUE(logon_.Peer().Violations().empty());
}

} // namespace
