/*
 * Passes the tool set's memory calls on to the C library's heap, with an overflow check for arrays
 * and a size query.
 */
#include "ar_alloc.h"

#include <cstdint>
#include <cstdlib>

#include <malloc.h>

extern "C" {

void* AR_opmalloc(size_t size) {
    return std::malloc(size);
}

void* AR_opcalloc(size_t count, size_t size) {
    // The zero test comes first because size is the divisor.
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    return std::calloc(count, size);
}

void* AR_oprealloc(void* block, size_t size) {
    return std::realloc(block, size);
}

int AR_opfree(void* block) {
    std::free(block);
    return 0;
}

size_t AR_opmsize(void* block) {
    return block != nullptr ? malloc_usable_size(block) : 0;
}

} // extern "C"
