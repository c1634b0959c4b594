// The in-memory aggregation of one CSV file on several threads (see ttlAnalyzeThreads.h).
#include "anasrc/ttlAnalyzeThreads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "anasrc/q_mkr.h"
#include "qevasrc/qevaCom.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaMemReserv.h"
#include "qevasrc/qevaReturnCode.h"
#include "qevasrc/qevaThreads.h"

int64_t ttlAnalyzePieceBytes = int64_t{1} << 20;
int64_t ttlAnalyzeThreadedReads = 0;

namespace {

// Bytes read at a time while looking for the LF after a cut's nominal offset.
constexpr size_t kCutProbe = 65536;

struct Piece {
    AnalyzeContext* context = nullptr;
    AnalyzeFormulaInfo* info = nullptr;
    QevaMsgContext msg{};
    bool msgOpen = false;
    QevaMemReserv* pool = nullptr;
    CsvReader reader{};
    bool readerReady = false;
    std::vector<Hydra*> parts; // one tree per part of the keys (ttlHydraPartOf)
    int32_t firstGrandPart = -1; // the part of the piece's first record with a grand total
    int64_t start = 0; // file offset of the piece's first record
    int64_t end = 0;   // file offset after its last
    int32_t startState = CSV_ST_LINE_FEED;
    int32_t endState = -1;
    bool last = false;
    int rc = 0;

    Piece() = default;
    Piece(const Piece&) = delete;
    Piece& operator=(const Piece&) = delete;
    ~Piece() {
        for (Hydra*& part : parts)
            iFreeHydra(&part);
        if (readerReady)
            ttlCsvReaderFree(&reader);
        ttlMemReservFree(&pool);
        if (msgOpen)
            qevaMsgContextClose(&msg);
    }

    // The piece's own message area, reader and tree. 0 or negative.
    int Open(AnalyzeContext* c, AnalyzeFormulaInfo* i, const QevaMsgContext* runMsg, size_t partCount) {
        context = c;
        info = i;
        if (qevaMsgContextOpen(&msg, qevaEngineName(runMsg), nullptr, nullptr) != 0)
            return QEVA_ERR_MEMORY;
        msgOpen = true;
        int r = ttlMemReservInit(&pool, ANALYZE_POOL_KILOBYTES, 0, &msg);
        if (r == 0)
            r = ttlCsvReaderInit(&reader, c, &pool, &msg);
        if (r != 0)
            return r;
        readerReady = true;
        parts.assign(partCount, nullptr);
        for (Hydra*& part : parts) {
            r = iInitHydra(c, i, &part, &msg);
            if (r != 0)
                return r;
            ttlHydraStartSmall(part);
        }
        return QEVA_OK;
    }
};

int InsertPieceRecord(CsvReader* reader, GroupKeyRecord* key, void* user) {
    auto* p = static_cast<Piece*>(user);
    const int32_t part = ttlHydraPartOf(p->info->group, key, static_cast<int32_t>(p->parts.size()));
    if (p->firstGrandPart < 0 && key->grandTotal == 1)
        p->firstGrandPart = part;
    return iMakeHydra(p->info, p->info->existing, key, reader->fields, p->context->charCode, p->parts[part],
                      ANALYZE_IN_MEMORY, reader, &p->msg);
}

int HintPieceRecord(const GroupValue* values, void* user) {
    auto* p = static_cast<Piece*>(user);
    const int32_t part = ttlHydraPartOfValue(p->info->group, values, static_cast<int32_t>(p->parts.size()));
    return ttlHydraAhead(p->parts[part], p->info->group, values);
}

// Merges part `part` of every later piece into the first piece's, in the pieces' order.
void MergePart(std::vector<std::unique_ptr<Piece>>* pieces, size_t part, int* rc) {
    Piece& first = *(*pieces)[0];
    Piece& own = *(*pieces)[part < pieces->size() ? part : 0];
    *rc = QEVA_OK;
    for (size_t k = 1; k < pieces->size(); ++k) {
        Hydra* later = (*pieces)[k]->parts[part];
        (*pieces)[k]->parts[part] = nullptr;
        const int r = ttlHydraAbsorbLater(first.parts[part], later, first.info, &own.msg);
        if (r != 0 && *rc == 0)
            *rc = r;
    }
}

void ReadPiece(Piece* p, const CsvReader* first) {
    if (p != nullptr && &p->reader != first)
        p->rc = ttlCsvStartPiece(&p->reader, first, p->start, p->startState, &p->msg);
    if (p->rc != 0)
        return;
    CsvConsumer consumer{&InsertPieceRecord, p, &HintPieceRecord};
    p->rc = ttlCsvReadPiece(&p->reader, p->end, p->last ? 1 : 0, p->info, &consumer, &p->endState, &p->msg);
}

// The offset after the first LF at or after `from` (below `size`), and whether a CR stands before
// that LF; -1 when there is none.
int64_t CutAfter(int fd, int64_t from, int64_t size, bool* crBefore) {
    std::vector<char> buffer(kCutProbe + 1);
    // One byte before `from`, for the CR before an LF at `from`.
    int64_t at = from > 0 ? from - 1 : 0;
    while (at < size) {
        const ssize_t n = pread(fd, buffer.data(), kCutProbe, static_cast<off_t>(at));
        if (n <= 0)
            return -1;
        const int64_t skip = at < from ? from - at : 0;
        if (skip < n) {
            const auto* lf = static_cast<const char*>(
                std::memchr(buffer.data() + skip, '\n', static_cast<size_t>(n - skip)));
            if (lf != nullptr) {
                const int64_t index = lf - buffer.data();
                *crBefore = index > 0 && buffer[static_cast<size_t>(index - 1)] == '\r';
                return at + index + 1;
            }
        }
        // Keep the last byte for the CR test of an LF at the next read's start.
        at += n > 1 ? n - 1 : n;
    }
    return -1;
}

} // namespace

