// The calling frame shared by the exports of all three engines (qevaSelect, qevaAnalyze,
// qevaReplace), and the engines' message-area set-up.
//
// A non-query export runs, in this order: validity check (NULL or a word other than "QEVA": -1,
// nothing logged, nothing changed); qevaFrameReset (empty error trace, internal code 0, current
// message reset with the export's name, memory record "not measured"); its start and argument
// lines; qevaFrameCheck (kind and engine context); the engine call; qevaFrameSucceed or
// qevaFrameFail, which write the end lines. Log failures never change a result.
#pragma once

#include <stdint.h>

#include "q7mzQeva.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    QEVA_MEM_FRAME_ADDITION = 4096 // bytes the frame adds to every engine's memory figure
};

// 1 when the handle is not NULL and its word is "QEVA".
int qevaHandleIsValid(const QevaHandle* handle);

// Steps 2-4 of the frame for the export `apiName` (a constant text).
void qevaFrameReset(QevaHandle* handle, const char* apiName);

// The opening of a non-query export: validity check, qevaFrameReset and the start line, then
// (qevaFrameOpen) the first separator, or (qevaFrameOpenExecute, no argument lines) the start
// ticks. 0 when the handle is not valid (the export returns -1 at once), else 1.
// qevaFrameArgumentsEnd writes the closing separator and records the start ticks.
int qevaFrameOpen(QevaHandle* handle, const char* apiName);
int qevaFrameOpenExecute(QevaHandle* handle, const char* apiName);
void qevaFrameArgumentsEnd(QevaHandle* handle);

// Start lines. qevaFrameStartLine writes "[INF]"api" function execution start." alone;
// qevaFrameSeparator one line of 47 dashes; qevaFrameTextArg "[INF]name=[value]" with "NULL"
// for a NULL value; qevaFrameIntArg "[INF]name=[value]". qevaFrameMarkStart records the start ticks.
void qevaFrameStartLine(QevaHandle* handle, const char* apiName);
void qevaFrameSeparator(QevaHandle* handle);
void qevaFrameTextArg(QevaHandle* handle, const char* name, const char* value);
void qevaFrameIntArg(QevaHandle* handle, const char* name, int32_t value);
void qevaFrameMarkStart(QevaHandle* handle);

// Kind check and engine-context check: 0, or the failing code (-14 with message 05000 and its
// trace line; -1 with message 03005) with the internal code set. `module` is the frame's
// source-position text.
int qevaFrameCheck(QevaHandle* handle, int32_t kind, const char* module, int line);

// Records an Execute's memory figure: engine bytes + 4096 (+ the environment holder's size for
// aggregation and join handles).
void qevaFrameRecordMemory(QevaHandle* handle, int64_t engineBytes, const char* apiName);
// The addition qevaFrameRecordMemory makes for this handle.
uint64_t qevaFrameMemoryAddition(const QevaHandle* handle);

// Success end: message 01000, end lines as a normal end; returns `result`. `execute` adds the
// elapsed-time line.
int qevaFrameSucceed(QevaHandle* handle, const char* apiName, int execute, int result);
// Failure end: stores `code` as the internal code, writes the end lines as an abnormal end; -1.
int qevaFrameFail(QevaHandle* handle, const char* apiName, int execute, int code);

// The AllocHandle and FreeHandle exports of every family, around the engine's own operations.
typedef int (*QevaEngineAlloc)(void** context, int32_t lineFeedMode, QevaLogFile* log);
typedef int (*QevaEngineFree)(void* context);
typedef QevaMsgContext* (*QevaEngineMsgContext)(void* context);
typedef struct QevaEngineOps {
    int32_t kind;
    QevaEngineAlloc alloc;
    QevaEngineFree release;
    QevaEngineMsgContext msgContext;
} QevaEngineOps;
int qevaFrameAllocHandle(QevaHandle** out, const char* LogFile, const char* apiName, const QevaEngineOps* ops);
int qevaFrameFreeHandle(QevaHandle* handle, const char* apiName, const QevaEngineOps* ops, const char* module);

// Sets up an engine's message area: the 4096-byte error trace, the current message of engine
// `engineName` logging to `log`, reset with `apiName`. 0; -3 memory (nothing left held).
int qevaMsgContextOpen(QevaMsgContext* ctx, const char* engineName, QevaLogFile* log, const char* apiName);
// Releases what qevaMsgContextOpen made; safe on a zeroed or released area.
void qevaMsgContextClose(QevaMsgContext* ctx);

#ifdef __cplusplus
}

// The operations table of one engine, from its typed entries.
template <typename Context, int (*Alloc)(Context**, int32_t, QevaLogFile*), int (*Release)(Context*),
          QevaMsgContext* (*MsgContext)(Context*)>
constexpr QevaEngineOps qevaEngineOps(int32_t kind) {
    return {
        kind,
        [](void** context, int32_t lineFeedMode, QevaLogFile* log) {
            Context* made = nullptr;
            int rc = Alloc(&made, lineFeedMode, log);
            *context = made;
            return rc;
        },
        [](void* context) { return Release(static_cast<Context*>(context)); },
        [](void* context) { return MsgContext(static_cast<Context*>(context)); },
    };
}
#endif
