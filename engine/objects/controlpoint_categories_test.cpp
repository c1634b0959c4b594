// The categories of a control point through its public interface, on real control point objects
// whose categories are set directly: the place moves of ChangeCategory (renumbering, hidden
// categories shown again, orders past the end, the own place), their refusals (nothing stored), the
// automatic order, label matching with and without the trim of trailing double-byte blanks, reading
// by locate, condition changes, the order kind, the condition text and the trace records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "adminpoint_session_test_support.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "objects/controlpoint.h"
#include "objects/displaytime.h"
#include "objects/docpage.h"
#include "objects/timepoint.h"
#include "objects_test_support.h"

namespace {

using lumo::testing::Raised;
using lumo::testing::RaisedBy;
using lumo::testing::TestPoint;
using lumo::testing::Values;
using IdList = CControlPoint::IdList;
using WordList = CControlPoint::WordList;

// Numbers under which the traced methods file their records. Texts() takes one of them, so a test
// reads the records of a single method even when others have traced in between.
constexpr unsigned kGetCategoryNumber = 3010;
constexpr unsigned kGetCategory = 3011;
constexpr unsigned kChangeCategory = 3013;
constexpr unsigned kChangeCondition = 3014;
constexpr unsigned kGetConditionString = 3075;
constexpr unsigned kGetLoadedCategoryNumber = 3085;

// Hidden markers share the array with the places: 0 and up is a position among the shown
// categories, a negative value means not shown. An order of -1 let through unchecked would
// therefore read as this marker.
constexpr std::int64_t H1 = -1; // hidden, kind 1
constexpr std::int64_t H2 = -2; // hidden, kind 2
// The double-byte blank of Shift_JIS, two bytes long. Its second byte 0x40 is an "@" when it
// stands alone, so a blank can only be recognised by knowing where a character starts.
const std::string kWideBlank = "\x81\x40";

// A control point of dictionary type `type` whose categories carry `labels` in a column of kind 2
// and the same labels with "m" in front in a master column of kind 1 (first when `codeFirst`), and
// which counts what is stored.
class CategoryPoint : public TestPoint {
public:
    // With the defaults the point has three categories at places 0, 1, 2 and condition flags of 0;
    // several tests rely on that start without setting it.
    explicit CategoryPoint(std::vector<std::string> labels = {"A", "B", "C"}, unsigned short type = 4,
                           bool codeFirst = false) {
        SetData(21, LUMCString("Shop"), 1, type, type);
        std::vector<std::string> master;
        // The prefix keeps the two label sets disjoint: "A" is found only through the name column
        // and "mA" only through the master column, so a hit shows which column was searched.
        for (const std::string& label : labels)
            master.push_back("m" + label);
        if (codeFirst)
            AddColumn(1, 1, master, "Code");
        // The order in which the columns are added matters, because a type-4 point takes its
        // labels from the first column of kind 1 or 2. Here that gives "A", with `codeFirst` it
        // gives "mA".
        AddColumn(2, 2, labels, "Name");
        if (!codeFirst)
            AddColumn(1, 1, master, "Code");
        HoldCategories(labels.size());
    }
    using TestPoint::SetCategoryInfo;
    using TestPoint::SetCondInfo;
    // Counts the call, then lets the base do the real store. An override hides any other base
    // overloads of its name, which is why the using-declarations above are needed.
    int SetCategoryInfo(IdList& places) override {
        ++placeStores;
        return TestPoint::SetCategoryInfo(places);
    }
    void SetCondInfo(WordList& flags) override {
        ++flagStores;
        TestPoint::SetCondInfo(flags);
    }
    // Writes straight into the array and not through SetCategoryInfo, so preparing a test leaves
    // `placeStores` at 0. The cast through 32 bits stores -1 as 0xFFFFFFFF whatever the width of
    // unsigned long.
    void SetPlaces(const std::vector<std::int64_t>& places) {
        Places().RemoveAll();
        for (const std::int64_t place : places)
            Places().Add(static_cast<unsigned long>(static_cast<std::uint32_t>(place)));
    }
    // Undoes the cast of SetPlaces. With a 64-bit unsigned long, 0xFFFFFFFF would otherwise come
    // back as 4294967295 and never equal H1; going through int32_t restores the sign.
    std::vector<std::int64_t> PlaceList() {
        std::vector<std::int64_t> out;
        for (const unsigned long place : Values(Places()))
            out.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(place)));
        return out;
    }
    // Like SetPlaces, this goes round the counted store, so `flagStores` shows only what the
    // tested method did.
    void SetFlags(const std::vector<unsigned short>& flags) {
        Flags().RemoveAll();
        for (const unsigned short flag : flags)
            Flags().Add(flag);
    }
    std::vector<unsigned long> FlagList() { return Values(Flags()); }

    // Both counters run for the life of the point. Tests that need an exact count create a new
    // point for every case.
    int placeStores = 0;
    int flagStores = 0;
};

