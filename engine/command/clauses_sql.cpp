// The clause objects of the SQL SELECT (display list, FROM, WHERE) and what every clause object
// shares: the value rules and the one predicate implementation of both WHERE clauses.
//
// Predicates are built into a local text and appended (or handed out) only when every value of them
// passed its rule, so a refused value leaves the clause as it was.
#include <string>
#include <string_view>

#include "clauses_internal.h"
#include "command/clauses.h"
#include "mfc_types.h"

namespace lumz::clauses {
namespace {

// The pattern wildcard of a column type; CHARTYPE_DOUBLE's is the full-width percent sign of Shift_JIS.
std::string_view Wildcard(CHARTYPE type) {
    // Any other type gets no wildcard, so its LIKE value is matched whole. CHARTYPE_NUMERIC never
    // gets this far, because List answers it before asking for a wildcard.
    switch (type) {
    case CHARTYPE_SINGLE:
        return "%";
    case CHARTYPE_DOUBLE:
        return "\x81\x93";
    default:
        return {};
    }
}

// A kind outside 1..4 means that the bound is absent, not that it is an error. Area must ask this
// before it uses a kind as an index into the operator tables below.
bool IsBound(unsigned int kind) {
    return kind >= 1 && kind <= 4;
}

// Operators before the lower and the upper value, by bound kind 1..4.
constexpr const char* kLowOperator[] = {"", ">=", ">", "<=", "<"};
// Slot 0 only fills the index. In both tables kinds 1 and 2 face into the range and 3 and 4 face
// out of it; Area relies on that split when it picks AND or OR.
constexpr const char* kHighOperator[] = {"", "<=", "<", ">", ">="};

} // namespace

// "5.", ".5" and "-07" pass; the empty text, "+", ".", "1e3" and anything with a space fail.
bool IsDecimal(std::string_view value) {
    size_t i = 0;
    if (i < value.size() && (value[i] == '+' || value[i] == '-'))
        ++i;
    bool digit = false, point = false;
    for (; i < value.size(); ++i) {
        const char ch = value[i];
        if (ch >= '0' && ch <= '9') {
            digit = true;
        } else if (ch == '.' && !point) {
            // A second point no longer matches this branch and falls through to the refusal, so
            // "1.2.3" fails.
            point = true;
        } else {
            return false;
        }
    }
    // A lone sign or point passes the loop, so the digit seen is what decides here.
    return digit;
}

// Works on the digits as text and converts nothing, so numbers of any length compare without
// overflow or rounding.
int CompareDecimal(std::string_view a, std::string_view b) {
    // Sign, integer digits without leading zeros, fraction digits without trailing zeros: two numbers
    // are equal exactly when these are, and "-0" is zero.
    struct Parts {
        bool negative = false;
        std::string_view whole, fraction;
    };
    const auto split = [](std::string_view v) {
        Parts p;
        if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
            p.negative = v[0] == '-';
            v.remove_prefix(1);
        }
        const size_t dot = v.find('.');
        // Without a point, dot is npos and substr takes the whole text, so "070" ends up as whole
        // "70" with an empty fraction, the same parts as "70.0".
        p.whole = v.substr(0, dot);
        p.fraction = dot == std::string_view::npos ? std::string_view() : v.substr(dot + 1);
        while (!p.whole.empty() && p.whole.front() == '0')
            p.whole.remove_prefix(1);
        while (!p.fraction.empty() && p.fraction.back() == '0')
            p.fraction.remove_suffix(1);
        // Without this reset the sign test below would order "-0" before "0".
        if (p.whole.empty() && p.fraction.empty())
            p.negative = false;
        return p;
    };
    const Parts x = split(a), y = split(b);
    if (x.negative != y.negative)
        return x.negative ? -1 : 1;
    int magnitude = 0;
    // With the leading zeros gone, more integer digits mean a larger number: "100" beats "99" by 3
    // digits to 2, where plain text order would put "100" first. Only at equal length does text
    // order match numeric order.
    if (x.whole.size() != y.whole.size()) {
        magnitude = x.whole.size() < y.whole.size() ? -1 : 1;
    } else if (const int c = x.whole.compare(y.whole); c != 0) {
        // Fractions line up at the point, so text order is already right for unequal lengths: "25"
        // sorts before "3", as .25 is less than .3, and a prefix such as "2" sorts before "25".
        magnitude = c < 0 ? -1 : 1;
    } else if (const int f = x.fraction.compare(y.fraction); f != 0) {
        magnitude = f < 0 ? -1 : 1;
    }
    // Among negative numbers the larger magnitude is the smaller value: -5 against -3 has
    // magnitude 1 and returns -1.
    return x.negative ? -magnitude : magnitude;
}

