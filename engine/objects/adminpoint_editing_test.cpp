// Category editing of a control point by label: moving and hiding with the renumbering of the other
// places, conditions on and off, resetting all, the n-th category of a kind, whether a condition is
// set, the condition true/false mode with its trace records and server version, and the masking
// decision on a session logged on to the analysis-server peer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adminpoint_session_test_support.h"

namespace lumo::testing {
namespace {

using Places = std::vector<unsigned long>;

// A hidden category keeps one of these two markers in its slot instead of a position, so shown
// places run from 0 without counting hidden ones. The two markers are distinct kinds: disp 1 in an
// edit writes the first, disp 2 the second.
constexpr unsigned long kEditHidden = ZOV_HIDDEN_PLACE;
constexpr unsigned long kEditHidden2 = ZOV_HIDDEN_PLACE2;
// These numbers select the trace records of one function through Records(); they are compared with
// nothing else.
constexpr unsigned kChangeCategory = 3013;
constexpr unsigned kGetCondTrueFalse = 3072;
constexpr unsigned kSetCondTrueFalse = 3073;
constexpr unsigned kGetCategory2 = 3078;
constexpr unsigned kInitializeCategory = 3089;

// Categories A, B, C, D at places 0 to 3 with the labels "A" to "D" in the type-1 column (master 1
// of a type-3 point, master 0 of a type-4 one) and "a" to "d" in the type-2 column behind it.
void Abcd(TestPoint& point, unsigned short type = 3) {
    point.SetPointType(type);
    point.AddColumn(0, 1, {"A", "B", "C", "D"});
    point.AddColumn(1, 2, {"a", "b", "c", "d"});
    // After this the places are 0 to 3 and the condition flags are 0; tests that expect an
    // untouched category to keep those values depend on it.
    point.HoldCategories(4);
}

// A renumbering move closes the gap at the old place and opens one at the new. From {0, 1, 2, 3},
// C to 0 gives {1, 2, 0, 3}; hiding A, then at place 1, pulls B and D down by one and leaves C at
// 0, so the result is {hidden, 1, 0, 2}. Markers of other hidden categories are not touched.
TEST(CategoryEditing, MovingAndHidingRenumbersTheOtherShownCategories) {
    struct Edit {
        const char* label;
        // 0 shows the category, 1 and 2 hide it with the first or second marker; the rows that
        // hide pass order 0.
        int disp;
        // Wanted place, clamped when renumbering: 99 with three others shown becomes 3, 4 with
        // none shown becomes 0, and -4 becomes 0.
        int order;
        // When false the order is written with no shift of the others, so two categories can share
        // a place: D set to 1 leaves B at 1 as well.
        bool renumber;
    };
    const struct {
        const char* what;
        Places start;
        std::vector<Edit> edits;
        Places places;
    } cases[] = {
        {"C to the front, then A hidden", {0, 1, 2, 3}, {{"C", 0, 0, true}, {"A", 1, 0, true}}, {kEditHidden, 1, 0, 2}},
        {"B behind D", {0, 1, 2, 3}, {{"B", 0, 3, true}}, {0, 3, 1, 2}},
        {"a hidden one shown at 99 after place 2", {0, 1, 2, kEditHidden2}, {{"D", 0, 99, true}}, {0, 1, 2, 3}},
        {"a hidden one shown in front", {kEditHidden, 0, 1, 2}, {{"A", 0, 0, true}}, {0, 1, 2, 3}},
        {"the first shown one among hidden ones",
         {kEditHidden, kEditHidden, kEditHidden2, kEditHidden},
         {{"C", 0, 4, true}},
         {kEditHidden, kEditHidden, 0, kEditHidden}},
        {"hidden as the other kind", {kEditHidden, 0, 1, 2}, {{"A", 2, 0, true}}, {kEditHidden2, 0, 1, 2}},
        {"D hidden as the second kind", {0, 1, 2, 3}, {{"D", 2, 0, true}}, {0, 1, 2, kEditHidden2}},
        {"without renumbering the order is written as given", {0, 1, 2, 3}, {{"D", 0, 1, false}}, {0, 1, 2, 1}},
        {"a place below the first is the first", {0, 1, 2, 3}, {{"C", 0, -4, true}}, {1, 2, 0, 3}},
    };
    for (const auto& c : cases) {
        TestPoint point;
        Abcd(point);
        // Overwrites the places 0 to 3 that Abcd set up, so a row can start with hidden
        // categories.
        for (size_t i = 0; i < c.start.size(); ++i)
            point.Places().SetAt(static_cast<int>(i), c.start[i]);
        // Edits of a row run on the same point, each starting from the places the one before left.
        for (const Edit& e : c.edits)
            point.ChangeCategory2Inside(LUMCString(e.label), 1, e.disp, e.order, e.renumber);
        EXPECT_EQ(Values(point.Places()), c.places) << c.what;
        // Editing by hand must leave automatic order off, since a later category edit would
        // otherwise be refused.
        EXPECT_EQ(point.SortAuto(), 0) << c.what;
    }
}

// Two categories under one label: the move takes the last of them, the place set without
// renumbering the first.
TEST(CategoryEditing, ADoubledLabelMovesTheLastAndSetsTheFirst) {
    const struct {
        const char* what;
        int disp;
        int order;
        bool renumber;
        Places places;
    } cases[] = {
        {"shown in front", 0, 0, true, {1, 2, 3, 0}},
        {"hidden", 1, 0, true, {0, 1, 2, kEditHidden}},
        {"placed without renumbering", 0, 3, false, {0, 3, 2, 3}},
    };
    // The label B sits at indexes 1 and 3. Moving it to the front takes index 3 and shifts the
    // rest up, giving {1, 2, 3, 0}; setting place 3 without renumbering writes index 1, giving {0,
    // 3, 2, 3}.
    for (const auto& c : cases) {
        TestPoint point;
        point.SetPointType(3);
        point.AddColumn(0, 1, {"A", "B", "C", "B"});
        point.HoldCategories(4);
        point.ChangeCategory2Inside(LUMCString("B"), 1, c.disp, c.order, c.renumber);
        EXPECT_EQ(Values(point.Places()), c.places) << c.what;
    }
}

class TracedEditing : public TracedTest {};

TEST_F(TracedEditing, AMoveToTheSamePlaceChangesNothingAndSaysSo) {
    TestPoint point;
    Abcd(point);
    // B already stands at place 1, so the call ends early, without an error and with a single
    // record.
    point.ChangeCategory2Inside(LUMCString("B"), 1, 0, 1, true);
    EXPECT_EQ(Values(point.Places()), (Places{0, 1, 2, 3}));
    const auto records = Records({kChangeCategory});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, 2u); // the END_FUNCTION record
    EXPECT_EQ(records[0].text, "Change to same place");
}

TEST(CategoryEditing, EditsAreRefusedBeforeAnythingChanges) {
    // Runs one edit and returns the code it raised, -1 meaning it was accepted. Places and flags
    // are compared just for refused edits, because an accepted one is expected to change them.
    const auto refusal = [](TestPoint& point, auto&& edit) {
        const Places before = Values(point.Places());
        const Places flagsBefore = Values(point.Flags());
        const int code = RaisedBy(edit).code;
        if (code != -1) {
            EXPECT_EQ(Values(point.Places()), before);
            EXPECT_EQ(Values(point.Flags()), flagsBefore);
        }
        return code;
    };
    const struct {
        const char* what;
        unsigned short type;
        int sortAuto;
        bool holdCategories;
        const char* label;
        int master;
        int category;  // expected code of ChangeCategory2Inside
        int condition; // of ChangeCondition2Inside
    } cases[] = {
        {"an edit under automatic order", 3, 1, true, "A", 1, 23, -1},
        {"no categories", 3, 0, false, "A", 1, 23, 23},
        {"no column for master 2", 3, 0, true, "a", 2, 23, 23},
        {"an unknown label", 3, 0, true, "E", 1, 23, 23},
        {"a label of another column", 3, 0, true, "a", 1, 23, 23},
        {"a time point takes condition edits", 5, 0, true, "a", 0, 19, -1},
        {"type 6", 6, 0, true, "A", 1, 19, 19},
        {"type 11", 11, 0, true, "A", 1, 19, 19},
    };
    for (const auto& c : cases) {
        TestPoint point;
        point.SetPointType(c.type);
        // The type-2 column is put first, so master 1 on type 3 has to find its column by type and
        // not by position in the list. That is why "a" with master 1 is unknown although the point
        // has that label.
        point.AddColumn(0, 2, {"a", "b"});
        point.AddColumn(1, 1, {"A", "B"});
        // Without held categories a label that exists in the column is still refused with 23.
        if (c.holdCategories)
            point.HoldCategories(2);
        point.SetSortAuto(c.sortAuto);
        // Both edits share one point. The category edit is refused in every row, so the condition
        // edit below starts from the untouched state.
        EXPECT_EQ(refusal(point, [&] { point.ChangeCategory2Inside(LUMCString(c.label), c.master, 1, 0, true); }),
                  c.category)
            << c.what;
        EXPECT_EQ(refusal(point, [&] { point.ChangeCondition2Inside(LUMCString(c.label), c.master, 3); }), c.condition)
            << c.what;
    }
}

TEST(CategoryEditing, ConditionsAreSetAndClearedByLabel) {
    TestPoint point;
    Abcd(point, 4);
    // Automatic order blocks place edits but not condition edits, which do not depend on the
    // order.
    point.SetSortAuto(1);
    // 3 sets the flag and 4 clears it, so D ends at 0 after both. The value 7 given for A raises
    // nothing and leaves its flag at 0.
    point.ChangeCondition2Inside(LUMCString("B"), 0, 3);
    point.ChangeCondition2Inside(LUMCString("D"), 0, 3);
    point.ChangeCondition2Inside(LUMCString("D"), 0, 4);
    point.ChangeCondition2Inside(LUMCString("A"), 0, 7);
    EXPECT_EQ(Values(point.Flags()), (Places{0, 1, 0, 0}));
    EXPECT_EQ(point.SortAuto(), 1);
}

TEST_F(TracedEditing, ResettingAllAndTheLabelOfTheNthCategoryOfAKind) {
    TestPoint point;
    Abcd(point, 4);
    point.InitializeCategory(2);
    EXPECT_EQ(Values(point.Places()), Places(4, kEditHidden2));
    LUMCString out("old");
    // The order counts from 0 within the chosen kind: with all four hidden as the second kind,
    // order 1 is B.
    point.GetCategory2(0, 2, 1, &out);
    EXPECT_EQ(out.bytes(), "B");

    // Places are now {hidden2, hidden2, 0, hidden} and flags {0, 1, 0, 1}, so every kind has at
    // least one member. Locate 0 is shown, 1 and 2 the two hidden kinds, 3 a set condition and 4 a
    // clear one. Order 1 of locate 4 skips B and gives C, as A and C are the clear ones.
    point.Places().SetAt(2, 0);
    point.Places().SetAt(3, kEditHidden);
    point.Flags().SetAt(1, 1);
    point.Flags().SetAt(3, 1);
    const struct {
        int locate;
        int order;
        const char* label;
    } found[] = {{0, 0, "C"}, {1, 0, "D"}, {2, 0, "A"}, {2, 1, "B"}, {3, 1, "D"}, {4, 1, "C"}};
    for (const auto& f : found) {
        point.GetCategory2(0, f.locate, f.order, &out);
        EXPECT_EQ(out.bytes(), f.label) << f.locate << " " << f.order;
    }
    // Read before the refused calls below, so that the last record belongs to the final successful
    // lookup.
    const auto ends = Records({kGetCategory2});
    ASSERT_GE(ends.size(), 3u);
    EXPECT_EQ(ends.back().text, "r1 category:C");

    // No such category, master 1 of a type-4 point, an unknown locate, automatic order: 20.
    const struct {
        int master, locate, order;
        int sortAuto;
    } refused[] = {{0, 0, 1, 0}, {0, 3, 2, 0}, {1, 0, 0, 0}, {0, 5, 0, 0}, {0, 0, 0, 1}, {0, 2, 0, 1}, {2, 3, 0, 0}};
    for (const auto& r : refused) {
        // Set for each row because the value stays on the point; the last row leaves automatic
        // order off again.
        point.SetSortAuto(r.sortAuto);
        EXPECT_EQ(RaisedBy([&] { point.GetCategory2(r.master, r.locate, r.order, &out); }).code, 20)
            << r.master << " " << r.locate << " " << r.order;
    }
    point.SetSortAuto(1);
    point.GetCategory2(0, 3, 0, &out); // conditions are read under automatic order
    EXPECT_EQ(out.bytes(), "B");

    // Resets work while automatic order is still on, unlike edits by label. Target 3 sets every
    // flag, target 1 hides every category with the first marker, and 5 is refused with 19.
    point.InitializeCategory(3);
    EXPECT_EQ(Values(point.Flags()), Places(4, 1));
    point.InitializeCategory(1);
    EXPECT_EQ(Values(point.Places()), Places(4, kEditHidden));
    EXPECT_EQ(RaisedBy([&] { point.InitializeCategory(5); }).code, 19);
    TestPoint empty;
    // A point without categories is no error for a reset: it returns after a record saying so,
    // whereas GetCategory2 on the same point raises 20.
    empty.InitializeCategory(4);
    const auto resets = Records({kInitializeCategory});
    ASSERT_FALSE(resets.empty());
    EXPECT_EQ(resets.back().text, "no category.");
    EXPECT_EQ(resets.front().text, "target:2");
    EXPECT_EQ(RaisedBy([&] { empty.GetCategory2(0, 0, 0, &out); }).code, 20);
}

// Types 6, 11 and 12 count as having a condition even with no flag held. Types 3 and 5 go by the
// flags, and types 2 and 7 report none although a flag is set.
TEST(CategoryEditing, WhetherAConditionIsSetGoesByType) {
    const struct {
        unsigned short type;
        bool withFlag;
        bool set;
    } cases[] = {{12, false, true}, {6, false, true},  {11, false, true}, {3, true, true},
                 {5, true, true},   {3, false, false}, {2, true, false},  {7, true, false}};
    for (const auto& c : cases) {
        TestPoint point;
        point.SetPointType(c.type);
        if (c.withFlag)
            point.Flags().Add(1);
        EXPECT_EQ(point.IsSetCondition(), c.set) << c.type;
    }
}

class ConditionModeTest : public PointSessionTest {};

TEST_F(ConditionModeTest, TheModeIsStoredAndRestoredOnAServerThatKnowsIt) {
    CZovEdizSession* session = Session();
    ASSERT_NE(session, nullptr);
    TestPoint point(session);
    point.SetCondMode(2);
    // 4 and 3 are commands rather than modes. The mode 2 in force before the 4 is overwritten by
    // 0, and the 3 brings it back.
    point.SetCondTrueFalse(4);
    point.SetCondTrueFalse(0);
    EXPECT_EQ(point.GetCondTrueFalse(), 0);
    point.SetCondTrueFalse(3);
    EXPECT_EQ(point.GetCondTrueFalse(), 2);
    EXPECT_EQ(point.CondTrueFalseSaved(), 2);
    // Values outside the accepted range are refused with 38 and leave the current mode at 2.
    EXPECT_EQ(RaisedBy([&] { point.SetCondTrueFalse(5); }).code, 38);
    EXPECT_EQ(RaisedBy([&] { point.SetCondTrueFalse(-1); }).code, 38);
    EXPECT_EQ(point.GetCondTrueFalse(), 2);

    const auto sets = Records({kSetCondTrueFalse});
    ASSERT_GE(sets.size(), 3u);
    EXPECT_EQ(sets[0].text, "iTrueFalse = 4");
    // The first record of a call is written with no session yet; the next one carries the session
    // pointer.
    EXPECT_EQ(sets[0].session, TracePointer(nullptr));
    EXPECT_EQ(sets[1].session, TracePointer(session));
    const auto gets = Records({kGetCondTrueFalse});
    ASSERT_FALSE(gets.empty());
    EXPECT_EQ(gets.back().text, "m_iCond_TrueFalse = 2");

    // The version is checked for an otherwise valid value too: 1 is refused with 82 and the mode
    // stays 2.
    session->SetServerVersion(21);
    EXPECT_EQ(RaisedBy([&] { point.SetCondTrueFalse(1); }).code, 82);
    EXPECT_EQ(point.GetCondTrueFalse(), 2);
}

// ---- Masking -------------------------------------------------------------------------------------

constexpr uint32_t kMaskView = 24;

// Builds two scripted answers: one reports the given authority, the other replies ON to the
// masking query. Masking is therefore on in every session made from it, and the authority alone
// decides whether headings matter.
std::string MaskingServer(uint32_t authority) {
    return "[answer whoamimask]\nfunc = 0x99999999\nop = 3001\nblock = 340\ni16 = 34 1\nu32 = 324 " +
           std::to_string(authority) +
           "\ntext = 328 alice\n"
           "[answer datamaskingon]\nfunc = 0x99999999\nop = 3299\nmatch = 324 \"QD_DATAMASKING\\0\"\nblock = 584\n"
           "text = 324 ON\n";
}

class MaskModeTest : public PointSessionTest {};

TEST_F(MaskModeTest, AnAuthorisedUserSeesLabelsWithoutAnyRequestAndTheDecisionIsKept) {
    // The heading carries the mark that would mask the point under authority 2, so a result of 2
    // here shows that the authority wins.
    CZovEdizSession* session = Session(MaskingServer(1) + DisplayColumnRules(kMaskView, {{0, 0, "#Mcode"}}));
    ASSERT_NE(session, nullptr);
    TestPoint point(session);
    // Must equal the view id the column rules are built for, or the scripted headings would not
    // belong to this point.
    point.SetViewPointId(kMaskView);
    EXPECT_EQ(point.GetMaskMode(session), 2);
    // With a null session the answer can come just from the decision kept on the point.
    EXPECT_EQ(point.GetMaskMode(nullptr), 2);
    EXPECT_EQ(point.MaskMode(), 2);
    EXPECT_EQ(Asked(kOpDisplayColumns) + Asked(kOpDescription), 0u);
}

TEST_F(MaskModeTest, AMaskingServerMasksAPointWhoseHeadingCarriesTheMark) {
    const struct {
        const char* what;
        std::vector<DictColumn> columns;
        std::string description;
        int mode;
    } cases[] = {
        {"a column heading with the mark", {{0, 0, "Code"}, {1, 0, "#Mname"}}, "Shop", 3},
        {"a heading beginning with an asterisk", {{0, 0, "Code"}}, "*Shop", 3},
        {"no heading with either", {{0, 0, "Code"}, {1, 0, "M#"}}, "Shop", 2},
    };
    // Mode 3 is masked, 2 is not. The mark is found in the second column as well as the first, the
    // asterisk is looked for in the description, and "M#" shows that the order of the two
    // characters counts.
    for (const auto& c : cases) {
        CZovEdizSession* session = Session(MaskingServer(2) + DisplayColumnRules(kMaskView, c.columns) +
                                           DescriptionRule(kMaskView, c.description));
        ASSERT_NE(session, nullptr);
        TestPoint point(session);
        point.SetViewPointId(kMaskView);
        EXPECT_EQ(point.GetMaskMode(session), c.mode) << c.what;
        EXPECT_EQ(Asked(kOpDisplayColumns), 1u) << c.what;
        // The second call must return the kept decision: the count of column requests stays at 1.
        EXPECT_EQ(point.GetMaskMode(session), c.mode) << c.what;
        EXPECT_EQ(Asked(kOpDisplayColumns), 1u) << c.what;
    }
}

} // namespace
} // namespace lumo::testing
