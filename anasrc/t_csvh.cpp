// The column names of a CSV file: its first line (see t_csvr.h).
#include <cstdlib>
#include <cstring>

#include "anasrc/t_csvr.h"
#include "anasrc/ttlExprTrace.h"
#include "qevasrc/qevaLibMsg.h"

namespace {

// Builds the header record of a CSV file from its first line and, for a schema file, checks that
// nothing else follows. ttlAnalyzeHeader alternates ttlCSVHRunPmm, which scans the buffer, with
// ttlCsvReadChunk, which refills it, until the line is whole or an error ends the loop. For an
// input file the scan position then stays where the records begin, so the record scanner can go on
// from the same buffer. The steps share the reader's buffer, position, automaton state and eof
// flag, so their order matters.
constexpr const char* kModule = "..\\anasrc\\com\\t_csvh";

int NotOnlyNames(CsvReader* r, QevaMsgContext* ctx) {
    QevaLibLo_SetMessage(ctx, "04003", 2, r->fileName, qevaEngineName(ctx));
    ttlExprTrace(ctx, kModule, CSV_ERR_DEFECTIVE, "There is information other than the item name", __LINE__);
    return CSV_ERR_DEFECTIVE;
}

} // namespace

extern "C" {

int ttlAnalyzeHeader(CsvReader* reader, QevaMsgContext* ctx) {
    auto* header = static_cast<CsvHeader*>(std::calloc(1, sizeof(CsvHeader)));
    auto* columns = static_cast<CsvColumn*>(std::calloc(CSV_HEADER_GROW, sizeof(CsvColumn)));
    if (header == nullptr || columns == nullptr) {
        std::free(header);
        std::free(columns);
        return ttlExprMemory(ctx, kModule, __LINE__);
    }
    header->capacity = CSV_HEADER_GROW;
    header->columns = columns;
    // Attached before the scan, so a later error leaves the header to the reader's cleanup. A
    // header already there would be lost: callers free the old columns first.
    reader->header = header;
    bool nothingRead = true;
    for (;;) {
        if (reader->partial.used > CSV_MAX_RECORD_BYTES)
            return ttlCsvTooLong(reader, 0, 1, ctx);
        int rc = ttlCSVHRunPmm(reader, ctx);
        if (rc < 0)
            return rc;
        if (rc == 1)
            break;
        if (reader->eof) {
            // Even the line end added at the end of the file left the line open: inside quotes.
            QevaLibLo_SetMessage(ctx, "04001", 6, reader->fileName, ttlCsvShownRecord(reader),
                                 reader->recordStart + 1, "double quote", "CSV", qevaEngineName(ctx));
            ttlExprTrace(ctx, kModule, CSV_ERR_DEFECTIVE, "Unexpected EOF has been detected", __LINE__);
            return CSV_ERR_DEFECTIVE;
        }
        rc = ttlCsvReadChunk(reader, ctx);
        if (rc != 0)
            return rc;
        if (reader->readLength > 0) {
            nothingRead = false;
            continue;
        }
        // Only a schema must have content. An empty input file goes on, with the added line end as
        // its whole title line.
        if (nothingRead && reader->isSchema) {
            QevaLibLo_SetMessage(ctx, "04002", 3, reader->fileName, "CSV", qevaEngineName(ctx));
            qevaAddErrTrace(ctx != nullptr ? ctx->errTrace : nullptr,
                            "[ERR][%d],There is no column in the schema file[%s],File[%s(%d)]\n", CSV_ERR_DEFECTIVE,
                            reader->fileName, kModule, __LINE__);
            return CSV_ERR_DEFECTIVE;
        }
        // The run's line end completes a last line without one.
        const AnalyzeContext* context = reader->context;
        std::memcpy(reader->readBuffer, context->lineFeed, static_cast<size_t>(context->lineFeedLength));
        reader->readLength = context->lineFeedLength;
        reader->readBuffer[reader->readLength] = '\0';
    }
    if (reader->isSchema)
        return ttlCheckCSVHeaderFileValidity(reader, ctx);
    return QEVA_OK;
}

int ttlSkipCrLf(CsvReader* reader, QevaMsgContext* ctx) {
    // In any other state the line end is already whole, and an LF here would start a second line.
    if (reader->state->id != CSV_ST_CARRIAGE_RETURN)
        return QEVA_OK;
    if (reader->position >= reader->readLength && !reader->eof) {
        int rc = ttlCsvReadChunk(reader, ctx);
        if (rc != 0)
            return rc;
    }
    if (reader->position < reader->readLength && reader->readBuffer[reader->position] == '\n') {
        ++reader->position;
        reader->state = reader->automaton.states[CSV_ST_LINE_FEED];
    }
    return QEVA_OK;
}

int ttlCheckCSVHeaderFileValidity(CsvReader* reader, QevaMsgContext* ctx) {
    int rc = ttlSkipCrLf(reader, ctx);
    if (rc != 0)
        return rc;
    // Any byte still unread is a defect, even a line end: "a,b" with CR LF passes, "a,b" with two
    // LFs fails on the second.
    for (;;) {
        if (reader->position < reader->readLength)
            return NotOnlyNames(reader, ctx);
        if (reader->eof)
            break;
        rc = ttlCsvReadChunk(reader, ctx);
        if (rc != 0)
            return rc;
    }
    // Leaves the automaton between records, also after a lone CR, since the entry still goes
    // through the record stage.
    reader->state = reader->automaton.states[CSV_ST_LINE_FEED];
    return QEVA_OK;
}

} // extern "C"
