// The execution of an aggregation page against the analysis-server peer: every execution of one page
// writes into the one work table its first execution named, the release list holds that table once,
// and destroying the page drops it with one "LUMLHZ " command on servers from 30200000.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "agg_page_fixture.h"
#include "document/document.h"
#include "objects/docpage.h"
#include "session/session.h"

namespace {

using namespace aggtest;

// The commands of a one-part run, the drop of a work table, and the result of the aggregation table:
// ORD, NUM1, SIDE1 and DATA1A of two records, with the head labels the run reads. The table's number
// is the process's: its check is answered for any such name.
const std::string kRules = R"([command agg]
func = 0x302
prefix = AGGREGATE
value3 = 700
[command lumlf]
func = 0x302
prefix = LUMLF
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
[dbtable aggresult]
database = DREXWDB
select = FROM DREXWDB.LUMAGGA
column = 22, 4, 10, 0
column = 22, 4, 10, 0
column = 81, 8, 0, 0
column = 22, 4, 10, 0
values = 1, 11, "A       ", 100
values = 2, 12, "B       ", 250
)";

class DocPageAggExecTest : public AggPageTest {
protected:
    // `rules` in front of the run's own.
    bool Start(uint32_t version, const std::string& rules = {}) {
        const std::string prepare = lumvw::testing::AnswerRule("prepare", 3259).Answer(324).str();
        if (!OpenPeer(version, rules + kRules + prepare + FieldNameRules({22}) + Categories({22})))
            return false;
        session_->GetExecStatePtr()->asyncMode.store(0);
        CQDEPLayoutNew& layout = Layout();
        layout.SetLayoutType(0);
        layout.SetOptionInf(0x1000, 4);
        PlainPoint* point = Point(22, 0);
        Place(*layout.GetRowList(), point);
        AddData(layout, IntegerItem("D1", kTable));
        return true;
    }
    // The command bodies the peer received that begin with `prefix`.
    std::vector<std::string> CommandsFrom(const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& r : logon_.Peer().log().Of(serverpeer::RecordKind::kBlock)) {
            if ((r.func != 0x301 && r.func != 0x302) || r.bytes.size() <= 32)
                continue;
            std::string body = r.bytes.substr(32);
            body = body.substr(0, body.find('\0'));
            if (body.rfind(prefix, 0) == 0)
                out.push_back(body);
        }
        return out;
    }
    // One whole execution, fetched and ended; false when a step failed.
    bool Execute(CZovEdizDocPageNew* page) {
        int status = 1;
        if (page->Open(&status) != 1)
            return false;
        while (page->Fetch() == 0) {
        }
        page->EndFetch();
        return true;
    }
};

TEST_F(DocPageAggExecTest, TwoExecutionsShareOneWorkTableThatTheDestructionDrops) {
    ASSERT_TRUE(Start(40200000));
    CZovEdizDocPageNew* page = Page();
    ASSERT_TRUE(Execute(page)) << session_->GetServerMessage();
    const std::string table = page->GetWorkTableName().bytes();
    EXPECT_EQ(table.rfind("LUMAGGA", 0), 0u) << table;
    EXPECT_EQ(page->GetNumRec(), 2);
    EXPECT_EQ(page->GetRecordData(1, 0), LUMCString("B\t250"));
    ASSERT_TRUE(Execute(page)) << session_->GetServerMessage();
    EXPECT_EQ(page->GetWorkTableName().bytes(), table);
    CZovEdizDocPageNew::StringArray released;
    page->GetReleaseTableList(&released);
    ASSERT_EQ(released.GetSize(), 1);
    EXPECT_EQ(released.GetAt(0).bytes(), table);
    EXPECT_EQ(CommandsFrom("AGGREGATE").size(), 2u);
    for (const std::string& statement : CommandsFrom("AGGREGATE"))
        EXPECT_NE(statement.find(" INTO " + table), std::string::npos) << statement;
    EXPECT_TRUE(CommandsFrom("LUMLHZ").empty());
    document_.reset();
    EXPECT_EQ(CommandsFrom("LUMLHZ"), std::vector<std::string>{"LUMLHZ " + table});
}

// A cancel from a second thread while the server holds the aggregation reaches the command object's
// poll: one attention, and the page is left without a command object. A held command the server ends
// leaves no message; one it fails leaves the server's message in the session.
TEST_F(DocPageAggExecTest, ACancelWhileTheServerHoldsTheRun) {
    struct Case {
        const char* name;
        const char* answer; // the held command's answer after the attention
        const char* message;
    } const cases[] = {
        {"ended by the server", "cancel_status = 8\n", ""},
        {"failed by the server", "cancel_status = 12\nmsgid = LUM99070E\nmsgtext = cancelled by the operator\n",
         "LUM99070E\ncancelled by the operator"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Start(40200000, std::string("[command held]\nfunc = 0x302\nprefix = AGGREGATE\nhold = yes\n"
                                                "hold_timeout_ms = 5000\n") +
                                        c.answer));
        session_->GetExecStatePtr()->asyncMode.store(1);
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
        int status = 1;
        EXPECT_EQ(Page()->Open(&status), 0);
        cancel.join();
        EXPECT_EQ(logon_.Peer().log().Count(serverpeer::RecordKind::kAttention), 1u);
        EXPECT_EQ(Page()->GetAggCommandObject(), nullptr);
        EXPECT_STREQ(session_->GetServerMessage(), c.message);
    }
}

