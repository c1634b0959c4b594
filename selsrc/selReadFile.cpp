// The file loop of a search run: opening each input, filling the reused buffer, writing hits.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaMapGuard.h"
#include "qevasrc/qevaMemReserv.h"
#include "qevasrc/qevaReturnCode.h"
#include "qevasrc/qevaThreads.h"
#include "selsrc/selScan.h"

namespace {

constexpr const char* kModule = "..\\selsrc\\com\\selSearch";
constexpr const char* kStandardInput = "(standard input)";

QevaBuf* Trace(SelScan* s) {
    return s->ctx != nullptr ? s->ctx->errTrace : nullptr;
}

int32_t FileKind(const SelScan* s) {
    return s->inputMode == SEL_MODE_SCHEMA ? QEVA_FILE_SCHEMA : QEVA_FILE_INPUT;
}

// The largest file read through a mapping: every offset of the run is a 32-bit number.
constexpr int64_t kMapMax = INT32_MAX - 2 * SEL_READ_SIZE;

// Maps the regular file open on s->fd, a zero byte after its end (the read buffer's NUL). False,
// with the read buffer in use, for anything else or when the mapping fails.
bool MapInput(SelScan* s) {
    struct stat st;
    if (fstat(s->fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 || st.st_size > kMapMax)
        return false;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t size = static_cast<size_t>(st.st_size);
    const size_t whole = (size + 1 + page - 1) / page * page;
    // The room first, then the file over its start: bytes past the file's end read as zeros. The
    // file's pages are only read (a writable private mapping would copy each page).
    void* room = mmap(nullptr, whole, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED)
        return false;
    // Not populated up front: the pages come in as they are read, on every thread that reads them.
    void* file = mmap(room, size, PROT_READ, MAP_PRIVATE | MAP_FIXED, s->fd, 0);
    if (file == MAP_FAILED) {
        munmap(room, whole);
        return false;
    }
    madvise(file, size, MADV_SEQUENTIAL);
    s->keptBuf = s->buf;
    s->keptCap = s->cap;
    s->buf = static_cast<char*>(file);
    s->cap = static_cast<int32_t>(size) + 1;
    s->mapped = true;
    s->mapBytes = whole;
    s->fileBytes = static_cast<int64_t>(st.st_size);
    s->mapGuard = qevaMapGuardAdd(file, size);
    if (selAfterMapForTests != nullptr)
        selAfterMapForTests(s->fd);
    return true;
}

// A mapping this large takes a while to go (its page tables are taken down page by page): it
// goes on a thread of its own while the run writes its last bytes and commits its results.
constexpr size_t kUnmapBehindBytes = 16 * 1048576;

void JoinUnmapping(SelScan* s) {
    if (s->unmapping.joinable())
        s->unmapping.join();
}

void ReleaseMapping(SelScan* s, void* at, size_t bytes) {
    JoinUnmapping(s);
    if (bytes >= kUnmapBehindBytes && qevaThreadCount() >= 2) {
        try {
            s->unmapping = std::thread([at, bytes] { munmap(at, bytes); });
            return;
        } catch (const std::system_error&) {
        }
    }
    munmap(at, bytes);
}

void UnmapInput(SelScan* s) {
    if (!s->mapped)
        return;
    qevaMapGuardRemove(s->mapGuard);
    s->mapGuard = -1;
    ReleaseMapping(s, s->buf, s->mapBytes);
    s->buf = s->keptBuf;
    s->cap = s->keptCap;
    s->keptBuf = nullptr;
    s->keptCap = 0;
    s->mapped = false;
    s->len = 0;
    s->pos = 0;
    s->recStart = 0;
    if (s->buf != nullptr)
        s->buf[0] = '\0';
}

// Opens and reads one file to its end.
int AnalyzeFile(SelScan* s, const std::string& name) {
    const bool standardInput = name.empty();
    s->fileName = standardInput ? kStandardInput : name;
    if (standardInput) {
        s->fd = 0; // binary mode is the only mode here
    } else {
        struct stat st;
        if (stat(name.c_str(), &st) != 0) {
            qevaSysCallErrMsg(s->ctx, FileKind(s), name.c_str(), QEVA_SYS_STATI64, errno);
            return SEL_ERR_READ;
        }
        s->fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (s->fd < 0) {
            qevaSysCallErrMsg(s->ctx, FileKind(s), name.c_str(), QEVA_SYS_OPEN, errno);
            return SEL_ERR_OPEN;
        }
    }
    s->bufOffset = 0;
    s->len = 0;
    s->pos = 0;
    s->recStart = 0;
    s->recStartOffset = 0;
    if (s->buf != nullptr)
        s->buf[0] = '\0';
    selResetRecord(s);
    if (!standardInput)
        MapInput(s);
    int rc = s->options->inFileType == SEL_INPUT_XML ? selXMLFile(s) : selCSVFile(s);
    // A file cut short while it was read gave zeros for its lost pages: whatever the pass made of
    // them (a defect it reported among them), the run fails as a failed read does.
    if (s->mapped && qevaMapGuardFaulted(s->mapGuard)) {
        if (s->ctx->current != nullptr)
            QevaLibLo_ClearMessage(s->ctx, s->ctx->current->apiName);
        qevaSysCallErrMsg(s->ctx, FileKind(s), name.c_str(), QEVA_SYS_READ, EIO);
        rc = SEL_ERR_READ;
    }
    // The next file reuses the buffer the waiting hits point into. After a failure they join the
    // result buffers, which the run's end writes out as it does for a failed run.
    const int flushed = selFlushHits(s, rc >= 0);
    if (rc >= 0 && flushed != 0)
        rc = flushed;
    UnmapInput(s);
    if (!standardInput) {
        int fd = s->fd;
        s->fd = -1;
        if (close(fd) != 0 && rc >= 0) {
            qevaSysCallErrMsg(s->ctx, FileKind(s), name.c_str(), QEVA_SYS_CLOSE, errno);
            rc = SEL_ERR_READ;
        }
    } else {
        s->fd = -1;
    }
    return rc;
}

// The trace line and the system-call message of a failed result write; rc.
int OutputFailed(SelScan* s, const SelOutputEntry& e, int rc) {
    qevaAddErrTrace(Trace(s), "[ERR][%d],qevaResultBufOut error.File[%s(%d)]\n", rc, kModule, __LINE__);
    if (rc == QEVA_ERR_WRITE) {
        qevaSysCallErrMsg(s->ctx, QEVA_FILE_OUTPUT, e.fd == QEVA_STDOUT_FD ? "(standard output)" : e.outPath.c_str(),
                          QEVA_SYS_WRITE, errno);
    }
    return rc;
}

int WritePieces(SelScan* s, const SelOutputEntry& e, const struct iovec* pieces, size_t count) {
    const int rc = qevaWriteResultPieces(e.fd, e.buffer, pieces, static_cast<int32_t>(count), s->ctx);
    return rc != 0 ? OutputFailed(s, e, rc) : 0;
}

// After a failed write the waiting records of the other outputs go to their buffers, which the
// run's end writes out whether it failed or not.
void SpillPieces(SelScan* s, const SelOutputEntry& e, const struct iovec* pieces, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (qevaResultBufOut(e.fd, e.buffer, static_cast<int32_t>(pieces[i].iov_len),
                             static_cast<const char*>(pieces[i].iov_base), s->ctx) != 0)
            return;
    }
}

// Appends a piece to the output's run of pieces, joined to the last one when they meet.
void AddPiece(struct iovec* run, size_t* count, const char* bytes, size_t length) {
    if (*count > 0) {
        struct iovec& last = run[*count - 1];
        if (static_cast<const char*>(last.iov_base) + last.iov_len == bytes) {
            last.iov_len += length;
            return;
        }
    }
    run[(*count)++] = {const_cast<char*>(bytes), length};
}

} // namespace

