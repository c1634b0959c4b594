// The grouping tree ("hydra"): one leaf per group, per requested subtotal level and for the grand
// total. A node stands for one group item's key under its parent node (the node of the items
// before it), found through a hash index over (parent, key bytes). The traversal gives the key
// order; it sorts the nodes once, level by level, when the tree has changed since the last one:
//
//   grand total; then per first-item key in byte order (a prefix before its longer keys) its
//   subtotal leaf, then the leaves below it, recursively; details in key order within a parent.
//
// Nodes come from blocks and leaf entries from blocks of 1001; nothing is freed one by one during a
// run. Size figures are nominal, whatever the structures in use weigh, because the memory estimate
// reports them: the nodes count as a trie over the key bytes would have them (two levels, one
// nibble each, per byte, and a next-level root per group item; worked out from the sorted keys),
// in blocks of 1023 at 73728 bytes; leaf-entry block 12 + 1001 x 8, head 136, stack 12 + 8 per
// entry.
#pragma once

#include <stdint.h>

#include "anasrc/q_gkey.h"
#include "anasrc/ttlFormulaInfo.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    HYDRA_NODES_PER_BLOCK = 1023,
    HYDRA_NODE_BLOCK_BYTES = 73728, // nominal: 72-byte head + 1023 nodes of 72 bytes
    HYDRA_ENTRIES_PER_BLOCK = 1000, // free entries per block; one more is handed out at once
    HYDRA_ENTRY_BLOCK_BYTES = 12 + 1001 * 8,
    HYDRA_HEAD_BYTES = 136,
    HYDRA_STACK_HEAD_BYTES = 12,
    HYDRA_STACK_ENTRY_BYTES = 8,
    HYDRA_DONE = 2,       // iGetHydra: the traversal is exhausted
    HYDRA_INLINE_KEY = 24, // key bytes a node holds itself
    HYDRA_KEY_GRAND_TOTAL = 1 << 8, // above one flag per group item
    HYDRA_KEY_ON_PATH = 1 << 15
};

// Slot value types (not the QevaItemData type numbers).
enum HydraSlotType { SLOT_NONE = 0, SLOT_TEXT = 1, SLOT_FIX = 2, SLOT_LONG_FIX = 3, SLOT_INT64 = 4 };

// A text value of a slot: an owned copy with a NUL after it.
typedef struct HydraSlotText {
    char* value;
    int32_t length; // bytes of the value
    int32_t marks;
    int32_t markCount;
} HydraSlotText;

// One value slot per work item.
// 32 bytes: with many groups the leaves are most of the run's fresh memory. A number lives in
// `words` (its byte count follows from its type), a text in `text`; never both.
typedef struct HydraSlot {
    int16_t type;   // HydraSlotType
    int16_t inLeaf; // in a leaf: 1, 2 when the leaf lives in the tree's memory (in-memory run); 0 elsewhere
    int32_t count;  // records or values counted; 1 for a first value
    union {
        uint32_t words[5]; // SLOT_FIX, SLOT_LONG_FIX, SLOT_INT64: the value (QevaLongFix at most)
        HydraSlotText text; // SLOT_TEXT
    };
} HydraSlot;

// Frees a slot's text; a number lives in the slot itself.
void ttlFreeSlotValue(HydraSlot* slot);
// Bytes of the slot's value: a text's length, a number's by its type, 0 without a value.
int32_t ttlSlotValueBytes(const HydraSlot* slot);

// A detail leaf of the in-memory run whose record's keys were the node keys themselves (no shown
// values, no marks, short) keeps no packed key: the path to its node is the key. Node, leaf and
// three slots of a group then fill three cache lines.
typedef struct HydraLeaf {
    int32_t workCount;   // slots
    int16_t level;       // 0 grand total, 1..n-1 subtotal, n detail
    uint16_t pathFlags;  // a leaf keyed by its node path: HYDRA_KEY_ON_PATH and ttlKeyFlags; else 0
    GroupKeyRecord* key; // of the group's first record (its user count raised); NULL in the tree's
                         // memory, where `packedKey` or the node path holds it
    HydraSlot* slots;    // workCount slots (at least one) in the leaf's own allocation
    union {
        // The in-memory run's key of the group's first record (iPackGroupKey), or NULL.
        const unsigned char* packedKey;
        const struct HydraNode* pathNode; // with HYDRA_KEY_ON_PATH: the node whose path is the key
    };
} HydraLeaf;

