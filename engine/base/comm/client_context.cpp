/*
 * Builds and tears down a handle with its context: the handle owns the context, and the context
 * owns its allocator and two answer buffers from the C heap, which DestroyContext releases before
 * it deletes the context and then the handle.
 */
#include "client_context.h"

#include <cstdlib>
#include <new>

namespace lumc {

PUMCVT* MakeBareContext() {
    auto* cv = new (std::nothrow) PUMCVT{};
    if (cv == nullptr) {
        return nullptr;
    }
    cv->context = new (std::nothrow) LumcClientContext{};
    if (cv->context == nullptr) {
        delete cv;
        return nullptr;
    }
    return cv;
}

void ReleaseContextSegments(LumcClientContext* context) {
    if (context != nullptr) {
        context->allocator.reset();
    }
}

void ReleaseTunnelBuffers(LumcClientContext* context) {
    for (TunnelBuffer* buffer : {&context->tunnelKeyAnswer, &context->tunnelDataAnswer}) {
        std::free(buffer->data);
        *buffer = {};
    }
}

void DestroyContext(PUMCVT* cv) {
    if (cv == nullptr) {
        return;
    }
    // A handle may lack its context, and ReleaseTunnelBuffers dereferences its argument unchecked.
    if (cv->context != nullptr) {
        ReleaseTunnelBuffers(cv->context);
    }
    ReleaseContextSegments(cv->context);
    delete cv->context;
    delete cv;
}

}  // namespace lumc
