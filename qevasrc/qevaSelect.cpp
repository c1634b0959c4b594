// The Select exports: the calling frame (qevaCom.h) around the search engine's operations.
#include <cstdint>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaCom.h"
#include "qevasrc/qevaEngine.h"
#include "qevasrc/qevaLogOut.h"

namespace {

// This text goes into the trace lines and to the frame's check and free calls. It is a constant,
// not __FILE__, so the traces do not depend on where the source is built.
constexpr const char* kModule = "..\\qevasrc\\com\\qevaSelect";

// The same table goes to the allocating and the freeing export, so a handle made here is released
// with the functions that belong to its engine.
constexpr QevaEngineOps kSelectOps =
    qevaEngineOps<SelectContext, xmorv_AllocHandleSelect, xmorv_FreeHandleSelect, selGetMsgContext>(QEVA_HANDLE_SELECT);

// The cast checks nothing at run time. The exports therefore call this only after qevaFrameCheck
// has accepted the handle as QEVA_HANDLE_SELECT, either directly or through Begin.
SelectContext* Engine(QevaHandle* handle) {
    return static_cast<SelectContext*>(handle->engine);
}

// Ends an export after its engine call: the failure trace line naming the operation, or success.
int Finish(QevaHandle* handle, const char* api, const char* operation, int rc, int line) {
    // Only a negative code is a failure; a positive one goes on to qevaFrameSucceed unchanged,
    // which QevaAddQuerySelect relies on for its query number.
    if (rc < 0) {
        // The line number comes from the export as a parameter, since __LINE__ written here would
        // give the same place for every operation.
        qevaAddErrTrace(handle->msgContext->errTrace, "[ERR][%d],%s error,File[%s(%d)]\n", rc, operation, kModule,
                        line);
        return qevaFrameFail(handle, api, 0, rc);
    }
    return qevaFrameSucceed(handle, api, 0, rc);
}

// The frame's steps up to the engine call; false when the call already ended.
bool Begin(QevaHandle* handle, const char* api, int* result) {
    // *result is written only on failure, so the exports read it only when this returns false.
    int rc = qevaFrameCheck(handle, QEVA_HANDLE_SELECT, kModule, __LINE__);
    if (rc < 0) {
        *result = qevaFrameFail(handle, api, 0, rc);
        return false;
    }
    return true;
}

} // namespace

