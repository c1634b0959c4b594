// Conversions among binary integers, floating values, packed and zoned decimals.
//
// Rounding everywhere means: with the options' rounding flag, a dropped part rounds the magnitude up when its
// first digit plus the addend reaches 10 (addend 5: half away from zero); without it dropped digits are cut.
// Floating work is done step by step in IEEE double (the sources are built without contraction into fused
// multiply-adds), because the tolerances below are tuned to exactly these roundings.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <system_error>

#include "conversion.h"

namespace luwce {
namespace {

constexpr double kBinary2Low = -32769.0, kBinary2High = 32768.0;              // exclusive bounds
constexpr double kBinary4Low = -2147483649.0, kBinary4High = 2147483648.0;    // exclusive bounds
constexpr double kToleranceStart = 1e-13;
constexpr double kToleranceCeiling = 9e-7;
constexpr uint8_t kPackedPlus = 0xC, kPackedMinus = 0xD;
constexpr uint8_t kZonedPlus = 0x4, kZonedMinus = 0x5;

uint8_t SignCode(const Desc& target, bool negative) {
    if (target.family == Family::Packed) return negative ? kPackedMinus : kPackedPlus;
    return negative ? kZonedMinus : kZonedPlus;
}

bool AllZero(const uint8_t* t, int n) {
    for (int i = 0; i < n; ++i)
        if (t[i] != 0) return false;
    return true;
}

// Packed into binary or floating: 0xB and 0xD read as minus; zoned: zone 0x5.
bool MinusForNumber(const Desc& s, uint8_t sign) {
    return s.family == Family::Packed ? (sign == 0xB || sign == 0xD) : sign == kZonedMinus;
}

} // namespace

bool BinaryInRange(double v, int length) {
    return length == 2 ? (v > kBinary2Low && v < kBinary2High) : (v > kBinary4Low && v < kBinary4High);
}

int BinaryFloatToBinaryFloat(Conversion& c) {
    if (c.src.family == Family::Binary) {
        const int32_t v = ReadBinary(c);
        if (c.dst.family == Family::Binary) {
            if (c.dst.length == 2 && (v < -32768 || v > 32767)) return c.Fail(PUWC_D_OVERFLOW);
            WriteBinary(c, v);
        } else {
            WriteFloat(c, static_cast<double>(v)); // into single: the nearest single value
        }
        return kResultOk;
    }
    const double v = ReadFloat(c);
    if (c.dst.family == Family::Float) {
        if (c.src.length == 8 && c.dst.length == 4 && std::fabs(v) > FLT_MAX) return c.Fail(PUWC_D_OVERFLOW);
        WriteFloat(c, v);
        return kResultOk;
    }
    double m = std::fabs(v);
    if (c.Rounding()) m = (c.addend + m * 10.0) / 10.0;
    const double signedValue = v < 0 ? -m : m;
    if (!BinaryInRange(signedValue, c.dst.length)) return c.Fail(PUWC_D_OVERFLOW);
    WriteBinary(c, static_cast<int32_t>(signedValue)); // truncates toward zero
    return kResultOk;
}

int BinaryToDecimal(Conversion& c) {
    ClearDecimal(c.dst, c.dstValue);
    const int32_t v = ReadBinary(c);
    uint64_t magnitude = v < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(v)) : static_cast<uint64_t>(v);
    const int digits = c.dst.digits;
    uint8_t t[kMaxDecimalDigits] = {};
    // The units position is just left of the scale positions; the scale positions stay zero.
    for (int j = digits - TargetScale(c.dst) - 1; magnitude != 0; --j) {
        if (j < 0) return c.Fail(PUWC_D_OVERFLOW);
        t[j] = static_cast<uint8_t>(magnitude % 10);
        magnitude /= 10;
    }
    WriteDecimal(c.dst, c.dstValue, t, digits, SignCode(c.dst, v < 0));
    return kResultOk;
}

int FloatToDecimal(Conversion& c) {
    const double v = ReadFloat(c);
    ClearDecimal(c.dst, c.dstValue);
    const int digits = c.dst.digits;
    const int scale = TargetScale(c.dst);
    const int integerPositions = digits - scale;
    double m = std::fabs(v);

    // n: integer digits of the value; the first digit produced stands n places left of the point.
    int n = 0;
    if (m >= 10.0) {
        int k = 0;
        while (m >= 10.0) {
            m /= 10.0;
            ++k;
        }
        if (k >= integerPositions) return c.Fail(PUWC_D_OVERFLOW);
        n = k + 1;
    } else if (m >= 1.0) {
        if (integerPositions == 0) return c.Fail(PUWC_D_OVERFLOW);
        n = 1;
    } else if (m > 0.0) {
        m *= 10.0;
        double probe = m;
        int factors = 0;
        while (probe < 1.0 && factors < scale + 1) {
            probe *= 10.0;
            ++factors;
        }
        // The first significant digit lies two or more places beyond the last position.
        if (factors > scale) c.detail = PUWC_D_LOST_DIGITS;
    }

    uint8_t t[kMaxDecimalDigits] = {};
    double tolerance = kToleranceStart;
    for (int j = integerPositions - n; j < digits; ++j) {
        int digit = static_cast<int>(m);
        if (digit > 9) digit = 9;
        t[j] = static_cast<uint8_t>(digit);
        m = (m - digit) * 10.0;
        if (tolerance < kToleranceCeiling) tolerance *= 10.0;
    }
    if (c.Rounding() && m > 0.0 && m + c.addend + tolerance >= 10.0 && !IncrementDigits(t, digits))
        return c.Fail(PUWC_D_OVERFLOW);
    const bool negative = v < 0 && !AllZero(t, digits);
    WriteDecimal(c.dst, c.dstValue, t, digits, SignCode(c.dst, negative));
    return kResultOk;
}

