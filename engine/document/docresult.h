// The active page as the document's result accessors and report options reach it (internal to
// LUM_A_9000).
//
// A document has an active page unless all of its pages were removed; the methods that cannot answer
// without one raise code 1, the code of a call that has nothing to act on.
#pragma once

#include "document/document.h"
#include "session/exception.h"

namespace lum_document {

inline constexpr int kDocCodeNoActivePage = 1;

// REQUIRES nothing; raises code 1 (empty text, not on server) when the document has no active page.
inline CZovEdizDocPageNew* RequiredActivePage(CZovEdizDoc* doc) {
    CZovEdizDocPageNew* page = doc->GetActiveDocument();
    if (page == nullptr)
        throw CZovEdizException("", false, kDocCodeNoActivePage);
    return page;
}

} // namespace lum_document
