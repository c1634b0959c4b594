// Writer threads of a search: the hits of many result files written on several threads, each
// output's in their order (selScan.h: selFlushOnWriters, SelFlushJob).
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaThreads.h"
#include "selsrc/selScan.h"

namespace {

QevaBuf* Trace(SelScan* s) {
    return s->ctx != nullptr ? s->ctx->errTrace : nullptr;
}

// The waiting hits of many outputs go out on several threads, each output's pieces on one of them
// in their order: the gathering of records from all over the input and the kernel's copy into
// each file are the larger part of a search whose hits are many. Not below these amounts, where
// the threads cost more than they save.
constexpr size_t kThreadedFlushOutputs = 8;     // outputs
constexpr size_t kThreadedFlushBytes = 1048576; // bytes of the hits
constexpr size_t kBytesPerWriter = 262144;      // a writer thread more for each this many bytes
constexpr int kMostWriters = 16;
constexpr size_t kGroupsPerThread = 4; // groups of outputs for each thread that may write
// Hits of a threaded parse that wait before their writes begin behind the hand-over: fewer than a
// flush of the single-threaded parse, so that the writes go on beside the parse, yet enough that
// each output's write is tens of kilobytes.
constexpr size_t kBehindHits = 262144;
// While the last batch is still being written the next one grows, up to this many times
// kBehindHits, rather than the hand-over waiting for the writes (and the workers for the
// hand-over) as soon as it has a batch.
constexpr size_t kBehindBatchesMost = 4;
// The room of a group's batch list behind the hand-over: this many times its share of the largest
// batch, since the hits of a batch fall unevenly on the groups.
constexpr size_t kBatchRoom = 2;
constexpr size_t kNoOutput = SIZE_MAX;

// Whether the output is a new result written to its temporary (qevaResultFile.h), which only a
// run that ends well renames onto its path: only such files are written on threads, whose order
// of writes after a failure is not the single-threaded one, and behind the hand-over, ahead of
// the single-threaded writes. (An appended result is cut back in place by a failed run, and by
// the command's handler of an interrupt, which a write on another thread could follow.)
bool OnTemporary(const SelOutputEntry& e) {
    return e.fd != QEVA_STDOUT_FD && e.buffer != nullptr && !e.place.temp.empty();
}

// A failed write of one output on a writer thread, kept to be told as the calling thread would
// have told it: its code, errno, and the trace lines the write made.
struct WriteFailure {
    int rc = 0;
    int error = 0;
    std::string trace;
};


} // namespace

// Hits of result files and the threads that write them. The outputs are cut into groups of
// neighbours and each hit joins its group's list as it comes; a batch of lists is written by
// writer threads, each taking the next group, laying out its outputs' pieces (the pieces of a
// few outputs stay in the cache, where one sort of all hits by output would miss it at each) and
// writing them in ascending order. A writer does not begin an output after a failed one.
//
// A flush (selFlushHits) reports as the single-threaded one does: the first failure in output
// order, the outputs after it spilled to their result buffers, in output order, once every writer
// has ended (an output after the first failure that a writer had begun is written: a temporary
// that a failed run removes). Writes behind the hand-over (selCSVParallel) report nothing: the
// failed writes are taken back (the file cut back to where it was) and the hits not written, and
// every later one, go to the scan's waiting hits, so that the single-threaded writes meet the
// failure where they would have, or never when the run fails first (a defect later in the file).
// Only temporaries are written behind, so bytes written early are never seen after a failure.
struct SelFlushJob {
    const char* buf = nullptr; // what the hits' offsets count from
    std::string_view lineFeed;
    size_t outputCount = 0;
    size_t groupSize = 1;
    std::vector<uint32_t> groupOf; // per output: its group (a division for each hit costs more)
    int mostWriters = kMostWriters;
    std::vector<std::vector<SelWaitingHit>> pending; // per group: hits not written yet, in their order
    size_t pendingHits = 0;
    size_t pendingBytes = 0;
    std::vector<std::vector<SelWaitingHit>> writing; // per group: the batch being written
    // Per output: the pieces of its pending and of its writing hits at most, counted as they come
    // so that a writer lays its outputs out in one pass over their hits, not two.
    std::vector<size_t> pendingPieces;
    std::vector<size_t> writingPieces;
    std::atomic<size_t> nextGroup{0};
    std::atomic<size_t> firstFailed{kNoOutput};
    std::vector<uint8_t> written;
    std::vector<WriteFailure> failures;
    // The room a writer lays its groups out in, kept from batch to batch.
    struct Room {
        std::vector<size_t> first;
        std::vector<size_t> filled;
        std::vector<struct iovec> pieces;
    };
    Room callerRoom;       // the calling thread's, when it writes too
    size_t roomPieces = 0; // the pieces a writer's room is first given room for (ReserveBatches)
    // Writer threads live as long as the job and take part in every batch: a thread started for
    // each batch made its stack, its heap and its gathering block again, every page of them
    // faulted in and cleared each time. Under `poolLock`: `seats` the batch's writes not taken
    // by a thread yet, `busy` those not ended, `outputsNow` the outputs of the batch.
    std::vector<std::thread> threads;
    std::mutex poolLock;
    std::condition_variable seated; // a writer waits for a seat or for the job's end
    std::condition_variable ended;  // the calling thread waits for the writes of the batch
    size_t seats = 0;
    size_t busy = 0;
    bool quit = false;
    const std::vector<SelOutputEntry>* outputsNow = nullptr;
    bool running = false;
    bool takeBack = false; // a failed write is cut back off its file
    bool broken = false;   // a write behind failed: the hits go to the waiting hits

