// Virtual operations of the AND/OR interfaces and nodes still to be built, so that their vtables link.
#include "engine/pending.h"
#include "objects/andorgroup.h"
#include "objects/andoritem.h"
#include "objects/andorobject.h"
#include "objects/andorobjectdata.h"
#include "objects/andorobjectgroup.h"

// Supplies out-of-line bodies for the virtuals of both interfaces, the connective object, the leaf
// and the group. Apart from the defaulted destructors, each body only passes its own qualified
// name to ENGINE_PENDING and leaves its parameters unnamed, so no argument is read and no output
// written by the body itself. The bodies share no state and need no order of calls.
CAndOrGroup::~CAndOrGroup() = default;
void CAndOrGroup::Serialize2(std::fstream*, short) {
    ENGINE_PENDING("CAndOrGroup::Serialize2");
}
// No return follows the macro although a value is due, so ENGINE_PENDING itself must leave the
// function: reaching the closing brace of a non-void function is undefined behaviour. The same
// holds for the int getters.
LUMCString CAndOrGroup::GetFootString() {
    ENGINE_PENDING("CAndOrGroup::GetFootString");
}
void CAndOrGroup::SetNotFlag(int) {
    ENGINE_PENDING("CAndOrGroup::SetNotFlag");
}
int CAndOrGroup::GetNotFlag() {
    ENGINE_PENDING("CAndOrGroup::GetNotFlag");
}
int CAndOrGroup::GetAndOr() {
    ENGINE_PENDING("CAndOrGroup::GetAndOr");
}
void CAndOrGroup::SetAndOr(int) {
    ENGINE_PENDING("CAndOrGroup::SetAndOr");
}
void CAndOrGroup::GetRightObject(LUMCArray<void*, void*>*, LUMCArray<unsigned int, unsigned int>*) {
    ENGINE_PENDING("CAndOrGroup::GetRightObject");
}
void CAndOrGroup::GetLeftObject(CZovedizObject**, int*) {
    ENGINE_PENDING("CAndOrGroup::GetLeftObject");
}

CAndOrItem::~CAndOrItem() = default;
void CAndOrItem::Serialize2(std::fstream*, short) {
    ENGINE_PENDING("CAndOrItem::Serialize2");
}
// The name passed has no parameter list, so it does not tell this virtual from the public overload
// taking a void**.
void CAndOrItem::GetTargetObject(CZovedizObject**, int*) {
    ENGINE_PENDING("CAndOrItem::GetTargetObject");
}
LUMCString CAndOrItem::GetFootString(bool) {
    ENGINE_PENDING("CAndOrItem::GetFootString");
}
int CAndOrItem::GetAndOr() {
    ENGINE_PENDING("CAndOrItem::GetAndOr");
}
void CAndOrItem::SetAndOr(int) {
    ENGINE_PENDING("CAndOrItem::SetAndOr");
}
void CAndOrItem::GetLeftObject(CZovedizObject**, int*) {
    ENGINE_PENDING("CAndOrItem::GetLeftObject");
}

CQDEOANDORObjectNew::~CQDEOANDORObjectNew() = default;
void CQDEOANDORObjectNew::Serialize2(std::fstream*, short) {
    ENGINE_PENDING("CQDEOANDORObjectNew::Serialize2");
}

// A leaf does not own its target: the interface tests point one at an item on the stack, so
// destroying the leaf must not delete it.
CQDEOANDORObjectDataNew::~CQDEOANDORObjectDataNew() = default;
void CQDEOANDORObjectDataNew::Serialize2(std::fstream*, short) {
    ENGINE_PENDING("CQDEOANDORObjectDataNew::Serialize2");
}
void CQDEOANDORObjectDataNew::GetTargetObject(CZovedizObject**, int*) {
    ENGINE_PENDING("CQDEOANDORObjectDataNew::GetTargetObject");
}
LUMCString CQDEOANDORObjectDataNew::GetFootString(bool) {
    ENGINE_PENDING("CQDEOANDORObjectDataNew::GetFootString");
}
int CQDEOANDORObjectDataNew::GetAndOr() {
    ENGINE_PENDING("CQDEOANDORObjectDataNew::GetAndOr");
}
void CQDEOANDORObjectDataNew::SetAndOr(int) {
    ENGINE_PENDING("CQDEOANDORObjectDataNew::SetAndOr");
}
void CQDEOANDORObjectDataNew::GetLeftObject(CZovedizObject**, int*) {
    ENGINE_PENDING("CQDEOANDORObjectDataNew::GetLeftObject");
}

// A defaulted destructor would not do here. The group owns its operands but holds them as void
// pointers, as ReadOperand in andor_record.cpp shows by releasing each one into the array, so they
// have to be deleted through their real class.
CQDEOANDORObjectGroupNew::~CQDEOANDORObjectGroupNew() {
    ENGINE_PENDING("CQDEOANDORObjectGroupNew::~CQDEOANDORObjectGroupNew");
}
void CQDEOANDORObjectGroupNew::Serialize2(std::fstream*, short) {
    ENGINE_PENDING("CQDEOANDORObjectGroupNew::Serialize2");
}
LUMCString CQDEOANDORObjectGroupNew::GetFootString() {
    ENGINE_PENDING("CQDEOANDORObjectGroupNew::GetFootString");
}
void CQDEOANDORObjectGroupNew::SetNotFlag(int) {
    ENGINE_PENDING("CQDEOANDORObjectGroupNew::SetNotFlag");
}
int CQDEOANDORObjectGroupNew::GetNotFlag() {
    ENGINE_PENDING("CQDEOANDORObjectGroupNew::GetNotFlag");
}
int CQDEOANDORObjectGroupNew::GetAndOr() {
    ENGINE_PENDING("CQDEOANDORObjectGroupNew::GetAndOr");
}
void CQDEOANDORObjectGroupNew::SetAndOr(int) {
    ENGINE_PENDING("CQDEOANDORObjectGroupNew::SetAndOr");
}
void CQDEOANDORObjectGroupNew::GetRightObject(LUMCArray<void*, void*>*, LUMCArray<unsigned int, unsigned int>*) {
    ENGINE_PENDING("CQDEOANDORObjectGroupNew::GetRightObject");
}
// The left object is the parent link: reading a group sets it to that group on each operand before
// appending it.
void CQDEOANDORObjectGroupNew::GetLeftObject(CZovedizObject**, int*) {
    ENGINE_PENDING("CQDEOANDORObjectGroupNew::GetLeftObject");
}
