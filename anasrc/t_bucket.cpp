// Bucket work files and the cross-bucket output (see t_bucket.h).
#include "anasrc/t_bucket.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "anasrc/q_mkr.h"
#include "anasrc/t_outcsv.h"
#include "anasrc/ttlExprTrace.h"
#include "qevasrc/qevaLibMsg.h"

namespace {

// Spreads records over per-bucket work files and later turns each file back into groups, so that
// one bucket's tree is held at a time. ttlNumberBucketColumns fixes the column layout first;
// ttlBucketLine then builds a CSV record's line and ttlRunSimpleHydra hands it to a bucket.
// ttlFlushBuckets must run before ttlCloseBuckets, or gathered bytes are left unwritten.
// Afterwards each bucket is read into the tree and passed through the stack in BucketRun, which
// carries open subtotals to the next bucket until ttlOutputStackLeaf empties it. ttlRemoveBuckets
// needs the created flags, so it comes before ttlFreeBucketList.
constexpr const char* kModule = "..\\anasrc\\com\\t_bucket";
// Room after the prefix for the digits and the NUL. The widest int32_t takes 11 characters with
// its sign, so 16 is enough for any bucket number.
constexpr size_t kNameExtra = 16;
// Records gathered per bucket before they are written: at most kPendingMax bytes a bucket and
// kPendingTotal in all, none below kPendingMin a bucket.
constexpr int64_t kPendingMax = 64 * 1024;
constexpr int64_t kPendingTotal = 8 * 1024 * 1024;
constexpr int64_t kPendingMin = 4 * 1024;

QevaMsgContext* Msg(AnalyzeWork* w) {
    return &w->context->msg;
}

// The string is made longer than needed, filled by ttlBucketName and then cut at the NUL that
// snprintf wrote.
std::string Name(const BucketRun* run, int32_t n) {
    std::string name(std::strlen(run->prefix) + kNameExtra, '\0');
    ttlBucketName(run, n, name.data(), name.size());
    name.resize(std::strlen(name.c_str()));
    return name;
}

// Writes every byte (a short or interrupted write goes on). 0 or -2.
int WriteAll(int fd, const char* bytes, int64_t length, const std::string& name, QevaMsgContext* ctx) {
    while (length > 0) {
        ssize_t n = write(fd, bytes, static_cast<size_t>(length));
        // An interrupted write has written nothing, so the same bytes are tried again.
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 sets no errno, so EIO is reported for it. Going on instead could loop
        // forever without progress.
        if (n <= 0) {
            qevaSysCallErrMsg(ctx, QEVA_FILE_TEMPORARY, name.c_str(), QEVA_SYS_WRITE, n < 0 ? errno : EIO);
            ttlExprTrace(ctx, kModule, QEVA_ERR_SYSCALL, "write error", __LINE__);
            return QEVA_ERR_SYSCALL;
        }
        bytes += n;
        length -= n;
    }
    return QEVA_OK;
}

// The length test comes first so that memcmp never gets a null pointer: two empty texts are equal
// even if one of them is null.
bool SameText(const char* a, int32_t aLength, const char* b, int32_t bLength) {
    return aLength == bLength && (aLength == 0 || std::memcmp(a, b, static_cast<size_t>(aLength)) == 0);
}

// Reader callback; user is the AnalyzeWork that ttlAnalyzeBucket put in the consumer. A nonzero
// result goes back to the reader.
int InsertCsv(CsvReader* reader, GroupKeyRecord* key, void* user) {
    auto* w = static_cast<AnalyzeWork*>(user);
    return iMakeHydra(w->info, w->info->existing, key, reader->fields, w->context->charCode, w->hydra,
                      w->context->phase, reader, Msg(w));
}

int HintCsv(const GroupValue* values, void* user) {
    auto* w = static_cast<AnalyzeWork*>(user);
    return ttlHydraAhead(w->hydra, w->info->group, values);
}

int InsertXml(XmlSearch* search, GroupKeyRecord* key, void* user) {
    auto* w = static_cast<AnalyzeWork*>(user);
    return iMakeHydraXml(w->info, w->info->existing, key, search, w->context->charCode, w->hydra, w->context->phase,
                         Msg(w));
}

// The leaf is reached through the entry, so its data is freed before the entry is handed back to
// the tree. Callers must not touch the entry afterwards.
void Release(AnalyzeWork* w, HydraLeafEntry* entry) {
    iFreeLeafData(entry->leaf);
    iPutHydraOutput(w->hydra, entry);
}

// Gives the position of whichever reader is in use, the XML search if there is one. The merge
// calls take it along with the two leaves.
LeafOrigin Origin(const AnalyzeWork* w) {
    if (w->xmlSearch != nullptr)
        return LeafOrigin{w->xmlSearch->fileName, w->xmlSearch->recordNumber};
    return LeafOrigin{w->reader.fileName != nullptr ? w->reader.fileName : "", ttlCsvShownRecord(&w->reader)};
}

// The top of the stack: merged into the leaf below it, written, released.
int PopWrite(AnalyzeWork* w, BucketRun* run) {
    QevaMsgContext* ctx = Msg(w);
    // The leaf leaves the stack before anything can fail and is released on every path, so a
    // caller that gets an error has nothing to clean up for it.
    HydraLeafEntry* top = run->stack[--run->depth];
    int rc = QEVA_OK;
    // The lowest leaf has nothing beneath it and is only written. For any other, the merge comes
    // before the output, and a failed merge suppresses the row.
    if (run->depth > 0) {
        LeafOrigin origin = Origin(w);
        rc = ttlMargeRetInf(run->stack[run->depth - 1], top, w->info->existing, &origin, ctx);
    }
    if (rc == 0)
        rc = iOutputRelult(w, top, ctx);
    Release(w, top);
    return rc;
}

// Callers first pop every leaf of the same or a deeper level, so levels rise strictly from the
// bottom of the stack to its top. The depth test keeps a broken order from writing beyond the
// array.
int Push(AnalyzeWork* w, BucketRun* run, HydraLeafEntry* entry) {
    if (run->depth >= BUCKET_STACK)
        return qevaInternalErrMsg(Msg(w), kModule, __LINE__);
    run->stack[run->depth++] = entry;
    return QEVA_OK;
}

// The incoming leaf decides which form is compared: its shown text if it has one, otherwise the
// key bytes.
bool SameValue(const GroupKeyEntry& stacked, const GroupKeyEntry& leaf) {
    if (leaf.shown != nullptr)
        return SameText(stacked.shown, stacked.shownLength, leaf.shown, leaf.shownLength);
    return SameText(reinterpret_cast<const char*>(stacked.key), stacked.keyLength,
                    reinterpret_cast<const char*>(leaf.key), leaf.keyLength);
}

} // namespace

