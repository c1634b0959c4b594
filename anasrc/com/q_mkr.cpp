// Leaf updates of the grouping tree: one record's contribution to the slots of one leaf.
#include <cstdlib>

#include "anasrc/com/q_hyd.h"
#include "anasrc/com/ttlExprTrace.h"

namespace {

constexpr const char* kModule = "..\\anasrc\\com\\q_mkr";

// The leaf of `node`, created at its first update with zeroed slots and the record's key record.
int Leaf(HydraNode* node, const ExistingInfo* existing, GroupKeyRecord* key, int32_t level, Hydra* hydra,
         HydraLeaf** leaf, QevaMsgContext* ctx) {
    // The first update of a node makes its leaf and later ones get the same leaf back, so the
    // `key` passed with a later record is not looked at and its user count stays as it was.
    if (node->leaf != nullptr) {
        *leaf = node->leaf->leaf;
        return QEVA_OK;
    }
    int32_t slots = existing != nullptr ? existing->count : 0;
    auto* made = static_cast<HydraLeaf*>(std::calloc(1, sizeof(HydraLeaf)));
    // With no items one slot is still requested, because calloc may answer a request for zero
    // elements with null, which would pass for a memory failure.
    auto* slotArray =
        static_cast<HydraSlot*>(std::calloc(static_cast<size_t>(slots > 0 ? slots : 1), sizeof(HydraSlot)));
    if (made == nullptr || slotArray == nullptr) {
        std::free(made);
        std::free(slotArray);
        return ttlExprMemory(ctx, kModule, __LINE__);
    }
    // The entry is taken before anything is linked, so on failure the two blocks are freed while
    // `node->leaf` and `key->users` are unchanged.
    HydraLeafEntry* entry = iGetHydraOutput(hydra, ctx);
    if (entry == nullptr) {
        std::free(made);
        std::free(slotArray);
        return QEVA_ERR_MEMORY;
    }
    made->workCount = slots;
    made->level = level;
    made->slots = slotArray;
    made->key = key;
    // Counted once per leaf, not once per record.
    ++key->users;
    entry->leaf = made;
    node->leaf = entry;
    *leaf = made;
    return QEVA_OK;
}

} // namespace

extern "C" int iMakeLeaf(HydraNode* node, const ExistingInfo* existing, GroupKeyRecord* key,
                         const CsvFieldTable* fields, int32_t level, int32_t charCode, Hydra* hydra, int32_t phase,
                         CsvReader* reader, QevaMsgContext* ctx) {
    (void)fields;
    (void)charCode;
    (void)phase;
    (void)reader;
    HydraLeaf* leaf = nullptr;
    int rc = Leaf(node, existing, key, level, hydra, &leaf, ctx);
    if (rc != 0)
        return rc;
    // `existing` must describe the same items in each call for a node, since the bound was fixed
    // when the leaf was made.
    for (int32_t i = 0; i < leaf->workCount; ++i) {
        if (existing->items[i].kind == EXIST_COUNT_ALL)
            ++leaf->slots[i].count;
    }
    return QEVA_OK;
}
