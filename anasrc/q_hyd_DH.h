// The bucketed run's key-count trie and its bucket assignment.
//
// Key-trie pass: every record adds 1 along its group key (the items' key bytes, 0xFF fillers for
// missing values, a 0 byte after every item but the last), two nibble levels per byte; a node is
// refined (gets children) only from the record that brings its count to the threshold on, so the
// trie follows the key distribution. The root starts at the threshold.
// The key-trie pass finds the nodes of a record's key prefixes through a hash index as well, whose
// look-ups for every depth start at once; the trie itself stays as described.
// Assignment: a depth-first walk in key order gives the leaves bucket numbers; each leaf carries
// a share of the records, and the bucket advances when the shares since its start reach the
// width (records / buckets). Buckets are contiguous key ranges; the last takes the rest.
// Routing: a record walks the trie as far as its key goes; where a child is missing it takes the
// leftmost leaf of the next subtree in key order, or else the rightmost of the previous one, so
// equal keys share a bucket and bucket numbers rise with the key. Every route from a node ends in
// a bucket of its subtree, so a walk stops at the first node whose subtree lies in one bucket.
#pragma once

#include <stdint.h>

#include "anasrc/q_gkey.h"
#include "anasrc/q_hyd.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    TRIE_NODES_PER_BLOCK = 1023,
    TRIE_BLOCK_BYTES = 90096, // nominal: 72-byte head + 1023 nodes of 88 bytes
    BUCKET_STACK = ANALYZE_MAX_GROUP_ITEMS + 1,
    BUCKET_KNOWN_COLUMNS = 32 // bucket columns whose input columns the distribution pass keeps
};

// A node's children are node numbers (0: none), so that a node takes 80 bytes; the nominal node
// (TRIE_BLOCK_BYTES) counted for the estimate has pointers and a free-list link, which nothing
// here needs: nodes are handed out in order and never given back one by one.
typedef struct SimpleHydraNode {
    uint32_t child[16];
    int32_t count;
    int32_t bucket;
    int32_t byte;       // the key byte that led here
    int32_t lastBucket; // the bucket of the last leaf below (the node's own for a leaf)
} SimpleHydraNode;

// The bucketed run's own fields (kept beside the grouping tree's head).
typedef struct BucketRun {
    SimpleHydraNode* root; // node number 1
    uint32_t nodes;        // node numbers handed out (0 is none)
    int32_t threshold;
    int32_t buckets;
    int32_t current;
    double width;
    double accumulated;
    int32_t mergeFinished;
    int* fds;      // one per bucket, -1 when closed
    char* pending; // records not yet written: `pendingSize` bytes per bucket
    int32_t* pendingUsed;
    int32_t pendingSize;
    int32_t* created; // 1 for the work files this run made
    char* prefix;     // work folder + "/bucket." (borrowed)
    int32_t columns;  // bucket columns
    char* line;       // the distribution pass's line buffer
    int32_t lineCapacity;
    // The input column of every bucket column (-1: none), for the field table of serial `lineSerial`.
    uint32_t lineSerial;
    int32_t lineSources[BUCKET_KNOWN_COLUMNS];
    HydraLeafEntry* stack[BUCKET_STACK]; // leaves waiting for output across buckets
    int32_t depth;
    struct TrieIndex* index;   // the key-trie pass's look-up of a node by its key prefix
    struct TrieMemory* memory; // where the nodes live, found by number (huge pages where offered)
} BucketRun;

// The trie root with count = threshold. 0 or -3.
int ttlInitSimpleHydra(BucketRun* run, const AnalyzeContext* context, Hydra* hydra, QevaMsgContext* ctx);
// The number of a zeroed node (a nominal block's size added to the tree's trie bytes at every
// TRIE_NODES_PER_BLOCK nodes). 0 or -3.
int ttlGetSimpleHydraPmm(BucketRun* run, Hydra* hydra, uint32_t* node, QevaMsgContext* ctx);
// Counts one record. 0 or -3. The trie's links and counts are complete only after ttlSettleSimpleHydra.
int ttlMakeSimpleHydra(BucketRun* run, const GroupDef* group, const GroupKeyRecord* key, Hydra* hydra,
                       QevaMsgContext* ctx);
// A hint for a record a few lines ahead (its group items' values, plain items in ascending order
// only): the index slots of its key prefixes start coming in now. Changes nothing in the trie. 0 while
// the trie is small enough to stay in the caches (no hints needed), else 1.
int ttlSimpleHydraAhead(BucketRun* run, const GroupDef* group, const GroupValue* values);
// After the key-trie pass: every node linked below its parent, with its count from the pass's
// look-up. 0 or -3.
int ttlSettleSimpleHydra(BucketRun* run, Hydra* hydra, QevaMsgContext* ctx);
// Assigns the buckets below `node`, which carries `share` records.
void ttlAssignBucket(BucketRun* run, SimpleHydraNode* node, double share);
// The bucket of a record's key.
int32_t ttlRouteBucket(const BucketRun* run, const GroupDef* group, const GroupKeyRecord* key);
// Frees the trie; the tree's trie bytes go back to 0.
void ttlFreeSimpleHydra(BucketRun* run, Hydra* hydra);

#ifdef __cplusplus
}
#endif
