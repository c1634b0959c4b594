// The key-count trie and bucket assignment (see q_hyd_DH.h).
#include "anasrc/q_hyd_DH.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "anasrc/ttlExprTrace.h"
#include "anasrc/ttlHashMix.h"

// The trie's nodes, found by number in one mapping that doubles as it fills: the kernel moves its
// pages rather than copying them, and fresh pages come zeroed. A node's address holds only until
// the next node is made.
struct TrieMemory {
    static constexpr uint32_t kShift = 12; // nodes of a block, as the settling orders them
    SimpleHydraNode* base = nullptr;
    size_t capacity = 0;

    TrieMemory() = default;
    TrieMemory(const TrieMemory&) = delete;
    TrieMemory& operator=(const TrieMemory&) = delete;
    ~TrieMemory() {
        if (base != nullptr)
            munmap(base, capacity * sizeof(SimpleHydraNode));
    }

    SimpleHydraNode* At(uint32_t n) const { return base + n; }

    // False when memory is short.
    bool Grow() {
        const size_t grown = capacity == 0 ? size_t{1} << kShift : capacity * 2;
        if (grown > (size_t{1} << 32))
            return false;
        const size_t bytes = grown * sizeof(SimpleHydraNode);
        void* p = base == nullptr
                      ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                      : mremap(base, capacity * sizeof(SimpleHydraNode), bytes, MREMAP_MAYMOVE);
        if (p == MAP_FAILED)
            return false;
        // With many keys the first touches of small pages cost more than the counting itself.
        if (bytes >= (size_t{2} << 20))
            madvise(p, bytes, MADV_HUGEPAGE);
        base = static_cast<SimpleHydraNode*>(p);
        capacity = grown;
        return true;
    }
};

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
    for (uint32_t c : n->child) {
        if (c != 0)
            return true;
    }
    return false;
}

// The bucket of the leftmost (or rightmost) leaf below a node.
int32_t EdgeLeaf(const TrieMemory* memory, const SimpleHydraNode* n, bool leftmost) {
    for (;;) {
        uint32_t next = 0;
        for (int k = 0; k < 16; ++k) {
            const uint32_t c = n->child[leftmost ? k : 15 - k];
            if (c != 0) {
                next = c;
                break;
            }
        }
        if (next == 0)
            return n->bucket;
        n = memory->At(next);
    }
}

// Where nibble `nibble` of `node` is missing: the next subtree's leftmost leaf, or the previous
// subtree's rightmost leaf.
int32_t Neighbour(const TrieMemory* memory, const SimpleHydraNode* node, int nibble) {
    for (int k = nibble + 1; k < 16; ++k) {
        if (node->child[k] != 0)
            return EdgeLeaf(memory, memory->At(node->child[k]), true);
    }
    for (int k = nibble - 1; k >= 0; --k) {
        if (node->child[k] != 0)
            return EdgeLeaf(memory, memory->At(node->child[k]), false);
    }
    return node->bucket;
}

// Routing down one byte: the next node, or the bucket where the walk stops.
const SimpleHydraNode* RouteDown(const TrieMemory* memory, const SimpleHydraNode* node, unsigned char b,
                                 int32_t* bucket) {
    const uint32_t hi = node->child[b >> 4];
    if (hi == 0) {
        *bucket = HasChild(node) ? Neighbour(memory, node, b >> 4) : node->bucket;
        return nullptr;
    }
    const SimpleHydraNode* hiNode = memory->At(hi);
    const uint32_t lo = hiNode->child[b & 0x0F];
    if (lo == 0) {
        *bucket = Neighbour(memory, hiNode, b & 0x0F);
        return nullptr;
    }
    return memory->At(lo);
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

// The tag of a key prefix: the prefix's hash with its last byte in the low eight bits, so that a
// node's parent and tag tell it from its siblings whatever the hash does.
uint64_t NextTag(uint64_t tag, unsigned char b) {
    return (ttlHashMix((tag ^ b) * 0x9E3779B97F4A7C15ULL + 0x632BE59BD9B4E019ULL) & ~uint64_t{0xFF}) | b;
}

constexpr int32_t kAhead = 32; // prefix depths looked up at once
constexpr int32_t kTrieKeyMax = ANALYZE_MAX_GROUP_ITEMS * (kFillerMax + 1);

} // namespace

