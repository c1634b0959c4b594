// The session's close empties the documents bound to it through a function that this library hands
// the session when it is loaded (session/document_hook.h): the session library sits below the
// documents and cannot call them itself. Registering is the one thing this library does at load.
#include "engine/pending.h"
#include "session/document_hook.h"

namespace {

// Only documents register with a session (CZovEdizSession::AddDocument), so every object handed
// back here is a CZovEdizDoc. Emptying a document's pages is still to come: a close reaching a bound
// document stops here, loudly, rather than leave the pages unreleased.
void EmptyBoundDocument(CZovedizObject*) {
    ENGINE_PENDING("CZovEdizDoc::DeleteContents");
}

struct EmptierRegistration {
    EmptierRegistration() { LumSessionSetDocumentEmptier(&EmptyBoundDocument); }
};
const EmptierRegistration registration;

} // namespace
