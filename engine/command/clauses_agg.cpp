// The clause objects of the aggregation statement: the statement and its verb, the function list with
// period comparisons and follow-on texts, BY, labels, FROM, FILTER BY, the WHERE (the SELECT's
// predicates with the point rule) and the HAVING description the server receives.
#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "clauses_internal.h"
#include "command/clauses.h"
#include "session/session.h"

using lumz::clauses::Range;
using lumz::clauses::Search;
using lumz::clauses::Text;

namespace {

// Server versions from which the language has what follows.
constexpr int32_t kVersionRowKind = 30200000;       // "RKIND(*)" in the label list
constexpr int32_t kVersionPeriodCompare = 50200000; // period comparisons of functions
constexpr int32_t kVersionNop = 50200010;           // code 284 is "NOP"

// Code of the first word in the table below. A word sits at index code minus 257, so 257 is "SUM"
// and 263, at index 6, is "FREQ(*)". A word inserted in the middle would shift the codes of all
// words behind it.
constexpr unsigned int kFirstCode = 257;
constexpr const char* kFunctionWord[] = {"SUM",   "AVG",    "MAX",      "MIN",   "COUNT",   "MISS",     "FREQ(*)",
                                         "POSIT", "RANGE",  "VAR",      "SD",    "SE",      "GEOM",     "HARM",
                                         "KURT",  "SKEW",   "DCOUNT",   "RULE",  "RSUM",    "RCOUNT",   "RFREQ(*)",
                                         "ASUM",  "ACOUNT", "AFREQ(*)", "ARSUM", "ARCOUNT", "ARFREQ(*)"};
// One past the last table entry: the 27 words cover 257 to 283. It is kept out of the table
// because its word depends on the server version.
constexpr unsigned int kCodeNop = 284;

// The word of a function code; "" outside the table.
std::string_view FunctionWord(unsigned int code, int32_t version) {
    // Tested before the table lookup, which would refuse 284 as out of range. Servers below
    // 50200010 get "MAX" for this code instead.
    if (code == kCodeNop)
        return version >= kVersionNop ? "NOP" : "MAX";
    // Codes on either side of the table give an empty word, so the caller writes the argument
    // alone, as in "(X)" for code 999.
    if (code < kFirstCode || code - kFirstCode >= std::size(kFunctionWord))
        return {};
    return kFunctionWord[code - kFirstCode];
}

// The frequency functions take no argument.
bool IsFrequency(unsigned int code) {
    // These are the codes of the four table words that already end in "(*)". The two lists must be
    // changed together, or an item would get two argument lists or none.
    return code == 263 || code == 277 || code == 280 || code == 283;
}

std::string_view UnitWord(unsigned short unit) {
    // The trailing blank belongs to the word, so the caller can put the count straight behind it:
    // unit 3 and count 1 give "LAG(MONTH 1)". A unit above 4 adds nothing and leaves "LAG(1)".
    constexpr const char* kUnits[] = {"YEAR ", "HALF ", "QUARTER ", "MONTH ", "DAY "};
    return unit < std::size(kUnits) ? kUnits[unit] : "";
}

// Entry index of a parallel array; a missing entry is 0 or empty.
template <class List> auto EntryOf(const List& list, size_t index) {
    using T = typename List::value_type;
    // Lets callers pass arrays shorter than the code list. The default value means "not set" for
    // numbers and an empty text for strings, so nothing is read past the end.
    return index < list.size() ? list[index] : T();
}

// The text of period-comparison form `form` over the item f with the lag text lag.
std::string PeriodCompare(const std::string& f, const std::string& lag, unsigned short form, bool noPercent) {
    // The function's value in the earlier period, the base of forms 0 to 3. SUM(X) with LAG(YEAR
    // 1) becomes "AGG(SUM(X) LAG(YEAR 1))".
    const std::string agg = "AGG(" + f + " " + lag + ")";
    // Form 0 is the lagged value itself, 1 the ratio to it, 2 the difference and 3 the relative
    // change. noPercent matters to forms 1 and 3 alone, where it leaves out the factor 100.
    switch (form) {
    case 0:
        return agg;
    case 1:
        return "EXP(" + f + "/" + agg + (noPercent ? "" : "*100") + ")";
    case 2:
        return "EXP(" + f + "-" + agg + ")";
    case 3:
        // The inner parenthesis is opened and closed under the same flag, because the factor 100
        // has to apply to the ratio minus 1 as a whole. With percent the text is
        // "EXP((f/agg-1)*100)", without it "EXP(f/agg-1)".
        return "EXP(" + std::string(noPercent ? "" : "(") + f + "/" + agg + "-1" + (noPercent ? "" : ")*100") + ")";
    default:
        // An unknown form drops the comparison and keeps the function as it was.
        return f;
    }
}

// column " AS " alias.
LUMCString AliasItem(const char* column, const char* alias) {
    std::string item(Text(column));
    item.append(" AS ").append(Text(alias));
    return LUMCString(item);
}

// Replaces the text of an earlier call instead of adding to it, so setting an empty text takes the
// clause out of the statement again.
int Store(LUMCString& field, const char* text) {
    field = LUMCString(text);
    return 1;
}

// CQDESWhere builds its predicates through this one constant, so the ranges, searches and null
// tests all follow the same rules. It keeps no list itself: the predicates are stored in the
// m_items that is passed in.
constexpr lumz::clauses::Predicates kAggregate{true};

} // namespace

