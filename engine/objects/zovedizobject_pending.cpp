// The root's virtual operations, so that every derived class's vtable links.
#include "engine/pending.h"
#include "objects/zovedizobject.h"

CZovedizObject::~CZovedizObject() = default;

void CZovedizObject::Serialize2(std::fstream*, short) {
    ENGINE_PENDING("CZovedizObject::Serialize2");
}
