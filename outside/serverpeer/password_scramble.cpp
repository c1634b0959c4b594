/*
 * Scrambles and unscrambles a password with a printable key. Both directions share ExchangeBits,
 * which is its own inverse: Scramble calls it last, so Unscramble must call it first, before it
 * can read the pad count or shift anything back.
 */
#include "password_scramble.h"

namespace serverpeer {

namespace {
constexpr int kFirstPrintable = 32;
constexpr int kPrintableCount = 95;
} // namespace

bool IsValidScrambleKey(std::string_view key) {
    if (key.size() != kScrambleKeyLength)
        return false;
    for (char c : key)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)
            return false;
    return true;
}

void ExchangeBits(std::string* text) {
    // j runs from the last index down to 1; an empty or one-character text has no pair and is left
    // as it is.
    for (size_t j = text->size(); j-- > 1;) {
        unsigned char a = static_cast<unsigned char>((*text)[j - 1]);
        unsigned char b = static_cast<unsigned char>((*text)[j]);
        unsigned char bit0 = a & 1u, bit2 = (b >> 2) & 1u;
        a = static_cast<unsigned char>((a & ~1u) | bit2);
        b = static_cast<unsigned char>((b & ~4u) | (bit0 << 2));
        (*text)[j - 1] = static_cast<char>(a);
        (*text)[j] = static_cast<char>(b);
    }
}

std::optional<std::string> Unscramble(std::string_view scrambled, std::string_view key) {
    if (!IsValidScrambleKey(key) || scrambled.empty())
        return std::nullopt;
    std::string s(scrambled);
    ExchangeBits(&s);
    // The last character gives the pad count: '"' is 34, so 4 characters in front are dropped, and
    // the last one as well.
    size_t pad = static_cast<unsigned char>(s.back()) % 5;
    if (s.size() < pad + 1)
        return std::nullopt;
    std::string out = s.substr(pad, s.size() - pad - 1);
    for (size_t i = 0; i < out.size(); ++i) {
        int d = static_cast<unsigned char>(out[i]) - static_cast<unsigned char>(key[i % kScrambleKeyLength]);
        // Undoes the wrap of the mod 95 sum: 'p' under key 'a' was sent as 82, and 82 - 97 = -15
        // becomes 80, then 112, 'p' again.
        if (d < 0)
            d += kPrintableCount;
        out[i] = static_cast<char>(d + kFirstPrintable);
    }
    return out;
}

std::string Scramble(std::string_view password, std::string_view key, char pad_count_char, std::string_view pad) {
    std::string shifted(password);
    for (size_t i = 0; i < shifted.size(); ++i) {
        // The key must not be empty, since its size is the divisor; Unscramble repeats the key
        // after 31 characters, so only a key of that length comes back right.
        int v = (static_cast<unsigned char>(password[i]) - kFirstPrintable) +
                (static_cast<unsigned char>(key[i % key.size()]) - kFirstPrintable);
        shifted[i] = static_cast<char>(v % kPrintableCount + kFirstPrintable);
    }
    size_t p = static_cast<unsigned char>(pad_count_char) % 5;
    std::string out(pad.substr(0, p));
    out += shifted;
    out += pad_count_char;
    ExchangeBits(&out);
    return out;
}

} // namespace serverpeer
