// The table of open buffered files. The interface hands out int handles, which on a 64-bit build cannot
// hold an address: a handle is a slot number plus one, so every handle is positive and the negative
// values stay free for the error codes. The table is guarded by one lock; a call keeps its block alive
// through a shared reference even if another thread closes the handle meanwhile.
#pragma once

#include <memory>

#include "lum_f_block.h"

namespace lumf {

// Enters `block` under a new handle (the lowest free slot); 0 when memory is short.
int AddHandle(BlockPointer block);
// The block of `handle`, or null when the handle is not open.
std::shared_ptr<Block> FindHandle(int handle);
// Removes `handle` from the table and gives its block, or null when the handle is not open.
std::shared_ptr<Block> TakeHandle(int handle);

} // namespace lumf
