// The grouping tree (see q_hyd.h).
#include "anasrc/q_hyd.h"

#include <algorithm>
#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "anasrc/q_mkr.h"
#include "anasrc/t_csvr.h"
#include "anasrc/ttlBigBlocks.h"
#include "anasrc/ttlExprTrace.h"
#include "anasrc/ttlHashMix.h"
#include "qevasrc/qevaLibMsg.h"

namespace {

constexpr const char* kModule = "..\\anasrc\\com\\q_hyd";
constexpr int32_t kEntriesPerBlockSetting = 0x7FFFFFFF;
constexpr unsigned char kMissingKeyByte = 0xFF;

// Stack entries per key byte, by character code (UTF-8, Shift-JIS, EUC).
int32_t StackFactor(int32_t charCode) {
    switch (charCode) {
    case 0:
        return 8;
    case 1:
        return 4;
    default:
        return 6;
    }
}

// The hash of a node: its parent's hash and its own key, so that a record's nodes all hash before
// any of them is looked up.
uint64_t HashKey(uint64_t parent, const unsigned char* key, int32_t length) {
    uint64_t h = parent * 0x9E3779B97F4A7C15ULL + static_cast<uint64_t>(length);
    int32_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, key + i, 8);
        h = (h ^ word) * 0x100000001B3ULL + (h >> 29);
    }
    uint64_t tail = 0;
    for (int32_t k = 0; i + k < length; ++k)
        tail |= static_cast<uint64_t>(key[i + k]) << (8 * k);
    h = (h ^ tail) * 0x100000001B3ULL + (h >> 29);
    return ttlHashMix(h);
}

