// The road of a report layout's lists and checks through the road fixture: the members of the top
// group, the display columns of SHOP and of the time axis, the schemas of the work resource, the
// all-value column SHOP_ID, the date-aggregation check of the half-year point and the checks the
// layout runs before its query.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access_test_support.h"
#include "road_fixture.h"
#include "serveraccess/checkcol.h"
#include "serveraccess/dictionaryinfo.h"
#include "serveraccess/getinfo.h"

namespace lumi::testing {
namespace {

using IdList = CQDEIDictionaryInfo::IdList;
using FlagList = CQDEIDictionaryInfo::FlagList;
using ShortList = CQDEIDictionaryInfo::ShortList;
using StringList = CQDEIDictionaryInfo::StringList;
using UintList = CQDEIDictionaryInfo::UintList;

using lumvw::testing::ReadAll;
using lumvw::testing::RoadFixture;

// Drives one report layout through its list and check calls against a single scripted server,
// built from the road fixture with the layout's own fixture text appended. Most steps pair one
// access call with checks on its output lists. Some outputs feed later calls: the point id and
// route from GetDataAllValueInfo go into GetDispColDataAllValue, and several lists are reused from
// call to call. The op list at the end pins which requests went out and in what order, so adding,
// dropping or moving a call means changing that list too.
class LayoutListsRoadTest : public AccessTest {};

TEST_F(LayoutListsRoadTest, AReportLayoutsListsAndChecks) {
    const std::string layout = ReadAll(LAYOUT_LISTS_FIXTURE);
    // An empty layout text stops the test here, before the server starts, rather than as a
    // puzzling call failure further down.
    ASSERT_FALSE(layout.empty());
    StartServer(RoadFixture() + layout);
    CQDEIDictionaryInfo info;

    StringList names;
    FlagList icons, markers, recordDates;
    IdList ids, types, dictionary;
    ShortList kinds;
    ASSERT_EQ(info.GetAdminPoint(cv(), &messages_, 0, &names, &icons, &ids, &markers, &types, &kinds, &dictionary,
                                 &recordDates),
              1)
        << Message();
    // The member found here has id 72. The test passes the same number as a literal to
    // EvalDateAgg, CheckCol and CheckAdminPoint, so a fixture with another id needs those places
    // changed as well.
    EXPECT_EQ(Values(ids), (std::vector<unsigned long>{72}));
    EXPECT_EQ(Values(kinds), (std::vector<unsigned long>{6})) << "the half-year point is a time point";

    FlagList displayKinds;
    IdList displayIds;
    ASSERT_EQ(info.GetDispCol(cv(), &messages_, 1, &names, &displayKinds, &displayIds), 1) << Message();
    EXPECT_STREQ(names.GetAt(1), "Shop name");
    EXPECT_EQ(Values(displayKinds), (std::vector<unsigned long>{2, 3}));

    FlagList numbers;
    IdList unitCodes, counts;
    ASSERT_EQ(info.GetDispColTime(cv(), &messages_, 70, &names, &numbers, &unitCodes, &counts), 1) << Message();
    // The two lists are parallel: unit code 1 goes with count 2, and unit code 4 with count 2.
    EXPECT_EQ(Values(unitCodes), (std::vector<unsigned long>{1, 4}));
    EXPECT_EQ(Values(counts), (std::vector<unsigned long>{2, 2}));

    StringList schemas, aliases, thirds, comments;
    ASSERT_EQ(info.GetSchemaList(cv(), &messages_, 0, LUMCString("CSV"), 8, &schemas, &aliases, &thirds, &comments), 1)
        << Message();
    EXPECT_STREQ(schemas.GetAt(0), "SALES");
    EXPECT_STREQ(aliases.GetAt(0), "SALES_ALIAS");
    EXPECT_STREQ(comments.GetAt(0), "sales of the shops");

    uint32_t pointId = 0;
    LUMCString route, pointName;
    int32_t dictionaryType = 0, dataType = 0, recordDate = -1;
    int marker = 0;
    unsigned short pointType = 0;
    ASSERT_EQ(info.GetDataAllValueInfo(cv(), &messages_, "DREXWDB.R4001", "R4001", "SHOP_ID", &pointId, &route,
                                       &dictionaryType, &pointName, &marker, &dataType, &pointType, &recordDate),
              1)
        << Message();
    // pointId and route are outputs here and inputs of the next call, so they are checked before
    // they are sent back.
    EXPECT_EQ(pointId, CQDEIGetInfo::kDataAllValueViewId);
    EXPECT_STREQ(route, "R4001.SHOP_ID");
    EXPECT_STREQ(pointName, "Shop ids");
    EXPECT_EQ(dataType, 2);
    // displayKinds still holds 2 and 3 from GetDispCol. The exact match on 1 and 2 below passes
    // only if the call replaces the list instead of adding to it.
    ASSERT_EQ(info.GetDispColDataAllValue(cv(), &messages_, pointId, "DREXWDB.R4001", route, &names, &displayKinds,
                                          &displayIds),
              1)
        << Message();
    EXPECT_EQ(Values(displayKinds), (std::vector<unsigned long>{1, 2})) << "the value itself is the current column";

    LUMCString schema("DREXWDB"), table("R4001");
    UintList itemValues, units;
    // Each list gets one entry: item value 1 goes with unit 2, and point 72 with the route
    // R4001->SALES_DATE.
    itemValues.Add(1);
    units.Add(2);
    IdList points;
    points.Add(72);
    StringList routes;
    routes.Add(LUMCString("R4001->SALES_DATE"));
    // Starts at -1, so the check for 1 can pass only when the call has written its verdict.
    int evaluable = -1;
    ASSERT_EQ(info.EvalDateAgg(cv(), &messages_, &evaluable, schema, table, itemValues, units, points, routes), 1)
        << Message();
    EXPECT_EQ(evaluable, 1);

    CQDEICheckCol check;
    IdList layoutIds;
    StringList layoutNames;
    // SHOP is listed twice on purpose: a repeated column must get its own entry, so three inputs
    // give the values 5, 7, 5 rather than a merged 5, 7.
    for (const auto& [id, name] : std::vector<std::pair<unsigned long, const char*>>{
             {1, "R4001->SHOP"}, {72, "R4001->SALES_DATE"}, {1, "R4001->SHOP"}}) {
        layoutIds.Add(id);
        layoutNames.Add(LUMCString(name));
    }
    FlagList verdicts;
    IdList values, checkNumbers;
    StringList first, second, third;
    ASSERT_EQ(check.CheckCol(cv(), &messages_, layoutIds, layoutNames, "DREXWDB.R4001", &verdicts, &values, &first,
                             &second, &checkNumbers, &third),
              1)
        << Message();
    EXPECT_EQ(Values(values), (std::vector<unsigned long>{5, 7, 5}));
    EXPECT_STREQ(third.GetAt(2), "DREXWDB.SHOPS");

    CQDEIGetInfo getInfo;
    IdList pointKinds, results;
    // The kinds run parallel to the points and names below: kind 2 belongs to point 1 (SHOP) and
    // kind 7 to point 72 (SALES_DATE).
    pointKinds.Add(2);
    pointKinds.Add(7);
    IdList twoPoints;
    twoPoints.Add(1);
    twoPoints.Add(72);
    StringList twoNames;
    twoNames.Add(LUMCString("R4001->SHOP"));
    twoNames.Add(LUMCString("R4001->SALES_DATE"));
    ASSERT_EQ(getInfo.CheckAdminPoint(cv(), &messages_, twoPoints, "DREXWDB.R4001", twoNames, pointKinds, &results), 1)
        << Message();
    StringList tables, items;
    for (const char* item : {"AMOUNT", "QUANTITY"}) {
        tables.Add(LUMCString("DREXWDB.R4001"));
        items.Add(LUMCString(item));
    }
    // results comes from CheckAdminPoint uncleared. The four values expected below are as many as
    // the two points and the two items together.
    ASSERT_EQ(getInfo.CheckDataPoint(cv(), &messages_, tables, items, &results), 1) << Message();
    EXPECT_EQ(Values(results), (std::vector<unsigned long>{1, 3, 1, 1}));
    // No call so far may have registered a message, even one that returned 1.
    EXPECT_EQ(Message(), "");

    std::vector<uint16_t> ops;
    // Blocks with another func are skipped. The ten ops left match the ten calls above in order,
    // from 804 for GetAdminPoint to 1209 for CheckDataPoint, so each call is expected to send
    // exactly one such block.
    for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kBlock))
        if (r.func == 0x99999999)
            ops.push_back(r.op);
    EXPECT_EQ(ops, (std::vector<uint16_t>{804, 1301, 1314, 2258, 3255, 3252, 3269, 3212, 1317, 1209}));
}

} // namespace
} // namespace lumi::testing
