/*
 * Keeps a fixed ring of trace entries in memory, which LUMCL_PutMemTrace writes to. A call takes
 * the next slot and sequence number under the ring's lock and then fills the entry without it, so
 * threads wait for each other only over the two counters. Reset writes the markers into the two
 * outer slots, which tracing never reaches.
 */
#include "memory_trace_ring.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "lumcsysc.h"

namespace lumc {
namespace {

inline constexpr const char* kStartMarker = "START TRACE ENTRY";
inline constexpr const char* kEndMarker = "END TRACE ENTRY";

struct Ring {
    MemTraceEntry slots[kRingSlots];
    size_t next = 0;
    uint32_t sequence = 0;
    std::mutex lock;

    Ring() { Reset(); }
    // Takes no lock: the constructor runs before the ring is shared, and the test reset already
    // holds it.
    void Reset() {
        std::memset(slots, 0, sizeof slots);
        std::memcpy(&slots[0], kStartMarker, std::strlen(kStartMarker));
        std::memcpy(&slots[kRingSlots - 1], kEndMarker, std::strlen(kEndMarker));
        next = 0;
        sequence = 0;
    }
};

Ring& TheRing() {
    static Ring* ring = new Ring();  // lives to the end of the process, like the original's
    return *ring;
}

// Made when the library is loaded into the process.
[[maybe_unused]] const bool kRingMadeAtLoad = (TheRing(), true);

}  // namespace

const MemTraceEntry& MemTraceSlot(size_t slot) { return TheRing().slots[slot < kRingSlots ? slot : 0]; }

void ResetMemTraceRingForTest() {
    Ring& ring = TheRing();
    std::lock_guard<std::mutex> guard(ring.lock);
    ring.Reset();
}

}  // namespace lumc

extern "C" void LUMCL_PutMemTrace(uint32_t number1, uint32_t number2, const char* format, ...) {
    using namespace lumc;
    Ring& ring = TheRing();
    size_t slot;
    uint32_t sequence;
    {
        std::lock_guard<std::mutex> guard(ring.lock);
        // next is the slot used last, so the first entry after a reset goes to slot 1, and the one
        // after 19998 goes to slot 1 again.
        ring.next = (ring.next >= kRingLastSlot) ? kRingFirstSlot : ring.next + 1;
        // The wrap skips 0, which stays the mark of an unwritten entry.
        ring.sequence = (ring.sequence == UINT32_MAX) ? 1 : ring.sequence + 1;
        slot = ring.next;
        sequence = ring.sequence;
    }
    MemTraceEntry& entry = ring.slots[slot];
    entry.sequence = sequence;
    entry.threadId = static_cast<uint32_t>(gettid());
    entry.seconds = static_cast<uint32_t>(time(nullptr));
    entry.number1 = number1;
    entry.number2 = number2;
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(entry.text, kRingTextSize, format, args);
        va_end(args);
    } else {
        entry.text[0] = '\0';
    }
    entry.text[kRingTextSize - 1] = '\0';
    entry.sequenceAgain = sequence;
}