// ---- CQDESAggregate --------------------------------------------------------------------------------

CQDESAggregate::CQDESAggregate(int crossTable, int postAggregation, int listBottom)
    : m_crossTable(crossTable), m_postAggregation(postAggregation), m_listBottom(listBottom) {}

int CQDESAggregate::SetAggObj(const char* text) {
    return Store(m_aggObj, text);
}
int CQDESAggregate::SetBy(const char* text) {
    return Store(m_by, text);
}
int CQDESAggregate::SetLabel(const char* text) {
    return Store(m_label, text);
}
int CQDESAggregate::SetFrom(const char* text) {
    return Store(m_from, text);
}
int CQDESAggregate::SetWhere(const char* text) {
    return Store(m_where, text);
}
int CQDESAggregate::SetFilterBy(const char* text) {
    return Store(m_filterBy, text);
}
int CQDESAggregate::SetInto(const char* text) {
    return Store(m_into, text);
}
int CQDESAggregate::SetWith(const char* text) {
    return Store(m_with, text);
}

// Puts the stored texts together in a fixed order, whatever order the setters were called in. The
// clause texts come ready made with their keywords; this method adds the verb and the separators.
int CQDESAggregate::MakeCommand(LUMCString& out) const {
    std::string text;
    // For a cross table the list-bottom flag has no influence on the verb, and without one the
    // post-aggregation flag has none.
    if (m_crossTable != 0)
        text = m_postAggregation != 0 ? "LUMLH" : "AGGREGATE";
    else
        text = m_listBottom != 0 ? "LUMLI" : "LUMLZ";
    if (!m_label.IsEmpty())
        text += " " + m_label.bytes();
    // The functions continue the label list, so a comma replaces the blank when there are labels.
    // CQDESLabel ends its list with a blank, which gives "FLABEL(C1) ,SUM(X)" in the finished
    // statement.
    if (!m_aggObj.IsEmpty())
        text += (m_label.IsEmpty() ? " " : ",") + m_aggObj.bytes();
    // Empty clauses are skipped together with their blank, so unset parts leave no double blanks
    // behind.
    for (const LUMCString* clause : {&m_by, &m_from, &m_where, &m_filterBy, &m_into, &m_with})
        if (!clause->IsEmpty())
            text += " " + clause->bytes();
    // Appends, so text the caller already has in out stays in front of the verb.
    out += LUMCString(text);
    return 1;
}

// ---- CQDESAggObject --------------------------------------------------------------------------------

CQDESAggObject::CQDESAggObject(int crossTable, int listBottom) : m_crossTable(crossTable), m_listBottom(listBottom) {}

