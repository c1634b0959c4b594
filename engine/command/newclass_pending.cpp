// The command-object base's virtual operations, so that every command object's vtable links, and the
// process-wide key counter. The counter starts at 0 when the library is loaded; the first object
// constructed takes key 1.
#include "command/newclass.h"
#include "engine/pending.h"

// Gives the command-object base one out-of-line body for each operation listed here, plus the
// single definition of its static counter. Each body does one thing: it hands its own qualified
// name to ENGINE_PENDING. None has a return statement of its own, so what a caller of a
// value-returning operation gets rests on that macro. Overloads pass the same text, so the name
// alone does not tell the MFC form from the TextList form. Concrete command objects such as
// CQDEFSelCommand override the operations they answer themselves.
uint32_t CQDEZNewClass::m_aggcount = 0;

// Runs after the derived destructor's body. CQDEFSelCommand's destructor still calls GetSession()
// to release its aggregation block, so the session pointer has to stay readable until control
// arrives here.
CQDEZNewClass::~CQDEZNewClass() {
    ENGINE_PENDING("CQDEZNewClass::~CQDEZNewClass");
}
// CQDEFSelCommand replaces this with the real entry into its SELECT generation, where a null
// status, session or page answers 0.
int CQDEZNewClass::Open(int*, CZovEdizSession*, CZovEdizDocPageNew*) {
    ENGINE_PENDING("CQDEZNewClass::Open");
}
long CQDEZNewClass::GetNumCate(COLTYPE, unsigned int) {
    ENGINE_PENDING("CQDEZNewClass::GetNumCate");
}
unsigned int CQDEZNewClass::GetTextCate(COLTYPE, unsigned int, unsigned int, LUMCString*) {
    ENGINE_PENDING("CQDEZNewClass::GetTextCate");
}
unsigned int CQDEZNewClass::GetNthFld(COLTYPE) {
    ENGINE_PENDING("CQDEZNewClass::GetNthFld");
}
int CQDEZNewClass::GetFnumber(CQDETBLServer*, int, long*) {
    ENGINE_PENDING("CQDEZNewClass::GetFnumber");
}
// In CQDEFSelCommand the override only copies out lists and text that an earlier Open made, so
// there the order is Open first, then this call.
int CQDEZNewClass::MakeSelectCommand(TextList*, TextList*, LUMCString*, int, int) {
    ENGINE_PENDING("CQDEZNewClass::MakeSelectCommand");
}
int CQDEZNewClass::MakeSelectCommandForMerge(TextList*, TextList*, LUMCString*, int) {
    ENGINE_PENDING("CQDEZNewClass::MakeSelectCommandForMerge");
}
// The const belongs to the signature: an override that drops it declares a new function, and calls
// through the base still land here.
long CQDEZNewClass::GetInRecNumber() const {
    ENGINE_PENDING("CQDEZNewClass::GetInRecNumber");
}
unsigned int CQDEZNewClass::GetNumHeadPtn() const {
    ENGINE_PENDING("CQDEZNewClass::GetNumHeadPtn");
}
unsigned int CQDEZNewClass::GetIdHeadCate(long, long) {
    ENGINE_PENDING("CQDEZNewClass::GetIdHeadCate");
}
void CQDEZNewClass::Close() {
    ENGINE_PENDING("CQDEZNewClass::Close");
}
int CQDEZNewClass::IsOpened() const {
    ENGINE_PENDING("CQDEZNewClass::IsOpened");
}
unsigned int CQDEZNewClass::GetTotalTextCate(COLTYPE, unsigned int, unsigned int, LUMCString*) {
    ENGINE_PENDING("CQDEZNewClass::GetTotalTextCate");
}
int CQDEZNewClass::SetResultColInfo(CStringArray&, CStringArray&) {
    ENGINE_PENDING("CQDEZNewClass::SetResultColInfo");
}
// Overloaded with the CStringArray form above. A derived class that declares just one of the two
// hides the other unless it adds a using-declaration.
int CQDEZNewClass::SetResultColInfo(TextList&, TextList&) {
    ENGINE_PENDING("CQDEZNewClass::SetResultColInfo");
}
LUMCString CQDEZNewClass::GetSelectCommand() {
    ENGINE_PENDING("CQDEZNewClass::GetSelectCommand");
}
void CQDEZNewClass::GetDB(CStringArray*) {
    ENGINE_PENDING("CQDEZNewClass::GetDB");
}
void CQDEZNewClass::GetDB(TextList*) {
    ENGINE_PENDING("CQDEZNewClass::GetDB");
}
void CQDEZNewClass::MakeAggTableName() {
    ENGINE_PENDING("CQDEZNewClass::MakeAggTableName");
}
void CQDEZNewClass::GetAggTableName(CString*) {
    ENGINE_PENDING("CQDEZNewClass::GetAggTableName");
}
void CQDEZNewClass::GetAggTableName(LUMCString*) {
    ENGINE_PENDING("CQDEZNewClass::GetAggTableName");
}
void CQDEZNewClass::SetAggTableName(const CString&) {
    ENGINE_PENDING("CQDEZNewClass::SetAggTableName");
}
void CQDEZNewClass::SetAggTableName(const LUMCString&) {
    ENGINE_PENDING("CQDEZNewClass::SetAggTableName");
}
int CQDEZNewClass::GetDrillFld(COLTYPE, int, CString*) {
    ENGINE_PENDING("CQDEZNewClass::GetDrillFld");
}
int CQDEZNewClass::GetDrillFld(COLTYPE, int, LUMCString*) {
    ENGINE_PENDING("CQDEZNewClass::GetDrillFld");
}
int CQDEZNewClass::GetDrillLvl(COLTYPE, int, int*) {
    ENGINE_PENDING("CQDEZNewClass::GetDrillLvl");
}
CQDEICommand* CQDEZNewClass::GetCommandPtr() {
    ENGINE_PENDING("CQDEZNewClass::GetCommandPtr");
}
// The nested list type needs its class prefix in the return type, because that is read before the
// compiler enters the class scope. Parameter lists such as GetColumnNames(TextList*) do without
// it.
CQDEZNewClass::PointerList* CQDEZNewClass::GetHeadInfo() {
    ENGINE_PENDING("CQDEZNewClass::GetHeadInfo");
}
CQDEZNewClass::NumberList* CQDEZNewClass::GetSuppInfo() {
    ENGINE_PENDING("CQDEZNewClass::GetSuppInfo");
}
unsigned int CQDEZNewClass::GetKeyId() {
    ENGINE_PENDING("CQDEZNewClass::GetKeyId");
}
void CQDEZNewClass::GetHeadForEssbase(CStringArray*, CStringArray*) {
    ENGINE_PENDING("CQDEZNewClass::GetHeadForEssbase");
}
void CQDEZNewClass::GetHeadForEssbase(TextList*, TextList*) {
    ENGINE_PENDING("CQDEZNewClass::GetHeadForEssbase");
}
LUMCString CQDEZNewClass::GetSelectCommandForChartLoomix() {
    ENGINE_PENDING("CQDEZNewClass::GetSelectCommandForChartLoomix");
}
void CQDEZNewClass::GetParentTableArray(CStringArray*) {
    ENGINE_PENDING("CQDEZNewClass::GetParentTableArray");
}
void CQDEZNewClass::GetParentTableArray(TextList*) {
    ENGINE_PENDING("CQDEZNewClass::GetParentTableArray");
}
int CQDEZNewClass::GetColPath(COLTYPE, int, CString*) {
    ENGINE_PENDING("CQDEZNewClass::GetColPath");
}
int CQDEZNewClass::GetColPath(COLTYPE, int, LUMCString*) {
    ENGINE_PENDING("CQDEZNewClass::GetColPath");
}
void* CQDEZNewClass::GetCmdPtr() {
    ENGINE_PENDING("CQDEZNewClass::GetCmdPtr");
}
void CQDEZNewClass::GetMergeTableList(TextList*) {
    ENGINE_PENDING("CQDEZNewClass::GetMergeTableList");
}
// CQDEFSelCommand calls this in Open before it makes its SELECT, and later reads the session back
// through GetSession() when it clears or is destroyed.
void CQDEZNewClass::SetSession(CZovEdizSession*) {
    ENGINE_PENDING("CQDEZNewClass::SetSession");
}
CZovEdizSession* CQDEZNewClass::GetSession() {
    ENGINE_PENDING("CQDEZNewClass::GetSession");
}
// The parameter is a non-const reference, so callers need a named LUMCString; a temporary or a
// literal does not bind.
void CQDEZNewClass::SetTotalString(LUMCString&) {
    ENGINE_PENDING("CQDEZNewClass::SetTotalString");
}
void CQDEZNewClass::SetSubTotalString(LUMCString&) {
    ENGINE_PENDING("CQDEZNewClass::SetSubTotalString");
}
LUMCString CQDEZNewClass::GetTotalString() {
    ENGINE_PENDING("CQDEZNewClass::GetTotalString");
}
LUMCString CQDEZNewClass::GetSubTotalString() {
    ENGINE_PENDING("CQDEZNewClass::GetSubTotalString");
}
LUMCString CQDEZNewClass::GetSelectCommandForMart() {
    ENGINE_PENDING("CQDEZNewClass::GetSelectCommandForMart");
}
LUMCString CQDEZNewClass::GetFromSchemaForMart() {
    ENGINE_PENDING("CQDEZNewClass::GetFromSchemaForMart");
}
// Taken by value, unlike the two label setters, so a plain literal converts at the call.
void CQDEZNewClass::SetFivtString(LUMCString) {
    ENGINE_PENDING("CQDEZNewClass::SetFivtString");
}
LUMCString CQDEZNewClass::GetSelectCommandForFlowInspector() {
    ENGINE_PENDING("CQDEZNewClass::GetSelectCommandForFlowInspector");
}
void CQDEZNewClass::GetColumnNames(TextList*) {
    ENGINE_PENDING("CQDEZNewClass::GetColumnNames");
}
int CQDEZNewClass::MakeCategoryInfo(CZovEdizDocPageNew*) {
    ENGINE_PENDING("CQDEZNewClass::MakeCategoryInfo");
}
