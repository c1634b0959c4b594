// The records of a mapped CSV file parsed on several threads (selScan.h, selCSVParallel).
//
// The file after its header is cut into pieces at line ends. Each worker thread has a scan of
// its own (its copy of the judging table, its counters and results, a message context whose
// messages nobody reads) that parses a piece's records from its first byte and keeps the hits it
// would have written: the output and the record's bytes. The calling thread takes the pieces in
// input order and, for each, checks that it ended exactly where the next one begins and without
// a failure; then it hands the piece's hits to the outputs as its own parse would have, in the
// same order, and counts its records; the hits of result files are written in batches by writer
// threads while the hand-over goes on (SelFlushJob, selWriterPool.cpp), each output's in their order.
// A piece that began inside a quoted field, that failed, or
// that met anything the scan would report ends the parallel pass there: the calling thread goes
// on by itself from that piece's first record, which the pieces before it have shown to be a
// record start, with the right record number. So the result files, the messages and the codes
// are those of the single-threaded parse.
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaThreads.h"
#include "selsrc/selScan.h"

namespace {

int64_t g_parallelPiece = 262144;        // bytes of a piece
int64_t g_parallelMin = 8 * 1048576;     // the least remainder of a file parsed on threads
constexpr int kPiecesAheadPerThread = 2; // pieces parsed ahead of the hand-over, per thread
// Past this many workers the writes of the hits (selFinishFlushJob) lack the cores they need and
// the hand-over waits for them: a 1000-query pass over 200 MB on 13 cores took 0.22 to 0.25 s at
// 8 workers, 0.25 at 10, 0.31 to 0.32 at 12 and 0.35 to 0.38 at 13.
constexpr int kMostWorkers = 8;

struct Piece {
    int64_t start = 0;
    int64_t end = 0; // the next piece's start (the file's end for the last)
    int rc = 0;
    int64_t stoppedAt = -1;
    int64_t records = 0;
    std::vector<SelCollectedHit> hits;
    bool done = false;
};

// A worker's own scan over the calling scan's mapping, objects and options.
class WorkerScan {
public:
    WorkerScan(const SelScan& main, const char* engine) {
        QevaLibLo_InitMessage(&ctx_, engine, nullptr);
        ctx_.errTrace = qevaBufIni(QEVA_ERR_TRACE_SIZE);
        const SelJudgeTable& t = main.work->judge;
        SelJudgeTable& j = work_.judge;
        j.merged = t.merged;
        std::memcpy(j.wholeRecordFlags, t.wholeRecordFlags, sizeof j.wholeRecordFlags);
        j.wholeRecordPath = t.wholeRecordPath;
        j.polish = t.polish;
        j.andOr = t.andOr;
        j.maxLength = t.maxLength;
        j.stack.assign(t.stack.size(), 0);
        j.filters = t.filters;
        j.formulaTotal = t.formulaTotal;
        j.conditionTotal = t.conditionTotal;
        j.arraySize = t.arraySize;
        for (const SelOutputEntry& e : main.work->outputs) {
            SelOutputEntry copy;
            copy.root = e.root;
            copy.queryNumber = e.queryNumber;
            work_.outputs.push_back(std::move(copy));
        }
        work_.counters.assign(main.work->counters.size(), SelCondCounter{0, 0});
        work_.results.assign(main.work->results.size(), 0);

        SelScan& s = scan_;
        s.work = &work_;
        s.objects = main.objects;
        s.options = main.options;
        s.ctx = &ctx_;
        s.lineFeed = main.lineFeed;
        s.skipCount = main.skipCount;
        s.separatorCount = main.separatorCount;
        s.separatorByte = main.separatorByte;
        s.schemaInUse = main.schemaInUse;
        s.schemaName = main.schemaName;
        selMatchSetUp(&s);
        s.prefilter.made = true; // records are parsed, never passed over, here
        s.inputMode = main.inputMode;
        s.fileName = main.fileName;
        s.buf = main.buf;
        s.mapped = true;
        s.fileBytes = main.fileBytes;
        s.mapBytes = 0;
        s.items = main.items;
        s.itemNames = main.itemNames;
        s.headerDone = main.headerDone;
        s.collect = true;
    }
    ~WorkerScan() {
        // The mapping and its bytes belong to the calling scan.
        scan_.mapped = false;
        scan_.buf = nullptr;
        qevaBufFree(ctx_.errTrace);
        QevaLibLo_FreeMessage(&ctx_);
    }
    WorkerScan(const WorkerScan&) = delete;
    WorkerScan& operator=(const WorkerScan&) = delete;

