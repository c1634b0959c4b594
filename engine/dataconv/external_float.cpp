// External floating-point text: numbers written as "+d.dddddEsdd" (0xC5, 12 bytes) or
// "+d.dddddddddddddddEsddd" (0xC6, 23 bytes), and such text read back into the other types.
//
// Positions are fixed; the exponent letter is the options' letter, compared case-sensitively. Digits of a
// source text are not validated: each character's offset from '0' is used, kept in a byte so that no value of
// it can reach outside the temporaries.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "conversion.h"

namespace luwce {
namespace {

// Converts numbers to fixed-width exponent text and such text back to numbers, or between its two
// widths. On the way out, NumberToExtFloat brings binary, floating and decimal sources into one
// Mantissa, rounds it once and writes the characters. On the way in, ExtFloatToOther checks the
// letter, then either edits the text directly for an external target or splits it into digits and
// an exponent. Both work on the caller's Conversion and report failure through its Fail.
constexpr int kDigitsSingle = 6, kDigitsDouble = 16;
// Sign, first digit and point take three characters, then the remaining digits: 3 + 5 = 8 and 3 +
// 15 = 18.
constexpr int kLetterSingle = 8, kLetterDouble = 18;
constexpr int kExpDigitsSingle = 2, kExpDigitsDouble = 3;
constexpr int kMaxExpSingle = 99, kMaxExpDouble = 999;
constexpr int kFloatDigitsSingle = 18, kFloatDigitsDouble = 17; // digits produced from a floating source
constexpr int kMaxProducedDigits = kMaxDecimalDigits + 2;

// Stands for digit[0].digit[1]digit[2]... times ten to the exponent. Zero is count 0 with exponent
// 0, and the zero-filled array pads short sources.
struct Mantissa {
    uint8_t digit[kMaxProducedDigits] = {};
    int count = 0; // digits known; those past it are zero
    int exponent = 0;
    bool negative = false;
};

// Normalises a floating magnitude to [1, 10) in the precision T and produces its digits.
template <typename T> void FloatDigits(T m, int produce, Mantissa* out) {
    // Zero must leave here, since multiplying it by 10 would never end the second loop below.
    if (m == T(0)) return;
    while (m >= T(10)) {
        m = m / T(10);
        ++out->exponent;
    }
    while (m < T(1)) {
        m = m * T(10);
        --out->exponent;
    }
    for (int k = 0; k < produce; ++k) {
        int d = static_cast<int>(m);
        // The multiplication by 10 can round up to 10 itself, which would not fit one character.
        if (d > 9) d = 9;
        out->digit[k] = static_cast<uint8_t>(d);
        m = (m - T(d)) * T(10);
    }
    out->count = produce;
}

// Fills from the right with leading zeros, so 7 in width 3 gives 007. Higher digits that do not
// fit are dropped, so callers check the range first.
void PutExponent(uint8_t* at, int width, int magnitude) {
    for (int k = width - 1; k >= 0; --k) {
        at[k] = static_cast<uint8_t>('0' + magnitude % 10);
        magnitude /= 10;
    }
}

int ReadExponentDigits(const uint8_t* at, int width) {
    int e = 0;
    for (int k = 0; k < width; ++k) e = e * 10 + (at[k] - '0');
    return e;
}

} // namespace

int NumberToExtFloat(Conversion& c) {
    const bool single = c.dst.type == PUWC_T_EXTF_SINGLE;
    const int mantissaDigits = single ? kDigitsSingle : kDigitsDouble;
    const int maxExponent = single ? kMaxExpSingle : kMaxExpDouble;
    // The failure returns below come before the first character is written.
    std::memset(c.dstValue, 0, static_cast<size_t>(c.dst.length));

    Mantissa m;
    bool mayRound = true;
    switch (c.src.family) {
    case Family::Binary: {
        const int32_t v = ReadBinary(c);
        m.negative = v < 0;
        // Widened before negating, because the magnitude of -2147483648 does not fit 32 bits.
        uint64_t magnitude = v < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(v)) : static_cast<uint64_t>(v);
        uint8_t reversed[20];
        int n = 0;
        for (; magnitude != 0; magnitude /= 10) reversed[n++] = static_cast<uint8_t>(magnitude % 10);
        for (int k = 0; k < n; ++k) m.digit[k] = reversed[n - 1 - k];
        m.count = n;
        m.exponent = n > 0 ? n - 1 : 0;
        // Two-byte values have at most 5 digits and four-byte values at most 10, so only the
        // latter can exceed the 6 digits of the short form.
        mayRound = single && c.src.length == 4; // the other binary sources always fit
        break;
    }
    case Family::Float: {
        const double v = ReadFloat(c);
        // A floating minus zero compares as not below zero and is written with '+'; a decimal zero
        // with a minus sign keeps its '-'.
        m.negative = v < 0;
        if (c.src.length == 4) FloatDigits<float>(std::fabs(static_cast<float>(v)), kFloatDigitsSingle, &m);
        else FloatDigits<double>(std::fabs(v), kFloatDigitsDouble, &m);
        // An exponent that its digits cannot hold (either sign) overflows before any digit is written.
        if (std::abs(m.exponent) > maxExponent) return c.Fail(PUWC_D_OVERFLOW);
        break;
    }
    default: { // packed or zoned
        DecimalDigits s;
        ReadDecimal(c.src, c.srcValue, &s);
        m.negative = c.src.family == Family::Packed ? (s.sign == 0xB || s.sign == 0xD) : s.sign == 0x5;
        int first = 0;
        while (first < s.count && s.digit[first] == 0) ++first;
        for (int k = first; k < s.count; ++k) m.digit[m.count++] = s.digit[k];
        // Integer digits less one, less the zeros skipped: 00123 with scale 2 gives 5 - 2 - 1 - 2
        // = 0, hence 1.23 with exponent 0.
        m.exponent = m.count > 0 ? (s.count - s.scale) - 1 - first : 0;
        break;
    }
    }

