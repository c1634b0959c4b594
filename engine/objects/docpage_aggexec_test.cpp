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
// poll: one attention, and the page is left without a command object.
TEST_F(DocPageAggExecTest, ACancelWhileTheServerHoldsTheRun) {
    ASSERT_TRUE(Start(40200000, "[command held]\nfunc = 0x302\nprefix = AGGREGATE\nhold = yes\n"
                                "hold_timeout_ms = 5000\ncancel_status = 8\n"));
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
