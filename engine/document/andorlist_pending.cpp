// The virtual operations of the AND/OR condition trees, so that their vtables link. The interface's own
// answers are final (it holds no tree); the tree's operations come with the layout model.
#include "document/andorconditionlist.h"
#include "document/andorlist.h"
#include "engine/pending.h"

// Gives the bare CAndOrList interface its fixed answers: the editing and listing operations return
// 0, which callers take as a refusal, and GetSession returns null. None of these bodies touches
// its arguments, so arrays and out-parameters keep what the caller put in them.
// CQDEPANDORConditionListNew overrides the same virtual functions, so a call through a CAndOrList
// reference reaches the answers here only when the object is no tree.
CAndOrList::~CAndOrList() = default;

void CAndOrList::Serialize2(std::fstream* stream, short mode) {
    // The interface adds no fields of its own to the record; stream and mode go on to the base
    // unchanged.
    CZovedizObject::Serialize2(stream, mode);
}

int CAndOrList::MoveObject(CZovedizObject*, CQDEOANDORObjectGroupNew*, int) {
    return 0;
}

int CAndOrList::CanGroupingObject(LUMCArray<void*, void*>&) {
    return 0;
}

int CAndOrList::SetGroupingObject(LUMCArray<void*, void*>&, CQDEOANDORObjectGroupNew**, int*) {
    // Neither the group pointer nor the position is written, so a caller must test the result
    // before reading them.
    return 0;
}

int CAndOrList::CancelGroupingObject(CQDEOANDORObjectGroupNew*) {
    return 0;
}

int CAndOrList::GetObjectA(CZovedizObject*, LUMCArray<void*, void*>*, LUMCArray<unsigned int, unsigned int>*) {
    // GetAndOrObject on a bare CAndOrList turns this 0 into code 86.
    return 0;
}

CZovEdizSession* CAndOrList::GetSession() {
    return nullptr;
}

int CAndOrList::IsAllAnd2() {
    return 0;
}

CQDEPANDORConditionListNew::~CQDEPANDORConditionListNew() {
    ENGINE_PENDING("CQDEPANDORConditionListNew::~CQDEPANDORConditionListNew");
}

void CQDEPANDORConditionListNew::Serialize2(std::fstream*, short) {
    ENGINE_PENDING("CQDEPANDORConditionListNew::Serialize2");
}

int CQDEPANDORConditionListNew::MoveObject(CZovedizObject*, CQDEOANDORObjectGroupNew*, int) {
    ENGINE_PENDING("CQDEPANDORConditionListNew::MoveObject");
}

int CQDEPANDORConditionListNew::CanGroupingObject(LUMCArray<void*, void*>&) {
    ENGINE_PENDING("CQDEPANDORConditionListNew::CanGroupingObject");
}

int CQDEPANDORConditionListNew::SetGroupingObject(LUMCArray<void*, void*>&, CQDEOANDORObjectGroupNew**, int*) {
    ENGINE_PENDING("CQDEPANDORConditionListNew::SetGroupingObject");
}

int CQDEPANDORConditionListNew::CancelGroupingObject(CQDEOANDORObjectGroupNew*) {
    ENGINE_PENDING("CQDEPANDORConditionListNew::CancelGroupingObject");
}

int CQDEPANDORConditionListNew::GetObjectA(CZovedizObject*, LUMCArray<void*, void*>*,
                                           LUMCArray<unsigned int, unsigned int>*) {
    ENGINE_PENDING("CQDEPANDORConditionListNew::GetObjectA");
}

CZovEdizSession* CQDEPANDORConditionListNew::GetSession() {
    ENGINE_PENDING("CQDEPANDORConditionListNew::GetSession");
}

int CQDEPANDORConditionListNew::IsAllAnd2() {
    ENGINE_PENDING("CQDEPANDORConditionListNew::IsAllAnd2");
}
