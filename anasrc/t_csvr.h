// CSV input of an aggregation run.
//
// ttlAnalyzeRecord reads the files of the input list in order (or standard input) in chunks of
// 32768 bytes, takes the column names of each ',' entry from its first line (a ';' list: from the
// schema file, once), maps the group and work items to columns by their names (first equal name;
// no such column: the value is empty in every record), splits the records into fields with the
// CSV automaton (t_make_pmm.h) and hands each complete record, turned into its group key record,
// to the consumer of the run's phase.
//
// A record may span chunks: its bytes read so far wait in the partial buffer, the automaton state
// survives the read, and a CR at the end of one chunk with LF at the start of the next is one
// record end. A doubled quote inside quotes leaves one quote in the value (the text before the
// second quote is moved to the partial buffer). Field offsets are offsets in the assembled record
// text, which holds no terminator.
//
// Messages (file type "CSV", record numbers and positions one-based): 04000 syntax error (NUL, '"'
// inside an unquoted field, text after a closing quote), 04001 end of file inside quotes, 04002
// empty schema file, 04003 more than one line in a schema file, 04004 record above 32 MB, 04005 /
// 04006 field count other than the header's / the schema's. Codes -20, -22; system calls -2 / -7;
// memory -3.
#pragma once

#include <stdint.h>

#include "anasrc/q_gkey.h"
#include "anasrc/t_make_pmm.h"
#include "anasrc/ttlFormulaInfo.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    CSV_READ_SIZE = 32768,
    CSV_FIELD_BUFFER_SIZE = 1024,    // first capacity of the partial buffer
    CSV_PARTIAL_STEP = 1024,         // growth: used + length + 1024, rounded down to 1024
    CSV_MAX_RECORD_BYTES = 33554432, // 32 MB, terminator not counted
    CSV_HEADER_GROW = 10,            // column names, first and per growth
    CSV_ERR_DEFECTIVE = -20,
    CSV_ERR_TOO_LONG = -22,
    CSV_ERR_OPEN = -7,
    CSV_ERR_WORK_FILE = -66, // a work file that cannot be made or opened
    CSV_BUCKET_EMPTY = 256   // an empty work file: nothing to do for its bucket
};

// The capacity follows the growth rule (the figure the memory estimate sees); the allocation
// behind it at least doubles, so a record of many reads is copied a few times, not once per read.
typedef struct CsvPartial {
    int64_t capacity;
    int64_t used;
    char* bytes; // NUL after the data
    int64_t allocated;
} CsvPartial;

typedef struct CsvColumn {
    int32_t offset; // in the header line copy
    int32_t length;
} CsvColumn;

typedef struct CsvHeader {
    int32_t capacity;
    int32_t count; // columns
    char* line;    // owned copy of the header line
    int32_t lineLength;
    CsvColumn* columns;
} CsvHeader;

typedef struct CsvField {
    int32_t offset; // in the record text
    int32_t length;
    int32_t marks;     // CSV_MARK_* bits
    int32_t markCount; // marked characters
    int32_t rawOffset; // in the raw record text (distribution pass)
    int32_t rawLength;
} CsvField;

typedef struct CsvFieldTable {
    int32_t count; // columns
    const char* text;
    int32_t textLength;
    const char* rawText;
    int32_t rawLength;
    CsvField* fields;
    // A new number for every table a reader makes, and so for every mapping of the items to the
    // columns, which lets a user of the columns keep what it worked out from them; 0 for a table
    // made elsewhere.
    uint32_t serial;
} CsvFieldTable;

struct CsvReader;

// What a complete record goes to: the grouping tree, the key-count trie or the bucket router.
typedef struct CsvConsumer {
    int (*consume)(struct CsvReader* reader, GroupKeyRecord* key, void* user);
    void* user;
    // Optional, for group items that are all plain and ascending: the items' values of a record a
    // few lines ahead, cut from the read buffer by a plain split at commas, a field in quotes giving
    // the text between them (lines with a doubled quote are left out). A hint for fetching memory
    // early; the record itself still comes through consume. 1 to go on; 0 when the structure is
    // small enough to stay in the caches: no more hints for the rest of the read.
    int (*ahead)(const GroupValue* values, void* user);
} CsvConsumer;

