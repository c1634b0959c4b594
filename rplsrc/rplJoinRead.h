// The join's input readers: every master that a join condition names is read completely into
// the key index before the journal, which is then streamed record by record, each record joined
// and written at once. For "==" the CSV journal reader scans a few records ahead in its read
// buffer and prefetches the memory their look-ups will touch; the records it cuts whole there are
// taken with their fields and the answers of their look-ups, so their bytes are scanned once. That
// changes nothing the reader reads or writes. A CSV journal record with plain lines and at most
// one match per master is joined from its record text without the pools and lists of the join
// (rplJoinSingleRow).
//
// CSV files: without a schema every data file brings its own header line (record 0, data from
// record 1); with a schema its one line names the columns of all data files, which start at
// record 1. A column is mapped to every item of the file whose column name equals it; an item
// whose column is missing never has a value. Records are cut with the CSV record automaton
// (rplJoinPmm.h); a value that spans read blocks is gathered whole, and a doubled quote inside
// quotes leaves one quote in the value.
//
// Values: master values of items used only as join keys go to the record pool, other master
// values to the output-value pool (kept to the run's end); journal values go to the record pool,
// which is reset after every record. A master record enters the key index only when its key is
// not empty and its master has an output pair.
//
// Defects (file type "CSV"): 04000 syntax error (position in the record from 1), 04001 end of
// file inside quotes (the record's start offset), 04002 empty schema, 04003 more than the name
// line in a schema, 04004 record above 32 MB (start offset), 04005 / 04006 field count other
// than the header's / the schema's, 04010 a column named twice; -20, -22. Files: -46 journal and
// -47 master that cannot be opened, -2 stat, read or close failures.
#pragma once

#include <stdint.h>

#include <vector>

#include "rplsrc/rplContext.h"

enum { RPL_ERR_DEFECT = -20, RPL_ERR_RECORD_SIZE = -22, RPL_ERR_JOURNAL_OPEN = -46, RPL_ERR_MASTER_OPEN = -47 };

// Output pairs of the journal and of each master (from the output-name list). Called once per
// run before the readers.
void rplSetOutputPlans(ReplaceContext* context);
// Reads every master named by a join condition into the key index. 0 or the first failing code.
int rplMstReadFile(ReplaceContext* context);
// Reads, joins and writes the journal. 0 or the first failing code.
int rplJnlReadFile(ReplaceContext* context);

// A piece of the journal (ReplaceContext of a piece, rplJoinThreads.h): the one CSV journal file's
// header line, then its records from offset `start` (a record's start right after an LF, with the
// automaton in state `startState`, CSV_ST_*; -1 for the first piece, which goes on after the
// header line) up to offset `end`, joined and written as
// rplJnlReadFile would. The last piece (end at the file's end) ends as the file does; any other
// must end right after a record's end (else RPL_PIECE_MISALIGNED), its state in *endState.
enum { RPL_PIECE_MISALIGNED = 257 };
int rplJnlReadPiece(ReplaceContext* context, int64_t start, int32_t startState, int64_t end, bool last,
                    int32_t* endState);

// What a piece of a master read on a thread of its own gives: its master records (made in the
// piece context's pools), chained through their `next` in reading order until they are entered
// as rplJoinMakeGoTo would enter them; and the sizes the output-value figure takes for its
// records, in order.
struct JoinMasterPiece {
    JoinMasterRecord* first = nullptr;
    JoinMasterRecord* last = nullptr;
    size_t count = 0;
    std::vector<int32_t> outputSizes;
};

// A piece of master `master`'s one CSV file, as rplJnlReadPiece reads a piece of the journal, its
// records listed in *out instead of entered. The piece context's key index has no automaton. 0,
// RPL_PIECE_MISALIGNED or what reading the file gives.
int rplMstReadPiece(ReplaceContext* context, int32_t master, int64_t start, int32_t startState, int64_t end,
                    bool last, int32_t* endState, JoinMasterPiece* out);
