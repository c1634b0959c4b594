// Release of the search engine context and everything it holds.
#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaCom.h"
#include "qevasrc/qevaReturnCode.h"
#include "selsrc/selContext.h"

extern "C" int xmorv_FreeHandleSelect(SelectContext* context) {
    if (context == nullptr)
        return QEVA_ERR_GENERAL;
    qevaClearErrTrace(&context->msg);
    selFreeOptions(&context->options);
    selResetQuerySet(&context->queries);
    selFreeWorkMemory(&context->work, &context->msg);
    selFreePools(&context->work);
    // Closed only now because selFreeWorkMemory above still receives this message context; the
    // struct is deleted last, since each step before it works on one of its members.
    qevaMsgContextClose(&context->msg);
    delete context;
    return 0;
}
