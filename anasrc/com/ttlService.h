// Aggregation-engine services that the common layer and the search engine share.
#pragma once

#include <stdint.h>

#include "qevasrc/com/qevaMemReserv.h"

#ifdef __cplusplus
extern "C" {
#endif

// Byte length of the character that starts at `p` in character code `code` (0 UTF-8, 1 Shift-JIS,
// 2 EUC; any other code 1). Looks at the first byte only. The lead-byte classes are the engine's
// own (UTF-8 two-byte leads from 0xAC, Shift-JIS 0x80-0x9F and 0xE0-0xFF): automata, counts and
// checks depend on them, so they must not be "corrected".
int ttlGetCharLength(int32_t code, const char* p);

// Bytes held by a pool as a 64-bit count: 40 for the head, 4 per entry of the block table and the
// total of the blocks; 0 for a missing pool. The figure keeps the 32-bit build's head and pointer
// sizes on purpose: it is reported, and must not change with the build.
int64_t ttlMemReservSize(const QevaMemReserv* pool);

#ifdef __cplusplus
}
#endif
