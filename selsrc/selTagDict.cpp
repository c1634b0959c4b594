/*
 * Maps names to small stable indexes through hash chains; the entries vector owns each entry and
 * the buckets hold plain pointers to it.
 */
#include "selsrc/selTagDict.h"

#include "selsrc/selComFunc.h"

int32_t selTagLookup(const SelTagDict* dict, std::string_view name) {
    int32_t bucket = selTagHash(name.data(), static_cast<int32_t>(name.size()));
    for (const SelTagEntry* e = dict->buckets[static_cast<size_t>(bucket)]; e != nullptr; e = e->nextInBucket) {
        if (e->name == name) return e->index;
    }
    // Indexes start at 1, which leaves 0 free to mean not found.
    return 0;
}

int32_t selSetTagList(SelTagDict* dict, std::string_view name) {
    int32_t found = selTagLookup(dict, name);
    if (found != 0) return found;
    int32_t bucket = selTagHash(name.data(), static_cast<int32_t>(name.size()));
    auto entry = std::make_unique<SelTagEntry>();
    entry->name = std::string(name);
    entry->index = dict->nextIndex++;
    entry->nextInBucket = dict->buckets[static_cast<size_t>(bucket)];
    // The entry lives on the heap, so this pointer survives growth of entries and the move below,
    // after which entry itself is null.
    dict->buckets[static_cast<size_t>(bucket)] = entry.get();
    dict->bytes += static_cast<int64_t>(name.size()) + SEL_TAG_ENTRY_OVERHEAD;
    dict->entries.push_back(std::move(entry));
    return dict->entries.back()->index;
}

void selFreeTagDict(SelTagDict* dict) {
    dict->entries.clear();
    dict->buckets.assign(1001, nullptr);
    dict->nextIndex = 1;
    dict->bytes = 0;
}
