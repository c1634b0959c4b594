// Character and national copies, and numeric text read into binary, floating, packed and zoned values.
//
// Two grammars are kept on purpose, because callers rely on each: text into binary or floating is read by a
// structure pass and a sign pass ("1.5E" is 1.5, ".E2" is 2, at most 49 bytes), text into packed or zoned by a
// strict grammar ("1.5E" is bad data, blanks may stand around the '.', at most 50 bytes). Blank is 0x20.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "byte_order.h"
#include "conversion.h"

namespace luwce {
namespace {

constexpr uint8_t kBlank = 0x20;
constexpr int kNumberTextMax = 49;   // into binary or floating
constexpr int kDecimalTextMax = 50;  // into packed or zoned
constexpr int kDecimalExponentCeiling = 307; // integer digits + |exponent| - fraction digits
constexpr int kExponentSaturation = 100000;  // far past every limit; keeps the accumulator in range

bool IsDigit(uint8_t ch) { return ch >= '0' && ch <= '9'; }

// Reads the source text into a blank-filled buffer of `size` bytes; false when it holds more than `most` bytes.
bool LoadText(const Conversion& c, int most, uint8_t* buf, size_t size) {
    const TextSpan text = SourceText(c);
    if (text.count > most) return false;
    std::memset(buf, kBlank, size);
    std::memcpy(buf, text.bytes, static_cast<size_t>(text.count));
    return true;
}

void AccumulateExponent(int* e, uint8_t ch) {
    if (*e < kExponentSaturation) *e = *e * 10 + (ch - '0');
}

} // namespace

int CharToChar(Conversion& c) {
    const TextSpan text = SourceText(c);
    if (!c.dst.variable) {
        const int n = text.count < c.dst.length ? text.count : c.dst.length;
        std::memmove(c.dstValue, text.bytes, static_cast<size_t>(n));
        std::memset(c.dstValue + n, kBlank, static_cast<size_t>(c.dst.length - n));
        return kResultOk;
    }
    const int capacity = c.dst.length - 2;
    const int n = text.count < capacity ? text.count : capacity;
    std::memmove(c.dstValue + 2, text.bytes, static_cast<size_t>(n));
    PutU16LE(c.dstValue, static_cast<uint16_t>(n));
    return kResultOk;
}

int TextToBinaryFloat(Conversion& c) {
    uint8_t buf[kNumberTextMax + 1];
    if (!LoadText(c, kNumberTextMax, buf, sizeof buf)) return c.Fail(PUWC_D_BAD_DATA);
    const int size = static_cast<int>(sizeof buf);
    const uint8_t letter = c.letter;

    // Structure pass: one letter, one '.', and no second group of characters after a blank.
    int letters = 0, dots = 0, start = -1;
    bool seen = false, blankAfter = false;
    for (int i = 0; i < size; ++i) {
        const uint8_t ch = buf[i];
        if (ch == letter) {
            if (++letters > 1) return c.Fail(PUWC_D_BAD_DATA);
            continue;
        }
        if (ch == '.') {
            if (++dots > 1) return c.Fail(PUWC_D_BAD_DATA);
            continue;
        }
        if (ch == kBlank) {
            if (seen) blankAfter = true;
            continue;
        }
        if (blankAfter) return c.Fail(PUWC_D_BAD_DATA);
        if (start < 0) start = i;
        seen = true;
    }
    const bool decimalForm = dots > 0 || letters > 0;

    // Sign pass from the number start; a '.' or letter before it is disregarded.
    int p = start < 0 ? 0 : start;
    bool negative = false, fraction = false;
    while (p < size) {
        const uint8_t ch = buf[p];
        if (fraction && (ch == '-' || ch == '+' || ch == '.')) break;
        if (ch == '-') negative = !negative;
        else if (ch == '.') fraction = true;
        else if (ch != '+') break;
        ++p;
    }
    if (p > 0 && buf[p - 1] == '.' && !fraction) {
        bool onlyBlanks = true;
        for (int i = 0; i < p - 1; ++i) onlyBlanks = onlyBlanks && buf[i] == kBlank;
        if (onlyBlanks) --p; // the digits after a leading '.' are fraction digits
    }

    double value = 0.0;
    if (!decimalForm) {
        for (; p < size && buf[p] != kBlank; ++p) {
            if (!IsDigit(buf[p])) return c.Fail(PUWC_D_BAD_DATA);
            value = value * 10.0 + (buf[p] - '0');
        }
    } else {
        int integerDigits = 0, fractionDigits = 0, exponent = 0;
        bool inExponent = false, exponentNegative = false;
        for (; p < size; ++p) {
            const uint8_t ch = buf[p];
            if (ch == kBlank) break;
            if (!inExponent) {
                if (ch == '.') fraction = true;
                else if (ch == letter) inExponent = true;
                else if (!IsDigit(ch)) return c.Fail(PUWC_D_BAD_DATA);
                else {
                    value = value * 10.0 + (ch - '0');
                    ++(fraction ? fractionDigits : integerDigits);
                }
            } else if (ch == '-') exponentNegative = true;
            else if (ch == '+') exponentNegative = false;
            else if (IsDigit(ch)) AccumulateExponent(&exponent, ch);
            else return c.Fail(PUWC_D_BAD_DATA);
        }
        if (integerDigits + exponent - fractionDigits >= kDecimalExponentCeiling) return c.Fail(PUWC_D_OVERFLOW);
        for (int i = 0; i < fractionDigits; ++i) value /= 10.0;
        for (int i = 0; i < exponent; ++i) value = exponentNegative ? value / 10.0 : value * 10.0;
    }

    if (c.dst.family == Family::Float) {
        const double v = negative ? -value : value;
        // Stored as single precision, a larger value would become infinity while the call reported success.
        if (c.dst.length == 4 && std::fabs(v) > FLT_MAX) return c.Fail(PUWC_D_OVERFLOW);
        WriteFloat(c, v);
        return kResultOk;
    }
    double m = value;
    if (c.Rounding()) m = (m * 10.0 + c.addend) / 10.0;
    const double v = negative ? -m : m;
    if (!BinaryInRange(v, c.dst.length)) return c.Fail(PUWC_D_OVERFLOW);
    WriteBinary(c, static_cast<int32_t>(v));
    return kResultOk;
}

int TextToDecimal(Conversion& c) {
    uint8_t buf[kDecimalTextMax + 1];
    if (!LoadText(c, kDecimalTextMax, buf, sizeof buf)) return c.Fail(PUWC_D_BAD_DATA);
    buf[kDecimalTextMax] = 0; // the end of the text
    const uint8_t letter = c.letter;
    int i = 0;
    auto skipBlanks = [&] {
        while (buf[i] == kBlank) ++i;
    };
    auto signRun = [&](bool* negative) {
        for (; buf[i] == '+' || buf[i] == '-'; ++i)
            if (buf[i] == '-') *negative = !*negative;
    };

    bool negative = false;
    skipBlanks();
    signRun(&negative);
    skipBlanks();
    const int integerStart = i;
    while (IsDigit(buf[i])) ++i;
    const int integerEnd = i;
    int fractionStart = i, fractionEnd = i;
    bool dot = false;
    int j = i;
    while (buf[j] == kBlank) ++j;
    if (buf[j] == '.' && (integerEnd > integerStart || j == i)) {
        dot = true;
        i = j + 1;
        skipBlanks();
        fractionStart = i;
        while (IsDigit(buf[i])) ++i;
        fractionEnd = i;
    }
    if (integerEnd == integerStart && !dot) return c.Fail(PUWC_D_BAD_DATA);
    skipBlanks();
    bool hasExponent = false, exponentNegative = false;
    int exponent = 0;
    if (buf[i] == letter) {
        hasExponent = true;
        ++i;
        skipBlanks();
        signRun(&exponentNegative);
        skipBlanks();
        if (!IsDigit(buf[i])) return c.Fail(PUWC_D_BAD_DATA);
        while (IsDigit(buf[i])) AccumulateExponent(&exponent, buf[i++]);
        skipBlanks();
    }
    if (buf[i] != 0) return c.Fail(PUWC_D_BAD_DATA);
    if (exponentNegative) exponent = -exponent;

    const int digits = c.dst.digits;
    const int scale = TargetScale(c.dst);
    const int integerPositions = digits - scale;
    int significantStart = integerStart;
    while (significantStart < integerEnd && buf[significantStart] == '0') ++significantStart;
    const int significant = integerEnd - significantStart;

    if (!hasExponent) {
        if (significant > integerPositions) return c.Fail(PUWC_D_OVERFLOW);
    } else if (significant == 0) {
        // Leading zeros of the fraction (of the integer digits when there is no '.') bring the first digit down.
        const int from = dot ? fractionStart : integerStart;
        const int to = dot ? fractionEnd : integerEnd;
        int z = 0;
        while (from + z < to && buf[from + z] == '0') ++z;
        if (exponent - z - 1 >= integerPositions) return c.Fail(PUWC_D_OVERFLOW);
    } else if (significant + exponent > integerPositions) {
        return c.Fail(PUWC_D_OVERFLOW);
    }

    uint8_t g[kDecimalTextMax] = {};
    int n = 0;
    bool anyNonZero = false;
    for (int k = significantStart; k < integerEnd; ++k) g[n++] = static_cast<uint8_t>(buf[k] - '0');
    for (int k = fractionStart; k < fractionEnd; ++k) g[n++] = static_cast<uint8_t>(buf[k] - '0');
    for (int k = 0; k < n; ++k) anyNonZero = anyNonZero || g[k] != 0;

    uint8_t t[kMaxDecimalDigits] = {};
    bool placedNonZero = false, roundedUp = false;
    const bool fits = PlaceDigits(g, n, significant + exponent, digits, scale, c.Rounding(), c.addend, t,
                                  &placedNonZero, &roundedUp);
    const bool lost = anyNonZero && !placedNonZero;
    if (!fits) return c.Fail(PUWC_D_OVERFLOW);
    if (lost) c.detail = PUWC_D_LOST_DIGITS;
    const bool minus = negative && anyNonZero && !(lost && !roundedUp);
    const uint8_t sign = c.dst.family == Family::Packed ? (minus ? 0xD : 0xC) : (minus ? 0x5 : 0x4);
    WriteDecimal(c.dst, c.dstValue, t, digits, sign);
    return kResultOk;
}

} // namespace luwce
