/*
 * Gives the search operations their common bookkeeping: releasing options, measuring an
 * expression's memory, checking paths and state, and reporting failures. A failed check first sets
 * its catalogue message, then passes through selRefuse, which adds the trace line, and selFail,
 * which stores the code and returns it for the operation to hand on.
 */
#include "selsrc/selContext.h"

#include <cstdlib>
#include <cstring>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaComFunc.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"

void selFreeOptions(SelOptions* options) {
    std::free(options->skipText);
    // Resetting the whole record also clears the freed pointers, so a second call frees only null.
    std::free(options->logPath);
    *options = SelOptions{};
}

uint64_t selQueryShare(const SelQuery* q) {
    // A text of 10 bytes and an output path of 20 with no logic memory count as 10 + 20 + 98 = 128
    // bytes.
    return q->text.size() + q->outPath.size() + SEL_QUERY_RECORD_BYTES + static_cast<uint64_t>(q->logic.memory);
}

void selFileCheckMessage(SelectContext* c, int rc, const char* path, int32_t kind, const char* typeText, int32_t call,
                         int32_t err, const char* module, int line) {
    if (rc == -4)
        QevaLibLo_SetMessage(&c->msg, "05123", 3, path, typeText, qevaEngineName(&c->msg));
    else if (rc == -2)
        qevaSysCallErrMsg(&c->msg, kind, path, call, err);
    else
        qevaInternalErrMsg(&c->msg, module, line);
}

int selFail(SelectContext* c, int code) {
    c->msg.internalCode = code;
    return code;
}

int selRefuse(SelectContext* c, int code, const char* trace, const char* module, int line) {
    qevaAddErrTrace(c->msg.errTrace, trace, code, module, line);
    return selFail(c, code);
}

int selCheckPathForm(SelectContext* c, const char* path, const char* kindText, int code, const char* notFull,
                     const char* tooLong, const char* module, int line) {
    const int32_t length = static_cast<int32_t>(std::strlen(path));
    // The form is checked before the length, so a path that fails both is reported as 05121, not
    // 05125.
    if (qevaCheckFullPath(length, path) != 0) {
        QevaLibLo_SetMessage(&c->msg, "05121", 3, path, kindText, qevaEngineName(&c->msg));
        return selRefuse(c, code, notFull, module, line);
    }
    if (length > QEVA_MAX_PATH) {
        QevaLibLo_SetMessage(&c->msg, "05125", 3, path, kindText, qevaEngineName(&c->msg));
        return selRefuse(c, code, tooLong, module, line);
    }
    return 0;
}

int selCheckInitialized(SelectContext* c, const char* trace, const char* module, int line) {
    if (c->initialized != 0)
        return 0;
    QevaLibLo_SetMessage(&c->msg, "05003", 1, qevaEngineName(&c->msg));
    return selRefuse(c, QEVA_ERR_NOT_INITIALIZED, trace, module, line);
}
