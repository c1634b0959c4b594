// CSV readers of the join: masters into the key index, the journal into result lines (see
// rplJoinRead.h).
#include "rplsrc/rplJoinRead.h"
#include "rplsrc/rplJoinThreads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "anasrc/t_make_pmm.h"
#include "anasrc/ttlXmlSearch.h"
#include "anasrc/ttlXmlStatus.h"
#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"
#include "rplsrc/rplJoin.h"
#include "rplsrc/rplJoinPmm.h"
#include "rplsrc/rplReserv.h"

namespace {

constexpr const char* kModule = "..\\rplsrc\\com\\rplJoin";
constexpr const char* kStandardInput = "(standard input)";
constexpr int32_t kKindMaster = 2;
constexpr int32_t kKindJournal = 3;

// File modes of one read.
enum { kModeSchema = 0, kModeWithSchema = 1, kModeWithHeader = 2 };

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

// Records read ahead in the read buffer, for the "==" look-ups (or entries) of records to come
// (see LookAhead). Nothing here changes what the reader does: it decides which memory to prefetch,
// hands the answers of the look-ups it made to the join of the record (JoinKeyHint), which takes
// one only for a key of the same bytes, and gives the reader the fields of a record it has cut
// whole, which the reader's own pass over the same bytes with the same automaton from the same
// state would give.
constexpr int32_t kAheadMaxKey = 64;      // longer keys get no hint
constexpr int32_t kAheadMaxColumns = 256; // wider files are not read ahead

struct AheadRecord {
    int32_t begin;                           // read-buffer index after the record before
    int32_t start;                           // where the record's first field starts
    int32_t end;                             // read-buffer index of the record's end
    const CsvState* endState;                // the state after the record's end
    bool whole;                              // every field, none with a special output
    int32_t keys;                            // keys below
    uint64_t hash[RPL_KEY_HINTS];            // of the keys of the first "==" conditions
    int32_t length[RPL_KEY_HINTS];
    char key[RPL_KEY_HINTS][kAheadMaxKey];
    const JoinMasterRecord* record[RPL_KEY_HINTS]; // the key's first record, once looked up
    bool looked[RPL_KEY_HINTS];
};

struct Ahead {
    static constexpr int32_t kRing = 32;
    static constexpr int32_t kSlotDistance = 24;   // records ahead whose slots are prefetched
    static constexpr int32_t kRecordDistance = 14; // ... whose first records
    static constexpr int32_t kValueDistance = 6;   // ... whose output values
    bool enabled = false;
    bool running = false; // false until the next record end of the block, or after a defect
    int32_t position = 0; // where the look-ahead scan goes on
    const CsvState* state = nullptr;
    // The record being scanned ahead.
    int32_t fieldStart = 0;
    int32_t quoted = 0;
    int32_t fieldCount = 0;
    int32_t begin = 0;
    int32_t recordStart = 0;
    bool unusable = false; // a doubled quote or too many fields: no hint for this record
    bool special = false;  // a special output: the record is not handed over whole
    int32_t columns = 0;
    std::vector<Field> fields; // per ring entry, `columns` of them (read-buffer offsets)
    // Ring of records scanned: [head, tail) in order of their ends. The entry of the record being
    // read stays as it is until the reader's next record end, since the ring is never filled to
    // the slot before `head`.
    static_assert(kSlotDistance < kRing && (kRing & (kRing - 1)) == 0);
    AheadRecord ring[kRing];
    int64_t head = 0;
    int64_t tail = 0;
    // The terms of the keys: the journal's of "==" conditions that name a master, or a master's.
    std::vector<const std::vector<JoinTerm>*> keys;
    std::vector<int32_t> itemColumn;            // journal item -> column, -1 for none
};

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
    const char* fileName = "";
    int32_t fileKind = QEVA_FILE_JOURNAL;
    int fd = -1;
    char* buffer = nullptr; // RPL_READ_SIZE bytes and a NUL
    int32_t readLength = 0;
    int32_t position = 0;
    int64_t bufferOffset = 0;
    int64_t fileSize = 0;  // of a regular file, else 0
    int64_t dataStart = 0; // offset of the first record after the header
    int64_t limit = 0;     // above 0: the file offset where reading stops (a piece of the file)
    bool anyByte = false;
    CsvState* state = nullptr;
    // Inside a plain or a quoted field most bytes lead back to the same state without an output:
    // those bytes, per state, so that the scans pass over them without following the automaton.
    const CsvState* runStates[2] = {nullptr, nullptr};
    bool runBytes[2][256] = {};
    // The record being scanned.
    Partial partial;
    int64_t recordStart = 0;
    int32_t segmentStart = 0; // read-buffer index where the record's bytes not yet in `partial` begin
    int32_t fieldStart = 0;
    int32_t quoted = 0;
    uint32_t flags = 0;
    int32_t specials = 0;
    int32_t fieldCount = 0;
    int64_t recordNumber = 0;
    JoinSlots values = nullptr;
    // XML: the scanner (see XmlScanBuffer), the path automaton and the value gathered per path.
    JoinKarama karama;
    std::vector<XmlValueBuffer> pieces;
    std::vector<int32_t> matched;
    std::vector<XmlStackEntry> stack;
    std::vector<bool> followers; // journal items under the record node
    const TokenState* token = nullptr;
    KrmState* krm = nullptr;
    int32_t status = XML_ST_CONTENT;
    XmlDoctype doctype{};
    int32_t pending = 0; // 1 after "<?", 2 after "<" outside a unit, at a block's end
    bool inUnit = false;
    bool doubleQuoted = false;
    bool singleQuoted = false;
    bool collecting = false;
    bool skipping = true;
    bool unitDone = false;
    uint32_t marks = 0;
    int32_t count = 0;
    int32_t textStart = 0;
    int32_t unitPending = 0; // pending journal records of the unit
    Ahead ahead;             // CSV only
    // CSV journal with plain lines: a record's values as they stand in the record text, and its
    // row, for rplJoinSingleRow (`direct` false: every record takes the pool and the lists). A
    // CSV master's values stand there too, since the master record takes copies of them.
    bool direct = false;
    bool masterDirect = false;
    std::vector<JoinValue> directValues; // per item
    std::vector<JoinValue*> directSlots; // per item: its value, NULL for an item without a column
    std::vector<JoinValue*> directRow;   // per output slot
    // A piece of a master read on a thread of its own: its records are listed here instead of
    // entered, and the output-value figure's pieces too (see rplMstReadPiece).
    JoinMasterPiece* collect = nullptr;

