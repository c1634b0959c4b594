// Reservation pools of the search engine (QevaMemReserv, qevasrc/qevaMemReserv.h).
//
// A pool hands out memory from large blocks; nothing is freed one by one. Clearing keeps the first
// block (so the next run needs no new allocation) and shrinks the block table to 64 entries.
// Requests are rounded up to a multiple of 8 (a multiple of 4 that also keeps pointer-holding
// objects aligned on the 64-bit build). A request larger than the block size gets a block of
// exactly its size, which becomes current; the rest of the previous block is not used again.
// The pools are those of qevasrc/qevaMemReserv.h in the search engine's calling form.
#pragma once

#include <stdint.h>

#include "q7mzQeva.h"
#include "qevasrc/qevaMemReserv.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    SEL_RESERV_TABLE_STEP = 64,  // block table growth and size after a clear
    SEL_RESERV_ALIGN = 8
};

// Makes the pool and its first block of sizeKiB * 1024 bytes. *pool must be NULL (else -1) and
// the size at least 1 (else -1). 0; -3 memory.
int selMemReservInit(QevaMemReserv** pool, int32_t sizeKiB, int32_t fixed, QevaMsgContext* ctx);
// Adds a block of `size` bytes (0 = the standard size) and makes it current. 0; -1; -3.
int selMemReservExt(QevaMemReserv* pool, int32_t size, QevaMsgContext* ctx);
// `n` bytes (not zeroed), or NULL for n < 1, no pool, a fixed pool that is full, or memory short.
void* selMemReserv(QevaMemReserv* pool, int32_t n);
// Frees every block but the first and makes it current and empty. 0; -3 (03000) when the table
// cannot be shrunk (the pool keeps its old table).
int selMemReservClear(QevaMemReserv* pool, QevaMsgContext* ctx);
// Frees all blocks, the table and the head; *pool becomes NULL.
void selMemReservFree(QevaMemReserv** pool);

#ifdef __cplusplus
}
#endif
