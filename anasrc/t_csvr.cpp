// CSV input of an aggregation run: the input list, the files, the column mapping (see t_csvr.h).
#include "anasrc/t_csvr.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "anasrc/ttlExprTrace.h"
#include "qevasrc/qevaLibMsg.h"

namespace {

// Drives the reading of CSV files from opening to the last record, for whole input lists, bucket
// work files and pieces of one file. Each way in resets the per-file state, opens a descriptor and
// provides a field table, then ReadRecords alternates the record scanner with ttlCsvReadChunk
// until eof is set. A last record without a line end is left to ttlAnalyzeCheck after the file is
// closed. The reader owns the buffers, header and field table, while file names are borrowed
// pointers that must outlive their use. For pieces the order is ttlCsvOpenPieces,
// ttlCsvStartPiece, ttlCsvReadPiece.
constexpr const char* kModule = "..\\anasrc\\com\\t_csvr";
constexpr const char* kStandardInput = "(standard input)";
// Nominal bytes of the field table (head, six words per column) and of a header column.
constexpr int64_t kFieldTableHead = 24;
constexpr int64_t kFieldFigure = 24;
constexpr int64_t kColumnFigure = 8;

// Releases header and field table together. The null pointers make a second call harmless and let
// ReadEntry notice that no columns are present.
void FreeColumns(CsvReader* r) {
    if (r->header != nullptr) {
        std::free(r->header->line);
        std::free(r->header->columns);
        std::free(r->header);
        r->header = nullptr;
    }
    if (r->fields != nullptr) {
        std::free(r->fields->fields);
        std::free(r->fields);
        r->fields = nullptr;
    }
}

// Clears what belongs to one file but keeps the header and field table, because the files after a
// schema are read with its columns. The partial buffer keeps its allocation, and the descriptor is
// not closed here.
void ResetFile(CsvReader* r) {
    r->readLength = 0;
    r->position = 0;
    r->state = r->automaton.states[CSV_ST_START];
    r->partial.used = 0;
    if (r->partial.bytes != nullptr)
        r->partial.bytes[0] = '\0';
    r->bufferOffset = 0;
    r->recordStart = 0;
    r->recordNumber = 0;
    r->fieldCount = 0;
    r->fieldStart = 0;
    r->quoted = 0;
    r->marks = 0;
    r->markCount = 0;
    r->segmentStart = 0;
    r->eof = 0;
    r->limit = 0;
}

// Index of the first column named `name`, or -1.
int32_t FindColumn(const CsvHeader* h, const char* name, int32_t length) {
    for (int32_t c = 0; c < h->count; ++c) {
        // The lengths must agree before memcmp runs, so "ab" does not match "abc" and the
        // comparison stays inside both names.
        if (h->columns[c].length == length &&
            std::memcmp(h->line + h->columns[c].offset, name, static_cast<size_t>(length)) == 0)
            return c;
    }
    return -1;
}

// Stores column numbers in the items themselves, so it must run again for each new header. An item
// without a matching column gets -1, which iChgGroupItem turns into an empty value.
void MapColumns(const CsvHeader* h, AnalyzeFormulaInfo* info) {
    if (info == nullptr)
        return;
    if (info->group != nullptr) {
        for (int32_t i = 0; i < info->group->count; ++i) {
            GroupItemDef& item = info->group->items[i];
            item.column = FindColumn(h, item.ref, item.refLength);
        }
    }
    if (info->existing != nullptr) {
        for (int32_t i = 0; i < info->existing->count; ++i) {
            ExistingItem& item = info->existing->items[i];
            // An item without a name keeps the column it has.
            if (item.name != nullptr)
                item.column = FindColumn(h, item.name, item.nameLength);
        }
    }
}

int OpenEntry(CsvReader* r, const AnalyzeInFileEntry& e, QevaMsgContext* ctx) {
    if (e.standardInput) {
        r->fd = STDIN_FILENO; // descriptors are binary on this system: nothing to switch
        return QEVA_OK;
    }
    struct stat st;
    // The stat call comes first so that a missing file is reported as QEVA_ERR_SYSCALL, while a
    // file that exists but cannot be opened gives CSV_ERR_OPEN.
    if (stat(e.path, &st) != 0) {
        qevaSysCallErrMsg(ctx, r->fileKind, e.path, QEVA_SYS_STATI64, errno);
        ttlExprTrace(ctx, kModule, QEVA_ERR_SYSCALL, "_stati64 error", __LINE__);
        return QEVA_ERR_SYSCALL;
    }
    int fd = open(e.path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        qevaSysCallErrMsg(ctx, r->fileKind, e.path, QEVA_SYS_OPEN, errno);
        qevaAddErrTrace(ctx != nullptr ? ctx->errTrace : nullptr,
                        "[ERR][%d],The input file cannot be opened [%s],File[%s(%d)]\n", CSV_ERR_OPEN, e.path, kModule,
                        __LINE__);
        return CSV_ERR_OPEN;
    }
    r->fd = fd;
    return QEVA_OK;
}

void CloseEntry(CsvReader* r, QevaMsgContext* ctx) {
    // Standard input is left open. A failing close is reported but does not change the result of
    // the read.
    if (r->fd > STDIN_FILENO && close(r->fd) != 0)
        qevaSysCallErrMsg(ctx, r->fileKind, r->fileName, QEVA_SYS_CLOSE, errno);
    // Keeps ttlCsvReaderFree from closing the same number again, which could by then belong to
    // another file.
    r->fd = -1;
}

// A field table of `columns` columns in place of the reader's one. 0 or -3.
int MakeFieldTable(CsvReader* r, int32_t columns, QevaMsgContext* ctx) {
    auto* table = static_cast<CsvFieldTable*>(std::calloc(1, sizeof(CsvFieldTable)));
    // Zero columns still allocate one entry, since calloc may return null for a size of 0 and that
    // would pass for lack of memory.
    auto* fields =
        static_cast<CsvField*>(std::calloc(static_cast<size_t>(columns > 0 ? columns : 1), sizeof(CsvField)));
    // The reader's present table is untouched until both allocations have succeeded, so a failure
    // leaves it usable.
    if (table == nullptr || fields == nullptr) {
        std::free(table);
        std::free(fields);
        return ttlExprMemory(ctx, kModule, __LINE__);
    }
    table->count = columns;
    table->fields = fields;
    table->serial = ++r->tableSerial;
    // The counter wraps from 4294967295 to 0, and 0 is reserved for tables made elsewhere, so the
    // next number, 1, is taken instead.
    if (table->serial == 0)
        table->serial = ++r->tableSerial;
    if (r->fields != nullptr) {
        std::free(r->fields->fields);
        std::free(r->fields);
    }
    r->fields = table;
    return QEVA_OK;
}

// The records of the open file, chunk by chunk, up to its end.
int ReadRecords(CsvReader* r, AnalyzeFormulaInfo* info, const CsvConsumer* consumer, QevaMsgContext* ctx) {
    // The scanner runs before the first read because the chunk that held the title line may also
    // hold records. It also runs once more after the read that sets eof, and only then does the
    // loop end.
    for (;;) {
        int rc = ttlCSVRRunPmm(r, info, consumer, ctx);
        if (rc != 0)
            return rc;
        if (r->eof)
            break;
        // Tested before each further read, so a record that never ends cannot grow the partial
        // buffer without bound. Exactly 33554432 waiting bytes still pass.
        if (r->partial.used > CSV_MAX_RECORD_BYTES)
            return ttlCsvTooLong(r, ttlCsvShownRecord(r), r->recordStart + 1, ctx);
        rc = ttlCsvReadChunk(r, ctx);
        if (rc != 0)
            return rc;
    }
    return QEVA_OK;
}

// One entry of the input list, from opening to the last record.
int ReadEntry(CsvReader* r, const AnalyzeInFileEntry& e, AnalyzeFormulaInfo* info, const CsvConsumer* consumer,
              QevaMsgContext* ctx) {
    // An entry with its own title line drops the columns of the entry before it. The others reuse
    // the table in place, so an entry that supplies columns must come earlier in the list.
    if (e.commaFlag) {
        FreeColumns(r);
        int rc = ttlAnalyzeHeader(r, ctx);
        if (rc != 0)
            return rc;
        MapColumns(r->header, info);
        rc = ttlGetCsvr(r, ctx);
        if (rc != 0)
            return rc;
        // Decides whether a wrong field count is reported with the schema's name or with the
        // file's alone.
        r->fromSchema = 0;
    } else {
        if (r->fields == nullptr)
            return qevaInternalErrMsg(ctx, kModule, __LINE__);
        r->fromSchema = 1;
    }
    return ReadRecords(r, info, consumer, ctx);
}

} // namespace

