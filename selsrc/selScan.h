// The state of one search run while it reads its input files, and the steps that share it.
//
// A run reads each file once through one reused buffer (a moving window: on a refill the
// unfinished record moves to the front, or, while hit records wait in the buffer to be written
// straight from it, once the buffer is full), cuts it into records (XML: selSearch.cpp; CSV:
// selSearchCSV.cpp), matches the content of each record (selMatch.cpp) and, at the record's end,
// judges every registered expression and writes the record to the outputs whose expression holds.
//
// Invariants:
// - buf[0..len) holds the bytes of the file from file offset bufOffset, followed by a NUL;
//   recStart <= pos <= len; the current record is buf[recStart..pos).
// - Every position kept across a refill (segment bounds, part end offsets, field bounds) is an
//   offset from the record start, which a refill does not change.
// - Reads are at most SEL_READ_SIZE bytes; the buffer grows in SEL_BUFFER_STEP steps; a record
//   (and a CSV line without its terminator) may hold up to SEL_RECORD_MAX bytes.
#pragma once

#include <stdint.h>
#include <sys/uio.h>

#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "q7mzQeva.h"
#include "selsrc/selCount.h"
#include "selsrc/selKarama.h"
#include "selsrc/selOptions.h"
#include "selsrc/selPrefilter.h"
#include "selsrc/selSrhInf.h"
#include "selsrc/selWorkMem.h"

enum {
    SEL_READ_SIZE = 32768,
    SEL_BUFFER_STEP = 2097152,
    SEL_RECORD_MAX = 33554432,
    SEL_HIT_WINDOW = 8388608,    // read buffer of a run whose hits wait in it (SelWaitingHit)
    SEL_HIT_WINDOW_OUTPUTS = 64, // outputs from which the buffer grows to SEL_HIT_WINDOW (with fewer,
                                 // each move of the buffer writes to few files)
    SEL_WAITING_HITS = 1048576,  // hit records that wait in the buffer at most
    SEL_STACK_GROW = 30,
    SEL_VALUE_GROW = 1024
};

// Return codes of the run beyond the shared ones.
enum { SEL_ERR_DEFECT = -20, SEL_ERR_RECORD_TOO_LONG = -22, SEL_ERR_READ = -2, SEL_ERR_OPEN = -7 };

// Input modes of a file.
enum { SEL_MODE_SCHEMA = 0, SEL_MODE_WITH_SCHEMA = 1, SEL_MODE_PLAIN = 2 };

// XML states.
enum {
    SEL_XML_CONTENT = 1,
    SEL_XML_PI = 2,
    SEL_XML_ATTRIBUTES = 3,
    SEL_XML_END_TAG = 4,
    SEL_XML_CDATA = 5,
    SEL_XML_OPENED = 6,
    SEL_XML_DEFECT = 7,
    SEL_XML_COMMENT_OUTSIDE = 101,
    SEL_XML_COMMENT_INSIDE = 106
};

// CSV field states.
enum { SEL_CSV_PLAIN = 1, SEL_CSV_QUOTED = 2, SEL_CSV_AFTER_QUOTE = 3, SEL_CSV_DEFECT = 4 };

// One open element: the path state of its parent, its keyword mask, the record-mask change it made.
struct SelLevel {
    SelKrmState* parentState;
    uint32_t mask;
    uint32_t change;
};

// End offsets of one part (and variant level) of a multi-part keyword in the current text run.
struct SelWildList {
    std::vector<int32_t> offsets;
    int8_t state = 0; // 0 unchecked, 1 path checked, -1 disabled
};

struct SelWildLists {
    int32_t partCount = 0;
    int32_t levelCount = 1;
    std::vector<SelWildList> lists; // [level * partCount + part - 1]
};

// The value of one element or field, parsed once as a number.
struct SelValueCache {
    bool built = false;
    std::string bytes;
    bool parsed = false;
    bool notNumber = false;
    int32_t signClass = 2;
    std::string integer;
    std::string fraction;
    // Back to the state of a new cache, the texts keeping their room (a value per field).
    void Clear() {
        built = false;
        bytes.clear();
        parsed = false;
        notNumber = false;
        signClass = 2;
        integer.clear();
        fraction.clear();
    }
};

// One CSV header item.
struct SelCsvItem {
    int32_t keywordMask = 0;
    const SelLabelMaster* label = nullptr; // conditions written for this column (or "$_")
};

