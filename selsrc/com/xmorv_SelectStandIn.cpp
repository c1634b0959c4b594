// STAND-IN for the search engine's operations behind the Select exports. The search operations
// (one module per operation, xmorv_InitSelect and so on) replace this file whole; until then a
// search handle can be made and released, and every other operation reports an internal error
// (message 03005, code -1), so the export frame can be exercised end to end.
#include <cstdint>
#include <cstdlib>

#include "qevasrc/com/qevaCom.h"
#include "qevasrc/com/qevaEngine.h"
#include "qevasrc/com/qevaLibMsg.h"

struct SelectContext {
    int32_t lineFeedMode;
    QevaMsgContext msg;
};

namespace {

constexpr const char* kModule = "..\\selsrc\\com\\xmorv_SelectStandIn";

int NotBuilt(SelectContext* context, int line) {
    if (context == nullptr)
        return -1;
    qevaInternalErrMsg(&context->msg, kModule, line);
    context->msg.internalCode = -1;
    return -1;
}

} // namespace

extern "C" {

int xmorv_AllocHandleSelect(SelectContext** context, int32_t lineFeedMode, QevaLogFile* log) {
    if (context == nullptr)
        return -1;
    auto* made = static_cast<SelectContext*>(std::calloc(1, sizeof(SelectContext)));
    if (made == nullptr)
        return -3;
    int rc = qevaMsgContextOpen(&made->msg, "select", log, "QevaAllocHandleSelect");
    if (rc != 0) {
        std::free(made);
        return rc;
    }
    made->lineFeedMode = lineFeedMode;
    *context = made;
    return 0;
}

int xmorv_FreeHandleSelect(SelectContext* context) {
    if (context == nullptr)
        return -1;
    qevaMsgContextClose(&context->msg);
    std::free(context);
    return 0;
}

int xmorv_InitSelect(SelectContext* context, const char*, const char*, const char*, const char*, int32_t, int32_t,
                     const char*, const char*, const char*, const char*) {
    return NotBuilt(context, __LINE__);
}

int xmorv_AddQuerySelect(SelectContext* context, const char*, int32_t, const char*, const char*, const char*,
                         const char*) {
    return NotBuilt(context, __LINE__);
}

int xmorv_DeleteQuerySelect(SelectContext* context, int32_t) {
    return NotBuilt(context, __LINE__);
}
int xmorv_SetSchemaSelect(SelectContext* context, int32_t, const char*) {
    return NotBuilt(context, __LINE__);
}
int xmorv_SetDataSelect(SelectContext* context, int32_t, const char* const*) {
    return NotBuilt(context, __LINE__);
}
int xmorv_ExecuteSelect(SelectContext* context) {
    return NotBuilt(context, __LINE__);
}

QevaMsgContext* selGetMsgContext(SelectContext* context) {
    return context != nullptr ? &context->msg : nullptr;
}
int64_t selGetMemUsage(const SelectContext*) {
    return -1;
}
int32_t selGetOutputCount(const SelectContext*) {
    return 0;
}
int selGetOutputResult(const SelectContext*, int32_t, int32_t*, int32_t*) {
    return -1;
}
void selFreeRunWorkMemory(SelectContext*) {}

} // extern "C"
