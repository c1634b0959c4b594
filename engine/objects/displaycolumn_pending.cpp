// The virtual operations of CQDELDisprayColObjectNew that are still to come: each names itself and ends the process.
#include "engine/pending.h"
#include "objects/displaycolumn.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

void CQDELDisprayColObjectNew::Serialize2(std::fstream* stream, short mode) {
    ENGINE_PENDING("CQDELDisprayColObjectNew::Serialize2");
}
void CQDELDisprayColObjectNew::SetData(unsigned long id, LUMCString heading, unsigned short type,
                                       CQDELAdminPointObjectNew* point) {
    ENGINE_PENDING("CQDELDisprayColObjectNew::SetData");
}
CQDELDisprayColObjectNew& CQDELDisprayColObjectNew::operator=(const CQDELDisprayColObjectNew& source) {
    ENGINE_PENDING("CQDELDisprayColObjectNew::operator=");
}
