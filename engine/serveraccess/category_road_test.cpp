// A report page's categories through the server access layer on the road fixture: the shop
// control point's categories and the all-value column's read, the category blocks made from them
// for a server before the codes 6 and 7, the drill's starting category, the shop name column's
// field text and the time template's half-years.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access_test_support.h"
#include "road_fixture.h"
#include "serveraccess/command.h"
#include "serveraccess/getinfo.h"

namespace lumi::testing {
namespace {

using lumvw::testing::ReadAll;
using lumvw::testing::RoadFixture;

class CategoryRoadTest : public AccessTest {};

TEST_F(CategoryRoadTest, AReportPageGroupsItsShops) {
    const std::string categories = ReadAll(LUM_I_CATEGORY_FIXTURE);
    // Stops before the server starts if the category fixture yields no text, as the later failures
    // would be hard to trace back to it.
    ASSERT_FALSE(categories.empty());
    StartServer(categories + RoadFixture());

    CQDEIGetInfo info;
    CQDEIGetInfo::NumberList columns, ids;
    columns.Add(0);
    columns.Add(1);
    CQDEIGetInfo::StringList codes, shopNames, names;
    // Holds the addresses of the caller's lists, one for each entry of columns and in the same
    // order: column 0 fills codes and column 1 fills shopNames. The lists must outlive the call.
    CQDEIGetInfo::CategoryValueLists lists;
    lists.Add(&codes);
    lists.Add(&shopNames);
    CQDEIGetInfo::CategoryFlags flags;
    ASSERT_EQ(info.GetCateInfo(cv(), &messages_, columns, 4, 3, 0, LUMCString("S"), &ids, &lists, &names, &flags),
              CQDEIGetInfo::kCategoriesRead)
        << Message();
    ASSERT_EQ(ids.GetSize(), 2);
    EXPECT_STREQ(codes.GetAt(1), "S02");
    EXPECT_STREQ(shopNames.GetAt(0), "Ginza");
    // Checks both flags at once: 1 for the first category and 2 for the second give 1 * 10 + 2 =
    // 12.
    EXPECT_EQ(flags.GetAt(0) * 10 + flags.GetAt(1), 12);

    CQDEIGetInfo::NumberList valueColumn;
    valueColumn.Add(2);
    CQDEIGetInfo::StringList values;
    CQDEIGetInfo::CategoryValueLists valueLists;
    valueLists.Add(&values);
    // ids, names and flags are reused from the first read, so the id checked below is the one this
    // call left in them.
    EXPECT_EQ(info.GetCateInfoDataAllValue(cv(), &messages_, valueColumn, 5, "DREXWDB.R4001", "SHOPS.SHOP_NAME", 3, 0,
                                           LUMCString(""), &ids, &valueLists, &names, &flags),
              CQDEIGetInfo::kCategoriesRead)
        << Message();
    EXPECT_STREQ(values.GetAt(0), "Ginza");
    EXPECT_EQ(ids.GetAt(0), 1u);

    CQDEICommand command;
    // Fatal on failure, because the block, code and field calls down to FreeAggInfo work within
    // this aggregate.
    ASSERT_EQ(command.BeginAggInfo(cv(), &messages_), 1) << Message();
    // Passes code 7 here and code 6 in the change below; the request checks at the end look at
    // what was sent for each.
    EXPECT_EQ(command.CreateCodebyInfo(cv(), &messages_, "", 1, "other", 7), 1);
    // shops and kinds are parallel lists read by one index, so each shop needs its kind at the
    // same position.
    CQDEICommand::IdList shops;
    CQDEICommand::NumberList kinds;
    shops.Add(1);
    shops.Add(2);
    kinds.Add(1);
    kinds.Add(1);
    EXPECT_EQ(command.ChangeCodebyInfo(cv(), &messages_, 4, "SHOP", "", 1, "other", 6, shops, kinds), 1);
    LUMCString code;
    int32_t id = 0, hit = 0;
    EXPECT_EQ(command.GetCategoryCode(cv(), &messages_, LUMCString("SHOP"), 1, 1, &code, &id, &hit), 1);
    EXPECT_STREQ(code, "S01");
    // One display column is described by the entries at index 0 of segcols, relatives, displays
    // and baseFlags, so these four grow together; unused stays empty.
    CQDEICommand::IdList segcols, displays;
    CQDEICommand::TextList relatives, unused, fields;
    CQDEICommand::NumberList baseFlags;
    segcols.Add(4);
    displays.Add(1);
    relatives.Add(LUMCString("SHOP"));
    baseFlags.Add(0);
    EXPECT_EQ(command.GetDispColFld(cv(), &messages_, segcols, relatives, "DREXWDB.R4001", displays, unused, baseFlags,
                                    nullptr, &fields),
              1);
    EXPECT_STREQ(fields.GetAt(0), "S.SHOP_NAME");
    EXPECT_EQ(command.FreeAggInfo(cv(), &messages_), 1);

    CQDEIGetInfo::NumberList halfIds;
    CQDEIGetInfo::StringList halves;
    CQDEIGetInfo::TemplateKinds units;
    EXPECT_EQ(info.GetCategoryTimeTemplate(cv(), &messages_, 1, 70, &halfIds, &halves, &units), 1) << Message();
    // Fatal, because the next check reads index 1.
    ASSERT_EQ(halves.GetSize(), 2);
    EXPECT_STREQ(halves.GetAt(1), "Second half");
    EXPECT_EQ(units.GetSize(), 2);
    // No call since the start of the test may have registered a failure.
    EXPECT_EQ(Message(), "");

    // The codes 6 and 7 went out as an older server knows them; every list opened was closed.
    const auto make = BlocksOf(913), upd = BlocksOf(914);
    // One make request (913) and one update request (914) are expected, and the size check comes
    // first because both are indexed below. Code 7 must appear as 4 in the four little-endian
    // bytes at offset 416 of the first, code 6 as 1 at offset 504 of the second.
    ASSERT_EQ(make.size() + upd.size(), 2u);
    EXPECT_EQ(make[0].substr(416, 4), Le32(4));
    EXPECT_EQ(upd[0].substr(504, 4), Le32(1));
    // 910 and 3253 open lists and 911 closes them, so equal counts mean that no list was left open
    // on the server.
    EXPECT_EQ(BlocksOf(910).size() + BlocksOf(3253).size(), BlocksOf(911).size());
}

} // namespace
} // namespace lumi::testing
