// The virtual operations of CQDELCloseObjectNew that are still to come: each names itself and ends the process.
#include "engine/pending.h"
#include "objects/closeobject.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

CQDELCloseObjectNew::~CQDELCloseObjectNew() {
    ENGINE_PENDING("CQDELCloseObjectNew::~CQDELCloseObjectNew");
}
void CQDELCloseObjectNew::Serialize2(std::fstream* stream, short mode) {
    ENGINE_PENDING("CQDELCloseObjectNew::Serialize2");
}
CQDELCloseObjectNew& CQDELCloseObjectNew::operator=(const CQDELCloseObjectNew& source) {
    ENGINE_PENDING("CQDELCloseObjectNew::operator=");
}
void CQDELCloseObjectNew::DeleteContents() {
    ENGINE_PENDING("CQDELCloseObjectNew::DeleteContents");
}
int CQDELCloseObjectNew::Initialize(CZovEdizSession* session) {
    ENGINE_PENDING("CQDELCloseObjectNew::Initialize");
}
