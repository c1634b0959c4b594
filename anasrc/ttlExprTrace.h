// Failure reporting shared by the expression modules: one error-trace line naming the failing rule
// and the module, and the memory-shortage message.
#pragma once

#include <cerrno>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"

inline void ttlExprTrace(QevaMsgContext* ctx, const char* module, int rc, const char* text, int line) {
    qevaAddErrTrace(ctx ? ctx->errTrace : nullptr, "[ERR][%d],%s,File[%s(%d)]\n", rc, text, module, line);
}

// 03000 for a failed allocation; returns -3.
inline int ttlExprMemory(QevaMsgContext* ctx, const char* module, int line) {
    qevaMemoryShortMsg(ctx, "malloc", errno, module, line);
    return QEVA_ERR_MEMORY;
}
