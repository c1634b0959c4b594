// Work memory of one join run: the pools, lists and buffers a run makes at its start and releases
// at its end, and the run's values, master records and key index that live in them.
//
// Pools (QevaMemReserv, released as a whole):
//   token automata    the CSV record automaton (and the XML token automaton)   1000 KB blocks
//   path automata     the element-path automata of the XML files               1000 KB blocks
//   output values     copies of the master records' output values (with "=")  1000 KB blocks
//   record            values of the record being read, reset after each record 1000 KB blocks
//   key index         key-index states and master records                     10000 KB blocks
// A master value that is an output item is read into the record pool like any other; the record
// made of it takes a copy. The figure of the output-value pool stays that of a pool given each
// such value as it is read (`outputTally`). With "==" alone a master record, its key's bytes and
// the copies of its values are one piece, so that a look-up finds them on the lines of the record.
// Lists (capacity first, then the growth step): result rows 10/10, pending journal records 10/10,
// matches of one condition 20/20, the key buffer 1024/1024 bytes, the XML element stack 30/30.
//
// Invariant: every pointer a row, a pending record or a master record holds points into one of
// the pools, so nothing below is ever freed piece by piece.
#pragma once

#include <stdint.h>

#include <cstdlib>
#include <vector>

#include "anasrc/t_make_pmm.h"
#include "anasrc/ttlKrmPmm.h"
#include "anasrc/ttlSigma.h"
#include "q7mzQeva.h"
#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaCalcExpress.h"
#include "qevasrc/qevaDataOut.h"
#include "qevasrc/qevaMemReserv.h"
#include "qevasrc/qevaResultFile.h"
#include "rplsrc/rplReserv.h"

struct ReplaceContext;
struct JoinItemList;

enum {
    RPL_POOL_KIB = 1000,          // token, path, output-value and record pools
    RPL_KEY_POOL_KIB = 10000,     // the key index holds every master record
    RPL_ROWS_STEP = 10,           // result rows and pending journal records
    RPL_MATCH_STEP = 20,          // matches of one condition
    RPL_KEY_STEP = 1024,          // key buffer
    RPL_ELEMENT_STEP = 30,        // XML element stack entries
    RPL_READ_SIZE = 32768,        // one read block; the buffer holds a NUL more
    RPL_CONV_BUFFER_SIZE = 6144,  // first size of the output conversion buffer
    RPL_OUTPUT_BUFFER = 10485760, // result file buffer (10 MB)
    RPL_MAX_RECORD = 33554432,    // largest record in bytes (32 MB)
    RPL_NIBBLES = 16
};

// One item's value in one record. escapeFlags bit 0: the CSV output doubles its quotes.
struct JoinValue {
    char* text; // NUL-terminated, in the same pool piece as the record
    int32_t length;
    uint32_t escapeFlags;
    int32_t specialCount; // special tokens seen (doubled quotes, entity references)
};

// A result row or a snapshot of value slots: one JoinValue pointer per slot, NULL for no value.
using JoinSlots = JoinValue**;

// (item index in the file's item list, output slot in the output-name list)
struct JoinOutputPair {
    int32_t item;
    int32_t slot;
};

// One master record in the key index. Without the automaton the record, its value pointers, its
// key's bytes (in whole pointer widths) and the copies of its values are one pool piece.
struct JoinMasterRecord {
    int32_t masterIndex;
    int32_t outputCount;
    const JoinOutputPair* outputs; // the master's output pairs
    int32_t keyLength;
    int32_t matched;          // 1 while in the current match list of "="
    JoinValue** outputValues; // the record's value for each pair
    JoinMasterRecord* next;   // next entry of the output list
    JoinMasterRecord* last;   // the first record of a key in the exact-key table: the key's last record
};

// A key-index state: one transition per nibble. `ownTail` is the last record entered at this
// state itself; the completion hangs the failure state's list behind it.
struct JoinKeyState {
    JoinKeyState* next[RPL_NIBBLES];
    JoinKeyState* failure;
    JoinMasterRecord* outputs;
    JoinMasterRecord* ownTail;
};

