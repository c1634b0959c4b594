// The footing and comment texts of a layout: one line per condition entry (control points with their
// labels or periods, data items with their ranges, lists and settings), cut to the byte limit on a
// character boundary; the sectioned footing with its having and OR sections; the automatic comment;
// an unbound layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datadetail_probe.h"
#include "document/layout.h"
#include "layout_text_test_support.h"
#include "mfc_types.h"
#include "objects/datadetailobject.h"

namespace {

using namespace lum_document::testing;
using FootingLines = CQDEPLayoutNew::StringArray;

// Copies the lines out as raw bytes, so the expectations compare code-page bytes and a double-byte
// character counts as two.
std::vector<std::string> Texts(const FootingLines& lines) {
    std::vector<std::string> out;
    for (const LUMCString& line : lines)
        out.push_back(line.bytes());
    return out;
}

// A data item's condition as the test sets it.
struct Condition {
    // The four switches are independent. NOT NULL displaces a range set beside it, while range,
    // list and NULL can appear together, joined by commas.
    int notNull = 0, range = 0, list = 0, null = 0;
    const char* x = "";
    // m travels with x, and n below with y. The number picks the side and form of the bound; 0
    // leaves that bound out of the text.
    unsigned short m = 0;
    const char* y = "";
    unsigned short n = 0;
    unsigned short listKind = 0;
    std::vector<std::string> values;
    int mode = 0;               // condition true/false
    const char* file = nullptr; // a condition read from this file
};

// Fills either the having condition or the condition before aggregation, which the item takes
// through separate setters. The true/false mode and the file path are set the same way for both.
void SetCondition(CQDELDataDetailObjectNew& item, const Condition& c, bool having) {
    LUMCString x(c.x), y(c.y);
    CDataItem::StringArray values;
    for (const std::string& v : c.values)
        values.Add(LUMCString(v));
    unsigned short kind = c.listKind;
    if (having) {
        // The last argument is 0 here because a having condition exists; AddData passes 1 there
        // for an item that has none.
        item.SetConditionTypeHaving(c.notNull, c.range, c.list, c.null, 0);
        item.SetDataDetailHaving(1, x, c.m, y, c.n);
        item.SetDataDetailHaving(kind, values);
    } else {
        item.SetConditionType(c.notNull, c.range, c.list, c.null);
        item.SetDataDetail(1, x, c.m, y, c.n);
        item.SetDataDetail(kind, values);
    }
    DataDetailProbe(item).SetNumber("true false", c.mode);
    // The path only goes in together with the flag that turns reading from a file on; without a
    // file neither is touched.
    if (c.file != nullptr) {
        LUMCString path(c.file);
        item.SetUseReadCondFile(1);
        item.SetImportedCondFilePath(path);
    }
}

class LayoutFootingTest : public LayoutTextTest {
protected:
    // Binding the session gives the layout its catalogue words. session_ belongs to the base
    // class, so it outlives layout_ when the fixture is destroyed.
    LayoutFootingTest() { layout_.SetSession(&session_); }

    // A control point entry of the condition list; the list takes it over.
    void AddPoint(const Cell& cell) {
        // Pasting at the current count appends, so entries keep the order in which the test adds
        // them.
        layout_.GetCondList()->Paste(layout_.GetCondList()->GetCount(), cell.column, cell.point);
    }
    void AddPoint(const TimeCell& cell) {
        layout_.GetCondList()->Paste(layout_.GetCondList()->GetCount(), cell.column, cell.point);
    }
    // A data-item condition of the condition list (a copy of the item).
    void AddCondition(const char* heading, const Condition& c) {
        // A local item is enough because the list works on its own copy; the same holds in
        // AddData.
        CQDELDataDetailObjectNew item;
        item.SetHead(LUMCString(heading));
        SetCondition(item, c, false);
        FootingLines none;
        layout_.GetCondList()->InsertString(layout_.GetCondList()->GetCount(), 0, nullptr, none, none,
                                            reinterpret_cast<CQDELDisprayColObjectNew*>(&item));
    }
    // A data item of the data list (a copy), with a having condition unless `having` is null.
    void AddData(const char* heading, const Condition* having) {
        CQDELDataDetailObjectNew item;
        item.SetHead(LUMCString(heading));
        if (having != nullptr)
            SetCondition(item, *having, true);
        else
            item.SetConditionTypeHaving(0, 0, 0, 0, 1);
        layout_.GetDataList()->LayoutInsertString(layout_.GetDataList()->GetCount(), &item);
    }
    std::vector<std::string> Footing(int maxLen) {
        FootingLines lines;
        // The leftover line checks that the call empties the array first. If it only appended,
        // every exact comparison would show "stale" as an extra first line.
        lines.Add(LUMCString("stale"));
        layout_.GetFoottingString(lines, maxLen, 0);
        return Texts(lines);
    }
    std::vector<std::string> FootingEx(int maxLen) {
        FootingLines lines;
        lines.Add(LUMCString("stale"));
        layout_.GetFoottingStringEx(lines, maxLen);
        return Texts(lines);
    }

