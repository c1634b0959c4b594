/*
 * Walks, changes, compares and cuts strings by whole characters of the current code page. The
 * walking functions ask GetACP once per call and advance by Length, where 0 means the terminator
 * and a negative value an invalid sequence. The in-place changes share ChangeSingleBytes and
 * differ only in the function they hand it, and SCstrStricmp is SCstrStrnicmp without a limit.
 * SCstrTrim and ALStrTrimCopy leave the choice of the cut to CharBoundaryPrefix.
 */
#include "sc_string.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "ar_alloc.h"
#include "code_page.h"

namespace {

namespace platform = qv::platform;

// Strings here are terminated, so the walk may always look one byte on.
constexpr size_t kTerminated = SIZE_MAX;

int Length(uint32_t code_page, const char* p) {
    return platform::CharLength(code_page, p, kTerminated);
}

char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Applies `change` to every single-byte character; the number changed or -1.
template <typename Change> int ChangeSingleBytes(char* s, Change change) {
    if (s == nullptr)
        return -1;
    uint32_t code_page = platform::GetACP();
    int changed = 0;
    for (char* p = s;;) {
        int length = Length(code_page, p);
        if (length == 0)
            return changed;
        if (length < 0)
            return -1;
        if (length == 1 && change(p))
            ++changed;
        // The length was measured before the change, so replacing a character by NUL does not stop
        // the walk; it runs to the original terminator.
        p += length;
    }
}

int Sign(int value) {
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

} // namespace

extern "C" {

int SCstrToupper(char* s) {
    return ChangeSingleBytes(s, [](char* p) {
        char upper = AsciiUpper(*p);
        if (upper == *p)
            return false;
        *p = upper;
        return true;
    });
}

int SCstrTolower(char* s) {
    return ChangeSingleBytes(s, [](char* p) {
        char lower = AsciiLower(*p);
        if (lower == *p)
            return false;
        *p = lower;
        return true;
    });
}

int SCstrReplace(char* s, int from, int to) {
    return ChangeSingleBytes(s, [&](char* p) {
        // The cast makes 0xE9 and its negative char value match alike. A match counts even when
        // `from` equals `to`.
        if (*p != static_cast<char>(from))
            return false;
        *p = static_cast<char>(to);
        return true;
    });
}

char* SCstrStrchr(const char* s, int c) {
    if (s == nullptr || s[0] == '\0')
        return nullptr;
    uint32_t code_page = platform::GetACP();
    for (const char* p = s;;) {
        int length = Length(code_page, p);
        // Searching for 0 finds the terminator only in a text that is not empty; "" has already
        // given NULL above.
        if (length == 0)
            return c == 0 ? const_cast<char*>(p) : nullptr;
        if (length < 0)
            return nullptr;
        if (length == 1 && *p == static_cast<char>(c))
            return const_cast<char*>(p);
        p += length;
    }
}

char* SCstrStrrchr(const char* s, int c) {
    if (s == nullptr || s[0] == '\0')
        return nullptr;
    uint32_t code_page = platform::GetACP();
    const char* found = nullptr;
    for (const char* p = s;;) {
        int length = Length(code_page, p);
        if (length == 0)
            return const_cast<char*>(c == 0 ? p : found);
        // An invalid sequence anywhere discards a match already found, because the walk must reach
        // the end to know the last one.
        if (length < 0)
            return nullptr;
        if (length == 1 && *p == static_cast<char>(c))
            found = p;
        p += length;
    }
}

int SCstrStrnicmp(const char* a, const char* b, size_t n) {
    if (a == nullptr)
        a = "";
    if (b == nullptr)
        b = "";
    if (a[0] == '\0' || b[0] == '\0')
        return a[0] == '\0' ? (b[0] == '\0' ? 0 : -1) : 1;
    uint32_t code_page = platform::GetACP();
    size_t compared = 0;
    const char* p = a;
    const char* q = b;
    for (;;) {
        // Tested before the ends are looked at, so "ab" and "abc" are equal for n 2 although one
        // stops there.
        if (n != 0 && compared >= n)
            return 0;
        int la = Length(code_page, p);
        int lb = Length(code_page, q);
        if (la == 0 || lb == 0) {
            // Both pointers have advanced by the same number of bytes with no difference, so only
            // the total lengths can decide.
            size_t total_a = std::strlen(a);
            size_t total_b = std::strlen(b);
            return total_a < total_b ? -1 : total_a > total_b ? 1 : 0;
        }
        // The negative length would move the pointer backwards; 1 keeps the walk going past the
        // bad byte.
        if (la < 0)
            la = 1; // an invalid byte counts as one character
        if (lb < 0)
            lb = 1;
        if (la != lb)
            return la < lb ? -1 : 1;
        for (int i = 0; i < la; ++i) {
            // The limit counts bytes and may fall inside a two-byte character, in which case only
            // its lead byte is compared.
            if (n != 0 && compared >= n)
                return 0;
            // Only single-byte characters are folded, so trail bytes 0x41 and 0x61 stay different.
            // As signed values 0xE9 is -23 and sorts below "A" (65).
            signed char x = static_cast<signed char>(la == 1 ? AsciiUpper(p[i]) : p[i]);
            signed char y = static_cast<signed char>(lb == 1 ? AsciiUpper(q[i]) : q[i]);
            if (x != y)
                return Sign(x - y);
            ++compared;
        }
        p += la;
        q += lb;
    }
}

int SCstrStricmp(const char* a, const char* b) {
    return SCstrStrnicmp(a, b, 0);
}

int SCstrTrim(char* s, int n) {
    if (s == nullptr)
        return -1;
    // Handled first so that no negative n reaches the conversion to size_t, where it would become
    // a huge limit.
    if (n <= 0) {
        s[0] = '\0';
        return 0;
    }
    size_t length = std::strlen(s);
    if (length > static_cast<size_t>(n)) {
        s[platform::CharBoundaryPrefix(platform::GetACP(), std::string_view(s, length), static_cast<size_t>(n))] = '\0';
    }
    return 0;
}

int SCstrisdigit(const char* s) {
    if (s == nullptr || s[0] == '\0')
        return 1;
    const char* p = s;
    // A lone "-" is not skipped and then fails as a non-digit. The result 2 says nothing about
    // range; the number may be too large for an int.
    if (*p == '-' && p[1] != '\0')
        ++p;
    for (; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return 0;
    }
    return 2;
}

char* SCstrerror(int errnum) {
    // The text belongs to the C library: callers must not change or free it, and a later call may
    // overwrite it.
    return std::strerror(errnum);
}

int SCgetpid(void) {
    return static_cast<int>(getpid());
}

char* ALStrdup(const char* s) {
    if (s == nullptr)
        return nullptr;
    size_t size = std::strlen(s) + 1;
    auto* copy = static_cast<char*>(AR_opmalloc(size));
    if (copy != nullptr)
        std::memcpy(copy, s, size);
    return copy;
}

char* ALStrTrimCopy(char* out, const char* s, size_t n) {
    // Leaving on n 0 also keeps `n - 1` below from wrapping round to the largest size.
    if (out == nullptr || n == 0)
        return out;
    if (s == nullptr)
        s = "";
    // One byte is set aside for the terminator. With n 4, "ab" plus a two-byte character keeps 2
    // bytes, since 3 would split it.
    size_t keep = platform::CharBoundaryPrefix(platform::GetACP(), s, n - 1);
    std::memcpy(out, s, keep);
    out[keep] = '\0';
    return out;
}

} // extern "C"