bool SameBytes(const unsigned char* a, const unsigned char* b, int32_t length) {
    for (int32_t i = 0; i < length; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// Byte order, a prefix before its longer keys.
int CompareKeys(const HydraNode* a, const HydraNode* b) {
    int32_t common = a->keyLength < b->keyLength ? a->keyLength : b->keyLength;
    int c = std::memcmp(ttlHydraNodeKey(a), ttlHydraNodeKey(b), static_cast<size_t>(common));
    if (c != 0)
        return c;
    return a->keyLength < b->keyLength ? -1 : a->keyLength > b->keyLength ? 1 : 0;
}

// Nibbles two keys share from their start.
int64_t CommonNibbles(const HydraNode* a, const HydraNode* b) {
    int32_t common = a->keyLength < b->keyLength ? a->keyLength : b->keyLength;
    const unsigned char* ak = ttlHydraNodeKey(a);
    const unsigned char* bk = ttlHydraNodeKey(b);
    int32_t i = 0;
    while (i < common && ak[i] == bk[i])
        ++i;
    int64_t nibbles = 2 * static_cast<int64_t>(i);
    if (i < common && (ak[i] >> 4) == (bk[i] >> 4))
        ++nibbles;
    return nibbles;
}

// A walk of the details in key order: with many groups the nodes lie far apart, so the node a few
// steps on is fetched early, and the one a few steps nearer, in by now, has its leaf entry and the
// leaf's lines fetched.
void FetchDetailsAhead(HydraNode* const* details, size_t at, size_t end, int leafLines) {
    constexpr size_t kNodeAhead = 16;
    constexpr size_t kLeafAhead = 8;
    if (at + kNodeAhead < end)
        ttlFetchLine(details[at + kNodeAhead]);
    if (at + kLeafAhead >= end)
        return;
    const HydraNode* ahead = details[at + kLeafAhead];
    const auto* node = reinterpret_cast<const char*>(ahead);
    const auto* leaf = reinterpret_cast<const char*>(ahead->record);
    if (leaf != nullptr && leaf >= node && leaf <= node + sizeof(HydraNode)) {
        // The leaf made right after its node: the node's lines up to the leaf's end, and no line
        // of the next group.
        for (int line = 1; line < leafLines; ++line)
            ttlFetchLine(node + 64 * line);
    } else {
        ttlFetchLine(ahead->leaf);
        for (int line = 0; leaf != nullptr && line < 4; ++line)
            ttlFetchLine(leaf + 64 * line);
    }
}

// The walk in key order hands out each node of a detail's path (levels 1 to depth) that the path
// handed out last (`last`, updated) does not hold: the groups and subtotals that begin there.
template <class Node, class Each> void ForNewPathNodes(Node* detail, Node** last, size_t depth, Each each) {
    Node* path[ANALYZE_MAX_GROUP_ITEMS + 1] = {};
    for (Node* n = detail; n != nullptr && n->level > 0; n = n->parent)
        path[n->level] = n;
    for (size_t l = 1; l <= depth; ++l) {
        if (last[l] == path[l])
            continue;
        last[l] = path[l];
        if (l < depth)
            last[l + 1] = nullptr;
        each(path[l]);
    }
}

} // namespace

// The nodes, their hash indexes and the traversal order of one tree.
struct HydraIndex {
    // One open-addressing table per level, so that the few nodes of the upper levels, which nearly
    // every record looks up, share their cache lines with no others. A slot is one word: the top
    // 16 bits of the node's hash above the node's address (below 2^48), 0 when empty.
    struct Table {
        uint64_t* slots = nullptr; // a power of two, at most three quarters full
        size_t count = 0;
        void* base = nullptr;
        size_t mapped = 0;
        size_t filled = 0;
    };
    static constexpr int kTagShift = 48;
    static constexpr uint64_t kAddressMask = (uint64_t{1} << kTagShift) - 1;
    static uint64_t Tag(uint64_t hash) { return hash >> kTagShift; }
    static HydraNode* SlotNode(uint64_t slot) { return reinterpret_cast<HydraNode*>(slot & kAddressMask); }
    // The home slot of a hash: its low half (what a node keeps) within the table.
    static size_t HomeAt(uint64_t hash, size_t count) { return static_cast<uint32_t>(hash) & (count - 1); }

    // A node in the ordering: 16 bytes, so that the entries of many groups take little fresh memory.
    struct SortEntry {
        uint64_t prefix; // the key's first eight bytes, zero-padded, most significant first
        uint64_t word;   // the node's address, its key length in the top 16 bits
        HydraNode* Node() const { return reinterpret_cast<HydraNode*>(word & kAddressMask); }
        int32_t KeyLength() const { return static_cast<int32_t>(word >> kTagShift); }
    };
    // Nodes and long keys, emptied with the tree; in the in-memory run (whose tree is emptied only
    // at its end) also the leaves and key records, each leaf right after the node it is made for.
    // The last item's nodes apart from the root and the nodes above them, which stay few and are
    // visited by many records: packed together they stay in the caches.
    BigBlocks nodeMemory;
    BigBlocks upperMemory{size_t{64} << 10};
    // The leaf-entry blocks, which outlive every emptying of the tree (the bucketed run's leaves
    // wait across buckets); released with the index.
    BigBlocks entryMemory;
    Table tables[ANALYZE_MAX_GROUP_ITEMS + 1]; // by level 1..n
    size_t filled = 0;                         // nodes in all tables
    int32_t detailLevel = 0;                   // the last item's level (group items), 0 before the first record
    using NodeList = std::vector<HydraNode*, BigArrayAllocator<HydraNode*>>;
    // Nodes by level 1..n, in making order; in key order under their parents once ordered.
    std::vector<NodeList> levels;
    // The traversal, made as it goes from the ordered last level (every node lies on the path of a
    // node of the last level): root, then each node before the nodes below it.
    // Nodes handed out since the start; the next node of the last level and that level's nodes at
    // the ordering; the path handed out last, by level; the nodes of the next path still to hand out.
    size_t cursor = 0;
    size_t detailAt = 0;
    size_t detailEnd = 0;
    HydraNode* last[ANALYZE_MAX_GROUP_ITEMS + 1] = {};
    HydraNode* pending[ANALYZE_MAX_GROUP_ITEMS + 1] = {};
    int32_t pendingAt = 0;
    int32_t pendingCount = 0;
    bool ordered = false;
    uint64_t nominalNodes = 0; // of the last ordering
    // A part ordered on its own thread (ttlHydraOrderPart) keeps, from its ordering, what the join
    // of the parts needs to put their orders together without sorting again: per level below the
    // first, each parent's number of children (by the parent's rank), and the nibbles the first
    // level's keys counted among themselves.
    bool keepCounts = false;
    bool countsKept = false;
    std::vector<std::vector<uint32_t>> childCounts;
    uint64_t firstLevelNibbles = 0;
    // Hashes of the records hinted last (ttlHydraAhead): their nodes are fetched kNodeLag calls
    // later, and leaves that live apart from their nodes (the per-bucket pass) kAheadRing calls
    // later, once the nodes are in.
    static constexpr size_t kAheadRing = 12;
    static constexpr size_t kNodeLag = 6;
    TtlHintRing<kAheadRing, ANALYZE_MAX_GROUP_ITEMS> ahead;
    // The ring the hints go to: this index's own, or that of the first of the parts one reader
    // fills (ttlHydraShareHints), so that the fetches keep their distance in records whichever
    // part a record goes to.
    TtlHintRing<kAheadRing, ANALYZE_MAX_GROUP_ITEMS>* hints = &ahead;
    // The parts sharing the ring, whose keys spread evenly over them.
    size_t sharedBy = 1;
    // A tree (or the parts together) of a few thousand nodes stays in the caches: fetching ahead
    // would only cost.
    bool Small() const { return filled * sharedBy < kTtlHintedNodes; }
    // Likewise one level of a tree that is not: the first items' few nodes, which nearly every
    // record visits, are in the caches without a fetch.
    bool SmallLevel(int32_t level) const { return tables[level].filled * sharedBy < kTtlHintedNodes; }
    // Cache lines from a node's start to the end of a leaf made right after it (at most four).
    int32_t leafLines = 4;
    // A leaf has been made apart from its node (iGetHydraOutput: the per-bucket pass), whose
    // lines the hints fetch once the node is in. The in-memory run makes every leaf right after
    // its node, which the node's fetch brings in.
    bool leavesApart = false;

    // The memory of trees merged into this one (ttlHydraAbsorbLater), whose leaves this tree took
    // over as they stand: kept until the tree is emptied.
    std::vector<HydraIndex*> absorbed;

    HydraIndex() = default;
    HydraIndex(const HydraIndex&) = delete;
    HydraIndex& operator=(const HydraIndex&) = delete;
    ~HydraIndex() {
        FreeSlots();
        FreeAbsorbed();
    }

    void FreeAbsorbed() {
        for (HydraIndex* other : absorbed)
            delete other;
        absorbed.clear();
    }

    // A node takes one cache line of its own, beside the nodes of its kind.
    HydraNode* NewNode(int32_t level) {
        BigBlocks& memory = level > 0 && level == detailLevel ? nodeMemory : upperMemory;
        auto* node = static_cast<HydraNode*>(memory.Take(sizeof(HydraNode), 64));
        // An address the slots cannot hold beside the tag is memory the run cannot use.
        if ((reinterpret_cast<uintptr_t>(node) & ~kAddressMask) != 0)
            throw std::bad_alloc();
        return node;
    }

    BigBlocks& MemoryOf(const HydraNode* node) {
        return node->level > 0 && node->level == detailLevel ? nodeMemory : upperMemory;
    }

    const unsigned char* CopyKey(BigBlocks& memory, const unsigned char* key, int32_t length) {
        auto* copy = static_cast<unsigned char*>(memory.Take(static_cast<size_t>(length)));
        std::memcpy(copy, key, static_cast<size_t>(length));
        return copy;
    }

    static void FreeTable(Table& t) {
        if (t.base != nullptr)
            munmap(t.base, t.mapped);
        t = Table{};
    }

    // A tree built beside others on several threads keeps the tables it outgrows until the threads
    // are done (FreeRetired): an unmapping interrupts every core the process runs on.
    bool deferUnmap = false;
    std::vector<std::pair<void*, size_t>> retired;

    void FreeRetired() {
        for (const auto& r : retired)
            munmap(r.first, r.second);
        retired.clear();
    }

    void FreeSlots() {
        for (Table& t : tables)
            FreeTable(t);
        FreeRetired();
        filled = 0;
    }

    void Grow(Table& t) {
        const size_t count = t.count == 0 ? 1024 : t.count * 2;
        void* base = nullptr;
        size_t mapped = 0;
        auto* grown = static_cast<uint64_t*>(MapBig(sizeof(uint64_t) * count, &base, &mapped));
        // Written before it is read: a read of a fresh page maps the shared zero page, whose
        // replacement at the first write interrupts every core the process runs on.
        for (size_t at = 0; at < count; at += 4096 / sizeof(uint64_t))
            reinterpret_cast<volatile uint64_t*>(grown)[at] = 0;
        const size_t mask = count - 1;
        // With many groups the nodes and the grown table lie far beyond the caches: the node of a
        // slot some slots on is fetched, and for one nearer, whose node is in by now, its slot in
        // the grown table.
        constexpr size_t kNodeAhead = 32;
        constexpr size_t kSlotAhead = 12;
        for (size_t i = 0; i < t.count; ++i) {
            if (i + kNodeAhead < t.count && t.slots[i + kNodeAhead] != 0)
                ttlFetchLine(SlotNode(t.slots[i + kNodeAhead]));
            if (i + kSlotAhead < t.count && t.slots[i + kSlotAhead] != 0)
                ttlFetchLine(&grown[SlotNode(t.slots[i + kSlotAhead])->hash & mask]);
            const uint64_t s = t.slots[i];
            if (s == 0)
                continue;
            size_t at = SlotNode(s)->hash & mask;
            while (grown[at] != 0)
                at = (at + 1) & mask;
            grown[at] = s;
        }
        const size_t filledBefore = t.filled;
        if (deferUnmap && t.base != nullptr) {
            try {
                retired.emplace_back(t.base, t.mapped);
                t = Table{};
            } catch (const std::bad_alloc&) {
                FreeTable(t);
            }
        } else {
            FreeTable(t);
        }
        t.slots = grown;
        t.count = count;
        t.base = base;
        t.mapped = mapped;
        t.filled = filledBefore;
    }

    const uint64_t* Home(int32_t level, uint64_t hash) const {
        const Table& t = tables[level];
        return &t.slots[HomeAt(hash, t.count)];
    }

    // The node of `hash` at `level` when it lies within a few slots of its home (a hint's look-up;
    // a node of another hash with the same tag may come back), or NULL.
    HydraNode* Near(int32_t level, uint64_t hash) const {
        const Table& t = tables[level];
        if (t.count == 0)
            return nullptr;
        const size_t mask = t.count - 1;
        const uint64_t tag = Tag(hash);
        for (size_t k = 0, at = HomeAt(hash, t.count); k < 4; ++k, at = (at + 1) & mask) {
            const uint64_t s = t.slots[at];
            if (s == 0)
                return nullptr;
            if ((s >> kTagShift) == tag)
                return SlotNode(s);
        }
        return nullptr;
    }

    // The node of `key` under `parent` (whose keys with this one hash to `hash`), made when
    // missing. Throws std::bad_alloc.
    __attribute__((always_inline)) HydraNode* Find(HydraNode* parent, uint64_t hash, const unsigned char* key,
                                                   int32_t length) {
        Table& t = tables[parent->level + 1];
        if (t.count == 0)
            Grow(t);
        const size_t mask = t.count - 1;
        const uint64_t tag = Tag(hash);
        const auto low = static_cast<uint32_t>(hash);
        size_t at = HomeAt(hash, t.count);
        for (;;) {
            const uint64_t s = t.slots[at];
            if (s == 0)
                break;
            if ((s >> kTagShift) == tag) {
                HydraNode* n = SlotNode(s);
                if (n->hash == low && n->parent == parent && n->keyLength == length &&
                    SameBytes(ttlHydraNodeKey(n), key, length))
                    return n;
            }
            at = (at + 1) & mask;
        }
        return Make(parent, hash, key, length, at);
    }

    // Find's new node, in the empty slot `at` of its probe.
    __attribute__((noinline)) HydraNode* Make(HydraNode* parent, uint64_t hash, const unsigned char* key,
                                              int32_t length, size_t at) {
        const int32_t level = parent->level + 1;
        Table& t = tables[level];
        const uint64_t tag = Tag(hash);
        const auto low = static_cast<uint32_t>(hash);
        // Three quarters full at most, not half: with many groups every doubling maps fresh
        // memory, whose first touch costs more than the longer probes.
        if ((t.filled + 1) * 4 > t.count * 3) {
            Grow(t);
            const size_t mask = t.count - 1;
            for (at = HomeAt(hash, t.count); t.slots[at] != 0; at = (at + 1) & mask) {
            }
        }
        HydraNode* node = NewNode(level);
        node->parent = parent;
        node->level = static_cast<int16_t>(level);
        node->hash = low;
        if (length <= HYDRA_INLINE_KEY)
            std::memcpy(node->key.inlineKey, key, static_cast<size_t>(length));
        else
            node->key.longKey = CopyKey(MemoryOf(node), key, length);
        node->keyLength = static_cast<int16_t>(length);
        t.slots[at] = (tag << kTagShift) | reinterpret_cast<uintptr_t>(node);
        ++t.filled;
        ++filled;
        if (levels.size() < static_cast<size_t>(level))
            levels.resize(static_cast<size_t>(level));
        levels[static_cast<size_t>(level) - 1].push_back(node);
        ordered = false;
        return node;
    }

    // Orders one level by parent, then key: the nodes are counted out by their parents' ranks
    // (each parent's children together, the parents in their order), then each parent's children
    // are sorted on the key's first eight bytes read as one number (zero-padded, so a shorter key
    // stays first), which decide nearly every comparison without a visit to the nodes, scattered
    // with many groups. The entries stay in key order in `sortEntries`, and each parent's first
    // entry in `parentStart`, for the counting that follows.
    static constexpr size_t kSortNodeAhead = 64;
    static constexpr size_t kSortParentAhead = 32;
    std::vector<SortEntry, BigArrayAllocator<SortEntry>> sortEntries;
    std::vector<size_t, BigArrayAllocator<size_t>> parentStart;
    void SortLevel(NodeList& nodes, size_t parents) {
        parentStart.assign(parents + 1, 0);
        // With many groups the nodes, and their parents, lie far apart: both passes over the
        // nodes fetch the node some steps on, and the parent of one nearer, whose node is in.
        auto fetchAhead = [&nodes](size_t i) {
            if (i + kSortNodeAhead < nodes.size())
                ttlFetchLine(nodes[i + kSortNodeAhead]);
            if (i + kSortParentAhead < nodes.size())
                ttlFetchLine(nodes[i + kSortParentAhead]->parent);
        };
        for (size_t i = 0; i < nodes.size(); ++i) {
            fetchAhead(i);
            ++parentStart[static_cast<size_t>(nodes[i]->parent->rank) + 1];
        }
        for (size_t p = 0; p < parents; ++p)
            parentStart[p + 1] += parentStart[p];
        sortEntries.resize(nodes.size());
        {
            // Each parent's next free entry; parentStart keeps the starts.
            std::vector<size_t, BigArrayAllocator<size_t>> next(parentStart.begin(), parentStart.end() - 1);
            for (size_t i = 0; i < nodes.size(); ++i) {
                fetchAhead(i);
                const HydraNode* n = nodes[i];
                unsigned char head[8] = {0, 0, 0, 0, 0, 0, 0, 0};
                std::memcpy(head, ttlHydraNodeKey(n), static_cast<size_t>(n->keyLength < 8 ? n->keyLength : 8));
                uint64_t prefix = 0;
                for (unsigned char b : head)
                    prefix = (prefix << 8) | b;
                const uint64_t word = reinterpret_cast<uintptr_t>(n) |
                                      static_cast<uint64_t>(static_cast<uint16_t>(n->keyLength)) << kTagShift;
                sortEntries[next[static_cast<size_t>(n->parent->rank)]++] = SortEntry{prefix, word};
            }
        }
        auto less = [](const SortEntry& a, const SortEntry& b) {
            if (a.prefix != b.prefix)
                return a.prefix < b.prefix;
            return CompareKeys(a.Node(), b.Node()) < 0;
        };
        for (size_t p = 0; p < parents; ++p) {
            SortEntry* from = sortEntries.data() + parentStart[p];
            SortEntry* to = sortEntries.data() + parentStart[p + 1];
            if (to - from > 16) {
                std::sort(from, to, less);
                continue;
            }
            // A few children each, as with many groups under many parents: sorted in place.
            for (SortEntry* i = from + 1; i < to; ++i) {
                const SortEntry e = *i;
                SortEntry* j = i;
                for (; j > from && less(e, j[-1]); --j)
                    *j = j[-1];
                *j = e;
            }
        }
        for (size_t i = 0; i < nodes.size(); ++i)
            nodes[i] = sortEntries[i].Node();
    }

    // Nibbles two keys under one parent share from their start (CommonNibbles), from their sort
    // entries where the first eight bytes decide, so that a node is only visited for longer keys.
    static int64_t SharedNibbles(const SortEntry& a, const SortEntry& b) {
        const int32_t common = a.KeyLength() < b.KeyLength() ? a.KeyLength() : b.KeyLength();
        const uint64_t differ = a.prefix ^ b.prefix;
        const int32_t sameBytes = differ == 0 ? 8 : __builtin_clzll(differ) / 8;
        if (sameBytes >= 8 && common > 8)
            return CommonNibbles(a.Node(), b.Node());
        const int32_t i = sameBytes < common ? sameBytes : common;
        int64_t nibbles = 2 * static_cast<int64_t>(i);
        if (i < common && ((a.prefix >> (60 - 8 * i)) & 0xF) == ((b.prefix >> (60 - 8 * i)) & 0xF))
            ++nibbles;
        return nibbles;
    }

    // Sorts every level (parent first, then key), counts the nominal trie nodes and starts the
    // traversal anew. The last level's nodes get no rank (no level below reads it).
    void Order(HydraNode* root) {
        if (ordered)
            return;
        RestartWalk();
        nominalNodes = root != nullptr ? 1 : 0;
        countsKept = false;
        if (keepCounts) {
            childCounts.assign(levels.size(), {});
            firstLevelNibbles = 0;
        }
        for (size_t l = 0; l < levels.size(); ++l) {
            NodeList& nodes = levels[l];
            // The first level's parent is the root, of rank 0.
            const size_t parents = l == 0 ? 1 : levels[l - 1].size();
            SortLevel(nodes, parents);
            if (keepCounts && l > 0) {
                childCounts[l].resize(parents);
                for (size_t p = 0; p < parents; ++p)
                    childCounts[l][p] = static_cast<uint32_t>(parentStart[p + 1] - parentStart[p]);
            }
            const uint64_t before = nominalNodes;
            const bool lastLevel = l + 1 == levels.size();
            size_t p = 0;
            for (size_t i = 0; i < sortEntries.size(); ++i) {
                const SortEntry& e = sortEntries[i];
                if (!lastLevel)
                    e.Node()->rank = static_cast<int64_t>(i);
                while (parentStart[p + 1] <= i)
                    ++p;
                int64_t nibbles = 2 * static_cast<int64_t>(e.KeyLength());
                if (i > parentStart[p])
                    nibbles -= SharedNibbles(sortEntries[i - 1], e);
                nominalNodes += static_cast<uint64_t>(nibbles);
            }
            if (keepCounts && l == 0)
                firstLevelNibbles = nominalNodes - before;
            // Every node but those of the last item had a next-level root.
            if (!lastLevel)
                nominalNodes += nodes.size();
        }
        decltype(sortEntries)().swap(sortEntries);
        decltype(parentStart)().swap(parentStart);
        detailEnd = levels.empty() ? 0 : levels.back().size();
        ordered = true;
        countsKept = keepCounts;
    }

    void RestartWalk() {
        cursor = 0;
        detailAt = 0;
        pendingAt = 0;
        pendingCount = 0;
        for (HydraNode*& n : last)
            n = nullptr;
    }

    // The next node of the traversal, or NULL at its end.
    HydraNode* NextNode(HydraNode* root) {
        if (cursor++ == 0 && root != nullptr)
            return root;
        if (pendingAt == pendingCount) {
            if (detailAt >= detailEnd)
                return nullptr;
            const NodeList& details = levels.back();
            FetchDetailsAhead(details.data(), detailAt, detailEnd, leafLines);
            const size_t depth = levels.size();
            pendingAt = 0;
            pendingCount = 0;
            ForNewPathNodes(details[detailAt++], last, depth, [&](HydraNode* n) { pending[pendingCount++] = n; });
            if (pendingCount == 0)
                return NextNode(root);
        }
        return pending[pendingAt++];
    }

    void Clear() {
        nodeMemory.Release();
        upperMemory.Release();
        FreeSlots();
        FreeAbsorbed();
        levels.clear();
        RestartWalk();
        detailEnd = 0;
        ordered = false;
        nominalNodes = 0;
    }
};

namespace {

// Brings the nominal node bytes up to date with the tree.
void Settle(Hydra* hydra) {
    hydra->index->Order(hydra->root);
    const uint64_t blocks = (hydra->index->nominalNodes + HYDRA_NODES_PER_BLOCK - 1) / HYDRA_NODES_PER_BLOCK;
    hydra->nodeBytes = blocks * HYDRA_NODE_BLOCK_BYTES;
}

} // namespace

extern "C" {

int iInitHydra(AnalyzeContext* context, const AnalyzeFormulaInfo* info, Hydra** hydra, QevaMsgContext* ctx) {
    *hydra = nullptr;
    const GroupDef* group = info != nullptr ? info->group : nullptr;
    int32_t items = group != nullptr ? group->count : 0;
    int64_t keyBytes = 0;
    for (int32_t i = 0; i < items; ++i)
        keyBytes += group->items[i].keyLength;
    int64_t capacity = 3 * static_cast<int64_t>(items) + StackFactor(context->charCode) * keyBytes;
    if (capacity < 1)
        capacity = 1;
    auto* head = static_cast<Hydra*>(std::calloc(1, sizeof(Hydra)));
    auto* stack = static_cast<HydraStack*>(std::calloc(1, sizeof(HydraStack)));
    auto* index = new (std::nothrow) HydraIndex;
    if (head == nullptr || stack == nullptr || index == nullptr) {
        std::free(head);
        std::free(stack);
        delete index;
        ttlExprTrace(ctx, kModule, QEVA_ERR_MEMORY, "iInitHydra error", __LINE__);
        return ttlExprMemory(ctx, kModule, __LINE__);
    }
    std::memcpy(head->eye, "SHYD", 4);
    std::memcpy(stack->eye, "HDBK", 4);
    stack->capacity = static_cast<int32_t>(capacity);
    head->stack = stack;
    head->index = index;
    head->entriesPerBlock = kEntriesPerBlockSetting;
    *hydra = head;
    return QEVA_OK;
}

HydraLeafEntry* iGetHydraOutput(Hydra* hydra, QevaMsgContext* ctx) {
    hydra->index->leavesApart = true;
    HydraLeafEntry* entry = hydra->freeEntries;
    if (entry == nullptr) {
        int32_t free =
            hydra->entriesPerBlock < HYDRA_ENTRIES_PER_BLOCK ? hydra->entriesPerBlock : HYDRA_ENTRIES_PER_BLOCK;
        if (free < 0)
            free = 0;
        size_t bytes = sizeof(HydraEntryBlock) + sizeof(HydraLeafEntry) * static_cast<size_t>(free);
        HydraEntryBlock* block = nullptr;
        try {
            block = static_cast<HydraEntryBlock*>(hydra->index->entryMemory.Take(bytes));
        } catch (const std::bad_alloc&) {
            block = nullptr;
        }
        if (block == nullptr) {
            ttlExprTrace(ctx, kModule, QEVA_ERR_MEMORY, "iGetHydraOutput error", __LINE__);
            ttlExprMemory(ctx, kModule, __LINE__);
            return nullptr;
        }
        std::memcpy(block->eye, "OUTP", 4);
        block->count = free + 1;
        block->next = hydra->entryBlocks;
        hydra->entryBlocks = block;
        hydra->entryBytes += 12 + 8 * (free + 1);
        for (int32_t i = free - 1; i >= 0; --i) {
            block->entries[i].link = hydra->freeEntries;
            hydra->freeEntries = &block->entries[i];
        }
        entry = &block->entries[free];
    } else {
        hydra->freeEntries = entry->link;
    }
    entry->link = nullptr;
    entry->leaf = nullptr;
    ++hydra->entriesInUse;
    return entry;
}

void iPutHydraOutput(Hydra* hydra, HydraLeafEntry* entry) {
    entry->leaf = nullptr;
    entry->link = hydra->freeEntries;
    hydra->freeEntries = entry;
    --hydra->entriesInUse;
}

HydraLeafEntry* ttlHydraNodeEntry(Hydra* hydra, HydraNode* node) {
    static_assert(offsetof(HydraNode, record) == offsetof(HydraNode, leaf) + offsetof(HydraLeafEntry, leaf),
                  "a node's leaf and record words are an entry");
    // The figures of iGetHydraOutput's blocks: a block of one entry handed out and the rest free.
    if (hydra->nodeEntriesFree == 0) {
        int32_t free =
            hydra->entriesPerBlock < HYDRA_ENTRIES_PER_BLOCK ? hydra->entriesPerBlock : HYDRA_ENTRIES_PER_BLOCK;
        if (free < 0)
            free = 0;
        hydra->entryBytes += 12 + 8 * (free + 1);
        hydra->nodeEntriesFree = free;
    } else {
        --hydra->nodeEntriesFree;
    }
    ++hydra->entriesInUse;
    return reinterpret_cast<HydraLeafEntry*>(&node->leaf);
}

void* ttlHydraLeafMemory(Hydra* hydra, const HydraNode* node, size_t bytes) {
    try {
        return hydra->index->MemoryOf(node).Take(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // extern "C"

namespace {

// The hint of ttlHydraAhead and ttlHydraAheadKey, whose record's key bytes of item i `keyOf(i,
// &bytes, &length)` gives (false where the hint stops).
template <typename KeyOf> int Ahead(Hydra* hydra, const GroupDef* group, KeyOf keyOf) {
    HydraIndex* index = hydra != nullptr ? hydra->index : nullptr;
    if (index == nullptr || group->count < 1 || group->count > ANALYZE_MAX_GROUP_ITEMS ||
        index->tables[group->count].slots == nullptr)
        return 1;
    if (index->Small())
        return 0;
    auto hasLeaf = [group](int32_t i) { return i + 1 == group->count || group->items[i].subtotal != 0; };
    auto& ring = *index->hints;
    auto& entry = ring.Current();
    // The record hinted kAheadRing calls ago: its nodes are in by now, so a leaf kept apart from
    // its node can follow.
    const auto* earlier = static_cast<const HydraIndex*>(entry.owner);
    for (int32_t i = 0; earlier != nullptr && earlier->leavesApart && i < entry.count; ++i) {
        const HydraNode* node = hasLeaf(i) ? earlier->Near(i + 1, entry.hashes[i]) : nullptr;
        if (node == nullptr)
            continue;
        // A leaf right after its node came with the node's lines.
        const auto* leaf = reinterpret_cast<const char*>(node->record);
        const auto* at = reinterpret_cast<const char*>(node);
        if (leaf != nullptr && (leaf < at || leaf > at + sizeof(HydraNode))) {
            for (int line = 0; line < 4; ++line)
                __builtin_prefetch(leaf + 64 * line);
        }
    }
    // The record hinted kNodeLag calls ago: its slots are in by now, so its nodes can follow; with
    // a leaf (the last item's node, or a subtotal's) the lines of the leaf after it too.
    const auto& lagging = ring.Before(HydraIndex::kNodeLag);
    const auto* lagIndex = static_cast<const HydraIndex*>(lagging.owner);
    for (int32_t i = 0; lagIndex != nullptr && i < lagging.count; ++i) {
        if (lagIndex->SmallLevel(i + 1))
            continue;
        const HydraNode* node = lagIndex->Near(i + 1, lagging.hashes[i]);
        if (node != nullptr) {
            const char* at = reinterpret_cast<const char*>(node);
            const int lines = hasLeaf(i) ? index->leafLines : 1;
            for (int line = 0; line < lines; ++line)
                __builtin_prefetch(at + 64 * line);
        }
    }
    uint64_t hash = 0;
    entry.count = 0;
    entry.owner = index;
    for (int32_t i = 0; i < group->count; ++i) {
        const unsigned char* bytes = nullptr;
        int32_t length = 0;
        if (!keyOf(i, &bytes, &length))
            break;
        hash = HashKey(hash, bytes, length);
        entry.hashes[entry.count++] = hash;
        if (!index->SmallLevel(i + 1))
            __builtin_prefetch(index->Home(i + 1, hash));
    }
    ring.Advance();
    return 1;
}

} // namespace

extern "C" {

int ttlHydraAhead(Hydra* hydra, const GroupDef* group, const GroupValue* values) {
    unsigned char filler[ANALYZE_KEY_LENGTH_PLAIN];
    std::memset(filler, kMissingKeyByte, sizeof filler);
    return Ahead(hydra, group, [&](int32_t i, const unsigned char** bytes, int32_t* length) {
        // The key a plain item gets (iViewGroupItemValues), or the filler of a missing value.
        *bytes = reinterpret_cast<const unsigned char*>(values[i].text);
        *length = values[i].length < ANALYZE_KEY_LENGTH_PLAIN ? values[i].length : ANALYZE_KEY_LENGTH_PLAIN;
        if (*bytes == nullptr || *length <= 0) {
            *length = group->items[i].keyLength;
            if (*length < 1 || *length > static_cast<int32_t>(sizeof filler))
                return false;
            *bytes = filler;
        }
        return true;
    });
}

int ttlHydraAheadKey(Hydra* hydra, const GroupDef* group, const GroupKeyRecord* key) {
    unsigned char filler[ANALYZE_RLEN_MAX * 2 + ANALYZE_KEY_LENGTH_PLAIN];
    return Ahead(hydra, group, [&](int32_t i, const unsigned char** bytes, int32_t* length) {
        if (i >= key->count)
            return false;
        // The bytes ttlHydraInsert looks the item up by.
        *bytes = key->entries[i].key;
        *length = key->entries[i].keyLength;
        if (*length == 0) {
            *length = group->items[i].keyLength;
            if (*length < 1 || *length > static_cast<int32_t>(sizeof filler))
                return false;
            std::memset(filler, kMissingKeyByte, static_cast<size_t>(*length));
            *bytes = filler;
        }
        return true;
    });
}

} // extern "C"

namespace {

// The root of a tree that has none yet. Throws std::bad_alloc.
void EnsureRoot(Hydra* hydra, const GroupDef* group, const ExistingInfo* existing) {
    if (hydra->root != nullptr)
        return;
    hydra->index->detailLevel = group->count;
    hydra->root = hydra->index->NewNode(0);
    hydra->index->ordered = false;
    // The run's work items are the same for every group: a leaf's lines are worked out once.
    const size_t slots = existing != nullptr && existing->count > 0 ? static_cast<size_t>(existing->count) : 1;
    const size_t lines = (sizeof(HydraNode) + sizeof(HydraLeaf) + sizeof(HydraSlot) * slots + 63) / 64;
    hydra->index->leafLines = lines < 4 ? static_cast<int32_t>(lines) : 4;
}

// Frees the texts of the leaves still with the nodes of `index` (the in-memory run's leaves).
void FreeNodeLeaves(HydraNode* root, HydraIndex* index) {
    auto freeNodeLeaf = [](HydraNode* node) {
        if (node != nullptr && node->record != nullptr && node->leaf == reinterpret_cast<HydraLeafEntry*>(&node->leaf))
            iFreeLeafData(node->record);
    };
    freeNodeLeaf(root);
    for (const auto& nodes : index->levels) {
        for (HydraNode* node : nodes)
            freeNodeLeaf(node);
    }
}

// Gives the leaf of the source node `from` to the target node `to`: taken over as it stands where
// `to` has none, else merged into its leaf (ttlLeafMergeLater). `from` keeps no leaf.
int MoveLeaf(Hydra* target, HydraNode* to, HydraNode* from, const ExistingInfo* existing, QevaMsgContext* ctx) {
    HydraLeaf* leaf = from->record;
    if (leaf == nullptr)
        return QEVA_OK;
    from->record = nullptr;
    from->leaf = nullptr;
    if (to->record == nullptr) {
        to->leaf = ttlHydraNodeEntry(target, to);
        to->record = leaf;
        return QEVA_OK;
    }
    return ttlLeafMergeLater(to->record, leaf, existing, ctx);
}

// The order of the parts' levels as one tree's ordering would give it, from the parts' own
// orderings (ttlHydraOrderPart): the first level's keys merged, then level by level each parent's
// children, which all lie in its part and follow each other there, taken in the parents' order.
// Only the nodes of the levels above the last are visited, for their ranks. The levels go into
// `merged`; the nominal nodes of the whole into *nominal. Throws std::bad_alloc.
void MergeOrders(Hydra** parts, int32_t count, std::vector<HydraIndex::NodeList>* merged, uint64_t* nominal) {
    size_t depth = 0;
    uint64_t total = 1;
    for (int32_t q = 0; q < count; ++q) {
        const HydraIndex* index = parts[q]->index;
        depth = index->levels.size() > depth ? index->levels.size() : depth;
        // The part's own root and first-level keys are counted again for the whole.
        if (parts[q]->root != nullptr)
            total += index->nominalNodes - 1 - index->firstLevelNibbles;
    }
    merged->assign(depth, HydraIndex::NodeList());
    // Per node of the level above: its part and its rank there.
    std::vector<std::pair<int32_t, uint32_t>> upper, current;
    for (size_t l = 0; l < depth; ++l) {
        HydraIndex::NodeList& out = (*merged)[l];
        size_t size = 0;
        for (int32_t q = 0; q < count; ++q)
            size += l < parts[q]->index->levels.size() ? parts[q]->index->levels[l].size() : 0;
        out.reserve(size);
        current.clear();
        current.reserve(size);
        const bool lastLevel = l + 1 == depth;
        if (l == 0) {
            std::vector<size_t> at(static_cast<size_t>(count), 0);
            for (;;) {
                int32_t best = -1;
                for (int32_t q = 0; q < count; ++q) {
                    const auto& nodes = parts[q]->index->levels;
                    if (nodes.empty() || at[static_cast<size_t>(q)] >= nodes[0].size())
                        continue;
                    if (best < 0 || CompareKeys(nodes[0][at[static_cast<size_t>(q)]],
                                                parts[best]->index->levels[0][at[static_cast<size_t>(best)]]) < 0)
                        best = q;
                }
                if (best < 0)
                    break;
                size_t& i = at[static_cast<size_t>(best)];
                HydraNode* n = parts[best]->index->levels[0][i];
                // The first level's keys share nibbles with the one before them, whatever its part.
                int64_t nibbles = 2 * static_cast<int64_t>(n->keyLength);
                if (!out.empty())
                    nibbles -= CommonNibbles(out.back(), n);
                total += static_cast<uint64_t>(nibbles);
                current.emplace_back(best, static_cast<uint32_t>(i));
                ++i;
                if (!lastLevel)
                    n->rank = static_cast<int64_t>(out.size());
                out.push_back(n);
            }
        } else {
            std::vector<size_t> at(static_cast<size_t>(count), 0);
            for (const auto& [q, rank] : upper) {
                const HydraIndex* index = parts[q]->index;
                if (l >= index->levels.size())
                    continue;
                const HydraIndex::NodeList& nodes = index->levels[l];
                const uint32_t children = index->childCounts[l][rank];
                size_t& i = at[static_cast<size_t>(q)];
                for (uint32_t k = 0; k < children; ++k, ++i) {
                    HydraNode* n = nodes[i];
                    if (!lastLevel) {
                        n->rank = static_cast<int64_t>(out.size());
                        current.emplace_back(q, static_cast<uint32_t>(i));
                    }
                    out.push_back(n);
                }
            }
        }
        upper.swap(current);
    }
    *nominal = total;
}

} // namespace

extern "C" {

int ttlHydraAbsorbLater(Hydra* target, Hydra* source, const AnalyzeFormulaInfo* info, QevaMsgContext* ctx) {
    if (source == nullptr)
        return QEVA_OK;
    HydraIndex* from = source->index;
    const ExistingInfo* existing = info->existing;
    int failed = QEVA_OK;
    if (source->root != nullptr) {
        // Level by level, so that a node's parent is in the target before it: each source node's
        // rank is its place in its level's list, which finds its parent's target node and hash.
        struct Place {
            HydraNode* node;
            uint64_t hash;
        };
        std::vector<Place> upper, current;
        try {
            EnsureRoot(target, info->group, existing);
            upper.push_back(Place{target->root, 0});
            source->root->rank = 0;
            failed = MoveLeaf(target, target->root, source->root, existing, ctx);
            HydraIndex* into = target->index;
            int32_t level = 0;
            for (const HydraIndex::NodeList& nodes : from->levels) {
                ++level;
                // The level's hashes first, in the order of its list, so that the target's slots,
                // then its nodes and their leaves, can be fetched some nodes ahead of their turn.
                current.resize(nodes.size());
                for (size_t i = 0; i < nodes.size(); ++i) {
                    HydraNode* n = nodes[i];
                    const Place& parent = upper[static_cast<size_t>(n->parent->rank)];
                    current[i] = Place{parent.node, HashKey(parent.hash, ttlHydraNodeKey(n), n->keyLength)};
                }
                constexpr size_t kSlotsAhead = 24;
                constexpr size_t kNodesAhead = 12;
                constexpr size_t kLeavesAhead = 4;
                for (size_t i = 0; i < nodes.size(); ++i) {
                    if (into->tables[level].count != 0) {
                        if (i + kSlotsAhead < nodes.size())
                            __builtin_prefetch(into->Home(level, current[i + kSlotsAhead].hash));
                        if (i + kNodesAhead < nodes.size()) {
                            const HydraNode* near = into->Near(level, current[i + kNodesAhead].hash);
                            if (near != nullptr)
                                __builtin_prefetch(near);
                        }
                        if (i + kLeavesAhead < nodes.size()) {
                            const HydraNode* near = into->Near(level, current[i + kLeavesAhead].hash);
                            if (near != nullptr && near->record != nullptr)
                                __builtin_prefetch(near->record);
                            const HydraNode* source = nodes[i + kLeavesAhead];
                            if (source->record != nullptr)
                                __builtin_prefetch(source->record);
                        }
                    }
                    HydraNode* n = nodes[i];
                    const uint64_t hash = current[i].hash;
                    HydraNode* to = into->Find(current[i].node, hash, ttlHydraNodeKey(n), n->keyLength);
                    current[i].node = to;
                    n->rank = static_cast<int64_t>(i);
                    const int rc = MoveLeaf(target, to, n, existing, ctx);
                    if (rc != 0 && failed == 0)
                        failed = rc;
                }
                upper.swap(current);
            }
        } catch (const std::bad_alloc&) {
            ttlExprTrace(ctx, kModule, QEVA_ERR_MEMORY, "iGetHydraPmm error", __LINE__);
            failed = ttlExprMemory(ctx, kModule, __LINE__);
            FreeNodeLeaves(source->root, from);
        }
    }
    if (source->nodeLeafTexts != 0)
        target->nodeLeafTexts = 1;
    // The leaves taken over stay where they are: the source's memory goes with the target's. Its
    // tables and lists go at ttlHydraJoinParts, once no other thread runs.
    try {
        target->index->absorbed.push_back(from);
    } catch (const std::bad_alloc&) {
        // Without room for the note the source's memory stays until the process ends: its leaves
        // may belong to the target now.
        if (failed == 0)
            failed = ttlExprMemory(ctx, kModule, __LINE__);
    }
    for (HydraEntryBlock* block = source->entryBlocks; block != nullptr; block = block->next) {
        for (int32_t i = 0; i < block->count; ++i) {
            if (block->entries[i].leaf != nullptr)
                iFreeLeafData(block->entries[i].leaf);
        }
    }
    source->index = nullptr;
    std::free(source->stack);
    std::free(source);
    return failed;
}

int64_t ttlHydraDetailGroups(const Hydra* hydra) {
    if (hydra == nullptr || hydra->index == nullptr || hydra->index->levels.empty())
        return 0;
    return static_cast<int64_t>(hydra->index->levels.back().size());
}

void ttlHydraShareHints(Hydra** parts, int32_t count) {
    for (int32_t q = 0; q < count; ++q) {
        parts[q]->index->hints = &parts[0]->index->ahead;
        parts[q]->index->sharedBy = static_cast<size_t>(count);
    }
}

void ttlHydraOrderPart(Hydra* hydra) {
    HydraIndex* index = hydra->index;
    index->keepCounts = true;
    try {
        index->Order(hydra->root);
    } catch (const std::bad_alloc&) {
        index->ordered = false;
        index->countsKept = false;
    }
}

void ttlHydraStartSmall(Hydra* hydra) {
    hydra->index->nodeMemory.Restart(size_t{64} << 10);
    hydra->index->deferUnmap = true;
}

uint64_t ttlHydraKeyHash(const GroupDef* group, const GroupKeyRecord* key) {
    unsigned char filler[ANALYZE_RLEN_MAX * 2 + ANALYZE_KEY_LENGTH_PLAIN];
    uint64_t hash = 0;
    for (int32_t i = 0; i < group->count && i < key->count; ++i) {
        const unsigned char* bytes = key->entries[i].key;
        int32_t length = key->entries[i].keyLength;
        if (length == 0) {
            length = group->items[i].keyLength;
            if (length < 1 || length > static_cast<int32_t>(sizeof filler))
                length = 0;
            std::memset(filler, kMissingKeyByte, static_cast<size_t>(length));
            bytes = filler;
        }
        hash = HashKey(hash, bytes, length);
    }
    return hash;
}

int32_t ttlHydraPartOf(const GroupDef* group, const GroupKeyRecord* key, int32_t parts) {
    if (parts <= 1 || group->count < 1 || key->count < 1)
        return 0;
    const GroupKeyEntry& entry = key->entries[0];
    const unsigned char* bytes = entry.key;
    int32_t length = entry.keyLength;
    unsigned char filler[ANALYZE_RLEN_MAX * 2 + ANALYZE_KEY_LENGTH_PLAIN];
    if (length == 0) {
        length = group->items[0].keyLength;
        if (length < 1 || length > static_cast<int32_t>(sizeof filler))
            return 0;
        std::memset(filler, kMissingKeyByte, static_cast<size_t>(length));
        bytes = filler;
    }
    return static_cast<int32_t>((HashKey(0, bytes, length) >> 32) % static_cast<uint64_t>(parts));
}

int32_t ttlHydraPartOfValue(const GroupDef* group, const GroupValue* values, int32_t parts) {
    if (parts <= 1 || group->count < 1)
        return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(values[0].text);
    const int32_t length = values[0].length < ANALYZE_KEY_LENGTH_PLAIN ? values[0].length : ANALYZE_KEY_LENGTH_PLAIN;
    if (bytes == nullptr || length <= 0)
        return 0;
    return static_cast<int32_t>((HashKey(0, bytes, length) >> 32) % static_cast<uint64_t>(parts));
}

Hydra* ttlHydraJoinParts(Hydra** parts, int32_t count, int32_t first, const AnalyzeFormulaInfo* info,
                         QevaMsgContext* ctx, int* failed) {
    *failed = QEVA_OK;
    Hydra* target = parts[0];
    // What the parts no longer need, now that no other thread runs.
    for (int32_t q = 0; q < count; ++q) {
        HydraIndex* index = parts[q]->index;
        for (HydraIndex* merged : index->absorbed) {
            merged->FreeSlots();
            merged->levels.clear();
            merged->levels.shrink_to_fit();
        }
        index->FreeRetired();
        index->deferUnmap = false;
    }
    try {
        EnsureRoot(target, info->group, info->existing);
    } catch (const std::bad_alloc&) {
        *failed = ttlExprMemory(ctx, kModule, __LINE__);
    }
    // The grand total's leaf: the one of the part that had the first record, the others' counts
    // added to it.
    HydraLeaf* base =
        first >= 0 && first < count && parts[first]->root != nullptr ? parts[first]->root->record : nullptr;
    int64_t leaves = 0;
    int64_t rootLeaves = 0;
    for (int32_t q = 0; q < count; ++q) {
        Hydra* part = parts[q];
        leaves += part->entriesInUse;
        if (part->root == nullptr)
            continue;
        HydraLeaf* leaf = part->root->record;
        if (leaf != nullptr) {
            ++rootLeaves;
            part->root->record = nullptr;
            part->root->leaf = nullptr;
            if (base == nullptr)
                base = leaf;
            else if (leaf != base) {
                int rc = ttlLeafMergeLater(base, leaf, info->existing, ctx);
                if (rc != 0 && *failed == 0)
                    *failed = rc;
            }
        }
    }
    if (base != nullptr && target->root != nullptr) {
        target->root->record = base;
        target->root->leaf = reinterpret_cast<HydraLeafEntry*>(&target->root->leaf);
    }
    HydraIndex* index = target->index;
    // Parts ordered on their threads: their orders put together, so that the whole needs no sort.
    bool ordered = *failed == 0;
    for (int32_t q = 0; q < count && ordered; ++q)
        ordered = parts[q]->index->ordered && parts[q]->index->countsKept;
    std::vector<HydraIndex::NodeList> merged;
    uint64_t nominal = 0;
    if (ordered) {
        try {
            MergeOrders(parts, count, &merged, &nominal);
        } catch (const std::bad_alloc&) {
            ordered = false;
            merged.clear();
        }
    }
    for (int32_t q = 1; q < count; ++q) {
        Hydra* part = parts[q];
        HydraIndex* from = part->index;
        try {
            if (index->levels.size() < from->levels.size())
                index->levels.resize(from->levels.size());
            for (size_t l = 0; l < from->levels.size(); ++l) {
                HydraIndex::NodeList& nodes = from->levels[l];
                if (l == 0) {
                    for (HydraNode* n : nodes)
                        n->parent = target->root;
                }
                if (!ordered)
                    index->levels[l].insert(index->levels[l].end(), nodes.begin(), nodes.end());
            }
        } catch (const std::bad_alloc&) {
            // The nodes not moved keep their leaves: their texts go now.
            FreeNodeLeaves(nullptr, from);
            if (*failed == 0)
                *failed = ttlExprMemory(ctx, kModule, __LINE__);
        }
        if (part->nodeLeafTexts != 0)
            target->nodeLeafTexts = 1;
        from->FreeSlots();
        from->levels.clear();
        from->levels.shrink_to_fit();
        try {
            index->absorbed.push_back(from);
        } catch (const std::bad_alloc&) {
            if (*failed == 0)
                *failed = ttlExprMemory(ctx, kModule, __LINE__);
        }
        index->absorbed.insert(index->absorbed.end(), from->absorbed.begin(), from->absorbed.end());
        from->absorbed.clear();
        std::free(part->stack);
        std::free(part);
        parts[q] = nullptr;
    }
    index->ordered = false;
    if (ordered && *failed == 0) {
        index->levels.swap(merged);
        index->RestartWalk();
        index->nominalNodes = nominal;
        index->detailEnd = index->levels.empty() ? 0 : index->levels.back().size();
        index->ordered = true;
    }
    index->keepCounts = false;
    index->countsKept = false;
    index->childCounts.clear();
    // The entry figures of one tree with all the leaves, as ttlHydraNodeEntry counts them.
    const int64_t total = leaves - (rootLeaves > 1 ? rootLeaves - 1 : 0);
    const int64_t perBlock = HYDRA_ENTRIES_PER_BLOCK + 1;
    const int64_t blocks = (total + perBlock - 1) / perBlock;
    target->entriesInUse = static_cast<int32_t>(total);
    target->entryBytes = static_cast<int32_t>(blocks * HYDRA_ENTRY_BLOCK_BYTES);
    target->nodeEntriesFree = static_cast<int32_t>(blocks * perBlock - total);
    parts[0] = nullptr;
    return target;
}

int ttlHydraInsert(const AnalyzeFormulaInfo* info, const ExistingInfo* existing, GroupKeyRecord* key,
                   const GroupValue* values, const GroupRecordOrigin* origin, int32_t charCode, Hydra* hydra,
                   int32_t phase, QevaMsgContext* ctx) {
    const GroupDef* group = info->group;
    if (hydra->root == nullptr) {
        try {
            EnsureRoot(hydra, group, existing);
        } catch (const std::bad_alloc&) {
            ttlExprTrace(ctx, kModule, QEVA_ERR_MEMORY, "iGetHydraPmm error", __LINE__);
            return ttlExprMemory(ctx, kModule, __LINE__);
        }
    }
    if (key->grandTotal == 1) {
        int rc = ttlMakeLeafValues(hydra->root, existing, key, values, 0, charCode, hydra, phase, origin, ctx);
        if (rc != 0) {
            ttlExprTrace(ctx, kModule, rc, "iMakeLeaf error", __LINE__);
            return rc;
        }
    }
    unsigned char filler[ANALYZE_RLEN_MAX * 2 + ANALYZE_KEY_LENGTH_PLAIN];
    const unsigned char* bytes[ANALYZE_MAX_GROUP_ITEMS];
    int32_t lengths[ANALYZE_MAX_GROUP_ITEMS];
    uint64_t hashes[ANALYZE_MAX_GROUP_ITEMS];
    HydraIndex* index = hydra->index;
    const bool small = index->Small();
    uint64_t hash = 0;
    for (int32_t i = 0; i < group->count; ++i) {
        const GroupKeyEntry& entry = key->entries[i];
        bytes[i] = entry.key;
        lengths[i] = entry.keyLength;
        if (lengths[i] == 0) {
            // No value: the item's key length of 0xFF bytes, never inverted, after every real key.
            lengths[i] = group->items[i].keyLength;
            if (lengths[i] < 1 || lengths[i] > static_cast<int32_t>(sizeof filler))
                return qevaInternalErrMsg(ctx, kModule, __LINE__);
            std::memset(filler, kMissingKeyByte, static_cast<size_t>(lengths[i]));
            bytes[i] = filler;
        }
        hash = HashKey(hash, bytes[i], lengths[i]);
        hashes[i] = hash;
        // The index is far bigger than the caches with many groups: every level's look-up
        // starts at once.
        if (!small && !index->SmallLevel(i + 1))
            __builtin_prefetch(index->Home(i + 1, hash));
    }
    // Likewise the nodes the look-ups will most likely land on, and the leaf after a node that has
    // one (what follows a node without a leaf belongs to other groups).
    for (int32_t i = 0; !small && i < group->count; ++i) {
        if (index->SmallLevel(i + 1))
            continue;
        const uint64_t home = *index->Home(i + 1, hashes[i]);
        if (home != 0 && (home >> HydraIndex::kTagShift) == HydraIndex::Tag(hashes[i])) {
            const char* at = reinterpret_cast<const char*>(HydraIndex::SlotNode(home));
            const int lines = i + 1 == group->count || group->items[i].subtotal != 0 ? index->leafLines : 1;
            for (int line = 0; line < lines; ++line)
                __builtin_prefetch(at + 64 * line);
        }
    }
    HydraNode* end = hydra->root;
    for (int32_t i = 0; i < group->count; ++i) {
        try {
            end = index->Find(end, hashes[i], bytes[i], lengths[i]);
        } catch (const std::bad_alloc&) {
            ttlExprTrace(ctx, kModule, QEVA_ERR_MEMORY, "iGetHydraPmm error", __LINE__);
            return ttlExprMemory(ctx, kModule, __LINE__);
        }
        if (i + 1 < group->count && group->items[i].subtotal) {
            int rc = ttlMakeLeafValues(end, existing, key, values, i + 1, charCode, hydra, phase, origin, ctx);
            if (rc != 0) {
                ttlExprTrace(ctx, kModule, rc, "iMakeLeaf error", __LINE__);
                return rc;
            }
        }
    }
    int rc = ttlMakeLeafValues(end, existing, key, values, group->count, charCode, hydra, phase, origin, ctx);
    if (rc != 0)
        ttlExprTrace(ctx, kModule, rc, "iMakeLeaf error", __LINE__);
    return rc;
}

int iMakeHydra(const AnalyzeFormulaInfo* info, const ExistingInfo* existing, GroupKeyRecord* key,
               const CsvFieldTable* fields, int32_t charCode, Hydra* hydra, int32_t phase, CsvReader* reader,
               QevaMsgContext* ctx) {
    if (reader == nullptr || reader->fields != fields)
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    GroupValue* values = ttlCsvWorkValues(existing, reader, ctx);
    if (values == nullptr)
        return QEVA_ERR_MEMORY;
    GroupRecordOrigin origin{reader->fileName, ttlCsvShownRecord(reader)};
    return ttlHydraInsert(info, existing, key, values, &origin, charCode, hydra, phase, ctx);
}

void iResetHydraTraversal(Hydra* hydra) {
    hydra->position = nullptr;
    hydra->done = 0;
    hydra->stack->depth = 0;
    hydra->index->RestartWalk();
}

int ttlHydraStartWalk(Hydra* hydra, QevaMsgContext* ctx) {
    iResetHydraTraversal(hydra);
    try {
        Settle(hydra);
    } catch (const std::bad_alloc&) {
        ttlExprTrace(ctx, kModule, QEVA_ERR_MEMORY, "iGetHydra error", __LINE__);
        return ttlExprMemory(ctx, kModule, __LINE__);
    }
    return QEVA_OK;
}

int iGetHydra(Hydra* hydra, HydraLeafEntry** entry, QevaMsgContext* ctx) {
    *entry = nullptr;
    if (hydra->done)
        return HYDRA_DONE;
    HydraIndex* index = hydra->index;
    if (hydra->position == nullptr && index->cursor == 0) {
        try {
            Settle(hydra);
        } catch (const std::bad_alloc&) {
            ttlExprTrace(ctx, kModule, QEVA_ERR_MEMORY, "iGetHydra error", __LINE__);
            return ttlExprMemory(ctx, kModule, __LINE__);
        }
    }
    while (HydraNode* node = index->NextNode(hydra->root)) {
        if (node->leaf != nullptr) {
            hydra->position = node->leaf;
            *entry = node->leaf;
            return QEVA_OK;
        }
    }
    hydra->done = 1;
    return HYDRA_DONE;
}

const GroupKeyRecord* ttlLeafKey(const HydraLeaf* leaf, GroupKeyRecord* scratch) {
    if ((leaf->pathFlags & HYDRA_KEY_ON_PATH) != 0)
        return ttlNodePathKey(leaf, scratch);
    if (leaf->key != nullptr || leaf->packedKey == nullptr)
        return leaf->key;
    return iUnpackGroupKey(leaf->packedKey, scratch);
}

int ttlKeyFromNodes(const GroupKeyRecord* key) {
    for (int32_t i = 0; i < key->count; ++i) {
        const GroupKeyEntry& e = key->entries[i];
        // The node's inline key is zero-padded: the NUL after the bytes comes with it.
        if (e.key == nullptr || e.shown != nullptr || e.keyLength < 1 || e.keyLength >= HYDRA_INLINE_KEY ||
            e.marks != 0 || e.markCount != 0 || (e.subtotal != 0 && e.subtotal != 1))
            return 0;
    }
    return 1;
}

uint32_t ttlKeyFlags(const GroupKeyRecord* key) {
    uint32_t flags = key->grandTotal == 1 ? HYDRA_KEY_GRAND_TOTAL : 0;
    for (int32_t i = 0; i < key->count; ++i) {
        if (key->entries[i].subtotal)
            flags |= 1u << i;
    }
    return flags;
}

const GroupKeyRecord* ttlNodePathKey(const HydraLeaf* leaf, GroupKeyRecord* scratch) {
    const HydraNode* node = leaf->pathNode;
    const uint32_t keyFlags = leaf->pathFlags;
    const int32_t count = node->level;
    scratch->count = count;
    scratch->grandTotal = (keyFlags & HYDRA_KEY_GRAND_TOTAL) != 0 ? 1 : 0;
    scratch->users = 0;
    scratch->capacity = -1;
    scratch->used =
        static_cast<int32_t>(offsetof(GroupKeyRecord, entries) + sizeof(GroupKeyEntry) * static_cast<size_t>(count));
    scratch->packed = nullptr;
    for (const HydraNode* n = node; n != nullptr && n->level > 0; n = n->parent) {
        GroupKeyEntry& e = scratch->entries[n->level - 1];
        e.key = const_cast<unsigned char*>(n->key.inlineKey);
        e.keyLength = n->keyLength;
        e.subtotal = static_cast<int32_t>((keyFlags >> (n->level - 1)) & 1u);
        e.shown = nullptr;
        e.shownLength = 0;
        e.marks = 0;
        e.markCount = 0;
    }
    return scratch;
}

void iFreeLeafData(HydraLeaf* leaf) {
    if (leaf == nullptr)
        return;
    for (int32_t i = 0; leaf->slots != nullptr && i < leaf->workCount; ++i)
        ttlFreeSlotValue(&leaf->slots[i]);
    const bool own = leaf->slots == reinterpret_cast<HydraSlot*>(leaf + 1);
    const bool inTree = own && leaf->slots[0].inLeaf == 2;
    if (!own)
        std::free(leaf->slots);
    if (leaf->key != nullptr) {
        --leaf->key->users;
        iFreeGroupKey(leaf->key);
    }
    if (!inTree)
        std::free(leaf);
}

void iFreeHydraPmm(Hydra* hydra) {
    if (hydra == nullptr)
        return;
    hydra->index->Clear();
    hydra->root = nullptr;
    hydra->nodeBytes = 0;
}

void iFreeHydra(Hydra** hydra) {
    if (hydra == nullptr || *hydra == nullptr)
        return;
    Hydra* h = *hydra;
    // The leaves whose entries live with their nodes, which go with the tree's memory: only a
    // text of a slot needs freeing, so that without a first-value item no leaf is visited.
    if (h->nodeLeafTexts != 0)
        FreeNodeLeaves(h->root, h->index);
    for (HydraEntryBlock* block = h->entryBlocks; block != nullptr;) {
        for (int32_t i = 0; i < block->count; ++i) {
            if (block->entries[i].leaf != nullptr)
                iFreeLeafData(block->entries[i].leaf);
        }
        block = block->next;
    }
    iFreeHydraPmm(h);
    delete h->index;
    std::free(h->stack);
    std::free(h);
    *hydra = nullptr;
}

uint64_t iGetHydraSize(const Hydra* hydra) {
    if (hydra == nullptr)
        return 0;
    try {
        Settle(const_cast<Hydra*>(hydra));
    } catch (const std::bad_alloc&) {
        // The figure stays that of the last ordering.
    }
    uint64_t stack = HYDRA_STACK_HEAD_BYTES + static_cast<uint64_t>(hydra->stack->capacity) * HYDRA_STACK_ENTRY_BYTES;
    return HYDRA_HEAD_BYTES + stack + hydra->nodeBytes + static_cast<uint64_t>(hydra->entryBytes) + hydra->trieBytes;
}

} // extern "C"

void ttlHydraWalkDetails(const Hydra* hydra, size_t from, size_t to, std::vector<HydraLeafEntry*>* entries) {
    const HydraIndex* index = hydra->index;
    if (from == 0 && hydra->root != nullptr && hydra->root->leaf != nullptr)
        entries->push_back(hydra->root->leaf);
    if (index->levels.empty())
        return;
    const HydraIndex::NodeList& details = index->levels.back();
    const size_t depth = index->levels.size();
    to = to < details.size() ? to : details.size();
    auto pathOf = [](const HydraNode* detail, const HydraNode** path) {
        for (const HydraNode* n = detail; n != nullptr && n->level > 0; n = n->parent)
            path[n->level] = n;
    };
    // The path handed out last: that of the detail before the first one here.
    const HydraNode* last[ANALYZE_MAX_GROUP_ITEMS + 1] = {};
    if (from > 0 && from <= details.size())
        pathOf(details[from - 1], last);
    for (size_t at = from; at < to; ++at) {
        FetchDetailsAhead(details.data(), at, to, index->leafLines);
        ForNewPathNodes(static_cast<const HydraNode*>(details[at]), last, depth, [&](const HydraNode* n) {
            if (n->leaf != nullptr)
                entries->push_back(n->leaf);
        });
    }
}