std::string Quoted(std::string_view value) {
    std::string out = "'";
    // O'Neil becomes 'O''Neil'. Going byte by byte also suits Shift_JIS text, since the second
    // byte of a two-byte character is never a quote.
    for (const char ch : value) {
        out += ch;
        if (ch == '\'')
            out += '\'';
    }
    out += '\'';
    return out;
}

bool AppendValue(std::string& out, std::string_view value, CHARTYPE type) {
    // Both refusals come before the first write, which is how out stays unchanged. A NUL would end
    // the SQL early for any reader that takes it as a C string, leaving the literal open.
    if (value.find('\0') != std::string_view::npos)
        return false;
    if (type != CHARTYPE_NUMERIC) {
        out += Quoted(value);
        return true;
    }
    // The number goes in without quotes, so this test is what keeps other SQL text out of the
    // clause. An empty value fails here, while the quoted types accept it as ''.
    if (!IsDecimal(value))
        return false;
    out += value;
    return true;
}

bool IsPatternLiteral(std::string_view value) {
    if (value.empty() || value[0] != '\'')
        return false;
    // Starts behind the opening quote and looks for the closing one. For 'a''b' the pair at 2 and
    // 3 is skipped and the literal closes at 5.
    size_t i = 1;
    for (;; ++i) {
        if (i >= value.size() || value[i] == '\0')
            return false; // the literal never closes
        if (value[i] != '\'')
            continue;
        if (i + 1 < value.size() && value[i + 1] == '\'') {
            ++i; // a doubled quote inside the literal
            continue;
        }
        break;
    }
    // i stands on the closing quote, so rest is whatever follows the literal; anything but nothing
    // or one exact ESCAPE part is refused.
    const std::string_view rest = value.substr(i + 1);
    if (rest.empty())
        return true;
    constexpr std::string_view kEscape = " ESCAPE '";
    // The fixed length leaves room for exactly one escape byte and its closing quote: ESCAPE '!'
    // with its leading space is 9 + 2 = 11 bytes. A longer tail, a two-byte escape character or a
    // lower-case keyword therefore fails.
    return rest.size() == kEscape.size() + 2 && rest.substr(0, kEscape.size()) == kEscape &&
           rest[kEscape.size()] != '\'' && rest[kEscape.size()] != '\0' && rest.back() == '\'';
}

std::string Join(const TextList& items, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i != 0)
            out += separator;
        out += items[i].bytes();
    }
    return out;
}

bool SetJoined(const TextList& items, std::string_view head, std::string_view separator, LUMCString& out) {
    // Tested first so that the head keyword is never written without an item behind it. On success
    // out is replaced, not extended.
    if (items.empty())
        return false;
    out = LUMCString(std::string(head) + Join(items, separator));
    return true;
}

LUMCString ItemAt(const TextList& items, int index) {
    if (index < 0 || static_cast<size_t>(index) >= items.size())
        return LUMCString();
    return items[static_cast<size_t>(index)];
}

// The names are written as given, without quoting. The point and the space are written even when a
// part is null or empty.
LUMCString FromItem(const char* schema, const char* table, const char* alias) {
    std::string item(Text(schema));
    item.append(".").append(Text(table)).append(" ").append(Text(alias));
    return LUMCString(item);
}

