// The SELECT's clause objects: display list, FROM and WHERE texts, and the predicates both WHERE
// clauses share, with the values that must never reach a statement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_page.h"
#include "command/clauses.h"
#include "mfc_types.h"

namespace {

using TextList = CQDEFWhere::TextList;

// Builds the list argument in the order given. An empty vector gives the empty list that the
// refusal cases need. Callers keep the result in a named variable, because the predicate calls
// take its address.
TextList SqlList(const std::vector<std::string>& values) {
    TextList list;
    for (const std::string& v : values)
        list.Add(LUMCString(v));
    return list;
}

// Pins how the two clauses treat the caller's text: the display list is appended to it, while FROM
// replaces it. Both return 0 and leave the text alone when no item was set.
TEST(ClausesSqlTest, DisplayAndFromLists) {
    CQDEFDisp disp;
    // The keyword comes from the caller: "SELECT " plus the items A.X and B.Y gives "SELECT
    // A.X,B.Y", with no comma before the first item.
    LUMCString out("SELECT ");
    EXPECT_EQ(disp.MakeCommand(out), 0);
    EXPECT_STREQ(out, "SELECT ");
    disp.SetCommand("A.X");
    disp.SetCommand("B.Y");
    EXPECT_EQ(disp.MakeCommand(out), 1);
    EXPECT_STREQ(out, "SELECT A.X,B.Y");

    CQDEFFrom from;
    // A marker text that shows whether the call wrote anything. It must survive the empty FROM and
    // be gone once two tables are set.
    out = "kept";
    EXPECT_EQ(from.MakeCommand(out), 0);
    EXPECT_STREQ(out, "kept");
    from.SetCommand("S1", "T1", "A");
    from.SetCommand("S1", "T2", "B");
    // The text still holds "kept" here, so the exact match afterwards proves that FROM replaces
    // the text and brings its own keyword.
    EXPECT_EQ(from.MakeCommand(out), 1);
    EXPECT_STREQ(out, "FROM S1.T1 A,S1.T2 B");
}

// Follows one WHERE object through its stages: empty, with the additional condition alone, then
// with items as well. The condition of SetCommand4 is kept apart from the items, so MakeCommand
// and MakeCommandForMart give different texts.
TEST(ClausesSqlTest, WhereAndMartWhere) {
    CQDEFWhere where;
    LUMCString out("kept");
    EXPECT_EQ(where.MakeCommand(out), 0);
    EXPECT_STREQ(out, "kept");
    EXPECT_STREQ(where.GetWhereCommandParts(0), "") << "an index outside the items";

    where.SetCommand4("(X=1)");
    out = "";
    // With no items the additional condition stands directly after WHERE. An AND in front of it
    // would have nothing to join.
    EXPECT_EQ(where.MakeCommandForMart(out), 1);
    EXPECT_STREQ(out, "WHERE (X=1)");

    where.SetCommand1("A", "K1", "B", "K2");
    where.SetCommand("C", 0);
    where.SetCommand("D", 1);
    out = "";
    // The plain WHERE leaves out (X=1), although it was set before the three items. The second
    // argument of the null items picks the form: 0 gives NOT(C IS NULL), 1 gives (D IS NULL).
    EXPECT_EQ(where.MakeCommand(out), 1);
    EXPECT_STREQ(out, "WHERE A.K1=B.K2 AND NOT(C IS NULL) AND (D IS NULL)");
    out = "";
    // The additional condition comes last whatever the order of the calls: it was set first, yet
    // (X=1) follows the three items.
    EXPECT_EQ(where.MakeCommandForMart(out), 1);
    EXPECT_STREQ(out, "WHERE A.K1=B.K2 AND NOT(C IS NULL) AND (D IS NULL) AND (X=1)");
    // Parts are counted from 0 in the order of the calls: the join is 0, the test on C is 1 and
    // the test on D is 2. Index 3 is already outside, because the additional condition is not an
    // item.
    EXPECT_STREQ(where.GetWhereCommandParts(1), "NOT(C IS NULL)");
    EXPECT_STREQ(where.GetWhereCommandParts(3), "");
    EXPECT_STREQ(where.GetWhereCommandParts(-1), "");

    CQDEFWhere one;
    one.SetCommand("P", 1);
    out = "";
    one.MakeCommandForMart(out);
    EXPECT_STREQ(out, "WHERE (P IS NULL)") << "no additional condition";

    LUMCString null("kept");
    // A result of 1 does not mean that text was written: with the flag 0 there is no null test to
    // make, so the call succeeds and leaves the caller's text as it was.
    EXPECT_EQ(one.PreSetCommandNULL("c", 0, &null), 1);
    EXPECT_STREQ(null, "kept");
    EXPECT_EQ(one.PreSetCommandNULL("c", 1, &null), 1);
    EXPECT_STREQ(null, "(c IS NULL)");
}

// Range items of SetCommand: "" expects the call to fail and append nothing.
TEST(ClausesSqlTest, RangeItems) {
    // The kinds choose the operators. For the low bound 1 to 4 give >=, >, <= and <; for the high
    // bound they give <=, <, > and >=. Kinds 0 and 5 leave their bound out, so 5 with "A" and 2
    // with "K" gives only c<'K'. The bounds are joined by AND for an inner range and by OR for an
    // outer one, as in c<='A' OR c>'K'.
    struct Case {
        unsigned int lowKind;
        const char* low;
        unsigned int highKind;
        const char* high;
        // The type decides how a bound is written. A numeric bound goes in bare and so has to be a
        // plain decimal number, which refuses "12a", "-" and "1 OR 1=1". The other types used here
        // quote it and double inner quotes: O'Neil becomes 'O''Neil'.
        CHARTYPE type;
        // Adds OR (c IS NULL) to a range that exists. Without a bound the flag does not make an
        // item by itself, as the refused row with both kinds 0 shows.
        int withNull;
        const char* item;
    } const cases[] = {
        {1, "A", 1, "K", CHARTYPE_SINGLE, 0, "((c>='A' AND c<='K'))"},
        {2, "A", 2, "K", CHARTYPE_DOUBLE, 0, "((c>'A' AND c<'K'))"},
        {3, "A", 3, "K", CHARTYPE_SINGLE, 0, "((c<='A' OR c>'K'))"},
        {4, "1", 4, "9", CHARTYPE_NUMERIC, 0, "((c<1 OR c>=9))"},
        {1, "1", 3, "9", CHARTYPE_NUMERIC, 0, "((c>=1 OR c>9))"},
        {2, "A", 0, "", CHARTYPE_SINGLE, 0, "((c>'A'))"},
        {0, "", 2, "10", CHARTYPE_NUMERIC, 0, "((c<10))"},
        {5, "A", 2, "K", CHARTYPE_SINGLE, 0, "((c<'K'))"},
        {1, "A", 1, "K", CHARTYPE_SINGLE, 1, "((c>='A' AND c<='K') OR (c IS NULL))"},
        {1, "O'Neil", 0, "", CHARTYPE_SINGLE, 0, "((c>='O''Neil'))"},
        {1, "-1.5", 1, "+.5", CHARTYPE_NUMERIC, 0, "((c>=-1.5 AND c<=+.5))"},
        {1, "1234567890", 0, "", CHARTYPE_NUMERIC, 0, "((c>=1234567890))"},
        {1, "A", 0, "", static_cast<CHARTYPE>(7), 0, "((c>='A'))"},
        // refused
        {5, "A", 0, "", CHARTYPE_SINGLE, 0, ""},
        {0, "", 0, "", CHARTYPE_SINGLE, 1, ""},
        {1, "12a", 0, "", CHARTYPE_NUMERIC, 0, ""},
        {1, "1", 1, "1.2.3", CHARTYPE_NUMERIC, 0, ""},
        {1, "1 OR 1=1", 0, "", CHARTYPE_NUMERIC, 0, ""},
        {1, "", 0, "", CHARTYPE_NUMERIC, 0, ""},
        {1, "-", 0, "", CHARTYPE_NUMERIC, 0, ""},
        {1, ".", 0, "", CHARTYPE_NUMERIC, 0, ""},
    };
    for (const Case& c : cases) {
        // A new object for each row, so that index 0 can only be the item of this row.
        CQDEFWhere where;
        const std::string what = std::to_string(c.lowKind) + " " + c.low + " " + std::to_string(c.highKind) + " " +
                                 c.high + " type " + std::to_string(c.type);
        const bool made = *c.item != '\0';
        EXPECT_EQ(where.SetCommand("c", c.lowKind, c.low, c.highKind, c.high, c.type, c.withNull), made ? 1 : 0)
            << what;
        // One comparison serves both outcomes: a refused row has an empty expected item, and index
        // 0 of an object without items also reads as "".
        EXPECT_STREQ(where.GetWhereCommandParts(0), c.item) << what;
        LUMCString out("kept");
        // A refused range leaves no trace in the clause. The object stays empty, so there is no
        // WHERE at all rather than one with a broken condition.
        EXPECT_EQ(where.MakeCommand(out), made ? 1 : 0) << what;

        // The range predicate alone is the item without its outer parentheses.
        LUMCString area("kept");
        // The argument order differs from SetCommand: here the column type comes before the
        // bounds, there it follows them.
        EXPECT_EQ(where.PreSetCommandArea("c", c.type, c.lowKind, c.low, c.highKind, c.high, &area), made ? 1 : 0)
            << what;
        if (!made) {
            EXPECT_STREQ(area, "kept") << what;
        } else if (c.withNull == 0) {
            // Rows with the null test are left out, because their item also holds OR (c IS NULL),
            // which the range predicate does not. For the others (c>='A' AND c<='K') in one more
            // pair of parentheses must be the item.
            EXPECT_EQ(("(" + area.bytes() + ")"), c.item) << what;
        }
    }
}

// List and pattern predicates (PreSetCommandSearch) of every kind on each column type; "" fails.
TEST(ClausesSqlTest, ListAndPatternPredicates) {
    // Two values, so that the wildcard is seen on each of them and the joining word between them.
    const std::vector<std::string> ab = {"AB", "C"};
    // Match patterns arrive as finished literals with their own quotes and wildcards, unlike the
    // raw values of the other kinds.
    const std::vector<std::string> patterns = {"'AB%'", "'it''s%'"};
    const std::vector<std::string> numbers = {"1", "2"};
    struct Case {
        LIKEKIND kind;
        CHARTYPE type;
        // Changes the text of the "not contain" kind only: (NOT (c LIKE x OR c LIKE y)) becomes (c
        // NOT LIKE x AND c NOT LIKE y). The row with LIKEKIND_CONTAIN and true expects the same
        // text as with false.
        bool notLikeAnd;
        std::vector<std::string> values;
        // Some expected texts are split in front of an A. A hexadecimal escape takes in as many
        // hex digits as follow it, so "\x93A" in one literal would be read as a single escape
        // instead of the byte and the letter.
        const char* predicate;
    } const cases[] = {
        {LIKEKIND_BEGIN, CHARTYPE_SINGLE, false, ab, "((c LIKE 'AB%' OR c LIKE 'C%'))"},
        {LIKEKIND_CONTAIN, CHARTYPE_SINGLE, false, ab, "((c LIKE '%AB%' OR c LIKE '%C%'))"},
        {LIKEKIND_CONTAIN, CHARTYPE_SINGLE, true, ab, "((c LIKE '%AB%' OR c LIKE '%C%'))"},
        {LIKEKIND_END, CHARTYPE_SINGLE, false, ab, "((c LIKE '%AB' OR c LIKE '%C'))"},
        {LIKEKIND_IN, CHARTYPE_SINGLE, false, ab, "(c IN ('AB','C'))"},
        {LIKEKIND_NOTBEGIN, CHARTYPE_SINGLE, false, ab, "(NOT (c LIKE 'AB%' OR c LIKE 'C%'))"},
        {LIKEKIND_NOTCONTAIN, CHARTYPE_SINGLE, false, ab, "(NOT (c LIKE '%AB%' OR c LIKE '%C%'))"},
        {LIKEKIND_NOTCONTAIN, CHARTYPE_SINGLE, true, ab, "(c NOT LIKE '%AB%' AND c NOT LIKE '%C%')"},
        {LIKEKIND_NOTEND, CHARTYPE_SINGLE, false, ab, "(NOT (c LIKE '%AB' OR c LIKE '%C'))"},
        {LIKEKIND_NOTIN, CHARTYPE_SINGLE, false, numbers, "(c NOT IN ('1','2'))"},
        {LIKEKIND_MATCH, CHARTYPE_SINGLE, false, patterns, "((c LIKE 'AB%' OR c LIKE 'it''s%'))"},
        {LIKEKIND_NOTMATCH, CHARTYPE_SINGLE, false, patterns, "(NOT (c LIKE 'AB%' OR c LIKE 'it''s%'))"},
        {LIKEKIND_BEGIN, CHARTYPE_DOUBLE, false, ab, "((c LIKE 'AB\x81\x93' OR c LIKE 'C\x81\x93'))"},
        {LIKEKIND_CONTAIN,
         CHARTYPE_DOUBLE,
         false,
         {"A"},
         "((c LIKE '\x81\x93"
         "A\x81\x93'))"},
        {LIKEKIND_END,
         CHARTYPE_DOUBLE,
         false,
         {"A"},
         "((c LIKE '\x81\x93"
         "A'))"},
        {LIKEKIND_IN, CHARTYPE_DOUBLE, false, ab, "(c IN ('AB','C'))"},
        {LIKEKIND_NOTBEGIN, CHARTYPE_DOUBLE, false, {"A"}, "(NOT (c LIKE 'A\x81\x93'))"},
        {LIKEKIND_NOTCONTAIN,
         CHARTYPE_DOUBLE,
         true,
         {"A"},
         "(c NOT LIKE '\x81\x93"
         "A\x81\x93')"},
        {LIKEKIND_NOTEND,
         CHARTYPE_DOUBLE,
         false,
         {"A"},
         "(NOT (c LIKE '\x81\x93"
         "A'))"},
        {LIKEKIND_NOTIN, CHARTYPE_DOUBLE, false, {"A"}, "(c NOT IN ('A'))"},
        {LIKEKIND_MATCH, CHARTYPE_DOUBLE, false, {"'A%'"}, "((c LIKE 'A%'))"},
        {LIKEKIND_NOTMATCH, CHARTYPE_DOUBLE, false, {"'A%'"}, "(NOT (c LIKE 'A%'))"},
        // another character type: quoted, no wildcard
        {LIKEKIND_BEGIN, static_cast<CHARTYPE>(3), false, ab, "((c LIKE 'AB' OR c LIKE 'C'))"},
        {LIKEKIND_CONTAIN, static_cast<CHARTYPE>(3), false, {"A"}, "((c LIKE 'A'))"},
        {LIKEKIND_NOTEND, static_cast<CHARTYPE>(3), false, {"A"}, "(NOT (c LIKE 'A'))"},
        {LIKEKIND_END, static_cast<CHARTYPE>(3), false, {"A"}, "((c LIKE 'A'))"},
        {LIKEKIND_NOTBEGIN, static_cast<CHARTYPE>(3), false, {"A"}, "(NOT (c LIKE 'A'))"},
        {LIKEKIND_NOTCONTAIN, static_cast<CHARTYPE>(3), false, {"A"}, "(NOT (c LIKE 'A'))"},
        {LIKEKIND_NOTCONTAIN, static_cast<CHARTYPE>(3), true, ab, "(c NOT LIKE 'AB' AND c NOT LIKE 'C')"},
        {LIKEKIND_NOTIN, static_cast<CHARTYPE>(3), false, {"A"}, "(c NOT IN ('A'))"},
        {LIKEKIND_NOTMATCH, static_cast<CHARTYPE>(3), false, {"'A_'"}, "(NOT (c LIKE 'A_'))"},
        {LIKEKIND_IN, static_cast<CHARTYPE>(3), false, {"O'Neil"}, "(c IN ('O''Neil'))"},
        {LIKEKIND_MATCH, static_cast<CHARTYPE>(3), false, {"'A_'"}, "((c LIKE 'A_'))"},
        // numeric: only the two lists, written bare
        {LIKEKIND_IN, CHARTYPE_NUMERIC, false, numbers, "(c IN (1,2))"},
        {LIKEKIND_NOTIN, CHARTYPE_NUMERIC, false, numbers, "(c NOT IN(1,2))"},
        {LIKEKIND_BEGIN, CHARTYPE_NUMERIC, false, numbers, ""},
        {LIKEKIND_CONTAIN, CHARTYPE_NUMERIC, false, numbers, ""},
        {LIKEKIND_NOTEND, CHARTYPE_NUMERIC, false, numbers, ""},
        {LIKEKIND_MATCH, CHARTYPE_NUMERIC, false, numbers, ""},
        {LIKEKIND_NOTMATCH, CHARTYPE_NUMERIC, false, numbers, ""},
        {LIKEKIND_IN, CHARTYPE_NUMERIC, false, {"1", "12a"}, ""},
        {LIKEKIND_NOTIN, CHARTYPE_NUMERIC, false, {"1) OR (1=1"}, ""},
        // empty lists, kinds the system does not make, values holding a NUL
        {LIKEKIND_IN, CHARTYPE_SINGLE, false, {}, ""},
        {static_cast<LIKEKIND>(10), CHARTYPE_SINGLE, false, ab, ""},
        {static_cast<LIKEKIND>(-1), CHARTYPE_SINGLE, false, ab, ""},
        {LIKEKIND_IN, CHARTYPE_SINGLE, false, {std::string("A\0') OR ('1", 11)}, ""},
        {LIKEKIND_BEGIN, CHARTYPE_SINGLE, false, {std::string("A\0B", 3)}, ""},
    };
    for (const Case& c : cases) {
        // The guard on the first value is needed because one row has an empty list, which has no
        // element 0 to name in the message.
        const std::string what = "kind " + std::to_string(c.kind) + " type " + std::to_string(c.type) +
                                 (c.notLikeAnd ? " and" : "") + " first " + (c.values.empty() ? "" : c.values[0]);
        TextList values = SqlList(c.values);
        CQDEFWhere where;
        LUMCString out("kept");
        const bool made = *c.predicate != '\0';
        // Only the predicate is built here, into the caller's text. The object gets no item from
        // this call, which the check of index 0 further down relies on.
        EXPECT_EQ(where.PreSetCommandSearch("c", &values, c.kind, c.type, &out, c.notLikeAnd), made ? 1 : 0) << what;
        EXPECT_STREQ(out, made ? c.predicate : "kept") << what;

        // The item of SetCommand wraps the predicate once more, or is not appended.
        EXPECT_EQ(where.SetCommand("c", &values, c.kind, c.type, 0, c.notLikeAnd), made ? 1 : 0) << what;
        // For example (c IN ('AB','C')) becomes ((c IN ('AB','C'))). A refused row expects "", the
        // answer for an index without an item.
        EXPECT_EQ(where.GetWhereCommandParts(0).bytes(), made ? "(" + std::string(c.predicate) + ")" : "") << what;
    }
    CQDEFWhere where;
    // The cast is needed because SetCommand also takes an MFC list in this place, so a bare
    // nullptr would fit both overloads. The null flag is 1, which shows that a missing list fails
    // even when a null test is wanted.
    EXPECT_EQ(where.SetCommand("c", static_cast<TextList*>(nullptr), LIKEKIND_IN, CHARTYPE_SINGLE, 1, false), 0)
        << "no list is an empty list";
}

// A match-pattern value is written as given, so it is taken only as one closed literal, optionally
// with a one-byte ESCAPE; any other value refuses the whole predicate.
TEST(ClausesSqlTest, PatternValuesAreSingleLiterals) {
    // The value is a std::string with an explicit length where it holds a NUL. Built from a plain
    // C string it would end at the NUL and the rest would not be tested. The near misses turn on
    // counting quotes: 'A'' ends in a doubled quote and is still open, while 'A''' has the doubled
    // quote and then the closing one.
    struct Case {
        std::string value;
        bool taken;
    } const cases[] = {
        {"'AB%'", true},
        {"'it''s%'", true},
        {"'a\\%' ESCAPE '\\'", true},
        {"''", true},
        {"'a' ESCAPE 'x'", true},
        {"A%", false},
        {"'A' OR 1=1", false},
        {"'A''", false},
        {"'A'''", true},
        {"'a' ESCAPE 'xy'", false},
        {"'a' ESCAPE ''''", false},
        {"'a' ESCAPE '", false},
        {"'a' escape 'x'", false},
        {"'a' ESCAPE 'x' OR c IS NOT NULL", false},
        {"'a'--", false},
        {std::string("'a\0' OR 1=1", 11), false},
        {std::string("'a'\0", 4), false},
        {"", false},
        {"'", false},
    };
    // Both kinds write the value unchanged, so both have to make the same check.
    for (LIKEKIND kind : {LIKEKIND_MATCH, LIKEKIND_NOTMATCH}) {
        for (const Case& c : cases) {
            // A good pattern comes first, so a bad second value must refuse the whole list.
            // Dropping just the bad one would leave a condition with another meaning.
            TextList values = SqlList({"'ok%'", c.value});
            CQDEFWhere where;
            // The null flag is set, so a refused list must also take the null test with it.
            EXPECT_EQ(where.SetCommand("c", &values, kind, CHARTYPE_SINGLE, 1, false), c.taken ? 1 : 0) << c.value;
            LUMCString out("kept");
            EXPECT_EQ(where.MakeCommand(out), c.taken ? 1 : 0) << c.value;
            if (c.taken) {
                // The item's outermost opening parenthesis is missing here and is added with WHERE
                // below. For 'AB%' the match form ends up as WHERE (((c LIKE 'ok%' OR c LIKE
                // 'AB%')) OR (c IS NULL)).
                const std::string expected = std::string(kind == LIKEKIND_MATCH ? "((" : "(NOT (") +
                                             "c LIKE 'ok%' OR c LIKE " + c.value + ")) OR (c IS NULL))";
                EXPECT_EQ(out.bytes(), "WHERE (" + expected) << c.value;
            } else {
                EXPECT_STREQ(out, "kept") << c.value;
            }
        }
    }
}

// Range, list and null together; the form with both needs both.
TEST(ClausesSqlTest, CombinedItems) {
    // One kind serves both bounds. With 0 there is no range and with an empty list there is no
    // second part; either one refuses the item, even when the null test is asked for.
    struct Case {
        unsigned int lowKind;
        std::vector<std::string> values;
        int withNull;
        const char* item;
    } const cases[] = {
        {1, {"X", "Y"}, 0, "((c>='A' AND c<='K') OR (c IN ('X','Y')))"},
        {1, {"X", "Y"}, 1, "((c>='A' AND c<='K') OR (c IN ('X','Y')) OR (c IS NULL))"},
        {0, {"X", "Y"}, 0, ""},
        {1, {}, 1, ""},
    };
    for (const Case& c : cases) {
        TextList values = SqlList(c.values);
        CQDEFWhere where;
        EXPECT_EQ(where.SetCommand("c", c.lowKind, "A", c.lowKind, "K", &values, LIKEKIND_IN, CHARTYPE_SINGLE,
                                   c.withNull, false),
                  *c.item != '\0' ? 1 : 0);
        EXPECT_STREQ(where.GetWhereCommandParts(0), c.item);
    }
    TextList xy = SqlList({"X", "Y"});
    CQDEFWhere list;
    // The same list makes an item through the form without a range, so the refusal above comes
    // from the missing range and not from the list.
    list.SetCommand("c", &xy, LIKEKIND_IN, CHARTYPE_SINGLE, 0, false);
    EXPECT_STREQ(list.GetWhereCommandParts(0), "((c IN ('X','Y')))");

    // The MFC lists give the same items.
    CStringArray mfc;
    mfc.Add(CString("X"));
    mfc.Add(CString("O'K"));
    CQDEFWhere fromMfc;
    EXPECT_EQ(fromMfc.SetCommand("c", &mfc, LIKEKIND_NOTIN, CHARTYPE_SINGLE, 0, false), 1);
    // A single bound is enough for the combined form: the high kind is 0 and the range is just
    // c>'A'. This is the second item of the object, so it is read at index 1.
    EXPECT_EQ(fromMfc.SetCommand("c", 2u, "A", 0u, "", &mfc, LIKEKIND_IN, CHARTYPE_SINGLE, 1, false), 1);
    EXPECT_STREQ(fromMfc.GetWhereCommandParts(0), "((c NOT IN ('X','O''K')))");
    EXPECT_STREQ(fromMfc.GetWhereCommandParts(1), "((c>'A') OR (c IN ('X','O''K')) OR (c IS NULL))");
}

// The double-byte wildcard is Shift_JIS's full-width percent sign.
TEST(ClausesSqlTest, DoubleByteWildcardIsFullWidthPercent) {
    TextList values = SqlList({"A"});
    LUMCString out;
    CQDEFWhere where;
    ASSERT_EQ(where.PreSetCommandSearch("c", &values, LIKEKIND_BEGIN, CHARTYPE_DOUBLE, &out, false), 1);
    // The bytes 81 93 are converted instead of compared, which ties the wildcard to a character:
    // they become U+FF05, in UTF-8 EF BC 85.
    const auto utf8 = qv::platform::ConvertText(out.bytes(), "CP932", "UTF-8");
    ASSERT_TRUE(utf8.has_value());
    EXPECT_EQ(*utf8, "((c LIKE 'A\xEF\xBC\x85'))");
}

} // namespace
