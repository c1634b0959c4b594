// The routes of a view's control points (3209) with their parent chains (3213), the route of an
// older time control point (3204) and the sort keys (1701, and the all-value column view's local
// record), over loopback against the peer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access_test_support.h"
#include "serveraccess/getinfo.h"

namespace lumi::testing {
namespace {

// GetRoute asks 3209 once and then 3213 once per route it received, so a test of the routes
// scripts both codes, while the other two stand alone.
constexpr uint16_t kSegColRouteOp = 3209;
constexpr uint16_t kParentRouteOp = 3213;
constexpr uint16_t kRouteFromOldOp = 3204;
constexpr uint16_t kSortColOp = 1701;

// A route record of the answer: seven texts in fields of 80, 40, 40, 260, 40, 40 and 52 bytes.
std::string RouteRecord(const std::vector<std::string>& texts) {
    // These are the widths on the wire, and they add up to 552, the record size that RouteAnswer
    // states. The fifth and sixth texts are 40 bytes here, although the method's own buffers for
    // them hold 80 and 260.
    const size_t widths[7] = {80, 40, 40, 260, 40, 40, 52};
    std::string record;
    for (size_t i = 0; i < 7; ++i)
        record += Field(texts[i], widths[i]);
    // The loop reads seven texts by index, so a caller must pass seven, with empty strings for
    // those it doesn't care about.
    return record;
}
// A parent list uses the same record as a route list, but GetRoute takes only the last text from
// it. The key "P" is therefore a filler that must not show up in a result.
std::string ParentRecord(const std::string& route) {
    return RouteRecord({"P", "", "", "", "", "", route});
}

// One answer block of a route list: the records in the block, the list's count at 324.
AnswerRule& RouteAnswer(AnswerRule& rule, const std::vector<std::string>& records, uint32_t count) {
    // Records follow each other without gaps from offset 328, so three of them make a block of 328
    // + 3 * 552 = 1984 bytes.
    std::string bytes;
    for (const std::string& r : records)
        bytes += r;
    // The number of records in the block (at 34 and 312) comes from the vector, while the count at
    // 324 is the caller's. The two may differ, as when a test announces 10 with no record at all.
    rule.Block(static_cast<uint32_t>(328 + bytes.size()))
        .I16(40, 0)
        .I16(34, static_cast<int16_t>(records.size()))
        .I16(38, 552)
        .I16(312, static_cast<int16_t>(records.size()))
        .U32(324, count);
    // Returns the rule itself, so that a test can chain Then() and script the answer to the
    // following request.
    return rule.Bytes(328, bytes);
}

// Holds the outputs of GetRoute across calls. The count starts at -1, which no answer here gives,
// so a test can tell an untouched count from a stored 0.
struct Routes {
    int32_t count = -1;
    CQDEIGetInfo::StringList lists[7];

