// The SELECT command object's virtual operations, so that its vtable links.
#include "command/selcommand.h"
#include "engine/pending.h"

// Gives a set of CQDEFSelCommand members, the destructor among them, a body that consists of one
// ENGINE_PENDING call carrying the member's qualified name as text. The bodies touch no object
// state and leave their parameters unnamed, so no call order matters between them. Those with a
// result have no return statement of their own: control must not come back out of the macro there,
// since running off the end of a non-void function is undefined behaviour.
CQDEFSelCommand::~CQDEFSelCommand() {
    ENGINE_PENDING("CQDEFSelCommand::~CQDEFSelCommand");
}
int CQDEFSelCommand::Open(int*, CZovEdizSession*, CZovEdizDocPageNew*) {
    ENGINE_PENDING("CQDEFSelCommand::Open");
}
long CQDEFSelCommand::GetNumCate(COLTYPE, unsigned int) {
    ENGINE_PENDING("CQDEFSelCommand::GetNumCate");
}
unsigned int CQDEFSelCommand::GetTextCate(COLTYPE, unsigned int, unsigned int, LUMCString*) {
    ENGINE_PENDING("CQDEFSelCommand::GetTextCate");
}
unsigned int CQDEFSelCommand::GetNthFld(COLTYPE) {
    ENGINE_PENDING("CQDEFSelCommand::GetNthFld");
}
int CQDEFSelCommand::MakeSelectCommand(TextList*, TextList*, LUMCString*, int, int) {
    ENGINE_PENDING("CQDEFSelCommand::MakeSelectCommand");
}
// The const is part of the signature; without it this would define a different member from the one
// declared.
unsigned int CQDEFSelCommand::GetNumHeadPtn() const {
    ENGINE_PENDING("CQDEFSelCommand::GetNumHeadPtn");
}
void CQDEFSelCommand::Close() {
    ENGINE_PENDING("CQDEFSelCommand::Close");
}
unsigned int CQDEFSelCommand::GetTotalTextCate(COLTYPE, unsigned int, unsigned int, LUMCString*) {
    ENGINE_PENDING("CQDEFSelCommand::GetTotalTextCate");
}
int CQDEFSelCommand::SetResultColInfo(CStringArray&, CStringArray&) {
    ENGINE_PENDING("CQDEFSelCommand::SetResultColInfo");
}
// Passes the same text as the CStringArray overload, so the text alone does not tell which of the
// two was called.
int CQDEFSelCommand::SetResultColInfo(TextList&, TextList&) {
    ENGINE_PENDING("CQDEFSelCommand::SetResultColInfo");
}
LUMCString CQDEFSelCommand::GetSelectCommand() {
    ENGINE_PENDING("CQDEFSelCommand::GetSelectCommand");
}
void CQDEFSelCommand::GetDB(CStringArray*) {
    ENGINE_PENDING("CQDEFSelCommand::GetDB");
}
// Shares its text with the CStringArray form too; only the parameter type separates them.
void CQDEFSelCommand::GetDB(TextList*) {
    ENGINE_PENDING("CQDEFSelCommand::GetDB");
}
CQDEICommand* CQDEFSelCommand::GetCommandPtr() {
    ENGINE_PENDING("CQDEFSelCommand::GetCommandPtr");
}
LUMCString CQDEFSelCommand::GetSelectCommandForChartLoomix() {
    ENGINE_PENDING("CQDEFSelCommand::GetSelectCommandForChartLoomix");
}
LUMCString CQDEFSelCommand::GetSelectCommandForMart() {
    ENGINE_PENDING("CQDEFSelCommand::GetSelectCommandForMart");
}
LUMCString CQDEFSelCommand::GetSelectCommandForFlowInspector() {
    ENGINE_PENDING("CQDEFSelCommand::GetSelectCommandForFlowInspector");
}
void CQDEFSelCommand::GetColumnNames(TextList*) {
    ENGINE_PENDING("CQDEFSelCommand::GetColumnNames");
}
int CQDEFSelCommand::MakeResultColInfo(unsigned int, unsigned int, unsigned int, int) {
    ENGINE_PENDING("CQDEFSelCommand::MakeResultColInfo");
}
int CQDEFSelCommand::AddResultColInfo(const char*, long, const char*, const char*, long) {
    ENGINE_PENDING("CQDEFSelCommand::AddResultColInfo");
}
long CQDEFSelCommand::GetRecCount() const {
    ENGINE_PENDING("CQDEFSelCommand::GetRecCount");
}
