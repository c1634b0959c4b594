// The clause objects of the command texts (library LUM_Z_9000).
//
// Both generation passes collect their clauses in these objects and let each object make its text:
// the SQL SELECT its display list (CQDEFDisp), FROM (CQDEFFrom) and WHERE (CQDEFWhere); the
// aggregation command language its statement (CQDESAggregate), function list (CQDESAggObject), BY
// list (CQDESAggColumn, CQDESBy), label list (CQDESLabel), FROM (CQDESFrom), FILTER BY
// (CQDESFilterBy), WHERE (CQDESWhere), the HAVING description the server receives (CQDESHaving) and
// the WITH options (CQDESWith).
//
// Plain value classes without virtual operations; copying copies every field. Operations return 1
// when done and 0 when they made nothing or refused their input; none throws or reports a message.
// Input texts are NUL-terminated byte strings, copied and never kept; a null text counts as empty.
//
// Values of conditions. A value of a quoted column type (every CHARTYPE but 2) is written between
// single quotes with its inner quotes doubled; a value of CHARTYPE 2 is written bare and must be a
// decimal number (an optional sign, then digits with at most one decimal point, at least one digit).
// A value that breaks its rule, or holds a NUL byte, makes its predicate fail: nothing is appended,
// so bad input never reaches a statement. The match-pattern kinds (LIKEKIND 8 and 9) write each value
// as given, so a value is taken there only when it is exactly one single-quoted literal (inner
// quotes doubled), optionally followed by " ESCAPE '" + one byte other than a quote + "'".
//
// CQDEFWhere (SELECT) and CQDESWhere (aggregation) make their predicates with one implementation; the
// aggregation WHERE adds the point rule: a bare range bound of 10 or more characters without "." is
// followed by ".".
#pragma once

#include <cstdint>

#include "engine/fwd.h"
#include "lumcarray.h"
#include "lumcstring.h"
#include "qv_export.h"

class CStringArray;

// The character type of a condition's column: the quoting of its values and the pattern wildcard
// (CHARTYPE_SINGLE "%", CHARTYPE_DOUBLE the full-width percent 0x81 0x93, any other value none).
enum CHARTYPE : int {
    CHARTYPE_SINGLE = 0,  // single-byte character, quoted
    CHARTYPE_DOUBLE = 1,  // double-byte character, quoted
    CHARTYPE_NUMERIC = 2, // numeric, bare; no patterns
};

// The kind of a list or pattern condition. Values above 9 make the predicate fail.
enum LIKEKIND : int {
    LIKEKIND_BEGIN = 0,      // begins with one of the values
    LIKEKIND_CONTAIN = 1,    // contains one of the values
    LIKEKIND_END = 2,        // ends with one of the values
    LIKEKIND_IN = 3,         // equal to one of the values
    LIKEKIND_NOTBEGIN = 4,   // begins with none
    LIKEKIND_NOTCONTAIN = 5, // contains none
    LIKEKIND_NOTEND = 6,     // ends with none
    LIKEKIND_NOTIN = 7,      // equal to none
    LIKEKIND_MATCH = 8,      // LIKE one of the values, each a complete pattern literal
    LIKEKIND_NOTMATCH = 9,   // LIKE none of the values
};

