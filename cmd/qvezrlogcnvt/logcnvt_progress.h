// The progress file "normalizeinfo" (etc folder of the tool-set data folder): per raw log day, how
// far the raw log was normalized and where the last normalized record begins, so that the next
// run continues there. Binary lines "%s,%d,%d,%s,%d\n":
//   raw log path, size read, resume offset (size read minus the last record's length),
//   normalized file path (lower case, "...NNN.csv"), last record offset in that file
// The numbers are signed 32-bit decimals. A line stands for one raw log day: its key is the raw
// log folder, "/", then server, log ID, code letter and date joined by "_" (the raw log path
// without part number and ".log"), so the line of a later part replaces that of an earlier one.
// The file is replaced whole: a temporary file "<path>.tmp" is written completely and renamed
// over it in one step, so a crash leaves either the old or the new file, never none.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "cmdframe.h"
#include "logcnvt_loglist.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NORMINFO_FILE_NAME "normalizeinfo"
#define NORMINFO_FOLDER "etc"
#define NORMINFO_TEMP_SUFFIX ".tmp"
#define NORMINFO_LINE_MAX 2047 /* bytes of one piece of a line */
#define NORMINFO_FIELD_MAX 511 /* fields 1 and 4 must be shorter than 512 bytes */
#define NORMINFO_PATH_SIZE 512
#define NORMINFO_PART_SUFFIX_LENGTH 6 /* "NN.log" after the last "_" */
#define NORMINFO_SEQUENCE_DIGITS 3
#define NORMINFO_CSV ".csv"

// What a lookup decides for the raw log at hand.
#define NORMINFO_NEW 0   /* no record, or a reset: normalize from the beginning */
#define NORMINFO_OLDER 1 /* an older part than the recorded one: pass the raw log over */
#define NORMINFO_SAME 2  /* the recorded part: continue behind the size read */
#define NORMINFO_LATER 3 /* a later part: continue from the recorded part's tail */
#define NORMINFO_FAILED 255

typedef struct NORMINFO {
    char logpath[NORMINFO_PATH_SIZE]; /* recorded raw log path (key + "_01.log" for part 1) */
    int32_t readsize;
    int32_t resume;
    char normpath[NORMINFO_PATH_SIZE]; /* recorded normalized file */
    int32_t lastoffset;
    int32_t part; /* recorded part: 0 none, else the number of the "_NN.log" suffix */
} NORMINFO;

// "<rawdir>/<server>_<logid>_<code letter>_<date>" into key; 0, or -1 when it does not fit or
// holds a "," or a control byte, which no progress line could give back whole.
int MakeNormalizeKey(const char* rawdir, const LOGFILEINFO* entry, char* key, size_t size);

// Looks the raw log `entry` up under `key` and fills *record (zeros and empty paths for NEW).
// The first line whose first field is the key's own raw log (the key, then ".log" or "_NN.log") is
// the record: a line of another raw log whose name merely begins with the key never is. The file
// is held in memory for the run and read again only when it changed on disk (another inode, size
// or time), so that a run over many raw logs reads it once. Its normalized files from
// the recorded sequence number down to 001 must all exist; at the first missing one all of them
// are removed and the record is dropped (reset). A ZMV log asks CheckZmvNormalizeFile instead
// (not found: reset; its failure: NORMINFO_FAILED after its message). A missing or unreadable
// progress file, or a record whose normalized path has no sequence number, gives NEW.
int GetNormalizeInfo(CMDINFO* info, const char* progress, const char* key, const LOGFILEINFO* entry, NORMINFO* record);

// Rewrites the progress file with the new line for `key`: the line whose first field (up to its
// last "_" when six characters follow it, else up to its last ".") equals the key is replaced, all
// other lines are kept byte for byte, and the line is appended when none matched. 0, or 255 after
// message 1047 (the temporary or the progress file); a number outside the signed 32-bit range
// cannot be recorded and fails the same way without touching the file.
// The same, written only to "<progress>.tmp" (complete and flushed); the caller renames it (the
// normalizer commits it with the raw log's normalized files, logcnvt_commit.h).
int WriteNormalizeInfo(CMDINFO* info, const char* progress, const char* key, const char* logpath, int64_t readsize,
                       int64_t resume, const char* normpath, int64_t lastoffset);
int PutNormalizeInfo(CMDINFO* info, const char* progress, const char* key, const char* logpath, int64_t readsize,
                     int64_t resume, const char* normpath, int64_t lastoffset);

#ifdef __cplusplus
}
#endif
