// The virtual operations of CQDELAdminPointObjectNew that are still to come: each names itself and ends the process.
#include "engine/pending.h"
#include "objects/adminpoint.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

void CQDELAdminPointObjectNew::GetCategory2(int master, int locate, int order, LUMCString* out) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::GetCategory2");
}
void CQDELAdminPointObjectNew::GetAvailableTimeInfo(std::vector<std::string>* data, std::vector<std::string>* groups) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::GetAvailableTimeInfo");
}
void CQDELAdminPointObjectNew::GetOldestTime(int index, int* year, int* month, int* day) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::GetOldestTime");
}
void CQDELAdminPointObjectNew::GetLatestTime(int index, int* year, int* month, int* day) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::GetLatestTime");
}
bool CQDELAdminPointObjectNew::CanUseDisplayTotalLabelOption(int master) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::CanUseDisplayTotalLabelOption");
}
bool CQDELAdminPointObjectNew::GetDisplayTotalLabelOption(int master) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::GetDisplayTotalLabelOption");
}
void CQDELAdminPointObjectNew::SetDisplayTotalLabelOption(int master, bool display) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::SetDisplayTotalLabelOption");
}
bool CQDELAdminPointObjectNew::IsNumType(int master) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::IsNumType");
}
bool CQDELAdminPointObjectNew::GetRequiredCondFlag() {
    ENGINE_PENDING("CQDELAdminPointObjectNew::GetRequiredCondFlag");
}
void CQDELAdminPointObjectNew::SetRequiredCondFlag(bool required) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::SetRequiredCondFlag");
}
bool CQDELAdminPointObjectNew::CanUseOriginalDataTypeOption() {
    ENGINE_PENDING("CQDELAdminPointObjectNew::CanUseOriginalDataTypeOption");
}
bool CQDELAdminPointObjectNew::GetOriginalDataTypeOption() {
    ENGINE_PENDING("CQDELAdminPointObjectNew::GetOriginalDataTypeOption");
}
void CQDELAdminPointObjectNew::SetOriginalDataTypeOption(bool original) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::SetOriginalDataTypeOption");
}
std::string CQDELAdminPointObjectNew::GetWebData(int master) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::GetWebData");
}
void CQDELAdminPointObjectNew::SetWebData(int master, const std::string& data) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::SetWebData");
}
bool CQDELAdminPointObjectNew::IsSetCondition() {
    ENGINE_PENDING("CQDELAdminPointObjectNew::IsSetCondition");
}
void CQDELAdminPointObjectNew::InitializeCategory(int target) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::InitializeCategory");
}
void CQDELAdminPointObjectNew::ChangeCategory2Inside(const LUMCString& label, int master, int disp, int order,
                                                     bool move) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::ChangeCategory2Inside");
}
void CQDELAdminPointObjectNew::ChangeCondition2Inside(const LUMCString& label, int master, int target) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::ChangeCondition2Inside");
}
unsigned short CQDELAdminPointObjectNew::GetType() {
    ENGINE_PENDING("CQDELAdminPointObjectNew::GetType");
}
int CQDELAdminPointObjectNew::GetDispray(PtrList* columns, int create) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::GetDispray");
}
int CQDELAdminPointObjectNew::CreateDisplayObject() {
    ENGINE_PENDING("CQDELAdminPointObjectNew::CreateDisplayObject");
}
int CQDELAdminPointObjectNew::CheckDispColOb(CQDELDisprayColObjectNew* column) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::CheckDispColOb");
}
int CQDELAdminPointObjectNew::GetCategoryInfo(long limit, IdList* order, PtrList* labels, int reload, int mode,
                                              LUMCString& key, unsigned long option) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::GetCategoryInfo");
}
int CQDELAdminPointObjectNew::GetCategoryInfo(IdList* order, PtrList* labels, int reload, int mode, LUMCString& key,
                                              unsigned long option) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::GetCategoryInfo");
}
int CQDELAdminPointObjectNew::GetCondInfo(long limit, IdList* ids, WordList* flags, PtrList* labels, int reload,
                                          int mode, LUMCString& key, unsigned long option) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::GetCondInfo");
}
int CQDELAdminPointObjectNew::GetCondInfo(IdList* ids, WordList* flags, PtrList* labels, int reload, int mode,
                                          LUMCString& key, unsigned long option) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::GetCondInfo");
}
void CQDELAdminPointObjectNew::CopyToCond() {
    ENGINE_PENDING("CQDELAdminPointObjectNew::CopyToCond");
}
int CQDELAdminPointObjectNew::SetCategoryInfo(CDWordArray& places) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::SetCategoryInfo");
}
int CQDELAdminPointObjectNew::SetCategoryInfo(IdList& places) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::SetCategoryInfo");
}
void CQDELAdminPointObjectNew::SetCondInfo(CWordArray& flags) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::SetCondInfo");
}
void CQDELAdminPointObjectNew::SetCondInfo(WordList& flags) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::SetCondInfo");
}
int CQDELAdminPointObjectNew::GetDefaultRecordDate(int* year, int* month, int* day) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::GetDefaultRecordDate");
}
void CQDELAdminPointObjectNew::SetRecordDate(int year, int month, int day) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::SetRecordDate");
}
int CQDELAdminPointObjectNew::GetSortAuto() {
    ENGINE_PENDING("CQDELAdminPointObjectNew::GetSortAuto");
}
int CQDELAdminPointObjectNew::GetRecordDate(int* year, int* month, int* day, int useDefault) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::GetRecordDate");
}
int CQDELAdminPointObjectNew::GetIsRecordDate() {
    ENGINE_PENDING("CQDELAdminPointObjectNew::GetIsRecordDate");
}
int CQDELAdminPointObjectNew::GetCondTrueFalse() {
    ENGINE_PENDING("CQDELAdminPointObjectNew::GetCondTrueFalse");
}
void CQDELAdminPointObjectNew::SetCondTrueFalse(int value) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::SetCondTrueFalse");
}
int CQDELAdminPointObjectNew::GetCondInfo(CDWordArray* ids, CWordArray* flags, CPtrArray* labels, int reload, int mode,
                                          CString& key, unsigned long option) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::GetCondInfo");
}
int CQDELAdminPointObjectNew::Initialize(CZovEdizSession* session, CZovEdizDoc* document) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::Initialize");
}
int CQDELAdminPointObjectNew::CheckDispColArray(PtrList* columns) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::CheckDispColArray");
}
int CQDELAdminPointObjectNew::GetDispray(CPtrArray* columns, int create) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::GetDispray");
}
// Non-virtual, but the display columns' label fetch links against them.
int CQDELAdminPointObjectNew::GetCategoryInfo(IdList* ids, IdList* order, int reload, int mode, LUMCString& key,
                                              unsigned long option) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::GetCategoryInfo");
}
int CQDELAdminPointObjectNew::GetCategoryInfo(long limit, IdList* ids, IdList* order, int reload, int mode,
                                              LUMCString& key, unsigned long option) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::GetCategoryInfo");
}