    SelFlushJob(const SelScan* s, int writers) : buf(s->buf), lineFeed(s->lineFeed) {
        outputCount = s->work->outputs.size();
        mostWriters = std::clamp(writers, 1, kMostWriters);
        const size_t groups =
            std::max<size_t>(1, std::min(outputCount, static_cast<size_t>(qevaThreadCount()) * kGroupsPerThread));
        groupSize = std::max<size_t>(1, (outputCount + groups - 1) / groups);
        groupOf.resize(outputCount);
        for (size_t o = 0; o < outputCount; ++o)
            groupOf[o] = static_cast<uint32_t>(o / groupSize);
        pending.resize(groups);
        writing.resize(groups);
        pendingPieces.assign(outputCount, 0);
        writingPieces.assign(outputCount, 0);
    }
    ~SelFlushJob() {
        {
            std::lock_guard<std::mutex> hold(poolLock);
            quit = true;
        }
        seated.notify_all();
        for (std::thread& t : threads)
            t.join();
    }
    SelFlushJob(const SelFlushJob&) = delete;
    SelFlushJob& operator=(const SelFlushJob&) = delete;

    // Room for the batches behind the hand-over, asked for once: a group's list grown hit by hit
    // was copied into memory fresh from the system at each doubling and its pages faulted in
    // again, most of the faults of a search of many outputs. Memory reserved and not yet written
    // takes no pages; the lists keep their room from batch to batch (Start swaps them).
    void ReserveBatches() {
        const size_t perGroup = kBehindHits * kBehindBatchesMost * kBatchRoom / pending.size();
        for (size_t g = 0; g < pending.size(); ++g) {
            pending[g].reserve(perGroup);
            writing[g].reserve(perGroup);
        }
        roomPieces = perGroup * 2; // a hit lays out as two pieces at most
    }

    void Add(const SelWaitingHit& h) {
        pending[groupOf[static_cast<size_t>(h.output)]].push_back(h);
        pendingPieces[static_cast<size_t>(h.output)] += selMostPieces(h);
        ++pendingHits;
        pendingBytes += static_cast<size_t>(h.length) + lineFeed.size();
    }

