// Numbers of the table writer: edited through the data-item converter with the pictures of the
// result's columns, converted to doubles and integers, and the 80-bit form of the worksheet kind 4.
// Decimals are described to the converter as the result-table reader describes them (31 zoned, the
// other decimal types packed), so a value reads the same in both.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "clients/lumvw_dbap.h"
#include "luwce.h"
#include "table.h"

namespace lumh {

namespace {

const PUWCOPT kOptions{PUWC_OPT_ROUND, 'E', 5};

// Fills the four descriptor bytes: type, length, precision and scale. Binary and float sources
// leave the last two at 0. Any type not named here or equal to kZoned is described as packed.
void SourceDescriptor(int16_t type, int32_t length, int16_t precision, int16_t scale, unsigned char desc[4]) {
    std::memset(desc, 0, 4);
    switch (type) {
    case kSmallInt:
    case kInt:
        desc[0] = PUWC_T_BINARY;
        desc[1] = type == kSmallInt ? 2 : 4;
        break;
    case kFloat:
    case kDouble:
        desc[0] = PUWC_T_FLOAT;
        desc[1] = type == kFloat ? 4 : 8;
        break;
    default:
        desc[0] = type == kZoned ? PUWC_T_ZONED : PUWC_T_PACKED;
        desc[1] = static_cast<unsigned char>(length & 0xFF);
        desc[2] = static_cast<unsigned char>(precision & 0xFF);
        // The scale is stored with an offset of 0x80, so that negative scales fit in the byte:
        // scale 2 becomes 0x82 and scale -1 becomes 0x7F.
        desc[3] = static_cast<unsigned char>(0x80 + (scale & 0xFF));
        break;
    }
}

// One conversion into `targetDesc`; the converter's result (0 done).
uint16_t Convert(int16_t type, int32_t length, int16_t precision, int16_t scale, const void* value,
                 const void* targetDesc, void* target, void* work) {
    unsigned char source[4];
    SourceDescriptor(type, length, precision, scale, source);
    // Used as the converter's work area only when the caller passes none.
    unsigned char local[PUWC_WORK_SIZE + 39] = {};
    int32_t detail = 0;
    PUWCCVPB block{&detail, &kOptions, source, value, targetDesc, target, nullptr, work != nullptr ? work : local};
    return puwccv00_M(&block);
}

// Builds the editing picture for the value's type. The first "-" of the run holds only the sign
// and the others hold a sign or a digit. Precision 7 with scale 2 gives "-----9V.99", room for a
// sign and five integral digits.
std::string Picture(const Column& c) {
    if (c.type == kFloat) {
        return "-9V.99999ES99";
    }
    if (c.type == kDouble) {
        return "-9V.99999999999999ES999";
    }
    const int integral = c.precision - c.scale;
    // At least one "-" is kept so that a sign has a place when there are no integral digits:
    // precision 5 with scale 5 gives "-9V.99999".
    std::string picture(static_cast<size_t>(integral > 1 ? integral : 1), '-');
    picture += '9';
    if (c.scale > 0) {
        picture += "V.";
        picture.append(static_cast<size_t>(c.scale), '9');
    }
    return picture;
}

// Fills exactly kNumberField bytes and adds no NUL, so users of `field` must go by that length. A
// longer text loses its leading characters and keeps the rightmost ones.
void RightAlign(const char* text, size_t length, char field[kNumberField]) {
    std::memset(field, ' ', kNumberField);
    if (length > kNumberField) {
        text += length - kNumberField;
        length = kNumberField;
    }
    std::memcpy(field + kNumberField - length, text, length);
}

// Assembles the value byte by byte, low byte first, so `p` needs no alignment. The cast through
// uint16_t restores the sign: FE FF reads as -2.
int16_t ReadI16(const unsigned char* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

int32_t ReadI32(const unsigned char* p) {
    return static_cast<int32_t>(yssrv_GetU32(p));
}

// A value of a fixed-size type is read only from a column described long enough to hold it.
bool ValueFits(const Column& c) {
    // Decimal types pass unchecked here because their length travels to the converter in the
    // source descriptor.
    switch (c.type) {
    case kSmallInt:
        return c.length >= 2;
    case kInt:
    case kFloat:
        return c.length >= 4;
    case kDouble:
        return c.length >= 8;
    default:
        return true;
    }
}

} // namespace

// Integers are printed directly; other types go through the converter with the picture of the
// column. Each failure returns before RightAlign, so `field` then still holds its former content
// and must not be used.
bool EditNumber(Table& table, const Column& c, const unsigned char* value, char field[kNumberField]) {
    if (!ValueFits(c)) {
        return false;
    }
    if (c.type == kSmallInt || c.type == kInt) {
        char text[16];
        const int n = std::snprintf(text, sizeof text, "%d", c.type == kSmallInt ? ReadI16(value) : ReadI32(value));
        RightAlign(text, static_cast<size_t>(n), field);
        return true;
    }
    const std::string picture = Picture(c);
    // `target` has room for PUWC_PICTURE_MAX picture bytes behind its 8-byte head, so a longer
    // picture would overrun it.
    if (picture.size() > PUWC_PICTURE_MAX) {
        return false;
    }
    unsigned char target[8 + PUWC_PICTURE_MAX] = {};
    target[0] = PUWC_T_EDITED;
    // The picture's length is a u16, low byte first: 10 characters give 0A 00.
    target[6] = static_cast<unsigned char>(picture.size() & 0xFF);
    target[7] = static_cast<unsigned char>(picture.size() >> 8);
    std::memcpy(target + 8, picture.data(), picture.size());
    char text[2 * PUWC_PICTURE_MAX] = {};
    if (Convert(c.type, c.length, c.precision, c.scale, value, target, text, table.convertWork) != 0) {
        return false;
    }
    // `text` was zeroed beforehand, so the first NUL marks the end of the edited number; strnlen
    // stops at the buffer's end if there is none.
    RightAlign(text, strnlen(text, sizeof text), field);
    return true;
}

// Native integers and floats are read straight from the record, and only decimals need the
// converter. When the column is too short, `*out` is left untouched.
bool NumberAsDouble(Table& table, const Column& c, const unsigned char* value, double* out) {
    if (!ValueFits(c)) {
        return false;
    }
    switch (c.type) {
    case kSmallInt:
        *out = ReadI16(value);
        return true;
    case kInt:
        *out = ReadI32(value);
        return true;
    case kFloat: {
        float f = 0;
        // Copied rather than read through a pointer because a value inside a record need not be
        // aligned.
        std::memcpy(&f, value, sizeof f);
        *out = f;
        return true;
    }
    case kDouble:
        std::memcpy(out, value, sizeof *out);
        return true;
    default: {
        static const unsigned char kDoubleDesc[4] = {PUWC_T_FLOAT, 8, 0, 0};
        return Convert(c.type, c.length, c.precision, c.scale, value, kDoubleDesc, out, table.convertWork) == 0;
    }
    }
}

// Writes eight mantissa bytes, low byte first, then a u16 with the sign on top of a 15-bit
// exponent. 1.0 has exponent 1023, which becomes 16383, so the bytes are seven 00, 80, FF, 3F.
// Zero passes all branches and keeps only its sign.
void ToExtended(double value, unsigned char out[10]) {
    std::memset(out, 0, 10);
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const unsigned sign = static_cast<unsigned>(bits >> 63);
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    uint64_t mantissa = 0;
    unsigned biased = 0;
    if (exponent == 0x7FF) { // infinity and NaN keep their fraction
        biased = 0x7FFF;
        mantissa = (uint64_t{1} << 63) | (fraction << 11);
    } else if (exponent != 0) {
        biased = static_cast<unsigned>(exponent - 1023 + 16383);
        // The extended form stores the leading 1 that a double only implies, in bit 63. The 52
        // fraction bits move up by 11 to sit right below it.
        mantissa = (uint64_t{1} << 63) | (fraction << 11);
    } else if (fraction != 0) { // subnormal: normalise
        int e = -1022;
        // Shifts until the leading 1 reaches bit 52, lowering the exponent each time. The smallest
        // subnormal, fraction 1, takes 52 steps to e = -1074, which is stored as 15309.
        while ((fraction & (uint64_t{1} << 52)) == 0) {
            fraction <<= 1;
            --e;
        }
        biased = static_cast<unsigned>(e + 16383);
        mantissa = fraction << 11;
    }
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<unsigned char>(mantissa >> (8 * i));
    }
    const unsigned top = (sign << 15) | biased;
    out[8] = static_cast<unsigned char>(top & 0xFF);
    out[9] = static_cast<unsigned char>(top >> 8);
}

} // namespace lumh