TextList CopyList(const CStringArray* values) {
    TextList out;
    if (values != nullptr)
        for (int i = 0; i < values->GetSize(); ++i) {
            const CString& value = values->GetAt(i);
            // The explicit length keeps std::string from stopping at a NUL inside the value.
            out.Add(LUMCString(std::string(static_cast<const char*>(value), static_cast<size_t>(value.GetLength()))));
        }
    return out;
}

// Lower kind 1 with "10" and upper kind 2 with "20" on a numeric column C give (C>=10 AND C<20).
// With one bound only that comparison is written, and the value of the absent bound is not looked
// at.
bool Predicates::Area(std::string_view column, CHARTYPE type, const Range& range, std::string* out) const {
    const bool low = IsBound(range.lowKind), high = IsBound(range.highKind);
    if (!low && !high)
        return false;
    // Writes one comparison into the local text. After a refusal that text is half built, but it
    // is dropped because *out is assigned only at the very end.
    const auto bound = [&](std::string& text, const char* op, std::string_view value) {
        text += column;
        text += op;
        if (!AppendValue(text, value, type))
            return false;
        // The length counts every character, sign and leading zeros included: "1234567890" and
        // "-123456789" both get the point, "123456789" does not. It is added after the decimal
        // check, and a trailing point keeps the number a valid decimal.
        if (pointRule && type == CHARTYPE_NUMERIC && value.size() >= 10 && value.find('.') == std::string_view::npos)
            text += '.';
        return true;
    };
    std::string text = "(";
    if (low && !bound(text, kLowOperator[range.lowKind], range.low))
        return false;
    // Two inward bounds enclose a range and need AND. Once one faces outward the sides are
    // alternatives: lower kind 4 with "10" and upper kind 3 with "20" give (C<10 OR C>20), which
    // joined by AND could match nothing.
    if (low && high)
        text += range.lowKind <= 2 && range.highKind <= 2 ? " AND " : " OR ";
    if (high && !bound(text, kHighOperator[range.highKind], range.high))
        return false;
    *out = text + ")";
    return true;
}

