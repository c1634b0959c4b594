// Ini files of the tool set ("qvezrconf.ini", "ezrconfl.ini", "qvezrreportput.ini"), read whole
// into a list of sections in file order, each with its keys in file order.
//
// Syntax: leading blanks (space, TAB) are skipped; an empty line or one starting with ";" is a
// comment; "[name]" opens a section (blanks around the name dropped, 1-63 characters); "key=value"
// lines (name 1-63 characters, value 0-1023 with leading and trailing blanks dropped) belong to the
// last section. A key line before any section, a missing "]" or "=", an empty or too long name or
// value is a syntax error. At most 1087 characters are read at a time (the rest of a longer line is
// read as the next line); a CR before the LF is dropped. Comments are not kept by the writer.
#pragma once

#include <stdint.h>

#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AL_INI_PATH_MAX 511
#define AL_INI_NAME_MAX 63
#define AL_INI_VALUE_MAX 1023
#define AL_INI_LINE_MAX 1087

// Known keys (ALINIKEYID); 0 for a name not in the table.
#define ALINI_NORMALIZEDIR 0x01
#define ALINI_SECONDARYDIR 0x02
#define ALINI_RESTOREDIR 0x03
#define ALINI_USERNAME 0x11
#define ALINI_PASSWORD 0x12
#define ALINI_FTRACEDIR 0x21
#define ALINI_FTRACELEVEL 0x22
#define ALINI_FTRACESIZE 0x23
#define ALINI_MTRACELEVEL 0x24
#define ALINI_MTRACESIZE 0x25
#define ALINI_CLUSTERSETUP 0x26
#define ALINI_REPORT 0x31
#define ALINI_RESULT 0x32
#define ALINI_CTRACELEVEL 0x41

typedef struct ALINIKEY {
    struct ALINIKEY* next;
    uint32_t id;
    char* name;  /* owned by the key */
    char* value; /* owned by the key */
} ALINIKEY;

typedef struct ALINISECTION {
    struct ALINISECTION* next;
    char name[AL_INI_NAME_MAX + 1];
    ALINIKEY* keys;
} ALINISECTION;

typedef struct ALINIFILE {
    char path[AL_INI_PATH_MAX + 1];
    ALINISECTION* sections;
} ALINIFILE;

// Reads the whole file; 0; -1 for NULL arguments, a path over 511 characters or a syntax error;
// -2 when memory is short; -3 when the file cannot be opened. On failure *list is NULL.
QV_EXPORT int ALreadinifile(ALINIFILE** list, const char* path);
// Reads only the first section of exactly that name; a file without it gives 0 and an empty list.
QV_EXPORT int ALreadsection(ALINIFILE** list, const char* path, const char* section);
// Writes "; Date:<asctime>" and an empty line, then "[name]", "key=value" lines and an empty line
// per section, in text mode, to path or (NULL) the list's own path; 0; -1 for a NULL list or no
// path; -3 when the file cannot be created; -4 on a write error.
QV_EXPORT int ALwriteinifile(const ALINIFILE* list, const char* path);
// Frees the list and sets *list to NULL; 0 (also for NULL).
QV_EXPORT int ALfreeinifile(ALINIFILE** list);
// Puts a key named by the table's first row for `id` in front of the first section of that name,
// or appends a new section with it; 0; -1 for a NULL list or argument, an unknown id, a name or
// value too long; -2 when memory is short.
QV_EXPORT int ALaddkeystring(ALINIFILE* list, const char* section, uint32_t id, const char* value);
// In every section named `section` (prefix 1: whose name begins with it) removes the keys of `id`.
QV_EXPORT int ALdelkeystring(ALINIFILE* list, const char* section, int prefix, uint32_t id);
// Removes every section named `section` (prefix 1: whose name begins with it) with its keys.
QV_EXPORT int ALdelsection(ALINIFILE* list, const char* section, int prefix);

// The id of a key name (exact, case-sensitive) and the name of an id; 0 / NULL when not known.
QV_EXPORT uint32_t ALinikeyid(const char* name);
QV_EXPORT const char* ALinikeyname(uint32_t id);

#ifdef __cplusplus
}
#endif