extern "C" {

QV_EXPORT int QevaAllocHandleSelect(QevaHandle** handle, const char* LogFile) {
    return qevaFrameAllocHandle(handle, LogFile, "QevaAllocHandleSelect", &kSelectOps);
}

QV_EXPORT int QevaInitSelect(QevaHandle* handle, const char* CharacterCode, const char* InFileType,
                             const char* SkipChar, const char* SeparateChar, int AnkMix, int KNJMix,
                             const char* Reserve1, const char* Reserve2, const char* Reserve3) {
    constexpr const char* kApi = "QevaInitSelect";
    // The steps below use the handle, so this test comes first. A call that cannot be opened
    // returns -1 directly, without going through qevaFrameFail.
    if (qevaFrameOpen(handle, kApi) == 0)
        return -1;
    qevaFrameTextArg(handle, "CharacerCode", CharacterCode); // the search family's own spelling
    qevaFrameTextArg(handle, "InFileType", InFileType);
    qevaFrameTextArg(handle, "SkipChar", SkipChar);
    qevaFrameTextArg(handle, "SeparateChar", SeparateChar);
    qevaFrameIntArg(handle, "AnkMix", AnkMix);
    qevaFrameIntArg(handle, "KNJMix", KNJMix);
    qevaFrameTextArg(handle, "Reserve1", Reserve1);
    qevaFrameTextArg(handle, "Reserve2", Reserve2);
    qevaFrameTextArg(handle, "Reserve3", Reserve3);
    // The arguments are put out before Begin checks the handle's kind, so a call refused there has
    // still shown what it was given.
    qevaFrameArgumentsEnd(handle);
    int result = 0;
    if (!Begin(handle, kApi, &result))
        return result;
    // The handle's log path goes to the engine along with the caller's own arguments.
    int rc = xmorv_InitSelect(Engine(handle), CharacterCode, InFileType, SkipChar, SeparateChar, AnkMix, KNJMix,
                              Reserve1, Reserve2, Reserve3, handle->logPath);
    // A positive engine code is turned into 0, so success has one value here: 5 becomes 0, while
    // -4 stays -4.
    return Finish(handle, kApi, "xmorv_InitSelect", rc < 0 ? rc : 0, __LINE__);
}

QV_EXPORT int QevaAddQuerySelect(QevaHandle* handle, const char* Query, int WMode, const char* OutFile,
                                 const char* Reserve1, const char* Reserve2, const char* Reserve3) {
    constexpr const char* kApi = "QevaAddQuerySelect";
    if (qevaFrameOpen(handle, kApi) == 0)
        return -1;
    qevaFrameTextArg(handle, "Query", Query);
    qevaFrameIntArg(handle, "WMode", WMode);
    qevaFrameTextArg(handle, "OutFile", OutFile);
    qevaFrameTextArg(handle, "Reserve1", Reserve1);
    qevaFrameTextArg(handle, "Reserve2", Reserve2);
    qevaFrameTextArg(handle, "Reserve3", Reserve3);
    qevaFrameArgumentsEnd(handle);
    int result = 0;
    if (!Begin(handle, kApi, &result))
        return result;
    int rc = xmorv_AddQuerySelect(Engine(handle), Query, WMode, OutFile, Reserve1, Reserve2, Reserve3);
    // Zero counts as success too, so a query number of 0 is logged like any other. A failed call
    // writes no number, only the trace line from Finish.
    if (rc >= 0) {
        qevaFrameSeparator(handle);
        qevaOpelogOut(&handle->logFile, "[INF]QueryNumber=[%d]\n", rc);
        qevaFrameSeparator(handle);
    }
    // The code is passed on as it is, not reduced to 0 as in the other exports, because it is the
    // query number just logged.
    return Finish(handle, kApi, "xmorv_AddQuerySelect", rc, __LINE__);
}

QV_EXPORT int QevaDeleteQuerySelect(QevaHandle* handle, int QueryNo) {
    constexpr const char* kApi = "QevaDeleteQuerySelect";
    if (qevaFrameOpen(handle, kApi) == 0)
        return -1;
    qevaFrameIntArg(handle, "QueryNo", QueryNo);
    qevaFrameArgumentsEnd(handle);
    int result = 0;
    if (!Begin(handle, kApi, &result))
        return result;
    int rc = xmorv_DeleteQuerySelect(Engine(handle), QueryNo);
    return Finish(handle, kApi, "xmorv_DeleteQuerySelect", rc < 0 ? rc : 0, __LINE__);
}

QV_EXPORT int QevaSetSchemaSelect(QevaHandle* handle, int mode, const char* schema) {
    constexpr const char* kApi = "QevaSetSchemaSelect";
    if (qevaFrameOpen(handle, kApi) == 0)
        return -1;
    qevaFrameIntArg(handle, "mode", mode);
    // The pointer value, not the text: the log has always shown it so.
    qevaOpelogOut(&handle->logFile, "[INF]schema=[%p]\n", static_cast<const void*>(schema));
    qevaFrameArgumentsEnd(handle);
    int result = 0;
    if (!Begin(handle, kApi, &result))
        return result;
    int rc = xmorv_SetSchemaSelect(Engine(handle), mode, schema);
    return Finish(handle, kApi, "xmorv_SetSchemaSelect", rc < 0 ? rc : 0, __LINE__);
}

QV_EXPORT int QevaSetDataSelect(QevaHandle* handle, int InFileCnt, const char* const* InFile) {
    constexpr const char* kApi = "QevaSetDataSelect";
    if (qevaFrameOpen(handle, kApi) == 0)
        return -1;
    qevaFrameIntArg(handle, "InFileCnt", InFileCnt);
    // A null array gets a single line; entering the loop with it would read through the null
    // pointer.
    if (InFile == nullptr) {
        qevaFrameTextArg(handle, "InFile", nullptr);
    } else {
        // A count of zero or less logs no entry. With a count of 2 and the entries "a.csv" and
        // null, the lines are InFile[0]=[a.csv] and InFile[1]=[NULL]; the substitute is needed
        // because %s must not be given a null pointer.
        for (int i = 0; i < InFileCnt; ++i) {
            qevaOpelogOut(&handle->logFile, "[INF]InFile[%d]=[%s]\n", i, InFile[i] != nullptr ? InFile[i] : "NULL");
        }
    }
    qevaFrameArgumentsEnd(handle);
    int result = 0;
    if (!Begin(handle, kApi, &result))
        return result;
    // The count and the array reach the engine unchanged, null entries included; this function
    // only logs them.
    int rc = xmorv_SetDataSelect(Engine(handle), InFileCnt, InFile);
    return Finish(handle, kApi, "xmorv_SetDataSelect", rc < 0 ? rc : 0, __LINE__);
}

QV_EXPORT int QevaExecuteSelect(QevaHandle* handle) {
    constexpr const char* kApi = "QevaExecuteSelect";
    if (qevaFrameOpenExecute(handle, kApi) == 0)
        return -1;
    // Begin and Finish are not used here, because they pass 0 to the frame's ending calls where
    // this export passes 1.
    int rc = qevaFrameCheck(handle, QEVA_HANDLE_SELECT, kModule, __LINE__);
    if (rc < 0)
        return qevaFrameFail(handle, kApi, 1, rc);
    SelectContext* engine = Engine(handle);
    rc = xmorv_ExecuteSelect(engine);
    if (rc < 0) {
        qevaAddErrTrace(handle->msgContext->errTrace, "[ERR][%d],xmorv_ExecuteSelect error,File[%s(%d)]\n", rc, kModule,
                        __LINE__);
        return qevaFrameFail(handle, kApi, 1, rc);
    }
    qevaFrameSeparator(handle);
    // The results are read only after a successful run, and before the work memory is released
    // below.
    int32_t outputs = selGetOutputCount(engine);
    for (int32_t i = 0; i < outputs; ++i) {
        int32_t queryNumber = 0;
        int64_t hits = 0;
        // An output without a result is skipped but keeps its index: if the second of three gives
        // none, the log shows [0] and [2].
        if (selGetOutputResult(engine, i, &queryNumber, &hits) != 0)
            continue;
        qevaOpelogOut(&handle->logFile, "[INF]QueryNumber[%d]=[%d]\n", i, queryNumber);
        // int64_t may be long or long long depending on the platform, so the cast makes the
        // argument match %lld.
        qevaOpelogOut(&handle->logFile, "[INF]HitRecordCount[%d]=[%lld]\n", i, static_cast<long long>(hits));
    }
    qevaFrameSeparator(handle);
    // The memory use is taken before selFreeRunWorkMemory, while the run still holds its work
    // memory. Swapping the two calls could change the recorded figure.
    qevaFrameRecordMemory(handle, selGetMemUsage(engine), kApi);
    selFreeRunWorkMemory(engine);
    return qevaFrameSucceed(handle, kApi, 1, 0);
}

QV_EXPORT int QevaFreeHandleSelect(QevaHandle* handle) {
    // No Begin here: the handle goes to the frame as it came, with the module text for its traces.
    return qevaFrameFreeHandle(handle, "QevaFreeHandleSelect", &kSelectOps, kModule);
}

} // extern "C"