typedef struct CsvReader {
    AnalyzeContext* context;
    char* readBuffer; // CSV_READ_SIZE bytes and a NUL
    int32_t readLength;
    int32_t position; // scan position in the read buffer
    CsvAutomaton automaton;
    CsvState* state;
    CsvPartial partial;
    int64_t bufferOffset; // file offset of readBuffer[0]
    int64_t recordStart;  // file offset of the current record
    int64_t recordNumber; // records done in this file
    int32_t fieldCount;
    int32_t fieldStart; // offset of the current field value in the record text
    int32_t quoted;
    int32_t marks;
    int32_t markCount;
    int32_t segmentStart; // read-buffer index where the record's bytes not yet in the partial buffer begin
    CsvHeader* header;
    CsvFieldTable* fields;
    const char* fileName; // for messages
    int32_t fileKind;     // QEVA_FILE_INPUT or QEVA_FILE_SCHEMA
    const char* schemaPath;
    int32_t eof;
    int32_t fromSchema; // the columns come from a schema file
    int32_t isSchema;   // the current entry is the schema file
    int fd;
    int64_t memMax;     // running maximum of the record memory (ttlCsvSetMemMax)
    GroupValue* values; // one per work item of the current record, reused from record to record
    int32_t valueCapacity;
    GroupKeyRecord keyView; // the record's keys as views of its values (iViewGroupItemValues)
    uint32_t tableSerial;   // field tables made (CsvFieldTable.serial)
    int32_t simpleCut;      // 0 not yet known; 1 the automaton lets simple records be cut without it; 2 not
    int64_t limit;          // above 0: the file offset where reading stops (a piece of the file)
} CsvReader;

// A piece of the file ended where its next piece does not begin: between records in another state
// than the next piece assumed, or inside a record.
enum { CSV_PIECE_MISALIGNED = 257 };

// Prepares a reader for the context's run: buffers and the automaton (from `pool`). 0 or -3.
int ttlCsvReaderInit(CsvReader* reader, AnalyzeContext* context, QevaMemReserv** pool, QevaMsgContext* ctx);
// Releases the buffers, the header and the field table (the automaton stays in the pool).
void ttlCsvReaderFree(CsvReader* reader);

// Reads every entry of the input list. 0 or the first failing code.
int ttlAnalyzeRecord(CsvReader* reader, AnalyzeFormulaInfo* info, const CsvConsumer* consumer, QevaMsgContext* ctx);
// Reads the current file's first line into a new header record.
int ttlAnalyzeHeader(CsvReader* reader, QevaMsgContext* ctx);
// Scans the header line from the scan position: 1 when the line is complete (the position is then
// after it), 0 when the buffer ran out first, negative on a defect.
int ttlCSVHRunPmm(CsvReader* reader, QevaMsgContext* ctx);
// A schema file holds nothing after its name line but one line end. 0; -20 (04003); -2.
int ttlCheckCSVHeaderFileValidity(CsvReader* reader, QevaMsgContext* ctx);
// After a header that ended with CR at the end of a chunk: reads on and skips one LF. 0; -2.
int ttlSkipCrLf(CsvReader* reader, QevaMsgContext* ctx);
// Reads a bucket work file of the bucketed run: no title line, `columns` columns, its name in
// messages (file kind temporary file; a column-count error is 04005). 0, CSV_BUCKET_EMPTY, or
// negative (-66 when it cannot be opened).
int ttlCsvReadBucket(CsvReader* reader, const char* path, int32_t columns, AnalyzeFormulaInfo* info,
                     const CsvConsumer* consumer, QevaMsgContext* ctx);