extern "C" {

// A column's number is the position at which its text was first seen. Group items a, c and work
// items b, a, count(), z get 0, 1 and 2, 0, -1, 3, which makes four columns. The table borrows the
// item texts and lives only for this call.
void ttlNumberBucketColumns(AnalyzeFormulaInfo* info, BucketRun* run) {
    struct Text {
        const char* bytes;
        int32_t length;
    };
    std::vector<Text> columns;
    auto number = [&](const char* bytes, int32_t length) {
        for (size_t c = 0; c < columns.size(); ++c) {
            if (SameText(columns[c].bytes, columns[c].length, bytes, length))
                return static_cast<int32_t>(c);
        }
        columns.push_back(Text{bytes, length});
        return static_cast<int32_t>(columns.size() - 1);
    };
    for (int32_t i = 0; info->group != nullptr && i < info->group->count; ++i) {
        GroupItemDef& item = info->group->items[i];
        item.bucketColumn = number(item.ref, item.refLength);
    }
    for (int32_t i = 0; info->existing != nullptr && i < info->existing->count; ++i) {
        ExistingItem& item = info->existing->items[i];
        // With -1 a nameless item matches no column in ttlBucketLine, whose column numbers start
        // at 0.
        item.bucketColumn = item.name != nullptr ? number(item.name, item.nameLength) : -1;
    }
    run->columns = static_cast<int32_t>(columns.size());
}

// Overwrites the input columns, which ttlBucketLine still reads to find its source fields. It
// therefore belongs after the last record has been distributed and before the first CSV bucket is
// read back.
void ttlUseBucketColumns(AnalyzeFormulaInfo* info) {
    for (int32_t i = 0; info->group != nullptr && i < info->group->count; ++i)
        info->group->items[i].column = info->group->items[i].bucketColumn;
    for (int32_t i = 0; info->existing != nullptr && i < info->existing->count; ++i) {
        if (info->existing->items[i].name != nullptr)
            info->existing->items[i].column = info->existing->items[i].bucketColumn;
    }
}

// Pads with zeros, so bucket 7 ends in 00007. A number with more digits is not shortened, but a
// name longer than size is cut.
void ttlBucketName(const BucketRun* run, int32_t n, char* name, size_t size) {
    std::snprintf(name, size, "%s%0*d", run->prefix, BUCKET_NAME_DIGITS, n);
}

// buckets must be above 0, since the gathering room is divided by it. The prefix is kept as a
// pointer and not freed here, so it must outlive the run. The run must arrive zeroed: with too
// small a share, pending is not assigned at all.
int ttlMakeBucketList(BucketRun* run, int32_t buckets, char* prefix, QevaMsgContext* ctx) {
    run->buckets = buckets;
    run->prefix = prefix;
    run->fds = static_cast<int*>(std::malloc(sizeof(int) * static_cast<size_t>(buckets)));
    run->created = static_cast<int32_t*>(std::calloc(static_cast<size_t>(buckets), sizeof(int32_t)));
    if (run->fds == nullptr || run->created == nullptr)
        return ttlExprMemory(ctx, kModule, __LINE__);
    for (int32_t i = 0; i < buckets; ++i)
        run->fds[i] = -1;
    // Without room for the gathering the records are written one by one.
    const int64_t share = kPendingTotal / buckets;
    // Up to 128 buckets get the full 64 KiB each. 2048 buckets get exactly 4096 bytes and still
    // gather; 2049 would get 4094, which is below the minimum, so nothing is gathered.
    run->pendingSize = static_cast<int32_t>(share < kPendingMax ? share : kPendingMax);
    if (run->pendingSize >= kPendingMin) {
        run->pending =
            static_cast<char*>(std::malloc(static_cast<size_t>(run->pendingSize) * static_cast<size_t>(buckets)));
        run->pendingUsed = static_cast<int32_t*>(std::calloc(static_cast<size_t>(buckets), sizeof(int32_t)));
        // Failing here is no error. Both pointers go back to null, and a null pending is what
        // sends ttlRunSimpleHydra to direct writes.
        if (run->pending == nullptr || run->pendingUsed == nullptr) {
            std::free(run->pending);
            std::free(run->pendingUsed);
            run->pending = nullptr;
            run->pendingUsed = nullptr;
        }
    }
    return QEVA_OK;
}

int ttlOpenEmpBuckets(BucketRun* run, QevaMsgContext* ctx) {
    for (int32_t i = 0; i < run->buckets; ++i) {
        std::string name = Name(run, i);
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            // The folder in the message is the prefix without its fixed tail, so the prefix must
            // end in ANALYZE_BUCKET_PREFIX for the subtraction to hold.
            if (errno == EEXIST) {
                // Another run's (or anybody's) file: never overwritten, never removed.
                std::string folder(run->prefix, std::strlen(run->prefix) - std::strlen(ANALYZE_BUCKET_PREFIX));
                QevaLibLo_SetMessage(ctx, "05147", 3, folder.c_str(), ANALYZE_BUCKET_PREFIX, qevaEngineName(ctx));
            } else {
                qevaSysCallErrMsg(ctx, QEVA_FILE_TEMPORARY, name.c_str(), QEVA_SYS_OPEN, errno);
            }
            ttlExprTrace(ctx, kModule, BUCKET_ERR_WORK_FILE, "It failed in making the work file", __LINE__);
            return BUCKET_ERR_WORK_FILE;
        }
        // The two marks are kept apart because closing resets the descriptor to -1 while the file
        // still has to be removed. If a later open fails, the files made so far are already
        // marked.
        run->fds[i] = fd;
        run->created[i] = 1;
    }
    return QEVA_OK;
}

