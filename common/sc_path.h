// Paths of the tool set. On Linux "/" is the separator (a backslash is an ordinary byte of a
// name); a path that begins with a drive letter and ":" keeps its drive handling for texts that
// have one ("C:/a"). The separators and "." and ":" are below 0x40 and so never a trail byte of a
// Shift_JIS character: a byte search for them is multibyte-safe.
#pragma once

#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SC_PATH_MAX 1023    /* characters of a path handled by SCtruename and SCmkdir */
#define SC_PATHPART_MAX 511 /* characters of one folder of PATH used by SCfileseek */

// The part after the last "/"; without "/" after the first ":"; else the whole path.
QV_EXPORT char* SCbasename(const char* path);
// The folder part into out (which needs strlen(path) + 2 bytes) and returns out:
// "a/b" -> "a", "/x" -> "/", "x" -> ".", "a/b//" -> "a", "C:/x" -> "C:", NULL or "" -> ".".
QV_EXPORT char* SCdirname(const char* path, char* out);
// A run of `separator` at the end of path reduced to one; returns path.
QV_EXPORT char* SCtrimdirname(char* path, int separator);
// Every component replaced by its own spelling on disk (an exact name first, else the first that
// matches without regard to case); doubled and final "/" removed. 0, or -1 (path unchanged) when
// a component is missing, a folder cannot be listed or the path is longer than SC_PATH_MAX.
QV_EXPORT int SCtruename(char* path);
// Removes "." and ".." components and doubled separators in place; returns path.
QV_EXPORT char* SCsimplename(char* path);
// The first folder of PATH (split at ":" on Linux) that holds `file`, into out without a final
// "/" (out needs SC_PATHPART_MAX + 1 bytes); NULL when PATH is unset or no folder has it.
QV_EXPORT char* SCfileseek(const char* file, char* out);

#ifdef __cplusplus
}
#endif
