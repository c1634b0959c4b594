// The process-wide memory trace ring (LUMCL_PutMemTrace), meant to be read from a process dump.
//
// 20000 fixed entries, made when the library is loaded. Slot 0 begins with "START TRACE ENTRY",
// slot 19999 with "END TRACE ENTRY"; entries go to slots 1..19998 cyclically. The slot and the
// 32-bit sequence (1, 2, ... 0xFFFFFFFF, 1, ...) are taken under one lock; the entry is filled
// outside it, its sequence written first and again last, so an entry whose two sequence numbers
// differ is known to be half-written.
//
// Entry layout (native byte order, no padding): u32 sequence | u32 thread id | u32 seconds |
// u32 number 1 | u32 number 2 | char text[128] (NUL at the end) | u32 sequence again.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumc {

inline constexpr size_t kRingSlots = 20000;
inline constexpr size_t kRingFirstSlot = 1;
inline constexpr size_t kRingLastSlot = kRingSlots - 2;
inline constexpr size_t kRingTextSize = 128;

struct MemTraceEntry {
    uint32_t sequence;
    uint32_t threadId;
    uint32_t seconds;
    uint32_t number1;
    uint32_t number2;
    char text[kRingTextSize];
    uint32_t sequenceAgain;
};
static_assert(sizeof(MemTraceEntry) == 5 * 4 + kRingTextSize + 4, "ring entries are packed");

// Read access for tests (the engine never reads the ring).
const MemTraceEntry& MemTraceSlot(size_t slot);

// Restores the ring to its state at load, for tests.
void ResetMemTraceRingForTest();

}  // namespace lumc
