// The exports of LUWCE_9000: the converter, its serialised form, the comparison and arithmetic entry and its
// serialised form, the picture block builder, and two entries that do nothing.
//
// The serialised forms share one library-wide lock, created when the library is loaded, so that callers that
// cannot keep their calls apart still get whole conversions; the plain forms never take it.
#include <mutex>

#include "conversion.h"

namespace {

std::mutex& LibraryLock() {
    static std::mutex lock;
    return lock;
}

// Constructs the lock at load rather than at the first serialised call.
[[maybe_unused]] const bool kLockReady = (LibraryLock(), true);

} // namespace

extern "C" {

uint16_t puwccv00(PUWCCVPB* block) { return luwce::Convert(block); }

uint16_t puwccv00cs(PUWCCVPB* block) {
    std::lock_guard<std::mutex> hold(LibraryLock());
    return luwce::Convert(block);
}

uint16_t puwccp00(PUWCCPPB* block) { return luwce::Compute(block); }

uint16_t puwccp00cs(PUWCCPPB* block) {
    std::lock_guard<std::mutex> hold(LibraryLock());
    return luwce::Compute(block);
}

uint16_t puwcipb0(PUWCIPBA* arg) { return luwce::BuildPictureBlock(arg); }

uint16_t puwcst00(void) { return 0; }

uint16_t puwcen00(void) { return 0; }

} // extern "C"
