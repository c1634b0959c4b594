// The virtual operations of CQDELTimePointObjectNew that are still to come: each names itself and ends the process.
#include "engine/pending.h"
#include "objects/timepoint.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

CQDELTimePointObjectNew::~CQDELTimePointObjectNew() {
    ENGINE_PENDING("CQDELTimePointObjectNew::~CQDELTimePointObjectNew");
}
void CQDELTimePointObjectNew::Serialize2(std::fstream* stream, short mode) {
    ENGINE_PENDING("CQDELTimePointObjectNew::Serialize2");
}
int CQDELTimePointObjectNew::GetDispray(PtrList* columns, int create) {
    ENGINE_PENDING("CQDELTimePointObjectNew::GetDispray");
}
void CQDELTimePointObjectNew::SetDateAgg(DICDateInfo from, DICDateInfo to) {
    ENGINE_PENDING("CQDELTimePointObjectNew::SetDateAgg");
}
void CQDELTimePointObjectNew::SetDateCond(DICDateInfo from, DICDateInfo to) {
    ENGINE_PENDING("CQDELTimePointObjectNew::SetDateCond");
}
void CQDELTimePointObjectNew::GetCanUseCloseObject(int* status, PtrList* objects) {
    ENGINE_PENDING("CQDELTimePointObjectNew::GetCanUseCloseObject");
}
void CQDELTimePointObjectNew::GetDateAgg(DICDateInfo* from, DICDateInfo* to, DICDateInfo* relativeFrom,
                                         DICDateInfo* relativeTo, int* allFlag, int mode) {
    ENGINE_PENDING("CQDELTimePointObjectNew::GetDateAgg");
}
void CQDELTimePointObjectNew::GetDateAgg(DICDateInfo* from, DICDateInfo* to) {
    ENGINE_PENDING("CQDELTimePointObjectNew::GetDateAgg");
}
void CQDELTimePointObjectNew::GetDateCond(DICDateInfo* from, DICDateInfo* to, DICDateInfo* relativeFrom,
                                          DICDateInfo* relativeTo, int* allFlag, int mode) {
    ENGINE_PENDING("CQDELTimePointObjectNew::GetDateCond");
}
void CQDELTimePointObjectNew::GetDateCond(DICDateInfo* from, DICDateInfo* to) {
    ENGINE_PENDING("CQDELTimePointObjectNew::GetDateCond");
}
void CQDELTimePointObjectNew::SetSession(CZovEdizSession* session) {
    ENGINE_PENDING("CQDELTimePointObjectNew::SetSession");
}
int CQDELTimePointObjectNew::GetCloseDate(int* status, DICCloseDateInfo* settings) {
    ENGINE_PENDING("CQDELTimePointObjectNew::GetCloseDate");
}
int CQDELTimePointObjectNew::SetRoute(LUMCString& key, LUMCString& route, LUMCString& heading, LUMCString& comment) {
    ENGINE_PENDING("CQDELTimePointObjectNew::SetRoute");
}
void CQDELTimePointObjectNew::SetSoutaiDateAgg(DICDateInfo from, DICDateInfo to) {
    ENGINE_PENDING("CQDELTimePointObjectNew::SetSoutaiDateAgg");
}
void CQDELTimePointObjectNew::GetSoutaiDateAgg(DICDateInfo* from, DICDateInfo* to) {
    ENGINE_PENDING("CQDELTimePointObjectNew::GetSoutaiDateAgg");
}
void CQDELTimePointObjectNew::SetSoutaiDateCond(DICDateInfo from, DICDateInfo to) {
    ENGINE_PENDING("CQDELTimePointObjectNew::SetSoutaiDateCond");
}
void CQDELTimePointObjectNew::GetSoutaiDateCond(DICDateInfo* from, DICDateInfo* to) {
    ENGINE_PENDING("CQDELTimePointObjectNew::GetSoutaiDateCond");
}
int CQDELTimePointObjectNew::DeleteRoute(LUMCString& key) {
    ENGINE_PENDING("CQDELTimePointObjectNew::DeleteRoute");
}
void CQDELTimePointObjectNew::RemoveRoute(LUMCString& key) {
    ENGINE_PENDING("CQDELTimePointObjectNew::RemoveRoute");
}
int CQDELTimePointObjectNew::Initialize(CZovEdizSession* session, CZovEdizDoc* document) {
    ENGINE_PENDING("CQDELTimePointObjectNew::Initialize");
}
int CQDELTimePointObjectNew::CheckDispColArray(PtrList* objects) {
    ENGINE_PENDING("CQDELTimePointObjectNew::CheckDispColArray");
}
CQDELAdminPointObjectNew& CQDELTimePointObjectNew::operator=(CQDELAdminPointObjectNew& source) {
    ENGINE_PENDING("CQDELTimePointObjectNew::operator=");
}
void CQDELTimePointObjectNew::DeleteContents() {
    ENGINE_PENDING("CQDELTimePointObjectNew::DeleteContents");
}
void CQDELTimePointObjectNew::GetCanUseCloseObject(int* status, CPtrArray* objects) {
    ENGINE_PENDING("CQDELTimePointObjectNew::GetCanUseCloseObject");
}
