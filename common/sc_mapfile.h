// Mapped files. Mode 0 maps a whole file for reading. Mode 2 opens (creating) a file for reading
// and writing, sets its length to exactly the size, reserves its blocks and maps it shared (a file
// system without room gives NULL with errno ENOSPC, and a file made by that call is removed); while it is open other
// processes may only read it: the writer holds an exclusive lock of the whole file (an
// open-file-description lock), so a second writer, in this or another process, gets NULL.
// Readers take no lock and may map a file a writer holds.
#pragma once

#include <stddef.h>

#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SC_MAP_READ 0
#define SC_MAP_READWRITE 2

typedef struct SCMAPFILE {
    int fd;
    size_t size;
    void* view;
} SCMAPFILE;

// The address of the view, the record in *record; NULL for a NULL path or record, another mode,
// or any failure (everything opened so far is closed).
QV_EXPORT void* SCOpenMapFile(const char* path, int mode, size_t size, SCMAPFILE** record);
// Unmaps and closes (releasing the lock) and frees the record; 0, -1 for NULL.
QV_EXPORT int SCCloseMapFile(SCMAPFILE* record);

#ifdef __cplusplus
}
#endif