    // Does not empty the lists first: what an earlier call or the test left in them must be
    // removed by GetRoute itself.
    int Read(CQDEIGetInfo& info, void* cv, CQDEDRegisterMessage* m, uint32_t viewId = 5,
             const char* table = "DREXWDB.R4001", const char* filter = "F") {
        return info.GetRoute(cv, m, viewId, table, filter, &count, &lists[0], &lists[1], &lists[2], &lists[3],
                             &lists[4], &lists[5], &lists[6]);
    }
    std::vector<std::string> Column(size_t list) const {
        std::vector<std::string> out;
        for (int i = 0; i < lists[list].GetSize(); ++i)
            out.emplace_back(static_cast<const char*>(lists[list].GetAt(i)));
        return out;
    }
    // Checks the seven lists together, because a failure has to leave none of them filled, not
    // just the one being rewritten.
    bool AllEmpty() const {
        for (const auto& l : lists)
            if (l.GetSize() != 0)
                return false;
        return true;
    }
};

class RoutesTest : public AccessTest {
protected:
    CQDEIGetInfo info_;
};

// Covers a route with several parents, one with a single parent and one with none, since the
// separator and the empty chain depend on that number.
TEST_F(RoutesTest, RoutesJoinTheirParentsFromTheLast) {
    AnswerRule routes("routes", kSegColRouteOp);
    RouteAnswer(routes,
                {RouteRecord({"K3", "S", "T", "L4", "T5", "T6", "own3"}), RouteRecord({"K1", "", "", "", "", "", "x"}),
                 RouteRecord({"K0", "", "", "", "", "", "y"})},
                3);
    AnswerRule three("three", kParentRouteOp);
    // The key lies behind the two 40-byte names, at 324 + 40 + 40 = 404. The NUL is part of the
    // match, so that a longer key beginning with K3 would not fit.
    three.Match(404, std::string("K3") + '\0');
    RouteAnswer(three, {ParentRecord("A"), ParentRecord("B"), ParentRecord("C")}, 3);
    AnswerRule one("one", kParentRouteOp);
    one.Match(404, std::string("K1") + '\0');
    RouteAnswer(one, {ParentRecord("ONLY")}, 1);
    // Has no match on the key and so serves the remaining route, K0, with an empty parent list.
    AnswerRule none("none", kParentRouteOp);
    RouteAnswer(none, {}, 0);
    StartServer(routes.str() + three.str() + one.str() + none.str());

    Routes r;
    ASSERT_EQ(r.Read(info_, cv(), &messages_, 5, "DREXWDB.R4001", "FILTER"), 1) << Message();
    EXPECT_EQ(r.count, 3);
    // The keys keep the server's order, and the parent chains are written back at the same index,
    // so the seven lists stay parallel.
    EXPECT_EQ(r.Column(0), std::vector<std::string>({"K3", "K1", "K0"}));
    EXPECT_EQ(r.Column(3), std::vector<std::string>({"L4", "", ""}));
    EXPECT_EQ(r.Column(5), std::vector<std::string>({"T6", "", ""}));
    // The parents A, B, C are joined from the last received, giving C->B->A. The route's own text
    // is replaced even when there is no parent: "y" becomes an empty string.
    EXPECT_EQ(r.Column(6), std::vector<std::string>({"C->B->A", "ONLY", ""}));
    // The request is 488 bytes long: 324, two names of 40, the filter of 80 and the view id of 4.
    EXPECT_EQ(BlocksOf(kSegColRouteOp).at(0),
              RequestBlock(kSegColRouteOp, 488,
                           {{324, Field("DREXWDB", 40) + Field("R4001", 40) + Field("FILTER", 80) + Le32(5)}}));
    // The parent request has the layout of the route request, with the key of the received route
    // where the filter stood.
    const std::vector<std::string> parents = BlocksOf(kParentRouteOp);
    ASSERT_EQ(parents.size(), 3u) << "one parent list per route, each with a fresh context";
    EXPECT_EQ(parents.at(0),
              RequestBlock(kParentRouteOp, 488,
                           {{324, Field("DREXWDB", 40) + Field("R4001", 40) + Field("K3", 80) + Le32(5)}}));
    EXPECT_EQ(Message(), "");

    // The MFC form.
    CStringArray a[7];
    // This overload runs the list form on lists of its own and copies them over, so the same
    // chains are expected.
    int32_t count = -1;
    ASSERT_EQ(info_.GetRoute(cv(), &messages_, 5, "DREXWDB.R4001", "FILTER", &count, &a[0], &a[1], &a[2], &a[3], &a[4],
                             &a[5], &a[6]),
              1);
    ASSERT_EQ(a[6].GetSize(), 3);
    EXPECT_STREQ(a[6].GetAt(0), "C->B->A");
    EXPECT_STREQ(a[1].GetAt(0), "S");
}

// The answers to 3209 are used up in the order written, one for each call below, so moving a call
// changes which case it tests.
TEST_F(RoutesTest, NoRoutesAndFailures) {
    AnswerRule routes("routes", kSegColRouteOp);
    RouteAnswer(routes, {}, 10).Then();
    RouteAnswer(routes, {RouteRecord({"K1", "", "", "", "", "", "r1"})}, 4).Then();
    RouteAnswer(routes, {RouteRecord({"K1", "", "", "", "", "", "r1"})}, 4).Then();
    routes.Answer(400).ServerError(16, "LUM00016E", "no routes");
    AnswerRule parents("parents", kParentRouteOp);
    parents.Answer(400).ServerError(12, "LUM00012E", "no parents");
    StartServer(routes.str() + parents.str());

    Routes r;
    // The stale entry shows that a list ending without a record still empties what the caller
    // passed in.
    r.lists[0].Add(LUMCString("stale"));
    // An empty list is a success, not a failure. With no routes the parent loop has no round, so
    // no 3213 request goes out.
    EXPECT_EQ(r.Read(info_, cv(), &messages_), 1) << "a first answer of 10";
    EXPECT_TRUE(r.AllEmpty());
    EXPECT_EQ(r.count, 10) << "the count of the answer that ended the list";
    EXPECT_TRUE(BlocksOf(kParentRouteOp).empty());

    // The route list succeeds with a count of 4 and then the parent list fails. The parent list
    // counts into a variable of its own, so the 4 remains while the lists are emptied.
    r.count = -1;
    EXPECT_EQ(r.Read(info_, cv(), &messages_), 0) << "a failing parent list";
    EXPECT_TRUE(r.AllEmpty()) << "also the routes already received";
    EXPECT_EQ(r.count, 4);
    EXPECT_EQ(Message(), "LUM00012E\nno parents");
    // The messages are cleared between calls so that the comparison further down sees just the
    // text of its own failure.
    messages_.ClearMessage();

    CStringArray a[7];
    for (CStringArray& array : a)
        array.Add(CString("stale"));
    // The arrays are emptied before the inner call and filled only when it returns 1, so the stale
    // entries go although nothing is copied.
    int32_t count = -1;
    EXPECT_EQ(info_.GetRoute(cv(), &messages_, 5, "S.T", "", &count, &a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6]),
              0);
    for (const CStringArray& array : a)
        EXPECT_EQ(array.GetSize(), 0) << "the MFC arrays are empty after a failure";
    messages_.ClearMessage();

