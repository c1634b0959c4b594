// A report page's operation through the server access layer on the road fixture: the operation
// record opened, the server's month and date read, the block opened and described, the page's work
// table made, counted and dropped, the block freed, the pages merged, the record closed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access_test_support.h"
#include "road_fixture.h"
#include "serveraccess/command.h"
#include "serveraccess/getinfo.h"
#include "serveraccess/log.h"

namespace lumi::testing {
namespace {

using lumvw::testing::RoadFixture;

// Runs one client's calls in the order a report page makes them, against a peer that answers from
// the road fixture. The log record is opened first and closed last. Between them the command block
// is opened, described and freed, and the schema name read from the server goes into the calls
// that create and drop the work table. At the end the op codes the peer recorded are compared in
// order, so an added, missing or reordered request fails even when the calls returned 1.
class CommandRoadTest : public AccessTest {};

TEST_F(CommandRoadTest, AReportPageRun) {
    const std::string fixture = RoadFixture();
    ASSERT_FALSE(fixture.empty());
    StartServer(fixture);
    CQDEILog log;
    const DICOpeInfo_Layout page{};
    ASSERT_EQ(log.BeginOperation(cv(), &messages_, 1, 1, &page, 0, &log), 1) << Message();

    CQDEIGetInfo info;
    int32_t year = 0, month = 0, day = 0;
    EXPECT_EQ(info.GetCurrentMonth(cv(), &messages_, &year, &month), 1);
    // Year and month are checked as one number: 2007 * 100 + 4 = 200704.
    EXPECT_EQ(year * 100 + month, 200704);
    // The same call now falls back to the clock, which costs one more request: 4002 followed by
    // 3247 in the list at the end, where the first call sent 4002 alone.
    EXPECT_EQ(info.GetCurrentMonth(cv(), &messages_, &year, &month), 1);
    EXPECT_EQ(year * 100 + month, 202404) << "a dictionary without a month: the server's clock";
    EXPECT_EQ(info.GetSystemDate(cv(), &messages_, &year, &month, &day), 1);
    EXPECT_EQ(year * 10000 + month * 100 + day, 20240401);
    DICCloseDateInfo closeDate{};
    EXPECT_EQ(info.GetCloseDate(cv(), &messages_, 3, "DREXWDB.R4001", "SALES_DATE", &closeDate), 1);
    EXPECT_EQ(closeDate.startMonth, 4) << "a fiscal year from April";

    CQDEICommand command;
    // A fatal check, since the describing calls and the table creation below work on the block
    // opened here.
    ASSERT_EQ(command.BeginAggInfo(cv(), &messages_), 1) << Message();
    EXPECT_EQ(command.GetCommandPtr(), reinterpret_cast<void*>(uintptr_t{501}));
    EXPECT_EQ(command.SetKeyID(cv(), &messages_, 4001, 1), 1);
    CQDEICommand::TextList names, texts, labels;
    CQDEICommand::NumberList kinds, values;
    names.Add(LUMCString("SALES"));
    texts.Add(LUMCString("sum of sales"));
    labels.Add(LUMCString("SALES"));
    kinds.Add(2);
    values.Add(0);
    EXPECT_EQ(command.SetResultColInfoX(cv(), &messages_, LUMCString("WORK"), LUMCString("RESULT1"), names, kinds,
                                        texts, labels, values),
              1);
    EXPECT_EQ(command.PreparePostAgg(cv(), &messages_), 1);
    EXPECT_EQ(command.EndAggInfo(cv(), &messages_), 1);

    LUMCString schema;
    EXPECT_EQ(command.GetPartialSchemaName(cv(), &messages_, &schema), 1);
    EXPECT_STREQ(schema, "WORK");
    int32_t number = 0;
    EXPECT_EQ(command.CreateTempTable(cv(), &messages_, schema, LUMCString("RESULT1"), LUMCString(""), &number), 1);
    EXPECT_EQ(number, 7);
    // GetTableRecNum stores a state only when it is one of the known values, so -1 would remain
    // for another one. The test checks the record count alone.
    int32_t state1 = -1, state2 = -1, records = -1;
    EXPECT_EQ(command.GetTableRecNum(cv(), &messages_, LUMCString("DREXWDB"), LUMCString("R4001"), &state1, &state2,
                                     &records),
              1);
    EXPECT_EQ(records, 120);
    CQDEICommand::TextList t[4];
    CQDEICommand::IdList n[3];
    EXPECT_EQ(command.GetExistingTempTable(cv(), &messages_, &t[0], &t[1], &t[2], &t[3], &n[0], &n[1], &n[2]), 1);
    // Fatal, so that index 1 is not read from a shorter list.
    ASSERT_EQ(t[1].GetSize(), 2);
    EXPECT_STREQ(t[1].GetAt(1), "R4001");
    EXPECT_EQ(command.DropTempTable(cv(), &messages_, schema, LUMCString("RESULT1")), 1);
    EXPECT_EQ(command.FreeAggInfo(cv(), &messages_), 1);
    // The two calls leave a single 1403 in the op list below.
    EXPECT_EQ(command.FreeAggInfo(cv(), &messages_), 1) << "a second release sends nothing";

    CQDEICommandMerge merge;
    EXPECT_EQ(merge.BeginMergeAgg(cv(), &messages_, 2), 1);
    EXPECT_EQ(merge.FreeMergeAgg(cv(), &messages_), 1);
    EXPECT_EQ(log.EndOperation(cv(), &messages_, DICOpeInfo_Result{0, "", 120}), 1);
    EXPECT_EQ(Message(), "") << "nothing on the road failed with a message";

    std::vector<uint16_t> ops;
    // Blocks with another func are left out; the rest keep the order in which the peer recorded
    // them.
    for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kBlock))
        if (r.func == 0x99999999)
            ops.push_back(r.op);
    EXPECT_EQ(ops, (std::vector<uint16_t>{3274, 4002, 4002, 3247, 3247, 3210, 1401, 3221, 3223, 3222, 1402, 3290,
                                          3280, 3283, 3285, 3281, 1403, 3262, 3263, 3273}));
}

} // namespace
} // namespace lumi::testing
