// Global memory blocks (library lumcmfc_9000): the movable blocks in which the converters hand a book
// back to their caller when no path was given.
//
// A handle names a block {size, lock count, bytes}. Every live handle is in one table of the process,
// so that a lock, size, reallocation or free of a freed or unknown handle is refused instead of
// touching memory. Blocks cross libraries (the table writer's block is taken over by the older
// converter, the front end's block is freed by the page), which is why these functions live in the
// one shared library every engine library links and are exported from it by name: a copy per library
// would give each its own table.
//
// The caller owns the block it was given and frees it with GlobalFree. A block is always
// zero-filled, with or without GMEM_ZEROINIT, and so are the bytes that a reallocation adds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qv_export.h"

using HGLOBAL = void*;

inline constexpr uint32_t GMEM_FIXED = 0x0000;
inline constexpr uint32_t GMEM_MOVEABLE = 0x0002;
inline constexpr uint32_t GMEM_ZEROINIT = 0x0040;
inline constexpr uint32_t GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

extern "C" {

// A new block of `bytes` bytes (0 is allowed: it can be locked only after a reallocation); null when
// the memory is exhausted.
QV_EXPORT HGLOBAL GlobalAlloc(uint32_t flags, size_t bytes);
// The block's address, counting one more lock; null for an unknown handle or a block of size 0.
QV_EXPORT void* GlobalLock(HGLOBAL block);
// Counts one lock less. True while the block stays locked; false when the count reached 0, or when
// the handle is unknown or the block was not locked.
QV_EXPORT bool GlobalUnlock(HGLOBAL block);
// The block's size in bytes; 0 for an unknown handle.
QV_EXPORT size_t GlobalSize(HGLOBAL block);
// Gives the block `bytes` bytes, keeping what fits. A locked block moves only with GMEM_MOVEABLE,
// which leaves every address taken by an earlier lock stale. Returns the handle (unchanged), or null
// when the handle is unknown, a locked block may not move, or the memory is exhausted; the block is
// then left as it was.
QV_EXPORT HGLOBAL GlobalReAlloc(HGLOBAL block, size_t bytes, uint32_t flags);
// Releases the block whatever its lock count. Null on success; the handle itself when it is unknown
// (freed already, or never allocated).
QV_EXPORT HGLOBAL GlobalFree(HGLOBAL block);

} // extern "C"
