// The category state of a control point: the fetch from the dictionary on a session logged on to the
// analysis-server peer (once, with its results and limits, places or flags by the operation, labels
// into every display column), the all-value point without a route, the state read and replaced, the
// places and flags made from each other, the drill-down state, and the condition text of a display
// column built on them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adminpoint_session_test_support.h"
#include "mfc_types.h"

namespace lumo::testing {
namespace {

using IdList = CControlPoint::IdList;
using WordList = CControlPoint::WordList;
using PtrList = CControlPoint::PtrList;
using Places = std::vector<unsigned long>;

constexpr uint32_t kView = 21;
constexpr uint32_t kAllValueView = 30;
constexpr unsigned long kHidden = ZOV_HIDDEN_PLACE;
constexpr unsigned long kHidden2 = ZOV_HIDDEN_PLACE2;

// Four shops: column 0 their codes, column 1 their names.
const std::vector<DictCategory> kShops = {
    {11, 0, {"S1", "Ginza"}}, {12, 1, {"S2", "Umeda"}}, {13, 2, {"S3", "Tenjin"}}, {14, 0, {"S4", "Sakae"}}};

class CategoryTest : public PointSessionTest {
protected:
    // A point of view kView with the code column (id 0, type 2) and the name column (id 1, type 1),
    // the name column its master.
    void Bind(TestPoint& point) {
        point.SetViewPointId(kView);
        point.AddColumn(0, 2);
        point.AddColumn(1, 1);
        point.Master() = 1;
    }
};

TEST_F(CategoryTest, AFetchAsksOnceAndFillsIdsKindsPlacesAndTheLabelsOfEveryColumn) {
    CZovEdizSession* session = Session(CategoryRules(kView, {0, 1}, kShops));
    ASSERT_NE(session, nullptr);
    TestPoint point(session);
    Bind(point);
    IdList order;
    PtrList labels;
    LUMCString key;
    ASSERT_EQ(point.GetCategoryInfo(&order, &labels, 1, 0, key, 0), 1) << session->GetServerMessage();
    EXPECT_EQ(Values(order), (Places{0, 1, 2, 3}));
    EXPECT_EQ(Labels(labels), (std::vector<std::string>{"Ginza", "Umeda", "Tenjin", "Sakae"}));
    EXPECT_EQ(Values(point.Ids()), (Places{11, 12, 13, 14}));
    EXPECT_EQ(Values(point.Kinds()), (Places{1, 2, 2, 1}));
    EXPECT_EQ(point.Flags().GetSize(), 0);
    EXPECT_EQ(Texts(point.Column(0)->GetLabel()), (std::vector<std::string>{"S1", "S2", "S3", "S4"}));
    EXPECT_EQ(point.GetInfoFlag() & 1, 1);
    EXPECT_EQ(Asked(kOpOpenCategory), 1u);

    // Ids held: a reload hands out what is held, and so does a call without reload.
    point.Places().SetAt(0, kHidden);
    for (int reload : {1, 0}) {
        ASSERT_EQ(point.GetCategoryInfo(&order, &labels, reload, 0, key, 0), 1);
        EXPECT_EQ(Values(order), (Places{kHidden, 1, 2, 3}));
    }
    IdList ids;
    ASSERT_EQ(point.GetCategoryInfo(5, &ids, &order, 1, 0, key, 0), 1);
    EXPECT_EQ(Values(ids), (Places{11, 12, 13, 14}));
    EXPECT_EQ(Asked(kOpOpenCategory), 1u);

    // Once the ids are reset, a reload asks again and every category is shown anew.
    point.ResetCateID();
    ASSERT_EQ(point.GetCategoryInfo(&order, &labels, 1, 0, key, 0), 1);
    EXPECT_EQ(Values(order), (Places{0, 1, 2, 3}));
    EXPECT_EQ(Asked(kOpOpenCategory), 2u);
}

TEST_F(CategoryTest, AConditionFetchGivesEveryCategoryTheFlagOfTheModeAndNoPlaces) {
    CZovEdizSession* session = Session(CategoryRules(kView, {0, 1}, kShops));
    ASSERT_NE(session, nullptr);
    const struct {
        int mode;
        unsigned long flag;
    } cases[] = {{0, 0}, {2, 1}};
    for (const auto& c : cases) {
        TestPoint point(session);
        Bind(point);
        point.Places().Add(7);
        IdList ids;
        WordList flags;
        PtrList labels;
        LUMCString key;
        ASSERT_EQ(point.GetCondInfo(&ids, &flags, &labels, 1, c.mode, key, 0), 1) << c.mode;
        EXPECT_EQ(Values(flags), Places(4, c.flag)) << c.mode;
        EXPECT_EQ(Values(ids), (Places{11, 12, 13, 14}));
        EXPECT_EQ(Labels(labels).at(3), "Sakae");
        EXPECT_EQ(point.Places().GetSize(), 0) << c.mode;
    }
    // Ids held without flags (as after a places fetch): the flags are made by the mode.
    TestPoint point(session);
    Bind(point);
    point.HoldCategories(2);
    point.Flags().RemoveAll();
    IdList ids;
    WordList flags;
    PtrList labels;
    LUMCString key;
    ASSERT_EQ(point.GetCondInfo(3, &ids, &flags, &labels, 1, 2, key, 0), 1);
    EXPECT_EQ(Values(flags), (Places{1, 1}));
    EXPECT_EQ(Asked(kOpOpenCategory), 2u);
}

// The dictionary's failures as the fetch's results; ids and kinds emptied, places kept, outputs
// empty, and the request recorded in the fetched bit.
TEST_F(CategoryTest, EveryFailureOfTheRequestIsItsOwnResultAndLeavesNoIds) {
    const struct {
        const char* what;
        std::string rules;
        long limit;
        int result;
    } cases[] = {
        {"server error", CategoryFailureRule(kView), 10, QDEL_RC_ERR},
        {"more than the limit", CategoryRules(kView, {0, 1}, kShops), 3, QDEL_RC_MAXOVER},
        {"no category", CategoryRules(kView, {0, 1}, {}, 0), 10, QDEL_RC_ZERO},
        {"limit 0", CategoryRules(kView, {0, 1}, kShops), 0, QDEL_RC_ERR_PARAM},
    };
    for (const auto& c : cases) {
        CZovEdizSession* session = Session(c.rules);
        ASSERT_NE(session, nullptr);
        TestPoint point(session);
        Bind(point);
        point.Places().Add(5);
        IdList order;
        order.Add(9);
        PtrList labels;
        LUMCString key;
        EXPECT_EQ(point.GetCategoryInfo(c.limit, &order, &labels, 1, 0, key, 0), c.result) << c.what;
        EXPECT_EQ(point.Ids().GetSize(), 0) << c.what;
        EXPECT_EQ(point.Kinds().GetSize(), 0) << c.what;
        EXPECT_EQ(Values(point.Places()), (Places{5})) << c.what;
        EXPECT_EQ(order.GetSize() + labels.GetSize(), 0) << c.what;
        EXPECT_EQ(point.GetInfoFlag() & 1, 1) << c.what;
    }
}

// A display column without labels fetches them through its control point; once it holds them it
// asks nothing, and the limited form gives the point's failure.
TEST_F(CategoryTest, AColumnWithoutLabelsFetchesThemThroughItsControlPoint) {
    CZovEdizSession* session = Session(CategoryRules(kView, {0, 1}, kShops));
    ASSERT_NE(session, nullptr);
    TestPoint point(session);
    Bind(point);
    CQDELDisprayColObjectNew* codes = point.Column(0);
    PtrList labels;
    LUMCString key;
    EXPECT_EQ(codes->GetLabel(0L, &labels, 1, 0, key, 0), QDEL_RC_ERR_PARAM);
    EXPECT_EQ(labels.GetSize(), 0);
    EXPECT_EQ(codes->GetLabel(&labels, 1, 0, key, 0), 1);
    EXPECT_EQ(Labels(labels), (std::vector<std::string>{"S1", "S2", "S3", "S4"}));
    EXPECT_EQ(Values(point.Places()), (Places{0, 1, 2, 3}));
    CPtrArray mfcLabels;
    CString mfcKey;
    EXPECT_EQ(point.Column(1)->GetLabel(10L, &mfcLabels, 1, 0, mfcKey, 0), 1);
    ASSERT_EQ(mfcLabels.GetSize(), 4);
    EXPECT_STREQ(static_cast<const char*>(mfcLabels.GetAt(1)), "Umeda");
    EXPECT_EQ(Asked(kOpOpenCategory), 1u);
}

// An all-value point asks through its first route: without one the places fetch asks nothing, while
// the condition fetch uses the plain request of the view point.
TEST_F(CategoryTest, AnAllValuePointWithoutARouteFetchesNoPlacesButConditions) {
    CZovEdizSession* session = Session(CategoryRules(kAllValueView, {0, 1}, kShops));
    ASSERT_NE(session, nullptr);
    TestPoint point(session);
    Bind(point);
    point.SetViewPointId(kAllValueView);
    IdList order;
    PtrList labels;
    LUMCString key;
    EXPECT_EQ(point.GetCategoryInfo(&order, &labels, 1, 0, key, 0), QDEL_RC_ERR);
    EXPECT_EQ(Asked(kOpOpenCategory), 0u);
    EXPECT_EQ(point.GetInfoFlag() & 1, 0);

    IdList ids;
    WordList flags;
    EXPECT_EQ(point.GetCondInfo(&ids, &flags, &labels, 1, 0, key, 0), 1);
    EXPECT_EQ(Values(ids), (Places{11, 12, 13, 14}));
    EXPECT_EQ(Asked(kOpOpenCategory), 1u);
}

TEST(CategoryState, PlacesAndFlagsAreMadeFromEachOtherOnlyWhenTheOtherIsMissing) {
    const struct {
        Places places;
        Places flags;
        Places placesAfter;
        Places flagsAfter;
    } cases[] = {
        {{}, {1, 0, 1}, {0, kHidden, 1}, {1, 0, 1}},                     // CopyToCate
        {{2, kHidden, kHidden2}, {}, {2, kHidden, kHidden2}, {1, 0, 1}}, // CopyToCond
        {{4}, {1, 0}, {4}, {1, 0}},                                      // both present: nothing
    };
    for (const auto& c : cases) {
        TestPoint point;
        for (unsigned long p : c.places)
            point.Places().Add(p);
        for (unsigned long f : c.flags)
            point.Flags().Add(static_cast<unsigned short>(f));
        point.CopyToCate();
        point.CopyToCond();
        EXPECT_EQ(Values(point.Places()), c.placesAfter);
        EXPECT_EQ(Values(point.Flags()), c.flagsAfter);
    }
}

TEST(CategoryState, ReadingAndReplacingTheStateAndTheAutomaticOrder) {
    TestPoint point;
    WordList flags, kinds;
    IdList order, ids;
    flags.Add(1);
    order.Add(kHidden2);
    ids.Add(40);
    kinds.Add(2);
    unsigned short master = 3;
    EXPECT_EQ(point.SetCategory(flags, order, ids, kinds, master), 1);
    EXPECT_EQ(point.SortAuto(), 0);

    WordList flagsOut, kindsOut;
    IdList orderOut, idsOut;
    orderOut.Add(99);
    unsigned short masterOut = 0;
    EXPECT_EQ(point.GetCategory(&flagsOut, &orderOut, &idsOut, &kindsOut, &masterOut), 1);
    EXPECT_EQ(Values(orderOut), (Places{kHidden2}));
    EXPECT_EQ(Values(idsOut), (Places{40}));
    EXPECT_EQ(Values(kindsOut), (Places{2}));
    EXPECT_EQ(masterOut, 3);

    // GetOrder inserts in front of what the caller holds; its MFC form gives the places alone.
    IdList held;
    held.Add(9);
    EXPECT_EQ(point.GetOrder(&held), 1);
    EXPECT_EQ(Values(held), (Places{kHidden2, 9}));
    CDWordArray mfcOrder;
    mfcOrder.Add(9);
    EXPECT_EQ(point.GetOrder(&mfcOrder), 1);
    ASSERT_EQ(mfcOrder.GetSize(), 1);
    EXPECT_EQ(mfcOrder.GetAt(0), kHidden2);

    // Flags leave the automatic order as it is; places turn it off.
    point.SetSortAuto(1);
    point.SetCondInfo(flags);
    EXPECT_EQ(point.GetSortAuto(), 1);
    CDWordArray places;
    places.Add(0);
    EXPECT_EQ(point.SetCategoryInfo(places), 1);
    EXPECT_EQ(point.GetSortAuto(), 0);
    EXPECT_EQ(Values(point.Places()), (Places{0}));
}

TEST(CategoryState, DrillingKeepsOneCategoryAndRelabelsTheColumnsByType) {
    TestPoint bare;
    bare.HoldCategories(2);
    bare.SetCategoryForDrilling(7, LUMCString("code"), LUMCString("name"));
    EXPECT_EQ(Values(bare.Ids()), (Places{1, 2}));

    const struct {
        unsigned short type;
        std::vector<std::string> first, second;
    } cases[] = {
        {3, {"code"}, {"name"}},   // every column, the master's with text2
        {1, {"code"}, {"x", "y"}}, // only the first column
    };
    for (const auto& c : cases) {
        TestPoint point;
        point.SetPointType(c.type);
        point.AddColumn(0, 2, {"a", "b"});
        point.AddColumn(1, 1, {"x", "y"});
        point.Master() = 1;
        point.HoldCategories(2);
        point.SetCategoryForDrilling(7, LUMCString("code"), LUMCString("name"));
        EXPECT_EQ(Values(point.Ids()), (Places{7}));
        EXPECT_EQ(Values(point.Places()), (Places{0}));
        EXPECT_EQ(Values(point.Flags()), (Places{1}));
        EXPECT_EQ(Values(point.Kinds()), (Places{1}));
        EXPECT_EQ(point.GetInfoFlag() & 1, 1);
        EXPECT_EQ(Texts(point.Column(0)->GetLabel()), c.first) << c.type;
        EXPECT_EQ(Texts(point.Column(1)->GetLabel()), c.second) << c.type;
    }
}

// ---- The condition text of a display column ----------------------------------------------------

class ConditionTextTest : public PointSessionTest {};

TEST_F(ConditionTextTest, TheHeadingAndTheChosenLabelsOrTheCatalogueTextOfTheMode) {
    CZovEdizSession* session = Session();
    ASSERT_NE(session, nullptr);
    TestPoint point(session);
    CQDELDisprayColObjectNew* column = point.AddColumn(0, 1, {"A", "B ", "C"}, "Head");
    point.HoldCategories(3);
    point.Flags().SetAt(0, 1);
    point.Flags().SetAt(1, 1);
    LUMCString text;
    column->GetFootString(&text, 100, false);
    EXPECT_EQ(text.bytes(), "Head: A, B");

    const struct {
        int mode;
        bool ignore;
        std::string text;
    } cases[] = {
        {1, false, std::string("Head: ") + kAllButText},
        {2, false, std::string("Head: ") + kNoneText},
        {1, true, "Head: A, B"},
    };
    for (const auto& c : cases) {
        point.SetCondMode(c.mode);
        column->GetFootString(&text, 100, c.ignore);
        EXPECT_EQ(text.bytes(), c.text) << c.mode;
    }
    EXPECT_EQ(Asked(kOpOpenCategory), 0u);
}

TEST_F(ConditionTextTest, ALongTextIsCutOnACharacterBoundaryWithAMark) {
    CZovEdizSession* session = Session();
    ASSERT_NE(session, nullptr);
    const struct {
        std::string label;
        int maximum;
        std::string text;
    } cases[] = {
        // "H: " and a 117-byte label: 14 bytes kept.
        {std::string(117, 'x'), 20, "H: " + std::string(11, 'x') + " ..."},
        // The 14th byte is the lead byte of a Shift_JIS character: the character stays whole.
        {std::string(10, 'x') + "\x93\xfa\x96\x7b" + std::string(20, 'y'), 20,
         "H: " + std::string(10, 'x') + "\x93\xfa ..."},
    };
    for (const auto& c : cases) {
        TestPoint point(session);
        CQDELDisprayColObjectNew* column = point.AddColumn(0, 1, {c.label}, "H");
        point.HoldCategories(1);
        point.Flags().SetAt(0, 1);
        LUMCString text;
        column->GetFootString(&text, c.maximum, false);
        EXPECT_EQ(text.bytes(), c.text);
    }
}

} // namespace
} // namespace lumo::testing
