/*
 * Ends the process with the name of the document operation asked for, whether a held-object check,
 * a removal or a lookup.
 */
#include "document_calls.h"

#include "engine/pending.h"

namespace zovediza {

// The functions with a result have no return, so the macro must not come back: running off their
// end would be undefined.
bool DocumentHolds(CZovEdizDoc&, CControlPoint*) {
    ENGINE_PENDING("CZovEdizDoc::CheckPointerOnDoc");
}

bool DocumentHolds(CZovEdizDoc&, CDataItem*) {
    ENGINE_PENDING("CZovEdizDoc::CheckPointerOnDoc");
}

void RemoveDocumentControlPoint(CZovEdizDoc&, CControlPoint*) {
    ENGINE_PENDING("CZovEdizDoc::RemoveControlPoint");
}

void RemoveDocumentDataItem(CZovEdizDoc&, CDataItem*) {
    ENGINE_PENDING("CZovEdizDoc::RemoveDataItem");
}

CControlPoint* FindControlPoint(CZovEdizDoc&, const CString&, int, int) {
    ENGINE_PENDING("CZovEdizDoc::GetControlPoint");
}

CDataItem* FindDataItem(CZovEdizDoc&, const CString&, int, int) {
    ENGINE_PENDING("CZovEdizDoc::GetDataItem");
}

CControlPoint* TimeSpanControlPoint(CZovEdizDoc&) {
    ENGINE_PENDING("CZovEdizDoc::GetControlPointForTimeSpan");
}

} // namespace zovediza