// The key record of the group's first record: `key`, or the packed key unpacked into `scratch`,
// or the node path's keys in `scratch`.
const GroupKeyRecord* ttlLeafKey(const HydraLeaf* leaf, GroupKeyRecord* scratch);
// 1 when the record's keys are the node keys of its path as they are (ttlNodePathKey can stand in
// for a packed copy), else 0.
int ttlKeyFromNodes(const GroupKeyRecord* key);
// The record's subtotal and grand-total flags as HydraLeaf.pathFlags holds them.
uint32_t ttlKeyFlags(const GroupKeyRecord* key);
// The key record of a leaf keyed by its node path (capacity -1, no users), built in `scratch`.
const GroupKeyRecord* ttlNodePathKey(const HydraLeaf* leaf, GroupKeyRecord* scratch);

typedef struct HydraLeafEntry {
    struct HydraLeafEntry* link; // NULL while in use; the free-list link when free (see ttlHydraNodeEntry)
    HydraLeaf* leaf;
} HydraLeafEntry;

// One cache line; a leaf made with its node follows it in the in-memory run.
typedef struct HydraNode {
    struct HydraNode* parent; // the node of the items before; NULL for the root
    HydraLeafEntry* leaf;
    HydraLeaf* record; // leaf->leaf, without the load of the entry (ttlHydraNodeEntry: the entry's second word)
    int64_t rank;      // position among the nodes of its level in key order (set by the traversal)
    uint32_t hash;     // the low half of the node's hash, which places it in its level's index
    int16_t keyLength;
    int16_t level; // 0 root, 1..n the group item's number
    union {
        unsigned char inlineKey[HYDRA_INLINE_KEY]; // keyLength <= HYDRA_INLINE_KEY
        const unsigned char* longKey;              // the tree's own copy of a longer key
    } key;
} HydraNode;

// This item's key bytes.
static inline const unsigned char* ttlHydraNodeKey(const HydraNode* node) {
    return node->keyLength <= HYDRA_INLINE_KEY ? node->key.inlineKey : node->key.longKey;
}

typedef struct HydraEntryBlock {
    char eye[4]; // "OUTP"
    struct HydraEntryBlock* next;
    int32_t count;
    HydraLeafEntry entries[1]; // count entries follow
} HydraEntryBlock;

// Only its capacity counts: the estimate charges a walk stack of that many entries.
typedef struct HydraStack {
    char eye[4]; // "HDBK"
    int32_t capacity;
    int32_t depth;
} HydraStack;

struct HydraIndex;

typedef struct Hydra {
    char eye[4]; // "SHYD"
    HydraNode* root;
    HydraLeafEntry* position; // returned last by iGetHydra
    int32_t done;
    int32_t entriesInUse;
    uint64_t nodeBytes; // nominal; current after iGetHydraSize or the start of a traversal
    int32_t entryBytes;
    int32_t entriesPerBlock; // 0x7FFFFFFF
    HydraStack* stack;
    struct HydraIndex* index; // nodes, hash index, traversal order
    HydraEntryBlock* entryBlocks;
    HydraLeafEntry* freeEntries;
    uint64_t trieBytes; // key-count trie of the bucketed run
    int32_t nodeEntriesFree; // ttlHydraNodeEntry: entries the last nominal block still had free
    int32_t nodeLeafTexts;   // 1 once a leaf with its entry in its node has a first-value slot (a text)
} Hydra;

struct CsvReader;
struct CsvFieldTable;

