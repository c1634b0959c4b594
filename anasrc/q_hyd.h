// The grouping tree ("hydra"): one leaf per group, per requested subtotal level and for the grand
// total, reached through a trie over the group key bytes, two levels (one nibble each) per byte,
// with a next-level root per group item. Walking it in nibble order gives the key order without
// any sort:
//
//   grand total; then per first-item key in byte order (a prefix before its longer keys) its
//   subtotal leaf, then the leaves below it, recursively; details in key order within a parent.
//
// Nodes come from blocks of 1023 and leaf entries from blocks of 1001; nothing is freed one by one
// during a run. Size figures use the nominal sizes of the original structures (node block 73728
// bytes, leaf-entry block 12 + 1001 x 8, head 136, stack 12 + 8 per entry) whatever the 64-bit
// structures weigh, because the memory estimate reports these figures.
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
    HYDRA_DONE = 2 // iGetHydra: the traversal is exhausted
};

// Slot value types (not the QevaItemData type numbers).
enum HydraSlotType { SLOT_NONE = 0, SLOT_TEXT = 1, SLOT_FIX = 2, SLOT_LONG_FIX = 3, SLOT_INT64 = 4 };

// One value slot per work item.
typedef struct HydraSlot {
    int32_t type;   // HydraSlotType
    int32_t length; // bytes of the value
    char* value;    // owned
    int32_t count;  // records or values counted; 1 for a first value
    int32_t marks;  // of a text value
    int32_t markCount;
} HydraSlot;

typedef struct HydraLeaf {
    int32_t workCount;   // slots
    int32_t level;       // 0 grand total, 1..n-1 subtotal, n detail
    GroupKeyRecord* key; // of the group's first record (its user count raised)
    HydraSlot* slots;    // workCount slots, owned
} HydraLeaf;

typedef struct HydraLeafEntry {
    struct HydraLeafEntry* link; // NULL while in use; the free-list link when free
    HydraLeaf* leaf;
} HydraLeafEntry;

typedef struct HydraNode {
    struct HydraNode* nextLevel; // tree of the next group item; the free-list link of a free node
    struct HydraNode* child[16];
    HydraLeafEntry* leaf;
} HydraNode;

typedef struct HydraNodeBlock {
    char eye[4]; // "PMMP"
    struct HydraNodeBlock* next;
    int32_t count;
    HydraNode nodes[HYDRA_NODES_PER_BLOCK];
} HydraNodeBlock;

typedef struct HydraEntryBlock {
    char eye[4]; // "OUTP"
    struct HydraEntryBlock* next;
    int32_t count;
    HydraLeafEntry entries[1]; // count entries follow
} HydraEntryBlock;

typedef struct HydraStackEntry {
    HydraNode* node;
    int32_t state; // HYDRA_ST_* or the last child nibble visited
} HydraStackEntry;

enum { HYDRA_ST_NEW = -3, HYDRA_ST_LEAF_DONE = -2, HYDRA_ST_LEVEL_DONE = -1 };

typedef struct HydraStack {
    char eye[4]; // "HDBK"
    int32_t capacity;
    int32_t depth;
    HydraStackEntry* entries;
} HydraStack;

typedef struct Hydra {
    char eye[4]; // "SHYD"
    HydraNode* root;
    HydraNode* levelRoot;
    HydraLeafEntry* position; // returned last by iGetHydra
    int32_t done;
    int32_t entriesInUse;
    uint64_t nodeBytes;
    int32_t entryBytes;
    int32_t entriesPerBlock; // 0x7FFFFFFF
    HydraStack* stack;
    HydraNodeBlock* nodeBlocks;
    HydraNode* freeNodes;
    HydraEntryBlock* entryBlocks;
    HydraLeafEntry* freeEntries;
    uint64_t trieBytes; // key-count trie of the bucketed run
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
// A zeroed node. 0 or -3.
int iGetHydraPmm(Hydra* hydra, HydraNode** node, QevaMsgContext* ctx);
// A leaf entry with both words NULL, or NULL (03000).
HydraLeafEntry* iGetHydraOutput(Hydra* hydra, QevaMsgContext* ctx);
// Returns an entry to the free list.
void iPutHydraOutput(Hydra* hydra, HydraLeafEntry* entry);
// Starts a traversal from the root.
void iResetHydraTraversal(Hydra* hydra);
// The next leaf entry in key order: 0, or HYDRA_DONE at the end; -1 (03005) when the walk would
// pass the stack's bound.
int iGetHydra(Hydra* hydra, HydraLeafEntry** entry, QevaMsgContext* ctx);
// Frees a leaf record: the texts of its slots, then the record; the key record loses a user.
void iFreeLeafData(HydraLeaf* leaf);
// Releases every leaf, all blocks, the stack and the head; *hydra becomes NULL. NULL is allowed.
void iFreeHydra(Hydra** hydra);
// Frees the node blocks only and empties the tree, so the next bucket starts anew.
void iFreeHydraPmm(Hydra* hydra);
// 136 + stack + node bytes + leaf-entry bytes + key-count trie bytes (nominal figures).
uint64_t iGetHydraSize(const Hydra* hydra);

#ifdef __cplusplus
}
#endif