// The WITH settings. Each *_UNSET value stands outside every option table: an option left unset
// writes nothing.
enum KINDTOTAL : int { KINDTOTAL_UNSET = -1, KINDTOTAL_LABEL = 0, KINDTOTAL_NONE = 1 };
enum KINDSUB : int { KINDSUB_UNSET = -1, KINDSUB_LABEL = 0, KINDSUB_NONE = 1 };
enum KINDBOT : int { KINDBOT_UNSET = -1, KINDBOT_LABEL = 0, KINDBOT_NONE = 1 };
enum KINDFDATA : int { KINDFDATA_UNSET = -1, KINDFDATA_SUPPLEMENT = 0, KINDFDATA_NOSUPPLEMENT = 1, KINDFDATA_ONLY = 2 };
enum KINDCDATA : int {
    KINDCDATA_UNSET = -1,
    KINDCDATA_SUPPLEMENT = 0,
    KINDCDATA_NOSUPPLEMENT = 1,
    KINDCDATA_NOCREATE = 2,
    KINDCDATA_ONLY = 3,
    KINDCDATA_ONLYCREATE = 4,
};
enum KINDCSUB : int { KINDCSUB_UNSET = -1, KINDCSUB_POSITION = 0, KINDCSUB_NONE = 1 };
enum KINDCTOTAL : int { KINDCTOTAL_UNSET = -1, KINDCTOTAL_POSITION = 0, KINDCTOTAL_NONE = 1 };
enum KINDCPOS : int { KINDCPOS_UNSET = -1, KINDCPOS_HEAD = 0, KINDCPOS_TAIL = 1 };
// Both values write the same option.
enum KINDUNMATCH : int { KINDUNMATCH_UNSET = -1, KINDUNMATCH_EXCLUDE = 0, KINDUNMATCH_EXCLUDE_TOO = 1 };
// The constructor's value 0 writes nothing.
enum KINDDCOUNT : int { KINDDCOUNT_OFF = 0, KINDDCOUNT_NULL = 1, KINDDCOUNT_SUMMARY = 2 };
enum KINDFIXED : int { KINDFIXED_UNSET = -1, KINDFIXED_NUMBER = 0 };
// KINDSORT_NONE writes no sort and no HEAD or TAIL; any other value without an option (3) keeps them.
enum KINDSORT : int { KINDSORT_UNSET = -1, KINDSORT_ASCENDING = 0, KINDSORT_DESCENDING = 1, KINDSORT_NONE = 2 };
enum KINDHEAD : int { KINDHEAD_UNSET = -1, KINDHEAD_COUNT = 0 };
enum KINDTAIL : int { KINDTAIL_UNSET = -1, KINDTAIL_COUNT = 0 };
// The constructor's value 1 writes no " NULL" into the ABC option.
enum KINDNULL : int { KINDNULL_WITH = 0, KINDNULL_WITHOUT = 1 };

// ---- SQL SELECT ----------------------------------------------------------------------------------

// The display list: the items between "SELECT" and "FROM".
class QV_EXPORT CQDEFDisp {
public:
    using TextList = LUMCArray<LUMCString, const LUMCString&>;

    int SetCommand(const char* item);
    // Appends the items joined by "," to out (not emptied first); 0 and out unchanged with no items.
    int MakeCommand(LUMCString& out) const;

private:
    TextList m_items;
};

// The FROM clause: "FROM " + items (schema "." table " " alias) joined by ",".
class QV_EXPORT CQDEFFrom {
public:
    using TextList = LUMCArray<LUMCString, const LUMCString&>;

    int SetCommand(const char* schema, const char* table, const char* alias);
    // Sets out to the clause; 0 and out unchanged with no items.
    int MakeCommand(LUMCString& out) const;

private:
    TextList m_items;
};

// The WHERE clause of the SELECT: parenthesised predicates joined by " AND ", and for the data-mart
// SELECT one additional condition behind them.
//
// Range bound kinds (lower operator / upper operator): 1 ">=" / "<=", 2 ">" / "<", 3 "<=" / ">",
// 4 "<" / ">="; 0 and values above 4 mean no bound. Two bounds are joined by " AND " when both kinds
// are 1 or 2, else by " OR ".
class QV_EXPORT CQDEFWhere {
public:
    using TextList = LUMCArray<LUMCString, const LUMCString&>;

    // The join condition qualifier1 "." column1 "=" qualifier2 "." column2.
    int SetCommand1(const char* qualifier1, const char* column1, const char* qualifier2, const char* column2);
    // Replaces the additional condition.
    int SetCommand4(const char* condition);
    // "(" column " IS NULL)" when isNull is not 0, else "NOT(" column " IS NULL)".
    int SetCommand(const char* column, int isNull);
    // Range, list or pattern, or both (both must succeed), each "OR (column IS NULL)" when withNull is
    // not 0; 0 and nothing appended when a predicate fails.
    int SetCommand(const char* column, unsigned int lowKind, const char* low, unsigned int highKind, const char* high,
                   CHARTYPE type, int withNull);
    int SetCommand(const char* column, TextList* values, LIKEKIND kind, CHARTYPE type, int withNull, bool notLikeAnd);
    int SetCommand(const char* column, unsigned int lowKind, const char* low, unsigned int highKind, const char* high,
                   TextList* values, LIKEKIND kind, CHARTYPE type, int withNull, bool notLikeAnd);
    int SetCommand(const char* column, CStringArray* values, LIKEKIND kind, CHARTYPE type, int withNull,
                   bool notLikeAnd);
    int SetCommand(const char* column, unsigned int lowKind, const char* low, unsigned int highKind, const char* high,
                   CStringArray* values, LIKEKIND kind, CHARTYPE type, int withNull, bool notLikeAnd);

