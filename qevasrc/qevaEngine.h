// The engine entries that the export frames call (qevaSelect, qevaAnalyze, qevaReplace).
//
// Each engine keeps its own context behind an opaque type; the frame holds it in the handle and
// reaches the context's message area through the engine's GetMsgContext entry. Every entry returns
// -1 at once for a NULL context. Operations return 0 (xmorv_AddQuerySelect: the query number) or a
// negative QevaReturnCode with their catalogue message and trace line set, and store that code as
// the message context's internal code.
//
// Alloc entries take the handle's line-feed mode (1 CRLF, 0 LF) and the handle's log-file state,
// which outlives the context; a failing Alloc releases what it made and hands out nothing.
#pragma once

#include <stdint.h>

#include "q7mzQeva.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SelectContext SelectContext;
typedef struct AnalyzeContext AnalyzeContext;
typedef struct ReplaceContext ReplaceContext;

// ---- Search (selsrc/) -------------------------------------------------------------------------

int xmorv_AllocHandleSelect(SelectContext** context, int32_t lineFeedMode, QevaLogFile* log);
// The three reserved texts are ignored; logPath is the handle's log path (NULL without a log).
int xmorv_InitSelect(SelectContext* context, const char* CharacterCode, const char* InFileType, const char* SkipChar,
                     const char* SeparateChar, int32_t AnkMix, int32_t KNJMix, const char* Reserve1,
                     const char* Reserve2, const char* Reserve3, const char* logPath);
int xmorv_AddQuerySelect(SelectContext* context, const char* Query, int32_t WMode, const char* OutFile,
                         const char* Reserve1, const char* Reserve2, const char* Reserve3);
int xmorv_DeleteQuerySelect(SelectContext* context, int32_t QueryNo);
int xmorv_SetSchemaSelect(SelectContext* context, int32_t mode, const char* schema);
int xmorv_SetDataSelect(SelectContext* context, int32_t InFileCnt, const char* const* InFile);
int xmorv_ExecuteSelect(SelectContext* context);
int xmorv_FreeHandleSelect(SelectContext* context); // 0; -1 for NULL

QevaMsgContext* selGetMsgContext(SelectContext* context); // NULL for NULL
// Memory estimate of the last run in bytes; -1 without a context.
int64_t selGetMemUsage(const SelectContext* context);
// Outputs of the last successful run, and one output's query number and hit-record count
// (index from 0). The count is 0 and the lookup -1 when there is no such output.
int32_t selGetOutputCount(const SelectContext* context);
int selGetOutputResult(const SelectContext* context, int32_t index, int32_t* queryNumber, int64_t* hitCount);
// Releases the work memory of the last run (the frame calls it after logging the results).
void selFreeRunWorkMemory(SelectContext* context);

// ---- Aggregation (anasrc/) --------------------------------------------------------------------

int xmorv_AllocHandleAnalyze(AnalyzeContext** context, int32_t lineFeedMode, QevaLogFile* log);
int xmorv_FreeHandleAnalyze(AnalyzeContext* context); // 0; -1 for NULL
// In-memory run and bucketed run; errorString is the QEVA_ERROR_STRING value or NULL.
int xmorv_GetAnalyze(AnalyzeContext* context, const char* CharCode, const char* InFileType, const char* in_file,
                     const char* OutFileType, const char* out_file, const char* Gcondition, const char* Rcondition,
                     const char* Gstring, const char* RootTagName, const char* errorString);
int xmorv_GetAnalyze_DH(AnalyzeContext* context, const char* CharCode, const char* InFileType, const char* in_file,
                        const char* OutFileType, const char* out_file, const char* Gcondition, const char* Rcondition,
                        const char* Gstring, const char* RootTagName, const char* errorString);
int iIsDHMode(const AnalyzeContext* context); // 1 when a work folder is set; 0 (also for NULL)
int xmorv_SetWorkFolderAnalyze(AnalyzeContext* context, const char* WorkFolder);
int xmorv_SetDHBucketAnalyze(AnalyzeContext* context, int32_t Buckets);
int xmorv_SetDHThresholdAnalyze(AnalyzeContext* context, int32_t Threshold);

QevaMsgContext* ttlGetMsgContext(AnalyzeContext* context); // the context's first field; NULL for NULL
int64_t ttlGetMemUsage(const AnalyzeContext* context);     // bytes; -1 for NULL
// Logs the per-phase usage lines of a bucketed run, each with `addition` bytes added.
void ttlOutMemUsagePhase(const AnalyzeContext* context, uint64_t addition, const char* apiName);

// ---- Join (rplsrc/) ---------------------------------------------------------------------------

int xmorv_AllocHandleReplace(ReplaceContext** context, int32_t lineFeedMode, QevaLogFile* log);
// Note the order: OutFileType comes last, after the constant 0 and the QEVA_ERROR_STRING value.
int xmorv_InitReplace(ReplaceContext* context, const char* CharacterCode, const char* InFileType, const char* JnlFile,
                      const char* MstFile, const char* ListDef, const char* OutputDef, const char* Jnode,
                      const char* Jcondition, const char* OutFile, int32_t reserved, const char* errorString,
                      const char* OutFileType);
int xmorv_ExecuteReplace(ReplaceContext* context);
int xmorv_FreeHandleReplace(ReplaceContext* context); // 0; -1 for NULL

QevaMsgContext* rplGetMsgContext(ReplaceContext* context); // NULL for NULL
int64_t rplGetMemUsage(const ReplaceContext* context);     // bytes; -1 for NULL

#ifdef __cplusplus
}
#endif
