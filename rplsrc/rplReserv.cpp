/*
 * Thin C-callable wrappers that check some arguments themselves and leave the actual pool work to
 * the common ttlMemReserv functions.
 */
#include "rplsrc/rplReserv.h"

#include "qevasrc/qevaMemReserv.h"
#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"

namespace {

constexpr const char* kModule = "..\\rplsrc\\com\\rplReserv";

// The caller passes its own __LINE__, so the trace points at the check that failed, not at this
// helper. Without a context nothing is recorded, but the error code is still returned.
int ArgumentError(QevaMsgContext* ctx, const char* format, int line) {
    if (ctx != nullptr) {
        qevaAddErrTrace(ctx->errTrace, format, QEVA_ERR_GENERAL, kModule, line);
        qevaInternalErrMsg(ctx, kModule, line);
    }
    return QEVA_ERR_GENERAL;
}

} // namespace

extern "C" {

int rplMemReservInit(QevaMemReserv** pool, int32_t sizeKiB, int32_t fixed, QevaMsgContext* ctx) {
    // A non-null *pool is refused, so a pool already held there is not overwritten.
    if (pool == nullptr || *pool != nullptr) {
        return ArgumentError(ctx, "[ERR][%d],Argument error.[**vpReservInfo],File[%s(%d)]\n", __LINE__);
    }
    if (sizeKiB < 1) {
        return ArgumentError(ctx, "[ERR][%d],Argument error.[iReservSize],File[%s(%d)]\n", __LINE__);
    }
    return ttlMemReservInit(pool, sizeKiB, fixed, ctx);
}

int rplMemReservAddBlock(QevaMemReserv* pool, int32_t size, QevaMsgContext* ctx) {
    // &pool is the address of this function's own parameter: a pointer stored through it would not
    // reach the caller.
    return ttlMemReservExt(&pool, size, ctx);
}

void* rplMemReserv(QevaMemReserv* pool, int32_t size, QevaMsgContext* ctx) {
    if (pool == nullptr || size < 1)
        return nullptr;
    return ttlMemReserv(&pool, size, ctx);
}

int rplMemReservReset(QevaMemReserv* pool, QevaMsgContext* ctx) {
    return ttlMemReservReset(&pool, ctx);
}

int rplMemReservClear(QevaMemReserv** pool) {
    if (pool == nullptr || *pool == nullptr)
        return QEVA_ERR_GENERAL;
    ttlMemReservFree(pool);
    return 0;
}

} // extern "C"