// A new head and traversal stack for the run's group items and character code. 0 or -3 (03000).
int iInitHydra(AnalyzeContext* context, const AnalyzeFormulaInfo* info, Hydra** hydra, QevaMsgContext* ctx);
// Inserts one CSV record: every leaf of its groups is created or updated (iMakeLeaf). 0 or the
// failing code (-3 memory, iMakeLeaf's codes).
int iMakeHydra(const AnalyzeFormulaInfo* info, const ExistingInfo* existing, GroupKeyRecord* key,
               const struct CsvFieldTable* fields, int32_t charCode, Hydra* hydra, int32_t phase,
               struct CsvReader* reader, QevaMsgContext* ctx);
// Creates or updates the leaf of `node` at `level` for one CSV record (the slot rules of q_mkr.h).
int iMakeLeaf(HydraNode* node, const ExistingInfo* existing, GroupKeyRecord* key, const struct CsvFieldTable* fields,
              int32_t level, int32_t charCode, Hydra* hydra, int32_t phase, struct CsvReader* reader,
              QevaMsgContext* ctx);
// Inserts one record given its key record and one value per work item (CSV and XML alike).
int ttlHydraInsert(const AnalyzeFormulaInfo* info, const ExistingInfo* existing, GroupKeyRecord* key,
                   const GroupValue* values, const GroupRecordOrigin* origin, int32_t charCode, Hydra* hydra,
                   int32_t phase, QevaMsgContext* ctx);
// Creates or updates the leaf of `node` at `level` from one value per work item.
int ttlMakeLeafValues(HydraNode* node, const ExistingInfo* existing, GroupKeyRecord* key, const GroupValue* values,
                      int32_t level, int32_t charCode, Hydra* hydra, int32_t phase, const GroupRecordOrigin* origin,
                      QevaMsgContext* ctx);
