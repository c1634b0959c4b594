// The frame of every command of the tool set. A command's main follows one pattern:
//
//   CMDINFO info;  memset(&info, 0, sizeof info);  info.argc = argc;  info.argv = argv;
//   int rc = InitCommand(&info);
//   if (rc != 0) { print 1012 (101), 1043 (104) or 1014 (else) with info.cmdline;
//                  TermCommand(&info); return 255; }
//   ... the command's work ...
//   WriteAudit(&info, NULL, NULL, NULL, NULL, NULL, NULL, ok ? CMD_AUDIT_SUCCESS : CMD_AUDIT_FAILURE, 0, 0);
//   TermCommand(&info);
//   return ok ? 0 : 255;
//
// InitCommand opens the trace, registers the event source, label and built-in message table,
// checks administrator rights (before the audit library is loaded: a refused user leaves no audit
// record), opens the audit session, checks that the host is an operation management server unless
// the command is exempt, and fetches the tool-set folders and the code converter. It prints
// nothing. TermCommand releases whatever InitCommand set up, also after a failure, and ends the
// trace with "TermCommand" CMD_TERM_CHECKPOINT. One context per process; single-threaded.
#pragma once

#include <stdint.h>

#include "al_trace.h"
#include "ar_jcode.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CMD_NAME_SIZE 512
#define CMD_PATH_SIZE 512
#define CMD_LABEL_SIZE 512
#define CMD_HOSTNAME_SIZE 128
#define CMD_USERNAME_SIZE 128
#define CMD_EVENT_SOURCE "qvezr"
#define CMD_LABEL_PREFIX "AP:"
#define CMD_AUDIT_CATEGORY "qvezr"
#define CMD_AUDIT_SUCCESS "S"
#define CMD_AUDIT_FAILURE "F"
#define CMD_TRACE_GROUP 0
#define CMD_TERM_CHECKPOINT 99990
#define CMD_INSTALLTYPE_MANAGER 0x8000u /* "XQ InstallType": an operation management server */

// Results of InitCommand.
#define CMD_OK 0
#define CMD_NOT_ADMIN 101
#define CMD_START_FAILED 102
#define CMD_NO_CONTEXT 103
#define CMD_NOT_MANAGER 104
// Result of LoadAuditLibrary on any failure.
#define CMD_AUDIT_FAILED 255

typedef struct CMDINFO {
    int32_t codetype;      /* ALgetcodetype: 2 Shift_JIS, 4 otherwise */
    OPLJCODE jcode;        /* the Japanese code converter */
    ALTRACE* trace;        /* NULL when none */
    uint32_t audithandle;  /* filled by the audit library, handed back by address */
    int32_t auditflag;     /* 1 while the audit library is loaded and its session open */
    int32_t argc;          /* set by main */
    char** argv;           /* set by main */
    char* cmdline;         /* all arguments joined by blanks (MakeCommandLine) */
    char cmdname[CMD_NAME_SIZE]; /* base name of argv[0] without ".exe", lower case */
    char binpath[CMD_PATH_SIZE];
    char etcpath[CMD_PATH_SIZE];
    char varpath[CMD_PATH_SIZE];
    char datapath[CMD_PATH_SIZE];
} CMDINFO;

// CMD_OK or the first failing step's result (table above); earlier steps stay done.
int InitCommand(CMDINFO* info);
// Releases the converter, the audit session, the command line and the trace; safe on NULL and on
// a half-filled context, and when called twice.
void TermCommand(CMDINFO* info);
// One audit record. NULL p1, p2 and p5 take the host name, p3 the user name, p4 the command name,
// the command line the context's one. Nothing happens without an open audit session; a failing
// write only leaves a level-1 trace record "WriteAudit" 10100 with the result as data.
void WriteAudit(CMDINFO* info, const char* p1, const char* p2, const char* p3, const char* p4, const char* p5,
                const char* cmdline, const char* result, uint32_t p8, uint32_t p9);

// The audit session: 0, CMD_NO_CONTEXT or CMD_AUDIT_FAILED. Used by InitCommand and TermCommand.
int LoadAuditLibrary(CMDINFO* info);
void UnloadAuditLibrary(CMDINFO* info);
// 0 when "XQ InstallType" has CMD_INSTALLTYPE_MANAGER, -1 otherwise or when it cannot be read.
int CheckInstallType(void);

// The message a command prints on standard error when InitCommand fails: 1011 (not an
// administrator), 1042 (not the management server) or 1013 (any other step).
uint32_t CommandStartMessage(int init_result);
// The whole life of a command that uses the frame's usual start and end: InitCommand; on failure
// CommandStartMessage on standard error, audit "F" and failed_exit; else run(info), whose result
// is the exit code and is audited as success when 0. TermCommand on every path.
int RunCommand(int argc, char** argv, int failed_exit, int (*run)(CMDINFO* info));

// The edges of the frame that a command may make its own; a null member keeps the usual step.
typedef struct CommandHooks {
    // Prints the refusal when InitCommand fails, in place of CommandStartMessage on standard error.
    void (*start_failed)(CMDINFO* info, int init_result);
    // Runs after the closing audit record and before TermCommand, with the exit code.
    void (*finished)(CMDINFO* info, int exit_code);
} CommandHooks;
// RunCommand with the hooks (which may be null).
int RunCommandWithHooks(int argc, char** argv, int failed_exit, int (*run)(CMDINFO* info),
                        const CommandHooks* hooks);

// argv[0] .. argv[argc-1] joined by single blanks, from the common allocator; a static empty text
// (never freed by FreeCommandLine) when memory runs out.
char* MakeCommandLine(int argc, char** argv);
void FreeCommandLine(char* cmdline);

#ifdef __cplusplus
}
#endif