// One key of the exact-key look-up: the first record entered under it (the head of the output
// list of the state where the key ends) and the key's bytes.
// 32 bytes, so that a slot never spans two cache lines; the key's hash is worked out again when
// the table grows.
struct JoinExactSlot {
    JoinMasterRecord* first; // NULL: a free slot
    int32_t length;
    uint32_t offset;         // of the bytes after the first 16 in JoinKeyIndex::exactBytes
    unsigned char head[16];  // the first bytes
};

// A byte prefix of the keys entered, known by a 64-bit hash of its bytes, and the high nibbles
// (bits 0..15) of the bytes that follow it in those keys.
struct JoinPrefixSlot {
    uint64_t hash; // 0: a free slot
    uint32_t follow;
};

struct JoinKeyIndex {
    JoinKeyIndex() = default;
    JoinKeyIndex(const JoinKeyIndex&) = delete;
    JoinKeyIndex& operator=(const JoinKeyIndex&) = delete;
    ~JoinKeyIndex() {
        std::free(exact);
        std::free(compact);
        std::free(prefixes);
    }

    // The automaton is built only when a condition has "=": "==" needs the exact-key table alone.
    // Without it the run keeps the figure the automaton's states would have added to the key-index
    // pool: `tally` follows that pool piece by piece, the master records as they are and the
    // states by their count, which the prefix table gives (a key makes two states per byte after
    // the longest nibble prefix it shares with a key entered before). A prefix is known by its
    // hash alone: a collision could move the figure by a few states, never a match.
    // While the keys come in increasing byte order (as from a master sorted by its key), the
    // longest prefix a new key shares with the keys before is the one it shares with the last of
    // them, so no prefix table is kept; the first key out of order enters every key before it.
    int32_t automaton = 1;
    bool ordered = true;
    std::vector<unsigned char> lastKey; // while ordered: the largest key entered
    QevaMemTally tally{};
    JoinPrefixSlot* prefixes = nullptr; // `prefixSize` slots (a power of two) from qevaBigAlloc
    size_t prefixSize = 0;
    size_t prefixFilled = 0;
    uint32_t rootFollow = 0;            // high nibbles of the keys' first bytes
    std::vector<uint64_t> prefixHashes; // of the key being entered, by length

    int32_t stateCount = 0;
    JoinKeyState* root = nullptr;
    JoinKeyState* sink = nullptr; // the root after one nibble that no key continues
    // "==" finds the records of an equal key through this hash table over the keys entered,
    // without the walk of two steps per byte through the automaton (open addressing, at most half
    // full).
    JoinExactSlot* exact = nullptr; // `exactSize` slots (a power of two) from qevaBigAlloc, or NULL
    // Without the automaton the table is `compact` instead, one word per slot (0: free): the
    // address of the key's first record in the low 48 bits and the top 16 bits of the key's hash
    // above them. The key's bytes stand in the record's piece, behind its value pointers, so a
    // look-up reads a table a quarter the size, which the cache keeps far better, and the record
    // it needs anyway.
    uint64_t* compact = nullptr;
    size_t exactSize = 0;
    size_t exactFilled = 0;
    std::vector<char> exactBytes;
};

// A list of pointers that grows by a fixed step (rows, pending records, matches).
struct JoinPtrList {
    int32_t capacity;
    int32_t count;
    void** items;
};

struct JoinKeyBuffer {
    int32_t capacity;
    int32_t length;
    char* bytes;
};

// Path kinds of an element-path automaton: the item usages, and the journal's record node.
enum { RPL_PATH_KEY = 1, RPL_PATH_OUTPUT = 2, RPL_PATH_BOTH = 3, RPL_PATH_RECORD_NODE = 4 };

// The element-path automaton of one XML file; its path table lists the items the run uses (and
// the record node), so items of usage 0 get no output.
struct JoinKarama {
    KrmAutomaton automaton{};
    std::vector<PathEntry> paths;
    std::vector<int32_t> kinds; // per path: RPL_PATH_*
    std::vector<int32_t> items; // per path: the item index; -1 for the record node
};