SelScan::~SelScan() {
    UnmapInput(this);
    JoinUnmapping(this);
    std::free(buf);
    if (fd > 0)
        close(fd);
}

const char* selFileType(const SelScan* s) {
    return s->options->inFileType == SEL_INPUT_XML ? "XML" : "CSV";
}

int64_t selPositionInRecord(const SelScan* s) {
    return s->bufOffset + s->pos - 1 - s->recStartOffset;
}

int selDefect(SelScan* s, const char* trace, const char* token) {
    if (s->options->inFileType == SEL_INPUT_XML)
        s->xmlState = SEL_XML_DEFECT;
    else
        s->fieldState = SEL_CSV_DEFECT;
    qevaAddErrTrace(Trace(s), trace, SEL_ERR_DEFECT, kModule, __LINE__);
    if (token != nullptr) {
        QevaLibLo_SetMessage(s->ctx, "04009", 6, s->fileName.c_str(), s->recordNumber,
                             static_cast<int64_t>(selPositionInRecord(s)), token, selFileType(s),
                             qevaEngineName(s->ctx));
    } else {
        QevaLibLo_SetMessage(s->ctx, "04000", 5, s->fileName.c_str(), s->recordNumber,
                             static_cast<int64_t>(selPositionInRecord(s)), selFileType(s), qevaEngineName(s->ctx));
    }
    return SEL_ERR_DEFECT;
}