    // The first dropped digit decides: 123456789 into the short form has 7 there, and 7 + 5
    // carries, giving +1.23457E+08.
    if (c.Rounding() && mayRound && m.count > mantissaDigits && m.digit[mantissaDigits] + c.addend >= 10 &&
        !IncrementDigits(m.digit, mantissaDigits)) {
        m.digit[0] = 1; // the carry ran out of the first digit: 1 followed by zeros
        ++m.exponent;
    }
    // Checked after rounding because a carry can turn exponent 99 into 100; decimal sources have
    // not been checked before this.
    if (std::abs(m.exponent) > maxExponent) return c.Fail(PUWC_D_OVERFLOW);

    uint8_t* out = c.dstValue;
    const int letterAt = single ? kLetterSingle : kLetterDouble;
    out[0] = m.negative ? '-' : '+';
    out[1] = static_cast<uint8_t>('0' + m.digit[0]);
    out[2] = '.';
    for (int k = 1; k < mantissaDigits; ++k) out[2 + k] = static_cast<uint8_t>('0' + m.digit[k]);
    out[letterAt] = c.letter;
    out[letterAt + 1] = m.exponent < 0 ? '-' : '+';
    PutExponent(out + letterAt + 2, single ? kExpDigitsSingle : kExpDigitsDouble, std::abs(m.exponent));
    return kResultOk;
}