class ControlPointCategoriesTest : public lumo::testing::TracedTest {
protected:
    // The texts of the trace records of `function`, as "kind:text".
    std::vector<std::string> Texts(unsigned function) const {
        // The records of one test pile up in the order they were made. Tests therefore index from
        // the front for a known sequence of calls, or take back() for the latest one. Kind 1 marks
        // records made on entry, kind 2 the one on leaving.
        std::vector<std::string> out;
        for (const auto& r : Records({function}))
            out.push_back(std::to_string(r.kind) + ":" + r.text);
        return out;
    }
};

// ---- Place moves ------------------------------------------------------------------------------------

TEST_F(ControlPointCategoriesTest, ChangeCategoryKeepsTheShownPlacesContiguous) {
    // `before` and `after` are indexed by category (A, B, C) and hold positions, not the other way
    // round: {1, 2, 0} means C is shown first, then A, then B.
    struct Case {
        const char* what;
        std::vector<std::int64_t> before;
        const char* label;
        int disp;
        int order;
        std::vector<std::int64_t> after;
    };
    // A move takes the category out, closes the gap and opens one at the target. Hiding A in {1,
    // 2, 0} frees place 1, so B drops from 2 to 1 and C stays at 0. An order past the end is cut
    // to the last possible place: with A hidden and two others shown, 99 becomes 2, while with
    // nothing shown 5 becomes 0. Going from one hidden kind to the other frees no place, so the
    // rest stay put.
    const Case cases[] = {
        {"C to the front", {0, 1, 2}, "C", 0, 0, {1, 2, 0}},
        {"A hidden, the others close up", {1, 2, 0}, "A", 1, 0, {H1, 1, 0}},
        {"A to the back", {0, 1, 2}, "A", 0, 2, {2, 0, 1}},
        {"A one down", {0, 1, 2}, "A", 0, 1, {1, 0, 2}},
        {"past the last place is the last", {0, 1, 2}, "A", 0, 99, {2, 0, 1}},
        {"a hidden one shown past the end lands behind the last", {H1, 0, 1}, "A", 0, 99, {2, 0, 1}},
        {"a hidden one shown in the middle", {H1, 0, 1}, "A", 0, 1, {1, 0, 2}},
        {"nothing shown: place 0", {H1, H2, H1}, "B", 0, 5, {H1, 0, H1}},
        {"hidden as kind 2", {0, 1, 2}, "B", 2, 0, {0, H2, 1}},
        {"hidden of one kind to the other, nothing moves", {H1, 0, 1}, "A", 2, 0, {H2, 0, 1}},
    };
    for (const Case& c : cases) {
        CategoryPoint point;
        point.SetPlaces(c.before);
        point.ChangeCategory(LUMCString(c.label), 0, c.disp, c.order);
        EXPECT_EQ(point.PlaceList(), c.after) << c.what;
        // One store per change: the renumbered list is handed over whole, not category by
        // category.
        EXPECT_EQ(point.placeStores, 1) << c.what;
        EXPECT_EQ(point.SortAuto(), 0) << c.what;
    }
}

// One after the other on the same point, as a client edits: the moves compose.
TEST_F(ControlPointCategoriesTest, MovesCompose) {
    CategoryPoint point;
    point.ChangeCategory("C", 0, 0, 0);
    EXPECT_EQ(point.PlaceList(), (std::vector<std::int64_t>{1, 2, 0}));
    // Hiding A starts from {1, 2, 0}, not from the original order: A leaves place 1 and B moves up
    // from 2 to 1. The call also goes through the CString overload.
    point.ChangeCategory(CString("A"), 0, 1, 0);
    EXPECT_EQ(point.PlaceList(), (std::vector<std::int64_t>{H1, 1, 0}));
    std::string shown;
    // Locate 0 reads the shown categories by place, so order 0 must give C although it is the last
    // one in the dictionary.
    point.GetCategory(0, 0, 0, &shown);
    EXPECT_EQ(shown, "C");
    point.GetCategory(0, 0, 1, &shown);
    EXPECT_EQ(shown, "B");
}

