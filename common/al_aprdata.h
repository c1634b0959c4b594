// aprdata protocol records: building, reading, deleting and iterating tagged items, converting
// whole records between host and network byte order, splitting a large value over several
// records and merging received parts into a reply list. The layout is in al_aprdata_format.h.
//
// All functions work on records in host byte order; ALhtonaprdata and ALntohaprdata turn a whole
// record around sending and receiving. A record lives in an APRDATA buffer: 24576 bytes and one
// guard byte that ALntohaprdata keeps zero, so a text value at the very end of a received record
// still ends inside the buffer.
//
// Received records are outside input: ALntohaprdata checks the length (32..24576), that the
// directory fits, that every value starts inside the record and that numbers lie wholly inside,
// and returns AP_REJECTED (-1) otherwise, leaving an empty record. The readers also bound every
// look-up by the record's length, so no call reads outside the buffer.
#pragma once

#include <stdint.h>

#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AP_RECORD_MAX 24576
#define AP_HEADER_SIZE 32
#define AP_SPLIT_PART 24540
#define AP_CONTFLG_CONTINUES 0x10
#define AP_CONTFLG_LAST 0x20
#define AP_REJECTED (-1)
// Default cap on the bytes of one merged node of a reply list (ALsetaprlistmax changes it).
#define AP_LIST_MERGE_MAX_DEFAULT (64U * 1024U * 1024U)

typedef struct APRDATA {
    unsigned char data[AP_RECORD_MAX];
    unsigned char guard; /* always 0 after ALntohaprdata */
} APRDATA;

// A node of a reply list: the link and a copy of one received record (host order), of
// `size` bytes (more than 24576 when parts were merged into it).
typedef struct APRLIST {
    struct APRLIST* next;
    uint32_t size;
    unsigned char* record;
} APRLIST;

typedef struct APRITER {
    uint16_t tag; /* 0: any tag */
    uint16_t position;
} APRITER;

typedef struct APRLISTITER {
    uint16_t tag;
    uint32_t position;
} APRLISTITER;

// A new record: cleared, length 32, kind, sender and time set, count 0, contflg 0.
QV_EXPORT void ALinitaprdata(APRDATA* record, uint16_t kind, uint8_t sender);

// Appends an item; the address of its stored value, NULL when the value is NULL, the size is 0 or
// the record would exceed 24576 bytes (the record is then unchanged).
QV_EXPORT void* ALsetextdata(APRDATA* record, uint16_t tag, const void* value, uint32_t size);
// The value of the first item with the tag; NULL when there is none.
QV_EXPORT void* ALgetextdata(APRDATA* record, uint16_t tag);
// Removes every item with the tag and closes the gaps; 0.
QV_EXPORT int ALdelextdata(APRDATA* record, uint16_t tag);
// Sets the state to the tag and position 0; the number of items with the tag (all for tag 0).
QV_EXPORT int ALallgetextdata_init(APRDATA* record, uint16_t tag, APRITER* iter);
// The value of the next item at or after the state's position with the state's tag; its tag in
// *tag when tag is not NULL; NULL when there is none.
QV_EXPORT void* ALallgetextdata(APRDATA* record, uint16_t* tag, APRITER* iter);

// Whole-record byte order: 0, 1 when a tag of unknown kind was met; ALntohaprdata also
// AP_REJECTED for a malformed record.
QV_EXPORT int ALhtonaprdata(APRDATA* record);
QV_EXPORT int ALntohaprdata(APRDATA* record);

// Puts the first part (at most 24540 bytes) of a large value into an empty record, with contflg
// 0x10 when more follows, 0x20 for the whole or last part; the amount taken in *taken. NULL when
// the record has items, the tag is 0 or 0x4000, or the value is NULL.
QV_EXPORT void* ALsetextdata_split(APRDATA* record, uint16_t tag, const void* value, uint32_t size, uint32_t* taken);

// Appends a copy of a received record to the list, merging a continuation part into the node of
// its first record. 0; -1 when memory is short, the record is malformed or the merged node would
// pass the cap (the list is then unchanged).
QV_EXPORT int ALaddaprlist(APRLIST** head, const APRDATA* record);
QV_EXPORT int ALdelaprlist(APRLIST* head);
QV_EXPORT void* ALgetextlist(APRLIST* head, uint16_t tag);
QV_EXPORT int ALallgetextlist_init(APRLIST* head, uint16_t tag, APRLISTITER* iter);
QV_EXPORT void* ALallgetextlist(APRLIST* head, uint16_t* tag, APRLISTITER* iter);
QV_EXPORT void* ALallsearchextlist(APRLIST* head, uint16_t tag, APRLISTITER* iter);
// Sets the cap on a merged node (the retrieval service sets it from its own limits).
QV_EXPORT void ALsetaprlistmax(uint32_t bytes);

// The 16-bit value with its two bytes exchanged.
QV_EXPORT uint16_t ALswap16(uint16_t value);

#ifdef __cplusplus
}
#endif
