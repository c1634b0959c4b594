// The WITH clause: the options of each statement form in their order, the catalogue labels of the
// totals, the ABC option by server version and the rank texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clause_session.h"
#include "command/clauses.h"

namespace {

using TextList = CQDESWith::TextList;

// Keeps the order of the values, which the rank tests rely on: names and values are paired by
// position, and equal values stay in input order.
TextList WithList(const std::vector<std::string>& values) {
    TextList list;
    for (const std::string& v : values)
        list.Add(LUMCString(v));
    return list;
}

// Every setting set, so each form shows which options it writes and in which order.
void SetAll(CQDESWith& with) {
    // The settings cover all three forms at once. Since each form must leave out what belongs to
    // the others, a misplaced option shows up in the exact comparison.
    with.SetKindDcount(KINDDCOUNT_NULL);
    with.SetKindFdata(KINDFDATA_NOSUPPLEMENT);
    with.SetKindBot(KINDBOT_LABEL);
    with.SetKindSub(KINDSUB_LABEL);
    with.SetKindTotal(KINDTOTAL_LABEL);
    with.SetKindCdata(KINDCDATA_NOCREATE);
    with.SetKindCSub(KINDCSUB_POSITION, KINDCPOS_TAIL);
    with.SetKindCTotal(KINDCTOTAL_POSITION, KINDCPOS_HEAD);
    with.SetKindUnmatch(KINDUNMATCH_EXCLUDE);
    with.SetFixedNumber(KINDFIXED_NUMBER, 5, 3);
    with.SetSort(KINDSORT_DESCENDING);
    with.SetHead(KINDHEAD_COUNT, 10);
    with.SetTail(KINDTAIL_COUNT, 4);
    // Given in descending order on purpose: the clause must show 70'B' before 90'A'.
    with.ABCSetRank(WithList({"A", "B"}), WithList({"90", "70"}));
    with.ABCSetZRank(LUMCString("100"), LUMCString("Z"));
    with.ABCSetNull(KINDNULL_WITH);
}

class ClausesWithTest : public lumz::testing::ClauseSessionTest {};

TEST_F(ClausesWithTest, OptionsOfEachForm) {
    // Exactly the version from which the newer ABC word is used, so the cross table row expects
    // ABCZDEFINE.
    CZovEdizSession* session = Session(40300000);
    ASSERT_NE(session, nullptr);
    struct Case {
        int cross, bottom;
        const char* clause;
    } const cases[] = {
        {1, 0,
         "WITH DTOTAL(NULL) FDATA(NOSUPPLEMENT) SUBTOTAL('Subtotal') TOTAL('Total') CDATA(NOCREATE) CSUBTOTAL(TAIL) "
         "CTOTAL(HEAD) FIXEDFNUMBER(5 3) SORT(DESCENDING) HEAD(10) TAIL(4) ABCZDEFINE(RANK(70'B',90'A') "
         "ZRANK(100'Z') NULL) QDCALL"},
        {0, 1,
         "WITH DTOTAL(NULL) BOTTOTAL('Bottom') SUBTOTAL('Subtotal') TOTAL('Total') FIXEDFNUMBER(5 3) "
         "SORT(DESCENDING) HEAD(10) TAIL(4) QDCALL"},
        {0, 0, "WITH UNMATCH(EXCLUDE) FIXEDFNUMBER(5 3) SORT(DESCENDING) HEAD(10) TAIL(4)"},
    };
    for (const Case& c : cases) {
        CQDESWith with(c.cross, c.bottom);
        SetAll(with);
        // A text that must be gone afterwards, because the clause replaces the caller's text and
        // is not appended to it.
        LUMCString out("replaced");
        EXPECT_EQ(with.MakeCommand(out, session), 1);
        EXPECT_STREQ(out, c.clause);
    }
    // Unset options write nothing.
    for (const Case& c : {Case{1, 0, "WITH QDCALL"}, Case{0, 1, "WITH QDCALL"}, Case{0, 0, "WITH"}}) {
        // SetAll is not called here. For the totals the value 0 already asks for a label, so a new
        // object has to start with kinds that match no option.
        CQDESWith with(c.cross, c.bottom);
        LUMCString out;
        with.MakeCommand(out, session);
        EXPECT_STREQ(out, c.clause);
    }
}

// Single options by value, in the form that writes them (no session: no label is asked for).
TEST(ClausesWithOptionsTest, OptionValues) {
    using Set = void (*)(CQDESWith&);
    // The setter is a plain function pointer. A lambda without captures converts to it, so each
    // row can carry its own calls.
    struct Case {
        int cross, bottom;
        Set set;
        const char* clause;
    } const cases[] = {
        {0, 0,
         [](CQDESWith& w) {
             w.SetKindUnmatch(KINDUNMATCH_EXCLUDE_TOO);
             // Kind 1 is not the one that writes fixed numbers, so 5 and 3 are dropped.
             // KINDSORT_NONE then suppresses the HEAD limit of the next call.
             w.SetFixedNumber(static_cast<KINDFIXED>(1), 5, 3), w.SetSort(KINDSORT_NONE);
             w.SetHead(KINDHEAD_COUNT, 10);
         },
         "WITH UNMATCH(EXCLUDE)"},
        {0, 0,
         [](CQDESWith& w) {
             // A value outside the sort words is not the same as KINDSORT_NONE: SORT is missing,
             // but both limits are still written.
             w.SetSort(static_cast<KINDSORT>(3));
             w.SetHead(KINDHEAD_COUNT, 4);
             w.SetTail(KINDTAIL_COUNT, 2);
         },
         "WITH HEAD(4) TAIL(2)"},
        {0, 0,
         [](CQDESWith& w) {
             w.SetSort(KINDSORT_NONE);
             w.SetTail(KINDTAIL_COUNT, 2);
         },
         "WITH"},
        {0, 0,
         [](CQDESWith& w) {
             w.SetSort(KINDSORT_ASCENDING);
             // A count of 0 writes no limit even with the right kind. TAIL is dropped for the
             // other reason, a kind that is not KINDTAIL_COUNT.
             w.SetHead(KINDHEAD_COUNT, 0);
             w.SetTail(static_cast<KINDTAIL>(1), 2);
         },
         "WITH SORT(ASCENDING)"},
        {0, 0, [](CQDESWith& w) { w.SetFixedNumber(KINDFIXED_NUMBER, 5, 0); }, "WITH FIXEDFNUMBER(5)"},
        {0, 0, [](CQDESWith& w) { w.SetFixedNumber(KINDFIXED_NUMBER, 5, 3); }, "WITH FIXEDFNUMBER(5 3)"},
        {1, 0, [](CQDESWith& w) { w.SetKindCTotal(KINDCTOTAL_POSITION, static_cast<KINDCPOS>(2)); },
         "WITH CTOTAL QDCALL"},
        {1, 0,
         [](CQDESWith& w) {
             w.SetKindCSub(KINDCSUB_POSITION, KINDCPOS_HEAD);
             // The position has no effect with this kind: the result is NOCTOTAL without (TAIL).
             w.SetKindCTotal(KINDCTOTAL_NONE, KINDCPOS_TAIL);
         },
         "WITH CSUBTOTAL(HEAD) NOCTOTAL QDCALL"},
        {1, 0,
         [](CQDESWith& w) {
             // The column subtotal and the row totals have separate negative words, and the clause
             // lists them in its own order, not in that of the calls.
             w.SetKindCSub(KINDCSUB_NONE, KINDCPOS_HEAD);
             w.SetKindSub(KINDSUB_NONE);
             w.SetKindTotal(KINDTOTAL_NONE);
         },
         "WITH NOSUBTOTAL NOTOTAL NOCSUBTOTAL QDCALL"},
        {1, 0,
         [](CQDESWith& w) {
             w.SetKindDcount(KINDDCOUNT_SUMMARY);
             w.SetKindFdata(KINDFDATA_ONLY);
             w.SetKindCdata(KINDCDATA_ONLYCREATE);
         },
         "WITH DTOTAL(SUMMARY) FDATA(ONLY) CDATA(ONLYCREATE) QDCALL"},
        {1, 0,
         [](CQDESWith& w) {
             w.SetKindFdata(KINDFDATA_SUPPLEMENT);
             w.SetKindCdata(KINDCDATA_ONLY);
         },
         "WITH FDATA(SUPPLEMENT) CDATA(ONLY) QDCALL"},
        {1, 0,
         [](CQDESWith& w) {
             w.SetKindCdata(KINDCDATA_SUPPLEMENT);
             // Just past the three FDATA words, so nothing is written for it while CDATA is
             // unaffected.
             w.SetKindFdata(static_cast<KINDFDATA>(3));
         },
         "WITH CDATA(SUPPLEMENT) QDCALL"},
        {1, 0,
         [](CQDESWith& w) {
             w.SetKindCdata(KINDCDATA_NOSUPPLEMENT);
             // Just past the end of the DTOTAL table, whose first entry is itself an empty word.
             w.SetKindDcount(static_cast<KINDDCOUNT>(3));
         },
         "WITH CDATA(NOSUPPLEMENT) QDCALL"},
        {0, 1,
         [](CQDESWith& w) {
             w.SetKindBot(KINDBOT_NONE);
             // FDATA belongs to the cross table form and UNMATCH to the plain one, so the form
             // with bottom totals ignores both settings.
             w.SetKindFdata(KINDFDATA_ONLY);
             w.SetKindUnmatch(KINDUNMATCH_EXCLUDE);
         },
         "WITH NOBOTTOTAL QDCALL"},
    };
    for (const Case& c : cases) {
        CQDESWith with(c.cross, c.bottom);
        c.set(with);
        LUMCString out;
        // No row asks for a label, so the missing session does not influence the expected texts.
        with.MakeCommand(out, nullptr);
        EXPECT_STREQ(out, c.clause);
    }
}

// The rank pairs by ascending decimal value, equal values in input order; a value that is no decimal
// number leaves the text as it was.
TEST(ClausesWithOptionsTest, RankTexts) {
    // The expected text keeps each value as typed, which shows that the comparison is by number:
    // 70 and 070.00 are equal and stay in input order, and 9 comes before 10, which a text
    // comparison would reverse.
    struct Case {
        std::vector<std::string> names, values;
        int result;
        const char* rank;
    } const cases[] = {
        {{"A", "B", "C"}, {"90", "70", "90"}, 1, "RANK(70'B',90'A',90'C')"},
        {{"X", "Y"}, {"70.0", "70"}, 1, "RANK(70.0'X',70'Y')"},
        {{"X", "Y"}, {"70", "070.00"}, 1, "RANK(70'X',070.00'Y')"},
        {{"X", "Y", "Z"}, {"10", "9", "9.5"}, 1, "RANK(9'Y',9.5'Z',10'X')"},
        {{"X", "Y", "Z"}, {"-1", "-10", "0"}, 1, "RANK(-10'Y',-1'X',0'Z')"},
        {{"X", "Y"}, {"-0", "0"}, 1, "RANK(-0'X',0'Y')"},
        {{"X", "Y"}, {"0.25", ".3"}, 1, "RANK(0.25'X',.3'Y')"},
        {{"O'K"}, {"+5"}, 1, "RANK(+5'O''K')"},
        {{"A", "B"}, {"70", "7O"}, 0, "RANK(1'kept')"},
        {{"A"}, {"1e3"}, 0, "RANK(1'kept')"},
        {{"A"}, {""}, 0, "RANK(1'kept')"},
    };
    for (const Case& c : cases) {
        CQDESWith with(1, 0);
        // Stores a known rank text first, so a refused row can show that it is still there and a
        // good row that it was replaced.
        ASSERT_EQ(with.ABCSetRank(WithList({"kept"}), WithList({"1"})), 1);
        EXPECT_EQ(with.ABCSetRank(WithList(c.names), WithList(c.values)), c.result) << c.rank;
        LUMCString out;
        with.MakeCommand(out, nullptr);
        // The space before the closing parenthesis is the separator in front of a second rank text
        // that was not set. ABCZ is the older word, chosen because there is no session to ask for
        // a version.
        EXPECT_EQ(out.bytes(), std::string("WITH ABCZ(") + c.rank + " ) QDCALL");
    }

    CQDESWith with(1, 0);
    with.ABCSetRank(WithList({"A"}), WithList({"1"}));
    EXPECT_EQ(with.ABCSetZRank(LUMCString("5"), LUMCString("it's")), 1);
    // The value is written without quotes, so anything but a decimal number is refused. The text
    // of the first call, with 5 and it's, must still be in the clause.
    EXPECT_EQ(with.ABCSetZRank(LUMCString("5') OR ('"), LUMCString("x")), 0);
    LUMCString out;
    with.MakeCommand(out, nullptr);
    EXPECT_STREQ(out, "WITH ABCZ(RANK(1'A') ZRANK(5'it''s')) QDCALL");
    CQDESWith noRank(1, 0);
    // The text is accepted and stored, but the ABC option depends on the ranks of ABCSetRank
    // alone.
    noRank.ABCSetZRank(LUMCString("5"), LUMCString("Z"));
    noRank.MakeCommand(out, nullptr);
    EXPECT_STREQ(out, "WITH QDCALL") << "no ABC option without ranks";
}

TEST_F(ClausesWithTest, AbcOptionByServerVersion) {
    // The two versions lie on either side of the change of the word. NULL depends on its own
    // setting and not on the version, and a null kind of 2 writes nothing.
    struct Case {
        uint32_t version;
        KINDNULL null;
        const char* clause;
    } const cases[] = {
        {40299999, KINDNULL_WITHOUT, "WITH ABCZ(RANK(1'A') ZRANK(2'Z')) QDCALL"},
        {40299999, KINDNULL_WITH, "WITH ABCZ(RANK(1'A') ZRANK(2'Z') NULL) QDCALL"},
        {40300000, KINDNULL_WITHOUT, "WITH ABCZDEFINE(RANK(1'A') ZRANK(2'Z')) QDCALL"},
        {40300000, static_cast<KINDNULL>(2), "WITH ABCZDEFINE(RANK(1'A') ZRANK(2'Z')) QDCALL"},
    };
    // No row has version 0, so the first row always gets a session. Later rows reuse it as long as
    // the version stays the same, which is why rows of one version stand together.
    uint32_t version = 0;
    CZovEdizSession* session = nullptr;
    for (const Case& c : cases) {
        if (c.version != version) {
            version = c.version;
            session = Session(version);
            ASSERT_NE(session, nullptr);
        }
        CQDESWith with(1, 0);
        with.ABCSetRank(WithList({"A"}), WithList({"1"}));
        with.ABCSetZRank(LUMCString("2"), LUMCString("Z"));
        with.ABCSetNull(c.null);
        LUMCString out;
        with.MakeCommand(out, session);
        EXPECT_STREQ(out, c.clause) << version;
    }
}

// A catalogue label holding a quote stays one literal.
TEST_F(ClausesWithTest, TotalLabelsAreQuoted) {
    // The labels are given in the order total, subtotal, bottom total, while the clause writes the
    // bottom total first and the total last.
    SetLabels("Grand 'total'", "Sub'", "It's the bottom");
    CZovEdizSession* session = Session(50200010);
    ASSERT_NE(session, nullptr);
    // The form with bottom totals is the one that writes all three labels.
    CQDESWith bottom(0, 1);
    bottom.SetKindBot(KINDBOT_LABEL);
    bottom.SetKindSub(KINDSUB_LABEL);
    bottom.SetKindTotal(KINDTOTAL_LABEL);
    LUMCString out;
    bottom.MakeCommand(out, session);
    // The label Sub' shows the edge case: its quote is doubled and then the closing quote follows,
    // so three quotes stand at the end of 'Sub'''.
    EXPECT_STREQ(out, "WITH BOTTOTAL('It''s the bottom') SUBTOTAL('Sub''') TOTAL('Grand ''total''') QDCALL");
}

} // namespace
