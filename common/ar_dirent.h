// Directory listing. AR_readdir hands out every entry, "." and ".." included, in the order the
// file system gives them; failures leave the last-error record (tables of the functions below).
#pragma once

#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AR_DIR_PATH_MAX 520 /* characters of the folder path */
#define AR_DIR_NAME_MAX 259 /* characters of an entry name */
#define AR_ERROR_FILE_NOT_FOUND 2
#define AR_ERROR_PATH_NOT_FOUND 3
#define AR_ERROR_ACCESS_DENIED 5
#define AR_ERROR_NO_MORE_FILES 18
#define AR_ERROR_FILENAME_EXCED_RANGE 206

typedef struct AR_DIR {
    char path[AR_DIR_PATH_MAX + 1];
    void* handle; /* the search, opened by the first AR_readdir */
    char name[AR_DIR_NAME_MAX + 1];
} AR_DIR;

// A handle for the folder; NULL for NULL (6, "GetFileAttributes", 0, 100), "" (.., 200), a path
// that cannot be examined (4, "GetFileAttributes", 2/3/5/206, 300), no folder (6, .., 0, 400), no
// memory (1, "malloc", errno, 500).
QV_EXPORT AR_DIR* AR_opendir(const char* path);
// The next name; NULL at the end (4, "FindNextFile", 18, 200) or when the search cannot start
// (4, "FindFirstFile", error, 100).
QV_EXPORT char* AR_readdir(AR_DIR* dir);
// Ends the search and frees the handle; 0; NULL gives -1 (6, "FindClose", 0, 100).
QV_EXPORT int AR_closedir(AR_DIR* dir);

#ifdef __cplusplus
}
#endif
