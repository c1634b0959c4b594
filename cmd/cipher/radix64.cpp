/*
 * Converts bytes to radix-64 text and back, three bytes to four characters, with a short last
 * group in place of padding. Encoding looks digits up in the alphabet, and decoding uses a reverse
 * table built from that same alphabet at compile time.
 */
#include "radix64.h"

#include <array>

namespace qv::cipher {

namespace {

// Digit values stop at 63, so 0xFF cannot be mistaken for one.
constexpr unsigned char kInvalid = 0xFF;

constexpr std::array<unsigned char, 256> MakeReverseTable() {
    std::array<unsigned char, 256> table{};
    for (unsigned char& entry : table)
        entry = kInvalid;
    for (unsigned i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kRadix64Alphabet[i])] = static_cast<unsigned char>(i);
    return table;
}

constexpr std::array<unsigned char, 256> kReverse = MakeReverseTable();

char Digit(unsigned value) {
    return kRadix64Alphabet[value & 0x3Fu];
}

} // namespace

void Radix64Encode(const unsigned char* data, size_t size, unsigned char filler, char* out) {
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        *out++ = Digit(data[i] >> 2);
        *out++ = Digit(((data[i] & 3u) << 4) | (data[i + 1] >> 4));
        *out++ = Digit(((data[i + 1] & 15u) << 2) | (data[i + 2] >> 6));
        *out++ = Digit(data[i + 2]);
    }
    // The byte 0x91 with filler 0 gives the digits 36 and 16, the text "YE".
    if (size - i == 1) {
        *out++ = Digit(data[i] >> 2);
        *out++ = Digit(((data[i] & 3u) << 4) | (filler & 15u));
    } else if (size - i == 2) {
        *out++ = Digit(data[i] >> 2);
        *out++ = Digit(((data[i] & 3u) << 4) | (data[i + 1] >> 4));
        *out++ = Digit(((data[i + 1] & 15u) << 2) | (filler & 3u));
    }
    *out = '\0';
}

// A bad character in a later group leaves the earlier groups already written to `out`, so callers
// must ignore its contents after -1.
long Radix64Decode(const char* text, size_t length, unsigned char* out, size_t room) {
    if (length % 4 == 1 || Radix64DecodedMax(length) > room)
        return -1;
    unsigned char v[4];
    size_t written = 0;
    for (size_t i = 0; i < length; i += 4) {
        // The remainder test above rules out a group of 1, so v[0] and v[1] are always set before
        // they are used.
        size_t group = length - i < 4 ? length - i : 4;
        for (size_t j = 0; j < group; ++j) {
            v[j] = kReverse[static_cast<unsigned char>(text[i + j])];
            if (v[j] == kInvalid)
                return -1;
        }
        out[written++] = static_cast<unsigned char>((v[0] << 2) | (v[1] >> 4));
        if (group >= 3)
            out[written++] = static_cast<unsigned char>((v[1] << 4) | (v[2] >> 2));
        if (group == 4)
            out[written++] = static_cast<unsigned char>((v[2] << 6) | v[3]);
    }
    return static_cast<long>(written);
}

} // namespace qv::cipher
