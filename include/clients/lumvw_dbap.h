// LUMVW_DBAP_9000, the database-I/O client: the eleven requests of the analysis server's database-I/O
// service (FUNC_ID 0x77771111, function codes 1 to 11) through which an engine client reads a
// server-side result table row by row: begin and end a transaction, check a database and a table,
// count and describe the columns of a SELECT, and open, read and close a server cursor over it.
//
// Every function has C linkage and is exported by name. It takes the client handle of
// LUMCSYSC32_9000 (a PUMCVT*, untyped) first and `rcode` second, its own arguments, then MsgID (at
// least DBAP_MSGID_SIZE bytes) and MsgText (at least DBAP_MSGTEXT_SIZE bytes) last, and returns
// nothing. On entry it sets rcode to 0 and both buffers to empty texts (DBAPCHKDB and DBAPCNTSEL
// also their output word to 0); each request goes synchronously (reqstr) on the client's current
// server path.
//
// rcodes:
//   0   done;
//   10  DBAPREDREC: no open cursor, no further record, or an empty batch;
//   12  a segment could not be had: "Failed to allocate memory.(WS)", nothing sent;
//   16  bad input refused before anything is sent (a name over DBAP_NAME_MAX characters, a missing
//       record, a negative column count, a command too long for a block), or an answer this library
//       cannot read (shorter than its results, a record outside its block): a text of this library,
//       MsgID empty;
//   20  the connection to the server is closed: the transport's message id and at most 255
//       characters of its text;
//   22  any other transport failure, a client without a current path included: "Failed to request
//       to DREXCT. error code=%d(WS)" with the transport's rcode, MsgID empty;
//   any other value is the server's rcode, passed on unchanged (4 from DBAPCHKDB and DBAPCHKTBL),
//   with the server's id and text when its text is not empty.
//
// Records (the column information and the command travel as they stand in memory):
//   yssrv_values    a byte image of a 16-byte header and one 16-byte entry per column, the caller's
//                   allocation (16 + 16 * N bytes), read and written through the yssrv_ accessors:
//                   header  0 i16 column count N | 2 u16 16 | 4 u16 16 | 6 u16 0 | 8 i32 N |
//                           12 u32 record length (filled by DBAPINFSEL)
//                   entry   0 i16 null indicator (-1 null, 0 not; set by DBAPREDREC) | 2 i16 data type |
//                           4 i32 length | 8 i16 precision | 10 i16 scale | 12 u32 value slot
//                   The value slot is the byte offset of the column's value inside the caller's
//                   yssrv_dataarea (8 plus the lengths of the columns before it): the caller sets it,
//                   this library never changes it, and readers add it to the data area's address.
//   yssrv_dataarea  the record buffer: 8 bytes this library neither reads nor writes, then one
//                   record (the record length of the column information).
//   YSSRV_CURSOR    the cursor record the caller owns: 8 characters of cursor name (no NUL when all 8
//                   are used) and the reference to the cursor's state, null while closed. On the wire
//                   it is the name and a non-zero 32-bit token of the open cursor.
//   DBAP_COMMAND    a SELECT text: its length in bytes and its bytes (no NUL needed); on the wire the
//                   u32 length and the bytes. The text is the caller's and runs as it stands.
//   DBAP_EXPRM      the parameter of the extended forms (kind 2 with character-set code 505 for a
//                   query over raw data in UTF-8); on the wire six u32 in this order.
//
// Cursors: DBAPOPNITB keeps the cursor's state in a segment of the client handle until DBAPCLSITB
// (or a failed open) frees it; the caller closes a cursor record before opening it again. A read
// request returns a batch of records as a chain of blocks, which DBAPREDREC keeps and hands out one
// record per call (null indicators into the open-time yssrv_values, the record after the 8-byte head
// of the open-time yssrv_dataarea); any failed read (10 included) frees the kept batch and leaves the
// cursor open. Segments not freed go when the client stops.
//
// Threads: a client handle, its cursor records and the caller's records are used by one thread at a
// time; the library keeps no state of its own, writes no trace and takes no lock.
#pragma once

