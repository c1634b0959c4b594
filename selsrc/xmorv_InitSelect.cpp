// Search options: character code, input type, skip and separator characters, AnkMix, KNJMix.
//
// The options record is replaced as a whole: a failure at any step restores the previous record
// and leaves expressions and inputs as they were; a success drops every registered expression
// and the input files (the schema setting stays) and marks the context initialized.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"
#include "selsrc/selContext.h"
#include "selsrc/selSkipChar.h"

namespace {

constexpr const char* kModule = "..\\selsrc\\com\\xmorv_InitSelect";

enum : int { kErrCharCode = -6, kErrInFileType = -8, kErrAnkMix = -82, kErrKnjMix = -83 };

// One failing step: its own line, then the line naming the step.
struct Failure {
    int code;
    const char* step;
};

// The steps run in a fixed order and the first failing one ends the call, its code both returned
// and stored in f beside the step's name. The record may then be half filled, so the caller has to
// free it rather than keep it.
int SetOptions(SelectContext* c, SelOptions& o, const char* CharacterCode, const char* InFileType, const char* SkipChar,
               const char* SeparateChar, int32_t AnkMix, int32_t KNJMix, const char* logPath, Failure& f) {
    QevaMsgContext* m = &c->msg;
    const char* engine = qevaEngineName(m);
    if (logPath != nullptr) {
        // Copied, so that the record does not depend on the caller's buffer after the call. A null
        // logPath leaves the field at its default.
        o.logPath = strdup(logPath);
        if (o.logPath == nullptr) {
            f = {qevaMemoryShortMsg(m, "malloc", errno, kModule, __LINE__), "selSetLogFile"};
            return f.code;
        }
    }
    // Null selects UTF-8. The comparison is exact and case-sensitive, so "utf-8" is refused with
    // -6.
    if (CharacterCode == nullptr || std::strcmp(CharacterCode, "UTF-8") == 0) {
        o.charCode = 0;
    } else if (std::strcmp(CharacterCode, "SHIFT-JIS") == 0) {
        o.charCode = 1;
    } else if (std::strcmp(CharacterCode, "EUC") == 0) {
        o.charCode = 2;
    } else {
        qevaAddErrTrace(m->errTrace, "[ERR][%d],CharacterCode is a cord except appointment.File[%s(%d)]\n",
                        kErrCharCode, kModule, __LINE__);
        QevaLibLo_SetMessage(m, "05100", 2, 2, engine);
        f = {kErrCharCode, "selSetCharacterCode"};
        return f.code;
    }
    if (InFileType == nullptr || std::strcmp(InFileType, "CSV") == 0) {
        o.inFileType = SEL_INPUT_CSV;
    } else if (std::strcmp(InFileType, "XML") == 0) {
        o.inFileType = SEL_INPUT_XML;
    } else {
        qevaAddErrTrace(m->errTrace, "[ERR][%d],InFileType is a cord except appointment.File[%s(%d)]\n", kErrInFileType,
                        kModule, __LINE__);
        QevaLibLo_SetMessage(m, "05100", 2, 3, engine);
        f = {kErrInFileType, "selSetInFileType"};
        return f.code;
    }
    int rc = selEnterSkip(SkipChar, c->lineFeedMode, &o, m);
    if (rc != 0) {
        qevaAddErrTrace(m->errTrace, "[ERR][%d],selEnterSkip error.File[%s(%d)]\n", rc, kModule, __LINE__);
        f = {rc, "selSetSkipCharacter"};
        return rc;
    }
    // Takes o.inFileType, so the input type has to be settled before this step. The line feed mode
    // comes from the context, not from a parameter.
    rc = selSetSeparateCharacter(o.inFileType, &o.separate, SeparateChar, c->lineFeedMode, m);
    if (rc != 0) {
        f = {rc, "selSetSeparateCharacter"};
        return rc;
    }
    // Just 0 and 1 pass: a 2 gives -82 with message 05100 and leaves o.ankMix unassigned.
    if (AnkMix != 0 && AnkMix != 1) {
        qevaAddErrTrace(m->errTrace, "[ERR][%d],AnkMix is a cord except appointment.File[%s(%d)]\n", kErrAnkMix,
                        kModule, __LINE__);
        QevaLibLo_SetMessage(m, "05100", 2, 6, engine);
        f = {kErrAnkMix, "selSetAnkMix"};
        return f.code;
    }
    o.ankMix = AnkMix;
    if (KNJMix != 0 && KNJMix != 1) {
        qevaAddErrTrace(m->errTrace, "[ERR][%d],KNJMix is a cord except appointment.File[%s(%d)]\n", kErrKnjMix,
                        kModule, __LINE__);
        QevaLibLo_SetMessage(m, "05100", 2, 7, engine);
        f = {kErrKnjMix, "selSetKNJMix"};
        return f.code;
    }
    o.knjMix = KNJMix;
    return 0;
}

} // namespace

// The three unnamed string parameters are accepted and ignored.
extern "C" int xmorv_InitSelect(SelectContext* c, const char* CharacterCode, const char* InFileType,
                                const char* SkipChar, const char* SeparateChar, int32_t AnkMix, int32_t KNJMix,
                                const char*, const char*, const char*, const char* logPath) {
    if (c == nullptr)
        return QEVA_ERR_GENERAL;
    qevaClearErrTrace(&c->msg);
    // Of the two records exactly one is released here: the new one when a step fails, the old one
    // after success.
    SelOptions saved = c->options;
    c->options = SelOptions{};
    Failure f{0, nullptr};
    int rc = SetOptions(c, c->options, CharacterCode, InFileType, SkipChar, SeparateChar, AnkMix, KNJMix, logPath, f);
    if (rc != 0) {
        qevaAddErrTrace(c->msg.errTrace, "[ERR][%d],%s error.File[%s(%d)]\n", rc, f.step, kModule, __LINE__);
        selFreeOptions(&c->options);
        c->options = saved;
        return selFail(c, rc);
    }
    // Past this point there is no failing return, so expressions, inputs and counters are cleared
    // together or not at all.
    selFreeOptions(&saved);
    c->input.count = 0;
    c->input.paths.clear();
    c->input.pathBytes = 0;
    selResetQuerySet(&c->queries);
    c->queryMemory = 0;
    c->stdoutMark = 0;
    // Set at the end of the success path. The failure branch above does not clear it, so a context
    // initialized by an earlier call goes on with its restored options.
    c->initialized = 1;
    return 0;
}
