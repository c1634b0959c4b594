// Names, numbers and rights of normalized files.
//
//   name base   <server>_<log ID>_<code letter>_<date>, lower case; a ZMV output uses the record's
//               host (item 8, "server+client") as its server part, made safe for a file name
//   while written   <tmpdir>/<base>NNN.csv.tmp (and .txt.tmp in a test run), mode 0600
//   final           <outdir>/<base>NNN.csv (.txt), NNN 001 to 999; rights: mode 0660, group the
//                   administrators group
//
// A new output takes the first number no final file uses (GetSerialNumber; a test run always 001).
// Moving on to the next number (a full file) takes the next number whose final file does not exist,
// so a normalized file already there is never replaced. Finishing renames the temporary file over
// the final one in one step: the final file is either the old or the new one, never missing (across
// file systems a copy beside the final file is renamed over it).
#pragma once

#include <stdint.h>

#include "cmdframe.h"
#include "logcnvt_option.h"

#define MSG_TEMP_UNREADABLE 1046
#define MSG_TEMP_UNWRITABLE 1047
#define MSG_NORMALIZED_UNWRITABLE 3207
#define MSG_NO_SERIAL 3210

#define OUT_SERIAL_MAX 999
#define OUT_SERIAL_DIGITS 3
#define OUT_CSV ".csv"
#define OUT_TXT ".txt"
#define OUT_TMP ".tmp"
#define OUT_FINAL_MODE 0660
#define OUT_TEMP_MODE 0600
#define OUT_SERIAL_NONE (-1)
#define OUT_SERIAL_FAILED (-2)

// The files of one output: the ordinary raw log's, or one ZMV host's.
typedef struct OUTFILES {
    char base[CMD_PATH_SIZE];
    int32_t seq; // 0 until the first file is named
    char tmpcsv[CMD_PATH_SIZE];
    char tmptxt[CMD_PATH_SIZE];
    char finalcsv[CMD_PATH_SIZE];
    char finaltxt[CMD_PATH_SIZE];
    int32_t tmpwritten; // the temporary CSV file holds this output's lines (not yet renamed)
} OUTFILES;

extern "C" {

// The name base for server (or host), log ID, code letter and date, lower-cased, into
// CMD_PATH_SIZE bytes; -1 when it does not fit.
int MakeNormalizeBase(const char* server, const char* logid, const char* codeletter, const char* date, char* base);
// A host text safe inside a file name: "/", "\", ":", "_" and the bytes 0x01-0x1F become "-".
void MakeSafeHostName(const char* host, char* out, size_t size);
// Names the output's files: with seq 0 its first number (test run: 1, after deleting older test
// results), else finishes the current file and moves on. 0, or 255 after 1046, 1047, 3207 or 3210.
int CreateNormalizePath(CMDINFO* info, const OPTINFO* options, OUTFILES* out);
// First number from 1 to 999 that no "<base>NNN.csv" of the folder uses (".csv" exact case, base
// without regard to case, NNN three digits above 0); OUT_SERIAL_NONE when all are used;
// OUT_SERIAL_FAILED after 1046 when the folder cannot be listed. The folder is listed once per run
// (per folder asked for); the files the run makes or removes there since are noted instead.
int GetSerialNumber(CMDINFO* info, const char* dir, const char* base);
// Notes that the file `path` (folder "/" name) now exists (present 1) or no longer does (0), for
// GetSerialNumber's copy of its folder; other paths and names are ignored.
void NoteNormalizedFile(const char* path, int present);
// Sets the rights on the temporary files and moves them over their final names (in normal mode the
// moves are made by CommitNormalizeFiles, with the progress line; logcnvt_commit.h); 0, or 255
// after 3207.
int RenameNormalizeFile(CMDINFO* info, const OPTINFO* options, OUTFILES* out);
// Administrator-only rights on a final file; a failure writes a level-2 trace record only.
void SetAdminAccessRight(const char* path);
// Cuts the file at `position` (where its last line begins); 0, or 255 after 3207 (also for a
// position outside the file, which would otherwise pad it with zero bytes).
int DeleteNormalizeLastline(CMDINFO* info, const char* path, int64_t position);

} // extern "C"
