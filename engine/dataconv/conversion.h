// The converter's inside: a parsed view of the descriptors, the per-call conversion record, and the conversion
// routines the dispatcher picks by type pair.
//
// One call of the converter works on one Conversion record that lives on the caller's stack; no routine keeps
// anything between calls, so the same code serves the serialised library and the stateless one. Binary and
// floating values are read by copying their bytes; a binary or floating target is built in Conversion::scratch
// (a copy of the caller's bytes) and copied back by the converter whatever the routine's outcome.
//
// Every routine returns the converter's result (0 or 16) and leaves the reason in Conversion::detail.
#pragma once

#include <cstdint>

#include "luwce.h"

namespace luwce {

enum class Family { Binary, Float, Packed, Zoned, FurtherDecimal, ExtFloat, Char, National, Edited, Unknown };

constexpr int kMaxDecimalDigits = 38;   // digits of a packed or zoned value
constexpr int kMaxPackedBytes = 20;     // 38 digits and the sign nibble
constexpr int kExtSingleLength = 12;    // "+d.dddddEsdd"
constexpr int kExtDoubleLength = 23;    // "+d.dddddddddddddddEsddd"
constexpr int kMaxCharLength = 32767;
constexpr int kMaxNationalLength = 32766;
constexpr int kResultOk = 0;
constexpr int kResultFailed = 16;

// A descriptor read once at the start of a call.
struct Desc {
    const uint8_t* raw = nullptr;
    uint8_t type = 0;
    Family family = Family::Unknown;
    int length = 0;     // byte length; for character types the u16 at bytes 2-3
    int digits = 0;     // decimals: declared digits
    uint8_t scaleByte = 0;
    bool variable = false; // 0x83 / 0x93
};

Desc ReadDesc(const void* raw);

// Scale of a decimal source: the low seven bits of its scale byte.
inline int SourceScale(const Desc& d) { return d.scaleByte & 0x7F; }
// Scale of a decimal target: the scale byte minus 0x80 as an unsigned byte (so a byte below 0x80 is huge).
inline int TargetScale(const Desc& d) { return static_cast<uint8_t>(d.scaleByte - 0x80); }
// Digit positions of a decimal value's bytes: packed 2 per byte less the sign nibble, zoned one per byte.
inline int DecimalPositions(const Desc& d) { return d.family == Family::Packed ? 2 * d.length - 1 : d.length; }

struct Conversion {
    Desc src, dst;
    const uint8_t* srcValue = nullptr;
    uint8_t* dstValue = nullptr;
    uint32_t flags = 0;
    uint8_t letter = 'E';
    uint8_t addend = 5;
    uint8_t* work = nullptr;
    int32_t detail = 0;
    alignas(8) uint8_t scratch[8] = {};

    bool Rounding() const { return (flags & PUWC_OPT_ROUND) != 0; }
    int Fail(int32_t d) {
        detail = d;
        return kResultFailed;
    }
};

// A decimal value as its digits, most significant first; digits are the raw low four bits (not validated).
struct DecimalDigits {
    uint8_t digit[kMaxDecimalDigits + 2] = {};
    int count = 0;   // digit positions
    int scale = 0;   // of them fraction digits
    uint8_t sign = 0; // the raw sign nibble (packed) or zone (zoned)
};

// REQUIRES: the descriptor passed the converter's source checks (positions <= 39, scale <= positions).
void ReadDecimal(const Desc& d, const uint8_t* value, DecimalDigits* out);

// Writes `digits` target digits (most significant first, right-aligned in the value's positions, pads zero)
// with the given sign: a packed sign nibble or a zoned zone.
void WriteDecimal(const Desc& d, uint8_t* value, const uint8_t* digits, int count, uint8_t sign);

// The cleared decimal target: zero bytes (packed) or '0' characters (zoned).
void ClearDecimal(const Desc& d, uint8_t* value);

// Places the digit string g[0..n-1], whose decimal point lies after `point` digits (any integer), into the
// target digits t[0..digits-1] of `scale` fraction positions, aligned on the point, then rounds on the first
// dropped digit when `round`. Digits left of the target are not checked here (callers check overflow first).
// Reports whether a non-zero digit was placed (before rounding) and whether rounding added one; returns false
// when a rounding carry runs out of the target.
bool PlaceDigits(const uint8_t* g, int n, int point, int digits, int scale, bool round, int addend, uint8_t* t,
                 bool* placedNonZero, bool* roundedUp);

// Adds one at t[count-1] with carry leftwards; false when the carry runs out of t[0].
bool IncrementDigits(uint8_t* t, int count);

// Unaligned binary ('#' 2 or 4 bytes) and floating ('S' 4 or 8 bytes) values, widened.
int32_t ReadBinaryAt(int length, const uint8_t* p);
double ReadFloatAt(int length, const uint8_t* p);
int32_t ReadBinary(const Conversion& c);  // the source '#' value
double ReadFloat(const Conversion& c);    // the source 'S' value, widened
void WriteBinary(Conversion& c, int32_t v); // into scratch
// A rounded value that a binary target of `length` bytes takes: strictly inside (-32769, 32768) or
// (-2147483649, 2147483648); truncation toward zero then gives the stored integer.
bool BinaryInRange(double v, int length);
void WriteFloat(Conversion& c, double v);   // into scratch, narrowed to the target's length

// Conversion routines by pair family (numeric_conversions.cpp, text_conversions.cpp, external_float.cpp, edit.cpp).
int BinaryFloatToBinaryFloat(Conversion& c);
int BinaryToDecimal(Conversion& c);
int FloatToDecimal(Conversion& c);
int DecimalToBinary(Conversion& c);
int DecimalToFloat(Conversion& c);
int DecimalToDecimal(Conversion& c);
int CharToChar(Conversion& c);
int TextToBinaryFloat(Conversion& c);
int TextToDecimal(Conversion& c);
int NumberToExtFloat(Conversion& c);
int ExtFloatToOther(Conversion& c);
int EditValue(Conversion& c);

// The bytes of a character value in use: the whole fixed value, or a variable value's count clamped to its
// capacity minus 2 (a larger count would read past the value).
struct TextSpan {
    const uint8_t* bytes;
    int count;
};
TextSpan SourceText(const Conversion& c);

// The converter for either library: every entry point ends here.
uint16_t Convert(PUWCCVPB* block);

} // namespace luwce

namespace luwce {
uint16_t Compute(PUWCCPPB* block);            // compute.cpp
uint16_t BuildPictureBlock(PUWCIPBA* arg);    // picture_block.cpp
} // namespace luwce
