// The key-count trie and bucket assignment (see q_hyd_DH.h).
#include "anasrc/q_hyd_DH.h"

#include <cstdlib>
#include <cstring>

#include "anasrc/ttlExprTrace.h"

namespace {

constexpr const char* kModule = "..\\anasrc\\com\\q_hyd_DH";
constexpr unsigned char kMissingKeyByte = 0xFF;
constexpr unsigned char kSeparator = 0x00;
constexpr int32_t kFillerMax = ANALYZE_RLEN_MAX * 2 + ANALYZE_KEY_LENGTH_PLAIN;

// The key bytes of item i (the 0xFF filler for a missing value).
void ItemKey(const GroupDef* group, const GroupKeyRecord* key, int32_t i, unsigned char* filler,
             const unsigned char** bytes, int32_t* length) {
    const GroupKeyEntry& e = key->entries[i];
    if (e.keyLength > 0) {
        *bytes = e.key;
        *length = e.keyLength;
        return;
    }
    int32_t n = group->items[i].keyLength;
    if (n > kFillerMax)
        n = kFillerMax;
    std::memset(filler, kMissingKeyByte, static_cast<size_t>(n > 0 ? n : 0));
    *bytes = filler;
    *length = n;
}

bool HasChild(const SimpleHydraNode* n) {
    for (const SimpleHydraNode* c : n->child) {
        if (c != nullptr)
            return true;
    }
    return false;
}

// Down one key byte, making the two nodes when asked; NULL when a node is missing.
SimpleHydraNode* Down(BucketRun* run, Hydra* hydra, SimpleHydraNode* node, unsigned char b, bool make, int* rc,
                      QevaMsgContext* ctx) {
    SimpleHydraNode*& hi = node->child[b >> 4];
    if (hi == nullptr) {
        if (!make)
            return nullptr;
        *rc = ttlGetSimpleHydraPmm(run, hydra, &hi, ctx);
        if (*rc != 0)
            return nullptr;
    }
    SimpleHydraNode*& lo = hi->child[b & 0x0F];
    if (lo == nullptr) {
        if (!make)
            return nullptr;
        *rc = ttlGetSimpleHydraPmm(run, hydra, &lo, ctx);
        if (*rc != 0)
            return nullptr;
        lo->byte = b;
    }
    return lo;
}

// The bucket of the leftmost (or rightmost) leaf below a node.
int32_t EdgeLeaf(const SimpleHydraNode* n, bool leftmost) {
    for (;;) {
        const SimpleHydraNode* next = nullptr;
        for (int k = 0; k < 16; ++k) {
            const SimpleHydraNode* c = n->child[leftmost ? k : 15 - k];
            if (c != nullptr) {
                next = c;
                break;
            }
        }
        if (next == nullptr)
            return n->bucket;
        n = next;
    }
}

// Where nibble `nibble` of `node` is missing: the next subtree's leftmost leaf, or the previous
// subtree's rightmost leaf.
int32_t Neighbour(const SimpleHydraNode* node, int nibble) {
    for (int k = nibble + 1; k < 16; ++k) {
        if (node->child[k] != nullptr)
            return EdgeLeaf(node->child[k], true);
    }
    for (int k = nibble - 1; k >= 0; --k) {
        if (node->child[k] != nullptr)
            return EdgeLeaf(node->child[k], false);
    }
    return node->bucket;
}

// Routing down one byte: the next node, or the bucket where the walk stops.
const SimpleHydraNode* RouteDown(const SimpleHydraNode* node, unsigned char b, int32_t* bucket) {
    const SimpleHydraNode* hi = node->child[b >> 4];
    if (hi == nullptr) {
        *bucket = HasChild(node) ? Neighbour(node, b >> 4) : node->bucket;
        return nullptr;
    }
    const SimpleHydraNode* lo = hi->child[b & 0x0F];
    if (lo == nullptr) {
        *bucket = Neighbour(hi, b & 0x0F);
        return nullptr;
    }
    return lo;
}

// Calls step(byte) for every byte of the record's trie key: each item's key bytes (the filler for
// a missing value) and a separator 0 after every item but the last, until step answers false.
template <typename Step> void WalkKey(const GroupDef* group, const GroupKeyRecord* key, Step step) {
    unsigned char filler[kFillerMax];
    for (int32_t i = 0; i < group->count; ++i) {
        const unsigned char* bytes = nullptr;
        int32_t length = 0;
        ItemKey(group, key, i, filler, &bytes, &length);
        for (int32_t k = 0; k < length; ++k) {
            if (!step(bytes[k]))
                return;
        }
        if (i + 1 < group->count && !step(kSeparator))
            return;
    }
}

} // namespace

