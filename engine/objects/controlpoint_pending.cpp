// The virtual operations of CControlPoint that are still to come: each names itself and ends the process.
#include "engine/pending.h"
#include "objects/controlpoint.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

void CControlPoint::SetCondition(const char* condition, int kind) {
    ENGINE_PENDING("CControlPoint::SetCondition");
}
