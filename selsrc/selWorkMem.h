// Work memory of a search run: the output table with its result files and buffers, the per-run
// tables, the five reservation pools, and their release at the end of every run.
//
// Result files: one descriptor per output is open during a run, so 1000 outputs need about 1000
// descriptors. An open that fails (EMFILE included) reports the system-call message (03004 for
// EMFILE) and ends the run cleanly; callers that expect many outputs raise the soft limit of open
// files (setrlimit RLIMIT_NOFILE to the hard limit) first.
//
// Result buffers share 256 MiB (at most 32 MiB each) and are allocated without being touched. The
// hit records of result files go out from the search's read buffer (selFlushHits) and reach a
// result buffer only after a failed write; outputs to standard output are buffered, and written
// out once they hold SEL_OUT_EARLY_WRITE bytes, so that only the first pages of a buffer become
// resident.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "q7mzQeva.h"
#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaMemReserv.h"
#include "qevasrc/qevaResultFile.h"
#include "selsrc/selFormula.h"
#include "selsrc/selIntegrateLogic.h"
#include "selsrc/selQueryLogic.h"

enum {
    SEL_POOL_COUNT = 5,
    SEL_OUT_BUF_TOTAL = 268435456, // bytes shared by the result buffers of a run
    SEL_OUT_BUF_MAX = 33554432,    // largest result buffer
    SEL_OUT_EARLY_WRITE = 16384,   // a buffer holding this much goes out after its record
    SEL_MEMORY_BASE = 1048576
};

// Block sizes of the five pools, KiB.
inline constexpr int32_t kSelPoolKiB[SEL_POOL_COUNT] = {10240, 10240, 100, 100, 100};

struct SelOutputEntry {
    int32_t root = 0; // merged root formula number
    int64_t hits = 0;
    int32_t queryNumber = 0;
    int fd = -1; // 1 = standard output
    int32_t writeMode = 0;
    std::string outPath;
    QevaResultPlace place; // where the result is written until the run ends
    QevaBuf* buffer = nullptr;
};

struct SelWork {
    QevaMemReserv* pools[SEL_POOL_COUNT] = {};
    SelJudgeTable judge;
    std::vector<SelOutputEntry> outputs;
    // The result buffers' heads and their text, all in one allocation: a thousand separate
    // buffers of this size would each be a mapping of its own, each unmapped apart at the end.
    std::vector<QevaBuf> outBuffers;
    char* outText = nullptr;
    std::vector<SelCondCounter> counters; // condition numbers 0..C
    std::vector<uint32_t> results;        // formula numbers 0..E
    int64_t bufferBytes = 0;
    int64_t objectBytes = 0; // the run's table automata (selSearchObjectBytes)
    uint64_t workSize = 0;
};

// Creates the five pools. 0 or the pool's code (everything made is released on failure).
int selCreatePools(SelWork* work, QevaMsgContext* ctx);
void selFreePools(SelWork* work);

// One output entry per query in registration order, result files opened (write modes 0 and 2
// replace the file, 1 appends to it; qevaResultFile.h). 0, or the opener's code after taking back
// the files opened before.
int selMakeJudSearchTbl(SelQuerySet* set, std::vector<SelOutputEntry>* table, QevaMsgContext* ctx);
// After a run that ended well: closes the result files and makes them visible, in query order; the
// files they replace are let go on other threads (QevaReplacedFiles) when the thread count allows.
// 0, or -11 with the system-call message for the first result that could not be closed or renamed;
// that one and the results after it are taken back by the release.
int selCommitOutputTable(std::vector<SelOutputEntry>* table, QevaMsgContext* ctx);
// Takes back every result not committed (a failed run leaves the earlier files as they were),
// closes every descriptor above 1 (standard output stays open), frees buffers and the table.
void selReleaseOutputTable(std::vector<SelOutputEntry>* table);

// Result-buffer size for n outputs.
int32_t selOutBufSize(int32_t n);
// One result buffer per output. 0; -1 (03005) without outputs; -3 (03000), buffers freed.
int selMakeOutBuf(SelWork* work, QevaMsgContext* ctx);
// Takes the result buffers back from the outputs and frees them.
void selFreeOutBuf(SelWork* work);
// Per-run tables sized by the merged totals, zero-filled. 0 or -3.
int selAllocateWorkMemory(SelWork* work, QevaMsgContext* ctx);
// The run's work size: buffers, expression estimates, the five pools, the table automata and the
// per-run tables (16 bytes per condition-counter entry, 4 per judging-result word).
uint64_t selComputeWorkSize(const SelWork* work);
// Releases everything of the run (also after a failure) and empties the pools (first blocks kept).
void selFreeWorkMemory(SelWork* work, QevaMsgContext* ctx);

// The search engine's memory estimate.
int64_t selGetMemUsage(int32_t inputCount, int32_t skipLength, uint64_t workSize, uint64_t queryMemory,
                       uint64_t pathBytes);