extern "C" int ttlReadIntoHydraThreaded(AnalyzeWork* work) {
    AnalyzeContext* c = work->context;
    const AnalyzeInFileList* list = c->inFiles;
    if (c->inputType != ANALYZE_IN_CSV || c->phase != ANALYZE_IN_MEMORY || !work->readerReady || list == nullptr ||
        list->count != 1 || list->entries[0].standardInput || !list->entries[0].commaFlag ||
        ttlAnalyzePieceBytes < 1)
        return 0;
    const int threads = qevaThreadCount();
    if (threads < 2)
        return 0;
    const char* path = list->entries[0].path;
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    const int64_t size = st.st_size;
    int64_t wanted = size / ttlAnalyzePieceBytes;
    if (wanted > threads)
        wanted = threads;
    if (wanted < 2)
        return 0;
    const uint64_t nearLimitBefore = ttlSumsNearLimit();
    try {
        std::vector<std::unique_ptr<Piece>> pieces;
        pieces.push_back(std::make_unique<Piece>());
        Piece& first = *pieces[0];
        // As many parts of the keys as pieces, so that the merge runs on as many threads.
        const size_t partCount = static_cast<size_t>(wanted);
        if (first.Open(c, work->info, &c->msg, partCount) != 0)
            return 0;
        int64_t dataStart = 0;
        if (ttlCsvOpenPieces(&first.reader, work->info, &dataStart, &first.msg) != 0)
            return 0;
        // The cuts, each after an LF, strictly increasing and before the file's end.
        {
            const int fd = open(path, O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return 0;
            first.start = dataStart;
            for (int64_t k = 1; k < wanted; ++k) {
                const int64_t nominal = dataStart + (size - dataStart) * k / wanted;
                const int64_t previous = pieces.back()->start;
                bool crBefore = false;
                const int64_t cut = CutAfter(fd, nominal > previous ? nominal : previous + 1, size, &crBefore);
                if (cut < 0 || cut >= size)
                    break;
                pieces.back()->end = cut;
                pieces.push_back(std::make_unique<Piece>());
                pieces.back()->start = cut;
                pieces.back()->startState = crBefore ? CSV_ST_START : CSV_ST_LINE_FEED;
            }
            close(fd);
        }
        if (pieces.size() < 2)
            return 0;
        pieces.back()->end = size;
        pieces.back()->last = true;
        for (size_t k = 1; k < pieces.size(); ++k) {
            if (pieces[k]->Open(c, work->info, &c->msg, partCount) != 0)
                return 0;
        }
        // The first piece on this thread, the others on threads of their own.
        std::vector<std::thread> running;
        running.reserve(pieces.size());
        bool started = true;
        for (size_t k = 1; k < pieces.size(); ++k) {
            try {
                running.emplace_back(ReadPiece, pieces[k].get(), &first.reader);
            } catch (const std::system_error&) {
                started = false;
                break;
            }
        }
        if (started)
            ReadPiece(&first, &first.reader);
        for (std::thread& t : running)
            t.join();
        if (!started)
            return 0;
        for (size_t k = 0; k < pieces.size(); ++k) {
            if (pieces[k]->rc != 0)
                return 0;
            if (k > 0 && pieces[k]->startState != pieces[k - 1]->endState)
                return 0;
        }
        if (ttlSumsNearLimit() != nearLimitBefore)
            return 0;
        // Each part merged on a thread of its own (the first on this one), then the parts joined.
        std::vector<int> mergeRc(partCount, 0);
        std::vector<std::thread> merging;
        merging.reserve(partCount);
        size_t inline_from = 1;
        for (size_t p = 1; p < partCount; ++p) {
            try {
                merging.emplace_back(MergePart, &pieces, p, &mergeRc[p]);
            } catch (const std::system_error&) {
                break;
            }
            inline_from = p + 1;
        }
        MergePart(&pieces, 0, &mergeRc[0]);
        for (size_t p = inline_from; p < partCount; ++p)
            MergePart(&pieces, p, &mergeRc[p]);
        for (std::thread& t : merging)
            t.join();
        int32_t firstPart = -1;
        for (const auto& p : pieces) {
            if (p->firstGrandPart >= 0) {
                firstPart = p->firstGrandPart;
                break;
            }
        }
        int joined = QEVA_OK;
        Hydra* tree = ttlHydraJoinParts(first.parts.data(), static_cast<int32_t>(partCount), firstPart, work->info,
                                        &first.msg, &joined);
        for (int r : mergeRc) {
            if (r != 0)
                joined = r;
        }
        if (joined != 0) {
            iFreeHydra(&tree);
            return 0;
        }
        // The run's tree and the reader's figures as one pass leaves them.
        iFreeHydra(&work->hydra);
        work->hydra = tree;
        int64_t records = 0;
        int64_t memMax = 0;
        for (const auto& p : pieces) {
            records += p->reader.recordNumber;
            if (p->reader.memMax > memMax)
                memMax = p->reader.memMax;
        }
        work->reader.fileName = path;
        work->reader.recordNumber = records;
        work->reader.memMax = memMax;
        ++ttlAnalyzeThreadedReads;
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}