TEST_F(ControlPointCategoriesTest, OwnPlaceStoresNothing) {
    CategoryPoint point;
    point.ChangeCategory("B", 0, 0, 1);
    // Order 7 is cut to 2 before it is compared with the current place. Compared uncut, it would
    // count as a move and be stored.
    point.ChangeCategory("C", 0, 0, 7); // the last place is its own
    EXPECT_EQ(point.PlaceList(), (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(point.placeStores, 0);
    const std::vector<std::string> texts = Texts(kChangeCategory);
    // Three records for each of the two calls: the entry text twice, then the reason for leaving.
    // Indexes 0 to 2 belong to "B", 3 to 5 to "C".
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[0], "1:category:B master:0 disp:0 order:1");
    EXPECT_EQ(texts[1], "1:category:B master:0 disp:0 order:1");
    EXPECT_EQ(texts[2], "2:Change to same place");
    EXPECT_EQ(texts[5], "2:Change to same place");
}

// The exact form moves the same way through the implementation; its own place is not refused.
TEST_F(ControlPointCategoriesTest, ChangeCategory2MovesByTheExactLabel) {
    CategoryPoint point;
    point.ChangeCategory2("C", 0, 0, 0);
    EXPECT_EQ(point.PlaceList(), (std::vector<std::int64_t>{1, 2, 0}));
    // C already stands at 0, so a repeated move must renumber to the same list. This differs from
    // ChangeCategory, which leaves early in that case; the pages test below shows the effect.
    point.ChangeCategory2(CString("C"), 0, 0, 0);
    EXPECT_EQ(point.PlaceList(), (std::vector<std::int64_t>{1, 2, 0}));
    point.ChangeCategory2(LUMCString("B"), 0, 1, 0);
    EXPECT_EQ(point.PlaceList(), (std::vector<std::int64_t>{1, H1, 0}));
}

// Every refusal comes before anything is stored: places, flags and the order flag stay.
TEST_F(ControlPointCategoriesTest, RefusedChangesLeaveEverythingAsItWas) {
    struct Case {
        const char* what;
        unsigned short type;
        bool sortAuto;
        bool withIds;
        const char* label;
        int master;
        int disp;
        int order;
        bool exact;
        int code;
    };
    // The codes fall into three groups: 38 for an order or disp out of range, 19 for a point type
    // that has no places to change, 23 when the type fits but there is nothing to move, be it
    // automatic order, no loaded categories, an unknown label or a master without a column.
    const Case cases[] = {
        {"an order below 0 would make a hidden marker", 4, false, true, "A", 0, 0, -1, false, 38},
        {"disp 3 would move the others and keep its place", 4, false, true, "A", 0, 3, 0, false, 38},
        {"the same for the exact form: order", 4, false, true, "A", 0, 0, -1, true, 38},
        {"the same for the exact form: disp", 4, false, true, "A", 0, 3, 0, true, 38},
        {"time point", 6, false, true, "A", 0, 0, 0, false, 19},
        {"time template", 11, false, true, "A", 0, 0, 0, false, 19},
        {"type 5", 5, false, true, "A", 0, 0, 0, false, 19},
        {"type 5, exact form", 5, false, true, "A", 0, 0, 0, true, 19},
        {"automatic order", 4, true, true, "A", 0, 0, 0, false, 23},
        {"automatic order, exact form", 4, true, true, "A", 0, 0, 0, true, 23},
        {"no categories loaded", 4, false, false, "A", 0, 0, 0, false, 23},
        {"no such label", 4, false, true, "D", 0, 0, 0, false, 23},
        {"master 1 on a type-4 point", 4, false, true, "mA", 1, 0, 0, false, 23},
        {"master 2", 3, false, true, "A", 2, 0, 0, false, 23},
    };
    for (const Case& c : cases) {
        CategoryPoint point({"A", "B", "C"}, c.type);
        // The starting lists hold a hidden category and mixed flags, so a refusal that came after
        // part of the renumbering would show up in the comparison below.
        point.SetPlaces({0, H2, 1});
        point.SetFlags({1, 0, 1});
        point.SetSortAuto(c.sortAuto ? 1 : 0);
        // Only the ids are removed; places and flags remain, so the later checks on them still
        // mean something.
        if (!c.withIds)
            point.Ids().RemoveAll();
        const Raised r = RaisedBy([&] {
            if (c.exact)
                point.ChangeCategory2(c.label, c.master, c.disp, c.order);
            else
                point.ChangeCategory(c.label, c.master, c.disp, c.order);
        });
        EXPECT_EQ(r.code, c.code) << c.what;
        // An empty message and `onServer` false show that the refusal was raised locally with a
        // bare code.
        EXPECT_EQ(r.message, "") << c.what;
        EXPECT_FALSE(r.onServer) << c.what;
        EXPECT_EQ(point.PlaceList(), (std::vector<std::int64_t>{0, H2, 1})) << c.what;
        EXPECT_EQ(point.FlagList(), (std::vector<unsigned long>{1, 0, 1})) << c.what;
        EXPECT_EQ(point.SortAuto(), c.sortAuto ? 1 : 0) << c.what;
        EXPECT_EQ(point.placeStores, 0) << c.what;
    }
}

// The master column of a master-type point names its categories by its own labels.
TEST_F(ControlPointCategoriesTest, MasterColumnOfAMasterTypePoint) {
    // On type 3 both columns can be addressed: master 0 searches the name column, master 1 the
    // master column. The places belong to the category and not to a column, so moving "mC" also
    // moves "C".
    CategoryPoint point({"A", "B", "C"}, 3);
    point.ChangeCategory("mC", 1, 0, 0);
    EXPECT_EQ(point.PlaceList(), (std::vector<std::int64_t>{1, 2, 0}));
    EXPECT_EQ(RaisedBy([&] { point.ChangeCategory("C", 1, 0, 0); }).code, 23) << "names are not master labels";
    std::string label;
    point.GetCategory(1, 0, 0, &label);
    EXPECT_EQ(label, "mC");
    point.GetCategory(0, 0, 0, &label);
    EXPECT_EQ(label, "C");
}

// A type-4 point reads its labels from its column of kind 1 when that comes first.
TEST_F(ControlPointCategoriesTest, TypeFourReadsItsFirstColumnOfKindOneOrTwo) {
    // The code column is added first here. With two categories, moving "mB" to the front turns {0,
    // 1} into {1, 0}; master stays 0 although a column of kind 1 is read.
    CategoryPoint point({"A", "B"}, 4, true);
    std::string label;
    point.GetCategory(0, 0, 1, &label);
    EXPECT_EQ(label, "mB");
    point.ChangeCategory("mB", 0, 0, 0);
    EXPECT_EQ(point.PlaceList(), (std::vector<std::int64_t>{1, 0}));
}

// ---- Automatic order ------------------------------------------------------------------------------------

TEST_F(ControlPointCategoriesTest, AutomaticOrderHasNoPlaces) {
    CategoryPoint point;
    // Under automatic order the place array is ignored: locates 0 and 1, which depend on it, count
    // nothing, and reading by locate 0 raises 20. Locates 3 and 4 look at the condition flags and
    // go on working.
    point.SetSortAuto(1);
    EXPECT_EQ(RaisedBy([&] { point.ChangeCategory("A", 0, 0, 1); }).code, 23);
    EXPECT_EQ(point.GetCategoryNumber(0), 0);
    EXPECT_EQ(point.GetCategoryNumber(1), 0);
    EXPECT_EQ(RaisedBy([&] { point.GetCategory(0, 0, 0); }).code, 20);
    EXPECT_EQ(point.GetCategoryNumber(4), 3) << "the condition flags still count";
    EXPECT_EQ(std::string(point.GetCategory(0, 4, 2)), "C");
    const std::vector<std::string> texts = Texts(kGetCategoryNumber);
    // Three calls with three records each. Index 2 is the early exit of the first call, index 8
    // the normal exit of the call with locate 4, where all three flags are 0.
    ASSERT_EQ(texts.size(), 9u);
    EXPECT_EQ(texts[0], "1:locate:0");
    EXPECT_EQ(texts[2], "2:return 0(GetSortAuto() TRUE)");
    EXPECT_EQ(texts[8], "2:return value:3");
}

TEST_F(ControlPointCategoriesTest, OrderKindFollowsTheAutomaticOrder) {
    CategoryPoint point;
    int kind = 0;
    // Kind 1 stands for order by place and kind 2 for automatic order, so the kind is just another
    // view of the SortAuto flag.
    point.GetCategoryOrderKind(&kind);
    EXPECT_EQ(kind, 1);
    point.SetCategoryOrderKind(2);
    EXPECT_EQ(point.SortAuto(), 1);
    point.GetCategoryOrderKind(&kind);
    EXPECT_EQ(kind, 2);
    // The value is checked before the flag is touched, so the point keeps the kind 2 set above.
    EXPECT_EQ(RaisedBy([&] { point.SetCategoryOrderKind(3); }).code, 38);
    EXPECT_EQ(point.SortAuto(), 1);
    point.SetCategoryOrderKind(1);
    EXPECT_EQ(point.SortAuto(), 0);

    // Only public types 1 to 3 (dictionary types 3, 4, 1) have an order kind.
    for (const unsigned short type : {5, 6, 11, 12}) {
        CategoryPoint other({"A"}, type);
        EXPECT_EQ(RaisedBy([&] { other.GetCategoryOrderKind(&kind); }).code, 19) << type;
        EXPECT_EQ(RaisedBy([&] { other.SetCategoryOrderKind(1); }).code, 19) << type;
    }
    // The same refusal on a real time point object, not just on a control point that was given a
    // time type.
    CQDELTimePointObjectNew time;
    time.SetData(40, LUMCString("Period"), 0, 6, 6);
    EXPECT_EQ(RaisedBy([&] { time.GetCategoryOrderKind(&kind); }).code, 19);
    const std::vector<std::string> lines = DumpLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "LUM_O - CControlPoint::GetCategoryOrderKind Start"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "LUM_O - CControlPoint::SetCategoryOrderKind End"), lines.end());
}