// Lists of numbers by index in one array, so that a look-up touches one place of memory rather
// than a list header and a block of its own.
struct SelLinks {
    std::vector<int32_t> start; // the numbers of index i are items[start[i]] .. items[start[i + 1] - 1]
    std::vector<int32_t> items;
    void Assign(const std::vector<std::vector<int32_t>>& lists) {
        start.assign(lists.size() + 1, 0);
        items.clear();
        for (size_t i = 0; i < lists.size(); ++i) {
            items.insert(items.end(), lists[i].begin(), lists[i].end());
            start[i + 1] = static_cast<int32_t>(items.size());
        }
    }
    std::span<const int32_t> Of(size_t i) const {
        return {items.data() + start[i], static_cast<size_t>(start[i + 1] - start[i])};
    }
};

// Formulas that are conjunctions of operands alone (conditions and formulas, no NOT, no OR), judged
// by watching one operand instead of by every operand that changes: a false conjunction waits on
// one false operand and is looked at again only when that operand comes to hold (then it waits on
// another false one, or holds); a holding conjunction is listed by each of its operands and falls
// when one of them does. A record whose operand holds for many conjunctions (one keyword in
// hundreds of expressions) then costs the few whose other operands hold, not hundreds.
// Operands are nodes: condition c is node c, formula n is node conditionCount + n. The lists are
// linked through arrays: a false conjunction waits in one list only (waitNext), and a holding one
// is in one list per operand slot (holdNext, holdPrev), so that it leaves them all at once.
struct SelWatchedAnd {
    int32_t conditionCount = 0;
    std::vector<uint8_t> watched;      // per formula: 1 a watched conjunction, 2 a counted disjunction
    std::vector<int32_t> operandStart; // per formula: its slots are operandStart[n] .. operandStart[n+1]-1
    std::vector<int32_t> operands;     // per slot: the operand's node
    std::vector<int32_t> slotFormula;  // per slot: its conjunction
    std::vector<int32_t> waitHead;     // per node: a false conjunction waiting on it, -1 for none
    std::vector<int32_t> waitNext;     // per formula
    std::vector<int32_t> holdHead;     // per node: a slot of a holding conjunction, -1 for none
    std::vector<int32_t> holdNext;     // per slot
    std::vector<int32_t> holdPrev;     // per slot
    std::vector<uint8_t> seen;         // per formula: the result its users last took in
    std::vector<int32_t> pending;      // formulas whose result changed, to pass on
    // Disjunctions of operands alone hold while any operand does: each keeps the count of its
    // operands that hold, changed by one as one of them comes to hold or falls.
    SelLinks disjunctionsOf;              // per node: the disjunctions naming it (once per naming)
    std::vector<int32_t> holdingOperands; // per formula
};

// Judging of a record from the previous record's results: a formula's result depends only on
// the hit words of its conditions and the results of the formulas it names, so only formulas
// reached from a condition whose hit changed are judged again. Used when no filter judges
// formulas inside a record, and when every formula names only formulas of lower numbers.
struct SelIncremental {
    bool on = false;
    bool primed = false;
    std::vector<uint8_t> previousHit; // per condition
    std::vector<uint8_t> listed;      // per condition: marks while a list is built
    SelLinks byCondition;             // formulas naming each condition
    SelLinks byFormula;               // formulas naming each formula
    std::vector<uint64_t> dirty;      // bit per formula: to judge again (judged lowest number first)
    bool flat = false;                // no formula names another: the order of judging is free
    SelLinks outputsOf;               // per formula: outputs whose root it is
    std::vector<uint64_t> activeBits; // bit per output: its expression holds
    bool activeStale = false;         // `active` is to be made again from activeBits
    std::vector<int32_t> active;      // outputs whose expression holds, ascending
    // Every output's expression is a disjunction of conjunctions of conditions alone (a keyword in
    // a column, one comparison, a few ANDed, such conjunctions ORed): an output holds exactly
    // while the record hits all conditions of one of its conjunctions (terms), so the record's hit
    // conditions name the terms to look at, with nothing carried from the record before.
    bool direct = false;
    SelLinks termsOfCondition;        // per condition (direct): the terms keyed by it
    SelLinks termOthers;              // per term (direct): its conditions besides its key
    std::vector<int32_t> termRoot;    // per term (direct): the root formula it is a term of
    std::vector<int32_t> outputRoots; // per output (direct): its root, out of the large entries
    std::vector<uint8_t> rootListed;  // per formula (direct): marks while a record's list is built
    std::vector<int32_t> rootsHeld;   // (direct) the roots a record holds, while its list is built
    // Which condition keys a term is first guessed from how many terms name it; after the first
    // records of a scan the terms are keyed again by the condition those records hit least.
    std::vector<uint32_t> recordsHit; // per condition (direct): records that hit it, until then
    int32_t recordsToRekey = 0;
    SelWatchedAnd watch; // conjunctions and disjunctions of operands alone (not in byCondition/byFormula)
    // The lists of each node (condition c is node c, formula n node conditionCount + n) side by
    // side, so that a change finds them in one place rather than in three lists' starts: its
    // users' [from, to) in byCondition (a condition) or byFormula (a formula), its disjunctions'
    // in watch.disjunctionsOf, its outputs' in outputsOf (a formula).
    struct NodeLists {
        int32_t usersFrom, usersTo;
        int32_t disjunctionsFrom, disjunctionsTo;
        int32_t outputsFrom, outputsTo;
    };
    std::vector<NodeLists> nodeLists;
    // `active` from activeBits, when they changed.
    void ListActive() {
        if (!activeStale)
            return;
        active.clear();
        for (size_t w = 0; w < activeBits.size(); ++w) {
            for (uint64_t bits = activeBits[w]; bits != 0; bits &= bits - 1)
                active.push_back(static_cast<int32_t>(w * 64 + static_cast<size_t>(__builtin_ctzll(bits))));
        }
        activeStale = false;
    }
};

