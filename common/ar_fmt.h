// Numbered messages of the tool set: one process-wide label ("AP:<command>"), event source and
// built-in table, and the functions that turn a message id and string inserts into a line on a
// stream, an event-log record or a buffer.
//
// A message id holds the severity in bits 31-30 (0 information, 1 warning, 2 error, 3 an error
// event without severity word) and the message number in its low 16 bits. A labelled line reads
//   <label>: <severity>: <number>:<text>        e.g. "AP:qvezrlogcnvt: Error: 3210:Out of ..."
// (no ": " after an empty label; the Japanese severity words, in Shift_JIS, when the thread locale
// AND 0x11 is 0x11). The text comes from the message file of the event source ("EventMessageFile"
// of the source's event-log key, files separated by ";", the first that has the id wins), and
// otherwise from the built-in table, whose "%s" take the inserts in order. A number that is not in
// the registered table is never printed: the functions give -1 (a printing function writes an
// empty line). Inserts are only ever substituted as strings; lines are cut to 8191 bytes on a
// character boundary. None of these functions changes the last-error record.
//
// Inserts are `const char*` arguments ended by a NULL pointer; the variadic functions are declared
// `sentinel`, so a call without it fails to compile (the list would otherwise be read past its end).
// Label, source and table are set once at start, before other threads print; no locks.
#pragma once

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AR_LABEL_MAX 25        /* characters kept of a label */
#define AR_CATEGORY_MAX 30     /* characters kept of an event source name */
#define AR_FMT_LINE_SIZE 8192  /* a line with its terminator; AR_bfmt buffers need this room */
#define AR_EVENT_INSERT_MAX 20 /* inserts handed to one event-log record */
#define AR_EVENTLOG_KEY "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application"
#define AR_EVENTMESSAGEFILE "EventMessageFile"
#define AR_EVENTMESSAGEFILE_SIZE 1024 /* bytes read of the value */
#define AR_MESSAGEFILE_NAME_MAX 260   /* characters of one file named in it */

// One row of a built-in message table; a table ends with a row whose text is NULL.
typedef struct AR_MSGDB {
    uint32_t no;     /* the message number (low 16 bits of the id) */
    const char* msg; /* English text with "%s" for the inserts in order */
} AR_MSGDB;

// Clears the label and keeps at most 25 characters of the new one (NULL or "" leaves it empty); 0.
QV_EXPORT int AR_setlabel(const char* label);
// With a name: keeps at most 30 characters of it and returns the stored name (NULL for ""). With
// NULL: the stored name, NULL when none is set.
QV_EXPORT char* AR_setcat(const char* name);
// Registers the table when not NULL (the caller keeps it alive); returns the registered table.
QV_EXPORT const AR_MSGDB* AR_setdb(const AR_MSGDB* table);

// Reports the message to the event log (when a source is set), then writes the labelled line and
// one LF to the stream when one is given; -1 when the report or the text failed (the line is
// printed even when the report failed).
QV_EXPORT int AR_lfmt(FILE* stream, uint32_t id, ...) __attribute__((sentinel));
QV_EXPORT int AR_vlfmt(FILE* stream, uint32_t id, va_list inserts);
// Writes the labelled line and one LF (no event); a NULL stream does nothing and gives 0.
QV_EXPORT int AR_pfmt(FILE* stream, uint32_t id, ...) __attribute__((sentinel));
QV_EXPORT int AR_vpfmt(FILE* stream, uint32_t id, va_list inserts);
// The labelled line without LF into a buffer of AR_FMT_LINE_SIZE bytes; unchanged on -1; NULL: 0.
QV_EXPORT int AR_bfmt(char* buffer, uint32_t id, ...) __attribute__((sentinel));
QV_EXPORT int AR_vbfmt(char* buffer, uint32_t id, va_list inserts);
// The message text alone (no label, severity or number), as AR_bfmt.
QV_EXPORT int AR_bfmt_nolabel(char* buffer, uint32_t id, ...) __attribute__((sentinel));
QV_EXPORT int AR_vbfmt_nolabel(char* buffer, uint32_t id, va_list inserts);
// Writes a text already made (a usage text, a line of AR_bfmt) and one LF as the printing functions
// write their lines: on standard output or error in the locale's codeset (ar_console.h). 0, or -1
// when the write failed; a NULL stream or text does nothing and gives 0.
QV_EXPORT int AR_puts(FILE* stream, const char* text);
// The same without the LF, for a prompt or a text whose line goes on.
QV_EXPORT int AR_fputs(FILE* stream, const char* text);

#ifdef __cplusplus
}
#endif
