// The page's report options: each setter against its table of values and the bits it stores, every
// refusal leaving the options as they were; the ABC analysis with its checks and order; the current
// month and day; and the server's defaults and capabilities against the peer.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "answer_rules.h"
#include "docpage_test_support.h"
#include "objects/docpage.h"
#include "session/session.h"

namespace lumo::testing {
namespace {

using Lines = std::vector<std::string>;
using Six = std::array<int, 6>;

// Turns an outcome into a number that a table can hold: the exception's return code, or 0 when the
// call returns normally. Another exception type is not caught here and fails the test by itself.
int CodeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const CZovEdizException& e) {
        return e.GetReturnCode();
    }
    return 0;
}

// gtest builds a new fixture for each test, so a test starts from the page's default options.
// Inside one test the state carries over from case to case, and many tables below rely on that
// order.
class DocPageOptionTest : public TracedTest {
protected:
    DocPageOptionTest() { page_.SetSession(&session_, nullptr); }

    CQDEPLayoutNew& Layout() { return *page_.GetLayoutObject(); }
    // Made unsigned so that the masks and the complement in the tests work on plain bits, without
    // a sign getting in.
    std::uint32_t Word() { return static_cast<std::uint32_t>(Layout().GetOptionInf()); }
    std::uint16_t Word2() { return Layout().GetOptionInf2(); }
    // The getters' order: nShowNoTransactionData, nDisplayCategoryAll, nEach, nSubTotal, nTotal, nPos.
    Six Row() {
        Six v{};
        page_.GetReportOptionRow(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
        return v;
    }
    Six Column() {
        Six v{};
        page_.GetReportOptionColumn(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
        return v;
    }

    // Declared before the page because the page is given a pointer to it: members are destroyed in
    // reverse order, so the session outlives the page.
    CZovEdizSession session_;
    CZovEdizDocPageNew page_;
};

// Fixes what an untouched page reports, for both axes and the date format. The -1 start values
// show that each output is really written, since -1 is not an expected value.
TEST_F(DocPageOptionTest, DefaultWordsReadAsTheDefaultOptions) {
    EXPECT_EQ(Row(), (Six{1, 1, 1, 0, 0, 1}));
    EXPECT_EQ(Column(), (Six{1, 1, 1, 0, 0, 1}));
    int a = -1, b = -1, c = -1;
    page_.GetReportOptionDateFormat(&a, &b, &c);
    EXPECT_EQ((std::array<int, 3>{a, b, c}), (std::array<int, 3>{2, 0, 0}));
}

// Setter order: nShowNoTransactionData, nDisplayCategoryAll, nSubTotal, nTotal, nPos, nEach.
TEST_F(DocPageOptionTest, RowAndColumnSettersStoreTheirBitsAndReadBack) {
    // The expected bits can be told apart by comparing cases. Row {1,1,1,1,1,1} stores 0x0010 and
    // nothing in the second word; changing only the first value to 2 adds 0x0080 there, and
    // changing it to 0 adds 0x0002 to the first word instead.
    struct Case {
        bool row;
        Six set;
        std::uint32_t word;  // the axis's bits of m_OptionInf
        std::uint16_t word2; // the axis's bits of m_OptionInf2
    } const cases[] = {
        {true, {2, 1, 1, 1, 1, 1}, 0x0010, 0x0080},  {true, {0, 1, 1, 1, 1, 1}, 0x0012, 0x0000},
        {true, {1, 0, 0, 0, 0, 0}, 0x400C, 0x0020},  {true, {1, 1, 1, 1, 1, 1}, 0x0010, 0x0000},
        {false, {2, 1, 1, 1, 1, 1}, 0x0800, 0x0002}, {false, {0, 0, 0, 0, 0, 0}, 0x8700, 0x0001},
        {false, {1, 1, 1, 1, 0, 1}, 0x0000, 0x0000},
    };
    for (const Case& c : cases) {
        // The masks of the two axes share no bit: 0x401E is 0x4000, 0x10, 0x08, 0x04 and 0x02,
        // while 0x8F00 is 0x8000 and the four bits of 0x0F00. A new option bit must be added to
        // its mask, or the check that the rest stays would fail.
        const std::uint32_t mask = c.row ? 0x401E : 0x8F00;
        const std::uint16_t mask2 = c.row ? 0x00A0 : 0x0003;
        // Taken before the setter runs, so that everything outside the axis's mask can be compared
        // afterwards.
        const std::uint32_t otherWord = Word() & ~mask;
        const std::uint16_t otherWord2 = static_cast<std::uint16_t>(Word2() & ~mask2);
        const Six& s = c.set;
        if (c.row)
            page_.SetReportOptionRow(s[0], s[1], s[2], s[3], s[4], s[5]);
        else
            page_.SetReportOptionColumn(s[0], s[1], s[2], s[3], s[4], s[5]);
        EXPECT_EQ(Word() & mask, c.word) << c.row << " " << s[0] << s[1] << s[2] << s[3] << s[4] << s[5];
        EXPECT_EQ(Word2() & mask2, c.word2) << c.row << " " << s[0] << s[1] << s[2] << s[3] << s[4] << s[5];
        EXPECT_EQ(Word() & ~mask, otherWord) << "the other axis stays";
        EXPECT_EQ(Word2() & ~mask2, otherWord2) << "the other axis stays";
        // Reorders the setter's values into the getters' order: nEach is last in the setter and
        // third in the getter, so s[5] moves between s[1] and s[2]. A set of {1,0,0,0,0,0} reads
        // back as {1,0,0,0,0,0}, and {1,1,1,1,0,1} as {1,1,1,1,1,0}.
        EXPECT_EQ(c.row ? Row() : Column(), (Six{s[0], s[1], s[5], s[2], s[3], s[4]}));
    }
}

TEST_F(DocPageOptionTest, AnyValueOutsideTheAxisTableIsRefusedBeforeAnythingChanges) {
    // Each set has exactly one value out of range. In the first two it is the last or the last but
    // one and the values before it are valid, so a setter that stored while still checking would
    // be caught.
    const Six refused[] = {
        {0, 1, 1, 1, 1, 3}, {0, 1, 1, 1, 3, 1}, {3, 1, 1, 1, 1, 1}, {-1, 1, 1, 1, 1, 1},
        {1, 2, 1, 1, 1, 1}, {1, 1, 2, 1, 1, 1}, {1, 1, 1, -1, 1, 1},
    };
    // Gives the row a first value of 2, which none of the refused sets has, so that even a partly
    // stored set would change the words.
    page_.SetReportOptionRow(2, 0, 0, 0, 0, 0);
    for (const Six& s : refused) {
        const std::uint32_t word = Word();
        const std::uint16_t word2 = Word2();
        EXPECT_EQ(CodeOf([&] { page_.SetReportOptionColumn(s[0], s[1], s[2], s[3], s[4], s[5]); }), 38);
        EXPECT_EQ(CodeOf([&] { page_.SetReportOptionRow(s[0], s[1], s[2], s[3], s[4], s[5]); }), 38);
        EXPECT_EQ(Word(), word);
        EXPECT_EQ(Word2(), word2);
    }
}

// The seven values are exclusive: a value selects one bit and the other six have to be cleared.
// The bits do not follow the order of the values, so value 0 is 0x00040 and value 2 is 0x00020.
TEST_F(DocPageOptionTest, UnclassifiedValueSetsOneOfSevenBits) {
    const std::uint32_t bits[] = {0x00040, 0x01000, 0x00020, 0x02000, 0x00080, 0x10000, 0x20000};
    std::uint32_t all = 0;
    for (std::uint32_t bit : bits)
        all |= bit;
    // Starts with every bit set, so the first setter call must clear six of the seven bits and
    // leave all others standing. The time display type is passed back as it is because
    // SetOptionInf takes both.
    Layout().SetOptionInf(0xFFFFFFFF, Layout().GetTimeDisplayType());
    for (int value = 0; value < 7; ++value) {
        page_.SetReportOptionUnclassifiedValue(value);
        EXPECT_EQ(Word() & all, bits[value]) << value;
        EXPECT_EQ(Word() | all, 0xFFFFFFFF) << "no other bit changes";
        int got = -1;
        page_.GetReportOptionUnclassifiedValue(&got);
        EXPECT_EQ(got, value);
    }
    for (int value : {7, -1}) {
        EXPECT_EQ(CodeOf([&] { page_.SetReportOptionUnclassifiedValue(value); }), 38) << value;
        // The loop above ended with value 6, so its bit must still be the one that stands after
        // both refusals.
        EXPECT_EQ(Word() & all, bits[6]);
    }
    // With none of the seven bits set the getter has no value to report and does not write its
    // output; a caller has to initialise the variable itself.
    Layout().SetOptionInf(0, Layout().GetTimeDisplayType());
    int untouched = 9;
    page_.GetReportOptionUnclassifiedValue(&untouched);
    EXPECT_EQ(untouched, 9) << "no bit set leaves the output";
}

// Each accepted format replaces the whole stored value: after 0x3A, the format 0,0,0 leaves
// exactly 0x01 with no bit of the earlier one. The refused cases come after 2,1,0 and so still
// expect its 0x0C.
TEST_F(DocPageOptionTest, DateFormatOwnsTheWholeTimeDisplayType) {
    struct Case {
        int a, b, c;
        int code;
        std::uint16_t stored;
    } const cases[] = {
        {1, 2, 1, 0, 0x3A}, {0, 0, 0, 0, 0x01}, {2, 1, 0, 0, 0x0C}, {3, 0, 0, 38, 0x0C},
        {0, 3, 0, 38, 0x0C}, {0, 0, 2, 38, 0x0C}, {-1, 0, 0, 38, 0x0C},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodeOf([&] { page_.SetReportOptionDateFormat(c.a, c.b, c.c); }), c.code);
        EXPECT_EQ(Layout().GetTimeDisplayType(), c.stored) << c.a << c.b << c.c;
        if (c.code == 0) {
            int a = -1, b = -1, cc = -1;
            page_.GetReportOptionDateFormat(&a, &b, &cc);
            EXPECT_EQ((std::array<int, 3>{a, b, cc}), (std::array<int, 3>{c.a, c.b, c.c}));
        }
    }
}

// The page takes a third value from 1 to 4 and the layout keeps 0 to 3, so 4 is stored as 3 and
// read back as 4. The layout's own getter is used next to the page's to see both sides of that
// shift.
TEST_F(DocPageOptionTest, DateTemplateStoresTheThirdValueLessOne) {
    page_.SetReportOptionDateTemplate(1, 0, 4);
    int first = -1, second = -1, third = -1;
    Layout().GetTemplateOption(&first, &second, &third);
    EXPECT_EQ((std::array<int, 3>{first, second, third}), (std::array<int, 3>{1, 0, 3}));
    int a = -1, b = -1, c = -1;
    page_.GetReportOptionDateTemplate(&a, &b, &c);
    EXPECT_EQ((std::array<int, 3>{a, b, c}), (std::array<int, 3>{1, 0, 4}));
    a = b = -1;
    page_.GetReportOptionDateTemplate(&a, &b, nullptr);
    EXPECT_EQ((std::array<int, 2>{a, b}), (std::array<int, 2>{1, 0})) << "a null third output fills two";
    // One value is wrong in each set: the first above 1, the second below 0, and the third on
    // either side of 1 to 4. The stored 1,0,3 must survive all of them.
    for (const std::array<int, 3>& refused : {std::array<int, 3>{2, 0, 1}, {0, -1, 1}, {0, 0, 0}, {0, 0, 5}}) {
        EXPECT_EQ(CodeOf([&] { page_.SetReportOptionDateTemplate(refused[0], refused[1], refused[2]); }), 38);
        Layout().GetTemplateOption(&first, &second, &third);
        EXPECT_EQ((std::array<int, 3>{first, second, third}), (std::array<int, 3>{1, 0, 3}));
    }
    // Writes to the layout directly, past the page's checks, to get values its setter refuses. The
    // page's getter reports the second value 5 as 1, and for the third value 9 it leaves the 7
    // already in the caller's variable.
    Layout().SetTemplateOption(0, 5, 9);
    c = 7;
    page_.GetReportOptionDateTemplate(&a, &b, &c);
    EXPECT_EQ((std::array<int, 3>{a, b, c}), (std::array<int, 3>{0, 1, 7})) << "a stored third beyond 3 is left";
}

// Both options count from 1 on the page. For the break split, 1 sets bit 0x0040 of the second word
// and 2 clears it; for performance, each number is stored less one, so 1,2 is kept as 0,1.
TEST_F(DocPageOptionTest, BreakSplitAndPerformance) {
    int value = 0;
    page_.SetReportOptionBreakslit(1);
    EXPECT_EQ(Word2() & 0x0040, 0x0040);
    page_.GetReportOptionBreakslit(&value);
    EXPECT_EQ(value, 1);
    page_.SetReportOptionBreakslit(2);
    EXPECT_EQ(Word2() & 0x0040, 0);
    page_.GetReportOptionBreakslit(&value);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(CodeOf([&] { page_.SetReportOptionBreakslit(0); }), 38);

    page_.SetReportOptionPerformance(1, 2);
    int first = -1, second = -1;
    Layout().GetHugeMasterOption(&first, &second);
    EXPECT_EQ((std::array<int, 2>{first, second}), (std::array<int, 2>{0, 1}));
    int a = 0, b = 0;
    page_.GetReportOptionPerformance(&a, &b);
    EXPECT_EQ((std::array<int, 2>{a, b}), (std::array<int, 2>{1, 2}));
    for (const std::array<int, 2>& refused : {std::array<int, 2>{0, 1}, {1, 3}, {3, 0}}) {
        EXPECT_EQ(CodeOf([&] { page_.SetReportOptionPerformance(refused[0], refused[1]); }), 38);
        Layout().GetHugeMasterOption(&first, &second);
        EXPECT_EQ((std::array<int, 2>{first, second}), (std::array<int, 2>{0, 1}));
    }
}

TEST_F(DocPageOptionTest, DrillDetailSwitchesOnlyWithOrConditions) {
    int state = 0;
    // Without OR conditions the setter returns before it looks at the value, so even 5 raises
    // nothing. The same call is refused with 38 once a condition exists.
    page_.SetDrillDetail(5);
    page_.GetDrillDetail(&state);
    EXPECT_EQ(state, 2) << "no OR conditions";
    page_.CanUseDrillDetail(&state);
    EXPECT_EQ(state, 101);

    // Adding a condition is enough to make the state 1 without any setter call; from here on the
    // setter switches the use flag of the OR condition list.
    PageLayout(page_).OrCondition(Point(1, {{"Region", 2}}));
    EXPECT_EQ(CodeOf([&] { page_.SetDrillDetail(5); }), 38);
    page_.GetDrillDetail(&state);
    EXPECT_EQ(state, 1) << "in use by default";
    page_.SetDrillDetail(2);
    page_.GetDrillDetail(&state);
    EXPECT_EQ(state, 2);
    EXPECT_EQ(Layout().GetOrCondList()->IsUse(), 0);
    page_.SetDrillDetail(1);
    page_.GetDrillDetail(&state);
    EXPECT_EQ(state, 1);
    page_.CanUseDrillDetail(&state);
    EXPECT_EQ(state, 100);
}

TEST_F(DocPageOptionTest, CurrentMonthChecksYearAndMonthBeforeTheMode) {
    // The cases depend on their order: a refused one reads back what the last accepted one stored,
    // which is 2100-12 from the fifth case on.
    struct Case {
        // Year and month are checked even for mode 1, which does not keep them: 1,0,0 is refused
        // with 38, while 1,2000,1 is accepted and reads back as 1,0,0. The accepted years run from
        // 1800 to 2100, both included.
        int mode, year, month;
        int code;
        std::array<int, 3> read; // mode, year, month afterwards
    } const cases[] = {
        {2, 2000, 12, 0, {2, 2000, 12}}, {1, 0, 0, 38, {2, 2000, 12}},     {1, 2000, 1, 0, {1, 0, 0}},
        {2, 1800, 1, 0, {2, 1800, 1}},   {2, 2100, 12, 0, {2, 2100, 12}},  {2, 1799, 1, 38, {2, 2100, 12}},
        {2, 2101, 1, 38, {2, 2100, 12}}, {2, 2000, 13, 38, {2, 2100, 12}}, {2, 2000, 0, 38, {2, 2100, 12}},
        {3, 2000, 1, 38, {2, 2100, 12}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodeOf([&] { page_.SetCurrentMonth(c.mode, c.year, c.month); }), c.code)
            << c.mode << " " << c.year << " " << c.month;
        std::array<int, 3> read{};
        page_.GetCurrentMonth(&read[0], &read[1], &read[2]);
        EXPECT_EQ(read, c.read) << c.mode << " " << c.year << " " << c.month;
    }
}

// Taking the month from a time also puts the page into mode 2, and the day is dropped: 2023-07-15
// reads back as 2,2023,7. A page without a session raises code 1.
TEST_F(DocPageOptionTest, ChangeCurrentMonthTakesTheMonthOfATimeAndNeedsASession) {
    LUMCTime time(2023, 7, 15, 12, 0, 0, -1);
    page_.ChangeCurrentMonth(time);
    std::array<int, 3> read{};
    page_.GetCurrentMonth(&read[0], &read[1], &read[2]);
    EXPECT_EQ(read, (std::array<int, 3>{2, 2023, 7}));
    CZovEdizDocPageNew unbound;
    EXPECT_EQ(CodeOf([&] { unbound.ChangeCurrentMonth(time); }), 1);
}

TEST_F(DocPageOptionTest, CurrentDayKnowsTheDaysOfEachMonth) {
    // The dates follow the Gregorian leap rule: 2000 is a multiple of 400 and has a 29 February,
    // as has 2024, while 1900 and 2100 are multiples of 100 only and have none.
    struct Case {
        int mode, year, month, day;
        bool accepted;
    } const cases[] = {
        {2, 2000, 2, 29, true},  {2, 2024, 2, 29, true},  {2, 2001, 12, 31, true}, {2, 1800, 1, 1, true},
        {2, 1900, 2, 29, false}, {2, 2001, 4, 31, false}, {2, 2001, 2, 29, false}, {2, 2000, 1, 0, false},
        {2, 1799, 1, 1, false},  {2, 2000, 13, 1, false}, {3, 2000, 1, 1, false},  {2, 2100, 2, 29, false},
    };
    for (const Case& c : cases) {
        // Puts a known day back before every case, so that a refusal is recognised by 1999-09-09
        // and the cases do not depend on their order.
        page_.SetCurrentDay(2, 1999, 9, 9);
        EXPECT_EQ(CodeOf([&] { page_.SetCurrentDay(c.mode, c.year, c.month, c.day); }), c.accepted ? 0 : 38)
            << c.mode << " " << c.year << "-" << c.month << "-" << c.day;
        std::array<int, 4> read{};
        page_.GetCurrentDay(&read[0], &read[1], &read[2], &read[3]);
        const std::array<int, 4> expected =
            c.accepted ? std::array<int, 4>{c.mode, c.year, c.month, c.day} : std::array<int, 4>{2, 1999, 9, 9};
        EXPECT_EQ(read, expected);
    }
    // Mode 1 takes zeros for the date here, unlike SetCurrentMonth, which refuses mode 1 with a
    // zero year and month.
    page_.SetCurrentDay(1, 0, 0, 0);
    std::array<int, 4> read{};
    page_.GetCurrentDay(&read[0], &read[1], &read[2], &read[3]);
    EXPECT_EQ(read, (std::array<int, 4>{1, 0, 0, 0}));
}

// ---- ABC analysis -------------------------------------------------------------------------------

struct AbcInput {
    std::vector<std::string> labels;
    std::vector<std::string> borders;
    int kind = 0;
    std::string varBorder = "50";
    std::string varLabel = "Other";
    int flag = 0;
};

// Holds plain strings instead of the engine's arrays, so that the defaulted comparison covers all
// six members at once and one EXPECT_EQ proves that nothing changed.
struct AbcStored {
    Lines labels;
    Lines borders;
    int kind;
    std::string varBorder;
    std::string varLabel;
    int flag;
    bool operator==(const AbcStored&) const = default;
};

class DocPageAbcTest : public DocPageOptionTest {
protected:
    // Copies the input into the engine's string arrays and gives the setter's refusal code, or 0
    // when it was accepted.
    int Set(const AbcInput& in) {
        CZovEdizDocPageNew::StringArray labels, borders;
        for (const std::string& l : in.labels)
            labels.Add(l.c_str());
        for (const std::string& b : in.borders)
            borders.Add(b.c_str());
        return CodeOf([&] {
            page_.SetReportOptionABC(labels, borders, in.kind, LUMCString(in.varBorder.c_str()),
                                     LUMCString(in.varLabel.c_str()), in.flag);
        });
    }
    // Reads through the page's getter, so values appear as a caller sees them, not as the layout
    // stores them.
    AbcStored Get() {
        CZovEdizDocPageNew::StringArray labels, borders;
        LUMCString varBorder, varLabel;
        AbcStored out{};
        page_.GetReportOptionABC(&labels, &borders, &out.kind, &varBorder, &varLabel, &out.flag);
        for (int i = 0; i < labels.GetSize(); ++i)
            out.labels.push_back(static_cast<const char*>(labels.GetAt(i)));
        for (int i = 0; i < borders.GetSize(); ++i)
            out.borders.push_back(static_cast<const char*>(borders.GetAt(i)));
        out.varBorder = static_cast<const char*>(varBorder);
        out.varLabel = static_cast<const char*>(varLabel);
        return out;
    }
};

TEST_F(DocPageAbcTest, BordersAreStoredAscendingWithTwoDecimalsAndTheirLabels) {
    // Labels follow their borders when these are sorted: A, B, C with 100, 70, 90 become B, C, A
    // with 70, 90, 100. A border without a label gets an empty one, and it sorts by its value all
    // the same; labels beyond the number of borders are dropped. The variable border keeps its
    // text without two decimals.
    struct Case {
        AbcInput in;
        AbcStored stored;
    } const cases[] = {
        {{{"A", "B", "C"}, {"70", "90.004", "100"}}, {{"A", "B", "C"}, {"70.00", "90.00", "100.00"}, 0, "50", "Other", 0}},
        {{{"A", "B", "C"}, {"100", "70", "90"}, 1, "0", "D", 1},
         {{"B", "C", "A"}, {"70.00", "90.00", "100.00"}, 1, "0", "D", 1}},
        {{{"A", "B"}, {"50", "100", "0.01"}, 0, "99.99"}, {{"", "A", "B"}, {"0.01", "50.00", "100.00"}, 0, "99.99", "Other", 0}},
        {{{"A", "B", "C"}, {"100"}}, {{"A"}, {"100.00"}, 0, "50", "Other", 0}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Set(c.in), 0);
        EXPECT_EQ(Get(), c.stored) << c.in.borders.size();
    }
    int kind = -1, flag = -1;
    CZovEdizDocPageNew::StringArray labels, borders;
    LUMCString text1, text2;
    // Reads the layout itself after the last case, which set kind and flag to 0. The page's getter
    // turned both back into 0, so the shift by one is visible only here.
    Layout().GetABCOption(&labels, &borders, &kind, &text1, &text2, &flag);
    EXPECT_EQ(kind, 1) << "kind 0 is stored as 1";
    EXPECT_EQ(flag, 1) << "flag 0 is stored as 1";
}

TEST_F(DocPageAbcTest, EachCheckHasItsCodeAndARefusalChangesNothing) {
    // One character more than the longest label the page accepts; it serves for the class label
    // and the variable label alike.
    const std::string longText(81, 'x');
    // Each group has its own code: 39 for labels, 40 for borders, 41 for the variable border, 42
    // for the variable label, 38 for kind and flag. Borders are compared after rounding, so 50 and
    // 50.001 are both 50.00 and count as equal, and one border has to be 100.
    struct Case {
        const char* what;
        AbcInput in;
        int code;
    } const cases[] = {
        {"label over 80 bytes", {{"A", longText}, {"50", "100"}}, 39},
        {"label twice", {{"A", "A"}, {"50", "100"}}, 39},
        {"equal at two decimals", {{"A", "B", "C"}, {"50", "50.001", "100"}}, 40},
        {"no 100", {{"A", "B"}, {"30", "60"}}, 40},
        {"no borders", {{"A"}, {}}, 40},
        {"below 0.01", {{"A", "B"}, {"0", "100"}}, 40},
        {"above 100", {{"A", "B"}, {"50", "100.5"}}, 40},
        {"variable border 100", {{"A", "B"}, {"50", "100"}, 0, "100"}, 41},
        {"variable border below 0", {{"A", "B"}, {"50", "100"}, 0, "-1"}, 41},
        {"variable label of a class", {{"A", "B"}, {"50", "100"}, 0, "10", "B"}, 42},
        {"variable label over 80 bytes", {{"A", "B"}, {"50", "100"}, 0, "10", longText}, 42},
        {"kind 2", {{"A", "B"}, {"50", "100"}, 2}, 38},
        {"flag -1", {{"A", "B"}, {"50", "100"}, 0, "10", "C", -1}, 38},
    };
    // A stored analysis that differs from all refused inputs, so that even one member taken over
    // from a refused call would break the comparison.
    ASSERT_EQ(Set({{"K"}, {"100"}, 1, "5", "V", 0}), 0);
    const AbcStored before = Get();
    for (const Case& c : cases) {
        EXPECT_EQ(Set(c.in), c.code) << c.what;
        EXPECT_EQ(Get(), before) << c.what;
    }
}

TEST_F(DocPageAbcTest, WithoutLabelsTheAnalysisIsStoredOffAndUnchecked) {
    // With a label present, the two equal borders without a 100 would give 40. An empty label list
    // skips the checks: the borders stay as typed, without decimals, and the variable border and
    // label come back empty.
    ASSERT_EQ(Set({{}, {"7", "7"}, 1, "500", "Other", 1}), 0);
    EXPECT_EQ(Get(), (AbcStored{{}, {"7", "7"}, 1, "", "", 1}));
}

// ---- Against the peer ---------------------------------------------------------------------------

class DocPageServerOptionTest : public PagePeerTest {
protected:
    static constexpr std::uint16_t kCurrentMonthOp = 4002;
    static constexpr std::uint16_t kClockOp = 3247;
    // At noon UTC the calendar date is the same for local offsets from 12 hours behind to just
    // under 12 hours ahead, so the expected day hardly depends on the machine's time zone.
    static constexpr std::uint32_t kNoonOfAprilFirst = 1711972800; // 2024-04-01 12:00 UTC