    // The pieces of outputs [from, to) among `hits`, the writing hits of their group: each output's
    // run in `pieces` from first[o - from].
    void LayOutGroup(const std::vector<SelWaitingHit>& hits, size_t from, size_t to, std::vector<size_t>& first,
                     std::vector<size_t>& filled, std::vector<struct iovec>& pieces) const {
        first.assign(to - from + 1, 0);
        for (size_t o = from; o < to; ++o)
            first[o - from + 1] = first[o - from] + writingPieces[o];
        // A writer's room grows to its largest group at once rather than group by group.
        if (pieces.capacity() < first.back())
            pieces.reserve(std::max(first.back(), roomPieces));
        pieces.resize(first.back());
        filled.assign(to - from, 0);
        for (const SelWaitingHit& h : hits) {
            const size_t o = static_cast<size_t>(h.output);
            if (o < from || o >= to)
                continue;
            struct iovec* run = pieces.data() + first[o - from];
            size_t* count = &filled[o - from];
            const char* record = buf + h.from;
            if (h.lfFollows) {
                selAddPiece(run, count, record, static_cast<size_t>(h.length) + lineFeed.size());
            } else {
                if (h.length > 0)
                    selAddPiece(run, count, record, static_cast<size_t>(h.length));
                selAddPiece(run, count, lineFeed.data(), lineFeed.size());
            }
        }
    }

    void Write(const std::vector<SelOutputEntry>& outputs, Room& room) {
        QevaMsgContext ctx{};
        ctx.errTrace = qevaBufIni(QEVA_ERR_TRACE_SIZE);
        std::vector<size_t>& first = room.first;
        std::vector<size_t>& filled = room.filled;
        std::vector<struct iovec>& pieces = room.pieces;
        for (size_t g; (g = nextGroup.fetch_add(1, std::memory_order_relaxed)) < writing.size();) {
            const size_t from = g * groupSize;
            const size_t to = std::min(outputCount, from + groupSize);
            if (writing[g].empty() || from > firstFailed.load(std::memory_order_relaxed))
                continue; // nothing, or spilled by the calling thread
            LayOutGroup(writing[g], from, to, first, filled, pieces);
            for (size_t o = from; o < to; ++o) {
                if (filled[o - from] == 0 || o > firstFailed.load(std::memory_order_relaxed))
                    continue;
                qevaBufClear(ctx.errTrace);
                const int fd = outputs[o].fd;
                const off_t before = takeBack ? lseek(fd, 0, SEEK_CUR) : -1;
                const int rc = qevaWriteResultPieces(fd, outputs[o].buffer, pieces.data() + first[o - from],
                                                     static_cast<int32_t>(filled[o - from]), &ctx);
                if (rc == 0) {
                    written[o] = 1;
                    continue;
                }
                if (before >= 0) {
                    const int saved = errno;
                    // Nothing to do when this fails: the writes of the single-threaded parse come
                    // to the same failure or to another.
                    if (ftruncate(fd, before) == 0)
                        lseek(fd, before, SEEK_SET);
                    errno = saved;
                }
                WriteFailure& f = failures[o];
                f.rc = rc;
                f.error = errno;
                if (ctx.errTrace != nullptr)
                    f.trace.assign(ctx.errTrace->text, static_cast<size_t>(ctx.errTrace->used));
                size_t seen = firstFailed.load(std::memory_order_relaxed);
                while (o < seen && !firstFailed.compare_exchange_weak(seen, o, std::memory_order_relaxed)) {
                }
            }
        }
        qevaBufFree(ctx.errTrace);
    }

    // A writer thread: one write of a batch for each seat it takes, until the job ends.
    void Serve() {
        Room room;
        std::unique_lock<std::mutex> hold(poolLock);
        for (;;) {
            seated.wait(hold, [&] { return quit || seats > 0; });
            if (quit)
                return;
            --seats;
            const std::vector<SelOutputEntry>& outputs = *outputsNow;
            hold.unlock();
            Write(outputs, room);
            hold.lock();
            if (--busy == 0)
                ended.notify_one();
        }
    }

    // Seats `count` more writer threads at the running batch, starting threads while there are
    // fewer than `most`; the seats given.
    size_t Seat(const std::vector<SelOutputEntry>& outputs, size_t count, size_t most) {
        while (threads.size() < std::min(count, most)) {
            try {
                threads.emplace_back([this] { Serve(); });
            } catch (const std::system_error&) {
                break;
            }
        }
        count = std::min(count, threads.size());
        if (count == 0)
            return 0;
        {
            std::lock_guard<std::mutex> hold(poolLock);
            outputsNow = &outputs;
            seats += count;
            busy += count;
        }
        if (count == 1)
            seated.notify_one();
        else
            seated.notify_all();
        return count;
    }