// Makes one item per entry of codes from parallel arrays, where index i describes the same item in
// each array. The length of codes sets the number of rounds; the other arrays may be shorter.
// Items are added to those of earlier calls, and MakeCommand joins them.
int CQDESAggObject::SetCommand(const TextList& arguments, const UIntList& codes, const UIntList& inTable,
                               const UIntList& criterion, const TextList& followOn, const UShortList& previous,
                               const UShortList& units, const UShortList& counts, const UShortList& forms,
                               const UShortList& noPercent, CZovEdizSession* session) {
    // Without a session the version counts as 0. That turns code 284 into "MAX" and switches the
    // period comparisons off.
    const int32_t version = session != nullptr ? session->GetServerVersion() : 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        // A missing entry counts as 0 here too, so an item without an in-table flag is left out.
        if (EntryOf(inTable, i) == 0)
            continue;
        const std::string argument = "(" + EntryOf(arguments, i).bytes() + ")";
        std::string item;
        // A plain list reads the bare data. The function code, comparison and follow-on text are
        // ignored, and the item is just "DATA(X)", though the criterion mark below still applies.
        if (m_crossTable == 0 && m_listBottom == 0) {
            item = "DATA" + argument;
        } else {
            // The word is converted to text first and the argument added after it, except for the
            // frequencies, whose words bring their own "(*)".
            const unsigned int code = codes[i];
            item = FunctionWord(code, version);
            if (!IsFrequency(code))
                item += argument;
            bool compared = false;
            unsigned short form = 0;
            // Comparisons need a cross table and a server from 50200000 on. If either is missing,
            // the plain function is written without an error, and its follow-on text is then kept:
            // "AVG(X) F" on version 50199999.
            if (m_crossTable != 0 && version >= kVersionPeriodCompare && EntryOf(previous, i) != 0) {
                const std::string lag =
                    "LAG(" + std::string(UnitWord(EntryOf(units, i))) + std::to_string(EntryOf(counts, i)) + ")";
                form = EntryOf(forms, i);
                // The finished function goes in as f, so frequencies can be compared as well:
                // "AGG(FREQ(*) LAG(MONTH 1))". Any form other than 0 then shuts out the follow-on
                // text below.
                item = PeriodCompare(item, lag, form, EntryOf(noPercent, i) != 0);
                compared = true;
            }
            // A comparison that wraps the function in an expression has no room for a follow-on text.
            if (m_crossTable != 0 && !(compared && form != 0))
                item += EntryOf(followOn, i).bytes();
        }
        // Stands outside the branches and comes last, so the mark follows a follow-on text and
        // also reaches the "DATA" items: "SUM(X) F CRITERION".
        if (EntryOf(criterion, i) != 0)
            item += " CRITERION";
        m_items.Add(LUMCString(item));
    }
    return 1;
}

// Joins the items with commas. Note how out is treated: a bracketed list replaces its contents,
// while an unbracketed list is appended to them.
int CQDESAggObject::MakeCommand(LUMCString& out, unsigned int bracket) const {
    // With no item, out is left alone and 0 tells the caller that there is no function list.
    if (m_items.empty())
        return 0;
    const std::string list = lumz::clauses::Join(m_items, ",");
    // Brackets are for two or more items; a single item stays bare even when they are asked for.
    // With "pre:" in out, two items give "(SUM(A),AVG(B))" and one gives "pre:SUM(A)".
    if (m_items.size() >= 2 && bracket != 0)
        out = LUMCString("(" + list + ")");
    else
        out += LUMCString(list);
    return 1;
}

// Counts the items that were made, which is fewer than the codes passed in when some are not in
// the table.
int CQDESAggObject::GetSizeCommand() const {
    return m_items.GetSize();
}

// ---- CQDESAggColumn, CQDESBy -----------------------------------------------------------------------

int CQDESAggColumn::SetCommand(const char* column, const char* alias) {
    m_items.Add(AliasItem(column, alias));
    return 1;
}

