// The in-memory aggregation of one CSV file on several threads (see ttlAnalyzeThreads.h).
#include "anasrc/ttlAnalyzeThreads.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "anasrc/q_mkr.h"
#include "anasrc/t_outcsv.h"
#include "anasrc/ttlExprTrace.h"
#include "anasrc/ttlHashMix.h"
#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaCalcFunc.h"
#include "qevasrc/qevaCom.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaMemReserv.h"
#include "qevasrc/qevaCsvChunks.h"
#include "qevasrc/qevaReturnCode.h"
#include "qevasrc/qevaThreads.h"

int64_t ttlAnalyzePieceBytes = int64_t{1} << 20;
int64_t ttlAnalyzeThreadedReads = 0;
int ttlAnalyzeSpread = 0;
int ttlAnalyzeLastSpread = 0;
int ttlAnalyzeLastRouted = 0;
int64_t ttlAnalyzeRouteBytes = int64_t{1} << 18;
int ttlAnalyzeRoute = 0;
int64_t ttlAnalyzeRoutedReads = 0;
int64_t ttlAnalyzeOutputRows = 16384;
int64_t ttlAnalyzeThreadedOutputs = 0;

namespace {

// Bytes read at a time while looking for the LF after a cut's nominal offset.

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
        ttlHydraShareHints(parts.data(), static_cast<int32_t>(parts.size()));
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

// The groups of the sample, told apart by the hashes of their keys (ttlHydraKeyHash) in an
// open-addressing set: counting them costs a fraction of building their leaves, which the read
// after the sample builds again anyway.
struct GroupCounter {
    const GroupDef* group = nullptr;
    std::vector<uint64_t> slots = std::vector<uint64_t>(size_t{1} << 12, 0); // a power of two, 0 empty
    size_t count = 0;

    // Throws std::bad_alloc.
    void Add(uint64_t hash) {
        hash |= 1; // never 0
        if ((count + 1) * 4 > slots.size() * 3) {
            std::vector<uint64_t> grown(slots.size() * 2, 0);
            for (uint64_t h : slots) {
                for (size_t at = h & (grown.size() - 1); h != 0; at = (at + 1) & (grown.size() - 1)) {
                    if (grown[at] == 0) {
                        grown[at] = h;
                        break;
                    }
                }
            }
            slots.swap(grown);
        }
        for (size_t at = hash & (slots.size() - 1);; at = (at + 1) & (slots.size() - 1)) {
            if (slots[at] == hash)
                return;
            if (slots[at] == 0) {
                slots[at] = hash;
                ++count;
                return;
            }
        }
    }
};

int CountSampleRecord(CsvReader*, GroupKeyRecord* key, void* user) {
    auto* counter = static_cast<GroupCounter*>(user);
    try {
        counter->Add(ttlHydraKeyHash(counter->group, key));
    } catch (const std::bad_alloc&) {
        return QEVA_ERR_MEMORY;
    }
    return QEVA_OK;
}

void ReadPiece(Piece* p, const CsvReader* first) {
    if (p != nullptr && &p->reader != first)
        p->rc = ttlCsvStartPiece(&p->reader, first, p->start, p->startState, &p->msg);
    if (p->rc != 0)
        return;
    CsvConsumer consumer{&InsertPieceRecord, p, &HintPieceRecord};
    p->rc = ttlCsvReadPiece(&p->reader, p->end, p->last ? 1 : 0, p->info, &consumer, &p->endState, &p->msg);
}

} // namespace

namespace {

// The sample's bytes at most (see ttlReadIntoHydraThreaded).
constexpr int64_t kSampleBytesMost = int64_t{1} << 20;

// The cost of reading a record into a tree that has its group, beside that of a group built
// (which with many groups is mostly memory fetched and cleared for the first time).
constexpr double kRecordCost = 0.15;
// What k pieces must save over one pass, as a share of its cost, to be worth their threads.
constexpr double kWorthSaving = 0.2;

// What a record costs to be packed on the thread that reads it and unpacked where its part is
// built (ReadRouted), beside a group built.
constexpr double kRouteCost = 0.05;

// How the file is read on threads: in `threads` pieces whose trees are merged after, or (`routed`)
// by `threads` threads that read chunks and build the parts of the keys from their records.
struct ReadPlan {
    int threads;
    bool routed;
};

// The threads, one to `most`, worth reading a file on, and how, from a sample of its first
// `sampleBytes` of `dataBytes` that gave `records` records in `groups` groups. The groups are taken
// as drawn evenly from G, which gives G(1 - e^(-m/G)) groups in m records. With k pieces each
// thread reads n/k records and builds the groups of its own piece, g(k), which the merge then meets
// again, on k threads: about n/k records and (2 - 1/k) g(k) groups a thread, against n records and G
// groups on one. Routed, each thread reads n/k records, packs them for their parts and builds G/k
// groups, each once. Where neither is cheaper by a fair share, one thread reads the file. Pieces
// are cut once, so the slowest thread sets the pace: above four threads at most half the process's
// cores are taken for them, since on a machine whose cores serve other work too, a piece waiting
// for a core delays the whole run more than the threads left out would have saved. Routed, a free
// thread takes over whatever work is left: every core is taken.
ReadPlan PlanRead(int64_t records, int64_t groups, int64_t sampleBytes, int64_t dataBytes, int most) {
    const int mostPieces = most > 4 ? (most / 2 > 4 ? most / 2 : 4) : most;
    if (most < 2 || records < 1 || groups < 1 || sampleBytes < 1 || dataBytes < sampleBytes)
        return ReadPlan{mostPieces < 1 ? 1 : mostPieces, false};
    auto distinct = [](double from, double m) { return from * -std::expm1(-m / from); };
    const double n0 = static_cast<double>(records);
    const double g0 = static_cast<double>(groups < records ? groups : records);
    const double n = n0 * static_cast<double>(dataBytes) / static_cast<double>(sampleBytes);
    double low = g0;
    double high = n > g0 ? n : g0;
    if (distinct(high, n0) > g0) {
        for (int k = 0; k < 64; ++k) {
            const double middle = (low + high) / 2;
            if (distinct(middle, n0) < g0)
                low = middle;
            else
                high = middle;
        }
    }
    const double from = high;
    const double all = distinct(from, n);
    auto pieces = [&](int k) { return kRecordCost * n / k + distinct(from, n / k) * (2.0 - 1.0 / k); };
    auto routed = [&](int k) { return (kRecordCost + kRouteCost) * n / k + all / k; };
    const double one = kRecordCost * n + all;
    ReadPlan plan{1, false};
    double best = one * (1 - kWorthSaving);
    for (int k = 2; k <= most; ++k) {
        const double c = k <= mostPieces ? pieces(k) : best + 1;
        if (c <= best) {
            plan = ReadPlan{k, false};
            best = c;
        }
        const double r = routed(k);
        if (r < best) {
            plan = ReadPlan{k, true};
            best = r;
        }
    }
    return plan;
}

} // namespace

