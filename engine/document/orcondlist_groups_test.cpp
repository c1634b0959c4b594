// The OR-condition list's groups: the placeholder expression and positions, the refusal of an empty
// group, the placeholder of an entry, the display form with its value texts, the MFC forms, and the
// block "PORC" written, refused and read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/orcondlist.h"
#include "layout_text_test_support.h"
#include "mfc_types.h"

namespace {

using namespace lum_document::testing;
using namespace std::string_literals;
using PointerArray = LUMCArray<void*, void*>;
using Lines = LUMCArray<LUMCString, LUMCString const&>;

// The helpers turn the list's out-parameters into strings that a test can compare whole. A cell's
// control point belongs to the list once its group is accepted, so a test deletes only the points
// it never added.
class OrCondListGroupsTest : public LayoutTextTest {
protected:
    // Adds one group of cells; the list takes their control points over.
    template <class C> int AddGroup(CQDEPOrCondListNew& list, const std::vector<C>& cells) {
        // The group carries columns only, and ORAddCond reaches each control point through its
        // column. That is why the same helper serves both Cell and TimeCell.
        PointerArray group;
        for (const C& cell : cells)
            group.Add(cell.column);
        return list.ORAddCond(group);
    }
    static std::string Text(CQDEPOrCondListNew& list) {
        LUMCString text;
        list.GetProtString(&text);
        return text.bytes();
    }
    static std::vector<std::string> DisplayLines(CQDEPOrCondListNew& list) {
        Lines lines;
        // GetDispString must empty the array before filling it. Without that, this line would head
        // the result and every comparison would fail.
        lines.Add(LUMCString("stale"));
        list.GetDispString(&lines);
        std::vector<std::string> out;
        for (const LUMCString& line : lines)
            out.push_back(line.bytes());
        return out;
    }
};

// Numbering continues across groups because MakeCondStr starts from the number of entries held
// before the group is added. Groups of two, one and three entries therefore take 0 to 1, 2, and 3
// to 5.
TEST_F(OrCondListGroupsTest, GroupsGetPlaceholdersInEntryOrderAndTheirPointsJoinTheList) {
    CQDEPOrCondListNew list;
    // Bound before any group is added, since ORAddCond hands the list's current session to each
    // control point it takes in.
    list.SetSession(&session_);
    std::vector<Cell> cells;
    for (int i = 0; i < 6; ++i)
        cells.push_back(MakeCell("H" + std::to_string(i)));
    // Links to other view points that the detail drill's copies still carry.
    cells[0].point->SetParentViewPoint(cells[1].point);
    cells[0].point->SetChildViewPoint(cells[2].point);

    EXPECT_EQ(AddGroup(list, std::vector<Cell>{cells[0], cells[1]}), 1);
    EXPECT_EQ(Text(list), "(???0 AND ???1 )");
    EXPECT_EQ(AddGroup(list, std::vector<Cell>{cells[2]}), 1);
    EXPECT_EQ(AddGroup(list, std::vector<Cell>{cells[3], cells[4], cells[5]}), 1);

    // Each placeholder is followed by a blank, which is why one stands before every closing
    // bracket. A group after the first brings its own leading " OR ".
    EXPECT_EQ(Text(list), "(???0 AND ???1 ) OR (???2 ) OR (???3 AND ???4 AND ???5 )");
    EXPECT_EQ(list.GetCount(), 6);
    PointerArray entries;
    list.GetDisplay(&entries);
    // ORAddCond clears both links on every point it takes, so the links set on the first cell must
    // be gone while the order of the columns stays as given.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(entries.GetAt(i), cells[i].column) << i;
        EXPECT_EQ(cells[i].point->GetParentViewPoint(), nullptr) << i;
        EXPECT_EQ(cells[i].point->GetChildViewPoint(), nullptr) << i;
        EXPECT_EQ(cells[i].point->GetSession(), &session_) << i;
    }
    // The positions travel in the block.
    EXPECT_NE(Written(list).find("6\0"
                                 "0\0"
                                 "1\0"
                                 "2\0"
                                 "3\0"
                                 "4\0"
                                 "5\0"
                                 "\n"s),
              std::string::npos);
}