// A page over two tables runs in two parts merged into its work table: the merge tables join the
// release list once, whatever the number of runs, and the destruction drops each of them once.
TEST_F(DocPageAggExecTest, EachMergeTableIsReleasedOnce) {
    ASSERT_TRUE(Start(40200000, "[command lumimz]\nfunc = 0x302\nprefix = LUMIMZ\n[command merge]\nfunc = 0x302\n"
                                "prefix = MERGE\n[command partdrops]\nfunc = 0x302\nprefix = DROP TABLE\n"));
    AddData(Layout(), IntegerItem("D2", kOtherTable));
    CZovEdizDocPageNew* page = Page();
    ASSERT_TRUE(Execute(page)) << session_->GetServerMessage();
    ASSERT_TRUE(Execute(page)) << session_->GetServerMessage();
    EXPECT_EQ(CommandsFrom("MERGE").size(), 2u);
    const std::string table = page->GetWorkTableName().bytes();
    CZovEdizDocPageNew::StringArray released;
    page->GetReleaseTableList(&released);
    std::vector<std::string> names;
    for (int i = 0; i < released.GetSize(); ++i)
        names.push_back(released.GetAt(i).bytes());
    EXPECT_EQ(names, (std::vector<std::string>{table, "PUMZ0", "PUMZ1"}));
    document_.reset();
    EXPECT_EQ(CommandsFrom("LUMLHZ"),
              (std::vector<std::string>{"LUMLHZ " + table, "LUMLHZ PUMZ0", "LUMLHZ PUMZ1"}));
}

// The grid of a cross table of two row heads, two data items and a column head whose three patterns
// are all flagged: 2 + 2 x 3 fields, a record as eight values joined by TAB.
TEST_F(DocPageAggExecTest, TwoRowHeadsTwoItemsAndThreeRepeats) {
    const std::string result = "[dbtable repeats]\ndatabase = DREXWDB\nselect = NUM2,SIDE1,SIDE2\n"
                               "column = 22, 4, 10, 0\ncolumn = 22, 4, 10, 0\ncolumn = 22, 4, 10, 0\n"
                               "column = 81, 8, 0, 0\ncolumn = 81, 8, 0, 0\n"
                               "column = 22, 4, 10, 0\ncolumn = 22, 4, 10, 0\ncolumn = 22, 4, 10, 0\n"
                               "column = 22, 4, 10, 0\ncolumn = 22, 4, 10, 0\ncolumn = 22, 4, 10, 0\n"
                               "values = 1, 11, 31, \"A       \", \"X       \", 1, 2, 3, 4, 5, 6\n"
                               "values = 2, 12, 32, \"B       \", \"Y       \", 21, 22, 23, 24, 25, 26\n";
    // One id column, three records, each flagged 1.
    const std::string segment = "[segment LAQDCOLI]\ndata = hex:0100000003000000010000002900000001000000"
                                "2A000000010000002B000000\n";
    ASSERT_TRUE(Start(40200000, result + segment + FieldNameRules({23, 21}) + Categories({23, 21})));
    CQDEPLayoutNew& layout = Layout();
    Place(*layout.GetRowList(), Point(23, 0));
    Place(*layout.GetColumnList(), Point(21, 0));
    AddData(layout, IntegerItem("D2", kTable));
    CZovEdizDocPageNew* page = Page();
    ASSERT_TRUE(Execute(page)) << session_->GetServerMessage();
    EXPECT_EQ(page->GetNumRepeat(), 3);
    EXPECT_EQ(page->GetNumCol(COLTYPE_ROW), 2);
    EXPECT_EQ(page->GetNumCol(COLTYPE_DATA), 2);
    EXPECT_EQ(page->GetFieldNumber(), 8);
    ASSERT_EQ(page->GetNumRec(), 2);
    EXPECT_EQ(page->GetRecordData(0, 0), LUMCString("A\tX\t1\t2\t3\t4\t5\t6"));
    EXPECT_EQ(page->GetRecordData(1, 0), LUMCString("B\tY\t21\t22\t23\t24\t25\t26"));
    const char* text = nullptr;
    EXPECT_EQ(std::string(text, static_cast<size_t>(page->GetTextData(2, 1, &text))), "26")
        << "the last repeat's second item";
    EXPECT_EQ(page->GetTextData(3, 0, &text), 0) << "no fourth repeat";
}

// Servers before 30200000 get no drop command.
TEST_F(DocPageAggExecTest, AnOlderServerGetsNoDropCommand) {
    ASSERT_TRUE(Start(30199999));
    ASSERT_TRUE(Execute(Page())) << session_->GetServerMessage();
    CZovEdizDocPageNew::StringArray released;
    Page()->GetReleaseTableList(&released);
    EXPECT_EQ(released.GetSize(), 1);
    document_.reset();
    EXPECT_TRUE(CommandsFrom("LUMLHZ").empty());
}

} // namespace
