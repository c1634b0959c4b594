// Finishing a raw log's normalized files and its progress line as one step.
//
// A normalized file may only get its final name together with the progress line that records
// what it holds: a final file without its line would be normalized again by the next run (the
// records twice), a line without its file would reset the day. So in normal mode finishing a file
// (RenameNormalizeFile) only notes the move of its temporary file; at the end of the raw log the
// run writes the progress file's temporary copy and CommitNormalizeFiles makes every noted move
// and that copy's rename happen as one step:
//   1. the temporary files are flushed to disk;
//   2. the commit list "<progress>.commit" is written (under "<progress>.commit.tmp", flushed and
//      renamed: the rename is the commit point);
//   3. the moves are made in order, the progress file last; then the list is removed.
// A run that dies before step 2 leaves temporary files only (removed at the next start, the raw
// log normalized again from its old progress line); one that dies after it leaves the list, whose
// moves the next run's start (StartNormalizeRun) makes before anything else. A move whose source
// is gone was made already.
//
// Moves work across file systems: when the output folder is not on the file system of the
// temporary folder the file is copied to "<final>.tmp" beside its final name, flushed, and renamed.
//
// Commit list layout: "QVEZRCOMMIT1\n", then per move the source path, NUL, the target path, NUL.
#pragma once

#include "cmdframe.h"

#define COMMIT_SUFFIX ".commit"
#define COMMIT_MAGIC "QVEZRCOMMIT1\n"

extern "C" {

// Run start, before any raw log: holds the temporary folder for this run (a second run at the
// same time finds it held and leaves everything alone); then completes a commit list left by a
// run that died, and removes the temporary normalized files ("...NNN.csv.tmp", "...NNN.txt.tmp")
// left in the temporary and output folders and the progress file's temporary copies. 0, or 255
// after message 3207 when a move of the commit list cannot be made (the list stays for the next
// run).
int StartNormalizeRun(CMDINFO* info, const char* progress);

// From now on finishing a file only notes its move (normal mode); without it moves happen at once.
void DeferNormalizeMoves(int on);
// Notes (or, not deferred, makes) the move of a finished temporary file to its final path.
// 0, or -1 when it cannot be made (not deferred) or noted.
int MoveNormalizeFile(const char* tmp, const char* final_path);
// 1 while moves are noted and not yet committed.
int NormalizeMovesPending(void);
// 1 when a commit failed after its commit point: its temporary files belong to the list now and
// must stay for the next run's start.
int NormalizeCommitUnfinished(void);

// Makes the noted moves and, with `progress`, the rename of "<progress>.tmp" over it, as one step.
// 0, or 255 after message 1047 (the files could not be flushed or the list written: nothing moved)
// or 3207 (a move failed after the commit point: the list stays for the next run).
int CommitNormalizeFiles(CMDINFO* info, const char* progress);
// Forgets the noted moves and removes their temporary files (a run that fails).
void DiscardNormalizeFiles(void);

// The move itself: a rename, or across file systems copy, flush and rename; the final file gets
// the administrators' rights. 0, or -1.
int MoveFinishedFile(const char* from, const char* to);

} // extern "C"