// The refusal comes before the text, positions or entries are touched, so an accepted group that
// follows is still numbered from 0 and gets no leading OR.
TEST_F(OrCondListGroupsTest, AnEmptyGroupIsRefusedAndChangesNothing) {
    CQDEPOrCondListNew list;
    PointerArray empty;
    EXPECT_EQ(list.ORAddCond(empty), 0);
    EXPECT_EQ(Text(list), "");
    Cell cell = MakeCell("Region");
    EXPECT_EQ(AddGroup(list, std::vector<Cell>{cell}), 1);
    CPtrArray mfcEmpty;
    // The MFC overload converts the array and calls the native one, so the same size test refuses
    // it.
    EXPECT_EQ(list.ORAddCond(mfcEmpty), 0);
    EXPECT_EQ(Text(list), "(???0 )");
    EXPECT_EQ(list.GetCount(), 1);
}

TEST_F(OrCondListGroupsTest, PlaceholderOfAnEntryAndOfAForeignObject) {
    CQDEPOrCondListNew list;
    std::vector<Cell> cells;
    for (int i = 0; i < 5; ++i)
        cells.push_back(MakeCell("H" + std::to_string(i)));
    AddGroup(list, std::vector<Cell>{cells[0], cells[1]});
    CPtrArray mfcGroup;
    for (int i = 2; i < 5; ++i)
        mfcGroup.Add(cells[i].column);
    // The list already holds two entries, so this group takes the numbers 2 to 4 whichever
    // overload added it.
    EXPECT_EQ(list.ORAddCond(mfcGroup), 1);

    LUMCString placeholder("untouched");
    // GetProt finds the entry by pointer at index 3, reads the position stored there, also 3, and
    // builds the placeholder from it.
    EXPECT_EQ(list.GetProt(cells[3].column, &placeholder), 1);
    EXPECT_EQ(placeholder.bytes(), "???3");

    Cell foreign = MakeCell("Other");
    // Reset because the successful call above overwrote it. The next check needs a known text to
    // show that a failed lookup writes nothing.
    placeholder = LUMCString("untouched");
    EXPECT_EQ(list.GetProt(foreign.column, &placeholder), 0);
    EXPECT_EQ(placeholder.bytes(), "untouched");
    // This cell never joined the list, so the list's destructor does not reach its control point
    // and the test has to free it.
    delete foreign.point;
}

TEST_F(OrCondListGroupsTest, DisplayFormShowsOneLinePerGroupWithHeadingsAndValues) {
    struct Case {
        const char* what;
        std::vector<std::vector<std::vector<std::string>>> groups; // labels per entry per group
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"empty list", {}, {}},
        {"one group", {{{"East"}, {"Tea"}}}, {"(H0(East) AND H1(Tea) )"}},
        {"a line per group", {{{"East"}, {"Tea"}}, {{"West"}}}, {"(H0(East) AND H1(Tea) ) ", "(H2(West) )"}},
        {"blanks, tabs, line feeds and ideographic spaces trimmed",
         {{{"East \t\n\x81\x40\x81\x40", "second"}}},
         {"(H0(East) )"}},
        {"no label", {{{}}}, {"(H0() )"}},
        {"0x81 0x40 that ends a double-byte character and a blank is no ideographic space",
         {{{"\x82\x81\x40"}}},
         {"(H0(\x82\x81\x40) )"}},
    };
    for (const Case& c : cases) {
        CQDEPOrCondListNew list;
        // Counts on across the groups of one case, so that each heading carries the same number as
        // its entry's placeholder: "West", alone in the second group, is H2.
        int n = 0;
        for (const auto& group : c.groups) {
            std::vector<Cell> cells;
            for (const auto& labels : group)
                cells.push_back(MakeCell("H" + std::to_string(n++), labels));
            AddGroup(list, cells);
        }
        EXPECT_EQ(DisplayLines(list), c.want) << c.what;
    }
}

