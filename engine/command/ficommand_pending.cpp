// The FlowInspector command object's virtual operations, so that its vtable links.
#include "command/ficommand.h"
#include "engine/pending.h"

// Gives each virtual operation defined here a body that holds only ENGINE_PENDING with the
// operation's own qualified name; the parameters stay unnamed because nothing reads them.
CQDEFICommand::~CQDEFICommand() {
    ENGINE_PENDING("CQDEFICommand::~CQDEFICommand");
}
// No return statement follows the macro, so it must not let control run off the end of this int
// function, which would be undefined behaviour.
int CQDEFICommand::Open(int*, CZovEdizSession*, CZovEdizDocPageNew*) {
    ENGINE_PENDING("CQDEFICommand::Open");
}
int CQDEFICommand::MakeSelectCommand(TextList*, TextList*, LUMCString*, int, int) {
    ENGINE_PENDING("CQDEFICommand::MakeSelectCommand");
}
void CQDEFICommand::Close() {
    ENGINE_PENDING("CQDEFICommand::Close");
}
LUMCString CQDEFICommand::GetSelectCommand() {
    ENGINE_PENDING("CQDEFICommand::GetSelectCommand");
}
// The base's GetFromSchemaForMart calls GetDB for its schema list, so on this class that call
// lands here too.
void CQDEFICommand::GetDB(TextList*) {
    ENGINE_PENDING("CQDEFICommand::GetDB");
}
LUMCString CQDEFICommand::GetSelectCommandForMart() {
    ENGINE_PENDING("CQDEFICommand::GetSelectCommandForMart");
}
void CQDEFICommand::SetFivtString(LUMCString) {
    ENGINE_PENDING("CQDEFICommand::SetFivtString");
}
