// CSV readers of the join: masters into the key index, the journal into result lines (see
// rplJoinRead.h).
#include "rplsrc/com/rplJoinRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "anasrc/com/t_make_pmm.h"
#include "qevasrc/com/qevaBuf.h"
#include "qevasrc/com/qevaLibMsg.h"
#include "qevasrc/com/qevaReturnCode.h"
#include "rplsrc/com/rplJoin.h"
#include "rplsrc/com/rplReserv.h"

namespace {

constexpr const char* kModule = "..\\rplsrc\\com\\rplJoin";
constexpr const char* kStandardInput = "(standard input)";
constexpr int32_t kKindMaster = 2;
constexpr int32_t kKindJournal = 3;

// File modes of one read.
enum { kModeSchema = 0, kModeWithSchema = 1, kModeWithHeader = 2 };

// Holds an offset, not a pointer: the record text can move from the read buffer into `partial`,
// and `partial` can move when it grows.
struct Field {
    int32_t offset; // in the record text
    int32_t length;
    uint32_t flags;
    int32_t specials;
};

// The bytes of a record that spans read blocks.
struct Partial {
    char* bytes = nullptr;
    int64_t used = 0;
    int64_t capacity = 0;
};

// State of reading the journal or one master through its files. AnalyzeFile resets the per-file
// part and StartRecord the per-record part. Columns found in a schema stay for the data files
// after it, and ResetRecord renews the value slots.
struct Reader {
    ReplaceContext* c = nullptr;
    JoinWork* w = nullptr;
    bool journal = false;
    int32_t master = 0;
    const JoinFileDef* file = nullptr;
    const JoinItemList* list = nullptr;
    int32_t itemCount = 0;
    // Columns: from the schema, or from the header of the data file being read.
    int32_t columnCount = 0;
    std::vector<std::vector<int32_t>> columnItems; // column -> items of that column name
    std::vector<Field> fields;
    std::vector<Field> names; // header scan: the column names so far
    // The file being read.
    int32_t mode = kModeWithHeader;
    bool inHeader = false;
    // Borrowed from the path string. FileTrace still prints it after AnalyzeFile has returned, so
    // the paths have to outlive the read.
    const char* fileName = "";
    int32_t fileKind = QEVA_FILE_JOURNAL;
    int fd = -1;
    char* buffer = nullptr; // RPL_READ_SIZE bytes and a NUL
    int32_t readLength = 0;
    int32_t position = 0;
    int64_t bufferOffset = 0;
    bool anyByte = false;
    CsvState* state = nullptr;
    // The record being scanned.
    Partial partial;
    int64_t recordStart = 0;
    int32_t segmentStart = 0; // read-buffer index where the record's bytes not yet in `partial` begin
    int32_t fieldStart = 0;
    int32_t quoted = 0;
    uint32_t flags = 0;
    int32_t specials = 0;
    int32_t fieldCount = 0;
    int32_t recordNumber = 0;
    JoinSlots values = nullptr;

