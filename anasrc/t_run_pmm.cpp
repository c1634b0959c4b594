// CSV scanning: the one loop that follows the automaton over a read buffer, for the header line
// and for records, and the assembly of records that span reads.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "anasrc/t_csvr.h"
#include "anasrc/ttlExprTrace.h"
#include "qevasrc/qevaLibMsg.h"

namespace {

constexpr const char* kModule = "..\\anasrc\\com\\t_run_pmm";

enum class Mode { kHeader, kRecord };

// Offset in the record text of read-buffer index i.
int32_t Rel(const CsvReader* r, int32_t i) {
    return static_cast<int32_t>(r->partial.used + (i - r->segmentStart));
}

void ClearPartial(CsvReader* r) {
    r->partial.used = 0;
    if (r->partial.bytes != nullptr)
        r->partial.bytes[0] = '\0';
}

// The next record begins at read-buffer index `next`.
void StartRecord(CsvReader* r, int32_t next) {
    r->recordStart = r->bufferOffset + next;
    r->segmentStart = next;
    r->fieldStart = 0;
    r->fieldCount = 0;
    r->quoted = 0;
    r->marks = 0;
    r->markCount = 0;
    ClearPartial(r);
}

int32_t ValueLength(const CsvReader* r, int32_t end) {
    int32_t length = end - r->fieldStart - (r->quoted ? 1 : 0);
    return length < 0 ? 0 : length;
}

void ResetField(CsvReader* r) {
    r->quoted = 0;
    r->marks = 0;
    r->markCount = 0;
}

int StoreName(CsvReader* r, int32_t end, QevaMsgContext* ctx) {
    CsvHeader* h = r->header;
    if (h->count == h->capacity) {
        int32_t capacity = h->capacity + CSV_HEADER_GROW;
        auto* columns =
            static_cast<CsvColumn*>(std::realloc(h->columns, sizeof(CsvColumn) * static_cast<size_t>(capacity)));
        if (columns == nullptr)
            return ttlExprMemory(ctx, kModule, __LINE__);
        h->columns = columns;
        h->capacity = capacity;
    }
    h->columns[h->count].offset = r->fieldStart;
    h->columns[h->count].length = ValueLength(r, end);
    ++h->count;
    ResetField(r);
    return QEVA_OK;
}

// One complete record: its text, its group key record, the consumer; then the next record's count.
int CompleteRecord(CsvReader* r, AnalyzeFormulaInfo* info, const CsvConsumer* consumer, const char* tail,
                   int32_t tailLength, QevaMsgContext* ctx) {
    if (r->partial.used + tailLength > CSV_MAX_RECORD_BYTES)
        return ttlCsvTooLong(r, ttlCsvShownRecord(r), r->recordStart + 1, ctx);
    const char* text = nullptr;
    int32_t length = 0;
    int rc = ttlGetDataCSV(r, tail, tailLength, &text, &length, ctx);
    if (rc != 0)
        return rc;
    r->fields->text = text;
    r->fields->textLength = length;
    r->fields->rawText = text;
    r->fields->rawLength = length;
    GroupKeyRecord* key = nullptr;
    rc = iChgGroupItem(r, info->group, r->fields, &key, ctx);
    if (rc != 0) {
        ttlExprTrace(ctx, kModule, rc, "iChgGroupItem error", __LINE__);
        return rc;
    }
    if (consumer != nullptr && consumer->consume != nullptr)
        rc = consumer->consume(r, key, consumer->user);
    ttlCsvSetMemMax(r);
    iFreeGroupKey(key);
    if (rc != 0)
        return rc;
    ++r->recordNumber;
    return QEVA_OK;
}

// Lines of the read buffer whose group values are hinted ahead of their turn.
constexpr int32_t kAheadLines = 16;
// Columns a hinted line is split into at most: group items further right get no hints.
constexpr int32_t kAheadColumns = 64;

// The highest input column of the group items when every item is plain and ascending (their keys
// are the values' first bytes), else -1: no hints.
int32_t AheadColumns(const AnalyzeFormulaInfo* info, const CsvConsumer* consumer) {
    if (consumer == nullptr || consumer->ahead == nullptr || info == nullptr || info->group == nullptr)
        return -1;
    const GroupDef* group = info->group;
    if (group->count < 1 || group->count > ANALYZE_MAX_GROUP_ITEMS)
        return -1;
    int32_t highest = -1;
    for (int32_t i = 0; i < group->count; ++i) {
        const GroupItemDef& item = group->items[i];
        if (item.function != GROUP_PLAIN || item.desc)
            return -1;
        if (item.column > highest)
            highest = item.column;
    }
    return highest < kAheadColumns ? highest : -1;
}

// Hands the group values of the line [from, end) to the consumer's hint. A field in quotes gives
// the text between them (the bucket work files quote every field); a line with a doubled quote, or
// a quote elsewhere, before its last group column is passed over. The hint's answer (1 for a line
// passed over).
int HintLine(const char* from, const char* end, int32_t highest, const GroupDef* group, const CsvConsumer* consumer) {
    if (end > from && end[-1] == '\r')
        --end;
    // The LF of a CR LF whose CR ended the record before leaves no line.
    if (end == from)
        return 1;
    const char* starts[kAheadColumns];
    int32_t lengths[kAheadColumns];
    const char* p = from;
    int32_t columns = 0;
    while (columns <= highest) {
        const char* next = nullptr; // after the field's comma; NULL at the line's end
        if (p < end && *p == '"') {
            const auto* close = static_cast<const char*>(std::memchr(p + 1, '"', static_cast<size_t>(end - p - 1)));
            if (close == nullptr || (close + 1 < end && close[1] != ','))
                return 1;
            starts[columns] = p + 1;
            lengths[columns] = static_cast<int32_t>(close - p - 1);
            next = close + 1 < end ? close + 2 : nullptr;
        } else {
            // The field's end and any quote in it, in one pass over its bytes: group values are
            // short, where two searches would cost more in their calls than in their bytes.
            const char* stop = p;
            for (; stop < end && *stop != ','; ++stop) {
                if (*stop == '"')
                    return 1;
            }
            starts[columns] = p;
            lengths[columns] = static_cast<int32_t>(stop - p);
            next = stop < end ? stop + 1 : nullptr;
        }
        ++columns;
        if (next == nullptr)
            break;
        p = next;
    }
    GroupValue values[ANALYZE_MAX_GROUP_ITEMS];
    for (int32_t i = 0; i < group->count; ++i) {
        int32_t column = group->items[i].column;
        values[i] = column >= 0 && column < columns ? GroupValue{starts[column], lengths[column], 0, 0}
                                                    : GroupValue{nullptr, 0, 0, 0};
    }
    return consumer->ahead(values, consumer->user);
}

int SyntaxError(CsvReader* r, int32_t i, QevaMsgContext* ctx) {
    int64_t position = r->bufferOffset + i - r->recordStart + 1;
    QevaLibLo_SetMessage(ctx, "04000", 5, r->fileName, ttlCsvShownRecord(r), position, "CSV", qevaEngineName(ctx));
    ttlExprTrace(ctx, kModule, CSV_ERR_DEFECTIVE, "A syntax error occurred", __LINE__);
    return CSV_ERR_DEFECTIVE;
}

// The state of the field being scanned, kept in locals by the scanning loop and written back to
// the reader (Keep) wherever a step reads it there.
struct FieldState {
    int32_t start;
    int32_t count;
    int32_t quoted;
    int32_t marks;
    int32_t markCount;
};

FieldState Load(const CsvReader* r) {
    return FieldState{r->fieldStart, r->fieldCount, r->quoted, r->marks, r->markCount};
}

void Keep(CsvReader* r, const FieldState& f) {
    r->fieldStart = f.start;
    r->fieldCount = f.count;
    r->quoted = f.quoted;
    r->marks = f.marks;
    r->markCount = f.markCount;
}

// A field ends at `end`: its entry in the field table, from the loop's field state.
int StoreFieldState(CsvReader* r, FieldState& f, int32_t end, bool last, QevaMsgContext* ctx) {
    int32_t count = ++f.count;
    int32_t columns = r->fields->count;
    if (last ? count != columns : count >= columns) {
        Keep(r, f);
        return ttlCsvCountError(r, ctx);
    }
    CsvField& field = r->fields->fields[count - 1];
    int32_t length = end - f.start - (f.quoted ? 1 : 0);
    field.offset = f.start;
    field.length = length < 0 ? 0 : length;
    field.marks = f.marks;
    field.markCount = f.markCount;
    field.rawOffset = field.offset;
    field.rawLength = field.length;
    f.quoted = 0;
    f.marks = 0;
    f.markCount = 0;
    return QEVA_OK;
}

// StoreFieldState over the reader's own field state.
int StoreField(CsvReader* r, int32_t end, bool last, QevaMsgContext* ctx) {
    FieldState f = Load(r);
    int rc = StoreFieldState(r, f, end, last, ctx);
    if (rc == 0)
        Keep(r, f);
    return rc;
}

// Whether the automaton steps as CutSimpleRecord assumes: from a record's start (Start, LineFeed)
// and after a field's end, a byte that keeps a plain field going enters Plain, a quote opens a
// quoted field, a comma ends a field and an LF or a CR the record, the LF after that CR leading to
// Start; inside quotes a byte that keeps the quoted field going does so from the opening quote on,
// and a quote closes it, after which a comma, an LF or a CR ends the field as above. Checked once
// per reader, on its own tables.
bool SimpleCutHolds(const CsvAutomaton& a) {
    const CsvState* start = a.states[CSV_ST_START];
    const CsvState* plain = a.states[CSV_ST_PLAIN];
    const CsvState* fieldEnd = a.states[CSV_ST_FIELD_END];
    const CsvState* lineFeed = a.states[CSV_ST_LINE_FEED];
    const CsvState* open = a.states[CSV_ST_QUOTE_OPEN];
    const CsvState* inQuotes = a.states[CSV_ST_QUOTED];
    const CsvState* after = a.states[CSV_ST_AFTER_QUOTE];
    const CsvState* carriageReturn = a.states[CSV_ST_CARRIAGE_RETURN];
    auto code = [](const CsvState* s) { return s->output != nullptr ? s->output->code : 0; };
    if (code(plain) != 0 || code(inQuotes) != 0 || code(after) != 0 || code(fieldEnd) != CSV_OUT_FIELD_END ||
        code(lineFeed) != CSV_OUT_RECORD_END || code(carriageReturn) != CSV_OUT_RECORD_END ||
        code(start) != CSV_OUT_RECORD_START || code(open) != CSV_OUT_QUOTED_FIELD ||
        carriageReturn->next['\n'] != start)
        return false;
    if (a.stays[0][','] || a.stays[0]['\n'] || a.stays[0]['\r'] || a.stays[0]['"'] || a.stays[0][0] ||
        a.stays[1]['"'] || a.stays[1][0])
        return false;
    for (const CsvState* from : {start, fieldEnd, lineFeed, plain, after}) {
        if (from->next[','] != fieldEnd || from->next['\n'] != lineFeed || from->next['\r'] != carriageReturn)
            return false;
    }
    for (const CsvState* from : {start, fieldEnd, lineFeed}) {
        if (from->next['"'] != open)
            return false;
        for (int b = 0; b < 256; ++b) {
            if (a.stays[0][b] && from->next[b] != plain)
                return false;
        }
    }
    if (open->next['"'] != after || inQuotes->next['"'] != after)
        return false;
    for (int b = 0; b < 256; ++b) {
        if (a.stays[1][b] && open->next[b] != inQuotes)
            return false;
    }
    return true;
}

// A record of plain fields and quoted ones (no doubled quote, marked character, multi-byte
// character or NUL in either, no CR in a plain one) that begins at read-buffer index `from` and
// ends with an LF or a CR LF in the buffer, cut into the field table as the automaton would
// (SimpleCutHolds) in far fewer steps. The index of the byte that ends it (LF or CR), with the last
// field's start in the record text; -1 where the automaton must take the record (anything else in
// it, a field count other than the table's, the buffer's end first), and then nothing that was
// stored counts.
int32_t CutSimpleRecord(CsvReader* r, const unsigned char* buf, int32_t from, int32_t n, const uint8_t* plainRun,
                        const uint8_t* quotedRun, int32_t* lastStart) {
    CsvField* out = r->fields->fields;
    const int32_t columns = r->fields->count;
    int32_t k = from;
    for (int32_t count = 1;; ++count) {
        int32_t start = 0;
        int32_t length = 0;
        if (buf[k] == '"') {
            start = ++k;
            while (quotedRun[buf[k]])
                ++k;
            if (k >= n || buf[k] != '"')
                return -1;
            length = k++ - start;
        } else {
            start = k;
            while (plainRun[buf[k]])
                ++k;
            length = k - start;
        }
        if (k >= n)
            return -1;
        // A CR ends the record only with its LF in the buffer: the automaton then starts the next
        // record at the LF.
        const unsigned char c = buf[k];
        bool last = false;
        if (c == '\n' || (c == '\r' && k + 1 < n && buf[k + 1] == '\n'))
            last = true;
        else if (c != ',')
            return -1;
        if (last ? count != columns : count >= columns)
            return -1;
        CsvField& f = out[count - 1];
        f.offset = start - from;
        f.length = length;
        f.marks = 0;
        f.markCount = 0;
        f.rawOffset = f.offset;
        f.rawLength = length;
        if (last) {
            *lastStart = start - from;
            return k;
        }
        ++k;
    }
}

// Follows the automaton from the scan position. Header mode: 1 when the line is complete (the
// position then follows it). 0 when the buffer is used up (the unfinished record's bytes are in
// the partial buffer), negative on a defect.
int Scan(CsvReader* r, Mode mode, AnalyzeFormulaInfo* info, const CsvConsumer* consumer, QevaMsgContext* ctx) {
    const auto* buf = reinterpret_cast<const unsigned char*>(r->readBuffer);
    const int32_t n = r->readLength;
    CsvState* s = r->state;
    const CsvState* plain = r->automaton.states[CSV_ST_PLAIN];
    const CsvState* quoted = r->automaton.states[CSV_ST_QUOTED];
    const uint8_t* stays[2] = {r->automaton.stays[0], r->automaton.stays[1]};
    // The hint cursor: the next line to hint, and how many lines past the current record are hinted.
    int32_t aheadHighest = mode == Mode::kRecord ? AheadColumns(info, consumer) : -1;
    int32_t aheadAt = r->position;
    int32_t aheadLead = 0;
    FieldState field = Load(r);
    // Hands the lines after the record that ends at index `at` to the consumer's hint.
    auto hint = [&](int32_t at) {
        if (aheadHighest < 0)
            return;
        if (aheadAt <= at) {
            aheadAt = at + 1;
            aheadLead = 0;
        } else if (aheadLead > 0) {
            --aheadLead;
        }
        for (; aheadLead < kAheadLines && aheadAt < n; ++aheadLead) {
            const char* from = r->readBuffer + aheadAt;
            const auto* lf = static_cast<const char*>(std::memchr(from, '\n', static_cast<size_t>(n - aheadAt)));
            if (lf == nullptr) {
                aheadAt = n;
                break;
            }
            aheadAt = static_cast<int32_t>(lf - r->readBuffer) + 1;
            if (HintLine(from, lf, aheadHighest, info->group, consumer) == 0) {
                aheadHighest = -1;
                break;
            }
        }
    };
    // Simple records right after a record's start (index `at`, the LF or the byte that led to Start)
    // are cut without the automaton, each ended as the automaton's record end would; `i` and the
    // state move past them. Given up for the rest of the buffer where most records are not simple.
    CsvState* start = r->automaton.states[CSV_ST_START];
    CsvState* lineFeed = r->automaton.states[CSV_ST_LINE_FEED];
    if (mode == Mode::kRecord && r->simpleCut == 0)
        r->simpleCut = SimpleCutHolds(r->automaton) ? 1 : 2;
    bool simple = mode == Mode::kRecord && r->simpleCut == 1;
    int32_t cut = 0;
    int32_t missed = 0;
    int32_t i = r->position;
    auto cutSimple = [&](int32_t at) -> int {
        while (simple) {
            int32_t lastStart = 0;
            int32_t end = CutSimpleRecord(r, buf, at + 1, n, stays[0], stays[1], &lastStart);
            if (end < 0) {
                simple = ++missed <= cut + 32;
                return QEVA_OK;
            }
            ++cut;
            hint(end);
            Keep(r, FieldState{lastStart, r->fields->count, 0, 0, 0});
            int rc = CompleteRecord(r, info, consumer, r->readBuffer + at + 1, end - at - 1, ctx);
            StartRecord(r, end + 1);
            field = FieldState{};
            s = lineFeed;
            if (buf[end] == '\r') {
                // The LF of the CR LF leads to Start, which starts the next record after it.
                StartRecord(r, end + 2);
                s = start;
                ++end;
            }
            r->state = s;
            i = at = end;
            if (rc != 0)
                return rc;
        }
        return QEVA_OK;
    };
    for (; i < n; ++i) {
        s = s->next[buf[i]];
        const CsvOutput* out = s->output;
        if (out == nullptr) {
            // Inside a field most bytes lead back to the same state: they are passed over with a
            // table test each instead of a step through the automaton. The buffer ends with a NUL,
            // which ends every run.
            const uint8_t* stay = s == plain ? stays[0] : s == quoted ? stays[1] : nullptr;
            if (stay != nullptr) {
                while (stay[buf[i + 1]])
                    ++i;
            }
            continue;
        }
        r->state = s;
        int rc = QEVA_OK;
        switch (out->code) {
        case CSV_OUT_RECORD_START:
            StartRecord(r, i + 1);
            field = FieldState{};
            if (mode == Mode::kRecord && s == start)
                rc = cutSimple(i);
            break;
        case CSV_OUT_QUOTED_FIELD:
            field.start = Rel(r, i) + 1;
            field.quoted = 1;
            break;
        case CSV_OUT_FIELD_END: {
            int32_t end = Rel(r, i);
            if (mode == Mode::kHeader) {
                Keep(r, field);
                rc = StoreName(r, end, ctx);
                field = Load(r);
            } else {
                rc = StoreFieldState(r, field, end, false, ctx);
            }
            field.start = end + 1;
            break;
        }
        case CSV_OUT_RECORD_END: {
            int32_t end = Rel(r, i);
            const char* tail = r->readBuffer + r->segmentStart;
            int32_t tailLength = i - r->segmentStart;
            if (mode == Mode::kHeader) {
                Keep(r, field);
                rc = StoreName(r, end, ctx);
                if (rc == 0)
                    rc = ttlGetItemIndex(r, tail, tailLength, ctx);
                if (rc != 0)
                    return rc;
                ++r->recordNumber;
                StartRecord(r, i + 1);
                r->position = i + 1;
                return 1;
            }
            hint(i);
            rc = StoreFieldState(r, field, end, true, ctx);
            if (rc == 0) {
                Keep(r, field);
                rc = CompleteRecord(r, info, consumer, tail, tailLength, ctx);
            }
            StartRecord(r, i + 1);
            field = FieldState{};
            if (rc == 0 && s == lineFeed)
                rc = cutSimple(i);
            break;
        }
        case CSV_OUT_SYNTAX_ERROR:
            Keep(r, field);
            return SyntaxError(r, i, ctx);
        case CSV_OUT_SPECIAL:
            field.marks |= out->word2;
            ++field.markCount;
            if (mode == Mode::kRecord && out->word1 == 1) {
                // Keep one quote of the two: the text up to the second quote waits in the partial buffer.
                rc = ttlGetRealcData(&r->partial, r->readBuffer + r->segmentStart, i - r->segmentStart, ctx);
                r->segmentStart = i + 1;
            }
            break;
        default:
            Keep(r, field);
            return qevaInternalErrMsg(ctx, kModule, __LINE__);
        }
        if (rc != 0) {
            Keep(r, field);
            return rc;
        }
    }
    r->state = s;
    Keep(r, field);
    int rc = ttlGetRealcData(&r->partial, r->readBuffer + r->segmentStart, n - r->segmentStart, ctx);
    r->segmentStart = 0;
    r->position = n;
    return rc;
}

} // namespace

