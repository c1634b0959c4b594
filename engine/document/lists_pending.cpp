// The one virtual operation of each layout list (its record), so that the vtables link.
#include "document/lists.h"
#include "engine/pending.h"

void CQDEPCondListNew::Serialize2(std::fstream*, short) {
    ENGINE_PENDING("CQDEPCondListNew::Serialize2");
}
