// The tool set's own traces: a binary ring file AL_FTRC written through a shared mapping (layout in
// al_ftrc_format.h) and a memory ring AL_MTRC of the last checkpoints ("AL_MTRC" 0, u32 index of the
// next entry, entries of the last 12 name characters and the u32 checkpoint). A file is mapped
// exclusively: a second process of the same trace name takes "name.0", then "name.1" ... "name.98".
// The reader returns the records oldest first and checks every length against the file.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AL_MTRC_NAME_SIZE 12
#define AL_FTRC_NAMES 100 /* the path, then path.0 ... path.98 */
#define AL_FTRCREC_NAME_MAX 63
#define AL_ERRLOG_RING_ENTRIES 24 /* entries of the ring text */

typedef struct ALLTRACE ALLTRACE;
typedef struct ALFTRCREADER ALFTRCREADER;

// One record as the reader returns it.
typedef struct ALFTRCREC {
    uint32_t pid;
    uint32_t group;
    uint32_t seconds;
    uint32_t microseconds;
    uint32_t checkpoint;
    char name[AL_FTRCREC_NAME_MAX + 1];
    uint32_t length; /* data bytes */
} ALFTRCREC;

// The own traces; NULL when both sinks are off (level or size 0), memory is short, or the file is
// wanted and no name could be mapped. Sizes: file in KB, ring in entries.
QV_EXPORT ALLTRACE* ALwopenltrace(const char* path, int32_t ftrace_size, int32_t ftrace_level, int32_t mtrace_size,
                                  int32_t mtrace_level);
// Writes the ring entry and the file record as far as the levels allow; 0, -1 for NULL or a record
// larger than the file allows (the ring still gets its entry).
QV_EXPORT int ALwriteltrace(ALLTRACE* trace, int32_t level, uint32_t pid, uint32_t group, const char* name,
                            uint32_t checkpoint, const void* data, uint32_t length);
QV_EXPORT int ALwcloseltrace(ALLTRACE* trace);
// The file actually mapped ("" without file), for the dumper and tests.
QV_EXPORT const char* ALltracefile(const ALLTRACE* trace);
// The last 24 ring entries, oldest first, empty ones skipped: "name<checkpoint>" separated by one
// blank, cut to fit `size` bytes with its terminator; returns out ("" without ring).
QV_EXPORT char* ALltraceringtext(const ALLTRACE* trace, char* out, size_t size);

// A reader at the oldest record; NULL when the file cannot be opened or is not a trace file.
QV_EXPORT ALFTRCREADER* ALropenlftrace(const char* path);
// 0 with the record and its data at the start of the buffer; 1 when the data does not fit (record
// numbers and length filled, position unchanged); 2 at the end; -1 on a read error, a length that
// is below the head size or reaches past the file, a second wrap in one reading (a ring without
// end mark), or NULL.
QV_EXPORT int ALreadlftrace(ALFTRCREADER* reader, ALFTRCREC* record, char* buffer, uint32_t size);
QV_EXPORT int ALrcloselftrace(ALFTRCREADER* reader);

#ifdef __cplusplus
}
#endif
