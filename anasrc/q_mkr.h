// Aggregate values: how a record updates the value slots of a leaf, and how one leaf's slots are
// merged into another's when subtotals and the grand total are completed.
//
//   count()       counted at insertion, at every level; never merged in an in-memory run
//   count(item)   non-empty values, detail level only
//   sum, avg      64-bit integers while every value is an integer; the first value with a fraction,
//                 or a 64-bit overflow (the sum as it stood before and the new value both widened),
//                 turns the slot into QevaLongFix; avg keeps its value count
//   max, min      64-bit integers until a value with a fraction, then QevaFix; compared as signed
//                 128-bit numbers, most significant word first
//   first value   the first non-empty text of the group (kinds 0, 1, 2)
// An empty value is skipped by every kind but count(); a text without digits counts as 0.
// A count passing 2147483647, or an overflowing conversion or sum, is 04007 and -68.
#pragma once

#include <stdint.h>

#include "anasrc/q_hyd.h"

#ifdef __cplusplus
extern "C" {
#endif

// One work item's value in the record being inserted (text NULL or length 0: empty).
typedef GroupValue LeafValue;

// The record's origin for 04007 (file name and one-based record number).
typedef GroupRecordOrigin LeafOrigin;

// Updates `leaf` at `level` (n = detail level) from one value per work item.
int ttlLeafUpdate(HydraLeaf* leaf, const ExistingInfo* existing, const LeafValue* values, int32_t level, int32_t n,
                  int32_t phase, int32_t charCode, const LeafOrigin* origin, QevaMsgContext* ctx);

// Accumulates a fixed-point value: kinds 3 and 6 take a QevaLongFix, kinds 4 and 5 a QevaFix.
// 0, -68, -3; -1 (03005) for another kind.
int SrtSetFuncExec(const uint32_t* value, int32_t kind, HydraSlot* slot, QevaMsgContext* ctx);
// Accumulates a 64-bit integer. 0, -68, -3, -1.
int SrtSetFuncExecTest(int64_t value, int32_t kind, HydraSlot* slot, QevaMsgContext* ctx);
// Adds a source slot to a target slot of the same work item. 0, -68, -3.
int ttlMergeFuncWork(int32_t kind, HydraSlot* target, const HydraSlot* source, QevaMsgContext* ctx);
// In-memory run: merges every slot with a count into the target leaf (count() excepted); 04007 on -68.
int iSubLeafCopy(const ExistingInfo* existing, const HydraLeafEntry* source, HydraLeafEntry* target,
                 const LeafOrigin* origin, QevaMsgContext* ctx);
// Bucketed run: merges every slot with a value (and every count() and count(item)); 04007 on -68.
int ttlMargeRetInf(HydraLeafEntry* target, const HydraLeafEntry* source, const ExistingInfo* existing,
                   const LeafOrigin* origin, QevaMsgContext* ctx);

// How many sums have come near the end of their type (an integer sum past 2^56, a fixed-point one
// past 2^139, either way, or an integer sum that left 64 bits) in this process so far. A run cut
// into parts is the same as one pass over its records only while no sum of any part comes near:
// the caller compares the figure before and after.
uint64_t ttlSumsNearLimit(void);

// Adds the slots of `source`, a leaf of the same group made from records that all come after those
// of `target`, to `target`: counts and sums added, extremes compared, a first value kept from the
// earlier leaf (the later one's taken, and moved, where the earlier has none). The source's texts
// are freed either way. 0, or the first failure (-68 for a count passing 2147483647); the slots
// stay merged as far as they went and every text is still freed.
int ttlLeafMergeLater(HydraLeaf* target, HydraLeaf* source, const ExistingInfo* existing, QevaMsgContext* ctx);

#ifdef __cplusplus
}

// One value per work item of the reader's current record (the item's column; empty without one),
// in the reader's reused value array; NULL when memory is short (03000 set).
GroupValue* ttlCsvWorkValues(const ExistingInfo* existing, struct CsvReader* reader, QevaMsgContext* ctx);
#endif
