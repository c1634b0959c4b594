// The aggregation command object's run of a page and its result accessors, still to come; the bodies
// stand so that its vtable links.
#include "command/aggcommand.h"
#include "engine/pending.h"

// Every body here hands its own qualified name, as a string literal, to ENGINE_PENDING and does
// nothing else: no argument is read, no member is touched and no method calls another. The
// parameters are left unnamed because nothing uses them. The same macro serves void, integer,
// pointer and LUMCString results, and no body has a return of its own, so the non-void ones depend
// on control not coming back out of the macro. Running off the end of such a function is undefined
// behaviour in C++.
int CQDESAggCommand::Open(int*, CZovEdizSession*, CZovEdizDocPageNew*) {
    ENGINE_PENDING("CQDESAggCommand::Open");
}
long CQDESAggCommand::GetNumCate(COLTYPE, unsigned int) {
    ENGINE_PENDING("CQDESAggCommand::GetNumCate");
}
unsigned int CQDESAggCommand::GetTextCate(COLTYPE, unsigned int, unsigned int, LUMCString*) {
    ENGINE_PENDING("CQDESAggCommand::GetTextCate");
}
unsigned int CQDESAggCommand::GetNthFld(COLTYPE) {
    ENGINE_PENDING("CQDESAggCommand::GetNthFld");
}
int CQDESAggCommand::GetFnumber(CQDETBLServer*, int, long*) {
    ENGINE_PENDING("CQDESAggCommand::GetFnumber");
}
int CQDESAggCommand::MakeSelectCommand(TextList*, TextList*, LUMCString*, int, int) {
    ENGINE_PENDING("CQDESAggCommand::MakeSelectCommand");
}
int CQDESAggCommand::MakeSelectCommandForMerge(TextList*, TextList*, LUMCString*, int) {
    ENGINE_PENDING("CQDESAggCommand::MakeSelectCommandForMerge");
}
// The const belongs to the signature: without it this would define a different function and no
// longer match a const declaration in the class.
unsigned int CQDESAggCommand::GetNumHeadPtn() const {
    ENGINE_PENDING("CQDESAggCommand::GetNumHeadPtn");
}
unsigned int CQDESAggCommand::GetIdHeadCate(long, long) {
    ENGINE_PENDING("CQDESAggCommand::GetIdHeadCate");
}
unsigned int CQDESAggCommand::GetTotalTextCate(COLTYPE, unsigned int, unsigned int, LUMCString*) {
    ENGINE_PENDING("CQDESAggCommand::GetTotalTextCate");
}
// Both SetResultColInfo overloads pass the same string, so that text alone cannot tell which one
// was reached.
int CQDESAggCommand::SetResultColInfo(CStringArray&, CStringArray&) {
    ENGINE_PENDING("CQDESAggCommand::SetResultColInfo");
}
int CQDESAggCommand::SetResultColInfo(TextList&, TextList&) {
    ENGINE_PENDING("CQDESAggCommand::SetResultColInfo");
}
void CQDESAggCommand::GetDB(CStringArray*) {
    ENGINE_PENDING("CQDESAggCommand::GetDB");
}
void CQDESAggCommand::GetDB(TextList*) {
    ENGINE_PENDING("CQDESAggCommand::GetDB");
}
// The overloads differ only in the type of the last pointer, so a bare nullptr there, as in
// GetDrillFld(t, 0, nullptr), is ambiguous. CString and LUMCString must also stay distinct types,
// or the pair becomes a redefinition.
int CQDESAggCommand::GetDrillFld(COLTYPE, int, CString*) {
    ENGINE_PENDING("CQDESAggCommand::GetDrillFld");
}
int CQDESAggCommand::GetDrillFld(COLTYPE, int, LUMCString*) {
    ENGINE_PENDING("CQDESAggCommand::GetDrillFld");
}
int CQDESAggCommand::GetDrillLvl(COLTYPE, int, int*) {
    ENGINE_PENDING("CQDESAggCommand::GetDrillLvl");
}
CQDEICommand* CQDESAggCommand::GetCommandPtr() {
    ENGINE_PENDING("CQDESAggCommand::GetCommandPtr");
}
CQDESAggCommand::PointerList* CQDESAggCommand::GetHeadInfo() {
    ENGINE_PENDING("CQDESAggCommand::GetHeadInfo");
}
// The return type is written before the class scope is entered, so NumberList needs its qualifier
// here. The overload that takes a NumberList* can leave it out, since parameters are looked up
// inside the class.
CQDESAggCommand::NumberList* CQDESAggCommand::GetSuppInfo() {
    ENGINE_PENDING("CQDESAggCommand::GetSuppInfo");
}
void CQDESAggCommand::GetHeadForEssbase(CStringArray*, CStringArray*) {
    ENGINE_PENDING("CQDESAggCommand::GetHeadForEssbase");
}
void CQDESAggCommand::GetHeadForEssbase(TextList*, TextList*) {
    ENGINE_PENDING("CQDESAggCommand::GetHeadForEssbase");
}
// The result is an object returned by value, so a normal exit without a return would leave the
// caller using and destroying a string that was never constructed.
LUMCString CQDESAggCommand::GetSelectCommandForChartLoomix() {
    ENGINE_PENDING("CQDESAggCommand::GetSelectCommandForChartLoomix");
}
void CQDESAggCommand::GetParentTableArray(CStringArray*) {
    ENGINE_PENDING("CQDESAggCommand::GetParentTableArray");
}
void CQDESAggCommand::GetParentTableArray(TextList*) {
    ENGINE_PENDING("CQDESAggCommand::GetParentTableArray");
}
int CQDESAggCommand::GetColPath(COLTYPE, int, CString*) {
    ENGINE_PENDING("CQDESAggCommand::GetColPath");
}
int CQDESAggCommand::GetColPath(COLTYPE, int, LUMCString*) {
    ENGINE_PENDING("CQDESAggCommand::GetColPath");
}
void* CQDESAggCommand::GetCmdPtr() {
    ENGINE_PENDING("CQDESAggCommand::GetCmdPtr");
}
LUMCString CQDESAggCommand::GetSelectCommandForFlowInspector() {
    ENGINE_PENDING("CQDESAggCommand::GetSelectCommandForFlowInspector");
}
void CQDESAggCommand::GetColumnNames(TextList*) {
    ENGINE_PENDING("CQDESAggCommand::GetColumnNames");
}
int CQDESAggCommand::MakeCategoryInfo(CZovEdizDocPageNew*) {
    ENGINE_PENDING("CQDESAggCommand::MakeCategoryInfo");
}
// This form differs from the one without parameters by its argument, not its void result, because
// C++ does not overload on return type alone.
void CQDESAggCommand::GetSuppInfo(CUIntArray*) {
    ENGINE_PENDING("CQDESAggCommand::GetSuppInfo");
}
void CQDESAggCommand::GetSuppInfo(NumberList*) {
    ENGINE_PENDING("CQDESAggCommand::GetSuppInfo");
}
