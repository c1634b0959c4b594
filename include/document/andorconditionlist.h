// CQDEPANDORConditionListNew: the AND/OR tree over the conditions of a layout (library LUM_A_9000).
//
// The tree owns its nodes: group nodes (CQDEOANDORObjectGroupNew) and condition items
// (CQDEOANDORObjectDataNew), whose targets are the condition list's entries (a control point's display
// column or a data item), never owned here. Each operand carries the connective (1 AND, 2 OR) that
// joins it to the operand before it; the first operand's connective is not part of the expression.
// The condition list (document/lists.h) embeds two trees and keeps the first in step with its entries.
//
// Operations answer 1 for success and 0 for a refusal unless stated; a refusal leaves the tree as it
// was. The tree is written and read as the record "ANDORLIST" (version 13 written, up to 17 read).
// Nodes are recognised by their class-name chains; an object of another class in a node list is
// skipped by every walk.
#pragma once

#include <iosfwd>

#include "document/andorlist.h"
#include "engine/fwd.h"
#include "lumcarray.h"
#include "lumcstring.h"
#include "qv_export.h"

class CPtrArray;
class CUIntArray;

class QV_EXPORT CQDEPANDORConditionListNew : public CAndOrList {
public:
    // An empty tree bound to no session.
    CQDEPANDORConditionListNew();
    // The base object and the session binding, with nodes of its own made as assignment makes them.
    CQDEPANDORConditionListNew(const CQDEPANDORConditionListNew& other);
    // DeleteContents, then a deep copy of the other tree's nodes; session and unique id stay.
    void operator=(const CQDEPANDORConditionListNew& other);
    ~CQDEPANDORConditionListNew() override;

    // Destroys every node and empties the top list.
    void DeleteContents();
    CZovEdizSession* GetSession() override;
    void SetSession(CZovEdizSession* session);

    // A new top-level condition item for the target; refuses null and a target already in the tree.
    int AddObject(CZovedizObject* target);
    // Insert one node, or all nodes in order, into the top list at the position (parents set to null).
    int InsertObjectAt(int position, CZovedizObject* node);
    int InsertObjectAt(int position, LUMCArray<void*, void*>& nodes);
    // Take a node out of the top list without destroying it (groups are not searched).
    int RemoveObject(CZovedizObject* node);
    int RemoveObjectAt(int position, CZovedizObject** node);
    // Destroys the first condition item that has this target; an emptied group goes with it.
    int DeleteObject(CZovedizObject* target);

    // Lists the operands of a parent (null or this tree: the top list) with their member kinds.
    using CAndOrList::GetObjectA;
    int GetObjectA(CZovedizObject* parent, LUMCArray<void*, void*>* members,
                   LUMCArray<unsigned int, unsigned int>* kinds) override;
    int GetObjectA(CZovedizObject* parent, CPtrArray* members, CUIntArray* kinds);
    // Appends, depth first, the target and target kind of every condition item.
    int GetAllObject(LUMCArray<void*, void*>* targets, LUMCArray<unsigned int, unsigned int>* kinds);
    // Appends every condition item of the tree, depth first.
    int GetAllAndOrObjectData(LUMCArray<void*, void*>* items);

    // Grouping, ungrouping and moving (the virtual operations of the editing interface).
    using CAndOrList::CanGroupingObject;
    int CanGroupingObject(LUMCArray<void*, void*>& objects) override;
    int CanGroupingObject(CPtrArray& objects);
    using CAndOrList::SetGroupingObject;
    int SetGroupingObject(LUMCArray<void*, void*>& objects, CQDEOANDORObjectGroupNew** group, int* position) override;
    int SetGroupingObject(CPtrArray& objects, CQDEOANDORObjectGroupNew** group, int* position);
    // The group and the item forms forward to the form taking any object.
    using CAndOrList::CancelGroupingObject;
    int CancelGroupingObject(CQDEOANDORObjectGroupNew* group) override;
    int CancelGroupingObject(CQDEOANDORObjectDataNew* item);
    int CancelGroupingObject(CZovedizObject* object);
    using CAndOrList::MoveObject;
    int MoveObject(CZovedizObject* object, CQDEOANDORObjectGroupNew* target, int position) override;

    // The expression of the whole tree, every condition item as its placeholder "???n".
    LUMCString MakeAndOrCommandAll();
    // The placeholder of the condition item that has this target; empty when it has none.
    LUMCString GetProtStr(CZovedizObject* target);
    // "???" and n.
    void MakeProtStr(int n, LUMCString* text);

    int IsAllAnd();
    int IsAllAnd2() override;
    int IsIncludeNot();

    // The record "ANDORLIST"; mode 1 writes, any other mode reads and appends.
    void Serialize2(std::fstream* stream, short mode) override;

private:
    friend class OldFormatAccess;

    int GetCount();
    int FindTarget(CZovedizObject* object);
    // Destroys the node of a top-level slot (a group or a condition item), then removes the slot.
    int DeleteTargegtAt(int position);
    // Walkers over the list of a group (null: the top list).
    int RecursionFindTarget(CQDEOANDORObjectGroupNew* group, CZovedizObject* object);
    int RecursionDeleteObject(CQDEOANDORObjectGroupNew* group, CZovedizObject* target);
    void RecursionGetAllObject(CQDEOANDORObjectGroupNew* group, LUMCArray<void*, void*>* targets,
                               LUMCArray<unsigned int, unsigned int>* kinds);
    LUMCString RecursionMakeAndOrCommandAll(CQDEOANDORObjectGroupNew* group, int* counter);
    int CheckAllAnd(CQDEOANDORObjectGroupNew* group);
    int RecursiveIsAllAnd2(CQDEOANDORObjectGroupNew* group);
    int CheckIncludeNot(CQDEOANDORObjectGroupNew* group);
    // A container is a group node, or null for the top list.
    LUMCArray<void*, void*> OperandsOf(CQDEOANDORObjectGroupNew* container);
    int TakeOut(CQDEOANDORObjectGroupNew* container, CZovedizObject* node);
    void PutIn(CQDEOANDORObjectGroupNew* container, int index, CZovedizObject* node);
    // Removes and destroys an empty group, and each container that this leaves empty.
    void DissolveEmpty(CQDEOANDORObjectGroupNew* group);

    LUMCArray<void*, void*> m_ObjectArray; // top-level operands in order, owned
    CZovEdizSession* m_pSession;           // not owned
};