extern "C" {

int ttlCsvReaderInit(CsvReader* reader, AnalyzeContext* context, QevaMemReserv** pool, QevaMsgContext* ctx) {
    // Overwrites every pointer without freeing, so a reader in use must go through
    // ttlCsvReaderFree first. The zeroed pointers are also what lets that function clean up after
    // a failure halfway through.
    std::memset(reader, 0, sizeof *reader);
    reader->context = context;
    reader->fd = -1;
    // The extra byte holds the NUL that ttlCsvReadChunk writes after a full chunk, at index 32768.
    reader->readBuffer = static_cast<char*>(std::malloc(CSV_READ_SIZE + 1));
    reader->partial.bytes = static_cast<char*>(std::malloc(CSV_FIELD_BUFFER_SIZE));
    if (reader->readBuffer == nullptr || reader->partial.bytes == nullptr) {
        ttlCsvReaderFree(reader);
        return ttlExprMemory(ctx, kModule, __LINE__);
    }
    reader->readBuffer[0] = '\0';
    reader->partial.capacity = CSV_FIELD_BUFFER_SIZE;
    reader->partial.allocated = CSV_FIELD_BUFFER_SIZE;
    reader->partial.bytes[0] = '\0';
    int rc = ttlMakeCsvAutomaton(&reader->automaton, context->charCode, pool, ctx);
    if (rc != 0) {
        ttlCsvReaderFree(reader);
        return rc;
    }
    reader->state = reader->automaton.states[CSV_ST_START];
    return QEVA_OK;
}

// Accepts null and a reader that is only partly set up, and may be called twice, since each
// pointer is cleared after its release.
void ttlCsvReaderFree(CsvReader* reader) {
    if (reader == nullptr)
        return;
    if (reader->fd > STDIN_FILENO)
        close(reader->fd);
    reader->fd = -1;
    FreeColumns(reader);
    std::free(reader->readBuffer);
    reader->readBuffer = nullptr;
    std::free(reader->partial.bytes);
    reader->partial = CsvPartial{};
    std::free(reader->values);
    reader->values = nullptr;
    reader->valueCapacity = 0;
}

int ttlAnalyzeRecord(CsvReader* reader, AnalyzeFormulaInfo* info, const CsvConsumer* consumer, QevaMsgContext* ctx) {
    const AnalyzeInFileList* list = reader->context->inFiles;
    if (list == nullptr)
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    reader->schemaPath = nullptr;
    int rc = QEVA_OK;
    for (int32_t i = 0; i < list->count && rc == 0; ++i) {
        const AnalyzeInFileEntry& e = list->entries[i];
        // Must come before the entry is opened and read: the scan position, partial bytes and eof
        // flag of the previous file would otherwise carry over.
        ResetFile(reader);
        reader->fileName = e.standardInput ? kStandardInput : e.path;
        reader->isSchema = e.kind == ANALYZE_ENTRY_SCHEMA;
        reader->fileKind = reader->isSchema ? QEVA_FILE_SCHEMA : QEVA_FILE_INPUT;
        rc = OpenEntry(reader, e, ctx);
        if (rc != 0)
            break;
        rc = ReadEntry(reader, e, info, consumer, ctx);
        // Closes the file whether or not reading succeeded. The check that follows has no
        // descriptor and works on what the reader still holds.
        CloseEntry(reader, ctx);
        if (rc == 0)
            rc = ttlAnalyzeCheck(reader, info, consumer, ctx);
        // Set only after the schema has been read, for the messages about the files that follow
        // it. The path is borrowed from the input list.
        if (reader->isSchema)
            reader->schemaPath = e.path;
    }
    // Only the columns go. The buffers and automaton stay for further reads with the same reader.
    FreeColumns(reader);
    return rc;
}

int ttlCsvReadBucket(CsvReader* reader, const char* path, int32_t columns, AnalyzeFormulaInfo* info,
                     const CsvConsumer* consumer, QevaMsgContext* ctx) {
    ResetFile(reader);
    reader->fileName = path;
    reader->fileKind = QEVA_FILE_TEMPORARY;
    reader->isSchema = 0;
    reader->fromSchema = 0;
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        qevaSysCallErrMsg(ctx, QEVA_FILE_TEMPORARY, path, QEVA_SYS_OPEN, errno);
        ttlExprTrace(ctx, kModule, CSV_ERR_WORK_FILE, "It failed in making the work file", __LINE__);
        return CSV_ERR_WORK_FILE;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        qevaSysCallErrMsg(ctx, QEVA_FILE_TEMPORARY, path, QEVA_SYS_STATI64, errno);
        close(fd);
        return QEVA_ERR_SYSCALL;
    }
    // The descriptor is not yet in the reader, so this return and the one above close it
    // themselves. The reader's columns are still untouched here.
    if (st.st_size == 0) {
        close(fd);
        ttlExprTrace(ctx, kModule, CSV_BUCKET_EMPTY, "The size of the bucket is 0", __LINE__);
        return CSV_BUCKET_EMPTY;
    }
    reader->fd = fd;
    FreeColumns(reader);
    // A bucket file has no title line, so the column count comes from the caller and the reader
    // has no header during this read.
    int rc = MakeFieldTable(reader, columns, ctx);
    if (rc != 0) {
        CloseEntry(reader, ctx);
        return rc;
    }
    rc = ReadRecords(reader, info, consumer, ctx);
    CloseEntry(reader, ctx);
    if (rc == 0)
        rc = ttlAnalyzeCheck(reader, info, consumer, ctx);
    FreeColumns(reader);
    return rc;
}

