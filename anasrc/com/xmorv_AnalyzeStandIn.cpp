// STAND-IN for the aggregation engine's entries behind the Analyze exports, until the engine's
// context and runs replace this file: an aggregation context (its message area at its start)
// can be made and released, and every other entry reports an internal error (03005, code -1).
#include <cstdint>
#include <cstdlib>

#include "qevasrc/com/qevaCom.h"
#include "qevasrc/com/qevaEngine.h"
#include "qevasrc/com/qevaLibMsg.h"

// `lineFeed` holds at most two characters, so it stays NUL-terminated in the zeroed block.
struct AnalyzeContext {
    QevaMsgContext msg;
    int32_t lineFeedMode;
    int32_t lineFeedLength;
    char lineFeed[4];
};

namespace {

constexpr const char* kModule = "..\\anasrc\\com\\xmorv_AnalyzeStandIn";

// The caller passes its own line, so the error trace points at the entry that was called. A null
// context has no message area, so it yields the code alone.
int NotBuilt(AnalyzeContext* context, int line) {
    if (context == nullptr) return -1;
    qevaInternalErrMsg(&context->msg, kModule, line);
    context->msg.internalCode = -1;
    return -1;
}

}  // namespace

extern "C" {

int xmorv_AllocHandleAnalyze(AnalyzeContext** context, int32_t lineFeedMode, QevaLogFile* log) {
    if (context == nullptr) return -1;
    auto* made = static_cast<AnalyzeContext*>(std::calloc(1, sizeof(AnalyzeContext)));
    if (made == nullptr) return -3;
    // The message area is opened before the context is handed out; if that fails, the block is
    // freed and `*context` is not written.
    int rc = qevaMsgContextOpen(&made->msg, "analyze", log, "QevaAllocHandleAnalyze");
    if (rc != 0) {
        std::free(made);
        return rc;
    }
    made->lineFeedMode = lineFeedMode;
    // Mode 1 gives CR LF with length 2; any other value gives a single LF with length 1.
    made->lineFeed[0] = lineFeedMode == 1 ? '\r' : '\n';
    made->lineFeed[1] = lineFeedMode == 1 ? '\n' : '\0';
    made->lineFeedLength = lineFeedMode == 1 ? 2 : 1;
    *context = made;
    return 0;
}

int xmorv_FreeHandleAnalyze(AnalyzeContext* context) {
    if (context == nullptr) return -1;
    // The message area lies inside the context, so it has to be closed before the block is freed.
    qevaMsgContextClose(&context->msg);
    std::free(context);
    return 0;
}

// The text arguments are unnamed and never read, so a call has no effect beyond the error it
// records.
int xmorv_GetAnalyze(AnalyzeContext* context, const char*, const char*, const char*, const char*, const char*,
                     const char*, const char*, const char*, const char*, const char*) {
    return NotBuilt(context, __LINE__);
}

int xmorv_GetAnalyze_DH(AnalyzeContext* context, const char*, const char*, const char*, const char*, const char*,
                        const char*, const char*, const char*, const char*, const char*) {
    return NotBuilt(context, __LINE__);
}

// Answers 0 whatever the context, in step with the setters below, which store nothing.
int iIsDHMode(const AnalyzeContext*) { return 0; }
int xmorv_SetWorkFolderAnalyze(AnalyzeContext* context, const char*) { return NotBuilt(context, __LINE__); }
int xmorv_SetDHBucketAnalyze(AnalyzeContext* context, int32_t) { return NotBuilt(context, __LINE__); }
int xmorv_SetDHThresholdAnalyze(AnalyzeContext* context, int32_t) { return NotBuilt(context, __LINE__); }

// The pointer leads into the context itself and is valid only until the context is freed.
QevaMsgContext* ttlGetMsgContext(AnalyzeContext* context) { return context != nullptr ? &context->msg : nullptr; }
// Negative, so it cannot be mistaken for a real size.
int64_t ttlGetMemUsage(const AnalyzeContext*) { return -1; }
void ttlOutMemUsagePhase(const AnalyzeContext*, uint64_t, const char*) {}

}  // extern "C"