    // The predicates alone, into *out; on 0 *out is unchanged.
    int PreSetCommandArea(const char* column, CHARTYPE type, unsigned int lowKind, const char* low,
                          unsigned int highKind, const char* high, LUMCString* out) const;
    int PreSetCommandSearch(const char* column, TextList* values, LIKEKIND kind, CHARTYPE type, LUMCString* out,
                            bool notLikeAnd) const;
    // "(" column " IS NULL)" when withNull is not 0, else *out unchanged; 1.
    int PreSetCommandNULL(const char* column, int withNull, LUMCString* out) const;

    // "WHERE " + items joined by " AND "; 0 and out unchanged with no items.
    int MakeCommand(LUMCString& out) const;
    // MakeCommand, then the additional condition AND-ed behind (or alone); 1.
    int MakeCommandForMart(LUMCString& out) const;
    // A copy of item index; empty outside the items.
    LUMCString GetWhereCommandParts(int index) const;

private:
    TextList m_items;
    LUMCString m_additional;
};

// ---- Aggregation statement -----------------------------------------------------------------------

// The statement: its verb (cross-table: "LUMLH" with the post-aggregation flag, else "AGGREGATE";
// else "LUMLI" with the list-bottom flag, else "LUMLZ") and the clause texts behind it.
class QV_EXPORT CQDESAggregate {
public:
    CQDESAggregate(int crossTable, int postAggregation, int listBottom);

    int SetAggObj(const char* text);
    int SetBy(const char* text);
    int SetLabel(const char* text);
    int SetFrom(const char* text);
    int SetWhere(const char* text);
    int SetFilterBy(const char* text);
    int SetInto(const char* text);
    int SetWith(const char* text);
    // Appends verb [" " label] [("," after a label, else " ") functions] and " " + each non-empty
    // BY, FROM, WHERE, FILTER BY, INTO and WITH text; 1.
    int MakeCommand(LUMCString& out) const;

private:
    LUMCString m_aggObj, m_by, m_label, m_from, m_where, m_filterBy, m_into, m_with;
    int m_crossTable, m_postAggregation, m_listBottom;
};

// The function list. Function codes 257..284 name the functions ("FREQ(*)", "RFREQ(*)", "AFREQ(*)",
// "ARFREQ(*)" take no argument; 284 is "NOP" from server version 50200010, else "MAX"); period
// comparisons and follow-on texts only in the cross-table form.
class QV_EXPORT CQDESAggObject {
public:
    using TextList = LUMCArray<LUMCString, const LUMCString&>;
    using UIntList = LUMCArray<unsigned int, unsigned int>;
    using UShortList = LUMCArray<unsigned short, unsigned short>;

    CQDESAggObject(int crossTable, int listBottom);

    // One item per index of codes whose in-table flag is not 0. The parallel arrays are read per
    // index; an array shorter than codes counts its missing entries as 0 or empty. 1.
    int SetCommand(const TextList& arguments, const UIntList& codes, const UIntList& inTable, const UIntList& criterion,
                   const TextList& followOn, const UShortList& previous, const UShortList& units,
                   const UShortList& counts, const UShortList& forms, const UShortList& noPercent,
                   CZovEdizSession* session);
    // The items joined by ","; with two or more items and bracket not 0 out is replaced by "(" items ")",
    // else they are appended. 0 with no items.
    int MakeCommand(LUMCString& out, unsigned int bracket) const;
    int GetSizeCommand() const;

private:
    TextList m_items;
    int m_crossTable, m_listBottom;
};

// The columns of the BY list, column " AS " alias each.
class QV_EXPORT CQDESAggColumn {
public:
    using TextList = LUMCArray<LUMCString, const LUMCString&>;

    int SetCommand(const char* column, const char* alias);
    // Records the item count; appends the items joined by ","; 0 with no items.
    int MakeCommand(LUMCString& out);
    int GetNum() const { return m_num; }

private:
    TextList m_items;
    int m_num = 0;
};