    // Inside GetRoute the received number starts at 0 and is stored after the failing request as
    // well, which turns this -1 into 0.
    r.count = -1;
    EXPECT_EQ(r.Read(info_, cv(), &messages_), 0) << "a failing route list";
    EXPECT_EQ(r.count, 0) << "stored after the failing request too";
    EXPECT_EQ(Message(), "LUM00016E\nno routes");
    EXPECT_TRUE(r.AllEmpty());
}

TEST_F(RoutesTest, RouteFromOld) {
    AnswerRule rule("old", kRouteFromOldOp);
    // The answer is 408 bytes: 324, the number of 4 and the route field of 80. A text of 79
    // characters is the longest that leaves room for the NUL.
    rule.Answer(408).U32(324, 1).FText(328, 80, std::string(79, 'r')).Then();
    rule.Answer(400).ServerError(16, "LUM00016E", "no route");
    StartServer(rule.str());
    int32_t number = -1;
    LUMCString route("old");
    EXPECT_EQ(info_.GetRouteFromOld(cv(), &messages_, 4, "DREXWDB.R4001", &number, &route), 1);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(std::string(route), std::string(79, 'r'));
    EXPECT_EQ(BlocksOf(kRouteFromOldOp).at(0),
              RequestBlock(kRouteFromOldOp, 408, {{324, Field("DREXWDB", 40) + Field("R4001", 40) + Le32(4)}}));
    // The route is assigned only after a successful request, so the failure leaves the earlier
    // text in place. The number is not checked here, as the client writes to it directly.
    EXPECT_EQ(info_.GetRouteFromOld(cv(), &messages_, 4, "DREXWDB.R4001", &number, &route), 0);
    EXPECT_EQ(std::string(route), std::string(79, 'r'));
    EXPECT_EQ(Message(), "LUM00016E\nno route");
}

// A 1701 answer: the count at 324, 180-byte records from 328 (number, name, order, three names).
std::string SortAnswer(const std::vector<std::pair<uint32_t, uint32_t>>& numberAndOrder) {
    // One record takes 4 + 52 + 4 + 3 * 40 = 180 bytes. The three names at its end reach none of
    // the output lists.
    std::string records;
    for (const auto& [number, order] : numberAndOrder)
        records += Le32(number) + Field("Name" + std::to_string(number), 52) + Le32(order) + Field("COL", 40) +
                   Field("TBL", 40) + Field("SCH", 40);
    AnswerRule rule("sort", kSortColOp);
    rule.Answer(static_cast<uint32_t>(328 + records.size()))
        .U32(324, static_cast<uint32_t>(numberAndOrder.size()))
        .Bytes(328, records)
        .Then();
    // The second request meets an error, so a test can fill its lists with one call and see the
    // next one empty them.
    rule.Answer(400).ServerError(16, "LUM00016E", "no sort columns");
    return rule.str();
}

struct SortKeys {
    CQDEIGetInfo::StringList names;
    CQDEIGetInfo::NumberList numbers, orders;
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (int i = 0; i < names.GetSize(); ++i)
            out.emplace_back(static_cast<const char*>(names.GetAt(i)));
        return out;
    }
    std::vector<unsigned long> Of(const CQDEIGetInfo::NumberList& l) const {
        std::vector<unsigned long> out;
        for (int i = 0; i < l.GetSize(); ++i)
            out.push_back(l.GetAt(i));
        return out;
    }
};