int ttlCsvOpenPieces(CsvReader* reader, AnalyzeFormulaInfo* info, int64_t* dataStart, QevaMsgContext* ctx) {
    const AnalyzeInFileList* list = reader->context->inFiles;
    // Pieces are reached by seeking and take their columns from the file's own title line, which
    // rules out standard input, longer lists and entries without that line.
    if (list == nullptr || list->count != 1 || list->entries[0].standardInput || !list->entries[0].commaFlag)
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    const AnalyzeInFileEntry& e = list->entries[0];
    ResetFile(reader);
    reader->schemaPath = nullptr;
    reader->fileName = e.path;
    reader->isSchema = 0;
    reader->fileKind = QEVA_FILE_INPUT;
    int rc = OpenEntry(reader, e, ctx);
    if (rc != 0)
        return rc;
    FreeColumns(reader);
    rc = ttlAnalyzeHeader(reader, ctx);
    if (rc != 0)
        return rc;
    MapColumns(reader->header, info);
    rc = ttlGetCsvr(reader, ctx);
    if (rc != 0)
        return rc;
    reader->fromSchema = 0;
    // The flag is set here only when the title line had to be completed with an added line end.
    // Those bytes are not in the file, so the sum below would be no valid offset.
    if (reader->eof)
        return CSV_BUCKET_EMPTY;
    *dataStart = reader->bufferOffset + reader->position;
    return QEVA_OK;
}

