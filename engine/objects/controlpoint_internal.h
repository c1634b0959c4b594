// What the control point's methods share inside LUM_O_9000: the public type of a dictionary type and
// the split of a dictionary date text into its three numbers (the dictionary groups split their dates
// the same way).
#pragma once

#include <climits>
#include <string_view>

#include <cstdint>

class CControlPoint;

namespace lumo {

// Drops what a control point being destroyed remembers of the editing copies it handed out.
void ForgetEditingCopies(const CControlPoint* owner);

// The public control-point type 1 to 8 of a dictionary type: 1->3, 3->1, 4->2, 5->4, 6->5, 11->6,
// 12->8, any other value 7.
inline unsigned long ControlPointTypeOf(unsigned long dictionaryType) {
    switch (dictionaryType) {
    case 1:
        return 3;
    case 3:
        return 1;
    case 4:
        return 2;
    case 5:
        return 4;
    case 6:
        return 5;
    case 11:
        return 6;
    case 12:
        return 8;
    default:
        return 7;
    }
}

// The leading decimal digits of `part` after an optional sign; 0 when there are none. A number
// beyond the range of int stops at its limit rather than wrapping.
inline int LeadingNumber(std::string_view part) {
    std::size_t at = 0;
    const bool negative = !part.empty() && part[0] == '-';
    if (!part.empty() && (part[0] == '-' || part[0] == '+'))
        at = 1;
    long long value = 0;
    for (; at < part.size() && part[at] >= '0' && part[at] <= '9'; ++at) {
        value = value * 10 + (part[at] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        return static_cast<int>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// "YYYY/MM/DD" as three numbers: the text before the first "/", between the first and the second,
// after the second (anything from a third "/" on is dropped); each read by LeadingNumber.
inline void DivideDateText(std::string_view text, int* first, int* second, int* third) {
    int* const outputs[] = {first, second, third};
    for (int* output : outputs) {
        const std::size_t slash = text.find('/');
        *output = LeadingNumber(text.substr(0, slash));
        text = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
    }
}

} // namespace lumo
