// Character classes and small text helpers of the search engine.
//
// Character codes: 0 UTF-8, 1 Shift-JIS, 2 EUC (the options offer these); the classifier also
// knows codes 3 and 5 (two-byte leads A1-FE), 6 (A1-F9), 7 (81-FE) and 8 (81-FE: two bytes, or
// four when the next byte is a digit). The lead-byte classes of codes 0-2 are the engine's own
// (ttlGetCharLength) and stay as they are: automata, counts and checks depend on them.
#pragma once

#include <stdint.h>

#include "q7mzQeva.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { SEL_CODE_UTF8 = 0, SEL_CODE_SJIS = 1, SEL_CODE_EUC = 2 };
enum { SEL_TAG_BUCKETS = 1001 };

// Length of the character at p (looks at p[1] only for code 8, so p must have 2 bytes there).
int selGetCharLength(int32_t code, const char* p);
// 1 for a one-byte character; the class length when that many bytes remain and none of the
// following bytes is NUL; -1 otherwise (an invalid character).
int selGetCheckedCharLength(int32_t code, const char* p, int32_t remaining);
// Length by the byte alone (the automata's form: every code-8 lead gives 4).
int selGetByteCharLength(int32_t code, unsigned char byte);

// Copies characters of `text` from `start` into `out` (NUL-terminated) up to the first one-byte
// character of `delimiters`. 1 found (*position, *index of the delimiter); 0 at the end
// (*position and *index -1); -1 for an empty text or delimiter set.
int selDivideChar(int32_t code, const char* text, int32_t start, const char* delimiters, int32_t* position,
                  int32_t* index, char* out);
// Removes leading and trailing blanks in place. 0; -1 (03005) for a missing text.
int selTrimSpace(char* text, QevaMsgContext* ctx);
// Sum of the name's bytes modulo 1001.
int32_t selTagHash(const char* name, int32_t length);

#ifdef __cplusplus
}
#endif
