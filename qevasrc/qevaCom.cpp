// The calling frame of every export and the query exports (QevaGetErrorMessage ... QevaGetMemoryUsage).
//
// Invariant: a handle that passed qevaHandleIsValid has its message context, error trace and
// memory record; every step below may rely on them. The handle is never used after its word
// became "qeva".
#include "qevasrc/qevaCom.h"

#include <cstdlib>
#include <cstring>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaComFunc.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaLogOut.h"
#include "qevasrc/qevaReturnCode.h"

namespace {

constexpr const char* kModule = "..\\qevasrc\\com\\qevaCom";
// Four characters without a NUL, so they are compared and copied by size and never as strings.
constexpr char kValidWord[4] = {'Q', 'E', 'V', 'A'};
// Differs from the valid word in every byte, so a handle marked with it fails qevaHandleIsValid.
constexpr char kFreedWord[4] = {'q', 'e', 'v', 'a'};
constexpr const char* kSeparator = "-----------------------------------------------"; // 47 dashes
constexpr int64_t kMegabyte = 1048576;
constexpr int32_t kMaxMessageId = 99999;

QevaLogFile* Log(QevaHandle* h) {
    return &h->logFile;
}

// The engine name of the handle's own message area, for the last argument of every message.
const char* Engine(const QevaHandle* h) {
    return qevaEngineName(h->msgContext);
}

// The end lines of every export: the elapsed time of an Execute, then the normal or abnormal end.
void EndLines(QevaHandle* h, const char* api, bool execute, bool normal) {
    if (execute) {
        h->endTicks = qevaGetTickCount();
        // A start of 0 means that no start was marked, and no time is logged. Both ticks are
        // cleared afterwards so that a later call cannot measure from an old start.
        if (h->startTicks != 0) {
            qevaOpelogOut(Log(h), "[INF]\"%s\" Execute Time : [%.3f] sec\n", api,
                          qevaGetElapsedTime(h->endTicks, h->startTicks));
            h->startTicks = 0;
            h->endTicks = 0;
        }
    }
    if (normal) {
        qevaOpelogOut(Log(h), "[INF]\"%s\" function execution normal end.\n", api);
    } else {
        qevaOpelogOut(Log(h), "[ERR]\"%s\" function execution abnormal end.\n", api);
        // Logs the trace as it stands now, so a failing step has to add its trace lines before the
        // call is ended.
        qevaOpelogOut(Log(h), "[ERR]Error message[\n%s]\n", h->msgContext->errTrace->text);
    }
}

// Releases everything a handle holds besides its engine context.
void ReleaseHandleParts(QevaHandle* h) {
    // Also serves half-built handles from qevaFrameAllocHandle: calloc left the parts not yet made
    // as null, so env is tested first, and freeing a null logPath does nothing.
    qevaOpelogClose(&h->logFile);
    h->logFile.on = 0;
    std::free(h->logPath);
    h->logPath = nullptr;
    if (h->env != nullptr) {
        qevaFreeEnv(&h->env);
    }
    qevaFreeMemUsage(&h->memUsage);
    std::free(h);
}

// The start of a query export: validity and the single start line.
bool QueryStart(QevaHandle* h, const char* api) {
    // Unlike qevaFrameOpen this does not reset the handle. The queries report the message, trace
    // and memory figure of the previous call, and a reset would wipe them before they are read.
    if (qevaHandleIsValid(h) == 0) {
        return false;
    }
    qevaFrameStartLine(h, api);
    return true;
}

// Passes `execute` as false, so a query neither logs an elapsed time nor clears a start mark. The
// result doubles as the choice of end line: 0 is normal, anything else abnormal.
int QueryEnd(QevaHandle* h, const char* api, int result) {
    EndLines(h, api, false, result == 0);
    return result;
}

// A query failure: one trace line already written, the code stored, abnormal end lines.
int QueryFail(QevaHandle* h, const char* api, int code, int result) {
    // The code kept in the context and the returned result may differ: a null Err_Code stores -23
    // but returns -1. A later QevaGetErrorMessage reads the stored one.
    h->msgContext->internalCode = code;
    return QueryEnd(h, api, result);
}

// Returns QEVA_ERR_ARGUMENT itself, where the queries' other failures return -1. `line` is the
// caller's, so the trace points at the export and not at this helper.
int NullPointer(QevaHandle* h, const char* api, int line) {
    qevaAddErrTrace(h->msgContext->errTrace, "[ERR][%d] NULL pointer assignment. [%s(%d)]\n", QEVA_ERR_ARGUMENT,
                    kModule, line);
    return QueryFail(h, api, QEVA_ERR_ARGUMENT, QEVA_ERR_ARGUMENT);
}

// The level check shared by the four message queries.
bool LevelValid(QevaHandle* h, int line) {
    // A level outside the known span is taken as a damaged message area, so the queries refuse
    // before they hand out anything from it. The caller still has to end the call with QueryFail.
    int32_t level = h->msgContext->current->level;
    if (level >= QEVA_LEVEL_INFO && level <= QEVA_LEVEL_SYSTEM) {
        return true;
    }
    qevaAddErrTrace(h->msgContext->errTrace,
                    "[ERR][%d] Internal error occurred. Invalid error level. Error level = %d. [%s:%d]\n",
                    QEVA_ERR_GENERAL, level, kModule, line);
    return false;
}

} // namespace

