// Virtual operations of the dictionary groups still to be built, so that their vtables link.
#include "engine/pending.h"
#include "objects/groupcolobject.h"
#include "objects/groupobject.h"

// Gives out-of-line bodies to virtual members of CGroupObject and of CQDELGroupColObject, the
// class derived from it. Except for the defaulted CQDELGroupColObject destructor, each body does
// nothing but pass its own qualified name to ENGINE_PENDING; no argument is read and no member is
// touched. The bodies that return a value hold no return statement, so they rely on the macro to
// end the call. Destroying a CQDELGroupColObject runs its defaulted destructor first and then the
// CGroupObject one.
CGroupObject::~CGroupObject() {
    ENGINE_PENDING("CGroupObject::~CGroupObject");
}
void CGroupObject::Serialize2(std::fstream*, short) {
    ENGINE_PENDING("CGroupObject::Serialize2");
}
unsigned long CGroupObject::GetId() {
    ENGINE_PENDING("CGroupObject::GetId");
}
void CGroupObject::GetId(unsigned int*) {
    ENGINE_PENDING("CGroupObject::GetId");
}
void CGroupObject::GetTablename(std::string*) {
    ENGINE_PENDING("CGroupObject::GetTablename");
}
void CGroupObject::GetText(LUMCString&) {
    ENGINE_PENDING("CGroupObject::GetText");
}
CZovEdizSession* CGroupObject::GetSession() {
    ENGINE_PENDING("CGroupObject::GetSession");
}

CQDELGroupColObject::~CQDELGroupColObject() = default;
void CQDELGroupColObject::Serialize2(std::fstream*, short) {
    ENGINE_PENDING("CQDELGroupColObject::Serialize2");
}
unsigned long CQDELGroupColObject::GetId() {
    ENGINE_PENDING("CQDELGroupColObject::GetId");
}
void CQDELGroupColObject::GetId(unsigned int*) {
    ENGINE_PENDING("CQDELGroupColObject::GetId");
}
void CQDELGroupColObject::GetTablename(std::string*) {
    ENGINE_PENDING("CQDELGroupColObject::GetTablename");
}
void CQDELGroupColObject::GetText(LUMCString&) {
    ENGINE_PENDING("CQDELGroupColObject::GetText");
}
CZovEdizSession* CQDELGroupColObject::GetSession() {
    ENGINE_PENDING("CQDELGroupColObject::GetSession");
}