// The orders 1, 3, 2 differ from the numbers 1, 2, 3, so swapped or shifted lists would show.
TEST_F(RoutesTest, SortKeysStayParallel) {
    StartServer(SortAnswer({{1, 1}, {2, 3}, {3, 2}}));
    SortKeys s;
    s.names.Add(LUMCString("stale"));
    ASSERT_EQ(info_.GetSortKeyInfo(cv(), &messages_, 41, &s.names, &s.numbers, &s.orders), 1) << Message();
    EXPECT_EQ(s.Names(), std::vector<std::string>({"Name1", "Name2", "Name3"}));
    EXPECT_EQ(s.Of(s.numbers), std::vector<unsigned long>({1, 2, 3}));
    EXPECT_EQ(s.Of(s.orders), std::vector<unsigned long>({1, 3, 2})) << "order code 3 kept in its place";
    EXPECT_EQ(BlocksOf(kSortColOp).at(0), RequestBlock(kSortColOp, 328, {{324, Le32(41)}}));

    // The lists still hold three entries each from the call above, and the failure must clear them
    // together.
    EXPECT_EQ(info_.GetSortKeyInfo(cv(), &messages_, 41, &s.names, &s.numbers, &s.orders), 0);
    EXPECT_EQ(s.names.GetSize() + s.numbers.GetSize() + s.orders.GetSize(), 0);
    EXPECT_EQ(Message(), "LUM00016E\nno sort columns");
}

// Runs the same method for view 30, where the client makes the record, and for view 41, where the
// server is asked.
TEST_F(RoutesTest, SortKeysOfAllValueColumns) {
    StartServer(SortAnswer({{4, 2}}));
    SortKeys s;
    ASSERT_EQ(info_.GetSortKeyInfoDataAllValue(cv(), &messages_, 30, "SALES.ORDERS", "SHOP.SHOP_NAME", &s.names,
                                               &s.numbers, &s.orders),
              1);
    // The client's record has an empty name, number 0 and order 1, none of which matches the
    // scripted 4 and 2. That answer is still unused and serves the next call.
    EXPECT_EQ(s.Names(), std::vector<std::string>({""}));
    EXPECT_EQ(s.Of(s.numbers), std::vector<unsigned long>({0}));
    EXPECT_EQ(s.Of(s.orders), std::vector<unsigned long>({1})) << "the all-value column view's own record";
    EXPECT_TRUE(DictionaryBlocks().empty()) << "made by the client";

    CStringArray names;
    CDWordArray numbers, orders;
    names.Add(CString("stale"));
    // The request for view 41 carries the view id alone. The table and the column are still
    // checked before it but don't appear in the block.
    ASSERT_EQ(info_.GetSortKeyInfoDataAllValue(cv(), &messages_, 41, "SALES.ORDERS", "X", &names, &numbers, &orders),
              1);
    ASSERT_EQ(names.GetSize(), 1);
    EXPECT_STREQ(names.GetAt(0), "Name4");
    EXPECT_EQ(numbers.GetAt(0), 4u);
    EXPECT_EQ(orders.GetAt(0), 2u);
    EXPECT_EQ(BlocksOf(kSortColOp).at(0), RequestBlock(kSortColOp, 328, {{324, Le32(41)}})) << "other views ask 1701";
    // This is the second 1701 request, so it gets the scripted error, and the arrays filled just
    // above must come back empty.
    EXPECT_EQ(info_.GetSortKeyInfoDataAllValue(cv(), &messages_, 41, "SALES.ORDERS", "X", &names, &numbers, &orders),
              0);
    EXPECT_EQ(names.GetSize() + numbers.GetSize() + orders.GetSize(), 0);
}

// Each text is too long by the NUL or more: 40 characters need 41 bytes in a name field of 40, and
// 80 need 81 in the filter's 80.
TEST_F(RoutesTest, RefusedNames) {
    StartServer();
    const std::string long40(40, 'N');
    const std::string long80(80, 'F');
    Routes r;
    EXPECT_EQ(r.Read(info_, cv(), &messages_, 5, (long40 + ".T").c_str(), ""), 0);
    EXPECT_EQ(r.Read(info_, cv(), &messages_, 5, "S.T", long80.c_str()), 0);
    // The refusal comes before the first request, the place where the count is stored, so it keeps
    // its -1.
    EXPECT_EQ(r.count, -1);
    int32_t number = -1;
    LUMCString route;
    EXPECT_EQ(info_.GetRouteFromOld(cv(), &messages_, 4, ("S." + long40).c_str(), &number, &route), 0);
    SortKeys s;
    EXPECT_EQ(
        info_.GetSortKeyInfoDataAllValue(cv(), &messages_, 41, "S.T", long80.c_str(), &s.names, &s.numbers, &s.orders),
        0);
    // Holds for the four calls together: a refused input gives 0 with neither a request nor a
    // message.
    EXPECT_TRUE(DictionaryBlocks().empty());
    EXPECT_EQ(Message(), "");
}

} // namespace
} // namespace lumi::testing
