// LUMCString over one std::string. The NUL rules of the header are what documents and callers rely
// on, so each member says which view of the other operand it takes: every byte, or the text up to the
// first NUL (the other's c_str()).
#include "lumcstring.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <utility>

namespace {

// The text of a C string argument that may be null ("" then).
const char* OrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

// ASCII-only upper-casing as signed 8-bit values: other bytes (all of 0x80..0xFF) are unchanged.
signed char UpperSigned(char ch) {
    if (ch >= 'a' && ch <= 'z') {
        ch = static_cast<char>(ch - 'a' + 'A');
    }
    return static_cast<signed char>(ch);
}

} // namespace

LUMCString::LUMCString() = default;
LUMCString::LUMCString(const LUMCString& other) : m_string(other.m_string) {}
// Takes every byte, embedded NULs included, whereas the constructor from a C string stops at the
// first NUL.
LUMCString::LUMCString(std::string bytes) : m_string(std::move(bytes)) {}
LUMCString::LUMCString(const char* text) : m_string(OrEmpty(text)) {}
LUMCString::LUMCString(char ch) : m_string(1, ch) {}
LUMCString::LUMCString(char ch, int count) {
    // Must come before the cast, which would turn -1 into the largest std::size_t.
    if (count < 0) {
        throw std::length_error("LUMCString: negative repeat count");
    }
    m_string.assign(static_cast<std::size_t>(count), ch);
}
LUMCString::~LUMCString() = default;

void LUMCString::Empty() {
    m_string.clear();
}
int LUMCString::IsEmpty() const {
    return m_string.empty() ? 1 : 0;
}
int LUMCString::GetLength() const {
    return static_cast<int>(m_string.size());
}

// Turns the "not found" value of std::string into the -1 that the three search methods return.
static int PositionOrMinusOne(std::size_t position) {
    return position == std::string::npos ? -1 : static_cast<int>(position);
}

// The text must not be null. An empty text is found at position 0, even in an empty string.
int LUMCString::Find(const char* text) const {
    return PositionOrMinusOne(m_string.find(text));
}
int LUMCString::Find(char ch) const {
    return PositionOrMinusOne(m_string.find(ch));
}
// Returns the first position holding any character of the set: "cb" in "abcabc" gives 1, for the
// b. An empty set matches nothing and gives -1.
int LUMCString::FindOneOf(const char* set) const {
    return PositionOrMinusOne(m_string.find_first_of(set));
}

// Compares as unsigned bytes and stops at the first NUL on either side. Only the sign of the
// result has a meaning.
int LUMCString::Compare(const char* text) const {
    return std::strcmp(m_string.c_str(), text);
}

// Length decides first, so "zz" comes before "AAA". The length counts every byte of this string:
// one holding a, NUL, b is greater than "a" here, while Compare calls the two equal.
int LUMCString::CompareNoCase(const char* text) const {
    const std::size_t length = std::strlen(text);
    if (m_string.size() != length) {
        return m_string.size() < length ? -1 : 1;
    }
    for (std::size_t i = 0; i < length; ++i) {
        const signed char mine = UpperSigned(m_string[i]);
        const signed char theirs = UpperSigned(text[i]);
        if (mine != theirs) {
            return mine < theirs ? -1 : 1;
        }
    }
    return 0;
}

// Position equal to the length throws here, whereas operator[] returns the terminating NUL for it.
char LUMCString::GetAt(int position) const {
    if (position < 0 || static_cast<std::size_t>(position) >= m_string.size()) {
        throw std::out_of_range("LUMCString::GetAt: position outside the string");
    }
    return m_string[static_cast<std::size_t>(position)];
}

// A count that is negative or beyond the length gives the whole string, while Right throws for the
// same values.
LUMCString LUMCString::Left(int n) const {
    if (n < 0 || static_cast<std::size_t>(n) > m_string.size()) {
        return *this;
    }
    return LUMCString(m_string.substr(0, static_cast<std::size_t>(n)));
}

LUMCString LUMCString::Right(int n) const {
    if (n < 0 || static_cast<std::size_t>(n) > m_string.size()) {
        throw std::out_of_range("LUMCString::Right: count greater than the length");
    }
    return LUMCString(m_string.substr(m_string.size() - static_cast<std::size_t>(n)));
}

// A first position equal to the length is allowed and gives an empty string. A negative count
// means "to the end", and a count that is too large is cut to what remains: Mid(1, 99) of "abc" is
// "bc".
LUMCString LUMCString::Mid(int first, int n) const {
    if (first < 0 || static_cast<std::size_t>(first) > m_string.size()) {
        throw std::out_of_range("LUMCString::Mid: first position outside the string");
    }
    const std::size_t count = n < 0 ? std::string::npos : static_cast<std::size_t>(n);
    return LUMCString(m_string.substr(static_cast<std::size_t>(first), count));
}

// The position is not checked, so the caller must keep it at 0 or above and below the length.
void LUMCString::SetAt(int position, char ch) {
    m_string[static_cast<std::size_t>(position)] = ch;
}

