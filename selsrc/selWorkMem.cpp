#include "selsrc/selWorkMem.h"

#include <cerrno>
#include <unistd.h>

#include <cstdlib>
#include <new>

#include "qevasrc/qevaCharLength.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaResultFile.h"
#include "qevasrc/qevaReturnCode.h"
#include "qevasrc/qevaThreads.h"
#include "selsrc/selReserv.h"

namespace {

constexpr const char* kModule = "..\\selsrc\\com\\selWorkMem";
constexpr uint64_t kCounterEntryBytes = 16;
constexpr uint64_t kResultEntryBytes = 4;
// Threads that let go of the files a commit replaces (QevaReplacedFiles). They mostly wait for the
// device, so more of them than cores still helps: a thousand replaced results committed in 114 ms
// with one such thread beside the committing one, 84 with two and 71 with four on two cores, 60
// with eight on eleven.
constexpr int kMostReplacedThreads = 8;

QevaBuf* Trace(QevaMsgContext* ctx) {
    return ctx != nullptr ? ctx->errTrace : nullptr;
}

} // namespace

int selCreatePools(SelWork* work, QevaMsgContext* ctx) {
    for (int i = 0; i < SEL_POOL_COUNT; ++i) {
        int rc = selMemReservInit(&work->pools[i], kSelPoolKiB[i], 0, ctx);
        if (rc != 0) {
            qevaAddErrTrace(Trace(ctx), "[ERR][%d],selMemReservInit error. File[%s(%d)]\n", rc, kModule, __LINE__);
            selFreePools(work);
            return rc;
        }
    }
    return 0;
}

void selFreePools(SelWork* work) {
    for (QevaMemReserv*& pool : work->pools)
        selMemReservFree(&pool);
}

int selMakeJudSearchTbl(SelQuerySet* set, std::vector<SelOutputEntry>* table, QevaMsgContext* ctx) {
    selReleaseOutputTable(table);
    for (SelQuery* q = set->first; q != nullptr; q = q->next) {
        SelOutputEntry entry;
        entry.root = q->mergedRoot;
        entry.queryNumber = q->number;
        entry.writeMode = q->writeMode;
        entry.outPath = q->outPath;
        int flag = q->writeMode == 1 ? 0 : 1;
        int rc = qevaOpenWholeResult(&entry.fd, q->toStdout ? nullptr : q->outPath.c_str(), flag, &entry.place, ctx);
        if (rc != 0) {
            selReleaseOutputTable(table);
            return rc;
        }
        table->push_back(std::move(entry));
    }
    return 0;
}

int selCommitOutputTable(std::vector<SelOutputEntry>* table, QevaMsgContext* ctx) {
    // The results are renamed in query order on this thread, as a single-threaded run does, so a
    // failure keeps the results before it and takes back that one and those after it; only the
    // files they replace are let go on other threads, within the engine's thread count.
    const int threads = qevaThreadCount() - 1;
    QevaReplacedFiles replaced(threads < kMostReplacedThreads ? threads : kMostReplacedThreads);
    QevaReplacedFiles* release = threads > 0 ? &replaced : nullptr;
    for (SelOutputEntry& e : *table) {
        if (e.fd < 0)
            continue;
        int32_t step = 0;
        int rc = qevaCommitWholeResult(e.fd, e.outPath, &e.place, &step, release);
        e.fd = -1;
        if (rc != 0) {
            int err = errno;
            qevaSysCallErrMsg(ctx, QEVA_FILE_OUTPUT, e.outPath.c_str(), QEVA_SYS_CLOSE, err);
            qevaAddErrTrace(Trace(ctx), "[ERR][%d],System call error.FuncName[close],errno[%d],File[%s(%d)]\n", rc, err,
                            kModule, __LINE__);
            // The results after this one are taken back when the table is released.
            return rc;
        }
    }
    return 0;
}

