// The grouping tree (see q_hyd.h).
#include "anasrc/q_hyd.h"

#include <cstdlib>
#include <cstring>

#include "anasrc/q_mkr.h"
#include "anasrc/t_csvr.h"
#include "anasrc/ttlExprTrace.h"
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

// The child of `node` at `nibble`, made when missing.
int Child(Hydra* hydra, HydraNode* node, int nibble, HydraNode** child, QevaMsgContext* ctx) {
    if (node->child[nibble] == nullptr) {
        int rc = iGetHydraPmm(hydra, &node->child[nibble], ctx);
        if (rc != 0)
            return rc;
    }
    *child = node->child[nibble];
    return QEVA_OK;
}

// Walks (and extends) the trie from `from` along `key`; the node where the key ends in *end.
int Walk(Hydra* hydra, HydraNode* from, const unsigned char* key, int32_t length, HydraNode** end,
         QevaMsgContext* ctx) {
    HydraNode* node = from;
    for (int32_t i = 0; i < length; ++i) {
        int rc = Child(hydra, node, key[i] >> 4, &node, ctx);
        if (rc == 0)
            rc = Child(hydra, node, key[i] & 0x0F, &node, ctx);
        if (rc != 0)
            return rc;
    }
    *end = node;
    return QEVA_OK;
}

int Push(Hydra* hydra, HydraNode* node, QevaMsgContext* ctx) {
    HydraStack* stack = hydra->stack;
    if (stack->depth >= stack->capacity) {
        ttlExprTrace(ctx, kModule, QEVA_ERR_GENERAL, "The stack of iGetHydra overflowed", __LINE__);
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    }
    stack->entries[stack->depth].node = node;
    stack->entries[stack->depth].state = HYDRA_ST_NEW;
    ++stack->depth;
    return QEVA_OK;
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
    auto* entries = static_cast<HydraStackEntry*>(std::calloc(static_cast<size_t>(capacity), sizeof(HydraStackEntry)));
    if (head == nullptr || stack == nullptr || entries == nullptr) {
        std::free(head);
        std::free(stack);
        std::free(entries);
        ttlExprTrace(ctx, kModule, QEVA_ERR_MEMORY, "iInitHydra error", __LINE__);
        return ttlExprMemory(ctx, kModule, __LINE__);
    }
    std::memcpy(head->eye, "SHYD", 4);
    std::memcpy(stack->eye, "HDBK", 4);
    stack->capacity = static_cast<int32_t>(capacity);
    stack->entries = entries;
    head->stack = stack;
    head->entriesPerBlock = kEntriesPerBlockSetting;
    *hydra = head;
    return QEVA_OK;
}

int iGetHydraPmm(Hydra* hydra, HydraNode** node, QevaMsgContext* ctx) {
    if (hydra->freeNodes == nullptr) {
        auto* block = static_cast<HydraNodeBlock*>(std::calloc(1, sizeof(HydraNodeBlock)));
        if (block == nullptr) {
            ttlExprTrace(ctx, kModule, QEVA_ERR_MEMORY, "iGetHydraPmm error", __LINE__);
            return ttlExprMemory(ctx, kModule, __LINE__);
        }
        std::memcpy(block->eye, "PMMP", 4);
        block->count = HYDRA_NODES_PER_BLOCK;
        block->next = hydra->nodeBlocks;
        hydra->nodeBlocks = block;
        hydra->nodeBytes += HYDRA_NODE_BLOCK_BYTES;
        for (int32_t i = HYDRA_NODES_PER_BLOCK - 2; i >= 0; --i) {
            block->nodes[i].nextLevel = hydra->freeNodes;
            hydra->freeNodes = &block->nodes[i];
        }
        *node = &block->nodes[HYDRA_NODES_PER_BLOCK - 1];
        return QEVA_OK;
    }
    HydraNode* taken = hydra->freeNodes;
    hydra->freeNodes = taken->nextLevel;
    taken->nextLevel = nullptr;
    *node = taken;
    return QEVA_OK;
}