// A CSV label's comparisons sorted for its field values: the text equalities by their constant
// (each with a condition no other output of the label has), the others in their order.
// The numeric comparisons of one operator (">", ">=", "<", "<=") likewise, in the order of their
// constants (selConstantBefore): those a number holds are a run at one end.
struct SelLabelIndex {
    bool made = false;
    bool indexed = false; // false: the label's outputs are run as they stand
    std::vector<const SelPathOutput*> rest;
    std::unordered_map<std::string_view, std::vector<const SelPathOutput*>> equal;
    std::vector<const SelPathOutput*> numeric[4]; // by operator: >, >=, <, <=
    // The numeric constants as the order of a value of digits alone takes them (selNumericOrder):
    // a negative constant is below it, else its integer part of at most 18 digits without leading
    // zeros, a fraction counting only as being there. plainNumeric: every group's constants are so.
    struct PlainConstant {
        bool negative = false;
        int64_t integer = 0;
        bool fraction = false;
    };
    bool plainNumeric = false;
    std::vector<PlainConstant> plain[4];
    // The text orderings of one operator in the byte order of their constants, beside them: those
    // a value holds are a run at one end, found by a binary search.
    std::vector<const SelPathOutput*> text[4]; // by operator: >, >=, <, <=
    std::vector<std::string_view> textKeys[4];
    bool anyText = false; // some group of `text` is not empty
};

// A hit record of a result file that waits in the read buffer (selWriteHits) until the buffer
// moves, the file ends or too many wait (selFlushHits): records and outputs are written with writev
// straight from the buffer, not copied into result buffers first.
struct SelWaitingHit {
    int32_t output; // index in the output table
    int32_t from;   // the record: bytes [from, from+length) of the buffer
    int32_t length;
    bool lfFollows; // the bytes after the record are the line feed
};

// A hit kept by a worker's scan (selCSVParallel) until the calling scan hands it to its output:
// output index and the record, bytes [from, from+length) of the mapping; whether the line feed
// follows it there is looked at by the worker, which has just read those bytes.
struct SelCollectedHit {
    int32_t output;
    int32_t from;
    int32_t length;
    bool lfFollows;
};

struct SelScan {
    // ---- set up by the driver ----
    SelWork* work = nullptr;
    SelSearchObjects* objects = nullptr;
    const SelOptions* options = nullptr;
    QevaMsgContext* ctx = nullptr;
    std::string_view lineFeed = "\n";
    SelCountAutomaton skipCount{};
    SelCountAutomaton separatorCount{};
    int32_t separatorByte = ' ';
    int32_t schemaInUse = 0;
    std::string schemaName;
    std::vector<const std::vector<int32_t>*> conditionPath; // per condition number: its path's steps
    std::vector<int32_t> filterOf;                          // per formula number: filter index or -1
    std::vector<SelWildLists> wild;                         // per condition number (partCount 0: none)
    std::vector<int32_t> wildConditions;
    SelIncremental incremental;
    std::vector<int32_t> touched;          // conditions hit in the current record
    std::vector<int32_t> touchedBefore;    // those of the previous record
    std::vector<int32_t> setCounters;      // counters made non-zero since the last record reset
    std::vector<int32_t> held;             // the judging's next touchedBefore (kept for its room)
    std::vector<SelLabelIndex> labelIndex; // by place in objects->labels, made at a label's first field
    SelPrefilter prefilter;                // records passed over unparsed (CSV)

