// The display options of a control point: which kinds of point may show a total label and which
// master addresses which display column, the web data of the columns, the required-condition flag,
// the original-data-type option of a numeric point, the numeric test, their trace records, and the
// columns made from the dictionary of a session on the analysis-server peer, which the options
// address but never create.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adminpoint_session_test_support.h"

namespace lumo::testing {
namespace {

// The function numbers by which the trace tests below pick out records. With a wrong number a test
// would compare the records of another method, or none at all.
constexpr unsigned kCanUseTotalLabel = 3058;
constexpr unsigned kGetTotalLabel = 3059;
constexpr unsigned kSetTotalLabel = 3060;
constexpr unsigned kSetRequired = 3062;
constexpr unsigned kGetWebData = 3063;
constexpr unsigned kSetWebData = 3064;
constexpr unsigned kSetOriginal = 3067;
constexpr unsigned kIsNumType = 3068;

// What RaisedBy reports when the call raised nothing. Outcome tells an answer from a refusal by
// it, so it has to differ from the refusal codes expected here: 19, 38 and 112.
constexpr int kAccepted = -1;
// The data type for which the numeric test can answer true. It also takes the total label away in
// two cases: type 1 with master 1, and type 2 shown as data.
constexpr unsigned long kNumeric = 2;
constexpr unsigned long kText = 1;

// The internal types behind the public types 1 to 8.
struct Kind {
    // The number GetControlPointType answers; the other member is the number SetData takes.
    unsigned long publicType;
    unsigned short internal;
};
// The two numberings overlap: public 1 is stored as 3 and public 3 as 1. A number given in the
// wrong numbering therefore still names a valid kind and would quietly test another one.
constexpr Kind kKinds[] = {{1, 3}, {2, 4}, {3, 1}, {4, 5}, {5, 6}, {6, 11}, {7, 7}, {8, 12}};

// A control point of public type `publicType` with data type `dataType`, no columns.
struct Point : TestPoint {
    Point(unsigned long publicType, unsigned long dataType) {
        for (const Kind& k : kKinds)
            if (k.publicType == publicType)
                SetData(7, LUMCString("P"), dataType, k.internal, 0);
        // Checks the pair from the table through the point's own getter. The expectation does not
        // stop the test, so failures that follow from a wrong pair are reported as well.
        EXPECT_EQ(GetControlPointType(), publicType);
    }
};

// The flags in column order, one for each column. Comparing the whole list shows that the selected
// column changed and also that its neighbours did not.
std::vector<int> TotalLabelFlags(TestPoint& point) {
    std::vector<int> out;
    for (int i = 0; i < point.ColumnCount(); ++i)
        out.push_back(point.Column(i)->GetIsDispTotalLabel());
    return out;
}
// As TotalLabelFlags, for the web data; a column without any appears as an empty text.
std::vector<std::string> WebData(TestPoint& point) {
    std::vector<std::string> out;
    for (int i = 0; i < point.ColumnCount(); ++i)
        out.push_back(point.Column(i)->GetWebData());
    return out;
}

// The answer of a call as a number: 0 or 1, or the refusal's code.
template <class Call> int Outcome(Call&& call) {
    // Matches no expected value. A call that raises leaves it in place, but then the refusal's
    // code is returned instead.
    int answer = -2;
    const int code = RaisedBy([&] { answer = call() ? 1 : 0; }).code;
    return code != kAccepted ? code : answer;
}

// For type 1 the master is checked first (0 or 1, else code 38), then the data type counts for
// master 1 alone. For type 2 the data type and the display flag decide together, and types 5 to 8
// are refused with 19.
TEST(DisplayOptions, TheTotalLabelIsUsableByKindDataTypeAndMaster) {
    const struct {
        const char* what;
        unsigned long type, dataType;
        int dispAsData, master;
        int expected; // 0, 1 or the refusal's code
    } cases[] = {
        {"codes of a numeric type-1 point", 1, kNumeric, 0, 1, 0},
        {"labels of a numeric type-1 point", 1, kNumeric, 0, 0, 1},
        {"codes of a text type-1 point", 1, kText, 0, 1, 1},
        {"a master beyond the two of type 1", 1, kText, 0, 2, 38},
        {"a negative master of type 1", 1, kNumeric, 0, -1, 38},
        {"a numeric type-2 point shown as data, master 0", 2, kNumeric, 1, 0, 0},
        {"a numeric type-2 point shown as data, master 1", 2, kNumeric, 1, 1, 0},
        {"a numeric type-2 point shown as data, master 9", 2, kNumeric, 1, 9, 0},
        {"a numeric type-2 point shown as codes", 2, kNumeric, 0, 0, 1},
        {"a text type-2 point with the flag set", 2, kText, 1, 0, 1},
        {"type 3 ignores the master", 3, kNumeric, 1, 7, 1},
        {"type 4", 4, kNumeric, 0, 1, 1},
        {"type 5", 5, kText, 0, 0, 19},
        {"type 6", 6, kText, 0, 0, 19},
        {"type 7", 7, kText, 0, 0, 19},
        {"type 8", 8, kNumeric, 0, 1, 19},
    };
    for (const auto& c : cases) {
        Point point(c.type, c.dataType);
        // Set directly on every kind, because SetOriginalDataTypeOption refuses all but type 2.
        // That way the table can also show that type 3 pays no heed to the flag.
        point.SetIsDispAsData(c.dispAsData);
        EXPECT_EQ(Outcome([&] { return point.CanUseDisplayTotalLabelOption(c.master); }), c.expected) << c.what;
        // The getter and the setter refuse the same kinds and masters.
        if (c.expected == 19 || c.expected == 38) {
            // These points have no columns, so the refusal does not depend on finding one. A
            // usable kind without a column gets an ordinary answer instead.
            EXPECT_EQ(Outcome([&] { return point.GetDisplayTotalLabelOption(c.master); }), c.expected) << c.what;
            EXPECT_EQ(RaisedBy([&] { point.SetDisplayTotalLabelOption(c.master, false); }).code, c.expected) << c.what;
        }
    }
}

TEST(DisplayOptions, AnUnusableTotalLabelIsRefusedWithoutAChange) {
    Point labels(1, kNumeric);
    labels.AddColumn(0, 1);
    labels.AddColumn(1, 2);
    // Column 0 has the type that master 1 addresses, so the refusal comes from the numeric data
    // type and not from a lacking column. Where CanUseDisplayTotalLabelOption answers false, the
    // setter raises 112; the codes 19 and 38 stay for a wrong kind or master.
    EXPECT_EQ(RaisedBy([&] { labels.SetDisplayTotalLabelOption(1, false); }).code, 112);
    // Both flags still hold the 1 of a new column.
    EXPECT_EQ(TotalLabelFlags(labels), (std::vector<int>{1, 1}));

    Point asData(2, kNumeric);
    asData.AddColumn(0, 2);
    // Turns the display flag on, which makes the total label of a numeric type-2 point unusable.
    asData.SetOriginalDataTypeOption(true);
    EXPECT_EQ(RaisedBy([&] { asData.SetDisplayTotalLabelOption(0, false); }).code, 112);
    EXPECT_EQ(TotalLabelFlags(asData), (std::vector<int>{1}));
    // Shown as codes again, the point has a label to total.
    asData.SetOriginalDataTypeOption(false);
    EXPECT_TRUE(asData.CanUseDisplayTotalLabelOption(3));
    // Master 3 would be refused for type 1. Here it reaches the first column, and the getter below
    // reads the same flag through master 0.
    asData.SetDisplayTotalLabelOption(3, false);
    EXPECT_EQ(TotalLabelFlags(asData), (std::vector<int>{0}));
    EXPECT_FALSE(asData.GetDisplayTotalLabelOption(0));
}

// Type 1 addresses the first column of the master's type (1 for master 1, 2 for master 0); the other
// types the first column whatever the master.
TEST(DisplayOptions, TheTotalLabelBelongsToTheColumnTheMasterSelects) {
    // Text data keeps both masters usable; with numeric data the calls for master 1 would raise
    // 112.
    Point labels(1, kText);
    labels.AddColumn(0, 2);
    labels.AddColumn(1, 1);
    labels.AddColumn(2, 2);
    // Columns 0 and 2 both have type 2, but the search stops at the first, so column 2 keeps its 1
    // throughout this test.
    labels.SetDisplayTotalLabelOption(0, false);
    EXPECT_EQ(TotalLabelFlags(labels), (std::vector<int>{0, 1, 1}));
    labels.SetDisplayTotalLabelOption(1, false);
    // Setting column 0 back to 1 leaves the 0 that master 1 has just put into column 1, so the two
    // masters do not share a flag.
    labels.SetDisplayTotalLabelOption(0, true);
    EXPECT_EQ(TotalLabelFlags(labels), (std::vector<int>{1, 0, 1}));
    EXPECT_FALSE(labels.GetDisplayTotalLabelOption(1));
    EXPECT_TRUE(labels.GetDisplayTotalLabelOption(0));

    // Were the column chosen by type here too, master 0 would read column 1, which has type 2. The
    // last expectation would then see true.
    Point codes(3, kText);
    codes.AddColumn(0, 1);
    codes.AddColumn(1, 2);
    codes.SetDisplayTotalLabelOption(6, false);
    EXPECT_EQ(TotalLabelFlags(codes), (std::vector<int>{0, 1}));
    EXPECT_FALSE(codes.GetDisplayTotalLabelOption(0));
}

TEST(DisplayOptions, TypeOneWithoutAColumnOfTheMastersTypeShowsTheTotalLabel) {
    Point labels(1, kText);
    labels.AddColumn(0, 2);
    // Clears the flag of the one column there is. A getter that fell back on it would answer
    // false, so the true below can only be the default for a column that was not found.
    labels.Column(0)->SetIsDispTotalLabel(0);
    EXPECT_TRUE(labels.GetDisplayTotalLabelOption(1));
    labels.SetDisplayTotalLabelOption(1, false);
    // The list still has one entry: the setter adds no column for the master it could not find.
    EXPECT_EQ(TotalLabelFlags(labels), (std::vector<int>{0}));
}

// Unlike the total label, which is set in the first matching column only, web data is written to
// all columns of the master's type and read from the first of them.
TEST(DisplayOptions, WebDataOfTypeOneGoesToEveryColumnOfTheMastersType) {
    Point labels(1, kNumeric);
    labels.AddColumn(0, 2);
    labels.AddColumn(1, 1);
    labels.AddColumn(2, 2);
    labels.SetWebData(0, "x");
    EXPECT_EQ(WebData(labels), (std::vector<std::string>{"x", "", "x"}));
    // Makes the two type-2 columns differ, so that the next line shows which of them the getter
    // reads.
    labels.Column(2)->SetWebData("second");
    EXPECT_EQ(labels.GetWebData(0), "x");
    labels.SetWebData(1, "code");
    EXPECT_EQ(labels.GetWebData(1), "code");
    EXPECT_EQ(WebData(labels), (std::vector<std::string>{"x", "code", "second"}));
    EXPECT_EQ(RaisedBy([&] { labels.GetWebData(2); }).code, 38);
    EXPECT_EQ(RaisedBy([&] { labels.SetWebData(-1, "y"); }).code, 38);
    // The refused call left no trace in the columns: the master is checked before anything is
    // written.
    EXPECT_EQ(WebData(labels), (std::vector<std::string>{"x", "code", "second"}));

    Point none(1, kNumeric);
    none.AddColumn(0, 1);
    // With no type-2 column to read, master 0 gives an empty text, not a refusal.
    EXPECT_EQ(none.GetWebData(0), "");
}

// Other types, time points too, keep their web data in the first column and ignore the master.
TEST(DisplayOptions, WebDataOfOtherTypesIsTheFirstColumns) {
    for (unsigned long type : {2ul, 3ul, 5ul, 8ul}) {
        Point point(type, kNumeric);
        // Both columns have the same type, so the rule of type 1 would fill both. The expected
        // empty second text tells the two rules apart.
        point.AddColumn(0, 2);
        point.AddColumn(1, 2);
        // Written with master 9 and read with master 5: both would be refused for type 1, and here
        // they meet in the same column.
        point.SetWebData(9, "w");
        EXPECT_EQ(WebData(point), (std::vector<std::string>{"w", ""})) << type;
        EXPECT_EQ(point.GetWebData(5), "w") << type;
    }
}

TEST(DisplayOptions, TheRequiredConditionFlagIsKeptOnEveryKind) {
    for (const Kind& kind : kKinds) {
        Point point(kind.publicType, kText);
        EXPECT_FALSE(point.GetRequiredCondFlag()) << kind.publicType;
        point.SetRequiredCondFlag(true);
        EXPECT_TRUE(point.GetRequiredCondFlag()) << kind.publicType;
        // The option and the plain flag getter read one stored value, so setting either way is
        // seen by both.
        EXPECT_EQ(point.GetIsRequiredCond(), 1) << kind.publicType;
        point.SetRequiredCondFlag(false);
        EXPECT_FALSE(point.GetRequiredCondFlag()) << kind.publicType;
    }
}

TEST(DisplayOptions, OnlyTypeTwoHasTheOriginalDataTypeOption) {
    for (const Kind& kind : kKinds) {
        Point point(kind.publicType, kNumeric);
        const bool typeTwo = kind.publicType == 2;
        EXPECT_EQ(point.CanUseOriginalDataTypeOption(), typeTwo) << kind.publicType;
        // Each kind is tried with the same call; a refusal has to come before the flag is written,
        // as the last expectation of the loop checks with GetIsDispAsData.
        EXPECT_EQ(RaisedBy([&] { point.SetOriginalDataTypeOption(true); }).code, typeTwo ? kAccepted : 19)
            << kind.publicType;
        EXPECT_EQ(Outcome([&] { return point.GetOriginalDataTypeOption(); }), typeTwo ? 1 : 19) << kind.publicType;
        EXPECT_EQ(point.GetIsDispAsData(), typeTwo ? 1 : 0) << kind.publicType;
    }
}

TEST(DisplayOptions, TheLabelsOfTypeOneAreNeverNumeric) {
    // The kinds are given by internal number here: 3 is public type 1, 4 is type 2, 1 is type 3
    // and 6 is type 5.
    const struct {
        unsigned short internal;
        unsigned long dataType;
        int master;
        int expected;
    } cases[] = {
        {3, kNumeric, 0, 0}, {3, kNumeric, 1, 1}, {3, kText, 1, 0},    {3, kNumeric, 2, 38}, {3, kNumeric, -1, 38},
        {4, kNumeric, 2, 1}, {4, kText, 0, 0},    {1, kNumeric, 0, 1}, {6, kNumeric, 99, 1},
    };
    // Only internal type 3 looks at the master: 0 gives false even for numeric data, 1 lets the
    // data type decide, and other values raise 38. The other kinds take even master 99 and go by
    // the data type alone.
    for (const auto& c : cases) {
        TestPoint point;
        point.SetData(7, LUMCString("P"), c.dataType, c.internal, 0);
        EXPECT_EQ(Outcome([&] { return point.IsNumType(c.master); }), c.expected)
            << c.internal << " " << c.dataType << " " << c.master;
    }
}

class DisplayOptionTrace : public TracedTest {
protected:
    // Keeps the order of the records and pairs each text with its record kind: 1 for the records
    // made on entry, 2 for the one on exit.
    std::vector<std::pair<unsigned, std::string>> Texts(unsigned function) const {
        std::vector<std::pair<unsigned, std::string>> out;
        for (const TraceRecord& r : Records({function}))
            out.emplace_back(r.kind, r.text);
        return out;
    }
};

using KindTexts = std::vector<std::pair<unsigned, std::string>>;

TEST_F(DisplayOptionTrace, EachOptionTracesItsArgumentsAndAnswer) {
    Point point(1, kNumeric);
    point.AddColumn(0, 2);
    // Numeric data and master 1: the one call here that answers false.
    point.CanUseDisplayTotalLabelOption(1);
    point.SetDisplayTotalLabelOption(0, true);
    point.SetWebData(0, "x");
    point.GetWebData(0);
    point.SetRequiredCondFlag(true);
    point.IsNumType(0);
    // Two calls are seen although the test makes one: SetDisplayTotalLabelOption asks this method
    // itself before it writes, which gives the three records for master 0. Each call leaves two
    // entry records with the same text.
    EXPECT_EQ(Texts(kCanUseTotalLabel), (KindTexts{{1, "master=1"},
                                                   {1, "master=1"},
                                                   {2, "return false"},
                                                   {1, "master=0"},
                                                   {1, "master=0"},
                                                   {2, "return true"}}));
    // A method without a result still writes its exit record, with an empty text. The texts are
    // compared exactly, down to the blanks around the equals signs, which differ between methods.
    EXPECT_EQ(Texts(kSetTotalLabel), (KindTexts{{1, "master=0, display=1"}, {1, "master=0, display=1"}, {2, ""}}));
    EXPECT_EQ(Texts(kSetWebData), (KindTexts{{1, "master=0, data = x"}, {1, "master=0, data = x"}, {2, ""}}));
    EXPECT_EQ(Texts(kGetWebData), (KindTexts{{1, "master = 0"}, {1, "master = 0"}, {2, "return x"}}));
    EXPECT_EQ(Texts(kSetRequired), (KindTexts{{1, "required = 1"}, {1, "required = 1"}, {2, ""}}));
    EXPECT_EQ(Texts(kIsNumType), (KindTexts{{1, "master=0"}, {1, "master=0"}, {2, "return false (master,label)"}}));
}

// Chosen for the kinds that address the first column: without one, the getters answer what a new
// column holds and the setters change nothing; neither writes an EXIT record. A refusal writes none
// either.
TEST_F(DisplayOptionTrace, WithoutAColumnNothingChangesAndNoExitIsWritten) {
    // Type 2 with text data can use the total label, so the calls get past the checks and stop at
    // the search for a column.
    Point point(2, kText);
    EXPECT_TRUE(point.GetDisplayTotalLabelOption(0));
    point.SetDisplayTotalLabelOption(0, false);
    EXPECT_EQ(point.GetWebData(0), "");
    point.SetWebData(0, "lost");
    // This option is kept in the point and not in a column, so it is accepted and leaves an exit
    // record even here.
    EXPECT_EQ(RaisedBy([&] { point.SetOriginalDataTypeOption(true); }).code, kAccepted);
    Point time(5, kText);
    EXPECT_EQ(RaisedBy([&] { time.SetOriginalDataTypeOption(true); }).code, 19);
    for (unsigned function : {kGetTotalLabel, kSetTotalLabel, kGetWebData, kSetWebData}) {
        const auto texts = Texts(function);
        // Stops the test on a wrong count, since the lines below index both records. Each of these
        // methods was called once, hence two entry records and no exit.
        ASSERT_EQ(texts.size(), 2u) << function;
        EXPECT_EQ(texts[0].first, 1u) << function;
        EXPECT_EQ(texts[1].first, 1u) << function;
    }
    // The first three records belong to the accepted call, the last two to the one refused for
    // type 5.
    EXPECT_EQ(Texts(kSetOriginal),
              (KindTexts{{1, "original=1"}, {1, "original=1"}, {2, ""}, {1, "original=1"}, {1, "original=1"}}));
}

// The columns the dictionary lists (a code column of type 2 and a label column of type 1) are there
// for the options only once something has created them.
class DisplayOptionColumns : public PointSessionTest {};

TEST_F(DisplayOptionColumns, TheOptionsAddressTheDictionarysColumnsButNeverCreateThem) {
    // Used for the session's rules and for the point alike; the columns are looked up by this
    // number.
    constexpr uint32_t kView = 27;
    CZovEdizSession* session = Session(DisplayColumnRules(kView, {{1, 1, "Shop code"}, {0, 0, "Shop name"}}));
    ASSERT_NE(session, nullptr);
    TestPoint point(session);
    // Internal type 3 is public type 1, so the master selects a column by its type. Text data
    // keeps master 1 usable for the total label.
    point.SetData(kView, LUMCString("Shop"), kText, 3, 0);
    point.SetWebData(0, "before");
    EXPECT_EQ(point.GetWebData(0), "");
    EXPECT_TRUE(point.GetDisplayTotalLabelOption(1));
    // None of the calls so far has made the session ask its peer for columns.
    EXPECT_EQ(Asked(kOpDisplayColumns), 0u);

    ASSERT_EQ(point.CreateDisplayObject(), 1);
    // Needed before columns 0 and 1 are used below. The text "before" was dropped, not kept for
    // the columns that now exist.
    ASSERT_EQ(point.ColumnCount(), 2);
    point.SetWebData(0, "codes");
    point.SetDisplayTotalLabelOption(1, false);
    EXPECT_EQ(point.Column(0)->GetWebData(), "codes");
    EXPECT_EQ(point.Column(0)->GetType(), 2);
    EXPECT_EQ(point.Column(1)->GetIsDispTotalLabel(), 0);
    EXPECT_EQ(point.GetWebData(0), "codes");
    // The one question came from CreateDisplayObject; the options used after it asked nothing
    // more.
    EXPECT_EQ(Asked(kOpDisplayColumns), 1u);
}

} // namespace
} // namespace lumo::testing
