// Small file and text helpers of the command frame.
//
// RenameRetry never removes a folder: a target path that names a folder (not through a symbolic
// link) is refused at once with -1 (errno EISDIR); a plain file or a link at the target is replaced
// by the rename. A caller that replaces a folder of its own removes it first. Both retrying helpers
// try CMD_RETRY_COUNT times,
// CMD_RETRY_PAUSE_MS apart, and stop at once when there is nothing to rename or remove.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define CMD_RETRY_COUNT 10
#define CMD_RETRY_PAUSE_MS 500
#define CMD_COPY_PATH_SIZE 512
#define CMD_COPY_FILE 0   /* CopyDirectoryFiles: one file */
#define CMD_COPY_FOLDER 1 /* the plain files of a folder, names beginning with "." left out */
/* A symbolic link is copied as the same link (its owner and times kept), never followed: neither a
   link to a file outside the folder nor a link to a folder brings in what it points at. FIFOs and
   devices in a folder are passed over. */

// 0 renamed, 2 the source does not exist, -1 a folder at the target or still failing after the last attempt.
int RenameRetry(const char* from, const char* to);
// 0 removed or not there, -1 still failing after the last attempt.
int RemoveRetry(const char* path);
// 0 copied, 1 failed (also for a path of CMD_COPY_PATH_SIZE bytes or more and any other mode).
int CopyDirectoryFiles(const char* source, const char* target, int mode);
// Makes `target` the same symbolic link as `source` (replacing a file or link there); 0, or -1 when
// `source` is no link or the link cannot be made.
int CopySymbolicLink(const char* source, const char* target);
// 1 for a full path (one that begins with "/"), else 0 (also for NULL).
int IsAbsolutePath(const char* text);
// 1 when no byte has its high bit set (an empty text too), 0 otherwise and for NULL.
int IsAsciiString(const char* text);

#ifdef __cplusplus
}
#endif
