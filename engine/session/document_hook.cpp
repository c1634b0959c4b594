// The emptier of bound documents, handed in by the document library when it loads.
#include "session/document_hook.h"

#include <atomic>

namespace {

std::atomic<LumSessionDocumentEmptier> g_emptier{nullptr};

} // namespace

void LumSessionSetDocumentEmptier(LumSessionDocumentEmptier emptier) {
    g_emptier.store(emptier);
}

LumSessionDocumentEmptier LumSessionGetDocumentEmptier() {
    return g_emptier.load();
}