namespace {

// The records one chunk gives one part, one after the other:
//   u32 bytes of the whole record, u32 bytes of its packed key, the packed key (iPackGroupKey),
//   then per work item i32 length, i32 marks, i32 marked characters and the value's bytes.
// The bytes are kept from chunk to chunk, so that after the first chunks no fresh memory is
// touched.
struct RouteBuffer {
    std::vector<unsigned char> bytes;
    size_t used = 0;

    // `n` more bytes at the end. Throws std::bad_alloc.
    unsigned char* Append(size_t n) {
        if (used + n > bytes.size())
            bytes.resize(used + n > 2 * bytes.size() ? used + n : 2 * bytes.size());
        unsigned char* at = bytes.data() + used;
        used += n;
        return at;
    }
};

constexpr size_t kRouteHead = 8;
constexpr size_t kRouteValueHead = 12;
// Records hinted (ttlHydraAheadKey) before their turn comes, as many as the lines the scanner
// hints ahead of a record on one pass.
constexpr size_t kRouteAhead = 16;
// Parts of the keys per thread: a part is built by one thread at a time, but by any, so that the
// parts' different weights even out over the threads, and a thread held up holds up one part.
constexpr int kRoutePartsPerThread = 2;
// Chunks whose records may wait for their parts at once, per thread: the room the threads have to
// read on while a part catches up.
constexpr size_t kRouteSlotsPerThread = 3;

// A chunk of the file, read by one of the threads.
struct RouteChunk {
    int64_t start = 0;
    int64_t end = 0;
    int32_t startState = CSV_ST_LINE_FEED;
    int32_t endState = -1;
    bool last = false;
    int rc = 0;
    int64_t records = 0;
    int32_t firstGrandPart = -1; // the part of the chunk's first record with a grand total
};

// One part of the keys (ttlHydraPartOf): its tree, and a message area of its own that no one reads.
struct RoutePart {
    QevaMsgContext msg{};
    bool msgOpen = false;
    Hydra* tree = nullptr;
    size_t next = 0;   // the chunk whose records it takes next
    bool busy = false; // a thread is inserting into it

    RoutePart() = default;
    RoutePart(const RoutePart&) = delete;
    RoutePart& operator=(const RoutePart&) = delete;
    ~RoutePart() {
        iFreeHydra(&tree);
        if (msgOpen)
            qevaMsgContextClose(&msg);
    }

    int Open(AnalyzeContext* c, const AnalyzeFormulaInfo* info, const QevaMsgContext* runMsg) {
        if (qevaMsgContextOpen(&msg, qevaEngineName(runMsg), nullptr, nullptr) != 0)
            return QEVA_ERR_MEMORY;
        msgOpen = true;
        const int r = iInitHydra(c, info, &tree, &msg);
        if (r == 0)
            ttlHydraStartSmall(tree);
        return r;
    }
};

// One thread of a routed read: the reader of the chunks it takes.
struct RouteThread {
    Piece piece;                                 // its reader and message area
    std::vector<RouteBuffer>* filling = nullptr; // per part: the records of the chunk being read
    RouteChunk* chunk = nullptr;                 // being read
    std::vector<GroupValue> values;              // a record's values as a part unpacks them
    int32_t parts = 1;
};

int RouteRecord(CsvReader* reader, GroupKeyRecord* key, void* user) {
    auto* t = static_cast<RouteThread*>(user);
    Piece& p = t->piece;
    const ExistingInfo* existing = p.info->existing;
    const int32_t part = ttlHydraPartOf(p.info->group, key, t->parts);
    if (t->chunk->firstGrandPart < 0 && key->grandTotal == 1)
        t->chunk->firstGrandPart = part;
    const GroupValue* values = ttlCsvWorkValues(existing, reader, &p.msg);
    if (values == nullptr)
        return QEVA_ERR_MEMORY;
    const int32_t count = existing != nullptr ? existing->count : 0;
    auto length = [](const GroupValue& v) {
        return v.text != nullptr && v.length > 0 ? static_cast<size_t>(v.length) : size_t{0};
    };
    const size_t keyBytes = iPackedGroupKeyBytes(key);
    size_t bytes = kRouteHead + keyBytes;
    for (int32_t i = 0; i < count; ++i)
        bytes += kRouteValueHead + length(values[i]);
    if (bytes > UINT32_MAX)
        return QEVA_ERR_MEMORY;
    unsigned char* at = nullptr;
    try {
        at = (*t->filling)[static_cast<size_t>(part)].Append(bytes);
    } catch (const std::bad_alloc&) {
        return QEVA_ERR_MEMORY;
    }
    const uint32_t head[2] = {static_cast<uint32_t>(bytes), static_cast<uint32_t>(keyBytes)};
    std::memcpy(at, head, sizeof head);
    iPackGroupKey(key, at + kRouteHead);
    at += kRouteHead + keyBytes;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t fields[3] = {static_cast<int32_t>(length(values[i])), values[i].marks, values[i].markCount};
        std::memcpy(at, fields, sizeof fields);
        if (fields[0] > 0)
            std::memcpy(at + kRouteValueHead, values[i].text, static_cast<size_t>(fields[0]));
        at += kRouteValueHead + static_cast<size_t>(fields[0]);
    }
    return QEVA_OK;
}