// ---- Labels and the trim of double-byte blanks -------------------------------------------------------

TEST_F(ControlPointCategoriesTest, TrimDropsOnlyTrailingDoubleByteBlanks) {
    // The trim must walk by characters, not compare bytes from the end. In "A\x95\x81\x40" the
    // characters are A, 95 81 and 40, so the last two bytes only look like a blank. In the 0x5C
    // case the trail byte has the value of a backslash but belongs to the character before the
    // real blank, which is removed.
    const struct {
        const char* what;
        std::string text;
        std::string trimmed;
    } cases[] = {
        {"two blanks", "AB" + kWideBlank + kWideBlank, "AB"},
        {"a one-byte blank stays", "AB ", "AB "},
        {"a one-byte blank ends the trim", "AB " + kWideBlank, "AB "},
        {"inside blanks stay", "AB" + kWideBlank + "C", "AB" + kWideBlank + "C"},
        {"empty", "", ""},
        {"blanks only", kWideBlank + kWideBlank, ""},
        {"a trail byte 0x5C is no one-byte character", "\x95\x5C" + kWideBlank, "\x95\x5C"},
        {"a trail byte 0x81 starts no blank", "A\x95\x81\x40", "A\x95\x81\x40"},
        {"a lone lead byte at the end", "A\x81", "A\x81"},
    };
    CategoryPoint point;
    for (const auto& c : cases)
        EXPECT_EQ(point.TrimWbyteBlank(LUMCString(c.text)).bytes(), c.trimmed) << c.what;
}