    // Frees the two heap blocks that the Reader owns. A copied Reader would free them twice, so
    // the helpers take a pointer.
    ~Reader() {
        std::free(buffer);
        std::free(partial.bytes);
    }
};

QevaMsgContext* Msg(Reader* r) {
    return &r->c->msg;
}
const char* Engine(Reader* r) {
    return qevaEngineName(&r->c->msg);
}
// Returns the code it was given, so a caller can trace and return in one statement. The line is a
// parameter because __LINE__ in here would give this function's own line.
int Trace(Reader* r, int code, const char* text, int line) {
    qevaAddErrTrace(r->c->msg.errTrace, "[ERR][%d],%s,File[%s(%d)]\n", code, text, kModule, line);
    return code;
}

// Adds bytes to the gathered record and puts a NUL behind them. The capacity doubles until all
// fits, so a need of three times the capacity quadruples it. With length 0 it still makes sure
// that the buffer exists and is terminated.
int AppendPartial(Reader* r, const char* bytes, int64_t length) {
    Partial& p = r->partial;
    if (p.used + length + 1 > p.capacity) {
        int64_t capacity = p.capacity > 0 ? p.capacity : int64_t{RPL_KEY_STEP};
        while (capacity < p.used + length + 1)
            capacity *= 2;
        auto* grown = static_cast<char*>(std::realloc(p.bytes, static_cast<size_t>(capacity)));
        if (grown == nullptr)
            return qevaMemoryShortMsg(Msg(r), "realloc", errno, kModule, __LINE__);
        p.bytes = grown;
        p.capacity = capacity;
    }
    if (length > 0)
        std::memcpy(p.bytes + p.used, bytes, static_cast<size_t>(length));
    p.used += length;
    p.bytes[p.used] = '\0';
    return 0;
}

// Offset in the record text of read-buffer index i.
int32_t Rel(const Reader* r, int32_t i) {
    // With 100 bytes gathered and segmentStart 0, buffer index 5 is offset 105 of the record text.
    // Quotes cut from doubled quotes are not counted.
    return static_cast<int32_t>(r->partial.used + (i - r->segmentStart));
}

void ResetField(Reader* r) {
    r->quoted = 0;
    r->flags = 0;
    r->specials = 0;
}

// Begins a record at buffer index `next`. The gathered text is dropped by setting its length to 0
// and its memory is reused, so whoever needs the old text has to be done before this call.
void StartRecord(Reader* r, int32_t next) {
    r->recordStart = r->bufferOffset + next;
    r->segmentStart = next;
    r->fieldStart = 0;
    r->fieldCount = 0;
    r->partial.used = 0;
    r->names.clear();
    ResetField(r);
}

// For "ab",c the first field starts at 1 and the comma stands at 4: 4 - 1, less 1 for the closing
// quote, gives length 2.
Field EndField(Reader* r, int32_t end) {
    int32_t length = end - r->fieldStart - (r->quoted ? 1 : 0);
    Field f{r->fieldStart, length < 0 ? 0 : length, r->flags, r->specials};
    ResetField(r);
    return f;
}

int CountError(Reader* r) {
    if (r->file->schemaFlag) {
        QevaLibLo_SetMessage(Msg(r), "04006", 4, r->file->schemaPath.c_str(), r->fileName, r->recordNumber, Engine(r));
    } else {
        QevaLibLo_SetMessage(Msg(r), "04005", 3, r->fileName, r->recordNumber, Engine(r));
    }
    return Trace(r, RPL_ERR_DEFECT, "The number of items does not match", __LINE__);
}

int TooLong(Reader* r) {
    QevaLibLo_SetMessage(Msg(r), "04004", 5, r->fileName, r->recordNumber, r->recordStart, "CSV", Engine(r));
    return Trace(r, RPL_ERR_RECORD_SIZE, "The size of a record is over", __LINE__);
}

// Counts the field before storing it. With three columns, a third field that is not the last fails
// at once, which also keeps the index into `fields` in range; a last field fails unless it is the
// third.
int StoreField(Reader* r, int32_t end, bool last) {
    const int32_t count = ++r->fieldCount;
    if (last ? count != r->columnCount : count >= r->columnCount)
        return CountError(r);
    r->fields[static_cast<size_t>(count - 1)] = EndField(r, end);
    return 0;
}

// The record text: the gathered bytes and `tail` (the rest in the read buffer).
int RecordText(Reader* r, const char* tail, int32_t tailLength, const char** text, int32_t* length) {
    if (r->partial.used == 0) {
        *text = tail;
        *length = tailLength;
        // The record lies whole in one read block and is used in place, without a copy. Such a
        // text is not terminated and lasts only until the next read.
        return 0;
    }
    int rc = AppendPartial(r, tail, tailLength);
    *text = r->partial.bytes;
    *length = static_cast<int32_t>(r->partial.used);
    return rc;
}

// Fresh value slots for the next record, from the record pool.
int NewSlots(Reader* r) {
    const int64_t size = static_cast<int64_t>(sizeof(JoinValue*)) * (r->itemCount > 0 ? r->itemCount : 1);
    r->values = static_cast<JoinSlots>(rplPoolPiece(r->w->recordPool, size, r->c));
    if (r->values == nullptr)
        return QEVA_ERR_MEMORY;
    // Items that no column supplies keep this null, which is how later steps can tell a missing
    // value from an empty one.
    std::memset(r->values, 0, static_cast<size_t>(size));
    return 0;
}

// The slots live in the pool that is emptied here, so the old r->values is invalid after the reset
// and the two steps belong together.
int ResetRecord(Reader* r) {
    int rc = rplMemReservReset(r->w->recordPool, Msg(r));
    return rc != 0 ? rc : NewSlots(r);
}

// Puts the struct and its text into one pool piece, the text straight behind the struct: a field
// of 5 bytes takes sizeof(JoinValue) + 6 with the NUL. A value is not freed singly; it lasts as
// long as the content of its pool.
JoinValue* NewValue(QevaMemReserv* pool, const char* text, const Field& f, ReplaceContext* c) {
    auto* piece = static_cast<char*>(rplPoolPiece(pool, static_cast<int64_t>(sizeof(JoinValue)) + f.length + 1, c));
    if (piece == nullptr)
        return nullptr;
    auto* v = reinterpret_cast<JoinValue*>(piece);
    v->text = piece + sizeof(JoinValue);
    std::memcpy(v->text, text + f.offset, static_cast<size_t>(f.length));
    v->text[f.length] = '\0';
    v->length = f.length;
    v->escapeFlags = f.flags;
    v->specialCount = f.specials;
    return v;
}

int ProcessMasterRecord(Reader* r) {
    ReplaceContext* c = r->c;
    const JoinCondDef& cond = c->settings.conditions[static_cast<size_t>(r->master)];
    int rc = rplGetJoinSigmaKey(cond.right, r->values, c);
    // A record goes into the index only if its key is not empty and this master supplies an output
    // item. Others are passed over without an error.
    if (rc == 0 && c->work->key.length > 0 && !r->w->masters[static_cast<size_t>(r->master)].pairs.empty()) {
        JoinMasterRecord* record = rplGetJoinSigmaOutput(r->master, r->values, c);
        rc = record != nullptr ? rplJoinMakeGoTo(record, c) : QEVA_ERR_MEMORY;
    }
    return rc;
}

int ProcessJournalRecord(Reader* r) {
    ReplaceContext* c = r->c;
    int rc = rplJnlGetRec(r->values, r->itemCount, c);
    if (rc == 0)
        rc = rplJoinMain(c);
    if (rc == 0)
        rc = rplWriteJoinResultFile(c, static_cast<int32_t>(c->settings.outputNames.size()), &r->w->rows);
    // Runs after a failure too, so rows built before the error do not stay behind.
    rplJoinClearRows(c);
    return rc;
}

// One complete record: its values into the slots, then the master or journal processing.
int CompleteRecord(Reader* r, const char* tail, int32_t tailLength) {
    const char* text = nullptr;
    int32_t length = 0;
    int rc = RecordText(r, tail, tailLength, &text, &length);
    if (rc != 0)
        return rc;
    const std::vector<JoinItemDef>& items = r->list->items;
    for (int32_t col = 0; col < r->columnCount; ++col) {
        for (int32_t item : r->columnItems[static_cast<size_t>(col)]) {
            if (r->values[item] != nullptr)
                continue;
            // ResetRecord empties recordPool after each completed record, so what is needed longer
            // must not lie there. Journal values and a master's items of usage 1 do; a master's
            // other items go to outputPool, which this reader does not reset.
            QevaMemReserv* pool =
                !r->journal && items[static_cast<size_t>(item)].usage != 1 ? r->w->outputPool : r->w->recordPool;
            r->values[item] = NewValue(pool, text, r->fields[static_cast<size_t>(col)], r->c);
            if (r->values[item] == nullptr)
                return QEVA_ERR_MEMORY;
        }
    }
    rc = r->journal ? ProcessJournalRecord(r) : ProcessMasterRecord(r);
    if (rc == 0)
        rc = ResetRecord(r);
    // Stops at INT32_MAX instead of overflowing; in this reader the number serves messages only.
    if (rc == 0 && r->recordNumber < INT32_MAX)
        ++r->recordNumber;
    return rc;
}

// The header line is complete: column names, the check for a name used twice, and the mapping
// of columns to items (only items the run uses get values).
int FinishHeader(Reader* r, const char* tail, int32_t tailLength) {
    const char* text = nullptr;
    int32_t length = 0;
    int rc = RecordText(r, tail, tailLength, &text, &length);
    if (rc != 0)
        return rc;
    std::vector<std::string> names;
    names.reserve(r->names.size());
    for (const Field& f : r->names)
        names.emplace_back(text + f.offset, static_cast<size_t>(f.length));
    // Compares the names pair by pair and reports the first match with positions from 1: for a,b,a
    // the message gets 1 and 3. Two empty names count as equal as well.
    for (size_t i = 0; i < names.size(); ++i) {
        for (size_t k = i + 1; k < names.size(); ++k) {
            if (names[i] == names[k]) {
                QevaLibLo_SetMessage(Msg(r), "04010", 4, r->fileName, static_cast<int>(i + 1), static_cast<int>(k + 1),
                                     Engine(r));
                return Trace(r, RPL_ERR_DEFECT, "The same item name is used in a file", __LINE__);
            }
        }
    }
    r->columnCount = static_cast<int32_t>(names.size());
    r->columnItems.assign(names.size(), {});
    r->fields.assign(names.size(), Field{});
    for (size_t col = 0; col < names.size(); ++col) {
        // One column can feed several items, and an item of usage 0 gets no column and so no
        // value. StoreField and CompleteRecord rely on `fields` and `columnItems` having one entry
        // per column.
        for (int32_t item = 0; item < r->itemCount; ++item) {
            const JoinItemDef& def = r->list->items[static_cast<size_t>(item)];
            if (def.usage != 0 && def.path == names[col])
                r->columnItems[col].push_back(item);
        }
    }
    r->names.clear();
    return 0;
}

int SyntaxError(Reader* r, int32_t i) {
    // Counted from 1 in raw file bytes: a record that starts at offset 10 with the bad byte at 12
    // gives position 3.
    const int64_t position = r->bufferOffset + i - r->recordStart + 1;
    QevaLibLo_SetMessage(Msg(r), "04000", 5, r->fileName, r->recordNumber, position, "CSV", Engine(r));
    return Trace(r, RPL_ERR_DEFECT, "A syntax error occurred", __LINE__);
}

// Follows the automaton over the read buffer from the scan position. In a schema file it stops
// after the name line and returns 1 (the position follows the line end). 0 when the buffer is
// used up (the unfinished record waits in `partial`); negative on a defect.
int Scan(Reader* r) {
    const auto* buf = reinterpret_cast<const unsigned char*>(r->buffer);
    const int32_t n = r->readLength;
    CsvState* s = r->state;
    for (int32_t i = r->position; i < n; ++i) {
        s = s->next[buf[i]];
        const CsvOutput* out = s->output;
        if (out == nullptr)
            continue;
        // Stored before the early returns below, because CheckSchemaRest looks at this state after
        // a return of 1.
        r->state = s;
        int rc = 0;
        switch (out->code) {
        case CSV_OUT_RECORD_START:
            StartRecord(r, i + 1);
            break;
        case CSV_OUT_QUOTED_FIELD:
            r->fieldStart = Rel(r, i) + 1;
            r->quoted = 1;
            break;
        case CSV_OUT_FIELD_END: {
            const int32_t end = Rel(r, i);
            if (r->inHeader)
                r->names.push_back(EndField(r, end));
            else
                rc = StoreField(r, end, false);
            r->fieldStart = end + 1;
            break;
        }
        case CSV_OUT_RECORD_END: {
            if (r->bufferOffset + i - r->recordStart > RPL_MAX_RECORD)
                return TooLong(r);
            const int32_t end = Rel(r, i);
            const char* tail = r->buffer + r->segmentStart;
            const int32_t tailLength = i - r->segmentStart;
            if (r->inHeader) {
                r->names.push_back(EndField(r, end));
                rc = FinishHeader(r, tail, tailLength);
                if (rc != 0)
                    return rc;
                r->inHeader = false;
                r->recordNumber = 1;
                StartRecord(r, i + 1);
                // A schema leaves the bytes behind its name line to CheckSchemaRest. With a header
                // in a data file the loop goes on in the same buffer, now storing fields.
                if (r->mode == kModeSchema) {
                    r->position = i + 1;
                    return 1;
                }
                break;
            }
            rc = StoreField(r, end, true);
            if (rc == 0)
                rc = CompleteRecord(r, tail, tailLength);
            // The record's text may go only now: CompleteRecord reads it through the offsets in
            // `fields` and copies the values into the pools.
            StartRecord(r, i + 1);
            break;
        }
        case CSV_OUT_SYNTAX_ERROR:
            return SyntaxError(r, i);
        case CSV_OUT_SPECIAL:
            r->flags |= static_cast<uint32_t>(out->word2);
            ++r->specials;
            // For "a""b" the mark comes at byte 3: bytes 0 to 2 are gathered and the segment goes
            // on at 4. The field's end at byte 6 is then offset 3 + 2 = 5, and 5 - 1 - 1 gives the
            // three bytes a"b.
            if (out->word1 == 1) {
                // A doubled quote: keep one quote of the two.
                rc = AppendPartial(r, r->buffer + r->segmentStart, i - r->segmentStart);
                r->segmentStart = i + 1;
            }
            break;
        default:
            return qevaInternalErrMsg(Msg(r), kModule, __LINE__);
        }
        if (rc != 0)
            return rc;
    }
    r->state = s;
    // An unfinished record is measured as well, so one without an end stops here instead of being
    // gathered up to the end of the file.
    if (r->bufferOffset + n - r->recordStart > RPL_MAX_RECORD)
        return TooLong(r);
    // The next read overwrites the buffer, so the rest of the record moves to `partial`. With
    // segmentStart back at 0, Rel continues the same offsets in the next block.
    int rc = AppendPartial(r, r->buffer + r->segmentStart, n - r->segmentStart);
    r->segmentStart = 0;
    r->position = n;
    return rc;
}

int ReadBlock(Reader* r) {
    // readLength is still that of the previous block, so this has to come before the read. After
    // blocks of 4096 and 100 bytes the third begins at file offset 4196.
    r->bufferOffset += r->readLength;
    r->position = 0;
    for (;;) {
        ssize_t got = read(r->fd, r->buffer, RPL_READ_SIZE);
        if (got >= 0) {
            r->readLength = static_cast<int32_t>(got);
            r->buffer[got] = '\0';
            if (got > 0)
                r->anyByte = true;
            return 0;
        }
        if (errno != EINTR)
            break;
    }
    const int saved = errno;
    r->readLength = 0;
    qevaSysCallErrMsg(Msg(r), r->fileKind, r->fileName, QEVA_SYS_READ, saved);
    return Trace(r, QEVA_ERR_SYSCALL, "System call error.FuncName[read]", __LINE__);
}

bool AtRecordBoundary(const Reader* r) {
    const int32_t id = r->state->id;
    return id == CSV_ST_START || id == CSV_ST_CARRIAGE_RETURN || id == CSV_ST_LINE_FEED;
}

int OpenQuoteAtEnd(Reader* r) {
    QevaLibLo_SetMessage(Msg(r), "04001", 6, r->fileName, r->recordNumber, r->recordStart, "double quote", "CSV",
                         Engine(r));
    return Trace(r, RPL_ERR_DEFECT, "Unexpected EOF has been detected", __LINE__);
}

// End of file: a last line without a line end is completed like one with it.
int SelectSrhCheck(Reader* r) {
    if (AtRecordBoundary(r) && r->partial.used == 0)
        return 0;
    // `quoted` stays set until the field ends, so only the state tells whether the closing quote
    // has been seen.
    if (r->quoted && r->state->id != CSV_ST_AFTER_QUOTE)
        return OpenQuoteAtEnd(r);
    // Scan has moved the whole last line to `partial`, so its length is the end of the last field
    // and the tail is empty. With a,b the field starts at 2 and ends at 3; with a, it starts and
    // ends at 2 and is empty.
    const auto end = static_cast<int32_t>(r->partial.used);
    r->segmentStart = 0;
    if (r->inHeader) {
        r->names.push_back(EndField(r, end));
        int rc = FinishHeader(r, r->buffer, 0);
        r->inHeader = false;
        r->recordNumber = 1;
        return rc;
    }
    int rc = StoreField(r, end, true);
    return rc != 0 ? rc : CompleteRecord(r, r->buffer, 0);
}

// A schema holds nothing after its name line but that line's end.
int CheckSchemaRest(Reader* r) {
    bool skipLineFeed = r->state->id == CSV_ST_CARRIAGE_RETURN;
    for (;;) {
        for (; r->position < r->readLength; ++r->position) {
            if (skipLineFeed && r->buffer[r->position] == '\n') {
                skipLineFeed = false;
                continue;
            }
            // A byte that gets here is an error whatever it is, a blank line as much as text.
            QevaLibLo_SetMessage(Msg(r), "04003", 2, r->fileName, Engine(r));
            return Trace(r, RPL_ERR_DEFECT,
                         r->journal ? "There is non-header row in journal schema file."
                                    : "There is non-header row in master schema file.",
                         __LINE__);
        }
        skipLineFeed = false;
        int rc = ReadBlock(r);
        if (rc != 0)
            return rc;
        if (r->readLength == 0)
            return 0;
    }
}

// Reads one file in `mode` through the CSV block handlers.
int AnalyzeFile(Reader* r, int32_t mode, const std::string& path) {
    const bool standardInput = path.empty();
    r->mode = mode;
    r->fileName = standardInput ? kStandardInput : path.c_str();
    if (mode == kModeSchema)
        r->fileKind = r->journal ? QEVA_FILE_JOURNAL_SCHEMA : QEVA_FILE_MASTER_SCHEMA;
    else
        r->fileKind = r->journal ? QEVA_FILE_JOURNAL : QEVA_FILE_MASTER;
    const int openCode = r->journal ? RPL_ERR_JOURNAL_OPEN : RPL_ERR_MASTER_OPEN;
    if (standardInput) {
        r->fd = STDIN_FILENO; // no text mode to leave on this system: reads are binary already
    } else {
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) {
            qevaSysCallErrMsg(Msg(r), r->fileKind, r->fileName, QEVA_SYS_STATI64, errno);
            return Trace(r, openCode, "System call error.FuncName[_stati64]", __LINE__);
        }
        r->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (r->fd < 0) {
            qevaSysCallErrMsg(Msg(r), r->fileKind, r->fileName, QEVA_SYS_OPEN, errno);
            return Trace(r, openCode, "System call error.FuncName[_open]", __LINE__);
        }
    }
    // With a schema the first line is already record 1; otherwise it is the name line and has
    // number 0.
    r->recordNumber = mode == kModeWithSchema ? 1 : 0;
    r->inHeader = mode != kModeWithSchema;
    r->bufferOffset = 0;
    r->readLength = 0;
    r->position = 0;
    r->anyByte = false;
    r->state = r->w->csv.states[CSV_ST_START];
    StartRecord(r, 0);
    int rc = 0;
    // Reading and scanning alternate until a read gives 0 bytes. A schema leaves the loop earlier,
    // since CheckSchemaRest reads on to the end itself.
    for (;;) {
        rc = ReadBlock(r);
        if (rc != 0 || r->readLength == 0)
            break;
        rc = Scan(r);
        if (rc == 1) {
            rc = CheckSchemaRest(r);
            break;
        }
        if (rc != 0)
            break;
    }
    // Only a schema has to have content; an empty data file passes with no records.
    if (rc == 0 && mode == kModeSchema && !r->anyByte) {
        QevaLibLo_SetMessage(Msg(r), "04002", 3, r->fileName, "CSV", Engine(r));
        qevaAddErrTrace(r->c->msg.errTrace, "[ERR][%d], There is no column in the %s schema file[%s]. File[%s(%d)]\n",
                        RPL_ERR_DEFECT, r->journal ? "journal" : "master", r->fileName, kModule, __LINE__);
        rc = RPL_ERR_DEFECT;
    } else if (rc == 0 && r->anyByte && r->readLength == 0) {
        // Also reached after a schema whose name line was complete. Nothing is gathered then, and
        // the boundary test at the top of SelectSrhCheck ends the call.
        rc = SelectSrhCheck(r);
    }
    const int fd = r->fd;
    r->fd = -1;
    // close stands before the test of rc, so the file is closed after a failure too, while the
    // earlier error keeps its code. Standard input stays open.
    if (!standardInput && close(fd) != 0 && rc == 0) {
        qevaSysCallErrMsg(Msg(r), r->fileKind, r->fileName, QEVA_SYS_CLOSE, errno);
        rc = Trace(r, QEVA_ERR_SYSCALL, "System call error.FuncName[_close]", __LINE__);
    }
    return rc;
}

