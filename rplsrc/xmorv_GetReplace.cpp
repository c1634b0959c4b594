// The join engine's entries behind the Replace exports: context, set-up, run, release.
//
// A set-up checks OutFile and OutFileType, parses the parameters in order (CharacterCode first,
// so the others are read in its code), checks that no file is named twice and stores the result.
// Stored settings of an earlier set-up are moved aside first and put back whole on failure.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaCom.h"
#include "qevasrc/qevaComFunc.h"
#include "qevasrc/qevaEngine.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaResultFile.h"
#include "qevasrc/qevaReturnCode.h"
#include "rplsrc/rplContext.h"
#include "rplsrc/rplJcondCheck.h"
#include "rplsrc/rplJoin.h"
#include "rplsrc/rplJoinMem.h"
#include "rplsrc/rplJoinPmm.h"
#include "rplsrc/rplJoinRead.h"
#include "rplsrc/rplMemUsage.h"
#include "rplsrc/rplParJcond.h"

namespace {

// The module name is printed in the trace lines beside the line number, so an entry leads back to
// the statement that failed.
constexpr const char* kModule = "..\\rplsrc\\com\\xmorv_GetReplace";
constexpr const char* kStandardOutput = "(standard output)";
// The size is 8 + 8 * 48 = 392 bytes, so each item value takes 48. Change it together with
// kEvaluationSlots, which is written into the area as its slot count.
constexpr int32_t kEvaluationAreaSize = 392; // a word holding 8 and room for 8 item values
constexpr int32_t kEvaluationSlots = 8;
constexpr uint64_t kParameterReserve = 16384;
constexpr int32_t kErrorTextStep = 2048;
// Failure codes have to be negative: xmorv_InitReplace takes only rc < 0 as a failed set-up and
// would store the settings for a positive one.
constexpr int kErrJoinCondition = -4, kErrOutFile = -9, kErrOutFileType = -10, kErrSameFile = -21;

QevaMsgContext* Msg(ReplaceContext* c) {
    return &c->msg;
}
const char* Engine(ReplaceContext* c) {
    return qevaEngineName(&c->msg);
}
// The caller passes its own __LINE__, since taken in here it would name the same line for every
// error.
void Trace(ReplaceContext* c, int code, const char* text, int line) {
    qevaAddErrTrace(c->msg.errTrace, "[ERR][%d],%s,File[%s(%d)]\n", code, text, kModule, line);
}

// Every refusal returns -9; the message id tells the reasons apart. The path goes into the
// settings only after all three checks have passed, and opening is tried last, on a name already
// known to be a full path of allowed length.
int CheckOutFile(ReplaceContext* c, const char* OutFile) {
    const char* kind = qevaFileKindText(QEVA_FILE_OUTPUT);
    int32_t length = static_cast<int32_t>(std::strlen(OutFile));
    if (qevaCheckFullPath(length, OutFile) != 0) {
        QevaLibLo_SetMessage(Msg(c), "05121", 3, OutFile, kind, Engine(c));
        Trace(c, kErrOutFile, "A Join result file is not full path", __LINE__);
        return kErrOutFile;
    }
    if (length > QEVA_MAX_PATH) {
        QevaLibLo_SetMessage(Msg(c), "05125", 3, OutFile, kind, Engine(c));
        Trace(c, kErrOutFile, "The output file name is over the maximum length", __LINE__);
        return kErrOutFile;
    }
    int32_t call = 0;
    int32_t err = 0;
    int rc = qevaCheckWriteFile(OutFile, &call, &err);
    if (rc != 0) {
        // Only -2 is reported with the system call and its error number. -4 has a message of its
        // own, and any other code is reported as an internal error.
        if (rc == -2)
            qevaSysCallErrMsg(Msg(c), QEVA_FILE_OUTPUT, OutFile, call, err);
        else if (rc == -4)
            QevaLibLo_SetMessage(Msg(c), "05123", 3, OutFile, kind, Engine(c));
        else
            qevaInternalErrMsg(Msg(c), kModule, __LINE__);
        Trace(c, kErrOutFile, "The output file cannot be opened", __LINE__);
        return kErrOutFile;
    }
    // An outputPath that stays null stands for standard output, which is how Run and CloseResult
    // read it.
    c->settings.outputPath = std::make_unique<std::string>(OutFile);
    return 0;
}

// The steps of a set-up after the stored settings were moved aside.
int SetUp(ReplaceContext* c, const char* const texts[RPL_PARAM_COUNT], const char* OutFile, const char* OutFileType) {
    int rc = 0;
    // A null OutFile is valid: the check is skipped and outputPath stays null. An empty string is
    // not null and goes through the check.
    if (OutFile != nullptr && (rc = CheckOutFile(c, OutFile)) != 0)
        return rc;
    // Null means the type was not given and is accepted, while an empty text is refused with -10.
    // Any other text is only recorded here with its length.
    if (OutFileType != nullptr) {
        if (OutFileType[0] == '\0') {
            QevaLibLo_SetMessage(Msg(c), "05100", 2, RPL_ARG_OUT_FILE_TYPE, Engine(c));
            Trace(c, kErrOutFileType, "Unknown output file type.", __LINE__);
            return kErrOutFileType;
        }
        c->parse.outputTypeLength = static_cast<int32_t>(std::strlen(OutFileType));
        c->parse.outputType = OutFileType;
    }
    // Each text given counts with its terminating zero, so a path of 10 characters adds 11; a null
    // text adds nothing.
    c->parse.parameterSize = OutFile != nullptr ? std::strlen(OutFile) + 1 : 0;
    // The index i is both the place in texts and the parameter number handed to plPluParJCond.
    // Null texts are passed on as well, so a missing parameter is still seen by the parser.
    for (int32_t i = 0; i < RPL_PARAM_COUNT; ++i) {
        if (texts[i] != nullptr)
            c->parse.parameterSize += std::strlen(texts[i]) + 1;
        rc = plPluParJCond(i, texts[i], c);
        // Only a negative code stops the loop, unlike the checks further down, which stop on
        // anything but 0.
        if (rc < 0) {
            Trace(c, rc, "plPluParJCond error", __LINE__);
            return rc;
        }
    }
    c->parse.parameterSize += kParameterReserve;
    if ((rc = rplParChkInputFiles(&c->parse, Msg(c))) != 0) {
        Trace(c, rc,
              "An error is in specification of a journal file or a master file",
              __LINE__);
        return rc;
    }
    const char* out = OutFile;
    // The output file is compared with the journal and then with the masters, after the input
    // files have passed their own check. A clash found here stops the set-up before a run could
    // write over its own input.
    if ((rc = rplParChkSamePath(out, c->parse.journal, 1, Msg(c))) != 0) {
        Trace(c, rc, "The journal file repeats with out file", __LINE__);
        return rc;
    }
    if ((rc = rplParChkSamePath(out, c->parse.masters, 0, Msg(c))) != 0) {
        Trace(c, rc, "The master file repeats with out file", __LINE__);
        return rc;
    }
    // Masters need a join condition, and leaving it out gives -4. Without masters a null condition
    // passes this test.
    if (texts[RPL_PARAM_MST_FILE] != nullptr && texts[RPL_PARAM_JCONDITION] == nullptr) {
        QevaLibLo_SetMessage(Msg(c), "05100", 2, RPL_ARG_JCONDITION, Engine(c));
        Trace(c, kErrJoinCondition, "The join condition has not been specified.", __LINE__);
        return kErrJoinCondition;
    }
    if ((rc = rplChkJCondDef(c, &c->parse)) != 0) {
        Trace(c, rc, "rplChkJCondDef error", __LINE__);
        return rc;
    }
    // This has to come before the buffer below is made, because the size of that buffer is taken
    // from settings.formulaSet.
    if ((rc = rplSetJcondInfo(c, &c->parse)) != 0) {
        Trace(c, rc, "rplSetJcondInfo error", __LINE__);
        return rc;
    }
    // The buffer belongs to the context and not to the settings, so it outlives a failed or
    // repeated set-up and is freed with the handle.
    if (c->errorText == nullptr) {
        int32_t estimate = c->settings.formulaSet != nullptr ? c->settings.formulaSet->errorEstimate : 0;
        // The estimate is rounded up to whole steps of 2048, with one step as the least: 0 gives
        // 2048, 2048 gives 2048, and 2049 gives (2049 + 2047) / 2048 = 2 steps, or 4096.
        int32_t capacity = (estimate > 0 ? (estimate + kErrorTextStep - 1) / kErrorTextStep : 1) * kErrorTextStep;
        c->errorText = qevaBufIni(capacity);
        if (c->errorText == nullptr) {
            QevaLibLo_SetMessage(Msg(c), "03000", 1, Engine(c));
            qevaAddErrTrace(c->msg.errTrace, "[ERR][%d],qevaBufIni Error,File[%s(%d)]\n", QEVA_ERR_MEMORY, kModule,
                            __LINE__);
            return QEVA_ERR_MEMORY;
        }
    }
    return 0;
}

// An empty result stands for standard output, as no path is stored then.
std::string ResultPath(const ReplaceContext* c) {
    const std::string* path = c->settings.outputPath.get();
    return path != nullptr ? *path : std::string();
}

// Closes the result file and puts it in place: 0 or -11 with the failing step's message (the
// result is then taken back).
int CloseResult(ReplaceContext* c) {
    JoinWork* w = c->work.get();
    int32_t step = 0;
    int rc = qevaCloseWholeResult(w->resultFd, w->output, ResultPath(c), &w->resultPlace, true, &step, Msg(c));
    // The descriptor is marked as gone whether or not the close succeeded; otherwise
    // xmorv_ExecuteReplace would discard a result that has already been dealt with.
    w->resultFd = -1;
    if (rc != 0) {
        // errno is copied at once, since the message and trace calls below may change it.
        const int saved = errno;
        const std::string* path = c->settings.outputPath.get();
        qevaSysCallErrMsg(Msg(c), QEVA_FILE_OUTPUT, path != nullptr ? path->c_str() : kStandardOutput,
                          step == QEVA_STEP_CLOSE ? QEVA_SYS_CLOSE : QEVA_SYS_WRITE, saved);
        Trace(c, rc, "qevaCloseResultFile error", __LINE__);
    }
    return rc;
}

// The steps of a run; the caller takes the result back and releases on failure.
int Run(ReplaceContext* c) {
    // The work memory comes first: everything below keeps its state in c->work, which is read only
    // after this call has succeeded.
    int rc = rplGetWorkMem(c);
    if (rc != 0)
        return rc;
    JoinWork* w = c->work.get();
    const std::string* path = c->settings.outputPath.get();
    // The result appears at its path only when the run has ended well; until then an earlier one
    // stays there as it was.
    rc = qevaOpenWholeResult(&w->resultFd, path != nullptr ? path->c_str() : nullptr, 1, &w->resultPlace, Msg(c));
    if (rc != 0) {
        // With -1 here the caller finds no open result and leaves out the discard.
        w->resultFd = -1;
        qevaAddErrTrace(c->msg.errTrace, "[ERR][%d],qevaOpenResultFile error,File[%s(%d)]\n", rc, kModule, __LINE__);
        return rc;
    }
    // From here on an error return leaves resultFd open on purpose; that is the sign by which
    // xmorv_ExecuteReplace knows it must discard the result.
    w->output = qevaBufIni(RPL_OUTPUT_BUFFER);
    if (w->output == nullptr) {
        QevaLibLo_SetMessage(Msg(c), "03000", 1, Engine(c));
        Trace(c, QEVA_ERR_MEMORY, "qevaBufIni error", __LINE__);
        return QEVA_ERR_MEMORY;
    }
    // Any input type other than RPL_INPUT_XML is read with the CSV automaton.
    rc = c->settings.inputType == RPL_INPUT_XML ? rplMakeSigma(c) : rplMakeCsvAutomaton(c);
    if (rc != 0 || (rc = rplMakeOutSigma(c)) != 0)
        return rc;
    rplSetOutputPlans(c);
    // The order matters: the masters are read between the start and the completion of the join
    // sigma, and all three steps end before the first journal row is read. The first failure skips
    // the rest.
    if ((rc = rplInitializeJoinSigma(c)) != 0 || (rc = rplMstReadFile(c)) != 0 || (rc = rplCompleteJoinSigma(c)) != 0)
        return rc;
    // The header goes out after the masters were read and before the journal, so it stands ahead
    // of the joined rows.
    rc = qevaCSVHeaderOut(w->resultFd, w->output, c->settings.formulaSet.get(), c->lineFeedLength, c->lineFeed, Msg(c));
    if (rc != 0) {
        // errno has a meaning only after a failed write; other codes are just traced.
        if (rc == QEVA_ERR_WRITE)
            qevaSysCallErrMsg(Msg(c), QEVA_FILE_OUTPUT, path != nullptr ? path->c_str() : kStandardOutput,
                              QEVA_SYS_WRITE, errno);
        Trace(c, rc, "qevaCSVHeaderOut error", __LINE__);
        return rc;
    }
    if ((rc = rplJnlReadFile(c)) != 0)
        return rc;
    // The figure is taken while the work memory still exists, as the caller clears it right after
    // the run.
    rplSetMemUsage(c);
    // An arithmetic error is a warning: the journal has been read to its end and the result is
    // still closed and kept. The item number in the message counts from 1, so errorItem 0 is shown
    // as 1.
    if (w->firstError != 0) {
        const bool zero = w->firstError == QEVA_ERR_ZERO_DIVIDE;
        QevaLibLo_SetMessage(Msg(c), zero ? "02002" : "02003", 2, static_cast<int>(w->errorItem + 1), Engine(c));
        Trace(c, w->firstError, zero ? "Division by zero." : "Overflow occurred.", __LINE__);
        const int code = w->firstError;
        rc = CloseResult(c);
        // A failed close outranks the warning, because no result is kept then.
        return rc != 0 ? rc : code;
    }
    return CloseResult(c);
}
} // namespace