extern "C" {

// The null test comes first because the comparison reads the handle. A pointer that is not null
// must point at readable memory, as the word is the only evidence looked at.
int qevaHandleIsValid(const QevaHandle* handle) {
    return handle != nullptr && std::memcmp(handle->valid, kValidWord, sizeof kValidWord) == 0 ? 1 : 0;
}

// Starts a call with a clean trace, message and memory record. It has to run before the call
// writes to any of them, or its own lines would be lost.
void qevaFrameReset(QevaHandle* handle, const char* apiName) {
    qevaClearErrTrace(handle->msgContext);
    QevaLibLo_ClearMessage(handle->msgContext, apiName);
    qevaResetMemUsage(handle->memUsage);
}

// Returns 1 for a usable handle and 0 otherwise, the reverse of the 0-for-success codes elsewhere.
// The separator it adds opens the block of argument lines that qevaFrameArgumentsEnd closes.
int qevaFrameOpen(QevaHandle* handle, const char* apiName) {
    if (qevaFrameOpenExecute(handle, apiName) == 0)
        return 0;
    qevaFrameSeparator(handle);
    return 1;
}

int qevaFrameOpenExecute(QevaHandle* handle, const char* apiName) {
    if (qevaHandleIsValid(handle) == 0)
        return 0;
    // The reset stands after the validity test because it uses the message context and the memory
    // record, which only a valid handle is sure to have.
    qevaFrameReset(handle, apiName);
    qevaFrameStartLine(handle, apiName);
    qevaFrameMarkStart(handle);
    return 1;
}

// Marks the start again after the arguments are logged, so the time spent writing them is not part
// of the elapsed time.
void qevaFrameArgumentsEnd(QevaHandle* handle) {
    qevaFrameSeparator(handle);
    qevaFrameMarkStart(handle);
}

void qevaFrameStartLine(QevaHandle* handle, const char* apiName) {
    qevaOpelogOut(Log(handle), "[INF]\"%s\" function execution start.\n", apiName);
}

void qevaFrameSeparator(QevaHandle* handle) {
    qevaOpelogOut(Log(handle), "%s\n", kSeparator);
}

// Null is replaced by a word because passing it to %s is undefined. In the log it looks the same
// as the text "NULL".
void qevaFrameTextArg(QevaHandle* handle, const char* name, const char* value) {
    qevaOpelogOut(Log(handle), "[INF]%s=[%s]\n", name, value != nullptr ? value : "NULL");
}

void qevaFrameIntArg(QevaHandle* handle, const char* name, int32_t value) {
    qevaOpelogOut(Log(handle), "[INF]%s=[%d]\n", name, value);
}

void qevaFrameMarkStart(QevaHandle* handle) {
    // EndLines takes this mark as the start of the elapsed time when it ends an Execute.
    handle->startTicks = qevaGetTickCount();
}

// Tests the kind before the engine, since the engine of a handle of another kind is of no use to
// the caller. Each failure leaves its code and trace but no end lines; the export still has to
// finish the call, for instance with qevaFrameFail. `module` and `line` are the caller's place for
// the trace.
int qevaFrameCheck(QevaHandle* handle, int32_t kind, const char* module, int line) {
    QevaMsgContext* ctx = handle->msgContext;
    if (handle->kind != kind) {
        QevaLibLo_SetMessage(ctx, "05000", 1, Engine(handle));
        ctx->internalCode = QEVA_ERR_HANDLE_KIND;
        qevaAddErrTrace(ctx->errTrace,
                        "[ERR][%d],There is an error for a designated format of an expression,File[%s(%d)]\n",
                        QEVA_ERR_HANDLE_KIND, module, line);
        return QEVA_ERR_HANDLE_KIND;
    }
    if (handle->engine == nullptr) {
        qevaInternalErrMsg(ctx, module, line);
        ctx->internalCode = QEVA_ERR_GENERAL;
        return QEVA_ERR_GENERAL;
    }
    return 0;
}

uint64_t qevaFrameMemoryAddition(const QevaHandle* handle) {
    uint64_t addition = QEVA_MEM_FRAME_ADDITION;
    // Select handles are made without an environment, so for them only the fixed addition counts.
    if (handle->env != nullptr) {
        addition += handle->env->totalSize;
    }
    return addition;
}

void qevaFrameRecordMemory(QevaHandle* handle, int64_t engineBytes, const char* apiName) {
    qevaSetMemUsage(handle->memUsage, Log(handle), engineBytes, qevaFrameMemoryAddition(handle), apiName);
}

// Sets the success message last, over whatever the call left, and hands `result` back unchanged,
// so an export can return a value of its own.
int qevaFrameSucceed(QevaHandle* handle, const char* apiName, int execute, int result) {
    QevaLibLo_SetMessage(handle->msgContext, "01000", 1, Engine(handle));
    EndLines(handle, apiName, execute != 0, true);
    return result;
}

// Always returns -1; the precise code stays in the context for QevaGetErrorMessage. The trace must
// be complete by now, because the end lines copy it into the log.
int qevaFrameFail(QevaHandle* handle, const char* apiName, int execute, int code) {
    handle->msgContext->internalCode = code;
    EndLines(handle, apiName, execute != 0, false);
    return -1;
}

// Builds a handle in the order its parts depend on each other: memory record, environment, log,
// then the engine, which receives the log. Each failure releases what exists and returns -1 with
// *out untouched, so the caller has nothing to free and no message to ask for.
int qevaFrameAllocHandle(QevaHandle** out, const char* LogFile, const char* apiName, const QevaEngineOps* ops) {
    if (out == nullptr) {
        return -1;
    }
    // Zeroed memory is what lets ReleaseHandleParts run at any later step, and it keeps the valid
    // word unset until the engine exists.
    auto* h = static_cast<QevaHandle*>(std::calloc(1, sizeof(QevaHandle)));
    if (h == nullptr) {
        return -1;
    }
    if (qevaAllocMemUsage(&h->memUsage) != 0) {
        // Nothing but the handle itself is held yet, so a plain free is enough.
        std::free(h);
        return -1;
    }
    h->lineFeedMode = qevaGetLineFeedCode();
    if (ops->kind != QEVA_HANDLE_SELECT) {
        if (qevaAllocEnv(&h->env) != 0 || qevaGetEnvValues(h->env) != 0) {
            ReleaseHandleParts(h);
            return -1;
        }
    }
    // A null path is allowed and means no log file is opened; the log calls below are made all the
    // same.
    if (LogFile != nullptr) {
        size_t length = std::strlen(LogFile);
        // The length is tested first, so the cast to 32 bits sees only lengths up to
        // QEVA_MAX_LOG_PATH and an overlong path is never opened.
        if (length > QEVA_MAX_LOG_PATH || qevaCheckFullPath(static_cast<int32_t>(length), LogFile) != 0 ||
            qevaOpelogOpen(&h->logFile, LogFile, QEVA_LOG_LIMIT_MB, 0) != 0) {
            ReleaseHandleParts(h);
            return -1;
        }
        // Keeps a copy of its own with the NUL, so the handle does not depend on the caller's
        // string after this call.
        h->logPath = static_cast<char*>(std::malloc(length + 1));
        if (h->logPath == nullptr) {
            ReleaseHandleParts(h);
            return -1;
        }
        std::memcpy(h->logPath, LogFile, length + 1);
    }
    qevaFrameStartLine(h, apiName);
    qevaFrameSeparator(h);
    qevaFrameTextArg(h, "LogFile", LogFile);
    qevaFrameSeparator(h);
    qevaFrameMarkStart(h);

    void* engine = nullptr;
    // The engine gets the address of the log inside the handle, so the handle must stay at this
    // address for as long as the engine lives. A null engine counts as a failure even when alloc
    // returns 0.
    if (ops->alloc(&engine, h->lineFeedMode, &h->logFile) != 0 || engine == nullptr) {
        ReleaseHandleParts(h);
        return -1;
    }
    h->engine = engine;
    // The word is set only once an engine exists. No step below returns early, so the caller never
    // receives a marked handle that lacks its message context.
    std::memcpy(h->valid, kValidWord, sizeof kValidWord);
    h->msgContext = ops->msgContext(engine);
    h->kind = ops->kind;
    QevaLibLo_ClearMessage(h->msgContext, apiName);
    qevaResetMemUsage(h->memUsage);
    *out = h;
    return qevaFrameSucceed(h, apiName, 0, 0);
}

// Takes a handle apart in a fixed order: check, log off, mark, release the engine, then free the
// rest. The checks come before anything is changed, so a refused handle remains usable.
int qevaFrameFreeHandle(QevaHandle* handle, const char* apiName, const QevaEngineOps* ops, const char* module) {
    if (qevaHandleIsValid(handle) == 0) {
        return -1;
    }
    qevaFrameReset(handle, apiName);
    // No end line follows on success, because the log is closed before the engine is released.
    qevaOpelogOut(Log(handle), "[INF]\"%s\" function execute.\n", apiName);
    qevaFrameMarkStart(handle);
    QevaMsgContext* ctx = handle->msgContext;
    if (handle->kind != ops->kind) {
        // A foreign handle stays alive and keeps the internal code of its last call.
        QevaLibLo_SetMessage(ctx, "05000", 1, Engine(handle));
        qevaAddErrTrace(ctx->errTrace,
                        "[ERR][%d],There is an error for a designated format of an expression,File[%s(%d)]\n",
                        QEVA_ERR_HANDLE_KIND, module, __LINE__);
        return -1;
    }
    if (handle->engine == nullptr) {
        qevaInternalErrMsg(ctx, module, __LINE__);
        return -1;
    }
    qevaOpelogClose(&handle->logFile);
    // The engine's message area still points at this state; with logging off nothing can reach
    // the released paths while the engine is taken down.
    handle->logFile.on = 0;
    std::free(handle->logPath);
    handle->logPath = nullptr;
    // Marked before the engine is released, so that a handle whose release fails is still refused
    // by every later validity check.
    std::memcpy(handle->valid, kFreedWord, sizeof kFreedWord);
    // The message context was obtained from the engine, so `ctx` must not be used from here on.
    if (ops->release(handle->engine) != 0) {
        return -1; // the handle stays marked "qeva" and is not released
    }
    handle->engine = nullptr;
    ReleaseHandleParts(handle);
    return 0;
}

// On failure nothing stays open and the caller must not close the context again. The trace buffer
// is made first, so a failed message setup has one thing to undo, which the close call does
// together with any partial message area.
int qevaMsgContextOpen(QevaMsgContext* ctx, const char* engineName, QevaLogFile* log, const char* apiName) {
    ctx->errTrace = qevaBufIni(QEVA_ERR_TRACE_SIZE);
    if (ctx->errTrace == nullptr) {
        return QEVA_ERR_MEMORY;
    }
    int rc = QevaLibLo_InitMessage(ctx, engineName, log);
    if (rc != 0) {
        qevaMsgContextClose(ctx);
        return rc;
    }
    QevaLibLo_ClearMessage(ctx, apiName);
    ctx->internalCode = 0;
    return 0;
}

void qevaMsgContextClose(QevaMsgContext* ctx) {
    QevaLibLo_FreeMessage(ctx);
    qevaBufFree(ctx->errTrace);
    // Cleared so that the context does not keep a pointer to the released buffer.
    ctx->errTrace = nullptr;
}

// ---- Query exports -----------------------------------------------------------------------------

QV_EXPORT int QevaGetErrorMessage(QevaHandle* handle, int* Err_Code, const char** Err_Msg) {
    constexpr const char* kApi = "QevaGetErrorMessage";
    // An invalid handle gives -1 with no log line and no trace, since neither can be reached
    // through it.
    if (!QueryStart(handle, kApi)) {
        return -1;
    }
    QevaMsgContext* ctx = handle->msgContext;
    if (Err_Code == nullptr) {
        qevaAddErrTrace(ctx->errTrace, "[ERR][%d],NULL is appointed in function argument [Err_Code],File[%s(%d)]\n",
                        -23, kModule, __LINE__);
        // A failed query changes what the next one sees: its line is added to the trace and its
        // code replaces that of the earlier call.
        return QueryFail(handle, kApi, -23, -1);
    }
    if (Err_Msg == nullptr) {
        qevaAddErrTrace(ctx->errTrace, "[ERR][%d],NULL is appointed in function argument [Err_Msg],File[%s(%d)]\n", -24,
                        kModule, __LINE__);
        return QueryFail(handle, kApi, -24, -1);
    }
    *Err_Code = ctx->internalCode;
    *Err_Msg = ctx->errTrace->text;
    // Err_Msg now points at the handle's own trace buffer and not at a copy. The caller must not
    // free it, and should copy the text before the next call on the handle.
    return QueryEnd(handle, kApi, 0);
}

QV_EXPORT int QevaGetErrorLevel(QevaHandle* handle, int* level) {
    constexpr const char* kApi = "QevaGetErrorLevel";
    if (!QueryStart(handle, kApi)) {
        return -1;
    }
    if (level == nullptr) {
        return NullPointer(handle, kApi, __LINE__);
    }
    if (!LevelValid(handle, __LINE__)) {
        return QueryFail(handle, kApi, QEVA_ERR_GENERAL, -1);
    }
    // QEVA_LEVEL_CALL is reported as QEVA_LEVEL_ARGUMENT, so callers never see the former; other
    // levels pass unchanged.
    int32_t value = handle->msgContext->current->level;
    *level = value == QEVA_LEVEL_CALL ? QEVA_LEVEL_ARGUMENT : value;
    return QueryEnd(handle, kApi, 0);
}

QV_EXPORT int QevaGetMessageID(QevaHandle* handle, int* id) {
    constexpr const char* kApi = "QevaGetMessageID";
    if (!QueryStart(handle, kApi)) {
        return -1;
    }
    if (id == nullptr) {
        return NullPointer(handle, kApi, __LINE__);
    }
    if (!LevelValid(handle, __LINE__)) {
        return QueryFail(handle, kApi, QEVA_ERR_GENERAL, -1);
    }
    int32_t value = handle->msgContext->current->id;
    // Ids are written with five digits, as in "05000", so 99999 is the largest possible.
    if (value < 0 || value > kMaxMessageId) {
        qevaAddErrTrace(handle->msgContext->errTrace,
                        "[ERR][%d] Internal error occurred. Invalid message ID. Message ID = %d.\n", QEVA_ERR_GENERAL,
                        value);
        return QueryFail(handle, kApi, QEVA_ERR_GENERAL, -1);
    }
    *id = value;
    return QueryEnd(handle, kApi, 0);
}

QV_EXPORT int QevaGetMessageText(QevaHandle* handle, const char** text) {
    constexpr const char* kApi = "QevaGetMessageText";
    if (!QueryStart(handle, kApi)) {
        return -1;
    }
    if (text == nullptr) {
        return NullPointer(handle, kApi, __LINE__);
    }
    if (!LevelValid(handle, __LINE__)) {
        return QueryFail(handle, kApi, QEVA_ERR_GENERAL, -1);
    }
    const char* value = handle->msgContext->current->text;
    // An empty text is refused like a missing one, so a successful call always delivers at least
    // one character.
    if (value == nullptr || value[0] == '\0') {
        qevaAddErrTrace(handle->msgContext->errTrace, "[ERR][%d] Internal error occurred. Invalid message text.\n",
                        QEVA_ERR_GENERAL);
        return QueryFail(handle, kApi, QEVA_ERR_GENERAL, -1);
    }
    *text = value;
    return QueryEnd(handle, kApi, 0);
}

QV_EXPORT int QevaGetAPIName(QevaHandle* handle, const char** name) {
    constexpr const char* kApi = "QevaGetAPIName";
    if (!QueryStart(handle, kApi)) {
        return -1;
    }
    if (name == nullptr) {
        return NullPointer(handle, kApi, __LINE__);
    }
    if (!LevelValid(handle, __LINE__)) {
        return QueryFail(handle, kApi, QEVA_ERR_GENERAL, -1);
    }
    // This is the name held in the current message. The queries do not pass their own names to
    // QevaLibLo_ClearMessage, so asking does not replace it.
    const char* value = handle->msgContext->current->apiName;
    if (value == nullptr || value[0] == '\0') {
        qevaAddErrTrace(handle->msgContext->errTrace, "[ERR][%d] Internal error occurred. Invalid API name.\n",
                        QEVA_ERR_GENERAL);
        return QueryFail(handle, kApi, QEVA_ERR_GENERAL, -1);
    }
    *name = value;
    return QueryEnd(handle, kApi, 0);
}

QV_EXPORT int QevaGetMemoryUsage(QevaHandle* handle, int* megabytes) {
    constexpr const char* kApi = "QevaGetMemoryUsage";
    if (!QueryStart(handle, kApi)) {
        return -1;
    }
    if (megabytes == nullptr) {
        return NullPointer(handle, kApi, __LINE__);
    }
    // A missing record is treated as one that was never measured and ends in the usage error
    // below.
    QevaMemUsage value = handle->memUsage != nullptr ? *handle->memUsage : QevaMemUsage{QEVA_MEM_NOT_MEASURED};
    // Bytes are rounded up to whole megabytes: 0 gives 0, 1 and 1048576 give 1, and 1048577 gives
    // 2. Negative values are states and not sizes.
    if (value >= 0) {
        *megabytes = static_cast<int>((value + kMegabyte - 1) / kMegabyte);
        return QueryEnd(handle, kApi, 0);
    }
    // Only a monitoring failure is reported as a general error; any other negative state is put
    // down to how the API was called, with QEVA_ERR_ARGUMENT stored and -1 returned.
    if (value == QEVA_MEM_MONITOR_ERROR) {
        qevaAddErrTrace(handle->msgContext->errTrace, "[ERR][%d]Memory usage monitoring error. [%s(%d)]\n",
                        QEVA_ERR_GENERAL, kModule, __LINE__);
        return QueryFail(handle, kApi, QEVA_ERR_GENERAL, -1);
    }
    qevaAddErrTrace(handle->msgContext->errTrace, "[ERR][%d]API usage error. [%s(%d)]\n", QEVA_ERR_ARGUMENT, kModule,
                    __LINE__);
    return QueryFail(handle, kApi, QEVA_ERR_ARGUMENT, -1);
}

} // extern "C"