int ttlCsvStartPiece(CsvReader* reader, const CsvReader* first, int64_t start, int32_t startState,
                     QevaMsgContext* ctx) {
    ResetFile(reader);
    reader->schemaPath = nullptr;
    reader->fileName = first->fileName;
    reader->isSchema = 0;
    reader->fileKind = QEVA_FILE_INPUT;
    reader->fromSchema = 0;
    FreeColumns(reader);
    const CsvHeader* from = first->header;
    if (from == nullptr || startState < 0 || startState >= CSV_STATE_COUNT)
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    // The title line and columns as the first piece has them, so that the figures agree.
    auto* header = static_cast<CsvHeader*>(std::calloc(1, sizeof(CsvHeader)));
    if (header == nullptr)
        return ttlExprMemory(ctx, kModule, __LINE__);
    // Attached before its parts are allocated, so that a failure below leaves them to FreeColumns.
    reader->header = header;
    header->line = static_cast<char*>(std::malloc(static_cast<size_t>(from->lineLength) + 1));
    header->columns = static_cast<CsvColumn*>(
        std::calloc(static_cast<size_t>(from->capacity > 0 ? from->capacity : 1), sizeof(CsvColumn)));
    if (header->line == nullptr || header->columns == nullptr)
        return ttlExprMemory(ctx, kModule, __LINE__);
    // Copies the NUL after the line as well, so the source line must have one.
    std::memcpy(header->line, from->line, static_cast<size_t>(from->lineLength) + 1);
    header->lineLength = from->lineLength;
    header->capacity = from->capacity;
    header->count = from->count;
    std::memcpy(header->columns, from->columns, sizeof(CsvColumn) * static_cast<size_t>(from->count));
    int rc = ttlGetCsvr(reader, ctx);
    if (rc != 0)
        return rc;
    int fd = open(reader->fileName, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        qevaSysCallErrMsg(ctx, reader->fileKind, reader->fileName, QEVA_SYS_OPEN, errno);
        return CSV_ERR_OPEN;
    }
    reader->fd = fd;
    // Rounds down to a chunk boundary: start 70000 gives 65536, and the scan then begins at
    // position 4464 of that chunk.
    const int64_t aligned = start / CSV_READ_SIZE * CSV_READ_SIZE;
    if (lseek(fd, static_cast<off_t>(aligned), SEEK_SET) != static_cast<off_t>(aligned)) {
        qevaSysCallErrMsg(ctx, reader->fileKind, reader->fileName, QEVA_SYS_READ, errno);
        return QEVA_ERR_SYSCALL;
    }
    // ttlCsvReadChunk adds the old read length to this offset. ResetFile has set that length to 0,
    // so the offset stays at the boundary.
    reader->bufferOffset = aligned;
    rc = ttlCsvReadChunk(reader, ctx);
    if (rc != 0)
        return rc;
    if (reader->bufferOffset + reader->readLength < start)
        return CSV_PIECE_MISALIGNED; // the file has shrunk since its cut
    reader->position = static_cast<int32_t>(start - aligned);
    // The bytes before the start belong to the previous piece and must not be saved as part of
    // this record.
    reader->segmentStart = reader->position;
    reader->recordStart = start;
    reader->state = reader->automaton.states[startState];
    return QEVA_OK;
}

