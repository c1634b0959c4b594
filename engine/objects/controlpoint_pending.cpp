// The virtual operations of CControlPoint that are still to come: each names itself and ends the process.
#include "engine/pending.h"
#include "lumvw.h"
#include "objects/controlpoint.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

CControlPoint::~CControlPoint() {
    ENGINE_PENDING("CControlPoint::~CControlPoint");
}
void CControlPoint::Serialize2(std::fstream* stream, short mode) {
    ENGINE_PENDING("CControlPoint::Serialize2");
}
void CControlPoint::GetCategory2(int master, int locate, int order, LUMCString* out) {
    ENGINE_PENDING("CControlPoint::GetCategory2");
}
void CControlPoint::GetRouteHeading(TextList* headings) {
    ENGINE_PENDING("CControlPoint::GetRouteHeading");
}
void CControlPoint::GetAvailableTimeInfo(std::vector<std::string>* data, std::vector<std::string>* groups) {
    ENGINE_PENDING("CControlPoint::GetAvailableTimeInfo");
}
void CControlPoint::GetOldestTime(int index, int* year, int* month, int* day) {
    ENGINE_PENDING("CControlPoint::GetOldestTime");
}
void CControlPoint::GetLatestTime(int index, int* year, int* month, int* day) {
    ENGINE_PENDING("CControlPoint::GetLatestTime");
}
bool CControlPoint::CanUseDisplayTotalLabelOption(int master) {
    ENGINE_PENDING("CControlPoint::CanUseDisplayTotalLabelOption");
}
bool CControlPoint::GetDisplayTotalLabelOption(int master) {
    ENGINE_PENDING("CControlPoint::GetDisplayTotalLabelOption");
}
void CControlPoint::SetDisplayTotalLabelOption(int master, bool display) {
    ENGINE_PENDING("CControlPoint::SetDisplayTotalLabelOption");
}
bool CControlPoint::IsNumType(int master) {
    ENGINE_PENDING("CControlPoint::IsNumType");
}
bool CControlPoint::GetRequiredCondFlag() {
    ENGINE_PENDING("CControlPoint::GetRequiredCondFlag");
}
void CControlPoint::SetRequiredCondFlag(bool required) {
    ENGINE_PENDING("CControlPoint::SetRequiredCondFlag");
}
bool CControlPoint::CanUseOriginalDataTypeOption() {
    ENGINE_PENDING("CControlPoint::CanUseOriginalDataTypeOption");
}
bool CControlPoint::GetOriginalDataTypeOption() {
    ENGINE_PENDING("CControlPoint::GetOriginalDataTypeOption");
}
void CControlPoint::SetOriginalDataTypeOption(bool original) {
    ENGINE_PENDING("CControlPoint::SetOriginalDataTypeOption");
}
std::string CControlPoint::GetWebData(int master) {
    ENGINE_PENDING("CControlPoint::GetWebData");
}
void CControlPoint::SetWebData(int master, const std::string& data) {
    ENGINE_PENDING("CControlPoint::SetWebData");
}
void CControlPoint::SetCondition(const char* condition, int kind) {
    ENGINE_PENDING("CControlPoint::SetCondition");
}
bool CControlPoint::IsSetCondition() {
    ENGINE_PENDING("CControlPoint::IsSetCondition");
}
LUMCString CControlPoint::GetHead() {
    ENGINE_PENDING("CControlPoint::GetHead");
}
void CControlPoint::InitializeCategory(int target) {
    ENGINE_PENDING("CControlPoint::InitializeCategory");
}
void CControlPoint::ChangeCategory2Inside(const LUMCString& label, int master, int disp, int order, bool move) {
    ENGINE_PENDING("CControlPoint::ChangeCategory2Inside");
}
void CControlPoint::ChangeCondition2Inside(const LUMCString& label, int master, int target) {
    ENGINE_PENDING("CControlPoint::ChangeCondition2Inside");
}
unsigned short CControlPoint::GetType() {
    ENGINE_PENDING("CControlPoint::GetType");
}
std::uint32_t CControlPoint::GetDicType() {
    ENGINE_PENDING("CControlPoint::GetDicType");
}
void CControlPoint::GetCondPos(WordList* flags) {
    ENGINE_PENDING("CControlPoint::GetCondPos");
}
void CControlPoint::GetCatePos(IdList* places) {
    ENGINE_PENDING("CControlPoint::GetCatePos");
}
int CControlPoint::GetDispray(PtrList* columns, int create) {
    ENGINE_PENDING("CControlPoint::GetDispray");
}
int CControlPoint::CreateDisplayObject() {
    ENGINE_PENDING("CControlPoint::CreateDisplayObject");
}
int CControlPoint::CheckDispColOb(CQDELDisprayColObjectNew* column) {
    ENGINE_PENDING("CControlPoint::CheckDispColOb");
}
void CControlPoint::ResetCateID() {
    ENGINE_PENDING("CControlPoint::ResetCateID");
}
int CControlPoint::GetCategoryInfo(CDWordArray* ids, PtrList* labels, int reload, int mode, CString& key,
                                   unsigned long option) {
    ENGINE_PENDING("CControlPoint::GetCategoryInfo");
}
int CControlPoint::GetCategoryInfo(long limit, IdList* order, PtrList* labels, int reload, int mode, LUMCString& key,
                                   unsigned long option) {
    ENGINE_PENDING("CControlPoint::GetCategoryInfo");
}
int CControlPoint::GetCategoryInfo(IdList* order, PtrList* labels, int reload, int mode, LUMCString& key,
                                   unsigned long option) {
    ENGINE_PENDING("CControlPoint::GetCategoryInfo");
}
int CControlPoint::GetCondInfo(CDWordArray* ids, CWordArray* flags, PtrList* labels, int reload, int mode, CString& key,
                               unsigned long option) {
    ENGINE_PENDING("CControlPoint::GetCondInfo");
}
int CControlPoint::GetCondInfo(long limit, IdList* ids, WordList* flags, PtrList* labels, int reload, int mode,
                               LUMCString& key, unsigned long option) {
    ENGINE_PENDING("CControlPoint::GetCondInfo");
}
int CControlPoint::GetCondInfo(IdList* ids, WordList* flags, PtrList* labels, int reload, int mode, LUMCString& key,
                               unsigned long option) {
    ENGINE_PENDING("CControlPoint::GetCondInfo");
}
std::uint32_t CControlPoint::GetCateIDNum() {
    ENGINE_PENDING("CControlPoint::GetCateIDNum");
}
void CControlPoint::CopyToCond() {
    ENGINE_PENDING("CControlPoint::CopyToCond");
}
int CControlPoint::SetCategoryInfo(CDWordArray& places) {
    ENGINE_PENDING("CControlPoint::SetCategoryInfo");
}
int CControlPoint::SetCategoryInfo(IdList& places) {
    ENGINE_PENDING("CControlPoint::SetCategoryInfo");
}
void CControlPoint::SetCondInfo(CWordArray& flags) {
    ENGINE_PENDING("CControlPoint::SetCondInfo");
}
void CControlPoint::SetCondInfo(WordList& flags) {
    ENGINE_PENDING("CControlPoint::SetCondInfo");
}
void CControlPoint::SetAllFlagAgg(int flag) {
    ENGINE_PENDING("CControlPoint::SetAllFlagAgg");
}
void CControlPoint::SetAllFlagCond(int flag) {
    ENGINE_PENDING("CControlPoint::SetAllFlagCond");
}
void CControlPoint::SetDateAgg(DICDateInfo from, DICDateInfo to) {
    ENGINE_PENDING("CControlPoint::SetDateAgg");
}
void CControlPoint::SetDateCond(DICDateInfo from, DICDateInfo to) {
    ENGINE_PENDING("CControlPoint::SetDateCond");
}
int CControlPoint::GetUseIndex() {
    ENGINE_PENDING("CControlPoint::GetUseIndex");
}
void CControlPoint::SetUseIndex(int index) {
    ENGINE_PENDING("CControlPoint::SetUseIndex");
}
void CControlPoint::GetCanUseCloseObject(int* status, PtrList* objects) {
    ENGINE_PENDING("CControlPoint::GetCanUseCloseObject");
}
std::uint32_t CControlPoint::GetDataType() {
    ENGINE_PENDING("CControlPoint::GetDataType");
}
int CControlPoint::GetDefaultRecordDate(int* year, int* month, int* day) {
    ENGINE_PENDING("CControlPoint::GetDefaultRecordDate");
}
void CControlPoint::SetRecordDate(int year, int month, int day) {
    ENGINE_PENDING("CControlPoint::SetRecordDate");
}
int CControlPoint::GetSortAuto() {
    ENGINE_PENDING("CControlPoint::GetSortAuto");
}
void CControlPoint::SetSortAuto(int sortAuto) {
    ENGINE_PENDING("CControlPoint::SetSortAuto");
}
int CControlPoint::GetAllFlagAgg() {
    ENGINE_PENDING("CControlPoint::GetAllFlagAgg");
}
int CControlPoint::GetAllFlagCond() {
    ENGINE_PENDING("CControlPoint::GetAllFlagCond");
}
void CControlPoint::GetDateAgg(DICDateInfo* from, DICDateInfo* to, DICDateInfo* relativeFrom, DICDateInfo* relativeTo,
                               int* allFlag, int mode) {
    ENGINE_PENDING("CControlPoint::GetDateAgg");
}
void CControlPoint::GetDateAgg(DICDateInfo* from, DICDateInfo* to) {
    ENGINE_PENDING("CControlPoint::GetDateAgg");
}
void CControlPoint::GetDateCond(DICDateInfo* from, DICDateInfo* to, DICDateInfo* relativeFrom, DICDateInfo* relativeTo,
                                int* allFlag, int mode) {
    ENGINE_PENDING("CControlPoint::GetDateCond");
}
void CControlPoint::GetDateCond(DICDateInfo* from, DICDateInfo* to) {
    ENGINE_PENDING("CControlPoint::GetDateCond");
}
void CControlPoint::SetSession(CZovEdizSession* session) {
    ENGINE_PENDING("CControlPoint::SetSession");
}
CZovEdizSession* CControlPoint::GetSession() {
    ENGINE_PENDING("CControlPoint::GetSession");
}
void CControlPoint::SetDocument(CZovEdizDoc* document) {
    ENGINE_PENDING("CControlPoint::SetDocument");
}
CZovEdizDoc* CControlPoint::GetDocument() {
    ENGINE_PENDING("CControlPoint::GetDocument");
}
int CControlPoint::GetRecordDate(int* year, int* month, int* day, int useDefault) {
    ENGINE_PENDING("CControlPoint::GetRecordDate");
}
int CControlPoint::GetIsRecordDate() {
    ENGINE_PENDING("CControlPoint::GetIsRecordDate");
}
int CControlPoint::GetCloseDate(int* status, DICCloseDateInfo* settings) {
    ENGINE_PENDING("CControlPoint::GetCloseDate");
}
void CControlPoint::SetFixedItem(int fixed) {
    ENGINE_PENDING("CControlPoint::SetFixedItem");
}
std::uint32_t CControlPoint::GetViewPointId() {
    ENGINE_PENDING("CControlPoint::GetViewPointId");
}
int CControlPoint::GetRouteArray(CStringArray* keys, CStringArray* routes) {
    ENGINE_PENDING("CControlPoint::GetRouteArray");
}
int CControlPoint::GetRouteArray(TextList* keys, TextList* routes) {
    ENGINE_PENDING("CControlPoint::GetRouteArray");
}
int CControlPoint::SetRoute(CString& key, CString& route, CString& heading, CString& comment) {
    ENGINE_PENDING("CControlPoint::SetRoute");
}
int CControlPoint::SetRoute(LUMCString& key, LUMCString& route, LUMCString& heading, LUMCString& comment) {
    ENGINE_PENDING("CControlPoint::SetRoute");
}
int CControlPoint::GetRoute(CString& key, CString* route, CString* heading, CString* comment) {
    ENGINE_PENDING("CControlPoint::GetRoute");
}
int CControlPoint::GetRoute(LUMCString& key, LUMCString* route, LUMCString* heading, LUMCString* comment) {
    ENGINE_PENDING("CControlPoint::GetRoute");
}
int CControlPoint::GetIsDispTotal() {
    ENGINE_PENDING("CControlPoint::GetIsDispTotal");
}
void CControlPoint::SetIsDispTotal(int display) {
    ENGINE_PENDING("CControlPoint::SetIsDispTotal");
}
void CControlPoint::SetSoutaiDateAgg(DICDateInfo from, DICDateInfo to) {
    ENGINE_PENDING("CControlPoint::SetSoutaiDateAgg");
}
void CControlPoint::GetSoutaiDateAgg(DICDateInfo* from, DICDateInfo* to) {
    ENGINE_PENDING("CControlPoint::GetSoutaiDateAgg");
}
void CControlPoint::SetSoutaiDateCond(DICDateInfo from, DICDateInfo to) {
    ENGINE_PENDING("CControlPoint::SetSoutaiDateCond");
}
void CControlPoint::GetSoutaiDateCond(DICDateInfo* from, DICDateInfo* to) {
    ENGINE_PENDING("CControlPoint::GetSoutaiDateCond");
}
int CControlPoint::GetExistFlag() {
    ENGINE_PENDING("CControlPoint::GetExistFlag");
}
QDEO_ControlPointInfo* CControlPoint::GetControlPointInfoPtr() {
    ENGINE_PENDING("CControlPoint::GetControlPointInfoPtr");
}
void CControlPoint::CreateControlPointInfo() {
    ENGINE_PENDING("CControlPoint::CreateControlPointInfo");
}
int CControlPoint::GetCondTrueFalse() {
    ENGINE_PENDING("CControlPoint::GetCondTrueFalse");
}
void CControlPoint::SetCondTrueFalse(int value) {
    ENGINE_PENDING("CControlPoint::SetCondTrueFalse");
}
bool CControlPoint::GetIsStartTimeSpecified() {
    ENGINE_PENDING("CControlPoint::GetIsStartTimeSpecified");
}
void CControlPoint::SetIsStartTimeSpecified(bool specified) {
    ENGINE_PENDING("CControlPoint::SetIsStartTimeSpecified");
}
void CControlPoint::GetDefaultCloseTime(DICCloseTimeInfo* closeTime) {
    ENGINE_PENDING("CControlPoint::GetDefaultCloseTime");
}
void CControlPoint::SetDefaultCloseTime(DICCloseTimeInfo closeTime) {
    ENGINE_PENDING("CControlPoint::SetDefaultCloseTime");
}
void CControlPoint::GetCloseTime(DICCloseTimeInfo* closeTime) {
    ENGINE_PENDING("CControlPoint::GetCloseTime");
}
void CControlPoint::SetCloseTime(DICCloseTimeInfo closeTime) {
    ENGINE_PENDING("CControlPoint::SetCloseTime");
}
int CControlPoint::GetIsUseCase() {
    ENGINE_PENDING("CControlPoint::GetIsUseCase");
}
void CControlPoint::SetIsUseCase(int useCase) {
    ENGINE_PENDING("CControlPoint::SetIsUseCase");
}
