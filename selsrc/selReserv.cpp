#include "selsrc/selReserv.h"

#include <cstdint>

#include "qevasrc/qevaMemReserv.h"
#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaReturnCode.h"

// The search engine's pools are the common pools (qevasrc/qevaMemReserv.h) behind the
// search engine's own calling form: the pool itself instead of its holder, argument errors traced
// in this engine's words without a message, a reservation that fails silently, and clearing an
// empty pool as no work.

static_assert(int{SEL_RESERV_TABLE_STEP} == int{TTL_RESERV_TABLE_STEP} && int{SEL_RESERV_ALIGN} == int{TTL_RESERV_ALIGN},
              "one pool layout for every engine");

namespace {

constexpr const char* kModule = "..\\selsrc\\com\\selReserv";
constexpr int64_t kKiB = 1024;

QevaBuf* Trace(QevaMsgContext* ctx) { return ctx != nullptr ? ctx->errTrace : nullptr; }

}  // namespace

extern "C" {

int selMemReservInit(QevaMemReserv** pool, int32_t sizeKiB, int32_t fixed, QevaMsgContext* ctx) {
    if (pool == nullptr || *pool != nullptr) {
        qevaAddErrTrace(Trace(ctx), "[ERR][%d], Argument error.[**vpReservInfo], File[%s(%d)]\n", -1, kModule,
                        __LINE__);
        return -1;
    }
    if (sizeKiB < 1 || sizeKiB * kKiB > INT32_MAX) {
        qevaAddErrTrace(Trace(ctx), "[ERR][%d], Argument error.[iReservSize], File[%s(%d)]\n", -1, kModule, __LINE__);
        return -1;
    }
    return ttlMemReservInit(pool, sizeKiB, fixed, ctx);
}

int selMemReservExt(QevaMemReserv* pool, int32_t size, QevaMsgContext* ctx) {
    if (pool == nullptr) {
        qevaAddErrTrace(Trace(ctx), "[ERR][%d], Argument error.[**stpReservInfo], File[%s(%d)]\n", -1, kModule,
                        __LINE__);
        return -1;
    }
    return ttlMemReservExt(&pool, size, ctx);
}

void* selMemReserv(QevaMemReserv* pool, int32_t n) {
    if (pool == nullptr || n < 1) {
        return nullptr;
    }
    return ttlMemReserv(&pool, n, nullptr);
}

int selMemReservClear(QevaMemReserv* pool, QevaMsgContext* ctx) {
    if (pool == nullptr || pool->count == 0) {
        return 0;
    }
    return ttlMemReservReset(&pool, ctx);
}

void selMemReservFree(QevaMemReserv** pool) { ttlMemReservFree(pool); }

}  // extern "C"
