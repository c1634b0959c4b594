// CBaseList: the tree of the objects a report document offers from the server dictionary (library
// LUM_A_9000); the control point list and the data item list (document/controlpointlist.h, document/dataitemlist.h)
// derive from it.
//
// Every offered object has one node (CListObject), found by the object it names: lookups scan the nodes
// in the order they were added and take the first match. The list owns its nodes and the objects they
// name, except the objects below a data item, which that data item owns and deletes itself. An object
// obtained from a list stays valid until the list is next emptied (the next list query empties it) or
// the document is destroyed.
#pragma once

#include "engine/fwd.h"
#include "lumcarray.h"
#include "qv_export.h"

class QV_EXPORT CBaseList {
public:
    // Empty, with no session and no document.
    CBaseList();
    // Not copied: a copy would share the nodes and the objects, and both lists would delete them.
    CBaseList(const CBaseList&) = delete;
    CBaseList& operator=(const CBaseList&) = delete;
    // DeleteContents, then the node array.
    virtual ~CBaseList();

    // Stores both pointers; nothing else.
    void SetSession(CZovEdizSession* session, CZovEdizDoc* document);
    CZovEdizSession* GetSession();
    CZovEdizDoc* GetDocument();

    // Appends a node for the object unless it has one (its left object then stays).
    void AddtoListObject(CZovedizObject* object, CZovedizObject* left);
    // These three do nothing for a null object or one without a node.
    void SetLeftObject(CZovedizObject* object, CZovedizObject* left);
    void SetRightObject(CZovedizObject* object, LUMCArray<void*, void*>& rights);
    void AddRightObject(CZovedizObject* object, CZovedizObject* right);
    // Null for a null object; an object without a node leaves the output as it was.
    void GetLeftObject(CZovedizObject* object, CZovedizObject** left);
    // Empties the output; a null object gives the top objects.
    void GetRightObject(CZovedizObject* object, LUMCArray<void*, void*>* rights);
    // 1 when some node names the object, 0 for null or an object without a node.
    int CheckObject(CZovedizObject* object);
    // Deletes the nodes and the objects the list owns (groups, data items, control points).
    void DeleteContents();

private:
    // Forgets an object and everything below it, deleting nothing.
    void ClearInfoFromList(CZovedizObject* object);

    CZovEdizSession* m_pSession;     // not owned
    CZovEdizDoc* m_pDocument;        // not owned
    LUMCArray<void*, void*> m_Nodes; // CListObject*, in the order added; owned
};
