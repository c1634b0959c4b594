// The aggregation engine's context (AnalyzeContext) and its run parameters.
//
// One context per aggregation handle. The work folder, the bucket count and the threshold stay
// set from one run to the next; everything else is per run: both drivers clear it at their start
// (iFreeParameters) and release it at their end, so a context can run any number of times. The
// message area is the first field: the common layer reaches it there.
#pragma once

#include <stdint.h>

#include "q7mzQeva.h"
#include "qevasrc/qevaDataOut.h"
#include "qevasrc/qevaEngine.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ANALYZE_DEFAULT_BUCKETS = 10,
    ANALYZE_DEFAULT_THRESHOLD = 10,
    ANALYZE_MIN_BUCKETS = 1,
    ANALYZE_MAX_BUCKETS = 1000,
    ANALYZE_INFILE_SLOTS = 100,    // first slots of an input list, and its growth
    ANALYZE_MAX_GCONDITION = 1024, // bytes of a group expression
    ANALYZE_MAX_RCONDITION = 65535 // bytes of an aggregation expression
};

// Phases of a run, read by the record scanners.
enum AnalyzePhase { ANALYZE_IN_MEMORY = 0, ANALYZE_KEY_TRIE = 1, ANALYZE_DISTRIBUTION = 2, ANALYZE_PER_BUCKET = 3 };
enum { ANALYZE_OUT_CSV = 0, ANALYZE_OUT_XML = 1 };
enum { ANALYZE_IN_CSV = 0, ANALYZE_IN_XML = 1 };
enum { ANALYZE_ENTRY_SCHEMA = 0, ANALYZE_ENTRY_INPUT = 1 };

// The prefix of bucket work files in the work folder.
#define ANALYZE_BUCKET_PREFIX "bucket."

typedef struct AnalyzeInFileEntry {
    const char* path;      // into the list's text
    int32_t commaFlag;     // 1 when the entry follows a ',' (and for the first entry)
    int32_t kind;          // ANALYZE_ENTRY_*
    int32_t standardInput; // 1 for an empty entry
} AnalyzeInFileEntry;

typedef struct AnalyzeInFileList {
    char* text;       // owned copy of in_file, every separator overwritten by NUL
    int32_t capacity; // entry slots
    int32_t count;
    uint64_t sizeFigure; // bytes of the text copy and the first allocation of the list
    AnalyzeInFileEntry* entries;
} AnalyzeInFileList;

struct AnalyzeContext {
    QevaMsgContext msg; // engine name "analyze"; must stay first
    int32_t charCode;   // 0 UTF-8, 1 Shift-JIS, 2 EUC
    int32_t inputType;  // ANALYZE_IN_*
    AnalyzeInFileList* inFiles;
    const char* outPath;   // borrowed; NULL = standard output
    const char* groupText; // Gstring, "-" when NULL or empty
    char* workPrefix;      // owned: folder + "/" + "bucket."; NULL = in-memory runs
    int32_t buckets;
    int32_t threshold;
    int32_t phase; // AnalyzePhase
    int32_t lineFeedMode;
    int32_t lineFeedLength;
    char lineFeed[4];
    int32_t firstArithmeticError; // 0, -69 or -68
    int32_t outputType;           // ANALYZE_OUT_*
    const char* rootTagName;      // borrowed; NULL when NULL or empty
    int32_t errorItem;
    QevaConvOut conv;        // output conversion context, rebuilt for every run
    const char* errorString; // QEVA_ERROR_STRING value of the run (borrowed)
    uint64_t memInMemory;    // memory figures of the run
    uint64_t memPhase1;
    uint64_t memPhase2;
    int64_t* bucketMemory; // owned, one figure per bucket
    int32_t failAtBucket;  // tests only: k > 0 makes a bucketed run fail before bucket k - 1
};

#ifdef __cplusplus
}
#endif
