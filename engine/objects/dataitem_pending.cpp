// Virtual operations of the data item still to be built, so that its vtable links.
#include "engine/pending.h"
#include "objects/datadetailobject.h"
#include "objects/dataitem.h"

std::string CQDELDataDetailObjectNew::GetExpression() {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetExpression");
}
void CQDELDataDetailObjectNew::GetDataItemListForExp(std::vector<std::string>*, std::vector<std::string>*) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetDataItemListForExp");
}
int CQDELDataDetailObjectNew::SetExpression(const std::string&) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::SetExpression");
}
bool CQDELDataDetailObjectNew::GetRequiredCondFlag() {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetRequiredCondFlag");
}
void CQDELDataDetailObjectNew::SetRequiredCondFlag(bool) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::SetRequiredCondFlag");
}
bool CQDELDataDetailObjectNew::CanUseRounding() {
    ENGINE_PENDING("CQDELDataDetailObjectNew::CanUseRounding");
}
int CQDELDataDetailObjectNew::GetRounding() {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetRounding");
}
void CQDELDataDetailObjectNew::SetRounding(int) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::SetRounding");
}
std::string CQDELDataDetailObjectNew::GetWebData() {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetWebData");
}
void CQDELDataDetailObjectNew::SetWebData(const std::string&) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::SetWebData");
}
void CQDELDataDetailObjectNew::GetNamePlus(std::string*) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetNamePlus");
}
int CQDELDataDetailObjectNew::GetCondTrueFalse() {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetCondTrueFalse");
}
void CQDELDataDetailObjectNew::SetCondTrueFalse(int) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::SetCondTrueFalse");
}
unsigned int CQDELDataDetailObjectNew::GetGroupId() {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetGroupId");
}
void CQDELDataDetailObjectNew::SetConditionType(int, int, int, int) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::SetConditionType");
}
void CQDELDataDetailObjectNew::SetDataDetail(unsigned short, CString&, unsigned short, CString&, unsigned short) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::SetDataDetail");
}
void CQDELDataDetailObjectNew::SetDataDetail(unsigned short&, CStringArray&) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::SetDataDetail");
}
void CQDELDataDetailObjectNew::SetDataDetail(unsigned short, LUMCString&, unsigned short, LUMCString&, unsigned short) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::SetDataDetail");
}
void CQDELDataDetailObjectNew::SetDataDetail(unsigned short&, StringArray&) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::SetDataDetail");
}
unsigned short CQDELDataDetailObjectNew::GetForm() {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetForm");
}
void CQDELDataDetailObjectNew::GetORForm(int*, int*, int*) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetORForm");
}
unsigned short CQDELDataDetailObjectNew::GetDataTypeOriginal() {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetDataTypeOriginal");
}
unsigned short CQDELDataDetailObjectNew::GetPosition() {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetPosition");
}
unsigned short CQDELDataDetailObjectNew::GetPlace() {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetPlace");
}
int CQDELDataDetailObjectNew::GetIsRecordDate() {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetIsRecordDate");
}
void CQDELDataDetailObjectNew::SetRecordDate(int, int, int) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::SetRecordDate");
}
int CQDELDataDetailObjectNew::GetRecordDate(int*, int*, int*, int) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetRecordDate");
}
void CQDELDataDetailObjectNew::GetSortInformation(unsigned short*, unsigned short*, unsigned short*) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetSortInformation");
}
unsigned long CQDELDataDetailObjectNew::GetWidth() {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetWidth");
}
int CQDELDataDetailObjectNew::GetComma() {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetComma");
}
void CQDELDataDetailObjectNew::GetAccuracy(unsigned short*, unsigned short*, unsigned short*) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetAccuracy");
}
int CQDELDataDetailObjectNew::GetIntoMode() {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetIntoMode");
}
int CQDELDataDetailObjectNew::GetDefaultRecordDate(int*, int*, int*) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetDefaultRecordDate");
}
void CQDELDataDetailObjectNew::SetSortInformation(unsigned short, unsigned short, unsigned short) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::SetSortInformation");
}
void CQDELDataDetailObjectNew::SetForm(unsigned short) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::SetForm");
}
void CQDELDataDetailObjectNew::SetORFrom(int, int, int) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::SetORFrom");
}
void CQDELDataDetailObjectNew::SetComma(int) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::SetComma");
}
void CQDELDataDetailObjectNew::SetWidth(unsigned long) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::SetWidth");
}
void CQDELDataDetailObjectNew::SetIntoMode(int) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::SetIntoMode");
}
void CQDELDataDetailObjectNew::SetAccuracy(unsigned short, unsigned short, unsigned short) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::SetAccuracy");
}
LUMCString CQDELDataDetailObjectNew::GetHead() {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetHead");
}
void CQDELDataDetailObjectNew::SetHead(CString) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::SetHead");
}
void CQDELDataDetailObjectNew::SetHead(LUMCString) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::SetHead");
}
int CQDELDataDetailObjectNew::GetConditionType(int*, int*, int*, int*) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetConditionType");
}
int CQDELDataDetailObjectNew::GetDataDetail(unsigned short&, CString&, unsigned short&, CString&, unsigned short&) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetDataDetail");
}
int CQDELDataDetailObjectNew::GetDataDetail(unsigned short&, LUMCString&, unsigned short&, LUMCString&,
                                            unsigned short&) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetDataDetail");
}
unsigned short CQDELDataDetailObjectNew::GetCharDataKind() {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetCharDataKind");
}
int CQDELDataDetailObjectNew::GetCharDataString(StringArray*) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetCharDataString");
}
int CQDELDataDetailObjectNew::GetConditionTypeHaving(int*, int*, int*, int*, int*) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetConditionTypeHaving");
}
void CQDELDataDetailObjectNew::SetConditionTypeHaving(int, int, int, int, int) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::SetConditionTypeHaving");
}
int CQDELDataDetailObjectNew::GetDataDetailHaving(unsigned short&, LUMCString&, unsigned short&, LUMCString&,
                                                  unsigned short&) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetDataDetailHaving");
}
int CQDELDataDetailObjectNew::GetDataDetailHaving(unsigned short*, PointerArray*) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetDataDetailHaving");
}
void CQDELDataDetailObjectNew::SetDataDetailHaving(unsigned short, LUMCString&, unsigned short, LUMCString&,
                                                   unsigned short) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::SetDataDetailHaving");
}
void CQDELDataDetailObjectNew::SetDataDetailHaving(unsigned short&, StringArray&) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::SetDataDetailHaving");
}
unsigned short CQDELDataDetailObjectNew::GetCharDataKindHaving() {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetCharDataKindHaving");
}
int CQDELDataDetailObjectNew::GetCharDataStringHaving(StringArray*) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetCharDataStringHaving");
}
void CQDELDataDetailObjectNew::SetIsHaving(int) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::SetIsHaving");
}
void CQDELDataDetailObjectNew::GetPTID(CString*) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetPTID");
}
void CQDELDataDetailObjectNew::GetPTID(LUMCString*) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetPTID");
}
void CQDELDataDetailObjectNew::GetTID(CString&) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetTID");
}
void CQDELDataDetailObjectNew::GetTID(LUMCString&) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetTID");
}
void CQDELDataDetailObjectNew::GetID(CString&) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetID");
}
void CQDELDataDetailObjectNew::GetID(LUMCString&) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetID");
}
void CQDELDataDetailObjectNew::GetFootStringHaving(LUMCString*, int) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetFootStringHaving");
}
void CQDELDataDetailObjectNew::GetRankInfo(int*, int*, int*, int*) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetRankInfo");
}
void CQDELDataDetailObjectNew::GetDiffOption(int*) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetDiffOption");
}
void CQDELDataDetailObjectNew::SetRankInfo(int, int, int, int) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::SetRankInfo");
}
void CQDELDataDetailObjectNew::SetDiffOption(int) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::SetDiffOption");
}
unsigned short CQDELDataDetailObjectNew::GetDetailSortType() {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetDetailSortType");
}
void CQDELDataDetailObjectNew::SetDetailSortType(unsigned short) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::SetDetailSortType");
}
int CQDELDataDetailObjectNew::GetExistFlag() {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetExistFlag");
}
int CQDELDataDetailObjectNew::GetIsCompPrev() {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetIsCompPrev");
}
void CQDELDataDetailObjectNew::SetIsCompPrev(int) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::SetIsCompPrev");
}
void CQDELDataDetailObjectNew::GetPrevAggInfo(int*, int*, int*, int*) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetPrevAggInfo");
}
void CQDELDataDetailObjectNew::SetPrevAggInfo(int, int, int, int) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::SetPrevAggInfo");
}
void CQDELDataDetailObjectNew::GetUseReadCondFile(int&) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetUseReadCondFile");
}
void CQDELDataDetailObjectNew::SetUseReadCondFile(int) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::SetUseReadCondFile");
}
int CQDELDataDetailObjectNew::GetDataDetailHaving(unsigned short&, CString&, unsigned short&, CString&,
                                                  unsigned short&) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetDataDetailHaving");
}
void CQDELDataDetailObjectNew::SetDataDetailHaving(unsigned short, CString&, unsigned short, CString&, unsigned short) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::SetDataDetailHaving");
}
void CQDELDataDetailObjectNew::SetDataDetailHaving(unsigned short&, CStringArray&) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::SetDataDetailHaving");
}
void CQDELDataDetailObjectNew::GetItemname(std::string*) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetItemname");
}
void CQDELDataDetailObjectNew::GetTablename(std::string*) {
    ENGINE_PENDING("CQDELDataDetailObjectNew::GetTablename");
}
bool CQDELDataDetailObjectNew::CheckAggMethod() {
    ENGINE_PENDING("CQDELDataDetailObjectNew::CheckAggMethod");
}
CString CQDELDataDetailObjectNew::mfc_GetHead() {
    ENGINE_PENDING("CQDELDataDetailObjectNew::mfc_GetHead");
}