// Setting each descriptor to -1 makes a second call harmless, which ttlFreeBucketList relies on.
// Gathered bytes are not written here.
void ttlCloseBuckets(BucketRun* run) {
    for (int32_t i = 0; run->fds != nullptr && i < run->buckets; ++i) {
        if (run->fds[i] >= 0)
            close(run->fds[i]);
        run->fds[i] = -1;
    }
}

// Builds the names again from the prefix, which must still be valid. The flag is cleared whatever
// unlink returns, so a file is tried only once.
void ttlRemoveBuckets(BucketRun* run) {
    for (int32_t i = 0; run->created != nullptr && i < run->buckets; ++i) {
        if (run->created[i])
            unlink(Name(run, i).c_str());
        run->created[i] = 0;
    }
}

// Drops the created flags, after which ttlRemoveBuckets finds nothing to remove. Clearing the line
// capacity along with the line makes a later ttlBucketLine allocate afresh.
void ttlFreeBucketList(BucketRun* run) {
    ttlCloseBuckets(run);
    std::free(run->fds);
    std::free(run->created);
    std::free(run->line);
    std::free(run->pending);
    std::free(run->pendingUsed);
    run->pending = nullptr;
    run->pendingUsed = nullptr;
    run->fds = nullptr;
    run->created = nullptr;
    run->line = nullptr;
    run->lineCapacity = 0;
}

