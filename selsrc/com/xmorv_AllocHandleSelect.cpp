// Creation of the search engine context, and the frame's access to its message area.
#include <new>

#include "qevasrc/com/qevaBuf.h"
#include "qevasrc/com/qevaCom.h"
#include "qevasrc/com/qevaLibMsg.h"
#include "qevasrc/com/qevaReturnCode.h"
#include "selsrc/com/selContext.h"

extern "C" {

int xmorv_AllocHandleSelect(SelectContext** context, int32_t lineFeedMode, QevaLogFile* log) {
    if (context == nullptr)
        return QEVA_ERR_GENERAL;
    // The nothrow form turns a lack of memory into a return code instead of an exception leaving a
    // C function.
    auto* made = new (std::nothrow) SelectContext;
    if (made == nullptr)
        return QEVA_ERR_MEMORY;
    int rc = qevaMsgContextOpen(&made->msg, "select", log, "QevaAllocHandleSelect");
    if (rc != 0) {
        delete made;
        return rc;
    }
    rc = selCreatePools(&made->work, &made->msg);
    if (rc != 0) {
        // The message context is already open here, so it is closed before the object that holds
        // it is deleted.
        qevaMsgContextClose(&made->msg);
        delete made;
        return rc;
    }
    // The caller's pointer is written only after both steps have succeeded; a failure leaves it
    // unchanged.
    made->lineFeedMode = lineFeedMode;
    *context = made;
    return 0;
}

QevaMsgContext* selGetMsgContext(SelectContext* context) {
    return context != nullptr ? &context->msg : nullptr;
}

} // extern "C"
