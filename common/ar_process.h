// Child processes: start with inherited handles and the current standard input, output and error,
// and wait for the exit code.
//
// The command line is split into the argument vector by the Microsoft C run-time's rules (blanks
// separate, double quotes group, backslashes are literal except before a double quote, double-byte
// characters of the ANSI code page are stepped whole) and the program runs directly, never through
// a shell, so no argument text can change which program runs. AR_CreateProcess2 quotes an argument
// vector into a command line that splits back exactly into it. The child receives descriptors 0-2
// and the descriptors marked with AR_SetHandleInherit; everything else the library makes is
// close-on-exec.
//
// A process handle (0x301) holds a process descriptor that AR_WaitEvent can wait on. An exit by a
// signal is reported as exit code 128 + the signal number.
#pragma once

#include <stdint.h>

#include "ar_handle.h"
#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AR_SIGNAL_EXIT_BASE 128

// program NULL: the first word of the command line, searched on PATH. The process id, with the
// process handle in *process when it is not NULL; -1 with 4, "CreateProcess", errno, 100.
QV_EXPORT int AR_CreateProcess(const char* program, const char* command_line, const char* folder, ARHANDLE** process);
// arguments: NULL-terminated; arguments[0] is the program. As AR_CreateProcess.
QV_EXPORT int AR_CreateProcess2(char* const* arguments, const char* folder, ARHANDLE** process);
// 0 with the exit code in *code, waiting without limit while the process runs.
QV_EXPORT int AR_WaitProcess(ARHANDLE* process, int32_t* code);
QV_EXPORT void AR_ExitProcess(int code);

#ifdef __cplusplus
}
#endif
