// The virtual operations of CQDELTimePointObjectNew that are still to come: each names itself and ends the process.
#include "engine/pending.h"
#include "objects/timepoint.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

int CQDELTimePointObjectNew::GetDispray(PtrList* columns, int create) {
    // No return follows, so this int function relies on ENGINE_PENDING not coming back: running
    // off the end would be undefined behaviour.
    ENGINE_PENDING("CQDELTimePointObjectNew::GetDispray");
}
void CQDELTimePointObjectNew::GetCanUseCloseObject(int* status, PtrList* objects) {
    ENGINE_PENDING("CQDELTimePointObjectNew::GetCanUseCloseObject");
}
// Initialize does not come through here: its GetCloseDate calls go to the CQDEIGetInfo object and
// to the first closing-date object.
int CQDELTimePointObjectNew::GetCloseDate(int* status, DICCloseDateInfo* settings) {
    ENGINE_PENDING("CQDELTimePointObjectNew::GetCloseDate");
}
// The texts are non-const references, so a caller must pass named strings, not temporaries.
int CQDELTimePointObjectNew::SetRoute(LUMCString& key, LUMCString& route, LUMCString& heading, LUMCString& comment) {
    ENGINE_PENDING("CQDELTimePointObjectNew::SetRoute");
}
int CQDELTimePointObjectNew::DeleteRoute(LUMCString& key) {
    ENGINE_PENDING("CQDELTimePointObjectNew::DeleteRoute");
}
void CQDELTimePointObjectNew::RemoveRoute(LUMCString& key) {
    ENGINE_PENDING("CQDELTimePointObjectNew::RemoveRoute");
}
void CQDELTimePointObjectNew::GetCanUseCloseObject(int* status, CPtrArray* objects) {
    // Names itself exactly as the PtrList overload does, so the name alone does not tell which of
    // the two was called.
    ENGINE_PENDING("CQDELTimePointObjectNew::GetCanUseCloseObject");
}