extern "C" {

int ttlGetRealcData(CsvPartial* buffer, const char* bytes, int64_t length, QevaMsgContext* ctx) {
    if (length < 0)
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    if (buffer->bytes == nullptr || buffer->used + length + 1 > buffer->capacity) {
        int64_t capacity = (buffer->used + length + CSV_PARTIAL_STEP) / CSV_PARTIAL_STEP * CSV_PARTIAL_STEP;
        if (buffer->bytes == nullptr || capacity > buffer->allocated) {
            int64_t allocate = capacity > 2 * buffer->allocated ? capacity : 2 * buffer->allocated;
            auto* grown = static_cast<char*>(std::realloc(buffer->bytes, static_cast<size_t>(allocate)));
            if (grown == nullptr)
                return ttlExprMemory(ctx, kModule, __LINE__);
            buffer->bytes = grown;
            buffer->allocated = allocate;
        }
        buffer->capacity = capacity;
    }
    if (length > 0)
        std::memcpy(buffer->bytes + buffer->used, bytes, static_cast<size_t>(length));
    buffer->used += length;
    buffer->bytes[buffer->used] = '\0';
    return QEVA_OK;
}

int ttlGetDataCSV(CsvReader* reader, const char* tail, int32_t tailLength, const char** text, int32_t* length,
                  QevaMsgContext* ctx) {
    if (reader->partial.used == 0) {
        *text = tail;
        *length = tailLength;
        return QEVA_OK;
    }
    int rc = ttlGetRealcData(&reader->partial, tail, tailLength, ctx);
    if (rc != 0)
        return rc;
    *text = reader->partial.bytes;
    *length = static_cast<int32_t>(reader->partial.used);
    return QEVA_OK;
}

int ttlGetItemIndex(CsvReader* reader, const char* tail, int32_t tailLength, QevaMsgContext* ctx) {
    const char* text = nullptr;
    int32_t length = 0;
    int rc = ttlGetDataCSV(reader, tail, tailLength, &text, &length, ctx);
    if (rc != 0)
        return rc;
    char* line = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (line == nullptr)
        return ttlExprMemory(ctx, kModule, __LINE__);
    std::memcpy(line, text, static_cast<size_t>(length));
    line[length] = '\0';
    std::free(reader->header->line);
    reader->header->line = line;
    reader->header->lineLength = length;
    return QEVA_OK;
}

int ttlCSVHRunPmm(CsvReader* reader, QevaMsgContext* ctx) {
    return Scan(reader, Mode::kHeader, nullptr, nullptr, ctx);
}

int ttlCSVRRunPmm(CsvReader* reader, AnalyzeFormulaInfo* info, const CsvConsumer* consumer, QevaMsgContext* ctx) {
    return Scan(reader, Mode::kRecord, info, consumer, ctx);
}

int ttlAnalyzeCheck(CsvReader* reader, AnalyzeFormulaInfo* info, const CsvConsumer* consumer, QevaMsgContext* ctx) {
    int32_t id = reader->state->id;
    int rc = QEVA_OK;
    if (id != CSV_ST_START && id != CSV_ST_CARRIAGE_RETURN && id != CSV_ST_LINE_FEED) {
        // The last record has no terminator: all of it waits in the partial buffer.
        if (reader->fieldCount + 1 != reader->fields->count) {
            rc = ttlCsvCountError(reader, ctx);
        } else if (reader->quoted && id != CSV_ST_AFTER_QUOTE) {
            QevaLibLo_SetMessage(ctx, "04001", 6, reader->fileName, ttlCsvShownRecord(reader), reader->recordStart + 1,
                                 "double quote", "CSV", qevaEngineName(ctx));
            ttlExprTrace(ctx, kModule, CSV_ERR_DEFECTIVE, "Unexpected EOF has been detected", __LINE__);
            rc = CSV_ERR_DEFECTIVE;
        } else {
            int32_t end = static_cast<int32_t>(reader->partial.used);
            reader->segmentStart = 0;
            rc = StoreField(reader, end, true, ctx);
            if (rc == 0)
                rc = CompleteRecord(reader, info, consumer, reader->readBuffer, 0, ctx);
            if (rc != 0) {
                qevaAddErrTrace(ctx != nullptr ? ctx->errTrace : nullptr,
                                "[ERR][%d],The error occurred by the operation of the hydra[%d],File[%s(%d)]\n", rc,
                                reader->context->phase, kModule, __LINE__);
            }
        }
    }
    ClearPartial(reader);
    reader->state = reader->automaton.states[CSV_ST_START];
    return rc;
}

} // extern "C"
