// The Analyze exports: the calling frame (qevaCom.h) around the aggregation engine's entries.
#include <cstdint>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaCom.h"
#include "qevasrc/qevaComFunc.h"
#include "qevasrc/qevaEngine.h"
#include "qevasrc/qevaLibMsg.h"

namespace {

// Printed in the error trace together with __LINE__, so moving code in this file changes the
// numbers in the trace text.
constexpr const char* kModule = "..\\qevasrc\\com\\qevaAnalyze";

// One table serves both allocation and release, so a handle is freed by the counterpart of the
// function that made its engine. The kind given here is the one the entries below pass to
// qevaFrameCheck.
constexpr QevaEngineOps kAnalyzeOps =
    qevaEngineOps<AnalyzeContext, xmorv_AllocHandleAnalyze, xmorv_FreeHandleAnalyze, ttlGetMsgContext>(
        QEVA_HANDLE_ANALYZE);

// The cast is unchecked: call this only after qevaFrameCheck has accepted the handle as
// QEVA_HANDLE_ANALYZE.
AnalyzeContext* Engine(QevaHandle* handle) {
    return static_cast<AnalyzeContext*>(handle->engine);
}

// The setters' common frame: one argument line, the checks, the entry, the end.
template <typename Argument, typename Call>
int RunSetter(QevaHandle* handle, const char* api, const char* operation, Argument&& writeArgument, Call&& call) {
    // A frame that does not open ends the call with a plain -1: no argument is written and neither
    // qevaFrameFail nor qevaFrameSucceed runs.
    if (qevaFrameOpen(handle, api) == 0)
        return -1;
    // The arguments are written before the handle is checked, so a refused call still shows what
    // it was given. The callable's return value is ignored.
    writeArgument();
    qevaFrameArgumentsEnd(handle);
    int rc = qevaFrameCheck(handle, QEVA_HANDLE_ANALYZE, kModule, __LINE__);
    if (rc < 0)
        return qevaFrameFail(handle, api, 0, rc);
    // The engine entry comes in as a callable so that Engine(handle) is not evaluated until the
    // check has passed.
    rc = call();
    // Only a negative rc is a failure. A positive one is dropped, since the success path passes 0
    // on.
    if (rc < 0) {
        // The trace names the engine entry that failed, while the frame's end names the export;
        // that is why both names are parameters.
        qevaAddErrTrace(handle->msgContext->errTrace, "[ERR][%d],%s error,File[%s(%d)]\n", rc, operation, kModule,
                        __LINE__);
        return qevaFrameFail(handle, api, 0, rc);
    }
    return qevaFrameSucceed(handle, api, 0, 0);
}

// Records the memory figure of a run; a bucketed run logs its phases first.
void RecordMemory(QevaHandle* handle, const char* api) {
    // Relies on the caller having checked the handle, as QevaExecuteAnalyze does before either of
    // its calls.
    AnalyzeContext* engine = Engine(handle);
    if (iIsDHMode(engine) != 0) {
        ttlOutMemUsagePhase(engine, qevaFrameMemoryAddition(handle), api);
    }
    qevaFrameRecordMemory(handle, ttlGetMemUsage(engine), api);
}

} // namespace

