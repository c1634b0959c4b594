// Records passed over without their fields being parsed: a CSV search whose every expression
// needs one of a few literals looks for the literals first, and only the records that hold one
// take the field automata.
//
// The literals come from the judging table: a keyword or an equality whose text is letters,
// digits and '_' only must be in the record's bytes for its condition to hit; an AND needs what
// either side needs, an OR what both sides need; a NOT, a number, a range, an alternative, a near
// condition needs nothing we could look for, and then no record is passed over. Case and width
// folding and skip characters change what a keyword matches, so they turn the filter off too.
//
// A record is passed over only when the record alone shows that the field automata would have
// found nothing in it: it holds none of the literals, every byte is below 0x80 (so no multibyte
// step of Shift_JIS, EUC or UTF-8 is involved), no control character but TAB, CR and LF, its quotes
// open fields and close them as the automata require, it has the header's number of fields, and
// it ends with a line end inside the buffer. Any other record is parsed as before, so the messages,
// record numbers and results are those of the parsing run.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

struct SelScan;

enum { SEL_PREFILTER_LITERALS_MAX = 4 };

struct LiteralCursor;
struct SelGapTable;

struct SelPrefilter {
    bool made = false;
    bool on = false;
    std::vector<std::string> literals;
    std::shared_ptr<LiteralCursor> cursor; // where the literals occur next (reset for each file)
    std::shared_ptr<SelGapTable> table;    // passes worked out ahead on several threads (a mapped file)
};

// The literals of the run's expressions (at most SEL_PREFILTER_LITERALS_MAX), or none (with
// `on` false) when some expression can hold without one of them.
void selPrefilterSetUp(SelScan* s);

// At a CSV record start (fieldIndex 0): passes over the whole records from the scan position
// that cannot hit and need no message, counting them. The scan position, record start and record
// number are moved past them.
void selSkipCleanRecords(SelScan* s);

// Tests: the least piece of a file that a thread works out ahead, the least file for which
// threads are started, and the window a thread reads its piece in (0: the defaults, 1 MB, 8 MB
// and 256 KB, windows only for many threads, fewer reading through the mapping; a window given
// is used at every thread count; below 0: the mapping at every thread count).
void selPrefilterPieceSizes(int64_t pieceMin, int64_t parallelMin, int64_t window = 0);

// The first occurrence of `literal` (2 bytes or more) in [from, to) of buf, or -1.
int64_t selFindLiteral(const char* buf, int64_t from, int64_t to, const std::string& literal);
