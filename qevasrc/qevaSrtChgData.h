// Item-text conversions of the aggregation engine: val (the first number in a text) and rlen (the
// first n characters). The calculation kernel applies rlen and val through SrtChgData, the group
// key builder and the leaf arithmetic take their numbers from it.
#pragma once

#include <stdint.h>

#include "q7mzQeva.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { SRT_MODE_RLEN = 1, SRT_MODE_VAL = 2, SRT_MAX_INT_DIGITS = 18, SRT_MAX_FRACTION_DIGITS = 18 };

// Mode 2 runs SrtValChg, mode 1 SrtRlenChg with `count` characters; any other mode is 03005 / -1.
// The new text is NUL-terminated and freed by the caller with free. *decimalPoint (may be NULL) is
// the 1-based offset of the "." in a val result, 0 when the result has no fraction.
int SrtChgData(const char* text, int32_t length, int32_t mode, int32_t count, char** outText, int32_t* outLength,
               int32_t* decimalPoint, int32_t charCode, QevaMsgContext* ctx);

// The first number of the text, scanned character by character in the character code:
//   before the first digit  "." sets a pending point; "-" or "+" a pending sign (clearing the point);
//                           another one-byte character clears both; a multi-byte character clears
//                           the sign and is skipped;
//   the first digit         starts the number: the pending sign is kept, a pending point makes it
//                           "0." with this digit as the first fraction digit;
//   after it                "," is skipped before the point and ends the number after it; "." starts
//                           the fraction when a digit follows (further "." before that digit are
//                           ignored); anything else ends the number.
// Leading zeros do not count; a 19th significant integer digit is -68; fraction digits after the
// 18th are dropped. No digit gives "0"; "+" is dropped, and "-" when every digit is 0.
// *fraction is 1 when the result has a fraction. 0; -1 empty text (03005); -3; -68.
int SrtValChg(const char* text, int32_t length, char** outText, int32_t* outLength, int32_t* fraction, int32_t charCode,
              QevaMsgContext* ctx);

// The bytes of the first n characters of the text (the whole text when it has at most n
// characters, or n < 1), NUL-terminated. 0 or -3.
int SrtRlenChg(const char* text, int32_t length, int32_t n, char** outText, int32_t* outLength, int32_t charCode,
               QevaMsgContext* ctx);

#ifdef __cplusplus
}
#endif