// The BY clause "BY (" columns ")".
class QV_EXPORT CQDESBy {
public:
    // Stores column, the text CQDESAggColumn::MakeCommand made; made is the caller's copy of that
    // text and is not read.
    int SetAggColumn(const char* column, LUMCString& made);
    // 0 and out unchanged when the last MakeCommand of columns counted no item.
    int MakeCommand(LUMCString& out, const CQDESAggColumn& columns) const;
    int ClearCommand();

private:
    LUMCString m_column;
};

// The label list: the head word ("RORDER(*)", "RORDER2(*)"), "RKIND(*)" in the cross-table form from
// server version 30200000, the number items and the label items, ending with one blank.
//
// Kinds: 0 "FLABEL", 1 "FLABEL2", 2 "FELABEL", 3 "FNUMBER" (a number item), 4 "FVALUE", 5 "FVALUE2",
// 6 "FVALUE3", 7 and 8 nothing, 9 the head word, 10 "MAX", others a bare "(" column ")".
class QV_EXPORT CQDESLabel {
public:
    using TextList = LUMCArray<LUMCString, const LUMCString&>;

    CQDESLabel(int crossTable, int listBottom, int32_t serverVersion);

    int SetCommand(const char* column, unsigned int number, int kind, int count);
    int MakeCommand(LUMCString& out) const;
    int ClearCommand();
    int GetSizeNumber() const { return m_numbers.GetSize(); }
    int GetSizeLabel() const { return m_labels.GetSize(); }

private:
    LUMCString m_head;
    TextList m_numbers;
    TextList m_labels;
    int m_crossTable, m_listBottom;
    int32_t m_serverVersion;
};

// The FROM list of the statement, as CQDEFFrom.
class QV_EXPORT CQDESFrom {
public:
    using TextList = LUMCArray<LUMCString, const LUMCString&>;

    int SetCommand(const char* schema, const char* table, const char* alias);
    int MakeCommand(LUMCString& out) const;

private:
    TextList m_items;
};

// The FILTER BY clause "FILTER BY " + (column " AS " alias) joined by ",".
class QV_EXPORT CQDESFilterBy {
public:
    using TextList = LUMCArray<LUMCString, const LUMCString&>;

    int SetCommand(const char* column, const char* alias);
    // 0 and out unchanged with no items.
    int MakeCommand(LUMCString& out) const;

private:
    TextList m_items;
};

// Clauses the language has but the engine never fills.
class QV_EXPORT CQDESTime {
public:
    CQDESTime() = default;
    CQDESTime(const CQDESTime&) = default;
    CQDESTime& operator=(const CQDESTime&) { return *this; }
};
class QV_EXPORT CQDESStruct {
public:
    CQDESStruct() = default;
    CQDESStruct(const CQDESStruct&) = default;
    CQDESStruct& operator=(const CQDESStruct&) { return *this; }
};

// ---- Aggregation conditions ----------------------------------------------------------------------

// The WHERE clause of the statement: the predicates of CQDEFWhere with the point rule, no additional
// condition, and a clear.
class QV_EXPORT CQDESWhere {
public:
    using TextList = LUMCArray<LUMCString, const LUMCString&>;

    int SetCommand(const char* qualifier1, const char* column1, const char* qualifier2, const char* column2);
    int SetCommand(const char* column, int isNull);
    int SetCommand(const char* column, unsigned int lowKind, const char* low, unsigned int highKind, const char* high,
                   CHARTYPE type, int withNull);
    int SetCommand(const char* column, TextList* values, LIKEKIND kind, CHARTYPE type, int withNull, bool notLikeAnd);
    int SetCommand(const char* column, unsigned int lowKind, const char* low, unsigned int highKind, const char* high,
                   TextList* values, LIKEKIND kind, CHARTYPE type, int withNull, bool notLikeAnd);
    int SetCommand(const char* column, CStringArray* values, LIKEKIND kind, CHARTYPE type, int withNull,
                   bool notLikeAnd);
    int SetCommand(const char* column, unsigned int lowKind, const char* low, unsigned int highKind, const char* high,
                   CStringArray* values, LIKEKIND kind, CHARTYPE type, int withNull, bool notLikeAnd);