#include <stdint.h>

#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DBAP_MSGID_SIZE 12
#define DBAP_MSGTEXT_SIZE 256
// A database or table name has at most 39 characters (40 bytes on the wire, with its NUL).
#define DBAP_NAME_MAX 39
#define DBAP_CURSOR_NAME_SIZE 8

#define YSSRV_HEADER_SIZE 16
#define YSSRV_ENTRY_SIZE 16
#define YSSRV_DATAAREA_HEAD_SIZE 8
#define YSSRV_NULL_VALUE (-1)

// Byte images in the caller's allocations, never declared as fields: the column information of
// 16 + 16 * N bytes, and the record buffer of 8 bytes plus the record length.
typedef struct yssrv_values yssrv_values;
typedef struct yssrv_dataarea yssrv_dataarea;

typedef struct DBAP_CURSOR_STATE DBAP_CURSOR_STATE;

typedef struct YSSRV_CURSOR {
    char name[DBAP_CURSOR_NAME_SIZE];
    DBAP_CURSOR_STATE* state;
} YSSRV_CURSOR;

typedef struct DBAP_COMMAND {
    uint32_t length;
    const char* text;
} DBAP_COMMAND;

typedef struct DBAP_EXPRM {
    uint32_t kind;
    uint32_t reserved[4];
    uint32_t charset;
} DBAP_EXPRM;

#define DBAP_EXPRM_KIND_RAW_DATA 2
#define DBAP_EXPRM_CHARSET_UTF8 505

QV_EXPORT void DBAPBGNTRN(void* cv, int32_t* rcode, char* msgId, char* msgText);
QV_EXPORT void DBAPCHKDB(void* cv, int32_t* rcode, int32_t dbKind, const char* dbName, int32_t* dbState, char* msgId,
                         char* msgText);
QV_EXPORT void DBAPCHKTBL(void* cv, int32_t* rcode, const char* dbName, const char* tableName, char* msgId,
                          char* msgText);
QV_EXPORT void DBAPCNTSEL(void* cv, int32_t* rcode, const char* dbName, const DBAP_COMMAND* command,
                          int32_t* columnCount, char* msgId, char* msgText);
QV_EXPORT void DBAPINFSEL(void* cv, int32_t* rcode, const char* dbName, const DBAP_COMMAND* command,
                          yssrv_values* values, char* msgId, char* msgText);
QV_EXPORT void DBAPINFSELEX(void* cv, int32_t* rcode, const char* dbName, const DBAP_COMMAND* command,
                            yssrv_values* values, const DBAP_EXPRM* parameter, char* msgId, char* msgText);
QV_EXPORT void DBAPOPNITB(void* cv, int32_t* rcode, YSSRV_CURSOR* cursor, const char* dbName,
                          const DBAP_COMMAND* command, int32_t openOption, yssrv_values* values, yssrv_dataarea* data,
                          int32_t* recordCount, char* msgId, char* msgText);
QV_EXPORT void DBAPOPNITBEX(void* cv, int32_t* rcode, YSSRV_CURSOR* cursor, const char* dbName,
                            const DBAP_COMMAND* command, int32_t openOption, yssrv_values* values, yssrv_dataarea* data,
                            const DBAP_EXPRM* parameter, int32_t* recordCount, char* msgId, char* msgText);
QV_EXPORT void DBAPREDREC(void* cv, int32_t* rcode, YSSRV_CURSOR* cursor, char* msgId, char* msgText);
QV_EXPORT void DBAPCLSITB(void* cv, int32_t* rcode, YSSRV_CURSOR* cursor, char* msgId, char* msgText);
QV_EXPORT void DBAPENDTRN(void* cv, int32_t* rcode, int32_t endMode, char* msgId, char* msgText);

// ---- Accessors of the yssrv_values image (little endian, as it travels) ----------------------------