TEST_F(OrCondListGroupsTest, TimeControlPointsShowTheirConditionPeriod) {
    struct Case {
        const char* what;
        TimeCell cell;
        std::string want;
    };
    // Kind 0 shows no dates, kind 1 the two fixed dates, and kind 2 the period relative to today,
    // in which the fixed dates play no part. For any other kind the brackets stay empty.
    const Case cases[] = {
        {"all", MakeTimeCell("T", 0, Day(2001, 2, 3), Day(2001, 2, 4)), "(T(ALL) )"},
        {"days", MakeTimeCell("T", 1, Day(2008, 4, 1), Day(2008, 4, 30)), "(T(2008/4/1 - 2008/4/30) )"},
        {"months", MakeTimeCell("T", 1, Month(2008, 4), Month(2009, 1)), "(T(2008/4 - 2009/1) )"},
        {"this month to two months ahead",
         MakeTimeCell("T", 2, Day(2000, 1, 1), Day(2000, 1, 1), MonthsFromNow(0), MonthsFromNow(2)),
         std::string("(T(") + kThisMonth + "-2" + kMonths + kLater + ") )"},
        {"days around today", MakeTimeCell("T", 2, Day(2000, 1, 1), Day(2000, 1, 1), DaysFromNow(-1), DaysFromNow(1)),
         std::string("(T(") + kYesterday + "-" + kTomorrow + ") )"},
        {"months back and ahead",
         MakeTimeCell("T", 2, Day(2000, 1, 1), Day(2000, 1, 1), MonthsFromNow(-12), MonthsFromNow(-1)),
         std::string("(T(12") + kMonths + kEarlier + "-" + kLastMonth + ") )"},
        {"another kind", MakeTimeCell("T", 3, Day(2000, 1, 1), Day(2000, 1, 1)), "(T() )"},
        {"a time template shows its period too",
         MakeTimeCell("T", 0, Day(2000, 1, 1), Day(2000, 1, 1), DaysFromNow(0), DaysFromNow(0), kTimeTemplateType),
         "(T(ALL) )"},
    };
    for (const Case& c : cases) {
        CQDEPOrCondListNew list;
        // The display form passes the list's session on to the wording of the period, and relative
        // periods need it for their words.
        list.SetSession(&session_);
        AddGroup(list, std::vector<TimeCell>{c.cell});
        EXPECT_EQ(DisplayLines(list), std::vector<std::string>{c.want}) << c.what;
    }

    // Kind 0 and kind 1 side by side: each its own value.
    CQDEPOrCondListNew list;
    list.SetSession(&session_);
    AddGroup(list, std::vector<TimeCell>{MakeTimeCell("A", 0, Day(2001, 2, 3), Day(2001, 2, 4)),
                                         MakeTimeCell("B", 1, Month(2008, 4), Month(2008, 6))});
    EXPECT_EQ(DisplayLines(list), std::vector<std::string>{"(A(ALL) AND B(2008/4 - 2008/6) )"});
}

// With no session set, the wording gets a null session and leaves the words out. The dash and the
// number remain, so this month to two months ahead becomes "-2".
TEST_F(OrCondListGroupsTest, AnUnboundListShowsRelativePeriodsWithoutCatalogueWords) {
    CQDEPOrCondListNew list;
    AddGroup(list, std::vector<TimeCell>{
                       MakeTimeCell("T", 2, Day(2000, 1, 1), Day(2000, 1, 1), MonthsFromNow(0), MonthsFromNow(2))});
    EXPECT_EQ(DisplayLines(list), std::vector<std::string>{"(T(-2) )"});
}

TEST_F(OrCondListGroupsTest, MfcFormsReplaceTheArraysContents) {
    CQDEPOrCondListNew list;
    Cell a = MakeCell("A"), b = MakeCell("B");
    AddGroup(list, std::vector<Cell>{a, b});
    // Its address stands for old contents, as it can equal no column or control point of the list.
    int stale = 0;
    CPtrArray entries;
    entries.Add(&stale);
    list.GetDisplay(&entries);
    ASSERT_EQ(entries.GetSize(), 2);
    EXPECT_EQ(entries.GetAt(0), a.column);
    EXPECT_EQ(entries.GetAt(1), b.column);
    CPtrArray points;
    points.Add(&stale);
    points.Add(&stale);
    points.Add(&stale);
    // The native form appends to what it is given. This one collects into an empty local array
    // first and then replaces the caller's, so three old pointers shrink to two.
    list.GetAdminPointArray(&points);
    ASSERT_EQ(points.GetSize(), 2);
    EXPECT_EQ(points.GetAt(0), a.point);
    EXPECT_EQ(points.GetAt(1), b.point);
}

// ---- The block "PORC" -----------------------------------------------------------------------------

const std::string kEmptyBlock = "\0PORC\0\n23\n\0\0\n0\0\n0\0\n1\n"s;

