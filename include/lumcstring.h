// LUMCString: the byte string of every class-based engine library (library lumcmfc_9000).
//
// One byte is one character: there is no knowledge of multibyte encodings, so a Shift_JIS double-byte
// character counts as two, and searches and case folding work byte by byte. Positions and lengths are
// int; a search that finds nothing gives -1.
//
// The string may hold NUL bytes (the repeat constructor, += of a NUL, the std::string constructor).
// The NUL rules are kept exactly as the engine's documents and callers were written against them:
//   - every byte is used by the copy constructor, +=, GetLength, operator+ and stream output;
//   - only the text up to the first NUL is seen by assignment from another LUMCString, by Compare and
//     by every comparison operator (on both sides).
//
// Serialised form (operator<< / operator>>), used inside document streams and string arrays:
//   NUL, every byte of the string, NUL.
// Reading drops every byte up to and including the first NUL, then reads up to the next NUL, which is
// consumed and not stored. Input that ends before the first NUL leaves the string empty and the
// stream failed.
//
// Errors: GetAt, Right and Mid raise std::out_of_range; the repeat constructor with a negative count
// raises std::length_error; exhausted memory raises std::bad_alloc. The string is unchanged by a
// raising call.
#pragma once

#include <iosfwd>
#include <string>

#include "qv_export.h"

class QV_EXPORT LUMCString {
public:
    LUMCString();
    LUMCString(const LUMCString& other); // every byte
    LUMCString(std::string bytes);       // every byte
    LUMCString(const char* text);        // up to the NUL; null gives ""
    LUMCString(char ch);
    LUMCString(char ch, int count); // REQUIRES count >= 0, else std::length_error
    ~LUMCString();

    void Empty();
    int IsEmpty() const; // 1 when the length is 0, else 0
    int GetLength() const;

    // Position of the first occurrence from position 0, or -1; an empty text is found at 0.
    // REQUIRES text != nullptr (as for every "C text" argument below).
    int Find(const char* text) const;
    int Find(char ch) const;
    // Position of the first byte that occurs in `set`, or -1 (always -1 for an empty set).
    int FindOneOf(const char* set) const;

    // strcmp-like: bytes taken as unsigned, on a common prefix the shorter is less; negative, 0 or
    // positive. Both sides end at their first NUL.
    int Compare(const char* text) const;
    // Exactly -1, 0 or 1. Orders by length first (a shorter string is less whatever its bytes); for equal
    // lengths compares ASCII-upper-cased bytes as signed 8-bit values, so bytes >= 0x80 sort first.
    int CompareNoCase(const char* text) const;

    char GetAt(int position) const; // std::out_of_range outside 0..length-1
    // First n bytes; n greater than the length or negative gives the whole string.
    LUMCString Left(int n) const;
    // Last n bytes; n greater than the length or negative raises std::out_of_range.
    LUMCString Right(int n) const;
    // n bytes from `first`, cut at the end; n < 0 means to the end; first outside 0..length raises.
    LUMCString Mid(int first, int n) const;
    // REQUIRES 0 <= position < length (no check, as the engine's callers expect).
    void SetAt(int position, char ch);
    // Removes the trailing bytes that occur in `set`. A string made only of such bytes (or an empty
    // one) is left unchanged: three blanks trimmed of blanks stay three blanks.
    void TrimRight(const char* set);

    // The bytes with a NUL behind them, valid until the string next changes.
    operator const char*() const;

    LUMCString& operator=(const char* text);        // up to the NUL; null gives ""
    LUMCString& operator=(const LUMCString& other); // up to other's first NUL
    LUMCString& operator=(char ch);
    // REQUIRES 0 <= position <= length; position length gives the NUL behind the bytes.
    char operator[](int position) const;

    const LUMCString& operator+=(const LUMCString& other); // every byte
    const LUMCString& operator+=(char ch);
    const LUMCString& operator+=(const char* text); // up to the NUL; REQUIRES text != nullptr

    // printf-style formatting into the whole result (no length cap); the arguments are formatted
    // before the contents are replaced, so an argument may be this string's own text. A null format
    // gives an empty string; a formatting error leaves the contents unchanged.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The bytes as a standard string (every byte), for code of our own that works with std::string.
    const std::string& bytes() const { return m_string; }

private:
    std::string m_string;
};

// Concatenation of every byte of both operands; a null C text on the left counts as empty.
QV_EXPORT LUMCString operator+(const LUMCString& left, const LUMCString& right);
QV_EXPORT LUMCString operator+(const LUMCString& left, char right);
QV_EXPORT LUMCString operator+(char left, const LUMCString& right);
QV_EXPORT LUMCString operator+(const LUMCString& left, const char* right);
QV_EXPORT LUMCString operator+(const char* left, const LUMCString& right);

// Comparisons return int 1 or 0 and are decided by Compare of the LUMCString operand against the other
// operand's NUL-terminated text (mirrored when the C text stands on the left). C texts must not be null.
// LUMC_STRING_COMPARISONS(X) applies X to each of the six operators (the library defines them the same way).
#define LUMC_STRING_COMPARISONS(X) X(==) X(!=) X(<) X(<=) X(>) X(>=)
#define LUMC_STRING_DECLARE_COMPARISON(op)                                                                             \
    QV_EXPORT int operator op(const LUMCString& left, const LUMCString& right);                                        \
    QV_EXPORT int operator op(const LUMCString& left, const char* right);                                              \
    QV_EXPORT int operator op(const char* left, const LUMCString& right);
LUMC_STRING_COMPARISONS(LUMC_STRING_DECLARE_COMPARISON)
#undef LUMC_STRING_DECLARE_COMPARISON

QV_EXPORT std::ostream& operator<<(std::ostream& out, const LUMCString& string);
QV_EXPORT std::istream& operator>>(std::istream& in, LUMCString& string);