int selRecordTooLong(SelScan* s) {
    if (s->options->inFileType == SEL_INPUT_XML)
        s->xmlState = SEL_XML_DEFECT;
    qevaAddErrTrace(Trace(s), "[ERR][%d],The record is too long. File[%s(%d)]\n", SEL_ERR_RECORD_TOO_LONG, kModule,
                    __LINE__);
    QevaLibLo_SetMessage(s->ctx, "04004", 5, s->fileName.c_str(), s->recordNumber,
                         static_cast<int64_t>(s->recStartOffset + 1), selFileType(s), qevaEngineName(s->ctx));
    return SEL_ERR_RECORD_TOO_LONG;
}

// The mapped file's bytes become readable as reads would have brought them, SEL_READ_SIZE at a
// time from the file's start, and a record that has grown past SEL_RECORD_MAX when the scan
// reaches the end of what is readable is too long, as it is for the read buffer. Nothing moves.
int MappedData(SelScan* s) {
    if (s->len >= s->fileBytes)
        return 1;
    if (s->len - s->recStart > SEL_RECORD_MAX)
        return selRecordTooLong(s);
    // Up to the first read end from which the current record would be too long.
    const int64_t limit = s->recStartOffset + SEL_RECORD_MAX;
    int64_t end = (limit / SEL_READ_SIZE + 1) * SEL_READ_SIZE;
    if (end <= s->len)
        end = (s->len / SEL_READ_SIZE + 1) * SEL_READ_SIZE;
    s->len = static_cast<int32_t>(end < s->fileBytes ? end : s->fileBytes);
    return 0;
}

void selMappedWindow(SelScan* s) {
    const int64_t limit = s->recStartOffset + SEL_RECORD_MAX;
    const int64_t end = std::min<int64_t>((limit / SEL_READ_SIZE + 1) * SEL_READ_SIZE, s->fileBytes);
    if (end > s->len)
        s->len = static_cast<int32_t>(end);
}