// Pieces of one input file read on several threads (ttlAnalyzeThreads.h). The reader opens the
// input list's only entry, reads its title line and maps the items to its columns as the first
// steps of ttlAnalyzeRecord would, and stops at the first record, whose file offset goes to
// *dataStart; CSV_BUCKET_EMPTY when nothing follows the title line. 0 or negative as
// ttlAnalyzeRecord.
int ttlCsvOpenPieces(CsvReader* reader, AnalyzeFormulaInfo* info, int64_t* dataStart, QevaMsgContext* ctx);
// Makes `reader` read the file of `first` (ttlCsvOpenPieces) from offset `start`, a record's start
// right after an LF, with the automaton in state `startState` (CSV_ST_*) there, under the title
// line and columns of `first`. Chunks are read at the offsets a pass from the file's start reads
// them. 0 or negative.
int ttlCsvStartPiece(CsvReader* reader, const CsvReader* first, int64_t start, int32_t startState,
                     QevaMsgContext* ctx);
// Reads the records of the reader's piece up to file offset `end`. The last piece (end at the
// file's end) ends as ttlAnalyzeRecord ends the file; any other must end right after a record's
// end (else CSV_PIECE_MISALIGNED), the automaton's state there in *endState. 0 or the first
// failing code.
int ttlCsvReadPiece(CsvReader* reader, int64_t end, int32_t last, AnalyzeFormulaInfo* info,
                    const CsvConsumer* consumer, int32_t* endState, QevaMsgContext* ctx);

// A field table for the header's columns. 0 or -3.
int ttlGetCsvr(CsvReader* reader, QevaMsgContext* ctx);
// Record scanner of the in-memory run (phase 0) over the read buffer from the scan position.
int ttlCSVRRunPmm(CsvReader* reader, AnalyzeFormulaInfo* info, const CsvConsumer* consumer, QevaMsgContext* ctx);
// Completes a last record without a line terminator at the end of a file; empties the partial buffer.
int ttlAnalyzeCheck(CsvReader* reader, AnalyzeFormulaInfo* info, const CsvConsumer* consumer, QevaMsgContext* ctx);
// Appends to a growing buffer (capacity used + length + 1024, rounded down to 1024) and keeps a NUL
// after the data. 0 or -3.
int ttlGetRealcData(CsvPartial* buffer, const char* bytes, int64_t length, QevaMsgContext* ctx);
// Raises the running maximum to the reader's present record memory: the read buffer, the partial
// buffer's capacity, the field table and the header record.
void ttlCsvSetMemMax(CsvReader* reader);

// Shared by the reader's modules.
// Reads the next chunk into the read buffer (position 0, the file offset advanced); a read of 0
// bytes sets end of file. 0; -2 with the system-call message.
int ttlCsvReadChunk(CsvReader* reader, QevaMsgContext* ctx);
// 04005, or 04006 naming the schema when the columns come from one, for the current record; -20.
int ttlCsvCountError(CsvReader* reader, QevaMsgContext* ctx);
// 04004 for a record (or header line) that passes 32 MB; -22.
int ttlCsvTooLong(CsvReader* reader, int64_t recordNumber, int64_t start, QevaMsgContext* ctx);
// The record number shown in messages: the count of records done + 1.
int64_t ttlCsvShownRecord(const CsvReader* reader);

// The record text: the partial buffer followed by `tail` (its part in the read buffer), or `tail`
// alone when nothing waits in the partial buffer. 0 or -3.
int ttlGetDataCSV(CsvReader* reader, const char* tail, int32_t tailLength, const char** text, int32_t* length,
                  QevaMsgContext* ctx);
// Copies the header line (the partial buffer followed by `tail`) into the header record. 0 or -3.
int ttlGetItemIndex(CsvReader* reader, const char* tail, int32_t tailLength, QevaMsgContext* ctx);

// The group key record of the record in the field table: a view of the values where the items
// allow one (every consumer copies what it keeps), else a record built from them.
int iChgGroupItem(CsvReader* reader, const GroupDef* group, const CsvFieldTable* fields, GroupKeyRecord** key,
                  QevaMsgContext* ctx);

#ifdef __cplusplus
}
#endif