// Works in two passes, one to measure and one to write, and both must apply the same tests to a
// field or the buffer would not fit. info->group must be set, while info->existing may be null.
// The line stays in run->line until the next call replaces it.
int64_t ttlBucketLine(BucketRun* run, const AnalyzeFormulaInfo* info, const CsvFieldTable* fields,
                      QevaMsgContext* ctx) {
    const int32_t columns = run->columns;
    // The input column of bucket column bc: that of the first item with this column; -1 for none.
    auto sourceOf = [&](int32_t bc) -> int32_t {
        for (int32_t i = 0; i < info->group->count; ++i) {
            if (info->group->items[i].bucketColumn == bc)
                return info->group->items[i].column >= 0 ? info->group->items[i].column : -1;
        }
        for (int32_t i = 0; info->existing != nullptr && i < info->existing->count; ++i) {
            if (info->existing->items[i].bucketColumn == bc)
                return info->existing->items[i].column >= 0 ? info->existing->items[i].column : -1;
        }
        return -1;
    };
    // The columns change only with the field table: worked out once per table, not per record.
    std::vector<int32_t> many;
    const int32_t* sources = run->lineSources;
    // Serial 0 marks a table whose columns cannot be remembered, and a layout wider than
    // lineSources has no room there; both are worked out for this call alone. Otherwise an
    // unchanged serial reuses the stored sources.
    if (fields->serial == 0 || columns > BUCKET_KNOWN_COLUMNS) {
        many.resize(static_cast<size_t>(columns > 0 ? columns : 1));
        for (int32_t bc = 0; bc < columns; ++bc)
            many[static_cast<size_t>(bc)] = sourceOf(bc);
        sources = many.data();
    } else if (run->lineSerial != fields->serial) {
        for (int32_t bc = 0; bc < columns; ++bc)
            run->lineSources[bc] = sourceOf(bc);
        run->lineSerial = fields->serial;
    }
    const CsvField* table = fields->fields;
    const int32_t count = fields->count;
    const char* text = fields->text;
    // The field of bucket column bc; NULL for none or an empty value.
    auto fieldOf = [&](int32_t bc) -> const CsvField* {
        const int32_t column = sources[bc];
        // A record with fewer fields than expected is not an error: a column beyond its count is
        // written as an empty value.
        return column >= 0 && column < count && table[column].length > 0 ? &table[column] : nullptr;
    };
    // A quote is in a field's text only where the field had a doubled quote.
    auto quotes = [&](const CsvField& f) {
        int64_t n = 0;
        const char* at = text + f.offset;
        const char* end = at + f.length;
        // The search goes on one byte past each hit. After a quote in the last place the remaining
        // size is 0, and memchr then ends the loop.
        while ((at = static_cast<const char*>(std::memchr(at, '"', static_cast<size_t>(end - at)))) != nullptr) {
            ++n;
            ++at;
        }
        return n;
    };
    // The line's length first, so that the buffer grows by the same steps whatever the line holds:
    // two quotes a column, a comma between columns, the LF.
    int64_t length = columns > 0 ? 3 * static_cast<int64_t>(columns) : 1;
    // The fixed part is three bytes a column because the LF takes the place of the missing last
    // comma. Values ab, k, 12 and an empty one give 12 + 5 = 17 bytes.
    for (int32_t bc = 0; bc < columns; ++bc) {
        if (const CsvField* f = fieldOf(bc)) {
            length += f->length;
            if ((f->marks & CSV_MARK_DOUBLED_QUOTE) != 0)
                length += quotes(*f);
        }
    }
    int64_t need = length + 1;
    if (need > run->lineCapacity) {
        // Rounds up to whole steps with the NUL included: a need of 1024 stays 1024, 1025 becomes
        // 2048 and 3016 becomes 3072. A shorter line later keeps the larger buffer.
        int64_t capacity = (need + BUCKET_LINE_STEP - 1) / BUCKET_LINE_STEP * BUCKET_LINE_STEP;
        auto* grown = static_cast<char*>(std::realloc(run->line, static_cast<size_t>(capacity)));
        // The old buffer is still valid and still held by run->line, so it is not lost when
        // growing fails.
        if (grown == nullptr)
            return ttlExprMemory(ctx, kModule, __LINE__);
        run->line = grown;
        run->lineCapacity = static_cast<int32_t>(capacity);
    }
    // Every column's raw text: its value in quotes with the quotes doubled again.
    char* out = run->line;
    for (int32_t bc = 0; bc < columns; ++bc) {
        if (bc > 0)
            *out++ = ',';
        *out++ = '"';
        if (const CsvField* f = fieldOf(bc)) {
            const char* at = text + f->offset;
            const char* end = at + f->length;
            if ((f->marks & CSV_MARK_DOUBLED_QUOTE) == 0) {
                std::memcpy(out, at, static_cast<size_t>(f->length));
                out += f->length;
            } else {
                // Copies up to and including each quote, then adds a second one. The value q"t"
                // goes out as q" plus a quote, then t" plus a quote, and a last copy of 0 bytes
                // ends the loop.
                for (;;) {
                    const char* q = static_cast<const char*>(std::memchr(at, '"', static_cast<size_t>(end - at)));
                    const char* stop = q != nullptr ? q + 1 : end;
                    std::memcpy(out, at, static_cast<size_t>(stop - at));
                    out += stop - at;
                    if (q == nullptr)
                        break;
                    *out++ = '"';
                    at = stop;
                }
            }
        }
        *out++ = '"';
    }
    *out++ = '\n';
    *out = '\0';
    // The closing NUL is not counted, so exactly the line and its LF reach the work file.
    return length;
}

