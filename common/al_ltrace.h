// The tool set's own traces: a binary ring file AL_FTRC written through a shared mapping (layout in
// al_ftrc_format.h) and a memory ring AL_MTRC of the last checkpoints ("AL_MTRC" 0, u32 index of the
// next entry, entries of the last 12 name characters and the u32 checkpoint). A file is mapped
// exclusively: a second process of the same trace name takes "name.0", then "name.1" ... "name.98".
// The reader of these files is al_ltrace_reader.h.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "al_ltrace_reader.h"
#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AL_MTRC_NAME_SIZE 12
#define AL_FTRC_NAMES 100         /* the path, then path.0 ... path.98 */
#define AL_ERRLOG_RING_ENTRIES 24 /* entries of the ring text */

typedef struct ALLTRACE ALLTRACE;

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

#ifdef __cplusplus
}
#endif
