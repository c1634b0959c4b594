// STAND-IN for the join engine's entries behind the Replace exports, until the join engine
// arrives and replaces this file: a join context (its message area inside it, the output line
// feed set) can be made and released, and every other entry reports an internal error (message
// 03005, code -1).
#include <cstdint>
#include <cstdlib>

#include "qevasrc/com/qevaCom.h"
#include "qevasrc/com/qevaEngine.h"
#include "qevasrc/com/qevaLibMsg.h"

struct ReplaceContext {
    int32_t lineFeedLength;
    char lineFeed[3];
    QevaMsgContext msg;
};

namespace {

constexpr const char* kModule = "..\\rplsrc\\com\\xmorv_ReplaceStandIn";

int NotBuilt(ReplaceContext* context, int line) {
    if (context == nullptr)
        return -1;
    qevaInternalErrMsg(&context->msg, kModule, line);
    context->msg.internalCode = -1;
    return -1;
}

} // namespace

extern "C" {

int xmorv_AllocHandleReplace(ReplaceContext** context, int32_t lineFeedMode, QevaLogFile* log) {
    if (context == nullptr)
        return -1;
    auto* made = static_cast<ReplaceContext*>(std::calloc(1, sizeof(ReplaceContext)));
    if (made == nullptr)
        return -3;
    int rc = qevaMsgContextOpen(&made->msg, "replace", log, "QevaAllocHandleReplace");
    if (rc != 0) {
        std::free(made);
        return rc;
    }
    made->lineFeed[0] = lineFeedMode == 1 ? '\r' : '\n';
    made->lineFeed[1] = lineFeedMode == 1 ? '\n' : '\0';
    made->lineFeedLength = lineFeedMode == 1 ? 2 : 1;
    *context = made;
    return 0;
}

int xmorv_FreeHandleReplace(ReplaceContext* context) {
    if (context == nullptr)
        return -1;
    qevaMsgContextClose(&context->msg);
    std::free(context);
    return 0;
}

int xmorv_InitReplace(ReplaceContext* context, const char*, const char*, const char*, const char*, const char*,
                      const char*, const char*, const char*, const char*, int32_t, const char*, const char*) {
    return NotBuilt(context, __LINE__);
}

int xmorv_ExecuteReplace(ReplaceContext* context) {
    return NotBuilt(context, __LINE__);
}

QevaMsgContext* rplGetMsgContext(ReplaceContext* context) {
    return context != nullptr ? &context->msg : nullptr;
}
int64_t rplGetMemUsage(const ReplaceContext*) {
    return -1;
}

} // extern "C"
