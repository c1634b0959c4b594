// Whether the normalized file of a ZMV raw log that a progress file names still has a match in its
// folder: a ".csv" file whose host (before "+" in the first "_"-separated part), log ID, code
// letter and date (the first 8 characters of the fourth part) equal those of the named file,
// each compared without regard to letter case.
#pragma once

#include "cmdframe.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZMV_HOST_MAX 128

// 1 a matching file exists, 0 none (or the folder cannot be opened), 255 for a missing path or a
// listing that fails before its first entry (message 1046).
int CheckZmvNormalizeFile(CMDINFO* info, const char* path);

#ifdef __cplusplus
}
#endif
