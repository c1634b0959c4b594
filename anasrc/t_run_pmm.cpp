// CSV scanning: the one loop that follows the automaton over a read buffer, for the header line
// and for records, and the assembly of records that span reads.
#include <cstdlib>
#include <cstring>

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

int StoreField(CsvReader* r, int32_t end, bool last, QevaMsgContext* ctx) {
    int32_t count = ++r->fieldCount;
    int32_t columns = r->fields->count;
    if (last ? count != columns : count >= columns)
        return ttlCsvCountError(r, ctx);
    CsvField& f = r->fields->fields[count - 1];
    f.offset = r->fieldStart;
    f.length = ValueLength(r, end);
    f.marks = r->marks;
    f.markCount = r->markCount;
    f.rawOffset = f.offset;
    f.rawLength = f.length;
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
            const auto* comma = static_cast<const char*>(std::memchr(p, ',', static_cast<size_t>(end - p)));
            const char* stop = comma != nullptr ? comma : end;
            if (std::memchr(p, '"', static_cast<size_t>(stop - p)) != nullptr)
                return 1;
            starts[columns] = p;
            lengths[columns] = static_cast<int32_t>(stop - p);
            next = comma != nullptr ? comma + 1 : nullptr;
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
    for (int32_t i = r->position; i < n; ++i) {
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
            break;
        case CSV_OUT_QUOTED_FIELD:
            r->fieldStart = Rel(r, i) + 1;
            r->quoted = 1;
            break;
        case CSV_OUT_FIELD_END: {
            int32_t end = Rel(r, i);
            rc = mode == Mode::kHeader ? StoreName(r, end, ctx) : StoreField(r, end, false, ctx);
            r->fieldStart = end + 1;
            break;
        }
        case CSV_OUT_RECORD_END: {
            int32_t end = Rel(r, i);
            const char* tail = r->readBuffer + r->segmentStart;
            int32_t tailLength = i - r->segmentStart;
            if (mode == Mode::kHeader) {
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
            if (aheadHighest >= 0) {
                if (aheadAt <= i) {
                    aheadAt = i + 1;
                    aheadLead = 0;
                } else if (aheadLead > 0) {
                    --aheadLead;
                }
                for (; aheadLead < kAheadLines && aheadAt < n; ++aheadLead) {
                    const char* from = r->readBuffer + aheadAt;
                    const auto* lf =
                        static_cast<const char*>(std::memchr(from, '\n', static_cast<size_t>(n - aheadAt)));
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
            }
            rc = StoreField(r, end, true, ctx);
            if (rc == 0)
                rc = CompleteRecord(r, info, consumer, tail, tailLength, ctx);
            StartRecord(r, i + 1);
            break;
        }
        case CSV_OUT_SYNTAX_ERROR:
            return SyntaxError(r, i, ctx);
        case CSV_OUT_SPECIAL:
            r->marks |= out->word2;
            ++r->markCount;
            if (mode == Mode::kRecord && out->word1 == 1) {
                // Keep one quote of the two: the text up to the second quote waits in the partial buffer.
                rc = ttlGetRealcData(&r->partial, r->readBuffer + r->segmentStart, i - r->segmentStart, ctx);
                r->segmentStart = i + 1;
            }
            break;
        default:
            return qevaInternalErrMsg(ctx, kModule, __LINE__);
        }
        if (rc != 0)
            return rc;
    }
    r->state = s;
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