void selReleaseOutputTable(std::vector<SelOutputEntry>* table) {
    for (SelOutputEntry& e : *table) {
        if (e.fd >= 0)
            qevaDiscardWholeResult(e.fd, e.outPath, &e.place);
        e.fd = -1;
        qevaBufFree(e.buffer);
        e.buffer = nullptr;
    }
    table->clear();
}

int32_t selOutBufSize(int32_t n) {
    if (n < 1)
        return 0;
    int32_t size = SEL_OUT_BUF_TOTAL / n;
    return size > SEL_OUT_BUF_MAX ? SEL_OUT_BUF_MAX : size;
}

int selMakeOutBuf(SelWork* work, QevaMsgContext* ctx) {
    if (work->outputs.empty())
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    int32_t size = selOutBufSize(static_cast<int32_t>(work->outputs.size()));
    work->bufferBytes = 0;
    selFreeOutBuf(work);
    const size_t count = work->outputs.size();
    // Zeroed memory: every buffer starts as its empty text without its page being touched.
    work->outText = size > 0 ? static_cast<char*>(std::calloc(count, static_cast<size_t>(size))) : nullptr;
    try {
        if (work->outText != nullptr)
            work->outBuffers.assign(count, QevaBuf{});
    } catch (const std::bad_alloc&) {
        std::free(work->outText);
        work->outText = nullptr;
    }
    if (work->outText == nullptr) {
        QevaLibLo_SetMessage(ctx, "03000", 1, qevaEngineName(ctx));
        return QEVA_ERR_MEMORY;
    }
    for (size_t i = 0; i < count; ++i) {
        QevaBuf& b = work->outBuffers[i];
        b.text = work->outText + static_cast<size_t>(size) * i;
        b.capacity = size;
        b.remaining = size;
        b.used = 0;
        work->outputs[i].buffer = &b;
        work->bufferBytes += size;
    }
    return 0;
}

void selFreeOutBuf(SelWork* work) {
    for (SelOutputEntry& e : work->outputs) {
        if (!work->outBuffers.empty() && e.buffer >= work->outBuffers.data() &&
            e.buffer < work->outBuffers.data() + work->outBuffers.size())
            e.buffer = nullptr;
    }
    work->outBuffers = {};
    std::free(work->outText);
    work->outText = nullptr;
}

int selAllocateWorkMemory(SelWork* work, QevaMsgContext* ctx) {
    try {
        work->counters.assign(static_cast<size_t>(work->judge.conditionTotal) + 1, SelCondCounter{0, 0});
        work->results.assign(static_cast<size_t>(work->judge.formulaTotal) + 1, 0);
    } catch (const std::bad_alloc&) {
        return qevaMemoryShortMsg(ctx, "malloc", ENOMEM, kModule, __LINE__);
    }
    return 0;
}

uint64_t selComputeWorkSize(const SelWork* work) {
    uint64_t size = static_cast<uint64_t>(work->bufferBytes) + static_cast<uint64_t>(work->judge.memorySum) +
                    static_cast<uint64_t>(work->objectBytes);
    for (const QevaMemReserv* pool : work->pools)
        size += static_cast<uint64_t>(ttlMemReservSize(pool));
    size += kCounterEntryBytes * work->counters.size() + kResultEntryBytes * work->results.size();
    return size;
}

void selFreeWorkMemory(SelWork* work, QevaMsgContext* ctx) {
    for (QevaMemReserv* pool : work->pools)
        selMemReservClear(pool, ctx);
    selFreeOutBuf(work);
    selReleaseOutputTable(&work->outputs);
    selFreeJudgeTable(&work->judge);
    work->counters = {};
    work->results = {};
    work->bufferBytes = 0;
    work->objectBytes = 0;
}

int64_t selGetMemUsage(int32_t inputCount, int32_t skipLength, uint64_t workSize, uint64_t queryMemory,
                       uint64_t pathBytes) {
    return 5 * static_cast<int64_t>(inputCount) + skipLength + static_cast<int64_t>(workSize) +
           static_cast<int64_t>(queryMemory) + static_cast<int64_t>(pathBytes) + SEL_MEMORY_BASE;
}