void FileTrace(Reader* r, int rc, const char* routine, const char* what, int line) {
    qevaAddErrTrace(r->c->msg.errTrace,
                    "[ERR][%d],%s error. It is defective in the %s. offset[%" PRId64
                    "] FileName[%s] RecordNo[%d],File[%s(%d)]\n",
                    rc, routine, what, r->recordStart, r->fileName, r->recordNumber, kModule, line);
}

// The schema (when there is one) and every data file of the journal or one master.
int ReadFiles(Reader* r) {
    const char* routine = r->journal ? "rplJnlAnalyzeFile" : "rplMstAnalyzeFile";
    // One byte more than a read fetches, for the NUL that ReadBlock puts behind the data.
    r->buffer = static_cast<char*>(std::malloc(RPL_READ_SIZE + 1));
    if (r->buffer == nullptr)
        return qevaMemoryShortMsg(Msg(r), "malloc", errno, kModule, __LINE__);
    int rc = ResetRecord(r);
    if (rc != 0)
        return rc;
    if (r->file->schemaFlag) {
        // Sets the columns once for all data files; without a schema the header of each data file
        // sets them anew.
        rc = AnalyzeFile(r, kModeSchema, r->file->schemaPath);
        if (rc != 0) {
            FileTrace(r, rc, routine, r->journal ? "journal schema file" : "master schema file", __LINE__);
            return rc;
        }
    }
    // A copy, so that the entry added for standard input does not get into the settings.
    // AnalyzeFile takes an empty path as standard input.
    std::vector<std::string> paths = r->file->paths;
    if (r->journal && r->file->standardInput && paths.empty())
        paths.emplace_back(); // standard input
    for (const std::string& path : paths) {
        rc = AnalyzeFile(r, r->file->schemaFlag ? kModeWithSchema : kModeWithHeader, path);
        if (rc != 0) {
            FileTrace(r, rc, routine, r->journal ? "journal file" : "master file", __LINE__);
            return rc;
        }
    }
    return 0;
}

