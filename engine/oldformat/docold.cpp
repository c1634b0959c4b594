// The older-format document: its pages, layouts and records, which the reader of the older archive
// fills; nothing outside this library sees them.
#include "oldformat/docold.h"

struct CZovEdizDocOld::Impl {};

#include "engine/pending.h"

// The reader and writer of the older archive come later; the current document already calls them.
CZovEdizDocOld::CZovEdizDocOld() = default;
CZovEdizDocOld::~CZovEdizDocOld() = default;
void CZovEdizDocOld::CopyFromCZovEdizDoc(CZovEdizDoc*) {
    ENGINE_PENDING("CZovEdizDocOld::CopyFromCZovEdizDoc");
}
void CZovEdizDocOld::CopyToCZovEdizDoc(CZovEdizDoc*) {
    ENGINE_PENDING("CZovEdizDocOld::CopyToCZovEdizDoc");
}
void CZovEdizDocOld::DeleteContents() {
    ENGINE_PENDING("CZovEdizDocOld::DeleteContents");
}
void CZovEdizDocOld::LoadDocument(const CString&) {
    ENGINE_PENDING("CZovEdizDocOld::LoadDocument");
}
void CZovEdizDocOld::SaveDocument(const CString&, int) {
    ENGINE_PENDING("CZovEdizDocOld::SaveDocument");
}
