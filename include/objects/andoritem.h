// CAndOrItem: the public interface of a leaf (condition item) of an AND/OR condition tree (library
// LUM_O_9000).
//
// A leaf stands for the condition of a display column of a control point or of a data item; the
// implementation is CQDEOANDORObjectDataNew (objects/andorobjectdata.h). The interface holds no field;
// its virtual operations stand in the implementation's slot order with harmless bodies of its own.
// The public methods behave as those of CAndOrGroup (objects/andorgroup.h). Class-name chain element
// "CAndOrItem::"; a destroyed node carries no "DELETED::" mark.
#pragma once

#include <iosfwd>
#include <string>

#include "engine/fwd.h"
#include "lumcstring.h"
#include "objects/zovedizobject.h"
#include "qv_export.h"

class QV_EXPORT CAndOrItem : public CZovedizObject {
public:
    CAndOrItem();
    CAndOrItem(const CAndOrItem& other); // the root's chain and unique id

    // ---- Virtual operations, in slot order ------------------------------------------------------
    ~CAndOrItem() override;
    void Serialize2(std::fstream* stream, short mode) override;
    // Target kind 0 a display column, 1 a data item (QDEO_KIND_ of objects/andorobjectdata.h).
    virtual void GetTargetObject(CZovedizObject** target, int* kind);
    virtual LUMCString GetFootString(bool ignoreTrueFalse);
    virtual int GetAndOr();
    virtual void SetAndOr(int connective);
    virtual void GetLeftObject(CZovedizObject** left, int* kind);

    // ---- Public methods -------------------------------------------------------------------------
    void GetConditionString(std::string* text, bool ignoreTrueFalse);
    void GetCondAndOr(int* connective);
    void SetCondAndOr(int connective);
    // A display column's control point with kind 3, or a data item with kind 2.
    void GetTargetObject(void** object, int* kind);
    void GetConditionString_Internal(std::string* text, bool ignoreTrueFalse);
    void GetCondAndOr_Internal(int* connective);
    void SetCondAndOr_Internal(int connective);
    void GetTargetObject_Internal(void** object, int* kind);
};
