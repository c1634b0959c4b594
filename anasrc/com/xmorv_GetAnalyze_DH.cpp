// The bucketed aggregation run (a work folder is set). It reads its input twice, so standard
// input is refused before anything is read. Until the bucket passes are built, the run performs
// its checks and then ends with 03005 (-1).
#include "anasrc/com/xmorv_GetAnalyze.h"

#include "qevasrc/com/qevaBuf.h"
#include "qevasrc/com/qevaLibMsg.h"
#include "qevasrc/com/qevaReturnCode.h"

namespace {
constexpr const char* kModule = "..\\anasrc\\com\\xmorv_GetAnalyze_DH";
} // namespace

extern "C" {

int iCheckParametersDH(const AnalyzeInFileList* list, AnalyzeContext* context) {
    for (int32_t i = 0; list != nullptr && i < list->count; ++i) {
        if (list->entries[i].standardInput != 0) {
            QevaLibLo_SetMessage(&context->msg, "05145", 1, qevaEngineName(&context->msg));
            qevaAddErrTrace(
                context->msg.errTrace,
                "[ERR][%d],Cannot specified standard-input at input files when using WorkFolder.,File[%s(%d)]\n",
                QEVA_ERR_ARGUMENT, kModule, __LINE__);
            return QEVA_ERR_ARGUMENT;
        }
    }
    return 0;
}

int xmorv_GetAnalyze_DH(AnalyzeContext* context, const char* CharCode, const char* InFileType, const char* in_file,
                        const char* OutFileType, const char* out_file, const char* Gcondition, const char* Rcondition,
                        const char* Gstring, const char* RootTagName, const char* errorString) {
    if (context == nullptr)
        return QEVA_ERR_GENERAL;
    int rc = ttlRunChecks(context, CharCode, InFileType, in_file, OutFileType, out_file, Gcondition, Rcondition,
                          Gstring, RootTagName, errorString, 1);
    if (rc == 0)
        rc = ttlRunNotBuilt(context, kModule, __LINE__);
    iFreeParameters(context);
    context->phase = ANALYZE_IN_MEMORY;
    context->msg.internalCode = rc;
    return rc;
}

} // extern "C"
