// The UTF-8 next-character step under the name the writers' callers know (library LUM_C_9000).
//
// The step itself lives in lumcmfc_9000 (lumcutf8.h), where the session's result-table reader uses it
// without importing the writers; LUM_C_9000 exports this thin wrapper. The lead-byte test
// lumc_isutf8lead is exported once, by lumcmfc_9000, which every user of the writers loads with them:
// a second definition here would interpose on the first.
#pragma once

#include "qv_export.h"

// Null for a null p; otherwise the address after the character at p: p + 1, then past every following
// continuation byte (binary 10xxxxxx). The bytes are not checked to be well-formed.
extern "C" QV_EXPORT const char* LUMCCharNextUTF8(const char* p);
