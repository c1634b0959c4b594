/*
 * Hands out small pieces by moving a pointer through large blocks, and adds a block when the
 * current one has no room. Init, Ext and the piece call all add blocks through one helper, which
 * alone grows the block table. The tally functions repeat the same arithmetic without taking
 * memory, so both sides share the rounding, block-size and table-growth helpers; a change made to
 * one side only would let the two size figures drift apart. Failures go through two reporting
 * helpers whose return value the callers can pass on.
 */
#include "qevasrc/qevaMemReserv.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"

namespace {

constexpr const char* kModule = "..\\anasrc\\com\\t_reserv";
constexpr int64_t kKiloByte = 1024;

QevaBuf* Trace(QevaMsgContext* ctx) {
    return ctx != nullptr ? ctx->errTrace : nullptr;
}

int Contradiction(QevaMsgContext* ctx, int line) {
    qevaAddErrTrace(Trace(ctx), "[ERR][%d],Logical contradiction was generated in the library,File[%s(%d)]\n",
                    QEVA_ERR_GENERAL, kModule, line);
    if (ctx != nullptr)
        qevaInternalErrMsg(ctx, kModule, line);
    return QEVA_ERR_GENERAL;
}

int MemoryShort(QevaMsgContext* ctx, const char* call, int line) {
    // errno is saved before any other call can overwrite it.
    int saved = errno;
    if (ctx == nullptr)
        return QEVA_ERR_MEMORY;
    return qevaMemoryShortMsg(ctx, call, saved, kModule, line);
}

// The piece sizes, block sizes, table growth and size figure that pools and tallies share.
int32_t PieceBytes(int32_t size) {
    // Rounds up to a multiple of 8: 13 becomes 16, and 16 stays 16. ttlMemReserv bounds the size
    // first, so that the addition cannot overflow.
    return (size + TTL_RESERV_ALIGN - 1) / TTL_RESERV_ALIGN * TTL_RESERV_ALIGN;
}
int32_t NewBlockBytes(int32_t blockSize, int32_t pieceBytes) {
    return pieceBytes > blockSize ? pieceBytes : blockSize;
}
int32_t GrownTable(int32_t capacity, int32_t count) {
    return count == capacity ? capacity + TTL_RESERV_TABLE_STEP : capacity;
}
int64_t SizeFigure(int32_t capacity, int64_t total) {
    // A pool of one 1 KiB block counts 40 + 4 * 64 + 1024 = 1320 bytes, whatever the real pointer
    // size is.
    return TTL_RESERV_HEAD_BYTES + int64_t{TTL_RESERV_SLOT_BYTES} * capacity + total;
}

// Adds a block to an existing pool; the common step of Init, Ext and Reserv.
int AddBlock(QevaMemReserv* pool, int32_t size, QevaMsgContext* ctx) {
    int32_t bytes = size > 0 ? size : pool->blockSize;
    if (pool->count == pool->capacity) {
        int32_t capacity = GrownTable(pool->capacity, pool->count);
        // On a new pool the table is NULL and realloc acts as malloc. The result is kept apart
        // until it is checked, so a failure leaves the pool with its old table.
        auto** table = static_cast<char**>(std::realloc(pool->blocks, sizeof(char*) * static_cast<size_t>(capacity)));
        if (table == nullptr)
            return MemoryShort(ctx, "realloc", __LINE__);
        std::memset(table + pool->capacity, 0, sizeof(char*) * TTL_RESERV_TABLE_STEP);
        pool->blocks = table;
        pool->capacity = capacity;
    }
    char* block = static_cast<char*>(pool->hugePages == 1 ? qevaBigAlloc(static_cast<size_t>(bytes))
                                                          : std::malloc(static_cast<size_t>(bytes)));
    if (block == nullptr)
        return MemoryShort(ctx, "malloc", __LINE__);
    // The pool takes the block only once it exists, so a failed allocation leaves count, current
    // and total as they were.
    pool->blocks[pool->count++] = block;
    pool->current = block;
    pool->end = block + bytes;
    pool->total += bytes;
    return 0;
}

} // namespace

