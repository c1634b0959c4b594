// The aggregation statement's clause objects: verb and assembly, function items by server version,
// BY, labels, FROM and FILTER BY, the WHERE with its point rule, and the HAVING description block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clause_session.h"
#include "command/clauses.h"

namespace {

using TextList = CQDESAggObject::TextList;
using UIntList = CQDESAggObject::UIntList;
using UShortList = CQDESAggObject::UShortList;

// Builds the list type of the clause methods from plain strings, so the table rows can stay
// readable.
TextList List(const std::vector<std::string>& values) {
    TextList list;
    for (const std::string& v : values)
        list.Add(LUMCString(v));
    return list;
}

// The list type is named at the call and the element type comes from the braces. Unsigned literals
// such as 257u keep the values in the type the list holds.
template <class L, class T> L Numbers(std::initializer_list<T> values) {
    L list;
    for (T v : values)
        list.Add(v);
    return list;
}

// Checks the verb for the flag combinations, the separators between the parts and that the
// statement is appended to out.
TEST(ClausesAggTest, StatementVerbAndAssembly) {
    // A row may give fewer texts than there are setters; the rest are never set. Empty strings
    // skip a position, as in the row that sets WITH alone.
    struct Case {
        int cross, post, bottom;
        std::vector<std::string> texts; // label, functions, BY, FROM, WHERE, FILTER BY, INTO, WITH
        const char* statement;
    } const cases[] = {
        {1, 0, 0, {}, "AGGREGATE"},
        {1, 1, 0, {}, "LUMLH"},
        {0, 0, 1, {}, "LUMLI"},
        {0, 1, 1, {}, "LUMLI"},
        {0, 1, 0, {}, "LUMLZ"},
        {0, 0, 0, {}, "LUMLZ"},
        {1,
         0,
         0,
         {"RORDER(*),FLABEL(C1) ", "SUM(X)", "BY (C AS C1)", "FROM S.T A"},
         "AGGREGATE RORDER(*),FLABEL(C1) ,SUM(X) BY (C AS C1) FROM S.T A"},
        {1, 0, 0, {"L "}, "AGGREGATE L "},
        {0, 0, 0, {"", "DATA(X)"}, "LUMLZ DATA(X)"},
        {0, 0, 1, {"", "", "B", "F", "W", "FB", "I", "WITH QDCALL"}, "LUMLI B F W FB I WITH QDCALL"},
        {0, 0, 1, {"", "", "", "", "", "", "", "WITH"}, "LUMLI WITH"},
    };
    for (const Case& c : cases) {
        CQDESAggregate statement(c.cross, c.post, c.bottom);
        using Setter = int (CQDESAggregate::*)(const char*);
        // The order has to match the texts in the table, since texts[i] goes to setters[i]. It is
        // also the order in which the clauses appear in the statement.
        const Setter setters[] = {&CQDESAggregate::SetLabel, &CQDESAggregate::SetAggObj, &CQDESAggregate::SetBy,
                                  &CQDESAggregate::SetFrom,  &CQDESAggregate::SetWhere,  &CQDESAggregate::SetFilterBy,
                                  &CQDESAggregate::SetInto,  &CQDESAggregate::SetWith};
        for (size_t i = 0; i < c.texts.size(); ++i)
            EXPECT_EQ((statement.*setters[i])(c.texts[i].c_str()), 1);
        LUMCString out;
        EXPECT_EQ(statement.MakeCommand(out), 1);
        // The row with label and functions shows the blank that ends a label list followed by the
        // joining comma: "FLABEL(C1) ,SUM(X)".
        EXPECT_STREQ(out, c.statement);
    }
    // Contents that were in out before the call must still be in front of the verb.
    CQDESAggregate appended(0, 0, 0);
    LUMCString out("X ");
    appended.MakeCommand(out);
    EXPECT_STREQ(out, "X LUMLZ");
}

class ClausesAggSessionTest : public lumz::testing::ClauseSessionTest {};

// One function item per row, with the session's server version.
TEST_F(ClausesAggSessionTest, FunctionItems) {
    // Each row describes one item with argument X that is in the table. The rows on both sides of
    // a version limit show where the wording changes: 50200009 and 50200010 for code 284, 50199999
    // and 50200000 for the comparison.
    struct Case {
        uint32_t version;
        int cross, bottom;
        unsigned int code, criterion;
        const char* followOn;
        unsigned short previous, unit, count, form, noPercent;
        const char* item;
    } const cases[] = {
        {50200010, 1, 0, 284, 0, "", 0, 0, 0, 0, 0, "NOP(X)"},
        {50200010, 1, 0, 263, 0, "", 1, 3, 1, 0, 0, "AGG(FREQ(*) LAG(MONTH 1))"},
        {50200010, 1, 0, 257, 0, "", 1, 0, 1, 1, 0, "EXP(SUM(X)/AGG(SUM(X) LAG(YEAR 1))*100)"},
        {50200010, 1, 0, 257, 0, "", 1, 0, 1, 1, 1, "EXP(SUM(X)/AGG(SUM(X) LAG(YEAR 1)))"},
        {50200010, 1, 0, 257, 0, "", 1, 1, 2, 2, 0, "EXP(SUM(X)-AGG(SUM(X) LAG(HALF 2)))"},
        {50200010, 1, 0, 257, 0, "", 1, 2, 1, 3, 0, "EXP((SUM(X)/AGG(SUM(X) LAG(QUARTER 1))-1)*100)"},
        {50200010, 1, 0, 257, 0, "", 1, 4, 1, 3, 1, "EXP(SUM(X)/AGG(SUM(X) LAG(DAY 1))-1)"},
        {50200010, 1, 0, 257, 0, "", 1, 7, 1, 0, 0, "AGG(SUM(X) LAG(1))"},
        {50200010, 1, 0, 257, 0, " F", 1, 0, 1, 0, 0, "AGG(SUM(X) LAG(YEAR 1)) F"},
        {50200010, 1, 0, 257, 0, " F", 1, 0, 1, 1, 0, "EXP(SUM(X)/AGG(SUM(X) LAG(YEAR 1))*100)"},
        {50200010, 1, 0, 257, 0, " F", 1, 0, 1, 9, 0, "SUM(X)"},
        {50200010, 1, 0, 257, 1, " F", 0, 0, 0, 0, 0, "SUM(X) F CRITERION"},
        {50200010, 0, 1, 257, 0, " F", 1, 0, 1, 0, 0, "SUM(X)"},
        {50200010, 0, 1, 280, 1, "", 0, 0, 0, 0, 0, "AFREQ(*) CRITERION"},
        {50200010, 0, 0, 263, 1, " F", 1, 0, 1, 0, 0, "DATA(X) CRITERION"},
        {50200010, 1, 0, 999, 0, "", 0, 0, 0, 0, 0, "(X)"},
        {50200010, 1, 0, 277, 0, "", 0, 0, 0, 0, 0, "RFREQ(*)"},
        {50200010, 1, 0, 283, 0, "", 0, 0, 0, 0, 0, "ARFREQ(*)"},
        {50200010, 1, 0, 273, 0, "", 0, 0, 0, 0, 0, "DCOUNT(X)"},
        {50200009, 1, 0, 284, 0, "", 0, 0, 0, 0, 0, "MAX(X)"},
        {50200000, 1, 0, 258, 0, "", 1, 0, 1, 0, 0, "AGG(AVG(X) LAG(YEAR 1))"},
        {50199999, 1, 0, 258, 0, " F", 1, 0, 1, 1, 0, "AVG(X) F"},
    };
    // Starts at a version no row uses, so the first row fetches a session. After that a new one is
    // fetched when the version changes, which is why rows of the same version stand together.
    uint32_t version = 0;
    CZovEdizSession* session = nullptr;
    for (const Case& c : cases) {
        if (c.version != version) {
            version = c.version;
            session = Session(version);
            ASSERT_NE(session, nullptr);
        }
        CQDESAggObject functions(c.cross, c.bottom);
        // Every parallel array has exactly one entry here. Arrays that are too short are covered
        // by FunctionListJoining.
        EXPECT_EQ(functions.SetCommand(List({"X"}), Numbers<UIntList>({c.code}), Numbers<UIntList>({1u}),
                                       Numbers<UIntList>({c.criterion}), List({c.followOn}),
                                       Numbers<UShortList>({c.previous}), Numbers<UShortList>({c.unit}),
                                       Numbers<UShortList>({c.count}), Numbers<UShortList>({c.form}),
                                       Numbers<UShortList>({c.noPercent}), session),
                  1);
        LUMCString out;
        // Brackets are requested throughout, yet none may appear, because a single item is not
        // bracketed.
        EXPECT_EQ(functions.MakeCommand(out, 1), 1);
        EXPECT_STREQ(out, c.item) << version << " code " << c.code;
    }
}

// Covers the choice between replacing and appending in MakeCommand, the skipping of items and
// short parallel arrays.
TEST(ClausesAggTest, FunctionListJoining) {
    const UShortList none;
    // Passes three codes but two arguments, and no session. The third item, once in the table, is
    // therefore written with an empty argument as "MAX()".
    const auto make = [&](const std::vector<unsigned int>& inTable, CQDESAggObject* functions) {
        UIntList in;
        for (unsigned int v : inTable)
            in.Add(v);
        // Arrays shorter than the codes: the missing entries are 0 or empty.
        functions->SetCommand(List({"A", "B"}), Numbers<UIntList>({257u, 258u, 259u}), in, UIntList(), TextList(), none,
                              none, none, none, none, nullptr);
    };
    // With in-table flags {1, 1} the missing third flag counts as 0, so two items remain. An empty
    // flag list leaves no item at all.
    struct Case {
        std::vector<unsigned int> inTable;
        unsigned int bracket;
        const char* out;
        int result, items;
    } const cases[] = {
        {{1, 0, 0}, 1, "pre:SUM(A)", 1, 1},
        {{1, 1}, 1, "(SUM(A),AVG(B))", 1, 2},
        {{1, 1, 1}, 0, "pre:SUM(A),AVG(B),MAX()", 1, 3},
        {{0, 1}, 1, "pre:AVG(B)", 1, 1},
        {{0, 0, 0}, 1, "pre:", 0, 0},
        {{}, 1, "pre:", 0, 0},
    };
    for (const Case& c : cases) {
        CQDESAggObject functions(1, 0);
        make(c.inTable, &functions);
        // The prefix shows what happened to out: it survives an append or a refusal and disappears
        // when a bracketed list replaces it.
        LUMCString out("pre:");
        EXPECT_EQ(functions.MakeCommand(out, c.bracket), c.result);
        EXPECT_STREQ(out, c.out);
        // Counts the items written, not the three codes passed in.
        EXPECT_EQ(functions.GetSizeCommand(), c.items);
    }
}

// Follows the order of calls that BY depends on: columns are added, their MakeCommand counts them,
// and then BY can be made.
TEST(ClausesAggTest, ByFromAndFilterBy) {
    CQDESAggColumn columns;
    CQDESBy by;
    LUMCString made, out("kept");
    // With no columns this records a count of 0, which makes the BY below refuse although its text
    // is set.
    EXPECT_EQ(columns.MakeCommand(made), 0);
    by.SetAggColumn("C AS C1", made);
    EXPECT_EQ(by.MakeCommand(out, columns), 0) << "no column counted";
    EXPECT_STREQ(out, "kept");

    columns.SetCommand("T.C", "C1");
    columns.SetCommand("T.D", "C2");
    // This call raises the count to 2. The two SetCommand calls before it would not have been
    // enough for BY.
    EXPECT_EQ(columns.MakeCommand(made), 1);
    EXPECT_STREQ(made, "T.C AS C1,T.D AS C2");
    EXPECT_EQ(columns.GetNum(), 2);
    by.SetAggColumn(made, made);
    EXPECT_EQ(by.MakeCommand(out, columns), 1);
    EXPECT_STREQ(out, "BY (T.C AS C1,T.D AS C2)");
    by.ClearCommand();
    by.MakeCommand(out, columns);
    // Clearing BY leaves the count in columns at 2, so the clause is still written, with nothing
    // between the brackets.
    EXPECT_STREQ(out, "BY ()");

    CQDESFrom from;
    CQDESFilterBy filter;
    // A known text in out shows that the refused calls below do not touch it.
    out = "kept";
    EXPECT_EQ(from.MakeCommand(out), 0);
    EXPECT_EQ(filter.MakeCommand(out), 0);
    EXPECT_STREQ(out, "kept");
    from.SetCommand("S1", "T1", "A");
    from.SetCommand("S1", "T2", "B");
    // Unlike the refused call, a successful one replaces "kept" instead of appending to it.
    EXPECT_EQ(from.MakeCommand(out), 1);
    EXPECT_STREQ(out, "FROM S1.T1 A,S1.T2 B");
    filter.SetCommand("A.K", "F1");
    filter.SetCommand("A.L", "F2");
    EXPECT_EQ(filter.MakeCommand(out), 1);
    EXPECT_STREQ(out, "FILTER BY A.K AS F1,A.L AS F2");
}

// Runs label requests through both list forms: with the row-order head for cross table or list
// bottom, and without it for a plain list.
TEST(ClausesAggTest, LabelLists) {
    // The arguments of one SetCommand call. number 0 leaves out the second argument, and count
    // matters to kind 9 alone.
    struct Call {
        const char* column;
        unsigned int number;
        int kind, count;
    };
    // numbers and labels are the expected sizes of the two lists. Kind 9 fills the head, and kinds
    // 7 and 8 write nothing, so none of these is counted.
    struct Case {
        int cross, bottom;
        int32_t version;
        std::vector<Call> calls;
        const char* list;
        int numbers, labels;
    } const cases[] = {
        {1, 0, 30200000, {{"", 0, 9, 1}, {"C1", 0, 0, 0}}, "RORDER(*),RKIND(*),FLABEL(C1) ", 0, 1},
        {1, 0, 30199999, {{"", 0, 9, 0}, {"C1", 0, 0, 0}}, "RORDER(*),FLABEL(C1) ", 0, 1},
        {0, 1, 30200000, {{"", 0, 9, 2}, {"C1", 3, 0, 0}}, "RORDER2(*),FLABEL(C1,3) ", 0, 1},
        {1, 0, 30199999, {{"C", 0, 0, 0}}, ",FLABEL(C) ", 0, 1},
        {1, 0, 30199999, {}, " ", 0, 0},
        {0, 0, 30200000, {}, "", 0, 0},
        {0, 0, 30200000, {{"L", 0, 1, 0}, {"N", 2, 3, 0}, {"M", 0, 2, 0}}, "FNUMBER(N,2),FLABEL2(L),FELABEL(M) ", 1, 2},
        {0,
         0,
         30200000,
         {{"A", 0, 4, 0}, {"B", 0, 5, 0}, {"C", 0, 6, 0}, {"D", 0, 10, 0}},
         "FVALUE(A),FVALUE2(B),FVALUE3(C),MAX(D) ",
         0,
         4},
        {0, 0, 30200000, {{"A", 0, 7, 0}, {"B", 0, 8, 0}}, "", 0, 0},
        {0, 0, 30200000, {{"A", 0, 11, 0}, {"B", 1, -1, 0}}, "(A),(B,1) ", 0, 2},
    };
    for (const Case& c : cases) {
        CQDESLabel label(c.cross, c.bottom, c.version);
        for (const Call& call : c.calls)
            EXPECT_EQ(label.SetCommand(call.column, call.number, call.kind, call.count), 1);
        LUMCString out;
        EXPECT_EQ(label.MakeCommand(out), 1);
        // The row with L, N and M shows the regrouping: N is of kind 3 and comes first, though it
        // was requested second.
        EXPECT_STREQ(out, c.list);
        EXPECT_EQ(label.GetSizeNumber(), c.numbers);
        EXPECT_EQ(label.GetSizeLabel(), c.labels);
        // Used again after clearing, the object must forget its items and its head but keep its
        // flags and version.
        label.ClearCommand();
        out = "";
        label.MakeCommand(out);
        const bool head = c.cross != 0 || c.bottom != 0;
        // What is left of an empty list: nothing for a plain list, otherwise the head's comma with
        // the last comma turned into a blank. From 30200000 on a cross table still has "RKIND(*)"
        // in between.
        EXPECT_STREQ(out, !head ? "" : c.bottom == 0 && c.version >= 30200000 ? ",RKIND(*) " : " ");
    }
}

// The aggregation WHERE makes the SELECT's predicates, with the point rule on bare range bounds.
TEST(ClausesAggTest, WherePointRule) {
    // The rows show where the point appears: on a numeric bound of ten or more characters without
    // a point of its own. The sign counts, so "-123456789" gets one and "123456789" does not.
    // Quoted character values are left alone, and an invalid number gives no predicate in either
    // class.
    struct Case {
        CHARTYPE type;
        unsigned int highKind;
        const char* low;
        const char* high;
        const char* aggregation;
        const char* select;
    } const cases[] = {
        {CHARTYPE_NUMERIC, 0, "1234567890", "", "((c>=1234567890.))", "((c>=1234567890))"},
        {CHARTYPE_NUMERIC, 0, "-123456789", "", "((c>=-123456789.))", "((c>=-123456789))"},
        {CHARTYPE_NUMERIC, 0, "123456789", "", "((c>=123456789))", "((c>=123456789))"},
        {CHARTYPE_NUMERIC, 0, "12345.6789", "", "((c>=12345.6789))", "((c>=12345.6789))"},
        {CHARTYPE_SINGLE, 0, "1234567890", "", "((c>='1234567890'))", "((c>='1234567890'))"},
        {CHARTYPE_NUMERIC, 1, "1", "99999999999", "((c>=1 AND c<=99999999999.))", "((c>=1 AND c<=99999999999))"},
        {CHARTYPE_NUMERIC, 0, "12345678901a", "", "", ""},
    };
    for (const Case& c : cases) {
        CQDESWhere aggregation;
        CQDEFWhere select;
        // The low bound has code 1, written as ">=". An empty expected text stands for a refusal,
        // so the return value must be 0 in that row.
        EXPECT_EQ(aggregation.SetCommand("c", 1, c.low, c.highKind, c.high, c.type, 0), *c.aggregation ? 1 : 0);
        EXPECT_EQ(select.SetCommand("c", 1, c.low, c.highKind, c.high, c.type, 0), *c.select ? 1 : 0);
        // After a refusal the list is empty, and asking for part 0 gives an empty text.
        EXPECT_STREQ(aggregation.GetWhereCommandParts(0), c.aggregation) << c.low;
        EXPECT_STREQ(select.GetWhereCommandParts(0), c.select) << c.low;
    }

    // Every other form writes what the SELECT writes.
    TextList values = List({"'A%'", "'B%'"});
    CQDESWhere where;
    CQDEFWhere select;
    where.SetCommand("A", "K1", "B", "K2");
    // The SELECT class has its own name for the join form, so this call cannot move into the
    // shared lambda below.
    select.SetCommand1("A", "K1", "B", "K2");
    // Generic, so that both classes get exactly the same calls. Any difference between the two
    // texts then comes from the classes and not from the test.
    const auto fill = [&](auto& w) {
        w.SetCommand("c", 0);
        w.SetCommand("c", &values, LIKEKIND_NOTMATCH, CHARTYPE_SINGLE, 1, false);
        w.SetCommand("c", 1, "1234567890", 0, "", &values, LIKEKIND_MATCH, CHARTYPE_SINGLE, 0, false);
    };
    fill(where);
    fill(select);
    LUMCString a, s;
    EXPECT_EQ(where.MakeCommand(a), 1);
    EXPECT_EQ(select.MakeCommand(s), 1);
    // Comparing the two texts alone would miss a mistake both share, so the literal below fixes
    // the wording too. The ten-digit bound is of a character type and gets no point.
    EXPECT_STREQ(a, s);
    EXPECT_STREQ(a, "WHERE A.K1=B.K2 AND NOT(c IS NULL) AND ((NOT (c LIKE 'A%' OR c LIKE 'B%')) OR (c IS NULL)) AND "
                    "((c>='1234567890') OR ((c LIKE 'A%' OR c LIKE 'B%')))");
    // For a character type the search values have to arrive already quoted. The bare A% is
    // refused, unlike the quoted 'A%' used above.
    TextList bad = List({"A%"});
    EXPECT_EQ(where.SetCommand("c", &bad, LIKEKIND_MATCH, CHARTYPE_SINGLE, 0, false), 0);

    EXPECT_EQ(where.ClearCommand(), 1);
    // Once the list is cleared there is no WHERE to write, and out must come back unchanged.
    LUMCString out("kept");
    EXPECT_EQ(where.MakeCommand(out), 0);
    EXPECT_STREQ(out, "kept");
}

// ---- HAVING ----

std::vector<std::string> HavingLines(const CQDESHaving& having) {
    // Splits the finished block back into lines. The fill byte is not NUL, so a size larger than
    // what MakeInfo writes shows up in the check of the last byte.
    std::string block(having.GetInfoSize(), '\x7f');
    // An object without lines refuses, which appears to the caller as an empty list.
    if (having.MakeInfo(block.data()) == 0)
        return {};
    EXPECT_EQ(block.empty() ? '\0' : block.back(), '\0');
    std::vector<std::string> lines;
    size_t start = 0;
    // Cuts at every NUL, so a value that smuggled one in would show up as an extra line in the
    // comparison.
    for (size_t i = 0; i < block.size(); ++i)
        if (block[i] == '\0') {
            lines.push_back(block.substr(start, i - start));
            start = i + 1;
        }
    return lines;
}

using Strings = std::vector<std::string>;

TEST(ClausesAggTest, HavingNullAndLists) {
    CQDESHaving having;
    // Guards the empty case: size 0, result 0 and no byte written, not even a closing NUL.
    char untouched[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(having.GetInfoSize(), 0u);
    EXPECT_EQ(having.MakeInfo(untouched), 0);
    EXPECT_EQ(untouched[0], 'x');

    EXPECT_EQ(having.SetInfo(5, 0), 1);
    // 10 + 12 + 12 bytes: the three lines below, each with its NUL.
    EXPECT_EQ(having.GetInfoSize(), 34u);
    EXPECT_EQ(HavingLines(having), (Strings{"[SEQ_NO]5", "[KIND]NOTIN", "[VALUE]NULL"}));

    // The explicit length of 10 keeps the NUL inside the string; without it the text would end
    // after "B". Split at that NUL, the rest would read as a kind line of its own.
    LUMCString a("A"), b("B"), c("C"), forged(std::string("B\0[KIND]IN", 10));
    // The list holds addresses of the strings above, so those have to live as long as the lists
    // are used.
    CQDESHaving::PtrList abc, withNul;
    for (LUMCString* v : {&a, &b, &c})
        abc.Add(v);
    for (LUMCString* v : {&a, &forged})
        withNul.Add(v);
    // The values are expected in reverse order. The forged list is refused as a whole, so the
    // valid "A" is missing too, while the sequence line and the NULL alternative are still
    // written.
    struct Case {
        int include, orNull;
        const CQDESHaving::PtrList* values;
        Strings lines;
    } const cases[] = {
        {1, 0, &abc, {"[SEQ_NO]2", "[KIND]IN", "[VALUE]C", "[VALUE]B", "[VALUE]A"}},
        {0,
         1,
         &abc,
         {"[SEQ_NO]2", "[KIND]NOTIN", "[VALUE]C", "[VALUE]B", "[VALUE]A", "[RELATION]OR", "[KIND]IN", "[VALUE]NULL"}},
        {1, 0, &withNul, {"[SEQ_NO]2"}},
        {1, 1, &withNul, {"[SEQ_NO]2", "[RELATION]OR", "[KIND]IN", "[VALUE]NULL"}},
    };
    for (const Case& k : cases) {
        CQDESHaving list;
        EXPECT_EQ(list.SetInfo(2, k.include, *k.values, k.orNull), 1);
        EXPECT_EQ(HavingLines(list), k.lines);
    }
    // Calls the step directly, because SetInfo returns 1 even when its list is refused. The size
    // of 0 shows that no line was added before the refusal.
    CQDESHaving refused;
    EXPECT_EQ(refused.PreSetInfoSearch(1, withNul), 0);
    EXPECT_EQ(refused.GetInfoSize(), 0u);
    // A null pointer in the list is refused before it is read.
    CQDESHaving::PtrList holdsNull;
    holdsNull.Add(nullptr);
    EXPECT_EQ(refused.PreSetInfoSearch(1, holdsNull), 0);
    EXPECT_EQ(refused.GetInfoSize(), 0u);

    having.ClearInfo();
    EXPECT_EQ(having.GetInfoSize(), 0u);
}

// Every pairing of range codes: the kind word and value tag, or refused ("").
TEST(ClausesAggTest, HavingRanges) {
    // Codes 5 and 9 stand for an absent bound, so 5/3 must behave like 0/3 and 3/9 like 3/0. An
    // empty kind marks a refused pairing.
    struct Case {
        unsigned int first, second;
        const char* kind;
        const char* tag;
    } const cases[] = {
        {3, 0, "<=", "[VALUE]"},
        {4, 0, "<", "[VALUE]"},
        {0, 3, ">", "[VALUE]"},
        {0, 4, ">=", "[VALUE]"},
        {1, 1, ">=<=", "[VALUE3]"},
        {1, 2, ">=<", "[VALUE3]"},
        {2, 1, "><=", "[VALUE3]"},
        {2, 2, "><", "[VALUE3]"},
        {3, 3, "<=>", "[VALUE2]"},
        {3, 4, "<=>=", "[VALUE2]"},
        {4, 3, "<>", "[VALUE2]"},
        {4, 4, "<>=", "[VALUE2]"},
        {1, 0, "", ""},
        {2, 0, "", ""},
        {0, 1, "", ""},
        {0, 2, "", ""},
        {1, 3, "", ""},
        {1, 4, "", ""},
        {2, 3, "", ""},
        {2, 4, "", ""},
        {3, 1, "", ""},
        {3, 2, "", ""},
        {4, 1, "", ""},
        {4, 2, "", ""},
        {0, 0, "", ""},
        {5, 0, "", ""},
        {5, 3, ">", "[VALUE]"},
        {3, 9, "<=", "[VALUE]"},
    };
    for (const Case& c : cases) {
        // Names the pairing in a failure message, for example "2/1".
        const std::string what = std::to_string(c.first) + "/" + std::to_string(c.second);
        Strings expected;
        if (*c.kind != '\0') {
            expected.push_back(std::string("[KIND]") + c.kind);
            // "[VALUE]" is the tag of a range with one bound. The other two tags have two value
            // lines, so for them both lines are expected without looking at the codes.
            const bool one = std::string(c.tag) == "[VALUE]";
            // With a single bound the line must carry the value of the side that is present: "10"
            // for the first, "20" for the second. For 5/3 that leaves "[VALUE]20".
            if (!one || (c.first >= 1 && c.first <= 4))
                expected.push_back(std::string(c.tag) + "10");
            if (!one || (c.second >= 1 && c.second <= 4))
                expected.push_back(std::string(c.tag) + "20");
        }
        CQDESHaving having;
        // Both values are passed in every row, which shows that the text of an absent bound is
        // ignored.
        EXPECT_EQ(having.PreSetInfoArea(CHARTYPE_NUMERIC, c.first, "10", c.second, "20"), *c.kind ? 1 : 0) << what;
        EXPECT_EQ(HavingLines(having), expected) << what;
    }

    // Quoting by character type, and the records of the SetInfo forms around a refused range.
    struct Record {
        // The second bound is the same for all records, value 20 with code 1. A first code of 3 is
        // therefore a mixed pairing and refused, and "1A" is refused as a number; both leave the
        // sequence line in place.
        CHARTYPE type;
        const char* first;
        unsigned short firstCode;
        int orNull;
        Strings lines;
    } const records[] = {
        {CHARTYPE_SINGLE, "O'K", 1, 0, {"[SEQ_NO]7", "[KIND]>=<=", "[VALUE3]'O''K'", "[VALUE3]'20'"}},
        {CHARTYPE_DOUBLE,
         "10",
         2,
         1,
         {"[SEQ_NO]7", "[KIND]><=", "[VALUE3]'10'", "[VALUE3]'20'", "[RELATION]OR", "[KIND]IN", "[VALUE]NULL"}},
        {CHARTYPE_NUMERIC, "-1.5", 1, 0, {"[SEQ_NO]7", "[KIND]>=<=", "[VALUE3]-1.5", "[VALUE3]20"}},
        {CHARTYPE_NUMERIC, "1A", 1, 0, {"[SEQ_NO]7"}},
        {CHARTYPE_NUMERIC, "10", 3, 1, {"[SEQ_NO]7", "[RELATION]OR", "[KIND]IN", "[VALUE]NULL"}},
    };
    for (const Record& r : records) {
        CQDESHaving having;
        // The result is 1 even for a refused range, so the lines have to show whether it was
        // written.
        EXPECT_EQ(having.SetInfo(7, r.type, LUMCString(r.first), r.firstCode, LUMCString("20"), 1, r.orNull), 1);
        EXPECT_EQ(HavingLines(having), r.lines) << r.first;
    }

    LUMCString a("A");
    CQDESHaving::PtrList one;
    one.Add(&a);
    // Two calls on one object add up to a single block. The second pairs codes 1 and 3, which is
    // refused, so its range lines are missing while the list and the NULL alternative remain.
    CQDESHaving combined;
    EXPECT_EQ(combined.SetInfo(3, 1, one, CHARTYPE_NUMERIC, LUMCString("10"), 1, LUMCString("20"), 2, 0), 1);
    EXPECT_EQ(combined.SetInfo(4, 0, one, CHARTYPE_NUMERIC, LUMCString("10"), 1, LUMCString("20"), 3, 1), 1);
    EXPECT_EQ(HavingLines(combined), (Strings{"[SEQ_NO]3", "[KIND]IN", "[VALUE]A", "[RELATION]OR", "[KIND]>=<", "[VALUE3]10",
                                        "[VALUE3]20", "[SEQ_NO]4", "[KIND]NOTIN", "[VALUE]A", "[RELATION]OR",
                                        "[RELATION]OR", "[KIND]IN", "[VALUE]NULL"}));
}

} // namespace