int ttlRunSimpleHydra(BucketRun* run, const GroupDef* group, const GroupKeyRecord* key, const char* bytes,
                      int64_t length, QevaMsgContext* ctx) {
    int32_t bucket = ttlRouteBucket(run, group, key);
    // A bucket out of range or without an open file is an internal error, caught before it can
    // index the arrays.
    if (bucket < 0 || bucket >= run->buckets || run->fds[bucket] < 0)
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    if (run->pending == nullptr)
        return WriteAll(run->fds[bucket], bytes, length, Name(run, bucket), ctx);
    // A write per record would be a system call per record: the records gather per bucket.
    char* pending = run->pending + static_cast<size_t>(bucket) * static_cast<size_t>(run->pendingSize);
    int32_t& used = run->pendingUsed[bucket];
    // If the record does not fit, the gathered bytes go out first, which keeps the bucket in
    // arrival order. With room for 65536, 65500 used and 50 more coming, 65500 are written and the
    // record starts the room anew. An exact fit stays gathered.
    if (used + length > run->pendingSize) {
        int rc = WriteAll(run->fds[bucket], pending, used, Name(run, bucket), ctx);
        // Reset even after a failed write, so that a later flush does not write the same bytes
        // twice.
        used = 0;
        if (rc != 0)
            return rc;
        // A record larger than the whole room can never be gathered. It goes straight to the file,
        // behind the earlier records just written.
        if (length > run->pendingSize)
            return WriteAll(run->fds[bucket], bytes, length, Name(run, bucket), ctx);
    }
    std::memcpy(pending + used, bytes, static_cast<size_t>(length));
    used += static_cast<int32_t>(length);
    return QEVA_OK;
}

