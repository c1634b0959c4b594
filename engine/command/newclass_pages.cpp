// CQDEZNewClass::BeginMerge: the start of a document's multi-page merge, the one merge step that reads
// the document's pages (the others name only the object's own tables). It lives apart from the base
// so that the base links without the document layers.
#include "command/newclass.h"
#include "document/document.h"
#include "document/layout.h"
#include "newclass_internal.h"
#include "objects/docpage.h"
#include "session/session.h"

namespace {

constexpr char kMergeBegin[] = "LUMIMZ BEGIN ";

} // namespace

// One number per page of the document, in page order: the distinct parent tables of its layout. A
// failure keeps the session (the document ends the merge through it).
int CQDEZNewClass::BeginMerge(CZovEdizSession* session, CZovEdizDoc* document) {
    SetSession(session);
    if (session == nullptr || document == nullptr)
        return 0;
    LUMCArray<void*, void*> pages;
    document->GetDocumentPageArray(&pages);
    LUMCString word(kMergeBegin);
    for (int i = 0; i < pages.GetSize(); ++i) {
        TextList tables;
        auto* page = static_cast<CZovEdizDocPageNew*>(pages.GetAt(i));
        if (page != nullptr)
            page->GetLayoutObject()->GetPatblid(&tables);
        LUMCString count;
        count.Format(i == 0 ? "%d" : ",%d", tables.GetSize());
        word += count;
    }
    session->ClearServerMessage();
    if (lumz::RunControlWord(session, word) == 0)
        return 0;
    m_beginmerge = 1;
    return 1;
}
