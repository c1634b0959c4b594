// Item-text services of the aggregation engine used by the calculation kernel.
#pragma once

#include <stdint.h>

#include "q7mzQeva.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { SRT_MODE_RLEN = 1, SRT_MODE_VAL = 2, SRT_MAX_INT_DIGITS = 18, SRT_MAX_FRACTION_DIGITS = 18 };

// Makes a new text (NUL-terminated, freed by the caller with free) from `length` bytes of `text`.
// Mode 2 (val): the first number in the text as a plain number text: an optional "-" (a "+" or
// "-" directly before its first digit, or before a "." directly before it), the integer digits
// without leading zeros ("," inside them ignored), and "." with at most 18 fraction digits; "0"
// when the text holds no digit, and no sign for zero. *decimalPoint is the 1-based offset of the
// "." in the result, 0 when there is none. More than 18 significant integer digits: -68.
// Mode 1 (rlen): the first `count` characters (in the character code), all when there are fewer.
// 0; -1 length 0 or another mode (03005); -3 memory (03000); -68.
int SrtChgData(const char* text, int32_t length, int32_t mode, int32_t count, char** outText, int32_t* outLength,
               int32_t* decimalPoint, int32_t charCode, QevaMsgContext* ctx);

#ifdef __cplusplus
}
#endif
