// The virtual operations of the layout and its OR-condition list (their blocks of the document
// stream), so that the vtables link.
#include "document/layout.h"
#include "document/orcondlist.h"
#include "engine/pending.h"

void CQDEPOrCondListNew::Serialize2(std::fstream*, short) {
    ENGINE_PENDING("CQDEPOrCondListNew::Serialize2");
}

void CQDEPLayoutNew::Serialize2(std::fstream*, short) {
    ENGINE_PENDING("CQDEPLayoutNew::Serialize2");
}