HydraLeafEntry* iGetHydraOutput(Hydra* hydra, QevaMsgContext* ctx) {
    HydraLeafEntry* entry = hydra->freeEntries;
    if (entry == nullptr) {
        int32_t free =
            hydra->entriesPerBlock < HYDRA_ENTRIES_PER_BLOCK ? hydra->entriesPerBlock : HYDRA_ENTRIES_PER_BLOCK;
        if (free < 0)
            free = 0;
        size_t bytes = sizeof(HydraEntryBlock) + sizeof(HydraLeafEntry) * static_cast<size_t>(free);
        auto* block = static_cast<HydraEntryBlock*>(std::calloc(1, bytes));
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

int ttlHydraInsert(const AnalyzeFormulaInfo* info, const ExistingInfo* existing, GroupKeyRecord* key,
                   const GroupValue* values, const GroupRecordOrigin* origin, int32_t charCode, Hydra* hydra,
                   int32_t phase, QevaMsgContext* ctx) {
    const GroupDef* group = info->group;
    if (hydra->root == nullptr) {
        int rc = iGetHydraPmm(hydra, &hydra->root, ctx);
        if (rc != 0)
            return rc;
    }
    hydra->levelRoot = hydra->root;
    if (key->grandTotal == 1) {
        int rc = ttlMakeLeafValues(hydra->root, existing, key, values, 0, charCode, hydra, phase, origin, ctx);
        if (rc != 0) {
            ttlExprTrace(ctx, kModule, rc, "iMakeLeaf error", __LINE__);
            return rc;
        }
    }
    unsigned char filler[ANALYZE_RLEN_MAX * 2 + ANALYZE_KEY_LENGTH_PLAIN];
    HydraNode* end = hydra->root;
    for (int32_t i = 0; i < group->count; ++i) {
        const GroupKeyEntry& entry = key->entries[i];
        const unsigned char* bytes = entry.key;
        int32_t length = entry.keyLength;
        if (length == 0) {
            // No value: the item's key length of 0xFF bytes, never inverted, after every real key.
            length = group->items[i].keyLength;
            if (length < 1 || length > static_cast<int32_t>(sizeof filler))
                return qevaInternalErrMsg(ctx, kModule, __LINE__);
            std::memset(filler, kMissingKeyByte, static_cast<size_t>(length));
            bytes = filler;
        }
        int rc = Walk(hydra, hydra->levelRoot, bytes, length, &end, ctx);
        if (rc != 0)
            return rc;
        if (i + 1 < group->count) {
            if (end->nextLevel == nullptr) {
                rc = iGetHydraPmm(hydra, &end->nextLevel, ctx);
                if (rc != 0)
                    return rc;
            }
            hydra->levelRoot = end->nextLevel;
            if (group->items[i].subtotal) {
                rc = ttlMakeLeafValues(end, existing, key, values, i + 1, charCode, hydra, phase, origin, ctx);
                if (rc != 0) {
                    ttlExprTrace(ctx, kModule, rc, "iMakeLeaf error", __LINE__);
                    return rc;
                }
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
    hydra->levelRoot = nullptr;
    hydra->position = nullptr;
    hydra->done = 0;
    hydra->stack->depth = 0;
}

int iGetHydra(Hydra* hydra, HydraLeafEntry** entry, QevaMsgContext* ctx) {
    *entry = nullptr;
    HydraStack* stack = hydra->stack;
    if (hydra->done)
        return HYDRA_DONE;
    if (hydra->position == nullptr && stack->depth == 0) {
        if (hydra->root == nullptr) {
            hydra->done = 1;
            return HYDRA_DONE;
        }
        int rc = Push(hydra, hydra->root, ctx);
        if (rc != 0)
            return rc;
    }
    while (stack->depth > 0) {
        HydraStackEntry& top = stack->entries[stack->depth - 1];
        HydraNode* node = top.node;
        if (top.state == HYDRA_ST_NEW) {
            top.state = HYDRA_ST_LEAF_DONE;
            if (node->leaf != nullptr) {
                hydra->position = node->leaf;
                *entry = node->leaf;
                return QEVA_OK;
            }
        }
        if (top.state == HYDRA_ST_LEAF_DONE) {
            top.state = HYDRA_ST_LEVEL_DONE;
            if (node->nextLevel != nullptr) {
                int rc = Push(hydra, node->nextLevel, ctx);
                if (rc != 0)
                    return rc;
                continue;
            }
        }
        int nibble = top.state + 1; // HYDRA_ST_LEVEL_DONE (-1) starts at child 0
        while (nibble < 16 && node->child[nibble] == nullptr)
            ++nibble;
        if (nibble < 16) {
            top.state = nibble;
            int rc = Push(hydra, node->child[nibble], ctx);
            if (rc != 0)
                return rc;
        } else {
            --stack->depth;
        }
    }
    hydra->done = 1;
    return HYDRA_DONE;
}

void iFreeLeafData(HydraLeaf* leaf) {
    if (leaf == nullptr)
        return;
    for (int32_t i = 0; leaf->slots != nullptr && i < leaf->workCount; ++i)
        std::free(leaf->slots[i].value);
    std::free(leaf->slots);
    if (leaf->key != nullptr) {
        --leaf->key->users;
        iFreeGroupKey(leaf->key);
    }
    std::free(leaf);
}

void iFreeHydraPmm(Hydra* hydra) {
    if (hydra == nullptr)
        return;
    while (hydra->nodeBlocks != nullptr) {
        HydraNodeBlock* next = hydra->nodeBlocks->next;
        std::free(hydra->nodeBlocks);
        hydra->nodeBlocks = next;
    }
    hydra->root = nullptr;
    hydra->levelRoot = nullptr;
    hydra->freeNodes = nullptr;
    hydra->nodeBytes = 0;
}

void iFreeHydra(Hydra** hydra) {
    if (hydra == nullptr || *hydra == nullptr)
        return;
    Hydra* h = *hydra;
    for (HydraEntryBlock* block = h->entryBlocks; block != nullptr;) {
        for (int32_t i = 0; i < block->count; ++i) {
            if (block->entries[i].leaf != nullptr)
                iFreeLeafData(block->entries[i].leaf);
        }
        HydraEntryBlock* next = block->next;
        std::free(block);
        block = next;
    }
    iFreeHydraPmm(h);
    if (h->stack != nullptr)
        std::free(h->stack->entries);
    std::free(h->stack);
    std::free(h);
    *hydra = nullptr;
}

uint64_t iGetHydraSize(const Hydra* hydra) {
    if (hydra == nullptr)
        return 0;
    uint64_t stack = HYDRA_STACK_HEAD_BYTES + static_cast<uint64_t>(hydra->stack->capacity) * HYDRA_STACK_ENTRY_BYTES;
    return HYDRA_HEAD_BYTES + stack + hydra->nodeBytes + static_cast<uint64_t>(hydra->entryBytes) + hydra->trieBytes;
}

} // extern "C"