    // ---- the file being read ----
    int32_t inputMode = SEL_MODE_PLAIN;
    std::string fileName;
    int fd = -1;
    char* buf = nullptr;
    int32_t len = 0;
    int32_t cap = 0;
    int64_t bufOffset = 0;
    int32_t pos = 0;
    int32_t recStart = 0;
    int64_t recStartOffset = 0;
    int64_t recordNumber = 0;
    // A regular file is read through a private mapping of the whole file (buf = the mapping, one
    // zero byte after its end); the read buffer waits aside until the next file.
    bool mapped = false;
    size_t mapBytes = 0;
    int mapGuard = -1; // the mapping's bus-error guard (qevasrc/qevaMapGuard.h), -1 when unguarded
    int64_t fileBytes = 0;
    char* keptBuf = nullptr;
    int32_t keptCap = 0;
    // A worker's scan of selCSVParallel: hits are kept in `collected`, not written, and the parse
    // stops at the first record that begins at or after stopAt (where, in stoppedAt).
    bool collect = false;
    std::vector<SelCollectedHit> collected;
    int64_t stopAt = -1;
    int64_t stoppedAt = -1;
    std::vector<SelWaitingHit> waiting; // hit records not written yet, in their order
    bool hitWindow = false;             // hits of many outputs wait: the buffer keeps SEL_HIT_WINDOW
    std::vector<size_t> pieceStart;     // selFlushHits: each output's first piece (kept for its room)
    std::vector<size_t> pieceCount;
    std::vector<struct iovec> pieces;

    // ---- XML ----
    int32_t xmlState = SEL_XML_CONTENT;
    int32_t inRecord = 0;
    int32_t currentTag = 0;
    bool inDoubleQuote = false;
    bool inSingleQuote = false;
    uint32_t tagState = 0;
    int32_t recRel = 0; // record-relative position of the last '<' (or of an empty element's end)
    std::vector<SelLevel> levels;
    std::vector<int32_t> tags;
    SelKrmState* pathState = nullptr;
    uint32_t recordMask = 0;
    int32_t openScopes = 0;
    std::vector<std::vector<std::vector<int32_t>>> segments; // per condition: per open element, bounds
    bool wildAny = false;
    SelValueCache value;

    // ---- CSV ----
    int32_t fieldState = SEL_CSV_PLAIN;
    int32_t fieldIndex = 0;
    int32_t fieldStart = 0;
    int32_t fieldEnd = 0;
    int32_t quoted = 0;       // the current field began with a double quote
    int32_t lineEnd = 0;      // record-relative position of the line's terminator
    int32_t quoteAt = -1;     // record-relative position of the last quote in a quoted field
    int32_t currentLabel = 0; // label number of the current column (0: none)
    std::vector<SelCsvItem> items;
    std::vector<std::string> itemNames;
    bool headerDone = false;

    std::thread unmapping; // the last file's large mapping going away while the run ends

    SelScan() = default;
    SelScan(const SelScan&) = delete;
    SelScan& operator=(const SelScan&) = delete;
    ~SelScan();
};

// One more hit of condition c in the current record.
inline void selAddHit(SelScan* s, int32_t c) {
    SelCondCounter& k = s->work->counters[static_cast<size_t>(c)];
    if (k.hit++ == 0) {
        s->touched.push_back(c);
        if (k.count == 0)
            s->setCounters.push_back(c);
    }
}

// ---- reading (selReadFile.cpp) ----
// Runs every input file (schema first when one is in use). 0 or a negative code.
int selReadFile(SelScan* s, const std::vector<std::string>& inputs);
// A mapped file: the readable end after the record start moved ahead (never back).
void selMappedWindow(SelScan* s);
// Fills the buffer: 0 more bytes, 1 end of data, -2 read error, -3 memory, -22 record too long.
int selGetAnalyzeData(SelScan* s);
// The byte at the scan position, reading more when needed; -1 at the end of data, or a negative
// code (below -1) on a read failure.
int selPeek(SelScan* s);
// "CSV" or "XML".
const char* selFileType(const SelScan* s);
// File offset of the last scanned byte minus the record start offset.
int64_t selPositionInRecord(const SelScan* s);
// Message 04009 (token) or 04000 (token NULL) with its trace line; the defect state; -20.
int selDefect(SelScan* s, const char* trace, const char* token);
// Message 04004; -22.
int selRecordTooLong(SelScan* s);
// Writes the current record (bytes [from, from+length) of the buffer) and the line feed to every
// output whose expression holds, counting the hits. 0 or the write failure's code. The records
// of result files wait in the read buffer until selFlushHits.
int selWriteHits(SelScan* s, int32_t from, int32_t length);
// Writes the waiting records of every output (write false: hands them to the result buffers, which
// the run's end writes out). 0 or the first write failure's code; the records of the outputs after
// a failure go to their result buffers.
int selFlushHits(SelScan* s, bool write);

