// The normalized output of a run: records in, numbered CSV files (and test texts) out.
//
// WriteNormalizeBuffer takes one record's item values (logcnvt_setparam.h) and appends its line to
// the CSV buffer (and its test text to the text buffer); both hold NORMALIZE_BUFFER_SIZE bytes and
// are written out (WriteNormalizeFile) when the next line would not fit, when the current file
// would pass NORMALIZE_FILE_LIMIT bytes (the next line then starts the next number), and at the end
// of every raw log (final flag: the temporary files get their final names and rights). A ZMV raw
// log keeps its records per host instead (one output per host, in order of first appearance) and
// writes them all when NORMALIZE_ZMV_RECORDS are cached or at the end of the raw log.
//
// One output state serves the run. An output group (server, log ID, code letter, date) starts
// afresh with ResetNormalizeOutput; the raw logs of one group write on into the same file: a file
// finished by the previous raw log and recorded as the last output is copied back into the
// temporary file before the next lines are appended. Temporary files are mode 0600 from their
// creation; a failed write removes its temporary file, so the final file stays as it was, and
// TermFunction removes what is left of an unfinished output.
#pragma once

#include <stdint.h>

#include "cmdframe.h"
#include "logcnvt_loglist.h"
#include "logcnvt_option.h"
#include "logcnvt_outfile.h"
#include "logcnvt_readrule.h"

#define MSG_CONVERT_FAILED 3216

#define NORMALIZE_BUFFER_SIZE 10485760
#define NORMALIZE_FILE_LIMIT 2146435072LL
#define NORMALIZE_ZMV_RECORDS 1000

typedef struct NORMALIZEOUT {
    OUTFILES files;                 /* the current output of an ordinary raw log (seq: its number) */
    int64_t csvsize;                /* bytes of the current temporary CSV file (the run zeroes it per raw log) */
    int64_t txtsize;                /* the same for the test text */
    int64_t lastline;               /* where the last CSV line written begins in its file */
    char lastoutput[CMD_PATH_SIZE]; /* final path of the last finished file; the run sets it from the
                                       progress record, each finished raw log from its output */
} NORMALIZEOUT;

extern "C" {

// The run's output state.
NORMALIZEOUT* NormalizeOutput(void);
// A new output group: buffers and ZMV cache emptied, paths and number cleared. The last output
// and the last-line position stay for the progress file.
void ResetNormalizeOutput(void);
// 1 while lines are buffered or ZMV records cached.
int NormalizePending(void);

// Takes over the record's item values (and, in a test run, fills `converted` from them): they are
// released or moved into the ZMV cache and the slots cleared. 0, or 255 after a message.
int WriteNormalizeBuffer(CMDINFO* info, const OPTINFO* options, const LOGFILEINFO* entry, const FILTERINFO* filter,
                         char** values, char** converted);
// Writes what is buffered (or cached); with `newfile` the current file is finished and the next
// number named; with `final` the files get their final names. 0, or 255 after a message.
int WriteNormalizeFile(CMDINFO* info, const OPTINFO* options, const LOGFILEINFO* entry, int newfile, int final);

// The end of the normalizer's work: with `release` the record's values are freed; the -R test rule
// copy and any temporary file left are removed (1046 when that fails); the management library, the
// raw log list (when given), the labels, the rule cache and the output state are released.
void TermFunction(int release, CMDINFO* info, const OPTINFO* options, LOGFILELIST* list, char** values,
                  char** converted);

} // extern "C"