extern "C" {

int ttlMemReservInit(QevaMemReserv** holder, int32_t kiloBytes, int32_t fixed, QevaMsgContext* ctx) {
    // The product is 64-bit, so the limit test itself cannot overflow: 2097151 KiB passes, 2097152
    // KiB is one byte too many.
    if (holder == nullptr || *holder != nullptr || kiloBytes < 1 || kiloBytes * kKiloByte > INT32_MAX) {
        return Contradiction(ctx, __LINE__);
    }
    auto* pool = static_cast<QevaMemReserv*>(std::calloc(1, sizeof(QevaMemReserv)));
    if (pool == nullptr)
        return MemoryShort(ctx, "malloc", __LINE__);
    pool->blockSize = static_cast<int32_t>(kiloBytes * kKiloByte);
    pool->fixed = fixed;
    // The head is zeroed, so hugePages is 0 and the first block comes from malloc. AddBlock does
    // not look at fixed, so a fixed pool gets this block too.
    int rc = AddBlock(pool, 0, ctx);
    if (rc != 0) {
        ttlMemReservFree(&pool);
        return rc;
    }
    *holder = pool;
    return 0;
}

int ttlMemReservExt(QevaMemReserv** holder, int32_t size, QevaMsgContext* ctx) {
    if (holder == nullptr || *holder == nullptr)
        return Contradiction(ctx, __LINE__);
    return AddBlock(*holder, size, ctx);
}

void* ttlMemReserv(QevaMemReserv** holder, int32_t size, QevaMsgContext* ctx) {
    if (holder == nullptr || *holder == nullptr || size < 1 || size > INT32_MAX - TTL_RESERV_ALIGN) {
        Contradiction(ctx, __LINE__);
        return nullptr;
    }
    QevaMemReserv* pool = *holder;
    if (void* piece = ttlMemReservInCurrent(pool, size); piece != nullptr)
        return piece;
    if (pool->fixed == 1)
        return nullptr;
    const int32_t bytes = PieceBytes(size);
    // With 1024-byte blocks, a request of 3001 bytes is rounded to 3008 and gets a block of 3008
    // bytes, while one of 100 gets a standard block.
    int rc = AddBlock(pool, NewBlockBytes(pool->blockSize, bytes), ctx);
    if (rc != 0) {
        qevaAddErrTrace(Trace(ctx), "[ERR][%d],ttlMemReservExt error,File[%s(%d)]\n", rc, kModule, __LINE__);
        return nullptr;
    }
    // The new block is at least as large as the piece, so no second room check is needed.
    void* piece = pool->current;
    pool->current += bytes;
    return piece;
}

int ttlMemReservReset(QevaMemReserv** holder, QevaMsgContext* ctx) {
    if (holder == nullptr || *holder == nullptr || (*holder)->count < 1)
        return Contradiction(ctx, __LINE__);
    QevaMemReserv* pool = *holder;
    if (ttlMemReservResetFirstBlock(pool))
        return 0;
    for (int32_t i = 1; i < pool->count; ++i) {
        std::free(pool->blocks[i]);
        pool->blocks[i] = nullptr;
    }
    pool->count = 1;
    pool->current = pool->blocks[0];
    // The first block has the standard size because Init asks for it with size 0.
    pool->end = pool->blocks[0] + pool->blockSize;
    pool->total = pool->blockSize;
    if (pool->capacity > TTL_RESERV_TABLE_STEP) {
        // The pool is already emptied here, so a failure to shrink the table returns an error but
        // leaves a usable pool with the larger table and size figure.
        auto** table = static_cast<char**>(std::realloc(pool->blocks, sizeof(char*) * TTL_RESERV_TABLE_STEP));
        if (table == nullptr)
            return MemoryShort(ctx, "realloc", __LINE__); // the old table stays usable
        pool->blocks = table;
        pool->capacity = TTL_RESERV_TABLE_STEP;
    }
    return 0;
}

void ttlMemReservFree(QevaMemReserv** holder) {
    if (holder == nullptr || *holder == nullptr)
        return;
    QevaMemReserv* pool = *holder;
    for (int32_t i = 0; i < pool->count; ++i)
        std::free(pool->blocks[i]);
    std::free(pool->blocks);
    std::free(pool);
    *holder = nullptr;
}

int64_t ttlMemReservSize(const QevaMemReserv* pool) {
    if (pool == nullptr)
        return 0;
    return SizeFigure(pool->capacity, pool->total);
}

void ttlMemTallyInit(QevaMemTally* tally, int32_t kiloBytes) {
    const auto bytes = static_cast<int32_t>(kiloBytes * kKiloByte);
    *tally = QevaMemTally{bytes, TTL_RESERV_TABLE_STEP, 1, bytes, bytes};
}

void ttlMemTallyPiece(QevaMemTally* tally, int32_t size) {
    const int32_t bytes = PieceBytes(size);
    // With 1 KiB blocks, a piece of 1000 leaves 24 bytes; a piece of 30 needs 32, so a second
    // block is counted, total becomes 2048 and left 992.
    if (tally->left < bytes) {
        const int32_t block = NewBlockBytes(tally->blockSize, bytes);
        // Must come before the count goes up, as in AddBlock: the table grows to 128 slots when
        // the 65th block is added.
        tally->capacity = GrownTable(tally->capacity, tally->count);
        ++tally->count;
        tally->total += block;
        tally->left = block;
    }
    tally->left -= bytes;
}

int64_t ttlMemTallySize(const QevaMemTally* tally) {
    return SizeFigure(tally->capacity, tally->total);
}

void ttlMemReservUseHugePages(QevaMemReserv* pool) {
    if (pool != nullptr)
        pool->hugePages = 1;
}

void* qevaBigAlloc(size_t bytes) {
    constexpr size_t kHuge = size_t{2} << 20;
    constexpr size_t kPage = 4096;
    if (bytes < kHuge) {
        // A smaller piece is a mapping of its own (glibc maps pieces from 128 KB up); neighbouring
        // mappings with the same advice merge, so their huge-page-sized stretches are backed too.
        void* p = std::malloc(bytes);
        if (p != nullptr && bytes >= 64 * kPage) {
            // madvise needs a page-aligned start, so the start is rounded up and the end down; the
            // advice then covers only whole pages inside the piece.
            const uintptr_t start = (reinterpret_cast<uintptr_t>(p) + kPage - 1) & ~uintptr_t{kPage - 1};
            const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~uintptr_t{kPage - 1};
            madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
        }
        return p;
    }
    if (bytes > SIZE_MAX - kHuge)
        return nullptr;
    // aligned_alloc is given a multiple of the alignment: 3 MB becomes 4 MB. The test above keeps
    // this addition from wrapping.
    const size_t rounded = (bytes + kHuge - 1) & ~(kHuge - 1);
    void* p = std::aligned_alloc(kHuge, rounded);
    // Only advice: without huge pages the memory is as good.
    if (p != nullptr)
        madvise(p, rounded, MADV_HUGEPAGE);
    return p;
}

} // extern "C"
