// CDataItemList: the data items a report document offers from the server dictionary, with the tables
// (dictionary groups) that hold them (library LUM_A_9000); a tree of document/baselist.h.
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
#include "qv_export.h"

class CObArray;
class CObject;
class CUIntArray;

// The data items and dictionary groups (tables) of the dictionary. Kinds of GetDataItem: 1 group,
// 2 data item.
class QV_EXPORT CDataItemList : public CBaseList {
public:
    CDataItemList();
    CDataItemList(const CDataItemList&) = delete;
    CDataItemList& operator=(const CDataItemList&) = delete;
    ~CDataItemList() override;

    // Option 0 the whole list; 1 narrowed by schema numbers; 2 narrowed by a comma-separated comment
    // list (an empty vector or comment lists the whole dictionary).
    void GetList(int option, std::vector<unsigned int>* schemaNumbers, std::string comment);
    void GetDataItem(void* object, LUMCArray<void*, void*>* children, LUMCArray<unsigned int, unsigned int>* kinds);
    // The MFC form: the document objects as platform objects; a platform object that is no document
    // object raises KEST_ERROR_TARGET.
    void GetDataItem(CObject* object, CObArray* children, CUIntArray* kinds);
    void GetDataItem(void* object, std::vector<void*>* children, std::vector<unsigned int>* kinds);

    void GetList_Internal(int option, std::vector<unsigned int>* schemaNumbers, std::string comment);
    void GetDataItem_Internal(void* object, LUMCArray<void*, void*>* children,
                              LUMCArray<unsigned int, unsigned int>* kinds);
    void GetDataItem_Internal(CObject* object, CObArray* children, CUIntArray* kinds);
    void GetDataItem_Internal(void* object, std::vector<void*>* children, std::vector<unsigned int>* kinds);

private:
    friend class CDataItemListProbe; // the unit tests: the walk over a data item's own children

    int GetListFromGroup(CZovedizObject* group);
    int SetListRecursion(CZovedizObject* object, CZovedizObject* left);
};
