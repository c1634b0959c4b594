// The steps of an aggregation run after its parameter checks, shared by the in-memory run and the
// bucketed run: the work record, reading the input into the grouping tree, the result file with
// its head and tail, the output loop with its subtotal merging, the memory figures and clean-up.
//
// The result file is removed when a run fails (never standard output); a run whose values met a
// division by zero or an overflow is complete and ends with warning 02000 / 02001 and -69 / -68.
#pragma once

#include <stdint.h>

#include "anasrc/ttlWork.h"

#ifdef __cplusplus
extern "C" {
#endif

// The in-memory run after ttlRunChecks. 0, -69, -68 or the first failing code.
int ttlRunInMemory(AnalyzeContext* context, const char* Gcondition, const char* Rcondition);

// Run steps 4 to 9: pool, group value table, CSV reader, expressions, grouping tree. 0 or negative.
int ttlWorkInit(AnalyzeWork* work, AnalyzeContext* context, const char* Gcondition, const char* Rcondition);
// Reads every record of the input into the grouping tree (CSV input). 0 or negative.
int ttlReadIntoHydra(AnalyzeWork* work);
// Run steps 11 to 16: output conversion, escaped group text, result file, buffers, head.
int ttlOpenResult(AnalyzeWork* work);
// The output loop over the grouping tree: each leaf written after the leaves of higher level that
// follow it, subtotals completed by merging their details. 0 or negative.
int ttlOutputHydra(AnalyzeWork* work);
// Run steps 18 and 19 (XML tail, warnings); the in-memory figure is recorded by the caller.
int ttlCloseResultOk(AnalyzeWork* work);
// Clean-up on every path: closes the result file (its failure becomes the result only when `rc`
// is 0), removes it when the run failed, frees the work. Returns the run's result.
int ttlWorkFree(AnalyzeWork* work, int rc);
// The figure of the key-trie and distribution passes: error text, input list, formula, pools,
// element stack, running maximum, grouping tree with the key-count trie.
uint64_t ttlWorkPassFigure(const AnalyzeWork* work);
// The in-memory memory figure of the work as it stands (the pass figure and the output side).
uint64_t ttlWorkMemFigure(const AnalyzeWork* work);

// Memory figures: all of the context's to 0; the running maximum and output totals to 0; the
// in-memory figure from the work as it stands.
void ttlClearMemUsage(AnalyzeContext* context);
void ttlClearMemMax(AnalyzeWork* work);
void ttlSetMemUsageInMemory(AnalyzeWork* work);

// CSV title line (for XML input every group title is the label: iOutPutCsvHeaderFromXml); XML
// head and tail. 0 or the write code.
int iOutPutCsvHeader(AnalyzeWork* work, QevaMsgContext* ctx);
int iOutPutCsvHeaderFromXml(AnalyzeWork* work, QevaMsgContext* ctx);
int iOutPutXmlHeader(AnalyzeWork* work, QevaMsgContext* ctx);
int iOutPutXmlFooter(AnalyzeWork* work, QevaMsgContext* ctx);

#ifdef __cplusplus
}
#endif
