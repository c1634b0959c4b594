// From the conditions of a search request to one search expression of the query language, the
// host-name and log-type filters and the date bounds (querycfg), and the query definition file.
//
// The expression is "1 " followed by one parenthesised part per text, date or time condition,
// each part after the first beginning " AND (". Within a text condition the values are joined by
// the joining word of its logic ("OR" for 1, "AND" for 2), within a date or time condition by
// "OR". Text values are escaped; dates and times hold only digits and their separator (checked
// when they are read), so they go in as they are. Date ranges that cross the year end, day
// ranges that cross the month end (every month with upper day "31") and time ranges that cross
// midnight become two ranges.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

#include "al_aprdata.h"
#include "ezrsv_condition.h"
#include "ezrsv_search.h"

namespace qv::ezrsv {

inline constexpr size_t kEscapedValueMax = 32767; // bytes of one escaped text value
// The longest expression the query engine takes, in bytes; the query definition line holds the
// query number and a blank before it.
inline constexpr size_t kExpressionMax = 65535;
inline constexpr std::string_view kQueryNumber = "1 ";

// querycfg results.
inline constexpr int kQueryNoMemory = -1; // result code 1
inline constexpr int kQueryFailed = -2;   // result code 2

// The operator and joining word of a logic (1, 2) and match kind (1 exact, 2 partial); 0, or -1
// for any other logic or kind.
int SetOperator(int32_t logic, int32_t kind, const char** op, const char** join);

// Escapes the 20 meta-characters "$&'()*+,-.?[\]^{|}~ with a backslash. The value is stepped
// character by character by the query engine's own rule for the UTF-8 of the normalized logs
// (ttlGetCharLength: by the lead byte alone), and each multi-byte character is copied whole.
// 0; -1 when a byte of the value begins no whole character by that rule (ttlGetCharLengthWithin:
// a lead byte without its trail bytes, a trail byte alone, a byte above 0x7F that the engine steps
// alone): the engine would take a byte of the value's text for part of a character, and an escape
// or a quote behind it would change the expression. Nothing is escaped then.
int EscapeValue(std::string_view value, std::string* escaped);

// yyyymmddHHMMSS as yyyy/mm/dd HH:MM:SS, of at most the first 14 characters; a shorter input
// gives the correspondingly shorter text.
std::string FormatDateTime(std::string_view digits);

// 0 when every condition that goes into the expression names an item of `items` in the characters
// of a column label; kQueryFailed otherwise.
int CheckItemNames(const ConditionArray& conditions, const SearchSettings& settings,
                   const std::vector<std::string>& items);

// The expression of the conditions (without the query file): 0 with the text ("" when no part
// came of them) and the filters set in *settings; kQueryFailed for a logic or match kind that
// SetOperator refuses, a value that is over-long or that EscapeValue refuses, or an expression longer than
// the engine takes (kExpressionMax); kQueryNoMemory. The filters are only written here,
// the caller empties them on failure.
int BuildExpression(const ConditionArray& conditions, SearchSettings* settings, std::string* expression);

// Reads the request fields and conditions, replaces the search settings of g_search and writes
// cfg/ezrquery.cfg when an expression came of them. 0, kQueryNoMemory or kQueryFailed (with
// message 1001, 1002 "querycfg", 1003 or 1004); a condition on a name that is not an item of
// the item definitions is kQueryFailed like any other bad condition. The search folder (NormalizeDir
// for an empty one) is opened only when it lies within the folders a console may reach: outside
// them it is kQueryFailed with a trace naming it, and one that cannot be opened kQueryFailed with
// message 1009. On failure no query file is written, the query file path stays as it was and both
// filters are empty.
int querycfg(APRLIST* request);

} // namespace qv::ezrsv
