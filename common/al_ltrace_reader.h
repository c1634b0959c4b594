// The reader of the binary trace file AL_FTRC (layout in al_ftrc_format.h). It returns the records
// oldest first, in the writer's byte order or the other one, and is safe on damaged or crafted
// files: every length is checked against the file before it is used, and the ring wrap (a length
// of 0, back to offset 20) is followed at most once per reading, so reading always ends.
// It depends only on the format header and the C library, so the trace dumper compiles it into
// itself without linking the tool set's library.
#pragma once

#include <stdint.h>

#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AL_FTRCREC_NAME_MAX 63 /* longer names keep their last 63 characters */

typedef struct ALFTRCREADER ALFTRCREADER;

// One record as the reader returns it; its data goes to the caller's buffer.
typedef struct ALFTRCREC {
    uint32_t pid;
    uint32_t group;   /* thread id */
    uint32_t seconds; /* since 1970 */
    uint32_t microseconds;
    uint32_t checkpoint;
    char name[AL_FTRCREC_NAME_MAX + 1];
    uint32_t length; /* data bytes; with result 1 the buffer size the record needs */
} ALFTRCREC;

// A reader at the oldest record; NULL when the file cannot be opened, is shorter than its header,
// does not begin with "AL_FTRC", has a version other than 1 or 2, or its oldest offset lies outside.
QV_EXPORT ALFTRCREADER* ALropenlftrace(const char* path);
// 0 with the record and its data at the start of the buffer, the rest of the buffer cleared; 1 when
// the data does not fit (record numbers and length filled, the next call reads the same record);
// 2 at the end (again on every later call); -1 on a read error, a length that is below the head
// size or reaches past the file, a second wrap in one reading (a ring without end mark), or NULL.
QV_EXPORT int ALreadlftrace(ALFTRCREADER* reader, ALFTRCREC* record, char* buffer, uint32_t size);
// 0, or -1 without a reader.
QV_EXPORT int ALrcloselftrace(ALFTRCREADER* reader);

#ifdef __cplusplus
}
#endif
