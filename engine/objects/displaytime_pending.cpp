// The virtual operations of CQDELDisplayTimeObjectNew that are still to come: each names itself and ends the process.
#include "engine/pending.h"
#include "objects/displaytime.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

void CQDELDisplayTimeObjectNew::GetFootStringSIDEHEAD(LUMCString* out, int maximum) {
    ENGINE_PENDING("CQDELDisplayTimeObjectNew::GetFootStringSIDEHEAD");
}