    CQDEPLayoutNew layout_;
};

TEST_F(LayoutFootingTest, AnEmptyLayoutHasNoFootingLine) {
    EXPECT_TRUE(Footing(100).empty());
    EXPECT_TRUE(FootingEx(100).empty());
}

TEST_F(LayoutFootingTest, ControlPointLinesShowTheLabelsInTheConditionOrTheSetting) {
    // Six bytes in all, with character boundaries at 0, 2, 4 and 6, so a byte limit can fall
    // inside a character.
    const std::string wide = "\x82\xa0\x82\xa0\x82\xa0"; // three double-byte characters
    struct Case {
        const char* what;
        std::vector<std::string> labels;
        std::vector<int> flags;
        int mode;
        int maxLen;
        std::string want;
    };
    // Two cuts by number. With limit 30 the text is kept up to byte 24, which is just "Region:
    // Label01, Label02", and " ..." makes 28 bytes. With limit 17 the target is byte 11, inside
    // the second wide character (bytes 10 and 11 after the 8-byte heading), so the cut moves on to
    // 12 and keeps two whole characters.
    const Case cases[] = {
        {"labels in the condition", {"East", "West", "North"}, {1, 0, 1}, 0, 100, "Region: East, North"},
        {"blanks and ideographic spaces trimmed before the comma",
         {"East \x81\x40\x81\x40", "West\t\n "},
         {1, 1},
         0,
         100,
         "Region: East, West"},
        {"no label in the condition", {"East"}, {0}, 0, 100, "Region:"},
        {"labels stop at the limit and the line is cut",
         {"Label01", "Label02", "Label03", "Label04"},
         {1, 1, 1, 1},
         0,
         30,
         "Region: Label01, Label02 ..."},
        {"the cut keeps a double-byte character whole",
         {wide, wide, wide},
         {1, 1, 1},
         0,
         17,
         "Region: \x82\xa0\x82\xa0 ..."},
        {"a limit of 6 leaves only the mark", {"East"}, {1}, 0, 6, " ..."},
        {"all true", {"East"}, {1}, 1, 100, std::string("Region: ") + kAllTrue},
        {"all false", {"East"}, {1}, 2, 100, std::string("Region: ") + kAllFalse},
        {"another setting shows nothing", {"East"}, {1}, 3, 100, "Region: "},
    };
    for (const Case& c : cases) {
        // The layout is shared by all cases of the loop. Without emptying the list, the footing
        // would also hold a line for each earlier case.
        layout_.GetCondList()->DeleteContents();
        Cell cell = MakeCell("Region", c.labels);
        // The flags run parallel to the labels: {1, 0, 1} over East, West, North shows East and
        // North. They matter only in mode 0; modes 1 and 2 show a catalogue word instead, and mode
        // 3 leaves the text after the heading empty.
        cell.point->SetConditionFlags(c.flags);
        cell.point->SetCondMode(c.mode);
        AddPoint(cell);
        EXPECT_EQ(Footing(c.maxLen), std::vector<std::string>{c.want}) << c.what;
    }
}

TEST_F(LayoutFootingTest, TimeControlPointLinesShowTheirPeriod) {
    struct Case {
        const char* what;
        TimeCell cell;
        std::string want;
    };
    // The third argument is the kind: 0 all, 1 absolute, 2 relative. In the relative cases the
    // fixed 2000/1/1 dates must not show. In "-3" the dash joins the two texts and is no minus
    // sign: offset -1 has its own word, while +3 is written as magnitude, unit and direction.
    const Case cases[] = {
        {"all", MakeTimeCell("Day", 0, Day(2001, 2, 3), Day(2001, 2, 4)), "Day: ALL"},
        {"days", MakeTimeCell("Day", 1, Day(2008, 4, 1), Day(2008, 4, 30)), "Day: 2008/4/1 - 2008/4/30"},
        {"months", MakeTimeCell("Day", 1, Month(2008, 4), Month(2009, 1)), "Day: 2008/4 - 2009/1"},
        {"yesterday to three days ahead",
         MakeTimeCell("Day", 2, Day(2000, 1, 1), Day(2000, 1, 1), DaysFromNow(-1), DaysFromNow(3)),
         std::string("Day: ") + kYesterday + "-3" + kDays + kLater},
        {"two days back to today",
         MakeTimeCell("Day", 2, Day(2000, 1, 1), Day(2000, 1, 1), DaysFromNow(-2), DaysFromNow(0)),
         std::string("Day: 2") + kDays + kEarlier + "-" + kToday},
        {"last month to next month",
         MakeTimeCell("Day", 2, Day(2000, 1, 1), Day(2000, 1, 1), MonthsFromNow(-1), MonthsFromNow(1)),
         std::string("Day: ") + kLastMonth + "-" + kNextMonth},
        {"another kind", MakeTimeCell("Day", 5, Day(2000, 1, 1), Day(2000, 1, 1)), "Day: "},
        {"a time template",
         MakeTimeCell("Day", 1, Day(2000, 1, 1), Day(2000, 1, 1), DaysFromNow(0), DaysFromNow(0), kTimeTemplateType),
         "Day: ..."},
    };
    for (const Case& c : cases) {
        layout_.GetCondList()->DeleteContents();
        // Each cell is built once with the table and handed over once, since the list takes its
        // objects; a case cannot be pasted a second time.
        AddPoint(c.cell);
        EXPECT_EQ(Footing(100), std::vector<std::string>{c.want}) << c.what;
    }
}

TEST_F(LayoutFootingTest, DataItemLinesShowTheConditionBeforeAggregation) {
    // Both switches are on, and the expected text is "NOT NULL" alone: the bound 10 must not
    // appear.
    Condition notNullAndRange;
    notNullAndRange.notNull = 1;
    notNullAndRange.range = 1;
    notNullAndRange.x = "10";
    notNullAndRange.m = 1;
    struct Case {
        const char* what;
        Condition c;
        std::string want;
    };
    // Builds a pure range condition. A second bound can be dropped depending on the first: 1 with
    // 2 shows both ends, while 1 with 3 shows only "10 --> ".
    const auto range = [](const char* x, unsigned short m, const char* y, unsigned short n) {
        Condition c;
        c.range = 1;
        c.x = x;
        c.m = m;
        c.y = y;
        c.n = n;
        return c;
    };
    // Builds a pure list condition. The expected texts give the values in the reverse of the order
    // added, so {"a", "b"} reads "b, a"; the kind decides the brackets, the star and the NOT.
    const auto list = [](unsigned short kind, std::vector<std::string> values) {
        Condition c;
        c.list = 1;
        c.listKind = kind;
        c.values = std::move(values);
        return c;
    };
    // Covers the joining of parts in the order range, list, NULL. The blank after the arrow
    // survives before the separator, hence "10 --> , ( x )*, NULL".
    Condition mixed = range("10", 2, "", 0);
    mixed.list = 1;
    mixed.listKind = 3;
    mixed.values = {"x"};
    mixed.null = 1;
    // The range stays set here and in the file case below, to show that the mode's word or the
    // path replaces the bounds instead of joining them.
    Condition allTrue = range("10", 1, "20", 1);
    allTrue.mode = 1;
    Condition fromFile = range("10", 1, "20", 1);
    fromFile.file = "/data/list.csv";
    Condition null;
    null.null = 1;
    const Case cases[] = {
        {"NOT NULL with a range", notNullAndRange, "Sales: NOT NULL"},
        {"lower bounds", range("10", 1, "20", 2), "Sales: 10 -->  <-- 20"},
        {"upper bounds", range("10", 3, "20", 4), "Sales:  <-- 10, 20 --> "},
        {"a lower bound without its partner", range("10", 1, "20", 3), "Sales: 10 --> "},
        {"only the second bound, lower", range("", 0, "20", 2), "Sales:  <-- 20"},
        {"only the second bound, upper", range("", 0, "20", 4), "Sales: 20 --> "},
        {"no bound", range("10", 0, "20", 0), "Sales:"},
        {"list kind 4 without brackets", list(4, {"a", "b"}), "Sales: b, a"},
        {"list kind 1", list(1, {"a", "b"}), "Sales: *( b, a )"},
        {"list kind 2", list(2, {"a"}), "Sales: *( a )*"},
        {"list kind 7", list(7, {"a"}), "Sales: NOT ( a )*"},
        {"list kind 8", list(8, {"a"}), "Sales: NOT ( a )"},
        {"list of an unknown kind", list(9, {"a"}), "Sales: a"},
        {"range, list and NULL", mixed, "Sales: 10 --> , ( x )*, NULL"},
        {"NULL", null, "Sales: NULL"},
        {"all true", allTrue, std::string("Sales: ") + kAllTrue},
        {"read from a file", fromFile, "Sales: /data/list.csv"},
    };
    for (const Case& c : cases) {
        layout_.GetCondList()->DeleteContents();
        AddCondition("Sales", c.c);
        EXPECT_EQ(Footing(100), std::vector<std::string>{c.want}) << c.what;
    }
}

TEST_F(LayoutFootingTest, SectionedFootingWithHavingAndOrSections) {
    // Only OR conditions: no empty line in front of their heading.
    Cell east = MakeCell("Region", {"East"});
    // One group holds the columns of one OR condition and becomes one bracketed line.
    LUMCArray<void*, void*> group;
    group.Add(east.column);
    layout_.GetOrCondList()->ORAddCond(group);
    EXPECT_EQ(FootingEx(100), (std::vector<std::string>{kOrConditions, "(Region(East) )"}));
    // Switching the list off hides its section but keeps the group; the expectations after
    // switching it back on rely on that.
    layout_.GetOrCondList()->SetIsUse(0);
    EXPECT_TRUE(FootingEx(100).empty()) << "OR conditions not in use";
    layout_.GetOrCondList()->SetIsUse(1);

    // Having conditions, then the OR section after an empty line.
    Condition having;
    // With 3 for the first bound and 1 for the second, only the first is written, as "<=10"; the
    // 20 must not appear.
    having.range = 1;
    having.x = "10";
    having.m = 3;
    having.y = "20";
    having.n = 1;
    // An item without a having condition gets no line, so "Cost" is missing from the expected
    // section.
    AddData("Cost", nullptr);
    AddData("Sales", &having);
    EXPECT_EQ(FootingEx(100),
              (std::vector<std::string>{kHaving, "Sales:  <=10", "", kOrConditions, "(Region(East) )"}));

    // With a condition entry the conditions section comes first.
    Cell cell = MakeCell("Area", {"North"});
    cell.point->SetConditionFlags({1});
    AddPoint(cell);
    const std::vector<std::string> lines = FootingEx(100);
    FootingLines detail;
    // The detail lines are taken from the list itself, so this test fixes the order of sections
    // and the empty lines between them, not the wording of the details.
    layout_.GetCondList()->GetConditionDetail(detail, 100);
    std::vector<std::string> want{kConditions, layout_.GetCondList()->GetConditionString().bytes()};
    for (const std::string& line : Texts(detail))
        want.push_back(line);
    for (const std::string line : {"", kHaving, "Sales:  <=10", "", kOrConditions, "(Region(East) )"})
        want.push_back(line);
    EXPECT_EQ(lines, want);
}

TEST_F(LayoutFootingTest, HavingConditionsInComparisonForm) {
    struct Case {
        const char* what;
        unsigned short m, n;
        std::string want;
    };
    // On the first bound 1 and 2 are lower ends and 3 and 4 upper ends, the odd code including the
    // value. On the second, 1 and 2 are upper ends in the same way, but the lower ends are
    // swapped: 3 gives the strict "20<" and 4 the inclusive "20<=".
    const Case cases[] = {
        {"1 and 1", 1, 1, "Sales: 10<=  <=20"}, {"2 and 2", 2, 2, "Sales: 10<  <20"},
        {"1 and 3", 1, 3, "Sales: 10<= "},      {"3 and 1: no Y", 3, 1, "Sales:  <=10"},
        {"4 and 3", 4, 3, "Sales:  <10, 20< "}, {"3 and 4", 3, 4, "Sales:  <=10, 20<= "},
        {"no X, n 1", 0, 1, "Sales:  <=20"},    {"no X, n 3", 0, 3, "Sales: 20< "},
        {"no bound", 0, 0, "Sales:"},
    };
    for (const Case& c : cases) {
        layout_.GetDataList()->DeleteContents();
        Condition having;
        having.range = 1;
        having.x = "10";
        having.m = c.m;
        having.y = "20";
        having.n = c.n;
        AddData("Sales", &having);
        EXPECT_EQ(FootingEx(100), (std::vector<std::string>{kHaving, c.want})) << c.what;
    }
    // NOT NULL displaces a range in the having form too.
    layout_.GetDataList()->DeleteContents();
    Condition notNull;
    notNull.notNull = 1;
    notNull.range = 1;
    AddData("Sales", &notNull);
    EXPECT_EQ(FootingEx(100), (std::vector<std::string>{kHaving, "Sales: NOT NULL"}));
}

TEST_F(LayoutFootingTest, AutomaticCommentLinesAndTheirLimit) {
    layout_.SetHeadingString(LUMCString("Monthly sales"));
    // The headings end in a blank and an ideographic space on purpose; both must be gone in
    // "Sales, Cost".
    AddData("Sales ", nullptr);
    AddData("Cost\x81\x40", nullptr);
    Cell cell = MakeCell("Region", {"East"});
    cell.point->SetConditionFlags({1});
    AddPoint(cell);

    FootingLines lines;
    layout_.GetAutoCreateCommentString(&lines, 100);
    // The order is title, data headings, two empty lines, then the footing lines.
    EXPECT_EQ(Texts(lines), (std::vector<std::string>{"Monthly sales", "Sales, Cost", "", "", "Region: East"}));

    // The array is reused uncleared, so old lines must go. At limit 0 the title still stands
    // whole, the headings vanish and the footing line shrinks to the mark.
    layout_.GetAutoCreateCommentString(&lines, 0);
    EXPECT_EQ(Texts(lines), (std::vector<std::string>{"Monthly sales", "", "", "", " ..."}));

    // Headings stop at the first that no longer fits.
    layout_.GetAutoCreateCommentString(&lines, 10);
    ASSERT_GE(lines.GetSize(), 2);
    EXPECT_EQ(lines.GetAt(1).bytes(), "Sales");
}

TEST_F(LayoutFootingTest, AnUnboundLayoutGivesEmptyMessageTexts) {
    CQDEPLayoutNew unbound;
    Cell cell = MakeCell("Region", {"East"});
    // Mode 1 asks for a catalogue word, which is the empty text without a session; only the
    // heading remains.
    cell.point->SetCondMode(1);
    unbound.GetCondList()->Paste(0, cell.column, cell.point);
    TimeCell day = MakeTimeCell("Day", 2, Day(2000, 1, 1), Day(2000, 1, 1), DaysFromNow(-1), DaysFromNow(3));
    unbound.GetCondList()->Paste(1, day.column, day.point);
    FootingLines lines;
    unbound.GetFoottingString(lines, 100, 0);
    // In "-3" the words for yesterday, days and later are all empty, leaving the joining dash and
    // the magnitude.
    EXPECT_EQ(Texts(lines), (std::vector<std::string>{"Region: ", "Day: -3"}));
    unbound.GetFoottingStringEx(lines, 100);
    ASSERT_GE(lines.GetSize(), 1);
    EXPECT_EQ(lines.GetAt(0).bytes(), "");
}

TEST_F(LayoutFootingTest, MfcFormsCopyTheLines) {
    layout_.SetHeadingString(LUMCString("Title"));
    Cell cell = MakeCell("Region", {"East"});
    cell.point->SetConditionFlags({1});
    AddPoint(cell);
    CStringArray lines;
    // The array form has to discard earlier content as well.
    lines.Add(CString("stale"));
    layout_.GetFoottingString(lines, 100, 0);
    ASSERT_EQ(lines.GetSize(), 1);
    EXPECT_EQ(std::string(static_cast<const char*>(lines.GetAt(0))), "Region: East");
    layout_.GetFoottingStringEx(lines, 100);
    EXPECT_EQ(lines.GetSize(), static_cast<int>(FootingEx(100).size()));
    layout_.GetAutoCreateCommentString(&lines, 100);
    // Still five lines although the data list is empty: the headings line keeps its place.
    ASSERT_EQ(lines.GetSize(), 5);
    EXPECT_EQ(std::string(static_cast<const char*>(lines.GetAt(0))), "Title");
}

} // namespace
