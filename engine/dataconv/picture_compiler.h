// Edit pictures and their compiled form.
//
// A picture is text of 1 to 80 picture characters: '9' 'Z' '*' digit positions, the currency symbol (the byte
// 0x5C, the yen sign of the Shift_JIS texts the engine works in), the signs 'S' '+' '-', the insertion
// characters ',' '.' '/', 'B' blank, 'V' implied decimal point (a '.' right after it is the printed point),
// 'E' exponent marker, '(' first and ')' last. One occurrence of a symbol is fixed; two or more of the same
// symbol separated only by insertion characters, 'B' or 'V' form a floating run.
//
// The compiled form is the interface between the compiler, the edit and the picture block builder:
//   header bytes 1..5: output length, mantissa digit count, fraction count (bit 7 ignored), flags, exponent digits
//   one edit code per output position from byte 8, then the end code 0xFF.
#pragma once

#include <cstdint>

#include "luwce.h"

namespace luwce {

// Edit codes.
enum EditCode : uint8_t {
    kCodeDigit = 20,          // '9'
    kCodeZ = 22,              // 'Z' before 'V' or in the exponent
    kCodeZAfterV = 23,
    kCodeStar = 24,           // '*' before 'V'
    kCodeStarAfterV = 25,
    kCodeRunFirst = 0,        // offsets from a floating run's base code
    kCodeRunMiddle = 1,
    kCodeRunLast = 2,
    kCodeRunAfterV = 3,
    kCodeRunLastInsert = 4,   // a last position followed by an insertion character
    kRunBaseCurrency = 26,
    kRunBaseS = 32,
    kRunBasePlus = 38,
    kRunBaseMinus = 44,
    kFixedAfterVCurrency = 60,    // 60 currency, 63 'S', 66 '+', 69 '-'
    kFixedExponentCurrency = 61,  // 61 64 67 70
    kFixedCurrency = 62,          // 62 65 68 71
    kFixedS = 65,
    kFixedPlus = 68,
    kFixedMinus = 71,
    kCodeComma = 80,          // 80..83 ',' 85..88 '.' 90..93 '/': +0 plain, +1 inside a run,
    kCodePoint = 85,          //   +2 after a run's last position, +3 after 'Z' or '*'
    kCodeSlash = 90,
    kCodeBlank = 95,
    kCodeE = 100,             // 'E' after a '9'
    kCodeENoDigit = 101,
    kCodeLParen = 110,
    kCodeRParen = 111,
    kCodeDecimalPoint = 112,
    kCodeExponentS = 114,
    kCodeEnd = 255
};

constexpr uint8_t kCurrencySymbol = 0x5C;
constexpr int kPicBlockHeader = 8;

struct CompiledPicture {
    uint8_t outputLength = 0;
    uint8_t mantissaDigits = 0;
    uint8_t fractionDigits = 0; // the compiler never sets bit 7; the edit reads the low seven bits
    uint8_t flags = 0;
    uint8_t exponentDigits = 0;
    uint8_t codes[PUWC_PICTURE_MAX + 1] = {};
};

enum class CompileOutcome {
    kCompiled,
    kBadPicture,     // length or byte: detail 24
    kBadComposition  // breaks a composition rule: result 16, detail 0
};

CompileOutcome CompilePicture(const uint8_t* text, int length, CompiledPicture* out);

} // namespace luwce