extern "C" {

// No handle exists yet, so this does not go through the open and check steps of the other entries;
// it hands over the address where the new handle is to be stored.
QV_EXPORT int QevaAllocHandleAnalyze(QevaHandle** handle, const char* LogFile) {
    return qevaFrameAllocHandle(handle, LogFile, "QevaAllocHandleAnalyze", &kAnalyzeOps);
}

// Follows the same sequence as RunSetter, written out because it has many arguments, two possible
// engine entries and a memory record before the end.
QV_EXPORT int QevaExecuteAnalyze(QevaHandle* handle, const char* CharCode, const char* InFileType, const char* in_file,
                                 const char* OutFileType, const char* out_file, const char* Gcondition,
                                 const char* Rcondition, const char* Gstring, const char* RootTagName,
                                 const char* Reserve2, const char* Reserve3) {
    constexpr const char* kApi = "QevaExecuteAnalyze";
    if (qevaFrameOpen(handle, kApi) == 0)
        return -1;
    qevaFrameTextArg(handle, "CharCode", CharCode);
    qevaFrameTextArg(handle, "InFileType", InFileType);
    qevaFrameTextArg(handle, "in_file", in_file);
    qevaFrameTextArg(handle, "OutFileType", OutFileType);
    qevaFrameTextArg(handle, "out_file", out_file);
    qevaFrameTextArg(handle, "Gcondition", Gcondition);
    qevaFrameTextArg(handle, "Rcondition", Rcondition);
    qevaFrameTextArg(handle, "Gstring", Gstring);
    qevaFrameTextArg(handle, "RootTagName", RootTagName);
    // Reserve2 and Reserve3 are only written to the argument lines; neither engine entry receives
    // them.
    qevaFrameTextArg(handle, "Reserve2", Reserve2);
    qevaFrameTextArg(handle, "Reserve3", Reserve3);
    qevaFrameArgumentsEnd(handle);
    int rc = qevaFrameCheck(handle, QEVA_HANDLE_ANALYZE, kModule, __LINE__);
    if (rc < 0)
        return qevaFrameFail(handle, kApi, 1, rc);
    AnalyzeContext* engine = Engine(handle);
    // A handle may have no env; the engine then gets a null errorString.
    const char* errorString = handle->env != nullptr ? handle->env->errorString : nullptr;
    // Changed along with the branch below, so the error trace names the entry that really ran.
    const char* operation = "xmorv_GetAnalyze";
    if (iIsDHMode(engine) != 0) {
        operation = "xmorv_GetAnalyze_DH";
        rc = xmorv_GetAnalyze_DH(engine, CharCode, InFileType, in_file, OutFileType, out_file, Gcondition, Rcondition,
                                 Gstring, RootTagName, errorString);
    } else {
        rc = xmorv_GetAnalyze(engine, CharCode, InFileType, in_file, OutFileType, out_file, Gcondition, Rcondition,
                              Gstring, RootTagName, errorString);
    }
    // A warning arrives here too, with a negative rc. It is traced and ends through qevaFrameFail
    // with that rc like an error; the one difference is that its memory is recorded first.
    if (rc < 0) {
        qevaAddErrTrace(handle->msgContext->errTrace, "[ERR][%d],%s error,File[%s(%d)]\n", rc, operation, kModule,
                        __LINE__);
        // A run that ended with a warning completed its output: its memory is reported.
        if (handle->msgContext->current->level == QEVA_LEVEL_WARNING)
            RecordMemory(handle, kApi);
        return qevaFrameFail(handle, kApi, 1, rc);
    }
    RecordMemory(handle, kApi);
    return qevaFrameSucceed(handle, kApi, 1, 0);
}

// The lambdas capture the parameters by reference, which holds because RunSetter calls them before
// it returns.
QV_EXPORT int QevaSetWorkFolderAnalyze(QevaHandle* handle, const char* WorkFolder) {
    auto argument = [&] {
        qevaFrameTextArg(handle, "WorkFolder", WorkFolder);
        return 0;
    };
    auto call = [&] { return xmorv_SetWorkFolderAnalyze(Engine(handle), WorkFolder); };
    return RunSetter(handle, "QevaSetWorkFolderAnalyze", "xmorv_SetWorkFolderAnalyze", argument, call);
}

// Buckets is passed on without a range check here; a value the engine refuses comes back as a
// negative rc and is traced by RunSetter.
QV_EXPORT int QevaSetDHBucketAnalyze(QevaHandle* handle, int Buckets) {
    auto argument = [&] {
        qevaFrameIntArg(handle, "Buckets", Buckets);
        return 0;
    };
    auto call = [&] { return xmorv_SetDHBucketAnalyze(Engine(handle), Buckets); };
    return RunSetter(handle, "QevaSetDHBucketAnalyze", "xmorv_SetDHBucketAnalyze", argument, call);
}

// As with the bucket count, judging Threshold is left to the engine entry.
QV_EXPORT int QevaSetDHThresholdAnalyze(QevaHandle* handle, int Threshold) {
    auto argument = [&] {
        qevaFrameIntArg(handle, "Threshold", Threshold);
        return 0;
    };
    auto call = [&] { return xmorv_SetDHThresholdAnalyze(Engine(handle), Threshold); };
    return RunSetter(handle, "QevaSetDHThresholdAnalyze", "xmorv_SetDHThresholdAnalyze", argument, call);
}

// Passes the same table as the allocation, plus kModule, which the allocation does not need to
// give.
QV_EXPORT int QevaFreeHandleAnalyze(QevaHandle* handle) {
    return qevaFrameFreeHandle(handle, "QevaFreeHandleAnalyze", &kAnalyzeOps, kModule);
}

} // extern "C"
