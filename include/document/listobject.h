// CListObject: one node of a document's item list tree (library LUM_A_9000).
//
// A node names an offered object (a control point, dictionary group or data item), the object above it
// (its left object; null for a top object) and the objects below it (its right objects, in order). A
// node owns none of them; the list that holds the node (document/baselist.h) owns the objects.
#pragma once

#include "engine/fwd.h"
#include "lumcarray.h"
#include "qv_export.h"

class QV_EXPORT CListObject {
public:
    CListObject();
    // Copy all three fields, the right objects by value.
    CListObject(const CListObject& other);
    CListObject& operator=(const CListObject& other);
    // Releases the right-object array, never the objects.
    ~CListObject();

    void SetThisObject(CZovedizObject* object);
    CZovedizObject* GetThisObject();
    void SetLeftObject(CZovedizObject* left);
    CZovedizObject* GetLeftObject();
    // Replaces the right objects by a copy of the array.
    void SetRightObject(LUMCArray<void*, void*>& rights);
    // Replaces the output's contents by a copy of the right objects.
    void GetRightObjectArray(LUMCArray<void*, void*>* rights);
    // Appends unless the array already holds it.
    void AddRightObject(CZovedizObject* right);
    // Forgets all three fields.
    void ClearInfo();

private:
    CZovedizObject* m_pThisObject;          // the offered object; null after ClearInfo
    CZovedizObject* m_pLeftObject;          // the object above; null for a top object
    LUMCArray<void*, void*> m_RightObjects; // the objects below, in order
};