namespace {

// The type, length, precision and scale of a 16-byte column entry.
void ReadEntry(const void* column, int16_t* type, int32_t* length, int16_t* precision, int16_t* scale) {
    const unsigned char* e = static_cast<const unsigned char*>(column);
    *type = yssrv_GetI16(e + 2);
    *length = static_cast<int32_t>(yssrv_GetU32(e + 4));
    *precision = yssrv_GetI16(e + 8);
    *scale = yssrv_GetI16(e + 10);
}

// One column value converted into the form `target` describes; a missing argument is bad data.
void ConvertColumn(int32_t* rcode, const void* column, const void* value, const unsigned char* target, void* out,
                   void* work) {
    // On a missing argument `out` is not touched, so callers must initialise their result. `work`
    // may be null, as Convert then uses its own area.
    if (rcode == nullptr || column == nullptr || value == nullptr) {
        if (rcode != nullptr) {
            *rcode = PUWC_D_BAD_DATA;
        }
        return;
    }
    int16_t type, precision, scale;
    int32_t length;
    ReadEntry(column, &type, &length, &precision, &scale);
    *rcode = lumh::Convert(type, length, precision, scale, value, target, out, work);
}

} // namespace

// A missing argument returns 0, which is also a valid value, so only `*rcode` tells the two apart.
// The context and handle arguments are ignored.
extern "C" QV_EXPORT double HI2FLT(void* /*context*/, int32_t* rcode, const void* column, const void* value,
                                   void* work, void* /*handle*/) {
    static const unsigned char kDoubleDesc[4] = {PUWC_T_FLOAT, 8, 0, 0};
    double result = 0;
    ConvertColumn(rcode, column, value, kDoubleDesc, &result, work);
    return result;
}

extern "C" QV_EXPORT int32_t HI2INT(void* /*context*/, int32_t* rcode, const void* column, const void* value,
                                    void* work, void* /*handle*/) {
    static const unsigned char kIntDesc[4] = {PUWC_T_BINARY, 4, 0, 0};
    unsigned char result[4] = {};
    ConvertColumn(rcode, column, value, kIntDesc, result, work);
    // The converter delivers four bytes, which are put together as a u32 and reinterpreted as
    // signed. They start as zeros, so a missing argument yields 0.
    return static_cast<int32_t>(yssrv_GetU32(result));
}
