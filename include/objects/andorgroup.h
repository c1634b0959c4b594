// CAndOrGroup: the public interface of a group node of an AND/OR condition tree (library LUM_O_9000).
//
// Clients (the document's drill operations and other users) read and change a group's connective,
// NOT flag and condition text through it without knowing the implementation
// CQDEOANDORObjectGroupNew (objects/andorobjectgroup.h). The interface holds no field; its virtual
// operations stand in the implementation's slot order with harmless bodies of its own. Each public
// method calls its `_Internal` twin and hands a CZovEdizException on with the on-server flag set
// when its message is not empty; it writes no trace and needs no session. Class-name chain element
// "CAndOrGroup::"; unlike the other public interfaces a destroyed node carries no "DELETED::" mark.
#pragma once

#include <iosfwd>
#include <string>

#include "engine/fwd.h"
#include "lumcarray.h"
#include "lumcstring.h"
#include "objects/zovedizobject.h"
#include "qv_export.h"

class QV_EXPORT CAndOrGroup : public CZovedizObject {
public:
    CAndOrGroup();
    CAndOrGroup(const CAndOrGroup& other); // the root's chain and unique id

    // ---- Virtual operations, in slot order ------------------------------------------------------
    ~CAndOrGroup() override;
    void Serialize2(std::fstream* stream, short mode) override;
    virtual LUMCString GetFootString();
    virtual void SetNotFlag(int flag);
    virtual int GetNotFlag();
    virtual int GetAndOr();
    virtual void SetAndOr(int connective);
    // Operands in order; operand kinds 1 leaf, 2 group.
    virtual void GetRightObject(LUMCArray<void*, void*>* objects, LUMCArray<unsigned int, unsigned int>* kinds);
    // Left kind 2 when the left object is a group, else 0.
    virtual void GetLeftObject(CZovedizObject** left, int* kind);

    // ---- Public methods: 1 AND, 2 OR; SetCondAndOr refuses any other connective (code 38) -------
    void GetConditionString(std::string* text);
    void GetCondAndOr(int* connective);
    void SetCondAndOr(int connective);
    void GetCondNot(bool* negated);
    void SetCondNot(bool negated);
    void GetConditionString_Internal(std::string* text);
    void GetCondAndOr_Internal(int* connective);
    void SetCondAndOr_Internal(int connective);
    void GetCondNot_Internal(bool* negated);
    void SetCondNot_Internal(bool negated);
};
