// The item definition file "qvezritem.csv" (etc folder of the tool-set var folder): the items of
// a normalized record and the variables under which normalization rules set them. The normalizer
// reads it for the header line, the rule compiler to check the variables a rule names.
//
// A text file of comma-separated lines, fields as ALGetCSVItem splits them. Lines are read in
// pieces of at most ITEMDEF_LINE_MAX bytes (a longer line goes on as the next line). Columns:
//   2 item name (at most 80 bytes)  18 item number (a line below 1 or without a number is skipped)
//   19 maximum uses per [Filter] section (below 1: no limit)  20 enabled state  21 variable name
//   (its first 17 bytes count); the other columns up to 21 are read and passed over.
// Every other field must stay below ITEMDEF_FIELD_SIZE bytes: a field of that size or longer
// does not fit. The chain keeps the file's order and ends with the built-in variable "Temporary"
// (item 999, no limit, always enabled), so that a defined variable of that name is found first.
#pragma once

#include <stdint.h>

#include "cmdframe.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ITEMDEF_FILE_NAME "qvezritem.csv"
#define ITEMDEF_FOLDER "etc"
#define ITEMDEF_LINE_MAX 255   /* bytes of one piece of a line */
#define ITEMDEF_FIELD_SIZE 255 /* buffer of one field, its NUL included */
#define ITEMDEF_NAME_MAX 80    /* column 2 */
#define ITEMDEF_VARNAME_MAX 17 /* column 21, bytes kept */
#define ITEMDEF_COLUMN_NAME 2
#define ITEMDEF_COLUMN_NUMBER 18
#define ITEMDEF_COLUMN_VARNAME 21
#define SAVEVAR_TEMPORARY_ITEM 999u
#define SAVEVAR_TEMPORARY_NAME "Temporary"

// Results of get_savevariable (and of the rule compiler).
#define ITEMDEF_OK 0
#define ITEMDEF_NO_MEMORY 114
#define ITEMDEF_READ_FAILED 115

typedef struct SAVEVAR {
    struct SAVEVAR* next;
    uint32_t item;  /* item number; 999 for "Temporary" */
    int32_t maxuse; /* uses allowed per section; 0 or less: no limit */
    int32_t count;  /* uses in the current section (kept by the rule compiler) */
    int32_t enable; /* > 0 enabled; 0 enabled by a comment; -1 enabled after a comment; else never */
    char name[ITEMDEF_NAME_MAX + 1];
    char varname[ITEMDEF_VARNAME_MAX + 1];
} SAVEVAR;

// Reads "<var>/etc/qvezritem.csv" into a new chain at *head: 0, 114 (no memory, message 1010) or
// 115 (the file cannot be opened or a field does not fit, message 1046 with the file). Messages go
// to standard error only, never to the event log. On failure the chain is freed and *head is NULL.
int get_savevariable(CMDINFO* info, SAVEVAR** head);
// The same for a file named by its path (the routine above builds the path and calls this one).
int ReadItemDefinitionFile(CMDINFO* info, const char* path, SAVEVAR** head);
// Frees the chain and sets *head to NULL (NULL and an empty chain are accepted).
void free_savevariable(SAVEVAR** head);

#ifdef __cplusplus
}
#endif
