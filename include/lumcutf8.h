// UTF-8 character stepping of the engine (library lumcmfc_9000).
//
// The session library's result-table reader steps the texts of a UTF-8 result with these, and the
// output writers (LUM_C_9000) export LUMCCharNextUTF8 as a thin wrapper over lumc_CharNextUTF8 for
// their own callers, so nothing below the writers needs to import them.
//
// Neither function checks that the bytes are well-formed UTF-8: a character is its first byte and
// every continuation byte (binary 10xxxxxx) behind it, whatever they are. The caller bounds the scan
// (the stepping stops at a NUL only because NUL is not a continuation byte).
#pragma once

#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

// True when c is not a continuation byte (its top two bits are not binary 10), so a character may
// start there.
QV_EXPORT bool lumc_isutf8lead(unsigned char c);

// Null for a null p; otherwise the address after the character at p: p + 1, then past every following
// continuation byte.
QV_EXPORT const char* lumc_CharNextUTF8(const char* p);

#ifdef __cplusplus
}
#endif
