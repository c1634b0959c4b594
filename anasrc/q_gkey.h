// Group key records: per input record and group item, the bytes that order and tell apart the
// groups, and the value to show where the key is not the value itself.
//
//   plain  the value's first 20 bytes (values equal in those bytes are one group, by design)
//   rlen   the value cut to its first n characters (SrtRlenChg)
//   val    the QevaFix of the value (SrtValChg, then qevaStringToDbl / qevaStringToDblFix with the
//          item's decimal places), kept as the shown value; the key is that number with its sign bit
//          inverted and its four words written most significant byte first, so byte order is
//          numeric order
//   DESC   val: every key byte inverted; plain and rlen: the key becomes the shown value and the
//          new key is key + one 0x00 byte, every byte inverted, so a prefix sorts after its longer
//          keys
//   empty  a missing column or an empty value has no key (NULL, 0); the grouping tree puts the
//          item's key length of 0xFF bytes in its place, so it sorts after every real value
//
// The grouping tree may keep a record (its user count); iFreeGroupKey frees only unused records. The
// in-memory run keeps a packed copy in the tree's memory instead (iPackGroupKey).
#pragma once

#include <stdint.h>

#include "anasrc/ttlFormulaInfo.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct GroupKeyEntry {
    unsigned char* key; // in the record's store; NULL when the value is missing or empty
    int32_t keyLength;
    int32_t subtotal; // the group item's subtotal flag
    char* shown;      // value to show, in the record's store (val: the 16-byte QevaFix words); NULL when the key is the value
    int32_t shownLength;
    int32_t marks; // plain and rlen: the value's marks and marked-character count
    int32_t markCount;
} GroupKeyEntry;

// Made by iChgGroupItemValues with only `count` entries, followed by the store of their keys and
// shown values, in one allocation of `capacity` bytes (`used` of them taken).
typedef struct GroupKeyRecord {
    int32_t count;      // group items
    int32_t grandTotal; // 1 when a grand total is wanted
    int32_t users;      // grouping-tree leaves that keep this record
    int32_t capacity;   // bytes of the allocation; -1 for a copy in the grouping tree's memory
    int32_t used;
    union {
        const unsigned char* packed; // the packed copy in the tree's memory made for this record, or NULL
        struct GroupKeyRecord* copy; // per-bucket pass, a view: the record of its own made for its leaves, or NULL
    };
    GroupKeyEntry entries[ANALYZE_MAX_GROUP_ITEMS];
} GroupKeyRecord;

// One group item's value in an input record (text NULL or length 0: no value).
typedef struct GroupValue {
    const char* text;
    int32_t length;
    int32_t marks;
    int32_t markCount;
} GroupValue;

// Where a record came from, for 04011.
typedef struct GroupRecordOrigin {
    const char* fileName;
    int64_t recordNumber; // one-based
} GroupRecordOrigin;

// Builds the key record from one value per group item (values[i] for group->items[i]).
// 0; -3 (03000); 04011 with -68 for a val that does not fit; any other conversion failure's code.
// On failure nothing stays allocated and *key is NULL.
int iChgGroupItemValues(const GroupDef* group, const GroupValue* values, int32_t charCode,
                        const GroupRecordOrigin* origin, GroupKeyRecord** key, QevaMsgContext* ctx);
// A record whose keys are the values themselves, in `view` (no store, capacity -1, so that
// iFreeGroupKey leaves it): possible when every group item is a plain item in ascending order,
// whose key is its value's first bytes. 1 when made, 0 when another item needs iChgGroupItemValues.
// Only for readers of the keys that keep nothing, or copy what they keep (the grouping tree).
int iViewGroupItemValues(const GroupDef* group, const GroupValue* values, GroupKeyRecord* view);
// Frees the record (keys and shown values included) unless a leaf still uses it or it lives in the
// grouping tree's memory. NULL is allowed.
void iFreeGroupKey(GroupKeyRecord* key);
// The in-memory run keeps a group's key in the grouping tree's memory to the end of the run, packed:
// a few bytes of lengths and marks per entry and the key and shown bytes, against the 40 bytes of
// an entry. iPackedGroupKeyBytes: the bytes iPackGroupKey writes into `memory`.
size_t iPackedGroupKeyBytes(const GroupKeyRecord* key);
const unsigned char* iPackGroupKey(const GroupKeyRecord* key, void* memory);
// The packed key as a record in `record`, whose entries point into the packed bytes (capacity -1,
// no users, so iFreeGroupKey leaves it); equal in every entry to the record that was packed.
const GroupKeyRecord* iUnpackGroupKey(const unsigned char* packed, GroupKeyRecord* record);
// Replaces each byte by its complement.
void iInvertBytes(unsigned char* bytes, int32_t length);

#ifdef __cplusplus
}
#endif
