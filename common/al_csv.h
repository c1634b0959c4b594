// One field of a comma-separated line, for the item definition file and other CSV data of the
// tool set. A field ends at the end of the text, or, outside quotes, at a comma, CR or LF (in a
// field that does not begin with a quote a comma always ends it). A quote that opens the field is
// not copied; any later quote toggles between inside and outside the quotes and is dropped, except
// that the second of two consecutive quotes is copied as a literal quote:
//   a,"b,c","d""e",,f   gives  a | b,c | d"e | (empty) | f | (empty)
//   "ab"cd              gives  abcd
// The separators are below 0x40 and so never a trail byte of a Shift_JIS character: the byte walk
// is multibyte-safe.
#pragma once

#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AL_CSV_TOO_LONG (-2)

// Copies the field at *line into out (size bytes, terminated) and moves *line past the field and
// the character that ended it (not past the end of the text); returns the field's length. -1 for
// a NULL line address, line or out; AL_CSV_TOO_LONG when size - 1 bytes were copied before the
// field ended (out is terminated there and *line points at the first byte not copied).
QV_EXPORT int ALGetCSVItem(char** line, char* out, int size);

#ifdef __cplusplus
}
#endif