// Needed once after the last record and while the files are open, because a closed bucket is
// skipped without an error. The first failure stops it, and later buckets keep their bytes.
int ttlFlushBuckets(BucketRun* run, QevaMsgContext* ctx) {
    for (int32_t b = 0; run->pending != nullptr && b < run->buckets; ++b) {
        if (run->pendingUsed[b] == 0 || run->fds[b] < 0)
            continue;
        const char* pending = run->pending + static_cast<size_t>(b) * static_cast<size_t>(run->pendingSize);
        int rc = WriteAll(run->fds[b], pending, run->pendingUsed[b], Name(run, b), ctx);
        run->pendingUsed[b] = 0;
        if (rc != 0)
            return rc;
    }
    return QEVA_OK;
}

// run->columns must still be the count the lines were written with, as the work file has no title
// line to tell it.
int ttlAnalyzeBucket(AnalyzeWork* work, BucketRun* run, int32_t n) {
    std::string name = Name(run, n);
    CsvConsumer consumer{&InsertCsv, work, &HintCsv};
    return ttlCsvReadBucket(&work->reader, name.c_str(), run->columns, work->info, &consumer, Msg(work));
}

int ttlXmlAnalyzeBucket(AnalyzeWork* work, BucketRun* run, int32_t n) {
    QevaMsgContext* ctx = Msg(work);
    std::string name = Name(run, n);
    struct stat st;
    if (stat(name.c_str(), &st) != 0) {
        qevaSysCallErrMsg(ctx, QEVA_FILE_TEMPORARY, name.c_str(), QEVA_SYS_STATI64, errno);
        return QEVA_ERR_SYSCALL;
    }
    // BUCKET_EMPTY is positive, so callers must tell it apart from both success and the negative
    // errors. The scan is not started for such a file.
    if (st.st_size == 0) {
        ttlExprTrace(ctx, kModule, BUCKET_EMPTY, "The size of the bucket is 0", __LINE__);
        return BUCKET_EMPTY;
    }
    XmlSearch* x = work->xmlSearch;
    x->consumer = XmlConsumer{&InsertXml, work};
    x->captureRaw = 0;
    // The name lives as long as the scan: keep it in the run's line buffer's place.
    std::free(run->line);
    run->line = static_cast<char*>(std::malloc(name.size() + 1));
    if (run->line == nullptr)
        return ttlExprMemory(ctx, kModule, __LINE__);
    std::memcpy(run->line, name.c_str(), name.size() + 1);
    // The capacity has to follow the new, usually smaller block, or ttlBucketLine would take the
    // old size as still available.
    run->lineCapacity = static_cast<int32_t>(name.size() + 1);
    int rc = ttlXmlAnalyzeFile(x, run->line, QEVA_FILE_TEMPORARY, ctx);
    return rc;
}