// The key record of a routed record at `at` (its entries point into the record), as the reader
// had it, but without its packed copy, which the tree makes again in its own memory. The record
// after it.
const unsigned char* RoutedKey(const unsigned char* at, GroupKeyRecord* key) {
    iUnpackGroupKey(at + kRouteHead, key);
    key->packed = nullptr;
    uint32_t bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    return at + bytes;
}

// Its values, in `values`.
void RoutedValues(const unsigned char* at, GroupValue* values, int32_t count) {
    uint32_t head[2];
    std::memcpy(head, at, sizeof head);
    const unsigned char* v = at + kRouteHead + head[1];
    for (int32_t i = 0; i < count; ++i) {
        int32_t fields[3];
        std::memcpy(fields, v, sizeof fields);
        values[i] = GroupValue{fields[0] > 0 ? reinterpret_cast<const char*>(v + kRouteValueHead) : nullptr, fields[0],
                               fields[1], fields[2]};
        v += kRouteValueHead + static_cast<size_t>(fields[0]);
    }
}

// Inserts the records one chunk gave `part`, in their order, each hinted kRouteAhead records
// before its turn; each record's key is unpacked once, for its hint, and waits in a ring for its
// insertion.
int InsertChunk(RoutePart* part, const AnalyzeFormulaInfo* info, int32_t charCode, const char* fileName,
                const RouteBuffer& records, std::vector<GroupValue>* values) {
    const ExistingInfo* existing = info->existing;
    const int32_t count = existing != nullptr ? existing->count : 0;
    Hydra* tree = part->tree;
    const unsigned char* at = records.bytes.data();
    const unsigned char* end = at + records.used;
    struct Waiting {
        const unsigned char* at;
        GroupKeyRecord key;
    };
    Waiting ring[kRouteAhead];
    size_t ahead = 0; // records unpacked and hinted
    size_t done = 0;  // records inserted
    const unsigned char* next = at;
    bool hinting = true;
    auto unpack = [&] {
        Waiting& w = ring[ahead % kRouteAhead];
        w.at = next;
        next = RoutedKey(next, &w.key);
        if (hinting)
            hinting = ttlHydraAheadKey(tree, info->group, &w.key) != 0;
        ++ahead;
    };
    // Any failure gives the threaded read up, and the usual pass tells where: no record number here.
    const GroupRecordOrigin origin{fileName, 0};
    while (ahead - done < kRouteAhead && next < end)
        unpack();
    while (done < ahead) {
        Waiting& w = ring[done % kRouteAhead];
        RoutedValues(w.at, values->data(), count);
        const int rc = ttlHydraInsert(info, existing, &w.key, values->data(), &origin, charCode, tree,
                                      ANALYZE_IN_MEMORY, &part->msg);
        if (rc != 0)
            return rc;
        ++done;
        if (next < end)
            unpack();
    }
    return QEVA_OK;
}

