// Reservation pools of the join engine: the common pools (qevasrc/qevaMemReserv.h)
// under the join's own names and trace texts. Differences: a missing pool or a size below 1 in
// rplMemReserv gives NULL without a message, and rplMemReservClear reports a missing pool with -1.
// The join computes its memory figure itself, so there is no size query here.
#pragma once

#include <stdint.h>

#include "q7mzQeva.h"
#include "qevasrc/qevaMemReserv.h"

#ifdef __cplusplus
extern "C" {
#endif

// 0; -1 (03005) *pool not empty or sizeKiB < 1; -3 (03000).
int rplMemReservInit(QevaMemReserv** pool, int32_t sizeKiB, int32_t fixed, QevaMsgContext* ctx);
// Adds a block of `size` bytes (the block size when size < 1). 0; -1; -3.
int rplMemReservAddBlock(QevaMemReserv* pool, int32_t size, QevaMsgContext* ctx);
// A piece of at least `size` bytes (8-byte aligned), or NULL.
void* rplMemReserv(QevaMemReserv* pool, int32_t size, QevaMsgContext* ctx);
// Keeps only the first block, emptied. 0; -1; -3.
int rplMemReservReset(QevaMemReserv* pool, QevaMsgContext* ctx);
// Frees the pool. 0; -1 for a missing pool.
int rplMemReservClear(QevaMemReserv** pool);

#ifdef __cplusplus
}
#endif