// The first matching list counts, and for the journal the index is not compared. The result points
// into the settings; null means that the file has no items.
const JoinItemList* FindList(const JoinSettings& s, int32_t kind, int32_t index) {
    for (const JoinItemList& list : s.lists)
        if (list.fileKind == kind && (kind == kKindJournal || list.fileIndex == index))
            return &list;
    return nullptr;
}

// Pairs an item index with an output slot. Outputs id, price and items code, price give the one
// pair {1, 1}. The first item of a name wins, and without a list there are no pairs.
std::vector<JoinOutputPair> OutputPairs(const JoinSettings& s, const JoinItemList* list) {
    std::vector<JoinOutputPair> pairs;
    if (list == nullptr)
        return pairs;
    for (size_t slot = 0; slot < s.outputNames.size(); ++slot) {
        for (size_t item = 0; item < list->items.size(); ++item) {
            if (list->items[item].name == s.outputNames[slot]) {
                pairs.push_back({static_cast<int32_t>(item), static_cast<int32_t>(slot)});
                break;
            }
        }
    }
    return pairs;
}

} // namespace

// Has to run before the files are read: rplMstReadFile indexes w->masters, and ProcessMasterRecord
// decides by the pairs whether a record is indexed. The plans point to lists inside
// context->settings, which must stay in place while the plans are used.
void rplSetOutputPlans(ReplaceContext* context) {
    const JoinSettings& s = context->settings;
    JoinWork* w = context->work.get();
    w->journal.list = FindList(s, kKindJournal, 0);
    w->journal.pairs = OutputPairs(s, w->journal.list);
    w->masters.assign(s.masters.size(), JoinFilePlan{});
    for (size_t m = 0; m < s.masters.size(); ++m) {
        w->masters[m].list = FindList(s, kKindMaster, static_cast<int32_t>(m));
        w->masters[m].pairs = OutputPairs(s, w->masters[m].list);
    }
}

