// The session's close empties the documents bound to it, and a session deleted before its documents
// detaches them, through two functions that this library hands the session when it is loaded
// (session/document_hook.h): the session library sits below the documents and cannot call them
// itself. Registering is the one thing this library does at load.
#include "document/document.h"
#include "session/document_hook.h"

namespace {

// Only documents register with a session (CZovEdizSession::AddDocument), so every object handed
// back here is a CZovEdizDoc. The document keeps its pages and stays bound; its work tables are
// dropped first, while the session is still logged on.
void EmptyBoundDocument(CZovedizObject* document) {
    static_cast<CZovEdizDoc*>(document)->ReleaseWorkTables();
    static_cast<CZovEdizDoc*>(document)->DeleteContents();
}

// The session is going: the document, its item lists and pages (and what their layouts hold) forget it.
void DetachBoundDocument(CZovedizObject* document) {
    static_cast<CZovEdizDoc*>(document)->SetSession(nullptr);
}

struct EmptierRegistration {
    EmptierRegistration() {
        LumSessionSetDocumentEmptier(&EmptyBoundDocument);
        LumSessionSetDocumentDetacher(&DetachBoundDocument);
    }
};
const EmptierRegistration registration;

} // namespace
