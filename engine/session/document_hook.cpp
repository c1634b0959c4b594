// The emptier and the detacher of bound documents, handed in by the document library when it loads.
#include "session/document_hook.h"

#include <atomic>

namespace {

std::atomic<LumSessionDocumentEmptier> g_emptier{nullptr};
std::atomic<LumSessionDocumentDetacher> g_detacher{nullptr};

} // namespace

void LumSessionSetDocumentEmptier(LumSessionDocumentEmptier emptier) {
    g_emptier.store(emptier);
}

LumSessionDocumentEmptier LumSessionGetDocumentEmptier() {
    return g_emptier.load();
}

void LumSessionSetDocumentDetacher(LumSessionDocumentDetacher detacher) {
    g_detacher.store(detacher);
}

LumSessionDocumentDetacher LumSessionGetDocumentDetacher() {
    return g_detacher.load();
}
