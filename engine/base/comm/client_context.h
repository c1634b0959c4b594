// The client context behind a PUMCVT handle: one per engine client, used by one thread at a time.
//
// It holds what the communication calls share: the segment allocator (absent until the first
// allocation), and the connection, language and transport state that start-up and the transports
// fill in.
#pragma once

#include <memory>

#include "lumcsysc.h"
#include "segment_allocator.h"

struct LumcClientContext {
    std::unique_ptr<lumc::SegmentAllocator> allocator;
};

namespace lumc {

// The context of a handle, or null for a null handle or an empty one.
inline LumcClientContext* ContextOf(PUMCVT* cv) { return cv == nullptr ? nullptr : cv->context; }

// A handle with a fresh context and nothing else set up; null when memory is short.
PUMCVT* MakeBareContext();

// Releases every pool and separate block of the context and its management area; the context
// itself stays usable (its allocator starts again on the next allocation).
void ReleaseContextSegments(LumcClientContext* context);

// Releases the context's segments, the context and the handle.
void DestroyContext(PUMCVT* cv);

}  // namespace lumc
