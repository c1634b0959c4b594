// The one virtual operation of each layout list (its record), so that the vtables link.
#include "document/lists.h"
#include "engine/pending.h"

void CQDEPColumnListNew::Serialize2(std::fstream*, short) {
    ENGINE_PENDING("CQDEPColumnListNew::Serialize2");
}

void CQDEPRowListNew::Serialize2(std::fstream*, short) {
    ENGINE_PENDING("CQDEPRowListNew::Serialize2");
}

void CQDEPDataListNew::Serialize2(std::fstream*, short) {
    ENGINE_PENDING("CQDEPDataListNew::Serialize2");
}

void CQDEPTimeSpanListNew::Serialize2(std::fstream*, short) {
    ENGINE_PENDING("CQDEPTimeSpanListNew::Serialize2");
}
