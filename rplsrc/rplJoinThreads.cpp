// A CSV join's masters and journal read on several threads (see rplJoinThreads.h).
#include "rplsrc/rplJoinThreads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaCom.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaCsvChunks.h"
#include "qevasrc/qevaReturnCode.h"
#include "qevasrc/qevaThreads.h"
#include "rplsrc/rplJoin.h"
#include "rplsrc/rplJoinMem.h"
#include "rplsrc/rplJoinPmm.h"
#include "rplsrc/rplJoinRead.h"

int64_t rplJoinPieceBytes = int64_t{1} << 20;
int64_t rplJoinThreadedReads = 0;
int64_t rplJoinThreadedMasters = 0;

namespace {

constexpr const char* kModule = "..\\rplsrc\\rplJoinThreads";
constexpr size_t kCopyStep = size_t{1} << 20;

// One piece: a context that borrows the run's settings (its formula set is the run's and is
// handed back, never freed here). A journal piece shares the run's key index; a master piece has
// one of its own without the automaton, which it never fills, and keeps its records in its key
// pool until the run takes the pool.
struct JournalPiece {
    ReplaceContext context;
    bool msgOpen = false;
    int file = -1; // the piece's lines
    int64_t start = 0;
    int64_t end = 0;
    int32_t startState = CSV_ST_LINE_FEED;
    int direct = -1; // the result, which the first piece writes into itself; else -1
    int32_t endState = -1;
    bool last = false;
    int rc = 0;
    JoinMasterPiece collected; // a master piece's records

    JournalPiece() = default;
    JournalPiece(const JournalPiece&) = delete;
    JournalPiece& operator=(const JournalPiece&) = delete;
    ~JournalPiece() {
        rplPluClearWorkMem(&context);
        (void)context.settings.formulaSet.release();
        if (msgOpen)
            qevaMsgContextClose(&context.msg);
        if (file >= 0)
            close(file);
    }