TEST_F(ControlPointCategoriesTest, TrailingBlanksMatchOnlyInTheTrimmingForms) {
    // One label carries a trailing blank itself, so the test covers blanks on the typed side, on
    // the stored side, and in the exact comparison of both.
    CategoryPoint point({"A", "B" + kWideBlank, "C"});
    const LUMCString typed("C" + kWideBlank + kWideBlank);
    point.ChangeCategory(typed, 0, 0, 0);
    EXPECT_EQ(point.PlaceList(), (std::vector<std::int64_t>{1, 2, 0}));
    // Order 1 would be a real move for C, so the refusal can only come from the label: the exact
    // form compares the typed blanks as well and finds no match.
    EXPECT_EQ(RaisedBy([&] { point.ChangeCategory2(typed, 0, 0, 1); }).code, 23);
    point.ChangeCategory("B", 0, 1, 0); // the label's own blank is trimmed too
    EXPECT_EQ(point.PlaceList(), (std::vector<std::int64_t>{1, H1, 0}));

    point.SetFlags({0, 0, 0});
    point.ChangeCondition(typed, 0, 3);
    EXPECT_EQ(point.FlagList(), (std::vector<unsigned long>{0, 0, 1}));
    EXPECT_EQ(RaisedBy([&] { point.ChangeCondition2(typed, 0, 3); }).code, 23);
    // Typed with its blank, the label matches exactly. The flag of C set before stays, because a
    // condition change touches one category.
    point.ChangeCondition2(LUMCString("B" + kWideBlank), 0, 3);
    EXPECT_EQ(point.FlagList(), (std::vector<unsigned long>{0, 1, 1}));
}

// When two labels are equal the last one moves, as the dictionary lists duplicates last.
TEST_F(ControlPointCategoriesTest, ChangeCategoryTakesTheLastEqualLabel) {
    CategoryPoint point({"A", "B", "A"});
    // Both index 0 and index 2 are called "A". Index 2 is hidden; since it held the last place,
    // the others have no gap to close.
    point.ChangeCategory("A", 0, 1, 0);
    EXPECT_EQ(point.PlaceList(), (std::vector<std::int64_t>{0, 1, H1}));
    point.SetFlags({0, 0, 0});
    point.ChangeCondition("A", 0, 3);
    EXPECT_EQ(point.FlagList(), (std::vector<unsigned long>{1, 0, 0})) << "a condition takes the first";
}

// ---- Reading ----------------------------------------------------------------------------------------------

