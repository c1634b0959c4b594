// Reading raw records. A record begins with a line that the audit-log management library gives a
// time stamp of exactly QVATM_STAMP_DIGITS digits and runs up to the next such line or the end of
// the raw log. Lines are read in pieces of at most READLOG_PIECE_MAX bytes ending after a LF; only
// a piece that begins a physical line is asked for a stamp. A record is handed out once the first
// piece of the next record has been read (it stays pending) or at the end of the file; lines before
// the first record start are dropped. Every byte of a record is handed out, NULs included
// (ReadLogRawLength), and its copy in the tool set's code type keeps every character that code
// has, with "?" for one it lacks and for a NUL, so that filters see the whole record; the first
// record of a raw log whose copy needed such a replacement prints 3216 once.
// A last line without its line end is still being written: it is left unread (the stream is put
// back before it, so its position is the end of what was taken) until a later run finds it whole,
// unless the raw log's day is over (ReadLogTakeUnendedLine), when it is taken as it stands with
// warning 3230.
// A record's texts are built in the heap blocks that are handed out, so a record costs its raw
// bytes and its copy, each once.
// The reader state is process-wide and reset at every end of file, so a pending piece never passes
// from one raw log to the next.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "ar_jcode.h"
#include "cmdframe.h"
#include "logcnvt_loglist.h"
#include "logcnvt_option.h"
#include "qvatmapi.h"

#ifdef __cplusplus
extern "C" {
#endif

#define READLOG_PIECE_SIZE 1024
#define READLOG_PIECE_MAX (READLOG_PIECE_SIZE - 1)
#define READLOG_CODE_EUC 1
#define READLOG_CODE_SJIS 2
#define READLOG_CODE_NONE 4
#define READLOG_CODE_UTF8 8

// `text` from code `from` to code `to`. With supplied 0 the output is allocated here
// (ChangeCharCodeSize bytes) and *out set; with 1 *out is the caller's buffer of that size. The
// text always comes out whole: a character that does not convert (or, from UTF-8 and code 4 into
// UTF-8, is no UTF-8) is replaced, U+FFFD into UTF-8 and "?" into Shift-JIS or EUC, and counted
// in *replaced (when given). A copy (same code, code 4, unknown codes) is taken as it stands. The
// result is the text, whatever was replaced; NULL only when no text could be made (no converter
// context, text or out; 1010 when memory is short).
char* ChangeCharCode(const OPLJCODE* converter, uint32_t from, uint32_t to, const char* text, char** out,
                     int supplied, size_t* replaced);
// The same conversion for the `length` bytes at `text`, NULs among them (each replaced, as a
// text holds none), into `out` of ChangeCharCodeSize(from, to, length) bytes; the replacements.
size_t ChangeCharCodeReplacing(const OPLJCODE* converter, uint32_t from, uint32_t to, const char* text,
                               size_t length, char* out);
// Bytes of the buffer that ChangeCharCode takes from the caller for a text of `length` bytes.
size_t ChangeCharCodeSize(uint32_t from, uint32_t to, size_t length);

// 0 with the next record (raw and in the tool set's code type, both heap texts for the caller to
// release with AR_opfree) and its stamp; 1 when the rest of the file holds no record (outs NULL);
// 255 after a message.
int ReadLogFile(CMDINFO* info, const OPTINFO* options, const LOGFILEINFO* entry, FILE* file, const char* path,
                char** raw, char** converted, char stamp[QVATM_STAMP_SIZE]);
// Message 3216 for the raw log `path`, unless it was printed for that raw log already; the reader
// then stays silent for the rest of it. For a conversion the run makes of a record it was handed.
void ReadLogWarnConversion(const char* path, const char* cmdline);
// Raw bytes of the record last handed out (0 after result 1, unless that call only left an
// unended last line behind the record before it: then still that record's), and whether it was
// the file's last.
int64_t ReadLogRecordLength(void);
int ReadLogEndOfFile(void);
// Bytes of `raw`, NULs included, when it is the raw text last handed out; else its strlen.
size_t ReadLogRawLength(const char* raw);
// Whether a last line without its line end is taken as it stands (the raw log's day is over) or
// left for a later run (the default: 0).
void ReadLogTakeUnendedLine(int take);
// 1 when the last call left an unended last line unread (result 1 then means: nothing more yet).
int ReadLogLineLeft(void);

// Replaces every CR and LF of text by `with`; the count, -1 for NULL.
int ReplaceLFtoSPACE(char* text, int with);

#ifdef __cplusplus
}
#endif