// The byte-level nodes of the key-count trie by (parent, tag); open addressing, at most three
// quarters full (as the grouping tree's index: fresh memory costs more than longer probes).
// A slot keeps the tag's low 32 bits: the key byte, which with the parent tells a node from its
// siblings, and hash bits, from which the home is found again when the table doubles.
// During the key-trie pass a node's count lives in its slot, which the look-up has just fetched:
// the node itself, elsewhere in memory, is not touched per record (nor at all before
// ttlSettleSimpleHydra, which writes the bytes and counts into the nodes).
struct TrieIndex {
    struct Slot {
        uint32_t tag;
        uint32_t parent;
        uint32_t node; // 0: free
        int32_t count;
    };
    Slot* slots = nullptr;
    size_t count = 0;
    uint32_t shift = 0; // 32 - log2(count)
    size_t filled = 0;
    // Byte-level nodes made while the trie is small and walked through its links (no slots yet).
    size_t linked = 0;

    TrieIndex() = default;
    TrieIndex(const TrieIndex&) = delete;
    TrieIndex& operator=(const TrieIndex&) = delete;
    ~TrieIndex() { Unmap(slots, count); }

    // Fresh mappings come zeroed and go back at once: the table is rebuilt at every doubling.
    static Slot* Map(size_t n) {
        void* p = mmap(nullptr, n * sizeof(Slot), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return p == MAP_FAILED ? nullptr : static_cast<Slot*>(p);
    }
    static void Unmap(Slot* at, size_t n) {
        if (at != nullptr)
            munmap(at, n * sizeof(Slot));
    }

    static size_t HomeOf(uint32_t tag, uint32_t shift) { return (tag * 0x9E3779B1u) >> shift; }
    size_t HomeOf(uint64_t tag) const { return HomeOf(static_cast<uint32_t>(tag), shift); }
    const Slot* Home(uint64_t tag) const { return &slots[HomeOf(tag)]; }

    Slot* Find(uint32_t parent, uint64_t tag) const {
        const auto low = static_cast<uint32_t>(tag);
        for (size_t at = HomeOf(tag);; at = (at + 1) & (count - 1)) {
            Slot& s = slots[at];
            if (s.node == 0)
                return nullptr;
            if (s.tag == low && s.parent == parent)
                return &s;
        }
    }

    // The new node's slot (count 0), or NULL when memory is short.
    Slot* Add(uint32_t parent, uint64_t tag, uint32_t node) {
        if ((filled + 1) * 4 > count * 3) {
            const size_t grown = count == 0 ? 4096 : count * 2;
            if (grown > (size_t{1} << 32))
                return nullptr;
            const uint32_t grownShift = count == 0 ? 32 - 12 : shift - 1;
            Slot* made = Map(grown);
            if (made == nullptr)
                return nullptr;
            for (size_t i = 0; i < count; ++i) {
                if (slots[i].node == 0)
                    continue;
                size_t at = HomeOf(slots[i].tag, grownShift);
                while (made[at].node != 0)
                    at = (at + 1) & (grown - 1);
                made[at] = slots[i];
            }
            Unmap(slots, count);
            slots = made;
            count = grown;
            shift = grownShift;
        }
        size_t at = HomeOf(tag);
        while (slots[at].node != 0)
            at = (at + 1) & (count - 1);
        slots[at] = Slot{static_cast<uint32_t>(tag), parent, node, 0};
        ++filled;
        return &slots[at];
    }
};

namespace {

// The nibble node between `parent` and the node of its byte `b`, made when missing; 0 with *rc set
// when memory is short.
uint32_t NibbleNode(BucketRun* run, Hydra* hydra, uint32_t parent, unsigned char b, int* rc, QevaMsgContext* ctx) {
    uint32_t hi = run->memory->At(parent)->child[b >> 4];
    if (hi == 0) {
        if ((*rc = ttlGetSimpleHydraPmm(run, hydra, &hi, ctx)) != 0)
            return 0;
        run->memory->At(parent)->child[b >> 4] = hi;
    }
    return hi;
}

// Gives every linked byte-level node its slot, with its count. False when memory is short.
bool IndexLinked(TrieIndex* index, const TrieMemory* memory) {
    struct Visit {
        uint32_t node;
        uint64_t tag;
    };
    std::vector<Visit> todo{{1, 0}};
    while (!todo.empty()) {
        const Visit at = todo.back();
        todo.pop_back();
        for (uint32_t hi : memory->At(at.node)->child) {
            for (int k = 0; hi != 0 && k < 16; ++k) {
                const uint32_t lo = memory->At(hi)->child[k];
                if (lo == 0)
                    continue;
                const SimpleHydraNode* loNode = memory->At(lo);
                const uint64_t tag = NextTag(at.tag, static_cast<unsigned char>(loNode->byte));
                TrieIndex::Slot* slot = index->Add(at.node, tag, lo);
                if (slot == nullptr)
                    return false;
                slot->count = loNode->count;
                todo.push_back(Visit{lo, tag});
            }
        }
    }
    return true;
}

} // namespace

extern "C" {

int ttlGetSimpleHydraPmm(BucketRun* run, Hydra* hydra, uint32_t* node, QevaMsgContext* ctx) {
    // Nodes are never given back one by one: they are handed out in order, so their memory is
    // first touched by the node that is used, not by a pass linking them all.
    if (run->memory == nullptr)
        run->memory = new (std::nothrow) TrieMemory;
    TrieMemory* memory = run->memory;
    // Number 0 is none: the first node of the mapping is never handed out.
    const uint32_t number = run->nodes + 1;
    if (memory == nullptr || number == 0 || (number >= memory->capacity && !memory->Grow())) {
        ttlExprTrace(ctx, kModule, QEVA_ERR_MEMORY, "ttlGetSimpleHydraPmm error", __LINE__);
        return ttlExprMemory(ctx, kModule, __LINE__);
    }
    run->root = memory->At(1);
    // The estimate counts the nominal blocks, of TRIE_NODES_PER_BLOCK nodes each.
    if (hydra != nullptr && run->nodes % TRIE_NODES_PER_BLOCK == 0)
        hydra->trieBytes += TRIE_BLOCK_BYTES;
    run->nodes = number;
    *node = number;
    return QEVA_OK;
}

int ttlInitSimpleHydra(BucketRun* run, const AnalyzeContext* context, Hydra* hydra, QevaMsgContext* ctx) {
    run->threshold = context->threshold;
    uint32_t root = 0;
    int rc = ttlGetSimpleHydraPmm(run, hydra, &root, ctx);
    if (rc == 0)
        run->root->count = run->threshold;
    return rc;
}

int ttlMakeSimpleHydra(BucketRun* run, const GroupDef* group, const GroupKeyRecord* key, Hydra* hydra,
                       QevaMsgContext* ctx) {
    ++run->root->count;
    if (run->root->count < run->threshold)
        return QEVA_OK;
    if (run->index == nullptr) {
        run->index = new (std::nothrow) TrieIndex;
        if (run->index == nullptr)
            return ttlExprMemory(ctx, kModule, __LINE__);
    }
    TrieIndex* index = run->index;
    int rc = QEVA_OK;
    auto memoryError = [&] {
        ttlExprTrace(ctx, kModule, QEVA_ERR_MEMORY, "ttlMakeSimpleHydra error", __LINE__);
        return ttlExprMemory(ctx, kModule, __LINE__);
    };
    if (index->count == 0 && index->linked < kTtlHintedNodes) {
        // A trie of a few thousand nodes stays in the caches: its links are cheaper than hashing
        // every prefix. Counts live in the nodes until the slots take them over.
        // The nodes' addresses are taken again only after a node is made (which can move them); the
        // walk holds addresses, which the counts it raises cannot alias.
        SimpleHydraNode* nodes = run->memory->base;
        SimpleHydraNode* node = nodes + 1;
        auto make = [&](uint32_t* made) {
            const ptrdiff_t at = node - nodes;
            if ((rc = ttlGetSimpleHydraPmm(run, hydra, made, ctx)) != 0)
                return false;
            nodes = run->memory->base;
            node = nodes + at;
            return true;
        };
        WalkKey(group, key, [&](unsigned char b) {
            if (node->count < run->threshold)
                return false;
            uint32_t hi = node->child[b >> 4];
            if (hi == 0) {
                if (!make(&hi))
                    return false;
                node->child[b >> 4] = hi;
            }
            uint32_t lo = nodes[hi].child[b & 0x0F];
            if (lo == 0) {
                if (!make(&lo))
                    return false;
                nodes[hi].child[b & 0x0F] = lo;
                nodes[lo].byte = b;
                ++index->linked;
            }
            node = nodes + lo;
            ++node->count;
            return true;
        });
        if (rc == 0 && index->linked >= kTtlHintedNodes && !IndexLinked(index, run->memory))
            return memoryError();
        return rc;
    }
    int32_t count = run->root->count;
    uint32_t node = 1;
    bool shortOfMemory = false;
    // Down one byte: the child's slot found or made, its count raised. False on an error.
    auto down = [&](uint64_t tag) {
        TrieIndex::Slot* slot = index->count > 0 ? index->Find(node, tag) : nullptr;
        if (slot == nullptr) {
            // The node is linked below its parent, and gets its byte, in ttlSettleSimpleHydra: the
            // parent, its nibble node and the node itself are not fetched here.
            uint32_t next = 0;
            rc = ttlGetSimpleHydraPmm(run, hydra, &next, ctx);
            if (rc != 0)
                return false;
            slot = index->Add(node, tag, next);
            if (slot == nullptr) {
                shortOfMemory = true;
                return false;
            }
        }
        count = ++slot->count;
        node = slot->node;
        return true;
    };
    unsigned char bytes[kTrieKeyMax];
    int32_t length = 0;
    bool whole = true;
    WalkKey(group, key, [&](unsigned char b) {
        if (length == kTrieKeyMax)
            return whole = false;
        bytes[length++] = b;
        return true;
    });
    if (!whole) {
        // Longer than any key the group items make; walked as it comes.
        uint64_t tag = 0;
        WalkKey(group, key, [&](unsigned char b) {
            if (count < run->threshold)
                return false;
            tag = NextTag(tag, b);
            return down(tag);
        });
        return shortOfMemory ? memoryError() : rc;
    }
    // The trie is far bigger than the caches with many keys: the look-ups of the first depths are
    // fetched before the walk needs them.
    uint64_t tags[kAhead];
    const int32_t ahead = length < kAhead ? length : kAhead;
    uint64_t tag = 0;
    for (int32_t d = 0; d < ahead; ++d) {
        tag = NextTag(tag, bytes[d]);
        tags[d] = tag;
        if (index->count > 0)
            __builtin_prefetch(index->Home(tag));
    }
    tag = 0;
    for (int32_t d = 0; d < length; ++d) {
        // A prefix is refined only once it has seen threshold records.
        if (count < run->threshold)
            break;
        tag = d < ahead ? tags[d] : NextTag(tag, bytes[d]);
        if (!down(tag))
            break;
    }
    return shortOfMemory ? memoryError() : rc;
}

int ttlSettleSimpleHydra(BucketRun* run, Hydra* hydra, QevaMsgContext* ctx) {
    TrieIndex* index = run->index;
    run->index = nullptr;
    if (index == nullptr)
        return QEVA_OK;
    // The slots are settled in the order of their nodes' blocks, from a copy whose settled part goes
    // back as the walk goes on, with the index already gone: the nodes' memory, first touched here,
    // does not come on top of the index's. Without memory for the copy, in the index's order.
    using Slot = TrieIndex::Slot;
    const size_t blocks = (run->nodes >> TrieMemory::kShift) + 1;
    std::vector<size_t> at;
    Slot* order = nullptr;
    try {
        at.assign(blocks + 1, 0);
        order = index->filled > 0 ? TrieIndex::Map(index->filled) : nullptr;
    } catch (const std::bad_alloc&) {
        order = nullptr;
    }
    const Slot* from = index->slots;
    size_t slots = index->count;
    if (order != nullptr) {
        for (size_t i = 0; i < index->count; ++i) {
            if (from[i].node != 0)
                ++at[(from[i].node >> TrieMemory::kShift) + 1];
        }
        for (size_t b = 1; b <= blocks; ++b)
            at[b] += at[b - 1];
        for (size_t i = 0; i < index->count; ++i) {
            if (from[i].node != 0)
                order[at[from[i].node >> TrieMemory::kShift]++] = from[i];
        }
        slots = index->filled;
        delete index;
        index = nullptr;
        from = order;
    }
    constexpr size_t kGiveBack = (size_t{2} << 20) / sizeof(Slot); // slots of the copy released at once
    size_t released = 0;
    int rc = QEVA_OK;
    for (size_t i = 0; i < slots; ++i) {
        const Slot& slot = from[i];
        if (slot.node == 0)
            continue;
        const auto b = static_cast<unsigned char>(slot.tag);
        const uint32_t hi = NibbleNode(run, hydra, slot.parent, b, &rc, ctx);
        if (hi == 0)
            break;
        run->memory->At(hi)->child[b & 0x0F] = slot.node;
        SimpleHydraNode* node = run->memory->At(slot.node);
        node->byte = b;
        node->count = slot.count;
        if (order != nullptr && i + 1 - released >= 2 * kGiveBack) {
            munmap(order + released, kGiveBack * sizeof(Slot));
            released += kGiveBack;
        }
    }
    if (order != nullptr)
        TrieIndex::Unmap(order + released, slots - released);
    // The routing pass needs the links only.
    delete index;
    return rc;
}

int ttlSimpleHydraAhead(BucketRun* run, const GroupDef* group, const GroupValue* values) {
    TrieIndex* index = run != nullptr ? run->index : nullptr;
    if (index == nullptr || group->count < 1 || group->count > ANALYZE_MAX_GROUP_ITEMS)
        return 1;
    // A trie of a few thousand nodes stays in the cache (and has no slots yet): fetching ahead
    // would only cost.
    if (index->count == 0 || index->filled < kTtlHintedNodes)
        return 0;
    // The trie key a plain item gives (its key bytes, or the filler of a missing value, and the
    // separator after every item but the last), as far as the look-ups that start at once go.
    uint64_t tag = 0;
    int32_t fetched = 0;
    auto step = [&](unsigned char b) {
        if (fetched == kAhead)
            return false;
        tag = NextTag(tag, b);
        ++fetched;
        __builtin_prefetch(index->Home(tag));
        return true;
    };
    for (int32_t i = 0; i < group->count && fetched < kAhead; ++i) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(values[i].text);
        int32_t length = values[i].length < ANALYZE_KEY_LENGTH_PLAIN ? values[i].length : ANALYZE_KEY_LENGTH_PLAIN;
        bool filler = false;
        if (bytes == nullptr || length <= 0) {
            length = group->items[i].keyLength < kFillerMax ? group->items[i].keyLength : kFillerMax;
            filler = true;
        }
        for (int32_t k = 0; k < length && step(filler ? kMissingKeyByte : bytes[k]); ++k) {
        }
        if (i + 1 < group->count)
            step(kSeparator);
    }
    return 1;
}

void ttlAssignBucket(BucketRun* run, SimpleHydraNode* node, double share) {
    const TrieMemory* memory = run->memory;
    node->bucket = run->current;
    double total = 0;
    for (uint32_t hi : node->child) {
        for (int k = 0; hi != 0 && k < 16; ++k) {
            const uint32_t lo = memory->At(hi)->child[k];
            total += lo != 0 ? memory->At(lo)->count : 0;
        }
    }
    bool inner = false;
    for (uint32_t hi : node->child) {
        for (int k = 0; hi != 0 && k < 16; ++k) {
            const uint32_t lo = memory->At(hi)->child[k];
            if (lo == 0)
                continue;
            SimpleHydraNode* grandchild = memory->At(lo);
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
    const TrieMemory* memory = run->memory;
    int32_t bucket = -1;
    WalkKey(group, key, [&](unsigned char b) {
        node = RouteDown(memory, node, b, &bucket);
        return node != nullptr && node->lastBucket != node->bucket;
    });
    return node != nullptr ? node->bucket : bucket;
}

void ttlFreeSimpleHydra(BucketRun* run, Hydra* hydra) {
    delete run->memory;
    run->memory = nullptr;
    run->nodes = 0;
    run->root = nullptr;
    delete run->index;
    run->index = nullptr;
    if (hydra != nullptr)
        hydra->trieBytes = 0;
}

} // extern "C"