int selGetAnalyzeData(SelScan* s) {
    if (s->mapped)
        return MappedData(s);
    // While hits wait in the buffer it fills up to its end before the unfinished record moves.
    const bool stay = s->recStart > 0 && !s->waiting.empty() && s->cap - s->len >= SEL_READ_SIZE + 1;
    if (s->recStart > 0 && !stay) {
        int rc = selFlushHits(s, true);
        if (rc != 0)
            return rc;
        // Only the unfinished record moves; everything kept across refills is record-relative.
        const int32_t keep = s->len - s->recStart;
        std::memmove(s->buf, s->buf + s->recStart, static_cast<size_t>(keep));
        s->bufOffset += s->recStart;
        s->pos -= s->recStart;
        s->len = keep;
        s->recStart = 0;
    } else if (s->recStart == 0 && s->len > SEL_RECORD_MAX) {
        return selRecordTooLong(s);
    }
    if (s->cap < s->len + SEL_READ_SIZE + 1 || (s->hitWindow && s->cap < SEL_HIT_WINDOW)) {
        int rc = selFlushHits(s, true);
        if (rc != 0)
            return rc;
        int64_t grown = (static_cast<int64_t>(s->len + SEL_READ_SIZE) / SEL_BUFFER_STEP + 1) *
                        static_cast<int64_t>(SEL_BUFFER_STEP);
        if (s->hitWindow && grown < SEL_HIT_WINDOW)
            grown = SEL_HIT_WINDOW;
        // Huge-page backed from a huge page up: the first touch of each small page of a buffer of
        // megabytes costs a fault.
        void* p = qevaBigAlloc(static_cast<size_t>(grown));
        if (p == nullptr) {
            // The old block stays the buffer.
            return qevaMemoryShortMsg(s->ctx, "realloc", errno, kModule, __LINE__);
        }
        if (s->buf != nullptr) {
            std::memcpy(p, s->buf, static_cast<size_t>(s->len) + 1);
            std::free(s->buf);
        }
        s->buf = static_cast<char*>(p);
        s->cap = static_cast<int32_t>(grown);
    }
    ssize_t n;
    do {
        n = read(s->fd, s->buf + s->len, SEL_READ_SIZE);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        const std::string& name = s->inputMode == SEL_MODE_SCHEMA ? s->schemaName : s->fileName;
        qevaSysCallErrMsg(s->ctx, FileKind(s), name.c_str(), QEVA_SYS_READ, errno);
        return SEL_ERR_READ;
    }
    s->buf[s->len + n] = '\0';
    if (n == 0)
        return 1;
    s->len += static_cast<int32_t>(n);
    return 0;
}

int selPeek(SelScan* s) {
    while (s->pos >= s->len) {
        int rc = selGetAnalyzeData(s);
        if (rc == 1)
            return -1;
        if (rc < 0)
            return rc;
    }
    return static_cast<unsigned char>(s->buf[s->pos]);
}

