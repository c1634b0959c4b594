// The route table of a control point: replacing and appending by exact key, misses, removal at one
// index in all four lists, the list and heading hand-outs, grouping ids, and the MFC forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adminpoint_test_support.h"
#include "mfc_types.h"
#include "objects/groupingid.h"

namespace {

using lumo::testing::PointProbe;
using TextList = CControlPoint::TextList;

std::vector<std::string> Strings(const TextList& list) {
    std::vector<std::string> out;
    for (const LUMCString& text : list)
        out.push_back(text.bytes());
    return out;
}

// SetRoute takes its four texts by non-const reference, so the literals need named locals here. It
// answers 1 whether it replaced or appended, so the expectation holds for both.
void Set(PointProbe& point, const char* key, const char* route, const char* heading, const char* comment) {
    LUMCString k(key), r(route), h(heading), c(comment);
    EXPECT_EQ(point.SetRoute(k, r, h, c), 1);
}

using Table = std::vector<std::vector<std::string>>;
// The outer index is the list (0 keys, 1 routes, 2 headings, 3 comments) and the inner one the
// entry. Comparing the whole table therefore also shows that the four lists stay parallel.
Table RouteTable(PointProbe& point) {
    return {Strings(point.RouteKeys()), Strings(point.Routes()), Strings(point.RouteHeadings()),
            Strings(point.RouteComments())};
}

TEST(AdminPointRoutes, SettingAKnownKeyReplacesItsEntryAndKeysAreExactBytes) {
    PointProbe point;
    Set(point, "PT1", "r1", "h1", "c1");
    Set(point, "pt1", "r2", "h2", "c2");
    // The key is found at index 0, so r3, h3 and c3 overwrite r1, h1 and c1 in place. "pt1"
    // differs in its bytes and keeps its own entry at index 1.
    Set(point, "PT1", "r3", "h3", "c3");
    EXPECT_EQ(RouteTable(point), (Table{{"PT1", "pt1"}, {"r3", "r2"}, {"h3", "h2"}, {"c3", "c2"}}));
    EXPECT_EQ(point.GetGroupingCount(), 2);

    LUMCString key("PT1"), route, heading, comment;
    EXPECT_EQ(point.GetRoute(key, &route, &heading, &comment), 1);
    EXPECT_EQ(route.bytes() + heading.bytes() + comment.bytes(), "r3h3c3");
}

TEST(AdminPointRoutes, AMissEmptiesOnlyTheRouteAndTheMfcFormEmptiesAllThree) {
    PointProbe point;
    // The first pass misses on an empty table, the second on one holding an unrelated entry, where
    // the scan has a key to compare and reject.
    for (int filled = 0; filled < 2; ++filled) {
        if (filled == 1)
            Set(point, "other", "r", "h", "c");
        LUMCString key("missing"), route("old route"), heading("old heading"), comment("old comment");
        EXPECT_EQ(point.GetRoute(key, &route, &heading, &comment), 0);
        EXPECT_EQ(route.bytes(), "");
        EXPECT_EQ(heading.bytes(), "old heading");
        EXPECT_EQ(comment.bytes(), "old comment");

        CString mfcKey("missing"), mfcRoute("x"), mfcHeading("y"), mfcComment("z");
        // The MFC form looks up into local texts that start empty and converts all three back even
        // on a miss, which is why x, y and z do not survive.
        EXPECT_EQ(point.GetRoute(mfcKey, &mfcRoute, &mfcHeading, &mfcComment), 0);
        EXPECT_EQ(std::string(mfcRoute) + std::string(mfcHeading) + std::string(mfcComment), "");
    }
    // This entry was added in the loop's second pass.
    CString mfcKey("other"), mfcRoute, mfcHeading, mfcComment;
    EXPECT_EQ(point.GetRoute(mfcKey, &mfcRoute, &mfcHeading, &mfcComment), 1);
    EXPECT_EQ(std::string(mfcRoute) + std::string(mfcHeading) + std::string(mfcComment), "rhc");
}

TEST(AdminPointRoutes, DeleteRemovesOneIndexFromAllFourListsAndAlwaysAnswersZero) {
    PointProbe point;
    Set(point, "k1", "r1", "h1", "c1");
    Set(point, "k2", "r2", "h2", "c2");
    LUMCString missing("k3");
    // The answer is 0 for a miss and for a removal alike, so only the count tells them apart.
    EXPECT_EQ(point.DeleteRoute(missing), 0);
    EXPECT_EQ(point.GetGroupingCount(), 2);
    LUMCString k1("k1");
    EXPECT_EQ(point.DeleteRoute(k1), 0);
    // With index 0 gone from each list, k2 and its three texts move down together from index 1 to
    // 0.
    EXPECT_EQ(RouteTable(point), (Table{{"k2"}, {"r2"}, {"h2"}, {"c2"}}));

    CString k2("k2");
    EXPECT_EQ(point.DeleteRoute(k2), 0);
    EXPECT_EQ(point.GetGroupingCount(), 0);

    // An ordinary control point keeps its route when a data item leaves the report.
    Set(point, "k4", "r4", "h4", "c4");
    LUMCString k4("k4");
    point.RemoveRoute(k4);
    EXPECT_EQ(point.GetGroupingCount(), 1);
}

TEST(AdminPointRoutes, ListsAreHandedOutWholeInEntryOrder) {
    PointProbe point;
    TextList keys, routes, headings;
    // The stale entries show that a hand-out assigns the whole list instead of appending: an empty
    // table must leave the caller's lists empty.
    keys.Add(LUMCString("stale"));
    routes.Add(LUMCString("stale"));
    headings.Add(LUMCString("stale"));
    EXPECT_EQ(point.GetRouteArray(&keys, &routes), 1);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(routes.empty());
    point.GetRouteHeading(&headings);
    EXPECT_TRUE(headings.empty());
    // A null list is accepted and nothing is written.
    point.GetRouteHeading(static_cast<TextList*>(nullptr));

    Set(point, "b", "rb", "hb", "cb");
    Set(point, "a", "ra", "ha", "ca");
    EXPECT_EQ(point.GetRouteArray(&keys, &routes), 1);
    // "b" was set first and stays first; the keys are not sorted.
    EXPECT_EQ(Strings(keys), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(Strings(routes), (std::vector<std::string>{"rb", "ra"}));
    point.GetRouteHeading(&headings);
    EXPECT_EQ(Strings(headings), (std::vector<std::string>{"hb", "ha"}));

    CStringArray mfcKeys, mfcRoutes;
    mfcKeys.Add(CString("stale"));
    EXPECT_EQ(point.GetRouteArray(&mfcKeys, &mfcRoutes), 1);
    // A size of 2, not 3, shows that the stale entry was replaced.
    ASSERT_EQ(mfcKeys.GetSize(), 2);
    ASSERT_EQ(mfcRoutes.GetSize(), 2);
    EXPECT_EQ(std::string(mfcKeys[0]) + std::string(mfcKeys[1]), "ba");
    EXPECT_EQ(std::string(mfcRoutes[0]) + std::string(mfcRoutes[1]), "rbra");

    CString key("c"), route("rc"), heading("hc"), comment("cc");
    EXPECT_EQ(point.SetRoute(key, route, heading, comment), 1);
    // The new key is appended at index 2, and row 3 of the table holds the comments.
    EXPECT_EQ(RouteTable(point)[3], (std::vector<std::string>{"cb", "ca", "cc"}));
}

TEST(AdminPointRoutes, GroupingIdsAreTheEntriesWithTheViewPointId) {
    PointProbe point;
    // The id belongs to the point, not to an entry, so k1 and k2 both report 31.
    point.SetViewPointId(31);
    Set(point, "k1", "r1", "h1", "c1");
    Set(point, "k2", "r2", "h2", "c2");

    struct Case {
        const char* key; // null: by index
        unsigned index;
        const char* wantKey;
        const char* wantRoute;
        std::uint32_t wantId;
    };
    // Index 2 equals the number of entries and is the first one out of range. "K2" misses because
    // case counts. The index is ignored in rows that give a key.
    const Case cases[] = {
        {nullptr, 0, "k1", "r1", 31}, {nullptr, 1, "k2", "r2", 31}, {nullptr, 2, "", "", 0},
        {"k2", 0, "k2", "r2", 31},    {"K2", 0, "", "", 0},
    };
    for (const Case& c : cases) {
        // Stale values go in first, so a miss passes only if it really resets both texts and the
        // id.
        QDEO_GroupingId id;
        id.m_strKey = "stale";
        id.m_strRoute = "stale";
        id.m_dwId = 99;
        if (c.key == nullptr) {
            point.GetGroupingId(c.index, &id);
        } else {
            LUMCString key(c.key);
            point.GetGroupingId(key, &id);
            QDEO_GroupingId mfc;
            CString mfcKey(c.key);
            point.GetGroupingId(mfcKey, &mfc);
            EXPECT_EQ(mfc.m_strRoute.bytes(), c.wantRoute) << c.key;
        }
        EXPECT_EQ(id.m_strKey.bytes(), c.wantKey) << (c.key ? c.key : "index");
        EXPECT_EQ(id.m_strRoute.bytes(), c.wantRoute);
        EXPECT_EQ(id.m_dwId, c.wantId);
    }
}

TEST(AdminPointRoutes, PathInDimensionFromAnMfcString) {
    PointProbe point;
    CString path("Time/Year");
    point.SetPathInDimension(path);
    LUMCString got;
    // The path set from the MFC string is read back through the native getter, so the conversion
    // is covered too.
    point.GetPathInDimension(&got);
    EXPECT_EQ(got.bytes(), "Time/Year");
}

} // namespace
