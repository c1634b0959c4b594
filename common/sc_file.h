// Folder trees, file copies and the retrying file functions of the tool set.
// Removing never follows a symbolic link: a link is removed as an entry, never descended, so a
// link inside a tree cannot take data outside it along. The retrying functions try up to
// SC_RETRY_COUNT times with SC_RETRY_PAUSE_MS between tries and leave the last-error record of
// their table when they give up. Streams opened without "b" are text mode (LF written as CR LF).
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <sys/types.h>

#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SC_RETRY_COUNT 6
#define SC_RETRY_PAUSE_MS 200
#define SC_COPY_BLOCK 1024

// Creates every missing folder of the path; 0 when it exists as folders afterwards; -1 for NULL,
// "", a part that is no folder, a path over SC_PATH_MAX characters, or a failed mkdir.
QV_EXPORT int SCmkdir(const char* path);
// Removes everything inside the folder and, with flag 1, the folder itself; 0, -1 at the first
// failure (also for a path that is a symbolic link when flag is 0).
QV_EXPORT int SCrmdir(const char* path, int flag);
// Copies a plain file with its permission bits, owner, group, access list and times: 0; 1 when the
// contents were copied but some of those could not be carried over; -1 on failure (also when
// source and target are the same file); -2 when the source does not exist (nothing is created).
QV_EXPORT int SCfilecopy(const char* source, const char* target);
// Deletes the file, then every folder above it left empty, nearest first, up to but not including
// the first component of the path; 0, -1 when the file or an empty folder cannot be removed.
QV_EXPORT int SCfiledelete(const char* path);

// fopen; NULL after the last failure (6, "fopen", 0, 100).
QV_EXPORT FILE* SCfopen(const char* path, const char* mode);
// open (close-on-exec); -1 after the last failure (1, "open", errno, 100).
QV_EXPORT int SCwcopen(const char* path, int flags, mode_t permission);
// Items written; a retry writes only the items not yet written (6, "fwrite", 0, 100).
QV_EXPORT size_t SCfwrite(const void* data, size_t size, size_t count, FILE* stream);
// Bytes written; only a failed call is retried; -1 at the end (1, "write", errno, 100).
QV_EXPORT ssize_t SCwrite(int fd, const void* data, size_t count);
// Characters written; the whole output is tried again after a failure; negative at the end
// (6, "vfprintf", 0, 100).
QV_EXPORT int SCfprintf(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
QV_EXPORT int SCvfprintf(FILE* stream, const char* format, va_list args) __attribute__((format(printf, 2, 0)));

#ifdef __cplusplus
}
#endif