    // Parses the piece into `room`'s memory when it brings any (the list of a piece handed over).
    void Parse(Piece* p, std::vector<SelCollectedHit>* room) {
        SelScan& s = scan_;
        if (room->capacity() > s.collected.capacity())
            s.collected.swap(*room);
        s.collected.clear();
        // The hits leave with the piece: room for as many as the last piece had, so that a piece
        // of many hits does not grow its list by copying it again and again.
        s.collected.reserve(lastHits_ + lastHits_ / 4);
        // Judged afresh from the piece's first record, as a run judges its first: the results of
        // the last piece must not stand in for formulas that judging leaves alone.
        std::fill(work_.results.begin(), work_.results.end(), 0U);
        s.incremental.primed = false;
        s.touched.clear();
        s.touchedBefore.clear();
        selResetRecord(&s);
        s.bufOffset = 0;
        s.pos = static_cast<int32_t>(p->start);
        s.recStart = s.pos;
        s.recStartOffset = p->start;
        s.len = s.pos;
        selMappedWindow(&s);
        s.recordNumber = 0;
        s.fieldIndex = 0;
        s.stopAt = p->end;
        s.stoppedAt = -1;
        p->rc = selRunPmmCSV(&s);
        p->stoppedAt = s.stoppedAt;
        p->records = s.recordNumber;
        lastHits_ = s.collected.size();
        p->hits.swap(s.collected);
    }

private:
    QevaMsgContext ctx_{};
    SelWork work_;
    SelScan scan_;
    size_t lastHits_ = 0;
};

} // namespace

