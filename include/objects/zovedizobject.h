// CZovedizObject: the root of every object of a report document (library LUM_O_9000).
//
// Control points, data items, display columns, closing dates, alarm rules, AND/OR nodes, dictionary
// groups, pages and the document derive from it. It gives each object two things the object model
// and the document stream rely on:
//   - the class-name chain, the object's run-time type tag: each constructor appends its class name
//     and "::" after its base's constructor has run ("CZovedizObject::CControlPoint::..."), and the
//     destructors of the public interfaces append "DELETED::"; `IsKindOf` searches it;
//   - the unique id, by which objects of one page refer to each other in a saved document; the
//     constructor sets 0 (objects saved inside other records are never numbered), the page numbers
//     its objects when it saves and `Serialize2` reads it back.
// Every saved class overrides `Serialize2` and calls its base's form first, so every record of the
// document stream begins with the unique-id line.
//
// It is a platform object (mfc_object.h), so the MFC forms of the engine's methods hand document
// objects out in a CObArray; it is never written to an object archive (its own `IsKindOf` on the
// class-name chain hides the platform's run-time class test).
#pragma once

#include <cstdint>
#include <iosfwd>

#include "engine/fwd.h"
#include "lumcstring.h"
#include "mfc_object.h"
#include "qv_export.h"

class QV_EXPORT CZovedizObject : public CObject {
public:
    // The chain is "CZovedizObject::", the unique id 0.
    CZovedizObject();
    // Copies the chain and the unique id.
    CZovedizObject(const CZovedizObject& other);
    CZovedizObject& operator=(const CZovedizObject& other);
    virtual ~CZovedizObject();

    // Mode 1 writes the unique id as one decimal line; any other mode reads it (a damaged line raises
    // CZovEdizException code 76 and leaves the id as it was).
    virtual void Serialize2(std::fstream* stream, short mode);

    // A copy of the class-name chain.
    LUMCString GetClassNameA() const;
    // 1 when the name occurs anywhere in the chain (a plain byte search: a prefix of a class name
    // matches, the empty name matches every object), else 0.
    int IsKindOf(LUMCString name) const;
    void SetUID(unsigned int uid);
    unsigned int GetUID() const;

protected:
    LUMCString m_strClassName; // the class-name chain
    std::uint32_t m_uUID;      // the unique id within the object's page
};