    // Starts the writes of the pending hits (the last writes must be over). Few hits are written
    // here and now; else writer threads take them, and with `alongside` the calling thread writes
    // too and the writes are over on return.
    void Start(const std::vector<SelOutputEntry>& outputs, bool alongside) {
        for (size_t g = 0; g < pending.size(); ++g) {
            writing[g].clear();
            writing[g].swap(pending[g]);
        }
        writingPieces.swap(pendingPieces);
        std::fill(pendingPieces.begin(), pendingPieces.end(), 0);
        const size_t bytes = pendingBytes;
        pendingHits = 0;
        pendingBytes = 0;
        nextGroup.store(0);
        firstFailed.store(kNoOutput);
        written.assign(outputCount, 0);
        failures.assign(outputCount, WriteFailure{});
        running = true;
        const bool threaded =
            qevaThreadCount() >= 2 && outputCount >= kThreadedFlushOutputs && bytes >= kThreadedFlushBytes;
        const size_t writers = threaded
                                   ? std::min<size_t>({static_cast<size_t>(std::min(qevaThreadCount(), mostWriters)),
                                                       bytes / kBytesPerWriter + 1, writing.size()})
                                   : 1;
        const size_t helpers = threaded ? writers - (alongside ? 1 : 0) : 0;
        const size_t seatedNow = helpers > 0 ? Seat(outputs, helpers, helpers) : 0;
        if (alongside || seatedNow == 0)
            Write(outputs, callerRoom);
    }

    // Whether writer threads are still writing the last batch.
    bool Writing() {
        std::lock_guard<std::mutex> hold(poolLock);
        return running && busy > 0;
    }

    // Waits for the writers. With `help` the calling thread and as many more threads as the
    // process may use take the groups not begun. The first failed output, or kNoOutput.
    size_t Finish(SelScan* s, bool help) {
        if (!running)
            return kNoOutput;
        const std::vector<SelOutputEntry>& outputs = s->work->outputs;
        if (help && nextGroup.load() < writing.size()) {
            // As many writers as the process may use, the calling thread one of them: the seats
            // of threads still writing count against them.
            const size_t most = static_cast<size_t>(std::max(1, std::min(qevaThreadCount(), kMostWriters)) - 1);
            size_t writingNow;
            {
                std::lock_guard<std::mutex> hold(poolLock);
                writingNow = busy;
            }
            if (writingNow < most)
                Seat(outputs, most - writingNow, most);
            Write(outputs, callerRoom);
        }
        {
            std::unique_lock<std::mutex> hold(poolLock);
            ended.wait(hold, [&] { return busy == 0; });
        }
        running = false;
        return firstFailed.load();
    }

    // Calls `take` for each output from `failed` on that was not written with its laid-out pieces.
    template <class Take> void Unwritten(size_t failed, Take take) const {
        std::vector<size_t> first;
        std::vector<size_t> filled;
        std::vector<struct iovec> pieces;
        for (size_t g = failed / groupSize; g < writing.size(); ++g) {
            const size_t from = std::max(g * groupSize, failed);
            const size_t to = std::min(outputCount, (g + 1) * groupSize);
            if (from >= to || writing[g].empty())
                continue;
            LayOutGroup(writing[g], from, to, first, filled, pieces);
            for (size_t o = from; o < to; ++o) {
                if (filled[o - from] > 0 && written[o] == 0)
                    take(o, pieces.data() + first[o - from], filled[o - from]);
            }
        }
    }

    // The flush's ending: 0, or the first failed write's code with its trace lines and message.
    int Report(SelScan* s, size_t failed) {
        if (failed == kNoOutput)
            return 0;
        // The failed write's trace lines, one by one as they were made, then its message.
        const WriteFailure& f = failures[failed];
        for (size_t at = 0; at < f.trace.size();) {
            size_t end = f.trace.find('\n', at);
            end = end == std::string::npos ? f.trace.size() : end + 1;
            qevaAddErrTrace(Trace(s), "%s", f.trace.substr(at, end - at).c_str());
            at = end;
        }
        std::vector<SelOutputEntry>& outputs = s->work->outputs;
        Unwritten(failed + 1,
                  [&](size_t o, const struct iovec* run, size_t count) { selSpillPieces(s, outputs[o], run, count); });
        errno = f.error;
        return selOutputFailed(s, outputs[failed], f.rc);
    }