int ExtFloatToOther(Conversion& c) {
    const uint8_t* text = c.srcValue;
    const bool single = c.src.type == PUWC_T_EXTF_SINGLE;
    const int mantissaDigits = single ? kDigitsSingle : kDigitsDouble;
    const int letterAt = single ? kLetterSingle : kLetterDouble;
    const int expWidth = single ? kExpDigitsSingle : kExpDigitsDouble;
    if (text[letterAt] != c.letter) return c.Fail(PUWC_D_BAD_DATA);

    if (c.dst.family == Family::ExtFloat) {
        uint8_t out[kExtDoubleLength];
        if (c.dst.type == c.src.type) {
            std::memcpy(c.dstValue, text, static_cast<size_t>(c.src.length));
            return kResultOk;
        }
        // The mantissa gains ten zeros and the exponent one leading zero: +1.23456E+07 becomes
        // +1.234560000000000E+007.
        if (single) { // into 0xC6
            std::memcpy(out, text, 8);
            std::memset(out + 8, '0', 10);
            out[18] = text[8];
            out[19] = text[9];
            out[20] = '0';
            out[21] = text[10];
            out[22] = text[11];
            std::memcpy(c.dstValue, out, kExtDoubleLength);
            return kResultOk;
        }
        std::memcpy(out, text, kExtDoubleLength); // 0xC6 into 0xC5
        int exponent = ReadExponentDigits(text + 20, 3) * (text[19] == '-' ? -1 : 1);
        bool exponentChanged = false;
        if (c.Rounding()) {
            int carry = c.addend;
            // Position 8 holds the first dropped digit; it receives the addend and only supplies
            // the carry. With addend 5, +1.2345678... has 7 there, so the 6 at position 7 becomes
            // 7.
            for (int pos = 8; pos >= 1 && carry != 0; --pos) {
                if (pos == 2) continue; // the '.'
                int v = (out[pos] - '0') + carry;
                carry = v >= 10 ? 1 : 0;
                if (v >= 10) v -= 10;
                if (pos < 8) out[pos] = static_cast<uint8_t>('0' + v);
            }
            // All kept digits were 9 and are now 0, so 9.99999 becomes 1.00000 with the exponent
            // one higher.
            if (carry != 0) {
                out[1] = '1';
                ++exponent;
                exponentChanged = true;
            }
        }
        // Tested after the carry, so -100 raised to -99 fits while 99 raised to 100 does not.
        if (std::abs(exponent) >= 100) return c.Fail(PUWC_D_OVERFLOW);
        uint8_t* dst = c.dstValue;
        std::memcpy(dst, out, 8);
        dst[8] = c.letter;
        if (exponentChanged) {
            dst[9] = exponent < 0 ? '-' : '+';
            PutExponent(dst + 10, 2, std::abs(exponent));
        } else {
            // An unchanged exponent is copied as text, which preserves a sign such as that of
            // E-00.
            dst[9] = text[19];
            dst[10] = text[21];
            dst[11] = text[22];
        }
        return kResultOk;
    }

    // Anything but '+' makes the number negative, whereas only '-' makes the exponent negative.
    const bool negative = text[0] != '+';
    uint8_t digit[kDigitsDouble];
    digit[0] = static_cast<uint8_t>(text[1] - '0');
    for (int k = 1; k < mantissaDigits; ++k) digit[k] = static_cast<uint8_t>(text[2 + k] - '0');
    const bool exponentMinus = text[letterAt + 1] == '-';
    const int exponentMagnitude = ReadExponentDigits(text + letterAt + 2, expWidth);
    int exponent = exponentMinus ? -exponentMagnitude : exponentMagnitude;

    if (c.dst.family == Family::Binary || c.dst.family == Family::Float) {
        double magnitude = 0.0;
        for (int k = 0; k < mantissaDigits; ++k) magnitude = magnitude * 10.0 + digit[k];
        // The digits were gathered as a whole number, so +1.23456E+02 is 123456 with shift 2 - 5 =
        // -3, or 123.456.
        const int shift = exponent - (mantissaDigits - 1);
        for (int k = 0; k < shift; ++k) magnitude *= 10.0;
        for (int k = 0; k < -shift; ++k) magnitude /= 10.0;
        if (c.dst.family == Family::Float) {
            const double most = c.dst.length == 4 ? FLT_MAX : DBL_MAX;
            // Large exponents can drive the magnitude to infinity, which this comparison also
            // rejects.
            if (!(magnitude <= most)) return c.Fail(PUWC_D_OVERFLOW);
            WriteFloat(c, negative ? -magnitude : magnitude);
            return kResultOk;
        }
        // Decided by the exponent's sign, not by the digits cut: 1.5 with E+00 reports nothing,
        // while E-00 reports a loss unless the option flag is set.
        if (exponentMinus && !(exponentMagnitude == 0 && (c.flags & PUWC_OPT_MINUS_ZERO_EXP) != 0))
            c.detail = PUWC_D_LOST_DIGITS;
        if (c.Rounding()) magnitude = (magnitude * 10.0 + c.addend) / 10.0;
        // Negative values get one more, so -32768 passes. Rounding comes first: 32767.5 with
        // addend 5 becomes 32768 and overflows.
        const double limit = (c.dst.length == 2 ? 32768.0 : 2147483648.0) + (negative ? 1.0 : 0.0);
        if (!(magnitude < limit)) return c.Fail(PUWC_D_OVERFLOW);
        const int64_t whole = static_cast<int64_t>(magnitude);
        WriteBinary(c, static_cast<int32_t>(negative ? -whole : whole));
        return kResultOk;
    }

    // Into packed or zoned.
    const int digits = c.dst.digits;
    const int scale = TargetScale(c.dst);
    const int integerPositions = digits - scale;
    const bool plusExponent = !exponentMinus || exponentMagnitude == 0;
    // Exponent e needs e + 1 integer places, so 5 digits with scale 2 accept E+02 and refuse E+03,
    // even for a zero mantissa.
    if (plusExponent && exponent >= integerPositions) return c.Fail(PUWC_D_OVERFLOW);
    int32_t detail = PUWC_D_OK;
    uint8_t t[kMaxDecimalDigits] = {};
    bool placedNonZero = false, roundedUp = false;
    if (c.dst.family == Family::Zoned) {
        // Zoned targets compare with all digits, packed ones with the scale: for 5 digits and
        // scale 2, E-04 reports a loss only for packed.
        if (exponentMinus && exponentMagnitude >= digits) detail = PUWC_D_LOST_DIGITS;
        if (!PlaceDigits(digit, mantissaDigits, exponent + 1, digits, scale, c.Rounding(), c.addend, t,
                         &placedNonZero, &roundedUp))
            return c.Fail(PUWC_D_OVERFLOW);
        WriteDecimal(c.dst, c.dstValue, t, digits, negative ? 0x5 : 0x4);
        c.detail = detail;
        return kResultOk;
    }
    // Only a negative exponent loses digits to the target's scale.
    if (exponentMinus && exponentMagnitude > scale) detail = PUWC_D_LOST_DIGITS;
    // Index of the first mantissa digit past the scale: 12.3456 with scale 2 gives 2 + 1 + 1 = 4,
    // the 5, which rounds the value to 12.35.
    const int firstDropped = scale + exponent + 1;
    if (c.Rounding() && firstDropped >= 0 && firstDropped < mantissaDigits && digit[firstDropped] + c.addend >= 10) {
        // A carry out of the front leaves a single 1 one place higher: 99.995 becomes 100.00,
        // which overflows a target with two integer places.
        if (!IncrementDigits(digit, firstDropped)) {
            std::memset(digit, 0, sizeof digit);
            digit[0] = 1;
            ++exponent;
            if (exponent >= 0 && exponent >= integerPositions) return c.Fail(PUWC_D_OVERFLOW);
        }
    }
    // Rounding is already done, so the remaining digits are simply cut.
    PlaceDigits(digit, mantissaDigits, exponent + 1, digits, scale, false, 0, t, &placedNonZero, &roundedUp);
    WriteDecimal(c.dst, c.dstValue, t, digits, negative ? 0xD : 0xC);
    c.detail = detail;
    return kResultOk;
}

} // namespace luwce