// What the run knows of one file beyond the stored settings.
struct JoinFilePlan {
    const JoinItemList* list = nullptr; // NULL: the file has no ListDef group
    std::vector<JoinOutputPair> pairs;  // output pairs, in output-name order
};

// One open XML element: the path-automaton state before it and its element id.
struct JoinElement {
    const void* state;
    int32_t id;
};

// What the exact-key table gave for a journal key while its record was read ahead: the first
// record entered under `key` (NULL: the key is not entered; from the compact table a candidate,
// which is the answer only when it holds the key). The table no longer changes once the journal
// is read, so a look-up of the same bytes can take this answer instead of a second probe.
struct JoinKeyHint {
    const char* key;
    int32_t length;
    const JoinMasterRecord* first;
};

enum { RPL_KEY_HINTS = 4 };

struct JoinWork {
    JoinWork() = default;
    // The work of one piece of the journal read on a thread of its own: the key index is the run's.
    explicit JoinWork(JoinKeyIndex* shared) : index(*shared) {}
    JoinWork(const JoinWork&) = delete;
    JoinWork& operator=(const JoinWork&) = delete;

    QevaMemReserv* tokenPool = nullptr;
    QevaMemReserv* pathPool = nullptr;
    QevaMemReserv* outputPool = nullptr;
    QevaMemTally outputTally{}; // the figure of the output-value pool
    QevaMemReserv* recordPool = nullptr;
    QevaMemReserv* keyPool = nullptr;
    // The key pools of master pieces read on threads of their own (rplJoinThreads.h), which hold
    // master records of the index; released with the run's pools.
    std::vector<QevaMemReserv*> adoptedPools;
    int32_t elementCapacity = 0; // XML element stack
    int32_t elementCount = 0;
    JoinElement* elements = nullptr;
    JoinPtrList rows{};
    JoinPtrList pending{};
    JoinPtrList matches{};
    JoinKeyBuffer key{};
    JoinKeyIndex ownIndex{};
    JoinKeyIndex& index = ownIndex; // the run's own, or the one a piece shares
    CsvAutomaton csv{};
    TokenAutomaton sigma{};
    QevaConvOut conv{};
    int resultFd = -1;
    QevaResultPlace resultPlace; // where the open result is written until it is kept
    QevaBuf* output = nullptr;
    int32_t firstError = 0; // first -69 / -68 of a computed value in this run
    int32_t errorItem = 0;  // its zero-based output item
    uint64_t memoryPeak = 0;
    QevaItemDataList stack{};
    QevaItemData* outputValues = nullptr;
    int32_t outputCount = 0;
    JoinFilePlan journal;
    JoinKeyHint hints[RPL_KEY_HINTS]; // of the journal record being joined (CSV reader)
    int32_t hintCount = 0;
    std::vector<JoinFilePlan> masters;
};

// Makes the pools and lists above. 0; -3 (03000) or the pool's code ("rplMemReservInit error").
int rplGetWorkMem(ReplaceContext* context);
// Releases the work memory of the run, if any. 0.
int rplPluClearWorkMem(ReplaceContext* context);

// Appends to a pointer list, growing it by `step`. 0 or -3 (03000, "rplRealcList error").
int rplAddPtr(JoinPtrList* list, void* item, int32_t step, ReplaceContext* context);
// A piece of the pool, or NULL after setting 03000 and the trace "rplMemReserv error".
void* rplPoolPieceCall(QevaMemReserv* pool, int64_t size, ReplaceContext* context);
// The same; a piece that fits the current block is cut in line, since every journal record takes
// several.
inline void* rplPoolPiece(QevaMemReserv* pool, int64_t size, ReplaceContext* context) {
    void* piece = ttlMemReservInCurrent(pool, size);
    return piece != nullptr ? piece : rplPoolPieceCall(pool, size, context);
}
// Empties a pool as rplMemReservReset does, in line while it has its first block alone. 0; -1; -3.
inline int rplPoolReset(QevaMemReserv* pool, QevaMsgContext* ctx) {
    return ttlMemReservResetFirstBlock(pool) ? 0 : rplMemReservReset(pool, ctx);
}