int selCSVParallel(SelScan* s) {
    if (!s->mapped || s->fieldIndex != 0 || !s->work->judge.filters.empty() || s->collect)
        return 0;
    const int threads = std::min(qevaThreadCount(), kMostWorkers);
    const int64_t from = s->bufOffset + s->pos;
    const int64_t size = s->fileBytes - from;
    if (threads < 2 || size < g_parallelMin)
        return 0;
    // Pieces begin after a line end: a guess that the hand-over checks.
    std::vector<Piece> pieces;
    // The hit lists of pieces handed over, given to the pieces parsed next: a list made afresh for
    // each piece came from memory freed to the system and faulted in again page by page.
    std::vector<std::vector<SelCollectedHit>> spareLists;
    for (int64_t at = from; at < s->fileBytes;) {
        Piece p;
        p.start = at;
        int64_t next = s->fileBytes;
        if (at + g_parallelPiece < s->fileBytes) {
            const void* lf = std::memchr(s->buf + at + g_parallelPiece, '\n',
                                         static_cast<size_t>(s->fileBytes - at - g_parallelPiece));
            if (lf != nullptr)
                next = static_cast<const char*>(lf) - s->buf + 1;
        }
        p.end = next;
        pieces.push_back(std::move(p));
        at = next;
    }
    if (pieces.size() < 2)
        return 0;

    std::mutex lock;
    std::condition_variable room;     // the workers wait for pieces they may take
    std::condition_variable finished; // the calling thread waits for the next piece
    size_t nextPiece = 0;
    size_t handedOver = 0; // pieces the calling thread is done with
    int roomWaiters = 0;   // workers waiting on `room`
    constexpr size_t kNobody = SIZE_MAX;
    size_t awaited = kNobody; // the piece the calling thread waits for on `finished`
    bool stop = false;
    const size_t ahead = static_cast<size_t>(threads) * kPiecesAheadPerThread;
    const char* engine = qevaEngineName(s->ctx);
    auto work = [&]() {
        WorkerScan worker(*s, engine);
        std::vector<SelCollectedHit> list; // a spare list for the next piece
        for (;;) {
            size_t k;
            {
                std::unique_lock<std::mutex> hold(lock);
                const auto mayTake = [&] {
                    return stop || nextPiece >= pieces.size() || nextPiece < handedOver + ahead;
                };
                if (!mayTake()) {
                    ++roomWaiters;
                    room.wait(hold, mayTake);
                    --roomWaiters;
                }
                if (stop || nextPiece >= pieces.size())
                    return;
                k = nextPiece++;
                if (!spareLists.empty()) {
                    list.swap(spareLists.back());
                    spareLists.pop_back();
                }
            }
            worker.Parse(&pieces[k], &list);
            list = std::vector<SelCollectedHit>();
            bool wake;
            {
                std::lock_guard<std::mutex> hold(lock);
                pieces[k].done = true;
                wake = awaited == k;
            }
            if (wake)
                finished.notify_one();
        }
    };
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    if (workers.empty())
        return 0;

    // The hand-over, piece by piece in input order. The hits go to the job, whose threads write
    // them in batches while the hand-over goes on; they take the cores the workers leave, so as
    // not to crowd out this thread, on which everything waits.
    const int spare = qevaThreadCount() - static_cast<int>(workers.size()) - 1;
    const std::unique_ptr<SelFlushJob, void (*)(SelFlushJob*)> job(selNewFlushJob(s, spare), &selFreeFlushJob);
    int result = 0;
    int64_t records = 0;
    size_t k = 0;
    for (; k < pieces.size(); ++k) {
        {
            std::unique_lock<std::mutex> hold(lock);
            if (!pieces[k].done) {
                awaited = k;
                finished.wait(hold, [&] { return pieces[k].done; });
                awaited = kNobody;
            }
        }
        Piece& p = pieces[k];
        const bool last = k + 1 == pieces.size();
        // The last piece ends with the data (1); every other one stopped exactly at the next.
        const bool whole = p.rc == 1 && (last ? p.stoppedAt < 0 : p.stoppedAt == p.end);
        if (!whole)
            break;
        result = selHandOverHits(s, p.hits, job.get());
        records += p.records;
        p.hits.clear();
        if (result != 0)
            break;
        bool wake;
        {
            std::lock_guard<std::mutex> hold(lock);
            spareLists.push_back(std::move(p.hits));
            handedOver = k + 1;
            wake = roomWaiters > 0;
        }
        // One piece more may be taken: one worker woken, and only when one waits (a wake-up is a
        // system call, and there is one hand-over a piece).
        if (wake)
            room.notify_one();
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        stop = true;
    }
    room.notify_all();
    for (std::thread& t : workers)
        t.join();
    s->recordNumber += records;
    // The writes still going on end before anything after them, which takes the hits the job
    // still holds.
    selFinishFlushJob(s, job.get());
    if (result != 0)
        return result;
    if (k == pieces.size()) {
        // Every record is parsed: the scan stands at the end of the data.
        s->len = static_cast<int32_t>(s->fileBytes);
        s->pos = s->len;
        s->recStart = s->pos;
        s->recStartOffset = s->fileBytes;
        return 1;
    }
    // The calling thread goes on from the first piece not handed over.
    s->pos = static_cast<int32_t>(pieces[k].start);
    s->recStart = s->pos;
    s->recStartOffset = pieces[k].start;
    selMappedWindow(s);
    return 0;
}

void selParallelPieceSizes(int64_t piece, int64_t least) {
    g_parallelPiece = piece > 0 ? piece : 262144;
    g_parallelMin = least > 0 ? least : 8 * 1048576;
}
