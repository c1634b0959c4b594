// Creation of the search engine context, and the frame's access to its message area.
#include <new>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaCom.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"
#include "selsrc/selContext.h"

extern "C" {

// Builds the context in steps, each failure undoing the earlier ones before its code is returned.
// The caller's pointer is written only on full success, so after an error it still holds its old
// value.
int xmorv_AllocHandleSelect(SelectContext** context, int32_t lineFeedMode, QevaLogFile* log) {
    if (context == nullptr)
        return QEVA_ERR_GENERAL;
    auto* made = new (std::nothrow) SelectContext;
    if (made == nullptr)
        return QEVA_ERR_MEMORY;
    int rc = qevaMsgContextOpen(&made->msg, "select", log, "QevaAllocHandleSelect");
    if (rc != 0) {
        delete made;
        return rc;
    }
    // Comes after the message context is opened, because the pools are given that context.
    rc = selCreatePools(&made->work, &made->msg);
    if (rc != 0) {
        qevaMsgContextClose(&made->msg);
        delete made;
        return rc;
    }
    made->lineFeedMode = lineFeedMode;
    *context = made;
    return 0;
}

// The result points inside the context, so it must not be used once the context is deleted.
QevaMsgContext* selGetMsgContext(SelectContext* context) {
    return context != nullptr ? &context->msg : nullptr;
}

} // extern "C"