static inline unsigned char* yssrv_Bytes(yssrv_values* values) {
    return (unsigned char*)values;
}
static inline const unsigned char* yssrv_ConstBytes(const yssrv_values* values) {
    return (const unsigned char*)values;
}
static inline unsigned char* yssrv_Entry(yssrv_values* values, int column) {
    return yssrv_Bytes(values) + YSSRV_HEADER_SIZE + YSSRV_ENTRY_SIZE * column;
}
static inline const unsigned char* yssrv_ConstEntry(const yssrv_values* values, int column) {
    return yssrv_ConstBytes(values) + YSSRV_HEADER_SIZE + YSSRV_ENTRY_SIZE * column;
}
// The first byte of the record inside the data area.
static inline unsigned char* yssrv_Record(yssrv_dataarea* data) {
    return (unsigned char*)data + YSSRV_DATAAREA_HEAD_SIZE;
}
static inline uint32_t yssrv_GetU32(const unsigned char* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
static inline int16_t yssrv_GetI16(const unsigned char* p) {
    return (int16_t)(uint16_t)((uint16_t)p[0] | (uint16_t)(p[1] << 8));
}
static inline void yssrv_PutU32(unsigned char* p, uint32_t v) {
    p[0] = (unsigned char)(v & 0xFF);
    p[1] = (unsigned char)((v >> 8) & 0xFF);
    p[2] = (unsigned char)((v >> 16) & 0xFF);
    p[3] = (unsigned char)(v >> 24);
}
static inline void yssrv_PutI16(unsigned char* p, int16_t v) {
    p[0] = (unsigned char)((uint16_t)v & 0xFF);
    p[1] = (unsigned char)((uint16_t)v >> 8);
}

// The header of N columns: both counts, the header and entry lengths, record length 0.
static inline void yssrv_InitHeader(yssrv_values* values, int16_t columnCount) {
    unsigned char* h = yssrv_Bytes(values);
    yssrv_PutI16(h, columnCount);
    yssrv_PutI16(h + 2, YSSRV_HEADER_SIZE);
    yssrv_PutI16(h + 4, YSSRV_ENTRY_SIZE);
    yssrv_PutI16(h + 6, 0);
    yssrv_PutU32(h + 8, (uint32_t)(int32_t)columnCount);
    yssrv_PutU32(h + 12, 0);
}
static inline int16_t yssrv_GetColumnCount(const yssrv_values* values) {
    return yssrv_GetI16(yssrv_ConstBytes(values));
}
static inline uint32_t yssrv_GetRecordLength(const yssrv_values* values) {
    return yssrv_GetU32(yssrv_ConstBytes(values) + 12);
}
static inline int16_t yssrv_GetIndicator(const yssrv_values* values, int column) {
    return yssrv_GetI16(yssrv_ConstEntry(values, column));
}
static inline int16_t yssrv_GetDataType(const yssrv_values* values, int column) {
    return yssrv_GetI16(yssrv_ConstEntry(values, column) + 2);
}
static inline int32_t yssrv_GetLength(const yssrv_values* values, int column) {
    return (int32_t)yssrv_GetU32(yssrv_ConstEntry(values, column) + 4);
}
static inline int16_t yssrv_GetPrecision(const yssrv_values* values, int column) {
    return yssrv_GetI16(yssrv_ConstEntry(values, column) + 8);
}
static inline int16_t yssrv_GetScale(const yssrv_values* values, int column) {
    return yssrv_GetI16(yssrv_ConstEntry(values, column) + 10);
}
static inline uint32_t yssrv_GetValueSlot(const yssrv_values* values, int column) {
    return yssrv_GetU32(yssrv_ConstEntry(values, column) + 12);
}
static inline void yssrv_SetValueSlot(yssrv_values* values, int column, uint32_t offset) {
    yssrv_PutU32(yssrv_Entry(values, column) + 12, offset);
}

#ifdef __cplusplus
}
#endif