    ~Reader() {
        std::free(buffer);
        std::free(partial.bytes);
        for (XmlValueBuffer& v : pieces)
            std::free(v.bytes);
    }
};

QevaMsgContext* Msg(Reader* r) {
    return &r->c->msg;
}
const char* Engine(Reader* r) {
    return qevaEngineName(&r->c->msg);
}
int Trace(Reader* r, int code, const char* text, int line) {
    qevaAddErrTrace(r->c->msg.errTrace, "[ERR][%d],%s,File[%s(%d)]\n", code, text, kModule, line);
    return code;
}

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
    return static_cast<int32_t>(r->partial.used + (i - r->segmentStart));
}

void ResetField(Reader* r) {
    r->quoted = 0;
    r->flags = 0;
    r->specials = 0;
}

void StartRecord(Reader* r, int32_t next) {
    r->recordStart = r->bufferOffset + next;
    r->segmentStart = next;
    r->fieldStart = 0;
    r->fieldCount = 0;
    r->partial.used = 0;
    r->names.clear();
    ResetField(r);
}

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
    std::memset(r->values, 0, static_cast<size_t>(size));
    return 0;
}

int ResetRecord(Reader* r) {
    int rc = rplPoolReset(r->w->recordPool, Msg(r));
    return rc != 0 ? rc : NewSlots(r);
}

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

// Chains a master record of a piece behind the piece's records (see JoinMasterPiece).
void Chain(JoinMasterPiece* piece, JoinMasterRecord* record) {
    if (piece->last != nullptr)
        piece->last->next = record;
    else
        piece->first = record;
    piece->last = record;
    ++piece->count;
}

int ProcessMasterRecord(Reader* r, JoinValue* const* values) {
    ReplaceContext* c = r->c;
    const JoinCondDef& cond = c->settings.conditions[static_cast<size_t>(r->master)];
    int rc = rplGetJoinSigmaKey(cond.right, values, c);
    if (rc == 0 && c->work->key.length > 0 && !r->w->masters[static_cast<size_t>(r->master)].pairs.empty()) {
        JoinMasterRecord* record = rplGetJoinSigmaOutput(r->master, values, c);
        if (record == nullptr)
            rc = QEVA_ERR_MEMORY;
        else if (r->collect != nullptr)
            Chain(r->collect, record);
        else
            rc = rplJoinMakeGoTo(record, c);
    }
    return rc;
}

// Joins the pending journal records and writes their rows; the lists are emptied either way.
int JoinPending(Reader* r) {
    ReplaceContext* c = r->c;
    int rc = rplJoinMain(c);
    if (rc == 0)
        rc = rplWriteJoinResultFile(c, static_cast<int32_t>(c->settings.outputNames.size()), &r->w->rows);
    rplJoinClearRows(c);
    return rc;
}

int ProcessJournalRecord(Reader* r) {
    int rc = rplJnlGetRec(r->values, r->itemCount, r->c);
    return rc != 0 ? rc : JoinPending(r);
}

// Gives `item` its value unless it has one, in the record pool; a master value that is output
// counts in the output-value pool's figure (see JoinWork).
int SetValue(Reader* r, int32_t item, const char* text, const Field& f) {
    if (r->values[item] != nullptr)
        return 0;
    if (!r->journal && r->list->items[static_cast<size_t>(item)].usage != 1)
        ttlMemTallyPiece(&r->w->outputTally, static_cast<int32_t>(sizeof(JoinValue)) + f.length + 1);
    r->values[item] = NewValue(r->w->recordPool, text, f, r->c);
    return r->values[item] != nullptr ? 0 : QEVA_ERR_MEMORY;
}

// One complete record: its values into the slots, then the master or journal processing.
// The record's values as they stand in its text, in `directSlots`. Every record has every column, so
// the slots of the items with a column are set anew and the others stay NULL. `tally`: the figure of
// the output-value pool goes on as SetValue keeps it (a master's record takes copies of its values).
void DirectValues(Reader* r, const char* text, bool tally) {
    for (int32_t col = 0; col < r->columnCount; ++col) {
        const Field& f = r->fields[static_cast<size_t>(col)];
        for (int32_t item : r->columnItems[static_cast<size_t>(col)]) {
            if (tally && r->list->items[static_cast<size_t>(item)].usage != 1) {
                const auto size = static_cast<int32_t>(sizeof(JoinValue)) + f.length + 1;
                if (r->collect != nullptr)
                    r->collect->outputSizes.push_back(size);
                else
                    ttlMemTallyPiece(&r->w->outputTally, size);
            }
            JoinValue& v = r->directValues[static_cast<size_t>(item)];
            v = JoinValue{const_cast<char*>(text) + f.offset, f.length, f.flags, f.specials};
            r->directSlots[static_cast<size_t>(item)] = &v;
        }
    }
}