    // Makes the peer answer this one operation with a server error, whose id and text the page may
    // pass on.
    static std::string Refusing(std::uint16_t op) {
        return AnswerRuleText(op, [](lumvw::testing::AnswerRule& rule) {
            rule.Answer(400).ServerError(8, "LUM00008E", "refused");
        });
    }
    static std::string AnswerRuleText(std::uint16_t op, const std::function<void(lumvw::testing::AnswerRule&)>& fill) {
        lumvw::testing::AnswerRule rule("page" + std::to_string(op), op);
        fill(rule);
        return rule.str();
    }
};

TEST_F(DocPageServerOptionTest, DefaultsComeFromTheServer) {
    // The month and the day come from two different operations, so the peer needs a rule for each.
    // The year 2031 and the day in 2024 are far apart, which shows that neither getter uses the
    // other's answer.
    const std::string rules = AnswerRuleText(kCurrentMonthOp, [](lumvw::testing::AnswerRule& rule) {
        rule.Answer(332).U32(324, 2031).U32(328, 7);
    }) + AnswerRuleText(kClockOp, [](lumvw::testing::AnswerRule& rule) { rule.Answer(328).U32(324, kNoonOfAprilFirst); });
    CZovEdizSession* session = Session(80000000, rules);
    ASSERT_NE(session, nullptr);
    CZovEdizDocPageNew page;
    page.SetSession(session, nullptr);
    int year = 0, month = 0, day = 0;
    page.GetDefaultCurrentMonth(&year, &month);
    // Joins the parts into one number so that a single comparison covers them: 2031 * 100 + 7 is
    // 203107.
    EXPECT_EQ(year * 100 + month, 203107);
    page.GetDefaultCurrentDay(&year, &month, &day);
    EXPECT_EQ(year * 10000 + month * 100 + day, 20240401);
}

// The two getters report the same server error differently. The month passes it on as code 50,
// marked as the server's, with id and text joined by a line feed; the day gives 96, not marked and
// with an empty message.
TEST_F(DocPageServerOptionTest, RefusedDefaultsGiveFiftyWithTheMessageAndNinetySix) {
    CZovEdizSession* session = Session(80000000, Refusing(kCurrentMonthOp) + Refusing(kClockOp));
    ASSERT_NE(session, nullptr);
    CZovEdizDocPageNew page;
    page.SetSession(session, nullptr);
    int year = 0, month = 0, day = 0;
    try {
        page.GetDefaultCurrentMonth(&year, &month);
        // Reached only if the getter returned normally; without it a missing exception would let
        // the test pass.
        ADD_FAILURE() << "no exception";
    } catch (const CZovEdizException& e) {
        EXPECT_EQ(e.GetReturnCode(), 50);
        EXPECT_TRUE(e.IsOnServer());
        LUMCString text;
        e.GetErrorMessage(&text);
        EXPECT_EQ(std::string(static_cast<const char*>(text)), "LUM00008E\nrefused");
    }
    try {
        page.GetDefaultCurrentDay(&year, &month, &day);
        ADD_FAILURE() << "no exception";
    } catch (const CZovEdizException& e) {
        EXPECT_EQ(e.GetReturnCode(), 96);
        EXPECT_FALSE(e.IsOnServer());
        LUMCString text;
        e.GetErrorMessage(&text);
        EXPECT_EQ(std::string(static_cast<const char*>(text)), "");
    }
    CZovEdizDocPageNew unbound;
    EXPECT_EQ(CodeOf([&] { unbound.GetDefaultCurrentMonth(&year, &month); }), 1);
    EXPECT_EQ(CodeOf([&] { unbound.GetDefaultCurrentDay(&year, &month, &day); }), 1);
}

TEST_F(DocPageServerOptionTest, BreakSplitIsUsableFromServer40200000) {
    // The limit is inclusive: 40200000 gives 1 and 40199999, one below, gives 2. The output starts
    // as 0, which is neither answer, so a value left unwritten shows.
    struct Case {
        std::uint32_t version;
        int usable;
    } const cases[] = {{40200000, 1}, {40199999, 2}, {80000000, 1}, {30200000, 2}};
    for (const Case& c : cases) {
        CZovEdizSession* session = Session(c.version);
        ASSERT_NE(session, nullptr);
        CZovEdizDocPageNew page;
        page.SetSession(session, nullptr);
        int usable = 0;
        page.CanUseReportOptionBreakslit(&usable);
        EXPECT_EQ(usable, c.usable) << c.version;
    }
    CZovEdizDocPageNew unbound;
    int usable = 0;
    EXPECT_EQ(CodeOf([&] { unbound.CanUseReportOptionBreakslit(&usable); }), 1);
}

TEST_F(DocPageOptionTest, QueryTypeAndCatalogSaving) {
    // Layout types 1 and 2 are swapped in the query type, and the other values tried, negative
    // ones included, give 0.
    const std::array<int, 2> types[] = {{0, 0}, {1, 2}, {2, 1}, {7, 0}, {-1, 0}};
    for (const auto& t : types) {
        Layout().SetLayoutType(t[0]);
        EXPECT_EQ(page_.GetQueryType(), t[1]) << t[0];
    }
    EXPECT_EQ(page_.CanSaveCatalog(), 0);
    page_.SetCanSaveCatalog(1);
    EXPECT_EQ(page_.CanSaveCatalog(), 1);
}

} // namespace
} // namespace lumo::testing