bool Predicates::List(std::string_view column, CHARTYPE type, const Search& search, std::string* out) {
    // An empty list is refused because it would leave an empty IN list or no condition at all. The
    // kind test relies on LIKEKIND_BEGIN and LIKEKIND_NOTMATCH being the first and last values of
    // the enum, so a new kind has to lie between them.
    if (search.values == nullptr || search.values->empty() || search.kind < LIKEKIND_BEGIN ||
        search.kind > LIKEKIND_NOTMATCH)
        return false;
    const std::string c(column);
    const TextList& values = *search.values;
    if (type == CHARTYPE_NUMERIC) {
        // Numbers are written bare and cannot carry a wildcard, so only the two IN kinds exist for
        // them.
        if (search.kind != LIKEKIND_IN && search.kind != LIKEKIND_NOTIN)
            return false;
        std::string list;
        for (size_t i = 0; i < values.size(); ++i) {
            if (i != 0)
                list += ',';
            if (!AppendValue(list, values[i].bytes(), type))
                return false;
        }
        *out = "(" + c + (search.kind == LIKEKIND_IN ? " IN (" : " NOT IN(") + list + "))";
        return true;
    }

    const std::string_view w = Wildcard(type);
    std::string_view before, after; // the wildcard around a LIKE value
    const char* like = " LIKE ";
    const char* joint = " OR ";
    std::string head = "(", tail = ")";
    // Sets the pieces that the loop below joins. The match kinds take the default branch and get
    // no wildcard, since their value brings its own.
    switch (search.kind) {
    case LIKEKIND_BEGIN:
    case LIKEKIND_NOTBEGIN:
        after = w;
        break;
    case LIKEKIND_CONTAIN:
    case LIKEKIND_NOTCONTAIN:
        before = after = w;
        break;
    case LIKEKIND_END:
    case LIKEKIND_NOTEND:
        before = w;
        break;
    case LIKEKIND_IN:
        // The IN heads open the value list themselves, and the common tail ")" closes it.
        head = c + " IN (";
        break;
    case LIKEKIND_NOTIN:
        head = c + " NOT IN (";
        break;
    default:
        break;
    }
    // The negation covers the whole OR group: NOT (C LIKE 'a%' OR C LIKE 'b%') drops a row that
    // fits any one value. LIKEKIND_NOTIN is left out because its head already negates.
    if (search.kind == LIKEKIND_NOTBEGIN || search.kind == LIKEKIND_NOTCONTAIN || search.kind == LIKEKIND_NOTEND ||
        search.kind == LIKEKIND_NOTMATCH)
        head = "NOT (";
    // Selects the same rows by De Morgan's rule, written as C NOT LIKE '%a%' AND C NOT LIKE '%b%'.
    // It must follow the block above, whose NOT head it clears. The other kinds ignore notLikeAnd.
    if (search.kind == LIKEKIND_NOTCONTAIN && search.notLikeAnd) {
        head = tail = "";
        like = " NOT LIKE ";
        joint = " AND ";
    }
    const bool list = search.kind == LIKEKIND_IN || search.kind == LIKEKIND_NOTIN;
    const bool pattern = search.kind == LIKEKIND_MATCH || search.kind == LIKEKIND_NOTMATCH;

    std::string body = head;
    for (size_t i = 0; i < values.size(); ++i) {
        const std::string_view x = values[i].bytes();
        if (i != 0)
            body += list ? "," : joint;
        // The IN kinds name the column once in the head, so only the values follow here.
        if (list) {
            if (!AppendValue(body, x, type))
                return false;
            continue;
        }
        // The LIKE kinds repeat the column for each value. The wildcards are joined to the value
        // before quoting, so they land inside the literal: "ab" with LIKEKIND_CONTAIN and
        // CHARTYPE_SINGLE becomes '%ab%'.
        body += c + like;
        if (pattern) {
            // Written as given, so only a complete, closed literal can stand here.
            if (!IsPatternLiteral(x))
                return false;
            body += x;
        } else if (!AppendValue(body, std::string(before) + std::string(x) + std::string(after), type)) {
            return false;
        }
    }
    *out = "(" + body + tail + ")";
    return true;
}

// A range and the null test give ((C>=10) OR (C IS NULL)). The outer parentheses keep the ORs
// together when Make joins the items by AND. At least one part has to be given, as otherwise
// nothing stands between them.
bool Predicates::Item(std::string_view column, const Range* range, const Search* search, CHARTYPE type, int withNull,
                      std::string* out) const {
    std::string text = "(", part;
    if (range != nullptr) {
        if (!Area(column, type, *range, &part))
            return false;
        text += part;
    }
    if (search != nullptr) {
        if (!List(column, type, *search, &part))
            return false;
        // text starts as "(", so a size above 1 means that an earlier part is there and needs the
        // OR.
        text += (text.size() > 1 ? " OR " : "") + part;
    }
    // In SQL a comparison with NULL is not true, so rows with a null column come in only through
    // this test of their own.
    if (withNull != 0)
        text += (text.size() > 1 ? " OR " : "") + ("(" + std::string(column) + " IS NULL)");
    *out = text + ")";
    return true;
}

int Predicates::AddJoin(TextList& items, const char* q1, const char* c1, const char* q2, const char* c2) const {
    std::string text(Text(q1));
    text.append(".").append(Text(c1)).append("=").append(Text(q2)).append(".").append(Text(c2));
    items.Add(LUMCString(text));
    return 1;
}

int Predicates::AddNullTest(TextList& items, const char* column, int isNull) const {
    const std::string test = std::string(Text(column)) + " IS NULL)";
    // The shared tail closes whichever head is chosen: (C IS NULL) or NOT(C IS NULL).
    items.Add(LUMCString((isNull != 0 ? "(" : "NOT(") + test));
    return 1;
}

