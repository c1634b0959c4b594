// What the data item's sources share (internal to LUM_O_9000).
#pragma once

#include <string>

#include "callframe.h"

namespace lumo {

// One dump line of a data-item method: "LUM_O - CQDELDataDetailObjectNew::<method> <what>", what being
// "Start", "End" or, for an early return, "Error End".
inline void DataDetailDump(const char* method, const char* what) {
    DumpLine((std::string("LUM_O - CQDELDataDetailObjectNew::") + method + " " + what).c_str());
}

} // namespace lumo

// ---- The expression checker of calculated items (datadetail_expr.cpp) --------------------------

#include <functional>
#include <string_view>
#include <vector>

#include "lumcstring.h"

namespace lumo {

// Expression errors: what the checker answers besides 0 (valid).
inline constexpr int kExpBadCharacter = 1; // a character or sequence not allowed, a bad number, ")" first
inline constexpr int kExpUnbalanced = 2;   // opening and closing parentheses differ in number
inline constexpr int kExpTwoOperators = 3; // an operator directly after another
inline constexpr int kExpUnknownItem = 4;  // a reference to no item of the aliases
inline constexpr int kExpNoReference = 5;  // no data item referenced
inline constexpr int kExpEmpty = 6;        // nothing written

// What a valid expression is stored as: the text with every reference ("DATA" and its digits) replaced
// by one "?", and the reference numbers in the order of the text.
struct ExpressionForm {
    std::string format;
    std::vector<unsigned int> references;
};

// The check of one run of digits and points: 1 valid, 0 not (the item's CheckValue).
using ExpressionNumberCheck = std::function<int(const LUMCString&)>;

// Checks `expression` over `aliases` (the "DATA%d" texts of the items it may reference): 0 when it is
// valid, then `form` (when not null) holds its stored form; else the expression error, and `form` is
// untouched. Each check walks the bytes once, without recursion, whatever the length or depth.
int CheckExpressionText(std::string_view expression, const std::vector<std::string>& aliases,
                        const ExpressionNumberCheck& checkNumber, ExpressionForm* form);

} // namespace lumo
