#include "client_context.h"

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

void DestroyContext(PUMCVT* cv) {
    if (cv == nullptr) {
        return;
    }
    ReleaseContextSegments(cv->context);
    delete cv->context;
    delete cv;
}

}  // namespace lumc