int Predicates::Add(TextList& items, const char* column, const Range* range, const Search* search, CHARTYPE type,
                    int withNull) const {
    std::string item;
    // The item is built in a local text first, so a refused value adds nothing to items.
    if (!Item(Text(column), range, search, type, withNull, &item))
        return 0;
    items.Add(LUMCString(item));
    return 1;
}

int Predicates::PresetArea(const char* column, CHARTYPE type, const Range& range, LUMCString* out) const {
    std::string text;
    // The null test comes first, so nothing is built without a target, and the caller's text is
    // assigned only on success.
    if (out == nullptr || !Area(Text(column), type, range, &text))
        return 0;
    *out = LUMCString(text);
    return 1;
}

int Predicates::PresetSearch(const char* column, const Search& search, CHARTYPE type, LUMCString* out) const {
    std::string text;
    if (out == nullptr || !List(Text(column), type, search, &text))
        return 0;
    *out = LUMCString(text);
    return 1;
}

int Predicates::PresetNull(const char* column, int withNull, LUMCString* out) const {
    // Returns 1 even when nothing is written, unlike the two forms above, so the result does not
    // tell whether out was filled.
    if (withNull != 0 && out != nullptr)
        *out = LUMCString("(" + std::string(Text(column)) + " IS NULL)");
    return 1;
}

int Predicates::Make(const TextList& items, LUMCString& out) const {
    return SetJoined(items, "WHERE ", " AND ", out) ? 1 : 0;
}

} // namespace lumz::clauses

using lumz::clauses::Range;
using lumz::clauses::Search;
using lumz::clauses::Text;

namespace {
// With pointRule off, long numbers stay exactly as given in this WHERE clause. The object holds no
// other state, so all CQDEFWhere objects share it.
constexpr lumz::clauses::Predicates kSelect{false};
}

// ---- CQDEFDisp -------------------------------------------------------------------------------------

int CQDEFDisp::SetCommand(const char* item) {
    m_items.Add(LUMCString(item));
    return 1;
}

int CQDEFDisp::MakeCommand(LUMCString& out) const {
    if (m_items.empty())
        return 0;
    // Appends to what out already holds and writes no keyword, whereas the FROM and WHERE forms
    // replace out and bring their own.
    out += LUMCString(lumz::clauses::Join(m_items, ","));
    return 1;
}

// ---- CQDEFFrom -------------------------------------------------------------------------------------

int CQDEFFrom::SetCommand(const char* schema, const char* table, const char* alias) {
    m_items.Add(lumz::clauses::FromItem(schema, table, alias));
    return 1;
}

int CQDEFFrom::MakeCommand(LUMCString& out) const {
    return lumz::clauses::SetJoined(m_items, "FROM ", ",", out) ? 1 : 0;
}

// ---- CQDEFWhere ------------------------------------------------------------------------------------

int CQDEFWhere::SetCommand1(const char* qualifier1, const char* column1, const char* qualifier2, const char* column2) {
    return kSelect.AddJoin(m_items, qualifier1, column1, qualifier2, column2);
}

int CQDEFWhere::SetCommand4(const char* condition) {
    // Kept apart from m_items, so MakeCommand and GetWhereCommandParts do not see it; only
    // MakeCommandForMart adds it. A second call replaces the first condition.
    m_additional = LUMCString(condition);
    return 1;
}

int CQDEFWhere::SetCommand(const char* column, int isNull) {
    return kSelect.AddNullTest(m_items, column, isNull);
}

int CQDEFWhere::SetCommand(const char* column, unsigned int lowKind, const char* low, unsigned int highKind,
                           const char* high, CHARTYPE type, int withNull) {
    // The range only views the caller's texts, which is enough because the finished item is built
    // before this call returns.
    const Range range{lowKind, Text(low), highKind, Text(high)};
    return kSelect.Add(m_items, column, &range, nullptr, type, withNull);
}

