// Virtual operations of the page still to be built, so that its vtable links.
#include "engine/pending.h"
#include "objects/docpage.h"

CZovEdizDocPageNew::~CZovEdizDocPageNew() {
    ENGINE_PENDING("CZovEdizDocPageNew::~CZovEdizDocPageNew");
}
void CZovEdizDocPageNew::Serialize2(std::fstream*, short) {
    ENGINE_PENDING("CZovEdizDocPageNew::Serialize2");
}