void rplPluSaveSettings(ReplaceContext* context, JoinSettings* saved) {
    *saved = std::move(context->settings);
    // A move leaves plain numbers and flags as they were, so fresh settings are assigned to make
    // the new set-up start from defaults.
    context->settings = JoinSettings{};
}

void rplPluRestoreSettings(ReplaceContext* context, JoinSettings* saved) {
    // The assignment also drops whatever the failed set-up had stored so far.
    context->settings = std::move(*saved);
    *saved = JoinSettings{};
}

void rplPluFreeSavedSettings(JoinSettings* saved) {
    *saved = JoinSettings{};
}

extern "C" {

// *context is written only on success. Each failure path undoes what was done before it, so the
// caller has nothing to free.
int xmorv_AllocHandleReplace(ReplaceContext** context, int32_t lineFeedMode, QevaLogFile* log) {
    if (context == nullptr)
        return QEVA_ERR_GENERAL;
    auto* made = new (std::nothrow) ReplaceContext();
    if (made == nullptr)
        return QEVA_ERR_MEMORY;
    int rc = qevaMsgContextOpen(&made->msg, "replace", log, "QevaAllocHandleReplace");
    if (rc != 0) {
        delete made;
        return rc;
    }
    made->lineFeedMode = lineFeedMode;
    // Mode 1 gives "\r\n" with length 2; every other mode gives "\n" with length 1, and the second
    // byte is then a zero outside the length.
    made->lineFeedLength = lineFeedMode == 1 ? 2 : 1;
    made->lineFeed[0] = lineFeedMode == 1 ? '\r' : '\n';
    made->lineFeed[1] = lineFeedMode == 1 ? '\n' : '\0';
    made->evaluationArea = static_cast<unsigned char*>(std::calloc(1, kEvaluationAreaSize));
    if (made->evaluationArea == nullptr) {
        qevaMemoryShortMsg(&made->msg, "malloc", errno, kModule, __LINE__);
        qevaMsgContextClose(&made->msg);
        delete made;
        return QEVA_ERR_MEMORY;
    }
    int32_t slots = kEvaluationSlots;
    // memcpy puts the count at the start of the byte area without an aliasing cast.
    std::memcpy(made->evaluationArea, &slots, sizeof slots);
    *context = made;
    return 0;
}

int xmorv_FreeHandleReplace(ReplaceContext* context) {
    if (context == nullptr)
        return QEVA_ERR_GENERAL;
    qevaClearErrTrace(&context->msg);
    // The parts are released while the context still stands, and the context itself is deleted
    // last.
    rplPluClearWorkMem(context);
    qevaBufFree(context->errorText);
    std::free(context->evaluationArea);
    qevaMsgContextClose(&context->msg);
    delete context;
    return 0;
}

int xmorv_InitReplace(ReplaceContext* context, const char* CharacterCode, const char* InFileType, const char* JnlFile,
                      const char* MstFile, const char* ListDef, const char* OutputDef, const char* Jnode,
                      const char* Jcondition, const char* OutFile, int32_t, const char* errorString,
                      const char* OutFileType) {
    if (context == nullptr)
        return QEVA_ERR_GENERAL;
    qevaClearErrTrace(&context->msg);
    JoinSettings saved;
    const int32_t hadSetUp = context->setUp;
    // computedOutput lies in the context and not in JoinSettings, so moving the settings aside
    // does not cover it.
    const int32_t savedComputedOutput = context->computedOutput;
    if (hadSetUp)
        rplPluSaveSettings(context, &saved);
    context->parse = JoinParseInfo{};
    // The order must match the RPL_PARAM_ numbers, because SetUp picks entries by them, such as
    // texts[RPL_PARAM_MST_FILE].
    const char* texts[RPL_PARAM_COUNT] = {CharacterCode, InFileType, JnlFile, MstFile,
                                          ListDef,       OutputDef,  Jnode,   Jcondition};
    int rc = SetUp(context, texts, OutFile, OutFileType);
    // Parse results and parser state serve one set-up only and are cleared on success and failure
    // alike.
    context->parse = JoinParseInfo{};
    context->parser = JoinParserState{};
    // After a failed first set-up the context holds default settings and setUp stays 0. After a
    // failed later one the earlier settings return, setUp stays 1 and the handle can still run.
    if (rc < 0) {
        context->settings = JoinSettings{};
        context->computedOutput = savedComputedOutput; // the flag belongs to the kept settings
        if (hadSetUp)
            rplPluRestoreSettings(context, &saved);
        context->msg.internalCode = rc;
        return rc;
    }
    // This is set only now, so a failed set-up keeps the error text that belongs to the earlier
    // settings.
    context->settings.errorTextValue = errorString;
    rplPluFreeSavedSettings(&saved);
    context->setUp = 1;
    return 0;
}

int xmorv_ExecuteReplace(ReplaceContext* context) {
    if (context == nullptr)
        return QEVA_ERR_GENERAL;
    qevaClearErrTrace(&context->msg);
    // The flag tells whether any set-up has succeeded, not whether the latest one did.
    if (!context->setUp) {
        QevaLibLo_SetMessage(Msg(context), "05004", 1, Engine(context));
        Trace(context, QEVA_ERR_NOT_INITIALIZED, "Parameter is not defined. Please call xmorv_InitReplace", __LINE__);
        context->msg.internalCode = QEVA_ERR_NOT_INITIALIZED;
        return QEVA_ERR_NOT_INITIALIZED;
    }
    // A run starts with no arithmetic error pending, whatever the last run ended with.
    rplPluClearWorkMem(context);
    int rc = Run(context);
    JoinWork* w = context->work.get();
    // Only a run that completed (with a warning, too) has kept its result; every other failure takes
    // back what it wrote, so an earlier result stays.
    if (rc != 0 && w != nullptr && w->resultFd >= 0) {
        // The discard needs resultPlace from the work memory, so it has to come before the
        // clearing below.
        qevaDiscardWholeResult(w->resultFd, ResultPath(context), &w->resultPlace);
        w->resultFd = -1;
    }
    rplPluClearWorkMem(context);
    // The code is stored for success too, so a good run replaces the code of an earlier failure.
    context->msg.internalCode = rc;
    return rc;
}

QevaMsgContext* rplGetMsgContext(ReplaceContext* context) {
    return context != nullptr ? &context->msg : nullptr;
}

} // extern "C"