    // After writes behind: a failure's hits not written, and those pending, join the scan's
    // waiting hits (each output's in their order: what was written of it came first).
    void GiveBack(SelScan* s, size_t failed) {
        if (failed != kNoOutput) {
            broken = true;
            for (size_t g = failed / groupSize; g < writing.size(); ++g) {
                for (const SelWaitingHit& h : writing[g]) {
                    const size_t o = static_cast<size_t>(h.output);
                    if (o >= failed && written[o] == 0)
                        s->waiting.push_back(h);
                }
            }
        }
        if (broken || pendingHits > 0) {
            for (std::vector<SelWaitingHit>& hits : pending) {
                s->waiting.insert(s->waiting.end(), hits.begin(), hits.end());
                hits.clear();
            }
            std::fill(pendingPieces.begin(), pendingPieces.end(), 0);
            pendingHits = 0;
            pendingBytes = 0;
        }
    }
};

SelFlushJob* selNewFlushJob(const SelScan* s, int writers) {
    SelFlushJob* job = new SelFlushJob(s, writers);
    job->takeBack = true;
    job->ReserveBatches();
    return job;
}

void selFreeFlushJob(SelFlushJob* job) {
    delete job;
}

void selFinishFlushJob(SelScan* s, SelFlushJob* job) {
    size_t failed = job->Finish(s, true);
    // The hits still pending are written as one batch more, the calling thread among the writers,
    // rather than moved to the waiting hits and gathered into a job of their own again.
    if (failed == kNoOutput && !job->broken && job->pendingHits > 0) {
        // The parse is over: its cores write too.
        job->mostWriters = kMostWriters;
        job->Start(s->work->outputs, true);
        failed = job->Finish(s, true);
    }
    job->GiveBack(s, failed);
}

int selHandOverHits(SelScan* s, const std::vector<SelCollectedHit>& hits, SelFlushJob* job) {
    std::vector<SelOutputEntry>& outputs = s->work->outputs;
    // Outputs to standard output keep their buffers, whose bytes meet in the order they fill: one
    // such output and the hits go over one by one.
    bool behind = job != nullptr && !job->broken;
    for (const SelOutputEntry& e : outputs)
        behind = behind && OnTemporary(e);
    if (!behind) {
        for (const SelCollectedHit& h : hits) {
            const int rc = selHandOverHit(s, h);
            if (rc != 0)
                return rc;
        }
        return 0;
    }
    for (const SelCollectedHit& h : hits) {
        job->Add({h.output, h.from, h.length, h.lfFollows});
        ++outputs[static_cast<size_t>(h.output)].hits;
    }
    s->hitWindow = s->hitWindow || (!hits.empty() && outputs.size() >= SEL_HIT_WINDOW_OUTPUTS);
    if (job->pendingHits < kBehindHits || (job->pendingHits < kBehindHits * kBehindBatchesMost && job->Writing()))
        return 0;
    // The last batch's writes end before this one's begin, so that each output's pieces go out in
    // their order.
    const size_t failed = job->Finish(s, false);
    if (failed != kNoOutput) {
        job->GiveBack(s, failed);
        return 0;
    }
    job->Start(outputs, false);
    return 0;
}

bool selFlushOnWriters(SelScan* s, int* rc) {
    if (qevaThreadCount() < 2 || s->work->outputs.size() < kThreadedFlushOutputs ||
        !std::all_of(s->work->outputs.begin(), s->work->outputs.end(), OnTemporary))
        return false;
    size_t bytes = 0;
    for (const SelWaitingHit& h : s->waiting)
        bytes += static_cast<size_t>(h.length) + s->lineFeed.size();
    if (bytes < kThreadedFlushBytes)
        return false;
    SelFlushJob job(s, kMostWriters);
    for (const SelWaitingHit& h : s->waiting)
        job.Add(h);
    s->waiting.clear();
    job.Start(s->work->outputs, true);
    *rc = job.Report(s, job.Finish(s, false));
    return true;
}
