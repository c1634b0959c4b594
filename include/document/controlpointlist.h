// CControlPointList: the control points a report document offers from the server dictionary, with the
// dictionary groups that gather them (library LUM_A_9000); a tree of document/baselist.h.
//
// Its public queries run under the session's thread gate (a busy session raises code 81) and call their
// _Internal forms, which trace; a list without a session or document raises KEST_ERROR_LIST (49), a bad
// argument KEST_ERROR_PARAM (38), an object not in the list KEST_ERROR_TARGET (51). Every fill empties
// the list first, deleting the objects handed out before.
#pragma once

#include <string>
#include <vector>

#include "document/baselist.h"
#include "engine/fwd.h"
#include "lumcarray.h"
#include "lumcstring.h"
#include "qv_export.h"

class CObArray;
class CObject;
class CUIntArray;

// The control points and dictionary groups of the dictionary. Kinds of GetControlPoint: 1 dictionary
// group, 3 control point of any kind.
class QV_EXPORT CControlPointList : public CBaseList {
public:
    // Mode 0: nothing listed yet (taken like mode 1).
    CControlPointList();
    CControlPointList(const CControlPointList&) = delete;
    CControlPointList& operator=(const CControlPointList&) = delete;
    ~CControlPointList() override;

    // Mode 1: every control point, flat, expanded when first wanted; mode 2: the tree joined to the
    // parent tables of the active page (mode 1 when the page has none).
    void GetList(int mode);
    // Mode 2 for one table.
    void GetListFromTableName(std::string table);
    // The objects below an object (null: the top objects) and their kinds.
    void GetControlPoint(void* object, LUMCArray<void*, void*>* children, LUMCArray<unsigned int, unsigned int>* kinds);
    void GetControlPoint(CObject* object, CObArray* children, CUIntArray* kinds);
    void GetControlPoint(void* object, std::vector<void*>* children, std::vector<unsigned int>* kinds);
    void SetMode(int mode);
    int GetMode();

    void GetList_Internal(int mode);
    void GetListFromTableName_Internal(std::string table);
    void GetControlPoint_Internal(void* object, LUMCArray<void*, void*>* children,
                                  LUMCArray<unsigned int, unsigned int>* kinds);
    void GetControlPoint_Internal(CObject* object, CObArray* children, CUIntArray* kinds);
    void GetControlPoint_Internal(void* object, std::vector<void*>* children, std::vector<unsigned int>* kinds);

private:
    friend class CControlPointListProbe; // the unit tests: the attach pass over crafted levels

    // Mode 2 with tables: the joined tree; else mode 1 and the flat list.
    void FillFromTables(LUMCArray<LUMCString, const LUMCString&>& tables);
    // Attaches the records of the top level with their subtrees and deletes the objects none reaches.
    void AttachJoinTree(LUMCArray<void*, void*>& objects, LUMCArray<unsigned long, unsigned long>& levels);
    int GetListFromTerget(CZovedizObject* object);
    int GetListFromGroup(CZovedizObject* group);
    int GetListFromAdminPoint(CZovedizObject* point);
    void SetListRecursionForControlList(CZovedizObject* object, CZovedizObject* left, int index, int level,
                                        LUMCArray<void*, void*>& objects,
                                        LUMCArray<unsigned long, unsigned long>& levels);

    int m_nMode; // how the list was last filled: 0 never, 1 flat, 2 joined tree
};
