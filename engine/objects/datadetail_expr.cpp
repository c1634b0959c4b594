// The expression language of calculated items: the checks an expression passes, in their order (the
// first failing one gives the error), and the stored form of a valid one.
//
// An expression is a byte string without blanks of unsigned decimal numbers, the operators + - * /,
// parentheses and references "DATA<n>" to the items of the page's data list by their 1-based position.
// A "-" at the start or directly after "(" is the only unary operator. Nothing is evaluated here.
//
// Each check is one walk over the bytes with a counter or two, so an expression of any length or
// nesting depth is checked in linear time and constant stack.
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "code_page.h"
#include "datadetail_internal.h"

namespace {

constexpr std::string_view kReference = "DATA";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsOperator(char c) {
    return c == '+' || c == '-' || c == '*' || c == '/';
}
bool IsNumberByte(char c) {
    return IsDigit(c) || c == '.';
}
// What may begin an operand: a number, a reference or a parenthesis.
bool BeginsOperand(char c) {
    return IsDigit(c) || c == 'D' || c == '(';
}

// A lead byte of the ANSI code page anywhere but at the end: a double-byte character is no character
// of the language, and a lead byte at the end is left to the pair checks.
int CheckLeadBytes(std::string_view text) {
    const uint32_t codePage = qv::platform::GetACP();
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (qv::platform::IsDBCSLeadByteEx(codePage, static_cast<unsigned char>(text[i])))
            return lumo::kExpBadCharacter;
    return 0;
}

// Every run of digits and points (the digits of a reference too) must be a number.
int CheckNumberRuns(std::string_view text, const lumo::ExpressionNumberCheck& checkNumber) {
    std::size_t at = 0;
    while (at < text.size()) {
        if (!IsNumberByte(text[at])) {
            ++at;
            continue;
        }
        const std::size_t start = at;
        while (at < text.size() && IsNumberByte(text[at]))
            ++at;
        if (checkNumber(LUMCString(std::string(text.substr(start, at - start)))) == 0)
            return lumo::kExpBadCharacter;
    }
    return 0;
}

int CheckParentheses(std::string_view text) {
    std::size_t open = 0;
    for (char c : text) {
        if (c == '(') {
            ++open;
        } else if (c == ')') {
            if (open == 0)
                return lumo::kExpBadCharacter;
            --open;
        }
    }
    return open == 0 ? 0 : lumo::kExpUnbalanced;
}

// What may follow `prev`: 0, or the error of the pair. `beforePrev` is the byte before `prev` (0 at
// the start).
int CheckPair(char beforePrev, char prev, char next) {
    bool allowed = false;
    switch (prev) {
    case '(':
        allowed = BeginsOperand(next) || next == '-';
        break;
    case ')':
        allowed = IsOperator(next) || next == ')';
        break;
    case '+':
    case '-':
    case '*':
    case '/':
        if (IsOperator(next))
            return lumo::kExpTwoOperators;
        allowed = BeginsOperand(next);
        break;
    case '.':
        allowed = IsDigit(next) && IsDigit(beforePrev);
        break;
    case 'D':
        allowed = next == 'A';
        break;
    case 'A':
        allowed = next == 'T' || IsDigit(next);
        break;
    case 'T':
        allowed = next == 'A';
        break;
    default:
        allowed = IsDigit(prev) && (IsDigit(next) || IsOperator(next) || next == '.' || next == ')');
        break;
    }
    return allowed ? 0 : lumo::kExpBadCharacter;
}

int CheckSequence(std::string_view text) {
    const char first = text.front();
    if (!BeginsOperand(first) && first != '-')
        return lumo::kExpBadCharacter;
    for (std::size_t i = 1; i < text.size(); ++i)
        if (const int error = CheckPair(i >= 2 ? text[i - 2] : '\0', text[i - 1], text[i]))
            return error;
    const char last = text.back();
    return IsDigit(last) || last == ')' ? 0 : lumo::kExpBadCharacter;
}

// The references from the left, each against the aliases, building the stored form as it goes. Every
// "D" begins a name: one that is not "DATA" (the pairs let "DA5" through) is no item either.
int CheckReferences(std::string_view text, const std::vector<std::string>& aliases, lumo::ExpressionForm* form) {
    const std::unordered_set<std::string_view> known(aliases.begin(), aliases.end());
    std::size_t copied = 0; // the text up to here is in the format
    std::size_t at = text.find(kReference.front());
    while (at != std::string_view::npos) {
        if (text.compare(at, kReference.size(), kReference) != 0)
            return lumo::kExpUnknownItem;
        const std::size_t digits = at + kReference.size();
        std::size_t end = digits;
        while (end < text.size() && IsDigit(text[end]))
            ++end;
        if (end < text.size() && text[end] == '.')
            return lumo::kExpBadCharacter;
        const std::string_view number = text.substr(digits, end - digits);
        if (known.count(text.substr(at, end - at)) == 0 || number.empty() || number.front() == '0')
            return lumo::kExpUnknownItem;
        // An alias list could name a number that no position holds; it names no item either.
        unsigned long long value = 0;
        for (char c : number) {
            value = value * 10 + static_cast<unsigned>(c - '0');
            if (value > UINT_MAX)
                return lumo::kExpUnknownItem;
        }
        form->format.append(text.substr(copied, at - copied)).push_back('?');
        form->references.push_back(static_cast<unsigned int>(value));
        copied = end;
        at = text.find(kReference.front(), end);
    }
    if (form->references.empty())
        return lumo::kExpNoReference;
    form->format.append(text.substr(copied));
    return 0;
}

} // namespace

namespace lumo {

int CheckExpressionText(std::string_view expression, const std::vector<std::string>& aliases,
                        const ExpressionNumberCheck& checkNumber, ExpressionForm* form) {
    if (expression.empty())
        return kExpEmpty;
    if (const int error = CheckLeadBytes(expression))
        return error;
    if (const int error = CheckNumberRuns(expression, checkNumber))
        return error;
    if (const int error = CheckParentheses(expression))
        return error;
    if (const int error = CheckSequence(expression))
        return error;
    ExpressionForm built;
    if (const int error = CheckReferences(expression, aliases, &built))
        return error;
    if (form != nullptr)
        *form = std::move(built);
    return 0;
}

} // namespace lumo