int CompleteRecord(Reader* r, const char* tail, int32_t tailLength) {
    const char* text = nullptr;
    int32_t length = 0;
    int rc = RecordText(r, tail, tailLength, &text, &length);
    if (rc != 0)
        return rc;
    if (r->direct) {
        // The pool stays untouched: nothing to reset after.
        DirectValues(r, text, false);
        rc = rplJoinSingleRow(r->directSlots.data(), r->directRow.data(), r->c);
        if (rc != 1) {
            if (rc == 0 && r->recordNumber < INT32_MAX)
                ++r->recordNumber;
            return rc;
        }
    }
    if (r->masterDirect) {
        DirectValues(r, text, true);
        rc = ProcessMasterRecord(r, r->directSlots.data());
        if (rc == 0 && r->recordNumber < INT32_MAX)
            ++r->recordNumber;
        return rc;
    }
    for (int32_t col = 0; col < r->columnCount; ++col) {
        for (int32_t item : r->columnItems[static_cast<size_t>(col)]) {
            if ((rc = SetValue(r, item, text, r->fields[static_cast<size_t>(col)])) != 0)
                return rc;
        }
    }
    rc = r->journal ? ProcessJournalRecord(r) : ProcessMasterRecord(r, r->values);
    if (rc == 0)
        rc = ResetRecord(r);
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
    std::fill(r->directSlots.begin(), r->directSlots.end(), nullptr); // a file's own columns
    r->fields.assign(names.size(), Field{});
    for (size_t col = 0; col < names.size(); ++col) {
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
    const int64_t position = r->bufferOffset + i - r->recordStart + 1;
    QevaLibLo_SetMessage(Msg(r), "04000", 5, r->fileName, r->recordNumber, position, "CSV", Engine(r));
    return Trace(r, RPL_ERR_DEFECT, "A syntax error occurred", __LINE__);
}

// The bytes of plain and quoted fields that keep the state (see Reader::runStates).
void PrepareRuns(Reader* r) {
    const CsvState* states[2] = {r->w->csv.states[CSV_ST_PLAIN], r->w->csv.states[CSV_ST_QUOTED]};
    for (int k = 0; k < 2; ++k) {
        const CsvState* st = states[k];
        r->runStates[k] = st != nullptr && st->output == nullptr ? st : nullptr;
        for (int b = 0; b < 256; ++b)
            r->runBytes[k][b] = r->runStates[k] != nullptr && st->next[b] == st;
    }
}

// From index i in state s: the last index of the run of bytes after i that keep s, or i. The
// buffer ends with a NUL, which no state keeps.
inline int32_t RunEnd(const Reader* r, const CsvState* s, const unsigned char* buf, int32_t i) {
    const int k = s == r->runStates[0] ? 0 : s == r->runStates[1] ? 1 : -1;
    if (k < 0)
        return i;
    const bool* keep = r->runBytes[k];
    while (keep[buf[i + 1]])
        ++i;
    return i;
}

// Look-ahead over the read buffer: while the reader stands at the end of a journal record, the
// records that follow in the buffer are scanned with the same automaton into their join keys, and
// the memory their look-ups will touch is prefetched in three steps (slot, record, values), each a
// few records before it is needed, so that the cache misses of several records overlap instead of
// following one another. Only for keys of plain fields within one buffer; anything else is left
// to the look-up itself. A master with "==" alone is read the same way, with its keys' slots
// prefetched for their entry.
void AheadPrepare(Reader* r) {
    Ahead& a = r->ahead;
    a.keys.clear();
    const std::vector<JoinCondDef>& conditions = r->c->settings.conditions;
    if (r->journal) {
        for (const JoinCondDef& cond : conditions) {
            if (cond.op == RPL_OP_EQUAL && !cond.right.empty() && a.keys.size() < RPL_KEY_HINTS)
                a.keys.push_back(&cond.left);
        }
    } else if (r->w->index.automaton == 0) {
        // A master's own keys, for the slots where they will be entered.
        a.keys.push_back(&conditions[static_cast<size_t>(r->master)].right);
    }
    a.enabled = !a.keys.empty() && (!r->journal || r->w->index.exactFilled > 0) && r->columnCount <= kAheadMaxColumns;
    if (!a.enabled)
        return;
    a.itemColumn.assign(static_cast<size_t>(r->itemCount), -1);
    for (size_t col = 0; col < r->columnItems.size(); ++col) {
        for (int32_t item : r->columnItems[col])
            a.itemColumn[static_cast<size_t>(item)] = static_cast<int32_t>(col);
    }
    a.columns = r->columnCount;
    a.fields.assign(static_cast<size_t>(Ahead::kRing) * static_cast<size_t>(a.columns), Field{});
    a.running = false;
    a.head = a.tail = 0;
}

// The fields of the ring entry `at`.
Field* AheadFields(Ahead& a, int64_t at) {
    return a.fields.data() + static_cast<size_t>(at & (Ahead::kRing - 1)) * static_cast<size_t>(a.columns);
}

void AheadStartRecord(Ahead& a, int32_t next) {
    a.fieldStart = next;
    a.recordStart = next;
    a.quoted = 0;
    a.fieldCount = 0;
    a.unusable = false;
    a.special = false;
}

void AheadEndField(Ahead& a, int32_t end) {
    if (a.fieldCount >= a.columns) {
        a.unusable = true;
        return;
    }
    const int32_t length = end - a.fieldStart - a.quoted;
    AheadFields(a, a.tail)[a.fieldCount++] = Field{a.fieldStart, length < 0 ? 0 : length, 0, 0};
    a.quoted = 0;
}

// The hashes of a record scanned ahead, as rplGetJoinSigmaKey would build its keys.
void AheadKeys(Reader* r, AheadRecord* rec) {
    Ahead& a = r->ahead;
    rec->keys = 0;
    if (a.unusable || a.fieldCount != a.columns)
        return;
    const Field* fields = AheadFields(a, a.tail);
    for (const std::vector<JoinTerm>* terms : a.keys) {
        char* key = rec->key[rec->keys];
        int64_t length = 0;
        bool fits = true;
        for (const JoinTerm& t : *terms) {
            const char* bytes = t.text.data();
            int64_t take = static_cast<int64_t>(t.text.size());
            if (t.kind != RPL_TERM_LITERAL) {
                if (t.itemIndex < 0 || static_cast<size_t>(t.itemIndex) >= a.itemColumn.size())
                    continue;
                const int32_t col = a.itemColumn[static_cast<size_t>(t.itemIndex)];
                if (col < 0)
                    continue;
                const Field& f = fields[col];
                if (t.start >= f.length)
                    continue;
                const int64_t rest = f.length - static_cast<int64_t>(t.start);
                take = t.length < 0 || t.length > rest ? rest : t.length;
                bytes = r->buffer + f.offset + t.start;
            }
            if (length + take > kAheadMaxKey) {
                fits = false;
                break;
            }
            std::memcpy(key + length, bytes, static_cast<size_t>(take));
            length += take;
        }
        if (fits && length > 0) {
            rec->hash[rec->keys] = rplJoinKeyHash(key, static_cast<int32_t>(length));
            rec->length[rec->keys] = static_cast<int32_t>(length);
            rec->record[rec->keys] = nullptr;
            rec->looked[rec->keys++] = false;
        }
    }
}

// The look-ups made for the record ending at `end`, as the hints of its join.
void TakeHints(Reader* r, const AheadRecord& rec) {
    JoinWork* w = r->w;
    w->hintCount = 0;
    for (int32_t k = 0; k < rec.keys; ++k) {
        if (rec.looked[k])
            w->hints[w->hintCount++] = JoinKeyHint{rec.key[k], rec.length[k], rec.record[k]};
    }
}

// The reader has reached the end of the record at read-buffer index `end` in state `s`.
void LookAhead(Reader* r, int32_t end, const CsvState* s) {
    Ahead& a = r->ahead;
    if (!a.running) {
        a.running = true;
        a.position = end + 1;
        a.state = s;
        a.head = a.tail = 0;
        a.begin = end + 1;
        AheadStartRecord(a, end + 1);
    }
    // The records already scanned that end here or before are the reader's own by now.
    r->w->hintCount = 0;
    while (a.head < a.tail && a.ring[a.head & (Ahead::kRing - 1)].end <= end) {
        const AheadRecord& rec = a.ring[a.head & (Ahead::kRing - 1)];
        if (rec.end == end && r->journal)
            TakeHints(r, rec);
        ++a.head;
    }
    const auto* buf = reinterpret_cast<const unsigned char*>(r->buffer);
    const int32_t n = r->readLength;
    const JoinKeyIndex* index = &r->w->index;
    // The state and the position in locals, which the stores below cannot alias.
    const CsvState* state = a.state;
    int32_t position = a.position;
    while (a.tail - a.head < Ahead::kSlotDistance && position < n) {
        const int32_t i = position++;
        state = state->next[buf[i]];
        const CsvOutput* out = state->output;
        if (out == nullptr) {
            position = RunEnd(r, state, buf, i) + 1;
            continue;
        }
        switch (out->code) {
        case CSV_OUT_RECORD_START:
            AheadStartRecord(a, i + 1);
            break;
        case CSV_OUT_QUOTED_FIELD:
            a.fieldStart = i + 1;
            a.quoted = 1;
            break;
        case CSV_OUT_FIELD_END:
            AheadEndField(a, i);
            a.fieldStart = i + 1;
            break;
        case CSV_OUT_RECORD_END: {
            AheadEndField(a, i);
            AheadRecord* rec = &a.ring[a.tail & (Ahead::kRing - 1)];
            rec->begin = a.begin;
            rec->start = a.recordStart;
            rec->end = i;
            rec->endState = state;
            rec->whole = !a.unusable && !a.special && a.fieldCount == a.columns;
            AheadKeys(r, rec);
            for (int32_t k = 0; k < rec->keys; ++k)
                rplJoinPrefetchSlot(index, rec->hash[k]);
            ++a.tail;
            a.begin = i + 1;
            AheadStartRecord(a, i + 1);
            break;
        }
        case CSV_OUT_SPECIAL:
            a.special = true;
            if (out->word1 == 1)
                a.unusable = true;
            break;
        default:
            position = n; // a defect: the reader will stop there
            break;
        }
    }
    a.state = state;
    a.position = position;
    const int64_t ahead = a.tail - a.head;
    if (!r->journal)
        return; // a master's records are still to be entered
    if (ahead >= Ahead::kRecordDistance) {
        AheadRecord& rec = a.ring[(a.head + Ahead::kRecordDistance - 1) & (Ahead::kRing - 1)];
        for (int32_t k = 0; k < rec.keys; ++k) {
            rec.record[k] = rplJoinPrefetchRecord(index, rec.hash[k], rec.key[k], rec.length[k]);
            rec.looked[k] = true;
        }
    }
    if (ahead >= Ahead::kValueDistance) {
        const AheadRecord& rec = a.ring[(a.head + Ahead::kValueDistance - 1) & (Ahead::kRing - 1)];
        for (int32_t k = 0; k < rec.keys; ++k)
            rplJoinPrefetchValues(rec.record[k]);
    }
}

// The next record as the look-ahead has cut it, when it begins at read-buffer index `next` and
// the reader may take its fields as they are; else NULL.
const AheadRecord* WholeRecordAt(Reader* r, int32_t next) {
    const Ahead& a = r->ahead;
    if (!a.enabled || !a.running || a.head >= a.tail)
        return nullptr;
    const AheadRecord& rec = a.ring[a.head & (Ahead::kRing - 1)];
    return rec.whole && rec.begin == next ? &rec : nullptr;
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
        if (out == nullptr) {
            i = RunEnd(r, s, buf, i);
            continue;
        }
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
                r->dataStart = r->bufferOffset + i + 1;
                AheadPrepare(r);
                StartRecord(r, i + 1);
                if (r->mode == kModeSchema) {
                    r->position = i + 1;
                    return 1;
                }
                break;
            }
            if (r->ahead.enabled)
                LookAhead(r, i, s);
            rc = StoreField(r, end, true);
            if (rc == 0)
                rc = CompleteRecord(r, tail, tailLength);
            r->w->hintCount = 0;
            StartRecord(r, i + 1);
            // The records that follow as the look-ahead has cut them, without a second pass.
            for (const AheadRecord* rec; rc == 0 && (rec = WholeRecordAt(r, i + 1)) != nullptr;) {
                const int64_t entry = r->ahead.head;
                i = rec->end;
                s = const_cast<CsvState*>(rec->endState);
                StartRecord(r, rec->start); // after the line feed of a CR LF, as its record start
                if (r->bufferOffset + i - r->recordStart > RPL_MAX_RECORD)
                    return TooLong(r);
                const Field* fields = AheadFields(r->ahead, entry);
                for (int32_t col = 0; col < r->columnCount; ++col)
                    r->fields[static_cast<size_t>(col)] =
                        Field{fields[col].offset - rec->start, fields[col].length, 0, 0};
                r->fieldCount = r->columnCount;
                LookAhead(r, i, s);
                rc = CompleteRecord(r, r->buffer + r->segmentStart, i - r->segmentStart);
                r->w->hintCount = 0;
                StartRecord(r, i + 1);
            }
            break;
        }
        case CSV_OUT_SYNTAX_ERROR:
            return SyntaxError(r, i);
        case CSV_OUT_SPECIAL:
            r->flags |= static_cast<uint32_t>(out->word2);
            ++r->specials;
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
    if (r->bufferOffset + n - r->recordStart > RPL_MAX_RECORD)
        return TooLong(r);
    int rc = AppendPartial(r, r->buffer + r->segmentStart, n - r->segmentStart);
    r->segmentStart = 0;
    r->position = n;
    return rc;
}

