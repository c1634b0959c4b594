// What the clause objects of command/clauses.h share: the value rules and the one predicate
// implementation of both WHERE clauses (the aggregation one with the point rule), the joined lists
// and the "column AS alias" items. Not exported.
#pragma once

#include <string>
#include <string_view>

#include "command/clauses.h"

namespace lumz::clauses {

using TextList = LUMCArray<LUMCString, const LUMCString&>;

// A null C text is the empty text.
inline std::string_view Text(const char* text) {
    return text == nullptr ? std::string_view() : std::string_view(text);
}
inline std::string_view Text(const LUMCString& text) {
    return text.bytes();
}

// An optional sign, then digits with at most one decimal point, at least one digit.
bool IsDecimal(std::string_view value);
// Orders two decimal numbers by value (-1, 0, 1): "70" equals "70.0" and "070".
// REQUIRES IsDecimal(a) && IsDecimal(b).
int CompareDecimal(std::string_view a, std::string_view b);
// "'" value "'" with the inner quotes doubled.
std::string Quoted(std::string_view value);
// Appends the value by the rule of its column type (bare decimal for CHARTYPE_NUMERIC, else quoted);
// false, out unchanged, for a bare value that is no decimal number or a value holding a NUL.
bool AppendValue(std::string& out, std::string_view value, CHARTYPE type);
// One single-quoted literal with its inner quotes doubled, optionally followed by " ESCAPE '" + one
// byte other than a quote + "'": the only value a match-pattern kind writes as given.
bool IsPatternLiteral(std::string_view value);

// items joined by separator.
std::string Join(const TextList& items, std::string_view separator);
// head + items joined by separator into out; false (out unchanged) with no items.
bool SetJoined(const TextList& items, std::string_view head, std::string_view separator, LUMCString& out);
// item index, empty outside the items.
LUMCString ItemAt(const TextList& items, int index);
// schema "." table " " alias, the item of both FROM clauses.
LUMCString FromItem(const char* schema, const char* table, const char* alias);
// Copies an MFC string list (none: empty).
TextList CopyList(const CStringArray* values);

// The predicates of a WHERE clause. pointRule: a bare range bound of 10 or more characters without "."
// gets a "." behind it (the aggregation WHERE).
struct Range {
    unsigned int lowKind;
    std::string_view low;
    unsigned int highKind;
    std::string_view high;
};
struct Search {
    const TextList* values; // null: an empty list
    LIKEKIND kind;
    bool notLikeAnd;
};
struct Predicates {
    bool pointRule;

    bool Area(std::string_view column, CHARTYPE type, const Range& range, std::string* out) const;
    static bool List(std::string_view column, CHARTYPE type, const Search& search, std::string* out);
    // The condition item "(" + the range, the list and the null test (those given and made) joined
    // by " OR " + ")"; false when a given part fails.
    bool Item(std::string_view column, const Range* range, const Search* search, CHARTYPE type, int withNull,
              std::string* out) const;

    // The operations of both WHERE clauses: a SetCommand form appends one item to items and returns 1,
    // or appends nothing and returns 0; a PreSetCommand form fills *out or leaves it and returns 1 or 0.
    int AddJoin(TextList& items, const char* q1, const char* c1, const char* q2, const char* c2) const;
    int AddNullTest(TextList& items, const char* column, int isNull) const;
    int Add(TextList& items, const char* column, const Range* range, const Search* search, CHARTYPE type,
            int withNull) const;
    int PresetArea(const char* column, CHARTYPE type, const Range& range, LUMCString* out) const;
    int PresetSearch(const char* column, const Search& search, CHARTYPE type, LUMCString* out) const;
    int PresetNull(const char* column, int withNull, LUMCString* out) const;
    // "WHERE " + items joined by " AND "; 0 and out unchanged with no items.
    int Make(const TextList& items, LUMCString& out) const;
};

} // namespace lumz::clauses
