/*
 * Hands out memory piece by piece from larger blocks by moving a pointer forward, so a single
 * piece is not released on its own. A pool begins with selMemReservInit, which gets its first
 * block through selMemReservExt; selMemReserv adds blocks the same way when the current one is too
 * short. selMemReservClear goes back to the first block for reuse and selMemReservFree releases
 * the whole pool, so pieces handed out earlier must not be used after either call.
 */
#include "selsrc/com/selReserv.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "qevasrc/com/qevaBuf.h"
#include "qevasrc/com/qevaLibMsg.h"
#include "qevasrc/com/qevaReturnCode.h"

namespace {

constexpr const char* kModule = "..\\selsrc\\com\\selReserv";
constexpr int64_t kKiB = 1024;

QevaBuf* Trace(QevaMsgContext* ctx) { return ctx != nullptr ? ctx->errTrace : nullptr; }

int MemoryShort(QevaMsgContext* ctx, const char* call, int line) {
    return qevaMemoryShortMsg(ctx, call, errno, kModule, line);
}

}  // namespace

extern "C" {

int selMemReservInit(QevaMemReserv** pool, int32_t sizeKiB, int32_t fixed, QevaMsgContext* ctx) {
    if (pool == nullptr || *pool != nullptr) {
        qevaAddErrTrace(Trace(ctx), "[ERR][%d], Argument error.[**vpReservInfo], File[%s(%d)]\n", -1, kModule,
                        __LINE__);
        return -1;
    }
    // kKiB is 64 bits wide, so the product cannot overflow before the comparison: 2097151 KiB
    // passes, while 2097152 KiB is one byte over INT32_MAX and is refused.
    if (sizeKiB < 1 || sizeKiB * kKiB > INT32_MAX) {
        qevaAddErrTrace(Trace(ctx), "[ERR][%d], Argument error.[iReservSize], File[%s(%d)]\n", -1, kModule, __LINE__);
        return -1;
    }
    auto* head = static_cast<QevaMemReserv*>(std::calloc(1, sizeof(QevaMemReserv)));
    if (head == nullptr) {
        return MemoryShort(ctx, "malloc", __LINE__);
    }
    head->blockSize = static_cast<int32_t>(sizeKiB * kKiB);
    head->fixed = fixed;
    // Size 0 asks for a block of blockSize bytes; selMemReservClear relies on the first block
    // having that length.
    int rc = selMemReservExt(head, 0, ctx);
    if (rc != 0) {
        selMemReservFree(&head);
        return rc;
    }
    *pool = head;
    return 0;
}

int selMemReservExt(QevaMemReserv* pool, int32_t size, QevaMsgContext* ctx) {
    if (pool == nullptr) {
        qevaAddErrTrace(Trace(ctx), "[ERR][%d], Argument error.[**stpReservInfo], File[%s(%d)]\n", -1, kModule,
                        __LINE__);
        return -1;
    }
    int32_t bytes = size > 0 ? size : pool->blockSize;
    if (pool->count == pool->capacity) {
        int32_t capacity = pool->capacity + SEL_RESERV_TABLE_STEP;
        // The result goes to a separate pointer because a failed realloc leaves the old table
        // valid, and the pool still needs it to free its blocks.
        auto** table = static_cast<char**>(std::realloc(pool->blocks, sizeof(char*) * static_cast<size_t>(capacity)));
        if (table == nullptr) {
            return MemoryShort(ctx, "realloc", __LINE__);
        }
        std::memset(table + pool->capacity, 0, sizeof(char*) * SEL_RESERV_TABLE_STEP);
        pool->blocks = table;
        pool->capacity = capacity;
    }
    char* block = static_cast<char*>(std::malloc(static_cast<size_t>(bytes)));
    if (block == nullptr) {
        return MemoryShort(ctx, "malloc", __LINE__);
    }
    pool->blocks[pool->count++] = block;
    // Pieces now come from the new block; the unused rest of the previous one is given up.
    pool->current = block;
    pool->end = block + bytes;
    pool->total += bytes;
    return 0;
}

void* selMemReserv(QevaMemReserv* pool, int32_t n) {
    // The upper bound keeps the rounding below from overflowing. A request of SEL_RESERV_ALIGN + 1
    // bytes takes up two alignment units.
    if (pool == nullptr || n < 1 || n > INT32_MAX - SEL_RESERV_ALIGN) {
        return nullptr;
    }
    int32_t size = (n + SEL_RESERV_ALIGN - 1) / SEL_RESERV_ALIGN * SEL_RESERV_ALIGN;
    if (pool->current == nullptr || pool->end - pool->current < size) {
        if (pool->fixed == 1) {
            return nullptr;
        }
        // A request longer than blockSize gets a block of exactly its rounded size. No message
        // context is passed on, so the caller learns of a failure only by the null result and has
        // to report it.
        if (selMemReservExt(pool, size > pool->blockSize ? size : 0, nullptr) != 0) {
            return nullptr;
        }
    }
    void* p = pool->current;
    pool->current += size;
    return p;
}

int selMemReservClear(QevaMemReserv* pool, QevaMsgContext* ctx) {
    if (pool == nullptr || pool->count == 0) {
        return 0;
    }
    for (int32_t i = 1; i < pool->count; ++i) {
        std::free(pool->blocks[i]);
        pool->blocks[i] = nullptr;
    }
    pool->count = 1;
    if (pool->capacity > SEL_RESERV_TABLE_STEP) {
        auto** table = static_cast<char**>(std::realloc(pool->blocks, sizeof(char*) * SEL_RESERV_TABLE_STEP));
        if (table == nullptr) {
            return MemoryShort(ctx, "realloc", __LINE__);
        }
        pool->blocks = table;
        pool->capacity = SEL_RESERV_TABLE_STEP;
    }
    pool->current = pool->blocks[0];
    pool->end = pool->blocks[0] + pool->blockSize;
    pool->total = pool->blockSize;
    return 0;
}

void selMemReservFree(QevaMemReserv** pool) {
    if (pool == nullptr || *pool == nullptr) {
        return;
    }
    for (int32_t i = 0; i < (*pool)->count; ++i) {
        std::free((*pool)->blocks[i]);
    }
    std::free((*pool)->blocks);
    std::free(*pool);
    *pool = nullptr;
}

}  // extern "C"
