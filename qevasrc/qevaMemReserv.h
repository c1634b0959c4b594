// Reservation pools (QevaMemReserv) of the search, aggregation and join engines. The search engine
// calls them through selsrc/selReserv.h, the join engine through rplsrc/rplReserv.h.
//
// A pool hands out many small pieces from large blocks; pieces are never freed one by one, only
// the whole pool is reset or freed. Pieces are aligned to 8 bytes because they hold pointers
// (automaton states, output lists). A piece larger than the block size gets a block of exactly
// its size, which becomes current; the unused rest of the previous block is not used again.
//
// Misuse (no pool, a size below 1, a second initialisation) is an internal contradiction: 03005
// and -1 (or NULL). Memory shortage: 03000 and -3 (or NULL). A full fixed pool gives NULL without
// a message: its callers treat that as "no room" and carry on.
//
// ttlMemReservSize reports the 32-bit build's figure on every build: 40 for the head, 4 per slot
// of the block table, plus the bytes of the blocks. The search engine's figures depend on it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "q7mzQeva.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QevaMemReserv {
    int32_t blockSize;  // standard block size in bytes (KiB given at set-up times 1024)
    int32_t fixed;      // 1 = never add a block
    int32_t capacity;   // entries of the block table
    int32_t count;      // blocks in use
    char** blocks;      // block table; grows by 64 entries, new entries zeroed
    char* current;      // free part of the newest block: [current, end)
    char* end;
    int32_t hugePages;  // 1 = later blocks of 2 MB and more are backed by huge pages (qevaBigAlloc)
    int64_t total;      // bytes of all blocks
} QevaMemReserv;

enum {
    TTL_RESERV_TABLE_STEP = 64, // block table growth, and its size after a reset
    TTL_RESERV_ALIGN = 8,       // alignment of every piece
    TTL_RESERV_HEAD_BYTES = 40, // size figure of the head
    TTL_RESERV_SLOT_BYTES = 4   // size figure of one block-table slot
};

// Makes the pool with its first block of kiloBytes * 1024 bytes in *holder, which must be empty.
// 0; -1 (03005) holder not empty or kiloBytes < 1; -3 (03000).
int ttlMemReservInit(QevaMemReserv** holder, int32_t kiloBytes, int32_t fixed, QevaMsgContext* ctx);
// Adds a block of `size` bytes (the block size when size < 1) and makes it current. 0; -1; -3.
int ttlMemReservExt(QevaMemReserv** holder, int32_t size, QevaMsgContext* ctx);
// A piece of at least `size` bytes, 8-byte aligned; NULL as described above.
void* ttlMemReserv(QevaMemReserv** holder, int32_t size, QevaMsgContext* ctx);
// Keeps only the first block, emptied; the block table shrinks to 64 slots. 0; -1; -3.
int ttlMemReservReset(QevaMemReserv** holder, QevaMsgContext* ctx);
// Frees the blocks, the table and the head; the holder becomes empty. NULL is allowed.
void ttlMemReservFree(QevaMemReserv** holder);
// The piece ttlMemReserv gives while it fits the current block, cut in line for callers that take
// several a record; NULL where it does not fit (ttlMemReserv then adds a block or reports).
static inline void* ttlMemReservInCurrent(QevaMemReserv* pool, int64_t size) {
    if (pool == NULL || size < 1 || size > INT32_MAX - TTL_RESERV_ALIGN || pool->current == NULL)
        return NULL;
    const int64_t bytes = (size + TTL_RESERV_ALIGN - 1) / TTL_RESERV_ALIGN * TTL_RESERV_ALIGN;
    if (pool->end - pool->current < bytes)
        return NULL;
    void* piece = pool->current;
    pool->current += bytes;
    return piece;
}
// ttlMemReservReset of a pool that holds its first block alone in a table of at most the reset
// size, done in line: 1; 0 for any other pool, which ttlMemReservReset empties.
static inline int ttlMemReservResetFirstBlock(QevaMemReserv* pool) {
    if (pool == NULL || pool->count != 1 || pool->capacity > TTL_RESERV_TABLE_STEP)
        return 0;
    pool->current = pool->blocks[0];
    pool->end = pool->blocks[0] + pool->blockSize;
    pool->total = pool->blockSize;
    return 1;
}
// 40 + 4 x table slots + block bytes; 0 for a missing pool. Changes nothing.
int64_t ttlMemReservSize(const QevaMemReserv* pool);
// The size figure a pool reaches for a sequence of pieces, worked out without their memory: for a
// run that keeps the figure of a structure it has no need to build.
typedef struct QevaMemTally {
    int32_t blockSize;
    int32_t capacity; // block-table slots
    int32_t count;    // blocks
    int64_t left;     // free bytes of the newest block
    int64_t total;    // bytes of all blocks
} QevaMemTally;

// As ttlMemReservInit: the first block of kiloBytes * 1024 bytes.
void ttlMemTallyInit(QevaMemTally* tally, int32_t kiloBytes);
// As ttlMemReserv for a piece of `size` bytes (at least 1).
void ttlMemTallyPiece(QevaMemTally* tally, int32_t size);
// As ttlMemReservSize.
int64_t ttlMemTallySize(const QevaMemTally* tally);

// Blocks added from now on come from qevaBigAlloc: for pools that grow to hundreds of megabytes.
// The size figure stays that of the blocks asked for.
void ttlMemReservUseHugePages(QevaMemReserv* pool);

// Memory of `bytes` for a large table or block, freed with free(): from 2 MB up it starts on a
// huge-page boundary, and it is backed by huge pages where the system offers them (smaller pieces
// from 256 KB up as far as their neighbours allow), since the first touch of each small page costs
// more than the work done in it. NULL when short.
void* qevaBigAlloc(size_t bytes);

#ifdef __cplusplus
}
#endif
