// CQDEOANDORObjectNew: the connective of an AND/OR node (library LUM_O_9000).
//
// Every leaf and group of an AND/OR condition tree embeds one; it says how the node joins the operand
// before it in its group: 1 AND, 2 OR (any other value is stored unchanged). Record "ANDOROBJ"
// (fixed version 13, read up to 17). The old-format reader fills it one to one.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "engine/fwd.h"
#include "objects/zovedizobject.h"
#include "qv_export.h"

class QV_EXPORT CQDEOANDORObjectNew : public CZovedizObject {
    friend class OldFormatAccess;

public:
    CQDEOANDORObjectNew(); // connective 1
    CQDEOANDORObjectNew(const CQDEOANDORObjectNew& other);
    // The connective only.
    CQDEOANDORObjectNew& operator=(const CQDEOANDORObjectNew& other);

    // ---- Virtual operations, in slot order ------------------------------------------------------
    ~CQDEOANDORObjectNew() override;
    void Serialize2(std::fstream* stream, short mode) override;

    int GetAndOr();
    void SetAndOr(int connective);

private:
    int32_t m_iAndOr;
};
