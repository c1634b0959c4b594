// The virtual operations of the report document still to be built, so that its vtable links.
#include "document/document.h"
#include "engine/pending.h"

void CZovEdizDoc::Serialize2(std::fstream*, short) {
    ENGINE_PENDING("CZovEdizDoc::Serialize2");
}
