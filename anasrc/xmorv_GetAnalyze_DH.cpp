// The bucketed aggregation run (a work folder is set): a key-trie pass, a distribution pass into
// the bucket work files, and a per-bucket pass that writes the rows in key order, so the result
// equals an in-memory run's. It reads its input twice, so standard input is refused before
// anything is read. The work files exist only during the run.
#include "anasrc/xmorv_GetAnalyze.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "anasrc/t_bucket.h"
#include "anasrc/ttlExprTrace.h"
#include "anasrc/ttlRunAnalyze.h"
#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaMemReserv.h"
#include "qevasrc/qevaReturnCode.h"

namespace {
// Aggregates input too large to group at once by splitting its records over bucket files and then
// grouping one bucket at a time. ReadPass reads the input twice through the same reader, with
// callbacks that first count keys and then route each record to its bucket. RunBucketed links the
// passes: the counts of the first determine the bucket assignment used by the second, and the loop
// after them reads the buckets back in order. A shared return code skips the remaining steps after
// a failure, while the cleanup at the end always runs.
constexpr const char* kModule = "..\\anasrc\\com\\xmorv_GetAnalyze_DH";

// Travels through the readers as the untyped user pointer, giving the callbacks both the work
// state and the bucket run. It lives on ReadPass's stack, so it is valid only during one pass.
struct Pass {
    AnalyzeWork* work;
    BucketRun* run;
};

QevaMsgContext* Msg(AnalyzeWork* w) {
    return &w->context->msg;
}

int CountCsv(CsvReader*, GroupKeyRecord* key, void* user) {
    auto* p = static_cast<Pass*>(user);
    return ttlMakeSimpleHydra(p->run, p->work->info->group, key, p->work->hydra, Msg(p->work));
}

int HintCount(const GroupValue* values, void* user) {
    auto* p = static_cast<Pass*>(user);
    return ttlSimpleHydraAhead(p->run, p->work->info->group, values);
}

int RouteCsv(CsvReader* reader, GroupKeyRecord* key, void* user) {
    auto* p = static_cast<Pass*>(user);
    // A negative length is an error code and is returned as it is. Otherwise the line built from
    // the current fields is in run->line and must be routed before the next record replaces it.
    int64_t length = ttlBucketLine(p->run, p->work->info, reader->fields, Msg(p->work));
    if (length < 0)
        return static_cast<int>(length);
    return ttlRunSimpleHydra(p->run, p->work->info->group, key, p->run->line, length, Msg(p->work));
}

int CountXml(XmlSearch*, GroupKeyRecord* key, void* user) {
    auto* p = static_cast<Pass*>(user);
    return ttlMakeSimpleHydra(p->run, p->work->info->group, key, p->work->hydra, Msg(p->work));
}

int RouteXml(XmlSearch* search, GroupKeyRecord* key, void* user) {
    auto* p = static_cast<Pass*>(user);
    // Sends the record's raw text instead of building a line from fields, so it depends on
    // captureRaw, which ReadPass switches on for the distribution pass.
    return ttlRunSimpleHydra(p->run, p->work->info->group, key, search->raw, search->rawLength, Msg(p->work));
}

// One read of the input for the key-trie pass (phase 1) or the distribution pass (phase 2).
int ReadPass(AnalyzeWork* work, BucketRun* run, int32_t phase) {
    QevaMsgContext* ctx = Msg(work);
    Pass pass{work, run};
    work->context->phase = phase;
    int rc = QEVA_OK;
    if (work->context->inputType == ANALYZE_IN_XML) {
        // Created in the first pass and kept in work, so the second pass reuses it instead of
        // allocating again.
        if (work->xmlSearch == nullptr) {
            work->xmlSearch = static_cast<XmlSearch*>(std::calloc(1, sizeof(XmlSearch)));
            if (work->xmlSearch == nullptr)
                return ttlExprMemory(ctx, kModule, __LINE__);
            rc = ttlWorkAllocToSearch(work->xmlSearch, work->context, work->info, ctx);
            if (rc != 0)
                return rc;
        }
        // The key-trie pass only needs the keys, so raw text is captured only when records are to
        // be written to work files.
        work->xmlSearch->captureRaw = phase == ANALYZE_DISTRIBUTION ? 1 : 0;
        XmlConsumer consumer{phase == ANALYZE_KEY_TRIE ? &CountXml : &RouteXml, &pass};
        rc = ttlXmlReadFile(work->xmlSearch, &consumer, ctx);
        work->memMax = work->xmlSearch->memMax;
    } else {
        CsvConsumer consumer{phase == ANALYZE_KEY_TRIE ? &CountCsv : &RouteCsv, &pass,
                             phase == ANALYZE_KEY_TRIE ? &HintCount : nullptr};
        rc = ttlAnalyzeRecord(&work->reader, work->info, &consumer, ctx);
        // Adds the position of the defective record to the trace; the code itself is returned
        // unchanged.
        if (rc == -20) {
            qevaAddErrTrace(ctx->errTrace,
                            "[ERR][%d], ttlAnalyzeRecord error. It is defective in the input file. offset[%" PRId64
                            "] FileName[%s] RecordNo[%" PRId64 "] File[%s(%d)]\n",
                            rc, work->reader.recordStart, work->reader.fileName != nullptr ? work->reader.fileName : "",
                            work->reader.recordNumber, kModule, __LINE__);
        }
        work->memMax = work->reader.memMax;
    }
    return rc;
}

// Each step runs only while rc is still 0, so the first failure falls through to the cleanup and
// its code reaches ttlWorkFree. An early return would leave work files behind.
int RunBucketed(AnalyzeContext* context, const char* Gcondition, const char* Rcondition) {
    QevaMsgContext* ctx = &context->msg;
    AnalyzeWork work;
    // Zeroed because the cleanup below receives it even when ttlWorkInit fails and nothing has
    // been set up.
    BucketRun run{};
    int rc = ttlWorkInit(&work, context, Gcondition, Rcondition);
    if (rc == 0) {
        ttlNumberBucketColumns(work.info, &run);
        rc = ttlInitSimpleHydra(&run, context, work.hydra, ctx);
    }
    if (rc == 0)
        rc = ttlMakeBucketList(&run, context->buckets, context->workPrefix, ctx);
    if (rc == 0)
        rc = ReadPass(&work, &run, ANALYZE_KEY_TRIE);
    if (rc == 0)
        rc = ttlSettleSimpleHydra(&run, work.hydra, ctx);
    if (rc == 0) {
        run.root->count -= run.threshold;
        const int64_t records = run.root->count;
        // The division is done in integers before the conversion: 300 records over 7 buckets give
        // 42.0. With fewer records than buckets the width is 0.0.
        run.width = static_cast<double>(records / run.buckets);
        run.current = 0;
        run.accumulated = 0;
        ttlAssignBucket(&run, run.root, static_cast<double>(records));
        // The figure has to be taken before the maxima are cleared, so that the distribution pass
        // is measured on its own.
        context->memPhase1 = ttlWorkPassFigure(&work);
        ttlClearMemMax(&work);
        rc = ttlOpenEmpBuckets(&run, ctx);
    }
    if (rc == 0)
        rc = ReadPass(&work, &run, ANALYZE_DISTRIBUTION);
    // Buffered lines must reach the files before these are closed and read back.
    if (rc == 0)
        rc = ttlFlushBuckets(&run, ctx);
    if (rc == 0) {
        ttlCloseBuckets(&run);
        context->memPhase2 = ttlWorkPassFigure(&work) + static_cast<uint64_t>(run.lineCapacity);
        // The trie is needed only to route records, so it is released before the buckets are
        // grouped. Its memory has to be counted first, hence the figure above.
        ttlFreeSimpleHydra(&run, work.hydra);
        ttlUseBucketColumns(work.info);
        // Opened only after both passes over the input, so a defect found while reading leaves no
        // result file.
        rc = ttlOpenResult(&work);
    }
    if (rc == 0) {
        context->phase = ANALYZE_PER_BUCKET;
        run.mergeFinished = 1;
        for (int32_t b = 0; b < run.buckets && rc == 0; ++b) {
            // failAtBucket counts from 1 and b from 0: the value 2 stops the run before bucket 1,
            // after bucket 0 is done. With 0 no bucket matches.
            if (context->failAtBucket == b + 1) {
                rc = qevaInternalErrMsg(ctx, kModule, __LINE__);
                break;
            }
            ttlClearMemMax(&work);
            rc = context->inputType == ANALYZE_IN_XML ? ttlXmlAnalyzeBucket(&work, &run, b)
                                                      : ttlAnalyzeBucket(&work, &run, b);
            // An empty bucket is no error, so the code is reset. No figure is recorded for it and
            // the grouping state is not touched.
            if (rc == BUCKET_EMPTY) {
                rc = 0;
                continue;
            }
            if (rc == 0)
                rc = ttlRunPartHydra(&work, &run);
            if (rc == 0) {
                // Starts at 1 and drops to 0 once the first bucket with records has been merged.
                run.mergeFinished = 0;
                work.memMax = work.xmlSearch != nullptr ? work.xmlSearch->memMax : work.reader.memMax;
                context->bucketMemory[b] = static_cast<int64_t>(ttlWorkMemFigure(&work));
            }
            // Releases this bucket's groups before the next is loaded, also when the bucket
            // failed.
            iFreeHydraPmm(work.hydra);
        }
    }
    // Called once after the loop, not per bucket, because the details of one subtotal can lie in
    // several buckets.
    if (rc == 0)
        rc = ttlOutputStackLeaf(&work, &run);
    if (rc == 0)
        rc = ttlCloseResultOk(&work);
    // The work files go on every path; only those this run made.
    ttlCloseBuckets(&run);
    // After a successful run the closing and the freeing of the trie happen here a second time, so
    // both must accept a run already released.
    ttlRemoveBuckets(&run);
    ttlFreeSimpleHydra(&run, work.hydra);
    ttlFreeBucketList(&run);
    return ttlWorkFree(&work, rc);
}

} // namespace

