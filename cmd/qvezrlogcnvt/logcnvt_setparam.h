// Filling the item values of one record from the entries of the filter that matched it.
//
// Item values: ITEM_SLOTS slots, each NULL or a heap text (AR_opmalloc) in UTF-8. Slot 0 is the
// rule variable "Temporary" (item 999 of an entry), never written out; slots 1 to 59 are the
// items of the normalized line. Single-valued slots (IsPlural 0) take a second value in place of
// the first; multi-valued ones append it after ";". A value holds at most ITEM_VALUE_MAX bytes and
// is never cut inside a UTF-8 character; a multi-valued slot that reached ITEM_VALUE_MAX bytes of
// room takes nothing more, silently.
//
// Entries take their source from a slot (1-59, 999) or from the UTF-8 record (any other number),
// skip an empty source, and store a value only when it has at least one byte:
//   PositionParam  the N-th field at the separator byte (an empty field: no value); to-end: the
//                  text from the N-th field on
//   CsvParam       the N-th CSV field (GetCSVItem); to-end: the text from that field on, quotes kept
//   TitleParam     between the N-th title and the first end text after it ("" = the end of text)
//   SetParam       the set text
//   ColumnParam    the bytes from the 1-based start column for the column length, as far as the
//                  text reaches
#pragma once

#include <stddef.h>

#include "cmdframe.h"
#include "logcnvt_loglist.h"
#include "logcnvt_readrule.h"

#define ITEM_SLOTS 60
#define ITEM_FIRST 1
#define ITEM_LAST 59
#define ITEM_SERVER 8
#define ITEM_RECORD 18
#define ITEM_LOGID 19
#define ITEM_VALUE_MAX 32768                 /* bytes of one value */
#define ITEM_VALUE_SIZE (ITEM_VALUE_MAX + 1) /* with its terminator */
#define ITEM_PLURAL_SEPARATOR ';'

extern "C" {

// 0, or 255: after 1010 when memory is short, without a message for a NULL filter or record.
// `record` is a text of its own, not one of the values, which the entries may rewrite.
int SetParamData(CMDINFO* info, const LOGFILEINFO* entry, const FILTERINFO* filter, const char* record, char** values);
// Stores `length` - 1 bytes (at most) of `source` into the slot of `item` whose room is *size
// (bytes with terminator, 0 for an empty slot); `source` ends at its NUL or after those bytes,
// whichever comes first, and is read no further. 0, or 255 after 1010.
int AllocWriteBuffer(CMDINFO* info, size_t* size, size_t length, int item, const char* source, char** value);
// 1 for a multi-valued slot, 0 for a single-valued one.
int IsPlural(int item);
// The CSV field at *cursor into out (room bytes, terminated); the cursor moves past the comma that
// ended it. Room 0 only skips the field. The field's length; -1 without cursor or out (room 0 needs
// no out); -2 when room bytes or more were to be copied (room bytes copied, out not terminated).
int GetCSVItem(char** cursor, char* out, int room);
// How many bytes of the first `length` bytes of `text` can be kept without cutting a UTF-8
// character at their end.
size_t Utf8KeepLength(const char* text, size_t length);

} // extern "C"
