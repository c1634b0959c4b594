// Bucket work files and the cross-bucket output of the bucketed run.
//
// Work files are named work folder + "/bucket." + the bucket number in five digits and are made
// exclusively (O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600): a name that already exists is 05147 / -66
// and is left as it is; only the files this run made are removed, on every path.
//   CSV input  one line per record: every bucket column's raw field text in double quotes
//              (doubled quotes kept), joined by ",", one LF; no title line
//   XML input  each record's raw text, unchanged
// Every write is completed (short writes are continued).
//
// The per-bucket pass writes each bucket's rows through a stack of at most nine leaves that
// survives from one bucket to the next, so subtotals and the grand total that span buckets are
// merged and written once, after their last detail.
#pragma once

#include <stdint.h>

#include "anasrc/q_hyd_DH.h"
#include "anasrc/ttlWork.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { BUCKET_ERR_WORK_FILE = -66, BUCKET_EMPTY = 256, BUCKET_LINE_STEP = 1024, BUCKET_NAME_DIGITS = 5 };

// Numbers the bucket columns: group items first, then the named work items; an item whose
// reference text equals an earlier one's shares its column; count() has none.
void ttlNumberBucketColumns(AnalyzeFormulaInfo* info, BucketRun* run);
// From the per-bucket pass on, every item reads its bucket column.
void ttlUseBucketColumns(AnalyzeFormulaInfo* info);

// The descriptor list (all -1). 0 or -3.
int ttlMakeBucketList(BucketRun* run, int32_t buckets, char* prefix, QevaMsgContext* ctx);
// Creates every work file. 0; -66 (05147 for an existing name, else the system-call message).
int ttlOpenEmpBuckets(BucketRun* run, QevaMsgContext* ctx);
void ttlCloseBuckets(BucketRun* run);
// Removes the work files this run made.
void ttlRemoveBuckets(BucketRun* run);
void ttlFreeBucketList(BucketRun* run);
// The name of work file n into `name` (room for the prefix + 6 bytes).
void ttlBucketName(const BucketRun* run, int32_t n, char* name, size_t size);

// Distribution pass: routes a record and hands its bytes to its bucket (gathered; written when the
// bucket's room is full and by ttlFlushBuckets). 0; -2.
int ttlRunSimpleHydra(BucketRun* run, const GroupDef* group, const GroupKeyRecord* key, const char* bytes,
                      int64_t length, QevaMsgContext* ctx);
// Writes what the buckets gathered. 0; -2.
int ttlFlushBuckets(BucketRun* run, QevaMsgContext* ctx);
// The work-file line of a CSV record (in run->line); its length, or -3.
int64_t ttlBucketLine(BucketRun* run, const AnalyzeFormulaInfo* info, const CsvFieldTable* fields, QevaMsgContext* ctx);

// Per-bucket pass: reads work file n into the grouping tree. 0, BUCKET_EMPTY, or negative.
int ttlAnalyzeBucket(AnalyzeWork* work, BucketRun* run, int32_t n);
int ttlXmlAnalyzeBucket(AnalyzeWork* work, BucketRun* run, int32_t n);
// Writes one bucket's rows through the cross-bucket stack; ttlOutputStackLeaf writes what is left
// after the last bucket. 0 or negative.
int ttlRunPartHydra(AnalyzeWork* work, BucketRun* run);
int ttlOutputStackLeaf(AnalyzeWork* work, BucketRun* run);
// 0 with the index of the stacked leaf that is the same group as `entry`, or 1.
int iMatchStackLeaf(const BucketRun* run, const HydraLeafEntry* entry, int32_t* index);

#ifdef __cplusplus
}
#endif
