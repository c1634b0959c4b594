// The virtual operations of CQDELAdminPointObjectNew that are still to come: each names itself and ends the process.
#include "engine/pending.h"
#include "objects/adminpoint.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

// No return statement follows, because the macro does not come back. A body that does come back
// has to return a value on every path, since running off the end of a non-void function is
// undefined.
bool CQDELAdminPointObjectNew::CanUseDisplayTotalLabelOption(int master) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::CanUseDisplayTotalLabelOption");
}
bool CQDELAdminPointObjectNew::GetDisplayTotalLabelOption(int master) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::GetDisplayTotalLabelOption");
}
// A body given to one of these methods elsewhere has to replace the one here: two definitions of
// the same member function do not link.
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
// The literal is plain text that the compiler does not compare with the method, so a renaming has
// to change both.
std::string CQDELAdminPointObjectNew::GetWebData(int master) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::GetWebData");
}
void CQDELAdminPointObjectNew::SetWebData(int master, const std::string& data) {
    ENGINE_PENDING("CQDELAdminPointObjectNew::SetWebData");
}