TEST_F(ControlPointCategoriesTest, GetCategoryByLocate) {
    CategoryPoint point({"A", "B", "C", "D", "E"});
    // In dictionary order A is shown second, B hidden as kind 1, C shown first, D hidden as kind 2
    // and E hidden as kind 1.
    point.SetPlaces({1, H1, 0, H2, H1});
    point.SetFlags({1, 0, 1, 0, 0});
    // Locate 0 sorts the shown categories by place: C, then A. Locate 1 lists those of hidden kind
    // 1 and locate 2 those of kind 2; 3 lists flag 1 and 4 flag 0, places ignored, all in
    // dictionary order. So locate 4 gives B, D, E and order 2 is E. An order past the end of its
    // list, or a locate outside 0 to 4, raises 20.
    const struct {
        int locate;
        int order;
        std::string label; // empty: code 20
        std::string exit;
    } cases[] = {
        {0, 0, "C", "r3 category:C"}, {0, 1, "A", "r3 category:A"}, {0, 2, "", ""},
        {1, 0, "B", "r2 category:B"}, {1, 1, "E", "r2 category:E"}, {1, 2, "", ""},
        {2, 0, "D", "r2 category:D"}, {2, 1, "", ""},               {3, 0, "A", "r1 category:A"},
        {3, 1, "C", "r1 category:C"}, {4, 2, "E", "r1 category:E"}, {4, 3, "", ""},
        {5, 0, "", ""},               {-1, 0, "", ""},
    };
    for (const auto& c : cases) {
        // Filled beforehand so the test can tell an output that was emptied from one that was
        // never written.
        std::string out = "stale";
        const Raised r = RaisedBy([&] { point.GetCategory(0, c.locate, c.order, &out); });
        if (c.label.empty()) {
            EXPECT_EQ(r.code, 20) << c.locate << "/" << c.order;
            EXPECT_EQ(out, "") << "emptied before the lookup";
        } else {
            // RaisedBy reports -1 when nothing was raised.
            EXPECT_EQ(r.code, -1) << c.locate << "/" << c.order;
            EXPECT_EQ(out, c.label) << c.locate << "/" << c.order;
            const std::vector<std::string> texts = Texts(kGetCategory);
            ASSERT_FALSE(texts.empty()) << c.locate << "/" << c.order;
            EXPECT_EQ(texts.back(), "2:" + c.exit);
        }
        std::string second;
        const Raised r2 = RaisedBy([&] { point.GetCategory2(0, c.locate, c.order, &second); });
        EXPECT_EQ(r2.code, r.code) << "the implementation reads alike: " << c.locate << "/" << c.order;
        EXPECT_EQ(second, c.label) << c.locate << "/" << c.order;
    }
    // These counts are the limits of the orders above: for a locate with count n, orders 0 to n-1
    // succeed and n raises 20. An unknown locate counts 0 and does not raise.
    const struct {
        int locate;
        int count;
    } counts[] = {{0, 2}, {1, 2}, {2, 1}, {3, 2}, {4, 3}, {5, 0}};
    for (const auto& c : counts)
        EXPECT_EQ(point.GetCategoryNumber(c.locate), c.count) << c.locate;
    EXPECT_EQ(point.GetLoadedCategoryNumber(), 5);
    EXPECT_EQ(Texts(kGetLoadedCategoryNumber), (std::vector<std::string>{"1:", "1:", "2:loaded catenum : 5"}));
}

TEST_F(ControlPointCategoriesTest, ReadingRefusals) {
    CategoryPoint point;
    // Reading answers 20 where a change with the same wrong master answers 23; a caller that tests
    // for codes has to keep the two apart.
    EXPECT_EQ(RaisedBy([&] { point.GetCategory(1, 0, 0); }).code, 20) << "master 1 on a type-4 point";
    EXPECT_EQ(RaisedBy([&] { point.GetCategory(2, 0, 0); }).code, 20);
    EXPECT_EQ(RaisedBy([&] { point.GetCategory(0, 0, 0, nullptr); }).code, 38);
    CategoryPoint empty;
    empty.Ids().RemoveAll();
    EXPECT_EQ(RaisedBy([&] { empty.GetCategory(0, 0, 0); }).code, 20);
    // With no categories the count is a plain 0, while reading one is an error. Callers can thus
    // ask for the number first without handling an exception.
    EXPECT_EQ(empty.GetCategoryNumber(0), 0);
    const std::vector<std::string> numbers = Texts(kGetCategoryNumber);
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(numbers.back(), "2:return 0(no category)");
    for (const unsigned short type : {6, 11}) {
        CategoryPoint time({"A"}, type);
        EXPECT_EQ(RaisedBy([&] { time.GetCategoryNumber(0); }).code, 19);
        EXPECT_EQ(RaisedBy([&] { time.GetCategory(0, 0, 0); }).code, 19);
        EXPECT_EQ(RaisedBy([&] { time.GetLoadedCategoryNumber(); }).code, 19);
        EXPECT_EQ(RaisedBy([&] { time.ChangeCondition("A", 0, 3); }).code, 19);
    }
}

// ---- Conditions ------------------------------------------------------------------------------------------

