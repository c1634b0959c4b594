// The sort keys of a control point on a session logged on to the analysis-server peer: fetched once,
// directions turned into the point's form and back, the chosen key, an index beyond the keys refused,
// the all-value point without a route, and the restoration of the chosen key after a load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adminpoint_session_test_support.h"
#include "mfc_types.h"
#include "serveraccess/getinfo.h"

namespace lumo::testing {
namespace {

using IdList = CControlPoint::IdList;
using TextList = CControlPoint::TextList;
using Numbers = std::vector<unsigned long>;
using Names = std::vector<std::string>;

constexpr uint32_t kSortKeysView = 22;
constexpr unsigned short kNone = ZOV_NONE_WORD;

const std::vector<DictSortKey> kKeys = {{101, "K1", 1}, {102, "K2", 1}, {103, "K3", 2}};

class SortKeyTest : public PointSessionTest {};

TEST_F(SortKeyTest, TheKeysAreFetchedOnceAndAddedInFrontOfTheCallersLists) {
    CZovEdizSession* session = Session(SortKeyRules(kSortKeysView, kKeys));
    ASSERT_NE(session, nullptr);
    TestPoint point(session);
    point.SetViewPointId(kSortKeysView);
    TextList names;
    IdList orders;
    point.GetSortKey(&names, &orders);
    point.GetSortKey(&names, &orders);
    EXPECT_EQ(Texts(names), (Names{"K1", "K2", "K3", "K1", "K2", "K3"}));
    EXPECT_EQ(Values(orders), (Numbers{0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(Values(point.SortKeyIds()), (Numbers{101, 102, 103}));
    EXPECT_EQ(Asked(kOpSortColumns), 1u);

    // Fetched, none chosen: the index stays "none" without a new request.
    unsigned short index = 0;
    EXPECT_EQ(point.GetSortIndex(&index), 1);
    EXPECT_EQ(index, kNone);

    CStringArray mfcNames;
    CDWordArray mfcOrders;
    mfcNames.Add(CString("old"));
    point.GetSortKey(&mfcNames, &mfcOrders);
    ASSERT_EQ(mfcNames.GetSize(), 3);
    EXPECT_STREQ(mfcNames.GetAt(2), "K3");
    EXPECT_EQ(mfcOrders.GetAt(2), 1u);
    EXPECT_EQ(Asked(kOpSortColumns), 1u);
}

TEST_F(SortKeyTest, TheFirstIndexAskedForChoosesTheFirstKey) {
    CZovEdizSession* session = Session(SortKeyRules(kSortKeysView, kKeys));
    ASSERT_NE(session, nullptr);
    TestPoint point(session);
    point.SetViewPointId(kSortKeysView);
    unsigned short index = kNone;
    EXPECT_EQ(point.GetSortIndex(&index), 1);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(point.GetInfoFlag() & 4, 4);
    point.SetSortAuto(0);
    EXPECT_EQ(point.GetSortIndex(&index), 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(Asked(kOpSortColumns), 1u);
}

TEST(SortKeyChoice, TheChosenKeyAndItsDirectionInTheDictionarysForm) {
    TestPoint point;
    for (const DictSortKey& key : kKeys) {
        point.SortKeyNames().Add(LUMCString(key.name));
        point.SortKeyIds().Add(key.id);
        point.SortKeyOrders().Add(key.direction == 1 ? 0 : 1);
    }
    unsigned long id = 0, direction = 0;
    EXPECT_EQ(point.GetSortInfo(&id, &direction), 0);

    const struct {
        unsigned short index;
        unsigned short order; // as set by SetSortIndexInfo
        unsigned long id;
        unsigned long direction;
    } cases[] = {{2, 1, 103, 2}, {1, 1, 102, 2}, {0, 0, 101, 1}};
    for (const auto& c : cases) {
        unsigned short index = c.index, order = c.order;
        point.SetSortAuto(0);
        point.SetSortIndexInfo(index, order);
        EXPECT_EQ(point.SortAuto(), 1);
        ASSERT_EQ(point.GetSortInfo(&id, &direction), 1) << c.index;
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(direction, c.direction);
    }

    // "None" clears the choice and turns the automatic order on, leaving the directions.
    unsigned short none = kNone, one = 1;
    point.SetSortAuto(0);
    point.SetSortIndexInfo(none, one);
    EXPECT_EQ(point.SortIndex(), kNone);
    EXPECT_EQ(point.SortAuto(), 1);
    EXPECT_EQ(Values(point.SortKeyOrders()), (Numbers{0, 1, 1}));

    // An index beyond the three keys is refused: nothing changes, and nothing is read from outside.
    unsigned short seven = 7;
    point.SetSortAuto(0);
    point.SetSortIndexInfo(seven, one);
    EXPECT_EQ(point.SortIndex(), kNone);
    EXPECT_EQ(point.SortAuto(), 0);
    point.SetSortIndex(7);
    EXPECT_EQ(point.GetSortInfo(&id, &direction), 0);
}

TEST_F(SortKeyTest, AnAllValuePointWithoutARouteAsksNothingAndStaysUnfetched) {
    CZovEdizSession* session = Session(SortKeyRules(CQDEIGetInfo::kDataAllValueViewId, kKeys));
    ASSERT_NE(session, nullptr);
    TestPoint point(session);
    point.SetViewPointId(CQDEIGetInfo::kDataAllValueViewId);
    TextList names;
    IdList orders;
    point.GetSortKey(&names, &orders);
    unsigned short index = 5;
    EXPECT_EQ(point.GetSortIndex(&index), 0);
    EXPECT_EQ(index, 5);
    EXPECT_EQ(names.GetSize() + orders.GetSize(), 0);
    EXPECT_EQ(point.GetInfoFlag() & 4, 0);

    // After a load it is bound, and its sort state stays as it was read.
    point.LoadedSortFlag() = 0;
    point.SetSortIndex(1);
    EXPECT_EQ(point.Initialize(session, nullptr), 0);
    EXPECT_EQ(point.SortIndex(), 1);
    EXPECT_EQ(point.GetInfoFlag() & 4, 0);
    EXPECT_EQ(Asked(kOpSortColumns), 0u);
}

// After a load: the stored key chosen again with its stored direction, or no key at all.
TEST_F(SortKeyTest, InitializeRestoresTheStoredKeyWhileTheDictionaryOffersIt) {
    CZovEdizSession* session = Session(SortKeyRules(kSortKeysView, kKeys));
    ASSERT_NE(session, nullptr);
    const struct {
        const char* what;
        uint16_t loadedFlag;
        uint32_t key;
        uint32_t order;
        unsigned short index;
        Numbers orders;
        size_t asked; // requests so far
    } cases[] = {
        {"no key was chosen", 1, ZOV_NONE_ID, ZOV_NONE_ID, kNone, {}, 0},
        {"a key still offered", 0, 102, 1, 1, {0, 1, 1}, 1},
        {"its fetched direction", 0, 103, 65535, 2, {0, 0, 1}, 2},
        {"a key no longer offered", 0, 999, 0, kNone, {}, 3},
    };
    for (const auto& c : cases) {
        TestPoint point;
        point.SetViewPointId(kSortKeysView);
        point.LoadedSortFlag() = c.loadedFlag;
        point.LoadedSortKey() = c.key;
        point.LoadedSortOrder() = c.order;
        EXPECT_EQ(point.Initialize(session, nullptr), 1) << c.what;
        EXPECT_EQ(point.GetSession(), session);
        EXPECT_EQ(point.SortIndex(), c.index) << c.what;
        EXPECT_EQ(Values(point.SortKeyOrders()), c.orders) << c.what;
        EXPECT_EQ(point.SortKeyNames().GetSize(), static_cast<int>(c.orders.size())) << c.what;
        EXPECT_EQ(Asked(kOpSortColumns), c.asked) << c.what;
    }
}

} // namespace
} // namespace lumo::testing

namespace lumo::testing {
namespace {

// The chosen key goes into the record as its id and direction, and a point read from that record
// chooses it again, with that direction, once it is bound after the load.
TEST_F(SortKeyTest, TheRecordCarriesTheChosenKeyBackThroughALoad) {
    CZovEdizSession* session = Session(SortKeyRules(kSortKeysView, kKeys));
    ASSERT_NE(session, nullptr);
    TestPoint saved(session);
    saved.SetViewPointId(kSortKeysView);
    TextList names;
    IdList orders;
    saved.GetSortKey(&names, &orders);
    unsigned short index = 2, ascending = 0; // K3, which the dictionary offers descending
    saved.SetSortIndexInfo(index, ascending);
    const std::string record = SavedRecord(saved, dir_.Path("point.lapo"));
    EXPECT_NE(record.find("\n0\n103\n0\n"), std::string::npos);

    TestPoint loaded;
    LoadRecord(loaded, dir_.Path("point.lapo"), record);
    EXPECT_EQ(loaded.LoadedSortFlag(), 0);
    EXPECT_EQ(loaded.LoadedSortKey(), 103u);
    EXPECT_EQ(loaded.LoadedSortOrder(), 0u);
    EXPECT_EQ(loaded.Initialize(session, nullptr), 1);
    EXPECT_EQ(loaded.SortIndex(), 2);
    EXPECT_EQ(Values(loaded.SortKeyOrders()), (Numbers{0, 0, 0}));
    unsigned long id = 0, direction = 0;
    EXPECT_EQ(loaded.GetSortInfo(&id, &direction), 1);
    EXPECT_EQ(id, 103u);
    EXPECT_EQ(direction, 1u);
}

} // namespace
} // namespace lumo::testing