    // The piece's context and work, its lines into `direct` (-1: a temporary file of its own in
    // `folder`); for a master piece (`master`) no lines. 0 or negative.
    int Open(ReplaceContext* run, const std::string& folder, bool master = false) {
        const JoinSettings& s = run->settings;
        JoinSettings& t = context.settings;
        t.characterCode = s.characterCode;
        t.inputType = s.inputType;
        t.outputMode = s.outputMode;
        t.masters = s.masters;
        t.journal = s.journal;
        t.standardInput = s.standardInput;
        t.lists = s.lists;
        t.recordNode = s.recordNode;
        t.recordNodeIds = s.recordNodeIds;
        t.conditions = s.conditions;
        t.elementNames = s.elementNames;
        t.outputNames = s.outputNames;
        t.formulaSet.reset(s.formulaSet.get());
        if (s.outputPath != nullptr)
            t.outputPath = std::make_unique<std::string>(*s.outputPath);
        t.errorTextValue = s.errorTextValue;
        t.parameterSize = s.parameterSize;
        context.setUp = 1;
        context.lineFeedMode = run->lineFeedMode;
        context.lineFeedLength = run->lineFeedLength;
        std::memcpy(context.lineFeed, run->lineFeed, sizeof context.lineFeed);
        context.computedOutput = run->computedOutput;
        if (qevaMsgContextOpen(&context.msg, qevaEngineName(&run->msg), nullptr, nullptr) != 0)
            return QEVA_ERR_MEMORY;
        msgOpen = true;
        JoinWork* shared = run->work.get();
        context.work.reset(master ? new (std::nothrow) JoinWork() : new (std::nothrow) JoinWork(&shared->index));
        if (context.work == nullptr)
            return QEVA_ERR_MEMORY;
        int rc = rplGetWorkMem(&context);
        if (rc != 0)
            return rc;
        JoinWork* w = context.work.get();
        w->csv = shared->csv; // the run's automaton, read only
        w->journal = shared->journal;
        w->masters = shared->masters;
        if (master) {
            w->index.automaton = 0; // the records as "==" alone makes them, one piece each
            return 0;
        }
        if ((rc = rplMakeOutSigma(&context)) != 0)
            return rc;
        w->output = qevaBufIni(RPL_OUTPUT_BUFFER);
        if (w->output == nullptr)
            return QEVA_ERR_MEMORY;
        if (direct >= 0) {
            w->resultFd = direct;
            return 0;
        }
        file = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (file < 0)
            return QEVA_ERR_SYSCALL;
        w->resultFd = file;
        return 0;
    }
};

void ReadPiece(JournalPiece* p, bool first) {
    p->rc = rplJnlReadPiece(&p->context, first ? -1 : p->start, p->startState, p->end, p->last, &p->endState);
    JoinWork* w = p->context.work.get();
    if (p->rc == 0)
        p->rc = qevaFinalWriteResultFile(w->resultFd, w->output, &p->context.msg);
    w->resultFd = -1;
}

// Grows a pointer list's room to `capacity` entries, as the pieces' lists grew, so that the memory
// figure counts what one pass would have held. False when memory is short (the list stays).
bool GrowList(JoinPtrList* list, int32_t capacity) {
    if (capacity <= list->capacity)
        return true;
    auto* items = static_cast<void**>(std::realloc(list->items, sizeof(void*) * static_cast<size_t>(capacity)));
    if (items == nullptr)
        return false;
    list->items = items;
    list->capacity = capacity;
    return true;
}

// The write message and trace of the result; -11.
int WriteFailed(ReplaceContext* c, int error) {
    const std::string* path = c->settings.outputPath.get();
    qevaSysCallErrMsg(&c->msg, QEVA_FILE_OUTPUT, path != nullptr ? path->c_str() : "", QEVA_SYS_WRITE, error);
    qevaAddErrTrace(c->msg.errTrace, "[ERR][%d],rplWriteJoinResultFile error,File[%s(%d)]\n", QEVA_ERR_WRITE, kModule,
                    __LINE__);
    return QEVA_ERR_WRITE;
}

// Writes `length` bytes at `offset` of the result. 0, or -11 with the write message.
int WriteAt(ReplaceContext* c, int to, const char* bytes, size_t length, off_t offset) {
    for (size_t done = 0; done < length;) {
        const ssize_t w = pwrite(to, bytes + done, length - done, offset + static_cast<off_t>(done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return WriteFailed(c, w < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(w);
    }
    return 0;
}

// Appends the bytes of `from` to the result: inside the kernel, else through a buffer where the
// file systems cannot copy between them. 0, or -11 with the write message.
int CopyInto(ReplaceContext* c, int to, int from) {
    struct stat st;
    if (fstat(from, &st) != 0)
        return WriteFailed(c, errno);
    off_t at = 0;
    while (at < st.st_size) {
        const ssize_t n = copy_file_range(from, &at, to, nullptr, static_cast<size_t>(st.st_size - at), 0);
        if (n > 0)
            continue;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
            break; // what is left goes through the buffer
        return WriteFailed(c, n < 0 ? errno : ENOSPC);
    }
    if (at >= st.st_size)
        return 0;
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyStep]);
    if (buffer == nullptr)
        return qevaMemoryShortMsg(&c->msg, "malloc", ENOMEM, kModule, __LINE__);
    for (;;) {
        const ssize_t n = pread(from, buffer.get(), kCopyStep, at);
        if (n == 0)
            return 0;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return WriteFailed(c, errno);
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(to, buffer.get() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return WriteFailed(c, w < 0 ? errno : ENOSPC);
            done += w;
        }
        at += n;
    }
}

// The result as it was before the pieces: `base` bytes, written from there on. 0, or -11 with
// the write message.
int CutBack(ReplaceContext* c, int fd, off_t base) {
    if (ftruncate(fd, base) != 0 || lseek(fd, base, SEEK_SET) != base)
        return WriteFailed(c, errno);
    return 0;
}

// Cuts the CSV file at `path` (`size` bytes) into at most `wanted` pieces at record boundaries
// (see rplJoinThreads.h), the first one after the header line. False when there are not two.
bool CutPieces(const std::string& path, int64_t size, int64_t wanted, std::vector<std::unique_ptr<JournalPiece>>* out) {
    std::vector<std::unique_ptr<JournalPiece>>& pieces = *out;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The first cut after the header line, which every piece reads for its columns.
    bool crBefore = false;
    const int64_t dataStart = qevaCutAfterLineFeed(fd, 0, size, &crBefore);
    int64_t previous = dataStart;
    pieces.push_back(std::make_unique<JournalPiece>());
    pieces.back()->start = dataStart;
    pieces.back()->startState = crBefore ? CSV_ST_START : CSV_ST_LINE_FEED;
    for (int64_t k = 1; dataStart > 0 && k < wanted; ++k) {
        const int64_t nominal = dataStart + (size - dataStart) * k / wanted;
        const int64_t cut = qevaCutAfterLineFeed(fd, nominal > previous ? nominal : previous + 1, size, &crBefore);
        if (cut < 0 || cut >= size)
            break;
        pieces.back()->end = cut;
        pieces.push_back(std::make_unique<JournalPiece>());
        pieces.back()->start = cut;
        pieces.back()->startState = crBefore ? CSV_ST_START : CSV_ST_LINE_FEED;
        previous = cut;
    }
    close(fd);
    if (dataStart <= 0 || dataStart >= size || pieces.size() < 2)
        return false;
    pieces.back()->end = size;
    pieces.back()->last = true;
    return true;
}

// How many pieces a file of `size` bytes at `path` is cut into; below 2 when it is not cut.
int64_t WantedPieces(const std::string& path, int64_t* size) {
    const int threads = qevaThreadCount();
    struct stat st;
    if (threads < 2 || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    *size = st.st_size;
    const int64_t wanted = st.st_size / rplJoinPieceBytes;
    return wanted > threads ? threads : wanted;
}

} // namespace

int rplMstReadThreaded(ReplaceContext* c, int32_t master) {
    JoinWork* w = c->work.get();
    const JoinSettings& s = c->settings;
    if (w == nullptr || s.inputType != RPL_INPUT_CSV || w->index.automaton != 0 || rplJoinPieceBytes < 1 ||
        master < 0 || static_cast<size_t>(master) >= s.masters.size())
        return 0;
    const JoinFileDef& file = s.masters[static_cast<size_t>(master)];
    if (file.schemaFlag || file.paths.size() != 1 || file.paths[0].empty())
        return 0;
    const std::string& path = file.paths[0];
    int64_t size = 0;
    const int64_t wanted = WantedPieces(path, &size);
    if (wanted < 2)
        return 0;
    std::vector<std::unique_ptr<JournalPiece>> pieces;
    size_t entries = 0;
    try {
        if (!CutPieces(path, size, wanted, &pieces))
            return 0;
        for (auto& p : pieces) {
            if (p->Open(c, "", true) != 0)
                return 0;
        }
        if (!qevaReadChunksInOrder(pieces, [master](JournalPiece* p, size_t k) {
                p->rc = rplMstReadPiece(&p->context, master, k == 0 ? -1 : p->start, p->startState, p->end, p->last,
                                        &p->endState, &p->collected);
            }))
            return 0;
        // From here on the run keeps the pieces' records: their pools are the run's.
        w->adoptedPools.reserve(w->adoptedPools.size() + pieces.size());
        for (auto& p : pieces)
            entries += p->collected.count;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    for (auto& p : pieces) {
        w->adoptedPools.push_back(p->context.work->keyPool);
        p->context.work->keyPool = nullptr;
    }
    // Entered in reading order; the slot and the record of a key a few records on are fetched
    // meanwhile.
    constexpr size_t kAhead = 16;
    rplJoinReserveKeys(c, static_cast<int64_t>(entries));
    for (auto& p : pieces) {
        for (const int32_t bytes : p->collected.outputSizes)
            ttlMemTallyPiece(&w->outputTally, bytes);
        JoinMasterRecord* ahead = p->collected.first;
        for (size_t k = 0; k < kAhead && ahead != nullptr; ++k)
            ahead = ahead->next;
        for (JoinMasterRecord* r = p->collected.first; r != nullptr;) {
            if (ahead != nullptr) {
                rplJoinPrefetchSlot(&w->index, rplJoinKeyHash(rplJoinRecordKey(ahead), ahead->keyLength));
                __builtin_prefetch(ahead->next);
                ahead = ahead->next;
            }
            JoinMasterRecord* next = r->next;
            r->next = nullptr;
            const int rc = rplJoinEnterMaster(r, c);
            if (rc != 0) {
                qevaAddErrTrace(c->msg.errTrace, "[ERR][%d],rplJoinMakeGoTo error,File[%s(%d)]\n", rc, kModule,
                                __LINE__);
                return rc;
            }
            r = next;
        }
    }
    ++rplJoinThreadedMasters;
    return 1;
}

int rplJnlReadThreaded(ReplaceContext* c) {
    JoinWork* w = c->work.get();
    const JoinSettings& s = c->settings;
    const JoinFileDef& journal = s.journal;
    if (w == nullptr || s.inputType != RPL_INPUT_CSV || c->computedOutput != 0 || journal.schemaFlag ||
        journal.standardInput || journal.paths.size() != 1 || journal.paths[0].empty() || s.outputPath == nullptr ||
        w->resultFd < 0 || rplJoinPieceBytes < 1)
        return 0;
    // "=" marks the master records it takes for the record being joined, in the shared index.
    for (const JoinCondDef& cond : s.conditions) {
        if (!cond.right.empty() && cond.op != RPL_OP_EQUAL)
            return 0;
    }
    const std::string& path = journal.paths[0];
    int64_t size = 0;
    const int64_t wanted = WantedPieces(path, &size);
    if (wanted < 2)
        return 0;
    const std::string& out = *s.outputPath;
    const size_t slash = out.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : out.substr(0, slash);
    try {
        std::vector<std::unique_ptr<JournalPiece>> pieces;
        if (!CutPieces(path, size, wanted, &pieces))
            return 0;
        // The first piece's lines go straight into the result when it is a regular file written
        // up to its end: behind the header's room, taken back by cutting the file to `base`.
        const int fd = w->resultFd;
        struct stat rs;
        off_t base = -1;
        if (fstat(fd, &rs) == 0 && S_ISREG(rs.st_mode) && lseek(fd, 0, SEEK_CUR) == rs.st_size) {
            const off_t room = rs.st_size + w->output->used;
            if (lseek(fd, room, SEEK_SET) == room) {
                base = rs.st_size;
                pieces[0]->direct = fd;
            }
        }
        // Nothing of the pieces is kept; 0, or -11 when the result cannot be cut back.
        const auto giveUp = [&] { return base >= 0 ? CutBack(c, fd, base) : 0; };
        try {
            for (auto& p : pieces) {
                if (p->Open(c, folder) != 0)
                    return giveUp();
            }
            if (!qevaReadChunksInOrder(pieces, [](JournalPiece* piece, size_t k) { ReadPiece(piece, k == 0); }))
                return giveUp();
            // The lists and the conversion buffer as one pass would have grown them, for the figure.
            int32_t rows = w->rows.capacity;
            int32_t pending = w->pending.capacity;
            int32_t conv = w->conv.convBufferSize;
            for (const auto& p : pieces) {
                const JoinWork* pw = p->context.work.get();
                rows = pw->rows.capacity > rows ? pw->rows.capacity : rows;
                pending = pw->pending.capacity > pending ? pw->pending.capacity : pending;
                conv = pw->conv.convBufferSize > conv ? pw->conv.convBufferSize : conv;
            }
            if (!GrowList(&w->rows, rows) || !GrowList(&w->pending, pending))
                return giveUp();
            if (conv > w->conv.convBufferSize) {
                auto* grown = static_cast<char*>(std::realloc(w->conv.convBuffer, static_cast<size_t>(conv)));
                if (grown == nullptr)
                    return giveUp();
                w->conv.convBuffer = grown;
                w->conv.convBufferSize = conv;
            }
        } catch (const std::bad_alloc&) {
            return giveUp();
        }
        // From here on the result takes the pieces' lines, after what the run has written.
        int rc = 0;
        if (base >= 0) {
            rc = WriteAt(c, fd, w->output->text, static_cast<size_t>(w->output->used), base);
            qevaBufClear(w->output);
        } else {
            rc = qevaFinalWriteResultFile(fd, w->output, &c->msg);
            if (rc == QEVA_ERR_WRITE)
                rc = WriteFailed(c, errno);
        }
        for (size_t k = 0; rc == 0 && k < pieces.size(); ++k) {
            if (pieces[k]->file >= 0)
                rc = CopyInto(c, fd, pieces[k]->file);
        }
        if (rc != 0)
            return rc;
        ++rplJoinThreadedReads;
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}
