// Virtual operations of the page still to be built, so that its vtable links.
#include "engine/pending.h"
#include "objects/docpage.h"

void CZovEdizDocPageNew::Serialize2(std::fstream*, short) {
    ENGINE_PENDING("CZovEdizDocPageNew::Serialize2");
}
