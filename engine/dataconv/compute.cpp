// Comparison and arithmetic of typed values (not yet built: every call fails as unsupported).
#include "conversion.h"

namespace luwce {

uint16_t Compute(PUWCCPPB* block) {
    if (block == nullptr || block->state == nullptr) return kResultFailed;
    block->state->cls = 16;
    block->state->detail = 24;
    return kResultFailed;
}

} // namespace luwce