    int PreSetCommandArea(const char* column, CHARTYPE type, unsigned int lowKind, const char* low,
                          unsigned int highKind, const char* high, LUMCString* out) const;
    int PreSetCommandSearch(const char* column, TextList* values, LIKEKIND kind, CHARTYPE type, LUMCString* out,
                            bool notLikeAnd) const;
    int PreSetCommandNULL(const char* column, int withNull, LUMCString* out) const;

    int MakeCommand(LUMCString& out) const;
    LUMCString GetWhereCommandParts(int index) const;
    int ClearCommand();

private:
    TextList m_items;
};

// The HAVING description: NUL-separated tagged lines the server turns into conditions.
//
//   "[SEQ_NO]" n        opens the record of condition n
//   "[KIND]" word       IN NOTIN <= < > >= >=<= >=< ><= >< <=> <=>= <> <>=
//   "[VALUE]" v         a list element, a one-sided bound, or NULL
//   "[VALUE2]" v        an outside-range bound (two lines), "[VALUE3]" an inside-range bound (two)
//   "[RELATION]OR"      the comparison that follows is OR-ed to the one before
//
// Range codes: first bound 1 ">=", 2 ">", 3 "<=", 4 "<"; second bound 1 "<=", 2 "<", 3 ">", 4 ">=";
// others absent. A list value holding a NUL byte would forge lines, so such a list is refused.
class QV_EXPORT CQDESHaving {
public:
    using TextList = LUMCArray<LUMCString, const LUMCString&>;
    using PtrList = LUMCArray<void*, void*>; // each element a LUMCString*

    int SetInfo(int sequence, int include);
    int SetInfo(int sequence, int include, const PtrList& values, int orNull);
    int SetInfo(int sequence, CHARTYPE type, LUMCString first, unsigned short firstCode, LUMCString second,
                unsigned short secondCode, int orNull);
    int SetInfo(int sequence, int include, const PtrList& values, CHARTYPE type, LUMCString first,
                unsigned short firstCode, LUMCString second, unsigned short secondCode, int orNull);
    // "[KIND]IN" or "[KIND]NOTIN", then one "[VALUE]" line per element from the last to the first;
    // 0 and no line when an element is null or holds a NUL byte.
    int PreSetInfoSearch(int include, const PtrList& values);
    // The kind and value lines of the range; 0 and no line for a refused range.
    int PreSetInfoArea(CHARTYPE type, unsigned int firstCode, const char* first, unsigned int secondCode,
                       const char* second);
    int ClearInfo();
    // The lines' lengths plus one NUL each; 0 when empty.
    uint32_t GetInfoSize() const;
    // Writes the lines, each followed by a NUL, into buffer (at least GetInfoSize bytes); 0 when empty.
    int MakeInfo(char* buffer) const;

private:
    void AddOrNull(int orNull);
    TextList m_lines;
};

// ---- INTO clause --------------------------------------------------------------------------------

// The INTO clause: the work table that receives the result and its columns ("ORD", "RKD", NUM, SIDE
// and one DATA column per data item of the page's layout, with type, " NULL" and rounding), and the
// LUMLBI text and column format from which the page's aggregation command object makes the statement
// of the calculated items. The per-item arrays hold one entry per data item; a missing entry counts
// as 0.
class QV_EXPORT CQDESInto {
public:
    using TextList = LUMCArray<LUMCString, const LUMCString&>;
    using WordList = LUMCArray<unsigned short, unsigned short>;
    using NumberList = LUMCArray<unsigned int, unsigned int>;

    CQDESInto(int crossTable, int listBottom, long serverVersion);

    // Builds the definitions, the column names and the two calculated-item texts and stores the texts
    // on the page's aggregation command object; 0 (nothing stored) when a calculated item has an empty
    // format or more "?" than used items.
    int SetCommand(CZovEdizDocPageNew* page, unsigned int numCount, unsigned int sideCount, const WordList& precisions,
                   const WordList& scales, const NumberList& typeCodes, const NumberList& inTable,
                   const WordList& charFlags, int charLength, const WordList& typed, const WordList& rounding,
                   int partNumber);
    // "INTO PUMZ<part>(" definitions ")"; 0, out unchanged, for empty definitions.
    int MakeCommand(LUMCString& out, int partNumber) const;
    // "INTO <table>", with "(" definitions ")" from 30200000 or with the cross-table flag; 0, out
    // unchanged, for empty definitions.
    int MakeCommand(LUMCString& out, const LUMCString& table) const;
    // Inserts the SIDE and DATA column names in front of the array's entries.
    void GetColumnNames(TextList* names) const;
    // The calculated-item texts of the last SetCommand (also stored on the command object).
    const LUMCString& GetLumlbi() const { return m_lumlbi; }
    const LUMCString& GetFormatForLumlbi() const { return m_format; }

private:
    LUMCString m_definitions;
    int m_crossTable;
    int m_listBottom;
    long m_serverVersion;
    TextList m_names;
    LUMCString m_lumlbi;
    LUMCString m_format;
};