TEST_F(ControlPointCategoriesTest, ChangeConditionSetsOneFlag) {
    // Target 3 sets the flag to 1 and 4 clears it to 0; 5 and 0 leave it as it is. The flags start
    // as {0, 1, 0}, so target 3 is tried on A and the others on B, where a wrong set or clear
    // would be visible.
    const struct {
        int target;
        std::vector<unsigned long> after;
    } cases[] = {{3, {1, 1, 0}}, {4, {0, 0, 0}}, {5, {0, 1, 0}}, {0, {0, 1, 0}}};
    for (const auto& c : cases) {
        CategoryPoint point;
        point.SetFlags({0, 1, 0});
        point.ChangeCondition(c.target == 3 ? "A" : "B", 0, c.target);
        EXPECT_EQ(point.FlagList(), c.after) << c.target;
        // The store is not skipped for an unchanged flag, unlike a place that ChangeCategory finds
        // to be the category's own.
        EXPECT_EQ(point.flagStores, 1) << "stored, changed or not: " << c.target;
        EXPECT_EQ(point.placeStores, 0);
        EXPECT_EQ(point.PlaceList(), (std::vector<std::int64_t>{0, 1, 2}));
    }
    const std::vector<std::string> texts = Texts(kChangeCondition);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "2:");

    // Type 5 keeps a condition though it has no places to change.
    CategoryPoint five({"A", "B"}, 5);
    five.SetFlags({0, 0});
    five.ChangeCondition(CString("B"), 0, 3);
    EXPECT_EQ(five.FlagList(), (std::vector<unsigned long>{0, 1}));
}

TEST_F(ControlPointCategoriesTest, ConditionRefusals) {
    CategoryPoint point;
    point.SetFlags({0, 1, 0});
    const struct {
        const char* what;
        const char* label;
        int master;
        int code;
    } cases[] = {{"no label", "Z", 0, 23}, {"no column", "mA", 1, 23}, {"bad master", "A", 7, 23}};
    for (const auto& c : cases) {
        EXPECT_EQ(RaisedBy([&] { point.ChangeCondition(c.label, c.master, 3); }).code, c.code) << c.what;
        EXPECT_EQ(RaisedBy([&] { point.ChangeCondition2(c.label, c.master, 3); }).code, c.code) << c.what;
    }
    // The label "A" exists this time, so the 23 comes from the empty flag array. The final count
    // covers the whole test: none of the refused calls stored anything.
    point.Flags().RemoveAll();
    EXPECT_EQ(RaisedBy([&] { point.ChangeCondition("A", 0, 3); }).code, 23) << "no flags";
    EXPECT_EQ(point.flagStores, 0);
}

// ---- Several at once --------------------------------------------------------------------------------------

