// The aggregation result writer: one leaf of the grouping tree becomes one result row.
//
// CSV row: the group columns, each followed by ","  (the grand total: Gstring in quotes for every
// item; otherwise per item up to the leaf's level a val item's number unquoted, or nothing for a
// group without value, and any other item's shown value or key in quotes, cut to whole characters,
// its quotes doubled again when it held a doubled quote; rolled-up items: Gstring in quotes), then
// the aggregation items through the common layer's CSV line writer with the run's line feed.
//
// XML fragment: the group levels are nested elements named by their labels (or rlen(name,n),
// val(name,n), name), kept open over the rows that share their value, each holding the group's
// value; the aggregation items are elements of their own inside the innermost open element; no
// line feed anywhere; Gstring is not used.
#pragma once

#include <stdint.h>

#include "anasrc/ttlWork.h"

#ifdef __cplusplus
extern "C" {
#endif

// Writes the row of one leaf and empties the item values. 0 or negative.
int iOutputRelult(AnalyzeWork* work, const HydraLeafEntry* entry, QevaMsgContext* ctx);
// Turns the leaf's slots into item values (one per work item); *size receives the bytes made.
// 0; -1 (03005) a numeric slot of no numeric type; -3.
int iMakeRPNData(const ExistingInfo* existing, const HydraLeafEntry* entry, QevaItemData* values, int64_t* size,
                 QevaMsgContext* ctx);
// One leaf's row; `key` is the leaf's key record (ttlLeafKey).
int iOutputCsv(AnalyzeWork* work, const HydraLeaf* leaf, const GroupKeyRecord* key, QevaMsgContext* ctx);
int iOutputXml(AnalyzeWork* work, const HydraLeaf* leaf, const GroupKeyRecord* key, QevaMsgContext* ctx);
// The element name (and title) of a group item.
int iOutputXmlLabel(AnalyzeWork* work, const GroupItemDef* item, QevaMsgContext* ctx);
// Closes, innermost first, every group element still open.
int iOutputLastXml(AnalyzeWork* work, QevaMsgContext* ctx);
void iFreeXmlOpenState(XmlOpenState* state);
// 28 x items + 40 + the bytes of its keys and shown values.
int64_t iGetGroupKeySize(const GroupKeyRecord* key);

// The title text of a group item: its label; else its name, or rlen(name[,n]) / val(name[,n]).
void ttlGroupItemTitle(const GroupItemDef* item, char* text, int32_t size, int32_t* length);
// Bytes through `qevaResultBufOut`; a write failure sets the system-call message for the output file.
int ttlWriteResult(AnalyzeWork* work, const char* bytes, int32_t length, QevaMsgContext* ctx);

#ifdef __cplusplus
}
#endif