// Must run before CQDESBy::MakeCommand, because it records the number of columns that method asks
// for. Adding columns does not update the number by itself. For this reason the method is not
// const.
int CQDESAggColumn::MakeCommand(LUMCString& out) {
    m_num = m_items.GetSize();
    if (m_num == 0)
        return 0;
    out += LUMCString(lumz::clauses::Join(m_items, ","));
    return 1;
}

// Takes the finished column list as one text and replaces the former one. The second parameter is
// not used.
int CQDESBy::SetAggColumn(const char* column, LUMCString& /*made*/) {
    m_column = LUMCString(column);
    return 1;
}

// Whether a BY is written depends on the count held by the column object, not on m_column being
// filled. With a count of 0, out keeps its contents; otherwise they are replaced.
int CQDESBy::MakeCommand(LUMCString& out, const CQDESAggColumn& columns) const {
    if (columns.GetNum() == 0)
        return 0;
    out = LUMCString("BY (" + m_column.bytes() + ")");
    return 1;
}

// Empties the text here but not the count in the column object, so a MakeCommand after it can
// still write "BY ()".
int CQDESBy::ClearCommand() {
    m_column.Empty();
    return 1;
}

// ---- CQDESLabel ------------------------------------------------------------------------------------

CQDESLabel::CQDESLabel(int crossTable, int listBottom, int32_t serverVersion)
    : m_crossTable(crossTable), m_listBottom(listBottom), m_serverVersion(serverVersion) {}

// Sorts one label request by its kind: nothing, the head, or an item for one of the two lists that
// MakeCommand writes one after the other.
int CQDESLabel::SetCommand(const char* column, unsigned int number, int kind, int count) {
    constexpr const char* kWords[] = {"FLABEL", "FLABEL2", "FELABEL", "FNUMBER", "FVALUE", "FVALUE2", "FVALUE3"};
    // These two kinds are accepted but write no item, so the caller need not filter them out.
    if (kind == 7 || kind == 8)
        return 1;
    // The row order goes into its own field because it has to lead the list whenever it is
    // requested. A later call replaces it, and column and number are not used.
    if (kind == 9) {
        m_head = LUMCString(count > 1 ? "RORDER2(*)" : "RORDER(*)");
        return 1;
    }
    // Kinds 0 to 6 index the word table and 10 is "MAX". Any other value gets an empty word, so
    // kind 11 on column A gives "(A)".
    std::string item = kind >= 0 && kind <= 6 ? kWords[kind] : kind == 10 ? "MAX" : "";
    item.append("(").append(Text(column));
    // 0 means that there is no second argument: C1 with 3 gives "FLABEL(C1,3)", with 0
    // "FLABEL(C1)".
    if (number != 0)
        item += "," + std::to_string(number);
    item += ")";
    (kind == 3 ? m_numbers : m_labels).Add(LUMCString(item));
    return 1;
}

// For a cross table or a list bottom the text starts afresh from the head, and what out held is
// dropped. Otherwise the items are added behind the existing contents.
int CQDESLabel::MakeCommand(LUMCString& out) const {
    std::string text = out.bytes();
    if (m_crossTable != 0 || m_listBottom != 0) {
        text = m_head.bytes() + ",";
        // The outer condition already holds, so a zero list-bottom flag here means a cross table
        // alone.
        if (m_serverVersion >= kVersionRowKind && m_listBottom == 0)
            text += "RKIND(*),";
    }
    // Kind 3 items come before all other labels, whatever the order of the calls; inside each list
    // the call order is kept. Every item brings its own comma, the last of which is overwritten
    // below.
    for (const TextList* list : {&m_numbers, &m_labels})
        for (const LUMCString& item : *list)
            text += item.bytes() + ",";
    // The list ends with a blank in place of its last comma; the statement goes on with ",".
    if (!text.empty())
        text.back() = ' ';
    out = LUMCString(text);
    return 1;
}

// Head and both lists go together, so the object can be filled for another statement with the same
// flags and version.
int CQDESLabel::ClearCommand() {
    m_head.Empty();
    m_numbers.RemoveAll();
    m_labels.RemoveAll();
    return 1;
}

