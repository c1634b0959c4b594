// Compiled picture blocks for numeric descriptors, so an outside caller can edit an item without a picture.
//
// Binary and floating items get fixed blocks; decimal items get their digit positions with the '.' code between
// the integer and fraction positions. The block is always cleared first and nothing is written past its 48
// bytes: at most 40 codes follow the 8 header bytes, whatever the descriptor says. A zoned item of scale 0 gets
// no fraction codes before its closing code 51 (a code the edit prints as a blank).
#include <cstring>

#include "conversion.h"
#include "picture_compiler.h"

namespace luwce {
namespace {

constexpr int kMaxBlockCodes = PUWC_PICB_SIZE - kPicBlockHeader; // 40
constexpr uint8_t kCodeUnknown51 = 51;

struct Builder {
    uint8_t* block;
    int count = 0;
    void Put(uint8_t code) {
        if (count < kMaxBlockCodes) block[kPicBlockHeader + count++] = code;
    }
    void Repeat(uint8_t code, int times) {
        for (int i = 0; i < times; ++i) Put(code);
    }
};

void Header(uint8_t* b, uint8_t length, uint8_t digits, uint8_t scale, uint8_t exponent) {
    b[0] = PUWC_T_EDITED;
    b[1] = length;
    b[2] = digits;
    b[3] = scale;
    b[4] = PUWC_PIC_COMPILED;
    b[5] = exponent;
}

void FloatBlock(uint8_t* b, int fraction, int exponentDigits) {
    const int length = 3 + fraction + 2 + exponentDigits; // sign, digit, '.', fraction, 'E', sign, exponent
    Header(b, static_cast<uint8_t>(length), static_cast<uint8_t>(fraction + 1), static_cast<uint8_t>(0x80 | fraction),
           static_cast<uint8_t>(exponentDigits));
    Builder w{b};
    w.Put(kRunBaseS + kCodeRunFirst);
    w.Put(kCodeDigit);
    w.Put(kCodePoint);
    w.Repeat(kCodeDigit, fraction);
    w.Put(kCodeE);
    w.Put(kFixedS);
    w.Repeat(kCodeDigit, exponentDigits);
}

} // namespace

uint16_t BuildPictureBlock(PUWCIPBA* arg) {
    const uint8_t* d = static_cast<const uint8_t*>(arg->source_desc);
    uint8_t* b = static_cast<uint8_t*>(arg->block);
    std::memset(b, 0, PUWC_PICB_SIZE);
    const uint8_t type = d[0];
    Builder w{b};
    if (type == PUWC_T_BINARY) {
        const bool two = d[1] == 2;
        Header(b, two ? 6 : 11, two ? 5 : 10, 0x80, 0);
        w.Put(kRunBaseMinus + kCodeRunFirst);
        w.Repeat(kRunBaseMinus + kCodeRunMiddle, two ? 3 : 8);
        w.Put(kRunBaseMinus + kCodeRunLast);
        w.Put(kCodeDigit);
        return 0;
    }
    if (type == PUWC_T_EXTF_SINGLE || (type == PUWC_T_FLOAT && d[1] == 4)) {
        FloatBlock(b, 6, 2);
        return 0;
    }
    if (type == PUWC_T_EXTF_DOUBLE || (type == PUWC_T_FLOAT && d[1] == 8)) {
        FloatBlock(b, 15, 3);
        return 0;
    }
    const int digits = d[2];
    const int scale = d[3] & 0x7F;
    const int integer = digits > scale ? digits - scale : 0;
    switch (type) {
    case PUWC_T_PACKED:
    case PUWC_T_DEC_E3:
        Header(b, static_cast<uint8_t>(digits + 2), d[2], d[3], 0);
        w.Repeat(kCodeDigit, integer);
        w.Put(kCodePoint);
        w.Repeat(kCodeDigit, scale);
        w.Put(kFixedS);
        return 0;
    case PUWC_T_ZONED:
        Header(b, static_cast<uint8_t>(digits + 1), d[2], d[3], 0);
        w.Repeat(kCodeDigit, integer);
        w.Put(kCodePoint);
        w.Repeat(kCodeDigit, scale - 1);
        w.Put(kCodeUnknown51);
        return 0;
    case PUWC_T_DEC_C9:
        Header(b, static_cast<uint8_t>(digits + 3), d[2], d[3], 0);
        w.Put(kFixedS);
        w.Repeat(kCodeDigit, integer);
        w.Put(kCodePoint);
        w.Repeat(kCodeDigit, scale);
        return 0;
    case PUWC_T_DEC_C8:
        Header(b, static_cast<uint8_t>(digits + 2), d[2], d[3], 0);
        w.Put(kCodeUnknown51);
        w.Repeat(kCodeDigit, integer - 1);
        w.Put(kCodePoint);
        w.Repeat(kCodeDigit, scale);
        return 0;
    default:
        Header(b, 0, d[2], d[3], 0);
        return 0;
    }
}

} // namespace luwce