int DecimalToBinary(Conversion& c) {
    std::memset(c.dstValue, 0, static_cast<size_t>(c.dst.length));
    DecimalDigits s;
    ReadDecimal(c.src, c.srcValue, &s);
    const int integerDigits = s.count - s.scale;
    double magnitude = 0.0;
    for (int i = 0; i < integerDigits; ++i) magnitude = magnitude * 10.0 + s.digit[i];
    const bool negative = MinusForNumber(c.src, s.sign);
    const double most = c.dst.length == 2 ? 32767.0 : 2147483647.0;
    const double limit = negative ? most + 1.0 : most;
    if (magnitude > limit) return c.Fail(PUWC_D_OVERFLOW);
    if (c.Rounding() && s.scale > 0 && s.digit[integerDigits] + c.addend >= 10) {
        if (magnitude >= limit) return c.Fail(PUWC_D_OVERFLOW);
        magnitude += 1.0;
    }
    const int64_t whole = static_cast<int64_t>(magnitude);
    WriteBinary(c, static_cast<int32_t>(negative ? -whole : whole));
    return kResultOk;
}

// Every digit times its power of ten, summed in double precision from the last digit up (the powers
// built by repeated multiplication by 10), then divided by 10 once per scale position: the result is
// what those roundings give, which is not always the nearest double of the exact decimal, and a value
// printed back then reads as the original's does. Nibbles above 9 count their value at their place.
int DecimalToFloat(Conversion& c) {
    std::memset(c.dstValue, 0, static_cast<size_t>(c.dst.length));
    DecimalDigits s;
    ReadDecimal(c.src, c.srcValue, &s);
    double sum = 0.0;
    double power = 1.0;
    for (int i = s.count - 1; i >= 0; --i) {
        sum += static_cast<double>(s.digit[i]) * power;
        power *= 10.0;
    }
    for (int i = 0; i < s.scale; ++i)
        sum /= 10.0;
    if (MinusForNumber(c.src, s.sign))
        sum = -sum; // so a minus zero gives -0.0
    if (c.dst.length == 4) {
        const float single = static_cast<float>(sum); // beyond the single range: infinite
        std::memcpy(c.dstValue, &single, sizeof single);
        return kResultOk;
    }
    WriteFloat(c, sum);
    return kResultOk;
}

int DecimalToDecimal(Conversion& c) {
    ClearDecimal(c.dst, c.dstValue);
    DecimalDigits s;
    ReadDecimal(c.src, c.srcValue, &s);
    const int digits = c.dst.digits;
    const int scale = TargetScale(c.dst);
    const int sourceInteger = s.count - s.scale;

    int leadingZeros = 0;
    while (leadingZeros < sourceInteger && s.digit[leadingZeros] == 0) ++leadingZeros;
    if (sourceInteger - leadingZeros > digits - scale) return c.Fail(PUWC_D_OVERFLOW);

    uint8_t t[kMaxDecimalDigits] = {};
    bool placedNonZero = false, roundedUp = false;
    const bool fits = PlaceDigits(s.digit, s.count, sourceInteger, digits, scale, c.Rounding(), c.addend, t,
                                  &placedNonZero, &roundedUp);
    if (!AllZero(s.digit, s.count) && !placedNonZero) c.detail = PUWC_D_LOST_DIGITS;
    if (!fits) return c.Fail(PUWC_D_OVERFLOW);

    const bool zero = AllZero(t, digits);
    uint8_t sign;
    if (c.src.family == Family::Zoned && c.dst.family == Family::Zoned) {
        sign = (zero && s.sign == kZonedMinus) ? kZonedPlus : s.sign; // the zone is copied unchanged
    } else {
        const bool minus = c.src.family == Family::Packed
                               ? !(s.sign == 0xA || s.sign == 0xC || s.sign == 0xE || s.sign == 0xF)
                               : s.sign != kZonedPlus;
        sign = SignCode(c.dst, minus && !zero); // a negative zero is made plus
    }
    WriteDecimal(c.dst, c.dstValue, t, digits, sign);
    return kResultOk;
}

} // namespace luwce
