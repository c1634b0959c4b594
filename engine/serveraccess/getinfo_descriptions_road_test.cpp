// A saved report loaded and checked through the road fixture: its control points, all-value column,
// data items, groups, schema and table are described, their database kinds read, the routes and
// sort keys of its control point listed, and a table id and an older time point resolved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access_test_support.h"
#include "road_fixture.h"
#include "serveraccess/getinfo.h"

namespace lumi::testing {
namespace {

using lumvw::testing::RoadFixture;

class DescriptionsRoadTest : public AccessTest {};

// One long walk through the calls a saved report causes. The last check compares the complete
// sequence of operations, so adding, removing or moving a call here means changing that list too.
TEST_F(DescriptionsRoadTest, ASavedReportIsDescribed) {
    const std::string fixture = RoadFixture();
    // Without a fixture the peer would have no rules to answer from, so the test stops here.
    ASSERT_FALSE(fixture.empty());
    StartServer(fixture);
    CQDEIGetInfo info;

    // The SHOP control point and the time axis.
    CString t[12];
    // -1 marks a number that no call has written yet.
    int32_t n[6] = {-1, -1, -1, -1, -1, -1};
    // The texts fill t in argument order and the numbers fill n. So t[5] is the schema name, n[1]
    // the column type, n[3] the third code and n[5] the last number.
    ASSERT_EQ(info.GetDetailAggInfo2(cv(), &messages_, 1, &t[0], &t[1], &t[2], &t[3], &t[4], &n[0], &n[1], &n[2], &t[5],
                                     &t[6], &t[7], &t[8], &t[9], &n[3], &n[4], &t[10], &n[5], &t[11]),
              1)
        << Message();
    EXPECT_STREQ(t[0], "Shop");
    EXPECT_STREQ(t[5], "DREXWDB");
    EXPECT_STREQ(t[6], "SHOP");
    EXPECT_EQ(n[1], 3) << "kind 2 is column type 3";
    EXPECT_EQ(n[3], 1);
    ASSERT_EQ(info.GetDetailAggInfo2(cv(), &messages_, 70, &t[0], &t[1], &t[2], &t[3], &t[4], &n[0], &n[1], &n[2],
                                     &t[5], &t[6], &t[7], &t[8], &t[9], &n[3], &n[4], &t[10], &n[5], &t[11]),
              1);
    // The arrays are reused without a reset, so only a value that differs from the first control
    // point's, such as 11 after 3, proves anything here.
    EXPECT_EQ(n[1], 11) << "the time axis";
    int32_t kind = -1;
    // Sends two requests, the control point's description (1312) and that of its schema (307).
    EXPECT_EQ(info.GetAggDBType(cv(), &messages_, 1, &kind), 1);
    EXPECT_EQ(kind, 1);

    // The all-value column of the shop names and its sort key, made by the client.
    ASSERT_EQ(info.GetDetailAggInfoDataAllValue(cv(), &messages_, 30, "SALES.ORDERS", "SHOP.SHOP_NAME", &t[0], &t[1],
                                                &t[2], &t[3], &t[4], &n[0], &n[1], &n[2], &t[5], &t[6], &t[7], &t[8],
                                                &t[9], &n[3], &n[4], &t[10], &n[5], &t[11]),
              1);
    EXPECT_STREQ(t[0], "Shop name");
    // The first time arrives as a number, and EditTime has turned it into this date text.
    EXPECT_STREQ(t[2], "2023/11/15");
    EXPECT_STREQ(t[7], "SHOP_NAME");
    EXPECT_EQ(n[1], 4);
    CStringArray sortNames;
    CDWordArray sortNumbers, sortOrders;
    // Sends no dictionary request: in the list at the end, 3254 is followed directly by the 1205
    // of the data item.
    EXPECT_EQ(info.GetSortKeyInfoDataAllValue(cv(), &messages_, 30, "SALES.ORDERS", "SHOP.SHOP_NAME", &sortNames,
                                              &sortNumbers, &sortOrders),
              1);
    EXPECT_EQ(sortOrders.GetSize(), 1);

    // The data items: AMOUNT has a record, SALES none.
    LUMCString heading, comment, unit, record, group;
    int32_t type = -1, precision = -1, scale = -1;
    // One call makes three requests in a fixed order: the item (1205), its group (1601) and its
    // record (2001).
    EXPECT_EQ(info.GetDetailDataInfo2(cv(), &messages_, "AMOUNT", "SALES.ORDERS", &heading, &comment, &type, &unit,
                                      &precision, &scale, &record, &group),
              1);
    EXPECT_STREQ(heading, "Sales");
    EXPECT_STREQ(unit, "YEN");
    EXPECT_STREQ(record, "AMOUNT");
    EXPECT_STREQ(group, "SHOP GROUP");
    EXPECT_EQ(info.GetDetailDataInfo2(cv(), &messages_, "SALES", "SALES.ORDERS", &heading, &comment, &type, &unit,
                                      &precision, &scale, &record, &group),
              1);
    // The call still returns 1, so this text is what tells the caller that there is no record.
    EXPECT_STREQ(record, "<<ERROR>>") << "a data item without a record";
    unsigned int dataType = 0, itemKind = 0;
    uint32_t size1 = 0, size2 = 0;
    EXPECT_EQ(info.GetDataColInfo(cv(), &messages_, LUMCString("SALES"), "SALES.ORDERS", &dataType, &itemKind, &size1,
                                  &size2),
              1);
    // Checks both sizes in one number, as 8 and 2 give 82.
    EXPECT_EQ(size1 * 10 + size2, 82u);

    // The entries, the group, the schema and the table.
    LUMCString e[5];
    int32_t code = -1;
    EXPECT_EQ(info.GetDetailEntryInfo(cv(), &messages_, 1, 5, &code, &e[0], &e[1], &e[2], &e[3], &e[4]), 1);
    EXPECT_STREQ(e[0], "SHOP");
    EXPECT_STREQ(e[2], "2023/11/15");
    // Kind 2 with group id 0 asks for the group by the table and data item names, the same form
    // GetDetailDataInfo2 uses.
    EXPECT_EQ(info.GetDetailGroupInfo(cv(), &messages_, 2, 0, "SALES.ORDERS", "SALES", &code, &e[0], &e[1], &e[2],
                                      &e[3], &e[4]),
              1);
    EXPECT_EQ(code, 2);
    EXPECT_STREQ(e[1], "Data items of the shops");
    LUMCString display;
    EXPECT_EQ(info.GetRealSchema(cv(), &messages_, LUMCString("SALES"), &display), 1);
    EXPECT_STREQ(display, "SALES(SALES_ALIAS)");
    CString schemaComment, host, tableComment;
    // This call may write the kind as well, which is why the word is set back to -1 before
    // GetTableDBType is checked.
    EXPECT_EQ(info.GetDetailSchemaInfo(cv(), &messages_, "SALES", &schemaComment, &kind, &host), 1);
    EXPECT_STREQ(schemaComment, "sales of the shops");
    EXPECT_EQ(info.GetDetailTableInfo(cv(), &messages_, "SALES", "ORDERS", &tableComment), 1);
    EXPECT_STREQ(tableComment, "orders of the shops");
    kind = -1;
    EXPECT_EQ(info.GetTableDBType(cv(), &messages_, "SALES.ORDERS", &kind), 1);
    EXPECT_EQ(kind, 1);

    // Where SHOP sits: its route with the parents joined from the last, its sort key, an older
    // time point and a table id.
    CStringArray routes[7];
    int32_t count = -1;
    // The seven arrays run in parallel, one element for each route, so a count of 1 goes with a
    // size of 1.
    ASSERT_EQ(info.GetRoute(cv(), &messages_, 1, "DREXWDB.R4001", "", &count, &routes[0], &routes[1], &routes[2],
                            &routes[3], &routes[4], &routes[5], &routes[6]),
              1);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(routes[6].GetSize(), 1);
    EXPECT_STREQ(routes[0].GetAt(0), "R4001/SHOP");
    // The parents of the control point, joined from the last one to the first.
    EXPECT_STREQ(routes[6].GetAt(0), "CITY->REGION");
    CQDEIGetInfo::StringList names;
    CQDEIGetInfo::NumberList numbers, orders;
    EXPECT_EQ(info.GetSortKeyInfo(cv(), &messages_, 1, &names, &numbers, &orders), 1);
    ASSERT_EQ(names.GetSize(), 1);
    EXPECT_STREQ(names.GetAt(0), "Shop code");
    int32_t number = -1;
    LUMCString route;
    EXPECT_EQ(info.GetRouteFromOld(cv(), &messages_, 3, "DREXWDB.R4001", &number, &route), 1);
    EXPECT_STREQ(route, "SALES_DATE");
    char schema[40] = {}, table[40] = {};
    EXPECT_EQ(info.GetTableName(cv(), &messages_, 7, schema, table), 1);
    EXPECT_STREQ(schema, "DREXWDB");
    EXPECT_STREQ(table, "R4001");
    // This covers the data item without a record too: its marker text comes with no message.
    EXPECT_EQ(Message(), "") << "nothing on the road failed with a message";

    std::vector<uint16_t> ops;
    // Keeps only the dictionary requests, which share this function number, and drops other blocks
    // of the connection.
    for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kBlock))
        if (r.func == 0x99999999)
            ops.push_back(r.op);
    // Reads in call order: 1312 twice for the descriptions, 1312 and 307 for the database kind,
    // 3254 for the all-value column, and 1205, 1601, 2001 for each data item. Then come 1202 for
    // its type, 1106 and 1601 for entry and group, 307, 305, 405 and 307 for schema and table,
    // 3209 and 3213 for the route, and one each for sort key, older time point and table id.
    EXPECT_EQ(ops, (std::vector<uint16_t>{1312, 1312, 1312, 307, 3254, 1205, 1601, 2001, 1205, 1601, 2001, 1202,
                                          1106, 1601, 307,  305, 405,  307,  3209, 3213, 1701, 3204, 3251}));
}

} // namespace
} // namespace lumi::testing