int ttlCsvReadPiece(CsvReader* reader, int64_t end, int32_t last, AnalyzeFormulaInfo* info,
                    const CsvConsumer* consumer, int32_t* endState, QevaMsgContext* ctx) {
    // Stops later reads at the end of the piece. The first chunk was read by ttlCsvStartPiece
    // without a limit and is cut below.
    reader->limit = end;
    if (reader->bufferOffset + reader->readLength > end) {
        // For a chunk at 65536 with 32768 bytes and an end of 80000, 14464 bytes remain. If the
        // scan position lies beyond that, the piece ends before it starts.
        reader->readLength = static_cast<int32_t>(end - reader->bufferOffset);
        if (reader->readLength < reader->position)
            return CSV_PIECE_MISALIGNED;
        reader->readBuffer[reader->readLength] = '\0';
    }
    int rc = ReadRecords(reader, info, consumer, ctx);
    CloseEntry(reader, ctx);
    if (rc != 0)
        return rc;
    // The last piece may end in an unfinished record, which the check completes. endState is not
    // set on this path.
    if (last)
        return ttlAnalyzeCheck(reader, info, consumer, ctx);
    const int32_t id = reader->state->id;
    *endState = id;
    // The next piece was started on the assumption that a record begins at its offset. A state
    // inside a record or a line end, waiting bytes, or a stop short of the end contradicts that,
    // and the caller learns it from the code.
    if ((id != CSV_ST_START && id != CSV_ST_LINE_FEED) || reader->partial.used != 0 ||
        reader->bufferOffset + reader->readLength != end)
        return CSV_PIECE_MISALIGNED;
    return QEVA_OK;
}

int ttlGetCsvr(CsvReader* reader, QevaMsgContext* ctx) {
    return MakeFieldTable(reader, reader->header != nullptr ? reader->header->count : 0, ctx);
}

int ttlCsvReadChunk(CsvReader* reader, QevaMsgContext* ctx) {
    // Advances by the old length before it is cleared. The old chunk is then overwritten, so a
    // scanner must have saved any bytes of an open record in the partial buffer before this call.
    reader->bufferOffset += reader->readLength;
    reader->readLength = 0;
    reader->position = 0;
    reader->segmentStart = 0;
    size_t want = CSV_READ_SIZE;
    // With a limit of 100000 and an offset of 98304, only 1696 bytes are asked for. At the limit
    // nothing is read, n stays 0 and eof is set, so a piece ends just as a file does.
    if (reader->limit > 0) {
        const int64_t left = reader->limit - reader->bufferOffset;
        want = left <= 0 ? 0 : left < CSV_READ_SIZE ? static_cast<size_t>(left) : size_t{CSV_READ_SIZE};
    }
    ssize_t n = 0;
    // A read interrupted by a signal before any data arrived is repeated, not reported.
    do {
        n = want > 0 ? read(reader->fd, reader->readBuffer, want) : 0;
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        qevaSysCallErrMsg(ctx, reader->fileKind, reader->fileName, QEVA_SYS_READ, errno);
        ttlExprTrace(ctx, kModule, QEVA_ERR_SYSCALL, "read error", __LINE__);
        return QEVA_ERR_SYSCALL;
    }
    reader->readLength = static_cast<int32_t>(n);
    reader->readBuffer[n] = '\0';
    // Only 0 bytes mean the end. A short read, as from a pipe, is an ordinary chunk.
    if (n == 0)
        reader->eof = 1;
    return QEVA_OK;
}