int CQDEFWhere::SetCommand(const char* column, TextList* values, LIKEKIND kind, CHARTYPE type, int withNull,
                           bool notLikeAnd) {
    // A null or empty list is passed on and makes List refuse, so the result is 0 even when
    // withNull is set.
    const Search search{values, kind, notLikeAnd};
    return kSelect.Add(m_items, column, nullptr, &search, type, withNull);
}

int CQDEFWhere::SetCommand(const char* column, unsigned int lowKind, const char* low, unsigned int highKind,
                           const char* high, TextList* values, LIKEKIND kind, CHARTYPE type, int withNull,
                           bool notLikeAnd) {
    // The range and the list are alternatives on one column, joined by OR into a single item. If
    // either is refused, neither is added.
    const Range range{lowKind, Text(low), highKind, Text(high)};
    const Search search{values, kind, notLikeAnd};
    return kSelect.Add(m_items, column, &range, &search, type, withNull);
}

int CQDEFWhere::SetCommand(const char* column, CStringArray* values, LIKEKIND kind, CHARTYPE type, int withNull,
                           bool notLikeAnd) {
    // A null MFC list becomes an empty copy and is refused like one. Passing the address of a
    // TextList selects the other overload, so this is no recursion.
    TextList copy = lumz::clauses::CopyList(values);
    return SetCommand(column, &copy, kind, type, withNull, notLikeAnd);
}

int CQDEFWhere::SetCommand(const char* column, unsigned int lowKind, const char* low, unsigned int highKind,
                           const char* high, CStringArray* values, LIKEKIND kind, CHARTYPE type, int withNull,
                           bool notLikeAnd) {
    TextList copy = lumz::clauses::CopyList(values);
    return SetCommand(column, lowKind, low, highKind, high, &copy, kind, type, withNull, notLikeAnd);
}

int CQDEFWhere::PreSetCommandArea(const char* column, CHARTYPE type, unsigned int lowKind, const char* low,
                                  unsigned int highKind, const char* high, LUMCString* out) const {
    // The preset forms hand the predicate to the caller and leave m_items alone; it does not
    // become part of this clause by itself.
    return kSelect.PresetArea(column, type, Range{lowKind, Text(low), highKind, Text(high)}, out);
}

int CQDEFWhere::PreSetCommandSearch(const char* column, TextList* values, LIKEKIND kind, CHARTYPE type, LUMCString* out,
                                    bool notLikeAnd) const {
    return kSelect.PresetSearch(column, Search{values, kind, notLikeAnd}, type, out);
}

int CQDEFWhere::PreSetCommandNULL(const char* column, int withNull, LUMCString* out) const {
    return kSelect.PresetNull(column, withNull, out);
}

int CQDEFWhere::MakeCommand(LUMCString& out) const {
    return kSelect.Make(m_items, out);
}

int CQDEFWhere::MakeCommandForMart(LUMCString& out) const {
    // The result is ignored because having no items is fine here. MakeCommand then leaves out as
    // it was, so out should come in empty: the test below takes any text in it for a started WHERE
    // clause.
    MakeCommand(out);
    if (!m_additional.IsEmpty()) {
        // Item A and condition B give WHERE A AND B; without items it is WHERE B. The condition is
        // added without parentheses, and AND binds tighter than an OR inside it.
        if (out.IsEmpty())
            out = LUMCString("WHERE " + m_additional.bytes());
        else
            out += LUMCString(" AND " + m_additional.bytes());
    }
    // Returns 1 even when neither an item nor a condition was there and out is still empty.
    return 1;
}

LUMCString CQDEFWhere::GetWhereCommandParts(int index) const {
    // Gives one bare predicate without the WHERE keyword, counted from 0 in the order the items
    // were added.
    return lumz::clauses::ItemAt(m_items, index);
}
