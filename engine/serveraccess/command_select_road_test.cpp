// A report page's SELECT through the server access layer on the road fixture: the block opened,
// the page's column declared and its field text read, the joins and the server's FROM text, the
// expression of a computed item, the column options, the WHERE condition and a group of free
// conditions with the reference month, hint and HAVING descriptions, the block freed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access_test_support.h"
#include "road_fixture.h"
#include "serveraccess/command.h"

namespace lumi::testing {
namespace {

using lumvw::testing::RoadFixture;

// Builds the parts of one SELECT on a single command block and checks the texts the server returns
// for them. The column id 303 added at the start is used again by the joins, the options and the
// conditions, so the steps share one set of lists. Calls that return text are checked by value;
// calls that only describe something are checked by their result of 1 and by their place in the
// recorded op codes. The block has to be open before the first of them and is freed after the
// last.
class SelectRoadTest : public AccessTest {};

TEST_F(SelectRoadTest, AReportPageSelect) {
    const std::string fixture = RoadFixture();
    ASSERT_FALSE(fixture.empty());
    StartServer(fixture);
    peer_->SetVersion(50200010);
    CQDEICommand command;
    ASSERT_EQ(command.BeginAggInfo(cv(), &messages_), 1) << Message();

    // Parallel lists: entry 0 of each describes the same column, so each input list gets exactly
    // one entry before the call.
    CQDEICommand::IdList ids, sortOrders, sortCodes, sides;
    CQDEICommand::NumberList axisOptions, flags, positions, codes;
    CQDEICommand::TextList relatives, fieldTexts, names;
    ids.Add(303);
    sortOrders.Add(0);
    sortCodes.Add(0);
    axisOptions.Add(0);
    relatives.Add(LUMCString("R4001->SHOP"));
    flags.Add(0);
    sides.Add(1);
    positions.Add(1);
    // A zero-filled date, passed where no date applies; GetExpressionEx below takes the same one.
    const DICDateInfo noDate{};
    ASSERT_EQ(command.GetFieldNameEx(cv(), &messages_, ids, "DREXWDB.R4001", sortOrders, sortCodes, axisOptions, 1, 0,
                                     1, relatives, flags, &noDate, sides, positions, &fieldTexts, &names, &codes),
              1)
        << Message();
    // Fatal, because the next line reads index 0, which an empty list does not have.
    ASSERT_EQ(fieldTexts.GetSize(), 1);
    EXPECT_STREQ(fieldTexts.GetAt(0), "O.SHOP_ID");
    EXPECT_STREQ(names.GetAt(0), "SHOP");

    LUMCString relation, schema, table, from;
    // Seven outputs of the join call; the test looks at lists[2] and lists[6], which hold one
    // entry each for the single join.
    CQDEICommand::TextList lists[7];
    int32_t fromLength = 0;
    ASSERT_EQ(command.GetJoinInfoEx(cv(), &messages_, LUMCString("DREXWDB.R4001"), ids, &relation, &schema, &table,
                                    &lists[0], &lists[1], &lists[2], &lists[3], &lists[4], &lists[5], &lists[6],
                                    &fromLength, &from),
              1)
        << Message();
    EXPECT_STREQ(table, "ORDERS");
    ASSERT_EQ(lists[2].GetSize(), 1);
    EXPECT_STREQ(lists[2].GetAt(0), "SHOPS");
    ASSERT_EQ(lists[6].GetSize(), 1);
    EXPECT_STREQ(lists[6].GetAt(0), "SHOP_ID");
    // The length counts the characters of the FROM text on the next line without a terminator: 68.
    EXPECT_EQ(fromLength, 68);
    EXPECT_STREQ(from, "DREXWDB.ORDERS O INNER JOIN DREXWDB.SHOPS S ON O.SHOP_ID = S.SHOP_ID");

    CQDEICommand::TextList items, qualified, itemRelatives, expressions;
    CQDEICommand::NumberList switches, itemFlags;
    items.Add(LUMCString("SALES"));
    qualified.Add(LUMCString("DREXWDB.R4001.SALES"));
    itemRelatives.Add(LUMCString("R4001"));
    switches.Add(1);
    itemFlags.Add(0);
    ASSERT_EQ(command.GetExpressionEx(cv(), &messages_, "DREXWDB.R4001", items, qualified, itemRelatives, switches,
                                      itemFlags, &noDate, &expressions),
              1)
        << Message();
    EXPECT_STREQ(expressions.GetAt(0), "O.PRICE*O.QTY");

    CQDEICommand::TextList options;
    options.Add(LUMCString("CASE WHEN 1=1"));
    CQDEICommand::NumberList optionCodes;
    optionCodes.Add(1);
    // Both option calls take the same three lists, one entry each, with ids still holding 303
    // alone.
    EXPECT_EQ(command.SetCaseOption(cv(), &messages_, ids, options, optionCodes), 1);
    EXPECT_EQ(command.SetInOption(cv(), &messages_, ids, options, optionCodes), 1);

    CQDEICommand::IdList shops;
    CQDEICommand::NumberList shopFlags;
    shops.Add(1);
    shopFlags.Add(0);
    EXPECT_EQ(command.CreateWhereInfo(cv(), &messages_, 303, "R4001->SHOP", 0, shops, shopFlags), 1);
    EXPECT_EQ(command.SetCurrentTime(cv(), &messages_, 2024, 4), 1);
    // The expression names its conditions before they exist: F1 is supplied by SetFreeCond and F2
    // by SetFreeCondTime, both before EndFreeCond closes the group.
    EXPECT_EQ(command.BeginFreeCond(cv(), &messages_, LUMCString("F1 OR F2")), 1);
    EXPECT_EQ(command.SetFreeCond(cv(), &messages_, 303, LUMCString("F1"), LUMCString("R4001->SHOP"), 0,
                                  LUMCString(""), 0, LUMCString(""), shops, shops),
              1);
    const DICCloseDateInfo close{};
    const DICDateInfo april{0, 4, 2024, 4, 1, {}};
    // The F2 condition is on the order date, field 304, and gets the same April date for both of
    // its date arguments.
    EXPECT_EQ(command.SetFreeCondTime(cv(), &messages_, 304, LUMCString("F2"), LUMCString("R4001->ORDER_DATE"), close,
                                      4, april, april),
              1);
    EXPECT_EQ(command.EndFreeCond(cv(), &messages_, 0), 1);
    EXPECT_EQ(command.MakeHint(cv(), &messages_, 5, "FIRST"), 1);
    EXPECT_EQ(command.MakeHavingCond(cv(), &messages_, 10, "SUM(S)>100"), 1);
    EXPECT_EQ(command.CreateWhereCommand(cv(), &messages_), 1);
    EXPECT_EQ(command.FreeAggInfo(cv(), &messages_), 1);
    EXPECT_EQ(Message(), "") << "nothing on the road failed with a message";

    std::vector<uint16_t> ops;
    for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kBlock))
        if (r.func == 0x99999999)
            ops.push_back(r.op);
    // Sixteen calls leave eighteen blocks, so the list also pins the additional requests made
    // inside calls. BeginAggInfo gives the first code and FreeAggInfo the last.
    EXPECT_EQ(ops, (std::vector<uint16_t>{1401, 3261, 3228, 3264, 1414, 3227, 3266, 3265, 1410, 3243, 3230, 3232,
                                          3234, 3231, 3270, 3256, 1412, 1403}));
}

} // namespace
} // namespace lumi::testing
