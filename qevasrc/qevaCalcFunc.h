// Exact decimal arithmetic of the calculation kernel: no floating point anywhere.
//
// Three number forms:
//   integer      signed 64-bit; in records and tokens two 32-bit words, high word first
//   QevaFix      4 x 32-bit words, most significant first: a two's-complement 128-bit R, value R / 10^18
//   QevaLongFix  5 x 32-bit words, most significant first: a two's-complement 160-bit R, value R / 10^18
//
// Ranges (magnitudes; the most negative value of a form fails every check):
//   arithmetic   integer: the 64-bit range; QevaFix |R| <= 10^37 - 1; QevaLongFix |R| <= 10^45 - 1
//   output       integer |v| <= 10^18 - 1; both fixed forms |R| <= 10^36 - 1
//
// Every operation truncates toward zero and nothing rounds. Results are 0, or -68 when the result
// leaves the range; "in place" means the first operand receives the result. The words are always
// converted to and from native integers word by word (never by copying memory), so the layout does
// not depend on the machine's byte order.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    QEVA_FIX_WORDS = 4,
    QEVA_LONGFIX_WORDS = 5,
    QEVA_INT64_WORDS = 2,
    QEVA_FIX_SCALE_DIGITS = 18,     // fixed decimals of both fixed forms
    QEVA_FIX_TEXT_INT_DIGITS = 20,  // integer digits a text may give a QevaFix
    QEVA_LFIX_TEXT_INT_DIGITS = 29, // integer digits a text may give a QevaLongFix
    QEVA_INT64_TEXT_DIGITS = 18,    // a non-zero digit further left is -68
    QEVA_INT64_STRING_SIZE = 21,    // buffer of qevaInt64ToString
    QEVA_FIX_STRING_SIZE = 42,      // buffer of qevaDblToString
    QEVA_LFIX_STRING_SIZE = 61      // buffer of qevaLDblToString
};

typedef uint32_t QevaFix[QEVA_FIX_WORDS];
typedef uint32_t QevaLongFix[QEVA_LONGFIX_WORDS];

// The integer kept in two words (high first), and back.
int64_t qevaWordsToInt64(const uint32_t* words);
void qevaInt64ToWords(int64_t value, uint32_t* words);

// Range checks: 0 inside, -68 outside.
int qevaCheckInt64Out(int64_t value);
int qevaCheckDblOut(const uint32_t* fix);
int qevaCheckLDblOut(const uint32_t* longFix);
int qevaCheckDbl(const uint32_t* fix);
int qevaCheckLDbl(const uint32_t* longFix);

// Integer arithmetic. Add and sub leave the wrapped result in *a on -68; mul leaves *a unchanged
// and refuses |a x b| >= 2^63.
int qevaAddInt64Int64(int64_t* a, int64_t b);
int qevaSubInt64Int64(int64_t* a, int64_t b);
int qevaMulInt64Int64(int64_t* a, int64_t b);

// Fixed-point add and sub leave the raw (wrapped) result in a on -68.
int qevaAddDblDbl(uint32_t* a, const uint32_t* b);
int qevaSubDblDbl(uint32_t* a, const uint32_t* b);
int qevaAddLDblLDbl(uint32_t* a, const uint32_t* b);
int qevaSubLDblLDbl(uint32_t* a, const uint32_t* b);

// Multiplication and division leave a unchanged on -68. Division by 0 is -68 here; the evaluator
// tests the divisor itself to report a division by zero.
int qevaMulDblInt64(uint32_t* a, int64_t n);
int qevaMulDblDbl(uint32_t* a, const uint32_t* b);
int qevaDivDblInt64(uint32_t* a, int64_t n);
int qevaDivDblDbl(uint32_t* a, const uint32_t* b);

// Digit reduction to n decimals (a negative n also clears integer digits); always 0.
int qevaFixInt64(int64_t* a, int32_t n);
int qevaFixDbl(uint32_t* a, int32_t n);

// Conversions between the forms.
int qevaInt64ToDbl(int64_t value, uint32_t* fix);
int qevaDblToLDbl(const uint32_t* fix, uint32_t* longFix);
int qevaLDblToDbl(const uint32_t* longFix, uint32_t* fix); // -68 when it does not fit 128 bits
// Averages (count 0 is -68): trunc(sum x 10^18 / count), trunc(R / count), and the 160-bit quotient
// narrowed to 128 bits and checked against the QevaFix range.
int qevaAvgIntToFix(int64_t sum, int32_t count, uint32_t* fix);
int qevaAvgFixToFix(const uint32_t* sum, int32_t count, uint32_t* fix);
int qevaAvgLongFixToFix(const uint32_t* sum, int32_t count, uint32_t* fix);

// Decimal text to number. The text (not NUL-terminated, `length` bytes) is an optional sign, digits
// and for the fixed forms an optional "." with fraction digits; callers have checked it (a byte
// outside that form is -4). Fraction digits beyond the 18th are dropped. -68 when a non-zero digit
// stands 19 or more places from the right (integer), or more than 20 (QevaFix) or 29 (QevaLongFix)
// integer digits remain after leading zeros.
int qevaStringToInt64(const char* text, int32_t length, int64_t* value);
int qevaStringToDbl(const char* text, int32_t length, uint32_t* fix);
int qevaStringToDblFix(const char* text, int32_t length, uint32_t* fix, int32_t digits); // digits -18..18
int qevaStringToLDbl(const char* text, int32_t length, uint32_t* longFix);

// Number to exact decimal text with a NUL ("0"; "-"; no leading zeros but "0" below 1; "." and the
// fraction without trailing zeros). The buffers hold 21, 42 and 61 bytes. The result is the length.
int qevaInt64ToString(int64_t value, char* buffer);
int qevaDblToString(const uint32_t* fix, char* buffer);
int qevaLDblToString(const uint32_t* longFix, char* buffer);

#ifdef __cplusplus
}
#endif
