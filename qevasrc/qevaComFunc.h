// Checks and environment shared by every engine of the query engine.
//
// - Paths: a path given to the engine must be full. On this platform a path is full when its first
//   byte is "/" (a file path needs at least 2 bytes, a folder path at least 1); the rule lives in
//   qevaCheckFullPath / qevaCheckFullPathFolder only. Length maximums are the callers' (259 input,
//   schema and output; 240 work folder; 255 log). Paths compare byte for byte.
// - File checks never set a message: callers turn -2 into qevaSysCallErrMsg with the system call
//   and errno given back, and -4 into message 05123.
// - Numeric and character checks of the expression parsers add "[ERR]" trace lines.
// - Environment: LineFeedCode (CRLF unless exactly "0") and QEVA_ERROR_STRING.
// - The memory-usage record of a handle.
#pragma once

#include <stdint.h>

#include "q7mzQeva.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    QEVA_MAX_PATH = 259,         // input, schema and output files
    QEVA_MAX_WORK_FOLDER = 240,  // work folder
    QEVA_MAX_LOG_PATH = 255,     // log file
    QEVA_ENV_BUFFER = 1024       // buffer of a QEVA_ERROR_STRING value that fits
};


int qevaCheckFullPath(int32_t length, const char* path);        // 0 or -1
int qevaCheckFullPathFolder(int32_t length, const char* path);  // 0 or -1
int qevaIsSamePath(const char* a, const char* b);               // -1 both given and equal; else 0

// 0 readable regular file; -2 a system call failed (*call: QevaSysCall, *err: errno); -4 not a
// regular file (directory, device, FIFO, socket: a FIFO would block the open); -1 no path.
int qevaCheckReadFile(const char* path, int32_t* call, int32_t* err);
// As above for writing. An existing file is not changed; a file the check created (mode 0600) is
// removed again.
int qevaCheckWriteFile(const char* path, int32_t* call, int32_t* err);

// Length of the character at p (1..4) with `left` bytes left; -4 when cut short or holding a NUL.
int qevaGetCharLength(int32_t code, const char* p, int32_t left);
// 0 found (*position = offset); 1 not found (*position = length); -4 invalid character.
int qevaFindChar(int32_t code, char ch, int32_t length, const char* text, int32_t* position);

int qevaCheckNumericType(const char* text, int32_t length);                     // 0 or -1
int qevaGetNumericType(const char* text, int32_t length, QevaMsgContext* ctx);  // 1, 2 or -84
// Decimal integer (leading blanks and a sign allowed) in the signed 32-bit range. 0 or -60.
int qevaGetDigit(const char* text, int32_t* value, int32_t* consumed, QevaMsgContext* ctx);
int qevaCheckNumericArgument(const char* text, int32_t length, int32_t kind, int32_t* consumed, int32_t* value,
                             QevaMsgContext* ctx);  // 0 or -60
int qevaCheckDecimalDigits(int32_t length, const char* text, QevaMsgContext* ctx);  // 0 or -4
// 1 for "/step/.../text()" with at least one plain step; -1 otherwise.
int qevaCheckPathExpression(int32_t length, const char* text, int32_t code);
// Identifiers and item names: digits, letters, "!", "@", "_", "`" and any multi-byte character.
// 0; -4 prohibited character; the length code for an invalid character; -1 bad arguments (03005).
int qevaCheckProhibitionCharacter(int32_t code, int32_t length, const char* text, QevaMsgContext* ctx);

// The character code of file names, from the machine's ANSI code page: 932 (the default) 1
// Shift-JIS, 20932 or 51932 2 EUC, 65001 0 UTF-8, any other 9 (every byte one character).
int qevaGetLocalCharCode(void);
int qevaGetLineFeedCode(void);   // 1 CRLF, 0 LF

// Environment holder of aggregation and join handles.
typedef struct QevaEnv {
    char* errorString;   // owned copy of QEVA_ERROR_STRING, NULL when unset
    int32_t reserved;
    uint64_t totalSize;  // buffer bytes used: 1024 for a value that fits, else the value's size
} QevaEnv;

int qevaAllocEnv(QevaEnv** env);    // 0; -3 memory
int qevaGetEnvValues(QevaEnv* env);  // 0; -3 memory
int qevaFreeEnv(QevaEnv** env);     // 0

// Memory-usage record: -1 not measured, -2 monitoring error, else bytes.
typedef int64_t QevaMemUsage;
enum { QEVA_MEM_NOT_MEASURED = -1, QEVA_MEM_MONITOR_ERROR = -2 };

int qevaAllocMemUsage(QevaMemUsage** record);  // value 0; 0 or -3
void qevaResetMemUsage(QevaMemUsage* record);  // -1
void qevaFreeMemUsage(QevaMemUsage** record);
// Stores engine bytes + addition and logs "[INF]Memory usage for "API": N[MB]" (rounded up); a
// negative engine value stores -2, logs the monitoring error line and gives -1.
int qevaSetMemUsage(QevaMemUsage* record, QevaLogFile* log, int64_t engineBytes, uint64_t addition,
                    const char* apiName);

#ifdef __cplusplus
}
#endif