namespace {

// Whether the line feed stands in the buffer right after bytes [from, from+length) and before `end`.
bool LineFeedFollows(const SelScan* s, int64_t from, int32_t length, int64_t end) {
    const std::string_view lf = s->lineFeed;
    if (from + length + static_cast<int64_t>(lf.size()) > end)
        return false;
    const char* after = s->buf + from + length;
    // The line feed is one or two bytes: compared here rather than through a call.
    return after[0] == lf[0] && (lf.size() == 1 || std::memcmp(after + 1, lf.data() + 1, lf.size() - 1) == 0);
}

// Hands the record [from, from+length) to output `index`. The record of an output to a file waits in
// the read buffer (`lfFollows()` tells whether its terminator is the line feed, so that both go out
// as one piece); outputs to standard output keep their buffers, so that their bytes meet there in
// the order the buffers fill.
template <class LfFollows>
int HandToOutput(SelScan* s, size_t index, int32_t from, int32_t length, LfFollows lfFollows) {
    SelOutputEntry& e = s->work->outputs[index];
    if (e.fd != QEVA_STDOUT_FD && e.buffer != nullptr) {
        s->waiting.push_back({static_cast<int32_t>(index), from, length, lfFollows()});
        s->hitWindow = s->hitWindow || s->work->outputs.size() >= SEL_HIT_WINDOW_OUTPUTS;
        ++e.hits;
        return 0;
    }
    int rc = qevaResultBufOut(e.fd, e.buffer, length, s->buf + from, s->ctx);
    if (rc == 0)
        rc = qevaResultBufOut(e.fd, e.buffer, static_cast<int32_t>(s->lineFeed.size()), s->lineFeed.data(), s->ctx);
    // A buffer goes out once it holds a few pages: with many outputs, memory touched for the
    // first time costs more than the writes.
    if (rc == 0 && e.buffer->used >= SEL_OUT_EARLY_WRITE)
        rc = qevaWriteResultBuffer(e.fd, e.buffer, s->ctx);
    if (rc != 0)
        return OutputFailed(s, e, rc);
    ++e.hits;
    return 0;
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

// The pieces a hit makes at most: the record with its terminator, or the record and the line feed.
size_t MostPieces(const SelWaitingHit& h) {
    return h.lfFollows || h.length == 0 ? 1 : 2;
}

// Lays the waiting hits out as each output's run of pieces, each output's records in their order:
// the record with its terminator, or the record and the line feed apart. The waiting list is
// emptied.
void LayOut(SelScan* s, std::vector<size_t>& first, std::vector<size_t>& filled, std::vector<struct iovec>& pieces) {
    const size_t outputs = s->work->outputs.size();
    first.assign(outputs + 1, 0);
    for (const SelWaitingHit& h : s->waiting)
        first[static_cast<size_t>(h.output) + 1] += MostPieces(h);
    for (size_t o = 1; o < first.size(); ++o)
        first[o] += first[o - 1];
    pieces.resize(first.back());
    filled.assign(outputs, 0);
    const std::string_view lf = s->lineFeed;
    for (const SelWaitingHit& h : s->waiting) {
        const size_t o = static_cast<size_t>(h.output);
        struct iovec* run = pieces.data() + first[o];
        const char* record = s->buf + h.from;
        if (h.lfFollows) {
            AddPiece(run, &filled[o], record, static_cast<size_t>(h.length) + lf.size());
        } else {
            if (h.length > 0)
                AddPiece(run, &filled[o], record, static_cast<size_t>(h.length));
            AddPiece(run, &filled[o], lf.data(), lf.size());
        }
    }
    s->waiting.clear();
}

} // namespace

void (*selAfterMapForTests)(int fd) = nullptr;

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
        pendingPieces[static_cast<size_t>(h.output)] += MostPieces(h);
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
                AddPiece(run, count, record, static_cast<size_t>(h.length) + lineFeed.size());
            } else {
                if (h.length > 0)
                    AddPiece(run, count, record, static_cast<size_t>(h.length));
                AddPiece(run, count, lineFeed.data(), lineFeed.size());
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
                  [&](size_t o, const struct iovec* run, size_t count) { SpillPieces(s, outputs[o], run, count); });
        errno = f.error;
        return OutputFailed(s, outputs[failed], f.rc);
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

