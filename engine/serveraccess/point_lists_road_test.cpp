// The road of a report's control-point and data-item lists through the road fixture: the join tree
// of its table, the parents of a point, the points above the table, and the data items of an older
// server and of the table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access_test_support.h"
#include "road_fixture.h"
#include "serveraccess/dictionaryinfo.h"

namespace lumi::testing {
namespace {

using IdList = CQDEIDictionaryInfo::IdList;
using FlagList = CQDEIDictionaryInfo::FlagList;
using ShortList = CQDEIDictionaryInfo::ShortList;
using StringList = CQDEIDictionaryInfo::StringList;
using PointerList = CQDEIDictionaryInfo::PointerList;

using lumvw::testing::RoadFixture;

// Adds nothing to AccessTest except a suite name of its own; the connection, the message list and
// the peer come from the base.
class PointListsRoadTest : public AccessTest {};

// Runs five list calls in a row against one server, then compares the requests the peer logged.
// The calls share the connection and the message list, so adding, dropping or moving one also
// changes the operation list expected at the end.
TEST_F(PointListsRoadTest, AReportsControlPointsAndDataItems) {
    const std::string fixture = RoadFixture();
    ASSERT_FALSE(fixture.empty());
    StartServer(fixture);
    CQDEIDictionaryInfo info;
    StringList tables;
    tables.Add(LUMCString("DREXWDB.R4001"));

    IdList ids, dictionary, types, levels, vias, seconds;
    StringList names;
    FlagList icons, markers, recordDates;
    ShortList kinds;
    // The output lists are parallel: one index describes the same point in each of them. A failed
    // call ends the test here, before the rows are read.
    ASSERT_EQ(info.GetAdminPointJoin(cv(), &messages_, tables, &ids, &names, &icons, &dictionary, &markers, &types,
                                     &kinds, &levels, &vias, &seconds, &recordDates),
              1)
        << Message();
    // Compares the whole list, so an extra, missing or reordered point fails, and the fixed
    // indexes below are known to exist.
    EXPECT_EQ(std::vector<unsigned long>(ids.begin(), ids.end()), (std::vector<unsigned long>{301, 302, 303}));
    EXPECT_STREQ(names.GetAt(1), "CITY");
    EXPECT_EQ(levels.GetAt(1), 1u);
    // Row 1 is point 302: CITY sits at level 1 and was reached through point 301.
    EXPECT_EQ(vias.GetAt(1), 301u);
    EXPECT_EQ(seconds.GetAt(2), 13u);
    EXPECT_EQ(icons.GetAt(2), 1u) << "SHOP is a group";
    EXPECT_EQ(kinds.GetAt(2), 11u) << "a time template";
    EXPECT_EQ(recordDates.GetAt(2), 1u);

    StringList parentNames;
    FlagList parentIcons, parentMarkers, parentDates;
    IdList parentIds, parentTypes, parentDictionary;
    ShortList parentKinds;
    // Asks for the parents of 302 directly; the answer must agree with the join above, which
    // reached 302 via 301.
    ASSERT_EQ(info.GetParentPoint(cv(), &messages_, 302, &parentNames, &parentIcons, &parentIds, &parentMarkers,
                                  &parentTypes, &parentKinds, &parentDictionary, &parentDates),
              1)
        << Message();
    // The size is asserted first because the lines below read element 0.
    ASSERT_EQ(parentIds.GetSize(), 1);
    EXPECT_EQ(parentIds.GetAt(0), 301u);
    EXPECT_STREQ(parentNames.GetAt(0), "REGION");

    IdList pathIds, pathDictionary, pathTypes, raw, further1, further2;
    StringList pathNames, rowPaths, texts;
    PointerList routes;
    FlagList pathIcons, pathMarkers, pathDates;
    ShortList pathKinds;
    texts.Add(LUMCString(""));
    ASSERT_EQ(info.GetAdminPointJoinFromPathName(cv(), &messages_, 302, texts, tables, &pathIds, &pathNames, &routes,
                                                 &pathIcons, &pathDictionary, &pathMarkers, &pathTypes, &pathKinds,
                                                 &raw, &further1, &further2, &pathDates, &rowPaths),
              1)
        << Message();
    ASSERT_EQ(routes.GetSize(), 1);
    // The list carries untyped pointers, so the cast must name the real type for the delete below
    // to run the right destructor. The caller owns each row's list. The check in between is an
    // EXPECT, so a mismatch still reaches the delete.
    auto* rowRoutes = static_cast<StringList*>(routes.GetAt(0));
    EXPECT_STREQ(rowRoutes->GetAt(0), "R4001->REGION");
    delete rowRoutes;
    EXPECT_STREQ(rowPaths.GetAt(0), "DREXWDB.R4001");

    IdList itemIds;
    StringList headings, itemNames, tableNames, secondTables, qualifiers;
    FlagList itemKinds, dataTypes, itemDates;
    ASSERT_EQ(info.GetDataCol(cv(), &messages_, 0, &itemIds, &headings, &itemKinds, &itemNames, &tableNames,
                              &secondTables, &qualifiers, &dataTypes, &itemDates, 0),
              1)
        << Message();
    ASSERT_EQ(itemIds.GetSize(), 1);
    EXPECT_STREQ(tableNames.GetAt(0), "DREXWDB.R4001");
    EXPECT_EQ(dataTypes.GetAt(0), 2u);
    // Reuses the lists filled by GetDataCol without emptying them. The size of 1 asserted
    // afterwards therefore also shows that the call replaces old rows instead of appending to
    // them.
    ASSERT_EQ(info.GetDataColRxB(cv(), &messages_, "DREXWDB.R4001", &itemIds, &headings, &itemKinds, &itemNames,
                                 &tableNames, &secondTables, &qualifiers, &dataTypes, &itemDates),
              1)
        << Message();
    ASSERT_EQ(itemIds.GetSize(), 1);
    EXPECT_STREQ(itemNames.GetAt(0), "SALES");
    EXPECT_EQ(Message(), "");

    std::vector<uint16_t> ops;
    // The log holds other records too, so only blocks with this function value count, in the order
    // the peer logged them.
    for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kBlock))
        if (r.func == 0x99999999)
            ops.push_back(r.op);
    // Exact comparison: a repeated or additional request fails as surely as a missing one.
    EXPECT_EQ(ops, (std::vector<uint16_t>{3205, 3208, 3245, 1201, 3244}));
}

} // namespace
} // namespace lumi::testing