// Adds up nominal sizes, not the real allocations. With a partial capacity of 1024, three columns,
// a header line of 5 bytes and a header capacity of 10, the sum is 33793 + 96 + 86 = 33975.
void ttlCsvSetMemMax(CsvReader* reader) {
    int64_t bytes = CSV_READ_SIZE + 1 + reader->partial.capacity;
    if (reader->fields != nullptr)
        bytes += kFieldTableHead + kFieldFigure * static_cast<int64_t>(reader->fields->count);
    if (reader->header != nullptr)
        bytes += reader->header->lineLength + 1 + kColumnFigure * static_cast<int64_t>(reader->header->capacity);
    if (bytes > reader->memMax)
        reader->memMax = bytes;
}

int64_t ttlCsvShownRecord(const CsvReader* reader) {
    return reader->recordNumber + 1;
}

int ttlCsvCountError(CsvReader* reader, QevaMsgContext* ctx) {
    int64_t shown = ttlCsvShownRecord(reader);
    // With a schema both files are named, because either may be the one with the wrong number of
    // columns.
    if (reader->fromSchema) {
        QevaLibLo_SetMessage(ctx, "04006", 4, reader->schemaPath != nullptr ? reader->schemaPath : "", reader->fileName,
                             shown, qevaEngineName(ctx));
    } else {
        QevaLibLo_SetMessage(ctx, "04005", 3, reader->fileName, shown, qevaEngineName(ctx));
    }
    ttlExprTrace(ctx, kModule, CSV_ERR_DEFECTIVE, "The number of items does not match", __LINE__);
    return CSV_ERR_DEFECTIVE;
}

int ttlCsvTooLong(CsvReader* reader, int64_t recordNumber, int64_t start, QevaMsgContext* ctx) {
    QevaLibLo_SetMessage(ctx, "04004", 5, reader->fileName, recordNumber, start, "CSV", qevaEngineName(ctx));
    ttlExprTrace(ctx, kModule, CSV_ERR_TOO_LONG, "The size of a record is over", __LINE__);
    return CSV_ERR_TOO_LONG;
}

int iChgGroupItem(CsvReader* reader, const GroupDef* group, const CsvFieldTable* fields, GroupKeyRecord** key,
                  QevaMsgContext* ctx) {
    // Only the group items' entries are read: setting them one by one is far cheaper per record
    // than clearing the whole array.
    GroupValue values[ANALYZE_MAX_GROUP_ITEMS];
    int32_t items = group != nullptr ? group->count : 0;
    for (int32_t i = 0; i < items && i < ANALYZE_MAX_GROUP_ITEMS; ++i) {
        int32_t column = group->items[i].column;
        // Catches the -1 of an unmatched item, which becomes a null text of length 0.
        if (column >= 0 && column < fields->count) {
            const CsvField& f = fields->fields[column];
            values[i] = GroupValue{fields->text + f.offset, f.length, f.marks, f.markCount};
        } else {
            values[i] = GroupValue{nullptr, 0, 0, 0};
        }
    }
    // The grouping tree keeps no view either: it copies what it keeps when it makes a leaf (q_mkr's
    // Leaf), in the in-memory run and in the per-bucket pass alike.
    if (iViewGroupItemValues(group, values, &reader->keyView)) {
        *key = &reader->keyView;
        return QEVA_OK;
    }
    GroupRecordOrigin origin{reader->fileName, ttlCsvShownRecord(reader)};
    return iChgGroupItemValues(group, values, reader->context->charCode, &origin, key, ctx);
}

} // extern "C"
