// CAndOrList: the editing interface of a layout's AND/OR condition tree (library LUM_A_9000).
//
// The report document hands the tree of a page's condition list out as a pointer to this class; a
// client groups conditions into parenthesised groups, ungroups them, moves them and lists them. The
// one implementation is CQDEPANDORConditionListNew (document/andorconditionlist.h), which owns the
// nodes; this base holds no data of its own and its virtual operations answer 0 (or null).
//
// The public editing methods wrap a method of the same name with the suffix _Internal. Each refusal is
// a CZovEdizException with an empty text and one of the codes below; the wrappers raise it again with
// the same text and code, on-server exactly when the text is not empty.
//
// Kinds, as the tree reports them:
//   member kind (GetObjectA, a group's GetRightObject): 1 condition item, 2 group node;
//   public member kind (GetAndOrObject): 1 group, 4 condition item, 0 anything else.
#pragma once

#include <iosfwd>
#include <vector>

#include "engine/fwd.h"
#include "lumcarray.h"
#include "objects/zovedizobject.h"
#include "qv_export.h"

class QV_EXPORT CAndOrList : public CZovedizObject {
public:
    // Public member kinds of GetAndOrObject.
    static constexpr unsigned int kPublicKindGroup = 1;
    static constexpr unsigned int kPublicKindItem = 4;

    // Refusal codes of the editing methods.
    static constexpr int kErrorNoObject = 51;       // no object, or an empty object list
    static constexpr int kErrorGrouping = 83;       // grouping refused
    static constexpr int kErrorCancelGrouping = 84; // ungrouping refused
    static constexpr int kErrorMove = 85;           // move refused
    static constexpr int kErrorListing = 86;        // listing refused

    // Appends "CAndOrList::" to the class-name chain.
    CAndOrList();
    // Copy the base object (class-name chain and unique id).
    CAndOrList(const CAndOrList& other);
    CAndOrList& operator=(const CAndOrList& other);

    // Virtual operations, in slot order.
    ~CAndOrList() override;
    // The base object's record only.
    void Serialize2(std::fstream* stream, short mode) override;
    virtual int MoveObject(CZovedizObject* object, CQDEOANDORObjectGroupNew* target, int position);
    virtual int CanGroupingObject(LUMCArray<void*, void*>& objects);
    virtual int SetGroupingObject(LUMCArray<void*, void*>& objects, CQDEOANDORObjectGroupNew** group, int* position);
    virtual int CancelGroupingObject(CQDEOANDORObjectGroupNew* group);
    virtual int GetObjectA(CZovedizObject* parent, LUMCArray<void*, void*>* members,
                           LUMCArray<unsigned int, unsigned int>* kinds);
    virtual CZovEdizSession* GetSession();
    virtual int IsAllAnd2();

    // The editing interface (non-virtual); every refusal raises CZovEdizException.
    // Puts the objects of one group into a new group, which takes the place and the connective of the
    // first of them; an empty list raises 51, a refusal 83.
    void SetGrouping(std::vector<void*> objects, CAndOrGroup** group);
    // Dissolves a group (null raises 51, a refusal 84).
    void CancelGrouping(CAndOrGroup* group);
    // Moves a node into a group at a position (a null target is the top level); null raises 51, a
    // refusal 85.
    void MoveObject(void* object, CAndOrGroup* target, int position);
    // The group that holds a node (null at the top level); a null object raises 51.
    void GetParentGroup(void* object, CAndOrGroup** parent);
    // The operands of a group (null: the top level) with their public member kinds; a refusal 86.
    void GetAndOrObject(CAndOrGroup* group, std::vector<void*>* objects, std::vector<unsigned int>* kinds);

protected:
    void SetGrouping_Internal(std::vector<void*> objects, CAndOrGroup** group);
    void CancelGrouping_Internal(CAndOrGroup* group);
    void MoveObject_Internal(void* object, CAndOrGroup* target, int position);
    void GetParentGroup_Internal(void* object, CAndOrGroup** parent);
    void GetAndOrObject_Internal(CAndOrGroup* group, std::vector<void*>* objects, std::vector<unsigned int>* kinds);
};
