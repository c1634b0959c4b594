// Packed and zoned values as digit strings, and the alignment of a digit string on a target's decimal point.
//
// Packed: two digits a byte, most significant first, the sign in the low nibble of the last byte.
// Zoned: one ASCII digit a byte, the sign in the zone (high nibble) of the last byte.
// Digits are taken as their low four bits without validation; nothing here reads or writes outside the
// descriptor's length.
#include <cstring>

#include "conversion.h"

namespace luwce {

void ReadDecimal(const Desc& d, const uint8_t* value, DecimalDigits* out) {
    out->count = DecimalPositions(d);
    out->scale = SourceScale(d);
    if (d.family == Family::Packed) {
        for (int k = 0; k < out->count; ++k) {
            const uint8_t byte = value[k / 2];
            out->digit[k] = (k % 2 == 0) ? (byte >> 4) : (byte & 0x0F);
        }
        out->sign = value[d.length - 1] & 0x0F;
    } else {
        for (int k = 0; k < out->count; ++k) out->digit[k] = value[k] & 0x0F;
        out->sign = value[d.length - 1] >> 4;
    }
}

void ClearDecimal(const Desc& d, uint8_t* value) {
    std::memset(value, d.family == Family::Packed ? 0 : '0', static_cast<size_t>(d.length));
}

void WriteDecimal(const Desc& d, uint8_t* value, const uint8_t* digits, int count, uint8_t sign) {
    const int positions = DecimalPositions(d);
    const int pad = positions - count;
    auto digitAt = [&](int k) -> uint8_t { return k < pad ? 0 : static_cast<uint8_t>(digits[k - pad] & 0x0F); };
    if (d.family == Family::Packed) {
        for (int b = 0; b < d.length; ++b) {
            const uint8_t high = digitAt(2 * b);
            const uint8_t low = (b == d.length - 1) ? static_cast<uint8_t>(sign & 0x0F) : digitAt(2 * b + 1);
            value[b] = static_cast<uint8_t>((high << 4) | low);
        }
    } else {
        for (int k = 0; k < positions; ++k) value[k] = static_cast<uint8_t>(0x30 | digitAt(k));
        value[positions - 1] = static_cast<uint8_t>((sign << 4) | digitAt(positions - 1));
    }
}

bool IncrementDigits(uint8_t* t, int count) {
    for (int i = count - 1; i >= 0; --i) {
        if (++t[i] < 10) return true;
        t[i] = 0;
    }
    return false;
}

bool PlaceDigits(const uint8_t* g, int n, int point, int digits, int scale, bool round, int addend, uint8_t* t,
                 bool* placedNonZero, bool* roundedUp) {
    const int integerPositions = digits - scale;
    *placedNonZero = false;
    *roundedUp = false;
    for (int i = 0; i < n; ++i) {
        const int j = i + integerPositions - point;
        if (j < 0 || j >= digits) continue;
        t[j] = g[i];
        if (g[i] != 0) *placedNonZero = true;
    }
    // The first dropped digit sits where position `digits` would be.
    const long firstDropped = static_cast<long>(scale) + point;
    if (!round || firstDropped >= n) return true;
    const int dropped = firstDropped >= 0 ? g[firstDropped] : 0;
    if (dropped + addend < 10) return true;
    *roundedUp = true;
    return IncrementDigits(t, digits);
}

} // namespace luwce