TEST_F(OrCondListGroupsTest, BlockOfAnEmptiedListAndOfAListWithEntries) {
    CQDEPOrCondListNew list;
    Cell a = MakeCell("A"), b = MakeCell("B");
    AddGroup(list, std::vector<Cell>{a});
    AddGroup(list, std::vector<Cell>{b});
    list.SetIsUse(0);
    // The ids are set after the entries were added, which is early enough: Serialize2 collects
    // them from the columns at the moment of writing.
    a.column->SetUID(7);
    b.column->SetUID(9);
    // In order: tag, version, expression, two positions (0, 1), two ids (7, 9) and the in-use
    // flag. The literal is split after each \0 that a digit follows, since "\01" would be read as
    // one octal escape.
    EXPECT_EQ(Written(list), "\0PORC\0\n23\n\0(???0 ) OR (???1 )\0\n2\0"
                             "0\0"
                             "1\0\n2\0"
                             "7\0"
                             "9\0\n0\n"s);
    // No version was set on this list, so writing chose 23 and recorded it in the list.
    EXPECT_EQ(list.GetSaveCatalogVersion(), 23);
    LUMCArray<unsigned int, unsigned int>& uids = *list.GetDisplayUniqueID();
    ASSERT_EQ(uids.GetSize(), 2);
    EXPECT_EQ(uids.GetAt(0), 7u);

    // Emptying also puts the in-use flag back to 1, so the block ends in 1 although the flag was 0
    // before.
    list.DeleteContents();
    EXPECT_EQ(Written(list), kEmptyBlock);
}

TEST_F(OrCondListGroupsTest, BlockVersionsThatAreRefused) {
    struct Case {
        const char* what;
        unsigned short version;
        int code;
        std::string want;
    };
    // The code -1 means that no error was raised. A refused version stops the write before any
    // byte reaches the stream, hence the empty text for version 12.
    const Case cases[] = {
        {"12 is too old to write", 12, 79, ""},
        {"13 is the oldest written", 13, -1, "\0PORC\0\n13\n\0\0\n0\0\n0\0\n1\n"s},
        {"20 is written as it is", 20, -1, "\0PORC\0\n20\n\0\0\n0\0\n0\0\n1\n"s},
    };
    for (const Case& c : cases) {
        CQDEPOrCondListNew list;
        list.SetSaveCatalogVersion(c.version);
        std::string bytes;
        EXPECT_EQ(WriteCode(list, &bytes), c.code) << c.what;
        EXPECT_EQ(bytes, c.want) << c.what;
    }

    const struct {
        const char* what;
        std::string bytes;
    } reads[] = {
        {"version 24", "\0PORC\0\n24\n\0\0\n0\0\n0\0\n1\n"s},
        {"version 11", "\0PORC\0\n11\n\0\0\n0\0\n0\0\n1\n"s},
        {"another tag", "\0PORX\0\n23\n\0\0\n0\0\n0\0\n1\n"s},
        {"cut short", "\0PORC\0\n23\n\0(???0 )\0\n1\0"
                      "0\0\n"s},
    };
    for (const auto& r : reads) {
        CQDEPOrCondListNew list;
        // The list holds an entry beforehand, so that a failed read has something it could damage.
        AddGroup(list, std::vector<Cell>{MakeCell("A")});
        // The block cut short fails only at the ids, after its text and positions were read. These
        // sit in locals until every field is in, so the list is still untouched.
        EXPECT_EQ(ReadBack(list, r.bytes), 76) << r.what;
        EXPECT_EQ(Text(list), "(???0 )") << r.what << ": nothing changed";
        EXPECT_EQ(list.GetDisplayUniqueID()->GetSize(), 0) << r.what;
    }
}

TEST_F(OrCondListGroupsTest, ReadingAppendsPositionsAndIdsAndLeavesTheEntriesToThePage) {
    CQDEPOrCondListNew list;
    // An id already present shows that reading appends: 5 and 6 must come after it.
    list.GetDisplayUniqueID()->Add(3);
    // Version 12 is accepted here although the same version is refused for writing, so the two
    // directions have different lower limits.
    const std::string block = "\0PORC\0\n12\n\0(???0 AND ???1 )\0\n2\0"
                              "0\0"
                              "1\0\n2\0"
                              "5\0"
                              "6\0\n0\n"s;
    ASSERT_EQ(ReadBack(list, block), -1);
    EXPECT_EQ(Text(list), "(???0 AND ???1 )");
    // Unlike the arrays, the flag and the text are replaced by what the block holds: the flag goes
    // from 1 to 0.
    EXPECT_EQ(list.IsUse(), 0);
    // Reading creates no entries, so until the page record resolves the ids the list has positions
    // and ids but a count of 0.
    EXPECT_EQ(list.GetCount(), 0);
    const LUMCArray<unsigned int, unsigned int>& uids = *list.GetDisplayUniqueID();
    EXPECT_EQ(std::vector<unsigned int>(uids.begin(), uids.end()), (std::vector<unsigned int>{3, 5, 6}));
    EXPECT_EQ(list.GetSaveCatalogVersion(), 0xFFFF) << "the version read is not kept";
}

} // namespace
