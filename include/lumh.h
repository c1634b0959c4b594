// LUMH_9000, the table writer: one result table as a file, or into a block of global memory, in one
// of its output kinds. The older converter (output/convert.h) is its caller: PUMHIOPN2 once, PUMHIWRT2
// per record, PUMHICLS2 at the end; for memory output PUMH1_SJ_StartMemoryMode before the open and
// PUMH1_SJ_EndMemoryMode after the close. Every function has C linkage and is exported by name (the
// original's ordinals stand in lumh_ordinals.h).
//
// Kinds (the `kind` argument of PUMHIOPN2):
//   1 CSV (quote mode 0)     2 separated text, no quotes     3 SYLK     18 SYLK with picture records
//   4 1-2-3 style worksheet with 80-bit numbers   5 1-2-3 style worksheet with integers and doubles
//   6 fixed width            7 BIFF worksheet records
//   8..13, 19   as 1..5, 7, 18, trimming the trailing blanks of character values (" " and 0x81 0x40)
//   14, 15      as 1 with every field quoted (quote mode 1); 14 trims
//   16, 17      as 1 without quotes (quote mode 2); 16 trims
// Separator codes (`sep`): 1 comma, 2 blank, 3 tab; kinds 1, 2 and 6 require one of them.
//
// Records passed by the caller (all integers little endian):
//   name, folder    {u16 length, the characters}; the output file is folder "/" name
//   columns         the yssrv_values image of the database-I/O client (clients/lumvw_dbap.h); types
//                   21 i16, 22 i32, 31 zoned and 32..34, 40 packed decimals, 51 float, 52 double,
//                   81 and 91 fixed character (91 double-byte), 82 and 92 varying character (the value
//                   starts with its u16 byte count)
//   record          the values of all columns one after the other, each in its column's length (the
//                   record itself, not the 8-byte head of the data area; the value slots are not read)
//   selection       one byte per column, 0 leaves the column out; null selects every column
//   masks           one byte per column, non-zero writes asterisks instead of the values; may be null
//   work items      LUMH_WORK_ITEM_SIZE bytes per column: u16 display width (0 by type), u16 alignment
//                   (1 right, 3 centre, else left), i16 decimals (-1 exponent form, 0 general, n fixed),
//                   a number-format byte (2 currency, 3 percent) and a display-flag byte
//   title text      heading lines ended by CR LF, one tab-separated field per column of the table
//   spans           LUMH_SPAN_TITLE_SIZE bytes per column: u16 length, the title (at most 18 bytes)
//   items           LUMH_ITEM_TITLE_SIZE bytes per column: u16 length, the title (at most 50 bytes)
//
// rcodes: 0 done; 10 a value, width, label or column count was cut, or a value could not be edited (the
// output goes on); 20 the 1-2-3 limit of 8192 lines, or the BIFF worksheet's 65535 rows, cut rows (30
// with 10): rows beyond the limit are not written; 1000 bad arguments, a handle that is not open (a
// closed or unknown one), or a failed call before; 1010 memory short or an output write failed; 1020 a
// header or title record could not be written. After a failed open the handle still has to be closed.
//
// A table handle is a number the writer gives out (an entry of its handle table, never an address): it
// names its table from the open (or the start of memory mode) to the close (or the end of memory mode)
// and nothing after that, so a handle used again once freed is refused like one never given out.
#pragma once

#include <stdint.h>

#include "global_memory.h"
#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct yssrv_values yssrv_values;

#define LUMH_WORK_ITEM_SIZE 168
#define LUMH_SPAN_TITLE_SIZE 20
#define LUMH_ITEM_TITLE_SIZE 52

enum {
    LUMH_RC_OK = 0,
    LUMH_RC_CUT = 10,
    LUMH_RC_LINES = 20,
    LUMH_RC_LINES_CUT = 30,
    LUMH_RC_ARGUMENT = 1000,
    LUMH_RC_MEMORY = 1010,
    LUMH_RC_HEADER = 1020
};

// Opens the output. `context` is the caller's engine context (a PUMCVT*), whose segments hold the
// buffers. spanTitles 1 writes a column-title line from `spans`; itemTitles 1 lets `items` widen the
// columns; a title text switches both off. *handle receives the table handle, or brings the one of
// PUMH1_SJ_StartMemoryMode.
QV_EXPORT void PUMHIOPN2(void* context, int32_t* rcode, const void* name, const void* folder, const int32_t* rowCount,
                         const int32_t* spanTitles, const int32_t* itemTitles, const void* spans, const void* items,
                         const char* titleText, const yssrv_values* columns, const int32_t* kind, const int32_t* sep,
                         const char* selection, const void* work, void** handle);
// Writes one record; the null indicators are read from `columns`.
QV_EXPORT void PUMHIWRT2(void* context, int32_t* rcode, const yssrv_values* columns, const void* record,
                         const char* selection, const char* masks, void* handle);
// Writes the closing record, closes the output (deleting the file after a failure) and frees the
// handle; in memory mode the handle stays for PUMH1_SJ_EndMemoryMode. A null, freed or unknown handle
// gives 1000.
QV_EXPORT void PUMHICLS2(void* context, int32_t* rcode, void* handle);
// A handle in memory mode in *handle; returns 0 (1010 when memory is short).
QV_EXPORT int32_t PUMH1_SJ_StartMemoryMode(void** handle);
// The written bytes as a global block (NUL-terminated: its size is the byte count plus one), owned by
// the caller; frees the handle. Null for a null, freed or unknown handle or when nothing was collected.
QV_EXPORT HGLOBAL PUMH1_SJ_EndMemoryMode(void* handle);
// The number of CR characters of `text`, stepping over double-byte characters; 0 for null.
QV_EXPORT int32_t GetTextLineNumber(const char* text, void* handle);
// A decimal value (zoned type 31, packed 32..34 and 40) of the column described by the 16-byte entry
// `column` as a double or a 32-bit integer; `work` is a converter work area (PUWC_WORK_SIZE bytes).
// rcode is the converter's result (0 done).
QV_EXPORT double HI2FLT(void* context, int32_t* rcode, const void* column, const void* value, void* work,
                        void* handle);
QV_EXPORT int32_t HI2INT(void* context, int32_t* rcode, const void* column, const void* value, void* work,
                         void* handle);

#ifdef __cplusplus
}
#endif
