// The virtual operations of CQDELTimeTemplateObjectNew that are still to come: each names itself and ends the process.
#include "engine/pending.h"
#include "objects/timetemplate.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

CQDELTimeTemplateObjectNew::~CQDELTimeTemplateObjectNew() {
    ENGINE_PENDING("CQDELTimeTemplateObjectNew::~CQDELTimeTemplateObjectNew");
}
void CQDELTimeTemplateObjectNew::Serialize2(std::fstream* stream, short mode) {
    ENGINE_PENDING("CQDELTimeTemplateObjectNew::Serialize2");
}
int CQDELTimeTemplateObjectNew::GetDispray(PtrList* columns, int create) {
    ENGINE_PENDING("CQDELTimeTemplateObjectNew::GetDispray");
}
CQDELAdminPointObjectNew& CQDELTimeTemplateObjectNew::operator=(CQDELAdminPointObjectNew& source) {
    ENGINE_PENDING("CQDELTimeTemplateObjectNew::operator=");
}
void CQDELTimeTemplateObjectNew::DeleteContents() {
    ENGINE_PENDING("CQDELTimeTemplateObjectNew::DeleteContents");
}
