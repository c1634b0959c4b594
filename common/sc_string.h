// Multibyte-safe strings. Strings are bytes in the machine's ANSI code page and are walked
// character by character (code page 932: a lead byte 0x81-0x9F / 0xE0-0xFC takes the next byte as
// its trail; any other code page: one byte per character). Only single-byte characters are ever
// compared, changed or taken as separators, so the trail byte of a Shift_JIS character (0x5C, a
// letter) is never mistaken for a backslash or a letter. A lead byte before the end, or a bad
// trail byte, is an invalid sequence.
#pragma once

#include <stddef.h>

#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

// Upper / lower case of the single-byte ASCII letters in place; the number changed; 0 for "";
// -1 for NULL or when an invalid sequence stops the walk (the characters before it stay changed).
QV_EXPORT int SCstrToupper(char* s);
QV_EXPORT int SCstrTolower(char* s);
// Replaces every single-byte character `from` by `to`; results as SCstrToupper.
QV_EXPORT int SCstrReplace(char* s, int from, int to);
// First / last single-byte occurrence of c (c 0: the terminator); NULL when absent, for NULL or
// "", or when an invalid sequence comes first.
QV_EXPORT char* SCstrStrchr(const char* s, int c);
QV_EXPORT char* SCstrStrrchr(const char* s, int c);
// -1, 0, 1: single-byte characters compared upper-cased (ASCII), bytes as signed 8-bit values;
// of two characters of different length the shorter is smaller; then the shorter string.
QV_EXPORT int SCstrStricmp(const char* a, const char* b);
// As SCstrStricmp over at most n bytes (n 0: no limit).
QV_EXPORT int SCstrStrnicmp(const char* a, const char* b, size_t n);
// Cuts s to at most n bytes without splitting a character; n <= 0 gives ""; 0, -1 for NULL.
QV_EXPORT int SCstrTrim(char* s, int n);
// 1 for NULL or ""; 2 when all decimal digits (a leading "-" when at least 2 characters); else 0.
QV_EXPORT int SCstrisdigit(const char* s);
QV_EXPORT char* SCstrerror(int errnum);
QV_EXPORT int SCgetpid(void);
// A copy made with AR_opmalloc; NULL for NULL or when memory is short.
QV_EXPORT char* ALStrdup(const char* s);
// The longest beginning of s of at most n - 1 bytes that does not split a character, terminated;
// NULL s gives ""; nothing is written when n is 0.
QV_EXPORT char* ALStrTrimCopy(char* out, const char* s, size_t n);

#ifdef __cplusplus
}
#endif
