// CQDEOANDORObjectGroupNew: a group node of an AND/OR condition tree (library LUM_O_9000).
//
// An ordered list of operands (leaves and groups), owned, a NOT flag and its own connective; its
// left object is the group that contains it (null at the top level). Every operand's left object is
// the group that lists it: the operations that insert set it. Copying is deep (operator= only) and
// refers to the same targets. Record "ANDOROBG" (fixed version 13, read up to 17) holds the operands'
// class-name chains and records. The old-format reader fills the fields one to one.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "engine/fwd.h"
#include "lumcarray.h"
#include "lumcstring.h"
#include "mfc_types.h"
#include "objects/andorgroup.h"
#include "objects/andorobject.h"
#include "qv_export.h"

class QV_EXPORT CQDEOANDORObjectGroupNew : public CAndOrGroup {
    friend class OldFormatAccess;

public:
    CQDEOANDORObjectGroupNew(); // no operands, no left object, NOT flag 0, connective 1
    // Groups are copied with operator= only: a member-wise copy would own the operands twice.
    CQDEOANDORObjectGroupNew(const CQDEOANDORObjectGroupNew&) = delete;
    // Deep copy of the operands, the NOT flag and the connective; the target's left object, chain
    // and unique id stay.
    CQDEOANDORObjectGroupNew& operator=(CQDEOANDORObjectGroupNew& source);

    // ---- Virtual operations, in slot order ------------------------------------------------------
    ~CQDEOANDORObjectGroupNew() override;
    void Serialize2(std::fstream* stream, short mode) override;
    LUMCString GetFootString() override;
    void SetNotFlag(int flag) override;
    int GetNotFlag() override;
    int GetAndOr() override;
    void SetAndOr(int connective) override;
    void GetRightObject(LUMCArray<void*, void*>* objects, LUMCArray<unsigned int, unsigned int>* kinds) override;
    void GetLeftObject(CZovedizObject** left, int* kind) override;

    CQDEOANDORObjectNew* GetAndOrObject();
    void SetLeftObject(CZovedizObject* left);
    int GetCount();
    using CAndOrGroup::GetRightObject;
    void GetRightObject(CPtrArray* objects, CUIntArray* kinds);
    // The inserting operations make the group the left object of each leaf and group inserted.
    void AddRightObject(LUMCArray<void*, void*>& objects);
    void InsertRightObjectAt(int index, CZovedizObject* object);
    void InsertRightObjectAt(int index, LUMCArray<void*, void*>& objects);
    // Deletes the operand at index and removes it from the list.
    void DeleteTargegtAt(int index);
    // Take an operand out without deleting it (the caller owns it then).
    void RemoveObjectAt(int index, CZovedizObject** object);
    int RemoveObject(CZovedizObject* object);
    // Append, depth first: the condition texts of all leaves; all leaves.
    void GetConditionDetail(LUMCArray<LUMCString, const LUMCString&>& texts, int maxLength);
    void GetAllAndOrObjectData(LUMCArray<void*, void*>* leaves);

private:
    void DeleteContents();

    LUMCArray<void*, void*> m_arrRightObjects; // CQDEOANDORObjectDataNew* and CQDEOANDORObjectGroupNew*, owned
    CZovedizObject* m_pLeftObject;             // the containing group, not owned
    int32_t m_iNotFlag;
    CQDEOANDORObjectNew m_AndOrObject;
};