int iMatchStackLeaf(const BucketRun* run, const HydraLeafEntry* entry, int32_t* index) {
    const HydraLeaf* leaf = entry->leaf;
    // Levels rise strictly up the stack, so at most one stacked leaf has the entry's level, and
    // its comparison settles the answer. index is set only on a match.
    for (int32_t k = run->depth - 1; k >= 0; --k) {
        const HydraLeaf* stacked = run->stack[k]->leaf;
        if (stacked->level != leaf->level)
            continue;
        // Only the values beyond the next lower leaf are compared. With levels 0, 1 and 3 stacked,
        // a level 3 entry is compared at positions 1 and 2; position 0 was settled when the level
        // 1 leaf matched. At level 0 nothing is compared, so the grand total matches.
        int32_t from = k > 0 ? run->stack[k - 1]->leaf->level : 0;
        for (int32_t i = from; i < leaf->level; ++i) {
            if (!SameValue(stacked->key->entries[i], leaf->key->entries[i]))
                return 1;
        }
        *index = k;
        return 0;
    }
    return 1;
}

int ttlRunPartHydra(AnalyzeWork* work, BucketRun* run) {
    QevaMsgContext* ctx = Msg(work);
    iResetHydraTraversal(work->hydra);
    for (;;) {
        HydraLeafEntry* entry = nullptr;
        int rc = iGetHydra(work->hydra, &entry, ctx);
        if (rc == HYDRA_DONE)
            return QEVA_OK;
        if (rc != 0)
            return rc;
        // Only an empty stack, as at the first bucket, gets here: there is nothing to merge with
        // or to write.
        if (run->depth == 0) {
            rc = Push(work, run, entry);
            if (rc != 0)
                return rc;
            continue;
        }
        // The first leaves of a bucket may continue groups left open by the bucket before. They
        // are merged until one fails to match or a leaf with all group items has matched; from
        // then on every leaf is new. This method only sets the flag, so it must be 0 again when
        // the next bucket starts.
        if (!run->mergeFinished) {
            int32_t m = 0;
            if (iMatchStackLeaf(run, entry, &m) == 0) {
                LeafOrigin origin = Origin(work);
                rc = ttlMargeRetInf(run->stack[m], entry, work->info->existing, &origin, ctx);
                if (run->stack[m]->leaf->level == work->info->group->count)
                    run->mergeFinished = 1;
                Release(work, entry);
                if (rc != 0)
                    return rc;
                continue;
            }
            run->mergeFinished = 1;
        }
        const int32_t level = entry->leaf->level;
        // A leaf of the same or a higher group closes everything down to its level. With levels 0,
        // 1, 2 stacked and a new level 1, leaf 2 is merged into 1 and written, then 1 into 0, and
        // the new leaf lands on 0.
        while (run->depth > 0 && run->stack[run->depth - 1]->leaf->level >= level) {
            rc = PopWrite(work, run);
            if (rc != 0) {
                // The entry is not on the stack yet, so nobody else would release it.
                Release(work, entry);
                return rc;
            }
        }
        rc = Push(work, run, entry);
        if (rc != 0)
            return rc;
    }
}

// Writes from the deepest leaf down, each merged into the next before that one is written, so the
// grand total comes last and complete. An empty stack writes nothing.
int ttlOutputStackLeaf(AnalyzeWork* work, BucketRun* run) {
    while (run->depth > 0) {
        int rc = PopWrite(work, run);
        if (rc != 0)
            return rc;
    }
    return QEVA_OK;
}

} // extern "C"