extern "C" {

// A NULL list passes. The entry's flag is tested, not its path, so this relies on iCheckInfiles
// having parsed the list.
int iCheckParametersDH(const AnalyzeInFileList* list, AnalyzeContext* context) {
    for (int32_t i = 0; list != nullptr && i < list->count; ++i) {
        if (list->entries[i].standardInput != 0) {
            QevaLibLo_SetMessage(&context->msg, "05145", 1, qevaEngineName(&context->msg));
            qevaAddErrTrace(
                context->msg.errTrace,
                "[ERR][%d],Cannot specified standard-input at input files when using WorkFolder.,File[%s(%d)]\n",
                QEVA_ERR_ARGUMENT, kModule, __LINE__);
            return QEVA_ERR_ARGUMENT;
        }
    }
    return 0;
}

int xmorv_GetAnalyze_DH(AnalyzeContext* context, const char* CharCode, const char* InFileType, const char* in_file,
                        const char* OutFileType, const char* out_file, const char* Gcondition, const char* Rcondition,
                        const char* Gstring, const char* RootTagName, const char* errorString) {
    if (context == nullptr)
        return QEVA_ERR_GENERAL;
    // The final 1 makes ttlRunChecks call iCheckParametersDH, before the output file is checked.
    int rc = ttlRunChecks(context, CharCode, InFileType, in_file, OutFileType, out_file, Gcondition, Rcondition,
                          Gstring, RootTagName, errorString, 1);
    if (rc == 0)
        rc = RunBucketed(context, Gcondition, Rcondition);
    iFreeParameters(context);
    // The passes leave their own phase in the context, so it is set back for whatever uses the
    // context next.
    context->phase = ANALYZE_IN_MEMORY;
    context->msg.internalCode = rc;
    return rc;
}

} // extern "C"