// Reads the file's data from `dataStart` (in the automaton's state `dataState`) on `count`
// threads, routed: the data is cut at record boundaries into chunks of ttlAnalyzeRouteBytes at
// least; a thread reads the next chunk nobody has taken and packs each record for its part of the
// keys (ttlHydraPartOf), and a part takes the records chunks gave it in the chunks' order, on
// whichever thread is free. So every group is built once, from its records in the file's order.
// Each part is ordered once its records are in, and the parts joined into one tree in *tree, with
// the records counted and the reader's memory maximum: 1; 0 to give the threaded read up.
int ReadRouted(AnalyzeContext* c, AnalyzeFormulaInfo* info, const CsvReader* first, int fd, int64_t dataStart,
               int32_t dataState, int64_t size, int count, Hydra** tree, int64_t* records, int64_t* memMax) {
    std::vector<std::unique_ptr<RouteChunk>> chunks;
    const int64_t step = ttlAnalyzeRouteBytes > 0 ? ttlAnalyzeRouteBytes : 1;
    chunks.push_back(std::make_unique<RouteChunk>());
    chunks.back()->start = dataStart;
    chunks.back()->startState = dataState;
    for (int64_t from = dataStart; from + step < size;) {
        bool cr = false;
        const int64_t at = qevaCutAfterLineFeed(fd, from + step, size, &cr);
        if (at < 0 || at >= size)
            break;
        chunks.back()->end = at;
        chunks.push_back(std::make_unique<RouteChunk>());
        chunks.back()->start = at;
        chunks.back()->startState = cr ? CSV_ST_START : CSV_ST_LINE_FEED;
        from = at;
    }
    chunks.back()->end = size;
    chunks.back()->last = true;
    const size_t threadCount = static_cast<size_t>(count);
    const size_t partCount = threadCount * kRoutePartsPerThread;
    std::vector<std::unique_ptr<RouteThread>> threads;
    for (size_t t = 0; t < threadCount; ++t) {
        threads.push_back(std::make_unique<RouteThread>());
        RouteThread& r = *threads.back();
        if (r.piece.Open(c, info, &c->msg, 0) != 0)
            return 0;
        r.parts = static_cast<int32_t>(partCount);
        r.values.resize(
            static_cast<size_t>(info->existing != nullptr && info->existing->count > 0 ? info->existing->count : 1));
    }
    std::vector<std::unique_ptr<RoutePart>> parts;
    for (size_t q = 0; q < partCount; ++q) {
        parts.push_back(std::make_unique<RoutePart>());
        if (parts.back()->Open(c, info, &c->msg) != 0)
            return 0;
    }
    // Chunk k's records wait in slot k % slots.size(), one buffer per part, until every part has
    // taken its own; only then may chunk k + slots.size() be read into it.
    const size_t total = chunks.size();
    std::vector<std::vector<RouteBuffer>> slots(kRouteSlotsPerThread * threadCount,
                                                std::vector<RouteBuffer>(partCount));
    std::mutex lock;
    std::condition_variable changed;
    size_t claimed = 0;                  // chunks a thread has taken to read
    std::vector<char> parsed(total, 0);  // 1 once read
    std::vector<size_t> taken(total, 0); // parts that have inserted its records
    bool failed = false;
    // A thread inserts the next chunk's records into the part furthest behind whose next chunk is
    // read and that no other thread builds; else it reads the next chunk nobody has taken, once
    // its slot is free; else it waits. So no thread waits while there is work for it.
    auto work = [&](size_t t) {
        RouteThread& self = *threads[t];
        CsvConsumer consumer{&RouteRecord, &self, nullptr};
        std::unique_lock<std::mutex> held(lock);
        for (;;) {
            if (failed)
                return;
            size_t pick = partCount;
            size_t unfinished = 0;
            for (size_t q = 0; q < partCount; ++q) {
                const RoutePart& r = *parts[q];
                if (r.next < total)
                    ++unfinished;
                if (!r.busy && r.next < total && parsed[r.next] && (pick == partCount || r.next < parts[pick]->next))
                    pick = q;
            }
            if (pick < partCount) {
                RoutePart* part = parts[pick].get();
                const size_t k = part->next;
                part->busy = true;
                held.unlock();
                const int rc =
                    InsertChunk(part, info, c->charCode, first->fileName, slots[k % slots.size()][pick], &self.values);
                // A part complete is ordered here, beside the others.
                if (rc == 0 && k + 1 == total)
                    ttlHydraOrderPart(part->tree);
                held.lock();
                part->busy = false;
                ++part->next;
                if (rc != 0)
                    failed = true;
                // Wakes the others where this opened work for them, or the end.
                if (++taken[k] == partCount || part->next == total || parsed[part->next] || rc != 0)
                    changed.notify_all();
                continue;
            }
            if (claimed < total && (claimed < slots.size() || taken[claimed - slots.size()] == partCount)) {
                const size_t k = claimed++;
                held.unlock();
                RouteChunk& chunk = *chunks[k];
                self.chunk = &chunk;
                self.filling = &slots[k % slots.size()];
                for (RouteBuffer& b : *self.filling)
                    b.used = 0;
                Piece& p = self.piece;
                chunk.rc = ttlCsvStartPiece(&p.reader, first, chunk.start, chunk.startState, &p.msg);
                if (chunk.rc == 0)
                    chunk.rc = ttlCsvReadPiece(&p.reader, chunk.end, chunk.last ? 1 : 0, info, &consumer,
                                               &chunk.endState, &p.msg);
                chunk.records = p.reader.recordNumber;
                held.lock();
                parsed[k] = 1;
                if (chunk.rc != 0)
                    failed = true;
                changed.notify_all();
                continue;
            }
            if (unfinished == 0)
                return;
            changed.wait(held);
        }
    };
    // The threads start once every one of them could be started.
    std::latch started(1);
    std::atomic<bool> abandon{false};
    std::vector<std::thread> running;
    running.reserve(threadCount);
    for (size_t t = 1; t < threadCount; ++t) {
        try {
            running.emplace_back([&, t] {
                started.wait();
                if (!abandon.load())
                    work(t);
            });
        } catch (const std::system_error&) {
            abandon.store(true);
            break;
        }
    }
    started.count_down();
    if (!abandon.load())
        work(0);
    for (std::thread& t : running)
        t.join();
    if (abandon.load() || failed || !qevaChunksWhole(chunks))
        return 0;
    // The grand total's leaf is that of the part of the file's first record.
    int32_t firstPart = -1;
    for (const auto& chunk : chunks) {
        if (chunk->firstGrandPart >= 0) {
            firstPart = chunk->firstGrandPart;
            break;
        }
    }
    std::vector<Hydra*> trees(partCount, nullptr);
    for (size_t q = 0; q < partCount; ++q) {
        trees[q] = parts[q]->tree;
        parts[q]->tree = nullptr;
    }
    int joined = QEVA_OK;
    Hydra* whole =
        ttlHydraJoinParts(trees.data(), static_cast<int32_t>(partCount), firstPart, info, &parts[0]->msg, &joined);
    if (joined != 0) {
        iFreeHydra(&whole);
        return 0;
    }
    *tree = whole;
    *records = 0;
    *memMax = 0;
    for (const auto& chunk : chunks)
        *records += chunk->records;
    for (const auto& t : threads) {
        if (t->piece.reader.memMax > *memMax)
            *memMax = t->piece.reader.memMax;
    }
    return 1;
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
        // The sample, on one tree; its reader is the one the other pieces start from.
        auto sample = std::make_unique<Piece>();
        Piece& first = *sample;
        if (first.Open(c, work->info, &c->msg, 1) != 0)
            return 0;
        int64_t dataStart = 0;
        if (ttlCsvOpenPieces(&first.reader, work->info, &dataStart, &first.msg) != 0 || first.reader.state == nullptr)
            return 0;
        // The records counted and the automaton's state where the data begins.
        const int64_t recordsBefore = first.reader.recordNumber;
        const int32_t dataState = first.reader.state->id;
        // The cuts, each after an LF, strictly increasing and before the file's end.
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return 0;
        struct Closer {
            int fd;
            ~Closer() { close(fd); }
        } closer{fd};
        first.start = dataStart;
        // The sample is read on this thread first: its groups tell how many threads the rest is
        // worth (SpreadOver).
        int64_t sampleBytes = (size - dataStart) / (4 * wanted);
        if (sampleBytes > kSampleBytesMost)
            sampleBytes = kSampleBytesMost;
        if (sampleBytes < ttlAnalyzePieceBytes)
            sampleBytes = ttlAnalyzePieceBytes;
        bool crBefore = false;
        const int64_t cut = qevaCutAfterLineFeed(fd, dataStart + sampleBytes, size, &crBefore);
        if (cut < 0 || cut >= size)
            return 0;
        first.end = cut;
        // Only where tests force the rest onto the sample's tree is the sample read into it.
        GroupCounter counter;
        counter.group = work->info->group;
        if (ttlAnalyzeSpread > 0) {
            ReadPiece(&first, &first.reader);
        } else {
            CsvConsumer consumer{&CountSampleRecord, &counter, nullptr};
            first.rc = ttlCsvReadPiece(&first.reader, first.end, 0, first.info, &consumer, &first.endState, &first.msg);
        }
        if (first.rc != 0)
            return 0;
        const int64_t groups =
            ttlAnalyzeSpread > 0 ? ttlHydraDetailGroups(first.parts[0]) : static_cast<int64_t>(counter.count);
        const ReadPlan plan =
            PlanRead(first.reader.recordNumber, groups, cut - dataStart, size - dataStart, static_cast<int>(wanted));
        int spread = ttlAnalyzeSpread > 0 ? ttlAnalyzeSpread : plan.threads;
        if (spread > wanted)
            spread = static_cast<int>(wanted);
        const bool routed = ttlAnalyzeRoute != 0 ? ttlAnalyzeRoute > 0 && spread > 1 : plan.routed && spread > 1;
        ttlAnalyzeLastSpread = spread;
        ttlAnalyzeLastRouted = routed ? 1 : 0;
        // Where one thread is worth it, the usual pass reads the whole file: it reads faster than
        // the piece reader does, so even the sample read again (at most a megabyte) costs less than
        // going on after it. Tests force the piece reader's own way on (ttlAnalyzeSpread).
        if (spread <= 1 && ttlAnalyzeSpread <= 0)
            return 0;
        if (routed) {
            for (Hydra*& part : first.parts)
                iFreeHydra(&part);
            Hydra* tree = nullptr;
            int64_t records = 0;
            int64_t memMax = 0;
            if (ReadRouted(c, work->info, &first.reader, fd, dataStart, dataState, size, spread, &tree, &records,
                           &memMax) == 0)
                return 0;
            if (ttlSumsNearLimit() != nearLimitBefore) {
                iFreeHydra(&tree);
                return 0;
            }
            iFreeHydra(&work->hydra);
            work->hydra = tree;
            work->reader.fileName = path;
            work->reader.recordNumber = recordsBefore + records;
            work->reader.memMax = memMax > first.reader.memMax ? memMax : first.reader.memMax;
            ++ttlAnalyzeThreadedReads;
            ++ttlAnalyzeRoutedReads;
            return 1;
        }
        // With one thread worth it, the rest follows the sample on its tree; with more, the sample
        // only counted, and the file from its data on is cut into as many pieces, each with as
        // many parts of the keys, so that the merge runs on as many threads too.
        const size_t partCount = spread > 1 ? static_cast<size_t>(spread) : 1;
        std::vector<std::unique_ptr<Piece>> pieces;
        auto addPiece = [&](int64_t start, int32_t state) {
            if (!pieces.empty())
                pieces.back()->end = start;
            pieces.push_back(std::make_unique<Piece>());
            pieces.back()->start = start;
            pieces.back()->startState = state;
        };
        int64_t from = cut;
        if (spread > 1) {
            for (Hydra*& part : first.parts)
                iFreeHydra(&part);
            from = dataStart;
            addPiece(dataStart, dataState);
        } else {
            pieces.push_back(std::move(sample));
            addPiece(cut, crBefore ? CSV_ST_START : CSV_ST_LINE_FEED);
        }
        // From `from` to the file's end in `spread` pieces, fewer when the end comes first.
        for (int64_t k = 1; k < spread; ++k) {
            const int64_t nominal = from + (size - from) * k / spread;
            const int64_t previous = pieces.back()->start;
            bool cr = false;
            const int64_t at = qevaCutAfterLineFeed(fd, nominal > previous ? nominal : previous + 1, size, &cr);
            if (at < 0 || at >= size)
                break;
            addPiece(at, cr ? CSV_ST_START : CSV_ST_LINE_FEED);
        }
        pieces.back()->end = size;
        pieces.back()->last = true;
        const CsvReader* template_ = spread > 1 ? &sample->reader : &pieces[0]->reader;
        for (size_t k = spread > 1 ? 0 : 1; k < pieces.size(); ++k) {
            if (pieces[k]->Open(c, work->info, &c->msg, partCount) != 0)
                return 0;
        }
        if (spread <= 1) {
            // The rest read on this thread into the sample's tree, after the sample's records, as
            // one pass reads them.
            Piece& head = *pieces[0];
            Piece& rest = *pieces[1];
            std::swap(head.parts, rest.parts);
            rest.firstGrandPart = head.firstGrandPart;
            ReadPiece(&rest, template_);
            std::swap(head.parts, rest.parts);
            head.firstGrandPart = rest.firstGrandPart;
            rest.firstGrandPart = -1;
            if (!qevaChunksWhole(pieces))
                return 0;
        } else {
            // The first piece on this thread, the later ones on threads of their own.
            if (!qevaReadChunksInOrder(pieces, [template_](Piece* piece, size_t) { ReadPiece(piece, template_); }))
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
        Piece& head = *pieces[0];
        Hydra* tree = ttlHydraJoinParts(head.parts.data(), static_cast<int32_t>(partCount), firstPart, work->info,
                                        &head.msg, &joined);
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
        // Without the sample among the pieces, the records before the data are counted apart.
        int64_t records = sample != nullptr ? recordsBefore : 0;
        int64_t memMax = sample != nullptr ? sample->reader.memMax : 0;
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

namespace {

constexpr const char* kModule = "..\\anasrc\\com\\ttlAnalyzeThreads";
// What the sums of every group together may reach for the result to be written in parts: far
// inside 64 bits, and inside 2^140 of the fixed-point sums' 160 (their range ends at 10^45).
constexpr double kIntSumLimit = 2305843009213693952.0;    // 2^61
constexpr double kFixSumLimit = 1.3937965749081639463e42; // 2^140
constexpr int64_t kCountLimit = 2147483647;
constexpr size_t kCopyStep = size_t{1} << 20;
constexpr int32_t kPartBuffer = 1 << 20;

// The magnitude of a slot's number (an integer, or a fixed-point number's raw two's complement
// words, most significant first), as a double.
double Magnitude(const HydraSlot& slot) {
    if (slot.type == SLOT_INT64)
        return std::fabs(static_cast<double>(qevaWordsToInt64(slot.words)));
    const int count = slot.type == SLOT_LONG_FIX ? QEVA_LONGFIX_WORDS : slot.type == SLOT_FIX ? QEVA_FIX_WORDS : 0;
    if (count == 0)
        return 0;
    uint32_t w[QEVA_LONGFIX_WORDS];
    std::memcpy(w, slot.words, sizeof(uint32_t) * static_cast<size_t>(count));
    if ((w[0] & 0x80000000u) != 0) {
        uint64_t carry = 1;
        for (int k = count - 1; k >= 0; --k) {
            const uint64_t v = static_cast<uint64_t>(~w[k]) + carry;
            w[k] = static_cast<uint32_t>(v);
            carry = v >> 32;
        }
    }
    double m = 0;
    for (int k = 0; k < count; ++k)
        m = m * 4294967296.0 + w[k];
    return m;
}

bool IsSum(int32_t kind) {
    return kind == EXIST_AVG || kind == EXIST_SUM;
}

// What the details' sums and counts could reach, per work item.
struct Tally {
    std::vector<double> integerSums; // the magnitudes of its integer sums, added up
    std::vector<double> fixedSums;   // ... of its fixed-point sums (their raw words)
    std::vector<int64_t> counts;     // the counts that the subtotals add up
    int32_t top;                     // the highest level below the grand total that has leaves

    Tally(size_t items, int32_t full) : integerSums(items, 0.0), fixedSums(items, 0.0), counts(items, 0), top(full) {}
};

// One part of the rows, written on a thread of its own.
struct RowPart {
    size_t from = 0; // entries [from, to) of the traversal
    size_t to = 0;
    AnalyzeContext context{};
    AnalyzeWork work{};
    bool msgOpen = false;
    HydraLeaf* total = nullptr; // the part's share of the grand total
    HydraLeafEntry totalEntry{};
    int rc = 0;

    RowPart() = default;
    RowPart(const RowPart&) = delete;
    RowPart& operator=(const RowPart&) = delete;
    ~RowPart() {
        if (work.values != nullptr) {
            for (int32_t i = 0; i < work.valueCount; ++i)
                qevaClearItemData(&work.values[i]);
            std::free(work.values);
        }
        qevaFreeItemDataList(&work.stack);
        qevaBufFree(work.line);
        qevaBufFree(work.output);
        delete static_cast<std::string*>(work.row);
        std::free(context.conv.convBuffer);
        if (total != nullptr) {
            for (int32_t i = 0; i < total->workCount; ++i)
                ttlFreeSlotValue(&total->slots[i]);
            std::free(total);
        }
        if (work.fd >= 0)
            close(work.fd);
        if (msgOpen)
            qevaMsgContextClose(&context.msg);
    }

    // A context and work of the part's own beside the run's; 0 or negative.
    int Open(const AnalyzeWork* run, int32_t lineCapacity) {
        const AnalyzeContext* c = run->context;
        context = *c;
        context.msg = QevaMsgContext{};
        context.firstArithmeticError = 0;
        context.errorItem = 0;
        context.conv.convBuffer = nullptr;
        if (qevaMsgContextOpen(&context.msg, qevaEngineName(&c->msg), nullptr, nullptr) != 0)
            return QEVA_ERR_MEMORY;
        msgOpen = true;
        const int32_t convSize = c->conv.convBufferSize > 0 ? c->conv.convBufferSize : 1;
        context.conv.convBuffer = static_cast<char*>(std::malloc(static_cast<size_t>(convSize)));
        work.context = &context;
        work.info = run->info;
        work.set = run->set;
        work.fd = memfd_create("aggregation part", MFD_CLOEXEC);
        work.escapedGroupText = run->escapedGroupText;
        work.valueCount = run->valueCount;
        work.values = static_cast<QevaItemData*>(
            std::calloc(static_cast<size_t>(work.valueCount > 0 ? work.valueCount : 1), sizeof(QevaItemData)));
        work.output = qevaBufIni(kPartBuffer);
        work.line = qevaBufIni(lineCapacity);
        const int32_t slots = run->info->existing != nullptr ? run->info->existing->count : 0;
        total = static_cast<HydraLeaf*>(
            std::calloc(1, sizeof(HydraLeaf) + sizeof(HydraSlot) * static_cast<size_t>(slots > 0 ? slots : 1)));
        if (context.conv.convBuffer == nullptr || work.fd < 0 || work.values == nullptr || work.output == nullptr ||
            work.line == nullptr || total == nullptr)
            return QEVA_ERR_MEMORY;
        total->workCount = slots;
        total->slots = reinterpret_cast<HydraSlot*>(total + 1);
        totalEntry.leaf = total;
        return QEVA_OK;
    }
};

// What the part's groups add up to, per work item.
// With many groups the leaves lie far beyond the caches, each apart: the entry some rows ahead is
// fetched, and the leaf of one nearer, so that their lines are in when their turn comes.
constexpr size_t kEntryAhead = 16;
constexpr size_t kLeafAhead = 8;

template <typename Entries> void FetchAhead(const Entries& entries, size_t i, size_t to) {
    if (i + kEntryAhead < to)
        ttlFetchLine(entries[i + kEntryAhead]);
    if (i + kLeafAhead < to) {
        const char* leaf = reinterpret_cast<const char*>(entries[i + kLeafAhead]->leaf);
        for (int line = 0; line < 3; ++line)
            ttlFetchLine(leaf + 64 * line);
    }
}

// Adds the details among `entries` to `tally`. False when a leaf has no level of the tree.
bool TallyEntries(const std::vector<HydraLeafEntry*>& entries, int32_t full, const ExistingInfo* existing,
                  Tally* tally) {
    for (size_t i = 0; i < entries.size(); ++i) {
        FetchAhead(entries, i, entries.size());
        const HydraLeaf* leaf = entries[i]->leaf;
        if (leaf->level < 0 || leaf->level > full)
            return false;
        if (leaf->level > 0 && leaf->level < tally->top)
            tally->top = leaf->level;
        if (leaf->level != full)
            continue;
        for (int32_t k = 0; k < existing->count; ++k) {
            const int32_t kind = existing->items[k].kind;
            if (IsSum(kind)) {
                const HydraSlot& slot = leaf->slots[k];
                (slot.type == SLOT_INT64 ? tally->integerSums : tally->fixedSums)[static_cast<size_t>(k)] +=
                    Magnitude(slot);
            }
            if (kind != EXIST_COUNT_ALL)
                tally->counts[static_cast<size_t>(k)] += leaf->slots[k].count;
        }
    }
    return true;
}

// Writes the rows of the part as ttlOutputHydra writes them, its details added to its own
// subtotals and to the part's share of the grand total.
void WritePart(RowPart* part, const std::vector<HydraLeafEntry*>* entries, int32_t full, LeafOrigin origin) {
    AnalyzeWork* work = &part->work;
    QevaMsgContext* ctx = &part->context.msg;
    const ExistingInfo* existing = work->info->existing;
    HydraLeafEntry* pending[ANALYZE_OUTPUT_STACK] = {};
    HydraLeafEntry* stack[ANALYZE_OUTPUT_STACK] = {};
    int32_t depth = 0;
    pending[0] = &part->totalEntry;
    int rc = QEVA_OK;
    for (size_t i = part->from; i < part->to && rc == 0; ++i) {
        FetchAhead(*entries, i, part->to);
        HydraLeafEntry* entry = (*entries)[i];
        const int32_t level = entry->leaf->level;
        if (level == full) {
            for (int32_t l = full - 1; l >= 0 && rc == 0; --l) {
                if (pending[l] != nullptr)
                    rc = iSubLeafCopy(existing, entry, pending[l], &origin, ctx);
            }
        }
        pending[level] = entry;
        while (rc == 0 && depth > 0 && stack[depth - 1]->leaf->level >= level)
            rc = iOutputRelult(work, stack[--depth], ctx);
        if (rc == 0 && depth >= ANALYZE_OUTPUT_STACK)
            rc = qevaInternalErrMsg(ctx, kModule, __LINE__);
        if (rc == 0)
            stack[depth++] = entry;
    }
    while (rc == 0 && depth > 0)
        rc = iOutputRelult(work, stack[--depth], ctx);
    if (rc == 0)
        rc = qevaFinalWriteResultFile(work->fd, work->output, ctx);
    part->rc = rc;
}

// Appends the bytes of `from` to the result. 0, or -11 with the write message.
int CopyPart(AnalyzeWork* work, int from, QevaMsgContext* ctx) {
    const AnalyzeContext* c = work->context;
    if (lseek(from, 0, SEEK_SET) != 0)
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    std::vector<char> buffer(kCopyStep);
    for (;;) {
        const ssize_t n = read(from, buffer.data(), buffer.size());
        if (n == 0)
            return QEVA_OK;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return qevaInternalErrMsg(ctx, kModule, __LINE__);
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(work->fd, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                qevaSysCallErrMsg(ctx, QEVA_FILE_OUTPUT, c->outPath != nullptr ? c->outPath : "(standard output)",
                                  QEVA_SYS_WRITE, w < 0 ? errno : ENOSPC);
                ttlExprTrace(ctx, kModule, QEVA_ERR_WRITE, "qevaResultBufOut error.", __LINE__);
                return QEVA_ERR_WRITE;
            }
            done += w;
        }
    }
}

// Adds a part's share of the grand total to the grand total, as iSubLeafCopy adds a detail: a
// share holds a slot's value where any detail gave it one, though a sum keeps no count of its own.
int AddShare(const ExistingInfo* existing, const HydraLeaf* share, HydraLeaf* total, QevaMsgContext* ctx) {
    for (int32_t i = 0; i < existing->count; ++i) {
        const HydraSlot& from = share->slots[i];
        if ((from.count == 0 && from.type == SLOT_NONE) || existing->items[i].kind == EXIST_COUNT_ALL)
            continue;
        int rc = ttlMergeFuncWork(existing->items[i].kind, &total->slots[i], &from, ctx);
        if (rc != 0)
            return rc;
    }
    return QEVA_OK;
}

// The leaves in key order, as ttlOutputHydra meets them, and what their sums and counts add up
// to: with many groups the tree's walk is cut into ranges of its details (as many as a part of the
// rows has at least), each walked and added up on a thread of its own, and the ranges' leaves put
// together in order. False when the walk cannot be made or meets a leaf of no level of the tree.
bool CollectEntries(Hydra* hydra, int threads, int32_t full, const ExistingInfo* existing,
                    std::vector<HydraLeafEntry*>* entries, Tally* total, QevaMsgContext* ctx) {
    if (ttlHydraStartWalk(hydra, ctx) != 0)
        return false;
    const size_t details = static_cast<size_t>(ttlHydraDetailGroups(hydra));
    size_t ranges = details / static_cast<size_t>(ttlAnalyzeOutputRows);
    ranges = ranges < static_cast<size_t>(threads) ? ranges : static_cast<size_t>(threads);
    ranges = ranges > 0 ? ranges : 1;
    std::vector<std::vector<HydraLeafEntry*>> found(ranges);
    std::vector<Tally> tallies(ranges, Tally(total->counts.size(), full));
    std::vector<std::thread> running;
    std::atomic<bool> failed{false};
    auto walk = [&](size_t k) {
        const size_t from = details * k / ranges;
        const size_t to = details * (k + 1) / ranges;
        // A leaf per detail at least; subtotals come on top.
        found[k].reserve(to - from + 1);
        ttlHydraWalkDetails(hydra, from, to, &found[k]);
        if (!TallyEntries(found[k], full, existing, &tallies[k]))
            failed = true;
    };
    size_t inlineFrom = 1;
    for (size_t k = 1; k < ranges; ++k) {
        try {
            running.emplace_back([&walk, &failed, k] {
                try {
                    walk(k);
                } catch (const std::bad_alloc&) {
                    failed = true;
                }
            });
        } catch (const std::system_error&) {
            break;
        }
        inlineFrom = k + 1;
    }
    try {
        walk(0);
        for (size_t k = inlineFrom; k < ranges; ++k)
            walk(k);
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    for (std::thread& t : running)
        t.join();
    if (failed.load())
        return false;
    size_t leaves = 0;
    for (const auto& f : found)
        leaves += f.size();
    entries->reserve(leaves);
    for (const auto& f : found)
        entries->insert(entries->end(), f.begin(), f.end());
    for (const Tally& t : tallies) {
        total->top = t.top < total->top ? t.top : total->top;
        for (size_t k = 0; k < total->counts.size(); ++k) {
            total->integerSums[k] += t.integerSums[k];
            total->fixedSums[k] += t.fixedSums[k];
            total->counts[k] += t.counts[k];
        }
    }
    return true;
}

template <typename Job> bool RunParts(std::vector<std::unique_ptr<RowPart>>& parts, Job job) {
    std::vector<std::thread> running;
    running.reserve(parts.size());
    size_t inlineFrom = 1;
    for (size_t k = 1; k < parts.size(); ++k) {
        try {
            running.emplace_back(job, parts[k].get());
        } catch (const std::system_error&) {
            break;
        }
        inlineFrom = k + 1;
    }
    job(parts[0].get());
    for (size_t k = inlineFrom; k < parts.size(); ++k)
        job(parts[k].get());
    for (std::thread& t : running)
        t.join();
    return true;
}

} // namespace

extern "C" int ttlOutputHydraThreaded(AnalyzeWork* work) {
    AnalyzeContext* c = work->context;
    QevaMsgContext* ctx = &c->msg;
    const int32_t full = work->info->group->count;
    const ExistingInfo* existing = work->info->existing;
    if (c->outputType != ANALYZE_OUT_CSV || c->phase != ANALYZE_IN_MEMORY || work->hydra == nullptr ||
        existing == nullptr || full < 1 || ttlAnalyzeOutputRows < 1)
        return 0;
    const int threads = qevaThreadCount();
    if (threads < 2)
        return 0;
    try {
        // The leaves in key order, as ttlOutputHydra meets them.
        // First the leaves and what every sum and count could reach; only then is anything changed.
        std::vector<HydraLeafEntry*> entries;
        Tally tally(static_cast<size_t>(existing->count > 0 ? existing->count : 1), full);
        if (!CollectEntries(work->hydra, threads, full, existing, &entries, &tally, ctx))
            return 0;
        iResetHydraTraversal(work->hydra);
        HydraLeafEntry* root = !entries.empty() && entries[0]->leaf->level == 0 ? entries[0] : nullptr;
        const size_t first = root != nullptr ? 1 : 0;
        const size_t rows = entries.size() - first;
        int64_t wanted = static_cast<int64_t>(rows) / ttlAnalyzeOutputRows;
        if (wanted > threads)
            wanted = threads;
        if (wanted < 2)
            return 0;
        // Cuts before a leaf of the highest level below the root that has leaves: every subtotal
        // then lies within one part.
        const int32_t top = tally.top;
        std::vector<std::unique_ptr<RowPart>> parts;
        size_t at = first;
        for (int64_t k = 1; k <= wanted; ++k) {
            size_t end = entries.size();
            if (k < wanted) {
                end = first + rows * static_cast<size_t>(k) / static_cast<size_t>(wanted);
                if (end < at + 1)
                    end = at + 1;
                while (end < entries.size() && entries[end]->leaf->level != top)
                    ++end;
            }
            if (end <= at)
                continue;
            parts.push_back(std::make_unique<RowPart>());
            parts.back()->from = at;
            parts.back()->to = end;
            at = end;
            if (at >= entries.size())
                break;
        }
        if (parts.size() < 2)
            return 0;
        const int32_t lineCapacity = work->line != nullptr ? work->line->capacity : ANALYZE_LINE_BUFFER_STEP;
        for (auto& part : parts) {
            if (part->Open(work, lineCapacity) != 0)
                return 0;
        }
        for (int32_t k = 0; k < existing->count; ++k) {
            const double integers = tally.integerSums[static_cast<size_t>(k)];
            const double fixed = tally.fixedSums[static_cast<size_t>(k)];
            const int64_t count = tally.counts[static_cast<size_t>(k)];
            // An integer sum merged with a fixed-point one counts with the fixed point's 18 decimals.
            if (integers >= kIntSumLimit || fixed + integers * 1e18 >= kFixSumLimit || count >= kCountLimit)
                return 0;
        }
        const LeafOrigin origin{work->reader.fileName != nullptr ? work->reader.fileName : "",
                                work->readerReady ? ttlCsvShownRecord(&work->reader) : 0};
        RunParts(parts, [&](RowPart* p) { WritePart(p, &entries, full, origin); });
        for (const auto& part : parts) {
            if (part->rc != 0) {
                // Nothing of the parts is in the result yet, but the subtotals have been added up:
                // the run fails as a write of its rows would.
                if (part->rc == QEVA_ERR_WRITE)
                    qevaSysCallErrMsg(ctx, QEVA_FILE_OUTPUT, c->outPath != nullptr ? c->outPath : "(standard output)",
                                      QEVA_SYS_WRITE, ENOSPC);
                else
                    ttlExprMemory(ctx, kModule, __LINE__);
                return part->rc == QEVA_ERR_WRITE ? QEVA_ERR_WRITE : QEVA_ERR_MEMORY;
            }
        }
        // The title line, the parts in order, then the grand total with the parts' shares added.
        int rc = qevaFinalWriteResultFile(work->fd, work->output, ctx);
        if (rc == QEVA_ERR_WRITE)
            qevaSysCallErrMsg(ctx, QEVA_FILE_OUTPUT, c->outPath != nullptr ? c->outPath : "(standard output)",
                              QEVA_SYS_WRITE, errno);
        for (size_t k = 0; rc == 0 && k < parts.size(); ++k)
            rc = CopyPart(work, parts[k]->work.fd, ctx);
        // The parts' rows came before the grand total's: their first arithmetic error is the run's.
        for (const auto& part : parts) {
            work->groupKeyBytes += part->work.groupKeyBytes;
            work->valueBytes += part->work.valueBytes;
            if (c->firstArithmeticError == 0 && part->context.firstArithmeticError != 0) {
                c->firstArithmeticError = part->context.firstArithmeticError;
                c->errorItem = part->context.errorItem;
            }
        }
        for (size_t k = 0; rc == 0 && root != nullptr && k < parts.size(); ++k)
            rc = AddShare(existing, parts[k]->total, root->leaf, ctx);
        if (rc == 0 && root != nullptr)
            rc = iOutputRelult(work, root, ctx);
        if (rc != 0)
            return rc;
        ++ttlAnalyzeThreadedOutputs;
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}
