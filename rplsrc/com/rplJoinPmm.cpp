// Token automata of a join run (see rplJoinPmm.h).
#include "rplsrc/com/rplJoinPmm.h"

#include <cerrno>
#include <cstdlib>

#include "anasrc/com/t_make_pmm.h"
#include "anasrc/com/ttlConvOut.h"
#include "qevasrc/com/qevaBuf.h"
#include "qevasrc/com/qevaLibMsg.h"

namespace {

constexpr const char* kModule = "..\\rplsrc\\com\\rplJoinPmm";

} // namespace

// Has to run before the files are read: the readers take their start state from w->csv.
int rplMakeCsvAutomaton(ReplaceContext* context) {
    JoinWork* w = context->work.get();
    int rc = ttlMakeCsvAutomaton(&w->csv, context->settings.characterCode, &w->tokenPool, &context->msg);
    if (rc != 0)
        qevaAddErrTrace(context->msg.errTrace, "[ERR][%d],rplMakeCsvAutomaton error,File[%s(%d)]\n", rc, kModule,
                        __LINE__);
    return rc;
}

// Fills w->conv through the shared builder, then makes sure that its conversion buffer has at
// least RPL_CONV_BUFFER_SIZE bytes.
int rplMakeOutSigma(ReplaceContext* context) {
    JoinWork* w = context->work.get();
    int rc = ttlBuildConvOut(&w->conv, QEVA_OUT_CSV, context->settings.characterCode, context->settings.errorTextValue,
                             &context->msg);
    if (rc != 0) {
        qevaAddErrTrace(context->msg.errTrace, "[ERR][%d],rplMakeOutSigma error,File[%s(%d)]\n", rc, kModule, __LINE__);
        return rc;
    }
    // A buffer that is already large enough is kept, never shrunk.
    if (w->conv.convBufferSize >= RPL_CONV_BUFFER_SIZE)
        return 0;
    // The result goes into a separate pointer because a failed realloc leaves the old block
    // allocated; w->conv still holds that block and its true size then.
    auto* buffer = static_cast<char*>(std::realloc(w->conv.convBuffer, RPL_CONV_BUFFER_SIZE));
    if (buffer == nullptr)
        return qevaMemoryShortMsg(&context->msg, "realloc", errno, kModule, __LINE__);
    w->conv.convBuffer = buffer;
    w->conv.convBufferSize = RPL_CONV_BUFFER_SIZE;
    return 0;
}