int rplMstReadFile(ReplaceContext* context) {
    static const JoinItemList kNoItems{};
    const JoinSettings& s = context->settings;
    for (size_t m = 0; m < s.masters.size(); ++m) {
        // ProcessMasterRecord indexes the conditions by master number without a test of its own;
        // this check keeps that index in range.
        if (m >= s.conditions.size() || s.conditions[m].right.empty())
            continue; // a master that no condition names is not read
        // A new Reader for each master, so its buffers are freed at the end of the turn, after an
        // error too, and no columns carry over.
        Reader r;
        r.c = context;
        r.w = context->work.get();
        r.master = static_cast<int32_t>(m);
        r.file = &s.masters[m];
        // The reader uses the list without a null test, so a master without items gets an empty
        // one.
        r.list = r.w->masters[m].list != nullptr ? r.w->masters[m].list : &kNoItems;
        r.itemCount = static_cast<int32_t>(r.list->items.size());
        int rc = ReadFiles(&r);
        if (rc != 0) {
            qevaAddErrTrace(context->msg.errTrace, "[ERR][%d],rplMstReadFile error,File[%s(%d)]\n", rc, kModule,
                            __LINE__);
            return rc;
        }
    }
    return 0;
}

int rplJnlReadFile(ReplaceContext* context) {
    static const JoinItemList kNoItems{};
    JoinWork* w = context->work.get();
    w->outputCount = static_cast<int32_t>(context->settings.outputNames.size());
    // One zeroed entry per output name and at least one in all, so that a null result can only
    // mean a lack of memory. The block belongs to the work and is not freed here.
    w->outputValues = static_cast<QevaItemData*>(
        std::calloc(static_cast<size_t>(w->outputCount > 0 ? w->outputCount : 1), sizeof(QevaItemData)));
    if (w->outputValues == nullptr)
        return qevaMemoryShortMsg(&context->msg, "calloc", errno, kModule, __LINE__);
    Reader r;
    r.c = context;
    r.w = w;
    r.journal = true;
    r.file = &context->settings.journal;
    r.list = w->journal.list != nullptr ? w->journal.list : &kNoItems;
    r.itemCount = static_cast<int32_t>(r.list->items.size());
    int rc = ReadFiles(&r);
    if (rc != 0)
        qevaAddErrTrace(context->msg.errTrace, "[ERR][%d],rplJnlReadFile error,File[%s(%d)]\n", rc, kModule, __LINE__);
    return rc;
}
