// Tag dictionary of a search run: element names (and CSV labels) to node indexes.
//
// 1001 buckets, hash = sum of the name's bytes modulo 1001; indexes from 1 in insertion order;
// new entries go to the front of their bucket. The byte count is name length + 17 per entry.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum { SEL_TAG_ENTRY_OVERHEAD = 17 };

struct SelTagEntry {
    std::string name;
    int32_t index = 0;
    SelTagEntry* nextInBucket = nullptr;
};

struct SelTagDict {
    std::vector<SelTagEntry*> buckets = std::vector<SelTagEntry*>(1001, nullptr);
    std::vector<std::unique_ptr<SelTagEntry>> entries;  // insertion order
    int32_t nextIndex = 1;
    int64_t bytes = 0;
};

// The node index of `name`, or 0 when it is not in the dictionary.
int32_t selTagLookup(const SelTagDict* dict, std::string_view name);
// The node index of `name`, adding it when new.
int32_t selSetTagList(SelTagDict* dict, std::string_view name);
// Releases every entry; counters and byte count back to zero (next index 1).
void selFreeTagDict(SelTagDict* dict);