// ---- CQDESFrom, CQDESFilterBy ----------------------------------------------------------------------

int CQDESFrom::SetCommand(const char* schema, const char* table, const char* alias) {
    m_items.Add(lumz::clauses::FromItem(schema, table, alias));
    return 1;
}

int CQDESFrom::MakeCommand(LUMCString& out) const {
    // The keyword and the joined list replace the contents of out. Without a table the result is
    // 0.
    return lumz::clauses::SetJoined(m_items, "FROM ", ",", out) ? 1 : 0;
}

int CQDESFilterBy::SetCommand(const char* column, const char* alias) {
    m_items.Add(AliasItem(column, alias));
    return 1;
}

int CQDESFilterBy::MakeCommand(LUMCString& out) const {
    return lumz::clauses::SetJoined(m_items, "FILTER BY ", ",", out) ? 1 : 0;
}

// ---- CQDESWhere ------------------------------------------------------------------------------------

int CQDESWhere::SetCommand(const char* qualifier1, const char* column1, const char* qualifier2, const char* column2) {
    // Adds the join condition of two qualified columns to the list, for example "A.K1=B.K2".
    return kAggregate.AddJoin(m_items, qualifier1, column1, qualifier2, column2);
}

int CQDESWhere::SetCommand(const char* column, int isNull) {
    return kAggregate.AddNullTest(m_items, column, isNull);
}

// A range without a search. The null pointer in place of the search tells the shared builder that
// this part is absent.
int CQDESWhere::SetCommand(const char* column, unsigned int lowKind, const char* low, unsigned int highKind,
                           const char* high, CHARTYPE type, int withNull) {
    const Range range{lowKind, Text(low), highKind, Text(high)};
    return kAggregate.Add(m_items, column, &range, nullptr, type, withNull);
}

// A search without a range, the mirror of the form above.
int CQDESWhere::SetCommand(const char* column, TextList* values, LIKEKIND kind, CHARTYPE type, int withNull,
                           bool notLikeAnd) {
    const Search search{values, kind, notLikeAnd};
    return kAggregate.Add(m_items, column, nullptr, &search, type, withNull);
}

// Range and search on one column become a single list entry in which OR connects them, so AND with
// the other predicates does not split the pair.
int CQDESWhere::SetCommand(const char* column, unsigned int lowKind, const char* low, unsigned int highKind,
                           const char* high, TextList* values, LIKEKIND kind, CHARTYPE type, int withNull,
                           bool notLikeAnd) {
    const Range range{lowKind, Text(low), highKind, Text(high)};
    const Search search{values, kind, notLikeAnd};
    return kAggregate.Add(m_items, column, &range, &search, type, withNull);
}

int CQDESWhere::SetCommand(const char* column, CStringArray* values, LIKEKIND kind, CHARTYPE type, int withNull,
                           bool notLikeAnd) {
    // The builder works on a TextList, so the values are copied and the TextList form does the
    // rest. The copy lives until this call returns.
    TextList copy = lumz::clauses::CopyList(values);
    return SetCommand(column, &copy, kind, type, withNull, notLikeAnd);
}

int CQDESWhere::SetCommand(const char* column, unsigned int lowKind, const char* low, unsigned int highKind,
                           const char* high, CStringArray* values, LIKEKIND kind, CHARTYPE type, int withNull,
                           bool notLikeAnd) {
    TextList copy = lumz::clauses::CopyList(values);
    return SetCommand(column, lowKind, low, highKind, high, &copy, kind, type, withNull, notLikeAnd);
}

// The PreSet methods hand a single predicate to the caller through out. They are const and leave
// the stored list as it is.
int CQDESWhere::PreSetCommandArea(const char* column, CHARTYPE type, unsigned int lowKind, const char* low,
                                  unsigned int highKind, const char* high, LUMCString* out) const {
    return kAggregate.PresetArea(column, type, Range{lowKind, Text(low), highKind, Text(high)}, out);
}

int CQDESWhere::PreSetCommandSearch(const char* column, TextList* values, LIKEKIND kind, CHARTYPE type, LUMCString* out,
                                    bool notLikeAnd) const {
    return kAggregate.PresetSearch(column, Search{values, kind, notLikeAnd}, type, out);
}