TEST_F(ControlPointCategoriesTest, SetChangedCategoryPlacesEachNameAlone) {
    CategoryPoint point;
    std::vector<std::string> names = {"C", "A"};
    // The lists run in parallel: entry 0 belongs to "C" (shown at 0), entry 1 to "A" (hidden).
    std::vector<int> first = {0, 0}, second = {0, 0}, disps = {0, 1}, orders = {0, 0};
    // Unlike ChangeCategory this does not renumber the rest. C goes to 0, giving {0, 1, 0}, then A
    // becomes H1 while B keeps its 1. The result has no gaps or doubles only if the names passed
    // together make it so.
    point.SetChangedCategory(0, &names, &first, &second, &disps, &orders);
    EXPECT_EQ(point.PlaceList(), (std::vector<std::int64_t>{H1, 1, 0})) << "B is not moved";

    std::vector<int> three = {0, 0, 0};
    CategoryPoint other;
    // All lists must be as long as the names. The lengths are checked before the first name is
    // handled, so the valid entry for C is not applied either.
    const Raised r = RaisedBy([&] { other.SetChangedCategory(0, &names, &first, &second, &disps, &three); });
    EXPECT_EQ(r.code, 38);
    EXPECT_EQ(other.PlaceList(), (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(RaisedBy([&] { other.SetChangedCategory(0, &names, nullptr, &second, &disps, &orders); }).code, 38);

    // A name that matches nothing stops the run; the names before it keep their change.
    std::vector<std::string> partly = {"C", "Z"};
    EXPECT_EQ(RaisedBy([&] { other.SetChangedCategory(0, &partly, &first, &second, &disps, &orders); }).code, 23);
    // C was placed at 0 before "Z" failed, and nothing is rolled back. A and C now share place 0,
    // a state a caller has to expect after code 23.
    EXPECT_EQ(other.PlaceList(), (std::vector<std::int64_t>{0, 1, 0}));
}

// ---- Condition text ----------------------------------------------------------------------------------

TEST_F(ControlPointCategoriesTest, ConditionStringOfTheChosenColumn) {
    CategoryPoint point({"A", "B", "C"}, 3);
    // Categories with flag 1 make up the text, joined by commas behind the column title, so B is
    // left out.
    point.SetFlags({1, 0, 1});
    std::string text = "stale";
    point.GetConditionString(0, &text);
    EXPECT_EQ(text, "Name: A, C");
    // Only the title changes with the index, from "Name" to "Code"; the labels are not "mA, mC".
    point.GetConditionString(1, &text);
    EXPECT_EQ(text, "Code: A, C") << "a column shows the labels of the point's current master";
    const std::vector<std::string> texts = Texts(kGetConditionString);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "2:Condition=Code: A, C");

    EXPECT_EQ(RaisedBy([&] { point.GetConditionString(2, &text); }).code, 38);
    EXPECT_EQ(RaisedBy([&] { point.GetConditionString(-1, &text); }).code, 38);
    EXPECT_EQ(RaisedBy([&] { point.GetConditionString(0, nullptr); }).code, 38);
    CategoryPoint four;
    // Index 1 is valid on type 3 but refused by type on type 4, hence 19 and not the 38 of an
    // index out of range.
    EXPECT_EQ(RaisedBy([&] { four.GetConditionString(1, &text); }).code, 19);

    // Without a column of the kind there is no condition to show.
    TestPoint bare;
    bare.SetData(22, LUMCString("Bare"), 1, 1, 1);
    // The single column is of kind 1, whereas index 0 asks for the one of kind 2. The output is
    // emptied, not left at its old value, and no code is raised.
    bare.AddColumn(1, 1, {"x"}, "Only");
    text = "stale";
    bare.GetConditionString(0, &text);
    EXPECT_EQ(text, "");
}

// A time point shows its condition period through its time column.
TEST_F(ControlPointCategoriesTest, ConditionStringOfATimePoint) {
    CQDELTimePointObjectNew time;
    time.SetData(40, LUMCString("Period"), 0, 6, 6);
    // Created on the heap and handed to the point through AddDispray; the test does not delete it.
    auto* column = new CQDELDisplayTimeObjectNew();
    column->SetData(7, LUMCString("Month"), 2, &time);
    time.AddDispray(column);
    // With every flag at 0 there is no restriction, and the text says "ALL" where a list of
    // periods would stand.
    time.SetAllFlagCond(0);
    std::string text;
    time.GetConditionString(0, &text);
    EXPECT_EQ(text, "Month: ALL");
}

// ---- The document's other pages ----------------------------------------------------------------------

// A change of places reaches the same control point on the other pages of the document; an unchanged
// place, a refused change and a condition change do not. The row lists own the points.
TEST_F(ControlPointCategoriesTest, PlaceChangesReachTheOtherPages) {
    CZovEdizDoc document; // made with its first page
    document.AddDocument();
    LUMCArray<void*, void*> pages;
    document.GetDocumentPageArray(&pages);
    ASSERT_EQ(pages.GetSize(), 2);
    // Puts a point on the given page and ties it to the document, through which a change finds the
    // other pages. Points made here have the same number 21 and the same labels, so they stand for
    // one control point shown twice. They are plain pointers and must not be deleted by the test.
    const auto place = [&](int page) {
        auto* point = new CategoryPoint();
        point->SetDocument(&document);
        static_cast<CZovEdizDocPageNew*>(pages.GetAt(page))->GetLayoutObject()->GetRowList()->GetAdminPointArray()->Add(
            point);
        return point;
    };
    CategoryPoint* active = place(0);
    CategoryPoint* other = place(1);
    // The edits below go to the point on page 0, so the test stops here if that is not the active
    // page.
    ASSERT_EQ(document.GetActiveDocument(), pages.GetAt(0));

    active->ChangeCategory("C", 0, 0, 0);
    EXPECT_EQ(other->PlaceList(), (std::vector<std::int64_t>{1, 2, 0}));

    // Sets the copy apart from the active point, which stays at {1, 2, 0}. If one of the next
    // three calls copied anything, the places would no longer be {0, 1, 2}.
    other->SetPlaces({0, 1, 2});
    active->ChangeCategory("C", 0, 0, 0); // its own place
    EXPECT_EQ(RaisedBy([&] { active->ChangeCategory("B", 0, 0, -1); }).code, 38);
    other->SetFlags({0, 0, 0});
    active->ChangeCondition("A", 0, 3);
    EXPECT_EQ(other->PlaceList(), (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(other->FlagList(), (std::vector<unsigned long>{0, 0, 0}));

    // The exact form copies even when the place stayed.
    active->ChangeCategory2("C", 0, 0, 0);
    EXPECT_EQ(other->PlaceList(), (std::vector<std::int64_t>{1, 2, 0}));
    EXPECT_EQ(other->FlagList(), (std::vector<unsigned long>{1, 0, 0})) << "the whole detail goes with it";

    other->SetPlaces({0, 1, 2});
    std::vector<std::string> names = {"A"};
    std::vector<int> zero = {0}, hide = {1};
    active->SetChangedCategory(0, &names, &zero, &zero, &hide, &zero);
    // Compared with the active point because SetChangedCategory leaves a gap: hiding A in {1, 2,
    // 0} gives {H1, 2, 0}, and the other page receives just that list.
    EXPECT_EQ(other->PlaceList(), active->PlaceList());
}

} // namespace