// Hands one collected hit to its output as selWriteHits does. 0 or the write failure's code.
int selHandOverHit(SelScan* s, const SelCollectedHit& h);

// The pieces of the waiting hits (selReadFile.cpp), shared with the writer threads.
// The trace line and the system-call message of a failed result write; rc.
int selOutputFailed(SelScan* s, const SelOutputEntry& e, int rc);
// Hands pieces to the output's result buffer, which the run's end writes out.
void selSpillPieces(SelScan* s, const SelOutputEntry& e, const struct iovec* pieces, size_t count);
// Appends a piece to the output's run of pieces, joined to the last one when they meet.
void selAddPiece(struct iovec* run, size_t* count, const char* bytes, size_t length);
// The pieces a hit makes at most: the record with its terminator, or the record and the line feed.
size_t selMostPieces(const SelWaitingHit& h);

// ---- writer threads (selWriterPool.cpp) ----
// Writes the waiting hits on writer threads when they are enough to pay for them (outputs that
// are all new results on their temporaries, and a megabyte of hits), reporting as selFlushHits
// does: true with *rc set; false, nothing done, otherwise.
bool selFlushOnWriters(SelScan* s, int* rc);
// The hits of result files handed over by selCSVParallel, written on writer threads (at most
// `writers` while the parse goes on) in batches while the hand-over goes on.
// A failed write is taken back, to be met again by the single-threaded writes.
struct SelFlushJob;
SelFlushJob* selNewFlushJob(const SelScan* s, int writers);
void selFreeFlushJob(SelFlushJob* job); // after selFinishFlushJob
// Waits for the job's writes and writes the hits it still holds; those of a failed write (and,
// after one, the hits it still holds) join the waiting hits, which the single-threaded writes
// write (or meet the failure at) in their turn.
void selFinishFlushJob(SelScan* s, SelFlushJob* job);
// Hands a piece's collected hits, in their order, to their outputs: as selHandOverHit does for
// each, or, when every output is a new result written to its temporary, to `job` (NULL: as
// selHandOverHit does), whose writes of earlier batches go on meanwhile. 0 or the write
// failure's code.
int selHandOverHits(SelScan* s, const std::vector<SelCollectedHit>& hits, SelFlushJob* job);

// For tests: called with the input's descriptor once a file is mapped, before it is read (so that
// a test can cut the file short under the mapping); nullptr in a run.
extern void (*selAfterMapForTests)(int fd);

// ---- several threads (selParallel.cpp) ----
// The records of a mapped CSV file from the scan position (a record start after the header) on
// several threads, when the process may use several and the rest of the file is large enough.
// 1: every record is parsed and its hits handed to the outputs; 0: the scan goes on by itself from
// its position (moved past the records handed over, the record number counted); or a write
// failure's code.
int selCSVParallel(SelScan* s);
// Tests: a piece's bytes and the least rest of a file parsed on threads (0: 256 KB and 8 MB).
void selParallelPieceSizes(int64_t piece, int64_t least);

// ---- XML (selSearch.cpp) ----
int selXMLFile(SelScan* s); // the whole file after its open; 0 or negative

// ---- CSV (selSearchCSV.cpp) ----
int selCSVFile(SelScan* s); // the whole file after its open; 0 or negative
// The records from the scan position to the end of data (or to stopAt): 1 or a negative code.
int selRunPmmCSV(SelScan* s);
void selClearItemList(SelScan* s);

// ---- content matching (selMatch.cpp) ----
void selMatchSetUp(SelScan* s);             // per-run tables (paths of conditions, filters, wild lists)
void selResetRecord(SelScan* s);            // counters, results, masks, whole-record condition
int selKrmRunPmm(SelScan* s, int32_t node); // step into an element
int selKrmReturnPmm(SelScan* s);            // step out of an element (at depth > 0)
// Keyword run over the text at the scan position: 0 stopped at '<', 1 end of data, negative.
int selSearchKeyword(SelScan* s);
int selSearchKeywordNoData(SelScan* s);
// Judges the record: 0 or -1.
int selJudgeRecord(SelScan* s);
// CSV: one field's keyword run (plain or word automaton) from the field start: 0 after ',', 3
// after a line end, 1 at the end of data, negative.
int selKwdRunPmmCSV(SelScan* s, bool word);
// CSV: the path conditions of the current field.
void selFieldConditions(SelScan* s, const SelLabelMaster* label);
// Clears the offset lists of multi-part keywords (each element step, each field start).
void selClearWild(SelScan* s);