int CQDESWhere::PreSetCommandNULL(const char* column, int withNull, LUMCString* out) const {
    return kAggregate.PresetNull(column, withNull, out);
}

// Joins the stored predicates with AND behind "WHERE". The order is that of the SetCommand calls.
int CQDESWhere::MakeCommand(LUMCString& out) const {
    return kAggregate.Make(m_items, out);
}

LUMCString CQDESWhere::GetWhereCommandParts(int index) const {
    return lumz::clauses::ItemAt(m_items, index);
}

int CQDESWhere::ClearCommand() {
    m_items.RemoveAll();
    return 1;
}

// ---- CQDESHaving -----------------------------------------------------------------------------------

namespace {

// The kind word of a range, or "" for a refused pairing. Codes outside 1..4 are an absent bound.
std::string_view RangeKind(unsigned int first, unsigned int second, const char** tag) {
    // An absent bound can have any code outside 1 to 4, not just 0, so 5 with 3 is read like 0
    // with 3.
    const bool hasFirst = first >= 1 && first <= 4, hasSecond = second >= 1 && second <= 4;
    *tag = "[VALUE]";
    // A lone first bound is an upper limit and has to be 3 or 4. Codes 1 and 2 describe the lower
    // end of a closed range and are refused without a partner.
    if (hasFirst && !hasSecond)
        return first == 3 ? "<=" : first == 4 ? "<" : "";
    // The mirror case: a lone second bound is a lower limit, again with 3 or 4.
    if (!hasFirst && hasSecond)
        return second == 3 ? ">" : second == 4 ? ">=" : "";
    if (!hasFirst)
        return {};
    // The first index is the first bound's code, the second the second bound's. Each word is two
    // operators side by side, so "<>" means below the first value or above the second, not
    // "unequal". Codes 2 and 1 pick "><=": above the first, up to and including the second.
    constexpr const char* kInside[2][2] = {{">=<=", ">=<"}, {"><=", "><"}};
    constexpr const char* kOutside[2][2] = {{"<=>", "<=>="}, {"<>", "<>="}};
    if (first <= 2 && second <= 2) {
        *tag = "[VALUE3]";
        return kInside[first - 1][second - 1];
    }
    if (first >= 3 && second >= 3) {
        *tag = "[VALUE2]";
        return kOutside[first - 3][second - 3];
    }
    // One code from 1 and 2 with one from 3 and 4 describes neither an inside nor an outside
    // range.
    return {};
}

} // namespace

// The record that tests for NULL alone. Like the other forms it adds to the lines already there,
// so several calls build one block of several records.
int CQDESHaving::SetInfo(int sequence, int include) {
    m_lines.Add(LUMCString("[SEQ_NO]" + std::to_string(sequence)));
    m_lines.Add(LUMCString(include != 0 ? "[KIND]IN" : "[KIND]NOTIN"));
    m_lines.Add(LUMCString("[VALUE]NULL"));
    return 1;
}

int CQDESHaving::SetInfo(int sequence, int include, const PtrList& values, int orNull) {
    m_lines.Add(LUMCString("[SEQ_NO]" + std::to_string(sequence)));
    PreSetInfoSearch(include, values);
    AddOrNull(orNull);
    return 1;
}

int CQDESHaving::SetInfo(int sequence, CHARTYPE type, LUMCString first, unsigned short firstCode, LUMCString second,
                         unsigned short secondCode, int orNull) {
    m_lines.Add(LUMCString("[SEQ_NO]" + std::to_string(sequence)));
    PreSetInfoArea(type, firstCode, first, secondCode, second);
    AddOrNull(orNull);
    return 1;
}

