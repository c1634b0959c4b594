// Messages of the query engine: the catalogue, the current message and its priority rule.
//
// Every engine reports through one numbered message from a fixed catalogue (qevaMsgCatalogue.cpp).
// A message text reads "xmorv: <LEVEL>: <five-digit id>: <body>", the body's placeholders filled
// with the arguments, and it ends with the engine name in parentheses: callers pass the engine
// name (ctx->current->engineName) as the last argument. Every built message is also written whole
// to the handle's log.
//
// Priority within one call (the frame resets the message at the start of each call): a warning
// replaces information, an error replaces a warning or information, and the first error stays.
//
// Bodies, argument texts, paths and query texts are never used as a printf format: the builder
// copies the pieces and formats each argument only by its own conversion.
#pragma once

#include <stdint.h>

#include "q7mzQeva.h"

#ifdef __cplusplus
extern "C" {
#endif

// Message levels.
enum QevaMsgLevel {
    QEVA_LEVEL_NONE = -1,
    QEVA_LEVEL_INFO = 0,
    QEVA_LEVEL_WARNING = 1,
    QEVA_LEVEL_DATA = 2,
    QEVA_LEVEL_ARGUMENT = 3,
    QEVA_LEVEL_CALL = 4,
    QEVA_LEVEL_SYSTEM = 5
};

// The kind of file named in a message (QevaFileKind).
enum QevaFileKind {
    QEVA_FILE_INPUT = 0,
    QEVA_FILE_OUTPUT = 1,
    QEVA_FILE_SCHEMA = 2,
    QEVA_FILE_INPUT_OR_SCHEMA = 3,
    QEVA_FILE_JOURNAL = 4,
    QEVA_FILE_JOURNAL_SCHEMA = 5,
    QEVA_FILE_MASTER = 6,
    QEVA_FILE_MASTER_SCHEMA = 7,
    QEVA_FILE_TEMPORARY = 8,
    QEVA_FILE_WORK_DIRECTORY = 9,
    QEVA_FILE_LOG = 10,
    QEVA_FILE_ENVIRONMENT = 11,
    QEVA_FILE_QUERY_DEFINITION = 12,
    QEVA_FILE_INPUT_DEFINITION = 13,
    QEVA_FILE_OUTPUT_DEFINITION = 14,
    QEVA_FILE_JOIN_CONDITION = 15,
    QEVA_FILE_AGGREGATION_CONDITION = 16,
    QEVA_FILE_JOURNAL_OR_SCHEMA = 17,
    QEVA_FILE_MASTER_OR_SCHEMA = 18,
    QEVA_FILE_KIND_COUNT = 19
};

// The system call named in a message (QevaSysCall).
enum QevaSysCall {
    QEVA_SYS_OPEN = 0,
    QEVA_SYS_STATI64 = 1,
    QEVA_SYS_READ = 2,
    QEVA_SYS_WRITE = 3,
    QEVA_SYS_CLOSE = 4,
    QEVA_SYS_FOPEN = 5,
    QEVA_SYS_SETMODE = 6,
    QEVA_SYS_LSEEK = 7,
    QEVA_SYS_REMOVE = 8,
    QEVA_SYS_OPENDIR = 9,
    QEVA_SYS_READDIR = 10,
    QEVA_SYS_FGETS = 11,
    QEVA_SYS_FCLOSE = 12,
    QEVA_SYS_CALL_COUNT = 13
};

// Text of a file kind or system call; NULL outside the table.
const char* qevaFileKindText(int32_t kind);
const char* qevaSysCallText(int32_t call);

// Creates the current message (with its text buffer), stores the engine name and the log, and
// resets it without API name. 0; -1 no context; -3 memory.
int QevaLibLo_InitMessage(QevaMsgContext* ctx, const char* engineName, QevaLogFile* log);
// Releases the current message and its text; safe to call twice.
void QevaLibLo_FreeMessage(QevaMsgContext* ctx);
// Resets the current message: level and id -1, empty text, arguments zeroed, API name stored.
// 0; -1 no context or message.
int QevaLibLo_ClearMessage(QevaMsgContext* ctx, const char* apiName);

// Sets message `idText` ("05100") with `argc` arguments of the body's placeholder types.
// 0 whether or not the priority rule kept it; -1 when the id text is not five digits, the id has
// no catalogue entry or the arguments do not match (the fallback text goes to the log and the
// current message stays unchanged).
int QevaLibLo_SetMessage(QevaMsgContext* ctx, const char* idText, int argc, ...);

// Sets the message for a failed system call `call` on the file `path` of kind `kind` with errno
// `errnum`. 0; -1 (message 03005) for a kind or call outside its table.
int qevaSysCallErrMsg(QevaMsgContext* ctx, int32_t kind, const char* path, int32_t call, int errnum);

// Message 03005 for an internal error found at a source position (module path and line).
int qevaInternalErrMsg(QevaMsgContext* ctx, const char* module, int line);

// Memory shortage in a system call `call` ("malloc", "realloc") with errno `errnum`: the trace line
// "System call error.FuncName[call],errno[n]" with -3 and message 03000. Returns -3.
int qevaMemoryShortMsg(QevaMsgContext* ctx, const char* call, int errnum, const char* module, int line);

// The engine name of the context's current message ("" when there is none).
const char* qevaEngineName(const QevaMsgContext* ctx);

#ifdef __cplusplus
}
#endif
