// The bytes of one normalized record: its CSV line and, in a test run, its test text.
//
//   CSV line   "v1","v2",...,"v59" CR LF   every " inside a value doubled, UTF-8, no header line
//   test text  LABEL_RECORD item 18 CR LF
//              LABEL_PATTERN <line> LABEL_LINE <pattern> CR LF     (a filter matched)
//              LABEL_PATTERN LABEL_NONE CR LF                      (none matched)
//              LABEL_NORMALIZED "c1",...,"c59" CR LF CR LF
//              in the tool set's code type, from the converted values
// An item without value (NULL, or the shared text ITEM_NO_VALUE, which FreeTextArea never frees)
// is written as that text. The five labels are kept in UTF-8 and
// converted once per run into the tool set's code type (ConvertNormalizeLabels).
#pragma once

#include <stddef.h>

#include "cmdframe.h"
#include "logcnvt_readrule.h"
#include "logcnvt_setparam.h"

#define ITEM_NO_VALUE_TEXT "_"
#define LINE_END "\r\n"

extern "C" {

// The shared text of an item without value.
extern char* const ITEM_NO_VALUE;

// Converts the five labels from UTF-8 into the context's code type; 0, or -1 when a conversion
// fails (the caller reports it). Released by FreeNormalizeLabels.
int ConvertNormalizeLabels(CMDINFO* info);
void FreeNormalizeLabels(void);

// Exact lengths of the record's test text (when `text` is not NULL; from the converted values)
// and CSV line (from the item values).
void GetWriteLength(const FILTERINFO* filter, char* const* converted, char* const* values, size_t* text, size_t* csv);
// Writes the record's test text at `text` (when not NULL) and its CSV line at `csv`, each with
// room for what GetWriteLength gave; the bytes written of each.
void AddNormalizeLog(const FILTERINFO* filter, char* const* converted, char* const* values, char* text, char* csv,
                     size_t* text_written, size_t* csv_written);
// What the measure of a CSV line found of each value, so that the line is then written without
// looking through the values again.
typedef struct {
    size_t lengths[ITEM_SLOTS];
    unsigned char quoted[ITEM_SLOTS]; // the value holds a '"'
    int filled[ITEM_SLOTS];           // the items with a value, in order
    int count;                        // how many of them
} CSVLINE;
// The CSV line's exact length (as GetWriteLength gives it), keeping its findings in `line`.
size_t MeasureCsvLine(char* const* values, CSVLINE* line);
// Writes the CSV line at `out` from the values `line` measured, unchanged since; the bytes written.
size_t PutCsvLine(char* out, char* const* values, const CSVLINE* line);
// Frees the 60 values (not the shared ITEM_NO_VALUE) and clears the slots; NULL is accepted.
void FreeTextArea(char** values);

// Value texts outlive their record: every record fills about the same slots with texts of about
// the same length, so each slot keeps one spare buffer for the next record's value instead of a
// free and a fresh allocation per value. A spare is an AR_opmalloc block like any value, so what
// is taken may be freed, reallocated or handed on as any value text.
//
// A buffer of at least `size` bytes for a value of slot `slot` (its contents undefined); NULL when
// memory is short.
char* TakeValueText(int slot, size_t size);
// As FreeTextArea, but a value's buffer becomes the spare of its slot when that slot has none.
void RecycleTextArea(char** values);
// The same for the values of a line that MeasureCsvLine measured, unchanged since: only slot 0 and
// the items it found with a value are looked at.
void RecycleMeasuredLine(char** values, const CSVLINE* line);
// Frees every spare.
void FreeValueSpares(void);

} // extern "C"