// A hint for a record a few lines ahead (its group items' values, plain items in ascending order
// only): the index slots its look-ups will read start coming in now, the nodes of the record
// hinted six calls before, whose slots have arrived by then, and the leaves kept apart from their
// nodes of the record hinted twelve calls before. Changes nothing in the tree. 0 while the tree
// is small enough to stay in the caches (no hints needed), else 1.
int ttlHydraAhead(Hydra* hydra, const GroupDef* group, const GroupValue* values);
// The same hint from the record's key record, for any kind of group item: the bytes ttlHydraInsert
// will look the record's nodes up by.
int ttlHydraAheadKey(Hydra* hydra, const GroupDef* group, const GroupKeyRecord* key);
// Zeroed memory kept until iFreeHydra (leaves and key records of the in-memory run) beside the
// nodes of `node`'s kind (the last item's, or those above them), or NULL.
void* ttlHydraLeafMemory(Hydra* hydra, const HydraNode* node, size_t bytes);
// A leaf entry with both words NULL, or NULL (03000).
HydraLeafEntry* iGetHydraOutput(Hydra* hydra, QevaMsgContext* ctx);
// Returns an entry to the free list.
void iPutHydraOutput(Hydra* hydra, HydraLeafEntry* entry);
// The entry of a leaf in the tree's memory (the in-memory run), which lives with its node and
// is never given back: the node's `leaf` and `record` words read as one (its link is not NULL).
// The figures count it as iGetHydraOutput would. The node's `record` is set by the caller.
HydraLeafEntry* ttlHydraNodeEntry(Hydra* hydra, HydraNode* node);
// Merges the in-memory tree `source`, built from records that all come after those of `target`'s,
// into `target`, as if its records had been inserted there after target's own: a group new to
// the target takes the source's leaf over as it stands (its first record is the source's), a
// group in both gets the source's slots added to its leaf (ttlLeafMergeLater). The source is
// released (its memory stays with the target until the target is freed) whatever the result. 0,
// or the first failure (-68 for a count that would pass 2147483647, -3): the target is then only
// fit for iFreeHydra.
int ttlHydraAbsorbLater(Hydra* target, Hydra* source, const AnalyzeFormulaInfo* info, QevaMsgContext* ctx);
// The hash of the record's detail node (its keys as ttlHydraInsert looks them up), which tells
// groups apart as the tree does, but for the rarest of collisions.
uint64_t ttlHydraKeyHash(const GroupDef* group, const GroupKeyRecord* key);
// Parts of one in-memory tree built on several threads: each record goes to the part its first
// group item's key gives (ttlHydraPartOf; ttlHydraPartOfValue for a hint, by the values), so a
// part holds every record of its first-item keys and the parts share only the grand total.
int32_t ttlHydraPartOf(const GroupDef* group, const GroupKeyRecord* key, int32_t parts);
int32_t ttlHydraPartOfValue(const GroupDef* group, const GroupValue* values, int32_t parts);
// A tree built beside others on threads of their own (a part): its node memory starts with small
// chunks, and the memory it gives up waits for ttlHydraJoinParts, since freeing mapped memory
// interrupts every core the process runs on.
void ttlHydraStartSmall(Hydra* hydra);
// The parts one reader fills, one record at a time to whichever part it belongs: their hints
// (ttlHydraAhead) share the ring of parts[0], so that each record's memory is fetched the same
// number of records ahead as in one tree. parts[0] outlives the others' reading.
void ttlHydraShareHints(Hydra** parts, int32_t count);
// The nodes of the deepest level an in-memory tree has reached so far (its detail groups once
// every record has a key of every item), 0 without any.
int64_t ttlHydraDetailGroups(const Hydra* hydra);
// Orders a part on the thread that built it, keeping what ttlHydraJoinParts needs to put the
// parts' orders together instead of sorting the whole again. Only parts that hold every key of
// their first-item keys (ttlHydraPartOf) may be joined so. Without memory for it the part stays
// as it was.
void ttlHydraOrderPart(Hydra* hydra);
// Joins `count` parts into one tree, parts[0], which is returned; every part is taken (the slots
// become NULL). The grand total's leaf is that of part `first` (the part of the run's first
// record; -1 for none), with the others' counts added. The entry figures become those of one tree
// with all the leaves. *failed: 0, or the first failure (the tree is then only fit for iFreeHydra).
Hydra* ttlHydraJoinParts(Hydra** parts, int32_t count, int32_t first, const AnalyzeFormulaInfo* info,
                         QevaMsgContext* ctx, int* failed);
// Starts a traversal from the root.
void iResetHydraTraversal(Hydra* hydra);
// Starts a traversal from the root with the tree's order made (and its figures brought up to
// date), so that ttlHydraWalkDetails may walk it on several threads. 0, or -3 (03000).
int ttlHydraStartWalk(Hydra* hydra, QevaMsgContext* ctx);
// The next leaf entry in key order: 0, or HYDRA_DONE at the end; -3 (03000) when the order
// cannot be made.
int iGetHydra(Hydra* hydra, HydraLeafEntry** entry, QevaMsgContext* ctx);
// Frees a leaf record: the texts of its slots, then the record; the key record loses a user.
void iFreeLeafData(HydraLeaf* leaf);
// Releases every leaf, all blocks, the stack and the head; *hydra becomes NULL. NULL is allowed.
void iFreeHydra(Hydra** hydra);
// Frees the nodes only and empties the tree, so the next bucket starts anew.
void iFreeHydraPmm(Hydra* hydra);
// 136 + stack + node bytes + leaf-entry bytes + key-count trie bytes (nominal figures).
uint64_t iGetHydraSize(const Hydra* hydra);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include <vector>

// The leaf entries iGetHydra hands out for the detail groups [from, to) of a tree whose walk has
// started (ttlHydraStartWalk), in their order, appended to `entries`: the root's first for the
// first detail, then before each detail the nodes of its path not handed out for the one before
// it. Changes nothing, so that several threads may walk parts of one tree. Throws std::bad_alloc.
void ttlHydraWalkDetails(const Hydra* hydra, size_t from, size_t to, std::vector<HydraLeafEntry*>* entries);
#endif