int ReadBlock(Reader* r) {
    r->bufferOffset += r->readLength;
    r->position = 0;
    r->ahead.running = false;
    size_t want = RPL_READ_SIZE;
    if (r->limit > 0) {
        const int64_t left = r->limit - r->bufferOffset;
        want = left <= 0 ? 0 : left < RPL_READ_SIZE ? static_cast<size_t>(left) : size_t{RPL_READ_SIZE};
    }
    for (;;) {
        ssize_t got = want > 0 ? read(r->fd, r->buffer, want) : 0;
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
    if (r->quoted && r->state->id != CSV_ST_AFTER_QUOTE)
        return OpenQuoteAtEnd(r);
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

// After the first block of a master file: room in the exact-key table for as many keys as the
// file has records, by the length of the records in that block.
void ReserveKeys(Reader* r) {
    const int64_t records = r->recordNumber - 1; // counted from 1
    const int64_t bytes = r->recordStart - r->dataStart;
    if (records < 16 || bytes <= 0 || r->fileSize <= r->recordStart)
        return;
    rplJoinReserveKeys(r->c, static_cast<int64_t>(static_cast<double>(r->fileSize - r->dataStart) /
                                                  static_cast<double>(bytes) * static_cast<double>(records)));
}

// Opens the file being read: its stat, then a read-only open; standard input for the empty path.
int OpenInput(Reader* r, const std::string& path) {
    const int openCode = r->journal ? RPL_ERR_JOURNAL_OPEN : RPL_ERR_MASTER_OPEN;
    r->fileSize = 0;
    r->dataStart = 0;
    if (path.empty()) {
        r->fd = STDIN_FILENO; // no text mode to leave on this system: reads are binary already
        return 0;
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        // A failed stat is a failed system call like a failed read; only the open has codes of its own.
        qevaSysCallErrMsg(Msg(r), r->fileKind, r->fileName, QEVA_SYS_STATI64, errno);
        return Trace(r, QEVA_ERR_SYSCALL, "System call error.FuncName[_stati64]", __LINE__);
    }
    r->fileSize = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
    r->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (r->fd < 0) {
        qevaSysCallErrMsg(Msg(r), r->fileKind, r->fileName, QEVA_SYS_OPEN, errno);
        return Trace(r, openCode, "System call error.FuncName[_open]", __LINE__);
    }
    return 0;
}

// Closes the file (never standard input); a close failure is reported when nothing failed before.
int CloseInput(Reader* r, bool standardInput, int rc) {
    const int fd = r->fd;
    r->fd = -1;
    if (!standardInput && close(fd) != 0 && rc == 0) {
        qevaSysCallErrMsg(Msg(r), r->fileKind, r->fileName, QEVA_SYS_CLOSE, errno);
        rc = Trace(r, QEVA_ERR_SYSCALL, "System call error.FuncName[_close]", __LINE__);
    }
    return rc;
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
    int rc = OpenInput(r, path);
    if (rc != 0)
        return rc;
    r->recordNumber = mode == kModeWithSchema ? 1 : 0;
    r->inHeader = mode != kModeWithSchema;
    r->bufferOffset = 0;
    r->readLength = 0;
    r->position = 0;
    r->anyByte = false;
    r->state = r->w->csv.states[CSV_ST_START];
    PrepareRuns(r);
    StartRecord(r, 0);
    for (bool first = true;; first = false) {
        rc = ReadBlock(r);
        if (rc != 0 || r->readLength == 0)
            break;
        rc = Scan(r);
        if (first && rc == 0 && !r->journal && mode != kModeSchema)
            ReserveKeys(r);
        if (rc == 1) {
            rc = CheckSchemaRest(r);
            break;
        }
        if (rc != 0)
            break;
    }
    if (rc == 0 && mode == kModeSchema && !r->anyByte) {
        QevaLibLo_SetMessage(Msg(r), "04002", 3, r->fileName, "CSV", Engine(r));
        qevaAddErrTrace(r->c->msg.errTrace, "[ERR][%d], There is no column in the %s schema file[%s]. File[%s(%d)]\n",
                        RPL_ERR_DEFECT, r->journal ? "journal" : "master", r->fileName, kModule, __LINE__);
        rc = RPL_ERR_DEFECT;
    } else if (rc == 0 && r->anyByte && r->readLength == 0) {
        rc = SelectSrhCheck(r);
    }
    return CloseInput(r, standardInput, rc);
}

// ---- XML input ------------------------------------------------------------------------------
//
// A file is a sequence of top-level elements; each is one unit (a master record, or a journal
// unit of one or more records). The Sigma automaton reports markup, references and the start tags
// of the element names used in paths; the status machine below turns them into element starts
// and ends (statuses of ttlXmlSearch.h); the path automaton over the stack of open elements tells
// whose text is wanted. Bytes before the first "<" and between units are skipped.

int64_t XmlPosition(const Reader* r, int32_t i) {
    return r->bufferOffset + i + 1 - r->recordStart;
}

int XmlDefect(Reader* r, int32_t i, const char* token) {
    QevaLibLo_SetMessage(Msg(r), "04009", 6, r->fileName, r->recordNumber, XmlPosition(r, i), token, "XML", Engine(r));
    r->status = XML_ST_ERROR;
    return Trace(r, RPL_ERR_DEFECT, "A defect is in XML data.", __LINE__);
}

int XmlTooLong(Reader* r) {
    QevaLibLo_SetMessage(Msg(r), "04004", 5, r->fileName, r->recordNumber, r->recordStart, "XML", Engine(r));
    return Trace(r, RPL_ERR_RECORD_SIZE, "The size of a record is over", __LINE__);
}

void XmlMark(Reader* r, const TokenOutput* o) {
    if (r->collecting && (r->status == XML_ST_CONTENT || r->status == XML_ST_CDATA)) {
        r->marks |= static_cast<uint32_t>(o->mark);
        ++r->count;
    }
}

// The text `bytes` and the pending marks to every path being collected.
int XmlAppend(Reader* r, const char* bytes, int32_t length) {
    for (int32_t p : r->matched) {
        XmlValueBuffer& v = r->pieces[static_cast<size_t>(p)];
        if (length > 0) {
            if (v.length + length + 1 > v.capacity) {
                int32_t capacity = v.capacity > 0 ? v.capacity : RPL_KEY_STEP;
                while (capacity < v.length + length + 1)
                    capacity *= 2;
                auto* grown = static_cast<char*>(std::realloc(v.bytes, static_cast<size_t>(capacity)));
                if (grown == nullptr)
                    return qevaMemoryShortMsg(Msg(r), "realloc", errno, kModule, __LINE__);
                v.bytes = grown;
                v.capacity = capacity;
            }
            std::memcpy(v.bytes + v.length, bytes, static_cast<size_t>(length));
            v.length += length;
        }
        v.marks |= static_cast<int32_t>(r->marks);
        v.count += r->count;
    }
    r->marks = 0;
    r->count = 0;
    return 0;
}

int XmlAppendTo(Reader* r, int32_t end) {
    if (!r->collecting)
        return 0;
    const int32_t length = end - r->textStart;
    return XmlAppend(r, r->buffer + r->textStart, length > 0 ? length : 0);
}

// The text before a token ending at i; a token begun in the previous block takes its bytes back.
int XmlTextBeforeToken(Reader* r, const TokenOutput* o, int32_t i) {
    const int32_t tokenStart = i + 1 - o->length;
    if (tokenStart >= 0)
        return XmlAppendTo(r, tokenStart);
    for (int32_t p : r->matched) {
        XmlValueBuffer& v = r->pieces[static_cast<size_t>(p)];
        v.length = v.length > -tokenStart ? v.length + tokenStart : 0;
    }
    return 0;
}

// The collected paths' texts become their items' values; an item keeps the first value it gets.
int XmlFinish(Reader* r) {
    for (int32_t p : r->matched) {
        XmlValueBuffer& v = r->pieces[static_cast<size_t>(p)];
        const int32_t item = r->karama.items[static_cast<size_t>(p)];
        const Field f{0, v.length, static_cast<uint32_t>(v.marks), v.count};
        int rc = item >= 0 ? SetValue(r, item, v.bytes != nullptr ? v.bytes : "", f) : 0;
        if (rc != 0)
            return rc;
        v.length = 0;
        v.marks = 0;
        v.count = 0;
    }
    r->collecting = false;
    r->matched.clear();
    return 0;
}

// Collecting starts when a path of the current state is the exact chain of open elements.
void XmlMatch(Reader* r, int32_t i) {
    r->matched.clear();
    for (const KrmOutput* o = r->krm->output; o != nullptr; o = o->next) {
        if (r->karama.kinds[static_cast<size_t>(o->path)] != RPL_PATH_RECORD_NODE &&
            ttlXmlMatchPath(o, r->stack.data(), static_cast<int32_t>(r->stack.size())))
            r->matched.push_back(o->path);
    }
    if (!r->matched.empty()) {
        r->collecting = true;
        r->marks = 0;
        r->count = 0;
        r->textStart = i + 1;
    }
}

// An element with element id `tag` starts.
int XmlStart(Reader* r, int32_t tag, int32_t i) {
    r->inUnit = true;
    if (r->collecting) {
        int rc = XmlFinish(r);
        if (rc != 0)
            return rc;
    }
    r->stack.push_back(XmlStackEntry{r->krm, tag});
    r->krm = ttlKrmStep(&r->karama.automaton, r->krm, tag);
    XmlMatch(r, i);
    return 0;
}

// The element that closes is the record node: its snapshot becomes a pending journal record and
// the follower items start the next record node without values.
bool AtRecordNode(const Reader* r) {
    const std::vector<int32_t>& node = r->c->settings.recordNodeIds;
    if (!r->journal || node.empty() || node.size() != r->stack.size())
        return false;
    for (size_t k = 0; k < node.size(); ++k)
        if (r->stack[k].tag != node[k])
            return false;
    return true;
}

int XmlUnitEnd(Reader* r, int32_t i) {
    if (r->bufferOffset + i + 1 - r->recordStart > RPL_MAX_RECORD)
        return XmlTooLong(r);
    int rc = 0;
    if (r->journal) {
        JoinWork* w = r->w;
        if (r->unitPending == 0)
            rc = rplJnlGetRec(r->values, r->itemCount, r->c);
        // Items outside the record node keep one value for the whole unit.
        for (int32_t k = 0; rc == 0 && k < w->pending.count; ++k) {
            auto* snapshot = static_cast<JoinSlots>(w->pending.items[k]);
            for (int32_t item = 0; item < r->itemCount; ++item)
                if (!r->followers[static_cast<size_t>(item)])
                    snapshot[item] = r->values[item];
        }
        if (rc == 0)
            rc = JoinPending(r);
        r->unitPending = 0;
    } else {
        rc = ProcessMasterRecord(r, r->values);
    }
    if (rc == 0)
        rc = ResetRecord(r);
    if (rc != 0)
        return rc;
    r->inUnit = false;
    ++r->recordNumber;
    r->unitDone = true;
    return 0;
}

// The innermost open element ends (whatever the end tag's name).
int XmlEnd(Reader* r, int32_t i) {
    if (r->stack.empty())
        return XmlDefect(r, i, "end tag");
    int rc = r->collecting ? XmlFinish(r) : 0;
    if (rc == 0 && AtRecordNode(r)) {
        rc = rplJnlGetRec(r->values, r->itemCount, r->c);
        ++r->unitPending;
        for (int32_t item = 0; rc == 0 && item < r->itemCount; ++item)
            if (r->followers[static_cast<size_t>(item)])
                r->values[item] = nullptr;
    }
    if (rc != 0)
        return rc;
    r->krm = r->stack.back().state;
    r->stack.pop_back();
    if (!r->stack.empty()) {
        XmlMatch(r, i);
        return 0;
    }
    return XmlUnitEnd(r, i);
}

// The join's side of the shared XML status machine (anasrc/ttlXmlStatus.h).
struct XmlHost {
    Reader* r;

    int32_t& status() { return r->status; }
    int32_t& pending() { return r->pending; }
    bool& inRecord() { return r->inUnit; }
    bool& doubleQuoted() { return r->doubleQuoted; }
    bool& singleQuoted() { return r->singleQuoted; }
    bool& collecting() { return r->collecting; }
    bool& skipping() { return r->skipping; }
    bool& recordDone() { return r->unitDone; }
    int32_t& textStart() { return r->textStart; }
    XmlDoctype& doctype() { return r->doctype; }
    const TokenState*& token() { return r->token; }
    const char* buffer() const { return r->buffer; }
    int32_t length() const { return r->readLength; }
    const TokenState* root() const { return r->w->sigma.root; }

    void RecordOpens(int32_t i) { r->recordStart = r->bufferOffset + i; }
    int Start(int32_t tag, int32_t i) { return XmlStart(r, tag, i); }
    int End(int32_t i) { return XmlEnd(r, i); }
    int AppendTo(int32_t end) { return XmlAppendTo(r, end); }
    int TextBeforeToken(const TokenOutput* o, int32_t i) { return XmlTextBeforeToken(r, o, i); }
    int Append(const char* bytes, int32_t n) { return XmlAppend(r, bytes, n); }
    void Mark(const TokenOutput* o) { XmlMark(r, o); }
    void MarkReference(const TokenOutput* o) {
        r->marks |= static_cast<uint32_t>(o->mark);
        ++r->count;
    }
    int Defect(int32_t i, const char* token) { return XmlDefect(r, i, token); }
    int ControlByte(int32_t i) {
        QevaLibLo_SetMessage(Msg(r), "04000", 5, r->fileName, r->recordNumber, XmlPosition(r, i), "XML", Engine(r));
        return Trace(r, RPL_ERR_DEFECT, "An error is in the character code of XML data", __LINE__);
    }
    int Internal(int line) { return qevaInternalErrMsg(Msg(r), kModule, line); }
};

int XmlScanBuffer(Reader* r) {
    XmlHost host{r};
    return ttl::XmlScanBlock(host);
}

// End of file: clean between units, else 04001 with the construct still open (04000 otherwise).
int XmlRunPmmCheck(Reader* r) {
    XmlHost host{r};
    if (ttl::XmlEndsClean(host, static_cast<int32_t>(r->stack.size())))
        return 0;
    const char* expected = ttl::XmlExpectedToken(r->status, r->doubleQuoted, r->singleQuoted);
    if (expected != nullptr) {
        QevaLibLo_SetMessage(Msg(r), "04001", 6, r->fileName, r->recordNumber, r->recordStart, expected, "XML",
                             Engine(r));
    } else {
        QevaLibLo_SetMessage(Msg(r), "04000", 5, r->fileName, r->recordNumber,
                             r->bufferOffset + r->readLength - r->recordStart, "XML", Engine(r));
    }
    return Trace(r, RPL_ERR_DEFECT, "A defect is in XML data.", __LINE__);
}

// Reads one XML file (records counted from 1).
int XmlAnalyzeFile(Reader* r, const std::string& path) {
    const bool standardInput = path.empty();
    r->fileName = standardInput ? kStandardInput : path.c_str();
    r->fileKind = r->journal ? QEVA_FILE_JOURNAL : QEVA_FILE_MASTER;
    int rc = OpenInput(r, path);
    if (rc != 0)
        return rc;
    r->token = r->w->sigma.root;
    r->krm = r->karama.automaton.root;
    r->status = XML_ST_CONTENT;
    r->pending = 0;
    r->inUnit = r->doubleQuoted = r->singleQuoted = r->collecting = r->unitDone = false;
    r->skipping = true;
    r->marks = 0;
    r->count = 0;
    r->textStart = 0;
    r->matched.clear();
    r->stack.clear();
    r->bufferOffset = 0;
    r->readLength = 0;
    r->recordStart = 0;
    r->recordNumber = 1;
    for (;;) {
        rc = ReadBlock(r);
        if (rc != 0 || r->readLength == 0)
            break;
        rc = XmlScanBuffer(r);
        if (rc != 0)
            break;
        if (!r->skipping && r->bufferOffset + r->readLength - r->recordStart > RPL_MAX_RECORD) {
            rc = XmlTooLong(r);
            break;
        }
    }
    if (rc == 0)
        rc = XmlRunPmmCheck(r);
    return CloseInput(r, standardInput, rc);
}

// The path automaton and value pieces of the file's items; the journal's follower items.
int XmlPrepare(Reader* r) {
    int rc = r->journal ? rplJnlMakeKarama(r->list, &r->karama, r->c) : rplMstMakeKarama(r->list, &r->karama, r->c);
    if (rc != 0)
        return rc;
    r->pieces.assign(r->karama.paths.size(), XmlValueBuffer{});
    r->matched.reserve(r->karama.paths.size());
    const std::vector<int32_t>& node = r->c->settings.recordNodeIds;
    r->followers.assign(static_cast<size_t>(r->itemCount), false);
    for (int32_t item = 0; r->journal && !node.empty() && item < r->itemCount; ++item) {
        const std::vector<int32_t>& ids = r->list->items[static_cast<size_t>(item)].elementIds;
        r->followers[static_cast<size_t>(item)] =
            ids.size() >= node.size() && std::equal(node.begin(), node.end(), ids.begin());
    }
    return 0;
}

void FileTrace(Reader* r, int rc, const char* routine, const char* what, int line) {
    qevaAddErrTrace(r->c->msg.errTrace,
                    "[ERR][%d],%s error. It is defective in the %s. offset[%" PRId64
                    "] FileName[%s] RecordNo[%" PRId64 "],File[%s(%d)]\n",
                    rc, routine, what, r->recordStart, r->fileName, r->recordNumber, kModule, line);
}

// The schema (when there is one) and every data file of the journal or one master.
int ReadFiles(Reader* r) {
    const char* routine = r->journal ? "rplJnlAnalyzeFile" : "rplMstAnalyzeFile";
    r->buffer = static_cast<char*>(std::malloc(RPL_READ_SIZE + 1));
    if (r->buffer == nullptr)
        return qevaMemoryShortMsg(Msg(r), "malloc", errno, kModule, __LINE__);
    int rc = ResetRecord(r);
    if (rc != 0)
        return rc;
    const bool xml = r->c->settings.inputType == RPL_INPUT_XML;
    if (xml && (rc = XmlPrepare(r)) != 0)
        return rc;
    if (!xml && r->file->schemaFlag) {
        rc = AnalyzeFile(r, kModeSchema, r->file->schemaPath);
        if (rc != 0) {
            FileTrace(r, rc, routine, r->journal ? "journal schema file" : "master schema file", __LINE__);
            return rc;
        }
    }
    std::vector<std::string> paths = r->file->paths;
    if (r->journal && r->file->standardInput && paths.empty())
        paths.emplace_back(); // standard input
    for (const std::string& path : paths) {
        rc = xml ? XmlAnalyzeFile(r, path)
                 : AnalyzeFile(r, r->file->schemaFlag ? kModeWithSchema : kModeWithHeader, path);
        if (rc != 0) {
            FileTrace(r, rc, routine, r->journal ? "journal file" : "master file", __LINE__);
            return rc;
        }
    }
    return 0;
}

const JoinItemList* FindList(const JoinSettings& s, int32_t kind, int32_t index) {
    for (const JoinItemList& list : s.lists)
        if (list.fileKind == kind && (kind == kKindJournal || list.fileIndex == index))
            return &list;
    return nullptr;
}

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

// A journal reader as rplJnlReadFile sets it up, for `context`.
int PrepareJournalReader(Reader* r, ReplaceContext* context) {
    static const JoinItemList kNoItems{};
    JoinWork* w = context->work.get();
    w->outputCount = static_cast<int32_t>(context->settings.outputNames.size());
    w->outputValues = static_cast<QevaItemData*>(
        std::calloc(static_cast<size_t>(w->outputCount > 0 ? w->outputCount : 1), sizeof(QevaItemData)));
    if (w->outputValues == nullptr)
        return qevaMemoryShortMsg(&context->msg, "calloc", errno, kModule, __LINE__);
    r->c = context;
    r->w = w;
    r->journal = true;
    r->file = &context->settings.journal;
    r->list = w->journal.list != nullptr ? w->journal.list : &kNoItems;
    r->itemCount = static_cast<int32_t>(r->list->items.size());
    r->direct = context->computedOutput == 0 && context->settings.inputType == RPL_INPUT_CSV;
    if (r->direct) {
        r->directValues.assign(static_cast<size_t>(r->itemCount), JoinValue{});
        r->directSlots.assign(static_cast<size_t>(r->itemCount > 0 ? r->itemCount : 1), nullptr);
        r->directRow.assign(static_cast<size_t>(w->outputCount > 0 ? w->outputCount : 1), nullptr);
    }
    return 0;
}

} // namespace

namespace {

// A master reader as rplMstReadFile sets it up, for master `m` of `context`.
void PrepareMasterReader(Reader* r, ReplaceContext* context, size_t m) {
    static const JoinItemList kNoItems{};
    const JoinSettings& s = context->settings;
    r->c = context;
    r->w = context->work.get();
    r->master = static_cast<int32_t>(m);
    r->file = &s.masters[m];
    r->list = r->w->masters[m].list != nullptr ? r->w->masters[m].list : &kNoItems;
    r->itemCount = static_cast<int32_t>(r->list->items.size());
    r->masterDirect = s.inputType == RPL_INPUT_CSV;
    if (r->masterDirect) {
        r->directValues.assign(static_cast<size_t>(r->itemCount), JoinValue{});
        r->directSlots.assign(static_cast<size_t>(r->itemCount > 0 ? r->itemCount : 1), nullptr);
    }
}

// The records of a piece of the one CSV file of the reader's journal or master (see
// rplJnlReadPiece).
int ReadPiece(Reader* r, int64_t start, int32_t startState, int64_t end, bool last, int32_t* endState) {
    int rc = 0;
    r->buffer = static_cast<char*>(std::malloc(RPL_READ_SIZE + 1));
    if (r->buffer == nullptr)
        return qevaMemoryShortMsg(Msg(r), "malloc", errno, kModule, __LINE__);
    if ((rc = ResetRecord(r)) != 0)
        return rc;
    if (r->file->schemaFlag || r->file->paths.size() != 1 || startState < 0 || startState >= CSV_STATE_COUNT)
        return qevaInternalErrMsg(Msg(r), kModule, __LINE__);
    const std::string& path = r->file->paths[0];
    r->fileName = path.c_str();
    r->fileKind = r->journal ? QEVA_FILE_JOURNAL : QEVA_FILE_MASTER;
    if ((rc = OpenInput(r, path)) != 0)
        return rc;
    // The header line as a schema's name line: the reader stops right after it.
    r->mode = kModeSchema;
    r->inHeader = true;
    r->state = r->w->csv.states[CSV_ST_START];
    PrepareRuns(r);
    StartRecord(r, 0);
    for (;;) {
        rc = ReadBlock(r);
        if (rc != 0 || r->readLength == 0) {
            rc = rc != 0 ? rc : RPL_PIECE_MISALIGNED;
            break;
        }
        rc = Scan(r);
        if (rc == 1) {
            rc = 0;
            break;
        }
        if (rc != 0)
            break;
    }
    r->mode = kModeWithHeader;
    if (rc == 0 && start < 0) {
        // The first piece goes on right after the header line, as one pass does.
        r->limit = end;
        if (r->bufferOffset + r->readLength > end) {
            r->readLength = static_cast<int32_t>(end - r->bufferOffset);
            if (r->readLength < r->position)
                rc = RPL_PIECE_MISALIGNED;
            else
                r->buffer[r->readLength] = '\0';
        }
    } else if (rc == 0) {
        // The piece's records, with the blocks read at the offsets a pass from the start reads them.
        const int64_t aligned = start / RPL_READ_SIZE * RPL_READ_SIZE;
        if (start < r->dataStart || lseek(r->fd, static_cast<off_t>(aligned), SEEK_SET) != aligned) {
            rc = RPL_PIECE_MISALIGNED;
        } else {
            r->limit = end;
            r->bufferOffset = aligned;
            r->readLength = 0;
            rc = ReadBlock(r);
            if (rc == 0 && r->bufferOffset + r->readLength < start)
                rc = RPL_PIECE_MISALIGNED;
        }
    }
    if (rc == 0) {
        if (start >= 0) {
            r->position = static_cast<int32_t>(start - r->bufferOffset);
            r->state = r->w->csv.states[startState];
            StartRecord(r, r->position);
        }
        for (;;) {
            rc = Scan(r);
            if (rc != 0)
                break;
            rc = ReadBlock(r);
            if (rc != 0 || r->readLength == 0)
                break;
        }
    }
    if (rc == 0) {
        *endState = r->state->id;
        if (last) {
            rc = SelectSrhCheck(r);
        } else if ((r->state->id != CSV_ST_START && r->state->id != CSV_ST_LINE_FEED) || r->partial.used != 0 ||
                   r->bufferOffset != end) {
            rc = RPL_PIECE_MISALIGNED;
        }
    }
    return CloseInput(r, false, rc);
}

} // namespace

int rplJnlReadPiece(ReplaceContext* context, int64_t start, int32_t startState, int64_t end, bool last,
                    int32_t* endState) {
    Reader reader;
    int rc = PrepareJournalReader(&reader, context);
    return rc != 0 ? rc : ReadPiece(&reader, start, startState, end, last, endState);
}

int rplMstReadPiece(ReplaceContext* context, int32_t master, int64_t start, int32_t startState, int64_t end,
                    bool last, int32_t* endState, JoinMasterPiece* out) {
    Reader reader;
    try {
        PrepareMasterReader(&reader, context, static_cast<size_t>(master));
        reader.collect = out;
        return ReadPiece(&reader, start, startState, end, last, endState);
    } catch (const std::bad_alloc&) {
        if (reader.fd >= 0)
            close(reader.fd);
        return QEVA_ERR_MEMORY;
    }
}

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
    const JoinSettings& s = context->settings;
    for (size_t m = 0; m < s.masters.size(); ++m) {
        if (m >= s.conditions.size() || s.conditions[m].right.empty())
            continue; // a master that no condition names is not read
        int rc = rplMstReadThreaded(context, static_cast<int32_t>(m));
        if (rc > 0)
            continue;
        Reader r;
        if (rc == 0) {
            PrepareMasterReader(&r, context, m);
            rc = ReadFiles(&r);
        }
        if (rc != 0) {
            qevaAddErrTrace(context->msg.errTrace, "[ERR][%d],rplMstReadFile error,File[%s(%d)]\n", rc, kModule,
                            __LINE__);
            return rc;
        }
    }
    return 0;
}

int rplJnlReadFile(ReplaceContext* context) {
    const int threaded = rplJnlReadThreaded(context);
    if (threaded != 0)
        return threaded > 0 ? 0 : threaded;
    Reader r;
    int rc = PrepareJournalReader(&r, context);
    if (rc != 0)
        return rc;
    rc = ReadFiles(&r);
    if (rc != 0)
        qevaAddErrTrace(context->msg.errTrace, "[ERR][%d],rplJnlReadFile error,File[%s(%d)]\n", rc, kModule, __LINE__);
    return rc;
}
