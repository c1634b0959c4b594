// The Replace exports: the calling frame (qevaCom.h) around the join engine's entries.
#include <cstdint>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaCom.h"
#include "qevasrc/qevaComFunc.h"
#include "qevasrc/qevaEngine.h"
#include "qevasrc/qevaLibMsg.h"

namespace {

// Goes into the trace lines together with the line number, and to the frame's handle check.
constexpr const char* kModule = "..\\qevasrc\\com\\qevaReplace";

// Ties the handle kind to the engine's allocate, free and message-context functions. Allocation
// and freeing both use this table, so a handle is released by the counterpart of what created it.
constexpr QevaEngineOps kReplaceOps =
    qevaEngineOps<ReplaceContext, xmorv_AllocHandleReplace, xmorv_FreeHandleReplace, rplGetMsgContext>(
        QEVA_HANDLE_REPLACE);

// The cast checks nothing at run time. Call it only after qevaFrameCheck has accepted the handle
// as QEVA_HANDLE_REPLACE.
ReplaceContext* Engine(QevaHandle* handle) {
    return static_cast<ReplaceContext*>(handle->engine);
}

} // namespace

extern "C" {

QV_EXPORT int QevaAllocHandleReplace(QevaHandle** handle, const char* LogFile) {
    return qevaFrameAllocHandle(handle, LogFile, "QevaAllocHandleReplace", &kReplaceOps);
}

// Runs in a fixed order: open the frame, hand it the arguments, check the handle, start the
// engine, close the frame with success or failure. Reserve1 to Reserve3 go to the frame only; the
// engine does not receive them.
QV_EXPORT int QevaInitReplace(QevaHandle* handle, const char* CharacterCode, const char* InFileType,
                              const char* JnlFile, const char* MstFile, const char* ListDef, const char* OutFileType,
                              const char* OutputDef, const char* Jnode, const char* Jcondition, const char* OutFile,
                              const char* Reserve1, const char* Reserve2, const char* Reserve3) {
    constexpr const char* kApi = "QevaInitReplace";
    // When the frame does not open, the call ends at once with -1 and without qevaFrameFail.
    if (qevaFrameOpen(handle, kApi) == 0)
        return -1;
    qevaFrameTextArg(handle, "CharacterCode", CharacterCode);
    qevaFrameTextArg(handle, "InFileType", InFileType);
    qevaFrameTextArg(handle, "JnlFile", JnlFile);
    qevaFrameTextArg(handle, "MstFile", MstFile);
    qevaFrameTextArg(handle, "ListDef", ListDef);
    qevaFrameTextArg(handle, "OutFileType", OutFileType);
    qevaFrameTextArg(handle, "OutputDef", OutputDef);
    qevaFrameTextArg(handle, "Jnode", Jnode);
    qevaFrameTextArg(handle, "Jcondition", Jcondition);
    qevaFrameTextArg(handle, "OutFile", OutFile);
    qevaFrameTextArg(handle, "Reserve1", Reserve1);
    qevaFrameTextArg(handle, "Reserve2", Reserve2);
    qevaFrameTextArg(handle, "Reserve3", Reserve3);
    qevaFrameArgumentsEnd(handle);
    int rc = qevaFrameCheck(handle, QEVA_HANDLE_REPLACE, kModule, __LINE__);
    if (rc < 0)
        return qevaFrameFail(handle, kApi, 0, rc);
    // A handle without an environment passes a null error string on to the engine.
    const char* errorString = handle->env != nullptr ? handle->env->errorString : nullptr;
    // The engine takes OutFileType last, after a constant 0 and the QEVA_ERROR_STRING value.
    rc = xmorv_InitReplace(Engine(handle), CharacterCode, InFileType, JnlFile, MstFile, ListDef, OutputDef, Jnode,
                           Jcondition, OutFile, 0, errorString, OutFileType);
    if (rc < 0) {
        // The trace line is added before qevaFrameFail closes the call, so it is in place when the
        // frame handles the failure.
        qevaAddErrTrace(handle->msgContext->errTrace, "[ERR][%d],xmorv_InitReplace error,File[%s(%d)]\n", rc, kModule,
                        __LINE__);
        return qevaFrameFail(handle, kApi, 0, rc);
    }
    return qevaFrameSucceed(handle, kApi, 0, 0);
}

// Runs the engine on a handle of the Replace kind and records its memory use before the frame is
// closed.
QV_EXPORT int QevaExecuteReplace(QevaHandle* handle) {
    constexpr const char* kApi = "QevaExecuteReplace";
    if (qevaFrameOpenExecute(handle, kApi) == 0)
        return -1;
    int rc = qevaFrameCheck(handle, QEVA_HANDLE_REPLACE, kModule, __LINE__);
    if (rc < 0)
        return qevaFrameFail(handle, kApi, 1, rc);
    rc = xmorv_ExecuteReplace(Engine(handle));
    // A negative code covers warnings as well as errors, so the message level has to tell them
    // apart.
    if (rc < 0) {
        qevaAddErrTrace(handle->msgContext->errTrace, "[ERR][%d],xmorv_ExecuteReplace error,File[%s(%d)]\n", rc,
                        kModule, __LINE__);
        // A run that ended with a warning completed its output: its memory is reported.
        if (handle->msgContext->current->level == QEVA_LEVEL_WARNING) {
            qevaFrameRecordMemory(handle, rplGetMemUsage(Engine(handle)), kApi);
        }
        // A warning also leaves through here: the caller gets the negative code although memory
        // was recorded.
        return qevaFrameFail(handle, kApi, 1, rc);
    }
    qevaFrameRecordMemory(handle, rplGetMemUsage(Engine(handle)), kApi);
    return qevaFrameSucceed(handle, kApi, 1, 0);
}

// Must be given the same operations table as the allocation, since the frame frees the engine
// through it.
QV_EXPORT int QevaFreeHandleReplace(QevaHandle* handle) {
    return qevaFrameFreeHandle(handle, "QevaFreeHandleReplace", &kReplaceOps, kModule);
}

} // extern "C"