int selHandOverHit(SelScan* s, const SelCollectedHit& h) {
    if (s->waiting.size() + 1 > SEL_WAITING_HITS) {
        int rc = selFlushHits(s, true);
        if (rc != 0)
            return rc;
    }
    return HandToOutput(s, static_cast<size_t>(h.output), h.from, h.length, [&] { return h.lfFollows; });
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

int selWriteHits(SelScan* s, int32_t from, int32_t length) {
    // With judging carried from record to record the outputs that hold are listed already.
    const bool listed = s->incremental.on && s->incremental.primed;
    if (listed)
        s->incremental.ListActive();
    const size_t count = listed ? s->incremental.active.size() : s->work->outputs.size();
    if (s->collect) {
        // Direct judging lists exactly the outputs that hold.
        const bool exact = listed && s->incremental.direct;
        int lf = -1;
        for (size_t i = 0; i < count; ++i) {
            const size_t index = listed ? static_cast<size_t>(s->incremental.active[i]) : i;
            if (!exact && s->work->results[static_cast<size_t>(s->work->outputs[index].root)] == 0)
                continue;
            if (lf < 0)
                lf = LineFeedFollows(s, from, length, s->fileBytes) ? 1 : 0;
            s->collected.push_back({static_cast<int32_t>(index), from, length, lf == 1});
        }
        return 0;
    }
    if (s->waiting.size() + count > SEL_WAITING_HITS) {
        int rc = selFlushHits(s, true);
        if (rc != 0)
            return rc;
    }
    // Looked at for the first output that takes the record only: most records go nowhere.
    int lfFollows = -1;
    auto follows = [&] {
        if (lfFollows < 0)
            lfFollows = LineFeedFollows(s, from, length, s->len) ? 1 : 0;
        return lfFollows == 1;
    };
    for (size_t i = 0; i < count; ++i) {
        const size_t index = listed ? static_cast<size_t>(s->incremental.active[i]) : i;
        if (s->work->results[static_cast<size_t>(s->work->outputs[index].root)] == 0)
            continue;
        const int rc = HandToOutput(s, index, from, length, follows);
        if (rc != 0)
            return rc;
    }
    return 0;
}

int selFlushHits(SelScan* s, bool write) {
    if (s->waiting.empty())
        return 0;
    size_t bytes = 0;
    if (write && qevaThreadCount() >= 2 && s->work->outputs.size() >= kThreadedFlushOutputs &&
        std::all_of(s->work->outputs.begin(), s->work->outputs.end(), OnTemporary)) {
        for (const SelWaitingHit& h : s->waiting)
            bytes += static_cast<size_t>(h.length) + s->lineFeed.size();
    }
    if (bytes >= kThreadedFlushBytes) {
        SelFlushJob job(s, kMostWriters);
        for (const SelWaitingHit& h : s->waiting)
            job.Add(h);
        s->waiting.clear();
        job.Start(s->work->outputs, true);
        return job.Report(s, job.Finish(s, false));
    }
    // The pieces laid out in the scan's vectors, kept for their room.
    std::vector<size_t>& first = s->pieceStart;
    std::vector<size_t>& filled = s->pieceCount;
    LayOut(s, first, filled, s->pieces);
    std::vector<SelOutputEntry>& outputs = s->work->outputs;
    int result = 0;
    for (size_t o = 0; o < outputs.size(); ++o) {
        if (filled[o] == 0)
            continue;
        const struct iovec* run = s->pieces.data() + first[o];
        if (write && result == 0)
            result = WritePieces(s, outputs[o], run, filled[o]);
        else
            SpillPieces(s, outputs[o], run, filled[o]);
    }
    return result;
}

int selReadFile(SelScan* s, const std::vector<std::string>& inputs) {
    const bool csv = s->options->inFileType == SEL_INPUT_CSV;
    int rc = 0;
    if (csv && s->schemaInUse != 0) {
        s->inputMode = SEL_MODE_SCHEMA;
        rc = AnalyzeFile(s, s->schemaName);
        if (rc < 0)
            return rc;
        s->inputMode = SEL_MODE_WITH_SCHEMA;
    } else {
        s->inputMode = SEL_MODE_PLAIN;
    }
    for (const std::string& name : inputs) {
        rc = AnalyzeFile(s, name);
        if (rc == SEL_ERR_DEFECT) {
            // Reaches the log; the more specific message set first stays the current one.
            QevaLibLo_SetMessage(s->ctx, "04000", 5, s->fileName.c_str(), s->recordNumber,
                                 static_cast<int64_t>(selPositionInRecord(s)), selFileType(s), qevaEngineName(s->ctx));
        }
        if (rc < 0)
            break;
        // Without a schema each CSV file brings its own header; the schema's items serve every file.
        if (csv && s->schemaInUse == 0)
            selClearItemList(s);
    }
    if (csv)
        selClearItemList(s);
    return rc < 0 ? rc : 0;
}
