// The dictionary type of an all-value column as its definition hands it to the caller: the
// dictionary's types 1 and 2 are stored, and any other value leaves the caller's word as it was, so
// a caller that set a default keeps it.
#pragma once

#include <cstdint>

namespace lumi {

inline void StoreAllValueDictionaryType(int32_t received, int32_t* out) {
    if (received == 1 || received == 2)
        *out = received;
}

} // namespace lumi
