// The file loop of a search run: opening each input, filling the reused buffer, writing hits.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

} // namespace

// The trace line and the system-call message of a failed result write; rc.
int selOutputFailed(SelScan* s, const SelOutputEntry& e, int rc) {
    qevaAddErrTrace(Trace(s), "[ERR][%d],qevaResultBufOut error.File[%s(%d)]\n", rc, kModule, __LINE__);
    if (rc == QEVA_ERR_WRITE) {
        qevaSysCallErrMsg(s->ctx, QEVA_FILE_OUTPUT, e.fd == QEVA_STDOUT_FD ? "(standard output)" : e.outPath.c_str(),
                          QEVA_SYS_WRITE, errno);
    }
    return rc;
}

static int WritePieces(SelScan* s, const SelOutputEntry& e, const struct iovec* pieces, size_t count) {
    const int rc = qevaWriteResultPieces(e.fd, e.buffer, pieces, static_cast<int32_t>(count), s->ctx);
    return rc != 0 ? selOutputFailed(s, e, rc) : 0;
}

// After a failed write the waiting records of the other outputs go to their buffers, which the
// run's end writes out whether it failed or not.
void selSpillPieces(SelScan* s, const SelOutputEntry& e, const struct iovec* pieces, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (qevaResultBufOut(e.fd, e.buffer, static_cast<int32_t>(pieces[i].iov_len),
                             static_cast<const char*>(pieces[i].iov_base), s->ctx) != 0)
            return;
    }
}

// Appends a piece to the output's run of pieces, joined to the last one when they meet.
void selAddPiece(struct iovec* run, size_t* count, const char* bytes, size_t length) {
    if (*count > 0) {
        struct iovec& last = run[*count - 1];
        if (static_cast<const char*>(last.iov_base) + last.iov_len == bytes) {
            last.iov_len += length;
            return;
        }
    }
    run[(*count)++] = {const_cast<char*>(bytes), length};
}

// The pieces a hit makes at most: the record with its terminator, or the record and the line feed.
size_t selMostPieces(const SelWaitingHit& h) {
    return h.lfFollows || h.length == 0 ? 1 : 2;
}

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
        return selOutputFailed(s, e, rc);
    ++e.hits;
    return 0;
}

// Lays the waiting hits out as each output's run of pieces, each output's records in their order:
// the record with its terminator, or the record and the line feed apart. The waiting list is
// emptied.
void LayOut(SelScan* s, std::vector<size_t>& first, std::vector<size_t>& filled, std::vector<struct iovec>& pieces) {
    const size_t outputs = s->work->outputs.size();
    first.assign(outputs + 1, 0);
    for (const SelWaitingHit& h : s->waiting)
        first[static_cast<size_t>(h.output) + 1] += selMostPieces(h);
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
            selAddPiece(run, &filled[o], record, static_cast<size_t>(h.length) + lf.size());
        } else {
            if (h.length > 0)
                selAddPiece(run, &filled[o], record, static_cast<size_t>(h.length));
            selAddPiece(run, &filled[o], lf.data(), lf.size());
        }
    }
    s->waiting.clear();
}

} // namespace

void (*selAfterMapForTests)(int fd) = nullptr;

int selHandOverHit(SelScan* s, const SelCollectedHit& h) {
    if (s->waiting.size() + 1 > SEL_WAITING_HITS) {
        int rc = selFlushHits(s, true);
        if (rc != 0)
            return rc;
    }
    return HandToOutput(s, static_cast<size_t>(h.output), h.from, h.length, [&] { return h.lfFollows; });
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
    int rc = 0;
    if (write && selFlushOnWriters(s, &rc))
        return rc;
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
            selSpillPieces(s, outputs[o], run, filled[o]);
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
