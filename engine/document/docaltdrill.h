// The alternative drill-down format (internal to LUM_A_9000): "%" stands for one condition, "&" joins
// with AND, "|" with OR, and parentheses make groups. A built group is written "$" in the working text.
#pragma once

#include <cstddef>
#include <string_view>

namespace lum_document {

inline constexpr char kFormatCondition = '%';
inline constexpr char kFormatBuiltGroup = '$';
inline constexpr char kFormatAnd = '&';
inline constexpr char kFormatOr = '|';
inline constexpr char kFormatOpen = '(';
inline constexpr char kFormatClose = ')';

// Connectives of an AND/OR object.
inline constexpr int kConnectiveAnd = 1;
inline constexpr int kConnectiveOr = 2;

// Whether the text passes the format check: each character against the one before it, then the
// parentheses by count and order. The empty text passes; the last character is not checked against
// what follows, so a trailing "&" or "|" passes.
bool IsAlternativeDrillDownFormat(std::string_view format);

// The number of operands ("%", and "$" when `withGroups`) in `text`.
std::size_t CountFormatOperands(std::string_view text, bool withGroups);

} // namespace lum_document