void LUMCString::TrimRight(const char* set) {
    const std::size_t last_kept = m_string.find_last_not_of(set);
    // Nothing but set bytes: left as it is (documents hold such strings and expect them kept).
    if (last_kept != std::string::npos) {
        // For "ab" followed by two spaces, last_kept is 1 and everything from index 2 is erased.
        m_string.erase(last_kept + 1);
    }
}

// The pointer refers to this string's own storage, so it must not be used after the string is
// changed or destroyed.
LUMCString::operator const char*() const {
    return m_string.c_str();
}

LUMCString& LUMCString::operator=(const char* text) {
    m_string.assign(OrEmpty(text));
    return *this;
}

// Takes the other string only up to its first NUL: a, NUL, b arrives as "a" with length 1. The
// copy constructor would keep all three bytes, so the two are not interchangeable.
LUMCString& LUMCString::operator=(const LUMCString& other) {
    // Built aside so that self-assignment and a failed allocation both leave the old text intact.
    std::string text(other.m_string.c_str());
    m_string.swap(text);
    return *this;
}

LUMCString& LUMCString::operator=(char ch) {
    m_string.assign(1, ch);
    return *this;
}

char LUMCString::operator[](int position) const {
    return m_string.c_str()[position];
}

// Appends every byte of the other string, including embedded NULs, unlike assignment.
const LUMCString& LUMCString::operator+=(const LUMCString& other) {
    m_string.append(other.m_string);
    return *this;
}
const LUMCString& LUMCString::operator+=(char ch) {
    m_string.push_back(ch);
    return *this;
}
const LUMCString& LUMCString::operator+=(const char* text) {
    m_string.append(text);
    return *this;
}

// Formats twice: the first pass only measures, the second writes into a buffer of that size, so
// the result has no length cap. A null format empties the string.
void LUMCString::Format(const char* format, ...) {
    if (format == nullptr) {
        m_string.clear();
        return;
    }
    va_list args;
    va_start(args, format);
    va_list measure;
    // The measuring pass uses up its argument list, so it gets a copy and the original stays
    // usable for the second pass.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // On a formatting error the old text is kept. The argument list still has to be ended before
    // returning.
    if (length < 0) {
        va_end(args);
        return;
    }
    // The arguments may point into m_string: format into a separate buffer, then replace.
    std::string result(static_cast<std::size_t>(length) + 1, '\0');
    // The buffer has one byte more than the text, for the NUL that vsnprintf writes, and the
    // resize then drops it. For 5002 characters it holds 5003 bytes.
    std::vsnprintf(result.data(), result.size(), format, args);
    va_end(args);
    result.resize(static_cast<std::size_t>(length));
    m_string.swap(result);
}

LUMCString operator+(const LUMCString& left, const LUMCString& right) {
    return LUMCString(left.bytes() + right.bytes());
}
LUMCString operator+(const LUMCString& left, char right) {
    return LUMCString(left.bytes() + right);
}
LUMCString operator+(char left, const LUMCString& right) {
    return LUMCString(left + right.bytes());
}
LUMCString operator+(const LUMCString& left, const char* right) {
    return LUMCString(left.bytes() + right);
}
// A null left text counts as empty. In the overload above, the right text must not be null.
LUMCString operator+(const char* left, const LUMCString& right) {
    return LUMCString(OrEmpty(left) + right.bytes());
}

// Defines one operator for three operand pairs, all through Compare, so text after an embedded NUL
// is ignored. With the text on the left, zero moves to the left as well: "a" < b becomes 0 <
// b.Compare("a"), which keeps the direction right without a second comparison routine.
#define LUMC_STRING_COMPARISON(op)                                                                                     \
    int operator op(const LUMCString& left, const LUMCString& right) {                                                 \
        return left.Compare(static_cast<const char*>(right)) op 0 ? 1 : 0;                                             \
    }                                                                                                                  \
    int operator op(const LUMCString& left, const char* right) {                                                       \
        return left.Compare(right) op 0 ? 1 : 0;                                                                       \
    }                                                                                                                  \
    int operator op(const char* left, const LUMCString& right) {                                                       \
        return 0 op right.Compare(left) ? 1 : 0;                                                                       \
    }
LUMC_STRING_COMPARISONS(LUMC_STRING_COMPARISON)
#undef LUMC_STRING_COMPARISON

std::ostream& operator<<(std::ostream& out, const LUMCString& string) {
    // Writes all bytes, so an embedded NUL looks like the closing one to operator>>, which then
    // stops there.
    out.put('\0');
    out.write(string.bytes().data(), static_cast<std::streamsize>(string.bytes().size()));
    out.put('\0');
    return out;
}

std::istream& operator>>(std::istream& in, LUMCString& string) {
    // Whatever stands before the opening NUL (a separator of the previous item) is skipped.
    char ch = 1;
    while (in.get(ch) && ch != '\0') {
    }
    // The input ended before an opening NUL: the string is emptied so that no old text survives,
    // and the stream stays failed.
    if (!in) {
        string.Empty();
        return in;
    }
    std::string text;
    // If the input ends after some text but before the closing NUL, the text is kept and the
    // stream is not failed. If nothing at all follows the opening NUL, the read fails.
    std::getline(in, text, '\0');
    // This assignment stops at a NUL, but getline has already ended the text at the first one, so
    // nothing is lost.
    string = LUMCString(std::move(text));
    return in;
}
