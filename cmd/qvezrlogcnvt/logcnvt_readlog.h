// Reading raw records. A record begins with a line that the audit-log management library gives a
// time stamp of exactly QVATM_STAMP_DIGITS digits and runs up to the next such line or the end of
// the raw log. Lines are read in pieces of at most READLOG_PIECE_MAX bytes ending after a LF; only
// a piece that begins a physical line is asked for a stamp. A record is handed out once the first
// piece of the next record has been read (it stays pending) or at the end of the file; lines before
// the first record start are dropped. A piece that fails code conversion stays in its record with
// what the converter left, and so do the record's later lines, so that no raw byte of a record is
// lost; the first failure of a raw log prints 3216 once.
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

// `text` from code `from` to code `to`. With supplied 0 the output is allocated here (3 x length
// + 1 bytes, and at least OPLJCODE_SJUJ_SIZE between Shift-JIS and EUC) and *out set; with 1 *out
// is the caller's buffer of that size. A copy (same code, code 4, unknown codes) is a success. NULL
// on failure, the converter's text left in *out unless an allocated buffer stayed empty (then freed
// and *out NULL). Into UTF-8 the text is always whole and well-formed: each byte that does not
// convert (or, from UTF-8 and code 4, is not UTF-8) is U+FFFD there; the result is NULL when a
// conversion from EUC or Shift-JIS replaced any, while a text taken as it stands stays a success.
char* ChangeCharCode(const OPLJCODE* converter, uint32_t from, uint32_t to, const char* text, char** out,
                     int supplied);
// Bytes that the last ChangeCharCode put as U+FFFD (0 for a conversion into another code).
size_t ChangeCharCodeReplaced(void);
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
// Raw bytes of the record last handed out (0 after result 1), and whether it was the file's last.
int64_t ReadLogRecordLength(void);
int ReadLogEndOfFile(void);

// Replaces every CR and LF of text by `with`; the count, -1 for NULL.
int ReplaceLFtoSPACE(char* text, int with);

#ifdef __cplusplus
}
#endif
