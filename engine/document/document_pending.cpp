// The virtual operations of the report document, so that its vtable links.
#include "document/document.h"
#include "engine/pending.h"

CZovEdizDoc::~CZovEdizDoc() {
    ENGINE_PENDING("CZovEdizDoc::~CZovEdizDoc");
}

void CZovEdizDoc::Serialize2(std::fstream*, short) {
    ENGINE_PENDING("CZovEdizDoc::Serialize2");
}