// ---- WITH options --------------------------------------------------------------------------------

// The WITH clause, by form: list-bottom (DTOTAL, bottom total, subtotal, total, fixed numbers, sort,
// HEAD, TAIL, " QDCALL"), cross-table (DTOTAL, FDATA, subtotal, total, CDATA, column subtotal and
// total, fixed numbers, sort, HEAD, TAIL, ABC, " QDCALL"), neither (UNMATCH, fixed numbers, sort,
// HEAD, TAIL). Total labels are the catalogue texts LUM45002I (total), LUM45003I (subtotal) and
// LUM45004I (bottom total), quoted with inner quotes doubled.
class QV_EXPORT CQDESWith {
public:
    using TextList = LUMCArray<LUMCString, const LUMCString&>;

    CQDESWith(int crossTable, int listBottom);

    int SetKindTotal(KINDTOTAL kind);
    int SetKindSub(KINDSUB kind);
    int SetKindBot(KINDBOT kind);
    int SetKindCdata(KINDCDATA kind);
    int SetKindFdata(KINDFDATA kind);
    int SetKindUnmatch(KINDUNMATCH kind);
    int SetKindDcount(KINDDCOUNT kind);
    int SetSort(KINDSORT kind);
    int SetKindCTotal(KINDCTOTAL kind, KINDCPOS position);
    int SetKindCSub(KINDCSUB kind, KINDCPOS position);
    int SetFixedNumber(KINDFIXED kind, int first, int second);
    int SetHead(KINDHEAD kind, int count);
    int SetTail(KINDTAIL kind, int count);
    // "RANK(" + value "'" name "'" pairs by ascending value (equal values in input order) + ")"; 0 and
    // the text unchanged when a value is no decimal number.
    int ABCSetRank(const TextList& names, const TextList& values);
    // "ZRANK(" value "'" name "'" ")"; 0 and the text unchanged when the value is no decimal number.
    int ABCSetZRank(const LUMCString& value, const LUMCString& name);
    int ABCSetNull(KINDNULL kind);
    // Sets out to the clause; the session gives the label texts and the server version (none: empty
    // labels, version 0). 1.
    int MakeCommand(LUMCString& out, CZovEdizSession* session) const;

private:
    KINDTOTAL m_total = KINDTOTAL_UNSET;
    KINDSUB m_sub = KINDSUB_UNSET;
    KINDBOT m_bot = KINDBOT_UNSET;
    KINDCDATA m_cdata = KINDCDATA_UNSET;
    KINDCTOTAL m_ctotal = KINDCTOTAL_UNSET;
    KINDCPOS m_ctotalPosition = KINDCPOS_UNSET;
    KINDCSUB m_csub = KINDCSUB_UNSET;
    KINDCPOS m_csubPosition = KINDCPOS_UNSET;
    KINDFDATA m_fdata = KINDFDATA_UNSET;
    KINDUNMATCH m_unmatch = KINDUNMATCH_UNSET;
    int m_crossTable;
    KINDDCOUNT m_dcount = KINDDCOUNT_OFF;
    int m_listBottom;
    KINDFIXED m_fixed = KINDFIXED_UNSET;
    int m_fixedFirst = 0;
    int m_fixedSecond = 0;
    KINDHEAD m_head = KINDHEAD_UNSET;
    int m_headCount = 0;
    KINDTAIL m_tail = KINDTAIL_UNSET;
    int m_tailCount = 0;
    KINDSORT m_sort = KINDSORT_UNSET;
    LUMCString m_rank;
    LUMCString m_zrank;
    KINDNULL m_null = KINDNULL_WITHOUT;
};