extern "C" {

int ttlGetSimpleHydraPmm(BucketRun* run, Hydra* hydra, SimpleHydraNode** node, QevaMsgContext* ctx) {
    if (run->freeNodes == nullptr) {
        auto* block = static_cast<SimpleHydraBlock*>(std::calloc(1, sizeof(SimpleHydraBlock)));
        if (block == nullptr) {
            ttlExprTrace(ctx, kModule, QEVA_ERR_MEMORY, "ttlGetSimpleHydraPmm error", __LINE__);
            return ttlExprMemory(ctx, kModule, __LINE__);
        }
        std::memcpy(block->eye, "PMDH", 4);
        block->count = TRIE_NODES_PER_BLOCK;
        block->next = run->blocks;
        run->blocks = block;
        if (hydra != nullptr)
            hydra->trieBytes += TRIE_BLOCK_BYTES;
        for (int32_t i = TRIE_NODES_PER_BLOCK - 2; i >= 0; --i) {
            block->nodes[i].link = run->freeNodes;
            run->freeNodes = &block->nodes[i];
        }
        *node = &block->nodes[TRIE_NODES_PER_BLOCK - 1];
        return QEVA_OK;
    }
    SimpleHydraNode* n = run->freeNodes;
    run->freeNodes = n->link;
    n->link = nullptr;
    *node = n;
    return QEVA_OK;
}

int ttlInitSimpleHydra(BucketRun* run, const AnalyzeContext* context, Hydra* hydra, QevaMsgContext* ctx) {
    run->threshold = context->threshold;
    int rc = ttlGetSimpleHydraPmm(run, hydra, &run->root, ctx);
    if (rc == 0)
        run->root->count = run->threshold;
    return rc;
}

int ttlMakeSimpleHydra(BucketRun* run, const GroupDef* group, const GroupKeyRecord* key, Hydra* hydra,
                       QevaMsgContext* ctx) {
    ++run->root->count;
    SimpleHydraNode* node = run->root;
    int rc = QEVA_OK;
    WalkKey(group, key, [&](unsigned char b) {
        // A prefix is refined only once it has seen threshold records.
        if (node->count < run->threshold)
            return false;
        node = Down(run, hydra, node, b, true, &rc, ctx);
        if (node == nullptr)
            return false;
        ++node->count;
        return true;
    });
    return rc;
}

void ttlAssignBucket(BucketRun* run, SimpleHydraNode* node, double share) {
    node->bucket = run->current;
    double total = 0;
    for (const SimpleHydraNode* hi : node->child) {
        for (int k = 0; hi != nullptr && k < 16; ++k)
            total += hi->child[k] != nullptr ? hi->child[k]->count : 0;
    }
    bool inner = false;
    for (SimpleHydraNode* hi : node->child) {
        for (int k = 0; hi != nullptr && k < 16; ++k) {
            SimpleHydraNode* grandchild = hi->child[k];
            if (grandchild == nullptr)
                continue;
            inner = true;
            // The children's own total divides the share: sound whatever the threshold.
            ttlAssignBucket(run, grandchild, total > 0 ? share * grandchild->count / total : 0);
            node->lastBucket = grandchild->lastBucket;
        }
    }
    if (inner)
        return;
    node->lastBucket = node->bucket;
    run->accumulated += share;
    if (run->accumulated >= run->width && run->current < run->buckets - 1) {
        ++run->current;
        run->accumulated = 0;
    }
}

int32_t ttlRouteBucket(const BucketRun* run, const GroupDef* group, const GroupKeyRecord* key) {
    const SimpleHydraNode* node = run->root;
    if (node->lastBucket == node->bucket)
        return node->bucket;
    int32_t bucket = -1;
    WalkKey(group, key, [&](unsigned char b) {
        node = RouteDown(node, b, &bucket);
        return node != nullptr && node->lastBucket != node->bucket;
    });
    return node != nullptr ? node->bucket : bucket;
}

void ttlFreeSimpleHydra(BucketRun* run, Hydra* hydra) {
    while (run->blocks != nullptr) {
        SimpleHydraBlock* next = run->blocks->next;
        std::free(run->blocks);
        run->blocks = next;
    }
    run->root = nullptr;
    run->freeNodes = nullptr;
    if (hydra != nullptr)
        hydra->trieBytes = 0;
}

} // extern "C"
