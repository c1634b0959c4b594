// Virtual operations of the page still to be built, so that its vtable links.
#include "engine/pending.h"
#include "objects/docpage.h"

void CZovEdizDocPageNew::Serialize2(std::fstream*, short) {
    ENGINE_PENDING("CZovEdizDocPageNew::Serialize2");
}

// Waits for the layout's existence check against the server dictionary (CQDEPLayoutNew::CheckExistAll),
// which the page calls when the layout's check mode is set before it refreshes the mask modes.
int CZovEdizDocPageNew::CheckExistAll() {
    ENGINE_PENDING("CZovEdizDocPageNew::CheckExistAll");
}
