/*
 * Scrambles and unscrambles a key-channel password and fetches the key for it. Scrambling shifts
 * each character by the key, puts random pads before it and a count character after it, then
 * exchanges bits between neighbours. Unscrambling takes the same steps backwards: the bits first,
 * because the count character can be read only once they are restored. The key must be non-empty,
 * since its length is a divisor.
 */
#include "key_scrambler.h"

#include <cstdlib>
#include <cstring>
#include <random>

namespace lumc {
namespace {

constexpr int kAlphabet = 95;
constexpr int kFirstPrintable = 32;
constexpr int kLastPrintable = 126;

// Exchanges bit 0 of a with bit 2 of b.
void Exchange(char& a, char& b) {
    // Both bits are read before either is written. A second call on the same pair restores it.
    const unsigned bit0 = static_cast<unsigned char>(a) & 1u;
    const unsigned bit2 = (static_cast<unsigned char>(b) >> 2) & 1u;
    a = static_cast<char>((static_cast<unsigned char>(a) & ~1u) | bit2);
    b = static_cast<char>((static_cast<unsigned char>(b) & ~4u) | (bit0 << 2));
}

// Random printable characters for the pads: any source serves (the receiver reads the pad
// count from the text), so a local generator keeps the C library's global state untouched.
char RandomPrintable(std::minstd_rand& random) {
    return static_cast<char>(random() % kAlphabet + kFirstPrintable);
}

} // namespace

std::optional<std::string> ScrambleKeyFromEnvironment() {
    const char* value = std::getenv(kScrambleKeyVariable);
    if (value == nullptr)
        return std::nullopt;
    std::string key(value);
    if (key.size() != kScrambleKeyLength || !IsScramblable(key))
        return std::nullopt;
    return key;
}

bool IsScramblable(std::string_view text) {
    for (char ch : text) {
        const int code = static_cast<unsigned char>(ch);
        if (code < kFirstPrintable || code > kLastPrintable)
            return false;
    }
    return true;
}

void ExchangeBitsForward(char* text, size_t n) {
    for (size_t i = 0; i + 1 < n; ++i)
        Exchange(text[i], text[i + 1]);
}

void CVKeyScramble(PUMCVT* /*cv*/, char* out, const char* in, int direction, std::string_view key) {
    const size_t k = key.size();
    if (direction == kScramble) {
        const size_t n = std::strlen(in);
        for (size_t i = 0; i < n; ++i) {
            // 'p' under key character 'a' gives (80 + 65) % 95 = 50, stored as code 82, 'R'.
            const int shifted = ((static_cast<unsigned char>(in[i]) - kFirstPrintable) +
                                 (static_cast<unsigned char>(key[i % k]) - kFirstPrintable)) %
                                kAlphabet;
            out[i] = static_cast<char>(shifted + kFirstPrintable);
        }
        std::minstd_rand random(std::random_device{}());
        const char c = RandomPrintable(random);
        const size_t p = static_cast<unsigned char>(c) % (kScramblePadMax + 1);
        // Source and target overlap, hence memmove.
        if (p > 0 && n > 0)
            std::memmove(out + p, out, n);
        for (size_t i = 0; i < p; ++i)
            out[i] = RandomPrintable(random);
        out[p + n] = c;
        out[p + n + 1] = '\0';
        ExchangeBitsForward(out, p + n + 1);
        return;
    }
    const size_t length = std::strlen(in);
    std::memmove(out, in, length + 1);
    if (length == 0)
        return;
    // Each exchange shares a character with its neighbour, so undoing them must run from the last
    // pair to the first.
    for (size_t j = length - 1; j >= 1; --j)
        Exchange(out[j - 1], out[j]);
    const size_t p = static_cast<unsigned char>(out[length - 1]) % (kScramblePadMax + 1);
    // Without this check the subtraction below would wrap round.
    if (length < p + 1) {
        out[0] = '\0';
        return;
    }
    const size_t n = length - p - 1;
    if (p > 0)
        std::memmove(out, out + p, n);
    out[n] = '\0';
    for (size_t i = 0; i < n; ++i) {
        int d = static_cast<unsigned char>(out[i]) - static_cast<unsigned char>(key[i % k]);
        // 'R' under 'a' gives 82 - 97 = -15, and adding 95 restores 80, 'p'.
        if (d < 0)
            d += kAlphabet;
        out[i] = static_cast<char>(d + kFirstPrintable);
    }
}

} // namespace lumc