// Writes the value list first and the range second, under one sequence number. Here each value
// stands before its code, while PreSetInfoArea takes the code first.
int CQDESHaving::SetInfo(int sequence, int include, const PtrList& values, CHARTYPE type, LUMCString first,
                         unsigned short firstCode, LUMCString second, unsigned short secondCode, int orNull) {
    m_lines.Add(LUMCString("[SEQ_NO]" + std::to_string(sequence)));
    PreSetInfoSearch(include, values);
    m_lines.Add(LUMCString("[RELATION]OR"));
    PreSetInfoArea(type, firstCode, first, secondCode, second);
    AddOrNull(orNull);
    return 1;
}

// Extends the record being written by a NULL alternative, so it has to be called after the
// record's other lines.
void CQDESHaving::AddOrNull(int orNull) {
    if (orNull == 0)
        return;
    m_lines.Add(LUMCString("[RELATION]OR"));
    m_lines.Add(LUMCString("[KIND]IN"));
    m_lines.Add(LUMCString("[VALUE]NULL"));
}

// Checks all values before adding the first line, so a refused list leaves the block unchanged.
// The pointers must point to LUMCString objects; their text is copied into the lines.
int CQDESHaving::PreSetInfoSearch(int include, const PtrList& values) {
    // The block separates its lines with NUL: a value holding one would make lines of its own.
    for (void* value : values)
        if (value == nullptr || static_cast<const LUMCString*>(value)->bytes().find('\0') != std::string::npos)
            return 0;
    m_lines.Add(LUMCString(include != 0 ? "[KIND]IN" : "[KIND]NOTIN"));
    // The values are written back to front: a list of A, B, C gives the lines C, B, A.
    for (auto it = values.rbegin(); it != values.rend(); ++it)
        m_lines.Add(LUMCString("[VALUE]" + static_cast<const LUMCString*>(*it)->bytes()));
    return 1;
}

// Adds the kind line and one value line per bound that is present. Both value lines are first
// built in local strings, so a refused pairing or value adds nothing.
int CQDESHaving::PreSetInfoArea(CHARTYPE type, unsigned int firstCode, const char* first, unsigned int secondCode,
                                const char* second) {
    const char* tag = nullptr;
    const std::string_view kind = RangeKind(firstCode, secondCode, &tag);
    if (kind.empty())
        return 0;
    // Must use the same limits as RangeKind, since an absent bound gets no line and its text is
    // not even looked at.
    const bool hasFirst = firstCode >= 1 && firstCode <= 4, hasSecond = secondCode >= 1 && secondCode <= 4;
    // The value is appended behind the tag, quoted by type: O'K becomes "[VALUE3]'O''K'" for a
    // character type. A numeric type refuses "1A".
    std::string firstLine = tag, secondLine = tag;
    if ((hasFirst && !lumz::clauses::AppendValue(firstLine, Text(first), type)) ||
        (hasSecond && !lumz::clauses::AppendValue(secondLine, Text(second), type)))
        return 0;
    m_lines.Add(LUMCString("[KIND]" + std::string(kind)));
    if (hasFirst)
        m_lines.Add(LUMCString(firstLine));
    if (hasSecond)
        m_lines.Add(LUMCString(secondLine));
    return 1;
}

int CQDESHaving::ClearInfo() {
    m_lines.RemoveAll();
    return 1;
}

// The bytes MakeInfo writes, with one NUL per line. "[SEQ_NO]5", "[KIND]NOTIN" and "[VALUE]NULL"
// take 10 + 12 + 12 = 34.
uint32_t CQDESHaving::GetInfoSize() const {
    uint32_t size = 0;
    for (const LUMCString& line : m_lines)
        size += static_cast<uint32_t>(line.bytes().size()) + 1;
    return size;
}

// The buffer must have at least GetInfoSize() bytes, asked for after the last SetInfo call. No
// length is passed in, and no further NUL marks the end of the block.
int CQDESHaving::MakeInfo(char* buffer) const {
    if (m_lines.empty() || buffer == nullptr)
        return 0;
    for (const LUMCString& line : m_lines) {
        // std::copy returns the position behind the last byte, which is where the line's NUL goes
        // and the next line starts.
        buffer = std::copy(line.bytes().begin(), line.bytes().end(), buffer);
        *buffer++ = '\0';
    }
    return 1;
}
