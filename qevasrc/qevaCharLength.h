// The character-length rule of the query engine: every parser, automaton, count and check of the
// common layer and of the search, aggregation and join engines steps over characters by it.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Character codes of the engines. QEVA_CODE_BYTES walks every byte as one character: the code of
// file names on a machine whose ANSI code page is none of the three.
enum { QEVA_CODE_UTF8 = 0, QEVA_CODE_SJIS = 1, QEVA_CODE_EUC = 2, QEVA_CODE_BYTES = 9 };

// Byte length of the character that starts at `p` in character code `code` (0 UTF-8, 1 Shift-JIS,
// 2 EUC; any other code 1). Looks at the first byte only:
//   UTF-8      0xAC-0xDF 2, 0xE0-0xEF 3, 0xF0-0xF7 4, every other byte 1;
//   Shift-JIS  0x80-0x9F and 0xE0-0xFF 2, others 1;
//   EUC        0xA1-0xFE and 0x8E 2, 0x8F 3, others 1.
// These lead-byte classes are the engine's own (UTF-8 two-byte leads from 0xAC, not 0xC0): every
// parser, automaton, count and check of the engines steps by them, so they must not be "corrected".
int ttlGetCharLength(int32_t code, const char* p);

// The same rule for a writer that pastes text into what an engine reads, with a limit: the length
// of the character at `p` when it is a whole character of `code` before `limit`, 0 otherwise. In
// UTF-8 a whole character is a byte below 0x80, or a lead byte followed by as many bytes of
// 0x80-0xBF as its length asks (a byte above 0x7F of length 1 begins none); in any other code one
// that ends before `limit`. Only looks at bytes in [p..limit-1].
int ttlGetCharLengthWithin(int32_t code, const char* p, const char* limit);

#ifdef __cplusplus
}
#endif
