// CString: the MFC-shaped byte string that the engine's class layers take in their MFC overloads.
//
// A header-only stand-in over std::string, holding bytes only: there is no code page, one byte is one
// character. It may hold NUL bytes (the (bytes, length) constructor, += of a NUL); the C-text view
// (operator const char*) and the comparisons see the text up to the first NUL, as C strings do.
// A null const char* counts as the empty text everywhere.
//
// Members are added as the class layers need them; this is not the platform library's class.
#pragma once

#include <cstring>
#include <string>
#include <utility>

class CString {
public:
    CString() = default;
    CString(const char* text) : m_bytes(text == nullptr ? "" : text) {} // up to the NUL; null gives ""
    // `length` bytes from `bytes`, NULs included; a null pointer or a negative length gives "".
    CString(const char* bytes, int length)
        : m_bytes(bytes == nullptr || length <= 0 ? std::string() : std::string(bytes, static_cast<size_t>(length))) {}
    explicit CString(std::string bytes) : m_bytes(std::move(bytes)) {}
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(const char* text) {
        m_bytes.assign(text == nullptr ? "" : text);
        return *this;
    }

    int GetLength() const { return static_cast<int>(m_bytes.size()); } // every byte
    bool IsEmpty() const { return m_bytes.empty(); }
    void Empty() { m_bytes.clear(); }

    // The bytes with a NUL behind them, valid until the string next changes.
    operator const char*() const { return m_bytes.c_str(); }

    CString& operator+=(const CString& other) {
        m_bytes += other.m_bytes; // every byte
        return *this;
    }
    CString& operator+=(const char* text) {
        if (text != nullptr) {
            m_bytes += text;
        }
        return *this;
    }
    CString& operator+=(char ch) {
        m_bytes += ch;
        return *this;
    }

    // Every byte, for code of our own that works with std::string.
    const std::string& bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

// Equal when the texts up to their first NUL are equal (a null C text is the empty text).
inline bool operator==(const CString& left, const char* right) {
    return std::strcmp(left, right == nullptr ? "" : right) == 0;
}
inline bool operator==(const CString& left, const CString& right) {
    return left == static_cast<const char*>(right);
}
inline bool operator==(const char* left, const CString& right) {
    return right == left;
}
inline bool operator!=(const CString& left, const char* right) {
    return !(left == right);
}
inline bool operator!=(const CString& left, const CString& right) {
    return !(left == right);
}
inline bool operator!=(const char* left, const CString& right) {
    return !(right == left);
}
