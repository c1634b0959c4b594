// Memory wrappers of the tool set: every tool-set program allocates and frees through these, so a
// block from one library may be freed by another.
#pragma once

#include <stddef.h>

#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

// A new block of `size` bytes; NULL when memory is short.
QV_EXPORT void* AR_opmalloc(size_t size);
// A zero-filled block of count x size bytes; NULL when short or when the product overflows.
QV_EXPORT void* AR_opcalloc(size_t count, size_t size);
// The block resized, contents kept; NULL when short (the old block stays valid).
QV_EXPORT void* AR_oprealloc(void* block, size_t size);
// Frees the block when it is not NULL and returns 0. The heap is not compacted on every free:
// returning memory to the system at each call would cost the per-record loops of the normalizer
// more than it saves, and glibc returns the top of the heap by itself.
QV_EXPORT int AR_opfree(void* block);
// Bytes the block can hold (at least the size it was asked with; 0 for NULL), so that a caller
// keeping a block for reuse knows its room without having recorded it.
QV_EXPORT size_t AR_opmsize(void* block);

#ifdef __cplusplus
}
#endif
