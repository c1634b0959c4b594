// CQDEOANDORObjectDataNew: a leaf (condition item) of an AND/OR condition tree (library LUM_O_9000).
//
// It refers to its target, a display column of a control point or a data item, whose condition it
// stands for, and to the group that contains it (its left object, null at the top level); it owns
// neither. Record "ANDOROBD" (fixed version 13, read up to 17) writes the target's unique id; after a
// page is loaded the page links each leaf to the object of that id. The old-format reader fills the
// fields one to one.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "engine/fwd.h"
#include "lumcstring.h"
#include "objects/andoritem.h"
#include "objects/andorobject.h"
#include "qv_export.h"

// Target kinds of GetTargetObject(CZovedizObject**, int*).
enum {
    QDEO_KIND_DISPLAY = 0,    // a display column of a control point
    QDEO_KIND_DATADETAIL = 1, // a data item
};

class QV_EXPORT CQDEOANDORObjectDataNew : public CAndOrItem {
    friend class OldFormatAccess;

public:
    CQDEOANDORObjectDataNew(); // no target, no left object, target unique id 0, connective 1
    CQDEOANDORObjectDataNew(const CQDEOANDORObjectDataNew& other);
    // Target, left object and connective; not the target unique id, not the roots.
    CQDEOANDORObjectDataNew& operator=(const CQDEOANDORObjectDataNew& other);

    // ---- Virtual operations, in slot order ------------------------------------------------------
    ~CQDEOANDORObjectDataNew() override;
    void Serialize2(std::fstream* stream, short mode) override;
    void GetTargetObject(CZovedizObject** target, int* kind) override;
    LUMCString GetFootString(bool ignoreTrueFalse) override;
    int GetAndOr() override;
    void SetAndOr(int connective) override;
    void GetLeftObject(CZovedizObject** left, int* kind) override;

    using CAndOrItem::GetTargetObject;
    void SetTargetObject(CZovedizObject* target, CZovedizObject* left);
    // Only the target changes.
    void SetTargetObject(CZovedizObject* target);
    void GetTargetObject(CZovedizObject** target);
    unsigned int GetTargetObjectUID();
    CQDEOANDORObjectNew* GetAndOrObject();
    void SetLeftObject(CZovedizObject* left);
    // The target's condition text cut to maxLength, the true/false mode not ignored.
    LUMCString GetFootString(int maxLength);
    LUMCString GetHeading();

private:
    CZovedizObject* m_pTargetObject; // not owned
    CZovedizObject* m_pLeftObject;   // the containing group, not owned
    uint32_t m_uTargetObjectUID;
    CQDEOANDORObjectNew m_AndOrObject;
};
